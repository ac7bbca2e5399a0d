/*
 * Tests how the utility package starts and stops, and how it describes a checksum type as text.
 * Every test manages the package's references itself, as there is no fixture, and must end with as
 * many shutdowns as successful initializes. Allocation failures are switched on by
 * qvsl_memory_fail_after and switched off again with -1.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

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
    // One of the two references is still held, so the lock must survive the first shutdown and go
    // only with the second.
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
    // A failed initialize has to undo what it already took: its own count stays 0 and both
    // dependencies return to their starting counts.
    EXPECT_EQ(qvsl_utils_init_count(), 0u);
    EXPECT_EQ(qvsl::utility_lock(), nullptr);
    EXPECT_EQ(qvsl_memory_init_count(), memory);
    EXPECT_EQ(qvsl_string_init_count(), string);
}

TEST(UtilityPackage, ChecksumTypeText) {
    ASSERT_EQ(qvsl_utils_initialize(), 0u);
    // Null and empty names select the default, qv-crc32, and letter case is ignored. The name must
    // match as a whole, so a trailing space makes it unknown, which is still a success with its
    // own text.
    static constexpr std::pair<const char*, const char*> kRows[] = {
        {nullptr, "checksum type qv-crc32"}, {"", "checksum type qv-crc32"},
        {"qv-crc32", "checksum type qv-crc32"}, {"QV-CRC32", "checksum type qv-crc32"},
        {"qv-md5", "checksum type qv-md5"},    {"QV-MD5", "checksum type qv-md5"},
        {"sha1", "unknown checksum type"},      {"qv-md5 ", "unknown checksum type"},
    };
    const char data[] = "the bytes are not read";
    for (const auto& [name, expected] : kRows) {
        char* text = nullptr;
        ASSERT_EQ(qvsl_utils_checksum_type(name, data, sizeof data, &text), 0u) << (name ? name : "(null)");
        EXPECT_STREQ(text, expected);
        // Each call allocates a new text that the caller has to free.
        EXPECT_EQ(qvsl_memory_free(text), 0u);
    }
    EXPECT_EQ(qvsl_utils_shutdown(), 0u);
}

TEST(UtilityPackage, ChecksumTypeRefusals) {
    // Set up before the package is initialized, so that a report from the first refusal would be
    // caught.
    qvsl_test::error_capture capture({15});
    const char data[] = "x";
    char* text = nullptr;
    EXPECT_EQ(qvsl_utils_checksum_type("qv-md5", data, 1, &text), 0x900F0007u);
    EXPECT_TRUE(capture.codes().empty());  // the initialization check does not report

    ASSERT_EQ(qvsl_utils_initialize(), 0u);
    EXPECT_EQ(qvsl_utils_checksum_type("qv-md5", nullptr, 1, &text), 0x900F0001u);
    EXPECT_EQ(qvsl_utils_checksum_type("qv-md5", data, 0, &text), 0x900F0001u);
    EXPECT_EQ(qvsl_utils_checksum_type("qv-md5", data, 1, nullptr), 0x900F0001u);
    qvsl_memory_fail_after(0);
    EXPECT_EQ(qvsl_utils_checksum_type("qv-md5", data, 1, &text), 0x900F0002u);
    qvsl_memory_fail_after(-1);
    EXPECT_EQ(text, nullptr);
    // The codes appear in call order: three bad arguments, then the failed allocation.
    EXPECT_EQ(capture.codes(), (std::vector<qvsl_error_code>{0x900F0001u, 0x900F0001u, 0x900F0001u, 0x900F0002u}));
    EXPECT_EQ(capture.all().front().source, "qvsl_utils");
    EXPECT_EQ(qvsl_utils_shutdown(), 0u);
}
