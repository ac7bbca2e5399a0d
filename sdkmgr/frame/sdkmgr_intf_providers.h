// The provider slots: the tables sibling modules register to supply or
// replace a piece of the library (lookup, content, storage, DSP). The
// built-in lookup and content providers sit above the frame; the front door
// hands their getters down when the library starts.
#ifndef SDKMGR_INTF_PROVIDERS_H
#define SDKMGR_INTF_PROVIDERS_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

enum sdkmgr_provider_slot {
    SDKMGR_PROVIDER_LOOKUP = 0,   // 18 slots
    SDKMGR_PROVIDER_CONTENT = 1,  // 5 slots
    SDKMGR_PROVIDER_STORAGE = 2,  // 26 slots
    SDKMGR_PROVIDER_DSP = 3,      // 1 slot: the factory of the DSP interface
};

typedef qvsl_error_code (*sdkmgr_table_get_fn)(void** out_table);

// A copy of the registered table with slot 0 replaced by the registry's free;
// without one, the built-in provider's fresh table (lookup and content), or
// QVSDK_WARN_NOT_FOUND (storage, DSP).
QVSL_MUST_USE qvsl_error_code _sdkmgr_provider_get(uint32_t slot, void** out_table);
// Stores a copy of the table, or clears the slot with NULL; *out_had (when
// not NULL) tells whether a provider was stored before.
QVSL_MUST_USE qvsl_error_code _sdkmgr_provider_store(uint32_t slot, const void* table, uint8_t* out_had);
// The getter of the built-in lookup or content provider, or NULL (then a
// slot without a registered table answers QVSDK_ERR_UNSUPPORTED).
void _sdkmgr_provider_builtin_set(uint32_t slot, sdkmgr_table_get_fn get);
// _qvsdk_dsp_interface: made by the registered DSP provider's factory.
QVSL_MUST_USE qvsl_error_code _sdkmgr_dsp_interface_get(void** out_table);

QVSDK_EXTERN_C_END

#endif
