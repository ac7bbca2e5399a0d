// The query-protocol connection and its transaction.

#include "qvsl_qvsp.h"

#include <cstring>

#include "qvsl_compression.h"
#include "qvsl_crypt.h"
#include "qvsl_datatypes.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_http.h"
#include "qvsl_http_url.h"
#include "qvsl_lock.h"
#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_random.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"
#include "qvsl_time.h"
#include "qvsl_timing.h"
#include "qvsl_utils.h"
#include "qvsp_helpers.h"
#include "qvsp_mime.h"
#include "qvsp_qemp.h"
#include "qvsp_tlog.h"
#include "qvsp_text.h"

namespace {

// Gathers request nodes in one tree per connection, posts them as a single XML envelope over HTTP
// and holds the parsed answer for lookup. Callers add requests, execute, then fetch the responses
// by IDENT. The body is rendered, compressed and encrypted on the way out, and decrypted,
// decompressed and parsed on the way back. When encryption is on and no key is at hand, an execute
// first posts without a body to obtain the service's key, then sends the requests. The
// connection's lock guards its trees and host words, and the package must be initialized before a
// connection is made.
constexpr char kModule[] = "qvsl_qvsp";
// Given to QVSL_LOG in place of a package, for a second copy of the transaction's opening lines at
// INFO level.
constexpr uint32_t kValidationLog = 34;
// Written by qvsl_qvsp_create, compared by check and wiped by destroy, so a pointer to some other
// object is refused as a wrong handle unless it happens to start with this value.
constexpr uint32_t kMagic = 0xAB12CDEFu;

constexpr uint32_t kDefaultTimeoutMs = 30000;
constexpr uint32_t kDefaultChunk = 512;
constexpr uint32_t kDefaultRetries = 1;
constexpr uint32_t kDefaultRedirects = 3;
constexpr uint32_t kOptionCeiling = 10;  // retries and redirects above this fall back to the default
constexpr uint32_t kPasses = 3;          // keyless, keyed, and one keyed retry

// The service hosts: host name, port and path.
constexpr char kServiceHost[] = "qvsp.qvsdk.net:80/qvsp/2.0";
constexpr char kServiceHostBalanced[] = "qvsp-lb.qvsdk.net:80/qvsp/2.0";

constinit qvsl::package_state g_state{};

// Both init_body and shutdown_body work from this list, so a package added here is started and
// stopped without further changes.
constexpr qvsl::package_dependency kDependencies[] = {
    {qvsl_memory_initialize, qvsl_memory_shutdown},
    {qvsl_string_initialize, qvsl_string_shutdown},
    {qvsl_thread_initialize, qvsl_thread_shutdown},
    {qvsl_hdo_initialize, qvsl_hdo_shutdown},
    {qvsl_http_initialize, qvsl_http_shutdown},
    {qvsl_utils_initialize, qvsl_utils_shutdown},
    {qvsl_crypt_initialize, qvsl_crypt_shutdown},
    {qvsl_compression_initialize, qvsl_compression_shutdown},
    {qvsl_random_initialize, qvsl_random_shutdown},
    {qvsl_time_initialize, qvsl_time_shutdown},
    {qvsl_datatypes_initialize, qvsl_datatypes_shutdown},
};

qvsl_error_code init_body() {
    if (const qvsl_error_code result = qvsl::initialize_dependencies(kDependencies, __LINE__, kModule);
        result != QVSL_SUCCESS)
        return result;
    // The key state starts after the packages; if it cannot, they are shut down again, so a failed
    // start does not keep them held.
    if (const qvsl_error_code result = qvsp_mime_key_state_start("qv-crypt-4", 2); result != QVSL_SUCCESS) {
        qvsl::shutdown_dependencies(kDependencies);
        return result;
    }
    return QVSL_SUCCESS;
}

qvsl_error_code shutdown_body() {
    // Stopped first, the reverse of init_body, while the packages are still up.
    qvsp_mime_key_state_stop();
    qvsl::shutdown_dependencies(kDependencies);
    return QVSL_SUCCESS;
}

bool initialized() { return qvsl::package_count(g_state) != 0; }

}  // namespace

// One client's state between calls. It owns the option map, the two texts, the lock and its
// references to both trees; the callback data stays the caller's and is just passed back.
struct qvsl_qvsp_connection {
    uint32_t magic;
    qvsl_thread_critsec* lock;
    qvsl_qvsp_status_fn callback;
    void* callback_data;
    // A copy of the caller's map, so later changes to the original have no effect here; null when
    // qvsl_qvsp_create was given none.
    qvsl_stringmap* options;
    char* client_id;
    // The words of the added requests joined by "-", which become part of the service host name;
    // null until the first request is added.
    char* host_words;
    // 1 once an exclusive request has set host_words; from then on, additions that are not
    // exclusive leave the words alone.
    uint8_t exclusive;
    hdo_node* requests;
    // Null until an execute brings back a non-empty answer that parses; the next such answer
    // replaces it.
    hdo_node* responses;
    // The number for the next generated IDENT. Removing a request does not lower it, so a number
    // is not handed out again.
    int32_t counter;
};

namespace {

using connection_t = qvsl_qvsp_connection;

qvsp::progress progress_of(const connection_t* c) { return {c->callback, c->callback_data}; }

// The order matters: the null test must come before the magic is read. The public calls that take
// a connection go through this before they touch its lock.
qvsl_error_code check(connection_t* c) {
    if (!initialized()) return QVSL_REPORT(QVSP_ERROR_NOT_INITIALIZED);
    if (c == nullptr) return QVSL_REPORT(QVSP_ERROR_INVALID_ARG);
    if (c->magic != kMagic) return QVSL_REPORT(QVSP_ERROR_WRONG_HANDLE);
    return QVSL_SUCCESS;
}

// Takes a connection at any stage of construction: qvsl_qvsp_create clears the whole struct first,
// so parts not yet made are null here. The caller must not hold the lock, which is deleted on the
// way.
void destroy(connection_t* c) {
    if (c == nullptr) return;
    (void)qvsl_hdo_release(c->requests);   // nothing to do if the tree refuses
    (void)qvsl_hdo_release(c->responses);  // as above
    if (c->options != nullptr) (void)qvsl_stringmap_delete(c->options);  // our own map: cannot refuse
    qvsl_memory_free(c->host_words);
    qvsl_memory_free(c->client_id);
    c->magic = 0;
    if (c->lock != nullptr) (void)qvsl_thread_critsec_delete(c->lock);  // held by nobody now
    qvsl_memory_free(c);
}

const char* option(const connection_t* c, const char* key) { return qvsp::option(c->options, key); }

bool option_bool(const connection_t* c, const char* key) {
    const char* value = option(c, key);
    return value != nullptr && qvsl_string_to_bool(value);
}

uint32_t option_number(const connection_t* c, const char* key, uint32_t fallback, bool zero_is_default,
                       uint64_t ceiling) {
    return qvsp::option_number(c->options, key, fallback, zero_is_default, ceiling);
}

// The options as one transaction uses them, read once at its start so that its passes share the
// same values. The texts are borrowed from the option lookup and are not freed here.
struct settings {
    const char* proxy_host;
    const char* proxy_user;
    const char* proxy_pass;
    uint32_t timeout;
    uint32_t retries;
    uint32_t chunk;
    uint32_t redirects;
    bool no_compression;
    bool no_encryption;
    const char* log_dir;
};

settings read_settings(const connection_t* c) {
    settings s{};
    s.proxy_host = option(c, QVSP_OPTION_PROXY_HOST);
    // An empty host counts as no proxy, so the code that follows can test for null alone.
    if (s.proxy_host != nullptr && *s.proxy_host == '\0') s.proxy_host = nullptr;
    s.proxy_user = option(c, QVSP_OPTION_PROXY_USER);
    s.proxy_pass = option(c, QVSP_OPTION_PROXY_PASS);
    // Zero in the timeout or chunk option selects the default. For retries and redirects zero is a
    // real setting and is kept, so 0 retries means a single POST per pass.
    s.timeout = option_number(c, QVSP_OPTION_TIMEOUT, kDefaultTimeoutMs, true, UINT32_MAX);
    s.retries = option_number(c, QVSP_OPTION_MAX_RETRIES, kDefaultRetries, false, kOptionCeiling);
    s.chunk = option_number(c, QVSP_OPTION_CHUNK_SIZE, kDefaultChunk, true, UINT32_MAX);
    s.redirects = option_number(c, QVSP_OPTION_MAX_REDIRECTS, kDefaultRedirects, false, kOptionCeiling);
    s.no_compression = option_bool(c, QVSP_OPTION_NO_COMPRESSION);
    s.no_encryption = option_bool(c, QVSP_OPTION_NO_ENCRYPTION);
    s.log_dir = option(c, QVSP_OPTION_TRANSACTION_LOG_DIR);
    return s;
}

// The service URL: the override as it is, or one built over the client id
// and host words, which must be host-name characters: a request's word must
// not be able to move the POST to another host or path.
qvsl_error_code service_url(const connection_t* c, char** out_url) {
    const char* override_url = option(c, QVSP_OPTION_OVERRIDE_URL);
    if (override_url != nullptr && *override_url != '\0') {
        *out_url = qvsp::dup(override_url);
        return *out_url != nullptr ? QVSL_SUCCESS : QVSP_ERROR_NO_MEMORY;
    }
    const char* client = c->client_id != nullptr ? c->client_id : "";
    // Without any request added there are no words, and the text "null" fills their place in the
    // host name.
    const char* words = c->host_words != nullptr ? c->host_words : "null";
    if (!qvsp::is_dns_text(client) || !qvsp::is_dns_text(words)) return QVSP_ERROR_INVALID_ARG;
    const char* host = option_bool(c, QVSP_NETWORK_LOADBALANCE) ? kServiceHostBalanced : kServiceHost;
    qvsp::text_builder url;
    // Client "ab" with words "x-y" gives a name that starts with "cab.x-y." and goes on with the
    // service host, whose constant brings the port and path along.
    for (const char* part : {"http://c", client, ".", words, ".", host}) url.add(part);
    *out_url = url.release();
    return *out_url != nullptr ? QVSL_SUCCESS : QVSP_ERROR_NO_MEMORY;
}

qvsl_error_code checksum_text(const char* type, const void* data, uint32_t size, char** out) {
    return qvsl_utils_checksum_type(type, data, size, out);
}

// Takes over `data`, which must come from the qvsl_memory allocator and must not point into the
// old body, since that is freed first. Null and 0 empty the pair.
void replace_body(uint8_t*& body, uint32_t& size, void* data, uint32_t data_size) {
    qvsl_memory_free(body);
    body = static_cast<uint8_t*>(data);
    size = data_size;
}

// Renders, compresses and seals the envelope for one pass.
qvsl_error_code build_body(connection_t* c, const settings& s, qvsp_mime_info& request, uint8_t** out_body,
                           uint32_t* out_size) {
    // Works on a buffer of its own that each step replaces, and hands it out at the end. The
    // checksums are stored in `request` as they are made, for the request headers that are set
    // afterwards.
    char* xml = nullptr;
    if (const qvsl_error_code result = qvsl_hdo_to_xml(c->requests, "REQUESTS", 0, 0, &xml); result != QVSL_SUCCESS) {
        if (xml != nullptr) (void)qvsl_hdo_free_text(xml);  // the partial text is not sent
        return result;
    }
    uint32_t size = static_cast<uint32_t>(std::strlen(xml));
    // The copy moves the text into qvsl_memory, because replace_body and the error path free with
    // qvsl_memory_free, while the XML text has a release function of its own.
    uint8_t* body = reinterpret_cast<uint8_t*>(qvsp::dup_n(xml, size));
    (void)qvsl_hdo_free_text(xml);  // copied above
    if (body == nullptr) return QVSP_ERROR_NO_MEMORY;
    // Logged ahead of compression and encryption, so the transaction log gets the readable
    // envelope.
    qvsp_tlog_write(s.log_dir, c->client_id, c->host_words, false, body, size);

    qvsl_error_code result = QVSL_SUCCESS;
    if (!s.no_compression) {
        // This checksum covers the plain XML; the encryption checksum further down covers the
        // bytes as they stand just before encryption, compressed or not. In receive the two are
        // checked in the opposite order, each after its own layer has been undone.
        if (request.compression_cksum_type != nullptr) {
            char* text = nullptr;
            result = checksum_text(request.compression_cksum_type, body, size, &text);
            if (result == QVSL_SUCCESS) {
                qvsl_memory_free(request.compression_cksum);
                request.compression_cksum = text;
            }
        }
        void* packed = nullptr;
        uint32_t packed_size = 0;
        if (result == QVSL_SUCCESS)
            result = qvsl_compression_compress(request.compression_type, body, size, &packed, &packed_size);
        if (result == QVSL_SUCCESS) replace_body(body, size, packed, packed_size);
    }
    if (result == QVSL_SUCCESS && !s.no_encryption) {
        if (request.encryption_cksum_type != nullptr) {
            char* text = nullptr;
            result = checksum_text(request.encryption_cksum_type, body, size, &text);
            if (result == QVSL_SUCCESS) {
                qvsl_memory_free(request.encryption_cksum);
                request.encryption_cksum = text;
            }
        }
        // With encryption on, a missing type or key ends the pass with an error instead of letting
        // the body go out unencrypted.
        if (result == QVSL_SUCCESS && (request.encryption_type == nullptr || request.encryption_key == nullptr))
            result = QVSP_ERROR_NO_KEY;
        void* sealed = nullptr;
        uint32_t sealed_size = 0;
        if (result == QVSL_SUCCESS)
            result = qvsl_crypt_encrypt(request.encryption_type, request.encryption_version, request.encryption_key,
                                        static_cast<uint32_t>(std::strlen(request.encryption_key)), body, size,
                                        &sealed, &sealed_size);
        if (result == QVSL_SUCCESS) replace_body(body, size, sealed, sealed_size);
    }
    // The out parameters are written on success alone, so on failure the buffer is freed here and
    // the caller's pair stays as it was.
    if (result != QVSL_SUCCESS) {
        qvsl_memory_free(body);
        return result;
    }
    *out_body = body;
    *out_size = size;
    return QVSL_SUCCESS;
}

// Picks the error for an answer that lacks the protocol header, from its HTTP status class: 404 /
// 100 is 4, a client status. It has no success result, so even a 200 without the header ends as a
// bad response.
qvsl_error_code status_class_error(qvsl_http_connection* http) {
    const char* version = nullptr;
    const char* reason = nullptr;
    int32_t status = 0;
    if (qvsl_http_get_status(http, &version, &status, &reason) != QVSL_SUCCESS) return QVSP_ERROR_BAD_RESPONSE;
    switch (status / 100) {
        case 3: return QVSP_ERROR_MOVED;
        case 4: return QVSP_ERROR_CLIENT_STATUS;
        case 5: return QVSP_ERROR_SERVER_STATUS;
        default: return QVSP_ERROR_BAD_RESPONSE;
    }
}

// With both a checksum type and a sent checksum: the checksum text made over
// the data must equal the sent one (without case), else `mismatch`.
qvsl_error_code check_sum(const char* type, const char* sent, const uint8_t* data, uint32_t size,
                          qvsl_error_code mismatch) {
    if (type == nullptr || sent == nullptr) return QVSL_SUCCESS;
    // Empty data cannot bear out a checksum that was sent, so it counts as a mismatch without
    // computing one.
    if (size == 0) return mismatch;
    char* text = nullptr;
    if (const qvsl_error_code result = checksum_text(type, data, size, &text); result != QVSL_SUCCESS) return result;
    const bool same = qvsl_string_equal(text, sent, 1);
    qvsl_memory_free(text);
    return same ? QVSL_SUCCESS : mismatch;
}

// What the pass loop learns beyond the result code: `retry` comes from a qemp envelope, `offered`
// says that a key sent by the server was accepted. Both stay set when receive returns an error,
// which is how a failed answer can still ask for another pass.
struct received {
    uint8_t retry = 0;
    bool offered = false;
};

// Opens, checks and decompresses the answer to one pass; body and size are
// replaced by the plain document (with a terminating zero outside the size).
qvsl_error_code receive(qvsl_http_connection* http, hdo_node* status, const qvsp_mime_info& request,
                        qvsp_mime_info& response, uint8_t*& body, uint32_t& size, received& out) {
    // Runs before any of the checks can return, so the status node is offered the HTTP values of
    // refused answers too.
    qvsp::add_status_values(status, http, "qvsl_qvsp");
    if (const qvsl_error_code result = qvsp_mime_parse_response_headers(&response, http); result != QVSL_SUCCESS)
        return result;
    // The key is taken in before the protocol header is looked at. An answer that reports an error
    // can therefore still bring the key with which the next pass is prepared.
    if (response.accept_type != nullptr && response.accept_key != nullptr)
        out.offered = qvsp_mime_accept_key(response.accept_type, response.accept_version, response.accept_key) ==
                      QVSL_SUCCESS;

    const char* protocol = nullptr;
    if (qvsl_http_get_header(http, QVSP_HEADER_PROTOCOL, &protocol) != QVSL_SUCCESS || protocol == nullptr ||
        *protocol == '\0')
        return status_class_error(http);
    // A protocol value that begins with "qemp" marks an envelope about the exchange itself. Its
    // parser fills the status node, sets the retry mark and decides the result, and the body goes
    // through neither decryption nor decompression.
    if (std::strncmp(protocol, "qemp", 4) == 0) {
        hdo_node* envelope = nullptr;
        const qvsl_error_code parsed =
            qvsl_hdo_from_xml(body != nullptr ? reinterpret_cast<const char*>(body) : "", &envelope, nullptr);
        if (parsed != QVSL_SUCCESS) return parsed;
        const qvsl_error_code result = qvsp_qemp_parse(envelope, status, &out.retry);
        (void)qvsl_hdo_release(envelope);  // the status node holds its own copy
        return result;
    }

    // The body as read ends in a zero byte outside its size; what decryption or
    // decompression gives back need not.
    bool terminated = true;
    if (size != 0 && response.encryption_type != nullptr && response.encryption_key != nullptr) {
        // The answer must name the accept type and key that this request offered, because the
        // request's private key is what opens it. A difference is reported as such here rather
        // than left to show up as a failed decryption.
        if (request.accept_type == nullptr || !qvsl_string_equal(response.encryption_type, request.accept_type, 1))
            return QVSP_ERROR_WRONG_ACCEPT_TYPE;
        if (request.accept_key == nullptr || !qvsl_string_equal(response.encryption_key, request.accept_key, 1))
            return QVSP_ERROR_WRONG_ACCEPT_KEY;
        if (request.private_key == nullptr) return QVSP_ERROR_NO_KEY;
        void* opened = nullptr;
        uint32_t opened_size = 0;
        if (const qvsl_error_code result =
                qvsl_crypt_decrypt(request.accept_type, request.accept_version, request.private_key,
                                   static_cast<uint32_t>(std::strlen(request.private_key)), body, size, &opened,
                                   &opened_size);
            result != QVSL_SUCCESS)
            return result;
        replace_body(body, size, opened, opened_size);
        terminated = false;
        // Made over the decrypted bytes, which are still compressed if the answer uses
        // compression; it has to run before the next block replaces them.
        if (const qvsl_error_code result = check_sum(response.encryption_cksum_type, response.encryption_cksum, body,
                                                     size, QVSP_ERROR_ENCRYPTION_CKSUM);
            result != QVSL_SUCCESS)
            return result;
    }
    // Undoes the layers in reverse, since encryption is the outer one. The size tested here is the
    // decrypted one when the block above ran.
    if (size != 0 && response.compression_type != nullptr) {
        void* plain = nullptr;
        uint32_t plain_size = 0;
        if (const qvsl_error_code result =
                qvsl_compression_decompress(response.compression_type, body, size, &plain, &plain_size);
            result != QVSL_SUCCESS)
            return result;
        replace_body(body, size, plain, plain_size);
        terminated = false;
        if (const qvsl_error_code result = check_sum(response.compression_cksum_type, response.compression_cksum,
                                                     body, size, QVSP_ERROR_COMPRESSION_CKSUM);
            result != QVSL_SUCCESS)
            return result;
    }
    if (size != 0 && !terminated) {
        // The document is read as text: a zero byte after it, outside the size.
        auto* text = static_cast<uint8_t*>(qvsl_memory_alloc(static_cast<size_t>(size) + 1));
        if (text == nullptr) return QVSP_ERROR_NO_MEMORY;
        std::memcpy(text, body, size);
        text[size] = 0;
        // The size handed on leaves the zero out: a 5-byte document sits in a 6-byte block with
        // its end mark at index 5.
        replace_body(body, size, text, size);
    }
    return QVSL_SUCCESS;
}

// Makes up to kPasses passes over one HTTP connection. With encryption on and no key, pass 0 posts
// without a body and takes the server's key, pass 1 sends the requests, and pass 2 remains for an
// answer that asks for a retry. With a key at hand or encryption off, pass 0 already sends the
// requests. The caller holds the connection's lock.
qvsl_error_code transaction(connection_t* c, hdo_node* status) {
    const qvsp::progress report = progress_of(c);
    qvsp_mime_info request{};
    qvsp_mime_info response{};
    char* url = nullptr;
    char masked_url[512];
    const char* shown_url = nullptr;  // the URL as log lines show it
    uint8_t* body = nullptr;
    uint32_t body_size = 0;
    uint8_t* answer = nullptr;
    uint32_t answer_size = 0;
    qvsl_http_connection* http = nullptr;
    bool answered = false;

    qvsl_error_code result = qvsp_mime_prepare(&request, c->options);
    const settings s = read_settings(c);
    if (result == QVSL_SUCCESS) result = service_url(c, &url);
    if (result == QVSL_SUCCESS) {
        const char* client = c->client_id != nullptr ? c->client_id : "";
        QVSL_LOG(QVSL_PKG_QVSP, QVSL_LOG_LEVEL_DEBUG, "QVSP Transaction: Client (%s)", client);
        QVSL_LOG(kValidationLog, QVSL_LOG_LEVEL_INFO, "QVSP Transaction: Client (%s)", client);
        // A "user:password@" in either URL is shown masked, as the HTTP client's lines show it.
        shown_url = qvsl::http::loggable_url(url, masked_url, sizeof masked_url);
        QVSL_LOG(QVSL_PKG_QVSP, QVSL_LOG_LEVEL_DEBUG, "QVSP Transaction: Service URL (%s)", shown_url);
        QVSL_LOG(kValidationLog, QVSL_LOG_LEVEL_INFO, "QVSP Transaction: Service URL (%s)", shown_url);
        if (s.proxy_host != nullptr) {
            char proxy[512];
            const char* proxy_shown = qvsl::http::loggable_url(s.proxy_host, proxy, sizeof proxy);
            QVSL_LOG(QVSL_PKG_QVSP, QVSL_LOG_LEVEL_DEBUG, "QVSP Transaction: Proxy Host (%s)", proxy_shown);
            QVSL_LOG(kValidationLog, QVSL_LOG_LEVEL_INFO, "QVSP Transaction: Proxy Host (%s)", proxy_shown);
        }
        if (report.notify(QVSP_STATE_TRANSACTION)) (void)QVSL_REPORT(QVSP_ERROR_ABORTED);  // reported only
        result = qvsl_http_connection_create(&http, s.proxy_host, s.timeout);
    }
    // Credentials without a user name are left out; a user without a password is sent with an
    // empty one.
    if (result == QVSL_SUCCESS && s.proxy_host != nullptr && s.proxy_user != nullptr && *s.proxy_user != '\0')
        result = qvsl_http_set_proxy_credentials(http, s.proxy_user, s.proxy_pass != nullptr ? s.proxy_pass : "");

    const bool encrypting = !s.no_encryption;
    // The result is part of the condition because the last step of a pass prepares the next one
    // and may fail; its error then ends the loop.
    for (uint32_t pass = 0; result == QVSL_SUCCESS && pass < kPasses; ++pass) {
        // Unlike the notification before the loop, a true return here stops the transaction.
        if (report.notify(QVSP_STATE_PASS)) {
            result = QVSP_ERROR_ABORTED;
            break;
        }
        // Worked out anew for each pass, since the preparation at the end of the one before may
        // have brought a key.
        const bool keyless = encrypting && request.encryption_key == nullptr;
        if (!keyless) {
            result = build_body(c, s, request, &body, &body_size);
            if (result != QVSL_SUCCESS) break;
        }
        qvsl_stringmap* headers = nullptr;
        result = qvsl_stringmap_create(&headers, 64, 0);
        // Comes after build_body, which stores the checksum texts in `request`; set earlier, the
        // headers would be drawn from a request that lacks the sums of this body.
        if (result == QVSL_SUCCESS)
            result = qvsp_mime_set_request_headers(&request, s.no_compression, s.no_encryption, headers);
        // Retries after a failed POST repeat the same body and headers and do not use up a pass.
        // With the default of 1 retry a pass makes at most 2 POSTs, and a whole transaction at
        // most 6.
        for (uint32_t retries = 0; result == QVSL_SUCCESS;) {
            const qvsl::timing timing(QVSL_PKG_QVSP);
            result = qvsp_helpers_post(c->callback, c->callback_data, http, headers, url, body, body_size,
                                       s.chunk, s.redirects, &answer, &answer_size);
            timing.line(__LINE__, kModule, "http post", body_size, result, shown_url);
            if (result == QVSL_SUCCESS || !qvsp::retryable(result) || retries >= s.retries) break;
            ++retries;
            // Logged only: the next attempt goes on.
            (void)QVSL_REPORT(result, "QVSP request: clearing error returned by HTTP POST. Will retry.\n");
            if (status != nullptr) (void)qvsl_hdo_clear(status);  // the next attempt writes it again
            result = QVSL_SUCCESS;
        }
        if (headers != nullptr) (void)qvsl_stringmap_delete(headers);  // the POST is done with it
        // Made new for each pass, so that a retry mark or a key offer from an earlier answer does
        // not count for this one.
        received got;
        if (result == QVSL_SUCCESS) result = receive(http, status, request, response, answer, answer_size, got);
        if (result == QVSL_SUCCESS) {
            // A keyless pass carried no requests, so its success is not yet the answer; the loop
            // goes on to send them with the key just received.
            if (!keyless) {
                answered = true;
                break;
            }
            // Without a key the next pass would be keyless again, so waiting for another round
            // would gain nothing.
            if (!got.offered) {
                result = QVSL_REPORT(QVSP_ERROR_BAD_RESPONSE, "Server responded with no encryption accept key.");
                break;
            }
        } else {
            // An error ends the transaction unless the envelope asked for a retry; the error code
            // is then replaced by the preparation below.
            if (!got.retry) break;
            QVSL_LOG(QVSL_PKG_QVSP, QVSL_LOG_LEVEL_DEBUG,
                     result == QVSP_ERROR_WRONG_CLIENT_KEY
                         ? "Server responded with an invalid key error. Updating key and retrying."
                         : "Server responded with a retry-able error. Updating key and retrying.");
        }
        // In pass 2 a success can reach this point just when the pass was keyless: the key came,
        // but no pass is left to use it, so the transaction fails.
        if (pass + 1 == kPasses) {
            // No fourth pass: the error for which the last one asked a retry stands.
            if (result == QVSL_SUCCESS) result = QVSP_ERROR_BAD_RESPONSE;
            break;
        }
        if (report.notify(QVSP_STATE_KEY_UPDATE)) {
            result = QVSP_ERROR_ABORTED;
            break;
        }
        // Overwrites the error that led to the retry. From here on the result tells whether the
        // next pass could be prepared.
        result = qvsp_mime_prepare(&request, c->options);
        // The buffers and response fields of this pass must be gone before the next. A keyless
        // pass relies on a null body to post nothing, and old keys or checksums must not be held
        // against a new answer.
        replace_body(answer, answer_size, nullptr, 0);
        replace_body(body, body_size, nullptr, 0);
        qvsp_mime_info_free(&response);
        if (status != nullptr) (void)qvsl_hdo_clear(status);  // the next pass writes it again
    }

    // An empty answer is still a success, but it leaves the responses of an earlier execute in
    // place.
    if (result == QVSL_SUCCESS && answered && answer_size != 0) {
        qvsp_tlog_write(s.log_dir, c->client_id, c->host_words, true, answer, answer_size);
        hdo_node* tree = nullptr;
        result = qvsl_hdo_from_xml(reinterpret_cast<const char*>(answer), &tree, nullptr);
        // The old tree is given up once the new text has parsed, so an answer that is not valid
        // XML leaves the earlier responses available.
        if (result == QVSL_SUCCESS) {
            (void)qvsl_hdo_release(c->responses);  // replaced by the new answer
            c->responses = tree;
        }
    }
    // The exits above lead here, which is why the loop leaves with break and not with return: an
    // early return would skip the release of the HTTP connection and the buffers.
    qvsl_memory_free(url);
    qvsl_memory_free(body);
    qvsl_memory_free(answer);
    if (http != nullptr) (void)qvsl_http_connection_release(http);  // one connection per transaction
    qvsp_mime_info_free(&request);
    qvsp_mime_info_free(&response);
    return result;
}

// Settles the request's IDENT, puts it into the request tree, then updates the host words. The two
// public add calls differ in `ident` alone; null means keep the one in the request or generate
// one.
qvsl_error_code add_request(connection_t* c, hdo_node* request, const char* ident, const char* host_word,
                            uint8_t exclusive) {
    if (const qvsl_error_code result = check(c); result != QVSL_SUCCESS) return result;
    if (c->requests == nullptr || request == nullptr || host_word == nullptr) return QVSL_REPORT(QVSP_ERROR_INVALID_ARG);
    const qvsl::lock_guard guard(c->lock);
    // Asked before anything changes, so an abort leaves both the request and the connection as
    // they were.
    if (progress_of(c).notify(QVSP_STATE_REQUEST_ADD)) return QVSL_REPORT(QVSP_ERROR_ABORTED);
    qvsl_error_code result = QVSL_SUCCESS;
    bool counted = false;
    // A given ident replaces whatever the request carries. Without one an existing IDENT is kept,
    // and a new one is generated when there is none.
    if (ident != nullptr) {
        result = qvsl_hdo_attribute_set(request, "IDENT", ident);
    } else {
        const char* existing = nullptr;
        if (qvsl_hdo_attribute_get(request, "IDENT", &existing) != QVSL_SUCCESS || existing == nullptr) {
            const char* command = nullptr;
            char generated[64];
            // With the counter at 4, the command "login" gives "login4" and a request without CMD
            // gives "req4". The counter is shared by all commands, so "login4" may be followed by
            // "logout5".
            if (qvsl_hdo_attribute_get(request, "CMD", &command) == QVSL_SUCCESS && command != nullptr)
                qvsl_string_snprintf(generated, sizeof generated, "%s%ld", command, static_cast<long>(c->counter));
            else
                qvsl_string_snprintf(generated, sizeof generated, "req%ld", static_cast<long>(c->counter));
            result = qvsl_hdo_attribute_set(request, "IDENT", generated);
            counted = true;
        }
    }
    if (result == QVSL_SUCCESS) result = qvsl_hdo_child_add(c->requests, "REQUEST", request, 0);
    if (result != QVSL_SUCCESS) return QVSL_REPORT(result);
    // Raised after the request is in the tree, so a refused one does not use up its number.
    if (counted) ++c->counter;
    // An exclusive word replaces all earlier ones and closes the list. Adding "a" and "b" gives
    // "a-b"; an exclusive "x" then makes it "x", and a later plain "c" changes nothing, though its
    // request is still sent. Another exclusive word would replace "x".
    if (c->host_words == nullptr || exclusive) {
        // Copied before the old words are freed: a failed allocation keeps them, and `host_word`
        // may be the very pointer that qvsl_qvsp_host_words gave out.
        char* copy = qvsp::dup(host_word);
        if (copy == nullptr) return QVSL_REPORT(QVSP_ERROR_NO_MEMORY);
        qvsl_memory_free(c->host_words);
        c->host_words = copy;
        c->exclusive = exclusive ? 1 : 0;
    } else if (!c->exclusive && std::strstr(c->host_words, host_word) == nullptr) {
        qvsp::text_builder joined;
        joined.add(c->host_words);
        joined.add("-");
        joined.add(host_word);
        char* copy = joined.release();
        if (copy == nullptr) return QVSL_REPORT(QVSP_ERROR_NO_MEMORY);
        qvsl_memory_free(c->host_words);
        c->host_words = copy;
    }
    return QVSL_SUCCESS;
}

// Hands the ident over as the variable IDENT, which the path names as %IDENT, instead of pasting
// it into the path text. Callers hold the connection's lock and release the node they get.
qvsl_error_code find_by_ident(hdo_node* tree, const char* path, const char* ident, hdo_node** out_node) {
    hdo_node* variables = nullptr;
    qvsl_error_code result = qvsl_hdo_create(&variables);
    if (result == QVSL_SUCCESS) result = qvsl_hdo_value_add_text(variables, "IDENT", ident, 0, nullptr);
    if (result == QVSL_SUCCESS) result = qvsl_hdo_qpath_get_node(tree, path, variables, 0, out_node);
    if (variables != nullptr) (void)qvsl_hdo_release(variables);  // a tree of its own, used up
    return result;
}

}  // namespace

qvsl_error_code qvsl_qvsp_initialize(void) { return qvsl::package_initialize(g_state, init_body); }
qvsl_error_code qvsl_qvsp_shutdown(void) { return qvsl::package_shutdown(g_state, shutdown_body); }
uint32_t qvsl_qvsp_init_count(void) { return qvsl::package_count(g_state); }

// Copies the client id and the options, so the caller may free its own afterwards. The client id's
// characters are not checked here but when the service URL is built, so an unfit one shows up at
// execute or qvsl_qvsp_service_url.
qvsl_error_code qvsl_qvsp_create(qvsl_qvsp_connection** out_connection, const char* client_id,
                                 qvsl_qvsp_status_fn callback, void* callback_data, qvsl_stringmap* options) {
    if (!initialized()) return QVSL_REPORT(QVSP_ERROR_NOT_INITIALIZED);
    if (out_connection == nullptr || client_id == nullptr) return QVSL_REPORT(QVSP_ERROR_INVALID_ARG);
    auto* c = static_cast<connection_t*>(qvsl_memory_alloc(sizeof(connection_t)));
    if (c == nullptr) return QVSL_REPORT(QVSP_ERROR_NO_MEMORY);
    std::memset(c, 0, sizeof *c);
    c->magic = kMagic;
    c->callback = callback;
    c->callback_data = callback_data;
    qvsl_error_code result = QVSL_SUCCESS;
    c->client_id = qvsp::dup(client_id);
    if (c->client_id == nullptr) result = QVSP_ERROR_NO_MEMORY;
    if (result == QVSL_SUCCESS) result = qvsl_thread_critsec_create(&c->lock);
    if (result == QVSL_SUCCESS && options != nullptr) result = qvsl_stringmap_copy(options, &c->options);
    if (result == QVSL_SUCCESS) result = qvsl_hdo_create(&c->requests);
    // One exit for each failed step above: destroy releases what exists so far, and the caller's
    // out slot is not written.
    if (result != QVSL_SUCCESS) {
        destroy(c);
        return QVSL_REPORT(result);
    }
    // Comes last, when the connection is complete, so the callback can still refuse it; the
    // connection is then destroyed and not handed out.
    if (progress_of(c).notify(QVSP_STATE_CREATED)) {
        destroy(c);
        return QVSL_REPORT(QVSP_ERROR_ABORTED);
    }
    *out_connection = c;
    return QVSL_SUCCESS;
}

// The callback is told but cannot stop the release. No other thread may be using the connection or
// waiting for its lock, since the lock is deleted with it.
qvsl_error_code qvsl_qvsp_release(qvsl_qvsp_connection* connection) {
    if (const qvsl_error_code result = check(connection); result != QVSL_SUCCESS) return result;
    if (progress_of(connection).notify(QVSP_STATE_RELEASE)) (void)QVSL_REPORT(QVSP_ERROR_ABORTED);  // reported only
    {
        const qvsl::lock_guard guard(connection->lock);
        (void)qvsl_hdo_release(connection->requests);   // nothing to do if it refuses
        (void)qvsl_hdo_release(connection->responses);  // as above
        // Set to null so that destroy, which releases both trees as well, does not release these a
        // second time.
        connection->requests = nullptr;
        connection->responses = nullptr;
    }
    destroy(connection);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_qvsp_request_add(qvsl_qvsp_connection* connection, hdo_node* request, const char* host_word,
                                      uint8_t exclusive) {
    return add_request(connection, request, nullptr, host_word, exclusive);
}

qvsl_error_code qvsl_qvsp_request_add_with_ident(qvsl_qvsp_connection* connection, hdo_node* request,
                                                 const char* ident, const char* host_word, uint8_t exclusive) {
    // Null has to be refused here, because add_request would take it as the wish for a generated
    // ident. The handle is checked first, so a bad connection is reported ahead of the bad
    // argument.
    if (ident == nullptr) {
        if (const qvsl_error_code result = check(connection); result != QVSL_SUCCESS) return result;
        return QVSL_REPORT(QVSP_ERROR_INVALID_ARG);
    }
    return add_request(connection, request, ident, host_word, exclusive);
}

qvsl_error_code qvsl_qvsp_request_find(qvsl_qvsp_connection* connection, const char* ident, hdo_node** out_node) {
    if (const qvsl_error_code result = check(connection); result != QVSL_SUCCESS) return result;
    if (ident == nullptr || out_node == nullptr) return QVSL_REPORT(QVSP_ERROR_INVALID_ARG);
    const qvsl::lock_guard guard(connection->lock);
    // The result goes back as it is, so looking for an ident that is not there puts no error
    // report in the log from here.
    return find_by_ident(connection->requests, "REQUEST[@IDENT=%IDENT]", ident, out_node);
}

// Takes the request out of the tree and either hands it to the caller, who then has to release it,
// or frees it when `out_node` is null. The host words stay as they are, including the word this
// request brought.
qvsl_error_code qvsl_qvsp_request_remove(qvsl_qvsp_connection* connection, const char* ident, hdo_node** out_node) {
    if (const qvsl_error_code result = check(connection); result != QVSL_SUCCESS) return result;
    if (ident == nullptr) return QVSL_REPORT(QVSP_ERROR_INVALID_ARG);
    const qvsl::lock_guard guard(connection->lock);
    hdo_node* node = nullptr;
    qvsl_error_code result = find_by_ident(connection->requests, "REQUEST[@IDENT=%IDENT]", ident, &node);
    if (result != QVSL_SUCCESS) return result;
    result = qvsl_hdo_unlink(node);
    // Also covers a failed unlink: the reference from the search is given back, and the caller's
    // slot is not written.
    if (result != QVSL_SUCCESS || out_node == nullptr) {
        (void)qvsl_hdo_release(node);  // the found reference; unlinked, this frees it
        return result;
    }
    *out_node = node;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_qvsp_set_format(qvsl_qvsp_connection* connection, const char* language, const char* encoding) {
    if (const qvsl_error_code result = check(connection); result != QVSL_SUCCESS) return result;
    if (language == nullptr || *language == '\0') return QVSL_REPORT(QVSP_ERROR_INVALID_ARG);
    const qvsl::lock_guard guard(connection->lock);
    hdo_node* format = nullptr;
    qvsl_error_code result = qvsl_hdo_child_get(connection->requests, "FORMAT", 0, &format);
    // The node is made on the first call and found again on later ones, so repeated calls change
    // one FORMAT node instead of adding more.
    if (result != QVSL_SUCCESS) {
        result = qvsl_hdo_create(&format);
        if (result == QVSL_SUCCESS) result = qvsl_hdo_child_add(connection->requests, "FORMAT", format, 0);
        if (result == QVSL_SUCCESS) {
            hdo_node* created = format;
            // Fetched again from the tree, so that both branches go on with the node as the tree
            // gives it.
            result = qvsl_hdo_child_get(connection->requests, "FORMAT", 0, &format);
            (void)qvsl_hdo_release(created);  // now a child of the request tree
        }
    }
    if (result == QVSL_SUCCESS) result = qvsl_hdo_value_add_text(format, "LANG", language, QVSL_HDO_FLAG_REPLACE, nullptr);
    // A null encoding leaves one set by an earlier call in place; it does not remove it.
    if (result == QVSL_SUCCESS && encoding != nullptr)
        result = qvsl_hdo_value_add_text(format, "ENCODING", encoding, QVSL_HDO_FLAG_REPLACE, nullptr);
    if (format != nullptr) (void)qvsl_hdo_release(format);  // the tree keeps it
    return result == QVSL_SUCCESS ? QVSL_SUCCESS : QVSL_REPORT(result);
}

// Either out pointer may be null when that value is not wanted. A value that was not set comes
// back as null with a success result, so callers must test the text and not the return code.
qvsl_error_code qvsl_qvsp_get_format(qvsl_qvsp_connection* connection, const char** out_language,
                                     const char** out_encoding) {
    if (const qvsl_error_code result = check(connection); result != QVSL_SUCCESS) return result;
    const qvsl::lock_guard guard(connection->lock);
    if (out_language != nullptr &&
        qvsl_hdo_qpath_get_text(connection->requests, "FORMAT/$LANG", nullptr, 0, out_language) != QVSL_SUCCESS)
        *out_language = nullptr;
    if (out_encoding != nullptr &&
        qvsl_hdo_qpath_get_text(connection->requests, "FORMAT/$ENCODING", nullptr, 0, out_encoding) != QVSL_SUCCESS)
        *out_encoding = nullptr;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_qvsp_execute(qvsl_qvsp_connection* connection, hdo_node* status) {
    if (const qvsl_error_code result = check(connection); result != QVSL_SUCCESS) return result;
    // Held for the whole transaction, network waits and callbacks included, so other calls on this
    // connection block until it ends. The requests stay in the tree afterwards, and a second
    // execute sends them again.
    const qvsl::lock_guard guard(connection->lock);
    qvsl_error_code result = transaction(connection, status);
    // The answer is already stored at this point. An abort from the callback changes the return
    // code, but the responses can still be fetched.
    if (result == QVSL_SUCCESS && progress_of(connection).notify(QVSP_STATE_DONE)) result = QVSP_ERROR_ABORTED;
    return result == QVSL_SUCCESS ? QVSL_SUCCESS : QVSL_REPORT(result);
}

qvsl_error_code qvsl_qvsp_response_find(qvsl_qvsp_connection* connection, const char* ident, hdo_node** out_node) {
    if (const qvsl_error_code result = check(connection); result != QVSL_SUCCESS) return result;
    if (ident == nullptr || out_node == nullptr) return QVSL_REPORT(QVSP_ERROR_INVALID_ARG);
    const qvsl::lock_guard guard(connection->lock);
    // Tested before the callback is told, so no fetch is announced when there is no answer to
    // fetch from.
    if (connection->responses == nullptr) return QVSL_REPORT(QVSP_ERROR_NOT_FOUND);
    if (progress_of(connection).notify(QVSP_STATE_RESPONSE_FETCH)) return QVSL_REPORT(QVSP_ERROR_ABORTED);
    return find_by_ident(connection->responses, "RESPONSE[@IDENT=%IDENT]", ident, out_node);
}

// Finds the answer that belongs to a request by comparing their IDENT values, ignoring case. It
// reads the ident from the request node itself, so the node may have been given a generated one
// when it was added.
qvsl_error_code qvsl_qvsp_response_get(qvsl_qvsp_connection* connection, hdo_node* request, hdo_node** out_node) {
    if (const qvsl_error_code result = check(connection); result != QVSL_SUCCESS) return result;
    if (request == nullptr || out_node == nullptr) return QVSL_REPORT(QVSP_ERROR_INVALID_ARG);
    const qvsl::lock_guard guard(connection->lock);
    if (progress_of(connection).notify(QVSP_STATE_RESPONSE_FETCH)) return QVSL_REPORT(QVSP_ERROR_ABORTED);
    const char* ident = nullptr;
    if (const qvsl_error_code result = qvsl_hdo_attribute_get(request, "IDENT", &ident); result != QVSL_SUCCESS)
        return result;
    if (connection->responses == nullptr) return QVSL_REPORT(QVSP_ERROR_NOT_FOUND);
    // Has no count to go by; the loop ends when the tree refuses an index, which is the first one
    // past the last child.
    for (uint32_t index = 0;; ++index) {
        const char* name = nullptr;
        hdo_node* child = nullptr;
        if (qvsl_hdo_child_get_by_index(connection->responses, index, &name, &child) != QVSL_SUCCESS) break;
        const char* answer_ident = nullptr;
        // Both tests are needed, since the response tree may hold children of other names. On a
        // match the child's reference passes to the caller; the others are released as the loop
        // goes on.
        if (qvsl_string_equal(name, "RESPONSE", 1) &&
            qvsl_hdo_attribute_get(child, "IDENT", &answer_ident) == QVSL_SUCCESS &&
            qvsl_string_equal(answer_ident, ident, 1)) {
            *out_node = child;
            return QVSL_SUCCESS;
        }
        (void)qvsl_hdo_release(child);  // not the one
    }
    return QVSL_REPORT(QVSP_ERROR_NOT_FOUND);
}

qvsl_error_code qvsl_qvsp_response_status(hdo_node* response, int32_t* out_code) {
    if (!initialized()) return QVSL_REPORT(QVSP_ERROR_NOT_INITIALIZED);
    if (response == nullptr || out_code == nullptr) return QVSL_REPORT(QVSP_ERROR_INVALID_ARG);
    const char* text = nullptr;
    if (qvsl_hdo_attribute_get(response, "CODE", &text) != QVSL_SUCCESS || text == nullptr || *text == '\0')
        return QVSL_REPORT(QVSP_ERROR_NOT_FOUND);
    // Stored before the code is judged, so the caller can read the number even when the function
    // returns an error.
    const int32_t code = qvsl_string_to_int(text);
    *out_code = code;
    // Codes with an error of their own are picked out ahead of the general classes: 30001 becomes
    // the quota error here, while by its class it would be a general one.
    switch (code) {
        case 50005: return QVSL_REPORT(QVSP_ERROR_INVALID_CLIENT_ID);
        case 50006: return QVSL_REPORT(QVSP_ERROR_INVALID_USER_ID);
        case 50003: return QVSL_REPORT(QVSP_ERROR_WRONG_CLIENT_KEY);
        case 30001: return QVSL_REPORT(QVSP_ERROR_QUOTA);
        default: break;
    }
    // The ten-thousands digit is the class: 10000 to 19999 succeed, and 20017 / 10000 is 2, a
    // command error. Zero, negative numbers and values from 60000 up fall to the unknown code.
    switch (code / 10000) {
        case 1: return QVSL_SUCCESS;
        case 2: return QVSL_REPORT(QVSP_ERROR_COMMAND);
        case 3: return QVSL_REPORT(QVSP_ERROR_GENERAL);
        case 4: return QVSL_REPORT(QVSP_ERROR_SERVER);
        case 5: return QVSL_REPORT(QVSP_ERROR_CLIENT);
        default: return QVSL_REPORT(QVSP_ERROR_UNKNOWN_CODE);
    }
}

// Gives out the connection's own text, not a copy, and null before the first request. A later add
// that replaces or extends the words frees it, as does releasing the connection, and the lock does
// not protect it after the return.
qvsl_error_code qvsl_qvsp_host_words(qvsl_qvsp_connection* connection, const char** out_words) {
    if (const qvsl_error_code result = check(connection); result != QVSL_SUCCESS) return result;
    if (out_words == nullptr) return QVSL_REPORT(QVSP_ERROR_INVALID_ARG);
    const qvsl::lock_guard guard(connection->lock);
    *out_words = connection->host_words;
    return QVSL_SUCCESS;
}

// Shows the URL that an execute would post to at this moment; adding a request can change it
// through the host words. The text is a new allocation that the caller frees with
// qvsl_memory_free.
qvsl_error_code qvsl_qvsp_service_url(qvsl_qvsp_connection* connection, char** out_url) {
    if (const qvsl_error_code result = check(connection); result != QVSL_SUCCESS) return result;
    if (out_url == nullptr) return QVSL_REPORT(QVSP_ERROR_INVALID_ARG);
    const qvsl::lock_guard guard(connection->lock);
    const qvsl_error_code result = service_url(connection, out_url);
    return result == QVSL_SUCCESS ? QVSL_SUCCESS : QVSL_REPORT(result);
}
