// The content cache. Its storage and the storage provider are shared by all
// threads; records are made, read and released per call. The pending table
// lets one request fetch an item while the others that want it wait, each
// wait bounded so that a request whose fetcher hangs fetches for itself.
#include "sdkmgr_content_cache.h"

#include <atomic>
#include <cstring>

#include "qvsl_cds.h"
#include "qvsl_hashtable.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_lock.h"
#include "qvsl_log_line.h"
#include "qvsl_md5.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"
#include "qvsl_time.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_lookup_status.h"
#include "sdkmgr_storage.h"
#include "sdkmgr_storage_workers.h"

namespace {

constexpr char kModule[] = "sdkmgr_content_cache";

using namespace sdkmgr;

constexpr char kKeyField[] = "key";
constexpr char kValueField[] = "value";
constexpr char kTimestampField[] = "timestamp";

struct field_row {
    const char* name;
    uint32_t type;
    uint32_t flags;
};
// The cache storage's schema, in field order.
constexpr field_row kSchema[] = {
    {kKeyField, QVSDK_STORAGE_FIELD_TEXT, QVSDK_STORAGE_FLAGS_KEY},
    {kValueField, QVSDK_STORAGE_FIELD_BINARY, 0},
    {kTimestampField, QVSDK_STORAGE_FIELD_INTEGER, 0},
};
constexpr uint32_t kFieldCount = sizeof kSchema / sizeof kSchema[0];

// The expiry limit per content class: one row, for any class.
struct class_row {
    const char* content_class;  // NULL: any class
    int32_t lifetime;           // seconds
};
constexpr class_row kClasses[] = {
    {nullptr, 604800},  // 7 days
};
// No item lives shorter than this, whatever the client asks.
constexpr int32_t kShortestLifetime = 3600;

constexpr uint32_t kPendingBuckets = 64;
// How long a request waits for another one fetching the same item before it
// fetches the item itself: past a fetch with the content client's default
// time-out, one retry and a few redirects.
constexpr uint32_t kPendingWaitMs = 120000;
constexpr uint32_t kPendingPollMs = 1;

constexpr qvsl_error_code kMiss = kNotFoundWarning;

// Counts on the storage audit's record of this cache; nothing is counted
// while the storage layer is stopped.
void content_audit_count(uint32_t counter) {
    sdkmgr_storage_audit* record = nullptr;
    if (_sdkmgr_storage_audit_get("qvsdk_content_cache", &record) == QVSL_SUCCESS)
        _sdkmgr_storage_audit_count(record, counter);
}

struct cache_state {
    sdkmgr_storage_interface* s;
    sdkmgr_storage* storage;
    qvsl_hashtable* pending;  // cache keys being fetched
    qvsl_thread_critsec* pending_lock;
};
// Written under the global lock before `g_open` is raised and after it is
// lowered; readers test `g_open` first.
constinit cache_state g_cache{};
constinit std::atomic<bool> g_open{false};
constinit std::atomic<bool> g_tried{false};  // set under the global lock

const class_row& class_of(const char* content_class) {
    for (const class_row& row : kClasses) {
        if (row.content_class == nullptr || qvsl_string_equal(row.content_class, content_class, 0)) return row;
    }
    return kClasses[0];
}

void send_status(const sdkmgr_cds_request* request, uint32_t status) {
    const status_event_record record = status_record_of(status, 0, 0);
    (void)status_send(request->callback, request->callback_data, record.head());  // the cache's statuses take no abort
}

bool schema_matches(sdkmgr_storage_interface* s, sdkmgr_storage* storage) {
    uint32_t count = 0;
    if (s->storage_field_count(storage, &count) != QVSL_SUCCESS || count != kFieldCount) return false;
    for (uint32_t i = 0; i < kFieldCount; ++i) {
        const char* name = nullptr;
        uint32_t type = 0;
        uint32_t flags = 0;
        if (s->storage_field_info(storage, i, &name, &type, &flags) != QVSL_SUCCESS ||
            !qvsl_string_equal(name, kSchema[i].name, 1) || type != kSchema[i].type || flags != kSchema[i].flags)
            return false;
    }
    return true;
}

qvsl_error_code storage_create(sdkmgr_storage_interface* s, sdkmgr_storage** out_storage) {
    sdkmgr_storage* storage = nullptr;
    qvsl_error_code code = s->storage_create(SDKMGR_CDS_CACHE_STORAGE, &storage);
    for (uint32_t i = 0; code == QVSL_SUCCESS && i < kFieldCount; ++i)
        code = s->storage_field_add(storage, kSchema[i].name, kSchema[i].type, kSchema[i].flags);
    if (code == QVSL_SUCCESS) code = s->storage_schema_commit(storage);
    if (code != QVSL_SUCCESS) {
        (void)s->storage_close(storage);  // NULL is accepted; the create's failure is the answer
        return QVSL_REPORT(code);
    }
    *out_storage = storage;
    return QVSL_SUCCESS;
}

// The record whose key equals `key`, or NULL.
sdkmgr_storage_record* record_find(const char* key) {
    sdkmgr_storage_interface* s = g_cache.s;
    sdkmgr_storage_record* pattern = nullptr;
    sdkmgr_storage_cursor* cursor = nullptr;
    sdkmgr_storage_record* found = nullptr;
    if (s->record_create(g_cache.storage, &pattern) == QVSL_SUCCESS &&
        s->record_set_string(pattern, kKeyField, key) == QVSL_SUCCESS &&
        s->storage_query(g_cache.storage, pattern, &cursor) == QVSL_SUCCESS &&
        s->cursor_next(cursor, &found) != QVSL_SUCCESS)
        found = nullptr;
    (void)s->cursor_release(cursor);   // NULL is accepted; ours
    (void)s->record_release(pattern);  // likewise
    return found;
}

void record_drop(sdkmgr_storage_record* record) {
    if (g_cache.s->record_delete(record) == QVSL_SUCCESS) content_audit_count(SDKMGR_AUDIT_DELETE);
}

// The lifetime of a cached item: the class default unless the request asks
// for less, but never below an hour.
int32_t lifetime_of(int32_t expiration, int32_t class_default) {
    if (expiration < 0 || expiration > class_default) return class_default;
    if (expiration < kShortestLifetime) return kShortestLifetime;
    return expiration;
}

// The record's bytes as the caller asked for them, in a new buffer.
qvsl_error_code value_read(sdkmgr_storage_record* record, uint8_t decode, const char* key, void** out_data,
                           uint32_t* out_size) {
    const void* value = nullptr;
    uint32_t size = 0;
    if (const qvsl_error_code code = g_cache.s->record_get_binary(record, kValueField, &value, &size)) return code;
    if (decode && size != 0) {
        void* decoded = nullptr;
        uint32_t decoded_size = 0;
        if (const qvsl_error_code code = qvsl_cds_decode_payload(value, size, &decoded, &decoded_size)) {
            QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_ERROR,
                     "Failed decoding response from CDS content cache. Deleting bad record (key: %s)", key);
            return code;
        }
        if (decoded != nullptr) {
            *out_data = decoded;
            *out_size = decoded_size;
            return QVSL_SUCCESS;
        }
    }
    // Not an envelope, or not to be opened: a copy with a terminator, like
    // the content client's own data.
    auto* copy = static_cast<char*>(qvsl_memory_alloc(static_cast<size_t>(size) + 1));
    if (copy == nullptr) return QVSL_REPORT(kNoMemory);
    if (size != 0) std::memcpy(copy, value, size);
    copy[size] = '\0';
    *out_data = copy;
    *out_size = size;
    return QVSL_SUCCESS;
}

const char* text_of_class(const sdkmgr_cds_request* request) {
    const char* text = nullptr;
    if (qvsl_hdo_qpath_get_text(request->request, "$class", nullptr, 0, &text) != QVSL_SUCCESS) return nullptr;
    return text;
}

// A fresh stored item for the key: 0 and its data, else a miss (a record
// that has expired or cannot be read is deleted on the way).
qvsl_error_code fresh_item(const sdkmgr_cds_request* request, const char* key, uint8_t decode, void** out_data,
                           uint32_t* out_size) {
    sdkmgr_storage_record* record = record_find(key);
    if (record == nullptr) return kMiss;
    uint32_t stamp = 0;
    qvsl_packed_time now = 0;
    int64_t age = 0;
    qvsl_error_code code = kMiss;
    if (g_cache.s->record_get_integer(record, kTimestampField, &stamp) != QVSL_SUCCESS ||
        qvsl_time_packed_now(&now) != QVSL_SUCCESS || qvsl_time_packed_diff(stamp, now, &age) != QVSL_SUCCESS) {
        // No age, no answer: the record can never be served.
        record_drop(record);
    } else if (age >= lifetime_of(request->cache_expiration, class_of(text_of_class(request)).lifetime)) {
        content_audit_count(SDKMGR_AUDIT_EXPIRE);
        record_drop(record);
    } else if (const qvsl_error_code read = value_read(record, decode, key, out_data, out_size); read == QVSL_SUCCESS) {
        code = QVSL_SUCCESS;
    } else if (read != kNoMemory) {
        record_drop(record);
    }
    (void)g_cache.s->record_release(record);  // ours
    return code;
}

}  // namespace

void _sdkmgr_cds_cache_first_use(void) {
    if (g_tried) return;
    g_tried = true;
    (void)_sdkmgr_cds_cache_init();  // a closed cache is a working state: items come from the service
}

namespace {

// The storage provider is going away: the cache closes, and its next use
// opens it again over whichever provider is registered then.
void close_with_provider() { (void)_sdkmgr_cds_shutdown(); }  // answers 0

}  // namespace

qvsl_error_code _sdkmgr_cds_cache_init(void) {
    if (g_open.load(std::memory_order_acquire)) return QVSL_SUCCESS;
    void* table = nullptr;
    if (const qvsl_error_code code = _sdkmgr_storage_interface_get(&table)) return code;  // no storage provider
    auto* s = static_cast<sdkmgr_storage_interface*>(table);

    sdkmgr_storage* storage = nullptr;
    qvsl_error_code code = s->storage_open(SDKMGR_CDS_CACHE_STORAGE, &storage);
    if (code == QVSL_SUCCESS && !schema_matches(s, storage)) {
        (void)s->storage_drop(storage);  // a failed drop shows in the create that follows
        code = kMiss;
    }
    if (code != QVSL_SUCCESS) {
        (void)s->storage_close(storage);  // NULL is accepted
        storage = nullptr;
        code = storage_create(s, &storage);
    }
    qvsl_thread_critsec* lock = nullptr;
    qvsl_hashtable* pending = nullptr;
    if (code == QVSL_SUCCESS) code = qvsl_thread_critsec_create(&lock);
    if (code == QVSL_SUCCESS)
        code = qvsl_hashtable_create(&pending, kPendingBuckets, QVSL_HASHTABLE_THREADSAFE | QVSL_HASHTABLE_CASE_SENSITIVE,
                                     nullptr);
    if (code != QVSL_SUCCESS) {
        (void)qvsl_thread_critsec_delete(lock);  // NULL is accepted
        (void)s->storage_close(storage);        // likewise
        (void)s->free(s);                       // our own copy
        return QVSL_REPORT(code);
    }
    g_cache = {s, storage, pending, lock};
    g_open.store(true, std::memory_order_release);
    _sdkmgr_storage_stop_hook_add(close_with_provider);
    return QVSL_SUCCESS;
}

uint8_t _sdkmgr_cds_cache_is_open(void) { return g_open.load(std::memory_order_acquire) ? 1 : 0; }

sdkmgr_storage* _sdkmgr_cds_cache_storage(const sdkmgr_storage_interface** out_table) {
    if (!g_open.load(std::memory_order_acquire)) return nullptr;
    if (out_table != nullptr) *out_table = g_cache.s;
    return g_cache.storage;
}

qvsl_error_code _sdkmgr_cds_shutdown(void) {
    g_tried.store(false, std::memory_order_release);
    if (!g_open.exchange(false, std::memory_order_acq_rel)) return QVSL_SUCCESS;
    // A clean-up or flush the storage exports started on this storage ends first.
    (void)_sdkmgr_storage_workers_stop(g_cache.storage);  // answers 0
    (void)qvsl_thread_critsec_delete(g_cache.pending_lock);  // ours; nothing else holds it now
    (void)qvsl_hashtable_delete(g_cache.pending);           // likewise
    (void)g_cache.s->storage_close(g_cache.storage);        // a close only frees the handle
    (void)g_cache.s->free(g_cache.s);                       // our own copy
    g_cache = {};
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_cds_cache_key_make(const sdkmgr_cds_request* request, char** out_key) {
    if (request == nullptr || request->request == nullptr || out_key == nullptr) return QVSL_REPORT(kInvalidArg);
    // The tag names a variant the service may ignore: requests that differ
    // only in it share one entry. A copy keeps the caller's node untouched.
    hdo_node* copy = nullptr;
    if (const qvsl_error_code code = qvsl_hdo_clone(request->request, &copy, 1)) return QVSL_REPORT(code);
    // The first tag only: a second one, were there one, still tells two entries apart.
    (void)qvsl_hdo_value_take(copy, "tag", 0, nullptr);  // a node without a tag is keyed whole
    char* xml = nullptr;
    qvsl_error_code code = qvsl_hdo_to_xml(copy, "REQUEST", 0, 0, &xml);
    qvsl_md5_context md5;
    if (code == QVSL_SUCCESS) code = qvsl_md5_init(&md5);
    if (code == QVSL_SUCCESS) code = qvsl_md5_update(&md5, xml, std::strlen(xml));
    if (code == QVSL_SUCCESS) code = qvsl_md5_final(&md5);
    if (xml != nullptr) (void)qvsl_hdo_free_text(xml);  // ours
    (void)qvsl_hdo_release(copy);                        // likewise
    if (code != QVSL_SUCCESS) return QVSL_REPORT(code);
    char* key = qvsl_string_dup(md5.hex);
    if (key == nullptr) return QVSL_REPORT(kNoMemory);
    *out_key = key;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_cds_cache_lookup(sdkmgr_cds_request* request, uint8_t decode, void** out_data,
                                         uint32_t* out_size) {
    if (request == nullptr || out_data == nullptr || out_size == nullptr) return QVSL_REPORT(kInvalidArg);
    if (!g_open.load(std::memory_order_acquire) || request->from_cache) return kMiss;
    send_status(request, QVSDK_STATUS_CACHE_LOOKUP);
    bool waiting = false;
    uint32_t waited_from = 0;  // milliseconds, modulo 2^32
    for (;;) {
        char* key = nullptr;
        if (const qvsl_error_code code = _sdkmgr_cds_cache_key_make(request, &key)) return code;
        content_audit_count(SDKMGR_AUDIT_TOTAL);
        if (fresh_item(request, key, decode, out_data, out_size) == QVSL_SUCCESS) {
            qvsl_string_free(key);
            content_audit_count(SDKMGR_AUDIT_HITS);
            send_status(request, QVSDK_STATUS_CACHE_HIT);
            return QVSL_SUCCESS;
        }
        content_audit_count(SDKMGR_AUDIT_MISS);
        bool contended = false;
        bool owner = false;
        {
            qvsl::lock_guard guard(g_cache.pending_lock);
            if (qvsl_hashtable_lookup(g_cache.pending, key, nullptr, nullptr) == QVSL_SUCCESS)
                contended = true;
            else
                owner = qvsl_hashtable_insert(g_cache.pending, key, nullptr, 0, 0) == QVSL_SUCCESS;
        }
        if (contended) {
            content_audit_count(SDKMGR_AUDIT_CONTEND);
            if (!waiting) {
                waiting = true;
                waited_from = static_cast<uint32_t>(qvsl_time_microseconds() / 1000);
            }
            bool gone = false;
            while (!gone) {
                if (static_cast<uint32_t>(qvsl_time_microseconds() / 1000) - waited_from >= kPendingWaitMs) break;
                (void)qvsl_thread_sleep(kPendingPollMs);  // a sleep cannot fail
                qvsl::lock_guard guard(g_cache.pending_lock);
                gone = qvsl_hashtable_lookup(g_cache.pending, key, nullptr, nullptr) != QVSL_SUCCESS;
            }
            if (gone) {
                qvsl_string_free(key);
                continue;  // the other request has normally stored the item by now
            }
            // Waited long enough: fetch without claiming the other's key.
        }
        qvsl_string_free(request->cache_key);
        request->cache_key = key;
        request->pending_owner = owner ? 1 : 0;
        send_status(request, QVSDK_STATUS_CACHE_MISS);
        return kMiss;
    }
}

qvsl_error_code _sdkmgr_cds_cache_store(sdkmgr_cds_request* request, const void* data, uint32_t size) {
    if (request == nullptr) return QVSL_REPORT(kInvalidArg);
    if (!g_open.load(std::memory_order_acquire) || request->from_cache || request->cache_expiration == 0)
        return QVSL_SUCCESS;
    if (request->cache_key == nullptr) return QVSL_REPORT(kNotFound);
    sdkmgr_storage_interface* s = g_cache.s;
    qvsl_packed_time now = 0;
    sdkmgr_storage_record* record = nullptr;
    qvsl_error_code code = qvsl_time_packed_now(&now);
    if (code == QVSL_SUCCESS) code = s->record_create(g_cache.storage, &record);
    if (code == QVSL_SUCCESS) code = s->record_set_string(record, kKeyField, request->cache_key);
    if (code == QVSL_SUCCESS) code = s->record_set_binary(record, kValueField, data, size);
    if (code == QVSL_SUCCESS) code = s->record_set_integer(record, kTimestampField, now);
    if (code == QVSL_SUCCESS) code = s->record_insert(record);
    if (code == QVSL_SUCCESS) content_audit_count(SDKMGR_AUDIT_WRITE);
    (void)s->record_release(record);  // NULL is accepted; ours
    return QVSL_REPORT(code);
}

void _sdkmgr_cds_cache_pending_release(sdkmgr_cds_request* request) {
    if (request == nullptr || request->cache_key == nullptr) return;
    if (request->pending_owner && g_open.load(std::memory_order_acquire)) {
        qvsl::lock_guard guard(g_cache.pending_lock);
        (void)qvsl_hashtable_remove(g_cache.pending, request->cache_key);  // absent only after a failed insert
    }
    request->pending_owner = 0;
    qvsl_string_free(request->cache_key);
    request->cache_key = nullptr;
}
