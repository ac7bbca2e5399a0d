// The response normalisers' shared helpers, the match counter, and the album
// normaliser that marks the track a caller asked for.
#include "sdkmgr_impl_qvsp_normalize.h"

#include <cstring>

#include "qvsl_hdo_qpath.h"
#include "qvsl_string.h"
#include "qvsp_map_common.h"
#include "qvsp_map_matched_album.h"

namespace sdkmgr::normalize {

// Every failure becomes nullptr, so a caller cannot tell a missing path from an error in the
// lookup.
const char* text_at(hdo_node* node, const char* path, hdo_node* variables) {
    const char* text = nullptr;
    if (qvsl_hdo_qpath_get_text(node, path, variables, 0, &text) != QVSL_SUCCESS) return nullptr;
    return text;
}

// Asks for the status alone, so no node comes back to be released; any failure reads as absent.
bool has_child(hdo_node* node, const char* name) {
    return qvsl_hdo_child_get(node, name, 0, nullptr) == QVSL_SUCCESS;
}

qvsl_error_code child_count(hdo_node* node, const char* name, uint32_t* out_count) {
    *out_count = 0;
    const qvsl_error_code code = qvsl_hdo_child_count(node, name, out_count);
    // Success leaves here too, with the count already filled in; only not-found goes on to be
    // turned into an empty success.
    if (!qvsp::map::is_not_found(code)) return code;
    *out_count = 0;
    return QVSL_SUCCESS;
}

qvsl_error_code set_value(hdo_node* node, const char* name, const char* text) {
    return qvsl_hdo_value_add_text(node, name, text, QVSL_HDO_FLAG_REPLACE, nullptr);
}

const char* kept(const sdkmgr_lookup_request_set* set, const char* key) {
    // Accepting a null set here lets the album normaliser pass its own set on unchecked.
    if (set == nullptr || set->kept_data == nullptr) return nullptr;
    const char* value = nullptr;
    if (qvsl_stringmap_get(set->kept_data, key, &value) != QVSL_SUCCESS) return nullptr;
    return value;
}

const char* full_result(const char* code) {
    // A null code counts as no full match: "10001" gives "1", while "10004" or nullptr gives "0".
    return code != nullptr && std::strcmp(code, kCodeFullMatch) == 0 ? "1" : "0";
}

}  // namespace sdkmgr::normalize

namespace {

using namespace sdkmgr::normalize;
using qvsp::map::node_ref;

// Pairs a container with the locator name counted inside it; the order within a table is the
// search priority.
struct match_container {
    const char* container;
    const char* locator;
};
constexpr match_container kAudioMatches[] = {{"SEARCH_MATCH", "MATCH_LOCATOR"}, {"ALBUM_MATCH", "ALBUM_LOCATOR"}};
constexpr match_container kVideoMatches[] = {
    {"DVD_MATCH", "DVD_LOCATOR"}, {"SEARCH_MATCH", "MATCH_LOCATOR"}, {"MATCH", "MATCH_LOCATOR"}};

// Taking the table by reference deduces N, so the two-entry audio and three-entry video tables
// share one loop.
template <size_t N>
uint32_t locators_in_first(hdo_node* response, const match_container (&containers)[N]) {
    for (const match_container& entry : containers) {
        node_ref container;
        if (qvsl_hdo_child_get(response, entry.container, 0, container.out()) != QVSL_SUCCESS) continue;
        uint32_t count = 0;
        if (child_count(container.get(), entry.locator, &count) != QVSL_SUCCESS) return 0;
        // The first container present decides, even when it is empty: a DVD_MATCH with 0 locators
        // beside a SEARCH_MATCH with 5 gives 0.
        return count;
    }
    return 0;
}

}  // namespace

extern "C" {

uint32_t _sdkmgr_qvsp_response_match_count(hdo_node* response, uint32_t containers) {
    if (response == nullptr) return 0;
    // Any value other than SDKMGR_QVSP_MATCHES_VIDEO is searched as audio.
    return containers == SDKMGR_QVSP_MATCHES_VIDEO ? locators_in_first(response, kVideoMatches)
                                                   : locators_in_first(response, kAudioMatches);
}

// Returns success on every path, so the result does not tell whether a mark was set. Repeating it
// on the same album replaces the mark instead of adding another.
qvsl_error_code _sdkmgr_qvsp_response_album_track_matched(sdkmgr_lookup_request_set* set, hdo_node* response) {
    const char* track = kept(set, kKeyTrackMatched);
    if (track == nullptr || response == nullptr) return QVSL_SUCCESS;
    // The mark only helps the caller find its track: a response without a
    // match, or a mark that cannot be set, leaves the album as it came.
    node_ref album;
    if (_sdkmgr_qvsp_response_matched_track(response, 1, album.out()) != QVSL_SUCCESS) return QVSL_SUCCESS;
    (void)set_value(album.get(), "TRACK_MATCHED", track);  // see above: the lookup stands without it
    return QVSL_SUCCESS;
}

}  // extern "C"
