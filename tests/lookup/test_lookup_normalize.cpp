// The response normalisers over small service answers: each answer is read
// into a RESPONSE tree, run through its normaliser with a request set filled
// by hand, and the tree that comes out is read back by path.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_lists.h"
#include "qvsp_map_matched_album.h"
#include "sdkmgr_impl_qvsp_map.h"
#include "sdkmgr_impl_qvsp_normalize.h"
#include "sdkmgr_intf_mdo.h"

namespace {

constexpr qvsl_error_code kInvalidArg = QVSDK_ERR_INVALID_ARG;
constexpr qvsl_error_code kQueryError = QVSDK_ERR_QUERY;
constexpr qvsl_error_code kNoAlbumKey = QVSDK_ERR_RENDER;
constexpr qvsl_error_code kNoTrack = QVSDK_WARN_NOT_FOUND;

constexpr char kTrackMatched[] = "qvsdk_lookup_data_track_matched";
constexpr char kMatchLocator[] = "qvsdk_lookup_data_vid_match_locator";
constexpr char kAspectRatio[] = "qvsdk_lookup_data_vid_aspect_ratio";

bool is_not_found(qvsl_error_code code) { return !QVSL_IS_ERROR(code) && QVSL_CODE_PART(code) == 3; }

struct node_release {
    void operator()(hdo_node* node) const { EXPECT_EQ(qvsl_hdo_release(node), 0u); }
};
using node_ptr = std::unique_ptr<hdo_node, node_release>;

node_ptr parse(const std::string& xml) {
    hdo_node* node = nullptr;
    EXPECT_EQ(qvsl_hdo_from_xml(xml.c_str(), &node, nullptr), 0u) << xml;
    return node_ptr(node);
}

std::string render(hdo_node* node) {
    char* xml = nullptr;
    EXPECT_EQ(qvsl_hdo_to_xml(node, "RESPONSE", 0, 0, &xml), 0u);
    std::string out = xml != nullptr ? xml : "";
    EXPECT_EQ(qvsl_hdo_free_text(xml), 0u);
    return out;
}

std::string text(hdo_node* node, const char* path) {
    const char* found = nullptr;
    if (qvsl_hdo_qpath_get_text(node, path, nullptr, 0, &found) != 0 || found == nullptr) return "(none)";
    return found;
}

uint32_t count(hdo_node* node, const char* path) {
    uint32_t n = 0;
    EXPECT_EQ(qvsl_hdo_qpath_count(node, path, nullptr, &n), 0u) << path;
    return n;
}

// A count below the node a path finds (a count cannot pass an ordinal step).
uint32_t count_below(hdo_node* node, const char* path, const char* below) {
    hdo_node* found = nullptr;
    EXPECT_EQ(qvsl_hdo_qpath_get_node(node, path, nullptr, 0, &found), 0u) << path;
    node_ptr owner(found);
    return found != nullptr ? count(found, below) : 0;
}

// A path and the text it must read ("(none)": it finds nothing), or with a
// number in place of the text, how many matches it must have.
struct expect_text {
    const char* path;
    const char* text;
};
void check_texts(hdo_node* node, const std::vector<expect_text>& expected) {
    for (const expect_text& e : expected) EXPECT_EQ(text(node, e.path), e.text) << e.path << "\n" << render(node);
}

// One initialize reference, the response map (the submit rewrite renders
// a result object) and a request set whose kept data the tests fill.
class Normalize : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qvsdk_sdkmanager_initialize(nullptr), 0u);
        if (qvsl_lists_init_count() == 0) {
            ASSERT_EQ(qvsl_lists_initialize(), 0u);
            lists_started_ = true;
        }
        qvsp_map_build_once();
        ASSERT_EQ(qvsl_stringmap_create(&set_.kept_data, 16, 0), 0u);
    }
    void TearDown() override {
        EXPECT_EQ(qvsl_stringmap_delete(set_.kept_data), 0u);
        if (set_.connection != nullptr) {
            EXPECT_EQ(qvsl_qvsp_release(set_.connection), 0u);
        }
        if (set_.kept_album != nullptr) {
            EXPECT_EQ(_sdkmgr_mdo_release(set_.kept_album), 0u);
        }
        _sdkmgr_lookup_qvsp_map_shutdown();
        if (lists_started_) {
            EXPECT_EQ(qvsl_lists_shutdown(), 0u);
        }
        EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
    }

    void keep(const char* key, const char* value) {
        if (value != nullptr) {
            ASSERT_EQ(qvsl_stringmap_set(set_.kept_data, key, value), 0u);
        }
    }
    // A connection holding one REQUEST under the ident.
    void add_request(const char* ident, const char* xml) {
        if (set_.connection == nullptr) {
            ASSERT_EQ(qvsl_qvsp_create(&set_.connection, "client", nullptr, nullptr, nullptr), 0u);
        }
        node_ptr request = parse(xml);
        ASSERT_EQ(qvsl_qvsp_request_add_with_ident(set_.connection, request.get(), ident, "mgr", 0), 0u);
    }

    sdkmgr_lookup_request_set set_{};
    bool lists_started_ = false;
};

// ---- The album's matched track -----------------------------------------------

constexpr char kAlbumMatch[] = R"(<RESPONSE CODE="10001">
  <ALBUM_MATCH><ALBUM_LOCATOR RANK="1"><TUI><ID>12</ID></TUI>%POSITION%</ALBUM_LOCATOR></ALBUM_MATCH>
  <ALBUM><TUI><ID>10</ID></TUI>
    <TRACK><ORD>1</ORD><TUI><ID>11</ID></TUI></TRACK>
    <TRACK><ORD>2</ORD><TUI><ID>12</ID></TUI></TRACK>
  </ALBUM>
</RESPONSE>)";

std::string album_match(const std::string& position) {
    std::string xml = kAlbumMatch;
    xml.replace(xml.find("%POSITION%"), 10, position);
    return xml;
}

struct position_case {
    const char* name;
    const char* position;  // the locator's POSITION element
    const char* milliseconds;
};

class AlbumPosition : public Normalize, public ::testing::WithParamInterface<position_case> {};

TEST_P(AlbumPosition, MarksTheKeptTrackAndTheMatchPositionInMilliseconds) {
    node_ptr response = parse(album_match(GetParam().position));
    keep(kTrackMatched, "1");
    EXPECT_EQ(_sdkmgr_qvsp_response_album_track_matched(&set_, response.get()), 0u);
    check_texts(response.get(), {{"ALBUM/$FULL_RESULT", "1"},
                                 {"ALBUM/$TRACK_MATCHED", "1"},  // the kept track, not the locator's
                                 {"ALBUM/$TRACK_MATCHED_POSITION", GetParam().milliseconds}});
}

INSTANTIATE_TEST_SUITE_P(
    Units, AlbumPosition,
    ::testing::Values(position_case{"deciseconds", R"(<POSITION UNITS="ds">610</POSITION>)", "61000"},
                      position_case{"milliseconds_any_case", R"(<POSITION UNITS="Ms">61000</POSITION>)", "61000"},
                      position_case{"other_unit", R"(<POSITION UNITS="s">61</POSITION>)", "(none)"}),
    [](const ::testing::TestParamInfo<position_case>& info) { return std::string(info.param.name); });

TEST_F(Normalize, AlbumReadTwiceKeepsOneFullResultOnTheStoredAlbum) {
    node_ptr response = parse(album_match(""));
    keep(kTrackMatched, "2");
    EXPECT_EQ(_sdkmgr_qvsp_response_album_track_matched(&set_, response.get()), 0u);
    const std::string first = render(response.get());
    EXPECT_EQ(_sdkmgr_qvsp_response_album_track_matched(&set_, response.get()), 0u);
    EXPECT_EQ(render(response.get()), first);  // the second pass marked a copy
    EXPECT_EQ(count(response.get(), "ALBUM/$FULL_RESULT"), 1u);
    EXPECT_EQ(text(response.get(), "ALBUM/$TRACK_MATCHED"), "2");
}

TEST_F(Normalize, AlbumWithoutKeptTrackOrMatchIsLeftAlone) {
    node_ptr response = parse(album_match(""));
    const std::string sent = render(response.get());
    EXPECT_EQ(_sdkmgr_qvsp_response_album_track_matched(&set_, response.get()), 0u);
    EXPECT_EQ(render(response.get()), sent);

    node_ptr unmatched = parse(R"(<RESPONSE CODE="10001"><ALBUM><TUI><ID>10</ID></TUI></ALBUM></RESPONSE>)");
    keep(kTrackMatched, "2");
    EXPECT_EQ(_sdkmgr_qvsp_response_album_track_matched(&set_, unmatched.get()), 0u);
    EXPECT_EQ(count(unmatched.get(), "ALBUM/$TRACK_MATCHED"), 0u);
}

// ---- Tracks -----------------------------------------------------------------------

// Album one and two hold the same song (the titles and artists differ in
// case; album one names the artist for its track), album three a song of
// the same title by someone else; rank 4 points nowhere.
constexpr char kTrackSearch[] = R"(<RESPONSE CODE="10003">
  <SEARCH_MATCH>
    <MATCH_LOCATOR RANK="1"><TUI><ID>11</ID></TUI></MATCH_LOCATOR>
    <MATCH_LOCATOR RANK="2"><TUI><ID>21</ID></TUI></MATCH_LOCATOR>
    <MATCH_LOCATOR RANK="3"><TUI><ID>31</ID></TUI></MATCH_LOCATOR>
    <MATCH_LOCATOR RANK="4"><TUI><ID>99</ID></TUI></MATCH_LOCATOR>
  </SEARCH_MATCH>
  <ALBUM><TUI><ID>10</ID></TUI><TITLE><DISPLAY>Album one</DISPLAY></TITLE>
    <CREDIT><NAME TYPE="alias"><DISPLAY>Alias</DISPLAY></NAME></CREDIT>
    <CREDIT><NAME><DISPLAY>The Band</DISPLAY></NAME></CREDIT>
    <TRACK><ORD>1</ORD><TUI><ID>11</ID></TUI><TITLE><DISPLAY>Song</DISPLAY></TITLE></TRACK>
    <TRACK><ORD>2</ORD><TUI><ID>12</ID></TUI><TITLE><DISPLAY>Other</DISPLAY></TITLE></TRACK>
  </ALBUM>
  <ALBUM><TUI><ID>20</ID></TUI><TITLE><DISPLAY>Album two</DISPLAY></TITLE>
    <TRACK><ORD>4</ORD><TUI><ID>21</ID></TUI><TITLE><DISPLAY>SONG</DISPLAY></TITLE>
      <CREDIT><NAME><DISPLAY>the band</DISPLAY></NAME></CREDIT></TRACK>
  </ALBUM>
  <ALBUM><TUI><ID>30</ID></TUI><TITLE><DISPLAY>Album three</DISPLAY></TITLE>
    <TRACK><ORD>1</ORD><TUI><ID>31</ID></TUI><TITLE><DISPLAY>Song</DISPLAY></TITLE>
      <CREDIT><NAME><DISPLAY>Someone else</DISPLAY></NAME></CREDIT></TRACK>
  </ALBUM>
</RESPONSE>)";

TEST_F(Normalize, TrackSearchFilesOneTrackPerSongWithItsAlbums) {
    node_ptr response = parse(kTrackSearch);
    const std::string sent = render(response.get());
    hdo_node* out = nullptr;
    ASSERT_EQ(_sdkmgr_qvsp_response_track(response.get(), &out), 0u);
    node_ptr result(out);
    EXPECT_EQ(count(result.get(), "TRACK"), 2u) << render(result.get());
    check_texts(result.get(), {
                                  {"@CODE", "10003"},
                                  // The song on two albums: the album's artist moved down, no ORD, no TUI.
                                  {"TRACK(1)/TITLE/$DISPLAY", "Song"},
                                  {"TRACK(1)/CREDIT/NAME/$DISPLAY", "The Band"},
                                  {"TRACK(1)/$ORD", "(none)"},
                                  {"TRACK(1)/TUI/$ID", "(none)"},
                                  {"TRACK(1)/$FULL_RESULT", "0"},
                                  {"TRACK(1)/ALBUM(1)/TITLE/$DISPLAY", "Album one"},
                                  {"TRACK(1)/ALBUM(2)/TITLE/$DISPLAY", "Album two"},
                                  // Each album edition stands under the matched track's TUI.
                                  {"TRACK(1)/ALBUM(1)/TUI/$ID", "11"},
                                  {"TRACK(1)/ALBUM(2)/TUI/$ID", "21"},
                                  {"TRACK(1)/ALBUM(2)/$FULL_RESULT", "0"},
                                  // The same title by another artist is a track of its own.
                                  {"TRACK(2)/CREDIT/NAME/$DISPLAY", "Someone else"},
                                  {"TRACK(2)/TUI/$ID", "31"},
                                  {"TRACK(2)/ALBUM/TITLE/$DISPLAY", "Album three"},
                              });
    EXPECT_EQ(count_below(result.get(), "TRACK(1)", "ALBUM"), 2u);
    EXPECT_EQ(count(result.get(), "TRACK/ALBUM/TRACK"), 0u);
    EXPECT_EQ(count_below(result.get(), "TRACK(1)/ALBUM(1)", "CREDIT"), 1u);  // the alias stays with the album
    // The stored answer is as it was sent: a second read gives the same tracks.
    EXPECT_EQ(render(response.get()), sent);
    hdo_node* again = nullptr;
    ASSERT_EQ(_sdkmgr_qvsp_response_track(response.get(), &again), 0u);
    node_ptr second(again);
    EXPECT_EQ(render(second.get()), render(result.get()));
}

TEST_F(Normalize, TrackSearchWithoutMatchedTrackAnswersNoMatch) {
    node_ptr response = parse(R"(<RESPONSE CODE="10001">
      <ALBUM_MATCH><ALBUM_LOCATOR RANK="1"><TUI><ID>10</ID></TUI></ALBUM_LOCATOR></ALBUM_MATCH>
      <ALBUM><TUI><ID>10</ID></TUI><TRACK><ORD>1</ORD></TRACK></ALBUM>
    </RESPONSE>)");
    hdo_node* out = nullptr;
    ASSERT_EQ(_sdkmgr_qvsp_response_track(response.get(), &out), 0u);
    node_ptr result(out);
    EXPECT_EQ(text(result.get(), "@CODE"), "10004");
    EXPECT_EQ(count(result.get(), "TRACK"), 0u);
    EXPECT_EQ(_sdkmgr_qvsp_response_track(nullptr, &out), kInvalidArg);
}

// ---- Track link and track extra -----------------------------------------------------

constexpr char kLinkAnswer[] = R"(<RESPONSE CODE="10001"><TUI><ID>500</ID></TUI>
  <TITLE><DISPLAY>Linked album</DISPLAY></TITLE>
  <TRACK><ORD>1</ORD><TITLE><DISPLAY>First</DISPLAY></TITLE></TRACK>
  <TRACK><ORD>2</ORD><TITLE><DISPLAY>Second</DISPLAY></TITLE></TRACK>
</RESPONSE>)";
constexpr char kExtraAnswer[] = R"(<RESPONSE CODE="10001">
  <ALBUM_MATCH><ALBUM_LOCATOR RANK="1"><XPATH>ALBUM</XPATH></ALBUM_LOCATOR></ALBUM_MATCH>
  <ALBUM LANG="eng"><TUI><ID>600</ID></TUI><TITLE><DISPLAY>Extra album</DISPLAY></TITLE>
    <TRACK><ORD>1</ORD><TITLE><DISPLAY>First</DISPLAY></TITLE></TRACK>
    <TRACK><ORD>2</ORD><TITLE><DISPLAY>Second</DISPLAY></TITLE></TRACK>
  </ALBUM>
</RESPONSE>)";
constexpr char kUnmatched[] = R"(<RESPONSE CODE="10001"><ALBUM><TRACK><ORD>2</ORD></TRACK></ALBUM></RESPONSE>)";

enum class turn { link, extra };

struct turn_case {
    const char* name;
    turn kind;
    const char* answer;
    const char* ident;  // "req" holds a REQUEST with a TUI
    const char* kept;   // the kept track number, or NULL
    qvsl_error_code code;
    std::vector<expect_text> texts;  // read on the result
    uint32_t album_tracks;
    uint32_t album_tuis;
};

class TrackTurn : public Normalize, public ::testing::WithParamInterface<turn_case> {};

TEST_P(TrackTurn, TheKeptTrackHoldsItsAlbum) {
    const turn_case& c = GetParam();
    add_request("req", R"(<REQUEST CMD="LOOKUP"><TUI><ID>777</ID></TUI></REQUEST>)");
    keep(kTrackMatched, c.kept);
    node_ptr response = parse(c.answer);
    hdo_node* out = nullptr;
    const qvsl_error_code code = c.kind == turn::link
                                     ? _sdkmgr_qvsp_response_track_link(&set_, c.ident, response.get(), &out)
                                     : _sdkmgr_qvsp_response_track_extra(&set_, c.ident, response.get(), &out);
    ASSERT_EQ(code, c.code);
    node_ptr result(out);
    if (code != 0) {
        EXPECT_EQ(out, nullptr);
        return;
    }
    EXPECT_EQ(count(result.get(), "TRACK"), 1u);
    EXPECT_EQ(count(result.get(), "TRACK/$ORD"), 0u);
    EXPECT_EQ(count(result.get(), "TRACK/ALBUM"), 1u);
    EXPECT_EQ(count(result.get(), "TRACK/ALBUM/TRACK"), c.album_tracks) << render(result.get());
    EXPECT_EQ(count(result.get(), "TRACK/ALBUM/TUI"), c.album_tuis) << render(result.get());
    check_texts(result.get(), c.texts);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, TrackTurn,
    ::testing::Values(
        turn_case{"link_without_kept_track", turn::link, kLinkAnswer, "req", nullptr, kNoTrack, {}, 0, 0},
        // The album loses its attributes and tracks and gains the request's TUI.
        turn_case{"link",
                  turn::link,
                  kLinkAnswer,
                  "req",
                  "2",
                  0,
                  {{"@CODE", "10001"},
                   {"TRACK/TITLE/$DISPLAY", "Second"},
                   {"TRACK/ALBUM/@CODE", "(none)"},
                   {"TRACK/ALBUM/TITLE/$DISPLAY", "Linked album"},
                   {"TRACK/ALBUM/TUI(2)/$ID", "777"}},
                  0,
                  2},
        // A track number the album does not have: an empty track.
        turn_case{"link_unknown_track", turn::link, kLinkAnswer, "other", "9", 0,
                  {{"TRACK/TITLE/$DISPLAY", "(none)"}}, 0, 1},
        turn_case{"extra_without_kept_track", turn::extra, kExtraAnswer, "req", nullptr, kNoTrack, {}, 0, 0},
        turn_case{"extra_without_matched_album", turn::extra, kUnmatched, "req", "2", kNoTrack, {}, 0, 0},
        // The matched album keeps its attributes; its tracks go with the TUI added.
        turn_case{"extra",
                  turn::extra,
                  kExtraAnswer,
                  "req",
                  "2",
                  0,
                  {{"TRACK/TITLE/$DISPLAY", "Second"},
                   {"TRACK/ALBUM/@LANG", "eng"},
                   {"TRACK/ALBUM/TITLE/$DISPLAY", "Extra album"},
                   {"TRACK/ALBUM/TUI(2)/$ID", "777"}},
                  0,
                  2},
        // Without a TUI from the request the other tracks stay.
        turn_case{"extra_without_request_tui", turn::extra, kExtraAnswer, "other", "2", 0,
                  {{"TRACK/ALBUM/TRACK/TITLE/$DISPLAY", "First"}}, 1, 1}),
    [](const ::testing::TestParamInfo<turn_case>& info) { return std::string(info.param.name); });

// ---- Video -------------------------------------------------------------------------

constexpr char kProduct[] = "qvsdk_ctx_response_video_product";
constexpr char kWork[] = "qvsdk_ctx_response_video_work";

// Two ranks over one product, each locator's path naming a TUI; "none"
// finds nothing.
std::string two_ranks(const char* first, const char* second) {
    const std::string locator = R"(<MATCH_LOCATOR RANK="%d"><XPATH>DVD_SET[TUI/$ID="%s"]</XPATH></MATCH_LOCATOR>)";
    char ranks[512];
    std::snprintf(ranks, sizeof ranks, (locator + locator).c_str(), 1, first, 2, second);
    return std::string(R"(<RESPONSE CODE="10003"><SEARCH_MATCH>)") + ranks +
           "</SEARCH_MATCH><DVD_SET><TUI><ID>1</ID></TUI></DVD_SET></RESPONSE>";
}
// A TUI that would read as path syntax if it were printed into a path.
constexpr char kTuiAsPathSyntax[] = R"(<RESPONSE CODE="10001">
  <MATCH><MATCH_LOCATOR RANK="1"><TUI><ID>9"]|DVD_SET[TUI/$ID="1</ID></TUI></MATCH_LOCATOR></MATCH>
  <DVD_SET><TUI><ID>1</ID></TUI><TITLE>Wrong</TITLE></DVD_SET>
  <DVD_SET><TUI><ID>9"]|DVD_SET[TUI/$ID="1</ID></TUI><TITLE>Right</TITLE></DVD_SET>
</RESPONSE>)";
constexpr char kDvdLocator[] = R"(<RESPONSE CODE="10001">
  <DVD_MATCH><DVD_LOCATOR RANK="1"><XPATH>DVD_SET/DISC</XPATH><COMMERCETYPE ID="7"/></DVD_LOCATOR></DVD_MATCH>
  <RANGE><START>5</START><END>5</END><COUNT>40</COUNT></RANGE>
  <DVD_SET><TUI><ID>2</ID></TUI><ASPECT_RATIO>1.33:1</ASPECT_RATIO>
    <DISC><SIDE><NUM>1</NUM></SIDE></DISC></DVD_SET>
</RESPONSE>)";
constexpr char kWorkByTui[] = R"(<RESPONSE CODE="10001">
  <MATCH><MATCH_LOCATOR RANK="1"><TUI><ID>42</ID></TUI></MATCH_LOCATOR></MATCH>
  <MEDIA_OBJECT><TUI><ID>41</ID></TUI></MEDIA_OBJECT>
  <MEDIA_OBJECT><TUI><ID>42</ID></TUI><AV_WORK><TITLE>Work</TITLE></AV_WORK></MEDIA_OBJECT>
</RESPONSE>)";

struct video_case {
    const char* name;
    std::string answer;
    const char* context;
    const char* locator;  // kept data, or NULL
    const char* aspect;   // kept data, or NULL
    bool fails;           // with the path query's not-found
    const char* object;   // the name the result files objects under
    uint32_t objects;
    std::vector<expect_text> texts;
};

class Video : public Normalize, public ::testing::WithParamInterface<video_case> {};

TEST_P(Video, TakesTheRankedObjectsOut) {
    const video_case& c = GetParam();
    keep(kMatchLocator, c.locator);
    keep(kAspectRatio, c.aspect);
    node_ptr response = parse(c.answer);
    const std::string sent = render(response.get());
    hdo_node* out = nullptr;
    const qvsl_error_code code = _sdkmgr_qvsp_response_video(&set_, response.get(), c.context, &out);
    node_ptr result(out);
    EXPECT_EQ(render(response.get()), sent);  // the stored answer stays as sent
    if (c.fails) {
        EXPECT_TRUE(is_not_found(code)) << std::hex << code;
        EXPECT_EQ(out, nullptr);
        return;
    }
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(count(result.get(), c.object), c.objects) << render(result.get());
    check_texts(result.get(), c.texts);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Video,
    ::testing::Values(
        video_case{"no_match",
                   R"(<RESPONSE CODE="10004"><SEARCH_MATCH><MATCH_LOCATOR RANK="1"/></SEARCH_MATCH></RESPONSE>)",
                   kProduct, nullptr, nullptr, false, "DVD_SET", 0,
                   {{"@CODE", "10004"}, {"$RANGE_START", "(none)"}, {"$RANGE_TOTAL", "(none)"}}},
        // The last rank decides: its failure fails the whole answer.
        video_case{"last_rank_fails", two_ranks("1", "none"), kProduct, nullptr, nullptr, true, "", 0, {}},
        video_case{"first_rank_fails",
                   two_ranks("none", "1"),
                   kProduct,
                   nullptr,
                   nullptr,
                   false,
                   "DVD_SET",
                   1,
                   {{"@CODE", "10003"},
                    {"$RANGE_START", "1"},
                    {"$RANGE_END", "2"},
                    {"$RANGE_TOTAL", "2"},
                    {"DVD_SET/@MATCHED", "1"},
                    {"DVD_SET/$FULL_RESULT", "0"},
                    {"DVD_SET/$locator_xpath", R"(DVD_SET[TUI/$ID="1"])"}}},
        video_case{"tui_is_matched_as_text", kTuiAsPathSyntax, kProduct, nullptr, nullptr, false, "DVD_SET", 1,
                   {{"DVD_SET/$TITLE", "Right"}, {"DVD_SET/$FULL_RESULT", "1"}}},
        // The kept locator is preferred; every node on its way is marked.
        video_case{"kept_locator_and_aspect",
                   kDvdLocator,
                   kProduct,
                   "DVD_SET/DISC/SIDE",
                   "4:3",
                   false,
                   "DVD_SET",
                   1,
                   {{"@CODE", "10001"},
                    {"$RANGE_START", "5"},
                    {"$RANGE_END", "5"},
                    {"$RANGE_TOTAL", "40"},
                    {"DVD_SET/@MATCHED", "1"},
                    {"DVD_SET/DISC/@MATCHED", "1"},
                    {"DVD_SET/DISC/SIDE/@MATCHED", "1"},
                    {"DVD_SET/@MATCHED_ASPECT", "1"},
                    {"DVD_SET/$COMMERCE_TYPE", "7"},
                    {"DVD_SET/$locator_xpath", "DVD_SET/DISC/SIDE"},
                    {"DVD_SET/$FULL_RESULT", "1"}}},
        video_case{"kept_locator_finds_nothing",
                   kDvdLocator,
                   kProduct,
                   "DVD_SET/NOWHERE",
                   "widescreen",
                   false,
                   "DVD_SET",
                   1,
                   {{"DVD_SET/DISC/@MATCHED", "1"},
                    {"DVD_SET/DISC/SIDE/@MATCHED", "(none)"},
                    {"DVD_SET/@MATCHED_ASPECT", "(none)"},
                    {"DVD_SET/$locator_xpath", "DVD_SET/DISC"}}},
        // A work is marked on its AV_WORK, with the product's TUI.
        video_case{"work_by_tui",
                   kWorkByTui,
                   kWork,
                   nullptr,
                   nullptr,
                   false,
                   "MEDIA_OBJECT",
                   1,
                   {{"MEDIA_OBJECT/TUI/$ID", "42"},
                    {"MEDIA_OBJECT/AV_WORK/$TUI_MATCH_PRODUCT", "42"},
                    {"MEDIA_OBJECT/AV_WORK/$FULL_RESULT", "1"},
                    {"MEDIA_OBJECT/$FULL_RESULT", "(none)"}}}),
    [](const ::testing::TestParamInfo<video_case>& info) { return std::string(info.param.name); });

TEST_F(Normalize, VideoErrorAnswersPassAsTheyAre) {
    node_ptr error = parse(R"(<RESPONSE CODE="50001"><ERROR><MESSAGE>no</MESSAGE></ERROR></RESPONSE>)");
    hdo_node* out = nullptr;
    ASSERT_EQ(_sdkmgr_qvsp_response_video(&set_, error.get(), kProduct, &out), 0u);
    node_ptr same(out);
    EXPECT_EQ(out, error.get());

    node_ptr without_code = parse("<RESPONSE><DVD_SET/></RESPONSE>");
    EXPECT_EQ(_sdkmgr_qvsp_response_video(&set_, without_code.get(), kProduct, &out), kQueryError);
    EXPECT_EQ(_sdkmgr_qvsp_response_video(nullptr, without_code.get(), kProduct, &out), kInvalidArg);
}

struct aspect_case {
    const char* name;
    const char* ratio;  // NULL: the object has none
    const char* kept;
    bool matches;
};

class Aspect : public Normalize, public ::testing::WithParamInterface<aspect_case> {};

TEST_P(Aspect, FourThirdsIsOnlyOneThirtyThree) {
    const aspect_case& c = GetParam();
    node_ptr object = parse(c.ratio != nullptr
                                ? std::string("<DVD_SET><ASPECT_RATIO>") + c.ratio + "</ASPECT_RATIO></DVD_SET>"
                                : std::string("<DVD_SET><TITLE>t</TITLE></DVD_SET>"));
    EXPECT_EQ(_sdkmgr_qvsp_response_aspect_matches(object.get(), c.kept), c.matches ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Ratios, Aspect,
                         ::testing::Values(aspect_case{"four_thirds", "1.33:1", "4:3", true},
                                           aspect_case{"four_thirds_is_not_wide", "1.33:1", "widescreen", false},
                                           aspect_case{"wide_any_case", "1.78:1", "WideScreen", true},
                                           aspect_case{"wide_is_not_four_thirds", "2.35:1", "4:3", false},
                                           aspect_case{"no_ratio", nullptr, "4:3", false}),
                         [](const ::testing::TestParamInfo<aspect_case>& info) { return std::string(info.param.name); });

// ---- Credits ----------------------------------------------------------------------------

// Two works of series s1, the second also of season se1 (itself of s1).
constexpr char kCreditWorks[] = R"(
    <CREDIT><AV_WORK><TUI><ID>w1</ID></TUI><SERIES><TUI><ID>s1</ID></TUI></SERIES></AV_WORK></CREDIT>
    <CREDIT><AV_WORK><TUI><ID>w2</ID></TUI><SERIES><TUI><ID>s1</ID></TUI></SERIES>
      <SEASON><TUI><ID>se1</ID></TUI><SERIES><TUI><ID>s1</ID></TUI></SERIES></SEASON></AV_WORK></CREDIT>)";

struct credits_case {
    const char* name;
    const char* leading;  // credits before the works
    uint32_t credits;     // CREDIT children afterwards
};

class Credits : public Normalize, public ::testing::WithParamInterface<credits_case> {};

TEST_P(Credits, EverySeriesAndSeasonStandsOnceWithItsWorks) {
    node_ptr response = parse(std::string("<RESPONSE CODE=\"10001\"><CONTRIBUTOR>") + GetParam().leading +
                              kCreditWorks + "</CONTRIBUTOR></RESPONSE>");
    ASSERT_EQ(_sdkmgr_qvsp_response_credits(response.get()), 0u);
    hdo_node* contributor = response.get();
    EXPECT_EQ(count(contributor, "CONTRIBUTOR/CREDIT"), GetParam().credits) << render(response.get());
    EXPECT_EQ(count(contributor, "CONTRIBUTOR/CREDIT/SERIES"), 1u);
    EXPECT_EQ(count(contributor, "CONTRIBUTOR/CREDIT/SEASON"), 1u);
    EXPECT_EQ(count(contributor, "CONTRIBUTOR/CREDIT/SERIES/AV_WORK"), 2u);
    EXPECT_EQ(count(contributor, "CONTRIBUTOR/CREDIT/SERIES/SEASON"), 1u);
    EXPECT_EQ(count(contributor, "CONTRIBUTOR/CREDIT/SERIES/SEASON/AV_WORK"), 1u);
    EXPECT_EQ(count(contributor, "CONTRIBUTOR/CREDIT/SEASON/AV_WORK"), 1u);
    check_texts(response.get(), {{"CONTRIBUTOR/CREDIT/SERIES/AV_WORK(1)/TUI/$ID", "w1"},
                                 {"CONTRIBUTOR/CREDIT/SERIES/AV_WORK(2)/TUI/$ID", "w2"},
                                 {"CONTRIBUTOR/CREDIT/SERIES/SEASON/TUI/$ID", "se1"}});
}

INSTANTIATE_TEST_SUITE_P(
    Contributors, Credits,
    ::testing::Values(credits_case{"series_made_from_works", "", 4},
                      credits_case{"series_credit_given", "<CREDIT><SERIES><TUI><ID>s1</ID></TUI></SERIES></CREDIT>", 4}),
    [](const ::testing::TestParamInfo<credits_case>& info) { return std::string(info.param.name); });

TEST_F(Normalize, CreditsWithoutContributorFail) {
    node_ptr response = parse(R"(<RESPONSE CODE="10001"><ALBUM/></RESPONSE>)");
    EXPECT_TRUE(is_not_found(_sdkmgr_qvsp_response_credits(response.get())));
    EXPECT_EQ(_sdkmgr_qvsp_response_credits(nullptr), kInvalidArg);
}

// ---- The album-submit cache rewrite ------------------------------------------------------

// What reached the cache's single writer.
struct cache_write {
    std::string type;
    std::string language;
    node_ptr request;
    node_ptr response;
};
std::vector<cache_write>& writes() {
    static std::vector<cache_write> seen;
    return seen;
}
qvsl_error_code& writer_answer() {
    static qvsl_error_code answer = 0;
    return answer;
}
qvsl_error_code record_write(sdkmgr_lookup_request_set*, const char* type, hdo_node* request, hdo_node* response,
                             const char* language) {
    EXPECT_EQ(qvsl_hdo_addref(request), 0u);
    EXPECT_EQ(qvsl_hdo_addref(response), 0u);
    writes().push_back({type, language != nullptr ? language : "(none)", node_ptr(request), node_ptr(response)});
    return writer_answer();
}

struct log_line {
    uint32_t level;
    std::string text;
};
void collect(void* data, uint32_t, uint32_t level, const char* format, va_list args) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    static_cast<std::vector<log_line>*>(data)->push_back({level, line});
}

constexpr char kEditedAlbum[] = R"(<ALBUM><TUI><ID>300</ID><TAG>ABCD</TAG></TUI><TOC>150 20000 40000</TOC>
  <TITLE><DISPLAY>Edited</DISPLAY></TITLE><LOOKUP_LANG>eng</LOOKUP_LANG></ALBUM>)";
constexpr char kTraceLine[] = "_sdkmgr_lookup_qvsp_submit_update_storage_album";

class Submit : public Normalize {
protected:
    void SetUp() override {
        Normalize::SetUp();
        writes().clear();
        writer_answer() = 0;
        _sdkmgr_qvsp_response_storage_writer_set(record_write);
        ASSERT_EQ(qvsdk_sdkmanager_logging_enable_callback(
                      collect, &lines_, QVSDK_LOG_PACKAGE_SDKMGR,
                      QVSDK_LOG_LEVEL_ERROR | QVSDK_LOG_LEVEL_WARNING | QVSDK_LOG_LEVEL_DEBUG),
                  0u);
    }
    void TearDown() override {
        EXPECT_EQ(qvsdk_sdkmanager_logging_enable_callback(nullptr, nullptr, 0, 0), 0u);
        _sdkmgr_qvsp_response_storage_writer_set(nullptr);
        writes().clear();
        Normalize::TearDown();
    }
    // The kept album: an album object over the XML, as add_mdo keeps it.
    void keep_album(const char* xml) {
        node_ptr album = parse(xml);
        qvsp_map_result_record* record = nullptr;
        ASSERT_EQ(qvsp_map_wrap_child(&record, "qvsdk_ctx_album", album.get(), nullptr, nullptr), 0u);
        ASSERT_EQ(_sdkmgr_mdo_create(record, &qvsp_map_provider_table, 0, &set_.kept_album), 0u);
    }
    std::vector<std::string> lines_at(uint32_t level, const char* starting = "") const {
        std::vector<std::string> out;
        for (const log_line& line : lines_)
            if (line.level == level && line.text.rfind(starting, 0) == 0) out.push_back(line.text);
        return out;
    }

    std::vector<log_line> lines_;
};

TEST_F(Submit, TheEditedAlbumAnswersItsTocAndTuiLookups) {
    keep_album(kEditedAlbum);
    ASSERT_EQ(_sdkmgr_lookup_qvsp_submit_update_storage_album(&set_), 0u);
    ASSERT_EQ(writes().size(), 2u);
    const cache_write& toc = writes()[0];
    const cache_write& tui = writes()[1];
    EXPECT_EQ(toc.type, "qvsdk_lookup_type_album_toc");
    EXPECT_EQ(tui.type, "qvsdk_lookup_type_album_tui");
    EXPECT_EQ(toc.language, "eng");
    EXPECT_EQ(tui.language, "eng");
    check_texts(toc.request.get(), {{"@CMD", "LOOKUP"},
                                    {"@TYPE", "ALBUM"},
                                    {"@INPUT", "TOC"},
                                    {"@OUTPUT", "ALBUM/LONG"},
                                    {"TOC/$OFFSETS", "150 20000 40000"}});
    check_texts(tui.request.get(), {{"@CMD", "LOOKUP"},
                                    {"@INPUT", "TUI_ID"},
                                    {"@OUTPUT", "ALBUM/LONG"},
                                    {"TUI/$ID", "300"},
                                    {"TUI/$TAG", "ABCD"}});
    // One synthetic full match for both, whose locator points at the album.
    EXPECT_EQ(toc.response.get(), tui.response.get());
    check_texts(toc.response.get(), {{"@CODE", "10001"},
                                     {"@SCOPE", "RESULT"},
                                     {"ALBUM_MATCH/@VERSION", "1"},
                                     {"ALBUM_MATCH/TOC/$OFFSETS", "150 20000 40000"},
                                     {"ALBUM_MATCH/ALBUM_LOCATOR/@RANK", "1"},
                                     {"ALBUM_MATCH/ALBUM_LOCATOR/$XPATH", "/ALBUM"},
                                     {"ALBUM_MATCH/ALBUM_LOCATOR/TUI/$ID", "300"},
                                     {"ALBUM_MATCH/ALBUM_LOCATOR/TUI/$TAG", "ABCD"},
                                     {"ALBUM/TITLE/$DISPLAY", "Edited"},
                                     {"ALBUM/TUI/$ID", "300"}});
    // Its match finds the album as a lookup of the answer would.
    hdo_node* album = nullptr;
    ASSERT_EQ(_sdkmgr_qvsp_response_matched_track(toc.response.get(), 1, &album), 0u);
    node_ptr found(album);
    EXPECT_EQ(text(album, "TITLE/$DISPLAY"), "Edited");
    // Every step is traced with its result.
    const std::vector<std::string> trace = lines_at(QVSDK_LOG_LEVEL_DEBUG, kTraceLine);
    ASSERT_EQ(trace.size(), 12u);
    EXPECT_EQ(trace.front(), std::string(kTraceLine) + " 1 0x00000000");
    EXPECT_EQ(trace.back(), std::string(kTraceLine) + " 12 0x00000000");
}

struct submit_case {
    const char* name;
    const char* album;
    qvsl_error_code code;
    std::vector<std::string> types;  // written, in order
    std::vector<std::string> warnings;
};

class SubmitKeys : public Submit, public ::testing::WithParamInterface<submit_case> {};

TEST_P(SubmitKeys, EachKeyOfTheAlbumIsWritten) {
    keep_album(GetParam().album);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_submit_update_storage_album(&set_), GetParam().code);
    std::vector<std::string> types;
    for (const cache_write& write : writes()) types.push_back(write.type);
    EXPECT_EQ(types, GetParam().types);
    EXPECT_EQ(lines_at(QVSDK_LOG_LEVEL_WARNING), GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Albums, SubmitKeys,
    ::testing::Values(
        // A TUI lookup needs the tag as well.
        submit_case{"tui_without_tag",
                    "<ALBUM><TUI><ID>300</ID></TUI><TOC>150 20000</TOC></ALBUM>",
                    0,
                    {"qvsdk_lookup_type_album_toc"},
                    {}},
        submit_case{"tui_only",
                    "<ALBUM><TUI><ID>300</ID><TAG>ABCD</TAG></TUI></ALBUM>",
                    0,
                    {"qvsdk_lookup_type_album_tui"},
                    {}},
        submit_case{"no_key",
                    "<ALBUM><TITLE><DISPLAY>Nameless</DISPLAY></TITLE></ALBUM>",
                    kNoAlbumKey,
                    {},
                    {"XML for updating album cache has no TOC and no TUI!"}}),
    [](const ::testing::TestParamInfo<submit_case>& info) { return std::string(info.param.name); });

TEST_F(Submit, AFailedWriteIsLoggedAndTheNextOneStillRuns) {
    keep_album(kEditedAlbum);
    writer_answer() = QVSDK_ERR_NO_MEMORY;
    EXPECT_EQ(_sdkmgr_lookup_qvsp_submit_update_storage_album(&set_), QVSDK_ERR_NO_MEMORY);
    EXPECT_EQ(writes().size(), 2u);
    EXPECT_EQ(lines_at(QVSDK_LOG_LEVEL_ERROR),
              (std::vector<std::string>{"Failed update the TOC lookup cache with the edited album",
                                        "Failed update the TUI lookup cache with the edited album"}));
    EXPECT_EQ(_sdkmgr_lookup_qvsp_submit_update_storage_album(nullptr), kInvalidArg);
}

}  // namespace
