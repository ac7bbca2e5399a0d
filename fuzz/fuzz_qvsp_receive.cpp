// Any bytes as the whole answer to a keyed protocol POST (head and body),
// read by the transaction: opened with a fixed key pair (test mode), checked,
// decompressed and parsed. Whatever comes, execute answers a code and the
// connection can be read and released.
#include <cstdlib>
#include <cstring>

#include "http_fake_source.h"
#include "qcrypt_algorithms.h"
#include "qvsl_crypt.h"
#include "qvsl_hdo.h"
#include "qvsl_qvsp.h"
#include "qvsp_mime.h"

namespace {

fake_source g_source;

qvsl_error_code fake_connect(void** out, const char*, uint16_t, uint8_t, uint32_t) {
    return qvsl::http_impl::connection_over(fake_receive, &g_source, out);
}

qvsl_http_provider g_table{fake_connect,          qvsl_http_impl_disconnect, qvsl_http_impl_send_request,
                           qvsl_http_impl_send_body, qvsl_http_impl_get_status, qvsl_http_impl_get_header,
                           qvsl_http_impl_read,   nullptr};

qvsl_stringmap* g_options = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Test mode makes the client's qv-crypt-3 key pair (whose key texts carry
    // no random padding) the same in every run, so that seeds can be sealed
    // for it; the service's key is that same public key.
    if (qvsl_crypt_initialize() != 0) std::abort();
    if (qcrypt_algorithms_initialize(QCRYPT_FLAG_TEST_MODE, 0) != 0) std::abort();
    if (qvsl_qvsp_initialize() != 0) std::abort();
    if (qvsl_stringmap_create(&g_options, 16, 0) != 0) std::abort();
    if (qvsl_stringmap_set(g_options, QVSP_OPTION_CRYPT_TYPE, QVSP_OPTION_CRYPT_3V1) != 0) std::abort();
    qvsp_mime_info info{};
    if (qvsp_mime_prepare(&info, g_options) != 0) std::abort();
    qvsp_mime_info_free(&info);
    qvsp_key_record* record = nullptr;
    if (qvsp_mime_key_record_acquire(&record) != 0) std::abort();
    if (qvsp_mime_accept_key("qv-crypt-3", 1, record->client_public_key) != 0) std::abort();
    qvsp_mime_key_record_release(record);
    if (qvsl_http_set_provider(&g_table) != 0) std::abort();
    if (qvsl_stringmap_set(g_options, "qvsp_option_override_url", "http://127.0.0.1:9/qvsp/2.0") != 0) std::abort();
    if (qvsl_stringmap_set(g_options, "qvsp_option_max_retries", "0") != 0) std::abort();
    if (qvsl_stringmap_set(g_options, "qvsp_option_max_redirects", "1") != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    g_source = fake_source{data + 1, size - 1, 0, static_cast<uint32_t>(data[0]) * 16u + 1u};
    qvsl_qvsp_connection* connection = nullptr;
    if (qvsl_qvsp_create(&connection, "1234567", nullptr, nullptr, g_options) != 0) std::abort();
    hdo_node* request = nullptr;
    if (qvsl_hdo_create(&request) != 0 || qvsl_hdo_attribute_set(request, "CMD", "LOOKUP") != 0) std::abort();
    if (qvsl_qvsp_request_add(connection, request, "lookup", 0) != 0) std::abort();
    if (qvsl_hdo_release(request) != 0) std::abort();
    const qvsl_error_code result = qvsl_qvsp_execute(connection, nullptr);
    if (result == 0) {
        hdo_node* response = nullptr;
        if (qvsl_qvsp_response_find(connection, "LOOKUP0", &response) == 0) {
            int32_t code = 0;
            (void)qvsl_qvsp_response_status(response, &code);  // any CODE maps to some result
            if (qvsl_hdo_release(response) != 0) std::abort();
        }
    } else if (!QVSL_IS_ERROR(result)) {
        std::abort();
    }
    if (qvsl_qvsp_release(connection) != 0) std::abort();
    return 0;
}
