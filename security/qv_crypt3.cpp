/*
 * Seals and opens messages under one fixed DH size by feeding key texts, buffers and error texts
 * to the shared envelope code. Both directions follow the same path: the key text is imported, an
 * output block is prepared, the envelope is worked on through a temporary copy of the caller's
 * context, and the block is handed out last, after success. The key version the entries accept has
 * no influence, because there is just one group.
 */
#include "qv_crypt3.h"

#include <cstring>

#include "qcrypt_dh.h"
#include "qcrypt_dh_envelope.h"

constinit uint32_t qv_crypt3_debug = 0;

namespace {

constexpr char kModule[] = "qv_crypt3";

constexpr int kKeySize = 96;  // DH-768
constexpr uint32_t kVersionWord = 0x0001;
constexpr uint32_t kMaxOverhead = qcrypt::kDhEnvelopeMaxOverhead;
constexpr qcrypt::dh_scheme kScheme{"qv_crypt3_encrypt", "qv_crypt3_decrypt", 3};
constexpr int kHeaderText = static_cast<int>(QV_ASYMHDR_HDRSZ);
constexpr qcrypt::output_texts kEncryptTexts{"qv_crypt3_encrypt: bad osize %lu", "qv_crypt3_encrypt: allocate %lu",
                                             "qv_crypt3_encrypt: no malloc osize %lu < size %lu"};
constexpr qcrypt::output_texts kDecryptTexts{"qv_crypt3_decrypt: bad osize %lu < size %lu",
                                             "qv_crypt3_decrypt: failed to allocate %lu for %lu isize",
                                             "qv_crypt3_decrypt: osize %lu < size %lu"};

constinit bool g_guard = false;

// The envelope code asks for the word through this callback. Group and version are ignored since a
// single group leaves nothing to choose, which is why the encrypt entry can pass 0 as its version.
uint32_t version_word(int, uint32_t) { return kVersionWord; }

// qv-crypt-3's session key is its own: the caller's context keeps the one a
// qv-crypt-4 or qv-crypt-2 operation left there. Texts still go to the
// caller's error buffer.
struct own_session_key {
    qcrypt_context context;
    explicit own_session_key(const qcrypt_context& caller) : context(caller) {
        // Bytes and size are both cleared, so a session key left in the caller's context cannot be
        // taken up for this envelope.
        zeromem(context.session_key, sizeof context.session_key);
        context.session_key_size = 0;
    }
    // Runs on failure returns as well, so the session key does not stay on the stack. Any other
    // plain field set in the copy is lost here and never reaches the caller's context.
    ~own_session_key() { zeromem(&context, sizeof context); }
};

}  // namespace

int qv_crypt3_init(uint32_t flags, uint32_t argument) {
    return qcrypt::scheme_initialize(&g_guard, &qv_crypt3_debug, flags, argument, nullptr);
}

int qv_crypt3_import_key(uint32_t type, const char* text, uint32_t length, qcrypt_key_buffer* key,
                         qcrypt_context* context, uint32_t) {
    uint32_t expected = 0;
    long bad = 0;
    switch (qcrypt::import_fixed_key(type, text, length, QV_CRYPT3_PRIVKEYSZ, QV_CRYPT3_PUBKEYSZ, key, &expected,
                                     &bad)) {
        case qcrypt::key_fault::none: return QCRYPT_OK;
        case qcrypt::key_fault::type: QCRYPT_FAIL(context, "wrong keytype"); break;
        case qcrypt::key_fault::size: QCRYPT_FAIL(context, "wrong keysize %u != %u", length, expected); break;
        case qcrypt::key_fault::digits: QCRYPT_FAIL(context, "bad string to import at digit %ld", bad); break;
    }
    return QCRYPT_EINVAL;
}

int qv_crypt3_export_key(uint32_t type, const qcrypt_key_buffer* key, char* text, uint32_t* length,
                         qcrypt_context*, uint32_t) {
    return qcrypt::export_fixed_key(type, key, text, length, QV_CRYPT3_PRIVKEYSZ, QV_CRYPT3_PUBKEYSZ);
}

int qv_crypt3_genkey(char* public_out, char* private_out, uint32_t) {
    if (public_out == nullptr || private_out == nullptr) return QCRYPT_EINVAL;
    // Real and padded byte counts are the same here, 108 for the public and 210 for the private
    // key, so no digits are added and the padding flag is false.
    return qcrypt::write_key_texts(kKeySize, QV_CRYPT3_PUBKEYSZ, QV_CRYPT3_PUBKEYSZ, QV_CRYPT3_PRIVKEYSZ,
                                   QV_CRYPT3_PRIVKEYSZ, false, public_out, private_out);
}

uint32_t qv_crypt3_key_length(uint32_t type, uint32_t) {
    return type == 0 ? 2 * QV_CRYPT3_PRIVKEYSZ : type == 1 ? 2 * QV_CRYPT3_PUBKEYSZ : 0;
}

uint32_t qv_crypt3_envelope_size(uint32_t data_size) {
    // An empty message still needs the whole overhead, so the answer 0 can only mean a size that
    // encrypt refuses as well.
    return data_size > QCRYPT_MAX_DATA ? 0 : data_size + kMaxOverhead;
}

uint32_t qv_crypt3_data_size(const unsigned char* envelope, uint32_t length) {
    return qcrypt::header_data_size(envelope, length);
}

int qv_crypt3_encrypt(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                      unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc, qcrypt_free_fn free_fn,
                      uint32_t key_version, qcrypt_context* context) {
    if (context == nullptr || in == nullptr) return QCRYPT_EINVAL;
    qcrypt::trace(&qv_crypt3_debug, "qv_crypt3_encrypt(%u key digits, %u bytes)", key_size, in_size);
    qcrypt_key_buffer recipient{};
    if (const int err = qv_crypt3_import_key(QCRYPT_DH_PUBLIC, key, key_size, &recipient, context, key_version))
        return err;
    if (in_size > QCRYPT_MAX_DATA) {
        QCRYPT_FAIL(context, "qv_crypt3_encrypt: bad isize %u", in_size);
        return QCRYPT_EINVAL;
    }
    qcrypt::entry_output output;
    // Widening to 64 bits before adding keeps the sums from wrapping. Both are computed from the
    // maximum overhead, while the actual sealed length comes back in written.
    if (const int err = qcrypt::prepare_output(kEncryptTexts, output, out, out_size, alloc, free_fn,
                                               uint64_t{in_size} + kMaxOverhead, uint64_t{in_size} + kMaxOverhead + 1,
                                               in_size, context))
        return err;
    uint32_t written = 0;
    own_session_key session(*context);
    if (const int err = qcrypt::seal_dh_envelope(kScheme, recipient, 0, version_word, in, in_size, output.block(),
                                                 &written, &session.context))
        return err;
    output.hand_out(out, out_size, written);
    return QCRYPT_OK;
}

int qv_crypt3_decrypt(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                      unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc, qcrypt_free_fn free_fn,
                      uint32_t key_version, qcrypt_context* context) {
    if (context == nullptr || in == nullptr) return QCRYPT_EINVAL;
    qcrypt::trace(&qv_crypt3_debug, "qv_crypt3_decrypt(%u key digits, %u bytes)", key_size, in_size);
    qcrypt_key_buffer own{};
    // Declared ahead of the import so that each later return, a failed import included, clears the
    // decoded private key. The recipient's key in encrypt is public and gets no such cover.
    const qcrypt::key_wipe wipe{own};
    if (const int err = qv_crypt3_import_key(QCRYPT_DH_PRIVATE, key, key_size, &own, context, key_version))
        return err;
    const uint32_t n = qv_crypt3_data_size(in, in_size);
    // A zero count ends the call before any output is prepared, so an envelope whose header gives
    // no data is refused rather than opened to an empty message.
    if (n == 0) {
        QCRYPT_FAIL(context, "qv_crypt3_decrypt: bad isize %u", n);
        return QCRYPT_EINVAL;
    }
    if (own.size != QV_CRYPT3_PRIVKEYSZ) {
        QCRYPT_FAIL(context, "qv_crypt3_decrypt: %.*s wrong key size", kHeaderText, reinterpret_cast<const char*>(in));
        return QCRYPT_EINVAL;
    }
    qcrypt::dh_envelope_header fields{};
    if (const int err = qcrypt::read_dh_envelope_header(kScheme, in, in_size, context, &fields)) return err;
    qcrypt::entry_output output;
    if (const int err = qcrypt::prepare_output(kDecryptTexts, output, out, out_size, alloc, free_fn, n,
                                               uint64_t{n} + 1, in_size, context))
        return err;
    own_session_key session(*context);
    // A digest mismatch returns here, ahead of hand_out, so the block is not passed on as a
    // result.
    if (const int err = qcrypt::open_dh_envelope(kScheme, own, fields, in, output, &session.context)) return err;
    output.hand_out(out, out_size, n);
    return QCRYPT_OK;
}
