// The content-service client.

#include "qvsl_cds.h"

#include <array>
#include <cstring>

#include "qvsl_cds_settings.h"
#include "qvsl_datatypes.h"
#include "qvsl_dataencode.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_http.h"
#include "qvsl_lock.h"
#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"
#include "qvsl_time.h"
#include "qvsl_timing.h"
#include "qvsp_helpers.h"
#include "qvsp_text.h"

namespace {

// Turns a request tree into a content URL at create, then downloads that URL on demand; payload
// decoding is a separate call. Fetch takes the handle's lock and runs attempt until it succeeds,
// fails for good or runs out of retries. Each attempt opens its own HTTP connection, follows
// Location headers, maps the status code to a result and reads the body into a buffer that passes
// to the caller. The package must be initialized before a handle can be made, and a handle and its
// URL end with release.
constexpr char kModule[] = "qvsl_cds";
constexpr uint32_t kValidationLog = 34;
// Stored in a handle at create and zeroed in destroy; fetch, release and url refuse a handle whose
// magic differs.
constexpr uint32_t kMagic = 0x12CD5BBBu;

constexpr uint32_t kDefaultTimeoutMs = 30000;
constexpr uint32_t kDefaultChunk = 512;
// Retries come on top of the first attempt, so 1 means at most two attempts per fetch.
constexpr uint32_t kDefaultRetries = 1;
constexpr uint32_t kDefaultRedirects = 3;
// Passed as the ceiling for both retries and redirects. With both at 10, a fetch makes at most 11
// attempts of 11 GETs each, 121 in all.
constexpr uint32_t kOptionCeiling = 10;
// 25 * 1024 * 1024 bytes, that is 25 MiB.
constexpr uint32_t kDefaultMaxContent = 26214400u;

// The content hosts (plain and load-balanced).
constexpr char kContentHost[] = "cds.qvsdk.net";
constexpr char kContentHostBalanced[] = "cds-lb.qvsdk.net";

// Fills the key block by repeating the key text without its terminating zero. With a
// three-character text, sizeof text is 4, so byte 3 takes text[0] again.
constexpr auto make_payload_key() {
    constexpr char text[] = QVSDK_CDS_PAYLOAD_KEY_TEXT;
    // An empty text would make sizeof text - 1 zero, and the loop below would take a remainder by
    // zero.
    static_assert(sizeof text > 1, "the payload key text must not be empty");
    std::array<uint8_t, QVSL_CDS_PAYLOAD_KEY_SIZE> key{};
    for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(text[i % (sizeof text - 1)]);
    return key;
}
constexpr auto kPayloadKey = make_payload_key();

constinit qvsl::package_state g_state{};

constexpr qvsl::package_dependency kDependencies[] = {
    {qvsl_memory_initialize, qvsl_memory_shutdown},   {qvsl_dataencode_initialize, qvsl_dataencode_shutdown},
    {qvsl_hdo_initialize, qvsl_hdo_shutdown},         {qvsl_string_initialize, qvsl_string_shutdown},
    {qvsl_http_initialize, qvsl_http_shutdown},       {qvsl_thread_initialize, qvsl_thread_shutdown},
    {qvsl_time_initialize, qvsl_time_shutdown},       {qvsl_datatypes_initialize, qvsl_datatypes_shutdown},
};

bool initialized() { return qvsl::package_count(g_state) != 0; }

}  // namespace

// Create zeroes the structure before filling it, so destroy can tell by null what was made. The
// options map and both strings are the handle's own copies; callback_data stays the caller's
// pointer and is handed back as it came.
struct qvsl_cds_handle {
    uint32_t magic;
    qvsl_thread_critsec* lock;
    qvsl_qvsp_status_fn callback;
    void* callback_data;
    qvsl_stringmap* options;
    // Built once by build_url and left unchanged by redirects, so each retry starts again from it.
    char* url;
    char* client_id;
};

namespace {

using handle_t = qvsl_cds_handle;

qvsp::progress progress_of(const handle_t* h) { return {h->callback, h->callback_data}; }

const char* option(const handle_t* h, const char* key) { return qvsp::option(h->options, key); }

uint32_t option_number(const handle_t* h, const char* key, uint32_t fallback, bool zero_is_default, uint64_t ceiling) {
    return qvsp::option_number(h->options, key, fallback, zero_is_default, ceiling);
}

// Takes a handle at any stage of construction, as create calls it for its failures after the
// allocation. The caller must not hold the lock, because it is deleted here.
void destroy(handle_t* h) {
    if (h == nullptr) return;
    if (h->options != nullptr) (void)qvsl_stringmap_delete(h->options);  // our own map: the delete cannot refuse
    qvsl_memory_free(h->url);
    qvsl_memory_free(h->client_id);
    h->magic = 0;
    if (h->lock != nullptr) (void)qvsl_thread_critsec_delete(h->lock);  // held by nobody now
    qvsl_memory_free(h);
}

// Appends text, percent-encoding every byte outside the unreserved set:
// the service decodes the same values, and no value can add a parameter.
bool append_encoded(qvsp::text_builder& url, const char* text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char* p = text; *p != '\0'; ++p) {
        // A plain char may be signed, and byte 0xE9 would then give a negative index into kHex. As
        // unsigned it gives E and 9, hence %E9.
        const auto c = static_cast<unsigned char>(*p);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        // Built for plain bytes too, but added only when an escape is due. A space, 0x20, gives 2
        // and 0, hence %20.
        const char piece[3] = {'%', kHex[c >> 4], kHex[c & 15]};
        if (!(plain ? url.add(p, 1) : url.add(piece, 3))) return false;
    }
    return true;
}

qvsl_error_code build_url(handle_t* h, hdo_node* request) {
    const char* cls = nullptr;
    const char* id = nullptr;
    const char* tag = nullptr;
    if (qvsl_hdo_qpath_get_text(request, "$class", nullptr, 0, &cls) != QVSL_SUCCESS || cls == nullptr ||
        qvsl_hdo_qpath_get_text(request, "$id", nullptr, 0, &id) != QVSL_SUCCESS || id == nullptr ||
        qvsl_hdo_qpath_get_text(request, "$tag", nullptr, 0, &tag) != QVSL_SUCCESS || tag == nullptr)
        return QVSL_CDS_ERROR_INVALID_ARG;
    qvsp::text_builder url;
    // The override is used as it stands, with no scheme put before it. Client id and class become
    // no host labels in that branch, so the host-name check belongs to the other one.
    const char* override_host = option(h, QVSL_CDS_OVERRIDE_HOST);
    if (override_host != nullptr && *override_host != '\0') {
        url.add(override_host);
    } else {
        // The client id and class become host labels: host-name characters only.
        if (!qvsp::is_dns_text(h->client_id) || !qvsp::is_dns_text(cls)) return QVSL_CDS_ERROR_INVALID_ARG;
        const char* value = option(h, QVSL_CDS_NETWORK_LOADBALANCE);
        const bool balanced = value != nullptr && qvsl_string_to_bool(value);
        url.add("http://c");
        url.add(h->client_id);
        url.add(".");
        url.add(cls);
        url.add(".");
        url.add(balanced ? kContentHostBalanced : kContentHost);
    }
    url.add("/content?id=");
    // The result is not read here: the function relies on the builder to remember a failure until
    // url.ok() and url.release() are asked.
    append_encoded(url, id);
    url.add("&class=");
    append_encoded(url, cls);
    url.add("&tag=");
    append_encoded(url, tag);
    for (uint32_t index = 0; url.ok(); ++index) {
        const char* name = nullptr;
        hdo_value* value = nullptr;
        if (qvsl_hdo_value_get_by_index(request, index, &name, &value) != QVSL_SUCCESS) break;
        uint32_t type = 0;
        const char* text = nullptr;
        // These three names went out above and would otherwise appear twice. The comparison is
        // case-sensitive, so a value named Class is sent as an extra parameter. Values that are
        // not text are skipped without an error.
        if (qvsl_hdo_value_get_type(value, &type) == QVSL_SUCCESS && type == QVSL_HDO_VALUE_TEXT &&
            std::strcmp(name, "class") != 0 && std::strcmp(name, "id") != 0 && std::strcmp(name, "tag") != 0 &&
            qvsl_hdo_value_get_text(value, &text) == QVSL_SUCCESS) {
            url.add("&");
            append_encoded(url, name);
            url.add("=");
            append_encoded(url, text != nullptr ? text : "");
        }
        (void)qvsl_hdo_value_release(value);  // a handle of this walk only
    }
    h->url = url.release();
    return h->url != nullptr ? QVSL_SUCCESS : QVSL_CDS_ERROR_NO_MEMORY;
}

// One GET with its redirects and the body of the final answer.
qvsl_error_code attempt(handle_t* h, hdo_node* status, uint8_t** out_data, uint32_t* out_size) {
    const qvsl::timing timing(QVSL_PKG_CDS);
    const qvsp::progress report = progress_of(h);
    const char* proxy = option(h, QVSL_CDS_PROXY_HOST_INFO);
    // An empty proxy option means the same as a missing one: a direct connection.
    if (proxy != nullptr && *proxy == '\0') proxy = nullptr;
    const char* user = option(h, QVSL_CDS_PROXY_USER);
    const char* pass = option(h, QVSL_CDS_PROXY_PASS);
    const uint32_t timeout = option_number(h, QVSL_CDS_TRANSFER_TIMEOUT, kDefaultTimeoutMs, true, UINT32_MAX);
    const uint32_t chunk = option_number(h, QVSL_CDS_CHUNK_SIZE, kDefaultChunk, true, UINT32_MAX);
    const uint32_t max_redirects = option_number(h, QVSL_CDS_MAX_REDIRECTS, kDefaultRedirects, false, kOptionCeiling);
    // The ceiling is one below the 32-bit limit because a zero byte follows the body: a length of
    // UINT32_MAX plus that byte would wrap to 0.
    const uint32_t cap = option_number(h, QVSL_CDS_MAX_CONTENT_LENGTH, kDefaultMaxContent, true, UINT32_MAX - 1);
    (void)report.notify(QVSL_CDS_STATE_ATTEMPT);  // not looked at

    qvsl_http_connection* http = nullptr;
    qvsl_stringmap* headers = nullptr;
    char* current = nullptr;
    uint8_t* data = nullptr;
    uint32_t received = 0;
    // From here the steps share result: once it is not QVSL_SUCCESS the later ones are skipped and
    // control falls through to the common cleanup. Returning early would leak the connection, the
    // header map or current.
    qvsl_error_code result = qvsl_http_connection_create(&http, proxy, timeout);
    if (result == QVSL_SUCCESS && proxy != nullptr && user != nullptr && *user != '\0')
        result = qvsl_http_set_proxy_credentials(http, user, pass != nullptr ? pass : "");
    if (result == QVSL_SUCCESS) result = qvsl_stringmap_create(&headers, 64, 0);
    if (result == QVSL_SUCCESS) result = qvsl_stringmap_set(headers, "User-Agent", "QVSL CDS 1.0");
    if (result == QVSL_SUCCESS) {
        // A copy, because each redirect frees and replaces current, while h->url must stay for the
        // next attempt and the timing line.
        current = qvsp::dup(h->url);
        if (current == nullptr) result = QVSL_CDS_ERROR_NO_MEMORY;
    }
    int32_t code = 0;
    uint32_t redirects = 0;
    // Each turn is one GET on the same connection. The loop ends on the first answer without a
    // Location header, on an error or on an abort.
    while (result == QVSL_SUCCESS) {
        (void)report.notify(QVSL_CDS_STATE_GET);  // not looked at
        result = qvsl_http_get(http, headers, current);
        (void)report.notify(QVSL_CDS_STATE_SENT);  // not looked at
        const char* version = nullptr;
        const char* reason = nullptr;
        if (result == QVSL_SUCCESS) result = qvsl_http_get_status(http, &version, &code, &reason);
        if (result != QVSL_SUCCESS) break;
        if (code != 200 && code != 404) {
            const qvsp::log_text_t shown(reason);
            QVSL_LOG(QVSL_PKG_CDS, code >= 400 ? QVSL_LOG_LEVEL_WARNING : QVSL_LOG_LEVEL_INFO, "HTTP response: %d %s",
                     code, shown.c_str());
        }
        const char* location = nullptr;
        // The header decides, not the code: an answer with Location is followed whatever its
        // status. A 3xx without one leaves the loop and becomes QVSL_CDS_ERROR_MOVED below.
        if (qvsl_http_get_header(http, "Location", &location) != QVSL_SUCCESS || location == nullptr) break;
        const qvsp::log_text_t shown(location);
        QVSL_LOG(QVSL_PKG_CDS, QVSL_LOG_LEVEL_DEBUG, "HTTP redirect: %s", shown.c_str());
        QVSL_LOG(kValidationLog, QVSL_LOG_LEVEL_INFO, "HTTP redirect: %s", shown.c_str());
        // With the default of 3, redirects 1 to 3 pass and a count of 4 fails. A limit of 0
        // refuses the first.
        if (++redirects > max_redirects) {
            result = QVSL_CDS_ERROR_TOO_MANY_REDIRECTS;
            break;
        }
        if (report.notify(QVSL_CDS_STATE_REDIRECT)) {
            result = QVSL_CDS_ERROR_ABORTED;
            break;
        }
        // The next address is built from current and from a header of the last answer, so this
        // must come before current is freed and before the next GET goes out.
        char* next = qvsp::resolve_location(current, location);
        if (next == nullptr) {
            result = QVSL_CDS_ERROR_NO_MEMORY;
            break;
        }
        qvsl_memory_free(current);
        current = next;
    }
    if (headers != nullptr) (void)qvsl_stringmap_delete(headers);  // the GETs are done with it
    if (result == QVSL_SUCCESS) {
        if (report.notify(QVSL_CDS_STATE_HEAD)) result = QVSL_CDS_ERROR_ABORTED;
    }
    if (result == QVSL_SUCCESS) {
        // Done before the code is judged, so the helper also runs for a 404 or a 500.
        qvsp::add_status_values(status, http, "qvsl_cds");
        // Integer division leaves the class of the code: 404 / 100 is 4. That case gives a
        // warning, which still differs from QVSL_SUCCESS, so no body is read.
        switch (code / 100) {
            case 2: break;
            case 3: result = QVSL_CDS_ERROR_MOVED; break;
            case 4: result = QVSL_CDS_WARNING_NOT_FOUND; break;
            case 5: result = QVSL_CDS_ERROR_SERVER; break;
            default: result = QVSL_CDS_ERROR_BAD_RESPONSE; break;
        }
    }
    if (result == QVSL_SUCCESS) {
        const qvsp::length_answer length = qvsp::content_length(http, cap);
        // The announced length sets how much read_body takes, so it must be present and lie
        // between 1 and cap. A 204 without a length therefore ends as QVSL_CDS_ERROR_BAD_RESPONSE.
        if (!length.present || length.too_large || length.length == 0) result = QVSL_CDS_ERROR_BAD_RESPONSE;
        if (result == QVSL_SUCCESS)
            result = qvsp::read_body(http, report, QVSL_CDS_STATE_BODY_PIECE, length.length, chunk,
                                     {QVSL_CDS_ERROR_NO_MEMORY, QVSL_CDS_ERROR_ABORTED, QVSL_CDS_ERROR_IO}, &data,
                                     &received);
    }
    if (http != nullptr) (void)qvsl_http_connection_release(http);  // one connection per attempt
    // Logs the URL the handle started with, not the one a redirect led to, and does so for
    // failures as well.
    timing.line(__LINE__, kModule, "http get", received, result, h->url);
    qvsl_memory_free(current);
    if (result != QVSL_SUCCESS) {
        qvsl_memory_free(data);
        return result;
    }
    *out_data = data;
    *out_size = received;
    return QVSL_SUCCESS;
}

}  // namespace

qvsl_error_code qvsl_cds_initialize(void) {
    return qvsl::package_initialize(g_state, qvsl::dependencies_init<kDependencies, kModule>);
}
qvsl_error_code qvsl_cds_shutdown(void) {
    return qvsl::package_shutdown(g_state, qvsl::dependencies_shutdown<kDependencies>);
}
uint32_t qvsl_cds_init_count(void) { return qvsl::package_count(g_state); }

// The client id and the options copy must exist before build_url reads them. *out_handle is
// written last, so a failed or aborted create leaves it untouched.
qvsl_error_code qvsl_cds_create(qvsl_cds_handle** out_handle, hdo_node* request, const char* client_id,
                                qvsl_qvsp_status_fn callback, void* callback_data, qvsl_stringmap* options) {
    if (!initialized()) return QVSL_REPORT(QVSL_CDS_ERROR_NOT_INITIALIZED);
    if (out_handle == nullptr || request == nullptr || client_id == nullptr)
        return QVSL_REPORT(QVSL_CDS_ERROR_INVALID_ARG);
    auto* h = static_cast<handle_t*>(qvsl_memory_alloc(sizeof(handle_t)));
    if (h == nullptr) return QVSL_REPORT(QVSL_CDS_ERROR_NO_MEMORY);
    std::memset(h, 0, sizeof *h);
    h->magic = kMagic;
    h->callback = callback;
    h->callback_data = callback_data;
    qvsl_error_code result = QVSL_SUCCESS;
    h->client_id = qvsp::dup(client_id);
    if (h->client_id == nullptr) result = QVSL_CDS_ERROR_NO_MEMORY;
    if (result == QVSL_SUCCESS) result = qvsl_thread_critsec_create(&h->lock);
    if (result == QVSL_SUCCESS && options != nullptr) result = qvsl_stringmap_copy(options, &h->options);
    if (result == QVSL_SUCCESS) result = build_url(h, request);
    if (result != QVSL_SUCCESS) {
        destroy(h);
        return QVSL_REPORT(result);
    }
    if (progress_of(h).notify(QVSL_CDS_STATE_CREATED)) {
        destroy(h);
        return QVSL_REPORT(QVSL_CDS_ERROR_ABORTED);
    }
    *out_handle = h;
    return QVSL_SUCCESS;
}

// The lock is held for the whole download, so fetches on one handle run one after another, and the
// callback runs with the lock held. On a failure, the 4xx warning included, out_data and out_size
// stay as they were.
qvsl_error_code qvsl_cds_fetch(qvsl_cds_handle* handle, hdo_node* status, void** out_data, uint32_t* out_size) {
    if (!initialized()) return QVSL_REPORT(QVSL_CDS_ERROR_NOT_INITIALIZED);
    if (handle == nullptr || out_data == nullptr || out_size == nullptr) return QVSL_REPORT(QVSL_CDS_ERROR_INVALID_ARG);
    if (handle->magic != kMagic) return QVSL_REPORT(QVSL_CDS_ERROR_WRONG_HANDLE);
    const qvsl::lock_guard guard(handle->lock);
    const uint32_t max_retries = option_number(handle, QVSL_CDS_MAX_RETRIES, kDefaultRetries, false, kOptionCeiling);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    qvsl_error_code result = QVSL_SUCCESS;
    // With max_retries at 1, a failure at retries 0 goes round again and one at retries 1 breaks
    // out. A result that retryable() turns down ends the loop at once.
    for (uint32_t retries = 0;; ++retries) {
        result = attempt(handle, status, &data, &size);
        if (result == QVSL_SUCCESS || !qvsp::retryable(result) || retries >= max_retries) break;
        // Logged only: the next attempt goes on.
        (void)QVSL_REPORT(result, "CDS fetch: clearing error returned by HTTP POST. Will retry.\n");
        if (status != nullptr) (void)qvsl_hdo_clear(status);  // the next attempt writes it again
    }
    if (result != QVSL_SUCCESS) return QVSL_REPORT(result);
    // Last chance to abort: the body is complete but not handed over yet, so it has to be freed
    // here.
    if (progress_of(handle).notify(QVSL_CDS_STATE_FETCHED)) {
        qvsl_memory_free(data);
        return QVSL_REPORT(QVSL_CDS_ERROR_ABORTED);
    }
    *out_data = data;
    *out_size = size;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_cds_release(qvsl_cds_handle* handle) {
    if (!initialized()) return QVSL_REPORT(QVSL_CDS_ERROR_NOT_INITIALIZED);
    if (handle == nullptr) return QVSL_SUCCESS;
    if (handle->magic != kMagic) return QVSL_REPORT(QVSL_CDS_ERROR_WRONG_HANDLE);
    (void)progress_of(handle).notify(QVSL_CDS_STATE_RELEASE);  // not looked at
    {
        // Waits for a fetch that holds the lock. The block ends before destroy is called, because
        // the guard must have left the lock before destroy deletes it.
        const qvsl::lock_guard guard(handle->lock);
        if (handle->options != nullptr) (void)qvsl_stringmap_delete(handle->options);  // our own map: cannot refuse
        // The fields are set to null so that destroy does not free them a second time.
        handle->options = nullptr;
        qvsl_memory_free(handle->url);
        handle->url = nullptr;
        qvsl_memory_free(handle->client_id);
        handle->client_id = nullptr;
    }
    destroy(handle);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_cds_free_data(void* data) {
    if (!initialized()) return QVSL_REPORT(QVSL_CDS_ERROR_NOT_INITIALIZED);
    qvsl_memory_free(data);
    return QVSL_SUCCESS;
}

// *in_out_data is read as well as written, so it must hold a value on entry. If it equals data the
// call works in place: a plain payload leaves the outputs alone, an encoded one is replaced.
// Otherwise a plain payload gives null and 0, which tells the caller to go on with its own data.
qvsl_error_code qvsl_cds_decode_payload(const void* data, uint32_t size, void** in_out_data, uint32_t* in_out_size) {
    if (!initialized()) return QVSL_REPORT(QVSL_CDS_ERROR_NOT_INITIALIZED);
    if (data == nullptr || size == 0 || in_out_data == nullptr || in_out_size == nullptr)
        return QVSL_REPORT(QVSL_CDS_ERROR_INVALID_ARG);
    bool encoded = false;
    if (const qvsl_error_code result = qvsl_dataencode_is_encoded(data, size, &encoded); result != QVSL_SUCCESS)
        return QVSL_REPORT(result);
    const bool in_place = *in_out_data == data;
    if (!encoded) {
        if (!in_place) {
            *in_out_data = nullptr;
            *in_out_size = 0;
        }
        return QVSL_SUCCESS;
    }
    void* decoded = nullptr;
    uint32_t decoded_size = 0;
    if (const qvsl_error_code result =
            qvsl_dataencode_decode(data, size, &decoded, &decoded_size, kPayloadKey.data(), QVSL_CDS_PAYLOAD_KEY_SIZE);
        result != QVSL_SUCCESS)
        return QVSL_REPORT(result);
    // The decode reads from this buffer, so it is freed afterwards and only on success; after a
    // failed decode the caller still owns it.
    if (in_place) qvsl_memory_free(*in_out_data);
    *in_out_data = decoded;
    *in_out_size = decoded_size;
    return QVSL_SUCCESS;
}

// The string lives until release and must not be freed by the caller.
qvsl_error_code qvsl_cds_url(qvsl_cds_handle* handle, const char** out_url) {
    if (!initialized()) return QVSL_REPORT(QVSL_CDS_ERROR_NOT_INITIALIZED);
    if (handle == nullptr || out_url == nullptr) return QVSL_REPORT(QVSL_CDS_ERROR_INVALID_ARG);
    if (handle->magic != kMagic) return QVSL_REPORT(QVSL_CDS_ERROR_WRONG_HANDLE);
    *out_url = handle->url;
    return QVSL_SUCCESS;
}

// Works without an initialized package, as the block is a compile-time constant.
const uint8_t* _qvsl_cds_payload_key(void) { return kPayloadKey.data(); }
