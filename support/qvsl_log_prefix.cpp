// One log line: the fields its options select, then the body and CR LF,
// composed in a line area and written with one write (the asynchronous
// writer puts a run of lines in one area).
#include <cstring>

#include "qvsl_logger_internal.h"
#include "qvsl_string_internal.h"

namespace qvsl::logger {

namespace {

struct level_name {
    uint32_t level;
    const char* name;  // padded to 9
};
constexpr level_name kLevelNames[] = {
    {QVSL_LOG_LEVEL_ERROR, "ERROR    "}, {QVSL_LOG_LEVEL_WARNING, "WARNING  "}, {QVSL_LOG_LEVEL_INFO, "INFO     "},
    {QVSL_LOG_LEVEL_DEBUG, "DEBUG    "}, {QVSL_LOG_LEVEL_TIMING, "TIMING   "}, {QVSL_LOG_LEVEL_INTERNAL, "INTERNAL "},
};
constexpr char kNoLevelName[] = "       ";
constexpr char kUnknownName[] = "Unknown";

// "0x%.8lX" and a TAB, without the printf engine.
size_t thread_field(uint32_t id, char* out) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    out[0] = '0';
    out[1] = 'x';
    for (int i = 0; i < 8; ++i) out[2 + i] = kDigits[(id >> (28 - 4 * i)) & 0xF];
    out[10] = '\t';
    return 11;
}

// "[%d]" and a TAB for a line above 0, else the TAB alone.
size_t source_line_field(uint32_t line, char* out) {
    if (static_cast<int32_t>(line) <= 0) {
        out[0] = '\t';
        return 1;
    }
    char digits[10];
    size_t n = 0;
    for (; line != 0; line /= 10) digits[n++] = static_cast<char>('0' + line % 10);
    size_t at = 0;
    out[at++] = '[';
    while (n > 0) out[at++] = digits[--n];
    out[at++] = ']';
    out[at++] = '\t';
    return at;
}

}  // namespace

const char* level_name_of(uint32_t level) {
    for (const level_name& row : kLevelNames)
        if ((level & kLevelMask) == row.level) return row.name;
    return nullptr;
}

void write_prefix(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t thread_id, const char* source,
                  uint32_t line) {
    const uint32_t options = line_options(logger, package, level);
    if (options & QVSL_LOG_OPTION_TIMESTAMP) {
        put_timestamp(logger);
        put(logger, "\t", 1);
    }
    if (options & QVSL_LOG_OPTION_LEVEL) {
        const char* name = level_name_of(level);
        put(logger, name != nullptr ? name : kNoLevelName);
        put(logger, "\t", 1);
    }
    if (options & QVSL_LOG_OPTION_PACKAGE) {
        // A name stays valid while the package lives, even once replaced.
        const char* name = qvsl_log_package_name(package);
        put(logger, name != nullptr ? name : kUnknownName);
        put(logger, "\t", 1);
    }
    if ((options & QVSL_LOG_OPTION_THREAD) && thread_id != 0) {
        char text[16];
        put(logger, text, thread_field(thread_id, text));
    }
    if ((options & QVSL_LOG_OPTION_SOURCE) && source != nullptr) {
        const char* slash = std::strrchr(source, '\\');
        put(logger, slash != nullptr ? slash + 1 : source);
        char text[16];
        put(logger, text, source_line_field(line, text));
    }
}

qvsl_error_code compose_line(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t thread_id,
                             const char* source, uint32_t line, const char* text, const char* format, va_list* args) {
    qvsl_string_buffer* area = logger->pending;
    qvsl_error_code rolled = QVSL_SUCCESS;
    if (roll_size(logger) > 0 && logger->byte_count + area->length >= roll_size(logger)) {
        (void)flush_pending(logger, true);  // only a run of the writer's lines is in the area here
        rolled = roll(logger, true);
    }
    // A roll that failed but left the file open still takes the line.
    if (logger->file == nullptr) return rolled;
    const uint32_t start = area->length;
    write_prefix(logger, package, level, thread_id, source, line);
    qvsl_error_code code = QVSL_SUCCESS;
    if (text != nullptr) {
        put(logger, text);
    } else {
        va_list copy;
        va_copy(copy, *args);
        code = qvsl_string_format(area, format, copy);
        va_end(copy);
    }
    if (code != QVSL_SUCCESS) {
        // A shortened line never passes for the formatted one: it is taken back.
        area->length = start < area->length ? start : area->length;
        area->data[area->length] = '\0';
        // A bad format is the caller's to hear of.
        return code == QVSL_MAKE_ERROR(QVSL_PKG_STRING, QVSL_CODE_NO_MEMORY) ? kNoMemory : code;
    }
    if (line_options(logger, package, level) & QVSL_LOG_OPTION_CRLF) put(logger, "\r\n", 2);
    return rolled;
}

qvsl_error_code write_line(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t thread_id,
                           const char* source, uint32_t line, const char* text, const char* format, va_list* args) {
    logger_lock guard(logger);
    alignas(16) char storage[1024];
    logger->pending = qvsl::text::lay_buffer(storage, sizeof storage);
    const qvsl_error_code code = compose_line(logger, package, level, thread_id, source, line, text, format, args);
    const qvsl_error_code written = flush_pending(logger);
    qvsl_string_buffer_delete(logger->pending);
    logger->pending = nullptr;
    return code != QVSL_SUCCESS ? code : written;
}

}  // namespace qvsl::logger
