// The storage layer's clean-up and flush workers over the query cache's
// storage, on a clock the test sets: the 14-day rule, when the next clean-up
// is due, a flush stopping a clean-up, and the audit lines at the layer's
// stop, which waits for a running worker before the cache storage closes.
#include <algorithm>

#include "cache_fixture.h"
#include "log_capture.h"
#include "sdkmgr_frame.h"

using namespace cache_test;

namespace {

// Offsets are in seconds while packed times count minutes, so 60 is the smallest step that moves a
// record past the limit.
constexpr int64_t kFourteenDays = 14 * kDay;
// Clean-up, flush and audit all go by this one name. The expected log lines spell it out as text,
// so a changed macro value needs those strings changed too.
constexpr char kWorker[] = SDKMGR_QUERY_CACHE_WORKER;

// Runs the workers on whatever storage the query cache has open. The helpers ask for it on each
// call and keep no pointer, because tests here close the cache and have it opened again.
class Workers : public QueryCache {
protected:
    // With background 0 the work is finished on return, and tests read its results at once; with 1
    // the worker may still be running.
    qvsl_error_code cleanup(uint8_t background = 0) {
        const sdkmgr_storage_interface* table = nullptr;
        sdkmgr_storage* storage = _sdkmgr_lookup_qvsp_cache_storage(&table);
        return _sdkmgr_storage_cleanup_start(table, storage, kWorker, background);
    }
    qvsl_error_code flush(uint8_t background = 0) {
        const sdkmgr_storage_interface* table = nullptr;
        sdkmgr_storage* storage = _sdkmgr_lookup_qvsp_cache_storage(&table);
        return _sdkmgr_storage_flush(table, storage, kWorker, background);
    }
    // Age is in seconds before the test clock, and a negative one dates the record in the future.
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    void put(const std::string& key, int64_t age) {
        ASSERT_EQ(insert(storage(), key, "v", shifted(test_now(), -age)), 0u);
    }
    // A found record has to be released here; a null result leaves nothing to release.
    bool has(const std::string& key) {
        sdkmgr_storage_record* record = find(storage(), key);
        if (record == nullptr) return false;
        EXPECT_EQ(s_->record_release(record), 0u);
        return true;
    }
    // Counts lines that contain the text, not occurrences, so a shortened text matches whatever
    // follows it. lines() must return a reference, since begin and end have to come from the same
    // container.
    static size_t lines_with(const qvsl_test::log_capture& log, const std::string& text) {
        return static_cast<size_t>(std::count_if(log.lines().begin(), log.lines().end(), [&](const auto& line) {
            return line.text.find(text) != std::string::npos;
        }));
    }
};

TEST_F(Workers, CleanupRemovesRecordsPastFourteenDaysAndIsDueWhenTheOldestCanExpire) {
    qvsl_test::log_capture log({QVSL_PKG_SDKMGR}, QVSL_LOG_LEVEL_INFO);
    // An age of exactly fourteen days is still kept; a record expires only beyond that.
    put("kept-at-the-limit", kFourteenDays);
    put("removed", kFourteenDays + 60);  // packed times count minutes
    put("future", -kDay);
    put("young", kFourteenDays - 2 * kDay);
    ASSERT_EQ(cleanup(), 0u);
    EXPECT_TRUE(has("kept-at-the-limit"));
    EXPECT_FALSE(has("removed"));
    EXPECT_TRUE(has("future"));
    EXPECT_TRUE(has("young"));
    EXPECT_EQ(lines_with(log, "Storage cleanup for 'qvsdk_query_cache_cleanup' removed 1 expired records (3 remain)"),
              1u);
    EXPECT_EQ(audit(kWorker, SDKMGR_AUDIT_TOTAL), 4u);
    EXPECT_EQ(audit(kWorker, SDKMGR_AUDIT_DELETE), 1u);

    // The record at the limit expires first: nothing is due before then, and
    // the future record does not make it sooner.
    put("old-again", kFourteenDays + 60);
    // The call succeeds without cleaning: the last run set the next due time by the record at the
    // limit, so even an already expired newcomer stays.
    ASSERT_EQ(cleanup(), 0u);
    EXPECT_TRUE(has("old-again"));
    // One minute on, the record at the limit is 14 days and 1 minute old and the clean-up is due,
    // which also takes old-again.
    test_now() = shifted(test_now(), 60);
    ASSERT_EQ(cleanup(), 0u);
    EXPECT_FALSE(has("old-again"));
    EXPECT_FALSE(has("kept-at-the-limit"));
}

TEST_F(Workers, EmptyStoreIsNextDueInFourteenDaysAndUnreadableTimesAreRemoved) {
    qvsl_test::log_capture log({QVSL_PKG_SDKMGR}, QVSL_LOG_LEVEL_INFO);
    ASSERT_EQ(cleanup(), 0u);
    EXPECT_EQ(lines_with(log, "removed 0 expired records (0 remain)"), 1u);

    // A record without a timestamp would never expire.
    sdkmgr_storage_record* record = nullptr;
    // Built field by field because the insert helper always sets a timestamp.
    ASSERT_EQ(s_->record_create(storage(), &record), 0u);
    ASSERT_EQ(s_->record_set_string(record, kKey, "undated"), 0u);
    ASSERT_EQ(s_->record_set_binary(record, kValue, "v", 1), 0u);
    ASSERT_EQ(s_->record_insert(record), 0u);
    ASSERT_EQ(s_->record_release(record), 0u);
    const qvsl_packed_time start = test_now();
    test_now() = shifted(start, kFourteenDays);
    ASSERT_EQ(cleanup(), 0u);
    EXPECT_TRUE(has("undated"));  // not due yet
    test_now() = shifted(start, kFourteenDays + 60);
    ASSERT_EQ(cleanup(), 0u);
    EXPECT_FALSE(has("undated"));
    // Three calls but two starts: the one at exactly fourteen days was not yet due and logged no
    // start.
    EXPECT_EQ(lines_with(log, "Starting storage cleanup for 'qvsdk_query_cache_cleanup'"), 2u);
}

TEST_F(Workers, FlushStopsARunningCleanupFirst) {
    // Half of the 300 records are expired, which gives the background worker deletions to be busy
    // with when the flush arrives.
    for (int i = 0; i < 300; ++i) put("k" + std::to_string(i), i % 2 == 0 ? kFourteenDays + kDay : 0);
    qvsl_test::log_capture log({QVSL_PKG_SDKMGR}, QVSL_LOG_LEVEL_INFO);
    ASSERT_EQ(cleanup(1), 0u);
    ASSERT_EQ(flush(), 0u);
    // The clean-up ended (stopped or done) before the flush began.
    std::vector<std::string> order;
    for (const auto& line : log.lines()) order.push_back(line.text);
    const auto ended = std::find_if(order.begin(), order.end(),
                                    [](const std::string& t) { return t.find("expired records") != std::string::npos; });
    const auto flushed = std::find_if(order.begin(), order.end(), [](const std::string& t) {
        return t == "Storage flush for 'qvsdk_query_cache_cleanup' initiated";
    });
    // Both lines must exist before their positions are compared; a missing flush line would sit at
    // the end of the list and pass the order check.
    ASSERT_NE(ended, order.end());
    ASSERT_NE(flushed, order.end());
    EXPECT_LT(ended - order.begin(), flushed - order.begin());
    EXPECT_EQ(lines_with(log, "Storage flush for 'qvsdk_query_cache_cleanup' completed"), 1u);
}

TEST_F(Workers, ExportsOpenTheQueryCacheThenCleanAndFlushIt) {
    // Closes the cache that the fixture opened, so that the export has to open it itself.
    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_shutdown(), 0u);
    qvsl_test::log_capture log({QVSL_PKG_SDKMGR}, QVSL_LOG_LEVEL_INFO);
    EXPECT_EQ(qvsdk_sdkmanager_storage_cleanup(QVSDK_STORAGE_QUERYCACHE, 0), 0u);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_is_open(), 1u);
    EXPECT_EQ(lines_with(log, "Storage cleanup for 'qvsdk_query_cache_cleanup' removed 0"), 1u);
    EXPECT_EQ(qvsdk_sdkmanager_storage_flush(QVSDK_STORAGE_QUERYCACHE, 0), 0u);
    EXPECT_EQ(lines_with(log, "Storage flush for 'qvsdk_query_cache_cleanup' completed"), 1u);
}

TEST_F(Workers, ClearingTheProviderWaitsForTheWorkerAndReportsTheAudit) {
    set_ptr set = make_set();
    add_request(set.get(), "1", kAlbumTui, {{"tui", "12345"}});
    store(set.get(), "1", kAlbumTui, "<RESPONSE CODE=\"10000\"><ALBUM/></RESPONSE>", test_now());
    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_lookup(set.get(), "1"), 0u);
    // These go straight into the storage, so they don't show in the album lookup's audit counts
    // below.
    for (int i = 0; i < 300; ++i) put("k" + std::to_string(i), kFourteenDays + kDay);

    qvsl_test::log_capture log({QVSL_PKG_SDKMGR, static_cast<uint32_t>(sdkmgr::kPackageValidation)}, QVSL_LOG_LEVEL_INFO);
    ASSERT_EQ(cleanup(1), 0u);
    set.reset();
    // Clearing the provider waits for the worker, closes the cache and writes the audit lines, so
    // all the checks below can follow without a wait of their own.
    ASSERT_EQ(handle_->set_interface(QVSDK_INTERFACE_STORAGE_PROVIDER, nullptr), 0u);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_is_open(), 0u);  // closed with its provider
    EXPECT_EQ(lines_with(log, "expired records"), 1u);  // the worker ended first
    // One store gives write=1 and one successful lookup gives hits=1; total=1 shows that the write
    // is not counted in the total.
    const std::string tui_line =
        "CACHE AUDIT: qvsdk_lookup_type_album_tui: total=1 hits=1 miss=0 contend=0 write=1 update=0 expire=0 "
        "delete=0 revchk=0";
    EXPECT_EQ(lines_with(log, tui_line), 2u);  // validation log and the SDK manager's
    // The text stops at total=, which leaves the worker's own counts open.
    EXPECT_EQ(lines_with(log, "CACHE AUDIT: qvsdk_query_cache_cleanup: total="), 2u);
    // The fixture's own stop finds the provider already cleared.
    EXPECT_EQ(s_->free(s_), 0u);
    // Both fixture pointers are nulled once their object is given up, so neither is left dangling.
    s_ = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
    handle_ = nullptr;
}

}  // namespace
