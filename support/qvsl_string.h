/* The string package (package 5): UTF-8 texts and string buffers. No
 * operation of this package checks its reference count; initialize and
 * shutdown only hold a reference on the memory package. */
#ifndef QVSL_STRING_H
#define QVSL_STRING_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

qvsl_error_code qvsl_string_initialize(void);
qvsl_error_code qvsl_string_shutdown(void);
uint32_t qvsl_string_init_count(void);

QVSDK_EXTERN_C_END

#endif
