// The request vocabulary: the tables against a copy extracted apart, the
// REQUEST every lookup type opens with, and the data writers, each case a
// sequence of set_data calls and the XML the REQUEST then renders.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_hdo.h"
#include "sdkmgr_impl_qvsp_requests.h"
#include "sdkmgr_impl_qvsp_provider.h"
#include "sdkmgr_lookup_status.h"

namespace {

using namespace sdkmgr;

// Two refusals are told apart here: an unknown or null lookup type answers kIncorrectUsage, while
// a key the request does not take, or a missing argument, answers kInvalidArg.
constexpr qvsl_error_code kInvalidArg = QVSDK_ERR_INVALID_ARG;
constexpr qvsl_error_code kIncorrectUsage = QVSDK_ERR_INCORRECT_USAGE;

// Splits a test data file into rows of tab-separated cells, keeping empty cells because an empty
// column has a meaning in these tables. A blank line gives a row with no cells. A file that cannot
// be opened fails the running test but still returns an empty list, so callers check the row
// count.
std::vector<std::vector<std::string>> read_tsv(const std::string& name) {
    std::ifstream in(std::string(QVSL_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(in, line)) {
        // The carriage return has to go before the split. Otherwise it would stick to the last
        // cell, and the test for a closing tab below would miss a line that ends in an empty cell.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream split(line);
        while (std::getline(split, cell, '\t')) cells.push_back(cell);
        if (!line.empty() && line.back() == '\t') cells.emplace_back();  // getline drops a last empty cell
        lines.push_back(cells);
    }
    return lines;
}

// Returns the rows whose first cell is the section name, with that cell cut off, so cell 0 is the
// first column of the table. File order is kept, since the tests compare row by row. The file is
// read anew on each call.
std::vector<std::vector<std::string>> section(const std::string& name) {
    std::vector<std::vector<std::string>> rows;
    for (auto& cells : read_tsv("lookup_tables.tsv")) {
        // Blank lines come back without cells, so the emptiness check must stand before cells[0]
        // and begin() + 1.
        if (!cells.empty() && cells[0] == name) rows.emplace_back(cells.begin() + 1, cells.end());
    }
    return rows;
}

// Holds one request per test. The test fills request_, xml() renders it and TearDown releases it,
// so a test that makes several requests must release each one and set the pointer back to null
// before going on.
class Requests : public ::testing::Test {
protected:
    // A fatal failure here makes the test framework skip the test body, so no test runs without
    // the library being initialized.
    void SetUp() override { ASSERT_EQ(qvsl_hdo_initialize(), 0u); }
    void TearDown() override {
        // Runs for tests that made no request too, so releasing a null handle is expected to
        // answer 0. The request goes before the library is shut down.
        EXPECT_EQ(qvsl_hdo_release(request_), 0u);
        EXPECT_EQ(qvsl_hdo_shutdown(), 0u);
    }

    // Renders the request as text. The library's buffer is copied into out before it is freed, and
    // the free is expected to answer 0 even when rendering gave no text. The checks are EXPECT
    // ones because a fatal assertion cannot be used in a function that returns a value.
    std::string xml() const {
        char* text = nullptr;
        const qvsl_error_code code = qvsl_hdo_to_xml(request_, "REQUEST", 0, 0, &text);
        std::string out = text != nullptr ? text : "";
        EXPECT_EQ(qvsl_hdo_free_text(text), 0u);
        EXPECT_EQ(code, 0u);
        return out;
    }

    hdo_node* request_ = nullptr;
};

// Each section is compared with its table index by index, so a changed order fails as well as a
// changed cell. The row counts are asserted first, because the loops index the built-in tables by
// the file's row numbers.
TEST_F(Requests, TablesMatchTheCopyMadeApart) {
    const auto types = section("type");
    ASSERT_EQ(types.size(), kLookupRequestRowCount);
    // Pinning the number as well catches a row that was dropped from or added to both the table
    // and the file, which the comparison above would let through.
    ASSERT_EQ(kLookupRequestRowCount, 80u);
    std::set<std::string> names;
    for (size_t i = 0; i < types.size(); ++i) {
        const lookup_request_row& row = kLookupRequestRows[i];
        // Fatal, and dependent on read_tsv keeping empty cells: a type without an OUTPUT still has
        // to come back as five cells, the last one empty.
        ASSERT_EQ(types[i].size(), 5u) << i;
        EXPECT_EQ(types[i], (std::vector<std::string>{row.lookup_type, row.cmd, row.type, row.input, row.output}))
            << i;
        // insert() reports false in second when the name is already there, so a lookup type listed
        // twice fails. The filled set is used again for the response rows at the end.
        EXPECT_TRUE(names.insert(row.lookup_type).second) << row.lookup_type << " twice";
    }

    const auto filters = section("filter");
    ASSERT_EQ(filters.size(), kSearchFilterRowCount);
    for (size_t i = 0; i < filters.size(); ++i) {
        const search_filter_row& row = kSearchFilterRows[i];
        EXPECT_EQ(filters[i], (std::vector<std::string>{row.key_suffix, row.mode, row.filter_name})) << i;
    }

    const auto fields = section("field");
    ASSERT_EQ(fields.size(), kVideoSearchFieldRowCount);
    for (size_t i = 0; i < fields.size(); ++i) {
        const video_search_field_row& row = kVideoSearchFieldRows[i];
        // The expected row is the key suffix followed by one cell for each entry of target_name,
        // so the file needs as many target columns as that array has entries.
        std::vector<std::string> expected{row.key_suffix};
        for (const char* target : row.target_name) expected.emplace_back(target);
        EXPECT_EQ(fields[i], expected) << i;
    }

    const auto statuses = section("status");
    ASSERT_EQ(statuses.size(), kStatusRowCount);
    // Indexed by the numeric value of row.form, so the order of these words must follow the enum.
    // A new form needs its word here, or the lookup below reads past the array.
    const char* forms[] = {"short", "progress", "error"};
    // An event that is not set is an empty cell in the file, not the number behind kNoEvent.
    auto event = [](uint32_t e) { return e == kNoEvent ? std::string() : std::to_string(e); };
    for (size_t i = 0; i < statuses.size(); ++i) {
        const status_row& row = kStatusRows[i];
        EXPECT_EQ(statuses[i], (std::vector<std::string>{std::to_string(row.status),
                                                         forms[static_cast<int>(row.form)],
                                                         event(row.protocol_event), event(row.content_event)}))
            << i;
    }

    // Every lookup type has its response context and normaliser.
    const auto responses = section("response");
    ASSERT_EQ(responses.size(), kResponseRowCount);
    // Indexed by the numeric value of row.prepare in the same way, so an inserted enum value
    // shifts the names that follow unless this list is changed with it.
    const char* normalisers[] = {"none",
                                 "_sdkmgr_qvsp_response_album_track_matched",
                                 "_sdkmgr_qvsp_response_track",
                                 "_sdkmgr_qvsp_response_track_link",
                                 "_sdkmgr_qvsp_response_track_extra",
                                 "_sdkmgr_qvsp_response_video",
                                 "_sdkmgr_qvsp_response_credits",
                                 "submit"};
    for (size_t i = 0; i < responses.size(); ++i) {
        const response_row& row = kResponseRows[i];
        EXPECT_EQ(responses[i], (std::vector<std::string>{row.lookup_type, row.context,
                                                          normalisers[static_cast<int>(row.prepare)]}))
            << i;
        // names holds the types of the request table from the first loop, so a response row for a
        // type that cannot be requested fails here.
        EXPECT_TRUE(names.count(row.lookup_type)) << row.lookup_type << " makes no request";
    }
}

// The expected text is built from the file and not from the built-in table. An empty cell means
// the attribute is left out altogether: the type video_xid has no OUTPUT and opens as <REQUEST
// CMD="LINK" TYPE="IDRELATION" INPUT="XID"/>.
TEST_F(Requests, EveryLookupTypeOpensWithItsAttributesInOrder) {
    for (const auto& cells : section("type")) {
        ASSERT_EQ(_sdkmgr_qvsp_request_for_type(cells[0].c_str(), &request_), 0u) << cells[0];
        std::string expected = "<REQUEST";
        const char* names[] = {"CMD", "TYPE", "INPUT", "OUTPUT"};
        for (size_t i = 0; i < 4; ++i) {
            if (!cells[i + 1].empty()) expected += std::string(" ") + names[i] + "=\"" + cells[i + 1] + "\"";
        }
        EXPECT_EQ(xml(), expected + "/>") << cells[0];
        // The next turn writes a new handle into request_, so this one must be released first.
        // Setting the pointer to null keeps TearDown from releasing the same request again if a
        // later assertion ends the test.
        ASSERT_EQ(qvsl_hdo_release(request_), 0u);
        request_ = nullptr;
    }
    hdo_node* none = nullptr;
    // Type names are matched whole and by case: the upper-case spelling and a bare beginning of a
    // known name are both refused. None of the refusals may write to the output pointer, which the
    // last check of this group covers.
    EXPECT_EQ(_sdkmgr_qvsp_request_for_type("QVSDK_LOOKUP_TYPE_ALBUM_TOC", &none), kIncorrectUsage);
    EXPECT_EQ(_sdkmgr_qvsp_request_for_type("qvsdk_lookup_type_album", &none), kIncorrectUsage);
    EXPECT_EQ(_sdkmgr_qvsp_request_for_type(nullptr, &none), kIncorrectUsage);
    EXPECT_EQ(none, nullptr);

    // CMD is the one attribute a request cannot do without, so both null and empty are refused. A
    // null output pointer is refused too, even with a usable CMD.
    EXPECT_EQ(_sdkmgr_qvsp_request_create("", "T", nullptr, nullptr, &none), kInvalidArg);
    EXPECT_EQ(_sdkmgr_qvsp_request_create(nullptr, "T", nullptr, nullptr, &none), kInvalidArg);
    EXPECT_EQ(_sdkmgr_qvsp_request_create("HELLO", nullptr, nullptr, nullptr, nullptr), kInvalidArg);
    // A null TYPE and an empty INPUT are treated alike: neither appears in the XML, not even as an
    // empty attribute.
    ASSERT_EQ(_sdkmgr_qvsp_request_create("REGISTER", nullptr, "", "USER_ID", &request_), 0u);
    EXPECT_EQ(xml(), "<REQUEST CMD=\"REGISTER\" OUTPUT=\"USER_ID\"/>");
}

// One set_data call and the code it must answer. Calls run in the order listed, and that order
// matters, because an ordinal can address an element that an earlier call made.
struct data_call {
    const char* key;  // after "qvsdk_lookup_data_"; a text with a ':' prefix is taken whole
    const char* value;
    uint32_t ordinal;
    qvsl_error_code answer;
};

// One row of the table below: a lookup type, the calls made on its fresh request, and the XML that
// must be left. Refused calls are listed too, so the XML also shows what a refusal leaves behind.
struct writer_case {
    const char* name;
    const char* type;  // after "qvsdk_lookup_type_"
    std::vector<data_call> calls;
    const char* xml;  // the REQUEST after the calls, attributes of the maker left out
};

// The test framework uses this to print the parameter, so a failing case is shown by its name and
// not as raw bytes.
std::ostream& operator<<(std::ostream& out, const writer_case& c) { return out << c.name; }

class Writers : public Requests, public ::testing::WithParamInterface<writer_case> {};

// Renders the request once before the calls and once after them, and compares only what the calls
// added. The opening attributes have their own test above, so the cases need not repeat them.
TEST_P(Writers, WriteTheRequestAsTheTypeSays) {
    const writer_case& c = GetParam();
    const std::string type = std::string("qvsdk_lookup_type_") + c.type;
    ASSERT_EQ(_sdkmgr_qvsp_request_for_type(type.c_str(), &request_), 0u);
    const std::string opening = xml();
    // Cutting the closing "/>" leaves the text that must still begin the XML after the calls. A
    // case therefore expects "/>" when nothing was written, ">" and children when elements were
    // added, or " TYPE=..." first when a call set an attribute.
    const std::string attributes = opening.substr(0, opening.size() - 2);  // "<REQUEST ..." without "/>"
    for (size_t i = 0; i < c.calls.size(); ++i) {
        const data_call& call = c.calls[i];
        // The prefix lets a case pass a key outside the usual namespace: ":tui" is sent as plain
        // "tui", which must be refused, while "tui" is sent as "qvsdk_lookup_data_tui".
        const std::string key = call.key[0] == ':' ? std::string(call.key + 1)
                                                   : std::string("qvsdk_lookup_data_") + call.key;
        // Not fatal, so the remaining calls and the XML comparison still run after a wrong answer.
        EXPECT_EQ(_sdkmgr_qvsp_request_set_data(request_, type.c_str(), key.c_str(), call.value, call.ordinal),
                  call.answer)
            << "call " << i << " " << key;
    }
    const std::string expected = std::string(c.xml);
    std::string got = xml();
    // rfind with position 0 tests for a prefix. It is fatal because the substr below would
    // otherwise cut at the wrong place, or throw if the text were shorter than the attributes.
    ASSERT_EQ(got.rfind(attributes, 0), 0u) << got;
    got = got.substr(attributes.size());
    EXPECT_EQ(got, expected);
}

constexpr qvsl_error_code kOk = 0;

// Ordinals count positions, not ORD values. In DvdOffsetsAreFoundByPosition, ordinal 3 comes first
// and makes the only OFFSETS, with ORD="3"; ordinal 1 then finds that same element and puts "0
// 100" in it, and ordinal 2 finds nothing and appends ORD="2". A key's meaning depends on the
// type: vid_title becomes TITLE in a work search and DVD_TITLE in an anchored product search, and
// a series suggestion refuses it. In the filter case the include and exclude filters pile up,
// while the preferred region EU gives way to the later PAL.
const writer_case kWriterCases[] = {
    {"IdentifierWrittenTwiceKeepsTheLast", "album_tui",
     {{"tui", "111", 1, kOk}, {"tui_tag", "aa", 1, kOk}, {"tui", "222", 1, kOk}, {"object_type", "X", 1, kOk}},
     "><OBJECT_TYPE>X</OBJECT_TYPE><TUI><TAG>aa</TAG><ID>222</ID></TUI></REQUEST>"},
    {"IdentifierKnowsFingerprintsByOrdinalAndRevisions", "track_link",
     {{"fpx_algname", "A", 2, kOk}, {"fpx_algver", "1", 1, kOk}, {"rev", "5", 1, kOk}, {"rev_tag", "t", 1, kOk}},
     "><TUI/><FINGERPRINT><ALGORITHM_NAME>A</ALGORITHM_NAME><ALGORITHM_VERSION>1</ALGORITHM_VERSION></FINGERPRINT>"
     "<REV><LEVEL>5</LEVEL><TAG>t</TAG></REV></REQUEST>"},
    // A FINGERPRINT already there: an ordinal past it appends one more, which
    // the next ordinal then addresses.
    {"IdentifierAppendsAFingerprintPastTheLast", "track_tui",
     {{"fpx_algname", "A", 1, kOk}, {"fpx_algname", "B", 3, kOk}, {"fpx_algver", "2", 2, kOk},
      {"fpx_algver", "1", 1, kOk}},
     "><TUI/><FINGERPRINT><ALGORITHM_NAME>A</ALGORITHM_NAME><ALGORITHM_VERSION>1</ALGORITHM_VERSION></FINGERPRINT>"
     "<FINGERPRINT><ALGORITHM_NAME>B</ALGORITHM_NAME><ALGORITHM_VERSION>2</ALGORITHM_VERSION></FINGERPRINT>"
     "</REQUEST>"},
    {"IdentifierRefusesAnUnknownKeyAfterMakingTui", "album_tui",
     {{"toc", "1 2 3", 1, kInvalidArg}, {":tui", "1", 1, kInvalidArg}, {"fpx_algname", "A", 0, kInvalidArg}},
     "><TUI/></REQUEST>"},
    {"MediaIdentifier", "album_mui",
     {{"mui", "m", 1, kOk}, {"media_id", "d", 1, kOk}, {"rev", "2", 1, kOk}, {"tui", "x", 1, kInvalidArg}},
     "><MUI_ID>m</MUI_ID><MEDIA_ID>d</MEDIA_ID><REV><LEVEL>2</LEVEL></REV></REQUEST>"},
    {"ListFileSet", "lfs", {{"lfs", "item", 1, kOk}, {"list_name", "x", 1, kInvalidArg}},
     "><ITEM_ID>item</ITEM_ID></REQUEST>"},
    {"ListNameIsAnAttributeRevisionAChild", "list",
     {{"list_name", "genres", 1, kOk}, {"list_rev", "0", 1, kOk}, {"lfs", "x", 1, kInvalidArg}},
     " TYPE=\"genres\"><REV><LEVEL>0</LEVEL></REV></REQUEST>"},
    {"Genre", "genre_link", {{"genre_id", "25", 1, kOk}, {"tui", "x", 1, kInvalidArg}},
     "><GENRE_ID>25</GENRE_ID></REQUEST>"},
    {"ExternalIdentifierAsksForEveryMatchOnce", "video_xid",
     {{"vid_xid_id", "first", 1, kOk},
      {"vid_xid_id", "second", 1, kOk},
      {"vid_xid_source", "src", 1, kOk},
      {"vid_xid_type", "UPC", 1, kOk},
      {"tui", "x", 1, kInvalidArg}},
     "><XID DATASOURCE=\"src\" DATATYPE=\"UPC\"><IDSTR>second</IDSTR></XID>"
     "<OPTION><PARAMETER>ALLOW_MULTIPLE</PARAMETER><VALUE>Y</VALUE></OPTION></REQUEST>"},
    {"OpaqueDataKeepsOneDataValue", "opaque_submit",
     {{"type", "T", 1, kOk},
      {"opaque_data", "payload", 1, kOk},
      {"subtype", "S", 1, kOk},
      {"ident", "I", 1, kOk},
      {"encoding", "E", 1, kOk},
      {"tui", "x", 1, kInvalidArg}},
     "><DATA TYPE=\"T\" SUBTYPE=\"S\" IDENT=\"I\" ENCODING=\"E\">payload</DATA></REQUEST>"},
    {"AlbumSubmitWritesNothing", "album_submit", {{"tui", "x", 1, kOk}, {"anything", "y", 0, kOk}}, "/>"},
    {"ChainedInputNamesAnotherRequest", "album_tui_chained",
     {{"chained_input_ident", "toc-1", 1, kOk}, {"object_type", "O", 1, kOk}, {"fpx_algver", "2", 1, kOk},
      {"tui", "x", 1, kInvalidArg}},
     "><OBJECT_TYPE>O</OBJECT_TYPE><INPUT_LOCATOR><IDENT>toc-1</IDENT><INPUT_TYPE>TUI_ID</INPUT_TYPE></INPUT_LOCATOR>"
     "<FINGERPRINT><ALGORITHM_VERSION>2</ALGORITHM_VERSION></FINGERPRINT></REQUEST>"},
    {"FerrovantFingerprint", "fp_fvt_track", {{"fp", "bits", 1, kOk}, {"fpx_matchstate", "M", 1, kOk}},
     "><MATCH_STATE>M</MATCH_STATE><FINGERPRINT><DATA>bits</DATA><ALGORITHM_NAME>Ferrovant</ALGORITHM_NAME>"
     "<ALGORITHM_VERSION>1.1</ALGORITHM_VERSION></FINGERPRINT></REQUEST>"},
    {"VideoFingerprintDataIsMarkedUp", "fpx_video_media",
     {{"fpx_querydata", "<x/>", 1, kOk}, {"fpx_algname", "N", 1, kOk}, {"mui", "m", 1, kInvalidArg}},
     "><FINGERPRINT><DATA MIME_TYPE=\"text/xml\" ENCODING=\"CDATA\" SUBTYPE=\"VIDEO\">&lt;x/&gt;</DATA>"
     "<ALGORITHM_NAME>N</ALGORITHM_NAME></FINGERPRINT></REQUEST>"},
    {"AudioFingerprintDataIsMarkedUp", "fpx_audio_album", {{"fp", "d", 1, kOk}},
     "><FINGERPRINT><DATA MIME_TYPE=\"text/xml\" ENCODING=\"CDATA\" SUBTYPE=\"AUDIO\">d</DATA></FINGERPRINT>"
     "</REQUEST>"},
    {"AlbumToc", "album_toc",
     {{"toc", "150 300", 1, kOk}, {"fpx_querydata", "q", 1, kOk}, {"toc", "1 2", 1, kOk},
      {"vid_toc_src", "x", 1, kInvalidArg}},
     "><TOC><OFFSETS>1 2</OFFSETS></TOC><FINGERPRINT><ALGORITHM_NAME>Ferrovant</ALGORITHM_NAME>"
     "<ALGORITHM_VERSION>1.1</ALGORITHM_VERSION><DATA>q</DATA></FINGERPRINT></REQUEST>"},
    {"DvdOffsetsAreFoundByPosition", "video_dvd_toc",
     {{"vid_toc_offsets_fps", "25", 3, kOk},
      {"vid_toc_offsets", "0 100", 1, kOk},
      {"vid_toc_offsets_title_num", "2", 2, kOk},
      {"vid_toc_offsets_orig_cnt", "9", 2, kOk},
      {"vid_toc_offsets", "5 6", 2, kOk},
      {"vid_toc_offsets_sample_rate", "48", 1, kInvalidArg},
      {"vid_toc_src", "S", 1, kOk},
      {"vid_toc_type", "T", 1, kOk},
      {"vid_vol_label", "L", 1, kOk},
      {"vid_media_type", "1", 1, kOk},
      {"vid_media_type", "2", 1, kOk},
      {"vid_qv_region", "R", 1, kOk}},
     "><VOL_LABEL>L</VOL_LABEL><TOC DATASOURCE=\"S\" TYPE=\"T\"><OFFSETS ORD=\"3\" FPS=\"25\">0 100</OFFSETS>"
     "<OFFSETS ORD=\"2\" TITLENUM=\"2\" ORIGINALCOUNT=\"9\">5 6</OFFSETS></TOC><MEDIA_TYPE ID=\"2\"/><REGION ID=\"R\"/>"
     "</REQUEST>"},
    {"BluRayOffsetsAndIdentifiers", "video_bd_toc",
     {{"vid_toc_offsets_sample_rate", "48", 1, kOk},
      {"vid_toc_offsets", "7", 1, kOk},
      {"vid_xid_id", "x2", 2, kOk},
      {"vid_xid_source", "s1", 1, kOk},
      {"vid_toc_alg", "A", 1, kOk},
      {"vid_toc_type", "T", 1, kInvalidArg},
      {"vid_xid_type", "t", 0, kInvalidArg}},
     // The XID made for ordinal 2 is the first one, which ordinal 1 then addresses.
     "><TOC ALG=\"A\"><OFFSETS ORD=\"1\" SAMPLE_RATE=\"48\">7</OFFSETS></TOC><XID DATASOURCE=\"s1\"><IDSTR>x2</IDSTR>"
     "</XID></REQUEST>"},
    {"TextSearchNamesItsTarget", "album_text",
     {{"album_artist", "Band", 1, kOk}, {"track_title", "Song", 1, kOk}, {"artist", "no", 1, kInvalidArg},
      {"result_range_start", "1", 1, kOk}, {"result_range_end", "10", 1, kOk}},
     "><SEARCHTERM><FRAGMENT>Band</FRAGMENT><SEARCHTARGET><OBJECTNAME>ALBUM</OBJECTNAME><FIELDNAME>ARTIST"
     "</FIELDNAME></SEARCHTARGET></SEARCHTERM><SEARCHTERM><FRAGMENT>Song</FRAGMENT><SEARCHTARGET><OBJECTNAME>ALBUM"
     "</OBJECTNAME><FIELDNAME>TRACK</FIELDNAME></SEARCHTARGET></SEARCHTERM><RANGE><START>1</START><END>10</END>"
     "</RANGE></REQUEST>"},
    {"PresetSearchPutsTheTargetFirst", "track_text_preset",
     {{"artist", "A", 1, kOk}, {"folder_name", "F", 1, kOk}, {"vid_title", "no", 1, kInvalidArg}},
     "><SEARCHTERM><TARGETNAME>ARTIST_NAME</TARGETNAME><FRAGMENT>A</FRAGMENT></SEARCHTERM><SEARCHTERM>"
     "<TARGETNAME>FOLDER_NAME</TARGETNAME><FRAGMENT>F</FRAGMENT></SEARCHTERM></REQUEST>"},
    {"LyricSearchSetsItsPreset", "lyric_text",
     {{"lyric_fragment", "la la", 1, kOk}, {"album_title", "no", 1, kInvalidArg}},
     "><PRESET>LYRICS-1</PRESET><SEARCHTERM><TARGETNAME>LYRIC_FRAGMENT</TARGETNAME><FRAGMENT>la la</FRAGMENT>"
     "</SEARCHTERM></REQUEST>"},
    {"VideoSearchOnePresetTwoTerms", "video_text_work",
     {{"vid_title", "T", 1, kOk}, {"vid_contributor_name", "C", 1, kOk}},
     "><PRESET>AV_WORK-1</PRESET><SEARCHTERM><FRAGMENT>T</FRAGMENT><TARGETNAME>TITLE</TARGETNAME></SEARCHTERM>"
     "<SEARCHTERM><FRAGMENT>C</FRAGMENT><TARGETNAME>CONTRIBUTOR_NAME</TARGETNAME></SEARCHTERM></REQUEST>"},
    {"SuggestWorkStopsBeforeSeriesTitle", "video_text_suggest_work",
     {{"vid_work_series", "S", 1, kOk}, {"vid_series_title", "no", 1, kInvalidArg}, {"vid_all", "no", 1, kInvalidArg}},
     "><PRESET>AV_WORK-SUGGEST-1</PRESET><SEARCHTERM><FRAGMENT>S</FRAGMENT><TARGETNAME>SERIES_TITLE</TARGETNAME>"
     "</SEARCHTERM></REQUEST>"},
    {"SuggestContributorTakesTheNameOnly", "video_text_suggest_contributor",
     {{"vid_all", "no", 1, kInvalidArg}, {"vid_contributor_name", "N", 1, kOk}},
     "><PRESET>VIDEO_CONTRIBUTOR-SUGGEST-1</PRESET><SEARCHTERM><FRAGMENT>N</FRAGMENT><TARGETNAME>NAME</TARGETNAME>"
     "</SEARCHTERM></REQUEST>"},
    {"SeriesSearchAndItsSuggestTwin", "video_text_suggest_series",
     {{"vid_series_title", "S", 1, kOk}, {"vid_title", "no", 1, kInvalidArg}},
     "><PRESET>SERIES-SUGGEST-1</PRESET><SEARCHTERM><FRAGMENT>S</FRAGMENT><TARGETNAME>TITLE</TARGETNAME>"
     "</SEARCHTERM></REQUEST>"},
    {"ProductSearchRefusesAContributor", "video_text_product",
     {{"vid_contributor_name", "no", 1, kInvalidArg}, {"vid_all", "A", 1, kOk}},
     "><PRESET>DVD-MORE-1</PRESET><SEARCHTERM><FRAGMENT>A</FRAGMENT><TARGETNAME>ALL</TARGETNAME></SEARCHTERM>"
     "</REQUEST>"},
    {"AnchoredProductSearchTakesATitleOnly", "video_text_product_anchored",
     {{"vid_all", "no", 1, kInvalidArg}, {"vid_title", "T", 1, kOk}},
     "><PRESET>DVD-TITLE-1</PRESET><SEARCHTERM><FRAGMENT>T</FRAGMENT><TARGETNAME>DVD_TITLE</TARGETNAME>"
     "</SEARCHTERM></REQUEST>"},
    {"FiltersAddOneEachPreferredOnesReplace", "video_text_series",
     {{"vid_filter_genre_include", "1", 1, kOk},
      {"vid_filter_origin_exclude", "2", 1, kOk},
      {"vid_qv_region", "EU", 1, kOk},
      {"vid_tv_system", "PAL", 1, kOk}},
     "><SEARCHFILTER MODE=\"INCLUDE\"><FILTERNAME>DESCRIPTOR:1</FILTERNAME><VALUE>1</VALUE></SEARCHFILTER>"
     "<SEARCHFILTER MODE=\"EXCLUDE\"><FILTERNAME>DESCRIPTOR:6</FILTERNAME><VALUE>2</VALUE></SEARCHFILTER>"
     "<FILTER MODE=\"PREFERRED\"><FILTERNAME>TVSYSTEM</FILTERNAME><VALUE>PAL</VALUE></FILTER></REQUEST>"},
};

// The case name becomes the end of the test name, as in
// Cases/Writers.WriteTheRequestAsTheTypeSays/MediaIdentifier, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, Writers, ::testing::ValuesIn(kWriterCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Tries a null request, then an empty and a null key, then an empty and a null value, each with
// the other arguments valid so that only the one under test can cause the refusal.
TEST_F(Requests, DataWriterRefusesMissingArguments) {
    ASSERT_EQ(_sdkmgr_qvsp_request_for_type("qvsdk_lookup_type_album_tui", &request_), 0u);
    const char* type = "qvsdk_lookup_type_album_tui";
    EXPECT_EQ(_sdkmgr_qvsp_request_set_data(nullptr, type, "qvsdk_lookup_data_tui", "1", 1), kInvalidArg);
    EXPECT_EQ(_sdkmgr_qvsp_request_set_data(request_, type, "", "1", 1), kInvalidArg);
    EXPECT_EQ(_sdkmgr_qvsp_request_set_data(request_, type, nullptr, "1", 1), kInvalidArg);
    EXPECT_EQ(_sdkmgr_qvsp_request_set_data(request_, type, "qvsdk_lookup_data_tui", "", 1), kInvalidArg);
    EXPECT_EQ(_sdkmgr_qvsp_request_set_data(request_, type, "qvsdk_lookup_data_tui", nullptr, 1), kInvalidArg);
    // The request is unchanged, without even an empty TUI. An unknown key on the same type does
    // leave <TUI/> behind, so missing arguments have to be refused before the writer starts on the
    // request.
    EXPECT_EQ(xml(), "<REQUEST CMD=\"LOOKUP\" TYPE=\"ALBUM\" INPUT=\"TUI_ID\" OUTPUT=\"ALBUM/LONG\"/>");
}

// The first XID replaces an OPTION that was there before (an option set
// earlier) by its own; later XID keys leave the options alone.
TEST_F(Requests, FirstExternalIdentifierReplacesAnEarlierOption) {
    ASSERT_EQ(_sdkmgr_qvsp_request_for_type("qvsdk_lookup_type_video_xid", &request_), 0u);
    // The earlier option is built by hand through the node interface, with a PARAMETER other than
    // ALLOW_MULTIPLE, so the final XML shows whether it was replaced or merely joined by another.
    hdo_node* option = nullptr;
    ASSERT_EQ(qvsl_hdo_create(&option), 0u);
    ASSERT_EQ(qvsl_hdo_value_add_text(option, "PARAMETER", "LIMIT", 0, nullptr), 0u);
    ASSERT_EQ(qvsl_hdo_child_add(request_, "OPTION", option, 0), 0u);
    // Gives up the handle that the create call above returned; the test does not use option after
    // this.
    ASSERT_EQ(qvsl_hdo_release(option), 0u);
    const char* type = "qvsdk_lookup_type_video_xid";
    EXPECT_EQ(_sdkmgr_qvsp_request_set_data(request_, type, "qvsdk_lookup_data_vid_xid_id", "1", 1), 0u);
    // The second call finds the XID already there. It changes IDSTR from 1 to 2 and must not add
    // another OPTION, so exactly one is expected below.
    EXPECT_EQ(_sdkmgr_qvsp_request_set_data(request_, type, "qvsdk_lookup_data_vid_xid_id", "2", 1), 0u);
    EXPECT_EQ(xml(), "<REQUEST CMD=\"LINK\" TYPE=\"IDRELATION\" INPUT=\"XID\"><XID><IDSTR>2</IDSTR></XID>"
                     "<OPTION><PARAMETER>ALLOW_MULTIPLE</PARAMETER><VALUE>Y</VALUE></OPTION></REQUEST>");
}

// The writer follows the request's own CMD and INPUT, not the type's name: a
// search of no known type refuses every term but still takes its range.
TEST_F(Requests, WriterFollowsTheRequestItself) {
    ASSERT_EQ(_sdkmgr_qvsp_request_create("SEARCH", nullptr, nullptr, nullptr, &request_), 0u);
    // The type passed in would take this key on a request made for it, but CMD is SEARCH here, so
    // the identifier key is refused and no TUI is written.
    EXPECT_EQ(_sdkmgr_qvsp_request_set_data(request_, "qvsdk_lookup_type_album_tui", "qvsdk_lookup_data_tui", "1", 1),
              kInvalidArg);
    // The range needs no type at all: null is passed and the end is still written. A RANGE with
    // only an END is accepted, as the XML below shows.
    EXPECT_EQ(_sdkmgr_qvsp_request_set_data(request_, nullptr, "qvsdk_lookup_data_result_range_end", "5", 1), 0u);
    EXPECT_EQ(xml(), "<REQUEST CMD=\"SEARCH\"><RANGE><END>5</END></RANGE></REQUEST>");
}

}  // namespace
