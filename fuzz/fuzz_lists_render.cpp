// A list document, as the service or a serialized list could bring it:
// parsed into a tree, built into a list, navigated and rendered. Nothing may
// crash, hang or leak, every rendering must read back with the system's own
// reader, and every id the list holds must be found again.
#include <cstdint>
#include <string>

#include "qvsl_hdo.h"
#include "qvsl_lists.h"
#include "qvsl_lists_engine.h"
#include "qvsl_memory.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool g_ready = false;

void render_and_reread(qvsl_list* list, uint32_t max_level, uint32_t flags) {
    char* text = nullptr;
    const qvsl_error_code code = qvsl_lists_render_xml(list, max_level, flags, &text);
    if (code != 0) {
        check(text == nullptr);
        return;
    }
    hdo_node* again = nullptr;
    check(qvsl_hdo_from_xml(text, &again, nullptr) == 0);
    check(qvsl_hdo_release(again) == 0);
    check(qvsl_memory_free(text) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_ready) {
        // Held for the whole run: the package's life cycle is not under test.
        check(qvsl_lists_initialize() == 0);
        g_ready = true;
    }
    const std::string document(reinterpret_cast<const char*>(data), size);
    hdo_node* tree = nullptr;
    if (qvsl_hdo_from_xml(document.c_str(), &tree, nullptr) != 0) return 0;
    qvsl_list* list = nullptr;
    const qvsl_error_code created = qvsl_lists_create(tree, &list);
    check(qvsl_hdo_release(tree) == 0);
    if (created != 0) return 0;

    uint32_t levels = 0;
    check(qvsl_lists_get_level_count(list, &levels) == 0);
    for (qvsl_list_element* e : list->by_id.view()) {
        qvsl_list_element* found = nullptr;
        if (e->id != 0) {
            check(qvsl_lists_get_element_by_id(list, e->id, 0, &found) == 0);
            for (uint32_t level = 1; level <= levels && level <= 4; ++level)
                check(qvsl_lists_get_element_by_id(list, e->id, level, &found) == 0);
        }
        const char* display = nullptr;
        const qvsl_error_code range = qvsl_lists_get_display_by_range(list, e->range_start, 1, &display);
        check(range == 0 || QVSL_CODE_PART(range) == QVSL_CODE_NOT_FOUND || QVSL_CODE_PART(range) == QVSL_CODE_INVALID_ARG);
    }
    render_and_reread(list, 0, QVSL_LISTS_RENDER_MC | QVSL_LISTS_RENDER_SUBMIT_ID);
    render_and_reread(list, 1, 0);
    render_and_reread(list, 2, QVSL_LISTS_RENDER_MC);
    check(qvsl_lists_release(list) == 0);
    return 0;
}
