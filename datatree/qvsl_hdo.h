/* The data tree (package 17, "HDO"): nodes with attributes, named typed
 * values and named children, the mapping to and from XML, copying, and the
 * package's life cycle.
 *
 * A tree is a set of nodes. All nodes of a tree share one reference counter,
 * so a reference to any node keeps the whole tree alive; a tree ends when the
 * last reference to any of its nodes is released. Names of children and values
 * repeat: an entry is addressed by (name, index), the index counting the
 * entries of that name in insertion order; names compare without regard to
 * ASCII case. Entries can also be walked by position across all names, which
 * skips hidden entries.
 *
 * Every node handed out (create, child get, get by index, parent get, remove
 * with an out pointer) carries one reference for the caller, released with
 * qvsl_hdo_release. Adding a child does not take over the caller's reference.
 * Texts handed out are borrowed from the tree unless said otherwise.
 *
 * Threads: every node and every value record has its own lock, and every
 * operation holds the locks of what it reads or changes, so several threads
 * may read one tree, add values to it and take and drop references at once.
 * A borrowed text stays valid only while its entry keeps it. */
#ifndef QVSL_HDO_H
#define QVSL_HDO_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

typedef struct hdo_node hdo_node;
typedef struct hdo_value hdo_value;

/* Insert flags of qvsl_hdo_child_add and of the value adds; they stay in the
 * flags of the entry they were given with. */
#define QVSL_HDO_FLAG_HIDDEN 0x10u   /* left out of the count of all and of access by position */
#define QVSL_HDO_FLAG_REPLACE 0x20u  /* the first entry of the same name is replaced */
#define QVSL_HDO_FLAG_READONLY 0x40u /* on a node: values can be neither added nor changed */
#define QVSL_HDO_FLAG_UNIQUE 0x80u   /* on a node: a second value of a name is refused when one is
                                        added with REPLACE or UNIQUE */

/* Value types. */
#define QVSL_HDO_VALUE_NONE 0u
#define QVSL_HDO_VALUE_TEXT 1u
#define QVSL_HDO_VALUE_INTEGER 2u
#define QVSL_HDO_VALUE_BINARY 3u
#define QVSL_HDO_VALUE_CUSTOM 4u

/* Result codes of the package. A missing name, or an index past the last
 * entry of a name, answers the hash table's not-found warning (0x100D0003):
 * test the code part 3 rather than the whole code. */
#define QVSL_HDO_ERROR_INVALID_ARG 0x90110001u
#define QVSL_HDO_ERROR_NO_MEMORY 0x90110002u
#define QVSL_HDO_WARNING_NOT_FOUND 0x10110003u
#define QVSL_HDO_ERROR_NOT_FOUND 0x90110003u
#define QVSL_HDO_ERROR_READ_ONLY 0x90110005u
#define QVSL_HDO_ERROR_NOT_INITIALIZED 0x90110007u
#define QVSL_HDO_ERROR_INCORRECT_USAGE 0x90110209u
#define QVSL_HDO_ERROR_WRONG_HANDLE 0x90110321u
#define QVSL_HDO_ERROR_DATA_CORRUPTION 0x90110360u
#define QVSL_HDO_ERROR_WRONG_TYPE 0x90110362u
#define QVSL_HDO_ERROR_LATE_UPDATE 0x90110364u
#define QVSL_HDO_ERROR_INVALID_PATH 0x90110366u

/* ---- Package life cycle ------------------------------------------------- */

/* Holds references on the memory, string, threads, datatypes and XML packages. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_hdo_shutdown(void);
uint32_t qvsl_hdo_init_count(void);

/* Frees a text that the XML operations hand out; NULL is accepted. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_free_text(char* text);

/* ---- Nodes -------------------------------------------------------------- */

/* A new empty node with one reference (0x90110007 before initialize). */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_create(hdo_node** out_node);
/* NULL is accepted by both and does nothing. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_addref(hdo_node* node);
QVSL_MUST_USE qvsl_error_code qvsl_hdo_release(hdo_node* node);
/* Removes all values and children (attributes stay); NULL does nothing. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_clear(hdo_node* node);

/* Attributes: name to text, names without regard to ASCII case; setting a name
 * again replaces its text and moves it to the end of the attribute order. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_attribute_set(hdo_node* node, const char* name, const char* text);
/* The text is borrowed: valid until the attribute changes or the node is freed. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_attribute_get(hdo_node* node, const char* name, const char** out_text);
QVSL_MUST_USE qvsl_error_code qvsl_hdo_attribute_delete(hdo_node* node, const char* name);
QVSL_MUST_USE qvsl_error_code qvsl_hdo_attribute_count(hdo_node* node, uint32_t* out_count);
QVSL_MUST_USE qvsl_error_code qvsl_hdo_attribute_get_by_index(hdo_node* node, uint32_t index, const char** out_name,
                                                             const char** out_text);
QVSL_MUST_USE qvsl_error_code qvsl_hdo_attribute_delete_all(hdo_node* node);

/* Adds the child under the name. A child that already has a parent is copied
 * (deeply) and the copy added; the caller's node stays where it was. Adding a
 * node under itself or under one of its own descendants is refused
 * (0x90110001). A failed add leaves the parent as it was. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_child_add(hdo_node* parent, const char* name, hdo_node* child, uint32_t flags);
/* The index-th child of the name, hidden ones included, with a reference for
 * the caller; a null out pointer only tests that it exists. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_child_get(hdo_node* node, const char* name, uint32_t index,
                                                hdo_node** out_child);
/* The index-th child that is not hidden, across all names in insertion order;
 * 0x10110003 at or past the end. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_child_get_by_index(hdo_node* node, uint32_t index, const char** out_name,
                                                         hdo_node** out_child);
/* With a name: all children of that name, hidden ones included; with a null
 * or empty name: all children that are not hidden. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_child_count(hdo_node* node, const char* name, uint32_t* out_count);
/* Takes the child out; it becomes the root of a tree of its own. With an out
 * pointer the caller gets it with a reference, without one that reference is
 * dropped (which frees it unless someone else holds a node of it). */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_child_remove(hdo_node* parent, const char* name, uint32_t index,
                                                   hdo_node** out_child);
/* Takes the node out of its parent (a root answers success); 0x90110003 when
 * the parent does not list it among its visible children. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_unlink(hdo_node* node);
/* The parent with a reference for the caller; 0x10110003 for a root. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_parent_get(hdo_node* node, hdo_node** out_parent);

/* ---- Values --------------------------------------------------------------- */

/* Content destructor of a custom value, called when its content is cleared. */
typedef void (*qvsl_hdo_value_destructor)(void* content, uint32_t size);

/* Appends (or with QVSL_HDO_FLAG_REPLACE replaces) a text value; the text is
 * copied, a null text makes a text value without text. With an out pointer a
 * handle is given (release it with qvsl_hdo_value_release). On failure the
 * node is unchanged. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_add_text(hdo_node* node, const char* name, const char* text,
                                                     uint32_t flags, hdo_value** out_value);
/* As add text, with a value of type none. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_add_empty(hdo_node* node, const char* name, uint32_t flags,
                                                      hdo_value** out_value);
/* Adds the handle's record under the name (shared, not copied); the record's
 * own flags serve as insert flags. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_add(hdo_node* node, const char* name, hdo_value* value);
/* With a name: the index-th value of that name; with a null or empty name:
 * the index-th of all values; hidden ones included either way. A null out
 * pointer only tests that the value exists. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_get(hdo_node* node, const char* name, uint32_t index,
                                                hdo_value** out_value);
/* Removes the index-th value of the name; with an out pointer the caller gets
 * a handle on it. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_take(hdo_node* node, const char* name, uint32_t index,
                                                 hdo_value** out_value);
/* The index-th value that is not hidden, across all names in insertion order. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_get_by_index(hdo_node* node, uint32_t index, const char** out_name,
                                                         hdo_value** out_value);
/* With a name: all values of that name, hidden ones included; without: all
 * values that are not hidden. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_count(hdo_node* node, const char* name, uint32_t* out_count);
/* NULL is accepted. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_release(hdo_value* value);

/* Getters of one type each; another type answers 0x90110362 and writes nothing. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_get_text(hdo_value* value, const char** out_text);
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_get_integer(hdo_value* value, int32_t* out_integer);
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_get_binary(hdo_value* value, const void** out_data, uint32_t* out_size);
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_get_custom(hdo_value* value, void** out_pointer, uint32_t* out_size);
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_get_name(hdo_value* value, const char** out_name);
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_get_type(hdo_value* value, uint32_t* out_type);
/* Makes the value a text value holding a copy of the text. A record shared
 * with another node or handle is copied first, so the others keep the old
 * text; the changed value then is the last of its name in the handle's node.
 * A shared record that the handle's node no longer holds (taken out, added
 * elsewhere) answers 0x90110364. On failure the value keeps its content. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_set_text(hdo_value* value, const char* text);

/* Attributes of the value's record. Changing an existing attribute of a
 * record shared with others is refused (0x90110005). */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_attribute_set(hdo_value* value, const char* name, const char* text);
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_attribute_get(hdo_value* value, const char* name, const char** out_text);
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_attribute_count(hdo_value* value, uint32_t* out_count);
QVSL_MUST_USE qvsl_error_code qvsl_hdo_value_attribute_get_by_index(hdo_value* value, uint32_t index,
                                                                   const char** out_name, const char** out_text);

/* ---- XML and copying ---------------------------------------------------------- */

/* Reads a NUL-terminated document into a new tree: the root node with a
 * reference for the caller and, when asked, the root element's name as a new
 * text (free it with qvsl_hdo_free_text). Elements that hold only text become
 * text values; other elements become child nodes. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_from_xml(const char* xml, hdo_node** out_node, char** out_root_name);
/* Writes the node as XML under the root name: attributes, then the visible
 * values, then the visible children. The prolog flag adds the XML declaration,
 * the format flag indentation and line feeds. The text is freed with
 * qvsl_hdo_free_text; it is handed out even when the conversion failed part
 * way (the result then is that failure). */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_to_xml(hdo_node* node, const char* root_name, uint8_t prolog, uint8_t format,
                                             char** out_xml);
/* Adds the source's visible values to the target (the records are shared and
 * copied on write); with the deep flag also copies the source's attributes and
 * its visible children, recursively. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_copy_contents(hdo_node* source, hdo_node* target, uint8_t deep);
/* A new node holding a copy of the node's contents, as qvsl_hdo_copy_contents. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_clone(hdo_node* node, hdo_node** out_copy, uint8_t deep);

QVSDK_EXTERN_C_END

#endif
