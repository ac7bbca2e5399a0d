/* The contract between a result object and the provider that gives it its
 * content. A result-object handle knows nothing of keys, paths or responses:
 * it counts references, runs every provider call under its own lock and
 * passes keys, 1-based ordinals and locale texts through. The built-in
 * providers (path-mapped objects, the response map) and sibling modules fill
 * this table; a sibling hands it to the create slot of _qvsdk_mdo_interface.
 *
 * Every slot answers a result code, 0 for success. A NULL slot means the
 * operation is unsupported; the result-object layer then answers for it
 * (see each slot). "data" is the provider data the handle was created with.
 * Texts a slot hands out stay owned by the provider data and must live as
 * long as the object. */
#ifndef SDKMGR_MDO_PROVIDER_H
#define SDKMGR_MDO_PROVIDER_H

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

struct qvsdk_mdo_provider {
    /* 0: frees the table itself; never called by the result-object layer
     * (static tables leave it NULL). */
    qvsl_error_code (*free)(qvsdk_mdo_provider* table);
    /* 1: the object's context name, such as "qvsdk_ctx_album". NULL: the
     * layer answers QVSDK_WARN_NOT_FOUND. */
    qvsl_error_code (*get_context)(void* data, const char** out_context);
    /* 2: the number of children under a child key. */
    qvsl_error_code (*child_count)(void* data, const char* key, uint32_t* out_count);
    /* 3: the ordinal-th child: either child data with a non-NULL child table
     * (the layer wraps them into a new handle with the parent's flags), or a
     * NULL table and, in place of the data, a result-object handle that
     * already counts the caller's reference. The detach flag is the caller's. */
    qvsl_error_code (*child_get)(void* data, const char* key, uint32_t ordinal, uint8_t detach,
                                 void** out_child_data, const qvsdk_mdo_provider** out_child_table);
    /* 4: the number of values under a value key. */
    qvsl_error_code (*value_count)(void* data, const char* key, uint32_t* out_count);
    /* 5: the ordinal-th value. */
    qvsl_error_code (*value_get)(void* data, const char* key, uint32_t ordinal, const char** out_value);
    /* 6: extra name/value pairs for rendering, asked for index 0, 1, 2 ...
     * until a nonzero answer; pairs with an empty name are skipped. */
    qvsl_error_code (*extra_pair_get)(void* data, uint32_t index, const char** out_name, const char** out_value);
    /* 7: stores the locale. Each text is "" or a canonical text of the
     * layer's locale map, valid until library shutdown. NULL: a locale set
     * succeeds and changes nothing. */
    qvsl_error_code (*set_locale)(void* data, const char* language, const char* region, const char* descriptor);
    /* 8: what set_locale stored. NULL: the layer answers three "". */
    qvsl_error_code (*get_locale)(void* data, const char** out_language, const char** out_region,
                                  const char** out_descriptor);
    /* 9: stores the transcription language, a canonical text of the layer's
     * transcription-language map. NULL: QVSDK_ERR_UNSUPPORTED. */
    qvsl_error_code (*set_transcription_lang)(void* data, const char* language);
    /* 10: frees the provider data; called exactly once, when the object's
     * last reference goes. Must not be NULL. */
    qvsl_error_code (*release)(void* data);
};

QVSDK_EXTERN_C_END

#endif
