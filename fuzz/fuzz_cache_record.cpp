// Any bytes as the value of a stored query-cache record, read back as a
// lookup reads it: the result is a miss (the record would be deleted) or a
// RESPONSE with a successful CODE, never a fault.
//
// Random bytes rarely open under the cache's key, so an input whose first
// byte is 1 is taken as XML instead: parsed, sealed the way the writers seal
// an answer, and read back, which takes the fuzzer through the decoding and
// the answer checks behind the envelope.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qvsl_dataencode.h"
#include "qvsl_hdo.h"
#include "qvsl_qvsp.h"
#include "sdkmgr_impl_qvsp_cache.h"

namespace {
constexpr uint8_t kSealXml = 1;

void check_answer(qvsl_error_code result, hdo_node* answer) {
    if (result != 0) {
        if (answer != nullptr || !QVSL_IS_ERROR(result)) std::abort();
        return;
    }
    int32_t code = 0;
    if (answer == nullptr || qvsl_qvsp_response_status(answer, &code) != 0) std::abort();
    if (qvsl_hdo_release(answer) != 0) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (qvsl_dataencode_initialize() != 0 || qvsl_hdo_initialize() != 0 || qvsl_qvsp_initialize() != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > UINT32_MAX) return 0;
    hdo_node* answer = nullptr;
    if (data[0] != kSealXml) {
        check_answer(_sdkmgr_lookup_qvsp_cache_decode(data, static_cast<uint32_t>(size), &answer), answer);
        return 0;
    }
    const std::string xml(reinterpret_cast<const char*>(data) + 1, size - 1);
    hdo_node* tree = nullptr;
    if (qvsl_hdo_from_xml(xml.c_str(), &tree, nullptr) != 0) {
        if (qvsl_hdo_release(tree) != 0) std::abort();
        return 0;
    }
    void* sealed = nullptr;
    uint32_t sealed_size = 0;
    const qvsl_error_code encoded = _sdkmgr_lookup_qvsp_cache_encode(tree, 0, &sealed, &sealed_size);
    if (qvsl_hdo_release(tree) != 0) std::abort();
    if (encoded == 0) {
        check_answer(_sdkmgr_lookup_qvsp_cache_decode(sealed, sealed_size, &answer), answer);
    }
    if (qvsl_dataencode_free(sealed) != 0) std::abort();
    return 0;
}
