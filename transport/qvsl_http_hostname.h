// The HTTP client's package-wide host-name cache and bad-address set: a host's
// addresses handed out in turn, skipping those whose connect failed.
// Internal: C++ only.
#ifndef QVSL_HTTP_HOSTNAME_H
#define QVSL_HTTP_HOSTNAME_H

#include <cstddef>
#include <cstdint>

#include "qvsl_http_provider.h"

namespace qvsl::http {

// The transport table's resolve slot.
using resolve_fn = decltype(qvsl_http_provider::resolve);

// Made by the package's first initialize, deleted by its last shutdown.
QVSL_MUST_USE qvsl_error_code hostname_cache_create();
QVSL_MUST_USE qvsl_error_code hostname_cache_delete();

// One address for the host: the next good one of its cached list, else a
// fresh resolution through `resolve` (which takes its addresses out of the
// bad set), else the host text itself. An address that does not fit `size`
// is refused (0x90140001), never cut.
QVSL_MUST_USE qvsl_error_code resolve_address(resolve_fn resolve, uint32_t lifetime_minutes,
                                              const char* host, char* out, size_t size);

// An address whose connect failed: skipped until a fresh resolution lists it.
void mark_bad_address(const char* address);

}  // namespace qvsl::http

#endif
