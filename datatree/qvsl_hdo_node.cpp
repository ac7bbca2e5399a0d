// Data-tree nodes: attributes, named children, the tree counter shared by all
// nodes of a tree, detaching and releasing.
#include <cstring>
#include <new>

#include "platform/qvsl_platform.h"
#include "qvsl_hdo_internal.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"

namespace {

constexpr char kModule[] = "qvsl_hdo_node";

using namespace qvsl::hdo;

qvsl_error_code check_node(const hdo_node* node, uint32_t line) {
    if (node == nullptr) return ::qvsl::report(line, kModule, kInvalidArg);
    if (node->magic != kNodeMagic) return ::qvsl::report(line, kModule, kWrongHandle);
    return QVSL_SUCCESS;
}
#define CHECK_NODE(node)                                                         \
    do {                                                                         \
        if (const qvsl_error_code check_ = check_node((node), __LINE__)) return check_; \
    } while (0)

// A table code with its no-memory part turned into ours.
qvsl_error_code table_code(qvsl_error_code code) {
    return QVSL_CODE_PART(code) == QVSL_CODE_NO_MEMORY ? kNoMemory : code;
}

hdo_tree_counter* new_counter() {
    void* block = qvsl_memory_alloc(sizeof(hdo_tree_counter));
    return block != nullptr ? new (block) hdo_tree_counter(0) : nullptr;
}

// Whether the node counts in its tree's counter.
bool counts_in_tree(const hdo_node* node) { return node->own_count.load(std::memory_order_relaxed) != 0; }

void free_subtree(hdo_node* node);

void child_table_free(void* pointer, uint32_t size) {
    if (size == kKindNode) free_subtree(static_cast<hdo_node*>(pointer));
}

// The whole subtree goes, the tree's counter with its root. Nobody holds a
// reference any more, but a thread whose release brought the counter down to
// 1 may still be leaving this node's lock: passing through the lock first
// waits for it, so that no lock is destroyed while held.
void free_subtree(hdo_node* node) {
    node->lock.pass();
    qvsl::stringmap_destroy(node->attributes);
    qvsl::hashtable_destroy(node->values);    // records lose the table's reference
    qvsl::hashtable_destroy(node->children);  // frees each child's subtree
    if (node->parent == nullptr) qvsl_memory_free(node->counter);  // an atomic word: nothing to destroy
    node->magic = 0;
    qvsl::pooled_free(node->pool, node);
}

qvsl_error_code make_children_table(qvsl::block_pool* pool, qvsl_hashtable** out) {
    if (const qvsl_error_code code = qvsl::hashtable_create_pooled(pool, out, kTableBuckets, QVSL_HASHTABLE_DUPLICATES,
                                                                   child_table_free, qvsl::table_index::on_demand)) {
        return table_code(code);
    }
    return QVSL_SUCCESS;
}

// Own count +1, with the tree counter when the node held none; the caller
// holds the node's lock, so the count leaves 0 only here.
void addref_locked(hdo_node* node) {
    if (node->own_count.fetch_add(1, std::memory_order_relaxed) == 0 && node->counter != nullptr) {
        node->counter->fetch_add(1, std::memory_order_relaxed);
    }
}

// Points the node and its whole subtree at `counter`, adding each node that
// holds references to it as the node is passed, under that node's lock: a
// count can leave or reach 0 only under that lock, and then lands on the
// counter the node points at, so no count is lost and the counter never
// reads 0 while references are held. Answers the number of nodes moved.
uint32_t repoint(hdo_node* node, hdo_tree_counter* counter) {
    node_guard guard(node->lock);
    node->counter = counter;
    uint32_t moved = counts_in_tree(node) ? 1 : 0;
    if (moved != 0) counter->fetch_add(moved, std::memory_order_relaxed);
    if (node->children != nullptr) {
        for (uint32_t i = 0;; ++i) {
            void* child = nullptr;
            if (table_entry(node->children, i, kKindNode, nullptr, &child) != QVSL_SUCCESS) break;
            moved += repoint(static_cast<hdo_node*>(child), counter);
        }
    }
    return moved;
}

// Makes `child` (taken out of `parent`'s table, locked, carrying one extra
// reference) the root of a tree of its own counted by `fresh`.
void detach(hdo_node* parent, hdo_node* child, hdo_tree_counter* fresh) {
    hdo_tree_counter* old = child->counter;
    fresh->store(0, std::memory_order_relaxed);
    const uint32_t moved = repoint(child, fresh);
    if (old != nullptr) old->fetch_sub(moved, std::memory_order_relaxed);
    child->parent = nullptr;
    if ((child->flags & QVSL_HDO_FLAG_HIDDEN) != 0 && parent->hidden_children != 0) --parent->hidden_children;
}

// Takes the index-th child of the name out of the parent (locked by the
// caller) and hands it out carrying one reference.
qvsl_error_code remove_locked(hdo_node* parent, const char* name, uint32_t index, hdo_node** out_child) {
    if (parent->children == nullptr) return kNotFound;
    void* pointer = nullptr;
    uint32_t kind = 0;
    if (const qvsl_error_code code = qvsl_hashtable_lookup_nth(parent->children, name, index, &pointer, &kind)) {
        return code;
    }
    if (kind != kKindNode) return QVSL_REPORT(kDataCorruption);
    hdo_tree_counter* fresh = new_counter();
    if (fresh == nullptr) return QVSL_REPORT(kNoMemory);
    if (const qvsl_error_code code = qvsl_hashtable_take_nth(parent->children, name, index, nullptr, nullptr)) {
        qvsl_memory_free(fresh);
        return code;
    }
    auto* child = static_cast<hdo_node*>(pointer);
    node_guard guard(child->lock);
    addref_locked(child);
    detach(parent, child, fresh);
    *out_child = child;
    return QVSL_SUCCESS;
}

// Locks `first`, then tries `second` (which may sit anywhere, even above
// `first`), backing off until both are held.
void lock_both(hdo_node* first, hdo_node* second) {
    for (;;) {
        first->lock.enter();
        if (second->lock.try_enter()) return;
        first->lock.leave();
        qvsl::platform::sleep_ms(0);
    }
}

// Appends `child` (a root, locked, as its parent is) under `name`. Everything
// that can fail comes first, so a failure leaves the parent as it was. A
// child replaced under REPLACE is handed out with one reference to drop.
qvsl_error_code attach(hdo_node* parent, const char* name, hdo_node* child, uint32_t flags, hdo_node** replaced) {
    // A root's counter is shared only by its own tree: the parent sits in it
    // when the child is the parent's root, and adding would make a cycle.
    if (child->counter != nullptr && child->counter == parent->counter) return QVSL_REPORT(kInvalidArg);

    bool replacing = false;
    if ((flags & QVSL_HDO_FLAG_REPLACE) != 0 && parent->children != nullptr) {
        void* first = nullptr;
        uint32_t kind = 0;
        if (qvsl_hashtable_lookup(parent->children, name, &first, &kind) == QVSL_SUCCESS) {
            if (kind != kKindNode) return QVSL_REPORT(kDataCorruption);
            replacing = true;
        }
    }
    hdo_tree_counter* fresh = nullptr;
    hdo_tree_counter* parent_counter = nullptr;
    qvsl_hashtable* made = nullptr;
    auto undo = [&](qvsl_error_code code) {
        qvsl_memory_free(fresh);
        qvsl_memory_free(parent_counter);
        (void)qvsl_hashtable_delete(made);  // empty, and ours
        return code;
    };
    if (replacing && (fresh = new_counter()) == nullptr) return undo(QVSL_REPORT(kNoMemory));
    if (parent->counter == nullptr && (parent_counter = new_counter()) == nullptr) return undo(QVSL_REPORT(kNoMemory));
    if (parent->children == nullptr) {
        if (const qvsl_error_code code = make_children_table(parent->pool, &made)) return undo(QVSL_REPORT(code));
    }
    qvsl_hashtable* table = made != nullptr ? made : parent->children;
    if (const qvsl_error_code code = qvsl_hashtable_insert(table, name, child, kKindNode, 0)) {
        return undo(QVSL_REPORT(table_code(code)));
    }

    // Nothing below can fail.
    parent->children = table;
    if (parent_counter != nullptr) {
        parent_counter->store(counts_in_tree(parent) ? 1 : 0, std::memory_order_relaxed);
        parent->counter = parent_counter;
    }
    if (replacing) {
        // The new entry went last, so the first of the name is the old one.
        void* pointer = nullptr;
        (void)qvsl_hashtable_take(table, name, &pointer, nullptr);  // found above, under the same lock
        auto* old = static_cast<hdo_node*>(pointer);
        node_guard guard(old->lock);
        addref_locked(old);
        detach(parent, old, fresh);
        *replaced = old;
    }
    hdo_tree_counter* former = child->counter;
    repoint(child, parent->counter);
    child->parent = parent;
    qvsl_memory_free(former);
    child->flags = flags;
    if ((flags & QVSL_HDO_FLAG_HIDDEN) != 0) ++parent->hidden_children;
    return QVSL_SUCCESS;
}

// Whether the node's subtree holds references of its own (the caller holds
// the node's parent locked, so nothing can reach a subtree without them).
bool has_references(hdo_node* node) {
    node_guard guard(node->lock);
    if (counts_in_tree(node)) return true;
    if (node->children == nullptr) return false;
    for (uint32_t i = 0;; ++i) {
        void* child = nullptr;
        if (table_entry(node->children, i, kKindNode, nullptr, &child) != QVSL_SUCCESS) return false;
        if (has_references(static_cast<hdo_node*>(child))) return true;
    }
}

}  // namespace

namespace qvsl::hdo {

hdo_node* new_node(block_pool* pool) {
    block_pool* from = nullptr;
    auto* node = static_cast<hdo_node*>(pooled_alloc(pool, sizeof(hdo_node), &from));
    if (node == nullptr) return nullptr;
    // Each field by hand, as for a record: no string store per node read.
    static_assert(sizeof(hdo_node) == (sizeof(void*) == 8 ? 96 : 52), "every field is set below");
    node->magic = kNodeMagic;
    node->lock = qvsl::object_lock{};
    new (&node->own_count) std::atomic<uint32_t>(1);
    node->counter = nullptr;
    node->attributes = nullptr;
    node->values = nullptr;
    node->children = nullptr;
    node->flags = 0;
    node->hidden_values = 0;
    node->hidden_children = 0;
    node->parent = nullptr;
    node->pool = from;
    return node;
}

void addref(hdo_node* node) {
    // A node that holds references already counts in its tree: one step.
    uint32_t count = node->own_count.load(std::memory_order_relaxed);
    while (count != 0) {
        if (node->own_count.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) return;
    }
    node_guard guard(node->lock);
    addref_locked(node);
}

qvsl_error_code release(hdo_node* node) {
    // A reference that leaves others on the node is one step; the release
    // order hands what this thread did to whoever frees the tree.
    uint32_t count = node->own_count.load(std::memory_order_relaxed);
    while (count > 1) {
        if (node->own_count.compare_exchange_weak(count, count - 1, std::memory_order_release,
                                                  std::memory_order_relaxed)) {
            return QVSL_SUCCESS;
        }
    }
    uint32_t left = 0;
    {
        // Decided under the lock; freed after it is left, so that no lock is
        // ever destroyed while held.
        node_guard guard(node->lock);
        count = node->own_count.load(std::memory_order_relaxed);
        do {
            if (count == 0) return QVSL_REPORT(kIncorrectUsage);
        } while (!node->own_count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel,
                                                        std::memory_order_relaxed));
        if (count > 1) return QVSL_SUCCESS;  // taken again meanwhile
        left = node->counter != nullptr ? node->counter->fetch_sub(1, std::memory_order_acq_rel) - 1 : 0;
    }
    if (left != 0) return QVSL_SUCCESS;
    // The last reference of the tree: nobody else can reach it now. Its
    // pooled blocks leave the pool's count in one step.
    hdo_node* root = node;
    while (root->parent != nullptr) root = root->parent;
    qvsl::block_pool_batch batch(root->pool);
    free_subtree(root);
    return QVSL_SUCCESS;
}

qvsl_error_code attach_built(hdo_node* parent, const char* name, uint32_t length, hdo_node* child) {
    if (parent->counter == nullptr) {
        // The root's first child: the tree gets its counter, which counts
        // the root's own references.
        hdo_tree_counter* counter = new_counter();
        if (counter == nullptr) return QVSL_REPORT(kNoMemory);
        counter->store(counts_in_tree(parent) ? 1 : 0, std::memory_order_relaxed);
        parent->counter = counter;
    }
    if (parent->children == nullptr) {
        if (const qvsl_error_code code = make_children_table(parent->pool, &parent->children)) return QVSL_REPORT(code);
    }
    if (const qvsl_error_code code =
            qvsl::hashtable_insert_private(parent->children, name, length, child, kKindNode, 0)) {
        return QVSL_REPORT(table_code(code));
    }
    child->own_count.store(0, std::memory_order_relaxed);  // the tree keeps it
    child->counter = parent->counter;
    child->parent = parent;
    return QVSL_SUCCESS;
}

qvsl_error_code table_entry(qvsl_hashtable* table, uint32_t index, uint32_t kind, const char** out_name,
                            void** out_pointer) {
    if (table == nullptr) return kNotFound;
    uint32_t size = 0;
    if (qvsl_hashtable_get_by_index(table, index, out_name, out_pointer, &size) != QVSL_SUCCESS) return kNotFound;
    if (size != kind) return QVSL_REPORT(kDataCorruption);
    return QVSL_SUCCESS;
}

qvsl_error_code visible_child(hdo_node* node, uint32_t position, const char** out_name, hdo_node** out_child) {
    void* pointer = nullptr;
    if (node->hidden_children == 0) {
        if (const qvsl_error_code code = table_entry(node->children, position, kKindNode, out_name, &pointer)) {
            return code;
        }
        *out_child = static_cast<hdo_node*>(pointer);
        return QVSL_SUCCESS;
    }
    uint32_t seen = 0;
    for (uint32_t i = 0;; ++i) {
        const char* name = nullptr;
        if (const qvsl_error_code code = table_entry(node->children, i, kKindNode, &name, &pointer)) return code;
        auto* child = static_cast<hdo_node*>(pointer);
        if ((child->flags & QVSL_HDO_FLAG_HIDDEN) != 0) continue;
        if (seen++ == position) {
            if (out_name != nullptr) *out_name = name;
            *out_child = child;
            return QVSL_SUCCESS;
        }
    }
}

}  // namespace qvsl::hdo

qvsl_error_code qvsl_hdo_create(hdo_node** out_node) {
    if (!package_ready()) return QVSL_REPORT(kNotInitialized);
    if (out_node == nullptr) return QVSL_REPORT(kInvalidArg);
    hdo_node* node = new_node();
    if (node == nullptr) return QVSL_REPORT(kNoMemory);
    *out_node = node;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_hdo_addref(hdo_node* node) {
    if (node == nullptr) return QVSL_SUCCESS;
    CHECK_NODE(node);
    addref(node);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_hdo_release(hdo_node* node) {
    if (node == nullptr) return QVSL_SUCCESS;
    CHECK_NODE(node);
    return release(node);
}

qvsl_error_code qvsl_hdo_clear(hdo_node* node) {
    if (node == nullptr) return QVSL_SUCCESS;
    CHECK_NODE(node);
    node_guard guard(node->lock);
    // Children that someone still holds a node of become trees of their own,
    // each with a new counter: those come first, so that running out of
    // memory changes nothing.
    uint32_t held = 0;
    for (uint32_t i = 0;; ++i) {
        void* child = nullptr;
        if (table_entry(node->children, i, kKindNode, nullptr, &child) != QVSL_SUCCESS) break;
        if (has_references(static_cast<hdo_node*>(child))) ++held;
    }
    hdo_tree_counter** counters = nullptr;
    if (held != 0) {
        counters = static_cast<hdo_tree_counter**>(qvsl_memory_alloc(sizeof(hdo_tree_counter*) * held));
        if (counters == nullptr) return QVSL_REPORT(kNoMemory);
        for (uint32_t i = 0; i < held; ++i) {
            if ((counters[i] = new_counter()) == nullptr) {
                for (uint32_t j = 0; j < i; ++j) qvsl_memory_free(counters[j]);
                qvsl_memory_free(counters);
                return QVSL_REPORT(kNoMemory);
            }
        }
    }

    qvsl_hashtable* values = node->values;
    node->values = nullptr;
    node->hidden_values = 0;
    (void)qvsl_hashtable_delete(values);  // ours: each record loses the table's reference

    qvsl_hashtable* children = node->children;
    node->children = nullptr;
    uint32_t used = 0;
    for (;;) {
        const char* name = nullptr;
        void* pointer = nullptr;
        if (table_entry(children, 0, kKindNode, &name, &pointer) != QVSL_SUCCESS) break;
        // The first entry of its name is the first entry of all.
        (void)qvsl_hashtable_take(children, name, nullptr, nullptr);  // just listed, under our lock
        auto* child = static_cast<hdo_node*>(pointer);
        if (!has_references(child)) {
            // Nothing outside holds it: it goes with its subtree. (A holder
            // that let go since the count above leaves a counter unused.)
            child->parent = nullptr;
            child->counter = nullptr;
            free_subtree(child);
            continue;
        }
        // References only ever leave a subtree that nobody can reach from
        // outside, so the count above is enough.
        hdo_tree_counter* fresh = used < held ? counters[used++] : new_counter();
        if (fresh == nullptr) continue;  // unreachable; kept alive rather than freed under a holder
        {
            node_guard child_guard(child->lock);
            addref_locked(child);
            detach(node, child, fresh);
        }
        (void)release(child);  // the holder outside keeps it alive
    }
    (void)qvsl_hashtable_delete(children);  // empty now
    node->hidden_children = 0;
    for (uint32_t i = used; i < held; ++i) qvsl_memory_free(counters[i]);
    qvsl_memory_free(counters);
    return QVSL_SUCCESS;
}

// ---- Attributes ----------------------------------------------------------------

qvsl_error_code qvsl_hdo_attribute_set(hdo_node* node, const char* name, const char* text) {
    CHECK_NODE(node);
    if (!valid_name(name)) return QVSL_REPORT(kTableInvalidArg);
    node_guard guard(node->lock);
    qvsl_stringmap* made = nullptr;
    if (node->attributes == nullptr) {
        if (const qvsl_error_code code = qvsl_stringmap_create(&made, kAttributeBuckets, 0)) {
            return QVSL_REPORT(table_code(code));
        }
    }
    qvsl_stringmap* map = made != nullptr ? made : node->attributes;
    if (const qvsl_error_code code = qvsl_stringmap_set(map, name, text)) {
        (void)qvsl_stringmap_delete(made);  // empty, and ours
        return QVSL_REPORT(table_code(code));
    }
    node->attributes = map;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_hdo_attribute_get(hdo_node* node, const char* name, const char** out_text) {
    CHECK_NODE(node);
    node_guard guard(node->lock);
    if (node->attributes == nullptr) return kNotFound;
    return qvsl_stringmap_get(node->attributes, name, out_text);
}

qvsl_error_code qvsl_hdo_attribute_delete(hdo_node* node, const char* name) {
    CHECK_NODE(node);
    node_guard guard(node->lock);
    if (node->attributes == nullptr) return kNotFound;
    return qvsl_stringmap_remove(node->attributes, name);
}

qvsl_error_code qvsl_hdo_attribute_count(hdo_node* node, uint32_t* out_count) {
    CHECK_NODE(node);
    if (out_count == nullptr) return QVSL_REPORT(kInvalidArg);
    node_guard guard(node->lock);
    if (node->attributes == nullptr) {
        *out_count = 0;
        return QVSL_SUCCESS;
    }
    return qvsl_stringmap_count(node->attributes, out_count);
}

qvsl_error_code qvsl_hdo_attribute_get_by_index(hdo_node* node, uint32_t index, const char** out_name,
                                                const char** out_text) {
    CHECK_NODE(node);
    node_guard guard(node->lock);
    if (node->attributes == nullptr) return kNotFound;
    const qvsl_error_code code = qvsl_stringmap_get_by_index(node->attributes, index, out_name, out_text);
    // Past the end reads like every other position past the end of a node.
    if (code != QVSL_SUCCESS && !QVSL_IS_ERROR(code)) return kNotFound;
    return code;
}

qvsl_error_code qvsl_hdo_attribute_delete_all(hdo_node* node) {
    CHECK_NODE(node);
    node_guard guard(node->lock);
    qvsl_stringmap* map = node->attributes;
    node->attributes = nullptr;
    return qvsl_stringmap_delete(map);
}

// ---- Children ------------------------------------------------------------------

qvsl_error_code qvsl_hdo_child_add(hdo_node* parent, const char* name, hdo_node* child, uint32_t flags) {
    if (parent == nullptr || child == nullptr || parent == child) return QVSL_REPORT(kInvalidArg);
    CHECK_NODE(parent);
    CHECK_NODE(child);
    if (!valid_name(name)) return QVSL_REPORT(kTableInvalidArg);
    hdo_node* copy = nullptr;
    hdo_node* replaced = nullptr;
    qvsl_error_code code = QVSL_SUCCESS;
    for (;;) {
        bool has_parent = false;
        {
            node_guard guard(child->lock);
            has_parent = child->parent != nullptr;
        }
        // A node that sits in a tree already is copied, and the copy added.
        // The copy is made before the parent is locked, so that copying never
        // waits on the parent's lock while holding the child's.
        if (has_parent && copy == nullptr) {
            if ((code = clone(child, &copy, true)) != QVSL_SUCCESS) return code;
        }
        hdo_node* adding = has_parent ? copy : child;
        lock_both(parent, adding);
        if (adding == child && child->parent != nullptr) {
            // Added elsewhere meanwhile: copy it after all.
            child->lock.leave();
            parent->lock.leave();
            continue;
        }
        code = attach(parent, name, adding, flags, &replaced);
        adding->lock.leave();
        parent->lock.leave();
        break;
    }
    if (replaced != nullptr) (void)release(replaced);  // the one we took: frees it unless held elsewhere
    // The tree keeps the copy; after a failure this frees it.
    if (copy != nullptr) (void)release(copy);  // carries its creation reference
    return code;
}

qvsl_error_code qvsl_hdo_child_get(hdo_node* node, const char* name, uint32_t index, hdo_node** out_child) {
    CHECK_NODE(node);
    node_guard guard(node->lock);
    if (node->children == nullptr) return kNotFound;
    void* pointer = nullptr;
    uint32_t kind = 0;
    if (const qvsl_error_code code = qvsl_hashtable_lookup_nth(node->children, name, index, &pointer, &kind)) {
        return code;
    }
    if (kind != kKindNode) return QVSL_REPORT(kDataCorruption);
    if (out_child != nullptr) {
        auto* child = static_cast<hdo_node*>(pointer);
        addref(child);
        *out_child = child;
    }
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_hdo_child_get_by_index(hdo_node* node, uint32_t index, const char** out_name,
                                            hdo_node** out_child) {
    CHECK_NODE(node);
    node_guard guard(node->lock);
    hdo_node* child = nullptr;
    if (const qvsl_error_code code = visible_child(node, index, out_name, &child)) return code;
    if (out_child != nullptr) {
        addref(child);
        *out_child = child;
    }
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_hdo_child_count(hdo_node* node, const char* name, uint32_t* out_count) {
    CHECK_NODE(node);
    if (out_count == nullptr) return QVSL_REPORT(kInvalidArg);
    node_guard guard(node->lock);
    if (node->children == nullptr) {
        *out_count = 0;
        return kNotFound;
    }
    if (name != nullptr && name[0] != '\0') return qvsl_hashtable_key_count(node->children, name, out_count);
    uint32_t count = 0;
    if (const qvsl_error_code code = qvsl_hashtable_count(node->children, &count)) return code;
    *out_count = count >= node->hidden_children ? count - node->hidden_children : 0;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_hdo_child_remove(hdo_node* parent, const char* name, uint32_t index, hdo_node** out_child) {
    CHECK_NODE(parent);
    hdo_node* child = nullptr;
    {
        node_guard guard(parent->lock);
        if (const qvsl_error_code code = remove_locked(parent, name, index, &child)) return code;
    }
    if (out_child != nullptr) {
        *out_child = child;
        return QVSL_SUCCESS;
    }
    return release(child);
}

qvsl_error_code qvsl_hdo_parent_get(hdo_node* node, hdo_node** out_parent) {
    CHECK_NODE(node);
    for (;;) {
        node->lock.enter();
        hdo_node* parent = node->parent;
        if (parent == nullptr || out_parent == nullptr) {
            node->lock.leave();
            return parent == nullptr ? kNotFound : QVSL_SUCCESS;
        }
        // Locks go from parent to child: holding the child, the parent is
        // only tried, and on a miss the child is let go before trying again.
        // The parent sits in the node's tree, which our caller keeps alive.
        const bool got = parent->lock.try_enter();
        if (got) {
            addref_locked(parent);
            parent->lock.leave();
        }
        node->lock.leave();
        if (got) {
            *out_parent = parent;
            return QVSL_SUCCESS;
        }
        qvsl::platform::sleep_ms(0);
    }
}

qvsl_error_code qvsl_hdo_unlink(hdo_node* node) {
    CHECK_NODE(node);
    hdo_node* parent = nullptr;
    if (qvsl_hdo_parent_get(node, &parent) != QVSL_SUCCESS) return QVSL_SUCCESS;  // a root
    qvsl_error_code code = kNotFoundError;
    hdo_node* removed = nullptr;
    {
        node_guard guard(parent->lock);
        // Its name, from the children that are not hidden, then its index
        // among the children of that name.
        const char* name = nullptr;
        for (uint32_t position = 0;; ++position) {
            const char* at_name = nullptr;
            hdo_node* at = nullptr;
            if (visible_child(parent, position, &at_name, &at) != QVSL_SUCCESS) break;
            if (at == node) {
                name = at_name;
                break;
            }
        }
        if (name != nullptr) {
            for (uint32_t index = 0;; ++index) {
                void* pointer = nullptr;
                if (qvsl_hashtable_lookup_nth(parent->children, name, index, &pointer, nullptr) != QVSL_SUCCESS) break;
                if (pointer == node) {
                    code = remove_locked(parent, name, index, &removed);
                    break;
                }
            }
        }
    }
    if (removed != nullptr) (void)release(removed);  // the caller's own references keep it
    (void)release(parent);                           // the reference parent_get took
    return code == kNotFoundError ? QVSL_REPORT(code) : code;
}
