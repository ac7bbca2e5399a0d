// The storage exports: a clean-up or a flush of one of the two cache
// storages, named as the application names them.
#include "qvsl_report.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_intf_providers.h"
#include "sdkmgr_intf_tables.h"
#include "sdkmgr_runtime.h"
#include "sdkmgr_storage.h"
#include "sdkmgr_storage_workers.h"

namespace {

using namespace sdkmgr;

qvsl_error_code run(const char* export_name, const char* storage_name, uint32_t work, uint8_t background) {
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    const sdkmgr_storage_cache* cache = _sdkmgr_storage_cache_find(storage_name);
    if (cache == nullptr) return qvsl::report(0, export_name, kInvalidArg);
    return qvsl::report(0, export_name, _sdkmgr_error_map(_sdkmgr_storage_cache_work(cache, work, background)));
}

}  // namespace

qvsl_error_code qvsdk_sdkmanager_storage_cleanup(const char* storage_name, uint8_t background) {
    return run("qvsdk_sdkmanager_storage_cleanup", storage_name, SDKMGR_STORAGE_WORK_CLEANUP, background);
}

qvsl_error_code qvsdk_sdkmanager_storage_flush(const char* storage_name, uint8_t background) {
    return run("qvsdk_sdkmanager_storage_flush", storage_name, SDKMGR_STORAGE_WORK_FLUSH, background);
}
