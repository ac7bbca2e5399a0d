// The one way a package reports a failure code: through the error hook when it
// is installed and the ERROR bit of the code's package is on, else unchanged.
#ifndef QVSL_REPORT_H
#define QVSL_REPORT_H

#include "qvsl_log.h"

namespace qvsl {

template <typename... Args>
QVSL_MUST_USE
inline qvsl_error_code report(uint32_t line, const char* source, qvsl_error_code code,
                              const char* detail = nullptr, Args... args) {
    if (!QVSL_IS_ERROR(code)) return code;
    if (!(log_flags(QVSL_CODE_PACKAGE(code)) & QVSL_LOG_LEVEL_ERROR)) return code;
    qvsl_error_hook_fn hook = error_hook();
    if (hook == nullptr) return code;
    return hook(line, source, code, detail, args...);
}

}  // namespace qvsl

// Each source file defines `constexpr char kModule[]` with its module's name.
#define QVSL_REPORT(code, ...) ::qvsl::report(__LINE__, kModule, (code) __VA_OPT__(, ) __VA_ARGS__)

#endif
