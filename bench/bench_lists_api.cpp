// The lists API against what it saves its callers, on a generated genre list
// of 1,000 elements (three levels, as the service sends them):
// - a retrieval served from the list cache, against the lists engine
//   creating the same list from its document (what a retrieval without the
//   cache would at least cost, before any download);
// - display-string reads by id, through the export (handle check and the
//   list's lock) and through the lists interface, against std::unordered_map
//   of the same strings (and the engine's own find, to show what the API
//   adds to it).
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_ratio.h"
#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_hdo.h"
#include "qvsl_lists.h"
#include "sdkmgr_api_lists.h"
#include "sdkmgr_front.h"

namespace {

using qvsdk_bench::failed;
using qvsdk_bench::require;

constexpr uint32_t kElements = 1000;
constexpr uint32_t kTop = 10;      // level-1 elements
constexpr uint32_t kMiddle = 100;  // ... and level-2 ones, the rest at level 3

struct fixture {
    std::string document;
    std::unordered_map<uint32_t, std::string> displays;
    sdkmgr_list* list = nullptr;
    sdkmgr_listmanager_interface* lists = nullptr;
};

fixture& shared() {
    static fixture f = [] {
        fixture made;
        std::mt19937 rng(11);
        made.document = "<LIST NAME=\"GENRES-US-DETAILED\" LANG=\"eng\"><REV><LEVEL>3</LEVEL></REV>";
        for (uint32_t id = 1; id <= kElements; ++id) {
            std::string display = "genre ";
            for (int n = 4 + static_cast<int>(rng() % 8); n > 0; --n) display += static_cast<char>('a' + rng() % 26);
            made.displays[id] = display;
            made.document += "<ITEM ID=\"" + std::to_string(id) + "\"><DISPLAY>" + display + "</DISPLAY>";
            if (id > kTop) {
                const uint32_t parent = id > kMiddle ? kTop + 1 + rng() % (kMiddle - kTop) : 1 + rng() % kTop;
                made.document += "<PARENT_ID>" + std::to_string(parent) + "</PARENT_ID>";
            }
            made.document += "</ITEM>";
        }
        made.document += "</LIST>";
        require(qvsdk_sdkmanager_initialize(nullptr), "qvsdk_sdkmanager_initialize");
        hdo_node* tree = nullptr;
        require(qvsl_hdo_from_xml(made.document.c_str(), &tree, nullptr), "qvsl_hdo_from_xml");
        qvsl_list* engine = nullptr;
        require(qvsl_lists_create(tree, &engine), "qvsl_lists_create");
        require(qvsl_hdo_release(tree), "qvsl_hdo_release");
        require(_sdkmgr_list_object_create(engine, nullptr, &made.list), "_sdkmgr_list_object_create");
        void* table = nullptr;
        require(_sdkmgr_handle_block()->get_interface(QVSDK_INTERFACE_LISTMANAGER, &table), "get_interface");
        made.lists = static_cast<sdkmgr_listmanager_interface*>(table);
        return made;
    }();
    return f;
}

void cache_retrieval(benchmark::State& state) {
    shared();
    for (auto _ : state) {
        sdkmgr_list* list = nullptr;
        if (failed(state, _sdkmgr_list_retrieve("list_type_genres", "eng", "list_region_us", "list_desc_detailed",
                                                nullptr, nullptr, nullptr, nullptr, &list),
                   "_sdkmgr_list_retrieve"))
            break;
        benchmark::DoNotOptimize(list);
        if (failed(state, _sdkmgr_list_release_ref(list), "_sdkmgr_list_release_ref")) break;
    }
}

void engine_create(benchmark::State& state) {
    const std::string& document = shared().document;
    for (auto _ : state) {
        hdo_node* tree = nullptr;
        if (failed(state, qvsl_hdo_from_xml(document.c_str(), &tree, nullptr), "qvsl_hdo_from_xml")) break;
        qvsl_list* engine = nullptr;
        const uint32_t created = qvsl_lists_create(tree, &engine);
        if (failed(state, qvsl_hdo_release(tree), "qvsl_hdo_release") || failed(state, created, "qvsl_lists_create"))
            break;
        benchmark::DoNotOptimize(engine);
        if (failed(state, qvsl_lists_release(engine), "qvsl_lists_release")) break;
    }
}

// Where a read's time goes: the engine's own find, without the API around it.
void engine_by_id(benchmark::State& state) {
    qvsl_list* engine = sdkmgr::lists::engine_of(shared().list);
    uint32_t id = 0;
    for (auto _ : state) {
        id = id % kElements + 1;
        const char* text = nullptr;
        if (failed(state, qvsl_lists_get_display_by_id(engine, id, 0, &text), "qvsl_lists_get_display_by_id")) break;
        benchmark::DoNotOptimize(text);
    }
}

template <bool kExport>
void display_by_id(benchmark::State& state) {
    fixture& f = shared();
    uint32_t id = 0;
    for (auto _ : state) {
        id = id % kElements + 1;
        const char* text = nullptr;
        const uint32_t code = kExport ? qvsdk_sdkmanager_list_get_display_string_by_id(f.list, id, 0, &text)
                                      : f.lists->list_get_display_string_by_id(f.list, id, 0, &text);
        if (failed(state, code, "display by id")) break;
        benchmark::DoNotOptimize(text);
    }
}

void unordered_map_by_id(benchmark::State& state) {
    const std::unordered_map<uint32_t, std::string>& displays = shared().displays;
    uint32_t id = 0;
    for (auto _ : state) {
        id = id % kElements + 1;
        const auto it = displays.find(id);
        const char* text = it != displays.end() ? it->second.c_str() : nullptr;
        benchmark::DoNotOptimize(text);
    }
}

}  // namespace

int main(int argc, char** argv) {
    qvsdk_bench::register_pair("list_retrieval", "cache", cache_retrieval, "engine_create", engine_create);
    qvsdk_bench::register_pair("display_by_id", "export", display_by_id<true>, "unordered_map", unordered_map_by_id);
    qvsdk_bench::register_pair("display_by_id_interface", "slot", display_by_id<false>, "unordered_map",
                               unordered_map_by_id);
    qvsdk_bench::register_pair("display_by_id_engine", "engine", engine_by_id, "unordered_map", unordered_map_by_id);
    const int result = qvsdk_bench::run(argc, argv);
    if (shared().list != nullptr) {
        require(_sdkmgr_list_release_ref(shared().list), "_sdkmgr_list_release_ref");
        require(shared().lists->free(shared().lists), "free");
        require(qvsdk_sdkmanager_shutdown(), "qvsdk_sdkmanager_shutdown");
    }
    return result;
}
