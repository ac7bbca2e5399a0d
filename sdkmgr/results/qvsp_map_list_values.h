/* Values of the response map that the descriptive lists resolve: genre ids
 * (with the version-1 to version-2 mapping), list-backed values and typed
 * ratings. They reach the lists through a small table of functions, which
 * the lists API fills (only lists already in the list cache are found, none
 * is loaded), so that they stand apart from it.
 *
 * A display string that a list gives is copied onto the response element as
 * a hidden value, so that the text handed out lives as long as the response
 * tree and not only as long as the list reference. */
#ifndef QVSP_MAP_LIST_VALUES_H
#define QVSP_MAP_LIST_VALUES_H

#include "qvsp_map_common.h"
#include "qvsp_map_tables.h"

QVSDK_EXTERN_C_BEGIN

/* Lists and elements are opaque to the map; every list and element handed
 * out carries one reference that the matching release drops. */
typedef struct qvsp_map_lists_access {
    void* context;
    /* A cached list by name and language id (the genre mapping). */
    qvsl_error_code (*cached_list)(void* context, const char* list_name, const char* language_id, void** out_list);
    /* A cached list by list type and locale; 0x108002D1 when the cache has none. */
    qvsl_error_code (*retrieve_list)(void* context, const char* list_type, const char* language, const char* region,
                                     const char* descriptor, void** out_list);
    qvsl_error_code (*element_by_id)(void* context, void* list, uint32_t id, uint32_t level, void** out_element);
    /* The range element that holds the number, at the level. */
    qvsl_error_code (*element_by_range)(void* context, void* list, uint32_t number, uint32_t level,
                                        void** out_element);
    qvsl_error_code (*element_display)(void* context, void* element, const char** out_text);
    qvsl_error_code (*element_id)(void* context, void* element, uint32_t* out_id);
    /* A named item value of the element, such as "$DESC". */
    qvsl_error_code (*element_item)(void* context, void* element, const char* name, const char** out_text);
    void (*element_release)(void* context, void* element);
    void (*list_release)(void* context, void* list);
} qvsp_map_lists_access;

/* The locale of a result object; "" for an unset part. */
typedef struct qvsp_map_locale {
    const char* language;
    const char* region;
    const char* descriptor;
} qvsp_map_locale;

/* Reads the raw value of a key for an ordinal (the map's value read). */
typedef qvsl_error_code (*qvsp_map_value_reader)(void* context, const char* key, uint32_t ordinal,
                                                 const char** out_text);

/* Genre ids: the count of GENRE children, and the id of the ordinal-th genre
 * over the four groups (version 2 primary, version 2 other, version 1
 * primary, version 1 other), version-1 ids mapped to version 2. */
QVSL_MUST_USE qvsl_error_code qvsp_map_genre_id_count(hdo_node* node, uint32_t* out_count);
QVSL_MUST_USE qvsl_error_code qvsp_map_genre_id_get(hdo_node* node, const qvsp_map_lists_access* lists,
                                                    uint32_t ordinal, const char** out_id);
/* The version-2 id of a version-1 genre id, from the cached list
 * "GENRES-V1-TO-V2" for language "1"; kept on the node. */
QVSL_MUST_USE qvsl_error_code qvsp_map_genre_v1_to_v2(hdo_node* node, const qvsp_map_lists_access* lists,
                                                      const char* v1_id, const char** out_id);

/* The list-value row of a key in a context, in table order; 0x90800003 for
 * none. */
QVSL_MUST_USE qvsl_error_code qvsp_map_list_row_find(const char* value_key, const char* context,
                                                     const qvsp_map_list_row** out_row);
/* The answer of a list-value row for a raw id, cached on the node under the
 * key "%s-%s-%s-%d,%s,%s,%s" (value key, list type, raw id, level,
 * language, region, descriptor). 0x108002D3 when the locale's list is not
 * loaded. */
QVSL_MUST_USE qvsl_error_code qvsp_map_list_value_resolve(hdo_node* node, const qvsp_map_lists_access* lists,
                                                          const qvsp_map_list_row* row, const qvsp_map_locale* locale,
                                                          const char* raw_id, const char** out_text);

/* A typed rating: the rating of the rating system `selector` (a rating-type
 * id) among the object's ratings, read as `_sdkmgr_val_list_rating_id` with
 * ordinals 1, 2, ... With an out text the display string, with an out count
 * 1 when there is one. Without one, the failure of the last read. */
QVSL_MUST_USE qvsl_error_code qvsp_map_typed_rating(hdo_node* node, const qvsp_map_lists_access* lists,
                                                    const qvsp_map_locale* locale, qvsp_map_value_reader read,
                                                    void* read_context, const char* selector, const char** out_text,
                                                    uint32_t* out_count);

QVSDK_EXTERN_C_END

#endif
