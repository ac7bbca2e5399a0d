// Entity decoding: the five named entities and numeric character references.
#include <array>
#include <cstring>
#include <string_view>

#include "qvsl_memory.h"
#include "qvsl_xml.h"

namespace {

using namespace qvsl::xml;

// ---- Entity decoding ---------------------------------------------------------

struct named_entity {
    std::string_view text;
    char replacement;
};

constexpr std::array<named_entity, 5> kNamedEntities{{
    {"&lt;", '<'},
    {"&gt;", '>'},
    {"&amp;", '&'},
    {"&apos;", '\''},
    {"&quot;", '"'},
}};

constexpr uint32_t kMaxCodePoint = 0x7FFFFFFF;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "&#digits;" or "&#xhexdigits;" at `at` (which holds at least 4 bytes);
// answers the bytes it spans, 0 when it is no reference (no digits, no ';',
// or a value past 0x7FFFFFFF).
size_t character_reference(const char* at, const char* end, uint32_t* code_point) {
    const bool hex = at[2] == 'x';
    const uint32_t base = hex ? 16 : 10;
    const char* p = at + (hex ? 3 : 2);
    const char* digits = p;
    uint32_t value = 0;
    for (; p < end; ++p) {
        const int digit = hex ? hex_value(*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
        if (digit < 0) break;
        if (value > (kMaxCodePoint - static_cast<uint32_t>(digit)) / base) return 0;
        value = value * base + static_cast<uint32_t>(digit);
    }
    if (p == digits || p == end || *p != ';') return 0;
    *code_point = value;
    return static_cast<size_t>(p + 1 - at);
}

// UTF-8 in its original form of up to 6 bytes (code points up to 0x7FFFFFFF).
char* put_utf8(char* out, uint32_t cp) {
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
        return out;
    }
    // Continuation bytes after the lead, and the lead's marker bits.
    const int extra = cp < 0x800 ? 1 : cp < 0x10000 ? 2 : cp < 0x200000 ? 3 : cp < 0x4000000 ? 4 : 5;
    const uint32_t lead = (0xFFu << (7 - extra)) & 0xFFu;
    *out++ = static_cast<char>(lead | (cp >> (6 * extra)));
    for (int shift = 6 * (extra - 1); shift >= 0; shift -= 6) *out++ = static_cast<char>(0x80 | ((cp >> shift) & 0x3F));
    return out;
}

// Decodes into `out`, which holds at least length + 1 bytes: no reference
// decodes to more bytes than it spans. Answers the decoded length.
uint32_t decode(const char* text, uint32_t length, char* out) {
    const char* p = text;
    const char* const end = text + length;
    char* const begin = out;
    while (p < end) {
        const auto* amp = static_cast<const char*>(std::memchr(p, '&', static_cast<size_t>(end - p)));
        const char* run_end = amp != nullptr ? amp : end;
        qvsl_memory_memcpy(out, p, static_cast<size_t>(run_end - p));
        out += run_end - p;
        p = run_end;
        if (amp == nullptr) break;
        const auto left = static_cast<size_t>(end - p);
        bool decoded = false;
        for (const named_entity& entity : kNamedEntities) {
            if (left >= entity.text.size() && std::memcmp(p, entity.text.data(), entity.text.size()) == 0) {
                *out++ = entity.replacement;
                p += entity.text.size();
                decoded = true;
                break;
            }
        }
        if (decoded) continue;
        uint32_t code_point = 0;
        const size_t span = left >= 4 && p[1] == '#' ? character_reference(p, end, &code_point) : 0;
        if (span != 0) {
            out = put_utf8(out, code_point);
            p += span;
        } else {
            *out++ = *p++;  // not an entity: the '&' stands for itself
        }
    }
    *out = '\0';
    return static_cast<uint32_t>(out - begin);
}

}  // namespace

namespace qvsl::xml {

uint32_t decode_into(const char* text, uint32_t length, char* out) {
    if (text == nullptr || length == 0) {
        out[0] = '\0';
        return 0;
    }
    const uint32_t decoded = decode(text, length, out);
    // Every decoded reference is shorter than its text, and only a character
    // reference can make a NUL: a text of the same length holds none.
    return decoded == length ? decoded : static_cast<uint32_t>(std::strlen(out));
}

qvsl_error_code unescape(const char* text, uint32_t length, char** buffer, uint32_t* capacity) {
    if (text == nullptr || length == 0) return QVSL_SUCCESS;
    if (buffer == nullptr || capacity == nullptr) return kInvalidArg;
    if (*capacity == 0) {
        const size_t size = size_t{length} + 1;
        if (size == 0) return kNoMemory;  // 32-bit size_t
        auto* out = static_cast<char*>(qvsl_memory_alloc(size));
        if (out == nullptr) return kNoMemory;
        *buffer = out;
        *capacity = decode(text, length, out);
        return QVSL_SUCCESS;
    }
    if (*buffer == nullptr) return kInvalidArg;
    if (uint64_t{*capacity} < uint64_t{length} + 1) return kBufferTooSmall;
    decode(text, length, *buffer);
    return QVSL_SUCCESS;
}
}  // namespace qvsl::xml
