// What the query-cache tests share: the storage fixture with the query cache
// opened over it, a clock the tests set, and request sets built as the
// built-in provider builds them (a protocol connection with REQUESTs added),
// without a transaction.
#ifndef QVSDK_TESTS_LOOKUP_CACHE_FIXTURE_H
#define QVSDK_TESTS_LOOKUP_CACHE_FIXTURE_H

#include <atomic>
#include <memory>
#include <string>

#include "qvsl_hashtable.h"
#include "qvsl_hdo.h"
#include "qvsl_qvsp.h"
#include "qvsl_stringmap.h"
#include "sdkmgr_impl_qvsp.h"
#include "sdkmgr_impl_qvsp_cache.h"
#include "sdkmgr_impl_qvsp_requests.h"
#include "sdkmgr_storage_workers.h"
#include "storage_fixture.h"

namespace cache_test {

using namespace storage_test;

constexpr char kClientString[] = "client-1tag-1";
constexpr char kAlbumTui[] = "qvsdk_lookup_type_album_tui";
constexpr char kAlbumToc[] = "qvsdk_lookup_type_album_toc";
constexpr int64_t kDay = 86400;

// The clock of the caches and workers: a packed time the test sets.
inline std::atomic<qvsl_packed_time>& test_now() {
    static std::atomic<qvsl_packed_time> now{0};
    return now;
}
inline qvsl_error_code test_clock(qvsl_packed_time* out_now) {
    *out_now = test_now().load();
    return 0;
}
// now + seconds (negative: earlier), as a packed time.
inline qvsl_packed_time shifted(qvsl_packed_time now, int64_t seconds) {
    int64_t base = 0;
    EXPECT_EQ(qvsl_time_packed_diff(0, now, &base), 0u);
    qvsl_packed_time out = 0;
    EXPECT_EQ(qvsl_time_packed_from_seconds(static_cast<uint64_t>(base + seconds), &out), 0u);
    return out;
}

// A request set that owns its connection and tables.
struct set_deleter {
    void operator()(sdkmgr_lookup_request_set* set) const {
        EXPECT_EQ(qvsl_qvsp_release(set->connection), 0u);
        EXPECT_EQ(qvsl_stringmap_delete(set->ident_map), 0u);
        EXPECT_EQ(qvsl_hashtable_delete(set->cached_responses), 0u);
        EXPECT_EQ(qvsl_stringmap_delete(set->cache_keys), 0u);
        delete set;
    }
};
using set_ptr = std::unique_ptr<sdkmgr_lookup_request_set, set_deleter>;

inline set_ptr make_set(int32_t expiration = -1, qvsl_stringmap* options = nullptr) {
    auto* set = new sdkmgr_lookup_request_set{};
    set->magic = SDKMGR_LOOKUP_REQUEST_SET_MAGIC;
    set->cache_expiration = expiration;
    std::snprintf(set->client_string, sizeof set->client_string, "%s", kClientString);
    EXPECT_EQ(qvsl_qvsp_create(&set->connection, "client-1", nullptr, nullptr, options), 0u);
    EXPECT_EQ(qvsl_qvsp_set_format(set->connection, "eng", "utf-8"), 0u);
    EXPECT_EQ(qvsl_stringmap_create(&set->ident_map, 16, QVSL_HASHTABLE_CASE_SENSITIVE), 0u);
    return set_ptr(set);
}

// A REQUEST of the type with lookup data (key suffix, value) pairs, added
// under the ident; the caller holds nothing.
inline void add_request(sdkmgr_lookup_request_set* set, const char* ident, const char* type,
                        std::initializer_list<std::pair<const char*, const char*>> data) {
    hdo_node* request = nullptr;
    ASSERT_EQ(_sdkmgr_qvsp_request_for_type(type, &request), 0u);
    for (const auto& [key, value] : data)
        ASSERT_EQ(_sdkmgr_qvsp_request_set_data(request, type, (std::string("qvsdk_lookup_data_") + key).c_str(),
                                                value, 1),
                  0u);
    ASSERT_EQ(qvsl_qvsp_request_add_with_ident(set->connection, request, ident, "", 0), 0u);
    ASSERT_EQ(qvsl_hdo_release(request), 0u);
    ASSERT_EQ(qvsl_stringmap_set(set->ident_map, ident, type), 0u);
    ++set->pending;
}

// A tree read from XML (one reference for the caller).
inline hdo_node* tree(const std::string& xml) {
    hdo_node* node = nullptr;
    EXPECT_EQ(qvsl_hdo_from_xml(xml.c_str(), &node, nullptr), 0u) << xml;
    return node;
}

inline std::string to_xml(hdo_node* node, const char* root) {
    char* xml = nullptr;
    EXPECT_EQ(qvsl_hdo_to_xml(node, root, 0, 0, &xml), 0u);
    std::string text = xml != nullptr ? xml : "";
    EXPECT_EQ(qvsl_hdo_free_text(xml), 0u);
    return text;
}

// The REQUEST of an ident as XML, or "" when the connection has none.
inline std::string request_xml(sdkmgr_lookup_request_set* set, const char* ident) {
    hdo_node* request = nullptr;
    if (qvsl_qvsp_request_find(set->connection, ident, &request) != 0) return "";
    std::string xml = to_xml(request, "REQUEST");
    EXPECT_EQ(qvsl_hdo_release(request), 0u);
    return xml;
}

// The answer kept for an ident, as XML, or "".
inline std::string cached_xml(sdkmgr_lookup_request_set* set, const char* ident) {
    void* answer = nullptr;
    if (set->cached_responses == nullptr || qvsl_hashtable_lookup(set->cached_responses, ident, &answer, nullptr) != 0)
        return "";
    return to_xml(static_cast<hdo_node*>(answer), "RESPONSE");
}

inline std::string kept_key(sdkmgr_lookup_request_set* set, const char* ident) {
    const char* key = nullptr;
    if (set->cache_keys == nullptr || qvsl_stringmap_get(set->cache_keys, ident, &key) != 0) return "";
    return key;
}

inline uint32_t audit(const char* name, uint32_t counter) {
    sdkmgr_storage_audit* record = nullptr;
    EXPECT_EQ(_sdkmgr_storage_audit_get(name, &record), 0u);
    return _sdkmgr_storage_audit_read(record, counter);
}

class QueryCache : public Storage {
protected:
    void SetUp() override {
        Storage::SetUp();
        qvsl_packed_time now = 0;
        ASSERT_EQ(qvsl_time_packed_now(&now), 0u);
        test_now() = now;
        _sdkmgr_storage_clock_set(test_clock);
        ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_init(), 0u);
    }
    void TearDown() override {
        EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_shutdown(), 0u);
        _sdkmgr_storage_clock_set(nullptr);
        Storage::TearDown();
    }

    sdkmgr_storage* storage() { return _sdkmgr_lookup_qvsp_cache_storage(nullptr); }

    // The key of an ident's REQUEST in the set.
    std::string key_of(sdkmgr_lookup_request_set* set, const char* ident, const char* type) {
        hdo_node* request = nullptr;
        EXPECT_EQ(qvsl_qvsp_request_find(set->connection, ident, &request), 0u);
        char key[SDKMGR_CACHE_KEY_SIZE] = {};
        EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_key(type, request, "eng", set->client_string, key), 0u);
        EXPECT_EQ(qvsl_hdo_release(request), 0u);
        return key;
    }

    // Stores an answer for the ident's REQUEST through the single writer, as
    // written at `when`.
    void store(sdkmgr_lookup_request_set* set, const char* ident, const char* type, const std::string& response,
               qvsl_packed_time when) {
        const qvsl_packed_time now = test_now();
        test_now() = when;
        hdo_node* request = nullptr;
        ASSERT_EQ(qvsl_qvsp_request_find(set->connection, ident, &request), 0u);
        hdo_node* answer = tree(response);
        EXPECT_EQ(_sdkmgr_lookup_qvsp_storage_update(set, type, request, answer, "eng"), 0u);
        EXPECT_EQ(qvsl_hdo_release(answer), 0u);
        EXPECT_EQ(qvsl_hdo_release(request), 0u);
        test_now() = now;
    }
};

}  // namespace cache_test

#endif
