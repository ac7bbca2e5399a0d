// The SDK manager frame inside the library: the operations its modules offer
// each other and the later subsystems (C linkage, the names of the exports'
// own families), and the helpers every frame module shares.
#ifndef SDKMGR_FRAME_H
#define SDKMGR_FRAME_H

#include <stdarg.h>

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_log.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_thread.h"
#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

// ---- Life cycle (qvsdk_sdkmanager) -----------------------------------------
// The init count: 0 while the library is not initialized.
uint32_t _sdkmgr_is_initialized(void);
QVSL_MUST_USE qvsl_error_code _sdkmgr_first_init(void);
QVSL_MUST_USE qvsl_error_code _sdkmgr_teardown(uint8_t full);
QVSL_MUST_USE qvsl_error_code _sdkmgr_reference_release(uint8_t full);
uint8_t _sdkmgr_env_logging_init(void);
void _sdkmgr_env_options_apply(void);
// The expected digest of QVSDK_ENVIRONMENT_KEY: 32 hex digits, or "" when
// no key unlocks the diagnostic settings.
const char* _sdkmgr_env_expected_digest(void);
// The global lock (NULL while the library is down).
qvsl_thread_critsec* _sdkmgr_global_lock(void);
// The handle block that initialize hands out.
const sdkmgr_handle_block* _sdkmgr_handle_block(void);

// ---- Handle registry (sdkmgr_intf_handles) ---------------------------------
QVSL_MUST_USE qvsl_error_code _sdkmgr_handles_init(void);
QVSL_MUST_USE qvsl_error_code _sdkmgr_handles_shutdown(void);
// A handle registered by a sibling module: its kind is unknown.
QVSL_MUST_USE qvsl_error_code _sdkmgr_handle_add(const void* handle, uint8_t owned);
QVSL_MUST_USE qvsl_error_code _sdkmgr_handle_release(const void* handle);
QVSL_MUST_USE qvsl_error_code _sdkmgr_handle_validate(const void* handle, uint32_t magic);

// What the registry knows of an entry. A string has no magic to read.
enum sdkmgr_handle_kind { SDKMGR_HANDLE_UNKNOWN = 0, SDKMGR_HANDLE_STRING = 1, SDKMGR_HANDLE_OBJECT = 2 };
QVSL_MUST_USE qvsl_error_code _sdkmgr_handle_add_kind(const void* handle, uint8_t owned, uint8_t kind);
// Registers a text an export hands out (owned, kind string).
QVSL_MUST_USE qvsl_error_code _sdkmgr_handle_add_string(const char* text);
// Unregisters an owned string (or an owned handle of unknown kind) in one
// step, so that two threads freeing one text cannot both succeed: 0x90800320
// when not registered, 0x90800321 for any other handle. Not reported: the
// caller reports under its own name.
QVSL_MUST_USE qvsl_error_code _sdkmgr_handle_release_string(const void* text);

// ---- Error records (sdkmgr_intf_errors) -------------------------------------
QVSL_MUST_USE qvsl_error_code _sdkmgr_errors_init(void);
QVSL_MUST_USE qvsl_error_code _sdkmgr_errors_shutdown(void);
QVSL_MUST_USE qvsl_error_code _sdkmgr_error_set(const void* handle, qvsl_error_code code, const char* format, ...);
QVSL_MUST_USE qvsl_error_code _sdkmgr_error_vset(const void* handle, qvsl_error_code code, const char* format,
                                                 va_list args);
QVSL_MUST_USE qvsl_error_code _sdkmgr_error_get(const void* handle, qvsl_error_code* out_code,
                                                const char** out_text);
void _sdkmgr_error_clear(const void* handle);
qvsl_error_code _sdkmgr_error_map(qvsl_error_code code);

// ---- Logging API (sdkmgr_api_logging) --------------------------------------
QVSL_MUST_USE qvsl_error_code _sdkmgr_logging_init(void);
QVSL_MUST_USE qvsl_error_code _sdkmgr_logging_shutdown(void);
QVSL_MUST_USE qvsl_error_code _sdkmgr_logging_enable_file(const char* path, uint32_t package, uint32_t level_mask,
                                                          uint32_t options, uint64_t max_size, uint8_t archive);
void _sdkmgr_log_write_hook(uint32_t line, const char* source, uint32_t package, uint32_t level, const char* format,
                            ...);
qvsl_error_code _sdkmgr_log_error_hook(uint32_t line, const char* source, qvsl_error_code code, const char* format,
                                       ...);
QVSL_MUST_USE qvsl_error_code _sdkmgr_log_write_all(uint32_t line, const char* source, uint32_t package,
                                                    uint32_t level, const char* format, va_list args);
qvsl_error_code _sdkmgr_log_error_all(uint32_t line, const char* source, qvsl_error_code code, const char* format,
                                      va_list args);
// The asynchronous-logging switch for log files opened afterwards.
void _sdkmgr_logging_set_async(uint8_t on);

// ---- Interface registry (sdkmgr_interfaces) --------------------------------
QVSL_MUST_USE qvsl_error_code _sdkmgr_provider_interface_get(const char* name, void** out_table);
QVSL_MUST_USE qvsl_error_code _sdkmgr_interface_set(const char* name, const void* table);
QVSL_MUST_USE qvsl_error_code _sdkmgr_log_package_register(uint32_t package, const char* name);
QVSL_MUST_USE qvsl_error_code _sdkmgr_dsp_interface_get(void** out_table);
// Slot 0 of every table the registry hands out.
qvsl_error_code _sdkmgr_interface_free(void* table);

// ---- Clients and options (sdkmgr_api_client) --------------------------------
QVSL_MUST_USE qvsl_error_code _sdkmgr_option_store(sdkmgr_client* client, const char* key, const char* value);
QVSL_MUST_USE qvsl_error_code _sdkmgr_option_fetch(sdkmgr_client* client, const char* key, const char** out_value);
QVSL_MUST_USE qvsl_error_code _sdkmgr_client_addref(sdkmgr_client* client);
QVSL_MUST_USE qvsl_error_code _sdkmgr_client_release_ref(sdkmgr_client* client);
QVSL_MUST_USE qvsl_error_code _sdkmgr_client_fields_get(sdkmgr_client* client, const char** out_id,
                                                        const char** out_tag, const char** out_app_version);
void _sdkmgr_client_destroy(sdkmgr_client* client);
// The client's lookup-provider context and table (for users and lookups).
void* _sdkmgr_client_provider_context(sdkmgr_client* client);
// Destroys the global option map (teardown); answers the map's delete.
QVSL_MUST_USE qvsl_error_code _sdkmgr_global_options_destroy(void);

// ---- Users (sdkmgr_api_user) ----------------------------------------------------
QVSL_MUST_USE qvsl_error_code _sdkmgr_user_addref(sdkmgr_user* user);
QVSL_MUST_USE qvsl_error_code _sdkmgr_user_release_ref(sdkmgr_user* user);
QVSL_MUST_USE qvsl_error_code _sdkmgr_user_field_get(sdkmgr_user* user, uint32_t field, const char** out_text);
void _sdkmgr_user_destroy(sdkmgr_user* user);

// ---- Interface getters of the frame's own tables ------------------------------
QVSL_MUST_USE qvsl_error_code _sdkmgr_handlemanager_interface_get(void** out_table);
QVSL_MUST_USE qvsl_error_code _sdkmgr_errorinfo_interface_get(void** out_table);
QVSL_MUST_USE qvsl_error_code _sdkmgr_clientuser_interface_get(void** out_table);
QVSL_MUST_USE qvsl_error_code _sdkmgr_serialization_interface_get(void** out_table);
// The serialization slots, also for the serialized text of later subsystems.
QVSL_MUST_USE qvsl_error_code _sdkmgr_serialization_encode(const void* data, uint32_t size, char** out_text);
QVSL_MUST_USE qvsl_error_code _sdkmgr_serialization_decode(const char* text, void** out_data, uint32_t* out_size);
qvsl_error_code _sdkmgr_serialization_free_data(void* data);

QVSDK_EXTERN_C_END

namespace sdkmgr {

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kNotFound = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_NOT_FOUND);
constexpr qvsl_error_code kNotFoundWarning = QVSL_MAKE_WARNING(QVSL_PKG_SDKMGR, QVSL_CODE_NOT_FOUND);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_NOT_INITIALIZED);
constexpr qvsl_error_code kInitFailed = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_INIT_FAILED);
constexpr qvsl_error_code kUnsupported = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_UNSUPPORTED);
constexpr qvsl_error_code kIncorrectUsage = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_INCORRECT_USAGE);
constexpr qvsl_error_code kInvalidHandle = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_INVALID_HANDLE);
constexpr qvsl_error_code kWrongHandle = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_WRONG_HANDLE_TYPE);

constexpr uint32_t kPackageValidation = 34;
constexpr uint32_t kPackageSubmitTest = 35;

// Written in place of a secret in a log line; it says nothing of its length.
constexpr char kMask[] = "********";

// Steps 4 and 5 of every export on an existing handle: the result is recorded
// on the handle (0 clears its record), and an error is reported under the
// export's own name with line 0.
inline qvsl_error_code export_finish(const void* handle, qvsl_error_code code, const char* export_name) {
    if (handle != nullptr) {
        // An empty detail, not NULL: a detail recorded under this same code
        // by the work itself (a provider quoting the service) is kept. A
        // record that cannot be kept is reported by the setter; the call's
        // own result is still the answer.
        (void)_sdkmgr_error_set(handle, code, "");
    }
    return qvsl::report(0, export_name, code);
}

// A fresh heap copy of one of the frame's interface tables, owned by the
// caller, who frees it through its slot 0.
template <typename Table>
inline qvsl_error_code hand_out(const Table& prototype, void** out_table, uint32_t line, const char* source) {
    if (out_table == nullptr) return qvsl::report(line, source, kInvalidArg);
    auto* copy = static_cast<Table*>(qvsl_memory_alloc(sizeof(Table)));
    if (copy == nullptr) return qvsl::report(line, source, kNoMemory);
    *copy = prototype;
    copy->free = _sdkmgr_interface_free;
    *out_table = copy;
    return QVSL_SUCCESS;
}

}  // namespace sdkmgr

#endif
