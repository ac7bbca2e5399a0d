/* The HTTP transport table `_qvsdk_http_provider_interface`: the eight
 * operations through which the HTTP client reaches the network. The default
 * is the socket transport (qvsl_http_impl.h); a sibling module may register
 * its own. A transport connection is the transport's opaque handle. */
#ifndef QVSL_HTTP_PROVIDER_H
#define QVSL_HTTP_PROVIDER_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

/* The name under which sibling modules register a table. */
#define QVSL_HTTP_PROVIDER_INTERFACE "_qvsdk_http_provider_interface"

typedef struct qvsl_http_provider {
    /* 0: opens a connection; stores it in the out slot only on success. */
    qvsl_error_code (*connect)(void** out_connection, const char* address, uint16_t port, uint8_t through_proxy,
                               uint32_t timeout_ms);
    /* 1: closes and frees; NULL does nothing. */
    qvsl_error_code (*disconnect)(void* connection);
    /* 2: sends the request line and the head; a body length of 0 also reads
     * the response head. */
    qvsl_error_code (*send_request)(void* connection, const char* method, const char* head, const char* target,
                                    uint32_t body_length);
    /* 3: sends body bytes; NULL and 0 end the request and read the response head. */
    qvsl_error_code (*send_body)(void* connection, const void* data, uint32_t length);
    /* 4: the status line; the texts stay the connection's. */
    qvsl_error_code (*get_status)(void* connection, const char** out_version, int32_t* out_status,
                                  const char** out_reason);
    /* 5: a response header's value (the name without case); missing: not found. */
    qvsl_error_code (*get_header)(void* connection, const char* name, const char** out_value);
    /* 6: body bytes, at most the capacity; a count of 0 at the end of the body. */
    qvsl_error_code (*read)(void* connection, void* buffer, uint32_t capacity, uint32_t* out_count);
    /* 7 (optional): the host's addresses as dotted texts joined by ",". */
    qvsl_error_code (*resolve)(const char* host, char* out_buffer, uint32_t capacity);
} qvsl_http_provider;

QVSDK_EXTERN_C_END

#endif
