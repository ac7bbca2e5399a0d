// The result-object handle and the operations behind _qvsdk_mdo_interface,
// with the locale and transcription-language maps that check the texts
// handed to providers.
#ifndef SDKMGR_INTF_MDO_H
#define SDKMGR_INTF_MDO_H

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_types.h"
#include "qvsl_thread.h"

QVSDK_EXTERN_C_BEGIN

struct sdkmgr_mdo {
    uint32_t magic;  // QVSDK_MAGIC_MDO
    qvsl_thread_critsec* lock;  // serializes every provider call, the count and the render
    int32_t references;
    void* provider_data;  // the provider's; never interpreted here
    const qvsdk_mdo_provider* provider;  // not owned
    uint32_t flags;  // the creator's word, copied into children; or-ed into render flags
};

// The interface slots. None validates a handle's registration: the exports
// do that before they call in.
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_create(void* provider_data, const qvsdk_mdo_provider* provider,
                                                 uint32_t flags, sdkmgr_mdo** out_mdo);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_addref(sdkmgr_mdo* mdo);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_release(sdkmgr_mdo* mdo);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_get_context(sdkmgr_mdo* mdo, const char** out_context);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_value_count(sdkmgr_mdo* mdo, const char* key, uint32_t* out_count);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_value_get(sdkmgr_mdo* mdo, const char* key, uint32_t ordinal,
                                                    const char** out_value);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_child_count(sdkmgr_mdo* mdo, const char* key, uint32_t* out_count);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_child_get(sdkmgr_mdo* mdo, const char* key, uint32_t ordinal,
                                                    uint8_t detach, sdkmgr_mdo** out_child);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_get_provider_data(sdkmgr_mdo* mdo, void** out_data);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_get_flags(sdkmgr_mdo* mdo, uint32_t* out_flags);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_set_locale(sdkmgr_mdo* mdo, const char* language, const char* region,
                                                     const char* descriptor);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_get_locale(sdkmgr_mdo* mdo, const char** out_language,
                                                     const char** out_region, const char** out_descriptor);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_set_transcription_lang(sdkmgr_mdo* mdo, const char* language);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_render_to_xml(sdkmgr_mdo* mdo, uint32_t flags,
                                                        const sdkmgr_render_field* row, const char** out_xml);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_render_free(const char* xml);

// A fresh copy of _qvsdk_mdo_interface (16 slots), freed through its slot 0.
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_interface_get(void** out_table);
// Deletes the locale and transcription-language maps (library teardown).
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_shutdown(void);

QVSDK_EXTERN_C_END

namespace sdkmgr {

// Runs a call under a critical section; a section that cannot be entered or
// left is the answer.
template <typename Call>
qvsl_error_code critsec_call(qvsl_thread_critsec* section, Call call) {
    if (const qvsl_error_code entered = qvsl_thread_critsec_enter(section)) return entered;
    const qvsl_error_code code = call();
    const qvsl_error_code left = qvsl_thread_critsec_leave(section);
    return code != QVSL_SUCCESS ? code : left;
}

}  // namespace sdkmgr

#endif
