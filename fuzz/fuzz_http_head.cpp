// Any bytes as a response: the head reader and parser must refuse them or
// give a status line and headers, and the body that follows must never yield
// more than was sent, nor any byte of it be read as the next response.
#include "http_fake_source.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (qvsl_http_initialize() != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    fake_source source{data + 2, size - 2, 0, static_cast<uint32_t>(data[0]) + 1u};
    const uint32_t capacity = (static_cast<uint32_t>(data[1]) << 8) + 1u;
    void* connection = nullptr;
    if (qvsl::http_impl::connection_over(fake_receive, &source, &connection) != 0) std::abort();
    const qvsl_error_code head = qvsl_http_impl_send_body(connection, nullptr, 0);
    if (head == 0) {
        const char* version = nullptr;
        const char* reason = nullptr;
        int32_t status = -1;
        if (qvsl_http_impl_get_status(connection, &version, &status, &reason) != 0) std::abort();
        if (version == nullptr || reason == nullptr || status < 0) std::abort();
        const char* value = nullptr;
        (void)qvsl_http_impl_get_header(connection, "Content-Length", &value);  // found or not: both fine
        (void)read_whole_body(connection, capacity, source.size);              // any ending is fine
    } else if (!QVSL_IS_ERROR(head)) {
        std::abort();
    }
    next_request_reads_only_its_answer(connection, &source);
    if (qvsl_http_impl_disconnect(connection) != 0) std::abort();
    return 0;
}
