// The logging API: log files by path over the support runtime's loggers, the
// application's callback, and the two hooks every package logs through.
//
// The fan-outs never walk the path map: under the logging lock they take the
// current snapshot of the open loggers (an array that holds a reference on
// each), and write to it after leaving the lock. Enable and disable publish a
// new snapshot, so a file may be closed while other threads write: a disable
// that closes a file waits, outside the lock, until no writer holds the old
// snapshot, so the file is closed when it returns (an open of the same path
// right after must not meet the old handle, which Windows would refuse).
//
// The logging lock is never held while waiting for a writer: enable and
// disable hold a reference on the logger while they change its filter (which
// waits for its lock, or for the asynchronous writer) outside the lock. A
// report made while a log file is written reaches no logger, so the fan-outs
// drop it before they take the lock. The callback is counted the same way as
// the snapshot: replacing it waits until its calls in flight have returned.
#include <cstddef>

#include "qvsl_lock.h"
#include "qvsl_hashtable.h"
#include "qvsl_logger.h"
#include "qvsl_memory.h"
#include "qvsl_time.h"
#include "qvsl_log_line.h"
#include "sdkmgr_api_logging.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_runtime.h"

namespace {

constexpr char kModule[] = "sdkmgr_api_logging";

using namespace sdkmgr;

constexpr uint32_t kBuckets = 64;
constexpr char kBanner[] = "QVSDK 1.9.3";

struct logger_set {
    uint32_t references;  // one for being current, one per writer using it
    uint32_t count;
    qvsl_logger* loggers[1];  // `count` of them, each referenced
};

constinit qvsl_thread_critsec* g_lock = nullptr;
constinit qvsl_hashtable* g_map = nullptr;  // path -> logger, under g_lock
constinit logger_set* g_set = nullptr;      // under g_lock
constinit uint8_t g_async = 1;

struct callback_entry {
    uint32_t references;  // one for being current, one per call in flight
    qvsdk_log_callback callback;
    void* data;
};

// Kept across a teardown, as the application set it.
constinit callback_entry* g_callback = nullptr;  // under g_lock

// This thread's callback calls in flight, innermost first: a callback that
// replaces the callback does not wait for its own call.
struct callback_call {
    const callback_entry* entry;
    const callback_call* outer;
};
constinit thread_local const callback_call* t_calls = nullptr;

void release_callback(callback_entry* entry) {
    if (entry != nullptr && __atomic_sub_fetch(&entry->references, 1u, __ATOMIC_ACQ_REL) == 0) qvsl_memory_free(entry);
}

// Without the lock: waits until the calls of a replaced callback have
// returned (but this thread's own), then drops its reference.
void retire_callback(callback_entry* entry) {
    if (entry == nullptr) return;
    uint32_t own = 0;
    for (const callback_call* call = t_calls; call != nullptr; call = call->outer) own += call->entry == entry;
    while (__atomic_load_n(&entry->references, __ATOMIC_ACQUIRE) > 1 + own) {
        (void)qvsl_thread_sleep(0);  // sleep cannot fail
    }
    release_callback(entry);
}

bool map_exists() { return __atomic_load_n(&g_map, __ATOMIC_ACQUIRE) != nullptr; }

void close_logger(void* value, uint32_t) {
    (void)qvsl_log_close(static_cast<qvsl_logger*>(value));  // closing is all that is left to do
}

void release_set(logger_set* set) {
    if (set == nullptr || __atomic_sub_fetch(&set->references, 1u, __ATOMIC_ACQ_REL) != 0) return;
    for (uint32_t i = 0; i < set->count; ++i) close_logger(set->loggers[i], 0);
    qvsl_memory_free(set);
}

// Under the lock: a snapshot of the map's loggers replaces the current one.
// The old one is released, or handed to the caller when it asks for it.
qvsl_error_code publish_set(logger_set** out_old = nullptr) {
    uint32_t count = 0;
    if (const qvsl_error_code code = qvsl_hashtable_count(g_map, &count)) return code;
    const size_t size = offsetof(logger_set, loggers) + sizeof(qvsl_logger*) * (count > 0 ? count : 1);
    auto* set = static_cast<logger_set*>(qvsl_memory_alloc(size));
    if (set == nullptr) return kNoMemory;
    set->references = 1;
    set->count = 0;
    for (uint32_t i = 0; i < count; ++i) {
        void* value = nullptr;
        if (qvsl_hashtable_get_by_index(g_map, i, nullptr, &value, nullptr) != QVSL_SUCCESS || value == nullptr)
            continue;
        auto* logger = static_cast<qvsl_logger*>(value);
        if (qvsl_log_addref(logger) == QVSL_SUCCESS) set->loggers[set->count++] = logger;
    }
    logger_set* old = g_set;
    __atomic_store_n(&g_set, set, __ATOMIC_RELEASE);
    if (out_old != nullptr) {
        *out_old = old;
    } else {
        release_set(old);
    }
    return QVSL_SUCCESS;
}

// Without the lock: waits until the writers still using an old snapshot are
// done with it, then releases it, which closes the loggers only it held.
void retire_set(logger_set* set) {
    if (set == nullptr) return;
    while (__atomic_load_n(&set->references, __ATOMIC_ACQUIRE) > 1) {
        (void)qvsl_thread_sleep(0);  // a line is written in microseconds; sleep cannot fail
    }
    release_set(set);
}

struct snapshot {
    logger_set* set = nullptr;
    callback_entry* callback = nullptr;

    snapshot() {
        qvsl::lock_guard guard(__atomic_load_n(&g_lock, __ATOMIC_ACQUIRE));
        if (!guard.entered()) return;
        set = g_set;
        if (set != nullptr) __atomic_add_fetch(&set->references, 1u, __ATOMIC_RELAXED);
        callback = g_callback;
        if (callback != nullptr) __atomic_add_fetch(&callback->references, 1u, __ATOMIC_RELAXED);
    }
    ~snapshot() {
        release();
        release_callback(callback);
    }
    void release() {
        release_set(set);
        set = nullptr;
    }
    snapshot(const snapshot&) = delete;
    snapshot& operator=(const snapshot&) = delete;
};

uint32_t timing_target(uint32_t package) {
    if (package == QVSL_LOG_GROUP_ALL || package == QVSL_LOG_GROUP_SUPPORT) return QVSL_PKG_TIME;
    if (package == QVSL_LOG_GROUP_SDK) return QVSL_PKG_SDKMGR;
    return package;
}

void write_timing_header(uint32_t package) {
    char* info = qvsl_time_cpu_info();
    if (info == nullptr) return;
    const uint32_t target = timing_target(package);
    qvsl::log_line(__LINE__, kModule, target, QVSL_LOG_LEVEL_TIMING, "%s|%s", "SYS", info);
    qvsl::log_line(__LINE__, kModule, target, QVSL_LOG_LEVEL_TIMING,
             "%s|microseconds|desc|count(typically bytes)|return code|notes", "COL");
    qvsl_memory_free(info);  // the time package's block, freed as it says
}

// True when the map holds `logger` for `path`; under the lock.
bool is_current(const char* path, const qvsl_logger* logger) {
    void* value = nullptr;
    return g_map != nullptr && qvsl_hashtable_lookup(g_map, path, &value, nullptr) == QVSL_SUCCESS && value == logger;
}

// Under the lock: the logger of `path`, opened and entered in the map when it
// is not there, with one more reference for the caller.
qvsl_error_code hold_logger(const char* path, uint64_t max_size, uint8_t archive, qvsl_logger** out_logger,
                            bool* out_opened) {
    qvsl_logger* logger = nullptr;
    void* value = nullptr;
    *out_opened = false;
    if (qvsl_hashtable_lookup(g_map, path, &value, nullptr) == QVSL_SUCCESS && value != nullptr) {
        logger = static_cast<qvsl_logger*>(value);
    } else {
        qvsl_error_code code =
            qvsl_log_open(&logger, path, max_size, archive, __atomic_load_n(&g_async, __ATOMIC_RELAXED), kBanner);
        if (code != QVSL_SUCCESS) return code;
        code = qvsl_hashtable_insert(g_map, path, logger, sizeof(logger), 0);
        if (code != QVSL_SUCCESS) {
            close_logger(logger, 0);
            return code;
        }
        if ((code = publish_set()) != QVSL_SUCCESS) {
            (void)qvsl_hashtable_remove(g_map, path);  // closes it: the map held the only reference
            return code;
        }
        *out_opened = true;
    }
    if (const qvsl_error_code code = qvsl_log_addref(logger)) return code;  // a logger of the map is valid
    *out_logger = logger;
    return QVSL_SUCCESS;
}

}  // namespace

void _sdkmgr_logging_set_async(uint8_t on) { __atomic_store_n(&g_async, static_cast<uint8_t>(on != 0), __ATOMIC_RELAXED); }

qvsl_error_code _sdkmgr_logging_init(void) {
    if (g_lock == nullptr) {
        qvsl_thread_critsec* cs = nullptr;
        if (const qvsl_error_code code = qvsl_thread_critsec_create(&cs)) return code;
        __atomic_store_n(&g_lock, cs, __ATOMIC_RELEASE);
    }
    if (g_map == nullptr) {
        // Paths are compared exactly: two spellings are two files here.
        qvsl_hashtable* map = nullptr;
        if (const qvsl_error_code code =
                qvsl_hashtable_create(&map, kBuckets, QVSL_HASHTABLE_CASE_SENSITIVE, close_logger))
            return code;
        qvsl::lock_guard guard(g_lock);
        __atomic_store_n(&g_map, map, __ATOMIC_RELEASE);
    }
    return qvsl_log_package_register(QVSL_PKG_SDKMGR, "QVSDK SDKMgr");
}

qvsl_error_code _sdkmgr_logging_shutdown(void) {
    qvsl_thread_critsec* cs = __atomic_load_n(&g_lock, __ATOMIC_ACQUIRE);
    if (cs == nullptr) return QVSL_SUCCESS;
    {
        qvsl::lock_guard guard(cs);
        if (!guard.entered()) return QVSL_SUCCESS;
        qvsl_hashtable* map = g_map;
        __atomic_store_n(&g_map, static_cast<qvsl_hashtable*>(nullptr), __ATOMIC_RELEASE);
        (void)qvsl_hashtable_delete(map);  // closes every logger; nothing is left to undo
        logger_set* set = g_set;
        __atomic_store_n(&g_set, static_cast<logger_set*>(nullptr), __ATOMIC_RELEASE);
        release_set(set);
    }
    // Left before it is deleted.
    __atomic_store_n(&g_lock, static_cast<qvsl_thread_critsec*>(nullptr), __ATOMIC_RELEASE);
    (void)qvsl_thread_critsec_delete(cs);  // no one holds it any more; nothing to undo
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_logging_enable_file(const char* path, uint32_t package, uint32_t level_mask,
                                            uint32_t options, uint64_t max_size, uint8_t archive) {
    const uint32_t word = level_mask | options;
    for (;;) {
        qvsl_logger* logger = nullptr;
        bool opened = false;
        {
            qvsl::lock_guard guard(__atomic_load_n(&g_lock, __ATOMIC_ACQUIRE));
            if (!guard.entered() || g_map == nullptr) return kNotInitialized;
            if (const qvsl_error_code code = hold_logger(path, max_size, archive, &logger, &opened))
                return _sdkmgr_error_map(code);
        }
        // Setting the filter waits for the logger's writer: no lock is held.
        qvsl_error_code code = qvsl_log_filter_set(logger, package, word);
        if (code == QVSL_SUCCESS)
            code = qvsl_log_flags_set(_sdkmgr_log_write_hook, _sdkmgr_log_error_hook, package, word);
        bool current = false;
        {
            qvsl::lock_guard guard(__atomic_load_n(&g_lock, __ATOMIC_ACQUIRE));
            current = guard.entered() && is_current(path, logger);
            if (code != QVSL_SUCCESS && opened && current) {
                (void)qvsl_hashtable_remove(g_map, path);  // the logger this call opened goes again
                (void)publish_set();  // a stale snapshot only holds a logger with nothing enabled
            }
        }
        (void)qvsl_log_close(logger);  // this call's reference; the map or the snapshots keep theirs
        if (code != QVSL_SUCCESS) return _sdkmgr_error_map(code);
        // A disable that found nothing enabled closed the file meanwhile:
        // this enable comes after it, on a file opened anew.
        if (!current) continue;
        if ((level_mask & QVSL_LOG_LEVEL_TIMING) != 0) write_timing_header(package);
        return QVSL_SUCCESS;
    }
}

qvsl_error_code _sdkmgr_log_write_all(uint32_t line, const char* source, uint32_t package, uint32_t level,
                                      const char* format, va_list args) {
    if (!map_exists()) return kNotInitialized;
    // A line of a package that writes a log file goes nowhere: no logger takes it.
    if (qvsl_log_in_write()) return QVSL_SUCCESS;
    snapshot current;
    qvsl_error_code result = QVSL_SUCCESS;
    if (current.set != nullptr) {
        for (uint32_t i = 0; i < current.set->count && result == QVSL_SUCCESS; ++i) {
            va_list copy;
            va_copy(copy, args);
            result = qvsl_log_write(current.set->loggers[i], package, level, line, source, format, copy);
            va_end(copy);
        }
    }
    // The callback may disable a file, which waits for this snapshot.
    current.release();
    if (callback_entry* entry = current.callback) {
        const callback_call call{entry, t_calls};
        t_calls = &call;
        va_list copy;
        va_copy(copy, args);
        entry->callback(entry->data, package, level, format, copy);
        va_end(copy);
        t_calls = call.outer;
    }
    return result;
}

qvsl_error_code _sdkmgr_log_error_all(uint32_t line, const char* source, qvsl_error_code code, const char* format,
                                      va_list args) {
    if (code == 0 || !map_exists()) return code;
    // Raised while a log file is written (a full disk, say): no logger takes
    // it, and the writer must not wait for the lock.
    if (qvsl_log_in_write()) return code;
    const snapshot current;
    if (current.set != nullptr) {
        for (uint32_t i = 0; i < current.set->count; ++i) {
            va_list copy;
            va_copy(copy, args);
            // The error goes to the files it can reach; its code is the answer either way.
            (void)qvsl_log_error(current.set->loggers[i], line, source, code, format, copy);
            va_end(copy);
        }
    }
    return code;
}

void _sdkmgr_log_write_hook(uint32_t line, const char* source, uint32_t package, uint32_t level, const char* format,
                            ...) {
    va_list args;
    va_start(args, format);
    (void)_sdkmgr_log_write_all(line, source, package, level, format, args);  // a hook has no one to tell
    va_end(args);
}

qvsl_error_code _sdkmgr_log_error_hook(uint32_t line, const char* source, qvsl_error_code code, const char* format,
                                       ...) {
    va_list args;
    va_start(args, format);
    const qvsl_error_code result = _sdkmgr_log_error_all(line, source, code, format, args);
    va_end(args);
    return result;
}

qvsl_error_code qvsdk_sdkmanager_logging_enable(const char* path, uint32_t package, uint32_t level_mask,
                                                uint32_t options, uint64_t max_size, uint8_t archive) {
    if (_sdkmgr_is_initialized() == 0 || !map_exists()) return kNotInitialized;
    return _sdkmgr_logging_enable_file(path, package, level_mask, options, max_size, archive);
}

qvsl_error_code qvsdk_sdkmanager_logging_disable(const char* path, uint32_t package) {
    if (_sdkmgr_is_initialized() == 0 || !map_exists()) return kNotInitialized;
    qvsl_logger* logger = nullptr;
    {
        qvsl::lock_guard guard(__atomic_load_n(&g_lock, __ATOMIC_ACQUIRE));
        if (!guard.entered() || g_map == nullptr) return kNotInitialized;
        void* value = nullptr;
        if (qvsl_hashtable_lookup(g_map, path, &value, nullptr) != QVSL_SUCCESS || value == nullptr) return kNotFound;
        logger = static_cast<qvsl_logger*>(value);
        if (const qvsl_error_code code = qvsl_log_addref(logger)) return _sdkmgr_error_map(code);
    }
    // Clearing drains the writer and takes the logger's lock: no lock is held.
    qvsl_error_code code = qvsl_log_filter_clear(logger, package);
    logger_set* old = nullptr;
    bool removed = false;
    if (code == QVSL_SUCCESS) {
        qvsl::lock_guard guard(__atomic_load_n(&g_lock, __ATOMIC_ACQUIRE));
        uint8_t enabled = 0;
        // A file another disable closed meanwhile is closed all the same.
        if (guard.entered() && is_current(path, logger) &&
            (code = qvsl_log_any_enabled(logger, &enabled)) == QVSL_SUCCESS && !enabled) {
            code = qvsl_hashtable_remove(g_map, path);
            removed = true;
            (void)publish_set(&old);  // a stale snapshot only holds a logger with nothing enabled
        }
    }
    (void)qvsl_log_close(logger);  // this call's reference
    retire_set(old);
    // Lines that passed the filter before it was cleared may still be queued,
    // each holding the logger; once written, the file is closed.
    if (removed) (void)qvsl_log_drain();  // answers 0 alone
    return _sdkmgr_error_map(code);
}

qvsl_error_code qvsdk_sdkmanager_logging_enable_callback(qvsdk_log_callback callback, void* data, uint32_t package,
                                                         uint32_t level_mask) {
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    callback_entry* entry = nullptr;
    if (callback != nullptr) {
        entry = static_cast<callback_entry*>(qvsl_memory_alloc(sizeof(callback_entry)));
        if (entry == nullptr) return kNoMemory;
        *entry = callback_entry{1, callback, data};
    }
    callback_entry* old = nullptr;
    {
        qvsl::lock_guard guard(__atomic_load_n(&g_lock, __ATOMIC_ACQUIRE));
        if (!guard.entered()) {
            qvsl_memory_free(entry);
            return kNotInitialized;
        }
        old = g_callback;
        g_callback = entry;
    }
    // The caller may free the old data once this returns.
    retire_callback(old);
    return qvsl_log_flags_set(_sdkmgr_log_write_hook, _sdkmgr_log_error_hook, package, level_mask);
}

qvsl_error_code qvsdk_sdkmanager_logging_register_package(uint32_t package, const char* name) {
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    // 224 to 253: the range applications may name.
    if (static_cast<uint16_t>(package - 224u) > 29u) return kInvalidArg;
    return _sdkmgr_error_map(qvsl_log_package_register(package, name));
}

qvsl_error_code qvsdk_sdkmanager_logging_vwrite(uint32_t line, const char* source, uint32_t package, uint32_t level,
                                                const char* format, va_list args) {
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    return _sdkmgr_log_write_all(line, source, package, level, format, args);
}

qvsl_error_code qvsdk_sdkmanager_logging_write(uint32_t line, const char* source, uint32_t package, uint32_t level,
                                               const char* format, ...) {
    va_list args;
    va_start(args, format);
    const qvsl_error_code result = qvsdk_sdkmanager_logging_vwrite(line, source, package, level, format, args);
    va_end(args);
    return result;
}
