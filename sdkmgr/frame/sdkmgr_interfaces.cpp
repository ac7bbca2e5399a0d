// The interface registry: the names sibling modules ask the SDK manager handle
// for, and the provider slots through which they replace pieces of the
// library. The slots are replaced and copied under one spin lock, so a getter
// never copies a table that a setter is freeing.
#include <cstring>

#include "qvsl_atomic.h"
#include "qvsl_memory.h"
#include "qvsl_string.h"
#include "sdkmgr_forward.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_mdo.h"

namespace {

constexpr char kModule[] = "sdkmgr_interfaces";

using namespace sdkmgr;

// Slot counts of the provider tables.
constexpr uint32_t kLookupSlots = 18;
constexpr uint32_t kContentSlots = 5;
constexpr uint32_t kStorageSlots = 26;
constexpr uint32_t kDspSlots = 1;

static_assert(sizeof(sdkmgr_lookup_provider) == kLookupSlots * sizeof(void (*)(void)));

using slot_fn = void (*)(void);

struct provider_slot {
    slot_fn* table;  // NULL or our heap copy
    uint32_t slots;
};

constinit uint32_t g_slots_lock = 0;
constinit provider_slot g_lookup = {nullptr, kLookupSlots};
constinit provider_slot g_content = {nullptr, kContentSlots};
constinit provider_slot g_storage = {nullptr, kStorageSlots};
constinit provider_slot g_dsp = {nullptr, kDspSlots};

class slots_lock {
public:
    slots_lock() { (void)qvsl_atomic_spinlock(&g_slots_lock); }   // a valid word: the lock cannot refuse
    ~slots_lock() { (void)qvsl_atomic_spinunlock(&g_slots_lock); }  // held by this scope
    slots_lock(const slots_lock&) = delete;
    slots_lock& operator=(const slots_lock&) = delete;
};

size_t table_size(const provider_slot& slot) { return sizeof(slot_fn) * slot.slots; }

// Rows 1 to 3: a copy of the registered table, slot 0 replaced by our free.
// Answers the warning "not found" when nothing is registered.
qvsl_error_code copy_registered(provider_slot& slot, void** out_table) {
    if (out_table == nullptr) return QVSL_REPORT(kInvalidArg);
    auto* copy = static_cast<slot_fn*>(qvsl_memory_alloc(table_size(slot)));
    if (copy == nullptr) return QVSL_REPORT(kNoMemory);
    bool registered = false;
    {
        slots_lock guard;
        if (slot.table != nullptr) {
            std::memcpy(copy, slot.table, table_size(slot));
            registered = true;
        }
    }
    if (!registered) {
        qvsl_memory_free(copy);
        return kNotFoundWarning;
    }
    copy[0] = reinterpret_cast<slot_fn>(_sdkmgr_interface_free);
    *out_table = copy;
    return QVSL_SUCCESS;
}

// Rows 1 to 4: store a copy (NULL clears); the old copy is freed after the
// lock is left. *out_had tells whether a provider was stored before.
qvsl_error_code store(provider_slot& slot, const void* table, bool* out_had = nullptr) {
    slot_fn* copy = nullptr;
    if (table != nullptr) {
        copy = static_cast<slot_fn*>(qvsl_memory_alloc(table_size(slot)));
        if (copy == nullptr) return QVSL_REPORT(kNoMemory);
        std::memcpy(copy, table, table_size(slot));
    }
    slot_fn* old = nullptr;
    {
        slots_lock guard;
        old = slot.table;
        slot.table = copy;
    }
    if (out_had != nullptr) *out_had = old != nullptr;
    qvsl_memory_free(old);  // NULL or our own copy
    return QVSL_SUCCESS;
}

qvsl_error_code lookup_provider_get(void** out_table) {
    const qvsl_error_code code = copy_registered(g_lookup, out_table);
    if (code != kNotFoundWarning) return code;
    return QVSL_REPORT(sdkmgr_fwd_lookup_provider_builtin_get(out_table));
}

qvsl_error_code content_provider_get(void** out_table) {
    const qvsl_error_code code = copy_registered(g_content, out_table);
    if (code != kNotFoundWarning) return code;
    return QVSL_REPORT(sdkmgr_fwd_content_provider_builtin_get(out_table));
}

qvsl_error_code storage_provider_get(void** out_table) { return copy_registered(g_storage, out_table); }

qvsl_error_code lookup_provider_set(const void* table) { return store(g_lookup, table); }
qvsl_error_code content_provider_set(const void* table) { return store(g_content, table); }
qvsl_error_code dsp_provider_set(const void* table) { return store(g_dsp, table); }

// The storage layer counts one start per stored provider.
qvsl_error_code storage_provider_set(const void* table) {
    if (table != nullptr) {
        if (const qvsl_error_code code = sdkmgr_fwd_storage_layer_start()) return QVSL_REPORT(code);
    }
    bool had = false;
    const qvsl_error_code code = store(g_storage, table, &had);
    if (code != QVSL_SUCCESS) {
        if (table != nullptr) (void)sdkmgr_fwd_storage_layer_stop();  // undoes our own start
        return code;
    }
    if (had) return QVSL_REPORT(sdkmgr_fwd_storage_layer_stop());
    return QVSL_SUCCESS;
}

qvsl_error_code http_provider_set(const void* table) { return QVSL_REPORT(sdkmgr_fwd_http_transport_set(table)); }

struct interface_entry {
    const char* name;
    qvsl_error_code (*get)(void** out_table);
    qvsl_error_code (*set)(const void* table);
};

constexpr interface_entry kRegistry[] = {
    {"_qvsdk_lookup_provider_interface", lookup_provider_get, lookup_provider_set},
    {"_qvsdk_content_provider_interface", content_provider_get, content_provider_set},
    {"_qvsdk_storage_provider_interface", storage_provider_get, storage_provider_set},
    {"_qvsdk_dsp_provider_interface", nullptr, dsp_provider_set},
    {"_qvsdk_http_provider_interface", nullptr, http_provider_set},
    {"_qvsdk_dsp_interface", _sdkmgr_dsp_interface_get, nullptr},
    {"_qvsdk_lookup_interface", sdkmgr_fwd_lookup_interface_get, nullptr},
    {"_qvsdk_content_interface", sdkmgr_fwd_content_interface_get, nullptr},
    {"_qvsdk_storage_interface", sdkmgr_fwd_storage_interface_get, nullptr},
    {"_qvsdk_handlemanager_interface", _sdkmgr_handlemanager_interface_get, nullptr},
    {"_qvsdk_errorinfo_interface", _sdkmgr_errorinfo_interface_get, nullptr},
    {"_qvsdk_mdo_interface", _sdkmgr_mdo_interface_get, nullptr},
    {"_qvsdk_listmanager_interface", sdkmgr_fwd_listmanager_interface_get, nullptr},
    {"_qvsdk_serialization_interface", _sdkmgr_serialization_interface_get, nullptr},
    {"_qvsdk_clientuser_interface", _sdkmgr_clientuser_interface_get, nullptr},
};

const interface_entry* find_row(const char* name) {
    if (name == nullptr) return nullptr;
    for (const interface_entry& row : kRegistry) {
        if (std::strcmp(row.name, name) == 0) return &row;
    }
    return nullptr;
}

}  // namespace

qvsl_error_code _sdkmgr_interface_free(void* table) { return qvsl_memory_free(table); }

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
    if (std::strcmp(name, "_qvsdk_storage_interface") != 0) return QVSL_REPORT(kUnsupported);
    return QVSL_REPORT(_sdkmgr_provider_interface_get(name, out_table));
}

qvsl_error_code _sdkmgr_log_package_register(uint32_t package, const char* name) {
    return QVSL_REPORT(qvsl_log_package_register(package & 0xFFu, name));
}

qvsl_error_code _sdkmgr_dsp_interface_get(void** out_table) {
    if (out_table == nullptr) return QVSL_REPORT(kInvalidArg);
    using make_fn = qvsl_error_code (*)(void** out_table);
    make_fn make = nullptr;
    {
        slots_lock guard;
        if (g_dsp.table != nullptr) make = reinterpret_cast<make_fn>(g_dsp.table[0]);
    }
    if (make == nullptr) return kNotFoundWarning;
    return QVSL_REPORT(make(out_table));
}
