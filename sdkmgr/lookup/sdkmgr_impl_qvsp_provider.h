// The built-in lookup provider over the query protocol: the 18-slot table
// that fills _qvsdk_lookup_provider_interface when no sibling registered one,
// its client and user slots (users register with the service through a
// protocol connection of their own) and its lookup slots over request sets.
#ifndef SDKMGR_IMPL_QVSP_PROVIDER_H
#define SDKMGR_IMPL_QVSP_PROVIDER_H

#include "sdkmgr_impl_qvsp.h"

QVSDK_EXTERN_C_BEGIN

// A fresh heap table (slot 0 frees it). The first request of a library life
// builds the response map and opens the query cache under the global lock.
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_provider_create(void** out_table);
// The library's last shutdown: the response map and the query cache go.
qvsl_error_code _sdkmgr_lookup_qvsp_shutdown(void);

// Client slots (1-4).
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_client_create(const char* client_id, const char* client_tag,
                                                                const char* app_version, void** out_client);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_client_option_set(void* client, const char* key,
                                                                    const char* value);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_client_option_get(void* client, const char* key,
                                                                    const char** out_value);
qvsl_error_code _sdkmgr_lookup_qvsp_client_release(void* client);

// User slots (5-9).
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_user_register(void* client, uint32_t reserved, void** out_user,
                                                                sdkmgr_client* client_handle);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_user_serialize(void* user, char** out_text);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_user_create(const char* text, const char* id_tag,
                                                              void** out_user);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_user_get_field(void* user, uint32_t field,
                                                                 const char** out_text);
qvsl_error_code _sdkmgr_lookup_qvsp_user_release(void* user);

// Lookup slots (10-17) over a request set.
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_create(void* client, void* user, sdkmgr_status_callback callback,
                                                         void* callback_data, void** out_set);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_add_request(void* set, const char* lookup_type,
                                                              const char* ident, const char* label,
                                                              uint8_t label_flag);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_set_data(void* set, const char* ident, const char* key,
                                                           const char* value, uint32_t ordinal);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_add_mdo(void* set, const char* ident, const char* kind,
                                                          sdkmgr_mdo* mdo, uint32_t render_options);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_set_option(void* set, const char* ident, const char* key,
                                                             const char* value);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_execute(void* set);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lookup_qvsp_get_response(void* set, const char* ident,
                                                               void** out_provider_data,
                                                               const qvsdk_mdo_provider** out_mdo_provider);
qvsl_error_code _sdkmgr_lookup_qvsp_release(void* set);

// The set's status callback for its protocol connection: the connection's
// event as a status record to the set's callback, whose abort byte goes back.
void _sdkmgr_lookup_qvsp_status_callback(void* set, uint32_t state, uint32_t current, uint32_t total,
                                         uint8_t* abort);

// The text shown for a failed transaction, by the low 16 bits of its code
// ("" for codes without one).
const char* _sdkmgr_lookup_qvsp_transport_text(qvsl_error_code code);

QVSDK_EXTERN_C_END

namespace sdkmgr {

// How get_response prepares a response before the response map wraps it.
enum class normaliser : uint8_t {
    none,
    album_track_matched,
    track,
    track_link,
    track_extra,
    video,
    credits,
    submit,  // an accepted album submit rewrites the cache first
};

struct response_row {
    const char* lookup_type;
    const char* context;
    normaliser prepare;
};
extern const response_row kResponseRows[];
extern const size_t kResponseRowCount;
// The row of a lookup type (compared exactly), or NULL.
const response_row* response_row_find(const char* lookup_type);

}  // namespace sdkmgr

#endif
