#include "qvsl_logger.h"

#include <cstring>

#include "qvsl_atomic.h"
#include "qvsl_fs.h"
#include "qvsl_memory.h"
#include "qvsl_string.h"
#include "qvsl_string_internal.h"
#include "qvsl_thread.h"
#include "qvsl_time.h"

struct qvsl_logger {
    uint32_t magic;
    qvsl_thread_critsec* lock;
    uint32_t references;           // 1 for the opener, plus one per queued line
    uint32_t last_line_was_error;  // atomic
    char* path;
    qvsl_fs_file* file;
    uint64_t byte_count;
    uint64_t size_limit;
    uint8_t archive;
    uint8_t asynchronous;
    uint32_t filters[QVSL_LOG_PACKAGE_COUNT];  // read without the lock: atomic
    qvsl_string_buffer* pending;               // the line being composed, under the lock
};

namespace {

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_LOGGING, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_LOGGING, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_LOGGING, QVSL_CODE_NOT_INITIALIZED);
constexpr qvsl_error_code kWrongHandle = QVSL_MAKE_ERROR(QVSL_PKG_LOGGING, QVSL_CODE_WRONG_HANDLE_TYPE);

constexpr uint32_t kLevelMask = 0x00FFFFFFu;
constexpr uint32_t kOptionMask = 0xFF000000u;
constexpr uint32_t kLogFlags = 0x17;    // read, write, append, create when missing
constexpr uint32_t kFreshFlags = 0x33;  // read, write, create or replace
constexpr uint8_t kReadWrite = 3;
constexpr int kArchiveLimit = 100;

constexpr char kStars[] = "***************************************************\r\n";
static_assert(sizeof kStars - 1 == 51 + 2);
constexpr char kTimestampFormat[] = "%a %b %d %H:%M:%S %Y";
constexpr char kNoTimestamp[] = "www mmm dd hh:mm:ss yyyy";

struct level_name {
    uint32_t level;
    const char* name;  // padded to 9
};
constexpr level_name kLevelNames[] = {
    {QVSL_LOG_LEVEL_ERROR, "ERROR    "}, {QVSL_LOG_LEVEL_WARNING, "WARNING  "}, {QVSL_LOG_LEVEL_INFO, "INFO     "},
    {QVSL_LOG_LEVEL_DEBUG, "DEBUG    "}, {QVSL_LOG_LEVEL_TIMING, "TIMING   "}, {QVSL_LOG_LEVEL_INTERNAL, "INTERNAL "},
};
constexpr char kNoLevelName[] = "       ";

const char* level_name_of(uint32_t level) {
    for (const level_name& row : kLevelNames)
        if ((level & kLevelMask) == row.level) return row.name;
    return nullptr;
}

// ---- The queue and the writer ------------------------------------------------

struct log_record {
    qvsl_logger* logger;  // holds one reference
    uint32_t thread_id;
    uint16_t package;
    uint32_t level;
    uint32_t line;
    char* source;
    char* message;
    log_record* next;
};

struct writer_state {
    qvsl_thread_critsec* queue_lock;
    log_record* head;
    log_record* tail;
    uint32_t count;
    qvsl_thread* thread;
    uint32_t thread_id;
    qvsl_thread_event* work;     // auto-reset
    qvsl_thread_event* drained;  // manual-reset, signalled while the queue is empty
    uint32_t stop;
    uint32_t running;  // atomic
};

constinit writer_state g_writer{};

// An error reported while this thread writes a log line must not re-enter a
// logger: the hook that would log it is the caller we are serving.
constinit thread_local int t_writing = 0;

class lock_guard {
public:
    // Enter fails only for a null lock.
    explicit lock_guard(qvsl_thread_critsec* cs) : cs_(cs) { (void)qvsl_thread_critsec_enter(cs_); }
    ~lock_guard() { qvsl_thread_critsec_leave(cs_); }
    lock_guard(const lock_guard&) = delete;
    lock_guard& operator=(const lock_guard&) = delete;

private:
    qvsl_thread_critsec* cs_;
};

// Holds a logger's lock and marks the thread as writing, so that an error
// the file or time packages report meanwhile cannot reach any logger: that
// would take another lock inside this one, or this one again.
class logger_lock {
public:
    explicit logger_lock(qvsl_logger* logger) : guard_(logger->lock) { ++t_writing; }
    ~logger_lock() { --t_writing; }
    logger_lock(const logger_lock&) = delete;
    logger_lock& operator=(const logger_lock&) = delete;

private:
    lock_guard guard_;
};

QVSL_MUST_USE qvsl_error_code check_logger(const qvsl_logger* logger) {
    if (logger == nullptr) return kInvalidArg;
    if (logger->magic != QVSL_LOGGER_MAGIC) return kWrongHandle;
    return QVSL_SUCCESS;
}

uint32_t filter_of(const qvsl_logger* logger, uint32_t package) {
    return __atomic_load_n(&logger->filters[package], __ATOMIC_RELAXED);
}

// Levels pass and options come from the filter; packages past the table pass
// every filter and always end their lines with CR LF.
bool passes(const qvsl_logger* logger, uint32_t package, uint32_t level) {
    return package >= QVSL_LOG_PACKAGE_COUNT || (filter_of(logger, package) & level & kLevelMask) != 0;
}

uint32_t line_options(const qvsl_logger* logger, uint32_t package, uint32_t level) {
    const uint32_t from_filter =
        package < QVSL_LOG_PACKAGE_COUNT ? (filter_of(logger, package) & kOptionMask) : QVSL_LOG_OPTION_CRLF;
    return from_filter | (level & kOptionMask);
}

// ---- Writing to the file (the logger's lock is held) -------------------------

void write_now(qvsl_logger* logger, const char* text, size_t size) {
    if (logger->file == nullptr || size == 0) return;
    size_t written = 0;
    // A failed write is neither reported nor counted.
    if (qvsl_fs_write(logger->file, text, size, &written) == QVSL_SUCCESS) logger->byte_count += written;
}

void flush_pending(qvsl_logger* logger) {
    qvsl_string_buffer* line = logger->pending;
    if (line == nullptr || line->length == 0) return;
    write_now(logger, line->data, line->length);
    line->length = 0;
    line->data[0] = '\0';
}

// A line's fields are collected and written with one call; banners go out
// field by field. When the line cannot grow, what it holds is written first.
void put(qvsl_logger* logger, const char* text) {
    if (logger->file == nullptr) return;
    const size_t size = std::strlen(text);
    if (logger->pending != nullptr && qvsl::text::append(*logger->pending, text, size)) return;
    flush_pending(logger);
    write_now(logger, text, size);
}

void put_timestamp(qvsl_logger* logger) {
    char stamp[32];
    if (qvsl_time_format_now(kTimestampFormat, stamp, sizeof stamp) == QVSL_SUCCESS)
        put(logger, stamp);
    else
        put(logger, kNoTimestamp);
}

// Ends the current file with `closing_text` and the timestamp; a file that
// took no byte at all is removed. A failing flush or close is answered: the
// file's last lines may not have reached the disk.
QVSL_MUST_USE qvsl_error_code close_file(qvsl_logger* logger, const char* closing_text) {
    if (logger->file == nullptr) return QVSL_SUCCESS;
    put(logger, closing_text);
    put_timestamp(logger);
    put(logger, "\r\n");
    put(logger, kStars);
    const qvsl_error_code flushed = qvsl_fs_flush(logger->file);
    const qvsl_error_code closed = qvsl_fs_close(logger->file);
    logger->file = nullptr;
    if (logger->byte_count == 0) (void)qvsl_fs_delete(logger->path);  // an empty log left behind holds nothing
    return flushed != QVSL_SUCCESS ? flushed : closed;
}

// A size that cannot be read counts as empty: that only delays the next roll.
QVSL_MUST_USE qvsl_error_code reopen(qvsl_logger* logger, uint32_t flags) {
    qvsl_error_code code = qvsl_fs_open(logger->path, flags, kReadWrite, &logger->file);
    if (code != QVSL_SUCCESS) {
        logger->file = nullptr;
        return code;
    }
    uint64_t size = 0;
    if (qvsl_fs_size(logger->file, &size) != QVSL_SUCCESS) size = 0;
    logger->byte_count = size;
    return QVSL_SUCCESS;
}

QVSL_MUST_USE qvsl_error_code roll(qvsl_logger* logger, bool continuation) {
    char closing[96];
    qvsl_string_snprintf(closing, sizeof closing, "\r\n* Log rolling (max size=%llu):\t",
                         static_cast<unsigned long long>(logger->size_limit));
    const qvsl_error_code closed = close_file(logger, closing);

    uint8_t existed = 0;
    qvsl_error_code code = qvsl_fs_file_exists(logger->path, &existed);
    if (logger->archive && existed) {
        // The path, a dot and up to three digits.
        const size_t name_size = std::strlen(logger->path) + 8;
        auto* archive_name = static_cast<char*>(qvsl_memory_alloc(name_size));
        if (archive_name == nullptr) return kNoMemory;
        archive_name[0] = '\0';
        for (int n = 1; n <= kArchiveLimit; ++n) {
            qvsl_string_snprintf(archive_name, name_size, "%s.%02d", logger->path, n);
            uint8_t taken = 0;
            // A name whose check fails (a folder, say) counts as taken.
            if (qvsl_fs_file_exists(archive_name, &taken) == QVSL_SUCCESS && !taken) {
                code = qvsl_fs_rename(logger->path, archive_name);
                break;
            }
        }
        if (code != QVSL_SUCCESS) {
            // The log could not be moved into its archive: it keeps its lines
            // and is appended to, and no banner names an archive not written.
            qvsl_memory_free(archive_name);
            const qvsl_error_code reopened = reopen(logger, kLogFlags);
            return reopened != QVSL_SUCCESS ? reopened : code;
        }
        code = reopen(logger, kFreshFlags);
        if (code == QVSL_SUCCESS && continuation) {
            put(logger, "\r\n");
            put(logger, kStars);
            put(logger, "* Logging continued:\t");
            put_timestamp(logger);
            put(logger, "\r\n*      Previous log:\t");
            put(logger, archive_name);
            put(logger, "\r\n");
        }
        qvsl_memory_free(archive_name);
    }
    if (logger->file == nullptr) code = reopen(logger, kFreshFlags);
    if (!logger->archive && existed && continuation && logger->file != nullptr) {
        put(logger, "\r\n");
        put(logger, kStars);
        put(logger, "* Logging continued:\t");
        put_timestamp(logger);
        put(logger, "\r\n");
    }
    return code != QVSL_SUCCESS ? code : closed;
}

void write_prefix(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t thread_id, const char* source,
                  uint32_t line) {
    const uint32_t options = line_options(logger, package, level);
    if (options & QVSL_LOG_OPTION_TIMESTAMP) {
        put_timestamp(logger);
        put(logger, "\t");
    }
    if (options & QVSL_LOG_OPTION_LEVEL) {
        const char* name = level_name_of(level);
        put(logger, name != nullptr ? name : kNoLevelName);
        put(logger, "\t");
    }
    if (options & QVSL_LOG_OPTION_PACKAGE) {
        // A name stays valid while the package lives, even once replaced.
        const char* name = qvsl_log_package_name(package);
        put(logger, name != nullptr ? name : "Unknown");
        put(logger, "\t");
    }
    if ((options & QVSL_LOG_OPTION_THREAD) && thread_id != 0) {
        char text[24];
        qvsl_string_snprintf(text, sizeof text, "0x%.8lX\t", static_cast<unsigned long>(thread_id));
        put(logger, text);
    }
    if ((options & QVSL_LOG_OPTION_SOURCE) && source != nullptr) {
        const char* slash = std::strrchr(source, '\\');
        put(logger, slash != nullptr ? slash + 1 : source);
        char text[24];
        if (static_cast<int32_t>(line) > 0)
            qvsl_string_snprintf(text, sizeof text, "[%d]\t", static_cast<int>(line));
        else
            qvsl_string_snprintf(text, sizeof text, "\t");
        put(logger, text);
    }
}

// One line: roll when the limit is reached, prefix, body, CR LF. The body is
// either text as it stands or a format with its arguments.
QVSL_MUST_USE
qvsl_error_code write_line(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t thread_id,
                           const char* source, uint32_t line, const char* text, const char* format, va_list* args) {
    logger_lock guard(logger);
    qvsl_error_code rolled = QVSL_SUCCESS;
    if (logger->size_limit > 0 && logger->byte_count >= logger->size_limit) rolled = roll(logger, true);
    // A roll that failed but left the file open still takes the line.
    if (logger->file == nullptr) return rolled;
    qvsl_error_code code = QVSL_SUCCESS;
    alignas(16) char storage[1024];
    logger->pending = qvsl::text::lay_buffer(storage, sizeof storage);
    write_prefix(logger, package, level, thread_id, source, line);
    if (text != nullptr) {
        put(logger, text);
    } else {
        va_list copy;
        va_copy(copy, *args);
        code = qvsl_string_format(logger->pending, format, copy);
        va_end(copy);
    }
    if (code == QVSL_SUCCESS) {
        if (line_options(logger, package, level) & QVSL_LOG_OPTION_CRLF) put(logger, "\r\n");
        flush_pending(logger);
    } else if (code == QVSL_MAKE_ERROR(QVSL_PKG_STRING, QVSL_CODE_NO_MEMORY)) {
        code = kNoMemory;  // a shortened line never passes for the formatted one: it is dropped
    }
    qvsl_string_buffer_delete(logger->pending);
    logger->pending = nullptr;
    return code != QVSL_SUCCESS ? code : rolled;  // a bad format is the caller's to hear of
}

// Answers the closing of the file, whose last lines may be lost.
QVSL_MUST_USE qvsl_error_code destroy_logger(qvsl_logger* logger) {
    qvsl_error_code code = QVSL_SUCCESS;
    if (logger->lock != nullptr) {
        {
            logger_lock guard(logger);
            code = close_file(logger, "\r\n* Logging stopped:\t");
        }
        qvsl_thread_critsec_delete(logger->lock);
    }
    logger->magic = 0;
    qvsl_string_free(logger->path);
    qvsl_memory_free(logger);
    return code;
}

QVSL_MUST_USE qvsl_error_code release_logger(qvsl_logger* logger) {
    uint32_t left = 0;
    (void)qvsl_atomic_decrement(&logger->references, &left);  // fails only for a null word
    return left == 0 ? destroy_logger(logger) : QVSL_SUCCESS;
}

void free_record(log_record* record) {
    (void)release_logger(record->logger);  // the writer has no caller to tell
    qvsl_string_free(record->source);
    qvsl_string_free(record->message);
    qvsl_memory_free(record);
}

log_record* pop_record() {
    lock_guard guard(g_writer.queue_lock);
    log_record* record = g_writer.head;
    if (record != nullptr) {
        g_writer.head = record->next;
        if (g_writer.head == nullptr) g_writer.tail = nullptr;
        --g_writer.count;
    }
    return record;
}

// Writes queued lines in queue order, flushing each logger once per batch.
void writer_main(void*) {
    for (;;) {
        // A failed wait only means one more pass over the queue.
        (void)qvsl_thread_event_wait(g_writer.work, QVSL_THREAD_INFINITE);
        log_record* kept = nullptr;  // one record per logger written to, which holds it open
        while (log_record* record = pop_record()) {
            // The line's caller has gone on: nobody is left to tell.
            (void)write_line(record->logger, record->package, record->level, record->thread_id, record->source,
                             record->line, record->message, nullptr, nullptr);
            bool seen = false;
            for (log_record* k = kept; k != nullptr && !seen; k = k->next) seen = k->logger == record->logger;
            if (seen) {
                free_record(record);
            } else {
                record->next = kept;
                kept = record;
            }
        }
        while (kept != nullptr) {
            log_record* next = kept->next;
            {
                logger_lock guard(kept->logger);
                if (kept->logger->file != nullptr) (void)qvsl_fs_flush(kept->logger->file);  // as for the lines
            }
            free_record(kept);
            kept = next;
        }
        {
            lock_guard guard(g_writer.queue_lock);
            // Setting fails only for a null event, and the writer's live while it runs.
            if (g_writer.head == nullptr) (void)qvsl_thread_event_set(g_writer.drained);
        }
        if (__atomic_load_n(&g_writer.stop, __ATOMIC_ACQUIRE)) return;
    }
}

// Waits until the writer has written everything queued; the caller is inside
// the package or is its shutdown, so the writer's thread and events live.
void drain_queue() {
    if (!__atomic_load_n(&g_writer.running, __ATOMIC_ACQUIRE)) return;
    uint32_t self = 0;
    (void)qvsl_thread_get_id(nullptr, &self);  // fails only with the threads package down, and this package holds it
    if (self == g_writer.thread_id) return;  // the writer never waits for itself
    // A priority left as it was only makes the wait longer.
    (void)qvsl_thread_set_priority(g_writer.thread, 1);
    (void)qvsl_thread_event_wait(g_writer.drained, QVSL_THREAD_INFINITE);  // fails only for a null event
    (void)qvsl_thread_set_priority(g_writer.thread, -1);
}

QVSL_MUST_USE qvsl_error_code writer_start() {
    lock_guard guard(g_writer.queue_lock);
    if (__atomic_load_n(&g_writer.running, __ATOMIC_ACQUIRE)) return QVSL_SUCCESS;
    qvsl_error_code code = qvsl_thread_event_create(&g_writer.drained, 1);
    if (code == QVSL_SUCCESS) code = qvsl_thread_event_create(&g_writer.work, 0);
    if (code == QVSL_SUCCESS) code = qvsl_thread_event_set(g_writer.drained);
    g_writer.stop = 0;
    if (code == QVSL_SUCCESS) code = qvsl_thread_create(writer_main, 0, nullptr, &g_writer.thread);
    if (code != QVSL_SUCCESS) {
        qvsl_thread_event_delete(g_writer.work);
        qvsl_thread_event_delete(g_writer.drained);
        g_writer.work = g_writer.drained = nullptr;
        return code == QVSL_MAKE_ERROR(QVSL_PKG_THREADS, QVSL_CODE_NO_MEMORY) ? kNoMemory : code;
    }
    // The id fails only with the threads package down, and this package holds it.
    (void)qvsl_thread_get_id(g_writer.thread, &g_writer.thread_id);
    (void)qvsl_thread_set_priority(g_writer.thread, -1);  // a writer at normal priority still writes every line
    __atomic_store_n(&g_writer.running, 1u, __ATOMIC_RELEASE);
    return QVSL_SUCCESS;
}

QVSL_MUST_USE
qvsl_error_code enqueue(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t line, const char* source,
                        char* message) {
    auto* record = static_cast<log_record*>(qvsl_memory_alloc(sizeof(log_record)));
    char* source_copy = source != nullptr ? qvsl_string_dup(source) : nullptr;
    if (record == nullptr || message == nullptr || (source != nullptr && source_copy == nullptr)) {
        qvsl_memory_free(record);
        qvsl_string_free(source_copy);
        qvsl_string_free(message);
        return kNoMemory;
    }
    uint32_t thread_id = 0;
    (void)qvsl_thread_get_id(nullptr, &thread_id);  // fails only with the threads package down; the id stays 0
    *record = log_record{logger, thread_id, static_cast<uint16_t>(package), level, line, source_copy, message, nullptr};
    (void)qvsl_atomic_increment(&logger->references, nullptr);  // fails only for a null word
    lock_guard guard(g_writer.queue_lock);
    if (g_writer.tail != nullptr)
        g_writer.tail->next = record;
    else
        g_writer.head = record;
    g_writer.tail = record;
    // The writer empties the queue before it waits again, so only the first
    // line of a batch has to wake it.
    // Both fail only for a null event, and the writer's live while it runs.
    if (g_writer.count++ == 0) {
        (void)qvsl_thread_event_reset(g_writer.drained);
        (void)qvsl_thread_event_set(g_writer.work);
    }
    return QVSL_SUCCESS;
}

// A message line: queued for an asynchronous logger, else written now.
QVSL_MUST_USE
qvsl_error_code emit(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t line, const char* source,
                     const char* text, const char* format, va_list* args) {
    if (logger->asynchronous) {
        // A logger that outlived a shutdown of the package needs the writer again.
        if (!__atomic_load_n(&g_writer.running, __ATOMIC_ACQUIRE)) {
            if (const qvsl_error_code code = writer_start()) return code;
        }
        char* message = nullptr;
        if (text != nullptr) {
            message = qvsl_string_dup(text);
        } else {
            // Formatted in a stack area first, so that a bad format is told
            // apart from lack of memory.
            alignas(16) char storage[512];
            qvsl_string_buffer* buffer = qvsl::text::lay_buffer(storage, sizeof storage);
            va_list copy;
            va_copy(copy, *args);
            const qvsl_error_code code = qvsl_string_format(buffer, format, copy);
            va_end(copy);
            // A failed detach leaves the message null, which enqueue answers as lack of memory.
            if (code == QVSL_SUCCESS) (void)qvsl_string_buffer_detach(buffer, &message);
            qvsl_string_buffer_delete(buffer);
            if (code == QVSL_MAKE_ERROR(QVSL_PKG_STRING, QVSL_CODE_INVALID_FORMAT)) return code;
        }
        return enqueue(logger, package, level, line, source, message);
    }
    uint32_t thread_id = 0;
    (void)qvsl_thread_get_id(nullptr, &thread_id);  // fails only with the threads package down; the id stays 0
    return write_line(logger, package, level, thread_id, source, line, text, format, args);
}

void set_range(qvsl_logger* logger, uint32_t first, uint32_t last, uint32_t word) {
    for (uint32_t p = first; p <= last; ++p) __atomic_store_n(&logger->filters[p], word, __ATOMIC_RELAXED);
}

}  // namespace

namespace qvsl::logger {

qvsl_error_code create_queue() { return qvsl_thread_critsec_create(&g_writer.queue_lock); }

// Called once no call is inside the package: nothing is queued after the
// writer's last look, and nothing waits on the events deleted here.
void stop_writer() {
    if (!__atomic_load_n(&g_writer.running, __ATOMIC_ACQUIRE)) return;
    drain_queue();
    __atomic_store_n(&g_writer.stop, 1u, __ATOMIC_RELEASE);
    // Both fail only for a null event or thread, and the writer's live until here.
    (void)qvsl_thread_event_set(g_writer.work);
    (void)qvsl_thread_join(g_writer.thread, QVSL_THREAD_INFINITE);
    qvsl_thread_event_delete(g_writer.work);
    qvsl_thread_event_delete(g_writer.drained);
    g_writer = writer_state{g_writer.queue_lock, nullptr, nullptr, 0, nullptr, 0, nullptr, nullptr, 0, 0};
}

void destroy_queue() {
    qvsl_thread_critsec_delete(g_writer.queue_lock);
    g_writer.queue_lock = nullptr;
}

}  // namespace qvsl::logger

qvsl_error_code qvsl_log_open(qvsl_logger** out_logger, const char* path, uint64_t size_limit, uint8_t archive,
                              uint8_t asynchronous, const char* banner) {
    qvsl::log::user user;
    if (!user) return kNotInitialized;
    if (out_logger == nullptr || qvsl_string_is_empty(path)) return kInvalidArg;
    auto* logger = static_cast<qvsl_logger*>(qvsl_memory_alloc(sizeof(qvsl_logger)));
    if (logger == nullptr) return kNoMemory;
    qvsl_memory_memset(logger, 0, sizeof(*logger));
    logger->magic = QVSL_LOGGER_MAGIC;
    logger->references = 1;
    logger->size_limit = size_limit;
    logger->archive = archive != 0;
    logger->asynchronous = asynchronous != 0;
    logger->path = qvsl_string_dup(path);
    qvsl_error_code code = logger->path != nullptr ? qvsl_thread_critsec_create(&logger->lock) : kNoMemory;
    if (code != QVSL_SUCCESS) {
        (void)destroy_logger(logger);  // no file is open yet
        return code == QVSL_MAKE_ERROR(QVSL_PKG_THREADS, QVSL_CODE_NO_MEMORY) ? kNoMemory : code;
    }

    code = qvsl_fs_open(path, kLogFlags, kReadWrite, &logger->file);
    if (code != QVSL_SUCCESS) {
        logger->file = nullptr;
        (void)destroy_logger(logger);  // there is no file to close
        return code;
    }
    {
        logger_lock guard(logger);
        uint64_t size = 0;
        code = qvsl_fs_size(logger->file, &size);
        logger->byte_count = size;
        // With no limit, any earlier content is rolled away.
        if (code == QVSL_SUCCESS && size > 0 && size >= logger->size_limit) code = roll(logger, false);
    }
    if (code != QVSL_SUCCESS) {
        (void)destroy_logger(logger);  // the failure that ends the open is the one to answer
        return code;
    }
    {
        logger_lock guard(logger);
        put(logger, "\r\n");
        put(logger, kStars);
        if (banner != nullptr) {
            put(logger, "* ");
            put(logger, banner);
            put(logger, "\r\n");
        }
        put(logger, "* Logging started:\t");
        put_timestamp(logger);
        put(logger, "\r\n\r\n");
    }
    if (logger->asynchronous) {
        code = writer_start();
        if (code != QVSL_SUCCESS) {
            (void)destroy_logger(logger);  // the failure that ends the open is the one to answer
            return code;
        }
    }
    *out_logger = logger;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_log_close(qvsl_logger* logger) {
    if (logger == nullptr) return QVSL_SUCCESS;
    qvsl::log::user user;
    if (!user) return kNotInitialized;
    if (const qvsl_error_code code = check_logger(logger)) return code;
    return release_logger(logger);
}

qvsl_error_code qvsl_log_filter_set(qvsl_logger* logger, uint32_t package, uint32_t word) {
    qvsl::log::user user;
    if (!user) return kNotInitialized;
    if (const qvsl_error_code code = check_logger(logger)) return code;
    logger_lock guard(logger);
    switch (package) {
        case QVSL_LOG_GROUP_SUPPORT: set_range(logger, 0, 32, word); break;
        case QVSL_LOG_GROUP_SDK:
            set_range(logger, 128, 190, word);
            set_range(logger, 223, 252, word);
            break;
        case QVSL_LOG_GROUP_ALL:
            set_range(logger, 0, 32, word);
            set_range(logger, 128, 190, word);
            set_range(logger, 223, 252, word);
            break;
        default:
            if (package < QVSL_LOG_PACKAGE_COUNT) set_range(logger, package, package, word);
            break;
    }
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_log_filter_clear(qvsl_logger* logger, uint32_t package) {
    qvsl::log::user user;
    if (!user) return kNotInitialized;
    if (const qvsl_error_code code = check_logger(logger)) return code;
    drain_queue();
    logger_lock guard(logger);
    switch (package) {
        case QVSL_LOG_GROUP_SUPPORT: set_range(logger, 0, 32, 0); break;
        case QVSL_LOG_GROUP_SDK: set_range(logger, 128, 190, 0); break;
        case QVSL_LOG_GROUP_ALL:
            set_range(logger, 0, 32, 0);
            set_range(logger, 128, 190, 0);
            break;
        default:
            if (package < QVSL_LOG_PACKAGE_COUNT) set_range(logger, package, package, 0);
            break;
    }
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_log_any_enabled(qvsl_logger* logger, uint8_t* out_enabled) {
    qvsl::log::user user;
    if (!user) return kNotInitialized;
    if (const qvsl_error_code code = check_logger(logger)) return code;
    if (out_enabled == nullptr) return kInvalidArg;
    uint8_t any = 0;
    for (uint32_t p = 0; p < QVSL_LOG_PACKAGE_COUNT && !any; ++p) any = filter_of(logger, p) != 0;
    *out_enabled = any;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_log_write(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t line,
                               const char* source, const char* format, va_list args) {
    qvsl::log::user user;
    // While a shutdown is under way the line is refused; once the package is
    // down, logging is a no-op.
    if (!user) return qvsl_log_init_count() != 0 ? kNotInitialized : QVSL_SUCCESS;
    if (const qvsl_error_code code = check_logger(logger)) return code;
    if (level_name_of(level) == nullptr || format == nullptr) return kInvalidArg;
    package &= 0xFFFFu;  // the low 16 bits name the package, as queued records keep them
    if (!passes(logger, package, level) || t_writing > 0) return QVSL_SUCCESS;
    va_list copy;
    va_copy(copy, args);
    const qvsl_error_code code = emit(logger, package, level, line, source, nullptr, format, &copy);
    va_end(copy);
    __atomic_store_n(&logger->last_line_was_error, 0u, __ATOMIC_RELEASE);
    return code;
}

qvsl_error_code qvsl_log_error(qvsl_logger* logger, uint32_t line, const char* source, qvsl_error_code code,
                               const char* detail_format, va_list args) {
    if (code == QVSL_SUCCESS) return code;
    qvsl::log::user user;
    if (!user || check_logger(logger) != QVSL_SUCCESS || t_writing > 0) return code;
    const uint32_t package = QVSL_CODE_PACKAGE(code);
    if (!passes(logger, package, QVSL_LOG_LEVEL_ERROR)) return code;

    const char* code_text = qvsl_log_error_text_raw(code);
    char* detail = nullptr;
    if (detail_format != nullptr) {
        va_list copy;
        va_copy(copy, args);
        detail = qvsl_string_vasprintf(detail_format, copy);
        va_end(copy);
    }
    char* text = detail != nullptr ? qvsl_string_asprintf("Error %0#10X (%s): %s", code, code_text, detail)
                                   : qvsl_string_asprintf("Error %0#10X (%s)", code, code_text);
    qvsl_string_free(detail);
    if (text != nullptr) {
        // The code being reported is this call's answer, whether or not its line is written.
        (void)emit(logger, package, QVSL_LOG_LEVEL_ERROR, line, source, text, nullptr, nullptr);
        qvsl_string_free(text);
    }
    // Only the first error after other lines waits for the writer.
    if (__atomic_exchange_n(&logger->last_line_was_error, 1u, __ATOMIC_ACQ_REL) == 0) drain_queue();
    return code;
}

qvsl_error_code qvsl_log_roll(qvsl_logger* logger, uint8_t continuation) {
    qvsl::log::user user;
    if (!user) return kNotInitialized;
    if (const qvsl_error_code code = check_logger(logger)) return code;
    logger_lock guard(logger);  // re-entrant: callers that hold it already may call
    if (logger->file == nullptr) return kInvalidArg;
    return roll(logger, continuation != 0);
}

qvsl_error_code qvsl_log_line_prefix(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t thread_id,
                                     const char* source, uint32_t line) {
    qvsl::log::user user;
    if (!user) return kNotInitialized;
    if (const qvsl_error_code code = check_logger(logger)) return code;
    logger_lock guard(logger);
    write_prefix(logger, package, level, thread_id, source, line);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_log_drain(void) {
    qvsl::log::user user;
    if (user) drain_queue();  // a shutdown under way drains the queue itself
    return QVSL_SUCCESS;
}
