// The track normalisers: a search answer regrouped as one TRACK per distinct
// matched track with its albums below it, and the link and extra answers
// turned around so that the track the caller named holds its album.
//
// They work on a copy of the response: the stored answer stays as the
// service sent it, so a second read of the same answer gives the same result.
#include <cstring>

#include "qvsl_hdo_qpath.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsp_map_common.h"
#include "qvsp_map_matched_album.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_impl_qvsp_normalize.h"

namespace {

constexpr char kModule[] = "sdkmgr_impl_qvsp_responses";

using namespace sdkmgr::normalize;
using qvsp::map::is_not_found;
using qvsp::map::node_ref;

constexpr char kTitlePath[] = "TITLE/$DISPLAY";
constexpr char kArtistPath[] = "CREDIT[!PARTICIPATION]/NAME[!@TYPE]/$DISPLAY";
// A credit of the main artist: no participation, a name without a type.
constexpr char kArtistCredit[] = "CREDIT[[!PARTICIPATION]/NAME[!@TYPE]]";

// A soft not-found is nothing to remove or find; anything else is a failure.
qvsl_error_code unless_absent(qvsl_error_code code) { return is_not_found(code) ? QVSL_SUCCESS : code; }

// The working copy of the response and a new result root carrying its CODE.
qvsl_error_code start(hdo_node* response, node_ref& copy, node_ref& result) {
    if (const qvsl_error_code code = qvsl_hdo_clone(response, copy.out(), 1)) return code;
    if (const qvsl_error_code code = qvsl_hdo_create(result.out())) return code;
    const char* code_text = text_at(response, "@CODE");
    if (code_text == nullptr) return QVSL_SUCCESS;
    return qvsl_hdo_attribute_set(result.get(), "CODE", code_text);
}

qvsl_error_code remove_children(hdo_node* node, const char* name) {
    qvsl_error_code code = QVSL_SUCCESS;
    do {
        code = qvsl_hdo_child_remove(node, name, 0, nullptr);
    } while (code == QVSL_SUCCESS);
    return unless_absent(code);
}

// Takes the node out of its tree with its ORD value dropped.
qvsl_error_code detach_numbered(hdo_node* node) {
    if (const qvsl_error_code code = qvsl_hdo_unlink(node)) return code;
    return unless_absent(qvsl_hdo_value_take(node, "ORD", 0, nullptr));
}

// The already filed TRACK with the same title and artist (without case).
qvsl_error_code filed_twin(hdo_node* result, const char* title, const char* artist, node_ref& out) {
    uint32_t count = 0;
    if (const qvsl_error_code code = child_count(result, "TRACK", &count)) return code;
    for (uint32_t i = 0; i < count; ++i) {
        node_ref filed;
        if (const qvsl_error_code code = qvsl_hdo_child_get(result, "TRACK", i, filed.out())) return code;
        if (qvsl_string_equal(text_at(filed.get(), kTitlePath), title, 1) &&
            qvsl_string_equal(text_at(filed.get(), kArtistPath), artist, 1)) {
            out.reset(filed.release());
            return QVSL_SUCCESS;
        }
    }
    return QVSL_SUCCESS;
}

// One match of a search answer filed into the result; a match without an
// album or without its matched track is skipped.
qvsl_error_code file_match(hdo_node* response, uint32_t index, hdo_node* result, const char* full) {
    node_ref album;
    if (const qvsl_error_code code = _sdkmgr_qvsp_response_matched_track(response, index, album.out()))
        return unless_absent(code);
    node_ref track;
    if (qvsl_hdo_qpath_get_node(album.get(), "TRACK[$ORD=/$TRACK_MATCHED]", nullptr, 0, track.out()) !=
        QVSL_SUCCESS)
        return QVSL_SUCCESS;

    const char* title = text_at(track.get(), kTitlePath);
    const char* artist = text_at(track.get(), kArtistPath);
    uint32_t credits = 0;
    if (const qvsl_error_code code = qvsl_hdo_qpath_count(track.get(), kArtistCredit, nullptr, &credits)) return code;
    node_ref credit;
    if (credits == 0 && qvsl_hdo_qpath_get_node(album.get(), kArtistCredit, nullptr, 0, credit.out()) == QVSL_SUCCESS) {
        // The track names no artist of its own: the album's moves down to it.
        if (const qvsl_error_code code = qvsl_hdo_unlink(credit.get())) return code;
        if (const qvsl_error_code code = qvsl_hdo_child_add(track.get(), "CREDIT", credit.get(), 0)) return code;
        artist = text_at(credit.get(), "NAME/$DISPLAY");
    }

    node_ref twin;
    if (const qvsl_error_code code = filed_twin(result, title, artist, twin)) return code;
    if (twin.get() == nullptr) {
        if (const qvsl_error_code code = detach_numbered(track.get())) return code;
        if (const qvsl_error_code code = qvsl_hdo_child_add(result, "TRACK", track.get(), 0)) return code;
    }
    // The track's own TUI identifies this album edition; its track list is
    // no longer needed once the matched track stands above it.
    node_ref tui;
    if (qvsl_hdo_child_get(track.get(), "TUI", 0, tui.out()) == QVSL_SUCCESS &&
        qvsl_hdo_child_add(album.get(), "TUI", tui.get(), QVSL_HDO_FLAG_REPLACE) == QVSL_SUCCESS) {
        if (const qvsl_error_code code = remove_children(album.get(), "TRACK")) return code;
    }
    if (twin.get() == nullptr) {
        if (const qvsl_error_code code = set_value(track.get(), "FULL_RESULT", full)) return code;
    }
    if (const qvsl_error_code code = set_value(album.get(), "FULL_RESULT", full)) return code;
    return qvsl_hdo_child_add(twin.get() != nullptr ? twin.get() : track.get(), "ALBUM", album.get(), 0);
}

// A track found on several albums is no one album's track: it keeps no TUI.
qvsl_error_code drop_shared_tuis(hdo_node* result) {
    uint32_t count = 0;
    if (const qvsl_error_code code = child_count(result, "TRACK", &count)) return code;
    for (uint32_t i = 0; i < count; ++i) {
        node_ref track;
        if (const qvsl_error_code code = qvsl_hdo_child_get(result, "TRACK", i, track.out())) return code;
        uint32_t albums = 0;
        if (const qvsl_error_code code = child_count(track.get(), "ALBUM", &albums)) return code;
        if (albums < 2) continue;
        if (const qvsl_error_code code = unless_absent(qvsl_hdo_child_remove(track.get(), "TUI", 0, nullptr)))
            return code;
    }
    return QVSL_SUCCESS;
}

enum class turn_kind { link, extra };

// The link and extra answers: the kept track number picks the track, which
// becomes the result's TRACK with the album below it.
qvsl_error_code turn_around(sdkmgr_lookup_request_set* set, const char* ident, hdo_node* response,
                            hdo_node** out_tree, turn_kind kind) {
    if (set == nullptr || response == nullptr || out_tree == nullptr) return QVSL_REPORT(sdkmgr::kInvalidArg);
    node_ref copy, result;
    if (const qvsl_error_code code = start(response, copy, result)) return code;
    const char* number = kept(set, kKeyTrackMatched);

    // Without a track number there is no track to stand for.
    node_ref album;
    if (number != nullptr && kind == turn_kind::link) {
        album.reset(copy.release());
    } else if (number != nullptr) {
        // A response without a matched album leaves no album, and so no track.
        if (const qvsl_error_code code = unless_absent(_sdkmgr_qvsp_response_matched_track(copy.get(), 1, album.out())))
            return code;
    }

    if (album.get() != nullptr) {
        qvsp::map::variables variables;
        if (const qvsl_error_code code = variables.set("NUM", number)) return code;
        node_ref track;
        const qvsl_error_code found =
            qvsl_hdo_qpath_get_node(album.get(), "TRACK[$ORD=%NUM]", variables.node(), 0, track.out());
        if (found == QVSL_SUCCESS) {
            if (const qvsl_error_code code = detach_numbered(track.get())) return code;
        } else if (const qvsl_error_code code = qvsl_hdo_create(track.out())) {
            return code;
        }
        const bool filed = qvsl_hdo_child_add(result.get(), "TRACK", track.get(), 0) == QVSL_SUCCESS;
        if (filed && kind == turn_kind::link) {
            if (const qvsl_error_code code = remove_children(album.get(), "TRACK")) return code;
        }
        // The request's TUI names what the caller asked about.
        bool tui_added = false;
        node_ref request, tui;
        if (set->connection != nullptr && ident != nullptr &&
            qvsl_qvsp_request_find(set->connection, ident, request.out()) == QVSL_SUCCESS &&
            qvsl_hdo_child_get(request.get(), "TUI", 0, tui.out()) == QVSL_SUCCESS)
            tui_added = qvsl_hdo_child_add(album.get(), "TUI", tui.get(), 0) == QVSL_SUCCESS;
        if (kind == turn_kind::link) {
            if (const qvsl_error_code code = qvsl_hdo_attribute_delete_all(album.get())) return code;
        } else if (tui_added) {
            if (const qvsl_error_code code = remove_children(album.get(), "TRACK")) return code;
        }
        if (filed) {
            if (const qvsl_error_code code = qvsl_hdo_child_add(track.get(), "ALBUM", album.get(), 0)) return code;
        }
    }

    if (!has_child(result.get(), "TRACK")) return sdkmgr::kNotFoundWarning;
    *out_tree = result.release();
    return QVSL_SUCCESS;
}

}  // namespace

extern "C" {

qvsl_error_code _sdkmgr_qvsp_response_track(hdo_node* response, hdo_node** out_tree) {
    if (response == nullptr || out_tree == nullptr) return QVSL_REPORT(sdkmgr::kInvalidArg);
    node_ref copy, result;
    if (const qvsl_error_code code = start(response, copy, result)) return code;
    const char* full = full_result(text_at(response, "@CODE"));
    const uint32_t matches = _sdkmgr_qvsp_response_match_count(copy.get(), SDKMGR_QVSP_MATCHES_AUDIO);
    for (uint32_t index = 1; index <= matches; ++index) {
        if (const qvsl_error_code code = file_match(copy.get(), index, result.get(), full)) return code;
    }
    if (!has_child(result.get(), "TRACK")) {
        if (const qvsl_error_code code = qvsl_hdo_attribute_set(result.get(), "CODE", kCodeNoMatch)) return code;
    }
    if (const qvsl_error_code code = drop_shared_tuis(result.get())) return code;
    *out_tree = result.release();
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_qvsp_response_track_link(sdkmgr_lookup_request_set* set, const char* ident,
                                                 hdo_node* response, hdo_node** out_tree) {
    return turn_around(set, ident, response, out_tree, turn_kind::link);
}

qvsl_error_code _sdkmgr_qvsp_response_track_extra(sdkmgr_lookup_request_set* set, const char* ident,
                                                  hdo_node* response, hdo_node** out_tree) {
    return turn_around(set, ident, response, out_tree, turn_kind::extra);
}

}  // extern "C"
