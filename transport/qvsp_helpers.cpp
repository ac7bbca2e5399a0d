// The POST exchange of the query protocol. Unlike RFC 7230 clients it takes a
// Location header on any status as a redirect, sends the POST again with its
// body to the new place, and requires a Content-Length: the service always
// answers with one.

#include "qvsp_helpers.h"

#include <algorithm>
#include <cstring>

#include "qcrypt_algorithms.h"
#include "qv_crypt4.h"
#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsp_text.h"

namespace {

// Carries one request body to a service and brings the answer's body back, starting again at a new
// URL for each redirect. The post function drives the loop: it writes the body in pieces, looks
// for a Location, and otherwise takes the announced length and reads that many bytes. The progress
// callback runs throughout, but an abort ends the exchange only after a written piece, at a
// redirect or around a read; at the other stages it is merely reported. The URL helpers return new
// texts, so each one has to be freed by whoever receives it.
constexpr char kModule[] = "qvsp_helpers";
constexpr uint32_t kValidationLog = 34;

bool has_scheme(const char* location) {
    for (const char* p = location; *p != '\0'; ++p) {
        if (*p == ':') return p != location;
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
              c == '.'))
            return false;
    }
    return false;
}

// The head is taken by length and needs no terminator, which lets callers cut a base URL anywhere.
// The tail must be terminated, because its zero byte is copied along to end the result.
char* join(const char* head, size_t head_length, const char* tail) {
    const size_t tail_length = std::strlen(tail);
    auto* text = static_cast<char*>(qvsl_memory_alloc(head_length + tail_length + 1));
    if (text == nullptr) return nullptr;
    std::memcpy(text, head, head_length);
    std::memcpy(text + head_length, tail, tail_length + 1);
    return text;
}

}  // namespace

namespace qvsp {

const char* option(qvsl_stringmap* options, const char* key) {
    const char* value = nullptr;
    if (options == nullptr || qvsl_stringmap_get(options, key, &value) != QVSL_SUCCESS) return nullptr;
    return value;
}

// The fallback is returned as it is, without a check against the ceiling. A stored 0 survives when
// zero_is_default is false, so a caller can tell "none" from "not set".
uint32_t option_number(qvsl_stringmap* options, const char* key, uint32_t fallback, bool zero_is_default,
                       uint64_t ceiling) {
    uint32_t value = 0;
    if (!parse_decimal(option(options, key), ceiling, &value)) return fallback;
    if (value == 0 && zero_is_default) return fallback;
    return value;
}

// Only the code part is compared, so a time-out counts whichever package raised it.
bool retryable(qvsl_error_code code) {
    const uint32_t part = QVSL_CODE_PART(code);
    return QVSL_IS_ERROR(code) && (part == QVSL_CODE_TIMEOUT || part == 0x04 || part == 0x80);
}

// Does nothing without a status node or a readable status line. The replace flag makes a later
// call with the same prefix overwrite the values of an earlier one.
void add_status_values(hdo_node* status, qvsl_http_connection* http, const char* prefix) {
    const char* version = nullptr;
    const char* reason = nullptr;
    int32_t code = 0;
    if (status == nullptr || qvsl_http_get_status(http, &version, &code, &reason) != QVSL_SUCCESS) return;
    char number[16];
    qvsl_string_snprintf(number, sizeof number, "%d", code);
    const struct {
        const char* suffix;
        const char* value;
    } values[] = {{"http_version", version}, {"status_reason", reason}, {"status_code", number}};
    for (const auto& v : values) {
        char name[64];
        qvsl_string_snprintf(name, sizeof name, "%s_%s", prefix, v.suffix);
        // The status node is the caller's view only: a value it cannot take is lost, not the answer.
        (void)qvsl_hdo_value_add_text(status, name, v.value, QVSL_HDO_FLAG_REPLACE, nullptr);
    }
}

char* resolve_location(const char* base, const char* location) {
    if (location == nullptr) return nullptr;
    if (has_scheme(location) || base == nullptr) return dup(location);
    // Must come before the single-slash case below, which would otherwise take "//host/x" for a
    // path on the base's host.
    if (location[0] == '/' && location[1] == '/') return join("http:", 5, location);
    // The base's authority ends at the first '/' after "scheme://".
    const char* authority = std::strstr(base, "://");
    authority = authority != nullptr ? authority + 3 : base;
    const char* path = authority + std::strcspn(authority, "/?#");
    if (location[0] == '/') return join(base, static_cast<size_t>(path - base), location);
    const char* path_end = path + std::strcspn(path, "?#");
    // A query or a fragment alone keeps the base's path (and, for a
    // fragment, its query); an empty location is the base itself.
    if (location[0] == '\0') return dup(base);
    if (location[0] == '?') return join(base, static_cast<size_t>(path_end - base), location);
    if (location[0] == '#') return join(base, std::strcspn(base, "#"), location);
    // Only slashes before the query or fragment count, so one inside "?q=a/b" cannot be mistaken
    // for the end of the directory.
    const char* last_slash = path;
    for (const char* p = path; p < path_end; ++p)
        if (*p == '/') last_slash = p;
    if (last_slash == path_end || *last_slash != '/') {
        // A base without a path: the location goes under its root.
        char* rooted = join(base, static_cast<size_t>(path - base), "/");
        if (rooted == nullptr) return nullptr;
        char* text = join(rooted, std::strlen(rooted), location);
        qvsl_memory_free(rooted);
        return text;
    }
    return join(base, static_cast<size_t>(last_slash + 1 - base), location);
}

length_answer content_length(qvsl_http_connection* connection, uint32_t cap) {
    const char* value = nullptr;
    length_answer answer{false, false, 0};
    if (qvsl_http_get_header(connection, "Content-Length", &value) != QVSL_SUCCESS || value == nullptr) return answer;
    uint32_t length = 0;
    // "99999999999" does not fit 32 bits but is all digits, so it is present and too large; "12a"
    // and an empty value stay absent.
    if (!parse_decimal(value, UINT32_MAX, &length)) {
        // Digits that overflow are a length too large to take.
        bool digits = *value != '\0';
        for (const char* p = value; *p != '\0'; ++p) digits = digits && *p >= '0' && *p <= '9';
        answer.too_large = digits;
        answer.present = digits;
        return answer;
    }
    answer.present = true;
    // The largest 32-bit value is refused whatever the cap, as the reader allocates one byte more
    // than the length.
    answer.too_large = length > cap || length == UINT32_MAX;
    answer.length = length;
    return answer;
}

qvsl_error_code read_body(qvsl_http_connection* connection, const progress& report, uint32_t state, uint32_t length,
                          uint32_t chunk, const body_codes& codes, uint8_t** out_data, uint32_t* out_size) {
    // The extra byte stays zero, so the body is followed by a terminator. The output arguments are
    // set only on success; every failure path frees the buffer first.
    auto* buffer = static_cast<uint8_t*>(qvsl_memory_alloc(static_cast<size_t>(length) + 1));
    if (buffer == nullptr) return codes.no_memory;
    std::memset(buffer, 0, static_cast<size_t>(length) + 1);
    uint32_t received = 0;
    while (received < length) {
        if (report.notify(state, received, length)) {
            qvsl_memory_free(buffer);
            return codes.aborted;
        }
        // A length of 1000 with chunks of 512 is read as 512 and then 488. The chunk must not be
        // 0, or no read could make progress.
        const uint32_t piece = std::min(chunk, length - received);
        uint32_t count = 0;
        if (const qvsl_error_code result = qvsl_http_read(connection, buffer + received, piece, &count);
            result != QVSL_SUCCESS) {
            qvsl_memory_free(buffer);
            return result;
        }
        if (count == 0) {
            (void)report.notify(state, received, length);  // the body ends here whatever the answer
            break;
        }
        // Clamping keeps the total within the length; otherwise the subtraction for the next piece
        // could wrap around.
        received += std::min(count, piece);
    }
    if (received < length) {
        qvsl_memory_free(buffer);
        return codes.io_error;
    }
    *out_data = buffer;
    *out_size = received;
    return QVSL_SUCCESS;
}

}  // namespace qvsp

uint32_t qvsp_helpers_body_cap(void) { return qv_crypt4_envelope_size(QCRYPT_MAX_DATA); }

qvsl_error_code qvsp_helpers_post(qvsl_qvsp_status_fn callback, void* callback_data, qvsl_http_connection* connection,
                                  qvsl_stringmap* headers, const char* url, const void* body, uint32_t size,
                                  uint32_t chunk_size, uint32_t max_redirects, uint8_t** out_body,
                                  uint32_t* out_size) {
    if (connection == nullptr || out_body == nullptr || out_size == nullptr || url == nullptr ||
        (size != 0 && body == nullptr))
        return QVSL_REPORT(QVSP_ERROR_INVALID_ARG);
    if (chunk_size == 0) chunk_size = 512;
    const qvsp::progress report{callback, callback_data};
    // The loop replaces this URL on redirects, so it works on its own copy and leaves the caller's
    // text alone.
    char* current = qvsp::dup(url);
    if (current == nullptr) return QVSL_REPORT(QVSP_ERROR_NO_MEMORY);
    uint32_t redirects = 0;
    qvsl_error_code result = QVSL_SUCCESS;
    for (;;) {
        if (report.notify(QVSP_STATE_POST)) (void)QVSL_REPORT(QVSP_ERROR_ABORTED);  // reported only
        result = qvsl_http_post(connection, headers, size, current);
        // An empty body skips the loop. An abort inside it is stored in the result, which ends the
        // loop and then the exchange.
        for (uint32_t written = 0; result == QVSL_SUCCESS && written < size;) {
            const uint32_t piece = std::min(chunk_size, size - written);
            result = qvsl_http_write(connection, static_cast<const uint8_t*>(body) + written, piece);
            if (result != QVSL_SUCCESS) break;
            written += piece;
            if (report.notify(QVSP_STATE_BODY_WRITTEN_PIECE, written, size)) result = QVSP_ERROR_ABORTED;
        }
        if (result != QVSL_SUCCESS) break;
        if (report.notify(QVSP_STATE_BODY_WRITTEN)) (void)QVSL_REPORT(QVSP_ERROR_ABORTED);  // reported only
        const char* version = nullptr;
        const char* reason = nullptr;
        int32_t status = 0;
        result = qvsl_http_get_status(connection, &version, &status, &reason);
        if (result != QVSL_SUCCESS) break;
        // A status other than 200 is logged but is no failure here: the body is still read, and
        // success can be returned for it.
        if (status != 200) {
            const qvsp::log_text_t shown(reason);
            QVSL_LOG(QVSL_PKG_QVSP, status >= 400 ? QVSL_LOG_LEVEL_ERROR : QVSL_LOG_LEVEL_WARNING,
                     "HTTP response: %d %s", status, shown.c_str());
        }
        const char* location = nullptr;
        // Checked before the length, so a redirect needs no Content-Length and its body is not
        // read here.
        if (qvsl_http_get_header(connection, "Location", &location) == QVSL_SUCCESS && location != nullptr) {
            const qvsp::log_text_t shown(location);
            QVSL_LOG(QVSL_PKG_QVSP, QVSL_LOG_LEVEL_DEBUG, "HTTP redirect: %s", shown.c_str());
            QVSL_LOG(kValidationLog, QVSL_LOG_LEVEL_INFO, "HTTP redirect: %s", shown.c_str());
            // A limit of 0 refuses the first redirect; a limit of 2 follows two and fails on the
            // third.
            if (++redirects > max_redirects) {
                result = QVSP_ERROR_TOO_MANY_REDIRECTS;
                break;
            }
            if (report.notify(QVSP_STATE_REDIRECT)) {
                result = QVSP_ERROR_ABORTED;
                break;
            }
            // Resolved against the URL just posted to, not the original one, so relative redirects
            // chain. The old text is the base and may be freed only afterwards.
            char* next = qvsp::resolve_location(current, location);
            if (next == nullptr) {
                result = QVSP_ERROR_NO_MEMORY;
                break;
            }
            qvsl_memory_free(current);
            current = next;
            continue;
        }
        if (report.notify(QVSP_STATE_HEAD_READ)) (void)QVSL_REPORT(QVSP_ERROR_ABORTED);  // reported only
        const qvsp::length_answer length = qvsp::content_length(connection, qvsp_helpers_body_cap());
        if (!length.present || length.too_large) {
            result = QVSP_ERROR_BAD_RESPONSE;
            break;
        }
        if (length.length == 0) {
            *out_body = nullptr;
            *out_size = 0;
            break;
        }
        // Without memory for the body the HTTP package's code stands, as the
        // buffer is what the exchange reads into.
        result = qvsp::read_body(connection, report, QVSP_STATE_BODY_READ_PIECE, length.length, chunk_size,
                                 {QVSL_MAKE_ERROR(QVSL_PKG_HTTP, QVSL_CODE_NO_MEMORY), QVSP_ERROR_ABORTED,
                                  QVSP_ERROR_IO},
                                 out_body, out_size);
        break;
    }
    // Each exit from the loop is a break, so the current URL is freed here exactly once.
    qvsl_memory_free(current);
    return result == QVSL_SUCCESS ? QVSL_SUCCESS : QVSL_REPORT(result);
}
