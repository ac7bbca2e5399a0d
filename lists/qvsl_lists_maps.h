/* The two static tables of the lists engine (package 23, "Lists") and their
 * lookups: the list-name table, which turns a list type, a region and a
 * descriptor into the list name the service knows (and a list name back into
 * them), and the language map between the service's language codes and their
 * numeric ids. Keys and names compare without regard to ASCII case. */
#ifndef QVSL_LISTS_MAPS_H
#define QVSL_LISTS_MAPS_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

/* Forward lookup: the list name of the first row of the type whose region and
 * descriptor are each none or equal to the given ones (a NULL region or
 * descriptor equals only a row's none). 0x90170001 for an empty type key or a
 * NULL out pointer; 0x90170003 for an unknown type or no matching row. The
 * name is static. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_maps_name_get(const char* type_key, const char* region_key,
                                                       const char* descriptor_key, const char** out_list_name);

/* Reverse lookup: the type, region, descriptor (NULL for none) and descriptive
 * name of the first row with that list name; every out pointer may be NULL.
 * 0x90170001 for an empty list name; 0x90170003 when no row has it. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_maps_info_get(const char* list_name, const char** out_type_key,
                                                       const char** out_region_key, const char** out_descriptor_key,
                                                       const char** out_descriptive_name);

/* The language map holds both directions in one map: each of these finds a
 * code's id or an id's code. The answer is static. 0x90170007 while the Lists
 * package is not initialized; 0x90170001 for an empty text or a NULL out
 * pointer; 0x90170003 for a text absent from the map. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_maps_language_id_get(const char* code, const char** out_id);
QVSL_MUST_USE qvsl_error_code qvsl_lists_maps_language_code_get(const char* id, const char** out_code);

QVSDK_EXTERN_C_END

#ifdef __cplusplus
#include <span>

namespace qvsl::lists {

// One row of a list type: the list name and descriptive name, and the region
// and descriptor that choose it (nullptr: none, which matches any).
struct name_row {
    const char* list_name;
    const char* region_key;
    const char* descriptor_key;
    const char* descriptive_name;
};

struct name_entry {
    const char* type_key;
    std::span<const name_row> rows;  // in priority order
};

struct language_pair {
    const char* code;
    const char* id;
};

// The tables themselves, in the order they are searched.
std::span<const name_entry> name_table();
std::span<const language_pair> language_pairs();

}  // namespace qvsl::lists
#endif

#endif
