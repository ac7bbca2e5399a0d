// The query cache before a request set is sent: each request looked up,
// fresh answers taken out of the batch, stale ones with a revision sent for
// a revision check, keys in flight shared between sets, and chained requests
// resolved from cached inputs.
//
// In-flight keys: a set that misses enters its key as the owner; another
// set that misses the same key waits until the owner's execute releases it,
// unless it owns keys itself (two owners waiting on each other would never
// end). Every wait has a deadline, after which the request is simply sent.
#include <cstring>

#include "qvsl_hashtable.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_lock.h"
#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_qvsp.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_stringmap.h"
#include "qvsl_thread.h"
#include "qvsl_time.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_impl_qvsp_cache.h"
#include "sdkmgr_impl_qvsp_cache_state.h"
#include "sdkmgr_impl_qvsp_requests.h"
#include "sdkmgr_lookup_status.h"
#include "sdkmgr_storage_workers.h"

namespace {

constexpr char kModule[] = "sdkmgr_impl_qvsp_cache_lookup";

using namespace sdkmgr;

constexpr uint32_t kSetTableBuckets = 16;
constexpr uint64_t kInflightDeadlineUs = 30ull * 1000 * 1000;  // past it, a waiter sends its request itself
constexpr uint32_t kLongestNapMs = 50;
constexpr int32_t kCodeSingleMatch = 10000;
constexpr int32_t kCodeMultipleMatch = 10001;

// The inputs whose matched TUI a chained request takes, in order.
constexpr const char* kTuiPaths[] = {"MATCH/MATCH_LOCATOR/TUI", "SEARCH_MATCH/MATCH_LOCATOR/TUI",
                                     "ALBUM_MATCH/ALBUM_LOCATOR/TUI", "DVD_MATCH/DVD_LOCATOR/TUI", "TUI",
                                     "IDRELATION/TUI"};

void release_answer(void* value, uint32_t) {
    (void)qvsl_hdo_release(static_cast<hdo_node*>(value));  // the table's own reference
}

bool cache_open() { return cache_state().storage.load(std::memory_order_acquire) != nullptr; }

// Under the in-flight lock: does the set own any key now?
bool owns_keys_locked(sdkmgr_lookup_request_set* set) {
    query_cache_state& c = cache_state();
    for (uint32_t i = 0; set->cache_keys != nullptr; ++i) {
        const char* key = nullptr;
        if (qvsl_stringmap_get_by_index(set->cache_keys, i, nullptr, &key) != QVSL_SUCCESS) break;
        void* owner = nullptr;
        if (qvsl_hashtable_lookup(c.inflight, key, &owner, nullptr) == QVSL_SUCCESS && owner == set) return true;
    }
    return false;
}

enum class inflight { owner, sender, waiter };

// Enters the key for the set, or says whether the set must wait for another.
inflight claim(sdkmgr_lookup_request_set* set, const char* key) {
    query_cache_state& c = cache_state();
    qvsl::lock_guard guard(c.inflight_lock);
    void* owner = nullptr;
    if (qvsl_hashtable_lookup(c.inflight, key, &owner, nullptr) == QVSL_SUCCESS)
        return owner == set || owns_keys_locked(set) ? inflight::sender : inflight::waiter;
    if (qvsl_hashtable_insert(c.inflight, key, set, sizeof *set, 0) != QVSL_SUCCESS) return inflight::sender;
    c.inflight_count.fetch_add(1, std::memory_order_acq_rel);
    return inflight::owner;
}

// Under the in-flight lock: removes the key when the set owns it.
void release_locked(sdkmgr_lookup_request_set* set, const char* key) {
    query_cache_state& c = cache_state();
    void* owner = nullptr;
    if (qvsl_hashtable_lookup(c.inflight, key, &owner, nullptr) != QVSL_SUCCESS || owner != set) return;
    if (qvsl_hashtable_remove(c.inflight, key) == QVSL_SUCCESS) c.inflight_count.fetch_sub(1, std::memory_order_acq_rel);
}

bool in_flight(const char* key) {
    query_cache_state& c = cache_state();
    qvsl::lock_guard guard(c.inflight_lock);
    return qvsl_hashtable_lookup(c.inflight, key, nullptr, nullptr) == QVSL_SUCCESS;
}

// Sleeps while another set fetches the key; false when the deadline passed.
bool wait_for(const char* key) {
    query_cache_state& c = cache_state();
    c.inflight_count.fetch_add(1, std::memory_order_acq_rel);
    const uint64_t start = qvsl_time_microseconds();
    bool gone = false;
    while (!(gone = !in_flight(key)) && qvsl_time_microseconds() - start < kInflightDeadlineUs) {
        uint32_t nap = c.inflight_count.load(std::memory_order_acquire);
        if (nap == 0) nap = 1;
        if (nap > kLongestNapMs) nap = kLongestNapMs;
        (void)qvsl_thread_sleep(nap);  // sleep cannot fail
    }
    c.inflight_count.fetch_sub(1, std::memory_order_acq_rel);
    return gone;
}

void delete_record(const sdkmgr_storage_interface* s, sdkmgr_storage_record* record, sdkmgr_storage_audit* audit) {
    if (s->record_delete(record) == QVSL_SUCCESS) _sdkmgr_storage_audit_count(audit, SDKMGR_AUDIT_DELETE);
}

// The stored answer of the key, when fresh or due for a revision check.
hdo_node* stored_answer(sdkmgr_lookup_request_set* set, const sdkmgr_cache_policy* policy, const char* key,
                        sdkmgr_storage_audit* audit, bool* out_revision_check) {
    const sdkmgr_storage_interface* s = nullptr;
    if (_sdkmgr_lookup_qvsp_cache_storage(&s) == nullptr) return nullptr;
    sdkmgr_storage_record* record = nullptr;
    if (_sdkmgr_lookup_qvsp_cache_find(key, &record) != QVSL_SUCCESS) return nullptr;
    int64_t age = 0;
    bool keep = _sdkmgr_lookup_qvsp_cache_read(record, nullptr, &age) == QVSL_SUCCESS &&
                age < _sdkmgr_lookup_qvsp_cache_life_limit(set->cache_expiration, policy->expiry);
    *out_revision_check = false;
    if (!keep) {
        _sdkmgr_storage_audit_count(audit, SDKMGR_AUDIT_EXPIRE);
        if (policy->revision_path != nullptr && set->cache_expiration != 0) {
            _sdkmgr_storage_audit_count(audit, SDKMGR_AUDIT_REVCHK);
            *out_revision_check = keep = true;
        } else {
            delete_record(s, record, audit);
        }
    }
    hdo_node* answer = nullptr;
    if (keep && _sdkmgr_lookup_qvsp_cache_read(record, &answer, nullptr) != QVSL_SUCCESS) {
        QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_ERROR,
                 "Failed decoding response from QVSP query cache. Deleting bad record (key: %s)", key);
        delete_record(s, record, audit);
        answer = nullptr;
    }
    (void)s->record_release(record);  // a release only frees
    return answer;
}

qvsl_error_code lookup_once(sdkmgr_lookup_request_set* set, const char* ident, const char* lookup_type,
                            const sdkmgr_cache_policy* policy, sdkmgr_storage_audit* audit, bool* out_again) {
    *out_again = false;
    _sdkmgr_storage_audit_count(audit, SDKMGR_AUDIT_TOTAL);
    hdo_node* request = nullptr;
    if (const qvsl_error_code code = qvsl_qvsp_request_find(set->connection, ident, &request)) return code;
    cache_status(set, QVSDK_STATUS_CACHE_LOOKUP);
    char key[SDKMGR_CACHE_KEY_SIZE];
    qvsl_error_code code =
        _sdkmgr_lookup_qvsp_cache_key(lookup_type, request, cache_language(set), set->client_string, key);
    if (code != QVSL_SUCCESS) {
        (void)qvsl_hdo_release(request);  // our own reference
        return code;
    }
    bool revision_check = false;
    if (hdo_node* answer = stored_answer(set, policy, key, audit, &revision_check)) {
        _sdkmgr_storage_audit_count(audit, SDKMGR_AUDIT_HITS);
        code = cache_keep_answer(set, ident, answer);
        if (code == QVSL_SUCCESS) {
            // A stale answer stays for the service to confirm; a failed
            // revision makes it a plain hit.
            if (!revision_check || _sdkmgr_lookup_qvsp_cache_add_rev(request, lookup_type, answer) != QVSL_SUCCESS ||
                cache_keep_key(set, ident, key) != QVSL_SUCCESS)
                cache_take_out(set, ident);
            cache_status(set, QVSDK_STATUS_CACHE_HIT);
        }
        (void)qvsl_hdo_release(answer);  // the set's table holds its own reference
        if (code == QVSL_SUCCESS) {
            (void)qvsl_hdo_release(request);  // our own reference
            return QVSL_SUCCESS;
        }
    }
    (void)qvsl_hdo_release(request);  // our own reference
    _sdkmgr_storage_audit_count(audit, SDKMGR_AUDIT_MISS);
    const inflight claimed = claim(set, key);
    if (claimed == inflight::owner) {
        // Another set may have stored the answer and released the key between
        // the miss above and the claim: look once more before asking the
        // service, and read it as a hit when it is there.
        bool late_revision = false;
        if (hdo_node* late = stored_answer(set, policy, key, audit, &late_revision)) {
            {
                qvsl::lock_guard guard(cache_state().inflight_lock);
                release_locked(set, key);
            }
            (void)qvsl_hdo_release(late);  // a live node: the release cannot refuse
            *out_again = true;
            return QVSL_SUCCESS;
        }
    }
    if (claimed == inflight::waiter) {
        _sdkmgr_storage_audit_count(audit, SDKMGR_AUDIT_CONTEND);
        if (wait_for(key)) {
            *out_again = true;  // the other set has normally stored the answer by now
            return QVSL_SUCCESS;
        }
    }
    if (const qvsl_error_code kept = cache_keep_key(set, ident, key)) {
        // A key the set does not record would never be released.
        if (claimed == inflight::owner) {
            qvsl::lock_guard guard(cache_state().inflight_lock);
            release_locked(set, key);
        }
        return kept;
    }
    cache_status(set, QVSDK_STATUS_CACHE_MISS);
    return kNotFoundWarning;
}

}  // namespace

namespace sdkmgr {

qvsl_error_code cache_keep_answer(sdkmgr_lookup_request_set* set, const char* ident, hdo_node* answer) {
    if (set->cached_responses == nullptr) {
        if (const qvsl_error_code code =
                qvsl_hashtable_create(&set->cached_responses, kSetTableBuckets,
                                      QVSL_HASHTABLE_CASE_SENSITIVE | QVSL_HASHTABLE_FREE_REPLACED, release_answer))
            return code;
    }
    if (const qvsl_error_code code = qvsl_hdo_addref(answer)) return code;
    const qvsl_error_code code = qvsl_hashtable_insert(set->cached_responses, ident, answer, sizeof(hdo_node*), 0);
    if (code != QVSL_SUCCESS) (void)qvsl_hdo_release(answer);  // the reference the table did not take
    return code;
}

qvsl_error_code cache_keep_key(sdkmgr_lookup_request_set* set, const char* ident, const char* key) {
    if (set->cache_keys == nullptr) {
        if (const qvsl_error_code code =
                qvsl_stringmap_create(&set->cache_keys, kSetTableBuckets, QVSL_HASHTABLE_CASE_SENSITIVE))
            return code;
    }
    return qvsl_stringmap_set(set->cache_keys, ident, key);
}

void cache_take_out(sdkmgr_lookup_request_set* set, const char* ident) {
    if (qvsl_qvsp_request_remove(set->connection, ident, nullptr) == QVSL_SUCCESS && set->pending > 0) --set->pending;
}

void cache_status(sdkmgr_lookup_request_set* set, uint32_t status) {
    const status_event_record record = status_record_of(status, 0, 0);
    (void)status_send(set->callback, set->callback_data, record.head());  // the cache's statuses cannot abort
}

const char* cache_language(sdkmgr_lookup_request_set* set) {
    const char* language = nullptr;
    if (qvsl_qvsp_get_format(set->connection, &language, nullptr) != QVSL_SUCCESS) return nullptr;
    return language;
}

}  // namespace sdkmgr

qvsl_error_code _sdkmgr_lookup_qvsp_cache_lookup(sdkmgr_lookup_request_set* set, const char* ident) {
    if (set == nullptr || ident == nullptr) return QVSL_REPORT(kInvalidArg);
    if (!cache_open()) return kNotInitialized;
    const char* type = nullptr;
    if (const qvsl_error_code code = qvsl_stringmap_get(set->ident_map, ident, &type)) return code;
    const sdkmgr_cache_policy* policy = nullptr;
    if (const qvsl_error_code code = _sdkmgr_lookup_qvsp_cache_policy_get(type, &policy)) return code;
    sdkmgr_storage_audit* audit = nullptr;
    (void)_sdkmgr_storage_audit_get(type, &audit);  // without a record nothing is counted
    for (;;) {
        bool again = false;
        const qvsl_error_code code = lookup_once(set, ident, type, policy, audit, &again);
        if (!again) return code;
    }
}

qvsl_error_code _sdkmgr_lookup_qvsp_cache_prepass(sdkmgr_lookup_request_set* set) {
    if (set == nullptr) return QVSL_REPORT(kInvalidArg);
    if (!cache_open() || set->nocache || set->ident_map == nullptr) return QVSL_SUCCESS;
    bool chained = false;
    for (uint32_t i = 0;; ++i) {
        const char* ident = nullptr;
        const char* type = nullptr;
        if (qvsl_stringmap_get_by_index(set->ident_map, i, &ident, &type) != QVSL_SUCCESS) break;
        const char* plain = _sdkmgr_lookup_qvsp_cache_chained_plain(type);
        const sdkmgr_cache_policy* policy = nullptr;
        if (_sdkmgr_lookup_qvsp_cache_policy_get(plain != nullptr ? plain : type, &policy) != QVSL_SUCCESS) break;
        if (plain != nullptr) {
            chained = true;
        } else if (!policy->never_cached) {
            (void)_sdkmgr_lookup_qvsp_cache_lookup(set, ident);  // a miss is sent; nothing else to do
        }
    }
    if (chained) return _sdkmgr_lookup_qvsp_chained_resolve(set);
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_lookup_qvsp_cache_add_rev(hdo_node* request, const char* lookup_type, hdo_node* answer) {
    if (request == nullptr || lookup_type == nullptr || answer == nullptr) return QVSL_REPORT(kInvalidArg);
    const sdkmgr_cache_policy* policy = nullptr;
    if (const qvsl_error_code code = _sdkmgr_lookup_qvsp_cache_policy_get(lookup_type, &policy)) return code;
    if (policy->revision_path == nullptr) return kNotFoundWarning;
    hdo_node* rev = nullptr;
    if (qvsl_hdo_qpath_get_node(answer, policy->revision_path, nullptr, 0, &rev) != QVSL_SUCCESS) return kNotFoundWarning;
    const char* level = nullptr;
    const char* tag = nullptr;
    qvsl_error_code code = kNotFoundWarning;
    if (qvsl_hdo_qpath_get_text(rev, "$LEVEL", nullptr, 0, &level) == QVSL_SUCCESS &&
        qvsl_hdo_qpath_get_text(rev, "$TAG", nullptr, 0, &tag) == QVSL_SUCCESS && level != nullptr &&
        tag != nullptr) {
        code = _sdkmgr_qvsp_request_set_data(request, lookup_type, "qvsdk_lookup_data_rev", level, 1);
        if (code == QVSL_SUCCESS)
            code = _sdkmgr_qvsp_request_set_data(request, lookup_type, "qvsdk_lookup_data_rev_tag", tag, 1);
    }
    (void)qvsl_hdo_release(rev);  // our own reference
    return code;
}

qvsl_error_code _sdkmgr_lookup_qvsp_chained_set_input(hdo_node* input_answer, hdo_node* request) {
    if (input_answer == nullptr || request == nullptr) return QVSL_REPORT(kInvalidArg);
    hdo_node* tui = nullptr;
    for (const char* path : kTuiPaths) {
        if (qvsl_hdo_qpath_get_node(input_answer, path, nullptr, 0, &tui) == QVSL_SUCCESS) break;
        tui = nullptr;
    }
    if (tui == nullptr) return kNotFoundWarning;
    (void)qvsl_hdo_child_remove(request, "INPUT_LOCATOR", 0, nullptr);  // a request without one simply has none
    qvsl_error_code code = qvsl_hdo_child_add(request, "TUI", tui, 0);
    (void)qvsl_hdo_release(tui);  // the request holds its own copy
    if (code == QVSL_SUCCESS) code = qvsl_hdo_attribute_set(request, "INPUT", "TUI_ID");
    return code;
}

qvsl_error_code _sdkmgr_lookup_qvsp_chained_not_found(sdkmgr_lookup_request_set* set, const char* ident) {
    if (set == nullptr || ident == nullptr) return QVSL_REPORT(kInvalidArg);
    hdo_node* response = nullptr;
    if (const qvsl_error_code code = qvsl_hdo_create(&response)) return code;
    hdo_node* error = nullptr;
    qvsl_error_code code = qvsl_hdo_attribute_set(response, "CODE", "50002");
    if (code == QVSL_SUCCESS) code = qvsl_hdo_attribute_set(response, "SCOPE", "REQUEST");
    if (code == QVSL_SUCCESS) code = qvsl_hdo_attribute_set(response, "IDENT", ident);
    if (code == QVSL_SUCCESS) code = qvsl_hdo_create(&error);
    if (code == QVSL_SUCCESS) code = qvsl_hdo_value_add_text(error, "RETRY", "N", 0, nullptr);
    if (code == QVSL_SUCCESS) code = qvsl_hdo_value_add_text(error, "MESSAGE", "QVSP: Chained input not found", 0, nullptr);
    if (code == QVSL_SUCCESS) code = qvsl_hdo_value_add_text(error, "CODE", "50002", 0, nullptr);
    if (code == QVSL_SUCCESS) code = qvsl_hdo_child_add(response, "ERROR", error, 0);
    (void)qvsl_hdo_release(error);  // the response holds it; NULL accepted
    if (code == QVSL_SUCCESS) code = cache_keep_answer(set, ident, response);
    (void)qvsl_hdo_release(response);  // the set's table holds its own reference
    if (code == QVSL_SUCCESS) cache_take_out(set, ident);
    return code;
}

namespace {

// One chained request: made plain from its cached input (its entry then
// moves to the end of the ident map), answered locally, or left to the
// service.
qvsl_error_code resolve_chained(sdkmgr_lookup_request_set* set, const char* ident, const char* plain,
                                bool* out_moved) {
    *out_moved = false;
    hdo_node* request = nullptr;
    if (const qvsl_error_code code = qvsl_qvsp_request_find(set->connection, ident, &request)) return code;
    const char* input_ident = nullptr;
    qvsl_error_code code = qvsl_hdo_qpath_get_text(request, "INPUT_LOCATOR/$IDENT", nullptr, 0, &input_ident);
    if (code == QVSL_SUCCESS && input_ident == nullptr) code = kNotFoundWarning;
    void* input = nullptr;
    if (code != QVSL_SUCCESS || set->cached_responses == nullptr ||
        qvsl_hashtable_lookup(set->cached_responses, input_ident, &input, nullptr) != QVSL_SUCCESS) {
        (void)qvsl_hdo_release(request);  // our own reference; without a cached input the service resolves it
        return code;
    }
    const char* input_code = nullptr;
    int32_t status = 0;
    if (qvsl_hdo_attribute_get(static_cast<hdo_node*>(input), "CODE", &input_code) == QVSL_SUCCESS &&
        input_code != nullptr)
        status = qvsl_string_to_int(input_code);
    if ((status == kCodeSingleMatch || status == kCodeMultipleMatch) &&
        _sdkmgr_lookup_qvsp_chained_set_input(static_cast<hdo_node*>(input), request) == QVSL_SUCCESS &&
        qvsl_stringmap_set(set->ident_map, ident, plain) == QVSL_SUCCESS) {
        *out_moved = true;
        (void)_sdkmgr_lookup_qvsp_cache_lookup(set, ident);  // a miss is sent; nothing else to do
    } else {
        (void)_sdkmgr_lookup_qvsp_chained_not_found(set, ident);  // without it the service answers the request
    }
    (void)qvsl_hdo_release(request);  // our own reference
    return QVSL_SUCCESS;
}

}  // namespace

qvsl_error_code _sdkmgr_lookup_qvsp_chained_resolve(sdkmgr_lookup_request_set* set) {
    if (set == nullptr) return QVSL_REPORT(kInvalidArg);
    if (set->ident_map == nullptr) return QVSL_SUCCESS;
    uint32_t count = 0;
    if (const qvsl_error_code code = qvsl_stringmap_count(set->ident_map, &count)) return code;
    // An entry made plain moves to the end, where the walk meets it again.
    for (uint32_t i = 0, seen = 0; seen < count; ++seen) {
        const char* ident_text = nullptr;
        const char* type = nullptr;
        if (qvsl_stringmap_get_by_index(set->ident_map, i, &ident_text, &type) != QVSL_SUCCESS) break;
        const char* plain = _sdkmgr_lookup_qvsp_cache_chained_plain(type);
        if (plain == nullptr) {
            ++i;
            continue;
        }
        // The map's own text goes when the entry moves: work on a copy.
        char* ident = qvsl_string_dup(ident_text);
        if (ident == nullptr) return QVSL_REPORT(kNoMemory);
        bool moved = false;
        const qvsl_error_code code = resolve_chained(set, ident, plain, &moved);
        qvsl_string_free(ident);  // our own copy
        if (code != QVSL_SUCCESS) return code;
        if (!moved) ++i;  // a moved entry left index i to the next one
    }
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_lookup_qvsp_cache_release_inflight(sdkmgr_lookup_request_set* set) {
    if (set == nullptr) return QVSL_REPORT(kInvalidArg);
    if (!cache_open() || set->cache_keys == nullptr) return QVSL_SUCCESS;
    query_cache_state& c = cache_state();
    qvsl::lock_guard guard(c.inflight_lock);
    for (uint32_t i = 0;; ++i) {
        const char* key = nullptr;
        if (qvsl_stringmap_get_by_index(set->cache_keys, i, nullptr, &key) != QVSL_SUCCESS) break;
        // Only this set's own entries: a waiter's or a reviser's key stays the owner's.
        release_locked(set, key);
    }
    return QVSL_SUCCESS;
}

uint32_t _sdkmgr_lookup_qvsp_cache_inflight_count(void) {
    return cache_state().inflight_count.load(std::memory_order_acquire);
}

const sdkmgr_lookup_request_set* _sdkmgr_lookup_qvsp_cache_inflight_owner(const char* key) {
    query_cache_state& c = cache_state();
    if (key == nullptr || !cache_open()) return nullptr;
    qvsl::lock_guard guard(c.inflight_lock);
    void* owner = nullptr;
    if (qvsl_hashtable_lookup(c.inflight, key, &owner, nullptr) != QVSL_SUCCESS) return nullptr;
    return static_cast<const sdkmgr_lookup_request_set*>(owner);
}
