// The built-in content provider: requests over the content-service client,
// with the client's options mapped to the client's own option keys, and the
// content cache in front of the service.
#include <cstring>

#include "qvsl_cds.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_lock.h"
#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "sdkmgr_content.h"
#include "sdkmgr_content_cache.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_tables.h"
#include "sdkmgr_lookup_status.h"
#include "sdkmgr_runtime.h"

namespace {

// Answers content requests with bytes, from the cache when it has them and from the service
// otherwise. A request object carries what a fetch needs: a copy of the client id, a reference to
// the request node, the mapped options, the callback and the cache settings. After a cache miss
// the fetched bytes are stored as they came, then decoded if asked for, and last the request's
// claim on the pending key ends. Requests travel as untyped pointers, so the entry points that
// take one test its magic before using it.
constexpr char kModule[] = "sdkmgr_content_provider";

using namespace sdkmgr;

constexpr uint32_t kOptionBuckets = 16;

// Client option -> content-service option; keys not here are not passed on.
struct option_row {
    const char* client_key;
    const char* cds_key;
};
// options_map walks these rows, so passing on another option takes just a new row. The cache
// expiration has no row: _sdkmgr_cds_request_create reads it itself, for the cache.
constexpr option_row kOptionMap[] = {
    {QVSDK_OPTION_PROXY_HOST, QVSL_CDS_PROXY_HOST_INFO},
    {QVSDK_OPTION_PROXY_USERNAME, QVSL_CDS_PROXY_USER},
    {QVSDK_OPTION_PROXY_PASSWORD, QVSL_CDS_PROXY_PASS},
    {QVSDK_OPTION_NETWORK_TIMEOUT, QVSL_CDS_TRANSFER_TIMEOUT},
    {QVSDK_OPTION_NETWORK_LOADBALANCE, QVSL_CDS_NETWORK_LOADBALANCE},
    {QVSDK_OPTION_MAX_REDIRECTS, QVSL_CDS_MAX_REDIRECTS},
    {QVSDK_OPTION_MAX_RETRIES, QVSL_CDS_MAX_RETRIES},
    {QVSDK_OPTION_CDS_HOST, QVSL_CDS_OVERRIDE_HOST},
    {QVSDK_OPTION_CHUNK_SIZE, QVSL_CDS_CHUNK_SIZE},
};

constexpr sdkmgr_content_provider kProvider = {
    nullptr,  // the copy's free is put in by hand_out
    _sdkmgr_cds_request_create, _sdkmgr_cds_fetch, _sdkmgr_cds_free_data, _sdkmgr_cds_request_release,
};

// The option's value as a whole decimal number; anything else is unset.
bool decimal_of(const char* text, int32_t* out_value) {
    if (text == nullptr || text[0] == '\0') return false;
    char* end = nullptr;
    const int32_t value = qvsl_string_to_int_base(text, &end, 10);
    // The number must fill the whole text: "3600" is taken, while "3600s" stops at the s and is
    // refused, as is a text without digits, where end has not moved.
    if (end == text || end == nullptr || *end != '\0') return false;
    *out_value = value;
    return true;
}

// Asks the client's options for each row's key and fills a new map with those that are set.
// out_map is written only at the end, so after a failure the request's options stay NULL for
// request_destroy. Failures are reported here, so the caller returns the code as it is.
qvsl_error_code options_map(qvsl_stringmap* client_options, qvsl_stringmap** out_map) {
    qvsl_stringmap* map = nullptr;
    if (const qvsl_error_code code = qvsl_stringmap_create(&map, kOptionBuckets, QVSL_HASHTABLE_CASE_SENSITIVE))
        return QVSL_REPORT(code);
    for (const option_row& row : kOptionMap) {
        const char* value = nullptr;
        if (qvsl_stringmap_get(client_options, row.client_key, &value) != QVSL_SUCCESS) continue;
        if (const qvsl_error_code code = qvsl_stringmap_set(map, row.cds_key, value)) {
            (void)qvsl_stringmap_delete(map);  // ours, half filled
            return QVSL_REPORT(code);
        }
    }
    *out_map = map;
    return QVSL_SUCCESS;
}

// Also takes a request that is only half made: creation zeroes the block first, so a part not
// reached yet is still NULL here.
void request_destroy(sdkmgr_cds_request* request) {
    request->magic = 0;
    if (request->request != nullptr) (void)qvsl_hdo_release(request->request);  // our own reference
    (void)qvsl_stringmap_delete(request->options);                             // NULL is accepted
    qvsl_string_free(request->client_id);
    qvsl_string_free(request->cache_key);
    qvsl_memory_free(request);
}

// Answers NULL both for a null pointer and for a block without the request mark; callers that must
// tell the two apart test for null first.
sdkmgr_cds_request* checked(void* request) {
    auto* r = static_cast<sdkmgr_cds_request*>(request);
    return r != nullptr && r->magic == SDKMGR_CDS_REQUEST_MAGIC ? r : nullptr;
}

const char* text_of(hdo_node* node, const char* path) {
    const char* text = nullptr;
    if (qvsl_hdo_qpath_get_text(node, path, nullptr, 0, &text) != QVSL_SUCCESS || text == nullptr) return "";
    return text;
}

void log_fetch_failure(const sdkmgr_cds_request* request, hdo_node* status) {
    const char* code = nullptr;
    const char* reason = nullptr;
    // A failure that left no status code or no reason in the node is not logged; the caller still
    // gets the error code.
    if (qvsl_hdo_qpath_get_text(status, "$qvsl_cds_status_code", nullptr, 0, &code) != QVSL_SUCCESS ||
        qvsl_hdo_qpath_get_text(status, "$qvsl_cds_status_reason", nullptr, 0, &reason) != QVSL_SUCCESS)
        return;
    QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_DEBUG, "CDS %s:%s:%s  HTTP code %s: %s", text_of(request->request, "$id"),
             text_of(request->request, "$class"), text_of(request->request, "$size"), code, reason);
}

// One fetch from the service; on success the bytes are stored in the cache
// and, with the decode flag, taken out of their envelope.
qvsl_error_code fetch_from_service(sdkmgr_cds_request* request, uint8_t decode, void** out_data,
                                   uint32_t* out_size) {
    qvsl_cds_handle* handle = nullptr;
    qvsl_error_code code = qvsl_cds_create(&handle, request->request, request->client_id, _sdkmgr_cds_status_adapter,
                                           request, request->options);
    hdo_node* status = nullptr;
    if (code == QVSL_SUCCESS) code = qvsl_hdo_create(&status);
    void* data = nullptr;
    uint32_t size = 0;
    if (code == QVSL_SUCCESS) {
        code = qvsl_cds_fetch(handle, status, &data, &size);
        if (code != QVSL_SUCCESS) log_fetch_failure(request, status);
    }
    if (code == QVSL_SUCCESS) {
        // The item is fetched: a cache that cannot keep it changes nothing for the caller.
        (void)_sdkmgr_cds_cache_store(request, data, size);  // the store reports its own failure
        // An empty item has no envelope, as when it is read from the cache.
        if (decode && size != 0) {
            // Decoding replaces data and size in place, so it has to follow the store above: the
            // cache keeps the item in its envelope, and a later lookup can ask for it decoded or
            // not.
            code = qvsl_cds_decode_payload(data, size, &data, &size);
            if (code != QVSL_SUCCESS) {
                (void)qvsl_cds_free_data(data);  // the package is up: it fetched them
                data = nullptr;
            }
        }
    }
    if (status != nullptr) (void)qvsl_hdo_release(status);  // ours
    (void)qvsl_cds_release(handle);  // NULL is accepted; a release of our own handle cannot fail
    if (code != QVSL_SUCCESS) return QVSL_REPORT(code);
    *out_data = data;
    *out_size = size;
    return QVSL_SUCCESS;
}

}  // namespace

qvsl_error_code _sdkmgr_cds_provider_get(void** out_table) {
    if (out_table == nullptr) return QVSL_REPORT(kInvalidArg);
    {
        // First use needs the global lock, and the inner block gives it up before hand_out runs.
        // If the lock can't be entered, this call leaves the cache unopened but still hands out
        // the provider table.
        qvsl::lock_guard guard(_sdkmgr_global_lock());
        if (guard.entered()) _sdkmgr_cds_cache_first_use();
    }
    return hand_out(kProvider, out_table, __LINE__, kModule);
}

qvsl_error_code _sdkmgr_cds_request_create(const char* client_id, hdo_node* request, qvsl_stringmap* options,
                                           sdkmgr_status_callback callback, void* callback_data,
                                           void** out_request) {
    if (client_id == nullptr || client_id[0] == '\0' || request == nullptr || out_request == nullptr)
        return QVSL_REPORT(kInvalidArg);
    auto* r = static_cast<sdkmgr_cds_request*>(qvsl_memory_alloc(sizeof(sdkmgr_cds_request)));
    if (r == nullptr) return QVSL_REPORT(kNoMemory);
    std::memset(r, 0, sizeof *r);
    r->magic = SDKMGR_CDS_REQUEST_MAGIC;
    r->callback = callback;
    r->callback_data = callback_data;
    r->cache_expiration = SDKMGR_CDS_EXPIRATION_UNSET;
    r->client_id = qvsl_string_dup(client_id);
    if (r->client_id == nullptr) {
        request_destroy(r);
        return QVSL_REPORT(kNoMemory);
    }
    // The node goes into the request only after the reference is taken; set earlier, a failed
    // addref would make request_destroy release a reference that was not ours.
    if (const qvsl_error_code code = qvsl_hdo_addref(request)) {
        request_destroy(r);
        return QVSL_REPORT(code);
    }
    r->request = request;
    if (options != nullptr) {
        if (const qvsl_error_code code = options_map(options, &r->options)) {
            request_destroy(r);
            return code;
        }
        const char* expiration = nullptr;
        int32_t seconds = 0;
        // The expiration counts only if the cache is open at this moment and the text is a whole
        // number: "7200" sets 7200, while "2h" keeps the unset mark given above.
        if (_sdkmgr_cds_cache_is_open() && qvsl_stringmap_get(options, QVSDK_OPTION_CACHE_EXPIRATION, &expiration) ==
                                               QVSL_SUCCESS && decimal_of(expiration, &seconds))
            r->cache_expiration = seconds;
    }
    *out_request = r;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_cds_fetch(void* request, uint8_t decode, void** out_data, uint32_t* out_size) {
    if (request == nullptr || out_data == nullptr || out_size == nullptr) return QVSL_REPORT(kInvalidArg);
    sdkmgr_cds_request* r = checked(request);
    if (r == nullptr) return QVSL_REPORT(kWrongHandle);

    void* data = nullptr;
    uint32_t size = 0;
    // Anything but success leads on to the service, so a failing cache costs a fetch and not an
    // error.
    if (_sdkmgr_cds_cache_lookup(r, decode, &data, &size) == QVSL_SUCCESS) {
        *out_data = data;
        *out_size = size;
        return QVSL_SUCCESS;
    }
    // The result is held until the claim has ended. The item is stored during this call, and
    // ending the claim earlier would let a waiting request look before there is anything to find.
    const qvsl_error_code code = fetch_from_service(r, decode, out_data, out_size);
    // Those waiting for the item look in the cache again, found or not.
    _sdkmgr_cds_cache_pending_release(r);
    return code;
}

// A null request is allowed, since the data is freed without it; a pointer that fails the magic
// test is refused and the data stays unfreed.
qvsl_error_code _sdkmgr_cds_free_data(void* request, void* data) {
    if (request != nullptr && checked(request) == nullptr) return QVSL_REPORT(kWrongHandle);
    return QVSL_REPORT(qvsl_cds_free_data(data));
}

qvsl_error_code _sdkmgr_cds_request_release(void* request) {
    if (request == nullptr) return QVSL_SUCCESS;
    sdkmgr_cds_request* r = checked(request);
    if (r == nullptr) return QVSL_REPORT(kWrongHandle);
    request_destroy(r);
    return QVSL_SUCCESS;
}

// fetch_from_service gives this to the service client together with the request, which comes back
// here as the first argument. Without a valid request or a callback the answer stays 0, and abort
// is written either way.
void _sdkmgr_cds_status_adapter(void* request, uint32_t state, uint32_t current, uint32_t total, uint8_t* abort) {
    const sdkmgr_cds_request* r = checked(request);
    uint8_t answer = 0;
    if (r != nullptr && r->callback != nullptr) {
        const status_event_record record = status_record_of(_sdkmgr_status_of_content_event(state), current, total);
        answer = status_send(r->callback, r->callback_data, record.head());
    }
    if (abort != nullptr) *abort = answer;
}
