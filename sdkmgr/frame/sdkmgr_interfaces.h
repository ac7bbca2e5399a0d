// The interface registry: every name a sibling module may ask the SDK manager
// handle for or register a provider under, one row each. It names the
// interfaces of every subsystem, so it sits with the front door above them
// all; the exports by ordinal 13 and 14 and the log-package registration of
// the handle go through it.
#ifndef SDKMGR_INTERFACES_H
#define SDKMGR_INTERFACES_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

QVSL_MUST_USE qvsl_error_code _sdkmgr_provider_interface_get(const char* name, void** out_table);
QVSL_MUST_USE qvsl_error_code _sdkmgr_interface_set(const char* name, const void* table);
QVSL_MUST_USE qvsl_error_code _sdkmgr_log_package_register(uint32_t package, const char* name);
// Clears the five provider slots in their rows' order (the teardown's step).
QVSL_MUST_USE qvsl_error_code _sdkmgr_provider_slots_clear(void);

QVSDK_EXTERN_C_END

#endif
