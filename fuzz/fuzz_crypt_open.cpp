// Any bytes as an envelope of one of the schemes, opened with a fixed key:
// the first byte chooses the scheme and key version, the rest is the
// envelope. Opening must refuse or open without a fault. With bit 7 of the
// first byte set, the rest is sealed instead and must open to itself.
//
// The keys are made in test mode, so they are the same on every run and the
// seeds under corpus/crypt_open/ were sealed for them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qcrypt_algorithms.h"
#include "qvsl_crypt.h"
#include "qv_crypt2.h"
#include "qvsl_memory.h"

namespace {

struct scheme {
    const char* name;
    uint32_t version;
    std::string public_text, private_text;
};
scheme g_schemes[] = {
    {"qv-crypt-4", 1, {}, {}}, {"qv-crypt-4", 2, {}, {}}, {"qv-crypt-4", 3, {}, {}}, {"qv-crypt-4", 4, {}, {}},
    {"qv-crypt-3", 0, {}, {}}, {"qv-crypt-2", 1, {}, {}}, {"qv-crypt-2", 2, {}, {}}, {"qv-crypt-1", 0, {}, {}},
};
constexpr size_t kSchemes = sizeof g_schemes / sizeof g_schemes[0];
constexpr uint8_t kSeal = 0x80;

const std::string& opening_key(const scheme& s) {
    return std::strcmp(s.name, "qv-crypt-2") == 0 ? s.public_text : s.private_text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (qvsl_crypt_initialize() != 0) std::abort();
    if (qcrypt_algorithms_initialize(QCRYPT_FLAG_TEST_MODE, 0) != 0) std::abort();
    for (scheme& s : g_schemes) {
        if (std::strcmp(s.name, "qv-crypt-2") == 0) {
            // Its key text comes from the generator even in test mode: write
            // one from a fixed user key.
            qcrypt_key_buffer user{16, {'f', 'u', 'z', 'z', ' ', 'u', 's', 'e', 'r', ' ', 'k', 'e', 'y', ' ', '1', '6'}};
            char text[QV_CRYPT2_KEY_TEXT];
            uint32_t length = sizeof text;
            if (qv_crypt2_export_key(0, &user, text, &length, nullptr, s.version) != 0) std::abort();
            s.public_text.assign(text, sizeof text);
            continue;
        }
        char* public_text = nullptr;
        char* private_text = nullptr;
        if (qvsl_crypt_generate_keys(s.name, s.version, &public_text, &private_text) != 0) std::abort();
        s.public_text = public_text;
        s.private_text = private_text;
        qvsl_memory_free(public_text);
        qvsl_memory_free(private_text);
    }
    // The keys are fixed now; the envelopes sealed below use fresh values.
    if (qcrypt_algorithms_initialize(0, 0) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > UINT32_MAX) return 0;
    const scheme& s = g_schemes[(data[0] & 0x7F) % kSchemes];
    const uint8_t* body = data + 1;
    const auto body_size = static_cast<uint32_t>(size - 1);
    if ((data[0] & kSeal) != 0) {
        void* sealed = nullptr;
        uint32_t sealed_size = 0;
        if (qvsl_crypt_encrypt(s.name, s.version, s.public_text.data(), static_cast<uint32_t>(s.public_text.size()),
                               body, body_size, &sealed, &sealed_size) != 0)
            std::abort();
        void* opened = nullptr;
        uint32_t opened_size = 0;
        const std::string& key = opening_key(s);
        if (qvsl_crypt_decrypt(s.name, s.version, key.data(), static_cast<uint32_t>(key.size()), sealed,
                               sealed_size, &opened, &opened_size) != 0 ||
            opened_size != body_size || std::memcmp(opened, body, body_size) != 0)
            std::abort();
        qvsl_memory_free(sealed);
        qvsl_memory_free(opened);
        return 0;
    }
    void* opened = nullptr;
    uint32_t opened_size = 0;
    const std::string& key = opening_key(s);
    const qvsl_error_code result = qvsl_crypt_decrypt(s.name, s.version, key.data(),
                                                      static_cast<uint32_t>(key.size()), body, body_size, &opened,
                                                      &opened_size);
    if (result != 0) {
        if (opened != nullptr || !QVSL_IS_ERROR(result)) std::abort();
        return 0;
    }
    if (opened_size > body_size) std::abort();
    qvsl_memory_free(opened);
    return 0;
}
