/* The envelope schemes' table and what the schemes share: the per-call
 * context, the table rows with their twelve operations, the scheme table's
 * life cycle, the error-text formatter, hex conversion, and the reader of the
 * 36-byte "XQVC" text header that qv-crypt-2, -3 and -4 put in front of every
 * envelope:
 *
 *    0  "XQVC"
 *    4  header size "0024"
 *    8  version word: bits 0-7 header format 1, 8-11 key version, 12-15 scheme
 *   12  "0000"
 *   16  length of the session-key field after the header
 *   20  IV length "0010"
 *   24  plain-data length, eight digits
 *   32  hash length "0010"
 *
 * Numbers are lower-case hex, zero-padded. The schemes answer errno-style
 * numbers (0, 5 digest or tag mismatch, 12, 22, 34); the dispatcher
 * (qvsl_crypt.h) maps them to result codes. */
#ifndef QCRYPT_ALGORITHMS_H
#define QCRYPT_ALGORITHMS_H

#include <stddef.h>
#include <stdint.h>

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

/* Initialization flags of the table and of each scheme. */
#define QCRYPT_FLAG_DEBUG 0x001u      /* traces to the standard error stream */
#define QCRYPT_FLAG_TEST_MODE 0x100u  /* fixed session key, IV and DH private text */
#define QCRYPT_FLAG_FROM_TABLE 0x200u /* the call comes from the table's initialize */

/* The schemes' errno-style answers. */
#define QCRYPT_OK 0
#define QCRYPT_EIO 5
#define QCRYPT_ENOMEM 12
#define QCRYPT_EINVAL 22
#define QCRYPT_ERANGE 34

#define QV_ASYMHDR_MAGIC "XQVC"
#define QV_ASYMHDR_HDRSZ 36u
#define QV_ASYMHDR_HDRVER 1u

/* No scheme seals or opens more plain data than this. */
#define QCRYPT_MAX_DATA 26214400u
#define QCRYPT_SESSION_KEY_CAPACITY 208u
/* The largest key a scheme holds in a key buffer (qv-crypt-3's private key). */
#define QCRYPT_KEY_CAPACITY 210u

/* The per-call context of a scheme operation. */
typedef struct qcrypt_context {
    const char* name;     /* set by the scheme's entry when empty */
    uint32_t key_version; /* set together with the name */
    uint32_t key_state;   /* 1 imported, 3 sealed, 4 opened, 5 exported */
    unsigned char session_key[QCRYPT_SESSION_KEY_CAPACITY];
    uint32_t session_key_size;
    char* error_buffer;         /* may be null */
    uint32_t error_buffer_size; /* 0: no error text is written */
} qcrypt_context;

/* A key read from a key text: its bytes and their count. */
typedef struct qcrypt_key_buffer {
    uint32_t size;
    unsigned char bytes[QCRYPT_KEY_CAPACITY];
} qcrypt_key_buffer;

typedef void* (*qcrypt_alloc_fn)(size_t size);
typedef qvsl_error_code (*qcrypt_free_fn)(void* block);

/* The entries the dispatcher calls: key text, its length, input, its length,
 * the output block and length (both 0 on entry: the entry allocates), the
 * allocate and free functions, the key version and the context. */
typedef int (*qcrypt_crypt_op)(const char* key, uint32_t key_size, const unsigned char* in, uint32_t in_size,
                               unsigned char** out, uint32_t* out_size, qcrypt_alloc_fn alloc, qcrypt_free_fn free_fn,
                               uint32_t key_version, qcrypt_context* context);
typedef int (*qcrypt_init_op)(uint32_t flags, uint32_t argument);
typedef void (*qcrypt_shutdown_op)(void);
/* type 0 private, 1 public */
typedef int (*qcrypt_import_op)(uint32_t type, const char* text, uint32_t length, qcrypt_key_buffer* key,
                                qcrypt_context* context, uint32_t key_version);
/* *length is in and out: the digits expected, then written. */
typedef int (*qcrypt_export_op)(uint32_t type, const qcrypt_key_buffer* key, char* text, uint32_t* length,
                                qcrypt_context* context, uint32_t key_version);
/* Writes zero-terminated key texts into blocks of key length + 1 digits. */
typedef int (*qcrypt_genkey_op)(char* public_out, char* private_out, uint32_t key_version);
typedef uint32_t (*qcrypt_key_length_op)(uint32_t type, uint32_t key_version);
typedef uint32_t (*qcrypt_envelope_size_op)(uint32_t data_size);
typedef uint32_t (*qcrypt_data_size_op)(const unsigned char* envelope, uint32_t length);

/* One row of the scheme table. */
typedef struct qcrypt_algorithm {
    const char* name;
    uint32_t one; /* 1 in every row */
    uint32_t number;
    uint32_t* debug; /* nonzero: the scheme traces to the standard error stream */
    qcrypt_init_op initialize;
    qcrypt_shutdown_op shutdown;
    qcrypt_crypt_op encrypt;
    qcrypt_crypt_op decrypt;
    qcrypt_crypt_op encrypt_alternate;
    qcrypt_crypt_op decrypt_alternate;
    qcrypt_import_op import_key;
    qcrypt_export_op export_key;
    qcrypt_genkey_op generate_key;
    qcrypt_key_length_op key_length;
    qcrypt_envelope_size_op envelope_size;
    qcrypt_data_size_op data_size;
} qcrypt_algorithm;

/* qv-crypt-1 to qv-crypt-4, ended by an all-zero row. */
extern const qcrypt_algorithm qcrypt_algorithms[];

/* Registers the generator and MD5 with LibTomCrypt, sets test mode to bit 8
 * of flags and initializes every scheme: 0 or 5. Test mode is set only here
 * (a scheme's own initialize leaves it as it is); whoever sets it clears it
 * again. */
QVSL_MUST_USE int qcrypt_algorithms_initialize(uint32_t flags, uint32_t argument);
void qcrypt_algorithms_shutdown(void);
/* The first row of that algorithm number, or null. */
const qcrypt_algorithm* qcrypt_algorithm_find(uint32_t number);

/* Writes "file:line function() " and the message into the context's error
 * buffer (bounded by its size); with a size but no buffer, to the standard
 * error stream. Nothing without a context or with a size of 0. Answers 0. */
int qcrypt_error_text(const char* file, int line, const char* function, qcrypt_context* context, const char* format,
                      ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 5, 6)))
#endif
    ;

/* Reads count (0-8) hex digits, most significant first: 0, 34 for a count
 * outside 0-8, 22 at a character that is not a hex digit (out unchanged). */
QVSL_MUST_USE int qcrypt_hex_to_u32(const char* text, int count, uint32_t* out);
/* Writes the low 4 x count bits of value as count lower-case digits, without
 * terminator: 0, or 34 for a count above 8. */
QVSL_MUST_USE int qcrypt_u32_to_hex(uint32_t value, int count, char* out);
/* Hex text of at most the first 1,023 bytes, in one buffer that the next
 * call overwrites: for traces only, never for key material. */
const char* qcrypt_hex_dump(const unsigned char* bytes, uint32_t count);
/* Reads the header's scheme and key version: 0, or 22 with a text in the
 * context. header must hold QV_ASYMHDR_HDRSZ bytes. */
QVSL_MUST_USE int qcrypt_header_parse(qcrypt_context* context, const unsigned char* header,
                                      const qcrypt_algorithm** row_out, uint32_t* key_version_out);

/* Process-wide state the schemes share. */
int qcrypt_md5_index(void);
int qcrypt_test_mode(void);

QVSDK_EXTERN_C_END

#endif
