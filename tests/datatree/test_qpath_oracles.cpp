// Path queries against libxml2's XPath, on generated documents and generated
// paths of the part of the language that XPath 1.0 also speaks: child steps,
// attributes, values read as text-only elements, predicates on attributes,
// children and texts, absence (not()), alternatives inside predicates
// (unions) and ordinals (positions).
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xpath.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "qvsl_hdo.h"
#include "qvsl_hdo_qpath.h"

namespace {

struct node_release {
    void operator()(hdo_node* node) const { EXPECT_EQ(qvsl_hdo_release(node), 0u); }
};
using node_ptr = std::unique_ptr<hdo_node, node_release>;

// Containers are A, B and C, each with a unique n and maybe an x; leaves are
// T and U with text and maybe a y. A name is either kind, never both, since a
// named step reads children before values where XPath keeps document order.
class generator {
public:
    explicit generator(uint32_t seed) : rng_(seed) {}

    std::string document() {
        next_id_ = 0;
        return "<R n=\"root\">" + content(0) + "</R>";
    }

    // The same path in both languages; `ordinal` when it holds a position,
    // which our language reads as one match at most.
    struct path_pair {
        std::string ours;
        std::string xpath;
        bool ordinal = false;
        bool node_result = false;
    };

    path_pair path() {
        path_pair p;
        const int steps = 1 + below(2) + below(2);
        for (int i = 0; i < steps; ++i) {
            if (i != 0) {
                p.ours += "/";
                p.xpath += "/";
            }
            const std::string name = container_name();
            p.ours += name;
            p.xpath += name;
            switch (below(5)) {
                case 0: {
                    const std::string k = std::to_string(1 + below(3));
                    p.ours += "(" + k + ")";
                    p.xpath += "[" + k + "]";
                    p.ordinal = true;
                    break;
                }
                case 1:
                case 2: {
                    const auto [ours, xpath] = predicate();
                    p.ours += ours;
                    p.xpath += xpath;
                    break;
                }
                default: break;
            }
        }
        switch (below(5)) {
            case 0:
                p.ours += "/@x";
                p.xpath += "/@x";
                break;
            case 1:
                p.ours += "/$T";
                p.xpath += "/T";
                break;
            case 2:
                p.ours += "/U/@y";  // the value's attribute, through the named step
                p.xpath += "/U/@y";
                break;
            default: p.node_result = true; break;
        }
        return p;
    }

private:
    std::string content(int depth) {
        std::string s;
        for (int i = 2 + below(5); i > 0; --i) {
            if (depth < 3 && below(4) != 0) {
                const std::string name = container_name();
                s += "<" + name + " n=\"" + std::to_string(next_id_++) + "\"";
                if (below(2) != 0) s += " x=\"" + std::to_string(below(3)) + "\"";
                s += ">" + content(depth + 1) + "</" + name + ">";
            } else {
                const std::string name = below(2) != 0 ? "T" : "U";
                s += "<" + name;
                if (below(2) != 0) s += " y=\"" + std::to_string(below(3)) + "\"";
                s += ">t" + std::to_string(below(3)) + "</" + name + ">";
            }
        }
        return s;
    }

    std::pair<std::string, std::string> predicate() {
        const std::string d = std::to_string(below(3));
        const std::string other = container_name();
        switch (below(9)) {
            case 0: return {"[@x=\"" + d + "\"]", "[@x='" + d + "']"};
            case 1: return {"[@x]", "[@x]"};
            case 2: return {"[!@x]", "[not(@x)]"};
            case 3: return {"[" + other + "]", "[" + other + "]"};
            case 4: return {"[!" + other + "]", "[not(" + other + ")]"};
            case 5: return {"[B|C]", "[B|C]"};
            case 6: return {"[$T=\"t" + d + "\"]", "[T='t" + d + "']"};
            case 7: {
                // A number literal is above 0; 0 is written as a text.
                const std::string literal = d == "0" ? "\"0\"" : d;
                return {"[" + other + "/@x=" + literal + "]", "[" + other + "/@x='" + d + "']"};
            }
            default: return {"[![A|" + other + "]]", "[not(A|" + other + ")]"};
        }
    }

    std::string container_name() { return std::string(1, static_cast<char>('A' + below(3))); }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

    std::mt19937 rng_;
    int next_id_ = 0;
};

// What XPath selects, as texts: an attribute's or a leaf's text, a
// container's n.
std::vector<std::string> xpath_texts(xmlDocPtr doc, const std::string& expression) {
    std::vector<std::string> out;
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    context->node = xmlDocGetRootElement(doc);
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context);
    EXPECT_NE(result, nullptr) << expression;
    if (result != nullptr && result->nodesetval != nullptr) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlNodePtr node = result->nodesetval->nodeTab[i];
            xmlChar* text = node->type == XML_ELEMENT_NODE && xmlHasProp(node, BAD_CAST "n") != nullptr
                                ? xmlGetProp(node, BAD_CAST "n")
                                : xmlNodeGetContent(node);
            out.emplace_back(reinterpret_cast<const char*>(text));
            xmlFree(text);
        }
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return out;
}

// Our matches as the same texts, read one by one by index.
std::vector<std::string> our_texts(hdo_node* root, const generator::path_pair& p, uint32_t limit) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < limit; ++i) {
        qvsl_error_code code = 0;
        std::string text;
        if (p.node_result) {
            hdo_node* node = nullptr;
            code = qvsl_hdo_qpath_get_node(root, p.ours.c_str(), nullptr, i, &node);
            if (code == 0) {
                const char* n = nullptr;
                EXPECT_EQ(qvsl_hdo_attribute_get(node, "n", &n), 0u);
                text = n != nullptr ? n : "";
                EXPECT_EQ(qvsl_hdo_release(node), 0u);
            }
        } else {
            const char* t = nullptr;
            code = qvsl_hdo_qpath_get_text(root, p.ours.c_str(), nullptr, i, &t);
            if (code == 0) text = t != nullptr ? t : "";
        }
        if (code != 0) {
            EXPECT_FALSE(QVSL_IS_ERROR(code)) << p.ours << std::hex << " " << code;
            EXPECT_EQ(QVSL_CODE_PART(code), 3u) << p.ours;
            break;
        }
        out.push_back(text);
    }
    return out;
}

class QpathOracle : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qvsl_hdo_initialize(), 0u); }
    void TearDown() override { EXPECT_EQ(qvsl_hdo_shutdown(), 0u); }
};

TEST_F(QpathOracle, MatchesLibxml2XPathOnGeneratedDocumentsAndPaths) {
    generator g(20261227);
    constexpr int kDocuments = 150;
    constexpr int kPathsPerDocument = 60;
    int compared = 0;
    int nonempty = 0;
    for (int d = 0; d < kDocuments; ++d) {
        const std::string xml = g.document();
        hdo_node* parsed = nullptr;
        ASSERT_EQ(qvsl_hdo_from_xml(xml.c_str(), &parsed, nullptr), 0u) << xml;
        node_ptr root(parsed);
        xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "generated.xml", nullptr, 0);
        ASSERT_NE(doc, nullptr);
        for (int i = 0; i < kPathsPerDocument; ++i) {
            const generator::path_pair p = g.path();
            SCOPED_TRACE(p.ours + "  vs  " + p.xpath + "\n" + xml);
            std::vector<std::string> expected = xpath_texts(doc, p.xpath);
            if (p.ordinal && expected.size() > 1) expected.resize(1);
            const std::vector<std::string> got = our_texts(root.get(), p, static_cast<uint32_t>(expected.size()) + 1);
            EXPECT_EQ(got, expected);
            if (!p.ordinal) {
                uint32_t count = 0;
                EXPECT_EQ(qvsl_hdo_qpath_count(root.get(), p.ours.c_str(), nullptr, &count), 0u);
                EXPECT_EQ(count, expected.size());
            }
            ++compared;
            if (!expected.empty()) ++nonempty;
        }
        xmlFreeDoc(doc);
    }
    // The generator must produce paths that select something.
    EXPECT_GT(nonempty, compared / 6);
}

}  // namespace
