// The default transport's byte source, replaceable for the fuzz targets: a
// connection made here reads from a function instead of a socket. Internal:
// C++ only.
#ifndef QVSL_HTTP_IMPL_INTERNAL_H
#define QVSL_HTTP_IMPL_INTERNAL_H

#include "qvsl_http_impl.h"

namespace qvsl::http_impl {

// Like qvsl_socket_recv: one receive of at most `capacity` bytes; a count of 0
// is the end of the stream.
using receive_fn = qvsl_error_code (*)(void* context, void* buffer, uint32_t capacity, uint32_t* out_count);

// A connection whose receives go to `receive` and whose sends are dropped;
// free it with qvsl_http_impl_disconnect.
QVSL_MUST_USE qvsl_error_code connection_over(receive_fn receive, void* context, void** out_connection);

// Test seam: called with the transport's copy of each request line and head
// just before the copy is released (it must hold zeros by then); null
// removes it.
using release_observer = void (*)(const char* data, size_t size);
void observe_request_release(release_observer observer);

}  // namespace qvsl::http_impl

#endif
