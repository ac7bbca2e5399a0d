// Chunked bodies: each framing line is read whole (a line longer than any
// peer speaking HTTP would send is refused), so a size is never cut short.

#include "qvsl_http_chunked.h"

#include "qvsl_checked.h"
#include "qvsl_http_impl.h"
#include "qvsl_http_number.h"
#include "qvsl_report.h"

namespace {

// Part of the default transport: its errors carry the transport's name.
constexpr char kModule[] = "qvsl_http_impl";

constexpr qvsl_error_code kIoError = QVSL_MAKE_ERROR(QVSL_PKG_HTTP, 0x004);
constexpr qvsl_error_code kBadHead = QVSL_MAKE_ERROR(QVSL_PKG_HTTP, 0x089);

// A chunk-size line or a trailer line longer than this is not HTTP.
constexpr uint32_t kFramingLineLimit = 4096;

// One framing line (CR dropped, LF ends it) into `out`, which holds
// kFramingLineLimit characters.
QVSL_MUST_USE qvsl_error_code read_line(const qvsl::http::byte_source& source, char* out, uint32_t* out_length) {
    uint32_t length = 0;
    for (;;) {
        char ch;
        qvsl_error_code result;
        if (!source.next(source.context, &ch, &result)) {
            return result != QVSL_SUCCESS ? result : QVSL_REPORT(kIoError);
        }
        if (ch == '\n') break;
        if (ch == '\r') continue;
        if (length == kFramingLineLimit) return QVSL_REPORT(kBadHead);
        out[length++] = ch;
    }
    *out_length = length;
    return QVSL_SUCCESS;
}

}  // namespace

namespace qvsl::http {

bool parse_chunk_size(std::string_view line, uint32_t* out_size) {
    uint64_t size = 0;
    if (!read_number(line, 16, 0xFFFFFFFFu, &size)) return false;
    if (!line.empty() && line.front() != ';' && line.front() != ' ' && line.front() != '\t') return false;
    *out_size = static_cast<uint32_t>(size);
    return true;
}

qvsl_error_code next_chunk(chunked_state& state, const byte_source& source) {
    char line[kFramingLineLimit];
    uint32_t length = 0;
    if (state.data_ended) {
        if (const qvsl_error_code result = read_line(source, line, &length)) return result;
        if (length != 0) return QVSL_REPORT(kBadHead);
        state.data_ended = false;
    }
    if (const qvsl_error_code result = read_line(source, line, &length)) return result;
    uint32_t size = 0;
    if (!parse_chunk_size(std::string_view(line, length), &size)) return QVSL_REPORT(kBadHead);
    if (size != 0) {
        state.remaining = size;
        return QVSL_SUCCESS;
    }
    uint32_t trailer_bytes = 0;
    do {
        if (const qvsl_error_code result = read_line(source, line, &length)) return result;
        if (!qvsl::add(trailer_bytes, trailer_bytes, length + 1) || trailer_bytes > QVSL_HTTP_IMPL_HEAD_LIMIT) {
            return QVSL_REPORT(kBadHead);
        }
    } while (length != 0);
    state.last = true;
    return QVSL_SUCCESS;
}

}  // namespace qvsl::http
