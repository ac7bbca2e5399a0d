/* The Utility package (package 15): small helpers that report in it. */
#ifndef QVSL_UTILS_H
#define QVSL_UTILS_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

/* Below, equal to or above 0 as the element at `a` orders before, with or
 * after the element at `b`. */
typedef int32_t (*qvsl_sort_compare_fn)(const void* a, const void* b, void* context);

/* Sorts `count` elements of `element_size` bytes in place, without allocating
 * and without stability; `compare` receives pointers to two elements and the
 * context. 0x900F0001 (not reported) without base or compare function. */
qvsl_error_code qvsl_sort(void* base, uint32_t count, uint32_t element_size, qvsl_sort_compare_fn compare,
                          void* context);

QVSDK_EXTERN_C_END

#endif
