/* The lists engine (package 23, "Lists"): list documents of the service
 * turned into navigable lists of elements. */
#ifndef QVSL_LISTS_H
#define QVSL_LISTS_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

/* ---- The package ------------------------------------------------------------
 * The first initialize starts the memory, threads, string and Datatypes
 * packages; the last shutdown stops them. Every other operation answers
 * 0x90170007 while the package is not initialized. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_lists_shutdown(void);
uint32_t qvsl_lists_init_count(void);

/* ---- The tables of list names and languages (qvsl_lists_maps.h) -------------- */
/* The list name for a list type, region (or NULL) and descriptor (or NULL). */
QVSL_MUST_USE qvsl_error_code qvsl_lists_name_lookup(const char* type_key, const char* region_key,
                                                     const char* descriptor_key, const char** out_list_name);
/* A language code's id ("eng" gives "1"), or an id's code. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_language_id_from_code(const char* code, const char** out_id);
QVSL_MUST_USE qvsl_error_code qvsl_lists_language_code_from_id(const char* id, const char** out_code);

QVSDK_EXTERN_C_END

#endif
