/* The Utility package (package 15): small helpers that report in it, the
 * package's life cycle with its lock, and the checksum-type text. Tag ids
 * (qvsl_tagid.h) and Base64 (qvsl_base64.h) also report in it. */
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
QVSL_MUST_USE
qvsl_error_code qvsl_sort(void* base, uint32_t count, uint32_t element_size, qvsl_sort_compare_fn compare,
                          void* context);

/* ---- The package ------------------------------------------------------------
 * The first initialize starts the memory and string packages and creates the
 * utility lock; the last shutdown deletes the lock and stops them. */
QVSL_MUST_USE qvsl_error_code qvsl_utils_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_utils_shutdown(void);
uint32_t qvsl_utils_init_count(void);

/* A new text naming the checksum type (free with qvsl_memory_free):
 * "checksum type qv-crc32" for a NULL, empty or "qv-crc32" type name,
 * "checksum type qv-md5" for "qv-md5" (names compared without case), and
 * "unknown checksum type" for any other. The data are required (with a size
 * above 0) but not read. 0x900F0007 when the package is not initialized,
 * 0x900F0001 for a missing argument, 0x900F0002 without memory. */
QVSL_MUST_USE
qvsl_error_code qvsl_utils_checksum_type(const char* type_name, const void* data, uint32_t size, char** out_text);

QVSDK_EXTERN_C_END

#ifdef __cplusplus
struct qvsl_thread_critsec;

namespace qvsl {

// The utility lock; it exists while the package is initialized.
qvsl_thread_critsec* utility_lock();

}  // namespace qvsl
#endif

#endif
