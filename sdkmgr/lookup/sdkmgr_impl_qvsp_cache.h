// The query cache's own operations beyond the provider's seams
// (sdkmgr_impl_qvsp.h): its policy rows, keys, records and the chained
// requests, shared by its source files and reached by the tests.
#ifndef SDKMGR_IMPL_QVSP_CACHE_H
#define SDKMGR_IMPL_QVSP_CACHE_H

#include <stddef.h>
#include <stdint.h>

#include "qvsl_hdo.h"
#include "qvsl_time.h"
#include "qvsl_types.h"
#include "sdkmgr_impl_qvsp.h"
#include "sdkmgr_storage.h"

QVSDK_EXTERN_C_BEGIN

#define SDKMGR_QUERY_CACHE_STORAGE "qvsdk_query.cache"
#define SDKMGR_QUERY_CACHE_WORKER "qvsdk_query_cache_cleanup"
// The longest cache key text, terminator included.
#define SDKMGR_CACHE_KEY_SIZE 300u

// One lookup type's caching policy.
typedef struct sdkmgr_cache_policy {
    const char* lookup_type;
    uint8_t never_cached;
    uint32_t expiry;             // seconds: the ceiling of a record's life
    const char* id_path;         // over the REQUEST, or NULL: the REQUEST's XML is the key text
    uint8_t client_specific;     // the client string is part of the key
    const char* revision_path;   // over the cached RESPONSE, or NULL
} sdkmgr_cache_policy;

// The policy row of the type, or the table's not-found warning
// (0x100D0003) for a type without a row; 0x90800007 while the cache is closed.
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_cache_policy_get(const char* lookup_type,
                                                                   const sdkmgr_cache_policy** out_row);
// The plain type of a chained type, or NULL.
const char* _sdkmgr_lookup_qvsp_cache_chained_plain(const char* lookup_type);

// The MD5 of the key text, the type, the language and the client string, as
// 32 lower-case hex digits into out_key (SDKMGR_CACHE_KEY_SIZE bytes).
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_cache_key(const char* lookup_type, hdo_node* request,
                                                            const char* language, const char* client_string,
                                                            char* out_key);
// The stored record with that key (released by the caller), or the
// not-found warning 0x10800003.
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_cache_find(const char* key, sdkmgr_storage_record** out_record);
// Decodes a record: the RESPONSE (one reference for the caller) and its age in
// seconds; either output may be NULL. A value that does not decode to a
// RESPONSE with a successful CODE answers QVSDK_ERR_DATAENCODE.
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_cache_read(sdkmgr_storage_record* record, hdo_node** out_answer,
                                                             int64_t* out_age);
// The same over the bytes of a value.
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_cache_decode(const void* data, uint32_t size,
                                                               hdo_node** out_answer);
// The RESPONSE without its IDENT, as XML (format flag as given), data-encoded
// with the cache's key; free *out with qvsl_dataencode_free.
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_cache_encode(hdo_node* response, uint8_t format, void** out,
                                                               uint32_t* out_size);
// How long a record of the policy stays fresh under the set's expiration.
int64_t _sdkmgr_lookup_qvsp_cache_life_limit(int32_t expiration, uint32_t policy_expiry);
// The client option's value as the set keeps it: a decimal number of
// seconds, or -1 when the text is missing or not a number.
int32_t _sdkmgr_lookup_qvsp_cache_expiration(const char* text);

// One request looked up (pre-pass); 0 for a hit, the warning 0x10800003 for a
// request that will be sent.
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_cache_lookup(sdkmgr_lookup_request_set* set, const char* ident);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_cache_add_rev(hdo_node* request, const char* lookup_type,
                                                                hdo_node* answer);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_chained_resolve(sdkmgr_lookup_request_set* set);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_chained_set_input(hdo_node* input_answer, hdo_node* request);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_chained_not_found(sdkmgr_lookup_request_set* set,
                                                                    const char* ident);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_chained_cache_key(sdkmgr_lookup_request_set* set,
                                                                    const char* ident, char* out_key);

// The open storage and its interface table (NULL while the cache is closed).
sdkmgr_storage* _sdkmgr_lookup_qvsp_cache_storage(const sdkmgr_storage_interface** out_table);
// Keys in flight now, and whose: the set that fetches the key, or NULL.
uint32_t _sdkmgr_lookup_qvsp_cache_inflight_count(void);
const sdkmgr_lookup_request_set* _sdkmgr_lookup_qvsp_cache_inflight_owner(const char* key);

QVSDK_EXTERN_C_END

namespace sdkmgr {

using cache_policy_row = sdkmgr_cache_policy;
struct cache_chained_pair {
    const char* chained;
    const char* plain;
};
extern const cache_policy_row kCachePolicyRows[];
extern const size_t kCachePolicyRowCount;
extern const cache_chained_pair kCacheChainedPairs[];
extern const size_t kCacheChainedPairCount;

// The service's answer that a revalidated record is still current.
constexpr int32_t kCodeNoNewRevision = 10005;

// The set's cached responses (made on first use): the answer under the
// ident, one reference taken by the table.
QVSL_MUST_USE qvsl_error_code cache_keep_answer(sdkmgr_lookup_request_set* set, const char* ident, hdo_node* answer);
// Records ident -> key in the set's cache keys (made on first use).
QVSL_MUST_USE qvsl_error_code cache_keep_key(sdkmgr_lookup_request_set* set, const char* ident, const char* key);
// The request out of the batch: one pending request fewer.
void cache_take_out(sdkmgr_lookup_request_set* set, const char* ident);
// A status record to the set's callback; its abort answer is ignored.
void cache_status(sdkmgr_lookup_request_set* set, uint32_t status);
// The language of the set's envelope, or NULL.
const char* cache_language(sdkmgr_lookup_request_set* set);
// Writes key, value and timestamp (now) into a record.
QVSL_MUST_USE qvsl_error_code cache_fill_record(sdkmgr_storage_record* record, const char* key, hdo_node* response,
                                                uint8_t format);

}  // namespace sdkmgr

#endif
