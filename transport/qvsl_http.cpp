// The HTTP client: connections with keep-alive and proxy, and the request
// head. URLs are parsed in qvsl_http_url, host names resolved through the
// cache of qvsl_http_hostname; what goes on the wire is the transport table's
// business.

#include "qvsl_http.h"

#include <cstring>

#include "qvsl_base64.h"
#include "qvsl_datatypes.h"
#include "qvsl_http_hostname.h"
#include "qvsl_http_impl.h"
#include "qvsl_http_internal.h"
#include "qvsl_http_url.h"
#include "qvsl_lock.h"
#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_report.h"
#include "qvsl_socket.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"
#include "qvsl_time.h"
#include "qvsl_utils.h"

namespace {

// Sends GET and POST requests over a transport reached through a table of function pointers, and
// keeps that transport open between requests when it can. A request is parsed and checked,
// connect_for reuses or opens a transport, and the built head goes to the table; a POST body
// follows through write calls, then the status, header and read calls take in the answer. Between
// calls, head_read, response_open and body_unsent record how far the exchange has come, which
// decides whether the head is still due and whether the transport can serve another request. The
// connection's lock guards this state.
constexpr char kModule[] = "qvsl_http";

constexpr uint32_t kValidationLog = 34;

constexpr qvsl_error_code code(uint32_t part) { return QVSL_MAKE_ERROR(QVSL_PKG_HTTP, part); }

constexpr qvsl_error_code kInvalidArg = code(QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = code(QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kNotInitialized = code(QVSL_CODE_NOT_INITIALIZED);

// Used when a connection is created with a timeout of 0.
constexpr uint32_t kDefaultTimeoutMs = 30000;
constexpr uint32_t kHostnameLifetimeMinutes = 5;
using qvsl::http::kHostSize;
using qvsl::http::parsed_url;
constexpr size_t kAddressSize = 300;  // one resolved address: 299 characters
// Size of the stack buffer in finish_previous, and the amount each read there counts towards
// kDrainLimit.
constexpr uint32_t kDrainPiece = 1024;
// The most of an unread response drained before the next request; a longer
// rest costs more than a fresh connection.
constexpr uint32_t kDrainLimit = 64 * 1024;

}  // namespace

// The table, timeout, lifetime, proxy host and proxy port are set at creation and stay as they
// are. The transport, the target and the exchange flags change under the lock as requests run.
struct qvsl_http_connection {
    qvsl_thread_critsec* lock;
    // A copy of g_table taken at creation, so a later qvsl_http_set_provider does not change the
    // functions under an open transport.
    qvsl_http_provider table;
    void* transport;  // null while none is open
    uint32_t timeout;
    uint32_t hostname_lifetime;  // minutes
    char host[kHostSize];        // empty while no transport connection stands
    uint16_t port;
    char proxy_host[kHostSize];
    uint16_t proxy_port;
    char* proxy_authorization;  // the Base64 credential, or null
    uint8_t has_proxy;
    // 0 while the response head may still have to be fetched, as during a POST whose body is being
    // written; ensure_head then fetches it.
    uint8_t head_read;
    uint8_t response_open;  // a request went out whose response is not read to its end
    // A POST announced with 100 bytes has 60 here after a write of 40.
    uint32_t body_unsent;   // bytes of the announced POST body not written yet
};

namespace {

constinit qvsl::package_state g_state{};
constinit qvsl_http_provider g_table{};

constexpr qvsl::package_dependency kDependencies[] = {
    {qvsl_memory_initialize, qvsl_memory_shutdown}, {qvsl_thread_initialize, qvsl_thread_shutdown},
    {qvsl_string_initialize, qvsl_string_shutdown}, {qvsl_socket_initialize, qvsl_socket_shutdown},
    {qvsl_time_initialize, qvsl_time_shutdown},     {qvsl_utils_initialize, qvsl_utils_shutdown},
    {qvsl_datatypes_initialize, qvsl_datatypes_shutdown},
};

bool initialized() { return qvsl::package_count(g_state) != 0; }

// ---- Connecting ---------------------------------------------------------------------

void close_transport(qvsl_http_connection* c) {
    if (c->transport != nullptr) (void)c->table.disconnect(c->transport);  // nothing to do about a failed close
    c->transport = nullptr;
    c->host[0] = '\0';
    c->port = 0;
}

// Reads what is left of the previous response, head and body, so that the
// next head is the next request's; false when it cannot be read to its end
// within the limit (or its body was never sent whole): then the connection
// must go.
bool finish_previous(qvsl_http_connection* c) {
    // The server still waits for these bytes and would take the next head as part of the body.
    if (c->body_unsent != 0) return false;
    if (!c->head_read) {
        if (c->table.send_body(c->transport, nullptr, 0) != QVSL_SUCCESS) return false;
        c->head_read = 1;
    }
    char piece[kDrainPiece];
    // Counts whole pieces, not bytes received. 64 KiB / 1024 is 64, and <= allows a 65th read, so
    // a rest of exactly 64 KiB in full pieces still gets the read that reports its end. Short
    // reads use up the limit just as fast.
    for (uint32_t drained = 0; drained <= kDrainLimit; drained += kDrainPiece) {
        uint32_t got = 0;
        if (c->table.read(c->transport, piece, sizeof piece, &got) != QVSL_SUCCESS) return false;
        if (got == 0) {
            c->response_open = 0;
            return true;
        }
    }
    return false;
}

QVSL_MUST_USE qvsl_error_code resolve_one(const qvsl_http_connection* c, const char* host, char* out, size_t size) {
    return qvsl::http::resolve_address(c->table.resolve, c->hostname_lifetime, host, out, size);
}

// Resolves and connects in turns, marking each failed address bad so that the next resolve may
// give another. It gives up when an address comes back a second time, when the host is itself the
// address, or after QVSL_HTTP_CONNECT_ATTEMPTS failures, and then returns the error of the latest
// connect. A failed resolve returns its own error.
QVSL_MUST_USE qvsl_error_code connect_direct(qvsl_http_connection* c, const char* host, uint16_t port) {
    char failed[QVSL_HTTP_CONNECT_ATTEMPTS][kAddressSize];
    uint32_t failures = 0;
    qvsl_error_code last = kInvalidArg;
    while (failures < QVSL_HTTP_CONNECT_ATTEMPTS) {
        char address[kAddressSize];
        if (const qvsl_error_code result = resolve_one(c, host, address, sizeof address)) return result;
        for (uint32_t i = 0; i < failures; ++i) {
            // With A and B both failed, a resolver that answers A again ends the call with B's
            // error instead of dialling A twice.
            if (std::strcmp(failed[i], address) == 0) return last;  // each address once per call
        }
        QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_DEBUG, "Hostname Connect: %s", address);
        QVSL_LOG(kValidationLog, QVSL_LOG_LEVEL_INFO, "Hostname Connect: %s", address);
        void* transport = nullptr;
        last = c->table.connect(&transport, address, port, 0, c->timeout);
        if (last == QVSL_SUCCESS) {
            c->transport = transport;
            return QVSL_SUCCESS;
        }
        // The resolver gave the host back unchanged, as for a numeric address, so there is no
        // other address to try and nothing to mark.
        if (std::strcmp(address, host) == 0) {
            QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_ERROR, "Error connecting to host: %s:%hd", host, port);
            return last;
        }
        QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_ERROR, "Error connecting to host: %s(%s):%hd", host, address, port);
        qvsl::http::mark_bad_address(address);
        // The while condition keeps failures below the number of rows, and both arrays are
        // kAddressSize wide, so the copy fits.
        std::memcpy(failed[failures++], address, sizeof address);
    }
    return last;
}

// Makes a single try, unlike connect_direct. A failed address is marked bad, so another one can
// come up on the next request.
QVSL_MUST_USE qvsl_error_code connect_proxy(qvsl_http_connection* c) {
    char address[kAddressSize];
    if (const qvsl_error_code result = resolve_one(c, c->proxy_host, address, sizeof address)) return result;
    QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_DEBUG, "Hostname Connect: %s", address);
    QVSL_LOG(kValidationLog, QVSL_LOG_LEVEL_INFO, "Hostname Connect: %s", address);
    void* transport = nullptr;
    const qvsl_error_code result = c->table.connect(&transport, address, c->proxy_port, 1, c->timeout);
    if (result != QVSL_SUCCESS) {
        QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_ERROR, "Error connecting to proxy: %s:%hd", c->proxy_host,
                 c->proxy_port);
        if (std::strcmp(address, c->proxy_host) != 0) qvsl::http::mark_bad_address(address);
        return result;
    }
    c->transport = transport;
    return QVSL_SUCCESS;
}

// Leaves the connection with an open transport on which nothing of an earlier exchange is pending.
// If connecting fails, transport is null and host is empty, so the next request dials anew.
QVSL_MUST_USE qvsl_error_code connect_for(qvsl_http_connection* c, const char* host, uint16_t port) {
    if (*host == '\0' || port == 0) return QVSL_REPORT(kInvalidArg);
    // Through a proxy the open connection serves any host.
    const bool reusable = c->transport != nullptr &&
                          (c->has_proxy || (c->port == port && qvsl_string_icompare(c->host, host) == 0));
    // finish_previous needs an open transport. The order of the test sees to that, as reusable is
    // false without one.
    if (!reusable || (c->response_open && !finish_previous(c))) close_transport(c);
    // The old response is now either drained or gone with its transport, so the flags start over.
    c->response_open = 0;
    c->body_unsent = 0;
    if (c->transport == nullptr) {
        if (const qvsl_error_code result = c->has_proxy ? connect_proxy(c) : connect_direct(c, host, port)) {
            return result;
        }
    }
    (void)qvsl_string_copy(c->host, sizeof c->host, host);
    // Recorded through a proxy too, where host and port name the target and not the peer;
    // qvsl_http_get_status logs them.
    c->port = port;
    return QVSL_SUCCESS;
}

// ---- Requests ---------------------------------------------------------------------------

QVSL_MUST_USE qvsl_error_code append(qvsl_string_buffer* head, const char* text) {
    return qvsl_string_buffer_append(head, text, nullptr) == QVSL_SUCCESS ? QVSL_SUCCESS : QVSL_REPORT(kNoMemory);
}

// Header names and values may not hold CR, LF or NUL: they would start a new
// header or a new request.
bool headers_ok(qvsl_stringmap* headers) {
    if (headers == nullptr) return true;
    uint32_t count = 0;
    if (qvsl_stringmap_count(headers, &count) != QVSL_SUCCESS) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = nullptr;
        const char* value = nullptr;
        if (qvsl_stringmap_get_by_index(headers, i, &name, &value) != QVSL_SUCCESS) return false;
        // An empty name would give a line that starts with a colon. NUL needs no test of its own,
        // since it ends the C string.
        if (name == nullptr || *name == '\0' || std::strpbrk(name, "\r\n") != nullptr) return false;
        // A null value passes, because build_head sends it as an empty string.
        if (value != nullptr && std::strpbrk(value, "\r\n") != nullptr) return false;
    }
    return true;
}

// Writes the header lines and the blank line that ends them; method and target go to the table
// separately. It relies on headers_ok having passed the same map, so the map must not change
// between the two calls.
QVSL_MUST_USE qvsl_error_code build_head(const qvsl_http_connection* c, const parsed_url& url, qvsl_stringmap* headers,
                           bool post, uint32_t body_length, qvsl_string_buffer* head) {
    // Large enough for both uses: ":65535" takes 7 bytes with its zero, "4294967295" takes 11.
    char number[16];
    qvsl_error_code result = append(head, "Host: ");
    if (result == QVSL_SUCCESS) result = append(head, url.host);
    // Port 80 is the default for http and is left out; port 8080 gives "Host: name:8080".
    if (result == QVSL_SUCCESS && url.port != 80) {
        (void)qvsl_string_snprintf(number, sizeof number, ":%u", static_cast<unsigned>(url.port));  // fits
        result = append(head, number);
    }
    if (result == QVSL_SUCCESS) result = append(head, "\r\n");
    // The proxy's credential goes to the proxy only.
    if (result == QVSL_SUCCESS && c->has_proxy && c->proxy_authorization != nullptr) {
        result = append(head, "Proxy-Authorization: Basic ");
        if (result == QVSL_SUCCESS) result = append(head, c->proxy_authorization);
        if (result == QVSL_SUCCESS) result = append(head, "\r\n");
    }
    if (headers != nullptr) {
        uint32_t count = 0;
        if (result == QVSL_SUCCESS && qvsl_stringmap_count(headers, &count) != QVSL_SUCCESS) {
            result = QVSL_REPORT(kInvalidArg);
        }
        for (uint32_t i = 0; result == QVSL_SUCCESS && i < count; ++i) {
            const char* name = nullptr;
            const char* value = nullptr;
            if (qvsl_stringmap_get_by_index(headers, i, &name, &value) != QVSL_SUCCESS) {
                result = QVSL_REPORT(kInvalidArg);
                break;
            }
            if (value == nullptr) value = "";
            result = append(head, name);
            if (result == QVSL_SUCCESS) result = append(head, ": ");
            if (result == QVSL_SUCCESS) result = append(head, value);
            if (result == QVSL_SUCCESS) result = append(head, "\r\n");
        }
    }
    // An empty POST gets its line too: "Content-Length: 0" tells the server not to wait for a
    // body.
    if (result == QVSL_SUCCESS && post) {
        (void)qvsl_string_snprintf(number, sizeof number, "%u", body_length);  // fits
        result = append(head, "Content-Length: ");
        if (result == QVSL_SUCCESS) result = append(head, number);
        if (result == QVSL_SUCCESS) result = append(head, "\r\n");
    }
    if (result == QVSL_SUCCESS) result = append(head, "\r\n");
    return result;
}

// Common path of GET and POST. On success the head is out; for a POST with a body the caller still
// has to write body_length bytes before it asks for the answer.
QVSL_MUST_USE qvsl_error_code send_request(qvsl_http_connection* c, qvsl_stringmap* headers, const char* url, bool post,
                             uint32_t body_length) {
    if (!initialized()) return kNotInitialized;
    if (c == nullptr || url == nullptr) return QVSL_REPORT(kInvalidArg);
    const char* method = post ? "POST" : "GET";
    // The log gets what loggable_url returns, not the URL itself. That pointer may lead into this
    // buffer, which must therefore outlive the log lines.
    char masked[512];
    const char* shown = qvsl::http::loggable_url(url, masked, sizeof masked);
    if (!c->has_proxy) {
        QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_DEBUG, post ? "HTTP POST: %s" : "HTTP GET: %s", shown);
        QVSL_LOG(kValidationLog, QVSL_LOG_LEVEL_INFO, post ? "HTTP POST: %s" : "HTTP GET: %s", shown);
    } else if (post) {
        QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_DEBUG, "HTTP POST: %s  (proxy=%s)", shown, c->proxy_host);
        QVSL_LOG(kValidationLog, QVSL_LOG_LEVEL_INFO, "HTTP POST: %s  (proxy=%s)", shown, c->proxy_host);
    } else {
        QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_DEBUG, "HTTP GET: %s  (proxy=%s:%hd)", shown, c->proxy_host,
                 c->proxy_port);
        QVSL_LOG(kValidationLog, QVSL_LOG_LEVEL_INFO, "HTTP GET: %s  (proxy=%s:%hd)", shown, c->proxy_host,
                 c->proxy_port);
    }

    // Held until the request is out, so two threads cannot mix their heads on one transport. The
    // proxy fields could be read before it, because nothing changes them after creation.
    qvsl::lock_guard guard(c->lock);
    parsed_url parsed;
    if (const qvsl_error_code result = qvsl::http::parse_url(url, &parsed)) return result;
    // Without a proxy only http goes out: nothing meant for another scheme
    // travels in clear to port 80.
    if (!c->has_proxy && parsed.has_scheme && !parsed.scheme_is_http) return QVSL_REPORT(kInvalidArg);

    // The request target: the path, or through a proxy the whole URL.
    char* proxy_target = nullptr;
    const char* target = parsed.path;
    if (c->has_proxy) {
        if (parsed.has_scheme) {
            target = url;
        } else {
            proxy_target = qvsl_string_asprintf("http://%s", url);
            if (proxy_target == nullptr) return QVSL_REPORT(kNoMemory);
            target = proxy_target;
        }
    }
    // From here errors are kept in result and not returned at once, because proxy_target must be
    // freed and the head wiped at the end. Target and headers are checked before connect_for, so a
    // refused request opens no connection.
    qvsl_error_code result =
        qvsl::http::has_forbidden(target) || !headers_ok(headers) ? QVSL_REPORT(kInvalidArg) : QVSL_SUCCESS;
    if (result == QVSL_SUCCESS) result = connect_for(c, parsed.host, parsed.port);

    alignas(qvsl_string_buffer) unsigned char storage[sizeof(qvsl_string_buffer) + 512];
    qvsl_string_buffer* head = nullptr;
    if (result == QVSL_SUCCESS && qvsl_string_buffer_create(&head, storage, sizeof storage) != QVSL_SUCCESS) {
        result = QVSL_REPORT(kNoMemory);
    }
    if (result == QVSL_SUCCESS) result = build_head(c, parsed, headers, post, body_length, head);
    if (result == QVSL_SUCCESS) {
        // Cleared before the send, as the head of the previous response says nothing about this
        // one.
        c->head_read = 0;
        result = c->table.send_request(c->transport, method, head->data, target, post ? body_length : 0);
        if (result == QVSL_SUCCESS) {
            c->response_open = 1;
            // qvsl_http_write lowers this count, and finish_previous gives the connection up
            // unless it has reached 0.
            c->body_unsent = post ? body_length : 0;
            // Without a body the request is complete, so the readers need no send_body call first.
            // After a POST of 100 bytes head_read stays 0 until ensure_head runs.
            if (!post || body_length == 0) c->head_read = 1;
        }
    }
    // Also reached when build_head or the send failed, since a partly built head can hold the
    // credential as well.
    if (head != nullptr) {
        // The head may carry the proxy's credential: wipe it before it goes.
        qvsl_memory_memset(head->data, 0, head->length);
        (void)qvsl_string_buffer_delete(head);  // always 0
        // A head that outgrew the local area left its first part there.
        qvsl_memory_memset(storage, 0, sizeof storage);
    }
    qvsl_string_free(proxy_target);
    return result;
}

// The readers' common start: the head must be in.
QVSL_MUST_USE qvsl_error_code ensure_head(qvsl_http_connection* c) {
    if (c->head_read) return QVSL_SUCCESS;
    // The call with a null body ends a POST, so it has to come after the last qvsl_http_write. A
    // failure leaves head_read at 0, and the next reader tries again.
    if (const qvsl_error_code result = c->table.send_body(c->transport, nullptr, 0)) return result;
    c->head_read = 1;
    return QVSL_SUCCESS;
}

// For text that holds a credential: it is overwritten up to its terminating zero and then freed.
// Null is accepted, so callers need not check whether one was set.
void wipe_and_free(char* text) {
    if (text == nullptr) return;
    qvsl_memory_memset(text, 0, std::strlen(text));
    qvsl_string_free(text);
}

// The host-name cache comes after the dependencies. If it cannot be created, they are shut down
// again, so a failed start leaves none of them held.
qvsl_error_code init_body() {
    if (const qvsl_error_code result = qvsl::initialize_dependencies(kDependencies, __LINE__, kModule)) {
        return result;
    }
    if (const qvsl_error_code result = qvsl::http::hostname_cache_create()) {
        qvsl::shutdown_dependencies(kDependencies);
        return QVSL_REPORT(result);
    }
    g_table = *qvsl_http_impl_provider();
    return QVSL_SUCCESS;
}

// Undoes init_body in reverse: the cache goes while the dependencies are still up. A failed cache
// delete does not keep them from being shut down; its error is returned afterwards.
qvsl_error_code shutdown_body() {
    const qvsl_error_code result = qvsl::http::hostname_cache_delete();
    qvsl::shutdown_dependencies(kDependencies);
    return result != QVSL_SUCCESS ? QVSL_REPORT(result) : QVSL_SUCCESS;
}

}  // namespace

namespace qvsl::http {

// Takes no lock: it reads the table and hostname_lifetime, which do not change after creation.
qvsl_error_code resolve_host(const qvsl_http_connection* connection, const char* host, char* out, size_t size) {
    if (!initialized()) return kNotInitialized;
    if (connection == nullptr || host == nullptr || out == nullptr || size == 0) return QVSL_REPORT(kInvalidArg);
    return resolve_one(connection, host, out, size);
}

}  // namespace qvsl::http

qvsl_error_code qvsl_http_initialize(void) { return qvsl::package_initialize(g_state, init_body); }
qvsl_error_code qvsl_http_shutdown(void) { return qvsl::package_shutdown(g_state, shutdown_body); }
uint32_t qvsl_http_init_count(void) { return qvsl::package_count(g_state); }

// Takes effect for connections created afterwards; existing ones keep their own copy. A null table
// brings back the built-in provider.
qvsl_error_code qvsl_http_set_provider(const qvsl_http_provider* table) {
    if (!initialized()) return kNotInitialized;
    if (table == nullptr) {
        g_table = *qvsl_http_impl_provider();
        return QVSL_SUCCESS;
    }
    // resolve is not among the required entries; it is passed on to resolve_address as it is, null
    // included.
    if (table->connect == nullptr || table->disconnect == nullptr || table->send_request == nullptr ||
        table->send_body == nullptr || table->get_status == nullptr || table->get_header == nullptr ||
        table->read == nullptr) {
        return QVSL_REPORT(kInvalidArg);
    }
    g_table = *table;
    return QVSL_SUCCESS;
}

// Opens no network connection; the first request does that. The proxy URL is parsed before the
// allocation, so a bad one leaves nothing to free.
qvsl_error_code qvsl_http_connection_create(qvsl_http_connection** out_connection, const char* proxy_url,
                                            uint32_t timeout_ms) {
    if (!initialized()) return kNotInitialized;
    if (out_connection == nullptr) return QVSL_REPORT(kInvalidArg);
    parsed_url proxy{};
    const bool has_proxy = !qvsl_string_is_empty(proxy_url);
    if (has_proxy) {
        if (const qvsl_error_code result = qvsl::http::parse_url(proxy_url, &proxy)) return result;
    }
    auto* c = static_cast<qvsl_http_connection*>(qvsl_memory_alloc(sizeof(qvsl_http_connection)));
    if (c == nullptr) return QVSL_REPORT(kNoMemory);
    // Zero means no transport, an empty host, no credential and no exchange under way, which is
    // the state connect_for starts from.
    std::memset(c, 0, sizeof *c);
    c->table = g_table;
    c->timeout = timeout_ms == 0 ? kDefaultTimeoutMs : timeout_ms;
    c->hostname_lifetime = kHostnameLifetimeMinutes;
    if (has_proxy) {
        std::memcpy(c->proxy_host, proxy.host, sizeof c->proxy_host);
        c->proxy_port = proxy.port;
        c->has_proxy = 1;
    }
    // Created last, so the structure itself is the only thing to undo on failure.
    if (const qvsl_error_code result = qvsl_thread_critsec_create(&c->lock)) {
        qvsl_memory_free(c);
        return result;
    }
    *out_connection = c;
    return QVSL_SUCCESS;
}

// Builds user:password, encodes it and swaps it in for build_head to send. User a with password b
// gives a:b, encoded as YTpi; without a password the colon stays, as in a: alone. If a step fails,
// the old credential remains. On a connection without a proxy it is stored but not sent.
qvsl_error_code qvsl_http_set_proxy_credentials(qvsl_http_connection* connection, const char* user_name,
                                                const char* password) {
    if (!initialized()) return kNotInitialized;
    if (connection == nullptr || qvsl_string_is_empty(user_name)) return QVSL_REPORT(kInvalidArg);
    char* plain = qvsl_string_is_empty(password) ? qvsl_string_asprintf("%s%s", user_name, ":")
                                                 : qvsl_string_asprintf("%s%s%s", user_name, ":", password);
    if (plain == nullptr) return QVSL_REPORT(kNoMemory);
    char* encoded = nullptr;
    uint32_t length = 0;
    const qvsl_error_code result = qvsl_base64_encode_standard(plain, static_cast<uint32_t>(std::strlen(plain)),
                                                               &encoded, &length, 1);
    // Wiped whether or not the encoding worked, as the clear text is not needed beyond it.
    wipe_and_free(plain);
    // An error becomes kNoMemory whatever its cause; a result that is neither an error nor
    // QVSL_SUCCESS is passed on unchanged.
    if (result != QVSL_SUCCESS) return QVSL_IS_ERROR(result) ? QVSL_REPORT(kNoMemory) : result;
    // Only the swap needs the lock, because build_head reads the field under it.
    qvsl::lock_guard guard(connection->lock);
    wipe_and_free(connection->proxy_authorization);
    connection->proxy_authorization = encoded;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_http_get(qvsl_http_connection* connection, qvsl_stringmap* headers, const char* url) {
    return send_request(connection, headers, url, false, 0);
}

qvsl_error_code qvsl_http_post(qvsl_http_connection* connection, qvsl_stringmap* headers, uint32_t body_length,
                               const char* url) {
    return send_request(connection, headers, url, true, body_length);
}

// Sends one part of the body; several calls may make up the announced length. A length of 0 is
// refused, because send_body with nothing to send is the call that ends the body.
qvsl_error_code qvsl_http_write(qvsl_http_connection* connection, const void* data, uint32_t length) {
    if (!initialized()) return kNotInitialized;
    if (connection == nullptr || data == nullptr || length == 0) return QVSL_REPORT(kInvalidArg);
    qvsl::lock_guard guard(connection->lock);
    const qvsl_error_code result = connection->table.send_body(connection->transport, data, length);
    if (result != QVSL_SUCCESS) {
        connection->head_read = 0;
        return result;
    }
    // Writing more than was announced stops at 0. With 10 left and 15 written, a plain subtraction
    // would wrap to 4294967291, and finish_previous would give the connection up.
    connection->body_unsent = length < connection->body_unsent ? connection->body_unsent - length : 0;
    return result;
}

// Ends a POST body if one is still open, then asks the transport. Once the head is in, *out_status
// is written even when the table's get_status fails; it is 0 then unless the table set it.
qvsl_error_code qvsl_http_get_status(qvsl_http_connection* connection, const char** out_version,
                                     int32_t* out_status, const char** out_reason) {
    if (!initialized()) return kNotInitialized;
    if (connection == nullptr) return QVSL_REPORT(kInvalidArg);
    qvsl::lock_guard guard(connection->lock);
    if (const qvsl_error_code result = ensure_head(connection)) return result;
    int32_t status = 0;
    const qvsl_error_code result = connection->table.get_status(connection->transport, out_version, &status,
                                                                out_reason);
    if (out_status != nullptr) *out_status = status;
    if (result == QVSL_SUCCESS && status >= 400) {
        QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_DEBUG, "HTTP status %d from: %s:%hd", status, connection->host,
                 connection->port);
        if (connection->has_proxy) {
            QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_DEBUG, "HTTP status %d received through proxy: %s:%hd", status,
                     connection->proxy_host, connection->proxy_port);
        }
    }
    return result;
}

qvsl_error_code qvsl_http_get_header(qvsl_http_connection* connection, const char* name, const char** out_value) {
    if (!initialized()) return kNotInitialized;
    if (connection == nullptr || qvsl_string_is_empty(name)) return QVSL_REPORT(kInvalidArg);
    qvsl::lock_guard guard(connection->lock);
    // Asking for a header ends the body of a POST, just as the status and read calls do.
    if (const qvsl_error_code result = ensure_head(connection)) return result;
    return connection->table.get_header(connection->transport, name, out_value);
}

qvsl_error_code qvsl_http_read(qvsl_http_connection* connection, void* buffer, uint32_t capacity,
                               uint32_t* out_count) {
    if (!initialized()) return kNotInitialized;
    if (connection == nullptr || buffer == nullptr || out_count == nullptr) return QVSL_REPORT(kInvalidArg);
    qvsl::lock_guard guard(connection->lock);
    if (const qvsl_error_code result = ensure_head(connection)) return result;
    const qvsl_error_code result = connection->table.read(connection->transport, buffer, capacity, out_count);
    // Zero bytes mean the end of the response only if there was room for some, hence the test of
    // capacity. A caller that stops before this zero leaves response_open at 1, and connect_for
    // reads off the rest before the next request.
    if (result == QVSL_SUCCESS && capacity != 0 && *out_count == 0) connection->response_open = 0;
    return result;
}

qvsl_error_code qvsl_http_connection_release(qvsl_http_connection* connection) {
    if (!initialized()) return kNotInitialized;
    if (connection == nullptr) return QVSL_SUCCESS;
    {
        // The guard sits in its own block so that it has left the lock before the lock is deleted.
        qvsl::lock_guard guard(connection->lock);
        if (connection->transport != nullptr) (void)connection->table.disconnect(connection->transport);
        connection->transport = nullptr;
    }
    qvsl_thread_critsec_delete(connection->lock);  // nothing more can be done about it
    wipe_and_free(connection->proxy_authorization);
    qvsl_memory_free(connection);
    return QVSL_SUCCESS;
}
