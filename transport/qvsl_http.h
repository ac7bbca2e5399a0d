/* The HTTP package (package 20): the HTTP/1.1 client under the query-protocol
 * and content-service clients. One connection object per client operation;
 * the open transport connection is reused for the next request to the same
 * host and port (or for any request through a proxy), after the rest of the
 * previous response (head and body) has been read; a rest above 64 KiB, a
 * failed read or a POST body not written whole closes it instead. The bytes go through a replaceable transport
 * table (qvsl_http_provider.h), the socket transport by default. A
 * package-wide host-name cache hands out a host's addresses in turn and skips
 * addresses whose connect failed.
 *
 * Every operation answers 0x90140007 while the package is not initialized.
 * Codes of its own: 0x90140001 a missing or bad argument (a URL without host,
 * a port above 65535, a host above 255 characters, a host, target or header
 * holding a control byte or a blank, a scheme other than http without a
 * proxy, an incomplete table, a resolved address above 299 characters),
 * 0x90140002 out of memory. URLs in log lines show a "user:password@" part
 * masked. Everything else
 * comes from the transport. */
#ifndef QVSL_HTTP_H
#define QVSL_HTTP_H

#include "qvsl_http_provider.h"
#include "qvsl_stringmap.h"

QVSDK_EXTERN_C_BEGIN

typedef struct qvsl_http_connection qvsl_http_connection;

/* Addresses one connect call tries at most. */
#define QVSL_HTTP_CONNECT_ATTEMPTS 8u

QVSL_MUST_USE qvsl_error_code qvsl_http_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_http_shutdown(void);
uint32_t qvsl_http_init_count(void);

/* Installs a copy of the table (slots 0-6 required; 7 may be NULL), or brings
 * the default back for NULL. Connections keep the table they were made with. */
QVSL_MUST_USE qvsl_error_code qvsl_http_set_provider(const qvsl_http_provider* table);

/* A new connection; the proxy URL may be NULL or empty; a time-out of 0 is
 * 30000 ms. No transport connection is opened yet. */
QVSL_MUST_USE qvsl_error_code qvsl_http_connection_create(qvsl_http_connection** out_connection,
                                                          const char* proxy_url, uint32_t timeout_ms);
/* The Basic credential sent to the proxy (never to a server, never logged). */
QVSL_MUST_USE qvsl_error_code qvsl_http_set_proxy_credentials(qvsl_http_connection* connection,
                                                              const char* user_name, const char* password);

/* Sends a GET, or the head of a POST whose `body_length` bytes follow through
 * qvsl_http_write. Extra headers (may be NULL) go in their insertion order. */
QVSL_MUST_USE qvsl_error_code qvsl_http_get(qvsl_http_connection* connection, qvsl_stringmap* headers,
                                            const char* url);
QVSL_MUST_USE qvsl_error_code qvsl_http_post(qvsl_http_connection* connection, qvsl_stringmap* headers,
                                             uint32_t body_length, const char* url);
QVSL_MUST_USE qvsl_error_code qvsl_http_write(qvsl_http_connection* connection, const void* data,
                                              uint32_t length);

/* The response (its head is read first when it is not in yet). Texts belong to
 * the transport connection until the next request. */
QVSL_MUST_USE qvsl_error_code qvsl_http_get_status(qvsl_http_connection* connection, const char** out_version,
                                                   int32_t* out_status, const char** out_reason);
QVSL_MUST_USE qvsl_error_code qvsl_http_get_header(qvsl_http_connection* connection, const char* name,
                                                   const char** out_value);
/* Body bytes, at most the capacity; a count of 0 at the end of the body. */
QVSL_MUST_USE qvsl_error_code qvsl_http_read(qvsl_http_connection* connection, void* buffer, uint32_t capacity,
                                             uint32_t* out_count);

/* Closes and frees; NULL succeeds. */
QVSL_MUST_USE qvsl_error_code qvsl_http_connection_release(qvsl_http_connection* connection);

QVSDK_EXTERN_C_END

#endif
