// What the response normalisers share: the helpers they are built from (the
// match counter, the aspect test, the credit filer and its index's release)
// and, for tests, a seam in front of the cache's single writer that the
// album-submit rewrite calls.
#ifndef SDKMGR_IMPL_QVSP_NORMALIZE_H
#define SDKMGR_IMPL_QVSP_NORMALIZE_H

#include "qvsl_hashtable.h"
#include "qvsl_hdo.h"
#include "sdkmgr_impl_qvsp.h"

QVSDK_EXTERN_C_BEGIN

// The match containers a response is searched for, first found first.
enum {
    SDKMGR_QVSP_MATCHES_AUDIO = 0,  // SEARCH_MATCH, then ALBUM_MATCH
    SDKMGR_QVSP_MATCHES_VIDEO = 1   // DVD_MATCH, then SEARCH_MATCH, then MATCH
};

// The number of locators in the first match container the response holds;
// 0 without one.
uint32_t _sdkmgr_qvsp_response_match_count(hdo_node* response, uint32_t containers);

// Whether the object's $ASPECT_RATIO agrees with the kept aspect text:
// "1.33:1" is "4:3", any other ratio is "widescreen" (compared without case).
uint8_t _sdkmgr_qvsp_response_aspect_matches(hdo_node* object, const char* aspect);

// Files the node under the TUI that source/TUI/$ID gives: under the given
// name below every node the index holds for that TUI, or else below a deep
// copy of the source wrapped (under the wrapper name) in a new CREDIT of the
// contributor, which the index then holds. A source without a TUI answers
// the data tree's not-found warning and files nothing.
QVSL_MUST_USE qvsl_error_code _sdkmgr_qvsp_response_credit_file(hdo_node* source, hdo_node* contributor,
                                                                const char* name, hdo_node* node,
                                                                const char* wrapper, qvsl_hashtable* index);
// The free function of the credit indexes: each value is a node reference.
void _sdkmgr_qvsp_response_node_free(void* value, uint32_t size);

// The cache writer the album-submit rewrite hands its answers to; NULL puts
// back the query cache's own single writer. For tests.
typedef qvsl_error_code (*sdkmgr_qvsp_storage_update_fn)(sdkmgr_lookup_request_set* set, const char* lookup_type,
                                                         hdo_node* request, hdo_node* response,
                                                         const char* language);
void _sdkmgr_qvsp_response_storage_writer_set(sdkmgr_qvsp_storage_update_fn writer);

QVSDK_EXTERN_C_END

#ifdef __cplusplus
namespace sdkmgr::normalize {

constexpr char kKeyTrackMatched[] = "qvsdk_lookup_data_track_matched";
constexpr char kKeyMatchLocator[] = "qvsdk_lookup_data_vid_match_locator";
constexpr char kKeyAspectRatio[] = "qvsdk_lookup_data_vid_aspect_ratio";

constexpr char kCodeFullMatch[] = "10001";
constexpr char kCodeNoMatch[] = "10004";

// The text a path finds, or NULL.
const char* text_at(hdo_node* node, const char* path, hdo_node* variables = nullptr);
// Whether the node has a child of that name.
bool has_child(hdo_node* node, const char* name);
// The children of that name; none is a count of 0, not a failure.
QVSL_MUST_USE qvsl_error_code child_count(hdo_node* node, const char* name, uint32_t* out_count);
// "set value": replaces the first value of the name, else appends.
QVSL_MUST_USE qvsl_error_code set_value(hdo_node* node, const char* name, const char* text);
// The set's kept lookup data under the key, or NULL.
const char* kept(const sdkmgr_lookup_request_set* set, const char* key);
// "1" for a response code of a full match, else "0".
const char* full_result(const char* code);

}  // namespace sdkmgr::normalize
#endif

#endif
