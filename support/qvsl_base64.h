/* Base64 (Utility package, 15). Encoding uses the standard alphabet; decoding
 * also accepts the URL-safe "-" and "_", and skips bytes 0x00-0x20. None of
 * these operations needs the package to be initialized; errors are reported. */
#ifndef QVSL_BASE64_H
#define QVSL_BASE64_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

/* (size * 4 + 8) / 3, plus 1 with the terminator: an upper bound of the
 * encoder's output. 0x900F0001 for a NULL out pointer, or when the result does
 * not fit in 32 bits. */
QVSL_MUST_USE qvsl_error_code qvsl_base64_encoded_size(uint32_t size, uint32_t* out_size, uint8_t terminator);
/* (length * 3) / 4, at least 1, plus 1 with the terminator: an upper bound of
 * the decoder's output. 0x900F0001 for a NULL out pointer. */
QVSL_MUST_USE qvsl_error_code qvsl_base64_decoded_size(uint32_t length, uint32_t* out_size, uint8_t terminator);

/* Encodes `size` (> 0) bytes into a new block (free with qvsl_base64_free).
 * With `pad` the last group is completed with "="; with `terminator` a zero
 * byte follows and is counted in *out_length. `replacement`, when not NULL,
 * points to two nonzero characters that stand for the values 62 and 63 in
 * place of "+" and "/". 0x900F0001 for a missing argument, 0x900F0002 when
 * the block cannot be allocated. */
QVSL_MUST_USE
qvsl_error_code qvsl_base64_encode(const void* data, uint32_t size, char** out_text, uint32_t* out_length,
                                   uint8_t terminator, uint8_t pad, const char* replacement);

/* Decodes `length` (> 0) bytes of text into a new block (free with
 * qvsl_base64_free). Bytes 0x00-0x20 are skipped; "=" ends the data; a last
 * group of 2 or 3 characters without "=" gives 1 or 2 bytes. With
 * `terminator` a zero byte follows and is counted in *out_size. `replacement`,
 * when not NULL, points to two nonzero characters also accepted as 62 and 63
 * (each must be invalid, or already worth that value, in the alphabet).
 * 0x900F0001 for a missing argument, 0x900F0002 without memory, 0x900F0009 for
 * invalid input (nothing is given out). */
QVSL_MUST_USE
qvsl_error_code qvsl_base64_decode(const char* text, uint32_t length, uint8_t** out_data, uint32_t* out_size,
                                   uint8_t terminator, const char* replacement);

/* The standard forms: encoding with padding, both without replacement. */
QVSL_MUST_USE
qvsl_error_code qvsl_base64_encode_standard(const void* data, uint32_t size, char** out_text,
                                            uint32_t* out_length, uint8_t terminator);
QVSL_MUST_USE
qvsl_error_code qvsl_base64_decode_standard(const char* text, uint32_t length, uint8_t** out_data,
                                            uint32_t* out_size, uint8_t terminator);

/* Frees an encoder's or decoder's output; NULL is ignored. */
qvsl_error_code qvsl_base64_free(void* block);

QVSDK_EXTERN_C_END

#endif
