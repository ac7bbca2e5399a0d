// The orders of a list's arrays: by id, master id and ord (ties by
// creation), and the range order; and the sorts that put an array in them.
// For the engine alone.
#ifndef QVSL_LISTS_ORDERS_H
#define QVSL_LISTS_ORDERS_H

#include "qvsl_checked.h"
#include "qvsl_lists_engine.h"
#include "qvsl_lists_sort.h"
#include "qvsl_memory.h"

namespace qvsl::lists {

// Fields compare three-way (a difference read as signed would put ids 2^31
// apart in the wrong order); ties go to the element made first.

inline int32_t three_way(uint32_t a, uint32_t b) { return (a > b) - (a < b); }

inline int32_t by_creation(const qvsl_list_element* a, const qvsl_list_element* b) {
    return three_way(a->sequence, b->sequence);
}

// By a field, ties by creation.
template <uint32_t qvsl_list_element::*Field>
inline int32_t field_order(const qvsl_list_element* a, const qvsl_list_element* b) {
    const int32_t c = three_way(a->*Field, b->*Field);
    return c != 0 ? c : by_creation(a, b);
}

// Disjoint ranges go in descending order of start; a probe whose start and
// end are both v compares 0 with exactly the ranges that contain v.
inline int32_t range_compare(const qvsl_list_element* a, const qvsl_list_element* b) {
    if (a->range_start > b->range_start) return -1;
    if (a->range_end < b->range_end) return 1;
    return 0;
}

inline int32_t range_order(const qvsl_list_element* a, const qvsl_list_element* b) {
    const int32_t c = range_compare(a, b);
    return c != 0 ? c : by_creation(a, b);
}

// The order as a type of its own, so the sort inlines it.
template <int32_t (*Order)(const qvsl_list_element*, const qvsl_list_element*)>
void sort_array(element_array& array) {
    sort_by(array.items, array.count, [](const qvsl_list_element* a, const qvsl_list_element* b) { return Order(a, b); });
}

// An element's place in an order by a field, ties broken by creation: one
// number, unique in its list.
struct keyed_element {
    uint64_t key;
    qvsl_list_element* element;
};

// From this many elements on, an order by a field sorts the elements' keys
// beside their pointers byte by byte: no pass compares, none reads an element.
inline constexpr uint32_t kKeyedSort = 256;
// A list smaller than this sorts its elements in place: they sit in the
// cache anyway.
inline constexpr uint32_t kSmallestScratch = 64;

// Room for the keys of `most` elements (twice: the passes go back and
// forth), made once for all the sorts of a list; an array of more elements
// (or any, without the room) is sorted without keys.
class sort_scratch {
public:
    explicit sort_scratch(uint32_t most) {
        size_t size = 0;
        if (most >= kSmallestScratch && qvsl::multiply(size, size_t{most}, 2 * sizeof(keyed_element)))
            keys_ = static_cast<keyed_element*>(qvsl_memory_alloc(size));
        if (keys_ != nullptr) most_ = most;
    }
    ~sort_scratch() { qvsl_memory_free(keys_); }
    sort_scratch(const sort_scratch&) = delete;
    sort_scratch& operator=(const sort_scratch&) = delete;
    // Room for the keys of `count` elements, or null.
    keyed_element* keys_for(uint32_t count) const { return count <= most_ ? keys_ : nullptr; }

private:
    keyed_element* keys_ = nullptr;
    uint32_t most_ = 0;
};

// An array already in order costs one pass; without room for the keys the
// same order comes from comparing the elements.
template <uint32_t qvsl_list_element::*Field>
void sort_by_field(element_array& array, const sort_scratch& scratch) {
    const uint32_t count = array.count;
    uint32_t i = 1;
    while (i < count && field_order<Field>(array.items[i - 1], array.items[i]) < 0) ++i;
    if (i >= count) return;
    keyed_element* keyed = scratch.keys_for(count);
    if (keyed == nullptr) {
        sort_array<field_order<Field>>(array);
        return;
    }
    // Each element is read once, for its key.
    for (i = 0; i < count; ++i) {
        qvsl_list_element* e = array.items[i];
        keyed[i] = {uint64_t{e->*Field} << 32 | e->sequence, e};
    }
    if (count >= kKeyedSort) {
        radix_sort_by_key(keyed, keyed + count, count);
    } else {
        sort_by(keyed, count, [](const keyed_element& a, const keyed_element& b) {
            return static_cast<int32_t>((a.key > b.key) - (a.key < b.key));
        });
    }
    for (i = 0; i < count; ++i) array.items[i] = keyed[i].element;
}

}  // namespace qvsl::lists

#endif
