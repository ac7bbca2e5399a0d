// Keys that build settings give as hex digits, turned into bytes when the
// program is compiled.
#ifndef QVSL_HEX_BYTES_H
#define QVSL_HEX_BYTES_H

#include <cstddef>
#include <cstdint>

namespace qvsl {

template <size_t Count>
struct hex_bytes {
    uint8_t bytes[Count];

    // `hex` holds 2 * Count hex digits; the setting's reader checks its length.
    constexpr explicit hex_bytes(const char* hex) : bytes{} {
        for (size_t i = 0; i < Count; ++i) bytes[i] = static_cast<uint8_t>(digit(hex[2 * i]) << 4 | digit(hex[2 * i + 1]));
    }

private:
    static constexpr uint8_t digit(char c) {
        return static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
};

}  // namespace qvsl

#endif
