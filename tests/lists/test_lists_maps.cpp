// The list-name table and the language map: the code's tables against the
// copies typed apart under tests/data, every lookup, and the language codes
// against ISO 639-2 as Debian's iso-codes lists it.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "error_capture.h"
#include "qvsl_lists.h"
#include "qvsl_lists_maps.h"

namespace {

// Tests compare the whole 32-bit code, upper half included, so a lookup that returned just the low
// digit would fail them.
constexpr qvsl_error_code kInvalidArg = 0x90170001u;
constexpr qvsl_error_code kNotFound = 0x90170003u;
constexpr qvsl_error_code kNotInitialized = 0x90170007u;

// A file of this machine, as a Windows program under wine names it.
std::string host_path(const std::string& path) {
#ifdef _WIN32
    // Wine by default maps drive Z: to the root of the host's file system, so an absolute host
    // path needs just this prefix: /a/b becomes Z:/a/b.
    return "Z:" + path;
#else
    return path;
#endif
}

// The lines of a tab-separated file, comments left out, each split at tabs.
std::vector<std::vector<std::string>> read_tsv(const std::string& name) {
    // EXPECT rather than ASSERT, because ASSERT returns without a value and gtest allows it in
    // void functions only. A file that can't be opened therefore marks the test failed and yields
    // an empty vector, which callers have to cope with.
    std::ifstream in(host_path(std::string(QVSL_TEST_DATA_DIR) + "/" + name));
    EXPECT_TRUE(in.is_open()) << name;
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(in, line);) {
        // A comment counts as one only when # is the first character; a # further along is data.
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream split(line);
        // An empty field between two tabs is kept, but getline yields nothing after a tab that
        // ends the line: "a\t\tb" gives three fields, "a\t" gives one. The column counts checked
        // by the tests rely on this.
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        lines.push_back(fields);
    }
    return lines;
}

// The data files write a null key as "-", so a null pointer has to be turned into the same text
// before comparing. An empty string stays empty and thus differs from null.
std::string text_or_none(const char* text) { return text == nullptr ? "-" : text; }

// Each test gets one initialize paired with one shutdown. A fatal failure in SetUp makes gtest
// skip the test body. The pairing matters beyond this fixture: the package test further down
// asserts that the init count is back at zero.
class ListsMaps : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qvsl_lists_initialize(), 0u); }
    void TearDown() override { EXPECT_EQ(qvsl_lists_shutdown(), 0u); }
};

TEST_F(ListsMaps, NameTableMatchesTheTypedCopyRowByRow) {
    const auto lines = read_tsv("lists_name_table.tsv");
    const auto table = qvsl::lists::name_table();
    ASSERT_EQ(table.size(), 47u);
    // Counts data lines across all types, while row restarts with each type; the file is thus
    // expected to list the rows in table order.
    size_t line = 0;
    for (size_t type = 0; type < table.size(); ++type) {
        const auto& entry = table[type];
        for (size_t row = 0; row < entry.rows.size(); ++row, ++line) {
            // Stops the test before lines[line] reads past the end when the file has fewer rows
            // than the code. The opposite case, surplus rows in the file, is caught after the
            // loops.
            ASSERT_LT(line, lines.size()) << entry.type_key;
            const auto& fields = lines[line];
            ASSERT_EQ(fields.size(), 7u) << "line " << line;
            SCOPED_TRACE(entry.type_key + std::string(" row ") + std::to_string(row + 1));
            // The type column counts from 0 and the row column from 1, so the first row of the
            // table reads 0 and 1 in the file.
            EXPECT_EQ(fields[0], std::to_string(type));
            EXPECT_EQ(fields[1], entry.type_key);
            EXPECT_EQ(fields[2], std::to_string(row + 1));
            EXPECT_EQ(fields[3], entry.rows[row].list_name);
            EXPECT_EQ(fields[4], text_or_none(entry.rows[row].region_key));
            EXPECT_EQ(fields[5], text_or_none(entry.rows[row].descriptor_key));
            EXPECT_EQ(fields[6], entry.rows[row].descriptive_name);
        }
    }
    EXPECT_EQ(line, lines.size()) << "the typed copy has rows the code lacks";
}

TEST_F(ListsMaps, LanguageMapMatchesTheTypedCopy) {
    const auto lines = read_tsv("lists_languages.tsv");
    const auto pairs = qvsl::lists::language_pairs();
    ASSERT_EQ(pairs.size(), 86u);
    // Equal sizes have to be certain before the loop, which indexes both sequences with the same
    // i. Order is compared as well as content.
    ASSERT_EQ(lines.size(), pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        ASSERT_EQ(lines[i].size(), 2u);
        EXPECT_EQ(lines[i][0], pairs[i].code) << i;
        EXPECT_EQ(lines[i][1], pairs[i].id) << i;
    }
}

// Every row's list name, looked up backward, answers the first row that has
// it: its own row unless an earlier one shares the name.
TEST_F(ListsMaps, ReverseLookupOfEveryListNameAnswersItsFirstRow) {
    const auto lines = read_tsv("lists_name_table.tsv");
    std::set<std::string> seen;
    for (const auto& fields : lines) {
        ASSERT_EQ(fields.size(), 7u);
        // insert reports false for a name already seen. Such a row is skipped because the lookup
        // would answer the earlier row, whose keys may differ from this row's.
        if (!seen.insert(fields[3]).second) continue;
        const char *type = nullptr, *region = nullptr, *descriptor = nullptr, *descriptive = nullptr;
        ASSERT_EQ(qvsl_lists_maps_info_get(fields[3].c_str(), &type, &region, &descriptor, &descriptive), 0u)
            << fields[3];
        // The left side is a plain pointer, but the std::string on the right makes this a
        // comparison of text. Region and descriptor may be null and so go through text_or_none
        // first.
        EXPECT_EQ(type, fields[1]);
        EXPECT_EQ(text_or_none(region), fields[4]) << fields[3];
        EXPECT_EQ(text_or_none(descriptor), fields[5]) << fields[3];
        EXPECT_EQ(descriptive, fields[6]);
    }
    EXPECT_EQ(seen.size(), 75u);  // 86 rows: 8 genre rows and 3 video-genre rows repeat a name
}

TEST_F(ListsMaps, ReverseLookupIgnoresCaseAndTakesOptionalOutputs) {
    const char *type = nullptr, *region = nullptr, *descriptor = nullptr, *descriptive = nullptr;
    ASSERT_EQ(qvsl_lists_maps_info_get("genres-us-detailed", &type, &region, &descriptor, &descriptive), 0u);
    EXPECT_STREQ(type, "list_type_genres");
    EXPECT_STREQ(region, "list_region_us");
    EXPECT_STREQ(descriptor, "list_desc_detailed");
    EXPECT_STREQ(descriptive, "Genres_Music_Detailed");

    // An output that isn't wanted may be null. region still holds list_region_us from the call
    // before, so the new value shows that this call wrote it.
    ASSERT_EQ(qvsl_lists_maps_info_get("GENRES-GLOBAL-DETAILED", nullptr, &region, &descriptor, nullptr), 0u);
    EXPECT_STREQ(region, "list_region_global");
    EXPECT_STREQ(descriptor, "list_desc_detailed");
    ASSERT_EQ(qvsl_lists_maps_info_get("Moods-QV-Default", &type, nullptr, nullptr, nullptr), 0u);
    EXPECT_STREQ(type, "list_type_moods");
}

// A null region or descriptor means that the caller names none, which is not the same as accepting
// any.
struct forward_case {
    const char* type;
    const char* region;
    const char* descriptor;
    const char* expected;  // nullptr: not found
};

TEST_F(ListsMaps, ForwardLookupTakesTheFirstMatchingRow) {
    // The cases pin down the matching rule: a key that a row lacks accepts whatever is asked,
    // while a key that a row has must be asked for, ignoring case. So for eras with neither key,
    // the legacy and macro rows don't match and ERAS-DEFAULT answers. Order decides between
    // several matches: genres with Japan and device must reach the JP row before the device row
    // that has no region.
    const forward_case cases[] = {
        {"LIST_TYPE_MOODS", nullptr, nullptr, "MOODS-QV-DEFAULT"},
        {"list_type_moods", "list_region_japan", "list_desc_detailed", "MOODS-QV-DEFAULT"},
        {"list_type_eras", nullptr, "list_desc_legacy", "ERAS"},
        {"list_type_eras", nullptr, nullptr, "ERAS-DEFAULT"},
        {"list_type_eras", nullptr, "list_desc_macro", "ERAS-DEFAULT-MACRO"},
        {"list_type_eras", "list_region_us", "LIST_DESC_MACRO", "ERAS-DEFAULT-MACRO"},
        {"list_type_genres", "list_region_us", "list_desc_simplified", "GENRES-US-SIMPLIFIED"},
        {"list_type_genres", "List_Region_Us", nullptr, "GENRES-US-DETAILED"},
        // No regional row without descriptor for Korea: the last row answers.
        {"list_type_genres", "list_region_korea", nullptr, "GENRES-GLOBAL-DETAILED"},
        {"list_type_genres", "list_region_korea", "list_desc_simplified", "GENRES-KOREA-SIMPLIFIED"},
        {"list_type_genres", nullptr, nullptr, "GENRES-GLOBAL-DETAILED"},
        {"list_type_genres", "list_region_europe", "list_desc_v1_v2", "GENRES-V1-TO-V2"},
        {"list_type_genres", nullptr, "list_desc_v1_v2", "GENRES-V1-TO-V2"},
        {"list_type_genres", "list_region_japan", "list_desc_device", "GENRES-DEFAULT-JP-DEVICE"},
        {"list_type_genres", "list_region_us", "list_desc_device", "GENRES-DEFAULT-DEVICE"},
        {"list_type_genres", "list_region_mars", nullptr, "GENRES-GLOBAL-DETAILED"},
        // Every type ends with a row of neither, which answers the rest.
        {"list_type_genres", nullptr, "list_desc_unknown", "GENRES-GLOBAL-DETAILED"},
        {"list_type_genres_video", "list_region_us", nullptr, "GENRES-VIDEO-US-DETAILED"},
        {"list_type_artist_types", nullptr, "list_desc_legacy", "ARTISTTYPES"},
        {"list_type_artist_types", nullptr, "list_desc_macro", "ARTISTTYPES-DEFAULT"},
        {"list_type_unknown", nullptr, nullptr, nullptr},
        {"list_type_genre", nullptr, nullptr, nullptr},  // a prefix of a key is not the key
    };
    for (const forward_case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + text_or_none(c.region) + " " + text_or_none(c.descriptor));
        // A recognisable start value shows that a failed lookup leaves the output alone, which a
        // null start value could not tell from a lookup that clears it.
        const char* name = "untouched";
        const qvsl_error_code code = qvsl_lists_maps_name_get(c.type, c.region, c.descriptor, &name);
        if (c.expected == nullptr) {
            EXPECT_EQ(code, kNotFound);
            EXPECT_STREQ(name, "untouched");
        } else {
            ASSERT_EQ(code, 0u);
            EXPECT_STREQ(name, c.expected);
        }
        // The same query through the second entry point has to give the same code and, when found,
        // the same name.
        const char* through_engine = nullptr;
        EXPECT_EQ(qvsl_lists_name_lookup(c.type, c.region, c.descriptor, &through_engine), code);
        if (c.expected != nullptr) {
            EXPECT_STREQ(through_engine, c.expected);
        }
    }
}

// A row without region and descriptor answers any region and descriptor, so
// each single-row type is found whatever is asked.
TEST_F(ListsMaps, ForwardLookupFindsEveryTypeWithoutRegionOrDescriptor) {
    const auto lines = read_tsv("lists_name_table.tsv");
    std::string last_type;
    for (const auto& fields : lines) {
        // Comparing with the previous type is enough to visit each type once, since the rows of a
        // type stand together in the file.
        if (fields[1] == last_type) continue;
        last_type = fields[1];
        const char* name = nullptr;
        EXPECT_EQ(qvsl_lists_maps_name_get(fields[1].c_str(), nullptr, nullptr, &name), 0u) << fields[1];
    }
}

TEST_F(ListsMaps, LookupErrorsAreReportedFromTheModule) {
    // Set up ahead of the first failing call, since the check below expects all six codes in call
    // order.
    qvsl_test::error_capture errors({QVSL_PKG_LISTS});
    const char* name = nullptr;
    EXPECT_EQ(qvsl_lists_maps_name_get(nullptr, nullptr, nullptr, &name), kInvalidArg);
    EXPECT_EQ(qvsl_lists_maps_name_get("", nullptr, nullptr, &name), kInvalidArg);
    EXPECT_EQ(qvsl_lists_maps_name_get("list_type_moods", nullptr, nullptr, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_lists_maps_name_get("list_type_nothing", nullptr, nullptr, &name), kNotFound);
    EXPECT_EQ(qvsl_lists_maps_info_get(nullptr, nullptr, nullptr, nullptr, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_lists_maps_info_get("NO-SUCH-LIST", nullptr, nullptr, nullptr, nullptr), kNotFound);
    EXPECT_EQ(errors.codes(), (std::vector<qvsl_error_code>{kInvalidArg, kInvalidArg, kInvalidArg, kNotFound,
                                                             kInvalidArg, kNotFound}));
    for (const auto& r : errors.all()) EXPECT_EQ(r.source, "qvsl_lists_maps");
}

TEST_F(ListsMaps, LanguageLookupsGoBothWays) {
    for (const auto& fields : read_tsv("lists_languages.tsv")) {
        const char* id = nullptr;
        const char* code = nullptr;
        ASSERT_EQ(qvsl_lists_language_id_from_code(fields[0].c_str(), &id), 0u) << fields[0];
        EXPECT_EQ(id, fields[1]);
        ASSERT_EQ(qvsl_lists_language_code_from_id(fields[1].c_str(), &code), 0u) << fields[1];
        EXPECT_EQ(code, fields[0]);
    }
    const char* text = nullptr;
    // Codes are matched without regard to case, and ids are passed and returned as decimal text,
    // not as integers.
    ASSERT_EQ(qvsl_lists_maps_language_id_get("ENG", &text), 0u);
    EXPECT_STREQ(text, "1");
    ASSERT_EQ(qvsl_lists_maps_language_code_get("86", &text), 0u);
    EXPECT_STREQ(text, "qte");
    // One map holds both directions, so either lookup finds either key.
    ASSERT_EQ(qvsl_lists_maps_language_id_get("13", &text), 0u);
    EXPECT_STREQ(text, "qtb");
    ASSERT_EQ(qvsl_lists_maps_language_code_get("Qtb", &text), 0u);
    EXPECT_STREQ(text, "13");
}

TEST_F(ListsMaps, LanguageLookupRefusesWhatTheMapLacks) {
    qvsl_test::error_capture errors({QVSL_PKG_LISTS});
    const char* text = "untouched";
    // These are near misses. 0 and 87 lie just outside the ids 1 to 86; "01" shows that ids are
    // compared as text and not as numbers; " eng" that blanks aren't trimmed; "en" and "english"
    // that neither a shortened nor a lengthened code matches.
    for (const char* absent : {"xyz", "0", "87", "01", " eng", "en", "english"})
        EXPECT_EQ(qvsl_lists_maps_language_id_get(absent, &text), kNotFound) << absent;
    EXPECT_EQ(qvsl_lists_maps_language_code_get("", &text), kInvalidArg);
    EXPECT_EQ(qvsl_lists_maps_language_code_get(nullptr, &text), kInvalidArg);
    EXPECT_EQ(qvsl_lists_maps_language_id_get("eng", nullptr), kInvalidArg);
    EXPECT_STREQ(text, "untouched");
    // Seven absent keys plus three invalid calls, each reported once.
    EXPECT_EQ(errors.codes().size(), 10u);
}

// Uses TEST and not the fixture, because the fixture would already have initialized the package.
TEST(ListsMapsPackage, LanguageLookupNeedsThePackage) {
    ASSERT_EQ(qvsl_lists_init_count(), 0u);
    const char* text = nullptr;
    EXPECT_EQ(qvsl_lists_maps_language_id_get("eng", &text), kNotInitialized);
    EXPECT_EQ(qvsl_lists_language_code_from_id("1", &text), kNotInitialized);
    EXPECT_EQ(qvsl_lists_name_lookup("list_type_moods", nullptr, nullptr, &text), kNotInitialized);
    ASSERT_EQ(qvsl_lists_initialize(), 0u);
    EXPECT_EQ(qvsl_lists_language_code_from_id("1", &text), 0u);
    EXPECT_EQ(qvsl_lists_shutdown(), 0u);
    // The first shutdown balances the single initialize; this one is surplus and must be refused.
    // Its result is the bare value 7, without the upper half that kNotInitialized carries.
    EXPECT_EQ(qvsl_lists_shutdown(), 7u);
}

// The codes outside the local-use range qaa-qtz are ISO 639-2 bibliographic
// codes: the B code where ISO gives one, else the single code.
TEST(ListsMapsIso, LanguageCodesAreIso639BibliographicCodes) {
    // This test works without initializing the package: it reads language_pairs() directly and
    // makes no lookup call.
    std::ifstream in(host_path(QVSL_ISO_639_2_JSON));
    ASSERT_TRUE(in.is_open()) << QVSL_ISO_639_2_JSON << " (Debian's iso-codes package)";
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string json = whole.str();

    // Each entry is one {...} object; read its alpha_3 and bibliographic codes.
    std::set<std::string> bibliographic;
    size_t entries = 0;
    // Returns the quoted value that follows a key, or an empty string if the object lacks the key.
    // In "alpha_3": "deu" it finds the key, then the colon after it, then the quotes on either
    // side of deu. It expects a string value without escaped quotes, which holds for language
    // codes.
    const auto field = [](const std::string& object, const std::string& name) -> std::string {
        const std::string key = "\"" + name + "\"";
        size_t at = object.find(key);
        if (at == std::string::npos) return {};
        at = object.find('"', object.find(':', at + key.size()) + 1);
        return object.substr(at + 1, object.find('"', at + 1) - at - 1);
    };
    // The search starts at 1 to step over the brace that opens the whole document. Each object is
    // taken to end at the next closing brace, so entries must be flat, and none may hold a brace
    // inside a string.
    for (size_t open = json.find('{', 1); open != std::string::npos; open = json.find('{', open + 1)) {
        const std::string object = json.substr(open, json.find('}', open) - open);
        const std::string alpha3 = field(object, "alpha_3");
        if (alpha3.empty()) continue;
        ++entries;
        const std::string b = field(object, "bibliographic");
        // German has alpha_3 deu and bibliographic ger, so ger goes in and deu doesn't. English
        // has the single code eng, which goes in as it is.
        bibliographic.insert(b.empty() ? alpha3 : b);
    }
    // If the scan found few or no entries, the comparison below would report nearly every code as
    // missing; stopping here points at the input instead.
    ASSERT_GT(entries, 400u) << "the file lists ISO 639-2";

    // The final check wants exactly the two withdrawn codes, so it fails if another code is
    // missing and also if either of these turns up in the ISO list.
    std::set<std::string> missing;
    for (const auto& pair : qvsl::lists::language_pairs()) {
        const std::string code = pair.code;
        // String order equals alphabetical order for three lower-case letters, so the two
        // comparisons cover the local-use range; qtb and qte, for example, are passed over here.
        if (code >= "qaa" && code <= "qtz") continue;
        if (!bibliographic.count(code)) missing.insert(code);
    }
    // ISO withdrew the Serbo-Croatian codes scc (Serbian) and scr (Croatian)
    // in 2008 for srp and hrv; the service still speaks them.
    EXPECT_EQ(missing, (std::set<std::string>{"scc", "scr"}));
}

}  // namespace
