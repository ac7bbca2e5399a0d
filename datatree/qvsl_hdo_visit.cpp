// Reading a node's children in order, and the texts of values and
// attributes by name, without a reference, a handle or a lookup for each:
// for the system's own readers that walk many nodes (the lists engine over a
// list document). A walk reads a node's few entries without hashing a name.
#include "qvsl_hdo_internal.h"
#include "qvsl_hdo_read.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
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

// A node's tables match names without regard to ASCII case; the first
// entry of a name in insertion order is the one a lookup by it finds.
bool same_key(const char* key, const char* name) { return qvsl_string_equal(key, name, 1); }

// The most names one walk of first_texts looks for.
constexpr uint32_t kMostNames = 4;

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

qvsl_error_code first_texts(hdo_node* node, const char* const* names, const char** out_texts, uint32_t count) {
    if (count > kMostNames) return QVSL_REPORT(kInvalidArg);
    for (uint32_t i = 0; i < count; ++i) out_texts[i] = nullptr;
    if (const qvsl_error_code code = check_node(node)) return code;
    node_guard guard(node->lock);
    uint32_t missing = count;
    bool found[kMostNames] = {};
    qvsl::table_item item{};
    for (const void* at = nullptr; missing != 0 && qvsl::hashtable_walk(node->values, &at, &item);) {
        for (uint32_t i = 0; i < count; ++i) {
            if (found[i] || !same_key(item.key, names[i])) continue;
            if (item.size != kKindValue) return QVSL_REPORT(kDataCorruption);
            const auto* record = static_cast<const hdo_value_data*>(item.value);
            if (record->type == QVSL_HDO_VALUE_TEXT) out_texts[i] = static_cast<const char*>(record->content);
            found[i] = true;
            --missing;
        }
    }
    return missing == count ? kNotFound : QVSL_SUCCESS;
}

qvsl_error_code first_attribute(hdo_node* node, const char* name, const char** out_text) {
    *out_text = nullptr;
    if (const qvsl_error_code code = check_node(node)) return code;
    node_guard guard(node->lock);
    qvsl::table_item item{};
    for (const void* at = nullptr; qvsl::stringmap_walk(node->attributes, &at, &item);) {
        if (!same_key(item.key, name)) continue;
        *out_text = static_cast<const char*>(item.value);
        return QVSL_SUCCESS;
    }
    return kNotFound;
}

}  // namespace qvsl::hdo
