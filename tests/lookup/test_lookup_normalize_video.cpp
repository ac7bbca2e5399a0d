// The video and credits normalisers over small service answers, and the
// aspect test of products.
#include "normalize_fixture.h"

#include <cstdio>

namespace {

using namespace normalize_test;

// ---- Video -------------------------------------------------------------------------

constexpr char kProduct[] = "qvsdk_ctx_response_video_product";
// Chooses which objects are taken out: the cases with kProduct expect DVD_SET nodes, the one with
// kWork a MEDIA_OBJECT.
constexpr char kWork[] = "qvsdk_ctx_response_video_work";

// Two ranks over one product, each locator's path naming a TUI; "none"
// finds nothing.
std::string two_ranks(const char* first, const char* second) {
    // The template is joined to itself before printing, so one snprintf call fills 1, first, 2,
    // second in turn. With the short TUIs used here both locators together stay under 200
    // characters, well inside the buffer; longer ones would be cut and leave broken XML.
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
// The locator's path ends at DISC, one level above SIDE, so a kept locator that reaches SIDE can
// be told apart from the answer's own. The RANGE of 5 to 5 out of 40 differs from what counting
// the single locator would give, which shows that it is taken from the answer.
constexpr char kDvdLocator[] = R"(<RESPONSE CODE="10001">
  <DVD_MATCH><DVD_LOCATOR RANK="1"><XPATH>DVD_SET/DISC</XPATH><COMMERCETYPE ID="7"/></DVD_LOCATOR></DVD_MATCH>
  <RANGE><START>5</START><END>5</END><COUNT>40</COUNT></RANGE>
  <DVD_SET><TUI><ID>2</ID></TUI><ASPECT_RATIO>1.33:1</ASPECT_RATIO>
    <DISC><SIDE><NUM>1</NUM></SIDE></DISC></DVD_SET>
</RESPONSE>)";
// The wanted object comes second, so taking the first MEDIA_OBJECT without comparing its TUI would
// give 41 instead of 42.
constexpr char kWorkByTui[] = R"(<RESPONSE CODE="10001">
  <MATCH><MATCH_LOCATOR RANK="1"><TUI><ID>42</ID></TUI></MATCH_LOCATOR></MATCH>
  <MEDIA_OBJECT><TUI><ID>41</ID></TUI></MEDIA_OBJECT>
  <MEDIA_OBJECT><TUI><ID>42</ID></TUI><AV_WORK><TITLE>Work</TITLE></AV_WORK></MEDIA_OBJECT>
</RESPONSE>)";

struct video_case {
    const char* name;
    std::string answer;
    const char* context;
    // Preferred over the path in the answer when it finds something; otherwise the answer's path
    // is used.
    const char* locator;  // kept data, or NULL
    const char* aspect;   // kept data, or NULL
    bool fails;           // with the path query's not-found
    // Left empty in the failing case, where the test returns before it counts objects.
    const char* object;   // the name the result files objects under
    uint32_t objects;
    std::vector<expect_text> texts;
};

class Video : public Normalize, public ::testing::WithParamInterface<video_case> {};

// Kept data goes in before the call, because the normaliser reads it from the request set. The
// result is a separate tree, so marks such as MATCHED must not show up in the stored answer.
TEST_P(Video, TakesTheRankedObjectsOut) {
    const video_case& c = GetParam();
    keep(kMatchLocator, c.locator);
    keep(kAspectRatio, c.aspect);
    node_ptr response = parse(c.answer);
    const std::string sent = render(response.get());
    hdo_node* out = nullptr;
    const qvsl_error_code code = _sdkmgr_qvsp_response_video(&set_, response.get(), c.context, &out);
    // Takes ownership before the first check, so the result is released on the early return as
    // well.
    node_ptr result(out);
    // Stands before the branch on failure, so an answer that could not be resolved is also checked
    // for changes.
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

// In first_rank_fails the answer has no RANGE, so the range counts the two locators, 1 to 2 of 2,
// although one object is found. FULL_RESULT is 0 there under code 10003 and 1 in the cases with
// 10001. In tui_is_matched_as_text, printing the TUI into a path would give two alternatives, the
// second of which finds product 1, titled Wrong; comparing it as plain text finds Right. In
// kept_locator_finds_nothing the answer's DVD_SET/DISC takes over, so SIDE stays unmarked.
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

// An answer with an error code is handed back instead of being rebuilt, unlike the matches above.
TEST_F(Normalize, VideoErrorAnswersPassAsTheyAre) {
    node_ptr error = parse(R"(<RESPONSE CODE="50001"><ERROR><MESSAGE>no</MESSAGE></ERROR></RESPONSE>)");
    hdo_node* out = nullptr;
    ASSERT_EQ(_sdkmgr_qvsp_response_video(&set_, error.get(), kProduct, &out), 0u);
    node_ptr same(out);
    // The same node, not a copy. Both node_ptrs release it, so the call has to return it with a
    // reference of its own.
    EXPECT_EQ(out, error.get());

    // An answer with no CODE attribute cannot be sorted into match, no match or error, and is
    // refused even though it holds a product.
    node_ptr without_code = parse("<RESPONSE><DVD_SET/></RESPONSE>");
    EXPECT_EQ(_sdkmgr_qvsp_response_video(&set_, without_code.get(), kProduct, &out), kQueryError);
    // This answer lacks its code too, so getting kInvalidArg shows that the arguments are checked
    // before the answer is read.
    EXPECT_EQ(_sdkmgr_qvsp_response_video(nullptr, without_code.get(), kProduct, &out), kInvalidArg);
}

struct aspect_case {
    const char* name;
    // Written as width to one, such as 1.33:1, while the kept value is a name such as 4:3 or
    // widescreen.
    const char* ratio;  // NULL: the object has none
    const char* kept;
    bool matches;
};

class Aspect : public Normalize, public ::testing::WithParamInterface<aspect_case> {};

// The pairs are crossed on purpose: 1.33:1 matches 4:3 but not widescreen, and 2.35:1 does not
// match 4:3.
TEST_P(Aspect, FourThirdsIsOnlyOneThirtyThree) {
    const aspect_case& c = GetParam();
    // Without a ratio the object still gets a TITLE, so the case tests a missing element and not
    // an empty object.
    node_ptr object = parse(c.ratio != nullptr
                                ? std::string("<DVD_SET><ASPECT_RATIO>") + c.ratio + "</ASPECT_RATIO></DVD_SET>"
                                : std::string("<DVD_SET><TITLE>t</TITLE></DVD_SET>"));
    // The result is compared with exactly 1 or 0, so another nonzero value would fail.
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
    // The two work credits stay and the season gets one of its own. The series adds the fourth,
    // whether it was made from the works or already given, so both cases end at 4.
    uint32_t credits;     // CREDIT children afterwards
};

class Credits : public Normalize, public ::testing::WithParamInterface<credits_case> {};

TEST_P(Credits, EverySeriesAndSeasonStandsOnceWithItsWorks) {
    node_ptr response = parse(std::string("<RESPONSE CODE=\"10001\"><CONTRIBUTOR>") + GetParam().leading +
                              kCreditWorks + "</CONTRIBUTOR></RESPONSE>");
    // There is no output parameter: the credits are regrouped inside the response itself, and the
    // checks below read that same tree.
    ASSERT_EQ(_sdkmgr_qvsp_response_credits(response.get()), 0u);
    // This is the RESPONSE node, which is why the paths below begin with CONTRIBUTOR.
    hdo_node* contributor = response.get();
    EXPECT_EQ(count(contributor, "CONTRIBUTOR/CREDIT"), GetParam().credits) << render(response.get());
    // Both works name s1, and so does the season of w2, yet one credit must hold it. The path
    // counts direct children of CREDIT, so a SERIES nested in an AV_WORK does not add to it.
    EXPECT_EQ(count(contributor, "CONTRIBUTOR/CREDIT/SERIES"), 1u);
    EXPECT_EQ(count(contributor, "CONTRIBUTOR/CREDIT/SEASON"), 1u);
    // w1 and w2 both stand directly under the series. w2 is also filed under its season, once
    // inside the series and once in the season's own credit, which gives the counts of 1 below.
    EXPECT_EQ(count(contributor, "CONTRIBUTOR/CREDIT/SERIES/AV_WORK"), 2u);
    EXPECT_EQ(count(contributor, "CONTRIBUTOR/CREDIT/SERIES/SEASON"), 1u);
    EXPECT_EQ(count(contributor, "CONTRIBUTOR/CREDIT/SERIES/SEASON/AV_WORK"), 1u);
    EXPECT_EQ(count(contributor, "CONTRIBUTOR/CREDIT/SEASON/AV_WORK"), 1u);
    check_texts(response.get(), {{"CONTRIBUTOR/CREDIT/SERIES/AV_WORK(1)/TUI/$ID", "w1"},
                                 {"CONTRIBUTOR/CREDIT/SERIES/AV_WORK(2)/TUI/$ID", "w2"},
                                 {"CONTRIBUTOR/CREDIT/SERIES/SEASON/TUI/$ID", "se1"}});
    // A second read of the same answer files nothing twice.
    const std::string first = render(response.get());
    // Runs on the tree the first pass has already regrouped, so series, seasons and works that are
    // in place must be recognised and not added again.
    ASSERT_EQ(_sdkmgr_qvsp_response_credits(response.get()), 0u);
    EXPECT_EQ(render(response.get()), first);
}

// The second case starts with a credit for s1 that holds no works. It must be filled and not
// doubled, so its counts equal those of the first.
INSTANTIATE_TEST_SUITE_P(
    Contributors, Credits,
    ::testing::Values(credits_case{"series_made_from_works", "", 4},
                      credits_case{"series_credit_given", "<CREDIT><SERIES><TUI><ID>s1</ID></TUI></SERIES></CREDIT>", 4}),
    [](const ::testing::TestParamInfo<credits_case>& info) { return std::string(info.param.name); });

TEST_F(Normalize, CreditsWithoutContributorFail) {
    node_ptr response = parse(R"(<RESPONSE CODE="10001"><ALBUM/></RESPONSE>)");
    // A missing CONTRIBUTOR is reported as the path query's not-found, not as an empty success; a
    // NULL response is a bad argument instead.
    EXPECT_TRUE(is_not_found(_sdkmgr_qvsp_response_credits(response.get())));
    EXPECT_EQ(_sdkmgr_qvsp_response_credits(nullptr), kInvalidArg);
}

}  // namespace
