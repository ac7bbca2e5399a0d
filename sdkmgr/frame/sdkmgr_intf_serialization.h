// _qvsdk_serialization_interface, and the serialized-text codec behind it,
// also for the serialized text of later subsystems.
#ifndef SDKMGR_INTF_SERIALIZATION_H
#define SDKMGR_INTF_SERIALIZATION_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

QVSL_MUST_USE qvsl_error_code _sdkmgr_serialization_interface_get(void** out_table);
QVSL_MUST_USE qvsl_error_code _sdkmgr_serialization_encode(const void* data, uint32_t size, char** out_text);
QVSL_MUST_USE qvsl_error_code _sdkmgr_serialization_decode(const char* text, void** out_data, uint32_t* out_size);
qvsl_error_code _sdkmgr_serialization_free_data(void* data);

QVSDK_EXTERN_C_END

#endif
