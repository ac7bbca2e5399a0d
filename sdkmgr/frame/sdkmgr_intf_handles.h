// The handle registry: every address handed to a caller, owned (once) or
// shared (once per reference), each entry with the error record of its
// handle; and _qvsdk_handlemanager_interface over it.
#ifndef SDKMGR_INTF_HANDLES_H
#define SDKMGR_INTF_HANDLES_H

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

QVSL_MUST_USE qvsl_error_code _sdkmgr_handles_init(void);
// Writes the leak report, then frees every entry and record.
QVSL_MUST_USE qvsl_error_code _sdkmgr_handles_shutdown(void);
// A handle registered by a sibling module: its kind is unknown.
QVSL_MUST_USE qvsl_error_code _sdkmgr_handle_add(const void* handle, uint8_t owned);
// Removes one registration and the handle's error record.
QVSL_MUST_USE qvsl_error_code _sdkmgr_handle_release(const void* handle);
QVSL_MUST_USE qvsl_error_code _sdkmgr_handle_validate(const void* handle, uint32_t magic);

// What the registry knows of an entry. A string has no magic to read. An
// object the library registers itself has its magic read once, when it is
// added: it keeps that magic while it is registered (its destroy may clear it
// after the release). A handle of unknown kind (a sibling module's) has its
// magic read at each typed validation, under the registry's lock.
enum sdkmgr_handle_kind { SDKMGR_HANDLE_UNKNOWN = 0, SDKMGR_HANDLE_STRING = 1, SDKMGR_HANDLE_OBJECT = 2 };
QVSL_MUST_USE qvsl_error_code _sdkmgr_handle_add_kind(const void* handle, uint8_t owned, uint8_t kind);
// Registers a text an export hands out (owned, kind string).
QVSL_MUST_USE qvsl_error_code _sdkmgr_handle_add_string(const char* text);
// Unregisters an owned string (or an owned handle of unknown kind) in one
// step, so that two threads freeing one text cannot both succeed:
// QVSDK_ERR_INVALID_HANDLE when not registered, QVSDK_ERR_WRONG_HANDLE_TYPE
// for any other handle. Not reported: the caller reports under its own name.
QVSL_MUST_USE qvsl_error_code _sdkmgr_handle_release_string(const void* text);

// The error records, kept in the entries; none is reported here.
// Records `code` on a registered handle. Code 0 removes the record (without a
// lock when the handle has none). Otherwise `text` (owned by the call, or
// NULL) becomes the record's detail, unless `keep_detail` is set and the
// record already holds this code. QVSDK_ERR_INVALID_HANDLE when the handle is
// not registered, QVSDK_ERR_NO_MEMORY when no record can be made; the text is
// freed then.
QVSL_MUST_USE qvsl_error_code _sdkmgr_handle_error_store(const void* handle, qvsl_error_code code, char* text,
                                                         uint8_t keep_detail);
// The record of a registered handle, valid until the next record on it or
// its release: QVSDK_ERR_INVALID_HANDLE when not registered, the containers'
// not-found warning when it holds none.
QVSL_MUST_USE qvsl_error_code _sdkmgr_handle_error_find(const void* handle, const sdkmgr_error_record** out_record);
// Removes a handle's record, if any; the handle need not be registered.
void _sdkmgr_handle_error_clear(const void* handle);
// Removes every record.
void _sdkmgr_handle_errors_clear_all(void);
// How many handles hold a record (0: none does).
uint32_t _sdkmgr_handle_error_count(void);

QVSL_MUST_USE qvsl_error_code _sdkmgr_handlemanager_interface_get(void** out_table);

QVSDK_EXTERN_C_END

#endif
