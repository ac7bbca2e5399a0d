/*
 * Seals data into and opens it from envelopes laid out as text header, wrapped session key, IV,
 * cipher text and digest. Opening takes two steps: the header's lengths are first checked against
 * the envelope, then the parts are located by those lengths, so the second step relies on the
 * first having succeeded. Sealing fills the layout front to back and returns once to the header
 * for a length it learns late. The session key is kept in the caller's context.
 */
#include "qcrypt_dh_envelope.h"

#include <cstring>

#include "qcrypt.h"
#include "qcrypt_dh.h"

namespace {

constexpr char kModule[] = "qcrypt";

// An int, as the precision of %.*s must be; it ends the printed text after the header, which has
// no terminating zero.
constexpr int kHeaderText = static_cast<int>(QV_ASYMHDR_HDRSZ);
constexpr uint32_t kSizeField = 4;
constexpr uint32_t kVersionField = 8;
constexpr uint32_t kSessionKeyField = 16;
constexpr uint32_t kIvField = 20;
constexpr uint32_t kDataField = 24;
constexpr uint32_t kHashField = 32;
constexpr uint32_t kMaxKeyVersion = 4;

}  // namespace

namespace qcrypt {

// Stops at the first bad field, so fields can be partly filled after a failure. On success the
// lengths fit the input, and open_dh_envelope does not check them again.
int read_dh_envelope_header(const dh_scheme& scheme, const unsigned char* h, uint32_t size,
                            qcrypt_context* context, dh_envelope_header* fields) {
    const char* name = scheme.decrypt_name;
    const char* text = reinterpret_cast<const char*>(h);
    uint32_t value = 0;
    // The size is tested first so that neither the comparison nor the field reads below pass the
    // end of a short input.
    if (size < QV_ASYMHDR_HDRSZ || std::memcmp(h, QV_ASYMHDR_MAGIC, 4) != 0) {
        QCRYPT_FAIL(context, "%s: bad header '%.*s' magic number", name, size < QV_ASYMHDR_HDRSZ ? 0 : kHeaderText,
                    text);
        return QCRYPT_EINVAL;
    }
    if (header_field(h, kSizeField, 4, &value) != QCRYPT_OK) {
        QCRYPT_FAIL(context, "%s: bad header '%.*s' size format", name, kHeaderText, text);
        return QCRYPT_EINVAL;
    }
    if (value != QV_ASYMHDR_HDRSZ) {
        QCRYPT_FAIL(context, "%s: bad header size - %u, expecting %u", name, value, QV_ASYMHDR_HDRSZ);
        return QCRYPT_EINVAL;
    }
    if (header_field(h, kVersionField, 4, &value) != QCRYPT_OK) {
        QCRYPT_FAIL(context, "%s: bad header '%.*s' version size", name, kHeaderText, text);
        return QCRYPT_EINVAL;
    }
    // In the word 0x2301, 01 is the header format, 3 the key version and 2 the scheme.
    fields->key_version = (value >> 8) & 0xFu;
    if (scheme.number == 3) {
        // The whole word must be 1 here, so the scheme bits are zero and the key version reported
        // is 0.
        if (value != QV_ASYMHDR_HDRVER) {
            QCRYPT_FAIL(context, "%s:  bad header '%.*s' version", name, kHeaderText, text);
            return QCRYPT_EINVAL;
        }
    } else {
        if ((value & 0xFFu) != QV_ASYMHDR_HDRVER || fields->key_version > kMaxKeyVersion) {
            QCRYPT_FAIL(context, "%s:  bad header '%.*s' version 0x%x", name, kHeaderText, text, value);
            return QCRYPT_EINVAL;
        }
        // Another scheme's number is only noted: the envelope is opened as ours.
        if (((value >> 12) & 0xFu) != scheme.number)
            QCRYPT_FAIL(context, "%s:  bad header '%.*s' version 0x%x", name, kHeaderText, text, value);
    }
    if (header_field(h, kSessionKeyField, 4, &fields->session_key_size) != QCRYPT_OK) {
        QCRYPT_FAIL(context, "%s: '%.*s' bad session key size", name, kHeaderText, text);
        return QCRYPT_EINVAL;
    }
    if (fields->session_key_size > kEncryptedSessionKeyMax) {
        QCRYPT_FAIL(context, "%s: '%.*s' %u > QV_CRYPT%u_ENCSESKEYSZ-%u", name, kHeaderText, text,
                    fields->session_key_size, scheme.number, kEncryptedSessionKeyMax);
        return QCRYPT_EINVAL;
    }
    if (const int err = header_field(h, kIvField, 4, &value); err != QCRYPT_OK) {
        QCRYPT_FAIL(context, "%s: '%.*s' bad hex iv size ", name, kHeaderText, text);
        return err;
    }
    if (value != kIvSize) {
        QCRYPT_FAIL(context, "%s: %u != QV_CRYPT%u_IVSZ", name, value, scheme.number);
        return QCRYPT_EINVAL;
    }
    if (const int err = header_field(h, kDataField, 8, &fields->data_size); err != QCRYPT_OK) {
        QCRYPT_FAIL(context, "%s: '%.*s' bad hex data size", name, kHeaderText, text);
        return err;
    }
    if (const int err = header_field(h, kHashField, 4, &value); err != QCRYPT_OK) {
        QCRYPT_FAIL(context, "%s: '%.*s' bad hex hash size", name, kHeaderText, text);
        return err;
    }
    if (value != kHashSize) {
        QCRYPT_FAIL(context, "%s: '%.*s' %u != QV_CRYPT%u_HASHSZ", name, kHeaderText, text, value, scheme.number);
        return QCRYPT_EINVAL;
    }
    // Measured in 64 bits: the declared lengths must lie inside the envelope.
    const uint64_t needed = uint64_t{kDhEnvelopeOverhead} + fields->session_key_size + fields->data_size;
    // Empty data is refused, but an input longer than the declared lengths need is accepted.
    if (fields->data_size == 0 || fields->data_size > QCRYPT_MAX_DATA || needed > size) {
        QCRYPT_FAIL(context, "%s: '%.*s' envelope of %u bytes, expecting %llu", name, kHeaderText, text, size,
                    static_cast<unsigned long long>(needed));
        return QCRYPT_EINVAL;
    }
    return QCRYPT_OK;
}

// No capacity is passed, so out must have room for the overhead, the wrapped key and size bytes.
// data must not overlap out, because the digest reads it after the cipher text is written. context
// must not be null: it receives the session key.
int seal_dh_envelope(const dh_scheme& scheme, const qcrypt_key_buffer& key, uint32_t version,
                     version_word_fn version_word, const unsigned char* data, uint32_t size, unsigned char* out,
                     uint32_t* written, qcrypt_context* context) {
    if (!fresh_value(context->session_key, kTestSessionKey)) {
        QCRYPT_FAIL(context, "%s: bad random number generation", scheme.encrypt_name);
        return QCRYPT_EINVAL;
    }
    context->session_key_size = kSessionKeySize;

    qcrypt_dh_key recipient{};
    if (const int err = qcrypt_dh_import(key.bytes, key.size, &recipient); err != CRYPT_OK) {
        QCRYPT_FAIL(context, "%s: dh import of [%u] failed - %d", scheme.encrypt_name, key.size, err);
        return QCRYPT_EINVAL;
    }
    // The wrapped key's length is not known yet, so its field starts as 0 and is set after
    // wrapping. The import has to come first because the version word depends on the key's group.
    write_header(out, version_word(recipient.group, version), 0, size);
    // Capacity on entry, length afterwards. qcrypt_dh_encrypt_key wants one byte more than it
    // writes, so a wrapped key ends up at least one byte below this maximum.
    unsigned long e = kEncryptedSessionKeyMax;
    const int err = qcrypt_dh_encrypt_key(context->session_key, kSessionKeySize, out + QV_ASYMHDR_HDRSZ, &e,
                                          qv_prng_state(), qv_prng_index(), qcrypt_md5_index(), &recipient);
    qcrypt_dh_free(&recipient);
    if (err != CRYPT_OK) {
        QCRYPT_FAIL(context, "encrypt key failed - %s", error_to_string(err));
        return QCRYPT_EINVAL;
    }
    if (e > kEncryptedSessionKeyMax) {
        QCRYPT_FAIL(context, "encrypt key failed - too big");
        return QCRYPT_EINVAL;
    }
    write_session_key_size(out, static_cast<uint32_t>(e));
    // Placed by the actual length, which varies with the ephemeral y; the reader finds the IV
    // through the same number in the header.
    unsigned char* iv = out + QV_ASYMHDR_HDRSZ + e;
    if (!fresh_value(iv, kTestIv)) {
        QCRYPT_FAIL(context, "%s: bad random number generation", scheme.encrypt_name);
        return QCRYPT_EINVAL;
    }
    unsigned char* cipher = iv + kIvSize;
    ofb_tea(context->session_key, iv, data, size, cipher);
    envelope_digest(context->session_key, data, cipher, size, cipher + size);
    *written = static_cast<uint32_t>(kDhEnvelopeOverhead + e + size);
    return QCRYPT_OK;
}

// Expects fields from a successful header read of this same h, and an output already prepared for
// at least data_size bytes.
int open_dh_envelope(const dh_scheme& scheme, const qcrypt_key_buffer& key, const dh_envelope_header& fields,
                     const unsigned char* h, entry_output& output, qcrypt_context* context) {
    const char* name = scheme.decrypt_name;
    const char* text = reinterpret_cast<const char*>(h);
    qcrypt_dh_key own{};
    if (const int err = qcrypt_dh_import(key.bytes, key.size, &own); err != CRYPT_OK) {
        QCRYPT_FAIL(context, "%s: dh import of '%.*s' failed - %d", name, kHeaderText, text, err);
        return QCRYPT_EINVAL;
    }
    // As a capacity this refuses a longer key; the comparison below catches a shorter one, which
    // qcrypt_dh_decrypt_key reports as success.
    unsigned long length = kSessionKeySize;
    const int err =
        qcrypt_dh_decrypt_key(h + QV_ASYMHDR_HDRSZ, fields.session_key_size, context->session_key, &length, &own);
    qcrypt_dh_free(&own);
    if (err != CRYPT_OK || length != kSessionKeySize) {
        QCRYPT_FAIL(context, "%s: '%.*s' dh decrypt key -%s failed skey = %lu", name, kHeaderText, text,
                    error_to_string(err), length);
        zeromem(context->session_key, kSessionKeySize);
        return QCRYPT_EINVAL;
    }
    context->session_key_size = kSessionKeySize;

    const unsigned char* iv = h + QV_ASYMHDR_HDRSZ + fields.session_key_size;
    const unsigned char* cipher = iv + kIvSize;
    const uint32_t n = fields.data_size;
    unsigned char* plain = output.block();
    // Output feedback works alike in both directions, so this is the sealing call with plain and
    // cipher text exchanged. The digest covers the plain text, so the block is filled before it
    // can be verified.
    ofb_tea(context->session_key, iv, cipher, n, plain);
    unsigned char digest[kHashSize];
    envelope_digest(context->session_key, plain, cipher, n, digest);
    const bool same = same_digest(digest, cipher + n, sizeof digest);
    zeromem(digest, sizeof digest);
    if (!same) {
        // The unverified text must not stay in the output. The answer 5 tells a digest mismatch
        // from the 22 of a malformed envelope.
        output.wipe(n);
        QCRYPT_FAIL(context, "%s: md5 hash check failed", name);
        return QCRYPT_EIO;
    }
    // The zero byte lets text be used as a string; a caller's block of
    // exactly n bytes has no room for it.
    if (output.capacity() > n) plain[n] = 0;
    return QCRYPT_OK;
}

// Each text serves as a format string and must take two unsigned long values, in the order passed
// below.
int prepare_output(const output_texts& texts, entry_output& output, unsigned char** out, uint32_t* out_size,
                   qcrypt_alloc_fn alloc, qcrypt_free_fn free_fn, uint64_t needed, uint64_t allocation,
                   uint32_t input_size, qcrypt_context* context) {
    // Every size here is at most the data cap and its overhead: it fits an
    // unsigned long on both targets.
    const auto given = static_cast<unsigned long>(out_size != nullptr ? *out_size : 0u);
    const auto wanted = static_cast<unsigned long>(needed);
    // The three refusals all answer 22, lack of memory included; only the context's text tells
    // them apart.
    switch (output.prepare(out, out_size, alloc, free_fn, needed, allocation)) {
        case entry_output::none: return QCRYPT_OK;
        case entry_output::too_small: QCRYPT_FAIL(context, texts.too_small, given, wanted); break;
        case entry_output::no_memory:
            QCRYPT_FAIL(context, texts.no_memory, static_cast<unsigned long>(allocation),
                        static_cast<unsigned long>(input_size));
            break;
        case entry_output::caller_block_with_functions: QCRYPT_FAIL(context, texts.caller_block, given, wanted); break;
    }
    return QCRYPT_EINVAL;
}

}  // namespace qcrypt
