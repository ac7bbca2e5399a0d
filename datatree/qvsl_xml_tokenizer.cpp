// The event parser: a tokenizer working in place on the document, and the
// loop that turns its tokens into events.
#include <array>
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


// ---- Tokenizer ---------------------------------------------------------------

enum class token_kind : uint16_t {
    none = 0,
    open = 2,         // "<"
    close = 3,        // ">"
    open_end = 4,     // "</"
    equals = 5,       // "="
    word = 6,         // a name, a quoted value or a run of text
    slash = 7,        // a lone "/"
    empty_close = 8,  // "/>"
};

struct token {
    token_kind kind = token_kind::none;
    const char* start = nullptr;
    uint32_t length = 0;
};

// Works in place on the document. Between tokens it is either in the tag
// state or at the start of element content (after ">"); the other states of
// the machine only live inside one call, as the scanning loops below.
class tokenizer {
public:
    tokenizer(const char* text, uint32_t length, uint32_t position)
        : text_(text), length_(length), position_(position) {}

    QVSL_MUST_USE qvsl_error_code next(token& out) {
        out = token{};
        if (in_content_ && !content_start(out)) return code_;
        while (position_ < length_) {
            const char c = text_[position_];
            if (is_space(c)) {
                ++position_;
                continue;
            }
            if (is_name_char(c)) return name(out);
            switch (c) {
                case '<': return after_open(out);
                case '>':
                    out = {token_kind::close, text_ + position_++, 1};
                    in_content_ = true;
                    return QVSL_SUCCESS;
                case '=':
                    out = {token_kind::equals, text_ + position_++, 1};
                    return QVSL_SUCCESS;
                case '"': return quoted(out);
                case '/': return after_slash(out);
                default: return kIllegalCharacter;
            }
        }
        return kUnexpectedEnd;
    }

private:
    // Leading white space of content is dropped; a text runs up to the next
    // '<' (trailing white space kept) and must be followed by one. Answers
    // false with code_ set when the document ends, true when the tag state
    // takes over (with `out` holding a text token or still empty).
    bool content_start(token& out) {
        in_content_ = false;
        while (position_ < length_ && is_space(text_[position_])) ++position_;
        if (position_ == length_) {
            code_ = kUnexpectedEnd;
            return false;
        }
        if (text_[position_] == '<') return true;
        const char* start = text_ + position_;
        const auto* open = static_cast<const char*>(std::memchr(start, '<', length_ - position_));
        if (open == nullptr) {
            position_ = length_;
            code_ = kUnexpectedEnd;
            return false;
        }
        out = {token_kind::word, start, static_cast<uint32_t>(open - start)};
        position_ = static_cast<uint32_t>(open - text_);
        code_ = QVSL_SUCCESS;
        return false;
    }

    QVSL_MUST_USE qvsl_error_code name(token& out) {
        const uint32_t start = position_;
        do ++position_;
        while (position_ < length_ && is_name_char(text_[position_]));
        if (position_ == length_) return kUnexpectedEnd;  // a name must be followed by something
        out = {token_kind::word, text_ + start, position_ - start};
        return QVSL_SUCCESS;
    }

    QVSL_MUST_USE qvsl_error_code after_open(token& out) {
        const char* lt = text_ + position_++;
        if (position_ == length_) return kUnexpectedEnd;
        if (text_[position_] == '/') {
            ++position_;
            out = {token_kind::open_end, lt, 2};
        } else {
            out = {token_kind::open, lt, 1};
        }
        return QVSL_SUCCESS;
    }

    QVSL_MUST_USE qvsl_error_code after_slash(token& out) {
        const char* slash = text_ + position_++;
        if (position_ == length_) return kUnexpectedEnd;
        if (text_[position_] == '>') {
            ++position_;
            out = {token_kind::empty_close, slash, 2};
        } else {
            out = {token_kind::slash, slash, 1};
        }
        return QVSL_SUCCESS;
    }

    QVSL_MUST_USE qvsl_error_code quoted(token& out) {
        ++position_;
        if (position_ == length_) return kUnexpectedEnd;
        if (text_[position_] == '"') {
            ++position_;
            out = {token_kind::word, nullptr, 0};
            return QVSL_SUCCESS;
        }
        const char* start = text_ + position_;
        const auto* quote = static_cast<const char*>(std::memchr(start, '"', length_ - position_));
        if (quote == nullptr) {
            position_ = length_;
            return kUnexpectedEnd;
        }
        out = {token_kind::word, start, static_cast<uint32_t>(quote - start)};
        position_ = static_cast<uint32_t>(quote - text_) + 1;
        return QVSL_SUCCESS;
    }

    const char* text_;
    uint32_t length_;
    uint32_t position_;
    bool in_content_ = false;
    qvsl_error_code code_ = QVSL_SUCCESS;
};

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

bool same_name(const token& end_name, const char* start_name, uint32_t length) {
    return end_name.length == length && std::memcmp(end_name.start, start_name, length) == 0;
}

}  // namespace

namespace qvsl::xml {

qvsl_error_code parse(const char* document, uint32_t length, qvsl_xml_event_fn callback, void* data) {
    if (document == nullptr || length == 0 || callback == nullptr) return kInvalidArg;
    uint32_t position = 0;
    if (const qvsl_error_code code = skip_prolog(document, length, &position)) return code;

    tokenizer tokens(document, length, position);
    token t;
    if (const qvsl_error_code code = tokens.next(t)) return code;
    if (t.kind != token_kind::open) return kSyntaxError;

    // The names of the open elements; the innermost is last.
    struct name_ref {
        const char* start;
        uint32_t length;
    };
    name_ref open[QVSL_XML_MAX_DEPTH];
    uint32_t depth = 0;
    qvsl_error_code code;
    for (const char* lt = t.start;;) {
        // A start tag, its "<" read.
        if (depth == QVSL_XML_MAX_DEPTH) return kTooDeep;
        if ((code = tokens.next(t))) return code;
        if (t.kind != token_kind::word || t.length == 0) return kSyntaxError;
        const token element_name = t;
        open[depth++] = {element_name.start, element_name.length};
        if ((code = callback(QVSL_XML_EVENT_START, data, lt, 1, t.start, t.length))) return code;
        for (;;) {
            if ((code = tokens.next(t))) return code;
            if (t.kind == token_kind::close) break;
            if (t.kind == token_kind::empty_close) {
                --depth;
                if ((code = callback(QVSL_XML_EVENT_END, data, element_name.start, element_name.length, t.start, 2)))
                    return code;
                break;
            }
            if (t.kind != token_kind::word) return kSyntaxError;
            const token attribute_name = t;
            if ((code = tokens.next(t))) return code;
            if (t.kind != token_kind::equals) return kSyntaxError;
            if ((code = tokens.next(t))) return code;
            if (t.kind != token_kind::word) return kSyntaxError;
            if ((code = callback(QVSL_XML_EVENT_ATTRIBUTE, data, attribute_name.start, attribute_name.length,
                                 t.start, t.length)))
                return code;
        }
        // The content of the innermost open element, until a child starts.
        for (;;) {
            if (depth == 0) return QVSL_SUCCESS;  // what follows the root is not read
            if ((code = tokens.next(t))) return code;
            if (t.kind == token_kind::word && t.length != 0) {
                if ((code = callback(QVSL_XML_EVENT_TEXT, data, t.start, t.length, nullptr, 0))) return code;
            } else if (t.kind == token_kind::open) {
                lt = t.start;
                break;
            } else if (t.kind == token_kind::open_end) {
                if ((code = tokens.next(t))) return code;
                if (t.kind != token_kind::word || !same_name(t, open[depth - 1].start, open[depth - 1].length)) return kSyntaxError;
                const token end_name = t;
                if ((code = tokens.next(t))) return code;
                if (t.kind != token_kind::close) return kSyntaxError;
                --depth;
                if ((code = callback(QVSL_XML_EVENT_END, data, end_name.start, end_name.length, t.start, 1)))
                    return code;
            } else {
                return kSyntaxError;
            }
        }
    }
}
}  // namespace qvsl::xml
