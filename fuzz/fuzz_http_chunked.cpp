// Any bytes as a chunked body: the reader must end it with a count of 0 or an
// error, never hand out more than was sent, never read a chunk line as data,
// and never let a byte of it be read as the next response.
#include "http_fake_source.h"

namespace {
constexpr char kHead[] = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (qvsl_http_initialize() != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 1u << 20) return 0;
    // The head first, then the fuzzer's body.
    static uint8_t stream[(1u << 20) + sizeof kHead];
    std::memcpy(stream, kHead, sizeof kHead - 1);
    std::memcpy(stream + sizeof kHead - 1, data + 2, size - 2);
    fake_source source{stream, sizeof kHead - 1 + size - 2, 0, static_cast<uint32_t>(data[0]) + 1u};
    const uint32_t capacity = static_cast<uint32_t>(data[1]) + 1u;
    void* connection = nullptr;
    if (qvsl::http_impl::connection_over(fake_receive, &source, &connection) != 0) std::abort();
    if (qvsl_http_impl_send_body(connection, nullptr, 0) != 0) std::abort();
    (void)read_whole_body(connection, capacity, size - 2);  // any ending is fine
    next_request_reads_only_its_answer(connection, &source);
    if (qvsl_http_impl_disconnect(connection) != 0) std::abort();
    return 0;
}
