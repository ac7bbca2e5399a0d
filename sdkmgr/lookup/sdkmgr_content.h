// The content interface (_qvsdk_content_interface) and the built-in content
// provider over the content-service client. A content handle forwards to the
// provider of the slot _qvsdk_content_provider_interface; the built-in
// provider keeps fetched items in the content cache (sdkmgr_content_cache.h).
#ifndef SDKMGR_CONTENT_H
#define SDKMGR_CONTENT_H

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_hdo.h"
#include "qvsl_stringmap.h"
#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

struct sdkmgr_content {
    // The five fields of every lookup and content handle, in this order: the
    // status adapter reads the last two of either kind.
    uint32_t magic;                          // QVSDK_MAGIC_CONTENT
    sdkmgr_content_provider* provider;       // this handle's own copy, freed through its slot 0
    void* provider_context;                  // the provider's request
    sdkmgr_status_callback status_callback;  // or NULL
    void* callback_data;
};

QVSL_MUST_USE qvsl_error_code _sdkmgr_content_create(sdkmgr_client* client, hdo_node* request,
                                                     sdkmgr_status_callback callback, void* callback_data,
                                                     sdkmgr_content** out_content);
QVSL_MUST_USE qvsl_error_code _sdkmgr_content_fetch(sdkmgr_content* content, uint8_t decode, void** out_data,
                                                    uint32_t* out_size);
QVSL_MUST_USE qvsl_error_code _sdkmgr_content_free_data(sdkmgr_content* content, void* data);
QVSL_MUST_USE qvsl_error_code _sdkmgr_content_release(sdkmgr_content* content);

// A fresh copy of _qvsdk_content_interface (5 slots), freed through slot 0.
QVSL_MUST_USE qvsl_error_code _sdkmgr_content_interface_get(void** out_table);

// ---- The built-in content provider ----

#define SDKMGR_CDS_REQUEST_MAGIC 0x2CCCCCC0u
// The request's expiration while no client option sets one.
#define SDKMGR_CDS_EXPIRATION_UNSET (-1)

// The built-in provider's request (never a registered handle).
typedef struct sdkmgr_cds_request {
    uint32_t magic;  // SDKMGR_CDS_REQUEST_MAGIC
    char* client_id;
    hdo_node* request;         // the caller's node, one reference ours
    qvsl_stringmap* options;   // content-service option keys, or NULL
    sdkmgr_status_callback callback;
    void* callback_data;
    uint8_t from_cache;        // set: the cache is neither read nor written
    uint8_t pending_owner;     // the cache key is this request's entry in the pending table
    char* cache_key;           // set by a miss: the key this request fetches and stores
    int32_t cache_expiration;  // seconds, or SDKMGR_CDS_EXPIRATION_UNSET
} sdkmgr_cds_request;

// A fresh table of the built-in provider; the first use after start-up opens
// the content cache (a failure leaves it closed).
QVSL_MUST_USE qvsl_error_code _sdkmgr_cds_provider_get(void** out_table);

// The provider's slots 1 to 4.
QVSL_MUST_USE qvsl_error_code _sdkmgr_cds_request_create(const char* client_id, hdo_node* request,
                                                         qvsl_stringmap* options, sdkmgr_status_callback callback,
                                                         void* callback_data, void** out_request);
QVSL_MUST_USE qvsl_error_code _sdkmgr_cds_fetch(void* request, uint8_t decode, void** out_data, uint32_t* out_size);
QVSL_MUST_USE qvsl_error_code _sdkmgr_cds_free_data(void* request, void* data);
QVSL_MUST_USE qvsl_error_code _sdkmgr_cds_request_release(void* request);

// The content-service client's progress states as status records for the
// request's callback; the callback's abort byte goes back to the client.
void _sdkmgr_cds_status_adapter(void* request, uint32_t state, uint32_t current, uint32_t total, uint8_t* abort);

QVSDK_EXTERN_C_END

#endif
