// Calls from the frame into subsystems that sit above it or beside it: the
// query-protocol and content-service clients, the lists engine and lists API,
// the built-in lookup and content providers, the storage
// layer and the HTTP client's transport. Each call is made here and nowhere
// else, so the frame names every such dependency in one place.
#ifndef SDKMGR_FORWARD_H
#define SDKMGR_FORWARD_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

// Support packages started by the first initialization (bare 0, 7 or 10).
qvsl_error_code sdkmgr_fwd_qvsp_initialize(void);
qvsl_error_code sdkmgr_fwd_qvsp_shutdown(void);
qvsl_error_code sdkmgr_fwd_cds_initialize(void);
qvsl_error_code sdkmgr_fwd_cds_shutdown(void);
qvsl_error_code sdkmgr_fwd_lists_initialize(void);
qvsl_error_code sdkmgr_fwd_lists_shutdown(void);

// The lists API with its list cache.
QVSL_MUST_USE qvsl_error_code sdkmgr_fwd_lists_api_init(void);
QVSL_MUST_USE qvsl_error_code sdkmgr_fwd_lists_api_shutdown(void);
// The built-in lookup provider with its response map and query cache, and
// the content cache.
QVSL_MUST_USE qvsl_error_code sdkmgr_fwd_lookup_builtin_shutdown(void);
QVSL_MUST_USE qvsl_error_code sdkmgr_fwd_content_cache_shutdown(void);

// Fresh tables of the built-in providers.
QVSL_MUST_USE qvsl_error_code sdkmgr_fwd_lookup_provider_builtin_get(void** out_table);
QVSL_MUST_USE qvsl_error_code sdkmgr_fwd_content_provider_builtin_get(void** out_table);
// The storage layer counts its starts; each stop undoes one.
QVSL_MUST_USE qvsl_error_code sdkmgr_fwd_storage_layer_start(void);
QVSL_MUST_USE qvsl_error_code sdkmgr_fwd_storage_layer_stop(void);
// The HTTP client's transport: eight slots, or NULL for the built-in one.
QVSL_MUST_USE qvsl_error_code sdkmgr_fwd_http_transport_set(const void* table);

// Interfaces of the later subsystems, each a fresh table.
QVSL_MUST_USE qvsl_error_code sdkmgr_fwd_lookup_interface_get(void** out_table);
QVSL_MUST_USE qvsl_error_code sdkmgr_fwd_content_interface_get(void** out_table);
QVSL_MUST_USE qvsl_error_code sdkmgr_fwd_storage_interface_get(void** out_table);
QVSL_MUST_USE qvsl_error_code sdkmgr_fwd_listmanager_interface_get(void** out_table);

QVSDK_EXTERN_C_END

#endif
