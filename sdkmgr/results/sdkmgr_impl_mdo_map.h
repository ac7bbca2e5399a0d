// Path-mapped result objects: an object whose values are read by path from a
// data tree, through a key map per context. They stand for objects made from
// identifiers and for objects restored from serialized text.
#ifndef SDKMGR_IMPL_MDO_MAP_H
#define SDKMGR_IMPL_MDO_MAP_H

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_hdo.h"

QVSDK_EXTERN_C_BEGIN

typedef struct sdkmgr_mdo_map_record sdkmgr_mdo_map_record;

// A new record over the tree (which gains a reference) with a copy of the
// context name.
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_map_create(sdkmgr_mdo_map_record** out_record, const char* context,
                                                     hdo_node* tree);
// The provider slots.
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_map_get_context(void* record, const char** out_context);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_map_count(void* record, const char* key, uint32_t* out_count);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_map_get_value(void* record, const char* key, uint32_t ordinal,
                                                        const char** out_text);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_map_get_child(void* record, const char* key, uint32_t ordinal,
                                                        uint8_t detach, void** out_child,
                                                        const qvsdk_mdo_provider** out_table);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_map_release(void* record);
// The one provider table of every path-mapped object.
const qvsdk_mdo_provider* _sdkmgr_mdo_map_provider(void);

// Counts one use of the maps under the global lock, building them at the
// first use.
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_map_use(void);
// Builds and deletes the context table, both key maps and the TUI type map.
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_map_init(void);
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_map_shutdown(void);
// The TUI TYPE that serialized text's TYPE attribute stands for, or NULL.
const char* _sdkmgr_mdo_map_tui_type(const char* type);

QVSDK_EXTERN_C_END

#endif
