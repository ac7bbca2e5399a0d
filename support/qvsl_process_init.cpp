/*
 * Answers environment lookups as UTF-8 after checking the package count, the arguments and the
 * name's encoding, in that order. The platform layer does the reading and writes straight into the
 * caller's buffer; its result is then translated into this package's codes. Initialization only
 * takes references on three other packages.
 */
#include "qvsl_process.h"

#include <array>

#include "platform/qvsl_platform.h"
#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"

namespace pf = qvsl::platform;

namespace {

constexpr char kModule[] = "qvsl_process_init";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_PROCESS, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_PROCESS, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kPathNotFound = QVSL_MAKE_ERROR(QVSL_PKG_PROCESS, QVSL_CODE_NOT_FOUND);
// Shares its number with kPathNotFound and differs in severity alone: 0x101E0003 against
// 0x901E0003. Compare whole codes, not the low part.
constexpr qvsl_error_code kNotSet = QVSL_MAKE_WARNING(QVSL_PKG_PROCESS, QVSL_CODE_NOT_FOUND);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_PROCESS, QVSL_CODE_NOT_INITIALIZED);
constexpr qvsl_error_code kUnknown = QVSL_MAKE_ERROR(QVSL_PKG_PROCESS, QVSL_CODE_UNKNOWN);
// The string package's "buffer too small": the value did not fit the destination.
constexpr qvsl_error_code kBufferTooSmall = QVSL_MAKE_ERROR(QVSL_PKG_STRING, 0x008);

constinit qvsl::package_state g_state{};

// Started from top to bottom and stopped from bottom to top.
constexpr std::array<qvsl::package_dependency, 3> kDependencies{{
    {qvsl_memory_initialize, qvsl_memory_shutdown},
    {qvsl_thread_initialize, qvsl_thread_shutdown},
    {qvsl_string_initialize, qvsl_string_shutdown},
}};


// A name is decodable when the string package reads it to its end; the same
// test on every platform, whatever the platform's own converter accepts.
bool decodable(const char* text) {
    // Starts at 1 only to enter the loop; each decode moves `text` forward, and the terminator
    // decodes to 0 and ends it.
    for (uint32_t code_point = 1; code_point != 0;) {
        if (qvsl_string_utf8_decode(&text, &code_point) != QVSL_SUCCESS) return false;
    }
    return true;
}

}  // namespace

// When a dependency fails, its own code goes to the report, while the caller gets the bare
// QVSL_INIT_FAILED from package_initialize.
qvsl_error_code qvsl_process_initialize(void) { return qvsl::package_initialize(g_state, qvsl::dependencies_init<kDependencies, kModule>); }
qvsl_error_code qvsl_process_shutdown(void) { return qvsl::package_shutdown(g_state, qvsl::dependencies_shutdown<kDependencies>); }
uint32_t qvsl_process_init_count(void) { return qvsl::package_count(g_state); }

qvsl_error_code qvsl_process_getenv(const char* name, char* dest, uint32_t capacity) {
    if (qvsl::package_count(g_state) == 0) return kNotInitialized;
    if (name == nullptr || name[0] == '\0' || dest == nullptr || capacity == 0) return QVSL_REPORT(kInvalidArg);
    if (!decodable(name)) return QVSL_REPORT(kInvalidArg, "undecodable variable name");

    // The value and its terminator must fit with one byte to spare.
    size_t size = 0;
    // Withholding one byte makes the spare-byte rule: with a capacity of 8 the longest value is 6
    // bytes plus its terminator. The check above excludes 0, so the subtraction cannot wrap.
    switch (pf::environment_variable(name, dest, capacity - 1, &size)) {
        case pf::env_result::ok: return QVSL_SUCCESS;
        // An unset variable is an ordinary answer, so it skips the report.
        case pf::env_result::not_set: return kNotSet;
        case pf::env_result::too_small:
            return QVSL_REPORT(kBufferTooSmall, "%s needs %u bytes", name, static_cast<uint32_t>(size + 1));
        case pf::env_result::bad_path: return QVSL_REPORT(kPathNotFound, "%s", name);
        case pf::env_result::no_memory: return QVSL_REPORT(kNoMemory, "%s", name);
        case pf::env_result::failed: break;
    }
    return QVSL_REPORT(kUnknown, "%s", name);
}
