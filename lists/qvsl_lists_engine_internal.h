// What the engine's sources share: the growable arrays, the mix that spreads
// ids over both id tables, the load index's release and the parent link.
// For the engine alone.
#ifndef QVSL_LISTS_ENGINE_INTERNAL_H
#define QVSL_LISTS_ENGINE_INTERNAL_H

#include "qvsl_lists_engine.h"
#include "qvsl_memory.h"

namespace qvsl::lists {

inline qvsl_error_code push(element_array& array, qvsl_list_element* element) {
    if (array.count == array.capacity) {
        if (array.capacity > UINT32_MAX / 2) return kNoMemory;
        const uint32_t capacity = array.capacity == 0 ? 4 : array.capacity * 2;
        if constexpr (sizeof(size_t) <= sizeof(uint32_t)) {
            if (capacity > SIZE_MAX / sizeof(qvsl_list_element*)) return kNoMemory;
        }
        void* items = qvsl_memory_realloc(array.items, static_cast<size_t>(capacity) * sizeof(qvsl_list_element*));
        if (items == nullptr) return kNoMemory;
        array.items = static_cast<qvsl_list_element**>(items);
        array.capacity = capacity;
    }
    array.items[array.count++] = element;
    return QVSL_SUCCESS;
}

inline void free_array(element_array& array) {
    qvsl_memory_free(array.items);
    array = {};
}

// A multiply-xorshift mix of the seeded id; the shifts fold its high bits
// into the low ones that pick the slot.
inline uint32_t mix(uint32_t id, uint32_t seed) {
    uint32_t h = (id ^ seed) * 0x9E3779B1u;
    h ^= h >> 15;
    h *= 0x85EBCA77u;
    h ^= h >> 13;
    return h;
}

inline void index_free(id_index& index) {
    qvsl_memory_free(index.slots);
    index = {nullptr, 0, 0, index.seed};
}

inline void set_parent(qvsl_list_element* element, qvsl_list_element* parent) {
    if (element->parent != nullptr) --element->parent->dependents;
    element->parent = parent;
    if (parent != nullptr) ++parent->dependents;
}

}  // namespace qvsl::lists

#endif
