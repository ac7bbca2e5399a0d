// Path queries against libxml2's and pugixml's XPath on the ~50 KB album
// response and the ~2 MB list document: the system's typical queries (a
// count, the text of an attribute, the n-th child with a predicate, a walk of
// every item). Each peer runs its expression compiled once and compiled per
// call; ours runs from the path text (as the system calls it) and from a path
// compiled once. A set walks lists of 1,000 to 100,000 items, whose cost
// per item must stay flat. A last set counts through predicates nested 1 to
// 64 deep whose sides start again at the start node, over ten children of
// which only the last holds the innermost condition: the cost per level must
// stay flat (the peers, which evaluate such a side for every candidate, run
// up to the depth they finish in).
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <pugixml.hpp>

#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "bench_xml_documents.h"
#include "qvsl_hdo.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_hdo_qpath_eval.h"

namespace {

using qvsl::qpath::program;

// The kind decides what a run returns: count gives the number of matches, text the first byte of
// the first match, and walk the number of items plus the first byte of each item's inner text.
enum class query_kind { count, text, walk };

struct query {
    std::string name;
    query_kind kind;
    std::string ours;   // for a walk: the items' path
    std::string xpath;
    // The inner paths are evaluated with the item as the start node, so they must be relative to
    // it.
    std::string ours_inner;  // a walk reads this from every item
    std::string xpath_inner;
};

// One document read by all three.
struct documents {
    // root is a counted reference that keeps our tree alive. xml_start and pugi_start merely point
    // into xml and pugi, so they are usable only as long as those documents exist.
    hdo_node* root = nullptr;   // ours, at the element the queries start from
    xmlDocPtr xml = nullptr;
    xmlNodePtr xml_start = nullptr;
    pugi::xml_document pugi;
    pugi::xml_node pugi_start;
};

// Parses the same text three times and finds the same start element in each result. It returns
// null if our parser or path query refuses the input. None of the three trees refers back to text
// afterwards, so callers may pass a temporary.
std::shared_ptr<documents> load(const std::string& text, const char* start) {
    auto d = std::make_shared<documents>();
    hdo_node* whole = nullptr;
    if (qvsl_hdo_from_xml(text.c_str(), &whole, nullptr) != 0) return nullptr;
    std::string inner = start;
    // Our path starts below the root element while XPath starts above it. For
    // "/RESPONSES/RESPONSE/LIST" the second slash is at index 10, so the rest from index 11,
    // "RESPONSE/LIST", is what our query gets.
    inner = inner.substr(inner.find('/', 1) + 1);  // below the root element
    if (qvsl_hdo_qpath_get_node(whole, inner.c_str(), nullptr, 0, &d->root) != 0) return nullptr;
    (void)qvsl_hdo_release(whole);  // the start node keeps the tree
    // XML_PARSE_NOBLANKS drops whitespace-only text nodes, as pugixml does by default, so
    // indentation in the text would not become extra nodes.
    d->xml = xmlReadMemory(text.data(), static_cast<int>(text.size()), "bench.xml", nullptr, XML_PARSE_NOBLANKS);
    xmlXPathContextPtr context = xmlXPathNewContext(d->xml);
    xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST start, context);
    // The start path must match, since the first entry is taken directly. Freeing the result
    // object frees the node set but not its nodes, which belong to the document, so xml_start
    // stays usable.
    d->xml_start = found->nodesetval->nodeTab[0];
    xmlXPathFreeObject(found);
    xmlXPathFreeContext(context);
    d->pugi.load_buffer(text.data(), text.size());
    d->pugi_start = d->pugi.select_node(start).node();
    return d;
}

const char* xml_text(xmlNodePtr node) {
    // libxml2 keeps the text of an element and the value of an attribute alike in a child text
    // node, so one function reads both. A node without children gives an empty string, so callers
    // can always look at the first byte.
    return node->children != nullptr ? reinterpret_cast<const char*>(node->children->content) : "";
}

// An XPath result in pugixml is either an attribute or a node, and the two keep their text in
// different places.
const char* pugi_text(const pugi::xpath_node& n) { return n.attribute() ? n.attribute().value() : n.node().child_value(); }

// ---- Ours ------------------------------------------------------------------------

uint64_t ours_run(const documents& d, const query& q, const program* compiled, const program* inner) {
    // A null compiled or inner selects the variant that hands over the path text and has it parsed
    // on each call. The returned number exists so that the caller can pass it to DoNotOptimize and
    // no query can be optimized away.
    uint64_t work = 0;
    if (q.kind == query_kind::count) {
        uint32_t count = 0;
        if (compiled != nullptr) {
            qvsdk_bench::require(qvsl::qpath::count(d.root, *compiled, nullptr, &count), "qvsl::qpath::count");
        } else {
            qvsdk_bench::require(qvsl_hdo_qpath_count(d.root, q.ours.c_str(), nullptr, &count), "qvsl_hdo_qpath_count");
        }
        return count;
    }
    if (q.kind == query_kind::text) {
        const char* text = nullptr;
        const qvsl_error_code code = compiled != nullptr ? qvsl::qpath::get_text(d.root, *compiled, nullptr, 0, &text)
                                                         : qvsl_hdo_qpath_get_text(d.root, q.ours.c_str(), nullptr, 0, &text);
        // Reading the first byte makes sure the text was really reached. A missing value counts as
        // 0 instead of stopping the benchmark, unlike a failed count.
        return code == 0 && text != nullptr ? static_cast<unsigned char>(text[0]) : 0;
    }
    uint32_t count = 0;
    if (compiled != nullptr) {
        qvsdk_bench::require(qvsl::qpath::count(d.root, *compiled, nullptr, &count), "qvsl::qpath::count");
    } else {
        qvsdk_bench::require(qvsl_hdo_qpath_count(d.root, q.ours.c_str(), nullptr, &count), "qvsl_hdo_qpath_count");
    }
    // Each item is fetched by its index from the start node, with no node set kept between calls.
    // For the cost per item to stay flat, finding item i must not mean stepping over the i items
    // before it every time.
    for (uint32_t i = 0; i < count; ++i) {
        hdo_node* item = nullptr;
        const qvsl_error_code found = compiled != nullptr ? qvsl::qpath::get_node(d.root, *compiled, nullptr, i, &item)
                                                          : qvsl_hdo_qpath_get_node(d.root, q.ours.c_str(), nullptr, i, &item);
        if (found != 0) break;
        const char* text = nullptr;
        // The item just found becomes the start node of the inner path.
        const qvsl_error_code read = inner != nullptr ? qvsl::qpath::get_text(item, *inner, nullptr, 0, &text)
                                                      : qvsl_hdo_qpath_get_text(item, q.ours_inner.c_str(), nullptr, 0, &text);
        if (read == 0 && text != nullptr) work += static_cast<unsigned char>(text[0]);
        (void)qvsl_hdo_release(item);  // the tree holds it too
    }
    // Two items with the texts "Kind" and "Blue" give 75 + 66 + 2 = 143. libxml2_run and
    // pugixml_run add up their walks in the same way.
    return work + count;
}

// ---- libxml2 -----------------------------------------------------------------------

uint64_t libxml2_run(const documents& d, const query& q, xmlXPathCompExprPtr compiled, xmlXPathCompExprPtr inner,
                     xmlXPathContextPtr context) {
    // The start node has to be set on every call, because a walk leaves the shared context
    // pointing at its last item.
    context->node = d.xml_start;
    xmlXPathObjectPtr result = compiled != nullptr ? xmlXPathCompiledEval(compiled, context)
                                                   : xmlXPathEvalExpression(BAD_CAST q.xpath.c_str(), context);
    uint64_t work = 0;
    xmlNodeSetPtr set = result != nullptr ? result->nodesetval : nullptr;
    // A failed expression and a result without a node set both count as zero matches.
    const int n = set != nullptr ? set->nodeNr : 0;
    if (q.kind == query_kind::count) {
        work = static_cast<uint64_t>(n);
    } else if (q.kind == query_kind::text) {
        if (n > 0) work = static_cast<unsigned char>(xml_text(set->nodeTab[0])[0]);
    } else {
        for (int i = 0; i < n; ++i) {
            // Moves the context to the item, so the relative inner expression is evaluated from
            // there.
            context->node = set->nodeTab[i];
            xmlXPathObjectPtr item = inner != nullptr ? xmlXPathCompiledEval(inner, context)
                                                      : xmlXPathEvalExpression(BAD_CAST q.xpath_inner.c_str(), context);
            if (item != nullptr && item->nodesetval != nullptr && item->nodesetval->nodeNr > 0) {
                work += static_cast<unsigned char>(xml_text(item->nodesetval->nodeTab[0])[0]);
            }
            xmlXPathFreeObject(item);
        }
        work += static_cast<uint64_t>(n);
    }
    // The node set belongs to result, so it may be freed only after the walk over set is finished.
    xmlXPathFreeObject(result);
    return work;
}

// ---- pugixml -----------------------------------------------------------------------

uint64_t pugixml_run(const documents& d, const query& q, const pugi::xpath_query* compiled,
                     const pugi::xpath_query* inner) {
    if (q.kind == query_kind::count) {
        return compiled != nullptr ? compiled->evaluate_node_set(d.pugi_start).size()
                                   : d.pugi_start.select_nodes(q.xpath.c_str()).size();
    }
    if (q.kind == query_kind::text) {
        // Both variants yield a single node: the compiled one evaluates the whole set and takes
        // its first, the other asks for one node directly. No match gives an empty node, which the
        // next line turns into 0.
        const pugi::xpath_node n = compiled != nullptr ? compiled->evaluate_node_set(d.pugi_start).first()
                                                       : d.pugi_start.select_node(q.xpath.c_str());
        return n ? static_cast<unsigned char>(pugi_text(n)[0]) : 0;
    }
    const pugi::xpath_node_set items = compiled != nullptr ? compiled->evaluate_node_set(d.pugi_start)
                                                           : d.pugi_start.select_nodes(q.xpath.c_str());
    uint64_t work = items.size();
    for (const pugi::xpath_node& item : items) {
        // item.node() is empty for an attribute, so the outer path of a walk must select elements.
        const pugi::xpath_node n = inner != nullptr ? inner->evaluate_node_set(item.node()).first()
                                                    : item.node().select_node(q.xpath_inner.c_str());
        if (n) work += static_cast<unsigned char>(pugi_text(n)[0]);
    }
    return work;
}

// ---- Registration ------------------------------------------------------------------

void set_items(benchmark::State& state, uint64_t items_per_run) {
    // The library multiplies the value by the iterations, divides by the time and then inverts,
    // which leaves seconds per item. With 1000 items, 10 iterations and 0.02 s this is 0.02 /
    // 10000, or 2 microseconds.
    state.counters["per_item"] =
        benchmark::Counter(static_cast<double>(items_per_run), benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
}

// Registers six benchmarks for one query, ours and both peers with and without a compiled path.
// The lambdas hold the shared pointer and a copy of the query, so both outlive this call and last
// until the benchmarks run.
void register_query(const std::string& doc_label, std::shared_ptr<documents> d, const query& q) {
    const std::string base = doc_label + "/" + q.name;
    // Counted once at registration, outside any timing. Count and text queries have the value 1,
    // so their per_item figure is simply the time of one call.
    auto items = [d, q]() -> uint64_t {
        if (q.kind != query_kind::walk) return 1;
        uint32_t count = 0;
        (void)qvsl_hdo_qpath_count(d->root, q.ours.c_str(), nullptr, &count);  // read below
        return count;
    }();
    const std::string ours_text = base + "/ours text";
    const std::string ours_compiled = base + "/ours compiled once";
    benchmark::RegisterBenchmark(ours_text.c_str(), [d, q, items](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(ours_run(*d, q, nullptr, nullptr));
        set_items(state, items);
    });
    benchmark::RegisterBenchmark(ours_compiled.c_str(), [d, q, items](benchmark::State& state) {
        program path;
        program inner;
        // Compilation happens before the loop, which is the point of this variant. The inner path
        // is compiled for a walk only; if either is refused, the benchmark is marked as failed and
        // returns before it measures anything.
        if (path.compile(q.ours) != 0 || (q.kind == query_kind::walk && inner.compile(q.ours_inner) != 0)) {
            state.SkipWithError("path refused");
            return;
        }
        for (auto _ : state) benchmark::DoNotOptimize(ours_run(*d, q, &path, q.kind == query_kind::walk ? &inner : nullptr));
        set_items(state, items);
    });
    const std::string xml_per_call = base + "/libxml2 per call";
    const std::string xml_once = base + "/libxml2 compiled once";
    benchmark::RegisterBenchmark(xml_per_call.c_str(), [d, q, items](benchmark::State& state) {
        // The context is created once per benchmark, so the per-call figure covers compiling and
        // evaluating the expression but not setting up a context.
        xmlXPathContextPtr context = xmlXPathNewContext(d->xml);
        for (auto _ : state) benchmark::DoNotOptimize(libxml2_run(*d, q, nullptr, nullptr, context));
        xmlXPathFreeContext(context);
        set_items(state, items);
    });
    benchmark::RegisterBenchmark(xml_once.c_str(), [d, q, items](benchmark::State& state) {
        xmlXPathContextPtr context = xmlXPathNewContext(d->xml);
        xmlXPathCompExprPtr compiled = xmlXPathCompile(BAD_CAST q.xpath.c_str());
        // Stays null unless the query is a walk, the one kind in which libxml2_run looks at inner.
        xmlXPathCompExprPtr inner = q.kind == query_kind::walk ? xmlXPathCompile(BAD_CAST q.xpath_inner.c_str()) : nullptr;
        for (auto _ : state) benchmark::DoNotOptimize(libxml2_run(*d, q, compiled, inner, context));
        xmlXPathFreeCompExpr(compiled);
        if (inner != nullptr) xmlXPathFreeCompExpr(inner);
        xmlXPathFreeContext(context);
        set_items(state, items);
    });
    const std::string pugi_per_call = base + "/pugixml per call";
    const std::string pugi_once = base + "/pugixml compiled once";
    benchmark::RegisterBenchmark(pugi_per_call.c_str(), [d, q, items](benchmark::State& state) {
        for (auto _ : state) benchmark::DoNotOptimize(pugixml_run(*d, q, nullptr, nullptr));
        set_items(state, items);
    });
    benchmark::RegisterBenchmark(pugi_once.c_str(), [d, q, items](benchmark::State& state) {
        const pugi::xpath_query compiled(q.xpath.c_str());
        // pugixml parses the expression in the constructor, so it must get a valid one even when
        // the query is no walk. In that case self::node() only fills the place, and pugixml_run
        // receives a null pointer.
        const pugi::xpath_query inner(q.kind == query_kind::walk ? q.xpath_inner.c_str() : "self::node()");
        for (auto _ : state) benchmark::DoNotOptimize(pugixml_run(*d, q, &compiled, q.kind == query_kind::walk ? &inner : nullptr));
        set_items(state, items);
    });
    // Like is compared with like: path text against peers that compile per call, a compiled path
    // against compiled peers. The names must be exactly those registered above, as the pairs refer
    // to benchmarks by name.
    auto& pairs = qvsdk_bench::pairs();
    pairs.push_back({ours_text, xml_per_call});
    pairs.push_back({ours_text, pugi_per_call});
    pairs.push_back({ours_compiled, xml_once});
    pairs.push_back({ours_compiled, pugi_once});
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the first load, which already parses and queries with our library.
    if (qvsl_hdo_initialize() != 0) return 1;
    xmlInitParser();
    std::vector<std::shared_ptr<documents>> keep;

    auto album = load(qvsdk_bench::album_response(), "/RESPONSES/RESPONSE");
    auto list = load(qvsdk_bench::list_document(), "/RESPONSES/RESPONSE/LIST");
    if (album == nullptr || list == nullptr) return 1;
    // Each row states one query in both notations. Ours puts a position in parentheses and a $
    // before a value's name, so ALBUM(5)/$TITLE/@LANG stands beside ALBUM[5]/TITLE/@LANG. All
    // paths are relative to the start element given to load.
    const std::vector<query> album_queries = {
        {"count", query_kind::count, "ALBUM", "ALBUM", "", ""},
        {"attribute text", query_kind::text, "ALBUM(5)/$TITLE/@LANG", "ALBUM[5]/TITLE/@LANG", "", ""},
        {"nth child with predicate", query_kind::text, "ALBUM[@ORD=\"40\"]/TRACK(3)/$TITLE",
         "ALBUM[@ORD='40']/TRACK[3]/TITLE", "", ""},
        {"walk", query_kind::walk, "ALBUM", "ALBUM", "$TITLE", "TITLE"},
    };
    const std::vector<query> list_queries = {
        {"count", query_kind::count, "ITEM", "ITEM", "", ""},
        {"attribute text", query_kind::text, "@NAME", "@NAME", "", ""},
        {"nth child with predicate", query_kind::text, "ITEM[@ID=\"6000\"]/$DISPLAY", "ITEM[@ID='6000']/DISPLAY", "",
         ""},
        {"walk", query_kind::walk, "ITEM", "ITEM", "$DISPLAY", "DISPLAY"},
    };
    for (const query& q : album_queries) register_query("album_50k", album, q);
    for (const query& q : list_queries) register_query("list_2m", list, q);

    // Cost per item of a walk, from 1,000 to 100,000 items.
    const query walk{"walk", query_kind::walk, "ITEM", "ITEM", "$DISPLAY", "DISPLAY"};
    // Each size is ten times the one before. If the cost per item is flat, a walk takes ten times
    // as long at each step while per_item hardly moves.
    for (int items : {1000, 10000, 100000}) {
        auto sized = load(qvsdk_bench::list_document(0, items), "/RESPONSES/RESPONSE/LIST");
        if (sized == nullptr) return 1;
        register_query("list_" + std::to_string(items) + "_items", sized, walk);
        keep.push_back(sized);
    }

    // Nested predicates from the start node.
    std::string nested_xml = "<RESPONSES><RESPONSE>";
    // Adds nine empty A elements; the line below adds the tenth, the only one with a C child.
    for (int i = 1; i < 10; ++i) nested_xml += "<A/>";
    nested_xml += "<A><C/></A></RESPONSE></RESPONSES>";
    auto nested = load(nested_xml, "/RESPONSES/RESPONSE");
    if (nested == nullptr) return 1;
    keep.push_back(nested);
    constexpr int kPeerLevels = 4;  // 10^5 candidates for a peer at the last depth it runs
    for (int levels : {1, 2, 4, 16, 64}) {
        std::string ours = "C";
        std::string xpath = "C";
        for (int level = 0; level < levels; ++level) {
            // Wraps the condition from the inside out: two levels turn C into /A[C] and then
            // /A[/A[C]], and the query becomes A[/A[/A[C]]]. A leading slash means the start node
            // in our paths but the document root in XPath, so the peer's text spells out
            // /RESPONSES/RESPONSE.
            ours = "/A[" + ours + "]";
            xpath = "/RESPONSES/RESPONSE/A[" + xpath + "]";
        }
        // The nested side does not depend on the candidate it is tested for: some A holds a C, so
        // it is true for all ten A elements and the XPath count is 10 at every depth.
        const query q{"nested", query_kind::count, "A[" + ours + "]", "A[" + xpath + "]", "", ""};
        const std::string base = "nested_" + std::to_string(levels) + "_levels/count";
        const std::string ours_name = base + "/ours text";
        benchmark::RegisterBenchmark(ours_name.c_str(), [nested, q, levels](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(ours_run(*nested, q, nullptr, nullptr));
            // Works like per_item with levels as the divisor: 6.4 microseconds at 64 levels shows
            // as 100 nanoseconds.
            state.counters["per_level"] = benchmark::Counter(
                levels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        });
        // Each level multiplies the peer's candidates by ten. Four levels below the outer step
        // give 10^5, while 16 would give 10^17, so deeper runs have neither a peer nor a pair.
        if (levels > kPeerLevels) continue;
        const std::string peer_name = base + "/libxml2 per call";
        benchmark::RegisterBenchmark(peer_name.c_str(), [nested, q, levels](benchmark::State& state) {
            xmlXPathContextPtr context = xmlXPathNewContext(nested->xml);
            for (auto _ : state) benchmark::DoNotOptimize(libxml2_run(*nested, q, nullptr, nullptr, context));
            xmlXPathFreeContext(context);
            state.counters["per_level"] = benchmark::Counter(
                levels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        });
        qvsdk_bench::pairs().push_back({ours_name, peer_name});
    }

    const int result = qvsdk_bench::run(argc, argv);
    // Cleans up libxml2's global state, so it has to wait until the last benchmark that uses the
    // library is done.
    xmlCleanupParser();
    return result;
}
