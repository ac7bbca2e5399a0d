/* The compression package (package 7): whole buffers compressed and
 * decompressed under a named compression type. The one type is "qv-zip": the
 * plain size as eight lower-case hex digits, then a zlib stream deflated at
 * level 1. */
#ifndef QVSL_COMPRESSION_H
#define QVSL_COMPRESSION_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

#define QVSL_COMPRESSION_TYPE_ZIP "qv-zip"

/* Holds the memory, string and time packages. */
QVSL_MUST_USE qvsl_error_code qvsl_compression_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_compression_shutdown(void);
uint32_t qvsl_compression_init_count(void);

/* The type is matched without ASCII case. On success *out is a block of the
 * memory package (free it with qvsl_memory_free) and *out_size its stated
 * length; a zero byte follows the stated length inside the block. On failure
 * out and out_size are left as they were. Both fail with 0x90070001 for NULL
 * data, out or out_size, a size of 0 or an empty type, and with 0x90070240
 * for a type other than "qv-zip". */
QVSL_MUST_USE
qvsl_error_code qvsl_compression_compress(const char* type, const void* data, uint32_t size, void** out,
                                          uint32_t* out_size);
QVSL_MUST_USE
qvsl_error_code qvsl_compression_decompress(const char* type, const void* data, uint32_t size, void** out,
                                            uint32_t* out_size);

QVSDK_EXTERN_C_END

#endif
