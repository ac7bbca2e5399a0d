/*
 * Checks how an environment variable is read into a caller's buffer and what the process package
 * holds while it runs. The fixture starts the package before each of its tests and removes the
 * variables it set before shutting down, since the environment outlives a single test. Successful
 * reads, a variable that is not set, sizes at the limit and refused arguments are told apart by
 * the returned code, the buffer and the captured reports. The life-cycle test works without the
 * fixture because it must begin with the package not initialized.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "error_capture.h"
#include "os_support.h"
#include "qvsl_memory.h"
#include "qvsl_process.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"

namespace {

constexpr qvsl_error_code kInvalidArg = 0x901E0001u;
// The leading digit is 1 where the errors have 9, which marks a warning. The package number is
// 0x1E (30) in both kinds.
constexpr qvsl_error_code kNotSet = 0x101E0003u;
constexpr qvsl_error_code kNotInitialized = 0x901E0007u;
// This code carries package number 5, the same value test_string.cpp expects from the string
// package, so a capture must list 5 as well as 30 to see it.
constexpr qvsl_error_code kBufferTooSmall = 0x90050008u;

class ProcessEnvironment : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qvsl_process_initialize(), 0u); }
    void TearDown() override {
        for (const auto& name : set_) qvsl_test::unset_env(name);
        EXPECT_EQ(qvsl_process_shutdown(), 0u);
    }
    // A failed ASSERT in a helper leaves the helper alone: the name is then not recorded for
    // TearDown, and the calling test carries on.
    void set(const std::string& name, const std::string& value) {
        ASSERT_TRUE(qvsl_test::set_env(name, value));
        set_.push_back(name);
    }

private:
    std::vector<std::string> set_;
};

}  // namespace

TEST_F(ProcessEnvironment, ReadsValuesAsTheyAreSet) {
    set("QVSL_TEST_PLAIN", "hello");
    set("QVSL_TEST_EMPTY", "");
    set("QVSL_TEST_UTF8", "caf\xc3\xa9 \xe2\x82\xac");
    char value[64] = "untouched";
    ASSERT_EQ(qvsl_process_getenv("QVSL_TEST_PLAIN", value, sizeof value), 0u);
    EXPECT_STREQ(value, "hello");
    // The buffer still holds "hello", so an empty result proves that a terminator was written for
    // the empty value.
    ASSERT_EQ(qvsl_process_getenv("QVSL_TEST_EMPTY", value, sizeof value), 0u);
    EXPECT_STREQ(value, "");
    ASSERT_EQ(qvsl_process_getenv("QVSL_TEST_UTF8", value, sizeof value), 0u);
    EXPECT_STREQ(value, "caf\xc3\xa9 \xe2\x82\xac");
}

TEST_F(ProcessEnvironment, UnsetVariableIsAnUnreportedWarning) {
    qvsl_test::error_capture capture({5, 30});
    qvsl_test::unset_env("QVSL_TEST_NEVER_SET");
    char value[16] = "untouched";
    EXPECT_EQ(qvsl_process_getenv("QVSL_TEST_NEVER_SET", value, sizeof value), kNotSet);
    // A variable that is not set leaves the destination as it was, so a caller can put a default
    // there beforehand.
    EXPECT_STREQ(value, "untouched");
    EXPECT_TRUE(capture.codes().empty());
}

// The value and its terminator must fit with a byte to spare.
TEST_F(ProcessEnvironment, LongValueNeedsRoomForItAndASpareByte) {
    const std::string long_value(400, 'v');
    set("QVSL_TEST_LONG", long_value);
    qvsl_test::error_capture capture({5, 30});
    std::vector<char> dest(1000, 'x');
    ASSERT_EQ(qvsl_process_getenv("QVSL_TEST_LONG", dest.data(), 1000), 0u);
    EXPECT_EQ(std::string(dest.data()), long_value);
    // 400 characters, the terminator and the spare byte make 402. One byte less is refused even
    // though the text and its terminator would fit in 401.
    EXPECT_EQ(qvsl_process_getenv("QVSL_TEST_LONG", dest.data(), 402), 0u);
    EXPECT_EQ(qvsl_process_getenv("QVSL_TEST_LONG", dest.data(), 401), kBufferTooSmall);
    EXPECT_EQ(qvsl_process_getenv("QVSL_TEST_LONG", dest.data(), 400), kBufferTooSmall);
    // Two reports for four calls: the reads with 1000 and 402 bytes succeed and add nothing.
    EXPECT_EQ(capture.codes(), (std::vector<qvsl_error_code>{kBufferTooSmall, kBufferTooSmall}));
    EXPECT_EQ(capture.all().front().source, "qvsl_process_init");

    set("QVSL_TEST_EMPTY", "");
    EXPECT_EQ(qvsl_process_getenv("QVSL_TEST_EMPTY", dest.data(), 1), kBufferTooSmall);
    EXPECT_EQ(qvsl_process_getenv("QVSL_TEST_EMPTY", dest.data(), 2), 0u);
}

TEST_F(ProcessEnvironment, BadArgumentsAreRefusedAndReported) {
    set("QVSL_TEST_PLAIN", "hello");
    qvsl_test::error_capture capture({30});
    char value[16];
    EXPECT_EQ(qvsl_process_getenv(nullptr, value, sizeof value), kInvalidArg);
    EXPECT_EQ(qvsl_process_getenv("", value, sizeof value), kInvalidArg);
    EXPECT_EQ(qvsl_process_getenv("QVSL_TEST_PLAIN", nullptr, sizeof value), kInvalidArg);
    EXPECT_EQ(qvsl_process_getenv("QVSL_TEST_PLAIN", value, 0), kInvalidArg);
    // Undecodable in the string package's reading: a stray continuation byte,
    // a cut-off sequence, a 4-byte form.
    for (const char* name : {"QVSL\x80", "QVSL\xc3", "QVSL\xf0\x9f\x98\x80"})
        EXPECT_EQ(qvsl_process_getenv(name, value, sizeof value), kInvalidArg);
    // Four bad argument combinations and three undecodable names give seven reports, one for each
    // call.
    EXPECT_EQ(capture.codes(), (std::vector<qvsl_error_code>(7, kInvalidArg)));
}

TEST(ProcessLifeCycle, GetenvNeedsThePackageAndItsReferencesAreCounted) {
    qvsl_test::error_capture capture({30});
    qvsl_test::set_env("QVSL_TEST_PLAIN", "hello");
    char value[16];
    EXPECT_EQ(qvsl_process_getenv("QVSL_TEST_PLAIN", value, sizeof value), kNotInitialized);
    EXPECT_TRUE(capture.codes().empty());  // the initialization check does not report

    // Counts are compared with their values before the call, as other holders may already have
    // references.
    const uint32_t memory = qvsl_memory_init_count();
    const uint32_t threads = qvsl_thread_init_count();
    const uint32_t string = qvsl_string_init_count();
    ASSERT_EQ(qvsl_process_initialize(), 0u);
    EXPECT_EQ(qvsl_process_init_count(), 1u);
    // Greater, not exactly one more: the string package started along with this one takes a memory
    // reference of its own.
    EXPECT_GT(qvsl_memory_init_count(), memory);
    EXPECT_EQ(qvsl_thread_init_count(), threads + 1);
    EXPECT_EQ(qvsl_string_init_count(), string + 1);
    EXPECT_EQ(qvsl_process_getenv("QVSL_TEST_PLAIN", value, sizeof value), 0u);
    EXPECT_EQ(qvsl_process_shutdown(), 0u);
    EXPECT_EQ(qvsl_memory_init_count(), memory);
    EXPECT_EQ(qvsl_thread_init_count(), threads);
    EXPECT_EQ(qvsl_string_init_count(), string);
    EXPECT_EQ(qvsl_process_shutdown(), QVSL_NOT_INITIALIZED);
    qvsl_test::unset_env("QVSL_TEST_PLAIN");
}
