/*
 * Enciphers data with TEA in OFB mode under a shared symmetric key and opens it again. With key
 * version 1 or 2, encrypt draws a session key, wraps it with the user key and a table row, and
 * leaves it in the caller's context; with version 0 the imported key enciphers the data itself. A
 * version 0 call may take its key from the context, which then needs an earlier operation that
 * left one there. Decrypt checks header and digest before it prepares an output block.
 */
#include "qv_crypt2.h"

#include <cstring>

#include "qcrypt.h"
#include "qcrypt_dh_envelope.h"

constinit uint32_t qv_crypt2_debug = 0;

namespace {

constexpr char kModule[] = "qv_crypt2";
constexpr char kName[] = "qv-crypt-2";

// Bits 8-11 are left zero for the key version: version 2 makes the word 0x2201. read_header
// compares the low byte with QV_ASYMHDR_HDRVER and gets the version back by shift and mask.
constexpr uint32_t kVersionWord = 0x2001;
// Also the index of the last row of kKeyTable: a version from the caller is compared with this
// before it selects a row.
constexpr uint32_t kMaxVersion = 2;
constexpr uint32_t kOverhead = QV_ASYMHDR_HDRSZ + QV_CRYPT2_SESKEYSZ + QV_CRYPT2_IVSZ + QV_CRYPT2_HASHSZ;  // 84
// The offsets come to 36 for the session key, 52 for the IV and 68 for the data; the digest
// follows the data directly.
constexpr uint32_t kSessionKeyAt = QV_ASYMHDR_HDRSZ;
constexpr uint32_t kIvAt = kSessionKeyAt + QV_CRYPT2_SESKEYSZ;
constexpr uint32_t kDataAt = kIvAt + QV_CRYPT2_IVSZ;
constexpr uint32_t kRawKeyDigits = 32;
constexpr uint32_t kKeyTextFormat = 1;
constexpr size_t kOpaqueSize = 4;
constexpr size_t kCheckSize = 4;
// The allocation text prints only the first of its two values, the allocation's size. The two sets
// differ in a single word of the last text.
constexpr qcrypt::output_texts kEncryptTexts{"bad osize %lu < %lu", "alloc %lu", "no malloc osize %lu < size %lu"};
constexpr qcrypt::output_texts kDecryptTexts{"bad osize %lu < %lu", "alloc %lu", "no mallocs osize %lu < size %lu"};

// Values of the scheme: every party that shares qv-crypt-2 key texts has the
// same rows. A row wraps session keys under a user key; it is no secret of
// its own.
constexpr unsigned char kKeyTable[kMaxVersion + 1][16] = {
    {0x3c, 0x91, 0x5e, 0x07, 0xd2, 0x6a, 0xb8, 0x14, 0xe9, 0x40, 0x7f, 0x23, 0xc5, 0x8d, 0x56, 0xaa},
    {0x72, 0x0b, 0xe4, 0x9f, 0x31, 0xc8, 0x5d, 0x66, 0x0a, 0xf3, 0x87, 0x2e, 0xb1, 0x49, 0xdc, 0x15},
    {0xa5, 0x6e, 0x13, 0xfb, 0x48, 0x27, 0x90, 0xcd, 0x5f, 0x82, 0x3b, 0xe6, 0x04, 0x79, 0xbe, 0x61},
};
// The opaque field of the key texts this library makes.
constexpr char kOpaqueText[kOpaqueSize + 1] = "QVK2";

constinit bool g_guard = false;

// The first 4 bytes of MD5(row, user key, opaque field, row).
void key_check(uint32_t version, const unsigned char* user_key, const unsigned char* opaque, unsigned char* check) {
    hash_state md;
    unsigned char digest[16];
    // MD5 over memory cannot fail: these calls check only their pointers.
    (void)md5_init(&md);
    (void)md5_process(&md, kKeyTable[version], sizeof kKeyTable[version]);
    (void)md5_process(&md, user_key, QV_CRYPT2_SESKEYSZ);
    (void)md5_process(&md, opaque, kOpaqueSize);
    (void)md5_process(&md, kKeyTable[version], sizeof kKeyTable[version]);
    (void)md5_done(&md, digest);
    std::memcpy(check, digest, kCheckSize);
    // The hash state may still buffer input, the user key among it, and the digest holds 12 bytes
    // more than the check that is given out.
    zeromem(&md, sizeof md);
    zeromem(digest, sizeof digest);
}

// "01", user key, opaque field, check: 50 digits.
void write_key_text(uint32_t version, const unsigned char* user_key, const unsigned char* opaque, char* text) {
    // 1 + 16 + 4 + 4 = 25 bytes, hence 50 digits: format in digits 0-1, user key in 2-33, opaque
    // field in 34-41, check in 42-49. No terminator is written here; a caller that wants one adds
    // it.
    unsigned char bytes[1 + QV_CRYPT2_SESKEYSZ + kOpaqueSize + kCheckSize];
    bytes[0] = kKeyTextFormat;
    std::memcpy(bytes + 1, user_key, QV_CRYPT2_SESKEYSZ);
    std::memcpy(bytes + 1 + QV_CRYPT2_SESKEYSZ, opaque, kOpaqueSize);
    // The row takes part in the check, so it ties the text to its key version: a version 1 text
    // imported as version 2 is checked against another row and should not match.
    key_check(version, user_key, opaque, bytes + 1 + QV_CRYPT2_SESKEYSZ + kOpaqueSize);
    qcrypt::bytes_to_hex(bytes, sizeof bytes, text);
    zeromem(bytes, sizeof bytes);
}

void name_context(qcrypt_context* context, uint32_t version) {
    // A name the caller has set is kept, and its key version with it. The context must not be
    // null; encrypt and decrypt test that first.
    if (context->name == nullptr || context->name[0] == '\0') {
        context->name = kName;
        context->key_version = version;
    }
}

// Every header field, and that the envelope holds what it declares: 0 or 22.
QVSL_MUST_USE int read_header(const unsigned char* h, uint32_t size, qcrypt_context* context, uint32_t* key_version,
                uint32_t* data_size) {
    // The fields are checked in the order of their offsets and the first fault ends the read. The
    // size test leads because the later reads reach up to offset 35. *key_version and *data_size
    // may already be written when a later field fails, so they count only with the answer 0.
    uint32_t value = 0;
    if (size < QV_ASYMHDR_HDRSZ || std::memcmp(h, QV_ASYMHDR_MAGIC, 4) != 0) {
        QCRYPT_FAIL(context, "bad QV_ASYMHDR_MAGIC");
        return QCRYPT_EINVAL;
    }
    if (qcrypt::header_field(h, 4, 4, &value) != QCRYPT_OK) {
        QCRYPT_FAIL(context, "bad hex header size");
        return QCRYPT_EINVAL;
    }
    if (value != QV_ASYMHDR_HDRSZ) {
        QCRYPT_FAIL(context, "%u != QV_ASYMHDR_HDRSZ", value);
        return QCRYPT_EINVAL;
    }
    if (qcrypt::header_field(h, 8, 4, &value) != QCRYPT_OK) {
        QCRYPT_FAIL(context, "bad hex version");
        return QCRYPT_EINVAL;
    }
    if ((value & 0xFFu) != QV_ASYMHDR_HDRVER) {
        QCRYPT_FAIL(context, "%u != QV_ASYMHDR_HDRVER", value);
        return QCRYPT_EINVAL;
    }
    *key_version = (value >> 8) & 0xFu;
    if (qcrypt::header_field(h, 16, 4, &value) != QCRYPT_OK) {
        QCRYPT_FAIL(context, "bad session key size");
        return QCRYPT_EINVAL;
    }
    if (value != QV_CRYPT2_SESKEYSZ) {
        QCRYPT_FAIL(context, "%u != QV_CRYPT2_SESKEYSZ", value);
        return QCRYPT_EINVAL;
    }
    if (qcrypt::header_field(h, 20, 4, &value) != QCRYPT_OK) {
        QCRYPT_FAIL(context, "bad hex iv size");
        return QCRYPT_EINVAL;
    }
    if (value != QV_CRYPT2_IVSZ) {
        QCRYPT_FAIL(context, "%u != QV_CRYPT2_IVSZ", value);
        return QCRYPT_EINVAL;
    }
    if (qcrypt::header_field(h, 24, 8, data_size) != QCRYPT_OK) {
        QCRYPT_FAIL(context, "bad hex data size");
        return QCRYPT_EINVAL;
    }
    if (qcrypt::header_field(h, 32, 4, &value) != QCRYPT_OK) {
        QCRYPT_FAIL(context, "bad hex hash size");
        return QCRYPT_EINVAL;
    }
    if (value != QV_CRYPT2_HASHSZ) {
        QCRYPT_FAIL(context, "%u != QV_CRYPT2_HASHSZ", value);
        return QCRYPT_EINVAL;
    }
    // Added in 64 bits so that the sum cannot wrap. 100 bytes of data need an envelope of at least
    // 184; a longer one passes, and an empty one is refused.
    if (*data_size == 0 || *data_size > QCRYPT_MAX_DATA || uint64_t{*data_size} + kOverhead > size) {
        QCRYPT_FAIL(context, "envelope of %u bytes, expecting %llu", size,
                    static_cast<unsigned long long>(uint64_t{*data_size} + kOverhead));
        return QCRYPT_EINVAL;
    }
    return QCRYPT_OK;
}

}  // namespace

int qv_crypt2_init(uint32_t flags, uint32_t argument) {
    // There is no step of its own to run: ofb_tea is called directly and needs no registered
    // index.
    return qcrypt::scheme_initialize(&g_guard, &qv_crypt2_debug, flags, argument, nullptr);
}

int qv_crypt2_import_key(uint32_t, const char* text, uint32_t length, qcrypt_key_buffer* key, qcrypt_context* context,
                         uint32_t key_version) {
    if (key == nullptr) return QCRYPT_EINVAL;
    if (key_version > kMaxVersion) {
        QCRYPT_FAIL(context, "bad version - %u not 1 or 2", key_version);
        return QCRYPT_EINVAL;
    }
    // Version 0 has two forms, told apart by length alone: 16 takes the session key from the
    // context and never looks at text, 32 reads text as the hex digits of a raw key. Neither form
    // carries a format byte or a check.
    if (key_version == 0) {
        if (context != nullptr) context->key_version = 0;
        if (length == QV_CRYPT2_SESKEYSZ) {
            // The session key an earlier operation left in the context: an
            // empty context has none to give.
            if (context == nullptr || context->session_key_size != QV_CRYPT2_SESKEYSZ) {
                QCRYPT_FAIL(context, "no session key in the context");
                return QCRYPT_EINVAL;
            }
            std::memcpy(key->bytes, context->session_key, QV_CRYPT2_SESKEYSZ);
        } else if (length == kRawKeyDigits && text != nullptr) {
            // hex_to_bytes answers -1 on success, so 0 or more is the index of a bad pair. The
            // pairs before it may already be decoded into the key, hence the wipe.
            if (qcrypt::hex_to_bytes(text, QV_CRYPT2_SESKEYSZ, key->bytes) >= 0) {
                zeromem(key->bytes, QV_CRYPT2_SESKEYSZ);
                QCRYPT_FAIL(context, "bad hex digits in the key");
                return QCRYPT_EINVAL;
            }
        } else {
            QCRYPT_FAIL(context, "key size is %u not %u", length, kRawKeyDigits);
            return QCRYPT_EINVAL;
        }
        key->size = QV_CRYPT2_SESKEYSZ;
        return QCRYPT_OK;
    }
    if (length != QV_CRYPT2_KEY_TEXT || text == nullptr) {
        QCRYPT_FAIL(context, "key size is %u not %u", length, QV_CRYPT2_KEY_TEXT);
        return QCRYPT_EINVAL;
    }
    uint32_t format = 0;
    if (qcrypt_hex_to_u32(text, 2, &format) != QCRYPT_OK) {
        QCRYPT_FAIL(context, "bad hex digits for version\"%.*s\"", 2, text);
        return QCRYPT_EINVAL;
    }
    if (format != kKeyTextFormat) {
        QCRYPT_FAIL(context, "bad version - %u not %u", format, kKeyTextFormat);
        return QCRYPT_EINVAL;
    }
    // Holds what follows the format byte: 16 key bytes, 4 opaque, 4 check, from 48 digits.
    // Decoding goes here and not into key, so key stays untouched unless the check matches.
    unsigned char bytes[QV_CRYPT2_SESKEYSZ + kOpaqueSize + kCheckSize];
    unsigned char check[kCheckSize];
    // From here on a fault sets the answer instead of returning, so the wipes at the end run on
    // each outcome.
    int answer = QCRYPT_OK;
    if (qcrypt::hex_to_bytes(text + 2, sizeof bytes, bytes) >= 0) {
        QCRYPT_FAIL(context, "bad hex digits in the key");
        answer = QCRYPT_EINVAL;
    } else {
        const unsigned char* opaque = bytes + QV_CRYPT2_SESKEYSZ;
        key_check(key_version, bytes, opaque, check);
        if (!qcrypt::same_digest(check, opaque + kOpaqueSize, kCheckSize)) {
            // The opaque field is no secret; the key and its check stay out.
            QCRYPT_FAIL(context, "hash mismatch for opaque field %02x%02x%02x%02x", opaque[0], opaque[1], opaque[2],
                        opaque[3]);
            answer = QCRYPT_EINVAL;
        } else {
            std::memcpy(key->bytes, bytes, QV_CRYPT2_SESKEYSZ);
            key->size = QV_CRYPT2_SESKEYSZ;
        }
    }
    zeromem(bytes, sizeof bytes);
    zeromem(check, sizeof check);
    return answer;
}

int qv_crypt2_export_key(uint32_t, const qcrypt_key_buffer* key, char* text, uint32_t* length, qcrypt_context*,
                         uint32_t key_version) {
    // *length is compared, not used as a capacity: it must be exactly the 50 digits, and it is not
    // changed. The text gets no terminator.
    if (key == nullptr || text == nullptr || length == nullptr || key_version > kMaxVersion ||
        *length != QV_CRYPT2_KEY_TEXT || key->size != QV_CRYPT2_SESKEYSZ)
        return QCRYPT_EINVAL;
    // A key buffer does not keep the opaque field, so export writes zeros with a check computed
    // over them. A version 1 or 2 text that had another opaque field therefore comes out
    // different, yet imports to the same key.
    constexpr unsigned char kZeroOpaque[kOpaqueSize] = {};
    write_key_text(key_version, key->bytes, kZeroOpaque, text);
    return QCRYPT_OK;
}

int qv_crypt2_genkey_opaque(char* public_out, const char* opaque, uint32_t key_version) {
    if (public_out == nullptr || opaque == nullptr || key_version > kMaxVersion) return QCRYPT_EINVAL;
    unsigned char user_key[QV_CRYPT2_SESKEYSZ];
    if (!qcrypt::random_bytes(user_key, sizeof user_key)) return QCRYPT_EINVAL;
    // Exactly 4 bytes of opaque are read, so it needs no terminator. public_out must have room for
    // 51 characters: the digits and the terminator set below.
    write_key_text(key_version, user_key, reinterpret_cast<const unsigned char*>(opaque), public_out);
    public_out[QV_CRYPT2_KEY_TEXT] = '\0';
    zeromem(user_key, sizeof user_key);
    return QCRYPT_OK;
}

// A symmetric key has one text, so the second buffer is ignored. The opaque field "QVK2" shows up
// in that text as the digits 51564b32.
int qv_crypt2_genkey(char* public_out, char*, uint32_t key_version) {
    return qv_crypt2_genkey_opaque(public_out, kOpaqueText, key_version);
}

uint32_t qv_crypt2_key_length(uint32_t, uint32_t) { return QV_CRYPT2_KEY_TEXT; }

// 0 marks a refused size, since an accepted one gives at least 84; 100 bytes of data give 184.
uint32_t qv_crypt2_envelope_size(uint32_t data_size) { return data_size > QCRYPT_MAX_DATA ? 0 : data_size + kOverhead; }

uint32_t qv_crypt2_data_size(const unsigned char* envelope, uint32_t length) {
    return qcrypt::header_data_size(envelope, length);
}

int qv_crypt2_encrypt(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                      unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc, qcrypt_free_fn free_fn,
                      uint32_t key_version, qcrypt_context* context) {
    if (context == nullptr || in == nullptr) return QCRYPT_EINVAL;
    qcrypt::trace(&qv_crypt2_debug, "qv_crypt2_encrypt(%u key digits, %u bytes, v%u)", key_size, in_size,
                  key_version);
    // Done before the import, so the context already has its name when a key fault is reported in
    // it.
    name_context(context, key_version);
    qcrypt_key_buffer user{};
    const qcrypt::key_wipe wipe{user};
    if (const int err = qv_crypt2_import_key(0, key, key_size, &user, context, key_version)) return err;
    if (in_size > QCRYPT_MAX_DATA) {
        QCRYPT_FAIL(context, "bad isize");
        return QCRYPT_EINVAL;
    }
    qcrypt::entry_output output;
    if (const int err = qcrypt::prepare_output(kEncryptTexts, output, out, out_size, alloc, free_fn,
                                               uint64_t{in_size} + kOverhead, uint64_t{in_size} + kOverhead + 1,
                                               in_size, context))
        return err;
    unsigned char* o = output.block();
    qcrypt::write_header(o, kVersionWord | (key_version << 8), QV_CRYPT2_SESKEYSZ, in_size);
    // Points at the user key until version 1 or 2 switches it to the drawn session key. The guard
    // wipes user only on return, after the last use of this pointer.
    const unsigned char* session_key = user.bytes;
    // The field is filled even without a wrapped key, so the IV and the data keep the same offsets
    // in every version.
    if (key_version == 0) {
        // The field is filler that the reader ignores.
        if (!qcrypt::random_bytes(o + kSessionKeyAt, QV_CRYPT2_SESKEYSZ)) {
            QCRYPT_FAIL(context, "bad random number generation");
            return QCRYPT_EINVAL;
        }
    } else {
        // Drawn straight into the context, where it outlives this call: a later version 0 import
        // with length 16 picks it up there. The size is set only once the bytes are complete,
        // because that import tests it.
        if (!qcrypt::random_bytes(context->session_key, QV_CRYPT2_SESKEYSZ)) {
            QCRYPT_FAIL(context, "bad random number generation");
            return QCRYPT_EINVAL;
        }
        context->session_key_size = QV_CRYPT2_SESKEYSZ;
        session_key = context->session_key;
        // The row stands in the key position and the user key in the IV position. Decrypt must
        // pass the two in the same order, or it unwraps a different session key.
        ofb_tea(kKeyTable[key_version], user.bytes, session_key, QV_CRYPT2_SESKEYSZ, o + kSessionKeyAt);
    }
    if (!qcrypt::random_bytes(o + kIvAt, QV_CRYPT2_IVSZ)) {
        QCRYPT_FAIL(context, "bad QV_CRYPT2_IVSZ");
        return QCRYPT_EINVAL;
    }
    // OFB combines the data with a key stream, so the same call enciphers here and deciphers in
    // decrypt, and the length does not change.
    ofb_tea(session_key, o + kIvAt, in, in_size, o + kDataAt);
    unsigned long digest_size = QV_CRYPT2_HASHSZ;
    // Taken over the finished ciphertext, so it has to come after ofb_tea. For 100 bytes of data
    // the digest starts at 168 and the envelope ends at 184.
    if (qcrypt::hash_wiped(qcrypt_md5_index(), o + kDataAt, in_size, o + kDataAt + in_size, &digest_size) !=
        CRYPT_OK) {
        QCRYPT_FAIL(context, "bad QV_CRYPT2_HASHSZ");
        return QCRYPT_EINVAL;
    }
    output.hand_out(out, out_size, in_size + kOverhead);
    return QCRYPT_OK;
}

int qv_crypt2_decrypt(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                      unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc, qcrypt_free_fn free_fn,
                      uint32_t key_version, qcrypt_context* context) {
    if (context == nullptr || in == nullptr) return QCRYPT_EINVAL;
    qcrypt::trace(&qv_crypt2_debug, "qv_crypt2_decrypt(%u key digits, %u bytes, v%u)", key_size, in_size,
                  key_version);
    name_context(context, key_version);
    qcrypt_key_buffer user{};
    const qcrypt::key_wipe wipe{user};
    // The key_version argument settles how the key text is read; the row that unwraps the session
    // key comes from the header further down.
    if (const int err = qv_crypt2_import_key(0, key, key_size, &user, context, key_version)) return err;
    // A coarse test with one text for a short envelope, wrong magic or unusable length;
    // read_header then names the exact field for the remaining faults.
    if (qv_crypt2_data_size(in, in_size) == 0) {
        QCRYPT_FAIL(context, "bad isize");
        return QCRYPT_EINVAL;
    }
    uint32_t header_version = 0, n = 0;
    if (const int err = read_header(in, in_size, context, &header_version, &n)) return err;

    // The digest covers the ciphertext alone: checked before anything is
    // deciphered.
    unsigned char digest[QV_CRYPT2_HASHSZ];
    unsigned long digest_size = sizeof digest;
    // read_header has shown that 68 + n + 16 bytes are present, so both reads stay inside the
    // input. A mismatch answers 5, while header and key faults answer 22.
    if (qcrypt::hash_wiped(qcrypt_md5_index(), in + kDataAt, n, digest, &digest_size) != CRYPT_OK ||
        !qcrypt::same_digest(digest, in + kDataAt + n, sizeof digest)) {
        QCRYPT_FAIL(context, "bad QV_CRYPT2_HASHSZ");
        return QCRYPT_EIO;
    }
    qcrypt::entry_output output;
    if (const int err = qcrypt::prepare_output(kDecryptTexts, output, out, out_size, alloc, free_fn, n,
                                               uint64_t{n} + 1, in_size, context))
        return err;
    const unsigned char* session_key = user.bytes;
    // The header's version is a 4-bit value and can reach 15, while the table has three rows; this
    // test keeps the index in range. Version 0 leaves session_key on the user key, and the filler
    // field is not read.
    if (header_version == 1 || header_version == 2) {
        ofb_tea(kKeyTable[header_version], user.bytes, in + kSessionKeyAt, QV_CRYPT2_SESKEYSZ, context->session_key);
        // The unwrapped key stays in the context as it does after encrypt, so a reply can be
        // sealed under it with version 0 and length 16.
        context->session_key_size = QV_CRYPT2_SESKEYSZ;
        session_key = context->session_key;
    }
    ofb_tea(session_key, in + kIvAt, in + kDataAt, n, output.block());
    output.hand_out(out, out_size, n);
    return QCRYPT_OK;
}
