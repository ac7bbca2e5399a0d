#include "qvsl_hashtable.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qvsl_atomic.h"
#include "qvsl_datatypes.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"

namespace {

constexpr char kModule[] = "qvsl_hashtable";

constexpr uint32_t kMagic = 0x12ABCDEFu;

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_NOT_INITIALIZED);
constexpr qvsl_error_code kWrongHandle = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_WRONG_HANDLE_TYPE);
constexpr qvsl_error_code kNotFound = QVSL_MAKE_WARNING(QVSL_PKG_DATATYPES, QVSL_CODE_NOT_FOUND);
constexpr qvsl_error_code kOutOfRange = QVSL_MAKE_WARNING(QVSL_PKG_DATATYPES, QVSL_CODE_INDEX_OUT_OF_RANGE);

// Zero bytes after the key (and a copied value) in every entry block.
constexpr size_t kSpareBytes = 4;
// A copied value starts where a heap block would, so callers may keep
// structures in it.
constexpr size_t kValueAlign = alignof(std::max_align_t);

}  // namespace

// One heap block: this header, the key text with its terminator, then (when
// copied) the value bytes, then kSpareBytes zero bytes.
struct qvsl_hashtable_entry {
    uint32_t bucket;
    uint32_t hash;
    void* value;
    uint32_t size;
    uint8_t copied;
    uint8_t read;  // handed out by a lookup or an index access
    qvsl_hashtable_entry* chain_next;
    qvsl_hashtable_entry* chain_prev;
    qvsl_hashtable_entry* chain_tail;  // kept in the first entry of a chain
    qvsl_hashtable_entry* next;        // insertion order; the retired list reuses it
    qvsl_hashtable_entry* prev;
};

struct qvsl_hashtable {
    uint32_t magic;
    qvsl_thread_critsec* lock;  // only with QVSL_HASHTABLE_THREADSAFE
    volatile uint32_t cursor_lock;
    uint32_t flags;
    qvsl_hashtable_free_fn free_value;
    qvsl_hashtable_entry* first;
    qvsl_hashtable_entry* last;
    qvsl_hashtable_entry* retired;
    uint32_t count;
    qvsl_hashtable_entry* cursor;
    uint32_t cursor_index;
    uint32_t bucket_count;
    qvsl_hashtable_entry** buckets;  // in the same block, after this header
};

namespace {

using entry = qvsl_hashtable_entry;

char* key_of(entry* e) { return reinterpret_cast<char*>(e + 1); }

bool case_sensitive(const qvsl_hashtable* table) { return (table->flags & QVSL_HASHTABLE_CASE_SENSITIVE) != 0; }

// h = h * 33 + c from 5381; without case, a-z count as A-Z. Bytes from 0x80
// are never folded. Also measures the key.
template <bool kFold>
uint32_t hash_text(const char* key, size_t* out_length) {
    const auto* p = reinterpret_cast<const unsigned char*>(key);
    uint32_t h = 5381;
    for (; *p != 0; ++p) {
        uint32_t c = *p;
        if constexpr (kFold) c -= (c - 'a' < 26u) ? 32u : 0u;
        h = h * 33u + c;
    }
    *out_length = static_cast<size_t>(p - reinterpret_cast<const unsigned char*>(key));
    return h;
}

struct key_ref {
    const char* text;
    size_t length;
    uint32_t hash;
};

key_ref make_key(const qvsl_hashtable* table, const char* key) {
    key_ref ref{key, 0, 0};
    ref.hash = case_sensitive(table) ? hash_text<false>(key, &ref.length) : hash_text<true>(key, &ref.length);
    return ref;
}

bool valid_key(const char* key) { return key != nullptr && key[0] != 0; }

// A value is absent (no pointer, size 0) or present (pointer, size above 0).
bool valid_value(const void* value, uint32_t size) { return (value == nullptr) == (size == 0); }

// Walks the key's chain only: entries of other buckets are never touched.
entry* find_nth(const qvsl_hashtable* table, const key_ref& key, uint32_t n) {
    if (table->count == 0) return nullptr;
    const bool exact = case_sensitive(table);
    for (entry* e = table->buckets[key.hash & (table->bucket_count - 1)]; e != nullptr; e = e->chain_next) {
        if (e->hash != key.hash || !qvsl_string_equal(key_of(e), key.text, exact ? 0 : 1)) continue;
        if (n == 0) return e;
        --n;
    }
    return nullptr;
}

// The key text is copied from `key`; a copied value from `value`.
entry* make_entry(const qvsl_hashtable* table, const key_ref& key, const void* value, uint32_t size, bool copy) {
    const size_t key_end = sizeof(entry) + key.length + 1;
    size_t value_offset = key_end;
    size_t block = key_end + kSpareBytes;
    if (copy && size != 0) {
        if (key_end > SIZE_MAX - kValueAlign) return nullptr;
        value_offset = (key_end + kValueAlign - 1) & ~(kValueAlign - 1);
        if (size > SIZE_MAX - kSpareBytes - value_offset) return nullptr;
        block = value_offset + size + kSpareBytes;
    }
    auto* e = static_cast<entry*>(qvsl_memory_alloc(block));
    if (e == nullptr) return nullptr;
    *e = entry{};
    e->hash = key.hash;
    e->bucket = key.hash & (table->bucket_count - 1);
    char* raw = reinterpret_cast<char*>(e);
    std::memcpy(raw + sizeof(entry), key.text, key.length + 1);
    if (copy && size != 0) {
        std::memset(raw + key_end, 0, value_offset - key_end);
        std::memcpy(raw + value_offset, value, size);
        e->value = raw + value_offset;
        e->copied = 1;
    } else {
        e->value = const_cast<void*>(value);
        e->copied = copy ? 1 : 0;
    }
    e->size = size;
    std::memset(raw + block - kSpareBytes, 0, kSpareBytes);
    return e;
}

void free_entry(const qvsl_hashtable* table, entry* e) {
    if (!e->copied && e->value != nullptr && table->free_value != nullptr) table->free_value(e->value, e->size);
    qvsl_memory_free(e);
}

void reset_cursor(qvsl_hashtable* table, entry* to) {
    qvsl_atomic_spinlock(&table->cursor_lock);
    table->cursor = to;
    table->cursor_index = 0;
    qvsl_atomic_spinunlock(&table->cursor_lock);
}

// Appends to the insertion order and to the end of the bucket's chain.
void link(qvsl_hashtable* table, entry* e) {
    e->next = nullptr;
    e->prev = table->last;
    if (table->last != nullptr) {
        table->last->next = e;
    } else {
        table->first = e;
    }
    table->last = e;

    entry*& head = table->buckets[e->bucket];
    e->chain_next = nullptr;
    if (head == nullptr) {
        e->chain_prev = nullptr;
        e->chain_tail = e;
        head = e;
    } else {
        entry* tail = head->chain_tail;
        tail->chain_next = e;
        e->chain_prev = tail;
        head->chain_tail = e;
    }
    reset_cursor(table, table->first);
    ++table->count;
}

void unlink(qvsl_hashtable* table, entry* e) {
    entry*& head = table->buckets[e->bucket];
    if (e->chain_prev != nullptr) {
        e->chain_prev->chain_next = e->chain_next;
    } else {
        head = e->chain_next;
        if (head != nullptr) head->chain_tail = e->chain_tail;
    }
    if (e->chain_next != nullptr) {
        e->chain_next->chain_prev = e->chain_prev;
    } else if (head != nullptr) {
        head->chain_tail = e->chain_prev;
    }

    if (e->prev != nullptr) {
        e->prev->next = e->next;
    } else {
        table->first = e->next;
    }
    if (e->next != nullptr) {
        e->next->prev = e->prev;
    } else {
        table->last = e->prev;
    }
    reset_cursor(table, table->first);
    --table->count;
}

// A new entry with the old one's key text takes the old one's place at the
// end of both orders; the old entry is kept alive when a reader may still
// hold its value, else freed.
qvsl_error_code replace(qvsl_hashtable* table, entry* old, size_t key_length, const void* value, uint32_t size,
                        bool copy) {
    const key_ref key{key_of(old), key_length, old->hash};
    entry* fresh = make_entry(table, key, value, size, copy);
    if (fresh == nullptr) return QVSL_REPORT(kNoMemory);
    unlink(table, old);
    link(table, fresh);
    // Setting the very pointer again: the value lives on in the new entry and
    // must not be freed with the old one.
    if (!old->copied && !fresh->copied && old->value != nullptr && old->value == fresh->value) {
        old->value = nullptr;
        old->size = 0;
    }
    const bool keep = (table->flags & QVSL_HASHTABLE_THREADSAFE) != 0 && old->read &&
                      (table->flags & QVSL_HASHTABLE_FREE_REPLACED) == 0;
    if (keep) {
        old->next = table->retired;
        table->retired = old;
    } else {
        free_entry(table, old);
    }
    return QVSL_SUCCESS;
}

// Detaches everything first so that a free function that looks at the table
// sees it empty.
void clear_entries(qvsl_hashtable* table) {
    entry* live = table->first;
    entry* retired = table->retired;
    table->first = nullptr;
    table->last = nullptr;
    table->retired = nullptr;
    table->count = 0;
    std::memset(table->buckets, 0, sizeof(entry*) * table->bucket_count);
    reset_cursor(table, nullptr);
    while (live != nullptr) {
        entry* next = live->next;
        free_entry(table, live);
        live = next;
    }
    while (retired != nullptr) {
        entry* next = retired->next;
        free_entry(table, retired);
        retired = next;
    }
}

// Runs `work` inside the table's critical section when it has one.
template <typename Work>
qvsl_error_code locked(qvsl_hashtable* table, Work&& work) {
    if (table->lock != nullptr) {
        if (const qvsl_error_code code = qvsl_thread_critsec_enter(table->lock)) return QVSL_REPORT(code);
    }
    qvsl_error_code result = work();
    if (table->lock != nullptr) {
        const qvsl_error_code code = qvsl_thread_critsec_leave(table->lock);
        if (code != QVSL_SUCCESS && !QVSL_IS_ERROR(result)) result = QVSL_REPORT(code);
    }
    return result;
}

// The checks every operation on an existing table starts with.
qvsl_error_code check_table(const qvsl_hashtable* table, uint32_t line) {
    if (table == nullptr) return ::qvsl::report(line, kModule, kInvalidArg);
    if (table->magic != kMagic) return ::qvsl::report(line, kModule, kWrongHandle);
    return QVSL_SUCCESS;
}

qvsl_error_code check_table_and_key(const qvsl_hashtable* table, const char* key, uint32_t line) {
    if (const qvsl_error_code code = check_table(table, line)) return code;
    if (!valid_key(key)) return ::qvsl::report(line, kModule, kInvalidArg);
    return QVSL_SUCCESS;
}

void hand_out(const entry* e, void** out_value, uint32_t* out_size) {
    if (out_value != nullptr) *out_value = e->value;
    if (out_size != nullptr) *out_size = e->size;
}

qvsl_error_code update_nth(qvsl_hashtable* table, const char* key, uint32_t n, const void* value, uint32_t size,
                           uint8_t copy, uint32_t line) {
    if (const qvsl_error_code code = check_table_and_key(table, key, line)) return code;
    if (!valid_value(value, size)) return ::qvsl::report(line, kModule, kInvalidArg);
    const key_ref ref = make_key(table, key);
    return locked(table, [&]() -> qvsl_error_code {
        entry* e = find_nth(table, ref, n);
        if (e == nullptr) return kNotFound;
        return replace(table, e, ref.length, value, size, copy != 0);
    });
}

qvsl_error_code lookup_nth(qvsl_hashtable* table, const char* key, uint32_t n, void** out_value, uint32_t* out_size,
                           uint32_t line) {
    if (table == nullptr) return kNotFound;
    if (const qvsl_error_code code = check_table_and_key(table, key, line)) return code;
    const key_ref ref = make_key(table, key);
    return locked(table, [&]() -> qvsl_error_code {
        entry* e = find_nth(table, ref, n);
        if (e == nullptr) return kNotFound;
        e->read = 1;
        hand_out(e, out_value, out_size);
        return QVSL_SUCCESS;
    });
}

qvsl_error_code take_nth(qvsl_hashtable* table, const char* key, uint32_t n, void** out_value, uint32_t* out_size,
                         uint32_t line) {
    if (const qvsl_error_code code = check_table_and_key(table, key, line)) return code;
    const key_ref ref = make_key(table, key);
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
    if (qvsl_datatypes_init_count() == 0) return kNotInitialized;
    if (out_table == nullptr || bucket_count == 0 || (bucket_count & (bucket_count - 1)) != 0) {
        return QVSL_REPORT(kInvalidArg);
    }
    if (bucket_count > (SIZE_MAX - sizeof(qvsl_hashtable)) / sizeof(entry*)) return QVSL_REPORT(kNoMemory);
    const size_t block = sizeof(qvsl_hashtable) + sizeof(entry*) * bucket_count;
    auto* table = static_cast<qvsl_hashtable*>(qvsl_memory_alloc(block));
    if (table == nullptr) return QVSL_REPORT(kNoMemory);
    *table = qvsl_hashtable{};
    table->buckets = reinterpret_cast<entry**>(table + 1);
    std::memset(table->buckets, 0, sizeof(entry*) * bucket_count);
    table->flags = flags;
    table->free_value = free_value;
    table->bucket_count = bucket_count;
    if ((flags & QVSL_HASHTABLE_THREADSAFE) != 0) {
        if (const qvsl_error_code code = qvsl_thread_critsec_create(&table->lock)) {
            qvsl_memory_free(table);
            return QVSL_REPORT(code);
        }
    }
    table->magic = kMagic;
    *out_table = table;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_hashtable_delete(qvsl_hashtable* table) {
    if (table == nullptr) return QVSL_SUCCESS;
    if (table->magic != kMagic) return QVSL_REPORT(kWrongHandle);
    if (const qvsl_error_code code = qvsl_hashtable_clear(table)) return code;
    if (table->lock != nullptr) {
        if (const qvsl_error_code code = qvsl_thread_critsec_delete(table->lock)) return QVSL_REPORT(code);
    }
    table->magic = 0;
    qvsl_memory_free(table);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_hashtable_insert(qvsl_hashtable* table, const char* key, const void* value, uint32_t size,
                                      uint8_t copy) {
    if (const qvsl_error_code code = check_table_and_key(table, key, __LINE__)) return code;
    if (!valid_value(value, size)) return QVSL_REPORT(kInvalidArg);
    const key_ref ref = make_key(table, key);
    return locked(table, [&]() -> qvsl_error_code {
        if ((table->flags & QVSL_HASHTABLE_DUPLICATES) == 0) {
            if (entry* existing = find_nth(table, ref, 0)) return replace(table, existing, ref.length, value, size, copy != 0);
        }
        entry* e = make_entry(table, ref, value, size, copy != 0);
        if (e == nullptr) return QVSL_REPORT(kNoMemory);
        link(table, e);
        return QVSL_SUCCESS;
    });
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
    const key_ref ref = make_key(table, key);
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
    const key_ref ref = make_key(table, key);
    return locked(table, [&]() -> qvsl_error_code {
        uint32_t count = 0;
        if (table->count != 0) {
            const bool exact = case_sensitive(table);
            for (entry* e = table->buckets[ref.hash & (table->bucket_count - 1)]; e != nullptr; e = e->chain_next) {
                if (e->hash == ref.hash && qvsl_string_equal(key_of(e), key, exact ? 0 : 1)) ++count;
            }
        }
        *out_count = count;
        return QVSL_SUCCESS;
    });
}

qvsl_error_code qvsl_hashtable_get_by_index(qvsl_hashtable* table, uint32_t index, const char** out_key,
                                            void** out_value, uint32_t* out_size) {
    if (const qvsl_error_code code = check_table(table, __LINE__)) return code;
    return locked(table, [&]() -> qvsl_error_code {
        // Readers of a table without its own lock may walk at once; the
        // cursor and the read marks change only under the spin-lock word.
        qvsl_atomic_spinlock(&table->cursor_lock);
        if (index >= table->count) {
            qvsl_atomic_spinunlock(&table->cursor_lock);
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
            qvsl_atomic_spinunlock(&table->cursor_lock);
            return kOutOfRange;
        }
        table->cursor = e;
        table->cursor_index = index;
        e->read = 1;
        qvsl_atomic_spinunlock(&table->cursor_lock);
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
        qvsl_hashtable* copy = nullptr;
        if (const qvsl_error_code code =
                qvsl_hashtable_create(&copy, table->bucket_count, table->flags, table->free_value)) {
            return code;
        }
        // Keys are already unique under the same rules, so linking directly
        // is what inserting would do.
        uint32_t copied = 0;
        for (uint32_t b = 0; b < table->bucket_count && copied < table->count; ++b) {
            for (entry* e = table->buckets[b]; e != nullptr && copied < table->count; e = e->chain_next) {
                const key_ref key{key_of(e), std::strlen(key_of(e)), e->hash};
                entry* fresh = make_entry(copy, key, e->value, e->size, e->copied != 0);
                if (fresh == nullptr) {
                    // The referenced values still belong to the source.
                    copy->free_value = nullptr;
                    qvsl_hashtable_delete(copy);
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
