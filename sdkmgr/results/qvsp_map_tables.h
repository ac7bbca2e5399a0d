/* The response map's vocabulary as constant data: the row and context types,
 * the handler ids, and the accessors of the tables (contexts with their rows,
 * generic keys, list-value rows). The engine builds its hash tables from
 * these at start-up and binds each handler id to its function. */
#ifndef QVSP_MAP_TABLES_H
#define QVSP_MAP_TABLES_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

/* Which handler answers a row; DEFAULT evaluates the row's path. */
typedef enum qvsp_map_handler_id {
    QVSP_MAP_HANDLER_DEFAULT = 0,
    QVSP_MAP_HANDLER_ALBUM_CHILD,
    QVSP_MAP_HANDLER_ALBUM_TYPE,
    QVSP_MAP_HANDLER_BIOGRAPHY,
    QVSP_MAP_HANDLER_BIOGRAPHY_LANGUAGE,
    QVSP_MAP_HANDLER_CONTRIBUTOR_CHILD,
    QVSP_MAP_HANDLER_CREDIT_NAME,
    QVSP_MAP_HANDLER_CREDIT_NAME_LANGUAGE,
    QVSP_MAP_HANDLER_CREDIT_REGIONAL_NAME,
    QVSP_MAP_HANDLER_CREDIT_REGIONAL_NAME_LANGUAGE,
    QVSP_MAP_HANDLER_EXTDATA_CHILD,
    QVSP_MAP_HANDLER_EXTDATA_VALUE,
    QVSP_MAP_HANDLER_GENRE_ID,
    QVSP_MAP_HANDLER_LANGUAGE_CODE,
    QVSP_MAP_HANDLER_LEXOVO_ALTERNATE,
    QVSP_MAP_HANDLER_LEXOVO_CONTAINER_CHILD,
    QVSP_MAP_HANDLER_LEXOVO_OFFICIAL,
    QVSP_MAP_HANDLER_LEXOVO_REGIONAL,
    QVSP_MAP_HANDLER_LEXOVO_VALUE,
    QVSP_MAP_HANDLER_LIST_CHILD,
    QVSP_MAP_HANDLER_LIST_VALUE,
    QVSP_MAP_HANDLER_LIST_XML,
    QVSP_MAP_HANDLER_LYRIC_CHILD,
    QVSP_MAP_HANDLER_LYRICSAMPLE_CHILD,
    QVSP_MAP_HANDLER_MEDIA_OBJECT_CHILD,
    QVSP_MAP_HANDLER_PRODUCTID,
    QVSP_MAP_HANDLER_REGIONAL_NAME,
    QVSP_MAP_HANDLER_REGIONAL_NAME_LANGUAGE,
    QVSP_MAP_HANDLER_RESPONSE_CODE,
    QVSP_MAP_HANDLER_TRANSCRIPTION_VALUE,
    QVSP_MAP_HANDLER_TUI_TYPE,
    QVSP_MAP_HANDLER_TYPED_RATING,
    QVSP_MAP_HANDLER_TYPED_TEXT,
    QVSP_MAP_HANDLER_TYPED_TEXT_LANGUAGE,
    QVSP_MAP_HANDLER_VIDEO_PRODUCT_CHILD,
    QVSP_MAP_HANDLER_VIDEO_SEASON_CHILD,
    QVSP_MAP_HANDLER_VIDEO_SERIES_CHILD,
    QVSP_MAP_HANDLER_XID_VALUE,
    QVSP_MAP_HANDLER_COUNT
} qvsp_map_handler_id;

/* One row: a key, a path template over the object's element (or none), a
 * selector (a second path or a number the handler reads, or none), and its
 * handler. */
typedef struct qvsp_map_row_def {
    const char* key;
    const char* path;
    const char* selector;
    qvsp_map_handler_id handler;
} qvsp_map_row_def;

/* A key counted in every context, with the path that counts it. */
typedef struct qvsp_map_generic_key {
    const char* key;
    const char* path;
} qvsp_map_generic_key;

/* A list-backed value: in `context` (none: any), the value of `raw_id_key`
 * is an element id of the list `list_type` at `level`. */
typedef struct qvsp_map_list_row {
    const char* value_key;
    const char* context;
    const char* raw_id_key;
    const char* list_type;
    uint32_t level;
} qvsp_map_list_row;

QVSDK_EXTERN_C_END

#ifdef __cplusplus
#include <span>

/* A context: its name, the bucket count of its row table, its response
 * element name (or none), and its rows: a shared credit family first (or
 * none), then the context's own list. */
struct qvsp_map_context_def {
    const char* name;
    uint32_t buckets;
    uint32_t row_count;
    const char* element;
    std::span<const qvsp_map_row_def> family;
    std::span<const qvsp_map_row_def* const> rows;
};

namespace qvsp::map {

/* Handler names by id, as the tables name them ("" for the default). */
inline constexpr const char* kHandlerNames[QVSP_MAP_HANDLER_COUNT] = {
    "",
    "qvsp_map_album_child",
    "qvsp_map_album_type",
    "qvsp_map_biography",
    "qvsp_map_biography_language",
    "qvsp_map_contributor_child",
    "qvsp_map_credit_name",
    "qvsp_map_credit_name_language",
    "qvsp_map_credit_regional_name",
    "qvsp_map_credit_regional_name_language",
    "qvsp_map_extdata_child",
    "qvsp_map_extdata_value",
    "qvsp_map_genre_id",
    "qvsp_map_language_code",
    "qvsp_map_lexovo_alternate",
    "qvsp_map_lexovo_container_child",
    "qvsp_map_lexovo_official",
    "qvsp_map_lexovo_regional",
    "qvsp_map_lexovo_value",
    "qvsp_map_list_child",
    "qvsp_map_list_value",
    "qvsp_map_list_xml",
    "qvsp_map_lyric_child",
    "qvsp_map_lyricsample_child",
    "qvsp_map_media_object_child",
    "qvsp_map_productid",
    "qvsp_map_regional_name",
    "qvsp_map_regional_name_language",
    "qvsp_map_response_code",
    "qvsp_map_transcription_value",
    "qvsp_map_tui_type",
    "qvsp_map_typed_rating",
    "qvsp_map_typed_text",
    "qvsp_map_typed_text_language",
    "qvsp_map_video_product_child",
    "qvsp_map_video_season_child",
    "qvsp_map_video_series_child",
    "qvsp_map_xid_value",
};

/* The tables, in the order in which the map builds them. */
std::span<const qvsp_map_context_def> contexts();
std::span<const qvsp_map_generic_key> generic_keys();
std::span<const qvsp_map_list_row> list_values();

/* Calls fn(row) for each row of the context, family first. */
template <typename Fn>
void for_each_row(const qvsp_map_context_def& context, Fn&& fn) {
    for (const qvsp_map_row_def& row : context.family) fn(row);
    for (const qvsp_map_row_def* row : context.rows) fn(*row);
}

}  // namespace qvsp::map
#endif

#endif
