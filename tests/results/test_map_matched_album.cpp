// The matched-album finder over tests/data/qvsp_map/album_search.xml: by
// matched track TUI, by the locator's path to a track or an album, by album
// TUI and track ordinal; the match data it marks, and a second pass that
// marks a copy.
#include <string>

#include "map_test_support.h"
#include "qvsp_map_matched_album.h"

namespace {

using map_test::node_ptr;

struct match_case {
    uint32_t rank;
    const char* title;           // the album found
    const char* track_matched;   // nullptr: none set
    const char* position;        // nullptr: none set
};

class MatchedAlbum : public map_test::map_fixture, public ::testing::WithParamInterface<match_case> {
protected:
    void SetUp() override {
        map_fixture::SetUp();
        response_ = map_test::parse(map_test::read_fixture("album_search.xml"));
    }
    void TearDown() override {
        response_.reset();
        map_fixture::TearDown();
    }
    static std::string text(hdo_node* node, const char* path) {
        const char* found = nullptr;
        if (qvsl_hdo_qpath_get_text(node, path, nullptr, 0, &found) != 0 || found == nullptr) return "(none)";
        return found;
    }
    node_ptr response_;
};

TEST_P(MatchedAlbum, FindsTheAlbumAndMarksTheMatch) {
    const match_case& c = GetParam();
    hdo_node* album = nullptr;
    hdo_node* locator = nullptr;
    ASSERT_EQ(qvsp_map_matched_album_find(response_.get(), c.rank, &album, &locator), 0u);
    node_ptr album_owner(album), locator_owner(locator);
    EXPECT_EQ(text(album, "TITLE/$DISPLAY"), c.title);
    EXPECT_EQ(text(album, "$FULL_RESULT"), "0");  // the response's code is not a single match
    EXPECT_EQ(text(album, "$TRACK_MATCHED"), c.track_matched ? c.track_matched : "(none)");
    EXPECT_EQ(text(album, "$TRACK_MATCHED_POSITION"), c.position ? c.position : "(none)");
    EXPECT_EQ(text(locator, "@RANK"), std::to_string(c.rank));
}

INSTANTIATE_TEST_SUITE_P(
    Locators, MatchedAlbum,
    ::testing::Values(
        // The album that holds the matched track; deciseconds become milliseconds.
        match_case{1, "First album", "1", "61000"},
        // A path to a track: its album, and its ordinal; milliseconds in any case.
        match_case{2, "Second album, first edition", "2", "61000"},
        // An album TUI with a track ordinal: the first edition that has track 3.
        match_case{3, "Second album, second edition", "3", nullptr},
        // A path to the album itself: no track.
        match_case{4, "Third album", nullptr, nullptr},
        // A path that finds nothing: the locator's TUI decides.
        match_case{6, "Third album", nullptr, nullptr}),
    [](const ::testing::TestParamInfo<match_case>& info) { return "rank" + std::to_string(info.param.rank); });

TEST_F(MatchedAlbum, ASecondPassMarksACopyAndLeavesTheStoredResponseAlone) {
    hdo_node* first = nullptr;
    ASSERT_EQ(qvsp_map_matched_album_find(response_.get(), 1, &first, nullptr), 0u);
    node_ptr first_owner(first);
    hdo_node* second = nullptr;
    ASSERT_EQ(_sdkmgr_qvsp_response_matched_track(response_.get(), 1, &second), 0u);
    node_ptr second_owner(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(text(second, "TITLE/$DISPLAY"), "First album");
    EXPECT_EQ(map_test::count(first, "$FULL_RESULT"), 1u);
    EXPECT_EQ(map_test::count(second, "$FULL_RESULT"), 1u);
    node_ptr stored = map_test::find(response_.get(), "ALBUM");
    EXPECT_EQ(stored.get(), first);
}

TEST_F(MatchedAlbum, ASingleMatchMarksAFullResult) {
    node_ptr response = map_test::parse(
        "<RESPONSE CODE=\"10001\"><ALBUM_MATCH><ALBUM_LOCATOR RANK=\"1\"><XPATH>/ALBUM</XPATH></ALBUM_LOCATOR>"
        "</ALBUM_MATCH><ALBUM><TITLE><DISPLAY>Only</DISPLAY></TITLE></ALBUM></RESPONSE>");
    hdo_node* album = nullptr;
    ASSERT_EQ(qvsp_map_matched_album_find(response.get(), 1, &album, nullptr), 0u);
    node_ptr owner(album);
    EXPECT_EQ(text(album, "TITLE/$DISPLAY"), "Only");
    EXPECT_EQ(text(album, "$FULL_RESULT"), "1");
}

TEST_F(MatchedAlbum, TheMatchedTrackIsTheOrdinalAsTheResponseWritesIt) {
    // Album rows find the matched track by comparing texts: "03" must stay "03".
    const std::string xml =
        "<RESPONSE CODE=\"10003\"><ALBUM_MATCH><ALBUM_LOCATOR RANK=\"1\"><XPATH>ALBUM/TRACK[$ORD=\"03\"]</XPATH>"
        "</ALBUM_LOCATOR><ALBUM_LOCATOR RANK=\"2\"><XPATH>ALBUM/TRACK[$ORD=\"00\"]</XPATH></ALBUM_LOCATOR>"
        "</ALBUM_MATCH><ALBUM><TRACK><ORD>00</ORD></TRACK><TRACK><ORD>03</ORD>"
        "<TITLE><DISPLAY>Third</DISPLAY></TITLE></TRACK></ALBUM></RESPONSE>";
    node_ptr response = map_test::parse(xml);
    hdo_node* album = nullptr;
    ASSERT_EQ(qvsp_map_matched_album_find(response.get(), 1, &album, nullptr), 0u);
    node_ptr owner(album);
    EXPECT_EQ(text(album, "$TRACK_MATCHED"), "03");
    EXPECT_EQ(text(album, "TRACK[$ORD=/$TRACK_MATCHED]/TITLE/$DISPLAY"), "Third");
    // An ordinal that reads as zero marks no track.
    node_ptr fresh = map_test::parse(xml);
    ASSERT_EQ(qvsp_map_matched_album_find(fresh.get(), 2, &album, nullptr), 0u);
    node_ptr fresh_owner(album);
    EXPECT_EQ(text(album, "$TRACK_MATCHED"), "(none)");
}

TEST_F(MatchedAlbum, NoSuchMatchIsNotFound) {
    hdo_node* album = nullptr;
    // No album of the TUI; no locator of the rank.
    EXPECT_TRUE(qvsp::map::is_not_found(qvsp_map_matched_album_find(response_.get(), 5, &album, nullptr)));
    EXPECT_TRUE(qvsp::map::is_not_found(qvsp_map_matched_album_find(response_.get(), 7, &album, nullptr)));
    EXPECT_EQ(album, nullptr);
    node_ptr album_only = map_test::find(response_.get(), "ALBUM");
    EXPECT_TRUE(qvsp::map::is_not_found(qvsp_map_matched_album_find(album_only.get(), 1, &album, nullptr)));
    EXPECT_EQ(qvsp_map_matched_album_find(response_.get(), 0, &album, nullptr), QVSP_MAP_ERROR_INVALID_ARG);
    EXPECT_EQ(qvsp_map_matched_album_find(nullptr, 1, &album, nullptr), QVSP_MAP_ERROR_INVALID_ARG);
    EXPECT_EQ(qvsp_map_matched_album_find(response_.get(), 1, nullptr, nullptr), QVSP_MAP_ERROR_INVALID_ARG);
}

TEST_F(MatchedAlbum, AServicePathBeyondTheCapFindsNothing) {
    // The same path, padded past the cap with a predicate that holds: without
    // a TUI to fall back on, the locator finds no album.
    std::string padded = "/ALBUM";
    while (padded.size() <= QVSP_MAP_XPATH_MAX) padded += "[TITLE]";
    const std::string xml = "<RESPONSE CODE=\"10001\"><ALBUM_MATCH><ALBUM_LOCATOR RANK=\"1\"><XPATH>" + padded +
                            "</XPATH></ALBUM_LOCATOR><ALBUM_LOCATOR RANK=\"2\"><XPATH>" + padded.substr(0, 20) +
                            "</XPATH></ALBUM_LOCATOR></ALBUM_MATCH><ALBUM><TITLE/></ALBUM></RESPONSE>";
    node_ptr response = map_test::parse(xml);
    ASSERT_EQ(map_test::count(response.get(), padded.c_str()), 1u);  // the path itself works
    hdo_node* album = nullptr;
    EXPECT_TRUE(qvsp::map::is_not_found(qvsp_map_matched_album_find(response.get(), 1, &album, nullptr)));
    ASSERT_EQ(qvsp_map_matched_album_find(response.get(), 2, &album, nullptr), 0u);
    EXPECT_EQ(qvsl_hdo_release(album), 0u);
}

}  // namespace
