// The storage layer that lives while a storage provider is registered: audit
// counters per cache user and the two workers over the cache storages. At
// most one worker runs at a time; its thread is joined exactly once, by the
// next start, a flush, a cache closing its storage or the layer's stop.
#include "sdkmgr_storage_workers.h"

#include <atomic>
#include <cstring>

#include "qvsl_hashtable.h"
#include "qvsl_lock.h"
#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"
#include "sdkmgr_frame.h"

namespace {

constexpr char kModule[] = "sdkmgr_storage_workers";

using namespace sdkmgr;

constexpr uint32_t kAuditBuckets = 64;
constexpr int64_t kRecordLifetime = 1209600;  // 14 days
constexpr int32_t kIdlePriority = -5;
constexpr uint32_t kWaitStepMs = 1;
constexpr size_t kAuditLineSize = 256;
constexpr char kTimestamp[] = "timestamp";

constinit std::atomic<uint32_t> g_use_count{0};
constinit uint32_t g_transition = 0;  // spin word: a start or stop of the layer
constinit std::atomic<qvsl_thread_critsec*> g_lock{nullptr};
constinit std::atomic<qvsl_hashtable*> g_audit{nullptr};
constinit std::atomic<sdkmgr_storage_clock_fn> g_clock{nullptr};
// The query cache's and the content cache's.
constexpr size_t kStopHooks = 2;
constinit std::atomic<sdkmgr_storage_stop_fn> g_stop_hooks[kStopHooks]{};
// Read by the workers without the lock.
constinit std::atomic<uint8_t> g_running{0};
constinit std::atomic<uint8_t> g_stop{0};
// Under the lock.
constinit qvsl_thread* g_thread = nullptr;
constinit sdkmgr_storage* g_worker_storage = nullptr;

struct worker_argument {
    const sdkmgr_storage_interface* table;
    sdkmgr_storage* storage;
    sdkmgr_storage_audit* audit;
};

uint32_t& counter(sdkmgr_storage_audit* record, uint32_t which) { return record->counters[which]; }

void free_audit_value(void* value, uint32_t) { _sdkmgr_storage_audit_report(static_cast<sdkmgr_storage_audit*>(value)); }

bool stopping() { return g_stop.load(std::memory_order_acquire) != 0; }

// Under the lock: the running worker (thread or inline) is asked to stop and
// waited for; an ended thread is joined and forgotten.
void stop_and_join_locked() {
    if (g_running.load(std::memory_order_acquire) != 0) g_stop.store(1, std::memory_order_release);
    if (g_thread != nullptr) {
        // Without a time limit the join only answers once the thread is gone.
        (void)qvsl_thread_join(g_thread, QVSL_THREAD_INFINITE);
        g_thread = nullptr;
    }
    // A worker on a caller's thread clears running without the lock.
    while (g_running.load(std::memory_order_acquire) != 0) (void)qvsl_thread_sleep(kWaitStepMs);  // sleep cannot fail
    g_worker_storage = nullptr;
}

// Under the lock: starts the worker on a thread of its own, or marks it
// running for the caller to run on its own thread once it left the lock
// (answers true then). Running is set before the thread exists, so that no
// second start slips in. A thread that cannot be made leaves its code in
// `out_code`: nothing runs this time.
bool start_worker_locked(qvsl_thread_function worker, worker_argument* argument, uint8_t background,
                         qvsl_error_code* out_code) {
    *out_code = QVSL_SUCCESS;
    g_stop.store(0, std::memory_order_release);
    g_running.store(1, std::memory_order_release);
    g_worker_storage = argument->storage;
    if (!background) return true;
    qvsl_thread* thread = nullptr;
    if (const qvsl_error_code code = qvsl_thread_create(worker, 0, argument, &thread)) {
        g_running.store(0, std::memory_order_release);
        g_worker_storage = nullptr;
        (void)qvsl_memory_free(argument);  // our own block
        *out_code = code;
        return false;
    }
    g_thread = thread;
    (void)qvsl_thread_set_priority(thread, kIdlePriority);  // a worker at normal priority still works
    return false;
}

worker_argument* make_argument(const sdkmgr_storage_interface* table, sdkmgr_storage* storage,
                               sdkmgr_storage_audit* audit) {
    auto* argument = static_cast<worker_argument*>(qvsl_memory_alloc(sizeof(worker_argument)));
    if (argument != nullptr) *argument = {table, storage, audit};
    return argument;
}

qvsl_packed_time packed_after(qvsl_packed_time now, int64_t seconds) {
    qvsl_packed_time due = 0;
    if (qvsl_time_packed_add(now, static_cast<uint64_t>(seconds), &due) != QVSL_SUCCESS) return now;
    return due;
}

void stop_layer() {
    qvsl_thread_critsec* lock = g_lock.load(std::memory_order_acquire);
    if (lock != nullptr) {
        qvsl::lock_guard guard(lock);
        g_stop.store(1, std::memory_order_release);
        stop_and_join_locked();
    }
    for (auto& slot : g_stop_hooks) {
        if (const sdkmgr_storage_stop_fn hook = slot.load(std::memory_order_acquire)) hook();
    }
    qvsl_hashtable* audit = g_audit.exchange(nullptr, std::memory_order_acq_rel);
    (void)qvsl_hashtable_delete(audit);  // reports and frees every record; a delete cannot refuse its own table
    g_lock.store(nullptr, std::memory_order_release);
    (void)qvsl_thread_critsec_delete(lock);  // made by our start; NULL is accepted
}

}  // namespace

qvsl_error_code _sdkmgr_storage_common_init(void) {
    qvsl::spin_guard guard(g_transition);
    if (g_use_count.fetch_add(1, std::memory_order_acq_rel) != 0) return QVSL_SUCCESS;
    qvsl_thread_critsec* lock = nullptr;
    qvsl_hashtable* audit = nullptr;
    if (qvsl_thread_critsec_create(&lock) == QVSL_SUCCESS &&
        qvsl_hashtable_create(&audit, kAuditBuckets, QVSL_HASHTABLE_THREADSAFE, free_audit_value) == QVSL_SUCCESS) {
        g_lock.store(lock, std::memory_order_release);
        g_audit.store(audit, std::memory_order_release);
        return QVSL_SUCCESS;
    }
    // Without its lock or table the layer counts nothing and starts no worker.
    (void)qvsl_thread_critsec_delete(lock);  // ours, or NULL
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_storage_common_shutdown(void) {
    qvsl::spin_guard guard(g_transition);
    // A stop without a start leaves the count at 0.
    uint32_t count = g_use_count.load(std::memory_order_acquire);
    if (count == 0) return QVSL_SUCCESS;
    g_use_count.store(count - 1, std::memory_order_release);
    if (count == 1) stop_layer();
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_storage_audit_get(const char* name, sdkmgr_storage_audit** out_record) {
    if (name == nullptr || out_record == nullptr) return QVSL_REPORT(kInvalidArg);
    *out_record = nullptr;
    qvsl_hashtable* table = g_audit.load(std::memory_order_acquire);
    if (table == nullptr) return QVSL_SUCCESS;
    void* value = nullptr;
    if (qvsl_hashtable_lookup(table, name, &value, nullptr) == QVSL_SUCCESS) {
        *out_record = static_cast<sdkmgr_storage_audit*>(value);
        return QVSL_SUCCESS;
    }
    qvsl::lock_guard guard(g_lock.load(std::memory_order_acquire));
    if (qvsl_hashtable_lookup(table, name, &value, nullptr) == QVSL_SUCCESS) {
        *out_record = static_cast<sdkmgr_storage_audit*>(value);
        return QVSL_SUCCESS;
    }
    const size_t name_size = std::strlen(name) + 1;
    auto* record = static_cast<sdkmgr_storage_audit*>(qvsl_memory_alloc(sizeof(sdkmgr_storage_audit) + name_size));
    if (record == nullptr) return QVSL_REPORT(kNoMemory);
    std::memset(record, 0, sizeof(sdkmgr_storage_audit));
    char* copy = reinterpret_cast<char*>(record + 1);
    std::memcpy(copy, name, name_size);
    record->name = copy;
    if (const qvsl_error_code code = qvsl_hashtable_insert(table, copy, record, sizeof(sdkmgr_storage_audit), 0)) {
        (void)qvsl_memory_free(record);  // never entered in the table
        return QVSL_REPORT(code);
    }
    *out_record = record;
    return QVSL_SUCCESS;
}

void _sdkmgr_storage_audit_count(sdkmgr_storage_audit* record, uint32_t which) {
    if (record == nullptr || which >= SDKMGR_AUDIT_COUNTERS) return;
    std::atomic_ref<uint32_t>(counter(record, which)).fetch_add(1, std::memory_order_relaxed);
}

uint32_t _sdkmgr_storage_audit_read(const sdkmgr_storage_audit* record, uint32_t which) {
    if (record == nullptr || which >= SDKMGR_AUDIT_COUNTERS) return 0;
    return std::atomic_ref<uint32_t>(const_cast<sdkmgr_storage_audit*>(record)->counters[which])
        .load(std::memory_order_relaxed);
}

void _sdkmgr_storage_audit_report(sdkmgr_storage_audit* record) {
    if (record == nullptr) return;
    constexpr uint32_t kReported[] = {SDKMGR_AUDIT_TOTAL,  SDKMGR_AUDIT_HITS,   SDKMGR_AUDIT_MISS,
                                      SDKMGR_AUDIT_CONTEND, SDKMGR_AUDIT_WRITE, SDKMGR_AUDIT_UPDATE,
                                      SDKMGR_AUDIT_EXPIRE, SDKMGR_AUDIT_DELETE, SDKMGR_AUDIT_REVCHK};
    int32_t n[sizeof kReported / sizeof kReported[0]];
    for (size_t i = 0; i < sizeof kReported / sizeof kReported[0]; ++i)
        n[i] = static_cast<int32_t>(_sdkmgr_storage_audit_read(record, kReported[i]));
    char line[kAuditLineSize];
    // A line cut at the buffer's end is still worth writing.
    (void)qvsl_string_snprintf(line, sizeof line,
                               "CACHE AUDIT: %s: total=%d hits=%d miss=%d contend=%d write=%d update=%d expire=%d "
                               "delete=%d revchk=%d",
                               record->name, n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8]);
    QVSL_LOG(kPackageValidation, QVSL_LOG_LEVEL_INFO, "%s", line);
    QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_INFO, "%s", line);
    (void)qvsl_memory_free(record);  // one block, name included
}

qvsl_error_code _sdkmgr_storage_cleanup_start(const sdkmgr_storage_interface* table, sdkmgr_storage* storage,
                                              const char* worker_name, uint8_t background) {
    if (table == nullptr || storage == nullptr || worker_name == nullptr) return QVSL_SUCCESS;
    qvsl_thread_critsec* lock = g_lock.load(std::memory_order_acquire);
    if (lock == nullptr) return QVSL_SUCCESS;
    sdkmgr_storage_audit* audit = nullptr;
    if (_sdkmgr_storage_audit_get(worker_name, &audit) != QVSL_SUCCESS || audit == nullptr) return QVSL_SUCCESS;
    qvsl_packed_time now = 0;
    if (_sdkmgr_storage_now(&now) != QVSL_SUCCESS) return QVSL_SUCCESS;
    if (now <= std::atomic_ref<qvsl_packed_time>(audit->next_due).load(std::memory_order_acquire))
        return QVSL_SUCCESS;
    worker_argument* argument = nullptr;
    {
        qvsl::lock_guard guard(lock);
        if (g_running.load(std::memory_order_acquire) != 0) return QVSL_SUCCESS;
        stop_and_join_locked();  // the last worker has ended: only its thread is left
        QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_INFO, "Starting storage cleanup for '%s'", worker_name);
        argument = make_argument(table, storage, audit);
        if (argument == nullptr) return QVSL_SUCCESS;
        // A clean-up is best effort: one that cannot start runs at a later call.
        qvsl_error_code started = QVSL_SUCCESS;
        if (!start_worker_locked(_sdkmgr_storage_cleanup_worker, argument, background, &started)) return QVSL_SUCCESS;
    }
    _sdkmgr_storage_cleanup_worker(argument);
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_storage_flush(const sdkmgr_storage_interface* table, sdkmgr_storage* storage,
                                      const char* worker_name, uint8_t background) {
    qvsl_thread_critsec* lock = g_lock.load(std::memory_order_acquire);
    if (lock == nullptr) return kNotInitialized;
    if (table == nullptr || storage == nullptr || worker_name == nullptr) return QVSL_REPORT(kInvalidArg);
    sdkmgr_storage_audit* audit = nullptr;
    if (const qvsl_error_code code = _sdkmgr_storage_audit_get(worker_name, &audit)) return code;
    worker_argument* argument = nullptr;
    {
        qvsl::lock_guard guard(lock);
        // A running clean-up stops at its next record.
        stop_and_join_locked();
        argument = make_argument(table, storage, audit);
        if (argument == nullptr) return QVSL_REPORT(kNoMemory);
        qvsl_error_code started = QVSL_SUCCESS;
        if (!start_worker_locked(_sdkmgr_storage_flush_worker, argument, background, &started))
            return started == QVSL_SUCCESS ? QVSL_SUCCESS : QVSL_REPORT(started);
    }
    _sdkmgr_storage_flush_worker(argument);
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_storage_workers_stop(sdkmgr_storage* storage) {
    qvsl_thread_critsec* lock = g_lock.load(std::memory_order_acquire);
    if (lock == nullptr) return QVSL_SUCCESS;
    qvsl::lock_guard guard(lock);
    if (storage == nullptr || g_worker_storage == storage) stop_and_join_locked();
    return QVSL_SUCCESS;
}

void _sdkmgr_storage_cleanup_worker(void* raw) {
    auto* argument = static_cast<worker_argument*>(raw);
    const worker_argument work = *argument;
    (void)qvsl_memory_free(argument);  // ours, taken apart above
    const char* name = work.audit->name;
    int64_t smallest = kRecordLifetime;
    int32_t removed = 0, remaining = 0;
    bool complete = false;
    qvsl_packed_time now = 0;
    sdkmgr_storage_cursor* cursor = nullptr;
    if (!stopping() && _sdkmgr_storage_now(&now) == QVSL_SUCCESS) {
        QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_INFO, "Storage cleanup for '%s' initiated", name);
        if (work.table->storage_query(work.storage, nullptr, &cursor) != QVSL_SUCCESS) cursor = nullptr;
    }
    while (cursor != nullptr && !stopping()) {
        sdkmgr_storage_record* record = nullptr;
        if (work.table->cursor_next(cursor, &record) != QVSL_SUCCESS) {
            complete = true;  // no more records
            break;
        }
        _sdkmgr_storage_audit_count(work.audit, SDKMGR_AUDIT_TOTAL);
        uint32_t stamp = 0;
        int64_t age = 0;
        // A record whose time can't be read would stay for ever: it goes.
        const bool dated = work.table->record_get_integer(record, kTimestamp, &stamp) == QVSL_SUCCESS &&
                           qvsl_time_packed_diff(stamp, now, &age) == QVSL_SUCCESS;
        bool walk_on = true;
        if (!dated || (age >= 0 && age > kRecordLifetime)) {
            if (work.table->record_delete(record) == QVSL_SUCCESS) {
                _sdkmgr_storage_audit_count(work.audit, SDKMGR_AUDIT_EXPIRE);
                _sdkmgr_storage_audit_count(work.audit, SDKMGR_AUDIT_DELETE);
                ++removed;
            } else {
                walk_on = false;
            }
        } else {
            ++remaining;
            if (kRecordLifetime - age < smallest) smallest = kRecordLifetime - age;
        }
        (void)work.table->record_release(record);  // a release only frees
        if (!walk_on) break;
    }
    (void)work.table->cursor_release(cursor);  // a release only frees; NULL is accepted
    // Only a walk over every record knows when the next one can expire.
    qvsl_packed_time end = 0;
    if (complete && _sdkmgr_storage_now(&end) == QVSL_SUCCESS)
        std::atomic_ref<qvsl_packed_time>(work.audit->next_due)
            .store(packed_after(end, smallest), std::memory_order_release);
    QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_INFO, "Storage cleanup for '%s' removed %d expired records (%d remain)",
             name, removed, remaining);
    g_running.store(0, std::memory_order_release);
}

void _sdkmgr_storage_flush_worker(void* raw) {
    auto* argument = static_cast<worker_argument*>(raw);
    const worker_argument work = *argument;
    (void)qvsl_memory_free(argument);  // ours, taken apart above
    if (!stopping() && work.table->storage_flush != nullptr) {
        const char* name = work.audit != nullptr ? work.audit->name : "";
        QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_INFO, "Storage flush for '%s' initiated", name);
        (void)work.table->storage_flush(work.storage);  // a flush's outcome is not reported
        QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_INFO, "Storage flush for '%s' completed", name);
    }
    g_running.store(0, std::memory_order_release);
}

qvsl_error_code _sdkmgr_storage_now(qvsl_packed_time* out_now) {
    if (out_now == nullptr) return QVSL_REPORT(kInvalidArg);
    const sdkmgr_storage_clock_fn clock = g_clock.load(std::memory_order_acquire);
    return clock != nullptr ? clock(out_now) : qvsl_time_packed_now(out_now);
}

void _sdkmgr_storage_clock_set(sdkmgr_storage_clock_fn clock) { g_clock.store(clock, std::memory_order_release); }

void _sdkmgr_storage_stop_hook_add(sdkmgr_storage_stop_fn hook) {
    for (auto& slot : g_stop_hooks) {
        sdkmgr_storage_stop_fn empty = nullptr;
        if (slot.compare_exchange_strong(empty, hook, std::memory_order_acq_rel) || empty == hook) return;
    }
}
