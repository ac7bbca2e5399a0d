// What an application does with the library, through its public header
// only: initialize, register the SQLite storage provider, create a client,
// register a user and keep it as text, look up several families of data,
// read the answers as result objects, render and serialize them, retrieve
// the genre list and read an album's genre through it, shut down. Then the
// same walk again after a new initialize on the same database, answered from
// the caches: no request reaches the service.
//
// The service is the project's local service. On Linux the library reaches
// it over loopback through tinyproxy asking for Basic credentials; on Windows
// (under wine, where no such proxy runs) through the service's in-process
// transport in the HTTP provider slot.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "local_service.h"
#include "local_service_catalog.h"
#include "os_support.h"
#include "qvsdk/qvsdk_sdkmanager.h"
#include "sqlite_storage.h"
#ifndef _WIN32
#include "http_peers.h"
#endif

namespace {

constexpr char kClientId[] = "5517208";
constexpr char kClientTag[] = "0E6F2B7C91D4A358";
constexpr char kAppVersion[] = "whole road 1.0";
constexpr char kProxyUser[] = "walker";
constexpr char kProxyPassword[] = "road-7";

// The texts a library call hands out, freed with its own export.
std::string take_text(const char* text) {
    std::string kept = text != nullptr ? text : "";
    if (text != nullptr) {
        EXPECT_EQ(qvsdk_sdkmanager_string_free(text), 0u);
    }
    return kept;
}

std::string value_of(sdkmgr_mdo* mdo, const char* key, uint32_t ordinal = 1) {
    const char* value = nullptr;
    const qvsl_error_code code = qvsdk_sdkmanager_mdo_value_get(mdo, key, ordinal, &value);
    EXPECT_EQ(code, 0u) << key;
    return code == 0 && value != nullptr ? value : "";
}

std::string context_of(sdkmgr_mdo* mdo) {
    const char* context = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_mdo_get_context(mdo, &context), 0u);
    return context != nullptr ? context : "";
}

uint32_t children_of(sdkmgr_mdo* mdo, const char* key) {
    uint32_t count = 0;
    EXPECT_EQ(qvsdk_sdkmanager_mdo_child_count(mdo, key, &count), 0u) << key;
    return count;
}

// A result object held for the test; released when it goes.
struct mdo_deleter {
    void operator()(sdkmgr_mdo* mdo) const { EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u); }
};
using mdo_ptr = std::unique_ptr<sdkmgr_mdo, mdo_deleter>;

mdo_ptr child_of(sdkmgr_mdo* mdo, const char* key, uint32_t ordinal) {
    sdkmgr_mdo* child = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_mdo_child_get(mdo, key, ordinal, &child), 0u) << key << " " << ordinal;
    return mdo_ptr(child);
}

constexpr uint16_t kRenderAll = QVSDK_RENDER_DETAILED | QVSDK_RENDER_CREDITS | QVSDK_RENDER_TUI | QVSDK_RENDER_GENRE;

std::string render(sdkmgr_mdo* mdo) {
    const char* xml = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_mdo_render_to_xml(mdo, kRenderAll, &xml), 0u);
    return take_text(xml);
}

// What one walk read; the second walk, served from the caches, must read the
// same.
struct readings {
    std::string user_id;
    std::vector<std::string> contexts;  // of each lookup's response, in order
    std::vector<std::string> values;    // the values the walk read, in order
    std::vector<std::string> renders;   // each response rendered to XML
    std::string genre_of_album;         // through the genre list
    std::vector<std::string> genres;    // the list's first level: "id name/children"
    std::string list_xml;
};

std::vector<uint32_t>& statuses_of(void* data) { return *static_cast<std::vector<uint32_t>*>(data); }

void keep_status(void* data, const sdkmgr_status_record* record, uint8_t* abort) {
    statuses_of(data).push_back(record->status);
    *abort = 0;  // never stops a lookup
}

bool has(const std::vector<uint32_t>& statuses, uint32_t status) {
    for (uint32_t s : statuses)
        if (s == status) return true;
    return false;
}

class WholeRoad : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            service_ = std::make_unique<qvsl_peer::local_service>();
        } catch (const std::exception& e) {
            FAIL() << "the local service cannot start: " << e.what();
        }
        qvsl_peer::add_catalog(*service_);
#ifndef _WIN32
        try {
            proxy_ = std::make_unique<qvsl_test::tinyproxy_peer>(kProxyUser, kProxyPassword);
        } catch (const std::exception& e) {
            FAIL() << "tinyproxy cannot start: " << e.what();
        }
#endif
        folder_ = std::filesystem::temp_directory_path() /
                  ("qvsdk_whole_road_" + std::to_string(qvsl_test::process_id()));
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
        std::filesystem::create_directories(folder_);
    }

    void TearDown() override {
        stop();
        if (service_ != nullptr) service_->stop();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    // The application starting: the library, the storage provider over the
    // database in the folder, the transport, a client with its options and
    // the lookup interface.
    void start() {
        ASSERT_EQ(sqlite_storage::open(qvsl_test::utf8(folder_)), 0u);
        database_open_ = true;
        ASSERT_EQ(qvsdk_sdkmanager_initialize(&handle_), 0u);
        ASSERT_NE(handle_, nullptr);
        ASSERT_EQ(handle_->set_interface(QVSDK_INTERFACE_STORAGE_PROVIDER, sqlite_storage::provider()), 0u);
#ifdef _WIN32
        ASSERT_EQ(handle_->set_interface(QVSDK_INTERFACE_HTTP_PROVIDER, service_->transport()), 0u);
#endif
        ASSERT_EQ(qvsdk_sdkmanager_client_create(kClientId, kClientTag, kAppVersion, &client_), 0u);
        ASSERT_EQ(qvsdk_sdkmanager_client_option_set(client_, QVSDK_OPTION_SERVICE_URL,
                                                     service_->protocol_url().c_str()),
                  0u);
#ifndef _WIN32
        ASSERT_EQ(qvsdk_sdkmanager_client_option_set(client_, QVSDK_OPTION_PROXY_HOST, proxy_->url().c_str()), 0u);
        ASSERT_EQ(qvsdk_sdkmanager_client_option_set(client_, QVSDK_OPTION_PROXY_USERNAME, kProxyUser), 0u);
        ASSERT_EQ(qvsdk_sdkmanager_client_option_set(client_, QVSDK_OPTION_PROXY_PASSWORD, kProxyPassword), 0u);
#endif
        void* table = nullptr;
        ASSERT_EQ(handle_->get_interface(QVSDK_INTERFACE_LOOKUP, &table), 0u);
        lookups_ = static_cast<const sdkmgr_lookup_interface*>(table);
    }

    void stop() {
        if (user_ != nullptr) {
            EXPECT_EQ(qvsdk_sdkmanager_user_release(user_), 0u);
        }
        user_ = nullptr;
        if (client_ != nullptr) {
            EXPECT_EQ(qvsdk_sdkmanager_client_release(client_), 0u);
        }
        client_ = nullptr;
        if (lookups_ != nullptr) {
            EXPECT_EQ(lookups_->free(const_cast<sdkmgr_lookup_interface*>(lookups_)), 0u);
        }
        lookups_ = nullptr;
        if (handle_ != nullptr) {
            EXPECT_EQ(handle_->set_interface(QVSDK_INTERFACE_STORAGE_PROVIDER, nullptr), 0u);
            EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
        }
        handle_ = nullptr;
        if (database_open_) sqlite_storage::close();
        database_open_ = false;
    }

    size_t proxy_connections() const {
#ifndef _WIN32
        return proxy_->connections();
#else
        return 0;
#endif
    }

    // One lookup of a request with its data items, answered as a result
    // object; the statuses it reported are added to statuses_.
    mdo_ptr look_up(const char* type, std::initializer_list<std::pair<const char*, const char*>> data) {
        sdkmgr_lookup* lookup = nullptr;
        EXPECT_EQ(lookups_->create(client_, user_, keep_status, &statuses_, &lookup), 0u);
        if (lookup == nullptr) return nullptr;
        EXPECT_EQ(lookups_->add_request(lookup, type, "req1", "whole road", 0), 0u);
        for (const auto& [key, value] : data) EXPECT_EQ(lookups_->set_data(lookup, "req1", key, value, 1), 0u) << key;
        const qvsl_error_code executed = lookups_->execute(lookup);
        EXPECT_EQ(executed, 0u) << type << ": " << extended(lookup);
        sdkmgr_mdo* response = nullptr;
        EXPECT_EQ(lookups_->get_response(lookup, "req1", &response), 0u) << type << ": " << extended(lookup);
        EXPECT_EQ(lookups_->release(lookup), 0u);
        return mdo_ptr(response);
    }

    static std::string extended(const void* handle) {
        const sdkmgr_error_record* record = qvsdk_sdkmanager_error_extended_info(handle);
        return record != nullptr && record->extended_text != nullptr ? record->extended_text : "";
    }

    // Everything after the user: lookups of four families, their answers
    // read, rendered and serialized, the genre list retrieved and read.
    readings walk() {
        readings seen;
        const char* field = nullptr;
        void* table = nullptr;
        EXPECT_EQ(handle_->get_interface(QVSDK_INTERFACE_CLIENTUSER, &table), 0u);
        auto* clientuser = static_cast<sdkmgr_clientuser_interface*>(table);
        if (clientuser != nullptr) {
            EXPECT_EQ(clientuser->user_get_field(user_, 0, &field), 0u);
            seen.user_id = field != nullptr ? field : "";
            EXPECT_EQ(clientuser->free(clientuser), 0u);
        }

        // An album by its TOC: the album, its tracks, its genre.
        mdo_ptr by_toc =
            look_up("qvsdk_lookup_type_album_toc", {{"qvsdk_lookup_data_toc", qvsl_peer::kCatalogAlbumToc}});
        if (by_toc == nullptr) return seen;
        seen.contexts.push_back(context_of(by_toc.get()));
        seen.renders.push_back(render(by_toc.get()));
        mdo_ptr album = child_of(by_toc.get(), "qvsdk_ctx_album!", 1);
        if (album == nullptr) return seen;
        seen.values.push_back(value_of(album.get(), "qvsdk_val_title_display"));
        seen.values.push_back(value_of(album.get(), "qvsdk_val_tui"));
        seen.values.push_back(std::to_string(children_of(album.get(), "qvsdk_ctx_track!")));
        if (mdo_ptr track = child_of(album.get(), "qvsdk_ctx_track!", 2)) {
            seen.values.push_back(value_of(track.get(), "qvsdk_val_title_display"));
        }

        // The album kept as text and read back: its identifier, for a later
        // lookup.
        const char* text = nullptr;
        EXPECT_EQ(qvsdk_sdkmanager_mdo_serialize(album.get(), &text), 0u);
        const std::string album_text = take_text(text);
        sdkmgr_mdo* copy = nullptr;
        EXPECT_EQ(qvsdk_sdkmanager_mdo_deserialize(album_text.c_str(), &copy), 0u);
        mdo_ptr album_copy(copy);
        if (album_copy != nullptr) {
            EXPECT_EQ(context_of(album_copy.get()), "qvsdk_ctx_extdata");
            EXPECT_EQ(value_of(album_copy.get(), "qvsdk_val_tui"), "77001");
            EXPECT_EQ(value_of(album_copy.get(), "qvsdk_val_tui_tag"), "5F0C2D");
        }

        // An album search by artist and title: two albums.
        if (mdo_ptr search = look_up("qvsdk_lookup_type_album_text",
                                     {{"qvsdk_lookup_data_album_artist", "June Avenue"},
                                      {"qvsdk_lookup_data_album_title", "Harbor Lights"}})) {
            seen.contexts.push_back(context_of(search.get()));
            seen.renders.push_back(render(search.get()));
            seen.values.push_back(std::to_string(children_of(search.get(), "qvsdk_ctx_album!")));
            if (mdo_ptr second = child_of(search.get(), "qvsdk_ctx_album!", 2)) {
                seen.values.push_back(value_of(second.get(), "qvsdk_val_title_display"));
            }
        }

        // A track by its TUI.
        if (mdo_ptr track = look_up("qvsdk_lookup_type_track_tui", {{"qvsdk_lookup_data_tui", "77003"}})) {
            seen.contexts.push_back(context_of(track.get()));
            seen.renders.push_back(render(track.get()));
        }

        // A contributor by its TUI.
        if (mdo_ptr response = look_up("qvsdk_lookup_type_contributor_tui", {{"qvsdk_lookup_data_tui", "88001"}})) {
            seen.contexts.push_back(context_of(response.get()));
            seen.renders.push_back(render(response.get()));
            if (mdo_ptr contributor = child_of(response.get(), "qvsdk_ctx_contributor!", 1)) {
                seen.values.push_back(value_of(contributor.get(), "qvsdk_val_name"));
                seen.values.push_back(value_of(contributor.get(), "qvsdk_val_tui"));
            }
        }

        // The genre list, and the album's genre read through it.
        sdkmgr_list* genres = nullptr;
        EXPECT_EQ(qvsdk_sdkmanager_list_retrieve("list_type_genres", "eng", "list_region_us", "list_desc_detailed",
                                                 client_, user_, nullptr, nullptr, &genres),
                  0u)
            << extended(client_);
        if (genres == nullptr) return seen;
        const char* display = nullptr;
        EXPECT_EQ(qvsdk_sdkmanager_list_get_display_string_by_mdo(genres, album.get(), 1, 0, &display), 0u)
            << extended(genres);
        seen.genre_of_album = display != nullptr ? display : "";
        // With the list cached, the album's list-backed value in that locale
        // reads it too.
        EXPECT_EQ(qvsdk_sdkmanager_mdo_set_locale(album.get(), "eng", "list_region_us", "list_desc_detailed"), 0u);
        EXPECT_EQ(value_of(album.get(), "qvsdk_val_list_genre"), seen.genre_of_album);
        uint32_t count = 0;
        EXPECT_EQ(qvsdk_sdkmanager_list_get_element_count(genres, 1, &count), 0u);
        for (uint32_t i = 0; i < count; ++i) {
            sdkmgr_list_element* element = nullptr;
            uint32_t id = 0, children = 0;
            const char* name = nullptr;
            EXPECT_EQ(qvsdk_sdkmanager_list_get_element(genres, 1, i, &element), 0u);
            EXPECT_EQ(qvsdk_sdkmanager_list_element_get_id(element, &id), 0u);
            EXPECT_EQ(qvsdk_sdkmanager_list_element_get_display_string(element, &name), 0u);
            EXPECT_EQ(qvsdk_sdkmanager_list_element_get_child_count(element, &children), 0u);
            seen.genres.push_back(std::to_string(id) + " " + (name != nullptr ? name : "") + "/" +
                                  std::to_string(children));
        }
        // A sibling module's view of the same list: the list-manager table.
        if (handle_->get_interface(QVSDK_INTERFACE_LISTMANAGER, &table) == 0) {
            auto* lists = static_cast<sdkmgr_listmanager_interface*>(table);
            const char* type = nullptr;
            const char* child = nullptr;
            EXPECT_EQ(lists->list_get_type(genres, &type), 0u);
            EXPECT_EQ(lists->list_get_display_string_by_id(genres, 26, 0, &child), 0u);
            seen.genres.push_back(std::string(type != nullptr ? type : "") + " 26 " + (child != nullptr ? child : ""));
            EXPECT_EQ(lists->free(lists), 0u);
        } else {
            ADD_FAILURE() << "no list-manager interface";
        }
        const char* xml = nullptr;
        EXPECT_EQ(qvsdk_sdkmanager_list_render_to_xml(genres, 2, 0, &xml), 0u);
        seen.list_xml = take_text(xml);

        // The list kept as text and read back answers the same.
        const char* list_text = nullptr;
        EXPECT_EQ(qvsdk_sdkmanager_list_serialize(genres, &list_text), 0u);
        const std::string kept = take_text(list_text);
        sdkmgr_list* again = nullptr;
        EXPECT_EQ(qvsdk_sdkmanager_list_deserialize(kept.c_str(), &again), 0u);
        if (again != nullptr) {
            EXPECT_EQ(qvsdk_sdkmanager_list_get_display_string_by_mdo(again, album.get(), 1, 0, &display), 0u);
            EXPECT_EQ(std::string(display != nullptr ? display : ""), seen.genre_of_album);
            EXPECT_EQ(qvsdk_sdkmanager_list_release(again), 0u);
        }
        EXPECT_EQ(qvsdk_sdkmanager_list_release(genres), 0u);
        return seen;
    }

    std::unique_ptr<qvsl_peer::local_service> service_;
#ifndef _WIN32
    std::unique_ptr<qvsl_test::tinyproxy_peer> proxy_;
#endif
    std::filesystem::path folder_;
    bool database_open_ = false;
    const sdkmgr_handle_block* handle_ = nullptr;
    sdkmgr_client* client_ = nullptr;
    sdkmgr_user* user_ = nullptr;
    const sdkmgr_lookup_interface* lookups_ = nullptr;
    std::vector<uint32_t> statuses_;
};

TEST_F(WholeRoad, AnApplicationsWalkIsServedFromItsCachesAfterARestart) {
    ASSERT_NO_FATAL_FAILURE(start());

    // A user registered once and kept as text; the text gives the user back.
    // tinyproxy may close the kept connection just as the registration's
    // keyed POST goes out: the protocol's own retry carries it on a fresh one.
    ASSERT_EQ(qvsdk_sdkmanager_user_register_new(client_, 0, &user_), 0u) << extended(client_);
    const char* text = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_user_serialize(user_, &text), 0u);
    const std::string user_text = take_text(text);
    ASSERT_FALSE(user_text.empty());
    EXPECT_EQ(qvsdk_sdkmanager_user_release(user_), 0u);
    user_ = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_user_deserialize(user_text.c_str(), nullptr, &user_), 0u);

    const readings first = walk();
    EXPECT_EQ(first.user_id, "5517208-4C1FA3E9D0B2");
    EXPECT_EQ(first.contexts, (std::vector<std::string>{"qvsdk_ctx_response_album", "qvsdk_ctx_response_album",
                                                        "qvsdk_ctx_response_track", "qvsdk_ctx_response_contributor"}));
    EXPECT_EQ(first.values, (std::vector<std::string>{"Harbor Lights", "77001", "3", "Lantern Row", "2",
                                                      "Harbor Lights (Live)", "June Avenue", "88001"}));
    EXPECT_EQ(first.genre_of_album, "Rock");
    EXPECT_EQ(first.genres,
              (std::vector<std::string>{"25 Rock/2", "31 Jazz/1", "list_type_genres 26 Indie Rock"}));
    ASSERT_EQ(first.renders.size(), 4u);
    EXPECT_NE(first.renders[0].find("Harbor Lights"), std::string::npos) << first.renders[0];
    EXPECT_NE(first.renders[2].find("Lantern Row"), std::string::npos) << first.renders[2];
    EXPECT_NE(first.list_xml.find("Indie Rock"), std::string::npos) << first.list_xml;
    EXPECT_TRUE(has(statuses_, QVSDK_STATUS_TRANSACTION_STARTED));
    EXPECT_GT(service_->transactions(), 0u);
#ifndef _WIN32
    EXPECT_GT(proxy_connections(), 0u) << "the library went round the proxy";
    for (const auto& request : service_->log()) {
        EXPECT_EQ(request.headers.count("proxy-authorization"), 0u) << "the proxy's credentials reach only the proxy";
    }
#endif
    stop();

    // A new run on the same database: the same answers, and nothing sent.
    const size_t requests = service_->requests();
    const size_t transactions = service_->transactions();
    const size_t connections = proxy_connections();
    statuses_.clear();
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_EQ(qvsdk_sdkmanager_user_deserialize(user_text.c_str(), nullptr, &user_), 0u);
    const readings second = walk();
    EXPECT_EQ(second.user_id, first.user_id);
    EXPECT_EQ(second.contexts, first.contexts);
    EXPECT_EQ(second.values, first.values);
    EXPECT_EQ(second.renders, first.renders);
    EXPECT_EQ(second.genre_of_album, first.genre_of_album);
    EXPECT_EQ(second.genres, first.genres);
    EXPECT_EQ(second.list_xml, first.list_xml);
    EXPECT_TRUE(has(statuses_, QVSDK_STATUS_CACHE_HIT));
    EXPECT_FALSE(has(statuses_, QVSDK_STATUS_TRANSACTION_STARTED));
    EXPECT_EQ(service_->requests(), requests);
    EXPECT_EQ(service_->transactions(), transactions);
    EXPECT_EQ(proxy_connections(), connections);
}

}  // namespace
