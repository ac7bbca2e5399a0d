/* "qv-crypt-4", the query protocol's default scheme: the data enciphered with
 * TEA in output-feedback mode under a random 16-byte session key, the session
 * key in an encrypted-key packet for the recipient's Diffie-Hellman public
 * key, and MD5(session key, plain, cipher, session key) after it. Key versions
 * 1-4 choose the group (DH-56, DH-84, DH-140, DH-768); 0 means the default.
 *
 *    0  header "XQVC": version word 0x4001 | key version << 8, e, n
 *   36  encrypted-key packet (e bytes, at most 140)
 *  36+e  IV (16)
 *  52+e  ciphertext (n)
 *  52+e+n  digest (16)
 *
 * Entries answer 0, 22, or 5 for a digest mismatch when opening. */
#ifndef QV_CRYPT4_H
#define QV_CRYPT4_H

#include "qcrypt_algorithms.h"

QVSDK_EXTERN_C_BEGIN

#define QV_CRYPT4_IVSZ 16u
#define QV_CRYPT4_HASHSZ 16u
#define QV_CRYPT4_ENCSESKEYSZ 140u
#define QV_CRYPT4_MAX_VERSION 4u

/* The key bytes of a key version's public key (1-4; 0 for another). */
uint32_t QV_CRYPT4_PUBKEYSZ(uint32_t key_version);

QVSL_MUST_USE int qv_crypt4_init(uint32_t flags, uint32_t key_version);
QVSL_MUST_USE int qv_crypt4_encrypt(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                                    unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc,
                                    qcrypt_free_fn free_fn, uint32_t key_version, qcrypt_context* context);
QVSL_MUST_USE int qv_crypt4_decrypt(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                                    unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc,
                                    qcrypt_free_fn free_fn, uint32_t key_version, qcrypt_context* context);
/* Answer a message under the session key the last operation left in the
 * context: sealed with qv-crypt-2 key version 0, opened by the header's
 * scheme. The key text is not used. */
QVSL_MUST_USE int qv_crypt4_encrypt2c(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                                      unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc,
                                      qcrypt_free_fn free_fn, uint32_t key_version, qcrypt_context* context);
QVSL_MUST_USE int qv_crypt4_decryptfs(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                                      unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc,
                                      qcrypt_free_fn free_fn, uint32_t key_version, qcrypt_context* context);
QVSL_MUST_USE int qv_crypt4_import_key(uint32_t type, const char* text, uint32_t length, qcrypt_key_buffer* key,
                                       qcrypt_context* context, uint32_t key_version);
QVSL_MUST_USE int qv_crypt4_export_key(uint32_t type, const qcrypt_key_buffer* key, char* text, uint32_t* length,
                                       qcrypt_context* context, uint32_t key_version);
/* Blocks of key length + 1 characters. */
QVSL_MUST_USE int qv_crypt4_genkey(char* public_out, char* private_out, uint32_t key_version);
QVSL_MUST_USE int qv_crypt4_check_key(uint32_t type, uint32_t length, qcrypt_context* context,
                                      uint32_t key_version);
/* Digits of the key text written: type 0 private, 1 public; 0 otherwise. */
uint32_t qv_crypt4_key_length(uint32_t type, uint32_t key_version);
uint32_t qv_crypt4_envelope_size(uint32_t data_size);
uint32_t qv_crypt4_data_size(const unsigned char* envelope, uint32_t length);
/* The key version whose group is that one, or -1. */
int qv_crypt4_version_for_group(int group);
uint32_t qv_crypt4_default_version(void);

QVSDK_EXTERN_C_END

#endif
