#include "qvsl_hashtable.h"

#include <cstring>

#include "qvsl_hashtable_internal.h"
#include "qvsl_table_walk.h"

using namespace qvsl::hashtable_internal;

namespace {

// Detaches everything first so that a free function that looks at the table
// sees it empty.
void clear_entries(qvsl_hashtable* table) {
    entry* live = table->first;
    entry* retired = table->retired;
    table->first = nullptr;
    table->last = nullptr;
    table->retired = nullptr;
    table->count = 0;
    if (entry** buckets = index_of(table)) std::memset(buckets, 0, sizeof(entry*) * table->bucket_count);
    reset_cursor(table, nullptr);
    reset_key_cursor(table);
    free_entries(table, live, retired);
}

void hand_out(const entry* e, void** out_value, uint32_t* out_size) {
    if (out_value != nullptr) *out_value = e->value;
    if (out_size != nullptr) *out_size = e->size;
}

QVSL_MUST_USE
qvsl_error_code update_nth(qvsl_hashtable* table, const char* key, uint32_t n, const void* value, uint32_t size,
                           uint8_t copy, uint32_t line) {
    if (const qvsl_error_code code = check_table_and_key(table, key, line)) return code;
    if (!valid_value(value, size)) return fail(line, kInvalidArg);
    const key_ref ref = make_key(key);
    return locked(table, [&]() -> qvsl_error_code {
        entry* e = find_nth(table, ref, n);
        if (e == nullptr) return kNotFound;
        return replace(table, e, ref.length, value, size, copy != 0);
    });
}

// The n-th entry of the key (n above 0), from the key cursor when it stands
// on an earlier entry of the same key.
template <bool kExact>
entry* find_nth_from_cursor(qvsl_hashtable* table, const key_ref& key, uint32_t n) {
    if (table->count == 0) return nullptr;
    entry* const* buckets = keyed_index(table);  // before the lock word is taken
    cursor_lock(table);
    entry* e = table->key_cursor;
    uint32_t at = table->key_cursor_index;
    cursor_unlock(table);
    // A cursor set before the index was built stands on the same entry of
    // the key that a chain walk reaches.
    if (e == nullptr || at > n || !same_key<kExact>(e, key)) {
        e = next_match<kExact>(buckets, walk_start<kExact>(table, buckets, key), key);
        at = 0;
    }
    while (e != nullptr && at < n) {
        e = next_match<kExact>(buckets, step(buckets, e), key);
        ++at;
    }
    if (e != nullptr) {
        cursor_lock(table);
        table->key_cursor = e;
        table->key_cursor_index = n;
        cursor_unlock(table);
    }
    return e;
}

template <bool kExact>
QVSL_HOT qvsl_error_code lookup_found(qvsl_hashtable* table, const char* key, uint32_t n, void** out_value,
                                      uint32_t* out_size) {
    const key_ref ref = make_key(key);
    return locked(table, [&]() __attribute__((always_inline)) -> qvsl_error_code {
        entry* e = n == 0 ? find_nth<kExact>(table, ref, 0) : find_nth_from_cursor<kExact>(table, ref, n);
        if (e == nullptr) return kNotFound;
        // The mark only decides whether a thread-safe table keeps a replaced
        // entry alive, and only such a table holds its lock here; readers of
        // a table without a lock would race on it.
        if (table->lock != nullptr && !e->read) e->read = 1;  // a store per lookup would dirty the entry's line
        hand_out(e, out_value, out_size);
        return QVSL_SUCCESS;
    });
}

QVSL_HOT qvsl_error_code lookup_nth(qvsl_hashtable* table, const char* key, uint32_t n, void** out_value,
                                    uint32_t* out_size, uint32_t line) {
    if (table == nullptr) return kNotFound;
    if (const qvsl_error_code code = check_table_and_key(table, key, line)) return code;
    return case_sensitive(table) ? lookup_found<true>(table, key, n, out_value, out_size)
                                 : lookup_found<false>(table, key, n, out_value, out_size);
}

QVSL_MUST_USE
qvsl_error_code take_nth(qvsl_hashtable* table, const char* key, uint32_t n, void** out_value, uint32_t* out_size,
                         uint32_t line) {
    if (const qvsl_error_code code = check_table_and_key(table, key, line)) return code;
    const key_ref ref = make_key(key);
    return locked(table, [&]() -> qvsl_error_code {
        entry* e = find_nth(table, ref, n);
        if (e == nullptr) return kNotFound;
        unlink(table, e);
        if (e->copied) {
            if (out_value != nullptr) *out_value = nullptr;
            if (out_size != nullptr) *out_size = 0;
        } else {
            hand_out(e, out_value, out_size);
        }
        // The value now belongs to the caller (or goes with the block).
        e->value = nullptr;
        e->size = 0;
        free_entry(table, e);
        return QVSL_SUCCESS;
    });
}

}  // namespace

qvsl_error_code qvsl_hashtable_create(qvsl_hashtable** out_table, uint32_t bucket_count, uint32_t flags,
                                      qvsl_hashtable_free_fn free_value) {
    return qvsl::hashtable_create_pooled(nullptr, out_table, bucket_count, flags, free_value);
}

qvsl_error_code qvsl_hashtable_delete(qvsl_hashtable* table) {
    if (table == nullptr) return QVSL_SUCCESS;
    if (table->magic != kMagic) return QVSL_REPORT(kWrongHandle);
    if (const qvsl_error_code code = qvsl_hashtable_clear(table)) return code;
    if (table->lock != nullptr) {
        if (const qvsl_error_code code = qvsl_thread_critsec_delete(table->lock)) return QVSL_REPORT(code);
    }
    table->magic = 0;
    free_index(table);
    qvsl::pooled_free(table->pool, table);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_hashtable_insert(qvsl_hashtable* table, const char* key, const void* value, uint32_t size,
                                      uint8_t copy) {
    if (const qvsl_error_code code = check_table_and_key(table, key, __LINE__)) return code;
    if (!valid_value(value, size)) return QVSL_REPORT(kInvalidArg);
    return insert_checked(table, make_key(key), value, size, copy, true);
}

qvsl_error_code qvsl_hashtable_lookup(qvsl_hashtable* table, const char* key, void** out_value, uint32_t* out_size) {
    return lookup_nth(table, key, 0, out_value, out_size, __LINE__);
}

qvsl_error_code qvsl_hashtable_lookup_nth(qvsl_hashtable* table, const char* key, uint32_t n, void** out_value,
                                          uint32_t* out_size) {
    return lookup_nth(table, key, n, out_value, out_size, __LINE__);
}

qvsl_error_code qvsl_hashtable_update(qvsl_hashtable* table, const char* key, const void* value, uint32_t size,
                                      uint8_t copy) {
    return update_nth(table, key, 0, value, size, copy, __LINE__);
}

qvsl_error_code qvsl_hashtable_update_nth(qvsl_hashtable* table, const char* key, uint32_t n, const void* value,
                                          uint32_t size, uint8_t copy) {
    return update_nth(table, key, n, value, size, copy, __LINE__);
}

qvsl_error_code qvsl_hashtable_take(qvsl_hashtable* table, const char* key, void** out_value, uint32_t* out_size) {
    return take_nth(table, key, 0, out_value, out_size, __LINE__);
}

qvsl_error_code qvsl_hashtable_take_nth(qvsl_hashtable* table, const char* key, uint32_t n, void** out_value,
                                        uint32_t* out_size) {
    return take_nth(table, key, n, out_value, out_size, __LINE__);
}

qvsl_error_code qvsl_hashtable_remove(qvsl_hashtable* table, const char* key) {
    if (const qvsl_error_code code = check_table_and_key(table, key, __LINE__)) return code;
    const key_ref ref = make_key(key);
    return locked(table, [&]() -> qvsl_error_code {
        entry* e = find_nth(table, ref, 0);
        if (e == nullptr) return kNotFound;
        unlink(table, e);
        free_entry(table, e);
        return QVSL_SUCCESS;
    });
}

qvsl_error_code qvsl_hashtable_count(qvsl_hashtable* table, uint32_t* out_count) {
    if (const qvsl_error_code code = check_table(table, __LINE__)) return code;
    if (out_count == nullptr) return QVSL_REPORT(kInvalidArg);
    return locked(table, [&]() -> qvsl_error_code {
        *out_count = table->count;
        return QVSL_SUCCESS;
    });
}

qvsl_error_code qvsl_hashtable_key_count(qvsl_hashtable* table, const char* key, uint32_t* out_count) {
    if (const qvsl_error_code code = check_table_and_key(table, key, __LINE__)) return code;
    if (out_count == nullptr) return QVSL_REPORT(kInvalidArg);
    const key_ref ref = make_key(key);
    return locked(table, [&]() -> qvsl_error_code {
        *out_count = case_sensitive(table) ? count_key<true>(table, ref) : count_key<false>(table, ref);
        return QVSL_SUCCESS;
    });
}

qvsl_error_code qvsl_hashtable_get_by_index(qvsl_hashtable* table, uint32_t index, const char** out_key,
                                            void** out_value, uint32_t* out_size) {
    if (const qvsl_error_code code = check_table(table, __LINE__)) return code;
    return locked(table, [&]() __attribute__((always_inline)) -> qvsl_error_code {
        // Readers of a table without its own lock may walk at once; the
        // cursor and the read marks change only under the spin-lock word.
        cursor_lock(table);
        if (index >= table->count) {
            cursor_unlock(table);
            return kOutOfRange;
        }
        entry* e = table->first;
        uint32_t at = 0;
        if (table->cursor != nullptr && table->cursor_index <= index) {
            e = table->cursor;
            at = table->cursor_index;
        }
        for (; at < index && e != nullptr; ++at) e = e->next;
        if (e == nullptr) {
            cursor_unlock(table);
            return kOutOfRange;
        }
        table->cursor = e;
        table->cursor_index = index;
        if (!e->read) e->read = 1;
        cursor_unlock(table);
        if (out_key != nullptr) *out_key = key_of(e);
        hand_out(e, out_value, out_size);
        return QVSL_SUCCESS;
    });
}

qvsl_error_code qvsl_hashtable_clear(qvsl_hashtable* table) {
    if (const qvsl_error_code code = check_table(table, __LINE__)) return code;
    return locked(table, [&]() -> qvsl_error_code {
        clear_entries(table);
        return QVSL_SUCCESS;
    });
}

qvsl_error_code qvsl_hashtable_copy(qvsl_hashtable* table, qvsl_hashtable** out_copy) {
    if (const qvsl_error_code code = check_table(table, __LINE__)) return code;
    if (out_copy == nullptr) return QVSL_REPORT(kInvalidArg);
    return locked(table, [&]() -> qvsl_error_code {
        // The copy lists the bucket order, so a table without its index gets it.
        entry* const* buckets = index_of(table);
        if (buckets == nullptr && table->count != 0 && (buckets = build_index(table)) == nullptr) {
            return QVSL_REPORT(kNoMemory);
        }
        // No free function: the referenced values the copy shares stay the source's.
        qvsl_hashtable* copy = nullptr;
        if (const qvsl_error_code code = qvsl_hashtable_create(&copy, table->bucket_count, table->flags, nullptr))
            return code;
        // Keys are already unique under the same rules, so linking directly
        // is what inserting would do.
        uint32_t copied = 0;
        for (uint32_t b = 0; b < table->bucket_count && copied < table->count; ++b) {
            for (entry* e = buckets != nullptr ? buckets[b] : nullptr; e != nullptr && copied < table->count;
                 e = e->chain_next) {
                const size_t length = e->key_length == kLongKey ? std::strlen(key_of(e)) : e->key_length;
                const key_ref key{key_of(e), length, e->key_length, true, e->hash};
                entry* fresh = make_entry(copy, key, e->value, e->size, e->copied != 0);
                if (fresh == nullptr) {
                    (void)qvsl_hashtable_delete(copy);  // ours and unshared: the no-memory answer is what counts
                    return QVSL_REPORT(kNoMemory);
                }
                link(copy, fresh);
                ++copied;
            }
        }
        *out_copy = copy;
        return QVSL_SUCCESS;
    });
}

bool qvsl::hashtable_walk(const qvsl_hashtable* table, const void** position, table_item* out) {
    if (table == nullptr) return false;
    const entry* e = *position == nullptr ? table->first : static_cast<const entry*>(*position)->next;
    if (e == nullptr) return false;
    // Entries and what they point at are blocks of their own: while this one
    // is used, the one after next is fetched, and the value of the next one
    // (whose entry was fetched a step earlier).
    if (const entry* next = e->next) {
        __builtin_prefetch(next->value);
        if (next->next != nullptr) __builtin_prefetch(next->next);
    }
    *position = e;
    out->key = key_of(const_cast<entry*>(e));
    out->key_length = e->key_length == kLongKey ? std::strlen(out->key) : e->key_length;
    out->value = e->value;
    out->size = e->size;
    return true;
}
