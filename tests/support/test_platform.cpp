#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "platform/qvsl_platform.h"

TEST(Platform, RandomBytesFillLargeAndSmallBuffers) {
    // Sizes around getrandom's per-call limit prove the loop completes them.
    for (size_t size : {size_t{1}, size_t{16}, size_t{33} << 20}) {
        std::vector<unsigned char> a(size, 0), b(size, 0);
        ASSERT_TRUE(qvsl::platform::random_bytes(a.data(), a.size()));
        ASSERT_TRUE(qvsl::platform::random_bytes(b.data(), b.size()));
        if (size >= 16) {
            EXPECT_NE(a, b);
        }
        if (size > 1000) {
            std::set<unsigned char> seen(a.end() - 4096, a.end());
            EXPECT_GT(seen.size(), 200u);  // the tail was written, not left zero
        }
    }
    EXPECT_TRUE(qvsl::platform::random_bytes(nullptr, 0));
}

TEST(Platform, ClocksRunForwardAndTheWallClockIsOnTheFileTimeScale) {
    namespace pf = qvsl::platform;
    EXPECT_GT(pf::performance_frequency(), 0u);
    uint64_t last = pf::performance_counter();
    for (int i = 0; i < 1000; ++i) {
        const uint64_t now = pf::performance_counter();
        ASSERT_GE(now, last);
        last = now;
    }
    // 100-ns intervals since 1601: the Unix epoch sits 116444736000000000 in.
    const uint64_t before = static_cast<uint64_t>(std::time(nullptr));
    const uint64_t file_time = pf::system_time_100ns();
    const uint64_t after = static_cast<uint64_t>(std::time(nullptr));
    const uint64_t seconds = (file_time - 116444736000000000u) / 10000000u;
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

TEST(Platform, LocalTimeNowMatchesTheCLibrary) {
    qvsl::platform::calendar_time now{};
    ASSERT_TRUE(qvsl::platform::local_time_now(&now));
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ASSERT_NE(localtime_r(&t, &local), nullptr);
    EXPECT_EQ(now.year, local.tm_year + 1900);
    EXPECT_EQ(now.month, local.tm_mon);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_LT(now.hour, 24);
    EXPECT_LT(now.minute, 60);
}

TEST(Platform, ProcessorNameIsCutToTheBuffer) {
    char full[1024];
    if (!qvsl::platform::processor_name(full, sizeof full)) GTEST_SKIP() << "no processor name on this system";
    EXPECT_NE(full[0], '\0');
    EXPECT_EQ(std::strchr(full, '\n'), nullptr);
    char small[5];
    ASSERT_TRUE(qvsl::platform::processor_name(small, sizeof small));
    EXPECT_EQ(std::string(small), std::string(full).substr(0, 4));
    EXPECT_FALSE(qvsl::platform::processor_name(small, 0));
}
