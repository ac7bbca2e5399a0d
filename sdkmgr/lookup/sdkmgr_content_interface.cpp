// The content interface: content handles over the content provider of the
// slot _qvsdk_content_provider_interface. Each handle holds its own copy of
// the provider table, so a provider registered or cleared later changes
// nothing for it.
#include <cstring>

#include "qvsl_lock.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "sdkmgr_client.h"
#include "sdkmgr_content.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_intf_providers.h"
#include "sdkmgr_intf_tables.h"
#include "sdkmgr_lookup_status.h"

namespace {

constexpr char kModule[] = "sdkmgr_content_interface";

using namespace sdkmgr;

constexpr sdkmgr_content_interface kInterface = {
    nullptr,  // the copy's free is put in by hand_out
    _sdkmgr_content_create, _sdkmgr_content_fetch, _sdkmgr_content_free_data, _sdkmgr_content_release,
};

void content_destroy(sdkmgr_content* content) {
    content->magic = 0;
    qvsl_memory_free(content);
}

qvsl_error_code provider_free(sdkmgr_content_provider* provider) {
    return provider->free != nullptr ? provider->free(provider) : QVSL_SUCCESS;
}

qvsl_error_code check(const sdkmgr_content* content) {
    if (content == nullptr) return QVSL_REPORT(kInvalidArg);
    return _sdkmgr_handle_validate(content, QVSDK_MAGIC_CONTENT);  // which reports
}

qvsl_error_code no_slot() { return QVSL_REPORT(kUnsupported); }

}  // namespace

qvsl_error_code _sdkmgr_content_create(sdkmgr_client* client, hdo_node* request, sdkmgr_status_callback callback,
                                       void* callback_data, sdkmgr_content** out_content) {
    if (out_content == nullptr || client == nullptr) return QVSL_REPORT(kInvalidArg);
    if (const qvsl_error_code code = _sdkmgr_handle_validate(client, QVSDK_MAGIC_CLIENT)) return code;

    void* table = nullptr;
    if (const qvsl_error_code code = _sdkmgr_provider_get(SDKMGR_PROVIDER_CONTENT, &table)) return code;
    auto* provider = static_cast<sdkmgr_content_provider*>(table);
    auto* content = static_cast<sdkmgr_content*>(qvsl_memory_alloc(sizeof(sdkmgr_content)));
    if (content == nullptr) {
        (void)provider_free(provider);  // our own copy
        return QVSL_REPORT(kNoMemory);
    }
    std::memset(content, 0, sizeof *content);
    content->magic = QVSDK_MAGIC_CONTENT;
    content->provider = provider;
    content->status_callback = callback;
    content->callback_data = callback_data;

    qvsl_error_code code = kUnsupported;
    if (provider->request_create != nullptr) {
        // The client's options are read while the request is made; the lock
        // keeps an option set from changing the map meanwhile.
        qvsl::lock_guard guard(client->lock);
        code = provider->request_create(client->client_id, request, client->options, _sdkmgr_status_adapter, content,
                                        &content->provider_context);
    }
    if (code == QVSL_SUCCESS) {
        code = _sdkmgr_handle_add_kind(content, 1, SDKMGR_HANDLE_OBJECT);
        if (code != QVSL_SUCCESS && provider->request_release != nullptr)
            (void)provider->request_release(content->provider_context);  // the add's failure is the one to report
    }
    if (code != QVSL_SUCCESS) {
        (void)provider_free(provider);  // our own copy
        content_destroy(content);
        return QVSL_REPORT(code);
    }
    *out_content = content;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_content_fetch(sdkmgr_content* content, uint8_t decode, void** out_data, uint32_t* out_size) {
    if (const qvsl_error_code code = check(content)) return code;
    if (content->provider->fetch == nullptr) return no_slot();
    return QVSL_REPORT(content->provider->fetch(content->provider_context, decode, out_data, out_size));
}

qvsl_error_code _sdkmgr_content_free_data(sdkmgr_content* content, void* data) {
    if (const qvsl_error_code code = check(content)) return code;
    if (content->provider->free_data == nullptr) return no_slot();
    return QVSL_REPORT(content->provider->free_data(content->provider_context, data));
}

qvsl_error_code _sdkmgr_content_release(sdkmgr_content* content) {
    if (content == nullptr) return QVSL_SUCCESS;
    if (const qvsl_error_code code = _sdkmgr_handle_validate(content, QVSDK_MAGIC_CONTENT)) return code;
    // Only the caller whose release the registry took goes on, so that two
    // threads releasing one handle cannot both free it.
    if (const qvsl_error_code code = _sdkmgr_handle_release(content)) return code;
    qvsl_error_code code = QVSL_SUCCESS;
    if (content->provider->request_release != nullptr)
        code = content->provider->request_release(content->provider_context);
    const qvsl_error_code freed = provider_free(content->provider);
    if (code == QVSL_SUCCESS) code = freed;
    content_destroy(content);
    return QVSL_REPORT(code);
}

qvsl_error_code _sdkmgr_content_interface_get(void** out_table) {
    return hand_out(kInterface, out_table, __LINE__, kModule);
}
