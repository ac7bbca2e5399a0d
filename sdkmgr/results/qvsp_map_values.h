/* Value handlers of the response map that read a response element and texts
 * only: response codes, album types, the TUI type of a context, product ids,
 * credit name paths and language codes. The map's rows call them with the
 * record's own node, the row's path and the call's ordinal (1-based).
 *
 * Texts handed out are constant, borrowed from the tree (values stored on the
 * element live as long as the response tree) or static. */
#ifndef QVSP_MAP_VALUES_H
#define QVSP_MAP_VALUES_H

#include "qvsp_map_common.h"

QVSDK_EXTERN_C_BEGIN

/* The result text of a response code; a code that is none of the table's
 * logs the WARNING "Unhandled error code: %s" and answers
 * "qvsdk_result_error". */
const char* qvsp_map_response_code_text(const char* code);
/* The result text of the node's "@CODE"; a node without one answers the path
 * query's not-found result. */
QVSL_MUST_USE qvsl_error_code qvsp_map_response_code_get(hdo_node* node, const char** out_text);
QVSL_MUST_USE qvsl_error_code qvsp_map_response_code_count(hdo_node* node, uint32_t* out_count);

/* The album-type text of a decimal number ("qvsdk_albumtype_unknown" for
 * another number or none), and of the ordinal-th match of the path. */
const char* qvsp_map_album_type_text(const char* number);
QVSL_MUST_USE qvsl_error_code qvsp_map_album_type_get(hdo_node* node, const char* path, hdo_node* variables,
                                                      uint32_t ordinal, const char** out_text);

/* The response element name of a context (such as "ALBUM"), compared with
 * case; the string map's not-found warning for a context without one. */
QVSL_MUST_USE qvsl_error_code qvsp_map_tui_type_get(const char* context, const char** out_element);
QVSL_MUST_USE qvsl_error_code qvsp_map_tui_type_count(const char* context, uint32_t* out_count);

/* The tag id of the ordinal-th TUI element: its cached "TAGID", or the one
 * built from its "$ID" and "$TAG", stored on it and returned. 0x10800003 for
 * a missing TUI, id or tag. */
QVSL_MUST_USE qvsl_error_code qvsp_map_productid_get(hdo_node* node, uint32_t ordinal, const char** out_text);
QVSL_MUST_USE qvsl_error_code qvsp_map_productid_count(hdo_node* node, uint32_t* out_count);

/* The path of a credit name row: prefixed with "CONTRIBUTOR/" when the credit
 * holds a CONTRIBUTOR, as it is otherwise; a new text of any length, freed
 * with qvsl_memory_free. */
QVSL_MUST_USE qvsl_error_code qvsp_map_credit_path(hdo_node* node, const char* path, char** out_path);

/* The language code of the language id that the ordinal-th match of the path
 * holds (static text); the count is the number of matches. */
QVSL_MUST_USE qvsl_error_code qvsp_map_language_code_get(hdo_node* node, const char* path, hdo_node* variables,
                                                         uint32_t ordinal, const char** out_code);

/* The node's list document as XML text: its "$LIST_XML", or its LIST child
 * rendered, stored as "LIST_XML" and returned. The count is always 1. */
QVSL_MUST_USE qvsl_error_code qvsp_map_list_xml_get(hdo_node* node, const char** out_text);

QVSDK_EXTERN_C_END

#endif
