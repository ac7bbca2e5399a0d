/*
 * Maps text keys to texts by handing the work to a hash table whose values are byte copies that
 * include the terminator. Operations such as set and get first check the handle's magic and then
 * call the table; the reading ones verify the stored bytes before giving out a pointer. A NULL
 * value is stored as a null pointer of size 0, so a key can be present without a text. On creation
 * the table is given the same memory source as the map block, and the map remembers that source
 * for its release.
 */
#include "qvsl_stringmap.h"

#include <cstring>

#include "qvsl_block_pool.h"
#include "qvsl_datatypes.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_table_walk.h"

namespace {

constexpr char kModule[] = "qvsl_stringmap";

constexpr uint32_t kMagic = 0x1ABCDEF2u;
constexpr uint32_t kCodeDataCorruption = 0x360;

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_NOT_INITIALIZED);
constexpr qvsl_error_code kWrongHandle = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_WRONG_HANDLE_TYPE);
constexpr qvsl_error_code kDataCorruption = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, kCodeDataCorruption);

}  // namespace

struct qvsl_stringmap {
    // Equals kMagic from the end of a successful create or copy until delete or destroy clears it.
    uint32_t magic;
    qvsl_hashtable* table;  // no free function: every value is a copy
    // Handed to the table at creation; kept here so that qvsl_stringmap_copy can carry them over.
    uint32_t flags;
    qvsl::block_pool* pool;  // the map's block came from it (null: the heap)
};

namespace {

// `line` is the caller's __LINE__, so a report points at the operation that got the bad handle and
// not at this helper.
QVSL_MUST_USE qvsl_error_code check_map(const qvsl_stringmap* map, uint32_t line) {
    if (map == nullptr) return ::qvsl::report(line, kModule, kInvalidArg);
    if (map->magic != kMagic) return ::qvsl::report(line, kModule, kWrongHandle);
    return QVSL_SUCCESS;
}

// A stored value is absent, or a text whose size counts its terminator.
QVSL_MUST_USE qvsl_error_code check_text(const void* value, uint32_t size, const char** out_value, uint32_t line) {
    // This pair is how a NULL value is stored, so it is a success with a null text, not a missing
    // key.
    if (value == nullptr && size == 0) {
        if (out_value != nullptr) *out_value = nullptr;
        return QVSL_SUCCESS;
    }
    // "abc" is stored with size 4, so byte 3 must be zero; an empty text has size 1. The test for
    // size 0 must come first, or size - 1 would wrap round.
    if (value == nullptr || size == 0 || static_cast<const char*>(value)[size - 1] != 0) {
        return ::qvsl::report(line, kModule, kDataCorruption);
    }
    if (out_value != nullptr) *out_value = static_cast<const char*>(value);
    return QVSL_SUCCESS;
}

}  // namespace

qvsl_error_code qvsl_stringmap_create(qvsl_stringmap** out_map, uint32_t bucket_count, uint32_t flags) {
    return qvsl::stringmap_create_pooled(nullptr, out_map, bucket_count, flags);
}

qvsl_error_code qvsl::stringmap_create_pooled(block_pool* pool, qvsl_stringmap** out_map, uint32_t bucket_count,
                                              uint32_t flags, table_index index) {
    if (qvsl_datatypes_init_count() == 0) return kNotInitialized;
    if (out_map == nullptr) return QVSL_REPORT(kInvalidArg);
    block_pool* from = nullptr;
    // `from` receives the source the block really came from, which may be the heap even when a
    // pool was passed. The table and the later release use `from`, not `pool`.
    auto* map = static_cast<qvsl_stringmap*>(pooled_alloc(pool, sizeof(qvsl_stringmap), &from));
    if (map == nullptr) return QVSL_REPORT(kNoMemory);
    *map = qvsl_stringmap{};
    map->pool = from;
    // The caller's out pointer is still untouched here, so a failure only has to give back the map
    // block.
    if (const qvsl_error_code code = hashtable_create_pooled(from, &map->table, bucket_count, flags, nullptr, index)) {
        pooled_free(from, map);
        return code;
    }
    map->flags = flags;
    map->magic = kMagic;
    *out_map = map;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_stringmap_delete(qvsl_stringmap* map) {
    if (map == nullptr) return QVSL_SUCCESS;
    if (map->magic != kMagic) return QVSL_REPORT(kWrongHandle);
    // The table goes first because the map block holds the only pointer to it here. If that fails,
    // the map keeps its magic and its block.
    if (const qvsl_error_code code = qvsl_hashtable_delete(map->table)) return code;
    map->magic = 0;
    qvsl::pooled_free(map->pool, map);
    return QVSL_SUCCESS;
}

void qvsl::stringmap_destroy(qvsl_stringmap* map) {
    // With no result to return, a null or foreign handle is passed over silently, where
    // qvsl_stringmap_delete reports the wrong magic.
    if (map == nullptr || map->magic != kMagic) return;
    hashtable_destroy(map->table);
    map->magic = 0;
    pooled_free(map->pool, map);
}

qvsl_error_code qvsl_stringmap_set(qvsl_stringmap* map, const char* key, const char* value) {
    if (const qvsl_error_code code = check_map(map, __LINE__)) return code;
    if (value == nullptr) return qvsl_hashtable_insert(map->table, key, nullptr, 0, 1);
    // The terminator is counted, which keeps an empty text (size 1) apart from an absent value
    // (size 0). The table takes 32-bit sizes, so a longer text is refused instead of being cut by
    // the cast.
    const size_t size = std::strlen(value) + 1;
    if (size > UINT32_MAX) return QVSL_REPORT(kInvalidArg);
    return qvsl_hashtable_insert(map->table, key, value, static_cast<uint32_t>(size), 1);
}

qvsl_error_code qvsl::stringmap_set_private(qvsl_stringmap* map, const char* key, size_t key_length,
                                            const char* value, size_t value_length) {
    if (const qvsl_error_code code = check_map(map, __LINE__)) return code;
    // Leaves room for the terminator: the longest accepted length, 4294967294, becomes size
    // 4294967295, and one more would wrap to 0.
    if (value_length >= UINT32_MAX) return QVSL_REPORT(kInvalidArg);
    return hashtable_insert_private(map->table, key, key_length, value, static_cast<uint32_t>(value_length + 1), 1);
}

qvsl_error_code qvsl_stringmap_get(qvsl_stringmap* map, const char* key, const char** out_value) {
    if (const qvsl_error_code code = check_map(map, __LINE__)) return code;
    void* value = nullptr;
    uint32_t size = 0;
    if (const qvsl_error_code code = qvsl_hashtable_lookup(map->table, key, &value, &size)) return code;
    return check_text(value, size, out_value, __LINE__);
}

qvsl_error_code qvsl_stringmap_get_by_index(qvsl_stringmap* map, uint32_t index, const char** out_key,
                                            const char** out_value) {
    if (const qvsl_error_code code = check_map(map, __LINE__)) return code;
    const char* key = nullptr;
    void* value = nullptr;
    uint32_t size = 0;
    if (const qvsl_error_code code = qvsl_hashtable_get_by_index(map->table, index, &key, &value, &size)) {
        return code;
    }
    // The text is checked before either out value is written, so a corrupt entry leaves both as
    // they were.
    if (const qvsl_error_code code = check_text(value, size, out_value, __LINE__)) return code;
    if (out_key != nullptr) *out_key = key;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_stringmap_remove(qvsl_stringmap* map, const char* key) {
    if (const qvsl_error_code code = check_map(map, __LINE__)) return code;
    return qvsl_hashtable_remove(map->table, key);
}

qvsl_error_code qvsl_stringmap_count(qvsl_stringmap* map, uint32_t* out_count) {
    if (const qvsl_error_code code = check_map(map, __LINE__)) return code;
    return qvsl_hashtable_count(map->table, out_count);
}

qvsl_error_code qvsl_stringmap_clear(qvsl_stringmap* map) {
    if (const qvsl_error_code code = check_map(map, __LINE__)) return code;
    return qvsl_hashtable_clear(map->table);
}

qvsl_error_code qvsl_stringmap_copy(qvsl_stringmap* map, qvsl_stringmap** out_copy) {
    if (const qvsl_error_code code = check_map(map, __LINE__)) return code;
    if (out_copy == nullptr) return QVSL_REPORT(kInvalidArg);
    // The copy's block comes from the heap even when the original was cut from a pool; its `pool`
    // stays null from the zeroing below, which tells delete where to return it.
    auto* copy = static_cast<qvsl_stringmap*>(qvsl_memory_alloc(sizeof(qvsl_stringmap)));
    if (copy == nullptr) return QVSL_REPORT(kNoMemory);
    *copy = qvsl_stringmap{};
    if (const qvsl_error_code code = qvsl_hashtable_copy(map->table, &copy->table)) {
        qvsl_memory_free(copy);
        return code;
    }
    copy->flags = map->flags;
    copy->magic = kMagic;
    *out_copy = copy;
    return QVSL_SUCCESS;
}

// The magic is not checked and nothing is reported: a null map simply ends the walk at once.
bool qvsl::stringmap_walk(const qvsl_stringmap* map, const void** position, table_item* out) {
    return map != nullptr && hashtable_walk(map->table, position, out);
}
