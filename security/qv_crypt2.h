/* "qv-crypt-2", the symmetric scheme: both sides hold one 50-digit key text
 *   "01", the 16-byte user key, a 4-byte opaque field, and a 4-byte check:
 *   MD5(key-table row, user key, opaque field, row) cut to 4 bytes;
 * each message's session key travels enciphered with TEA-OFB under the row of
 * the key version (1 or 2) with the user key as IV. Key version 0 takes the
 * caller's own 16-byte key as the session key (16 raw bytes: the context's
 * session key; 32 digits: that key).
 *
 *    0  header "XQVC": version word 0x2001 | key version << 8, e = 16
 *   36  session-key field (16)
 *   52  IV (16)
 *   68  ciphertext (n)
 *  68+n  MD5 of the ciphertext alone (16)
 *
 * Entries answer 0, 22, or 5 for a digest mismatch when opening. */
#ifndef QV_CRYPT2_H
#define QV_CRYPT2_H

#include "qcrypt_algorithms.h"

QVSDK_EXTERN_C_BEGIN

#define QV_CRYPT2_SESKEYSZ 16u
#define QV_CRYPT2_IVSZ 16u
#define QV_CRYPT2_HASHSZ 16u
#define QV_CRYPT2_KEY_TEXT 50u

QVSL_MUST_USE int qv_crypt2_init(uint32_t flags, uint32_t argument);
QVSL_MUST_USE int qv_crypt2_encrypt(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                                    unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc,
                                    qcrypt_free_fn free_fn, uint32_t key_version, qcrypt_context* context);
QVSL_MUST_USE int qv_crypt2_decrypt(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                                    unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc,
                                    qcrypt_free_fn free_fn, uint32_t key_version, qcrypt_context* context);
QVSL_MUST_USE int qv_crypt2_import_key(uint32_t type, const char* text, uint32_t length, qcrypt_key_buffer* key,
                                       qcrypt_context* context, uint32_t key_version);
/* Writes the 50-digit text of key version 1 or 2 with a zero opaque field. */
QVSL_MUST_USE int qv_crypt2_export_key(uint32_t type, const qcrypt_key_buffer* key, char* text, uint32_t* length,
                                       qcrypt_context* context, uint32_t key_version);
/* A new key text (51 characters with its terminator) with the given 4-byte
 * opaque field. */
QVSL_MUST_USE int qv_crypt2_genkey_opaque(char* public_out, const char* opaque, uint32_t key_version);
/* The table's slot: the scheme's own opaque text; private_out is not used. */
QVSL_MUST_USE int qv_crypt2_genkey(char* public_out, char* private_out, uint32_t key_version);
uint32_t qv_crypt2_key_length(uint32_t type, uint32_t key_version);
uint32_t qv_crypt2_envelope_size(uint32_t data_size);
uint32_t qv_crypt2_data_size(const unsigned char* envelope, uint32_t length);

QVSDK_EXTERN_C_END

#endif
