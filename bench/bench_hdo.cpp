// The data tree against pugixml's DOM and std::shared_ptr:
// - XML text to a tree and back, on the ~50 KB album response and the ~2 MB
//   list document of bench_xml, against pugixml's parse and save (indented,
//   without declaration, as ours is written with the format flag);
// - building a tree of nodes and text values, against appending pugixml
//   elements with text;
// - taking and dropping references to nodes of one tree from 1, 4 and 16
//   threads, each thread on a node of its own and all on one node, against
//   copying and dropping one std::shared_ptr.
// After the table: the heap bytes per element that a tree of each document
// holds once read, ours and pugixml's.
#include <malloc.h>
#include <pugixml.hpp>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "bench_xml_documents.h"
#include "qvsl_hdo.h"

namespace {

struct string_writer : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

void register_document(const std::string& label, const std::string& doc) {
    const auto bytes = static_cast<int64_t>(doc.size());
    qvsdk_bench::register_pair(
        "from_xml/" + label, "qvsl_hdo",
        [doc, bytes](benchmark::State& state) {
            for (auto _ : state) {
                hdo_node* root = nullptr;
                if (qvsl_hdo_from_xml(doc.c_str(), &root, nullptr) != 0) state.SkipWithError("read failed");
                benchmark::DoNotOptimize(root);
                (void)qvsl_hdo_release(root);  // the tree goes with its last reference
            }
            state.SetBytesProcessed(state.iterations() * bytes);
        },
        "pugixml",
        [doc, bytes](benchmark::State& state) {
            for (auto _ : state) {
                pugi::xml_document dom;
                if (!dom.load_buffer(doc.data(), doc.size())) state.SkipWithError("pugixml failed");
                benchmark::DoNotOptimize(dom.first_child());
            }
            state.SetBytesProcessed(state.iterations() * bytes);
        });

    qvsdk_bench::register_pair(
        "to_xml/" + label, "qvsl_hdo",
        [doc](benchmark::State& state) {
            hdo_node* root = nullptr;
            if (qvsl_hdo_from_xml(doc.c_str(), &root, nullptr) != 0) state.SkipWithError("read failed");
            int64_t written = 0;
            for (auto _ : state) {
                char* text = nullptr;
                if (qvsl_hdo_to_xml(root, "RESPONSES", 0, 1, &text) != 0) state.SkipWithError("write failed");
                benchmark::DoNotOptimize(text);
                written += static_cast<int64_t>(std::char_traits<char>::length(text));
                (void)qvsl_hdo_free_text(text);  // ours
            }
            state.SetBytesProcessed(written);
            (void)qvsl_hdo_release(root);  // the whole tree
        },
        "pugixml",
        [doc](benchmark::State& state) {
            pugi::xml_document dom;
            if (!dom.load_buffer(doc.data(), doc.size())) state.SkipWithError("pugixml failed");
            int64_t written = 0;
            for (auto _ : state) {
                string_writer out;
                dom.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
                benchmark::DoNotOptimize(out.text.data());
                written += static_cast<int64_t>(out.text.size());
            }
            state.SetBytesProcessed(written);
        });
}

// Heap bytes in use (glibc's count: small blocks and mapped ones).
size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Bytes a tree of the document holds once read, ours and pugixml's, per
// element of the document: what each keeps while the tree lives, which is
// the peak of the read but for its few working buffers.
void print_memory(const std::string& label, const std::string& doc) {
    size_t elements_count = 0;
    for (size_t at = doc.find('<'); at != std::string::npos; at = doc.find('<', at + 1)) {
        if (at + 1 < doc.size() && doc[at + 1] != '/' && doc[at + 1] != '?') ++elements_count;
    }
    const size_t before = heap_in_use();
    hdo_node* root = nullptr;
    qvsdk_bench::require(qvsl_hdo_from_xml(doc.c_str(), &root, nullptr), "qvsl_hdo_from_xml");
    const size_t ours = heap_in_use() - before;
    qvsdk_bench::require(qvsl_hdo_release(root), "qvsl_hdo_release");
    size_t peer = 0;
    {
        const size_t start = heap_in_use();
        pugi::xml_document dom;
        if (!dom.load_buffer(doc.data(), doc.size())) qvsdk_bench::require(1, "pugixml load");
        peer = heap_in_use() - start;
    }
    std::printf("memory/%s: %zu elements; bytes per element held by the tree: qvsl_hdo %.1f, pugixml %.1f (%.2fx)\n",
                label.c_str(), elements_count, static_cast<double>(ours) / static_cast<double>(elements_count),
                static_cast<double>(peer) / static_cast<double>(elements_count),
                static_cast<double>(ours) / static_cast<double>(peer));
}

// A list-shaped tree: items, each a node with a few text values.
constexpr int kItems = 1000;
constexpr const char* kFields[] = {"ID", "ORD", "DISPLAY", "PARENT_ID"};

void register_building() {
    qvsdk_bench::register_pair(
        "build/1000 items", "qvsl_hdo",
        [](benchmark::State& state) {
            for (auto _ : state) {
                hdo_node* root = nullptr;
                if (qvsdk_bench::failed(state, qvsl_hdo_create(&root), "qvsl_hdo_create")) break;
                bool ok = true;
                for (int i = 0; ok && i < kItems; ++i) {
                    hdo_node* item = nullptr;
                    if (qvsdk_bench::failed(state, qvsl_hdo_create(&item), "qvsl_hdo_create")) {
                        ok = false;
                        break;
                    }
                    ok = !qvsdk_bench::failed(state, qvsl_hdo_child_add(root, "ITEM", item, 0), "qvsl_hdo_child_add");
                    for (const char* field : kFields) {
                        if (!ok) break;
                        ok = !qvsdk_bench::failed(state, qvsl_hdo_value_add_text(item, field, "Some text", 0, nullptr),
                                                  "qvsl_hdo_value_add_text");
                    }
                    (void)qvsl_hdo_release(item);  // our own reference: the tree keeps the item, or it goes
                }
                benchmark::DoNotOptimize(root);
                (void)qvsl_hdo_release(root);  // our own reference: the tree goes
                if (!ok) break;
            }
            state.SetItemsProcessed(state.iterations() * kItems);
        },
        "pugixml",
        [](benchmark::State& state) {
            for (auto _ : state) {
                pugi::xml_document dom;
                pugi::xml_node root = dom.append_child("LIST");
                for (int i = 0; i < kItems; ++i) {
                    pugi::xml_node item = root.append_child("ITEM");
                    for (const char* field : kFields) item.append_child(field).text().set("Some text");
                }
                benchmark::DoNotOptimize(root);
            }
            state.SetItemsProcessed(state.iterations() * kItems);
        });
}

// One tree for the reference benchmarks: a root with a child per thread.
constexpr int kMaxThreads = 16;
hdo_node* g_tree = nullptr;
hdo_node* g_nodes[kMaxThreads];
std::shared_ptr<int> g_shared;

void make_shared_objects() {
    qvsdk_bench::require(qvsl_hdo_create(&g_tree), "qvsl_hdo_create");
    for (hdo_node*& node : g_nodes) {
        qvsdk_bench::require(qvsl_hdo_create(&node), "qvsl_hdo_create");
        qvsdk_bench::require(qvsl_hdo_child_add(g_tree, "HOLDER", node, 0), "qvsl_hdo_child_add");
    }
    g_shared = std::make_shared<int>(1);
}

void drop_shared_objects() {
    // Our own references, each taken once: a release has nothing to refuse.
    for (hdo_node* node : g_nodes) (void)qvsl_hdo_release(node);
    (void)qvsl_hdo_release(g_tree);
    g_shared.reset();
}

void register_references() {
    for (int threads : {1, 4, 16}) {
        const std::string suffix = "/real_time/threads:" + std::to_string(threads);
        for (const bool own_node : {true, false}) {
            const std::string name = std::string("references/") + (own_node ? "a node per thread" : "one node");
            benchmark::RegisterBenchmark((name + "/qvsl_hdo").c_str(),
                                         [own_node](benchmark::State& state) {
                                             hdo_node* node = g_nodes[own_node ? state.thread_index() : 0];
                                             for (auto _ : state) {
                                                 (void)qvsl_hdo_addref(node);  // measured, not checked
                                                 (void)qvsl_hdo_release(node);
                                             }
                                         })
                ->Threads(threads)
                ->UseRealTime();
            qvsdk_bench::pairs().push_back({name + "/qvsl_hdo" + suffix, "references/std::shared_ptr" + suffix});
        }
        benchmark::RegisterBenchmark("references/std::shared_ptr",
                                     [](benchmark::State& state) {
                                         for (auto _ : state) {
                                             std::shared_ptr<int> copy = g_shared;
                                             benchmark::DoNotOptimize(copy);
                                         }
                                     })
            ->Threads(threads)
            ->UseRealTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qvsl_hdo_initialize() != 0) return 1;
    register_document("album_50k", qvsdk_bench::album_response());
    register_document("list_2m", qvsdk_bench::list_document());
    register_building();
    make_shared_objects();
    register_references();
    const int result = qvsdk_bench::run(argc, argv);
    print_memory("album_50k", qvsdk_bench::album_response());
    print_memory("list_2m", qvsdk_bench::list_document());
    drop_shared_objects();
    (void)qvsl_hdo_shutdown();  // nothing left to do at exit
    return result;
}
