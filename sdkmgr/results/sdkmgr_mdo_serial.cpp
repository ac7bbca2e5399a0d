// Serializing a result object: its compact rendering under one of the three
// serialization contexts, encoded as serialized text. Restoring: the decoded
// document becomes the tree of a path-mapped object.
#include "sdkmgr_mdo_serial.h"

#include <cstring>

#include "qvsl_hdo.h"
#include "qvsl_string.h"
#include "qvsl_report.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_runtime.h"
#include "sdkmgr_impl_mdo_map.h"
#include "sdkmgr_intf_mdo.h"
#include "sdkmgr_mdo_render.h"
#include "sdkmgr_serial.h"

namespace {

constexpr char kModule[] = "sdkmgr_mdo_serial";

using namespace sdkmgr;

// Any name other than the two compared, the plain default context included, falls through to the
// general extdata context, so this never fails. The argument must not be null, because strcmp
// reads it.
const char* serialization_context(const char* context) {
    if (std::strcmp(context, "qvsdk_ctx_album") == 0) return "qvsdk_ctx_extdata_ALBUM";
    if (std::strcmp(context, "qvsdk_ctx_track") == 0) return "qvsdk_ctx_extdata_TRACK";
    return "qvsdk_ctx_extdata";
}

// Rewrites the TUI's TYPE by the TUI type map and takes the root's TS out.
qvsl_error_code normalize(hdo_node* root, char** out_timestamp) {
    hdo_node* tui = nullptr;
    if (qvsl_hdo_child_get(root, "TUI", 0, &tui) == QVSL_SUCCESS) {
        const char* type = nullptr;
        qvsl_error_code code = QVSL_SUCCESS;
        if (qvsl_hdo_attribute_get(tui, "TYPE", &type) == QVSL_SUCCESS && type != nullptr) {
            // A type the map does not know keeps its original value; only a mapped one is written
            // back.
            if (const char* mapped = _sdkmgr_mdo_map_tui_type(type); mapped != nullptr)
                code = qvsl_hdo_attribute_set(tui, "TYPE", mapped);
        }
        (void)qvsl_hdo_release(tui);  // the root keeps it
        if (code != QVSL_SUCCESS) return code;
    }
    const char* stamp = nullptr;
    if (qvsl_hdo_attribute_get(root, "TS", &stamp) != QVSL_SUCCESS) return QVSL_SUCCESS;
    // The copy has to come before the delete below, since stamp is borrowed from the node. A TS
    // without a value becomes an empty string, which a caller can tell from the null that means no
    // TS at all.
    if (out_timestamp != nullptr) {
        if ((*out_timestamp = qvsl_string_dup(stamp != nullptr ? stamp : "")) == nullptr) return kNoMemory;
    }
    const qvsl_error_code code = qvsl_hdo_attribute_delete(root, "TS");
    // A failed delete takes the copy back, so the caller never gets a timestamp together with an
    // error.
    if (code != QVSL_SUCCESS && out_timestamp != nullptr) {
        qvsl_string_free(*out_timestamp);
        *out_timestamp = nullptr;
    }
    return code;
}

}  // namespace

qvsl_error_code _sdkmgr_mdo_serialize_text(sdkmgr_mdo* mdo, char** out_text) {
    if (mdo == nullptr || out_text == nullptr) return QVSL_REPORT(kInvalidArg);
    // The lock covers both reading the context and rendering under it, so the two belong to the
    // same state of the object. Encoding needs only the private xml copy and runs after the lock
    // is left.
    if (const qvsl_error_code code = qvsl_thread_critsec_enter(mdo->lock)) return code;
    char* xml = nullptr;
    const char* context = nullptr;
    qvsl_error_code code = _sdkmgr_mdo_get_context(mdo, &context);
    if (code == QVSL_SUCCESS) code = _sdkmgr_mdo_render_context(serialization_context(context), mdo, 0, 1, &xml);
    (void)qvsl_thread_critsec_leave(mdo->lock);  // entered above
    if (code != QVSL_SUCCESS) return code;
    char* text = nullptr;
    code = _sdkmgr_serial_encode(xml, &text);
    // Freed before the code is tested, so success and failure both release it.
    qvsl_string_free(xml);
    if (code != QVSL_SUCCESS) return code;
    *out_text = text;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_mdo_from_serialized(const char* text, sdkmgr_mdo** out_mdo, char** out_timestamp) {
    if (qvsl_string_is_empty(text) || out_mdo == nullptr) return QVSL_REPORT(kInvalidArg);
    if (const qvsl_error_code code = _sdkmgr_mdo_map_use()) return code;
    char* xml = nullptr;
    if (const qvsl_error_code code = _sdkmgr_serial_decode(text, &xml)) return code;
    hdo_node* root = nullptr;
    char* name = nullptr;
    qvsl_error_code code = qvsl_hdo_from_xml(xml, &root, &name);
    qvsl_string_free(xml);
    char* stamp = nullptr;
    // Without a place for the timestamp, normalize gets null and makes no copy, but still removes
    // TS.
    if (code == QVSL_SUCCESS) code = normalize(root, out_timestamp != nullptr ? &stamp : nullptr);
    sdkmgr_mdo_map_record* record = nullptr;
    if (code == QVSL_SUCCESS) code = _sdkmgr_mdo_map_create(&record, name, root);
    sdkmgr_mdo* mdo = nullptr;
    // Until a handle exists the record belongs to this function, so a failed create has to release
    // it here.
    if (code == QVSL_SUCCESS &&
        (code = _sdkmgr_mdo_create(record, _sdkmgr_mdo_map_provider(), 0, &mdo)) != QVSL_SUCCESS)
        (void)_sdkmgr_mdo_map_release(record);  // no handle took it
    (void)qvsl_hdo_release(root);  // NULL or ours; the record keeps its own reference
    (void)qvsl_hdo_free_text(name);  // NULL or the reader's text
    // The stamp may already be filled when a later step fails, so it is freed here. Both outputs
    // are written only after every step has succeeded.
    if (code != QVSL_SUCCESS) {
        qvsl_string_free(stamp);
        return QVSL_REPORT(code);
    }
    *out_mdo = mdo;
    if (out_timestamp != nullptr) *out_timestamp = stamp;
    return QVSL_SUCCESS;
}
