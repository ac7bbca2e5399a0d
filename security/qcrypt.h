/* Primitives under the envelope schemes: the TEA block cipher, its
 * output-feedback stream, and the random generator "qv_prng" that the schemes
 * register with LibTomCrypt. */
#ifndef QCRYPT_H
#define QCRYPT_H

#include <stddef.h>
#include <stdint.h>
#include <tomcrypt.h>

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

/* Enciphers one 8-byte block in place under a 16-byte key (TEA, 32 cycles).
 * Block and key words are read and written low byte first. */
void tea_encipher(const unsigned char* key, unsigned char* block);

/* TEA in output-feedback mode; the same call encrypts and decrypts. key and iv
 * are 16 bytes, of which only the first 8 iv bytes seed the feedback register.
 * output may be input itself. */
void ofb_tea(const unsigned char* key, const unsigned char* iv, const unsigned char* input,
             uint32_t length, unsigned char* output);

/* Registers the generator with LibTomCrypt and starts it: 0, or 5
 * (CRYPT_FAIL_TESTVECTOR) when LibTomCrypt refuses it. Registering again finds
 * the same row. Callers serialize registration (their package's init lock). */
int qv_prng_register(void);

/* The generator's LibTomCrypt operations. The bytes come from the platform's
 * cryptographic source; the generator keeps nothing in the state record. */
int qv_prng_start(prng_state* state);
int qv_prng_add_entropy(const unsigned char* bytes, unsigned long length, prng_state* state);
/* length, or 0 when the platform's source fails (callers treat a short read
 * as a failure). */
unsigned long qv_prng_read(unsigned char* output, unsigned long length, prng_state* state);

/* Releases what the generator holds: 0. */
int qv_prng_release(void);

typedef unsigned long (*qv_prng_read_function)(unsigned char* output, unsigned long length,
                                               prng_state* state);

/* The generator's row in LibTomCrypt's table, -1 until registered. */
int qv_prng_index(void);
/* The read operation the scheme code reads through: null until registered. */
qv_prng_read_function qv_prng_reader(void);
/* The one generator-state record passed on every call. */
prng_state* qv_prng_state(void);

/* Where the generator's bytes come from: fills buffer with size bytes, or
 * answers 0 on failure. Null restores the platform's source. For tests that
 * need a failing source. */
typedef int (*qv_prng_source_function)(void* buffer, size_t size);
void qv_prng_set_source(qv_prng_source_function source);

QVSDK_EXTERN_C_END

#endif
