// The entry points that build and tear down the tables of a data tree read
// from XML: tables cut from a pool, entries added before the tree is shared,
// and a teardown without the resets that keep a cleared table usable.
#include "qvsl_hashtable.h"

#include <cstring>

#include "qvsl_block_pool.h"
#include "qvsl_datatypes.h"
#include "qvsl_hashtable_internal.h"
#include "qvsl_thread.h"

using namespace qvsl::hashtable_internal;

qvsl_error_code qvsl::hashtable_create_pooled(block_pool* pool, qvsl_hashtable** out_table, uint32_t bucket_count,
                                              uint32_t flags, qvsl_hashtable_free_fn free_value,
                                              table_index index) {
    if (qvsl_datatypes_init_count() == 0) return kNotInitialized;
    if (out_table == nullptr || bucket_count == 0 || (bucket_count & (bucket_count - 1)) != 0) {
        return QVSL_REPORT(kInvalidArg);
    }
    if constexpr (sizeof(size_t) <= sizeof(uint32_t)) {  // only a 32-bit size can overflow here
        if (bucket_count > (SIZE_MAX - sizeof(qvsl_hashtable)) / sizeof(entry*)) return QVSL_REPORT(kNoMemory);
    }
    const bool now = index == table_index::at_create;
    const size_t block = sizeof(qvsl_hashtable) + (now ? sizeof(entry*) * bucket_count : 0);
    block_pool* from = nullptr;
    auto* table = static_cast<qvsl_hashtable*>(pooled_alloc(pool, block, &from));
    if (table == nullptr) return QVSL_REPORT(kNoMemory);
    // Each field by hand: zeroing the header whole compiles to a string
    // store whose start-up costs more than the stores, once per node table.
    static_assert(sizeof(qvsl_hashtable) == (sizeof(void*) == 8 ? 112 : 68), "every field is set below");
    table->magic = 0;
    table->cursor_lock = 0;
    table->lock = nullptr;
    table->free_value = free_value;
    table->first = nullptr;
    table->last = nullptr;
    table->retired = nullptr;
    table->cursor = nullptr;
    table->key_cursor = nullptr;
    table->buckets = nullptr;
    table->pool = from;
    table->buckets_pool = nullptr;
    table->flags = flags;
    table->count = 0;
    table->cursor_index = 0;
    table->key_cursor_index = 0;
    table->bucket_count = bucket_count;
    if (now) {
        table->buckets = reinterpret_cast<entry**>(table + 1);
        std::memset(table->buckets, 0, sizeof(entry*) * bucket_count);
    }
    if ((flags & QVSL_HASHTABLE_THREADSAFE) != 0) {
        if (const qvsl_error_code code = qvsl_thread_critsec_create(&table->lock)) {
            pooled_free(from, table);
            return QVSL_REPORT(code);
        }
    }
    table->magic = kMagic;
    *out_table = table;
    return QVSL_SUCCESS;
}

void* qvsl::hashtable_append_with_room(qvsl_hashtable* table, const char* key, size_t length, size_t room,
                                      uint32_t size, const char** out_key, block_pool** out_pool) {
    if (table == nullptr || table->magic != kMagic || table->lock != nullptr || key == nullptr || length == 0 ||
        size == 0 || (table->flags & QVSL_HASHTABLE_DUPLICATES) == 0 || !block_pool_open(table->pool) ||
        !block_pool_can_share()) {
        return nullptr;
    }
    const key_ref ref = make_key(key, length);
    // The spare zero bytes follow the key; the room starts where a heap block would.
    const size_t key_end = sizeof(entry) + length + 1;
    if (key_end > SIZE_MAX - kSpareBytes - kValueAlign) return nullptr;
    const size_t value_offset = (key_end + kSpareBytes + kValueAlign - 1) & ~(kValueAlign - 1);
    if (room > SIZE_MAX - value_offset) return nullptr;
    auto* e = static_cast<entry*>(block_pool_alloc(table->pool, value_offset + room));
    if (e == nullptr) return nullptr;
    block_pool_share(table->pool);
    place(table, e, ref);
    e->copied = 0;
    e->pooled = 1;
    e->read = 0;
    e->key_length = ref.stored_length;
    e->chain_tail = nullptr;
    char* raw = reinterpret_cast<char*>(e);
    std::memcpy(raw + sizeof(entry), key, length);
    std::memset(raw + sizeof(entry) + length, 0, value_offset - sizeof(entry) - length);
    e->value = raw + value_offset;
    e->size = size;
    link(table, e, false);
    *out_key = key_of(e);
    *out_pool = table->pool;
    return e->value;
}

void qvsl::hashtable_destroy(qvsl_hashtable* table) {
    if (table == nullptr || table->magic != kMagic) return;
    // Nobody reaches the table: none of the resets that keep a cleared one usable.
    free_entries(table, table->first, table->retired);
    if (table->lock != nullptr) (void)qvsl_thread_critsec_delete(table->lock);  // an unused section: nothing to refuse
    table->magic = 0;
    free_index(table);
    qvsl::pooled_free(table->pool, table);
}

qvsl_error_code qvsl::hashtable_insert_private(qvsl_hashtable* table, const char* key, size_t length,
                                               const void* value, uint32_t size, uint8_t copy) {
    if (const qvsl_error_code code = check_table(table, __LINE__)) return code;
    if (key == nullptr || length == 0 || !valid_value(value, size)) return QVSL_REPORT(kInvalidArg);
    return insert_checked(table, make_key(key, length), value, size, copy, false);
}

entry** qvsl::hashtable_internal::build_index(qvsl_hashtable* table) {
    // Readers of a table nobody writes may get here at once: one builds
    // under the cursor's lock word, the others find the index built.
    cursor_lock(table);
    entry** buckets = table->buckets;
    if (buckets == nullptr) {
        block_pool* from = nullptr;
        const size_t bytes = sizeof(entry*) * table->bucket_count;
        buckets = static_cast<entry**>(pooled_alloc(table->pool, bytes, &from));
        if (buckets != nullptr) {
            std::memset(buckets, 0, bytes);
            const bool exact = case_sensitive(table);
            for (entry* e = table->first; e != nullptr; e = e->next) {
                const size_t length = e->key_length == kLongKey ? std::strlen(key_of(e)) : e->key_length;
                e->hash = exact ? hash_text<false>(key_of(e), length) : hash_text<true>(key_of(e), length);
                e->bucket = e->hash & (table->bucket_count - 1);
                chain_append(buckets, e);
            }
            table->buckets_pool = from;
            __atomic_store_n(&table->buckets, buckets, __ATOMIC_RELEASE);
        }
    }
    cursor_unlock(table);
    return buckets;
}
