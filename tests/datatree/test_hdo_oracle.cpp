// pugixml's DOM as the oracle of the XML mapping: generated documents are
// read by pugixml and by the data tree, and the tree must hold what the DOM
// holds under the mapping (an element with only text is a value, any other
// element a node): names, attributes in order, texts. Written back and read
// again, the tree stays the same.
#include <pugixml.hpp>

#include <string>
#include <vector>

#include "hdo_test_support.h"
#include "qvsl_string.h"
#include "xml_generator.h"

namespace {

using namespace hdotest;

class HdoOracleTest : public HdoTest {};

// A document with no mixed content: each element holds a text, elements, or
// nothing. Texts start with a visible character (the tree's reader drops
// leading white space of content, pugixml keeps it).
void write_element(xmltest::generator& g, int depth, std::string& doc) {
    const std::string name = g.name();
    doc += "<" + name;
    std::vector<std::string> used;
    for (int i = g.below(4); i > 0; --i) {
        std::string attribute = g.name();
        // Attribute names of a node compare without regard to ASCII case.
        bool duplicate = false;
        for (const std::string& u : used) duplicate |= qvsl_string_icompare(u.c_str(), attribute.c_str()) == 0;
        if (duplicate) continue;
        used.push_back(attribute);
        std::string written, decoded;
        g.content(true, 10, written, decoded);
        doc += " " + attribute + "=\"" + written + "\"";
    }
    switch (depth > 4 ? 0 : g.below(3)) {
        case 0: {
            std::string written = "x", decoded;
            g.content(false, 16, written, decoded);
            doc += ">" + written + "</" + name + ">";
            return;
        }
        case 1: doc += g.chance(50) ? "/>" : "></" + name + ">"; return;
        default:
            doc += ">" + g.white_space(2);
            for (int i = g.below(5) + 1; i > 0; --i) {
                write_element(g, depth + 1, doc);
                doc += g.white_space(2);
            }
            doc += "</" + name + ">";
    }
}

std::string attributes_of(const pugi::xml_node& e) {
    std::string out;
    for (const pugi::xml_attribute& a : e.attributes()) out += std::string(" @") + a.name() + "=" + a.value();
    return out;
}

bool holds_only_text(const pugi::xml_node& e) {
    return e.first_child() && e.first_child() == e.last_child() && e.first_child().type() == pugi::node_pcdata;
}

// The DOM as dump() writes a tree: values first, then nodes, each in order.
std::string expected(const pugi::xml_node& e) {
    std::string out = "{" + attributes_of(e);
    for (const pugi::xml_node& c : e.children()) {
        if (c.type() == pugi::node_element && holds_only_text(c)) {
            out += std::string(" v:") + c.name() + "=" + c.child_value() + attributes_of(c);
        }
    }
    for (const pugi::xml_node& c : e.children()) {
        if (c.type() == pugi::node_element && !holds_only_text(c)) out += std::string(" c:") + c.name() + expected(c);
    }
    return out + " }";
}

TEST_F(HdoOracleTest, TreesHoldWhatPugixmlReads) {
    xmltest::generator g(20261227);
    // Enough documents to meet every kind of content many times over.
    for (int i = 0; i < 1500; ++i) {
        std::string doc;
        write_element(g, 0, doc);
        pugi::xml_document dom;
        ASSERT_TRUE(dom.load_string(doc.c_str())) << doc;
        std::string root_name;
        node_ptr root = from_xml(doc, &root_name);
        ASSERT_TRUE(root) << doc;
        const pugi::xml_node top = dom.document_element();
        EXPECT_EQ(root_name, top.name());
        // A root that holds only text is a value of the root itself, which
        // takes the root's attributes.
        if (holds_only_text(top)) {
            EXPECT_EQ(dump(root.get()),
                      std::string("{ v:") + top.name() + "=" + top.child_value() + attributes_of(top) + " }")
                << doc;
        } else {
            EXPECT_EQ(dump(root.get()), expected(top)) << doc;
        }

        // Written back and read again: the same tree, and the same text. The
        // writer leaves out attributes with empty values, as the XML
        // package's elements cannot hold them.
        const std::string xml = to_xml(root.get(), root_name.c_str());
        node_ptr again = from_xml(xml);
        EXPECT_EQ(dump(again.get()), dump(root.get(), true)) << doc << "\n" << xml;
        EXPECT_EQ(to_xml(again.get(), root_name.c_str()), xml);
        expect_written_as_elements(root.get(), root_name.c_str());
    }
}

}  // namespace
