// The query cache after a successful transaction: every answer written back
// under the key its request missed with (or, for a chained request, under
// the key of the plain request it turned into), a "no new revision" answer
// only refreshing the stored record; and the single writer of one answer.
#include <cstring>

#include "qvsl_hashtable.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_log_line.h"
#include "qvsl_qvsp.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_stringmap.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_impl_qvsp_cache.h"
#include "sdkmgr_impl_qvsp_cache_state.h"
#include "sdkmgr_lookup_status.h"
#include "sdkmgr_storage_workers.h"

namespace {

constexpr char kModule[] = "sdkmgr_impl_qvsp_cache_write";

using namespace sdkmgr;

constexpr uint8_t kSetWriterFormat = 0;
constexpr uint8_t kSingleWriterFormat = 1;
constexpr char kCollision[] = "Cache write collision. Duplicate record discarded";

bool writes_allowed(const sdkmgr_lookup_request_set* set) {
    return cache_state().storage.load(std::memory_order_acquire) != nullptr && !set->nocache &&
           set->cache_expiration != 0;
}

// The stored record of the key (a rewrite), or a new one.
qvsl_error_code record_for(const char* key, bool look, sdkmgr_storage_record** out_record, bool* out_rewrite) {
    *out_rewrite = look && _sdkmgr_lookup_qvsp_cache_find(key, out_record) == QVSL_SUCCESS;
    if (*out_rewrite) return QVSL_SUCCESS;
    const sdkmgr_storage_interface* s = nullptr;
    sdkmgr_storage* storage = _sdkmgr_lookup_qvsp_cache_storage(&s);
    if (storage == nullptr) return kNotInitialized;
    return s->record_create(storage, out_record);
}

// A "no new revision" answer: the stored answer lives on from now.
void refresh(const sdkmgr_storage_interface* s, const char* key, sdkmgr_storage_audit* audit) {
    sdkmgr_storage_record* record = nullptr;
    if (_sdkmgr_lookup_qvsp_cache_find(key, &record) != QVSL_SUCCESS) return;
    qvsl_packed_time now = 0;
    if (_sdkmgr_storage_now(&now) == QVSL_SUCCESS && s->record_set_integer(record, kFieldTimestamp, now) == QVSL_SUCCESS &&
        s->record_update(record) == QVSL_SUCCESS)
        _sdkmgr_storage_audit_count(audit, SDKMGR_AUDIT_UPDATE);
    (void)s->record_release(record);  // a release only frees
}

// Another writer stored the key first: the caller gets that answer.
void take_stored(sdkmgr_lookup_request_set* set, const char* ident, const char* key) {
    QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_DEBUG, kCollision);
    const sdkmgr_storage_interface* s = nullptr;
    if (_sdkmgr_lookup_qvsp_cache_storage(&s) == nullptr) return;
    sdkmgr_storage_record* record = nullptr;
    if (_sdkmgr_lookup_qvsp_cache_find(key, &record) != QVSL_SUCCESS) return;
    hdo_node* answer = nullptr;
    if (_sdkmgr_lookup_qvsp_cache_read(record, &answer, nullptr) == QVSL_SUCCESS) {
        (void)cache_keep_answer(set, ident, answer);  // without it the caller gets its own answer
        (void)qvsl_hdo_release(answer);               // the set's table holds its own reference
    }
    (void)s->record_release(record);  // a release only frees
}

// One entry of the set; false ends the writer.
bool write_entry(sdkmgr_lookup_request_set* set, const char* ident, const char* type) {
    const sdkmgr_storage_interface* s = nullptr;
    sdkmgr_storage* storage = _sdkmgr_lookup_qvsp_cache_storage(&s);
    if (storage == nullptr) return false;
    const char* plain = _sdkmgr_lookup_qvsp_cache_chained_plain(type);
    const sdkmgr_cache_policy* policy = nullptr;
    if (_sdkmgr_lookup_qvsp_cache_policy_get(plain != nullptr ? plain : type, &policy) != QVSL_SUCCESS) return false;
    if (policy->never_cached) return true;
    hdo_node* response = nullptr;
    if (qvsl_qvsp_response_find(set->connection, ident, &response) != QVSL_SUCCESS) return true;
    int32_t status = 0;
    if (qvsl_qvsp_response_status(response, &status) != QVSL_SUCCESS) {
        (void)qvsl_hdo_release(response);  // our own reference
        return true;
    }
    sdkmgr_storage_audit* audit = nullptr;
    (void)_sdkmgr_storage_audit_get(type, &audit);  // without a record nothing is counted
    char key[SDKMGR_CACHE_KEY_SIZE];
    bool look = true;
    if (plain == nullptr) {
        const char* kept = nullptr;
        if (set->cache_keys == nullptr || qvsl_stringmap_get(set->cache_keys, ident, &kept) != QVSL_SUCCESS ||
            std::strlen(kept) >= sizeof key) {
            (void)qvsl_hdo_release(response);  // our own reference
            return false;
        }
        std::memcpy(key, kept, std::strlen(kept) + 1);
        if (status == kCodeNoNewRevision) {
            refresh(s, key, audit);
            (void)qvsl_hdo_release(response);  // our own reference
            return true;
        }
        // Only a revision check has a stored record to rewrite.
        look = set->cached_responses != nullptr &&
               qvsl_hashtable_lookup(set->cached_responses, ident, nullptr, nullptr) == QVSL_SUCCESS;
    } else if (_sdkmgr_lookup_qvsp_chained_cache_key(set, ident, key) != QVSL_SUCCESS) {
        (void)qvsl_hdo_release(response);  // our own reference
        return false;
    }
    sdkmgr_storage_record* record = nullptr;
    bool rewrite = false;
    if (record_for(key, look, &record, &rewrite) == QVSL_SUCCESS &&
        cache_fill_record(record, key, response, kSetWriterFormat) == QVSL_SUCCESS) {
        if (rewrite) {
            _sdkmgr_storage_audit_count(audit, SDKMGR_AUDIT_UPDATE);
            (void)s->record_update(record);  // a failed rewrite leaves the older answer
        } else {
            const qvsl_error_code code = s->record_insert(record);
            if (QVSL_CODE_PART(code) == QVSDK_STORAGE_CODE_EXISTS) {
                take_stored(set, ident, key);
            } else if (QVSL_CODE_PART(code) == QVSDK_STORAGE_CODE_FULL) {
                cache_status(set, QVSDK_STATUS_CACHE_FULL);
                (void)_sdkmgr_storage_cleanup_start(s, storage, SDKMGR_QUERY_CACHE_WORKER, 1);  // always 0
                _sdkmgr_storage_audit_count(audit, SDKMGR_AUDIT_FULL);
            } else {
                _sdkmgr_storage_audit_count(audit, SDKMGR_AUDIT_WRITE);
            }
        }
    }
    (void)s->record_release(record);  // a release only frees; NULL accepted
    (void)qvsl_hdo_release(response);  // our own reference
    return true;
}

}  // namespace

qvsl_error_code _sdkmgr_lookup_qvsp_cache_write(sdkmgr_lookup_request_set* set) {
    if (set == nullptr) return QVSL_REPORT(kInvalidArg);
    if (!writes_allowed(set) || set->ident_map == nullptr) return QVSL_SUCCESS;
    for (uint32_t i = 0;; ++i) {
        const char* ident = nullptr;
        const char* type = nullptr;
        if (qvsl_stringmap_get_by_index(set->ident_map, i, &ident, &type) != QVSL_SUCCESS) break;
        if (!write_entry(set, ident, type)) break;
    }
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_lookup_qvsp_chained_cache_key(sdkmgr_lookup_request_set* set, const char* ident,
                                                      char* out_key) {
    if (set == nullptr || ident == nullptr || out_key == nullptr) return QVSL_REPORT(kInvalidArg);
    const char* type = nullptr;
    if (const qvsl_error_code code = qvsl_stringmap_get(set->ident_map, ident, &type)) return code;
    const char* plain = _sdkmgr_lookup_qvsp_cache_chained_plain(type);
    if (plain == nullptr) return kNotFoundWarning;
    hdo_node* request = nullptr;
    if (const qvsl_error_code code = qvsl_qvsp_request_find(set->connection, ident, &request)) return code;
    const char* input_ident = nullptr;
    hdo_node* input = nullptr;
    qvsl_error_code code = qvsl_hdo_qpath_get_text(request, "INPUT_LOCATOR/$IDENT", nullptr, 0, &input_ident);
    if (code == QVSL_SUCCESS && input_ident == nullptr) code = kNotFoundWarning;
    if (code == QVSL_SUCCESS) code = qvsl_qvsp_response_find(set->connection, input_ident, &input);
    // The request now reads as the plain request a later lookup makes.
    if (code == QVSL_SUCCESS) code = _sdkmgr_lookup_qvsp_chained_set_input(input, request);
    if (code == QVSL_SUCCESS)
        code = _sdkmgr_lookup_qvsp_cache_key(plain, request, cache_language(set), set->client_string, out_key);
    (void)qvsl_hdo_release(input);    // our own reference; NULL accepted
    (void)qvsl_hdo_release(request);  // our own reference
    return code;
}

qvsl_error_code _sdkmgr_lookup_qvsp_storage_update(sdkmgr_lookup_request_set* set, const char* lookup_type,
                                                   hdo_node* request, hdo_node* response, const char* language) {
    if (set == nullptr || lookup_type == nullptr || request == nullptr || response == nullptr)
        return QVSL_REPORT(kInvalidArg);
    if (!writes_allowed(set)) return QVSL_SUCCESS;
    const sdkmgr_cache_policy* policy = nullptr;
    if (const qvsl_error_code code = _sdkmgr_lookup_qvsp_cache_policy_get(lookup_type, &policy)) return code;
    if (policy->never_cached) return QVSL_SUCCESS;
    const sdkmgr_storage_interface* s = nullptr;
    if (_sdkmgr_lookup_qvsp_cache_storage(&s) == nullptr) return QVSL_SUCCESS;
    sdkmgr_storage_audit* audit = nullptr;
    (void)_sdkmgr_storage_audit_get(lookup_type, &audit);  // without a record nothing is counted
    QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_DEBUG, "_sdkmgr_lookup_qvsp_storage_update 1");
    char key[SDKMGR_CACHE_KEY_SIZE];
    qvsl_error_code code = _sdkmgr_lookup_qvsp_cache_key(lookup_type, request, language, set->client_string, key);
    sdkmgr_storage_record* record = nullptr;
    bool rewrite = false;
    if (code == QVSL_SUCCESS) {
        QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_DEBUG, "_sdkmgr_lookup_qvsp_storage_update 2");
        code = record_for(key, true, &record, &rewrite);
    }
    if (code == QVSL_SUCCESS) {
        QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_DEBUG, "_sdkmgr_lookup_qvsp_storage_update 3");
        code = cache_fill_record(record, key, response, kSingleWriterFormat);
    }
    if (code == QVSL_SUCCESS) {
        QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_DEBUG, "_sdkmgr_lookup_qvsp_storage_update 4");
        if (rewrite) {
            _sdkmgr_storage_audit_count(audit, SDKMGR_AUDIT_UPDATE);
            code = s->record_update(record);
        } else {
            _sdkmgr_storage_audit_count(audit, SDKMGR_AUDIT_WRITE);
            code = s->record_insert(record);
            if (QVSL_CODE_PART(code) == QVSDK_STORAGE_CODE_EXISTS) {
                QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_DEBUG, kCollision);
                code = QVSL_SUCCESS;
            }
        }
    }
    (void)s->record_release(record);  // a release only frees; NULL accepted
    QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_DEBUG, "_sdkmgr_lookup_qvsp_storage_update 5 0x%08x", code);
    return code;
}
