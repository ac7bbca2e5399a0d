// Result objects as serialized text and back.
#ifndef SDKMGR_MDO_SERIAL_H
#define SDKMGR_MDO_SERIAL_H

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

// The object rendered under its serialization context with render flags 0,
// then encoded; the text is freed with qvsl_string_free.
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_serialize_text(sdkmgr_mdo* mdo, char** out_text);
// A path-mapped object over the decoded document. The root's TS attribute,
// when there is one, goes to *out_timestamp (a new string, freed with
// qvsl_string_free) when that is given, and leaves the tree either way.
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_from_serialized(const char* text, sdkmgr_mdo** out_mdo,
                                                          char** out_timestamp);

QVSDK_EXTERN_C_END

#endif
