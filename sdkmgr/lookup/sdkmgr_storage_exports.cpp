// The storage exports: a clean-up or a flush of one of the two cache
// storages, named as the application names them. Each cache is opened here
// when no lookup or fetch has opened it yet.
#include <cstring>

#include "qvsl_lock.h"
#include "qvsl_report.h"
#include "sdkmgr_content_cache.h"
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

// Shared body of both exports: resolves the name to a cache, hands it on and reports the outcome
// under the export's own name. Before initialization it answers at once, without looking up the
// name or reporting.
qvsl_error_code run(const char* export_name, const char* storage_name, uint32_t work, uint8_t background) {
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    const sdkmgr_storage_cache* cache = _sdkmgr_storage_cache_find(storage_name);
    if (cache == nullptr) return qvsl::report(0, export_name, kInvalidArg);
    // The work can answer in another package's codes, so they are mapped before the application
    // sees them.
    return qvsl::report(0, export_name, _sdkmgr_error_map(_sdkmgr_storage_cache_work(cache, work, background)));
}

// The cache's storage, opened first when it is not open yet.
sdkmgr_storage* cache_storage(const sdkmgr_storage_cache* cache, const sdkmgr_storage_interface** out_table,
                              qvsl_error_code* out_code) {
    // A cache whose name isn't the query cache's is treated as the content cache.
    const bool query = std::strcmp(cache->storage_name, SDKMGR_QUERY_CACHE_STORAGE) == 0;
    {
        // Opening happens under the global lock, which this block drops before the storage is
        // fetched and a worker starts, so a clean-up or flush on the calling thread doesn't run
        // inside it.
        qvsl::lock_guard guard(_sdkmgr_global_lock());
        if (!guard.entered()) {
            *out_code = kNotInitialized;
            return nullptr;
        }
        *out_code = query ? _sdkmgr_lookup_qvsp_cache_init() : _sdkmgr_cds_cache_init();  // 0 when open
        if (*out_code != QVSL_SUCCESS) return nullptr;
    }
    sdkmgr_storage* storage =
        query ? _sdkmgr_lookup_qvsp_cache_storage(out_table) : _sdkmgr_cds_cache_storage(out_table);
    if (storage == nullptr) *out_code = kNotInitialized;  // closed again meanwhile
    return storage;
}

}  // namespace

qvsl_error_code _sdkmgr_storage_cache_work(const sdkmgr_storage_cache* cache, uint32_t work, uint8_t background) {
    if (cache == nullptr || (work != SDKMGR_STORAGE_WORK_CLEANUP && work != SDKMGR_STORAGE_WORK_FLUSH))
        return QVSL_REPORT(kInvalidArg);
    const sdkmgr_storage_interface* table = nullptr;
    qvsl_error_code code = QVSL_SUCCESS;
    sdkmgr_storage* storage = cache_storage(cache, &table, &code);
    if (storage == nullptr) return code;
    // A clean-up answers 0 even when it is skipped because it isn't due yet or a worker is
    // running. With background 0 it runs here, before the call returns.
    if (work == SDKMGR_STORAGE_WORK_CLEANUP)
        return _sdkmgr_storage_cleanup_start(table, storage, cache->worker_name, background);
    // Unlike a clean-up, a flush first stops a running worker and waits for it, and a failure to
    // start is passed on.
    return _sdkmgr_storage_flush(table, storage, cache->worker_name, background);
}

qvsl_error_code qvsdk_sdkmanager_storage_cleanup(const char* storage_name, uint8_t background) {
    return run("qvsdk_sdkmanager_storage_cleanup", storage_name, SDKMGR_STORAGE_WORK_CLEANUP, background);
}

qvsl_error_code qvsdk_sdkmanager_storage_flush(const char* storage_name, uint8_t background) {
    return run("qvsdk_sdkmanager_storage_flush", storage_name, SDKMGR_STORAGE_WORK_FLUSH, background);
}
