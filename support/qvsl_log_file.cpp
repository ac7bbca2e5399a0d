// A logger's file: the start, rolling and closing banners, the size limit and
// the numbered archives. Every function here runs under the logger's lock.
#include <cstring>

#include "qvsl_logger_internal.h"
#include "qvsl_memory.h"
#include "qvsl_string_internal.h"
#include "qvsl_time.h"

namespace qvsl::logger {

namespace {

// Appends to the log, creating it when missing; the fresh one replaces it.
constexpr uint32_t kLogFlags = QVSL_FS_READ | QVSL_FS_WRITE | QVSL_FS_APPEND | QVSL_FS_OPEN_ALWAYS;
constexpr uint32_t kFreshFlags = QVSL_FS_READ | QVSL_FS_WRITE | QVSL_FS_CREATE_ALWAYS;
constexpr uint8_t kReadWrite = QVSL_FS_PERMISSION_READ | QVSL_FS_PERMISSION_WRITE;
constexpr int kArchiveLimit = 100;

constexpr char kStars[] = "***************************************************\r\n";
static_assert(sizeof kStars - 1 == 51 + 2);
constexpr char kTimestampFormat[] = "%a %b %d %H:%M:%S %Y";
constexpr char kNoTimestamp[] = "www mmm dd hh:mm:ss yyyy";

// The writer keeps at most this much that could not go (a full disk, say)
// to go first once writes go again; what comes beyond it is lost.
constexpr size_t kTailLimit = 1024 * 1024;

void forget_tail(qvsl_logger* logger) {
    qvsl_memory_free(logger->tail);
    logger->tail = nullptr;
    logger->tail_size = 0;
}

// Adds bytes that could not go to the end of the tail; without the memory or
// the room, they are lost.
void keep(qvsl_logger* logger, const char* text, size_t size, qvsl_error_code code) {
    if (size > kTailLimit - logger->tail_size) return;
    auto* tail = static_cast<char*>(qvsl_memory_realloc(logger->tail, logger->tail_size + size));
    if (tail == nullptr) return;
    qvsl_memory_memcpy(tail + logger->tail_size, text, size);
    logger->tail = tail;
    logger->tail_size += size;
    logger->tail_code = code;
}

// Writes the bytes, counting what reached the file. What a failing write left
// out is kept when `keep_all`, or when a part of it went (a torn line is
// finished before another follows it); else it is lost.
QVSL_MUST_USE qvsl_error_code write_through(qvsl_logger* logger, const char* text, size_t size, bool keep_all) {
    size_t written = 0;
    const qvsl_error_code code = qvsl_fs_write(logger->file, text, size, &written);
    written = written < size ? written : size;
    logger->byte_count += written;
    if (code != QVSL_SUCCESS && (keep_all || written > 0)) keep(logger, text + written, size - written, code);
    return code;
}

// What was kept goes first; while it cannot go, what would follow it is kept
// after it when `keep_all` (the writer's lines: their callers have gone on),
// else refused, so the file never holds a torn line before another.
QVSL_MUST_USE qvsl_error_code write_now(qvsl_logger* logger, const char* text, size_t size, bool keep_all) {
    if (logger->file == nullptr || size == 0) return QVSL_SUCCESS;
    if (char* tail = logger->tail) {
        const size_t tail_size = logger->tail_size;
        logger->tail = nullptr;
        logger->tail_size = 0;
        const qvsl_error_code code = write_through(logger, tail, tail_size, true);
        qvsl_memory_free(tail);
        if (code != QVSL_SUCCESS) {
            if (keep_all) keep(logger, text, size, code);
            return code;
        }
    }
    return write_through(logger, text, size, keep_all);
}

// "* Logging continued:" and its timestamp, after the line of asterisks.
void put_continued(qvsl_logger* logger) {
    put(logger, "\r\n");
    put(logger, kStars);
    put(logger, "* Logging continued:\t");
    put_timestamp(logger);
}

// False unless the path is known to name nothing: a file the logger did not
// make is never removed.
bool path_is_free(const char* path) {
    uint8_t exists = 1;
    return qvsl_fs_file_exists(path, &exists) == QVSL_SUCCESS && !exists;
}

// A size that cannot be read counts as empty: that only delays the next roll.
// A file the logger reopens stays its own; one it makes anew becomes so.
QVSL_MUST_USE qvsl_error_code reopen(qvsl_logger* logger, uint32_t flags) {
    if (path_is_free(logger->path)) logger->created = 1;
    const qvsl_error_code code = qvsl_fs_open(logger->path, flags, kReadWrite, &logger->file);
    if (code != QVSL_SUCCESS) {
        logger->file = nullptr;
        return code;
    }
    uint64_t size = 0;
    if (qvsl_fs_size(logger->file, &size) != QVSL_SUCCESS) size = 0;
    logger->byte_count = size;
    return QVSL_SUCCESS;
}

}  // namespace

qvsl_error_code flush_pending(qvsl_logger* logger, bool keep_all) {
    qvsl_string_buffer* line = logger->pending;
    if (line == nullptr || line->length == 0) return QVSL_SUCCESS;
    const qvsl_error_code code = write_now(logger, line->data, line->length, keep_all);
    line->length = 0;
    line->data[0] = '\0';
    return code;
}

// A line's fields are collected and written with one call; banners go out
// field by field. When the line cannot grow, what it holds is written first.
// A banner's failed write is not reported: the line or the closing that
// follows it answers for the file.
void put(qvsl_logger* logger, const char* text, size_t size) {
    if (logger->file == nullptr) return;
    if (logger->pending != nullptr && qvsl::text::append(*logger->pending, text, size)) return;
    if (flush_pending(logger) == QVSL_SUCCESS) (void)write_now(logger, text, size, false);
}

void put(qvsl_logger* logger, const char* text) { put(logger, text, std::strlen(text)); }

void put_timestamp(qvsl_logger* logger) {
    char stamp[32];
    if (qvsl_time_format_now(kTimestampFormat, stamp, sizeof stamp) == QVSL_SUCCESS)
        put(logger, stamp);
    else
        put(logger, kNoTimestamp);
}

qvsl_error_code start_file(qvsl_logger* logger, const char* banner) {
    logger->created = path_is_free(logger->path);
    qvsl_error_code code = qvsl_fs_open(logger->path, kLogFlags, kReadWrite, &logger->file);
    if (code != QVSL_SUCCESS) {
        logger->file = nullptr;
        return code;
    }
    uint64_t size = 0;
    code = qvsl_fs_size(logger->file, &size);
    logger->byte_count = size;
    // With no limit, any earlier content is rolled away.
    if (code == QVSL_SUCCESS && size > 0 && size >= logger->size_limit) code = roll(logger, false);
    if (code != QVSL_SUCCESS) return code;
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
    return QVSL_SUCCESS;
}

// A failing flush or close is answered: the file's last lines may not have
// reached the disk. A file that took no byte at all is removed, when the
// logger made it and it is still an empty regular file.
qvsl_error_code close_file(qvsl_logger* logger, const char* closing_text) {
    if (logger->file == nullptr) {
        forget_tail(logger);
        return QVSL_SUCCESS;
    }
    put(logger, closing_text);
    put_timestamp(logger);
    put(logger, "\r\n");
    put(logger, kStars);
    (void)flush_pending(logger);  // a tail that still cannot go is answered below
    // The tail of a line that never reached the file is lost with it.
    const qvsl_error_code unwritten = logger->tail != nullptr ? logger->tail_code : QVSL_SUCCESS;
    forget_tail(logger);
    const qvsl_error_code flushed = qvsl_fs_flush(logger->file);
    const qvsl_error_code closed = logger->byte_count == 0 && logger->created
                                       ? qvsl_fs_close_removing_empty(logger->file)
                                       : qvsl_fs_close(logger->file);
    logger->file = nullptr;
    if (unwritten != QVSL_SUCCESS) return unwritten;
    return flushed != QVSL_SUCCESS ? flushed : closed;
}

qvsl_error_code roll(qvsl_logger* logger, bool continuation) {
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
            // and is appended to, no banner names an archive not written, and
            // the next try waits for another limit's worth of lines.
            qvsl_memory_free(archive_name);
            const qvsl_error_code reopened = reopen(logger, kLogFlags);
            if (reopened != QVSL_SUCCESS) return reopened;
            logger->retry_roll_at = logger->byte_count + logger->size_limit;
            if (continuation) {
                put_continued(logger);
                put(logger, "\r\n");
            }
            return code;
        }
        logger->retry_roll_at = 0;
        code = reopen(logger, kFreshFlags);
        if (code == QVSL_SUCCESS && continuation) {
            put_continued(logger);
            put(logger, "\r\n*      Previous log:\t");
            put(logger, archive_name);
            put(logger, "\r\n");
        }
        qvsl_memory_free(archive_name);
    }
    if (logger->file == nullptr) code = reopen(logger, kFreshFlags);
    if (!logger->archive && existed && continuation && logger->file != nullptr) {
        put_continued(logger);
        put(logger, "\r\n");
    }
    return code != QVSL_SUCCESS ? code : closed;
}

}  // namespace qvsl::logger
