// Small text helpers of the protocol and content clients: exact heap copies,
// the one strict reader of decimal numbers from the wire, ASCII case-blind
// comparison, and the escaping of service texts before they reach a log line.
#ifndef QVSP_TEXT_H
#define QVSP_TEXT_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "qvsl_memory.h"

namespace qvsp {

// A copy through the memory package (free with qvsl_memory_free); null for
// a null text or without memory.
inline char* dup_n(const char* text, size_t length) {
    if (text == nullptr) return nullptr;
    auto* copy = static_cast<char*>(qvsl_memory_alloc(length + 1));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}
inline char* dup(const char* text) { return text == nullptr ? nullptr : dup_n(text, std::strlen(text)); }

inline char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool nequal_ascii(const char* a, const char* b, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (fold(a[i]) != fold(b[i])) return false;
    return true;
}

// Digits only (at least one, no sign, no blank), at most `maximum`.
inline bool parse_decimal(const char* text, size_t length, uint64_t maximum, uint32_t* out) {
    if (text == nullptr || length == 0) return false;
    uint64_t value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > maximum) return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}
inline bool parse_decimal(const char* text, uint64_t maximum, uint32_t* out) {
    return text != nullptr && parse_decimal(text, std::strlen(text), maximum, out);
}

// A service text for a log line: control bytes (CR and LF among them) and
// backslashes written as \xHH, cut to fit `size` with its terminator.
template <size_t N>
struct log_text {
    char text[N];
    explicit log_text(const char* source) {
        static constexpr char kHex[] = "0123456789abcdef";
        size_t used = 0;
        for (const char* p = source != nullptr ? source : ""; *p != '\0'; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c == 0x7F || c == '\\') {
                if (used + 4 >= N) break;
                text[used++] = '\\';
                text[used++] = 'x';
                text[used++] = kHex[c >> 4];
                text[used++] = kHex[c & 15];
            } else {
                if (used + 1 >= N) break;
                text[used++] = static_cast<char>(c);
            }
        }
        text[used] = '\0';
    }
    const char* c_str() const { return text; }
};
using log_text_t = log_text<512>;

// A growing text through the memory package; `ok` turns false for good when
// memory runs out.
class text_builder {
public:
    text_builder() = default;
    text_builder(const text_builder&) = delete;
    text_builder& operator=(const text_builder&) = delete;
    ~text_builder() { qvsl_memory_free(data_); }
    bool add(const char* text, size_t length) {
        if (!ok_) return false;
        if (size_ + length + 1 > capacity_) {
            size_t capacity = capacity_ == 0 ? 128 : capacity_;
            while (capacity < size_ + length + 1) capacity *= 2;
            auto* grown = static_cast<char*>(qvsl_memory_realloc(data_, capacity));
            if (grown == nullptr) return ok_ = false;
            data_ = grown;
            capacity_ = capacity;
        }
        std::memcpy(data_ + size_, text, length);
        size_ += length;
        data_[size_] = '\0';
        return true;
    }
    bool add(const char* text) { return add(text, std::strlen(text)); }
    bool ok() const { return ok_; }
    // The text, handed over (qvsl_memory_free); null when memory ran out.
    char* release() {
        if (!ok_ || !add("", 0)) return nullptr;
        char* text = data_;
        data_ = nullptr;
        size_ = capacity_ = 0;
        return text;
    }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    bool ok_ = true;
};

// Host labels that go into a service host name: letters, digits, '-' and '.'.
inline bool is_dns_text(const char* text) {
    if (text == nullptr) return false;
    for (const char* p = text; *p != '\0'; ++p) {
        const char c = *p;
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    }
    return true;
}

}  // namespace qvsp

#endif
