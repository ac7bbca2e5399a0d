// The event parser: one pass over the document in place, scanning each token
// where the grammar expects it and reporting events as they complete.
//
// Two lexical states matter between tokens. After a tag's ">" the parser is at
// the start of element content: leading white space is dropped and a text
// runs up to the next "<". After an empty-element tag's "/>" it stays in the
// tag state, where what follows is read as tokens: names and quoted words
// there are texts too.
#include <array>
#include <bit>
#include <cstring>

#include "qvsl_xml.h"

namespace {

using namespace qvsl::xml;

// ---- Byte classes ------------------------------------------------------------

enum : uint8_t { kNameChar = 1, kSpace = 2 };

constexpr std::array<uint8_t, 256> kClass = [] {
    std::array<uint8_t, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c) table[c] |= kNameChar;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] |= kNameChar;
    for (int c = '0'; c <= '9'; ++c) table[c] |= kNameChar;
    table['_'] |= kNameChar;
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[c] |= kSpace;
    return table;
}();

inline bool is_name_char(char c) { return kClass[static_cast<unsigned char>(c)] & kNameChar; }
inline bool is_space(char c) { return kClass[static_cast<unsigned char>(c)] & kSpace; }

inline const char* skip_space(const char* p, const char* end) {
    while (p != end && is_space(*p)) ++p;
    return p;
}

inline uint32_t length_of(const char* start, const char* end) { return static_cast<uint32_t>(end - start); }

inline const char* find(const char* p, const char* end, char c) {
    return static_cast<const char*>(std::memchr(p, c, length_of(p, end)));
}

// ---- Eight bytes at a time ---------------------------------------------------
// Names and texts are mostly short, where a library call or a loop exit per
// byte costs more than the scan itself: the first bytes are classified a
// word at a time, each byte's verdict in its high bit.

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighs = kOnes * 0x80;

// p[0..8), p[0] in the lowest byte.
inline uint64_t load8(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
}

// The index of the first byte whose high bit is set in a non-zero verdict.
inline uint32_t first_marked(uint64_t verdict) { return static_cast<uint32_t>(std::countr_zero(verdict)) / 8; }

// The bytes of `ascii` (high bits clear) within [low, high]; with bounds
// below 0x80 no sum carries into the next byte.
inline uint64_t within(uint64_t ascii, uint8_t low, uint8_t high) {
    return (ascii + kOnes * (0x80 - low)) & ~(ascii + kOnes * (0x7F - high)) & kHighs;
}

// The bytes of `word` that are not name characters.
inline uint64_t non_name_bytes(uint64_t word) {
    const uint64_t ascii = word & ~kHighs;
    const uint64_t underscore = ~((ascii ^ (kOnes * '_')) + kOnes * 0x7F) & kHighs;
    const uint64_t name = within(ascii, '0', '9') | within(ascii | kOnes * 0x20, 'a', 'z') | underscore;
    return (word | ~name) & kHighs;
}

// The bytes of `word` equal to c (exact up to the first: a borrow only marks
// bytes after a true match).
inline uint64_t bytes_equal(uint64_t word, char c) {
    const uint64_t x = word ^ (kOnes * static_cast<unsigned char>(c));
    return (x - kOnes) & ~x & kHighs;
}

// The end of the run of name characters that starts at p.
inline const char* name_end(const char* p, const char* end) {
    ++p;
    for (; end - p >= 8; p += 8) {
        if (const uint64_t stop = non_name_bytes(load8(p))) return p + first_marked(stop);
    }
    while (p != end && is_name_char(*p)) ++p;
    return p;
}

// The first '<' in [p, end), or NULL; texts end within a few words, usually.
inline const char* find_open(const char* p, const char* end) {
    for (int words = 0; words < 4 && end - p >= 8; ++words, p += 8) {
        if (const uint64_t hit = bytes_equal(load8(p), '<')) return p + first_marked(hit);
    }
    return p == end ? nullptr : find(p, end, '<');
}

// Whether a[0..n) holds the bytes of b[0..n), with a after b in the document
// and followed by at least one byte before `end`.
inline bool same_bytes(const char* a, const char* b, uint32_t n, const char* end) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        if (load8(a) != load8(b)) return false;
    }
    if (n == 0) return true;
    if (end - a >= 8) return ((load8(a) ^ load8(b)) << (64 - 8 * n)) == 0;  // the first n bytes only
    return std::memcmp(a, b, n) == 0;
}

struct span {
    const char* start = nullptr;
    uint32_t length = 0;
};

// The code for a token at p (white space skipped) that the grammar does not
// want there: the token's own fault when it has one (the document ends inside
// it, or no token starts with that byte), else a syntax error.
qvsl_error_code refuse(const char* p, const char* end) {
    if (p == end) return kUnexpectedEnd;
    if (is_name_char(*p)) return name_end(p, end) == end ? kUnexpectedEnd : kSyntaxError;
    switch (*p) {
        case '>':
        case '=': return kSyntaxError;
        case '<':
        case '/': return p + 1 == end ? kUnexpectedEnd : kSyntaxError;
        case '"':
            if (p + 1 == end) return kUnexpectedEnd;
            if (p[1] == '"') return kSyntaxError;
            return find(p + 1, end, '"') != nullptr ? kSyntaxError : kUnexpectedEnd;
        default: return kIllegalCharacter;
    }
}

// A word at p (white space skipped): a run of name characters, which must not
// end the document, or a quoted value (NULL and 0 when empty). Moves p past
// it; any other token is refused. Inlined into every place of the grammar
// that reads a word, so each keeps its own branch history.
[[gnu::always_inline]] inline qvsl_error_code word(const char*& p, const char* end, span& out) {
    if (p != end && is_name_char(*p)) {
        const char* after = name_end(p, end);
        if (after == end) return kUnexpectedEnd;
        out = {p, length_of(p, after)};
        p = after;
        return QVSL_SUCCESS;
    }
    if (p == end || *p != '"') return refuse(p, end);
    if (++p == end) return kUnexpectedEnd;
    if (*p == '"') {
        ++p;
        out = {nullptr, 0};
        return QVSL_SUCCESS;
    }
    const char* quote = find(p, end, '"');
    if (quote == nullptr) return kUnexpectedEnd;
    out = {p, length_of(p, quote)};
    p = quote + 1;
    return QVSL_SUCCESS;
}

// Skips white space and an optional "<?xml ... ?>"; answers the position of
// the root's '<' (or of what follows the declaration).
QVSL_MUST_USE qvsl_error_code skip_prolog(const char* text, uint32_t length, uint32_t* position) {
    uint32_t at = 0;
    while (at < length && is_space(text[at])) ++at;
    if (at == length || text[at] != '<') return kSyntaxError;
    if (length - at >= 2 && text[at + 1] == '?') {
        if (length - at < 5 || std::memcmp(text + at + 2, "xml", 3) != 0) return kSyntaxError;
        const uint32_t after_name = at + 5;
        const auto* question =
            static_cast<const char*>(std::memchr(text + after_name, '?', length - after_name));
        if (question == nullptr) return kSyntaxError;
        const auto question_at = static_cast<uint32_t>(question - text);
        if (question_at + 1 >= length || text[question_at + 1] != '>') return kSyntaxError;
        at = question_at + 2;
    }
    *position = at;
    return QVSL_SUCCESS;
}

// An open element's name; `plain` when it was written as a run of name
// characters, so that an end tag spelling the same bytes names it too.
struct open_name {
    const char* start;
    uint32_t length;
    bool plain;
};

}  // namespace

namespace qvsl::xml {

qvsl_error_code parse(const char* document, uint32_t length, qvsl_xml_event_fn callback, void* data) {
    if (document == nullptr || length == 0 || callback == nullptr) return kInvalidArg;
    uint32_t position = 0;
    if (const qvsl_error_code code = skip_prolog(document, length, &position)) return code;

    const char* const end = document + length;
    const char* p = skip_space(document + position, end);
    if (p == end || *p != '<') return refuse(p, end);
    if (p + 1 == end) return kUnexpectedEnd;
    if (p[1] == '/') return kSyntaxError;

    open_name open[QVSL_XML_MAX_DEPTH];  // the innermost is last
    uint32_t depth = 0;
    qvsl_error_code code;
    for (;;) {
        // A start tag; p is at its "<", which is not the document's last byte.
        const char* const lt = p++;
        if (depth == QVSL_XML_MAX_DEPTH) return kTooDeep;
        p = skip_space(p, end);
        const bool plain = p != end && is_name_char(*p);
        span name;
        if ((code = word(p, end, name))) return code;
        if (name.length == 0) return kSyntaxError;
        open[depth++] = {name.start, name.length, plain};
        if ((code = callback(QVSL_XML_EVENT_START, data, lt, 1, name.start, name.length))) return code;

        bool in_content = true;  // false after "/>"
        for (;;) {
            p = skip_space(p, end);
            if (p == end) return kUnexpectedEnd;
            if (*p == '>') {
                ++p;
                break;
            }
            if (*p == '/') {
                if (p + 1 == end) return kUnexpectedEnd;
                if (p[1] != '>') return kSyntaxError;
                --depth;
                if ((code = callback(QVSL_XML_EVENT_END, data, name.start, name.length, p, 2))) return code;
                p += 2;
                in_content = false;
                break;
            }
            span attribute;
            if ((code = word(p, end, attribute))) return code;
            p = skip_space(p, end);
            if (p == end || *p != '=') return refuse(p, end);
            p = skip_space(p + 1, end);
            span value;
            if ((code = word(p, end, value))) return code;
            if ((code = callback(QVSL_XML_EVENT_ATTRIBUTE, data, attribute.start, attribute.length, value.start,
                                 value.length)))
                return code;
        }

        // The content of the innermost open element, until a child starts.
        for (;;) {
            if (depth == 0) return QVSL_SUCCESS;  // what follows the root is not read
            p = skip_space(p, end);
            if (p == end) return kUnexpectedEnd;
            if (*p != '<') {
                span text;
                if (in_content) {
                    const char* next = find_open(p, end);
                    if (next == nullptr) return kUnexpectedEnd;
                    text = {p, length_of(p, next)};
                    p = next;
                } else {
                    if ((code = word(p, end, text))) return code;
                    if (text.length == 0) return kSyntaxError;
                }
                if ((code = callback(QVSL_XML_EVENT_TEXT, data, text.start, text.length, nullptr, 0))) return code;
                continue;
            }
            if (p + 1 == end) return kUnexpectedEnd;
            if (p[1] != '/') break;  // a child

            // An end tag: the same name as the innermost start tag, then ">".
            p = skip_space(p + 2, end);
            const open_name& top = open[depth - 1];
            span end_name;
            if (top.plain && length_of(p, end) > top.length && p[top.length] == '>' &&
                same_bytes(p, top.start, top.length, end)) {
                end_name = {p, top.length};
                p += top.length;
            } else {
                if ((code = word(p, end, end_name))) return code;
                if (end_name.length != top.length || std::memcmp(end_name.start, top.start, top.length) != 0)
                    return kSyntaxError;
                p = skip_space(p, end);
                if (p == end || *p != '>') return refuse(p, end);
            }
            --depth;
            if ((code = callback(QVSL_XML_EVENT_END, data, end_name.start, end_name.length, p, 1))) return code;
            ++p;
            in_content = true;
        }
    }
}

}  // namespace qvsl::xml
