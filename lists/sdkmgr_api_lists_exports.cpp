// The 25 list exports: each checks the library and its arguments, validates
// its handles, works on the list under the list's lock, maps the answer into
// the SDK manager's package and records it on the handle it was called with.
#include "qvsl_lock.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "sdkmgr_api_lists.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_runtime.h"

namespace {

using namespace sdkmgr;
using namespace sdkmgr::lists;

// An element handed to the application is the engine's own object under another pointer type, so
// nothing is wrapped or allocated and there is no separate element to free. This cast and
// engine_element in the header undo each other and must change together.
sdkmgr_list_element* api_element(qvsl_list_element* element) {
    return reinterpret_cast<sdkmgr_list_element*>(element);
}

// Steps 1 to 3 of the export pattern; 0 when the call may go on. Elements
// are checked for being registered only: they carry the engine's magic.
qvsl_error_code enter(const void* handle, uint32_t magic, bool arguments_ok, const char* export_name) {
    // The order matters: the library state is tested before the registry is touched, and the null
    // test comes before validation. A call before initialization gets kNotInitialized back without
    // a report. The caller works out arguments_ok before this runs, so that expression may compare
    // pointers with null but must not look inside a handle, which is still unproven at that point.
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    if (!arguments_ok || handle == nullptr) return qvsl::report(0, export_name, kInvalidArg);
    return _sdkmgr_handle_validate(handle, magic);  // reported by the registry
}
qvsl_error_code enter_list(const sdkmgr_list* list, bool arguments_ok, const char* export_name) {
    return enter(list, QVSDK_MAGIC_LIST, arguments_ok, export_name);
}
qvsl_error_code enter_element(const sdkmgr_list_element* element, bool arguments_ok, const char* export_name) {
    return enter(element, 0, arguments_ok, export_name);
}

// The code is mapped first, so the recorded and the returned code are the same one. Call this only
// with a handle that enter has accepted: the exports return directly when enter fails, because an
// unproven handle can't have anything recorded on it.
qvsl_error_code finish(const void* handle, qvsl_error_code code, const char* export_name) {
    return export_finish(handle, _sdkmgr_error_map(code), export_name);
}

// A call on the list's current engine list under the list's lock.
template <typename Call>
qvsl_error_code on_engine(sdkmgr_list* list, Call call) {
    // The engine pointer is loaded after the lock is taken, so an update can't swap the list in
    // the middle of a call. An update keeps this lock for its whole download, so a call made here
    // meanwhile waits until that is over. The guard ends with this function, so finish already
    // runs without the list's lock.
    qvsl::lock_guard guard(list->lock);
    return call(engine_of(list));
}

// A text the engine made, handed out as a registered copy freed with
// qvsdk_sdkmanager_string_free.
qvsl_error_code hand_out_text(char* made, const char** out_text) {
    // The two texts have different release functions: the engine's goes back through
    // qvsl_memory_free, the copy through qvsl_string_free. The engine's text is freed before the
    // copy is tested, so it is gone on the failure path too, and callers must not free it again.
    char* text = qvsl_string_dup(made);
    qvsl_memory_free(made);
    if (text == nullptr) return kNoMemory;
    // The text is given out only once it is registered. If registration fails, the copy is freed
    // here and *out_text keeps its old value.
    if (const qvsl_error_code code = _sdkmgr_handle_add_string(text)) {
        qvsl_string_free(text);
        return code;
    }
    *out_text = text;
    return QVSL_SUCCESS;
}

// A list handed to the application carries a shared registration of its
// own, which its release removes.
qvsl_error_code hand_out_list(sdkmgr_list* list, sdkmgr_list** out_list) {
    // Takes over the caller's reference in either outcome: it passes to the application on success
    // and is dropped on failure, so callers have no cleanup to do. The count rises only after the
    // registration succeeded. Retrieving one cached list twice gives the same pointer with two
    // registrations and handed_out at 2, and so needs two releases.
    if (const qvsl_error_code code = _sdkmgr_handle_add_kind(list, 0, SDKMGR_HANDLE_OBJECT)) {
        (void)_sdkmgr_list_release_ref(list);  // the reference that could not be handed out
        return code;
    }
    // Relaxed order is enough because the counter guards only itself: no other data is published
    // through it.
    list->handed_out.fetch_add(1, std::memory_order_relaxed);
    *out_list = list;
    return QVSL_SUCCESS;
}

// Takes back one reference the exports handed out; false when the caller
// holds none (the list was released more often than it was handed out).
bool take_back(sdkmgr_list* list) {
    // Testing and lowering the count must be one atomic step. With the count at 1 and two threads
    // releasing, one swaps 1 for 0; the other's exchange fails and reloads count as 0, and it
    // returns false. A plain fetch_sub would wrap below zero instead.
    uint32_t count = list->handed_out.load(std::memory_order_relaxed);
    do {
        if (count == 0) return false;
    } while (!list->handed_out.compare_exchange_weak(count, count - 1, std::memory_order_relaxed));
    return true;
}

// Writes the out pointer only on plain success, so after an error or a warning the application's
// variable keeps what it held. The code passes through unchanged for finish to map.
qvsl_error_code element_out(qvsl_error_code code, qvsl_list_element* element, sdkmgr_list_element** out_element) {
    if (code == QVSL_SUCCESS) *out_element = api_element(element);
    return code;
}

// Turns a result object into an element id for the two by_mdo exports. They call it before
// on_engine, which keeps the lock order of the header: were the id read inside the on_engine call,
// the list's lock would be held while the result object is being read.
qvsl_error_code by_mdo(sdkmgr_list* list, sdkmgr_mdo* mdo, uint32_t ordinal, uint32_t* out_id) {
    // The result object before the list: the id is read without the list's lock.
    if (const qvsl_error_code code = _sdkmgr_handle_validate(mdo, QVSDK_MAGIC_MDO)) return code;
    return _sdkmgr_list_id_from_mdo(list, mdo, ordinal, out_id);
}

}  // namespace

qvsl_error_code qvsdk_sdkmanager_list_retrieve(const char* list_type, const char* language, const char* region,
                                               const char* descriptor, sdkmgr_client* client, sdkmgr_user* user,
                                               qvsdk_list_status_callback callback, void* callback_data,
                                               sdkmgr_list** out_list) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_retrieve";
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    // Client and user are both required here, although the retrieval beneath can answer from the
    // cache without them. Language, region, descriptor and callback are not checked and may be
    // NULL as far as this export is concerned.
    if (qvsl_string_is_empty(list_type) || out_list == nullptr || client == nullptr || user == nullptr)
        return qvsl::report(0, kExport, kInvalidArg);
    if (const qvsl_error_code code = _sdkmgr_handle_validate(client, QVSDK_MAGIC_CLIENT)) return code;
    if (const qvsl_error_code code = _sdkmgr_handle_validate(user, QVSDK_MAGIC_USER)) return code;
    sdkmgr_list* list = nullptr;
    qvsl_error_code code =
        _sdkmgr_list_retrieve(list_type, language, region, descriptor, client, user, callback, callback_data, &list);
    // The retrieval returns the list with a reference for this call, which hand_out_list either
    // passes on or drops. On failure *out_list is not written.
    if (code == QVSL_SUCCESS) code = hand_out_list(list, out_list);
    // Nothing recorded: there is no list handle yet.
    return qvsl::report(0, kExport, _sdkmgr_error_map(code));
}

qvsl_error_code qvsdk_sdkmanager_list_update(sdkmgr_list* list, sdkmgr_client* client, sdkmgr_user* user,
                                             qvsdk_list_status_callback callback, void* callback_data,
                                             uint8_t* out_updated) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_update";
    if (const qvsl_error_code code =
            enter_list(list, client != nullptr && user != nullptr && out_updated != nullptr, kExport))
        return code;
    // A bad client or user returns straight away, so that failure is not recorded on the list,
    // unlike a failure of the update itself.
    if (const qvsl_error_code code = _sdkmgr_handle_validate(client, QVSDK_MAGIC_CLIENT)) return code;
    if (const qvsl_error_code code = _sdkmgr_handle_validate(user, QVSDK_MAGIC_USER)) return code;
    // No on_engine here: the update takes the list's lock itself and swaps the engine list under
    // it.
    return finish(list, _sdkmgr_list_update(list, client, user, callback, callback_data, out_updated), kExport);
}

qvsl_error_code qvsdk_sdkmanager_list_release(sdkmgr_list* list) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_release";
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    // Releasing NULL succeeds, but only while the library is initialized, since that test comes
    // first.
    if (list == nullptr) return QVSL_SUCCESS;
    if (const qvsl_error_code code = _sdkmgr_handle_validate(list, QVSDK_MAGIC_LIST)) return code;
    // Being registered does not prove that the application still holds a reference, because the
    // cache can keep the object alive. After two retrievals and two releases the count is 0, and a
    // third release that still passes validation ends here with kIncorrectUsage, leaving the
    // cache's reference alone. The count is taken back first so that a refused release changes
    // neither registrations nor references.
    if (!take_back(list)) return qvsl::report(0, kExport, kIncorrectUsage);
    // One shared registration goes with each released reference.
    (void)_sdkmgr_handle_release(list);  // validated just above: it is registered
    // Not recorded: the object may be gone.
    return qvsl::report(0, kExport, _sdkmgr_error_map(_sdkmgr_list_release_ref(list)));
}

qvsl_error_code qvsdk_sdkmanager_list_serialize(sdkmgr_list* list, const char** out_text) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_serialize";
    if (const qvsl_error_code code = enter_list(list, out_text != nullptr, kExport)) return code;
    char* text = nullptr;
    qvsl_error_code code = _sdkmgr_list_serialize(list, &text);
    // The serialized text is already a string of the kind qvsl_string_free takes, so it is
    // registered as it is, without the copy that hand_out_text makes. If registration fails, the
    // text is freed and its code replaces the success, so the next line leaves *out_text alone.
    if (code == QVSL_SUCCESS && (code = _sdkmgr_handle_add_string(text)) != QVSL_SUCCESS) qvsl_string_free(text);
    if (code == QVSL_SUCCESS) *out_text = text;
    return finish(list, code, kExport);
}

qvsl_error_code qvsdk_sdkmanager_list_deserialize(const char* text, sdkmgr_list** out_list) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_deserialize";
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    if (qvsl_string_is_empty(text) || out_list == nullptr) return qvsl::report(0, kExport, kInvalidArg);
    sdkmgr_list* list = nullptr;
    qvsl_error_code code = _sdkmgr_list_deserialize(text, &list);
    // A deserialized list is handed out like a retrieved one and must be released the same way.
    // Errors are reported only, as there is no list handle to record them on.
    if (code == QVSL_SUCCESS) code = hand_out_list(list, out_list);
    return qvsl::report(0, kExport, _sdkmgr_error_map(code));
}

qvsl_error_code qvsdk_sdkmanager_list_render_to_xml(sdkmgr_list* list, uint32_t levels, uint8_t full,
                                                    const char** out_xml) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_render_to_xml";
    // Zero levels are refused as an invalid argument instead of rendering an empty document.
    if (const qvsl_error_code code = enter_list(list, levels != 0 && out_xml != nullptr, kExport)) return code;
    char* xml = nullptr;
    qvsl_error_code code = on_engine(list, [&](qvsl_list* engine) {
        // Only the lowest bit of full counts: 1 and 3 ask for submit ids, 0 and 2 do not.
        return qvsl_lists_render_xml(engine, levels, (full & 1u) ? QVSL_LISTS_RENDER_SUBMIT_ID : 0u, &xml);
    });
    if (code == QVSL_SUCCESS) {
        // The copy is made after the list's lock is released, which is fine because xml belongs to
        // this call alone. Each branch frees xml exactly once: hand_out_text here, the line below
        // on failure.
        code = hand_out_text(xml, out_xml);
    } else {
        qvsl_memory_free(xml);  // NULL or a part the failure left
    }
    return finish(list, code, kExport);
}

namespace {

// The four field getters share one shape; region and descriptor answer NULL
// with success when the list has none.
template <qvsl_error_code (*Get)(qvsl_list*, const char**), bool kOptional>
qvsl_error_code list_field(sdkmgr_list* list, const char** out_text, const char* export_name) {
    if (const qvsl_error_code code = enter_list(list, out_text != nullptr, export_name)) return code;
    // The engine writes its own text pointer into *out_text. Unlike the rendered XML it is not a
    // registered copy, so the application must not free it; it stays valid as long as the list
    // object, even after an update, because replaced engine lists are kept until then.
    qvsl_error_code code = on_engine(list, [&](qvsl_list* engine) { return Get(engine, out_text); });
    // The comparison uses the engine's package, so it has to come before finish, which maps the
    // code into another package.
    if (kOptional && code == QVSL_MAKE_WARNING(QVSL_PKG_LISTS, QVSL_CODE_NOT_FOUND)) {
        *out_text = nullptr;
        code = QVSL_SUCCESS;
    }
    return finish(list, code, export_name);
}

}  // namespace

// With kOptional false, a not-found warning for the type or the language reaches the application
// as a mapped warning and is not turned into success.
qvsl_error_code qvsdk_sdkmanager_list_get_type(sdkmgr_list* list, const char** out_text) {
    return list_field<qvsl_lists_get_type, false>(list, out_text, "qvsdk_sdkmanager_list_get_type");
}
qvsl_error_code qvsdk_sdkmanager_list_get_language(sdkmgr_list* list, const char** out_text) {
    return list_field<qvsl_lists_get_language, false>(list, out_text, "qvsdk_sdkmanager_list_get_language");
}
qvsl_error_code qvsdk_sdkmanager_list_get_region(sdkmgr_list* list, const char** out_text) {
    return list_field<qvsl_lists_get_region, true>(list, out_text, "qvsdk_sdkmanager_list_get_region");
}
qvsl_error_code qvsdk_sdkmanager_list_get_descriptor(sdkmgr_list* list, const char** out_text) {
    return list_field<qvsl_lists_get_descriptor, true>(list, out_text, "qvsdk_sdkmanager_list_get_descriptor");
}

qvsl_error_code qvsdk_sdkmanager_list_get_level_count(sdkmgr_list* list, uint32_t* out_count) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_get_level_count";
    if (const qvsl_error_code code = enter_list(list, out_count != nullptr, kExport)) return code;
    return finish(list, on_engine(list, [&](qvsl_list* e) { return qvsl_lists_get_level_count(e, out_count); }),
                  kExport);
}

qvsl_error_code qvsdk_sdkmanager_list_get_element_count(sdkmgr_list* list, uint32_t level, uint32_t* out_count) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_get_element_count";
    // Levels are counted from 1, so level 0 is an invalid argument.
    if (const qvsl_error_code code = enter_list(list, level != 0 && out_count != nullptr, kExport)) return code;
    return finish(
        list, on_engine(list, [&](qvsl_list* e) { return qvsl_lists_get_element_count(e, level, out_count); }),
        kExport);
}

qvsl_error_code qvsdk_sdkmanager_list_get_element(sdkmgr_list* list, uint32_t level, uint32_t index,
                                                  sdkmgr_list_element** out_element) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_get_element";
    if (const qvsl_error_code code = enter_list(list, level != 0 && out_element != nullptr, kExport)) return code;
    qvsl_list_element* element = nullptr;
    // The index is not checked here; the engine judges its range, and its code goes through
    // finish. The element goes to a local first so that *out_element changes only on success.
    const qvsl_error_code code =
        on_engine(list, [&](qvsl_list* e) { return qvsl_lists_get_element(e, level, index, &element); });
    return finish(list, element_out(code, element, out_element), kExport);
}

qvsl_error_code qvsdk_sdkmanager_list_get_element_by_id(sdkmgr_list* list, uint32_t id,
                                                        sdkmgr_list_element** out_element) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_get_element_by_id";
    if (const qvsl_error_code code = enter_list(list, id != 0 && out_element != nullptr, kExport)) return code;
    qvsl_list_element* element = nullptr;
    const qvsl_error_code code =
        on_engine(list, [&](qvsl_list* e) { return qvsl_lists_get_element_by_id(e, id, 0, &element); });
    return finish(list, element_out(code, element, out_element), kExport);
}

qvsl_error_code qvsdk_sdkmanager_list_get_element_by_mdo(sdkmgr_list* list, sdkmgr_mdo* mdo, uint32_t ordinal,
                                                         uint32_t level, sdkmgr_list_element** out_element) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_get_element_by_mdo";
    if (const qvsl_error_code code =
            enter_list(list, mdo != nullptr && ordinal != 0 && out_element != nullptr, kExport))
        return code;
    uint32_t id = 0;
    // From here on a failure, including a result object that does not validate, falls through to
    // finish and is recorded on the list. The lookup runs only after success, so the preset id 0
    // never reaches the engine.
    qvsl_error_code code = by_mdo(list, mdo, ordinal, &id);
    qvsl_list_element* element = nullptr;
    if (code == QVSL_SUCCESS)
        code = on_engine(list, [&](qvsl_list* e) { return qvsl_lists_get_element_by_id(e, id, level, &element); });
    return finish(list, element_out(code, element, out_element), kExport);
}

qvsl_error_code qvsdk_sdkmanager_list_get_display_string_by_id(sdkmgr_list* list, uint32_t id, uint32_t level,
                                                               const char** out_text) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_get_display_string_by_id";
    // Id 0 is refused, while level is not checked, so a level of 0 goes on to the engine as given.
    if (const qvsl_error_code code = enter_list(list, id != 0 && out_text != nullptr, kExport)) return code;
    return finish(
        list, on_engine(list, [&](qvsl_list* e) { return qvsl_lists_get_display_by_id(e, id, level, out_text); }),
        kExport);
}

qvsl_error_code qvsdk_sdkmanager_list_get_display_string_by_mdo(sdkmgr_list* list, sdkmgr_mdo* mdo,
                                                                uint32_t ordinal, uint32_t level,
                                                                const char** out_text) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_get_display_string_by_mdo";
    if (const qvsl_error_code code = enter_list(list, mdo != nullptr && ordinal != 0 && out_text != nullptr, kExport))
        return code;
    uint32_t id = 0;
    qvsl_error_code code = by_mdo(list, mdo, ordinal, &id);
    // The id was read without the list's lock, which is taken only now for the lookup.
    if (code == QVSL_SUCCESS)
        code = on_engine(list, [&](qvsl_list* e) { return qvsl_lists_get_display_by_id(e, id, level, out_text); });
    return finish(list, code, kExport);
}

qvsl_error_code qvsdk_sdkmanager_list_element_get_display_string(sdkmgr_list_element* element,
                                                                 const char** out_text) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_element_get_display_string";
    if (const qvsl_error_code code = enter_element(element, out_text != nullptr, kExport)) return code;
    // Element calls take no list lock, so they don't wait for an update that is downloading. An
    // element obtained before an update still belongs to the replaced engine list and keeps
    // answering from that older list. The outcome is recorded on the element, not on its list.
    return finish(element, qvsl_lists_element_get_display(engine_element(element), out_text), kExport);
}

qvsl_error_code qvsdk_sdkmanager_list_element_get_id(sdkmgr_list_element* element, uint32_t* out_id) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_element_get_id";
    if (const qvsl_error_code code = enter_element(element, out_id != nullptr, kExport)) return code;
    return finish(element, qvsl_lists_element_get_id(engine_element(element), out_id), kExport);
}

qvsl_error_code qvsdk_sdkmanager_list_element_get_id_for_submit(sdkmgr_list_element* element, uint32_t* out_id) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_element_get_id_for_submit";
    if (const qvsl_error_code code = enter_element(element, out_id != nullptr, kExport)) return code;
    return finish(element, qvsl_lists_element_get_id_for_submit(engine_element(element), out_id), kExport);
}

qvsl_error_code qvsdk_sdkmanager_list_element_get_value(sdkmgr_list_element* element, const char* key,
                                                        const char** out_text) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_element_get_value";
    if (const qvsl_error_code code = enter_element(element, !qvsl_string_is_empty(key) && out_text != nullptr, kExport))
        return code;
    // The two public key names are translated to the engine's own paths; other keys go to the
    // engine unchanged. A new public key whose name differs from the engine's path needs a branch
    // here.
    const char* path = key;
    if (qvsl_string_equal(key, QVSDK_LIST_KEY_DESC, 0)) {
        path = "$DESC";
    } else if (qvsl_string_equal(key, QVSDK_LIST_KEY_RATINGTYPE_ID, 0)) {
        path = "$RATING_TYPE_ID";
    }
    return finish(element, qvsl_lists_element_get_value(engine_element(element), path, out_text), kExport);
}

qvsl_error_code qvsdk_sdkmanager_list_element_get_parent(sdkmgr_list_element* element,
                                                         sdkmgr_list_element** out_parent) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_element_get_parent";
    if (const qvsl_error_code code = enter_element(element, out_parent != nullptr, kExport)) return code;
    qvsl_list_element* parent = nullptr;
    // The parent is again an engine element, handed out without a reference of its own: its life
    // is tied to the list object. If the engine reports no success, *out_parent stays as it was.
    const qvsl_error_code code = qvsl_lists_element_get_parent(engine_element(element), &parent);
    return finish(element, element_out(code, parent, out_parent), kExport);
}

qvsl_error_code qvsdk_sdkmanager_list_element_get_level(sdkmgr_list_element* element, uint32_t* out_level) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_element_get_level";
    if (const qvsl_error_code code = enter_element(element, out_level != nullptr, kExport)) return code;
    return finish(element, qvsl_lists_element_get_level(engine_element(element), out_level), kExport);
}

qvsl_error_code qvsdk_sdkmanager_list_element_get_child_count(sdkmgr_list_element* element, uint32_t* out_count) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_element_get_child_count";
    if (const qvsl_error_code code = enter_element(element, out_count != nullptr, kExport)) return code;
    return finish(element, qvsl_lists_element_get_child_count(engine_element(element), out_count), kExport);
}

qvsl_error_code qvsdk_sdkmanager_list_element_get_child(sdkmgr_list_element* element, uint32_t index,
                                                        sdkmgr_list_element** out_child) {
    constexpr char kExport[] = "qvsdk_sdkmanager_list_element_get_child";
    if (const qvsl_error_code code = enter_element(element, out_child != nullptr, kExport)) return code;
    qvsl_list_element* child = nullptr;
    // As with elements fetched by level, the engine alone checks the index, and the child pointer
    // is passed on only after success.
    const qvsl_error_code code = qvsl_lists_element_get_child(engine_element(element), index, &child);
    return finish(element, element_out(code, child, out_child), kExport);
}
