/* The encryption package (package 14): seals and opens message bodies with
 * the envelope schemes "qv-crypt-1" to "qv-crypt-4" (names compared with
 * case) and makes their key pairs as hex key texts. */
#ifndef QVSL_CRYPT_H
#define QVSL_CRYPT_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

/* Holds the memory, string, time and utility packages and initializes the
 * scheme table (test mode off). 0, or the bare 10 when that fails. */
QVSL_MUST_USE qvsl_error_code qvsl_crypt_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_crypt_shutdown(void);
uint32_t qvsl_crypt_init_count(void);

/* Seals size bytes under the key text (key_size digits) with the named scheme
 * and key version; a NULL name hands back a copy. *out is a new block, freed
 * with qvsl_memory_free. 0x900E0007 before initialize; 0x900E0001 for a NULL
 * key, data, out or out_size, a size of 0, or what a scheme refuses (a wrong
 * key, a damaged header); 0x900E0002 without memory; 0x900E00C0 for an
 * unknown name. Outputs are unchanged on failure. */
QVSL_MUST_USE qvsl_error_code qvsl_crypt_encrypt(const char* name, uint32_t version, const char* key,
                                                 uint32_t key_size, const void* data, uint32_t size, void** out,
                                                 uint32_t* out_size);
/* Opens an envelope with the private key text; also 0x900E0004 when the
 * digest or tag does not match (a wrong key or damaged data). */
QVSL_MUST_USE qvsl_error_code qvsl_crypt_decrypt(const char* name, uint32_t version, const char* key,
                                                 uint32_t key_size, const void* data, uint32_t size, void** out,
                                                 uint32_t* out_size);
/* New zero-terminated public and private key texts (qv-crypt-2: the shared
 * key text in *public_out, an empty *private_out), freed with
 * qvsl_memory_free. qv-crypt-4 takes key versions 1-4 (0x900E0001 else). */
QVSL_MUST_USE qvsl_error_code qvsl_crypt_generate_keys(const char* name, uint32_t version, char** public_out,
                                                       char** private_out);

/* The result code of a scheme's errno-style answer. */
QVSL_MUST_USE qvsl_error_code _qvsl_crypt_map_error(int answer);
/* The memory package's allocate, as the schemes take it. */
void* qvsl_crypt_alloc(size_t size);

QVSDK_EXTERN_C_END

#endif
