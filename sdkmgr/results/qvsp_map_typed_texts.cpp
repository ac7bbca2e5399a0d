/*
 * Answers lookups whose path filters on language, by running path queries with LANG, and for typed
 * texts TYPE, set as variables over a response tree. The typed search walks a fixed list of
 * attempts and stops at the first whose path matches. The language variant reuses that search to
 * get the match's LANG and turns the id into a code, while the regional lookup runs a single query
 * with no fallback. A caller's language is a code and must become an id before it can go into a
 * query. Which out pointer is set decides whether a call counts or fetches.
 */
#include "qvsp_map_typed_texts.h"

#include "qvsl_lists_maps.h"
#include "qvsl_report.h"

namespace {

constexpr char kModule[] = "sdkmgr_impl_qvsp_map";

struct attempt {
    bool own_language;  // the object's language, else any
    const char* type;   // "!" stands for no type
};

// The fallbacks, in order.
constexpr attempt kAttempts[] = {
    {true, "!"}, {true, "official"}, {true, "orv"}, {false, "!"}, {false, "official"},
};

bool has_text(const char* text) { return text != nullptr && *text != '\0'; }

// The text a match gives: its LANG, the selector's text on a node, or a
// value's own text.
qvsl_error_code text_of_match(hdo_node* found_node, hdo_value* found_value, const char* selector, uint32_t mode,
                              const char** out_text) {
    // The language bit is tested first, so a selector passed along with it is not read. After that
    // found_node picks the branch, since the search fills only one of the two handles.
    if (mode & QVSP_MAP_TYPED_LANGUAGE) {
        return found_node != nullptr ? qvsl_hdo_attribute_get(found_node, "LANG", out_text)
                                     : qvsl_hdo_value_attribute_get(found_value, "LANG", out_text);
    }
    if (found_node != nullptr) return qvsl_hdo_qpath_get_text(found_node, selector, nullptr, 0, out_text);
    return qvsl_hdo_value_get_text(found_value, out_text);
}

}  // namespace

extern "C" {

qvsl_error_code qvsp_map_typed_text_find(hdo_node* node, const char* language, const char* path,
                                         const char* selector, uint32_t mode, uint32_t ordinal,
                                         const char** out_text, uint32_t* out_count) {
    const bool as_node = (mode & QVSP_MAP_TYPED_NODE) != 0;
    // Comparing the two null tests refuses both outs set as well as both missing, and the mode
    // bits are checked the same way: mode 0x3 makes as_node true and the value test true, which
    // are equal, so the call is refused. A count call may pass ordinal 0, because it never uses
    // the ordinal.
    if (node == nullptr || path == nullptr || (out_text == nullptr) == (out_count == nullptr) ||
        as_node == ((mode & QVSP_MAP_TYPED_VALUE) != 0) ||
        (as_node && !(mode & QVSP_MAP_TYPED_LANGUAGE) && selector == nullptr) || (out_text != nullptr && ordinal == 0))
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    // These keys have one value.
    if (out_text != nullptr && ordinal > 1) return QVSP_MAP_WARNING_NOT_FOUND;
    // A language the map does not know finds nothing in the language's own
    // tries, as an unset one.
    const char* language_id = nullptr;
    if (has_text(language) && qvsl_lists_maps_language_id_get(language, &language_id) != QVSL_SUCCESS)
        language_id = nullptr;
    // Holds the code of the latest miss. The two any-language attempts are never skipped, so a
    // search that runs to its end has replaced this starting value.
    qvsl_error_code last = QVSP_MAP_WARNING_NOT_FOUND;
    for (const attempt& a : kAttempts) {
        // Without an id, only the last two of the five attempts run.
        if (a.own_language && language_id == nullptr) continue;
        qvsp::map::variables variables;
        // The variables are new for each attempt, so nothing set for the previous one carries
        // over. A failure to set them is not a miss and ends the search.
        qvsl_error_code code = variables.set("LANG", a.own_language ? language_id : "*");
        if (code == QVSL_SUCCESS) code = variables.set("TYPE", a.type);
        if (code != QVSL_SUCCESS) return code;
        hdo_node* found_node = nullptr;
        hdo_value* found_value = nullptr;
        code = as_node ? qvsl_hdo_qpath_get_node(node, path, variables.node(), 0, &found_node)
                       : qvsl_hdo_qpath_get_value(node, path, variables.node(), 0, &found_value);
        // Only a not-found answer leads to the next attempt. Another error is returned at once,
        // for count calls too.
        if (qvsp::map::is_not_found(code)) {
            last = code;
            continue;
        }
        if (code != QVSL_SUCCESS) return code;
        const char* text = nullptr;
        // The first match settles the search, even when its text turns out to be missing or empty;
        // later attempts are not tried for a better one.
        code = text_of_match(found_node, found_value, selector, mode, &text);
        (void)qvsl_hdo_release(found_node);  // our own handle; the texts stay with the tree
        (void)qvsl_hdo_value_release(found_value);  // our own handle; the texts stay with the tree
        // A match whose text is not found still counts as 0 with success. An empty text also
        // counts as 0, while a value call hands it out as it is.
        if (out_count != nullptr) {
            if (code != QVSL_SUCCESS && !qvsp::map::is_not_found(code)) return code;
            *out_count = code == QVSL_SUCCESS && has_text(text) ? 1 : 0;
            return QVSL_SUCCESS;
        }
        if (code != QVSL_SUCCESS) return code;
        if (text == nullptr) return QVSP_MAP_WARNING_NOT_FOUND;
        *out_text = text;
        return QVSL_SUCCESS;
    }
    if (out_count != nullptr) {
        *out_count = 0;
        return QVSL_SUCCESS;
    }
    return last;
}

qvsl_error_code qvsp_map_typed_text_language(hdo_node* node, const char* language, const char* path, uint32_t mode,
                                             uint32_t ordinal, const char** out_code, uint32_t* out_count) {
    // Forcing this bit lets the search accept a null selector in node mode. The caller must still
    // set exactly one of the node and value bits.
    mode |= QVSP_MAP_TYPED_LANGUAGE;
    if (out_count != nullptr) return qvsp_map_typed_text_find(node, language, path, nullptr, mode, ordinal, nullptr, out_count);
    const char* id = nullptr;
    if (const qvsl_error_code code = qvsp_map_typed_text_find(node, language, path, nullptr, mode, ordinal, &id, nullptr))
        return code;
    // The id is not null here, because the search answers not found for a null text.
    return qvsl_lists_maps_language_code_get(id, out_code);
}

qvsl_error_code qvsp_map_regional_name(hdo_node* node, const char* language, const char* path, const char* selector,
                                       uint32_t ordinal, const char** out_text, uint32_t* out_count) {
    if (node == nullptr || path == nullptr || (out_text == nullptr) == (out_count == nullptr) ||
        (out_text != nullptr && ordinal == 0))
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    // An object without a language has no regional names: there is no attempt with any language as
    // in the typed search.
    if (!has_text(language)) {
        if (out_count == nullptr) return QVSP_MAP_WARNING_NOT_FOUND;
        *out_count = 0;
        return QVSL_SUCCESS;
    }
    const char* language_id = nullptr;
    // A language the map does not know is an error here, for counts as well, where the typed
    // search would carry on without it.
    if (const qvsl_error_code code = qvsl_lists_maps_language_id_get(language, &language_id)) return code;
    qvsp::map::variables variables;
    if (const qvsl_error_code code = variables.set("LANG", language_id)) return code;
    // Counts the matches of the path itself; the selector plays no part, so a counted match may
    // still have no text.
    if (out_count != nullptr) return qvsl_hdo_qpath_count(node, path, variables.node(), out_count);
    hdo_node* found = nullptr;
    // The query counts from 0, so ordinal 3 asks for position 2. Value calls with ordinal 0 were
    // refused above, so the subtraction cannot wrap.
    if (const qvsl_error_code code = qvsl_hdo_qpath_get_node(node, path, variables.node(), ordinal - 1, &found))
        return code;
    const char* text = nullptr;
    // Without a selector this reads a language id, which has to go through the map below before it
    // is handed out.
    qvsl_error_code code = selector != nullptr ? qvsl_hdo_qpath_get_text(found, selector, nullptr, 0, &text)
                                               : qvsl_hdo_attribute_get(found, "LANG", &text);
    (void)qvsl_hdo_release(found);  // the texts stay with the tree
    if (code != QVSL_SUCCESS) return code;
    if (text == nullptr) return QVSP_MAP_WARNING_NOT_FOUND;
    if (selector != nullptr) {
        *out_text = text;
        return QVSL_SUCCESS;
    }
    return qvsl_lists_maps_language_code_get(text, out_text);
}

}  // extern "C"
