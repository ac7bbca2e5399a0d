// Oracles for the parser and the renderer:
// - expat reads generated documents (inside the subset both parsers accept)
//   into the same events as ours, texts and values decoded;
// - libxml2 reads every rendered random tree as well-formed XML with the same
//   names, attributes, texts and data; our own parser reads it back too.
#include <gtest/gtest.h>

#include <expat.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <random>
#include <string>
#include <vector>

#include "qvsl_xml.h"
#include "xml_generator.h"
#include "xml_test_support.h"

namespace {

using Events = std::vector<std::string>;
using xmltest::generator;
using xmltest::node;

// ---- Expat differential ------------------------------------------------------

// Writes a random element and the events both parsers must report for it.
// After an empty-element tag only white space or a tag may follow (our
// parser reads text there as names), and empty texts report nothing.
void write_element(generator& g, int depth, std::string& doc, Events& events) {
    // The start event goes in before anything else, so a caller that noted events.size() before
    // the recursive call finds this element's name at that index. The last event pushed is
    // likewise this element's own end event.
    const std::string name = g.name();
    doc += "<" + name;
    events.push_back("S:" + name);
    std::vector<std::string> used;
    for (int i = g.below(4); i > 0; --i) {
        std::string attribute = g.name();
        bool duplicate = false;
        // XML forbids two attributes of one name in a tag and expat rejects such a document, so a
        // repeated name is dropped before anything is written for it.
        for (const std::string& u : used) duplicate |= u == attribute;
        if (duplicate) continue;
        used.push_back(attribute);
        std::string written, decoded;
        g.content(true, 12, written, decoded);
        // Both choices put at least one space before the attribute, which keeps it apart from the
        // element name or the value in front of it. The document gets the written spelling and the
        // event below the decoded one.
        doc += (g.chance(50) ? " " : g.white_space(2) + " ") + attribute + g.white_space(1) + "=" + g.white_space(1) +
               "\"" + written + "\"";
        // An empty value is recorded without an equals sign, the same spelling expat_start uses,
        // so the two lists stay comparable.
        events.push_back(decoded.empty() ? "A:" + attribute : "A:" + attribute + "=" + decoded);
    }
    doc += g.white_space(1);
    // The depth test ends the recursion: elements at depths 0 to 5 may have content, and those at
    // depth 6 become empty-element tags.
    if (depth > 5 || g.chance(20)) {
        doc += "/>";
        events.push_back("E:" + name + "/>");
        return;
    }
    doc += ">";
    bool after_empty_tag = false;
    // The loop leaves between the text step and the child step when i reaches 0, so there is one
    // more text step than there are children. A start value of 2 gives text, child, text, child,
    // text, and no two texts touch.
    for (int i = g.below(5); i >= 0; --i) {
        if (g.chance(50) && !after_empty_tag) {
            // A text, with leading and trailing white space of its own.
            std::string written = g.white_space(2), decoded;
            g.content(false, 20, written, decoded);
            written += g.white_space(2);
            doc += written;
            size_t start = 0;
            while (start < written.size() && (written[start] == ' ' || written[start] == '\t' || written[start] == '\n'))
                ++start;
            // Leading white space is skipped in the written form, before decoding, and trailing
            // white space stays: two spaces, "ab" and a line feed report "ab" with the line feed.
            // If the skip reaches the end, there is no event.
            if (start < written.size()) events.push_back("T:" + xmltest::decoded(written.data() + start, static_cast<uint32_t>(written.size() - start)));
        } else {
            doc += g.white_space(2);
        }
        if (i == 0) break;
        const size_t before = events.size();
        write_element(g, depth + 1, doc, events);
        // The child's first event is "S:" plus its name, so substr(2) gives the name to rebuild
        // its end event. For a child b, a last event of "E:b>" means a separate end tag, while
        // "E:b/>" differs and keeps the next round from writing text.
        after_empty_tag = events.back() != "E:" + events[before].substr(2) + ">";
    }
    doc += "</" + name + g.white_space(1) + ">";
    events.push_back("E:" + name + ">");
}

// Expat may hand over one run of text in several calls, so the pieces are joined here and become a
// single event when the next tag arrives.
struct expat_state {
    Events events;
    std::string text;
    // Both tag handlers call this before pushing their own event, which puts the text at its place
    // in document order. Leading white space is cut as our parser does it, and a text of white
    // space alone leaves no event. The buffer is cleared in either case, so nothing carries over
    // to the next text.
    void flush_text() {
        size_t start = 0;
        while (start < text.size() && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n')) ++start;
        if (start < text.size()) events.push_back("T:" + text.substr(start));
        text.clear();
    }
};

void XMLCALL expat_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& s = *static_cast<expat_state*>(data);
    s.flush_text();
    s.events.push_back(std::string("S:") + name);
    // Expat passes names and values alternately in one array that ends with a null name, hence the
    // step of two.
    for (const XML_Char** a = attributes; *a != nullptr; a += 2)
        s.events.push_back(a[1][0] == '\0' ? std::string("A:") + a[0] : std::string("A:") + a[0] + "=" + a[1]);
}

void XMLCALL expat_end(void* data, const XML_Char* name) {
    auto& s = *static_cast<expat_state*>(data);
    s.flush_text();
    // Expat calls this for empty-element tags too and gives no hint of the form used, so the event
    // carries no end marker.
    s.events.push_back(std::string("E:") + name);
}

void XMLCALL expat_text(void* data, const XML_Char* text, int length) {
    static_cast<expat_state*>(data)->text.append(text, static_cast<size_t>(length));
}

// The error string is written only on failure, so a caller that passes an empty one can test it
// for emptiness afterwards. After a failure the returned events are those gathered up to that
// point.
Events expat_events(const std::string& doc, std::string* error) {
    expat_state state;
    XML_Parser parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, expat_start, expat_end);
    XML_SetCharacterDataHandler(parser, expat_text);
    // XML_TRUE marks this buffer as the whole document, so expat also reports an input that stops
    // too early.
    if (XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), XML_TRUE) != XML_STATUS_OK)
        *error = XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    return state.events;
}

// Our events with the END marker dropped, as expat has none.
Events plain(Events events) {
    for (std::string& e : events) {
        // Texts and values may end in the same characters as a marker, so events of other kinds
        // are passed over.
        if (e.rfind("E:", 0) != 0) continue;
        // The longer marker has to be tried first: "E:B/>" becomes "E:B" here, while cutting a
        // single character would leave "E:B/".
        if (e.size() >= 2 && e.compare(e.size() - 2, 2, "/>") == 0) e.resize(e.size() - 2);
        else if (!e.empty() && e.back() == '>') e.pop_back();
    }
    return events;
}

}  // namespace

// Each document is checked twice: our events against the list made while writing it, then expat's
// events against ours without the end markers. An error shared by both parsers would still differ
// from the generated list.
TEST(XmlOracle, ExpatReadsGeneratedDocumentsIntoTheSameEvents) {
    generator g(20240601);
    int with_prolog = 0;
    for (int i = 0; i < 2000; ++i) {
        std::string doc;
        Events expected;
        if (g.chance(30)) {
            doc += g.chance(50) ? "<?xml version=\"1.0\"?>" : "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>";
            ++with_prolog;
        }
        // An XML declaration must be the very first thing in a document, so the random white space
        // goes after it and not before.
        doc += g.white_space(3);
        write_element(g, 0, doc, expected);
        doc += g.white_space(3);

        xmltest::recorder ours;
        ours.decode = true;
        ASSERT_EQ(qvsl::xml::parse(doc.data(), static_cast<uint32_t>(doc.size()), xmltest::record_event, &ours), 0u)
            << doc;
        EXPECT_EQ(ours.events, expected) << doc;

        std::string error;
        const Events theirs = expat_events(doc, &error);
        ASSERT_EQ(error, "") << doc;
        ASSERT_EQ(theirs, plain(ours.events)) << doc;
    }
    // Guards against a run that hardly exercises the prolog. A 30 percent chance over 2000
    // documents gives about 600, so 100 leaves wide room.
    EXPECT_GT(with_prolog, 100);
}

// ---- Rendered trees through libxml2 and back through our parser --------------

namespace {

// Builds a node with distinct attribute names, at most one text or data string, and children down
// to depth 5. The string precedes the children in the model, and expect_same joins an element's
// pieces to compare with it.
node random_tree(generator& g, int depth, bool allow_data) {
    node n{g.name()};
    std::vector<std::string> used;
    for (int i = g.below(4); i > 0; --i) {
        std::string attribute = g.name(), written, value;
        bool duplicate = false;
        for (const std::string& u : used) duplicate |= u == attribute;
        if (duplicate) continue;
        // Any printable character, markup included; no tab or line feed, which
        // conforming parsers normalize to spaces in attribute values.
        for (int k = g.below(10) + 1; k > 0; --k) value += static_cast<char>(0x20 + g.below(0x5F));
        // Adds a two-byte UTF-8 character to each value, so the renderer has to carry non-ASCII
        // bytes through attributes as well.
        value += "\xC3\xA9";
        used.push_back(attribute);
        n.attributes.emplace_back(attribute, value);
    }
    // Kinds 0 to 4 get a text, 5 and 6 get data when the caller allows it, and the rest have
    // neither.
    const int kind = g.below(10);
    if (kind < 5) {
        // A text that starts with a visible character (our parser drops leading white space).
        n.text = std::string(1, static_cast<char>(0x21 + g.below(0x5E)));
        for (int k = g.below(30); k > 0; --k) {
            const int c = g.below(100);
            // Values of c from 0 to 4 give a line feed, 5 to 7 a three-byte UTF-8 character, and 8
            // to 11 the CDATA end mark, which XML does not allow unescaped in ordinary text.
            n.text += c < 5 ? "\n" : c < 8 ? "\xE2\x82\xAC" : c < 12 ? "]]>" : std::string(1, static_cast<char>(0x20 + g.below(0x5F)));
        }
    } else if (kind < 7 && allow_data) {
        n.is_data = true;
        // Starting with a visible character keeps the data from being blank, as expect_same skips
        // blank pieces.
        n.text = "x";
        for (int k = g.below(30); k > 0; --k) {
            const int c = g.below(100);
            // The end mark cannot stand inside one CDATA section, so data that contains it has to
            // be spread over several pieces. Single brackets may also meet a following bracket or
            // ">" by chance and form the mark across two steps.
            n.text += c < 15 ? "]]>" : c < 20 ? "]" : c < 25 ? "\n" : std::string(1, static_cast<char>(0x20 + g.below(0x5F)));
        }
    }
    if (depth < 5) {
        for (int i = g.below(depth == 0 ? 6 : 4); i > 0; --i) n.children.push_back(random_tree(g, depth + 1, allow_data));
    }
    return n;
}

// An empty string counts as blank too, since find_first_not_of then returns npos.
bool blank(const std::string& s) { return s.find_first_not_of(" \t\n") == std::string::npos; }

// Compares a libxml2 element with the tree; text and CDATA siblings merge.
void expect_same(const xmlNode* element, const node& n, const std::string& where) {
    // A failed ASSERT leaves only this call; the caller goes on with its next child. The path in
    // the message tells which element differed.
    ASSERT_EQ(element->type, XML_ELEMENT_NODE) << where;
    const std::string here = where + "/" + n.name;
    EXPECT_EQ(reinterpret_cast<const char*>(element->name), n.name) << here;

    std::vector<std::pair<std::string, std::string>> attributes;
    for (const xmlAttr* a = element->properties; a != nullptr; a = a->next) {
        // libxml2 returns a newly allocated copy here, which has to be released with xmlFree once
        // the string has been copied.
        xmlChar* value = xmlNodeGetContent(reinterpret_cast<const xmlNode*>(a));
        attributes.emplace_back(reinterpret_cast<const char*>(a->name), reinterpret_cast<const char*>(value));
        xmlFree(value);
    }
    // Comparing vectors makes the order of the attributes part of the check, not just their names
    // and values.
    EXPECT_EQ(attributes, n.attributes) << here;

    std::string text;
    std::vector<const xmlNode*> children;
    for (const xmlNode* c = element->children; c != nullptr; c = c->next) {
        if (c->type == XML_ELEMENT_NODE) {
            children.push_back(c);
        } else if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            const std::string piece = reinterpret_cast<const char*>(c->content);
            if (!blank(piece)) text += piece;  // indentation and line feeds of the layout
        } else {
            ADD_FAILURE() << here << ": unexpected node type " << c->type;
        }
    }
    EXPECT_EQ(text, n.text) << here;
    // The counts must agree before the loop below, which indexes both lists with the same i.
    ASSERT_EQ(children.size(), n.children.size()) << here;
    for (size_t i = 0; i < children.size(); ++i) expect_same(children[i], n.children[i], here);
}

std::string rendered(const node& tree, qvsl::xml::render_flags flags) {
    const xmltest::element_ptr element = xmltest::build(tree);
    uint32_t length = 0;
    char* text = qvsl::xml::render(*element, flags, &length);
    // The string is built from the reported length rather than up to a terminator, so a wrong
    // length shows up in the comparisons.
    std::string result(text, length);
    qvsl_xml_free(text);
    return result;
}

}  // namespace

TEST(XmlOracle, LibxmlReadsEveryRenderedTreeWithTheSameContent) {
    generator g(7);
    for (int i = 0; i < 300; ++i) {
        const node tree = random_tree(g, 0, true);
        // The three low bits of f are the three render flags, so 0 to 7 cover all combinations; 5,
        // for instance, sets the first and the third.
        for (int f = 0; f < 8; ++f) {
            const qvsl::xml::render_flags flags{(f & 1) != 0, (f & 2) != 0, (f & 4) != 0};
            const std::string text = rendered(tree, flags);
            ASSERT_EQ(text, rendered(tree, flags));  // the same tree, the same bytes
            // The file name is just a label for messages, as the text comes from memory. Recovery
            // is not requested, so a document that is not well-formed gives a null pointer.
            xmlDoc* doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), "rendered.xml", "UTF-8",
                                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
            ASSERT_NE(doc, nullptr) << "not well-formed:\n" << text;
            expect_same(xmlDocGetRootElement(doc), tree, "");
            xmlFreeDoc(doc);
        }
    }
}

TEST(XmlOracle, OurParserReadsRenderedTreesBack) {
    generator g(99);
    for (int i = 0; i < 300; ++i) {
        const node tree = random_tree(g, 0, false);  // our parser reads no CDATA
        // One expected list serves all eight renderings: whatever layout the flags add must not
        // change the events read back.
        Events expected;
        xmltest::expected_events(tree, expected);
        for (int f = 0; f < 8; ++f) {
            const std::string text = rendered(tree, {(f & 1) != 0, (f & 2) != 0, (f & 4) != 0});
            xmltest::recorder r;
            r.decode = true;
            ASSERT_EQ(qvsl::xml::parse(text.data(), static_cast<uint32_t>(text.size()), xmltest::record_event, &r), 0u)
                << text;
            ASSERT_EQ(r.events, expected) << text;
        }
    }
}
