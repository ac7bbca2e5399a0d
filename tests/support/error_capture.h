// A test fixture piece that installs an error hook and turns the ERROR bit on
// for the packages under test, so that a test can see which codes a function
// reported (and from which module) as well as which it returned.
#ifndef QVSL_TEST_ERROR_CAPTURE_H
#define QVSL_TEST_ERROR_CAPTURE_H

#include <initializer_list>
#include <string>
#include <vector>

#include "qvsl_log.h"

namespace qvsl_test {

struct reported {
    qvsl_error_code code;
    std::string source;
};

inline std::vector<reported>& reports() {
    static std::vector<reported> list;
    return list;
}

inline qvsl_error_code capture_hook(uint32_t, const char* source, qvsl_error_code code, const char*, ...) {
    reports().push_back({code, source != nullptr ? source : ""});
    return code;
}

// Installs the hook for its lifetime; restores a quiet table afterwards.
class error_capture {
public:
    explicit error_capture(std::initializer_list<uint32_t> packages) : packages_(packages) {
        reports().clear();
        for (uint32_t p : packages_) qvsl_log_package_flags[p] |= QVSL_LOG_LEVEL_ERROR;
        qvsl_error_hook = capture_hook;
    }
    ~error_capture() {
        qvsl_error_hook = nullptr;
        for (uint32_t p : packages_) qvsl_log_package_flags[p] &= ~QVSL_LOG_LEVEL_ERROR;
        reports().clear();
    }
    error_capture(const error_capture&) = delete;
    error_capture& operator=(const error_capture&) = delete;

    std::vector<qvsl_error_code> codes() const {
        std::vector<qvsl_error_code> out;
        for (const auto& r : reports()) out.push_back(r.code);
        return out;
    }
    const std::vector<reported>& all() const { return reports(); }
    void clear() { reports().clear(); }

private:
    std::vector<uint32_t> packages_;
};

}  // namespace qvsl_test

#endif
