/* The matched-album finder: for a search response and a result index (from
 * 1), the album that the index-th match locator points at, marked with the
 * match's data (FULL_RESULT, TRACK_MATCHED, TRACK_MATCHED_POSITION). The
 * album child of the response map and the lookup engine's response
 * normalisers share it.
 *
 * An album that already carries FULL_RESULT (marked by an earlier pass over
 * the same stored response) is not marked again: a deep copy of it is marked
 * and handed out instead. A locator's $XPATH is the service's own path: one
 * longer than QVSP_MAP_XPATH_MAX bytes finds nothing. */
#ifndef QVSP_MAP_MATCHED_ALBUM_H
#define QVSP_MAP_MATCHED_ALBUM_H

#include "qvsp_map_common.h"

QVSDK_EXTERN_C_BEGIN

#define QVSP_MAP_XPATH_MAX 1024u

/* The album, and when asked the locator, each with a reference for the
 * caller. 0x90800001 for a null response or out album, or index 0; the path
 * queries' not-found result when the response holds no such match. */
QVSL_MUST_USE qvsl_error_code qvsp_map_matched_album_find(hdo_node* response, uint32_t index, hdo_node** out_album,
                                                          hdo_node** out_locator);

/* The same without the locator, under the lookup engine's name. */
QVSL_MUST_USE qvsl_error_code _sdkmgr_qvsp_response_matched_track(hdo_node* response, uint32_t index,
                                                                  hdo_node** out_album);

QVSDK_EXTERN_C_END

#endif
