// The init count, the init lock and the global lock: the state every part of
// the library asks about, kept below all of them.
#include "sdkmgr_runtime.h"

#include "qvsl_lock.h"

namespace {

// Counts references under a spin lock and runs the start and teardown callbacks inside it, so a
// second caller waits until the first has finished starting. The count and the global lock's
// pointer are also read without that lock, hence the atomic stores and loads.
constinit uint32_t g_init_lock = 0;
constinit uint32_t g_init_count = 0;
constinit qvsl_thread_critsec* g_global_lock = nullptr;
constinit bool g_global_held = false;  // by the teardown, under the init lock

}  // namespace

uint32_t _sdkmgr_is_initialized(void) { return __atomic_load_n(&g_init_count, __ATOMIC_ACQUIRE); }

qvsl_error_code _sdkmgr_runtime_reference_add(qvsl_error_code (*first_start)(void)) {
    qvsl::spin_guard guard(g_init_lock);
    if (g_init_count == 0) {
        if (const qvsl_error_code code = first_start()) return code;
    }
    // Raised only after the start succeeded, so _sdkmgr_is_initialized still answers 0 while it
    // runs.
    __atomic_store_n(&g_init_count, g_init_count + 1, __ATOMIC_RELEASE);
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_runtime_reference_drop(qvsl_error_code (*teardown)(uint8_t full), uint8_t full) {
    qvsl::spin_guard guard(g_init_lock);
    const uint32_t count = g_init_count;
    if (count == 0) return QVSL_NOT_INITIALIZED;
    // A count of 3 just becomes 2; at 1 the teardown runs first, and its failure leaves the count
    // at 1, so the drop can be tried again.
    if (count == 1) {
        if (const qvsl_error_code code = teardown(full)) return code;
    }
    __atomic_store_n(&g_init_count, count - 1, __ATOMIC_RELEASE);
    return QVSL_SUCCESS;
}

qvsl_thread_critsec* _sdkmgr_global_lock(void) { return __atomic_load_n(&g_global_lock, __ATOMIC_ACQUIRE); }

qvsl_error_code _sdkmgr_global_lock_create(void) {
    qvsl_thread_critsec* lock = nullptr;
    if (const qvsl_error_code code = qvsl_thread_critsec_create(&lock)) return code;
    __atomic_store_n(&g_global_lock, lock, __ATOMIC_RELEASE);
    return QVSL_SUCCESS;
}

void _sdkmgr_global_lock_hold(void) {
    qvsl_thread_critsec* lock = _sdkmgr_global_lock();
    // Stays false when there is no lock or the enter failed, so the destroy never leaves a lock it
    // didn't enter.
    g_global_held = lock != nullptr && qvsl_thread_critsec_enter(lock) == QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_global_lock_destroy(void) {
    qvsl_thread_critsec* lock = _sdkmgr_global_lock();
    if (lock == nullptr) return QVSL_SUCCESS;
    if (g_global_held) (void)qvsl_thread_critsec_leave(lock);  // entered by the hold
    g_global_held = false;
    // Cleared before the delete, so later callers get NULL and not a deleted lock.
    __atomic_store_n(&g_global_lock, static_cast<qvsl_thread_critsec*>(nullptr), __ATOMIC_RELEASE);
    return qvsl_thread_critsec_delete(lock);
}
