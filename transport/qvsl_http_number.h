// The one reader of numbers from the wire (Content-Length, chunk sizes,
// status codes, ports): digits of one base, leading zeros allowed, a maximum
// the value may not pass. Internal: C++ only.
#ifndef QVSL_HTTP_NUMBER_H
#define QVSL_HTTP_NUMBER_H

#include <cstdint>
#include <string_view>

namespace qvsl::http {

constexpr int digit_value(char ch, unsigned base) {
    int value = -1;
    if (ch >= '0' && ch <= '9') value = ch - '0';
    else if (ch >= 'a' && ch <= 'f') value = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') value = ch - 'A' + 10;
    return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

// Reads the digits at the start of `text` (at least one) in `base` (10 or
// 16) into *out_value and drops them from `text`. False, with `text` as it
// was, when there is no digit or the value passes `maximum`; the digits are
// read whole, however many leading zeros they carry.
constexpr bool read_number(std::string_view& text, unsigned base, uint64_t maximum, uint64_t* out_value) {
    uint64_t value = 0;
    size_t at = 0;
    for (; at < text.size(); ++at) {
        const int digit = digit_value(text[at], base);
        if (digit < 0) break;
        if (static_cast<uint64_t>(digit) > maximum) return false;
        if (value > (maximum - static_cast<uint64_t>(digit)) / base) return false;
        value = value * base + static_cast<uint64_t>(digit);
    }
    if (at == 0) return false;
    text.remove_prefix(at);
    *out_value = value;
    return true;
}

}  // namespace qvsl::http

#endif
