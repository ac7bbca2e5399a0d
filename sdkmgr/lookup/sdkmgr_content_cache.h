// The content cache: fetched content items in the storage
// "qvsdk_content.cache" of the storage provider, reached through the storage
// interface only, with a pending table so that one request fetches an item
// while the others that want it wait.
#ifndef SDKMGR_CONTENT_CACHE_H
#define SDKMGR_CONTENT_CACHE_H

#include "qvsl_types.h"
#include "sdkmgr_content.h"
#include "sdkmgr_storage.h"

QVSDK_EXTERN_C_BEGIN

#define SDKMGR_CDS_CACHE_STORAGE "qvsdk_content.cache"

// Opens the cache storage (or creates it with its three fields when it is
// missing or its schema differs); 0 when it is already open. A failure
// leaves the cache closed. Callers hold the global lock.
QVSL_MUST_USE qvsl_error_code _sdkmgr_cds_cache_init(void);
// The first call after start-up opens the cache; later calls do nothing
// (without a cache the provider fetches every item from the service).
// Callers hold the global lock.
void _sdkmgr_cds_cache_first_use(void);
// Nonzero while the cache storage is open.
uint8_t _sdkmgr_cds_cache_is_open(void);
// The open cache storage and the interface table it is used through, or NULL
// while the cache is closed (for the storage exports' clean-up and flush).
sdkmgr_storage* _sdkmgr_cds_cache_storage(const sdkmgr_storage_interface** out_table);
// Closes the cache at library shutdown; the next start-up's first use opens
// it again. Always 0.
qvsl_error_code _sdkmgr_cds_shutdown(void);

// The request's cache key: 32 lower-case hex digits of the MD5 of its node
// rendered as REQUEST without its "tag" values; freed with qvsl_memory_free.
QVSL_MUST_USE qvsl_error_code _sdkmgr_cds_cache_key_make(const sdkmgr_cds_request* request, char** out_key);
// 0 and the data (freed with qvsl_cds_free_data) on a hit; the warning
// QVSDK_WARN_NOT_FOUND when this request is to fetch the item itself.
QVSL_MUST_USE qvsl_error_code _sdkmgr_cds_cache_lookup(sdkmgr_cds_request* request, uint8_t decode, void** out_data,
                                                       uint32_t* out_size);
// Stores fetched bytes under the request's cache key.
QVSL_MUST_USE qvsl_error_code _sdkmgr_cds_cache_store(sdkmgr_cds_request* request, const void* data, uint32_t size);
// Ends the request's claim on its pending key, when it holds one.
void _sdkmgr_cds_cache_pending_release(sdkmgr_cds_request* request);

QVSDK_EXTERN_C_END

#endif
