// The host-name cache's answer for one host, as a connect of the connection
// would take it; for the benchmarks. Internal: C++ only.
#ifndef QVSL_HTTP_INTERNAL_H
#define QVSL_HTTP_INTERNAL_H

#include "qvsl_http.h"

namespace qvsl::http {

QVSL_MUST_USE qvsl_error_code resolve_host(const qvsl_http_connection* connection, const char* host, char* out,
                                           size_t size);

}  // namespace qvsl::http

#endif
