/*
 * Seals data for the holder of a DH private key and opens it again. Encrypt draws a session key
 * and nonce, wraps the session key for the public key and runs AES-EAX over the data; decrypt
 * walks the same layout back, measuring the declared lengths before it allocates. The key entries
 * only bind this scheme's fixed sizes to the shared helpers. Both directions share the cipher
 * index in g_cipher, so qv_crypt1_init must have succeeded first: until then the index is -1 and
 * the EAX call refuses it.
 */
#include "qv_crypt1.h"

#include <atomic>
#include <cstring>

#include "qcrypt.h"
#include "qcrypt_dh.h"
#include "qcrypt_scheme.h"

constinit uint32_t qv_crypt1_debug = 0;

namespace {

constexpr char kMagic[4] = {'X', 'Q', 'V', 'E'};
constexpr int kKeySize = 1;  // DH-56
constexpr uint32_t kLengthAt = 4;
constexpr uint32_t kPacketAt = 12;
constexpr uint32_t kPacketField = 138;
constexpr uint32_t kPacketLengthAt = kPacketAt + kPacketField;  // 150
constexpr uint32_t kNonceAt = kPacketLengthAt + 2;               // 152
constexpr uint32_t kDataAt = kNonceAt + 16;                      // 168
constexpr unsigned long kTagSize = 16;

constinit bool g_guard = false;
// Stored with release and loaded with acquire, so a thread that sees the index also sees the
// cipher table row written before it.
constinit std::atomic<int> g_cipher{-1};

// Registration finds a cipher by its id, which AES shares under both names:
// the index it answers is the one to use.
QVSL_MUST_USE int register_aes() {
    const int index = register_cipher(&rijndael_desc);
    // register_cipher answers -1 when its table is full; the validity check turns that into 5 and
    // leaves g_cipher as it was.
    if (cipher_is_valid(index) != CRYPT_OK) return QCRYPT_EIO;
    g_cipher.store(index, std::memory_order_release);
    return QCRYPT_OK;
}

QVSL_MUST_USE bool read_hex(const unsigned char* at, int digits, uint32_t* value) {
    return qcrypt_hex_to_u32(reinterpret_cast<const char*>(at), digits, value) == QCRYPT_OK;
}

QVSL_MUST_USE int import(uint32_t type, const char* text, uint32_t length, qcrypt_key_buffer* key) {
    // This scheme writes no error texts, so the expected digit count and the bad position are
    // dropped and each fault becomes 22.
    uint32_t expected = 0;
    long bad = 0;
    return qcrypt::import_fixed_key(type, text, length, QV_CRYPT1_PRIVKEYSZ, QV_CRYPT1_PUBKEYSZ, key, &expected,
                                    &bad) == qcrypt::key_fault::none
               ? QCRYPT_OK
               : QCRYPT_EINVAL;
}

}  // namespace

int qv_crypt1_cipher_index(void) { return g_cipher.load(std::memory_order_acquire); }

int qv_crypt1_init(uint32_t flags, uint32_t argument) {
    return qcrypt::scheme_initialize(&g_guard, &qv_crypt1_debug, flags, argument, register_aes);
}

int qv_crypt1_import_key(uint32_t type, const char* text, uint32_t length, qcrypt_key_buffer* key, qcrypt_context*,
                         uint32_t) {
    return import(type, text, length, key);
}

int qv_crypt1_export_key(uint32_t type, const qcrypt_key_buffer* key, char* text, uint32_t* length, qcrypt_context*,
                         uint32_t) {
    return qcrypt::export_fixed_key(type, key, text, length, QV_CRYPT1_PRIVKEYSZ, QV_CRYPT1_PUBKEYSZ);
}

int qv_crypt1_genkey(char* public_out, char* private_out, uint32_t) {
    if (public_out == nullptr || private_out == nullptr) return QCRYPT_EINVAL;
    // Key size and padded size are equal here, so no random pairs follow the "00" padding. With
    // the terminator the buffers need 217 (public) and 417 (private) characters.
    return qcrypt::write_key_texts(kKeySize, QV_CRYPT1_PUBKEYSZ, QV_CRYPT1_PUBKEYSZ, QV_CRYPT1_PRIVKEYSZ,
                                   QV_CRYPT1_PRIVKEYSZ, false, public_out, private_out);
}

uint32_t qv_crypt1_key_length(uint32_t type, uint32_t) {
    return type == 0 ? 2 * QV_CRYPT1_PRIVKEYSZ : type == 1 ? 2 * QV_CRYPT1_PUBKEYSZ : 0;
}

uint32_t qv_crypt1_envelope_size(uint32_t data_size) {
    // 0 can only mean refusal, since an accepted size gives at least 184; 100 bytes of data give
    // 284.
    return data_size > QCRYPT_MAX_DATA ? 0 : data_size + QV_CRYPT1_OVERHEAD;
}

uint32_t qv_crypt1_data_size(const unsigned char* envelope, uint32_t length) {
    uint32_t n = 0;
    // The length test precedes the reads, and decrypt relies on it for the whole 168-byte prefix.
    // A declared length of 0 and a malformed envelope give the same answer.
    if (envelope == nullptr || length < kDataAt || std::memcmp(envelope, kMagic, sizeof kMagic) != 0 ||
        !read_hex(envelope + kLengthAt, 8, &n) || n > QCRYPT_MAX_DATA)
        return 0;
    return n;
}

int qv_crypt1_encrypt(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                      unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc, qcrypt_free_fn free_fn,
                      uint32_t, qcrypt_context*) {
    if (in == nullptr) return QCRYPT_EINVAL;
    qcrypt::trace(&qv_crypt1_debug, "qv_crypt1_encrypt(%u key digits, %u bytes)", key_size, in_size);
    qcrypt_key_buffer recipient_text{};
    if (import(QCRYPT_DH_PUBLIC, key, key_size, &recipient_text) != QCRYPT_OK || in_size > QCRYPT_MAX_DATA)
        return QCRYPT_EINVAL;
    qcrypt::entry_output output;
    // The extra byte counts only for a block allocated here: 100 bytes of data need 284 in a
    // caller's block, but 285 are allocated.
    if (output.prepare(out, out_size, alloc, free_fn, uint64_t{in_size} + QV_CRYPT1_OVERHEAD,
                       uint64_t{in_size} + QV_CRYPT1_OVERHEAD + 1) != qcrypt::entry_output::none)
        return QCRYPT_EINVAL;
    unsigned char* o = output.block();
    std::memcpy(o, kMagic, sizeof kMagic);
    (void)qcrypt_u32_to_hex(in_size, 8, reinterpret_cast<char*>(o + kLengthAt));  // 8 digits always fit

    unsigned char session_key[16];
    // Declared before the key is filled, so every return from here on wipes it.
    const qcrypt::wipe_on_exit wipe{session_key, sizeof session_key};
    if (!qcrypt::fresh_value(session_key, qcrypt::kTestSessionKey)) return QCRYPT_EINVAL;
    qcrypt_dh_key recipient{};
    if (qcrypt_dh_import(recipient_text.bytes, recipient_text.size, &recipient) != CRYPT_OK) return QCRYPT_EINVAL;
    // On entry the room in the packet field, on return the packet's real length.
    unsigned long p = kPacketField;
    const int err = qcrypt_dh_encrypt_key(session_key, sizeof session_key, o + kPacketAt, &p, qv_prng_state(),
                                          qv_prng_index(), qcrypt_md5_index(), &recipient);
    // Freed before the result is looked at, so the failure return releases the key too.
    qcrypt_dh_free(&recipient);
    if (err != CRYPT_OK || p > kPacketField) return QCRYPT_EINVAL;
    // A caller's block may hold old bytes, so the unused tail is cleared. A packet of 120 bytes
    // would leave 18 zeros and the length text "78".
    std::memset(o + kPacketAt + p, 0, kPacketField - p);
    // p is at most the packet field's size, checked above: two digits always hold it.
    (void)qcrypt_u32_to_hex(static_cast<uint32_t>(p), 2, reinterpret_cast<char*>(o + kPacketLengthAt));
    if (!qcrypt::fresh_value(o + kNonceAt, qcrypt::kTestIv)) return QCRYPT_EINVAL;

    unsigned long tag_size = kTagSize;
    if (eax_encrypt_authenticate_memory(qv_crypt1_cipher_index(), session_key, sizeof session_key, o + kNonceAt, 16,
                                        nullptr, 0, in, in_size, o + kDataAt, o + kDataAt + in_size,
                                        &tag_size) != CRYPT_OK ||
        tag_size != kTagSize)
        return QCRYPT_EINVAL;
    // Until this call an allocated block belongs to output, whose destructor wipes and frees it on
    // the error returns above.
    output.hand_out(out, out_size, in_size + QV_CRYPT1_OVERHEAD);
    return QCRYPT_OK;
}

int qv_crypt1_decrypt(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                      unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc, qcrypt_free_fn free_fn,
                      uint32_t, qcrypt_context*) {
    if (in == nullptr) return QCRYPT_EINVAL;
    qcrypt::trace(&qv_crypt1_debug, "qv_crypt1_decrypt(%u key digits, %u bytes)", key_size, in_size);
    qcrypt_key_buffer own_text{};
    const qcrypt::key_wipe wipe{own_text};
    if (import(QCRYPT_DH_PRIVATE, key, key_size, &own_text) != QCRYPT_OK) return QCRYPT_EINVAL;
    // A nonzero n proves that 168 bytes are present, so the packet length at 150 can be read next.
    // The final test adds the tag: n = 100 needs an in_size of at least 284.
    const uint32_t n = qv_crypt1_data_size(in, in_size);
    uint32_t p = 0;
    // Every declared length is measured against the envelope before the
    // output is allocated.
    if (n == 0 || !read_hex(in + kPacketLengthAt, 2, &p) || p > kPacketField ||
        uint64_t{n} + QV_CRYPT1_OVERHEAD > in_size)
        return QCRYPT_EINVAL;
    qcrypt::entry_output output;
    if (output.prepare(out, out_size, alloc, free_fn, n, uint64_t{n} + 1) != qcrypt::entry_output::none)
        return QCRYPT_EINVAL;

    qcrypt_dh_key own{};
    if (qcrypt_dh_import(own_text.bytes, own_text.size, &own) != CRYPT_OK) return QCRYPT_EINVAL;
    unsigned char session_key[16];
    unsigned long length = sizeof session_key;
    const int err = qcrypt_dh_decrypt_key(in + kPacketAt, p, session_key, &length, &own);
    qcrypt_dh_free(&own);
    // The whole array serves as the AES key, so a packet that opens to fewer than 16 bytes is
    // refused too. No guard covers this key: it is wiped by hand on both ways out.
    if (err != CRYPT_OK || length != sizeof session_key) {
        zeromem(session_key, sizeof session_key);
        return QCRYPT_EINVAL;
    }
    unsigned char tag[kTagSize];
    std::memcpy(tag, in + kDataAt + n, sizeof tag);
    int verified = 0;
    const int result =
        eax_decrypt_verify_memory(qv_crypt1_cipher_index(), session_key, sizeof session_key, in + kNonceAt, 16,
                                  nullptr, 0, in + kDataAt, n, output.block(), tag, sizeof tag, &verified);
    zeromem(session_key, sizeof session_key);
    // The library deciphers into the block before it compares tags, and reports a mismatch in
    // verified while result stays CRYPT_OK, so both are tested. The explicit wipe matters for a
    // caller's block, which the destructor does not own.
    if (result != CRYPT_OK || verified != 1) {
        output.wipe(n);
        return QCRYPT_EIO;
    }
    output.hand_out(out, out_size, n);
    return QCRYPT_OK;
}
