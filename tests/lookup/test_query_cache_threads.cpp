// In-flight keys between request sets on several threads: a second set
// waits for the owner of a key and then finds its answer; a set that owns
// keys itself never waits; a release frees only the set's own keys, once.
#include <thread>

#include "cache_fixture.h"
#include "qvsl_memory.h"

using namespace cache_test;

namespace {

constexpr char kAnswer[] = "<RESPONSE CODE=\"10000\"><ALBUM><TITLE>Shared</TITLE></ALBUM></RESPONSE>";

TEST_F(QueryCache, SecondSetWaitsForTheOwnerThenFindsItsAnswer) {
    set_ptr owner = make_set();
    add_request(owner.get(), "1", kAlbumToc, {{"toc", "150 20000"}});
    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_lookup(owner.get(), "1"), storage_test::kNotFoundWarning);
    const std::string key = kept_key(owner.get(), "1");
    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_inflight_owner(key.c_str()), owner.get());

    set_ptr waiter = make_set();
    add_request(waiter.get(), "5", kAlbumToc, {{"toc", "150 20000"}});
    qvsl_error_code waited = 1;
    std::thread second([&] { waited = _sdkmgr_lookup_qvsp_cache_lookup(waiter.get(), "5"); });
    // The owner's transaction answers; its execute ends with the release.
    store(owner.get(), "1", kAlbumToc, kAnswer, test_now());
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_release_inflight(owner.get()), 0u);
    second.join();

    EXPECT_EQ(waited, 0u);  // a hit
    EXPECT_NE(cached_xml(waiter.get(), "5").find("Shared"), std::string::npos);
    EXPECT_EQ(request_xml(waiter.get(), "5"), "");
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_inflight_owner(key.c_str()), nullptr);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_inflight_count(), 0u);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_release_inflight(waiter.get()), 0u);
}

TEST_F(QueryCache, SetsOwningKeysNeverWaitOnEachOther) {
    // Each set owns one key and then asks for the other's: both are sent.
    set_ptr a = make_set();
    set_ptr b = make_set();
    add_request(a.get(), "1", kAlbumToc, {{"toc", "150 1"}});
    add_request(b.get(), "1", kAlbumToc, {{"toc", "150 2"}});
    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_lookup(a.get(), "1"), storage_test::kNotFoundWarning);
    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_lookup(b.get(), "1"), storage_test::kNotFoundWarning);
    add_request(a.get(), "2", kAlbumToc, {{"toc", "150 2"}});
    add_request(b.get(), "2", kAlbumToc, {{"toc", "150 1"}});
    qvsl_error_code from_a = 1, from_b = 1;
    std::thread ta([&] { from_a = _sdkmgr_lookup_qvsp_cache_lookup(a.get(), "2"); });
    std::thread tb([&] { from_b = _sdkmgr_lookup_qvsp_cache_lookup(b.get(), "2"); });
    ta.join();
    tb.join();
    EXPECT_EQ(from_a, storage_test::kNotFoundWarning);
    EXPECT_EQ(from_b, storage_test::kNotFoundWarning);
    EXPECT_EQ(audit(kAlbumToc, SDKMGR_AUDIT_CONTEND), 0u);
    EXPECT_EQ(audit(kAlbumToc, SDKMGR_AUDIT_MISS), 4u);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_inflight_count(), 2u);

    // a's release leaves b's key with b, and frees its own once.
    const std::string a_key = kept_key(a.get(), "1");
    const std::string b_key = kept_key(b.get(), "1");
    EXPECT_EQ(kept_key(a.get(), "2"), b_key);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_release_inflight(a.get()), 0u);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_inflight_owner(a_key.c_str()), nullptr);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_inflight_owner(b_key.c_str()), b.get());
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_inflight_count(), 1u);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_release_inflight(a.get()), 0u);  // again: nothing more
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_inflight_count(), 1u);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_release_inflight(b.get()), 0u);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_inflight_count(), 0u);
}

TEST_F(QueryCache, MissFailingAtAnyAllocationLeavesNoKeyInFlight) {
    for (int32_t successes = 0;; ++successes) {
        set_ptr set = make_set();
        add_request(set.get(), "1", kAlbumToc, {{"toc", "150 20000"}});
        qvsl_memory_fail_after(successes);
        const qvsl_error_code code = _sdkmgr_lookup_qvsp_cache_lookup(set.get(), "1");
        qvsl_memory_fail_after(-1);
        EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_release_inflight(set.get()), 0u);
        EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_inflight_count(), 0u) << successes;
        if (code == storage_test::kNotFoundWarning) break;
        ASSERT_LT(successes, 200);
    }
}

}  // namespace
