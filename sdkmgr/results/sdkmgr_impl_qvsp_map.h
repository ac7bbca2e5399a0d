/* The response map's engine (module sdkmgr_impl_qvsp_map): the record behind
 * every result object made from a service response, the provider table that
 * the result-object handle reaches it through, key resolution over the
 * map's hash tables, the default handler that evaluates a row's path, the
 * path variables and child keys, and the building and freeing of the tables.
 *
 * Keys are found in this order: a count tries the generic keys, then the
 * context's rows; a value tries the context's rows, then evaluates the key
 * itself as a path over the object's element; a child needs a row. */
#ifndef SDKMGR_IMPL_QVSP_MAP_H
#define SDKMGR_IMPL_QVSP_MAP_H

#include "qvsl_hashtable.h"
#include "qvsp_map_common.h"
#include "qvsp_map_list_values.h"
#include "qvsp_map_tables.h"
#include "qvsdk/qvsdk_sdkmanager.h"

QVSDK_EXTERN_C_BEGIN

/* One per result object. The five texts are "" or canonical texts that live
 * until shutdown (locale maps, spoken-language table); the record owns one
 * reference to each node and its own memory, the context name inline. */
typedef struct qvsp_map_result_record {
    hdo_node* fallback;  /* tried when a path finds nothing on the own node; may be NULL */
    hdo_node* node;      /* the element this object stands for */
    const char* language;
    const char* region;
    const char* descriptor;
    const char* transcription_language;
    const char* spoken_id;
    char context[1];  /* allocated to the name's length */
} qvsp_map_result_record;

/* What every handler is called with. Ordinal is 1-based, 0 for counts. */
typedef struct qvsp_map_call {
    qvsp_map_result_record* record;
    const char* key;
    uint32_t ordinal;
    const char* path;
    const char* selector;
    uint8_t detach;
} qvsp_map_call;

/* Exactly one out is non-NULL and decides the mode: value, child or count.
 * A value lives as long as the record's nodes. */
typedef qvsl_error_code (*qvsp_map_handler)(const qvsp_map_call* call, const char** out_value,
                                            qvsp_map_result_record** out_child, uint32_t* out_count);

/* A row as the row tables hold it. */
typedef struct qvsp_map_row {
    const char* path;
    const char* selector;
    qvsp_map_handler handler;
} qvsp_map_row;

typedef qvsl_hashtable qvsp_map_context_table;

/* The provider table of response records. */
extern const qvsdk_mdo_provider qvsp_map_provider_table;

/* A new record under the context over the node (and the fallback), with the
 * parent's locale and transcription texts ("" without a parent). Each node
 * given gains a reference. */
QVSL_MUST_USE qvsl_error_code qvsp_map_wrap_child(qvsp_map_result_record** out_record, const char* context,
                                                  hdo_node* node, hdo_node* fallback,
                                                  const qvsp_map_result_record* parent);
/* Adds a row copy under the key; a NULL handler is the default handler. */
QVSL_MUST_USE qvsl_error_code qvsp_map_add_row(qvsp_map_context_table* table, qvsp_map_handler handler,
                                               const char* key, const char* path, const char* selector);

/* Builds every table of the map. The caller holds the global lock; see
 * qvsp_map_build_once for the lookup provider's entry. */
QVSL_MUST_USE qvsl_error_code qvsp_map_build(void);
/* Builds the map under the global lock the first time it is called in a
 * library life; later calls do nothing. The built-in lookup provider calls
 * it when its table is first requested. */
void qvsp_map_build_once(void);
void _sdkmgr_lookup_qvsp_map_shutdown(void);

/* The provider slots. */
QVSL_MUST_USE qvsl_error_code qvsp_map_get_context(void* record, const char** out_context);
QVSL_MUST_USE qvsl_error_code qvsp_map_count(void* record, const char* key, uint32_t* out_count);
QVSL_MUST_USE qvsl_error_code qvsp_map_get_child(void* record, const char* key, uint32_t ordinal, uint8_t detach,
                                                 void** out_child, const qvsdk_mdo_provider** out_table);
QVSL_MUST_USE qvsl_error_code qvsp_map_get_value(void* record, const char* key, uint32_t ordinal,
                                                 const char** out_text);
QVSL_MUST_USE qvsl_error_code qvsp_map_set_locale(void* record, const char* language, const char* region,
                                                  const char* descriptor);
QVSL_MUST_USE qvsl_error_code qvsp_map_get_locale(void* record, const char** out_language, const char** out_region,
                                                  const char** out_descriptor);
QVSL_MUST_USE qvsl_error_code qvsp_map_set_transcription_language(void* record, const char* language);
QVSL_MUST_USE qvsl_error_code qvsp_map_release(void* record);

QVSL_MUST_USE qvsl_error_code qvsp_map_default_handler(const qvsp_map_call* call, const char** out_value,
                                                       qvsp_map_result_record** out_child, uint32_t* out_count);
/* Binds %ORD, %LANG and %SPOKEN_LANG as the template needs; the variables
 * node (NULL when none is needed) is the caller's to release. %ORD sets the
 * ordinal to 1. */
QVSL_MUST_USE qvsl_error_code qvsp_map_bind_variables(const char* path, uint32_t* ordinal,
                                                      const qvsp_map_result_record* record,
                                                      hdo_node** out_variables);
/* The child context of a child key: the key up to its first "!", as a new
 * text freed with qvsl_memory_free. A key without "!" is 0x90800001. */
QVSL_MUST_USE qvsl_error_code qvsp_map_cut_child_key(const char* key, char** out_context);

/* The response element name of a context, or NULL. */
const char* qvsp_map_element_name(const char* context);

/* The lists the list-backed values read through; the lists API installs its
 * table (NULL removes it). Without one, every list is unavailable. */
void qvsp_map_lists_access_set(const qvsp_map_lists_access* access);
const qvsp_map_lists_access* qvsp_map_lists_access_get(void);

/* The function of a handler id (the special handlers live beside). */
qvsp_map_handler qvsp_map_handler_of(qvsp_map_handler_id id);

/* The extdata tree of the record's n-th (1-based) TUI element, a new root
 * with a reference for the caller. */
QVSL_MUST_USE qvsl_error_code qvsp_map_extdata_tree(const qvsp_map_result_record* record, uint32_t ordinal,
                                                    hdo_node** out_root);

QVSDK_EXTERN_C_END

#endif
