/* Loggers of the logging package: log files with size limits and rolled
 * archives, a filter word per package, and one asynchronous writer thread
 * shared by every logger opened in asynchronous mode. */
#ifndef QVSL_LOGGER_H
#define QVSL_LOGGER_H

#include <stdarg.h>

#include "qvsl_log.h"

QVSDK_EXTERN_C_BEGIN

#define QVSL_LOGGER_MAGIC 0x99AABBCCu

/* Line options in the high 8 bits of a filter or level word. */
#define QVSL_LOG_OPTION_TIMESTAMP 0x01000000u
#define QVSL_LOG_OPTION_LEVEL 0x02000000u
#define QVSL_LOG_OPTION_PACKAGE 0x04000000u
#define QVSL_LOG_OPTION_THREAD 0x08000000u
#define QVSL_LOG_OPTION_SOURCE 0x10000000u
#define QVSL_LOG_OPTION_CRLF 0x20000000u

typedef struct qvsl_logger qvsl_logger;

QVSL_MUST_USE
qvsl_error_code qvsl_log_open(qvsl_logger** out_logger, const char* path, uint64_t size_limit, uint8_t archive,
                              uint8_t asynchronous, const char* banner);
/* Drops the caller's reference; queued lines keep the logger alive until
 * they are written. */
QVSL_MUST_USE qvsl_error_code qvsl_log_close(qvsl_logger* logger);
/* Takes one more reference, dropped again by qvsl_log_close: a holder may
 * write to the logger while its opener closes it. */
QVSL_MUST_USE qvsl_error_code qvsl_log_addref(qvsl_logger* logger);
/* Stores `word` into the filter words of a package or group (126: 0-32; 254:
 * 128-190 and 223-252; 255: all three ranges). */
QVSL_MUST_USE qvsl_error_code qvsl_log_filter_set(qvsl_logger* logger, uint32_t package, uint32_t word);
/* Drains the queue, then zeroes a package or group (126: 0-32; 254: 128-190;
 * 255: both). */
QVSL_MUST_USE qvsl_error_code qvsl_log_filter_clear(qvsl_logger* logger, uint32_t package);
QVSL_MUST_USE qvsl_error_code qvsl_log_any_enabled(qvsl_logger* logger, uint8_t* out_enabled);
/* `level` holds exactly one level bit and optional line options. */
QVSL_MUST_USE
qvsl_error_code qvsl_log_write(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t line,
                               const char* source, const char* format, va_list args);
/* Writes "Error 0X00PPPPCCCC (text): detail" and answers `code` unchanged. */
QVSL_MUST_USE
qvsl_error_code qvsl_log_error(qvsl_logger* logger, uint32_t line, const char* source, qvsl_error_code code,
                               const char* detail_format, va_list args);
/* Rolls the file; the caller holds the logger's lock. */
QVSL_MUST_USE qvsl_error_code qvsl_log_roll(qvsl_logger* logger, uint8_t continuation);
QVSL_MUST_USE
qvsl_error_code qvsl_log_line_prefix(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t thread_id,
                                     const char* source, uint32_t line);
/* Waits until every queued line is written; returns at once when no writer
 * runs or when called on the writer itself. */
QVSL_MUST_USE qvsl_error_code qvsl_log_drain(void);
/* 1 while the calling thread writes, rolls or closes a log file: an error or
 * a line reported meanwhile (by the file package, say) reaches no logger, so
 * a log hook should not wait for anything before dropping it. */
uint8_t qvsl_log_in_write(void);

QVSDK_EXTERN_C_END

#ifdef __cplusplus
namespace qvsl::logger {
// Called by the logging package's own life cycle.
QVSL_MUST_USE qvsl_error_code create_queue();
void stop_writer();
void destroy_queue();
}  // namespace qvsl::logger
#endif

#endif
