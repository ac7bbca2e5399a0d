// The lists interface for sibling modules, and the lists-access table of the
// response map. Neither validates or registers handles: a sibling works with
// list objects and engine elements directly, and codes come back as the
// engine answers them.
#include "sdkmgr_intf_listmanager.h"

#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsp_map_list_values.h"
#include "sdkmgr_api_lists.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_impl_qvsp_map.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_tables.h"

namespace {

// Two function tables over the same list objects. Calls through the sibling table go from a list
// object to its current engine list, or from an element to its engine form, and mostly return the
// engine's answer directly. The response map's table works on untyped pointers: the map first gets
// a list, then asks it for an element by id or by range, and reads texts and ids from the small
// record it receives. Lists and records are both given back through that table's release entries,
// and a record is only readable while its list is still held.
constexpr char kModule[] = "sdkmgr_intf_lists";

using namespace sdkmgr;
using namespace sdkmgr::lists;

qvsl_error_code missing() { return QVSL_REPORT(kInvalidArg); }

qvsl_error_code list_retrieve(const char* list_type, const char* language, const char* region,
                              const char* descriptor, sdkmgr_client* client, sdkmgr_user* user,
                              qvsdk_list_status_callback callback, void* callback_data, sdkmgr_list** out_list) {
    // Retrieval codes pass through the error map, unlike those of the getters below, and the
    // arguments go on unchecked.
    return _sdkmgr_error_map(_sdkmgr_list_retrieve(list_type, language, region, descriptor, client, user, callback,
                                                   callback_data, out_list));
}

qvsl_error_code list_release(sdkmgr_list* list) { return _sdkmgr_list_release_ref(list); }

// An engine failure is not passed on: the answer is still success and *out_type keeps its old
// value. A caller that must tell the two apart sets it to null before the call.
qvsl_error_code list_get_type(sdkmgr_list* list, const char** out_type) {
    if (list == nullptr || out_type == nullptr) return missing();
    const char* type = nullptr;
    if (qvsl_lists_get_type(engine_of(list), &type) == QVSL_SUCCESS) *out_type = type;
    return QVSL_SUCCESS;
}

// Slots 4 and 5 read the current engine list without the object's lock: an
// update retires, never frees, the list it replaces.
qvsl_error_code list_get_display_string_by_id(sdkmgr_list* list, uint32_t id, uint32_t level,
                                              const char** out_display) {
    if (list == nullptr || out_display == nullptr) return missing();
    // The text belongs to the list, so the caller keeps its list reference for as long as it uses
    // the text.
    return qvsl_lists_get_display_by_id(engine_of(list), id, level, out_display);
}

qvsl_error_code list_get_element_by_id(sdkmgr_list* list, uint32_t id, uint32_t level,
                                       sdkmgr_list_element** out_element) {
    if (list == nullptr || out_element == nullptr) return missing();
    // The element handed out is the engine's own pointer under the SDK manager's type, with no
    // wrapper to free; engine_element turns it back in the element calls below.
    return qvsl_lists_get_element_by_id(engine_of(list), id, level,
                                        reinterpret_cast<qvsl_list_element**>(out_element));
}

qvsl_error_code element_get_id(sdkmgr_list_element* element, uint32_t* out_id) {
    if (element == nullptr || out_id == nullptr) return missing();
    return qvsl_lists_element_get_id(engine_element(element), out_id);
}

qvsl_error_code element_get_id_for_submit(sdkmgr_list_element* element, uint32_t* out_id) {
    if (element == nullptr || out_id == nullptr) return missing();
    return qvsl_lists_element_get_id_for_submit(engine_element(element), out_id);
}

qvsl_error_code element_get_child_count(sdkmgr_list_element* element, uint32_t* out_count) {
    if (element == nullptr || out_count == nullptr) return missing();
    return qvsl_lists_element_get_child_count(engine_element(element), out_count);
}

// Children count from 1 here and from 0 in the engine: index 1 asks for engine child 0. Index 0 is
// refused first, because 0 - 1 would wrap to 4294967295. An index past the last child is left to
// the engine to answer.
qvsl_error_code element_get_child(sdkmgr_list_element* element, uint32_t index, sdkmgr_list_element** out_child) {
    if (element == nullptr || out_child == nullptr || index == 0) return missing();
    return qvsl_lists_element_get_child(engine_element(element), index - 1,
                                        reinterpret_cast<qvsl_list_element**>(out_child));
}

qvsl_error_code language_id_to_code(const char* id, const char** out_code) {
    if (qvsl_string_is_empty(id) || out_code == nullptr) return missing();
    return qvsl_lists_language_code_from_id(id, out_code);
}

qvsl_error_code language_code_to_id(const char* code, const char** out_id) {
    if (qvsl_string_is_empty(code) || out_id == nullptr) return missing();
    return qvsl_lists_language_id_from_code(code, out_id);
}

// Filled by position, so the order is the contract with the siblings. The three calls from
// element_get_id to element_get_child_count share one signature, as do the two language calls;
// swapping them would still compile and answer wrongly.
constexpr sdkmgr_listmanager_interface kInterface = {
    nullptr,
    list_retrieve,
    list_release,
    list_get_type,
    list_get_display_string_by_id,
    list_get_element_by_id,
    element_get_id,
    element_get_id_for_submit,
    element_get_child_count,
    element_get_child,
    language_id_to_code,
    language_code_to_id,
};

// ---- The response map's view of the lists --------------------------------
// Elements handed to the map are small records: an engine element, or the
// display of a range (the engine finds ranges by display only).
struct map_element {
    // Null marks a range record, and range_display is read only then. Both pointers are borrowed
    // from the list.
    qvsl_list_element* element;
    const char* range_display;
};

// Writes *out only on success. The record is the map's to free, through map_element_release.
qvsl_error_code element_record(qvsl_list_element* element, const char* range_display, void** out) {
    auto* record = static_cast<map_element*>(qvsl_memory_alloc(sizeof(map_element)));
    if (record == nullptr) return QVSL_REPORT(kNoMemory);
    *record = map_element{element, range_display};
    *out = record;
    return QVSL_SUCCESS;
}

// The reference taken by the cache lookup passes to the map, which drops it through
// map_list_release.
qvsl_error_code map_cached_list(void*, const char* list_name, const char* language_id, void** out_list) {
    sdkmgr_list* list = nullptr;
    const qvsl_error_code code = _sdkmgr_list_cache_find(list_name, or_null(language_id), &list);
    if (code == QVSL_SUCCESS) *out_list = list;
    return code;
}

qvsl_error_code map_retrieve_list(void*, const char* list_type, const char* language, const char* region,
                                  const char* descriptor, void** out_list) {
    sdkmgr_list* list = nullptr;
    // The map has no client, user or status callback to offer, hence the four nulls.
    const qvsl_error_code code = _sdkmgr_error_map(_sdkmgr_list_retrieve(
        list_type, language, region, descriptor, nullptr, nullptr, nullptr, nullptr, &list));
    if (code == QVSL_SUCCESS) *out_list = list;
    return code;
}

qvsl_error_code map_element_by_id(void*, void* list, uint32_t id, uint32_t level, void** out_element) {
    qvsl_list_element* element = nullptr;
    const qvsl_error_code code =
        qvsl_lists_get_element_by_id(engine_of(static_cast<sdkmgr_list*>(list)), id, level, &element);
    return code == QVSL_SUCCESS ? element_record(element, nullptr, out_element) : code;
}

// Only a text comes back for a range, so the record has a null element: its display can be read,
// while its id and items answer kNotFoundWarning.
qvsl_error_code map_element_by_range(void*, void* list, uint32_t number, uint32_t level, void** out_element) {
    const char* display = nullptr;
    const qvsl_error_code code =
        qvsl_lists_get_display_by_range(engine_of(static_cast<sdkmgr_list*>(list)), number, level, &display);
    return code == QVSL_SUCCESS ? element_record(nullptr, display, out_element) : code;
}

qvsl_error_code map_element_display(void*, void* element, const char** out_text) {
    const auto* record = static_cast<const map_element*>(element);
    if (record->element == nullptr) {
        *out_text = record->range_display;
        return QVSL_SUCCESS;
    }
    return qvsl_lists_element_get_display(record->element, out_text);
}

qvsl_error_code map_element_id(void*, void* element, uint32_t* out_id) {
    const auto* record = static_cast<const map_element*>(element);
    // A range has no single id; the warning is returned without a report.
    if (record->element == nullptr) return kNotFoundWarning;
    return qvsl_lists_element_get_id(record->element, out_id);
}

qvsl_error_code map_element_item(void*, void* element, const char* name, const char** out_text) {
    const auto* record = static_cast<const map_element*>(element);
    if (record->element == nullptr) return kNotFoundWarning;
    return qvsl_lists_element_get_value(record->element, name, out_text);
}

// Frees the record alone; the element or text it points to stays with the list.
void map_element_release(void*, void* element) { qvsl_memory_free(element); }

void map_list_release(void*, void* list) {
    (void)_sdkmgr_list_release_ref(static_cast<sdkmgr_list*>(list));  // reports its own failure
}

constexpr qvsp_map_lists_access kMapAccess = {
    nullptr,          map_cached_list,      map_retrieve_list, map_element_by_id, map_element_by_range,
    map_element_display, map_element_id,    map_element_item,  map_element_release, map_list_release,
};

}  // namespace

qvsl_error_code _sdkmgr_listmanager_interface_get(void** out_table) {
    return hand_out(kInterface, out_table, __LINE__, kModule);
}

// The map gets the table's address, which stays valid because the table has static storage.
void _sdkmgr_list_values_connect(void) { qvsp_map_lists_access_set(&kMapAccess); }
void _sdkmgr_list_values_disconnect(void) { qvsp_map_lists_access_set(nullptr); }
