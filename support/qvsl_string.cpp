#include "qvsl_string.h"

#include <array>

#include "qvsl_memory.h"
#include "qvsl_package.h"

namespace {

constexpr char kModule[] = "qvsl_string";

constinit qvsl::package_state g_state{};

constexpr std::array<qvsl::package_dependency, 1> kDependencies{{
    {qvsl_memory_initialize, qvsl_memory_shutdown},
}};

qvsl_error_code init_body() { return qvsl::initialize_dependencies(kDependencies, __LINE__, kModule); }

qvsl_error_code shutdown_body() {
    qvsl::shutdown_dependencies(kDependencies);
    return QVSL_SUCCESS;
}

}  // namespace

qvsl_error_code qvsl_string_initialize(void) { return qvsl::package_initialize(g_state, init_body); }
qvsl_error_code qvsl_string_shutdown(void) { return qvsl::package_shutdown(g_state, shutdown_body); }
uint32_t qvsl_string_init_count(void) { return qvsl::package_count(g_state); }
