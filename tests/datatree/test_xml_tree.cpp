// Element trees and their rendering (golden texts).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qvsl_memory.h"
#include "qvsl_xml.h"
#include "xml_test_support.h"

namespace {

using xmltest::build;
using xmltest::element_ptr;
using xmltest::node;

// Checks element trees built through the C API, and the exact bytes their rendering gives. Trees
// come either from direct create, set and append calls or from a `node` description turned into
// elements by `build`, and the local `render` helper turns them into a string to compare with a
// golden text. The allocation-failure switch `qvsl_memory_fail_after` is state shared by the whole
// process: 0 makes the next allocation fail, n lets n succeed first, and -1 ends the failing. A
// test that arms it must disarm it before it goes on, or later allocations fail as well.
constexpr qvsl_error_code kInvalidArg = 0x900C0001;
constexpr qvsl_error_code kNoMemory = 0x900C0002;
// `element_data` answers this both for an element that holds text and for one created with zero
// bytes of data.
constexpr qvsl_error_code kNoData = 0x100C0003;

constexpr char kProlog[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";

// Renders through the package's work function; `flags` is "pin" for
// prolog, indent, newline (any subset).
std::string render(const qvsl_xml_element* element, const std::string& flags) {
    uint32_t length = 0;
    // The renderer hands over a buffer that the caller owns, so it is copied into a string and
    // then given back through `qvsl_xml_free`.
    char* text = qvsl::xml::render(*element, {flags.find('p') != std::string::npos, flags.find('i') != std::string::npos,
                                              flags.find('n') != std::string::npos},
                                   &length);
    if (text == nullptr) return "<null>";
    // Built from the reported length, because CDATA content may hold a zero byte that would end a
    // C string early. The terminator behind the text is checked separately and is not part of the
    // length.
    std::string result(text, length);
    EXPECT_EQ(text[length], '\0');
    qvsl_xml_free(text);
    return result;
}

// The temporary tree lives until the end of the full expression, so the raw pointer stays valid
// for the whole inner call.
std::string render(const node& tree, const std::string& flags) { return render(build(tree).get(), flags); }

// P holds a text and three children: A with a text, B empty, C with an empty child D.
node mixed_tree() {
    node d{"D"};
    node c{"C"};
    c.children = {d};
    node p{"P", "t"};
    p.children = {node{"A", "1"}, node{"B"}, c};
    return p;
}

}  // namespace

TEST(XmlElement, CreateKeepsNameAndContent) {
    EXPECT_EQ(qvsl_xml_element_create(nullptr, "x"), nullptr);
    EXPECT_EQ(qvsl_xml_element_create("", "x"), nullptr);
    EXPECT_EQ(qvsl_xml_element_create_data(nullptr, "x", 1), nullptr);
    // A null pointer is refused only together with a nonzero length; with length 0, further down,
    // it creates an empty element.
    EXPECT_EQ(qvsl_xml_element_create_data("d", nullptr, 1), nullptr);

    element_ptr text(qvsl_xml_element_create("e", "some text"));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(qvsl_xml_element_get_value(text.get()), "some text");
    const uint8_t* data = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(qvsl::xml::element_data(*text, &data, &length), kNoData);

    // Null and empty content are the same thing: no value to read, and a self-closing tag.
    for (const char* none : {static_cast<const char*>(nullptr), ""}) {
        element_ptr bare(qvsl_xml_element_create("e", none));
        ASSERT_NE(bare, nullptr);
        EXPECT_EQ(qvsl_xml_element_get_value(bare.get()), nullptr);
        EXPECT_EQ(render(bare.get(), ""), "<e/>");
    }

    // A zero byte in the middle and a byte above 0x7F show that data is measured by its given
    // length, here 4, and not by a terminator.
    const char bytes[] = {'a', '\0', 'b', '\xFF'};
    element_ptr binary(qvsl_xml_element_create_data("d", bytes, sizeof bytes));
    ASSERT_NE(binary, nullptr);
    EXPECT_EQ(qvsl_xml_element_get_value(binary.get()), nullptr);
    ASSERT_EQ(qvsl::xml::element_data(*binary, &data, &length), 0u);
    ASSERT_EQ(length, sizeof bytes);
    EXPECT_EQ(std::memcmp(data, bytes, sizeof bytes), 0);
    EXPECT_NE(static_cast<const void*>(data), static_cast<const void*>(bytes));  // a copy
    // One zero byte follows the stored copy and is not counted: `length` is 4 and `data[4]` is 0.
    EXPECT_EQ(data[length], 0);

    element_ptr no_data(qvsl_xml_element_create_data("d", nullptr, 0));
    ASSERT_NE(no_data, nullptr);
    EXPECT_EQ(qvsl::xml::element_data(*no_data, &data, &length), kNoData);
    EXPECT_EQ(render(no_data.get(), ""), "<d/>");

    EXPECT_EQ(qvsl_xml_element_get_value(nullptr), nullptr);
    EXPECT_EQ(qvsl_xml_attribute_count(nullptr), 0u);
    EXPECT_EQ(qvsl_xml_child_count(nullptr), 0u);
    EXPECT_EQ(qvsl_xml_element_free(nullptr), 0u);
}

TEST(XmlElement, AttributesKeepTheOrderOfSetting) {
    element_ptr e(qvsl_xml_element_create("e", nullptr));
    ASSERT_EQ(qvsl_xml_attribute_set(e.get(), "x", "1"), 0u);
    ASSERT_EQ(qvsl_xml_attribute_set(e.get(), "y", "2"), 0u);
    ASSERT_EQ(qvsl_xml_attribute_set(e.get(), "X", "3"), 0u);  // names are case-sensitive
    EXPECT_EQ(qvsl_xml_attribute_count(e.get()), 3u);
    EXPECT_EQ(render(e.get(), ""), R"(<e x="1" y="2" X="3"/>)");

    ASSERT_EQ(qvsl_xml_attribute_set(e.get(), "x", "4"), 0u);  // replaced, now last
    EXPECT_EQ(qvsl_xml_attribute_count(e.get()), 3u);
    EXPECT_EQ(render(e.get(), ""), R"(<e y="2" X="3" x="4"/>)");

    ASSERT_EQ(qvsl_xml_attribute_set(e.get(), "x", ""), 0u);  // an empty value removes
    ASSERT_EQ(qvsl_xml_attribute_set(e.get(), "y", nullptr), 0u);
    ASSERT_EQ(qvsl_xml_attribute_set(e.get(), "absent", nullptr), 0u);
    EXPECT_EQ(render(e.get(), ""), R"(<e X="3"/>)");

    EXPECT_EQ(qvsl_xml_attribute_set(nullptr, "x", "1"), kInvalidArg);
    EXPECT_EQ(qvsl_xml_attribute_set(e.get(), nullptr, "1"), kInvalidArg);

    // Out of memory leaves the element as it was, the old value included.
    qvsl_memory_fail_after(0);
    EXPECT_EQ(qvsl_xml_attribute_set(e.get(), "X", "5"), kNoMemory);
    // Must come before the next render, which needs memory for its own buffer.
    qvsl_memory_fail_after(-1);
    EXPECT_EQ(render(e.get(), ""), R"(<e X="3"/>)");
}

// Past a few attributes an element finds names through an index: a table of
// random sets and removals keeps the same order and texts as a plain list.
TEST(XmlElement, ManyAttributesKeepTheOrderOfSetting) {
    element_ptr e(qvsl_xml_element_create("e", nullptr));
    std::vector<std::pair<std::string, std::string>> model;
    // ASSERT needs a function returning void and leaves only this lambda, not the test. When it
    // fires, the model is not updated, so the final comparison fails too.
    auto set = [&](const std::string& name, const std::string& value) {
        ASSERT_EQ(qvsl_xml_attribute_set(e.get(), name.c_str(), value.c_str()), 0u);
        // Erasing and then appending mirrors the rule that a name set again moves to the end; with
        // an empty value only the erasing is left.
        std::erase_if(model, [&](const auto& a) { return a.first == name; });
        if (!value.empty()) model.emplace_back(name, value);
    };
    uint32_t seed = 7;
    // A fixed seed and wrapping unsigned arithmetic give the same sequence on every run. The comma
    // expression first stores the new state, then returns 15 of its upper bits, 0 to 32767.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    constexpr int kSets = 3000;  // past several doublings of the index, with names set again and removed
    for (int i = 0; i < kSets; ++i) {
        const uint32_t r = next();
        // 500 is even, so the number keeps the parity of r: 1003 gives "a3" and 1004 gives "A4".
        // That makes 500 possible names for 3000 steps, so names recur often. An r divisible by 7
        // removes: 1001 takes out "a1".
        const std::string name = (r % 2 ? "a" : "A") + std::to_string(r % 500);
        set(name, r % 7 == 0 ? "" : std::to_string(i));
    }
    std::string expected = "<e";
    // Names and values are plain letters and digits, so the expected text needs no escaping.
    for (const auto& [name, value] : model) expected += " " + name + "=\"" + value + "\"";
    EXPECT_EQ(render(e.get(), ""), expected + "/>");
    EXPECT_EQ(qvsl_xml_attribute_count(e.get()), model.size());

    // Setting 400,000 names one by one: with a walk of the list for each,
    // that would be 8 * 10^10 comparisons, far past the suite's time-out.
    element_ptr wide(qvsl_xml_element_create("w", nullptr));
    constexpr uint32_t kWide = 400000;
    for (uint32_t i = 0; i < kWide; ++i) {
        ASSERT_EQ(qvsl_xml_attribute_set(wide.get(), ("n" + std::to_string(i)).c_str(), "v"), 0u);
    }
    // Moves the very first attribute behind all the others, so the count must stay the same while
    // the order changes.
    ASSERT_EQ(qvsl_xml_attribute_set(wide.get(), "n0", "last"), 0u);
    EXPECT_EQ(qvsl_xml_attribute_count(wide.get()), kWide);
    EXPECT_TRUE(render(wide.get(), "").ends_with(" n0=\"last\"/>"));
}

TEST(XmlElement, ChildArrayGrowsByAQuarter) {
    // An append allocates only when the array is full: 4 slots first, then
    // capacity * 5 / 4 (2 more when that adds nothing).
    element_ptr parent(qvsl_xml_element_create("p", nullptr));
    std::vector<uint32_t> growth_at;
    for (uint32_t i = 0; i < 40; ++i) {
        // Created before failures are armed, so that only the append itself can run out of memory.
        qvsl_xml_element* child = qvsl_xml_element_create("c", nullptr);
        ASSERT_NE(child, nullptr);
        qvsl_memory_fail_after(0);
        const qvsl_error_code code = qvsl_xml_child_append(parent.get(), child);
        qvsl_memory_fail_after(-1);
        // A failed append means the array was full at i children. The same child is then appended
        // again with memory available, so the count still rises by one per round.
        if (code != 0) {
            EXPECT_EQ(code, kNoMemory);
            EXPECT_EQ(qvsl_xml_child_count(parent.get()), i);  // the child stays the caller's
            growth_at.push_back(i);
            ASSERT_EQ(qvsl_xml_child_append(parent.get(), child), 0u);
        }
    }
    // Capacities run 4, 5, 6, 7, 8, 10, 12, 15, 18, 22, 27, 33, 41 with the division rounding
    // down, e.g. 18 * 5 / 4 = 22. The last, 41, holds all 40 children, so 33 is the last growth.
    EXPECT_EQ(growth_at, (std::vector<uint32_t>{0, 4, 5, 6, 7, 8, 10, 12, 15, 18, 22, 27, 33}));
    EXPECT_EQ(qvsl_xml_child_count(parent.get()), 40u);

    qvsl_xml_element* orphan = qvsl_xml_element_create("c", nullptr);
    // A refused append does not take the child, which is why the orphan is freed by hand below.
    EXPECT_EQ(qvsl_xml_child_append(nullptr, orphan), kInvalidArg);
    EXPECT_EQ(qvsl_xml_child_append(parent.get(), nullptr), kInvalidArg);
    qvsl_xml_element_free(orphan);
}

// ---- Rendering ---------------------------------------------------------------

TEST(XmlRender, GoldenTexts) {
    node r{"R"};
    r.attributes = {{"a", "\""}};
    r.children = {node{"C"}};

    node escaped{"e"};
    // Set in the order b, a, so a renderer that sorted names would fail.
    escaped.attributes = {{"b", "x&y"}, {"a", "'<>\""}};

    node text_and_data{"d", "x"};
    text_and_data.is_data = true;
    text_and_data.children = {node{"c"}};

    struct golden {
        const char* what;
        node tree;
        std::string flags;
        std::string text;
    };
    // Indent and newline work independently. A first child that follows text or data stays on the
    // same line without indent, as in "<P>t<A>", since white space there would join the content;
    // later siblings are laid out as usual.
    const std::vector<golden> goldens = {
        {"declaration, indent, newlines", r, "pin", std::string(kProlog) + "\n<R a=\"&quot;\">\n  <C/>\n</R>\n"},
        {"declaration without newline", node{"e"}, "p", std::string(kProlog) + "<e/>"},
        {"text is escaped", node{"e", "a<b"}, "", "<e>a&lt;b</e>"},
        {"all five escapes", node{"e", "<>&'\" plain"}, "", "<e>&lt;&gt;&amp;&apos;&quot; plain</e>"},
        {"attributes in order, escaped", escaped, "", R"(<e b="x&amp;y" a="&apos;&lt;&gt;&quot;"/>)"},
        {"empty element", node{"e"}, "pin", std::string(kProlog) + "\n<e/>\n"},
        {"names are written as stored", node{"a-b:c", "t"}, "", "<a-b:c>t</a-b:c>"},
        {"bytes pass through unchanged", node{"e", "\xC3\xA9\n\t\x01"}, "", "<e>\xC3\xA9\n\t\x01</e>"},
        {"text then children, all flags", mixed_tree(), "in",
         "<P>t<A>1</A>\n  <B/>\n  <C>\n    <D/>\n  </C>\n</P>\n"},
        {"text then children, no flags", mixed_tree(), "", "<P>t<A>1</A><B/><C><D/></C></P>"},
        {"text then children, indent only", mixed_tree(), "i", "<P>t<A>1</A>  <B/>  <C>    <D/>  </C></P>"},
        {"text then children, newline only", mixed_tree(), "n", "<P>t<A>1</A>\n<B/>\n<C>\n<D/>\n</C>\n</P>\n"},
        {"data then children", text_and_data, "in", "<d><![CDATA[x]]><c/>\n</d>\n"},
    };
    for (const golden& g : goldens) EXPECT_EQ(render(g.tree, g.flags), g.text) << g.what;
}

TEST(XmlRender, DataGoesIntoCdataSplitAtItsEnd) {
    struct cdata_case {
        std::string data;
        std::string text;
    };
    // CDATA has no escapes, so "]]>" is cut after its brackets: "a]]>b" becomes a section with
    // "a]]" and another with ">b". Brackets without a following ">", or "]>" alone, need no cut.
    // The zero-byte case passes explicit lengths, 3 and 22, because a literal would otherwise end
    // at the zero.
    const std::vector<cdata_case> cases = {
        {"x<&y\"", "<d><![CDATA[x<&y\"]]></d>"},
        {"a]]>b", "<d><![CDATA[a]]]]><![CDATA[>b]]></d>"},
        {"]]>]]>", "<d><![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]></d>"},
        {"]]]>", "<d><![CDATA[]]]]]><![CDATA[>]]></d>"},
        {"]]", "<d><![CDATA[]]]]></d>"},
        {"]>", "<d><![CDATA[]>]]></d>"},
        {std::string("a\0b", 3), std::string("<d><![CDATA[a\0b]]></d>", 22)},
    };
    for (const cdata_case& c : cases) {
        node d{"d", c.data};
        d.is_data = true;
        EXPECT_EQ(render(d, ""), c.text) << c.data;
    }
}

TEST(XmlRender, LargeDocumentsGrowAndComeBackWhole) {
    node root{"LIST"};
    std::string expected = "<LIST>";
    for (int i = 0; i < 3000; ++i) {
        // The "&" makes each item grow while it is escaped, so the output, about 112,000 bytes, is
        // longer than the raw content.
        node item{"ITEM", "item & " + std::to_string(i)};
        item.attributes = {{"ID", std::to_string(i)}};
        root.children.push_back(item);
        expected += "<ITEM ID=\"" + std::to_string(i) + "\">item &amp; " + std::to_string(i) + "</ITEM>";
    }
    expected += "</LIST>";
    const element_ptr tree = build(root);
    EXPECT_EQ(render(tree.get(), ""), expected);
    EXPECT_EQ(render(tree.get(), ""), render(tree.get(), ""));  // deterministic
}

TEST(XmlRender, OutOfMemoryGivesNoDocumentRatherThanAShortOne) {
    node root{"R"};
    for (int i = 0; i < 400; ++i) root.children.push_back(node{"E", std::string(20, 'x')});
    const element_ptr tree = build(root);
    const std::string whole = render(tree.get(), "pin");
    // Guards the failure count at the end: the document must be too big for an 8192-byte buffer,
    // or fewer growth steps would be needed. Here it is about 12,000 bytes.
    ASSERT_GT(whole.size(), 8192u);
    int failures = 0;
    // Moves the failure one allocation further each round, so it strikes at the first buffer, then
    // at each growth, until rendering gets through.
    for (int successes = 0; successes < 12; ++successes) {
        qvsl_memory_fail_after(successes);
        uint32_t length = 0;
        char* text = qvsl::xml::render(*tree, {true, true, true}, &length);
        qvsl_memory_fail_after(-1);
        if (text == nullptr) {
            ++failures;
            continue;
        }
        // Any text returned must be the whole document; a cut-off one would show here.
        EXPECT_EQ(std::string(text, length), whole) << successes;
        qvsl_xml_free(text);
    }
    EXPECT_GE(failures, 4);  // 1024 -> 2048 -> 4096 -> 8192 -> 16384 each could fail
}
