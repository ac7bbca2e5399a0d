// The storage layer's life while a storage provider is registered: audit
// counters per cache user, and the clean-up and flush workers over the
// cache storages. Also the entry through which the storage exports reach
// the cache storages' workers.
#ifndef SDKMGR_STORAGE_WORKERS_H
#define SDKMGR_STORAGE_WORKERS_H

#include "qvsl_time.h"
#include "qvsl_types.h"
#include "sdkmgr_storage.h"

QVSDK_EXTERN_C_BEGIN

// Counted: each registration of a storage provider starts the layer once,
// and each stop undoes one start. Both answer 0. The last stop stops the
// workers, waits for them, and reports every audit record.
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_common_init(void);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_common_shutdown(void);

// The audit counters, in the order of the record.
enum sdkmgr_audit_counter {
    SDKMGR_AUDIT_TOTAL = 0,
    SDKMGR_AUDIT_HITS,
    SDKMGR_AUDIT_MISS,
    SDKMGR_AUDIT_CONTEND,
    SDKMGR_AUDIT_WRITE,
    SDKMGR_AUDIT_FULL,  // not reported
    SDKMGR_AUDIT_UPDATE,
    SDKMGR_AUDIT_EXPIRE,
    SDKMGR_AUDIT_DELETE,
    SDKMGR_AUDIT_REVCHK,
    SDKMGR_AUDIT_COUNTERS
};

// One audit name's counters, kept until the layer stops. Changed only by
// atomic increments (_sdkmgr_storage_audit_count).
typedef struct sdkmgr_storage_audit {
    const char* name;  // the copy at the end of the same block
    uint32_t counters[SDKMGR_AUDIT_COUNTERS];
    qvsl_packed_time next_due;  // a worker name's: no clean-up starts before it
} sdkmgr_storage_audit;

// The record of a name, made when missing; *out_record NULL (and 0) while
// the layer is not started, so that callers count nothing.
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_audit_get(const char* name, sdkmgr_storage_audit** out_record);
// One more of a counter; a NULL record counts nothing.
void _sdkmgr_storage_audit_count(sdkmgr_storage_audit* record, uint32_t counter);
// The counter read atomically (0 for a NULL record).
uint32_t _sdkmgr_storage_audit_read(const sdkmgr_storage_audit* record, uint32_t counter);
// Logs the audit line and frees the record.
void _sdkmgr_storage_audit_report(sdkmgr_storage_audit* record);

// Starts a clean-up of the storage unless one ran too recently for this
// worker name or a worker is running; always 0.
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_cleanup_start(const sdkmgr_storage_interface* table,
                                                            sdkmgr_storage* storage, const char* worker_name,
                                                            uint8_t background);
// Stops a running worker, then flushes the storage; 0x90800007 while the
// layer is not started, the thread's code when a background one cannot start.
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_flush(const sdkmgr_storage_interface* table, sdkmgr_storage* storage,
                                                    const char* worker_name, uint8_t background);
// Before a cache closes its storage: a worker over that storage is stopped
// and waited for. Answers 0.
qvsl_error_code _sdkmgr_storage_workers_stop(sdkmgr_storage* storage);

// Called by the layer's stop once its workers are gone: the caches close
// their storages, whose provider is going away. Each cache adds its hook
// when it opens (adding one again does nothing); hooks stay for the
// library's life.
typedef void (*sdkmgr_storage_stop_fn)(void);
void _sdkmgr_storage_stop_hook_add(sdkmgr_storage_stop_fn hook);

// The workers' entry points (the argument is the layer's own).
void _sdkmgr_storage_cleanup_worker(void* argument);
void _sdkmgr_storage_flush_worker(void* argument);

// The packed time now, as the caches and workers read it. Tests may set
// another clock; NULL restores the system's.
typedef qvsl_error_code (*sdkmgr_storage_clock_fn)(qvsl_packed_time* out_now);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_now(qvsl_packed_time* out_now);
void _sdkmgr_storage_clock_set(sdkmgr_storage_clock_fn clock);

enum sdkmgr_storage_work { SDKMGR_STORAGE_WORK_CLEANUP = 1, SDKMGR_STORAGE_WORK_FLUSH = 2 };

// The storage exports' work on one cache storage: open the cache's storage
// when it is not open yet, then start its clean-up or flush worker, in the
// background or on the calling thread. Answers in any package; the export
// maps it.
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_cache_work(const sdkmgr_storage_cache* cache, uint32_t work,
                                                         uint8_t background);

QVSDK_EXTERN_C_END

#endif
