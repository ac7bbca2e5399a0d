// The envelope that qv-crypt-3 and qv-crypt-4 share: the "XQVC" header, an
// encrypted-key packet carrying the session key, the IV, the data enciphered
// with TEA-OFB, and MD5(session key, plain, cipher, session key).
#ifndef QCRYPT_DH_ENVELOPE_H
#define QCRYPT_DH_ENVELOPE_H

#include <cstdint>

#include "qcrypt_algorithms.h"
#include "qcrypt_scheme.h"

namespace qcrypt {

inline constexpr uint32_t kEncryptedSessionKeyMax = 140;
// Header, IV and digest: 68 bytes besides the packet and the data.
inline constexpr uint32_t kDhEnvelopeOverhead = QV_ASYMHDR_HDRSZ + 16 + 16;
inline constexpr uint32_t kDhEnvelopeMaxOverhead = kDhEnvelopeOverhead + kEncryptedSessionKeyMax;

// Which scheme's rules and texts: qv-crypt-3's header carries the word
// "0001"; qv-crypt-4's carries 0x4001 with the key version in bits 8-11.
struct dh_scheme {
    const char* encrypt_name;  // "qv_crypt4_encrypt"
    const char* decrypt_name;  // "qv_crypt4_decrypt"
    uint32_t number;           // 3 or 4
};

struct dh_envelope_header {
    uint32_t key_version;
    uint32_t session_key_size;
    uint32_t data_size;
};

// Reads and checks every header field, and that the declared lengths lie
// inside the envelope of `size` bytes, before anything is allocated: 0 or 22.
QVSL_MUST_USE int read_dh_envelope_header(const dh_scheme& scheme, const unsigned char* h, uint32_t size,
                            qcrypt_context* context, dh_envelope_header* fields);

// Seals for the public key `key` into out (capacity at least size + 208)
// with the version word the caller chose from the recipient's group (see
// choose_version): 0 or 22.
using version_word_fn = uint32_t (*)(int recipient_group, uint32_t requested_version);
QVSL_MUST_USE int seal_dh_envelope(const dh_scheme& scheme, const qcrypt_key_buffer& key, uint32_t version,
                     version_word_fn version_word, const unsigned char* data, uint32_t size, unsigned char* out,
                     uint32_t* written, qcrypt_context* context);

// Opens the envelope h (checked by read_dh_envelope_header) with the private
// key into the output; wipes what it wrote when the digest differs: 0, 22 or 5.
QVSL_MUST_USE int open_dh_envelope(const dh_scheme& scheme, const qcrypt_key_buffer& key, const dh_envelope_header& fields,
                     const unsigned char* h, entry_output& output, qcrypt_context* context);

// An entry's texts for the faults of its output block. too_small and
// caller_block are formatted with (the caller's length, the bytes needed),
// no_memory with (the allocation's size, the input's size), all unsigned long.
struct output_texts {
    const char* too_small;
    const char* no_memory;
    const char* caller_block;
};

// The entry's output block, with the entry's text for each fault: 0 or 22.
QVSL_MUST_USE int prepare_output(const output_texts& texts, entry_output& output, unsigned char** out,
                                 uint32_t* out_size, qcrypt_alloc_fn alloc, qcrypt_free_fn free_fn, uint64_t needed,
                                 uint64_t allocation, uint32_t input_size, qcrypt_context* context);

}  // namespace qcrypt

#endif
