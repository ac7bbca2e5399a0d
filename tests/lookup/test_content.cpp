// The content interface, the built-in content provider and the content cache
// over the SQLite storage provider and the local service as content service.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "content_fixture.h"
#include "log_capture.h"
#include "qvsl_dataencode.h"
#include "qvsl_stringmap.h"

namespace {

using content_test::Content;
using content_test::key_of;
using content_test::make_request;
using content_test::packed_ago;
using storage_test::kInvalidArg;
using storage_test::kInvalidHandle;
using storage_test::kWrongHandle;

// Holds one reference on a node and gives it back at the end of the scope, with the release code
// checked there. The check is an EXPECT because ASSERT returns from its function and can't be used
// in a destructor. Copying is deleted since a copy would release the same reference twice.
struct node_ref {
    hdo_node* node;
    explicit node_ref(hdo_node* n) : node(n) {}
    ~node_ref() { EXPECT_EQ(qvsl_hdo_release(node), 0u); }
    node_ref(const node_ref&) = delete;
    node_ref& operator=(const node_ref&) = delete;
};

// Reads and writes the cache's storage through the storage interface, past the provider, so that a
// test can seed a record of a chosen age and see what a fetch left behind.
class ContentCache : public Content {
protected:
    // The stored bytes of a key; `found` false when there is no record.
    std::string stored(const std::string& key, bool* found) {
        // The storage is opened and closed inside each call, so no handle is held across the
        // fetches a test makes in between.
        sdkmgr_storage* storage = cache_storage();
        std::string value;
        *found = false;
        // A missing record leaves the value empty and the flag false. The flag is what tells an
        // absent record from one that holds no bytes.
        if (sdkmgr_storage_record* record = find(storage, key); record != nullptr) {
            const void* data = nullptr;
            uint32_t size = 0;
            // The bytes are copied, with their size, before the record is released, so the result
            // doesn't depend on the record and zero bytes inside it are kept.
            EXPECT_EQ(s_->record_get_binary(record, storage_test::kValue, &data, &size), 0u);
            value.assign(static_cast<const char*>(data), size);
            *found = true;
            EXPECT_EQ(s_->record_release(record), 0u);
        }
        EXPECT_EQ(s_->storage_close(storage), 0u);
        return value;
    }
    // A record written straight into the cache's storage.
    qvsl_error_code put(const std::string& key, const std::string& value, uint32_t timestamp) {
        // A test may call this ahead of its first fetch, so the cache is opened here first. The
        // reading helper above has no such step: its callers have all run a fetch by then.
        open_cache();
        sdkmgr_storage* storage = cache_storage();
        // The code is held until the storage is closed, so a refused insert still closes the
        // handle and the caller decides what it means.
        const qvsl_error_code code = insert(storage, key, value, timestamp);
        EXPECT_EQ(s_->storage_close(storage), 0u);
        return code;
    }
};

// The rule is checked twice: on the keys themselves, then through fetches, where the service's
// request count tells a cached answer from a fetched one.
TEST_F(ContentCache, ATagOnlyDifferenceSharesAnEntryAnIdDifferenceDoesNot) {
    node_ref first(make_request("cover", "a1", "t1"));
    node_ref other_tag(make_request("cover", "a1", "t2"));
    node_ref other_id(make_request("cover", "a2", "t1"));
    const std::string key = key_of(first.node);
    // The MD5, in lower-case hex, of <REQUEST><class>cover</class><id>a1</id></REQUEST>
    // (worked out apart): stored keys stay valid from one build to the next.
    EXPECT_EQ(key, "2a2e70abfd7259c0e6e29fdbc9fb7237");
    EXPECT_EQ(key_of(other_tag.node), key);
    EXPECT_NE(key_of(other_id.node), key);
    // Only the first tag is left out of the key: a second one still counts.
    node_ref two_tags(make_request("cover", "a1", "t1"));
    // Against the pair t1, t2, this node becomes t9, t2 and differs in the first tag alone, so the
    // keys match. The next one becomes t1, t3 and differs in the second, so they don't.
    node_ref first_differs(make_request("cover", "a1", "t9"));
    node_ref second_differs(make_request("cover", "a1", "t1"));
    // Adding a text under a name that is already there gives a second value beside the first; the
    // checks below depend on both being present.
    EXPECT_EQ(qvsl_hdo_value_add_text(two_tags.node, "tag", "t2", 0, nullptr), 0u);
    EXPECT_EQ(qvsl_hdo_value_add_text(first_differs.node, "tag", "t2", 0, nullptr), 0u);
    EXPECT_EQ(qvsl_hdo_value_add_text(second_differs.node, "tag", "t3", 0, nullptr), 0u);
    EXPECT_EQ(key_of(first_differs.node), key_of(two_tags.node));
    EXPECT_NE(key_of(second_differs.node), key_of(two_tags.node));
    // With its first tag left out, this node still has t2 in its key text, while the single-tag
    // node has no tag left there.
    EXPECT_NE(key_of(two_tags.node), key);

    service_->add_content("cover", "a1", "t1", "cover a1", false);
    service_->add_content("cover", "a2", "t1", "cover a2", false);
    std::string got;
    ASSERT_EQ(fetch(first.node, got), 0u);
    EXPECT_EQ(got, "cover a1");
    // The service has nothing under tag t2: the answer is the cached one.
    ASSERT_EQ(fetch(other_tag.node, got), 0u);
    EXPECT_EQ(got, "cover a1");
    // Still one request after two fetches: the t2 fetch never reached the service.
    EXPECT_EQ(service_->requests(), 1u);
    ASSERT_EQ(fetch(other_id.node, got), 0u);
    EXPECT_EQ(got, "cover a2");
    EXPECT_EQ(service_->requests(), 2u);
}

// One option text with the behaviour expected of it. Keeping new items and serving old ones are
// separate columns because the option affects them separately.
struct expiration_case {
    const char* option;  // qvsdk_cache_expiration, or NULL for none
    bool stored;         // a fetched item is kept
    // The row for "0" has 3600 here although it keeps nothing new: a record that is already in the
    // cache is still served for that long.
    int64_t lifetime;    // seconds a stored item is served
};
// GoogleTest prints a failing parameter through this. The unset row has a null option, which must
// not be streamed as a C string.
void PrintTo(const expiration_case& c, std::ostream* out) { *out << (c.option != nullptr ? c.option : "unset"); }

// Joins the storage helpers to the parameter interface, so the test can both seed records and read
// its row.
class ContentExpiration : public ContentCache, public ::testing::WithParamInterface<expiration_case> {};

// Three ids take three paths: "new" has no record, "young" has one just inside the lifetime and
// "old" has one just past it.
TEST_P(ContentExpiration, StoreAndLifetimeFollowTheOption) {
    const expiration_case& c = GetParam();
    // The option is set before the cache is touched. The null row sets nothing and so shows the
    // default.
    if (c.option != nullptr) option(QVSDK_OPTION_CACHE_EXPIRATION, c.option);
    node_ref fresh(make_request("cover", "new", "t"));
    node_ref young(make_request("cover", "young", "t"));
    node_ref old(make_request("cover", "old", "t"));
    // The service is given "new" and "old" but not "young", so a fetch of "young" can succeed only
    // from the cache.
    service_->add_content("cover", "new", "t", "from the service", false);
    service_->add_content("cover", "old", "t", "old, fetched again", false);
    // A margin of ten minutes on each side of the limit, the packed time's
    // unit being the minute.
    ASSERT_EQ(put(key_of(young.node), "young, cached", packed_ago(c.lifetime - 600)), 0u);
    ASSERT_EQ(put(key_of(old.node), "old, cached", packed_ago(c.lifetime + 600)), 0u);

    std::string got;
    ASSERT_EQ(fetch(fresh.node, got), 0u);
    EXPECT_EQ(got, "from the service");
    bool found = false;
    // The text and the flag are both checked, because an empty text alone could also come from an
    // empty record.
    EXPECT_EQ(stored(key_of(fresh.node), &found), c.stored ? "from the service" : "");
    EXPECT_EQ(found, c.stored);

    ASSERT_EQ(fetch(young.node, got), 0u);
    EXPECT_EQ(got, "young, cached");
    // The count stays at the one request made for "new".
    EXPECT_EQ(service_->requests(), 1u);
    ASSERT_EQ(fetch(old.node, got), 0u);
    EXPECT_EQ(got, "old, fetched again");
    EXPECT_EQ(service_->requests(), 2u);
    // The expired record is gone; the new fetch is kept as the option says.
    EXPECT_EQ(stored(key_of(old.node), &found), c.stored ? "old, fetched again" : "");
    EXPECT_EQ(found, c.stored);
}

// By these rows 100 is raised to 3600, 7200 is taken as it is and 10000000 is cut to 604800. A
// negative, unset or unreadable option also gives 604800. The text "12 hours" must be refused
// whole: read as 12 it would be raised to 3600 instead.
INSTANTIATE_TEST_SUITE_P(Options, ContentExpiration,
                         ::testing::Values(expiration_case{"0", false, 3600}, expiration_case{"100", true, 3600},
                                           expiration_case{"7200", true, 7200},
                                           expiration_case{"10000000", true, 604800},
                                           expiration_case{"-1", true, 604800}, expiration_case{nullptr, true, 604800},
                                           expiration_case{"12 hours", true, 604800}));

// The decode flag acts on the way out to the caller. The record keeps its envelope, so one stored
// item can answer both kinds of fetch.
TEST_F(ContentCache, TheDecodeFlagOpensAStoredEnvelope) {
    node_ref node(make_request("lyrics", "l1", "t"));
    service_->add_content("lyrics", "l1", "t", "the words", true);
    std::string got;
    ASSERT_EQ(fetch(node.node, got, 1), 0u);
    EXPECT_EQ(got, "the words");
    // Kept as the service sent it: still in its envelope.
    bool found = false;
    // These bytes are the reference for the undecoded fetch, and later the material for the
    // damaged record.
    const std::string enveloped = stored(key_of(node.node), &found);
    ASSERT_TRUE(found);
    bool encoded = false;
    ASSERT_EQ(qvsl_dataencode_is_encoded(enveloped.data(), static_cast<uint32_t>(enveloped.size()), &encoded), 0u);
    EXPECT_TRUE(encoded);

    // With the flag at 0 the envelope itself comes back. The decoded fetch after it shows that the
    // record was left as it was, and all three fetches cost one request.
    ASSERT_EQ(fetch(node.node, got, 0), 0u);
    EXPECT_EQ(got, enveloped);
    ASSERT_EQ(fetch(node.node, got, 1), 0u);
    EXPECT_EQ(got, "the words");
    EXPECT_EQ(service_->requests(), 1u);

    // A damaged envelope is deleted and the item fetched again.
    std::string damaged = enveloped;
    // XOR with a mask that isn't zero is sure to change the byte. The length and everything before
    // the last byte stay the same.
    damaged[damaged.size() - 1] = static_cast<char>(damaged[damaged.size() - 1] ^ 0x5A);
    // A second id gives the damaged bytes a key of their own, apart from the good l1 record.
    node_ref twin(make_request("lyrics", "l2", "t"));
    service_->add_content("lyrics", "l2", "t", "other words", true);
    // The record is stamped with the present time, so its age can't be the reason for the new
    // fetch.
    ASSERT_EQ(put(key_of(twin.node), damaged, packed_ago(0)), 0u);
    ASSERT_EQ(fetch(twin.node, got, 1), 0u);
    // The l2 text differs from the l1 text inside the damaged envelope, so this also shows which
    // of the two was returned.
    EXPECT_EQ(got, "other words");
    EXPECT_EQ(service_->requests(), 2u);
}

TEST_F(ContentCache, ASchemaInAnotherOrderIsDroppedAndMadeAnew) {
    // Made before the provider's first use opens the cache.
    sdkmgr_storage* storage = nullptr;
    // The storage is created under the name the cache uses, so the provider meets it when it opens
    // its cache.
    ASSERT_EQ(s_->storage_create(SDKMGR_CDS_CACHE_STORAGE, &storage), 0u);
    // Fields take their index from the order of these calls. Here value comes before key, while
    // the cache expects key first.
    ASSERT_EQ(s_->storage_field_add(storage, "value", QVSDK_STORAGE_FIELD_BINARY, 0), 0u);
    ASSERT_EQ(s_->storage_field_add(storage, "key", QVSDK_STORAGE_FIELD_TEXT, QVSDK_STORAGE_FLAGS_KEY), 0u);
    ASSERT_EQ(s_->storage_field_add(storage, "timestamp", QVSDK_STORAGE_FIELD_INTEGER, 0), 0u);
    ASSERT_EQ(s_->storage_schema_commit(storage), 0u);
    // This record marks the old storage: if it were still there at the end, the count would be 2.
    // Its fresh timestamp rules out expiry as the cause of its loss.
    ASSERT_EQ(insert(storage, "0123456789abcdef0123456789abcdef", "left over", packed_ago(0)), 0u);
    ASSERT_EQ(s_->storage_close(storage), 0u);
    // The cache must still be closed here, or the first fetch would not be the one that opens it
    // and meets the foreign schema.
    ASSERT_EQ(_sdkmgr_cds_cache_is_open(), 0u);

    node_ref node(make_request("cover", "a1", "t"));
    service_->add_content("cover", "a1", "t", "bytes", false);
    std::string got;
    ASSERT_EQ(fetch(node.node, got), 0u);
    EXPECT_EQ(_sdkmgr_cds_cache_is_open(), 1u);

    storage = cache_storage();
    // The expected order, compared index by index; the field's other properties aren't asked for.
    const char* names[] = {"key", "value", "timestamp"};
    for (uint32_t i = 0; i < 3; ++i) {
        const char* name = nullptr;
        ASSERT_EQ(s_->storage_field_info(storage, i, &name, nullptr, nullptr), 0u);
        EXPECT_STREQ(name, names[i]);
    }
    EXPECT_EQ(count(storage), 1u);  // the new item only
    EXPECT_EQ(s_->storage_close(storage), 0u);
}

// The request count runs across the restart: if it is still 1 at the end, the bytes came from the
// storage and not from the service.
TEST_F(ContentCache, AfterShutdownAndInitializeTheCacheOpensAgainWithItsItems) {
    node_ref node(make_request("cover", "a1", "t"));
    service_->add_content("cover", "a1", "t", "kept bytes", false);
    std::string got;
    ASSERT_EQ(fetch(node.node, got), 0u);
    EXPECT_EQ(_sdkmgr_cds_cache_is_open(), 1u);

    // Stopping the library closes the cache but leaves its records, which the fetch after the
    // restart has to find.
    library_stop();
    EXPECT_EQ(_sdkmgr_cds_cache_is_open(), 0u);

    library_start();
    ASSERT_EQ(fetch(node.node, got), 0u);
    EXPECT_EQ(got, "kept bytes");
    EXPECT_EQ(_sdkmgr_cds_cache_is_open(), 1u);
    EXPECT_EQ(service_->requests(), 1u);
}

// The first half looks at the option map the provider builds for its request; the second shows the
// time-out at work in a real fetch.
TEST_F(ContentCache, ClientOptionsReachTheContentClientUnderItsKeys) {
    qvsl_stringmap* options = nullptr;
    ASSERT_EQ(qvsl_stringmap_create(&options, 16, QVSL_HASHTABLE_CASE_SENSITIVE), 0u);
    ASSERT_EQ(qvsl_stringmap_set(options, QVSDK_OPTION_NETWORK_TIMEOUT, "5000"), 0u);
    ASSERT_EQ(qvsl_stringmap_set(options, QVSDK_OPTION_CDS_HOST, "http://127.0.0.1:1"), 0u);
    // This option has no counterpart in the content client. The count of 2 below shows that it was
    // left behind, not copied under its own name.
    ASSERT_EQ(qvsl_stringmap_set(options, QVSDK_OPTION_LOCATION_ID, "not for the content client"), 0u);
    node_ref node(make_request("cover", "a1", "t"));
    void* made = nullptr;
    // The provider's function is called directly, since a content handle would hide the request
    // object whose map is inspected here.
    ASSERT_EQ(_sdkmgr_cds_request_create("1234567", node.node, options, nullptr, nullptr, &made), 0u);
    auto* request = static_cast<sdkmgr_cds_request*>(made);
    const char* value = nullptr;
    ASSERT_EQ(qvsl_stringmap_get(request->options, QVSL_CDS_TRANSFER_TIMEOUT, &value), 0u);
    EXPECT_STREQ(value, "5000");
    ASSERT_EQ(qvsl_stringmap_get(request->options, QVSL_CDS_OVERRIDE_HOST, &value), 0u);
    EXPECT_STREQ(value, "http://127.0.0.1:1");
    uint32_t entries = 0;
    ASSERT_EQ(qvsl_stringmap_count(request->options, &entries), 0u);
    EXPECT_EQ(entries, 2u);
    // No expiration was among the options, and the request records that as a value of its own.
    EXPECT_EQ(request->cache_expiration, SDKMGR_CDS_EXPIRATION_UNSET);
    EXPECT_EQ(_sdkmgr_cds_request_release(made), 0u);
    // The caller's map is deleted separately: it held three entries where the request's map holds
    // two, so they are different objects.
    EXPECT_EQ(qvsl_stringmap_delete(options), 0u);

    // Through a content handle: a time-out shorter than the service's delay
    // ends the only attempt, and nothing is kept.
    option(QVSDK_OPTION_NETWORK_TIMEOUT, "300");
    option(QVSDK_OPTION_MAX_RETRIES, "0");
    service_->add_content("cover", "a1", "t", "late bytes", false);
    // The delay of 3000 is far above the time-out of 300. It has to be used up by the first
    // request, as the last fetch succeeds under the same time-out.
    service_->add_fault(qvsl_peer::delay_fault(3000, 1));
    std::string got;
    const qvsl_error_code code = fetch(node.node, got);
    // Only the low 16 bits, which hold the error itself, are compared; the upper half is printed
    // in hex if the check fails.
    EXPECT_EQ(code & 0xFFFFu, 0x84u) << std::hex << code;
    EXPECT_EQ(service_->requests(), 1u);
    bool found = false;
    EXPECT_EQ(stored(key_of(node.node), &found), "");
    EXPECT_FALSE(found);
    // The failed fetch gave up its claim on the item: the next one fetches it.
    ASSERT_EQ(fetch(node.node, got), 0u);
    EXPECT_EQ(got, "late bytes");
}

// A way to make the insert fail. The plain function pointer can take the lambdas in the table
// because they capture nothing.
struct store_fault_case {
    const char* name;
    void (*arm)();
};
void PrintTo(const store_fault_case& c, std::ostream* out) { *out << c.name; }

class ContentStoreFault : public ContentCache, public ::testing::WithParamInterface<store_fault_case> {};

// The cache is a convenience: when the write fails, the caller still gets the fetched bytes and a
// success code.
TEST_P(ContentStoreFault, AStoreFailureKeepsTheFetchedItem) {
    node_ref node(make_request("cover", "a1", "t"));
    service_->add_content("cover", "a1", "t", "bytes", false);
    GetParam().arm();
    // The counter is compared as a difference, so inserts made earlier don't matter.
    const uint32_t inserts = storage_fault::inserts();
    std::string got;
    ASSERT_EQ(fetch(node.node, got), 0u);
    EXPECT_EQ(got, "bytes");
    // Exactly one more insert shows that the write was tried, and that it wasn't repeated after it
    // failed.
    EXPECT_EQ(storage_fault::inserts(), inserts + 1);
    // The fault is lifted before the storage is read back, so the empty result below is what the
    // fetch left there.
    storage_fault::disarm();
    bool found = false;
    EXPECT_EQ(stored(key_of(node.node), &found), "");
    EXPECT_FALSE(found);
}

INSTANTIATE_TEST_SUITE_P(Faults, ContentStoreFault,
                         ::testing::Values(store_fault_case{"failed_insert", [] { storage_fault::fail_next_insert(); }},
                                           store_fault_case{"full", [] { storage_fault::set_full(true); }}));

TEST_F(ContentCache, StatusesOfAMissThenAHit) {
    // The callback is a plain function pointer, so the list of statuses travels through the data
    // pointer.
    struct recorder {
        static void callback(void* data, const sdkmgr_status_record* record, uint8_t* abort) {
            static_cast<std::vector<uint32_t>*>(data)->push_back(record->status);
            *abort = 0;
        }
    };
    node_ref node(make_request("cover", "a1", "t"));
    service_->add_content("cover", "a1", "t", "bytes", false);
    // The two rounds use the same node: the first stores the item, and the second finds it.
    for (const uint32_t answer : {QVSDK_STATUS_CACHE_MISS, QVSDK_STATUS_CACHE_HIT}) {
        // A fresh list for each round. The handle is released before the list goes out of scope,
        // so the callback has no dangling pointer to write through.
        std::vector<uint32_t> statuses;
        sdkmgr_content* content = nullptr;
        ASSERT_EQ(c_->create(client_, node.node, recorder::callback, &statuses, &content), 0u);
        void* data = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(c_->fetch(content, 0, &data, &size), 0u);
        // The data is given back through the handle that produced it, and so before that handle is
        // released.
        EXPECT_EQ(c_->free_data(content, data), 0u);
        EXPECT_EQ(c_->release(content), 0u);
        // This is an ASSERT because the next two checks index the list.
        ASSERT_GE(statuses.size(), 2u);
        EXPECT_EQ(statuses[0], QVSDK_STATUS_CACHE_LOOKUP);
        EXPECT_EQ(statuses[1], answer);
        if (answer == QVSDK_STATUS_CACHE_MISS) {
            // The content client's own states follow, mapped: created, sent,
            // fetched, released.
            for (const uint32_t status : {QVSDK_STATUS_CONNECTION_CREATED, QVSDK_STATUS_SENT, QVSDK_STATUS_EXECUTED,
                                          QVSDK_STATUS_CONNECTION_DESTROYED})
                EXPECT_NE(std::find(statuses.begin(), statuses.end(), status), statuses.end()) << status;
        } else {
            // A hit ends after the lookup and its answer, with no connection status at all.
            EXPECT_EQ(statuses.size(), 2u);
        }
    }
}

TEST_F(ContentCache, ItsCountersReachTheStorageAudit) {
    node_ref node(make_request("cover", "a1", "t"));
    service_->add_content("cover", "a1", "t", "bytes", false);
    std::string out;
    ASSERT_EQ(fetch(node.node, out), 0u);  // a miss, then the write
    ASSERT_EQ(fetch(node.node, out), 0u);  // a hit
    // Capture begins after the fetches, so the lines examined are those logged while the provider
    // is removed.
    qvsl_test::log_capture log({QVSL_PKG_SDKMGR}, QVSL_LOG_LEVEL_INFO);
    // The storage provider goes: the storage layer stops and reports.
    ASSERT_EQ(handle_->set_interface(QVSDK_INTERFACE_STORAGE_PROVIDER, nullptr), 0u);
    size_t lines = 0;
    // Each match adds one. The expected line follows from the two fetches: two lookups, one miss
    // that was then written and one hit.
    for (const auto& line : log.lines())
        lines += line.text ==
                 "CACHE AUDIT: qvsdk_content_cache: total=2 hits=1 miss=1 contend=0 write=1 update=0 expire=0 "
                 "delete=0 revchk=0";
    EXPECT_EQ(lines, 1u);
    EXPECT_EQ(_sdkmgr_cds_cache_is_open(), 0u);  // closed with its provider
}

TEST_F(ContentCache, TheStorageExportsCleanAndFlushIt) {
    qvsl_test::log_capture log({QVSL_PKG_SDKMGR}, QVSL_LOG_LEVEL_INFO);
    // Nothing has been fetched yet, so the cleanup has to open the cache itself, and it finds no
    // record to remove.
    ASSERT_EQ(qvsdk_sdkmanager_storage_cleanup(QVSDK_STORAGE_CONTENTCACHE, 0), 0u);
    EXPECT_EQ(_sdkmgr_cds_cache_is_open(), 1u);
    ASSERT_EQ(qvsdk_sdkmanager_storage_flush(QVSDK_STORAGE_CONTENTCACHE, 0), 0u);
    size_t cleaned = 0, flushed = 0;
    for (const auto& line : log.lines()) {
        // A search pinned to position 0 is a test for a prefix, so whatever follows the count is
        // left open. The flush line is compared whole.
        cleaned += line.text.rfind("Storage cleanup for 'qvsdk_content_cache_cleanup' removed 0", 0) == 0;
        flushed += line.text == "Storage flush for 'qvsdk_content_cache_cleanup' completed";
    }
    EXPECT_EQ(cleaned, 1u);
    EXPECT_EQ(flushed, 1u);
}

TEST_F(ContentCache, AMissingItemIsTheServicesWarningAndNothingIsKept) {
    node_ref node(make_request("cover", "nothing", "t"));
    std::string got;
    EXPECT_EQ(fetch(node.node, got), content_test::kCdsNotFound);
    // The second fetch asks the service again: a missing item isn't remembered, as the two
    // requests below confirm.
    EXPECT_EQ(fetch(node.node, got), content_test::kCdsNotFound);
    EXPECT_EQ(service_->requests(), 2u);
    bool found = false;
    EXPECT_EQ(stored(key_of(node.node), &found), "");
    EXPECT_FALSE(found);
}

// A sibling's content provider: what the interface hands it, and that a
// handle keeps the provider it was made with.
struct sibling_provider {
    // Its address is what counts: fetch and release compare against it, and its value is never
    // read. All this state is static because the table holds plain functions.
    static inline int request;  // the request object the provider hands out
    static inline std::string client_id;
    static inline bool had_options = false;
    static inline void* handle = nullptr;
    static inline int released = 0;
    static inline uint8_t decode = 0;
    static inline uint8_t abort_answer = 0;
    // Keeps what the interface passed in, then reports a status while the handle is still being
    // created.
    static qvsl_error_code create(const char* id, hdo_node*, qvsl_stringmap* options, sdkmgr_status_callback callback,
                                  void* data, void** out_request) {
        client_id = id;
        had_options = options != nullptr;
        handle = data;
        // A status through the interface's adapter reaches the caller's callback.
        const sdkmgr_status_record record = {sizeof(sdkmgr_status_record), QVSDK_STATUS_CONNECTION_CREATED};
        uint8_t abort = 0;
        callback(data, &record, &abort);
        abort_answer = abort;
        *out_request = &request;
        return 0;
    }
    // Any pointer other than the one handed out gives a different code, so a mix-up would show in
    // the test's result.
    static qvsl_error_code fetch(void* r, uint8_t flag, void**, uint32_t*) {
        decode = flag;
        return r == &request ? content_test::kCdsNotFound : kInvalidArg;
    }
    static qvsl_error_code free_data(void*, void*) { return 0; }
    // Answers with an unusual code, different from the one fetch gives, so the test can see that
    // each comes through unchanged.
    static qvsl_error_code release(void* r) {
        ++released;
        return r == &request ? QVSDK_ERR_NOT_FOUND : kInvalidArg;
    }
    static constexpr sdkmgr_content_provider kTable = {nullptr, create, fetch, free_data, release};
};

TEST_F(ContentCache, ASiblingsProviderServesTheHandlesMadeWhileItWasRegistered) {
    // The table is a static constant, so it stays valid for the handle after the provider is taken
    // away again.
    ASSERT_EQ(handle_->set_interface(QVSDK_INTERFACE_CONTENT_PROVIDER, &sibling_provider::kTable), 0u);
    struct caller {
        static void callback(void* data, const sdkmgr_status_record* record, uint8_t* abort) {
            *static_cast<uint32_t*>(data) = record->status;
            *abort = 1;
        }
    };
    uint32_t status = 0;
    node_ref node(make_request("cover", "a1", "t"));
    sdkmgr_content* content = nullptr;
    ASSERT_EQ(c_->create(client_, node.node, caller::callback, &status, &content), 0u);
    EXPECT_EQ(sibling_provider::client_id, "1234567");
    EXPECT_TRUE(sibling_provider::had_options);
    // The provider's data pointer is the content handle and not the caller's own pointer; the
    // caller's data still reaches the caller's callback.
    EXPECT_EQ(sibling_provider::handle, content);
    EXPECT_EQ(status, QVSDK_STATUS_CONNECTION_CREATED);
    EXPECT_EQ(sibling_provider::abort_answer, 1u);

    // The provider is removed between create and fetch. From here on the handle has to work with
    // the table it was made with.
    ASSERT_EQ(handle_->set_interface(QVSDK_INTERFACE_CONTENT_PROVIDER, nullptr), 0u);
    void* data = nullptr;
    uint32_t size = 0;
    // The provider's answer comes back unchanged, warnings included.
    EXPECT_EQ(c_->fetch(content, 1, &data, &size), content_test::kCdsNotFound);
    EXPECT_EQ(sibling_provider::decode, 1u);
    EXPECT_EQ(c_->release(content), QVSDK_ERR_NOT_FOUND);
    EXPECT_EQ(sibling_provider::released, 1);
    // The built-in provider wasn't used in the sibling's place, or the service would have counted
    // a request.
    EXPECT_EQ(service_->requests(), 0u);
}

TEST_F(ContentCache, BadHandlesAndArguments) {
    node_ref node(make_request("cover", "a1", "t"));
    sdkmgr_content* content = nullptr;
    void* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(c_->create(nullptr, node.node, nullptr, nullptr, &content), kInvalidArg);
    EXPECT_EQ(c_->create(client_, node.node, nullptr, nullptr, nullptr), kInvalidArg);
    EXPECT_EQ(c_->create(client_, nullptr, nullptr, nullptr, &content), kInvalidArg);
    EXPECT_EQ(content, nullptr);
    EXPECT_EQ(c_->fetch(nullptr, 0, &data, &size), kInvalidArg);
    // Releasing null succeeds, while fetching through null is an invalid argument.
    EXPECT_EQ(c_->release(nullptr), 0u);

    // This object has the right magic but was never made by the interface. It is refused all the
    // same, so the magic alone isn't enough to pass.
    struct {
        uint32_t magic;
    } stranger{QVSDK_MAGIC_CONTENT};
    auto* unregistered = reinterpret_cast<sdkmgr_content*>(&stranger);
    EXPECT_EQ(c_->fetch(unregistered, 0, &data, &size), kInvalidHandle);
    EXPECT_EQ(c_->free_data(unregistered, nullptr), kInvalidHandle);
    EXPECT_EQ(c_->release(unregistered), kInvalidHandle);
    // A live handle of another kind gives the wrong-handle code, as distinct from the
    // invalid-handle code for an unregistered one.
    auto* a_client = reinterpret_cast<sdkmgr_content*>(client_);
    EXPECT_EQ(c_->fetch(a_client, 0, &data, &size), kWrongHandle);

    // The built-in provider's request checks its own magic.
    EXPECT_EQ(_sdkmgr_cds_request_create("", node.node, nullptr, nullptr, nullptr, &data), kInvalidArg);
    // The content magic isn't the magic of a provider request, so the same object now gets the
    // wrong-handle code.
    EXPECT_EQ(_sdkmgr_cds_fetch(&stranger, 0, &data, &size), kWrongHandle);
    EXPECT_EQ(_sdkmgr_cds_fetch(nullptr, 0, &data, &size), kInvalidArg);
    EXPECT_EQ(_sdkmgr_cds_request_release(&stranger), kWrongHandle);
    EXPECT_EQ(_sdkmgr_cds_request_release(nullptr), 0u);

    // A request the content client refuses (no tag) fails the fetch with
    // the client's code.
    hdo_node* untagged = nullptr;
    ASSERT_EQ(qvsl_hdo_create(&untagged), 0u);
    ASSERT_EQ(qvsl_hdo_value_add_text(untagged, "class", "cover", 0, nullptr), 0u);
    ASSERT_EQ(qvsl_hdo_value_add_text(untagged, "id", "a1", 0, nullptr), 0u);
    std::string got;
    EXPECT_EQ(fetch(untagged, got), QVSL_CDS_ERROR_INVALID_ARG);
    EXPECT_EQ(qvsl_hdo_release(untagged), 0u);
}

}  // namespace
