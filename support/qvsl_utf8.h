// UTF-8 as the string package reads it, shared by the text operations, the
// string buffer and the printf engine. Internal: C++ only.
//
// Continuation bytes are checked one by one, in order, so a character cut short
// by a terminator is never read past it.
#ifndef QVSL_UTF8_H
#define QVSL_UTF8_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qvsl::utf8 {

// Bytes a lead byte announces: 1, 2 or 3; 0 for a continuation byte or a lead
// of 4 bytes or more.
constexpr unsigned lead_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xE0) == 0xC0) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    return 0;
}

constexpr bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the character at `s`, 0 when it is invalid. The terminator counts
// as a character of one byte.
inline unsigned char_length(const unsigned char* s) {
    switch (lead_length(s[0])) {
        case 1: return 1;
        case 2: return is_continuation(s[1]) ? 2 : 0;
        case 3: return is_continuation(s[1]) && is_continuation(s[2]) ? 3 : 0;
        default: return 0;
    }
}

// As char_length, for a character that must lie within `available` bytes.
inline unsigned char_length_within(const unsigned char* s, size_t available) {
    if (available == 0) return 0;
    const unsigned n = lead_length(s[0]);
    if (n == 0 || n > available) return 0;
    for (unsigned i = 1; i < n; ++i)
        if (!is_continuation(s[i])) return 0;
    return n;
}

// Decodes the character of `n` bytes (as char_length gave it) at `s`.
inline uint32_t decode(const unsigned char* s, unsigned n) {
    switch (n) {
        case 1: return s[0];
        case 2: return (uint32_t(s[0] & 0x1F) << 6) | (s[1] & 0x3F);
        default: return (uint32_t(s[0] & 0x0F) << 12) | (uint32_t(s[1] & 0x3F) << 6) | (s[2] & 0x3F);
    }
}

// Bytes of the longest prefix of s[0, size) made of whole valid characters
// without a terminator. Never reads at or past s + size.
inline size_t valid_prefix(const unsigned char* s, size_t size) {
    size_t i = 0;
    for (;;) {
        // Plain ASCII runs are the common case: eight bytes at a time.
        while (size - i >= 8) {
            uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ull) break;
            if ((word - 0x0101010101010101ull) & ~word & 0x8080808080808080ull) break;  // holds a zero byte
            i += 8;
        }
        while (i < size && s[i] != 0 && s[i] < 0x80) ++i;
        if (i == size || s[i] == 0) return i;
        const unsigned n = char_length_within(s + i, size - i);
        if (n == 0) return i;
        i += n;
    }
}

}  // namespace qvsl::utf8

#endif
