// Phonetic transcriptions: the spoken-language and substitution tables, the
// substitution itself, the three-stage selection with its markers, and the
// reads of the transcription keys, over tests/data/qvsp_map/phonetic.xml.
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "log_capture.h"
#include "map_test_support.h"
#include "qvsl_memory.h"

namespace {

using map_test::node_ptr;

// A missing thing has two codes here: a read past the last transcription answers the warning
// kSoftNotFound, while supplying rules for an unlisted pair answers the error kNotFound. Checks
// that do not pin the exact code go through qvsp::map::is_not_found.
constexpr qvsl_error_code kInvalidArg = QVSP_MAP_ERROR_INVALID_ARG;
constexpr qvsl_error_code kNoMemory = QVSP_MAP_ERROR_NO_MEMORY;
constexpr qvsl_error_code kNotFound = QVSP_MAP_ERROR_NOT_FOUND;
constexpr qvsl_error_code kSoftNotFound = QVSP_MAP_WARNING_NOT_FOUND;
constexpr qvsl_error_code kNoLanguage = QVSP_MAP_WARNING_NO_TRANSCRIPTION_LANG;

// The Portuguese pair, the one text with several rules.
constexpr char kPortugueseRules[] = "6_~\ta_~\n@\t6\nO_~\to_~\nR\t4\n";

// Parses the tree afresh for each test, because a selection writes into it: mapped TRANSCRIPTION
// values are added and a marker is set. On a shared tree, a later test would read the marker of an
// earlier one instead of running the stages.
class Lexovo : public map_test::map_fixture {
protected:
    void SetUp() override {
        map_fixture::SetUp();
        tree_ = map_test::parse(map_test::read_fixture("phonetic.xml"));
    }
    // Undoes SetUp in reverse: the tree is dropped while the base fixture is still set up.
    void TearDown() override {
        tree_.reset();
        map_fixture::TearDown();
    }

    // Test elements are either TITLE or NAME, so the id is tried on TITLE first and NAME is the
    // fallback: "portuguese" has no TITLE and ends as NAME[@ID="portuguese"].
    node_ptr element(const char* id) {
        const std::string match = std::string("[@ID=\"") + id + "\"]";
        const std::string title = "TITLE" + match;
        const bool is_title = map_test::count(tree_.get(), title.c_str()) > 0;
        return map_test::find(tree_.get(), (is_title ? title : "NAME" + match).c_str());
    }
    // The target borrows the node and both strings, so the node_ptr behind it has to outlive it. A
    // null or empty language skips the lookup and leaves both language fields empty, which is the
    // state of an object with no transcription language set.
    static qvsp_lexovo_target target(hdo_node* node, const char* language) {
        const char* spoken = "";
        if (language != nullptr && *language != '\0') {
            EXPECT_EQ(_sdkmgr_lexovo_lang_id_get(language, &spoken), 0u);
        }
        return {node, language != nullptr ? language : "", spoken};
    }
    // Folds a failure into the text "code N", so one string comparison checks either a value or an
    // expected code. Ordinals count from 1.
    static std::string value(const qvsp_lexovo_target& t, const char* key, uint32_t ordinal = 1) {
        const char* text = nullptr;
        const qvsl_error_code code = _sdkmgr_lexovo_get_value(&t, key, ordinal, &text);
        if (code != 0) return "code " + std::to_string(code);
        return text;
    }
    // Counts originals and mapped copies alike, whatever their language, so a rise shows that a
    // mapping wrote to the element: "portuguese" starts at 1 and goes to 2.
    static uint32_t transcriptions(hdo_node* node) {
        uint32_t n = 0;
        EXPECT_EQ(qvsl_hdo_value_count(node, "TRANSCRIPTION", &n), 0u);
        return n;
    }

    node_ptr tree_;
};

TEST_F(Lexovo, TablesMatchTheSeparateCopy) {
    std::ifstream in(QVSL_TEST_DATA_DIR "/qvsp_map_lexovo.tsv");
    ASSERT_TRUE(in.good());
    std::vector<std::pair<std::string, std::string>> spoken, rules;
    // Rows are three fields split at white space; any kind other than "spoken" lands in the rules.
    // File order is kept, and the loops below compare by index, so a reordered table fails as
    // surely as a changed one.
    for (std::string kind, a, b; in >> kind >> a >> b;) (kind == "spoken" ? spoken : rules).emplace_back(a, b);
    const auto languages = qvsp::lexovo::spoken_languages();
    // The sizes are asserted before the loops, since those index the file's rows with the table's
    // positions.
    ASSERT_EQ(languages.size(), 17u);
    ASSERT_EQ(spoken.size(), languages.size());
    for (size_t i = 0; i < languages.size(); ++i) {
        EXPECT_EQ(spoken[i].first, languages[i].code);
        EXPECT_EQ(spoken[i].second, languages[i].id);
        const char* id = nullptr;
        EXPECT_EQ(_sdkmgr_lexovo_lang_id_get(languages[i].code, &id), 0u);
        EXPECT_STREQ(id, languages[i].id);
    }
    const auto tables = qvsp::lexovo::rule_tables();
    ASSERT_EQ(tables.size(), 104u);
    ASSERT_EQ(rules.size(), tables.size());
    std::set<std::string> with_text;
    for (size_t i = 0; i < tables.size(); ++i) {
        EXPECT_EQ(rules[i].first, tables[i].from);
        EXPECT_EQ(rules[i].second, tables[i].to);
        const char* text = nullptr;
        const qvsl_error_code code = _sdkmgr_lexovo_map_table_get(tables[i].from, tables[i].to, &text);
        // A listed pair may have no rule text. The lookup then answers not found, the same as for
        // a pair that is not listed at all.
        if (tables[i].rules == nullptr) {
            EXPECT_TRUE(qvsp::map::is_not_found(code)) << tables[i].from << "_" << tables[i].to;
        } else {
            EXPECT_EQ(code, 0u);
            EXPECT_STREQ(text, tables[i].rules);
            // Collecting the pairs that have a text pins the set as a whole, so a text gained by
            // another pair fails the test even if the file and the table agree.
            with_text.insert(std::string(tables[i].from) + "_" + tables[i].to);
        }
    }
    // The only texts known; every other pair is skipped by the mapping.
    EXPECT_EQ(with_text, (std::set<std::string>{"10117_10119", "10098_10099"}));
}

TEST_F(Lexovo, LookupsAnswerTheirCodes) {
    const char* text = nullptr;
    EXPECT_TRUE(qvsp::map::is_not_found(_sdkmgr_lexovo_lang_id_get("usa_eng", &text)));  // keys keep their case
    EXPECT_EQ(_sdkmgr_lexovo_lang_id_get("USA_eng", nullptr), kInvalidArg);
    // This pair is listed but has no text yet, which is why the same pair can be given one below.
    EXPECT_TRUE(qvsp::map::is_not_found(_sdkmgr_lexovo_map_table_get("10048", "10119", &text)));
    // A pair that does not fit a key is not cut into one that does.
    EXPECT_TRUE(qvsp::map::is_not_found(_sdkmgr_lexovo_map_table_get("10117", "101190", &text)));
    EXPECT_EQ(qvsp_lexovo_test_rules_set("10119", "10117", "a\tb\n"), kNotFound);  // not a listed pair
    // A supplied text is seen by later lookups of the pair. If it outlived this test in the same
    // process, TablesMatchTheSeparateCopy would find a text where the table has none.
    EXPECT_EQ(qvsp_lexovo_test_rules_set("10048", "10119", "a\tb\n"), 0u);
    EXPECT_EQ(_sdkmgr_lexovo_map_table_get("10048", "10119", &text), 0u);
    EXPECT_STREQ(text, "a\tb\n");
}

// One substitution: rules holds lines of search text, tab, replacement and line feed, applied from
// the first line to the last.
struct mapping_case {
    const char* name;
    const char* rules;
    const char* input;
    const char* expected;
};

class LexovoMapping : public map_test::map_fixture, public ::testing::WithParamInterface<mapping_case> {};

// The result is a new string that the caller owns and gives back through qvsl_memory_free.
TEST_P(LexovoMapping, RulesApplyInOrderLeftToRightWithoutOverlap) {
    char* mapped = nullptr;
    ASSERT_EQ(_sdkmgr_lexovo_map_transcription(GetParam().rules, GetParam().input, &mapped), 0u);
    EXPECT_STREQ(mapped, GetParam().expected);
    EXPECT_EQ(qvsl_memory_free(mapped), 0u);
}

// Each rule runs over the whole result of the rule before it. In the first case 6_~ becomes a_~,
// then @ becomes 6, O_~ becomes o_~ and R becomes 4. With "aa" to "b", "aaa" gives "ba": the
// search goes on behind the match, and the single "a" left does not match. The growth case turns 3
// characters into 24. The case names become part of the test names, so they must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Rules, LexovoMapping,
    ::testing::Values(
        // "@" ends as "6", but a "6_~" of the input ends as "a_~" and is not turned again.
        mapping_case{"portuguese", kPortugueseRules, "Z@\"6_~w~O_~R", "Z6\"a_~w~o_~4"},
        mapping_case{"single", "T\ts\n", "\"TiTa", "\"sisa"},
        mapping_case{"empty_replacement_deletes", "a\t\n", "banana", "bnn"},
        mapping_case{"later_rules_see_earlier_results", "a\tb\nb\tc\n", "ab", "cc"},
        mapping_case{"no_overlap", "aa\tb\n", "aaa", "ba"},
        mapping_case{"replacement_text_is_not_searched_again", "a\taa\n", "aa", "aaaa"},
        mapping_case{"growth_beyond_twice_the_input", "a\txxxxxxxx\n", "aaa", "xxxxxxxxxxxxxxxxxxxxxxxx"},
        mapping_case{"spaces_and_dots_take_part", ". \t-\n", "a. b.c", "a-b.c"},
        mapping_case{"last_line_without_line_feed", "a\tb\nc\td", "ac", "bd"},
        mapping_case{"no_match", "q\tz\n", "abc", "abc"}),
    [](const ::testing::TestParamInfo<mapping_case>& info) { return std::string(info.param.name); });

TEST_F(Lexovo, SubstitutionRefusesMissingArgumentsAndRunsOutOfMemoryCleanly) {
    char source_text[] = "abc";
    char destination_text[4] = {};
    qvsp_lexovo_buffer source{source_text, sizeof source_text, 0};
    qvsp_lexovo_buffer destination{destination_text, sizeof destination_text, 0};
    // An empty search text would match at every position without moving forward, so it is refused.
    EXPECT_EQ(_sdkmgr_lexovo_replace_all(&source, &destination, "", "x"), kInvalidArg);
    EXPECT_EQ(_sdkmgr_lexovo_replace_all(&source, nullptr, "a", "x"), kInvalidArg);
    EXPECT_EQ(_sdkmgr_lexovo_replace_all(&source, &destination, "a", nullptr), kInvalidArg);
    char* mapped = nullptr;
    EXPECT_EQ(_sdkmgr_lexovo_map_transcription(nullptr, "a", &mapped), kInvalidArg);
    // fail_after(n) lets n allocations succeed and fails the next, so 0 to 3 hit the four
    // allocations one by one; -1 switches the failure off. With fewer allocations in the mapping
    // the last round would succeed and fail this test; a fifth one would need a further round.
    for (int32_t successes = 0; successes < 4; ++successes) {  // the copy of the rules, two buffers, the result
        qvsl_memory_fail_after(successes);
        EXPECT_EQ(_sdkmgr_lexovo_map_transcription(kPortugueseRules, "@@", &mapped), kNoMemory) << successes;
        qvsl_memory_fail_after(-1);
        EXPECT_EQ(mapped, nullptr);
    }
    // Fetched before the failure is switched on, so that the call under test is what meets it.
    node_ptr name = element("portuguese");
    qvsl_memory_fail_after(0);
    EXPECT_EQ(_sdkmgr_lexovo_add_mapped(name.get(), "@", 1, "10099", "10098", kPortugueseRules), kNoMemory);
    qvsl_memory_fail_after(-1);
    // The failed call left nothing half added: the element still has its one original.
    EXPECT_EQ(transcriptions(name.get()), 1u);
    EXPECT_EQ(_sdkmgr_lexovo_add_mapped(name.get(), "", 1, "10099", "10098", kPortugueseRules), kInvalidArg);
}

// The element already has a transcription in the wanted language, so nothing is mapped and the
// count stays at 1. Without a mapping there is no source language, hence the soft not-found for
// mapped_from; ordinal 2 is past the end and gets the same code.
TEST_F(Lexovo, StageOneUsesTheWantedLanguageAsItIs) {
    node_ptr title = element("native");
    const qvsp_lexovo_target t = target(title.get(), "ESP_spa");
    uint8_t has = 0;
    ASSERT_EQ(_sdkmgr_lexovo_count(&t, nullptr, &has), 0u);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(transcriptions(title.get()), 1u);
    EXPECT_EQ(value(t, "qvsdk_val_transcription"), "\"TiTa");
    EXPECT_EQ(value(t, "qvsdk_val_is_mapped"), "FALSE");
    EXPECT_EQ(value(t, "qvsdk_val_is_origin_lang"), "TRUE");
    EXPECT_EQ(value(t, "qvsdk_val_is_mispronunciation"), "FALSE");
    EXPECT_EQ(value(t, "qvsdk_val_mapped_from"), "code " + std::to_string(kSoftNotFound));
    EXPECT_EQ(value(t, "qvsdk_val_transcription", 2), "code " + std::to_string(kSoftNotFound));
}

// The element has a transcription in 10098 and none in the wanted 10099, and 10098 to 10099 is a
// pair with a built-in text. The mapped copy is stored beside the original, which makes two values
// on the element but one that matches the target.
TEST_F(Lexovo, StageTwoMapsFromTheLanguageOfOriginOnce) {
    node_ptr name = element("portuguese");
    const qvsp_lexovo_target t = target(name.get(), "BRA_por");
    uint8_t has = 0;
    ASSERT_EQ(_sdkmgr_lexovo_count(&t, nullptr, &has), 0u);
    EXPECT_EQ(has, 1);
    uint32_t matching = 0;
    ASSERT_EQ(_sdkmgr_lexovo_count_matching(&t, &matching), 0u);
    EXPECT_EQ(matching, 1u);
    EXPECT_EQ(value(t, "qvsdk_val_transcription"), "Z6\"a_~w~o_~4");
    EXPECT_EQ(value(t, "qvsdk_val_is_mapped"), "TRUE");
    EXPECT_EQ(value(t, "qvsdk_val_mapped_from"), "10098");
    EXPECT_EQ(value(t, "qvsdk_val_alphabet"), "X-SAMPA");
    EXPECT_EQ(value(t, "qvsdk_val_is_origin_lang"), "FALSE");
    EXPECT_EQ(value(t, "qvsdk_val_transcription_lang"), "BRA_por");
    // The same key with "!qvsp" gives the numeric id instead of the language code.
    EXPECT_EQ(value(t, "qvsdk_val_transcription_lang!qvsp"), "10099");
    // The marker makes a second preparation, by this or another object, a read.
    const char* marker = nullptr;
    // The marker is an attribute of the element named by the spoken-language id, so different
    // wanted languages are marked apart.
    ASSERT_EQ(qvsl_hdo_attribute_get(name.get(), "10099", &marker), 0u);
    EXPECT_STREQ(marker, "Y");
    ASSERT_EQ(_sdkmgr_lexovo_count(&t, nullptr, &has), 0u);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(transcriptions(name.get()), 2u);
}

TEST_F(Lexovo, StageTwoWithoutARuleTextFallsBackToUsEnglish) {
    // Origin in Mexican Spanish: no pair from 10119 to 10117, so stage 3 maps
    // the US English transcription, once its rule text is supplied.
    node_ptr name = element("mexican");
    const qvsp_lexovo_target t = target(name.get(), "ESP_spa");
    // Starts at the opposite of the expected answer, so an output that is not written shows up.
    uint8_t has = 1;
    ASSERT_EQ(_sdkmgr_lexovo_count(&t, nullptr, &has), 0u);
    EXPECT_EQ(has, 0);  // no text for 10048_10117 either
    uint8_t flag = 1;
    // mark_get succeeds with a flag of 0: the marker exists and records that nothing was found,
    // which differs from having no marker.
    ASSERT_EQ(_sdkmgr_lexovo_mark_get(&t, nullptr, &flag), 0u);
    EXPECT_EQ(flag, 0);
    // The recorded "none" has to go first; with it in place the next count would answer from the
    // marker and not look at the new rule text.
    ASSERT_EQ(qvsl_hdo_attribute_delete(name.get(), "10117"), 0u);

    ASSERT_EQ(qvsp_lexovo_test_rules_set("10048", "10117", "z\ts\n"), 0u);
    ASSERT_EQ(_sdkmgr_lexovo_count(&t, nullptr, &has), 0u);
    EXPECT_EQ(has, 1);
    EXPECT_EQ(value(t, "qvsdk_val_transcription"), "ho\"seI");
    EXPECT_EQ(value(t, "qvsdk_val_mapped_from"), "10048");
}

// The two US English transcriptions are both mapped, the correct one as ordinal 1 and the
// mispronunciation as ordinal 2. The E of the second stays, as no rule names it. Two originals and
// two copies make the four values at the end.
TEST_F(Lexovo, StageThreeMapsBothPronunciationsFromUsEnglish) {
    ASSERT_EQ(qvsp_lexovo_test_rules_set("10048", "10119", "@\te\noU\to\n"), 0u);
    node_ptr title = element("us_only");
    const qvsp_lexovo_target t = target(title.get(), "MEX_spa");
    uint8_t has = 0;
    ASSERT_EQ(_sdkmgr_lexovo_count(&t, nullptr, &has), 0u);
    EXPECT_EQ(has, 1);
    uint32_t matching = 0;
    ASSERT_EQ(_sdkmgr_lexovo_count_matching(&t, &matching), 0u);
    EXPECT_EQ(matching, 2u);
    EXPECT_EQ(value(t, "qvsdk_val_transcription", 1), "he\"lo");
    EXPECT_EQ(value(t, "qvsdk_val_is_mispronunciation", 1), "FALSE");
    EXPECT_EQ(value(t, "qvsdk_val_transcription", 2), "hE\"lo");
    EXPECT_EQ(value(t, "qvsdk_val_is_mispronunciation", 2), "TRUE");
    EXPECT_EQ(value(t, "qvsdk_val_is_mapped", 2), "TRUE");
    EXPECT_EQ(value(t, "qvsdk_val_mapped_from", 2), "10048");
    EXPECT_EQ(transcriptions(title.get()), 4u);
}

TEST_F(Lexovo, MispronunciationsStopAtTheStageOfTheCorrectPass) {
    // A correct pass that answers at stage 1 keeps the mispronunciation pass
    // from mapping: it may not go beyond stage 1.
    ASSERT_EQ(qvsp_lexovo_test_rules_set("10048", "10119", "@\te\n"), 0u);
    node_ptr title = element("us_only");
    const qvsp_lexovo_target t = target(title.get(), "MEX_spa");
    // stage goes in as the furthest stage allowed and comes back as the one that answered, 0 for
    // none. The 7 in count shows that the call writes its zero. A rule text is in place, so the
    // limit alone holds the mapping back.
    uint32_t stage = 1, count = 7;
    ASSERT_EQ(_sdkmgr_lexovo_select(&t, 0, &stage, &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(stage, 0u);
    EXPECT_EQ(transcriptions(title.get()), 2u);
}

// A fruitless search is recorded too, as "N" under the id of USA_eng.
TEST_F(Lexovo, AnElementWithoutTranscriptionsIsMarkedNone) {
    node_ptr title = element("none");
    const qvsp_lexovo_target t = target(title.get(), "USA_eng");
    uint8_t has = 1;
    ASSERT_EQ(_sdkmgr_lexovo_count(&t, nullptr, &has), 0u);
    EXPECT_EQ(has, 0);
    const char* marker = nullptr;
    ASSERT_EQ(qvsl_hdo_attribute_get(title.get(), "10048", &marker), 0u);
    EXPECT_STREQ(marker, "N");
}

TEST_F(Lexovo, AMarkerWithAKeyLivesOnTheValueOfThatName) {
    node_ptr name = element("portuguese");
    const qvsp_lexovo_target t = target(name.get(), "BRA_por");
    uint8_t has = 0;
    ASSERT_EQ(_sdkmgr_lexovo_count(&t, "qvsdk_ctx_lexovo_data!official", &has), 0u);
    EXPECT_EQ(has, 1);
    // A null output turns the read into a test for presence: with a key, the element itself gets
    // no marker.
    EXPECT_TRUE(qvsp::map::is_not_found(qvsl_hdo_attribute_get(name.get(), "10099", nullptr)));
    hdo_value* marker = nullptr;
    // Values are indexed from 0 here, unlike the ordinals of _sdkmgr_lexovo_get_value. The value
    // comes with a reference, released below after flag has been compared.
    ASSERT_EQ(qvsl_hdo_value_get(name.get(), "qvsdk_ctx_lexovo_data!official", 0, &marker), 0u);
    const char* flag = nullptr;
    EXPECT_EQ(qvsl_hdo_value_attribute_get(marker, "10099", &flag), 0u);
    EXPECT_STREQ(flag, "Y");
    EXPECT_EQ(qvsl_hdo_value_release(marker), 0u);
    uint8_t read = 0;
    ASSERT_EQ(_sdkmgr_lexovo_mark_get(&t, "qvsdk_ctx_lexovo_data!official", &read), 0u);
    EXPECT_EQ(read, 1);
    // Markers under different keys are independent; a key with no value on the element is not
    // found, rather than a flag of 0.
    EXPECT_TRUE(qvsp::map::is_not_found(_sdkmgr_lexovo_mark_get(&t, "another_key", &read)));
}

TEST_F(Lexovo, WithoutATranscriptionLanguageNothingIsMappedAndReadsSaySo) {
    qvsl_test::log_capture log({QVSL_PKG_SDKMGR}, QVSL_LOG_LEVEL_WARNING);
    node_ptr name = element("portuguese");
    const qvsp_lexovo_target t = target(name.get(), nullptr);
    uint8_t has = 0;
    EXPECT_EQ(_sdkmgr_lexovo_count(&t, nullptr, &has), kNoLanguage);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text,
              "Need to specify transcription language before asking for a transcription count.");
    EXPECT_EQ(transcriptions(name.get()), 1u);
    // Drops the line of the count, so the emptiness check below speaks for the two reads alone.
    log.clear();
    const char* text = nullptr;
    EXPECT_EQ(_sdkmgr_lexovo_get_value(&t, "qvsdk_val_transcription", 1, &text), kNoLanguage);
    uint32_t matching = 0;
    EXPECT_EQ(_sdkmgr_lexovo_count_matching(&t, &matching), kNoLanguage);
    EXPECT_TRUE(log.lines().empty());  // the reads answer the code and write no line
    uint8_t flag = 0;
    EXPECT_EQ(_sdkmgr_lexovo_mark_get(&t, nullptr, &flag), kNoLanguage);
    // An element without transcriptions needs no language to answer none.
    node_ptr none = element("none");
    const qvsp_lexovo_target empty = target(none.get(), nullptr);
    EXPECT_EQ(_sdkmgr_lexovo_count(&empty, nullptr, &has), 0u);
    EXPECT_EQ(has, 0);
}

TEST_F(Lexovo, MissingArgumentsAreRefused) {
    uint8_t has = 0;
    uint32_t stage = 0, count = 0;
    EXPECT_EQ(_sdkmgr_lexovo_count(nullptr, nullptr, &has), kInvalidArg);
    const qvsp_lexovo_target t{nullptr, "USA_eng", "10048"};
    EXPECT_EQ(_sdkmgr_lexovo_count(&t, nullptr, &has), kInvalidArg);
    EXPECT_EQ(_sdkmgr_lexovo_select(&t, 1, &stage, &count), kInvalidArg);
    node_ptr title = element("native");
    const qvsp_lexovo_target good = target(title.get(), "ESP_spa");
    EXPECT_EQ(_sdkmgr_lexovo_select(&good, 1, &stage, nullptr), kInvalidArg);
    EXPECT_EQ(_sdkmgr_lexovo_count(&good, nullptr, nullptr), kInvalidArg);
    const char* text = nullptr;
    // Ordinal 0 is a wrong argument, whereas an ordinal past the end is a soft not-found.
    EXPECT_EQ(_sdkmgr_lexovo_get_value(&good, "qvsdk_val_transcription", 0, &text), kInvalidArg);
    // The ordinal is valid here, so it is the unknown key that is refused.
    EXPECT_EQ(_sdkmgr_lexovo_get_value(&good, "qvsdk_val_unknown", 1, &text), QVSP_MAP_ERROR_UNSUPPORTED);
}

}  // namespace
