// The result-object exports: each checks the library and its arguments,
// validates the handle, calls the interface slot, maps the answer into the
// SDK manager's package and records it on the object.
#include "qvsl_string.h"
#include "qvsl_report.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_runtime.h"
#include "sdkmgr_intf_mdo.h"
#include "sdkmgr_mdo_render.h"
#include "sdkmgr_mdo_serial.h"

namespace {

using namespace sdkmgr;

// Steps 1 and 2 of the export pattern; 0 when the call may go on.
qvsl_error_code enter(const sdkmgr_mdo* mdo, bool arguments_ok, const char* export_name) {
    // The order of these checks matters. The registry is asked only once the library is known to
    // be running, and a null handle is refused before it gets there. A call stopped here never
    // reaches finish, so nothing is recorded on the object.
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    if (!arguments_ok || mdo == nullptr) return qvsl::report(0, export_name, kInvalidArg);
    return _sdkmgr_handle_validate(mdo, QVSDK_MAGIC_MDO);  // reported by the registry
}

qvsl_error_code finish(sdkmgr_mdo* mdo, qvsl_error_code code, const char* export_name) {
    // Mapping comes first, so the code recorded on the object is already in the SDK manager's
    // package. Slot warnings take this way as well as errors.
    return export_finish(mdo, _sdkmgr_error_map(code), export_name);
}

// The locale setters hold the object's lock around the slot, which takes it
// again; a lock that cannot be taken or left is the answer.
template <typename Call>
qvsl_error_code under_lock(sdkmgr_mdo* mdo, Call call) {
    return critsec_call(mdo->lock, call);
}

}  // namespace

qvsl_error_code qvsdk_sdkmanager_mdo_get_context(sdkmgr_mdo* mdo, const char** out_context) {
    constexpr char kExport[] = "qvsdk_sdkmanager_mdo_get_context";
    if (const qvsl_error_code code = enter(mdo, out_context != nullptr, kExport)) return code;
    return finish(mdo, _sdkmgr_mdo_get_context(mdo, out_context), kExport);
}

qvsl_error_code qvsdk_sdkmanager_mdo_value_count(sdkmgr_mdo* mdo, const char* key, uint32_t* out_count) {
    constexpr char kExport[] = "qvsdk_sdkmanager_mdo_value_count";
    // An empty key is refused like a null one. The count is set to 0 only after these checks, so a
    // refused call leaves the caller's variable as it was.
    if (const qvsl_error_code code = enter(mdo, !qvsl_string_is_empty(key) && out_count != nullptr, kExport))
        return code;
    *out_count = 0;  // what a key with nothing to count answers
    return finish(mdo, _sdkmgr_mdo_value_count(mdo, key, out_count), kExport);
}

qvsl_error_code qvsdk_sdkmanager_mdo_value_get(sdkmgr_mdo* mdo, const char* key, uint32_t ordinal,
                                               const char** out_value) {
    constexpr char kExport[] = "qvsdk_sdkmanager_mdo_value_get";
    // Ordinals start at 1. Unlike the count exports, this check does not cover out_value, which
    // goes to the slot as given.
    if (const qvsl_error_code code = enter(mdo, !qvsl_string_is_empty(key) && ordinal != 0, kExport)) return code;
    return finish(mdo, _sdkmgr_mdo_value_get(mdo, key, ordinal, out_value), kExport);
}

qvsl_error_code qvsdk_sdkmanager_mdo_child_count(sdkmgr_mdo* mdo, const char* key, uint32_t* out_count) {
    constexpr char kExport[] = "qvsdk_sdkmanager_mdo_child_count";
    if (const qvsl_error_code code = enter(mdo, !qvsl_string_is_empty(key) && out_count != nullptr, kExport))
        return code;
    *out_count = 0;
    return finish(mdo, _sdkmgr_mdo_child_count(mdo, key, out_count), kExport);
}

qvsl_error_code qvsdk_sdkmanager_mdo_child_get(sdkmgr_mdo* mdo, const char* key, uint32_t ordinal,
                                               sdkmgr_mdo** out_child) {
    constexpr char kExport[] = "qvsdk_sdkmanager_mdo_child_get";
    // out_child is left out of the check on purpose of the branch below: a null one turns the call
    // into a test of whether the child exists.
    if (const qvsl_error_code code = enter(mdo, !qvsl_string_is_empty(key) && ordinal != 0, kExport)) return code;
    sdkmgr_mdo* child = nullptr;
    // The child goes into a local first, so the caller's pointer is written only on success. The
    // reference that comes with it passes to the caller, who has to release it.
    const qvsl_error_code code = _sdkmgr_mdo_child_get(mdo, key, ordinal, 0, &child);
    if (code == QVSL_SUCCESS) {
        if (out_child != nullptr) {
            *out_child = child;
        } else {
            (void)_sdkmgr_mdo_release(child);  // asked only whether it is there
        }
    }
    // The result is recorded on the parent, even when a child was handed out.
    return finish(mdo, code, kExport);
}

qvsl_error_code qvsdk_sdkmanager_mdo_addref(sdkmgr_mdo* mdo) {
    constexpr char kExport[] = "qvsdk_sdkmanager_mdo_addref";
    // There is no argument besides the handle, so the argument test is a constant true.
    if (const qvsl_error_code code = enter(mdo, true, kExport)) return code;
    return finish(mdo, _sdkmgr_mdo_addref(mdo), kExport);
}

qvsl_error_code qvsdk_sdkmanager_mdo_release(sdkmgr_mdo* mdo) {
    constexpr char kExport[] = "qvsdk_sdkmanager_mdo_release";
    // These checks are written out instead of calling enter, which would refuse a null handle;
    // here releasing null is a success. The library check still comes first, so null before
    // initialization answers kNotInitialized.
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    if (mdo == nullptr) return QVSL_SUCCESS;
    if (const qvsl_error_code code = _sdkmgr_handle_validate(mdo, QVSDK_MAGIC_MDO)) return code;
    // Not recorded: the object may be gone.
    return qvsl::report(0, kExport, _sdkmgr_error_map(_sdkmgr_mdo_release(mdo)));
}

qvsl_error_code qvsdk_sdkmanager_mdo_set_locale(sdkmgr_mdo* mdo, const char* language, const char* region,
                                                const char* descriptor) {
    constexpr char kExport[] = "qvsdk_sdkmanager_mdo_set_locale";
    // The three texts are not checked here, and null ones reach the slot unchanged.
    if (const qvsl_error_code code = enter(mdo, true, kExport)) return code;
    const qvsl_error_code code =
        under_lock(mdo, [&] { return _sdkmgr_mdo_set_locale(mdo, language, region, descriptor); });
    // The lock has been left by now, and a failure to take or leave it is mapped and recorded like
    // a slot error.
    return finish(mdo, code, kExport);
}

qvsl_error_code qvsdk_sdkmanager_mdo_set_transcription_lang(sdkmgr_mdo* mdo, const char* language) {
    constexpr char kExport[] = "qvsdk_sdkmanager_mdo_set_transcription_lang";
    if (const qvsl_error_code code = enter(mdo, true, kExport)) return code;
    // Takes the object's lock for the same reason as the locale setter and, like it, records the
    // result after the lock is left.
    const qvsl_error_code code = under_lock(mdo, [&] { return _sdkmgr_mdo_set_transcription_lang(mdo, language); });
    return finish(mdo, code, kExport);
}

// The object's own flags are added to the caller's with an or, so a caller can switch bits on but
// cannot clear one the object has. Flags 0x1 on an object with 0x10000 render with 0x10001.
qvsl_error_code qvsdk_sdkmanager_mdo_render_to_xml(sdkmgr_mdo* mdo, uint16_t flags, const char** out_xml) {
    constexpr char kExport[] = "qvsdk_sdkmanager_mdo_render_to_xml";
    if (const qvsl_error_code code = enter(mdo, out_xml != nullptr, kExport)) return code;
    // The higher render bits come only from the object's own word.
    return finish(mdo, _sdkmgr_mdo_render_to_xml(mdo, flags | mdo->flags, nullptr, out_xml), kExport);
}

qvsl_error_code qvsdk_sdkmanager_mdo_serialize(sdkmgr_mdo* mdo, const char** out_text) {
    constexpr char kExport[] = "qvsdk_sdkmanager_mdo_serialize";
    if (const qvsl_error_code code = enter(mdo, out_text != nullptr, kExport)) return code;
    char* text = nullptr;
    qvsl_error_code code = _sdkmgr_mdo_serialize_text(mdo, &text);
    // The text is ours until the handle registry takes it, so it is freed here if the registry
    // refuses it. When serializing itself failed, the first test stops the line and nothing is
    // registered or freed.
    if (code == QVSL_SUCCESS && (code = _sdkmgr_handle_add_string(text)) != QVSL_SUCCESS) qvsl_string_free(text);
    // Written last, so the caller never receives a text that was just freed.
    if (code == QVSL_SUCCESS) *out_text = text;
    return finish(mdo, code, kExport);
}

qvsl_error_code qvsdk_sdkmanager_mdo_deserialize(const char* text, sdkmgr_mdo** out_mdo) {
    constexpr char kExport[] = "qvsdk_sdkmanager_mdo_deserialize";
    // With no object to validate, enter cannot be used; the library and argument checks are
    // repeated here in the same order.
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    if (qvsl_string_is_empty(text) || out_mdo == nullptr) return qvsl::report(0, kExport, kInvalidArg);
    // Nothing to record on: there is no handle yet.
    return qvsl::report(0, kExport, _sdkmgr_error_map(_sdkmgr_mdo_from_serialized(text, out_mdo, nullptr)));
}
