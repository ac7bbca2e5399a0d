// The render table: the context rows and the field tables they name, one row
// a line, in the format's order (nested tables come before the tables that
// name them). Generated from the format's text; do not edit by hand.
#include <iterator>

#include "sdkmgr_mdo_render.h"

namespace {

using sdkmgr::render::table_entry;

constexpr uint32_t kContextRow = SDKMGR_RENDER_KIND_CONTEXT;
constexpr uint32_t kValue = SDKMGR_RENDER_KIND_VALUE;
constexpr uint32_t kChild = SDKMGR_RENDER_KIND_CHILD;
constexpr uint32_t kAttribute = SDKMGR_RENDER_KIND_ATTRIBUTE;
constexpr uint32_t kGroup = SDKMGR_RENDER_KIND_GROUP;
constexpr uint32_t kValueGroup = SDKMGR_RENDER_KIND_VALUE_GROUP;
constexpr uint32_t kLiteral = SDKMGR_RENDER_KIND_LITERAL;
constexpr uint32_t kPrimary = SDKMGR_RENDER_KIND_PRIMARY;
constexpr uint32_t kYesNo = SDKMGR_RENDER_KIND_YES_NO;
constexpr uint32_t kOne = SDKMGR_RENDER_MODE_ONE;
constexpr uint32_t kFirstTwo = SDKMGR_RENDER_MODE_FIRST_TWO;
constexpr uint32_t kAllOrd = SDKMGR_RENDER_MODE_ALL_ORD;
constexpr uint32_t kAll = SDKMGR_RENDER_MODE_ALL;

// clang-format off
constexpr sdkmgr_render_field kT3[] = {
    {"qvsdk_val_tui_tag", "TAG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT3) == 1);
constexpr sdkmgr_render_field kT4[] = {
    {"_sdkmgr_val_tui_rev_tag", "TAG", kAttribute, 0x201, kOne, nullptr, 0},
};
static_assert(std::size(kT4) == 1);
constexpr sdkmgr_render_field kT5[] = {
    {"_sdkmgr_val_list_language_id", "ID", kAttribute, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_pkglang", "LANG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT5) == 2);
constexpr sdkmgr_render_field kT6[] = {
    {"qvsdk_val_artist_lang", "LANG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT6) == 1);
constexpr sdkmgr_render_field kT7[] = {
    {"qvsdk_val_artist_reglang", "LANG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT7) == 1);
constexpr sdkmgr_render_field kT10[] = {
    {"qvsdk_val_displaylang", "LANG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT10) == 1);
constexpr sdkmgr_render_field kT11[] = {
    {"qvsdk_val_is_origin_lang", "ORIGIN_LANG", kAttribute, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_is_mispronunciation", "MISPRONUNCIATION", kAttribute, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_transcription_lang", "LANG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT11) == 3);
constexpr sdkmgr_render_field kT9[] = {
    {"qvsdk_val_display", "DISPLAY", kValue, 0x0, kOne, kT10, 1},
    {"qvsdk_val_transcription", "TRANSCRIPTION", kValue, 0x0, kAll, kT11, 3},
};
static_assert(std::size(kT9) == 2);
constexpr sdkmgr_render_field kT8[] = {
    {"qvsdk_ctx_lexovo_data!official", "OFFICIAL_LEXOVO", kChild, 0x0, kAll, kT9, 2},
    {"qvsdk_ctx_lexovo_data!alternate", "ALTERNATE_LEXOVO", kChild, 0x0, kAll, kT9, 2},
    {"qvsdk_ctx_lexovo_data!regional", "REGIONAL_LEXOVO", kChild, 0x0, kAll, kT9, 2},
};
static_assert(std::size(kT8) == 3);
constexpr sdkmgr_render_field kT12[] = {
    {"_sdkmgr_val_list_genre_id", "ID", kAttribute, 0x200, kOne, nullptr, 0},
};
static_assert(std::size(kT12) == 1);
constexpr sdkmgr_render_field kT13[] = {
    {"ms", "UNITS", kLiteral, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT13) == 1);
constexpr sdkmgr_render_field kT14[] = {
    {"qvsdk_val_xid_source", "SRC", kAttribute, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_xid_type", "TYPE", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT14) == 2);
constexpr sdkmgr_render_field kT16[] = {
    {"qvsdk_val_name_language", "LANG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT16) == 1);
constexpr sdkmgr_render_field kT17[] = {
    {"qvsdk_val_name_reglang", "LANG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT17) == 1);
constexpr sdkmgr_render_field kT18[] = {
    {"qvsdk_val_list_role_id", "ID", kAttribute, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_role_billing", "BILLING", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT18) == 2);
constexpr sdkmgr_render_field kT15[] = {
    {"qvsdk_val_name", "NAME", kValue, 0x0, kOne, kT16, 1},
    {"qvsdk_val_name_sortable", "SORTABLE", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_name_prefix", "PREFIX", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_name_family", "FAMILY", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_name_given", "GIVEN", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_name_reg", "NAME_REGIONAL", kValue, 0x1, kAll, kT17, 1},
    {"qvsdk_val_role", "ROLE", kValue, 0x0, kOne, kT18, 2},
    {"qvsdk_val_character_name", "CHARACTER", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_list_arttype", "ARTIST_TYPE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_list_origin", "ORIGIN", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_desc_era", "ERA", kValue, 0x1, kOne, nullptr, 0},
};
static_assert(std::size(kT15) == 11);
constexpr sdkmgr_render_field kT20[] = {
    {"qvsdk_val_extdata", "MDO", kValue, 0x10, kOne, nullptr, 0},
    {"qvsdk_val_discoverseed", "DISCOVER_SEED", kValue, 0x40, kOne, nullptr, 0},
    {"qvsdk_val_productid", "PRODUCT_ID", kValue, 0x20, kOne, nullptr, 0},
    {"qvsdk_val_tui", "TUI", kValue, 0x80, kOne, kT3, 1},
    {"qvsdk_val_pkglang_display", "PACKAGE_LANG", kValue, 0x1, kOne, kT5, 2},
    {"qvsdk_val_artist", "ARTIST_DISPLAY", kValue, 0x0, kOne, kT6, 1},
    {"qvsdk_val_artist_sortable", "ARTIST_SORTABLE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_artist_prefix", "ARTIST_PREFIX", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_artist_family", "ARTIST_FAMILY", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_artist_given", "ARTIST_GIVEN", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_artist_reg", "ARTIST_REGIONAL", kValue, 0x1, kAll, kT7, 1},
    {"qvsdk_ctx_lexovo_container!artist", "ARTIST_LEXOVO", kChild, 0x80000, kOne, kT8, 3},
    {"qvsdk_val_list_artorg", "ARTIST_ORIGIN", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_list_artera", "ARTIST_ERA", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_list_arttype", "ARTIST_TYPE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_art_aimyomi", "ARTIST_YOMI", kValue, 0x8000000, kOne, nullptr, 0},
    {"qvsdk_val_art_aimbetsumei", "ARTIST_BETSUMEI", kValue, 0x8000000, kOne, nullptr, 0},
    {"qvsdk_val_title_display", "TITLE_DISPLAY", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_title_tls", "TITLE_TLS", kValue, 0x4000000, kOne, nullptr, 0},
    {"qvsdk_val_title_aimyomi", "TITLE_YOMI", kValue, 0x8000000, kOne, nullptr, 0},
    {"qvsdk_ctx_lexovo_container!title", "TITLE_LEXOVO", kChild, 0x80000, kOne, kT8, 3},
    {"qvsdk_val_date", "DATE", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_list_genre", "GENRE", kValue, 0x1001, kFirstTwo, nullptr, 0},
    {"qvsdk_val_list_genremeta", "GENRE_META", kValue, 0x2000, kFirstTwo, nullptr, 0},
    {"qvsdk_val_list_genremicro", "GENRE_MICRO", kValue, 0x4000, kFirstTwo, nullptr, 0},
    {"qvsdk_val_albumlabel", "LABEL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_albumtotalset", "TOTAL_IN_SET", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_albumdiscset", "DISC_IN_SET", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_albumtrackcnt", "TRACK_COUNT", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_albumcompflag", "COMPILATION", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_classical_data", "CLASSICAL_DATA", kValue, 0x4000000, kOne, nullptr, 0},
    {"qvsdk_val_track_matched", "TRACK_MATCHED", kValue, 0x0, kAll, nullptr, 0},
    {"qvsdk_val_track_matched_pos", "TRACK_MATCHED_POSTION", kValue, 0x0, kAll, kT13, 1},
    {"qvsdk_val_xid_val", "CONTENT", kValue, 0x40000, kAll, kT14, 2},
    {"qvsdk_ctx_credit!", "CREDIT", kChild, 0x2, kAll, kT15, 11},
};
static_assert(std::size(kT20) == 35);
constexpr sdkmgr_render_field kT21[] = {
    {"qvsdk_val_extdata", "MDO", kValue, 0x10, kOne, nullptr, 0},
    {"qvsdk_val_discoverseed", "DISCOVER_SEED", kValue, 0x40, kOne, nullptr, 0},
    {"qvsdk_val_productid", "PRODUCT_ID", kValue, 0x20, kOne, nullptr, 0},
    {"qvsdk_val_tui", "TUI", kValue, 0x80, kOne, kT3, 1},
    {"qvsdk_val_title_display", "TITLE_DISPLAY", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_ctx_credit!", "CREDIT", kChild, 0x0, kAll, kT15, 11},
    {"qvsdk_val_desc_compstyle", "COMPOSITION_STYLE", kValue, 0x4000000, kOne, nullptr, 0},
    {"qvsdk_val_desc_compform", "COMPOSITION_FORM", kValue, 0x4000000, kOne, nullptr, 0},
    {"qvsdk_val_desc_instrument", "INSTRUMENTATION", kValue, 0x4000000, kOne, nullptr, 0},
};
static_assert(std::size(kT21) == 9);
constexpr sdkmgr_render_field kT19[] = {
    {"qvsdk_val_extdata", "MDO", kValue, 0x10, kOne, nullptr, 0},
    {"qvsdk_val_discoverseed", "DISCOVER_SEED", kValue, 0x40, kOne, nullptr, 0},
    {"qvsdk_val_productid", "PRODUCT_ID", kValue, 0x20, kOne, nullptr, 0},
    {"qvsdk_val_tui", "TUI", kValue, 0x280, kOne, kT3, 1},
    {"qvsdk_val_tracknumber", "TRACK_NUM", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_artist", "ARTIST_DISPLAY", kValue, 0x0, kOne, kT6, 1},
    {"qvsdk_val_artist_sortable", "ARTIST_SORTABLE", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_artist_prefix", "ARTIST_PREFIX", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_artist_family", "ARTIST_FAMILY", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_artist_given", "ARTIST_GIVEN", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_artist_reg", "ARTIST_REGIONAL", kValue, 0x1, kAll, kT7, 1},
    {"qvsdk_ctx_lexovo_container!artist", "ARTIST_LEXOVO", kChild, 0x80000, kOne, kT8, 3},
    {"qvsdk_val_list_artorg", "ARTIST_ORIGIN", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_list_artera", "ARTIST_ERA", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_list_arttype", "ARTIST_TYPE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_art_aimyomi", "ARTIST_YOMI", kValue, 0x8000000, kOne, nullptr, 0},
    {"qvsdk_val_art_aimbetsumei", "ARTIST_BETSUMEI", kValue, 0x8000000, kOne, nullptr, 0},
    {"qvsdk_val_title_display", "TITLE_DISPLAY", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_title_tls", "TITLE_TLS", kValue, 0x4000000, kOne, nullptr, 0},
    {"qvsdk_val_title_sortable", "TITLE_SORTABLE", kValue, 0x200, kOne, nullptr, 0},
    {"qvsdk_val_title_prefix", "TITLE_PREFIX", kValue, 0x200, kOne, nullptr, 0},
    {"qvsdk_val_title_aimyomi", "TITLE_YOMI", kValue, 0x8000000, kOne, nullptr, 0},
    {"qvsdk_ctx_lexovo_container!title", "TITLE_LEXOVO", kChild, 0x80000, kOne, kT8, 3},
    {"qvsdk_val_date", "DATE", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_list_genre", "GENRE", kValue, 0x1201, kFirstTwo, kT12, 1},
    {"qvsdk_val_list_genremeta", "GENRE_META", kValue, 0x2000, kFirstTwo, kT12, 1},
    {"qvsdk_val_list_genremicro", "GENRE_MICRO", kValue, 0x4000, kFirstTwo, kT12, 1},
    {"qvsdk_val_tempometa", "TEMPO_META", kValue, 0x1000000, kOne, nullptr, 0},
    {"qvsdk_val_temposub", "TEMPO_SUB", kValue, 0x1000000, kOne, nullptr, 0},
    {"qvsdk_val_tempomicro", "TEMPO_MICRO", kValue, 0x1000000, kOne, nullptr, 0},
    {"qvsdk_val_moodcat", "MOOD_META", kValue, 0x1000000, kOne, nullptr, 0},
    {"qvsdk_val_moodsub", "MOOD_SUB", kValue, 0x1000000, kOne, nullptr, 0},
    {"qvsdk_val_xid_val", "CONTENT", kValue, 0x40000, kAll, kT14, 2},
    {"qvsdk_ctx_credit!", "CREDIT", kChild, 0x202, kAll, kT15, 11},
    {"qvsdk_ctx_album!", "ALBUM", kChild, 0x1, kAllOrd, kT20, 35},
    {"qvsdk_ctx_audio_work!", "AUDIO_WORK", kChild, 0x4000000, kAll, kT21, 9},
};
static_assert(std::size(kT19) == 36);
constexpr sdkmgr_render_field kT2[] = {
    {"qvsdk_val_extdata", "MDO", kValue, 0x10, kOne, nullptr, 0},
    {"qvsdk_val_discoverseed", "DISCOVER_SEED", kValue, 0x40, kOne, nullptr, 0},
    {"qvsdk_val_productid", "PRODUCT_ID", kValue, 0x20, kOne, nullptr, 0},
    {"qvsdk_val_tui", "TUI", kValue, 0x280, kOne, kT3, 1},
    {"_sdkmgr_val_tui_rev", "REV", kValue, 0x200, kOne, kT4, 1},
    {"qvsdk_val_toc_album", "TOC", kValue, 0x200, kOne, nullptr, 0},
    {"_sdkmgr_val_match_type", "MATCH_TYPE", kValue, 0x200, kOne, nullptr, 0},
    {"_sdkmgr_val_lookup_type", "LOOKUP_TYPE", kValue, 0x200, kOne, nullptr, 0},
    {"_sdkmgr_val_lookup_lang", "LOOKUP_LANG", kValue, 0x200, kOne, nullptr, 0},
    {"qvsdk_val_pkglang_display", "PACKAGE_LANG", kValue, 0x201, kOne, kT5, 2},
    {"qvsdk_val_artist", "ARTIST_DISPLAY", kValue, 0x0, kOne, kT6, 1},
    {"qvsdk_val_artist_sortable", "ARTIST_SORTABLE", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_artist_prefix", "ARTIST_PREFIX", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_artist_family", "ARTIST_FAMILY", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_artist_given", "ARTIST_GIVEN", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_artist_reg", "ARTIST_REGIONAL", kValue, 0x1, kAll, kT7, 1},
    {"qvsdk_ctx_lexovo_container!artist", "ARTIST_LEXOVO", kChild, 0x80000, kOne, kT8, 3},
    {"qvsdk_val_list_artorg", "ARTIST_ORIGIN", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_list_artera", "ARTIST_ERA", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_list_arttype", "ARTIST_TYPE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_art_aimyomi", "ARTIST_YOMI", kValue, 0x8000000, kOne, nullptr, 0},
    {"qvsdk_val_art_aimbetsumei", "ARTIST_BETSUMEI", kValue, 0x8000000, kOne, nullptr, 0},
    {"qvsdk_val_title_display", "TITLE_DISPLAY", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_title_tls", "TITLE_TLS", kValue, 0x4000000, kOne, nullptr, 0},
    {"qvsdk_val_title_sortable", "TITLE_SORTABLE", kValue, 0x200, kOne, nullptr, 0},
    {"qvsdk_val_title_prefix", "TITLE_PREFIX", kValue, 0x200, kOne, nullptr, 0},
    {"qvsdk_val_title_aimyomi", "TITLE_YOMI", kValue, 0x8000000, kOne, nullptr, 0},
    {"qvsdk_ctx_lexovo_container!title", "TITLE_LEXOVO", kChild, 0x80000, kOne, kT8, 3},
    {"qvsdk_val_date", "DATE", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_list_genre", "GENRE", kValue, 0x1201, kFirstTwo, kT12, 1},
    {"qvsdk_val_list_genremeta", "GENRE_META", kValue, 0x2000, kFirstTwo, kT12, 1},
    {"qvsdk_val_list_genremicro", "GENRE_MICRO", kValue, 0x4000, kFirstTwo, kT12, 1},
    {"qvsdk_val_albumlabel", "LABEL", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_albumtotalset", "TOTAL_IN_SET", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_albumdiscset", "DISC_IN_SET", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_albumtrackcnt", "TRACK_COUNT", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_albumcompflag", "COMPILATION", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_classical_data", "CLASSICAL_DATA", kValue, 0x4000000, kOne, nullptr, 0},
    {"_sdkmgr_val_alb_workorders", "WORK_ORDERS", kValue, 0x200, kOne, nullptr, 0},
    {"qvsdk_val_track_matched", "TRACK_MATCHED", kValue, 0x0, kAll, nullptr, 0},
    {"qvsdk_val_track_matched_pos", "TRACK_MATCHED_POSTION", kValue, 0x0, kAll, kT13, 1},
    {"qvsdk_val_xid_val", "CONTENT", kValue, 0x40000, kAll, kT14, 2},
    {"qvsdk_ctx_credit!", "CREDIT", kChild, 0x202, kAll, kT15, 11},
    {"qvsdk_ctx_track!", "TRACK", kChild, 0x0, kAllOrd, kT19, 36},
    {"qvsdk_ctx_audio_work!", "AUDIO_WORK", kChild, 0x4000000, kAll, kT21, 9},
};
static_assert(std::size(kT2) == 45);
constexpr sdkmgr_render_field kT1[] = {
    {"qvsdk_val_rangestart", "RANGE_START", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangeend", "RANGE_END", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangecount", "RANGE_TOTAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_ctx_album!", "ALBUM", kChild, 0x0, kAllOrd, kT2, 45},
};
static_assert(std::size(kT1) == 4);
constexpr sdkmgr_render_field kT22[] = {
    {"qvsdk_val_rangestart", "RANGE_START", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangeend", "RANGE_END", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangecount", "RANGE_TOTAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_ctx_track!", "TRACK", kChild, 0x0, kAllOrd, kT19, 36},
};
static_assert(std::size(kT22) == 4);
constexpr sdkmgr_render_field kT25[] = {
    {"qvsdk_val_lyricline", "LINE", kValue, 0x0, kAllOrd, nullptr, 0},
};
static_assert(std::size(kT25) == 1);
constexpr sdkmgr_render_field kT26[] = {
    {"qvsdk_val_extdata", "MDO", kValue, 0x10, kOne, nullptr, 0},
    {"qvsdk_val_discoverseed", "DISCOVER_SEED", kValue, 0x40, kOne, nullptr, 0},
    {"qvsdk_val_productid", "PRODUCT_ID", kValue, 0x20, kOne, nullptr, 0},
    {"qvsdk_val_tui", "TUI", kValue, 0x80, kOne, kT3, 1},
    {"qvsdk_val_artist", "ARTIST_DISPLAY", kValue, 0x0, kOne, kT6, 1},
    {"qvsdk_val_artist_reg", "ARTIST_REGIONAL", kValue, 0x1, kAll, kT7, 1},
    {"qvsdk_val_title_display", "TITLE_DISPLAY", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_date", "DATE", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_albumtrackcnt", "TRACK_COUNT", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_track_matched", "TRACK_MATCHED", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_ctx_track!", "TRACK", kChild, 0x1, kAllOrd, kT19, 36},
};
static_assert(std::size(kT26) == 11);
constexpr sdkmgr_render_field kT24[] = {
    {"qvsdk_val_extdata", "MDO", kValue, 0x10, kOne, nullptr, 0},
    {"qvsdk_val_productid", "PRODUCT_ID", kValue, 0x20, kOne, nullptr, 0},
    {"qvsdk_val_tui", "TUI", kValue, 0x80, kOne, kT3, 1},
    {"qvsdk_val_artist", "ARTIST_DISPLAY", kValue, 0x0, kOne, kT6, 1},
    {"qvsdk_val_artist_reg", "ARTIST_REGIONAL", kValue, 0x1, kAll, kT7, 1},
    {"qvsdk_val_lyricist", "LYRICIST", kValue, 0x0, kAll, nullptr, 0},
    {"qvsdk_val_publisher", "PUBLISHER", kValue, 0x0, kAll, nullptr, 0},
    {"qvsdk_val_title_display", "TITLE_DISPLAY", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_ctx_lyricsample!", "LYRIC_SAMPLE", kChild, 0x1, kOne, kT25, 1},
    {"qvsdk_ctx_album!", "ALBUM", kChild, 0x1, kAll, kT26, 11},
};
static_assert(std::size(kT24) == 10);
constexpr sdkmgr_render_field kT23[] = {
    {"qvsdk_val_rangestart", "RANGE_START", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangeend", "RANGE_END", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangecount", "RANGE_TOTAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_ctx_lyric!", "LYRIC", kChild, 0x0, kAllOrd, kT24, 10},
};
static_assert(std::size(kT23) == 4);
constexpr sdkmgr_render_field kT29[] = {
    {"qvsdk_val_list_video_prodtype_id", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT29) == 1);
constexpr sdkmgr_render_field kT30[] = {
    {"qvsdk_val_list_rating_type", "TYPE", kAttribute, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_list_rating_type_id", "TYPE_ID", kAttribute, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_list_rating_desc", "DESCRIPTION", kAttribute, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_list_rating_reason", "REASON", kAttribute, 0x0, kOne, nullptr, 0},
    {"_sdkmgr_val_list_rating_id", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT30) == 5);
constexpr sdkmgr_render_field kT31[] = {
    {"qvsdk_val_aspect_type", "TYPE", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT31) == 1);
constexpr sdkmgr_render_field kT32[] = {
    {"qvsdk_val_list_vidregion_desc", "DESC", kAttribute, 0x0, kOne, nullptr, 0},
    {"_sdkmgr_val_list_video_region_id", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT32) == 2);
constexpr sdkmgr_render_field kT33[] = {
    {"qvsdk_val_duration_units", "UNITS", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT33) == 1);
constexpr sdkmgr_render_field kT37[] = {
    {"_sdkmgr_val_list_media_type_id", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT37) == 1);
constexpr sdkmgr_render_field kT39[] = {
    {"_sdkmgr_val_list_feature_type", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT39) == 1);
constexpr sdkmgr_render_field kT40[] = {
    {"qvsdk_val_ordinal", "CHAPTER_NUM", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_title_display", "TITLE_DISPLAY", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_duration", "DURATION", kValue, 0x1, kOne, kT33, 1},
};
static_assert(std::size(kT40) == 3);
constexpr sdkmgr_render_field kT43[] = {
    {"_sdkmgr_val_list_media_space_id", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT43) == 1);
constexpr sdkmgr_render_field kT42[] = {
    {"qvsdk_val_extdata", "MDO", kValue, 0x10, kOne, nullptr, 0},
    {"qvsdk_val_productid", "PRODUCT_ID", kValue, 0x20, kOne, nullptr, 0},
    {"qvsdk_val_tui", "TUI", kValue, 0x80, kOne, kT3, 1},
    {"qvsdk_val_name", "NAME", kValue, 0x1, kOne, kT16, 1},
    {"qvsdk_val_name_reg", "NAME_REGIONAL", kValue, 0x1, kAll, kT17, 1},
    {"qvsdk_val_biography", "BIOGRAPHY", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_list_origin", "ORIGIN", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_role", "ROLE", kValue, 0x0, kAllOrd, kT18, 2},
    {"qvsdk_val_role_cat", "ROLE_CATEGORY", kValue, 0x1, kAllOrd, kT18, 2},
    {"qvsdk_val_birth_date", "BIRTH_DATE", kValue, 0x1, kAllOrd, nullptr, 0},
    {"qvsdk_val_birth_place", "BIRTH_PLACE", kValue, 0x1, kAllOrd, nullptr, 0},
    {"qvsdk_val_death_date", "DEATH_DATE", kValue, 0x1, kAllOrd, nullptr, 0},
    {"qvsdk_val_death_place", "DEATH_PLACE", kValue, 0x1, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_media_space", "MEDIA_SPACE", kValue, 0x1, kAllOrd, kT43, 1},
    {"qvsdk_val_list_genre", "GENRE", kValue, 0x1001, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_genremeta", "GENRE_META", kValue, 0x2000, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_genremicro", "GENRE_MICRO", kValue, 0x4000, kAllOrd, nullptr, 0},
};
static_assert(std::size(kT42) == 17);
constexpr sdkmgr_render_field kT45[] = {
    {"qvsdk_val_franchise_title_language", "LANG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT45) == 1);
constexpr sdkmgr_render_field kT46[] = {
    {"qvsdk_val_plot_synopsis_language", "LANG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT46) == 1);
constexpr sdkmgr_render_field kT47[] = {
    {"qvsdk_val_plot_tagline_language", "LANG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT47) == 1);
constexpr sdkmgr_render_field kT48[] = {
    {"qvsdk_val_plot_trivia_language", "LANG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT48) == 1);
constexpr sdkmgr_render_field kT49[] = {
    {"qvsdk_val_plot_quote_language", "LANG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT49) == 1);
constexpr sdkmgr_render_field kT50[] = {
    {"_sdkmgr_val_list_serial_type_id", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT50) == 1);
constexpr sdkmgr_render_field kT51[] = {
    {"_sdkmgr_val_list_work_type_id", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT51) == 1);
constexpr sdkmgr_render_field kT52[] = {
    {"_sdkmgr_val_list_coloration_type_id", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT52) == 1);
constexpr sdkmgr_render_field kT53[] = {
    {"_sdkmgr_val_list_videoaudience", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT53) == 1);
constexpr sdkmgr_render_field kT54[] = {
    {"_sdkmgr_val_list_videomood", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT54) == 1);
constexpr sdkmgr_render_field kT55[] = {
    {"_sdkmgr_val_list_videostorytype", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT55) == 1);
constexpr sdkmgr_render_field kT56[] = {
    {"_sdkmgr_val_list_videosreputation", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT56) == 1);
constexpr sdkmgr_render_field kT57[] = {
    {"_sdkmgr_val_list_videoscenario", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT57) == 1);
constexpr sdkmgr_render_field kT58[] = {
    {"_sdkmgr_val_list_videosettingenv", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT58) == 1);
constexpr sdkmgr_render_field kT59[] = {
    {"_sdkmgr_val_list_videosettingperiod", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT59) == 1);
constexpr sdkmgr_render_field kT60[] = {
    {"_sdkmgr_val_list_videosource", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT60) == 1);
constexpr sdkmgr_render_field kT61[] = {
    {"_sdkmgr_val_list_videostyle", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT61) == 1);
constexpr sdkmgr_render_field kT62[] = {
    {"_sdkmgr_val_list_videotopic", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT62) == 1);
constexpr sdkmgr_render_field kT64[] = {
    {"qvsdk_val_title_display_language", "LANG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT64) == 1);
constexpr sdkmgr_render_field kT65[] = {
    {"qvsdk_val_extdata", "MDO", kValue, 0x10, kOne, nullptr, 0},
    {"qvsdk_val_productid", "PRODUCT_ID", kValue, 0x20, kOne, nullptr, 0},
    {"qvsdk_val_tui", "TUI", kValue, 0x80, kOne, kT3, 1},
    {"qvsdk_val_title_display", "TITLE_DISPLAY", kValue, 0x1, kAll, kT64, 1},
    {"qvsdk_val_xid_val", "CONTENT", kValue, 0x40000, kAll, kT14, 2},
};
static_assert(std::size(kT65) == 5);
constexpr sdkmgr_render_field kT63[] = {
    {"qvsdk_val_extdata", "MDO", kValue, 0x10, kOne, nullptr, 0},
    {"qvsdk_val_productid", "PRODUCT_ID", kValue, 0x20, kOne, nullptr, 0},
    {"qvsdk_val_tui", "TUI", kValue, 0x80, kOne, kT3, 1},
    {"qvsdk_val_title_display", "TITLE_DISPLAY", kValue, 0x1, kAll, kT64, 1},
    {"qvsdk_ctx_video_series!", "VIDEO_SERIES", kChild, 0x0, kAllOrd, kT65, 5},
    {"qvsdk_val_xid_val", "CONTENT", kValue, 0x40000, kAll, kT14, 2},
};
static_assert(std::size(kT63) == 6);
constexpr sdkmgr_render_field kT44[] = {
    {"qvsdk_val_extdata", "MDO", kValue, 0x10, kOne, nullptr, 0},
    {"qvsdk_val_productid", "PRODUCT_ID", kValue, 0x20, kOne, nullptr, 0},
    {"qvsdk_val_tui", "TUI", kValue, 0x80, kOne, kT3, 1},
    {"qvsdk_val_title_display", "TITLE_DISPLAY", kValue, 0x1, kAllOrd, nullptr, 0},
    {"qvsdk_val_title_sortable", "TITLE_SORTABLE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_title_prefix", "TITLE_PREFIX", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_list_origin", "ORIGIN", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_list_genre", "GENRE", kValue, 0x1001, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_genremeta", "GENRE_META", kValue, 0x2000, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_genremicro", "GENRE_MICRO", kValue, 0x4000, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_video_prodtype", "PRODUCTION_TYPE", kValue, 0x0, kOne, kT29, 1},
    {"qvsdk_val_production_start_date", "PRODUCTION_START_DATE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_production_end_date", "PRODUCTION_END_DATE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_date_original_release", "DATE_ORIGINAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_duration", "DURATION", kValue, 0x1, kOne, kT33, 1},
    {"qvsdk_val_franchise_title", "FRANCHISE_TITLE", kValue, 0x1, kOne, kT45, 1},
    {"qvsdk_val_franchise_num", "FRANCHISE_ORDINAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_franchise_count", "FRANCHISE_ORDINAL_COUNT", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_series_title", "SERIES_TITLE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_series_episode", "SERIES_EPISODE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_series_episode_count", "SERIES_EPISODE_COUNT", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_season_episode", "SEASON_EPISODE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_season_episode_count", "SEASON_EPISODE_COUNT", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_season_number", "SEASON_NUMBER", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_season_count", "SEASON_COUNT", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_plot_synopsis", "PLOT_SYNOPSIS", kValue, 0x1, kAll, kT46, 1},
    {"qvsdk_val_plot_tagline", "PLOT_TAGLINE", kValue, 0x1, kAll, kT47, 1},
    {"qvsdk_val_plot_trivia", "PLOT_TRIVIA", kValue, 0x1, kAll, kT48, 1},
    {"qvsdk_val_plot_quote", "PLOT_QUOTE", kValue, 0x1, kAll, kT49, 1},
    {"qvsdk_val_list_rating", "RATING", kValue, 0x1, kAll, kT30, 5},
    {"qvsdk_val_list_vidserial_type", "SERIAL_TYPE", kValue, 0x1, kOne, kT50, 1},
    {"qvsdk_val_list_work_type", "WORK_TYPE", kValue, 0x1, kOne, kT51, 1},
    {"qvsdk_val_list_vidcolor_type", "COLOR_TYPE", kValue, 0x1, kOne, kT52, 1},
    {"qvsdk_val_list_audience", "AUDIENCE", kValue, 0x1, kAll, kT53, 1},
    {"qvsdk_val_list_mood", "MOOD", kValue, 0x1, kAll, kT54, 1},
    {"qvsdk_val_list_story_type", "STORY_TYPE", kValue, 0x1, kAll, kT55, 1},
    {"qvsdk_val_list_reputation", "REPUTATION", kValue, 0x1, kAll, kT56, 1},
    {"qvsdk_val_list_scenario", "SCENARIO", kValue, 0x1, kAll, kT57, 1},
    {"qvsdk_val_list_settingenv", "SETTING_ENVIRONMENT", kValue, 0x1, kAll, kT58, 1},
    {"qvsdk_val_list_settingtimeperiod", "SETTING_TIME_PERIOD", kValue, 0x1, kAll, kT59, 1},
    {"qvsdk_val_list_source", "SOURCE", kValue, 0x1, kAll, kT60, 1},
    {"qvsdk_val_list_style", "STYLE", kValue, 0x1, kAll, kT61, 1},
    {"qvsdk_val_list_topic", "TOPIC", kValue, 0x1, kAll, kT62, 1},
    {"qvsdk_ctx_video_season!", "VIDEO_SEASON", kChild, 0x1, kAllOrd, kT63, 6},
    {"qvsdk_ctx_video_series!", "VIDEO_SERIES", kChild, 0x1, kAllOrd, kT65, 5},
};
static_assert(std::size(kT44) == 45);
constexpr sdkmgr_render_field kT41[] = {
    {"qvsdk_val_name", "NAME", kValue, 0x0, kOne, kT16, 1},
    {"qvsdk_val_name_sortable", "SORTABLE", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_name_prefix", "PREFIX", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_name_family", "FAMILY", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_name_given", "GIVEN", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_name_reg", "NAME_REGIONAL", kValue, 0x1, kAll, kT17, 1},
    {"qvsdk_val_role", "ROLE", kValue, 0x0, kOne, kT18, 2},
    {"qvsdk_val_character_name", "CHARACTER", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_rank", "RANK", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_ctx_contributor!", "CONTRIBUTOR", kChild, 0x1, kOne, kT42, 17},
    {"qvsdk_ctx_video_work!", "VIDEO_WORK", kChild, 0x1, kAllOrd, kT44, 45},
    {"qvsdk_ctx_video_season!", "VIDEO_SEASON", kChild, 0x1, kAllOrd, kT63, 6},
    {"qvsdk_ctx_video_series!", "VIDEO_SERIES", kChild, 0x1, kAllOrd, kT65, 5},
    {"qvsdk_val_list_arttype", "ARTIST_TYPE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_list_origin", "ORIGIN", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_desc_era", "ERA", kValue, 0x1, kOne, nullptr, 0},
};
static_assert(std::size(kT41) == 16);
constexpr sdkmgr_render_field kT67[] = {
    {"qvsdk_val_title_sortable_language", "LANG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT67) == 1);
constexpr sdkmgr_render_field kT68[] = {
    {"qvsdk_val_title_prefix_language", "LANG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT68) == 1);
constexpr sdkmgr_render_field kT69[] = {
    {"_sdkmgr_val_desc_origin_id", "ID", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT69) == 1);
constexpr sdkmgr_render_field kT70[] = {
    {"qvsdk_val_series_title_language", "LANG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT70) == 1);
constexpr sdkmgr_render_field kT71[] = {
    {"qvsdk_val_extdata", "MDO", kValue, 0x10, kOne, nullptr, 0},
    {"qvsdk_val_productid", "PRODUCT_ID", kValue, 0x20, kOne, nullptr, 0},
    {"qvsdk_val_tui", "TUI", kValue, 0x80, kOne, kT3, 1},
    {"qvsdk_val_pkglang_display", "PACKAGE_LANG", kValue, 0x1, kOne, kT5, 2},
    {"qvsdk_val_list_video_prodtype", "PRODUCTION_TYPE", kValue, 0x0, kOne, kT29, 1},
    {"qvsdk_val_title_display", "TITLE_DISPLAY", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_title_main", "TITLE_MAIN", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_title_edition", "TITLE_EDITION", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_title_prefix", "TITLE_PREFIX", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_title_sortable", "TITLE_SORTABLE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_title_prefix", "TITLE_PREFIX", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_list_genre", "GENRE", kValue, 0x1000, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_genremeta", "GENRE_META", kValue, 0x2000, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_genremicro", "GENRE_MICRO", kValue, 0x4000, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_rating", "RATING", kValue, 0x1, kOne, kT30, 5},
    {"qvsdk_val_daterel", "DATE_RELEASE", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_date_original_release", "DATE_ORIGINAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_aspect", "ASPECT_RATIO", kValue, 0x1, kOne, kT31, 1},
    {"qvsdk_val_list_vidregion", "VIDEO_REGION", kValue, 0x1, kOne, kT32, 2},
    {"qvsdk_val_duration", "DURATION", kValue, 0x1, kOne, kT33, 1},
    {"qvsdk_val_notes", "NOTES", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_xid_val", "CONTENT", kValue, 0x40000, kAll, kT14, 2},
};
static_assert(std::size(kT71) == 22);
constexpr sdkmgr_render_field kT72[] = {
    {"qvsdk_val_extdata", "MDO", kValue, 0x10, kOne, nullptr, 0},
    {"qvsdk_val_productid", "PRODUCT_ID", kValue, 0x20, kOne, nullptr, 0},
    {"qvsdk_val_tui", "TUI", kValue, 0x80, kOne, kT3, 1},
    {"qvsdk_val_title_display", "TITLE_DISPLAY", kValue, 0x1, kAll, kT64, 1},
    {"qvsdk_val_title_sortable", "TITLE_SORTABLE", kValue, 0x1, kAll, kT67, 1},
    {"qvsdk_val_title_prefix", "TITLE_PREFIX", kValue, 0x1, kAll, kT68, 1},
    {"qvsdk_val_list_origin", "ORIGIN", kValue, 0x1, kOne, kT69, 1},
    {"qvsdk_val_list_genre", "GENRE", kValue, 0x1001, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_genremeta", "GENRE_META", kValue, 0x2000, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_genremicro", "GENRE_MICRO", kValue, 0x4000, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_video_prodtype", "PRODUCTION_TYPE", kValue, 0x0, kOne, kT29, 1},
    {"qvsdk_val_production_start_date", "PRODUCTION_START_DATE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_production_end_date", "PRODUCTION_END_DATE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_date_original_release", "DATE_ORIGINAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_duration", "DURATION", kValue, 0x1, kOne, kT33, 1},
    {"qvsdk_val_franchise_title", "FRANCHISE_TITLE", kValue, 0x1, kOne, kT45, 1},
    {"qvsdk_val_franchise_num", "FRANCHISE_ORDINAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_franchise_count", "FRANCHISE_ORDINAL_COUNT", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_season_number", "SEASON_NUMBER", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_season_count", "SEASON_COUNT", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_plot_synopsis", "PLOT_SYNOPSIS", kValue, 0x1, kAll, kT46, 1},
    {"qvsdk_val_plot_tagline", "PLOT_TAGLINE", kValue, 0x1, kAll, kT47, 1},
    {"qvsdk_val_plot_trivia", "PLOT_TRIVIA", kValue, 0x1, kAll, kT48, 1},
    {"qvsdk_val_plot_quote", "PLOT_QUOTE", kValue, 0x1, kAll, kT49, 1},
    {"qvsdk_val_list_rating", "RATING", kValue, 0x1, kAll, kT30, 5},
    {"qvsdk_val_list_vidserial_type", "SERIAL_TYPE", kValue, 0x1, kOne, kT50, 1},
    {"qvsdk_val_list_work_type", "WORK_TYPE", kValue, 0x1, kOne, kT51, 1},
    {"qvsdk_val_list_vidcolor_type", "COLOR_TYPE", kValue, 0x1, kOne, kT52, 1},
    {"qvsdk_val_list_audience", "AUDIENCE", kValue, 0x1, kAll, kT53, 1},
    {"qvsdk_val_list_mood", "MOOD", kValue, 0x1, kAll, kT54, 1},
    {"qvsdk_val_list_story_type", "STORY_TYPE", kValue, 0x1, kAll, kT55, 1},
    {"qvsdk_val_list_reputation", "REPUTATION", kValue, 0x1, kAll, kT56, 1},
    {"qvsdk_val_list_scenario", "SCENARIO", kValue, 0x1, kAll, kT57, 1},
    {"qvsdk_val_list_settingenv", "SETTING_ENVIRONMENT", kValue, 0x1, kAll, kT58, 1},
    {"qvsdk_val_list_settingtimeperiod", "SETTING_TIME_PERIOD", kValue, 0x1, kAll, kT59, 1},
    {"qvsdk_val_list_source", "SOURCE", kValue, 0x1, kAll, kT60, 1},
    {"qvsdk_val_list_style", "STYLE", kValue, 0x1, kAll, kT61, 1},
    {"qvsdk_val_list_topic", "TOPIC", kValue, 0x1, kAll, kT62, 1},
    {"qvsdk_ctx_video_work!", "VIDEO_WORK", kChild, 0x0, kAllOrd, kT44, 45},
    {"qvsdk_ctx_video_series!", "VIDEO_SERIES", kChild, 0x0, kAllOrd, kT65, 5},
    {"qvsdk_ctx_video_product!", "VIDEO_PRODUCT", kChild, 0x0, kAllOrd, kT71, 22},
    {"qvsdk_val_xid_val", "CONTENT", kValue, 0x40000, kAll, kT14, 2},
    {"qvsdk_ctx_credit!", "CREDIT", kChild, 0x1, kAll, kT41, 16},
};
static_assert(std::size(kT72) == 43);
constexpr sdkmgr_render_field kT73[] = {
    {"qvsdk_val_extdata", "MDO", kValue, 0x10, kOne, nullptr, 0},
    {"qvsdk_val_productid", "PRODUCT_ID", kValue, 0x20, kOne, nullptr, 0},
    {"qvsdk_val_tui", "TUI", kValue, 0x80, kOne, kT3, 1},
    {"qvsdk_val_title_display", "TITLE_DISPLAY", kValue, 0x1, kAll, kT64, 1},
    {"qvsdk_val_title_sortable", "TITLE_SORTABLE", kValue, 0x1, kAll, kT67, 1},
    {"qvsdk_val_title_prefix", "TITLE_PREFIX", kValue, 0x1, kAll, kT68, 1},
    {"qvsdk_val_list_origin", "ORIGIN", kValue, 0x1, kOne, kT69, 1},
    {"qvsdk_val_list_genre", "GENRE", kValue, 0x1001, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_genremeta", "GENRE_META", kValue, 0x2000, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_genremicro", "GENRE_MICRO", kValue, 0x4000, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_video_prodtype", "PRODUCTION_TYPE", kValue, 0x0, kOne, kT29, 1},
    {"qvsdk_val_production_start_date", "PRODUCTION_START_DATE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_production_end_date", "PRODUCTION_END_DATE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_date_original_release", "DATE_ORIGINAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_duration", "DURATION", kValue, 0x1, kOne, kT33, 1},
    {"qvsdk_val_franchise_title", "FRANCHISE_TITLE", kValue, 0x1, kOne, kT45, 1},
    {"qvsdk_val_franchise_num", "FRANCHISE_ORDINAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_franchise_count", "FRANCHISE_ORDINAL_COUNT", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_plot_synopsis", "PLOT_SYNOPSIS", kValue, 0x1, kAll, kT46, 1},
    {"qvsdk_val_plot_tagline", "PLOT_TAGLINE", kValue, 0x1, kAll, kT47, 1},
    {"qvsdk_val_plot_trivia", "PLOT_TRIVIA", kValue, 0x1, kAll, kT48, 1},
    {"qvsdk_val_plot_quote", "PLOT_QUOTE", kValue, 0x1, kAll, kT49, 1},
    {"qvsdk_val_list_rating", "RATING", kValue, 0x1, kAll, kT30, 5},
    {"qvsdk_val_list_vidserial_type", "SERIAL_TYPE", kValue, 0x1, kOne, kT50, 1},
    {"qvsdk_val_list_work_type", "WORK_TYPE", kValue, 0x1, kOne, kT51, 1},
    {"qvsdk_val_list_vidcolor_type", "COLOR_TYPE", kValue, 0x1, kOne, kT52, 1},
    {"qvsdk_val_list_audience", "AUDIENCE", kValue, 0x1, kAll, kT53, 1},
    {"qvsdk_val_list_mood", "MOOD", kValue, 0x1, kAll, kT54, 1},
    {"qvsdk_val_list_story_type", "STORY_TYPE", kValue, 0x1, kAll, kT55, 1},
    {"qvsdk_val_list_reputation", "REPUTATION", kValue, 0x1, kAll, kT56, 1},
    {"qvsdk_val_list_scenario", "SCENARIO", kValue, 0x1, kAll, kT57, 1},
    {"qvsdk_val_list_settingenv", "SETTING_ENVIRONMENT", kValue, 0x1, kAll, kT58, 1},
    {"qvsdk_val_list_settingtimeperiod", "SETTING_TIME_PERIOD", kValue, 0x1, kAll, kT59, 1},
    {"qvsdk_val_list_source", "SOURCE", kValue, 0x1, kAll, kT60, 1},
    {"qvsdk_val_list_style", "STYLE", kValue, 0x1, kAll, kT61, 1},
    {"qvsdk_val_list_topic", "TOPIC", kValue, 0x1, kAll, kT62, 1},
    {"qvsdk_ctx_video_work!", "VIDEO_WORK", kChild, 0x0, kAllOrd, kT44, 45},
    {"qvsdk_ctx_video_season!", "VIDEO_SEASON", kChild, 0x0, kAllOrd, kT72, 43},
    {"qvsdk_ctx_video_product!", "VIDEO_PRODUCT", kChild, 0x0, kAllOrd, kT71, 22},
    {"qvsdk_val_xid_val", "CONTENT", kValue, 0x40000, kAll, kT14, 2},
    {"qvsdk_ctx_credit!", "CREDIT", kChild, 0x1, kAll, kT41, 16},
};
static_assert(std::size(kT73) == 41);
constexpr sdkmgr_render_field kT66[] = {
    {"qvsdk_val_extdata", "MDO", kValue, 0x10, kOne, nullptr, 0},
    {"qvsdk_val_productid", "PRODUCT_ID", kValue, 0x20, kOne, nullptr, 0},
    {"qvsdk_val_tui", "TUI", kValue, 0x80, kOne, kT3, 1},
    {"qvsdk_val_tui_match_product", "TUI_MATCH_PRODUCT", kValue, 0x80, kOne, nullptr, 0},
    {"qvsdk_val_title_display", "TITLE_DISPLAY", kValue, 0x1, kAll, kT64, 1},
    {"qvsdk_val_title_sortable", "TITLE_SORTABLE", kValue, 0x1, kAll, kT67, 1},
    {"qvsdk_val_title_prefix", "TITLE_PREFIX", kValue, 0x1, kAll, kT68, 1},
    {"qvsdk_val_list_origin", "ORIGIN", kValue, 0x1, kOne, kT69, 1},
    {"qvsdk_val_list_genre", "GENRE", kValue, 0x1001, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_genremeta", "GENRE_META", kValue, 0x2000, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_genremicro", "GENRE_MICRO", kValue, 0x4000, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_video_prodtype", "PRODUCTION_TYPE", kValue, 0x0, kOne, kT29, 1},
    {"qvsdk_val_production_start_date", "PRODUCTION_START_DATE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_production_end_date", "PRODUCTION_END_DATE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_date_original_release", "DATE_ORIGINAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_duration", "DURATION", kValue, 0x1, kOne, kT33, 1},
    {"qvsdk_val_franchise_title", "FRANCHISE_TITLE", kValue, 0x1, kOne, kT45, 1},
    {"qvsdk_val_franchise_num", "FRANCHISE_ORDINAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_franchise_count", "FRANCHISE_ORDINAL_COUNT", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_series_title", "SERIES_TITLE", kValue, 0x1, kOne, kT70, 1},
    {"qvsdk_val_series_episode", "SERIES_EPISODE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_series_episode_count", "SERIES_EPISODE_COUNT", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_season_episode", "SEASON_EPISODE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_season_episode_count", "SEASON_EPISODE_COUNT", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_season_number", "SEASON_NUMBER", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_season_count", "SEASON_COUNT", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_plot_synopsis", "PLOT_SYNOPSIS", kValue, 0x1, kAll, kT46, 1},
    {"qvsdk_val_plot_tagline", "PLOT_TAGLINE", kValue, 0x1, kAll, kT47, 1},
    {"qvsdk_val_plot_trivia", "PLOT_TRIVIA", kValue, 0x1, kAll, kT48, 1},
    {"qvsdk_val_plot_quote", "PLOT_QUOTE", kValue, 0x1, kAll, kT49, 1},
    {"qvsdk_val_list_rating", "RATING", kValue, 0x1, kAll, kT30, 5},
    {"qvsdk_val_list_vidserial_type", "SERIAL_TYPE", kValue, 0x1, kOne, kT50, 1},
    {"qvsdk_val_list_work_type", "WORK_TYPE", kValue, 0x1, kOne, kT51, 1},
    {"qvsdk_val_list_vidcolor_type", "COLOR_TYPE", kValue, 0x1, kOne, kT52, 1},
    {"qvsdk_val_list_audience", "AUDIENCE", kValue, 0x1, kAll, kT53, 1},
    {"qvsdk_val_list_mood", "MOOD", kValue, 0x1, kAll, kT54, 1},
    {"qvsdk_val_list_story_type", "STORY_TYPE", kValue, 0x1, kAll, kT55, 1},
    {"qvsdk_val_list_reputation", "REPUTATION", kValue, 0x1, kAll, kT56, 1},
    {"qvsdk_val_list_scenario", "SCENARIO", kValue, 0x1, kAll, kT57, 1},
    {"qvsdk_val_list_settingenv", "SETTING_ENVIRONMENT", kValue, 0x1, kAll, kT58, 1},
    {"qvsdk_val_list_settingtimeperiod", "SETTING_TIME_PERIOD", kValue, 0x1, kAll, kT59, 1},
    {"qvsdk_val_list_source", "SOURCE", kValue, 0x1, kAll, kT60, 1},
    {"qvsdk_val_list_style", "STYLE", kValue, 0x1, kAll, kT61, 1},
    {"qvsdk_val_list_topic", "TOPIC", kValue, 0x1, kAll, kT62, 1},
    {"qvsdk_ctx_credit!", "CREDIT", kChild, 0x1, kAll, kT41, 16},
    {"qvsdk_ctx_video_product!", "VIDEO_PRODUCT", kChild, 0x0, kAllOrd, kT71, 22},
    {"qvsdk_ctx_video_season!", "VIDEO_SEASON", kChild, 0x0, kAllOrd, kT72, 43},
    {"qvsdk_ctx_video_series!", "VIDEO_SERIES", kChild, 0x0, kAllOrd, kT73, 41},
    {"qvsdk_val_xid_val", "CONTENT", kValue, 0x40000, kAll, kT14, 2},
};
static_assert(std::size(kT66) == 49);
constexpr sdkmgr_render_field kT38[] = {
    {"qvsdk_val_ordinal", "FEATURE_NUM", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_matched", "MATCHED", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_list_video_feattype", "FEATURE_TYPE", kValue, 0x0, kOne, kT39, 1},
    {"qvsdk_val_list_video_prodtype", "PRODUCTION_TYPE", kValue, 0x0, kOne, kT29, 1},
    {"qvsdk_val_title_display", "TITLE_DISPLAY", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_aspect", "ASPECT_RATIO", kValue, 0x1, kOne, kT31, 1},
    {"qvsdk_val_duration", "DURATION", kValue, 0x1, kOne, kT33, 1},
    {"qvsdk_val_list_genre", "GENRE", kValue, 0x1001, kOne, nullptr, 0},
    {"qvsdk_val_list_genremeta", "GENRE_META", kValue, 0x2000, kOne, nullptr, 0},
    {"qvsdk_val_list_genremicro", "GENRE_MICRO", kValue, 0x4000, kAllOrd, nullptr, 0},
    {"qvsdk_val_plot_synopsis", "PLOT_SYNOPSIS", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_plot_summary", "PLOT_SUMMARY", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_plot_tagline", "PLOT_TAGLINE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_list_rating", "RATING", kValue, 0x1, kOne, kT30, 5},
    {"qvsdk_ctx_video_chapter!", "CHAPTER", kChild, 0x0, kAllOrd, kT40, 3},
    {"qvsdk_ctx_credit!", "CREDIT", kChild, 0x1, kAll, kT41, 16},
    {"qvsdk_ctx_video_work!", "VIDEO_WORK", kChild, 0x0, kAllOrd, kT66, 49},
};
static_assert(std::size(kT38) == 17);
constexpr sdkmgr_render_field kT36[] = {
    {"qvsdk_val_ordinal", "LAYER_NUM", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_matched", "MATCHED", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_tv_system", "TV_SYSTEM", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_region_code", "REGION_CODE", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_list_vidregion", "VIDEO_REGION", kValue, 0x1, kOne, kT32, 2},
    {"qvsdk_val_list_mediatype", "MEDIA_TYPE", kValue, 0x1, kOne, kT37, 1},
    {"qvsdk_ctx_video_feature!", "VIDEO_FEATURE", kChild, 0x0, kAllOrd, kT38, 17},
};
static_assert(std::size(kT36) == 7);
constexpr sdkmgr_render_field kT35[] = {
    {"qvsdk_val_ordinal", "SIDE_NUM", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_matched", "MATCHED", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_ctx_video_layer!", "VIDEO_LAYER", kChild, 0x0, kAllOrd, kT36, 7},
};
static_assert(std::size(kT35) == 3);
constexpr sdkmgr_render_field kT34[] = {
    {"qvsdk_val_extdata", "MDO", kValue, 0x10, kOne, nullptr, 0},
    {"qvsdk_val_productid", "PRODUCT_ID", kValue, 0x20, kOne, nullptr, 0},
    {"qvsdk_val_tui", "TUI", kValue, 0x80, kOne, kT3, 1},
    {"qvsdk_val_ordinal", "DISC_NUM", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_matched", "MATCHED", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_title_display", "TITLE_DISPLAY", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_title_main", "TITLE_MAIN", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_ctx_video_side!", "VIDEO_SIDE", kChild, 0x0, kAllOrd, kT35, 3},
};
static_assert(std::size(kT34) == 8);
constexpr sdkmgr_render_field kT28[] = {
    {"qvsdk_val_extdata", "MDO", kValue, 0x10, kOne, nullptr, 0},
    {"qvsdk_val_productid", "PRODUCT_ID", kValue, 0x20, kOne, nullptr, 0},
    {"qvsdk_val_tui", "TUI", kValue, 0x80, kOne, kT3, 1},
    {"qvsdk_val_pkglang_display", "PACKAGE_LANG", kValue, 0x1, kOne, kT5, 2},
    {"qvsdk_val_list_video_prodtype", "PRODUCTION_TYPE", kValue, 0x0, kOne, kT29, 1},
    {"qvsdk_val_title_display", "TITLE_DISPLAY", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_title_main", "TITLE_MAIN", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_title_edition", "TITLE_EDITION", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_title_prefix", "TITLE_PREFIX", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_title_sortable", "TITLE_SORTABLE", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_list_genre", "GENRE", kValue, 0x1001, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_genremeta", "GENRE_META", kValue, 0x2000, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_genremicro", "GENRE_MICRO", kValue, 0x4000, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_rating", "RATING", kValue, 0x1, kOne, kT30, 5},
    {"qvsdk_val_daterel", "DATE_RELEASE", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_date_original_release", "DATE_ORIGINAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_aspect", "ASPECT_RATIO", kValue, 0x1, kOne, kT31, 1},
    {"qvsdk_val_list_vidregion", "VIDEO_REGION", kValue, 0x1, kOne, kT32, 2},
    {"qvsdk_val_duration", "DURATION", kValue, 0x1, kOne, kT33, 1},
    {"qvsdk_val_notes", "NOTES", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_xid_val", "CONTENT", kValue, 0x40000, kAll, kT14, 2},
    {"qvsdk_val_commerce_type", "COMMERCE_TYPE", kValue, 0x1, kAll, nullptr, 0},
    {"qvsdk_ctx_video_disc!", "VIDEO_DISC", kChild, 0x0, kAllOrd, kT34, 8},
};
static_assert(std::size(kT28) == 23);
constexpr sdkmgr_render_field kT27[] = {
    {"qvsdk_val_rangestart", "RANGE_START", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangeend", "RANGE_END", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangecount", "RANGE_TOTAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_ctx_video_product!", "VIDEO_PRODUCT", kChild, 0x0, kAllOrd, kT28, 23},
};
static_assert(std::size(kT27) == 4);
constexpr sdkmgr_render_field kT75[] = {
    {"qvsdk_val_suggestion_type", "TYPE", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT75) == 1);
constexpr sdkmgr_render_field kT74[] = {
    {"qvsdk_val_rangestart", "RANGE_START", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangeend", "RANGE_END", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangecount", "RANGE_TOTAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_suggestion_text", "TEXT", kValue, 0x0, kAllOrd, kT75, 1},
};
static_assert(std::size(kT74) == 4);
constexpr sdkmgr_render_field kT76[] = {
    {"qvsdk_val_rangestart", "RANGE_START", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangeend", "RANGE_END", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangecount", "RANGE_TOTAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_ctx_video_work!", "VIDEO_WORK", kChild, 0x0, kAllOrd, kT66, 49},
};
static_assert(std::size(kT76) == 4);
constexpr sdkmgr_render_field kT77[] = {
    {"qvsdk_val_rangestart", "RANGE_START", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangeend", "RANGE_END", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangecount", "RANGE_TOTAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_ctx_video_season!", "VIDEO_SEASON", kChild, 0x0, kAllOrd, kT72, 43},
};
static_assert(std::size(kT77) == 4);
constexpr sdkmgr_render_field kT78[] = {
    {"qvsdk_val_rangestart", "RANGE_START", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangeend", "RANGE_END", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangecount", "RANGE_TOTAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_ctx_video_series!", "VIDEO_SERIES", kChild, 0x0, kAllOrd, kT73, 41},
};
static_assert(std::size(kT78) == 4);
constexpr sdkmgr_render_field kT81[] = {
    {"qvsdk_val_biography_language", "LANG", kAttribute, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT81) == 1);
constexpr sdkmgr_render_field kT80[] = {
    {"qvsdk_val_extdata", "MDO", kValue, 0x10, kOne, nullptr, 0},
    {"qvsdk_val_productid", "PRODUCT_ID", kValue, 0x20, kOne, nullptr, 0},
    {"qvsdk_val_tui", "TUI", kValue, 0x80, kOne, kT3, 1},
    {"qvsdk_val_name", "NAME", kValue, 0x1, kOne, kT16, 1},
    {"qvsdk_val_name_reg", "NAME_REGIONAL", kValue, 0x1, kAll, kT17, 1},
    {"qvsdk_val_biography", "BIOGRAPHY", kValue, 0x1, kOne, kT81, 1},
    {"qvsdk_val_list_origin", "ORIGIN", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_role", "ROLE", kValue, 0x0, kAllOrd, kT18, 2},
    {"qvsdk_val_role_cat", "ROLE_CATEGORY", kValue, 0x1, kAllOrd, kT18, 2},
    {"qvsdk_val_birth_date", "BIRTH_DATE", kValue, 0x1, kAllOrd, nullptr, 0},
    {"qvsdk_val_birth_place", "BIRTH_PLACE", kValue, 0x1, kAllOrd, nullptr, 0},
    {"qvsdk_val_death_date", "DEATH_DATE", kValue, 0x1, kAllOrd, nullptr, 0},
    {"qvsdk_val_death_place", "DEATH_PLACE", kValue, 0x1, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_media_space", "MEDIA_SPACE", kValue, 0x1, kAllOrd, kT43, 1},
    {"qvsdk_val_list_genre", "GENRE", kValue, 0x1001, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_genremeta", "GENRE_META", kValue, 0x2000, kAllOrd, nullptr, 0},
    {"qvsdk_val_list_genremicro", "GENRE_MICRO", kValue, 0x4000, kAllOrd, nullptr, 0},
    {"qvsdk_ctx_credit!", "CREDIT", kChild, 0x1, kAll, kT41, 16},
    {"qvsdk_val_xid_val", "CONTENT", kValue, 0x40000, kAll, kT14, 2},
};
static_assert(std::size(kT80) == 19);
constexpr sdkmgr_render_field kT79[] = {
    {"qvsdk_val_rangestart", "RANGE_START", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangeend", "RANGE_END", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangecount", "RANGE_TOTAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_ctx_contributor!", "CONTRIBUTOR", kChild, 0x0, kAllOrd, kT80, 19},
};
static_assert(std::size(kT79) == 4);
constexpr sdkmgr_render_field kT82[] = {
    {"qvsdk_val_rangestart", "RANGE_START", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangeend", "RANGE_END", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_rangecount", "RANGE_TOTAL", kValue, 0x1, kOne, nullptr, 0},
    {"qvsdk_ctx_video_work!", "VIDEO_WORK", kChild, 0x0, kAllOrd, kT66, 49},
    {"qvsdk_ctx_video_product!", "VIDEO_PRODUCT", kChild, 0x0, kAllOrd, kT28, 23},
    {"qvsdk_ctx_video_series!", "VIDEO_SERIES", kChild, 0x0, kAllOrd, kT73, 41},
    {"qvsdk_ctx_video_season!", "VIDEO_SEASON", kChild, 0x0, kAllOrd, kT72, 43},
    {"qvsdk_ctx_contributor!", "CONTRIBUTOR", kChild, 0x0, kAllOrd, kT80, 19},
};
static_assert(std::size(kT82) == 8);
constexpr sdkmgr_render_field kT84[] = {
    {"_sdkmgr_val_tui_rev", "REV", kAttribute, 0x0, kOne, nullptr, 0},
    {"_sdkmgr_val_tui_type", "TYPE", kAttribute, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_tui", "ID", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_tui_tag", "TAG", kValue, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT84) == 4);
constexpr sdkmgr_render_field kT83[] = {
    {"qvsdk_val_tui", "TUI", kValueGroup, 0x0, kOne, kT84, 4},
};
static_assert(std::size(kT83) == 1);
constexpr sdkmgr_render_field kT86[] = {
    {"_sdkmgr_val_lookup_type", "TYPE", kAttribute, 0x0, kOne, nullptr, 0},
    {"_sdkmgr_val_match_type", "MATCH", kValue, 0x0, kOne, nullptr, 0},
    {"_sdkmgr_val_alb_workorders", "WO_EXISTS", kValue, 0x0, kOne, nullptr, 0},
    {"qvsdk_val_toc_album", "TOC", kValue, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT86) == 4);
constexpr sdkmgr_render_field kT88[] = {
    {"_sdkmgr_val_list_genre_id", "1", kValue, 0x0, kOne, nullptr, 0},
};
static_assert(std::size(kT88) == 1);
constexpr sdkmgr_render_field kT87[] = {
    {"_sdkmgr_val_list_origin_id", "OR", kValue, 0x0, kOne, nullptr, 0},
    {"_sdkmgr_val_list_era_id", "ER", kValue, 0x0, kOne, nullptr, 0},
    {"_sdkmgr_val_list_artist_type_id", "AT", kValue, 0x0, kOne, nullptr, 0},
    {nullptr, "GE", kGroup, 0x0, kOne, kT88, 1},
};
static_assert(std::size(kT87) == 4);
constexpr sdkmgr_render_field kT85[] = {
    {"qvsdk_val_tui", "TUI", kValueGroup, 0x0, kOne, kT84, 4},
    {nullptr, "LOOKUP", kGroup, 0x0, kOne, kT86, 4},
    {nullptr, "GX", kGroup, 0x0, kOne, kT87, 4},
};
static_assert(std::size(kT85) == 3);
constexpr sdkmgr_render_field kT89[] = {
    {"qvsdk_val_tui", "TUI", kValueGroup, 0x0, kOne, kT84, 4},
    {nullptr, "GX", kGroup, 0x0, kOne, kT87, 4},
};
static_assert(std::size(kT89) == 2);
constexpr sdkmgr_render_field kT91[] = {
    {"_sdkmgr_val_tui_rev", "LEVEL", kValue, 0x201, kOne, nullptr, 0},
    {"_sdkmgr_val_tui_rev_tag", "TAG", kValue, 0x201, kOne, nullptr, 0},
};
static_assert(std::size(kT91) == 2);
constexpr sdkmgr_render_field kT92[] = {
    {"qvsdk_val_toc_album", "OFFSETS", kValue, 0x201, kOne, nullptr, 0},
};
static_assert(std::size(kT92) == 1);
constexpr sdkmgr_render_field kT93[] = {
    {"qvsdk_val_tui", "ID", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_tui_tag", "TAG", kValue, 0x201, kOne, nullptr, 0},
};
static_assert(std::size(kT93) == 2);
constexpr sdkmgr_render_field kT94[] = {
    {"qvsdk_val_title_display", "DISPLAY", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_title_sortable", "SORTABLE", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_title_prefix", "PREFIX", kValue, 0x201, kOne, nullptr, 0},
};
static_assert(std::size(kT94) == 3);
constexpr sdkmgr_render_field kT95[] = {
    {"tls", "TYPE", kLiteral, 0x1, kOne, nullptr, 0},
    {"qvsdk_val_title_tls", "DISPLAY", kValue, 0x1, kOne, nullptr, 0},
};
static_assert(std::size(kT95) == 2);
constexpr sdkmgr_render_field kT97[] = {
    {"qvsdk_val_artist", "DISPLAY", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_artist_sortable", "SORTABLE", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_artist_prefix", "PREFIX", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_artist_family", "FAMILY", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_artist_given", "GIVEN", kValue, 0x201, kOne, nullptr, 0},
};
static_assert(std::size(kT97) == 5);
constexpr sdkmgr_render_field kT98[] = {
    {"_sdkmgr_val_list_artist_type_id", "ID", kAttribute, 0x1, kOne, nullptr, 0},
};
static_assert(std::size(kT98) == 1);
constexpr sdkmgr_render_field kT99[] = {
    {"_sdkmgr_val_list_origin_id", "ID", kAttribute, 0x1, kOne, nullptr, 0},
};
static_assert(std::size(kT99) == 1);
constexpr sdkmgr_render_field kT100[] = {
    {"_sdkmgr_val_list_era_id", "ID", kAttribute, 0x1, kOne, nullptr, 0},
    {"_sdkmgr_val_list_era_id", "PRIMARY", kPrimary, 0x1, kOne, nullptr, 0},
};
static_assert(std::size(kT100) == 2);
constexpr sdkmgr_render_field kT96[] = {
    {"qvsdk_val_artist", "NAME", kValueGroup, 0x201, kOne, kT97, 5},
    {"_sdkmgr_val_list_artist_type_id", "ARTIST_TYPE", kValueGroup, 0x1, kOne, kT98, 1},
    {"_sdkmgr_val_list_origin_id", "ORIGIN", kValueGroup, 0x1, kOne, kT99, 1},
    {"_sdkmgr_val_list_era_id", "ERA", kValueGroup, 0x1, kAll, kT100, 2},
};
static_assert(std::size(kT96) == 4);
constexpr sdkmgr_render_field kT101[] = {
    {"_sdkmgr_val_list_language_id", "ID", kAttribute, 0x201, kOne, nullptr, 0},
};
static_assert(std::size(kT101) == 1);
constexpr sdkmgr_render_field kT102[] = {
    {"album", "TYPE", kLiteral, 0x201, kOne, nullptr, 0},
};
static_assert(std::size(kT102) == 1);
constexpr sdkmgr_render_field kT103[] = {
    {"release", "TYPE", kLiteral, 0x201, kOne, nullptr, 0},
};
static_assert(std::size(kT103) == 1);
constexpr sdkmgr_render_field kT104[] = {
    {"COMPILATION", "NAME", kLiteral, 0x201, kOne, nullptr, 0},
};
static_assert(std::size(kT104) == 1);
constexpr sdkmgr_render_field kT106[] = {
    {"_sdkmgr_descriptor_typeid", "ID", kAttribute, 0x1, kOne, nullptr, 0},
};
static_assert(std::size(kT106) == 1);
constexpr sdkmgr_render_field kT107[] = {
    {"_sdkmgr_descriptor_itemid", "ID", kAttribute, 0x1, kOne, nullptr, 0},
};
static_assert(std::size(kT107) == 1);
constexpr sdkmgr_render_field kT105[] = {
    {"_sdkmgr_descriptor_typeid", "DESCRIPTOR_TYPE", kValueGroup, 0x1, kOne, kT106, 1},
    {"_sdkmgr_descriptor_itemid", "DESCRIPTOR_ITEM", kValueGroup, 0x1, kOne, kT107, 1},
};
static_assert(std::size(kT105) == 2);
constexpr sdkmgr_render_field kT108[] = {
    {"REQUISITION_EXISTS", "NAME", kLiteral, 0x1, kOne, nullptr, 0},
};
static_assert(std::size(kT108) == 1);
constexpr sdkmgr_render_field kT109[] = {
    {"CMI", "NAME", kLiteral, 0x1, kOne, nullptr, 0},
};
static_assert(std::size(kT109) == 1);
constexpr sdkmgr_render_field kT110[] = {
    {"_sdkmgr_val_list_genre_id", "ID", kAttribute, 0x201, kOne, nullptr, 0},
    {"_sdkmgr_val_list_genre_id", "PRIMARY", kPrimary, 0x201, kOne, nullptr, 0},
    {"2", "VERSION", kLiteral, 0x201, kOne, nullptr, 0},
};
static_assert(std::size(kT110) == 3);
constexpr sdkmgr_render_field kT112[] = {
    {"qvsdk_val_name", "DISPLAY", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_name_sortable", "SORTABLE", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_name_prefix", "PREFIX", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_name_family", "FAMILY", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_name_given", "GIVEN", kValue, 0x201, kOne, nullptr, 0},
};
static_assert(std::size(kT112) == 5);
constexpr sdkmgr_render_field kT113[] = {
    {"qvsdk_val_list_role_id", "ID", kAttribute, 0x201, kOne, nullptr, 0},
};
static_assert(std::size(kT113) == 1);
constexpr sdkmgr_render_field kT111[] = {
    {"qvsdk_val_name", "NAME", kValueGroup, 0x201, kOne, kT112, 5},
    {"qvsdk_val_list_role_id", "PARTICIPATION", kValueGroup, 0x201, kOne, kT113, 1},
};
static_assert(std::size(kT111) == 2);
constexpr sdkmgr_render_field kT114[] = {
    {"_sdkmgr_val_certifier", "DISPLAY", kValue, 0x1, kOne, nullptr, 0},
    {"_sdkmgr_val_certifierlvl", "LEVEL", kValue, 0x1, kOne, nullptr, 0},
};
static_assert(std::size(kT114) == 2);
constexpr sdkmgr_render_field kT115[] = {
    {"qvsdk_val_tracknumber", "ORD", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_title_display", "TITLE", kValueGroup, 0x201, kOne, kT94, 3},
    {"qvsdk_val_title_tls", "TITLE", kValueGroup, 0x1, kOne, kT95, 2},
    {"qvsdk_val_artist", "CREDIT", kValueGroup, 0x201, kOne, kT96, 4},
    {"qvsdk_ctx_credit!", "CREDIT", kChild, 0x201, kAll, kT111, 2},
    {"qvsdk_val_tui", "TUI", kValueGroup, 0x201, kOne, kT93, 2},
    {"qvsdk_val_date", "DATE", kValue, 0x201, kOne, kT102, 1},
    {"qvsdk_val_daterel", "DATE", kValue, 0x201, kOne, kT103, 1},
    {"_sdkmgr_val_list_genre_id", "GENRE", kValueGroup, 0x201, kAll, kT110, 3},
};
static_assert(std::size(kT115) == 9);
constexpr sdkmgr_render_field kT90[] = {
    {"2", "VERSION", kLiteral, 0x1, kOne, nullptr, 0},
    {"_sdkmgr_val_tui_rev", "REV", kValueGroup, 0x201, kOne, kT91, 2},
    {"qvsdk_val_toc_album", "TOC", kValueGroup, 0x201, kOne, kT92, 1},
    {"qvsdk_val_tui", "TUI", kValueGroup, 0x201, kOne, kT93, 2},
    {"qvsdk_val_title_display", "TITLE", kValueGroup, 0x201, kOne, kT94, 3},
    {"qvsdk_val_title_tls", "TITLE", kValueGroup, 0x1, kOne, kT95, 2},
    {"qvsdk_val_artist", "CREDIT", kValueGroup, 0x201, kOne, kT96, 4},
    {"_sdkmgr_val_list_language_id", "PKG_LANG", kValueGroup, 0x201, kOne, kT101, 1},
    {"qvsdk_val_date", "DATE", kValue, 0x201, kOne, kT102, 1},
    {"qvsdk_val_daterel", "DATE", kValue, 0x201, kOne, kT103, 1},
    {"qvsdk_val_albumcompflag", "FLAG", kYesNo, 0x201, kOne, kT104, 1},
    {"_sdkmgr_descriptor_itemid", "DESCRIPTOR", kValueGroup, 0x1, kOne, kT105, 2},
    {"_sdkmgr_val_alb_workorders", "FLAG", kYesNo, 0x1, kOne, kT108, 1},
    {"qvsdk_val_classical_data", "FLAG", kYesNo, 0x1, kOne, kT109, 1},
    {"_sdkmgr_val_list_genre_id", "GENRE", kValueGroup, 0x201, kAll, kT110, 3},
    {"qvsdk_ctx_credit!", "CREDIT", kChild, 0x201, kAll, kT111, 2},
    {"_sdkmgr_val_certifier", "CERTIFIER", kValueGroup, 0x1, kOne, kT114, 2},
    {"qvsdk_val_albumtotalset", "TOTAL_IN_SET", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_albumdiscset", "DISC_IN_SET", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_albumlabel", "LABEL", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_val_albumtrackcnt", "TRACK_CNT", kValue, 0x201, kOne, nullptr, 0},
    {"qvsdk_ctx_track!", "TRACK", kChild, 0x201, kAll, kT115, 9},
};
static_assert(std::size(kT90) == 22);

constexpr sdkmgr_render_field kContexts[] = {
    {"qvsdk_ctx_response_album", "ALBUM_RESPONSE", kContextRow, 0x0, kOne, kT1, 4},  // 1
    {"qvsdk_ctx_response_track", "TRACK_RESPONSE", kContextRow, 0x0, kOne, kT22, 4},  // 2
    {"qvsdk_ctx_response_lyric", "LYRIC_RESPONSE", kContextRow, 0x0, kOne, kT23, 4},  // 3
    {"qvsdk_ctx_response_video_product", "VIDEO_RESPONSE", kContextRow, 0x0, kOne, kT27, 4},  // 4
    {"qvsdk_ctx_response_suggestions", "SUGGESTIONS_RESPONSE", kContextRow, 0x0, kOne, kT74, 4},  // 5
    {"qvsdk_ctx_response_video_work", "VIDEO_WORK_RESPONSE", kContextRow, 0x0, kOne, kT76, 4},  // 6
    {"qvsdk_ctx_response_video_season", "VIDEO_SEASON_RESPONSE", kContextRow, 0x0, kOne, kT77, 4},  // 7
    {"qvsdk_ctx_response_video_series", "VIDEO_SERIES_RESPONSE", kContextRow, 0x0, kOne, kT78, 4},  // 8
    {"qvsdk_ctx_response_contributor", "CONTRIBUTOR_RESPONSE", kContextRow, 0x0, kOne, kT79, 4},  // 9
    {"qvsdk_ctx_response_video_object", "VIDEO_OBJECT_RESPONSE", kContextRow, 0x0, kOne, kT82, 8},  // 10
    {"qvsdk_ctx_album", "ALBUM", kContextRow, 0x0, kOne, kT2, 45},  // 11
    {"qvsdk_ctx_track", "TRACK", kContextRow, 0x0, kOne, kT19, 36},  // 12
    {"qvsdk_ctx_lyric", "LYRIC", kContextRow, 0x0, kOne, kT24, 10},  // 13
    {"qvsdk_ctx_lyricsample", "LYRIC_SAMPLE", kContextRow, 0x0, kOne, kT24, 10},  // 14
    {"qvsdk_ctx_credit", "CREDIT", kContextRow, 0x0, kOne, kT41, 16},  // 15
    {"qvsdk_ctx_video_product", "VIDEO_PRODUCT", kContextRow, 0x0, kOne, kT28, 23},  // 16
    {"qvsdk_ctx_video_disc", "VIDEO_DISC", kContextRow, 0x0, kOne, kT34, 8},  // 17
    {"qvsdk_ctx_video_side", "VIDEO_SIDE", kContextRow, 0x0, kOne, kT35, 3},  // 18
    {"qvsdk_ctx_video_layer", "VIDEO_LAYER", kContextRow, 0x0, kOne, kT36, 7},  // 19
    {"qvsdk_ctx_video_feature", "VIDEO_FEATURE", kContextRow, 0x0, kOne, kT38, 17},  // 20
    {"qvsdk_ctx_video_chapter", "VIDEO_CHAPTER", kContextRow, 0x0, kOne, kT40, 3},  // 21
    {"qvsdk_ctx_contributor", "CONTRIBUTOR", kContextRow, 0x0, kOne, kT80, 19},  // 22
    {"qvsdk_ctx_video_work", "VIDEO_WORK", kContextRow, 0x0, kOne, kT66, 49},  // 23
    {"qvsdk_ctx_video_season", "VIDEO_SEASON", kContextRow, 0x0, kOne, kT72, 43},  // 24
    {"qvsdk_ctx_video_series", "VIDEO_SERIES", kContextRow, 0x0, kOne, kT73, 41},  // 25
    {"qvsdk_ctx_lexovo_container", "LEXOVO_CONTAINER", kContextRow, 0x0, kOne, kT8, 3},  // 26
    {"qvsdk_ctx_lexovo_data", "LEXOVO_DATA", kContextRow, 0x0, kOne, kT9, 2},  // 27
    {"qvsdk_ctx_extdata", "qvsdk_ctx_extdata", kContextRow, 0x0, kOne, kT83, 1},  // 28
    {"qvsdk_ctx_extdata_ALBUM", "qvsdk_ctx_extdata", kContextRow, 0x0, kOne, kT85, 3},  // 29
    {"qvsdk_ctx_extdata_TRACK", "qvsdk_ctx_extdata", kContextRow, 0x0, kOne, kT89, 2},  // 30
    {"qvsdk_ctx_album_QVSP", "ALBUM", kContextRow, 0x0, kOne, kT90, 22},  // 31
};
static_assert(std::size(kContexts) == 31);

constexpr table_entry kFieldTables[] = {
    {1, kT1, 4},
    {2, kT2, 45},
    {3, kT3, 1},
    {4, kT4, 1},
    {5, kT5, 2},
    {6, kT6, 1},
    {7, kT7, 1},
    {8, kT8, 3},
    {9, kT9, 2},
    {10, kT10, 1},
    {11, kT11, 3},
    {12, kT12, 1},
    {13, kT13, 1},
    {14, kT14, 2},
    {15, kT15, 11},
    {16, kT16, 1},
    {17, kT17, 1},
    {18, kT18, 2},
    {19, kT19, 36},
    {20, kT20, 35},
    {21, kT21, 9},
    {22, kT22, 4},
    {23, kT23, 4},
    {24, kT24, 10},
    {25, kT25, 1},
    {26, kT26, 11},
    {27, kT27, 4},
    {28, kT28, 23},
    {29, kT29, 1},
    {30, kT30, 5},
    {31, kT31, 1},
    {32, kT32, 2},
    {33, kT33, 1},
    {34, kT34, 8},
    {35, kT35, 3},
    {36, kT36, 7},
    {37, kT37, 1},
    {38, kT38, 17},
    {39, kT39, 1},
    {40, kT40, 3},
    {41, kT41, 16},
    {42, kT42, 17},
    {43, kT43, 1},
    {44, kT44, 45},
    {45, kT45, 1},
    {46, kT46, 1},
    {47, kT47, 1},
    {48, kT48, 1},
    {49, kT49, 1},
    {50, kT50, 1},
    {51, kT51, 1},
    {52, kT52, 1},
    {53, kT53, 1},
    {54, kT54, 1},
    {55, kT55, 1},
    {56, kT56, 1},
    {57, kT57, 1},
    {58, kT58, 1},
    {59, kT59, 1},
    {60, kT60, 1},
    {61, kT61, 1},
    {62, kT62, 1},
    {63, kT63, 6},
    {64, kT64, 1},
    {65, kT65, 5},
    {66, kT66, 49},
    {67, kT67, 1},
    {68, kT68, 1},
    {69, kT69, 1},
    {70, kT70, 1},
    {71, kT71, 22},
    {72, kT72, 43},
    {73, kT73, 41},
    {74, kT74, 4},
    {75, kT75, 1},
    {76, kT76, 4},
    {77, kT77, 4},
    {78, kT78, 4},
    {79, kT79, 4},
    {80, kT80, 19},
    {81, kT81, 1},
    {82, kT82, 8},
    {83, kT83, 1},
    {84, kT84, 4},
    {85, kT85, 3},
    {86, kT86, 4},
    {87, kT87, 4},
    {88, kT88, 1},
    {89, kT89, 2},
    {90, kT90, 22},
    {91, kT91, 2},
    {92, kT92, 1},
    {93, kT93, 2},
    {94, kT94, 3},
    {95, kT95, 2},
    {96, kT96, 4},
    {97, kT97, 5},
    {98, kT98, 1},
    {99, kT99, 1},
    {100, kT100, 2},
    {101, kT101, 1},
    {102, kT102, 1},
    {103, kT103, 1},
    {104, kT104, 1},
    {105, kT105, 2},
    {106, kT106, 1},
    {107, kT107, 1},
    {108, kT108, 1},
    {109, kT109, 1},
    {110, kT110, 3},
    {111, kT111, 2},
    {112, kT112, 5},
    {113, kT113, 1},
    {114, kT114, 2},
    {115, kT115, 9},
};
// clang-format on

}  // namespace

const sdkmgr_render_field* _sdkmgr_render_table(uint32_t* out_count) {
    if (out_count != nullptr) *out_count = static_cast<uint32_t>(std::size(kContexts));
    return kContexts;
}

std::span<const table_entry> sdkmgr::render::field_tables() { return kFieldTables; }
