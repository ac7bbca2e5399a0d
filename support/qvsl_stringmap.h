/* The string map (results in the Datatypes package, 13): text keys to texts,
 * over a hash table whose values are copies of the texts with their
 * terminator. Flags are those of the hash table (qvsl_hashtable.h). */
#ifndef QVSL_STRINGMAP_H
#define QVSL_STRINGMAP_H

#include "qvsl_hashtable.h"

QVSDK_EXTERN_C_BEGIN

typedef struct qvsl_stringmap qvsl_stringmap;

QVSL_MUST_USE qvsl_error_code qvsl_stringmap_create(qvsl_stringmap** out_map, uint32_t bucket_count, uint32_t flags);
/* A NULL map is success. */
qvsl_error_code qvsl_stringmap_delete(qvsl_stringmap* map);

/* Stores a copy of the value (NULL is stored as an absent value); an existing
 * key is replaced unless the map allows duplicates. */
QVSL_MUST_USE qvsl_error_code qvsl_stringmap_set(qvsl_stringmap* map, const char* key, const char* value);
/* The stored copy (NULL for an absent value), valid until the key is replaced,
 * removed or cleared; not to be freed. The out-parameter may be NULL. */
QVSL_MUST_USE qvsl_error_code qvsl_stringmap_get(qvsl_stringmap* map, const char* key, const char** out_value);
QVSL_MUST_USE
qvsl_error_code qvsl_stringmap_get_by_index(qvsl_stringmap* map, uint32_t index, const char** out_key,
                                            const char** out_value);

QVSL_MUST_USE qvsl_error_code qvsl_stringmap_remove(qvsl_stringmap* map, const char* key);
QVSL_MUST_USE qvsl_error_code qvsl_stringmap_count(qvsl_stringmap* map, uint32_t* out_count);
QVSL_MUST_USE qvsl_error_code qvsl_stringmap_clear(qvsl_stringmap* map);
/* The copy keeps the map's bucket count and flags. */
QVSL_MUST_USE qvsl_error_code qvsl_stringmap_copy(qvsl_stringmap* map, qvsl_stringmap** out_copy);

QVSDK_EXTERN_C_END

#ifdef __cplusplus
namespace qvsl {
struct block_pool;
// As qvsl_stringmap_create, the map and its entries cut from the pool while
// it is open (null: the heap).
QVSL_MUST_USE
qvsl_error_code stringmap_create_pooled(block_pool* pool, qvsl_stringmap** out_map, uint32_t bucket_count,
                                        uint32_t flags, table_index index = table_index::at_create);
// As qvsl_stringmap_set, for a map that no other thread can reach yet: the
// key is key[0..key_length) (not terminated), the value a text of
// value_length bytes followed by its terminator.
QVSL_MUST_USE
qvsl_error_code stringmap_set_private(qvsl_stringmap* map, const char* key, size_t key_length, const char* value,
                                      size_t value_length);
// As qvsl_stringmap_delete, for a map that nobody can reach any more.
void stringmap_destroy(qvsl_stringmap* map);
}  // namespace qvsl
#endif

#endif
