/* "qv-crypt-3", qv-crypt-4's fixed-size forerunner: one group (DH-768),
 * unpadded key texts (420 and 216 digits), version word "0001", otherwise
 * qv-crypt-4's envelope. Entries answer 0, 22, or 5 for a digest mismatch. */
#ifndef QV_CRYPT3_H
#define QV_CRYPT3_H

#include "qcrypt_algorithms.h"

QVSDK_EXTERN_C_BEGIN

#define QV_CRYPT3_IVSZ 16u
#define QV_CRYPT3_HASHSZ 16u
#define QV_CRYPT3_ENCSESKEYSZ 140u
#define QV_CRYPT3_PUBKEYSZ 108u
#define QV_CRYPT3_PRIVKEYSZ 210u

QVSL_MUST_USE int qv_crypt3_init(uint32_t flags, uint32_t argument);
/* context and in must be non-null even for an empty message; the call otherwise answers
   QCRYPT_EINVAL without setting an error text. key_version has no effect. */
QVSL_MUST_USE int qv_crypt3_encrypt(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                                    unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc,
                                    qcrypt_free_fn free_fn, uint32_t key_version, qcrypt_context* context);
/* key is the private text of 420 digits. The session key recovered here is not left in the
   caller's context. */
QVSL_MUST_USE int qv_crypt3_decrypt(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                                    unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc,
                                    qcrypt_free_fn free_fn, uint32_t key_version, qcrypt_context* context);
QVSL_MUST_USE int qv_crypt3_import_key(uint32_t type, const char* text, uint32_t length, qcrypt_key_buffer* key,
                                       qcrypt_context* context, uint32_t key_version);
QVSL_MUST_USE int qv_crypt3_export_key(uint32_t type, const qcrypt_key_buffer* key, char* text, uint32_t* length,
                                       qcrypt_context* context, uint32_t key_version);
/* Both buffers are required: 216 digits go to public_out and 420 to private_out. */
QVSL_MUST_USE int qv_crypt3_genkey(char* public_out, char* private_out, uint32_t key_version);
/* Type 0 answers 420, type 1 answers 216, and any other type answers 0. */
uint32_t qv_crypt3_key_length(uint32_t type, uint32_t key_version);
/* Upper bound to size a caller's buffer with; 0 means data_size exceeds QCRYPT_MAX_DATA. */
uint32_t qv_crypt3_envelope_size(uint32_t data_size);
uint32_t qv_crypt3_data_size(const unsigned char* envelope, uint32_t length);

QVSDK_EXTERN_C_END

#endif
