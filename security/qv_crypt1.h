/* "qv-crypt-1": AES-128 in EAX mode (LibTomCrypt) under a random session key
 * that travels in an encrypted-key packet for a DH-56 public key. Key texts:
 * 416 (private) and 216 (public) digits. Writes no error texts; answers 0,
 * 22, or 5 for a failed tag check.
 *
 *    0  "XQVE"
 *    4  n, "%08x"
 *   12  encrypted-key packet in its first p bytes of 138, the rest zero
 *  150  p, "%02x"
 *  152  nonce (16)
 *  168  ciphertext (n)
 *  168+n  tag (16) */
#ifndef QV_CRYPT1_H
#define QV_CRYPT1_H

#include "qcrypt_algorithms.h"

QVSDK_EXTERN_C_BEGIN

#define QV_CRYPT1_PUBKEYSZ 108u
#define QV_CRYPT1_PRIVKEYSZ 208u
#define QV_CRYPT1_OVERHEAD 184u

QVSL_MUST_USE int qv_crypt1_init(uint32_t flags, uint32_t argument);
QVSL_MUST_USE int qv_crypt1_encrypt(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                                    unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc,
                                    qcrypt_free_fn free_fn, uint32_t key_version, qcrypt_context* context);
QVSL_MUST_USE int qv_crypt1_decrypt(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                                    unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc,
                                    qcrypt_free_fn free_fn, uint32_t key_version, qcrypt_context* context);
QVSL_MUST_USE int qv_crypt1_import_key(uint32_t type, const char* text, uint32_t length, qcrypt_key_buffer* key,
                                       qcrypt_context* context, uint32_t key_version);
QVSL_MUST_USE int qv_crypt1_export_key(uint32_t type, const qcrypt_key_buffer* key, char* text, uint32_t* length,
                                       qcrypt_context* context, uint32_t key_version);
QVSL_MUST_USE int qv_crypt1_genkey(char* public_out, char* private_out, uint32_t key_version);
uint32_t qv_crypt1_key_length(uint32_t type, uint32_t key_version);
uint32_t qv_crypt1_envelope_size(uint32_t data_size);
uint32_t qv_crypt1_data_size(const unsigned char* envelope, uint32_t length);
/* AES's row in LibTomCrypt's cipher table, -1 until registered. */
int qv_crypt1_cipher_index(void);

QVSDK_EXTERN_C_END

#endif
