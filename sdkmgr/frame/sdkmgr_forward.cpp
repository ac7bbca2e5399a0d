// Stand-ins for the subsystems that are not part of the library yet: what
// they would hand out answers QVSDK_ERR_UNSUPPORTED. The HTTP transport goes
// straight to the HTTP client.
#include "sdkmgr_forward.h"

#include "qvsl_http.h"

namespace {

constexpr qvsl_error_code kUnsupported = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_UNSUPPORTED);

}  // namespace

qvsl_error_code sdkmgr_fwd_lookup_provider_builtin_get(void**) { return kUnsupported; }
qvsl_error_code sdkmgr_fwd_content_provider_builtin_get(void**) { return kUnsupported; }
qvsl_error_code sdkmgr_fwd_http_transport_set(const void* table) {
    // A stopped HTTP package brings its own transport back when it starts:
    // restoring it then is already done (and every teardown asks for it).
    if (table == nullptr && qvsl_http_init_count() == 0) return QVSL_SUCCESS;
    return qvsl_http_set_provider(static_cast<const qvsl_http_provider*>(table));
}

qvsl_error_code sdkmgr_fwd_content_interface_get(void**) { return kUnsupported; }
