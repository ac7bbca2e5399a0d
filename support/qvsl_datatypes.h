/* The Datatypes package (package 13): the life cycle under the containers
 * (hash table, string map, vector), which report their codes in it. Its first
 * initialize starts the memory, threads, string and random packages. */
#ifndef QVSL_DATATYPES_H
#define QVSL_DATATYPES_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

QVSL_MUST_USE qvsl_error_code qvsl_datatypes_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_datatypes_shutdown(void);
/* The reference count (0: not initialized); containers are created only
 * while it is above 0. */
uint32_t qvsl_datatypes_init_count(void);

QVSDK_EXTERN_C_END

#endif
