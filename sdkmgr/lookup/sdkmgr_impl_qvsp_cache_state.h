// The query cache's state while open, shared by its source files only.
#ifndef SDKMGR_IMPL_QVSP_CACHE_STATE_H
#define SDKMGR_IMPL_QVSP_CACHE_STATE_H

#include <atomic>

#include "qvsl_hashtable.h"
#include "qvsl_stringmap.h"
#include "qvsl_thread.h"
#include "sdkmgr_storage.h"

namespace sdkmgr {

// The fields of a cache record.
inline constexpr char kFieldKey[] = "key";
inline constexpr char kFieldValue[] = "value";
inline constexpr char kFieldTimestamp[] = "timestamp";

// A stored value that is not a RESPONSE with a successful CODE.
inline constexpr qvsl_error_code kBadRecord = QVSDK_ERR_DATAENCODE;

// Made by the initialization (under the library's global lock) and read-only
// until the shutdown, except the in-flight table under its lock and the count.
struct query_cache_state {
    std::atomic<sdkmgr_storage*> storage;  // NULL: the cache is closed
    const sdkmgr_storage_interface* table;
    qvsl_hashtable* policy;    // lookup type -> sdkmgr_cache_policy*
    qvsl_stringmap* chained;   // chained type -> plain type
    qvsl_hashtable* inflight;  // cache key -> the request set fetching it
    qvsl_thread_critsec* inflight_lock;
    std::atomic<uint32_t> inflight_count;
};

query_cache_state& cache_state();

}  // namespace sdkmgr

#endif
