/* The hash table (results in the Datatypes package, 13): text keys to values
 * of any size, either referenced (the table keeps the caller's pointer) or
 * copied into the entry. Entries keep the order in which they were linked;
 * duplicate keys and a thread-safe mode are chosen at creation. Only create
 * needs the Datatypes package to be initialized. */
#ifndef QVSL_HASHTABLE_H
#define QVSL_HASHTABLE_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

/* Creation flags (the string map takes the same word). */
#define QVSL_HASHTABLE_THREADSAFE 0x01u     /* every operation holds the table's critical section;
                                               replaced values that were read stay alive until clear */
#define QVSL_HASHTABLE_CASE_SENSITIVE 0x10u /* without it, a-z match A-Z (ASCII only) */
#define QVSL_HASHTABLE_DUPLICATES 0x40u     /* insert always adds an entry */
#define QVSL_HASHTABLE_FREE_REPLACED 0x80u  /* free replaced entries at once, even when thread-safe */

typedef struct qvsl_hashtable qvsl_hashtable;

/* Called for a referenced value when its entry is freed (not for take). */
typedef void (*qvsl_hashtable_free_fn)(void* value, uint32_t size);

/* bucket_count: a nonzero power of two, fixed for the table's life. */
QVSL_MUST_USE
qvsl_error_code qvsl_hashtable_create(qvsl_hashtable** out_table, uint32_t bucket_count, uint32_t flags,
                                      qvsl_hashtable_free_fn free_value);
/* A NULL table is success. */
qvsl_error_code qvsl_hashtable_delete(qvsl_hashtable* table);

/* A value is absent (NULL, size 0) or present (non-NULL, size above 0). copy
 * nonzero stores a copy of the bytes; zero keeps the pointer. Without
 * QVSL_HASHTABLE_DUPLICATES an existing key is replaced, which moves it to the
 * end of the insertion order. */
QVSL_MUST_USE
qvsl_error_code qvsl_hashtable_insert(qvsl_hashtable* table, const char* key, const void* value, uint32_t size,
                                      uint8_t copy);

/* The n-th entry of the key (0-based, in the order its entries were linked);
 * out-parameters may be NULL. A copied value is handed out as a pointer into
 * the entry. Not found, an empty table and a NULL table answer the warning
 * 0x100D0003. */
QVSL_MUST_USE
qvsl_error_code qvsl_hashtable_lookup(qvsl_hashtable* table, const char* key, void** out_value, uint32_t* out_size);
QVSL_MUST_USE
qvsl_error_code qvsl_hashtable_lookup_nth(qvsl_hashtable* table, const char* key, uint32_t n, void** out_value,
                                          uint32_t* out_size);

/* Replace the value of an existing entry (0x100D0003 when there is none); the
 * entry moves to the end of the insertion order. */
QVSL_MUST_USE
qvsl_error_code qvsl_hashtable_update(qvsl_hashtable* table, const char* key, const void* value, uint32_t size,
                                      uint8_t copy);
QVSL_MUST_USE
qvsl_error_code qvsl_hashtable_update_nth(qvsl_hashtable* table, const char* key, uint32_t n, const void* value,
                                          uint32_t size, uint8_t copy);

/* Unlink and free the entry without calling the free function: a referenced
 * value goes to the caller; a copied one goes with the entry (NULL, size 0
 * handed out). Out-parameters may be NULL. */
QVSL_MUST_USE
qvsl_error_code qvsl_hashtable_take(qvsl_hashtable* table, const char* key, void** out_value, uint32_t* out_size);
QVSL_MUST_USE
qvsl_error_code qvsl_hashtable_take_nth(qvsl_hashtable* table, const char* key, uint32_t n, void** out_value,
                                        uint32_t* out_size);

/* Unlink and free the first entry of the key, its referenced value through the
 * free function. */
QVSL_MUST_USE qvsl_error_code qvsl_hashtable_remove(qvsl_hashtable* table, const char* key);

QVSL_MUST_USE qvsl_error_code qvsl_hashtable_count(qvsl_hashtable* table, uint32_t* out_count);
/* 0, with success, when the key has no entry. */
QVSL_MUST_USE qvsl_error_code qvsl_hashtable_key_count(qvsl_hashtable* table, const char* key, uint32_t* out_count);

/* The entry at a 0-based position of the insertion order; out-parameters may
 * be NULL. Past the last entry: the warning 0x100D0361. A forward walk from 0
 * costs one step per index. */
QVSL_MUST_USE
qvsl_error_code qvsl_hashtable_get_by_index(qvsl_hashtable* table, uint32_t index, const char** out_key,
                                            void** out_value, uint32_t* out_size);

/* Frees every entry, replaced ones kept alive included; the table stays usable. */
QVSL_MUST_USE qvsl_error_code qvsl_hashtable_clear(qvsl_hashtable* table);

/* A new table with the same bucket count and flags and the same entries,
 * listed in bucket order. Referenced values are shared by both and stay the
 * source's to free: the copy has no free function, so it frees none of them
 * (nor values referenced into it later). */
QVSL_MUST_USE qvsl_error_code qvsl_hashtable_copy(qvsl_hashtable* table, qvsl_hashtable** out_copy);

QVSDK_EXTERN_C_END

#ifdef __cplusplus
namespace qvsl {
struct block_pool;
// When a table's index (its buckets and chains) is made: at creation, as
// every table of the C interface; or on demand, for the many small tables
// of a data tree that are mostly walked in order: keyed operations walk the
// insertion order while the table is small, and the first one past that
// builds the index. The answers are the same either way.
enum class table_index : uint8_t { at_create, on_demand };
// As qvsl_hashtable_create, the table and its entries cut from the pool
// while it is open (null: the heap).
QVSL_MUST_USE
qvsl_error_code hashtable_create_pooled(block_pool* pool, qvsl_hashtable** out_table, uint32_t bucket_count,
                                        uint32_t flags, qvsl_hashtable_free_fn free_value,
                                        table_index index = table_index::at_create);
// As qvsl_hashtable_insert, for a table that no other thread can reach yet
// (one being built): the key is key[0..length), not terminated, and the
// table's cursors change without their lock word.
QVSL_MUST_USE
qvsl_error_code hashtable_insert_private(qvsl_hashtable* table, const char* key, size_t length, const void* value,
                                         uint32_t size, uint8_t copy);
// Appends, to a table with duplicates that no other thread can reach yet and
// whose pool is open, an entry of key[0..length) whose referenced value of
// `size` lives in the entry's own block: `room` bytes aligned as a heap
// block, answered (null when memory runs out or blocks cannot be shared).
// The block counts twice in the pool: the value is freed apart from the
// entry with pooled_free(*out_pool, value), and may keep *out_key, the
// entry's key text, as its own.
void* hashtable_append_with_room(qvsl_hashtable* table, const char* key, size_t length, size_t room, uint32_t size,
                                 const char** out_key, block_pool** out_pool);
// As qvsl_hashtable_delete, for a table that nobody can reach any more (its
// owner is being freed), whose free function does not look at it.
void hashtable_destroy(qvsl_hashtable* table);
}  // namespace qvsl
#endif

#endif
