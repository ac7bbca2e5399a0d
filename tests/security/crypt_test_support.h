// Key pairs, envelopes and test mode for the envelope-scheme tests.
#ifndef QVSDK_TESTS_SECURITY_CRYPT_TEST_SUPPORT_H
#define QVSDK_TESTS_SECURITY_CRYPT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "qcrypt_algorithms.h"
#include "qvsl_crypt.h"
#include "qvsl_memory.h"
#include "security_test_support.h"

namespace qvsl_test {

constexpr qvsl_error_code kCryptInvalidArg = 0x900E0001u;
constexpr qvsl_error_code kCryptNoMemory = 0x900E0002u;
constexpr qvsl_error_code kCryptIoError = 0x900E0004u;
constexpr qvsl_error_code kCryptNotInitialized = 0x900E0007u;
constexpr qvsl_error_code kCryptUnsupported = 0x900E00C0u;

struct key_pair {
    std::string public_text, private_text;
};

inline key_pair generate(const char* scheme, uint32_t version) {
    char* public_text = nullptr;
    char* private_text = nullptr;
    key_pair pair;
    EXPECT_EQ(qvsl_crypt_generate_keys(scheme, version, &public_text, &private_text), 0u) << scheme << " v" << version;
    if (public_text != nullptr) pair.public_text = public_text;
    if (private_text != nullptr) pair.private_text = private_text;
    qvsl_memory_free(public_text);
    qvsl_memory_free(private_text);
    return pair;
}

using crypt_result = result<qvsl_memory_free>;

inline void seal_with(const char* scheme, uint32_t version, const std::string& key, const bytes& data,
                 crypt_result& out) {
    qvsl_memory_free(out.block);
    out.block = nullptr;
    void* block = nullptr;
    out.code = qvsl_crypt_encrypt(scheme, version, key.data(), static_cast<uint32_t>(key.size()), data.data(),
                                  static_cast<uint32_t>(data.size()), &block, &out.size);
    out.block = static_cast<uint8_t*>(block);
}

inline void open_with(const char* scheme, uint32_t version, const std::string& key, const bytes& data,
                 crypt_result& out) {
    qvsl_memory_free(out.block);
    out.block = nullptr;
    void* block = nullptr;
    out.code = qvsl_crypt_decrypt(scheme, version, key.data(), static_cast<uint32_t>(key.size()), data.data(),
                                  static_cast<uint32_t>(data.size()), &block, &out.size);
    out.block = static_cast<uint8_t*>(block);
}

// Test mode for the life of the object: fixed session keys, IVs and DH
// private texts, so that envelopes can be reproduced. It is always switched
// off again.
class test_mode {
public:
    test_mode() { EXPECT_EQ(qcrypt_algorithms_initialize(QCRYPT_FLAG_TEST_MODE, 0), 0); }
    ~test_mode() { EXPECT_EQ(qcrypt_algorithms_initialize(0, 0), 0); }
    test_mode(const test_mode&) = delete;
    test_mode& operator=(const test_mode&) = delete;
};

// The package for each test of a fixture.
class CryptPackage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qvsl_crypt_initialize(), 0u); }
    void TearDown() override {
        qvsl_memory_fail_after(-1);
        EXPECT_EQ(qvsl_crypt_shutdown(), 0u);
        EXPECT_EQ(qcrypt_test_mode(), 0);
    }
};

struct scheme_version {
    const char* scheme;
    uint32_t version;
};

// Every scheme and key version the dispatcher seals with.
inline constexpr scheme_version kAllSchemes[] = {
    {"qv-crypt-4", 1}, {"qv-crypt-4", 2}, {"qv-crypt-4", 3}, {"qv-crypt-4", 4},
    {"qv-crypt-3", 0}, {"qv-crypt-2", 1}, {"qv-crypt-2", 2}, {"qv-crypt-1", 0},
};

// The key a scheme opens with: qv-crypt-2 shares one text.
inline const std::string& opening_key(const char* scheme, const key_pair& pair) {
    return std::string(scheme) == "qv-crypt-2" ? pair.public_text : pair.private_text;
}

}  // namespace qvsl_test

#endif
