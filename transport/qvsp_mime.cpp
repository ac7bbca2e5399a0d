// The query protocol's headers and key record. The key lock guards only the
// current-record pointer and the reference taken on it; records are read
// without a lock because nobody changes them after they are made.

#include "qvsp_mime.h"

#include <atomic>
#include <cstring>
#include <initializer_list>

#include <tomcrypt.h>

#include "qcrypt_algorithms.h"
#include "qvsl_crypt.h"
#include "qvsl_lock.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"
#include "qvsp_helpers.h"
#include "qvsp_text.h"

namespace {

// Builds the request headers of a protocol POST, reads the answer's headers back into a
// descriptor, and keeps one current key record for the process. Start-up makes the lock and a
// first record; after that a prepared descriptor copies what it needs from the current record, the
// header writer turns it into text, and an adopted service offer changes what later descriptors
// get. A change of scheme or key builds a new record and swaps the pointer, so a reader holding a
// reference keeps a consistent set of keys. Start must come before and stop after all other use of
// the key state.
constexpr char kModule[] = "qvsp_mime";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_QVSP, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_QVSP, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kNoKey = QVSL_MAKE_ERROR(QVSL_PKG_QVSP, QVSL_CODE_NOT_INITIALIZED);

constexpr char kCompressionType[] = "qv-zip";

// One option value and the scheme and version it stands for. The type texts are literals, so what
// choose_crypt hands out needs no freeing and outlives every descriptor.
struct crypt_choice {
    const char* option;
    const char* type;
    uint32_t version;
};
constexpr crypt_choice kCryptChoices[] = {
    {QVSP_OPTION_CRYPT_3V1, "qv-crypt-3", 1}, {QVSP_OPTION_CRYPT_4V1, "qv-crypt-4", 1},
    {QVSP_OPTION_CRYPT_4V2, "qv-crypt-4", 2}, {QVSP_OPTION_CRYPT_4V3, "qv-crypt-4", 3},
    {QVSP_OPTION_CRYPT_4V4, "qv-crypt-4", 4},
};

// Guards g_current. A record's texts may be read outside the lock, but only by a holder of a
// reference.
constinit qvsl_thread_critsec* g_key_lock = nullptr;
constinit qvsp_key_record* g_current = nullptr;

// For private keys: the bytes are overwritten up to the terminator before the block goes back to
// the memory package. The text must therefore still be terminated when it gets here.
void wipe_free(char* text) {
    if (text == nullptr) return;
    zeromem(text, std::strlen(text));
    qvsl_memory_free(text);
}

void record_addref(qvsp_key_record* record) {
    // Relaxed order is enough, because whoever adds a reference either holds one already or is
    // inside the key lock, so the record cannot vanish meanwhile. The field is a plain uint32_t in
    // a header shared with C, hence the atomic_ref.
    std::atomic_ref<uint32_t>(record->references).fetch_add(1, std::memory_order_relaxed);
}

void record_drop(qvsp_key_record* record) {
    if (record == nullptr) return;
    // fetch_sub answers the count before the subtraction: with two holders the first drop sees 2
    // and leaves, the second sees 1 and frees. The acquire and release order makes the other
    // holders' last reads happen before the memory is given back.
    if (std::atomic_ref<uint32_t>(record->references).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    qvsl_memory_free(record->client_type);
    qvsl_memory_free(record->client_public_key);
    wipe_free(record->client_private_key);
    qvsl_memory_free(record->service_key);
    qvsl_memory_free(record->service_type);
    qvsl_memory_free(record);
}

// Makes `record` current (the state's own reference) and drops the record it
// replaces once the lock is left; the maker keeps its reference.
void make_current(qvsp_key_record* record) {
    qvsp_key_record* before = nullptr;
    {
        // Pointer swap and count go together under the lock, so a reader never finds a current
        // record that lacks the state's reference. A record fresh from its maker goes from 1 to 2
        // here and back to 1 when the maker drops its own.
        const qvsl::lock_guard guard(g_key_lock);
        before = g_current;
        g_current = record;
        record_addref(record);
    }
    // Outside the lock, since this may be the last reference, and wiping and freeing need not keep
    // readers waiting. At the first start there is no earlier record and the drop does nothing.
    record_drop(before);
}

qvsp_key_record* new_record() {
    auto* record = static_cast<qvsp_key_record*>(qvsl_memory_alloc(sizeof(qvsp_key_record)));
    if (record == nullptr) return nullptr;
    // All texts start as null, which lets record_drop take a record that was only partly filled,
    // and marks the record as having no service offer yet.
    std::memset(record, 0, sizeof *record);
    record->references = 1;
    return record;
}

// A fresh key pair for the scheme; the record comes back with the maker's reference.
qvsl_error_code make_record(const char* type, uint32_t version, qvsp_key_record** out) {
    // Version 0 is refused because elsewhere it means "no version known": read_version answers it
    // for unreadable digits, and the header writer sends 1 in its place.
    if (type == nullptr || *type == '\0' || version == 0) return QVSL_REPORT(kInvalidArg);
    char* public_key = nullptr;
    char* private_key = nullptr;
    if (const qvsl_error_code result = qvsl_crypt_generate_keys(type, version, &public_key, &private_key);
        result != QVSL_SUCCESS)
        return QVSL_REPORT(result);
    qvsp_key_record* record = new_record();
    char* type_copy = qvsp::dup(type);
    if (record == nullptr || type_copy == nullptr) {
        // The keys are not attached to the record yet, so each piece is released by itself;
        // record_drop would miss the key pair. Either allocation may be the one that failed, and
        // *out stays untouched.
        qvsl_memory_free(record);
        qvsl_memory_free(type_copy);
        qvsl_memory_free(public_key);
        wipe_free(private_key);
        return QVSL_REPORT(kNoMemory);
    }
    record->client_type = type_copy;
    record->client_version = version;
    record->client_public_key = public_key;
    record->client_private_key = private_key;
    *out = record;
    return QVSL_SUCCESS;
}

// Whether the scheme would take the key text as a public key of that version
// (the scheme's import judges the length: padded and bare texts both go).
bool offer_is_sound(const char* type, uint32_t version, const char* key) {
    if (type == nullptr || key == nullptr) return false;
    // The table ends with a row whose name is null. The name is compared exactly, so a type in
    // other letter case finds no row and the offer is refused.
    const qcrypt_algorithm* row = qcrypt_algorithms;
    while (row->name != nullptr && std::strcmp(row->name, type) != 0) ++row;
    if (row->name == nullptr || row->key_length == nullptr || row->import_key == nullptr) return false;
    const size_t length = std::strlen(key);
    // No key of that version, or a text far past any key: nothing to import.
    const uint32_t longest = row->key_length(1, version);
    // Besides sparing the import a hopeless text, this bound keeps the cast to uint32_t below from
    // cutting the length: a text that passes is no longer than a uint32_t value.
    if (longest == 0 || length > longest) return false;
    qcrypt_key_buffer buffer{};
    qcrypt_context context{};
    const int answer = row->import_key(1, key, static_cast<uint32_t>(length), &buffer, &context, version);
    // The import was made only for its answer, so both the key buffer and the context are cleared
    // whether it succeeded or not.
    zeromem(&buffer, sizeof buffer);
    zeromem(&context, sizeof context);
    return answer == QCRYPT_OK;
}

// Replaces *slot with a copy of text; false without memory.
bool set_text(char*& slot, const char* text) {
    // The copy comes before the free: when memory runs out the slot keeps its old text, and text
    // may even be the slot's own content.
    char* copy = qvsp::dup(text);
    if (copy == nullptr) return false;
    qvsl_memory_free(slot);
    slot = copy;
    return true;
}

// As set_text, for a piece in the middle of a header value that has no terminator of its own.
bool set_text_n(char*& slot, const char* text, size_t length) {
    char* copy = qvsp::dup_n(text, length);
    if (copy == nullptr) return false;
    qvsl_memory_free(slot);
    slot = copy;
    return true;
}

const char* option(qvsl_stringmap* options, const char* key) { return qvsp::option(options, key); }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The scheme the option names; a missing or empty option leaves the outs
// alone. False for any other value.
bool choose_crypt(qvsl_stringmap* options, const char** out_type, uint32_t* out_version) {
    // Example: "qvsp_option_crypt_4v3" yields "qv-crypt-4" and 3. The caller must set the outs
    // beforehand, since true is also the answer when the option is absent and nothing was written.
    const char* value = option(options, QVSP_OPTION_CRYPT_TYPE);
    if (value == nullptr || *value == '\0') return true;
    for (const crypt_choice& choice : kCryptChoices) {
        if (std::strcmp(value, choice.option) == 0) {
            *out_type = choice.type;
            *out_version = choice.version;
            return true;
        }
    }
    return false;
}

// Answers 0 for whatever is not a plain decimal number that fits: an empty text, "2a", or
// 4294967296, which is one past the maximum.
uint32_t read_version(const char* text, size_t length) {
    uint32_t value = 0;
    if (!qvsp::parse_decimal(text, length, UINT32_MAX, &value)) return 0;
    return value;
}

}  // namespace

// Call it only while the state is stopped: the two pointers are overwritten without releasing what
// they held. On failure both are null again, as after a stop.
qvsl_error_code qvsp_mime_key_state_start(const char* scheme_type, uint32_t version) {
    g_current = nullptr;
    g_key_lock = nullptr;
    if (const qvsl_error_code result = qvsl_thread_critsec_create(&g_key_lock); result != QVSL_SUCCESS)
        return QVSL_REPORT(result);
    qvsp_key_record* record = nullptr;
    if (const qvsl_error_code result = make_record(scheme_type, version, &record); result != QVSL_SUCCESS) {
        (void)qvsl_thread_critsec_delete(g_key_lock);  // made just now, held by nobody
        g_key_lock = nullptr;
        return result;
    }
    // make_current takes the state's reference, so the maker's own is dropped right after, leaving
    // a count of 1 that belongs to g_current.
    make_current(record);
    record_drop(record);
    return QVSL_SUCCESS;
}

// Takes no lock, and then deletes it, so no other thread may be using the key state by now. A
// record that a caller still holds survives until its release, because only the state's reference
// is dropped here.
void qvsp_mime_key_state_stop(void) {
    record_drop(g_current);
    g_current = nullptr;
    if (g_key_lock != nullptr) (void)qvsl_thread_critsec_delete(g_key_lock);  // nothing to do if it refuses
    g_key_lock = nullptr;
}

qvsl_error_code qvsp_mime_key_record_acquire(qvsp_key_record** out_record) {
    if (out_record == nullptr) return QVSL_REPORT(kInvalidArg);
    // The reference must be taken before the lock is left. Otherwise another thread could replace
    // the record and drop its last reference between the reading of the pointer and the count.
    const qvsl::lock_guard guard(g_key_lock);
    if (!guard.entered() || g_current == nullptr) return QVSL_REPORT(kNoKey);
    record_addref(g_current);
    *out_record = g_current;
    return QVSL_SUCCESS;
}

void qvsp_mime_key_record_release(qvsp_key_record* record) { record_drop(record); }

// The strict form of the choice: an unknown value is an error here, while qvsp_mime_prepare passes
// over it. Success with untouched outs means the option was missing or empty, so callers put their
// default in first.
qvsl_error_code qvsp_mime_select_crypt(qvsl_stringmap* options, const char** out_type, uint32_t* out_version) {
    if (options == nullptr || out_type == nullptr || out_version == nullptr) return QVSL_REPORT(kInvalidArg);
    return choose_crypt(options, out_type, out_version) ? QVSL_SUCCESS : QVSL_REPORT(kInvalidArg);
}

// Fills the gaps of a descriptor from the options and the current key record. Texts already
// present are kept, except that a service offer in the record overrides the encryption type,
// version and key. A failure can leave the descriptor partly filled; it still has to go through
// qvsp_mime_info_free.
qvsl_error_code qvsp_mime_prepare(qvsp_mime_info* info, qvsl_stringmap* options) {
    if (info == nullptr) return QVSL_REPORT(kInvalidArg);
    // Null means the options ask for no particular scheme, and whatever record is current will do.
    const char* chosen_type = nullptr;
    uint32_t chosen_version = 0;
    if (options != nullptr) {
        // A value that names no scheme is ignored here: the options were set long before.
        if (!choose_crypt(options, &chosen_type, &chosen_version)) chosen_type = nullptr;
        const char* encryption_cksum = option(options, QVSP_OPTION_ENCRYP_CKSUM_TYPE);
        // Only the name of the checksum kind comes from the options. The header writer mentions a
        // checksum only when its value has been set as well.
        if (info->encryption_cksum_type == nullptr && encryption_cksum != nullptr &&
            !set_text(info->encryption_cksum_type, encryption_cksum))
            return QVSL_REPORT(kNoMemory);
        const char* compression_cksum = option(options, QVSP_OPTION_COMPRESS_CKSUM_TYPE);
        if (info->compression_cksum_type == nullptr && compression_cksum != nullptr &&
            !set_text(info->compression_cksum_type, compression_cksum))
            return QVSL_REPORT(kNoMemory);
    }
    qvsp_key_record* record = nullptr;
    if (const qvsl_error_code result = qvsp_mime_key_record_acquire(&record); result != QVSL_SUCCESS) return result;
    // Example: the record is "qv-crypt-4" version 1 and the option asks for version 2, so a new
    // pair is generated. When type and version both agree, the record is kept together with any
    // service key in it.
    if (chosen_type != nullptr && (!qvsl_string_equal(record->client_type, chosen_type, 1) ||
                                   record->client_version != chosen_version)) {
        qvsp_key_record* fresh = nullptr;
        if (const qvsl_error_code result = make_record(chosen_type, chosen_version, &fresh);
            result != QVSL_SUCCESS) {
            // The reference from the acquire has to be given back on this way out too. The current
            // record stays in place, as make_current was not reached.
            record_drop(record);
            return result;
        }
        // The fresh record holds no service offer, so an earlier adopted key is no longer used:
        // requests name the scheme without a key until qvsp_mime_accept_key adopts a new one.
        make_current(fresh);
        record_drop(record);
        record = fresh;  // the maker's reference becomes this call's
    }
    qvsl_error_code result = QVSL_SUCCESS;
    // Type, version and key of an offer belong together, so all three are taken from the same
    // record and replace what the descriptor had. Without an offer, the client's own scheme is
    // named, and only if no type was set.
    if (record->service_type != nullptr) {
        if (!set_text(info->encryption_type, record->service_type)) result = kNoMemory;
        info->encryption_version = record->service_version;
    } else if (info->encryption_type == nullptr) {
        if (!set_text(info->encryption_type, record->client_type)) result = kNoMemory;
        info->encryption_version = record->client_version;
    }
    if (result == QVSL_SUCCESS && record->service_key != nullptr &&
        !set_text(info->encryption_key, record->service_key))
        result = kNoMemory;
    // The public key announced here and the private key below come from one record, which is what
    // lets the answer be opened with the key that was announced. The reference keeps that true
    // even if another thread replaces the current record meanwhile.
    if (result == QVSL_SUCCESS && info->accept_key == nullptr) {
        if (record->client_public_key == nullptr) result = kNoKey;
        else if (!set_text(info->accept_key, record->client_public_key)) result = kNoMemory;
    }
    if (result == QVSL_SUCCESS && info->private_key == nullptr) {
        if (record->client_private_key == nullptr) result = kNoKey;
        else if (!set_text(info->private_key, record->client_private_key)) result = kNoMemory;
    }
    if (result == QVSL_SUCCESS && info->accept_type == nullptr) {
        if (!set_text(info->accept_type, record->client_type)) result = kNoMemory;
        info->accept_version = record->client_version;
    }
    // Not earlier: the copies above read the record's texts, which may be freed with this
    // reference. From here on the descriptor owns all it needs.
    record_drop(record);
    if (result == QVSL_SUCCESS && info->compression_type == nullptr &&
        !set_text(info->compression_type, kCompressionType))
        result = kNoMemory;
    return result == QVSL_SUCCESS ? QVSL_SUCCESS : QVSL_REPORT(result);
}

// Each header is set only while all before it succeeded, so the first failure is the one reported;
// headers already put into the map stay there. The private key is not read here at all.
qvsl_error_code qvsp_mime_set_request_headers(const qvsp_mime_info* info, uint8_t no_compression,
                                              uint8_t no_encryption, qvsl_stringmap* headers) {
    if (info == nullptr || headers == nullptr) return QVSL_REPORT(kInvalidArg);
    // Values are put together whole and byte for byte: keys of the larger
    // groups with checksums run well past 255 characters, and a cut key is a
    // wrong key.
    auto put = [headers](const char* name, std::initializer_list<const char*> parts) -> qvsl_error_code {
        qvsp::text_builder value;
        // A null part counts as empty text, so a missing field gives a shorter value instead of a
        // null read in strlen.
        for (const char* part : parts) value.add(part != nullptr ? part : "");
        // Null if any add ran out of memory, since the builder remembers the failure. That is why
        // the results of the single adds need no check.
        char* text = value.release();
        if (text == nullptr) return kNoMemory;
        const qvsl_error_code result = qvsl_stringmap_set(headers, name, text);
        qvsl_memory_free(text);
        return result;
    };
    qvsl_error_code result = put("User-Agent", {"QVSL QVSP 2.0"});
    if (result == QVSL_SUCCESS) result = put("Content-Type", {"application/x-qv-message"});
    if (result == QVSL_SUCCESS) result = put(QVSP_HEADER_PROTOCOL, {"qvsp", "; ", "version", "=", "2"});
    if (result == QVSL_SUCCESS && !no_compression) {
        // Kind and value only make sense as a pair; with one of them missing the plain compression
        // name is sent.
        if (info->compression_cksum_type != nullptr && info->compression_cksum != nullptr)
            result = put(QVSP_HEADER_COMPRESSION, {kCompressionType, "; ", "cksum-type", "=", info->compression_cksum_type,
                                                   "; ", "cksum", "=", info->compression_cksum});
        else
            result = put(QVSP_HEADER_COMPRESSION, {kCompressionType});
    }
    // The value grows with what is known: "qv-crypt-4; version=2", then "; key=" and the key, then
    // the checksum kind and value. A checksum without a key is left out.
    if (result == QVSL_SUCCESS && !no_encryption && info->encryption_type != nullptr) {
        char version[16];
        // An unset version goes out as 1. Sixteen characters are enough for any value, as the
        // largest, 4294967295, has ten digits.
        qvsl_string_snprintf(version, sizeof version, "%u", info->encryption_version == 0 ? 1u : info->encryption_version);
        if (info->encryption_key == nullptr)
            result = put(QVSP_HEADER_ENCRYPTION, {info->encryption_type, "; ", "version", "=", version});
        else if (info->encryption_cksum_type == nullptr || info->encryption_cksum == nullptr)
            result = put(QVSP_HEADER_ENCRYPTION,
                         {info->encryption_type, "; ", "version", "=", version, "; ", "key", "=", info->encryption_key});
        else
            result = put(QVSP_HEADER_ENCRYPTION,
                         {info->encryption_type, "; ", "version", "=", version, "; ", "key", "=", info->encryption_key,
                          "; ", "cksum-type", "=", info->encryption_cksum_type, "; ", "cksum", "=",
                          info->encryption_cksum});
    }
    // Not tied to no_encryption: a request sent without encryption can still announce the key
    // under which it will take a sealed answer.
    if (result == QVSL_SUCCESS && info->accept_key != nullptr) {
        char version[16];
        qvsl_string_snprintf(version, sizeof version, "%u", info->accept_version == 0 ? 1u : info->accept_version);
        result = put(QVSP_HEADER_ENCRYPTION_ACCEPT,
                     {info->accept_type, "; ", "version", "=", version, "; ", "key", "=", info->accept_key});
    }
    return result == QVSL_SUCCESS ? QVSL_SUCCESS : QVSL_REPORT(result);
}

// Splits a value at semicolons: the first non-empty piece is the type, the later ones are
// name=value pairs. "qv-crypt-4; version=3; key=AB==" gives that type, version 3 and the key
// "AB==". Unknown headers and unknown names are skipped with success; the only failures are a
// missing argument and a copy that memory refused. Fields the value does not name keep what they
// had.
qvsl_error_code qvsp_mime_parse_header_value(qvsp_mime_info* info, const char* header, const char* value) {
    if (info == nullptr || header == nullptr) return QVSL_REPORT(kInvalidArg);
    if (value == nullptr || *value == '\0') return QVSL_SUCCESS;
    enum { compression, encryption, accept } kind;
    if (qvsl_string_equal(header, QVSP_HEADER_COMPRESSION, 1)) kind = compression;
    else if (qvsl_string_equal(header, QVSP_HEADER_ENCRYPTION, 1)) kind = encryption;
    else if (qvsl_string_equal(header, QVSP_HEADER_ENCRYPTION_ACCEPT, 1)) kind = accept;
    else return QVSL_SUCCESS;
    // Cleared by the first non-empty piece, so a leading semicolon does not use up the place of
    // the type.
    bool first = true;
    bool ok = true;
    for (const char* piece = value; *piece != '\0' && ok;) {
        const char* end = std::strchr(piece, ';');
        // The last piece has no semicolon behind it and runs to the terminator.
        if (end == nullptr) end = piece + std::strlen(piece);
        if (end != piece) {
            if (first) {
                char*& slot = kind == compression  ? info->compression_type
                              : kind == encryption ? info->encryption_type
                                                   : info->accept_type;
                ok = set_text_n(slot, piece, static_cast<size_t>(end - piece));
                first = false;
            } else {
                const char* name = piece;
                while (name < end && is_blank(*name)) ++name;
                // The search finds the first equals sign, so those that pad the end of a key stay
                // part of its text. A piece without one is passed over.
                const char* equals = static_cast<const char*>(std::memchr(name, '=', static_cast<size_t>(end - name)));
                if (equals != nullptr) {
                    const size_t name_length = static_cast<size_t>(equals - name);
                    const char* text = equals + 1;
                    while (text < end && is_blank(*text)) ++text;
                    const size_t text_length = static_cast<size_t>(end - text);
                    auto is = [&](const char* wanted) {
                        // The lengths are compared first, so "cksum" does not match the start of
                        // "cksum-type", and the letter comparison stays inside both texts. Letter
                        // case does not matter.
                        return std::strlen(wanted) == name_length && qvsp::nequal_ascii(name, wanted, name_length);
                    };
                    // At most one of the two targets gets set: a text slot or a number. Both stay
                    // null for a name this header does not use.
                    char** slot = nullptr;
                    uint32_t* version = nullptr;
                    if (kind == compression) {
                        if (is("cksum-type")) slot = &info->compression_cksum_type;
                        else if (is("cksum")) slot = &info->compression_cksum;
                    } else if (kind == encryption) {
                        if (is("version")) version = &info->encryption_version;
                        else if (is("key")) slot = &info->encryption_key;
                        else if (is("cksum-type")) slot = &info->encryption_cksum_type;
                        else if (is("cksum")) slot = &info->encryption_cksum;
                    } else {
                        if (is("version")) version = &info->accept_version;
                        else if (is("key")) slot = &info->accept_key;
                        // "rnd" is the service's salt: recognised, not needed.
                    }
                    // A name that comes twice leaves its last value, because the slot's earlier
                    // copy is replaced. A refused copy leaves the old text and ends the loop.
                    if (slot != nullptr) ok = set_text_n(*slot, text, text_length);
                    // Digits that cannot be read set the version to 0 and do not fail the parse.
                    if (version != nullptr) *version = read_version(text, text_length);
                }
            }
        }
        // Steps over the semicolon, or stays on the terminator, which ends the loop.
        piece = *end == ';' ? end + 1 : end;
    }
    return ok ? QVSL_SUCCESS : QVSL_REPORT(kNoMemory);
}

qvsl_error_code qvsp_mime_parse_response_headers(qvsp_mime_info* info, qvsl_http_connection* connection) {
    if (info == nullptr || connection == nullptr) return QVSL_REPORT(kInvalidArg);
    // What the headers hold never fails the reading; a copy that memory
    // refuses does, or a sealed answer would pass for a plain one.
    qvsl_error_code result = QVSL_SUCCESS;
    // A header the answer lacks is skipped and its fields stay as they were. After a failed copy
    // the remaining headers are still read, and the first failure is reported.
    for (const char* header : {QVSP_HEADER_COMPRESSION, QVSP_HEADER_ENCRYPTION, QVSP_HEADER_ENCRYPTION_ACCEPT}) {
        const char* value = nullptr;
        if (qvsl_http_get_header(connection, header, &value) != QVSL_SUCCESS) continue;
        if (const qvsl_error_code read = qvsp_mime_parse_header_value(info, header, value);
            read != QVSL_SUCCESS && result == QVSL_SUCCESS)
            result = read;
    }
    return result;
}

// Makes the service's key the one later descriptors are prepared with. The new record joins the
// current client pair with the offer, and the current record is never altered, since others may be
// reading it without the lock.
qvsl_error_code qvsp_mime_accept_key(const char* service_type, uint32_t version, const char* key) {
    qvsp_key_record* current = nullptr;
    if (const qvsl_error_code result = qvsp_mime_key_record_acquire(&current); result != QVSL_SUCCESS) return result;
    // The same offer again, with equal type, key and version, changes nothing, so the trial import
    // and the copying are spared. A null argument never matches here and is refused by the check
    // below.
    if (current->service_type != nullptr && service_type != nullptr &&
        std::strcmp(current->service_type, service_type) == 0 && current->service_key != nullptr && key != nullptr &&
        std::strcmp(current->service_key, key) == 0 && current->service_version == version) {
        record_drop(current);
        return QVSL_SUCCESS;
    }
    // Every later request of the process is sealed for this key: one the
    // scheme would not take would break them all.
    if (!offer_is_sound(service_type, version, key)) {
        record_drop(current);
        return QVSL_REPORT(kInvalidArg);
    }
    qvsp_key_record* record = new_record();
    bool ok = record != nullptr;
    if (ok) {
        // Texts are copied and not shared, because each record frees its own when its last
        // reference goes. The client pair must carry over unchanged: answers to requests already
        // sent are sealed for it.
        record->client_type = qvsp::dup(current->client_type);
        record->client_version = current->client_version;
        record->client_public_key = qvsp::dup(current->client_public_key);
        record->client_private_key = qvsp::dup(current->client_private_key);
        record->service_type = qvsp::dup(service_type);
        record->service_key = qvsp::dup(key);
        record->service_version = version;
        ok = record->client_type != nullptr && record->client_public_key != nullptr &&
             record->client_private_key != nullptr && record->service_type != nullptr &&
             record->service_key != nullptr;
    }
    // Only after the copies, which read from this record.
    record_drop(current);
    if (!ok) {
        // Copes with both cases: a null record, and one where some copies are missing, whose
        // private key is wiped if it was copied.
        record_drop(record);
        return QVSL_REPORT(kNoMemory);
    }
    make_current(record);
    record_drop(record);
    return QVSL_SUCCESS;
}

// Empties the descriptor but does not free the structure itself. Pointers and versions are reset,
// so a second call does no harm and the descriptor can be filled again.
void qvsp_mime_info_free(qvsp_mime_info* info) {
    if (info == nullptr) return;
    for (char** slot : {&info->accept_type, &info->accept_key, &info->encryption_type, &info->encryption_key,
                        &info->encryption_cksum_type, &info->encryption_cksum, &info->compression_type,
                        &info->compression_cksum_type, &info->compression_cksum}) {
        qvsl_memory_free(*slot);
        *slot = nullptr;
    }
    // Kept out of the loop above because the private key has to be overwritten before it is freed.
    wipe_free(info->private_key);
    info->private_key = nullptr;
    info->accept_version = 0;
    info->encryption_version = 0;
}
