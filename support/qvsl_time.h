/* The time package (package 28): a microsecond counter, the local time as
 * text, the processor description, and the packed local date-time with which
 * caches stamp their records. Only the counter, the text formatting and the
 * processor description need the package to be initialized. */
#ifndef QVSL_TIME_H
#define QVSL_TIME_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

/* A local date-time to the minute, packed so that packed values compare in
 * time order: year << 20 | month (0-11) << 16 | (day - 1) << 11 | hour << 6 |
 * minute. */
typedef uint32_t qvsl_packed_time;

QVSL_MUST_USE qvsl_error_code qvsl_time_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_time_shutdown(void);
uint32_t qvsl_time_init_count(void);

/* Microseconds since an arbitrary start; 0 while the package is not
 * initialized. Callers keep the low 32 bits and subtract two readings modulo
 * 2^32. */
uint64_t qvsl_time_microseconds(void);

/* The local time now, formatted with strftime conversions in the C locale
 * (English names) into `buffer`. 0x901C0009 when the text is empty or does
 * not fit. */
QVSL_MUST_USE qvsl_error_code qvsl_time_format_now(const char* format, char* buffer, size_t size);

/* "CPU Type: %s CPU Speed: %u Mhz", at most 99 characters, freed by the caller
 * through the memory package; NULL while the package is not initialized or
 * when memory runs out. */
char* qvsl_time_cpu_info(void);

/* Fields: year 0-4095, month 0-11, day of the month minus 1 (0-30), hour 0-23,
 * minute 0-59; anything outside fails with 0x901C0001. */
QVSL_MUST_USE
qvsl_error_code qvsl_time_pack(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                               qvsl_packed_time* out_packed);
QVSL_MUST_USE qvsl_error_code qvsl_time_packed_now(qvsl_packed_time* out_packed);

/* Seconds from `first` to `second`, negative when `second` is earlier. The
 * second count of a packed value runs on a calendar whose months are those of
 * a common year and whose leap days are counted with their whole year. */
QVSL_MUST_USE
qvsl_error_code qvsl_time_packed_diff(qvsl_packed_time first, qvsl_packed_time second, int64_t* out_seconds);
/* A result past the packed range gives 0, and the operation succeeds. */
QVSL_MUST_USE
qvsl_error_code qvsl_time_packed_add(qvsl_packed_time packed, uint64_t seconds, qvsl_packed_time* out_packed);
/* The packed value of a second count; 0 past the packed range. */
QVSL_MUST_USE qvsl_error_code qvsl_time_packed_from_seconds(uint64_t seconds, qvsl_packed_time* out_packed);

QVSDK_EXTERN_C_END

#endif
