// Any bytes as an error envelope: a document that parses must always give
// an error code of the protocol package, with or without a status node.
#include <cstdlib>
#include <string>

#include "qvsl_hdo.h"
#include "qvsl_qvsp.h"
#include "qvsp_qemp.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (qvsl_qvsp_initialize() != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string xml(reinterpret_cast<const char*>(data), size);
    hdo_node* envelope = nullptr;
    if (qvsl_hdo_from_xml(xml.c_str(), &envelope, nullptr) != 0) return 0;
    hdo_node* status = nullptr;
    if (size > 0 && (data[0] & 1) && qvsl_hdo_create(&status) != 0) std::abort();
    uint8_t retry = 9;
    const qvsl_error_code code = qvsp_qemp_parse(envelope, status, &retry);
    if (!QVSL_IS_ERROR(code) || QVSL_CODE_PACKAGE(code) != QVSL_PKG_QVSP || retry > 1) std::abort();
    if (status != nullptr && qvsl_hdo_release(status) != 0) std::abort();
    if (qvsl_hdo_release(envelope) != 0) std::abort();
    return 0;
}
