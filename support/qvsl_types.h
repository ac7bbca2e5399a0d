/* Result codes and package numbers shared by every package. */
#ifndef QVSL_TYPES_H
#define QVSL_TYPES_H

#include <stddef.h>
#include <stdint.h>

#include "qvsdk/qvsdk_api.h"

/* Bit 31: failure; bit 28: set in every non-zero code; bits 16-23: package;
 * bits 0-15: the code, which alone selects the message text. */
typedef uint32_t qvsl_error_code;

/* Marks an operation whose result code must not be dropped. A deliberate
 * discard is written "(void)call();" with a comment saying why. C++ gets the
 * standard attribute, which a cast to void silences; GCC's own attribute
 * ignores such a cast, so C callers see it only where C23 is there. */
#if defined(__cplusplus)
#define QVSL_MUST_USE [[nodiscard]]
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ > 201710L
#define QVSL_MUST_USE [[nodiscard]]
#else
#define QVSL_MUST_USE
#endif

#define QVSL_SUCCESS 0u
#define QVSL_ERROR_FLAG 0x80000000u
#define QVSL_NONZERO_FLAG 0x10000000u

#define QVSL_MAKE_ERROR(package, code) \
    (QVSL_ERROR_FLAG | QVSL_NONZERO_FLAG | (((uint32_t)(package) & 0xFFu) << 16) | ((uint32_t)(code) & 0xFFFFu))
#define QVSL_MAKE_WARNING(package, code) \
    (QVSL_NONZERO_FLAG | (((uint32_t)(package) & 0xFFu) << 16) | ((uint32_t)(code) & 0xFFFFu))

#define QVSL_IS_ERROR(code) (((code) & QVSL_ERROR_FLAG) != 0)
#define QVSL_CODE_PACKAGE(code) (((uint32_t)(code) >> 16) & 0xFFu)
#define QVSL_CODE_PART(code) ((uint32_t)(code) & 0xFFFFu)

/* The bare answers of the package life cycle: no flag bits, no package. */
#define QVSL_INIT_FAILED 10u
#define QVSL_NOT_INITIALIZED 7u

/* Code parts shared by all packages. */
enum qvsl_code_part {
    QVSL_CODE_INVALID_ARG = 0x001,
    QVSL_CODE_NO_MEMORY = 0x002,
    QVSL_CODE_NOT_FOUND = 0x003,
    QVSL_CODE_NOT_INITIALIZED = 0x007,
    QVSL_CODE_INVALID_FORMAT = 0x009,
    QVSL_CODE_INIT_FAILED = 0x00A,
    QVSL_CODE_UNSUPPORTED = 0x00B,
    QVSL_CODE_UNFATHOMABLE = 0x03D,
    QVSL_CODE_UNKNOWN = 0x03E,
    QVSL_CODE_TIMEOUT = 0x084,
    QVSL_CODE_INCORRECT_USAGE = 0x209,
    QVSL_CODE_TOO_MANY = 0x280,
    QVSL_CODE_NO_THREAD_RESOURCES = 0x282,
    QVSL_CODE_INVALID_HANDLE = 0x320,
    QVSL_CODE_WRONG_HANDLE_TYPE = 0x321,
    QVSL_CODE_INDEX_OUT_OF_RANGE = 0x361
};

/* Package numbers (bits 16-23 of a code). */
enum qvsl_package_id {
    QVSL_PKG_MEMORY = 1,
    QVSL_PKG_THREADS = 2,
    QVSL_PKG_FILESYSTEM = 3,
    QVSL_PKG_SOCKET = 4,
    QVSL_PKG_STRING = 5,
    QVSL_PKG_MD5 = 6,
    QVSL_PKG_COMPRESSION = 7,
    QVSL_PKG_LOGGING = 8,
    QVSL_PKG_RANDOM = 10,
    QVSL_PKG_MICROXML = 12,
    QVSL_PKG_DATATYPES = 13,
    QVSL_PKG_ENCRYPTION = 14,
    QVSL_PKG_UTILITY = 15,
    QVSL_PKG_DATAENCODE = 16,
    QVSL_PKG_HDO = 17,
    QVSL_PKG_HTTP = 20,
    QVSL_PKG_CDS = 21,
    QVSL_PKG_QVSP = 22,
    QVSL_PKG_LISTS = 23,
    QVSL_PKG_TIME = 28,
    QVSL_PKG_PROCESS = 30,
    QVSL_PKG_ATOMIC = 31,
    QVSL_PKG_SDKMGR = 128
};

#endif
