// Any response XML wrapped as each context of the response map and read
// through every key of that context: counts, values at the first ordinals
// and children (each child read through its own context's keys once), with
// and without a locale and a transcription language. Nothing may crash,
// hang or leak.
#include <cstdint>
#include <string>

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_hdo.h"
#include "qvsl_lists.h"
#include "sdkmgr_impl_qvsp_map.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool g_ready = false;

// Ordinals past the single value most keys have.
constexpr uint32_t kOrdinals = 2;

const qvsp_map_context_def* find_context(const char* name) {
    for (const qvsp_map_context_def& context : qvsp::map::contexts())
        if (std::string(context.name) == name) return &context;
    return nullptr;
}

void read_all(qvsp_map_result_record* record, bool children) {
    const qvsp_map_context_def* context = find_context(record->context);
    if (context == nullptr) return;
    qvsp::map::for_each_row(*context, [&](const qvsp_map_row_def& row) {
        uint32_t count = 0;
        const char* text = nullptr;
        (void)qvsp_map_count(record, row.key, &count);  // outcome free: only the road is under test
        const bool child_key = std::string(row.key).find('!') != std::string::npos;
        for (uint32_t ordinal = 1; ordinal <= kOrdinals; ++ordinal) {
            if (!child_key) {
                (void)qvsp_map_get_value(record, row.key, ordinal, &text);  // outcome free
                continue;
            }
            void* child = nullptr;
            const qvsdk_mdo_provider* table = nullptr;
            if (qvsp_map_get_child(record, row.key, ordinal, 0, &child, &table) != 0) continue;
            check(table == &qvsp_map_provider_table && child != nullptr);
            if (children) read_all(static_cast<qvsp_map_result_record*>(child), false);
            check(qvsp_map_release(child) == 0);
        }
    });
    for (const qvsp_map_generic_key& key : qvsp::map::generic_keys()) {
        uint32_t count = 0;
        (void)qvsp_map_count(record, key.key, &count);  // outcome free: only the road is under test
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_ready) {
        // Held for the whole run: the library's life cycle is not under test.
        check(qvsdk_sdkmanager_initialize(nullptr) == 0);
        check(qvsl_lists_initialize() == 0);  // the language map
        qvsp_map_build_once();
        g_ready = true;
    }
    if (size == 0) return 0;
    // The first byte chooses whether the objects carry a locale and a
    // transcription language; the rest is the response.
    const bool localized = (data[0] & 1) != 0;
    const std::string document(reinterpret_cast<const char*>(data) + 1, size - 1);
    hdo_node* response = nullptr;
    if (qvsl_hdo_from_xml(document.c_str(), &response, nullptr) != 0) return 0;
    for (const qvsp_map_context_def& context : qvsp::map::contexts()) {
        qvsp_map_result_record* record = nullptr;
        check(qvsp_map_wrap_child(&record, context.name, response, nullptr, nullptr) == 0);
        if (localized) {
            check(qvsp_map_set_locale(record, "ger", "list_region_us", "") == 0);
            check(qvsp_map_set_transcription_language(record, "USA_eng") == 0);
        }
        read_all(record, true);
        check(qvsp_map_release(record) == 0);
    }
    check(qvsl_hdo_release(response) == 0);
    return 0;
}
