// Path queries over small trees read from XML: what each path counts, which
// text it reads, which node or value it selects, and which code it answers.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qpath_system_paths.h"
#include "qvsl_hdo.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_memory.h"

namespace {

constexpr qvsl_error_code kInvalidArg = QVSL_HDO_ERROR_INVALID_ARG;
constexpr qvsl_error_code kNotFound = QVSL_HDO_WARNING_NOT_FOUND;
constexpr qvsl_error_code kBadOrdinal = QVSL_HDO_ERROR_NOT_FOUND;
constexpr qvsl_error_code kWrongHandle = QVSL_HDO_ERROR_WRONG_HANDLE;
constexpr qvsl_error_code kInvalidPath = QVSL_HDO_ERROR_INVALID_PATH;
// Any not-found warning: the tree's, the hash table's or the string map's.
constexpr qvsl_error_code kAnyNotFound = 0x3;

struct node_release {
    void operator()(hdo_node* node) const { EXPECT_EQ(qvsl_hdo_release(node), 0u); }
};
using node_ptr = std::unique_ptr<hdo_node, node_release>;

class Qpath : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qvsl_hdo_initialize(), 0u); }
    void TearDown() override { EXPECT_EQ(qvsl_hdo_shutdown(), 0u); }

    static node_ptr tree(const char* xml) {
        hdo_node* root = nullptr;
        EXPECT_EQ(qvsl_hdo_from_xml(xml, &root, nullptr), 0u) << xml;
        return node_ptr(root);
    }
    static node_ptr variables(const std::map<std::string, std::string>& values) {
        hdo_node* node = nullptr;
        EXPECT_EQ(qvsl_hdo_create(&node), 0u);
        for (const auto& [name, text] : values) {
            EXPECT_EQ(qvsl_hdo_value_add_text(node, name.c_str(), text.c_str(), 0, nullptr), 0u);
        }
        return node_ptr(node);
    }
};

bool code_matches(qvsl_error_code got, qvsl_error_code want) {
    return want == kAnyNotFound ? (!QVSL_IS_ERROR(got) && QVSL_CODE_PART(got) == 3) : got == want;
}

// A credit list, genres, tracks with a matched list, titles in languages.
constexpr const char* kAlbum = R"(<ALBUM>
<CREDIT ID="1"><NAME TYPE="official"><DISPLAY>Ann</DISPLAY></NAME></CREDIT>
<CREDIT ID="2"><ROLE ID="5" BILLING="lead"/><NAME><DISPLAY>Bob</DISPLAY></NAME></CREDIT>
<CREDIT ID="3"><PARTICIPATION ID="7"/><NAME TYPE="alias"><DISPLAY>Cy</DISPLAY></NAME></CREDIT>
<CREDIT ID="4"><NAME><DISPLAY>Dee</DISPLAY><DISPLAY>Dee2</DISPLAY></NAME></CREDIT>
<GENRE PRIMARY="N" ID="10"/><GENRE PRIMARY="Y" ID="11"/><GENRE PRIMARY="y" ID="12" VERSION="2"/>
<TRACK_MATCHED>2</TRACK_MATCHED><TRACK_MATCHED>3</TRACK_MATCHED>
<TRACK><ORD>1</ORD><T>a</T></TRACK><TRACK><ORD>2</ORD><T>b</T></TRACK><TRACK><ORD>3</ORD><T>c</T></TRACK>
<TITLE LANG="eng"><DISPLAY>E</DISPLAY></TITLE><TITLE LANG="ger"><DISPLAY>G</DISPLAY></TITLE><TITLE><DISPLAY>N</DISPLAY></TITLE>
<DURATION UNITS="ms">100</DURATION>
<XID><IDSTR>x1</IDSTR></XID><XID><IDSTR>x2</IDSTR></XID>
<MIX ID="m1"/><MIX ID="m2"/><MIX>v1</MIX><MIX>v2</MIX><MIX>v3</MIX>
</ALBUM>)";

struct query_case {
    const char* path;
    std::map<std::string, std::string> vars;  // none: no variables node
    uint32_t count;                           // what count answers (for code 0 of index 0)
    uint32_t index;
    qvsl_error_code code;  // of get_text at index
    const char* text;      // the text read (null: a null text)
};

// clang-format off
const std::vector<query_case> kCases = {
    // Named, value and attribute steps.
    {"CREDIT", {}, 4, 0, kNotFound, nullptr},                  // a node has no text
    {"CREDIT/@ID", {}, 4, 2, 0, "3"},
    {"CREDIT/@ID", {}, 4, 5, kAnyNotFound, nullptr},
    {"CREDIT/NAME/$DISPLAY", {}, 5, 4, 0, "Dee2"},
    {"$DURATION", {}, 1, 0, 0, "100"},
    {"$DURATION/@UNITS", {}, 1, 0, 0, "ms"},
    {"DURATION/@UNITS", {}, 1, 0, 0, "ms"},                     // no child: the value
    {"$CREDIT", {}, 0, 0, kAnyNotFound, nullptr},
    {"NOTHING", {}, 0, 0, kAnyNotFound, nullptr},
    {"CREDIT/@NOPE", {}, 0, 0, kAnyNotFound, nullptr},
    // Children first, then values of the same name, for reading as for counting.
    {"MIX", {}, 5, 2, 0, "v1"},
    {"MIX", {}, 5, 4, 0, "v3"},
    {"MIX", {}, 5, 5, kAnyNotFound, nullptr},
    {"MIX/@ID", {}, 2, 1, 0, "m2"},
    {"$MIX", {}, 3, 1, 0, "v2"},
    {"MIX(4)", {}, 0, 0, 0, "v2"},                             // counting never takes an ordinal
    // Leading slashes climb to the query's node.
    {"/CREDIT/@ID", {}, 4, 0, 0, "1"},
    {"//CREDIT/@ID", {}, 4, 1, 0, "2"},
    // Predicates; comparisons ignore ASCII case.
    {"GENRE[@PRIMARY=\"Y\"]/@ID", {}, 2, 0, 0, "11"},
    {"GENRE[@PRIMARY=\"Y\"]/@ID", {}, 2, 1, 0, "12"},
    {"GENRE[@PRIMARY=\"Y\"][[!@VERSION]|[@VERSION=\"1\"]]/@ID", {}, 1, 0, 0, "11"},
    {"GENRE[@PRIMARY='N']/@ID", {}, 1, 0, 0, "10"},
    {"CREDIT[PARTICIPATION/@ID=\"7\"]/NAME/$DISPLAY", {}, 1, 0, 0, "Cy"},
    {"CREDIT[ROLE]/ROLE/@BILLING", {}, 1, 0, 0, "lead"},
    {"CREDIT[@ID=%ID]/NAME/$DISPLAY", {{"ID", "2"}}, 1, 0, 0, "Bob"},
    {"CREDIT[@ID=2]/NAME/$DISPLAY", {}, 1, 0, 0, "Bob"},       // a number literal
    {"CREDIT[NAME/$DISPLAY=\"dee2\"]/@ID", {}, 1, 0, 0, "4"},  // any of L's texts
    {"CREDIT[@ID=/CREDIT(2)/@ID]/NAME/$DISPLAY", {}, 1, 0, 0, "Bob"},
    {"CREDIT[NAME/$DISPLAY]/@ID", {}, 4, 3, 0, "4"},
    {"CREDIT[NAME/@TYPE=\"\"]/@ID", {}, 0, 0, kAnyNotFound, nullptr},
    {"CREDIT[ROLE=\"x\"]", {}, 0, 0, kInvalidPath, nullptr},   // L without text compared
    // The system's absence test keeps credits that have neither child.
    {"CREDIT[![PARTICIPATION|ROLE]]/@ID", {}, 2, 0, 0, "1"},
    {"CREDIT[![PARTICIPATION|ROLE]]/@ID", {}, 2, 1, 0, "4"},
    {"CREDIT[PARTICIPATION|ROLE]/@ID", {}, 2, 1, 0, "3"},
    {"CREDIT/NAME[[!@TYPE]|[@TYPE=\"official\"]]/$DISPLAY", {}, 4, 1, 0, "Bob"},
    {"CREDIT[!NAME]", {}, 0, 0, kAnyNotFound, nullptr},
    {"CREDIT[ROLE&NAME]/@ID", {}, 1, 0, 0, "2"},
    // Variables with "*" and "!": "*" keeps every title (those without LANG
    // too), "!" on the right keeps the one without.
    {"TITLE[@LANG=%LANG]/$DISPLAY", {{"LANG", "GER"}}, 1, 0, 0, "G"},
    {"TITLE[@LANG=%LANG]/$DISPLAY", {{"LANG", "*"}}, 3, 2, 0, "N"},
    {"TITLE[@LANG=%LANG]/$DISPLAY", {{"LANG", "!"}}, 1, 0, 0, "N"},
    {"TITLE[@LANG=\"*\"]/$DISPLAY", {}, 3, 0, 0, "E"},
    {"TITLE[@LANG=\"!\"]/$DISPLAY", {}, 1, 0, 0, "N"},
    {"TITLE[@LANG=%LANG]/$DISPLAY", {{"LANG", "fre"}}, 0, 0, kAnyNotFound, nullptr},
    // Ordinals.
    {"XID(%ORD)/$IDSTR", {{"ORD", "2"}}, 0, 0, 0, "x2"},
    {"XID(%ORD)/$IDSTR", {{"ORD", "0"}}, 0, 0, kBadOrdinal, nullptr},
    {"XID(%ORD)/$IDSTR", {{"ORD", "two"}}, 0, 0, kBadOrdinal, nullptr},
    {"XID(%ORD)/$IDSTR", {{"ORD", "3"}}, 0, 0, kAnyNotFound, nullptr},
    {"XID(2)/$IDSTR", {}, 0, 0, 0, "x2"},
    {"XID(2)", {}, 0, 1, kNotFound, nullptr},                   // one match at most
    {"TRACK[$ORD=/$TRACK_MATCHED(%ORD)]/$T", {{"ORD", "1"}}, 1, 0, 0, "b"},
    {"TRACK[$ORD=/$TRACK_MATCHED(%ORD)]/$T", {{"ORD", "2"}}, 1, 0, 0, "c"},
    {"@ID(1)", {}, 0, 0, kInvalidPath, nullptr},
    // Alternatives take the first that succeeds.
    {"NOTHING|$DURATION", {}, 1, 0, 0, "100"},
    {"CREDIT(3)/ROLE|PARTICIPATION/@ID", {}, 0, 0, 0, "7"},
    // Variables and literals.
    {"%LANG", {{"LANG", "eng"}}, 1, 0, 0, "eng"},
    {"%NOPE", {{"LANG", "eng"}}, 0, 0, kInvalidPath, nullptr},
    {"CREDIT[@ID=%NOPE]", {}, 0, 0, kAnyNotFound, nullptr},      // an error on the right is no match
    {"\"abc\"", {}, 0, 0, kNotFound, nullptr},                   // a literal is never handed out
    {"[CREDIT]", {}, 0, 0, kNotFound, nullptr},                  // holds, but selects nothing
    {"\"abc\"/X", {}, 0, 0, kInvalidPath, nullptr},
    // Malformed paths and steps from a value.
    {"", {}, 0, 0, kInvalidPath, nullptr},
    {"CREDIT[", {}, 0, 0, kInvalidPath, nullptr},
    {"[A]|B", {}, 0, 0, kInvalidPath, nullptr},
    {"$DURATION/X", {}, 0, 0, kInvalidPath, nullptr},
    {"$DURATION/$X", {}, 0, 0, kInvalidArg, nullptr},
    {"$DURATION/[/X]", {}, 0, 0, kInvalidPath, nullptr},          // no climb from a value
};
// clang-format on

TEST_F(Qpath, CountsReadsAndAnswersAsTheLanguageDefines) {
    node_ptr album = tree(kAlbum);
    for (const query_case& c : kCases) {
        SCOPED_TRACE(std::string(c.path) + " index " + std::to_string(c.index));
        node_ptr vars = c.vars.empty() ? node_ptr() : variables(c.vars);
        const char* text = "unset";
        const qvsl_error_code code = qvsl_hdo_qpath_get_text(album.get(), c.path, vars.get(), c.index, &text);
        EXPECT_TRUE(code_matches(code, c.code)) << std::hex << code;
        if (code == 0) {
            if (c.text == nullptr) {
                EXPECT_EQ(text, nullptr);
            } else {
                EXPECT_STREQ(text, c.text);
            }
        }
        uint32_t count = 12345;
        const qvsl_error_code counted = qvsl_hdo_qpath_count(album.get(), c.path, vars.get(), &count);
        if (QVSL_IS_ERROR(c.code) && c.code != kBadOrdinal) {
            EXPECT_EQ(counted, c.code) << std::hex << counted;
        } else if (c.code != kBadOrdinal) {
            EXPECT_EQ(counted, 0u) << std::hex << counted;
            EXPECT_EQ(count, c.count);
        }
    }
}

// A value found below the start node is edited as it would be through its
// own node: in place when only that node holds it, copied into that node when
// another tree shares it.
TEST_F(Qpath, AValueFoundBelowTheStartNodeCanBeEdited) {
    auto xml = [](hdo_node* node) {
        char* text = nullptr;
        EXPECT_EQ(qvsl_hdo_to_xml(node, "R", 0, 0, &text), 0u);
        std::string out = text != nullptr ? text : "";
        EXPECT_EQ(qvsl_hdo_free_text(text), 0u);
        return out;
    };
    node_ptr root = tree("<R><A><X>1</X><X>2</X><X>3</X></A></R>");
    hdo_value* value = nullptr;
    ASSERT_EQ(qvsl_hdo_qpath_get_value(root.get(), "A/$X", nullptr, 1, &value), 0u);
    EXPECT_EQ(qvsl_hdo_value_set_text(value, "two"), 0u);
    EXPECT_EQ(qvsl_hdo_value_release(value), 0u);
    EXPECT_EQ(xml(root.get()), "<R><A><X>1</X><X>two</X><X>3</X></A></R>");

    hdo_node* copy = nullptr;
    ASSERT_EQ(qvsl_hdo_clone(root.get(), &copy, 1), 0u);
    node_ptr clone(copy);
    ASSERT_EQ(qvsl_hdo_qpath_get_value(clone.get(), "A/$X", nullptr, 0, &value), 0u);
    EXPECT_EQ(qvsl_hdo_value_set_text(value, "one"), 0u);
    const char* text = nullptr;
    EXPECT_EQ(qvsl_hdo_value_get_text(value, &text), 0u);
    EXPECT_STREQ(text, "one");
    EXPECT_EQ(qvsl_hdo_value_release(value), 0u);
    EXPECT_EQ(xml(clone.get()), "<R><A><X>two</X><X>3</X><X>one</X></A></R>");
    EXPECT_EQ(xml(root.get()), "<R><A><X>1</X><X>two</X><X>3</X></A></R>");
}

TEST_F(Qpath, SelectsNodesAndValuesWithAReferenceForTheCaller) {
    node_ptr album = tree(kAlbum);
    hdo_node* credit = nullptr;
    ASSERT_EQ(qvsl_hdo_qpath_get_node(album.get(), "CREDIT[![PARTICIPATION|ROLE]]", nullptr, 1, &credit), 0u);
    node_ptr held(credit);
    const char* id = nullptr;
    ASSERT_EQ(qvsl_hdo_attribute_get(credit, "ID", &id), 0u);
    EXPECT_STREQ(id, "4");
    // A query from the selected node climbs no further than that node.
    EXPECT_EQ(qvsl_hdo_qpath_get_text(credit, "/NAME/$DISPLAY", nullptr, 0, &id), 0u);
    EXPECT_STREQ(id, "Dee");

    hdo_value* value = nullptr;
    ASSERT_EQ(qvsl_hdo_qpath_get_value(album.get(), "CREDIT(2)/NAME/$DISPLAY", nullptr, 0, &value), 0u);
    const char* text = nullptr;
    EXPECT_EQ(qvsl_hdo_value_get_text(value, &text), 0u);
    EXPECT_STREQ(text, "Bob");
    EXPECT_EQ(qvsl_hdo_value_release(value), 0u);

    EXPECT_EQ(qvsl_hdo_qpath_get_node(album.get(), "$DURATION", nullptr, 0, &credit), kInvalidPath);
    EXPECT_EQ(qvsl_hdo_qpath_get_node(album.get(), "CREDIT/@ID", nullptr, 0, &credit), kInvalidPath);
    EXPECT_EQ(qvsl_hdo_qpath_get_value(album.get(), "CREDIT", nullptr, 0, &value), kInvalidPath);
    EXPECT_EQ(qvsl_hdo_qpath_get_value(album.get(), "$DURATION/@UNITS", nullptr, 0, &value), kInvalidPath);
    // A path that only holds, selecting nothing, has no node or value to give.
    for (const char* condition : {"[CREDIT]", "!NOTHING", "\"abc\""}) {
        EXPECT_EQ(qvsl_hdo_qpath_get_node(album.get(), condition, nullptr, 0, &credit), kInvalidPath) << condition;
        EXPECT_EQ(qvsl_hdo_qpath_get_value(album.get(), condition, nullptr, 0, &value), kInvalidPath) << condition;
    }
    EXPECT_TRUE(code_matches(qvsl_hdo_qpath_get_node(album.get(), "CREDIT", nullptr, 4, &credit), kAnyNotFound));
    // The match number index + 1 must not wrap into counting.
    EXPECT_EQ(qvsl_hdo_qpath_get_node(album.get(), "CREDIT", nullptr, 0xFFFFFFFEu, &credit), kNotFound);
    EXPECT_EQ(qvsl_hdo_qpath_get_node(album.get(), "CREDIT", nullptr, 0xFFFFFFFFu, &credit), kNotFound);

    // Releasing the album leaves the selected node's tree alive.
    album.reset();
    EXPECT_EQ(qvsl_hdo_qpath_get_text(held.get(), "NAME/$DISPLAY", nullptr, 1, &text), 0u);
    EXPECT_STREQ(text, "Dee2");
}

TEST_F(Qpath, ArgumentsAreChecked) {
    node_ptr album = tree(kAlbum);
    uint32_t count = 0;
    const char* text = nullptr;
    EXPECT_EQ(qvsl_hdo_qpath_count(nullptr, "A", nullptr, &count), kInvalidArg);
    EXPECT_EQ(qvsl_hdo_qpath_count(album.get(), nullptr, nullptr, &count), kInvalidArg);
    EXPECT_EQ(qvsl_hdo_qpath_count(album.get(), "A", nullptr, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_hdo_qpath_get_text(album.get(), "A", nullptr, 0, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_hdo_qpath_get_text(nullptr, "[", nullptr, 0, &text), kInvalidArg);
    uint32_t not_a_node[16] = {0x12345678u};
    EXPECT_EQ(qvsl_hdo_qpath_count(reinterpret_cast<hdo_node*>(not_a_node), "A", nullptr, &count), kWrongHandle);
    EXPECT_EQ(qvsl_hdo_qpath_count(album.get(), "A", reinterpret_cast<hdo_node*>(not_a_node), &count),
              kWrongHandle);
}

// Walking all the children of one name by index reads each once: the i-th
// child is reached from the one before, not from the first.
TEST_F(Qpath, WalksManyChildrenByIndex) {
    std::string xml = "<LIST><REV><LEVEL>3</LEVEL></REV>";
    constexpr uint32_t kItems = 20000;  // a large list document
    for (uint32_t i = 1; i <= kItems; ++i) xml += "<ITEM ID=\"" + std::to_string(i) + "\"><D>d</D></ITEM>";
    xml += "</LIST>";
    node_ptr list = tree(xml.c_str());
    uint32_t count = 0;
    ASSERT_EQ(qvsl_hdo_qpath_count(list.get(), "ITEM", nullptr, &count), 0u);
    ASSERT_EQ(count, kItems);
    for (uint32_t i = 0; i < kItems; ++i) {
        hdo_node* item = nullptr;
        ASSERT_EQ(qvsl_hdo_qpath_get_node(list.get(), "ITEM", nullptr, i, &item), 0u);
        const char* id = nullptr;
        ASSERT_EQ(qvsl_hdo_qpath_get_text(item, "@ID", nullptr, 0, &id), 0u);
        ASSERT_EQ(std::to_string(i + 1), id);
        ASSERT_EQ(qvsl_hdo_release(item), 0u);
    }
    const char* id = nullptr;
    ASSERT_EQ(qvsl_hdo_qpath_get_text(list.get(), "ITEM(%N)/@ID", variables({{"N", "15000"}}).get(), 0, &id), 0u);
    EXPECT_STREQ(id, "15000");
}

// Every path the system evaluates runs on a document shaped like a response
// without an error other than the ones its variables call for.
TEST_F(Qpath, SystemPathsEvaluate) {
    node_ptr album = tree(kAlbum);
    node_ptr vars = variables({{"ORD", "1"}, {"LANG", "*"}, {"SPOKEN_LANG", "*"}, {"TYPE", "*"},
                               {"MEDIA_TYPE", "AV_WORK"}, {"MATCH_TUI", "1"}, {"MISPRONUNCIATION", "*"},
                               {"SPOKEN_ID", "*"}, {"RESULT_IDX", "1"}, {"IDENT", "1"}});
    for (const char* path : qpathtest::kSystemPaths) {
        uint32_t count = 0;
        EXPECT_EQ(qvsl_hdo_qpath_count(album.get(), path, vars.get(), &count), 0u) << path;
        const char* text = nullptr;
        EXPECT_FALSE(QVSL_IS_ERROR(qvsl_hdo_qpath_get_text(album.get(), path, vars.get(), 0, &text))) << path;
    }
}

TEST_F(Qpath, RunningOutOfMemoryIsReported) {
    node_ptr album = tree(kAlbum);
    std::string path = "CREDIT";
    for (int i = 0; i < 40; ++i) path += "[@ID|NOPE" + std::to_string(i) + "]";
    for (int32_t successes = 0;; ++successes) {
        qvsl_memory_fail_after(successes);
        uint32_t count = 0;
        const qvsl_error_code code = qvsl_hdo_qpath_count(album.get(), path.c_str(), nullptr, &count);
        qvsl_memory_fail_after(-1);
        if (code == 0) {
            EXPECT_EQ(count, 4u);
            break;
        }
        ASSERT_EQ(code, QVSL_HDO_ERROR_NO_MEMORY);
    }
}

}  // namespace

namespace {

// The deepest paths the compiler accepts evaluate without exhausting the
// stack: nested predicates, nested absence tests and a long chain of steps.
TEST_F(Qpath, TheDeepestAcceptedPathsEvaluate) {
    node_ptr album = tree(kAlbum);
    const uint32_t levels = 255;  // one below the cap: the innermost step is a level too
    std::string brackets;
    for (uint32_t i = 0; i < levels; ++i) brackets += "[";
    brackets += "CREDIT";
    for (uint32_t i = 0; i < levels; ++i) brackets += "]";
    std::string absences = std::string(levels, '!') + "NOTHING";
    std::string steps = "CREDIT";
    for (uint32_t i = 1; i < levels; ++i) steps += "/[NAME]";
    for (const std::string& path : {brackets, absences, steps}) {
        uint32_t count = 0;
        EXPECT_EQ(qvsl_hdo_qpath_count(album.get(), path.c_str(), nullptr, &count), 0u) << path.substr(0, 40);
        const char* text = nullptr;
        EXPECT_FALSE(QVSL_IS_ERROR(qvsl_hdo_qpath_get_text(album.get(), path.c_str(), nullptr, 0, &text)));
    }
    uint32_t count = 0;
    EXPECT_EQ(qvsl_hdo_qpath_count(album.get(), steps.c_str(), nullptr, &count), 0u);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(qvsl_hdo_qpath_count(album.get(), (steps + "/[NAME]/[NAME]").c_str(), nullptr, &count), kInvalidPath);
}

// Nested predicates whose sides start again at the start node: each side is
// the same for every candidate, so it is evaluated once per query. Only the
// last A holds the innermost condition, so evaluated per candidate each level
// would try all ten A before it found it: 10^12 steps for twelve levels.
TEST_F(Qpath, SidesFromTheStartNodeAreEvaluatedOncePerQuery) {
    constexpr int kChildren = 10;
    constexpr int kLevels = 12;
    std::string xml = "<R>";
    for (int i = 1; i < kChildren; ++i) xml += "<A K=\"k\"><V>v</V></A>";
    node_ptr root = tree((xml + "<A K=\"k\"><C/><V>w</V></A></R>").c_str());
    auto nest = [](int levels, const std::string& innermost, const std::string& before, const std::string& after) {
        std::string inner = innermost;
        for (int level = 0; level < levels; ++level) inner = before + inner + after;
        return "A[" + inner + "]";
    };
    struct nested {
        std::string path;
        uint32_t count;
    };
    const nested cases[] = {
        {nest(kLevels, "C", "/A[", "]"), kChildren},
        // The left side of a comparison, and its right side.
        {nest(kLevels, "C", "/A[", "]/@K=\"k\""), kChildren},
        {nest(kLevels, "$V='w'", "$V=/A[", "]/$V"), 1},
        // Absence tests around them: an even number holds, an odd one does
        // not; only every other level must search all ten.
        {nest(2 * kLevels, "C", "![/A[", "]]"), kChildren},
        {nest(2 * kLevels + 1, "C", "![/A[", "]]"), 0},
    };
    for (const nested& c : cases) {
        uint32_t count = 99;
        EXPECT_EQ(qvsl_hdo_qpath_count(root.get(), c.path.c_str(), nullptr, &count), 0u) << c.path;
        EXPECT_EQ(count, c.count) << c.path;
    }
}

// One query takes at most a number of steps proportional to its tree times
// its path: a comparison of every B with every C costs the square of the
// entries, which past a few hundred of each exceeds that bound.
TEST_F(Qpath, AQueryPastItsStepBudgetAnswersAnInvalidPath) {
    auto pairs = [](int n) {
        std::string xml = "<R><X/>";
        for (int i = 0; i < n; ++i) xml += "<B>b" + std::to_string(i) + "</B><C>c" + std::to_string(i) + "</C>";
        return xml + "</R>";
    };
    node_ptr small = tree(pairs(100).c_str());
    uint32_t count = 99;
    EXPECT_EQ(qvsl_hdo_qpath_count(small.get(), "[$B=$C]", nullptr, &count), 0u);
    EXPECT_EQ(count, 0u);
    node_ptr big = tree(pairs(3000).c_str());
    EXPECT_EQ(qvsl_hdo_qpath_count(big.get(), "[$B=$C]", nullptr, &count), kInvalidPath);
    // The same comparison with both sides from the start node, each side
    // evaluated once per query: comparing the stored matches is work too.
    EXPECT_EQ(qvsl_hdo_qpath_count(big.get(), "X[/$B=/$C]", nullptr, &count), kInvalidPath);
    const char* text = nullptr;
    EXPECT_EQ(qvsl_hdo_qpath_get_text(big.get(), "[$B=$C]/$B", nullptr, 0, &text), kInvalidPath);
    // Cheap queries of the same tree are not touched by the bound.
    EXPECT_EQ(qvsl_hdo_qpath_count(big.get(), "$B", nullptr, &count), 0u);
    EXPECT_EQ(count, 3000u);
}

}  // namespace
