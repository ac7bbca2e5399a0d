// The storage layer that lives while a storage provider is registered.
// Its clean-up and flush workers run over the cache storages, which the
// query cache and the content cache open; until those caches are part of
// the library, a request for a worker finds no cache storage to work on and
// does nothing. Without a storage provider it answers what the caches answer
// then: the storage interface's not-found warning.
#include "sdkmgr_storage_workers.h"

#include <atomic>

#include "qvsl_report.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_intf_providers.h"
#include "sdkmgr_intf_tables.h"
#include "sdkmgr_runtime.h"

namespace {

constexpr char kModule[] = "sdkmgr_storage_workers";

using namespace sdkmgr;

constinit std::atomic<uint32_t> g_use_count{0};

}  // namespace

qvsl_error_code _sdkmgr_storage_common_init(void) {
    g_use_count.fetch_add(1, std::memory_order_acq_rel);
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_storage_common_shutdown(void) {
    // A stop without a start leaves the count at 0.
    uint32_t count = g_use_count.load(std::memory_order_acquire);
    while (count != 0 && !g_use_count.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
    }
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_storage_cache_work(const sdkmgr_storage_cache* cache, uint32_t work, uint8_t background) {
    if (cache == nullptr || (work != SDKMGR_STORAGE_WORK_CLEANUP && work != SDKMGR_STORAGE_WORK_FLUSH))
        return QVSL_REPORT(kInvalidArg);
    (void)background;  // the workers' choice of thread, once they run
    // The cache storages are reached through the storage interface alone.
    void* table = nullptr;
    if (const qvsl_error_code code = _sdkmgr_storage_interface_get(&table)) return code;
    (void)_sdkmgr_interface_free(table);  // our own copy: freeing it cannot fail
    return QVSL_SUCCESS;
}
