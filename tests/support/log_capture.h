// Installs a log hook that keeps every line written through it, formatted,
// and turns the given level bits on for the packages under test.
#ifndef QVSL_TEST_LOG_CAPTURE_H
#define QVSL_TEST_LOG_CAPTURE_H

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "qvsl_log.h"

namespace qvsl_test {

// Collects log output as formatted lines in one list that the hook and the capture object share.
// Constructing the object empties the list, turns level bits on and installs the hook; destroying
// it undoes this and empties the list again. Since there is one list and one hook, captures must
// not overlap.
struct logged_line {
    uint32_t package;
    uint32_t level;
    std::string source;
    std::string text;
};

inline std::vector<logged_line>& logged_lines() {
    static std::vector<logged_line> lines;
    return lines;
}

inline void capture_log_hook(uint32_t, const char* source, uint32_t package, uint32_t level, const char* format,
                             ...) {
    // Longer messages are cut to 511 characters plus the terminator.
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    logged_lines().push_back({package, level, source != nullptr ? source : "", text});
}

class log_capture {
public:
    log_capture(std::initializer_list<uint32_t> packages, uint32_t levels) : packages_(packages), levels_(levels) {
        logged_lines().clear();
        for (uint32_t p : packages_) qvsl_log_package_flags[p] |= levels_;
        qvsl_log_hook = capture_log_hook;
    }
    ~log_capture() {
        qvsl_log_hook = nullptr;
        // Clears the bits instead of restoring earlier flags, so a level that was already on
        // before the capture ends up off.
        for (uint32_t p : packages_) qvsl_log_package_flags[p] &= ~levels_;
        logged_lines().clear();
    }
    log_capture(const log_capture&) = delete;
    log_capture& operator=(const log_capture&) = delete;

    const std::vector<logged_line>& lines() const { return logged_lines(); }
    void clear() { logged_lines().clear(); }

private:
    std::vector<uint32_t> packages_;
    uint32_t levels_;
};

}  // namespace qvsl_test

#endif
