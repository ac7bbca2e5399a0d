// Reading a node's children in order, and the text of a value by name,
// without a reference, a handle or a lookup by position for each: for the
// system's own readers that walk many nodes (the lists engine over a list
// document).
#include "qvsl_hdo_internal.h"
#include "qvsl_hdo_read.h"
#include "qvsl_report.h"
#include "qvsl_table_walk.h"

namespace {

// Reading children is the node package's own work.
constexpr char kModule[] = "qvsl_hdo_node";

using namespace qvsl::hdo;

qvsl_error_code check_node(const hdo_node* node) {
    if (node == nullptr) return QVSL_REPORT(kInvalidArg);
    if (node->magic != kNodeMagic) return QVSL_REPORT(kWrongHandle);
    return QVSL_SUCCESS;
}

}  // namespace

namespace qvsl::hdo {

qvsl_error_code visit_children(hdo_node* node, child_visitor visit, void* data) {
    if (const qvsl_error_code code = check_node(node)) return code;
    node_guard guard(node->lock);
    qvsl::table_item item{};
    for (const void* at = nullptr; qvsl::hashtable_walk(node->children, &at, &item);) {
        if (item.size != kKindNode) return QVSL_REPORT(kDataCorruption);
        auto* child = static_cast<hdo_node*>(item.value);
        const bool hidden = (child->flags & QVSL_HDO_FLAG_HIDDEN) != 0;
        if (const qvsl_error_code code = visit(data, item.key, child, hidden)) return code;
    }
    return QVSL_SUCCESS;
}

qvsl_error_code first_text(hdo_node* node, const char* name, const char** out_text) {
    *out_text = nullptr;
    if (const qvsl_error_code code = check_node(node)) return code;
    node_guard guard(node->lock);
    if (node->values == nullptr) return kNotFound;
    void* pointer = nullptr;
    uint32_t kind = 0;
    if (const qvsl_error_code code = qvsl_hashtable_lookup(node->values, name, &pointer, &kind)) return code;
    if (kind != kKindValue) return QVSL_REPORT(kDataCorruption);
    const auto* record = static_cast<const hdo_value_data*>(pointer);
    if (record->type == QVSL_HDO_VALUE_TEXT) *out_text = static_cast<const char*>(record->content);
    return QVSL_SUCCESS;
}

}  // namespace qvsl::hdo
