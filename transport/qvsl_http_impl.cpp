// The default HTTP transport over the socket package. Everything it reads is
// the peer's: lengths are parsed strictly, the head is capped, and a body that
// ends early is an error, never a short success.

#include "qvsl_http_impl.h"

#include <cstring>
#include <string_view>

#include "qvsl_checked.h"
#include "qvsl_http_chunked.h"
#include "qvsl_http_impl_internal.h"
#include "qvsl_http_number.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_socket.h"
#include "qvsl_string.h"
#include "qvsl_stringmap.h"

namespace {

constexpr char kModule[] = "qvsl_http_impl";

constexpr qvsl_error_code code(uint32_t part) { return QVSL_MAKE_ERROR(QVSL_PKG_HTTP, part); }

constexpr qvsl_error_code kInvalidArg = code(QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = code(QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kIoError = code(0x004);
constexpr qvsl_error_code kBadHead = code(0x089);
constexpr qvsl_error_code kSocketTimeout = QVSL_MAKE_ERROR(QVSL_PKG_SOCKET, QVSL_CODE_TIMEOUT);
// The socket's code for a connection the peer reset or aborted.
constexpr qvsl_error_code kSocketReset = QVSL_MAKE_ERROR(QVSL_PKG_SOCKET, 0x1A0);

constexpr uint32_t kDefaultTimeoutMs = 30000;
constexpr uint32_t kBufferSize = 1024;
constexpr uint32_t kAddressSize = 300;  // the client hands at most 299 characters

// Where the exchange on the socket stands. The client never pipelines, so a
// socket is fit for the next request only once the last response is read
// to its end.
enum class exchange : uint8_t {
    none,       // no request out, or its response read to its end
    sent,       // a request went out; its head is not in yet
    body_left,  // the head is in; body bytes are still to come
};

constinit qvsl::http_impl::release_observer g_release_observer = nullptr;

}  // namespace

struct qvsl_http_impl_connection {
    qvsl_socket* socket;
    char address[kAddressSize];
    uint16_t port;
    uint32_t timeout;
    uint8_t through_proxy;  // kept, not used further
    uint8_t open;           // the socket is taken to be usable
    uint8_t answered;       // the socket has carried a whole response head
    uint8_t kept;           // the current request went out on a socket that had carried an answer
    uint8_t chunked;
    uint8_t unframed;          // a head, chunk line or body read failed: the stream is lost
    exchange state;
    qvsl::http::chunked_state chunk;
    uint32_t remaining;        // body bytes still to come (without chunking)
    char* version;
    int32_t status;
    char* reason;
    qvsl_stringmap* headers;
    // The byte source: the socket, or a function (fuzzing).
    qvsl::http_impl::receive_fn receive;
    void* receive_context;
    uint32_t buffered;  // bytes in the buffer
    uint32_t position;  // the next buffered byte
    char buffer[kBufferSize];
};

namespace {

using connection = qvsl_http_impl_connection;

QVSL_MUST_USE qvsl_error_code check(void* handle, connection** out) {
    if (handle == nullptr) return QVSL_REPORT(kInvalidArg);
    *out = static_cast<connection*>(handle);
    return QVSL_SUCCESS;
}

void free_connection(connection* c) {
    if (c->socket != nullptr) (void)qvsl_socket_close(c->socket);  // closing is all that is left to do
    (void)qvsl_stringmap_delete(c->headers);                      // the map was ours: nothing else can fail
    qvsl_string_free(c->version);
    qvsl_string_free(c->reason);
    qvsl_memory_free(c);
}

// ---- Receiving -----------------------------------------------------------

// One receive from the source into `into`; a count of 0 or a failure clears
// the open flag.
QVSL_MUST_USE qvsl_error_code receive_once(connection* c, void* into, uint32_t capacity, uint32_t* out_count) {
    *out_count = 0;
    const qvsl_error_code result =
        c->receive != nullptr ? c->receive(c->receive_context, into, capacity, out_count)
                              : qvsl_socket_recv(c->socket, into, capacity, out_count, c->timeout);
    if (result != QVSL_SUCCESS || *out_count == 0) {
        *out_count = 0;
        c->open = 0;
    }
    return result;
}

// Fills the empty buffer; false (with the code) when nothing came.
bool refill(connection* c, qvsl_error_code* out_code) {
    c->buffered = 0;
    c->position = 0;
    uint32_t got = 0;
    *out_code = receive_once(c, c->buffer, kBufferSize, &got);
    c->buffered = got;
    return got != 0;
}

// Takes up to n bytes: the buffered ones first, then receives. A large take
// with an empty buffer receives straight into the destination. *out_count is
// what came; the code is the receive's (0 when the peer simply closed).
QVSL_MUST_USE qvsl_error_code take(connection* c, char* dest, uint32_t n, uint32_t* out_count) {
    uint32_t done = 0;
    qvsl_error_code result = QVSL_SUCCESS;
    while (done < n) {
        if (c->position < c->buffered) {
            const uint32_t part = (c->buffered - c->position < n - done) ? c->buffered - c->position : n - done;
            std::memcpy(dest + done, c->buffer + c->position, part);
            c->position += part;
            done += part;
            if (c->position == c->buffered) c->position = c->buffered = 0;
            continue;
        }
        if (n - done >= kBufferSize) {
            uint32_t got = 0;
            result = receive_once(c, dest + done, n - done, &got);
            if (got == 0) break;
            done += got;
            continue;
        }
        if (!refill(c, &result)) break;
    }
    *out_count = done;
    return result;
}

// The next byte; false at the end of the stream (with the receive's code).
bool next_byte(connection* c, char* out, qvsl_error_code* out_code) {
    *out_code = QVSL_SUCCESS;
    if (c->position >= c->buffered && !refill(c, out_code)) return false;
    *out = c->buffer[c->position++];
    if (c->position == c->buffered) c->position = c->buffered = 0;
    return true;
}

// A kept socket that the peer closed or reset before any byte of the answer
// came: it closed just as the request went out. That is a lost connection,
// not a broken answer, and the request may go again on a fresh one.
QVSL_MUST_USE qvsl_error_code lost_if_kept(const connection* c, qvsl_error_code result) {
    if (!c->kept || (result != QVSL_SUCCESS && result != kSocketReset)) return result;
    return QVSL_REPORT(kIoError);
}

// ---- Sending -----------------------------------------------------------------

// Starts the stream afresh: a new socket (a function source goes on as it
// is), with nothing of the old stream kept.
QVSL_MUST_USE qvsl_error_code reopen(connection* c) {
    if (c->socket != nullptr) {
        (void)qvsl_socket_close(c->socket);  // the old socket is done with either way
        c->socket = nullptr;
    }
    // What the old socket had buffered is no part of the next response.
    c->buffered = c->position = 0;
    if (c->receive == nullptr) {
        if (const qvsl_error_code result = qvsl_socket_connect_timeout(&c->socket, c->address, c->port, c->timeout)) {
            return result;
        }
    }
    c->open = 1;
    c->answered = 0;
    c->kept = 0;
    c->unframed = 0;
    c->state = exchange::none;
    return QVSL_SUCCESS;
}

// Nothing that arrived before a request went out can be its answer: a kept
// socket with bytes buffered or waiting (a forged or unread response, or the
// peer's close), or whose last response is not read to its end, is reopened
// before the request goes out, and what it held is dropped.
void check_reusable(connection* c) {
    if (!c->open) return;
    if (c->position < c->buffered || c->state != exchange::none || c->unframed) {
        c->open = 0;
        return;
    }
    uint8_t readable = 0;
    if (c->socket != nullptr && (qvsl_socket_readable(c->socket, &readable) != QVSL_SUCCESS || readable)) {
        c->open = 0;
    }
}

QVSL_MUST_USE qvsl_error_code send_bytes(connection* c, const char* data, uint32_t length) {
    if (!c->open) {
        if (const qvsl_error_code result = reopen(c)) return result;
    }
    if (c->receive != nullptr) return QVSL_SUCCESS;  // a function source takes no bytes
    while (length > 0) {
        uint32_t sent = 0;
        if (const qvsl_error_code result = qvsl_socket_send(c->socket, data, length, &sent, c->timeout)) {
            c->open = 0;
            return lost_if_kept(c, result);
        }
        data += sent;
        length -= sent;
    }
    return QVSL_SUCCESS;
}

// ---- The response head ---------------------------------------------------------

bool is_blank(char ch) { return ch == ' ' || ch == '\t'; }

// Content-Length: digits only (surrounding blanks allowed), within 32 bits.
bool parse_length(const char* text, uint32_t* out_value) {
    std::string_view rest(text);
    while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
    uint64_t value = 0;
    if (!qvsl::http::read_number(rest, 10, 0xFFFFFFFFu, &value)) return false;
    while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
    if (!rest.empty()) return false;
    *out_value = static_cast<uint32_t>(value);
    return true;
}

// Statuses whose responses never carry a body, whatever their headers say.
bool has_no_body(int32_t status) { return (status >= 100 && status < 200) || status == 204 || status == 304; }

QVSL_MUST_USE qvsl_error_code replace_text(char** slot, const char* text, size_t length) {
    char* copy = static_cast<char*>(qvsl_memory_alloc(length + 1));
    if (copy == nullptr) return QVSL_REPORT(kNoMemory);
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    qvsl_string_free(*slot);
    *slot = copy;
    return QVSL_SUCCESS;
}

QVSL_MUST_USE qvsl_error_code parse_status_line(connection* c, const char* line, size_t length) {
    const char* end = line + length;
    const char* blank = line;
    while (blank < end && *blank != ' ' && *blank != '\t') ++blank;
    if (blank == end) return QVSL_REPORT(kBadHead);
    const char* digits = blank;
    while (digits < end && is_blank(*digits)) ++digits;
    std::string_view code_text(digits, static_cast<size_t>(end - digits));
    uint64_t status = 0;
    if (!qvsl::http::read_number(code_text, 10, 999999999u, &status)) return QVSL_REPORT(kBadHead);
    // The reason starts three characters after the code, but never past the line.
    const char* reason = (end - digits > 3) ? digits + 3 : end;
    while (reason < end && is_blank(*reason)) ++reason;
    if (const qvsl_error_code result = replace_text(&c->version, line, static_cast<size_t>(blank - line))) {
        return result;
    }
    if (const qvsl_error_code result = replace_text(&c->reason, reason, static_cast<size_t>(end - reason))) {
        return result;
    }
    c->status = static_cast<int32_t>(status);
    return QVSL_SUCCESS;
}

QVSL_MUST_USE qvsl_error_code parse_header_line(connection* c, char* line, size_t length) {
    char* colon = static_cast<char*>(std::memchr(line, ':', length));
    if (colon == nullptr) return QVSL_REPORT(kBadHead);
    *colon = '\0';
    char* value = colon + 1;
    while (is_blank(*value)) ++value;
    if (qvsl_string_icompare(line, "Content-Length") == 0) {
        uint32_t length_value = 0;
        if (!parse_length(value, &length_value)) return QVSL_REPORT(kBadHead);
        const char* earlier = nullptr;
        if (qvsl_stringmap_get(c->headers, line, &earlier) == QVSL_SUCCESS && earlier != nullptr) {
            uint32_t earlier_value = 0;
            // Both passed this very check; two lengths that differ frame no body.
            if (parse_length(earlier, &earlier_value) && earlier_value != length_value) return QVSL_REPORT(kBadHead);
        }
    }
    const qvsl_error_code result = qvsl_stringmap_set(c->headers, line, value);
    if (QVSL_IS_ERROR(result)) return QVSL_REPORT(kNoMemory);
    return QVSL_SUCCESS;
}

// Cuts the head into lines at every CR and LF (empty lines skipped, leading
// blanks dropped): the status line, then "name: value" lines.
QVSL_MUST_USE qvsl_error_code parse_head(connection* c, char* head, size_t size) {
    if (c->headers == nullptr) {
        if (const qvsl_error_code result = qvsl_stringmap_create(&c->headers, 64, 0)) {
            return QVSL_IS_ERROR(result) ? QVSL_REPORT(kNoMemory) : result;
        }
    } else {
        (void)qvsl_stringmap_clear(c->headers);  // clearing a valid map cannot fail
    }
    bool first = true;
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && head[end] != '\r' && head[end] != '\n') ++end;
        size_t start = at;
        while (start < end && is_blank(head[start])) ++start;
        if (start < end) {
            head[end] = '\0';
            const qvsl_error_code result = first ? parse_status_line(c, head + start, end - start)
                                                 : parse_header_line(c, head + start, end - start);
            if (result != QVSL_SUCCESS) return result;
            first = false;
        }
        at = end + 1;
    }
    if (first) return QVSL_REPORT(kBadHead);
    return QVSL_SUCCESS;
}

bool header_is(connection* c, const char* name, const char* wanted) {
    const char* value = nullptr;
    return qvsl_stringmap_get(c->headers, name, &value) == QVSL_SUCCESS && value != nullptr &&
           qvsl_string_icompare(value, wanted) == 0;
}

// Reads up to the blank line that ends the head (CR LF CR LF, LF LF, CR LF LF
// or LF CR LF), then sets the body's framing.
QVSL_MUST_USE qvsl_error_code read_head(connection* c, bool* out_nothing_came) {
    *out_nothing_came = false;
    // After a broken head only a fresh socket carries a next one.
    if (c->unframed) return QVSL_REPORT(kBadHead);
    uint32_t capacity = kBufferSize;
    char* head = static_cast<char*>(qvsl_memory_alloc(capacity));
    if (head == nullptr) return QVSL_REPORT(kNoMemory);
    uint32_t length = 0;
    int ending = 0;
    qvsl_error_code result = QVSL_SUCCESS;
    *out_nothing_came = false;
    while (ending != 4) {
        char ch;
        if (!next_byte(c, &ch, &result)) {
            *out_nothing_came = length == 0;
            // A head cut off after some bytes stays a broken answer.
            if (length == 0) result = lost_if_kept(c, result);
            if (result == QVSL_SUCCESS) result = QVSL_REPORT(kBadHead);
            break;
        }
        if (ch == '\0') {  // a NUL would cut the head's text short
            result = QVSL_REPORT(kBadHead);
            break;
        }
        if (ch == '\r') {
            ending = (ending == 0) ? 1 : (ending == 2 ? 3 : 0);
        } else if (ch == '\n') {
            ending = (ending <= 1) ? 2 : 4;
        } else {
            ending = 0;
        }
        if (length + 1 >= capacity) {
            if (capacity >= QVSL_HTTP_IMPL_HEAD_LIMIT) {
                result = QVSL_REPORT(kBadHead);
                break;
            }
            char* grown = static_cast<char*>(qvsl_memory_realloc(head, capacity * 2));
            if (grown == nullptr) {
                result = QVSL_REPORT(kNoMemory);
                break;
            }
            head = grown;
            capacity *= 2;
        }
        head[length++] = ch;
    }
    if (result == QVSL_SUCCESS) {
        head[length] = '\0';
        result = parse_head(c, head, length);
    }
    qvsl_memory_free(head);
    if (result != QVSL_SUCCESS) {
        // Where this head ended is unknown: the next request needs a fresh socket.
        c->open = 0;
        c->unframed = 1;
        return result;
    }

    c->answered = 1;
    c->kept = 0;
    if (header_is(c, "Connection", "close")) c->open = 0;
    c->chunked = 0;
    c->chunk = {};
    c->unframed = 0;
    c->remaining = 0;
    c->state = exchange::none;
    // An interim answer is followed on this socket by the final one (or,
    // after 101, by another protocol): it carries no next response.
    if (c->status >= 100 && c->status < 200) c->open = 0;
    if (has_no_body(c->status)) return QVSL_SUCCESS;
    const char* coding = nullptr;
    const bool has_coding = qvsl_stringmap_get(c->headers, "Transfer-Encoding", &coding) == QVSL_SUCCESS &&
                            coding != nullptr;
    if (has_coding && qvsl_string_icompare(coding, "chunked") == 0) {
        c->chunked = 1;
        c->state = exchange::body_left;
        return QVSL_SUCCESS;
    }
    const char* length_text = nullptr;
    if (qvsl_stringmap_get(c->headers, "Content-Length", &length_text) == QVSL_SUCCESS && length_text != nullptr) {
        (void)parse_length(length_text, &c->remaining);  // checked while parsing
    }
    // Without a framing the body would run to the peer's close: it reads as
    // empty, and what follows on this socket is no next response.
    if (has_coding || length_text == nullptr) c->open = 0;
    if (c->remaining != 0) c->state = exchange::body_left;
    return QVSL_SUCCESS;
}

// ---- Bodies -----------------------------------------------------------------------

bool source_next(void* context, char* out, qvsl_error_code* out_code) {
    return next_byte(static_cast<connection*>(context), out, out_code);
}

// A read that failed leaves the body's end unknown: nothing more is read
// from this socket, and the next request goes on a fresh one.
qvsl_error_code lose_stream(connection* c, qvsl_error_code result) {
    c->open = 0;
    c->unframed = 1;
    return result;
}

QVSL_MUST_USE qvsl_error_code read_body(connection* c, char* buffer, uint32_t capacity, uint32_t* out_count) {
    *out_count = 0;
    if (c->unframed) return QVSL_REPORT(kBadHead);
    uint32_t* remaining = &c->remaining;
    if (c->chunked) {
        if (c->chunk.last) return QVSL_SUCCESS;
        if (c->chunk.remaining == 0) {
            const qvsl::http::byte_source source{source_next, c};
            if (const qvsl_error_code result = qvsl::http::next_chunk(c->chunk, source)) {
                return lose_stream(c, result);
            }
            if (c->chunk.last) {
                c->state = exchange::none;
                return QVSL_SUCCESS;
            }
        }
        remaining = &c->chunk.remaining;
    }
    if (*remaining == 0 || capacity == 0) return QVSL_SUCCESS;
    const uint32_t want = capacity < *remaining ? capacity : *remaining;
    uint32_t got = 0;
    const qvsl_error_code result = take(c, buffer, want, &got);
    *remaining -= got;
    *out_count = got;
    if (got == 0) return lose_stream(c, result != QVSL_SUCCESS ? result : QVSL_REPORT(kIoError));
    if (*remaining == 0) {
        if (c->chunked) c->chunk.data_ended = true;
        else c->state = exchange::none;
    }
    return QVSL_SUCCESS;
}

// Sends a whole request line and head; without a body to follow, reads the
// response head too.
QVSL_MUST_USE qvsl_error_code send_request_bytes(connection* c, const char* request, uint32_t length,
                                                 uint32_t body_length, bool* out_nothing_came) {
    *out_nothing_came = false;
    if (const qvsl_error_code result = send_bytes(c, request, length)) return result;
    c->state = exchange::sent;
    if (body_length != 0) return QVSL_SUCCESS;
    return read_head(c, out_nothing_came);
}

constexpr qvsl_http_provider kProvider = {
    qvsl_http_impl_connect,  qvsl_http_impl_disconnect, qvsl_http_impl_send_request, qvsl_http_impl_send_body,
    qvsl_http_impl_get_status, qvsl_http_impl_get_header, qvsl_http_impl_read,       qvsl_http_impl_resolve,
};

}  // namespace

namespace qvsl::http_impl {

void observe_request_release(release_observer observer) { g_release_observer = observer; }

QVSL_MUST_USE qvsl_error_code connection_over(receive_fn receive, void* context, void** out_connection) {
    if (receive == nullptr || out_connection == nullptr) return QVSL_REPORT(kInvalidArg);
    auto* c = static_cast<connection*>(qvsl_memory_alloc(sizeof(connection)));
    if (c == nullptr) return QVSL_REPORT(kNoMemory);
    std::memset(c, 0, sizeof *c);
    c->open = 1;
    c->timeout = kDefaultTimeoutMs;
    c->receive = receive;
    c->receive_context = context;
    *out_connection = c;
    return QVSL_SUCCESS;
}

}  // namespace qvsl::http_impl

const qvsl_http_provider* qvsl_http_impl_provider(void) { return &kProvider; }

qvsl_error_code qvsl_http_impl_connect(void** out_connection, const char* address, uint16_t port,
                                       uint8_t through_proxy, uint32_t timeout_ms) {
    if (out_connection == nullptr || qvsl_string_is_empty(address) || port == 0) return QVSL_REPORT(kInvalidArg);
    const size_t address_length = std::strlen(address);
    if (address_length >= kAddressSize) return QVSL_REPORT(kInvalidArg);
    auto* c = static_cast<connection*>(qvsl_memory_alloc(sizeof(connection)));
    if (c == nullptr) return QVSL_REPORT(kNoMemory);
    std::memset(c, 0, sizeof *c);
    c->port = port;
    c->open = 1;
    c->timeout = timeout_ms == 0 ? kDefaultTimeoutMs : timeout_ms;
    c->through_proxy = through_proxy;
    std::memcpy(c->address, address, address_length + 1);
    if (const qvsl_error_code result = qvsl_socket_connect_timeout(&c->socket, c->address, port, c->timeout)) {
        free_connection(c);
        return result;
    }
    *out_connection = c;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_http_impl_disconnect(void* handle) {
    if (handle != nullptr) free_connection(static_cast<connection*>(handle));
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_http_impl_send_request(void* handle, const char* method, const char* head, const char* target,
                                            uint32_t body_length) {
    connection* c = nullptr;
    if (const qvsl_error_code result = check(handle, &c)) return result;
    if (method == nullptr || head == nullptr || target == nullptr) return QVSL_REPORT(kInvalidArg);
    // The request line and the head in one send: pieces would each wait for
    // the peer's delayed acknowledgement.
    const size_t method_length = std::strlen(method);
    const size_t target_length = std::strlen(target);
    const size_t head_length = std::strlen(head);
    static constexpr char kVersion[] = " HTTP/1.1\r\n";
    size_t total = 0;
    if (!qvsl::add(total, method_length, target_length) || !qvsl::add(total, total, sizeof kVersion) ||
        !qvsl::add(total, total, head_length) || total > 0xFFFFFFFFu) {
        return QVSL_REPORT(kInvalidArg);
    }
    char local[2048];
    char* request = total <= sizeof local ? local : static_cast<char*>(qvsl_memory_alloc(total));
    if (request == nullptr) return QVSL_REPORT(kNoMemory);
    char* p = request;
    std::memcpy(p, method, method_length);
    p += method_length;
    *p++ = ' ';
    std::memcpy(p, target, target_length);
    p += target_length;
    std::memcpy(p, kVersion, sizeof kVersion - 1);
    p += sizeof kVersion - 1;
    std::memcpy(p, head, head_length);
    check_reusable(c);
    const bool reused = c->open != 0 && c->answered != 0;
    c->kept = reused ? 1 : 0;
    bool nothing_came = false;
    qvsl_error_code result = send_request_bytes(c, request, static_cast<uint32_t>(total), body_length, &nothing_came);
    // A kept connection that the peer closed just as the request went out: a
    // GET goes once more, on a fresh connection; any other request is left to
    // the caller, who sees a lost connection. A time-out is a slow peer that
    // has the request, not one that closed.
    if (result != QVSL_SUCCESS && result != kSocketTimeout && reused && nothing_came && body_length == 0 &&
        c->receive == nullptr && std::strcmp(method, "GET") == 0) {
        c->open = 0;
        result = send_request_bytes(c, request, static_cast<uint32_t>(total), body_length, &nothing_came);
    }
    // The copy carries the head, and with it any Proxy-Authorization.
    qvsl_memory_memset(request, 0, total);
    if (g_release_observer != nullptr) g_release_observer(request, total);
    if (request != local) qvsl_memory_free(request);
    return result;
}

qvsl_error_code qvsl_http_impl_send_body(void* handle, const void* data, uint32_t length) {
    connection* c = nullptr;
    if (const qvsl_error_code result = check(handle, &c)) return result;
    if (length == 0) {
        bool nothing_came = false;
        return read_head(c, &nothing_came);
    }
    if (data == nullptr) return QVSL_REPORT(kInvalidArg);
    return send_bytes(c, static_cast<const char*>(data), length);
}

qvsl_error_code qvsl_http_impl_get_status(void* handle, const char** out_version, int32_t* out_status,
                                          const char** out_reason) {
    connection* c = nullptr;
    if (const qvsl_error_code result = check(handle, &c)) return result;
    if (out_version != nullptr) *out_version = c->version;
    if (out_status != nullptr) *out_status = c->status;
    if (out_reason != nullptr) *out_reason = c->reason;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_http_impl_get_header(void* handle, const char* name, const char** out_value) {
    connection* c = nullptr;
    if (const qvsl_error_code result = check(handle, &c)) return result;
    if (c->headers == nullptr) return QVSL_SUCCESS;
    return qvsl_stringmap_get(c->headers, name, out_value);
}

qvsl_error_code qvsl_http_impl_read(void* handle, void* buffer, uint32_t capacity, uint32_t* out_count) {
    connection* c = nullptr;
    if (const qvsl_error_code result = check(handle, &c)) return result;
    if (buffer == nullptr || out_count == nullptr) return QVSL_REPORT(kInvalidArg);
    return read_body(c, static_cast<char*>(buffer), capacity, out_count);
}

qvsl_error_code qvsl_http_impl_resolve(const char* host, char* out_buffer, uint32_t capacity) {
    if (out_buffer == nullptr || capacity == 0) return QVSL_REPORT(kInvalidArg);
    char* list = nullptr;
    if (const qvsl_error_code result = qvsl_socket_resolve_list(host, &list)) return result;
    // Cut at the last whole address that fits: a cut address is another one.
    size_t length = std::strlen(list);
    if (length >= capacity) {
        length = capacity - 1;
        while (length > 0 && list[length] != ',') --length;
    }
    std::memcpy(out_buffer, list, length);
    out_buffer[length] = '\0';
    qvsl_memory_free(list);
    return QVSL_SUCCESS;
}
