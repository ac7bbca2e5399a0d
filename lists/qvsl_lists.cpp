// The Lists package's life cycle and the operations that read a list and
// its elements. Building a list from its document is qvsl_lists_load.cpp,
// writing it as XML qvsl_lists_render.cpp.
#include "qvsl_lists.h"

#include <array>

#include "qvsl_datatypes.h"
#include "qvsl_hdo.h"
#include "qvsl_lists_engine.h"
#include "qvsl_lists_maps.h"
#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"

using namespace qvsl::lists;

namespace {

// A named array because it is passed as a template argument below, where C++ does not accept a
// string literal.
constexpr char kModule[] = "qvsl_lists";

// One count for the whole process, which every check in this file reads through initialized().
// constinit makes the compiler refuse any start-up code for it, so it can be used from other
// static initializers whatever their order.
constinit qvsl::package_state g_state{};

// Each package's start function is paired with its stop function in one table, and initialize and
// shutdown both take that table, so a package added here is covered on both sides.
constexpr std::array<qvsl::package_dependency, 5> kDependencies{{
    {qvsl_memory_initialize, qvsl_memory_shutdown},
    {qvsl_thread_initialize, qvsl_thread_shutdown},
    {qvsl_string_initialize, qvsl_string_shutdown},
    {qvsl_datatypes_initialize, qvsl_datatypes_shutdown},
    {qvsl_hdo_initialize, qvsl_hdo_shutdown},
}};

bool initialized() { return qvsl::package_count(g_state) != 0; }

// Shared tail of the four key getters. The text handed out is the list's own pointer, not a copy,
// and *out_text is written on success alone, so a caller's variable keeps its old value otherwise.
qvsl_error_code field(const char* value, const char** out_text) {
    if (out_text == nullptr) return QVSL_REPORT(kInvalidArg);
    // A null pointer and an empty string count as the same missing field. This is an ordinary
    // answer, so it is returned without QVSL_REPORT, unlike the misuse above.
    if (value == nullptr || *value == '\0') return kFieldNotFound;
    *out_text = value;
    return QVSL_SUCCESS;
}

}  // namespace

namespace qvsl::lists {

// The order of the tests matters: the package state comes first, and null must be ruled out before
// the magic is read through the pointer. The pointer must still lead to readable memory. list_free
// zeroes the magic before it gives the block back.
qvsl_error_code check_list(const qvsl_list* list) {
    if (!initialized()) return QVSL_REPORT(kNotInitialized);
    if (list == nullptr) return QVSL_REPORT(kInvalidArg);
    if (list->magic != kListMagic) return QVSL_REPORT(kWrongHandle);
    return QVSL_SUCCESS;
}

// Same order as check_list. clear_element sets an element's magic to 0, so an element dropped
// during loading no longer passes. The list that owns the element is not examined.
qvsl_error_code check_element(const qvsl_list_element* element) {
    if (!initialized()) return QVSL_REPORT(kNotInitialized);
    if (element == nullptr) return QVSL_REPORT(kInvalidArg);
    if (element->magic != kElementMagic) return QVSL_REPORT(kWrongHandle);
    return QVSL_SUCCESS;
}

}  // namespace qvsl::lists

qvsl_error_code qvsl_lists_initialize(void) {
    return qvsl::package_initialize(g_state, qvsl::dependencies_init<kDependencies, kModule>);
}
qvsl_error_code qvsl_lists_shutdown(void) {
    return qvsl::package_shutdown(g_state, qvsl::dependencies_shutdown<kDependencies>);
}
// Needs no initialized package: a result of 0 is the very state in which the checks above answer
// kNotInitialized.
uint32_t qvsl_lists_init_count(void) { return qvsl::package_count(g_state); }

qvsl_error_code qvsl_lists_get_type(qvsl_list* list, const char** out_text) {
    // This form relies on QVSL_SUCCESS being 0: any other code leaves at once. out_text is not
    // tested here because field() does it, after the list has passed.
    if (const qvsl_error_code code = check_list(list)) return code;
    return field(list->type_key, out_text);
}

qvsl_error_code qvsl_lists_get_language(qvsl_list* list, const char** out_text) {
    if (const qvsl_error_code code = check_list(list)) return code;
    return field(list->language, out_text);
}

qvsl_error_code qvsl_lists_get_region(qvsl_list* list, const char** out_text) {
    if (const qvsl_error_code code = check_list(list)) return code;
    return field(list->region_key, out_text);
}

qvsl_error_code qvsl_lists_get_descriptor(qvsl_list* list, const char** out_text) {
    if (const qvsl_error_code code = check_list(list)) return code;
    return field(list->descriptor_key, out_text);
}

qvsl_error_code qvsl_lists_get_level_count(qvsl_list* list, uint32_t* out_count) {
    if (const qvsl_error_code code = check_list(list)) return code;
    if (out_count == nullptr) return QVSL_REPORT(kInvalidArg);
    *out_count = list->level_count;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_lists_get_element_count(qvsl_list* list, uint32_t level, uint32_t* out_count) {
    if (const qvsl_error_code code = check_list(list)) return code;
    // Level 0 has to be refused before the subtraction below, where 0 - 1 would wrap to the
    // largest uint32_t and pass far beyond the array.
    if (level == 0 || out_count == nullptr) return QVSL_REPORT(kInvalidArg);
    // With a level_count of 3, level 3 reads levels[2] and level 4 ends here. A list without
    // levels ends here for every level.
    if (level > list->level_count) return kCollectionOutOfRange;
    *out_count = list->levels[level - 1].count;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_lists_get_element(qvsl_list* list, uint32_t level, uint32_t index,
                                       qvsl_list_element** out_element) {
    if (const qvsl_error_code code = check_list(list)) return code;
    if (level == 0 || out_element == nullptr) return QVSL_REPORT(kInvalidArg);
    // The level is tested first, so the short circuit keeps levels[level - 1] from being read past
    // the array. In a level of 5 elements index 4 is the last and index 5 is out of range.
    if (level > list->level_count || index >= list->levels[level - 1].count) return kCollectionOutOfRange;
    *out_element = list->levels[level - 1].items[index];
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_lists_get_element_by_id(qvsl_list* list, uint32_t id, uint32_t level,
                                             qvsl_list_element** out_element) {
    if (const qvsl_error_code code = check_list(list)) return code;
    // Level 0 is let through, unlike in the lookup by index, because find_by_id gives it a meaning
    // of its own.
    if (id == 0 || out_element == nullptr) return QVSL_REPORT(kInvalidArg);
    return find_by_id(*list, id, level, out_element);
}

qvsl_error_code qvsl_lists_get_display_by_id(qvsl_list* list, uint32_t id, uint32_t level, const char** out_display) {
    if (const qvsl_error_code code = check_list(list)) return code;
    if (id == 0 || out_display == nullptr) return QVSL_REPORT(kInvalidArg);
    // The search fills a local, so the caller's pointer changes only once an element has been
    // found.
    qvsl_list_element* element = nullptr;
    if (const qvsl_error_code code = find_by_id(*list, id, level, &element)) return code;
    *out_display = element->display;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_lists_get_display_by_range(qvsl_list* list, uint32_t value, uint32_t level,
                                                const char** out_display) {
    if (const qvsl_error_code code = check_list(list)) return code;
    // Level 0 is refused here, while a value of 0 is passed on to the search like any other.
    if (level == 0 || out_display == nullptr) return QVSL_REPORT(kInvalidArg);
    qvsl_list_element* element = nullptr;
    // Codes that QVSL_IS_ERROR accepts go through QVSL_REPORT; the rest return bare, as
    // kFieldNotFound and kCollectionOutOfRange do elsewhere in this file.
    if (const qvsl_error_code code = find_by_range(*list, value, level, &element))
        return QVSL_IS_ERROR(code) ? QVSL_REPORT(code) : code;
    *out_display = element->display;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_lists_name_lookup(const char* type_key, const char* region_key, const char* descriptor_key,
                                       const char** out_list_name) {
    // There is no handle to check, so the package state is tested directly; the keys and the out
    // pointer go on to the table lookup as they came.
    if (!initialized()) return QVSL_REPORT(kNotInitialized);
    return qvsl_lists_maps_name_get(type_key, region_key, descriptor_key, out_list_name);
}

qvsl_error_code qvsl_lists_language_id_from_code(const char* code, const char** out_id) {
    return qvsl_lists_maps_language_id_get(code, out_id);
}

qvsl_error_code qvsl_lists_language_code_from_id(const char* id, const char** out_code) {
    return qvsl_lists_maps_language_code_get(id, out_code);
}

// Does not use field(), which would turn a null display into kFieldNotFound; here it is a success,
// so callers must test the text itself.
qvsl_error_code qvsl_lists_element_get_display(qvsl_list_element* element, const char** out_display) {
    if (const qvsl_error_code code = check_element(element)) return code;
    if (out_display == nullptr) return QVSL_REPORT(kInvalidArg);
    *out_display = element->display;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_lists_element_get_id(qvsl_list_element* element, uint32_t* out_id) {
    if (const qvsl_error_code code = check_element(element)) return code;
    if (out_id == nullptr) return QVSL_REPORT(kInvalidArg);
    *out_id = element->id;
    return QVSL_SUCCESS;
}

// The master id is filled from the item's own field, not from its id, so the two numbers can
// differ.
qvsl_error_code qvsl_lists_element_get_id_for_submit(qvsl_list_element* element, uint32_t* out_id) {
    if (const qvsl_error_code code = check_element(element)) return code;
    if (out_id == nullptr) return QVSL_REPORT(kInvalidArg);
    *out_id = element->master_id;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_lists_element_get_level(qvsl_list_element* element, uint32_t* out_level) {
    if (const qvsl_error_code code = check_element(element)) return code;
    if (out_level == nullptr) return QVSL_REPORT(kInvalidArg);
    *out_level = element->level;
    return QVSL_SUCCESS;
}

// An element can be listed among the children of several elements but has one parent pointer, so
// going to a child and back up need not return to the element one started from.
qvsl_error_code qvsl_lists_element_get_parent(qvsl_list_element* element, qvsl_list_element** out_parent) {
    if (const qvsl_error_code code = check_element(element)) return code;
    if (out_parent == nullptr) return QVSL_REPORT(kInvalidArg);
    if (element->parent == nullptr) return kFieldNotFound;
    *out_parent = element->parent;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_lists_element_get_child_count(qvsl_list_element* element, uint32_t* out_count) {
    if (const qvsl_error_code code = check_element(element)) return code;
    if (out_count == nullptr) return QVSL_REPORT(kInvalidArg);
    *out_count = element->children.count;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_lists_element_get_child(qvsl_list_element* element, uint32_t index,
                                             qvsl_list_element** out_child) {
    if (const qvsl_error_code code = check_element(element)) return code;
    if (out_child == nullptr) return QVSL_REPORT(kInvalidArg);
    // Tested before the range so that an element without children answers kFieldNotFound even for
    // index 0. With 3 children, index 2 is the last and index 3 answers kCollectionOutOfRange.
    if (element->children.count == 0) return kFieldNotFound;
    if (index >= element->children.count) return kCollectionOutOfRange;
    *out_child = element->children.items[index];
    return QVSL_SUCCESS;
}
