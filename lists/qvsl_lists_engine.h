// The model behind a list: element records, the collections that order them,
// and the steps that build a list from its items (merge, attach, finalize)
// and answer lookups. Nothing here reads the data tree: the loader hands each
// item over as plain fields, so the engine can also be driven directly.
#ifndef QVSL_LISTS_ENGINE_H
#define QVSL_LISTS_ENGINE_H

#include <span>

#include "qvsl_lists.h"

struct qvsl_list_element;

namespace qvsl::lists {

// A block of elements; a list cuts its elements from a chain of them.
struct element_slab;

inline constexpr uint32_t kListMagic = 0x12CD5CCCu;
inline constexpr uint32_t kElementMagic = 0x12CD5DDDu;

inline constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_LISTS, QVSL_CODE_INVALID_ARG);
inline constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_LISTS, QVSL_CODE_NO_MEMORY);
inline constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_LISTS, QVSL_CODE_NOT_INITIALIZED);
inline constexpr qvsl_error_code kWrongHandle = QVSL_MAKE_ERROR(QVSL_PKG_LISTS, QVSL_CODE_WRONG_HANDLE_TYPE);
inline constexpr qvsl_error_code kFieldNotFound = QVSL_MAKE_WARNING(QVSL_PKG_LISTS, QVSL_CODE_NOT_FOUND);
// What the list's collections answer, in the Datatypes package like every
// vector of the system.
inline constexpr qvsl_error_code kCollectionNotFound = QVSL_MAKE_WARNING(QVSL_PKG_DATATYPES, QVSL_CODE_NOT_FOUND);
inline constexpr qvsl_error_code kCollectionOutOfRange =
    QVSL_MAKE_WARNING(QVSL_PKG_DATATYPES, QVSL_CODE_INDEX_OUT_OF_RANGE);
inline constexpr qvsl_error_code kNoCollection = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_INVALID_ARG);

// A growable array of element pointers on the system heap. Empty arrays own
// no block.
struct element_array {
    qvsl_list_element** items;
    uint32_t count;
    uint32_t capacity;

    std::span<qvsl_list_element* const> view() const { return {items, count}; }
};

// One slot of the load index: the id beside its element, so that a probe
// reads no element.
struct id_slot {
    uint32_t id;
    qvsl_list_element* element;  // nullptr: an empty slot
};

// The element ids of one list, hashed with a seed of the list's own while it
// loads, so that no choice of ids makes the lookups collide.
struct id_index {
    id_slot* slots;
    uint32_t mask;  // slot count - 1 (a power of two), 0 when there are none
    uint32_t used;
    uint32_t seed;
};

// A finalized list's ids, each once with the first place of its run in
// by_id and what find by id without a level answers for it (a list does not
// change once finalized), in an open-addressing table hashed with the same
// seed.
struct id_place {
    uint32_t id;
    uint32_t place;  // kNoPlace: an empty slot
    qvsl_list_element* any_level;
};
inline constexpr uint32_t kNoPlace = UINT32_MAX;

}  // namespace qvsl::lists

struct qvsl_list_element {
    uint32_t magic;
    hdo_node* item;       // one reference held; nullptr for a placeholder no item completed
    const char* display;  // inside the list tree, or nullptr
    uint32_t id;
    uint32_t master_id;   // 0: none
    uint32_t ord;
    uint32_t level;       // 1 for the top level
    uint32_t system_level;
    uint32_t range_start;
    uint32_t range_end;
    uint8_t own_master;
    uint8_t in_level;     // already entered in its level
    qvsl_list_element* parent;
    qvsl::lists::element_array children;
    uint32_t sequence;    // creation order: every tie of an order breaks by it
    uint32_t dependents;  // elements whose parent this is
    uint32_t master_index;  // where its master id's run starts in by_master, once finalized
};

struct qvsl_list {
    uint32_t magic;
    hdo_node* tree;  // one reference held
    qvsl::lists::element_array by_id;  // every element (the element blocks own them)
    qvsl::lists::element_array by_master;
    qvsl::lists::id_place* id_places;  // find by id's table, once finalized
    uint32_t id_mask;                  // its slot count - 1
    uint32_t* master_keys;  // the master ids of by_master, in its order, for the searches
    qvsl::lists::element_array ranges;
    uint8_t has_ranges;  // some item had a range start
    qvsl::lists::element_array* levels;  // levels[n - 1] holds level n
    uint32_t level_count;
    const char* type_key;
    const char* region_key;
    const char* descriptor_key;
    const char* language;
    const char* descriptive_name;
    qvsl::lists::id_index index;  // only while loading
    uint32_t next_sequence;
    qvsl::lists::element_slab* slabs;  // the newest block first
};

namespace qvsl::lists {

// One item of a list document, as the loader read it.
struct item_fields {
    hdo_node* item;  // a reference handed over to the list (nullptr: none)
    const char* display;
    uint32_t id;
    uint32_t master_id;
    uint32_t ord;
    uint32_t system_level;
    bool has_range_start;
    bool has_range_end;
    uint32_t range_start;
    uint32_t range_end;
    bool has_parent;
    uint32_t parent_id;
    std::span<const uint32_t> child_ids;
};

// A list with no elements; its tree (may be nullptr) is held with the
// caller's reference, which the list takes over only on success.
QVSL_MUST_USE qvsl_error_code list_new(hdo_node* tree, qvsl_list** out_list);
// Adds one item: a new element, merged into the element of its id when there
// is one, attached to its parent and given its children. On failure the
// item's reference is released and the list stays as it was before the item
// or with the item's placeholders only.
QVSL_MUST_USE qvsl_error_code list_add_item(qvsl_list* list, const item_fields& item);
// A hint that about this many items come (before the first): room for them
// is made at once. Nothing changes but where the elements sit.
void list_expect_items(qvsl_list* list, uint32_t count);
// A hint that an item of this id (or naming it) comes soon: its place in
// the load index is fetched meanwhile. Nothing changes.
void list_expect_id(const qvsl_list* list, uint32_t id);
// Levels, the own-master rules and the final orders; the load index goes.
QVSL_MUST_USE qvsl_error_code list_finalize(qvsl_list* list);
// Frees every element and the collections; the tree reference stays the
// caller's to release (returned).
hdo_node* list_free(qvsl_list* list);

// The checks every operation on a list or an element starts with: the
// package, the pointer, the magic (each failure reported).
QVSL_MUST_USE qvsl_error_code check_list(const qvsl_list* list);
QVSL_MUST_USE qvsl_error_code check_element(const qvsl_list_element* element);

// Releases one item reference held by an element; given by the loader.
void release_item(hdo_node* item);

// Find by id at a level (0: none) and by range at a level (from 1).
QVSL_MUST_USE qvsl_error_code find_by_id(const qvsl_list& list, uint32_t id, uint32_t level,
                                         qvsl_list_element** out_element);
QVSL_MUST_USE qvsl_error_code find_by_range(const qvsl_list& list, uint32_t value, uint32_t level,
                                            qvsl_list_element** out_element);

}  // namespace qvsl::lists

#endif
