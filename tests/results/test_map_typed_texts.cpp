// Texts chosen by language and type, regional names and the list document,
// over tests/data/qvsp_map/video_work.xml.
#include <string>

#include "map_test_support.h"
#include "qvsp_map_typed_texts.h"
#include "qvsp_map_values.h"

namespace {

using map_test::node_ptr;

// The typed text functions fill in %LANG and %TYPE for each try. The part wanted from the title,
// such as $DISPLAY, is passed separately as the selector.
constexpr char kTitle[] = "TITLE[@LANG=%LANG][@TYPE=%TYPE]";
// The language query takes no selector, so the condition that the title has a $DISPLAY is written
// into the path. Without it, a title lacking that value could answer for the language.
constexpr char kTitleLanguage[] = "TITLE[@LANG=%LANG][@TYPE=%TYPE][$DISPLAY]";
constexpr char kPlot[] = "PLOT[@LANG=%LANG][@TYPE=%TYPE]";
// Names a value where the titles and plots name elements, so it goes with QVSP_MAP_TYPED_VALUE and
// a null selector.
constexpr char kBiography[] = "$BIOGRAPHY[@LANG=%LANG][@TYPE=%TYPE]";
// The type is fixed here and only the language is filled in, so there is no series of types to
// try.
constexpr char kRegional[] = "NAME[@LANG=%LANG][@TYPE=\"orv\"]";

class TypedTexts : public map_test::map_fixture {
protected:
    void SetUp() override {
        map_fixture::SetUp();
        work_ = map_test::parse(map_test::read_fixture("video_work.xml"));
    }
    void TearDown() override {
        // Released before the base class tears down what its SetUp prepared, the reverse of the
        // order in SetUp.
        work_.reset();
        map_fixture::TearDown();
    }
    // Gives the text, or "code N" when the call fails, so one comparison covers both outcomes and
    // a failure shows its code.
    std::string find(const char* language, const char* path, const char* selector, uint32_t mode,
                     uint32_t ordinal = 1) {
        const char* text = nullptr;
        const qvsl_error_code code =
            qvsp_map_typed_text_find(work_.get(), language, path, selector, mode, ordinal, &text, nullptr);
        return code != 0 ? "code " + std::to_string(code) : std::string(text);
    }
    // For failures that are judged by is_not_found instead of by one exact code.
    qvsl_error_code find_code(const char* language, const char* path, const char* selector, uint32_t mode) {
        const char* text = nullptr;
        return qvsp_map_typed_text_find(work_.get(), language, path, selector, mode, 1, &text, nullptr);
    }
    // Ordinal 0 with a null text and a count pointer asks for the number of matches. The count
    // starts at 99, so a call that succeeds without writing it is noticed.
    uint32_t count(const char* language, const char* path, const char* selector, uint32_t mode) {
        uint32_t n = 99;
        EXPECT_EQ(qvsp_map_typed_text_find(work_.get(), language, path, selector, mode, 0, nullptr, &n), 0u);
        return n;
    }
    node_ptr work_;
};

// One language to ask for, with the title text expected and the language that title is really in.
struct title_case {
    const char* language;
    const char* display;
    const char* display_language;
};

// TypedTexts already brings the test base class, so only the parameter interface is added.
class TypedTitles : public TypedTexts, public ::testing::WithParamInterface<title_case> {};

// Text and language must come from the same title. For "fre" no French title exists, so the text
// is "The Film" and the language is "eng", not the one asked for.
TEST_P(TypedTitles, FallBackFromTheOwnLanguageToAnyLanguage) {
    const title_case& c = GetParam();
    EXPECT_EQ(find(c.language, kTitle, "$DISPLAY", QVSP_MAP_TYPED_NODE), c.display);
    const char* code = nullptr;
    ASSERT_EQ(qvsp_map_typed_text_language(work_.get(), c.language, kTitleLanguage, QVSP_MAP_TYPED_NODE, 1, &code,
                                           nullptr),
              0u);
    EXPECT_STREQ(code, c.display_language);
    // The count follows the same fallback: a title found only in another language still counts as
    // 1.
    EXPECT_EQ(count(c.language, kTitle, "$DISPLAY", QVSP_MAP_TYPED_NODE), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, TypedTitles,
    ::testing::Values(title_case{"eng", "The Film", "eng"},   // no type, first try
                      title_case{"ger", "Der Film", "ger"},   // official
                      title_case{"jpn", "Eiga", "jpn"},       // only the regional one
                      title_case{"fre", "The Film", "eng"},   // none in French: any language, no type
                      title_case{"", "The Film", "eng"},      // no language set
                      title_case{"xyz", "The Film", "eng"}),  // a language the map does not know
    [](const ::testing::TestParamInfo<title_case>& info) {
        // A test name may not be empty, so the case without a language is called "none".
        return std::string(*info.param.language ? info.param.language : "none");
    });

TEST_F(TypedTexts, SelectorsValuesAndTheSingleOrdinal) {
    // The selector picks another part of the same German title that gives "Der Film" for $DISPLAY.
    EXPECT_EQ(find("ger", kTitle, "$SORTABLE", QVSP_MAP_TYPED_NODE), "Film, Der");
    // The official plot, found in the last try.
    EXPECT_EQ(find("", kPlot, "$SYNOPSIS", QVSP_MAP_TYPED_NODE), "A story.");
    // A plot without a tagline: the selector's not-found, and a count of 0.
    EXPECT_TRUE(qvsp::map::is_not_found(find_code("", kPlot, "$TAGLINE", QVSP_MAP_TYPED_NODE)));
    EXPECT_EQ(count("", kPlot, "$TAGLINE", QVSP_MAP_TYPED_NODE), 0u);
    // Biographies are values.
    EXPECT_EQ(find("ger", kBiography, nullptr, QVSP_MAP_TYPED_VALUE), "Geboren in Wien.");
    // With no language set, biographies fall back as titles do.
    EXPECT_EQ(find("", kBiography, nullptr, QVSP_MAP_TYPED_VALUE), "Born in Vienna.");
    const char* code = nullptr;
    // For a value the language is that of the biography found, and the path needs no added
    // condition.
    ASSERT_EQ(qvsp_map_typed_text_language(work_.get(), "ger", kBiography, QVSP_MAP_TYPED_VALUE, 1, &code, nullptr),
              0u);
    EXPECT_STREQ(code, "ger");
    // These keys hold one value; nothing found is the query's not-found.
    EXPECT_EQ(find("eng", kTitle, "$DISPLAY", QVSP_MAP_TYPED_NODE, 2),
              "code " + std::to_string(QVSP_MAP_WARNING_NOT_FOUND));
    EXPECT_TRUE(qvsp::map::is_not_found(
        find_code("eng", "FRANCHISE/TITLE[@LANG=%LANG][@TYPE=%TYPE]", "$DISPLAY", QVSP_MAP_TYPED_NODE)));
    EXPECT_EQ(count("eng", "FRANCHISE/TITLE[@LANG=%LANG][@TYPE=%TYPE]", "$DISPLAY", QVSP_MAP_TYPED_NODE), 0u);
    // One mode of match, and one out.
    const char* text = nullptr;
    // Passed together with a text pointer below, which must be refused: a call asks either for a
    // text or for a count.
    uint32_t n = 0;
    EXPECT_EQ(qvsp_map_typed_text_find(work_.get(), "eng", kTitle, "$DISPLAY",
                                       QVSP_MAP_TYPED_NODE | QVSP_MAP_TYPED_VALUE, 1, &text, nullptr),
              QVSP_MAP_ERROR_INVALID_ARG);
    EXPECT_EQ(qvsp_map_typed_text_find(work_.get(), "eng", kTitle, "$DISPLAY", QVSP_MAP_TYPED_NODE, 1, &text, &n),
              QVSP_MAP_ERROR_INVALID_ARG);
}

// Unlike titles, regional names have no fallback: a name in German is not offered to an English or
// an unset language.
TEST_F(TypedTexts, RegionalNamesNeedTheObjectsLanguage) {
    const char* text = nullptr;
    uint32_t n = 99;
    ASSERT_EQ(qvsp_map_regional_name(work_.get(), "ger", kRegional, "$DISPLAY", 1, &text, nullptr), 0u);
    EXPECT_STREQ(text, "Regionaler Name");
    // Without a selector the answer is the language code of the name, not its text.
    ASSERT_EQ(qvsp_map_regional_name(work_.get(), "ger", kRegional, nullptr, 1, &text, nullptr), 0u);
    EXPECT_STREQ(text, "ger");
    ASSERT_EQ(qvsp_map_regional_name(work_.get(), "ger", kRegional, "$DISPLAY", 0, nullptr, &n), 0u);
    EXPECT_EQ(n, 1u);
    // The count still holds 1 from the call before, so the 0 has to be written by this call.
    ASSERT_EQ(qvsp_map_regional_name(work_.get(), "eng", kRegional, "$DISPLAY", 0, nullptr, &n), 0u);
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(qvsp::map::is_not_found(qvsp_map_regional_name(work_.get(), "eng", kRegional, "$DISPLAY", 1, &text,
                                                               nullptr)));
    ASSERT_EQ(qvsp_map_regional_name(work_.get(), "", kRegional, "$DISPLAY", 0, nullptr, &n), 0u);
    EXPECT_EQ(n, 0u);
    // With no language the exact warning is expected, while the English case accepts what
    // is_not_found accepts.
    EXPECT_EQ(qvsp_map_regional_name(work_.get(), "", kRegional, "$DISPLAY", 1, &text, nullptr),
              QVSP_MAP_WARNING_NOT_FOUND);
}

TEST_F(TypedTexts, TheListDocumentIsRenderedOnce) {
    const char* first = nullptr;
    ASSERT_EQ(qvsp_map_list_xml_get(work_.get(), &first), 0u);
    EXPECT_EQ(std::string(first).rfind("<LIST", 0), 0u) << first;
    EXPECT_NE(std::string(first).find("Rock"), std::string::npos);
    const char* second = nullptr;
    ASSERT_EQ(qvsp_map_list_xml_get(work_.get(), &second), 0u);
    // Equal addresses show that the second call returned the stored text. Rendering again would
    // give equal contents at another place.
    EXPECT_EQ(second, first);
    // The rendered text is kept on the element as $LIST_XML, and the second call must not have
    // added another.
    EXPECT_EQ(map_test::count(work_.get(), "$LIST_XML"), 1u);
    // The document belongs to the element that contains the list. Asked on the LIST element
    // itself, the call finds nothing.
    node_ptr list = map_test::find(work_.get(), "LIST");
    EXPECT_TRUE(qvsp::map::is_not_found(qvsp_map_list_xml_get(list.get(), &second)));
}

}  // namespace
