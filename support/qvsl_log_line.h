// One log line through the log hook, written only while the hook is installed
// and the level's bit is on in the package's flag word (the hook formats, so a
// line nobody reads costs nothing).
#ifndef QVSL_LOG_LINE_H
#define QVSL_LOG_LINE_H

#include "qvsl_log.h"

namespace qvsl {

template <typename... Args>
inline void log_line(uint32_t line, const char* source, uint32_t package, uint32_t level, const char* format,
                     Args... args) {
    if ((log_flags(package) & level) == 0) return;
    const qvsl_log_hook_fn hook = log_hook();
    if (hook != nullptr) hook(line, source, package, level, format, args...);
}

}  // namespace qvsl

// Each source file defines `constexpr char kModule[]` with its module's name.
#define QVSL_LOG(package, level, ...) ::qvsl::log_line(__LINE__, kModule, (package), (level), __VA_ARGS__)

#endif
