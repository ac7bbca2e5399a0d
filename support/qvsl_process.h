/* The process package (package 30): the process environment, read as UTF-8. */
#ifndef QVSL_PROCESS_H
#define QVSL_PROCESS_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

/* Takes and drops the memory, threads and string packages. */
QVSL_MUST_USE qvsl_error_code qvsl_process_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_process_shutdown(void);
uint32_t qvsl_process_init_count(void);

/* Copies the value of the variable `name` (UTF-8), with its terminator, into
 * `dest`. The value and terminator must fit with one byte to spare, else
 * 0x90050008. The warning 0x101E0003 (not reported) when the variable is not
 * set; 0x901E0007 when the package is not initialized; 0x901E0001 for an empty
 * or undecodable name, a NULL destination or a capacity of 0; 0x901E0003,
 * 0x901E0002 or 0x901E003E when the platform cannot read it. Errors are
 * reported. */
QVSL_MUST_USE qvsl_error_code qvsl_process_getenv(const char* name, char* dest, uint32_t capacity);

QVSDK_EXTERN_C_END

#endif
