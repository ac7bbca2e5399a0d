#include "qvsl_lists.h"

#include <array>

#include "qvsl_datatypes.h"
#include "qvsl_lists_maps.h"
#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"

namespace {

constexpr char kModule[] = "qvsl_lists";

constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_LISTS, QVSL_CODE_NOT_INITIALIZED);

constinit qvsl::package_state g_state{};

constexpr std::array<qvsl::package_dependency, 4> kDependencies{{
    {qvsl_memory_initialize, qvsl_memory_shutdown},
    {qvsl_thread_initialize, qvsl_thread_shutdown},
    {qvsl_string_initialize, qvsl_string_shutdown},
    {qvsl_datatypes_initialize, qvsl_datatypes_shutdown},
}};

bool initialized() { return qvsl::package_count(g_state) != 0; }

}  // namespace

qvsl_error_code qvsl_lists_initialize(void) {
    return qvsl::package_initialize(g_state, qvsl::dependencies_init<kDependencies, kModule>);
}
qvsl_error_code qvsl_lists_shutdown(void) {
    return qvsl::package_shutdown(g_state, qvsl::dependencies_shutdown<kDependencies>);
}
uint32_t qvsl_lists_init_count(void) { return qvsl::package_count(g_state); }

qvsl_error_code qvsl_lists_name_lookup(const char* type_key, const char* region_key, const char* descriptor_key,
                                       const char** out_list_name) {
    if (!initialized()) return QVSL_REPORT(kNotInitialized);
    return qvsl_lists_maps_name_get(type_key, region_key, descriptor_key, out_list_name);
}

qvsl_error_code qvsl_lists_language_id_from_code(const char* code, const char** out_id) {
    return qvsl_lists_maps_language_id_get(code, out_id);
}

qvsl_error_code qvsl_lists_language_code_from_id(const char* id, const char** out_code) {
    return qvsl_lists_maps_language_code_get(id, out_code);
}
