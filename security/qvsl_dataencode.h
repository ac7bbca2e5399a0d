/* The data-encode package (package 16): the "XQ1" envelope around a byte
 * buffer, optionally compressed with "qv-zip" and encrypted with the keyed
 * stream, carrying two 4-byte checks:
 *
 *   0  "XQ1"
 *   3  flags, as the caller gave them: 0x01 encrypted, 0x02 compressed first
 *   4  first 4 bytes of MD5(payload, check constant)
 *   8  first 4 bytes of MD5(data, check constant)
 *  12  payload: the data, compressed if 0x02, then encrypted if 0x01
 *
 * Serialized handles and cache values are such envelopes. */
#ifndef QVSL_DATAENCODE_H
#define QVSL_DATAENCODE_H

#include <stdbool.h>

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

#define QVSL_DATAENCODE_FLAG_ENCRYPTED 0x01u
#define QVSL_DATAENCODE_FLAG_COMPRESSED 0x02u
#define QVSL_DATAENCODE_HEADER_SIZE 12u
#define QVSL_DATAENCODE_CHECK_SIZE 4u

/* Holds the memory, MD5, random, compression and time packages. */
QVSL_MUST_USE qvsl_error_code qvsl_dataencode_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_dataencode_shutdown(void);
uint32_t qvsl_dataencode_init_count(void);

/* Wraps size bytes (0 allowed unless compressing) in a new envelope; the key
 * is needed only with the encrypted flag. Free *out with qvsl_dataencode_free.
 * 0x90100007 (not reported) before initialize. */
QVSL_MUST_USE
qvsl_error_code qvsl_dataencode_encode(const void* data, uint32_t size, void** out, uint32_t* out_size, uint8_t flags,
                                       const void* key, uint32_t key_size);
/* Opens an envelope: the data as it was before encoding, in a new block; one
 * that came through "qv-zip" is followed by a zero byte. 0x90100009 for a
 * damaged envelope or, with the encrypted flag, usually a wrong key. */
QVSL_MUST_USE
qvsl_error_code qvsl_dataencode_decode(const void* data, uint32_t size, void** out, uint32_t* out_size,
                                       const void* key, uint32_t key_size);
/* *result: size > 3 and the data begins with "XQ1". Needs no initialize. */
QVSL_MUST_USE qvsl_error_code qvsl_dataencode_is_encoded(const void* data, uint32_t size, bool* result);
/* Frees a block from encode or decode; NULL is accepted. */
qvsl_error_code qvsl_dataencode_free(void* buffer);

/* Zeroes out[0..count), then copies the first min(count, 16) bytes of
 * MD5(data, constant) into it. 0x90100001 for NULL data or out. */
QVSL_MUST_USE
qvsl_error_code _qvsl_dataencode_check(const void* data, uint32_t size, const void* constant, uint32_t constant_size,
                                       uint8_t* out, uint32_t count);

QVSDK_EXTERN_C_END

#endif
