/*
 * Checks the memory package: its reference count, allocation, reallocation, copying, filling,
 * comparing and forced allocation failures. The count and the failure setting are shared by the
 * whole process, so a test that changes them puts them back: shutdowns match initializes, and
 * qvsl_memory_fail_after(-1) ends the failures.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "qvsl_memory.h"

TEST(Memory, LifeCycleCountsReferences) {
    const uint32_t before = qvsl_memory_init_count();
    EXPECT_EQ(qvsl_memory_initialize(), 0u);
    EXPECT_EQ(qvsl_memory_initialize(), 0u);
    EXPECT_EQ(qvsl_memory_init_count(), before + 2);
    EXPECT_EQ(qvsl_memory_shutdown(), 0u);
    EXPECT_EQ(qvsl_memory_shutdown(), 0u);
    EXPECT_EQ(qvsl_memory_init_count(), before);
    // With an earlier count above zero, this extra shutdown would succeed and take away a
    // reference held elsewhere.
    if (before == 0) {
        EXPECT_EQ(qvsl_memory_shutdown(), QVSL_NOT_INITIALIZED);
    }
}

TEST(Memory, WorksWithoutInitialize) {
    // The test proves something only while nobody holds the package, so it stops here otherwise.
    ASSERT_EQ(qvsl_memory_init_count(), 0u);
    void* block = qvsl_memory_alloc(16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(qvsl_memory_free(block), 0u);
    EXPECT_EQ(qvsl_memory_free(nullptr), 0u);
    // A zero-byte request still gives a block that free accepts.
    void* empty = qvsl_memory_alloc(0);
    EXPECT_NE(empty, nullptr);
    qvsl_memory_free(empty);
}

TEST(Memory, ReallocAllocatesGrowsAndFrees) {
    auto* block = static_cast<char*>(qvsl_memory_realloc(nullptr, 4));
    ASSERT_NE(block, nullptr);
    // Four bytes include the terminator, which the string check after growing depends on.
    std::memcpy(block, "abc", 4);
    block = static_cast<char*>(qvsl_memory_realloc(block, 1 << 20));
    ASSERT_NE(block, nullptr);
    EXPECT_STREQ(block, "abc");
    EXPECT_EQ(qvsl_memory_realloc(block, 0), nullptr);  // freed: the leak checker would say otherwise
}

TEST(Memory, FailedReallocKeepsTheOldBlock) {
    auto* block = static_cast<char*>(qvsl_memory_alloc(8));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "kept", 5);
    // Zero successes are left, so both the realloc and the alloc below fail.
    qvsl_memory_fail_after(0);
    EXPECT_EQ(qvsl_memory_realloc(block, 4096), nullptr);
    EXPECT_EQ(qvsl_memory_alloc(1), nullptr);
    qvsl_memory_fail_after(-1);
    EXPECT_STREQ(block, "kept");
    // The failed realloc left ownership here, so the old block still has to be freed.
    qvsl_memory_free(block);
}

TEST(Memory, FailureSeamCountsSuccessesFirst) {
    qvsl_memory_fail_after(2);
    void* a = qvsl_memory_alloc(1);
    void* b = qvsl_memory_alloc(1);
    void* c = qvsl_memory_alloc(1);
    // Switched off before the checks; `d` then shows that allocation works again.
    qvsl_memory_fail_after(-1);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    void* d = qvsl_memory_alloc(1);
    EXPECT_NE(d, nullptr);
    for (void* p : {a, b, d}) qvsl_memory_free(p);
}

TEST(Memory, CopyMoveFill) {
    char buf[16] = "0123456789";
    // Copies "01234" over index 2 to 6. A plain forward byte copy would read bytes it had already
    // overwritten and give "0101010789".
    EXPECT_EQ(qvsl_memory_memmove(buf + 2, buf, 5), buf + 2);  // overlapping
    EXPECT_STREQ(buf, "0101234789");
    char dst[4] = {};
    EXPECT_EQ(qvsl_memory_memcpy(dst, "xyz", 4), dst);
    EXPECT_STREQ(dst, "xyz");
    // 0x141 keeps 0x41, the letter A.
    EXPECT_EQ(qvsl_memory_memset(dst, 0x141, 3), dst);  // only the low 8 bits count
    EXPECT_EQ(std::memcmp(dst, "AAA", 3), 0);
    EXPECT_EQ(qvsl_memory_memset(nullptr, 0, 10), nullptr);
    // Zero counts touch nothing, even through null pointers.
    EXPECT_EQ(qvsl_memory_memcpy(nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(qvsl_memory_memmove(nullptr, nullptr, 0), nullptr);
}

TEST(Memory, CompareIsUnsignedAndSaturated) {
    struct Case {
        const char* a;
        const char* b;
        size_t n;
        int16_t expected;
    };
    // Results are exactly -1, 0 or 1. 0x80 ranks above 0x7F only as an unsigned byte; as signed
    // char it would be -128 and rank below.
    const Case cases[] = {
        {"abc", "abd", 3, -1}, {"abd", "abc", 3, 1}, {"abc", "abc", 3, 0},
        {"\x80", "\x7F", 1, 1}, {"\x01", "\xFF", 1, -1}, {"a", "z", 0, 0},
        {"azz", "zaa", 3, -1},  // the first differing byte decides
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvsl_memory_memcmp(c.a, c.b, c.n), c.expected) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(qvsl_memory_memcmp(nullptr, nullptr, 0), 0);
}
