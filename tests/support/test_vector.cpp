/*
 * Exercises a container of untyped item pointers through its C interface: ordering, lookup, error
 * codes, ownership of items, growth, failed allocations and adds from several threads. The fixture
 * starts the datatypes package, installs an error hook, and at the end deletes the vectors that
 * make created before it shuts the package down. Reported codes, freed pointers and the comparison
 * count live in globals, because the library calls back through plain function pointers; SetUp
 * resets them. A test that makes allocations fail has to lift that again with -1 before it needs a
 * successful one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qvsl_datatypes.h"
#include "qvsl_log.h"
#include "qvsl_memory.h"
#include "qvsl_vector.h"

namespace {

// The codes are spelled out as numbers, so a changed value in the library shows up as a failing
// test.
constexpr qvsl_error_code kInvalidArg = 0x900D0001u;
constexpr qvsl_error_code kNoMemory = 0x900D0002u;
constexpr qvsl_error_code kNotInitialized = 0x900D0007u;
constexpr qvsl_error_code kInvalidHandle = 0x900D0320u;
constexpr qvsl_error_code kWrongHandleType = 0x900D0321u;
// These two are warnings: the tests expect them as return values while g_reported stays empty.
constexpr qvsl_error_code kNotFound = 0x100D0003u;
constexpr qvsl_error_code kOutOfRange = 0x100D0361u;
constexpr qvsl_error_code kThreadNoMemory = 0x90020002u;

// Codes in the order they were reported. Tests compare the whole list, so a missing, extra or
// repeated report fails them; clear it before the step under test.
std::vector<qvsl_error_code> g_reported;

// Stands in for the library's error hook. It passes the code back unchanged and fails the test
// when the report names another source.
qvsl_error_code record_report(uint32_t, const char* source, qvsl_error_code code, const char*, ...) {
    EXPECT_STREQ(source, "qvsl_vector");
    g_reported.push_back(code);
    return code;
}

int32_t by_int(const void* a, const void* b) {
    const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    // Two comparisons instead of x - y, which could overflow for values of opposite sign. For 5
    // and 3 this gives 1 - 0 = 1, for equal values 0.
    return (x > y) - (x < y);
}
// Swapping the arguments reverses the order but still returns 0 for equal values, so ties are left
// to the vector.
int32_t by_int_descending(const void* a, const void* b) { return by_int(b, a); }

// Shows whether a sort did any work. It is a plain counter without a lock, so use it from one
// thread only.
uint32_t g_compare_calls = 0;
int32_t by_int_counted(const void* a, const void* b) {
    ++g_compare_calls;
    return by_int(a, b);
}

std::vector<void*> g_freed;
// Records the pointer and never reads through it. That matters in TearDown, where deleting a
// vector hands over items that were locals of the finished test body.
void note_free(void* item) { g_freed.push_back(item); }

class Vector : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qvsl_datatypes_initialize(), 0u);
        g_reported.clear();
        g_freed.clear();
        g_compare_calls = 0;
        qvsl_error_hook = record_report;
        qvsl_log_package_flags[QVSL_PKG_DATATYPES] = QVSL_LOG_LEVEL_ERROR;
        qvsl_log_package_flags[QVSL_PKG_THREADS] = QVSL_LOG_LEVEL_ERROR;
    }
    void TearDown() override {
        // Comes first, since a test stopped by a fatal assertion may have left allocations
        // failing.
        qvsl_memory_fail_after(-1);
        // Vectors go while the package is still initialized and the hook is still installed, so an
        // error during deletion is recorded too.
        for (qvsl_vector* v : made_) EXPECT_EQ(qvsl_vector_delete(v), 0u);
        qvsl_error_hook = nullptr;
        qvsl_log_package_flags[QVSL_PKG_DATATYPES] = 0;
        qvsl_log_package_flags[QVSL_PKG_THREADS] = 0;
        EXPECT_EQ(qvsl_datatypes_shutdown(), 0u);
    }

    // Creates a vector that TearDown will delete. A failed create is noted without stopping the
    // test and puts null in made_, which qvsl_vector_delete accepts with 0.
    qvsl_vector* make(uint32_t flags, qvsl_vector_compare_fn compare = nullptr, qvsl_vector_free_fn free_item = nullptr) {
        qvsl_vector* v = nullptr;
        EXPECT_EQ(qvsl_vector_create(&v, flags, compare, free_item), 0u);
        made_.push_back(v);
        return v;
    }

    // The items in index order, read through get_at.
    static std::vector<void*> items(qvsl_vector* v) {
        // Stays 0 if the count call fails, so the result is then empty.
        uint32_t count = 0;
        EXPECT_EQ(qvsl_vector_count(v, &count), 0u);
        std::vector<void*> out(count);
        // Each item is a separate call, so the list is a consistent picture only while no other
        // thread changes the vector.
        for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(qvsl_vector_get_at(v, i, &out[i]), 0u);
        return out;
    }

    // Needed before a test deletes a vector itself, or TearDown would delete it a second time. The
    // vector must be in made_: erasing the end iterator is undefined.
    void forget(qvsl_vector* v) { made_.erase(std::find(made_.begin(), made_.end(), v)); }

private:
    std::vector<qvsl_vector*> made_;
};

}  // namespace

// A plain TEST, because the fixture's SetUp would initialize the package.
TEST(VectorUninitialized, CreateNeedsTheDatatypesPackageAndSaysSoWithoutTheHook) {
    // Holds only if earlier tests in the same process balanced each initialize with a shutdown.
    ASSERT_EQ(qvsl_datatypes_init_count(), 0u);
    g_reported.clear();
    qvsl_error_hook = record_report;
    qvsl_log_package_flags[QVSL_PKG_DATATYPES] = QVSL_LOG_LEVEL_ERROR;
    qvsl_vector* v = nullptr;
    EXPECT_EQ(qvsl_vector_create(&v, 0, nullptr, nullptr), kNotInitialized);
    EXPECT_EQ(qvsl_vector_create(nullptr, 0, nullptr, nullptr), kNotInitialized);  // before any argument check
    EXPECT_EQ(v, nullptr);
    // The hook was installed for both failing calls, so an empty list proves that this error is
    // only returned.
    EXPECT_TRUE(g_reported.empty());
    qvsl_error_hook = nullptr;
    qvsl_log_package_flags[QVSL_PKG_DATATYPES] = 0;
}

TEST_F(Vector, SortedEqualKeysSitTogetherInAddressOrder) {
    int values[4] = {5, 3, 5, 1};
    qvsl_vector* v = make(QVSL_VECTOR_FLAG_SORTED, by_int);
    for (int i : {2, 1, 0, 3}) ASSERT_EQ(qvsl_vector_add(v, &values[i]), 0u);
    // The keys read 1, 3, 5, 5. values[2] was added before values[0], yet comes after it, because
    // equal keys are ordered by address and not by time of adding.
    EXPECT_EQ(items(v), (std::vector<void*>{&values[3], &values[1], &values[0], &values[2]}));

    int other_five = 5;
    uint32_t index = 99;
    // A lookup by key gives the first of the equal run, index 2, while find_item looks for the
    // exact pointer and so tells index 3 apart from it.
    EXPECT_EQ(qvsl_vector_find(v, &other_five, &index), 0u);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(qvsl_vector_find_item(v, &values[2], &index), 0u);
    EXPECT_EQ(index, 3u);
    // An equal value is not enough here: other_five was never added.
    EXPECT_EQ(qvsl_vector_find_item(v, &other_five, &index), kNotFound);
    int four = 4;
    EXPECT_EQ(qvsl_vector_find(v, &four, nullptr), kNotFound);
    EXPECT_TRUE(g_reported.empty()) << "warnings are not reported";
}

TEST_F(Vector, SortedAddAndFindAgreeWithAFullSortOnLongRunsOfEqualKeys) {
    constexpr int kItems = 3000;
    std::vector<int> values(kItems);
    std::mt19937 gen(5);
    // Only the values 0 to 11 occur, so 3000 items give runs of about 250 equal keys, where a
    // binary search has to settle ties by address.
    for (int& value : values) value = static_cast<int>(gen() % 12);
    std::vector<int*> order(kItems);
    for (int i = 0; i < kItems; ++i) order[i] = &values[i];
    std::shuffle(order.begin(), order.end(), gen);

    qvsl_vector* v = make(QVSL_VECTOR_FLAG_SORTED, by_int);
    for (int* item : order) ASSERT_EQ(qvsl_vector_add(v, item), 0u);
    // The same pointer once more goes next to itself.
    ASSERT_EQ(qvsl_vector_add(v, order[0]), 0u);
    order.push_back(order[0]);

    // The reference order: by value, then by address. It must match the vector's own rule, since
    // the two lists are compared element by element.
    auto before = [](const int* a, const int* b) { return *a != *b ? *a < *b : std::less<const int*>()(a, b); };
    std::sort(order.begin(), order.end(), before);
    const std::vector<void*> held = items(v);
    ASSERT_EQ(held, std::vector<void*>(order.begin(), order.end()));

    // The keys -1 and 12 lie just outside the stored range and test a miss at either end.
    for (int key = -1; key <= 12; ++key) {
        SCOPED_TRACE("key " + std::to_string(key));
        // lower_bound yields the first item of the run, which is the index find has to return.
        const auto first = std::lower_bound(order.begin(), order.end(), key, [](const int* a, int k) { return *a < k; });
        uint32_t index = 0;
        if (first == order.end() || **first != key) {
            EXPECT_EQ(qvsl_vector_find(v, &key, &index), kNotFound);
        } else {
            EXPECT_EQ(qvsl_vector_find(v, &key, &index), 0u);
            EXPECT_EQ(index, static_cast<uint32_t>(first - order.begin()));
        }
    }
    for (size_t i = 0; i < order.size(); i += 7) {
        uint32_t index = 0;
        ASSERT_EQ(qvsl_vector_find_item(v, order[i], &index), 0u);
        // Compares the pointer found and not the index, since order[0] is stored twice and either
        // place is a right answer.
        EXPECT_EQ(held[index], order[i]);
    }
}

TEST_F(Vector, UnorderedKeepsAddingOrderAndFindsTheFirstMatch) {
    int values[4] = {7, 2, 7, 9};
    qvsl_vector* v = make(0, by_int);
    for (int& value : values) ASSERT_EQ(qvsl_vector_add(v, &value), 0u);
    EXPECT_EQ(items(v), (std::vector<void*>{&values[0], &values[1], &values[2], &values[3]}));
    int seven = 7;
    uint32_t index = 99;
    EXPECT_EQ(qvsl_vector_find(v, &seven, &index), 0u);
    // Both values[0] and values[2] hold 7; the scan has to stop at the earlier one.
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(qvsl_vector_find_item(v, &values[2], &index), 0u);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(qvsl_vector_find_item(v, &seven, &index), kNotFound);

    // Without a compare function find is a pointer match, sorted or not.
    qvsl_vector* plain = make(0);
    ASSERT_EQ(qvsl_vector_add(plain, &values[1]), 0u);
    EXPECT_EQ(qvsl_vector_find(plain, &values[1], &index), 0u);
    int two = 2;
    // two equals values[1] in value but has another address, so a pointer match must miss it.
    EXPECT_EQ(qvsl_vector_find(plain, &two, &index), kNotFound);
    qvsl_vector* by_address = make(QVSL_VECTOR_FLAG_SORTED);
    for (int i : {3, 0, 2, 1}) ASSERT_EQ(qvsl_vector_add(by_address, &values[i]), 0u);
    // Added as 3, 0, 2, 1, but array elements have rising addresses, so address order is index
    // order.
    EXPECT_EQ(items(by_address), (std::vector<void*>{&values[0], &values[1], &values[2], &values[3]}));
    EXPECT_EQ(qvsl_vector_find(by_address, &values[2], &index), 0u);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(qvsl_vector_find(by_address, &two, &index), kNotFound);
}

TEST_F(Vector, ErrorCodesForMissingAndForeignVectors) {
    int value = 1;
    void* item = nullptr;
    uint32_t number = 0;
    // One row per function, with the code expected for a null vector and for one whose magic is
    // not a vector's. The lambdas capture the locals by reference and so share item and number.
    struct call {
        const char* name;
        std::function<qvsl_error_code(qvsl_vector*)> run;
        qvsl_error_code on_null;
        qvsl_error_code on_wrong_magic;
    };
    const call calls[] = {
        {"add", [&](qvsl_vector* v) { return qvsl_vector_add(v, &value); }, kInvalidArg, kInvalidHandle},
        {"delete", [&](qvsl_vector* v) { return qvsl_vector_delete(v); }, 0u, kInvalidHandle},
        {"get_at", [&](qvsl_vector* v) { return qvsl_vector_get_at(v, 0, &item); }, kInvalidArg, kWrongHandleType},
        {"remove_at", [&](qvsl_vector* v) { return qvsl_vector_remove_at(v, 0, &item); }, kInvalidArg, kWrongHandleType},
        {"free_at", [&](qvsl_vector* v) { return qvsl_vector_free_at(v, 0); }, kInvalidArg, kWrongHandleType},
        {"count", [&](qvsl_vector* v) { return qvsl_vector_count(v, &number); }, 0u, kWrongHandleType},
        {"clear", [&](qvsl_vector* v) { return qvsl_vector_clear(v); }, kInvalidArg, kWrongHandleType},
        {"sort", [&](qvsl_vector* v) { return qvsl_vector_sort(v, by_int, 1); }, kInvalidArg, kWrongHandleType},
        {"find", [&](qvsl_vector* v) { return qvsl_vector_find(v, &value, &number); }, kInvalidArg, kWrongHandleType},
        {"find_item", [&](qvsl_vector* v) { return qvsl_vector_find_item(v, &value, &number); }, kInvalidArg,
         kWrongHandleType},
    };
    qvsl_vector* v = make(QVSL_VECTOR_FLAG_SORTED, by_int);
    ASSERT_EQ(qvsl_vector_add(v, &value), 0u);
    const uint32_t foreign = 0x12ABCDEFu;  // a hash table's magic
    for (const call& c : calls) {
        SCOPED_TRACE(c.name);
        // A value other than 0, so that the check below proves count wrote the 0 for a null
        // vector.
        number = 77;
        g_reported.clear();
        EXPECT_EQ(c.run(nullptr), c.on_null);
        // Success is not reported, so delete and count on null leave the list empty.
        EXPECT_EQ(g_reported.size(), c.on_null != 0 ? 1u : 0u);
        if (std::string(c.name) == "count") {
            EXPECT_EQ(number, 0u);
        }

        g_reported.clear();
        uint32_t magic;
        std::memcpy(&magic, v, sizeof magic);  // the magic is the vector's first field
        std::memcpy(v, &foreign, sizeof foreign);
        EXPECT_EQ(c.run(v), c.on_wrong_magic);
        // Put back before the next row and before TearDown, which both need a valid vector.
        std::memcpy(v, &magic, sizeof magic);
        EXPECT_EQ(g_reported, std::vector<qvsl_error_code>{c.on_wrong_magic});
    }
    // Still whole: nothing touched it while its magic was foreign.
    EXPECT_EQ(items(v), std::vector<void*>{&value});

    g_reported.clear();
    EXPECT_EQ(qvsl_vector_add(v, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_vector_get_at(v, 0, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_vector_count(v, nullptr), kInvalidArg);
    // A null vector alone counts as empty, but a null output pointer is an error even then.
    EXPECT_EQ(qvsl_vector_count(nullptr, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_vector_create(nullptr, 0, nullptr, nullptr), kInvalidArg);
    EXPECT_EQ(g_reported, std::vector<qvsl_error_code>(5, kInvalidArg));
}

TEST_F(Vector, IndexesPastTheEnd) {
    int values[2] = {1, 2};
    qvsl_vector* v = make(0, nullptr, note_free);
    for (int& value : values) ASSERT_EQ(qvsl_vector_add(v, &value), 0u);
    void* item = &values[0];
    // With two items, index 2 is the first one past the end. Reading there is a warning, while
    // remove_at and free_at treat it as nothing to do and return 0.
    EXPECT_EQ(qvsl_vector_get_at(v, 2, &item), kOutOfRange);
    // The largest index catches a bounds check that adds 1 and wraps round to 0.
    EXPECT_EQ(qvsl_vector_get_at(v, UINT32_MAX, &item), kOutOfRange);
    item = nullptr;
    EXPECT_EQ(qvsl_vector_remove_at(v, 2, &item), 0u);
    EXPECT_EQ(item, nullptr) << "nothing is handed out";
    EXPECT_EQ(qvsl_vector_free_at(v, 2), 0u);
    EXPECT_EQ(items(v), (std::vector<void*>{&values[0], &values[1]}));
    EXPECT_TRUE(g_freed.empty());
    EXPECT_TRUE(g_reported.empty());
}

TEST_F(Vector, OwnedItemsAreFreedByFreeAtClearAndDeleteButNotByRemoveAt) {
    int values[5] = {0, 1, 2, 3, 4};
    qvsl_vector* v = make(0, nullptr, note_free);
    for (int& value : values) ASSERT_EQ(qvsl_vector_add(v, &value), 0u);

    void* item = nullptr;
    EXPECT_EQ(qvsl_vector_remove_at(v, 1, &item), 0u);
    EXPECT_EQ(item, &values[1]);
    // The output pointer is optional; without it the item is dropped from the vector and still not
    // freed.
    EXPECT_EQ(qvsl_vector_remove_at(v, 0, nullptr), 0u);
    EXPECT_TRUE(g_freed.empty());
    // The two removals left 2, 3, 4, so index 1 is now values[3].
    EXPECT_EQ(qvsl_vector_free_at(v, 1), 0u);
    EXPECT_EQ(g_freed, std::vector<void*>{&values[3]});
    EXPECT_EQ(items(v), (std::vector<void*>{&values[2], &values[4]}));

    g_freed.clear();
    EXPECT_EQ(qvsl_vector_clear(v), 0u);
    EXPECT_EQ(g_freed, (std::vector<void*>{&values[2], &values[4]}));
    EXPECT_TRUE(items(v).empty());

    // The array survives clear: refilling it to its size allocates nothing.
    qvsl_memory_fail_after(0);
    // The five adds above needed more than four slots, so these four fit into the array that was
    // kept.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(qvsl_vector_add(v, &values[i]), 0u) << i;
    qvsl_memory_fail_after(-1);

    g_freed.clear();
    // The test deletes the vector itself to see what is freed, so TearDown must not do it again.
    forget(v);
    EXPECT_EQ(qvsl_vector_delete(v), 0u);
    EXPECT_EQ(g_freed, (std::vector<void*>{&values[0], &values[1], &values[2], &values[3]}));
}

TEST_F(Vector, GrowsFromTwoSlotsByDoublingAndSurvivesFailedGrowth) {
    int values[9] = {};
    qvsl_vector* v = make(QVSL_VECTOR_FLAG_SORTED, by_int);
    // Adds that need a larger array fail when the heap does; the others do not.
    const bool needs_growth[9] = {true, false, true, false, true, false, false, false, true};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE("add " + std::to_string(i + 1));
        qvsl_memory_fail_after(0);
        g_reported.clear();
        if (needs_growth[i]) {
            EXPECT_EQ(qvsl_vector_add(v, &values[i]), kNoMemory);
            EXPECT_EQ(g_reported, std::vector<qvsl_error_code>{kNoMemory});
            EXPECT_EQ(items(v).size(), static_cast<size_t>(i)) << "a failed add changes nothing";
            qvsl_memory_fail_after(-1);
        }
        // With no growth due, this runs while allocations still fail and proves that none is made.
        // Otherwise it is the retry after the failed add.
        EXPECT_EQ(qvsl_vector_add(v, &values[i]), 0u);
    }
    qvsl_memory_fail_after(-1);
    EXPECT_EQ(items(v).size(), 9u);
}

TEST_F(Vector, CreateOutOfMemoryHandsOutNothing) {
    qvsl_vector* v = reinterpret_cast<qvsl_vector*>(&g_freed);  // a sentinel that must survive
    // Not null, so that a create which clears the output on failure would be noticed too.
    qvsl_vector* const sentinel = v;
    qvsl_memory_fail_after(0);
    EXPECT_EQ(qvsl_vector_create(&v, 0, nullptr, nullptr), kNoMemory);
    EXPECT_EQ(v, sentinel);
    // The vector itself, then its lock: the thread package's code comes back.
    qvsl_memory_fail_after(1);
    EXPECT_EQ(qvsl_vector_create(&v, QVSL_VECTOR_FLAG_THREADSAFE, nullptr, nullptr), kThreadNoMemory);
    EXPECT_EQ(v, sentinel);
    // One report per failed create. The hook also checks the source, so the lock's failure has to
    // be reported under the vector's name.
    EXPECT_EQ(g_reported, (std::vector<qvsl_error_code>{kNoMemory, kThreadNoMemory}));
}

TEST_F(Vector, SortInstallsTheCompareFunctionAndSkipsWorkOnlyWhenAlreadySortedByIt) {
    int values[6] = {4, 1, 5, 1, 3, 2};
    qvsl_vector* v = make(0);
    // Sorting an empty vector has no array to sort yet.
    EXPECT_EQ(qvsl_vector_sort(v, by_int, 0), 0u);
    EXPECT_EQ(qvsl_vector_sort(v, nullptr, 0), 0u);
    for (int& value : values) ASSERT_EQ(qvsl_vector_add(v, &value), 0u);

    EXPECT_EQ(qvsl_vector_sort(v, by_int_counted, 0), 0u);
    EXPECT_GT(g_compare_calls, 0u);
    // Values in order are 1, 1, 2, 3, 4, 5; the two 1s, at indexes 1 and 3, go by address.
    const std::vector<void*> ascending{&values[1], &values[3], &values[5], &values[4], &values[0], &values[2]};
    EXPECT_EQ(items(v), ascending);

    g_compare_calls = 0;
    EXPECT_EQ(qvsl_vector_sort(v, by_int_counted, 0), 0u);
    EXPECT_EQ(g_compare_calls, 0u) << "already sorted by this function";
    EXPECT_EQ(qvsl_vector_sort(v, by_int_counted, 1), 0u);
    EXPECT_GT(g_compare_calls, 0u) << "force sorts anyway";
    EXPECT_EQ(items(v), ascending);

    // A new function re-sorts without force; equal keys still go by address.
    EXPECT_EQ(qvsl_vector_sort(v, by_int_descending, 0), 0u);
    // Not simply the ascending list reversed: the two 1s keep their address order at the end.
    EXPECT_EQ(items(v), (std::vector<void*>{&values[2], &values[0], &values[4], &values[5], &values[1], &values[3]}));
    // The vector is sorted now, so add keeps the order.
    int three = 3;
    ASSERT_EQ(qvsl_vector_add(v, &three), 0u);
    uint32_t at = 0;
    ASSERT_EQ(qvsl_vector_find_item(v, &three, &at), 0u);
    EXPECT_TRUE(at == 2 || at == 3) << at;  // among the 3s, by address
    // Taken out again so that the last check sees only the elements of values.
    ASSERT_EQ(qvsl_vector_remove_at(v, at, nullptr), 0u);

    // No function at all: address order.
    EXPECT_EQ(qvsl_vector_sort(v, nullptr, 0), 0u);
    EXPECT_EQ(items(v), (std::vector<void*>{&values[0], &values[1], &values[2], &values[3], &values[4], &values[5]}));
}

TEST_F(Vector, ThreadSafeSortedAddsFromManyThreadsStayInOrder) {
    constexpr int kThreads = 4, kPerThread = 1500;
    std::vector<int> values(kThreads * kPerThread);
    // Gives keys from 0 to 100, so 6000 items hold many equal ones and the threads keep inserting
    // into the same runs.
    for (size_t i = 0; i < values.size(); ++i) values[i] = static_cast<int>((i * 7919) % 101);
    qvsl_vector* v = make(QVSL_VECTOR_FLAG_THREADSAFE | QVSL_VECTOR_FLAG_SORTED, by_int);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value, because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            // Thread 1 takes items 1, 5, 9 and so on, so no item is added twice.
            for (int i = t; i < static_cast<int>(values.size()); i += kThreads) {
                EXPECT_EQ(qvsl_vector_add(v, &values[i]), 0u);
                uint32_t index;
                // Only the success is checked: another thread may insert in front of the item and
                // shift its index at any moment.
                EXPECT_EQ(qvsl_vector_find_item(v, &values[i], &index), 0u);
            }
        });
    }
    // Joined first, because items reads the count and then each item in separate calls.
    for (std::thread& thread : threads) thread.join();
    const std::vector<void*> held = items(v);
    ASSERT_EQ(held.size(), values.size());
    EXPECT_TRUE(std::is_sorted(held.begin(), held.end(), [](void* a, void* b) {
        const int x = *static_cast<int*>(a), y = *static_cast<int*>(b);
        return x != y ? x < y : std::less<void*>()(a, b);
    }));
}
