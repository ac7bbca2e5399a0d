// Error records: the last result of each handle (kept in its registry entry),
// the mapping of other packages' codes into the SDK manager's package, the
// error exports and _qvsdk_errorinfo_interface.
#ifndef SDKMGR_INTF_ERRORS_H
#define SDKMGR_INTF_ERRORS_H

#include <stdarg.h>

#include "qvsl_report.h"
#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

// Frees every record (the teardown's first step); answers 0.
QVSL_MUST_USE qvsl_error_code _sdkmgr_errors_shutdown(void);
QVSL_MUST_USE qvsl_error_code _sdkmgr_error_set(const void* handle, qvsl_error_code code, const char* format, ...);
QVSL_MUST_USE qvsl_error_code _sdkmgr_error_vset(const void* handle, qvsl_error_code code, const char* format,
                                                 va_list args);
QVSL_MUST_USE qvsl_error_code _sdkmgr_error_get(const void* handle, qvsl_error_code* out_code,
                                                const char** out_text);
void _sdkmgr_error_clear(const void* handle);
qvsl_error_code _sdkmgr_error_map(qvsl_error_code code);

QVSL_MUST_USE qvsl_error_code _sdkmgr_errorinfo_interface_get(void** out_table);

QVSDK_EXTERN_C_END

namespace sdkmgr {

// Steps 4 and 5 of every export on an existing handle: the result is recorded
// on the handle (0 clears its record), and an error is reported under the
// export's own name with line 0.
inline qvsl_error_code export_finish(const void* handle, qvsl_error_code code, const char* export_name) {
    if (handle != nullptr) {
        // An empty detail, not NULL: a detail recorded under this same code
        // by the work itself (a provider quoting the service) is kept.
        (void)_sdkmgr_error_set(handle, code, "");  // the setter reports its own failure; the call's result stands
    }
    return qvsl::report(0, export_name, code);
}

}  // namespace sdkmgr

#endif
