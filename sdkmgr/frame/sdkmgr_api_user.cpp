// Users: thin handles over the lookup provider's user contexts. Each user
// keeps its own copy of the provider table that made its context, so that a
// provider registered later never receives another provider's context.
#include "sdkmgr_api_user.h"

#include <cstring>

#include "qvsl_lock.h"
#include "qvsl_log_line.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "sdkmgr_client.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_intf_providers.h"
#include "sdkmgr_intf_tables.h"
#include "sdkmgr_runtime.h"

namespace {

// Creates users through the lookup provider's function table, turns them into text and back, and
// frees them when the last reference goes. The exports check initialization and arguments first;
// those that make or serialize a user then run a helper from the unnamed namespace and pass its
// code through _sdkmgr_error_map. A new user gets its provider table, then its provider context,
// and enters the handle registry last, so _sdkmgr_user_destroy can undo a half-built one. The
// user's lock guards its reference count and is held while the provider serializes it or reads a
// field.
constexpr char kModule[] = "sdkmgr_api_user";

using namespace sdkmgr;

// Keeps the low 32 bits for the %08X of the log lines: on a 64-bit build a user at
// 0x00007F1223456780 is logged as 23456780, so two users can show the same value.
uint32_t address32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// A zeroed user with its lock and count; NULL when memory or a lock is lacking.
sdkmgr_user* user_new() {
    auto* user = static_cast<sdkmgr_user*>(qvsl_memory_alloc(sizeof(sdkmgr_user)));
    if (user == nullptr) return nullptr;
    // The null provider and provider_context left here tell _sdkmgr_user_destroy which stages were
    // never reached.
    std::memset(user, 0, sizeof *user);
    if (qvsl_thread_critsec_create(&user->lock) != QVSL_SUCCESS) {
        qvsl_memory_free(user);
        return nullptr;
    }
    user->magic = QVSDK_MAGIC_USER;
    user->references = 1;
    return user;
}

// On failure *out_copy stays as it was, so a new user's provider is still null and the destroy
// step skips it.
qvsl_error_code copy_table(const sdkmgr_lookup_provider* table, sdkmgr_lookup_provider** out_copy) {
    auto* copy = static_cast<sdkmgr_lookup_provider*>(qvsl_memory_alloc(sizeof(sdkmgr_lookup_provider)));
    if (copy == nullptr) return kNoMemory;
    *copy = *table;
    // The copied slot would still name the source table's free function, but this block was
    // allocated here; _sdkmgr_user_destroy frees the copy through this slot.
    copy->free = _sdkmgr_interface_free;
    *out_copy = copy;
    return QVSL_SUCCESS;
}

qvsl_error_code register_new(sdkmgr_client* client, uint32_t reserved, sdkmgr_user** out_user) {
    sdkmgr_user* user = user_new();
    if (user == nullptr) return kNoMemory;
    qvsl_error_code code = copy_table(client->provider, &user->provider);
    if (code == QVSL_SUCCESS) {
        code = user->provider->user_register != nullptr
                   ? user->provider->user_register(client->provider_context, reserved, &user->provider_context,
                                                   client)
                   : kUnsupported;
    }
    // Registration comes last, so no failure after it can leave a destroyed user in the handle
    // registry.
    if (code == QVSL_SUCCESS) code = _sdkmgr_handle_add_kind(user, 1, SDKMGR_HANDLE_OBJECT);
    if (code != QVSL_SUCCESS) {
        // Destroys directly instead of dropping the reference, since the handle was never
        // registered; a context the provider already made is released too.
        _sdkmgr_user_destroy(user);
        return code;
    }
    *out_user = user;
    qvsl::log_line(__LINE__, kModule, QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_INTERNAL,
             "User Register New: successful (client_handle=%08X)", address32(user));
    qvsl::log_line(0, nullptr, kPackageValidation, QVSL_LOG_LEVEL_INFO, "User Register New: successful (client_handle=%08X)",
             address32(user));
    return QVSL_SUCCESS;
}

qvsl_error_code serialize(sdkmgr_user* user, const char** out_text) {
    char* text = nullptr;
    qvsl::lock_guard guard(user->lock);
    qvsl_error_code code =
        user->provider->user_serialize != nullptr ? user->provider->user_serialize(user->provider_context, &text)
                                                  : kUnsupported;
    if (code != QVSL_SUCCESS) return code;
    // A provider that reports success without giving text counts as unsupported, so the caller
    // never gets success with a null string.
    if (text == nullptr) return kUnsupported;
    // Once added, the string belongs to the handle registry; if adding fails it is still ours and
    // must be freed here.
    if ((code = _sdkmgr_handle_add_string(text)) != QVSL_SUCCESS) {
        qvsl_string_free(text);
        return code;
    }
    *out_text = text;
    // The text carries the user's credentials.
    qvsl::log_line(__LINE__, kModule, QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_INTERNAL, "User Serialize: successful (%s)", kMask);
    qvsl::log_line(0, nullptr, kPackageValidation, QVSL_LOG_LEVEL_INFO, "User Serialize: successful (%s)", kMask);
    return QVSL_SUCCESS;
}

qvsl_error_code deserialize(const char* text, const char* id_tag, sdkmgr_user** out_user) {
    sdkmgr_user* user = user_new();
    if (user == nullptr) return kNoMemory;
    void* table = nullptr;
    qvsl_error_code code = _sdkmgr_provider_get(SDKMGR_PROVIDER_LOOKUP, &table);
    if (code == QVSL_SUCCESS) {
        // Stored before user_create runs, so that the failure path below finds the table in the
        // user and frees it.
        user->provider = static_cast<sdkmgr_lookup_provider*>(table);
        code = user->provider->user_create != nullptr
                   ? user->provider->user_create(text, id_tag, &user->provider_context)
                   : kUnsupported;
    }
    if (code == QVSL_SUCCESS) code = _sdkmgr_handle_add_kind(user, 1, SDKMGR_HANDLE_OBJECT);
    if (code != QVSL_SUCCESS) {
        _sdkmgr_user_destroy(user);
        return code;
    }
    *out_user = user;
    qvsl::log_line(__LINE__, kModule, QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_INTERNAL,
             "User Deserialize: successful (user_handle=%08X)", address32(user));
    qvsl::log_line(0, nullptr, kPackageValidation, QVSL_LOG_LEVEL_INFO, "User Deserialize: successful (user_handle=%08X)",
             address32(user));
    return QVSL_SUCCESS;
}

}  // namespace

// Unlike release and field reading, a null user is an error here.
qvsl_error_code _sdkmgr_user_addref(sdkmgr_user* user) {
    if (user == nullptr) return QVSL_REPORT(kInvalidArg);
    qvsl::lock_guard guard(user->lock);
    ++user->references;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_user_release_ref(sdkmgr_user* user) {
    if (user == nullptr) return QVSL_SUCCESS;
    uint32_t left = 0;
    {
        // The inner block ends the guard before _sdkmgr_user_destroy deletes the lock. With two
        // references the count drops to 1 and the user stays; the next release reaches 0 and
        // destroys it.
        qvsl::lock_guard guard(user->lock);
        left = --user->references;
    }
    if (left == 0) {
        (void)_sdkmgr_handle_release(user);  // not registered any more is all it could say
        _sdkmgr_user_destroy(user);
    }
    return QVSL_SUCCESS;
}

// Success does not prove that a field was read: with a null user, no provider or no user_get_field
// slot, *out_text is left untouched, so callers should set it beforehand. The provider's code is
// returned unmapped.
qvsl_error_code _sdkmgr_user_field_get(sdkmgr_user* user, uint32_t field, const char** out_text) {
    if (user == nullptr) return QVSL_SUCCESS;
    qvsl::lock_guard guard(user->lock);
    if (user->provider == nullptr || user->provider->user_get_field == nullptr) return QVSL_SUCCESS;
    return user->provider->user_get_field(user->provider_context, field, out_text);
}

// Also takes users whose construction stopped early. It ignores the reference count and the handle
// registry, which the caller must have settled.
void _sdkmgr_user_destroy(sdkmgr_user* user) {
    if (user == nullptr) return;
    user->magic = 0;
    (void)qvsl_thread_critsec_delete(user->lock);  // no one else holds it now
    if (user->provider != nullptr) {
        // The context must go before the table, because user_release is reached through that
        // table.
        if (user->provider_context != nullptr && user->provider->user_release != nullptr)
            (void)user->provider->user_release(user->provider_context);  // the provider's to report
        (void)user->provider->free(user->provider);  // our copy
    }
    qvsl_memory_free(user);
}

qvsl_error_code qvsdk_sdkmanager_user_register_new(sdkmgr_client* client, uint32_t reserved, sdkmgr_user** out_user) {
    constexpr char kExport[] = "qvsdk_sdkmanager_user_register_new";
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    if (client == nullptr) return qvsl::report(0, kExport, kInvalidArg);
    if (const qvsl_error_code code = _sdkmgr_handle_validate(client, QVSDK_MAGIC_CLIENT)) return code;
    // A null out_user is rejected only after the client handle has been validated, and before the
    // provider is asked to register anything.
    const qvsl_error_code code =
        out_user == nullptr ? kInvalidArg : _sdkmgr_error_map(register_new(client, reserved, out_user));
    return export_finish(client, code, kExport);
}

qvsl_error_code qvsdk_sdkmanager_user_serialize(sdkmgr_user* user, const char** out_text) {
    constexpr char kExport[] = "qvsdk_sdkmanager_user_serialize";
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    if (user == nullptr) return qvsl::report(0, kExport, kInvalidArg);
    if (const qvsl_error_code code = _sdkmgr_handle_validate(user, QVSDK_MAGIC_USER)) return code;
    const qvsl_error_code code = out_text == nullptr ? kInvalidArg : _sdkmgr_error_map(serialize(user, out_text));
    return export_finish(user, code, kExport);
}

// There is no handle to validate, so the result is reported directly. Empty text is refused;
// id_tag goes to the provider unchecked and may be null.
qvsl_error_code qvsdk_sdkmanager_user_deserialize(const char* text, const char* id_tag, sdkmgr_user** out_user) {
    constexpr char kExport[] = "qvsdk_sdkmanager_user_deserialize";
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    if (qvsl_string_is_empty(text) || out_user == nullptr) return qvsl::report(0, kExport, kInvalidArg);
    return qvsl::report(0, kExport, _sdkmgr_error_map(deserialize(text, id_tag, out_user)));
}

// Releasing null succeeds, but only once the SDK manager is initialized; before that even null
// gets kNotInitialized.
qvsl_error_code qvsdk_sdkmanager_user_release(sdkmgr_user* user) {
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    if (user == nullptr) return QVSL_SUCCESS;
    if (const qvsl_error_code code = _sdkmgr_handle_validate(user, QVSDK_MAGIC_USER)) return code;
    return qvsl::report(0, "qvsdk_sdkmanager_user_release", _sdkmgr_user_release_ref(user));
}
