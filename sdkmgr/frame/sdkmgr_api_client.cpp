// Clients: the application's identity towards the service, its options, the
// lookup provider it was made with and that provider's client context; and
// the global options every new client copies.
#include "sdkmgr_api_client.h"

#include <cstring>

#include "qvsl_lock.h"
#include "qvsl_log_line.h"
#include "qvsl_md5.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_stringmap.h"
#include "sdkmgr_client.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_intf_providers.h"
#include "sdkmgr_runtime.h"

namespace {

// Builds and tears down reference-counted client objects and routes option reads and writes either
// to a client's lookup provider or to one process-wide map. A client copies that map when it is
// created and replays the copy into its provider, so later global changes do not reach it. The
// exported functions check initialization and the handle, then call the internal ones, which take
// the client's own lock or the global lock. Creation registers the handle as its last fallible
// step, and the last release takes the handle back before the memory goes.
constexpr char kModule[] = "sdkmgr_api_client";

using namespace sdkmgr;

constexpr uint32_t kClientOptionBuckets = 64;
constexpr uint32_t kGlobalOptionBuckets = 16;

// Under the global lock.
constinit qvsl_stringmap* g_global_options = nullptr;

// The set export refuses a key that is not listed here. A new key whose value holds an address or
// a secret also needs a case in is_address_key or loggable, or its value is logged as it stands.
constexpr const char* kOptionKeys[] = {
    QVSDK_OPTION_PROXY_HOST,        QVSDK_OPTION_PROXY_USERNAME,    QVSDK_OPTION_PROXY_PASSWORD,
    QVSDK_OPTION_NETWORK_TIMEOUT,   QVSDK_OPTION_NETWORK_LOADBALANCE, QVSDK_OPTION_LOCATION_ID,
    QVSDK_OPTION_CACHE_EXPIRATION,  QVSDK_OPTION_SERVICE_URL,       QVSDK_OPTION_CDS_HOST,
    QVSDK_OPTION_CHUNK_SIZE,        QVSDK_OPTION_MAX_REDIRECTS,     QVSDK_OPTION_MAX_RETRIES,
};

// The match is exact and case-sensitive. A null key is unknown, so the set export answers
// kInvalidArg before strcmp could see it.
bool known_key(const char* key) {
    if (key == nullptr) return false;
    for (const char* known : kOptionKeys) {
        if (std::strcmp(known, key) == 0) return true;
    }
    return false;
}

// Keys whose values are addresses that may carry "user:password@".
bool is_address_key(const char* key) {
    return std::strcmp(key, QVSDK_OPTION_PROXY_HOST) == 0 || std::strcmp(key, QVSDK_OPTION_SERVICE_URL) == 0 ||
           std::strcmp(key, QVSDK_OPTION_CDS_HOST) == 0;
}

// The option's value as a log line may show it: the proxy password is a
// fixed mask; the credentials of an address become the mask.
const char* loggable(const char* key, const char* value, char* buffer, size_t size) {
    // The result goes to a %s, so null becomes an empty string.
    if (value == nullptr) return "";
    if (std::strcmp(key, QVSDK_OPTION_PROXY_PASSWORD) == 0) return kMask;
    // Here the caller's own pointer comes back and the buffer stays untouched; only a masked
    // address is built in the buffer. The result therefore lives no longer than both value and
    // buffer.
    if (!is_address_key(key)) return value;
    const char* scheme = std::strstr(value, "://");
    const char* authority = scheme != nullptr ? scheme + 3 : value;
    const char* end = authority + std::strcspn(authority, "/?#");
    const char* at = nullptr;
    for (const char* p = authority; p < end; ++p) {
        if (*p == '@') at = p;
    }
    if (at == nullptr) return value;
    (void)qvsl_string_snprintf(buffer, size, "%.*s%s%s", static_cast<int>(authority - value), value, kMask,
                               at);  // cut to the buffer: a log line only
    return buffer;
}

void log_option(const char* format, const char* key, const char* value) {
    char buffer[512];
    const char* shown = loggable(key, value, buffer, sizeof buffer);
    qvsl::log_line(__LINE__, kModule, QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_INTERNAL, format, key, shown);
    qvsl::log_line(0, nullptr, kPackageValidation, QVSL_LOG_LEVEL_INFO, format, key, shown);
}

// Keeps the low 32 bits for the %08X in log lines: 0x7F1234ABCDEF is shown as 34ABCDEF. On a
// 64-bit platform two clients can show the same number, so it must not serve as an identity.
uint32_t address32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Runs while the client is still private to create, so only the global lock is needed. With no
// global option ever set, client->options stays null and _sdkmgr_option_store makes the map on
// first use.
qvsl_error_code copy_global_options(sdkmgr_client* client) {
    qvsl::lock_guard guard(_sdkmgr_global_lock());
    if (!guard.entered()) return kNotInitialized;
    if (g_global_options == nullptr) return QVSL_SUCCESS;
    return qvsl_stringmap_copy(g_global_options, &client->options);
}

qvsl_error_code create(const char* client_id, const char* client_tag, const char* app_version,
                       sdkmgr_client** out_client) {
    if (qvsl_string_is_empty(client_id) || !qvsl_md5_is_hex(client_tag) || qvsl_string_is_empty(app_version) ||
        out_client == nullptr)
        return kInvalidArg;

    void* table = nullptr;
    // From here on create owns the provider table and has to give it back through the table's own
    // free on each failing path.
    if (const qvsl_error_code code = _sdkmgr_provider_get(SDKMGR_PROVIDER_LOOKUP, &table))
        return QVSL_REPORT(_sdkmgr_error_map(code));
    auto* provider = static_cast<sdkmgr_lookup_provider*>(table);

    auto* client = static_cast<sdkmgr_client*>(qvsl_memory_alloc(sizeof(sdkmgr_client)));
    if (client == nullptr) {
        (void)provider->free(provider);  // our registry's copy
        return kNoMemory;
    }
    // The zeroes let _sdkmgr_client_destroy take a half-built client, as it tests the lock, the
    // provider and the context for null before using them.
    std::memset(client, 0, sizeof *client);
    // Set before the first step that can fail, so that _sdkmgr_client_destroy frees the table from
    // now on.
    client->provider = provider;
    if (qvsl_thread_critsec_create(&client->lock) != QVSL_SUCCESS) {
        client->lock = nullptr;
        _sdkmgr_client_destroy(client);
        return kNoMemory;
    }
    client->magic = QVSDK_MAGIC_CLIENT;
    client->references = 1;
    client->client_id = qvsl_string_dup(client_id);
    client->client_tag = qvsl_string_dup(client_tag);
    client->app_version = qvsl_string_dup(app_version);
    // One check serves all three copies: destroy frees those that succeeded along with the rest.
    if (client->client_id == nullptr || client->client_tag == nullptr || client->app_version == nullptr) {
        _sdkmgr_client_destroy(client);
        return kNoMemory;
    }

    qvsl_error_code code = QVSL_SUCCESS;
    // client_create is required of a provider, while client_option_set may be missing: the options
    // are then simply not replayed.
    if (provider->client_create == nullptr) {
        code = kUnsupported;
    } else {
        code = provider->client_create(client_id, client_tag, app_version, &client->provider_context);
    }
    if (code == QVSL_SUCCESS) code = copy_global_options(client);
    if (code == QVSL_SUCCESS && client->options != nullptr && provider->client_option_set != nullptr) {
        uint32_t count = 0;
        (void)qvsl_stringmap_count(client->options, &count);  // a map of ours: counting cannot fail
        for (uint32_t i = 0; i < count; ++i) {
            const char* key = nullptr;
            const char* value = nullptr;
            if (qvsl_stringmap_get_by_index(client->options, i, &key, &value) != QVSL_SUCCESS) continue;
            // The provider keeps what it understands; the rest is not an error.
            (void)provider->client_option_set(client->provider_context, key, value);
        }
    }
    // Registered last, so a handle that validates belongs to a finished client. That is also why
    // the failure path below destroys the client without releasing a handle.
    if (code == QVSL_SUCCESS) code = _sdkmgr_handle_add_kind(client, 1, SDKMGR_HANDLE_OBJECT);
    if (code != QVSL_SUCCESS) {
        _sdkmgr_client_destroy(client);
        return _sdkmgr_error_map(code);
    }

    *out_client = client;
    qvsl::log_line(__LINE__, kModule, QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_INTERNAL,
             "Client Create: successful (ID=%s) (client_handle=%08X)", client->client_id, address32(client));
    qvsl::log_line(0, nullptr, kPackageSubmitTest, QVSL_LOG_LEVEL_INFO, "** client ID=%s client_handle=%08X",
             client->client_id, address32(client));
    qvsl::log_line(0, nullptr, kPackageValidation, QVSL_LOG_LEVEL_INFO,
             "Client Create: successful (ID=%s) (client_handle=%08X)", client->client_id, address32(client));
    return QVSL_SUCCESS;
}

}  // namespace

void* _sdkmgr_client_provider_context(sdkmgr_client* client) { return client->provider_context; }

// Takes no lock itself, so the caller must keep other threads away from the global options. The
// pointer is cleared first, and a later global set starts a new map.
qvsl_error_code _sdkmgr_global_options_destroy(void) {
    qvsl_stringmap* options = g_global_options;
    g_global_options = nullptr;
    return qvsl_stringmap_delete(options);
}

// For a client the answer is the provider's alone, and kUnsupported when it has no
// client_option_set. For the global options it is the map's.
qvsl_error_code _sdkmgr_option_store(sdkmgr_client* client, const char* key, const char* value) {
    qvsl_error_code code = QVSL_SUCCESS;
    if (client != nullptr) {
        {
            qvsl::lock_guard guard(client->lock);
            if (client->options == nullptr) {
                // Without a map the provider still gets the option.
                (void)qvsl_stringmap_create(&client->options, kClientOptionBuckets, QVSL_HASHTABLE_CASE_SENSITIVE);
            }
            if (client->options != nullptr) (void)qvsl_stringmap_set(client->options, key, value);  // as above
            code = client->provider->client_option_set != nullptr
                       ? client->provider->client_option_set(client->provider_context, key, value)
                       : kUnsupported;
        }
        // Logged after the lock is left, because a log line can end in the application's callback,
        // which may call back into the options.
        log_option("Client Option Set: %s='%s'", key, value);
    } else {
        {
            qvsl::lock_guard guard(_sdkmgr_global_lock());
            if (!guard.entered()) return QVSL_REPORT(kNotInitialized);
            if (g_global_options == nullptr)
                code = qvsl_stringmap_create(&g_global_options, kGlobalOptionBuckets, QVSL_HASHTABLE_CASE_SENSITIVE);
            if (code == QVSL_SUCCESS) code = qvsl_stringmap_set(g_global_options, key, value);
        }
        log_option("Global Option Set: %s='%s'", key, value);
    }
    return QVSL_REPORT(code);
}

// A client's value is asked of its provider, not read from client->options. In that branch
// out_value is written only on success.
qvsl_error_code _sdkmgr_option_fetch(sdkmgr_client* client, const char* key, const char** out_value) {
    if (out_value == nullptr) return QVSL_REPORT(kInvalidArg);
    qvsl_error_code code = QVSL_SUCCESS;
    if (client != nullptr) {
        qvsl::lock_guard guard(client->lock);
        const char* value = nullptr;
        code = client->provider->client_option_get != nullptr
                   ? client->provider->client_option_get(client->provider_context, key, &value)
                   : kUnsupported;
        if (code == QVSL_SUCCESS) *out_value = value;
    } else {
        qvsl::lock_guard guard(_sdkmgr_global_lock());
        if (!guard.entered()) return QVSL_REPORT(kNotInitialized);
        // Until the first global set there is no map, and each key is answered as not found.
        if (g_global_options == nullptr) return QVSL_REPORT(kNotFound);
        code = qvsl_stringmap_get(g_global_options, key, out_value);
    }
    return QVSL_REPORT(code);
}

// The lock lives inside the client, so the caller must already hold a reference that keeps it
// alive.
qvsl_error_code _sdkmgr_client_addref(sdkmgr_client* client) {
    if (client == nullptr) return QVSL_REPORT(kInvalidArg);
    qvsl::lock_guard guard(client->lock);
    ++client->references;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_client_release_ref(sdkmgr_client* client) {
    if (client == nullptr) return QVSL_SUCCESS;
    uint32_t left = 0;
    {
        qvsl::lock_guard guard(client->lock);
        // The new count is kept in a local because, once the lock is left, another thread may drop
        // the last reference and free the client. With two references, one caller sees 1 and
        // returns, the other sees 0 and destroys.
        left = --client->references;
    }
    // The guard's scope has ended by now, which matters because destroy deletes that very lock.
    if (left == 0) {
        (void)_sdkmgr_handle_release(client);  // not registered any more is all it could say
        _sdkmgr_client_destroy(client);
    }
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_client_fields_get(sdkmgr_client* client, const char** out_id, const char** out_tag,
                                          const char** out_app_version) {
    if (client == nullptr || out_id == nullptr || out_tag == nullptr || out_app_version == nullptr)
        return QVSL_REPORT(kInvalidArg);
    // The caller gets the client's own strings, not copies. They are freed with the client, so a
    // reference must be held for as long as they are read.
    qvsl::lock_guard guard(client->lock);
    *out_id = client->client_id;
    *out_tag = client->client_tag;
    *out_app_version = client->app_version;
    return QVSL_SUCCESS;
}

void _sdkmgr_client_destroy(sdkmgr_client* client) {
    if (client == nullptr) return;
    client->magic = 0;
    if (client->lock != nullptr) (void)qvsl_thread_critsec_delete(client->lock);  // no one else holds it now
    qvsl_string_free(client->client_id);
    qvsl_string_free(client->client_tag);
    qvsl_string_free(client->app_version);
    (void)qvsl_stringmap_delete(client->options);  // our own map: nothing to lose
    if (client->provider != nullptr) {
        // The context goes before the table, since client_release is reached through the table
        // that the next call frees.
        if (client->provider_context != nullptr && client->provider->client_release != nullptr)
            (void)client->provider->client_release(client->provider_context);  // the provider's to report
        (void)client->provider->free(client->provider);  // the registry's copy
    }
    qvsl_memory_free(client);
}

qvsl_error_code qvsdk_sdkmanager_client_create(const char* client_id, const char* client_tag,
                                               const char* app_version, sdkmgr_client** out_client) {
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    return qvsl::report(0, "qvsdk_sdkmanager_client_create", create(client_id, client_tag, app_version, out_client));
}

qvsl_error_code qvsdk_sdkmanager_client_option_set(sdkmgr_client* client, const char* key, const char* value) {
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    if (client != nullptr) {
        // Validation comes before the key check, so a bad handle is reported as such even with an
        // unknown key. A null client skips it, as it stands for the global options.
        if (const qvsl_error_code code = _sdkmgr_handle_validate(client, QVSDK_MAGIC_CLIENT)) return code;
    }
    const qvsl_error_code code = known_key(key) ? _sdkmgr_error_map(_sdkmgr_option_store(client, key, value))
                                                : kInvalidArg;
    return export_finish(client, code, "qvsdk_sdkmanager_client_option_set");
}

qvsl_error_code qvsdk_sdkmanager_client_option_get(sdkmgr_client* client, const char* key, const char** out_value) {
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    if (client != nullptr) {
        if (const qvsl_error_code code = _sdkmgr_handle_validate(client, QVSDK_MAGIC_CLIENT)) return code;
    }
    // A key never set globally answers the containers' warning, unmapped.
    const qvsl_error_code code = _sdkmgr_option_fetch(client, key, out_value);
    return export_finish(client, code, "qvsdk_sdkmanager_client_option_get");
}

qvsl_error_code qvsdk_sdkmanager_client_release(sdkmgr_client* client) {
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    if (client == nullptr) return QVSL_SUCCESS;
    if (const qvsl_error_code code = _sdkmgr_handle_validate(client, QVSDK_MAGIC_CLIENT)) return code;
    // Drops one reference only; the client lives on while another holder, taken through
    // _sdkmgr_client_addref, remains.
    return qvsl::report(0, "qvsdk_sdkmanager_client_release", _sdkmgr_client_release_ref(client));
}
