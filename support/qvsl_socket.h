/* The socket package (package 4): blocking IPv4 TCP client sockets with
 * time-outs, and the address list of a host name. Every operation but
 * initialize and shutdown answers 0x90040007 while the package is not
 * initialized. Platform failures come back as package-4 codes: 0x90040084
 * time-out, 0x90040088 refused, 0x900401A0 reset or aborted, 0x90040004 other
 * I/O errors, 0x9004003E unknown (a host name that is not found included). */
#ifndef QVSL_SOCKET_H
#define QVSL_SOCKET_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

/* A connected socket: owned by the caller from connect to close. */
typedef struct qvsl_socket qvsl_socket;

/* 0 when the socket time-out argument asks for the default. */
#define QVSL_SOCKET_DEFAULT_TIMEOUT_MS 30000u

QVSL_MUST_USE qvsl_error_code qvsl_socket_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_socket_shutdown(void);
uint32_t qvsl_socket_init_count(void);

/* Connects to a host (dotted IPv4 text, else a name whose first address is
 * taken) and port. The out slot must hold NULL and receives the socket only
 * when the connection stands. 0x90040001 for a missing slot, a slot that holds
 * a socket, an empty host or port 0. The connect itself waits as long as the
 * system does. */
QVSL_MUST_USE qvsl_error_code qvsl_socket_connect(qvsl_socket** out_socket, const char* host, uint16_t port);
/* The same, giving up with 0x90040084 when the connection does not stand
 * within `timeout_ms` (0: the default of 30000 ms). */
QVSL_MUST_USE qvsl_error_code qvsl_socket_connect_timeout(qvsl_socket** out_socket, const char* host, uint16_t port,
                                                          uint32_t timeout_ms);

/* One send or receive, after waiting at most `timeout_ms` (0: 30000 ms) until
 * the socket is ready; 0x90040084 when it was not. The count (may be NULL) is
 * what the one call moved, possibly less than asked; a receive of 0 means the
 * peer has closed. 0x90040001 for a NULL socket, 0x90040082 for a socket that
 * holds no descriptor. The socket stays open after a failure. */
QVSL_MUST_USE qvsl_error_code qvsl_socket_send(qvsl_socket* socket, const void* data, uint32_t length,
                                               uint32_t* out_sent, uint32_t timeout_ms);
QVSL_MUST_USE qvsl_error_code qvsl_socket_recv(qvsl_socket* socket, void* buffer, uint32_t capacity,
                                               uint32_t* out_received, uint32_t timeout_ms);

/* Whether a receive would not block now (data, the peer's close or an error
 * waiting), without waiting. */
QVSL_MUST_USE qvsl_error_code qvsl_socket_readable(qvsl_socket* socket, uint8_t* out_readable);

/* Closes and frees the socket (NULL: nothing to do); the handle is gone even
 * when the platform's close fails, whose code is returned. */
QVSL_MUST_USE qvsl_error_code qvsl_socket_close(qvsl_socket* socket);

/* The host's IPv4 addresses as dotted texts joined by "," (a dotted host is
 * copied as it is, without a lookup). Free the text with qvsl_memory_free. */
QVSL_MUST_USE qvsl_error_code qvsl_socket_resolve_list(const char* host, char** out_text);

QVSDK_EXTERN_C_END

#endif
