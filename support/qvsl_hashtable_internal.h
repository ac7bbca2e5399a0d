// The hash table's records and the steps its operations share: the hash and
// key compare, entries made, freed, linked and unlinked, the checks and the
// insert. Inline, so that the lookup's small steps are still inlined in each
// source that uses them. Internal: for the table's own sources.
#ifndef QVSL_HASHTABLE_INTERNAL_H
#define QVSL_HASHTABLE_INTERNAL_H

#include "qvsl_hashtable.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qvsl_atomic.h"
#include "qvsl_block_pool.h"
#include "qvsl_datatypes.h"
#include "qvsl_lock.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_thread.h"

namespace qvsl::hashtable_internal {

inline constexpr char kModule[] = "qvsl_hashtable";

inline constexpr uint32_t kMagic = 0x12ABCDEFu;

inline constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_INVALID_ARG);
inline constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_NO_MEMORY);
inline constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_NOT_INITIALIZED);
inline constexpr qvsl_error_code kWrongHandle = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_WRONG_HANDLE_TYPE);
inline constexpr qvsl_error_code kNotFound = QVSL_MAKE_WARNING(QVSL_PKG_DATATYPES, QVSL_CODE_NOT_FOUND);
inline constexpr qvsl_error_code kOutOfRange = QVSL_MAKE_WARNING(QVSL_PKG_DATATYPES, QVSL_CODE_INDEX_OUT_OF_RANGE);

// Zero bytes after the key (and a copied value) in every entry block.
inline constexpr size_t kSpareBytes = 4;
// A copied value starts where a heap block would, so callers may keep
// structures in it.
inline constexpr size_t kValueAlign = alignof(std::max_align_t);
// Keys this long are matched by text alone.
inline constexpr uint16_t kLongKey = 0xFFFF;
// A table made without its index answers keyed operations by walking the
// insertion order while it holds at most this many entries (a walk of four
// costs no more than hashing the key; longer walks lose to the index on a
// table read by key again and again); past it, the first keyed operation
// builds the index.
inline constexpr uint32_t kScanLimit = 4;

}  // namespace qvsl::hashtable_internal

// One heap block: this header, the key text with its terminator, then (when
// copied) the value bytes, then kSpareBytes zero bytes.
// In a table without its index the bucket, hash and chain fields are unset.
struct qvsl_hashtable_entry {
    uint32_t bucket;
    uint32_t hash;
    void* value;
    uint32_t size;
    uint8_t copied : 1;
    uint8_t pooled : 1;  // cut from the table's pool
    uint8_t read;         // handed out by a lookup or an index access
    uint16_t key_length;  // kLongKey for 65535 bytes and more
    qvsl_hashtable_entry* chain_next;
    qvsl_hashtable_entry* chain_prev;
    qvsl_hashtable_entry* chain_tail;  // kept in the first entry of a chain
    qvsl_hashtable_entry* next;        // insertion order; the retired list reuses it
    qvsl_hashtable_entry* prev;
};

// The magic first, where a check of any handle's type reads; then the
// pointers, then the words: no field pads (a data tree has a few tables per
// node).
struct qvsl_hashtable {
    uint32_t magic;
    volatile uint32_t cursor_lock;
    qvsl_thread_critsec* lock;  // only with QVSL_HASHTABLE_THREADSAFE
    qvsl_hashtable_free_fn free_value;
    qvsl_hashtable_entry* first;
    qvsl_hashtable_entry* last;
    qvsl_hashtable_entry* retired;
    qvsl_hashtable_entry* cursor;
    // The entry that the last lookup by key and index found, so that reading
    // the entries of one key by rising index costs one step each, not a walk
    // from the head of the chain.
    qvsl_hashtable_entry* key_cursor;
    // In the same block, after this header; or, for a table made without
    // its index, null until the index is built in a block of its own. Set
    // with release order: readers that see it see the chains.
    qvsl_hashtable_entry** buckets;
    // The pool this table's block was cut from (null: the heap); its
    // entries are cut from it too while it is open.
    qvsl::block_pool* pool;
    qvsl::block_pool* buckets_pool;  // where a bucket block of its own was cut from (null: the heap)
    uint32_t flags;
    uint32_t count;
    uint32_t cursor_index;
    uint32_t key_cursor_index;
    uint32_t bucket_count;
};

namespace qvsl::hashtable_internal {

using entry = qvsl_hashtable_entry;

// The lookup path is a handful of small steps; calls between them cost more
// than the steps.
#define QVSL_HOT [[gnu::always_inline]] inline

inline char* key_of(entry* e) { return reinterpret_cast<char*>(e + 1); }

inline bool case_sensitive(const qvsl_hashtable* table) { return (table->flags & QVSL_HASHTABLE_CASE_SENSITIVE) != 0; }

// 33^0 to 33^8, modulo 2^32.
inline constexpr std::array<uint32_t, 9> kPow33 = [] {
    std::array<uint32_t, 9> powers{};
    uint32_t p = 1;
    for (uint32_t& power : powers) {
        power = p;
        p *= 33u;
    }
    return powers;
}();

// a-z to A-Z in each byte below 0x80.
constexpr uint64_t fold_word(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    const uint64_t low7 = w & (0x7F * kOnes);
    const uint64_t at_least_a = low7 + (0x80 - 'a') * kOnes;
    const uint64_t above_z = low7 + (0x80 - 'z' - 1) * kOnes;
    const uint64_t lower = at_least_a & ~above_z & ~w & (0x80 * kOnes);
    return w - (lower >> 2);
}

// Both targets (x86, x86_64) are little-endian: the first byte of a text is
// the lowest byte of the word loaded from it.
static_assert(std::endian::native == std::endian::little);

// The bytes of w (first in memory lowest), each times 33 to the power of the
// number of bytes after it.
constexpr uint32_t sum_word(uint64_t w) {
    const uint64_t pairs = (w & 0x00FF00FF00FF00FFull) * 33u + ((w >> 8) & 0x00FF00FF00FF00FFull);
    const uint64_t quads = (pairs & 0x0000FFFF0000FFFFull) * kPow33[2] + ((pairs >> 16) & 0x0000FFFF0000FFFFull);
    return static_cast<uint32_t>(quads) * kPow33[4] + static_cast<uint32_t>(quads >> 32);
}

template <typename Word>
Word load(const char* at) {
    Word w;
    std::memcpy(&w, at, sizeof w);
    return w;
}

// The first n bytes (1 to 7) in the low bytes of a word, by overlapping loads
// that stay inside the n bytes.
QVSL_HOT uint64_t load_short(const char* p, size_t n) {
    if (n >= 4) return load<uint32_t>(p) | static_cast<uint64_t>(load<uint32_t>(p + n - 4)) << (8 * (n - 4));
    if (n >= 2) return load<uint16_t>(p) | static_cast<uint64_t>(load<uint16_t>(p + n - 2)) << (8 * (n - 2));
    return static_cast<unsigned char>(*p);
}

// h = h * 33 + c from 5381, 32-bit; without case, a-z count as A-Z. Bytes
// from 0x80 are never folded.
//
// Eight bytes are folded and summed at once: the sum b0*33^7 + ... + b7 is
// built in 16-, 32- and 64-bit lanes that cannot overflow before the last
// step, so the only serial step per eight bytes is h * 33^8 + sum.
template <bool kFold>
QVSL_HOT uint32_t hash_text(const char* key, size_t length) {
    uint32_t h = 5381;
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        uint64_t w = load<uint64_t>(key + at);
        if constexpr (kFold) w = fold_word(w);
        h = h * kPow33[8] + sum_word(w);
    }
    if (const size_t rest = length - at; rest != 0) {
        // The last bytes go to the top of a word whose other bytes are zero,
        // and leading zeros add nothing to the sum.
        uint64_t w = length >= 8 ? load<uint64_t>(key + length - 8) & (~0ull << (8 * (8 - rest)))
                                 : load_short(key, rest) << (8 * (8 - rest));
        if constexpr (kFold) w = fold_word(w);
        h = h * kPow33[rest] + sum_word(w);
    }
    return h;
}

inline uint16_t short_length(size_t length) { return length < kLongKey ? static_cast<uint16_t>(length) : kLongKey; }

// A key being looked for; its hash is computed only when an index is read.
struct key_ref {
    const char* text;
    size_t length;
    uint16_t stored_length;  // as entries keep it
    mutable bool hashed;
    mutable uint32_t hash;
};

QVSL_HOT key_ref make_key(const char* key, size_t length) { return {key, length, short_length(length), false, 0}; }

QVSL_HOT key_ref make_key(const char* key) { return make_key(key, std::strlen(key)); }

template <bool kExact>
QVSL_HOT uint32_t hash_of(const key_ref& key) {
    if (!key.hashed) {
        key.hash = hash_text<!kExact>(key.text, key.length);
        key.hashed = true;
    }
    return key.hash;
}

inline uint32_t hash_of(const qvsl_hashtable* table, const key_ref& key) {
    return case_sensitive(table) ? hash_of<true>(key) : hash_of<false>(key);
}

// The index, or null while the table has none. Writers are alone with the
// table; readers may meet another reader building it.
QVSL_HOT qvsl_hashtable_entry** index_of(const qvsl_hashtable* table) {
    return __atomic_load_n(&table->buckets, __ATOMIC_ACQUIRE);
}

inline bool valid_key(const char* key) { return key != nullptr && key[0] != 0; }

// A value is absent (no pointer, size 0) or present (pointer, size above 0).
inline bool valid_value(const void* value, uint32_t size) { return (value == nullptr) == (size == 0); }

// Equal bytes, with a-z taken as A-Z when folding, as the hash takes them.
template <bool kFold>
QVSL_HOT bool same_bytes(const char* a, const char* b, size_t n) {
    auto differ = [](uint64_t x, uint64_t y) {
        if constexpr (kFold) return x != y && fold_word(x) != fold_word(y);
        return x != y;
    };
    size_t at = 0;
    for (; at + 8 <= n; at += 8) {
        if (differ(load<uint64_t>(a + at), load<uint64_t>(b + at))) return false;
    }
    if (at == n) return true;
    if (n >= 8) return !differ(load<uint64_t>(a + n - 8), load<uint64_t>(b + n - 8));
    return !differ(load_short(a, n), load_short(b, n));
}

// The stored length is compared first; the text only when it agrees.
template <bool kExact>
QVSL_HOT bool same_key(const entry* e, const key_ref& key) {
    if (e->key_length != key.stored_length) return false;
    const char* stored = reinterpret_cast<const char*>(e + 1);
    // A key being read may stand in a longer text: its own length bounds it.
    if (e->key_length == kLongKey && std::strlen(stored) != key.length) return false;
    return same_bytes<!kExact>(stored, key.text, key.length);
}

// Builds the index of a table made without one, once (out of line: it runs
// once per table). Answers it, or null when its block cannot be had, and
// then keyed operations keep walking the insertion order. Never called with
// the cursor's lock word held.
entry** build_index(qvsl_hashtable* table);

// The index for a keyed operation: built when an unindexed table has grown
// past the scan limit; null means walk the insertion order.
QVSL_HOT entry** keyed_index(qvsl_hashtable* table) {
    entry** buckets = index_of(table);
    if (buckets != nullptr || table->count <= kScanLimit) return buckets;
    return build_index(table);
}

// The first entry of the key from `e` on, walking the chain when indexed,
// else the insertion order. Entries are only ever appended to either, and in
// the same order, so both walks meet a key's entries in the same order.
template <bool kExact>
QVSL_HOT entry* next_match(entry* const* buckets, entry* e, const key_ref& key) {
    if (buckets != nullptr) {
        // The stored hash first: most other keys of the chain differ in it.
        const uint32_t hash = hash_of<kExact>(key);
        while (e != nullptr && (e->hash != hash || !same_key<kExact>(e, key))) e = e->chain_next;
    } else {
        while (e != nullptr && !same_key<kExact>(e, key)) e = e->next;
    }
    return e;
}

// Where a walk for the key starts: its chain's head, or the first entry.
template <bool kExact>
QVSL_HOT entry* walk_start(const qvsl_hashtable* table, entry* const* buckets, const key_ref& key) {
    if (buckets == nullptr) return table->first;
    return buckets[hash_of<kExact>(key) & (table->bucket_count - 1)];
}

QVSL_HOT entry* step(entry* const* buckets, const entry* e) { return buckets != nullptr ? e->chain_next : e->next; }

// Walks the key's chain only, entries of other buckets never touched; or,
// while the table has no index, its entries in insertion order.
template <bool kExact>
QVSL_HOT entry* find_nth(qvsl_hashtable* table, const key_ref& key, uint32_t n) {
    if (table->count == 0) return nullptr;
    entry* const* buckets = keyed_index(table);
    for (entry* e = next_match<kExact>(buckets, walk_start<kExact>(table, buckets, key), key); e != nullptr;
         e = next_match<kExact>(buckets, step(buckets, e), key)) {
        if (n == 0) return e;
        --n;
    }
    return nullptr;
}

inline entry* find_nth(qvsl_hashtable* table, const key_ref& key, uint32_t n) {
    return case_sensitive(table) ? find_nth<true>(table, key, n) : find_nth<false>(table, key, n);
}

// Entries of the key.
template <bool kExact>
inline uint32_t count_key(qvsl_hashtable* table, const key_ref& key) {
    if (table->count == 0) return 0;
    entry* const* buckets = keyed_index(table);
    uint32_t count = 0;
    for (entry* e = next_match<kExact>(buckets, walk_start<kExact>(table, buckets, key), key); e != nullptr;
         e = next_match<kExact>(buckets, step(buckets, e), key)) {
        ++count;
    }
    return count;
}

// The hash and bucket of a new entry, when its table has an index.
inline void place(const qvsl_hashtable* table, entry* e, const key_ref& key) {
    if (index_of(table) != nullptr) {
        e->hash = hash_of(table, key);
        e->bucket = e->hash & (table->bucket_count - 1);
    } else {
        e->hash = 0;
        e->bucket = 0;
    }
}

// Appends to the end of the bucket's chain.
inline void chain_append(entry** buckets, entry* e) {
    entry*& head = buckets[e->bucket];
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
}

// The key text is copied from `key`; a copied value from `value`.
inline entry* make_entry(const qvsl_hashtable* table, const key_ref& key, const void* value, uint32_t size, bool copy) {
    const size_t key_end = sizeof(entry) + key.length + 1;
    size_t value_offset = key_end;
    size_t block = key_end + kSpareBytes;
    if (copy && size != 0) {
        if (key_end > SIZE_MAX - kValueAlign) return nullptr;
        value_offset = (key_end + kValueAlign - 1) & ~(kValueAlign - 1);
        if (size > SIZE_MAX - kSpareBytes - value_offset) return nullptr;
        block = value_offset + size + kSpareBytes;
    }
    qvsl::block_pool* pool = nullptr;
    auto* e = static_cast<entry*>(qvsl::pooled_alloc(table->pool, block, &pool));
    if (e == nullptr) return nullptr;
    // Every field is set here or by link; the links are set there.
    place(table, e, key);
    e->copied = 0;
    e->pooled = pool != nullptr ? 1 : 0;
    e->read = 0;
    e->key_length = short_length(key.length);
    e->chain_tail = nullptr;
    char* raw = reinterpret_cast<char*>(e);
    std::memcpy(raw + sizeof(entry), key.text, key.length);
    raw[sizeof(entry) + key.length] = '\0';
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

inline void free_entry(const qvsl_hashtable* table, entry* e) {
    if (!e->copied && e->value != nullptr && table->free_value != nullptr) table->free_value(e->value, e->size);
    qvsl::pooled_free(e->pooled ? table->pool : nullptr, e);
}

// The cursor's spin-lock word: one exchange when free (as good as always),
// the sleeping spin lock only when another reader holds it.
QVSL_HOT void cursor_lock(qvsl_hashtable* table) {
    if (__atomic_exchange_n(&table->cursor_lock, 1u, __ATOMIC_ACQUIRE) != 0)
        (void)qvsl_atomic_spinlock(&table->cursor_lock);  // fails only for a null word
}
QVSL_HOT void cursor_unlock(qvsl_hashtable* table) { __atomic_store_n(&table->cursor_lock, 0u, __ATOMIC_RELEASE); }

inline void reset_cursor(qvsl_hashtable* table, entry* to) {
    cursor_lock(table);
    table->cursor = to;
    table->cursor_index = 0;
    cursor_unlock(table);
}

// Entries are only ever appended to a chain, so only an unlink moves the
// index of an entry of a key.
inline void reset_key_cursor(qvsl_hashtable* table) {
    cursor_lock(table);
    table->key_cursor = nullptr;
    table->key_cursor_index = 0;
    cursor_unlock(table);
}

// Appends to the insertion order and, when indexed, to the bucket's chain; the
// cursor's lock word is skipped for a table nobody else can reach.
inline void link(qvsl_hashtable* table, entry* e, bool reachable = true) {
    e->next = nullptr;
    e->prev = table->last;
    if (table->last != nullptr) {
        table->last->next = e;
    } else {
        table->first = e;
    }
    table->last = e;

    if (entry** buckets = index_of(table)) chain_append(buckets, e);
    if (reachable) {
        reset_cursor(table, table->first);
    } else {
        table->cursor = table->first;
        table->cursor_index = 0;
    }
    ++table->count;
}

inline void chain_remove(entry** buckets, entry* e) {
    entry*& head = buckets[e->bucket];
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
}

inline void unlink(qvsl_hashtable* table, entry* e) {
    if (entry** buckets = index_of(table)) chain_remove(buckets, e);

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
    reset_key_cursor(table);
    --table->count;
}

// A new entry with the old one's key text takes the old one's place at the
// end of both orders; the old entry is kept alive when a reader may still
// hold its value, else freed.
QVSL_MUST_USE
inline qvsl_error_code replace(qvsl_hashtable* table, entry* old, size_t key_length, const void* value,
                               uint32_t size, bool copy) {
    // In an indexed table every entry's hash is set.
    const key_ref key{key_of(old), key_length, old->key_length, index_of(table) != nullptr, old->hash};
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

// Frees the live entries, then the retired ones. Each entry, and a value the
// free function reads, is a block of its own: the next ones are fetched
// while one is freed.
inline void free_entries(const qvsl_hashtable* table, entry* live, entry* retired) {
    for (entry* list : {live, retired}) {
        while (list != nullptr) {
            entry* next = list->next;
            if (next != nullptr) {
                __builtin_prefetch(next->next);
                if (!next->copied && table->free_value != nullptr) __builtin_prefetch(next->value);
            }
            free_entry(table, list);
            list = next;
        }
    }
}

// The index's own block, if it has one: buckets anywhere but right after
// the header were built on demand.
inline void free_index(qvsl_hashtable* table) {
    entry** buckets = table->buckets;
    if (buckets != nullptr && buckets != reinterpret_cast<entry**>(table + 1)) {
        qvsl::pooled_free(table->buckets_pool, buckets);
    }
}

// Runs `work` inside the table's critical section when it has one.
template <typename Work>
QVSL_HOT qvsl_error_code locked(qvsl_hashtable* table, Work&& work) {
    qvsl::lock_guard guard(table->lock);
    return work();
}

// Out of line, so the checks below cost the hot paths only a compare each.
[[gnu::cold, gnu::noinline]] inline qvsl_error_code fail(uint32_t line, qvsl_error_code code) {
    return ::qvsl::report(line, kModule, code);
}

// The checks every operation on an existing table starts with.
QVSL_HOT qvsl_error_code check_table(const qvsl_hashtable* table, uint32_t line) {
    if (table == nullptr) return fail(line, kInvalidArg);
    if (table->magic != kMagic) return fail(line, kWrongHandle);
    return QVSL_SUCCESS;
}

QVSL_HOT qvsl_error_code check_table_and_key(const qvsl_hashtable* table, const char* key, uint32_t line) {
    if (const qvsl_error_code code = check_table(table, line)) return code;
    if (!valid_key(key)) return fail(line, kInvalidArg);
    return QVSL_SUCCESS;
}

// Inserts under the table's lock (when it has one) what the checks let through.
inline qvsl_error_code insert_checked(qvsl_hashtable* table, const key_ref& ref, const void* value,
                                      uint32_t size, uint8_t copy, bool reachable) {
    return locked(table, [&]() -> qvsl_error_code {
        if ((table->flags & QVSL_HASHTABLE_DUPLICATES) == 0) {
            if (entry* existing = find_nth(table, ref, 0)) return replace(table, existing, ref.length, value, size, copy != 0);
        }
        entry* e = make_entry(table, ref, value, size, copy != 0);
        if (e == nullptr) return QVSL_REPORT(kNoMemory);
        link(table, e, reachable);
        return QVSL_SUCCESS;
    });
}

}  // namespace qvsl::hashtable_internal

#endif
