/*
 * Holds the package's one reference-counted state and passes it to the shared package helpers, so
 * initialize, shutdown and the count query work on the same value. The dependency table is a
 * compile-time argument of both helpers, which keeps start and stop on one list.
 */
#include "qvsl_datatypes.h"

#include <array>

#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_random.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"

namespace {

constexpr char kModule[] = "qvsl_datatypes";

constinit qvsl::package_state g_state{};

constexpr std::array<qvsl::package_dependency, 4> kDependencies{{
    {qvsl_memory_initialize, qvsl_memory_shutdown},
    {qvsl_thread_initialize, qvsl_thread_shutdown},
    {qvsl_string_initialize, qvsl_string_shutdown},
    {qvsl_random_initialize, qvsl_random_shutdown},
}};


}  // namespace

qvsl_error_code qvsl_datatypes_initialize(void) { return qvsl::package_initialize(g_state, qvsl::dependencies_init<kDependencies, kModule>); }
qvsl_error_code qvsl_datatypes_shutdown(void) { return qvsl::package_shutdown(g_state, qvsl::dependencies_shutdown<kDependencies>); }
uint32_t qvsl_datatypes_init_count(void) { return qvsl::package_count(g_state); }
