/* The random package (package 10): a 15-bit linear congruential generator on a
 * caller's state word, and random bytes from the operating system's
 * cryptographic source. */
#ifndef QVSL_RANDOM_H
#define QVSL_RANDOM_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

/* Count references only: the package has no state to build. */
QVSL_MUST_USE qvsl_error_code qvsl_random_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_random_shutdown(void);
uint32_t qvsl_random_init_count(void);

/* state = state * 214013 + 2531011 (mod 2^32); answers bits 16-30 of the new
 * state (0-32767). A NULL state uses the package's own word (initially
 * 0x12345678). No state is guarded: a word shared between threads gives no
 * defined sequence. Needs no initialize. */
uint32_t qvsl_random_rand(uint32_t* state);

/* Fills the buffer from the operating system's cryptographic source. */
QVSL_MUST_USE qvsl_error_code qvsl_random_bytes(void* buffer, uint32_t size);

QVSDK_EXTERN_C_END

#endif
