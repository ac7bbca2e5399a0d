/* The keyed stream under the data-encode envelope: a random 4-byte nonce, then
 * the data enciphered with TEA in output-feedback mode under the first 16
 * bytes of the caller's key (zero-padded) and an IV of MD5(IV constant,
 * nonce, IV constant). Its errors belong to package 14. It has no state and
 * no life cycle of its own; the random package must be initialized. */
#ifndef QVSL_CRYPT4_H
#define QVSL_CRYPT4_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

#define QVSL_CRYPT4_NONCE_SIZE 4u
#define QVSL_CRYPT4_KEY_SIZE 16u
#define QVSL_CRYPT4_IV_SIZE 16u

/* *out_size is in and out: the capacity of out on entry, the bytes written
 * (size + 4) on success. out must not overlap data. 0x900E0001 for a NULL
 * key, data, out or out_size, a key size of 0, or a size whose result would
 * not fit 32 bits; 0x900E0008 when the capacity is below size + 4. */
QVSL_MUST_USE
qvsl_error_code qvsl_crypt4_encrypt(const void* key, uint32_t key_size, const void* data, uint32_t size, void* out,
                                    uint32_t* out_size);
/* The reverse: size - 4 bytes written; 0x900E0001 also for a size below 4. */
QVSL_MUST_USE
qvsl_error_code qvsl_crypt4_decrypt(const void* key, uint32_t key_size, const void* data, uint32_t size, void* out,
                                    uint32_t* out_size);

/* size + 4 and size - 4; 0x900E0001 for a NULL result, a size below 4
 * (decrypted) or one whose sum would not fit 32 bits (encrypted). */
QVSL_MUST_USE qvsl_error_code _qvsl_crypt4_encrypted_size(uint32_t size, uint32_t* result);
QVSL_MUST_USE qvsl_error_code _qvsl_crypt4_decrypted_size(uint32_t size, uint32_t* result);

/* Zeroes out[0..out_size), then copies up to 16 bytes of MD5(constant, nonce,
 * constant) into it. 0x900E0001 for a NULL nonce, constant or out, or a
 * constant size of 0. */
QVSL_MUST_USE
qvsl_error_code _qvsl_crypt4_derive_iv(const void* nonce, uint32_t nonce_size, const void* constant,
                                       uint32_t constant_size, uint8_t* out, uint32_t out_size);

/* TEA in output-feedback mode, byte for byte ofb_tea: key and iv are 16
 * bytes, of which the first 8 iv bytes seed the register. */
void _qvsl_crypt4_ofb_tea(const uint8_t* key, const uint8_t* iv, const uint8_t* data, uint32_t size, uint8_t* out);

QVSDK_EXTERN_C_END

#endif
