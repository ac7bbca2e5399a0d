/* Path queries over the data tree (package 17, "HDO"): the small path
 * language with which the system reads its trees.
 *
 * A path is a sequence of steps separated by '/':
 *   NAME      the children named NAME, then its values of that name
 *   $NAME     the values named NAME
 *   NAME(x)   the x-th entry of that name (1-based); x is a path whose text
 *             reads as a number, such as "XID(%ORD)/$IDSTR"
 *   @NAME     an attribute of the current node, or of the current value
 *   [L] [L=R] keeps the current node or value when L has a match (whose text
 *             equals one of R's, without regard to ASCII case); "*" on either
 *             side matches anything, "!" matches the other side's absence
 *   !STEP     holds when STEP has no match
 *   A|B  A&B  the first alternative that succeeds; all parts must succeed
 *   %NAME     the text of the first value NAME of the variables node
 *   "text" 'text' 7   a literal, used on the right of a predicate
 * A path that begins with '/' starts at the node the query was called on.
 * Names compare without regard to ASCII case.
 *
 * Each query reads the variables it names first, then locks the node it was
 * called on for the whole evaluation and every node it visits while it reads
 * that node's tables. Texts handed out are borrowed from the tree (or the
 * variables node) and stay valid while it is unchanged.
 *
 * A side of a predicate (or an absence test, an ordinal) that begins with '/'
 * is evaluated once per query. One query takes at most a number of steps
 * proportional to the entries of the start node's subtree times the steps of
 * the path; past that it answers 0x90110366.
 *
 * Results: 0x90110366 for a malformed path (also one nested deeper than 256
 * steps and predicates), a named step from a value, an undefined variable;
 * 0x90110003 for an ordinal whose text is not a number above 0; not-found
 * warnings (code part 3) when there is no such match. */
#ifndef QVSL_HDO_QPATH_H
#define QVSL_HDO_QPATH_H

#include "qvsl_hdo.h"

QVSDK_EXTERN_C_BEGIN

/* The number of matches; every result that is not an error is success with
 * the count. The variables node may be null. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_qpath_count(hdo_node* node, const char* path, hdo_node* variables,
                                                  uint32_t* out_count);
/* The text of match index+1 (0-based index), borrowed; success with a null
 * text for a value without text; 0x10110003 when the match is a node. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_qpath_get_text(hdo_node* node, const char* path, hdo_node* variables,
                                                     uint32_t index, const char** out_text);
/* A new value handle on the matched value (release it with
 * qvsl_hdo_value_release); its node is the node that holds the value, so
 * that its text is set as through qvsl_hdo_value_get on that node. 0x90110366
 * when the match is not a value. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_qpath_get_value(hdo_node* node, const char* path, hdo_node* variables,
                                                      uint32_t index, hdo_value** out_value);
/* The matched node with a reference for the caller. 0x90110366 when the
 * match is not a node. */
QVSL_MUST_USE qvsl_error_code qvsl_hdo_qpath_get_node(hdo_node* node, const char* path, hdo_node* variables,
                                                     uint32_t index, hdo_node** out_node);

QVSDK_EXTERN_C_END

#endif
