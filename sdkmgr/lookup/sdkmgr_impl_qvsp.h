// The built-in lookup provider's own state: its client and user contexts and
// the request set of one lookup, shared by the provider's slots, the query
// cache and the response normalisers.
#ifndef SDKMGR_IMPL_QVSP_H
#define SDKMGR_IMPL_QVSP_H

#include <stdint.h>

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_hashtable.h"
#include "qvsl_hdo.h"
#include "qvsl_qvsp.h"
#include "qvsl_stringmap.h"
#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

#define SDKMGR_LOOKUP_REQUEST_SET_MAGIC 0x98766789u
// Client id and client id tag, cut to fit, in cache keys.
#define SDKMGR_LOOKUP_CLIENT_STRING_SIZE 42u

typedef struct sdkmgr_qvsp_client {
    char* client_id;
    char* client_id_tag;
    char* app_version;
    qvsl_stringmap* options;  // query-protocol option names; made at the first option set
} sdkmgr_qvsp_client;

typedef struct sdkmgr_qvsp_user {
    hdo_node* tree;  // USER, with IDENT and IDENT_TAG
} sdkmgr_qvsp_user;

typedef struct sdkmgr_lookup_request_set {
    uint32_t magic;
    qvsl_qvsp_connection* connection;
    qvsl_stringmap* ident_map;  // request ident -> lookup type, in insertion order
    qvsl_stringmap* kept_data;  // the lookup-data keys kept rather than written; NULL until used
    uint32_t pending;           // requests still to be sent
    char client_string[SDKMGR_LOOKUP_CLIENT_STRING_SIZE];
    sdkmgr_status_callback callback;
    void* callback_data;
    uint8_t nocache;
    qvsl_hashtable* cached_responses;  // request ident -> hdo_node* (one reference each); NULL until used
    qvsl_stringmap* cache_keys;        // request ident -> cache key; NULL until used
    int32_t cache_expiration;          // seconds; -1 when unset or the cache is closed
    sdkmgr_mdo* kept_album;            // the album of an album submit, one reference, or NULL
    uint32_t unsent;                   // requests added since the last execute that succeeded
} sdkmgr_lookup_request_set;

// ---- The query cache (sdkmgr_impl_qvsp_cache.cpp) ----

// Opens or creates the cache storage; a failure leaves the cache closed.
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_cache_init(void);
qvsl_error_code _sdkmgr_lookup_qvsp_cache_shutdown(void);
// Nonzero while the cache storage is open.
uint8_t _sdkmgr_lookup_qvsp_cache_is_open(void);
// Before sending: answers from the cache leave the batch, chained requests
// with inputs at hand are resolved.
qvsl_error_code _sdkmgr_lookup_qvsp_cache_prepass(sdkmgr_lookup_request_set* set);
// After a successful transaction: every answer is written back.
qvsl_error_code _sdkmgr_lookup_qvsp_cache_write(sdkmgr_lookup_request_set* set);
// One answer written for a given request (the album-submit rewrite).
qvsl_error_code _sdkmgr_lookup_qvsp_storage_update(sdkmgr_lookup_request_set* set, const char* lookup_type,
                                                   hdo_node* request, hdo_node* response, const char* language);
// After every execute: this set's in-flight keys are released.
qvsl_error_code _sdkmgr_lookup_qvsp_cache_release_inflight(sdkmgr_lookup_request_set* set);

// ---- The response normalisers (sdkmgr_impl_qvsp_normalize.cpp) ----

qvsl_error_code _sdkmgr_qvsp_response_album_track_matched(sdkmgr_lookup_request_set* set, hdo_node* response);
QVSL_MUST_USE qvsl_error_code _sdkmgr_qvsp_response_track(hdo_node* response, hdo_node** out_tree);
QVSL_MUST_USE qvsl_error_code _sdkmgr_qvsp_response_track_link(sdkmgr_lookup_request_set* set, const char* ident,
                                                               hdo_node* response, hdo_node** out_tree);
QVSL_MUST_USE qvsl_error_code _sdkmgr_qvsp_response_track_extra(sdkmgr_lookup_request_set* set, const char* ident,
                                                                hdo_node* response, hdo_node** out_tree);
QVSL_MUST_USE qvsl_error_code _sdkmgr_qvsp_response_video(sdkmgr_lookup_request_set* set, hdo_node* response,
                                                          const char* context, hdo_node** out_tree);
QVSL_MUST_USE qvsl_error_code _sdkmgr_qvsp_response_credits(hdo_node* response);
qvsl_error_code _sdkmgr_lookup_qvsp_submit_update_storage_album(sdkmgr_lookup_request_set* set);

QVSDK_EXTERN_C_END

#endif
