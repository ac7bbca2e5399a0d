// Clients and options: the option store of clients and of the global
// options, and the client object's references and fields.
#ifndef SDKMGR_API_CLIENT_H
#define SDKMGR_API_CLIENT_H

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

// A NULL client is the global options, under the global lock.
QVSL_MUST_USE qvsl_error_code _sdkmgr_option_store(sdkmgr_client* client, const char* key, const char* value);
QVSL_MUST_USE qvsl_error_code _sdkmgr_option_fetch(sdkmgr_client* client, const char* key, const char** out_value);
QVSL_MUST_USE qvsl_error_code _sdkmgr_client_addref(sdkmgr_client* client);
QVSL_MUST_USE qvsl_error_code _sdkmgr_client_release_ref(sdkmgr_client* client);
QVSL_MUST_USE qvsl_error_code _sdkmgr_client_fields_get(sdkmgr_client* client, const char** out_id,
                                                        const char** out_tag, const char** out_app_version);
void _sdkmgr_client_destroy(sdkmgr_client* client);
// The client's lookup-provider context (for users and lookups).
void* _sdkmgr_client_provider_context(sdkmgr_client* client);
// Destroys the global option map (teardown); answers the map's delete.
QVSL_MUST_USE qvsl_error_code _sdkmgr_global_options_destroy(void);

QVSDK_EXTERN_C_END

#endif
