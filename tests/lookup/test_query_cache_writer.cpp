// The query cache's set writer after real transactions with the local
// service: answers written and served again without the service (also after
// the cache closed and opened again on the same database), a "no new
// revision" answer that only refreshes the stored record, and a second
// writer of a new key that gets the first writer's answer.
#include <memory>
#include <vector>
#include <stdexcept>

#include "cache_fixture.h"
#include "local_service.h"
#include "qvsl_http.h"

using namespace cache_test;

namespace {

constexpr char kTocAnswer[] = "<ALBUM><TITLE>From the service</TITLE></ALBUM>";

class CacheWriter : public QueryCache {
protected:
    void SetUp() override {
        QueryCache::SetUp();
        try {
            service_ = std::make_unique<qvsl_peer::local_service>();
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        ASSERT_EQ(qvsl_http_set_provider(service_->transport()), 0u);
        ASSERT_EQ(qvsl_stringmap_create(&options_, 16, 0), 0u);
        ASSERT_EQ(qvsl_stringmap_set(options_, QVSP_OPTION_OVERRIDE_URL, service_->protocol_url().c_str()), 0u);
        service_->add_fixture({"LOOKUP", "ALBUM", "150 20000", "10000", kTocAnswer});
        service_->add_fixture({"LOOKUP", "ALBUM", "12345", "10005", ""});
    }
    void TearDown() override {
        EXPECT_EQ(qvsl_http_set_provider(nullptr), 0u);
        if (service_ != nullptr) service_->stop();
        service_.reset();
        EXPECT_EQ(qvsl_stringmap_delete(options_), 0u);
        QueryCache::TearDown();
    }

    set_ptr set() { return make_set(-1, options_); }

    // Execute as the built-in provider runs it: pre-pass, the transaction
    // when anything is left to send, the writer, the release.
    void execute(sdkmgr_lookup_request_set* s) {
        ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_prepass(s), 0u);
        if (s->pending > 0) {
            ASSERT_EQ(qvsl_qvsp_execute(s->connection, nullptr), 0u);
            EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_write(s), 0u);
        }
        EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_release_inflight(s), 0u);
    }

    std::unique_ptr<qvsl_peer::local_service> service_;
    qvsl_stringmap* options_ = nullptr;
};

TEST_F(CacheWriter, AnswersAreServedAgainWithoutTheServiceAfterTheCacheReopens) {
    set_ptr first = set();
    add_request(first.get(), "1", kAlbumToc, {{"toc", "150 20000"}});
    execute(first.get());
    const size_t sent = service_->transactions();
    EXPECT_GE(sent, 1u);
    EXPECT_EQ(count(storage()), 1u);
    EXPECT_EQ(audit(kAlbumToc, SDKMGR_AUDIT_WRITE), 1u);

    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_shutdown(), 0u);
    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_init(), 0u);
    set_ptr again = set();
    add_request(again.get(), "9", kAlbumToc, {{"toc", "150 20000"}});
    execute(again.get());
    EXPECT_EQ(service_->transactions(), sent);
    EXPECT_NE(cached_xml(again.get(), "9").find("From the service"), std::string::npos);
}

TEST_F(CacheWriter, AStorageProviderRegisteredAgainReopensTheCacheForTheBuiltInProvider) {
    const auto provider_table = [this] {
        void* table = nullptr;
        ASSERT_EQ(handle_->get_interface(QVSDK_INTERFACE_LOOKUP_PROVIDER, &table), 0u);
        EXPECT_EQ(static_cast<sdkmgr_table_free_fn*>(table)[0](table), 0u);
    };
    provider_table();
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_is_open(), 1u);
    ASSERT_EQ(handle_->set_interface(QVSDK_INTERFACE_STORAGE_PROVIDER, nullptr), 0u);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_is_open(), 0u);  // closed with its provider
    ASSERT_EQ(handle_->set_interface(QVSDK_INTERFACE_STORAGE_PROVIDER, sqlite_storage::provider()), 0u);
    provider_table();
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_is_open(), 1u);
}

TEST_F(CacheWriter, NoNewRevisionOnlyRefreshesTheStoredRecord) {
    set_ptr s = set();
    add_request(s.get(), "1", kAlbumTui, {{"tui", "12345"}});
    const qvsl_packed_time ten_days_ago = shifted(test_now(), -10 * kDay);
    store(s.get(), "1", kAlbumTui,
          "<RESPONSE CODE=\"10000\"><ALBUM><TITLE>Cached</TITLE><REV><LEVEL>3</LEVEL><TAG>abc</TAG></REV></ALBUM>"
          "</RESPONSE>",
          ten_days_ago);
    execute(s.get());
    EXPECT_NE(service_->log().back().xml.find("<REV><LEVEL>3</LEVEL><TAG>abc</TAG></REV>"), std::string::npos);

    sdkmgr_storage_record* record = find(storage(), key_of(s.get(), "1", kAlbumTui));
    ASSERT_NE(record, nullptr);
    uint32_t stamp = 0;
    EXPECT_EQ(s_->record_get_integer(record, kTimestamp, &stamp), 0u);
    EXPECT_EQ(stamp, test_now().load());
    hdo_node* stored = nullptr;
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_read(record, &stored, nullptr), 0u);
    EXPECT_NE(to_xml(stored, "RESPONSE").find("Cached"), std::string::npos);
    EXPECT_EQ(qvsl_hdo_release(stored), 0u);
    EXPECT_EQ(s_->record_release(record), 0u);
    EXPECT_NE(cached_xml(s.get(), "1").find("Cached"), std::string::npos);  // what the caller gets
    EXPECT_EQ(count(storage()), 1u);
}

TEST_F(CacheWriter, SecondWriterOfANewKeyGetsTheFirstAnswer) {
    set_ptr first = set();
    add_request(first.get(), "1", kAlbumToc, {{"toc", "150 20000"}});
    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_prepass(first.get()), 0u);

    // The second set owns a key of its own, so it sends rather than waits.
    set_ptr second = set();
    add_request(second.get(), "1", kAlbumToc, {{"toc", "150 30000"}});
    add_request(second.get(), "2", kAlbumToc, {{"toc", "150 20000"}});
    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_prepass(second.get()), 0u);
    ASSERT_EQ(qvsl_qvsp_execute(second.get()->connection, nullptr), 0u);

    // The first set's answer is stored meanwhile.
    store(first.get(), "1", kAlbumToc, "<RESPONSE CODE=\"10000\"><ALBUM><TITLE>First</TITLE></ALBUM></RESPONSE>",
          test_now());
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_write(second.get()), 0u);
    EXPECT_NE(cached_xml(second.get(), "2").find("First"), std::string::npos);
    EXPECT_EQ(count(storage()), 2u);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_release_inflight(second.get()), 0u);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_release_inflight(first.get()), 0u);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_inflight_count(), 0u);
}

void keep_status(void* data, const sdkmgr_status_record* record, uint8_t*) {
    static_cast<std::vector<uint32_t>*>(data)->push_back(record->status);
}

TEST_F(CacheWriter, FullStorageStillAnswersAndStartsACleanup) {
    // The same database behind the fault-injecting provider.
    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_shutdown(), 0u);
    stop();
    start(0, storage_fault::wrap(sqlite_storage::provider()));
    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_init(), 0u);
    ASSERT_EQ(qvsl_http_set_provider(service_->transport()), 0u);  // the new initialize's HTTP package
    storage_fault::set_full(true);

    set_ptr s = set();
    std::vector<uint32_t> statuses;
    s->callback = keep_status;
    s->callback_data = &statuses;
    add_request(s.get(), "1", kAlbumToc, {{"toc", "150 20000"}});
    execute(s.get());
    storage_fault::disarm();
    EXPECT_EQ(statuses, (std::vector<uint32_t>{QVSDK_STATUS_CACHE_LOOKUP, QVSDK_STATUS_CACHE_MISS,
                                               QVSDK_STATUS_CACHE_FULL}));
    EXPECT_EQ(audit(kAlbumToc, SDKMGR_AUDIT_FULL), 1u);
    EXPECT_EQ(audit(kAlbumToc, SDKMGR_AUDIT_WRITE), 0u);
    EXPECT_EQ(count(storage()), 0u);
    // The clean-up it started in the background has run or is running; a
    // flush waits for it.
    const sdkmgr_storage_interface* table = nullptr;
    sdkmgr_storage* cache = _sdkmgr_lookup_qvsp_cache_storage(&table);
    EXPECT_EQ(_sdkmgr_storage_flush(table, cache, SDKMGR_QUERY_CACHE_WORKER, 0), 0u);
    EXPECT_EQ(audit(SDKMGR_QUERY_CACHE_WORKER, SDKMGR_AUDIT_TOTAL), 0u);  // an empty store
}

}  // namespace
