// The provider slots. The slots are replaced and copied under one spin lock,
// so a getter never copies a table that a setter is freeing.
#include "sdkmgr_intf_providers.h"

#include <cstring>

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_lock.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_tables.h"

namespace {

// Keeps a private heap copy of each table registered for a slot and gives callers copies of that
// copy, so none of them points into the slots. Storing swaps one pointer and getting copies
// through it; allocation, freeing and calls through the tables stay outside the lock. An empty
// lookup or content slot falls back to its built-in getter.
constexpr char kModule[] = "sdkmgr_intf_providers";

using namespace sdkmgr;

using slot_fn = void (*)(void);

// Ties the literal 18 in the lookup row to the struct: copies are sized from the row, so a struct
// that grew would be copied short.
static_assert(sizeof(sdkmgr_lookup_provider) == 18 * sizeof(slot_fn));

struct provider_slot {
    slot_fn* table;              // NULL or our heap copy
    uint32_t slots;
    sdkmgr_table_get_fn builtin;  // NULL: no built-in provider
};

constinit uint32_t g_slots_lock = 0;
// The provider enum indexes this array directly, so the rows must keep its order.
constinit provider_slot g_slots[] = {
    {nullptr, 18, nullptr},  // lookup
    {nullptr, 5, nullptr},   // content
    {nullptr, 26, nullptr},  // storage
    {nullptr, 1, nullptr},   // DSP
};

size_t table_size(const provider_slot& slot) { return sizeof(slot_fn) * slot.slots; }

provider_slot* slot_of(uint32_t slot) { return slot < sizeof g_slots / sizeof g_slots[0] ? &g_slots[slot] : nullptr; }

}  // namespace

qvsl_error_code _sdkmgr_provider_get(uint32_t which, void** out_table) {
    provider_slot* slot = slot_of(which);
    if (slot == nullptr || out_table == nullptr) return QVSL_REPORT(kInvalidArg);
    // Allocated before the lock is taken, so other threads don't spin during an allocation; the
    // block is thrown away when nothing is registered.
    auto* copy = static_cast<slot_fn*>(qvsl_memory_alloc(table_size(*slot)));
    if (copy == nullptr) return QVSL_REPORT(kNoMemory);
    bool registered = false;
    sdkmgr_table_get_fn builtin = nullptr;
    {
        qvsl::spin_guard guard(g_slots_lock);
        if (slot->table != nullptr) {
            std::memcpy(copy, slot->table, table_size(*slot));
            registered = true;
        }
        builtin = slot->builtin;
    }
    if (!registered) {
        qvsl_memory_free(copy);
        if (which == SDKMGR_PROVIDER_LOOKUP || which == SDKMGR_PROVIDER_CONTENT)
            return QVSL_REPORT(builtin != nullptr ? builtin(out_table) : kUnsupported);
        return kNotFoundWarning;
    }
    // The registrant's slot 0 can't serve here: this block came from the library's allocator and
    // must go back to it.
    copy[0] = reinterpret_cast<slot_fn>(_sdkmgr_interface_free);
    *out_table = copy;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_provider_store(uint32_t which, const void* table, uint8_t* out_had) {
    provider_slot* slot = slot_of(which);
    if (slot == nullptr) return QVSL_REPORT(kInvalidArg);
    slot_fn* copy = nullptr;
    if (table != nullptr) {
        copy = static_cast<slot_fn*>(qvsl_memory_alloc(table_size(*slot)));
        if (copy == nullptr) return QVSL_REPORT(kNoMemory);
        std::memcpy(copy, table, table_size(*slot));
    }
    slot_fn* old = nullptr;
    {
        qvsl::spin_guard guard(g_slots_lock);
        // A getter copies either the old table whole or the new one. With a NULL table the slot
        // becomes empty and the old copy is still freed.
        old = slot->table;
        slot->table = copy;
    }
    if (out_had != nullptr) *out_had = old != nullptr;
    qvsl_memory_free(old);  // NULL or our own copy, freed after the lock is left
    return QVSL_SUCCESS;
}

void _sdkmgr_provider_builtin_set(uint32_t which, sdkmgr_table_get_fn get) {
    if (provider_slot* slot = slot_of(which); slot != nullptr) {
        qvsl::spin_guard guard(g_slots_lock);
        slot->builtin = get;
    }
}

qvsl_error_code _sdkmgr_dsp_interface_get(void** out_table) {
    if (out_table == nullptr) return QVSL_REPORT(kInvalidArg);
    using make_fn = qvsl_error_code (*)(void** out_table);
    make_fn make = nullptr;
    {
        qvsl::spin_guard guard(g_slots_lock);
        // Read directly, since _sdkmgr_provider_get would overwrite slot 0, which here is the
        // factory itself.
        if (g_slots[SDKMGR_PROVIDER_DSP].table != nullptr)
            make = reinterpret_cast<make_fn>(g_slots[SDKMGR_PROVIDER_DSP].table[0]);
    }
    if (make == nullptr) return kNotFoundWarning;
    return QVSL_REPORT(make(out_table));
}
