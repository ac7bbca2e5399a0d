// Shared by the hash-table and string-map tests: the Datatypes package held
// for each test, an error hook that records what reaches it, and owners that
// delete tables and maps at the end of a test.
#ifndef TESTS_SUPPORT_CONTAINER_FIXTURE_H
#define TESTS_SUPPORT_CONTAINER_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "qvsl_datatypes.h"
#include "qvsl_hashtable.h"
#include "qvsl_log.h"
#include "qvsl_memory.h"
#include "qvsl_stringmap.h"

namespace container_test {

// Runs each test between a package start and shutdown, with an error hook that appends to one
// shared list. Tests build tables and maps through owners whose deleters check the delete result.
// Those owners must die before the fixture shuts the package down, which locals of a test body do.
// Small helpers store text values and read them back as strings, so that a failed lookup shows up
// in a comparison.
constexpr qvsl_error_code kInvalidArg = 0x900D0001u;
constexpr qvsl_error_code kNoMemory = 0x900D0002u;
constexpr qvsl_error_code kNotInitialized = 0x900D0007u;
constexpr qvsl_error_code kWrongHandle = 0x900D0321u;
constexpr qvsl_error_code kDataCorruption = 0x900D0360u;
constexpr qvsl_error_code kNotFound = 0x100D0003u;
constexpr qvsl_error_code kOutOfRange = 0x100D0361u;

struct reported {
    std::string source;
    qvsl_error_code code;
};

// The static inside an inline function gives all translation units the same list.
inline std::vector<reported>& reports() {
    static std::vector<reported> list;
    return list;
}

inline qvsl_error_code record_hook(uint32_t, const char* source, qvsl_error_code code, const char*, ...) {
    reports().push_back({source, code});
    return code;
}

// The key hash of the table, computed here independently to build collisions
// and to predict buckets.
inline uint32_t reference_hash(const std::string& key, bool case_sensitive) {
    uint32_t h = 5381;
    // Bytes are taken unsigned, so keys above 0x7F hash alike on every platform. With case on,
    // "Ab" and "BA" collide: 65 * 33 + 98 and 66 * 33 + 65 are both 2243.
    for (unsigned char c : key) {
        if (!case_sensitive && c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
        h = h * 33u + c;
    }
    return h;
}

// unique_ptr skips the deleter for a null pointer, so an owner left empty by a failed create
// deletes nothing.
struct table_deleter {
    void operator()(qvsl_hashtable* table) const { EXPECT_EQ(qvsl_hashtable_delete(table), 0u); }
};
struct map_deleter {
    void operator()(qvsl_stringmap* map) const { EXPECT_EQ(qvsl_stringmap_delete(map), 0u); }
};
using table_ptr = std::unique_ptr<qvsl_hashtable, table_deleter>;
using map_ptr = std::unique_ptr<qvsl_stringmap, map_deleter>;

inline table_ptr make_table(uint32_t buckets, uint32_t flags, qvsl_hashtable_free_fn free_value = nullptr) {
    qvsl_hashtable* table = nullptr;
    EXPECT_EQ(qvsl_hashtable_create(&table, buckets, flags, free_value), 0u);
    return table_ptr(table);
}

inline map_ptr make_map(uint32_t buckets, uint32_t flags) {
    qvsl_stringmap* map = nullptr;
    EXPECT_EQ(qvsl_stringmap_create(&map, buckets, flags), 0u);
    return map_ptr(map);
}

// Inserts a copy of the text with its terminator.
inline qvsl_error_code put(qvsl_hashtable* table, const char* key, const std::string& text) {
    return qvsl_hashtable_insert(table, key, text.c_str(), static_cast<uint32_t>(text.size() + 1), 1);
}

// Picks value n among those stored under the key. A failure becomes its decimal code in brackets,
// so kNotFound reads "<269287427>".
inline std::string text_of(qvsl_hashtable* table, const char* key, uint32_t n = 0) {
    void* value = nullptr;
    const qvsl_error_code code = qvsl_hashtable_lookup_nth(table, key, n, &value, nullptr);
    if (code != 0) return "<" + std::to_string(code) + ">";
    return value == nullptr ? "<absent>" : static_cast<const char*>(value);
}

// The keys in insertion order.
inline std::vector<std::string> keys_of(qvsl_hashtable* table) {
    std::vector<std::string> keys;
    const char* key = nullptr;
    // Any nonzero code ends the walk, not just the one for an index past the end.
    for (uint32_t i = 0; qvsl_hashtable_get_by_index(table, i, &key, nullptr, nullptr) == 0; ++i) keys.push_back(key);
    return keys;
}

class ContainerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qvsl_datatypes_initialize(), 0u);
        reports().clear();
        qvsl_error_hook = record_hook;
        qvsl_log_package_flags[13] = QVSL_LOG_LEVEL_ERROR;
        qvsl_log_package_flags[2] = QVSL_LOG_LEVEL_ERROR;
    }
    void TearDown() override {
        // Lifts an allocation limit the test may have left, before shutdown runs.
        qvsl_memory_fail_after(-1);
        qvsl_error_hook = nullptr;
        qvsl_log_package_flags[13] = 0;
        qvsl_log_package_flags[2] = 0;
        EXPECT_EQ(qvsl_datatypes_shutdown(), 0u);
    }
};

}  // namespace container_test

#endif
