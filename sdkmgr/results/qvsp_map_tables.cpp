// The response map's vocabulary: every context with its rows, the generic
// keys and the list-value rows. Generated once from the table text and
// reviewed; rows shared by several contexts are one named constant each.
// Checked against a separately extracted copy in tests/data.
#include "qvsp_map_tables.h"

namespace {

using row = qvsp_map_row_def;

// qvsdk_ctx_response_album
constexpr row kResponseAlbum_qvsdk_ctx_album_v_x{"qvsdk_ctx_album!", nullptr, nullptr, QVSP_MAP_HANDLER_ALBUM_CHILD};
// Without a path the answer rests wholly with the handler. Eighteen response contexts share this
// one constant, the submit context having nothing else; the video-clip response is the response
// context that leaves it out. A change here therefore reaches nearly every kind of response.
constexpr row kResponseAlbum_sdkmgr_val_response_code{"_sdkmgr_val_response_code", nullptr, nullptr, QVSP_MAP_HANDLER_RESPONSE_CODE};
// The dollar sign asks for the text of the MATCH_STATE child of the response element. The
// video-clip response lists this same row, so a new path has to suit both kinds of response.
constexpr row kResponseAlbum_sdkmgr_val_match_state{"_sdkmgr_val_match_state", "$MATCH_STATE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// In this form the range values sit together under a RANGE child. The album, track, suggestions
// and lyric responses share the three rows; the contributor, audio-work and video responses take
// the RANGE_START form further down. A new response context has to pick the set that fits its
// element layout.
constexpr row kResponseAlbum_qvsdk_val_rangestart{"qvsdk_val_rangestart", "RANGE/$START", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kResponseAlbum_qvsdk_val_rangeend{"qvsdk_val_rangeend", "RANGE/$END", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The overall count is COUNT under RANGE here but RANGE_TOTAL on the response itself in the other
// set, so the two forms differ in the name as well as in the nesting.
constexpr row kResponseAlbum_qvsdk_val_rangecount{"qvsdk_val_rangecount", "RANGE/$COUNT", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_response_track
constexpr row kResponseTrack_qvsdk_ctx_track_v_x{"qvsdk_ctx_track!", "TRACK", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_response_video_product
constexpr row kResponseVideoProduct_qvsdk_ctx_video_product_v_x{"qvsdk_ctx_video_product!", "DVD_SET", nullptr, QVSP_MAP_HANDLER_VIDEO_PRODUCT_CHILD};
// The flat form of the range keys, with no RANGE element in between. Seven response contexts use
// it: video product, contributor, audio work, video work, video object, video season and video
// series.
constexpr row kResponseVideoProduct_qvsdk_val_rangestart{"qvsdk_val_rangestart", "$RANGE_START", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kResponseVideoProduct_qvsdk_val_rangeend{"qvsdk_val_rangeend", "$RANGE_END", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The key says count while the element is called RANGE_TOTAL. Callers see the same key as in the
// album response, which is why the difference has to stay inside the row.
constexpr row kResponseVideoProduct_qvsdk_val_rangecount{"qvsdk_val_rangecount", "$RANGE_TOTAL", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_response_contributor
constexpr row kResponseContributor_qvsdk_ctx_contributor_v_x{"qvsdk_ctx_contributor!", "CONTRIBUTOR", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_response_audio_work
constexpr row kResponseAudioWork_qvsdk_ctx_audio_work_v_x{"qvsdk_ctx_audio_work!", "MEDIA_OBJECT[@TYPE=\"AUDIO_WORK\"]", nullptr, QVSP_MAP_HANDLER_MEDIA_OBJECT_CHILD};
// Here %ORD carries a TUI and not a position: with "123" the row selects the audio work whose
// TUI/$ID is "123". Both filters must hold, so a MEDIA_OBJECT of another TYPE with that TUI is
// passed over. The album and track contexts list the same row.
constexpr row kResponseAudioWork_qvsdk_ctx_audio_work_v_TUI{"qvsdk_ctx_audio_work!TUI", "MEDIA_OBJECT[@TYPE=\"AUDIO_WORK\"][TUI/$ID=%ORD]", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_response_video_work
constexpr row kResponseVideoWork_qvsdk_ctx_video_work_v_x{"qvsdk_ctx_video_work!", "MEDIA_OBJECT/AV_WORK", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_response_video_object
constexpr row kResponseVideoObject_qvsdk_ctx_video_season_v_x{"qvsdk_ctx_video_season!", "SEASON", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Reused by the video-series response and by the credit, video-work and video-season contexts. The
// path is relative, so in each of them SERIES has to be a direct child of the current element.
constexpr row kResponseVideoObject_qvsdk_ctx_video_series_v_x{"qvsdk_ctx_video_series!", "SERIES", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Same key and same path as the row of the video-product response, but with the default handler in
// place of the product one. The video-work, season and series contexts take this variant, so
// swapping the two constants would change how the child is made.
constexpr row kResponseVideoObject_qvsdk_ctx_video_product_v_x{"qvsdk_ctx_video_product!", "DVD_SET", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_response_suggestions
constexpr row kResponseSuggestions_qvsdk_val_suggestion_title{"qvsdk_val_suggestion_title", "SEARCH_MATCH/MATCH_LOCATOR[@RANK=%ORD]/MATCH_CONTEXT[@ELEMENT=\"TITLE\"]/$TEXT", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The type is a value of the locator itself, whereas title and text lie one level deeper in
// MATCH_CONTEXT. The ordinal is compared with RANK: ordinal 2 takes the locator marked RANK "2",
// wherever it stands among its siblings.
constexpr row kResponseSuggestions_qvsdk_val_suggestion_type{"qvsdk_val_suggestion_type", "SEARCH_MATCH/MATCH_LOCATOR[@RANK=%ORD]/$OBJECT_TYPE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Unlike the title row there is no ELEMENT filter, so text from a context of another element
// qualifies too. When the matching context is a TITLE, both keys can lead to the same text.
constexpr row kResponseSuggestions_qvsdk_val_suggestion_text{"qvsdk_val_suggestion_text", "SEARCH_MATCH/MATCH_LOCATOR[@RANK=%ORD]/MATCH_CONTEXT/$TEXT", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_response_lyric
constexpr row kResponseLyric_qvsdk_ctx_lyric_v_x{"qvsdk_ctx_lyric!", nullptr, nullptr, QVSP_MAP_HANDLER_LYRIC_CHILD};

// qvsdk_ctx_response_videoclip
constexpr row kResponseVideoclip_qvsdk_ctx_videoclip_v_x{"qvsdk_ctx_videoclip!", "MEDIA_OBJECT/VIDEO_CLIP", nullptr, QVSP_MAP_HANDLER_MEDIA_OBJECT_CHILD};

// _sdkmgr_ctx_responseworkorder
constexpr row kResponseworkorder_sdkmgr_ctx_workorder_v_x{"_sdkmgr_ctx_workorder!", "WORKORDER", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// _sdkmgr_ctx_responselink
constexpr row kResponselink_qvsdk_ctx_video_product_v_x{"qvsdk_ctx_video_product!", nullptr, nullptr, QVSP_MAP_HANDLER_VIDEO_PRODUCT_CHILD};
// The contributor response has a row with this key and the path CONTRIBUTOR; here there is no path
// and a handler of its own. The two are not interchangeable, although callers use one key for
// both.
constexpr row kResponselink_qvsdk_ctx_contributor_v_x{"qvsdk_ctx_contributor!", nullptr, nullptr, QVSP_MAP_HANDLER_CONTRIBUTOR_CHILD};
// No path again: in a link response the series is found by the handler, while the video-object
// response names SERIES as a plain child.
constexpr row kResponselink_qvsdk_ctx_video_series_v_x{"qvsdk_ctx_video_series!", nullptr, nullptr, QVSP_MAP_HANDLER_VIDEO_SERIES_CHILD};
// Follows the pattern of the series row above. The constant named for the video-object response
// gives the same key a path and the default handler, so take care which of the two a context
// lists.
constexpr row kResponselink_qvsdk_ctx_video_season_v_x{"qvsdk_ctx_video_season!", nullptr, nullptr, QVSP_MAP_HANDLER_VIDEO_SEASON_CHILD};
// The work is a direct AV_WORK child here, not one below MEDIA_OBJECT as in the video-work
// response. The credit, season and series contexts share the row because their elements hold the
// work in the same way.
constexpr row kResponselink_qvsdk_ctx_video_work_v_x{"qvsdk_ctx_video_work!", "AV_WORK", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Selects by the track's own ORD text and not by its place in the response. If a response carries
// just tracks 4 and 5, the ordinal 5 finds the second TRACK element. The album context lists this
// row as well.
constexpr row kResponselink_qvsdk_ctx_track_v_number{"qvsdk_ctx_track!number", "TRACK[$ORD=%ORD]", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// _sdkmgr_ctx_responselinkgenre
constexpr row kResponselinkgenre_qvsdk_ctx_xid_v_x{"qvsdk_ctx_xid!", "XID", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// _sdkmgr_ctx_responseidrelation
constexpr row kResponseidrelation_sdkmgr_ctx_idrelation_v_x{"_sdkmgr_ctx_idrelation!", "IDRELATION", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The part of the key after the exclamation mark narrows the same IDRELATION elements by their
// OBJECT_TYPE text. A product is written DVDCASE here, although the element for a product is
// DVD_SET elsewhere in the tables, so the two words must not be unified.
constexpr row kResponseidrelation_sdkmgr_ctx_idrelation_v_product{"_sdkmgr_ctx_idrelation!product", "IDRELATION[$OBJECT_TYPE='DVDCASE']", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// A work is recorded under the type MEDIA_OBJECT. The literal stands in single quotes, which
// spares the escaping that the double-quoted literals of other rows need.
constexpr row kResponseidrelation_sdkmgr_ctx_idrelation_v_work{"_sdkmgr_ctx_idrelation!work", "IDRELATION[$OBJECT_TYPE='MEDIA_OBJECT']", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// For this type and the two after it the key's suffix and the OBJECT_TYPE text are the same word
// apart from case. That is no general rule, as the product and work rows show.
constexpr row kResponseidrelation_sdkmgr_ctx_idrelation_v_contributor{"_sdkmgr_ctx_idrelation!contributor", "IDRELATION[$OBJECT_TYPE='CONTRIBUTOR']", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kResponseidrelation_sdkmgr_ctx_idrelation_v_series{"_sdkmgr_ctx_idrelation!series", "IDRELATION[$OBJECT_TYPE='SERIES']", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// As with the other typed rows, relations of other types are filtered out before one is chosen, so
// the first season relation may be a later IDRELATION element of the response.
constexpr row kResponseidrelation_sdkmgr_ctx_idrelation_v_season{"_sdkmgr_ctx_idrelation!season", "IDRELATION[$OBJECT_TYPE='SEASON']", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// _sdkmgr_ctx_idrelation
constexpr row kIdrelation_qvsdk_val_tui{"qvsdk_val_tui", "TUI/$ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The TAG lies beside the ID in one TUI element, and the two rows are listed together in twelve
// contexts. The video-clip context has its own pair, since its TUI sits one level deeper, so a
// change to this path must be weighed there too.
constexpr row kIdrelation_qvsdk_val_tui_tag{"qvsdk_val_tui_tag", "TUI/$TAG", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Reads the same OBJECT_TYPE text that the filtered child rows of the response compare with, so a
// child taken by the product suffix reports DVDCASE here.
constexpr row kIdrelation_sdkmgr_val_object_type{"_sdkmgr_val_object_type", "$OBJECT_TYPE", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// _sdkmgr_ctx_responseextra
constexpr row kResponseextra_qvsdk_ctx_album_v_x{"qvsdk_ctx_album!", "ALBUM", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The path equals that of the audio-work response, but the handler is the default one. The album
// and track contexts use this variant, while the response keeps the media-object handler.
constexpr row kResponseextra_qvsdk_ctx_audio_work_v_x{"qvsdk_ctx_audio_work!", "MEDIA_OBJECT[@TYPE=\"AUDIO_WORK\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// _sdkmgr_ctx_responselist
constexpr row kResponselist_qvsdk_ctx_list_v_x{"qvsdk_ctx_list!", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_CHILD};

// qvsdk_ctx_extdata
constexpr row kExtdata_sdkmgr_val_tui_type{"_sdkmgr_val_tui_type", "TUI/@TYPE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Here the revision is an attribute of the TUI element. The object contexts answer the same key
// from REV/$LEVEL, so the key alone does not tell where the text comes from; the context decides.
constexpr row kExtdata_sdkmgr_val_tui_rev{"_sdkmgr_val_tui_rev", "TUI/@REV", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The same attribute also answers the track-number key of this context. If the place of the
// ordinal changes, both rows have to follow.
constexpr row kExtdata_sdkmgr_val_tui_ord{"_sdkmgr_val_tui_ord", "TUI/@ORD", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Shared with the album context. The path is relative to the current element, so the extdata
// element and the album each need a TOC child of their own for the key to answer.
constexpr row kExtdata_qvsdk_val_toc_album{"qvsdk_val_toc_album", "$TOC", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Selects the FLAG by its NAME attribute and gives that flag's text. Without the filter a
// different flag of the element, such as the COMPILATION one read in the album context, could be
// picked up.
constexpr row kExtdata_sdkmgr_val_alb_workorders{"_sdkmgr_val_alb_workorders", "$FLAG[@NAME=\"REQUISITION_EXISTS\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// One row for the extdata and the album context; the track context does not offer the key.
constexpr row kExtdata_sdkmgr_val_match_type{"_sdkmgr_val_match_type", "$MATCH_TYPE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Listed next to the match type in the same two contexts, and like it read as plain text from a
// direct child.
constexpr row kExtdata_sdkmgr_val_lookup_type{"_sdkmgr_val_lookup_type", "$LOOKUP_TYPE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The handler builds the answer, as there is no path to read. Twelve contexts list the row, and
// the generic-key table gives TUI as the path for this key, so the two entries belong together
// when the key is altered.
constexpr row kExtdata_qvsdk_val_productid{"qvsdk_val_productid", nullptr, nullptr, QVSP_MAP_HANDLER_PRODUCTID};
// Listed in eleven contexts: those of the product id except the video clip. The discover-seed row
// of the album uses the same handler, so the handler has to tell the two requests apart by their
// keys.
constexpr row kExtdata_qvsdk_val_extdata{"qvsdk_val_extdata", nullptr, nullptr, QVSP_MAP_HANDLER_EXTDATA_VALUE};
// In this context the track number is an attribute of the TUI, while the track context reads $ORD
// and the work order reads $TRACK_NUM. One public key thus has three sources, one for each kind of
// element.
constexpr row kExtdata_qvsdk_val_tracknumber{"qvsdk_val_tracknumber", "TUI/@ORD", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kExtdata_qvsdk_val_track_matched{"qvsdk_val_track_matched", nullptr, nullptr, QVSP_MAP_HANDLER_DEFAULT};

// _sdkmgr_ctx_title
constexpr row kTitle_qvsdk_val_title_display{"qvsdk_val_title_display", "$DISPLAY", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The current element is the TITLE itself, so the path begins at its children. The album context
// answers the same key with a TITLE step in front.
constexpr row kTitle_qvsdk_val_title_sortable{"qvsdk_val_title_sortable", "$SORTABLE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Stays out of the name context, as do the display and sortable rows before it. From the phonetic
// row onwards the rows are shared with that context, because NAME and TITLE carry the same extra
// data.
constexpr row kTitle_qvsdk_val_title_prefix{"qvsdk_val_title_prefix", "$PREFIX", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The ordinal stands in parentheses, which picks by position: ordinal 2 asks for the second
// PHONETIC child. Rows with %ORD inside square brackets compare it with a value instead.
constexpr row kTitle_qvsdk_val_phonetic{"qvsdk_val_phonetic", "$PHONETIC(%ORD)", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Uses the same position as the row above, so text and source for one ordinal come from one
// PHONETIC element. If one of the two paths changed its way of counting, the pairs would drift
// apart.
constexpr row kTitle_qvsdk_val_phonetic_src{"qvsdk_val_phonetic_src", "PHONETIC(%ORD)/@DATASOURCE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// An attribute of the current element, with no step before it. Since the name context shares the
// row, it gives the language of a NAME there and of a TITLE here.
constexpr row kTitle_qvsdk_val_lang{"qvsdk_val_lang", "@LANG", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Gives the TYPE that the child rows filter on, such as "alternate" or "orv". A title reached
// through the official suffix may have no TYPE at all, and then there is nothing to read.
constexpr row kTitle_qvsdk_val_type{"qvsdk_val_type", "@TYPE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The keys ending in gen read the TRANSCRIPTION elements directly by position. The keys without
// that suffix carry no path and go through the transcription handler, so a plain path edit here
// leaves those untouched.
constexpr row kTitle_qvsdk_val_transcription_v_gen{"qvsdk_val_transcription!gen", "$TRANSCRIPTION(%ORD)", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The language of the nth transcription is its SPOKEN_ID attribute. The position has to agree with
// the gen text row above, so that both speak of the same element.
constexpr row kTitle_qvsdk_val_transcription_lang_v_gen{"qvsdk_val_transcription_lang!gen", "TRANSCRIPTION(%ORD)/@SPOKEN_ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// This key spells its suffix with an underscore, not with an exclamation mark like its neighbours.
// Key lookups depend on the exact text, so the difference must be kept.
constexpr row kTitle_qvsdk_val_transc_foreign_gen{"qvsdk_val_transc_foreign_gen", "TRANSCRIPTION(%ORD)/@FOREIGN_LANG", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Completes the direct reads: for ordinal 1, text, spoken language, foreign-language mark and
// mispronunciation mark all come from TRANSCRIPTION(1).
constexpr row kTitle_qvsdk_val_is_mispronunciation_v_gen{"qvsdk_val_is_mispronunciation!gen", "TRANSCRIPTION(%ORD)/@MISPRONUNCIATION", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// This and the six rows after it name one handler and no path. They differ in nothing but the key,
// so the handler has to read the key to know which part of the transcription is wanted.
constexpr row kTitle_qvsdk_val_transcription{"qvsdk_val_transcription", nullptr, nullptr, QVSP_MAP_HANDLER_TRANSCRIPTION_VALUE};
// Same public key as in the lexovo data context, where a different handler answers it. The request
// therefore depends on the kind of element the caller holds.
constexpr row kTitle_qvsdk_val_transcription_lang{"qvsdk_val_transcription_lang", nullptr, nullptr, QVSP_MAP_HANDLER_TRANSCRIPTION_VALUE};
// The suffix makes this a separate key from the plain language row above, though both share the
// handler. Removing one does not redirect its callers to the other.
constexpr row kTitle_qvsdk_val_transcription_lang_v_qvsp{"qvsdk_val_transcription_lang!qvsp", nullptr, nullptr, QVSP_MAP_HANDLER_TRANSCRIPTION_VALUE};
constexpr row kTitle_qvsdk_val_is_origin_lang{"qvsdk_val_is_origin_lang", nullptr, nullptr, QVSP_MAP_HANDLER_TRANSCRIPTION_VALUE};
// The gen variant of this key reads the MISPRONUNCIATION attribute by position; without the suffix
// the handler decides which transcription is meant.
constexpr row kTitle_qvsdk_val_is_mispronunciation{"qvsdk_val_is_mispronunciation", nullptr, nullptr, QVSP_MAP_HANDLER_TRANSCRIPTION_VALUE};
constexpr row kTitle_qvsdk_val_is_mapped{"qvsdk_val_is_mapped", nullptr, nullptr, QVSP_MAP_HANDLER_TRANSCRIPTION_VALUE};
// Last of the shared block. The name context lists it too, so a new transcription key has to be
// added to both arrays and both counts in the context table.
constexpr row kTitle_qvsdk_val_mapped_from{"qvsdk_val_mapped_from", nullptr, nullptr, QVSP_MAP_HANDLER_TRANSCRIPTION_VALUE};

// qvsdk_ctx_album
constexpr row kAlbum_sdkmgr_val_tui_type{"_sdkmgr_val_tui_type", nullptr, nullptr, QVSP_MAP_HANDLER_TUI_TYPE};
// The revision is the LEVEL below REV, not the REV attribute of the TUI that the extdata context
// reads. Nine object contexts share the row; the track context does not list it, and the video
// clip has a deeper path of its own.
constexpr row kAlbum_sdkmgr_val_tui_rev{"_sdkmgr_val_tui_rev", "REV/$LEVEL", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Taken from the same REV element as the level, so the two describe one revision. They are listed
// side by side in the same nine contexts.
constexpr row kAlbum_sdkmgr_val_tui_rev_tag{"_sdkmgr_val_tui_rev_tag", "REV/$TAG", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Goes to the handler of the extdata value, without a path. Album, track and audio work offer the
// key; the video contexts do not.
constexpr row kAlbum_qvsdk_val_discoverseed{"qvsdk_val_discoverseed", nullptr, nullptr, QVSP_MAP_HANDLER_EXTDATA_VALUE};
// For an album out of the matched-album finder this is the mark that the finder writes: "1" when
// the response's CODE is "10001", else "0". Seven further contexts list the row and read a
// FULL_RESULT child of their own elements.
constexpr row kAlbum_qvsdk_val_full_result{"qvsdk_val_full_result", "$FULL_RESULT", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kAlbum_qvsdk_val_txtmatchscore{"qvsdk_val_txtmatchscore", nullptr, nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Compares each track's ORD with the TRACK_MATCHED text that the matched-album finder put on the
// album, hence the leading slash: the value lies on the album and not on the track under test.
// With TRACK_MATCHED "3" the track whose ORD is "3" is chosen; an album without the mark gives
// none.
constexpr row kAlbum_qvsdk_ctx_track_v_matching{"qvsdk_ctx_track!matching", "TRACK[$ORD=/$TRACK_MATCHED(%ORD)]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Takes credits that have a PARTICIPATION or a ROLE child. The artist rows below use the negated
// filter, so the two sets never overlap: a credit with neither child is the main artist and does
// not appear here.
constexpr row kAlbum_qvsdk_ctx_credit_v_x{"qvsdk_ctx_credit!", "CREDIT[PARTICIPATION|ROLE]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// %ORD holds the text of the credit's ID attribute, not a count. The lyric context lists this row
// too, although it has its own filter for the plain credit key.
constexpr row kAlbum_qvsdk_ctx_credit_v_id{"qvsdk_ctx_credit!id", "CREDIT[@ID=%ORD]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// No filter, so the main artist's credit is included. With credits A (no role), B and C (with
// roles), the first match is A here but B under the plain key, and positions from one key must not
// be used with the other.
constexpr row kAlbum_qvsdk_ctx_credit_v_gen{"qvsdk_ctx_credit!gen", "CREDIT", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Accepts a title without a TYPE as well as one marked "official"; the inner brackets group the
// two conditions around the bar. Both forms have to be allowed for, since an absent attribute
// would fail a plain comparison.
constexpr row kAlbum_sdkmgr_ctx_title_v_off{"_sdkmgr_ctx_title!off", "TITLE[[!@TYPE]|[@TYPE=\"official\"]]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Needs an explicit TYPE, so untyped titles are left to the official row.
constexpr row kAlbum_sdkmgr_ctx_title_v_alt{"_sdkmgr_ctx_title!alt", "TITLE[@TYPE=\"alternate\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The three suffixes sort titles by TYPE, and one title satisfies at most one of them. Titles of
// other types, such as the "tls" one read below, are reached by none of the three.
constexpr row kAlbum_sdkmgr_ctx_title_v_orv{"_sdkmgr_ctx_title!orv", "TITLE[@TYPE=\"orv\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Ten contexts share this child row. It has no path, and the generic-key table names TUI for the
// key, which is where the extdata rows find their TYPE, REV and ORD attributes.
constexpr row kAlbum_qvsdk_ctx_extdata_v_x{"qvsdk_ctx_extdata!", nullptr, nullptr, QVSP_MAP_HANDLER_EXTDATA_CHILD};
// The two filters apply together: a content XID of type "biography" or a cover from another source
// does not qualify. The plain xid key has no filter and reaches them all.
constexpr row kAlbum_qvsdk_ctx_xid_v_cover{"qvsdk_ctx_xid!cover", "XID[@DATASOURCE=\"qv-content\"][@DATATYPE=\"cover\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kAlbum_qvsdk_ctx_audio_work_v_track_matched{"qvsdk_ctx_audio_work!track_matched", "rkwtodo", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Album only; the track context lists no such key.
constexpr row kAlbum_sdkmgr_val_lookup_lang{"_sdkmgr_val_lookup_lang", "$LOOKUP_LANG", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Reads IDENT one level down, inside MATCH_BLOCKS, while the position rows that follow read a
// direct child. The video-clip context shares all three.
constexpr row kAlbum_sdkmgr_val_media_matchblock{"_sdkmgr_val_media_matchblock", "MATCH_BLOCKS/$IDENT", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Gives the position as written, in whatever unit the element states, so a reader needs the units
// row as well. The millisecond value that the matched-album finder computes has a separate key
// further down.
constexpr row kAlbum_sdkmgr_val_media_matchpos{"_sdkmgr_val_media_matchpos", "$POSITION", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Belongs to the position row: POSITION "125" with UNITS "ds" is the pair that the finder would
// turn into 12500. Nothing is converted in the row itself.
constexpr row kAlbum_sdkmgr_val_media_matchposu{"_sdkmgr_val_media_matchposu", "$POSITION/@UNITS", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Requires that TYPE be absent. This is narrower than the official child row, which also takes
// TYPE "official", so an album whose one title is marked that way answers through the child and
// not through this key.
constexpr row kAlbum_qvsdk_val_title_display{"qvsdk_val_title_display", "TITLE[!@TYPE]/$DISPLAY", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Uses the same untyped filter as the display row, so that display, sortable form and prefix come
// from the same kind of title. The track context shares all of them.
constexpr row kAlbum_qvsdk_val_title_sortable{"qvsdk_val_title_sortable", "TITLE[!@TYPE]/$SORTABLE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kAlbum_qvsdk_val_title_prefix{"qvsdk_val_title_prefix", "TITLE[!@TYPE]/$PREFIX", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Reads the display text of the title typed "tls", which the untyped rows above exclude by their
// filter.
constexpr row kAlbum_qvsdk_val_title_tls{"qvsdk_val_title_tls", "TITLE[@TYPE=\"tls\"]/$DISPLAY", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The filter is on the PHONETIC element and none is on the TITLE, so a reading from that source is
// found under a title of any type.
constexpr row kAlbum_qvsdk_val_title_aimyomi{"qvsdk_val_title_aimyomi", "TITLE/$PHONETIC[@DATASOURCE=\"aim-yomi\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Picks the credit with neither PARTICIPATION nor ROLE, then a NAME that is untyped or "official".
// Dropping the first filter would let a producer or performer stand in for the main artist. Album,
// track and lyric contexts share the row.
constexpr row kAlbum_qvsdk_val_artist{"qvsdk_val_artist", "CREDIT[![PARTICIPATION|ROLE]]/NAME[[!@TYPE]|[@TYPE=\"official\"]]/$DISPLAY", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The language is an attribute of the DISPLAY element, one level below NAME. The regional rows
// look at LANG on the NAME instead, so the two attributes should not be mixed up.
constexpr row kAlbum_qvsdk_val_artist_lang{"qvsdk_val_artist_lang", "CREDIT[![PARTICIPATION|ROLE]]/NAME[[!@TYPE]|[@TYPE=\"official\"]]/$DISPLAY/@LANG", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Keeps both filters of the artist row, so the sortable form belongs to the same name as the
// display text. All six artist rows must be changed together if the choice of name changes.
constexpr row kAlbum_qvsdk_val_artist_sortable{"qvsdk_val_artist_sortable", "CREDIT[![PARTICIPATION|ROLE]]/NAME[[!@TYPE]|[@TYPE=\"official\"]]/$SORTABLE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kAlbum_qvsdk_val_artist_prefix{"qvsdk_val_artist_prefix", "CREDIT[![PARTICIPATION|ROLE]]/NAME[[!@TYPE]|[@TYPE=\"official\"]]/$PREFIX", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Family and given name are separate children of the same NAME. A name that lacks them, as a
// band's may, leaves the key without an answer while the display row still works.
constexpr row kAlbum_qvsdk_val_artist_family{"qvsdk_val_artist_family", "CREDIT[![PARTICIPATION|ROLE]]/NAME[[!@TYPE]|[@TYPE=\"official\"]]/$FAMILY", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kAlbum_qvsdk_val_artist_given{"qvsdk_val_artist_given", "CREDIT[![PARTICIPATION|ROLE]]/NAME[[!@TYPE]|[@TYPE=\"official\"]]/$GIVEN", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The path stops at the NAME element and the third field says which text to take below it. %LANG
// has to be bound by the handler before the path can match, and the TYPE must be "orv", so
// official names never qualify here.
constexpr row kAlbum_qvsdk_val_artist_reg{"qvsdk_val_artist_reg", "CREDIT[![PARTICIPATION|ROLE]]/NAME[@LANG=%LANG][@TYPE=\"orv\"]", "$DISPLAY", QVSP_MAP_HANDLER_REGIONAL_NAME};
// Same path as the row above, with no text field, because this key wants the language of the name
// and not its text. The two paths must stay equal, or text and language could describe different
// names.
constexpr row kAlbum_qvsdk_val_artist_reglang{"qvsdk_val_artist_reglang", "CREDIT[![PARTICIPATION|ROLE]]/NAME[@LANG=%LANG][@TYPE=\"orv\"]", nullptr, QVSP_MAP_HANDLER_REGIONAL_NAME_LANGUAGE};
// DATE elements are told apart by TYPE: "album" here and "release" in the next row. An album may
// carry both, and the keys then give different dates.
constexpr row kAlbum_qvsdk_val_date{"qvsdk_val_date", "$DATE[@TYPE=\"album\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Also listed by the track, video-product and video-feature contexts, unlike the album date, which
// stops at album and track.
constexpr row kAlbum_qvsdk_val_daterel{"qvsdk_val_daterel", "$DATE[@TYPE=\"release\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kAlbum_qvsdk_val_albumlabel{"qvsdk_val_albumlabel", "$LABEL", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The size of the set; the row after it gives this disc's place in it. For the second disc of
// three the two keys read "3" and "2".
constexpr row kAlbum_qvsdk_val_albumtotalset{"qvsdk_val_albumtotalset", "$TOTAL_IN_SET", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kAlbum_qvsdk_val_albumdiscset{"qvsdk_val_albumdiscset", "$DISC_IN_SET", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// A FLAG is found by its NAME attribute, so the order of flags does not matter. The answer is the
// flag's own text, and an album without that flag has no value for the key.
constexpr row kAlbum_qvsdk_val_albumcompflag{"qvsdk_val_albumcompflag", "$FLAG[@NAME=\"COMPILATION\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Works like the compilation flag, with a different NAME. New flags fit the same pattern.
constexpr row kAlbum_qvsdk_val_classical_data{"qvsdk_val_classical_data", "$FLAG[@NAME=\"CMI\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The ordinal is stored as the response wrote it, so that it can be compared with the tracks' ORD
// texts. The finder leaves it out when the ordinal is missing, is zero or begins with no digit.
constexpr row kAlbum_qvsdk_val_track_matched{"qvsdk_val_track_matched", "$TRACK_MATCHED", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Set by the matched-album finder in milliseconds: a locator position of "30" in "ds" is stored as
// "3000". A missing value means zero, no position or a unit the finder does not know.
constexpr row kAlbum_qvsdk_val_track_matched_pos{"qvsdk_val_track_matched_pos", "$TRACK_MATCHED_POSITION", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The count that the album states about itself. It need not equal the number of TRACK children,
// since a response may carry just some of them.
constexpr row kAlbum_qvsdk_val_albumtrackcnt{"qvsdk_val_albumtrackcnt", "$TRACK_CNT", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Has its own handler although it has a path. The internal key four rows down has the identical
// path with the default handler, so the plain text remains available there.
constexpr row kAlbum_qvsdk_val_xid_val{"qvsdk_val_xid_val", "XID(%ORD)/$IDSTR", nullptr, QVSP_MAP_HANDLER_XID_VALUE};
// Value, source, type and vendor all use the position (%ORD), so that one ordinal describes one
// XID. Eight contexts share these rows, and a different way of counting in one of them would mix
// up the data of separate XIDs.
constexpr row kAlbum_qvsdk_val_xid_source{"qvsdk_val_xid_source", "XID(%ORD)/@DATASOURCE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kAlbum_qvsdk_val_xid_type{"qvsdk_val_xid_type", "XID(%ORD)/@DATATYPE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Completes the description of the nth XID; for ordinal 2 the row reads the VENDOR attribute of
// XID(2). The xid context offers the same data without an ordinal, once a single XID has been
// chosen.
constexpr row kAlbum_qvsdk_val_xid_vendor{"qvsdk_val_xid_vendor", "XID(%ORD)/@VENDOR", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Same IDSTR as the public key above, but with the default handler.
constexpr row kAlbum_sdkmgr_val_xid{"_sdkmgr_val_xid", "XID(%ORD)/$IDSTR", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The TOKEN is a text child beside IDSTR, not an attribute like source, type and vendor. It uses
// the same position as the other XID rows.
constexpr row kAlbum_sdkmgr_val_xid_token{"_sdkmgr_val_xid_token", "XID(%ORD)/$TOKEN", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kAlbum_qvsdk_val_link_qvcoverart{"qvsdk_val_link_qvcoverart", "XID[@DATASOURCE=\"qv-content\"][@DATATYPE=\"cover\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kAlbum_qvsdk_val_link_qvbiography{"qvsdk_val_link_qvbiography", "XID[@DATASOURCE=\"qv-content\"][@DATATYPE=\"biography\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Title and artist containers share one handler and have no path, so the suffix of the key tells
// the handler which of the two to build. The track context lists both rows as well.
constexpr row kAlbum_qvsdk_ctx_lexovo_container_v_title{"qvsdk_ctx_lexovo_container!title", nullptr, nullptr, QVSP_MAP_HANDLER_LEXOVO_CONTAINER_CHILD};
// The counterpart for the artist. From the container a caller goes on to the official, alternate
// or regional data, each of which has its own handler.
constexpr row kAlbum_qvsdk_ctx_lexovo_container_v_artist{"qvsdk_ctx_lexovo_container!artist", nullptr, nullptr, QVSP_MAP_HANDLER_LEXOVO_CONTAINER_CHILD};
constexpr row kAlbum_sdkmgr_val_certifier{"_sdkmgr_val_certifier", "CERTIFIER/$DISPLAY", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The LEVEL comes from the same CERTIFIER element as the display text of the row before it.
constexpr row kAlbum_sdkmgr_val_certifierlvl{"_sdkmgr_val_certifierlvl", "CERTIFIER/$LEVEL", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Gives the type id with no filter on DESCRIPTOR. Which kind of descriptor is meant must be read
// from this value first; the item id in the next row means nothing without it.
constexpr row kAlbum_sdkmgr_descriptor_typeid{"_sdkmgr_descriptor_typeid", "DESCRIPTOR/DESCRIPTOR_TYPE/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// An item id is unique just within its descriptor type. Rows that want a certain type therefore
// filter on DESCRIPTOR_TYPE/@ID, as the next row does with "19".
constexpr row kAlbum_sdkmgr_descriptor_itemid{"_sdkmgr_descriptor_itemid", "DESCRIPTOR/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The filter tests the id of the descriptor's type, while the path then reads the id of its item:
// two different numbers. The result passes through a handler of its own and not through the
// default read.
constexpr row kAlbum_sdkmgr_album_oar{"_sdkmgr_album_oar", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"19\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_ALBUM_TYPE};
// The ordinal runs over four groups of genres in turn, with version-1 ids mapped to version 2,
// which no single path can express. The genre texts of the album and track contexts start from
// this id, so its order decides which genre they show for an ordinal.
constexpr row kAlbum_sdkmgr_val_list_genre_id{"_sdkmgr_val_list_genre_id", nullptr, nullptr, QVSP_MAP_HANDLER_GENRE_ID};
// The list-value table supplies the rest: for an album the raw id comes from the genre-id key and
// is looked up in list_type_genres at level 2. Nine contexts share this row; the video ones and
// the contributor go to list_type_genres_video through the video genre id.
constexpr row kAlbum_qvsdk_val_list_genre{"qvsdk_val_list_genre", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Same raw id and same list as the genre row, but at level 1. The choice between the music and the
// video list depends on the context in the same way.
constexpr row kAlbum_qvsdk_val_list_genremeta{"qvsdk_val_list_genremeta", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Level 3, the deepest of the genre levels used here. The three rows differ in nothing but that
// number, so for one ordinal they speak of the same genre id.
constexpr row kAlbum_qvsdk_val_list_genremicro{"qvsdk_val_list_genremicro", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Its list-value entries match those of the genremeta key in raw id, list and level 1. The key is
// what separates the two answers, so the resolving code must look at it.
constexpr row kAlbum_sdkmgr_val_genremeta_id{"_sdkmgr_val_genremeta_id", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Reads the primary version-1 id as the response has it, without the mapping to version 2 that the
// plain genre-id key applies. A caller must not mix ids from the two keys.
constexpr row kAlbum_sdkmgr_val_list_genre_id_v_v1prim{"_sdkmgr_val_list_genre_id!v1prim", "GENRE[@PRIMARY=\"Y\"][@VERSION=\"1\"]/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The same filter for version 2. A genre needs both PRIMARY "Y" and VERSION "2"; other genres of
// version 2 are reached through the ordinal of the plain key.
constexpr row kAlbum_sdkmgr_val_list_genre_id_v_v2prim{"_sdkmgr_val_list_genre_id!v2prim", "GENRE[@PRIMARY=\"Y\"][@VERSION=\"2\"]/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The raw id behind the display text of the package language. The video-product context shares
// this row and the two that follow.
constexpr row kAlbum_sdkmgr_val_list_language_id{"_sdkmgr_val_list_language_id", "PKG_LANG/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Same attribute as the row above, sent through the language-code handler. The id stays available
// under the internal key, which the list lookup needs.
constexpr row kAlbum_qvsdk_val_pkglang{"qvsdk_val_pkglang", "PKG_LANG/@ID", nullptr, QVSP_MAP_HANDLER_LANGUAGE_CODE};
// Resolved through list_type_languages at level 0, from the id two rows up. If that list is not
// loaded for the locale, the id and the code remain as the keys that do not depend on it.
constexpr row kAlbum_qvsdk_val_pkglang_display{"qvsdk_val_pkglang_display", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Taken from ARTIST_TYPE under the main artist's credit. The credit context answers the same key
// from a descriptor, which works because the list lookup asks for the key and not for a path.
constexpr row kAlbum_sdkmgr_val_list_artist_type_id{"_sdkmgr_val_list_artist_type_id", "CREDIT[![PARTICIPATION|ROLE]]/ARTIST_TYPE/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// One row for album, track and credit. In each the list-value table asks for the artist-type id
// key, and the current context supplies its own path for it, so this row needs no variant.
constexpr row kAlbum_qvsdk_val_list_arttype{"qvsdk_val_list_arttype", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Uses the same credit filter as the artist rows, so the origin belongs to the main artist and not
// to a performer or producer.
constexpr row kAlbum_sdkmgr_val_list_origin_id{"_sdkmgr_val_list_origin_id", "CREDIT[![PARTICIPATION|ROLE]]/ORIGIN/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Looked up in list_type_origins, the same list that serves the origin key of tracks and works.
// The difference lies in the raw id: here it comes from the artist's credit, there from a
// descriptor.
constexpr row kAlbum_qvsdk_val_list_artorg{"qvsdk_val_list_artorg", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// ERA is restricted to PRIMARY "Y", a filter that ORIGIN and ARTIST_TYPE do not have. A credit
// with several eras thus gives a single defined answer.
constexpr row kAlbum_sdkmgr_val_list_era_id{"_sdkmgr_val_list_era_id", "CREDIT[![PARTICIPATION|ROLE]]/ERA[@PRIMARY=\"Y\"]/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Takes its raw id from the primary era above and looks it up in list_type_eras at level 0, the
// list that the descriptor era also uses.
constexpr row kAlbum_qvsdk_val_list_artera{"qvsdk_val_list_artera", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// The filter on DATASOURCE tells this reading from the "aim-betsumei" one in the next row. There
// is no TYPE filter on NAME, so the reading may hang on any of the main artist's names.
constexpr row kAlbum_qvsdk_val_art_aimyomi{"qvsdk_val_art_aimyomi", "CREDIT[![PARTICIPATION|ROLE]]/NAME/$PHONETIC[@DATASOURCE=\"aim-yomi\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kAlbum_qvsdk_val_art_aimbetsumei{"qvsdk_val_art_aimbetsumei", "CREDIT[![PARTICIPATION|ROLE]]/NAME/$PHONETIC[@DATASOURCE=\"aim-betsumei\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kAlbum_sdkmgr_val_lookup_cnt{"_sdkmgr_val_lookup_cnt", nullptr, nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_track
constexpr row kTrack_qvsdk_val_tracknumber{"qvsdk_val_tracknumber", "$ORD", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Descriptors are all of one shape and are told apart by their type id, here "3". A descriptor of
// type 3 with item 42 answers "42"; one of type 4 is the tempo and is passed over.
constexpr row kTrack_sdkmgr_val_list_mood_id{"_sdkmgr_val_list_mood_id", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"3\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The DATA text of the same mood descriptor. The id row beside it leads to the mood list, whereas
// this one is read as it stands.
constexpr row kTrack_sdkmgr_val_list_mood_data{"_sdkmgr_val_list_mood_data", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"3\"]/$DATA", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Resolved through list_type_moods at level 1 from the mood id above.
constexpr row kTrack_qvsdk_val_moodcat{"qvsdk_val_moodcat", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Level 2 of the same list, so the pair gives a category and the finer mood inside it for one id.
constexpr row kTrack_qvsdk_val_moodsub{"qvsdk_val_moodsub", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Type "6" is the origin descriptor. Seven contexts share the row: track, credit, audio work,
// video work, season, series and contributor. Changing the type id would move all of them at once.
constexpr row kTrack_sdkmgr_val_desc_origin_id{"_sdkmgr_val_desc_origin_id", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"6\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Level 0 of list_type_origins, with the descriptor's id as input. For a track this can differ
// from the artist's origin, which is read from the credit under another key.
constexpr row kTrack_qvsdk_val_list_origin{"qvsdk_val_list_origin", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Type "7" is the era descriptor. Track, credit and audio work list it; the video contexts have
// the origin pair without the era pair.
constexpr row kTrack_sdkmgr_val_desc_era_id{"_sdkmgr_val_desc_era_id", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"7\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Uses list_type_eras like the artist era, but starts from the id of this element's own
// descriptor.
constexpr row kTrack_qvsdk_val_desc_era{"qvsdk_val_desc_era", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Reads a VALUE and not an item id, since the descriptor of type "4" carries a measured number.
// The three tempo texts below start from this number.
constexpr row kTrack_sdkmgr_val_list_tempo_value{"_sdkmgr_val_list_tempo_value", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"4\"]/$VALUE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Further DATA of the tempo descriptor, independent of the lists. The list-value entries for tempo
// name the VALUE key and do not touch this one.
constexpr row kTrack_sdkmgr_val_list_tempo_data{"_sdkmgr_val_list_tempo_data", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"4\"]/$DATA", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Level 1 of list_type_tempos. The three tempo rows look up one and the same number and differ in
// the level, from the broadest range to the narrowest.
constexpr row kTrack_qvsdk_val_tempometa{"qvsdk_val_tempometa", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Level 2 for the same number, one step finer than the row above.
constexpr row kTrack_qvsdk_val_temposub{"qvsdk_val_temposub", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Level 3. As all three keys share a raw value, a track without a tempo VALUE has none of the
// three texts.
constexpr row kTrack_qvsdk_val_tempomicro{"qvsdk_val_tempomicro", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
constexpr row kTrack_qvsdk_val_link_qvlyrics{"qvsdk_val_link_qvlyrics", "XID[@DATASOURCE=\"qv-content\"][@DATATYPE=\"lyrics\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// _sdkmgr_ctx_name
constexpr row kName_qvsdk_val_name{"qvsdk_val_name", "$DISPLAY", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The current element is the NAME, so the paths need neither credit nor type filter. That choice
// was made earlier, by the suffix of the name child.
constexpr row kName_qvsdk_val_name_sortable{"qvsdk_val_name_sortable", "$SORTABLE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kName_qvsdk_val_name_prefix{"qvsdk_val_name_prefix", "$PREFIX", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kName_qvsdk_val_name_family{"qvsdk_val_name_family", "$FAMILY", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Has the same key as in the credit and contributor contexts, where the path must first pick an
// official NAME. A caller who wants the given name of an alternate name has to go through the name
// child.
constexpr row kName_qvsdk_val_name_given{"qvsdk_val_name_given", "$GIVEN", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_credit
constexpr row kCredit_qvsdk_val_name{"qvsdk_val_name", "NAME[[!@TYPE]|[@TYPE=\"official\"]]/$DISPLAY", nullptr, QVSP_MAP_HANDLER_CREDIT_NAME};
// The language handler differs from that of the other name keys, because an attribute is wanted
// and not a text. The LANG is that of the DISPLAY element of the official name.
constexpr row kCredit_qvsdk_val_name_language{"qvsdk_val_name_language", "NAME[[!@TYPE]|[@TYPE=\"official\"]]/$DISPLAY/@LANG", nullptr, QVSP_MAP_HANDLER_CREDIT_NAME_LANGUAGE};
// The five plain name keys of a credit share one special handler, while the contributor context
// has the same paths with the default one. Paths copied between the two contexts need the handler
// checked as well.
constexpr row kCredit_qvsdk_val_name_sortable{"qvsdk_val_name_sortable", "NAME[[!@TYPE]|[@TYPE=\"official\"]]/$SORTABLE", nullptr, QVSP_MAP_HANDLER_CREDIT_NAME};
constexpr row kCredit_qvsdk_val_name_prefix{"qvsdk_val_name_prefix", "NAME[[!@TYPE]|[@TYPE=\"official\"]]/$PREFIX", nullptr, QVSP_MAP_HANDLER_CREDIT_NAME};
// The filter for an untyped or "official" NAME is the same in all the plain name rows, so family
// and given name come from the name that the display key shows.
constexpr row kCredit_qvsdk_val_name_family{"qvsdk_val_name_family", "NAME[[!@TYPE]|[@TYPE=\"official\"]]/$FAMILY", nullptr, QVSP_MAP_HANDLER_CREDIT_NAME};
constexpr row kCredit_qvsdk_val_name_given{"qvsdk_val_name_given", "NAME[[!@TYPE]|[@TYPE=\"official\"]]/$GIVEN", nullptr, QVSP_MAP_HANDLER_CREDIT_NAME};
// Like the regional artist row, but the path starts at the NAME, since the current element is
// already the credit. The path finds the name and the third field, $DISPLAY, picks its text.
constexpr row kCredit_qvsdk_val_name_reg{"qvsdk_val_name_reg", "NAME[@LANG=%LANG][@TYPE=\"orv\"]", "$DISPLAY", QVSP_MAP_HANDLER_CREDIT_REGIONAL_NAME};
// Keeps the path of the row above and has no text field, because the language of the chosen name
// is the answer.
constexpr row kCredit_qvsdk_val_name_reglang{"qvsdk_val_name_reglang", "NAME[@LANG=%LANG][@TYPE=\"orv\"]", nullptr, QVSP_MAP_HANDLER_CREDIT_REGIONAL_NAME_LANGUAGE};
// Gives the whole NAME element as a child, from which the name context reads its texts, readings
// and transcriptions. The filter is that of the plain name keys above.
constexpr row kCredit_sdkmgr_ctx_name_v_off{"_sdkmgr_ctx_name!off", "NAME[[!@TYPE]|[@TYPE=\"official\"]]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// An explicit TYPE is needed, so official and untyped names stay out.
constexpr row kCredit_sdkmgr_ctx_name_v_alt{"_sdkmgr_ctx_name!alt", "NAME[@TYPE=\"alternate\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The regional names as children, in any language. The regional value key above differs in asking
// for one language through %LANG.
constexpr row kCredit_sdkmgr_ctx_name_v_orv{"_sdkmgr_ctx_name!orv", "NAME[@TYPE=\"orv\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Reads the ID of whichever of the two children is there. Participation ids in the family table
// run from 2 to 154 and role ids from 15941 to 15972, so the number itself shows which kind it
// was. The contributor context shares the row.
constexpr row kCredit_qvsdk_val_list_role_id{"qvsdk_val_list_role_id", "PARTICIPATION|ROLE/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Resolved at level 2 from the role id. In a contributor context the list is
// list_type_contributors, elsewhere list_type_roles, although the row is the same.
constexpr row kCredit_qvsdk_val_role{"qvsdk_val_role", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Level 1 of the same list as the role, so it names the group to which the role belongs.
constexpr row kCredit_qvsdk_val_role_cat{"qvsdk_val_role_cat", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// For a credit the genre is a descriptor of type "5" and not a GENRE element, so the default
// handler suffices. The audio-work context lists this row too, and its genre texts start from
// here.
constexpr row kCredit_sdkmgr_val_list_genre_id{"_sdkmgr_val_list_genre_id", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"5\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Replaces the ARTIST_TYPE path of the album for the same key. The artist-type text row is shared,
// and it finds this id when it is asked on a credit.
constexpr row kCredit_sdkmgr_val_list_artist_type_id{"_sdkmgr_val_list_artist_type_id", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"8\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The NAME below ROLE is the character, while a NAME directly below the credit is the person.
// Leaving out the ROLE step would return the performer.
constexpr row kCredit_qvsdk_val_character_name{"qvsdk_val_character_name", "ROLE/NAME/$DISPLAY", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The credit's own RANK attribute, with no step before it. It is data of the credit and does not
// take part in choosing it; none of the credit child rows filters on RANK.
constexpr row kCredit_qvsdk_val_rank{"qvsdk_val_rank", "@RANK", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kCredit_qvsdk_val_role_billing{"qvsdk_val_role_billing", nullptr, nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_audio_work
constexpr row kAudioWork_qvsdk_val_title_display{"qvsdk_val_title_display", "TITLE/$DISPLAY", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The three composition rows of an audio work follow one pattern: an internal key reads the item
// id of a descriptor type, and a public key after it turns the id into text. Type "9" is the form.
constexpr row kAudioWork_sdkmgr_val_desc_compform_id{"_sdkmgr_val_desc_compform_id", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"9\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The list-value table ties this key to the id above and to list_type_compform. The raw key there
// must match the row's key letter for letter, since nothing else links them.
constexpr row kAudioWork_qvsdk_val_desc_compform{"qvsdk_val_desc_compform", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Type "10" is the style. The number is compared as text, so it has to be written without leading
// zeros, as here.
constexpr row kAudioWork_sdkmgr_val_desc_compstyle_id{"_sdkmgr_val_desc_compstyle_id", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"10\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Looked up in list_type_compstyle at level 0, apart from the form, which has its own list.
constexpr row kAudioWork_qvsdk_val_desc_compstyle{"qvsdk_val_desc_compstyle", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Type "11" is the instrumentation.
constexpr row kAudioWork_sdkmgr_val_desc_instrument_id{"_sdkmgr_val_desc_instrument_id", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"11\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The list is called list_type_instrumentation although the key says instrument; the list-value
// table is the place that joins the two names.
constexpr row kAudioWork_qvsdk_val_desc_instrument{"qvsdk_val_desc_instrument", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};

// qvsdk_ctx_video_work
constexpr row kVideoWork_qvsdk_val_tui_match_product{"qvsdk_val_tui_match_product", "$TUI_MATCH_PRODUCT", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The element name is in lower case, unlike its neighbours. Five contexts share the row: video
// work, season, series, product and contributor.
constexpr row kVideoWork_sdkmgr_val_video_locator{"_sdkmgr_val_video_locator", "$locator_xpath", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The path finds a TITLE by language and type, and the third field names the text below it. Both
// %LANG and %TYPE have to be bound first, which is the work of the typed-text handler. Season and
// series contexts share all the title rows.
constexpr row kVideoWork_qvsdk_val_title_display{"qvsdk_val_title_display", "TITLE[@LANG=%LANG][@TYPE=%TYPE]", "$DISPLAY", QVSP_MAP_HANDLER_TYPED_TEXT};
// The extra filter [$DISPLAY] keeps out titles that lack that text. Otherwise the language could
// come from a title that the text row would have found empty.
constexpr row kVideoWork_qvsdk_val_title_display_language{"qvsdk_val_title_display_language", "TITLE[@LANG=%LANG][@TYPE=%TYPE][$DISPLAY]", nullptr, QVSP_MAP_HANDLER_TYPED_TEXT_LANGUAGE};
// The same path as the display row with another text field, so one TITLE element can answer
// several keys.
constexpr row kVideoWork_qvsdk_val_title_sortable{"qvsdk_val_title_sortable", "TITLE[@LANG=%LANG][@TYPE=%TYPE]", "$SORTABLE", QVSP_MAP_HANDLER_TYPED_TEXT};
// Filters on $SORTABLE, matching the text that its partner reads. Each language row must name the
// same child as the text row it belongs to, or the language reported may be that of a different
// title.
constexpr row kVideoWork_qvsdk_val_title_sortable_language{"qvsdk_val_title_sortable_language", "TITLE[@LANG=%LANG][@TYPE=%TYPE][$SORTABLE]", nullptr, QVSP_MAP_HANDLER_TYPED_TEXT_LANGUAGE};
constexpr row kVideoWork_qvsdk_val_title_prefix{"qvsdk_val_title_prefix", "TITLE[@LANG=%LANG][@TYPE=%TYPE]", "$PREFIX", QVSP_MAP_HANDLER_TYPED_TEXT};
// Third pair of the pattern, for the prefix. Prefixes are often missing, so this filter can choose
// another title than the display one does.
constexpr row kVideoWork_qvsdk_val_title_prefix_language{"qvsdk_val_title_prefix_language", "TITLE[@LANG=%LANG][@TYPE=%TYPE][$PREFIX]", nullptr, QVSP_MAP_HANDLER_TYPED_TEXT_LANGUAGE};
constexpr row kVideoWork_qvsdk_val_production_start_date{"qvsdk_val_production_start_date", "$DATE[@type=\"productionstart\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kVideoWork_qvsdk_val_production_end_date{"qvsdk_val_production_end_date", "$DATE[@type=\"productionend\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kVideoWork_qvsdk_val_date_original_release{"qvsdk_val_date_original_release", "$DATE[@type=\"originalrelease\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Plain number without its unit, so it has to be read together with the next row. Work, season,
// series, product, feature and chapter contexts share the pair.
constexpr row kVideoWork_qvsdk_val_duration{"qvsdk_val_duration", "$DURATION", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The UNITS attribute of the same DURATION element. Nothing in the table converts the number.
constexpr row kVideoWork_qvsdk_val_duration_units{"qvsdk_val_duration_units", "$DURATION/@UNITS", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Same scheme as the work's own title, but below FRANCHISE. A work outside a franchise has no such
// element, and the key gives nothing.
constexpr row kVideoWork_qvsdk_val_franchise_title{"qvsdk_val_franchise_title", "FRANCHISE/TITLE[@LANG=%LANG][@TYPE=%TYPE]", "$DISPLAY", QVSP_MAP_HANDLER_TYPED_TEXT};
// The filter on $DISPLAY applies to the TITLE inside FRANCHISE, so it matches the text row above.
constexpr row kVideoWork_qvsdk_val_franchise_title_language{"qvsdk_val_franchise_title_language", "FRANCHISE/TITLE[@LANG=%LANG][@TYPE=%TYPE][$DISPLAY]", nullptr, QVSP_MAP_HANDLER_TYPED_TEXT_LANGUAGE};
// The place within the franchise, as a text child of the current element.
constexpr row kVideoWork_qvsdk_val_franchise_num{"qvsdk_val_franchise_num", "$FRANCHISE_ORDINAL", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// COUNT is an attribute of that same FRANCHISE_ORDINAL: with the text "3" and COUNT "8" the work
// is the third of eight.
constexpr row kVideoWork_qvsdk_val_franchise_count{"qvsdk_val_franchise_count", "FRANCHISE_ORDINAL/@COUNT", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Reads the title from the SERIES child of a work. The season and series contexts do not list it;
// for a series the plain title key already gives its title.
constexpr row kVideoWork_qvsdk_val_series_title{"qvsdk_val_series_title", "SERIES/TITLE[@LANG=%LANG][@TYPE=%TYPE]", "$DISPLAY", QVSP_MAP_HANDLER_TYPED_TEXT};
constexpr row kVideoWork_qvsdk_val_series_title_language{"qvsdk_val_series_title_language", "SERIES/TITLE[@LANG=%LANG][@TYPE=%TYPE][$DISPLAY]", nullptr, QVSP_MAP_HANDLER_TYPED_TEXT_LANGUAGE};
// The TYPE tells which numbering is meant: an episode can be number 30 of its series and number 6
// of its season, as two EPISODE_NUM elements. This row takes the "SERIES" one.
constexpr row kVideoWork_qvsdk_val_series_episode{"qvsdk_val_series_episode", "$EPISODE_NUM[@TYPE=\"SERIES\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The matching total, again chosen by TYPE "SERIES", so that number and count refer to the same
// whole.
constexpr row kVideoWork_qvsdk_val_series_episode_count{"qvsdk_val_series_episode_count", "$EPISODE_CNT[@TYPE=\"SERIES\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The "SEASON" numbering; without the filter it could not be told from the series number.
constexpr row kVideoWork_qvsdk_val_season_episode{"qvsdk_val_season_episode", "$EPISODE_NUM[@TYPE=\"SEASON\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Total of episodes within the season, the partner of the row above.
constexpr row kVideoWork_qvsdk_val_season_episode_count{"qvsdk_val_season_episode_count", "$EPISODE_CNT[@TYPE=\"SEASON\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The number of the season itself, not of an episode, so there is no TYPE to choose by. The season
// context shares this row and the count; the series context has neither.
constexpr row kVideoWork_qvsdk_val_season_number{"qvsdk_val_season_number", "$SEASON_NUM", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kVideoWork_qvsdk_val_season_count{"qvsdk_val_season_count", "$SEASON_CNT", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Plots are chosen by language and type like titles, and the four plot texts differ in the third
// field. The feature context has simpler rows for some of these keys, without language or type.
constexpr row kVideoWork_qvsdk_val_plot_synopsis{"qvsdk_val_plot_synopsis", "PLOT[@LANG=%LANG][@TYPE=%TYPE]", "$SYNOPSIS", QVSP_MAP_HANDLER_TYPED_TEXT};
// Needs a PLOT that really has a SYNOPSIS, so that a plot holding just a tagline in the wanted
// language does not answer for the synopsis.
constexpr row kVideoWork_qvsdk_val_plot_synopsis_language{"qvsdk_val_plot_synopsis_language", "PLOT[@LANG=%LANG][@TYPE=%TYPE][$SYNOPSIS]", nullptr, QVSP_MAP_HANDLER_TYPED_TEXT_LANGUAGE};
// A tagline may sit in another PLOT element than the synopsis, which is why each text has its own
// language row.
constexpr row kVideoWork_qvsdk_val_plot_tagline{"qvsdk_val_plot_tagline", "PLOT[@LANG=%LANG][@TYPE=%TYPE]", "$TAGLINE", QVSP_MAP_HANDLER_TYPED_TEXT};
constexpr row kVideoWork_qvsdk_val_plot_tagline_language{"qvsdk_val_plot_tagline_language", "PLOT[@LANG=%LANG][@TYPE=%TYPE][$TAGLINE]", nullptr, QVSP_MAP_HANDLER_TYPED_TEXT_LANGUAGE};
constexpr row kVideoWork_qvsdk_val_plot_trivia{"qvsdk_val_plot_trivia", "PLOT[@LANG=%LANG][@TYPE=%TYPE]", "$TRIVIA", QVSP_MAP_HANDLER_TYPED_TEXT};
// Follows the rule of the title rows: the bracketed child is the text read by the row before it.
constexpr row kVideoWork_qvsdk_val_plot_trivia_language{"qvsdk_val_plot_trivia_language", "PLOT[@LANG=%LANG][@TYPE=%TYPE][$TRIVIA]", nullptr, QVSP_MAP_HANDLER_TYPED_TEXT_LANGUAGE};
constexpr row kVideoWork_qvsdk_val_plot_quote{"qvsdk_val_plot_quote", "PLOT[@LANG=%LANG][@TYPE=%TYPE]", "$QUOTE", QVSP_MAP_HANDLER_TYPED_TEXT};
// Last of the typed pairs. Adding a new plot text takes two rows, one with the text field and one
// with the matching filter, and entries for both in the work, season and series arrays.
constexpr row kVideoWork_qvsdk_val_plot_quote_language{"qvsdk_val_plot_quote_language", "PLOT[@LANG=%LANG][@TYPE=%TYPE][$QUOTE]", nullptr, QVSP_MAP_HANDLER_TYPED_TEXT_LANGUAGE};
// No filter here, whereas the album's row of this key asks for a PARTICIPATION or ROLE child. Six
// contexts share this one: work, season, series, contributor, feature and chapter.
constexpr row kVideoWork_qvsdk_ctx_credit_v_x{"qvsdk_ctx_credit!", "CREDIT", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// CERT is taken by position, because a work may be rated under several systems. The typed ratings
// walk through this key with ordinals 1, 2 and so on, so the (%ORD) must stay. Product and feature
// have a row without it.
constexpr row kVideoWork_sdkmgr_val_list_rating_id{"_sdkmgr_val_list_rating_id", "CERT(%ORD)/CERT_CODE/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Resolved at level 0 of list_type_ratings from the rating id above. Product and feature share
// this row, and there the id comes from their own path.
constexpr row kVideoWork_qvsdk_val_list_rating{"qvsdk_val_list_rating", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Its list-value entry equals that of the rating text in raw id, list and level. The resolver has
// to tell text and description apart by the key.
constexpr row kVideoWork_qvsdk_val_list_rating_desc{"qvsdk_val_list_rating_desc", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Starts from the same rating id but goes to list_type_ratingtypes, so the answer names the rating
// system and not the rating.
constexpr row kVideoWork_qvsdk_val_list_rating_type{"qvsdk_val_list_rating_type", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Uses list_type_ratings again and not the list of types, though the key asks for the id of the
// type. These ids are what the typed rows below are compared with.
constexpr row kVideoWork_qvsdk_val_list_rating_type_id{"qvsdk_val_list_rating_type_id", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Takes the same position as the rating id, so the reason given for ordinal 2 belongs to the
// second rating. The text is read as it is, without a list.
constexpr row kVideoWork_qvsdk_val_list_rating_reason{"qvsdk_val_list_rating_reason", "CERT(%ORD)/$REASON", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// For the typed rows the third field is no path but the id of a rating system, here "1". The
// object's ratings are read one by one until one belongs to that system, so the order of CERT
// elements does not matter.
constexpr row kVideoWork_qvsdk_val_list_rating_typed_mpaa{"qvsdk_val_list_rating_typed_mpaa", nullptr, "1", QVSP_MAP_HANDLER_TYPED_RATING};
// The twenty typed rows use the ids "1" to "20", each once. Two rows with the same id would answer
// alike, so a new system needs an id of its own.
constexpr row kVideoWork_qvsdk_val_list_rating_typed_mpaa_tv{"qvsdk_val_list_rating_typed_mpaa_tv", nullptr, "2", QVSP_MAP_HANDLER_TYPED_RATING};
constexpr row kVideoWork_qvsdk_val_list_rating_typed_fab{"qvsdk_val_list_rating_typed_fab", nullptr, "3", QVSP_MAP_HANDLER_TYPED_RATING};
constexpr row kVideoWork_qvsdk_val_list_rating_typed_chvrs{"qvsdk_val_list_rating_typed_chvrs", nullptr, "4", QVSP_MAP_HANDLER_TYPED_RATING};
constexpr row kVideoWork_qvsdk_val_list_rating_typed_canadian_tv{"qvsdk_val_list_rating_typed_canadian_tv", nullptr, "5", QVSP_MAP_HANDLER_TYPED_RATING};
// Worked through: with ratings of the systems 1, 6 and 18 on a work, this row passes the first and
// stops at the second, and the caller never needs to know that it had ordinal 2.
constexpr row kVideoWork_qvsdk_val_list_rating_typed_bbfc{"qvsdk_val_list_rating_typed_bbfc", nullptr, "6", QVSP_MAP_HANDLER_TYPED_RATING};
constexpr row kVideoWork_qvsdk_val_list_rating_typed_cbfc{"qvsdk_val_list_rating_typed_cbfc", nullptr, "7", QVSP_MAP_HANDLER_TYPED_RATING};
constexpr row kVideoWork_qvsdk_val_list_rating_typed_oflc{"qvsdk_val_list_rating_typed_oflc", nullptr, "8", QVSP_MAP_HANDLER_TYPED_RATING};
constexpr row kVideoWork_qvsdk_val_list_rating_typed_hong_kong{"qvsdk_val_list_rating_typed_hong_kong", nullptr, "9", QVSP_MAP_HANDLER_TYPED_RATING};
constexpr row kVideoWork_qvsdk_val_list_rating_typed_finnish{"qvsdk_val_list_rating_typed_finnish", nullptr, "10", QVSP_MAP_HANDLER_TYPED_RATING};
constexpr row kVideoWork_qvsdk_val_list_rating_typed_kmrb{"qvsdk_val_list_rating_typed_kmrb", nullptr, "11", QVSP_MAP_HANDLER_TYPED_RATING};
// When none of the ratings belongs to the wanted system the result is the failure of the last
// read, the one that ran past the end of the ratings.
constexpr row kVideoWork_qvsdk_val_list_rating_typed_dvd_parental{"qvsdk_val_list_rating_typed_dvd_parental", nullptr, "12", QVSP_MAP_HANDLER_TYPED_RATING};
constexpr row kVideoWork_qvsdk_val_list_rating_typed_eirin{"qvsdk_val_list_rating_typed_eirin", nullptr, "13", QVSP_MAP_HANDLER_TYPED_RATING};
constexpr row kVideoWork_qvsdk_val_list_rating_typed_incaa{"qvsdk_val_list_rating_typed_incaa", nullptr, "14", QVSP_MAP_HANDLER_TYPED_RATING};
constexpr row kVideoWork_qvsdk_val_list_rating_typed_djtcq{"qvsdk_val_list_rating_typed_djtcq", nullptr, "15", QVSP_MAP_HANDLER_TYPED_RATING};
constexpr row kVideoWork_qvsdk_val_list_rating_typed_quebec{"qvsdk_val_list_rating_typed_quebec", nullptr, "16", QVSP_MAP_HANDLER_TYPED_RATING};
constexpr row kVideoWork_qvsdk_val_list_rating_typed_france{"qvsdk_val_list_rating_typed_france", nullptr, "17", QVSP_MAP_HANDLER_TYPED_RATING};
constexpr row kVideoWork_qvsdk_val_list_rating_typed_fsk{"qvsdk_val_list_rating_typed_fsk", nullptr, "18", QVSP_MAP_HANDLER_TYPED_RATING};
constexpr row kVideoWork_qvsdk_val_list_rating_typed_italy{"qvsdk_val_list_rating_typed_italy", nullptr, "19", QVSP_MAP_HANDLER_TYPED_RATING};
// Listed by the video-work context alone, as are the other typed rows. Season, series, product and
// feature offer the plain rating keys, which take their place from the ordinal.
constexpr row kVideoWork_qvsdk_val_list_rating_typed_spain{"qvsdk_val_list_rating_typed_spain", nullptr, "20", QVSP_MAP_HANDLER_TYPED_RATING};
// The ordinal is compared with the descriptor's RANK, so ordinal 1 is the genre ranked first even
// if it stands later in the element. Six contexts share the row, and the generic-key table drops
// the RANK filter to cover all genres.
constexpr row kVideoWork_sdkmgr_val_list_video_genre_id{"_sdkmgr_val_list_video_genre_id", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"1\"][@RANK=%ORD]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// This raw id is a public key, without the internal prefix that most raw ids have. The list-value
// table refers to it under this exact name.
constexpr row kVideoWork_qvsdk_val_list_video_prodtype_id{"qvsdk_val_list_video_prodtype_id", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"2\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Looked up in list_type_videotypes at level 0, from the id above.
constexpr row kVideoWork_qvsdk_val_list_video_prodtype{"qvsdk_val_list_video_prodtype", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Type "12" is the serial type. From here to the work type, pairs of an id row and a text row are
// shared by the work, season and series contexts, so an addition belongs in three arrays.
constexpr row kVideoWork_sdkmgr_val_list_serial_type_id{"_sdkmgr_val_list_serial_type_id", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"12\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The text key abbreviates its name, so the link to the id above is visible just in the list-value
// table, with list_type_videoserialtypes.
constexpr row kVideoWork_qvsdk_val_list_vidserial_type{"qvsdk_val_list_vidserial_type", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Type "13" gives the coloration.
constexpr row kVideoWork_sdkmgr_val_list_coloration_type_id{"_sdkmgr_val_list_coloration_type_id", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"13\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Comes from list_type_videocolortypes at level 0; the raw id is the row above.
constexpr row kVideoWork_qvsdk_val_list_vidcolor_type{"qvsdk_val_list_vidcolor_type", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Type "20". The key has no id ending, yet it gives an item id like the others and not a text.
constexpr row kVideoWork_sdkmgr_val_list_videoaudience{"_sdkmgr_val_list_videoaudience", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"20\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Turns that id into text through list_type_videoaudience.
constexpr row kVideoWork_qvsdk_val_list_audience{"qvsdk_val_list_audience", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Type "21" is the mood of a video. Tracks use type "3" and a different list, so the two sets of
// mood ids must be kept apart.
constexpr row kVideoWork_sdkmgr_val_list_videomood{"_sdkmgr_val_list_videomood", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"21\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The list-value table has entries for this key in the work, series and season contexts but none
// without a context. Listing the row in another context would need an entry there too.
constexpr row kVideoWork_qvsdk_val_list_mood{"qvsdk_val_list_mood", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Type "22"; the id feeds the story-type text that follows.
constexpr row kVideoWork_sdkmgr_val_list_videostorytype{"_sdkmgr_val_list_videostorytype", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"22\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kVideoWork_qvsdk_val_list_story_type{"qvsdk_val_list_story_type", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Type "23". The raw key has an extra s before reputation, and the list-value table spells it the
// same way. Correcting one of them alone would break the lookup.
constexpr row kVideoWork_sdkmgr_val_list_videosreputation{"_sdkmgr_val_list_videosreputation", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"23\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Uses list_type_videoreputation, whose name lacks the extra letter of the raw key above.
constexpr row kVideoWork_qvsdk_val_list_reputation{"qvsdk_val_list_reputation", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Type "24". The next id row uses "26", so the type numbers cannot be worked out by counting along
// the rows.
constexpr row kVideoWork_sdkmgr_val_list_videoscenario{"_sdkmgr_val_list_videoscenario", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"24\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kVideoWork_qvsdk_val_list_scenario{"qvsdk_val_list_scenario", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Type "26" is the setting by environment; the setting by period has the next number and its own
// list.
constexpr row kVideoWork_sdkmgr_val_list_videosettingenv{"_sdkmgr_val_list_videosettingenv", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"26\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kVideoWork_qvsdk_val_list_settingenv{"qvsdk_val_list_settingenv", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Type "27". The raw key says period while the text key says time period, and the list-value table
// joins them.
constexpr row kVideoWork_sdkmgr_val_list_videosettingperiod{"_sdkmgr_val_list_videosettingperiod", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"27\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kVideoWork_qvsdk_val_list_settingtimeperiod{"qvsdk_val_list_settingtimeperiod", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Type "28" gives the source of the work, with list_type_videosource as its list.
constexpr row kVideoWork_sdkmgr_val_list_videosource{"_sdkmgr_val_list_videosource", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"28\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kVideoWork_qvsdk_val_list_source{"qvsdk_val_list_source", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Type "29" is the style. It has nothing to do with the composition style of audio works, which is
// type "10" and uses another list.
constexpr row kVideoWork_sdkmgr_val_list_videostyle{"_sdkmgr_val_list_videostyle", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"29\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kVideoWork_qvsdk_val_list_style{"qvsdk_val_list_style", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Type "30" is the topic and has the highest type number in these tables.
constexpr row kVideoWork_sdkmgr_val_list_videotopic{"_sdkmgr_val_list_videotopic", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"30\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kVideoWork_qvsdk_val_list_topic{"qvsdk_val_list_topic", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Type "16" stands after the higher numbers because the rows are ordered by subject and not by
// number.
constexpr row kVideoWork_sdkmgr_val_list_work_type_id{"_sdkmgr_val_list_work_type_id", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"16\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Closes the run of descriptor pairs, with list_type_worktypes at level 0.
constexpr row kVideoWork_qvsdk_val_list_work_type{"qvsdk_val_list_work_type", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Goes through CREDIT in one step, so a caller gets contributors without first opening each
// credit. What the credit says, such as the role, is not visible from the child obtained this way.
constexpr row kVideoWork_qvsdk_ctx_contributor_v_shortcut{"qvsdk_ctx_contributor!shortcut", "CREDIT/CONTRIBUTOR", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The path is the same as under the plain product key, since DVD_SET is already a direct child.
// The suffix still makes it a key of its own.
constexpr row kVideoWork_qvsdk_ctx_video_product_v_shortcut{"qvsdk_ctx_video_product!shortcut", "DVD_SET", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Also listed by the series context, which leads from a series to its seasons.
constexpr row kVideoWork_qvsdk_ctx_video_season_v_shortcut{"qvsdk_ctx_video_season!shortcut", "SEASON", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Also listed by the season context. Work and season both hold SERIES as a direct child, so one
// relative path serves them.
constexpr row kVideoWork_qvsdk_ctx_video_series_v_shortcut{"qvsdk_ctx_video_series!shortcut", "SERIES", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_video_season
constexpr row kVideoSeason_qvsdk_ctx_video_work_v_shortcut{"qvsdk_ctx_video_work!shortcut", "AV_WORK", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_video_series
constexpr row kVideoSeries_qvsdk_ctx_video_work_v_nonseason{"qvsdk_ctx_video_work!nonseason", "AV_WORK[!SEASON]", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_lyric
constexpr row kLyric_qvsdk_ctx_lyricsample_v_x{"qvsdk_ctx_lyricsample!", nullptr, nullptr, QVSP_MAP_HANDLER_LYRICSAMPLE_CHILD};
// A lyric has its regional NAME as a direct child, so the credit step of the album row is missing
// here. The official artist keys are still shared with the album and do go through CREDIT.
constexpr row kLyric_qvsdk_val_artist_reg{"qvsdk_val_artist_reg", "NAME[@LANG=%LANG][@TYPE=\"orv\"]", "$DISPLAY", QVSP_MAP_HANDLER_REGIONAL_NAME};
// Path equal to the row above, so that text and language come from the same NAME.
constexpr row kLyric_qvsdk_val_artist_reglang{"qvsdk_val_artist_reglang", "NAME[@LANG=%LANG][@TYPE=\"orv\"]", nullptr, QVSP_MAP_HANDLER_REGIONAL_NAME_LANGUAGE};
// The lyricist is the credit whose PARTICIPATION has the ID "6". The NAME is not filtered by type,
// unlike in the artist rows.
constexpr row kLyric_qvsdk_val_lyricist{"qvsdk_val_lyricist", "CREDIT[PARTICIPATION/@ID=\"6\"]/NAME/$DISPLAY", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The same path with ID "7". The two keys differ in that number alone.
constexpr row kLyric_qvsdk_val_publisher{"qvsdk_val_publisher", "CREDIT[PARTICIPATION/@ID=\"7\"]/NAME/$DISPLAY", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Asks for PARTICIPATION only, so a credit with a ROLE and no PARTICIPATION is left out, while the
// album's row of this key would accept it.
constexpr row kLyric_qvsdk_ctx_credit_v_x{"qvsdk_ctx_credit!", "CREDIT[PARTICIPATION]", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_lyricsample
constexpr row kLyricsample_qvsdk_val_lyricline{"qvsdk_val_lyricline", "MATCH_CONTEXT/$TEXT", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_videoclip
constexpr row kVideoclip_qvsdk_val_tui{"qvsdk_val_tui", "VIDEO_CLIP/TUI/$ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The paths of this context start with VIDEO_CLIP, so its current element is the one around the
// clip. This is why the shared TUI rows, which expect TUI as a direct child, cannot be used here.
constexpr row kVideoclip_qvsdk_val_tui_tag{"qvsdk_val_tui_tag", "VIDEO_CLIP/TUI/$TAG", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Same as the shared revision row apart from the VIDEO_CLIP step in front. If the shared path
// changes, this one has to be changed by hand.
constexpr row kVideoclip_sdkmgr_val_tui_rev{"_sdkmgr_val_tui_rev", "VIDEO_CLIP/REV/$LEVEL", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kVideoclip_sdkmgr_val_tui_rev_tag{"_sdkmgr_val_tui_rev_tag", "VIDEO_CLIP/REV/$TAG", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The TITLE has no type filter, so the first title of the clip counts whatever its TYPE.
constexpr row kVideoclip_qvsdk_val_title_display{"qvsdk_val_title_display", "VIDEO_CLIP/TITLE/$DISPLAY", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_video_product
constexpr row kVideoProduct_qvsdk_ctx_video_disc_v_x{"qvsdk_ctx_video_disc!", "DVD_DISC", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Picks the disc by its own ORD text, while the plain disc key has no filter at all. With discs
// numbered 2 and 3 in the element, the ordinal 2 means the first of them here.
constexpr row kVideoProduct_qvsdk_ctx_video_disc_v_ord{"qvsdk_ctx_video_disc!ord", "DVD_DISC[$ORD=%ORD]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The filter stands on the side and none on the disc, so side 1 of every disc qualifies. To reach
// a side of one certain disc, take the disc first and ask it for the side.
constexpr row kVideoProduct_qvsdk_ctx_video_side_v_ord{"qvsdk_ctx_video_side!ord", "DVD_DISC/DVD_SIDE[$ORD=%ORD]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Likewise the ordinal applies to the layer alone, and layers of all discs and sides take part.
constexpr row kVideoProduct_qvsdk_ctx_video_layer_v_ord{"qvsdk_ctx_video_layer!ord", "DVD_DISC/DVD_SIDE/LAYER[$ORD=%ORD]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Relies on the MATCHED attribute "1" that marks the disc which the search hit. A product without
// marks gives no child.
constexpr row kVideoProduct_qvsdk_ctx_video_disc_v_matched{"qvsdk_ctx_video_disc!matched", "DVD_DISC[@MATCHED=\"1\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Both steps ask for the mark: a matched side under an unmarked disc is not found.
constexpr row kVideoProduct_qvsdk_ctx_video_side_v_matched{"qvsdk_ctx_video_side!matched", "DVD_DISC[@MATCHED=\"1\"]/DVD_SIDE[@MATCHED=\"1\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The mark has to be present at all three levels, so the result is the one path from disc to layer
// that the search hit.
constexpr row kVideoProduct_qvsdk_ctx_video_layer_v_matched{"qvsdk_ctx_video_layer!matched", "DVD_DISC[@MATCHED=\"1\"]/DVD_SIDE[@MATCHED=\"1\"]/LAYER[@MATCHED=\"1\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// MAIN_TITLE is a separate text from DISPLAY, which the shared title row of this context reads.
// Disc, side, feature and chapter contexts use the same row.
constexpr row kVideoProduct_qvsdk_val_title_main{"qvsdk_val_title_main", "TITLE/$MAIN_TITLE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kVideoProduct_qvsdk_val_title_edition{"qvsdk_val_title_edition", "TITLE/$EDITION", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Prefix and sortable form come from a TITLE without a filter here, while the video work picks its
// titles by language and type under the same keys.
constexpr row kVideoProduct_qvsdk_val_title_prefix{"qvsdk_val_title_prefix", "TITLE/$PREFIX", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kVideoProduct_qvsdk_val_title_sortable{"qvsdk_val_title_sortable", "TITLE/$SORTABLE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The product has DATE elements typed "original" and, through a row shared with the album,
// "release". The feature context lists both as well.
constexpr row kVideoProduct_qvsdk_val_date_original_release{"qvsdk_val_date_original_release", "$DATE[@TYPE=\"original\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// A plain text child, shared with disc, side, feature and chapter; each reads the notes of its own
// element.
constexpr row kVideoProduct_qvsdk_val_notes{"qvsdk_val_notes", "$NOTES", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The ratio as a direct child. Features share it, but in a layer it lies below VIDEO_SECTION and
// needs a row of its own.
constexpr row kVideoProduct_qvsdk_val_aspect{"qvsdk_val_aspect", "$ASPECT_RATIO", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The TYPE attribute belongs to the ratio element, so the pair has to be read from the same place.
constexpr row kVideoProduct_qvsdk_val_aspect_type{"qvsdk_val_aspect_type", "$ASPECT_RATIO/@TYPE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kVideoProduct_qvsdk_val_commerce_type{"qvsdk_val_commerce_type", "COMMERCE_TYPE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Without the position that the video-work row has. The rating texts are shared with the work, and
// through this id they answer for a product or a feature.
constexpr row kVideoProduct_sdkmgr_val_list_rating_id{"_sdkmgr_val_list_rating_id", "CERT/CERT_CODE/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Follows the id row in having no position, so both speak of the first CERT. The video-work pair
// has (%ORD) in both rows for the same reason.
constexpr row kVideoProduct_qvsdk_val_list_rating_reason{"qvsdk_val_list_rating_reason", "CERT/$REASON", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The region id lies directly below the product. The layer context answers the same key through
// VIDEO_SECTION, and both serve as raw id for the region texts.
constexpr row kVideoProduct_sdkmgr_val_list_video_region_id{"_sdkmgr_val_list_video_region_id", "REGION/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Shared with the layer context. The lookup in list_type_videoregions goes by the key of the raw
// id, so each context reads its own REGION.
constexpr row kVideoProduct_qvsdk_val_list_vidregion{"qvsdk_val_list_vidregion", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Has the same list, raw id and level 0 as the region text; the key decides between name and
// description.
constexpr row kVideoProduct_qvsdk_val_list_vidregion_desc{"qvsdk_val_list_vidregion_desc", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// Leads through disc, side, layer, section and feature to the work in one path. TYPE "AV_WORK" is
// needed because MEDIA_OBJECT also holds audio works.
constexpr row kVideoProduct_qvsdk_ctx_video_work_v_shortcut{"qvsdk_ctx_video_work!shortcut", "DVD_DISC/DVD_SIDE/LAYER/VIDEO_SECTION/FEATURE/MEDIA_OBJECT[@TYPE=\"AV_WORK\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_video_disc
constexpr row kVideoDisc_qvsdk_ctx_video_side_v_x{"qvsdk_ctx_video_side!", "DVD_SIDE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// From a disc the matched side is one step away. The product's row for this key adds the disc
// filter, since it starts one level higher.
constexpr row kVideoDisc_qvsdk_ctx_video_side_v_matched{"qvsdk_ctx_video_side!matched", "DVD_SIDE[@MATCHED=\"1\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Asks for the mark on both side and layer, but not on the disc, which is the current element.
constexpr row kVideoDisc_qvsdk_ctx_video_layer_v_matched{"qvsdk_ctx_video_layer!matched", "DVD_SIDE[@MATCHED=\"1\"]/LAYER[@MATCHED=\"1\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Compares with the side's own ORD, now within one disc, so the number is no longer shared with
// the sides of other discs.
constexpr row kVideoDisc_qvsdk_ctx_video_side_v_ord{"qvsdk_ctx_video_side!ord", "DVD_SIDE[$ORD=%ORD]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The side has no filter here, so layer 1 of both sides of the disc can match.
constexpr row kVideoDisc_qvsdk_ctx_video_layer_v_ord{"qvsdk_ctx_video_layer!ord", "DVD_SIDE/LAYER[$ORD=%ORD]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Gives the mark that the matched rows filter on. Disc, side, layer and feature contexts share it,
// each for its own element.
constexpr row kVideoDisc_qvsdk_val_matched{"qvsdk_val_matched", "@MATCHED", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The ORD that the ord rows compare with, so a number read here can be handed back as an ordinal.
// Chapters share the row as well.
constexpr row kVideoDisc_qvsdk_val_ordinal{"qvsdk_val_ordinal", "$ORD", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_video_side
constexpr row kVideoSide_qvsdk_ctx_video_layer_v_x{"qvsdk_ctx_video_layer!", "LAYER", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The last level of the matched path: the current element is the side, and just the layer's mark
// is tested.
constexpr row kVideoSide_qvsdk_ctx_video_layer_v_matched{"qvsdk_ctx_video_layer!matched", "LAYER[@MATCHED=\"1\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Within one side the layer's ORD is enough to find it, while from the disc or product it may
// match in several places.
constexpr row kVideoSide_qvsdk_ctx_video_layer_v_ord{"qvsdk_ctx_video_layer!ord", "LAYER[$ORD=%ORD]", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_video_layer
constexpr row kVideoLayer_qvsdk_ctx_video_feature_v_x{"qvsdk_ctx_video_feature!", "VIDEO_SECTION/FEATURE(%ORD)", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The suffix stands for a TYPE_ID, with "1" for the main feature. The feature context gives the
// same attribute as a raw id for its type text.
constexpr row kVideoLayer_qvsdk_ctx_video_feature_v_main{"qvsdk_ctx_video_feature!main", "VIDEO_SECTION/FEATURE[@TYPE_ID=\"1\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Episodes are type "2". A layer may hold several, and the type filter is applied before one of
// them is chosen.
constexpr row kVideoLayer_qvsdk_ctx_video_feature_v_episode{"qvsdk_ctx_video_feature!episode", "VIDEO_SECTION/FEATURE[@TYPE_ID=\"2\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kVideoLayer_qvsdk_ctx_video_feature_v_extra{"qvsdk_ctx_video_feature!extra", "VIDEO_SECTION/FEATURE[@TYPE_ID=\"3\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Types run from "1" to "4" over the four suffixes. A feature of another type is still reached by
// position or by its ORD.
constexpr row kVideoLayer_qvsdk_ctx_video_feature_v_reserved{"qvsdk_ctx_video_feature!reserved", "VIDEO_SECTION/FEATURE[@TYPE_ID=\"4\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Differs from the plain key, which takes FEATURE by position: with features numbered 3 and 4 in
// the section, the ordinal 3 finds the first here and nothing by position.
constexpr row kVideoLayer_qvsdk_ctx_video_feature_v_ord{"qvsdk_ctx_video_feature!ord", "VIDEO_SECTION/FEATURE[$ORD=%ORD]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// In a layer the technical data lies in VIDEO_SECTION, hence the extra step compared with the
// product's row for the same key.
constexpr row kVideoLayer_qvsdk_val_aspect{"qvsdk_val_aspect", "VIDEO_SECTION/$ASPECT_RATIO", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Carries the same extra step, so ratio and type come from one element.
constexpr row kVideoLayer_qvsdk_val_aspect_type{"qvsdk_val_aspect_type", "VIDEO_SECTION/$ASPECT_RATIO/@TYPE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kVideoLayer_qvsdk_val_tv_system{"qvsdk_val_tv_system", "VIDEO_SECTION/$TV_SYSTEM", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The REGION_CODE text is a value by itself. The region id in the next row is an attribute of a
// different element and is the one that the region list understands.
constexpr row kVideoLayer_qvsdk_val_region_code{"qvsdk_val_region_code", "VIDEO_SECTION/$REGION_CODE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The counterpart of the product's region id. Without it the shared region texts would have no raw
// id in this context.
constexpr row kVideoLayer_sdkmgr_val_list_video_region_id{"_sdkmgr_val_list_video_region_id", "VIDEO_SECTION/REGION/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// MEDIA_TYPE lies directly below the layer and not in VIDEO_SECTION.
constexpr row kVideoLayer_sdkmgr_val_list_media_type_id{"_sdkmgr_val_list_media_type_id", "MEDIA_TYPE/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Resolved through list_type_mediatypes at level 0 from the id above.
constexpr row kVideoLayer_qvsdk_val_list_mediatype{"qvsdk_val_list_mediatype", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};

// qvsdk_ctx_contributor
constexpr row kContributor_qvsdk_val_name{"qvsdk_val_name", "NAME[[!@TYPE]|[@TYPE=\"official\"]]/$DISPLAY", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Paths equal those of the credit context, but all the plain name keys here have the default
// handler. The current element is the contributor itself, and the name is read from it directly.
constexpr row kContributor_qvsdk_val_name_language{"qvsdk_val_name_language", "NAME[[!@TYPE]|[@TYPE=\"official\"]]/$DISPLAY/@LANG", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Keeps the filter for an untyped or "official" NAME, which has to be the same in all these rows
// for the parts of a name to fit together.
constexpr row kContributor_qvsdk_val_name_sortable{"qvsdk_val_name_sortable", "NAME[[!@TYPE]|[@TYPE=\"official\"]]/$SORTABLE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kContributor_qvsdk_val_name_prefix{"qvsdk_val_name_prefix", "NAME[[!@TYPE]|[@TYPE=\"official\"]]/$PREFIX", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kContributor_qvsdk_val_name_family{"qvsdk_val_name_family", "NAME[[!@TYPE]|[@TYPE=\"official\"]]/$FAMILY", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The filter excludes alternate and "orv" names, so a given name found here never belongs to a
// regional form.
constexpr row kContributor_qvsdk_val_name_given{"qvsdk_val_name_given", "NAME[[!@TYPE]|[@TYPE=\"official\"]]/$GIVEN", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Uses the regional handler of the album and lyric rows and not the credit one. The third field
// names the text below the NAME that %LANG selects.
constexpr row kContributor_qvsdk_val_name_reg{"qvsdk_val_name_reg", "NAME[@LANG=%LANG][@TYPE=\"orv\"]", "$DISPLAY", QVSP_MAP_HANDLER_REGIONAL_NAME};
// Path as above without a text field; the language is the answer.
constexpr row kContributor_qvsdk_val_name_reglang{"qvsdk_val_name_reglang", "NAME[@LANG=%LANG][@TYPE=\"orv\"]", nullptr, QVSP_MAP_HANDLER_REGIONAL_NAME_LANGUAGE};
// The path itself ends at the text, with the dollar sign before BIOGRAPHY, so there is no third
// field as in the typed titles. Language and type are bound by a handler made for this key.
constexpr row kContributor_qvsdk_val_biography{"qvsdk_val_biography", "$BIOGRAPHY[@LANG=%LANG][@TYPE=%TYPE]", nullptr, QVSP_MAP_HANDLER_BIOGRAPHY};
// Same path as the text row, and the handler makes the difference. The typed titles need an extra
// filter for this because their text lies one level deeper.
constexpr row kContributor_qvsdk_val_biography_language{"qvsdk_val_biography_language", "$BIOGRAPHY[@LANG=%LANG][@TYPE=%TYPE]", nullptr, QVSP_MAP_HANDLER_BIOGRAPHY_LANGUAGE};
// DATE and PLACE both tell birth from death by TYPE, which gives four rows for two element names.
constexpr row kContributor_qvsdk_val_birth_date{"qvsdk_val_birth_date", "$DATE[@TYPE=\"birth\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kContributor_qvsdk_val_birth_place{"qvsdk_val_birth_place", "$PLACE[@TYPE=\"birth\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kContributor_qvsdk_val_death_date{"qvsdk_val_death_date", "$DATE[@TYPE=\"death\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Has the TYPE "death" like the date before it; for a living person neither element is expected,
// and the keys stay without an answer.
constexpr row kContributor_qvsdk_val_death_place{"qvsdk_val_death_place", "$PLACE[@TYPE=\"death\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Type "18". The generic-key table holds an entry for this key that stops at the DESCRIPTOR, one
// level above the id.
constexpr row kContributor_sdkmgr_val_list_media_space_id{"_sdkmgr_val_list_media_space_id", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"18\"]/DESCRIPTOR_ITEM/@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Looked up in list_type_mediaspaces at level 0.
constexpr row kContributor_qvsdk_val_list_media_space{"qvsdk_val_list_media_space", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};
// The filter asks just whether the credit has a SERIES child; its content does not matter. What is
// handed out is the credit and not the series.
constexpr row kContributor_qvsdk_ctx_credit_v_series{"qvsdk_ctx_credit!series", "CREDIT[SERIES]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Like the series row, for credits that hold a SEASON.
constexpr row kContributor_qvsdk_ctx_credit_v_season{"qvsdk_ctx_credit!season", "CREDIT[SEASON]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Takes credits whose AV_WORK has no SERIES inside, so single films are kept and episodes are left
// out.
constexpr row kContributor_qvsdk_ctx_credit_v_worknonseries{"qvsdk_ctx_credit!worknonseries", "CREDIT[AV_WORK/!SERIES]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// ROLE is taken by position, because one contributor can have several roles, each with its own
// BILLING attribute.
constexpr row kContributor_qvsdk_val_role_billing{"qvsdk_val_role_billing", "ROLE(%ORD)/@BILLING", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Passes through CREDIT without a filter, so works from all of the contributor's credits are
// reached, episodes included.
constexpr row kContributor_qvsdk_ctx_video_work_v_shortcut{"qvsdk_ctx_video_work!shortcut", "CREDIT/AV_WORK", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kContributor_qvsdk_ctx_video_season_v_shortcut{"qvsdk_ctx_video_season!shortcut", "CREDIT/SEASON", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The shortcut gives the series themselves, while the series suffix of the credit key gives the
// credits that hold them. The second way keeps the role at hand.
constexpr row kContributor_qvsdk_ctx_video_series_v_shortcut{"qvsdk_ctx_video_series!shortcut", "CREDIT/SERIES", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_video_feature
constexpr row kVideoFeature_qvsdk_ctx_video_chapter_v_x{"qvsdk_ctx_video_chapter!", "CHAPTER", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The feature's plots are read without language or type, by the default handler. SUMMARY appears
// in this context and not among the typed plot rows of the works.
constexpr row kVideoFeature_qvsdk_val_plot_summary{"qvsdk_val_plot_summary", "PLOT/$SUMMARY", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Same key as for a video work, where the typed handler picks by language. On a feature the
// requested language plays no part in the path.
constexpr row kVideoFeature_qvsdk_val_plot_synopsis{"qvsdk_val_plot_synopsis", "PLOT/$SYNOPSIS", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kVideoFeature_qvsdk_val_plot_tagline{"qvsdk_val_plot_tagline", "PLOT/$TAGLINE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// MEDIA_OBJECT is shared by audio and video works, so the TYPE filter is needed. The product's
// shortcut ends in this same step.
constexpr row kVideoFeature_qvsdk_ctx_video_work_v_x{"qvsdk_ctx_video_work!", "MEDIA_OBJECT[@TYPE=\"AV_WORK\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The TYPE_ID of the current feature, the attribute that the main, episode, extra and reserved
// suffixes of the layer context compare with "1" to "4".
constexpr row kVideoFeature_sdkmgr_val_list_feature_type{"_sdkmgr_val_list_feature_type", "@TYPE_ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Turns the type id into text through list_type_featuretypes, so a feature got by position can
// still be named.
constexpr row kVideoFeature_qvsdk_val_list_video_feattype{"qvsdk_val_list_video_feattype", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_VALUE};

// qvsdk_ctx_list
constexpr row kList_sdkmgr_val_list_xml{"_sdkmgr_val_list_xml", nullptr, nullptr, QVSP_MAP_HANDLER_LIST_XML};

// qvsdk_ctx_xid
constexpr row kXid_qvsdk_val_xid_val{"qvsdk_val_xid_val", "$IDSTR", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// In this context both XID keys read IDSTR with the default handler. From an album or track the
// public key goes through a handler of its own instead.
constexpr row kXid_sdkmgr_val_xid{"_sdkmgr_val_xid", "$IDSTR", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Reads from the chosen XID, so no position is needed; the rows of the object contexts put
// XID(%ORD) in front of the same names.
constexpr row kXid_sdkmgr_val_xid_token{"_sdkmgr_val_xid_token", "$TOKEN", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Source, type and vendor are attributes, the id and the token are text children. The cover child
// of the album filters on this attribute and the next.
constexpr row kXid_qvsdk_val_xid_source{"qvsdk_val_xid_source", "@DATASOURCE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kXid_qvsdk_val_xid_type{"qvsdk_val_xid_type", "@DATATYPE", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Completes the set, which mirrors the six XID rows of the object contexts key by key.
constexpr row kXid_qvsdk_val_xid_vendor{"qvsdk_val_xid_vendor", "@VENDOR", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// qvsdk_ctx_lexovo_container
constexpr row kLexovoContainer_qvsdk_ctx_lexovo_data_v_official{"qvsdk_ctx_lexovo_data!official", nullptr, nullptr, QVSP_MAP_HANDLER_LEXOVO_OFFICIAL};
// Each of the three kinds of data has its own handler and none has a path. The suffixes correspond
// to the "official", "alternate" and "orv" types of the title and name children.
constexpr row kLexovoContainer_qvsdk_ctx_lexovo_data_v_alternate{"qvsdk_ctx_lexovo_data!alternate", nullptr, nullptr, QVSP_MAP_HANDLER_LEXOVO_ALTERNATE};
// The key says regional where the title and name children use the suffix orv.
constexpr row kLexovoContainer_qvsdk_ctx_lexovo_data_v_regional{"qvsdk_ctx_lexovo_data!regional", nullptr, nullptr, QVSP_MAP_HANDLER_LEXOVO_REGIONAL};

// qvsdk_ctx_lexovo_data
constexpr row kLexovoData_qvsdk_val_display{"qvsdk_val_display", "$DISPLAY", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The LANG attribute goes through the language-code handler, as the package language does, while
// the title context returns the same attribute as it stands.
constexpr row kLexovoData_qvsdk_val_displaylang{"qvsdk_val_displaylang", "@LANG", nullptr, QVSP_MAP_HANDLER_LANGUAGE_CODE};
// This and the seven rows after it share a handler and have no path, so the key alone says what is
// wanted. Most of the keys also exist in the title context with another handler.
constexpr row kLexovoData_qvsdk_val_transcription{"qvsdk_val_transcription", nullptr, nullptr, QVSP_MAP_HANDLER_LEXOVO_VALUE};
constexpr row kLexovoData_qvsdk_val_is_origin_lang{"qvsdk_val_is_origin_lang", nullptr, nullptr, QVSP_MAP_HANDLER_LEXOVO_VALUE};
constexpr row kLexovoData_qvsdk_val_is_mispronunciation{"qvsdk_val_is_mispronunciation", nullptr, nullptr, QVSP_MAP_HANDLER_LEXOVO_VALUE};
constexpr row kLexovoData_qvsdk_val_is_mapped{"qvsdk_val_is_mapped", nullptr, nullptr, QVSP_MAP_HANDLER_LEXOVO_VALUE};
constexpr row kLexovoData_qvsdk_val_mapped_from{"qvsdk_val_mapped_from", nullptr, nullptr, QVSP_MAP_HANDLER_LEXOVO_VALUE};
// This key has no counterpart in the title and name contexts, which otherwise offer the same
// transcription keys.
constexpr row kLexovoData_qvsdk_val_alphabet{"qvsdk_val_alphabet", nullptr, nullptr, QVSP_MAP_HANDLER_LEXOVO_VALUE};
constexpr row kLexovoData_qvsdk_val_transcription_lang{"qvsdk_val_transcription_lang", nullptr, nullptr, QVSP_MAP_HANDLER_LEXOVO_VALUE};
// A separate key from the plain transcription language above it, as in the title context.
constexpr row kLexovoData_qvsdk_val_transcription_lang_v_qvsp{"qvsdk_val_transcription_lang!qvsp", nullptr, nullptr, QVSP_MAP_HANDLER_LEXOVO_VALUE};

// _sdkmgr_ctx_workorder
constexpr row kWorkorder_sdkmgr_val_id{"_sdkmgr_val_id", "@ID", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Name and version of the algorithm are read from the FINGERPRINT child, while parameters and
// priority are direct children of the work order.
constexpr row kWorkorder_sdkmgr_val_feature_type{"_sdkmgr_val_feature_type", "FINGERPRINT/$ALGORITHM_NAME", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Taken from the same FINGERPRINT as the name, since a version has no meaning without it.
constexpr row kWorkorder_sdkmgr_val_feature_version{"_sdkmgr_val_feature_version", "FINGERPRINT/$ALGORITHM_VERSION", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// The track number is called TRACK_NUM here. Track and extdata contexts answer this key from other
// places.
constexpr row kWorkorder_qvsdk_val_tracknumber{"qvsdk_val_tracknumber", "$TRACK_NUM", nullptr, QVSP_MAP_HANDLER_DEFAULT};
constexpr row kWorkorder_sdkmgr_val_feature_params{"_sdkmgr_val_feature_params", "$CONFIG_PARAMS", nullptr, QVSP_MAP_HANDLER_DEFAULT};
// Given as text, like all the other values of the work order; the table does not turn it into a
// number.
constexpr row kWorkorder_sdkmgr_val_feature_priority{"_sdkmgr_val_feature_priority", "$PRIORITY", nullptr, QVSP_MAP_HANDLER_DEFAULT};

// The credit participation family: one child key per participation id.
constexpr row kCreditParticipationFamily[] = {
    {"qvsdk_ctx_credit!author", "CREDIT[PARTICIPATION/@ID=\"2\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!3", "CREDIT[PARTICIPATION/@ID=\"3\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!4", "CREDIT[PARTICIPATION/@ID=\"4\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!5", "CREDIT[PARTICIPATION/@ID=\"5\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!6", "CREDIT[PARTICIPATION/@ID=\"6\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!7", "CREDIT[PARTICIPATION/@ID=\"7\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!8", "CREDIT[PARTICIPATION/@ID=\"8\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!9", "CREDIT[PARTICIPATION/@ID=\"9\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!11", "CREDIT[PARTICIPATION/@ID=\"11\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!12", "CREDIT[PARTICIPATION/@ID=\"12\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!director", "CREDIT[PARTICIPATION/@ID=\"13\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!14", "CREDIT[PARTICIPATION/@ID=\"14\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!16", "CREDIT[PARTICIPATION/@ID=\"16\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!17", "CREDIT[PARTICIPATION/@ID=\"17\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!18", "CREDIT[PARTICIPATION/@ID=\"18\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!19", "CREDIT[PARTICIPATION/@ID=\"19\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!20", "CREDIT[PARTICIPATION/@ID=\"20\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!21", "CREDIT[PARTICIPATION/@ID=\"21\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!22", "CREDIT[PARTICIPATION/@ID=\"22\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!23", "CREDIT[PARTICIPATION/@ID=\"23\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!24", "CREDIT[PARTICIPATION/@ID=\"24\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!25", "CREDIT[PARTICIPATION/@ID=\"25\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!26", "CREDIT[PARTICIPATION/@ID=\"26\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!27", "CREDIT[PARTICIPATION/@ID=\"27\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!29", "CREDIT[PARTICIPATION/@ID=\"29\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!30", "CREDIT[PARTICIPATION/@ID=\"30\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!31", "CREDIT[PARTICIPATION/@ID=\"31\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!32", "CREDIT[PARTICIPATION/@ID=\"32\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!33", "CREDIT[PARTICIPATION/@ID=\"33\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!34", "CREDIT[PARTICIPATION/@ID=\"34\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!35", "CREDIT[PARTICIPATION/@ID=\"35\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!36", "CREDIT[PARTICIPATION/@ID=\"36\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!37", "CREDIT[PARTICIPATION/@ID=\"37\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!38", "CREDIT[PARTICIPATION/@ID=\"38\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!39", "CREDIT[PARTICIPATION/@ID=\"39\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!40", "CREDIT[PARTICIPATION/@ID=\"40\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!41", "CREDIT[PARTICIPATION/@ID=\"41\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!42", "CREDIT[PARTICIPATION/@ID=\"42\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!43", "CREDIT[PARTICIPATION/@ID=\"43\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!44", "CREDIT[PARTICIPATION/@ID=\"44\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!45", "CREDIT[PARTICIPATION/@ID=\"45\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!47", "CREDIT[PARTICIPATION/@ID=\"47\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!48", "CREDIT[PARTICIPATION/@ID=\"48\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!49", "CREDIT[PARTICIPATION/@ID=\"49\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!50", "CREDIT[PARTICIPATION/@ID=\"50\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!51", "CREDIT[PARTICIPATION/@ID=\"51\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!52", "CREDIT[PARTICIPATION/@ID=\"52\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!53", "CREDIT[PARTICIPATION/@ID=\"53\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!54", "CREDIT[PARTICIPATION/@ID=\"54\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!56", "CREDIT[PARTICIPATION/@ID=\"56\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!57", "CREDIT[PARTICIPATION/@ID=\"57\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!58", "CREDIT[PARTICIPATION/@ID=\"58\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!59", "CREDIT[PARTICIPATION/@ID=\"59\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!60", "CREDIT[PARTICIPATION/@ID=\"60\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!61", "CREDIT[PARTICIPATION/@ID=\"61\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!62", "CREDIT[PARTICIPATION/@ID=\"62\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!63", "CREDIT[PARTICIPATION/@ID=\"63\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!64", "CREDIT[PARTICIPATION/@ID=\"64\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!65", "CREDIT[PARTICIPATION/@ID=\"65\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!66", "CREDIT[PARTICIPATION/@ID=\"66\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!67", "CREDIT[PARTICIPATION/@ID=\"67\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!69", "CREDIT[PARTICIPATION/@ID=\"69\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!70", "CREDIT[PARTICIPATION/@ID=\"70\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!71", "CREDIT[PARTICIPATION/@ID=\"71\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!72", "CREDIT[PARTICIPATION/@ID=\"72\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!executiveproduder", "CREDIT[PARTICIPATION/@ID=\"73\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!74", "CREDIT[PARTICIPATION/@ID=\"74\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!75", "CREDIT[PARTICIPATION/@ID=\"75\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!76", "CREDIT[PARTICIPATION/@ID=\"76\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!77", "CREDIT[PARTICIPATION/@ID=\"77\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!producer", "CREDIT[PARTICIPATION/@ID=\"78\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!79", "CREDIT[PARTICIPATION/@ID=\"79\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!80", "CREDIT[PARTICIPATION/@ID=\"80\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!82", "CREDIT[PARTICIPATION/@ID=\"82\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!83", "CREDIT[PARTICIPATION/@ID=\"83\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!84", "CREDIT[PARTICIPATION/@ID=\"84\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!85", "CREDIT[PARTICIPATION/@ID=\"85\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!86", "CREDIT[PARTICIPATION/@ID=\"86\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!87", "CREDIT[PARTICIPATION/@ID=\"87\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!88", "CREDIT[PARTICIPATION/@ID=\"88\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!89", "CREDIT[PARTICIPATION/@ID=\"89\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!90", "CREDIT[PARTICIPATION/@ID=\"90\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!92", "CREDIT[PARTICIPATION/@ID=\"92\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!93", "CREDIT[PARTICIPATION/@ID=\"93\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!94", "CREDIT[PARTICIPATION/@ID=\"94\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!95", "CREDIT[PARTICIPATION/@ID=\"95\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!96", "CREDIT[PARTICIPATION/@ID=\"96\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!97", "CREDIT[PARTICIPATION/@ID=\"97\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!98", "CREDIT[PARTICIPATION/@ID=\"98\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!99", "CREDIT[PARTICIPATION/@ID=\"99\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!actor", "CREDIT[PARTICIPATION/@ID=\"101\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!102", "CREDIT[PARTICIPATION/@ID=\"102\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!103", "CREDIT[PARTICIPATION/@ID=\"103\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!104", "CREDIT[PARTICIPATION/@ID=\"104\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!105", "CREDIT[PARTICIPATION/@ID=\"105\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!106", "CREDIT[PARTICIPATION/@ID=\"106\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!107", "CREDIT[PARTICIPATION/@ID=\"107\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!narrator", "CREDIT[PARTICIPATION/@ID=\"108\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!109", "CREDIT[PARTICIPATION/@ID=\"109\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!110", "CREDIT[PARTICIPATION/@ID=\"110\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!111", "CREDIT[PARTICIPATION/@ID=\"111\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!112", "CREDIT[PARTICIPATION/@ID=\"112\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!113", "CREDIT[PARTICIPATION/@ID=\"113\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!114", "CREDIT[PARTICIPATION/@ID=\"114\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!115", "CREDIT[PARTICIPATION/@ID=\"115\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!116", "CREDIT[PARTICIPATION/@ID=\"116\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!117", "CREDIT[PARTICIPATION/@ID=\"117\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!119", "CREDIT[PARTICIPATION/@ID=\"119\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!120", "CREDIT[PARTICIPATION/@ID=\"120\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!121", "CREDIT[PARTICIPATION/@ID=\"121\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!122", "CREDIT[PARTICIPATION/@ID=\"122\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!123", "CREDIT[PARTICIPATION/@ID=\"123\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!124", "CREDIT[PARTICIPATION/@ID=\"124\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!125", "CREDIT[PARTICIPATION/@ID=\"125\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!126", "CREDIT[PARTICIPATION/@ID=\"126\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!127", "CREDIT[PARTICIPATION/@ID=\"127\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!128", "CREDIT[PARTICIPATION/@ID=\"128\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!129", "CREDIT[PARTICIPATION/@ID=\"129\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!130", "CREDIT[PARTICIPATION/@ID=\"130\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!132", "CREDIT[PARTICIPATION/@ID=\"132\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!133", "CREDIT[PARTICIPATION/@ID=\"133\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!134", "CREDIT[PARTICIPATION/@ID=\"134\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!135", "CREDIT[PARTICIPATION/@ID=\"135\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!136", "CREDIT[PARTICIPATION/@ID=\"136\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!137", "CREDIT[PARTICIPATION/@ID=\"137\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!138", "CREDIT[PARTICIPATION/@ID=\"138\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!139", "CREDIT[PARTICIPATION/@ID=\"139\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!140", "CREDIT[PARTICIPATION/@ID=\"140\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!141", "CREDIT[PARTICIPATION/@ID=\"141\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!142", "CREDIT[PARTICIPATION/@ID=\"142\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!143", "CREDIT[PARTICIPATION/@ID=\"143\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!144", "CREDIT[PARTICIPATION/@ID=\"144\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!145", "CREDIT[PARTICIPATION/@ID=\"145\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!146", "CREDIT[PARTICIPATION/@ID=\"146\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!147", "CREDIT[PARTICIPATION/@ID=\"147\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!149", "CREDIT[PARTICIPATION/@ID=\"149\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!150", "CREDIT[PARTICIPATION/@ID=\"150\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!151", "CREDIT[PARTICIPATION/@ID=\"151\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!152", "CREDIT[PARTICIPATION/@ID=\"152\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!153", "CREDIT[PARTICIPATION/@ID=\"153\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!154", "CREDIT[PARTICIPATION/@ID=\"154\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
};

// The credit role family: one child key per role id.
constexpr row kCreditRoleFamily[] = {
    {"qvsdk_ctx_credit!15941", "CREDIT[ROLE/@ID=\"15941\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!actor", "CREDIT[ROLE/@ID=\"15942\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15943", "CREDIT[ROLE/@ID=\"15943\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15944", "CREDIT[ROLE/@ID=\"15944\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15945", "CREDIT[ROLE/@ID=\"15945\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!narrator", "CREDIT[ROLE/@ID=\"15946\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15947", "CREDIT[ROLE/@ID=\"15947\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15948", "CREDIT[ROLE/@ID=\"15948\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15949", "CREDIT[ROLE/@ID=\"15949\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15950", "CREDIT[ROLE/@ID=\"15950\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15951", "CREDIT[ROLE/@ID=\"15951\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15952", "CREDIT[ROLE/@ID=\"15952\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15953", "CREDIT[ROLE/@ID=\"15953\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15954", "CREDIT[ROLE/@ID=\"15954\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15955", "CREDIT[ROLE/@ID=\"15955\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15956", "CREDIT[ROLE/@ID=\"15956\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!director", "CREDIT[ROLE/@ID=\"15957\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!producer", "CREDIT[ROLE/@ID=\"15958\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15959", "CREDIT[ROLE/@ID=\"15959\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!executiveproduder", "CREDIT[ROLE/@ID=\"15960\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15961", "CREDIT[ROLE/@ID=\"15961\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!author", "CREDIT[ROLE/@ID=\"15962\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15963", "CREDIT[ROLE/@ID=\"15963\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15964", "CREDIT[ROLE/@ID=\"15964\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15965", "CREDIT[ROLE/@ID=\"15965\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15966", "CREDIT[ROLE/@ID=\"15966\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15967", "CREDIT[ROLE/@ID=\"15967\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15968", "CREDIT[ROLE/@ID=\"15968\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15969", "CREDIT[ROLE/@ID=\"15969\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15970", "CREDIT[ROLE/@ID=\"15970\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15971", "CREDIT[ROLE/@ID=\"15971\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
    {"qvsdk_ctx_credit!15972", "CREDIT[ROLE/@ID=\"15972\"]", nullptr, QVSP_MAP_HANDLER_DEFAULT},
};

// The arrays hold pointers, so a shared row exists once and an edit to it shows in every context
// that lists it. The length of each array is repeated as the second number in the context table, 6
// for this one, and has to be changed along with it.
constexpr const row* kResponseAlbumRows[] = {
    &kResponseAlbum_qvsdk_ctx_album_v_x,
    &kResponseAlbum_sdkmgr_val_response_code,
    &kResponseAlbum_sdkmgr_val_match_state,
    &kResponseAlbum_qvsdk_val_rangestart,
    &kResponseAlbum_qvsdk_val_rangeend,
    &kResponseAlbum_qvsdk_val_rangecount,
};
// Takes the RANGE form of the range rows from the album response and adds the plain TRACK child.
constexpr const row* kResponseTrackRows[] = {
    &kResponseAlbum_sdkmgr_val_response_code,
    &kResponseAlbum_qvsdk_val_rangestart,
    &kResponseAlbum_qvsdk_val_rangeend,
    &kResponseAlbum_qvsdk_val_rangecount,
    &kResponseTrack_qvsdk_ctx_track_v_x,
};
// Uses the flat range rows. Mixing one row of the other form into the array would leave that key
// without an answer for this response.
constexpr const row* kResponseVideoProductRows[] = {
    &kResponseAlbum_sdkmgr_val_response_code,
    &kResponseVideoProduct_qvsdk_ctx_video_product_v_x,
    &kResponseVideoProduct_qvsdk_val_rangestart,
    &kResponseVideoProduct_qvsdk_val_rangeend,
    &kResponseVideoProduct_qvsdk_val_rangecount,
};
// The flat range rows are named after the video-product response, but they serve this one
// unchanged.
constexpr const row* kResponseContributorRows[] = {
    &kResponseAlbum_sdkmgr_val_response_code,
    &kResponseVideoProduct_qvsdk_val_rangestart,
    &kResponseVideoProduct_qvsdk_val_rangeend,
    &kResponseVideoProduct_qvsdk_val_rangecount,
    &kResponseContributor_qvsdk_ctx_contributor_v_x,
};
// Offers audio works in two ways: the plain key, and the TUI suffix for a caller who already knows
// the id.
constexpr const row* kResponseAudioWorkRows[] = {
    &kResponseAlbum_sdkmgr_val_response_code,
    &kResponseVideoProduct_qvsdk_val_rangestart,
    &kResponseVideoProduct_qvsdk_val_rangeend,
    &kResponseVideoProduct_qvsdk_val_rangecount,
    &kResponseAudioWork_qvsdk_ctx_audio_work_v_x,
    &kResponseAudioWork_qvsdk_ctx_audio_work_v_TUI,
};
// The same five-row shape as the contributor, season and series responses: code, three range rows
// and one kind of child.
constexpr const row* kResponseVideoWorkRows[] = {
    &kResponseAlbum_sdkmgr_val_response_code,
    &kResponseVideoProduct_qvsdk_val_rangestart,
    &kResponseVideoProduct_qvsdk_val_rangeend,
    &kResponseVideoProduct_qvsdk_val_rangecount,
    &kResponseVideoWork_qvsdk_ctx_video_work_v_x,
};
// This response can hold objects of several kinds, so it lists five child rows. A caller asks for
// the kind it wants, and kinds that are not in the response give no child.
constexpr const row* kResponseVideoObjectRows[] = {
    &kResponseAlbum_sdkmgr_val_response_code,
    &kResponseVideoProduct_qvsdk_val_rangestart,
    &kResponseVideoProduct_qvsdk_val_rangeend,
    &kResponseVideoProduct_qvsdk_val_rangecount,
    &kResponseVideoWork_qvsdk_ctx_video_work_v_x,
    &kResponseContributor_qvsdk_ctx_contributor_v_x,
    &kResponseVideoObject_qvsdk_ctx_video_season_v_x,
    &kResponseVideoObject_qvsdk_ctx_video_series_v_x,
    &kResponseVideoObject_qvsdk_ctx_video_product_v_x,
};
// Reuses the season child of the video-object response; season and series responses have no rows
// of their own.
constexpr const row* kResponseVideoSeasonRows[] = {
    &kResponseAlbum_sdkmgr_val_response_code,
    &kResponseVideoProduct_qvsdk_val_rangestart,
    &kResponseVideoProduct_qvsdk_val_rangeend,
    &kResponseVideoProduct_qvsdk_val_rangecount,
    &kResponseVideoObject_qvsdk_ctx_video_season_v_x,
};
constexpr const row* kResponseVideoSeriesRows[] = {
    &kResponseAlbum_sdkmgr_val_response_code,
    &kResponseVideoProduct_qvsdk_val_rangestart,
    &kResponseVideoProduct_qvsdk_val_rangeend,
    &kResponseVideoProduct_qvsdk_val_rangecount,
    &kResponseVideoObject_qvsdk_ctx_video_series_v_x,
};
// Has values and no children: title, type and text of a suggestion are read from the response with
// the suggestion's rank as ordinal.
constexpr const row* kResponseSuggestionsRows[] = {
    &kResponseAlbum_sdkmgr_val_response_code,
    &kResponseAlbum_qvsdk_val_rangestart,
    &kResponseAlbum_qvsdk_val_rangeend,
    &kResponseAlbum_qvsdk_val_rangecount,
    &kResponseSuggestions_qvsdk_val_suggestion_title,
    &kResponseSuggestions_qvsdk_val_suggestion_type,
    &kResponseSuggestions_qvsdk_val_suggestion_text,
};
// The lyric child has a handler and no path, while the range rows are those of the album response.
constexpr const row* kResponseLyricRows[] = {
    &kResponseAlbum_sdkmgr_val_response_code,
    &kResponseAlbum_qvsdk_val_rangestart,
    &kResponseAlbum_qvsdk_val_rangeend,
    &kResponseAlbum_qvsdk_val_rangecount,
    &kResponseLyric_qvsdk_ctx_lyric_v_x,
};
// Neither response code nor range rows are listed, so those keys are unknown for a video-clip
// response.
constexpr const row* kResponseVideoclipRows[] = {
    &kResponseAlbum_sdkmgr_val_match_state,
    &kResponseVideoclip_qvsdk_ctx_videoclip_v_x,
};
// A submit response has no content beyond its code.
constexpr const row* kResponsesubmitRows[] = {
    &kResponseAlbum_sdkmgr_val_response_code,
};
constexpr const row* kResponseworkorderRows[] = {
    &kResponseAlbum_sdkmgr_val_response_code,
    &kResponseworkorder_sdkmgr_ctx_workorder_v_x,
};
// A link response may carry almost any object, so the children are gathered from several places.
// Four of them have no path and use handlers, and the album child is the same row as in the album
// response, handler included.
constexpr const row* kResponselinkRows[] = {
    &kResponseAlbum_sdkmgr_val_response_code,
    &kResponseAlbum_qvsdk_ctx_album_v_x,
    &kResponseTrack_qvsdk_ctx_track_v_x,
    &kResponselink_qvsdk_ctx_video_product_v_x,
    &kResponselink_qvsdk_ctx_contributor_v_x,
    &kResponselink_qvsdk_ctx_video_series_v_x,
    &kResponselink_qvsdk_ctx_video_season_v_x,
    &kResponselink_qvsdk_ctx_video_work_v_x,
    &kResponselink_qvsdk_ctx_track_v_number,
};
constexpr const row* kResponselinkgenreRows[] = {
    &kResponseAlbum_sdkmgr_val_response_code,
    &kResponselinkgenre_qvsdk_ctx_xid_v_x,
};
// Six keys over the same IDRELATION elements: one without a filter and five that narrow by type.
// Position 1 can therefore mean a different element under each key.
constexpr const row* kResponseidrelationRows[] = {
    &kResponseAlbum_sdkmgr_val_response_code,
    &kResponseidrelation_sdkmgr_ctx_idrelation_v_x,
    &kResponseidrelation_sdkmgr_ctx_idrelation_v_product,
    &kResponseidrelation_sdkmgr_ctx_idrelation_v_work,
    &kResponseidrelation_sdkmgr_ctx_idrelation_v_contributor,
    &kResponseidrelation_sdkmgr_ctx_idrelation_v_series,
    &kResponseidrelation_sdkmgr_ctx_idrelation_v_season,
};
// Its two TUI rows are the ones that eleven other contexts share; they carry this context's name
// simply because it comes first.
constexpr const row* kIdrelationRows[] = {
    &kIdrelation_qvsdk_val_tui,
    &kIdrelation_qvsdk_val_tui_tag,
    &kIdrelation_sdkmgr_val_object_type,
};
constexpr const row* kResponseextraRows[] = {
    &kResponseAlbum_sdkmgr_val_response_code,
    &kResponseextra_qvsdk_ctx_album_v_x,
    &kResponseextra_qvsdk_ctx_audio_work_v_x,
};
constexpr const row* kResponselistRows[] = {
    &kResponseAlbum_sdkmgr_val_response_code,
    &kResponselist_qvsdk_ctx_list_v_x,
};
// Starts with the shared TUI pair and adds the attributes of the TUI, which the object contexts do
// not offer under the same paths.
constexpr const row* kExtdataRows[] = {
    &kIdrelation_qvsdk_val_tui,
    &kIdrelation_qvsdk_val_tui_tag,
    &kExtdata_sdkmgr_val_tui_type,
    &kExtdata_sdkmgr_val_tui_rev,
    &kExtdata_sdkmgr_val_tui_ord,
    &kExtdata_qvsdk_val_toc_album,
    &kExtdata_sdkmgr_val_alb_workorders,
    &kExtdata_sdkmgr_val_match_type,
    &kExtdata_sdkmgr_val_lookup_type,
    &kExtdata_qvsdk_val_productid,
    &kExtdata_qvsdk_val_extdata,
    &kExtdata_qvsdk_val_tracknumber,
    &kExtdata_qvsdk_val_track_matched,
};
// The first three rows are for titles alone, and the other fifteen are listed by the name context
// too. Keep the two arrays in step when a transcription or phonetic key is added.
constexpr const row* kTitleRows[] = {
    &kTitle_qvsdk_val_title_display,
    &kTitle_qvsdk_val_title_sortable,
    &kTitle_qvsdk_val_title_prefix,
    &kTitle_qvsdk_val_phonetic,
    &kTitle_qvsdk_val_phonetic_src,
    &kTitle_qvsdk_val_lang,
    &kTitle_qvsdk_val_type,
    &kTitle_qvsdk_val_transcription_v_gen,
    &kTitle_qvsdk_val_transcription_lang_v_gen,
    &kTitle_qvsdk_val_transc_foreign_gen,
    &kTitle_qvsdk_val_is_mispronunciation_v_gen,
    &kTitle_qvsdk_val_transcription,
    &kTitle_qvsdk_val_transcription_lang,
    &kTitle_qvsdk_val_transcription_lang_v_qvsp,
    &kTitle_qvsdk_val_is_origin_lang,
    &kTitle_qvsdk_val_is_mispronunciation,
    &kTitle_qvsdk_val_is_mapped,
    &kTitle_qvsdk_val_mapped_from,
};
// Ninety rows of its own. The context table adds the 141 rows of the participation family to them
// and so arrives at 231, and either part changing means a new total there.
constexpr const row* kAlbumRows[] = {
    &kIdrelation_qvsdk_val_tui,
    &kIdrelation_qvsdk_val_tui_tag,
    &kExtdata_qvsdk_val_productid,
    &kExtdata_qvsdk_val_extdata,
    &kExtdata_qvsdk_val_toc_album,
    &kExtdata_sdkmgr_val_match_type,
    &kExtdata_sdkmgr_val_lookup_type,
    &kExtdata_sdkmgr_val_alb_workorders,
    &kResponseTrack_qvsdk_ctx_track_v_x,
    &kResponselink_qvsdk_ctx_track_v_number,
    &kResponselinkgenre_qvsdk_ctx_xid_v_x,
    &kResponseextra_qvsdk_ctx_audio_work_v_x,
    &kResponseAudioWork_qvsdk_ctx_audio_work_v_TUI,
    &kAlbum_sdkmgr_val_tui_type,
    &kAlbum_sdkmgr_val_tui_rev,
    &kAlbum_sdkmgr_val_tui_rev_tag,
    &kAlbum_qvsdk_val_discoverseed,
    &kAlbum_qvsdk_val_full_result,
    &kAlbum_qvsdk_val_txtmatchscore,
    &kAlbum_qvsdk_ctx_track_v_matching,
    &kAlbum_qvsdk_ctx_credit_v_x,
    &kAlbum_qvsdk_ctx_credit_v_id,
    &kAlbum_qvsdk_ctx_credit_v_gen,
    &kAlbum_sdkmgr_ctx_title_v_off,
    &kAlbum_sdkmgr_ctx_title_v_alt,
    &kAlbum_sdkmgr_ctx_title_v_orv,
    &kAlbum_qvsdk_ctx_extdata_v_x,
    &kAlbum_qvsdk_ctx_xid_v_cover,
    &kAlbum_qvsdk_ctx_audio_work_v_track_matched,
    &kAlbum_sdkmgr_val_lookup_lang,
    &kAlbum_sdkmgr_val_media_matchblock,
    &kAlbum_sdkmgr_val_media_matchpos,
    &kAlbum_sdkmgr_val_media_matchposu,
    &kAlbum_qvsdk_val_title_display,
    &kAlbum_qvsdk_val_title_sortable,
    &kAlbum_qvsdk_val_title_prefix,
    &kAlbum_qvsdk_val_title_tls,
    &kAlbum_qvsdk_val_title_aimyomi,
    &kAlbum_qvsdk_val_artist,
    &kAlbum_qvsdk_val_artist_lang,
    &kAlbum_qvsdk_val_artist_sortable,
    &kAlbum_qvsdk_val_artist_prefix,
    &kAlbum_qvsdk_val_artist_family,
    &kAlbum_qvsdk_val_artist_given,
    &kAlbum_qvsdk_val_artist_reg,
    &kAlbum_qvsdk_val_artist_reglang,
    &kAlbum_qvsdk_val_date,
    &kAlbum_qvsdk_val_daterel,
    &kAlbum_qvsdk_val_albumlabel,
    &kAlbum_qvsdk_val_albumtotalset,
    &kAlbum_qvsdk_val_albumdiscset,
    &kAlbum_qvsdk_val_albumcompflag,
    &kAlbum_qvsdk_val_classical_data,
    &kAlbum_qvsdk_val_track_matched,
    &kAlbum_qvsdk_val_track_matched_pos,
    &kAlbum_qvsdk_val_albumtrackcnt,
    &kAlbum_qvsdk_val_xid_val,
    &kAlbum_qvsdk_val_xid_source,
    &kAlbum_qvsdk_val_xid_type,
    &kAlbum_qvsdk_val_xid_vendor,
    &kAlbum_sdkmgr_val_xid,
    &kAlbum_sdkmgr_val_xid_token,
    &kAlbum_qvsdk_val_link_qvcoverart,
    &kAlbum_qvsdk_val_link_qvbiography,
    &kAlbum_qvsdk_ctx_lexovo_container_v_title,
    &kAlbum_qvsdk_ctx_lexovo_container_v_artist,
    &kAlbum_sdkmgr_val_certifier,
    &kAlbum_sdkmgr_val_certifierlvl,
    &kAlbum_sdkmgr_descriptor_typeid,
    &kAlbum_sdkmgr_descriptor_itemid,
    &kAlbum_sdkmgr_album_oar,
    &kAlbum_sdkmgr_val_list_genre_id,
    &kAlbum_qvsdk_val_list_genre,
    &kAlbum_qvsdk_val_list_genremeta,
    &kAlbum_qvsdk_val_list_genremicro,
    &kAlbum_sdkmgr_val_genremeta_id,
    &kAlbum_sdkmgr_val_list_genre_id_v_v1prim,
    &kAlbum_sdkmgr_val_list_genre_id_v_v2prim,
    &kAlbum_sdkmgr_val_list_language_id,
    &kAlbum_qvsdk_val_pkglang,
    &kAlbum_qvsdk_val_pkglang_display,
    &kAlbum_sdkmgr_val_list_artist_type_id,
    &kAlbum_qvsdk_val_list_arttype,
    &kAlbum_sdkmgr_val_list_origin_id,
    &kAlbum_qvsdk_val_list_artorg,
    &kAlbum_sdkmgr_val_list_era_id,
    &kAlbum_qvsdk_val_list_artera,
    &kAlbum_qvsdk_val_art_aimyomi,
    &kAlbum_qvsdk_val_art_aimbetsumei,
    &kAlbum_sdkmgr_val_lookup_cnt,
};
// Seventy-two rows, most of them named after the album, since a track has title, credits and
// genres in the same shape. With the participation family the total is 213. A path that suits just
// the album must not be put into a shared row.
constexpr const row* kTrackRows[] = {
    &kIdrelation_qvsdk_val_tui,
    &kIdrelation_qvsdk_val_tui_tag,
    &kAlbum_sdkmgr_val_tui_type,
    &kAlbum_qvsdk_val_discoverseed,
    &kAlbum_qvsdk_val_full_result,
    &kAlbum_qvsdk_val_txtmatchscore,
    &kAlbum_qvsdk_ctx_credit_v_x,
    &kAlbum_qvsdk_ctx_credit_v_id,
    &kAlbum_qvsdk_ctx_credit_v_gen,
    &kAlbum_sdkmgr_ctx_title_v_off,
    &kAlbum_sdkmgr_ctx_title_v_alt,
    &kAlbum_sdkmgr_ctx_title_v_orv,
    &kAlbum_qvsdk_ctx_extdata_v_x,
    &kAlbum_qvsdk_val_title_display,
    &kAlbum_qvsdk_val_title_sortable,
    &kAlbum_qvsdk_val_title_prefix,
    &kAlbum_qvsdk_val_title_tls,
    &kAlbum_qvsdk_val_title_aimyomi,
    &kAlbum_qvsdk_val_artist,
    &kAlbum_qvsdk_val_artist_lang,
    &kAlbum_qvsdk_val_artist_sortable,
    &kAlbum_qvsdk_val_artist_prefix,
    &kAlbum_qvsdk_val_artist_family,
    &kAlbum_qvsdk_val_artist_given,
    &kAlbum_qvsdk_val_artist_reg,
    &kAlbum_qvsdk_val_artist_reglang,
    &kAlbum_qvsdk_val_date,
    &kAlbum_qvsdk_val_daterel,
    &kAlbum_sdkmgr_val_list_genre_id,
    &kAlbum_qvsdk_val_list_genremeta,
    &kAlbum_qvsdk_val_list_genre,
    &kAlbum_qvsdk_val_list_genremicro,
    &kAlbum_sdkmgr_val_genremeta_id,
    &kAlbum_sdkmgr_val_list_genre_id_v_v1prim,
    &kAlbum_sdkmgr_val_list_genre_id_v_v2prim,
    &kAlbum_sdkmgr_val_list_origin_id,
    &kAlbum_qvsdk_val_list_artorg,
    &kAlbum_sdkmgr_val_list_era_id,
    &kAlbum_qvsdk_val_list_artera,
    &kAlbum_sdkmgr_val_list_artist_type_id,
    &kAlbum_qvsdk_val_list_arttype,
    &kAlbum_qvsdk_val_art_aimyomi,
    &kAlbum_qvsdk_val_art_aimbetsumei,
    &kAlbum_qvsdk_val_xid_val,
    &kAlbum_qvsdk_val_xid_source,
    &kAlbum_qvsdk_val_xid_type,
    &kAlbum_qvsdk_val_xid_vendor,
    &kAlbum_sdkmgr_val_xid,
    &kAlbum_sdkmgr_val_xid_token,
    &kAlbum_qvsdk_ctx_lexovo_container_v_title,
    &kAlbum_qvsdk_ctx_lexovo_container_v_artist,
    &kExtdata_qvsdk_val_productid,
    &kExtdata_qvsdk_val_extdata,
    &kResponseextra_qvsdk_ctx_album_v_x,
    &kResponseextra_qvsdk_ctx_audio_work_v_x,
    &kResponselinkgenre_qvsdk_ctx_xid_v_x,
    &kResponseAudioWork_qvsdk_ctx_audio_work_v_TUI,
    &kTrack_qvsdk_val_tracknumber,
    &kTrack_sdkmgr_val_list_mood_id,
    &kTrack_sdkmgr_val_list_mood_data,
    &kTrack_qvsdk_val_moodcat,
    &kTrack_qvsdk_val_moodsub,
    &kTrack_sdkmgr_val_desc_origin_id,
    &kTrack_qvsdk_val_list_origin,
    &kTrack_sdkmgr_val_desc_era_id,
    &kTrack_qvsdk_val_desc_era,
    &kTrack_sdkmgr_val_list_tempo_value,
    &kTrack_sdkmgr_val_list_tempo_data,
    &kTrack_qvsdk_val_tempometa,
    &kTrack_qvsdk_val_temposub,
    &kTrack_qvsdk_val_tempomicro,
    &kTrack_qvsdk_val_link_qvlyrics,
};
// Five rows for the name and fifteen borrowed from the title context. The borrowed paths work
// because they are relative to the current element.
constexpr const row* kNameRows[] = {
    &kTitle_qvsdk_val_phonetic,
    &kTitle_qvsdk_val_phonetic_src,
    &kTitle_qvsdk_val_lang,
    &kTitle_qvsdk_val_type,
    &kTitle_qvsdk_val_transcription_v_gen,
    &kTitle_qvsdk_val_transcription_lang_v_gen,
    &kTitle_qvsdk_val_transc_foreign_gen,
    &kTitle_qvsdk_val_is_mispronunciation_v_gen,
    &kTitle_qvsdk_val_transcription,
    &kTitle_qvsdk_val_transcription_lang,
    &kTitle_qvsdk_val_transcription_lang_v_qvsp,
    &kTitle_qvsdk_val_is_origin_lang,
    &kTitle_qvsdk_val_is_mispronunciation,
    &kTitle_qvsdk_val_is_mapped,
    &kTitle_qvsdk_val_mapped_from,
    &kName_qvsdk_val_name,
    &kName_qvsdk_val_name_sortable,
    &kName_qvsdk_val_name_prefix,
    &kName_qvsdk_val_name_family,
    &kName_qvsdk_val_name_given,
};
// Takes the genre, era, origin and artist-type texts along with the credit's own id rows. The
// contributor child shows the person, while series, season and work children lead to what the
// credit is for.
constexpr const row* kCreditRows[] = {
    &kAlbum_qvsdk_val_list_arttype,
    &kTrack_sdkmgr_val_desc_origin_id,
    &kTrack_qvsdk_val_list_origin,
    &kTrack_sdkmgr_val_desc_era_id,
    &kTrack_qvsdk_val_desc_era,
    &kResponselink_qvsdk_ctx_video_work_v_x,
    &kResponseVideoObject_qvsdk_ctx_video_series_v_x,
    &kResponseVideoObject_qvsdk_ctx_video_season_v_x,
    &kResponseContributor_qvsdk_ctx_contributor_v_x,
    &kCredit_qvsdk_val_name,
    &kCredit_qvsdk_val_name_language,
    &kCredit_qvsdk_val_name_sortable,
    &kCredit_qvsdk_val_name_prefix,
    &kCredit_qvsdk_val_name_family,
    &kCredit_qvsdk_val_name_given,
    &kCredit_qvsdk_val_name_reg,
    &kCredit_qvsdk_val_name_reglang,
    &kCredit_sdkmgr_ctx_name_v_off,
    &kCredit_sdkmgr_ctx_name_v_alt,
    &kCredit_sdkmgr_ctx_name_v_orv,
    &kCredit_qvsdk_val_list_role_id,
    &kCredit_qvsdk_val_role,
    &kCredit_qvsdk_val_role_cat,
    &kCredit_sdkmgr_val_list_genre_id,
    &kCredit_sdkmgr_val_list_artist_type_id,
    &kCredit_qvsdk_val_character_name,
    &kCredit_qvsdk_val_rank,
    &kCredit_qvsdk_val_role_billing,
};
// The genre texts are the shared album rows, but the raw id is the credit's descriptor row, as
// this context lists no genre-id row of the album.
constexpr const row* kAudioWorkRows[] = {
    &kIdrelation_qvsdk_val_tui,
    &kIdrelation_qvsdk_val_tui_tag,
    &kAlbum_sdkmgr_val_tui_type,
    &kAlbum_sdkmgr_val_tui_rev,
    &kAlbum_sdkmgr_val_tui_rev_tag,
    &kAlbum_qvsdk_val_discoverseed,
    &kAlbum_qvsdk_ctx_credit_v_x,
    &kAlbum_qvsdk_ctx_credit_v_id,
    &kAlbum_qvsdk_ctx_credit_v_gen,
    &kAlbum_sdkmgr_ctx_title_v_off,
    &kAlbum_sdkmgr_ctx_title_v_alt,
    &kAlbum_sdkmgr_ctx_title_v_orv,
    &kAlbum_qvsdk_val_list_genre,
    &kAlbum_qvsdk_val_list_genremeta,
    &kAlbum_qvsdk_val_list_genremicro,
    &kAlbum_sdkmgr_val_genremeta_id,
    &kExtdata_qvsdk_val_productid,
    &kExtdata_qvsdk_val_extdata,
    &kCredit_sdkmgr_val_list_genre_id,
    &kTrack_sdkmgr_val_desc_origin_id,
    &kTrack_qvsdk_val_list_origin,
    &kTrack_sdkmgr_val_desc_era_id,
    &kTrack_qvsdk_val_desc_era,
    &kAudioWork_qvsdk_val_title_display,
    &kAudioWork_sdkmgr_val_desc_compform_id,
    &kAudioWork_qvsdk_val_desc_compform,
    &kAudioWork_sdkmgr_val_desc_compstyle_id,
    &kAudioWork_qvsdk_val_desc_compstyle,
    &kAudioWork_sdkmgr_val_desc_instrument_id,
    &kAudioWork_qvsdk_val_desc_instrument,
};
// The largest set of rows, 118, to which the role family adds 32 for the total of 150. The typed
// ratings, the series title and the episode numbers are listed here and not in the season or
// series arrays.
constexpr const row* kVideoWorkRows[] = {
    &kIdrelation_qvsdk_val_tui,
    &kIdrelation_qvsdk_val_tui_tag,
    &kAlbum_sdkmgr_val_tui_type,
    &kAlbum_sdkmgr_val_tui_rev,
    &kAlbum_sdkmgr_val_tui_rev_tag,
    &kAlbum_qvsdk_val_full_result,
    &kAlbum_qvsdk_val_xid_val,
    &kAlbum_qvsdk_val_xid_source,
    &kAlbum_qvsdk_val_xid_type,
    &kAlbum_qvsdk_val_xid_vendor,
    &kAlbum_sdkmgr_val_xid,
    &kAlbum_sdkmgr_val_xid_token,
    &kAlbum_qvsdk_ctx_extdata_v_x,
    &kAlbum_qvsdk_val_list_genre,
    &kAlbum_qvsdk_val_list_genremeta,
    &kAlbum_qvsdk_val_list_genremicro,
    &kAlbum_sdkmgr_val_genremeta_id,
    &kResponselinkgenre_qvsdk_ctx_xid_v_x,
    &kExtdata_qvsdk_val_productid,
    &kExtdata_qvsdk_val_extdata,
    &kResponseVideoObject_qvsdk_ctx_video_product_v_x,
    &kResponseVideoObject_qvsdk_ctx_video_series_v_x,
    &kResponseVideoObject_qvsdk_ctx_video_season_v_x,
    &kTrack_sdkmgr_val_desc_origin_id,
    &kTrack_qvsdk_val_list_origin,
    &kVideoWork_qvsdk_val_tui_match_product,
    &kVideoWork_sdkmgr_val_video_locator,
    &kVideoWork_qvsdk_val_title_display,
    &kVideoWork_qvsdk_val_title_display_language,
    &kVideoWork_qvsdk_val_title_sortable,
    &kVideoWork_qvsdk_val_title_sortable_language,
    &kVideoWork_qvsdk_val_title_prefix,
    &kVideoWork_qvsdk_val_title_prefix_language,
    &kVideoWork_qvsdk_val_production_start_date,
    &kVideoWork_qvsdk_val_production_end_date,
    &kVideoWork_qvsdk_val_date_original_release,
    &kVideoWork_qvsdk_val_duration,
    &kVideoWork_qvsdk_val_duration_units,
    &kVideoWork_qvsdk_val_franchise_title,
    &kVideoWork_qvsdk_val_franchise_title_language,
    &kVideoWork_qvsdk_val_franchise_num,
    &kVideoWork_qvsdk_val_franchise_count,
    &kVideoWork_qvsdk_val_series_title,
    &kVideoWork_qvsdk_val_series_title_language,
    &kVideoWork_qvsdk_val_series_episode,
    &kVideoWork_qvsdk_val_series_episode_count,
    &kVideoWork_qvsdk_val_season_episode,
    &kVideoWork_qvsdk_val_season_episode_count,
    &kVideoWork_qvsdk_val_season_number,
    &kVideoWork_qvsdk_val_season_count,
    &kVideoWork_qvsdk_val_plot_synopsis,
    &kVideoWork_qvsdk_val_plot_synopsis_language,
    &kVideoWork_qvsdk_val_plot_tagline,
    &kVideoWork_qvsdk_val_plot_tagline_language,
    &kVideoWork_qvsdk_val_plot_trivia,
    &kVideoWork_qvsdk_val_plot_trivia_language,
    &kVideoWork_qvsdk_val_plot_quote,
    &kVideoWork_qvsdk_val_plot_quote_language,
    &kVideoWork_qvsdk_ctx_credit_v_x,
    &kVideoWork_sdkmgr_val_list_rating_id,
    &kVideoWork_qvsdk_val_list_rating,
    &kVideoWork_qvsdk_val_list_rating_desc,
    &kVideoWork_qvsdk_val_list_rating_type,
    &kVideoWork_qvsdk_val_list_rating_type_id,
    &kVideoWork_qvsdk_val_list_rating_reason,
    &kVideoWork_qvsdk_val_list_rating_typed_mpaa,
    &kVideoWork_qvsdk_val_list_rating_typed_mpaa_tv,
    &kVideoWork_qvsdk_val_list_rating_typed_fab,
    &kVideoWork_qvsdk_val_list_rating_typed_chvrs,
    &kVideoWork_qvsdk_val_list_rating_typed_canadian_tv,
    &kVideoWork_qvsdk_val_list_rating_typed_bbfc,
    &kVideoWork_qvsdk_val_list_rating_typed_cbfc,
    &kVideoWork_qvsdk_val_list_rating_typed_oflc,
    &kVideoWork_qvsdk_val_list_rating_typed_hong_kong,
    &kVideoWork_qvsdk_val_list_rating_typed_finnish,
    &kVideoWork_qvsdk_val_list_rating_typed_kmrb,
    &kVideoWork_qvsdk_val_list_rating_typed_dvd_parental,
    &kVideoWork_qvsdk_val_list_rating_typed_eirin,
    &kVideoWork_qvsdk_val_list_rating_typed_incaa,
    &kVideoWork_qvsdk_val_list_rating_typed_djtcq,
    &kVideoWork_qvsdk_val_list_rating_typed_quebec,
    &kVideoWork_qvsdk_val_list_rating_typed_france,
    &kVideoWork_qvsdk_val_list_rating_typed_fsk,
    &kVideoWork_qvsdk_val_list_rating_typed_italy,
    &kVideoWork_qvsdk_val_list_rating_typed_spain,
    &kVideoWork_sdkmgr_val_list_video_genre_id,
    &kVideoWork_qvsdk_val_list_video_prodtype_id,
    &kVideoWork_qvsdk_val_list_video_prodtype,
    &kVideoWork_sdkmgr_val_list_serial_type_id,
    &kVideoWork_qvsdk_val_list_vidserial_type,
    &kVideoWork_sdkmgr_val_list_coloration_type_id,
    &kVideoWork_qvsdk_val_list_vidcolor_type,
    &kVideoWork_sdkmgr_val_list_videoaudience,
    &kVideoWork_qvsdk_val_list_audience,
    &kVideoWork_sdkmgr_val_list_videomood,
    &kVideoWork_qvsdk_val_list_mood,
    &kVideoWork_sdkmgr_val_list_videostorytype,
    &kVideoWork_qvsdk_val_list_story_type,
    &kVideoWork_sdkmgr_val_list_videosreputation,
    &kVideoWork_qvsdk_val_list_reputation,
    &kVideoWork_sdkmgr_val_list_videoscenario,
    &kVideoWork_qvsdk_val_list_scenario,
    &kVideoWork_sdkmgr_val_list_videosettingenv,
    &kVideoWork_qvsdk_val_list_settingenv,
    &kVideoWork_sdkmgr_val_list_videosettingperiod,
    &kVideoWork_qvsdk_val_list_settingtimeperiod,
    &kVideoWork_sdkmgr_val_list_videosource,
    &kVideoWork_qvsdk_val_list_source,
    &kVideoWork_sdkmgr_val_list_videostyle,
    &kVideoWork_qvsdk_val_list_style,
    &kVideoWork_sdkmgr_val_list_videotopic,
    &kVideoWork_qvsdk_val_list_topic,
    &kVideoWork_sdkmgr_val_list_work_type_id,
    &kVideoWork_qvsdk_val_list_work_type,
    &kVideoWork_qvsdk_ctx_contributor_v_shortcut,
    &kVideoWork_qvsdk_ctx_video_product_v_shortcut,
    &kVideoWork_qvsdk_ctx_video_season_v_shortcut,
    &kVideoWork_qvsdk_ctx_video_series_v_shortcut,
};
// Close to the video-work array, but without typed ratings, episode numbers and series titles. No
// credit family is attached, so the total of 90 in the context table is just this array.
constexpr const row* kVideoSeasonRows[] = {
    &kIdrelation_qvsdk_val_tui,
    &kIdrelation_qvsdk_val_tui_tag,
    &kAlbum_sdkmgr_val_tui_type,
    &kAlbum_sdkmgr_val_tui_rev,
    &kAlbum_sdkmgr_val_tui_rev_tag,
    &kAlbum_qvsdk_val_xid_val,
    &kAlbum_qvsdk_val_xid_source,
    &kAlbum_qvsdk_val_xid_type,
    &kAlbum_qvsdk_val_xid_vendor,
    &kAlbum_sdkmgr_val_xid,
    &kAlbum_sdkmgr_val_xid_token,
    &kAlbum_qvsdk_val_full_result,
    &kAlbum_qvsdk_ctx_extdata_v_x,
    &kAlbum_qvsdk_val_list_genre,
    &kAlbum_qvsdk_val_list_genremeta,
    &kAlbum_qvsdk_val_list_genremicro,
    &kAlbum_sdkmgr_val_genremeta_id,
    &kResponselinkgenre_qvsdk_ctx_xid_v_x,
    &kVideoWork_sdkmgr_val_video_locator,
    &kVideoWork_qvsdk_val_title_display,
    &kVideoWork_qvsdk_val_title_display_language,
    &kVideoWork_qvsdk_val_title_sortable,
    &kVideoWork_qvsdk_val_title_sortable_language,
    &kVideoWork_qvsdk_val_title_prefix,
    &kVideoWork_qvsdk_val_title_prefix_language,
    &kVideoWork_qvsdk_val_production_start_date,
    &kVideoWork_qvsdk_val_production_end_date,
    &kVideoWork_qvsdk_val_date_original_release,
    &kVideoWork_qvsdk_val_duration,
    &kVideoWork_qvsdk_val_duration_units,
    &kVideoWork_qvsdk_val_franchise_title,
    &kVideoWork_qvsdk_val_franchise_title_language,
    &kVideoWork_qvsdk_val_franchise_num,
    &kVideoWork_qvsdk_val_franchise_count,
    &kVideoWork_qvsdk_val_season_number,
    &kVideoWork_qvsdk_val_season_count,
    &kVideoWork_qvsdk_val_plot_synopsis,
    &kVideoWork_qvsdk_val_plot_synopsis_language,
    &kVideoWork_qvsdk_val_plot_tagline,
    &kVideoWork_qvsdk_val_plot_tagline_language,
    &kVideoWork_qvsdk_val_plot_trivia,
    &kVideoWork_qvsdk_val_plot_trivia_language,
    &kVideoWork_qvsdk_val_plot_quote,
    &kVideoWork_qvsdk_val_plot_quote_language,
    &kVideoWork_sdkmgr_val_list_rating_id,
    &kVideoWork_qvsdk_val_list_rating,
    &kVideoWork_qvsdk_val_list_rating_desc,
    &kVideoWork_qvsdk_val_list_rating_type,
    &kVideoWork_qvsdk_val_list_rating_type_id,
    &kVideoWork_qvsdk_val_list_rating_reason,
    &kVideoWork_sdkmgr_val_list_video_genre_id,
    &kVideoWork_qvsdk_val_list_video_prodtype_id,
    &kVideoWork_qvsdk_val_list_video_prodtype,
    &kVideoWork_sdkmgr_val_list_serial_type_id,
    &kVideoWork_qvsdk_val_list_vidserial_type,
    &kVideoWork_sdkmgr_val_list_coloration_type_id,
    &kVideoWork_qvsdk_val_list_vidcolor_type,
    &kVideoWork_sdkmgr_val_list_videoaudience,
    &kVideoWork_qvsdk_val_list_audience,
    &kVideoWork_sdkmgr_val_list_videomood,
    &kVideoWork_qvsdk_val_list_mood,
    &kVideoWork_sdkmgr_val_list_videostorytype,
    &kVideoWork_qvsdk_val_list_story_type,
    &kVideoWork_sdkmgr_val_list_videosreputation,
    &kVideoWork_qvsdk_val_list_reputation,
    &kVideoWork_sdkmgr_val_list_videoscenario,
    &kVideoWork_qvsdk_val_list_scenario,
    &kVideoWork_sdkmgr_val_list_videosettingenv,
    &kVideoWork_qvsdk_val_list_settingenv,
    &kVideoWork_sdkmgr_val_list_videosettingperiod,
    &kVideoWork_qvsdk_val_list_settingtimeperiod,
    &kVideoWork_sdkmgr_val_list_videosource,
    &kVideoWork_qvsdk_val_list_source,
    &kVideoWork_sdkmgr_val_list_videostyle,
    &kVideoWork_qvsdk_val_list_style,
    &kVideoWork_sdkmgr_val_list_videotopic,
    &kVideoWork_qvsdk_val_list_topic,
    &kVideoWork_sdkmgr_val_list_work_type_id,
    &kVideoWork_qvsdk_val_list_work_type,
    &kVideoWork_qvsdk_ctx_credit_v_x,
    &kVideoWork_qvsdk_ctx_video_series_v_shortcut,
    &kVideoWork_qvsdk_ctx_contributor_v_shortcut,
    &kExtdata_qvsdk_val_productid,
    &kExtdata_qvsdk_val_extdata,
    &kTrack_sdkmgr_val_desc_origin_id,
    &kTrack_qvsdk_val_list_origin,
    &kResponselink_qvsdk_ctx_video_work_v_x,
    &kResponseVideoObject_qvsdk_ctx_video_product_v_x,
    &kResponseVideoObject_qvsdk_ctx_video_series_v_x,
    &kVideoSeason_qvsdk_ctx_video_work_v_shortcut,
};
// Differs from the season array in small ways: no season number or count, a season child in place
// of the series one, and the row for works outside a season. The role family is attached here,
// which makes 89 and 32 a total of 121.
constexpr const row* kVideoSeriesRows[] = {
    &kIdrelation_qvsdk_val_tui,
    &kIdrelation_qvsdk_val_tui_tag,
    &kAlbum_sdkmgr_val_tui_type,
    &kAlbum_sdkmgr_val_tui_rev,
    &kAlbum_sdkmgr_val_tui_rev_tag,
    &kAlbum_qvsdk_val_xid_val,
    &kAlbum_qvsdk_val_xid_source,
    &kAlbum_qvsdk_val_xid_type,
    &kAlbum_qvsdk_val_xid_vendor,
    &kAlbum_sdkmgr_val_xid,
    &kAlbum_sdkmgr_val_xid_token,
    &kAlbum_qvsdk_val_full_result,
    &kAlbum_qvsdk_ctx_extdata_v_x,
    &kAlbum_qvsdk_val_list_genre,
    &kAlbum_qvsdk_val_list_genremeta,
    &kAlbum_qvsdk_val_list_genremicro,
    &kAlbum_sdkmgr_val_genremeta_id,
    &kResponselinkgenre_qvsdk_ctx_xid_v_x,
    &kVideoWork_sdkmgr_val_video_locator,
    &kVideoWork_qvsdk_val_title_display,
    &kVideoWork_qvsdk_val_title_display_language,
    &kVideoWork_qvsdk_val_title_sortable,
    &kVideoWork_qvsdk_val_title_sortable_language,
    &kVideoWork_qvsdk_val_title_prefix,
    &kVideoWork_qvsdk_val_title_prefix_language,
    &kVideoWork_qvsdk_val_production_start_date,
    &kVideoWork_qvsdk_val_production_end_date,
    &kVideoWork_qvsdk_val_date_original_release,
    &kVideoWork_qvsdk_val_duration,
    &kVideoWork_qvsdk_val_duration_units,
    &kVideoWork_qvsdk_val_franchise_title,
    &kVideoWork_qvsdk_val_franchise_title_language,
    &kVideoWork_qvsdk_val_franchise_num,
    &kVideoWork_qvsdk_val_franchise_count,
    &kVideoWork_qvsdk_val_plot_synopsis,
    &kVideoWork_qvsdk_val_plot_synopsis_language,
    &kVideoWork_qvsdk_val_plot_tagline,
    &kVideoWork_qvsdk_val_plot_tagline_language,
    &kVideoWork_qvsdk_val_plot_trivia,
    &kVideoWork_qvsdk_val_plot_trivia_language,
    &kVideoWork_qvsdk_val_plot_quote,
    &kVideoWork_qvsdk_val_plot_quote_language,
    &kVideoWork_sdkmgr_val_list_rating_id,
    &kVideoWork_qvsdk_val_list_rating,
    &kVideoWork_qvsdk_val_list_rating_desc,
    &kVideoWork_qvsdk_val_list_rating_type,
    &kVideoWork_qvsdk_val_list_rating_type_id,
    &kVideoWork_qvsdk_val_list_rating_reason,
    &kVideoWork_sdkmgr_val_list_video_genre_id,
    &kVideoWork_qvsdk_val_list_video_prodtype_id,
    &kVideoWork_qvsdk_val_list_video_prodtype,
    &kVideoWork_sdkmgr_val_list_serial_type_id,
    &kVideoWork_qvsdk_val_list_vidserial_type,
    &kVideoWork_sdkmgr_val_list_coloration_type_id,
    &kVideoWork_qvsdk_val_list_vidcolor_type,
    &kVideoWork_sdkmgr_val_list_videoaudience,
    &kVideoWork_qvsdk_val_list_audience,
    &kVideoWork_sdkmgr_val_list_videomood,
    &kVideoWork_qvsdk_val_list_mood,
    &kVideoWork_sdkmgr_val_list_videostorytype,
    &kVideoWork_qvsdk_val_list_story_type,
    &kVideoWork_sdkmgr_val_list_videosreputation,
    &kVideoWork_qvsdk_val_list_reputation,
    &kVideoWork_sdkmgr_val_list_videoscenario,
    &kVideoWork_qvsdk_val_list_scenario,
    &kVideoWork_sdkmgr_val_list_videosettingenv,
    &kVideoWork_qvsdk_val_list_settingenv,
    &kVideoWork_sdkmgr_val_list_videosettingperiod,
    &kVideoWork_qvsdk_val_list_settingtimeperiod,
    &kVideoWork_sdkmgr_val_list_videosource,
    &kVideoWork_qvsdk_val_list_source,
    &kVideoWork_sdkmgr_val_list_videostyle,
    &kVideoWork_qvsdk_val_list_style,
    &kVideoWork_sdkmgr_val_list_videotopic,
    &kVideoWork_qvsdk_val_list_topic,
    &kVideoWork_sdkmgr_val_list_work_type_id,
    &kVideoWork_qvsdk_val_list_work_type,
    &kVideoWork_qvsdk_ctx_credit_v_x,
    &kVideoWork_qvsdk_ctx_video_season_v_shortcut,
    &kVideoWork_qvsdk_ctx_contributor_v_shortcut,
    &kExtdata_qvsdk_val_productid,
    &kExtdata_qvsdk_val_extdata,
    &kTrack_sdkmgr_val_desc_origin_id,
    &kTrack_qvsdk_val_list_origin,
    &kResponselink_qvsdk_ctx_video_work_v_x,
    &kResponseVideoObject_qvsdk_ctx_video_season_v_x,
    &kResponseVideoObject_qvsdk_ctx_video_product_v_x,
    &kVideoSeason_qvsdk_ctx_video_work_v_shortcut,
    &kVideoSeries_qvsdk_ctx_video_work_v_nonseason,
};
// Mixes shared artist rows, which go through CREDIT, with regional rows of its own, which read a
// direct NAME child.
constexpr const row* kLyricRows[] = {
    &kIdrelation_qvsdk_val_tui,
    &kIdrelation_qvsdk_val_tui_tag,
    &kAlbum_sdkmgr_val_tui_type,
    &kAlbum_sdkmgr_val_tui_rev,
    &kAlbum_sdkmgr_val_tui_rev_tag,
    &kAlbum_qvsdk_ctx_extdata_v_x,
    &kAlbum_qvsdk_val_artist,
    &kAlbum_qvsdk_val_artist_lang,
    &kAlbum_qvsdk_val_artist_sortable,
    &kAlbum_qvsdk_val_artist_prefix,
    &kAlbum_qvsdk_val_artist_family,
    &kAlbum_qvsdk_val_artist_given,
    &kAlbum_qvsdk_ctx_credit_v_id,
    &kAlbum_qvsdk_val_full_result,
    &kExtdata_qvsdk_val_productid,
    &kExtdata_qvsdk_val_extdata,
    &kResponseextra_qvsdk_ctx_album_v_x,
    &kAudioWork_qvsdk_val_title_display,
    &kLyric_qvsdk_ctx_lyricsample_v_x,
    &kLyric_qvsdk_val_artist_reg,
    &kLyric_qvsdk_val_artist_reglang,
    &kLyric_qvsdk_val_lyricist,
    &kLyric_qvsdk_val_publisher,
    &kLyric_qvsdk_ctx_credit_v_x,
};
constexpr const row* kLyricsampleRows[] = {
    &kLyricsample_qvsdk_val_lyricline,
};
// Lists the shared XID and match rows next to TUI, revision and title rows of its own. The product
// id is present but the extdata value is not, which sets this context apart from the other
// objects.
constexpr const row* kVideoclipRows[] = {
    &kAlbum_sdkmgr_val_tui_type,
    &kAlbum_qvsdk_ctx_extdata_v_x,
    &kAlbum_qvsdk_val_xid_val,
    &kAlbum_qvsdk_val_xid_source,
    &kAlbum_qvsdk_val_xid_type,
    &kAlbum_qvsdk_val_xid_vendor,
    &kAlbum_sdkmgr_val_xid,
    &kAlbum_sdkmgr_val_xid_token,
    &kAlbum_sdkmgr_val_media_matchblock,
    &kAlbum_sdkmgr_val_media_matchpos,
    &kAlbum_sdkmgr_val_media_matchposu,
    &kExtdata_qvsdk_val_productid,
    &kResponselinkgenre_qvsdk_ctx_xid_v_x,
    &kVideoclip_qvsdk_val_tui,
    &kVideoclip_qvsdk_val_tui_tag,
    &kVideoclip_sdkmgr_val_tui_rev,
    &kVideoclip_sdkmgr_val_tui_rev_tag,
    &kVideoclip_qvsdk_val_title_display,
};
// The genre texts need the video genre id, and the rating texts need the product's own rating id;
// both raw rows must therefore stay in the array even if no caller asks for them directly.
constexpr const row* kVideoProductRows[] = {
    &kIdrelation_qvsdk_val_tui,
    &kIdrelation_qvsdk_val_tui_tag,
    &kAlbum_sdkmgr_val_tui_type,
    &kAlbum_sdkmgr_val_tui_rev,
    &kAlbum_sdkmgr_val_tui_rev_tag,
    &kAlbum_qvsdk_val_full_result,
    &kAlbum_qvsdk_ctx_extdata_v_x,
    &kAlbum_qvsdk_val_daterel,
    &kAlbum_qvsdk_val_xid_val,
    &kAlbum_qvsdk_val_xid_source,
    &kAlbum_qvsdk_val_xid_type,
    &kAlbum_qvsdk_val_xid_vendor,
    &kAlbum_sdkmgr_val_xid,
    &kAlbum_sdkmgr_val_xid_token,
    &kAlbum_sdkmgr_val_list_language_id,
    &kAlbum_qvsdk_val_pkglang,
    &kAlbum_qvsdk_val_pkglang_display,
    &kAlbum_qvsdk_val_list_genre,
    &kAlbum_qvsdk_val_list_genremeta,
    &kAlbum_qvsdk_val_list_genremicro,
    &kAlbum_sdkmgr_val_genremeta_id,
    &kExtdata_qvsdk_val_productid,
    &kExtdata_qvsdk_val_extdata,
    &kResponselinkgenre_qvsdk_ctx_xid_v_x,
    &kAudioWork_qvsdk_val_title_display,
    &kVideoWork_qvsdk_val_duration,
    &kVideoWork_qvsdk_val_duration_units,
    &kVideoWork_sdkmgr_val_video_locator,
    &kVideoWork_qvsdk_val_list_rating,
    &kVideoWork_qvsdk_val_list_rating_desc,
    &kVideoWork_qvsdk_val_list_rating_type,
    &kVideoWork_qvsdk_val_list_rating_type_id,
    &kVideoWork_sdkmgr_val_list_video_genre_id,
    &kVideoWork_qvsdk_val_list_video_prodtype_id,
    &kVideoWork_qvsdk_val_list_video_prodtype,
    &kVideoProduct_qvsdk_ctx_video_disc_v_x,
    &kVideoProduct_qvsdk_ctx_video_disc_v_ord,
    &kVideoProduct_qvsdk_ctx_video_side_v_ord,
    &kVideoProduct_qvsdk_ctx_video_layer_v_ord,
    &kVideoProduct_qvsdk_ctx_video_disc_v_matched,
    &kVideoProduct_qvsdk_ctx_video_side_v_matched,
    &kVideoProduct_qvsdk_ctx_video_layer_v_matched,
    &kVideoProduct_qvsdk_val_title_main,
    &kVideoProduct_qvsdk_val_title_edition,
    &kVideoProduct_qvsdk_val_title_prefix,
    &kVideoProduct_qvsdk_val_title_sortable,
    &kVideoProduct_qvsdk_val_date_original_release,
    &kVideoProduct_qvsdk_val_notes,
    &kVideoProduct_qvsdk_val_aspect,
    &kVideoProduct_qvsdk_val_aspect_type,
    &kVideoProduct_qvsdk_val_commerce_type,
    &kVideoProduct_sdkmgr_val_list_rating_id,
    &kVideoProduct_qvsdk_val_list_rating_reason,
    &kVideoProduct_sdkmgr_val_list_video_region_id,
    &kVideoProduct_qvsdk_val_list_vidregion,
    &kVideoProduct_qvsdk_val_list_vidregion_desc,
    &kVideoProduct_qvsdk_ctx_video_work_v_shortcut,
};
// Offers sides and also layers directly, so a caller may skip a level. The ord rows for layers
// then match on any side of the disc.
constexpr const row* kVideoDiscRows[] = {
    &kIdrelation_qvsdk_val_tui,
    &kIdrelation_qvsdk_val_tui_tag,
    &kAlbum_sdkmgr_val_tui_type,
    &kAlbum_sdkmgr_val_tui_rev,
    &kAlbum_sdkmgr_val_tui_rev_tag,
    &kAlbum_qvsdk_ctx_extdata_v_x,
    &kExtdata_qvsdk_val_productid,
    &kExtdata_qvsdk_val_extdata,
    &kAudioWork_qvsdk_val_title_display,
    &kVideoProduct_qvsdk_val_title_main,
    &kVideoProduct_qvsdk_val_title_edition,
    &kVideoProduct_qvsdk_val_title_prefix,
    &kVideoProduct_qvsdk_val_title_sortable,
    &kVideoProduct_qvsdk_val_notes,
    &kVideoDisc_qvsdk_ctx_video_side_v_x,
    &kVideoDisc_qvsdk_ctx_video_side_v_matched,
    &kVideoDisc_qvsdk_ctx_video_layer_v_matched,
    &kVideoDisc_qvsdk_ctx_video_side_v_ord,
    &kVideoDisc_qvsdk_ctx_video_layer_v_ord,
    &kVideoDisc_qvsdk_val_matched,
    &kVideoDisc_qvsdk_val_ordinal,
};
// A side has neither TUI nor extdata rows, unlike the disc above it.
constexpr const row* kVideoSideRows[] = {
    &kAudioWork_qvsdk_val_title_display,
    &kVideoProduct_qvsdk_val_title_main,
    &kVideoProduct_qvsdk_val_title_edition,
    &kVideoProduct_qvsdk_val_title_prefix,
    &kVideoProduct_qvsdk_val_title_sortable,
    &kVideoProduct_qvsdk_val_notes,
    &kVideoDisc_qvsdk_val_matched,
    &kVideoDisc_qvsdk_val_ordinal,
    &kVideoSide_qvsdk_ctx_video_layer_v_x,
    &kVideoSide_qvsdk_ctx_video_layer_v_matched,
    &kVideoSide_qvsdk_ctx_video_layer_v_ord,
};
// The region texts are the product's rows, with the layer's own region id as their raw value.
// Taking out the id row would silence both texts.
constexpr const row* kVideoLayerRows[] = {
    &kVideoDisc_qvsdk_val_matched,
    &kVideoDisc_qvsdk_val_ordinal,
    &kVideoProduct_qvsdk_val_list_vidregion,
    &kVideoProduct_qvsdk_val_list_vidregion_desc,
    &kVideoLayer_qvsdk_ctx_video_feature_v_x,
    &kVideoLayer_qvsdk_ctx_video_feature_v_main,
    &kVideoLayer_qvsdk_ctx_video_feature_v_episode,
    &kVideoLayer_qvsdk_ctx_video_feature_v_extra,
    &kVideoLayer_qvsdk_ctx_video_feature_v_reserved,
    &kVideoLayer_qvsdk_ctx_video_feature_v_ord,
    &kVideoLayer_qvsdk_val_aspect,
    &kVideoLayer_qvsdk_val_aspect_type,
    &kVideoLayer_qvsdk_val_tv_system,
    &kVideoLayer_qvsdk_val_region_code,
    &kVideoLayer_sdkmgr_val_list_video_region_id,
    &kVideoLayer_sdkmgr_val_list_media_type_id,
    &kVideoLayer_qvsdk_val_list_mediatype,
};
// Uses the video genre id for its genre texts, and for roles its own entries in the list-value
// table, which lead to list_type_contributors.
constexpr const row* kContributorRows[] = {
    &kIdrelation_qvsdk_val_tui,
    &kIdrelation_qvsdk_val_tui_tag,
    &kAlbum_sdkmgr_val_tui_type,
    &kAlbum_sdkmgr_val_tui_rev,
    &kAlbum_sdkmgr_val_tui_rev_tag,
    &kAlbum_qvsdk_val_full_result,
    &kAlbum_qvsdk_val_xid_val,
    &kAlbum_qvsdk_val_xid_source,
    &kAlbum_qvsdk_val_xid_type,
    &kAlbum_qvsdk_val_xid_vendor,
    &kAlbum_sdkmgr_val_xid,
    &kAlbum_sdkmgr_val_xid_token,
    &kAlbum_qvsdk_ctx_extdata_v_x,
    &kAlbum_qvsdk_val_list_genre,
    &kAlbum_qvsdk_val_list_genremeta,
    &kAlbum_qvsdk_val_list_genremicro,
    &kAlbum_sdkmgr_val_genremeta_id,
    &kResponselinkgenre_qvsdk_ctx_xid_v_x,
    &kVideoWork_sdkmgr_val_video_locator,
    &kVideoWork_sdkmgr_val_list_video_genre_id,
    &kVideoWork_qvsdk_ctx_credit_v_x,
    &kExtdata_qvsdk_val_productid,
    &kExtdata_qvsdk_val_extdata,
    &kTrack_sdkmgr_val_desc_origin_id,
    &kTrack_qvsdk_val_list_origin,
    &kCredit_qvsdk_val_list_role_id,
    &kCredit_qvsdk_val_role,
    &kCredit_qvsdk_val_role_cat,
    &kContributor_qvsdk_val_name,
    &kContributor_qvsdk_val_name_language,
    &kContributor_qvsdk_val_name_sortable,
    &kContributor_qvsdk_val_name_prefix,
    &kContributor_qvsdk_val_name_family,
    &kContributor_qvsdk_val_name_given,
    &kContributor_qvsdk_val_name_reg,
    &kContributor_qvsdk_val_name_reglang,
    &kContributor_qvsdk_val_biography,
    &kContributor_qvsdk_val_biography_language,
    &kContributor_qvsdk_val_birth_date,
    &kContributor_qvsdk_val_birth_place,
    &kContributor_qvsdk_val_death_date,
    &kContributor_qvsdk_val_death_place,
    &kContributor_sdkmgr_val_list_media_space_id,
    &kContributor_qvsdk_val_list_media_space,
    &kContributor_qvsdk_ctx_credit_v_series,
    &kContributor_qvsdk_ctx_credit_v_season,
    &kContributor_qvsdk_ctx_credit_v_worknonseries,
    &kContributor_qvsdk_val_role_billing,
    &kContributor_qvsdk_ctx_video_work_v_shortcut,
    &kContributor_qvsdk_ctx_video_season_v_shortcut,
    &kContributor_qvsdk_ctx_video_series_v_shortcut,
};
// Thirty-five rows, and 32 more from the role family, which gives the 67 of the context table.
// Ratings come through the product's id row, without a position.
constexpr const row* kVideoFeatureRows[] = {
    &kVideoWork_qvsdk_ctx_credit_v_x,
    &kVideoWork_qvsdk_val_duration,
    &kVideoWork_qvsdk_val_duration_units,
    &kVideoWork_qvsdk_val_list_rating,
    &kVideoWork_qvsdk_val_list_rating_desc,
    &kVideoWork_qvsdk_val_list_rating_type,
    &kVideoWork_qvsdk_val_list_rating_type_id,
    &kVideoWork_sdkmgr_val_list_video_genre_id,
    &kVideoWork_qvsdk_val_list_video_prodtype_id,
    &kVideoWork_qvsdk_val_list_video_prodtype,
    &kAudioWork_qvsdk_val_title_display,
    &kVideoProduct_qvsdk_val_title_main,
    &kVideoProduct_qvsdk_val_title_edition,
    &kVideoProduct_qvsdk_val_title_prefix,
    &kVideoProduct_qvsdk_val_title_sortable,
    &kVideoProduct_qvsdk_val_date_original_release,
    &kVideoProduct_qvsdk_val_notes,
    &kVideoProduct_qvsdk_val_aspect,
    &kVideoProduct_qvsdk_val_aspect_type,
    &kVideoProduct_sdkmgr_val_list_rating_id,
    &kVideoProduct_qvsdk_val_list_rating_reason,
    &kAlbum_qvsdk_val_daterel,
    &kAlbum_qvsdk_val_list_genre,
    &kAlbum_qvsdk_val_list_genremeta,
    &kAlbum_qvsdk_val_list_genremicro,
    &kAlbum_sdkmgr_val_genremeta_id,
    &kVideoDisc_qvsdk_val_matched,
    &kVideoDisc_qvsdk_val_ordinal,
    &kVideoFeature_qvsdk_ctx_video_chapter_v_x,
    &kVideoFeature_qvsdk_val_plot_summary,
    &kVideoFeature_qvsdk_val_plot_synopsis,
    &kVideoFeature_qvsdk_val_plot_tagline,
    &kVideoFeature_qvsdk_ctx_video_work_v_x,
    &kVideoFeature_sdkmgr_val_list_feature_type,
    &kVideoFeature_qvsdk_val_list_video_feattype,
};
// Ten rows of its own, all borrowed, and the 32 of the role family make 42. Chapters have an
// ordinal but no mark for a match.
constexpr const row* kVideoChapterRows[] = {
    &kVideoWork_qvsdk_ctx_credit_v_x,
    &kVideoWork_qvsdk_val_duration,
    &kVideoWork_qvsdk_val_duration_units,
    &kAudioWork_qvsdk_val_title_display,
    &kVideoProduct_qvsdk_val_title_main,
    &kVideoProduct_qvsdk_val_title_edition,
    &kVideoProduct_qvsdk_val_title_prefix,
    &kVideoProduct_qvsdk_val_title_sortable,
    &kVideoProduct_qvsdk_val_notes,
    &kVideoDisc_qvsdk_val_ordinal,
};
constexpr const row* kListRows[] = {
    &kList_sdkmgr_val_list_xml,
};
// The same six keys as the XID rows of the object contexts, so code that reads them works on both,
// apart from the ordinal.
constexpr const row* kXidRows[] = {
    &kXid_qvsdk_val_xid_val,
    &kXid_sdkmgr_val_xid,
    &kXid_sdkmgr_val_xid_token,
    &kXid_qvsdk_val_xid_source,
    &kXid_qvsdk_val_xid_type,
    &kXid_qvsdk_val_xid_vendor,
};
constexpr const row* kLexovoContainerRows[] = {
    &kLexovoContainer_qvsdk_ctx_lexovo_data_v_official,
    &kLexovoContainer_qvsdk_ctx_lexovo_data_v_alternate,
    &kLexovoContainer_qvsdk_ctx_lexovo_data_v_regional,
};
// Display text and language have paths; the other eight rows depend on one handler that goes by
// the key.
constexpr const row* kLexovoDataRows[] = {
    &kLexovoData_qvsdk_val_display,
    &kLexovoData_qvsdk_val_displaylang,
    &kLexovoData_qvsdk_val_transcription,
    &kLexovoData_qvsdk_val_is_origin_lang,
    &kLexovoData_qvsdk_val_is_mispronunciation,
    &kLexovoData_qvsdk_val_is_mapped,
    &kLexovoData_qvsdk_val_mapped_from,
    &kLexovoData_qvsdk_val_alphabet,
    &kLexovoData_qvsdk_val_transcription_lang,
    &kLexovoData_qvsdk_val_transcription_lang_v_qvsp,
};
constexpr const row* kWorkorderRows[] = {
    &kWorkorder_sdkmgr_val_id,
    &kWorkorder_sdkmgr_val_feature_type,
    &kWorkorder_sdkmgr_val_feature_version,
    &kWorkorder_qvsdk_val_tracknumber,
    &kWorkorder_sdkmgr_val_feature_params,
    &kWorkorder_sdkmgr_val_feature_priority,
};

// The second number of an entry is the total of its rows: the array plus, where one is attached,
// the credit family. The family decides what a credit suffix means: director is participation "13"
// for an album or track, but role "15957" for a video work, series, feature or chapter. The season
// context has no family, so there the suffix is not in the table.
constexpr qvsp_map_context_def kContexts[] = {
    {"qvsdk_ctx_response_album", 16, 6, nullptr, {}, kResponseAlbumRows},
    {"qvsdk_ctx_response_track", 16, 5, nullptr, {}, kResponseTrackRows},
    {"qvsdk_ctx_response_video_product", 16, 5, nullptr, {}, kResponseVideoProductRows},
    {"qvsdk_ctx_response_contributor", 16, 5, nullptr, {}, kResponseContributorRows},
    {"qvsdk_ctx_response_audio_work", 16, 6, nullptr, {}, kResponseAudioWorkRows},
    {"qvsdk_ctx_response_video_work", 16, 5, nullptr, {}, kResponseVideoWorkRows},
    {"qvsdk_ctx_response_video_object", 16, 9, nullptr, {}, kResponseVideoObjectRows},
    {"qvsdk_ctx_response_video_season", 16, 5, nullptr, {}, kResponseVideoSeasonRows},
    {"qvsdk_ctx_response_video_series", 16, 5, nullptr, {}, kResponseVideoSeriesRows},
    {"qvsdk_ctx_response_suggestions", 16, 7, nullptr, {}, kResponseSuggestionsRows},
    {"qvsdk_ctx_response_lyric", 16, 5, nullptr, {}, kResponseLyricRows},
    {"qvsdk_ctx_response_videoclip", 16, 2, nullptr, {}, kResponseVideoclipRows},
    {"_sdkmgr_ctx_responsesubmit", 16, 1, nullptr, {}, kResponsesubmitRows},
    {"_sdkmgr_ctx_responseworkorder", 16, 2, nullptr, {}, kResponseworkorderRows},
    {"_sdkmgr_ctx_responselink", 16, 9, nullptr, {}, kResponselinkRows},
    {"_sdkmgr_ctx_responselinkgenre", 16, 2, nullptr, {}, kResponselinkgenreRows},
    {"_sdkmgr_ctx_responseidrelation", 16, 7, nullptr, {}, kResponseidrelationRows},
    {"_sdkmgr_ctx_idrelation", 16, 3, nullptr, {}, kIdrelationRows},
    {"_sdkmgr_ctx_responseextra", 16, 3, nullptr, {}, kResponseextraRows},
    {"_sdkmgr_ctx_responselist", 16, 2, nullptr, {}, kResponselistRows},
    {"qvsdk_ctx_extdata", 16, 13, nullptr, {}, kExtdataRows},
    {"_sdkmgr_ctx_title", 64, 18, nullptr, {}, kTitleRows},
    {"qvsdk_ctx_album", 512, 231, "ALBUM", std::span<const row>(kCreditParticipationFamily), kAlbumRows},
    {"qvsdk_ctx_track", 512, 213, "TRACK", std::span<const row>(kCreditParticipationFamily), kTrackRows},
    {"_sdkmgr_ctx_name", 64, 20, nullptr, {}, kNameRows},
    {"qvsdk_ctx_credit", 64, 28, nullptr, {}, kCreditRows},
    {"qvsdk_ctx_audio_work", 64, 30, "AUDIO_WORK", {}, kAudioWorkRows},
    {"qvsdk_ctx_video_work", 512, 150, "VIDEO_WORK", std::span<const row>(kCreditRoleFamily), kVideoWorkRows},
    {"qvsdk_ctx_video_season", 512, 90, "VIDEO_SEASON", {}, kVideoSeasonRows},
    {"qvsdk_ctx_video_series", 512, 121, "VIDEO_SERIES", std::span<const row>(kCreditRoleFamily), kVideoSeriesRows},
    {"qvsdk_ctx_lyric", 64, 24, "LYRIC", {}, kLyricRows},
    {"qvsdk_ctx_lyricsample", 16, 1, nullptr, {}, kLyricsampleRows},
    {"qvsdk_ctx_videoclip", 64, 18, "VIDEO_CLIP", {}, kVideoclipRows},
    {"qvsdk_ctx_video_product", 64, 57, "DVD_SET", {}, kVideoProductRows},
    {"qvsdk_ctx_video_disc", 64, 21, "DVD_DISC", {}, kVideoDiscRows},
    {"qvsdk_ctx_video_side", 64, 11, nullptr, {}, kVideoSideRows},
    {"qvsdk_ctx_video_layer", 64, 17, nullptr, {}, kVideoLayerRows},
    {"qvsdk_ctx_contributor", 64, 51, "CONTRIBUTOR", {}, kContributorRows},
    {"qvsdk_ctx_video_feature", 512, 67, nullptr, std::span<const row>(kCreditRoleFamily), kVideoFeatureRows},
    {"qvsdk_ctx_video_chapter", 512, 42, nullptr, std::span<const row>(kCreditRoleFamily), kVideoChapterRows},
    {"qvsdk_ctx_list", 16, 1, nullptr, {}, kListRows},
    {"qvsdk_ctx_xid", 16, 6, nullptr, {}, kXidRows},
    {"qvsdk_ctx_lexovo_container", 16, 3, nullptr, {}, kLexovoContainerRows},
    {"qvsdk_ctx_lexovo_data", 16, 10, nullptr, {}, kLexovoDataRows},
    {"_sdkmgr_ctx_workorder", 16, 6, nullptr, {}, kWorkorderRows},
};

// Gives for a key a path that is free of %ORD, so it covers all the elements an ordinal could
// choose from. For the XID keys that is XID in place of XID(%ORD), and for the ranked video genre
// the descriptor without its RANK filter. Keys whose rows have no path, such as the product id,
// get one here.
constexpr qvsp_map_generic_key kGenericKeys[] = {
    {"qvsdk_ctx_track!matching", "$TRACK_MATCHED"},
    {"qvsdk_val_productid", "TUI"},
    {"qvsdk_val_extdata", "TUI"},
    {"qvsdk_ctx_extdata!", "TUI"},
    {"qvsdk_ctx_video_feature!", "VIDEO_SECTION/FEATURE"},
    {"qvsdk_val_suggestion_title", "SEARCH_MATCH/MATCH_LOCATOR/MATCH_CONTEXT[@ELEMENT=\"TITLE\"]/$TEXT"},
    {"qvsdk_val_suggestion_text", "SEARCH_MATCH/MATCH_LOCATOR/MATCH_CONTEXT/$TEXT"},
    {"_sdkmgr_val_list_genre_id", "GENRE"},
    {"_sdkmgr_val_list_video_genre_id", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"1\"]"},
    {"_sdkmgr_val_list_media_space_id", "DESCRIPTOR[DESCRIPTOR_TYPE/@ID=\"18\"]"},
    {"qvsdk_val_list_rating_reason", "CERT"},
    {"_sdkmgr_val_list_rating_id", "CERT"},
    {"qvsdk_val_xid_val", "XID"},
    {"qvsdk_val_xid_source", "XID"},
    {"qvsdk_val_xid_type", "XID"},
    {"qvsdk_val_xid_vendor", "XID"},
    {"_sdkmgr_val_xid", "XID"},
    {"_sdkmgr_val_xid_token", "XID"},
};

// An entry reads: value key, context, raw-id key, list type, level. Entries are tried in table
// order, so those that name a context must stand before the one with a null context for the same
// key. The genre key on a contributor thus meets list_type_genres_video; on an album it falls
// through to list_type_genres. The raw-id key is read in the same context, so the context has to
// list it.
constexpr qvsp_map_list_row kListValues[] = {
    {"qvsdk_val_list_genre", "qvsdk_ctx_video_work", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 2},
    {"qvsdk_val_list_genre", "qvsdk_ctx_video_series", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 2},
    {"qvsdk_val_list_genre", "qvsdk_ctx_video_season", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 2},
    {"qvsdk_val_list_genre", "qvsdk_ctx_video_product", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 2},
    {"qvsdk_val_list_genre", "qvsdk_ctx_contributor", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 2},
    {"qvsdk_val_list_genre", "qvsdk_ctx_video_feature", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 2},
    {"qvsdk_val_list_genre", nullptr, "_sdkmgr_val_list_genre_id", "list_type_genres", 2},
    {"qvsdk_val_list_genremeta", "qvsdk_ctx_video_work", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 1},
    {"qvsdk_val_list_genremeta", "qvsdk_ctx_video_season", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 1},
    {"qvsdk_val_list_genremeta", "qvsdk_ctx_video_series", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 1},
    {"qvsdk_val_list_genremeta", "qvsdk_ctx_video_product", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 1},
    {"qvsdk_val_list_genremeta", "qvsdk_ctx_contributor", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 1},
    {"qvsdk_val_list_genremeta", "qvsdk_ctx_video_feature", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 1},
    {"qvsdk_val_list_genremeta", nullptr, "_sdkmgr_val_list_genre_id", "list_type_genres", 1},
    {"_sdkmgr_val_genremeta_id", "qvsdk_ctx_video_work", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 1},
    {"_sdkmgr_val_genremeta_id", "qvsdk_ctx_video_series", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 1},
    {"_sdkmgr_val_genremeta_id", "qvsdk_ctx_video_season", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 1},
    {"_sdkmgr_val_genremeta_id", "qvsdk_ctx_video_product", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 1},
    {"_sdkmgr_val_genremeta_id", "qvsdk_ctx_contributor", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 1},
    {"_sdkmgr_val_genremeta_id", "qvsdk_ctx_video_feature", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 1},
    {"_sdkmgr_val_genremeta_id", nullptr, "_sdkmgr_val_list_genre_id", "list_type_genres", 1},
    {"qvsdk_val_list_genremicro", "qvsdk_ctx_video_work", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 3},
    {"qvsdk_val_list_genremicro", "qvsdk_ctx_video_season", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 3},
    {"qvsdk_val_list_genremicro", "qvsdk_ctx_video_series", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 3},
    {"qvsdk_val_list_genremicro", "qvsdk_ctx_video_product", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 3},
    {"qvsdk_val_list_genremicro", "qvsdk_ctx_contributor", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 3},
    {"qvsdk_val_list_genremicro", "qvsdk_ctx_video_feature", "_sdkmgr_val_list_video_genre_id", "list_type_genres_video", 3},
    {"qvsdk_val_list_genremicro", nullptr, "_sdkmgr_val_list_genre_id", "list_type_genres", 3},
    {"qvsdk_val_list_artorg", nullptr, "_sdkmgr_val_list_origin_id", "list_type_origins", 0},
    {"qvsdk_val_list_artera", nullptr, "_sdkmgr_val_list_era_id", "list_type_eras", 0},
    {"qvsdk_val_list_arttype", nullptr, "_sdkmgr_val_list_artist_type_id", "list_type_artist_types", 0},
    {"qvsdk_val_list_video_prodtype", nullptr, "qvsdk_val_list_video_prodtype_id", "list_type_videotypes", 0},
    {"qvsdk_val_list_video_feattype", nullptr, "_sdkmgr_val_list_feature_type", "list_type_featuretypes", 0},
    {"qvsdk_val_list_vidserial_type", nullptr, "_sdkmgr_val_list_serial_type_id", "list_type_videoserialtypes", 0},
    {"qvsdk_val_list_vidcolor_type", nullptr, "_sdkmgr_val_list_coloration_type_id", "list_type_videocolortypes", 0},
    {"qvsdk_val_list_vidkind_type", nullptr, "_sdkmgr_val_list_kind_type_id", "list_type_videokindtypes", 0},
    {"qvsdk_val_list_vidsound_type", nullptr, "_sdkmgr_val_list_video_sound_type_id", "list_type_videosoundtypes", 0},
    {"qvsdk_val_list_audience", nullptr, "_sdkmgr_val_list_videoaudience", "list_type_videoaudience", 0},
    {"qvsdk_val_list_mood", "qvsdk_ctx_video_work", "_sdkmgr_val_list_videomood", "list_type_videomood", 0},
    {"qvsdk_val_list_mood", "qvsdk_ctx_video_series", "_sdkmgr_val_list_videomood", "list_type_videomood", 0},
    {"qvsdk_val_list_mood", "qvsdk_ctx_video_season", "_sdkmgr_val_list_videomood", "list_type_videomood", 0},
    {"qvsdk_val_list_story_type", nullptr, "_sdkmgr_val_list_videostorytype", "list_type_videostorytype", 0},
    {"qvsdk_val_list_reputation", nullptr, "_sdkmgr_val_list_videosreputation", "list_type_videoreputation", 0},
    {"qvsdk_val_list_scenario", nullptr, "_sdkmgr_val_list_videoscenario", "list_type_videoscenario", 0},
    {"qvsdk_val_list_settingenv", nullptr, "_sdkmgr_val_list_videosettingenv", "list_type_videosettingenv", 0},
    {"qvsdk_val_list_settingtimeperiod", nullptr, "_sdkmgr_val_list_videosettingperiod", "list_type_videosettingperiod", 0},
    {"qvsdk_val_list_source", nullptr, "_sdkmgr_val_list_videosource", "list_type_videosource", 0},
    {"qvsdk_val_list_style", nullptr, "_sdkmgr_val_list_videostyle", "list_type_videostyle", 0},
    {"qvsdk_val_list_topic", nullptr, "_sdkmgr_val_list_videotopic", "list_type_videotopic", 0},
    {"qvsdk_val_list_work_type", nullptr, "_sdkmgr_val_list_work_type_id", "list_type_worktypes", 0},
    {"qvsdk_val_list_contribentity_type", nullptr, "_sdkmgr_val_list_entity_type_id", "list_type_contributorentitytypes", 0},
    {"qvsdk_val_list_media_space", nullptr, "_sdkmgr_val_list_media_space_id", "list_type_mediaspaces", 0},
    {"qvsdk_val_moodcat", nullptr, "_sdkmgr_val_list_mood_id", "list_type_moods", 1},
    {"qvsdk_val_moodsub", nullptr, "_sdkmgr_val_list_mood_id", "list_type_moods", 2},
    {"qvsdk_val_list_rating", nullptr, "_sdkmgr_val_list_rating_id", "list_type_ratings", 0},
    {"qvsdk_val_list_rating_desc", nullptr, "_sdkmgr_val_list_rating_id", "list_type_ratings", 0},
    {"qvsdk_val_list_rating_type", nullptr, "_sdkmgr_val_list_rating_id", "list_type_ratingtypes", 0},
    {"qvsdk_val_list_rating_type_id", nullptr, "_sdkmgr_val_list_rating_id", "list_type_ratings", 0},
    {"qvsdk_val_pkglang_display", nullptr, "_sdkmgr_val_list_language_id", "list_type_languages", 0},
    {"qvsdk_val_list_vidregion", nullptr, "_sdkmgr_val_list_video_region_id", "list_type_videoregions", 0},
    {"qvsdk_val_list_vidregion_desc", nullptr, "_sdkmgr_val_list_video_region_id", "list_type_videoregions", 0},
    {"qvsdk_val_list_mediatype", nullptr, "_sdkmgr_val_list_media_type_id", "list_type_mediatypes", 0},
    {"qvsdk_val_role_cat", "qvsdk_ctx_contributor", "qvsdk_val_list_role_id", "list_type_contributors", 1},
    {"qvsdk_val_role_cat", nullptr, "qvsdk_val_list_role_id", "list_type_roles", 1},
    {"qvsdk_val_role", "qvsdk_ctx_contributor", "qvsdk_val_list_role_id", "list_type_contributors", 2},
    {"qvsdk_val_role", nullptr, "qvsdk_val_list_role_id", "list_type_roles", 2},
    {"qvsdk_val_tempometa", nullptr, "_sdkmgr_val_list_tempo_value", "list_type_tempos", 1},
    {"qvsdk_val_temposub", nullptr, "_sdkmgr_val_list_tempo_value", "list_type_tempos", 2},
    {"qvsdk_val_tempomicro", nullptr, "_sdkmgr_val_list_tempo_value", "list_type_tempos", 3},
    {"qvsdk_val_list_origin", nullptr, "_sdkmgr_val_desc_origin_id", "list_type_origins", 0},
    {"qvsdk_val_desc_era", nullptr, "_sdkmgr_val_desc_era_id", "list_type_eras", 0},
    {"qvsdk_val_desc_compform", nullptr, "_sdkmgr_val_desc_compform_id", "list_type_compform", 0},
    {"qvsdk_val_desc_compstyle", nullptr, "_sdkmgr_val_desc_compstyle_id", "list_type_compstyle", 0},
    {"qvsdk_val_desc_instrument", nullptr, "_sdkmgr_val_desc_instrument_id", "list_type_instrumentation", 0},
};

}  // namespace

namespace qvsp::map {

// The span covers the whole static table, so it stays valid for the life of the program and
// callers have nothing to release.
std::span<const qvsp_map_context_def> contexts() { return kContexts; }
// A span takes its length from the array, so new generic keys need no count to be kept up, unlike
// the rows of a context.
std::span<const qvsp_map_generic_key> generic_keys() { return kGenericKeys; }
// Hands the entries out in table order, which callers must keep to when they search, since the
// first fitting entry is the right one.
std::span<const qvsp_map_list_row> list_values() { return kListValues; }

}  // namespace qvsp::map
