// Reading a node's values without a value handle for each, for the system's
// own readers that walk many nodes (the lists engine over a list document).
// The reader holds a reference into the tree: a text handed out stays as long
// as the tree holds its record.
#ifndef QVSL_HDO_READ_H
#define QVSL_HDO_READ_H

#include "qvsl_hdo.h"

namespace qvsl::hdo {

// One visible value: its name, and its text (null unless a text value).
// A non-zero answer stops the walk and becomes its result.
using value_visitor = qvsl_error_code (*)(void* data, const char* name, const char* text);

// Visits the node's visible values in order, under the node's lock; the
// node's checks answer as the value operations' do, and a node without
// values is visited with none.
QVSL_MUST_USE qvsl_error_code visit_values(hdo_node* node, value_visitor visit, void* data);

// One child: its name, the node (borrowed: it stays while the tree holds it)
// and whether it is hidden. A non-zero answer stops the walk and becomes its
// result.
using child_visitor = qvsl_error_code (*)(void* data, const char* name, hdo_node* child, bool hidden);

// Visits every child of the node, hidden ones included, in insertion order
// under the node's lock (a visitor may read the child, whose lock comes
// after its parent's); a node without children is visited with none.
QVSL_MUST_USE qvsl_error_code visit_children(hdo_node* node, child_visitor visit, void* data);

// For up to four names in one walk: the text of the node's first value of
// each name, hidden or not, as a lookup by name finds it (null when that
// value is no text or there is none); the tree's not-found warning when none
// of the names is there.
QVSL_MUST_USE qvsl_error_code first_texts(hdo_node* node, const char* const* names, const char** out_texts,
                                          uint32_t count);

// The text of the node's attribute of that name, as the attribute read finds
// it; the tree's not-found warning when there is none. The text is read at
// once: it stays only while the attribute does.
QVSL_MUST_USE qvsl_error_code first_attribute(hdo_node* node, const char* name, const char** out_text);

}  // namespace qvsl::hdo

#endif
