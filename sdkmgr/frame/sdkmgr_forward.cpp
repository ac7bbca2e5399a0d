// Stand-ins for the subsystems that are not part of the library yet: what
// they would hand out answers QVSDK_ERR_UNSUPPORTED, and the storage layer
// has nothing to stop. The HTTP transport goes straight to the HTTP client.
#include "sdkmgr_forward.h"

#include "qvsl_http.h"
#include "sdkmgr_storage.h"
#include "sdkmgr_storage_workers.h"

namespace {

constexpr qvsl_error_code kUnsupported = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_UNSUPPORTED);

}  // namespace

qvsl_error_code sdkmgr_fwd_lookup_provider_builtin_get(void**) { return kUnsupported; }
qvsl_error_code sdkmgr_fwd_content_provider_builtin_get(void**) { return kUnsupported; }
qvsl_error_code sdkmgr_fwd_storage_layer_start(void) { return _sdkmgr_storage_common_init(); }
qvsl_error_code sdkmgr_fwd_storage_layer_stop(void) { return _sdkmgr_storage_common_shutdown(); }
qvsl_error_code sdkmgr_fwd_http_transport_set(const void* table) {
    // A stopped HTTP package brings its own transport back when it starts:
    // restoring it then is already done (and every teardown asks for it).
    if (table == nullptr && qvsl_http_init_count() == 0) return QVSL_SUCCESS;
    return qvsl_http_set_provider(static_cast<const qvsl_http_provider*>(table));
}

qvsl_error_code sdkmgr_fwd_content_interface_get(void**) { return kUnsupported; }
qvsl_error_code sdkmgr_fwd_storage_interface_get(void** out_table) { return _sdkmgr_storage_interface_get(out_table); }
qvsl_error_code sdkmgr_fwd_listmanager_interface_get(void**) { return kUnsupported; }
