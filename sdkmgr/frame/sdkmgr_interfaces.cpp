// The interface registry: the names sibling modules ask the SDK manager handle
// for, and the provider slots through which they replace pieces of the
// library. The rows are constant; the slots themselves are the frame's
// (sdkmgr_intf_providers); the HTTP transport goes straight to the HTTP
// client.
#include "sdkmgr_interfaces.h"

#include <cstring>

#include "qvsl_http.h"
#include "qvsl_log.h"
#include "qvsl_report.h"
#include "sdkmgr_content.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_clientuser.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_intf_listmanager.h"
#include "sdkmgr_intf_lookup.h"
#include "sdkmgr_intf_mdo.h"
#include "sdkmgr_intf_providers.h"
#include "sdkmgr_intf_serialization.h"
#include "sdkmgr_storage.h"
#include "sdkmgr_storage_workers.h"

namespace {

constexpr char kModule[] = "sdkmgr_interfaces";

using namespace sdkmgr;

qvsl_error_code lookup_provider_get(void** out_table) { return _sdkmgr_provider_get(SDKMGR_PROVIDER_LOOKUP, out_table); }
qvsl_error_code content_provider_get(void** out_table) {
    return _sdkmgr_provider_get(SDKMGR_PROVIDER_CONTENT, out_table);
}
qvsl_error_code storage_provider_get(void** out_table) {
    return _sdkmgr_provider_get(SDKMGR_PROVIDER_STORAGE, out_table);
}

qvsl_error_code lookup_provider_set(const void* table) {
    return _sdkmgr_provider_store(SDKMGR_PROVIDER_LOOKUP, table, nullptr);
}
qvsl_error_code content_provider_set(const void* table) {
    return _sdkmgr_provider_store(SDKMGR_PROVIDER_CONTENT, table, nullptr);
}
qvsl_error_code dsp_provider_set(const void* table) { return _sdkmgr_provider_store(SDKMGR_PROVIDER_DSP, table, nullptr); }

// The storage layer counts one start per stored provider.
qvsl_error_code storage_provider_set(const void* table) {
    if (table != nullptr) {
        if (const qvsl_error_code code = _sdkmgr_storage_common_init()) return QVSL_REPORT(code);
    }
    uint8_t had = 0;
    const qvsl_error_code code = _sdkmgr_provider_store(SDKMGR_PROVIDER_STORAGE, table, &had);
    if (code != QVSL_SUCCESS) {
        if (table != nullptr) (void)_sdkmgr_storage_common_shutdown();  // undoes our own start
        return code;
    }
    if (had) return QVSL_REPORT(_sdkmgr_storage_common_shutdown());
    return QVSL_SUCCESS;
}

// The HTTP client's transport: eight slots, or NULL for the built-in one. A
// stopped HTTP package brings its own transport back when it starts:
// restoring it then is already done (and every teardown asks for it).
qvsl_error_code http_provider_set(const void* table) {
    if (table == nullptr && qvsl_http_init_count() == 0) return QVSL_SUCCESS;
    return QVSL_REPORT(qvsl_http_set_provider(static_cast<const qvsl_http_provider*>(table)));
}

struct interface_entry {
    const char* name;
    qvsl_error_code (*get)(void** out_table);
    qvsl_error_code (*set)(const void* table);
};

// Rows 1 to 5 are the provider slots, which the teardown clears in this order.
constexpr interface_entry kRegistry[] = {
    {QVSDK_INTERFACE_LOOKUP_PROVIDER, lookup_provider_get, lookup_provider_set},
    {QVSDK_INTERFACE_CONTENT_PROVIDER, content_provider_get, content_provider_set},
    {QVSDK_INTERFACE_STORAGE_PROVIDER, storage_provider_get, storage_provider_set},
    {QVSDK_INTERFACE_DSP_PROVIDER, nullptr, dsp_provider_set},
    {QVSDK_INTERFACE_HTTP_PROVIDER, nullptr, http_provider_set},
    {QVSDK_INTERFACE_DSP, _sdkmgr_dsp_interface_get, nullptr},
    {QVSDK_INTERFACE_LOOKUP, _sdkmgr_lookup_interface_get, nullptr},
    {QVSDK_INTERFACE_CONTENT, _sdkmgr_content_interface_get, nullptr},
    {QVSDK_INTERFACE_STORAGE, _sdkmgr_storage_interface_get, nullptr},
    {QVSDK_INTERFACE_HANDLEMANAGER, _sdkmgr_handlemanager_interface_get, nullptr},
    {QVSDK_INTERFACE_ERRORINFO, _sdkmgr_errorinfo_interface_get, nullptr},
    {QVSDK_INTERFACE_MDO, _sdkmgr_mdo_interface_get, nullptr},
    {QVSDK_INTERFACE_LISTMANAGER, _sdkmgr_listmanager_interface_get, nullptr},
    {QVSDK_INTERFACE_SERIALIZATION, _sdkmgr_serialization_interface_get, nullptr},
    {QVSDK_INTERFACE_CLIENTUSER, _sdkmgr_clientuser_interface_get, nullptr},
};
constexpr size_t kProviderRows = 5;

const interface_entry* find_row(const char* name) {
    if (name == nullptr) return nullptr;
    for (const interface_entry& row : kRegistry) {
        if (std::strcmp(row.name, name) == 0) return &row;
    }
    return nullptr;
}

}  // namespace

qvsl_error_code _sdkmgr_provider_interface_get(const char* name, void** out_table) {
    const interface_entry* row = find_row(name);
    if (row == nullptr) return kNotFoundWarning;
    if (row->get == nullptr) return kUnsupported;
    if (out_table == nullptr) return kInvalidArg;
    void* table = nullptr;
    const qvsl_error_code code = row->get(&table);
    if (code == QVSL_SUCCESS) *out_table = table;
    return code;
}

qvsl_error_code _sdkmgr_interface_set(const char* name, const void* table) {
    const interface_entry* row = find_row(name);
    if (row == nullptr) return QVSL_REPORT(kNotFound);
    if (row->set == nullptr) return QVSL_REPORT(kUnsupported);
    return row->set(table);
}

qvsl_error_code _sdkmgr_export_provider_register(const char* name, const void* table) {
    if (table == nullptr) return QVSL_REPORT(kInvalidArg);
    return _sdkmgr_interface_set(name, table);  // which reports its own errors
}

qvsl_error_code _sdkmgr_export_storage_interface_get(const char* name, void** out_table) {
    if (name == nullptr || name[0] == '\0' || out_table == nullptr) return QVSL_REPORT(kInvalidArg);
    if (std::strcmp(name, QVSDK_INTERFACE_STORAGE) != 0) return QVSL_REPORT(kUnsupported);
    return QVSL_REPORT(_sdkmgr_provider_interface_get(name, out_table));
}

qvsl_error_code _sdkmgr_log_package_register(uint32_t package, const char* name) {
    return QVSL_REPORT(qvsl_log_package_register(package & 0xFFu, name));
}

qvsl_error_code _sdkmgr_provider_slots_clear(void) {
    // Each setter reports its own failure; every slot is cleared regardless.
    for (size_t row = 0; row < kProviderRows; ++row) (void)kRegistry[row].set(nullptr);
    return QVSL_SUCCESS;
}
