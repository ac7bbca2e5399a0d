// The request vocabulary of the query protocol: the REQUEST element each
// lookup type opens with (CMD, TYPE, INPUT, OUTPUT), and the data writer that
// puts a lookup-data item into that element. Everything written here is wire
// format: names, fixed texts and the order of creation bind.
#ifndef SDKMGR_IMPL_QVSP_REQUESTS_H
#define SDKMGR_IMPL_QVSP_REQUESTS_H

#include <stddef.h>

#include "qvsl_hdo.h"
#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

// A new REQUEST node (one reference for the caller) with the attributes CMD,
// TYPE, INPUT and OUTPUT, in that order, each only when its text is not
// empty. QVSDK_ERR_INVALID_ARG for an empty CMD or a NULL out pointer.
QVSL_MUST_USE qvsl_error_code _sdkmgr_qvsp_request_create(const char* cmd, const char* type, const char* input,
                                                          const char* output, hdo_node** out_node);
// The REQUEST of a lookup type, from the table of lookup types (compared
// exactly): QVSDK_ERR_INCORRECT_USAGE for a type outside the table.
QVSL_MUST_USE qvsl_error_code _sdkmgr_qvsp_request_for_type(const char* lookup_type, hdo_node** out_node);
// Writes one lookup-data item into the REQUEST: the writer is chosen by the
// request's CMD, TYPE and INPUT; the ordinal (from 1) picks which element of
// a repeated name the key addresses. QVSDK_ERR_INVALID_ARG for a NULL node,
// an empty key or value, a key the writer does not know, or ordinal 0 for a
// key that uses it; what the writer made before a failure stays. An album
// submit writes nothing and answers 0. Data-tree failures are answered as
// they are.
QVSL_MUST_USE qvsl_error_code _sdkmgr_qvsp_request_set_data(hdo_node* request, const char* lookup_type,
                                                            const char* key, const char* value, uint32_t ordinal);

QVSDK_EXTERN_C_END

namespace sdkmgr {

// One lookup type's REQUEST attributes; "" where the attribute is not set.
struct lookup_request_row {
    const char* lookup_type;
    const char* cmd;
    const char* type;
    const char* input;
    const char* output;
};

// A search-filter key (suffix after "qvsdk_lookup_data_") and its filter.
struct search_filter_row {
    const char* key_suffix;
    const char* mode;
    const char* filter_name;
};

// The video search fields: the TARGETNAME of a key suffix for each group of
// video searches, "" where the group refuses the key.
enum video_search_group : size_t {
    kVideoSearchWork = 0,         // video_text_work, video_text_suggest_work
    kVideoSearchContributor = 1,  // video_text_contributor, video_text_suggest_contributor
    kVideoSearchProduct = 2,      // video_text_product
    kVideoSearchSeries = 3,       // video_text_series, video_text_suggest_series
    kVideoSearchGroups = 4,
};
struct video_search_field_row {
    const char* key_suffix;
    const char* target_name[kVideoSearchGroups];
};

extern const lookup_request_row kLookupRequestRows[];
extern const size_t kLookupRequestRowCount;
extern const search_filter_row kSearchFilterRows[];
extern const size_t kSearchFilterRowCount;
extern const video_search_field_row kVideoSearchFieldRows[];
extern const size_t kVideoSearchFieldRowCount;

// The row of a lookup type (compared exactly), or NULL.
const lookup_request_row* lookup_request_find(const char* lookup_type);

}  // namespace sdkmgr

#endif
