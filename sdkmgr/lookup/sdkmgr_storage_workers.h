// The storage layer's life while a storage provider is registered, and the
// entry through which the storage exports reach the cache storages' workers.
#ifndef SDKMGR_STORAGE_WORKERS_H
#define SDKMGR_STORAGE_WORKERS_H

#include "qvsl_types.h"
#include "sdkmgr_storage.h"

QVSDK_EXTERN_C_BEGIN

// Counted: each registration of a storage provider starts the layer once,
// and each stop undoes one start. Both answer 0.
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_common_init(void);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_common_shutdown(void);

enum sdkmgr_storage_work { SDKMGR_STORAGE_WORK_CLEANUP = 1, SDKMGR_STORAGE_WORK_FLUSH = 2 };

// The storage exports' work on one cache storage: open the cache's storage
// when it is not open yet, then start its clean-up or flush worker, in the
// background or on the calling thread. Answers in any package; the export
// maps it.
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_cache_work(const sdkmgr_storage_cache* cache, uint32_t work,
                                                         uint8_t background);

QVSDK_EXTERN_C_END

#endif
