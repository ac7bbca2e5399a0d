// The storage interface over the SQLite provider from several threads at
// once: inserts, lookups by key, rewrites and deletes on one storage while
// another thread walks it, and every thread racing to insert one key.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "storage_fixture.h"

using namespace storage_test;

namespace {

constexpr int kThreads = 8;
constexpr int kRecords = 40;  // per thread: enough for the walker to meet writers

TEST_F(Storage, ThreadsShareOneStorage) {
    sdkmgr_storage* storage = make_cache();
    std::atomic<bool> done{false};
    std::atomic<int> shared_inserted{0}, shared_refused{0}, failures{0};

    std::thread walker([&] {
        while (!done.load()) {
            sdkmgr_storage_cursor* cursor = nullptr;
            if (s_->storage_query(storage, nullptr, &cursor) != 0) {
                failures.fetch_add(1);
                return;
            }
            sdkmgr_storage_record* record = nullptr;
            while (s_->cursor_next(cursor, &record) == 0) {
                uint32_t timestamp = 0;
                // A record may be deleted under the walk: its snapshot still reads.
                if (s_->record_get_integer(record, kTimestamp, &timestamp) != 0) failures.fetch_add(1);
                if (s_->record_release(record) != 0) failures.fetch_add(1);
            }
            if (s_->cursor_release(cursor) != 0) failures.fetch_add(1);
        }
    });

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const qvsl_error_code shared = insert(storage, "shared", "v", 1);
            if (shared == 0) {
                shared_inserted.fetch_add(1);
            } else if (low16(shared) == QVSDK_STORAGE_CODE_EXISTS) {
                shared_refused.fetch_add(1);
            } else {
                failures.fetch_add(1);
            }
            for (int i = 0; i < kRecords; ++i) {
                const std::string key = "t" + std::to_string(t) + "_" + std::to_string(i);
                if (insert(storage, key, "value", i) != 0) failures.fetch_add(1);
                sdkmgr_storage_record* record = find(storage, key);
                if (record == nullptr) {
                    failures.fetch_add(1);
                    continue;
                }
                // Every second record is rewritten, every other one deleted.
                if (i % 2 == 0) {
                    if (s_->record_set_integer(record, kTimestamp, 1000u + i) != 0 || s_->record_update(record) != 0)
                        failures.fetch_add(1);
                } else if (s_->record_delete(record) != 0) {
                    failures.fetch_add(1);
                }
                if (s_->record_release(record) != 0) failures.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    done.store(true);
    walker.join();

    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(shared_inserted.load(), 1);
    EXPECT_EQ(shared_refused.load(), kThreads - 1);
    EXPECT_EQ(count(storage), 1u + kThreads * kRecords / 2);
    sdkmgr_storage_record* record = find(storage, "t3_4");
    ASSERT_NE(record, nullptr);
    uint32_t timestamp = 0;
    EXPECT_EQ(s_->record_get_integer(record, kTimestamp, &timestamp), 0u);
    EXPECT_EQ(timestamp, 1004u);
    EXPECT_EQ(s_->record_release(record), 0u);
    EXPECT_EQ(s_->storage_close(storage), 0u);
}

}  // namespace
