/*
 * Encodes and decodes from six threads at once, each with its own key and its own letter in the
 * text, so data crossing over would fail the comparison. The package is started once before the
 * threads and shut down after the join. Workers report through an atomic counter that is read when
 * they have finished.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qvsl_dataencode.h"

// The envelope and the stream keep no shared state beyond the package count:
// threads encode and decode at once, each seeing only its own data.
TEST(DataEncodeThreads, ManyThreadsEncodeAndDecodeAtOnce) {
    ASSERT_EQ(qvsl_dataencode_initialize(), 0u);
    constexpr int kThreads = 6;
    constexpr int kRounds = 150;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            const std::string key = "key of thread " + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                std::string text = "<ITEM THREAD=\"" + std::to_string(t) + "\">";
                text.append(static_cast<size_t>(50 + i * 7), static_cast<char>('a' + t));
                // Goes through plain, encrypted, compressed and both in turn, while the run of
                // letters grows from 50 to 1093 bytes.
                const auto flags = static_cast<uint8_t>(i % 4);
                void* envelope = nullptr;
                uint32_t envelope_size = 0;
                void* plain = nullptr;
                uint32_t plain_size = 0;
                // The chain stops at the first failure, so a failed encode is not decoded and a
                // round counts at most once. The pointers start as null, which the free call
                // accepts, so both can be released either way.
                if (qvsl_dataencode_encode(text.data(), uint32_t(text.size()), &envelope, &envelope_size, flags,
                                           key.data(), uint32_t(key.size())) != 0 ||
                    qvsl_dataencode_decode(envelope, envelope_size, &plain, &plain_size, key.data(),
                                           uint32_t(key.size())) != 0 ||
                    std::string(static_cast<char*>(plain), plain_size) != text)
                    ++failures;
                qvsl_dataencode_free(envelope);
                qvsl_dataencode_free(plain);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(qvsl_dataencode_shutdown(), 0u);
}
