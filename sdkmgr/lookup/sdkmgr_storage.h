// The storage interface over the registered storage provider, and the
// storage exports' names of the two cache storages. The provider's opaque
// contexts become registered handles with their own magics; every slot
// checks its handle before the provider sees it.
#ifndef SDKMGR_STORAGE_H
#define SDKMGR_STORAGE_H

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

// A fresh heap copy of _qvsdk_storage_interface, freed through its slot 0;
// the warning 0x10800003 while no storage provider is registered.
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_interface_get(void** out_table);

// The slots of the interface, in slot order.
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_open(const char* name, sdkmgr_storage** out_storage);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_create(const char* name, sdkmgr_storage** out_storage);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_query(sdkmgr_storage* storage, sdkmgr_storage_record* template_record,
                                                    sdkmgr_storage_cursor** out_cursor);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_schema_commit(sdkmgr_storage* storage);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_flush_storage(sdkmgr_storage* storage);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_drop(sdkmgr_storage* storage);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_field_count(sdkmgr_storage* storage, uint32_t* out_count);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_field_info(sdkmgr_storage* storage, uint32_t index,
                                                         const char** out_name, uint32_t* out_type,
                                                         uint32_t* out_flags);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_field_add(sdkmgr_storage* storage, const char* name, uint32_t type,
                                                        uint32_t flags);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_attribute_get(sdkmgr_storage* storage, const char* key,
                                                            const char** out_value);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_attribute_set(sdkmgr_storage* storage, const char* key,
                                                            const char* value);
qvsl_error_code _sdkmgr_storage_close(sdkmgr_storage* storage);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_record_create(sdkmgr_storage* storage,
                                                            sdkmgr_storage_record** out_record);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_record_insert(sdkmgr_storage_record* record);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_record_update(sdkmgr_storage_record* record);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_record_delete(sdkmgr_storage_record* record);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_record_set_binary(sdkmgr_storage_record* record, const char* field,
                                                                const void* data, uint32_t size);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_record_set_string(sdkmgr_storage_record* record, const char* field,
                                                                const char* text);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_record_set_integer(sdkmgr_storage_record* record, const char* field,
                                                                 uint32_t value);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_record_get_binary(sdkmgr_storage_record* record, const char* field,
                                                                const void** out_data, uint32_t* out_size);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_record_get_string(sdkmgr_storage_record* record, const char* field,
                                                                const char** out_text);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_record_get_integer(sdkmgr_storage_record* record, const char* field,
                                                                 uint32_t* out_value);
qvsl_error_code _sdkmgr_storage_record_release(sdkmgr_storage_record* record);
QVSL_MUST_USE qvsl_error_code _sdkmgr_storage_cursor_next(sdkmgr_storage_cursor* cursor,
                                                          sdkmgr_storage_record** out_record);
qvsl_error_code _sdkmgr_storage_cursor_release(sdkmgr_storage_cursor* cursor);

// A cache storage as the storage exports name it.
typedef struct sdkmgr_storage_cache {
    const char* export_name;  // the name the application passes (QVSDK_STORAGE_*)
    const char* storage_name; // the storage's name at the provider
    const char* worker_name;  // the name of its worker and of the worker's audit record
} sdkmgr_storage_cache;

// The cache storage of an export name (compared exactly), or NULL.
const sdkmgr_storage_cache* _sdkmgr_storage_cache_find(const char* export_name);

QVSDK_EXTERN_C_END

#endif
