// What the front door and the interface registry still reach through stand-in
// calls, because its subsystem has no code in the library yet: the built-in
// lookup and content providers and the interfaces of the later subsystems.
// The HTTP transport is real and goes straight to the HTTP client.
// A subsystem that arrives replaces its calls here by its own functions, in a
// row of the front door's table of parts or of the interface registry.
#ifndef SDKMGR_FORWARD_H
#define SDKMGR_FORWARD_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

// Fresh tables of the built-in providers.
QVSL_MUST_USE qvsl_error_code sdkmgr_fwd_lookup_provider_builtin_get(void** out_table);
QVSL_MUST_USE qvsl_error_code sdkmgr_fwd_content_provider_builtin_get(void** out_table);
// The HTTP client's transport: eight slots, or NULL for the built-in one.
QVSL_MUST_USE qvsl_error_code sdkmgr_fwd_http_transport_set(const void* table);

// Interfaces of the later subsystems, each a fresh table.
QVSL_MUST_USE qvsl_error_code sdkmgr_fwd_content_interface_get(void** out_table);

QVSDK_EXTERN_C_END

#endif
