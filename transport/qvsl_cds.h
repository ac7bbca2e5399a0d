/* The content-service client (package 21, "CDS"): fetches one content item
 * (class, id and tag, with extra query parameters) over HTTP GET, with
 * retries, redirects, progress reports and an abort through the owner's
 * status callback, and decodes payloads that arrive in the data-encode
 * envelope.
 *
 * Every operation answers 0x90150007 while the package is not initialized.
 * A 4xx answer is the warning 0x10150003: a missing item, not a failure. */
#ifndef QVSL_CDS_H
#define QVSL_CDS_H

#include "qvsl_hdo.h"
#include "qvsl_qvsp.h"
#include "qvsl_stringmap.h"

QVSDK_EXTERN_C_BEGIN

typedef struct qvsl_cds_handle qvsl_cds_handle;

#define QVSL_CDS_OVERRIDE_HOST "qvsl_cds_override_host"
#define QVSL_CDS_NETWORK_LOADBALANCE "qvsl_cds_network_loadbalance"
#define QVSL_CDS_PROXY_HOST_INFO "qvsl_cds_proxy_host_info"
#define QVSL_CDS_PROXY_USER "qvsl_cds_proxy_user"
#define QVSL_CDS_PROXY_PASS "qvsl_cds_proxy_pass"
#define QVSL_CDS_TRANSFER_TIMEOUT "qvsl_cds_transfer_timeout"
#define QVSL_CDS_CHUNK_SIZE "qvsl_cds_chunk_size"
#define QVSL_CDS_MAX_REDIRECTS "qvsl_cds_max_redirects"
#define QVSL_CDS_MAX_RETRIES "qvsl_cds_max_retries"
/* The largest body taken, in bytes (default 26214400); a longer announced
 * length is refused before anything is allocated. */
#define QVSL_CDS_MAX_CONTENT_LENGTH "qvsl_cds_max_content_length"

enum qvsl_cds_state {
    QVSL_CDS_STATE_CREATED = 1,
    QVSL_CDS_STATE_ATTEMPT = 2,
    QVSL_CDS_STATE_REDIRECT = 3,
    QVSL_CDS_STATE_GET = 4,
    QVSL_CDS_STATE_SENT = 5,
    QVSL_CDS_STATE_HEAD = 6,
    QVSL_CDS_STATE_BODY_PIECE = 7,
    QVSL_CDS_STATE_FETCHED = 8,
    QVSL_CDS_STATE_RELEASE = 9
};

#define QVSL_CDS_ERROR_INVALID_ARG 0x90150001u
#define QVSL_CDS_ERROR_NO_MEMORY 0x90150002u
#define QVSL_CDS_WARNING_NOT_FOUND 0x10150003u
#define QVSL_CDS_ERROR_IO 0x90150004u
#define QVSL_CDS_ERROR_NOT_INITIALIZED 0x90150007u
#define QVSL_CDS_ERROR_SERVER 0x90150086u
#define QVSL_CDS_ERROR_BAD_RESPONSE 0x90150089u
#define QVSL_CDS_ERROR_MOVED 0x9015008Au
#define QVSL_CDS_ERROR_TOO_MANY_REDIRECTS 0x90150164u
#define QVSL_CDS_ERROR_ABORTED 0x901501A0u
#define QVSL_CDS_ERROR_WRONG_HANDLE 0x90150321u

#define QVSL_CDS_PAYLOAD_KEY_SIZE 1024u

QVSL_MUST_USE qvsl_error_code qvsl_cds_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_cds_shutdown(void);
uint32_t qvsl_cds_init_count(void);

QVSL_MUST_USE qvsl_error_code qvsl_cds_create(qvsl_cds_handle** out_handle, hdo_node* request, const char* client_id,
                                              qvsl_qvsp_status_fn callback, void* callback_data,
                                              qvsl_stringmap* options);
/* *out_data holds *out_size bytes and a zero (free with qvsl_cds_free_data). */
QVSL_MUST_USE qvsl_error_code qvsl_cds_fetch(qvsl_cds_handle* handle, hdo_node* status, void** out_data,
                                             uint32_t* out_size);
QVSL_MUST_USE qvsl_error_code qvsl_cds_release(qvsl_cds_handle* handle);
qvsl_error_code qvsl_cds_free_data(void* data);
QVSL_MUST_USE qvsl_error_code qvsl_cds_decode_payload(const void* data, uint32_t size, void** in_out_data,
                                                      uint32_t* in_out_size);

/* The URL the handle fetches (borrowed from the handle). */
QVSL_MUST_USE qvsl_error_code qvsl_cds_url(qvsl_cds_handle* handle, const char** out_url);
/* The payload key block (QVSL_CDS_PAYLOAD_KEY_SIZE bytes), for the peers that
 * encode payloads. */
const uint8_t* _qvsl_cds_payload_key(void);

QVSDK_EXTERN_C_END

#endif
