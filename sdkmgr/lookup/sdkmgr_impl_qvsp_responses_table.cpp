// The response context and the normaliser of every lookup type: what
// get_response prepares an answer with and wraps it under.
#include <cstring>

#include "sdkmgr_impl_qvsp_provider.h"

namespace sdkmgr {

// Written from the response-context table by a one-off script and checked
// against a copy made apart (tests/data/lookup_tables.tsv).
constinit const response_row kResponseRows[] = {
    {"qvsdk_lookup_type_album_toc", "qvsdk_ctx_response_album", normaliser::none},
    {"qvsdk_lookup_type_album_tui_chained", "qvsdk_ctx_response_album", normaliser::none},
    {"qvsdk_lookup_type_album_text", "qvsdk_ctx_response_album", normaliser::none},
    {"qvsdk_lookup_type_album_text_preset", "qvsdk_ctx_response_album", normaliser::none},
    {"qvsdk_lookup_type_fp_fvt_album", "qvsdk_ctx_response_album", normaliser::none},
    {"qvsdk_lookup_type_fpx_audio_album", "qvsdk_ctx_response_album", normaliser::none},
    {"qvsdk_lookup_type_album_tui", "qvsdk_ctx_response_album", normaliser::album_track_matched},
    {"qvsdk_lookup_type_album_mui", "qvsdk_ctx_response_album", normaliser::album_track_matched},
    {"qvsdk_lookup_type_lfs", "qvsdk_ctx_response_lfs", normaliser::none},
    {"qvsdk_lookup_type_track_tui", "qvsdk_ctx_response_track", normaliser::track},
    {"qvsdk_lookup_type_track_text", "qvsdk_ctx_response_track", normaliser::track},
    {"qvsdk_lookup_type_track_text_preset", "qvsdk_ctx_response_track", normaliser::track},
    {"qvsdk_lookup_type_fp_fvt_track", "qvsdk_ctx_response_track", normaliser::track},
    {"qvsdk_lookup_type_fpx_audio_track", "qvsdk_ctx_response_track", normaliser::track},
    {"qvsdk_lookup_type_track_link", "qvsdk_ctx_response_track", normaliser::track_link},
    {"qvsdk_lookup_type_track_link_chained", "qvsdk_ctx_response_track", normaliser::track_link},
    {"qvsdk_lookup_type_track_extra", "qvsdk_ctx_response_track", normaliser::track_extra},
    {"qvsdk_lookup_type_track_extra_chained", "qvsdk_ctx_response_track", normaliser::track_extra},
    {"qvsdk_lookup_type_lyric_text", "qvsdk_ctx_response_lyric", normaliser::none},
    {"qvsdk_lookup_type_lyric_text_preset", "qvsdk_ctx_response_lyric", normaliser::none},
    {"qvsdk_lookup_type_album_extra", "_sdkmgr_ctx_responseextra", normaliser::none},
    {"qvsdk_lookup_type_album_extra_chained", "_sdkmgr_ctx_responseextra", normaliser::none},
    {"qvsdk_lookup_type_album_link", "_sdkmgr_ctx_responselink", normaliser::none},
    {"qvsdk_lookup_type_album_link_chained", "_sdkmgr_ctx_responselink", normaliser::none},
    {"qvsdk_lookup_type_lyric_link", "_sdkmgr_ctx_responselink", normaliser::none},
    {"qvsdk_lookup_type_lyric_link_chained", "_sdkmgr_ctx_responselink", normaliser::none},
    {"qvsdk_lookup_type_video_link", "_sdkmgr_ctx_responselink", normaliser::none},
    {"qvsdk_lookup_type_video_link_chained", "_sdkmgr_ctx_responselink", normaliser::none},
    {"qvsdk_lookup_type_contributor_link", "_sdkmgr_ctx_responselink", normaliser::none},
    {"qvsdk_lookup_type_contributor_link_chained", "_sdkmgr_ctx_responselink", normaliser::none},
    {"qvsdk_lookup_type_video_work_link", "_sdkmgr_ctx_responselink", normaliser::none},
    {"qvsdk_lookup_type_video_work_link_chained", "_sdkmgr_ctx_responselink", normaliser::none},
    {"qvsdk_lookup_type_series_link", "_sdkmgr_ctx_responselink", normaliser::none},
    {"qvsdk_lookup_type_series_link_chained", "_sdkmgr_ctx_responselink", normaliser::none},
    {"qvsdk_lookup_type_season_link", "_sdkmgr_ctx_responselink", normaliser::none},
    {"qvsdk_lookup_type_season_link_chained", "_sdkmgr_ctx_responselink", normaliser::none},
    {"qvsdk_lookup_type_audio_work_link", "_sdkmgr_ctx_responselink", normaliser::none},
    {"qvsdk_lookup_type_audio_work_link_chained", "_sdkmgr_ctx_responselink", normaliser::none},
    {"qvsdk_lookup_type_album_work_orders", "_sdkmgr_ctx_responseworkorder", normaliser::none},
    {"qvsdk_lookup_type_genre_link", "_sdkmgr_ctx_responselinkgenre", normaliser::none},
    {"qvsdk_lookup_type_list", "_sdkmgr_ctx_responselist", normaliser::none},
    {"qvsdk_lookup_type_video_dvd_toc", "qvsdk_ctx_response_video_product", normaliser::video},
    {"qvsdk_lookup_type_video_bd_toc", "qvsdk_ctx_response_video_product", normaliser::video},
    {"qvsdk_lookup_type_video_tui", "qvsdk_ctx_response_video_product", normaliser::video},
    {"qvsdk_lookup_type_video_tui_chained", "qvsdk_ctx_response_video_product", normaliser::video},
    {"qvsdk_lookup_type_video_text_product_anchored", "qvsdk_ctx_response_video_product", normaliser::video},
    {"qvsdk_lookup_type_video_text_product", "qvsdk_ctx_response_video_product", normaliser::video},
    {"qvsdk_lookup_type_video_extra", "qvsdk_ctx_response_video_product", normaliser::none},
    {"qvsdk_lookup_type_video_extra_chained", "qvsdk_ctx_response_video_product", normaliser::none},
    {"qvsdk_lookup_type_video_text_suggest_product", "qvsdk_ctx_response_suggestions", normaliser::none},
    {"qvsdk_lookup_type_video_text_suggest_work", "qvsdk_ctx_response_suggestions", normaliser::none},
    {"qvsdk_lookup_type_video_text_suggest_series", "qvsdk_ctx_response_suggestions", normaliser::none},
    {"qvsdk_lookup_type_video_text_suggest_contributor", "qvsdk_ctx_response_suggestions", normaliser::none},
    {"qvsdk_lookup_type_video_xid", "_sdkmgr_ctx_responseidrelation", normaliser::none},
    {"qvsdk_lookup_type_fpx_audio_media", "qvsdk_ctx_response_videoclip", normaliser::none},
    {"qvsdk_lookup_type_fpx_video_media", "qvsdk_ctx_response_videoclip", normaliser::none},
    {"qvsdk_lookup_type_opaque_submit", "_sdkmgr_ctx_responsesubmit", normaliser::submit},
    {"qvsdk_lookup_type_album_submit", "_sdkmgr_ctx_responsesubmit", normaliser::submit},
    {"qvsdk_lookup_type_video_text_contributor", "qvsdk_ctx_response_contributor", normaliser::video},
    {"qvsdk_lookup_type_contributor_tui", "qvsdk_ctx_response_contributor", normaliser::video},
    {"qvsdk_lookup_type_contributor_tui_chained", "qvsdk_ctx_response_contributor", normaliser::video},
    {"qvsdk_lookup_type_contributor_extra", "qvsdk_ctx_response_contributor", normaliser::credits},
    {"qvsdk_lookup_type_contributor_extra_chained", "qvsdk_ctx_response_contributor", normaliser::credits},
    {"qvsdk_lookup_type_season_tui", "qvsdk_ctx_response_video_season", normaliser::video},
    {"qvsdk_lookup_type_season_tui_chained", "qvsdk_ctx_response_video_season", normaliser::video},
    {"qvsdk_lookup_type_season_extra", "qvsdk_ctx_response_video_season", normaliser::none},
    {"qvsdk_lookup_type_season_extra_chained", "qvsdk_ctx_response_video_season", normaliser::none},
    {"qvsdk_lookup_type_video_text_series", "qvsdk_ctx_response_video_series", normaliser::video},
    {"qvsdk_lookup_type_series_tui", "qvsdk_ctx_response_video_series", normaliser::video},
    {"qvsdk_lookup_type_series_chained", "qvsdk_ctx_response_video_series", normaliser::video},
    {"qvsdk_lookup_type_series_extra", "qvsdk_ctx_response_video_series", normaliser::none},
    {"qvsdk_lookup_type_series_extra_chained", "qvsdk_ctx_response_video_series", normaliser::none},
    {"qvsdk_lookup_type_video_text_work", "qvsdk_ctx_response_video_work", normaliser::video},
    {"qvsdk_lookup_type_video_work_tui", "qvsdk_ctx_response_video_work", normaliser::video},
    {"qvsdk_lookup_type_video_work_tui_chained", "qvsdk_ctx_response_video_work", normaliser::video},
    {"qvsdk_lookup_type_video_work_extra", "qvsdk_ctx_response_video_work", normaliser::none},
    {"qvsdk_lookup_type_video_work_extra_chained", "qvsdk_ctx_response_video_work", normaliser::none},
    {"qvsdk_lookup_type_audio_work_tui", "qvsdk_ctx_response_audio_work", normaliser::none},
    {"qvsdk_lookup_type_audio_work_extra", "qvsdk_ctx_response_audio_work", normaliser::none},
    {"qvsdk_lookup_type_audio_work_extra_chained", "qvsdk_ctx_response_audio_work", normaliser::none},
};
// Both sizes come from the compiler, so adding or dropping a row changes the count with no second
// edit: 80 rows now give 80, and the valid indexes run from 0 to 79. The division has to follow
// the table in this file, because sizeof needs the complete array type, and a declaration with
// empty brackets does not carry the number of rows. constinit makes the compiler refuse an
// initialiser that would have to run at start-up, so code that runs before main already sees the
// full table and the right count.
constinit const size_t kResponseRowCount = sizeof kResponseRows / sizeof kResponseRows[0];

// Finds the row by comparing the whole name, so one search yields both the response context and
// the normaliser of a lookup type. The result points into the constant table itself: it stays
// valid for the life of the program, and the caller must not free it. Nothing writes to the table,
// so concurrent calls need no lock. NULL is the answer both for a NULL argument and for a name
// outside the table; a caller that has to tell the two apart must check its argument first, and
// must test the result before reading a field.
const response_row* response_row_find(const char* lookup_type) {
    // strcmp has undefined behaviour on a null pointer, so this test must come before the loop. An
    // empty string passes it, matches no row and ends in the same NULL answer after the full scan.
    if (lookup_type == nullptr) return nullptr;
    // The rows stand grouped by response context and not sorted by name (album_toc comes before
    // album_tui_chained, which comes before album_text), so a binary search would miss entries
    // unless the table were sorted first. A name that is not in the table costs one comparison per
    // row, 80 at present.
    for (size_t i = 0; i < kResponseRowCount; ++i) {
        // The comparison must cover the whole string, because some names are the beginning of
        // others. For "qvsdk_lookup_type_album_tui" the row at index 1,
        // "qvsdk_lookup_type_album_tui_chained", differs at the underscore after "tui", and the
        // scan goes on to index 6, whose normaliser is album_track_matched. A prefix match would
        // stop at index 1 and answer normaliser::none. Case and surrounding blanks count as
        // differences too. The first equal name wins, so a second row with the same name would
        // never be reached; each lookup type should keep a single row.
        if (std::strcmp(kResponseRows[i].lookup_type, lookup_type) == 0) return &kResponseRows[i];
    }
    // There is no default row: an unknown type gets neither a context nor normaliser::none, which
    // is a real entry for many types and so could not signal a miss.
    return nullptr;
}

}  // namespace sdkmgr
