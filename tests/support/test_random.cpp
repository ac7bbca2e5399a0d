/*
 * Checks the small seeded generator, the package's reference count and the system-backed random
 * bytes. The generator tests need no initialization, while filling a buffer is refused until the
 * package is started. For the byte tests the fixture installs a hook that stores the last reported
 * code and source in globals, and removes it afterwards so other tests do not report into it.
 */
#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>

#include "qvsl_log.h"
#include "qvsl_random.h"

namespace {

constexpr qvsl_error_code kInvalidArg = 0x900A0001u;
constexpr qvsl_error_code kNotInitialized = 0x900A0007u;

std::string g_reported_source;
qvsl_error_code g_reported_code = 0;

qvsl_error_code record(uint32_t, const char* source, qvsl_error_code code, const char*, ...) {
    g_reported_source = source;
    g_reported_code = code;
    return code;
}

class RandomBytes : public ::testing::Test {
protected:
    void SetUp() override {
        g_reported_code = 0;
        qvsl_error_hook = record;
        // Package 10 is the 0x0A in the error codes above. Without its error bit the hook would
        // stay silent and the report checks would fail.
        qvsl_log_package_flags[10] = QVSL_LOG_LEVEL_ERROR;
    }
    void TearDown() override {
        qvsl_error_hook = nullptr;
        qvsl_log_package_flags[10] = 0;
    }
};

}  // namespace

TEST(RandomRand, FollowsTheLinearCongruentialSequence) {
    uint32_t state = 0;
    // From state 0 the new state is 0 * 214013 + 2531011, and its upper half, 2531011 >> 16, is
    // 38.
    EXPECT_EQ(qvsl_random_rand(&state), 38u);
    EXPECT_EQ(state, 2531011u);
    EXPECT_EQ(qvsl_random_rand(&state), 7719u);
    // The sum wraps modulo 2^32 to 505908858, whose upper half is the 7719 drawn above.
    EXPECT_EQ(state, 2531011u * 214013u + 2531011u);

    // The top bit of the state never reaches the result.
    state = 0x7FFFFFFFu;
    for (int i = 0; i < 1000; ++i) EXPECT_LE(qvsl_random_rand(&state), 32767u);
}

TEST(RandomRand, ANullStateUsesThePackagesOwnWordSeededWith0x12345678) {
    uint32_t mirror = 0x12345678u;
    // Both sequences agree as long as nothing in this process has drawn from the null state
    // before; an earlier draw would put the package's word ahead of the mirror.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(qvsl_random_rand(nullptr), qvsl_random_rand(&mirror)) << "draw " << i;
}

TEST(RandomLifeCycle, CountsReferencesOnly) {
    ASSERT_EQ(qvsl_random_init_count(), 0u);
    // A shutdown without a reference is refused and must not push the count below zero, or the
    // count of 2 further down would be off.
    EXPECT_EQ(qvsl_random_shutdown(), QVSL_NOT_INITIALIZED);
    EXPECT_EQ(qvsl_random_initialize(), 0u);
    EXPECT_EQ(qvsl_random_initialize(), 0u);
    EXPECT_EQ(qvsl_random_init_count(), 2u);
    EXPECT_EQ(qvsl_random_shutdown(), 0u);
    EXPECT_EQ(qvsl_random_shutdown(), 0u);
    EXPECT_EQ(qvsl_random_init_count(), 0u);
    EXPECT_EQ(qvsl_random_shutdown(), QVSL_NOT_INITIALIZED);
}

TEST_F(RandomBytes, NeedThePackageAndReportTheirErrors) {
    std::array<unsigned char, 8> buffer{};
    ASSERT_EQ(qvsl_random_init_count(), 0u);
    g_reported_code = 0;
    EXPECT_EQ(qvsl_random_bytes(buffer.data(), buffer.size()), kNotInitialized);
    EXPECT_EQ(g_reported_code, 0u);  // the initialization check answers without the hook

    ASSERT_EQ(qvsl_random_initialize(), 0u);
    EXPECT_EQ(qvsl_random_bytes(nullptr, 8), kInvalidArg);
    EXPECT_EQ(g_reported_code, kInvalidArg);
    EXPECT_EQ(g_reported_source, "qvsl_random_common");
    g_reported_code = 0;
    EXPECT_EQ(qvsl_random_bytes(buffer.data(), 0), kInvalidArg);
    EXPECT_EQ(g_reported_code, kInvalidArg);
    EXPECT_EQ(qvsl_random_shutdown(), 0u);
}

TEST_F(RandomBytes, FillTheWholeBufferWithFreshBytes) {
    ASSERT_EQ(qvsl_random_initialize(), 0u);
    // Two draws of 64 bytes agreeing, or one being all zero, has odds of 2^-512.
    std::array<unsigned char, 65> first{}, second{};
    EXPECT_EQ(qvsl_random_bytes(first.data(), 64), 0u);
    EXPECT_EQ(qvsl_random_bytes(second.data(), 64), 0u);
    EXPECT_NE(first, second);
    EXPECT_NE(first, decltype(first){});
    // The array has one byte more than was asked for, and that byte must keep its initial zero.
    EXPECT_EQ(first[64], 0) << "wrote past the size";
    // An odd size larger than one kernel call would commonly serve.
    std::array<unsigned char, 4099> big{};
    EXPECT_EQ(qvsl_random_bytes(big.data(), big.size()), 0u);
    unsigned zeros = 0;
    // A random tail of 64 bytes has 64 / 256 = 0.25 zero bytes on average, while an unfilled one
    // has 64, so a limit of 16 separates the two clearly.
    for (unsigned char b : std::span(big).last(64)) zeros += b == 0;
    EXPECT_LT(zeros, 16u) << "the tail was not filled";
    EXPECT_EQ(qvsl_random_shutdown(), 0u);
    EXPECT_EQ(g_reported_code, 0u);
}
