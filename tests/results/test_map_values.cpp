// Value handlers over response elements: response codes, album types, TUI
// types, product ids, credit name paths and language codes, over
// tests/data/qvsp_map/album_search.xml and credits.xml.
#include <string>

#include "log_capture.h"
#include "map_test_support.h"
#include "qvsl_memory.h"
#include "qvsl_string.h"
#include "qvsl_tagid.h"
#include "qvsp_map_values.h"

namespace {

using map_test::node_ptr;

constexpr qvsl_error_code kInvalidArg = QVSP_MAP_ERROR_INVALID_ARG;
// Compared directly where one exact code is expected. Other checks use is_not_found.
constexpr qvsl_error_code kSoftNotFound = QVSP_MAP_WARNING_NOT_FOUND;

// A response code, the text it must become, and whether translating it must also log a warning.
struct code_case {
    const char* code;
    const char* text;
    bool warns;
};

class ResponseCodes : public ::testing::TestWithParam<code_case> {};

// Exact entries must win over the rule for the first digit: "50011" starts with 5 but has its own
// text, while "50012" has none and becomes the client error. "20001" fits neither and gives the
// general error with a warning.
TEST_P(ResponseCodes, TranslateByTheTableInItsOrder) {
    // Has to exist before the call, since it collects only what is logged while it is in place.
    qvsl_test::log_capture log({QVSL_PKG_SDKMGR}, QVSL_LOG_LEVEL_WARNING);
    EXPECT_STREQ(qvsp_map_response_code_text(GetParam().code), GetParam().text);
    // Must stop the test on a mismatch, because the first line is read below. It also proves that
    // known codes log nothing.
    ASSERT_EQ(log.lines().size(), GetParam().warns ? 1u : 0u);
    if (GetParam().warns) {
        EXPECT_EQ(log.lines()[0].text, std::string("Unhandled error code: ") + GetParam().code);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ResponseCodes,
                         ::testing::Values(code_case{"10000", "qvsdk_result_success", false},
                                           code_case{"10001", "qvsdk_result_single_match", false},
                                           code_case{"10002", "qvsdk_result_multiexact_matches", false},
                                           code_case{"10003", "qvsdk_result_fuzzy_matches", false},
                                           code_case{"10004", "qvsdk_result_no_matches", false},
                                           code_case{"10005", "qvsdk_result_no_new_rev", false},
                                           code_case{"10006", "qvsdk_result_partial_matches", false},
                                           code_case{"10007", "qvsdk_result_agro_matches", false},
                                           code_case{"50011", "qvsdk_result_missing_filed", false},
                                           code_case{"50014", "qvsdk_result_invalid_contents", false},
                                           // "4..." is the server's, "5..." the client's, as callers read them.
                                           code_case{"40000", "qvsdk_result_server_error", false},
                                           code_case{"4", "qvsdk_result_server_error", false},
                                           code_case{"50012", "qvsdk_result_client_error", false},
                                           code_case{"10008", "qvsdk_result_error", true},
                                           code_case{"20001", "qvsdk_result_error", true},
                                           code_case{"", "qvsdk_result_error", true},
                                           // Exact comparison: no prefix, no case, no blank.
                                           code_case{"100001", "qvsdk_result_error", true},
                                           code_case{" 10001", "qvsdk_result_error", true}));

// The number comes as text, as in the response, and may be null.
struct album_type_case {
    const char* number;
    const char* text;
};

class AlbumTypes : public ::testing::TestWithParam<album_type_case> {};

TEST_P(AlbumTypes, ReadTheNumberAsDecimal) {
    EXPECT_STREQ(qvsp_map_album_type_text(GetParam().number), GetParam().text);
}

// "010" must give the type of 10; read as octal it would be 8, "other". "4294967297" is 2^32 + 1
// and would become 1 if it were cut to 32 bits, so it must come out as unknown. Empty, null and
// non-numeric texts are unknown too, not errors.
INSTANTIATE_TEST_SUITE_P(Table, AlbumTypes,
                         ::testing::Values(album_type_case{"1", "qvsdk_albumtype_maincannon"},
                                           album_type_case{"2", "qvsdk_albumtype_maincannon_collection"},
                                           album_type_case{"3", "qvsdk_albumtype_compilation_single"},
                                           album_type_case{"4", "qvsdk_albumtype_compilation_multi"},
                                           album_type_case{"5", "qvsdk_albumtype_music_service"},
                                           album_type_case{"6", "qvsdk_albumtype_bootleg_single"},
                                           album_type_case{"7", "qvsdk_albumtype_bootleg_multi"},
                                           album_type_case{"8", "qvsdk_albumtype_other"},
                                           album_type_case{"9", "qvsdk_albumtype_personal_burn"},
                                           album_type_case{"10", "qvsdk_albumtype_single"},
                                           album_type_case{"010", "qvsdk_albumtype_single"},
                                           album_type_case{"0", "qvsdk_albumtype_unknown"},
                                           album_type_case{"11", "qvsdk_albumtype_unknown"},
                                           album_type_case{"4294967297", "qvsdk_albumtype_unknown"},
                                           album_type_case{"", "qvsdk_albumtype_unknown"},
                                           album_type_case{"x", "qvsdk_albumtype_unknown"},
                                           album_type_case{nullptr, "qvsdk_albumtype_unknown"}));

// Holds a whole search response and an album found in it, so that the handlers can be asked on an
// element that has the value and on one that does not.
class MapValues : public map_test::map_fixture {
protected:
    void SetUp() override {
        map_fixture::SetUp();
        response_ = map_test::parse(map_test::read_fixture("album_search.xml"));
        album_ = map_test::find(response_.get(), "ALBUM");
    }
    void TearDown() override {
        // The album was found inside the response, so it is given up first, and both go before the
        // base class tears down.
        album_.reset();
        response_.reset();
        map_fixture::TearDown();
    }
    node_ptr response_, album_;
};

TEST_F(MapValues, ResponseCodeOfTheElement) {
    const char* text = nullptr;
    ASSERT_EQ(qvsp_map_response_code_get(response_.get(), &text), 0u);
    // This is the text that the table gives for "10003".
    EXPECT_STREQ(text, "qvsdk_result_fuzzy_matches");
    uint32_t count = 0;
    ASSERT_EQ(qvsp_map_response_code_count(response_.get(), &count), 0u);
    EXPECT_EQ(count, 1u);
    // An element without a response code is not found when read, but counts as a successful 0.
    // Only a null element is a wrong argument.
    EXPECT_TRUE(qvsp::map::is_not_found(qvsp_map_response_code_get(album_.get(), &text)));
    ASSERT_EQ(qvsp_map_response_code_count(album_.get(), &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(qvsp_map_response_code_get(nullptr, &text), kInvalidArg);
}

// Ordinals start at 1. A match whose number has no type still succeeds as "unknown", so not found
// means only that there is no such match.
TEST_F(MapValues, AlbumTypeOfTheNthMatch) {
    constexpr char kPath[] = "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"19\"]/DESCRIPTOR_ITEM/@ID";
    const char* text = nullptr;
    ASSERT_EQ(qvsp_map_album_type_get(album_.get(), kPath, nullptr, 1, &text), 0u);
    EXPECT_STREQ(text, "qvsdk_albumtype_compilation_single");
    ASSERT_EQ(qvsp_map_album_type_get(album_.get(), kPath, nullptr, 2, &text), 0u);
    EXPECT_STREQ(text, "qvsdk_albumtype_unknown");
    EXPECT_TRUE(qvsp::map::is_not_found(qvsp_map_album_type_get(album_.get(), kPath, nullptr, 3, &text)));
    // Ordinal 0 is a wrong argument here and not a request for the count.
    EXPECT_EQ(qvsp_map_album_type_get(album_.get(), kPath, nullptr, 0, &text), kInvalidArg);
}

// These handlers take the name of a context and no element, so the answer depends on the map's
// tables alone.
TEST_F(MapValues, TuiTypeIsTheContextsElementName) {
    const char* element = nullptr;
    ASSERT_EQ(qvsp_map_tui_type_get("qvsdk_ctx_video_product", &element), 0u);
    EXPECT_STREQ(element, "DVD_SET");
    ASSERT_EQ(qvsp_map_tui_type_get("qvsdk_ctx_audio_work", &element), 0u);
    EXPECT_STREQ(element, "AUDIO_WORK");
    uint32_t count = 0;
    ASSERT_EQ(qvsp_map_tui_type_count("qvsdk_ctx_album", &count), 0u);
    EXPECT_EQ(count, 1u);
    // Contexts without an element, and names in another case, have none.
    constexpr qvsl_error_code kMapNotFound = 0x100D0003u;
    EXPECT_EQ(qvsp_map_tui_type_get("qvsdk_ctx_credit", &element), kMapNotFound);
    EXPECT_EQ(qvsp_map_tui_type_get("QVSDK_CTX_ALBUM", &element), kMapNotFound);
    // A context without an element makes the count fail too. It does not succeed with 0 as the
    // response code count does.
    EXPECT_EQ(qvsp_map_tui_type_count("qvsdk_ctx_video_layer", &count), kMapNotFound);
}

TEST_F(MapValues, ProductIdIsBuiltOnceAndKeptOnTheTui) {
    uint32_t count = 0;
    ASSERT_EQ(qvsp_map_productid_count(album_.get(), &count), 0u);
    // Counts the TUI elements, including the one without a tag, so a count of 2 does not promise
    // that both ids can be read.
    EXPECT_EQ(count, 2u);
    const char* first = nullptr;
    ASSERT_EQ(qvsp_map_productid_get(album_.get(), 1, &first), 0u);
    char* expected = nullptr;
    // The expected text is built from the TUI's id and tag by the same library function, so the
    // test does not fix its format. It belongs to the caller and is freed below, while the text
    // from the handler is not.
    ASSERT_EQ(qvsl_tagid_create("1000", "0A1B2C", &expected), 0u);
    EXPECT_STREQ(first, expected);
    qvsl_string_free(expected);
    const char* second = nullptr;
    ASSERT_EQ(qvsp_map_productid_get(album_.get(), 1, &second), 0u);
    EXPECT_EQ(second, first);  // the stored text, not a second build
    node_ptr tui = map_test::find(album_.get(), "TUI");
    // Confirms where the text is kept: as a single $TAGID on the TUI, even after two reads.
    EXPECT_EQ(map_test::count(tui.get(), "$TAGID"), 1u);
    // A TUI without a tag, and one that is not there.
    EXPECT_EQ(qvsp_map_productid_get(album_.get(), 2, &second), kSoftNotFound);
    // A TUI without a tag and a missing TUI give the same code, so a caller cannot tell them apart
    // by it.
    EXPECT_EQ(qvsp_map_productid_get(album_.get(), 3, &second), kSoftNotFound);
}

TEST_F(MapValues, CreditPathsTakeTheContributorPrefixWhenThereIsOne) {
    node_ptr credits = map_test::parse(map_test::read_fixture("credits.xml"));
    node_ptr plain = map_test::find(credits.get(), "CREDIT[@ID=\"1\"]");
    node_ptr video = map_test::find(credits.get(), "CREDIT[@ID=\"2\"]");
    constexpr char kName[] = "NAME[[!@TYPE]|[@TYPE=\"official\"]]/$DISPLAY";
    char* path = nullptr;
    // The path is allocated for the caller even when no prefix is added, so each success needs its
    // own qvsl_memory_free.
    ASSERT_EQ(qvsp_map_credit_path(plain.get(), kName, &path), 0u);
    EXPECT_STREQ(path, kName);
    const char* text = nullptr;
    // Resolving the path on the same credit shows that it leads to the name, beyond being spelled
    // as expected.
    EXPECT_EQ(qvsl_hdo_qpath_get_text(plain.get(), path, nullptr, 0, &text), 0u);
    EXPECT_STREQ(text, "Plain Artist");
    EXPECT_EQ(qvsl_memory_free(path), 0u);
    ASSERT_EQ(qvsp_map_credit_path(video.get(), kName, &path), 0u);
    EXPECT_EQ(std::string(path), std::string("CONTRIBUTOR/") + kName);
    EXPECT_EQ(qvsl_hdo_qpath_get_text(video.get(), path, nullptr, 0, &text), 0u);
    EXPECT_STREQ(text, "Der Darsteller");
    EXPECT_EQ(qvsl_memory_free(path), 0u);
    // A path longer than any fixed buffer keeps its end.
    const std::string long_path = std::string(300, 'A') + "/$END";
    // The element decides only about the prefix. The given path need not exist in it.
    ASSERT_EQ(qvsp_map_credit_path(video.get(), long_path.c_str(), &path), 0u);
    EXPECT_EQ(std::string(path), "CONTRIBUTOR/" + long_path);
    EXPECT_EQ(qvsl_memory_free(path), 0u);
    // With 0 allowed successes the very next allocation fails.
    qvsl_memory_fail_after(0);
    EXPECT_EQ(qvsp_map_credit_path(video.get(), kName, &path), QVSP_MAP_ERROR_NO_MEMORY);
    // Turns the failures off again. Left on, they would reach the teardown and the tests that
    // follow.
    qvsl_memory_fail_after(-1);
}

TEST_F(MapValues, LanguageCodeOfTheIdFound) {
    const char* code = nullptr;
    ASSERT_EQ(qvsp_map_language_code_get(album_.get(), "PKG_LANG/@ID", nullptr, 1, &code), 0u);
    EXPECT_STREQ(code, "ger");
    node_ptr credits = map_test::parse(map_test::read_fixture("credits.xml"));
    // The path may end at any attribute that holds a language, here the one of the displayed name.
    ASSERT_EQ(qvsp_map_language_code_get(credits.get(), "CREDIT/CONTRIBUTOR/NAME/$DISPLAY/@LANG", nullptr, 1, &code),
              0u);
    EXPECT_STREQ(code, "ger");
    // Nothing to translate is a not-found, which stays distinct from an id that was found but is
    // no language.
    EXPECT_TRUE(qvsp::map::is_not_found(qvsp_map_language_code_get(album_.get(), "PKG_LANG/@ID", nullptr, 2, &code)));
    // An id the language map does not know answers the map's own code.
    constexpr qvsl_error_code kUnknownLanguage = 0x90170003u;
    // The TUI's id is present but is not a language, so the lookup fails after the query has
    // succeeded.
    EXPECT_EQ(qvsp_map_language_code_get(album_.get(), "TUI/$ID", nullptr, 1, &code), kUnknownLanguage);
}

}  // namespace
