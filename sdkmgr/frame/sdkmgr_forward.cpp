// The frame's calls into later subsystems. Until a subsystem is part of the
// library its calls answer here: what it would start or stop has nothing to
// do, and what it would hand out is unsupported functionality (0x9080000B).
// Calls whose subsystem is there go straight to it.
#include "sdkmgr_forward.h"

#include "qvsl_http.h"

namespace {

constexpr qvsl_error_code kUnsupported = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_UNSUPPORTED);

}  // namespace

qvsl_error_code sdkmgr_fwd_qvsp_initialize(void) { return QVSL_SUCCESS; }
qvsl_error_code sdkmgr_fwd_qvsp_shutdown(void) { return QVSL_SUCCESS; }
qvsl_error_code sdkmgr_fwd_cds_initialize(void) { return QVSL_SUCCESS; }
qvsl_error_code sdkmgr_fwd_cds_shutdown(void) { return QVSL_SUCCESS; }
qvsl_error_code sdkmgr_fwd_lists_initialize(void) { return QVSL_SUCCESS; }
qvsl_error_code sdkmgr_fwd_lists_shutdown(void) { return QVSL_SUCCESS; }

qvsl_error_code sdkmgr_fwd_lists_api_init(void) { return QVSL_SUCCESS; }
qvsl_error_code sdkmgr_fwd_lists_api_shutdown(void) { return QVSL_SUCCESS; }
qvsl_error_code sdkmgr_fwd_lookup_builtin_shutdown(void) { return QVSL_SUCCESS; }
qvsl_error_code sdkmgr_fwd_content_cache_shutdown(void) { return QVSL_SUCCESS; }

qvsl_error_code sdkmgr_fwd_lookup_provider_builtin_get(void**) { return kUnsupported; }
qvsl_error_code sdkmgr_fwd_content_provider_builtin_get(void**) { return kUnsupported; }
qvsl_error_code sdkmgr_fwd_storage_layer_start(void) { return kUnsupported; }
qvsl_error_code sdkmgr_fwd_storage_layer_stop(void) { return QVSL_SUCCESS; }
qvsl_error_code sdkmgr_fwd_http_transport_set(const void* table) {
    // A stopped HTTP package brings its own transport back when it starts:
    // restoring it then is already done (and every teardown asks for it).
    if (table == nullptr && qvsl_http_init_count() == 0) return QVSL_SUCCESS;
    return qvsl_http_set_provider(static_cast<const qvsl_http_provider*>(table));
}

qvsl_error_code sdkmgr_fwd_lookup_interface_get(void**) { return kUnsupported; }
qvsl_error_code sdkmgr_fwd_content_interface_get(void**) { return kUnsupported; }
qvsl_error_code sdkmgr_fwd_storage_interface_get(void**) { return kUnsupported; }
qvsl_error_code sdkmgr_fwd_listmanager_interface_get(void**) { return kUnsupported; }
