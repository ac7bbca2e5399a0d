// What the lists API's tests share: a lookup provider registered as a sibling
// module registers one, which answers list lookups with the list documents
// of tests/data/lists wrapped in a response as the service sends it, and a
// fixture holding the library, that provider, a client and a user.
#ifndef TESTS_LISTS_LISTS_API_FIXTURE_H
#define TESTS_LISTS_LISTS_API_FIXTURE_H

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "frame_fixture.h"
#include "qvsl_hdo.h"
#include "qvsl_lock.h"
#include "sdkmgr_api_lists.h"
#include "sdkmgr_impl_qvsp_map.h"
#include "sdkmgr_intf_mdo.h"
#include "sdkmgr_lookup_status.h"
#include "sdkmgr_serial.h"

namespace lists_api_test {

using namespace frame_test;

// Answers list lookups inside the process, with responses built from XML documents held in a map.
// A lookup object carries the callback and the request values from create through set_data,
// set_option and execute to get_response, and release deletes it. Documents, answer code and last
// request are static and guarded by one mutex, while the download counter is atomic. ListsApi
// starts the library on top of this with a client and a user, and its stop checks that the
// provider has neither left.
constexpr qvsl_error_code kListUnavailable = QVSDK_WARN_LIST_UNAVAILABLE;
constexpr qvsl_error_code kProtocolAborted = 0x901601A0u;  // the query protocol's abort code

// The service's CODE attributes of a RESPONSE.
constexpr char kSuccess[] = "10000";
constexpr char kNoMatches[] = "10004";
constexpr char kNoNewRevision[] = "10005";

constexpr char kGenres[] = "list_type_genres";
constexpr char kUs[] = "list_region_us";
constexpr char kDetailed[] = "list_desc_detailed";
constexpr char kGenresName[] = "GENRES-US-DETAILED";
constexpr char kGenreMapName[] = "GENRES-V1-TO-V2";

inline std::string read_data(const std::string& name) {
    return read_file(std::string(QVSL_TEST_DATA_DIR) + "/lists/" + name);
}

// The list service behind the lookup provider's slots. Documents by list
// name; every execute counts one download.
struct list_service {
    struct lookup {
        sdkmgr_status_callback callback;
        void* data;
        std::string name, revision, language;
    };
    static inline std::mutex lock;
    static inline std::map<std::string, std::string> documents;
    static inline std::string code = kSuccess;
    static inline std::atomic<int> downloads{0};
    static inline std::string last_request;  // "name rev language" of the last execute

    static void reset() {
        std::lock_guard<std::mutex> guard(lock);
        // Replaces the whole map, so a document set by one test does not reach the next.
        documents = {{kGenresName, read_data("genres.xml")}, {kGenreMapName, read_data("genres_v1_to_v2.xml")}};
        code = kSuccess;
        downloads = 0;
        last_request.clear();
    }
    static void set_document(const std::string& name, const std::string& xml) {
        std::lock_guard<std::mutex> guard(lock);
        documents[name] = xml;
    }
    static void set_code(const char* answer) {
        std::lock_guard<std::mutex> guard(lock);
        code = answer;
    }
    static std::string request() {
        std::lock_guard<std::mutex> guard(lock);
        // The copy is made while the lock is held, so the caller can compare it without locking.
        return last_request;
    }

    // Wraps the numbers in the library's own event record before sending. The result matters to
    // execute, which takes 1 as a request to abort.
    static uint8_t send(lookup* l, uint32_t status, uint32_t current = 0, uint32_t total = 0) {
        const sdkmgr::status_event_record record = sdkmgr::status_record_of(status, current, total);
        return sdkmgr::status_send(l->callback, l->data, record.head());
    }
    static qvsl_error_code create(void*, void*, sdkmgr_status_callback callback, void* data, void** out) {
        // Owned by whoever drives the slots from here on, and deleted in release.
        auto* l = new lookup{callback, data, "", "", ""};
        (void)send(l, QVSDK_STATUS_CONNECTION_CREATED);  // only a send can be aborted
        *out = l;
        return 0;
    }
    static qvsl_error_code add_request(void*, const char* type, const char* ident, const char*, uint8_t) {
        // The library is expected to ask for this one kind of lookup under this one identifier.
        // Another value fails the running test but lets the lookup go on.
        EXPECT_STREQ(type, "qvsdk_lookup_type_list");
        EXPECT_STREQ(ident, "LIST_1");
        return 0;
    }
    // Two values are kept: the list name under its own key, and the value of any other key as the
    // revision.
    static qvsl_error_code set_data(void* context, const char*, const char* key, const char* value, uint32_t) {
        auto* l = static_cast<lookup*>(context);
        (std::string(key) == "qvsdk_lookup_data_list_name" ? l->name : l->revision) = value;
        return 0;
    }
    static qvsl_error_code add_mdo(void*, const char*, const char*, sdkmgr_mdo*, uint32_t) { return kUnsupported; }
    static qvsl_error_code set_option(void* context, const char*, const char* key, const char* value) {
        EXPECT_STREQ(key, "qvsdk_lookup_option_language");
        static_cast<lookup*>(context)->language = value;
        return 0;
    }
    static qvsl_error_code execute(void* context) {
        auto* l = static_cast<lookup*>(context);
        // Counted before the abort check, so an aborted execute counts as a download too.
        ++downloads;
        {
            std::lock_guard<std::mutex> guard(lock);
            // For an update of the genre list in English this gives "GENRES-US-DETAILED 0 1",
            // which the update test compares.
            last_request = l->name + " " + l->revision + " " + l->language;
        }
        // This is the one status whose answer is looked at. On an abort the error is also sent
        // through the callback, because the returned code alone would bring no text for the
        // client's error record.
        if (send(l, QVSDK_STATUS_SENDING, 50, 100) == 1) {
            sdkmgr::status_send_error(l->callback, l->data, kProtocolAborted, "Request", "aborted by the callback");
            return kProtocolAborted;
        }
        (void)send(l, QVSDK_STATUS_RECEIVING, 100, 100);  // too late to abort
        return 0;
    }
    // RESPONSE with the service's CODE around a LIST holding the document.
    static qvsl_error_code get_response(void* context, const char*, void** out_data,
                                        const qvsdk_mdo_provider** out_table) {
        auto* l = static_cast<lookup*>(context);
        std::string xml;
        {
            std::lock_guard<std::mutex> guard(lock);
            auto it = documents.find(l->name);
            // The name decides first: a list without a document gets kNoMatches and an empty LIST,
            // whatever code holds. For a known list the document goes out even with a code other
            // than success.
            const std::string answer = it == documents.end() ? std::string(kNoMatches) : code;
            xml = "<RESPONSE CODE=\"" + answer + "\"><LIST>" + (it == documents.end() ? "" : it->second) +
                  "</LIST></RESPONSE>";
        }
        hdo_node* node = nullptr;
        // Documents are parsed only here, so malformed XML given to set_document shows up as a
        // failed response and not at the time it was set.
        if (const qvsl_error_code code = qvsl_hdo_from_xml(xml.c_str(), &node, nullptr)) return code;
        qvsp_map_result_record* record = nullptr;
        const qvsl_error_code code = qvsp_map_wrap_child(&record, "_sdkmgr_ctx_responselist", node, nullptr, nullptr);
        // The record has to keep the tree alive by itself, since our reference goes back here
        // whether or not the wrapping succeeded.
        EXPECT_EQ(qvsl_hdo_release(node), 0u);
        if (code != 0) return code;
        *out_data = record;
        *out_table = &qvsp_map_provider_table;
        return 0;
    }
    static qvsl_error_code release(void* context) {
        auto* l = static_cast<lookup*>(context);
        (void)send(l, QVSDK_STATUS_CONNECTION_DESTROYED);  // too late to abort
        delete l;
        return 0;
    }

    static void register_it() {
        // Starts from the fake provider's table, so its client and user slots keep working, and
        // replaces the lookup slots only.
        sdkmgr_lookup_provider t = fake_provider<1>::table();
        t.lookup_create = create;
        t.lookup_add_request = add_request;
        t.lookup_set_data = set_data;
        t.lookup_add_mdo = add_mdo;
        t.lookup_set_option = set_option;
        t.lookup_execute = execute;
        t.lookup_get_response = get_response;
        t.lookup_release = release;
        ASSERT_EQ(_sdkmgr_export_provider_register(QVSDK_INTERFACE_LOOKUP_PROVIDER, &t), 0u);
    }
};

// The library with the list service as lookup provider, a client and a user.
class ListsApi : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override { stop(); }

    // Kept apart from SetUp so that a test can call stop and then start to play a second run of
    // the library.
    void start() {
        ASSERT_EQ(qvsdk_sdkmanager_initialize(nullptr), 0u);
        list_service::reset();
        list_service::register_it();
        // Built for each run after initialize; stop takes the map down again before the library's
        // own shutdown.
        qvsp_map_build_once();
        ASSERT_EQ(qvsdk_sdkmanager_client_create("12345-ABCDEF", "0123456789abcdef", "1.0", &client_), 0u);
        ASSERT_EQ(qvsdk_sdkmanager_user_register_new(client_, 0, &user_), 0u);
    }
    void stop() {
        EXPECT_EQ(qvsdk_sdkmanager_user_release(user_), 0u);
        EXPECT_EQ(qvsdk_sdkmanager_client_release(client_), 0u);
        // If a later start fails before it has made its handles, TearDown then passes null and not
        // handles that are already gone.
        user_ = nullptr;
        client_ = nullptr;
        _sdkmgr_lookup_qvsp_map_shutdown();
        EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
        // Checked after shutdown, so that objects the library gives back only then are not taken
        // for leaks.
        EXPECT_EQ(fake_provider<1>::live_clients, 0);
        EXPECT_EQ(fake_provider<1>::live_users, 0);
    }

    // The caller owns one reference to the returned list and has to release it. The defaults name
    // the list that the service holds as GENRES-US-DETAILED.
    sdkmgr_list* retrieve(const char* type = kGenres, const char* language = "eng", const char* region = kUs,
                          const char* descriptor = kDetailed) {
        sdkmgr_list* list = nullptr;
        EXPECT_EQ(qvsdk_sdkmanager_list_retrieve(type, language, region, descriptor, client_, user_, nullptr, nullptr,
                                                 &list),
                  0u);
        return list;
    }
    // Level 0 asks for the element with the given id itself. The text is copied, so the result
    // stays usable after the list is released.
    static std::string display(sdkmgr_list* list, uint32_t id, uint32_t level = 0) {
        const char* text = nullptr;
        EXPECT_EQ(qvsdk_sdkmanager_list_get_display_string_by_id(list, id, level, &text), 0u) << id;
        return text != nullptr ? text : "(null)";
    }
    // Read straight from the object, because asking the cache for the list would add a reference
    // and change the number.
    static uint32_t references(sdkmgr_list* list) { return list->references.load(); }

    sdkmgr_client* client_ = nullptr;
    sdkmgr_user* user_ = nullptr;
};

}  // namespace lists_api_test

#endif
