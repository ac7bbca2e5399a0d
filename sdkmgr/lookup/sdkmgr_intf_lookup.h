// The lookup interface (_qvsdk_lookup_interface): lookup handles over the
// lookup provider of their client, whose calls it forwards, and whose
// answers it turns into result objects.
#ifndef SDKMGR_INTF_LOOKUP_H
#define SDKMGR_INTF_LOOKUP_H

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

struct sdkmgr_lookup {
    // The five fields every lookup and content handle opens with, in this
    // order: the status adapter reads the last two of either kind.
    uint32_t magic;                          // QVSDK_MAGIC_LOOKUP
    sdkmgr_lookup_provider* provider;        // this lookup's own copy, freed through its slot 0
    void* provider_context;                  // what the provider's lookup_create made
    sdkmgr_status_callback status_callback;  // or NULL
    void* callback_data;
    // A reference on each, so that the provider's client and user contexts
    // outlive the lookup's own context.
    sdkmgr_client* client;
    sdkmgr_user* user;
};

QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_create(sdkmgr_client* client, sdkmgr_user* user,
                                                    sdkmgr_status_callback callback, void* callback_data,
                                                    sdkmgr_lookup** out_lookup);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_add_request(sdkmgr_lookup* lookup, const char* lookup_type,
                                                         const char* ident, const char* label, uint8_t label_flag);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_set_data(sdkmgr_lookup* lookup, const char* ident, const char* key,
                                                      const char* value, uint32_t ordinal);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_add_mdo(sdkmgr_lookup* lookup, const char* ident, const char* kind,
                                                     sdkmgr_mdo* mdo, uint32_t render_options);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_set_option(sdkmgr_lookup* lookup, const char* ident, const char* key,
                                                        const char* value);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_execute(sdkmgr_lookup* lookup);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_get_response(sdkmgr_lookup* lookup, const char* ident,
                                                          sdkmgr_mdo** out_mdo);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_release(sdkmgr_lookup* lookup);

// A fresh copy of _qvsdk_lookup_interface (9 slots), freed through slot 0.
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_interface_get(void** out_table);

// How get_response makes a result object of a provider's answer: the
// result-object layer's create (flags, one reference for the caller), which
// the front door hands in when the library starts. Without one an answer is
// given back to its provider and get_response answers QVSDK_ERR_UNSUPPORTED.
typedef qvsl_error_code (*sdkmgr_lookup_mdo_create_fn)(void* provider_data, const qvsdk_mdo_provider* provider,
                                                       uint32_t flags, sdkmgr_mdo** out_mdo);
void _sdkmgr_lookup_mdo_create_set(sdkmgr_lookup_mdo_create_fn create);

QVSDK_EXTERN_C_END

#endif
