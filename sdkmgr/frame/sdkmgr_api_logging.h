// The logging API's internal operations: its start and stop, the file enable
// the environment settings use, and the two hooks every package logs through.
#ifndef SDKMGR_API_LOGGING_H
#define SDKMGR_API_LOGGING_H

#include <stdarg.h>

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

QVSL_MUST_USE qvsl_error_code _sdkmgr_logging_init(void);
QVSL_MUST_USE qvsl_error_code _sdkmgr_logging_shutdown(void);
QVSL_MUST_USE qvsl_error_code _sdkmgr_logging_enable_file(const char* path, uint32_t package, uint32_t level_mask,
                                                          uint32_t options, uint64_t max_size, uint8_t archive);
void _sdkmgr_log_write_hook(uint32_t line, const char* source, uint32_t package, uint32_t level, const char* format,
                            ...);
qvsl_error_code _sdkmgr_log_error_hook(uint32_t line, const char* source, qvsl_error_code code, const char* format,
                                       ...);
QVSL_MUST_USE qvsl_error_code _sdkmgr_log_write_all(uint32_t line, const char* source, uint32_t package,
                                                    uint32_t level, const char* format, va_list args);
qvsl_error_code _sdkmgr_log_error_all(uint32_t line, const char* source, qvsl_error_code code, const char* format,
                                      va_list args);
// The asynchronous-logging switch for log files opened afterwards.
void _sdkmgr_logging_set_async(uint8_t on);

QVSDK_EXTERN_C_END

#endif
