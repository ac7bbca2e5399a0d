// The response normalisers: until they are built, every response is handed
// on as the service sent it.
#include "sdkmgr_impl_qvsp.h"

namespace {

qvsl_error_code as_sent(hdo_node* response, hdo_node** out_tree) {
    if (response == nullptr || out_tree == nullptr) return QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_INVALID_ARG);
    const qvsl_error_code code = qvsl_hdo_addref(response);
    if (code == QVSL_SUCCESS) *out_tree = response;
    return code;
}

}  // namespace

qvsl_error_code _sdkmgr_qvsp_response_album_track_matched(sdkmgr_lookup_request_set*, hdo_node*) {
    return QVSL_SUCCESS;
}
qvsl_error_code _sdkmgr_qvsp_response_track(hdo_node* response, hdo_node** out_tree) {
    return as_sent(response, out_tree);
}
qvsl_error_code _sdkmgr_qvsp_response_track_link(sdkmgr_lookup_request_set*, const char*, hdo_node* response,
                                                 hdo_node** out_tree) {
    return as_sent(response, out_tree);
}
qvsl_error_code _sdkmgr_qvsp_response_track_extra(sdkmgr_lookup_request_set*, const char*, hdo_node* response,
                                                  hdo_node** out_tree) {
    return as_sent(response, out_tree);
}
qvsl_error_code _sdkmgr_qvsp_response_video(sdkmgr_lookup_request_set*, hdo_node* response, const char*,
                                            hdo_node** out_tree) {
    return as_sent(response, out_tree);
}
qvsl_error_code _sdkmgr_qvsp_response_credits(hdo_node*) { return QVSL_SUCCESS; }
qvsl_error_code _sdkmgr_lookup_qvsp_submit_update_storage_album(sdkmgr_lookup_request_set*) { return QVSL_SUCCESS; }
