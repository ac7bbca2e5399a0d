/* The envelope schemes' Diffie-Hellman: five fixed groups (the protocol's,
 * which a peer must share), key pairs, the key packet and the encrypted-key
 * packet that carries a session key. Answers are LibTomCrypt error numbers
 * (CRYPT_OK, CRYPT_INVALID_KEYSIZE, CRYPT_BUFFER_OVERFLOW, ...); a
 * big-number failure of key making or the shared secret is LibTomMath's own
 * negative code.
 *
 * Key packet (all lengths 32-bit little-endian):
 *    0  94 00, section 1, subsection 0
 *    4  type: 0 private, 1 public
 *    5  group size / 8
 *    6  n, then y (n bytes, unsigned big-endian)
 *   10+n  private keys only: m, then x (m bytes)
 *
 * Encrypted-key packet:
 *    0  94 00, section 1, subsection 3
 *    4  the hash's LibTomCrypt identifier (MD5: 3)
 *    5  p, then the sender's ephemeral public key packet (p bytes)
 *   9+p  k, then the key XORed with the hash of the shared secret (k bytes) */
#ifndef QCRYPT_DH_H
#define QCRYPT_DH_H

#include <stddef.h>
#include <stdint.h>
#include <tomcrypt.h>
#include <tommath.h>

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

#define QCRYPT_DH_PRIVATE 0
#define QCRYPT_DH_PUBLIC 1
#define QCRYPT_DH_GROUP_COUNT 5

/* One group: the size in bytes of a private exponent made for it, the name,
 * and base and prime in LibTomMath's radix-64 notation. */
typedef struct qcrypt_dh_group {
    int size;
    const char* name;
    const char* base;
    const char* prime;
} qcrypt_dh_group;

/* DH-56, DH-84, DH-140, DH-768, DH-1024, ended by a row of size 0. */
extern const qcrypt_dh_group qcrypt_dh_groups[QCRYPT_DH_GROUP_COUNT + 1];

typedef struct qcrypt_dh_key {
    int32_t group;
    int32_t type;
    mp_int x; /* empty in a public key */
    mp_int y;
} qcrypt_dh_key;

/* A private key in the smallest group of at least key_size bytes; sizes above
 * 96 are refused with CRYPT_INVALID_KEYSIZE. In test mode the private bytes
 * are fixed. */
QVSL_MUST_USE int qcrypt_dh_make_key(prng_state* prng, int prng_index, int key_size, qcrypt_dh_key* key);
void qcrypt_dh_free(qcrypt_dh_key* key);
/* *out_size is in and out: the capacity, then the length written. */
QVSL_MUST_USE int qcrypt_dh_export(unsigned char* out, unsigned long* out_size, int type, const qcrypt_dh_key* key);
QVSL_MUST_USE int qcrypt_dh_import(const unsigned char* in, unsigned long in_size, qcrypt_dh_key* key);
/* y_public ^ x_private mod p, unsigned big-endian; a public value outside
 * 2..p-2 is refused with CRYPT_INVALID_PACKET. */
QVSL_MUST_USE int qcrypt_dh_shared_secret(const qcrypt_dh_key* private_key, const qcrypt_dh_key* public_key,
                                          unsigned char* out, unsigned long* out_size);
/* The capacity must exceed the packet by at least one byte. */
QVSL_MUST_USE int qcrypt_dh_encrypt_key(const unsigned char* key, unsigned long key_size, unsigned char* out,
                                        unsigned long* out_size, prng_state* prng, int prng_index, int hash_index,
                                        const qcrypt_dh_key* receiver);
/* *key_out_size is in and out. */
QVSL_MUST_USE int qcrypt_dh_decrypt_key(const unsigned char* in, unsigned long in_size, unsigned char* key_out,
                                        unsigned long* key_out_size, const qcrypt_dh_key* private_key);
/* The size of the key's group; 0x7FFFFFFF for an index outside the table. */
int qcrypt_dh_group_size(const qcrypt_dh_key* key);
/* The smallest group of at least key_size bytes; -1 above 128. */
int qcrypt_dh_group_for_size(int key_size);
/* CRYPT_OK with the packet version when it is at most 0x94 and section and
 * subsection match; CRYPT_INVALID_PACKET otherwise. packet holds 4 bytes. */
QVSL_MUST_USE int qcrypt_dh_check_packet(const unsigned char* packet, int section, int subsection,
                                         unsigned long* version_out);

QVSDK_EXTERN_C_END

#endif
