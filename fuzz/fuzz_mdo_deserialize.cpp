// Serialized text of a result object, as an application could hand back any
// text it kept: restored, read key by key, rendered and serialized again.
// An input that begins with '<' is taken as the document inside the text and
// encoded first, so that restoring gets past the envelope. Nothing may crash,
// hang or leak; a restored object must serialize and restore again.
#include <cstdint>
#include <string>

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_memory.h"
#include "qvsl_string.h"
#include "sdkmgr_serial.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool g_ready = false;

constexpr const char* kKeys[] = {
    "qvsdk_val_tui",           "qvsdk_val_tui_tag",     "_sdkmgr_val_tui_type", "_sdkmgr_val_tui_rev",
    "_sdkmgr_val_tui_ord",     "_sdkmgr_val_lookup_type", "_sdkmgr_val_match_type", "qvsdk_val_toc_album",
    "qvsdk_val_extdata",       "qvsdk_val_productid",   "qvsdk_val_full_result", "qvsdk_val_unknown",
};

void exercise(sdkmgr_mdo* mdo) {
    for (const char* key : kKeys) {
        uint32_t count = 0;
        (void)qvsdk_sdkmanager_mdo_value_count(mdo, key, &count);  // any answer will do; no crash
        const char* value = nullptr;
        for (uint32_t ordinal = 1; ordinal <= 2; ++ordinal) {
            (void)qvsdk_sdkmanager_mdo_value_get(mdo, key, ordinal, &value);  // likewise
        }
    }
    const char* xml = nullptr;
    if (qvsdk_sdkmanager_mdo_render_to_xml(mdo, 0xFFFF, &xml) == 0) check(qvsdk_sdkmanager_string_free(xml) == 0);
    const char* text = nullptr;
    check(qvsdk_sdkmanager_mdo_serialize(mdo, &text) == 0);
    sdkmgr_mdo* again = nullptr;
    check(qvsdk_sdkmanager_mdo_deserialize(text, &again) == 0);
    check(qvsdk_sdkmanager_mdo_release(again) == 0);
    check(qvsdk_sdkmanager_string_free(text) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!g_ready) {
        // Held for the whole run: the library's life cycle is not under test.
        check(qvsdk_sdkmanager_initialize(nullptr) == 0);
        g_ready = true;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // up to the first zero byte, as a C caller hands it
    if (!text.empty() && text[0] == '<') {
        char* encoded = nullptr;
        if (_sdkmgr_serial_encode(text.c_str(), &encoded) != 0) return 0;
        text = encoded;
        qvsl_string_free(encoded);
    }
    sdkmgr_mdo* mdo = nullptr;
    if (qvsdk_sdkmanager_mdo_deserialize(text.c_str(), &mdo) != 0) {
        check(mdo == nullptr);
        return 0;
    }
    exercise(mdo);
    check(qvsdk_sdkmanager_mdo_release(mdo) == 0);
    return 0;
}
