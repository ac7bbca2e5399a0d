// The response map's value handlers: the call-context wrappers over the
// value functions that read a response tree, the computed values that are
// cached on it (extdata, discover seed, content XIDs), and the binding of
// every handler id to its function.
#include <cstdio>
#include <cstring>
#include <string>

#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsp_map_lexovo.h"
#include "qvsp_map_typed_texts.h"
#include "qvsp_map_values.h"
#include "sdkmgr_impl_qvsp_map_handlers.h"
#include "sdkmgr_serial.h"

namespace {

constexpr char kModule[] = "sdkmgr_impl_qvsp_map";

// Used in two roles: the record context that extdata_text compares against, and the root name the
// tree is serialized under. kXidContext is used the same way for XIDs.
constexpr char kExtdataContext[] = "qvsdk_ctx_extdata";
constexpr char kXidContext[] = "qvsdk_ctx_xid";
// Both the request key that selects the seed in qvsp_map_extdata_value and the name the seed is
// cached under on the response node. The extdata text has its own name, so the two cached texts
// never stand in for each other.
constexpr char kDiscoverSeedKey[] = "qvsdk_val_discoverseed";
constexpr char kExtdataKey[] = "qvsdk_val_extdata";

// Exactly one out, and a call with a record.
bool value_call(const qvsp_map_call* call, const char** out_value, qvsp_map_result_record** out_child,
                uint32_t* out_count) {
    // Comparing the two null tests acts as an exclusive or. With out_value set and out_count null
    // it is false != true, which passes; with both set or both null the sides are equal and the
    // call is refused.
    return call != nullptr && call->record != nullptr && out_child == nullptr &&
           (out_value == nullptr) != (out_count == nullptr);
}

// Returns from the enclosing function and relies on its parameters having these exact names. It
// has to come before any use of call->record. Once it has passed, a null out_value means out_count
// can be written, which is what the two-way choices in the handlers rest on.
#define QVSP_VALUE_CALL_OR_FAIL()                                  \
    if (!value_call(call, out_value, out_child, out_count)) \
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG)

// The node is borrowed from the record. No reference is added, so callers must not release it.
hdo_node* own(const qvsp_map_call* call) { return call->record->node; }

using qvsp::map::node_ref;

// Count of the row's path with its variables bound; a value of the n-th match
// through `get`.
template <typename Get>
qvsl_error_code path_count_or_get(const qvsp_map_call* call, const char** out_value, uint32_t* out_count, Get get) {
    if (call->path == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    // The binding gets this by address and can change it, so the code below uses the local copy
    // and not call->ordinal. A count has no ordinal of its own and starts from 1.
    uint32_t ordinal = out_value != nullptr ? call->ordinal : 1;
    node_ref variables;
    if (const qvsl_error_code code = qvsp_map_bind_variables(call->path, &ordinal, call->record, variables.out()))
        return code;
    if (out_count != nullptr) return qvsl_hdo_qpath_count(own(call), call->path, variables.get(), out_count);
    // Tested after the binding, on the ordinal the binding left behind. Ordinals start at 1, so 0
    // names no match. A count has already returned by now.
    if (ordinal == 0) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    return get(variables.get(), ordinal);
}

// Read from the record at each call, so a list value is resolved in the locale the record holds at
// that moment.
qvsp_map_locale locale_of(const qvsp_map_result_record* record) {
    return qvsp_map_locale{record->language, record->region, record->descriptor};
}

// Every list unavailable: what list-backed values see until the lists API
// installs its table.
qvsl_error_code no_list(void*, const char*, const char*, void**) { return QVSP_MAP_WARNING_LIST_UNAVAILABLE; }
qvsl_error_code no_list_by_type(void*, const char*, const char*, const char*, const char*, void**) {
    return QVSP_MAP_WARNING_LIST_UNAVAILABLE;
}
// no_list never hands out a list, so the element and text slots have nothing to work on. They are
// filled all the same, so that value functions can call them without testing for null.
qvsl_error_code no_element(void*, void*, uint32_t, uint32_t, void**) { return QVSP_MAP_WARNING_NOT_FOUND; }
qvsl_error_code no_text(void*, void*, const char**) { return QVSP_MAP_WARNING_NOT_FOUND; }
qvsl_error_code no_id(void*, void*, uint32_t*) { return QVSP_MAP_WARNING_NOT_FOUND; }
qvsl_error_code no_item(void*, void*, const char*, const char**) { return QVSP_MAP_WARNING_NOT_FOUND; }
// Nothing to give back: the stubs above never write their out pointers.
void no_release(void*, void*) {}
// The stubs ignore their arguments, so the null in front needs no state behind it. The entries are
// positional and must follow the order of the struct's members.
constexpr qvsp_map_lists_access kNoLists = {nullptr,   no_list, no_list_by_type, no_element, no_element, no_text,
                                            no_id,     no_item, no_release,      no_release};

// Asks for the installed table at every call instead of keeping it, so a table installed later is
// picked up by the next value. The result is never null.
const qvsp_map_lists_access* lists() {
    const qvsp_map_lists_access* access = qvsp_map_lists_access_get();
    return access != nullptr ? access : &kNoLists;
}

// The reader that qvsp_map_typed_rating_value passes down together with call->record. The record
// comes back here as the untyped first argument, so the two must be handed over as a pair.
qvsl_error_code read_value(void* record, const char* key, uint32_t ordinal, const char** out_text) {
    return qvsp_map_get_value(record, key, ordinal, out_text);
}

// The default handler over another path (credit names with their prefix).
qvsl_error_code default_with_path(const qvsp_map_call* call, const char* path, const char** out_value,
                                  uint32_t* out_count) {
    // A copy of the call that differs only in its path. It lives on this stack frame, so it is
    // good only until the default handler returns. The initializers are positional and must follow
    // the member order of qvsp_map_call.
    const qvsp_map_call inner{call->record, call->key, call->ordinal, path, call->selector, call->detach};
    return qvsp_map_default_handler(&inner, out_value, nullptr, out_count);
}

// Runs fn with the row's path, prefixed with "CONTRIBUTOR/" when the credit
// holds a contributor.
template <typename Fn>
qvsl_error_code with_credit_path(const qvsp_map_call* call, Fn fn) {
    if (call->path == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    char* path = nullptr;
    if (const qvsl_error_code code = qvsp_map_credit_path(own(call), call->path, &path)) return code;
    // The path is freed as soon as fn returns, so fn may use it only while it runs and must not
    // let it escape through an out value.
    const qvsl_error_code code = fn(path);
    (void)qvsl_memory_free(path);  // ours
    return code;
}

// A count that finds nothing is a count of 0.
qvsl_error_code soft_count(qvsl_error_code code, uint32_t* out_count) {
    // A get passes a null out_count and so keeps its not-found warning. For a credit without a
    // matching name, the get answers with the warning while the count answers success and 0. Other
    // errors pass through unchanged for both.
    if (out_count != nullptr && qvsp::map::is_not_found(code)) {
        *out_count = 0;
        return QVSL_SUCCESS;
    }
    return code;
}

qvsl_error_code stored_text(hdo_node* node, const char* name, const char** out_text) {
    // The name is a complete path here, with its leading "$". store_text takes the bare name
    // instead and adds the "$" for the read back.
    return qvsl_hdo_qpath_get_text(node, name, nullptr, 0, out_text);
}

// XML of a node under a root name, as serialized text.
qvsl_error_code serialized(hdo_node* node, const char* root, std::string* out_text) {
    // Both buffers start as null, so the cleanup below can run whichever step failed. They come
    // from different allocators, and each must go back through its own free function.
    char* xml = nullptr;
    qvsl_error_code code = qvsl_hdo_to_xml(node, root, 0, 0, &xml);
    char* text = nullptr;
    if (code == QVSL_SUCCESS) code = _sdkmgr_serial_encode(xml, &text);
    (void)qvsl_hdo_free_text(xml);  // ours
    // Copied out because the encoded buffer is freed on the next line. On failure the caller's
    // string stays as it was.
    if (code == QVSL_SUCCESS) out_text->assign(text);
    qvsl_string_free(text);
    return code;
}

// Adds under the bare name and reads back under the "$" path, for example "qvsdk_val_extdata" and
// "$qvsdk_val_extdata". The read back matters: callers pass the buffer of a local std::string,
// which is gone when they return, while the text handed out is the one stored on the node. The
// replace flag keeps a repeated store from adding a second value.
qvsl_error_code store_text(hdo_node* node, const char* name, const char* text, const char** out_text) {
    const qvsl_error_code code = qvsl_hdo_value_add_text(node, name, text, QVSL_HDO_FLAG_REPLACE, nullptr);
    std::string path = "$";
    path += name;
    return code == QVSL_SUCCESS ? stored_text(node, path.c_str(), out_text) : code;
}

// Builds, stores and reads back the extdata text or the discover seed.
qvsl_error_code extdata_text(const qvsp_map_call* call, bool seed, const char** out_text) {
    hdo_node* node = own(call);
    const char* name = seed ? kDiscoverSeedKey : kExtdataKey;
    std::string path = "$";
    path += name;
    // Check-then-add under the cache lock: objects over one tree build it once.
    qvsp::map::cache_guard guard;
    // A lookup that succeeds with a null text counts as not cached, and the text is built again.
    if (stored_text(node, path.c_str(), out_text) == QVSL_SUCCESS && *out_text != nullptr) return QVSL_SUCCESS;
    hdo_node* root = nullptr;
    qvsl_error_code code = QVSL_SUCCESS;
    // A record that is already in the extdata context is its own tree. It gets an extra reference
    // so that the single release further down balances both branches. Otherwise a tree is
    // requested, and if that fails there is nothing to release yet.
    if (qvsl_string_equal(call->record->context, kExtdataContext, 1)) {
        root = node;
        (void)qvsl_hdo_addref(root);  // a live node: counting cannot fail
    } else if ((code = qvsp_map_extdata_tree(call->record, 1, &root))) {
        return code;
    }
    std::string text;
    if (!seed) {
        code = serialized(root, kExtdataContext, &text);
    } else {
        hdo_node* gx = nullptr;
        code = qvsl_hdo_child_get(root, "GX", 0, &gx);
        if (code == QVSL_SUCCESS) {
            // Must come before the serialization, or the attribute would be missing from the text.
            code = qvsl_hdo_attribute_set(gx, "V", "1");
            if (code == QVSL_SUCCESS) code = serialized(gx, "GX", &text);
            // Added after the encoding, so the marker stands in plain text before the encoded
            // part: an encoded "abc" becomes "QVXDabc".
            if (code == QVSL_SUCCESS) text.insert(0, "QVXD");
        } else if (qvsp::map::is_not_found(code)) {
            code = QVSP_MAP_WARNING_NOT_FOUND;  // no genre or origin data: no seed
        }
        (void)qvsl_hdo_release(gx);  // ours
    }
    (void)qvsl_hdo_release(root);  // the temporary tree; attributes set on the TUI stay with the response
    // Checked only after both nodes are released, so that a failure does not leak them. Nothing is
    // cached on failure, so the next call tries to build again.
    if (code != QVSL_SUCCESS) return code;
    return store_text(node, name, text.c_str(), out_text);
}

// Bundles the three things the lexovo functions choose by. It is built per call and passed by
// address, so it must stay in scope until the function returns.
qvsp_lexovo_target target_of(const qvsp_map_call* call) {
    return qvsp_lexovo_target{own(call), call->record->transcription_language, call->record->spoken_id};
}

}  // namespace

extern "C" {

qvsl_error_code qvsp_map_response_code(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    return out_value != nullptr ? qvsp_map_response_code_get(own(call), out_value)
                                : qvsp_map_response_code_count(own(call), out_count);
}

// Answers from the record's context name alone; the response tree is not read.
qvsl_error_code qvsp_map_tui_type(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    return out_value != nullptr ? qvsp_map_tui_type_get(call->record->context, out_value)
                                : qvsp_map_tui_type_count(call->record->context, out_count);
}

qvsl_error_code qvsp_map_productid(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    return out_value != nullptr ? qvsp_map_productid_get(own(call), call->ordinal, out_value)
                                : qvsp_map_productid_count(own(call), out_count);
}

qvsl_error_code qvsp_map_genre_id(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    // Only the get needs the lists. Before a lists table is installed the count still works on the
    // tree alone, while the get sees kNoLists.
    return out_value != nullptr ? qvsp_map_genre_id_get(own(call), lists(), call->ordinal, out_value)
                                : qvsp_map_genre_id_count(own(call), out_count);
}

qvsl_error_code qvsp_map_album_type(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    // Runs only for a get, so out_value is set whenever this body is entered. The ordinal to use
    // is the parameter, as left by the binding, and not call->ordinal.
    return path_count_or_get(call, out_value, out_count, [&](hdo_node* variables, uint32_t ordinal) {
        return qvsp_map_album_type_get(own(call), call->path, variables, ordinal, out_value);
    });
}

qvsl_error_code qvsp_map_credit_name(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    return with_credit_path(call, [&](const char* path) {
        return soft_count(default_with_path(call, path, out_value, out_count), out_count);
    });
}

// Runs the same code as the name handler, so any difference in the answer comes from the call
// itself, such as its path. The argument check is left to that handler.
qvsl_error_code qvsp_map_credit_name_language(QVSP_MAP_HANDLER_ARGS) {
    return qvsp_map_credit_name(call, out_value, out_child, out_count);
}

qvsl_error_code qvsp_map_regional_name_value(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    return qvsp_map_regional_name(own(call), call->record->language, call->path, call->selector, call->ordinal,
                                  out_value, out_count);
}

qvsl_error_code qvsp_map_regional_name_language(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    // Passes null where the name handler passes call->selector, so a selector on the row has no
    // effect here.
    return qvsp_map_regional_name(own(call), call->record->language, call->path, nullptr, call->ordinal, out_value,
                                  out_count);
}

qvsl_error_code qvsp_map_credit_regional_name(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    // Differs from qvsp_map_regional_name_value in two ways: the path may gain the contributor
    // prefix, and a count that finds nothing becomes 0 instead of a warning.
    return with_credit_path(call, [&](const char* path) {
        return soft_count(qvsp_map_regional_name(own(call), call->record->language, path, call->selector,
                                                 call->ordinal, out_value, out_count),
                          out_count);
    });
}

qvsl_error_code qvsp_map_credit_regional_name_language(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    return with_credit_path(call, [&](const char* path) {
        return soft_count(qvsp_map_regional_name(own(call), call->record->language, path, nullptr, call->ordinal,
                                                 out_value, out_count),
                          out_count);
    });
}

qvsl_error_code qvsp_map_typed_text(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    // Typed texts and biographies share this search and differ only in the flag:
    // QVSP_MAP_TYPED_NODE here, QVSP_MAP_TYPED_VALUE in qvsp_map_biography. The matching language
    // handler must carry the same flag, or name and language could be looked up in different
    // places.
    return qvsp_map_typed_text_find(own(call), call->record->language, call->path, call->selector,
                                    QVSP_MAP_TYPED_NODE, call->ordinal, out_value, out_count);
}

qvsl_error_code qvsp_map_typed_text_language_value(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    return qvsp_map_typed_text_language(own(call), call->record->language, call->path,
                                        QVSP_MAP_TYPED_NODE | QVSP_MAP_TYPED_LANGUAGE, call->ordinal, out_value,
                                        out_count);
}

qvsl_error_code qvsp_map_biography(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    return qvsp_map_typed_text_find(own(call), call->record->language, call->path, call->selector,
                                    QVSP_MAP_TYPED_VALUE, call->ordinal, out_value, out_count);
}

qvsl_error_code qvsp_map_biography_language(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    return qvsp_map_typed_text_language(own(call), call->record->language, call->path,
                                        QVSP_MAP_TYPED_VALUE | QVSP_MAP_TYPED_LANGUAGE, call->ordinal, out_value,
                                        out_count);
}

qvsl_error_code qvsp_map_language_code(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    return path_count_or_get(call, out_value, out_count, [&](hdo_node* variables, uint32_t ordinal) {
        return qvsp_map_language_code_get(own(call), call->path, variables, ordinal, out_value);
    });
}

qvsl_error_code qvsp_map_list_xml(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    // Answered without building the XML. The ordinal is not looked at by the get either.
    if (out_count != nullptr) {
        *out_count = 1;
        return QVSL_SUCCESS;
    }
    return qvsp_map_list_xml_get(own(call), out_value);
}

qvsl_error_code qvsp_map_extdata_value(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    // A null key is treated as a request for the extdata text.
    const bool seed = call->key != nullptr && std::strcmp(call->key, kDiscoverSeedKey) == 0;
    if (out_count != nullptr) {
        // Counting does the full build and caches the text, so a get after a count of 1 is served
        // from the cache. A failed build gives 0, and the count itself still succeeds.
        const char* text = nullptr;
        *out_count = extdata_text(call, seed, &text) == QVSL_SUCCESS && text != nullptr ? 1 : 0;
        return QVSL_SUCCESS;
    }
    // There is a single value: ordinals 0 and 1 both read it, and 2 is already not found.
    if (call->ordinal > 1) return QVSP_MAP_WARNING_NOT_FOUND;
    return extdata_text(call, seed, out_value);
}

qvsl_error_code qvsp_map_xid_value(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    // Counts XID children whatever their source, so content and other XIDs share one run of
    // ordinals.
    if (out_count != nullptr) return qvsl_hdo_child_count(own(call), "XID", out_count);
    const char* source = nullptr;
    // The order of the tests matters. Ordinal 0 goes to the default handler here, before ordinal -
    // 1 below could wrap around, and source is compared only after it was read successfully.
    // Whatever is not a content XID, or is asked for in the XID context itself, is read the
    // default way.
    if (std::strcmp(call->record->context, kXidContext) == 0 || call->ordinal == 0 ||
        qvsp_map_get_value(call->record, "qvsdk_val_xid_source", call->ordinal, &source) != QVSL_SUCCESS ||
        !qvsl_string_equal(source, "qv-content", 1))
        return qvsp_map_default_handler(call, out_value, nullptr, nullptr);
    // Content XIDs read as a serialized XID object for a content request.
    char name[40];
    // The prefix has 18 characters and a 32-bit ordinal at most 10 digits, so with the terminator
    // 29 of the 40 bytes are enough. The ordinal in the name gives each XID its own cache entry.
    std::snprintf(name, sizeof name, "qvsdk_val_xid_val_%u", static_cast<unsigned>(call->ordinal));
    std::string path = "$";
    path += name;
    hdo_node* node = own(call);
    // Held across lookup, build and store, as in extdata_text, so that two callers do not both
    // build the same entry.
    qvsp::map::cache_guard guard;
    if (stored_text(node, path.c_str(), out_value) == QVSL_SUCCESS && *out_value != nullptr) return QVSL_SUCCESS;
    hdo_node* xid = nullptr;
    // Ordinals start at 1 and children at 0: ordinal 2 reads child 1.
    qvsl_error_code code = qvsl_hdo_child_get(node, "XID", call->ordinal - 1, &xid);
    if (code != QVSL_SUCCESS) return QVSP_MAP_WARNING_NOT_FOUND;
    std::string text;
    code = serialized(xid, kXidContext, &text);
    (void)qvsl_hdo_release(xid);  // ours
    if (code != QVSL_SUCCESS) return code;
    return store_text(node, name, text.c_str(), out_value);
}

qvsl_error_code qvsp_map_list_value(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    const qvsp_map_list_row* row = nullptr;
    // Key and context together select the row, which names the key the raw list id is stored
    // under. The value is then found in two steps: read the raw id from the response, then resolve
    // it through the lists in the record's locale.
    qvsl_error_code code = qvsp_map_list_row_find(call->key, call->record->context, &row);
    if (code != QVSL_SUCCESS) return code;
    // Counts raw ids and does not touch the lists, so three ids count as 3 even when the lists are
    // unavailable and a get would fail.
    if (out_count != nullptr) return qvsp_map_count(call->record, row->raw_id_key, out_count);
    const char* raw_id = nullptr;
    if ((code = qvsp_map_get_value(call->record, row->raw_id_key, call->ordinal, &raw_id))) return code;
    const qvsp_map_locale locale = locale_of(call->record);
    return qvsp_map_list_value_resolve(own(call), lists(), row, &locale, raw_id, out_value);
}

qvsl_error_code qvsp_map_typed_rating_value(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    if (call->selector == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    const qvsp_map_locale locale = locale_of(call->record);
    return qvsp_map_typed_rating(own(call), lists(), &locale, read_value, call->record, call->selector, out_value,
                                 out_count);
}

qvsl_error_code qvsp_map_lexovo_value(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    const qvsp_lexovo_target target = target_of(call);
    // The count works on the target alone; the key and the ordinal matter only to the get.
    return out_value != nullptr ? _sdkmgr_lexovo_get_value(&target, call->key, call->ordinal, out_value)
                                : _sdkmgr_lexovo_count_matching(&target, out_count);
}

qvsl_error_code qvsp_map_transcription_value(QVSP_MAP_HANDLER_ARGS) {
    QVSP_VALUE_CALL_OR_FAIL();
    const qvsp_lexovo_target target = target_of(call);
    uint8_t has = 0;
    // A gate in front of the lexovo value: only the returned code counts, and an error here ends
    // the call before any value is read. The flag itself is not used.
    if (const qvsl_error_code code = _sdkmgr_lexovo_count(&target, nullptr, &has)) return code;
    return qvsp_map_lexovo_value(call, out_value, out_child, out_count);
}

// The id is the index, so a new id needs its handler at the same position. The array has a fixed
// size: one entry too many does not compile, but a missing one leaves a null at the end without
// any complaint from the compiler.
qvsp_map_handler qvsp_map_handler_of(qvsp_map_handler_id id) {
    // In the order of the ids; a test checks each against its name.
    static constexpr qvsp_map_handler kHandlers[QVSP_MAP_HANDLER_COUNT] = {
        qvsp_map_default_handler,
        qvsp_map_album_child,
        qvsp_map_album_type,
        qvsp_map_biography,
        qvsp_map_biography_language,
        qvsp_map_contributor_child,
        qvsp_map_credit_name,
        qvsp_map_credit_name_language,
        qvsp_map_credit_regional_name,
        qvsp_map_credit_regional_name_language,
        qvsp_map_extdata_child,
        qvsp_map_extdata_value,
        qvsp_map_genre_id,
        qvsp_map_language_code,
        qvsp_map_lexovo_alternate,
        qvsp_map_lexovo_container_child,
        qvsp_map_lexovo_official,
        qvsp_map_lexovo_regional,
        qvsp_map_lexovo_value,
        qvsp_map_list_child,
        qvsp_map_list_value,
        qvsp_map_list_xml,
        qvsp_map_lyric_child,
        qvsp_map_lyricsample_child,
        qvsp_map_media_object_child,
        qvsp_map_productid,
        qvsp_map_regional_name_value,
        qvsp_map_regional_name_language,
        qvsp_map_response_code,
        qvsp_map_transcription_value,
        qvsp_map_tui_type,
        qvsp_map_typed_rating_value,
        qvsp_map_typed_text,
        qvsp_map_typed_text_language_value,
        qvsp_map_video_product_child,
        qvsp_map_video_season_child,
        qvsp_map_video_series_child,
        qvsp_map_xid_value,
    };
    // An id outside the table gets the default handler, so callers can call the result without a
    // null test.
    return id < QVSP_MAP_HANDLER_COUNT ? kHandlers[id] : qvsp_map_default_handler;
}

}  // extern "C"
