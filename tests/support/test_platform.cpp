#include <gtest/gtest.h>

#include <set>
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
