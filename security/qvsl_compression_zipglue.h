/* The "qv-zip" buffer over zlib: writer and reader behind the compression
 * package's dispatcher, which checks the arguments and the life cycle. */
#ifndef QVSL_COMPRESSION_ZIPGLUE_H
#define QVSL_COMPRESSION_ZIPGLUE_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

/* Bytes of the size prefix: "%08x", no terminator. */
#define QVSL_ZIP_PREFIX_SIZE 8u
/* The reader refuses a declared size above this many times the buffer's
 * length: deflate's own ceiling (258 bytes from one 2-bit code, about
 * 1032:1), so everything a deflater writes is read, and nothing much larger
 * is ever allocated for a small buffer. */
#define QVSL_ZIP_MAX_RATIO 1032u

/* Deflates size bytes (size > 0) at level 1 into a new "qv-zip" buffer. */
QVSL_MUST_USE
qvsl_error_code qvsl_compression_zip_compress(const uint8_t* data, uint32_t size, uint8_t** out,
                                              uint32_t* out_size);
/* Inflates a "qv-zip" buffer into a new block of its declared size plus a
 * zero byte; *out_size is the inflated length, which may be less than the
 * declared size. */
QVSL_MUST_USE
qvsl_error_code qvsl_compression_zip_decompress(const uint8_t* data, uint32_t size, uint8_t** out,
                                                uint32_t* out_size);

QVSDK_EXTERN_C_END

#endif
