#include "qvsl_lists_engine.h"

#include <algorithm>
#include <new>

#include "qvsl_checked.h"
#include "qvsl_lists_engine_internal.h"
#include "qvsl_memory.h"
#include "qvsl_random.h"

namespace qvsl::lists {

struct alignas(qvsl_list_element) element_slab {
    element_slab* next;  // the block made before
    uint32_t used;
    uint32_t capacity;

    qvsl_list_element* elements() { return reinterpret_cast<qvsl_list_element*>(this + 1); }
};

namespace {

// ---- The load index -------------------------------------------------------------

uint32_t slot_of(const id_index& index, uint32_t id) { return mix(id, index.seed) & index.mask; }

qvsl_list_element* index_find(const id_index& index, uint32_t id) {
    if (index.slots == nullptr) return nullptr;
    for (uint32_t slot = slot_of(index, id);; slot = (slot + 1) & index.mask) {
        const id_slot& at = index.slots[slot];
        if (at.element == nullptr || at.id == id) return at.element;
    }
}

void index_put(id_index& index, const id_slot& entry) {
    uint32_t slot = slot_of(index, entry.id);
    while (index.slots[slot].element != nullptr) slot = (slot + 1) & index.mask;
    index.slots[slot] = entry;
    ++index.used;
}

// Room for `more` ids; the table stays at most half full.
qvsl_error_code index_reserve(id_index& index, uint32_t more) {
    const uint64_t slots = uint64_t{index.mask} + (index.slots != nullptr ? 1 : 0);
    const uint64_t wanted = (uint64_t{index.used} + more) * 2;
    if (wanted <= slots) return QVSL_SUCCESS;
    uint64_t grown = slots == 0 ? 64 : slots * 2;
    while (grown < wanted) grown *= 2;
    if (grown > (uint64_t{1} << 31) || grown > SIZE_MAX / sizeof(id_slot)) return kNoMemory;
    auto* fresh = static_cast<id_slot*>(qvsl_memory_alloc(static_cast<size_t>(grown) * sizeof(id_slot)));
    if (fresh == nullptr) return kNoMemory;
    for (uint64_t i = 0; i < grown; ++i) fresh[i] = {0, nullptr};
    id_index bigger{fresh, static_cast<uint32_t>(grown - 1), 0, index.seed};
    for (uint64_t i = 0; i < slots; ++i) {
        if (index.slots[i].element != nullptr) index_put(bigger, index.slots[i]);
    }
    qvsl_memory_free(index.slots);  // the old slots, all moved
    index = bigger;
    return QVSL_SUCCESS;
}

// ---- Elements -------------------------------------------------------------------
// Every element of a list is cut from the list's blocks, each twice the size
// of the one before up to a bound, so that a list of n elements costs a few
// blocks rather than n, keeps its elements side by side for the sorts and
// frees them in a few steps.

inline constexpr uint32_t kFirstSlab = 32;
inline constexpr uint32_t kLargestSlab = 4096;
// The block made for the items a document announces holds at most this many.
inline constexpr uint32_t kLargestFirstSlab = 1u << 16;

// A new block of `capacity` elements at the head of the list's chain.
bool add_slab(qvsl_list& list, uint32_t capacity) {
    size_t size = 0;
    if (!qvsl::multiply(size, size_t{capacity}, sizeof(qvsl_list_element)) ||
        !qvsl::add(size, size, sizeof(element_slab)))
        return false;
    void* block = qvsl_memory_alloc(size);
    if (block == nullptr) return false;
    list.slabs = new (block) element_slab{list.slabs, 0, capacity};
    return true;
}

qvsl_list_element* new_element(qvsl_list& list, uint32_t id, uint32_t level, uint32_t sequence) {
    element_slab* slab = list.slabs;
    if (slab == nullptr || slab->used == slab->capacity) {
        const uint32_t capacity = slab == nullptr ? kFirstSlab : std::max(kFirstSlab, std::min(slab->capacity * 2, kLargestSlab));
        if (!add_slab(list, capacity)) return nullptr;
        slab = list.slabs;
    }
    qvsl_list_element* element = slab->elements() + slab->used++;
    // Each field by hand: zeroing the whole element compiles to a string
    // store whose start-up costs more than the stores, once per element.
    static_assert(sizeof(qvsl_list_element) == (sizeof(void*) == 8 ? 96 : 72), "every field is set below");
    element->magic = kElementMagic;
    element->item = nullptr;
    element->display = nullptr;
    element->id = id;
    element->master_id = 0;
    element->ord = 0;
    element->level = level;
    element->system_level = 0;
    element->range_start = 0;
    element->range_end = 0;
    element->own_master = 0;
    element->in_level = 0;
    element->parent = nullptr;
    element->children = qvsl::lists::element_array{nullptr, 0, 0};
    element->sequence = sequence;
    element->dependents = 0;
    element->master_index = 0;
    return element;
}

// What an element holds goes; its place stays in its block.
void clear_element(qvsl_list_element* element) {
    free_array(element->children);
    if (element->item != nullptr) release_item(element->item);
    element->item = nullptr;
    element->magic = 0;
}

// An element that did not enter the list; the newest one gives its place back.
void drop_element(qvsl_list& list, qvsl_list_element* element) {
    clear_element(element);
    element_slab* slab = list.slabs;
    if (slab != nullptr && slab->used != 0 && element == slab->elements() + slab->used - 1) --slab->used;
}

// Whether making `under` the parent of `element` (or listing `element` among
// its children) would close a loop: `element` is `under` or one of its
// ancestors. The climb is bounded by the element count, whatever the links.
bool would_loop(const qvsl_list& list, const qvsl_list_element* element, const qvsl_list_element* under) {
    if (element == under) return true;
    if (element->dependents == 0) return false;  // nothing below it, so it is nobody's ancestor
    uint32_t steps = list.by_id.count;
    for (const qvsl_list_element* e = under->parent; e != nullptr && steps > 0; e = e->parent, --steps) {
        if (e == element) return true;
    }
    return false;
}

// A new element enters the list under its id.
qvsl_error_code add_new(qvsl_list& list, qvsl_list_element* element) {
    if (const qvsl_error_code code = index_reserve(list.index, 1)) return code;
    if (const qvsl_error_code code = push(list.by_id, element)) return code;
    if (const qvsl_error_code code = push(list.by_master, element)) {
        --list.by_id.count;
        return code;
    }
    index_put(list.index, {element->id, element});
    return QVSL_SUCCESS;
}

// What an item gives the element of its id.
struct item_values {
    const char* display;
    uint32_t master_id;
    uint32_t ord;
    uint32_t system_level;
    uint32_t range_start;
    uint32_t range_end;
    uint8_t own_master;
};

// The fields of an item fill the empty fields of the element already held
// under its id. Links are made by the caller, once the standing element is
// known.
void merge_fields(qvsl_list_element* held, const item_values& added) {
    if (held->master_id == 0) held->master_id = added.master_id;
    if (held->ord == 0) held->ord = added.ord;
    if (held->system_level == 0) held->system_level = added.system_level;
    if (held->display == nullptr) held->display = added.display;
    if (held->range_start == 0) held->range_start = added.range_start;
    if (held->range_end == 0) held->range_end = added.range_end;
    if (held->own_master == 0) held->own_master = added.own_master;
}

// The element held under an id, or a new placeholder for it (nullptr when
// the placeholder cannot be made: it is skipped). `made` tells which.
qvsl_list_element* element_for(qvsl_list& list, uint32_t id, uint32_t level, bool* made, qvsl_error_code* failure) {
    *made = false;
    if (qvsl_list_element* held = index_find(list.index, id)) return held;
    qvsl_list_element* placeholder = new_element(list, id, level, list.next_sequence++);
    if (placeholder == nullptr) return nullptr;
    if (const qvsl_error_code code = add_new(list, placeholder)) {
        drop_element(list, placeholder);
        *failure = code;
        return nullptr;
    }
    *made = true;
    return placeholder;
}

}  // namespace

qvsl_error_code list_new(hdo_node* tree, qvsl_list** out_list) {
    auto* list = static_cast<qvsl_list*>(qvsl_memory_alloc(sizeof(qvsl_list)));
    if (list == nullptr) return kNoMemory;
    *list = qvsl_list{};
    list->magic = kListMagic;
    list->tree = tree;
    // The seed only spreads the load index; a failed draw leaves a fixed one.
    if (qvsl_random_bytes(&list->index.seed, sizeof list->index.seed) != QVSL_SUCCESS) list->index.seed = 0x2545F491u;
    *out_list = list;
    return QVSL_SUCCESS;
}

hdo_node* list_free(qvsl_list* list) {
    for (uint32_t n = 0; n < list->level_count; ++n) free_array(list->levels[n]);
    qvsl_memory_free(list->levels);
    free_array(list->by_master);
    free_array(list->ranges);
    qvsl_memory_free(list->id_places);
    qvsl_memory_free(list->master_keys);
    free_array(list->by_id);
    // Block by block in the order the elements were made, which is the
    // order of their items in the tree; each item is fetched a few elements
    // ahead of its release, so that the misses on a cold tree overlap.
    constexpr uint32_t kAhead = 8;
    for (element_slab* slab = list->slabs; slab != nullptr;) {
        qvsl_list_element* elements = slab->elements();
        for (uint32_t i = 0; i < slab->used; ++i) {
            if (i + kAhead < slab->used && elements[i + kAhead].item != nullptr)
                __builtin_prefetch(elements[i + kAhead].item);
            if (elements[i].magic == kElementMagic) clear_element(&elements[i]);
        }
        element_slab* next = slab->next;
        qvsl_memory_free(slab);
        slab = next;
    }
    index_free(list->index);
    hdo_node* tree = list->tree;
    list->magic = 0;
    qvsl_memory_free(list);
    return tree;
}

void list_expect_items(qvsl_list* list, uint32_t count) {
    if (count == 0 || list->slabs != nullptr) return;
    // Each is only room made ahead: without it the list grows as it goes.
    (void)index_reserve(list->index, count);  // a hint: the load reserves again per id
    (void)add_slab(*list, std::min(count, kLargestFirstSlab));  // likewise: a block is made when one is full
    size_t size = 0;
    if (!qvsl::multiply(size, size_t{count}, sizeof(qvsl_list_element*))) return;
    for (element_array* array : {&list->by_id, &list->by_master}) {
        void* items = qvsl_memory_alloc(size);
        if (items == nullptr) break;
        *array = {static_cast<qvsl_list_element**>(items), 0, count};
    }
}

void list_expect_id(const qvsl_list* list, uint32_t id) {
    const id_index& index = list->index;
    if (index.slots != nullptr) __builtin_prefetch(&index.slots[slot_of(index, id)]);
}

qvsl_error_code list_add_item(qvsl_list* list, const item_fields& item) {
    // The item's fields as an element of its own would hold them.
    item_values fields{item.display, item.master_id, item.ord, item.system_level, 0, 0, 0};
    if (item.has_range_start) {
        list->has_ranges = 1;
        fields.range_start = item.range_start;
        if (item.has_range_end) fields.range_end = item.range_end;
    }
    // One of the item's child ids naming its own master id marks it.
    for (uint32_t child : item.child_ids) {
        if (child == item.master_id) fields.own_master = 1;
    }

    // The element standing for the item: the one of its id, or a new one,
    // made before the item's placeholders so that it orders before them.
    qvsl_list_element* standing = index_find(list->index, item.id);
    const bool was_held = standing != nullptr;
    const uint32_t sequence = list->next_sequence++;
    qvsl_list_element* added = nullptr;
    if (!was_held) {
        added = new_element(*list, item.id, 1, sequence);
        if (added == nullptr) {
            if (item.item != nullptr) release_item(item.item);
            return kNoMemory;
        }
        merge_fields(added, fields);  // a new element takes every field
        added->item = item.item;
    }

    qvsl_error_code failure = QVSL_SUCCESS;
    qvsl_list_element* parent = nullptr;
    bool parent_made = false;
    if (item.has_parent && item.parent_id != item.id) {
        parent = element_for(*list, item.parent_id, 1, &parent_made, &failure);
        if (failure != QVSL_SUCCESS) {
            if (added != nullptr) {
                drop_element(*list, added);
            } else if (item.item != nullptr) {
                release_item(item.item);
            }
            return failure;
        }
    }

    if (was_held) {
        merge_fields(standing, fields);
        if (standing->item == nullptr) {
            standing->item = item.item;
        } else if (item.item != nullptr) {
            release_item(item.item);
        }
    } else {
        if (const qvsl_error_code code = add_new(*list, added)) {
            drop_element(*list, added);
            return code;
        }
        standing = added;
    }

    // Attached to its parent only now that it is merged, and only when it has
    // none yet: a placeholder freed by the merge is never left in a parent's
    // children.
    if (parent != nullptr && standing->parent == nullptr && !would_loop(*list, standing, parent)) {
        set_parent(standing, parent);
        standing->level = parent->level + 1;
        if (const qvsl_error_code code = push(parent->children, standing)) return code;
    }

    if (item.child_ids.empty()) return QVSL_SUCCESS;
    element_array children{};
    uint8_t own_master = 0;  // as the item's own ids have marked it so far
    for (uint32_t child_id : item.child_ids) {
        if (child_id == item.master_id) own_master = 1;
        if (child_id == standing->id) continue;  // no element is its own child
        bool made = false;
        qvsl_list_element* child = element_for(*list, child_id, standing->level + 1, &made, &failure);
        if (failure != QVSL_SUCCESS) break;
        if (child == nullptr) continue;
        if (made) {
            child->own_master = own_master;
            set_parent(child, standing);
        } else {
            if (would_loop(*list, child, standing)) continue;
            if (child->own_master == 0) child->own_master = own_master;
            if (child->parent == nullptr) {
                set_parent(child, standing);
                child->level = standing->level + 1;
            }
        }
        if ((failure = push(children, child)) != QVSL_SUCCESS) break;
    }
    if (failure != QVSL_SUCCESS || children.count == 0) {
        free_array(children);
        return failure;
    }
    // The item's children replace those the element had; an element that was
    // already held takes them all under itself.
    free_array(standing->children);
    standing->children = children;
    if (was_held) {
        for (qvsl_list_element* child : standing->children.view()) {
            if (child->parent != standing) set_parent(child, standing);
            child->level = standing->level + 1;
        }
    }
    return QVSL_SUCCESS;
}

}  // namespace qvsl::lists
