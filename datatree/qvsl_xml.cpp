// Element trees, the event parser, entity decoding and the renderer.
#include "qvsl_xml.h"

#include <array>
#include <cstring>
#include <limits>
#include <string_view>

#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_xml_writer.h"

// Lengths are kept beside the texts so that rendering never measures them.
struct qvsl_xml_attribute {
    const char* name;   // both in the attribute's own block
    const char* value;
    uint32_t name_length;
    uint32_t value_length;
    uint32_t hash;  // of the name, for the element's index
    qvsl_xml_attribute* next;
    qvsl_xml_attribute* prev;
};

struct qvsl_xml_element {
    const char* name;     // in the element's own block, like the content
    const char* value;    // text, or null
    const uint8_t* data;  // binary content (NUL-terminated), or null
    uint32_t data_length;
    uint32_t name_length;
    uint32_t value_length;
    qvsl_xml_attribute* attributes;  // in the order of setting
    qvsl_xml_attribute* last_attribute;
    uint32_t attribute_count;
    // Open addressing by name, made once an element has a few attributes, so
    // that setting one costs the same however many it has.
    qvsl_xml_attribute** attribute_index;
    uint32_t index_capacity;  // a power of two, or 0
    uint32_t child_count;
    uint32_t child_capacity;
    qvsl_xml_element** children;
};

namespace {

constexpr char kModule[] = "qvsl_xml";

using namespace qvsl::xml;

// ---- Byte classes ------------------------------------------------------------

enum : uint8_t { kNameChar = 1, kSpace = 2, kEscaped = 4 };

constexpr std::array<uint8_t, 256> kClass = [] {
    std::array<uint8_t, 256> table{};
    for (int c = 'a'; c <= 'z'; ++c) table[c] |= kNameChar;
    for (int c = 'A'; c <= 'Z'; ++c) table[c] |= kNameChar;
    for (int c = '0'; c <= '9'; ++c) table[c] |= kNameChar;
    table['_'] |= kNameChar;
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'}) table[c] |= kSpace;
    for (unsigned char c : {'<', '>', '&', '\'', '"'}) table[c] |= kEscaped;
    return table;
}();

inline bool is_name_char(char c) { return kClass[static_cast<unsigned char>(c)] & kNameChar; }
inline bool is_space(char c) { return kClass[static_cast<unsigned char>(c)] & kSpace; }

// FNV-1a over the name's bytes (names compare byte for byte).
uint32_t name_hash(const char* name, size_t length) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i) h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    return h;
}

// ---- Element tree ------------------------------------------------------------

// One zeroed block: header, name, NUL, content, NUL.
// Every text of the package fits a 32-bit length, as the renderer's output must.
constexpr size_t kMaxText = std::numeric_limits<uint32_t>::max() / 2;

qvsl_xml_element* make_element(const char* name, const void* content, size_t content_length, bool is_data) {
    if (name == nullptr || name[0] == '\0') return nullptr;
    const size_t name_length = std::strlen(name);
    constexpr size_t kHeader = sizeof(qvsl_xml_element);
    if (name_length > kMaxText || content_length > kMaxText) return nullptr;
    const uint64_t total = uint64_t{kHeader} + name_length + 1 + content_length + 1;
    if (total > std::numeric_limits<size_t>::max()) return nullptr;  // 32-bit
    const auto size = static_cast<size_t>(total);
    auto* block = static_cast<char*>(qvsl_memory_alloc(size));
    if (block == nullptr) return nullptr;
    qvsl_memory_memset(block, 0, size);
    auto* element = reinterpret_cast<qvsl_xml_element*>(block);
    char* name_copy = block + kHeader;
    char* content_copy = name_copy + name_length + 1;
    qvsl_memory_memcpy(name_copy, name, name_length);
    element->name = name_copy;
    element->name_length = static_cast<uint32_t>(name_length);
    if (content != nullptr) {
        qvsl_memory_memcpy(content_copy, content, content_length);
        if (is_data) {
            element->data = reinterpret_cast<const uint8_t*>(content_copy);
            element->data_length = static_cast<uint32_t>(content_length);
        } else {
            element->value = content_copy;
            element->value_length = static_cast<uint32_t>(content_length);
        }
    }
    return element;
}

qvsl_xml_attribute* make_attribute(const char* name, const char* value) {
    const size_t name_length = std::strlen(name);
    const size_t value_length = std::strlen(value);
    constexpr size_t kHeader = sizeof(qvsl_xml_attribute);
    if (name_length > kMaxText || value_length > kMaxText) return nullptr;
    const uint64_t total = uint64_t{kHeader} + name_length + 1 + value_length + 1;
    if (total > std::numeric_limits<size_t>::max()) return nullptr;  // 32-bit
    const auto size = static_cast<size_t>(total);
    auto* block = static_cast<char*>(qvsl_memory_alloc(size));
    if (block == nullptr) return nullptr;
    auto* attribute = reinterpret_cast<qvsl_xml_attribute*>(block);
    char* name_copy = block + kHeader;
    char* value_copy = name_copy + name_length + 1;
    qvsl_memory_memcpy(name_copy, name, name_length + 1);
    qvsl_memory_memcpy(value_copy, value, value_length + 1);
    attribute->name = name_copy;
    attribute->value = value_copy;
    attribute->name_length = static_cast<uint32_t>(name_length);
    attribute->value_length = static_cast<uint32_t>(value_length);
    attribute->hash = name_hash(name, name_length);
    attribute->next = nullptr;
    attribute->prev = nullptr;
    return attribute;
}

// ---- The attribute index -------------------------------------------------------

// Below this many attributes a walk of the list is as quick as the index.
constexpr uint32_t kIndexedAttributes = 8;

bool same_name(const qvsl_xml_attribute& a, const char* name, size_t length, uint32_t hash) {
    return a.hash == hash && a.name_length == length && std::memcmp(a.name, name, length) == 0;
}

// The slot of the attribute with that name, or of the empty slot where it
// would go.
uint32_t index_slot(const qvsl_xml_element& e, const char* name, size_t length, uint32_t hash) {
    const uint32_t mask = e.index_capacity - 1;
    uint32_t slot = hash & mask;
    while (e.attribute_index[slot] != nullptr && !same_name(*e.attribute_index[slot], name, length, hash)) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

// Makes the index at twice the room the attributes need, from the list.
bool rebuild_index(qvsl_xml_element& e, uint32_t attributes) {
    uint64_t capacity = 16;
    while (capacity < uint64_t{attributes} * 2) capacity *= 2;
    if (capacity > std::numeric_limits<uint32_t>::max() ||
        capacity > std::numeric_limits<size_t>::max() / sizeof(qvsl_xml_attribute*))
        return false;
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(qvsl_xml_attribute*);
    auto* index = static_cast<qvsl_xml_attribute**>(qvsl_memory_alloc(bytes));
    if (index == nullptr) return false;
    qvsl_memory_memset(index, 0, bytes);
    qvsl_memory_free(e.attribute_index);
    e.attribute_index = index;
    e.index_capacity = static_cast<uint32_t>(capacity);
    for (qvsl_xml_attribute* a = e.attributes; a != nullptr; a = a->next) {
        e.attribute_index[index_slot(e, a->name, a->name_length, a->hash)] = a;
    }
    return true;
}

// Empties a slot; the entries after it that belong at or before it move up,
// so that no search stops early (linear probing without tombstones).
void index_erase(qvsl_xml_element& e, uint32_t slot) {
    const uint32_t mask = e.index_capacity - 1;
    uint32_t hole = slot;
    for (uint32_t next = (hole + 1) & mask; e.attribute_index[next] != nullptr; next = (next + 1) & mask) {
        const uint32_t home = e.attribute_index[next]->hash & mask;
        // Whether `home` lies cyclically in (hole, next]: then it stays.
        const bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (stays) continue;
        e.attribute_index[hole] = e.attribute_index[next];
        hole = next;
    }
    e.attribute_index[hole] = nullptr;
}

void unlink_attribute(qvsl_xml_element& e, qvsl_xml_attribute* a) {
    (a->prev != nullptr ? a->prev->next : e.attributes) = a->next;
    (a->next != nullptr ? a->next->prev : e.last_attribute) = a->prev;
    --e.attribute_count;
}

void append_attribute(qvsl_xml_element& e, qvsl_xml_attribute* a) {
    a->prev = e.last_attribute;
    a->next = nullptr;
    (e.last_attribute != nullptr ? e.last_attribute->next : e.attributes) = a;
    e.last_attribute = a;
    ++e.attribute_count;
}

// 4 slots first, then 5/4 of the old count (at least 2 more): geometric, so
// appending n children costs O(n) copies in all.
bool grow_children(qvsl_xml_element& parent) {
    uint64_t capacity = parent.child_capacity == 0 ? 4 : uint64_t{parent.child_capacity} * 5 / 4;
    if (capacity <= parent.child_capacity) capacity = uint64_t{parent.child_capacity} + 2;
    if (capacity > std::numeric_limits<uint32_t>::max() ||
        capacity > std::numeric_limits<size_t>::max() / sizeof(qvsl_xml_element*))
        return false;
    auto* children = static_cast<qvsl_xml_element**>(
        qvsl_memory_realloc(parent.children, static_cast<size_t>(capacity) * sizeof(qvsl_xml_element*)));
    if (children == nullptr) return false;
    for (uint64_t i = parent.child_capacity; i < capacity; ++i) children[i] = nullptr;
    parent.children = children;
    parent.child_capacity = static_cast<uint32_t>(capacity);
    return true;
}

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

// ---- Renderer ----------------------------------------------------------------

using qvsl::xml::writer;

void render_element(writer& out, const qvsl_xml_element& element, uint32_t depth, bool inline_child,
                    render_flags flags) {
    const bool has_children = element.child_count != 0;
    const bool empty = !has_children && element.value == nullptr && element.data == nullptr;
    if (flags.indent && depth > 0 && !inline_child) out.indent(depth);
    out.append("<");
    out.append(element.name, element.name_length);
    for (const qvsl_xml_attribute* a = element.attributes; a != nullptr; a = a->next) {
        out.append(" ");
        out.append(a->name, a->name_length);
        out.append("=\"");
        out.append_escaped(a->value, a->value_length);
        out.append("\"");
    }
    if (empty) {
        out.append("/>");
    } else {
        out.append(">");
        if (element.value != nullptr) {
            out.append_escaped(element.value, element.value_length);
        } else if (element.data != nullptr) {
            out.append_data(element.data, element.data_length);
        } else if (flags.newline) {
            out.append("\n");
        }
        if (has_children) {
            // After a text or data the first child follows it on the same line.
            const bool first_inline = element.value != nullptr || element.data != nullptr;
            for (uint32_t i = 0; i < element.child_count; ++i)
                render_element(out, *element.children[i], depth + 1, i == 0 && first_inline, flags);
            if (flags.indent) out.indent(depth);
        }
        out.append("</");
        out.append(element.name, element.name_length);
        out.append(">");
    }
    if (flags.newline) out.append("\n");
}

}  // namespace

// ---- Element tree entry points -----------------------------------------------

qvsl_xml_element* qvsl_xml_element_create(const char* name, const char* text) {
    const bool has_text = text != nullptr && text[0] != '\0';
    return make_element(name, has_text ? text : nullptr, has_text ? std::strlen(text) : 0, false);
}

qvsl_xml_element* qvsl_xml_element_create_data(const char* name, const void* data, uint32_t length) {
    if (length != 0 && data == nullptr) return nullptr;
    return make_element(name, length != 0 ? data : nullptr, length, true);
}

qvsl_error_code qvsl_xml_element_free(qvsl_xml_element* element) {
    if (element == nullptr) return QVSL_SUCCESS;
    for (qvsl_xml_attribute* a = element->attributes; a != nullptr;) {
        qvsl_xml_attribute* next = a->next;
        qvsl_memory_free(a);
        a = next;
    }
    qvsl_memory_free(element->attribute_index);
    for (uint32_t i = 0; i < element->child_count; ++i) qvsl_xml_element_free(element->children[i]);
    qvsl_memory_free(element->children);
    qvsl_memory_free(element);
    return QVSL_SUCCESS;
}

const char* qvsl_xml_element_get_value(const qvsl_xml_element* element) {
    return element != nullptr ? element->value : nullptr;
}

uint32_t qvsl_xml_attribute_count(const qvsl_xml_element* element) {
    return element != nullptr ? element->attribute_count : 0;
}

qvsl_error_code qvsl_xml_attribute_set(qvsl_xml_element* element, const char* name, const char* value) {
    if (element == nullptr || name == nullptr) return QVSL_REPORT(kInvalidArg);
    const size_t length = std::strlen(name);
    const uint32_t hash = name_hash(name, length);
    qvsl_xml_attribute* added = nullptr;
    if (value != nullptr && value[0] != '\0') {
        // Made before the old one goes, so a failure changes nothing.
        added = make_attribute(name, value);
        if (added == nullptr) return QVSL_REPORT(kNoMemory);
        const uint32_t needed = element->attribute_count + 1;
        if (needed >= kIndexedAttributes && uint64_t{needed} * 2 > element->index_capacity &&
            !rebuild_index(*element, needed)) {
            qvsl_memory_free(added);
            return QVSL_REPORT(kNoMemory);
        }
    }
    qvsl_xml_attribute* old = nullptr;
    uint32_t slot = 0;
    if (element->index_capacity != 0) {
        slot = index_slot(*element, name, length, hash);
        old = element->attribute_index[slot];
    } else {
        for (qvsl_xml_attribute* a = element->attributes; a != nullptr && old == nullptr; a = a->next) {
            if (same_name(*a, name, length, hash)) old = a;
        }
    }
    if (old != nullptr) {
        // Names are unique in the list: the one found is the only one.
        if (element->index_capacity != 0) index_erase(*element, slot);
        unlink_attribute(*element, old);
        qvsl_memory_free(old);
    }
    if (added != nullptr) {
        append_attribute(*element, added);
        if (element->index_capacity != 0) {
            element->attribute_index[index_slot(*element, added->name, added->name_length, added->hash)] = added;
        }
    }
    return QVSL_SUCCESS;
}

uint32_t qvsl_xml_child_count(const qvsl_xml_element* element) {
    return element != nullptr ? element->child_count : 0;
}

qvsl_error_code qvsl_xml_child_append(qvsl_xml_element* parent, qvsl_xml_element* child) {
    if (parent == nullptr || child == nullptr) return QVSL_REPORT(kInvalidArg);
    if (parent->child_count == parent->child_capacity && !grow_children(*parent)) return QVSL_REPORT(kNoMemory);
    parent->children[parent->child_count++] = child;
    return QVSL_SUCCESS;
}

// ---- The work behind the other entry points ----------------------------------

namespace qvsl::xml {

qvsl_error_code element_data(const qvsl_xml_element& element, const uint8_t** data, uint32_t* length) {
    if (element.data == nullptr) return kNoData;
    *data = element.data;
    *length = element.data_length;
    return QVSL_SUCCESS;
}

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

char* render(const qvsl_xml_element& element, render_flags flags, uint32_t* out_length) {
    writer out;
    if (flags.prolog) {
        out.append("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
        if (flags.newline) out.append("\n");
    }
    render_element(out, element, 0, false, flags);
    return out.finish(out_length);
}

}  // namespace qvsl::xml
