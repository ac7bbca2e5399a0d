// URL parsing for the HTTP client: the host, port and path of a request or
// proxy URL, and the URL as a log line may show it. Internal: C++ only.
#ifndef QVSL_HTTP_URL_H
#define QVSL_HTTP_URL_H

#include <cstddef>
#include <cstdint>

#include "qvsl_types.h"

namespace qvsl::http {

inline constexpr size_t kHostSize = 256;  // 255 characters and the terminator

struct parsed_url {
    char host[kHostSize];
    uint16_t port;
    const char* path;  // into the URL; "/" when it has none
    bool has_scheme;
    bool scheme_is_http;
};

// Host (trimmed, at most 255 characters, no control byte or blank inside),
// port (80 without one; a port above 65535 is refused, never cut) and path.
// 0x90140001 for a missing URL, an empty host (logged as "Failed to parse
// hostname: %s") or a bad port or host.
QVSL_MUST_USE qvsl_error_code parse_url(const char* url, parsed_url* out);

// True when the text holds a byte that may not stand in a host or a request
// target: it would end the request line or start a new one.
bool has_forbidden(const char* text);

// The URL as a log line shows it: a "user:password@" part becomes a mask;
// cut to the buffer only when it had one.
const char* loggable_url(const char* url, char* buffer, size_t size);

}  // namespace qvsl::http

#endif
