// Any bytes as the three protocol headers of an answer: the reader must fill
// the descriptor with texts it owns, and writing request headers from what it
// read must neither cut nor overrun. The first byte chooses where the input is
// split.
#include <cstdlib>
#include <string>

#include "qvsl_qvsp.h"
#include "qvsp_mime.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (qvsl_qvsp_initialize() != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    const size_t first = std::min<size_t>(data[0], text.size());
    const size_t second = std::min<size_t>(first + data[1], text.size());
    const std::string values[] = {text.substr(0, first), text.substr(first, second - first), text.substr(second)};
    const char* names[] = {QVSP_HEADER_COMPRESSION, QVSP_HEADER_ENCRYPTION, QVSP_HEADER_ENCRYPTION_ACCEPT};
    qvsp_mime_info info{};
    for (int i = 0; i < 3; ++i) {
        // Header values end at their first zero byte on the wire's way in.
        if (qvsp_mime_parse_header_value(&info, names[i], values[i].c_str()) != 0) std::abort();
    }
    qvsl_stringmap* headers = nullptr;
    if (qvsl_stringmap_create(&headers, 64, 0) != 0) std::abort();
    if (qvsp_mime_set_request_headers(&info, data[0] & 1, data[1] & 1, headers) != 0) std::abort();
    const char* value = nullptr;
    if (info.encryption_key != nullptr && !(data[1] & 1) && info.encryption_type != nullptr) {
        if (qvsl_stringmap_get(headers, QVSP_HEADER_ENCRYPTION, &value) != 0) std::abort();
        if (std::string(value).find(info.encryption_key) == std::string::npos) std::abort();  // never cut
    }
    if (qvsl_stringmap_delete(headers) != 0) std::abort();
    qvsp_mime_info_free(&info);
    return 0;
}
