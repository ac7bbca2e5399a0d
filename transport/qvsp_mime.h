/* The query protocol's header layer (package 22, "QVSP"): the request headers
 * of every protocol POST, the reading of the service's answer headers, and the
 * process-wide key record (the client's own key pair and the last key the
 * service offered).
 *
 * Key records never change once made: a new record replaces the current one,
 * and a replaced record lives on until its last reader drops its reference.
 * Codes: 0x90160001 a missing argument or a bad scheme option, 0x90160002 out
 * of memory, 0x90160007 a record without a key text; key generation passes
 * its codes through. */
#ifndef QVSP_MIME_H
#define QVSP_MIME_H

#include "qvsl_http.h"
#include "qvsl_stringmap.h"

QVSDK_EXTERN_C_BEGIN

#define QVSP_OPTION_CRYPT_TYPE "qvsp_option_crypt_type"
#define QVSP_OPTION_ENCRYP_CKSUM_TYPE "qvsp_option_encryp_cksum_type"
#define QVSP_OPTION_COMPRESS_CKSUM_TYPE "qvsp_option_compress_cksum_type"
#define QVSP_OPTION_CRYPT_3V1 "qvsp_option_crypt_3v1"
#define QVSP_OPTION_CRYPT_4V1 "qvsp_option_crypt_4v1"
#define QVSP_OPTION_CRYPT_4V2 "qvsp_option_crypt_4v2"
#define QVSP_OPTION_CRYPT_4V3 "qvsp_option_crypt_4v3"
#define QVSP_OPTION_CRYPT_4V4 "qvsp_option_crypt_4v4"

#define QVSP_HEADER_PROTOCOL "X-QV-Protocol"
#define QVSP_HEADER_COMPRESSION "X-QV-Compression"
#define QVSP_HEADER_ENCRYPTION "X-QV-Encryption"
#define QVSP_HEADER_ENCRYPTION_ACCEPT "X-QV-Encryption-Accept"

/* What one pass sends, or what came back. Every text is the descriptor's own
 * heap copy (free with qvsp_mime_info_free). */
typedef struct qvsp_mime_info {
    char* accept_type;
    uint32_t accept_version;
    char* accept_key;
    char* encryption_type;
    uint32_t encryption_version;
    char* encryption_key;
    char* private_key; /* never sent */
    char* encryption_cksum_type;
    char* encryption_cksum;
    char* compression_type;
    char* compression_cksum_type;
    char* compression_cksum;
} qvsp_mime_info;

/* One immutable key record; the count is changed atomically. */
typedef struct qvsp_key_record {
    uint32_t references;
    char* client_type;
    uint32_t client_version;
    char* client_public_key;
    char* client_private_key;
    char* service_key; /* null until the service offered one */
    char* service_type;
    uint32_t service_version;
} qvsp_key_record;

/* The key state's life, inside the protocol package's start-up and shut-down:
 * the key lock and a first record of a fresh pair for the scheme. */
QVSL_MUST_USE qvsl_error_code qvsp_mime_key_state_start(const char* scheme_type, uint32_t version);
void qvsp_mime_key_state_stop(void);
/* The current record with a reference for the caller (0x90160007 while the
 * key state is stopped), and the drop of such a reference. */
QVSL_MUST_USE qvsl_error_code qvsp_mime_key_record_acquire(qvsp_key_record** out_record);
void qvsp_mime_key_record_release(qvsp_key_record* record);

QVSL_MUST_USE qvsl_error_code qvsp_mime_select_crypt(qvsl_stringmap* options, const char** out_type,
                                                     uint32_t* out_version);
QVSL_MUST_USE qvsl_error_code qvsp_mime_prepare(qvsp_mime_info* info, qvsl_stringmap* options);
QVSL_MUST_USE qvsl_error_code qvsp_mime_set_request_headers(const qvsp_mime_info* info, uint8_t no_compression,
                                                            uint8_t no_encryption, qvsl_stringmap* headers);
/* Whatever the headers hold, 0; 0x90160002 when a text could not be copied. */
QVSL_MUST_USE qvsl_error_code qvsp_mime_parse_response_headers(qvsp_mime_info* info,
                                                               qvsl_http_connection* connection);
/* Reads one header value into the descriptor, as the response parse does
 * for the header of that name. */
QVSL_MUST_USE qvsl_error_code qvsp_mime_parse_header_value(qvsp_mime_info* info, const char* header,
                                                           const char* value);
/* Adopts the service's offer. An offer whose scheme, version or key text the
 * scheme would refuse is not adopted (0x90160001). */
QVSL_MUST_USE qvsl_error_code qvsp_mime_accept_key(const char* service_type, uint32_t version, const char* key);
void qvsp_mime_info_free(qvsp_mime_info* info);

QVSDK_EXTERN_C_END

#endif
