// The lists API over a lookup provider that answers list documents: the list
// cache, update by revision and age, serialized lists across library runs,
// reads by result object, the lists interface's slots and the status states.
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "lists_api_fixture.h"
#include "qvsl_time.h"
#include "sdkmgr_intf_handles.h"

namespace lists_api_test {
namespace {

// Drives the list exports and the lists interface against the in-process list service, and judges
// them by downloads, reference counts and texts. A retrieval puts the list into the cache and
// hands out a reference; later retrievals, updates, restored texts and result objects then meet
// that same cached object. An expected count is therefore one for the cache plus one for each
// holder. The ListsApi tests run between the fixture's start and stop, while the staleness test
// initializes and shuts down the library itself.
TEST_F(ListsApi, RetrieveDownloadsOnceAndThenServesTheCachedObject) {
    sdkmgr_list* first = retrieve();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(list_service::downloads, 2) << "the genre list and the genre mapping";
    // A null output asks only whether the entry is cached. With an output the caller gets a
    // reference that it has to release.
    EXPECT_EQ(_sdkmgr_list_cache_find(kGenreMapName, "1", nullptr), 0u);
    EXPECT_EQ(references(first), 2u) << "the cache's and ours";
    EXPECT_EQ(display(first, 2), "Hard Rock");

    // The language by id finds the same cached object, with a new reference.
    sdkmgr_list* second = retrieve(kGenres, "1");
    EXPECT_EQ(second, first);
    EXPECT_EQ(references(first), 3u);
    EXPECT_EQ(list_service::downloads, 2);

    EXPECT_EQ(qvsdk_sdkmanager_list_release(second), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_list_release(first), 0u);
    EXPECT_EQ(references(first), 1u) << "the cache keeps it";
    // Both of our references are gone, yet the handle still has to be valid, because the next
    // retrieval would hand out this same object.
    EXPECT_EQ(_sdkmgr_handle_validate(first, QVSDK_MAGIC_LIST), 0u);
}

TEST_F(ListsApi, RetrievalRefusesUnknownListsAndLanguagesAndReportsTheServicesAnswer) {
    sdkmgr_list* list = nullptr;
    // 100 is no language id, and no language code either.
    for (const char* language : {"100", "xx-unknown"})
        EXPECT_EQ(qvsdk_sdkmanager_list_retrieve(kGenres, language, kUs, kDetailed, client_, user_, nullptr, nullptr,
                                                 &list),
                  kInvalidArg)
            << language;
    EXPECT_EQ(qvsdk_sdkmanager_list_retrieve("list_type_nowhere", "eng", nullptr, nullptr, client_, user_, nullptr,
                                             nullptr, &list),
              kInvalidArg);
    // The refusals above come from checks made before any lookup, so the service was never asked.
    EXPECT_EQ(list_service::downloads, 0);

    // The arguments are now the valid ones of the genre list, so the failure below comes from the
    // service's answer alone.
    list_service::set_code(kNoMatches);
    EXPECT_EQ(qvsdk_sdkmanager_list_retrieve(kGenres, "eng", kUs, kDetailed, client_, user_, nullptr, nullptr, &list),
              kNotFound);
    EXPECT_EQ(list, nullptr);
    EXPECT_NE(_sdkmgr_list_cache_find(kGenresName, "1", nullptr), 0u) << "nothing cached";
}

// Every state of a download reaches the application's callback; an abort
// while sending stops the retrieval with the protocol's abort code.
struct seen_states {
    // One entry per call, holding the state, the current and the total.
    std::vector<std::vector<uint32_t>> states;
    uint32_t abort_on = 0;
    // Static, so that it can be passed as a plain function pointer; data brings the object back.
    static void callback(void* data, uint32_t state, uint32_t current, uint32_t total, uint8_t* abort) {
        auto* self = static_cast<seen_states*>(data);
        self->states.push_back({state, current, total});
        // abort is written only to stop; left alone, it lets the download go on.
        if (state == self->abort_on) *abort = 1;
    }
};

TEST_F(ListsApi, StatusStatesReachTheCallbackAndAnAbortStopsTheRetrieval) {
    seen_states seen;
    sdkmgr_list* list = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_list_retrieve(kGenres, "eng", kUs, kDetailed, client_, user_, seen_states::callback,
                                             &seen, &list),
              0u);
    // These mirror what list_service sends: create reports the connection, execute 50 of 100 sent
    // and then 100 of 100 received, and release the end of the connection.
    const std::vector<std::vector<uint32_t>> expected = {{QVSDK_LIST_STATE_CONNECTED, 0, 0},
                                                         {QVSDK_LIST_STATE_SENDING, 50, 100},
                                                         {QVSDK_LIST_STATE_RECEIVING, 100, 100},
                                                         {QVSDK_LIST_STATE_DISCONNECTED, 0, 0}};
    EXPECT_EQ(seen.states, expected) << "the genre mapping's download has no callback";
    EXPECT_EQ(qvsdk_sdkmanager_list_release(list), 0u);

    // A fresh object also drops the states collected by the first retrieval.
    seen = {};
    seen.abort_on = QVSDK_LIST_STATE_SENDING;
    list = nullptr;
    // Another list type is needed here, since the genre list is cached by now and would be served
    // without a download to abort. The service has no document for it, which does not matter,
    // because the abort comes before the response is fetched.
    EXPECT_EQ(qvsdk_sdkmanager_list_retrieve("list_type_moods", "eng", nullptr, nullptr, client_, user_,
                                             seen_states::callback, &seen, &list),
              QVSDK_ERR_QUERY)
        << "the protocol's abort code, mapped";
    EXPECT_EQ(list, nullptr);
    // The error record of the download stays on the client.
    qvsl_error_code code = 0;
    const char* text = nullptr;
    ASSERT_EQ(_sdkmgr_error_get(client_, &code, &text), 0u);
    // The record keeps the protocol's own code, while the export returned the mapped
    // QVSDK_ERR_QUERY.
    EXPECT_EQ(code, kProtocolAborted);
    EXPECT_STREQ(text, "aborted by the callback");
}

// ---- Update by revision and age ---------------------------------------------

enum class stamp { none, today, old };
struct update_case {
    const char* name;
    stamp timestamp;
    const char* service_code;
    // Downloads made by the update alone; those of the first retrieval are taken off before the
    // comparison.
    int downloads;
    uint8_t updated;
};

// Through ListsApi each case gets a newly started library and a reset service, so no case sees the
// list another one updated.
class ListUpdate : public ListsApi, public ::testing::WithParamInterface<update_case> {};

TEST_P(ListUpdate, DownloadsByRevisionAndAgeAndKeepsTheListWhenNothingIsNewer) {
    const update_case& c = GetParam();
    sdkmgr_list* list = retrieve();
    ASSERT_NE(list, nullptr);
    sdkmgr_list* other = retrieve();  // another holder of the same object
    if (c.timestamp != stamp::none) {
        char now[24];
        // The layout is TS1. followed by year, month, day, hour and minute, so noon on 1 January
        // 2024 is TS1.202401011200. That takes 17 bytes with the null and fits the buffer.
        ASSERT_EQ(qvsl_time_format_now("TS1.%Y%m%d%H%M", now, sizeof now), 0u);
        // The stamp is part of the shared list object, so it is changed under the list's lock. The
        // guard ends with this block, before the update works on the same list.
        qvsl::lock_guard guard(list->lock);
        list->timestamp = qvsl_string_dup(c.timestamp == stamp::today ? now : "TS1.200001011200");
    }
    // The newer document is set only after the retrieval, so its texts can reach the list through
    // the update alone.
    list_service::set_document(kGenresName, read_data("genres_rev4.xml"));
    list_service::set_code(c.service_code);
    const int before = list_service::downloads;
    // Taken before the update, so it belongs to the old content; it is read again after the list
    // has got the new one.
    sdkmgr_list_element* kept = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_list_get_element_by_id(list, 1, &kept), 0u);

    // 0xEE is neither 0 nor 1, so an update that does not write the flag is noticed.
    uint8_t updated = 0xEE;
    EXPECT_EQ(qvsdk_sdkmanager_list_update(list, client_, user_, nullptr, nullptr, &updated), 0u);
    EXPECT_EQ(updated, c.updated);
    EXPECT_EQ(list_service::downloads - before, c.downloads);
    // Without a download last_request still holds the request of the earlier retrieval, so it is
    // compared only when the update has asked the service.
    if (c.downloads != 0) {
        EXPECT_EQ(list_service::request(), "GENRES-US-DETAILED 0 1") << "revision 0, language id";
    }
    // Read through other, which was not passed to the update. Both pointers name one object, so
    // its content has to be replaced in place.
    EXPECT_EQ(display(other, 1), c.updated ? "Rock & Roll" : "Rock") << "every holder sees the new content";
    // An element of the replaced content stays readable.
    const char* text = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_list_element_get_display_string(kept, &text), 0u);
    EXPECT_STREQ(text, "Rock");
    EXPECT_EQ(qvsdk_sdkmanager_list_release(other), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_list_release(list), 0u);
}

// With today's stamp the service is not asked although it holds a newer document, hence 0
// downloads and no update. With no stamp or an old one there is one download, and the service's
// code then decides whether the content is replaced.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListUpdate,
    ::testing::Values(update_case{"NoTimestampNewRevision", stamp::none, kSuccess, 1, 1},
                      update_case{"NoTimestampNoNewRevision", stamp::none, kNoNewRevision, 1, 0},
                      update_case{"FreshTimestamp", stamp::today, kSuccess, 0, 0},
                      update_case{"StaleTimestamp", stamp::old, kSuccess, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListsApi, UpdateOfAListTheServiceNoLongerHasFailsAndKeepsIt) {
    sdkmgr_list* list = retrieve();
    list_service::set_code(kNoMatches);
    uint8_t updated = 0xEE;
    EXPECT_EQ(qvsdk_sdkmanager_list_update(list, client_, user_, nullptr, nullptr, &updated), kNotFound);
    // The flag is written on a failure too: the preset 0xEE has to become 0.
    EXPECT_EQ(updated, 0);
    qvsl_error_code recorded = 0;
    const char* text = nullptr;
    ASSERT_EQ(_sdkmgr_error_get(list, &recorded, &text), 0u);
    EXPECT_EQ(recorded, kNotFound) << "recorded on the list";
    // The old content has to stay readable after the failed update.
    EXPECT_EQ(display(list, 1), "Rock");
    EXPECT_EQ(qvsdk_sdkmanager_list_release(list), 0u);
}

// Dates as numbers: more than 10 apart (or later than today) is stale.
TEST(ListStaleness, TimestampsOlderThanTenDaysOrLaterThanTodayAreStale) {
    // Judging a stamp needs neither a provider nor a client, so the fixture is left out and the
    // test starts and ends the library itself.
    ASSERT_EQ(qvsdk_sdkmanager_initialize(nullptr), 0u);
    char now[24];
    ASSERT_EQ(qvsl_time_format_now("TS1.%Y%m%d%H%M", now, sizeof now), 0u);
    // Skips the four characters TS1. and takes the eight digits of the date, so TS1.202403150930
    // gives the number 20240315.
    const uint32_t today = qvsl_string_to_uint(std::string(now).substr(4, 8).c_str());
    // The date is taken as a plain number and need not exist in the calendar: 20240305 less 10 is
    // 20240295, which still serves as a stamp exactly 10 apart.
    auto stamp_of = [](uint32_t date) { return "TS1." + std::to_string(date) + "1200"; };
    struct row {
        std::string timestamp;
        uint8_t stale;
    };
    // The rows sit on both edges: 10 back is still fresh and 11 back is stale, while a single day
    // number ahead is stale already.
    const row rows[] = {
        {now, 0},
        {stamp_of(today - 10), 0},
        {stamp_of(today - 11), 1},
        {stamp_of(today + 1), 1},
    };
    for (const row& r : rows) {
        uint8_t stale = 0xEE;
        EXPECT_EQ(_sdkmgr_list_is_stale(r.timestamp.c_str(), &stale), 0u);
        EXPECT_EQ(stale, r.stale) << r.timestamp;
    }
    // A text of another form is answered with success and the flag is not touched. Both presets
    // are tried, because one alone could not tell an untouched flag from one set to that value.
    uint8_t preset = 1;
    EXPECT_EQ(_sdkmgr_list_is_stale("20240101", &preset), 0u);
    EXPECT_EQ(preset, 1) << "another form leaves the preset";
    preset = 0;
    EXPECT_EQ(_sdkmgr_list_is_stale("20240101", &preset), 0u);
    EXPECT_EQ(preset, 0);
    EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
}

// ---- Serialized lists ---------------------------------------------------------

TEST_F(ListsApi, SerializedGenreListComesBackInTheNextRunWithItsMapping) {
    sdkmgr_list* list = retrieve();
    const char* text = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_list_serialize(list, &text), 0u);
    // Copied because the library's string is freed on the next line, and the text is needed again
    // after the library has been stopped and restarted.
    const std::string serialized = text;
    EXPECT_EQ(qvsdk_sdkmanager_string_free(text), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_list_release(list), 0u);

    // Ends the first run with its cache and handles and begins another, so the list can come from
    // the text only. client_ and user_ are new handles afterwards.
    stop();
    start();
    sdkmgr_list* restored = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_list_deserialize(serialized.c_str(), &restored), 0u);
    // start has reset the counter, so 0 means that restoring the list and its mapping asked the
    // service for nothing.
    EXPECT_EQ(list_service::downloads, 0);
    EXPECT_EQ(display(restored, 3), "Soft Rock");
    EXPECT_EQ(_sdkmgr_list_cache_find(kGenreMapName, "1", nullptr), 0u) << "the mapping restored into the cache";
    {
        // Guards the read of the stamp, and is let go at the end of the block before the calls
        // below use the list again.
        qvsl::lock_guard guard(restored->lock);
        ASSERT_NE(restored->timestamp, nullptr);
        EXPECT_EQ(std::string(restored->timestamp).substr(0, 4), "TS1.");
    }
    // The retrieval now finds it, and a second restore answers the cached object.
    EXPECT_EQ(retrieve(), restored);
    sdkmgr_list* again = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_list_deserialize(serialized.c_str(), &again), 0u);
    EXPECT_EQ(again, restored);
    // The four are the cache's, the two restores' and the retrieval's. The last three are ours and
    // are released in the loop at the end.
    EXPECT_EQ(references(restored), 4u);
    EXPECT_EQ(list_service::downloads, 0);
    // Freshly serialized: an update downloads nothing.
    uint8_t updated = 0xEE;
    EXPECT_EQ(qvsdk_sdkmanager_list_update(restored, client_, user_, nullptr, nullptr, &updated), 0u);
    EXPECT_EQ(updated, 0);
    EXPECT_EQ(list_service::downloads, 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(qvsdk_sdkmanager_list_release(restored), 0u);
}

TEST_F(ListsApi, DeserializeRefusesTextsThatAreNoList) {
    // Encodes the XML as a serialized text is encoded, so that decoding succeeds and it is the
    // document itself that gets refused.
    auto encoded = [](const char* xml) {
        char* text = nullptr;
        EXPECT_EQ(_sdkmgr_serial_encode(xml, &text), 0u);
        std::string copy = text != nullptr ? text : "";
        qvsl_string_free(text);
        return copy;
    };
    struct row {
        std::string text;
        qvsl_error_code code;
    };
    // Each row gets one stage further: a text that does not decode, a document with another root
    // element, and a list element with just a language, a stamp and one item. The last is refused
    // with kNotFound and not kInvalidArg.
    const row rows[] = {
        {"not serialized text", kInvalidArg},
        {encoded("<OTHER NAME=\"X\"/>"), kInvalidArg},
        {encoded("<qvsdk_ctx_list LANG=\"eng\" TS=\"TS1.202401011200\"><ITEM ID=\"1\"/></qvsdk_ctx_list>"), kNotFound},
    };
    for (const row& r : rows) {
        sdkmgr_list* list = nullptr;
        EXPECT_EQ(qvsdk_sdkmanager_list_deserialize(r.text.c_str(), &list), r.code) << r.text;
        // A refused text leaves no list behind, so there is nothing to release in this loop.
        EXPECT_EQ(list, nullptr);
    }
}

// ---- Navigation ---------------------------------------------------------------

TEST_F(ListsApi, ElementsAndFieldsReadThroughTheExports) {
    sdkmgr_list* list = retrieve();
    // Reused for the texts read from the list and its elements, which are not freed one by one.
    // The rendered XML further down is a string of its own and has to be freed.
    const char* text = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_list_get_type(list, &text), 0u);
    EXPECT_STREQ(text, kGenres);
    EXPECT_EQ(qvsdk_sdkmanager_list_get_language(list, &text), 0u);
    EXPECT_STREQ(text, "1") << "the counterpart of the document's LANG";
    EXPECT_EQ(qvsdk_sdkmanager_list_get_region(list, &text), 0u);
    EXPECT_STREQ(text, kUs);
    EXPECT_EQ(qvsdk_sdkmanager_list_get_descriptor(list, &text), 0u);
    EXPECT_STREQ(text, kDetailed);
    uint32_t count = 0;
    EXPECT_EQ(qvsdk_sdkmanager_list_get_level_count(list, &count), 0u);
    EXPECT_EQ(count, 2u);

    sdkmgr_list_element* hard = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_list_get_element_by_id(list, 2, &hard), 0u);
    EXPECT_EQ(_sdkmgr_handle_validate(hard, 0), 0u) << "elements are registered";
    sdkmgr_list_element* rock = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_list_element_get_parent(hard, &rock), 0u);
    uint32_t id = 0;
    EXPECT_EQ(qvsdk_sdkmanager_list_element_get_id(rock, &id), 0u);
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(qvsdk_sdkmanager_list_element_get_value(rock, QVSDK_LIST_KEY_DESC, &text), 0u);
    EXPECT_STREQ(text, "Loud & proud");
    EXPECT_EQ(qvsdk_sdkmanager_list_element_get_value(hard, QVSDK_LIST_KEY_RATINGTYPE_ID, &text), 0u);
    EXPECT_STREQ(text, "7");
    EXPECT_EQ(qvsdk_sdkmanager_list_element_get_child_count(rock, &count), 0u);
    EXPECT_EQ(count, 2u);
    sdkmgr_list_element* child = nullptr;
    // The export counts children from 0, whereas the element_get_child slot of the lists interface
    // counts from 1 and refuses 0.
    EXPECT_EQ(qvsdk_sdkmanager_list_element_get_child(rock, 0, &child), 0u) << "0-based";
    EXPECT_EQ(qvsdk_sdkmanager_list_element_get_level(child, &count), 0u);
    // Levels count from 1 at the top, so a child of Rock is at level 2, the deepest level of this
    // list.
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(qvsdk_sdkmanager_list_element_get_parent(rock, &child), kNotFoundWarning) << "at the top";

    sdkmgr_list_element* first = nullptr;
    // The level counts from 1 but the position within it from 0, so this asks for the first
    // element at the top.
    ASSERT_EQ(qvsdk_sdkmanager_list_get_element(list, 1, 0, &first), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_list_element_get_display_string(first, &text), 0u);
    EXPECT_STREQ(text, "Rock");
    sdkmgr_list_element* jazz = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_list_get_element_by_id(list, 10, &jazz), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_list_element_get_id_for_submit(jazz, &id), 0u);
    // The element with the id 10 is submitted as 11, so the two ids must not be exchanged. For
    // Rock both are 1, as the interface test shows.
    EXPECT_EQ(id, 11u);
    EXPECT_EQ(qvsdk_sdkmanager_list_get_element_by_id(list, 999, &jazz), kNotFoundWarning);
    // Past the last level or element the engine's out-of-range answer comes
    // back mapped, an error of the SDK manager's package.
    constexpr qvsl_error_code kOutOfRange = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_INDEX_OUT_OF_RANGE);
    // The list has two levels, so 3 is the first one past the end.
    EXPECT_EQ(qvsdk_sdkmanager_list_get_element_count(list, 3, &count), kOutOfRange);
    EXPECT_EQ(qvsdk_sdkmanager_list_get_element(list, 1, 99, &jazz), kOutOfRange);

    const char* xml = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_list_render_to_xml(list, 1, 1, &xml), 0u);
    // Rock is also part of Hard Rock, so this check alone would pass if both levels were rendered.
    // The next one shows that level 2 was left out.
    EXPECT_NE(std::string(xml).find("Rock"), std::string::npos);
    EXPECT_EQ(std::string(xml).find("Hard Rock"), std::string::npos) << "one level only";
    EXPECT_EQ(qvsdk_sdkmanager_string_free(xml), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_list_release(list), 0u);
}

// The list type map against its rows kept apart in a TSV.
TEST_F(ListsApi, EveryListTypeNamesTheValueKeyOfItsElementIds) {
    std::istringstream rows(read_file(std::string(QVSL_TEST_DATA_DIR) + "/lists_type_map.tsv"));
    std::string type, key;
    int count = 0;
    // The first getline stops at the tab and the second at the end of the line, so each round
    // reads one type and its key. The loop ends as soon as either read fails.
    while (std::getline(rows, type, '\t') && std::getline(rows, key)) {
        const char* value_key = nullptr;
        EXPECT_EQ(_sdkmgr_list_type_get(type.c_str(), &value_key), 0u) << type;
        EXPECT_STREQ(value_key, key.c_str()) << type;
        ++count;
    }
    // Without this a missing or shortened data file would let the test pass with fewer rows
    // checked, or none. A new list type needs a new number here.
    EXPECT_EQ(count, 19);
    const char* value_key = nullptr;
    EXPECT_EQ(_sdkmgr_list_type_get("list_type_nowhere", &value_key), QVSDK_WARN_ITEM_NOT_FOUND);
}

// An album whose genres the lists resolve: a version-2 id and a version-1
// id that the cached mapping turns into version 2.
constexpr char kAlbum[] =
    "<ALBUM><GENRE ID=\"2\" PRIMARY=\"Y\" VERSION=\"2\"/><GENRE ID=\"5\" PRIMARY=\"Y\" VERSION=\"1\"/></ALBUM>";

// Makes a result object without a lookup: the XML is parsed, its tree is wrapped as a result
// record, and the object is created over that record and the map's provider table. The caller has
// to release the object.
sdkmgr_mdo* album() {
    hdo_node* node = nullptr;
    EXPECT_EQ(qvsl_hdo_from_xml(kAlbum, &node, nullptr), 0u);
    qvsp_map_result_record* record = nullptr;
    EXPECT_EQ(qvsp_map_wrap_child(&record, "qvsdk_ctx_album", node, nullptr, nullptr), 0u);
    EXPECT_EQ(qvsl_hdo_release(node), 0u);
    sdkmgr_mdo* mdo = nullptr;
    EXPECT_EQ(_sdkmgr_mdo_create(record, &qvsp_map_provider_table, 0, &mdo), 0u);
    return mdo;
}

TEST_F(ListsApi, ResultObjectsReadTheirListBackedValuesFromTheCachedLists) {
    sdkmgr_mdo* mdo = album();
    // Set to the same language, region and descriptor that retrieve uses, so the values are looked
    // up in the list cached further down.
    ASSERT_EQ(qvsdk_sdkmanager_mdo_set_locale(mdo, "eng", kUs, kDetailed), 0u);
    const char* text = nullptr;
    EXPECT_NE(qvsdk_sdkmanager_mdo_value_get(mdo, "qvsdk_val_list_genre", 1, &text), 0u) << "nothing cached yet";
    EXPECT_EQ(list_service::downloads, 0) << "list-backed values never download";

    // This also caches the genre mapping, which the version 1 id at the second ordinal needs.
    sdkmgr_list* list = retrieve();
    // Ordinals count from 1: the first GENRE has the id 2 in version 2, which the list shows as
    // Hard Rock.
    ASSERT_EQ(qvsdk_sdkmanager_mdo_value_get(mdo, "qvsdk_val_list_genre", 1, &text), 0u);
    EXPECT_STREQ(text, "Hard Rock");
    // By result object: the list type's id key at the ordinal.
    EXPECT_EQ(qvsdk_sdkmanager_list_get_display_string_by_mdo(list, mdo, 1, 0, &text), 0u);
    EXPECT_STREQ(text, "Hard Rock");
    EXPECT_EQ(qvsdk_sdkmanager_list_get_display_string_by_mdo(list, mdo, 2, 0, &text), 0u);
    EXPECT_STREQ(text, "Soft Rock") << "version 1 id 5 is version 2 id 3";
    sdkmgr_list_element* element = nullptr;
    // The ordinal comes first and the level second. Level 0 gave the matched element itself, Soft
    // Rock, and level 1 goes up from it to Rock.
    ASSERT_EQ(qvsdk_sdkmanager_list_get_element_by_mdo(list, mdo, 2, 1, &element), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_list_element_get_display_string(element, &text), 0u);
    EXPECT_STREQ(text, "Rock") << "its ancestor at level 1";
    EXPECT_EQ(qvsdk_sdkmanager_list_release(list), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
}

// ---- The lists interface ----------------------------------------------------

TEST_F(ListsApi, InterfaceSlotsServeSiblingModules) {
    void* table = nullptr;
    ASSERT_EQ(_sdkmgr_handle_block()->get_interface(QVSDK_INTERFACE_LISTMANAGER, &table), 0u);
    auto* lists = static_cast<sdkmgr_listmanager_interface*>(table);

    sdkmgr_list* list = nullptr;
    // Without a client and a user the slot can serve only what is cached. The same call succeeds
    // further down, once the list has been loaded.
    EXPECT_EQ(lists->list_retrieve(kGenres, "eng", kUs, kDetailed, nullptr, nullptr, nullptr, nullptr, &list),
              kListUnavailable)
        << "nothing cached, no credentials";
    // A null output loads the list without handing out a reference, so this call leaves nothing to
    // release.
    EXPECT_EQ(lists->list_retrieve(kGenres, "eng", kUs, kDetailed, client_, user_, nullptr, nullptr, nullptr), 0u);
    ASSERT_EQ(_sdkmgr_list_cache_find(kGenresName, "1", &list), 0u);
    // One reference is the cache's and one came from the find on the line before. A third would
    // mean that the load had kept one.
    EXPECT_EQ(references(list), 2u) << "loaded into the cache only";
    EXPECT_EQ(lists->list_release(list), 0u);
    ASSERT_EQ(lists->list_retrieve(kGenres, "eng", kUs, kDetailed, nullptr, nullptr, nullptr, nullptr, &list), 0u);
    // Two again: the reference from the find has been released, and the retrieval has added its
    // own.
    EXPECT_EQ(references(list), 2u);

    const char* text = nullptr;
    EXPECT_EQ(lists->list_get_type(list, &text), 0u);
    EXPECT_STREQ(text, kGenres);
    EXPECT_EQ(lists->list_get_type(list, nullptr), kInvalidArg);
    EXPECT_EQ(lists->list_get_display_string_by_id(list, 3, 0, &text), 0u);
    EXPECT_STREQ(text, "Soft Rock");
    sdkmgr_list_element* rock = nullptr;
    ASSERT_EQ(lists->list_get_element_by_id(list, 1, 0, &rock), 0u);
    uint32_t value = 0;
    EXPECT_EQ(lists->element_get_id(rock, &value), 0u);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(lists->element_get_id_for_submit(rock, &value), 0u);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(lists->element_get_child_count(rock, &value), 0u);
    EXPECT_EQ(value, 2u);
    sdkmgr_list_element* child = nullptr;
    EXPECT_EQ(lists->element_get_child(rock, 0, &child), kInvalidArg) << "1-based";
    ASSERT_EQ(lists->element_get_child(rock, 1, &child), 0u);
    EXPECT_EQ(lists->element_get_id(child, &value), 0u);
    // Children do not come in the order of their ids: Rock has the children 2 and 3, and 3 stands
    // first.
    EXPECT_EQ(value, 3u) << "the first child in order";
    // The two language calls undo each other, and the id is passed as text and not as a number.
    EXPECT_EQ(lists->language_id_to_code("1", &text), 0u);
    EXPECT_STREQ(text, "eng");
    EXPECT_EQ(lists->language_code_to_id("eng", &text), 0u);
    EXPECT_STREQ(text, "1");
    EXPECT_EQ(lists->language_code_to_id("", &text), kInvalidArg);
    EXPECT_EQ(lists->list_release(list), 0u);
    EXPECT_EQ(lists->list_release(nullptr), 0u);
    // The table is given back last, since lists points to it and its slots are called up to the
    // line before.
    EXPECT_EQ(lists->free(table), 0u);
}

}  // namespace
}  // namespace lists_api_test
