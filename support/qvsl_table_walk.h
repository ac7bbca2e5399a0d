// Walking a hash table or string map in insertion order without its cursor,
// for an owner whose own lock keeps the table from changing meanwhile (the
// data tree's writer over a node it holds). Nothing is moved or marked, so
// many readers may walk one table at once. Not for tables made with
// QVSL_HASHTABLE_THREADSAFE: their lock is not taken.
#ifndef QVSL_TABLE_WALK_H
#define QVSL_TABLE_WALK_H

#include <cstddef>

#include "qvsl_hashtable.h"
#include "qvsl_stringmap.h"

namespace qvsl {

struct table_item {
    const char* key;
    size_t key_length;
    void* value;  // a string map's text, or null for none
    uint32_t size;
};

// The entry after *position (the first when it is null), moving *position on;
// false past the last entry or for a null table.
bool hashtable_walk(const qvsl_hashtable* table, const void** position, table_item* out);
bool stringmap_walk(const qvsl_stringmap* map, const void** position, table_item* out);

}  // namespace qvsl

#endif
