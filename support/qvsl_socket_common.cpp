// The socket package's life cycle: the platform's sockets are started by the
// first reference and stopped by the last.

#include "platform/qvsl_platform.h"
#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_report.h"
#include "qvsl_socket.h"
#include "qvsl_socket_internal.h"

namespace {

constexpr char kModule[] = "qvsl_socket_common";

constinit qvsl::package_state g_state{};

constexpr qvsl::package_dependency kDependencies[] = {
    {qvsl_memory_initialize, qvsl_memory_shutdown},
};

QVSL_MUST_USE qvsl_error_code init_body() {
    qvsl_error_code code = qvsl::initialize_dependencies(kDependencies, __LINE__, kModule);
    if (code != QVSL_SUCCESS) return code;
    const qvsl::platform::socket_error error = qvsl::platform::sockets_startup();
    if (error != qvsl::platform::socket_error::none) {
        code = QVSL_REPORT(qvsl::socket::code_of(error));
        qvsl::shutdown_dependencies(kDependencies);
        return code;
    }
    return QVSL_SUCCESS;
}

QVSL_MUST_USE qvsl_error_code shutdown_body() {
    // A failure to stop is read and otherwise ignored: nothing can be done.
    (void)qvsl::platform::sockets_cleanup();
    qvsl::shutdown_dependencies(kDependencies);
    return QVSL_SUCCESS;
}

}  // namespace

qvsl_error_code qvsl_socket_initialize(void) { return qvsl::package_initialize(g_state, init_body); }
qvsl_error_code qvsl_socket_shutdown(void) { return qvsl::package_shutdown(g_state, shutdown_body); }
uint32_t qvsl_socket_init_count(void) { return qvsl::package_count(g_state); }
