// The query cache: closed until it is built; lookups always go to the
// service meanwhile.
#include "sdkmgr_impl_qvsp.h"

qvsl_error_code _sdkmgr_lookup_qvsp_cache_init(void) {
    return QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_UNSUPPORTED);
}
qvsl_error_code _sdkmgr_lookup_qvsp_cache_shutdown(void) { return QVSL_SUCCESS; }
uint8_t _sdkmgr_lookup_qvsp_cache_is_open(void) { return 0; }
qvsl_error_code _sdkmgr_lookup_qvsp_cache_prepass(sdkmgr_lookup_request_set*) { return QVSL_SUCCESS; }
qvsl_error_code _sdkmgr_lookup_qvsp_cache_write(sdkmgr_lookup_request_set*) { return QVSL_SUCCESS; }
qvsl_error_code _sdkmgr_lookup_qvsp_storage_update(sdkmgr_lookup_request_set*, const char*, hdo_node*, hdo_node*,
                                                   const char*) {
    return QVSL_SUCCESS;
}
qvsl_error_code _sdkmgr_lookup_qvsp_cache_release_inflight(sdkmgr_lookup_request_set*) { return QVSL_SUCCESS; }
