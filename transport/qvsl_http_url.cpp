// URL parsing: "scheme://host:port/path", each part optional but the host.

#include "qvsl_http_url.h"

#include <cstring>
#include <string_view>

#include "qvsl_http_number.h"
#include "qvsl_log_line.h"
#include "qvsl_report.h"
#include "qvsl_string.h"

namespace {

// Part of the HTTP client: its errors carry the client's name.
constexpr char kModule[] = "qvsl_http";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_HTTP, QVSL_CODE_INVALID_ARG);

// What stands for the credentials of an address in a log line.
constexpr char kMask[] = "********";

// Taken as unsigned, so bytes from 0x80 up count as large values and are let through; as a signed
// char they would be negative and fall under the 0x20 limit.
bool is_forbidden(unsigned char ch) { return ch <= 0x20 || ch == 0x7F; }

}  // namespace

namespace qvsl::http {

bool has_forbidden(const char* text) {
    for (; *text != '\0'; ++text) {
        if (is_forbidden(static_cast<unsigned char>(*text))) return true;
    }
    return false;
}

const char* loggable_url(const char* url, char* buffer, size_t size) {
    const char* scheme = std::strstr(url, "://");
    const char* authority = scheme != nullptr ? scheme + 3 : url;
    const char* end = authority + std::strcspn(authority, "/?#");
    const char* at = nullptr;
    // The last '@' counts, so one inside the password does not end the masked part early:
    // "u:a@b@h" shows nothing in front of "@h" but the mask.
    for (const char* p = authority; p < end; ++p) {
        if (*p == '@') at = p;
    }
    if (at == nullptr) return url;
    (void)qvsl_string_snprintf(buffer, size, "%.*s%s%s", static_cast<int>(authority - url), url, kMask,
                               at);  // cut to the buffer: a log line only
    return buffer;
}

qvsl_error_code parse_url(const char* url, parsed_url* out) {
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
    // A colon behind the first slash belongs to the path, as in "h/a:b", and marks no port.
    if (colon != nullptr && slash != nullptr && colon > slash) colon = nullptr;
    const char* host_end = colon != nullptr ? colon : (slash != nullptr ? slash : start + std::strlen(start));

    out->port = 80;
    if (colon != nullptr) {
        const char* digits_end = slash != nullptr ? slash : colon + std::strlen(colon);
        std::string_view digits(colon + 1, static_cast<size_t>(digits_end - colon - 1));
        uint64_t port = 0;
        // Left-over characters refuse the port, so "80x" and "80 " fail, as does a colon with
        // nothing after it; 65536 goes over the maximum.
        if (!read_number(digits, 10, 0xFFFFu, &port) || !digits.empty()) return QVSL_REPORT(kInvalidArg);
        out->port = static_cast<uint16_t>(port);
    }
    out->path = slash != nullptr ? slash : "/";

    // Blanks and control bytes at both ends go; inside, they are refused.
    while (start < host_end && static_cast<unsigned char>(*start) <= 0x20) ++start;
    while (host_end > start && static_cast<unsigned char>(host_end[-1]) <= 0x20) --host_end;
    const size_t length = static_cast<size_t>(host_end - start);
    if (length == 0) {
        const char* after = out->has_scheme ? std::strstr(url, "://") + 3 : url;
        char shown[512];
        QVSL_LOG(QVSL_PKG_HTTP, QVSL_LOG_LEVEL_ERROR, "Failed to parse hostname: %s",
                 loggable_url(after, shown, sizeof shown));
        return QVSL_REPORT(kInvalidArg);
    }
    // A length of 255 still leaves host[255] for the terminator; 256 would write past the array.
    if (length >= kHostSize) return QVSL_REPORT(kInvalidArg);
    std::memcpy(out->host, start, length);
    out->host[length] = '\0';
    if (has_forbidden(out->host)) return QVSL_REPORT(kInvalidArg);
    return QVSL_SUCCESS;
}

}  // namespace qvsl::http
