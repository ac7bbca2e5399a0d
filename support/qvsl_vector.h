/* The vector (reports in package 13): a growable array of item pointers,
 * unordered (items in the order added) or sorted (by a compare function, the
 * item addresses as unsigned numbers breaking ties), optionally owning its
 * items through a free function and optionally thread-safe. */
#ifndef QVSL_VECTOR_H
#define QVSL_VECTOR_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

#define QVSL_VECTOR_MAGIC 0xABCDEF12u

/* Every operation holds the vector's critical section. */
#define QVSL_VECTOR_FLAG_THREADSAFE 0x01u
/* The vector starts sorted; add keeps it in order. */
#define QVSL_VECTOR_FLAG_SORTED 0x10u

typedef struct qvsl_vector qvsl_vector;

/* Below, equal to or above 0 as item a orders before, with or after item b. */
typedef int32_t (*qvsl_vector_compare_fn)(const void* a, const void* b);
/* Called when the vector discards an item it owns. */
typedef void (*qvsl_vector_free_fn)(void* item);

/* Needs the Datatypes package. Either function may be NULL. */
QVSL_MUST_USE
qvsl_error_code qvsl_vector_create(qvsl_vector** out_vector, uint32_t flags, qvsl_vector_compare_fn compare,
                                   qvsl_vector_free_fn free_item);
/* Frees every owned item, then the vector; a NULL vector is success. */
qvsl_error_code qvsl_vector_delete(qvsl_vector* vector);
/* Sorted: inserts at the item's place in the order (a pointer already held
 * goes next to itself); unordered: appends. The item must not be NULL. */
QVSL_MUST_USE qvsl_error_code qvsl_vector_add(qvsl_vector* vector, void* item);
/* The warning 0x100D0361 for an index at or past the count. */
QVSL_MUST_USE qvsl_error_code qvsl_vector_get_at(qvsl_vector* vector, uint32_t index, void** out_item);
/* Takes the item out (not freed) and closes the gap; out_item may be NULL.
 * An index at or past the count changes nothing and succeeds. */
QVSL_MUST_USE qvsl_error_code qvsl_vector_remove_at(qvsl_vector* vector, uint32_t index, void** out_item);
/* remove_at, then the free function on the item. */
QVSL_MUST_USE qvsl_error_code qvsl_vector_free_at(qvsl_vector* vector, uint32_t index);
/* A NULL vector counts 0. */
QVSL_MUST_USE qvsl_error_code qvsl_vector_count(qvsl_vector* vector, uint32_t* out_count);
/* The free function on every item in index order; the capacity stays. */
QVSL_MUST_USE qvsl_error_code qvsl_vector_clear(qvsl_vector* vector);
/* Installs the compare function (a different one unsorts the vector), then
 * sorts unless the vector is sorted already and force is 0. */
QVSL_MUST_USE qvsl_error_code qvsl_vector_sort(qvsl_vector* vector, qvsl_vector_compare_fn compare, uint8_t force);
/* The first item the compare function calls equal to `item` (without one:
 * the same pointer); the warning 0x100D0003 when none. out_index may be NULL. */
QVSL_MUST_USE qvsl_error_code qvsl_vector_find(qvsl_vector* vector, const void* item, uint32_t* out_index);
/* The index of this very pointer; the warning 0x100D0003 when not held. */
QVSL_MUST_USE qvsl_error_code qvsl_vector_find_item(qvsl_vector* vector, const void* item, uint32_t* out_index);

QVSDK_EXTERN_C_END

#endif
