// The album-submit cache rewrite: once the service has accepted an edited
// album, the TOC and TUI lookups of that album are answered from the cache
// with the edited album, through a synthetic single-match response.
#include <atomic>

#include "qvsl_hdo_qpath.h"
#include "qvsl_log_line.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsp_map_common.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_impl_qvsp_normalize.h"
#include "sdkmgr_impl_qvsp_requests.h"
#include "sdkmgr_intf_mdo.h"
#include "sdkmgr_mdo_render.h"

namespace {

constexpr char kModule[] = "sdkmgr_impl_qvsp_responses";

using sdkmgr::normalize::text_at;
using qvsp::map::node_ref;

// An album that gives no key to be found by.
constexpr qvsl_error_code kNoAlbumKey = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_UNFATHOMABLE);

constexpr char kAlbumRenderContext[] = "qvsdk_ctx_album_QVSP";
constexpr uint32_t kRenderFlags = 1;
constexpr uint32_t kRenderOrdinal = 1;
constexpr char kLanguageKey[] = "_sdkmgr_val_lookup_lang";
constexpr char kTypeAlbumToc[] = "qvsdk_lookup_type_album_toc";
constexpr char kTypeAlbumTui[] = "qvsdk_lookup_type_album_tui";

constinit std::atomic<sdkmgr_qvsp_storage_update_fn> g_writer{nullptr};

sdkmgr_qvsp_storage_update_fn writer() {
    const sdkmgr_qvsp_storage_update_fn chosen = g_writer.load(std::memory_order_acquire);
    return chosen != nullptr ? chosen : _sdkmgr_lookup_qvsp_storage_update;
}

void trace(unsigned step, qvsl_error_code code) {
    QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_DEBUG, "_sdkmgr_lookup_qvsp_submit_update_storage_album %u 0x%08x", step,
             static_cast<unsigned>(code));
}

qvsl_error_code add_text(hdo_node* node, const char* name, const char* text) {
    return qvsl_hdo_value_add_text(node, name, text, 0, nullptr);
}

// A new child of the name, held by the caller.
qvsl_error_code add_child(hdo_node* parent, const char* name, node_ref& child) {
    if (const qvsl_error_code code = qvsl_hdo_create(child.out())) return code;
    return qvsl_hdo_child_add(parent, name, child.get(), 0);
}

// The kept album as the service reads albums, and its lookup language.
qvsl_error_code render_album(sdkmgr_mdo* album, node_ref& tree, const char** out_language) {
    char* xml = nullptr;
    qvsl_error_code code = sdkmgr::critsec_call(album->lock, [&] {
        return _sdkmgr_mdo_render_context(kAlbumRenderContext, album, kRenderFlags, kRenderOrdinal, &xml);
    });
    trace(1, code);
    // Without a language the key is made without one.
    if (code == QVSL_SUCCESS && _sdkmgr_mdo_value_get(album, kLanguageKey, 1, out_language) != QVSL_SUCCESS)
        *out_language = nullptr;
    trace(2, code);
    if (code == QVSL_SUCCESS) code = qvsl_hdo_from_xml(xml, tree.out(), nullptr);
    qvsl_string_free(xml);
    trace(3, code);
    return code;
}

// What a TOC or TUI lookup of the album would have been answered with: a
// single full match whose locator points at the album.
qvsl_error_code synthetic_response(hdo_node* album, const char* toc, const char* tui, const char* tag,
                                   node_ref& response) {
    if (const qvsl_error_code code = qvsl_hdo_create(response.out())) return code;
    if (const qvsl_error_code code = qvsl_hdo_attribute_set(response.get(), "CODE", "10001")) return code;
    if (const qvsl_error_code code = qvsl_hdo_attribute_set(response.get(), "SCOPE", "RESULT")) return code;
    node_ref match, locator;
    if (const qvsl_error_code code = add_child(response.get(), "ALBUM_MATCH", match)) return code;
    if (const qvsl_error_code code = qvsl_hdo_attribute_set(match.get(), "VERSION", "1")) return code;
    if (toc != nullptr) {
        node_ref offsets;
        if (const qvsl_error_code code = add_child(match.get(), "TOC", offsets)) return code;
        if (const qvsl_error_code code = add_text(offsets.get(), "OFFSETS", toc)) return code;
    }
    if (const qvsl_error_code code = add_child(match.get(), "ALBUM_LOCATOR", locator)) return code;
    if (const qvsl_error_code code = qvsl_hdo_attribute_set(locator.get(), "RANK", "1")) return code;
    if (const qvsl_error_code code = add_text(locator.get(), "XPATH", "/ALBUM")) return code;
    if (tui != nullptr) {
        node_ref id;
        if (const qvsl_error_code code = add_child(locator.get(), "TUI", id)) return code;
        if (const qvsl_error_code code = add_text(id.get(), "ID", tui)) return code;
        if (tag != nullptr) {
            if (const qvsl_error_code code = add_text(id.get(), "TAG", tag)) return code;
        }
    }
    return qvsl_hdo_child_add(response.get(), "ALBUM", album, 0);
}

struct key_value {
    const char* name;
    const char* text;
};

// The request a lookup of the type would send with the album's key under
// the child, written to the cache with the synthetic response; the trace
// marks the request made, the key added and the write.
template <size_t N>
qvsl_error_code write_answer(sdkmgr_lookup_request_set* set, const char* lookup_type, const char* child,
                             const key_value (&key)[N], hdo_node* response, const char* language, unsigned step) {
    node_ref request, node;
    qvsl_error_code code = _sdkmgr_qvsp_request_for_type(lookup_type, request.out());
    trace(step, code);
    if (code == QVSL_SUCCESS) code = add_child(request.get(), child, node);
    for (size_t i = 0; i < N && code == QVSL_SUCCESS; ++i)
        if (key[i].text != nullptr) code = add_text(node.get(), key[i].name, key[i].text);
    trace(step + 1, code);
    if (code == QVSL_SUCCESS) code = writer()(set, lookup_type, request.get(), response, language);
    trace(step + 2, code);
    return code;
}

}  // namespace

extern "C" {

void _sdkmgr_qvsp_response_storage_writer_set(sdkmgr_qvsp_storage_update_fn chosen) {
    g_writer.store(chosen, std::memory_order_release);
}

qvsl_error_code _sdkmgr_lookup_qvsp_submit_update_storage_album(sdkmgr_lookup_request_set* set) {
    if (set == nullptr || set->kept_album == nullptr) return QVSL_REPORT(sdkmgr::kInvalidArg);
    node_ref album;
    const char* language = nullptr;
    qvsl_error_code code = render_album(set->kept_album, album, &language);
    if (code != QVSL_SUCCESS) return code;

    const char* toc = text_at(album.get(), "TOC/$OFFSETS");
    const char* tui = text_at(album.get(), "TUI/$ID");
    const char* tag = text_at(album.get(), "TUI/$TAG");
    if (toc == nullptr && tui == nullptr) {
        QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_WARNING, "XML for updating album cache has no TOC and no TUI!");
        return kNoAlbumKey;
    }
    trace(4, code);
    node_ref response;
    code = synthetic_response(album.get(), toc, tui, tag, response);
    trace(5, code);
    if (code != QVSL_SUCCESS) return code;

    if (toc != nullptr) {
        const key_value key[] = {{"OFFSETS", toc}};
        code = write_answer(set, kTypeAlbumToc, "TOC", key, response.get(), language, 6);
        if (code != QVSL_SUCCESS)
            QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_ERROR, "Failed update the TOC lookup cache with the edited album");
    }
    // A TUI lookup needs the tag too.
    if (tui != nullptr && !qvsl_string_is_empty(tag)) {
        const key_value key[] = {{"ID", tui}, {"TAG", tag}};
        code = write_answer(set, kTypeAlbumTui, "TUI", key, response.get(), language, 9);
        if (code != QVSL_SUCCESS)
            QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_ERROR, "Failed update the TUI lookup cache with the edited album");
    }
    trace(12, code);
    return code;
}

}  // extern "C"
