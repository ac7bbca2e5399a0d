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

#endif
