#include "qvsl_random.h"

#include "platform/qvsl_platform.h"
#include "qvsl_package.h"
#include "qvsl_report.h"

namespace {

constexpr char kModule[] = "qvsl_random_common";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_RANDOM, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_RANDOM, QVSL_CODE_NOT_INITIALIZED);
constexpr qvsl_error_code kSourceFailed = QVSL_MAKE_ERROR(QVSL_PKG_RANDOM, QVSL_CODE_UNKNOWN);

constinit qvsl::package_state g_state{};

// The generator word used for a NULL state. Left unguarded on purpose, but
// read and written atomically so that concurrent callers stay well-defined.
constinit uint32_t g_own_state = 0x12345678u;

}  // namespace

qvsl_error_code qvsl_random_initialize(void) { return qvsl::package_initialize(g_state, nullptr); }
qvsl_error_code qvsl_random_shutdown(void) { return qvsl::package_shutdown(g_state, nullptr); }
uint32_t qvsl_random_init_count(void) { return qvsl::package_count(g_state); }

uint32_t qvsl_random_rand(uint32_t* state) {
    uint32_t next;
    if (state != nullptr) {
        next = *state * 214013u + 2531011u;
        *state = next;
    } else {
        next = __atomic_load_n(&g_own_state, __ATOMIC_RELAXED) * 214013u + 2531011u;
        __atomic_store_n(&g_own_state, next, __ATOMIC_RELAXED);
    }
    return (next >> 16) & 0x7FFFu;
}

qvsl_error_code qvsl_random_bytes(void* buffer, uint32_t size) {
    // The initialization check answers at once, like every package's.
    if (qvsl::package_count(g_state) == 0) return kNotInitialized;
    if (buffer == nullptr || size == 0) return QVSL_REPORT(kInvalidArg);
    if (!qvsl::platform::random_bytes(buffer, size)) return QVSL_REPORT(kSourceFailed);
    return QVSL_SUCCESS;
}
