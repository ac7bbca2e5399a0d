// Fuzz input as the bytes a peer sends: the default transport reads them
// through a function in receives of a size the input's first byte chooses, so
// that heads and chunk lines are cut at every place.
#ifndef QVSL_FUZZ_HTTP_FAKE_SOURCE_H
#define QVSL_FUZZ_HTTP_FAKE_SOURCE_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qvsl_http.h"
#include "qvsl_http_impl_internal.h"

struct fake_source {
    const uint8_t* data;
    size_t size;
    size_t position;
    uint32_t piece;
};

inline qvsl_error_code fake_receive(void* context, void* buffer, uint32_t capacity, uint32_t* out_count) {
    auto* source = static_cast<fake_source*>(context);
    size_t n = source->size - source->position;
    if (n > capacity) n = capacity;
    if (n > source->piece) n = source->piece;
    std::memcpy(buffer, source->data + source->position, n);
    source->position += n;
    *out_count = static_cast<uint32_t>(n);
    return 0;
}

// Reads the whole body in reads of `capacity` bytes; aborts when the transport
// hands out more than the peer sent. The code of the read that ended it.
inline qvsl_error_code read_whole_body(void* connection, uint32_t capacity, size_t sent) {
    static uint8_t buffer[70000];
    size_t total = 0;
    for (;;) {
        uint32_t got = 0;
        const qvsl_error_code result = qvsl_http_impl_read(connection, buffer, capacity, &got);
        if (got > capacity) std::abort();
        total += got;
        if (total > sent) std::abort();
        if (result != 0) {
            if (!QVSL_IS_ERROR(result)) std::abort();
            return result;
        }
        if (got == 0) return 0;
    }
}

// After a response, whole or broken, the peer's next bytes are a fresh
// answer, sent only once the next request is out. That request must read
// exactly that answer: no byte that came before it may be part of it.
inline void next_request_reads_only_its_answer(void* connection, fake_source* source) {
    static constexpr char kAnswer[] = "HTTP/1.1 299 Fresh\r\nContent-Length: 5\r\n\r\nfresh";
    source->data = reinterpret_cast<const uint8_t*>(kAnswer);
    source->size = sizeof kAnswer - 1;
    source->position = 0;
    static constexpr char kHead[] = "Host: fuzz\r\n\r\n";
    if (qvsl_http_impl_send_request(connection, "GET", kHead, "/", 0) != 0) std::abort();
    int32_t status = 0;
    if (qvsl_http_impl_get_status(connection, nullptr, &status, nullptr) != 0 || status != 299) std::abort();
    char body[8];
    uint32_t got = 0;
    if (qvsl_http_impl_read(connection, body, sizeof body, &got) != 0 || got != 5 ||
        std::memcmp(body, "fresh", 5) != 0) {
        std::abort();
    }
    if (qvsl_http_impl_read(connection, body, sizeof body, &got) != 0 || got != 0) std::abort();
}

#endif
