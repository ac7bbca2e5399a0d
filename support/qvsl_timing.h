// Timing lines at level TIMING through the log hook: "CNT", the elapsed microseconds, an operation label, a size, the
// result code and a note. Written only while the hook is installed and the
// package's TIMING bit is on.
#ifndef QVSL_TIMING_H
#define QVSL_TIMING_H

#include "qvsl_log.h"
#include "qvsl_time.h"

namespace qvsl {

class timing {
public:
    // Reads the clock only when a line will be written.
    explicit timing(uint32_t package) : package_(package), on_(enabled(package)) {
        if (on_) start_ = static_cast<uint32_t>(qvsl_time_microseconds());
    }

    void line(uint32_t source_line, const char* source, const char* label, uint32_t size,
              qvsl_error_code result, const char* note) const {
        if (!on_) return;
        const qvsl_log_hook_fn hook = log_hook();
        if (hook == nullptr) return;
        // The counter wraps at 32 bits: the difference stays right across it.
        const uint32_t elapsed = static_cast<uint32_t>(qvsl_time_microseconds()) - start_;
        hook(source_line, source, package_, QVSL_LOG_LEVEL_TIMING, "%s|%10u|%s|%u|0x%08X|%s", "CNT",
             elapsed, label, size, result, note != nullptr ? note : "");
    }

private:
    static bool enabled(uint32_t package) {
        return log_hook() != nullptr && (log_flags(package) & QVSL_LOG_LEVEL_TIMING) != 0;
    }

    uint32_t package_;
    bool on_;
    uint32_t start_ = 0;
};

}  // namespace qvsl

#endif
