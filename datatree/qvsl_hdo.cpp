// The data-tree package's life cycle, and the free function of the texts its
// XML operations hand out.
#include <array>

#include "qvsl_datatypes.h"
#include "qvsl_hdo_internal.h"
#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"
#include "qvsl_xml.h"

namespace {

constexpr char kModule[] = "qvsl_hdo";

constinit qvsl::package_state g_state{};

// Shut down in the reverse order, so that no package goes before one that
// still needs it.
constexpr std::array<qvsl::package_dependency, 5> kDependencies{{
    {qvsl_memory_initialize, qvsl_memory_shutdown},
    {qvsl_string_initialize, qvsl_string_shutdown},
    {qvsl_thread_initialize, qvsl_thread_shutdown},
    {qvsl_datatypes_initialize, qvsl_datatypes_shutdown},
    {qvsl_xml_initialize, qvsl_xml_shutdown},
}};

}  // namespace

namespace qvsl::hdo {

bool package_ready() { return qvsl::package_count(g_state) != 0; }

}  // namespace qvsl::hdo

qvsl_error_code qvsl_hdo_initialize(void) {
    return qvsl::package_initialize(g_state, qvsl::dependencies_init<kDependencies, kModule>);
}

qvsl_error_code qvsl_hdo_shutdown(void) {
    return qvsl::package_shutdown(g_state, qvsl::dependencies_shutdown<kDependencies>);
}

uint32_t qvsl_hdo_init_count(void) { return qvsl::package_count(g_state); }

qvsl_error_code qvsl_hdo_free_text(char* text) {
    if (!qvsl::hdo::package_ready()) return QVSL_REPORT(qvsl::hdo::kNotInitialized);
    return qvsl_memory_free(text);
}
