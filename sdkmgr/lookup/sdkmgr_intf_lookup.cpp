// The lookup interface. It keeps no lock and no state of its own: each lookup
// carries its own copy of its client's provider table, so a provider
// registered or cleared later changes nothing for it, and a provider never
// receives a context that another provider made.
#include "sdkmgr_intf_lookup.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "sdkmgr_api_client.h"
#include "sdkmgr_api_user.h"
#include "sdkmgr_client.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_intf_tables.h"
#include "sdkmgr_lookup_status.h"

namespace {

constexpr char kModule[] = "sdkmgr_intf_lookup";

using namespace sdkmgr;

constinit std::atomic<sdkmgr_lookup_mdo_create_fn> g_mdo_create{nullptr};

// Slot 10 of a result object's provider table frees the provider data.
constexpr size_t kMdoProviderReleaseSlot = 10;
using mdo_release_fn = qvsl_error_code (*)(void* data);

void mdo_provider_release(const qvsdk_mdo_provider* table, void* data) {
    if (table == nullptr) return;
    const auto* slots = reinterpret_cast<const mdo_release_fn*>(table);
    if (slots[kMdoProviderReleaseSlot] != nullptr)
        (void)slots[kMdoProviderReleaseSlot](data);  // the provider's to report; the create's failure is the answer
}

// Two tables are one provider when every slot but the free is the same.
bool same_provider(const sdkmgr_lookup_provider* a, const sdkmgr_lookup_provider* b) {
    constexpr size_t kFrom = offsetof(sdkmgr_lookup_provider, client_create);
    return a != nullptr && b != nullptr &&
           std::memcmp(reinterpret_cast<const char*>(a) + kFrom, reinterpret_cast<const char*>(b) + kFrom,
                       sizeof(sdkmgr_lookup_provider) - kFrom) == 0;
}

qvsl_error_code copy_provider(const sdkmgr_lookup_provider* table, sdkmgr_lookup_provider** out_copy) {
    auto* copy = static_cast<sdkmgr_lookup_provider*>(qvsl_memory_alloc(sizeof(sdkmgr_lookup_provider)));
    if (copy == nullptr) return QVSL_REPORT(kNoMemory);
    *copy = *table;
    copy->free = _sdkmgr_interface_free;
    *out_copy = copy;
    return QVSL_SUCCESS;
}

// Drops what a lookup holds besides its provider context, and frees it.
void lookup_destroy(sdkmgr_lookup* lookup) {
    lookup->magic = 0;
    if (lookup->provider != nullptr) (void)lookup->provider->free(lookup->provider);  // our own copy
    (void)_sdkmgr_client_release_ref(lookup->client);  // NULL is accepted; a release cannot fail
    (void)_sdkmgr_user_release_ref(lookup->user);  // likewise
    qvsl_memory_free(lookup);
}

qvsl_error_code check(const sdkmgr_lookup* lookup) {
    if (lookup == nullptr) return QVSL_REPORT(kInvalidArg);
    return _sdkmgr_handle_validate(lookup, QVSDK_MAGIC_LOOKUP);  // which reports
}

qvsl_error_code no_slot() { return QVSL_REPORT(kUnsupported); }

constexpr sdkmgr_lookup_interface kInterface = {
    nullptr,  // the copy's free is put in by hand_out
    _sdkmgr_lookup_create,     _sdkmgr_lookup_add_request, _sdkmgr_lookup_set_data,
    _sdkmgr_lookup_add_mdo,    _sdkmgr_lookup_set_option,  _sdkmgr_lookup_execute,
    _sdkmgr_lookup_get_response, _sdkmgr_lookup_release,
};

}  // namespace

qvsl_error_code _sdkmgr_lookup_create(sdkmgr_client* client, sdkmgr_user* user, sdkmgr_status_callback callback,
                                      void* callback_data, sdkmgr_lookup** out_lookup) {
    if (out_lookup == nullptr || client == nullptr) return QVSL_REPORT(kInvalidArg);
    if (const qvsl_error_code code = _sdkmgr_handle_validate(client, QVSDK_MAGIC_CLIENT)) return code;
    if (user == nullptr) return QVSL_REPORT(kInvalidArg);
    if (const qvsl_error_code code = _sdkmgr_handle_validate(user, QVSDK_MAGIC_USER)) return code;
    // The client's and the user's contexts must come from one provider: the
    // lookup's provider gets both.
    if (!same_provider(client->provider, user->provider)) return QVSL_REPORT(kIncorrectUsage);

    sdkmgr_lookup_provider* provider = nullptr;
    if (const qvsl_error_code code = copy_provider(client->provider, &provider)) return code;
    auto* lookup = static_cast<sdkmgr_lookup*>(qvsl_memory_alloc(sizeof(sdkmgr_lookup)));
    if (lookup == nullptr) {
        (void)provider->free(provider);  // our own copy
        return QVSL_REPORT(kNoMemory);
    }
    std::memset(lookup, 0, sizeof *lookup);
    lookup->magic = QVSDK_MAGIC_LOOKUP;
    lookup->provider = provider;
    lookup->status_callback = callback;
    lookup->callback_data = callback_data;

    const qvsl_error_code code =
        provider->lookup_create == nullptr
            ? no_slot()
            : provider->lookup_create(client->provider_context, user->provider_context, _sdkmgr_status_adapter,
                                      lookup, &lookup->provider_context);
    if (code != QVSL_SUCCESS) {
        lookup_destroy(lookup);
        return QVSL_REPORT(code);
    }
    if (_sdkmgr_client_addref(client) == QVSL_SUCCESS) lookup->client = client;
    if (_sdkmgr_user_addref(user) == QVSL_SUCCESS) lookup->user = user;
    if (const qvsl_error_code added = _sdkmgr_handle_add_kind(lookup, 1, SDKMGR_HANDLE_OBJECT)) {
        // Nothing stays behind: the provider's context goes too.
        if (provider->lookup_release != nullptr) (void)provider->lookup_release(lookup->provider_context);  // the add's failure is the one to report
        lookup_destroy(lookup);
        return added;  // reported by the registry
    }
    *out_lookup = lookup;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_lookup_add_request(sdkmgr_lookup* lookup, const char* lookup_type, const char* ident,
                                           const char* label, uint8_t label_flag) {
    if (const qvsl_error_code code = check(lookup)) return code;
    if (lookup->provider->lookup_add_request == nullptr) return no_slot();
    return QVSL_REPORT(
        lookup->provider->lookup_add_request(lookup->provider_context, lookup_type, ident, label, label_flag));
}

qvsl_error_code _sdkmgr_lookup_set_data(sdkmgr_lookup* lookup, const char* ident, const char* key, const char* value,
                                        uint32_t ordinal) {
    if (const qvsl_error_code code = check(lookup)) return code;
    if (lookup->provider->lookup_set_data == nullptr) return no_slot();
    return QVSL_REPORT(lookup->provider->lookup_set_data(lookup->provider_context, ident, key, value, ordinal));
}

qvsl_error_code _sdkmgr_lookup_add_mdo(sdkmgr_lookup* lookup, const char* ident, const char* kind, sdkmgr_mdo* mdo,
                                       uint32_t render_options) {
    if (const qvsl_error_code code = check(lookup)) return code;
    if (lookup->provider->lookup_add_mdo == nullptr) return no_slot();
    return QVSL_REPORT(lookup->provider->lookup_add_mdo(lookup->provider_context, ident, kind, mdo, render_options));
}

qvsl_error_code _sdkmgr_lookup_set_option(sdkmgr_lookup* lookup, const char* ident, const char* key,
                                          const char* value) {
    if (const qvsl_error_code code = check(lookup)) return code;
    if (lookup->provider->lookup_set_option == nullptr) return no_slot();
    return QVSL_REPORT(lookup->provider->lookup_set_option(lookup->provider_context, ident, key, value));
}

qvsl_error_code _sdkmgr_lookup_execute(sdkmgr_lookup* lookup) {
    if (const qvsl_error_code code = check(lookup)) return code;
    if (lookup->provider->lookup_execute == nullptr) return no_slot();
    return QVSL_REPORT(lookup->provider->lookup_execute(lookup->provider_context));
}

qvsl_error_code _sdkmgr_lookup_get_response(sdkmgr_lookup* lookup, const char* ident, sdkmgr_mdo** out_mdo) {
    if (out_mdo == nullptr) return QVSL_REPORT(kInvalidArg);
    if (const qvsl_error_code code = check(lookup)) return code;
    if (lookup->provider->lookup_get_response == nullptr) return no_slot();
    void* data = nullptr;
    const qvsdk_mdo_provider* table = nullptr;
    qvsl_error_code code = lookup->provider->lookup_get_response(lookup->provider_context, ident, &data, &table);
    if (code != QVSL_SUCCESS) return QVSL_REPORT(code);  // warnings too: no object
    if (table == nullptr) return QVSL_REPORT(kIncorrectUsage);  // an answer no object can be made of
    const sdkmgr_lookup_mdo_create_fn create = g_mdo_create.load(std::memory_order_acquire);
    sdkmgr_mdo* mdo = nullptr;
    code = create != nullptr ? create(data, table, 0, &mdo) : kUnsupported;
    if (code != QVSL_SUCCESS) {
        mdo_provider_release(table, data);
        return QVSL_REPORT(code);
    }
    *out_mdo = mdo;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_lookup_release(sdkmgr_lookup* lookup) {
    if (lookup == nullptr) return QVSL_SUCCESS;
    if (const qvsl_error_code code = _sdkmgr_handle_validate(lookup, QVSDK_MAGIC_LOOKUP)) return code;
    // Only the caller whose release the registry took goes on, so that two
    // threads releasing one lookup cannot both free it.
    if (const qvsl_error_code code = _sdkmgr_handle_release(lookup)) return code;
    qvsl_error_code code = QVSL_SUCCESS;
    if (lookup->provider->lookup_release != nullptr) code = lookup->provider->lookup_release(lookup->provider_context);
    lookup_destroy(lookup);
    return QVSL_REPORT(code);
}

qvsl_error_code _sdkmgr_lookup_interface_get(void** out_table) {
    return hand_out(kInterface, out_table, __LINE__, kModule);
}

void _sdkmgr_lookup_mdo_create_set(sdkmgr_lookup_mdo_create_fn create) {
    g_mdo_create.store(create, std::memory_order_release);
}
