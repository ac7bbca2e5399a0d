// The XML package against its peers on documents in the service's own
// vocabulary: a ~50 KB album response, a ~2 MB list document and a small
// request.
// - parse: our event parser against expat and libxml2's SAX2 parser, each
//   doing the same work per event (count it, touch its texts);
// - render: the same element tree written with indentation and line feeds by
//   our renderer, pugixml and tinyxml2;
// - attributes: one element with 1,000 to 160,000 attributes read into a
//   data tree, against pugixml's DOM, and set one by one on an element tree,
//   against pugixml's appends: the cost per attribute must stay flat.
#include <expat.h>
#include <libxml/parser.h>
#include <pugixml.hpp>
#include <tinyxml2.h>

#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_ratio.h"
#include "bench_xml_documents.h"
#include "qvsl_hdo.h"
#include "qvsl_xml.h"

namespace {

// ---- Documents ---------------------------------------------------------------

using qvsdk_bench::album_response;
using qvsdk_bench::element;
using qvsdk_bench::list_document;

// At well under a kilobyte, this document gives each parser few events, so what a parser spends
// per document weighs more here than in the larger two.
std::string small_request() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<REQUESTS><FORMAT>XML</FORMAT>"
           "<REQUEST CMD=\"HELLO\" IDENT=\"HELLO\"><CLIENT>1234567-0123456789ABCDEF0123456789ABCDEF</CLIENT>"
           "<APP_VERSION>2.1.0</APP_VERSION><USER>9876543-FEDCBA9876543210FEDCBA9876543210</USER></REQUEST>"
           "<REQUEST CMD=\"ALBUM_TOC\" IDENT=\"1\"><LANG>eng</LANG><TOC><OFFSETS>150 18640 33457 51234 68812 "
           "87022 103455 121879 140003 158721 176432</OFFSETS></TOC><OPTION><PARAMETER>SELECT_EXTENDED</PARAMETER>"
           "<VALUE>COVER,REVIEW,ARTIST_BIOGRAPHY</VALUE></OPTION><OPTION><PARAMETER>PREFER_XID</PARAMETER>"
           "<VALUE>Y</VALUE></OPTION></REQUEST></REQUESTS>";
}

// ---- The work every parser does per event --------------------------------------

struct sink {
    // An attribute counts as an event of its own, so an element with two attributes adds three:
    // one for its start and one for each attribute.
    uint64_t events = 0;
    uint64_t bytes = 0;
    uint32_t mix = 0;
    // Reads only the first and last byte, which keeps the added work the same for long and short
    // texts. "v1" adds 118 + 49 = 167 to the mix; a text of one byte is added twice. An empty text
    // is never read, so its pointer may be null.
    void touch(const char* text, size_t length) {
        bytes += length;
        if (length != 0) mix += static_cast<unsigned char>(text[0]) + static_cast<unsigned char>(text[length - 1]);
    }
};

// Which argument holds what depends on the event: a start carries the element name in the second
// text, an attribute its name in the first and its value in the second. Returning 0 lets the parse
// go on.
qvsl_error_code ours_event(uint32_t event, void* data, const char* first, uint32_t first_length, const char* second,
                           uint32_t second_length) {
    auto& s = *static_cast<sink*>(data);
    ++s.events;
    switch (event) {
        case QVSL_XML_EVENT_START: s.touch(second, second_length); break;
        case QVSL_XML_EVENT_ATTRIBUTE: s.touch(first, first_length); s.touch(second, second_length); break;
        default: s.touch(first, first_length); break;
    }
    return 0;
}

void XMLCALL expat_start(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& s = *static_cast<sink*>(data);
    ++s.events;
    s.touch(name, std::strlen(name));
    // Expat passes names and values in turn, a[0] and a[1], and closes the array with a null
    // pointer, hence the step of two.
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        ++s.events;
        s.touch(a[0], std::strlen(a[0]));
        s.touch(a[1], std::strlen(a[1]));
    }
}
void XMLCALL expat_end(void* data, const XML_Char* name) {
    auto& s = *static_cast<sink*>(data);
    ++s.events;
    s.touch(name, std::strlen(name));
}
// Expat does not end this text with a zero byte, so only the given length bounds it. One run of
// text may arrive in several calls, and each call counts as an event.
void XMLCALL expat_text(void* data, const XML_Char* text, int length) {
    auto& s = *static_cast<sink*>(data);
    ++s.events;
    s.touch(text, static_cast<size_t>(length));
}

void sax_start(void* data, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**, int attribute_count,
               int, const xmlChar** attributes) {
    auto& s = *static_cast<sink*>(data);
    ++s.events;
    s.touch(reinterpret_cast<const char*>(name), std::strlen(reinterpret_cast<const char*>(name)));
    for (int i = 0; i < attribute_count; ++i) {
        // localname, prefix, URI, value, end
        const auto* localname = reinterpret_cast<const char*>(attributes[5 * i]);
        // The value is not zero-terminated: it runs from the fourth pointer of the group up to,
        // but not including, the fifth. For the second attribute (i = 1) these are entries 8 and
        // 9.
        const auto* value = reinterpret_cast<const char*>(attributes[5 * i + 3]);
        const auto* end = reinterpret_cast<const char*>(attributes[5 * i + 4]);
        ++s.events;
        s.touch(localname, std::strlen(localname));
        s.touch(value, static_cast<size_t>(end - value));
    }
}
void sax_end(void* data, const xmlChar* name, const xmlChar*, const xmlChar*) {
    auto& s = *static_cast<sink*>(data);
    ++s.events;
    s.touch(reinterpret_cast<const char*>(name), std::strlen(reinterpret_cast<const char*>(name)));
}
void sax_text(void* data, const xmlChar* text, int length) {
    auto& s = *static_cast<sink*>(data);
    ++s.events;
    s.touch(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

// ---- One tree for every writer -----------------------------------------------

struct tree_node {
    std::string name;
    // The text pieces of the element joined in document order. Where they stood between the
    // children is not kept; the writers put the text before the children.
    std::string text;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<tree_node> children;
};

// State of one parse: the tree so far and the path of elements started but not yet ended, the
// innermost last. The pointers lead into `root`, so a builder must not be copied or moved while a
// parse is running.
struct tree_builder {
    tree_node root;
    std::vector<tree_node*> open;
};

// Turns escaped text into plain text, because the writers escape again: "&amp;" kept as it is
// would come out of them as "&amp;amp;". A null text, a failed call or a missing result gives an
// empty string.
std::string decode(const char* text, uint32_t length) {
    char* out = nullptr;
    uint32_t capacity = 0;
    if (text == nullptr || qvsl_xml_unescape(text, length, &out, &capacity) != 0 || out == nullptr) return {};
    std::string s(out, capacity);
    // The string above holds its own copy, so the parser's buffer can go now, through the
    // package's own free function.
    qvsl_xml_free(out);
    return s;
}

qvsl_error_code build_event(uint32_t event, void* data, const char* first, uint32_t first_length, const char* second,
                            uint32_t second_length) {
    auto& b = *static_cast<tree_builder*>(data);
    switch (event) {
        case QVSL_XML_EVENT_START:
            // With nothing open this is the root element, which fills the node the builder already
            // has.
            if (b.open.empty()) {
                b.open.push_back(&b.root);
            } else {
                // Growing this vector may move the earlier siblings. That breaks no pointer in
                // `open`, since those siblings have ended and been popped; only the ancestors and
                // the new last child are on the path.
                b.open.back()->children.emplace_back();
                b.open.push_back(&b.open.back()->children.back());
            }
            b.open.back()->name.assign(second, second_length);
            break;
        case QVSL_XML_EVENT_ATTRIBUTE:
            b.open.back()->attributes.emplace_back(std::string(first, first_length), decode(second, second_length));
            break;
        // Appends rather than assigns, as an element can receive several pieces of text with
        // children between them.
        case QVSL_XML_EVENT_TEXT: b.open.back()->text += decode(first, first_length); break;
        // Makes the parent current again, so that later text and children go to it.
        case QVSL_XML_EVENT_END: b.open.pop_back(); break;
    }
    return 0;
}

// Returns a copy of the root. The pointers in `open` lead into the builder's own root and vanish
// with it.
tree_node read_tree(const std::string& doc) {
    tree_builder b;
    qvsdk_bench::require(qvsl_xml_parse_str(doc.c_str(), build_event, &b), "qvsl_xml_parse_str");
    return b.root;
}

// Builds the element and, by recursion, its subtree, so the depth of the document sets the depth
// of the calls. The caller gets the top element and frees it with qvsl_xml_element_free.
qvsl_xml_element* to_ours(const tree_node& n) {
    qvsl_xml_element* e = qvsl_xml_element_create(n.name.c_str(), n.text.c_str());
    for (const auto& [name, value] : n.attributes)
        qvsdk_bench::require(qvsl_xml_attribute_set(e, name.c_str(), value.c_str()), "qvsl_xml_attribute_set");
    // Each child is complete before it is appended, and no pointer to it is kept here.
    for (const tree_node& child : n.children)
        qvsdk_bench::require(qvsl_xml_child_append(e, to_ours(child)), "qvsl_xml_child_append");
    return e;
}

// Here an element is attached to its parent before it is filled, as pugixml creates nodes in
// place. The parent is a light handle passed by value; the nodes belong to the document.
void to_pugixml(const tree_node& n, pugi::xml_node parent) {
    pugi::xml_node e = parent.append_child(n.name.c_str());
    for (const auto& [name, value] : n.attributes) e.append_attribute(name.c_str()).set_value(value.c_str());
    // An element without text gets no text node, so one that has no children either is written as
    // an empty element.
    if (!n.text.empty()) e.append_child(pugi::node_pcdata).set_value(n.text.c_str());
    for (const tree_node& child : n.children) to_pugixml(child, e);
}

// `doc` allocates and owns each node, while `parent` says where the node goes. For the root
// element both are the same document.
void to_tinyxml2(const tree_node& n, tinyxml2::XMLDocument& doc, tinyxml2::XMLNode* parent) {
    tinyxml2::XMLElement* e = doc.NewElement(n.name.c_str());
    parent->InsertEndChild(e);
    for (const auto& [name, value] : n.attributes) e->SetAttribute(name.c_str(), value.c_str());
    if (!n.text.empty()) e->InsertEndChild(doc.NewText(n.text.c_str()));
    for (const tree_node& child : n.children) to_tinyxml2(child, doc, e);
}

// pugixml hands its output over in chunks, so each write is added to the end of the text.
struct string_writer : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

void register_document(const std::string& label, const std::string& doc) {
    const int64_t bytes = static_cast<int64_t>(doc.size());
    const std::string parse_name = "parse/" + label;
    // The benchmarks start only when main calls run, after this function has returned. Each
    // closure therefore keeps its own copy of the document.
    qvsdk_bench::register_pair(
        parse_name, "qvsl_xml",
        [doc, bytes](benchmark::State& state) {
            for (auto _ : state) {
                // A new sink per iteration keeps the counts to a single document. Handing it to
                // DoNotOptimize below stops the compiler from dropping the work of the callbacks.
                sink s;
                if (qvsl_xml_parse_str(doc.c_str(), ours_event, &s) != 0) state.SkipWithError("parse failed");
                benchmark::DoNotOptimize(s);
            }
            // The rate is taken over the input size, the same for the three parsers, so their
            // figures compare directly.
            state.SetBytesProcessed(state.iterations() * bytes);
        },
        "expat",
        [doc, bytes](benchmark::State& state) {
            for (auto _ : state) {
                sink s;
                // An expat parser takes one document, so creating and freeing it is part of each
                // timed iteration.
                XML_Parser parser = XML_ParserCreate("UTF-8");
                XML_SetUserData(parser, &s);
                XML_SetElementHandler(parser, expat_start, expat_end);
                XML_SetCharacterDataHandler(parser, expat_text);
                // XML_TRUE marks this as the last piece, so expat also checks that the document is
                // complete.
                if (XML_Parse(parser, doc.data(), static_cast<int>(doc.size()), XML_TRUE) != XML_STATUS_OK)
                    state.SkipWithError("expat failed");
                XML_ParserFree(parser);
                benchmark::DoNotOptimize(s);
            }
            state.SetBytesProcessed(state.iterations() * bytes);
        });
    // The second peer of the same pair of names reuses our run.
    const std::string sax_name = parse_name + "/libxml2 SAX2";
    benchmark::RegisterBenchmark(sax_name.c_str(), [doc, bytes](benchmark::State& state) {
        xmlSAXHandler handler;
        std::memset(&handler, 0, sizeof handler);
        // Without this mark libxml2 would not call the namespace-aware handlers set below. The
        // handlers left null by the memset are skipped.
        handler.initialized = XML_SAX2_MAGIC;
        handler.startElementNs = sax_start;
        handler.endElementNs = sax_end;
        handler.characters = sax_text;
        for (auto _ : state) {
            sink s;
            if (xmlSAXUserParseMemory(&handler, &s, doc.data(), static_cast<int>(doc.size())) != 0)
                state.SkipWithError("libxml2 failed");
            benchmark::DoNotOptimize(s);
        }
        state.SetBytesProcessed(state.iterations() * bytes);
    });
    // Compares the two runs by name, for instance "parse/album_50k/qvsl_xml" with
    // "parse/album_50k/libxml2 SAX2". A changed name has to be changed here as well.
    qvsdk_bench::pairs().push_back({parse_name + "/qvsl_xml", sax_name});

    // Parsed once; each writer builds its own form of this tree before its timed loop, so only the
    // rendering is measured.
    const tree_node tree = read_tree(doc);
    const std::string render_name = "render/" + label;
    qvsdk_bench::register_pair(
        render_name, "qvsl_xml",
        [tree](benchmark::State& state) {
            qvsl_xml_element* root = to_ours(tree);
            // The length is measured once, outside the timed loop: the peers
            // know theirs without a scan.
            char* first = qvsl_xml_render(root, 0, 1, 1);
            // A failed render counts as length 0, which keeps strlen away from a null pointer.
            const int64_t length = first != nullptr ? static_cast<int64_t>(std::strlen(first)) : 0;
            qvsl_xml_free(first);
            for (auto _ : state) {
                char* text = qvsl_xml_render(root, 0, 1, 1);
                benchmark::DoNotOptimize(text);
                // Freeing the text is part of the timed work, as it is for the peers, whose output
                // buffers end with each iteration.
                qvsl_xml_free(text);
            }
            qvsl_xml_element_free(root);
            state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * length);
        },
        "pugixml",
        [tree](benchmark::State& state) {
            pugi::xml_document doc;
            to_pugixml(tree, doc);
            int64_t bytes_out = 0;
            for (auto _ : state) {
                string_writer out;
                // Without format_no_declaration, pugixml would put an XML declaration in front of
                // the tree.
                doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
                benchmark::DoNotOptimize(out.text.data());
                // This sum already covers the iterations, so it is not multiplied by their number
                // afterwards.
                bytes_out += static_cast<int64_t>(out.text.size());
            }
            state.SetBytesProcessed(bytes_out);
        });
    const std::string tiny_name = render_name + "/tinyxml2";
    benchmark::RegisterBenchmark(tiny_name.c_str(), [tree](benchmark::State& state) {
        tinyxml2::XMLDocument doc;
        to_tinyxml2(tree, doc, &doc);
        int64_t bytes_out = 0;
        for (auto _ : state) {
            tinyxml2::XMLPrinter printer;
            doc.Print(&printer);
            benchmark::DoNotOptimize(printer.CStr());
            bytes_out += printer.CStrSize();
        }
        state.SetBytesProcessed(bytes_out);
    });
    qvsdk_bench::pairs().push_back({render_name + "/qvsl_xml", tiny_name});
}

// Turns the time into seconds per attribute: the counter is scaled by the iterations, divided by
// the time and then inverted. With 10,000 attributes and 1 ms per iteration it shows 100 ns. Call
// it after the timed loop.
void set_per_attribute(benchmark::State& state, int attributes) {
    state.counters["per_attribute"] = benchmark::Counter(
        static_cast<double>(attributes), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void register_attributes(int attributes) {
    std::string doc = "<R";
    // For two attributes the document is <R a0="v0" a1="v1"/>. The running number keeps the names
    // distinct, as XML allows a name only once per element.
    for (int i = 0; i < attributes; ++i) doc += " a" + std::to_string(i) + "=\"v" + std::to_string(i) + "\"";
    doc += "/>";
    const std::string read_name = "attributes read/" + std::to_string(attributes);
    qvsdk_bench::register_pair(
        read_name, "qvsl_hdo_from_xml",
        [doc, attributes](benchmark::State& state) {
            for (auto _ : state) {
                hdo_node* root = nullptr;
                qvsdk_bench::require(qvsl_hdo_from_xml(doc.c_str(), &root, nullptr), "qvsl_hdo_from_xml");
                benchmark::DoNotOptimize(root);
                // This is the only reference, so the release ends the tree, and its cost is timed
                // along with the reading.
                qvsdk_bench::require(qvsl_hdo_release(root), "qvsl_hdo_release");
            }
            set_per_attribute(state, attributes);
        },
        "pugixml",
        [doc, attributes](benchmark::State& state) {
            for (auto _ : state) {
                pugi::xml_document parsed;
                // load_buffer parses a copy of its own, so `doc` stays intact for the next
                // iteration.
                if (!parsed.load_buffer(doc.data(), doc.size())) state.SkipWithError("pugixml failed");
                benchmark::DoNotOptimize(parsed.first_child());
            }
            set_per_attribute(state, attributes);
        });
    // Made beforehand, so that building the names does not count towards the cost of setting them.
    std::vector<std::string> names;
    for (int i = 0; i < attributes; ++i) names.push_back("a" + std::to_string(i));
    const std::string set_name = "attributes set/" + std::to_string(attributes);
    qvsdk_bench::register_pair(
        set_name, "qvsl_xml_attribute_set",
        [names, attributes](benchmark::State& state) {
            for (auto _ : state) {
                qvsl_xml_element* e = qvsl_xml_element_create("R", nullptr);
                for (const std::string& name : names)
                    qvsdk_bench::require(qvsl_xml_attribute_set(e, name.c_str(), "v"), "qvsl_xml_attribute_set");
                benchmark::DoNotOptimize(e);
                qvsl_xml_element_free(e);
            }
            set_per_attribute(state, attributes);
        },
        "pugixml",
        [names, attributes](benchmark::State& state) {
            for (auto _ : state) {
                pugi::xml_document doc;
                pugi::xml_node e = doc.append_child("R");
                // append_attribute does not look for an existing attribute of the same name, so
                // each step is a plain append.
                for (const std::string& name : names) e.append_attribute(name.c_str()).set_value("v");
                benchmark::DoNotOptimize(e);
            }
            set_per_attribute(state, attributes);
        });
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the registrations, since register_document already parses its document with
    // our parser to get the tree.
    if (qvsl_xml_initialize() != 0 || qvsl_hdo_initialize() != 0) return 1;
    xmlInitParser();
    register_document("album_50k", album_response());
    register_document("list_2m", list_document());
    register_document("request_small", small_request());
    // From the smallest to the largest count is a factor of 160. If each attribute cost a scan of
    // those before it, per_attribute would grow roughly in step with the count.
    for (int attributes : {1000, 10000, 40000, 160000}) register_attributes(attributes);
    const int result = qvsdk_bench::run(argc, argv);
    xmlCleanupParser();
    // The packages go in the reverse order of their start. The benchmark's own result is returned
    // only if both shutdowns succeed.
    return qvsl_hdo_shutdown() == 0 && qvsl_xml_shutdown() == 0 ? result : 1;
}
