// The life cycle every package follows: a spin-lock word and a reference count;
// only the first initialize runs the init body and only the last shutdown runs
// the shutdown body, both under the package's lock.
#ifndef QVSL_PACKAGE_H
#define QVSL_PACKAGE_H

#include <span>

#include "qvsl_types.h"

namespace qvsl {

struct package_state {
    uint32_t lock;   // 0 free, 1 taken
    uint32_t count;  // 0: not initialized
};

using package_body = qvsl_error_code (*)();

// 0, or the bare 10 when the body failed (the count stays 0).
QVSL_MUST_USE qvsl_error_code package_initialize(package_state& state, package_body init_body);
// 0; the bare 7 when not initialized; or the failing body's code (count stays 1).
QVSL_MUST_USE qvsl_error_code package_shutdown(package_state& state, package_body shutdown_body);
// The reference count, read atomically (0: not initialized).
uint32_t package_count(const package_state& state);

struct package_dependency {
    qvsl_error_code (*initialize)();
    qvsl_error_code (*shutdown)();
};

// Initializes each dependency in order. On the first failure the ones already
// started are shut down in reverse, the failing code is reported from
// `line`/`source`, and that code is returned.
QVSL_MUST_USE
qvsl_error_code initialize_dependencies(std::span<const package_dependency> deps, uint32_t line,
                                        const char* source);
// Shuts the dependencies down in the reverse of their order.
void shutdown_dependencies(std::span<const package_dependency> deps);

// The bodies of a package whose only state is the packages it needs:
//   qvsl::package_initialize(g_state, qvsl::dependencies_init<kDependencies, kModule>)
template <const auto& Dependencies, const char* Module>
QVSL_MUST_USE qvsl_error_code dependencies_init() {
    return initialize_dependencies(Dependencies, __LINE__, Module);
}

template <const auto& Dependencies>
QVSL_MUST_USE qvsl_error_code dependencies_shutdown() {
    shutdown_dependencies(Dependencies);
    return QVSL_SUCCESS;
}

}  // namespace qvsl

#endif
