// What the socket package's two modules share. Internal: C++ only.
#ifndef QVSL_SOCKET_INTERNAL_H
#define QVSL_SOCKET_INTERNAL_H

#include "platform/qvsl_platform.h"
#include "qvsl_types.h"

namespace qvsl::socket {

// The package-4 code of a platform socket error (unreported).
QVSL_MUST_USE qvsl_error_code code_of(platform::socket_error error);

}  // namespace qvsl::socket

#endif
