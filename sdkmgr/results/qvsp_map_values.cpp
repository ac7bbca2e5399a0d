/*
 * Turns the raw texts of a response element into the answers callers see, by way of constant
 * tables, path queries and two texts made on demand. The ordinals callers pass start at 1 and are
 * lowered by one for the tree. The tag id and the list XML are made at the first read and stored
 * on their element under the map's cache guard, so that later reads find the stored text. What
 * those two hand out is the tree's own text, never the temporary one they built.
 */
#include "qvsp_map_values.h"

#include <cstring>
#include <string_view>

#include "qvsl_hashtable.h"
#include "qvsl_lists_maps.h"
#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_tagid.h"
#include "qvsp_map_tables.h"

namespace {

constexpr char kModule[] = "sdkmgr_impl_qvsp_map";

struct code_text {
    const char* code;
    const char* text;
};

// Compared exactly, in this order.
constexpr code_text kResponseCodes[] = {
    {"10000", "qvsdk_result_success"},
    {"10001", "qvsdk_result_single_match"},
    {"10002", "qvsdk_result_multiexact_matches"},
    {"10003", "qvsdk_result_fuzzy_matches"},
    {"10004", "qvsdk_result_no_matches"},
    {"10005", "qvsdk_result_no_new_rev"},
    {"10006", "qvsdk_result_partial_matches"},
    {"10007", "qvsdk_result_agro_matches"},
    // Spelled so: callers compare against these texts.
    {"50011", "qvsdk_result_missing_filed"},
    {"50014", "qvsdk_result_invalid_contents"},
};

// By number, from 1.
constexpr const char* kAlbumTypes[] = {
    "qvsdk_albumtype_maincannon",         "qvsdk_albumtype_maincannon_collection",
    "qvsdk_albumtype_compilation_single", "qvsdk_albumtype_compilation_multi",
    "qvsdk_albumtype_music_service",      "qvsdk_albumtype_bootleg_single",
    "qvsdk_albumtype_bootleg_multi",      "qvsdk_albumtype_other",
    "qvsdk_albumtype_personal_burn",      "qvsdk_albumtype_single",
};

// The TAGID of a TUI element, or null.
const char* cached_tagid(hdo_node* tui) {
    hdo_value* value = nullptr;
    // A value that is missing and one that cannot be read both give null, which makes the caller
    // build the tag id anew.
    if (qvsl_hdo_value_get(tui, "TAGID", 0, &value) != QVSL_SUCCESS) return nullptr;
    const char* text = nullptr;
    if (qvsl_hdo_value_get_text(value, &text) != QVSL_SUCCESS) text = nullptr;
    (void)qvsl_hdo_value_release(value);  // the record stays with the element
    return text;
}

// Every failure becomes null, so a caller cannot tell a missing value from another error. The text
// is borrowed from the node.
const char* text_of(hdo_node* node, const char* name) {
    const char* text = nullptr;
    if (qvsl_hdo_qpath_get_text(node, name, nullptr, 0, &text) != QVSL_SUCCESS) return nullptr;
    return text;
}

}  // namespace

extern "C" {

// The table is searched before the first character is looked at, and that order matters: "50011"
// finds its own row, whereas "50012" has none and gets the general text for '5'. A null code is
// handled as an empty one.
const char* qvsp_map_response_code_text(const char* code) {
    const std::string_view given = code != nullptr ? code : "";
    for (const code_text& row : kResponseCodes)
        if (given == row.code) return row.text;
    if (!given.empty() && given[0] == '4') return "qvsdk_result_server_error";
    if (!given.empty() && given[0] == '5') return "qvsdk_result_client_error";
    // Reached by codes with no row and another first character, such as "10008", and by an empty
    // or null code.
    QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_WARNING, "Unhandled error code: %s", code != nullptr ? code : "");
    return "qvsdk_result_error";
}

qvsl_error_code qvsp_map_response_code_get(hdo_node* node, const char** out_text) {
    if (node == nullptr || out_text == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    const char* code = nullptr;
    // Only a failed query is returned as an error. A code the table does not know still gives
    // success, with one of the general texts.
    if (const qvsl_error_code result = qvsl_hdo_qpath_get_text(node, "@CODE", nullptr, 0, &code)) return result;
    *out_text = qvsp_map_response_code_text(code);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsp_map_response_code_count(hdo_node* node, uint32_t* out_count) {
    if (node == nullptr || out_count == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    return qvsl_hdo_qpath_count(node, "@CODE", nullptr, out_count);
}

// Reads the leading digits and ignores what follows, so "3x" counts as 3 and gives the third row,
// "qvsdk_albumtype_compilation_single". Leading zeros do no harm, and a null number skips the loop
// and is unknown.
const char* qvsp_map_album_type_text(const char* number) {
    uint32_t value = 0;
    bool digits = false;
    for (const char* at = number; at != nullptr && *at >= '0' && *at <= '9'; ++at) {
        digits = true;
        // Keeps a long run of digits from overflowing. With "1234" the value goes 1, 12, 123 and
        // the loop ends before the 4 is added; 123 is already beyond the ten rows, so the answer
        // stays unknown.
        if (value > 100) break;  // far past the table already
        value = value * 10 + static_cast<uint32_t>(*at - '0');
    }
    // Zero is refused here because rows are numbered from 1 and the index below would wrap. The
    // highest number accepted is 10, which reads index 9.
    if (!digits || value == 0 || value > std::size(kAlbumTypes)) return "qvsdk_albumtype_unknown";
    return kAlbumTypes[value - 1];
}

qvsl_error_code qvsp_map_album_type_get(hdo_node* node, const char* path, hdo_node* variables, uint32_t ordinal,
                                        const char** out_text) {
    if (node == nullptr || path == nullptr || ordinal == 0 || out_text == nullptr)
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    const char* number = nullptr;
    // A text that is no known album type is not an error: the caller gets success and the unknown
    // text.
    if (const qvsl_error_code code = qvsl_hdo_qpath_get_text(node, path, variables, ordinal - 1, &number))
        return code;
    *out_text = qvsp_map_album_type_text(number);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsp_map_tui_type_get(const char* context, const char** out_element) {
    if (context == nullptr || out_element == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    // A row with the right name but no element is passed over, so such a context ends in the same
    // warning as one that is not in the table.
    for (const qvsp_map_context_def& row : qvsp::map::contexts()) {
        if (row.element != nullptr && std::strcmp(row.name, context) == 0) {
            *out_element = row.element;
            return QVSL_SUCCESS;
        }
    }
    return QVSL_MAKE_WARNING(QVSL_PKG_DATATYPES, QVSL_CODE_NOT_FOUND);
}

qvsl_error_code qvsp_map_tui_type_count(const char* context, uint32_t* out_count) {
    if (out_count == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    const char* element = nullptr;
    // The getter also checks context for null. A context without an element answers its warning,
    // not a count of 0.
    if (const qvsl_error_code code = qvsp_map_tui_type_get(context, &element)) return code;
    *out_count = 1;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsp_map_productid_count(hdo_node* node, uint32_t* out_count) {
    if (node == nullptr || out_count == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    // Counts the TUI children as they are, including one that lacks an id or tag and for which the
    // getter answers not found.
    return qvsl_hdo_child_count(node, "TUI", out_count);
}

qvsl_error_code qvsp_map_productid_get(hdo_node* node, uint32_t ordinal, const char** out_text) {
    if (node == nullptr || ordinal == 0 || out_text == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    hdo_node* tui = nullptr;
    // Any failure to reach the child is answered as not found, whatever its cause.
    if (qvsl_hdo_child_get(node, "TUI", ordinal - 1, &tui) != QVSL_SUCCESS) return QVSP_MAP_WARNING_NOT_FOUND;
    qvsl_error_code code = QVSL_SUCCESS;
    {
        // Built once per TUI element, whichever object reads it first.
        qvsp::map::cache_guard guard;
        // Looking, building and storing have to stay under the one guard. Otherwise two threads
        // could both find nothing, and the second store would replace a text the first had already
        // handed out.
        const char* text = cached_tagid(tui);
        if (text == nullptr) {
            const char* id = text_of(tui, "$ID");
            const char* tag = text_of(tui, "$TAG");
            char* tagid = nullptr;
            if (id == nullptr || tag == nullptr || *id == '\0' || *tag == '\0') {
                code = QVSP_MAP_WARNING_NOT_FOUND;
            } else if ((code = qvsl_tagid_create(id, tag, &tagid)) == QVSL_SUCCESS) {
                // The built string is freed right after it is stored, so the text to return must
                // be read back from the element.
                code = qvsl_hdo_value_add_text(tui, "TAGID", tagid, QVSL_HDO_FLAG_REPLACE, nullptr);
                qvsl_string_free(tagid);
                text = code == QVSL_SUCCESS ? cached_tagid(tui) : nullptr;
                // Keeps a success from going out with a null text.
                if (code == QVSL_SUCCESS && text == nullptr) code = QVSP_MAP_WARNING_NOT_FOUND;
            }
        }
        if (code == QVSL_SUCCESS) *out_text = text;
    }
    (void)qvsl_hdo_release(tui);  // the tree keeps the element and its value
    return code;
}

// The caller owns the new text in both cases, so it can free it without knowing whether a prefix
// was added. A five-character path under a credit with a contributor takes 12 + 5 + 1 = 18 bytes.
qvsl_error_code qvsp_map_credit_path(hdo_node* node, const char* path, char** out_path) {
    if (node == nullptr || path == nullptr || out_path == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    uint32_t contributors = 0;
    // A count that fails is treated like a count of 0, and the path is then copied without the
    // prefix.
    const bool prefixed = qvsl_hdo_child_count(node, "CONTRIBUTOR", &contributors) == QVSL_SUCCESS && contributors > 0;
    constexpr std::string_view prefix = "CONTRIBUTOR/";
    const size_t length = std::strlen(path);
    const size_t extra = prefixed ? prefix.size() : 0;
    char* text = static_cast<char*>(qvsl_memory_alloc(extra + length + 1));
    if (text == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_NO_MEMORY);
    if (prefixed) std::memcpy(text, prefix.data(), prefix.size());
    // The extra byte copies the path's terminator, which also ends the prefixed text.
    std::memcpy(text + extra, path, length + 1);
    *out_path = text;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsp_map_language_code_get(hdo_node* node, const char* path, hdo_node* variables, uint32_t ordinal,
                                           const char** out_code) {
    if (node == nullptr || path == nullptr || ordinal == 0 || out_code == nullptr)
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    const char* id = nullptr;
    // The path yields a language id; the language map turns it into the code that is handed out.
    if (const qvsl_error_code code = qvsl_hdo_qpath_get_text(node, path, variables, ordinal - 1, &id)) return code;
    return qvsl_lists_maps_language_code_get(id, out_code);
}

qvsl_error_code qvsp_map_list_xml_get(hdo_node* node, const char** out_text) {
    if (node == nullptr || out_text == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    // Rendered once per element, whichever object reads it first.
    qvsp::map::cache_guard guard;
    // A stored text is returned without looking at LIST again, so a later change to LIST would not
    // show in it.
    if (const char* stored = text_of(node, "$LIST_XML")) {
        *out_text = stored;
        return QVSL_SUCCESS;
    }
    hdo_node* list = nullptr;
    if (const qvsl_error_code code = qvsl_hdo_child_get(node, "LIST", 0, &list)) return code;
    char* xml = nullptr;
    qvsl_error_code code = qvsl_hdo_to_xml(list, "LIST", 0, 0, &xml);
    (void)qvsl_hdo_release(list);  // the tree keeps it
    // No replace flag is needed: the lookup above found no stored text, and the guard is still
    // held.
    if (code == QVSL_SUCCESS) code = qvsl_hdo_value_add_text(node, "LIST_XML", xml, 0, nullptr);
    (void)qvsl_hdo_free_text(xml);  // ours, or null
    if (code != QVSL_SUCCESS) return code;
    // The rendered text has been freed by now, so the answer must be the text the node holds.
    const char* stored = text_of(node, "$LIST_XML");
    if (stored == nullptr) return QVSP_MAP_WARNING_NOT_FOUND;
    *out_text = stored;
    return QVSL_SUCCESS;
}

}  // extern "C"
