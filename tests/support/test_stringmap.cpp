/*
 * Checks a string-to-string map through its C interface, from storing and lookup to copying,
 * failures and memory shortage. Tests take a map from the fixture's make_map and usually read it
 * back through two helpers that turn codes and null values into plain strings. Some failure tests
 * also count the fixture's collected reports, so an extra failing call before such a check would
 * upset it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_fixture.h"

using namespace container_test;

namespace {

class Stringmap : public ContainerTest {};

// A failed call becomes its decimal code in angle brackets and a stored null becomes a bracketed
// word, so neither can be mistaken for an empty value.
std::string get(qvsl_stringmap* map, const char* key) {
    const char* value = "untouched";
    const qvsl_error_code code = qvsl_stringmap_get(map, key, &value);
    if (code != 0) return "<" + std::to_string(code) + ">";
    return value == nullptr ? "<null>" : value;
}

// Keeps the map's own order. Any nonzero code ends the walk, so an unreadable entry cuts the list
// short just as the end does.
std::vector<std::pair<std::string, std::string>> entries_of(qvsl_stringmap* map) {
    std::vector<std::pair<std::string, std::string>> entries;
    const char* key = nullptr;
    const char* value = nullptr;
    for (uint32_t i = 0; qvsl_stringmap_get_by_index(map, i, &key, &value) == 0; ++i) {
        entries.emplace_back(key, value == nullptr ? "<null>" : value);
    }
    return entries;
}

const std::string kMissing = "<" + std::to_string(kNotFound) + ">";

}  // namespace

TEST_F(Stringmap, SetStoresACopyAndSettingAgainReplacesAndMovesLast) {
    auto map = make_map(16, 0);
    std::string text = "audio/mpeg";
    ASSERT_EQ(qvsl_stringmap_set(map.get(), "Content-Type", text.c_str()), 0u);
    ASSERT_EQ(qvsl_stringmap_set(map.get(), "Host", "example.net"), 0u);
    ASSERT_EQ(qvsl_stringmap_set(map.get(), "empty", ""), 0u);
    // Overwriting the caller's string shows that the map holds its own bytes and not the pointer
    // it was given.
    text = "changed";
    EXPECT_EQ(get(map.get(), "content-type"), "audio/mpeg");
    EXPECT_EQ(get(map.get(), "EMPTY"), "");
    EXPECT_EQ(get(map.get(), "Accept"), kMissing);

    // Keys match without regard to case here, so this replaces an entry instead of adding a
    // fourth. The value changes and the entry moves behind "empty", but the key keeps its first
    // spelling, Content-Type.
    ASSERT_EQ(qvsl_stringmap_set(map.get(), "CONTENT-TYPE", "text/xml"), 0u);
    using entries = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(entries_of(map.get()),
              (entries{{"Host", "example.net"}, {"empty", ""}, {"Content-Type", "text/xml"}}));

    uint32_t count = 0;
    EXPECT_EQ(qvsl_stringmap_count(map.get(), &count), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(qvsl_stringmap_remove(map.get(), "host"), 0u);
    EXPECT_EQ(qvsl_stringmap_remove(map.get(), "host"), kNotFound);
    EXPECT_EQ(qvsl_stringmap_clear(map.get()), 0u);
    EXPECT_EQ(qvsl_stringmap_count(map.get(), &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(qvsl_stringmap_get_by_index(map.get(), 0, nullptr, nullptr), kOutOfRange);
}

TEST_F(Stringmap, ANullValueIsStoredAsAbsentAndReadBackAsNull) {
    auto map = make_map(16, 0);
    ASSERT_EQ(qvsl_stringmap_set(map.get(), "k", nullptr), 0u);
    EXPECT_EQ(get(map.get(), "k"), "<null>");
    EXPECT_EQ(entries_of(map.get()), (std::vector<std::pair<std::string, std::string>>{{"k", "<null>"}}));
    // A null out pointer is accepted, so a caller can test for a key alone.
    EXPECT_EQ(qvsl_stringmap_get(map.get(), "k", nullptr), 0u);
}

TEST_F(Stringmap, FlagsSelectCaseAndDuplicatesAndTheCopyKeepsThem) {
    auto exact = make_map(16, QVSL_HASHTABLE_CASE_SENSITIVE);
    ASSERT_EQ(qvsl_stringmap_set(exact.get(), "Id", "1"), 0u);
    ASSERT_EQ(qvsl_stringmap_set(exact.get(), "ID", "2"), 0u);
    EXPECT_EQ(get(exact.get(), "Id"), "1");
    EXPECT_EQ(get(exact.get(), "id"), kMissing);

    qvsl_stringmap* raw = nullptr;
    ASSERT_EQ(qvsl_stringmap_copy(exact.get(), &raw), 0u);
    map_ptr copy(raw);
    EXPECT_EQ(get(copy.get(), "ID"), "2");
    EXPECT_EQ(get(copy.get(), "id"), kMissing);
    ASSERT_EQ(qvsl_stringmap_set(copy.get(), "Id", "copy's own"), 0u);
    EXPECT_EQ(get(exact.get(), "Id"), "1");

    // Without the case flag, "tag" and "TAG" are equal keys, and both stay only because duplicates
    // are allowed. A lookup gives the one set first; the walk gives both in order.
    auto dups = make_map(16, QVSL_HASHTABLE_DUPLICATES);
    ASSERT_EQ(qvsl_stringmap_set(dups.get(), "tag", "first"), 0u);
    ASSERT_EQ(qvsl_stringmap_set(dups.get(), "TAG", "second"), 0u);
    EXPECT_EQ(get(dups.get(), "tag"), "first");
    EXPECT_EQ(entries_of(dups.get()), (std::vector<std::pair<std::string, std::string>>{{"tag", "first"}, {"TAG", "second"}}));
}

TEST_F(Stringmap, AStoredValueWithoutItsTerminatorIsDataCorruption) {
    auto map = make_map(16, 0);
    // Reach the map's table to plant a value a set could never store.
    struct stringmap_layout {
        // Order and types must match the real map header up to table, because the cast below finds
        // that pointer purely by its offset.
        uint32_t magic;
        qvsl_hashtable* table;
        uint32_t flags;
    };
    qvsl_hashtable* table = reinterpret_cast<stringmap_layout*>(map.get())->table;
    // Length 3 covers a, b and c but leaves out the closing zero byte that a C string needs.
    ASSERT_EQ(qvsl_hashtable_insert(table, "bad", "abc", 3, 1), 0u);
    const char* value = "untouched";
    EXPECT_EQ(qvsl_stringmap_get(map.get(), "bad", &value), kDataCorruption);
    EXPECT_EQ(qvsl_stringmap_get_by_index(map.get(), 0, nullptr, &value), kDataCorruption);
    EXPECT_STREQ(value, "untouched");
    ASSERT_EQ(reports().size(), 2u);
    EXPECT_EQ(reports()[0].source, "qvsl_stringmap");
}

TEST_F(Stringmap, EveryFailureHasItsCode) {
    auto map = make_map(16, 0);
    ASSERT_EQ(qvsl_stringmap_set(map.get(), "k", "v"), 0u);
    qvsl_hashtable* table = nullptr;
    ASSERT_EQ(qvsl_hashtable_create(&table, 8, 0, nullptr), 0u);
    table_ptr table_owner(table);
    // A live table gives the calls readable memory of the wrong type. table_owner still frees it
    // at the end, so the refused delete must leave it intact.
    auto* wrong = reinterpret_cast<qvsl_stringmap*>(table);
    qvsl_stringmap* m = map.get();
    const char* text = nullptr;
    uint32_t count = 0;
    qvsl_stringmap* copy = nullptr;

    // The calls run from top to bottom while this array is being filled, before the loop compares
    // any code. Index 1 is past the end because the map holds just one entry.
    const struct {
        const char* what;
        qvsl_error_code got;
        qvsl_error_code expected;
    } cases[] = {
        {"create null out", qvsl_stringmap_create(nullptr, 16, 0), kInvalidArg},
        {"create 48 buckets", qvsl_stringmap_create(&copy, 48, 0), kInvalidArg},
        {"set null map", qvsl_stringmap_set(nullptr, "k", "v"), kInvalidArg},
        {"set wrong type", qvsl_stringmap_set(wrong, "k", "v"), kWrongHandle},
        {"set empty key", qvsl_stringmap_set(m, "", "v"), kInvalidArg},
        {"get null map", qvsl_stringmap_get(nullptr, "k", &text), kInvalidArg},
        {"get wrong type", qvsl_stringmap_get(wrong, "k", &text), kWrongHandle},
        {"get null key", qvsl_stringmap_get(m, nullptr, &text), kInvalidArg},
        {"get missing", qvsl_stringmap_get(m, "missing", &text), kNotFound},
        {"get_by_index null map", qvsl_stringmap_get_by_index(nullptr, 0, &text, &text), kInvalidArg},
        {"get_by_index past end", qvsl_stringmap_get_by_index(m, 1, &text, &text), kOutOfRange},
        {"remove wrong type", qvsl_stringmap_remove(wrong, "k"), kWrongHandle},
        {"remove missing", qvsl_stringmap_remove(m, "missing"), kNotFound},
        {"count null out", qvsl_stringmap_count(m, nullptr), kInvalidArg},
        {"count null map", qvsl_stringmap_count(nullptr, &count), kInvalidArg},
        {"clear wrong type", qvsl_stringmap_clear(wrong), kWrongHandle},
        {"copy null out", qvsl_stringmap_copy(m, nullptr), kInvalidArg},
        {"copy wrong type", qvsl_stringmap_copy(wrong, &copy), kWrongHandle},
        {"delete wrong type", qvsl_stringmap_delete(wrong), kWrongHandle},
        {"delete null map", qvsl_stringmap_delete(nullptr), 0u},
    };
    size_t errors = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.what;
        if (QVSL_IS_ERROR(c.expected)) ++errors;
    }
    EXPECT_EQ(reports().size(), errors);  // each error once, warnings never
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(get(m, "k"), "v");
}

TEST_F(Stringmap, RunningOutOfMemoryGivesNothingOut) {
    qvsl_stringmap* map = nullptr;
    // The argument is how many allocations still succeed: 0 fails the header, 1 lets the header
    // through and fails the table. Passing -1 turns the failures off again for the steps that
    // follow.
    for (int successes = 0; successes < 2; ++successes) {  // the header, then the table
        qvsl_memory_fail_after(successes);
        EXPECT_EQ(qvsl_stringmap_create(&map, 16, 0), kNoMemory);
        qvsl_memory_fail_after(-1);
        EXPECT_EQ(map, nullptr);
    }
    auto source = make_map(16, 0);
    ASSERT_EQ(qvsl_stringmap_set(source.get(), "a", "1"), 0u);
    // With one entry in the source a copy needs three allocations, so the counts 0, 1 and 2 each
    // stop it at a different one.
    for (int successes = 0; successes < 3; ++successes) {  // header, table, entry
        qvsl_memory_fail_after(successes);
        EXPECT_EQ(qvsl_stringmap_copy(source.get(), &map), kNoMemory);
        qvsl_memory_fail_after(-1);
        EXPECT_EQ(map, nullptr);
    }
    // A replacement must get its memory before the old entry is dropped; otherwise this failure
    // would lose the key.
    qvsl_memory_fail_after(0);
    EXPECT_EQ(qvsl_stringmap_set(source.get(), "a", "2"), kNoMemory);
    qvsl_memory_fail_after(-1);
    EXPECT_EQ(get(source.get(), "a"), "1");
}
