/*
 * Checks qvsl_sort against two yardsticks: std::stable_sort for the order of keys, and a plain
 * recursive quicksort for the exact place of every record, ties included. Input builders give each
 * record its starting position as id, so a lost, doubled or differently placed record shows up.
 * Each shape is run at each size, with a comparison answering -1, 0 or 1 and with one answering
 * extreme values. Separate tests cover refused arguments, odd element sizes, the context pointer
 * and stack use on a thread with a small stack.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "qvsl_log.h"
#include "qvsl_thread.h"
#include "qvsl_utils.h"

namespace {

constexpr qvsl_error_code kInvalidArg = 0x900F0001u;

// A record sorted by its key alone; the id tells equal keys apart.
struct record {
    int32_t key;
    int32_t id;
    // Compares key and id, so equal vectors mean the same order among ties too.
    bool operator==(const record&) const = default;
};

int32_t by_key(const void* a, const void* b, void*) {
    const int32_t x = static_cast<const record*>(a)->key, y = static_cast<const record*>(b)->key;
    // Subtracting the keys themselves could overflow, for example INT32_MAX - (-1); the difference
    // of two truth values stays within -1 to 1.
    return (x > y) - (x < y);
}

// The same order answered with large magnitudes: only the sign may matter.
int32_t by_key_wide(const void* a, const void* b, void*) {
    const int32_t x = static_cast<const record*>(a)->key, y = static_cast<const record*>(b)->key;
    // INT32_MIN has no positive counterpart in 32 bits, so a sort that negates the answer to swap
    // the operands would go wrong here.
    return x < y ? INT32_MIN : x > y ? 1000 : 0;
}

// The sort written out literally, pivot first and left part by recursion: the
// permutation it leaves, equal keys included, is what qvsl_sort must leave.
void reference_sort(record* first, record* end) {
    // While partitioning, the records from first + 1 up to left have keys not above the pivot, and
    // those from right to end have larger ones. Keys 2, 3, 1 become 2, 1, 3 after one exchange,
    // and moving the pivot then gives 1, 2, 3.
    while (end - first > 1) {
        record* left = first + 1;
        record* right = end;
        while (left < right) {
            // The comparison is strict, so keys equal to the pivot stay on the left. This decides
            // where ties end up and must match qvsl_sort.
            if (left->key > first->key) {
                --right;
                if (right != left) std::swap(*left, *right);
            } else {
                ++left;
            }
        }
        // left has met right, so left[-1] is the last record not above the pivot. Exchanging the
        // two puts the pivot in its final place; if nothing went left, this exchanges the pivot
        // with itself.
        std::swap(left[-1], *first);
        reference_sort(first, left - 1);
        // The right part is handled by the loop, so only left parts nest. Equal keys all go left
        // and nest about once per record, which is bearable at the 3000 records used here.
        first = right;
    }
}

using shape_fn = std::vector<record> (*)(size_t n);

// The id is the record's position before sorting. key_of receives that position and the total
// count.
std::vector<record> make(size_t n, auto key_of) {
    std::vector<record> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = {static_cast<int32_t>(key_of(i, n)), static_cast<int32_t>(i)};
    return v;
}

std::vector<record> random_keys(size_t n) {
    // Seeding with the size gives each size its own keys and the same keys on every run, so a
    // failure can be repeated.
    std::mt19937 gen(static_cast<uint32_t>(n));
    return make(n, [&](size_t, size_t) { return static_cast<int32_t>(gen() % 1000000); });
}
std::vector<record> ascending(size_t n) { return make(n, [](size_t i, size_t) { return i; }); }
std::vector<record> descending(size_t n) { return make(n, [](size_t i, size_t m) { return m - i; }); }
std::vector<record> all_equal(size_t n) { return make(n, [](size_t, size_t) { return 7; }); }
std::vector<record> few_keys(size_t n) {
    std::mt19937 gen(17);
    return make(n, [&](size_t, size_t) { return static_cast<int32_t>(gen() % 5); });
}
// Integer division makes runs of three equal keys: 0, 0, 0, 1, 1, 1 and so on.
std::vector<record> ascending_with_ties(size_t n) { return make(n, [](size_t i, size_t) { return i / 3; }); }
std::vector<record> descending_with_ties(size_t n) { return make(n, [](size_t i, size_t m) { return (m - i) / 3; }); }
std::vector<record> organ_pipe(size_t n) {
    // Rises to the middle and falls again: for n = 8 the keys are 0, 1, 2, 3, 4, 3, 2, 1.
    return make(n, [](size_t i, size_t m) { return i < m / 2 ? i : m - i; });
}
std::vector<record> sawtooth(size_t n) { return make(n, [](size_t i, size_t) { return i % 16; }); }
std::vector<record> ascending_then_smallest(size_t n) {
    // For n = 5 the keys are 0, 1, 2, 3, -1: sorted but for the last one, which belongs at the
    // front.
    return make(n, [](size_t i, size_t m) { return i + 1 == m ? -1 : static_cast<int64_t>(i); });
}
// Each range's first element is its largest: the left part is all but one.
std::vector<record> largest_first(size_t n) {
    // For n = 4 the keys are 4, 1, 2, 3. Partitioning exchanges 4 with the last record and leaves
    // 3, 1, 2 on the left, which again starts with its largest key.
    return make(n, [](size_t i, size_t m) { return i == 0 ? m : i; });
}

struct shape {
    const char* name;
    shape_fn build;
};

constexpr shape kShapes[] = {
    {"random", random_keys},
    {"ascending", ascending},
    {"descending", descending},
    {"all_equal", all_equal},
    {"few_keys", few_keys},
    {"ascending_with_ties", ascending_with_ties},
    {"descending_with_ties", descending_with_ties},
    {"organ_pipe", organ_pipe},
    {"sawtooth", sawtooth},
    {"ascending_then_smallest", ascending_then_smallest},
    {"largest_first", largest_first},
};

constexpr size_t kSizes[] = {0, 1, 2, 3, 4, 5, 8, 17, 100, 1000, 3000};

// An empty vector may have no buffer; qvsl_sort insists on one.
qvsl_error_code sort_records(std::vector<record>& v, qvsl_sort_compare_fn compare) {
    // Only its address matters: with a count of zero no element is there to be read or moved.
    static record empty;
    return qvsl_sort(v.empty() ? &empty : v.data(), static_cast<uint32_t>(v.size()), sizeof(record), compare, nullptr);
}

// Ids are unique within an input, so this order has no ties and sorts any permutation of it to the
// same vector.
bool by_key_then_id(const record& a, const record& b) { return a.key != b.key ? a.key < b.key : a.id < b.id; }

class SortShapes : public ::testing::TestWithParam<shape> {};

qvsl_error_code g_hook_code = 0;
qvsl_error_code note_hook(uint32_t, const char*, qvsl_error_code code, const char*, ...) {
    g_hook_code = code;
    return code;
}

}  // namespace

TEST_P(SortShapes, SortsLikeStdSortAndLeavesTheReferencePermutation) {
    for (size_t n : kSizes) {
        SCOPED_TRACE(std::string(GetParam().name) + " n=" + std::to_string(n));
        const std::vector<record> input = GetParam().build(n);
        std::vector<record> ours = input;
        ASSERT_EQ(sort_records(ours, by_key), 0u);

        // Keys in the order std::stable_sort gives; records a permutation of the input.
        std::vector<record> expected = input;
        std::stable_sort(expected.begin(), expected.end(), [](const record& a, const record& b) { return a.key < b.key; });
        // Only the keys are compared by position, because the sort is not stable and ids of tied
        // records may differ from the stable order.
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(ours[i].key, expected[i].key) << "at " << i;
        std::vector<record> ours_by_id = ours;
        std::sort(ours_by_id.begin(), ours_by_id.end(), by_key_then_id);
        std::sort(expected.begin(), expected.end(), by_key_then_id);
        // Once ties are ordered by id, both vectors must be identical, which rules out lost or
        // duplicated records.
        ASSERT_EQ(ours_by_id, expected);

        // Equal keys in exactly the order the partitioning leaves them.
        std::vector<record> reference = input;
        reference_sort(reference.data(), reference.data() + n);
        ASSERT_EQ(ours, reference);

        // Only the sign of a comparison counts.
        std::vector<record> wide = input;
        ASSERT_EQ(sort_records(wide, by_key_wide), 0u);
        ASSERT_EQ(wide, reference);
    }
}

// gtest takes the shape's name as part of the test name, so names must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Inputs, SortShapes, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Sort, AllEqualElementsComeOutAsAPermutationNotInTheirOrder) {
    std::vector<record> v = all_equal(6);
    ASSERT_EQ(qvsl_sort(v.data(), 6, sizeof(record), by_key, nullptr), 0u);
    std::vector<int32_t> ids;
    for (const record& r : v) ids.push_back(r.id);
    // Each pass exchanges the first record with the last one of the range and then drops that last
    // place: 0 1 2 3 4 5 becomes 5 1 2 3 4 0, then 4 1 2 3 5 0, and so on down to 1 2 3 4 5 0.
    EXPECT_EQ(ids, (std::vector<int32_t>{1, 2, 3, 4, 5, 0}));
}

TEST(Sort, MissingElementsOrCompareFunctionAreInvalidAndNotReported) {
    qvsl_error_hook = note_hook;
    // Package 15 is the 0x0F in the code. With hook and error bit both in place, silence means
    // that nothing was reported, not that it was filtered out.
    qvsl_log_package_flags[15] = QVSL_LOG_LEVEL_ERROR;
    record r[2] = {{2, 0}, {1, 1}};
    EXPECT_EQ(qvsl_sort(nullptr, 2, sizeof(record), by_key, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_sort(r, 2, sizeof(record), nullptr, nullptr), kInvalidArg);
    // A null element pointer is refused even for a count of zero, which is why sort_records passes
    // a placeholder for empty vectors.
    EXPECT_EQ(qvsl_sort(nullptr, 0, sizeof(record), by_key, nullptr), kInvalidArg);
    EXPECT_EQ(g_hook_code, 0u);
    qvsl_error_hook = nullptr;
    qvsl_log_package_flags[15] = 0;

    EXPECT_EQ(qvsl_sort(r, 0, sizeof(record), by_key, nullptr), 0u);
    EXPECT_EQ(qvsl_sort(r, 1, sizeof(record), by_key, nullptr), 0u);
    // An element size of zero is accepted and changes nothing, so the two records are still out of
    // order in the next check.
    EXPECT_EQ(qvsl_sort(r, 2, 0, by_key, nullptr), 0u);
    EXPECT_EQ(r[0], (record{2, 0}));
    ASSERT_EQ(qvsl_sort(r, 2, sizeof(record), by_key, nullptr), 0u);
    EXPECT_EQ(r[0], (record{1, 1}));
}

TEST(Sort, PassesTheContextAndServesAnyElementSize) {
    // Elements of odd sizes, keyed by their first four bytes, with every other
    // byte a pattern of the element's id that must travel with it.
    for (uint32_t size : {4u, 5u, 7u, 8u, 12u, 16u, 24u, 33u, 100u}) {
        SCOPED_TRACE("element size " + std::to_string(size));
        constexpr uint32_t kCount = 500;
        std::vector<unsigned char> bytes(static_cast<size_t>(size) * kCount);
        std::mt19937 gen(size);
        for (uint32_t i = 0; i < kCount; ++i) {
            unsigned char* e = &bytes[static_cast<size_t>(i) * size];
            // 500 elements share 50 keys, so ties are frequent.
            const int32_t key = static_cast<int32_t>(gen() % 50);
            std::memcpy(e, &key, 4);
            for (uint32_t b = 4; b < size; ++b) e[b] = static_cast<unsigned char>(i * 31 + b);
        }
        uint32_t calls = 0;
        auto compare = [](const void* a, const void* b, void* context) -> int32_t {
            ++*static_cast<uint32_t*>(context);
            int32_t x, y;
            // Elements of 5, 7 or 33 bytes leave most keys misaligned for an int32_t, so they are
            // copied out instead of read through a cast pointer.
            std::memcpy(&x, a, 4);
            std::memcpy(&y, b, 4);
            return (x > y) - (x < y);
        };
        ASSERT_EQ(qvsl_sort(bytes.data(), kCount, size, compare, &calls), 0u);
        EXPECT_GT(calls, 0u);
        int32_t previous = INT32_MIN;
        for (uint32_t i = 0; i < kCount; ++i) {
            const unsigned char* e = &bytes[static_cast<size_t>(i) * size];
            int32_t key;
            std::memcpy(&key, e, 4);
            ASSERT_LE(previous, key) << "at " << i;
            previous = key;
            if (size > 4) {
                // Recover the id from the first payload byte, then check the rest.
                uint32_t id = 0;
                while (id < kCount && static_cast<unsigned char>(id * 31 + 4) != e[4]) ++id;
                bool intact = false;
                // Multiplying by 31 is one-to-one modulo 256, so the first payload byte fits a
                // single id below 256. Ids 256 apart, such as 3 and 259, have the same payload.
                for (uint32_t candidate = id; candidate < kCount && !intact; candidate += 256) {
                    intact = true;
                    for (uint32_t b = 4; b < size; ++b)
                        intact = intact && e[b] == static_cast<unsigned char>(candidate * 31 + b);
                }
                ASSERT_TRUE(intact) << "element " << i << " was torn";
            }
        }
    }
}

namespace {

// Carries the input to the thread and the result back. The vector is borrowed, and the result may
// be read once the thread has been joined.
struct deep_job {
    std::vector<record>* data;
    qvsl_error_code result;
};

}  // namespace

TEST(Sort, StackStaysShallowWhereTheLeftPartIsAlwaysTheLarger) {
    // With the largest element first at every step, sorting the left part by
    // recursion would nest once per element: far beyond this thread's stack.
    ASSERT_EQ(qvsl_thread_initialize(), 0u);
    std::vector<record> data = largest_first(12000);
    // The result starts as a nonzero value, so a thread that never ran the sort cannot pass for a
    // success.
    deep_job job{&data, 1};
    qvsl_thread* thread = nullptr;
    auto run = [](void* arg) {
        auto* j = static_cast<deep_job*>(arg);
        j->result = qvsl_sort(j->data->data(), static_cast<uint32_t>(j->data->size()), sizeof(record), by_key, nullptr);
    };
    // 256 KiB over 12000 elements is about 21 bytes for each nested call, less than a call frame
    // with its arguments needs.
    ASSERT_EQ(qvsl_thread_create(run, 256 * 1024, &job, &thread), 0u);
    // job and data live on this stack and are used by the thread, so the join has to come before
    // they are read or go out of scope.
    ASSERT_EQ(qvsl_thread_join(thread, QVSL_THREAD_INFINITE), 0u);
    EXPECT_EQ(job.result, 0u);
    EXPECT_TRUE(std::is_sorted(data.begin(), data.end(), [](const record& a, const record& b) { return a.key < b.key; }));
    EXPECT_EQ(qvsl_thread_shutdown(), 0u);
}
