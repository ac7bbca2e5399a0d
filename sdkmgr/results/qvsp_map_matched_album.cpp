/*
 * Turns a search response and a result rank into the album that rank points at, and writes the
 * match data onto that album. The finder reads the locator with the wanted RANK, then takes one of
 * two routes: the locator's own path, or a search by TUI when that path is absent, too long or
 * finds nothing. Both routes leave an album reference and, where known, a track ordinal as text.
 * Marking then runs under the cache guard, because the response tree is shared, and references
 * pass to the caller after the last step that can fail.
 */
#include "qvsp_map_matched_album.h"

#include <cstring>

#include "qvsl_report.h"
#include "qvsl_string.h"

namespace {

constexpr char kModule[] = "sdkmgr_impl_qvsp_map";

using qvsp::map::node_ref;

// A failed query and a missing value both come back as null, so callers treat the data as optional
// with a single test.
const char* text_at(hdo_node* node, const char* path, hdo_node* variables = nullptr) {
    const char* text = nullptr;
    if (qvsl_hdo_qpath_get_text(node, path, variables, 0, &text) != QVSL_SUCCESS) return nullptr;
    return text;
}

bool has_child(hdo_node* node, const char* name) {
    uint32_t count = 0;
    return qvsl_hdo_child_count(node, name, &count) == QVSL_SUCCESS && count > 0;
}

// The leading decimal digits, in 32 bits as the service's numbers are.
uint32_t leading_number(const char* text) {
    // Stops at the first character that is no digit: "12ab" gives 12, while null and "x" give 0.
    // Larger numbers wrap modulo 2 to the 32nd.
    uint32_t value = 0;
    for (const char* at = text; at != nullptr && *at >= '0' && *at <= '9'; ++at)
        value = value * 10u + static_cast<uint32_t>(*at - '0');
    return value;
}

// Whether the text's leading decimal digits make a nonzero number.
bool reads_as_nonzero(const char* text) {
    // Looks at digits without computing a number, so "4294967296" counts as nonzero although
    // leading_number would wrap it to 0; "000" and null do not count.
    for (const char* at = text; at != nullptr && *at >= '0' && *at <= '9'; ++at)
        if (*at != '0') return true;
    return false;
}

// Milliseconds of the locator's match position: deciseconds and milliseconds
// are known units, anything else gives none.
uint32_t match_position(hdo_node* locator) {
    const char* position = text_at(locator, "$POSITION");
    if (position == nullptr) return 0;
    const char* units = text_at(locator, "$POSITION/@UNITS");
    const uint32_t number = leading_number(position);
    // A position of "125" in "ds" becomes 12500 milliseconds.
    if (qvsl_string_equal(units, "ds", 1)) return number * 100u;
    if (qvsl_string_equal(units, "ms", 1)) return number;
    return 0;
}

qvsl_error_code set_number(hdo_node* node, const char* name, uint32_t number) {
    char text[12];
    qvsl_string_from_uint(number, text, sizeof text);
    return qvsl_hdo_value_add_text(node, name, text, QVSL_HDO_FLAG_REPLACE, nullptr);
}

// The album of a locator without a usable $XPATH: by the matched TUI.
qvsl_error_code album_by_tui(hdo_node* response, hdo_node* locator, qvsp::map::variables& variables,
                             node_ref* album, const char** ordinal) {
    const char* tui = nullptr;
    if (const qvsl_error_code code = qvsl_hdo_qpath_get_text(locator, "TUI/$ID", nullptr, 0, &tui)) return code;
    if (tui == nullptr) return QVSP_MAP_WARNING_NOT_FOUND;
    // The variable must be set before the queries below, which refer to it as %MATCH_TUI.
    if (const qvsl_error_code code = variables.set("MATCH_TUI", tui)) return code;
    // An album that holds the matched track.
    if (qvsl_hdo_qpath_get_node(response, "ALBUM[TRACK/TUI/$ID=%MATCH_TUI]", variables.node(), 0, album->out()) ==
        QVSL_SUCCESS) {
        *ordinal = text_at(album->get(), "TRACK[TUI/$ID=%MATCH_TUI]/$ORD", variables.node());
        return QVSL_SUCCESS;
    }
    // The album itself; with a track ordinal, the first album of that TUI
    // that has such a track.
    constexpr char kAlbums[] = "ALBUM[TUI/$ID=%MATCH_TUI]";
    // Without an ordinal on the locator, the first album of that TUI is taken and *ordinal stays
    // null, so no matched track is recorded later.
    const char* order = text_at(locator, "$ORD");
    if (order == nullptr) return qvsl_hdo_qpath_get_node(response, kAlbums, variables.node(), 0, album->out());
    if (const qvsl_error_code code = variables.set("ORD", order)) return code;
    // There is no count to stop at: once i passes the last album of that TUI the query fails, and
    // its code becomes the result.
    for (uint32_t i = 0;; ++i) {
        node_ref candidate;
        if (const qvsl_error_code code = qvsl_hdo_qpath_get_node(response, kAlbums, variables.node(), i,
                                                                 candidate.out()))
            return code;
        uint32_t tracks = 0;
        if (qvsl_hdo_qpath_count(candidate.get(), "TRACK[$ORD=%ORD]", variables.node(), &tracks) == QVSL_SUCCESS &&
            tracks > 0) {
            // Moves the reference out of candidate, which would otherwise drop it at the end of
            // this pass.
            album->reset(candidate.release());
            *ordinal = order;
            return QVSL_SUCCESS;
        }
    }
}

}  // namespace

extern "C" {

qvsl_error_code qvsp_map_matched_album_find(hdo_node* response, uint32_t index, hdo_node** out_album,
                                            hdo_node** out_locator) {
    if (response == nullptr || index == 0 || out_album == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    qvsp::map::variables variables;
    char number[12];
    qvsl_string_from_uint(index, number, sizeof number);
    if (const qvsl_error_code code = variables.set("RESULT_IDX", number)) return code;
    const char* locator_path = nullptr;
    // SEARCH_MATCH wins when a response holds both kinds of match.
    if (has_child(response, "SEARCH_MATCH")) {
        locator_path = "SEARCH_MATCH/MATCH_LOCATOR[@RANK=%RESULT_IDX]";
    } else if (has_child(response, "ALBUM_MATCH")) {
        locator_path = "ALBUM_MATCH/ALBUM_LOCATOR[@RANK=%RESULT_IDX]";
    } else {
        return QVSP_MAP_WARNING_NOT_FOUND;
    }
    node_ref locator;
    if (const qvsl_error_code code = qvsl_hdo_qpath_get_node(response, locator_path, variables.node(), 0,
                                                             locator.out()))
        return code;
    const uint32_t position = match_position(locator.get());

    node_ref album;
    const char* ordinal = nullptr;
    const char* xpath = text_at(locator.get(), "$XPATH");
    node_ref target;
    if (xpath != nullptr && *xpath != '\0' && std::strlen(xpath) <= QVSP_MAP_XPATH_MAX &&
        qvsl_hdo_qpath_get_node(response, xpath, nullptr, 0, target.out()) == QVSL_SUCCESS) {
        // The test is on the text of the path and not on the element found: a path that mentions
        // TRACK anywhere takes the parent route.
        if (std::strstr(xpath, "TRACK") != nullptr) {
            // The path names the track: its album is its parent.
            if (const qvsl_error_code code = qvsl_hdo_parent_get(target.get(), album.out())) return code;
            ordinal = text_at(target.get(), "$ORD");
            if (ordinal == nullptr) return QVSP_MAP_WARNING_NOT_FOUND;
        } else {
            album.reset(target.release());
        }
    } else if (const qvsl_error_code code = album_by_tui(response, locator.get(), variables, &album, &ordinal)) {
        return code;
    }

    {
        // Marking is check-then-set on the shared response: one pass marks
        // the album, later ones mark a copy.
        qvsp::map::cache_guard guard;
        // With a null out pointer the call asks just whether the value is there.
        if (qvsl_hdo_value_get(album.get(), "FULL_RESULT", 0, nullptr) == QVSL_SUCCESS) {
            hdo_node* copy = nullptr;
            if (const qvsl_error_code code = qvsl_hdo_clone(album.get(), &copy, 1)) return code;
            album.reset(copy);
        }
        const char* code_text = text_at(response, "@CODE");
        const bool full = code_text != nullptr && std::strcmp(code_text, "10001") == 0;
        qvsl_error_code code = qvsl_hdo_value_add_text(album.get(), "FULL_RESULT", full ? "1" : "0",
                                                       QVSL_HDO_FLAG_REPLACE, nullptr);
        // The ordinal as the response writes it: album rows find the matched
        // track by comparing it with the tracks' own ORD texts.
        if (code == QVSL_SUCCESS && reads_as_nonzero(ordinal))
            code = qvsl_hdo_value_add_text(album.get(), "TRACK_MATCHED", ordinal, QVSL_HDO_FLAG_REPLACE, nullptr);
        // A position of 0 is not written, so a missing value stands for both no position and
        // position zero.
        if (code == QVSL_SUCCESS && position != 0) code = set_number(album.get(), "TRACK_MATCHED_POSITION", position);
        if (code != QVSL_SUCCESS) return code;
    }
    *out_album = album.release();
    // Nothing after this can fail, so a caller never receives a reference together with an error
    // code.
    if (out_locator != nullptr) *out_locator = locator.release();
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_qvsp_response_matched_track(hdo_node* response, uint32_t index, hdo_node** out_album) {
    return qvsp_map_matched_album_find(response, index, out_album, nullptr);
}

}  // extern "C"
