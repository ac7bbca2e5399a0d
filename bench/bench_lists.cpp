// The lists engine against the same work done with standard containers, on
// generated list documents of three levels (the ~2 MB document holds ~20,000
// elements; part of its last level carries ranges):
// - create: our tree from the text plus the list, against pugixml's parse
//   plus a std::map of the same records; also at 1,000, 10,000 and 100,000
//   elements, to show the cost per element;
// - find by id against std::map and std::unordered_map, find by range
//   against std::map::upper_bound over the range starts;
// - render against pugixml writing the same document from the std::map.
#include <pugixml.hpp>

#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "qvsl_hdo.h"
#include "qvsl_lists.h"
#include "qvsl_memory.h"

namespace {

// With 20,000 elements the shares give ids 1 to 200 at the top, 201 to 2,000 in the middle and
// 2,001 to 20,000 at level 3, of which 6,000 carry a range.
constexpr uint32_t kTopShare = 100;    // one element in this many is at the top
constexpr uint32_t kMiddleShare = 10;  // ... and one in this many at the middle level
constexpr uint32_t kRangeShare = 3;    // one level-3 element in this many has a range

// A list document of `count` elements: level-1 ids first, each level-2
// element under a level-1 one and each level-3 element under a level-2 one;
// one level-3 element in three marks itself (its own id as a child id) and
// carries a range of ten values.
std::string list_document(uint32_t count) {
    // The fixed seed gives the same document for the same count on each run, and plain remainders
    // instead of the library's distributions keep it the same across standard libraries.
    std::mt19937 rng(7);
    const uint32_t top = std::max(1u, count / kTopShare);
    // The parent choice below divides by middle - top, so middle must be greater than top. That
    // holds from a count of 20 upwards.
    const uint32_t middle = std::max(1u, count / kMiddleShare);
    std::string doc = "<LIST NAME=\"GENRES-US-DETAILED\" LANG=\"eng\">\n<REV><LEVEL>3</LEVEL><TAG>1A2B3C</TAG></REV>\n";
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
    for (uint32_t id = 1; id <= count; ++id) {
        std::string display;
        for (int n = 5 + static_cast<int>(rng() % 8); n > 0; --n) display += kLetters[rng() % 26];
        doc += "<ITEM ID=\"" + std::to_string(id) + "\"><ORD>" + std::to_string(rng() % 50 + 1) + "</ORD><DISPLAY>" +
               display + "</DISPLAY>";
        if (id > top) {
            // Parents come from the level directly above and have a smaller id than their child.
            // For 20,000 elements a level-3 item gets 201 + rng() % 1800, which is 201 to 2,000,
            // and a level-2 item gets 1 to 200.
            const uint32_t parent = id > middle ? top + 1 + rng() % (middle - top) : 1 + rng() % top;
            doc += "<PARENT_ID>" + std::to_string(parent) + "</PARENT_ID>";
        }
        if (id > middle && id % kRangeShare == 0) {
            // Ten values per id keep the ranges apart: id 2001 covers 20010 to 20019 and the next
            // one, id 2004, starts at 20040. peer_list::find_range relies on ranges that do not
            // overlap.
            doc += "<CHILD_ID>" + std::to_string(id) + "</CHILD_ID><RANGE><START>" + std::to_string(id * 10) +
                   "</START><END>" + std::to_string(id * 10 + 9) + "</END></RANGE>";
        }
        doc += "</ITEM>\n";
    }
    return doc + "</LIST>\n";
}

// ---- Ours -----------------------------------------------------------------------

qvsl_list* create_list(const std::string& doc) {
    // Parsing the text is part of the create benchmark, as it is for the peer. Our reference to
    // the tree is dropped before returning, so the caller has only the list to release. Failures
    // abort because register_lookups() calls this with no benchmark state to report to.
    hdo_node* tree = nullptr;
    if (qvsl_hdo_from_xml(doc.c_str(), &tree, nullptr) != 0) std::abort();
    qvsl_list* list = nullptr;
    if (qvsl_lists_create(tree, &list) != 0) std::abort();
    if (qvsl_hdo_release(tree) != 0) std::abort();
    return list;
}

void release_list(qvsl_list* list) {
    if (qvsl_lists_release(list) != 0) std::abort();
}

// ---- The peer ----------------------------------------------------------------------

struct record {
    // Ids start at 1, so a parent of 0 marks a top-level element. Both range fields are 0 for an
    // element without a range.
    uint32_t id, master, ord, parent, range_start, range_end;
    // Points into the text held by peer_list::doc and is valid only while that document lives.
    std::string_view display;
    // Ids of the direct children, in ascending order because the second pass of the peer_list
    // constructor walks the map by id.
    std::vector<uint32_t> children;
};

// A missing child, or a null item, yields empty text and so 0. The constructor counts on this for
// items without PARENT_ID or RANGE.
uint32_t number(const pugi::xml_node& item, const char* name) {
    return static_cast<uint32_t>(std::strtoul(item.child_value(name), nullptr, 10));
}

// The records view text owned by `doc`, which is declared first and so is destroyed last. Changing
// or reloading the document would leave the displays dangling.
struct peer_list {
    pugi::xml_document doc;
    std::map<uint32_t, record> by_id;
    // Points at the records inside by_id. A std::map does not move its nodes on insertion, so the
    // pointers stay valid while the constructor adds more items.
    std::map<uint32_t, const record*> by_range_start;

    explicit peer_list(const std::string& text) {
        if (!doc.load_buffer(text.data(), text.size())) std::abort();
        for (pugi::xml_node item : doc.child("LIST").children("ITEM")) {
            record r{};
            r.id = item.attribute("ID").as_uint();
            // An item without MASTER_ID is its own master; the generated documents contain no such
            // field, so there the master equals the id.
            r.master = item.child("MASTER_ID") ? number(item, "MASTER_ID") : r.id;
            r.ord = number(item, "ORD");
            r.parent = number(item, "PARENT_ID");
            r.display = item.child_value("DISPLAY");
            const pugi::xml_node range = item.child("RANGE");
            r.range_start = number(range, "START");
            r.range_end = number(range, "END");
            // The record is moved into the map, so the range entry below is made from the stored
            // copy and not from `r`. If an id occurred twice, the first record would stay.
            auto [at, fresh] = by_id.emplace(r.id, std::move(r));
            if (range) by_range_start.emplace(at->second.range_start, &at->second);
        }
        // Children are linked in a second pass, once each record is in the map, so the order of
        // the items does not matter. The lookup would insert an empty record for an unknown
        // parent; the generator names only existing ones.
        for (auto& [id, r] : by_id) {
            if (r.parent != 0) by_id[r.parent].children.push_back(id);
        }
    }

    const record* find_range(uint32_t value) const {
        // upper_bound finds the first start above the value, so the entry before it is the only
        // candidate. For 20015 it stops at 20040 and steps back to 20010, whose end 20019 includes
        // the value. For 20025 the same candidate ends too early, and the result is null, as it is
        // for a value below the first start.
        auto it = by_range_start.upper_bound(value);
        if (it == by_range_start.begin()) return nullptr;
        --it;
        return it->second->range_end >= value ? it->second : nullptr;
    }
};

// Writes an element and then its descendants, one call level per list level. The walk ends because
// children come only from PARENT_ID; the CHILD_ID with which an item marks itself is not read
// here.
void write_element(pugi::xml_node parent, const peer_list& list, const record& r) {
    pugi::xml_node e = parent.append_child("ELEMENT");
    e.append_attribute("ID") = r.id;
    e.append_attribute("MC") = r.master;
    e.append_attribute("SUBMIT_ID") = r.master;
    // set_value wants zero-terminated text, which a string_view does not promise, hence the copy.
    e.append_child(pugi::node_pcdata).set_value(std::string(r.display).c_str());
    for (uint32_t child : r.children) write_element(e, list, list.by_id.at(child));
}

std::string peer_render(const peer_list& list) {
    pugi::xml_document out;
    pugi::xml_node root = out.append_child("LIST");
    root.append_attribute("NAME") = "Genres_Music_Detailed";
    pugi::xml_node locale = root.append_child("LOCALE");
    locale.append_child("LANGUAGE").append_child(pugi::node_pcdata).set_value("1");
    locale.append_child("REGION").append_child(pugi::node_pcdata).set_value("list_region_us");
    for (const auto& [id, r] : list.by_id) {
        // Only top-level records start a walk; the others are reached through their parents and so
        // are written once.
        if (r.parent == 0) write_element(root, list, r);
    }
    std::ostringstream text;
    out.save(text, "  ", pugi::format_indent | pugi::format_no_declaration);
    return text.str();
}

// ---- The pairs --------------------------------------------------------------------

std::vector<uint32_t> probes(uint32_t count, uint32_t scale, uint32_t seed) {
    std::mt19937 rng(seed);
    // The size is a power of two, so the benchmarks can wrap around with `i++ & 4095`. Changing it
    // means changing that mask in each lookup.
    std::vector<uint32_t> out(4096);
    // Gives multiples of `scale` from scale to count * scale. `count` must not be 0, as it is the
    // divisor.
    for (uint32_t& v : out) v = (1 + rng() % count) * scale;
    return out;
}

void register_create(const std::string& label, uint32_t count) {
    const std::string doc = list_document(count);
    // The lambdas run later, from main's call to run, so each keeps its own copy of the document.
    qvsdk_bench::register_pair(
        "create/" + label, "qvsl_lists",
        [doc, count](benchmark::State& state) {
            // Releasing the list is timed together with creating it; the peer is likewise
            // destroyed at the end of each iteration.
            for (auto _ : state) release_list(create_list(doc));
            state.SetItemsProcessed(state.iterations() * count);
            state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
        },
        "pugixml+std::map",
        [doc, count](benchmark::State& state) {
            for (auto _ : state) {
                peer_list peer(doc);
                benchmark::DoNotOptimize(peer.by_id.size());
            }
            state.SetItemsProcessed(state.iterations() * count);
            state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(doc.size()));
        });
}

qvsl_list* g_list = nullptr;  // the list the lookups read, released at the end

void register_lookups(uint32_t count) {
    // The statics outlive this function, which the benchmarks need, and let their lambdas go
    // without captures. They are filled by the first call only while g_list is replaced by each,
    // so this must be called just once.
    static const std::string doc = list_document(count);
    g_list = create_list(doc);
    static const peer_list peer(doc);
    // Refers to the same records as the std::map, so the two peers differ only in how the id is
    // looked up.
    static const std::unordered_map<uint32_t, const record*> hashed = [] {
        std::unordered_map<uint32_t, const record*> m;
        for (const auto& [id, r] : peer.by_id) m.emplace(id, &r);
        return m;
    }();
    // Each probe lies in 1 to count and so exists in the list; the lookups treat a miss as a
    // broken setup and abort.
    static const std::vector<uint32_t> ids = probes(count, 1, 11);
    static std::vector<uint32_t> values = [count] {
        // Inside the ranges of level 3: ids past the middle level, multiples of kRangeShare.
        std::vector<uint32_t> v = probes((count - count / kMiddleShare) / kRangeShare - 1, 1, 13);
        // With x = 1 this gives (666 + 1) * 3 = 2001, the first id with a range, and the value
        // 20015 in the middle of it. With x = 5999 the id is 19995 and the value 199955, still
        // inside the list.
        for (uint32_t& x : v) x = ((count / kMiddleShare) / kRangeShare + x) * kRangeShare * 10 + 5;
        return v;
    }();

    const auto find_ours = [](benchmark::State& state) {
        size_t i = 0;
        for (auto _ : state) {
            qvsl_list_element* e = nullptr;
            if (qvsl_lists_get_element_by_id(g_list, ids[i++ & 4095], 0, &e) != 0) std::abort();
            benchmark::DoNotOptimize(e);
        }
    };
    qvsdk_bench::register_pair("find_by_id", "qvsl_lists", find_ours, "std::map", [](benchmark::State& state) {
        size_t i = 0;
        for (auto _ : state) {
            auto it = peer.by_id.find(ids[i++ & 4095]);
            if (it == peer.by_id.end()) std::abort();
            benchmark::DoNotOptimize(&it->second);
        }
    });
    // The trailing space in the label keeps this entry apart from the one above, which registers
    // the same find_ours under the same pair name.
    qvsdk_bench::register_pair("find_by_id", "qvsl_lists ", find_ours, "std::unordered_map",
                               [](benchmark::State& state) {
                                   size_t i = 0;
                                   for (auto _ : state) {
                                       auto it = hashed.find(ids[i++ & 4095]);
                                       if (it == hashed.end()) std::abort();
                                       benchmark::DoNotOptimize(it->second);
                                   }
                               });
    qvsdk_bench::register_pair(
        "find_by_range", "qvsl_lists",
        [](benchmark::State& state) {
            size_t i = 0;
            for (auto _ : state) {
                const char* display = nullptr;
                if (qvsl_lists_get_display_by_range(g_list, values[i++ & 4095], 3, &display) != 0) std::abort();
                benchmark::DoNotOptimize(display);
            }
        },
        "std::map", [](benchmark::State& state) {
            size_t i = 0;
            for (auto _ : state) {
                const record* r = peer.find_range(values[i++ & 4095]);
                if (r == nullptr) std::abort();
                benchmark::DoNotOptimize(r->display.data());
            }
        });
    qvsdk_bench::register_pair(
        "render", "qvsl_lists",
        [](benchmark::State& state) {
            for (auto _ : state) {
                char* text = nullptr;
                if (qvsl_lists_render_xml(g_list, 0, QVSL_LISTS_RENDER_MC | QVSL_LISTS_RENDER_SUBMIT_ID, &text) != 0)
                    std::abort();
                benchmark::DoNotOptimize(text);
                // The rendered text belongs to the caller. Freeing it is timed, as is the
                // destruction of the peer's string.
                if (qvsl_memory_free(text) != 0) std::abort();
            }
        },
        "pugixml", [](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(peer_render(peer).size());
        });
}

}  // namespace

int main(int argc, char** argv) {
    if (qvsl_lists_initialize() != 0) return 1;
    register_create("2mb", 20000);
    register_create("1k", 1000);
    register_create("10k", 10000);
    register_create("100k", 100000);
    // Builds the list and the peer's maps before the run, so no lookup benchmark times their
    // construction. The count matches the "2mb" document.
    register_lookups(20000);
    const int result = qvsdk_bench::run(argc, argv);
    // The lookups and the render use g_list throughout the run, so it is released only now, and
    // before the lists engine shuts down.
    release_list(g_list);
    if (qvsl_lists_shutdown() != 0) return 1;
    return result;
}
