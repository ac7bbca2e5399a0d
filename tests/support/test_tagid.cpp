/*
 * Checks how an id and a tag are packed into one text and taken apart again, and how a
 * plus-separated text is split into a number and two strings. The fixture starts and stops the
 * utility package around its tests because creating needs it, while parsing and splitting also run
 * without it. Its static helpers copy the returned C strings and free them, so tests compare plain
 * values. An error_capture has to exist before the calls whose reports it collects.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_capture.h"
#include "qvsl_memory.h"
#include "qvsl_string.h"
#include "qvsl_tagid.h"
#include "qvsl_utils.h"

namespace {

constexpr qvsl_error_code kInvalidArg = 0x900F0001u;
constexpr qvsl_error_code kNoMemory = 0x900F0002u;
constexpr qvsl_error_code kNotInitialized = 0x900F0007u;
constexpr qvsl_error_code kInvalidFormat = 0x900F0009u;

class TagIds : public ::testing::Test {
protected:
    // Each start is paired with one shutdown, which brings the start count back to zero; the
    // uninitialized test below asserts that zero.
    void SetUp() override { ASSERT_EQ(qvsl_utils_initialize(), 0u); }
    void TearDown() override { EXPECT_EQ(qvsl_utils_shutdown(), 0u); }

    static std::string create(const char* id, const char* tag, qvsl_error_code expected = 0) {
        char* text = nullptr;
        EXPECT_EQ(qvsl_tagid_create(id, tag, &text), expected);
        const std::string result = text != nullptr ? text : "";
        qvsl_string_free(text);
        return result;
    }

    struct parsed {
        qvsl_error_code code;
        std::string id;
        std::string tag;
    };
    // The out pointers start as null, so the checks on failure show that the call left nothing for
    // the caller to free.
    static parsed parse(const std::string& text) {
        char* id = nullptr;
        char* tag = nullptr;
        parsed result{qvsl_tagid_parse(text.c_str(), &id, &tag), "", ""};
        if (result.code == 0) {
            result.id = id;
            result.tag = tag;
        } else {
            EXPECT_EQ(id, nullptr);
            EXPECT_EQ(tag, nullptr);
        }
        qvsl_string_free(id);
        qvsl_string_free(tag);
        return result;
    }
};

}  // namespace

// The character before a field gives its length by counting down from a fixed letter, Z for the id
// and X for the tag. In the second row U is 5 below Z for 12345 and T is 4 below X for ab12.
TEST_F(TagIds, KnownTagIdsAndTheirParse) {
    static constexpr struct {
        const char* id;
        const char* tag;
        const char* tagid;
    } kRows[] = {
        {"1", "f", "3KX3N41Y1U17WfP1"},
        {"12345", "ab12", "3KX3N36U12345U12Tab12P5"},
    };
    for (const auto& r : kRows) {
        EXPECT_EQ(create(r.id, r.tag), r.tagid);
        EXPECT_EQ(create(r.id, r.tag), r.tagid);  // the fillers depend on the id alone
        const parsed p = parse(r.tagid);
        EXPECT_EQ(p.code, 0u) << r.tagid;
        EXPECT_EQ(p.id, r.id);
        EXPECT_EQ(p.tag, r.tag);
    }
}

TEST_F(TagIds, RoundTripsUpToTheLongestFramedFields) {
    // The id need not be a number, and the case of the tag's letters survives. In the last pair
    // both markers land on the digit 0: 42 below Z is 90 - 42 = 48, and 40 below X is 88 - 40 =
    // 48.
    const std::vector<std::pair<std::string, std::string>> kPairs = {
        {"0", "0"},
        {"4294967295", "DEADBEEF"},
        {"99999999999999999999", "0123456789abcdefABCDEF"},  // value beyond 32 bits still seeds
        {"not-a-number", "cafe"},
        {std::string(QVSL_TAGID_MAX_ID_LENGTH, '7'), std::string(QVSL_TAGID_MAX_TAG_LENGTH, 'e')},
        {std::string(42, '1'), std::string(40, 'a')},  // markers that are digits and signs
    };
    for (const auto& [id, tag] : kPairs) {
        const std::string tagid = create(id.c_str(), tag.c_str());
        ASSERT_FALSE(tagid.empty()) << id;
        const parsed p = parse(tagid);
        EXPECT_EQ(p.code, 0u) << tagid;
        EXPECT_EQ(p.id, id);
        EXPECT_EQ(p.tag, tag);
    }
}

// Texts whose length a marker cannot carry are refused, not cut.
TEST_F(TagIds, CreateRefusesWhatTheFormatCannotFrame) {
    qvsl_test::error_capture capture({15});
    const std::string long_id(QVSL_TAGID_MAX_ID_LENGTH + 1, '1');
    const std::string long_tag(QVSL_TAGID_MAX_TAG_LENGTH + 1, 'a');
    create(long_id.c_str(), "ab", kInvalidArg);
    create("1", long_tag.c_str(), kInvalidArg);
    create("", "ab", kInvalidArg);
    create("1", "", kInvalidArg);
    create(nullptr, "ab", kInvalidArg);
    create("1", nullptr, kInvalidArg);
    EXPECT_EQ(qvsl_tagid_create("1", "ab", nullptr), kInvalidArg);
    EXPECT_EQ(capture.codes(), (std::vector<qvsl_error_code>(7, kInvalidArg)));
    EXPECT_EQ(capture.all().front().source, "qvsl_tagid");
}

TEST_F(TagIds, ParseAcceptsTheOlderPrefixAndAnyCase) {
    // "1Z1" brings a leading field framed by a "Y" marker ("V": 3 characters).
    for (const char* text : {"3kx3N36U12345U12Tab12P5", "31Z1V999N36U12345U12Tab12P5", "31z1YN36U12345U12Tab12P5",
                             "3KX3N36U12345U12Tab12", "3KX3N36U12345U12Tab12P5 and what follows"}) {
        const parsed p = parse(text);
        EXPECT_EQ(p.code, 0u) << text;
        EXPECT_EQ(p.id, "12345") << text;
        EXPECT_EQ(p.tag, "ab12") << text;
    }
}

TEST_F(TagIds, ParseRefusesMalformedTagIds) {
    qvsl_test::error_capture capture({15});
    // Where the id runs past the end, U asks for 5 characters and only 1234 is left; in the last
    // row V asks for 3 and finds 99.
    static constexpr const char* kMalformed[] = {
        "3KX3N36U12345U12Tab1gP5",  // a letter beyond f in the tag
        "3KX3N36U12",               // 10 characters
        "2KX3N36U12345U12Tab12P5",  // prefix length not 3
        "4KX3N36U12345U12Tab12P5",
        "3KY3N36U12345U12Tab12P5",  // unknown prefix
        "3KX3N36U12345U12Tab1",     // the tag runs past the end
        "3KX3N36U1234",             // the id runs past the end
        "3KX3N36ZU12Tab12P5",       // an empty id
        "3KX3N36U12345U12XP5",      // an empty tag
        "3KX3]36U12345U12Tab12P5",  // a marker above its letter
        "31Z1V99",                  // the old leading field runs past the end
    };
    for (const char* text : kMalformed) EXPECT_EQ(parse(text).code, kInvalidFormat) << text;
    // One report for each text, compared before the calls below so that theirs cannot count.
    EXPECT_EQ(capture.codes(), (std::vector<qvsl_error_code>(std::size(kMalformed), kInvalidFormat)));

    char* id = nullptr;
    EXPECT_EQ(qvsl_tagid_parse("", &id, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_tagid_parse(nullptr, &id, nullptr), kInvalidArg);
}

// The parser takes at most 255 bytes; a longer text is refused, not cut.
TEST_F(TagIds, ParseRefusesTextsLongerThan255Bytes) {
    std::string text = "3KX3N36U12345U12Tab12P5";
    // The tag id has 23 characters and the padding after it is ignored, so length alone decides:
    // 255 bytes parse, 256 do not.
    text.resize(255, '#');
    EXPECT_EQ(parse(text).code, 0u);
    text.push_back('#');
    EXPECT_EQ(parse(text).code, kInvalidFormat);
}

TEST_F(TagIds, ParseGivesOnlyWhatIsAsked) {
    char* tag = nullptr;
    ASSERT_EQ(qvsl_tagid_parse("3KX3N36U12345U12Tab12P5", nullptr, &tag), 0u);
    EXPECT_STREQ(tag, "ab12");
    qvsl_string_free(tag);
    // With both out pointers null the call only tells whether the text is well formed.
    EXPECT_EQ(qvsl_tagid_parse("3KX3N36U12345U12Tab12P5", nullptr, nullptr), 0u);
}

TEST_F(TagIds, OutOfMemoryGivesNothingOut) {
    char* id = nullptr;
    char* tag = nullptr;
    // The finished id copy must be held back when the tag's fails, so the caller never gets half a
    // result.
    qvsl_memory_fail_after(1);  // the id's copy succeeds, the tag's fails
    EXPECT_EQ(qvsl_tagid_parse("3KX3N36U12345U12Tab12P5", &id, &tag), kNoMemory);
    qvsl_memory_fail_after(0);
    EXPECT_EQ(qvsl_tagid_create("1", "f", &id), kNoMemory);
    qvsl_memory_fail_after(-1);
    EXPECT_EQ(id, nullptr);
    EXPECT_EQ(tag, nullptr);
}

// A plain TEST, so no fixture starts the package. A start left open elsewhere would let create
// succeed, hence the assert on the count.
TEST(TagIdsUninitialized, CreateNeedsTheUtilityPackageButParseAndSplitDoNot) {
    qvsl_test::error_capture capture({15});
    ASSERT_EQ(qvsl_utils_init_count(), 0u);
    char* text = nullptr;
    EXPECT_EQ(qvsl_tagid_create("1", "f", &text), kNotInitialized);
    EXPECT_TRUE(capture.codes().empty());  // the initialization check does not report
    EXPECT_EQ(qvsl_tagid_parse("3KX3N41Y1U17WfP1", &text, nullptr), 0u);
    EXPECT_STREQ(text, "1");
    qvsl_string_free(text);
    uint32_t number = 0;
    EXPECT_EQ(qvsl_tagid_split("1+a+b", &number, nullptr, nullptr), 0u);
    EXPECT_EQ(number, 1u);
}

// The number comes from the digits before the first plus, so 7x gives 7 and no digits give 0. The
// middle ends at the second plus, and everything after it is the last part, further plus signs
// included.
TEST(TagIdSplit, NumberMiddleAndLast) {
    static constexpr struct {
        const char* text;
        uint32_t number;
        const char* middle;
        const char* last;
    } kRows[] = {
        {"123+ABC+DEF+G", 123, "ABC", "DEF+G"},
        {"+a+b", 0, "a", "b"},
        {"12++", 12, "", ""},
        {"7x+mid+", 7, "mid", ""},
    };
    for (const auto& r : kRows) {
        uint32_t number = 99;
        char* middle = nullptr;
        char* last = nullptr;
        ASSERT_EQ(qvsl_tagid_split(r.text, &number, &middle, &last), 0u) << r.text;
        EXPECT_EQ(number, r.number);
        EXPECT_STREQ(middle, r.middle);
        EXPECT_STREQ(last, r.last);
        qvsl_string_free(middle);
        qvsl_string_free(last);
    }
}

TEST(TagIdSplit, FailuresResetTheOutValues) {
    qvsl_test::error_capture capture({15});
    // Two plus signs are required, so 123+ABC is malformed.
    static constexpr std::pair<const char*, qvsl_error_code> kRows[] = {
        {"123+ABC", kInvalidFormat}, {"123", kInvalidFormat}, {"", kInvalidArg}, {nullptr, kInvalidArg}};
    for (const auto& [text, code] : kRows) {
        uint32_t number = 99;
        // Neither null nor usable: the call must overwrite this value without reading or freeing
        // it.
        char* middle = reinterpret_cast<char*>(1);
        char* last = reinterpret_cast<char*>(1);
        EXPECT_EQ(qvsl_tagid_split(text, &number, &middle, &last), code);
        EXPECT_EQ(number, 0u);
        EXPECT_EQ(middle, nullptr);
        EXPECT_EQ(last, nullptr);
    }
    EXPECT_EQ(capture.codes().size(), 4u);

    uint32_t number = 99;
    char* middle = nullptr;
    char* last = nullptr;
    qvsl_memory_fail_after(1);  // the middle's copy succeeds, the last's fails
    EXPECT_EQ(qvsl_tagid_split("1+a+b", &number, &middle, &last), kNoMemory);
    qvsl_memory_fail_after(-1);
    // The number 1 was readable, yet the failed copy sets it back to 0 along with both strings.
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(middle, nullptr);
    EXPECT_EQ(last, nullptr);
}
