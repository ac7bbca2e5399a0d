// Finalizing a loaded list (its levels, the own-master rules and the final
// orders) and the lookups that read those orders.
#include "qvsl_lists_engine.h"

#include "qvsl_lists_engine_internal.h"
#include "qvsl_lists_orders.h"
#include "qvsl_memory.h"

namespace qvsl::lists {

namespace {

// The first element of a sorted array that the probe calls equal, as a
// sorted vector finds it: a binary search for any equal element, then a
// gallop back to the first of its run.
template <typename Probe>
bool find_first(const element_array& array, Probe probe, uint32_t* out_index) {
    if (array.count == 0) return false;
    int64_t lo = -1;
    int64_t hi = static_cast<int64_t>(array.count) - 1;
    int64_t found = -1;
    while (hi - lo > 1) {
        const int64_t mid = (lo + hi) / 2;
        const int32_t c = probe(array.items[mid]);
        if (c > 0) {
            hi = mid;
        } else if (c < 0) {
            lo = mid;
        } else {
            found = mid;
            break;
        }
    }
    if (found < 0) {
        if (probe(array.items[hi]) != 0) return false;
        found = hi;
    }
    auto index = static_cast<uint32_t>(found);
    uint32_t step = 1;
    while (index >= step) {
        if (probe(array.items[index - step]) == 0) {
            index -= step;
            if (index == 0) break;
            step *= 2;
            if (step > index) step = index;
        } else {
            if (step == 1) break;
            step /= 2;
        }
    }
    *out_index = index;
    return true;
}

qvsl_error_code add_to_level(qvsl_list& list, qvsl_list_element* element) {
    if (element->in_level) return QVSL_SUCCESS;
    const uint32_t level = element->level == 0 ? 1 : element->level;
    if (list.level_count < level) {
        if constexpr (sizeof(size_t) <= sizeof(uint32_t)) {
            if (level > SIZE_MAX / sizeof(element_array)) return kNoMemory;
        }
        void* grown = qvsl_memory_realloc(list.levels, static_cast<size_t>(level) * sizeof(element_array));
        if (grown == nullptr) return kNoMemory;
        list.levels = static_cast<element_array*>(grown);
        for (uint32_t n = list.level_count; n < level; ++n) list.levels[n] = {};
        list.level_count = level;
    }
    if (const qvsl_error_code code = push(list.levels[level - 1], element)) return code;
    element->in_level = 1;
    return QVSL_SUCCESS;
}

// Children sorted by ord, each listed once: an element named twice (as a
// child id and by its own parent id, or twice as a child id) sits twice
// next to itself after the sort.
void settle_children(qvsl_list_element* element, const sort_scratch& scratch) {
    element_array& children = element->children;
    sort_by_field<&qvsl_list_element::ord>(children, scratch);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < children.count; ++i) {
        if (kept == 0 || children.items[kept - 1] != children.items[i]) children.items[kept++] = children.items[i];
    }
    children.count = kept;
}

qvsl_error_code copy_keys(const element_array& array, uint32_t qvsl_list_element::*key, uint32_t** out_keys) {
    if (array.count == 0) return QVSL_SUCCESS;
    auto* keys = static_cast<uint32_t*>(qvsl_memory_alloc(static_cast<size_t>(array.count) * sizeof(uint32_t)));
    if (keys == nullptr) return kNoMemory;
    for (uint32_t i = 0; i < array.count; ++i) keys[i] = array.items[i]->*key;
    *out_keys = keys;
    return QVSL_SUCCESS;
}

// The first place of a key in sorted keys, as a sorted vector finds the first
// of a run of equal items; the halving has no branch to mispredict.
bool first_key(const uint32_t* keys, uint32_t count, uint32_t key, uint32_t* out_index) {
    if (count == 0) return false;
    const uint32_t* base = keys;
    for (uint32_t n = count; n > 1;) {
        const uint32_t half = n / 2;
        base = base[half] < key ? base + half : base;
        n -= half;
    }
    base += *base < key;
    if (base == keys + count || *base != key) return false;
    *out_index = static_cast<uint32_t>(base - keys);
    return true;
}

// The id's slot, or nullptr.
const id_place* id_place_of(const qvsl_list& list, uint32_t id) {
    if (list.id_places == nullptr) return nullptr;
    for (uint32_t slot = mix(id, list.index.seed) & list.id_mask;; slot = (slot + 1) & list.id_mask) {
        const id_place& p = list.id_places[slot];
        if (p.place == kNoPlace) return nullptr;
        if (p.id == id) return &p;
    }
}

// Find by id from the element held under the id (nullptr: none).
qvsl_error_code resolve_id(const qvsl_list& list, uint32_t id, uint32_t level, qvsl_list_element* held,
                           qvsl_list_element** out_element) {
    const uint32_t climb_limit = list.by_id.count;
    auto climb_to = [climb_limit](qvsl_list_element* from, uint32_t wanted) {
        for (uint32_t steps = climb_limit; from->level != wanted && from->parent != nullptr && steps > 0; --steps)
            from = from->parent;
        return from;
    };

    qvsl_list_element* candidate = nullptr;
    uint32_t index = 0;
    if (held != nullptr && level != 0 && level >= held->level) {
        candidate = held;
    } else {
        const uint32_t master = held != nullptr ? held->master_id : id;
        if (held != nullptr) {
            index = held->master_index;
        } else if (!first_key(list.master_keys, list.by_master.count, master, &index)) {
            return kCollectionNotFound;
        }
        candidate = list.by_master.items[index];
        if (level != 0 && level < candidate->level) {
            candidate = climb_to(candidate, level);
        } else if (level != 0 && level > candidate->level) {
            for (uint32_t next = index + 1; next < list.by_master.count; ++next) {
                qvsl_list_element* e = list.by_master.items[next];
                if (e->master_id != master) {
                    uint32_t steps = climb_limit;
                    while (level < candidate->level && candidate->parent != nullptr && steps-- > 0)
                        candidate = candidate->parent;
                    break;
                }
                if (e->level > candidate->level) candidate = e;
                if (candidate->level == level) break;
            }
        }
    }
    // A placeholder stands aside for a sibling of its id that has an item.
    if (candidate->item == nullptr && candidate->parent != nullptr) {
        for (qvsl_list_element* sibling : candidate->parent->children.view()) {
            if (sibling->id == candidate->id && sibling->item != nullptr) {
                candidate = sibling;
                break;
            }
        }
    }
    *out_element = candidate;
    return QVSL_SUCCESS;
}

// Find by id's table: every id of by_id (sorted) with the place where its
// run starts, at most half the slots used.
qvsl_error_code make_id_places(qvsl_list& list) {
    const uint32_t count = list.by_id.count;
    if (count == 0) return QVSL_SUCCESS;
    uint64_t slots = 2;
    while (slots < uint64_t{count} * 2) slots *= 2;
    if (slots > (uint64_t{1} << 31) || slots > SIZE_MAX / sizeof(id_place)) return kNoMemory;
    auto* places = static_cast<id_place*>(qvsl_memory_alloc(static_cast<size_t>(slots) * sizeof(id_place)));
    if (places == nullptr) return kNoMemory;
    for (uint64_t i = 0; i < slots; ++i) places[i] = {0, kNoPlace, nullptr};
    const auto mask = static_cast<uint32_t>(slots - 1);
    // The slots are fetched a few ids ahead: in a table this size each is a miss.
    constexpr uint32_t kAhead = 8;
    for (uint32_t i = 0; i < count; ++i) {
        if (i + kAhead < count) __builtin_prefetch(&places[mix(list.by_id.items[i + kAhead]->id, list.index.seed) & mask]);
        const uint32_t id = list.by_id.items[i]->id;
        if (i > 0 && list.by_id.items[i - 1]->id == id) continue;  // the run's first place is kept
        uint32_t slot = mix(id, list.index.seed) & mask;
        while (places[slot].place != kNoPlace) slot = (slot + 1) & mask;
        qvsl_list_element* any_level = nullptr;
        (void)resolve_id(list, id, 0, list.by_id.items[i], &any_level);  // held under the id: always one
        places[slot] = {id, i, any_level};
    }
    list.id_places = places;
    list.id_mask = mask;
    return QVSL_SUCCESS;
}

}  // namespace

qvsl_error_code list_finalize(qvsl_list* list) {
    index_free(list->index);
    // Keys for as many as by_id holds: no other array holds more, but for
    // children that name one element many times before they are made unique.
    const sort_scratch scratch(list->by_id.count);
    sort_by_field<&qvsl_list_element::id>(list->by_id, scratch);
    for (qvsl_list_element* element : list->by_id.view()) {
        element_array& children = element->children;
        if (element->own_master && children.count > 0) {
            uint32_t kept = 0;
            for (uint32_t i = 0; i < children.count; ++i) {
                qvsl_list_element* child = children.items[i];
                if (child->children.count == 0) continue;  // stays in the list, leaves the children
                element->own_master = 0;
                if (const qvsl_error_code code = add_to_level(*list, child)) return code;
                children.items[kept++] = child;
            }
            children.count = kept;
            if (kept == 0) free_array(children);
            if (const qvsl_error_code code = add_to_level(*list, element)) return code;
        } else if (element->parent != nullptr && element->master_id == 0) {
            // A child id that no item completed stands for its parent under
            // its own id for submit.
            const qvsl_list_element* parent = element->parent;
            element->master_id = element->id;
            element->id = parent->id;
            element->ord = parent->ord;
            element->level = parent->level;
            element->system_level = parent->system_level;
            element->range_start = parent->range_start;
            element->range_end = parent->range_end;
            element->display = parent->display;
            set_parent(element, parent->parent);
            element->own_master = 1;
        } else if (const qvsl_error_code code = add_to_level(*list, element)) {
            return code;
        }
        if (list->has_ranges && element->own_master) {
            if (const qvsl_error_code code = push(list->ranges, element)) return code;
        }
    }
    for (qvsl_list_element* element : list->by_id.view()) settle_children(element, scratch);
    for (uint32_t n = 0; n < list->level_count; ++n) sort_by_field<&qvsl_list_element::ord>(list->levels[n], scratch);
    sort_by_field<&qvsl_list_element::id>(list->by_id, scratch);
    sort_by_field<&qvsl_list_element::master_id>(list->by_master, scratch);
    sort_array<range_order>(list->ranges);
    // Each element knows where the run of its master id starts, which find by
    // id asks for.
    for (uint32_t i = 0, first = 0; i < list->by_master.count; ++i) {
        qvsl_list_element* e = list->by_master.items[i];
        if (list->by_master.items[first]->master_id != e->master_id) first = i;
        e->master_index = first;
    }
    // Ids are found through their table, master ids by a search over the
    // keys alone, side by side in memory.
    if (const qvsl_error_code code = make_id_places(*list)) return code;
    return copy_keys(list->by_master, &qvsl_list_element::master_id, &list->master_keys);
}

qvsl_error_code find_by_id(const qvsl_list& list, uint32_t id, uint32_t level, qvsl_list_element** out_element) {
    const id_place* place = id_place_of(list, id);
    if (place != nullptr && level == 0) {
        *out_element = place->any_level;
        return QVSL_SUCCESS;
    }
    return resolve_id(list, id, level, place != nullptr ? list.by_id.items[place->place] : nullptr, out_element);
}

qvsl_error_code find_by_range(const qvsl_list& list, uint32_t value, uint32_t level, qvsl_list_element** out_element) {
    if (!list.has_ranges) return kNoCollection;
    uint32_t index = 0;
    const auto probe = [value](const qvsl_list_element* e) {
        if (e->range_start > value) return -1;
        if (e->range_end < value) return 1;
        return 0;
    };
    if (!find_first(list.ranges, probe, &index)) return kCollectionNotFound;
    qvsl_list_element* found = list.ranges.items[index];
    // Once it climbs, it climbs until the level or the top: an ancestor's
    // level need not be below its child's.
    if (level < found->level) {
        for (uint32_t steps = list.by_id.count; found->level != level && found->parent != nullptr && steps > 0; --steps)
            found = found->parent;
    }
    *out_element = found;
    return QVSL_SUCCESS;
}

}  // namespace qvsl::lists
