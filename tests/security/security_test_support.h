// Byte buffers and result blocks shared by the compression and data-encode tests.
#ifndef QVSDK_TESTS_SECURITY_TEST_SUPPORT_H
#define QVSDK_TESTS_SECURITY_TEST_SUPPORT_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "qvsl_types.h"

namespace qvsl_test {

using bytes = std::vector<uint8_t>;

inline bytes to_bytes(const std::string& text) { return bytes(text.begin(), text.end()); }

inline bytes random_bytes(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    bytes data(size);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    return data;
}

// A block handed out by the code under test, with the size it stated, freed
// by that package's own free function.
template <qvsl_error_code (*Free)(void*)>
struct result {
    qvsl_error_code code = 0;
    uint8_t* block = nullptr;
    uint32_t size = 0;
    bytes data() const { return block != nullptr ? bytes(block, block + size) : bytes(); }
    result() = default;
    result(const result&) = delete;
    result& operator=(const result&) = delete;
    ~result() { Free(block); }
};

}  // namespace qvsl_test

#endif
