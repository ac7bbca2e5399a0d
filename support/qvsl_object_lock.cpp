// The waiting half of the embedded object lock.
#include "qvsl_object_lock.h"

#include "platform/qvsl_platform.h"
#include "qvsl_atomic.h"

namespace qvsl {

uintptr_t object_lock_owner_token() { return platform::current_thread_token(); }

void object_lock::wait(uintptr_t me) {
    // Object locks are held for short reads and changes: a short spin wins
    // nearly always, and yielding keeps a long holder (a big rendering) from
    // being starved of the processor by its waiters.
    constexpr int kSpins = 64;
    for (int round = 0;; ++round) {
        uintptr_t expected = 0;
        if (__atomic_load_n(&owner, __ATOMIC_RELAXED) == 0 &&
            __atomic_compare_exchange_n(&owner, &expected, me, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
            return;
        }
        wait_round(round, kSpins);
    }
}

}  // namespace qvsl
