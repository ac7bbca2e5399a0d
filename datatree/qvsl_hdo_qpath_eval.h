// The four path queries on a path compiled beforehand (qvsl_hdo_qpath_parse),
// for callers that evaluate one path many times. The C entry points compile
// their text and call these; unlike them, these report nothing.
#ifndef QVSL_HDO_QPATH_EVAL_H
#define QVSL_HDO_QPATH_EVAL_H

#include "qvsl_hdo.h"
#include "qvsl_hdo_qpath_parse.h"

namespace qvsl::qpath {

QVSL_MUST_USE qvsl_error_code count(hdo_node* node, const program& path, hdo_node* variables, uint32_t* out_count);
QVSL_MUST_USE qvsl_error_code get_text(hdo_node* node, const program& path, hdo_node* variables, uint32_t index,
                                       const char** out_text);
QVSL_MUST_USE qvsl_error_code get_value(hdo_node* node, const program& path, hdo_node* variables, uint32_t index,
                                        hdo_value** out_value);
QVSL_MUST_USE qvsl_error_code get_node(hdo_node* node, const program& path, hdo_node* variables, uint32_t index,
                                       hdo_node** out_node);

}  // namespace qvsl::qpath

#endif
