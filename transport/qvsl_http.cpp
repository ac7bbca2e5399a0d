// The HTTP client: URL parsing, connections with keep-alive and proxy, the
// request head, and the host-name cache with its bad-address set. What goes on
// the wire is the transport table's business.

#include "qvsl_http.h"

#include <cstring>

#include "qvsl_atomic.h"
#include "qvsl_base64.h"
#include "qvsl_datatypes.h"
#include "qvsl_hashtable.h"
#include "qvsl_http_impl.h"
#include "qvsl_http_internal.h"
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

constexpr char kModule[] = "qvsl_http";

constexpr uint32_t kValidationLog = 34;

constexpr qvsl_error_code code(uint32_t part) { return QVSL_MAKE_ERROR(QVSL_PKG_HTTP, part); }

constexpr qvsl_error_code kInvalidArg = code(QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = code(QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kNotInitialized = code(QVSL_CODE_NOT_INITIALIZED);

constexpr uint32_t kDefaultTimeoutMs = 30000;
constexpr uint32_t kHostnameLifetimeMinutes = 5;
constexpr size_t kHostSize = 256;     // 255 characters and the terminator
constexpr size_t kAddressSize = 300;  // one resolved address: 299 characters
constexpr uint32_t kResolveBufferSize = 1024;
constexpr uint32_t kDrainPiece = 1024;

}  // namespace

struct qvsl_http_connection {
    qvsl_thread_critsec* lock;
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
    uint8_t head_read;
};

// One cached resolution: the addresses of a host, handed out in turn.
struct qvsl_http_hostname_entry {
    uint32_t lock;  // spin-lock word over `index`
    uint32_t references;
    uint32_t count;
    uint32_t index;
    qvsl_packed_time expiry;
    char** addresses;  // `count` texts inside `text`
    char* text;
};

namespace {

using entry = qvsl_http_hostname_entry;

constinit qvsl::package_state g_state{};
constinit qvsl_hashtable* g_hostname_cache = nullptr;
constinit qvsl_hashtable* g_bad_addresses = nullptr;
constinit qvsl_thread_critsec* g_cache_lock = nullptr;
constinit qvsl_http_provider g_table{};

constexpr qvsl::package_dependency kDependencies[] = {
    {qvsl_memory_initialize, qvsl_memory_shutdown}, {qvsl_thread_initialize, qvsl_thread_shutdown},
    {qvsl_string_initialize, qvsl_string_shutdown}, {qvsl_socket_initialize, qvsl_socket_shutdown},
    {qvsl_time_initialize, qvsl_time_shutdown},     {qvsl_utils_initialize, qvsl_utils_shutdown},
    {qvsl_datatypes_initialize, qvsl_datatypes_shutdown},
};

bool initialized() { return qvsl::package_count(g_state) != 0; }

// ---- Host-name cache entries ------------------------------------------------------

void entry_release(entry* e) {
    uint32_t left = 1;
    (void)qvsl_atomic_decrement(&e->references, &left);  // a valid word never fails
    if (left == 0) qvsl_memory_free(e);
}

void entry_free_value(void* value, uint32_t) { entry_release(static_cast<entry*>(value)); }

// One block: the header, the address pointers (one per comma, plus one) and
// the list text cut at every ",".
entry* entry_create(const char* list, uint32_t lifetime_minutes) {
    const size_t length = std::strlen(list);
    size_t slots = 1;
    for (const char* p = list; *p != '\0'; ++p) slots += (*p == ',');
    const size_t size = sizeof(entry) + slots * sizeof(char*) + length + 1;
    auto* e = static_cast<entry*>(qvsl_memory_alloc(size));
    if (e == nullptr) return nullptr;
    std::memset(e, 0, sizeof *e);
    e->addresses = reinterpret_cast<char**>(e + 1);
    e->text = reinterpret_cast<char*>(e->addresses + slots);
    std::memcpy(e->text, list, length + 1);
    e->references = 1;
    char* start = e->text;
    for (char* p = e->text;; ++p) {
        if (*p == ',' || *p == '\0') {
            const bool end = *p == '\0';
            *p = '\0';
            if (*start != '\0') e->addresses[e->count++] = start;
            if (end) break;
            start = p + 1;
        }
    }
    qvsl_packed_time now = 0;
    if (qvsl_time_packed_now(&now) != QVSL_SUCCESS ||
        qvsl_time_packed_add(now, static_cast<uint64_t>(lifetime_minutes) * 60u, &e->expiry) != QVSL_SUCCESS) {
        e->expiry = 0;  // no clock: the entry is stale at once and serves this call only
    }
    return e;
}

bool is_bad(const char* address) {
    return qvsl_hashtable_lookup(g_bad_addresses, address, nullptr, nullptr) == QVSL_SUCCESS;
}

void mark_bad(const char* address) {
    if (is_bad(address)) return;
    // A set that cannot take the address only loses the hint.
    (void)qvsl_hashtable_insert(g_bad_addresses, address, nullptr, 0, 0);
}

// The next good address of a cached entry, or false.
bool next_cached_address(entry* e, char* out, size_t size) {
    qvsl_packed_time now = 0;
    if (qvsl_time_packed_now(&now) != QVSL_SUCCESS) return false;
    for (uint32_t tries = 0; tries < e->count; ++tries) {
        const char* address = nullptr;
        (void)qvsl_atomic_spinlock(&e->lock);  // a valid word never fails
        if (now < e->expiry) {
            e->index = (e->index + 1 == e->count) ? 0 : e->index + 1;
            address = e->addresses[e->index];
        }
        qvsl_atomic_spinunlock(&e->lock);
        if (address == nullptr) return false;  // expired
        if (*address == '\0' || is_bad(address)) continue;
        (void)qvsl_string_copy(out, size, address);
        return true;
    }
    return false;
}

// One address for the host: the next of its cached list, else a fresh
// resolution (which also takes its addresses out of the bad set), else the
// host text itself.
QVSL_MUST_USE qvsl_error_code resolve_one(const qvsl_http_connection* c, const char* host, char* out, size_t size) {
    if (c->table.resolve == nullptr) {
        (void)qvsl_string_copy(out, size, host);
        return QVSL_SUCCESS;
    }
    entry* cached = nullptr;
    (void)qvsl_thread_critsec_enter(g_cache_lock);  // a made lock never fails
    void* value = nullptr;
    if (qvsl_hashtable_lookup(g_hostname_cache, host, &value, nullptr) == QVSL_SUCCESS && value != nullptr) {
        cached = static_cast<entry*>(value);
        (void)qvsl_atomic_increment(&cached->references, nullptr);
    }
    qvsl_thread_critsec_leave(g_cache_lock);
    if (cached != nullptr) {
        const bool found = next_cached_address(cached, out, size);
        entry_release(cached);
        if (found) return QVSL_SUCCESS;
    }

    char list[kResolveBufferSize];
    list[0] = '\0';
    if (c->table.resolve(host, list, sizeof list) != QVSL_SUCCESS) {
        QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_WARNING, "Hostname Resolve: %s -> Failed", host);
        (void)qvsl_string_copy(out, size, host);
        return QVSL_SUCCESS;
    }
    list[sizeof list - 1] = '\0';
    QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_DEBUG, "Hostname Resolve: %s -> %s", host, list);
    QVSL_LOG(kValidationLog, QVSL_LOG_LEVEL_INFO, "Hostname Resolve: %s -> %s", host, list);
    entry* fresh = entry_create(list, c->hostname_lifetime);
    if (fresh == nullptr) return QVSL_REPORT(kNoMemory);
    for (uint32_t i = 0; i < fresh->count; ++i) {
        (void)qvsl_hashtable_remove(g_bad_addresses, fresh->addresses[i]);  // absent is fine
    }
    (void)qvsl_string_copy(out, size, fresh->count > 0 ? fresh->addresses[0] : host);
    (void)qvsl_thread_critsec_enter(g_cache_lock);  // a made lock never fails
    const qvsl_error_code inserted = qvsl_hashtable_insert(g_hostname_cache, host, fresh, sizeof *fresh, 0);
    qvsl_thread_critsec_leave(g_cache_lock);
    if (inserted != QVSL_SUCCESS) {
        entry_release(fresh);
        return QVSL_REPORT(kNoMemory);
    }
    return QVSL_SUCCESS;
}

// ---- URLs ------------------------------------------------------------------------

struct parsed_url {
    char host[kHostSize];
    uint16_t port;
    const char* path;  // into the URL; "/" when it has none
    bool has_scheme;
    bool scheme_is_http;
};

// A byte that may not stand in a host or a request target: it would end the
// request line or start a new one.
bool is_forbidden(unsigned char ch) { return ch <= 0x20 || ch == 0x7F; }

bool has_forbidden(const char* text) {
    for (; *text != '\0'; ++text) {
        if (is_forbidden(static_cast<unsigned char>(*text))) return true;
    }
    return false;
}

QVSL_MUST_USE qvsl_error_code parse_url(const char* url, parsed_url* out) {
    if (url == nullptr) return QVSL_REPORT(kInvalidArg);
    const char* start = url;
    out->has_scheme = false;
    out->scheme_is_http = false;
    if (const char* mark = std::strstr(url, "://")) {
        out->has_scheme = true;
        out->scheme_is_http = mark - url == 4 && qvsl_string_nicompare(url, "http", 4) == 0;
        start = mark + 3;
    }
    const char* slash = std::strchr(start, '/');
    const char* colon = std::strchr(start, ':');
    if (colon != nullptr && slash != nullptr && colon > slash) colon = nullptr;
    const char* host_end = colon != nullptr ? colon : (slash != nullptr ? slash : start + std::strlen(start));

    out->port = 80;
    if (colon != nullptr) {
        const char* digits = colon + 1;
        const char* digits_end = slash != nullptr ? slash : digits + std::strlen(digits);
        uint32_t port = 0;
        if (digits == digits_end) return QVSL_REPORT(kInvalidArg);
        for (const char* p = digits; p < digits_end; ++p) {
            if (*p < '0' || *p > '9') return QVSL_REPORT(kInvalidArg);
            port = port * 10 + static_cast<uint32_t>(*p - '0');
            if (port > 0xFFFFu) return QVSL_REPORT(kInvalidArg);  // refused, never cut to 16 bits
        }
        out->port = static_cast<uint16_t>(port);
    }
    out->path = slash != nullptr ? slash : "/";

    // Blanks and control bytes at both ends go; inside, they are refused.
    while (start < host_end && static_cast<unsigned char>(*start) <= 0x20) ++start;
    while (host_end > start && static_cast<unsigned char>(host_end[-1]) <= 0x20) --host_end;
    const size_t length = static_cast<size_t>(host_end - start);
    if (length == 0) {
        const char* after = out->has_scheme ? std::strstr(url, "://") + 3 : url;
        QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_ERROR, "Failed to parse hostname: %s", after);
        return QVSL_REPORT(kInvalidArg);
    }
    if (length >= kHostSize) return QVSL_REPORT(kInvalidArg);
    std::memcpy(out->host, start, length);
    out->host[length] = '\0';
    if (has_forbidden(out->host)) return QVSL_REPORT(kInvalidArg);
    return QVSL_SUCCESS;
}

// ---- Connecting ---------------------------------------------------------------------

void close_transport(qvsl_http_connection* c) {
    if (c->transport != nullptr) (void)c->table.disconnect(c->transport);  // nothing to do about a failed close
    c->transport = nullptr;
    c->host[0] = '\0';
    c->port = 0;
}

// Reads what is left of the previous response so that the next head is next.
void drain(qvsl_http_connection* c) {
    char piece[kDrainPiece];
    for (;;) {
        uint32_t got = 0;
        if (c->table.read(c->transport, piece, sizeof piece, &got) != QVSL_SUCCESS || got == 0) return;
    }
}

QVSL_MUST_USE qvsl_error_code connect_direct(qvsl_http_connection* c, const char* host, uint16_t port) {
    char failed[QVSL_HTTP_CONNECT_ATTEMPTS][kAddressSize];
    uint32_t failures = 0;
    qvsl_error_code last = kInvalidArg;
    while (failures < QVSL_HTTP_CONNECT_ATTEMPTS) {
        char address[kAddressSize];
        if (const qvsl_error_code result = resolve_one(c, host, address, sizeof address)) return result;
        for (uint32_t i = 0; i < failures; ++i) {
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
        if (std::strcmp(address, host) == 0) {
            QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_ERROR, "Error connecting to host: %s:%hd", host, port);
            return last;
        }
        QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_ERROR, "Error connecting to host: %s(%s):%hd", host, address, port);
        mark_bad(address);
        std::memcpy(failed[failures++], address, sizeof address);
    }
    return last;
}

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
        if (std::strcmp(address, c->proxy_host) != 0) mark_bad(address);
        return result;
    }
    c->transport = transport;
    return QVSL_SUCCESS;
}

QVSL_MUST_USE qvsl_error_code connect_for(qvsl_http_connection* c, const char* host, uint16_t port) {
    if (*host == '\0' || port == 0) return QVSL_REPORT(kInvalidArg);
    bool reused = false;
    if (!c->has_proxy) {
        if (c->transport != nullptr && c->port == port && qvsl_string_icompare(c->host, host) == 0) {
            reused = true;
        } else {
            close_transport(c);
            if (const qvsl_error_code result = connect_direct(c, host, port)) return result;
        }
    } else if (c->transport != nullptr) {
        reused = true;
    } else if (const qvsl_error_code result = connect_proxy(c)) {
        return result;
    }
    (void)qvsl_string_copy(c->host, sizeof c->host, host);
    c->port = port;
    if (reused && c->head_read) drain(c);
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
        if (name == nullptr || *name == '\0' || std::strpbrk(name, "\r\n") != nullptr) return false;
        if (value != nullptr && std::strpbrk(value, "\r\n") != nullptr) return false;
    }
    return true;
}

QVSL_MUST_USE qvsl_error_code build_head(const qvsl_http_connection* c, const parsed_url& url, qvsl_stringmap* headers,
                           bool post, uint32_t body_length, qvsl_string_buffer* head) {
    char number[16];
    qvsl_error_code result = append(head, "Host: ");
    if (result == QVSL_SUCCESS) result = append(head, url.host);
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
    if (result == QVSL_SUCCESS && post) {
        (void)qvsl_string_snprintf(number, sizeof number, "%u", body_length);  // fits
        result = append(head, "Content-Length: ");
        if (result == QVSL_SUCCESS) result = append(head, number);
        if (result == QVSL_SUCCESS) result = append(head, "\r\n");
    }
    if (result == QVSL_SUCCESS) result = append(head, "\r\n");
    return result;
}

QVSL_MUST_USE qvsl_error_code send_request(qvsl_http_connection* c, qvsl_stringmap* headers, const char* url, bool post,
                             uint32_t body_length) {
    if (!initialized()) return kNotInitialized;
    if (c == nullptr || url == nullptr) return QVSL_REPORT(kInvalidArg);
    const char* method = post ? "POST" : "GET";
    if (!c->has_proxy) {
        QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_DEBUG, post ? "HTTP POST: %s" : "HTTP GET: %s", url);
        QVSL_LOG(kValidationLog, QVSL_LOG_LEVEL_INFO, post ? "HTTP POST: %s" : "HTTP GET: %s", url);
    } else if (post) {
        QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_DEBUG, "HTTP POST: %s  (proxy=%s)", url, c->proxy_host);
        QVSL_LOG(kValidationLog, QVSL_LOG_LEVEL_INFO, "HTTP POST: %s  (proxy=%s)", url, c->proxy_host);
    } else {
        QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_DEBUG, "HTTP GET: %s  (proxy=%s:%hd)", url, c->proxy_host,
                 c->proxy_port);
        QVSL_LOG(kValidationLog, QVSL_LOG_LEVEL_INFO, "HTTP GET: %s  (proxy=%s:%hd)", url, c->proxy_host,
                 c->proxy_port);
    }

    qvsl::lock_guard guard(c->lock);
    parsed_url parsed;
    if (const qvsl_error_code result = parse_url(url, &parsed)) return result;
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
    qvsl_error_code result =
        has_forbidden(target) || !headers_ok(headers) ? QVSL_REPORT(kInvalidArg) : QVSL_SUCCESS;
    if (result == QVSL_SUCCESS) result = connect_for(c, parsed.host, parsed.port);

    alignas(qvsl_string_buffer) unsigned char storage[sizeof(qvsl_string_buffer) + 512];
    qvsl_string_buffer* head = nullptr;
    if (result == QVSL_SUCCESS && qvsl_string_buffer_create(&head, storage, sizeof storage) != QVSL_SUCCESS) {
        result = QVSL_REPORT(kNoMemory);
    }
    if (result == QVSL_SUCCESS) result = build_head(c, parsed, headers, post, body_length, head);
    if (result == QVSL_SUCCESS) {
        c->head_read = 0;
        result = c->table.send_request(c->transport, method, head->data, target, post ? body_length : 0);
        if (result == QVSL_SUCCESS && (!post || body_length == 0)) c->head_read = 1;
    }
    if (head != nullptr) {
        // The head may carry the proxy's credential: wipe it before it goes.
        qvsl_memory_memset(head->data, 0, head->length);
        (void)qvsl_string_buffer_delete(head);  // always 0
    }
    qvsl_string_free(proxy_target);
    return result;
}

// The readers' common start: the head must be in.
QVSL_MUST_USE qvsl_error_code ensure_head(qvsl_http_connection* c) {
    if (c->head_read) return QVSL_SUCCESS;
    if (const qvsl_error_code result = c->table.send_body(c->transport, nullptr, 0)) return result;
    c->head_read = 1;
    return QVSL_SUCCESS;
}

void wipe_and_free(char* text) {
    if (text == nullptr) return;
    qvsl_memory_memset(text, 0, std::strlen(text));
    qvsl_string_free(text);
}

qvsl_error_code init_body() {
    if (const qvsl_error_code result = qvsl::initialize_dependencies(kDependencies, __LINE__, kModule)) {
        return result;
    }
    qvsl_error_code result = qvsl_hashtable_create(&g_hostname_cache, 512, QVSL_HASHTABLE_FREE_REPLACED,
                                                   entry_free_value);
    if (result == QVSL_SUCCESS) {
        result = qvsl_hashtable_create(&g_bad_addresses, 16, QVSL_HASHTABLE_THREADSAFE | QVSL_HASHTABLE_FREE_REPLACED,
                                       nullptr);
    }
    if (result == QVSL_SUCCESS) result = qvsl_thread_critsec_create(&g_cache_lock);
    if (result != QVSL_SUCCESS) {
        qvsl_hashtable_delete(g_bad_addresses);  // undoing a partial start
        qvsl_hashtable_delete(g_hostname_cache);
        g_bad_addresses = g_hostname_cache = nullptr;
        qvsl::shutdown_dependencies(kDependencies);
        return QVSL_REPORT(result);
    }
    g_table = *qvsl_http_impl_provider();
    return QVSL_SUCCESS;
}

qvsl_error_code shutdown_body() {
    // Deleting what init made: nothing is left to do when one fails.
    qvsl_hashtable_delete(g_hostname_cache);
    qvsl_hashtable_delete(g_bad_addresses);
    qvsl_thread_critsec_delete(g_cache_lock);
    g_hostname_cache = g_bad_addresses = nullptr;
    g_cache_lock = nullptr;
    qvsl::shutdown_dependencies(kDependencies);
    return QVSL_SUCCESS;
}

}  // namespace

namespace qvsl::http {

qvsl_error_code resolve_host(const qvsl_http_connection* connection, const char* host, char* out, size_t size) {
    if (!initialized()) return kNotInitialized;
    if (connection == nullptr || host == nullptr || out == nullptr || size == 0) return QVSL_REPORT(kInvalidArg);
    return resolve_one(connection, host, out, size);
}

}  // namespace qvsl::http

qvsl_error_code qvsl_http_initialize(void) { return qvsl::package_initialize(g_state, init_body); }
qvsl_error_code qvsl_http_shutdown(void) { return qvsl::package_shutdown(g_state, shutdown_body); }
uint32_t qvsl_http_init_count(void) { return qvsl::package_count(g_state); }

qvsl_error_code qvsl_http_set_provider(const qvsl_http_provider* table) {
    if (!initialized()) return kNotInitialized;
    if (table == nullptr) {
        g_table = *qvsl_http_impl_provider();
        return QVSL_SUCCESS;
    }
    if (table->connect == nullptr || table->disconnect == nullptr || table->send_request == nullptr ||
        table->send_body == nullptr || table->get_status == nullptr || table->get_header == nullptr ||
        table->read == nullptr) {
        return QVSL_REPORT(kInvalidArg);
    }
    g_table = *table;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_http_connection_create(qvsl_http_connection** out_connection, const char* proxy_url,
                                            uint32_t timeout_ms) {
    if (!initialized()) return kNotInitialized;
    if (out_connection == nullptr) return QVSL_REPORT(kInvalidArg);
    parsed_url proxy{};
    const bool has_proxy = !qvsl_string_is_empty(proxy_url);
    if (has_proxy) {
        if (const qvsl_error_code result = parse_url(proxy_url, &proxy)) return result;
    }
    auto* c = static_cast<qvsl_http_connection*>(qvsl_memory_alloc(sizeof(qvsl_http_connection)));
    if (c == nullptr) return QVSL_REPORT(kNoMemory);
    std::memset(c, 0, sizeof *c);
    c->table = g_table;
    c->timeout = timeout_ms == 0 ? kDefaultTimeoutMs : timeout_ms;
    c->hostname_lifetime = kHostnameLifetimeMinutes;
    if (has_proxy) {
        std::memcpy(c->proxy_host, proxy.host, sizeof c->proxy_host);
        c->proxy_port = proxy.port;
        c->has_proxy = 1;
    }
    if (const qvsl_error_code result = qvsl_thread_critsec_create(&c->lock)) {
        qvsl_memory_free(c);
        return result;
    }
    *out_connection = c;
    return QVSL_SUCCESS;
}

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
    wipe_and_free(plain);
    if (result != QVSL_SUCCESS) return QVSL_IS_ERROR(result) ? QVSL_REPORT(kNoMemory) : result;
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

qvsl_error_code qvsl_http_write(qvsl_http_connection* connection, const void* data, uint32_t length) {
    if (!initialized()) return kNotInitialized;
    if (connection == nullptr || data == nullptr || length == 0) return QVSL_REPORT(kInvalidArg);
    qvsl::lock_guard guard(connection->lock);
    const qvsl_error_code result = connection->table.send_body(connection->transport, data, length);
    if (result != QVSL_SUCCESS) connection->head_read = 0;
    return result;
}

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
    if (const qvsl_error_code result = ensure_head(connection)) return result;
    return connection->table.get_header(connection->transport, name, out_value);
}

qvsl_error_code qvsl_http_read(qvsl_http_connection* connection, void* buffer, uint32_t capacity,
                               uint32_t* out_count) {
    if (!initialized()) return kNotInitialized;
    if (connection == nullptr || buffer == nullptr || out_count == nullptr) return QVSL_REPORT(kInvalidArg);
    qvsl::lock_guard guard(connection->lock);
    if (const qvsl_error_code result = ensure_head(connection)) return result;
    return connection->table.read(connection->transport, buffer, capacity, out_count);
}

qvsl_error_code qvsl_http_connection_release(qvsl_http_connection* connection) {
    if (!initialized()) return kNotInitialized;
    if (connection == nullptr) return QVSL_SUCCESS;
    {
        qvsl::lock_guard guard(connection->lock);
        if (connection->transport != nullptr) (void)connection->table.disconnect(connection->transport);
        connection->transport = nullptr;
    }
    qvsl_thread_critsec_delete(connection->lock);  // nothing more can be done about it
    wipe_and_free(connection->proxy_authorization);
    qvsl_memory_free(connection);
    return QVSL_SUCCESS;
}
