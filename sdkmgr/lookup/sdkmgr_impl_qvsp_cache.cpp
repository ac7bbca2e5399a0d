// The query cache's storage and tables: opened (its schema checked, made
// again when it differs) at the provider's first use or by a storage export,
// closed by the library's last shutdown. Keys, record encoding and ages.
#include "sdkmgr_impl_qvsp_cache.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qvsl_dataencode.h"
#include "qvsl_hashtable.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_hex_bytes.h"
#include "qvsl_md5.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_stringmap.h"
#include "qvsl_thread.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_impl_qvsp_cache_state.h"
#include "sdkmgr_intf_tables.h"
#include "sdkmgr_lookup_settings.h"
#include "sdkmgr_storage_workers.h"

namespace {

// Keeps answers to lookup requests as storage records of key, value and time. Init opens the
// storage, builds the in-memory tables and publishes the storage pointer last; while that pointer
// is null the cache counts as closed, and shutdown takes it away first. To read, a caller makes
// the key from the request, finds the record and has its age and answer read; to write,
// cache_fill_record encodes an answer and stamps it with the time. Both ways go through the
// storage interface table that init keeps until shutdown.
constexpr char kModule[] = "sdkmgr_impl_qvsp_cache";

using namespace sdkmgr;

constexpr uint32_t kTableBuckets = 64;
constexpr int64_t kShortestLife = 3600;
constexpr uint8_t kMethod = QVSL_DATAENCODE_FLAG_ENCRYPTED | QVSL_DATAENCODE_FLAG_COMPRESSED;

// The value key: 32 hex digits of the build settings, as 16 bytes.
constexpr char kValueKeyHex[] = QVSDK_QUERY_CACHE_KEY;
// 32 digits and the ending zero byte make 33, and each pair of digits gives one of the 16 bytes; a
// setting of another length stops the build.
static_assert(sizeof kValueKeyHex == 33, "the query cache key is 32 hex digits");
constexpr qvsl::hex_bytes<16> kValueKey(kValueKeyHex);

struct schema_field {
    const char* name;
    uint32_t type, flags;
};
// The order of the rows counts, since schema_matches compares field i of the storage with row i.
// After a change to a row, an existing storage fails that test and open_storage drops it with its
// records.
constexpr schema_field kSchema[] = {{kFieldKey, QVSDK_STORAGE_FIELD_TEXT, QVSDK_STORAGE_FLAGS_KEY},
                                    {kFieldValue, QVSDK_STORAGE_FIELD_BINARY, 0},
                                    {kFieldTimestamp, QVSDK_STORAGE_FIELD_INTEGER, 0}};
constexpr uint32_t kSchemaFields = sizeof kSchema / sizeof kSchema[0];

// A field that can't be read counts as a mismatch, just like a differing one, and costs the stored
// records. Names are compared without regard to case, types and flags exactly.
bool schema_matches(const sdkmgr_storage_interface* s, sdkmgr_storage* storage) {
    uint32_t count = 0;
    if (s->storage_field_count(storage, &count) != QVSL_SUCCESS || count != kSchemaFields) return false;
    for (uint32_t i = 0; i < kSchemaFields; ++i) {
        const char* name = nullptr;
        uint32_t type = 0, flags = 0;
        if (s->storage_field_info(storage, i, &name, &type, &flags) != QVSL_SUCCESS || name == nullptr) return false;
        if (qvsl_string_icompare(name, kSchema[i].name) != 0 || type != kSchema[i].type ||
            flags != kSchema[i].flags)
            return false;
    }
    return true;
}

qvsl_error_code create_storage(const sdkmgr_storage_interface* s, sdkmgr_storage** out_storage) {
    sdkmgr_storage* storage = nullptr;
    if (const qvsl_error_code code = s->storage_create(SDKMGR_QUERY_CACHE_STORAGE, &storage)) return code;
    for (const schema_field& field : kSchema) {
        if (const qvsl_error_code code = s->storage_field_add(storage, field.name, field.type, field.flags)) {
            (void)s->storage_close(storage);  // given up: a close only frees
            return code;
        }
    }
    if (const qvsl_error_code code = s->storage_schema_commit(storage)) {
        (void)s->storage_close(storage);  // given up: a close only frees
        return code;
    }
    *out_storage = storage;
    return QVSL_SUCCESS;
}

qvsl_error_code open_storage(const sdkmgr_storage_interface* s, sdkmgr_storage** out_storage) {
    sdkmgr_storage* storage = nullptr;
    if (s->storage_open(SDKMGR_QUERY_CACHE_STORAGE, &storage) == QVSL_SUCCESS) {
        if (schema_matches(s, storage)) {
            *out_storage = storage;
            return QVSL_SUCCESS;
        }
        // Another shape: its records can't be read, so they go.
        (void)s->storage_drop(storage);  // a create over it follows either way
        (void)s->storage_close(storage);  // a close only frees
    }
    // Reached after a mismatch and also after an open that failed for whatever reason, so a
    // missing storage is no error here.
    return create_storage(s, out_storage);
}

void free_tables(query_cache_state& c) {
    (void)qvsl_hashtable_delete(c.policy);    // holds no values of its own
    (void)qvsl_stringmap_delete(c.chained);   // NULL accepted
    (void)qvsl_hashtable_delete(c.inflight);  // the sets are not the table's
    (void)qvsl_thread_critsec_delete(c.inflight_lock);  // ours; NULL accepted
    // Later calls read these pointers: the policy and chained lookups take NULL for a closed
    // cache, and another init builds into the same fields.
    c.policy = nullptr;
    c.chained = nullptr;
    c.inflight = nullptr;
    c.inflight_lock = nullptr;
}

// A failure part way leaves what was built in c; init then calls free_tables, so nothing is undone
// here.
qvsl_error_code build_tables(query_cache_state& c) {
    if (const qvsl_error_code code = qvsl_hashtable_create(&c.policy, kTableBuckets, QVSL_HASHTABLE_CASE_SENSITIVE,
                                                           nullptr))
        return code;
    for (size_t i = 0; i < kCachePolicyRowCount; ++i) {
        const sdkmgr_cache_policy* row = &kCachePolicyRows[i];
        if (const qvsl_error_code code = qvsl_hashtable_insert(c.policy, row->lookup_type, row, sizeof *row, 0))
            return code;
    }
    if (const qvsl_error_code code = qvsl_stringmap_create(&c.chained, kTableBuckets, QVSL_HASHTABLE_CASE_SENSITIVE))
        return code;
    for (size_t i = 0; i < kCacheChainedPairCount; ++i) {
        if (const qvsl_error_code code =
                qvsl_stringmap_set(c.chained, kCacheChainedPairs[i].chained, kCacheChainedPairs[i].plain))
            return code;
    }
    if (const qvsl_error_code code = qvsl_thread_critsec_create(&c.inflight_lock)) return code;
    return qvsl_hashtable_create(&c.inflight, kTableBuckets, QVSL_HASHTABLE_THREADSAFE | QVSL_HASHTABLE_CASE_SENSITIVE,
                                 nullptr);
}

// The storage provider goes: the storage closes with it.
void close_with_provider() { (void)_sdkmgr_lookup_qvsp_cache_shutdown(); }  // answers 0

}  // namespace

namespace sdkmgr {

// constinit makes the compiler refuse an initialiser that would have to run at start-up, so the
// state is ready, and the cache closed, before constructors of static objects run.
constinit query_cache_state g_cache{};

query_cache_state& cache_state() { return g_cache; }

}  // namespace sdkmgr

qvsl_error_code _sdkmgr_lookup_qvsp_cache_init(void) {
    query_cache_state& c = cache_state();
    if (c.storage.load(std::memory_order_acquire) != nullptr) return QVSL_SUCCESS;
    void* raw = nullptr;
    if (const qvsl_error_code code = _sdkmgr_storage_interface_get(&raw)) return code;
    auto* s = static_cast<const sdkmgr_storage_interface*>(raw);
    sdkmgr_storage* storage = nullptr;
    qvsl_error_code code = open_storage(s, &storage);
    if (code == QVSL_SUCCESS) code = build_tables(c);
    if (code != QVSL_SUCCESS) {
        free_tables(c);
        (void)s->storage_close(storage);  // a close only frees; NULL is accepted
        (void)s->free(const_cast<sdkmgr_storage_interface*>(s));  // our own copy
        return QVSL_REPORT(code);
    }
    c.table = s;
    c.inflight_count.store(0, std::memory_order_release);
    // The storage pointer goes last, with release order: a thread that loads it with acquire and
    // finds it set also sees the interface table and the lookup tables written before it. Stored
    // earlier, it would let a reader meet a null table.
    c.storage.store(storage, std::memory_order_release);
    _sdkmgr_storage_stop_hook_add(close_with_provider);
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_lookup_qvsp_cache_shutdown(void) {
    query_cache_state& c = cache_state();
    // The exchange gives the storage to one caller; another shutdown finds NULL and returns at
    // once, so nothing is closed or freed twice. From here on the cache also counts as closed.
    sdkmgr_storage* storage = c.storage.exchange(nullptr, std::memory_order_acq_rel);
    if (storage == nullptr) return QVSL_SUCCESS;
    // No worker may walk the storage past its close.
    (void)_sdkmgr_storage_workers_stop(storage);  // answers 0
    free_tables(c);
    const sdkmgr_storage_interface* s = c.table;
    c.table = nullptr;
    (void)s->storage_close(storage);  // a close only frees
    (void)s->free(const_cast<sdkmgr_storage_interface*>(s));  // our own copy
    return QVSL_SUCCESS;
}

uint8_t _sdkmgr_lookup_qvsp_cache_is_open(void) {
    return cache_state().storage.load(std::memory_order_acquire) != nullptr ? 1 : 0;
}

sdkmgr_storage* _sdkmgr_lookup_qvsp_cache_storage(const sdkmgr_storage_interface** out_table) {
    query_cache_state& c = cache_state();
    sdkmgr_storage* storage = c.storage.load(std::memory_order_acquire);
    if (out_table != nullptr) *out_table = storage != nullptr ? c.table : nullptr;
    return storage;
}

qvsl_error_code _sdkmgr_lookup_qvsp_cache_policy_get(const char* lookup_type, const sdkmgr_cache_policy** out_row) {
    if (lookup_type == nullptr || out_row == nullptr) return QVSL_REPORT(kInvalidArg);
    query_cache_state& c = cache_state();
    // A closed cache goes back unreported, as does a lookup type with no row.
    // _sdkmgr_lookup_qvsp_cache_key passes either code on, so such a type gets no key.
    if (c.policy == nullptr) return kNotInitialized;
    void* value = nullptr;
    if (const qvsl_error_code code = qvsl_hashtable_lookup(c.policy, lookup_type, &value, nullptr)) return code;
    *out_row = static_cast<const sdkmgr_cache_policy*>(value);
    return QVSL_SUCCESS;
}

// The table has the chained type as key and the plain one as value. NULL means not chained, no
// type given or a closed cache, without telling them apart.
const char* _sdkmgr_lookup_qvsp_cache_chained_plain(const char* lookup_type) {
    query_cache_state& c = cache_state();
    const char* plain = nullptr;
    if (lookup_type == nullptr || c.chained == nullptr ||
        qvsl_stringmap_get(c.chained, lookup_type, &plain) != QVSL_SUCCESS)
        return nullptr;
    return plain;
}

// The key is the MD5 of the request's id text or XML, then the lookup type, the language if given,
// and the client string if the policy asks for it. The zero byte hashed after each of the first
// three keeps the parts apart: "AB" then "C" differs from "A" then "BC". out_key needs room for
// QVSL_MD5_HEX_SIZE bytes. After a change to the parts or their order, records already stored are
// no longer found.
qvsl_error_code _sdkmgr_lookup_qvsp_cache_key(const char* lookup_type, hdo_node* request, const char* language,
                                              const char* client_string, char* out_key) {
    if (lookup_type == nullptr || request == nullptr || out_key == nullptr) return QVSL_REPORT(kInvalidArg);
    const sdkmgr_cache_policy* policy = nullptr;
    if (const qvsl_error_code code = _sdkmgr_lookup_qvsp_cache_policy_get(lookup_type, &policy)) return code;
    qvsl_md5_context md5;
    qvsl_error_code code = qvsl_md5_init(&md5);
    if (code != QVSL_SUCCESS) return code;
    // With an id path, the one text found there stands for the whole request, so requests that
    // differ elsewhere share a record.
    if (policy->id_path != nullptr) {
        const char* text = nullptr;
        code = qvsl_hdo_qpath_get_text(request, policy->id_path, nullptr, 0, &text);
        if (code != QVSL_SUCCESS) return code;
        if (text == nullptr) return kNotFoundWarning;
        code = qvsl_md5_update(&md5, text, std::strlen(text) + 1);
    } else {
        // The REQUEST without its IDENT, which differs from set to set.
        const char* ident = nullptr;
        char* saved = nullptr;
        // The caller's own node is changed here and put right after the rendering, so no other
        // thread may use it meanwhile.
        if (qvsl_hdo_attribute_get(request, "IDENT", &ident) == QVSL_SUCCESS && ident != nullptr) {
            saved = qvsl_string_dup(ident);
            if (saved == nullptr) return QVSL_REPORT(kNoMemory);
            (void)qvsl_hdo_attribute_delete(request, "IDENT");  // it exists: read just above
        }
        char* xml = nullptr;
        code = qvsl_hdo_to_xml(request, "REQUEST", 0, 1, &xml);
        // The IDENT goes back even when the rendering failed, and then the rendering's error is
        // the one kept.
        if (saved != nullptr) {
            const qvsl_error_code back = qvsl_hdo_attribute_set(request, "IDENT", saved);
            if (code == QVSL_SUCCESS) code = back;
            (void)qvsl_memory_free(saved);  // our own copy
        }
        if (code == QVSL_SUCCESS) code = qvsl_md5_update(&md5, xml, std::strlen(xml) + 1);
        (void)qvsl_hdo_free_text(xml);  // our own text; NULL accepted
    }
    if (code == QVSL_SUCCESS) code = qvsl_md5_update(&md5, lookup_type, std::strlen(lookup_type) + 1);
    if (code == QVSL_SUCCESS && language != nullptr) code = qvsl_md5_update(&md5, language, std::strlen(language) + 1);
    // Without the policy's flag the client string stays out, and different clients share one
    // record.
    if (code == QVSL_SUCCESS && policy->client_specific && client_string != nullptr)
        code = qvsl_md5_update(&md5, client_string, std::strlen(client_string));
    if (code == QVSL_SUCCESS) code = qvsl_md5_final(&md5);
    if (code != QVSL_SUCCESS) return code;
    std::memcpy(out_key, md5.hex, QVSL_MD5_HEX_SIZE);
    return QVSL_SUCCESS;
}

// Queries with a pattern record that has just the key set, and takes the first match. A cursor
// that yields no record, for whatever reason, counts as not found.
qvsl_error_code _sdkmgr_lookup_qvsp_cache_find(const char* key, sdkmgr_storage_record** out_record) {
    if (key == nullptr || out_record == nullptr) return QVSL_REPORT(kInvalidArg);
    const sdkmgr_storage_interface* s = nullptr;
    sdkmgr_storage* storage = _sdkmgr_lookup_qvsp_cache_storage(&s);
    if (storage == nullptr) return kNotInitialized;
    sdkmgr_storage_record* pattern = nullptr;
    if (const qvsl_error_code code = s->record_create(storage, &pattern)) return code;
    sdkmgr_storage_cursor* cursor = nullptr;
    qvsl_error_code code = s->record_set_string(pattern, kFieldKey, key);
    if (code == QVSL_SUCCESS) code = s->storage_query(storage, pattern, &cursor);
    if (code == QVSL_SUCCESS && s->cursor_next(cursor, out_record) != QVSL_SUCCESS) code = kNotFoundWarning;
    (void)s->cursor_release(cursor);   // a release only frees; NULL accepted
    (void)s->record_release(pattern);  // a release only frees
    return code;
}

// Whatever is wrong with the stored bytes comes back as kBadRecord: no bytes, a failed decoding,
// XML that does not parse, another root or no readable status. A failed allocation of the copy has
// its own code, since it says nothing about the record.
qvsl_error_code _sdkmgr_lookup_qvsp_cache_decode(const void* data, uint32_t size, hdo_node** out_answer) {
    if (data == nullptr || size == 0 || out_answer == nullptr) return kBadRecord;
    void* plain = nullptr;
    uint32_t plain_size = 0;
    if (qvsl_dataencode_decode(data, size, &plain, &plain_size, kValueKey.bytes, sizeof kValueKey.bytes) !=
        QVSL_SUCCESS)
        return kBadRecord;
    // The value need not end in a zero byte: parse a terminated copy.
    char* xml = static_cast<char*>(qvsl_memory_alloc(static_cast<size_t>(plain_size) + 1));
    if (xml != nullptr) {
        std::memcpy(xml, plain, plain_size);
        xml[plain_size] = '\0';
    }
    (void)qvsl_dataencode_free(plain);  // its own block
    if (xml == nullptr) return QVSL_REPORT(kNoMemory);
    hdo_node* tree = nullptr;
    char* root = nullptr;
    qvsl_error_code code = qvsl_hdo_from_xml(xml, &tree, &root);
    (void)qvsl_memory_free(xml);  // our own copy
    int32_t status = 0;
    if (code != QVSL_SUCCESS || root == nullptr || std::strcmp(root, "RESPONSE") != 0 ||
        qvsl_qvsp_response_status(tree, &status) != QVSL_SUCCESS)
        code = kBadRecord;
    (void)qvsl_hdo_free_text(root);  // our own text; NULL accepted
    // A tree can exist although the checks failed, as with well-formed XML under another root, so
    // it is released here.
    if (code != QVSL_SUCCESS) {
        (void)qvsl_hdo_release(tree);  // our own tree; NULL accepted
        return code;
    }
    *out_answer = tree;
    return QVSL_SUCCESS;
}

// Either output may be NULL: asking for the age alone spares the decoding, and the age is already
// written if the decoding then fails.
qvsl_error_code _sdkmgr_lookup_qvsp_cache_read(sdkmgr_storage_record* record, hdo_node** out_answer,
                                               int64_t* out_age) {
    if (record == nullptr) return QVSL_REPORT(kInvalidArg);
    const sdkmgr_storage_interface* s = nullptr;
    if (_sdkmgr_lookup_qvsp_cache_storage(&s) == nullptr) return kNotInitialized;
    if (out_age != nullptr) {
        // A record whose time can't be read counts as written at packed time 0.
        uint32_t stamp = 0;
        if (s->record_get_integer(record, kFieldTimestamp, &stamp) != QVSL_SUCCESS) stamp = 0;
        qvsl_packed_time now = 0;
        if (const qvsl_error_code code = _sdkmgr_storage_now(&now)) return code;
        int64_t age = 0;
        // The fallbacks make the record look old: a stamp that can't be compared is replaced by
        // time 0, and if that fails too the age is INT64_MAX, more than any limit
        // _sdkmgr_lookup_qvsp_cache_life_limit can give.
        if (qvsl_time_packed_diff(stamp, now, &age) != QVSL_SUCCESS &&
            qvsl_time_packed_diff(0, now, &age) != QVSL_SUCCESS)
            age = INT64_MAX;
        *out_age = age;
    }
    if (out_answer == nullptr) return QVSL_SUCCESS;
    const void* data = nullptr;
    uint32_t size = 0;
    if (s->record_get_binary(record, kFieldValue, &data, &size) != QVSL_SUCCESS) return kBadRecord;
    return _sdkmgr_lookup_qvsp_cache_decode(data, size, out_answer);
}

// Works on a clone, so the caller's response keeps its IDENT. The block handed back in out is
// freed with qvsl_dataencode_free, as cache_fill_record does.
qvsl_error_code _sdkmgr_lookup_qvsp_cache_encode(hdo_node* response, uint8_t format, void** out, uint32_t* out_size) {
    if (response == nullptr || out == nullptr || out_size == nullptr) return QVSL_REPORT(kInvalidArg);
    // The IDENT is the set's own; the copy goes without it.
    hdo_node* copy = nullptr;
    if (const qvsl_error_code code = qvsl_hdo_clone(response, &copy, 1)) return code;
    const char* ident = nullptr;
    if (qvsl_hdo_attribute_get(copy, "IDENT", &ident) == QVSL_SUCCESS)
        (void)qvsl_hdo_attribute_delete(copy, "IDENT");  // it exists: read just above
    char* xml = nullptr;
    qvsl_error_code code = qvsl_hdo_to_xml(copy, "RESPONSE", 0, format, &xml);
    (void)qvsl_hdo_release(copy);  // our own copy
    // strlen leaves the ending zero byte out of the value, which is why the decoder adds one to
    // its copy.
    if (code == QVSL_SUCCESS)
        code = qvsl_dataencode_encode(xml, static_cast<uint32_t>(std::strlen(xml)), out, out_size, kMethod,
                                      kValueKey.bytes, sizeof kValueKey.bytes);
    (void)qvsl_hdo_free_text(xml);  // our own text; NULL accepted
    return code;
}

// With a policy of 86400 seconds, an expiration of -1 or 100000 gives 86400, 0 or 600 is raised to
// 3600, and 7200 stays 7200.
int64_t _sdkmgr_lookup_qvsp_cache_life_limit(int32_t expiration, uint32_t policy_expiry) {
    if (expiration < 0 || expiration > static_cast<int64_t>(policy_expiry)) return policy_expiry;
    if (expiration < kShortestLife) return kShortestLife;
    return expiration;
}

// Takes digits with an optional minus sign: "7200" gives 7200, while "2h", "+5" and an empty text
// give -1. Other negative numbers are returned as they are, and the life limit treats them like
// -1.
int32_t _sdkmgr_lookup_qvsp_cache_expiration(const char* text) {
    if (text == nullptr) return -1;
    const char* digits = *text == '-' ? text + 1 : text;
    if (*digits < '0' || *digits > '9') return -1;
    int64_t value = 0;
    for (const char* p = digits; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
        // Tested after each digit, so value can't outgrow 64 bits however long the text is: it is
        // at most 2147483647 before the next digit is added. 2147483648 is refused with or without
        // the minus sign.
        if (value > INT32_MAX) return -1;
    }
    return static_cast<int32_t>(*text == '-' ? -value : value);
}

namespace sdkmgr {

// Encoding and the clock come before the first field is set, so a failure there leaves the record
// as it was; a later one can leave it part filled. The time comes from the clock that
// _sdkmgr_lookup_qvsp_cache_read measures ages against.
qvsl_error_code cache_fill_record(sdkmgr_storage_record* record, const char* key, hdo_node* response,
                                  uint8_t format) {
    const sdkmgr_storage_interface* s = nullptr;
    if (_sdkmgr_lookup_qvsp_cache_storage(&s) == nullptr) return kNotInitialized;
    void* value = nullptr;
    uint32_t size = 0;
    if (const qvsl_error_code code = _sdkmgr_lookup_qvsp_cache_encode(response, format, &value, &size)) return code;
    qvsl_packed_time now = 0;
    qvsl_error_code code = _sdkmgr_storage_now(&now);
    if (code == QVSL_SUCCESS) code = s->record_set_string(record, kFieldKey, key);
    if (code == QVSL_SUCCESS) code = s->record_set_binary(record, kFieldValue, value, size);
    if (code == QVSL_SUCCESS) code = s->record_set_integer(record, kFieldTimestamp, now);
    (void)qvsl_dataencode_free(value);  // its own block
    return code;
}

}  // namespace sdkmgr
