#include "qvsl_atomic.h"

#include "platform/qvsl_platform.h"

namespace pf = qvsl::platform;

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
