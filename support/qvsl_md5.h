/* The MD5 package (package 6): the MD5 message digest (RFC 1321) with its
 * hexadecimal text. The caller owns the context, usually on its stack. No
 * operation looks at the package's reference count. */
#ifndef QVSL_MD5_H
#define QVSL_MD5_H

#include <stdbool.h>

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

#define QVSL_MD5_DIGEST_SIZE 16
#define QVSL_MD5_HEX_SIZE 33 /* 32 digits and a terminator */

typedef struct qvsl_md5_context {
    uint32_t count[2]; /* bits hashed so far: low word, high word */
    uint32_t state[4];
    uint8_t buffer[64]; /* the block being filled */
    uint8_t digest[QVSL_MD5_DIGEST_SIZE]; /* filled by qvsl_md5_final */
    char hex[QVSL_MD5_HEX_SIZE];          /* the digest in lower-case hex, by qvsl_md5_final */
} qvsl_md5_context;

QVSL_MUST_USE qvsl_error_code qvsl_md5_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_md5_shutdown(void);

/* Each answers 0x90060001 (reported) for a NULL context. */
QVSL_MUST_USE qvsl_error_code qvsl_md5_init(qvsl_md5_context* context);
/* Size 0 adds nothing (data may then be NULL); NULL data with a size above 0
 * is 0x90060001. */
QVSL_MUST_USE qvsl_error_code qvsl_md5_update(qvsl_md5_context* context, const void* data, size_t size);
/* Pads, then stores the digest and its text in the context. Start again with
 * qvsl_md5_init before the next message. */
QVSL_MUST_USE qvsl_error_code qvsl_md5_final(qvsl_md5_context* context);

/* True when the text is optional leading bytes 0x01-0x20, then 1 to 32 hex
 * digits (either case), then only bytes 0x01-0x20; false otherwise (NULL
 * included). */
bool qvsl_md5_is_hex(const char* text);

QVSDK_EXTERN_C_END

#endif
