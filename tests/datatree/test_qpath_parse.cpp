// The path scanner and compiler: each path of the language, and the paths the
// system itself evaluates, compile to the steps they mean; malformed and too
// deeply nested paths are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qvsl_hdo_qpath_parse.h"
#include "qpath_system_paths.h"
#include "qvsl_memory.h"

namespace {

using qvsl::qpath::cut;
using qvsl::qpath::program;

constexpr qvsl_error_code kInvalidPath = 0x90110366;
constexpr qvsl_error_code kNoMemory = 0x90110002;

struct parse_case {
    const char* path;
    qvsl_error_code code;
    const char* compiled;  // qvsl::qpath::describe of the program
};

// clang-format off
const std::vector<parse_case> kParseCases = {
    // Steps of each kind.
    {"TITLE", 0, "TITLE"},
    {"$DISPLAY", 0, "$DISPLAY"},
    {"@ID", 0, "@ID"},
    {"%ORD", 0, "%ORD"},
    {"\"official\"", 0, "'official'"},
    {"'CONTRIBUTOR'", 0, "'CONTRIBUTOR'"},
    {"7", 0, "'7'"},
    {"007", 0, "'7'"},
    {"+12x", 0, "'12'"},
    {" 5", 0, "'5'"},
    {"3000000000", 0, "'-1294967296'"},  // read unsigned, written back as "%d" writes it
    {"0", 0, "0"},            // not above 0: a name
    {"-3", 0, "-3"},
    {"/ALBUM", 0, "/ALBUM"},
    {"//ALBUM", 0, "/ALBUM"},
    {"A//B///C/", 0, "A/B/C"},
    {"RANGE/$START", 0, "RANGE/$START"},
    {"TUI/@TYPE", 0, "TUI/@TYPE"},
    {"$DURATION/@UNITS", 0, "$DURATION/@UNITS"},
    // Ordinal groups.
    {"XID(%ORD)/$IDSTR", 0, "XID/(%ORD)/$IDSTR"},
    {"ROLE(%ORD)/@BILLING", 0, "ROLE/(%ORD)/@BILLING"},
    {"$PHONETIC(%ORD)", 0, "$PHONETIC/(%ORD)"},
    {"VIDEO_SECTION/FEATURE(2)", 0, "VIDEO_SECTION/FEATURE/('2')"},
    {"A(/$N)/B", 0, "A/(/$N)/B"},   // a climb inside a group stays in it
    {"A(B", kInvalidPath, ""},
    {"(2)", 0, "('2')"},
    // Predicates.
    {"GENRE[@PRIMARY=\"Y\"]/@ID", 0, "GENRE/[@PRIMARY = 'Y']/@ID"},
    {"CREDIT[PARTICIPATION/@ID=\"7\"]/NAME/$DISPLAY", 0, "CREDIT/[PARTICIPATION/@ID = '7']/NAME/$DISPLAY"},
    {"TRACK[$ORD=/$TRACK_MATCHED(%ORD)]", 0, "TRACK/[$ORD = /$TRACK_MATCHED/(%ORD)]"},
    {"MEDIA_OBJECT[@TYPE=%MEDIA_TYPE][TUI/$ID=%MATCH_TUI]", 0,
     "MEDIA_OBJECT/[@TYPE = %MEDIA_TYPE]/[TUI/$ID = %MATCH_TUI]"},
    {"IDRELATION[$OBJECT_TYPE='SEASON']", 0, "IDRELATION/[$OBJECT_TYPE = 'SEASON']"},
    {"$DATE[@TYPE=\"a/b]\"]", 0, "$DATE/[@TYPE = 'a/b']/']'"},  // quotes do not hide a ']'
    {"A[B=]", 0, "A/[B]"},
    {"A[=B]", kInvalidPath, ""},
    {"A[]", kInvalidPath, ""},
    {"A[B", kInvalidPath, ""},
    {"A[B]]C", 0, "A/[B]/C"},
    {"A[B]C", 0, "A/[B]/C"},
    {"A[\"x\"/B]", kInvalidPath, ""},   // a literal must be last
    {"A[%V/B]", 0, "A/[%V]"},          // what follows a variable is ignored
    // Absence: a leading '!' stays with the step it negates.
    {"CREDIT[![PARTICIPATION|ROLE]]", 0, "CREDIT/[!{[{PARTICIPATION | ROLE}]}]"},
    {"CREDIT[![PARTICIPATION|ROLE]]/NAME[[!@TYPE]|[@TYPE=\"official\"]]/$DISPLAY", 0,
     "CREDIT/[!{[{PARTICIPATION | ROLE}]}]/NAME/[{[!{@TYPE}] | [@TYPE = 'official']}]/$DISPLAY"},
    {"TITLE[!@TYPE]/$DISPLAY", 0, "TITLE/[!{@TYPE}]/$DISPLAY"},
    {"AV_WORK[!SEASON]", 0, "AV_WORK/[!{SEASON}]"},
    {"CREDIT[AV_WORK/!SERIES]", 0, "CREDIT/[AV_WORK/!{SERIES}]"},
    {"!!A", 0, "!{!{A}}"},
    {"!", kInvalidPath, ""},
    // Alternatives and conjunctions.
    {"PARTICIPATION|ROLE/@ID", 0, "{PARTICIPATION | ROLE}/@ID"},
    {"GENRE[@PRIMARY=\"Y\"][[!@VERSION]|[@VERSION=\"1\"]]/@ID", 0,
     "GENRE/[@PRIMARY = 'Y']/[{[!{@VERSION}] | [@VERSION = '1']}]/@ID"},
    {"A&B|C", 0, "{A & B | C}"},
    {"[P] | [Q]", 0, "{[P] | [Q]}"},
    {"[P] &  [Q]/X", 0, "{[P] & [Q]}/X"},
    {"A||B", 0, "{A | B}"},
    {"A|B(2)", 0, "{A | B}/('2')"},
    {"[[A|B]]|[C]", 0, "{[[{A | B}]] | [C]}"},  // a part's own alternatives stay whole
    {"[P]|Q", kInvalidPath, ""},
    {"[P] & ", kInvalidPath, ""},
    {"A|", kInvalidPath, ""},
    // Empty paths.
    {"", kInvalidPath, ""},
    {"/", kInvalidPath, ""},
    {"///", kInvalidPath, ""},
    {"$", kInvalidPath, ""},
    {"@", kInvalidPath, ""},
    {"%", kInvalidPath, ""},
};
// clang-format on

std::string compiled(const char* path, qvsl_error_code* code) {
    program p;
    *code = p.compile(path);
    return *code == 0 ? qvsl::qpath::describe(p) : std::string();
}

TEST(QpathParse, CompilesEachFormOfTheLanguage) {
    for (const parse_case& c : kParseCases) {
        qvsl_error_code code = 0;
        const std::string text = compiled(c.path, &code);
        EXPECT_EQ(code, c.code) << c.path;
        EXPECT_EQ(text, c.compiled) << c.path;
    }
}

TEST(QpathParse, EverySystemPathCompiles) {
    for (const char* path : qpathtest::kSystemPaths) {
        program p;
        EXPECT_EQ(p.compile(path), 0u) << path;
    }
}

TEST(QpathParse, ScannerCutsStepsAsTheLanguageDefines) {
    struct scan_case {
        const char* path;
        const char* step;
        const char* rest;
        bool compound;
    };
    const scan_case cases[] = {
        {"NAME[P]/X", "NAME", "[P]/X", false},
        {"[P]/X", "[P]", "X", false},
        {"NAME(2)/X", "NAME", "(2)/X", false},
        {"(2)/X", "(2)", "X", false},
        {"[P] | [Q]", "[P] | [Q]", "", true},
        {"//A|B/C", "A|B", "C", true},
        {"![A|B]]", "![A|B]", "", false},  // a stray ']' after a step is passed over
        {"A)B", "A", "B", false},
    };
    for (const scan_case& c : cases) {
        const std::string_view path = c.path;
        cut out{};
        ASSERT_EQ(qvsl::qpath::cut_step(path, 0, out), 0u) << c.path;
        EXPECT_EQ(path.substr(out.begin, out.end - out.begin), c.step) << c.path;
        EXPECT_EQ(path.substr(out.rest), c.rest) << c.path;
        EXPECT_EQ(out.compound, c.compound) << c.path;
    }
}

// Nothing is held in a buffer of fixed size: names, predicate halves and
// compound parts of any length come through whole.
TEST(QpathParse, LongStepsPredicatesAndPartsAreKeptWhole) {
    const std::string name(5000, 'N');
    const std::string value(300, 'v');
    const std::string path = name + "[@" + name + "=\"" + value + "\"]/" + name + "|$" + name;
    qvsl_error_code code = 0;
    EXPECT_EQ(compiled(path.c_str(), &code),
              name + "/[@" + name + " = '" + value + "']/{" + name + " | $" + name + "}");
    EXPECT_EQ(code, 0u);
}

// An application's key is evaluated as a path: nesting and length are capped
// so that neither compiling nor evaluating can exhaust the stack.
TEST(QpathParse, DepthIsCapped) {
    const uint32_t cap = qvsl::qpath::kMaxDepth;
    auto nested = [](const char* open, const char* close, uint32_t levels) {
        std::string path;
        for (uint32_t i = 0; i < levels; ++i) path += open;
        path += "X";
        for (uint32_t i = 0; i < levels; ++i) path += close;
        return path;
    };
    auto steps = [](uint32_t count) {
        std::string path = "A";
        for (uint32_t i = 1; i < count; ++i) path += "/A";
        return path;
    };
    qvsl_error_code code = 0;
    // The deepest accepted: every bracket, '!' and step is one level.
    (void)compiled(nested("[", "]", cap - 1).c_str(), &code);
    EXPECT_EQ(code, 0u);
    (void)compiled(nested("[", "]", cap).c_str(), &code);
    EXPECT_EQ(code, kInvalidPath);
    (void)compiled(steps(cap).c_str(), &code);
    EXPECT_EQ(code, 0u);
    (void)compiled(steps(cap + 1).c_str(), &code);
    EXPECT_EQ(code, kInvalidPath);
    (void)compiled((std::string(cap, '!') + "A").c_str(), &code);
    EXPECT_EQ(code, kInvalidPath);
    (void)compiled(nested("A(", ")", 100000).c_str(), &code);
    EXPECT_EQ(code, kInvalidPath);
    (void)compiled(nested("[", "]", 1000000).c_str(), &code);
    EXPECT_EQ(code, kInvalidPath);
    // Steps inside a predicate count on top of the steps before it.
    (void)compiled((steps(cap - 2) + "[" + steps(2) + "]").c_str(), &code);
    EXPECT_EQ(code, kInvalidPath);
}

TEST(QpathParse, OutOfMemoryWhileGrowingIsReported) {
    std::string path = "A";
    for (int i = 0; i < 100; ++i) path += "/A" + std::to_string(i);
    for (int32_t successes = 0;; ++successes) {
        program p;
        qvsl_memory_fail_after(successes);
        const qvsl_error_code code = p.compile(path);
        qvsl_memory_fail_after(-1);
        if (code == 0) {
            EXPECT_GT(successes, 0);
            break;
        }
        ASSERT_EQ(code, kNoMemory);
    }
}

}  // namespace
