// The album and track normalisers over small service answers: each answer is
// read into a RESPONSE tree, run through its normaliser with a request set
// filled by hand, and the tree that comes out is read back by path.
#include "normalize_fixture.h"

namespace {

using namespace normalize_test;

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

}  // namespace
