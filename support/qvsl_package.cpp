/*
 * Runs a package's start and stop bodies on the edges of its reference count, holding the
 * package's spin lock across both the body and the count change. A second thread initializing at
 * the same time therefore waits until the first body has finished. The dependency helpers are
 * meant to run inside such bodies and undo a partial start themselves.
 */
#include "qvsl_package.h"

#include "qvsl_atomic.h"
#include "qvsl_report.h"

namespace qvsl {

namespace {

// Holds a package's spin lock for one scope.
class spin_guard {
public:
    // The spin lock fails only for a null word, and a reference is never null.
    explicit spin_guard(uint32_t& word) : word_(word) { (void)qvsl_atomic_spinlock(&word_); }
    ~spin_guard() { qvsl_atomic_spinunlock(&word_); }
    spin_guard(const spin_guard&) = delete;
    spin_guard& operator=(const spin_guard&) = delete;

private:
    uint32_t& word_;
};

// Writers hold the lock, but package_count reads without it: this release store pairs with its
// acquire load, so a reader that sees 1 also sees what the init body wrote.
void store_count(package_state& state, uint32_t value) { __atomic_store_n(&state.count, value, __ATOMIC_RELEASE); }

}  // namespace

qvsl_error_code package_initialize(package_state& state, package_body init_body) {
    spin_guard guard(state.lock);
    if (state.count == 0 && init_body != nullptr && init_body() != QVSL_SUCCESS) return QVSL_INIT_FAILED;
    store_count(state, state.count + 1);
    return QVSL_SUCCESS;
}

qvsl_error_code package_shutdown(package_state& state, package_body shutdown_body) {
    spin_guard guard(state.lock);
    if (state.count == 0) return QVSL_NOT_INITIALIZED;
    // The body runs before the count drops, so a failed shutdown can be tried again.
    if (state.count == 1 && shutdown_body != nullptr) {
        const qvsl_error_code code = shutdown_body();
        if (code != QVSL_SUCCESS) return code;
    }
    store_count(state, state.count - 1);
    return QVSL_SUCCESS;
}

uint32_t package_count(const package_state& state) { return __atomic_load_n(&state.count, __ATOMIC_ACQUIRE); }

qvsl_error_code initialize_dependencies(std::span<const package_dependency> deps, uint32_t line,
                                        const char* source) {
    for (size_t i = 0; i < deps.size(); ++i) {
        const qvsl_error_code code = deps[i].initialize();
        if (code != QVSL_SUCCESS) {
            // If deps[2] fails, first(2) stops deps[1], then deps[0]; the failed one is not shut
            // down.
            shutdown_dependencies(deps.first(i));
            return report(line, source, code);
        }
    }
    return QVSL_SUCCESS;
}

void shutdown_dependencies(std::span<const package_dependency> deps) {
    // The test comes before the decrement, so the unsigned index ends at 0 without wrapping and an
    // empty span runs nothing.
    for (size_t i = deps.size(); i-- > 0;) deps[i].shutdown();
}

}  // namespace qvsl
