// The host-name cache: one hash table of entries under the cache lock, each
// entry a reference-counted block whose own spin lock guards its index.

#include "qvsl_http_hostname.h"

#include <cstring>

#include "qvsl_atomic.h"
#include "qvsl_checked.h"
#include "qvsl_hashtable.h"
#include "qvsl_lock.h"
#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"
#include "qvsl_time.h"

// One cached resolution: the addresses of a host, handed out in turn.
struct qvsl_http_hostname_entry {
    uint32_t lock;  // spin-lock word over `index`
    uint32_t references;
    uint32_t count;
    uint32_t index;
    qvsl_packed_time expiry;
    char** addresses;  // `count` texts inside `text`
    char* text;
};

namespace {

// Part of the HTTP client: its errors and log lines carry the client's name.
constexpr char kModule[] = "qvsl_http";

constexpr uint32_t kValidationLog = 34;

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_HTTP, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_HTTP, QVSL_CODE_NO_MEMORY);

constexpr uint32_t kResolveBufferSize = 1024;

using entry = qvsl_http_hostname_entry;

constinit qvsl_hashtable* g_hostname_cache = nullptr;
constinit qvsl_hashtable* g_bad_addresses = nullptr;
constinit qvsl_thread_critsec* g_cache_lock = nullptr;

void entry_release(entry* e) {
    uint32_t left = 1;
    (void)qvsl_atomic_decrement(&e->references, &left);  // a valid word never fails
    if (left == 0) qvsl_memory_free(e);
}

void entry_free_value(void* value, uint32_t) { entry_release(static_cast<entry*>(value)); }

// One block: the header, the address pointers (one per comma, plus one) and
// the list text cut at every ",".
entry* entry_create(const char* list, uint32_t lifetime_minutes) {
    const size_t length = std::strlen(list);
    size_t slots = 1;
    for (const char* p = list; *p != '\0'; ++p) slots += (*p == ',');
    size_t size = 0;
    if (!qvsl::multiply(size, slots, sizeof(char*)) || !qvsl::add(size, size, sizeof(entry)) ||
        !qvsl::add(size, size, length) || !qvsl::add(size, size, size_t{1})) {
        return nullptr;
    }
    auto* e = static_cast<entry*>(qvsl_memory_alloc(size));
    if (e == nullptr) return nullptr;
    std::memset(e, 0, sizeof *e);
    e->addresses = reinterpret_cast<char**>(e + 1);
    e->text = reinterpret_cast<char*>(e->addresses + slots);
    std::memcpy(e->text, list, length + 1);
    e->references = 1;
    char* start = e->text;
    for (char* p = e->text;; ++p) {
        if (*p == ',' || *p == '\0') {
            const bool end = *p == '\0';
            *p = '\0';
            if (*start != '\0') e->addresses[e->count++] = start;
            if (end) break;
            start = p + 1;
        }
    }
    qvsl_packed_time now = 0;
    if (qvsl_time_packed_now(&now) != QVSL_SUCCESS ||
        qvsl_time_packed_add(now, static_cast<uint64_t>(lifetime_minutes) * 60u, &e->expiry) != QVSL_SUCCESS) {
        e->expiry = 0;  // no clock: the entry is stale at once and serves this call only
    }
    return e;
}

bool is_bad(const char* address) {
    return qvsl_hashtable_lookup(g_bad_addresses, address, nullptr, nullptr) == QVSL_SUCCESS;
}

// The answer into the caller's buffer: an address that does not fit would
// be another address once cut.
QVSL_MUST_USE qvsl_error_code answer(const char* address, char* out, size_t size) {
    if (std::strlen(address) >= size) return QVSL_REPORT(kInvalidArg);
    std::memcpy(out, address, std::strlen(address) + 1);
    return QVSL_SUCCESS;
}

// The next good address of a cached entry, or null.
const char* next_cached_address(entry* e) {
    qvsl_packed_time now = 0;
    if (qvsl_time_packed_now(&now) != QVSL_SUCCESS) return nullptr;
    for (uint32_t tries = 0; tries < e->count; ++tries) {
        const char* address = nullptr;
        (void)qvsl_atomic_spinlock(&e->lock);  // a valid word never fails
        if (now < e->expiry) {
            e->index = (e->index + 1 == e->count) ? 0 : e->index + 1;
            address = e->addresses[e->index];
        }
        qvsl_atomic_spinunlock(&e->lock);
        if (address == nullptr) return nullptr;  // expired
        if (*address == '\0' || is_bad(address)) continue;
        return address;
    }
    return nullptr;
}

entry* cached_entry(const char* host) {
    qvsl::lock_guard guard(g_cache_lock);
    void* value = nullptr;
    if (qvsl_hashtable_lookup(g_hostname_cache, host, &value, nullptr) != QVSL_SUCCESS || value == nullptr) {
        return nullptr;
    }
    auto* cached = static_cast<entry*>(value);
    (void)qvsl_atomic_increment(&cached->references, nullptr);  // a valid word never fails
    return cached;
}

}  // namespace

namespace qvsl::http {

qvsl_error_code hostname_cache_create() {
    qvsl_error_code result = qvsl_hashtable_create(&g_hostname_cache, 512, QVSL_HASHTABLE_FREE_REPLACED,
                                                   entry_free_value);
    if (result == QVSL_SUCCESS) {
        result = qvsl_hashtable_create(&g_bad_addresses, 16, QVSL_HASHTABLE_THREADSAFE | QVSL_HASHTABLE_FREE_REPLACED,
                                       nullptr);
    }
    if (result == QVSL_SUCCESS) result = qvsl_thread_critsec_create(&g_cache_lock);
    if (result != QVSL_SUCCESS) (void)hostname_cache_delete();  // the create's own failure is the one reported
    return result;
}

qvsl_error_code hostname_cache_delete() {
    // Each is deleted even when one before it fails; the first failure is the one reported.
    qvsl_error_code result = qvsl_hashtable_delete(g_hostname_cache);
    const qvsl_error_code bad = qvsl_hashtable_delete(g_bad_addresses);
    const qvsl_error_code lock = qvsl_thread_critsec_delete(g_cache_lock);
    if (result == QVSL_SUCCESS) result = bad != QVSL_SUCCESS ? bad : lock;
    g_hostname_cache = g_bad_addresses = nullptr;
    g_cache_lock = nullptr;
    return result;
}

void mark_bad_address(const char* address) {
    if (is_bad(address)) return;
    // A set that cannot take the address only loses the hint.
    (void)qvsl_hashtable_insert(g_bad_addresses, address, nullptr, 0, 0);
}

qvsl_error_code resolve_address(resolve_fn resolve, uint32_t lifetime_minutes, const char* host, char* out,
                                size_t size) {
    if (resolve == nullptr) return answer(host, out, size);
    if (entry* cached = cached_entry(host)) {
        const char* address = next_cached_address(cached);
        const qvsl_error_code result = address != nullptr ? answer(address, out, size) : QVSL_SUCCESS;
        entry_release(cached);
        if (address != nullptr) return result;
    }

    char list[kResolveBufferSize];
    list[0] = '\0';
    if (resolve(host, list, sizeof list) != QVSL_SUCCESS) {
        QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_WARNING, "Hostname Resolve: %s -> Failed", host);
        return answer(host, out, size);
    }
    list[sizeof list - 1] = '\0';
    QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_DEBUG, "Hostname Resolve: %s -> %s", host, list);
    QVSL_LOG(kValidationLog, QVSL_LOG_LEVEL_INFO, "Hostname Resolve: %s -> %s", host, list);
    entry* fresh = entry_create(list, lifetime_minutes);
    if (fresh == nullptr) return QVSL_REPORT(kNoMemory);
    for (uint32_t i = 0; i < fresh->count; ++i) {
        (void)qvsl_hashtable_remove(g_bad_addresses, fresh->addresses[i]);  // absent is fine
    }
    const qvsl_error_code result = answer(fresh->count > 0 ? fresh->addresses[0] : host, out, size);
    qvsl_error_code inserted;
    {
        qvsl::lock_guard guard(g_cache_lock);
        inserted = qvsl_hashtable_insert(g_hostname_cache, host, fresh, sizeof *fresh, 0);
    }
    if (inserted != QVSL_SUCCESS) {
        entry_release(fresh);
        return QVSL_REPORT(kNoMemory);
    }
    return result;
}

}  // namespace qvsl::http
