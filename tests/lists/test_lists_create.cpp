// Lists built from list documents: what the root says, loading and
// finalizing, the legacy rename, the hostile fixtures under tests/data/lists,
// and rendering, re-read by libxml2.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "error_capture.h"
#include "lists_test_support.h"
#include "qvsl_hdo.h"
#include "qvsl_memory.h"
#include "qvsl_string.h"
#include "qvsl_xml.h"

namespace {

using namespace lists_test;

// A fixture that can't be opened records a failure and gives an empty string. EXPECT is used
// because gtest's fatal ASSERT macros return without a value and so don't compile in a function
// that returns one. The calling test therefore runs on and fails again at the parse.
std::string fixture(const std::string& name) {
#ifdef _WIN32
    // The compiled-in data directory is used without a drive of its own, so on Windows one is put
    // before it. Elsewhere root stays empty and the path is used as it is.
    const std::string root = "Z:";
#else
    const std::string root;
#endif
    std::ifstream in(root + QVSL_TEST_DATA_DIR + "/lists/" + name);
    EXPECT_TRUE(in.is_open()) << name;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Ownership of one tree reference. The release code is checked, so a test that gives back a
// reference it no longer holds fails at scope exit. unique_ptr skips the deleter for null, so a
// failed parse causes no second failure here.
struct tree_deleter {
    void operator()(hdo_node* node) const { EXPECT_EQ(qvsl_hdo_release(node), 0u); }
};
using tree_ptr = std::unique_ptr<hdo_node, tree_deleter>;

struct released_list {
    void operator()(qvsl_list* list) const { EXPECT_EQ(qvsl_lists_release(list), 0u); }
};
using owned_list = std::unique_ptr<qvsl_list, released_list>;

// Returns null after recording a failure when the text doesn't parse. Passed on to
// qvsl_lists_create, that null is refused with kInvalidArg, so a broken document shows up twice in
// the output.
tree_ptr parse(const std::string& xml) {
    hdo_node* tree = nullptr;
    EXPECT_EQ(qvsl_hdo_from_xml(xml.c_str(), &tree, nullptr), 0u);
    return tree_ptr(tree);
}

// The local tree gives up its reference when this returns, while the list lives on in the test.
// Each test that uses this helper therefore also checks that a list doesn't depend on its caller
// keeping the document. Tests that look at the tree after loading call qvsl_lists_create
// themselves.
owned_list create(const std::string& xml) {
    tree_ptr tree = parse(xml);
    qvsl_list* list = nullptr;
    EXPECT_EQ(qvsl_lists_create(tree.get(), &list), 0u);
    return owned_list(list);
}

// A failure becomes the decimal code in angle brackets instead of a recorded failure. A test can
// then expect a particular error with the same string comparison as a rendering, and an unexpected
// one shows its code in the diff. The text belongs to the caller and goes back through
// qvsl_memory_free once it has been copied.
std::string render(qvsl_list* list, uint32_t max_level, uint32_t flags) {
    char* text = nullptr;
    const qvsl_error_code code = qvsl_lists_render_xml(list, max_level, flags, &text);
    if (code != 0) return "<" + std::to_string(code) + ">";
    std::string out = text;
    EXPECT_EQ(qvsl_memory_free(text), 0u);
    return out;
}

class ListsCreate : public ListsTest {};

TEST_F(ListsCreate, ReadsTheRootAndTheItems) {
    owned_list list = create(fixture("genres.xml"));
    const char* text = nullptr;
    ASSERT_EQ(qvsl_lists_get_type(list.get(), &text), 0u);
    EXPECT_STREQ(text, "list_type_genres");
    ASSERT_EQ(qvsl_lists_get_region(list.get(), &text), 0u);
    EXPECT_STREQ(text, "list_region_us");
    ASSERT_EQ(qvsl_lists_get_descriptor(list.get(), &text), 0u);
    EXPECT_STREQ(text, "list_desc_detailed");
    ASSERT_EQ(qvsl_lists_get_language(list.get(), &text), 0u);
    EXPECT_STREQ(text, "1");  // the counterpart of the document's "eng"
    ASSERT_EQ(qvsl_lists_get_name(list.get(), &text), 0u);
    EXPECT_STREQ(text, "GENRES-US-DETAILED");
    ASSERT_EQ(qvsl_lists_get_lang(list.get(), &text), 0u);
    EXPECT_STREQ(text, "eng");
    const char* level = nullptr;
    const char* tag = nullptr;
    ASSERT_EQ(qvsl_lists_get_revision(list.get(), &level, &tag), 0u);
    EXPECT_STREQ(level, "3");
    EXPECT_STREQ(tag, "A1B2");

    // Neither level is in id order: Soft Rock has id 3 and Hard Rock id 2. The child ids 100 and
    // 101, which have no items, are entered in no level, so level 2 holds two elements and not
    // four.
    EXPECT_EQ(level_of(list.get(), 1), (std::vector<std::string>{"Rock", "Jazz", "<no display>"}));
    EXPECT_EQ(level_of(list.get(), 2), (std::vector<std::string>{"Soft Rock", "Hard Rock"}));
    qvsl_list_element* jazz = by_id(list.get(), 10);
    // The id for submit is separate from the id: the element found under 10 is submitted as 11.
    // Were the two mixed up, most other elements of this fixture wouldn't show it, because their
    // numbers are equal.
    uint32_t submit = 0;
    ASSERT_EQ(qvsl_lists_element_get_id_for_submit(jazz, &submit), 0u);
    EXPECT_EQ(submit, 11u);
    EXPECT_EQ(display_of(by_id(list.get(), 100)), "Jazz");  // GENRE_ID stands in for DISPLAY

    // The tree handed out here is released by the test, and the list must still release with 0 at
    // scope exit. A getter that gave away the list's own reference would break one of the two.
    hdo_node* tree = nullptr;
    ASSERT_EQ(qvsl_lists_get_hdo(list.get(), &tree), 0u);
    EXPECT_EQ(qvsl_hdo_release(tree), 0u);
}

TEST_F(ListsCreate, ElementValuesArePathsUnderTheirItem) {
    owned_list list = create(fixture("genres.xml"));
    const char* text = nullptr;
    // A "$" path reads a value and an "@" path an attribute. The text comes back decoded, with a
    // plain "&", while the rendering of the same DESC has to escape it again.
    ASSERT_EQ(qvsl_lists_element_get_value(by_id(list.get(), 1), "$DESC", &text), 0u);
    EXPECT_STREQ(text, "Loud & proud");
    ASSERT_EQ(qvsl_lists_element_get_value(by_id(list.get(), 2), "@ID", &text), 0u);
    EXPECT_STREQ(text, "2");
    ASSERT_EQ(qvsl_lists_element_get_value(by_id(list.get(), 2), "$RATING_TYPE_ID", &text), 0u);
    EXPECT_STREQ(text, "7");
    // Item 3 has no DESC. That is answered with a warning, not an error, so callers have to test
    // the severity with QVSL_IS_ERROR and not just compare with 0.
    const qvsl_error_code missing = qvsl_lists_element_get_value(by_id(list.get(), 3), "$DESC", &text);
    EXPECT_FALSE(QVSL_IS_ERROR(missing));
    EXPECT_EQ(QVSL_CODE_PART(missing), 3u);
    // The child ids without items have no item of their own.
    EXPECT_EQ(qvsl_lists_element_get_value(by_id(list.get(), 100), "$DISPLAY", &text), kFieldNotFound);
    // Declared after the lookups above, so that its scope covers the two calls that are refused as
    // errors. An empty path and a null path get the same code.
    qvsl_test::error_capture errors({QVSL_PKG_LISTS});
    EXPECT_EQ(qvsl_lists_element_get_value(by_id(list.get(), 1), "", &text), kInvalidArg);
    EXPECT_EQ(qvsl_lists_element_get_value(by_id(list.get(), 1), nullptr, &text), kInvalidArg);
}

TEST_F(ListsCreate, RendersTheDocumentsElements) {
    owned_list list = create(fixture("genres.xml"));
    // A level limit of 0 means no limit. The two inner Jazz entries are child ids without items:
    // they carry their parent's ID 10 and display, and MC alone tells them apart as 100 and 101.
    // The first child follows the display text on the same line, and an element with neither text
    // nor children, such as 20, closes itself. The whitespace is part of the expected result.
    EXPECT_EQ(render(list.get(), 0, QVSL_LISTS_RENDER_MC | QVSL_LISTS_RENDER_SUBMIT_ID),
              "<LIST NAME=\"Genres_Music_Detailed\">\n"
              "  <LOCALE>\n"
              "    <LANGUAGE>1</LANGUAGE>\n"
              "    <REGION>list_region_us</REGION>\n"
              "  </LOCALE>\n"
              "  <ELEMENT ID=\"1\" MC=\"1\" SUBMIT_ID=\"1\">Rock<DESC>Loud &amp; proud</DESC>\n"
              "    <ELEMENT ID=\"3\" MC=\"3\" SUBMIT_ID=\"3\">Soft Rock</ELEMENT>\n"
              "    <ELEMENT ID=\"2\" MC=\"2\" SUBMIT_ID=\"2\" TYPE=\"7\">Hard Rock</ELEMENT>\n"
              "  </ELEMENT>\n"
              "  <ELEMENT ID=\"10\" MC=\"11\" SUBMIT_ID=\"11\">Jazz<ELEMENT ID=\"10\" MC=\"100\" SUBMIT_ID=\"100\">Jazz</ELEMENT>\n"
              "    <ELEMENT ID=\"10\" MC=\"101\" SUBMIT_ID=\"101\">Jazz</ELEMENT>\n"
              "  </ELEMENT>\n"
              "  <ELEMENT ID=\"20\" MC=\"20\" SUBMIT_ID=\"20\"/>\n"
              "</LIST>\n");
    // Limit 1 drops the nested elements but keeps DESC, which belongs to the element itself. With
    // no flags set, MC and SUBMIT_ID disappear while ID stays.
    EXPECT_EQ(render(list.get(), 1, 0),
              "<LIST NAME=\"Genres_Music_Detailed\">\n"
              "  <LOCALE>\n"
              "    <LANGUAGE>1</LANGUAGE>\n"
              "    <REGION>list_region_us</REGION>\n"
              "  </LOCALE>\n"
              "  <ELEMENT ID=\"1\">Rock<DESC>Loud &amp; proud</DESC>\n"
              "  </ELEMENT>\n"
              "  <ELEMENT ID=\"10\">Jazz</ELEMENT>\n"
              "  <ELEMENT ID=\"20\"/>\n"
              "</LIST>\n");
    // The fixture nests two deep, so a limit of 2 cuts nothing off and must equal the unlimited
    // rendering.
    EXPECT_EQ(render(list.get(), 2, QVSL_LISTS_RENDER_MC), render(list.get(), 0, QVSL_LISTS_RENDER_MC));
}

TEST_F(ListsCreate, TheLegacyDescriptorRenamesTheList) {
    // The tree is held here, not in the create helper, because loading rewrites the caller's
    // document: the checks below read the new NAME and the removed REV from this same tree.
    tree_ptr tree = parse(fixture("legacy.xml"));
    qvsl_list* raw = nullptr;
    ASSERT_EQ(qvsl_lists_create(tree.get(), &raw), 0u);
    owned_list list(raw);
    const char* text = nullptr;
    ASSERT_EQ(qvsl_hdo_attribute_get(tree.get(), "NAME", &text), 0u);
    EXPECT_STREQ(text, "ARTISTTYPES-DEFAULT");
    EXPECT_NE(qvsl_hdo_child_get(tree.get(), "REV", 0, nullptr), 0u) << "the old revision is gone";
    ASSERT_EQ(qvsl_lists_get_type(list.get(), &text), 0u);
    EXPECT_STREQ(text, "list_type_artist_types");
    // The new name still yields a type, but its DEFAULT part gives no descriptor.
    EXPECT_EQ(qvsl_lists_get_descriptor(list.get(), &text), kFieldNotFound);
    const char* level = nullptr;
    const char* tag = nullptr;
    // With REV gone the level still reads "0", while the tag is reported as absent. Either output
    // may be null, which lets the two be asked for separately: asking for the tag turns the answer
    // into a warning.
    ASSERT_EQ(qvsl_lists_get_revision(list.get(), &level, nullptr), 0u);
    EXPECT_STREQ(level, "0");
    const qvsl_error_code missing = qvsl_lists_get_revision(list.get(), nullptr, &tag);
    EXPECT_FALSE(QVSL_IS_ERROR(missing));
    EXPECT_EQ(QVSL_CODE_PART(missing), 3u);
}

TEST_F(ListsCreate, UnknownNamesAndLanguagesLeaveFieldsEmpty) {
    // An unknown language keeps its raw text in LANG but has no counterpart, so the rendering
    // writes an empty LANGUAGE element. The unknown name leaves out both the NAME attribute and
    // REGION.
    owned_list list = create("<LIST NAME=\"NO-SUCH-LIST\" LANG=\"xx\"><ITEM ID=\"1\"/></LIST>");
    const char* text = nullptr;
    EXPECT_EQ(qvsl_lists_get_type(list.get(), &text), kFieldNotFound);
    EXPECT_EQ(qvsl_lists_get_language(list.get(), &text), kFieldNotFound);
    ASSERT_EQ(qvsl_lists_get_lang(list.get(), &text), 0u);
    EXPECT_STREQ(text, "xx");
    EXPECT_EQ(render(list.get(), 0, 0), "<LIST>\n  <LOCALE>\n    <LANGUAGE/>\n  </LOCALE>\n  <ELEMENT ID=\"1\"/>\n</LIST>\n");

    // A root without any ITEM still loads. Such a list has no level 1, so rendering answers out of
    // range and gives no empty LIST.
    owned_list bare = create("<LIST><NOTHING>here</NOTHING></LIST>");
    EXPECT_EQ(qvsl_lists_get_name(bare.get(), &text), kFieldNotFound);
    EXPECT_EQ(render(bare.get(), 0, 0), "<" + std::to_string(kOutOfRange) + ">");
}

TEST_F(ListsCreate, RefusesWhatIsNoList) {
    qvsl_test::error_capture errors({QVSL_PKG_LISTS});
    qvsl_list* list = nullptr;
    EXPECT_EQ(qvsl_lists_create(nullptr, &list), kInvalidArg);
    tree_ptr tree = parse("<LIST/>");
    EXPECT_EQ(qvsl_lists_create(tree.get(), nullptr), kInvalidArg);
    char* text = nullptr;
    EXPECT_EQ(qvsl_lists_render_xml(nullptr, 0, 0, &text), kInvalidArg);
    // Releasing null succeeds and reports nothing, which is why the captured codes below number
    // four although five calls came before them.
    EXPECT_EQ(qvsl_lists_release(nullptr), 0u);
    // A zeroed list has no magic number, so release must turn it away before it tries to free
    // anything. This one lives on the stack, where freeing it would corrupt the heap.
    qvsl_list fake{};
    EXPECT_EQ(qvsl_lists_release(&fake), kWrongHandle);
    EXPECT_EQ(errors.codes(), (std::vector<qvsl_error_code>{kInvalidArg, kInvalidArg, kInvalidArg, kWrongHandle}));
}

// ---- Hostile documents --------------------------------------------------------

// What libxml2 reads back from a rendering: each ELEMENT as (ID, MC,
// display, nesting depth), in document order.
struct rendered {
    // Numbers are kept as text so that both walks fill the struct alike. An absent attribute and a
    // null display both become empty strings.
    std::string id, mc, display;
    // Counts enclosing ELEMENT tags only, so a top element has depth 0 although it stands inside
    // LIST.
    int depth;
    bool operator==(const rendered&) const = default;
};

// Siblings are taken by the loop and children by recursion. Tags other than ELEMENT, such as LIST,
// LOCALE and DESC, are entered without raising the depth.
void read_elements(xmlNode* node, int depth, std::vector<rendered>* out) {
    for (xmlNode* n = node; n != nullptr; n = n->next) {
        if (n->type != XML_ELEMENT_NODE) continue;
        if (xmlStrcmp(n->name, BAD_CAST "ELEMENT") == 0) {
            auto attribute = [n](const char* name) {
                // xmlGetProp returns an allocated copy, or null if the attribute is absent, so the
                // text is copied into the string before the value is freed.
                xmlChar* value = xmlGetProp(n, BAD_CAST name);
                std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
                xmlFree(value);
                return text;
            };
            // The display is just the text before the first child tag. Going on past it would pick
            // up the line breaks and indentation between children: "Rock<DESC>" must read as
            // "Rock".
            std::string display;
            for (xmlNode* c = n->children; c != nullptr && c->type == XML_TEXT_NODE; c = c->next)
                display += reinterpret_cast<const char*>(c->content);
            // Added before the recursion, so a parent precedes its children, the same order in
            // which walk adds them. The two vectors are compared entry by entry.
            out->push_back({attribute("ID"), attribute("MC"), display, depth});
            read_elements(n->children, depth + 1, out);
        } else {
            read_elements(n->children, depth, out);
        }
    }
}

// A second parser, independent of the package's own reader, judges whether the text is
// well-formed. XML_PARSE_HUGE isn't given, so libxml2 keeps its default nesting limit and a
// rendering that nests too deep fails here. A failed parse gives an empty vector.
std::vector<rendered> reread(const std::string& xml) {
    xmlDoc* doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr, XML_PARSE_NONET);
    EXPECT_NE(doc, nullptr) << "not well-formed:\n" << xml;
    std::vector<rendered> out;
    if (doc == nullptr) return out;
    read_elements(xmlDocGetRootElement(doc), 0, &out);
    xmlFreeDoc(doc);
    return out;
}

// The same walk through the getters: depth first, in order of ord, every
// child of every element, the children of an element only where it is first
// met.
void walk(qvsl_list_element* e, int depth, std::set<qvsl_list_element*>& seen, std::vector<rendered>* out) {
    uint32_t id = 0, mc = 0, count = 0;
    EXPECT_EQ(qvsl_lists_element_get_id(e, &id), 0u);
    EXPECT_EQ(qvsl_lists_element_get_id_for_submit(e, &mc), 0u);
    // The id for submit is compared with the MC attribute, so renderings checked against this walk
    // need the MC flag.
    out->push_back({std::to_string(id), std::to_string(mc), e->display != nullptr ? e->display : "", depth});
    // Runs after the entry is added: an element met again is listed again but not entered. This
    // also ends the walk if children ever formed a loop.
    if (!seen.insert(e).second) return;
    EXPECT_EQ(qvsl_lists_element_get_child_count(e, &count), 0u);
    for (uint32_t i = 0; i < count; ++i) {
        qvsl_list_element* child = nullptr;
        EXPECT_EQ(qvsl_lists_element_get_child(e, i, &child), 0u);
        walk(child, depth + 1, seen, out);
    }
}

// One seen set serves all the top elements, because an element expanded under the first top isn't
// expanded again under the second. A list without a level 1 gives an empty result.
std::vector<rendered> expected_elements(qvsl_list* list) {
    std::vector<rendered> out;
    std::set<qvsl_list_element*> seen;
    uint32_t count = 0;
    if (qvsl_lists_get_element_count(list, 1, &count) != 0) return out;
    for (uint32_t i = 0; i < count; ++i) {
        qvsl_list_element* e = nullptr;
        EXPECT_EQ(qvsl_lists_get_element(list, 1, i, &e), 0u);
        walk(e, 0, seen, &out);
    }
    return out;
}

// Every fixture, each under several of its shapes: it loads, its rendering
// is well-formed and holds exactly the elements the engine reports.
TEST_F(ListsCreate, FixturesRenderWhatTheEngineHolds) {
    for (const char* name : {"genres.xml", "child_before_parent.xml", "self_child.xml", "two_cycle.xml",
                             "grandchild_first.xml", "ids_far_apart.xml", "ranges.xml", "legacy.xml"}) {
        SCOPED_TRACE(name);
        owned_list list = create(fixture(name));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(reread(render(list.get(), 0, QVSL_LISTS_RENDER_MC)), expected_elements(list.get()));
    }
}

TEST_F(ListsCreate, HostileFixturesGiveSoundLists) {
    owned_list before = create(fixture("child_before_parent.xml"));
    qvsl_list_element* x = by_id(before.get(), 10);
    // The document names the links from the bottom up, A then X then 20, so each parent is first a
    // placeholder. The chain must still come out whole once the later items complete it.
    EXPECT_EQ(children_of(by_id(before.get(), 20)), (std::vector<std::string>{"X"}));
    EXPECT_EQ(children_of(x), (std::vector<std::string>{"A"}));

    owned_list self = create(fixture("self_child.xml"));
    for (qvsl_list_element* e : self->by_id.view()) {
        EXPECT_NE(e->parent, e);
        for (qvsl_list_element* child : e->children.view()) EXPECT_NE(child, e);
    }

    owned_list cycle = create(fixture("two_cycle.xml"));
    // Of the two links that would close the loop one survives: Two is the only top, and asking for
    // id 1 at level 1 climbs from it to Two.
    EXPECT_EQ(level_of(cycle.get(), 1), (std::vector<std::string>{"Two"}));
    EXPECT_EQ(display_of(by_id(cycle.get(), 1, 1)), "Two");

    owned_list deep = create(fixture("grandchild_first.xml"));
    EXPECT_EQ(display_of(by_id(deep.get(), 3, 1)), "Root");
    EXPECT_EQ(display_of(by_id(deep.get(), 3)->parent), "Child");

    // These ids lie on both sides of 2^31. An order taken from a signed difference would fail
    // here: 4294967295 - 1 reads as -2 in 32 bits, which would put the largest id before 1 and
    // break the lookup.
    owned_list far = create(fixture("ids_far_apart.xml"));
    for (const auto& [id, display] : std::vector<std::pair<uint32_t, const char*>>{
             {2147483649u, "high"}, {1, "low"}, {2147483650u, "higher"}, {4294967295u, "max"}, {2147483647u, "mid"}})
        EXPECT_EQ(display_of(by_id(far.get(), id)), display) << id;

    owned_list ranges = create(fixture("ranges.xml"));
    const char* display = nullptr;
    ASSERT_EQ(qvsl_lists_get_display_by_range(ranges.get(), 42, 1, &display), 0u);
    EXPECT_STREQ(display, "Mid");
}

// Each item names the one before it as its parent, so an item's id is also its level. The DESC
// gives each element a nested tag of its own, which counts towards the depth of the rendering.
std::string chain_document(uint32_t depth) {
    std::string xml = "<LIST NAME=\"ROLES\" LANG=\"eng\">";
    for (uint32_t id = 1; id <= depth; ++id) {
        xml += "<ITEM ID=\"" + std::to_string(id) + "\"><DISPLAY>e" + std::to_string(id) + "</DISPLAY><DESC>d</DESC>";
        if (id > 1) xml += "<PARENT_ID>" + std::to_string(id - 1) + "</PARENT_ID>";
        xml += "</ITEM>";
    }
    return xml + "</LIST>";
}

// A range is read as two paths, "RANGE/$START" and "RANGE/$END": each is the
// first of its value across the item's RANGE children, so an item whose
// RANGEs hold them apart still has both.
TEST_F(ListsCreate, RangeStartAndEndAreEachTheFirstAcrossTheRanges) {
    struct range_case {
        const char* ranges;
        uint32_t inside;   // a value the range holds
        uint32_t outside;  // one it does not
    };
    // The third case takes END 9 from the first RANGE and START 1 from the second, whose END 5 is
    // ignored; 7 is inside only if that holds. In the fourth, the first RANGE has neither value,
    // the second gives 3 to 4, and the third's 0 to 99 is ignored, so 2 is outside.
    const range_case cases[] = {
        {"<RANGE><START>1</START><END>9</END></RANGE>", 9, 10},
        {"<RANGE><START>1</START></RANGE><RANGE><END>9</END></RANGE>", 9, 10},
        {"<RANGE><END>9</END></RANGE><RANGE><START>1</START><END>5</END></RANGE>", 7, 10},
        {"<RANGE><DISPLAY>x</DISPLAY></RANGE><RANGE><START>3</START><END>4</END></RANGE>"
         "<RANGE><START>0</START><END>99</END></RANGE>",
         4, 2},
    };
    for (const range_case& c : cases) {
        SCOPED_TRACE(c.ranges);
        // The item lists its own id as a child. That marks it as a range the lookup considers; a
        // range on an unmarked item isn't found.
        const std::string xml = std::string("<LIST><ITEM ID=\"1\"><DISPLAY>A</DISPLAY><CHILD_ID>1</CHILD_ID>") +
                                c.ranges + "</ITEM></LIST>";
        owned_list list = create(xml);
        ASSERT_NE(list, nullptr);
        const char* display = nullptr;
        ASSERT_EQ(qvsl_lists_get_display_by_range(list.get(), c.inside, 1, &display), 0u);
        EXPECT_STREQ(display, "A");
        EXPECT_EQ(qvsl_lists_get_display_by_range(list.get(), c.outside, 1, &display), kNotFound);
    }
}

// Entries added hidden (by a caller that builds the tree itself) are read as
// a lookup by name finds them: a hidden ITEM is an item of the list, a
// hidden RANGE child and a hidden START value give the range.
TEST_F(ListsCreate, HiddenEntriesOfTheDocumentAreRead) {
    tree_ptr tree = parse("<LIST><ITEM ID=\"1\"><DISPLAY>A</DISPLAY><CHILD_ID>1</CHILD_ID><X/></ITEM></LIST>");
    hdo_node* item = nullptr;
    // child_get hands out a reference that has to be released, hence the holder. The raw pointer
    // stays valid for the additions below as long as held_item lives.
    ASSERT_EQ(qvsl_hdo_child_get(tree.get(), "ITEM", 0, &item), 0u);
    tree_ptr held_item(item);
    hdo_node* range = nullptr;
    ASSERT_EQ(qvsl_hdo_create(&range), 0u);
    tree_ptr held_range(range);
    ASSERT_EQ(qvsl_hdo_value_add_text(range, "START", "3", QVSL_HDO_FLAG_HIDDEN, nullptr), 0u);
    ASSERT_EQ(qvsl_hdo_value_add_text(range, "END", "9", 0, nullptr), 0u);
    // Adding a child doesn't take over the caller's reference: held_range still releases its own
    // at scope exit, and that release must succeed.
    ASSERT_EQ(qvsl_hdo_child_add(item, "RANGE", range, QVSL_HDO_FLAG_HIDDEN), 0u);
    hdo_node* second = nullptr;
    ASSERT_EQ(qvsl_hdo_create(&second), 0u);
    tree_ptr held_second(second);
    ASSERT_EQ(qvsl_hdo_attribute_set(second, "ID", "2"), 0u);
    ASSERT_EQ(qvsl_hdo_value_add_text(second, "DISPLAY", "B", 0, nullptr), 0u);
    ASSERT_EQ(qvsl_hdo_child_add(tree.get(), "ITEM", second, QVSL_HDO_FLAG_HIDDEN), 0u);

    qvsl_list* made = nullptr;
    ASSERT_EQ(qvsl_lists_create(tree.get(), &made), 0u);
    owned_list list(made);
    EXPECT_EQ(level_of(list.get(), 1), (std::vector<std::string>{"A", "B"}));
    const char* display = nullptr;
    // The range is 3 to 9 with both ends included. Finding 3 but not 2 shows that the lower bound
    // really came from the hidden START.
    ASSERT_EQ(qvsl_lists_get_display_by_range(list.get(), 3, 1, &display), 0u);
    EXPECT_STREQ(display, "A");
    EXPECT_EQ(qvsl_lists_get_display_by_range(list.get(), 2, 1, &display), kNotFound);
}

// Decimal texts read as the string package reads them, whatever their
// length, sign, spaces or tail; names of values, children and attributes
// match in any ASCII case.
TEST_F(ListsCreate, NumbersAndNamesReadAsTheTreeAndTheStringPackageReadThem) {
    for (const char* text : {"7", "0042", "999999999", "1000000000", "4294967295", "4294967296",
                             "99999999999999999999", " 12", "+12", "-1", "12abc", "abc"}) {
        SCOPED_TRACE(text);
        owned_list list = create(std::string("<LIST><ITEM ID=\"") + text + "\"><ORD>" + text +
                                 "</ORD><SYSTEM_LEVEL>" + text + "</SYSTEM_LEVEL></ITEM></LIST>");
        ASSERT_NE(list, nullptr);
        // Checked before items[0] is read. It also shows that an ID that isn't a plain number
        // still makes an element.
        ASSERT_EQ(list->by_id.count, 1u);
        const qvsl_list_element* e = list->by_id.items[0];
        // The expected value comes from the string package and isn't spelled out, so the test
        // fixes agreement between the two readers, not what "-1" or an overflowing text should
        // give.
        const uint32_t expected = qvsl_string_to_uint(text);
        EXPECT_EQ(e->id, expected);
        // No MASTER_ID is given, so the id serves as the master id too.
        EXPECT_EQ(e->master_id, expected);
        EXPECT_EQ(e->ord, expected);
        EXPECT_EQ(e->system_level, expected);
    }

    owned_list list = create(
        "<LIST><ITEM id=\"5\"><display>x</display><Ord>3</Ord><child_Id>5</child_Id>"
        "<range><start>10</start><End>20</End></range></ITEM>"
        "<Item Id=\"6\"><Parent_ID>5</Parent_ID><genre_id>y</genre_id><master_id>60</master_id></Item></LIST>");
    ASSERT_NE(list, nullptr);
    qvsl_list_element* five = by_id(list.get(), 5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(display_of(five), "x");
    EXPECT_EQ(five->ord, 3u);
    const char* display = nullptr;
    ASSERT_EQ(qvsl_lists_get_display_by_range(list.get(), 20, 1, &display), 0u);
    EXPECT_STREQ(display, "x");
    // Level 2 is the element's own level, so the lookup must return 6 itself. At level 1 it would
    // climb to its parent, 5.
    qvsl_list_element* six = by_id(list.get(), 6, 2);
    ASSERT_NE(six, nullptr);
    EXPECT_EQ(display_of(six), "y");
    EXPECT_EQ(six->master_id, 60u);
    EXPECT_EQ(six->parent, five);
}

// Find by range climbs, once it has to, until the wanted level or the top:
// here the range's parent was moved under a top element after the range was
// attached, so its level (2) is above the wanted 3 and the climb goes on.
TEST_F(ListsCreate, FindByRangeClimbsToTheWantedLevelOrTheTop) {
    // At first 9 and 1 are at level 1, 2 at level 2, 3 at level 3 and 4 at level 4. The second
    // ITEM 9 then moves 3 under 9, which makes 3 level 2, while 4 keeps the level 4 it got when
    // attached. The asserts below make sure of this gap before the lookups rely on it.
    owned_list list = create(
        "<LIST>"
        "<ITEM ID=\"9\"><DISPLAY>Top</DISPLAY></ITEM>"
        "<ITEM ID=\"1\"><DISPLAY>One</DISPLAY></ITEM>"
        "<ITEM ID=\"2\"><DISPLAY>Two</DISPLAY><PARENT_ID>1</PARENT_ID></ITEM>"
        "<ITEM ID=\"3\"><DISPLAY>Three</DISPLAY><PARENT_ID>2</PARENT_ID></ITEM>"
        "<ITEM ID=\"4\"><DISPLAY>Four</DISPLAY><PARENT_ID>3</PARENT_ID><CHILD_ID>4</CHILD_ID>"
        "<RANGE><START>10</START><END>20</END></RANGE></ITEM>"
        "<ITEM ID=\"9\"><CHILD_ID>3</CHILD_ID></ITEM>"
        "</LIST>");
    ASSERT_NE(list, nullptr);
    uint32_t level = 0;
    ASSERT_EQ(qvsl_lists_element_get_level(by_id(list.get(), 4), &level), 0u);
    ASSERT_EQ(level, 4u);
    ASSERT_EQ(qvsl_lists_element_get_level(by_id(list.get(), 3), &level), 0u);
    ASSERT_EQ(level, 2u);
    const char* display = nullptr;
    // Wanted level 3: the climb starts at Four (4), passes Three (2), since that isn't 3, and ends
    // at Top because nothing is above it. Level 2 stops at Three, and level 4 needs no climb.
    ASSERT_EQ(qvsl_lists_get_display_by_range(list.get(), 15, 3, &display), 0u);
    EXPECT_STREQ(display, "Top");
    ASSERT_EQ(qvsl_lists_get_display_by_range(list.get(), 15, 2, &display), 0u);
    EXPECT_STREQ(display, "Three");
    ASSERT_EQ(qvsl_lists_get_display_by_range(list.get(), 15, 4, &display), 0u);
    EXPECT_STREQ(display, "Four");
}

// A chain deeper than the XML reader nests: the rendering stops nesting
// where the reader would, so the text reads back.
TEST_F(ListsCreate, ADeepChainRendersAsDeepAsTheReaderReads) {
    owned_list list = create(chain_document(2000));
    const std::string xml = render(list.get(), 0, 0);
    const auto elements = reread(xml);
    ASSERT_FALSE(elements.empty());
    // LIST takes one level of nesting and the DESC inside the innermost element another, which
    // leaves the limit minus 2 for the elements of this single chain.
    EXPECT_EQ(elements.size(), QVSL_XML_MAX_DEPTH - 2);
    hdo_node* again = nullptr;
    ASSERT_EQ(qvsl_hdo_from_xml(xml.c_str(), &again, nullptr), 0u) << "our own reader takes it";
    EXPECT_EQ(qvsl_hdo_release(again), 0u);
}

// Children lists that share elements, level after level: each parent lists
// both of its children, but each element's children are written once, so
// the text grows with the lists' entries, not with the paths.
TEST_F(ListsCreate, SharedChildrenAreExpandedOnce) {
    constexpr uint32_t kLevels = 60;  // expanded once per path, this would be 2^60 elements
    std::string xml = "<LIST NAME=\"ROLES\" LANG=\"eng\">";
    for (uint32_t level = 0; level < kLevels; ++level) {
        const uint32_t a = 2 * level + 1, b = 2 * level + 2, next_a = a + 2, next_b = b + 2;
        for (uint32_t id : {a, b}) {
            xml += "<ITEM ID=\"" + std::to_string(id) + "\"><DISPLAY>e</DISPLAY>";
            if (level + 1 < kLevels)
                xml += "<CHILD_ID>" + std::to_string(next_a) + "</CHILD_ID><CHILD_ID>" + std::to_string(next_b) +
                       "</CHILD_ID>";
            xml += "</ITEM>";
        }
    }
    owned_list list = create(xml + "</LIST>");
    // With 60 levels this gives 2 + 2 * 2 * 59 = 238 entries. An expansion for each path would
    // never finish, so a regression shows as a hang or as exhausted memory.
    const auto elements = reread(render(list.get(), 0, QVSL_LISTS_RENDER_MC));
    // The two tops, then two children for each element expanded above the last level.
    EXPECT_EQ(elements.size(), 2 + 2 * 2 * (kLevels - 1));
    EXPECT_EQ(elements, expected_elements(list.get()));
}

// An element that two parents list is written under both, as each parent's
// children are.
TEST_F(ListsCreate, AChildOfTwoParentsIsWrittenUnderBoth) {
    owned_list list = create(
        "<LIST NAME=\"ROLES\" LANG=\"eng\">"
        "<ITEM ID=\"1\"><DISPLAY>A</DISPLAY><CHILD_ID>3</CHILD_ID></ITEM>"
        "<ITEM ID=\"2\"><DISPLAY>B</DISPLAY><CHILD_ID>3</CHILD_ID></ITEM>"
        "<ITEM ID=\"3\"><DISPLAY>C</DISPLAY><PARENT_ID>1</PARENT_ID><CHILD_ID>4</CHILD_ID></ITEM>"
        "<ITEM ID=\"4\"><DISPLAY>D</DISPLAY></ITEM>"
        "</LIST>");
    // C is written twice but D just once: by the time C comes up under B its children have already
    // been written under A. The PARENT_ID of C names A alone; its place under B comes from B's
    // CHILD_ID.
    EXPECT_EQ(render(list.get(), 0, 0),
              "<LIST NAME=\"Roles\">\n"
              "  <LOCALE>\n"
              "    <LANGUAGE>1</LANGUAGE>\n"
              "  </LOCALE>\n"
              "  <ELEMENT ID=\"1\">A<ELEMENT ID=\"3\">C<ELEMENT ID=\"4\">D</ELEMENT>\n"
              "    </ELEMENT>\n"
              "  </ELEMENT>\n"
              "  <ELEMENT ID=\"2\">B<ELEMENT ID=\"3\">C</ELEMENT>\n"
              "  </ELEMENT>\n"
              "</LIST>\n");
}

// Every allocation failing in turn, from the first allocation of create on:
// create fails with a no-memory code and leaves the tree and the heap as they
// were, or it succeeds.
TEST_F(ListsCreate, OutOfMemoryAtEveryAllocation) {
    const std::string xml = fixture("genres.xml");
    bool built = false;
    for (int32_t budget = 0; budget < 2000 && !built; ++budget) {
        // A fresh tree for each budget, since loading may change the document, and parsed before
        // the limit is set so that the budget counts the allocations of create alone.
        tree_ptr tree = parse(xml);
        qvsl_list* list = nullptr;
        qvsl_memory_fail_after(budget);
        const qvsl_error_code code = qvsl_lists_create(tree.get(), &list);
        // The limit is lifted before the checks and releases, so that they can't run into the
        // forced failure themselves.
        qvsl_memory_fail_after(-1);
        if (code == 0) {
            built = true;
            EXPECT_EQ(level_of(list, 2), (std::vector<std::string>{"Soft Rock", "Hard Rock"}));
            EXPECT_EQ(qvsl_lists_release(list), 0u);
        } else {
            // Only the code part is compared, because the failing allocation may lie in another
            // package that create calls, whose code would differ in its package part.
            EXPECT_EQ(QVSL_CODE_PART(code), QVSL_CODE_NO_MEMORY) << std::hex << code << " at " << budget;
        }
    }
    // Without this check a create that failed at all 2000 budgets would pass.
    EXPECT_TRUE(built);

    owned_list list = create(xml);
    const std::string whole = render(list.get(), 0, 3);
    bool rendered_once = false;
    for (int32_t budget = 0; budget < 2000 && !rendered_once; ++budget) {
        char* text = nullptr;
        qvsl_memory_fail_after(budget);
        // The same list is rendered again after each failure, so the comparison with whole also
        // shows that a failed rendering leaves the list unchanged.
        const qvsl_error_code code = qvsl_lists_render_xml(list.get(), 0, 3, &text);
        qvsl_memory_fail_after(-1);
        if (code == 0) {
            rendered_once = true;
            EXPECT_EQ(text, whole);
            EXPECT_EQ(qvsl_memory_free(text), 0u);
        } else {
            EXPECT_EQ(QVSL_CODE_PART(code), QVSL_CODE_NO_MEMORY);
            EXPECT_EQ(text, nullptr);
        }
    }
    EXPECT_TRUE(rendered_once);
}

}  // namespace
