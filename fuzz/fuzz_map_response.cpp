// A search response as the service could send it, read by the parts of the
// response map that stand alone: the matched-album finder for every rank
// (whose locators carry the service's own paths), the response code, product
// ids and genre ids, typed texts, and the transcriptions of its names and
// titles. Nothing may crash, hang or leak.
#include <cstdint>
#include <string>

#include "qvsl_hdo.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_lists.h"
#include "qvsl_utils.h"
#include "qvsp_map_lexovo.h"
#include "qvsp_map_list_values.h"
#include "qvsp_map_matched_album.h"
#include "qvsp_map_typed_texts.h"
#include "qvsp_map_values.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool g_ready = false;

// Ranks past the locators of a small response.
constexpr uint32_t kRanks = 8;

void read_element(hdo_node* element) {
    const char* text = nullptr;
    uint32_t count = 0;
    (void)qvsp_map_response_code_get(element, &text);  // outcome free: only the road is under test
    (void)qvsp_map_productid_get(element, 1, &text);  // outcome free
    (void)qvsp_map_genre_id_get(element, nullptr, 1, &text);  // outcome free
    (void)qvsp_map_genre_id_get(element, nullptr, 2, &text);  // outcome free
    (void)qvsp_map_typed_text_find(element, "ger", "TITLE[@LANG=%LANG][@TYPE=%TYPE]", "$DISPLAY",  // outcome free
                                   QVSP_MAP_TYPED_NODE, 1, &text, nullptr);
    (void)qvsp_map_list_xml_get(element, &text);  // outcome free
    for (const char* language : {"BRA_por", "MEX_spa", "USA_eng"}) {
        const char* spoken = nullptr;
        check(_sdkmgr_lexovo_lang_id_get(language, &spoken) == 0);
        const qvsp_lexovo_target target{element, language, spoken};
        uint8_t has = 0;
        (void)_sdkmgr_lexovo_count(&target, nullptr, &has);  // outcome free
        (void)_sdkmgr_lexovo_count_matching(&target, &count);  // outcome free
        (void)_sdkmgr_lexovo_get_value(&target, "qvsdk_val_transcription", 1, &text);  // outcome free
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_ready) {
        // Held for the whole run: the packages' life cycles are not under test.
        check(qvsl_lists_initialize() == 0);
        check(qvsl_utils_initialize() == 0);
        check(_sdkmgr_lexovo_init() == 0);
        g_ready = true;
    }
    const std::string document(reinterpret_cast<const char*>(data), size);
    hdo_node* response = nullptr;
    if (qvsl_hdo_from_xml(document.c_str(), &response, nullptr) != 0) return 0;
    read_element(response);
    for (uint32_t rank = 1; rank <= kRanks; ++rank) {
        hdo_node* album = nullptr;
        hdo_node* locator = nullptr;
        if (qvsp_map_matched_album_find(response, rank, &album, &locator) != 0) continue;
        read_element(album);
        check(qvsl_hdo_release(album) == 0);
        check(qvsl_hdo_release(locator) == 0);
    }
    for (const char* path : {"ALBUM", "ALBUM/TRACK", "ALBUM/TITLE", "ALBUM/CREDIT/NAME"}) {
        uint32_t count = 0;
        if (qvsl_hdo_qpath_count(response, path, nullptr, &count) != 0 || count == 0) continue;
        hdo_node* element = nullptr;
        if (qvsl_hdo_qpath_get_node(response, path, nullptr, 0, &element) != 0) continue;
        read_element(element);
        check(qvsl_hdo_release(element) == 0);
    }
    check(qvsl_hdo_release(response) == 0);
    return 0;
}
