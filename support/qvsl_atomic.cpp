/*
 * Puts atomic operations on 32-bit words on top of the platform's interlocked calls, and holds the
 * slow path of the short lock. The word functions check for NULL and then make one interlocked
 * call, except the spinlock, which repeats its call until the word is free. The short lock comes
 * here only after its inline exchange has found the word taken.
 */
#include "qvsl_atomic.h"

#include "platform/qvsl_platform.h"

namespace pf = qvsl::platform;

// Each try writes 1 and looks at the value it replaced; finding 1 means that the word was held,
// and writing 1 again changed nothing. There is no time limit, so a thread that locks twice waits
// for ever.
qvsl_error_code qvsl_atomic_spinlock(volatile uint32_t* word) {
    if (word == nullptr) return QVSL_ATOMIC_ERROR_NULL;
    while (pf::interlocked_exchange(word, 1) == 1) pf::sleep_ms(1);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_atomic_spinunlock(volatile uint32_t* word) {
    if (word == nullptr) return QVSL_ATOMIC_ERROR_NULL;
    pf::interlocked_exchange(word, 0);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_atomic_set(volatile uint32_t* word, uint32_t value) {
    if (word == nullptr) return QVSL_ATOMIC_ERROR_NULL;
    pf::interlocked_exchange(word, value);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_atomic_add(volatile uint32_t* word, int32_t delta) {
    if (word == nullptr) return QVSL_ATOMIC_ERROR_NULL;
    pf::interlocked_exchange_add(word, delta);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_atomic_read(volatile uint32_t* word, uint32_t* out_value) {
    if (word == nullptr) return QVSL_ATOMIC_ERROR_NULL;
    // Adding 0 leaves the word as it is and gives its value through an interlocked call.
    const uint32_t value = pf::interlocked_exchange_add(word, 0);
    if (out_value != nullptr) *out_value = value;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_atomic_increment(volatile uint32_t* word, uint32_t* out_new_value) {
    if (word == nullptr) return QVSL_ATOMIC_ERROR_NULL;
    const uint32_t value = pf::interlocked_increment(word);
    if (out_new_value != nullptr) *out_new_value = value;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_atomic_decrement(volatile uint32_t* word, uint32_t* out_new_value) {
    if (word == nullptr) return QVSL_ATOMIC_ERROR_NULL;
    const uint32_t value = pf::interlocked_decrement(word);
    if (out_new_value != nullptr) *out_new_value = value;
    return QVSL_SUCCESS;
}

void qvsl::wait_round(int round, int spins) {
    if (round < spins) {
#if defined(__i386__) || defined(__x86_64__)
        __builtin_ia32_pause();
#endif
    } else {
        // A pause would keep the processor busy while the holder may be waiting for it.
        pf::sleep_ms(0);
    }
}

void qvsl::short_lock::wait() {
    // The holder is a few instructions from leaving: a short spin nearly
    // always wins, and yielding lets a holder that was preempted run.
    constexpr int kSpins = 128;
    for (int round = 0;; ++round) {
        // The plain load comes first because a failed exchange still writes, pulling the cache
        // line away from the holder. Acquire pairs with the release in leave, so the holder's
        // writes are seen.
        if (word_.load(std::memory_order_relaxed) == 0 && word_.exchange(1, std::memory_order_acquire) == 0) return;
        wait_round(round, kSpins);
    }
}
