// Copying nodes: values are shared (copied on write), attributes and
// children copied.
#include <cstring>

#include "qvsl_hdo_internal.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"

namespace {

constexpr char kModule[] = "qvsl_hdo_copy";

using namespace qvsl::hdo;

qvsl_error_code check_node(const hdo_node* node) {
    if (node == nullptr) return QVSL_REPORT(kInvalidArg);
    if (node->magic != kNodeMagic) return QVSL_REPORT(kWrongHandle);
    return QVSL_SUCCESS;
}

// Calls visit(name, pointer) for each entry of the table that is not hidden,
// in insertion order, until it answers a code.
template <typename Visit>
qvsl_error_code for_each_visible(qvsl_hashtable* table, uint32_t kind, Visit&& visit) {
    for (uint32_t i = 0;; ++i) {
        const char* name = nullptr;
        void* pointer = nullptr;
        const qvsl_error_code code = table_entry(table, i, kind, &name, &pointer);
        if (code == kNotFound) return QVSL_SUCCESS;
        if (code != QVSL_SUCCESS) return code;
        const uint32_t flags = kind == kKindNode ? static_cast<hdo_node*>(pointer)->flags
                                                 : static_cast<hdo_value_data*>(pointer)->flags;
        if ((flags & QVSL_HDO_FLAG_HIDDEN) != 0) continue;
        if (const qvsl_error_code result = visit(name, pointer)) return result;
    }
}

qvsl_error_code replace_attributes(hdo_node* source, hdo_node* target) {
    qvsl_stringmap* copy = nullptr;
    if (const qvsl_error_code code = copy_attributes(source->attributes, &copy)) return QVSL_REPORT(code);
    if (copy == nullptr) return QVSL_SUCCESS;  // nothing to copy: the target keeps its own
    node_guard guard(target->lock);
    (void)qvsl_stringmap_delete(target->attributes);  // ours, or null
    target->attributes = copy;
    return QVSL_SUCCESS;
}

// Copies into a target that only this thread can reach (a node being made),
// so the source may stay locked meanwhile: the target's lock is never waited
// for. Each new child joins the target before it is filled, so that no
// subtree is re-counted as it grows.
qvsl_error_code copy_private(hdo_node* source, hdo_node* target, bool deep) {
    node_guard guard(source->lock);
    if (const qvsl_error_code code = for_each_visible(source->values, kKindValue, [&](const char* name, void* data) {
            return add_record(target, name, static_cast<hdo_value_data*>(data));
        })) {
        return code;
    }
    if (!deep) return QVSL_SUCCESS;
    if (const qvsl_error_code code = replace_attributes(source, target)) return code;
    return for_each_visible(source->children, kKindNode, [&](const char* name, void* child) {
        hdo_node* copy = new_node();
        if (copy == nullptr) return QVSL_REPORT(kNoMemory);
        qvsl_error_code code = qvsl_hdo_child_add(target, name, copy, 0);
        if (code == QVSL_SUCCESS) code = copy_private(static_cast<hdo_node*>(child), copy, deep);
        (void)release(copy);  // the target keeps it, or it goes
        return code;
    });
}

// What the copy into a shared target takes from the source: its entries,
// each with a reference and a name of its own, so that the source need not
// stay locked while the target is.
struct snapshot_entry {
    char* name;
    void* pointer;
};

struct snapshot {
    snapshot_entry* entries = nullptr;
    uint32_t count = 0;
    uint32_t kind = 0;

    snapshot() = default;
    snapshot(const snapshot&) = delete;
    snapshot& operator=(const snapshot&) = delete;
    ~snapshot() {
        for (uint32_t i = 0; i < count; ++i) {
            qvsl_memory_free(entries[i].name);
            if (kind == kKindNode) {
                (void)release(static_cast<hdo_node*>(entries[i].pointer));  // ours, taken below
            } else {
                value_data_release(static_cast<hdo_value_data*>(entries[i].pointer));
            }
        }
        qvsl_memory_free(entries);
    }

    // The table's visible entries; the table's node is locked by the caller.
    qvsl_error_code take(qvsl_hashtable* table, uint32_t entry_kind) {
        kind = entry_kind;
        uint32_t total = 0;
        if (table == nullptr || qvsl_hashtable_count(table, &total) != QVSL_SUCCESS || total == 0) return QVSL_SUCCESS;
        entries = static_cast<snapshot_entry*>(qvsl_memory_alloc(sizeof(snapshot_entry) * total));
        if (entries == nullptr) return QVSL_REPORT(kNoMemory);
        return for_each_visible(table, kind, [&](const char* name, void* pointer) {
            const size_t size = std::strlen(name) + 1;
            auto* copy = static_cast<char*>(qvsl_memory_alloc(size));
            if (copy == nullptr) return QVSL_REPORT(kNoMemory);
            std::memcpy(copy, name, size);
            if (kind == kKindNode) {
                addref(static_cast<hdo_node*>(pointer));
            } else {
                value_data_addref(static_cast<hdo_value_data*>(pointer));
            }
            entries[count++] = {copy, pointer};
            return QVSL_SUCCESS;
        });
    }
};

}  // namespace

namespace qvsl::hdo {

qvsl_error_code clone(hdo_node* node, hdo_node** out_copy, bool deep) {
    hdo_node* copy = new_node();
    if (copy == nullptr) return QVSL_REPORT(kNoMemory);
    if (const qvsl_error_code code = copy_private(node, copy, deep)) {
        (void)release(copy);  // frees what was copied so far
        return code;
    }
    *out_copy = copy;
    return QVSL_SUCCESS;
}

// The source and the target are never locked together here: either may sit
// anywhere, even inside the other's tree.
qvsl_error_code copy_contents(hdo_node* source, hdo_node* target, bool deep) {
    snapshot values;
    snapshot children;
    qvsl_stringmap* attributes = nullptr;
    {
        node_guard guard(source->lock);
        if (const qvsl_error_code code = values.take(source->values, kKindValue)) return code;
        if (deep) {
            if (const qvsl_error_code code = copy_attributes(source->attributes, &attributes)) return QVSL_REPORT(code);
            if (const qvsl_error_code code = children.take(source->children, kKindNode)) {
                (void)qvsl_stringmap_delete(attributes);  // ours, or null
                return code;
            }
        }
    }
    // The children are copied before the target changes at all: a failure
    // leaves it as it was, and a target inside the source's subtree takes
    // the source as it stood.
    for (uint32_t i = 0; i < children.count; ++i) {
        hdo_node* copy = nullptr;
        if (const qvsl_error_code code = clone(static_cast<hdo_node*>(children.entries[i].pointer), &copy, deep)) {
            (void)qvsl_stringmap_delete(attributes);  // ours, or null
            return code;
        }
        (void)release(static_cast<hdo_node*>(children.entries[i].pointer));  // the snapshot's reference
        children.entries[i].pointer = copy;                                   // released with the snapshot
    }
    for (uint32_t i = 0; i < values.count; ++i) {
        if (const qvsl_error_code code =
                add_record(target, values.entries[i].name, static_cast<hdo_value_data*>(values.entries[i].pointer))) {
            (void)qvsl_stringmap_delete(attributes);  // ours, or null
            return code;
        }
    }
    if (!deep) return QVSL_SUCCESS;
    if (attributes != nullptr) {
        node_guard guard(target->lock);
        (void)qvsl_stringmap_delete(target->attributes);  // ours, or null
        target->attributes = attributes;
    }
    for (uint32_t i = 0; i < children.count; ++i) {
        const char* name = children.entries[i].name;
        if (const qvsl_error_code code =
                qvsl_hdo_child_add(target, name, static_cast<hdo_node*>(children.entries[i].pointer), 0)) {
            return code;
        }
    }
    return QVSL_SUCCESS;
}

}  // namespace qvsl::hdo

qvsl_error_code qvsl_hdo_copy_contents(hdo_node* source, hdo_node* target, uint8_t deep) {
    if (const qvsl_error_code code = check_node(source)) return code;
    if (const qvsl_error_code code = check_node(target)) return code;
    return copy_contents(source, target, deep != 0);
}

qvsl_error_code qvsl_hdo_clone(hdo_node* node, hdo_node** out_copy, uint8_t deep) {
    if (const qvsl_error_code code = check_node(node)) return code;
    if (out_copy == nullptr) return QVSL_REPORT(kInvalidArg);
    return clone(node, out_copy, deep != 0);
}
