// Tables whose index is built on demand answer exactly as tables indexed
// from creation: each case runs one sequence of operations on a twin of each
// kind and compares every answer.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "container_fixture.h"
#include "qvsl_block_pool.h"
#include "qvsl_hashtable_internal.h"

using namespace container_test;
using qvsl::hashtable_internal::kScanLimit;

namespace {

table_ptr make_on_demand(uint32_t buckets, uint32_t flags) {
    qvsl_hashtable* table = nullptr;
    EXPECT_EQ(qvsl::hashtable_create_pooled(nullptr, &table, buckets, flags, nullptr, qvsl::table_index::on_demand),
              0u);
    return table_ptr(table);
}

// Keys that fold together or not, bytes above 0x7F, and keys of 65535 bytes
// and more, which entries store without their length.
const std::vector<std::string>& key_pool() {
    static const std::vector<std::string> keys = [] {
        const std::string long_key(70000, 'x');
        std::vector<std::string> k = {"alpha", "ALPHA", "Alpha", "beta", "AZ", "az", "\xC3\xA9", "\xC3\x89", "e"};
        k.push_back(long_key);
        k.push_back(long_key + "y");
        k.push_back(long_key.substr(1) + "X");  // long_key without case
        k.push_back(std::string(65535, 'q'));
        return k;
    }();
    return keys;
}

class HashtableOnDemand : public ContainerTest {};

struct twin_case {
    const char* name;
    uint32_t flags;
    uint32_t filled;  // entries inserted before the mixed operations
    uint32_t keys;    // how many of the pool's keys the operations use
};

class HashtableIndex : public ContainerTest, public ::testing::WithParamInterface<twin_case> {
protected:
    // One operation on both tables; their answers must agree.
    void both(qvsl_hashtable* a, qvsl_hashtable* b, const std::string& key, uint32_t op, uint32_t n,
              const std::string& value) {
        const char* k = key.c_str();
        const auto size = static_cast<uint32_t>(value.size() + 1);
        switch (op) {
            case 0:
                ASSERT_EQ(put(a, k, value), put(b, k, value));
                break;
            case 1:
                ASSERT_EQ(qvsl_hashtable_update_nth(a, k, n, value.c_str(), size, 1),
                          qvsl_hashtable_update_nth(b, k, n, value.c_str(), size, 1));
                break;
            case 2:
                ASSERT_EQ(qvsl_hashtable_take_nth(a, k, n, nullptr, nullptr),
                          qvsl_hashtable_take_nth(b, k, n, nullptr, nullptr));
                break;
            case 3:
                ASSERT_EQ(qvsl_hashtable_remove(a, k), qvsl_hashtable_remove(b, k));
                break;
            default: {
                // Rising n: the second lookup starts from the key cursor.
                ASSERT_EQ(text_of(a, k, n), text_of(b, k, n));
                ASSERT_EQ(text_of(a, k, n + 1), text_of(b, k, n + 1));
                uint32_t count_a = 0, count_b = 1;
                ASSERT_EQ(qvsl_hashtable_key_count(a, k, &count_a), 0u);
                ASSERT_EQ(qvsl_hashtable_key_count(b, k, &count_b), 0u);
                ASSERT_EQ(count_a, count_b);
            }
        }
        ASSERT_EQ(keys_of(a), keys_of(b));
    }
};

}  // namespace

TEST_P(HashtableIndex, AnswersAsATableIndexedFromCreation) {
    const twin_case& c = GetParam();
    const std::vector<std::string>& pool = key_pool();
    auto indexed = make_table(8, c.flags);
    auto on_demand = make_on_demand(8, c.flags);
    std::mt19937 rng(c.filled * 7 + c.flags);
    // Without duplicates each insert looks its key up, so the limit is
    // crossed by an insert; with them, by the first keyed read afterwards.
    for (uint32_t i = 0; i < c.filled; ++i) {
        const std::string& key = pool[i % c.keys];
        ASSERT_EQ(put(indexed.get(), key.c_str(), "f" + std::to_string(i)),
                  put(on_demand.get(), key.c_str(), "f" + std::to_string(i)));
    }
    ASSERT_EQ(keys_of(indexed.get()), keys_of(on_demand.get()));
    for (int step = 0; step < 400; ++step) {
        const std::string& key = pool[rng() % c.keys];
        ASSERT_NO_FATAL_FAILURE(both(indexed.get(), on_demand.get(), key, rng() % 7, rng() % 3,
                                     "v" + std::to_string(step)));
    }
    // Cleared, either kind starts again with the same answers.
    ASSERT_EQ(qvsl_hashtable_clear(indexed.get()), 0u);
    ASSERT_EQ(qvsl_hashtable_clear(on_demand.get()), 0u);
    for (uint32_t i = 0; i < 12; ++i) {
        ASSERT_NO_FATAL_FAILURE(both(indexed.get(), on_demand.get(), pool[i % c.keys], i % 2 == 0 ? 0 : 6, 0,
                                     "c" + std::to_string(i)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Twins, HashtableIndex,
    ::testing::Values(twin_case{"few_folded", 0, 4, 4}, twin_case{"few_exact_duplicates", 0x50, 3, 6},
                      twin_case{"at_the_limit_duplicates", 0x40, kScanLimit, 3},
                      twin_case{"past_the_limit_by_reads", 0x40, 30, 13},
                      twin_case{"past_the_limit_by_inserts", 0, 30, 13},
                      twin_case{"past_the_limit_exact", 0x10, 30, 13},
                      twin_case{"thread_safe_duplicates", 0x41, 20, 13}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HashtableOnDemand, ACopyOfAnOnDemandTableListsTheBucketOrderOfAnIndexedOne) {
    for (const uint32_t flags : {0u, 0x40u}) {
        for (const uint32_t entries : {3u, 20u}) {
            SCOPED_TRACE("flags " + std::to_string(flags) + " entries " + std::to_string(entries));
            auto indexed = make_table(4, flags);
            auto on_demand = make_on_demand(4, flags);
            for (uint32_t i = 0; i < entries; ++i) {
                // Falling last bytes: falling buckets, never the insertion order.
                const std::string key = "k" + std::to_string(6 - i % 7);
                ASSERT_EQ(put(indexed.get(), key.c_str(), std::to_string(i)), 0u);
                ASSERT_EQ(put(on_demand.get(), key.c_str(), std::to_string(i)), 0u);
            }
            qvsl_hashtable* copy_a = nullptr;
            qvsl_hashtable* copy_b = nullptr;
            ASSERT_EQ(qvsl_hashtable_copy(indexed.get(), &copy_a), 0u);
            ASSERT_EQ(qvsl_hashtable_copy(on_demand.get(), &copy_b), 0u);
            const table_ptr a(copy_a), b(copy_b);
            EXPECT_EQ(keys_of(a.get()), keys_of(b.get()));
            EXPECT_NE(keys_of(b.get()), keys_of(on_demand.get()));  // bucket order, not insertion order
            EXPECT_EQ(text_of(on_demand.get(), "k1", 1), text_of(indexed.get(), "k1", 1));
        }
    }
}

TEST_F(HashtableOnDemand, AnIndexWithoutMemoryLeavesKeyedReadsAnswering) {
    auto table = make_on_demand(16, QVSL_HASHTABLE_DUPLICATES);
    for (int i = 0; i < 20; ++i) ASSERT_EQ(put(table.get(), ("k" + std::to_string(i % 5)).c_str(), std::to_string(i)), 0u);
    qvsl_memory_fail_after(0);
    // The index's block cannot be had: reads walk the insertion order.
    EXPECT_EQ(text_of(table.get(), "k3", 2), "13");
    uint32_t count = 0;
    EXPECT_EQ(qvsl_hashtable_key_count(table.get(), "K3", &count), 0u);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(qvsl_hashtable_take_nth(table.get(), "k4", 0, nullptr, nullptr), 0u);
    qvsl_hashtable* copy = nullptr;
    EXPECT_EQ(qvsl_hashtable_copy(table.get(), &copy), kNoMemory);
    EXPECT_EQ(copy, nullptr);
    qvsl_memory_fail_after(-1);
    // The next keyed read builds it.
    EXPECT_EQ(text_of(table.get(), "k3", 3), "18");
    EXPECT_EQ(text_of(table.get(), "k4", 0), "9");
    EXPECT_EQ(qvsl_hashtable_copy(table.get(), &copy), 0u);
    EXPECT_EQ(qvsl_hashtable_delete(copy), 0u);
}

// The index's block comes from the table's pool while it is open and from
// the heap once it is closed, and goes back where it came from at delete and
// at teardown: a block returned to the wrong place breaks the heap, or keeps
// the pool alive for the leak checker of the sanitizer build.
TEST_F(HashtableOnDemand, AnIndexBlockGoesBackWhereItCameFrom) {
    for (const bool built_open : {true, false}) {
        for (const bool destroyed : {true, false}) {
            SCOPED_TRACE(std::string(built_open ? "built open" : "built closed") +
                         (destroyed ? ", destroyed" : ", deleted"));
            qvsl::block_pool* pool = qvsl::block_pool_create();
            ASSERT_NE(pool, nullptr);
            qvsl_hashtable* table = nullptr;
            qvsl_stringmap* map = nullptr;
            ASSERT_EQ(qvsl::hashtable_create_pooled(pool, &table, 16, QVSL_HASHTABLE_DUPLICATES, nullptr,
                                                    qvsl::table_index::on_demand),
                      0u);
            ASSERT_EQ(qvsl::stringmap_create_pooled(pool, &map, 2, 0, qvsl::table_index::on_demand), 0u);
            for (int i = 0; i < 12; ++i) {
                const std::string key = "k" + std::to_string(i % 6);
                ASSERT_EQ(qvsl::hashtable_insert_private(table, key.data(), key.size(), key.c_str(),
                                                         static_cast<uint32_t>(key.size() + 1), 1),
                          0u);
                // Without duplicates every set past the limit reads by key, so
                // the map's index is built while its entries are added.
                if (built_open || i < static_cast<int>(kScanLimit)) {
                    const std::string name = "a" + std::to_string(i);
                    ASSERT_EQ(qvsl::stringmap_set_private(map, name.data(), name.size(), "v", 1), 0u);
                }
            }
            if (built_open) {
                EXPECT_EQ(text_of(table, "K5", 1), "k5");
            }
            qvsl::block_pool_close(pool);
            EXPECT_EQ(text_of(table, "k4", 1), "k4");
            if (!built_open) {
                for (int i = static_cast<int>(kScanLimit); i < 12; ++i) {
                    const std::string name = "a" + std::to_string(i);
                    ASSERT_EQ(qvsl_stringmap_set(map, name.c_str(), "w"), 0u);
                }
            }
            const char* value = nullptr;
            EXPECT_EQ(qvsl_stringmap_get(map, "A11", &value), 0u);
            EXPECT_STREQ(value, built_open ? "v" : "w");
            if (destroyed) {
                qvsl::hashtable_destroy(table);
                qvsl::stringmap_destroy(map);
            } else {
                EXPECT_EQ(qvsl_hashtable_delete(table), 0u);
                EXPECT_EQ(qvsl_stringmap_delete(map), 0u);
            }
        }
    }
}
