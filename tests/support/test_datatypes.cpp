/*
 * Compares the reference counts of five packages before and after each call, to check that
 * datatypes takes the packages it needs with its first reference and releases them with its last.
 * Both tests give back every reference they take, because the counts belong to the whole process.
 */
#include <gtest/gtest.h>

#include "qvsl_datatypes.h"
#include "qvsl_memory.h"
#include "qvsl_random.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"

namespace {

// The defaulted comparison covers all five fields, so a single check notices a change in any
// count.
struct counts {
    uint32_t memory, threads, string, random, datatypes;
    bool operator==(const counts&) const = default;
};

counts now() {
    return {qvsl_memory_init_count(), qvsl_thread_init_count(), qvsl_string_init_count(), qvsl_random_init_count(),
            qvsl_datatypes_init_count()};
}

}  // namespace

TEST(DatatypesLifeCycle, TheFirstReferenceStartsMemoryThreadsStringAndRandomTheLastStopsThem) {
    // Holds only if nothing run earlier in this process still has a reference.
    ASSERT_EQ(now(), (counts{0, 0, 0, 0, 0}));
    EXPECT_EQ(qvsl_datatypes_shutdown(), QVSL_NOT_INITIALIZED);

    ASSERT_EQ(qvsl_datatypes_initialize(), 0u);
    // Memory is held three times: by this package, by threads and by string.
    EXPECT_EQ(now(), (counts{3, 1, 1, 1, 1}));
    ASSERT_EQ(qvsl_datatypes_initialize(), 0u);
    EXPECT_EQ(now(), (counts{3, 1, 1, 1, 2}));

    EXPECT_EQ(qvsl_datatypes_shutdown(), 0u);
    EXPECT_EQ(now(), (counts{3, 1, 1, 1, 1}));
    EXPECT_EQ(qvsl_datatypes_shutdown(), 0u);
    EXPECT_EQ(now(), (counts{0, 0, 0, 0, 0}));
    EXPECT_EQ(qvsl_datatypes_shutdown(), QVSL_NOT_INITIALIZED);
}

TEST(DatatypesLifeCycle, LeavesReferencesTakenElsewhereAlone) {
    ASSERT_EQ(qvsl_random_initialize(), 0u);
    ASSERT_EQ(qvsl_datatypes_initialize(), 0u);
    EXPECT_EQ(qvsl_random_init_count(), 2u);
    EXPECT_EQ(qvsl_datatypes_shutdown(), 0u);
    EXPECT_EQ(qvsl_random_init_count(), 1u);
    EXPECT_EQ(qvsl_random_shutdown(), 0u);
}
