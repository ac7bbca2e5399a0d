/*
 * Seals and opens messages under one of several DH key sizes, with a table row per key version
 * giving the group and the key lengths. Version 0 is turned into a process-wide default, the row
 * then decides how key text is measured and decoded, and the shared envelope code works directly
 * on the caller's context. The session key therefore stays there, and two further entries use it
 * to process more data through the algorithm table, so they need an earlier encrypt or decrypt on
 * that context.
 */
#include "qv_crypt4.h"

#include <atomic>
#include <cstring>

#include "qcrypt.h"
#include "qcrypt_dh.h"
#include "qcrypt_dh_envelope.h"

constinit uint32_t qv_crypt4_debug = 0;

namespace {

constexpr char kModule[] = "qv_crypt4";
constexpr char kName[] = "qv-crypt-4";

constexpr uint32_t kVersionWord = 0x4001;
constexpr uint32_t kMaxOverhead = qcrypt::kDhEnvelopeMaxOverhead;  // 208
constexpr qcrypt::dh_scheme kScheme{"qv_crypt4_encrypt", "qv_crypt4_decrypt", 4};
constexpr int kHeaderText = static_cast<int>(QV_ASYMHDR_HDRSZ);
constexpr qcrypt::output_texts kEncryptTexts{"qv_crypt4_encrypt: bad osize %lu", "qv_crypt4_encrypt: allocate %lu",
                                             "qv_crypt4_encrypt: no malloc osize %lu < size %lu"};
constexpr qcrypt::output_texts kDecryptTexts{"qv_crypt4_decrypt: bad osize %lu < size %lu",
                                             "qv_crypt4_decrypt: failed to allocate %lu for %lu isize",
                                             "qv_crypt4_decrypt: osize %lu < size %lu"};

// One row per key version; row 0 is never selected (0 means the default).
struct version_row {
    int key_size;  // selects the group
    // Byte counts; key texts have two digits per byte. The padded count is the length a text may
    // be filled up to: a version 1 public key has 18 real bytes (36 digits) in a text of 40 (80
    // digits).
    uint32_t public_bytes, public_padded, private_bytes, private_padded;
};
// Row 0 repeats row 1, so index 0 stays in bounds with usable values. A text's length does not
// identify its version: 216 digits fit both a padded public key of version 3 and the public key of
// version 4.
constexpr version_row kVersions[QV_CRYPT4_MAX_VERSION + 1] = {
    {1, 18, 40, 40, 82}, {1, 18, 40, 40, 82}, {16, 24, 50, 62, 92}, {48, 74, 108, 142, 152}, {96, 108, 108, 210, 210},
};

constinit std::atomic<uint32_t> g_default_version{1};
constinit std::atomic<bool> g_first_initialization{true};
// Set while the algorithm table is initializing, so a call back into qv_crypt4_init from there
// returns at once instead of recursing.
constinit std::atomic<bool> g_guard{false};

int group_of(uint32_t version) { return qcrypt_dh_group_for_size(kVersions[version].key_size); }

// Only 0 is translated. Other values pass through unchecked, so the range test has to follow this
// call and precede any use of kVersions.
uint32_t resolve(uint32_t version) {
    return version == 0 ? g_default_version.load(std::memory_order_relaxed) : version;
}

uint32_t key_bytes(uint32_t type, uint32_t version) {
    return type == QCRYPT_DH_PRIVATE ? kVersions[version].private_bytes : kVersions[version].public_bytes;
}
uint32_t padded_bytes(uint32_t type, uint32_t version) {
    return type == QCRYPT_DH_PRIVATE ? kVersions[version].private_padded : kVersions[version].public_padded;
}

// The recipient's key decides the key version written.
uint32_t version_word(int recipient_group, uint32_t version) {
    // When the recipient's group differs, the version owning that group replaces the requested
    // one; if no version has it, the requested one is kept.
    if (recipient_group != group_of(version)) {
        const int other = qv_crypt4_version_for_group(recipient_group);
        if (other > 0) version = static_cast<uint32_t>(other);
    }
    // The version sits in bits 8 and up: version 3 gives 0x4001 | 0x0300 = 0x4301.
    return kVersionWord | (version << 8);
}

// A context that already has a name keeps both its name and its version. The entries call this
// before resolving, so a caller's 0 is recorded as 0, not as the default.
void name_context(qcrypt_context* context, uint32_t version) {
    if (context->name == nullptr || context->name[0] == '\0') {
        context->name = kName;
        context->key_version = version;
    }
}

}  // namespace

// No default is applied: 0 answers 0, unlike in qv_crypt4_key_length.
uint32_t QV_CRYPT4_PUBKEYSZ(uint32_t key_version) {
    return key_version >= 1 && key_version <= QV_CRYPT4_MAX_VERSION ? kVersions[key_version].public_bytes : 0;
}

uint32_t qv_crypt4_default_version(void) { return g_default_version.load(std::memory_order_relaxed); }

int qv_crypt4_version_for_group(int group) {
    for (uint32_t v = 1; v <= QV_CRYPT4_MAX_VERSION; ++v)
        if (group_of(v) == group) return static_cast<int>(v);
    return -1;
}

int qv_crypt4_init(uint32_t flags, uint32_t key_version) {
    qcrypt::trace(&qv_crypt4_debug, "qv_crypt4_init(0x%x, %u)", flags, key_version);
    if (g_guard.load(std::memory_order_relaxed)) return QCRYPT_OK;
    if (qcrypt_md5_index() == -1) {
        g_guard.store(true, std::memory_order_relaxed);
        const int table = qcrypt_algorithms_initialize(qcrypt::table_flags(flags), key_version);
        g_guard.store(false, std::memory_order_relaxed);
        if (table != QCRYPT_OK) return QCRYPT_EINVAL;
    }
    const bool first = g_first_initialization.load(std::memory_order_acquire);
    // A call from the table switches debugging off and skips the version check, and the default
    // stays as it is.
    if ((flags & QCRYPT_FLAG_FROM_TABLE) != 0) {
        qcrypt::set_word(&qv_crypt4_debug, 0);
    } else {
        qcrypt::set_word(&qv_crypt4_debug, flags & QCRYPT_FLAG_DEBUG);
        if (key_version == 0) key_version = 1;
        // Checked on later calls as well: a bad version fails, while a good one returns without
        // replacing the default.
        if (key_version > QV_CRYPT4_MAX_VERSION) return QCRYPT_EINVAL;
        if (!first) return QCRYPT_OK;
        g_default_version.store(key_version, std::memory_order_relaxed);
    }
    if (first) {
        // Each version needs an available group. On failure the first-initialization flag stays
        // set, so a later call can repeat this test.
        for (uint32_t v = 1; v <= QV_CRYPT4_MAX_VERSION; ++v)
            if (group_of(v) < 0) return QCRYPT_EINVAL;
        // Release pairs with the acquire load above: a thread that reads false also sees the
        // default stored before it.
        g_first_initialization.store(false, std::memory_order_release);
    }
    return QCRYPT_OK;
}

int qv_crypt4_check_key(uint32_t type, uint32_t length, qcrypt_context* context, uint32_t key_version) {
    key_version = resolve(key_version);
    if (key_version > QV_CRYPT4_MAX_VERSION) {
        QCRYPT_FAIL(context, "qv_crypt4_check_key: bad version %u", key_version);
        return QCRYPT_EINVAL;
    }
    if (type != QCRYPT_DH_PRIVATE && type != QCRYPT_DH_PUBLIC) {
        QCRYPT_FAIL(context, "bad keytype");
        return QCRYPT_EINVAL;
    }
    // Both text forms are accepted: a version 2 public key may have 48 digits, or 100 with
    // padding. The error names only the shorter form.
    const uint32_t digits = 2 * key_bytes(type, key_version);
    if (length != digits && length != 2 * padded_bytes(type, key_version)) {
        QCRYPT_FAIL(context, "wrong keysize %u != %u", length, digits);
        return QCRYPT_EINVAL;
    }
    return QCRYPT_OK;
}

int qv_crypt4_import_key(uint32_t type, const char* text, uint32_t length, qcrypt_key_buffer* key,
                         qcrypt_context* context, uint32_t key_version) {
    if (const int err = qv_crypt4_check_key(type, length, context, key_version); err != QCRYPT_OK) return err;
    if (text == nullptr || key == nullptr) return QCRYPT_EINVAL;
    const uint32_t bytes = key_bytes(type, resolve(key_version));
    // Only the first digits are read; random padding after them is ignored.
    if (const long bad = qcrypt::hex_to_bytes(text, bytes, key->bytes); bad >= 0) {
        zeromem(key->bytes, bytes);
        // bad counts bytes, so a fault in pair 3 is reported as digit 6, whichever of its two
        // digits is wrong.
        QCRYPT_FAIL(context, "bad string to import at digit %ld", 2 * bad);
        return QCRYPT_EINVAL;
    }
    key->size = bytes;
    // A context is optional here, though not in encrypt and decrypt. Those replace this 1 with 3
    // or 4 at the end, so it remains when they fail after the import.
    if (context != nullptr) context->key_state = 1;
    return QCRYPT_OK;
}

int qv_crypt4_export_key(uint32_t type, const qcrypt_key_buffer* key, char* text, uint32_t* length,
                         qcrypt_context* context, uint32_t key_version) {
    key_version = resolve(key_version);
    if (key_version > QV_CRYPT4_MAX_VERSION || (type != QCRYPT_DH_PRIVATE && type != QCRYPT_DH_PUBLIC) ||
        key == nullptr || text == nullptr || length == nullptr)
        return QCRYPT_EINVAL;
    const uint32_t bytes = key_bytes(type, key_version);
    // On entry *length must be the exact unpadded digit count, 36 for a version 1 public key. The
    // padded 80 that qv_crypt4_key_length answers is refused; the two agree only for version 4.
    if (*length != 2 * bytes || key->size != bytes) {
        QCRYPT_FAIL(context, "qv_crypt4_export_key: %u digits for %u bytes", *length, key->size);
        return QCRYPT_EINVAL;
    }
    qcrypt::bytes_to_hex(key->bytes, bytes, text);
    *length = 2 * bytes;
    if (context != nullptr) context->key_state = 5;
    return QCRYPT_OK;
}

int qv_crypt4_genkey(char* public_out, char* private_out, uint32_t key_version) {
    key_version = resolve(key_version);
    if (key_version > QV_CRYPT4_MAX_VERSION || public_out == nullptr || private_out == nullptr) return QCRYPT_EINVAL;
    const version_row& row = kVersions[key_version];
    // The padding flag is false while debugging is on. Import accepts both lengths and reads only
    // the real digits, so texts made in either mode can be imported.
    return qcrypt::write_key_texts(row.key_size, row.public_bytes, row.public_padded, row.private_bytes,
                                   row.private_padded, !qcrypt::debug_on(&qv_crypt4_debug), public_out, private_out);
}

uint32_t qv_crypt4_key_length(uint32_t type, uint32_t key_version) {
    key_version = resolve(key_version);
    if (key_version > QV_CRYPT4_MAX_VERSION || (type != QCRYPT_DH_PRIVATE && type != QCRYPT_DH_PUBLIC)) return 0;
    return 2 * padded_bytes(type, key_version);
}

uint32_t qv_crypt4_envelope_size(uint32_t data_size) {
    return data_size > QCRYPT_MAX_DATA ? 0 : data_size + kMaxOverhead;
}

uint32_t qv_crypt4_data_size(const unsigned char* envelope, uint32_t length) {
    return qcrypt::header_data_size(envelope, length);
}

int qv_crypt4_encrypt(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                      unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc, qcrypt_free_fn free_fn,
                      uint32_t key_version, qcrypt_context* context) {
    if (context == nullptr || in == nullptr) return QCRYPT_EINVAL;
    qcrypt::trace(&qv_crypt4_debug, "qv_crypt4_encrypt(%u key digits, %u bytes, v%u)", key_size, in_size,
                  key_version);
    name_context(context, key_version);
    key_version = resolve(key_version);
    if (key_version > QV_CRYPT4_MAX_VERSION) {
        QCRYPT_FAIL(context, "qv_crypt4_encrypt: bad version %u", key_version);
        return QCRYPT_EINVAL;
    }
    qcrypt_key_buffer recipient{};
    if (const int err = qv_crypt4_import_key(QCRYPT_DH_PUBLIC, key, key_size, &recipient, context, key_version))
        return err;
    if (in_size > QCRYPT_MAX_DATA) {
        QCRYPT_FAIL(context, "qv_crypt4_encrypt: bad isize %u", in_size);
        return QCRYPT_EINVAL;
    }
    if (recipient.size != kVersions[key_version].public_bytes) {
        QCRYPT_FAIL(context, "%u != QV_CRYPT4_PUBKEYSZ (%u)", recipient.size, kVersions[key_version].public_bytes);
        return QCRYPT_EINVAL;
    }
    qcrypt::entry_output output;
    if (const int err = qcrypt::prepare_output(kEncryptTexts, output, out, out_size, alloc, free_fn,
                                               uint64_t{in_size} + kMaxOverhead, uint64_t{in_size} + kMaxOverhead + 1,
                                               in_size, context))
        return err;
    uint32_t written = 0;
    // version_word goes in as a callback because the header's version follows the recipient's
    // group. Passing the caller's own context leaves the session key there for
    // qv_crypt4_encrypt2c.
    if (const int err = qcrypt::seal_dh_envelope(kScheme, recipient, key_version, version_word, in, in_size,
                                                 output.block(), &written, context))
        return err;
    context->key_state = 3;
    output.hand_out(out, out_size, written);
    return QCRYPT_OK;
}

int qv_crypt4_decrypt(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                      unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc, qcrypt_free_fn free_fn,
                      uint32_t key_version, qcrypt_context* context) {
    if (context == nullptr || in == nullptr) return QCRYPT_EINVAL;
    qcrypt::trace(&qv_crypt4_debug, "qv_crypt4_decrypt(%u key digits, %u bytes, v%u)", key_size, in_size,
                  key_version);
    name_context(context, key_version);
    key_version = resolve(key_version);
    if (key_version > QV_CRYPT4_MAX_VERSION) {
        QCRYPT_FAIL(context, "qv_crypt4_decrypt: bad version %u", key_version);
        return QCRYPT_EINVAL;
    }
    qcrypt_key_buffer own{};
    const qcrypt::key_wipe wipe{own};
    if (const int err = qv_crypt4_import_key(QCRYPT_DH_PRIVATE, key, key_size, &own, context, key_version))
        return err;
    const uint32_t n = qv_crypt4_data_size(in, in_size);
    if (n == 0) {
        QCRYPT_FAIL(context, "qv_crypt4_decrypt: bad isize %u", n);
        return QCRYPT_EINVAL;
    }
    if (own.size != kVersions[key_version].private_bytes) {
        QCRYPT_FAIL(context, "qv_crypt4_decrypt: %.*s wrong key size", kHeaderText, reinterpret_cast<const char*>(in));
        return QCRYPT_EINVAL;
    }
    qcrypt::dh_envelope_header fields{};
    // Parsing comes before prepare_output, so a malformed header is refused without asking for a
    // block.
    if (const int err = qcrypt::read_dh_envelope_header(kScheme, in, in_size, context, &fields)) return err;
    qcrypt::entry_output output;
    if (const int err = qcrypt::prepare_output(kDecryptTexts, output, out, out_size, alloc, free_fn, n,
                                               uint64_t{n} + 1, in_size, context))
        return err;
    if (const int err = qcrypt::open_dh_envelope(kScheme, own, fields, in, output, context)) return err;
    context->key_state = 4;
    output.hand_out(out, out_size, n);
    return QCRYPT_OK;
}

// The key arguments are ignored; the session key already in context is used instead, so an earlier
// operation must have left one there. key_version is only range-checked.
int qv_crypt4_encrypt2c(const char*, uint32_t, const unsigned char* in, uint32_t in_size, unsigned char** out,
                        uint32_t* out_size, qcrypt_alloc_fn alloc, qcrypt_free_fn free_fn, uint32_t key_version,
                        qcrypt_context* context) {
    if (context == nullptr) return QCRYPT_EINVAL;
    if (key_version > QV_CRYPT4_MAX_VERSION) {
        QCRYPT_FAIL(context, "qv_crypt4_encrypt: bad version %u", key_version);
        return QCRYPT_EINVAL;
    }
    const qcrypt_algorithm* row = qcrypt_algorithm_find(2);
    if (row == nullptr) {
        QCRYPT_FAIL(context, "qv_crypt4_encrypt2c: unknown crypto");
        return QCRYPT_EINVAL;
    }
    // The other algorithm's debug word is overwritten on each call, so its tracing follows this
    // module's setting for the whole process.
    qcrypt::set_word(row->debug, __atomic_load_n(&qv_crypt4_debug, __ATOMIC_RELAXED));
    // Version 0 selects the qv-crypt-2 form that takes the raw 16 bytes as session key instead of
    // a key text.
    return row->encrypt(reinterpret_cast<const char*>(context->session_key), context->session_key_size, in, in_size,
                        out, out_size, alloc, free_fn, 0, context);
}

int qv_crypt4_decryptfs(const char*, uint32_t, const unsigned char* in, uint32_t in_size, unsigned char** out,
                        uint32_t* out_size, qcrypt_alloc_fn alloc, qcrypt_free_fn free_fn, uint32_t key_version,
                        qcrypt_context* context) {
    if (context == nullptr || in == nullptr) return QCRYPT_EINVAL;
    if (key_version > QV_CRYPT4_MAX_VERSION) {
        QCRYPT_FAIL(context, "qv_crypt4_decrypt: bad version %u", key_version);
        return QCRYPT_EINVAL;
    }
    // qcrypt_header_parse gets no length, so the input must be known to hold a whole header before
    // it is called.
    if (in_size < QV_ASYMHDR_HDRSZ) return QCRYPT_EINVAL;
    const qcrypt_algorithm* row = nullptr;
    uint32_t header_version = 0;
    // The header, not key_version, chooses the algorithm and the version handed to it, so one
    // entry serves envelopes of different schemes.
    if (const int err = qcrypt_header_parse(context, in, &row, &header_version); err != QCRYPT_OK) return err;
    return row->decrypt(reinterpret_cast<const char*>(context->session_key), context->session_key_size, in, in_size,
                        out, out_size, alloc, free_fn, header_version, context);
}
