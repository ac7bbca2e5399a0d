// The storage exports: a clean-up or a flush of one of the two cache
// storages, named as the application names them. The query cache is opened
// here when no lookup has opened it yet. The content cache is not part of
// the library yet: its name finds no storage to work on and does nothing.
#include <cstring>

#include "qvsl_lock.h"
#include "qvsl_report.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_impl_qvsp_cache.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_tables.h"
#include "sdkmgr_runtime.h"
#include "sdkmgr_storage.h"
#include "sdkmgr_storage_workers.h"

namespace {

constexpr char kModule[] = "sdkmgr_storage_exports";

using namespace sdkmgr;

qvsl_error_code run(const char* export_name, const char* storage_name, uint32_t work, uint8_t background) {
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    const sdkmgr_storage_cache* cache = _sdkmgr_storage_cache_find(storage_name);
    if (cache == nullptr) return qvsl::report(0, export_name, kInvalidArg);
    return qvsl::report(0, export_name, _sdkmgr_error_map(_sdkmgr_storage_cache_work(cache, work, background)));
}

qvsl_error_code query_cache_open() {
    qvsl::lock_guard guard(_sdkmgr_global_lock());
    if (!guard.entered()) return kNotInitialized;
    if (_sdkmgr_lookup_qvsp_cache_is_open()) return QVSL_SUCCESS;
    return _sdkmgr_lookup_qvsp_cache_init();
}

}  // namespace

qvsl_error_code _sdkmgr_storage_cache_work(const sdkmgr_storage_cache* cache, uint32_t work, uint8_t background) {
    if (cache == nullptr || (work != SDKMGR_STORAGE_WORK_CLEANUP && work != SDKMGR_STORAGE_WORK_FLUSH))
        return QVSL_REPORT(kInvalidArg);
    if (std::strcmp(cache->storage_name, SDKMGR_QUERY_CACHE_STORAGE) != 0) {
        // Without the content cache, only the provider's presence is checked.
        void* table = nullptr;
        if (const qvsl_error_code code = _sdkmgr_storage_interface_get(&table)) return code;
        (void)_sdkmgr_interface_free(table);  // our own copy: freeing it cannot fail
        return QVSL_SUCCESS;
    }
    if (const qvsl_error_code code = query_cache_open()) return code;
    const sdkmgr_storage_interface* table = nullptr;
    sdkmgr_storage* storage = _sdkmgr_lookup_qvsp_cache_storage(&table);
    if (storage == nullptr) return kNotInitialized;
    if (work == SDKMGR_STORAGE_WORK_CLEANUP)
        return _sdkmgr_storage_cleanup_start(table, storage, cache->worker_name, background);
    return _sdkmgr_storage_flush(table, storage, cache->worker_name, background);
}

qvsl_error_code qvsdk_sdkmanager_storage_cleanup(const char* storage_name, uint8_t background) {
    return run("qvsdk_sdkmanager_storage_cleanup", storage_name, SDKMGR_STORAGE_WORK_CLEANUP, background);
}

qvsl_error_code qvsdk_sdkmanager_storage_flush(const char* storage_name, uint8_t background) {
    return run("qvsdk_sdkmanager_storage_flush", storage_name, SDKMGR_STORAGE_WORK_FLUSH, background);
}
