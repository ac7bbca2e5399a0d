// Tables used by several threads at once; meant to run under ThreadSanitizer
// as well.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "container_fixture.h"
#include "qvsl_hashtable_internal.h"

using namespace container_test;

namespace {

// Hammers tables from several threads and counts each wrong answer in an atomic, which the main
// thread compares with zero once the threads have joined. Worker threads make no test assertions
// themselves; they only add to the count. Tables are filled before readers start, with values that
// carry their own key, so a reader can judge an answer without knowing what a writer has done so
// far. For on-demand tables, one helper fills the table and another releases the readers together,
// so that their first reads overlap.
class HashtableThreads : public ContainerTest {};

// Also the entry count of the 16-name on-demand table, so it must stay a multiple of 16 for each
// name to get the same number of duplicates.
constexpr int kKeys = 64;

std::string key_name(int i) { return "key" + std::to_string(i); }

// "<key>=<round>": a reader can tell a torn or foreign value from a real one.
bool value_belongs_to(const char* key, const void* value) {
    // The prefix alone is not enough: "key12=0" begins with "key1", but the character at offset 4
    // is '2', not '='. That offset is read only after the prefix matched, which proves the text is
    // at least that long.
    const size_t length = std::strlen(key);
    const char* text = static_cast<const char*>(value);
    return std::strncmp(text, key, length) == 0 && text[length] == '=';
}

// An on-demand table holding `entries` values "<key>=<i>" of key_name(i % names).
table_ptr on_demand_table(uint32_t buckets, int entries, int names) {
    qvsl_hashtable* made = nullptr;
    // With duplicates allowed, filling the table does not look keys up, so the index is still
    // unbuilt when the table is handed to the readers.
    EXPECT_EQ(qvsl::hashtable_create_pooled(nullptr, &made, buckets, QVSL_HASHTABLE_DUPLICATES, nullptr,
                                            qvsl::table_index::on_demand),
              0u);
    table_ptr table(made);
    // A failed creation leaves the pointer null and the loop is skipped; callers check for null.
    // Duplicate n of name k holds k + names * n: with 16 names, key3 gets 3, 19, 35 and 51.
    for (int i = 0; made != nullptr && i < entries; ++i) {
        const std::string key = key_name(i % names);
        EXPECT_EQ(put(made, key.c_str(), key + "=" + std::to_string(i)), 0u);
    }
    return table;
}

// Runs read(r) on `threads` threads released at once; answers the faults they counted.
template <typename Read>
int faults_of_readers(int threads, Read read) {
    // Counts down as threads arrive; each spins until it reaches zero, so no read starts before
    // the last thread is running.
    std::atomic<int> waiting{threads};
    std::atomic<int> faults{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < threads; ++r) {
        // r is copied because the loop changes it while threads run. The rest is captured by
        // reference, which holds because all threads are joined before this function returns. The
        // one read callable is shared, so it must bear concurrent calls.
        readers.emplace_back([&, r] {
            waiting.fetch_sub(1);
            while (waiting.load() != 0) std::this_thread::yield();
            faults += read(r);
        });
    }
    for (std::thread& t : readers) t.join();
    return faults.load();
}

}  // namespace

TEST_F(HashtableThreads, CursorsAndLookupsStaySoundWhileAnotherThreadWrites) {
    auto table = make_table(16, QVSL_HASHTABLE_THREADSAFE);
    for (int i = 0; i < kKeys; ++i) ASSERT_EQ(put(table.get(), key_name(i).c_str(), key_name(i) + "=0"), 0u);

    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    std::thread writer([&] {
        for (int round = 1; round <= 300; ++round) {
            // Rewrites keys 0, 3, ... 63, which are 22 of the 64. Without the duplicates flag a
            // put on an existing key replaces its value and adds no entry.
            for (int i = 0; i < kKeys; i += 3) {
                const std::string key = key_name(i);
                if (put(table.get(), key.c_str(), key + "=" + std::to_string(round)) != 0) ++faults;
            }
            // New keys make the table grow under the readers' cursors.
            const std::string extra = "extra" + std::to_string(round);
            if (put(table.get(), extra.c_str(), extra + "=" + std::to_string(round)) != 0) ++faults;
        }
        done = true;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&, r] {
            std::mt19937 rng(r);
            while (!done) {
                // A forward walk; the values handed out are read after the
                // table's lock is gone, while the writer replaces them.
                const char* key = nullptr;
                void* value = nullptr;
                uint32_t index = 0;
                qvsl_error_code code = 0;
                while ((code = qvsl_hashtable_get_by_index(table.get(), index, &key, &value, nullptr)) == 0) {
                    if (!value_belongs_to(key, value)) ++faults;
                    ++index;
                }
                // The walk may end only by running off the end. Nothing is removed, so it must
                // have passed at least the 64 initial entries, however many extra keys have
                // arrived.
                if (code != kOutOfRange || index < kKeys) ++faults;
                // Drawn from the keys inserted before the threads started, so the lookup has no
                // excuse to miss.
                const std::string probe = key_name(static_cast<int>(rng() % kKeys));
                if (qvsl_hashtable_lookup(table.get(), probe.c_str(), &value, nullptr) != 0 ||
                    !value_belongs_to(probe.c_str(), value)) {
                    ++faults;
                }
            }
        });
    }
    writer.join();
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(faults.load(), 0);
    uint32_t count = 0;
    ASSERT_EQ(qvsl_hashtable_count(table.get(), &count), 0u);
    // 64 initial keys plus one extra per round; the replacements leave the count alone.
    EXPECT_EQ(count, kKeys + 300u);
}

TEST_F(HashtableThreads, ReadersWithoutALockShareTheCursorSafely) {
    auto table = make_table(64, 0);
    for (int i = 0; i < kKeys; ++i) ASSERT_EQ(put(table.get(), key_name(i).c_str(), key_name(i) + "=0"), 0u);
    std::atomic<int> faults{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&, r] {
            std::mt19937 rng(100 + r);
            for (int step = 0; step < 20000; ++step) {
                // Yields 0 to 64, where 64 is one past the last entry and must be answered as out
                // of range.
                const uint32_t index = static_cast<uint32_t>(rng() % (kKeys + 1));
                const char* key = nullptr;
                const qvsl_error_code code = qvsl_hashtable_get_by_index(table.get(), index, &key, nullptr, nullptr);
                // Entries are listed in insertion order, so index 7 must give "key7". The code is
                // tested first, so the key is compared only after a successful call.
                if (index == kKeys ? code != kOutOfRange : (code != 0 || key != key_name(static_cast<int>(index)))) {
                    ++faults;
                }
            }
        });
    }
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(faults.load(), 0);
}

// The key cursor of lookups by index is shared by readers of a table without
// a lock, and survives a writer on a thread-safe table.
TEST_F(HashtableThreads, WalksOfOneKeyByIndexShareTheKeyCursor) {
    constexpr int kDuplicates = 200;
    for (const uint32_t flags : {QVSL_HASHTABLE_DUPLICATES, QVSL_HASHTABLE_DUPLICATES | QVSL_HASHTABLE_THREADSAFE}) {
        auto table = make_table(4, flags);
        // Alternating puts keep the entries of "item" apart in insertion order, each separated
        // from the next by one of "other".
        for (int i = 0; i < kDuplicates; ++i) {
            ASSERT_EQ(put(table.get(), "item", "item=" + std::to_string(i)), 0u);
            ASSERT_EQ(put(table.get(), "other", "other=" + std::to_string(i)), 0u);
        }
        // The table without a lock allows concurrent reads only, so there the writer thread just
        // sets done.
        const bool with_writer = (flags & QVSL_HASHTABLE_THREADSAFE) != 0;
        std::atomic<bool> done{false};
        std::atomic<int> faults{0};
        std::thread writer([&] {
            // Appends only: the entries of "item" keep their indexes.
            for (int round = 0; with_writer && round < 500; ++round) {
                if (put(table.get(), "other", "other=x") != 0) ++faults;
            }
            done = true;
        });
        std::vector<std::thread> readers;
        for (int r = 0; r < 3; ++r) {
            readers.emplace_back([&] {
                // At least 20 passes, and more for as long as the writer is still appending.
                for (int pass = 0; pass < 20 || !done; ++pass) {
                    for (uint32_t i = 0; i < kDuplicates; ++i) {
                        void* value = nullptr;
                        // Rising i lets a lookup continue from the cursor, but three readers move
                        // that cursor at once. The answer must match the i asked for, wherever
                        // another reader left it.
                        if (qvsl_hashtable_lookup_nth(table.get(), "item", i, &value, nullptr) != 0 ||
                            std::string(static_cast<const char*>(value)) != "item=" + std::to_string(i)) {
                            ++faults;
                        }
                    }
                }
            });
        }
        writer.join();
        for (auto& reader : readers) reader.join();
        EXPECT_EQ(faults.load(), 0);
    }
}

TEST_F(HashtableThreads, FirstKeyedReadsOfAnOnDemandTableFromManyThreadsAgree) {
    constexpr int kThreads = 8;
    // Each round needs a fresh table, since the index is built only once and the race is over
    // afterwards.
    for (int round = 0; round < 40; ++round) {
        // 16 keys, each 4 times: past the limit, so the first keyed read builds.
        const table_ptr table = on_demand_table(16, kKeys, 16);
        ASSERT_NE(table.get(), nullptr);
        const int faults = faults_of_readers(kThreads, [&](int r) {
            int seen = 0;
            // Every thread's first keyed read may be the one that builds.
            for (int i = r; i < r + 16; ++i) {
                // Each thread visits all 16 names but starts at its own: thread 5 goes 5 to 15,
                // then 0 to 4. The first reads therefore ask for different keys.
                const std::string key = key_name(i % 16);
                for (uint32_t n = 0; n < kKeys / 16; ++n) {
                    // For name 3 and n = 2 this is "key3=35", as 3 + 16 * 2.
                    const std::string want = key + "=" + std::to_string(i % 16 + 16 * static_cast<int>(n));
                    void* value = nullptr;
                    if (qvsl_hashtable_lookup_nth(table.get(), key.c_str(), n, &value, nullptr) != 0 ||
                        want != static_cast<const char*>(value)) {
                        ++seen;
                    }
                }
                uint32_t count = 0;
                if (qvsl_hashtable_key_count(table.get(), key.c_str(), &count) != 0 || count != kKeys / 16) ++seen;
            }
            return seen;
        });
        ASSERT_EQ(faults, 0) << "round " << round;
    }
}

// A copy indexes even a small table, while the other readers walk it
// unindexed, by key and by position.
TEST_F(HashtableThreads, ACopyIndexingASmallOnDemandTableLeavesOtherReadersAnswering) {
    constexpr int kThreads = 4;
    constexpr int kEntries = static_cast<int>(qvsl::hashtable_internal::kScanLimit);  // small: walked unindexed
    // Relies on an even limit, so that the entries divide into exactly two per name.
    constexpr int kNames = kEntries / 2;  // each name twice
    for (int round = 0; round < 40; ++round) {
        const table_ptr table = on_demand_table(4, kEntries, kNames);
        ASSERT_NE(table.get(), nullptr);
        const int faults = faults_of_readers(kThreads, [&](int r) {
            int seen = 0;
            // Thread 0 only copies, which makes the source table build its index while the others
            // read. The copy is deleted only if it was made.
            if (r == 0) {
                qvsl_hashtable* copy = nullptr;
                if (qvsl_hashtable_copy(table.get(), &copy) != 0 || qvsl_hashtable_delete(copy) != 0) ++seen;
                return seen;
            }
            for (int i = 0; i < kEntries; ++i) {
                const std::string key = key_name((i + r) % kNames);
                // The duplicate asked for is i % 2. If kNames were 4, i = 1 and r = 1 would ask
                // for the second "key2" and expect 2 + 4 = 6.
                const std::string want = key + "=" + std::to_string((i + r) % kNames + kNames * (i % 2));
                void* value = nullptr;
                if (qvsl_hashtable_lookup_nth(table.get(), key.c_str(), i % 2, &value, nullptr) != 0 ||
                    want != static_cast<const char*>(value)) {
                    ++seen;
                }
                const char* at = nullptr;
                // Positions follow insertion order whether or not the index exists yet, so entry i
                // has name i % kNames in every thread.
                if (qvsl_hashtable_get_by_index(table.get(), i, &at, nullptr, nullptr) != 0 ||
                    key_name(i % kNames) != at) {
                    ++seen;
                }
            }
            return seen;
        });
        ASSERT_EQ(faults, 0) << "round " << round;
    }
}
