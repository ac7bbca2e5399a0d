/*
 * Keeps an array of item pointers that grows by doubling and, while flagged as sorted, stays in
 * order so that lookups are binary searches instead of scans. Operations on an existing vector
 * test the handle first, then hold its lock while they work; the helpers that touch the items,
 * apart from find_index, take no lock and rely on the caller holding it. Add, sort and both finds
 * share one ordering function. Insertion and sorting break ties by address, so the same array can
 * be searched for one exact pointer or for the first equal item.
 */
#include "qvsl_vector.h"

#include "qvsl_datatypes.h"
#include "qvsl_lock.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_thread.h"
#include "qvsl_utils.h"

struct qvsl_vector {
    uint32_t magic;
    qvsl_thread_critsec* lock;  // only with QVSL_VECTOR_FLAG_THREADSAFE
    // Slots [0, count) hold the items, without gaps and never NULL, as add refuses NULL. The array
    // itself is first allocated by the first add.
    void** items;
    uint32_t capacity;
    uint32_t count;
    // While QVSL_VECTOR_FLAG_SORTED is set here, the items must be in the order of `compare` with
    // ties by address: searches trust the flag and do not test the order.
    uint32_t flags;
    qvsl_vector_compare_fn compare;
    qvsl_vector_free_fn free_item;
};

namespace {

constexpr char kModule[] = "qvsl_vector";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_NOT_INITIALIZED);
constexpr qvsl_error_code kInvalidHandle = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_INVALID_HANDLE);
constexpr qvsl_error_code kWrongHandleType = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_WRONG_HANDLE_TYPE);
// The two warnings are returned bare, while the failures found after the handle check go through
// QVSL_REPORT.
constexpr qvsl_error_code kNotFound = QVSL_MAKE_WARNING(QVSL_PKG_DATATYPES, QVSL_CODE_NOT_FOUND);
constexpr qvsl_error_code kOutOfRange = QVSL_MAKE_WARNING(QVSL_PKG_DATATYPES, QVSL_CODE_INDEX_OUT_OF_RANGE);

// Add and delete answer a wrong magic as an invalid handle, the others as a
// handle of the wrong type.
QVSL_MUST_USE qvsl_error_code check(const qvsl_vector* vector, qvsl_error_code wrong_magic) {
    if (vector == nullptr) return kInvalidArg;
    if (vector->magic != QVSL_VECTOR_MAGIC) return wrong_magic;
    return QVSL_SUCCESS;
}


// Gives -1, 0 or 1 rather than a difference, which could be too wide for 32 bits. The result is 0
// only for the same pointer.
int32_t address_order(const void* a, const void* b) {
    const auto x = reinterpret_cast<uintptr_t>(a);
    const auto y = reinterpret_cast<uintptr_t>(b);
    return (x > y) - (x < y);
}

// The vector's order: its compare function, with the addresses deciding when
// there is none or, if identity counts, when it calls the two equal.
int32_t order(const qvsl_vector* vector, const void* a, const void* b, bool identity) {
    if (vector->compare != nullptr) {
        const int32_t c = vector->compare(a, b);
        if (c != 0 || !identity) return c;
    }
    return address_order(a, b);
}

// The sort hands over pointers to array slots, not the items, hence the extra dereference.
// Identity must count here: without the address order among equals, a binary search for one exact
// pointer could miss it.
int32_t sort_compare(const void* a, const void* b, void* context) {
    return order(static_cast<const qvsl_vector*>(context), *static_cast<void* const*>(a),
                 *static_cast<void* const*>(b), true);
}

struct search_result {
    bool found;
    uint32_t index;  // where found, or where the item would be inserted
};

// Binary search of a sorted vector; lo stays before the items that order
// after `item`, hi never leaves [0, count).
search_result search(const qvsl_vector* vector, const void* item, bool identity) {
    if (vector->count == 0) return {false, 0};
    // Signed 64 bits, because lo starts below the first index and the sum lo + hi could overflow
    // 32 bits in a large vector.
    int64_t lo = -1;
    int64_t hi = static_cast<int64_t>(vector->count) - 1;
    while (hi - lo > 1) {
        const int64_t mid = (lo + hi) / 2;
        const int32_t c = order(vector, vector->items[mid], item, identity);
        if (c > 0) {
            hi = mid;
        } else if (c < 0) {
            lo = mid;
        } else {
            return {true, static_cast<uint32_t>(mid)};
        }
    }
    // The loop may end without having compared items[hi], as with a single item or a key past the
    // end. With keys 10, 20, 30, 40 and 25 sought, mid 1 raises lo to 1, mid 2 lowers hi to 2, and
    // 30 here orders after 25, so the place is 2. For 50, hi stays 3 and the place is 4, the
    // count.
    const int32_t c = order(vector, vector->items[hi], item, identity);
    if (c == 0) return {true, static_cast<uint32_t>(hi)};
    return {false, static_cast<uint32_t>(c > 0 ? hi : hi + 1)};
}

// From an equal item back to the first of its run of equals, galloping so
// that a long run costs logarithmic time.
uint32_t first_equal(const qvsl_vector* vector, const void* item, uint32_t index) {
    // With equals at 3 to 10 and a start at 10, steps of 1, 2 and 4 lead to 9, 7 and 3. The next
    // step is cut to 3 and finds item 0 different, step 1 finds item 2 different, and 3 is
    // returned.
    uint32_t step = 1;
    while (index >= step) {
        if (order(vector, vector->items[index - step], item, false) == 0) {
            index -= step;
            if (index == 0) break;
            step *= 2;
            // Without this cap the loop would end as soon as the step passed the index, leaving
            // earlier items untested.
            if (step > index) step = index;
        } else {
            if (step == 1) break;
            step /= 2;
        }
    }
    return index;
}

// Room for one more item: the array doubles (2 slots at first) and never
// shrinks. On failure the vector is unchanged.
QVSL_MUST_USE qvsl_error_code reserve_one(qvsl_vector* vector) {
    if (vector->count < vector->capacity) return QVSL_SUCCESS;
    // Capacities run 2, 4, 8 and so on up to 2147483648; doubling that would wrap to 0, so growth
    // ends there.
    if (vector->capacity > UINT32_MAX / 2) return kNoMemory;
    const uint32_t capacity = vector->capacity == 0 ? 2 : vector->capacity * 2;
    if constexpr (sizeof(size_t) <= sizeof(uint32_t)) {  // only a 32-bit size can overflow here
        if (capacity > SIZE_MAX / sizeof(void*)) return kNoMemory;
    }
    // The result goes to a local first: storing a NULL straight into the vector would lose the
    // array it still has.
    void* items = qvsl_memory_realloc(vector->items, static_cast<size_t>(capacity) * sizeof(void*));
    if (items == nullptr) return kNoMemory;
    vector->items = static_cast<void**>(items);
    vector->capacity = capacity;
    return QVSL_SUCCESS;
}

// The free function runs under the caller's lock, and the count falls to 0 only after the loop, so
// it must not use the vector it is called from.
void clear_items(qvsl_vector* vector) {
    if (vector->free_item != nullptr) {
        for (uint32_t i = 0; i < vector->count; ++i) vector->free_item(vector->items[i]);
    }
    vector->count = 0;
}

// Needs index < count. Taking the last item moves 0 bytes.
void* take_at(qvsl_vector* vector, uint32_t index) {
    void* item = vector->items[index];
    qvsl_memory_memmove(vector->items + index, vector->items + index + 1,
                        static_cast<size_t>(vector->count - index - 1) * sizeof(void*));
    --vector->count;
    return item;
}

// Serves both finds. A sorted search may land anywhere in a run of equals, so the search by value
// steps back to the first, matching what the scan of an unordered vector gives. On a miss
// *out_index is left as it was.
QVSL_MUST_USE qvsl_error_code find_index(qvsl_vector* vector, const void* item, bool identity, uint32_t* out_index) {
    if (const qvsl_error_code code = check(vector, kWrongHandleType)) return QVSL_REPORT(code);
    qvsl::lock_guard guard(vector->lock);
    uint32_t index = 0;
    if (vector->flags & QVSL_VECTOR_FLAG_SORTED) {
        const search_result found = search(vector, item, identity);
        if (!found.found) return kNotFound;
        index = identity ? found.index : first_equal(vector, item, found.index);
    } else {
        while (index < vector->count &&
               (identity ? vector->items[index] != item : order(vector, vector->items[index], item, false) != 0))
            ++index;
        if (index == vector->count) return kNotFound;
    }
    if (out_index != nullptr) *out_index = index;
    return QVSL_SUCCESS;
}

}  // namespace

qvsl_error_code qvsl_vector_create(qvsl_vector** out_vector, uint32_t flags, qvsl_vector_compare_fn compare,
                                   qvsl_vector_free_fn free_item) {
    // The package check comes before any argument and bypasses the error hook.
    if (qvsl_datatypes_init_count() == 0) return kNotInitialized;
    if (out_vector == nullptr) return QVSL_REPORT(kInvalidArg);
    auto* vector = static_cast<qvsl_vector*>(qvsl_memory_alloc(sizeof(qvsl_vector)));
    if (vector == nullptr) return QVSL_REPORT(kNoMemory);
    *vector = qvsl_vector{QVSL_VECTOR_MAGIC, nullptr, nullptr, 0, 0, flags, compare, free_item};
    // On failure the half-built vector is freed and *out_vector is not written.
    if (flags & QVSL_VECTOR_FLAG_THREADSAFE) {
        if (const qvsl_error_code code = qvsl_thread_critsec_create(&vector->lock)) {
            qvsl_memory_free(vector);
            return QVSL_REPORT(code);
        }
    }
    *out_vector = vector;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_vector_delete(qvsl_vector* vector) {
    if (vector == nullptr) return QVSL_SUCCESS;
    if (vector->magic != QVSL_VECTOR_MAGIC) return QVSL_REPORT(kInvalidHandle);
    {
        // The inner block ends the guard before the critical section it holds is deleted. No other
        // thread may still be using the vector by then.
        qvsl::lock_guard guard(vector->lock);
        clear_items(vector);
    }
    if (vector->lock != nullptr) qvsl_thread_critsec_delete(vector->lock);
    qvsl_memory_free(vector->items);
    qvsl_memory_free(vector);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_vector_add(qvsl_vector* vector, void* item) {
    if (const qvsl_error_code code = check(vector, kInvalidHandle)) return QVSL_REPORT(code);
    if (item == nullptr) return QVSL_REPORT(kInvalidArg);
    qvsl::lock_guard guard(vector->lock);
    // Growing comes first, as it may move the array and is the last step that can fail; after it
    // the insertion runs to its end.
    if (const qvsl_error_code code = reserve_one(vector)) return QVSL_REPORT(code);
    uint32_t index = vector->count;
    // Items often come in order: one comparison with the last item settles
    // an append, at the very place the search would give.
    if ((vector->flags & QVSL_VECTOR_FLAG_SORTED) && index > 0 && order(vector, vector->items[index - 1], item, true) > 0)
        index = search(vector, item, true).index;
    // Adding 30 to 10, 20, 40 in a sorted vector gives index 2 and moves one pointer; an append
    // moves none.
    qvsl_memory_memmove(vector->items + index + 1, vector->items + index,
                        static_cast<size_t>(vector->count - index) * sizeof(void*));
    vector->items[index] = item;
    ++vector->count;
    return QVSL_SUCCESS;
}

// The lock covers only the reading of the pointer. The vector keeps the item, which another thread
// may remove or free once this returns.
qvsl_error_code qvsl_vector_get_at(qvsl_vector* vector, uint32_t index, void** out_item) {
    if (const qvsl_error_code code = check(vector, kWrongHandleType)) return QVSL_REPORT(code);
    if (out_item == nullptr) return QVSL_REPORT(kInvalidArg);
    qvsl::lock_guard guard(vector->lock);
    if (index >= vector->count) return kOutOfRange;
    *out_item = vector->items[index];
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_vector_remove_at(qvsl_vector* vector, uint32_t index, void** out_item) {
    if (const qvsl_error_code code = check(vector, kWrongHandleType)) return QVSL_REPORT(code);
    qvsl::lock_guard guard(vector->lock);
    // *out_item stays untouched here, so a caller who must tell this from a removal can set it to
    // NULL beforehand.
    if (index >= vector->count) return QVSL_SUCCESS;
    void* item = take_at(vector, index);
    if (out_item != nullptr) *out_item = item;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_vector_free_at(qvsl_vector* vector, uint32_t index) {
    if (const qvsl_error_code code = check(vector, kWrongHandleType)) return QVSL_REPORT(code);
    qvsl::lock_guard guard(vector->lock);
    if (index >= vector->count) return QVSL_SUCCESS;
    // The item leaves the array before it is freed, so the vector does not hold a pointer to a
    // freed item.
    void* item = take_at(vector, index);
    if (vector->free_item != nullptr) vector->free_item(item);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_vector_count(qvsl_vector* vector, uint32_t* out_count) {
    if (out_count == nullptr) return QVSL_REPORT(kInvalidArg);
    // A NULL vector is an empty one here, not an error, so the shared check is not used.
    if (vector == nullptr) {
        *out_count = 0;
        return QVSL_SUCCESS;
    }
    if (vector->magic != QVSL_VECTOR_MAGIC) return QVSL_REPORT(kWrongHandleType);
    qvsl::lock_guard guard(vector->lock);
    *out_count = vector->count;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_vector_clear(qvsl_vector* vector) {
    if (const qvsl_error_code code = check(vector, kWrongHandleType)) return QVSL_REPORT(code);
    qvsl::lock_guard guard(vector->lock);
    clear_items(vector);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_vector_sort(qvsl_vector* vector, qvsl_vector_compare_fn compare, uint8_t force) {
    if (const qvsl_error_code code = check(vector, kWrongHandleType)) return QVSL_REPORT(code);
    qvsl::lock_guard guard(vector->lock);
    // The new function must be installed before the sort, since sort_compare reads it from the
    // vector passed as context. The flag is cleared first, so that if the sort fails, finds scan
    // instead of searching by an order the items lack.
    if (compare != vector->compare) {
        vector->flags &= ~QVSL_VECTOR_FLAG_SORTED;
        vector->compare = compare;
    }
    // A forced sort is needed when items were changed in place so that they compare differently,
    // as the flag does not notice that. With 0 or 1 items there is nothing to sort, and the vector
    // is simply marked as sorted.
    if ((force != 0 || !(vector->flags & QVSL_VECTOR_FLAG_SORTED)) && vector->count > 1) {
        if (const qvsl_error_code code = qvsl_sort(vector->items, vector->count, sizeof(void*), sort_compare, vector))
            return QVSL_REPORT(code);
    }
    vector->flags |= QVSL_VECTOR_FLAG_SORTED;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_vector_find(qvsl_vector* vector, const void* item, uint32_t* out_index) {
    return find_index(vector, item, false, out_index);
}

qvsl_error_code qvsl_vector_find_item(qvsl_vector* vector, const void* item, uint32_t* out_index) {
    return find_index(vector, item, true, out_index);
}
