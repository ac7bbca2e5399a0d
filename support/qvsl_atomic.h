/* Atomic operations on 32-bit words (package 31, no life cycle). Each answers
 * 0, or 0x901F0001 at once for a NULL word, without reporting. */
#ifndef QVSL_ATOMIC_H
#define QVSL_ATOMIC_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

#define QVSL_ATOMIC_ERROR_NULL QVSL_MAKE_ERROR(QVSL_PKG_ATOMIC, QVSL_CODE_INVALID_ARG)

/* Not re-entrant and without owner: takes the word from 0 to 1, sleeping 1 ms
 * between tries. */
QVSL_MUST_USE qvsl_error_code qvsl_atomic_spinlock(volatile uint32_t* word);
qvsl_error_code qvsl_atomic_spinunlock(volatile uint32_t* word);
QVSL_MUST_USE qvsl_error_code qvsl_atomic_set(volatile uint32_t* word, uint32_t value);
QVSL_MUST_USE qvsl_error_code qvsl_atomic_add(volatile uint32_t* word, int32_t delta);
/* The out pointers may be NULL. */
QVSL_MUST_USE qvsl_error_code qvsl_atomic_read(volatile uint32_t* word, uint32_t* out_value);
QVSL_MUST_USE qvsl_error_code qvsl_atomic_increment(volatile uint32_t* word, uint32_t* out_new_value);
QVSL_MUST_USE qvsl_error_code qvsl_atomic_decrement(volatile uint32_t* word, uint32_t* out_new_value);

QVSDK_EXTERN_C_END

#ifdef __cplusplus
#include <atomic>

namespace qvsl {

/* One round of waiting for a lock that is held briefly: a processor pause
 * for the first `spins` rounds, a yield of the processor after them. */
void wait_round(int round, int spins);

/* A lock of one word for critical sections of a few dozen instructions, to
 * sit beside the data it guards: entering a free lock is one exchange; a
 * taken one is spun on briefly, then waited for by yielding. Not re-entrant,
 * no owner. A zero-filled word is a free lock. */
class short_lock {
public:
    void enter() {
        if (word_.exchange(1, std::memory_order_acquire) != 0) wait();
    }
    void leave() { word_.store(0, std::memory_order_release); }

private:
    void wait();
    std::atomic<uint32_t> word_{0};
};

/* Holds a short lock for a scope. */
class short_lock_guard {
public:
    explicit short_lock_guard(short_lock& lock) : lock_(lock) { lock_.enter(); }
    ~short_lock_guard() { lock_.leave(); }
    short_lock_guard(const short_lock_guard&) = delete;
    short_lock_guard& operator=(const short_lock_guard&) = delete;

private:
    short_lock& lock_;
};

}  // namespace qvsl
#endif

#endif
