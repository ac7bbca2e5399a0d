/* Texts chosen by language and type: typed texts (titles, plots, series and
 * franchise titles, biographies) with their fallbacks, and regional names
 * (names of the type "orv" in the object's language). The object's language
 * is its locale language code ("" when unset); the language map turns it
 * into the id that the paths compare. */
#ifndef QVSP_MAP_TYPED_TEXTS_H
#define QVSP_MAP_TYPED_TEXTS_H

#include "qvsp_map_common.h"

QVSDK_EXTERN_C_BEGIN

/* Mode bits of a typed-text search. */
#define QVSP_MAP_TYPED_VALUE 0x1u    /* the path matches a value */
#define QVSP_MAP_TYPED_NODE 0x2u     /* the path matches a node */
#define QVSP_MAP_TYPED_LANGUAGE 0x4u /* answer the match's LANG attribute */

/* Tries the path (which holds %LANG and %TYPE) with the object's language
 * and the types none, "official", "orv", then with any language and the
 * types none, "official". Exactly one of the outs: the text found (the
 * selector's text on a node, or the value's text; its LANG with the language
 * bit), or a count of 1 for a non-empty text found and 0 otherwise. Texts
 * are borrowed from the tree. */
QVSL_MUST_USE qvsl_error_code qvsp_map_typed_text_find(hdo_node* node, const char* language, const char* path,
                                                       const char* selector, uint32_t mode, uint32_t ordinal,
                                                       const char** out_text, uint32_t* out_count);

/* The same, the language id found turned into its language code. */
QVSL_MUST_USE qvsl_error_code qvsp_map_typed_text_language(hdo_node* node, const char* language, const char* path,
                                                           uint32_t mode, uint32_t ordinal, const char** out_code,
                                                           uint32_t* out_count);

/* Regional names: the path (which holds %LANG) in the object's language.
 * With a selector the selector's text on the ordinal-th match; without one
 * the match's LANG as a language code. Without a language the count is 0
 * and a value 0x10800003. */
QVSL_MUST_USE qvsl_error_code qvsp_map_regional_name(hdo_node* node, const char* language, const char* path,
                                                     const char* selector, uint32_t ordinal, const char** out_text,
                                                     uint32_t* out_count);

QVSDK_EXTERN_C_END

#endif
