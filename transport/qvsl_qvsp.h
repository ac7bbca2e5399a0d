/* The query-protocol client (package 22, "QVSP"): a connection collects
 * REQUEST elements under its REQUESTS envelope, executes them in one
 * transaction (rendered, compressed with qv-zip, sealed for the service's
 * key, posted, and the answer opened, checked and parsed), and hands out each
 * RESPONSE by the IDENT of its request.
 *
 * A transaction makes up to three passes: a keyless one that only learns the
 * service's key (the first of a process, with encryption on), a keyed one,
 * and one more keyed pass when the service asks for a retry. Failed POSTs with
 * a time-out, I/O or connection-shortage code are tried again up to the
 * max-retries option.
 *
 * Every operation answers 0x90160007 while the package is not initialized;
 * those that take a connection 0x90160001 for null and 0x90160321 for another
 * object. The status callback runs on the calling thread with the
 * connection's lock held; one connection runs one transaction at a time. */
#ifndef QVSL_QVSP_H
#define QVSL_QVSP_H

#include "qvsl_hdo.h"
#include "qvsl_stringmap.h"

QVSDK_EXTERN_C_BEGIN

typedef struct qvsl_qvsp_connection qvsl_qvsp_connection;

/* (callback data, state, current, total, out abort byte): 1 in the byte aborts. */
typedef void (*qvsl_qvsp_status_fn)(void* data, uint32_t state, uint32_t current, uint32_t total, uint8_t* abort);

#define QVSP_OPTION_OVERRIDE_URL "qvsp_option_override_url"
#define QVSP_NETWORK_LOADBALANCE "qvsp_network_loadbalance"
#define QVSP_OPTION_PROXY_HOST "qvsp_option_proxy_host"
#define QVSP_OPTION_PROXY_USER "qvsp_option_proxy_user"
#define QVSP_OPTION_PROXY_PASS "qvsp_option_proxy_pass"
#define QVSP_OPTION_TIMEOUT "qvsp_option_timeout"
#define QVSP_OPTION_MAX_RETRIES "qvsp_option_max_retries"
#define QVSP_OPTION_NO_COMPRESSION "qvsp_option_no_compression"
#define QVSP_OPTION_NO_ENCRYPTION "qvsp_option_no_encryption"
#define QVSP_OPTION_CHUNK_SIZE "qvsp_option_chunk_size"
#define QVSP_OPTION_MAX_REDIRECTS "qvsp_option_max_redirects"
#define QVSP_OPTION_TRANSACTION_LOG_DIR "qvsp_option_transaction_log_dir"

/* Progress states. */
enum qvsl_qvsp_state {
    QVSP_STATE_CREATED = 1,
    QVSP_STATE_REQUEST_ADD = 2,
    QVSP_STATE_PASS = 3,
    QVSP_STATE_TRANSACTION = 4,
    QVSP_STATE_REDIRECT = 5,
    QVSP_STATE_POST = 6,
    QVSP_STATE_BODY_WRITTEN_PIECE = 7,
    QVSP_STATE_BODY_WRITTEN = 8,
    QVSP_STATE_HEAD_READ = 9,
    QVSP_STATE_BODY_READ_PIECE = 10,
    QVSP_STATE_KEY_UPDATE = 11,
    QVSP_STATE_DONE = 12,
    QVSP_STATE_RESPONSE_FETCH = 13,
    QVSP_STATE_RELEASE = 14
};

#define QVSP_ERROR_INVALID_ARG 0x90160001u
#define QVSP_ERROR_NO_MEMORY 0x90160002u
#define QVSP_ERROR_NOT_FOUND 0x90160003u
#define QVSP_ERROR_IO 0x90160004u
#define QVSP_ERROR_NOT_INITIALIZED 0x90160007u
#define QVSP_ERROR_NO_KEY 0x9016003Du
#define QVSP_ERROR_CLIENT_STATUS 0x90160085u
#define QVSP_ERROR_SERVER_STATUS 0x90160086u
#define QVSP_ERROR_BAD_RESPONSE 0x90160089u
#define QVSP_ERROR_MOVED 0x9016008Au
#define QVSP_ERROR_WRONG_ACCEPT_KEY 0x90160160u
#define QVSP_ERROR_SERVER 0x90160162u
#define QVSP_ERROR_WRONG_ACCEPT_TYPE 0x90160163u
#define QVSP_ERROR_TOO_MANY_REDIRECTS 0x90160164u
#define QVSP_ERROR_INVALID_USER_ID 0x90160166u
#define QVSP_ERROR_QUOTA 0x90160167u
#define QVSP_ERROR_ABORTED 0x901601A0u
#define QVSP_ERROR_ENCRYPTION_CKSUM 0x90160200u
#define QVSP_ERROR_COMPRESSION_CKSUM 0x90160201u
#define QVSP_ERROR_COMMAND 0x90160202u
#define QVSP_ERROR_UNKNOWN_CODE 0x90160206u
#define QVSP_ERROR_CLIENT 0x90160207u
#define QVSP_ERROR_GENERAL 0x90160208u
#define QVSP_ERROR_WRONG_HANDLE 0x90160321u

QVSL_MUST_USE qvsl_error_code qvsl_qvsp_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_qvsp_shutdown(void);
uint32_t qvsl_qvsp_init_count(void);

QVSL_MUST_USE qvsl_error_code qvsl_qvsp_create(qvsl_qvsp_connection** out_connection, const char* client_id,
                                               qvsl_qvsp_status_fn callback, void* callback_data,
                                               qvsl_stringmap* options);
QVSL_MUST_USE qvsl_error_code qvsl_qvsp_release(qvsl_qvsp_connection* connection);

QVSL_MUST_USE qvsl_error_code qvsl_qvsp_request_add(qvsl_qvsp_connection* connection, hdo_node* request,
                                                    const char* host_word, uint8_t exclusive);
QVSL_MUST_USE qvsl_error_code qvsl_qvsp_request_add_with_ident(qvsl_qvsp_connection* connection, hdo_node* request,
                                                               const char* ident, const char* host_word,
                                                               uint8_t exclusive);
QVSL_MUST_USE qvsl_error_code qvsl_qvsp_request_find(qvsl_qvsp_connection* connection, const char* ident,
                                                     hdo_node** out_node);
QVSL_MUST_USE qvsl_error_code qvsl_qvsp_request_remove(qvsl_qvsp_connection* connection, const char* ident,
                                                       hdo_node** out_node);
QVSL_MUST_USE qvsl_error_code qvsl_qvsp_set_format(qvsl_qvsp_connection* connection, const char* language,
                                                   const char* encoding);
/* Texts borrowed from the request tree (null when missing). */
QVSL_MUST_USE qvsl_error_code qvsl_qvsp_get_format(qvsl_qvsp_connection* connection, const char** out_language,
                                                   const char** out_encoding);

QVSL_MUST_USE qvsl_error_code qvsl_qvsp_execute(qvsl_qvsp_connection* connection, hdo_node* status);

QVSL_MUST_USE qvsl_error_code qvsl_qvsp_response_find(qvsl_qvsp_connection* connection, const char* ident,
                                                      hdo_node** out_node);
QVSL_MUST_USE qvsl_error_code qvsl_qvsp_response_get(qvsl_qvsp_connection* connection, hdo_node* request,
                                                     hdo_node** out_node);
QVSL_MUST_USE qvsl_error_code qvsl_qvsp_response_status(hdo_node* response, int32_t* out_code);

/* The host words and the service URL the connection would post to now; the
 * URL is a new text (free with qvsl_memory_free). */
QVSL_MUST_USE qvsl_error_code qvsl_qvsp_host_words(qvsl_qvsp_connection* connection, const char** out_words);
QVSL_MUST_USE qvsl_error_code qvsl_qvsp_service_url(qvsl_qvsp_connection* connection, char** out_url);

QVSDK_EXTERN_C_END

#endif
