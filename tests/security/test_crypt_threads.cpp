/*
 * Seals and opens random messages in every scheme from six threads at once. The main thread starts
 * the library and makes one key pair per scheme, and the workers share these read-only; the one
 * thing they write in common is an atomic failure counter. Each round picks a scheme, seals under
 * the public text, opens with the matching key and compares the bytes. The workers must be joined
 * before the counter is read and the library is shut down.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "crypt_test_support.h"

// The schemes keep their state in each call's context: threads seal and open
// at once in every scheme, each seeing only its own data.
TEST(CryptThreads, ManyThreadsSealAndOpenAtOnce) {
    ASSERT_EQ(qvsl_crypt_initialize(), 0u);
    std::vector<qvsl_test::key_pair> pairs;
    // Pushed in the order of kAllSchemes, so one index picks both a scheme and its key pair.
    for (const qvsl_test::scheme_version& s : qvsl_test::kAllSchemes) pairs.push_back(qvsl_test::generate(s.scheme, s.version));
    constexpr int kThreads = 6;
    constexpr int kRounds = 40;  // each thread passes every scheme five times
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &pairs, &failures] {
            for (int i = 0; i < kRounds; ++i) {
                // Adding t starts each thread one scheme further on, so in a given round
                // neighbouring threads work in different schemes.
                const size_t which = static_cast<size_t>(t + i) % pairs.size();
                const qvsl_test::scheme_version& s = qvsl_test::kAllSchemes[which];
                // Lengths run from 20 to 1229 bytes. As i stays below 100, t * 100 + i gives no
                // two rounds the same seed, so data leaking between threads would show as a
                // mismatch.
                const qvsl_test::bytes data = qvsl_test::random_bytes(static_cast<size_t>(20 + i * 31), uint32_t(t * 100 + i));
                qvsl_test::crypt_result sealed, opened;
                qvsl_test::seal_with(s.scheme, s.version, pairs[which].public_text, data, sealed);
                if (sealed.code != 0) {
                    ++failures;
                    continue;
                }
                qvsl_test::open_with(s.scheme, s.version, qvsl_test::opening_key(s.scheme, pairs[which]), sealed.data(),
                                     opened);
                if (opened.code != 0 || opened.data() != data) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(qvsl_crypt_shutdown(), 0u);
}
