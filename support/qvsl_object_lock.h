// A re-entrant lock that lives inside the object it guards: one word naming
// the owning thread and a depth, no allocation, nothing to destroy. Meant for
// objects made by the thousand (data-tree nodes and value records), where a
// critical section per object would cost an allocation and a system object.
// Entering a free lock costs one atomic exchange; a taken lock is waited for
// by spinning, then by yielding the processor.
//
// A zero-filled object_lock is a free lock.
#ifndef QVSL_OBJECT_LOCK_H
#define QVSL_OBJECT_LOCK_H

#include <cstdint>

namespace qvsl {

// The calling thread's token (never 0), as the platform layer gives it.
uintptr_t object_lock_owner_token();

struct object_lock {
    uintptr_t owner;  // 0: free
    uint32_t depth;   // changed by the owner only

    void enter() {
        const uintptr_t me = object_lock_owner_token();
        // Only this thread ever stores its own token here, so reading it
        // back means the lock is already held by this thread.
        if (__atomic_load_n(&owner, __ATOMIC_RELAXED) == me) {
            ++depth;
            return;
        }
        uintptr_t expected = 0;
        if (!__atomic_compare_exchange_n(&owner, &expected, me, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
            wait(me);
        }
        depth = 1;
    }

    bool try_enter() {
        const uintptr_t me = object_lock_owner_token();
        if (__atomic_load_n(&owner, __ATOMIC_RELAXED) == me) {
            ++depth;
            return true;
        }
        uintptr_t expected = 0;
        if (!__atomic_compare_exchange_n(&owner, &expected, me, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) {
            return false;
        }
        depth = 1;
        return true;
    }

    void leave() {
        if (--depth == 0) __atomic_store_n(&owner, uintptr_t{0}, __ATOMIC_RELEASE);
    }

    // Returns once no thread holds the lock, for an object about to go that
    // nobody can reach any more (so nobody can take the lock anew): a free
    // lock costs one load.
    void pass() {
        if (__atomic_load_n(&owner, __ATOMIC_ACQUIRE) == 0) return;
        enter();
        leave();
    }

private:
    void wait(uintptr_t me);
};

// Holds an object lock for a scope.
class object_lock_guard {
public:
    explicit object_lock_guard(object_lock& lock) : lock_(lock) { lock_.enter(); }
    ~object_lock_guard() { lock_.leave(); }
    object_lock_guard(const object_lock_guard&) = delete;
    object_lock_guard& operator=(const object_lock_guard&) = delete;

private:
    object_lock& lock_;
};

}  // namespace qvsl

#endif
