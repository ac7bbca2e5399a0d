/* The default HTTP transport (package 20): the eight slots of the transport
 * table over the socket package. It writes the request line and head, reads
 * the response head up to its blank line into a header map, and reads bodies
 * by Content-Length or in chunks. A response with neither has an empty body;
 * so has every 1xx, 204 and 304 response, whatever its headers say.
 *
 * The client never pipelines, so nothing that arrived before a request went
 * out is its answer: a kept socket with bytes buffered or waiting, whose last
 * response was not read to its end, whose response had no framing (no
 * Content-Length, or a Transfer-Encoding other than "chunked"), or whose
 * response was an interim 1xx one (its final answer is still to come) is
 * closed and opened afresh before the next request. A kept socket that the
 * peer resets as the request goes out, or closes or resets before any byte
 * of the answer, has lost the connection (0x90140004). Only a GET on a kept
 * socket that went out whole and whose answer failed before its first byte
 * (other than by a time-out: the peer has the request) is sent once more, on
 * a fresh socket; any other request is left to the caller to send again.
 *
 * Codes: 0x90140001 missing connection, address, port or out pointer;
 * 0x90140002 out of memory; 0x90140089 a broken response (a head cut off or
 * above 64 KiB, a status line without a blank, a header line without ":", a
 * bad or contradicting Content-Length, a bad chunk-size line, and any read
 * after a failed one: the stream is lost); 0x90140004 a body that ends before
 * its Content-Length or its last chunk, or a kept socket closed or reset
 * before any byte of its answer; socket codes of package 4 pass through. */
#ifndef QVSL_HTTP_IMPL_H
#define QVSL_HTTP_IMPL_H

#include "qvsl_http_provider.h"

QVSDK_EXTERN_C_BEGIN

/* The largest response head the transport takes. */
#define QVSL_HTTP_IMPL_HEAD_LIMIT 65536u

typedef struct qvsl_http_impl_connection qvsl_http_impl_connection;

QVSL_MUST_USE qvsl_error_code qvsl_http_impl_connect(void** out_connection, const char* address, uint16_t port,
                                                     uint8_t through_proxy, uint32_t timeout_ms);
QVSL_MUST_USE qvsl_error_code qvsl_http_impl_disconnect(void* connection);
QVSL_MUST_USE qvsl_error_code qvsl_http_impl_send_request(void* connection, const char* method, const char* head,
                                                          const char* target, uint32_t body_length);
QVSL_MUST_USE qvsl_error_code qvsl_http_impl_send_body(void* connection, const void* data, uint32_t length);
QVSL_MUST_USE qvsl_error_code qvsl_http_impl_get_status(void* connection, const char** out_version,
                                                        int32_t* out_status, const char** out_reason);
QVSL_MUST_USE qvsl_error_code qvsl_http_impl_get_header(void* connection, const char* name, const char** out_value);
QVSL_MUST_USE qvsl_error_code qvsl_http_impl_read(void* connection, void* buffer, uint32_t capacity,
                                                  uint32_t* out_count);
QVSL_MUST_USE qvsl_error_code qvsl_http_impl_resolve(const char* host, char* out_buffer, uint32_t capacity);

/* The table of the eight slots above. */
const qvsl_http_provider* qvsl_http_impl_provider(void);

QVSDK_EXTERN_C_END

#endif
