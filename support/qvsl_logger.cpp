// The logger operations, and a logger's life from open to its last reference.
#include <cstring>

#include "qvsl_atomic.h"
#include "qvsl_logger_internal.h"
#include "qvsl_memory.h"
#include "qvsl_string_internal.h"

namespace qvsl::logger {

constinit thread_local int t_writing = 0;

namespace {

// A thread's id never changes, and asking the system for it costs a call
// into the kernel on some platforms.
constinit thread_local uint32_t t_thread_id = 0;

uint32_t caller_thread_id() {
    // Fails only with the threads package down, which this package holds; the id stays 0.
    if (t_thread_id == 0) (void)qvsl_thread_get_id(nullptr, &t_thread_id);
    return t_thread_id;
}

QVSL_MUST_USE qvsl_error_code check_logger(const qvsl_logger* logger) {
    if (logger == nullptr) return kInvalidArg;
    if (logger->magic != QVSL_LOGGER_MAGIC) return kWrongHandle;
    return QVSL_SUCCESS;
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

// A message line: queued for an asynchronous logger, else written now. The
// body is `text` as it stands, or `format` with its arguments.
QVSL_MUST_USE qvsl_error_code emit(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t line,
                                   const char* source, const char* text, const char* format, va_list* args) {
    if (!logger->asynchronous)
        return write_line(logger, package, level, caller_thread_id(), source, line, text, format, args);
    if (text != nullptr) return enqueue(logger, package, level, line, source, caller_thread_id(), text, std::strlen(text));
    // Formatted in a stack area first: most lines then cost the one block of
    // their record, and a bad format is told apart from lack of memory.
    alignas(16) char storage[1024];
    qvsl_string_buffer* buffer = qvsl::text::lay_buffer(storage, sizeof storage);
    va_list copy;
    va_copy(copy, *args);
    qvsl_error_code code = qvsl_string_format(buffer, format, copy);
    va_end(copy);
    if (code == QVSL_SUCCESS)
        code = enqueue(logger, package, level, line, source, caller_thread_id(), buffer->data, buffer->length);
    else if (code == QVSL_MAKE_ERROR(QVSL_PKG_STRING, QVSL_CODE_NO_MEMORY))
        code = kNoMemory;  // nothing is queued
    qvsl_string_buffer_delete(buffer);
    return code;
}

void set_filters(qvsl_logger* logger, uint32_t package, log::range_use use, uint32_t word) {
    log::for_each_range(package, use, [logger, word](uint32_t first, uint32_t last) {
        for (uint32_t p = first; p <= last; ++p) __atomic_store_n(&logger->filters[p], word, __ATOMIC_RELAXED);
    });
}

}  // namespace

qvsl_error_code release_logger(qvsl_logger* logger) {
    uint32_t left = 0;
    (void)qvsl_atomic_decrement(&logger->references, &left);  // fails only for a null word
    return left == 0 ? destroy_logger(logger) : QVSL_SUCCESS;
}

}  // namespace qvsl::logger

using namespace qvsl::logger;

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
    {
        logger_lock guard(logger);
        code = start_file(logger, banner);
    }
    if (code == QVSL_SUCCESS && logger->asynchronous) code = writer_start();
    if (code != QVSL_SUCCESS) {
        (void)destroy_logger(logger);  // the failure that ends the open is the one to answer
        return code;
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

qvsl_error_code qvsl_log_addref(qvsl_logger* logger) {
    qvsl::log::user user;
    if (!user) return kNotInitialized;
    if (const qvsl_error_code code = check_logger(logger)) return code;
    (void)qvsl_atomic_increment(&logger->references, nullptr);  // a valid word: cannot fail
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_log_filter_set(qvsl_logger* logger, uint32_t package, uint32_t word) {
    qvsl::log::user user;
    if (!user) return kNotInitialized;
    if (const qvsl_error_code code = check_logger(logger)) return code;
    logger_lock guard(logger);
    set_filters(logger, package, qvsl::log::kFilterSet, word);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_log_filter_clear(qvsl_logger* logger, uint32_t package) {
    qvsl::log::user user;
    if (!user) return kNotInitialized;
    if (const qvsl_error_code code = check_logger(logger)) return code;
    drain_queue();
    logger_lock guard(logger);
    set_filters(logger, package, qvsl::log::kFilterClear, 0);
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

uint8_t qvsl_log_in_write(void) { return t_writing > 0 ? 1 : 0; }
