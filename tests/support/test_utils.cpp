#include <gtest/gtest.h>

#include <string>

#include "error_capture.h"
#include "qvsl_memory.h"
#include "qvsl_string.h"
#include "qvsl_utils.h"

TEST(UtilityPackage, LifeCycleHoldsMemoryAndStringAndTheLock) {
    const uint32_t memory = qvsl_memory_init_count();
    const uint32_t string = qvsl_string_init_count();
    EXPECT_EQ(qvsl::utility_lock(), nullptr);
    ASSERT_EQ(qvsl_utils_initialize(), 0u);
    ASSERT_EQ(qvsl_utils_initialize(), 0u);
    EXPECT_EQ(qvsl_utils_init_count(), 2u);
    EXPECT_NE(qvsl::utility_lock(), nullptr);
    EXPECT_EQ(qvsl_memory_init_count(), memory + 2);  // its own and the string package's
    EXPECT_EQ(qvsl_string_init_count(), string + 1);
    EXPECT_EQ(qvsl_utils_shutdown(), 0u);
    EXPECT_NE(qvsl::utility_lock(), nullptr);
    EXPECT_EQ(qvsl_utils_shutdown(), 0u);
    EXPECT_EQ(qvsl::utility_lock(), nullptr);
    EXPECT_EQ(qvsl_memory_init_count(), memory);
    EXPECT_EQ(qvsl_string_init_count(), string);
    EXPECT_EQ(qvsl_utils_shutdown(), QVSL_NOT_INITIALIZED);
}

TEST(UtilityPackage, InitializeFailsCleanlyWhenTheLockCannotBeMade) {
    const uint32_t memory = qvsl_memory_init_count();
    const uint32_t string = qvsl_string_init_count();
    qvsl_memory_fail_after(0);
    EXPECT_EQ(qvsl_utils_initialize(), QVSL_INIT_FAILED);
    qvsl_memory_fail_after(-1);
    EXPECT_EQ(qvsl_utils_init_count(), 0u);
    EXPECT_EQ(qvsl::utility_lock(), nullptr);
    EXPECT_EQ(qvsl_memory_init_count(), memory);
    EXPECT_EQ(qvsl_string_init_count(), string);
}
