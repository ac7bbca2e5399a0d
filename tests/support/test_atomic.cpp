/*
 * Checks the atomic word operations first on one thread, for null handling and arithmetic, and
 * then under contention. The threaded tests update a plain counter under a lock, so a lock that
 * let two threads in would lose updates and leave the total short. Totals are read after all
 * threads are joined.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "qvsl_atomic.h"

TEST(Atomic, EveryOperationRefusesNull) {
    constexpr qvsl_error_code kNull = 0x901F0001u;
    // A value no operation would produce by chance here, so the last check shows that refused
    // calls leave the output alone.
    uint32_t out = 77;
    EXPECT_EQ(qvsl_atomic_spinlock(nullptr), kNull);
    EXPECT_EQ(qvsl_atomic_spinunlock(nullptr), kNull);
    EXPECT_EQ(qvsl_atomic_set(nullptr, 1), kNull);
    EXPECT_EQ(qvsl_atomic_add(nullptr, 1), kNull);
    EXPECT_EQ(qvsl_atomic_read(nullptr, &out), kNull);
    EXPECT_EQ(qvsl_atomic_increment(nullptr, &out), kNull);
    EXPECT_EQ(qvsl_atomic_decrement(nullptr, &out), kNull);
    EXPECT_EQ(out, 77u);
}

TEST(Atomic, Operations) {
    uint32_t word = 0, out = 0;
    EXPECT_EQ(qvsl_atomic_set(&word, 5), 0u);
    EXPECT_EQ(qvsl_atomic_add(&word, -2), 0u);
    EXPECT_EQ(qvsl_atomic_read(&word, &out), 0u);
    EXPECT_EQ(out, 3u);
    // The output is optional, while the word itself is not.
    EXPECT_EQ(qvsl_atomic_read(&word, nullptr), 0u);
    EXPECT_EQ(qvsl_atomic_increment(&word, &out), 0u);
    EXPECT_EQ(out, 4u);
    EXPECT_EQ(qvsl_atomic_increment(&word, nullptr), 0u);  // still counts
    EXPECT_EQ(word, 5u);
    EXPECT_EQ(qvsl_atomic_decrement(&word, &out), 0u);
    EXPECT_EQ(out, 4u);
    EXPECT_EQ(qvsl_atomic_decrement(&word, nullptr), 0u);
    EXPECT_EQ(word, 3u);
    word = 0;
    EXPECT_EQ(qvsl_atomic_decrement(&word, &out), 0u);  // wraps as a 32-bit word
    EXPECT_EQ(out, 0xFFFFFFFFu);
}

TEST(Atomic, SpinLockExcludesAndCountersDoNotLoseUpdates) {
    uint32_t lock = 0, counter = 0, guarded = 0;
    constexpr int kThreads = 8, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                EXPECT_EQ(qvsl_atomic_increment(&counter, nullptr), 0u);
                // Every 50th round takes the lock: 2000 / 50 = 40 times a thread, 320 in all,
                // against 16000 increments.
                if (i % 50 == 0) {
                    EXPECT_EQ(qvsl_atomic_spinlock(&lock), 0u);
                    const uint32_t seen = guarded;
                    // Yielding between the read and the write widens the window in which a second
                    // holder would overwrite this update.
                    std::this_thread::yield();
                    guarded = seen + 1;
                    qvsl_atomic_spinunlock(&lock);
                }
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, uint32_t{kThreads * kRounds});
    EXPECT_EQ(guarded, uint32_t{kThreads * (kRounds / 50)});
    EXPECT_EQ(lock, 0u);
}

TEST(Atomic, ShortLockExcludesUnderContention) {
    // More threads than the spin covers, so some waits go on to yield.
    constexpr int kThreads = 16, kRounds = 5000;
    qvsl::short_lock lock;
    uint64_t guarded = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // The guard lives for one round, so the lock is released before the next one; 16 *
                // 5000 rounds must give 80000.
                qvsl::short_lock_guard guard(lock);
                const uint64_t seen = guarded;
                if (i % 100 == 0) std::this_thread::yield();  // a holder that loses the processor
                guarded = seen + 1;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(guarded, uint64_t{kThreads} * kRounds);
}
