// The XML package's entry points: life cycle, initialization checks, error
// reports and timing records.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "qvsl_log.h"
#include "qvsl_memory.h"
#include "qvsl_string.h"
#include "qvsl_time.h"
#include "qvsl_xml.h"
#include "xml_test_support.h"

namespace {

// One call of the error hook; the message and its arguments are not kept.
struct reported {
    std::string source;
    qvsl_error_code code;
};
// The hooks receive no user pointer, so what they record has to live at file scope. SetUp empties
// both lists, which keeps the tests independent of their order.
std::vector<reported> g_errors;

struct logged {
    std::string source;
    uint32_t package;
    uint32_t level;
    std::string text;
};
std::vector<logged> g_lines;

// The code is handed back unchanged, so recording an error does not alter it.
qvsl_error_code error_hook(uint32_t, const char* source, qvsl_error_code code, const char*, ...) {
    g_errors.push_back({source, code});
    return code;
}

void log_hook(uint32_t, const char* source, uint32_t package, uint32_t level, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    // The arguments are valid only during this call, so the line is formatted now and stored as
    // text. A line of 512 characters or more would be cut and still terminated.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_lines.push_back({source, package, level, text});
}

std::vector<std::string> split(const std::string& line) {
    // Starting with one empty field means a line with n separators gives n + 1 fields, the last
    // one empty when the line ends in a separator. The timing records end that way.
    std::vector<std::string> fields(1);
    for (char c : line) {
        if (c == '|') fields.emplace_back();
        else fields.back() += c;
    }
    return fields;
}

class XmlPackage : public ::testing::Test {
protected:
    void SetUp() override {
        g_errors.clear();
        g_lines.clear();
        qvsl_error_hook = error_hook;
        qvsl_log_package_flags[QVSL_PKG_MICROXML] = QVSL_LOG_LEVEL_ERROR;
    }
    // Tests may finish with the package still initialized; the loop gives back the references they
    // left. Because a failed ASSERT returns from the function, a shutdown that reports an error
    // cannot make it spin forever.
    void TearDown() override {
        while (qvsl_xml_init_count() != 0) ASSERT_EQ(qvsl_xml_shutdown(), 0u);
        qvsl_error_hook = nullptr;
        qvsl_log_hook = nullptr;
        // Clears the flags of all packages, as a test may set more than the one SetUp chose; the
        // parse error test also sets those of QVSL_PKG_HDO.
        for (uint32_t& word : qvsl_log_package_flags) word = 0;
    }
};

}  // namespace

TEST_F(XmlPackage, LifeCycleHoldsItsDependencies) {
    // The counts are compared with what they were before, not with zero, so the test holds even if
    // something else already uses these packages.
    const uint32_t memory_before = qvsl_memory_init_count();
    const uint32_t string_before = qvsl_string_init_count();
    const uint32_t time_before = qvsl_time_init_count();
    EXPECT_EQ(qvsl_xml_shutdown(), QVSL_NOT_INITIALIZED);
    ASSERT_EQ(qvsl_xml_initialize(), 0u);
    const uint32_t memory_held = qvsl_memory_init_count();
    const uint32_t string_held = qvsl_string_init_count();
    // Memory and string are only required to rise, while time must rise by exactly one. The values
    // held here are then the reference for the second initialize and the first shutdown, neither
    // of which may change them.
    EXPECT_GT(memory_held, memory_before);
    EXPECT_GT(string_held, string_before);
    EXPECT_EQ(qvsl_time_init_count(), time_before + 1);
    ASSERT_EQ(qvsl_xml_initialize(), 0u);  // a second reference only counts
    EXPECT_EQ(qvsl_xml_init_count(), 2u);
    EXPECT_EQ(qvsl_memory_init_count(), memory_held);
    EXPECT_EQ(qvsl_xml_shutdown(), 0u);
    EXPECT_EQ(qvsl_string_init_count(), string_held);
    EXPECT_EQ(qvsl_xml_shutdown(), 0u);  // the last one lets the dependencies go
    EXPECT_EQ(qvsl_memory_init_count(), memory_before);
    EXPECT_EQ(qvsl_string_init_count(), string_before);
    EXPECT_EQ(qvsl_time_init_count(), time_before);
    EXPECT_EQ(qvsl_xml_shutdown(), QVSL_NOT_INITIALIZED);
}

TEST_F(XmlPackage, ParseUnescapeAndRenderNeedTheInitializedPackage) {
    xmltest::recorder r;
    EXPECT_EQ(qvsl_xml_parse_str("<a/>", xmltest::record_event, &r), 0x900C0007u);
    // The refusal comes before any parsing, so the callback has not run.
    EXPECT_TRUE(r.events.empty());
    char* out = nullptr;
    uint32_t capacity = 0;
    EXPECT_EQ(qvsl_xml_unescape("&lt;", 4, &out, &capacity), 0x900C0007u);
    xmltest::element_ptr e(qvsl_xml_element_create("e", "x"));  // building needs no package
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(qvsl_xml_render(e.get(), 1, 1, 1), nullptr);
    // The two reports come from parse and unescape; render signals its refusal by the null pointer
    // alone.
    ASSERT_EQ(g_errors.size(), 2u);  // render has no code to report
    EXPECT_EQ(g_errors[0].source, "qvsl_xml_glue");
    EXPECT_EQ(g_errors[0].code, 0x900C0007u);

    ASSERT_EQ(qvsl_xml_initialize(), 0u);
    EXPECT_EQ(qvsl_xml_parse_str("<a/>", xmltest::record_event, &r), 0u);
    EXPECT_EQ(r.events, (std::vector<std::string>{"S:a", "E:a/>"}));
    // A null buffer with capacity 0 asks the package to allocate. Afterwards capacity is the
    // decoded length without the terminator, here 1 for a single character, and the caller frees
    // the buffer.
    EXPECT_EQ(qvsl_xml_unescape("&lt;", 4, &out, &capacity), 0u);
    EXPECT_STREQ(out, "<");
    EXPECT_EQ(capacity, 1u);
    qvsl_xml_free(out);
    char* text = qvsl_xml_render(e.get(), 1, 1, 1);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<e>x</e>\n");
    qvsl_xml_free(text);
    EXPECT_EQ(qvsl_xml_render(nullptr, 1, 1, 1), nullptr);
    EXPECT_EQ(qvsl_xml_free(nullptr), 0u);
}

TEST_F(XmlPackage, ParseErrorsAreReportedByTheEntryPoint) {
    ASSERT_EQ(qvsl_xml_initialize(), 0u);
    xmltest::recorder r;
    EXPECT_EQ(qvsl_xml_parse_str("", xmltest::record_event, &r), 0x900C0001u);
    EXPECT_EQ(qvsl_xml_parse_str(nullptr, xmltest::record_event, &r), 0x900C0001u);
    EXPECT_EQ(qvsl_xml_parse_str("<a>", xmltest::record_event, &r), 0x900C0122u);
    // The end tag does not match either, but the missing callback is found first, so the result is
    // the argument code and not a syntax error.
    EXPECT_EQ(qvsl_xml_parse_str("<a></b>", nullptr, &r), 0x900C0001u);
    ASSERT_EQ(g_errors.size(), 4u);
    for (const reported& e : g_errors) EXPECT_EQ(e.source, "qvsl_xml_glue");
    EXPECT_EQ(g_errors[2].code, 0x900C0122u);

    // A callback's own error is passed on (and reported under its own package).
    g_errors.clear();
    // SetUp enables error reports for the XML package alone. The callback's code belongs to
    // another package, whose bit is needed for its report to reach the hook.
    qvsl_log_package_flags[QVSL_PKG_HDO] = QVSL_LOG_LEVEL_ERROR;
    xmltest::recorder stopping;
    stopping.stop_at = 1;
    stopping.stop_code = 0x90110002;
    EXPECT_EQ(qvsl_xml_parse_str("<a/>", xmltest::record_event, &stopping), 0x90110002u);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0].code, 0x90110002u);

    char small[2];
    char* given = small;
    uint32_t capacity = sizeof small;
    // Three characters need four bytes with the terminator, and the buffer offers two.
    EXPECT_EQ(qvsl_xml_unescape("abc", 3, &given, &capacity), 0x900C0008u);
}

TEST_F(XmlPackage, TimingRecordsOnlyWithTheTimingBit) {
    ASSERT_EQ(qvsl_xml_initialize(), 0u);
    xmltest::element_ptr e(qvsl_xml_element_create("e", "x"));
    xmltest::recorder r;
    qvsl_log_hook = log_hook;

    // Hook set, TIMING off: nothing.
    EXPECT_EQ(qvsl_xml_parse_str("<a/>", xmltest::record_event, &r), 0u);
    qvsl_xml_free(qvsl_xml_render(e.get(), 0, 0, 0));
    EXPECT_TRUE(g_lines.empty());

    // The bit is added with an or, so the error level from SetUp stays on beside it.
    qvsl_log_package_flags[QVSL_PKG_MICROXML] |= QVSL_LOG_LEVEL_TIMING;
    EXPECT_EQ(qvsl_xml_parse_str("<a/>", xmltest::record_event, &r), 0u);
    // A parse that fails leaves a record as well, carrying its code in the fifth field.
    EXPECT_EQ(qvsl_xml_parse_str("<a>", xmltest::record_event, &r), 0x900C0122u);
    char* text = qvsl_xml_render(e.get(), 0, 0, 0);  // "<e>x</e>"
    ASSERT_NE(text, nullptr);
    qvsl_xml_free(text);

    ASSERT_EQ(g_lines.size(), 3u);
    for (const logged& line : g_lines) {
        EXPECT_EQ(line.source, "qvsl_xml_glue");
        EXPECT_EQ(line.package, 12u);
        EXPECT_EQ(line.level, 0x1000u);
    }
    // "%s|%10u|%s|%u|0x%08X|%s": the elapsed time is right-aligned in ten columns.
    const std::vector<std::vector<std::string>> expected = {
        {"CNT", "xml parse str", "5", "0x00000000", ""},
        {"CNT", "xml parse str", "4", "0x900C0122", ""},
        {"CNT", "xml render", "9", "0x00000000", ""},
    };
    // The size column counts one byte more than the text: the four-character document gives 5, the
    // three-character one 4, and the eight characters rendered give 9.
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::vector<std::string> fields = split(g_lines[i].text);
        ASSERT_EQ(fields.size(), 6u) << g_lines[i].text;
        EXPECT_EQ(fields[0], expected[i][0]);
        // The largest 32-bit value, 4294967295, has ten digits, so the padded number is ten
        // characters wide however long the call took.
        EXPECT_EQ(fields[1].size(), 10u) << g_lines[i].text;
        // The first character that is not a space must also be the first digit, which allows
        // nothing but spaces as padding.
        EXPECT_EQ(fields[1].find_first_not_of(' '), fields[1].find_first_of("0123456789")) << g_lines[i].text;
        EXPECT_EQ(fields[2], expected[i][1]);
        EXPECT_EQ(fields[3], expected[i][2]);
        EXPECT_EQ(fields[4], expected[i][3]);
        EXPECT_EQ(fields[5], expected[i][4]);
    }

    // Render without a document: size 0.
    g_lines.clear();
    // Makes the next allocation fail, so render returns null. The setting outlasts the call, and
    // the -1 below turns it off again for whatever runs later.
    qvsl_memory_fail_after(0);
    EXPECT_EQ(qvsl_xml_render(e.get(), 0, 0, 0), nullptr);
    qvsl_memory_fail_after(-1);
    ASSERT_EQ(g_lines.size(), 1u);
    // The search starts at the separator after the elapsed time, the one field whose value cannot
    // be known.
    EXPECT_NE(g_lines[0].text.find("|xml render|0|0x00000000|"), std::string::npos) << g_lines[0].text;
}
