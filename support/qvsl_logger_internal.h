// What the logger's source files share. Internal: C++ only.
//   qvsl_logger.cpp      the operations, and a logger's life
//   qvsl_log_prefix.cpp  one line: level names, line options, prefix, body
//   qvsl_log_file.cpp    a logger's file: banners, rolling and archives
//   qvsl_log_writer.cpp  the asynchronous writer thread and its queue
#ifndef QVSL_LOGGER_INTERNAL_H
#define QVSL_LOGGER_INTERNAL_H

#include <cstdarg>
#include <cstddef>

#include "qvsl_fs.h"
#include "qvsl_lock.h"
#include "qvsl_logger.h"
#include "qvsl_string.h"

struct qvsl_logger {
    uint32_t magic;
    qvsl_thread_critsec* lock;
    uint32_t references;           // 1 for the opener, plus one per queued line
    uint32_t last_line_was_error;  // atomic
    char* path;
    qvsl_fs_file* file;
    uint64_t byte_count;
    uint64_t size_limit;
    uint64_t retry_roll_at;  // after a roll that could not archive the log: the size to try again at, else 0
    uint8_t archive;
    uint8_t asynchronous;
    uint8_t created;  // the file at `path` is one this logger made: only such a file is removed when empty
    uint32_t filters[QVSL_LOG_PACKAGE_COUNT];  // read without the lock: atomic
    qvsl_string_buffer* pending;               // the line being composed, under the lock
    char* tail;  // what failing writes left out, to go first; under the lock
    size_t tail_size;
    qvsl_error_code tail_code;  // that write's failure
};

namespace qvsl::logger {

inline constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_LOGGING, QVSL_CODE_INVALID_ARG);
inline constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_LOGGING, QVSL_CODE_NO_MEMORY);
inline constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_LOGGING, QVSL_CODE_NOT_INITIALIZED);
inline constexpr qvsl_error_code kWrongHandle = QVSL_MAKE_ERROR(QVSL_PKG_LOGGING, QVSL_CODE_WRONG_HANDLE_TYPE);

inline constexpr uint32_t kLevelMask = 0x00FFFFFFu;
inline constexpr uint32_t kOptionMask = 0xFF000000u;

// How deep this thread is in a logger's lock. An error reported meanwhile
// (by the file or time packages) must not reach any logger: that would take
// another logger's lock inside this one, or this one again.
extern constinit thread_local int t_writing;

// Holds a logger's lock and marks the thread as writing.
class logger_lock {
public:
    explicit logger_lock(qvsl_logger* logger) : guard_(logger->lock) { ++t_writing; }
    ~logger_lock() { --t_writing; }
    logger_lock(const logger_lock&) = delete;
    logger_lock& operator=(const logger_lock&) = delete;

private:
    lock_guard guard_;
};

inline uint32_t filter_of(const qvsl_logger* logger, uint32_t package) {
    return __atomic_load_n(&logger->filters[package], __ATOMIC_RELAXED);
}

// Levels pass and options come from the filter; packages past the table pass
// every filter and always end their lines with CR LF.
inline bool passes(const qvsl_logger* logger, uint32_t package, uint32_t level) {
    return package >= QVSL_LOG_PACKAGE_COUNT || (filter_of(logger, package) & level & kLevelMask) != 0;
}

// The size at which the next line rolls the file first; 0: never.
inline uint64_t roll_size(const qvsl_logger* logger) {
    return logger->retry_roll_at != 0 ? logger->retry_roll_at : logger->size_limit;
}

inline uint32_t line_options(const qvsl_logger* logger, uint32_t package, uint32_t level) {
    const uint32_t from_filter =
        package < QVSL_LOG_PACKAGE_COUNT ? (filter_of(logger, package) & kOptionMask) : QVSL_LOG_OPTION_CRLF;
    return from_filter | (level & kOptionMask);
}

// ---- One line (qvsl_log_prefix.cpp) ------------------------------------------

// The level's name padded to 9; null unless `level` holds exactly one level.
const char* level_name_of(uint32_t level);
// The fields the line's options select, each followed by a TAB; the
// logger's lock is held.
void write_prefix(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t thread_id, const char* source,
                  uint32_t line);
// With the logger's lock held and a line area in `logger->pending`: rolls
// when the limit is reached (what the area held is written first), then adds
// the prefix, the body and CR LF to the area. The body is `text` as it
// stands, or `format` with its arguments; a body that cannot be made whole
// takes the line back out and answers why.
QVSL_MUST_USE qvsl_error_code compose_line(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t thread_id,
                                           const char* source, uint32_t line, const char* text, const char* format,
                                           va_list* args);
// One line with one write, under the logger's lock.
QVSL_MUST_USE qvsl_error_code write_line(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t thread_id,
                                         const char* source, uint32_t line, const char* text, const char* format,
                                         va_list* args);

// ---- The file (qvsl_log_file.cpp); the logger's lock is held -------------------

// Adds text to the line being composed, or writes it now when no line is.
void put(qvsl_logger* logger, const char* text, size_t size);
void put(qvsl_logger* logger, const char* text);
void put_timestamp(qvsl_logger* logger);
// Writes the line area with one write and empties it; answers the write.
// With `keep_all`, what cannot go now is kept to go first next time.
QVSL_MUST_USE qvsl_error_code flush_pending(qvsl_logger* logger, bool keep_all = false);
// Opens the log at `logger->path`, rolls away what it held and writes the
// start banner.
QVSL_MUST_USE qvsl_error_code start_file(qvsl_logger* logger, const char* banner);
QVSL_MUST_USE qvsl_error_code roll(qvsl_logger* logger, bool continuation);
// Ends the file with `closing_text` and the timestamp, and closes it.
QVSL_MUST_USE qvsl_error_code close_file(qvsl_logger* logger, const char* closing_text);

// ---- A logger's life (qvsl_logger.cpp) ---------------------------------------

// Drops one reference; the last one closes the file and frees the logger,
// answering the closing.
QVSL_MUST_USE qvsl_error_code release_logger(qvsl_logger* logger);

// ---- The writer (qvsl_log_writer.cpp) ----------------------------------------

// Starts the writer unless it runs.
QVSL_MUST_USE qvsl_error_code writer_start();
// Queues a copy of the line, starting the writer when it does not run.
QVSL_MUST_USE qvsl_error_code enqueue(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t line,
                                      const char* source, uint32_t thread_id, const char* message, size_t length);
// Waits until the writer has written everything queued. The caller is inside
// the package, or is its shutdown: the writer's thread and events live.
void drain_queue();

}  // namespace qvsl::logger

#endif
