/* The memory package (package 1): the one heap of the system and of its
 * sibling modules, which reach it through exports by ordinal 1-9. None of
 * these operations needs the package to be initialized. */
#ifndef QVSL_MEMORY_H
#define QVSL_MEMORY_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

QVSL_MUST_USE
QVSDK_API qvsl_error_code qvsl_memory_initialize(void);                   /* ordinal 1 */
QVSL_MUST_USE
QVSDK_API qvsl_error_code qvsl_memory_shutdown(void);                     /* ordinal 2 */
QVSDK_API qvsl_error_code qvsl_memory_free(void* block);                  /* ordinal 3 */
QVSDK_API void* qvsl_memory_alloc(size_t size);                           /* ordinal 4 */
QVSDK_API void* qvsl_memory_realloc(void* block, size_t size);            /* ordinal 5 */
QVSDK_API void* qvsl_memory_memcpy(void* dest, const void* src, size_t count);  /* ordinal 6 */
QVSDK_API void* qvsl_memory_memmove(void* dest, const void* src, size_t count); /* ordinal 7 */
QVSDK_API void* qvsl_memory_memset(void* dest, int value, size_t count);        /* ordinal 8 */
QVSDK_API int16_t qvsl_memory_memcmp(const void* first, const void* second, size_t count); /* ordinal 9 */

/* The package's reference count (0: not initialized). */
uint32_t qvsl_memory_init_count(void);

/* Test seam: after `successes` more allocations succeed, every allocation and
 * growing reallocation fails until the seam is reset with a negative value. */
void qvsl_memory_fail_after(int32_t successes);

QVSDK_EXTERN_C_END

#endif
