// The chunked framing of HTTP/1.1 bodies, apart from the head parser: chunk
// sizes, the CR LF after each chunk's data, the last chunk and its trailer.
// It reads its framing lines from any byte source. Internal: C++ only.
#ifndef QVSL_HTTP_CHUNKED_H
#define QVSL_HTTP_CHUNKED_H

#include <cstdint>
#include <string_view>

#include "qvsl_types.h"

namespace qvsl::http {

// The next byte of the stream: false at its end, with the receive's code in
// *out_code (0 when the peer simply closed).
struct byte_source {
    bool (*next)(void* context, char* out, qvsl_error_code* out_code);
    void* context;
};

struct chunked_state {
    uint32_t remaining;  // data bytes left in the current chunk
    bool data_ended;     // a chunk's data ended: its CR LF comes next
    bool last;           // the last chunk and its trailer are in
};

// The size of a chunk-size line: its leading hex digits (leading zeros
// allowed, at most 8 significant), then nothing, ";" or a blank.
bool parse_chunk_size(std::string_view line, uint32_t* out_size);

// When the current chunk is used up, moves to the next one: the CR LF that
// ends the data, the size line, and after the last chunk the trailer up to its
// empty line. 0x90140089 for broken framing, 0x90140004 (or the receive's
// code) when the stream ends inside it.
QVSL_MUST_USE qvsl_error_code next_chunk(chunked_state& state, const byte_source& source);

}  // namespace qvsl::http

#endif
