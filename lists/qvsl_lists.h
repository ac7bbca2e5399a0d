/* The lists engine (package 23, "Lists"): a list document of the service (a
 * data tree whose root holds NAME and LANG attributes, a REV child and one
 * ITEM child per entry) turned into a navigable list of elements with ids,
 * master ids (the ids for submit), display strings, an order among siblings,
 * levels of a hierarchy, parents, children and optional numeric ranges.
 *
 * A list is built complete by create, or not at all, and is only read
 * afterwards, so several threads may read one list at once; creating and
 * releasing it belong to one thread. Elements and display texts belong to
 * their list and stay valid until it is released.
 *
 * Every operation but the life cycle answers 0x90170007 while the package is
 * not initialized and 0x90170001 for a missing list, element, out pointer or
 * required text, an id of 0, or a level of 0 where one is required. Wrong
 * list or element magic: 0x90170321. The warning 0x10170003 tells of an empty
 * field, no parent, no children or a missing attribute. Codes of the list's
 * collections (0x100D0003 not found, 0x100D0361 out of range, 0x900D0001 no
 * range collection) and of the data tree come back as they are. */
#ifndef QVSL_LISTS_H
#define QVSL_LISTS_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

typedef struct hdo_node hdo_node;
typedef struct qvsl_list qvsl_list;
typedef struct qvsl_list_element qvsl_list_element;

/* Render flags. */
#define QVSL_LISTS_RENDER_MC 0x1u        /* each ELEMENT carries its master id as MC */
#define QVSL_LISTS_RENDER_SUBMIT_ID 0x2u /* ... and as SUBMIT_ID */

/* ---- The package ------------------------------------------------------------
 * The first initialize starts the memory, threads, string, Datatypes and
 * data-tree packages; the last shutdown stops them. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_lists_shutdown(void);
uint32_t qvsl_lists_init_count(void);

/* ---- Lists ------------------------------------------------------------------ */

/* Builds a list from a list document; the list holds a reference on the tree.
 * A root NAME with the legacy descriptor is renamed to the list name of its
 * type and region without descriptor, and the tree's REV child removed. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_create(hdo_node* tree, qvsl_list** out_list);
/* A NULL list is success. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_release(qvsl_list* list);

/* The list's type, language, region and descriptor keys (static texts);
 * 0x10170003 when the field is empty. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_get_type(qvsl_list* list, const char** out_text);
QVSL_MUST_USE qvsl_error_code qvsl_lists_get_language(qvsl_list* list, const char** out_text);
QVSL_MUST_USE qvsl_error_code qvsl_lists_get_region(qvsl_list* list, const char** out_text);
QVSL_MUST_USE qvsl_error_code qvsl_lists_get_descriptor(qvsl_list* list, const char** out_text);
/* The list tree with a reference for the caller. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_get_hdo(qvsl_list* list, hdo_node** out_tree);
/* The root's NAME or LANG attribute (borrowed); 0x10170003 when missing. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_get_name(qvsl_list* list, const char** out_text);
QVSL_MUST_USE qvsl_error_code qvsl_lists_get_lang(qvsl_list* list, const char** out_text);
/* The revision level ("0" when the document has none) and tag, each when its
 * out pointer is given; a missing tag answers the tree's not-found code. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_get_revision(qvsl_list* list, const char** out_level, const char** out_tag);

/* Levels count from 1; an element's index within its level from 0, in order
 * of ord. Past the last level or element: 0x100D0361. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_get_level_count(qvsl_list* list, uint32_t* out_count);
QVSL_MUST_USE qvsl_error_code qvsl_lists_get_element_count(qvsl_list* list, uint32_t level, uint32_t* out_count);
QVSL_MUST_USE qvsl_error_code qvsl_lists_get_element(qvsl_list* list, uint32_t level, uint32_t index,
                                                     qvsl_list_element** out_element);
/* The element of an id (or of a master id) at a level: its ancestor when the
 * level is nearer the top, the deepest of its master id up to the level when
 * it is deeper; level 0 takes the element as it is. 0x100D0003 for an
 * unknown id. The display may be NULL with success. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_get_element_by_id(qvsl_list* list, uint32_t id, uint32_t level,
                                                           qvsl_list_element** out_element);
QVSL_MUST_USE qvsl_error_code qvsl_lists_get_display_by_id(qvsl_list* list, uint32_t id, uint32_t level,
                                                           const char** out_display);
/* The display of the first range that holds the value, or of its ancestor at
 * the level. 0x900D0001 for a list without ranges, 0x100D0003 when no range
 * holds the value. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_get_display_by_range(qvsl_list* list, uint32_t value, uint32_t level,
                                                              const char** out_display);

/* The list as XML: LIST with its descriptive NAME, a LOCALE and one ELEMENT
 * per top-level element, children nested down to max_level (0: all levels).
 * An element listed by several parents is written under each, its own
 * children only the first time; nested at most as deep as the XML reader
 * accepts. The text is freed with qvsl_memory_free. 0x100D0361 and no text
 * for a list without levels. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_render_xml(qvsl_list* list, uint32_t max_level, uint32_t flags,
                                                    char** out_text);

/* ---- The tables of list names and languages (qvsl_lists_maps.h) -------------- */
/* The list name for a list type, region (or NULL) and descriptor (or NULL). */
QVSL_MUST_USE qvsl_error_code qvsl_lists_name_lookup(const char* type_key, const char* region_key,
                                                     const char* descriptor_key, const char** out_list_name);
/* A language code's id ("eng" gives "1"), or an id's code. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_language_id_from_code(const char* code, const char** out_id);
QVSL_MUST_USE qvsl_error_code qvsl_lists_language_code_from_id(const char* id, const char** out_code);

/* ---- Elements --------------------------------------------------------------- */

/* The display text; NULL with success when the element has none. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_element_get_display(qvsl_list_element* element, const char** out_display);
QVSL_MUST_USE qvsl_error_code qvsl_lists_element_get_id(qvsl_list_element* element, uint32_t* out_id);
/* The master id. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_element_get_id_for_submit(qvsl_list_element* element, uint32_t* out_id);
QVSL_MUST_USE qvsl_error_code qvsl_lists_element_get_level(qvsl_list_element* element, uint32_t* out_level);
/* 0x10170003 for an element at the top. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_element_get_parent(qvsl_list_element* element,
                                                            qvsl_list_element** out_parent);
/* 0 without children. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_element_get_child_count(qvsl_list_element* element, uint32_t* out_count);
/* 0x10170003 without children, 0x100D0361 past the last. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_element_get_child(qvsl_list_element* element, uint32_t index,
                                                           qvsl_list_element** out_child);
/* The text at a path (qvsl_hdo_qpath.h) under the element's item, borrowed
 * from the list; the path query's code as it answers, 0x10170003 for an
 * element that no item completed. */
QVSL_MUST_USE qvsl_error_code qvsl_lists_element_get_value(qvsl_list_element* element, const char* path,
                                                           const char** out_text);

QVSDK_EXTERN_C_END

#endif
