// The response map read through the result-object exports: canned service
// responses wrapped as their response context, and a table of
// (context, key, ordinal) -> value / count / child worked out by hand from
// the map's rows. Then key resolution, variables, child keys, locale and
// transcription language, the computed values and the build's life.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_lists.h"
#include "qvsl_memory.h"
#include "qvsl_string.h"
#include "qvsp_map_matched_album.h"
#include "sdkmgr_impl_qvsp_map.h"
#include "sdkmgr_impl_qvsp_map_handlers.h"
#include "sdkmgr_intf_mdo.h"
#include "sdkmgr_serial.h"

namespace {

constexpr qvsl_error_code kInvalidArg = QVSDK_ERR_INVALID_ARG;
constexpr qvsl_error_code kNotFound = QVSDK_ERR_NOT_FOUND;
// A warning, kept apart from the error kNotFound. Reads that run past the last value answer with
// it: an album with two genre ids gives it for the third.
constexpr qvsl_error_code kSoftNotFound = QVSDK_WARN_NOT_FOUND;
// Answered for a key that has no row, for a raw path that finds nothing, and for a count on a row
// whose path needs an ordinal, such as the track chosen by number.
constexpr qvsl_error_code kUnsupported = QVSDK_ERR_UNSUPPORTED;
constexpr qvsl_error_code kNoTranscriptionLang = QVSP_MAP_WARNING_NO_TRANSCRIPTION_LANG;
constexpr qvsl_error_code kLocaleNotLoaded = QVSP_MAP_WARNING_LOCALE_NOT_LOADED;

std::string read_fixture(const std::string& name) {
    std::ifstream in(std::string(QVSL_TEST_DATA_DIR "/qvsp_map/") + name);
    EXPECT_TRUE(in.good()) << "cannot open the fixture " << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One initialize reference and a built map per test; every object made is
// released at the end.
class ResponseMap : public ::testing::Test {
protected:
    // The order matters: the library comes up first, then the lists package if nothing has started
    // it, then the map. The fatal checks end SetUp at once when a package does not start, so the
    // map is not built on top of it.
    void SetUp() override {
        ASSERT_EQ(qvsdk_sdkmanager_initialize(nullptr), 0u);
        // The language map: started here only where the library's own
        // initialize does not start the lists package yet.
        if (qvsl_lists_init_count() == 0) {
            ASSERT_EQ(qvsl_lists_initialize(), 0u);
            // Remembered so that TearDown drops this reference and no other; a lists package
            // started by the library is left to the library's own shutdown.
            lists_started_ = true;
        }
        qvsp_map_build_once();
    }
    // Undoes SetUp in reverse. The objects go first, while the library and the lists they were
    // made with are still up, and the library's own reference is dropped last.
    void TearDown() override {
        for (sdkmgr_mdo* mdo : objects_) EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
        _sdkmgr_lookup_qvsp_map_shutdown();
        if (lists_started_) {
            EXPECT_EQ(qvsl_lists_shutdown(), 0u);
        }
        EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
    }

    // The fixture's response (or the first node of a path in it) as an
    // object of the context.
    sdkmgr_mdo* wrap(const std::string& fixture, const char* context, const char* path = nullptr) {
        // Both node references taken here are dropped before the return, so the object lives on
        // what its record holds. Tests may therefore forget the tree and still read texts from the
        // object.
        hdo_node* root = nullptr;
        EXPECT_EQ(qvsl_hdo_from_xml(read_fixture(fixture).c_str(), &root, nullptr), 0u);
        hdo_node* node = root;
        if (path != nullptr) {
            EXPECT_EQ(qvsl_hdo_qpath_get_node(root, path, nullptr, 0, &node), 0u) << path;
        }
        sdkmgr_mdo* mdo = wrap_node(node, context);
        // With no path, node and root are the same single reference and must be released once;
        // with a path, the query handed out a second one, which needs a release of its own.
        if (node != root) {
            EXPECT_EQ(qvsl_hdo_release(node), 0u);
        }
        EXPECT_EQ(qvsl_hdo_release(root), 0u);
        return mdo;
    }
    // The record passes to the object and is not released here, unlike in the test further down
    // that holds a bare record and calls qvsp_map_release. The node stays the caller's, who
    // releases that reference afterwards.
    sdkmgr_mdo* wrap_node(hdo_node* node, const char* context) {
        qvsp_map_result_record* record = nullptr;
        EXPECT_EQ(qvsp_map_wrap_child(&record, context, node, nullptr, nullptr), 0u);
        sdkmgr_mdo* mdo = nullptr;
        EXPECT_EQ(_sdkmgr_mdo_create(record, &qvsp_map_provider_table, 0, &mdo), 0u);
        return keep(mdo);
    }
    // Lets a null pass without noting it, so a call that is allowed to fail can hand its result
    // straight in. An object may be kept only once, because TearDown releases one reference per
    // entry.
    sdkmgr_mdo* keep(sdkmgr_mdo* mdo) {
        if (mdo != nullptr) objects_.push_back(mdo);
        return mdo;
    }
    sdkmgr_mdo* child(sdkmgr_mdo* parent, const char* key, uint32_t ordinal) {
        sdkmgr_mdo* made = nullptr;
        EXPECT_EQ(qvsdk_sdkmanager_mdo_child_get(parent, key, ordinal, &made), 0u) << key << " " << ordinal;
        return keep(made);
    }
    // Copies the text, so the result outlives the object and can be compared after later reads.
    // The copy hides whether the library handed out the same address twice; tests of that call the
    // export themselves.
    std::string value(sdkmgr_mdo* mdo, const char* key, uint32_t ordinal = 1) {
        const char* text = nullptr;
        EXPECT_EQ(qvsdk_sdkmanager_mdo_value_get(mdo, key, ordinal, &text), 0u) << key << " " << ordinal;
        return text != nullptr ? text : "";
    }
    qvsl_error_code value_code(sdkmgr_mdo* mdo, const char* key, uint32_t ordinal = 1) {
        const char* text = nullptr;
        return qvsdk_sdkmanager_mdo_value_get(mdo, key, ordinal, &text);
    }
    std::string context_of(sdkmgr_mdo* mdo) {
        const char* context = nullptr;
        EXPECT_EQ(qvsdk_sdkmanager_mdo_get_context(mdo, &context), 0u);
        return context != nullptr ? context : "";
    }

private:
    // Released in the order they were made, so a response goes before the album taken from it. A
    // child must therefore be able to live without its parent's object.
    std::vector<sdkmgr_mdo*> objects_;
    bool lists_started_ = false;
};

// ---- The table of hand-worked reads -------------------------------------

enum class read_kind { value, value_count, child_count, child_context };

// One hop on the way to the object under test. The ordinal is read as the key demands: for
// qvsdk_ctx_track!number it is the track's number, for qvsdk_ctx_track! its position.
struct step {
    const char* key;
    uint32_t ordinal;
};

// One read and its answer. The row track_by_number wraps the album response, takes album 1, then
// the track numbered 3, reads its title and expects Night. The counting exports take no ordinal,
// so the rows for counts hold 0 there.
struct map_case {
    const char* name;
    const char* fixture;
    const char* context;
    std::vector<step> path;  // children taken first, in order
    read_kind kind;
    const char* key;
    uint32_t ordinal;
    const char* expected;  // the text, the count in decimal, or the child's context
    // Left out by rows that expect success. Where a row names a code, its expected text is empty
    // and is not compared.
    qvsl_error_code code = 0;
};

// Each row runs as a test of its own, on a freshly parsed response and a newly built map, so a
// value cached by one row cannot answer for another.
class MapTable : public ResponseMap, public ::testing::WithParamInterface<map_case> {};

TEST_P(MapTable, ReadsWhatTheRowsSay) {
    const map_case& c = GetParam();
    sdkmgr_mdo* mdo = wrap(c.fixture, c.context);
    // Each hop replaces mdo with its child, and a missing child ends the test before a null object
    // is read. gtest evaluates the argument once, so the assignment inside the macro happens once
    // per hop. The objects left behind stay noted for TearDown.
    for (const step& s : c.path) ASSERT_NE(mdo = child(mdo, s.key, s.ordinal), nullptr);
    qvsl_error_code code = 0;
    std::string got;
    switch (c.kind) {
        case read_kind::value: {
            const char* text = nullptr;
            code = qvsdk_sdkmanager_mdo_value_get(mdo, c.key, c.ordinal, &text);
            // Copied only on success: after a failure text may still be null, and building a
            // std::string from null is undefined.
            if (code == 0) got = text;
            break;
        }
        case read_kind::value_count:
        case read_kind::child_count: {
            uint32_t count = 0;
            code = c.kind == read_kind::value_count ? qvsdk_sdkmanager_mdo_value_count(mdo, c.key, &count)
                                                    : qvsdk_sdkmanager_mdo_child_count(mdo, c.key, &count);
            if (code == 0) got = std::to_string(count);
            break;
        }
        case read_kind::child_context: {
            sdkmgr_mdo* made = nullptr;
            code = qvsdk_sdkmanager_mdo_child_get(mdo, c.key, c.ordinal, &made);
            if (code == 0) got = context_of(keep(made));
            break;
        }
    }
    EXPECT_EQ(code, c.code) << std::hex << code;
    if (c.code == 0) {
        EXPECT_EQ(got, c.expected);
    }
}

using k = read_kind;
constexpr char kAlbum[] = "response_album.xml";
constexpr char kRespAlbum[] = "qvsdk_ctx_response_album";
// The path shared by rows that read the album itself. kCases copies it during static
// initialization, so it has to be defined above the table: such objects of one source file are
// initialized in the order they are written.
const std::vector<step> kToAlbum = {{"qvsdk_ctx_album!", 1}};

// Columns in order: name, fixture, context, path, kind, key, ordinal, expected answer and, if not
// 0, the code. The answers come from the fixtures' content, so a change to a fixture has to be
// followed here. The album's genre rows show the pattern: ordinal 1 gives 25, ordinal 2 gives 31,
// and ordinal 3 is past the end and gives the soft warning.
const map_case kCases[] = {
    // A single-match album response: the count comes from the code.
    {"response_code", kAlbum, kRespAlbum, {}, k::value, "_sdkmgr_val_response_code", 1, "qvsdk_result_single_match"},
    {"range_count", kAlbum, kRespAlbum, {}, k::value, "qvsdk_val_rangecount", 1, "1"},
    {"single_match_count", kAlbum, kRespAlbum, {}, k::child_count, "qvsdk_ctx_album!", 0, "1"},
    {"album_child", kAlbum, kRespAlbum, {}, k::child_context, "qvsdk_ctx_album!", 1, "qvsdk_ctx_album"},
    {"title", kAlbum, kRespAlbum, kToAlbum, k::value, "qvsdk_val_title_display", 1, "Blue Hours"},
    {"artist", kAlbum, kRespAlbum, kToAlbum, k::value, "qvsdk_val_artist", 1, "June Avenue"},
    {"artist_lang", kAlbum, kRespAlbum, kToAlbum, k::value, "qvsdk_val_artist_lang", 1, "1"},
    {"album_type", kAlbum, kRespAlbum, kToAlbum, k::value, "_sdkmgr_album_oar", 1, "qvsdk_albumtype_single"},
    {"package_language", kAlbum, kRespAlbum, kToAlbum, k::value, "qvsdk_val_pkglang", 1, "eng"},
    {"genre_primary", kAlbum, kRespAlbum, kToAlbum, k::value, "_sdkmgr_val_list_genre_id", 1, "25"},
    {"genre_other", kAlbum, kRespAlbum, kToAlbum, k::value, "_sdkmgr_val_list_genre_id", 2, "31"},
    {"genre_past_end", kAlbum, kRespAlbum, kToAlbum, k::value, "_sdkmgr_val_list_genre_id", 3, "", kSoftNotFound},
    {"tui_type", kAlbum, kRespAlbum, kToAlbum, k::value, "_sdkmgr_val_tui_type", 1, "ALBUM"},
    {"date_attribute", kAlbum, kRespAlbum, kToAlbum, k::value, "qvsdk_val_date", 1, "1999"},
    {"full_result", kAlbum, kRespAlbum, kToAlbum, k::value, "qvsdk_val_full_result", 1, "1"},
    {"match_position", kAlbum, kRespAlbum, kToAlbum, k::value, "qvsdk_val_track_matched_pos", 1, "1500"},
    // Generic keys count in any context; their values go through the rows.
    {"xid_count_generic", kAlbum, kRespAlbum, kToAlbum, k::value_count, "qvsdk_val_xid_val", 0, "2"},
    {"xid_source", kAlbum, kRespAlbum, kToAlbum, k::value, "qvsdk_val_xid_source", 2, "amazon"},
    {"xid_plain", kAlbum, kRespAlbum, kToAlbum, k::value, "qvsdk_val_xid_val", 2, "B000X"},
    {"track_count", kAlbum, kRespAlbum, kToAlbum, k::child_count, "qvsdk_ctx_track!", 0, "3"},
    // %ORD selects by the ORD text, not by position; a count cannot bind it.
    {"track_by_number", kAlbum, kRespAlbum, {{"qvsdk_ctx_album!", 1}, {"qvsdk_ctx_track!number", 3}}, k::value,
     "qvsdk_val_title_display", 1, "Night"},
    {"ord_count_unsupported", kAlbum, kRespAlbum, kToAlbum, k::child_count, "qvsdk_ctx_track!number", 0, "",
     kUnsupported},
    {"producer_count", kAlbum, kRespAlbum, kToAlbum, k::child_count, "qvsdk_ctx_credit!producer", 0, "2"},
    {"credit_name", kAlbum, kRespAlbum, {{"qvsdk_ctx_album!", 1}, {"qvsdk_ctx_credit!producer", 1}}, k::value,
     "qvsdk_val_name", 1, "Sam Keys"},
    {"credit_contributor_name", kAlbum, kRespAlbum, {{"qvsdk_ctx_album!", 1}, {"qvsdk_ctx_credit!producer", 2}},
     k::value, "qvsdk_val_name_family", 1, "Park"},
    {"credit_name_count_none", kAlbum, kRespAlbum, {{"qvsdk_ctx_album!", 1}, {"qvsdk_ctx_credit!producer", 1}},
     k::value_count, "qvsdk_val_name_family", 0, "0"},
    // Keys without a row: values read as paths, counts and children refuse.
    {"raw_path", kAlbum, kRespAlbum, kToAlbum, k::value, "TITLE[@TYPE=\"alternate\"]/$DISPLAY", 1, "Heures bleues"},
    {"raw_path_nothing", kAlbum, kRespAlbum, kToAlbum, k::value, "NOWHERE/$X", 1, "", kUnsupported},
    {"count_unknown_key", kAlbum, kRespAlbum, kToAlbum, k::value_count, "qvsdk_val_no_such_key", 0, "",
     kUnsupported},
    {"child_unknown_key", kAlbum, kRespAlbum, kToAlbum, k::child_context, "qvsdk_ctx_nothing!", 1, "",
     kUnsupported},
    // The extdata object of the album's TUI, and a content XID's own object.
    {"extdata_count", kAlbum, kRespAlbum, kToAlbum, k::child_count, "qvsdk_ctx_extdata!", 0, "1"},
    {"extdata_type", kAlbum, kRespAlbum, {{"qvsdk_ctx_album!", 1}, {"qvsdk_ctx_extdata!", 1}}, k::value,
     "_sdkmgr_val_tui_type", 1, "ALBUM"},
    {"extdata_rev", kAlbum, kRespAlbum, {{"qvsdk_ctx_album!", 1}, {"qvsdk_ctx_extdata!", 1}}, k::value,
     "_sdkmgr_val_tui_rev", 1, "3"},
    {"cover_xid", kAlbum, kRespAlbum, {{"qvsdk_ctx_album!", 1}, {"qvsdk_ctx_xid!cover", 1}}, k::value,
     "qvsdk_val_xid_val", 1, "cover-77"},
    // A fuzzy search: locators count, and the finder picks the album.
    {"fuzzy_count", "album_search.xml", kRespAlbum, {}, k::child_count, "qvsdk_ctx_album!", 0, "6"},
    {"fuzzy_rank_3", "album_search.xml", kRespAlbum, {{"qvsdk_ctx_album!", 3}}, k::value, "qvsdk_val_title_display",
     1, "Second album, second edition"},
    {"fuzzy_matched_track", "album_search.xml", kRespAlbum, {{"qvsdk_ctx_album!", 3}}, k::value,
     "qvsdk_val_track_matched", 1, "3"},
    // Lyrics: the rank's locator picks the lyric and stays as its sample.
    {"lyric_count", "response_lyric.xml", "qvsdk_ctx_response_lyric", {}, k::child_count, "qvsdk_ctx_lyric!", 0,
     "2"},
    {"lyric_by_rank", "response_lyric.xml", "qvsdk_ctx_response_lyric", {{"qvsdk_ctx_lyric!", 1}}, k::value,
     "qvsdk_val_title_display", 1, "River"},
    {"lyric_sample", "response_lyric.xml", "qvsdk_ctx_response_lyric",
     {{"qvsdk_ctx_lyric!", 2}, {"qvsdk_ctx_lyricsample!", 1}}, k::value, "qvsdk_val_lyricline", 1,
     "under a paper moon"},
    {"lyric_sample_count", "response_lyric.xml", "qvsdk_ctx_response_lyric", {{"qvsdk_ctx_lyric!", 1}},
     k::child_count, "qvsdk_ctx_lyricsample!", 0, "1"},
    // Video: seasons of an object response; typed titles without a language.
    {"season_count", "response_video.xml", "qvsdk_ctx_response_video_object", {}, k::child_count,
     "qvsdk_ctx_video_season!", 0, "2"},
    {"season_title", "response_video.xml", "qvsdk_ctx_response_video_object", {{"qvsdk_ctx_video_season!", 2}},
     k::value, "qvsdk_val_title_display", 1, "Season Two"},
    {"product_of_object", "response_video.xml", "qvsdk_ctx_response_video_object", {{"qvsdk_ctx_video_product!", 1}},
     k::value, "qvsdk_val_title_display", 1, "The Lighthouse: Complete"},
    {"product_response_count", "response_video.xml", "qvsdk_ctx_response_video_product", {}, k::child_count,
     "qvsdk_ctx_video_product!", 0, "1"},
    // A link response stands for its object, whatever the ordinal.
    {"link_product_count", "response_link.xml", "_sdkmgr_ctx_responselink", {}, k::child_count,
     "qvsdk_ctx_video_product!", 0, "1"},
    {"link_product_any_ordinal", "response_link.xml", "_sdkmgr_ctx_responselink", {{"qvsdk_ctx_video_product!", 3}},
     k::value, "qvsdk_val_title_display", 1, "Linked product"},
    {"link_album", "response_link.xml", "_sdkmgr_ctx_responselink", {}, k::child_context, "qvsdk_ctx_album!", 1,
     "qvsdk_ctx_album"},
    {"link_track_number", "response_link.xml", "_sdkmgr_ctx_responselink", {{"qvsdk_ctx_track!number", 2}},
     k::value, "qvsdk_val_title_display", 1, "Second"},
    // Suggestions by rank.
    {"suggestion_title", "response_suggestions.xml", "qvsdk_ctx_response_suggestions", {}, k::value,
     "qvsdk_val_suggestion_title", 1, "June Songs"},
    {"suggestion_text", "response_suggestions.xml", "qvsdk_ctx_response_suggestions", {}, k::value,
     "qvsdk_val_suggestion_text", 2, "Juniper"},
    {"suggestion_type", "response_suggestions.xml", "qvsdk_ctx_response_suggestions", {}, k::value,
     "qvsdk_val_suggestion_type", 2, "CONTRIBUTOR"},
    {"suggestion_title_count", "response_suggestions.xml", "qvsdk_ctx_response_suggestions", {}, k::value_count,
     "qvsdk_val_suggestion_title", 0, "1"},
    // Video clips: a locator's $XPATH wins over its TUI.
    {"clip_count", "response_videoclip.xml", "qvsdk_ctx_response_videoclip", {}, k::child_count,
     "qvsdk_ctx_videoclip!", 0, "2"},
    {"clip_by_xpath", "response_videoclip.xml", "qvsdk_ctx_response_videoclip", {{"qvsdk_ctx_videoclip!", 1}},
     k::value, "qvsdk_val_title_display", 1, "Clip two"},
    {"clip_by_tui", "response_videoclip.xml", "qvsdk_ctx_response_videoclip", {{"qvsdk_ctx_videoclip!", 2}},
     k::value, "qvsdk_val_title_display", 1, "Clip one"},
    // Contributors; a regional name needs a language.
    {"contributor_name", "response_contributor.xml", "qvsdk_ctx_response_contributor", {{"qvsdk_ctx_contributor!", 1}},
     k::value, "qvsdk_val_name", 1, "Mara Quill"},
    {"regional_without_language", "response_contributor.xml", "qvsdk_ctx_response_contributor",
     {{"qvsdk_ctx_contributor!", 1}}, k::value, "qvsdk_val_name_reg", 1, "", kSoftNotFound},
    {"regional_count_without_language", "response_contributor.xml", "qvsdk_ctx_response_contributor",
     {{"qvsdk_ctx_contributor!", 1}}, k::value_count, "qvsdk_val_name_reg", 0, "0"},
    // The locator behind a matched album answers what the album lacks.
    {"fallback_value", kAlbum, kRespAlbum, kToAlbum, k::value, "_sdkmgr_val_media_matchpos", 1, "1500"},
    {"fallback_count", kAlbum, kRespAlbum, kToAlbum, k::value_count, "_sdkmgr_val_media_matchpos", 0, "1"},
    // Audio works: the AUDIO_WORK inside the n-th media object.
    {"audio_work_count", "response_audio_work.xml", "qvsdk_ctx_response_audio_work", {}, k::child_count,
     "qvsdk_ctx_audio_work!", 0, "2"},
    {"audio_work_inner", "response_audio_work.xml", "qvsdk_ctx_response_audio_work", {{"qvsdk_ctx_audio_work!", 2}},
     k::value, "qvsdk_val_tui", 1, "903"},
    {"audio_work_by_tui", "response_audio_work.xml", "qvsdk_ctx_response_audio_work",
     {{"qvsdk_ctx_audio_work!TUI", 900}}, k::child_count, "qvsdk_ctx_credit!", 0, "0"},
    {"credit_by_id", "response_audio_work.xml", "qvsdk_ctx_response_audio_work",
     {{"qvsdk_ctx_audio_work!", 1}, {"qvsdk_ctx_credit!id", 4}}, k::value, "qvsdk_val_name", 1, "Composer"},
    {"credit_id_count_unsupported", "response_audio_work.xml", "qvsdk_ctx_response_audio_work",
     {{"qvsdk_ctx_audio_work!", 1}}, k::child_count, "qvsdk_ctx_credit!id", 0, "", kUnsupported},
    // Lists are not loaded: list-backed values say so.
    {"list_value_unloaded", kAlbum, kRespAlbum, kToAlbum, k::value, "qvsdk_val_list_artorg", 1, "",
     kLocaleNotLoaded},
};

// The row's name becomes part of the test's name. gtest demands that such names be unique and made
// of letters, digits and underscores, so a new row needs a name of that form.
INSTANTIATE_TEST_SUITE_P(Responses, MapTable, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Locale, transcription language and what children carry -------------

TEST_F(ResponseMap, ChildrenCarryTheLocaleAndTranscriptionLanguage) {
    sdkmgr_mdo* response = wrap(kAlbum, kRespAlbum);
    // Both settings go on the response before the album is taken, and are then looked for on the
    // album, where the test itself set neither.
    ASSERT_EQ(qvsdk_sdkmanager_mdo_set_locale(response, "ger", "", ""), 0u);
    ASSERT_EQ(qvsdk_sdkmanager_mdo_set_transcription_lang(response, "DEU_ger"), 0u);
    sdkmgr_mdo* album = child(response, "qvsdk_ctx_album!", 1);
    ASSERT_NE(album, nullptr);
    const char *language = nullptr, *region = nullptr, *descriptor = nullptr;
    ASSERT_EQ(_sdkmgr_mdo_get_locale(album, &language, &region, &descriptor), 0u);
    EXPECT_STREQ(language, "ger");
    EXPECT_STREQ(region, "");
    void* data = nullptr;
    ASSERT_EQ(_sdkmgr_mdo_get_provider_data(album, &data), 0u);
    // For an object the map made, the provider data is its qvsp_map_result_record. The cast rests
    // on that and would be wrong for an object of another provider.
    EXPECT_STREQ(static_cast<qvsp_map_result_record*>(data)->transcription_language, "DEU_ger");
    // The regional name in the object's language.
    EXPECT_EQ(value(album, "qvsdk_val_artist_reg"), "Juni-Allee");
    EXPECT_EQ(value(album, "qvsdk_val_artist_reglang"), "ger");
}

TEST_F(ResponseMap, VariablesBindTheRecordsLanguages) {
    sdkmgr_mdo* mdo = wrap(kAlbum, kRespAlbum);
    void* data = nullptr;
    ASSERT_EQ(_sdkmgr_mdo_get_provider_data(mdo, &data), 0u);
    auto* record = static_cast<qvsp_map_result_record*>(data);
    // Binds the path's variables for one ordinal and reads a single one back. The ordinal is taken
    // by value, so the function may rewrite it without touching the caller. An empty result means
    // that the variable was not bound or that no node came back.
    auto bound = [&](const char* path, uint32_t ordinal, const char* name) {
        hdo_node* variables = nullptr;
        EXPECT_EQ(qvsp_map_bind_variables(path, &ordinal, record, &variables), 0u);
        const char* text = nullptr;
        std::string got;
        if (variables != nullptr && qvsl_hdo_qpath_get_text(variables, name, nullptr, 0, &text) == 0 && text)
            got = text;
        EXPECT_EQ(qvsl_hdo_release(variables), 0u);
        return got;
    };
    // With neither language set, both variables bind to *. Once the record has them, the same
    // variables get 30 for ger and something other than * for DEU_ger.
    EXPECT_EQ(bound("X[@L=%LANG]", 1, "$LANG"), "*");
    EXPECT_EQ(bound("X[@S=%SPOKEN_LANG]", 1, "$SPOKEN_LANG"), "*");
    EXPECT_EQ(bound("X(%ORD)", 7, "$ORD"), "7");
    ASSERT_EQ(qvsp_map_set_locale(record, "ger", "", ""), 0u);
    ASSERT_EQ(qvsp_map_set_transcription_language(record, "DEU_ger"), 0u);
    EXPECT_EQ(bound("X[@L=%LANG][@S=%SPOKEN_LANG]", 1, "$LANG"), "30");
    EXPECT_NE(bound("X[@L=%LANG][@S=%SPOKEN_LANG]", 1, "$SPOKEN_LANG"), "*");
    // %ORD takes ordinal 1 for the query; 0 cannot bind it.
    uint32_t ordinal = 4;
    hdo_node* variables = nullptr;
    ASSERT_EQ(qvsp_map_bind_variables("A[$ORD=%ORD]", &ordinal, record, &variables), 0u);
    EXPECT_EQ(ordinal, 1u);
    EXPECT_EQ(qvsl_hdo_release(variables), 0u);
    ordinal = 0;
    EXPECT_EQ(qvsp_map_bind_variables("A[$ORD=%ORD]", &ordinal, record, &variables), kUnsupported);
    // A path without variables needs no node.
    ordinal = 2;
    ASSERT_EQ(qvsp_map_bind_variables("TITLE/$DISPLAY", &ordinal, record, &variables), 0u);
    EXPECT_EQ(variables, nullptr);
    EXPECT_EQ(ordinal, 2u);
}

// The unknown language is answered with success although nothing is stored: both fields stay
// empty, so a caller cannot tell from the code that it was ignored.
TEST_F(ResponseMap, UnknownTranscriptionLanguageLeavesTheRecord) {
    sdkmgr_mdo* mdo = wrap(kAlbum, kRespAlbum);
    void* data = nullptr;
    ASSERT_EQ(_sdkmgr_mdo_get_provider_data(mdo, &data), 0u);
    auto* record = static_cast<qvsp_map_result_record*>(data);
    EXPECT_EQ(qvsp_map_set_transcription_language(record, "XXX_xxx"), 0u);
    EXPECT_STREQ(record->transcription_language, "");
    EXPECT_STREQ(record->spoken_id, "");
    const char *a = nullptr, *b = nullptr;
    EXPECT_EQ(qvsp_map_get_locale(record, &a, &b, nullptr), kInvalidArg);
}

TEST_F(ResponseMap, ChildKeysAreCutWhole) {
    char* context = nullptr;
    // The part before the ! is the context, here 16 characters. It comes back as a new text that
    // the caller frees with qvsl_memory_free.
    ASSERT_EQ(qvsp_map_cut_child_key("qvsdk_ctx_credit!season", &context), 0u);
    EXPECT_STREQ(context, "qvsdk_ctx_credit");
    EXPECT_EQ(qvsl_memory_free(context), 0u);
    // Longer than any fixed buffer would hold: kept whole.
    const std::string long_key = std::string(1000, 'c') + "!x";
    ASSERT_EQ(qvsp_map_cut_child_key(long_key.c_str(), &context), 0u);
    EXPECT_EQ(std::strlen(context), 1000u);
    EXPECT_EQ(qvsl_memory_free(context), 0u);
    EXPECT_EQ(qvsp_map_cut_child_key("qvsdk_ctx_credit", &context), kInvalidArg);
}

// ---- Computed values cached on the response -----------------------------

std::string decoded(const std::string& text) {
    char* plain = nullptr;
    EXPECT_EQ(_sdkmgr_serial_decode(text.c_str(), &plain), 0u);
    std::string got = plain != nullptr ? plain : "";
    qvsl_string_free(plain);
    return got;
}

// Each serialization makes a new envelope with its own nonce, so two separately made texts would
// differ. Equal answers to two reads therefore show that the first text was kept.
TEST_F(ResponseMap, ExtdataAndDiscoverSeedAreSerializedOnce) {
    sdkmgr_mdo* album = child(wrap(kAlbum, kRespAlbum), "qvsdk_ctx_album!", 1);
    ASSERT_NE(album, nullptr);
    const std::string extdata = value(album, "qvsdk_val_extdata");
    EXPECT_EQ(value(album, "qvsdk_val_extdata"), extdata);
    const std::string xml = decoded(extdata);
    EXPECT_EQ(xml.rfind("<qvsdk_ctx_extdata", 0), 0u) << xml;
    EXPECT_NE(xml.find("TYPE=\"ALBUM\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<MATCH>EXACT</MATCH>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<OR>29896</OR>"), std::string::npos) << xml;

    const std::string seed = value(album, "qvsdk_val_discoverseed");
    // The seed is the four characters QVXD followed by serialized text. The prefix is asserted
    // first, since substr(4) below cuts it off unseen and the rest has to decode.
    ASSERT_EQ(seed.rfind("QVXD", 0), 0u);
    EXPECT_EQ(value(album, "qvsdk_val_discoverseed"), seed);
    const std::string gx = decoded(seed.substr(4));
    EXPECT_EQ(gx.rfind("<GX", 0), 0u) << gx;
    EXPECT_NE(gx.find("V=\"1\""), std::string::npos) << gx;
    // The ids are searched for from here on, so a 25 or 31 earlier in the text cannot pass for a
    // genre.
    const size_t genres = gx.find("<GE>");
    ASSERT_NE(genres, std::string::npos) << gx;
    EXPECT_NE(gx.find("25", genres), std::string::npos) << gx;
    EXPECT_NE(gx.find("31", genres), std::string::npos) << gx;
    uint32_t count = 0;
    ASSERT_EQ(qvsdk_sdkmanager_mdo_value_count(album, "qvsdk_val_discoverseed", &count), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(value_code(album, "qvsdk_val_extdata", 2), kSoftNotFound);
}

// An album's serialized text keeps its genre id under GX/GE even when the
// credit gives no origin, era or artist type, and the object still reads the
// same id afterwards.
TEST_F(ResponseMap, SerializedAlbumKeepsItsGenreId) {
    for (const char* fixture : {kAlbum, "response_album_genre_only.xml"}) {
        sdkmgr_mdo* album = child(wrap(fixture, kRespAlbum), "qvsdk_ctx_album!", 1);
        ASSERT_NE(album, nullptr) << fixture;
        EXPECT_EQ(context_of(album), "qvsdk_ctx_album") << fixture;
        EXPECT_EQ(value(album, "_sdkmgr_val_list_genre_id"), "25") << fixture;
        const char* text = nullptr;
        ASSERT_EQ(qvsdk_sdkmanager_mdo_serialize(album, &text), 0u) << fixture;
        const std::string xml = decoded(text);
        EXPECT_EQ(qvsdk_sdkmanager_string_free(text), 0u);
        const size_t gx = xml.find("<GX>");
        ASSERT_NE(gx, std::string::npos) << fixture << "\n" << xml;
        const size_t ge = xml.find("<GE>", gx);
        ASSERT_NE(ge, std::string::npos) << fixture << "\n" << xml;
        // The searches are chained, each starting where the last one matched, and their positions
        // compared: GE has to open after GX and before GX closes.
        EXPECT_LT(ge, xml.find("</GX>", gx)) << fixture << "\n" << xml;
        // The first element named 1 after GE has to be the one that holds 25. If neither text were
        // there, both searches would give npos and this line would pass; the next line then fails,
        // as npos is not less than any position.
        EXPECT_EQ(xml.find("<1>25</1>", ge), xml.find("<1>", ge)) << fixture << "\n" << xml;
        EXPECT_LT(xml.find("<1>25</1>", ge), xml.find("</GE>", ge)) << fixture << "\n" << xml;
        EXPECT_EQ(value(album, "_sdkmgr_val_list_genre_id"), "25") << fixture;
    }
}

// The extdata child marks the response's own TUI each time it is made; a
// text read from those marks before stays valid while the object lives.
TEST_F(ResponseMap, ExtdataMarksKeepTextsReadBefore) {
    sdkmgr_mdo* album = child(wrap(kAlbum, kRespAlbum), "qvsdk_ctx_album!", 1);
    ASSERT_NE(album, nullptr);
    ASSERT_NE(child(album, "qvsdk_ctx_extdata!", 1), nullptr);
    const char* type = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_mdo_value_get(album, "TUI/@TYPE", 1, &type), 0u);
    ASSERT_NE(child(album, "qvsdk_ctx_extdata!", 1), nullptr);
    EXPECT_EQ(value(album, "qvsdk_val_extdata").empty(), false);
    const char* again = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_mdo_value_get(album, "TUI/@TYPE", 1, &again), 0u);
    // The same address, not merely the same text: the mark was not written anew. Were it replaced,
    // the text behind the first pointer could be gone when the next line reads it.
    EXPECT_EQ(again, type);
    EXPECT_STREQ(type, "ALBUM");
}

TEST_F(ResponseMap, ContentXidIsASerializedObject) {
    sdkmgr_mdo* album = child(wrap(kAlbum, kRespAlbum), "qvsdk_ctx_album!", 1);
    ASSERT_NE(album, nullptr);
    // Ordinal 1 is the cover XID, whose value is a whole serialized object; the other XID of this
    // album, ordinal 2, reads as its plain text. The second read has to give the same envelope.
    const std::string xid = value(album, "qvsdk_val_xid_val", 1);
    EXPECT_EQ(value(album, "qvsdk_val_xid_val", 1), xid);
    const std::string xml = decoded(xid);
    EXPECT_EQ(xml.rfind("<qvsdk_ctx_xid", 0), 0u) << xml;
    EXPECT_NE(xml.find("cover-77"), std::string::npos) << xml;
}

TEST_F(ResponseMap, ProductIdIsBuiltOnce) {
    sdkmgr_mdo* album = child(wrap(kAlbum, kRespAlbum), "qvsdk_ctx_album!", 1);
    ASSERT_NE(album, nullptr);
    // Raw pointers rather than the value helper, because its copies would compare equal even if
    // the text had been built twice.
    const char* first = nullptr;
    const char* second = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_mdo_value_get(album, "qvsdk_val_productid", 1, &first), 0u);
    ASSERT_EQ(qvsdk_sdkmanager_mdo_value_get(album, "qvsdk_val_productid", 1, &second), 0u);
    EXPECT_EQ(first, second);  // the stored text itself
}

// Two objects over one response element cache one value, not two.
TEST_F(ResponseMap, MappingTwiceDoesNotDuplicateCachedValues) {
    hdo_node* root = nullptr;
    ASSERT_EQ(qvsl_hdo_from_xml(read_fixture(kAlbum).c_str(), &root, nullptr), 0u);
    hdo_node* element = nullptr;
    ASSERT_EQ(qvsl_hdo_qpath_get_node(root, "ALBUM", nullptr, 0, &element), 0u);
    // Two records over one node. What a read computes is stored on the node, so the second object
    // finds what the first left there.
    sdkmgr_mdo* one = wrap_node(element, "qvsdk_ctx_album");
    sdkmgr_mdo* two = wrap_node(element, "qvsdk_ctx_album");
    EXPECT_EQ(value(one, "qvsdk_val_extdata"), value(two, "qvsdk_val_extdata"));
    EXPECT_EQ(value(one, "qvsdk_val_discoverseed"), value(two, "qvsdk_val_discoverseed"));
    EXPECT_EQ(value(one, "qvsdk_val_xid_val"), value(two, "qvsdk_val_xid_val"));
    // The first three are the names under which the texts are kept in the tree; the XID's ends in
    // its ordinal, which keeps the values of different XIDs apart. A count of 2 would mean that
    // the second object had added its value beside the first.
    for (const char* path : {"$qvsdk_val_extdata", "$qvsdk_val_discoverseed", "$qvsdk_val_xid_val_1", "TUI/@TYPE"}) {
        uint32_t count = 0;
        EXPECT_EQ(qvsl_hdo_qpath_count(element, path, nullptr, &count), 0u);
        EXPECT_EQ(count, 1u) << path;
    }
    EXPECT_EQ(qvsl_hdo_release(element), 0u);
    EXPECT_EQ(qvsl_hdo_release(root), 0u);
}

// ---- Phonetic data -------------------------------------------------------

TEST_F(ResponseMap, PhoneticDataFollowsTheTranscriptionLanguage) {
    sdkmgr_mdo* album = wrap("response_phonetic.xml", "qvsdk_ctx_album", "ALBUM");
    // Set before any child is taken, because the container and the data objects under it carry it
    // on. Without it the transcription reads answer kNoTranscriptionLang.
    ASSERT_EQ(qvsdk_sdkmanager_mdo_set_transcription_lang(album, "USA_eng"), 0u);
    sdkmgr_mdo* title = child(album, "qvsdk_ctx_lexovo_container!title", 1);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(context_of(title), "qvsdk_ctx_lexovo_container");
    sdkmgr_mdo* official = child(title, "qvsdk_ctx_lexovo_data!official", 1);
    ASSERT_NE(official, nullptr);
    EXPECT_EQ(context_of(official), "qvsdk_ctx_lexovo_data");
    EXPECT_EQ(value(official, "qvsdk_val_display"), "Hello");
    EXPECT_EQ(value(official, "qvsdk_val_transcription"), "h@\"loU");
    EXPECT_EQ(value(official, "qvsdk_val_transcription_lang"), "USA_eng");

    uint32_t count = 0;
    ASSERT_EQ(qvsdk_sdkmanager_mdo_child_count(album, "qvsdk_ctx_lexovo_container!artist", &count), 0u);
    EXPECT_EQ(count, 1u);  // the main artist only
    sdkmgr_mdo* artist = child(album, "qvsdk_ctx_lexovo_container!artist", 1);
    sdkmgr_mdo* name = child(artist, "qvsdk_ctx_lexovo_data!official", 1);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(value(name, "qvsdk_val_display"), "Jose");
    EXPECT_EQ(value(name, "qvsdk_val_transcription"), "ho\"zeI");
    EXPECT_EQ(value(name, "qvsdk_val_is_origin_lang"), "FALSE");
    ASSERT_EQ(qvsdk_sdkmanager_mdo_child_count(artist, "qvsdk_ctx_lexovo_data!alternate", &count), 0u);
    EXPECT_EQ(count, 1u);
    ASSERT_EQ(qvsdk_sdkmanager_mdo_child_count(artist, "qvsdk_ctx_lexovo_data!regional", &count), 0u);
    EXPECT_EQ(count, 0u);  // no language set
}

// A phonetic-data child marks its element as prepared under its own key, and
// a second child of the same element and language maps nothing again.
TEST_F(ResponseMap, PhoneticDataIsPreparedOncePerKey) {
    // The title has one transcription, under spoken id 10098, while the mark checked below is
    // filed under 10099. The one for BRA_por thus has to be mapped from it, and @R comes out as
    // 64. The node is held until the end so that the test can look into the tree.
    hdo_node* album_node = nullptr;
    ASSERT_EQ(qvsl_hdo_from_xml("<ALBUM><TITLE><DISPLAY>Ola</DISPLAY><TRANSCRIPTION SPOKEN_ID=\"10098\" "
                                "FOREIGN_LANG=\"N\" MISPRONUNCIATION=\"N\">@R</TRANSCRIPTION></TITLE></ALBUM>",
                                &album_node, nullptr),
              0u);
    sdkmgr_mdo* album = wrap_node(album_node, "qvsdk_ctx_album");
    ASSERT_EQ(qvsdk_sdkmanager_mdo_set_transcription_lang(album, "BRA_por"), 0u);
    sdkmgr_mdo* title = child(album, "qvsdk_ctx_lexovo_container!title", 1);
    sdkmgr_mdo* official = child(title, "qvsdk_ctx_lexovo_data!official", 1);
    ASSERT_NE(official, nullptr);
    EXPECT_EQ(value(official, "qvsdk_val_transcription"), "64");
    const char* mark = nullptr;
    // The mark is an attribute named after a spoken id, below a node named after the child key, so
    // another key or language has a mark of its own.
    EXPECT_EQ(qvsl_hdo_qpath_get_text(album_node, "TITLE/$qvsdk_ctx_lexovo_data!official/@10099", nullptr, 0, &mark),
              0u);
    EXPECT_STREQ(mark, "Y");
    ASSERT_NE(child(title, "qvsdk_ctx_lexovo_data!official", 1), nullptr);
    uint32_t transcriptions = 0;
    ASSERT_EQ(qvsl_hdo_qpath_count(album_node, "TITLE/$TRANSCRIPTION", nullptr, &transcriptions), 0u);
    EXPECT_EQ(transcriptions, 2u);  // the origin's and the one mapped from it, once
    EXPECT_EQ(qvsl_hdo_release(album_node), 0u);
}

// The regional phonetic child: a language the language map does not know has
// no regional names, but a language map that cannot answer is the answer.
TEST_F(ResponseMap, RegionalPhoneticDataNeedsTheLanguageMap) {
    sdkmgr_mdo* album = wrap("response_phonetic.xml", "qvsdk_ctx_album", "ALBUM");
    sdkmgr_mdo* artist = child(album, "qvsdk_ctx_lexovo_container!artist", 1);
    ASSERT_NE(artist, nullptr);
    uint32_t count = 7;
    // A name the language map does not know: the count succeeds with 0. In the read after the
    // shutdowns below, the map itself cannot answer and the count must fail instead.
    ASSERT_EQ(qvsdk_sdkmanager_mdo_set_locale(artist, "list_region_us", "", ""), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_child_count(artist, "qvsdk_ctx_lexovo_data!regional", &count), 0u);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(qvsdk_sdkmanager_mdo_set_locale(artist, "ger", "", ""), 0u);
    // Every reference to the lists package dropped for one read, then taken
    // again.
    const uint32_t references = qvsl_lists_init_count();
    // SetUp and the library may each hold a reference, so one shutdown might not stop the package.
    // The loop drops as many as the count reported, and the later loop takes the same number
    // again.
    for (uint32_t i = 0; i < references; ++i) EXPECT_EQ(qvsl_lists_shutdown(), 0u);
    const qvsl_error_code code = qvsdk_sdkmanager_mdo_child_count(artist, "qvsdk_ctx_lexovo_data!regional", &count);
    // Taken back before the code is judged, so that the balance holds for TearDown whatever the
    // checks say.
    for (uint32_t i = 0; i < references; ++i) EXPECT_EQ(qvsl_lists_initialize(), 0u);
    EXPECT_TRUE(QVSL_IS_ERROR(code)) << std::hex << code;
    EXPECT_EQ(QVSL_CODE_PART(code), 7u) << std::hex << code;
    count = 7;
    EXPECT_EQ(qvsdk_sdkmanager_mdo_child_count(artist, "qvsdk_ctx_lexovo_data!regional", &count), 0u);
    EXPECT_EQ(count, 0u);
}

TEST_F(ResponseMap, PhoneticDataWithoutTranscriptionLanguageSaysSo) {
    sdkmgr_mdo* album = wrap("response_phonetic.xml", "qvsdk_ctx_album", "ALBUM");
    sdkmgr_mdo* title = child(album, "qvsdk_ctx_lexovo_container!title", 1);
    sdkmgr_mdo* official = child(title, "qvsdk_ctx_lexovo_data!official", 1);
    ASSERT_NE(official, nullptr);
    // The child is made without a language; the lack shows only when the transcription is read,
    // and as a warning of its own kind.
    EXPECT_EQ(value_code(official, "qvsdk_val_transcription"), kNoTranscriptionLang);
    sdkmgr_mdo* made = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_mdo_child_get(title, "qvsdk_ctx_lexovo_data!official", 1, &made), 0u);
    keep(made);
    // The pointer may still hold the object kept above, so it is not kept again: a second entry
    // would release it twice.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_child_get(album, "qvsdk_ctx_lexovo_container!title", 2, &made), kSoftNotFound);
}

// ---- List-backed values through the lists-access table -------------------

// Lists by "type|language|region|descriptor", each a table of level-0
// elements; every list and element handed out is counted until released.
struct ratings_lists {
    // One entry of a list. An empty rating_type or description stands for an item the element does
    // not have, which element_item answers as not found.
    struct element {
        uint32_t id;
        std::string display;
        std::string rating_type;
        std::string description;
    };
    // The table hands out addresses of these vectors and their elements, so the lists are filled
    // before it is installed and not changed while it is in use.
    std::map<std::string, std::vector<element>> lists;
    int retrievals = 0;
    // One up for each list or element handed out, one down for each release; it has to be back at
    // 0 at the end.
    int held = 0;

    static ratings_lists& of(void* context) { return *static_cast<ratings_lists*>(context); }
    // Lambdas that capture nothing turn into plain function pointers, so the state travels in
    // context. That is the address of this object, which must stay where it is while the table is
    // installed.
    qvsp_map_lists_access access() {
        qvsp_map_lists_access a{};
        a.context = this;
        // Never has a list at hand, so a lookup has to go on to retrieve_list, where it is
        // counted.
        a.cached_list = [](void*, const char*, const char*, void**) { return QVSP_MAP_WARNING_LIST_UNAVAILABLE; };
        a.retrieve_list = [](void* c, const char* type, const char* language, const char* region,
                             const char* descriptor, void** out) {
            ++of(c).retrievals;
            // The key joins the four parts with bars: the ratings for eng, with region and
            // descriptor empty, are found under list_type_ratings|eng||.
            auto it = of(c).lists.find(std::string(type) + "|" + language + "|" + region + "|" + descriptor);
            if (it == of(c).lists.end()) return QVSP_MAP_WARNING_LIST_UNAVAILABLE;
            ++of(c).held;
            *out = &it->second;
            return qvsl_error_code{0};
        };
        a.element_by_id = [](void* c, void* list, uint32_t id, uint32_t level, void** out) {
            for (element& e : *static_cast<std::vector<element>*>(list))
                if (e.id == id && level == 0) {
                    ++of(c).held;
                    *out = &e;
                    return qvsl_error_code{0};
                }
            return QVSP_MAP_WARNING_NOT_FOUND;
        };
        a.element_by_range = [](void*, void*, uint32_t, uint32_t, void**) { return QVSP_MAP_WARNING_NOT_FOUND; };
        a.element_display = [](void*, void* e, const char** out) {
            *out = static_cast<element*>(e)->display.c_str();
            return qvsl_error_code{0};
        };
        a.element_id = [](void*, void* e, uint32_t* out) {
            *out = static_cast<element*>(e)->id;
            return qvsl_error_code{0};
        };
        // A name other than $RATING_TYPE_ID gets the description. The pointer leads into the
        // element's own string, so it is good as long as the list is.
        a.element_item = [](void*, void* e, const char* name, const char** out) {
            const element& got = *static_cast<element*>(e);
            const std::string& text = std::string(name) == "$RATING_TYPE_ID" ? got.rating_type : got.description;
            if (text.empty()) return QVSP_MAP_WARNING_NOT_FOUND;
            *out = text.c_str();
            return qvsl_error_code{0};
        };
        a.element_release = [](void* c, void*) { --of(c).held; };
        a.list_release = [](void* c, void*) { --of(c).held; };
        return a;
    }
};

class ListBackedValues : public ResponseMap {
protected:
    void SetUp() override {
        ResponseMap::SetUp();
        // The two lists are joined by number: the rating FSK 12 has type 18, and entry 18 of the
        // types list is FSK. PG-13 leads to MPAA the same way through 1.
        fake_.lists["list_type_ratings|eng||"] = {{101, "PG-13", "1", "Parents strongly cautioned"},
                                                  {205, "FSK 12", "18", ""}};
        fake_.lists["list_type_ratingtypes|eng||"] = {{1, "MPAA", "", ""}, {18, "FSK", "", ""}};
        access_ = fake_.access();
    }
    // The table is taken out first, as it points into this fixture, which is about to go. The held
    // count is judged last, after the objects are released, so that a reference dropped only then
    // still counts as returned.
    void TearDown() override {
        qvsp_map_lists_access_set(nullptr);
        ResponseMap::TearDown();
        EXPECT_EQ(fake_.held, 0) << "references left with the lists";
    }
    ratings_lists fake_;
    qvsp_map_lists_access access_{};
};

TEST_F(ListBackedValues, RatingsReadTheLocalesLists) {
    sdkmgr_mdo* work = wrap("video_ratings.xml", "qvsdk_ctx_video_work");
    // No lists table installed yet: the locale is not loaded.
    EXPECT_EQ(value_code(work, "qvsdk_val_list_rating"), kLocaleNotLoaded);
    qvsp_map_lists_access_set(&access_);
    EXPECT_EQ(value_code(work, "qvsdk_val_list_rating"), kLocaleNotLoaded);  // no locale set: no such list
    // With the locale set to eng, region and descriptor empty, the key formed in retrieve_list
    // matches the two lists filled in SetUp.
    ASSERT_EQ(qvsdk_sdkmanager_mdo_set_locale(work, "eng", "", ""), 0u);
    EXPECT_EQ(value(work, "qvsdk_val_list_rating", 1), "PG-13");
    EXPECT_EQ(value(work, "qvsdk_val_list_rating", 2), "FSK 12");
    EXPECT_EQ(value(work, "qvsdk_val_list_rating_desc", 1), "Parents strongly cautioned");
    EXPECT_EQ(value(work, "qvsdk_val_list_rating_type", 2), "FSK");
    EXPECT_EQ(value(work, "qvsdk_val_list_rating_type_id", 1), "1");
    // The end of a typed key picks the rating by the name of its type, not by position: fsk finds
    // the second rating at ordinal 1. A type without a rating, like bbfc here, gives the soft
    // warning.
    EXPECT_EQ(value(work, "qvsdk_val_list_rating_typed_mpaa"), "PG-13");
    EXPECT_EQ(value(work, "qvsdk_val_list_rating_typed_fsk"), "FSK 12");
    EXPECT_EQ(value_code(work, "qvsdk_val_list_rating_typed_bbfc"), kSoftNotFound);
    uint32_t count = 0;
    ASSERT_EQ(qvsdk_sdkmanager_mdo_value_count(work, "qvsdk_val_list_rating", &count), 0u);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(qvsdk_sdkmanager_mdo_value_count(work, "qvsdk_val_list_rating_typed_fsk", &count), 0u);
    EXPECT_EQ(count, 1u);
    // A second read is served from the response.
    const int before = fake_.retrievals;
    EXPECT_EQ(value(work, "qvsdk_val_list_rating", 1), "PG-13");
    EXPECT_EQ(fake_.retrievals, before);
}

// ---- Out of memory -------------------------------------------------------

// Every allocation of the build fails in turn: the map stays as far as it
// was built, reads of what is missing answer unsupported, nothing leaks.
TEST_F(ResponseMap, BuildOutOfMemoryKeepsWhatWasBuilt) {
    sdkmgr_mdo* mdo = wrap(kAlbum, kRespAlbum);
    for (int32_t successes = 0;; ++successes) {
        // Each round starts from an empty map. The loop calls qvsp_map_build rather than
        // qvsp_map_build_once because its code tells whether the build ran to the end.
        _sdkmgr_lookup_qvsp_map_shutdown();
        qvsl_memory_fail_after(successes);
        const qvsl_error_code code = qvsp_map_build();
        // Turned off before the read, so that its answer depends only on the rows: 0 if the album
        // row was made in time, unsupported if not.
        qvsl_memory_fail_after(-1);
        uint32_t count = 0;
        const qvsl_error_code read = qvsdk_sdkmanager_mdo_child_count(mdo, "qvsdk_ctx_album!", &count);
        EXPECT_TRUE(read == 0 || read == kUnsupported) << std::hex << read;
        if (code == 0) {
            EXPECT_EQ(read, 0u);
            // The map is more than its first allocations.
            EXPECT_GT(successes, 100);
            break;
        }
        // The whole map is a few thousand allocations.
        ASSERT_LT(successes, 20000);
    }
}

// The values and children that build trees and texts, with every allocation
// failing in turn on a fresh response each time (so nothing is cached yet).
TEST_F(ResponseMap, ReadsOutOfMemoryFailCleanly) {
    for (const char* key : {"qvsdk_val_extdata", "qvsdk_val_discoverseed", "qvsdk_val_xid_val", "qvsdk_ctx_extdata!"}) {
        for (int32_t successes = 0;; ++successes) {
            // A new tree in each round, as values are cached on the tree: one kept from an earlier
            // round would be handed back without the building under test.
            hdo_node* root = nullptr;
            ASSERT_EQ(qvsl_hdo_from_xml(read_fixture(kAlbum).c_str(), &root, nullptr), 0u);
            hdo_node* element = nullptr;
            ASSERT_EQ(qvsl_hdo_qpath_get_node(root, "ALBUM", nullptr, 0, &element), 0u);
            qvsp_map_result_record* record = nullptr;
            ASSERT_EQ(qvsp_map_wrap_child(&record, "qvsdk_ctx_album", element, nullptr, nullptr), 0u);
            EXPECT_EQ(qvsl_hdo_release(element), 0u);
            EXPECT_EQ(qvsl_hdo_release(root), 0u);
            const bool child_key = std::strchr(key, '!') != nullptr;
            const char* text = nullptr;
            void* child = nullptr;
            const qvsdk_mdo_provider* table = nullptr;
            // Only the one call runs with failing allocations; the parsing and wrapping before it
            // and the releases after it do not.
            qvsl_memory_fail_after(successes);
            const qvsl_error_code code = child_key ? qvsp_map_get_child(record, key, 1, 0, &child, &table)
                                                   : qvsp_map_get_value(record, key, 1, &text);
            qvsl_memory_fail_after(-1);
            if (child != nullptr) {
                EXPECT_EQ(qvsp_map_release(child), 0u);
            }
            EXPECT_EQ(qvsp_map_release(record), 0u);
            if (code == 0) break;
            // Building and serializing one small object.
            ASSERT_LT(successes, 2000) << key;
        }
    }
}

// ---- Handlers called in the wrong mode, and the build's life -------------

TEST_F(ResponseMap, HandlersRefuseTheOtherMode) {
    // Starts at 1, as the default handler is checked after the loop. The other ids must each lead
    // to something else than the default, so an id left out of the table shows up here under its
    // name.
    for (int id = 1; id < QVSP_MAP_HANDLER_COUNT; ++id) {
        const qvsp_map_handler handler = qvsp_map_handler_of(static_cast<qvsp_map_handler_id>(id));
        ASSERT_NE(handler, qvsp_map_default_handler) << qvsp::map::kHandlerNames[id];
        uint32_t count = 0;
        // A count is asked for but there is no call to count for, which each handler has to refuse
        // before reading from it.
        EXPECT_EQ(handler(nullptr, nullptr, nullptr, &count), kInvalidArg) << qvsp::map::kHandlerNames[id];
    }
    EXPECT_EQ(qvsp_map_handler_of(QVSP_MAP_HANDLER_DEFAULT), qvsp_map_default_handler);
    // A value handler as a child, a child handler as a value.
    sdkmgr_mdo* mdo = wrap(kAlbum, kRespAlbum);
    void* data = nullptr;
    ASSERT_EQ(_sdkmgr_mdo_get_provider_data(mdo, &data), 0u);
    // A call filled in by hand: record, key, ordinal 1 and path. Which of a handler's last three
    // arguments is given tells it the mode: a text for a value, a record for a child, a number for
    // a count. The three calls below give the wrong one or none.
    const qvsp_map_call call{static_cast<qvsp_map_result_record*>(data), "k!", 1, "TUI", nullptr, 0};
    qvsp_map_result_record* child_record = nullptr;
    const char* text = nullptr;
    EXPECT_EQ(qvsp_map_response_code(&call, nullptr, &child_record, nullptr), kInvalidArg);
    EXPECT_EQ(qvsp_map_album_child(&call, &text, nullptr, nullptr), kInvalidArg);
    EXPECT_EQ(qvsp_map_default_handler(&call, nullptr, nullptr, nullptr), kInvalidArg);
}

// A video clip's locator path comes from the service: up to 1024 bytes it is
// evaluated, a longer one finds nothing.
TEST_F(ResponseMap, VideoClipLocatorPathIsCapped) {
    // Pads a path to an exact length. The base has 26 bytes; for 1024 the loop adds [TUI] 198
    // times and stops at 1016, [TUI| makes 1021, and two X with the closing bracket make 1024. For
    // 1025 it takes three X.
    auto path_of = [](size_t length) {
        // In the loop's condition the 5 is one more [TUI], and the 7 keeps room for [TUI|, at
        // least one X and the closing bracket.
        std::string path = "MEDIA_OBJECT[TUI/$ID=\"62\"]";
        while (path.size() + 5 + 7 <= length) path += "[TUI]";
        path += "[TUI|";
        path += std::string(length - path.size() - 1, 'X');
        return path + "]";
    };
    for (const size_t length : {size_t{1024}, size_t{1025}}) {
        const std::string path = path_of(length);
        ASSERT_EQ(path.size(), length);
        // The locator has no TUI beside its path, so nothing else can lead to the clip when the
        // path is refused.
        const std::string xml = "<RESPONSE CODE=\"10003\"><MATCH><MATCH_LOCATOR RANK=\"1\"><XPATH>" + path +
                                "</XPATH></MATCH_LOCATOR></MATCH><MEDIA_OBJECT TYPE=\"VIDEO_CLIP\"><TUI><ID>62</ID>"
                                "</TUI><VIDEO_CLIP><TITLE><DISPLAY>Clip two</DISPLAY></TITLE></VIDEO_CLIP>"
                                "</MEDIA_OBJECT></RESPONSE>";
        hdo_node* root = nullptr;
        ASSERT_EQ(qvsl_hdo_from_xml(xml.c_str(), &root, nullptr), 0u);
        sdkmgr_mdo* response = wrap_node(root, "qvsdk_ctx_response_videoclip");
        EXPECT_EQ(qvsl_hdo_release(root), 0u);
        sdkmgr_mdo* clip = nullptr;
        const qvsl_error_code code = qvsdk_sdkmanager_mdo_child_get(response, "qvsdk_ctx_videoclip!", 1, &clip);
        keep(clip);
        // Length 1024 takes the first branch and is still evaluated; 1025 takes the second, where
        // a path that is too long is a soft miss and not an error.
        if (length <= QVSP_MAP_XPATH_MAX) {
            ASSERT_EQ(code, 0u) << std::hex << code;
            EXPECT_EQ(value(clip, "qvsdk_val_title_display"), "Clip two");
        } else {
            EXPECT_EQ(code, kSoftNotFound) << std::hex << code;
        }
    }
}

TEST_F(ResponseMap, LyricSampleNeedsALyricObject) {
    sdkmgr_mdo* album = child(wrap(kAlbum, kRespAlbum), "qvsdk_ctx_album!", 1);
    void* data = nullptr;
    ASSERT_EQ(_sdkmgr_mdo_get_provider_data(album, &data), 0u);
    // Calls the handler directly on an album's record, which has no lyric behind it.
    const qvsp_map_call call{static_cast<qvsp_map_result_record*>(data), "qvsdk_ctx_lyricsample!", 1, nullptr,
                             nullptr, 0};
    qvsp_map_result_record* made = nullptr;
    // Asked for the child, the handler gives the error kNotFound, not the warning; asked for the
    // count, it succeeds with 0. The 7 shows that the 0 was written.
    EXPECT_EQ(qvsp_map_lyricsample_child(&call, nullptr, &made, nullptr), kNotFound);
    uint32_t count = 7;
    EXPECT_EQ(qvsp_map_lyricsample_child(&call, nullptr, nullptr, &count), 0u);
    EXPECT_EQ(count, 0u);
}

TEST_F(ResponseMap, ShutdownClearsTheMapAndBuildRunsAgain) {
    // Clears the map that SetUp built. The response can still be wrapped, as that needs no row,
    // but a count on it finds none and answers unsupported.
    _sdkmgr_lookup_qvsp_map_shutdown();
    sdkmgr_mdo* mdo = wrap(kAlbum, kRespAlbum);
    uint32_t count = 0;
    EXPECT_EQ(qvsdk_sdkmanager_mdo_child_count(mdo, "qvsdk_ctx_album!", &count), kUnsupported);
    // Shutdown also resets what makes the build run once, so this call builds again and the object
    // wrapped before it reads normally.
    qvsp_map_build_once();
    EXPECT_EQ(qvsdk_sdkmanager_mdo_child_count(mdo, "qvsdk_ctx_album!", &count), 0u);
    EXPECT_EQ(count, 1u);
    qvsp_map_build_once();  // once per library life
    EXPECT_EQ(qvsdk_sdkmanager_mdo_child_count(mdo, "qvsdk_ctx_album!", &count), 0u);
}

TEST_F(ResponseMap, AddRowRefusesNoTable) {
    EXPECT_EQ(qvsp_map_add_row(nullptr, nullptr, "k", "p", nullptr), kInvalidArg);
    EXPECT_EQ(qvsp_map_wrap_child(nullptr, "c", nullptr, nullptr, nullptr), kInvalidArg);
}

}  // namespace
