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
#include "qvsl_table_walk.h"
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
// Keys this long are matched by text alone.
constexpr uint16_t kLongKey = 0xFFFF;

}  // namespace

// One heap block: this header, the key text with its terminator, then (when
// copied) the value bytes, then kSpareBytes zero bytes.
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
    // The entry that the last lookup by key and index found, so that reading
    // the entries of one key by rising index costs one step each, not a walk
    // from the head of the chain.
    qvsl_hashtable_entry* key_cursor;
    uint32_t key_cursor_index;
    uint32_t bucket_count;
    qvsl_hashtable_entry** buckets;  // in the same block, after this header
    // The pool this table's block was cut from (null: the heap); its
    // entries are cut from it too while it is open.
    qvsl::block_pool* pool;
};

namespace {

using entry = qvsl_hashtable_entry;

// The lookup path is a handful of small steps; calls between them cost more
// than the steps.
#define QVSL_HOT [[gnu::always_inline]] inline

char* key_of(entry* e) { return reinterpret_cast<char*>(e + 1); }

bool case_sensitive(const qvsl_hashtable* table) { return (table->flags & QVSL_HASHTABLE_CASE_SENSITIVE) != 0; }

// 33^0 to 33^8, modulo 2^32.
constexpr std::array<uint32_t, 9> kPow33 = [] {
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

uint16_t short_length(size_t length) { return length < kLongKey ? static_cast<uint16_t>(length) : kLongKey; }

struct key_ref {
    const char* text;
    size_t length;
    uint32_t hash;
    uint16_t stored_length;  // as entries keep it
};

template <bool kExact>
QVSL_HOT key_ref make_key(const char* key, size_t length) {
    return {key, length, hash_text<!kExact>(key, length), short_length(length)};
}

template <bool kExact>
QVSL_HOT key_ref make_key(const char* key) {
    return make_key<kExact>(key, std::strlen(key));
}

key_ref make_key(const qvsl_hashtable* table, const char* key, size_t length) {
    return case_sensitive(table) ? make_key<true>(key, length) : make_key<false>(key, length);
}

key_ref make_key(const qvsl_hashtable* table, const char* key) { return make_key(table, key, std::strlen(key)); }

bool valid_key(const char* key) { return key != nullptr && key[0] != 0; }

// A value is absent (no pointer, size 0) or present (pointer, size above 0).
bool valid_value(const void* value, uint32_t size) { return (value == nullptr) == (size == 0); }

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

// The stored hash and length are compared first; the text only when both agree.
template <bool kExact>
QVSL_HOT bool matches(const entry* e, const key_ref& key) {
    if (e->hash != key.hash || e->key_length != key.stored_length) return false;
    const char* stored = reinterpret_cast<const char*>(e + 1);
    // A key being read may stand in a longer text: its own length bounds it.
    if (e->key_length == kLongKey && std::strlen(stored) != key.length) return false;
    return same_bytes<!kExact>(stored, key.text, key.length);
}

// Walks the key's chain only: entries of other buckets are never touched.
template <bool kExact>
QVSL_HOT entry* find_nth(const qvsl_hashtable* table, const key_ref& key, uint32_t n) {
    if (table->count == 0) return nullptr;
    for (entry* e = table->buckets[key.hash & (table->bucket_count - 1)]; e != nullptr; e = e->chain_next) {
        if (!matches<kExact>(e, key)) continue;
        if (n == 0) return e;
        --n;
    }
    return nullptr;
}

entry* find_nth(const qvsl_hashtable* table, const key_ref& key, uint32_t n) {
    return case_sensitive(table) ? find_nth<true>(table, key, n) : find_nth<false>(table, key, n);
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
    qvsl::block_pool* pool = nullptr;
    auto* e = static_cast<entry*>(qvsl::pooled_alloc(table->pool, block, &pool));
    if (e == nullptr) return nullptr;
    // Every field is set here or by link; the links are set there.
    e->bucket = key.hash & (table->bucket_count - 1);
    e->hash = key.hash;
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

void free_entry(const qvsl_hashtable* table, entry* e) {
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

void reset_cursor(qvsl_hashtable* table, entry* to) {
    cursor_lock(table);
    table->cursor = to;
    table->cursor_index = 0;
    cursor_unlock(table);
}

// Entries are only ever appended to a chain, so only an unlink moves the
// index of an entry of a key.
void reset_key_cursor(qvsl_hashtable* table) {
    cursor_lock(table);
    table->key_cursor = nullptr;
    table->key_cursor_index = 0;
    cursor_unlock(table);
}

// Appends to the insertion order and to the end of the bucket's chain; the
// cursor's lock word is skipped for a table nobody else can reach.
void link(qvsl_hashtable* table, entry* e, bool reachable = true) {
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
    if (reachable) {
        reset_cursor(table, table->first);
    } else {
        table->cursor = table->first;
        table->cursor_index = 0;
    }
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
    reset_key_cursor(table);
    --table->count;
}

// A new entry with the old one's key text takes the old one's place at the
// end of both orders; the old entry is kept alive when a reader may still
// hold its value, else freed.
QVSL_MUST_USE
qvsl_error_code replace(qvsl_hashtable* table, entry* old, size_t key_length, const void* value, uint32_t size,
                        bool copy) {
    const key_ref key{key_of(old), key_length, old->hash, old->key_length};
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
void free_entries(const qvsl_hashtable* table, entry* live, entry* retired) {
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
    reset_key_cursor(table);
    free_entries(table, live, retired);
}

// Runs `work` inside the table's critical section when it has one.
template <typename Work>
QVSL_HOT qvsl_error_code locked(qvsl_hashtable* table, Work&& work) {
    qvsl::lock_guard guard(table->lock);
    return work();
}

// Out of line, so the checks below cost the hot paths only a compare each.
[[gnu::cold, gnu::noinline]] qvsl_error_code fail(uint32_t line, qvsl_error_code code) {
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

void hand_out(const entry* e, void** out_value, uint32_t* out_size) {
    if (out_value != nullptr) *out_value = e->value;
    if (out_size != nullptr) *out_size = e->size;
}

QVSL_MUST_USE
qvsl_error_code update_nth(qvsl_hashtable* table, const char* key, uint32_t n, const void* value, uint32_t size,
                           uint8_t copy, uint32_t line) {
    if (const qvsl_error_code code = check_table_and_key(table, key, line)) return code;
    if (!valid_value(value, size)) return fail(line, kInvalidArg);
    const key_ref ref = make_key(table, key);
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
    cursor_lock(table);
    entry* e = table->key_cursor;
    uint32_t at = table->key_cursor_index;
    cursor_unlock(table);
    if (e == nullptr || at > n || !matches<kExact>(e, key)) {
        e = table->buckets[key.hash & (table->bucket_count - 1)];
        while (e != nullptr && !matches<kExact>(e, key)) e = e->chain_next;
        at = 0;
    }
    while (e != nullptr && at < n) {
        e = e->chain_next;
        while (e != nullptr && !matches<kExact>(e, key)) e = e->chain_next;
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
    const key_ref ref = make_key<kExact>(key);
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
    return qvsl::hashtable_create_pooled(nullptr, out_table, bucket_count, flags, free_value);
}

qvsl_error_code qvsl::hashtable_create_pooled(block_pool* pool, qvsl_hashtable** out_table, uint32_t bucket_count,
                                              uint32_t flags, qvsl_hashtable_free_fn free_value) {
    if (qvsl_datatypes_init_count() == 0) return kNotInitialized;
    if (out_table == nullptr || bucket_count == 0 || (bucket_count & (bucket_count - 1)) != 0) {
        return QVSL_REPORT(kInvalidArg);
    }
    if constexpr (sizeof(size_t) <= sizeof(uint32_t)) {  // only a 32-bit size can overflow here
        if (bucket_count > (SIZE_MAX - sizeof(qvsl_hashtable)) / sizeof(entry*)) return QVSL_REPORT(kNoMemory);
    }
    const size_t block = sizeof(qvsl_hashtable) + sizeof(entry*) * bucket_count;
    block_pool* from = nullptr;
    auto* table = static_cast<qvsl_hashtable*>(pooled_alloc(pool, block, &from));
    if (table == nullptr) return QVSL_REPORT(kNoMemory);
    *table = qvsl_hashtable{};
    table->pool = from;
    table->buckets = reinterpret_cast<entry**>(table + 1);
    std::memset(table->buckets, 0, sizeof(entry*) * bucket_count);
    table->flags = flags;
    table->free_value = free_value;
    table->bucket_count = bucket_count;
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

qvsl_error_code qvsl_hashtable_delete(qvsl_hashtable* table) {
    if (table == nullptr) return QVSL_SUCCESS;
    if (table->magic != kMagic) return QVSL_REPORT(kWrongHandle);
    if (const qvsl_error_code code = qvsl_hashtable_clear(table)) return code;
    if (table->lock != nullptr) {
        if (const qvsl_error_code code = qvsl_thread_critsec_delete(table->lock)) return QVSL_REPORT(code);
    }
    table->magic = 0;
    qvsl::pooled_free(table->pool, table);
    return QVSL_SUCCESS;
}

namespace {

// Inserts under the table's lock (when it has one) what the checks let through.
qvsl_error_code insert_checked(qvsl_hashtable* table, const key_ref& ref, const void* value, uint32_t size,
                               uint8_t copy, bool reachable) {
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

}  // namespace

void* qvsl::hashtable_append_with_room(qvsl_hashtable* table, const char* key, size_t length, size_t room,
                                      uint32_t size, const char** out_key, block_pool** out_pool) {
    if (table == nullptr || table->magic != kMagic || table->lock != nullptr || key == nullptr || length == 0 ||
        size == 0 || (table->flags & QVSL_HASHTABLE_DUPLICATES) == 0 || !block_pool_open(table->pool) ||
        !block_pool_can_share()) {
        return nullptr;
    }
    const key_ref ref = make_key(table, key, length);
    // The spare zero bytes follow the key; the room starts where a heap block would.
    const size_t key_end = sizeof(entry) + length + 1;
    if (key_end > SIZE_MAX - kSpareBytes - kValueAlign) return nullptr;
    const size_t value_offset = (key_end + kSpareBytes + kValueAlign - 1) & ~(kValueAlign - 1);
    if (room > SIZE_MAX - value_offset) return nullptr;
    auto* e = static_cast<entry*>(block_pool_alloc(table->pool, value_offset + room));
    if (e == nullptr) return nullptr;
    block_pool_share(table->pool);
    e->bucket = ref.hash & (table->bucket_count - 1);
    e->hash = ref.hash;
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
    qvsl::pooled_free(table->pool, table);
}

qvsl_error_code qvsl_hashtable_insert(qvsl_hashtable* table, const char* key, const void* value, uint32_t size,
                                      uint8_t copy) {
    if (const qvsl_error_code code = check_table_and_key(table, key, __LINE__)) return code;
    if (!valid_value(value, size)) return QVSL_REPORT(kInvalidArg);
    return insert_checked(table, make_key(table, key), value, size, copy, true);
}

qvsl_error_code qvsl::hashtable_insert_private(qvsl_hashtable* table, const char* key, size_t length,
                                               const void* value, uint32_t size, uint8_t copy) {
    if (const qvsl_error_code code = check_table(table, __LINE__)) return code;
    if (key == nullptr || length == 0 || !valid_value(value, size)) return QVSL_REPORT(kInvalidArg);
    return insert_checked(table, make_key(table, key, length), value, size, copy, false);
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
                if (exact ? matches<true>(e, ref) : matches<false>(e, ref)) ++count;
            }
        }
        *out_count = count;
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
        // No free function: the referenced values the copy shares stay the source's.
        qvsl_hashtable* copy = nullptr;
        if (const qvsl_error_code code = qvsl_hashtable_create(&copy, table->bucket_count, table->flags, nullptr))
            return code;
        // Keys are already unique under the same rules, so linking directly
        // is what inserting would do.
        uint32_t copied = 0;
        for (uint32_t b = 0; b < table->bucket_count && copied < table->count; ++b) {
            for (entry* e = table->buckets[b]; e != nullptr && copied < table->count; e = e->chain_next) {
                const size_t length = e->key_length == kLongKey ? std::strlen(key_of(e)) : e->key_length;
                const key_ref key{key_of(e), length, e->hash, e->key_length};
                entry* fresh = make_entry(copy, key, e->value, e->size, e->copied != 0);
                if (fresh == nullptr) {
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
