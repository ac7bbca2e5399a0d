/*
 * Turns the text of a path query into a flat array of steps that refer to each other by index and
 * to their texts by offset into one character buffer. For each step, the compiler asks cut_step
 * where it ends, then builds it according to its first character. Predicates, ordinals and absence
 * tests hold paths of their own and go back through the same compiler one level deeper. Both
 * buffers belong to the program object and may move when they grow. The root is set only after the
 * whole text has compiled. A compiled program can also be written out as readable text.
 */
#include "qvsl_hdo_qpath_parse.h"

#include <cstring>

#include "qvsl_memory.h"
#include "qvsl_string.h"

namespace qvsl::qpath {

namespace {

bool is_quote(char c) { return c == '"' || c == '\''; }

// Strips blanks only; a tab stays part of the text. The result is a view into the same characters,
// and a text of nothing but blanks becomes empty, which the callers test for.
std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Only a text whose first byte after white space and a sign is a digit can
// read as a number; names are spared the conversion.
bool may_be_number(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    return i < s.size() && s[i] >= '0' && s[i] <= '9';
}

// The value as "%d" writes it.
void signed_decimal(int32_t value, char (&out)[16]) {
    char reversed[12];
    int n = 0;
    // Negating in unsigned arithmetic keeps the lowest value defined: -2147483648 gives the
    // magnitude 2147483648, which no int32_t can hold. Its ten digits and the sign fit both
    // buffers.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        reversed[n++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int at = 0;
    if (value < 0) out[at++] = '-';
    while (n > 0) out[at++] = reversed[--n];
    out[at] = 0;
}

// Past one stray ']' or ')' where a step ended before it, then past any '/'.
size_t skip_to_remainder(std::string_view path, size_t at) {
    if (at < path.size() && (path[at] == ']' || path[at] == ')')) ++at;
    while (at < path.size() && path[at] == '/') ++at;
    return at;
}

}  // namespace

// Finds the extent of one step without building it: begin and end enclose its text, and rest is
// where the next step starts. A name directly followed by '(' or '[' is cut there.
// "XID(%ORD)/$IDSTR" first yields 0 to 3 with rest 3, then 3 to 9 with rest 10, past the '/'. The
// brackets and parentheses are counted only to find the end; what they hold is checked when the
// step is compiled.
qvsl_error_code cut_step(std::string_view path, size_t at, cut& out) {
    const size_t n = path.size();
    while (at < n && path[at] == '/') ++at;
    out = cut{at, n, n, false};
    uint32_t brackets = 0;
    uint32_t parens = 0;
    bool ordinary = false;  // an ordinary character or a '[' was read outside brackets
    size_t i = at;
    while (i < n) {
        const char c = path[i];
        // A '/' inside brackets or parentheses belongs to the nested path, so "[A/B]" stays one
        // step.
        if (c == '/' && brackets == 0 && parens == 0) break;
        if (c == '[') {
            if (ordinary && brackets == 0) break;
            // Deeper nesting is refused anyway; stopping here keeps the
            // scan of a hostile path short.
            if (++brackets > kMaxDepth) return kInvalidPath;
            ordinary = true;
            ++i;
            continue;
        }
        if (c == ']') {
            // A ']' that closes nothing ends the step, and skip_to_remainder then drops it: "A]/B"
            // reads as A followed by B.
            if (brackets == 0) break;
            ++i;
            if (--brackets != 0) continue;
            // The look past the blanks uses its own index, so that blanks after the closing
            // bracket stay outside the step when no separator follows.
            size_t j = i;
            while (j < n && path[j] == ' ') ++j;
            if (j < n && (path[j] == '|' || path[j] == '&')) {
                out.compound = true;
                ++j;
                while (j < n && path[j] == ' ') ++j;
                // Predicates can be joined only to further predicates here. "[A] | [B]/C" gives
                // the single compound step "[A] | [B]" with C as the remainder, while "[A]|B" is
                // refused.
                if (j >= n || path[j] != '[') return kInvalidPath;
                // The opening bracket of the next predicate has just been consumed by the look
                // ahead, so it is counted here and the scan resumes behind it.
                brackets = 1;
                i = j + 1;
                continue;
            }
            out.end = i;
            out.rest = skip_to_remainder(path, j);
            return QVSL_SUCCESS;
        }
        if (c == '(') {
            if (ordinary && parens == 0 && brackets == 0) break;
            if (++parens > kMaxDepth) return kInvalidPath;
            ordinary = true;
            ++i;
            continue;
        }
        if (c == ')') {
            if (parens == 0) break;
            ++i;
            // A ')' ends the step only outside brackets; in "[X(1)]" the scan must go on to the
            // ']'.
            if (--parens == 0 && brackets == 0) {
                out.end = i;
                out.rest = skip_to_remainder(path, i);
                return QVSL_SUCCESS;
            }
            continue;
        }
        if ((c == '&' || c == '|') && parens == 0 && brackets == 0) {
            out.compound = true;
        } else if (brackets == 0 && !(c == '!' && !ordinary)) {
            // A leading '!' belongs to the step it negates: "![A|B]" is one
            // step, not "!" followed by "[A|B]".
            ordinary = true;
        }
        ++i;
    }
    out.end = i;
    out.rest = skip_to_remainder(path, i);
    return QVSL_SUCCESS;
}

// The inline arrays are part of the object, so only storage that a growth has put in their place
// is freed.
program::~program() {
    if (steps_ != inline_steps_) qvsl_memory_free(steps_);
    if (chars_ != inline_chars_) qvsl_memory_free(chars_);
}

// Appends steps and texts to the program it was given. After an error the partial steps stay in
// the arrays, but the program's root has not been set to them.
class compiler {
public:
    explicit compiler(program& p) : p_(p) {}

    qvsl_error_code path(std::string_view text, uint32_t level, uint32_t& first);

private:
    qvsl_error_code one_step(std::string_view s, bool compound, uint32_t level, uint32_t& index, bool& ends);
    qvsl_error_code predicate(std::string_view s, uint32_t level, uint32_t& index);
    qvsl_error_code compound(std::string_view s, uint32_t level, uint32_t& index);
    qvsl_error_code simple(step_kind kind, std::string_view name, uint32_t& index);
    qvsl_error_code nested(step_kind kind, std::string_view inner, uint32_t level, uint32_t& index);

    uint32_t add_step(step_kind kind);
    uint32_t add_text(std::string_view text);

    program& p_;
};

// Returns the index of a new step, or kNone when memory or the index range runs out. Growing moves
// the array, so callers keep indexes and must not hold a reference to a step across this call.
uint32_t compiler::add_step(step_kind kind) {
    if (p_.count_ == p_.capacity_) {
        if (p_.capacity_ > kNone / 4) return kNone;
        const uint32_t capacity = p_.capacity_ * 2;
        auto* grown = static_cast<step*>(qvsl_memory_alloc(sizeof(step) * capacity));
        if (grown == nullptr) return kNone;
        std::memcpy(grown, p_.steps_, sizeof(step) * p_.count_);
        if (p_.steps_ != p_.inline_steps_) qvsl_memory_free(p_.steps_);
        p_.steps_ = grown;
        p_.capacity_ = capacity;
    }
    // The links start as kNone because that value ends a chain; a step that is never linked
    // further is thereby already the last one.
    p_.steps_[p_.count_] = step{kind, 0, 0, 0, kNone, kNone, kNone, kNone};
    return p_.count_++;
}

// Copies the text with a terminating zero and returns its offset, or kNone on failure. The text
// must not lie in the program's own character buffer, as a growth frees the old buffer before the
// text is copied.
uint32_t compiler::add_text(std::string_view text) {
    const size_t need = static_cast<size_t>(p_.used_) + text.size() + 1;
    // Offsets stay below kNone, so a valid offset cannot be mistaken for the failure value.
    if (need >= kNone) return kNone;
    if (need > p_.char_capacity_) {
        size_t capacity = static_cast<size_t>(p_.char_capacity_) * 2;
        // Doubling may not be enough for one long text: with 60 of 64 bytes used, a text of 100
        // needs 161, more than 128, so 161 is taken.
        if (capacity < need) capacity = need;
        if (capacity >= kNone) capacity = kNone - 1;
        auto* grown = static_cast<char*>(qvsl_memory_alloc(capacity));
        if (grown == nullptr) return kNone;
        std::memcpy(grown, p_.chars_, p_.used_);
        if (p_.chars_ != p_.inline_chars_) qvsl_memory_free(p_.chars_);
        p_.chars_ = grown;
        p_.char_capacity_ = static_cast<uint32_t>(capacity);
    }
    const uint32_t at = p_.used_;
    if (!text.empty()) std::memcpy(p_.chars_ + at, text.data(), text.size());
    p_.chars_[at + text.size()] = 0;
    p_.used_ = static_cast<uint32_t>(need);
    return at;
}

// Builds a step that is only a marker and a name. A marker alone, such as "$", is malformed.
qvsl_error_code compiler::simple(step_kind kind, std::string_view name, uint32_t& index) {
    if (name.empty()) return kInvalidPath;
    const uint32_t text = add_text(name);
    if (text == kNone) return kNoMemory;
    index = add_step(kind);
    if (index == kNone) return kNoMemory;
    p_.steps_[index].text = text;
    return QVSL_SUCCESS;
}

// The inner path is compiled first, so its steps precede the holder in the array and array order
// is not evaluation order. An empty inner path fails in path(), which refuses "!" and "()".
qvsl_error_code compiler::nested(step_kind kind, std::string_view inner, uint32_t level, uint32_t& index) {
    uint32_t first = kNone;
    if (const qvsl_error_code code = path(inner, level + 1, first)) return code;
    index = add_step(kind);
    if (index == kNone) return kNoMemory;
    p_.steps_[index].first = first;
    return QVSL_SUCCESS;
}

// Compiles a chain of steps and returns the index of its first one. The level rises with each step
// as well as with each nesting, so one limit bounds both the length of a chain and the depth of
// recursion: in "A/[B]", A is at level 0, the predicate at 1 and B at 2.
qvsl_error_code compiler::path(std::string_view text, uint32_t level, uint32_t& first) {
    first = kNone;
    uint32_t last = kNone;
    // Links through next instead of relying on neighbouring indexes, since the steps of a nested
    // path may lie between two steps of this chain.
    auto append = [&](uint32_t index) {
        if (last == kNone) {
            first = index;
        } else {
            p_.steps_[last].next = index;
        }
        last = index;
    };
    // A leading '/' does not count as a step, so "/" alone is malformed although its climb step
    // was added.
    bool has_step = false;
    size_t at = 0;
    if (!text.empty() && text[0] == '/') {
        const uint32_t climb = add_step(step_kind::climb);
        if (climb == kNone) return kNoMemory;
        append(climb);
        ++level;
    }
    for (;; ++level) {
        while (at < text.size() && text[at] == '/') ++at;
        if (at == text.size()) break;
        if (level >= kMaxDepth) return kInvalidPath;
        has_step = true;
        // Literals are taken before cut_step sees them, because it knows no quotes and would cut
        // at a '/' or a bracket inside the text.
        if (is_quote(text[at])) {
            // A quoted literal runs to the next quote of its kind or to the
            // end, whatever it holds, and nothing may follow it.
            const size_t close = text.find(text[at], at + 1);
            const size_t end = close == std::string_view::npos ? text.size() : close;
            uint32_t index = kNone;
            const std::string_view literal = text.substr(at + 1, end - at - 1);
            const uint32_t offset = add_text(literal);
            if (offset == kNone) return kNoMemory;
            index = add_step(step_kind::literal);
            if (index == kNone) return kNoMemory;
            p_.steps_[index].text = offset;
            append(index);
            // Closing slashes are tolerated after the literal: "'a'/" compiles, "'a'/b" does not.
            if (close != std::string_view::npos &&
                skip_to_remainder(text, close + 1) != text.size()) {
                return kInvalidPath;
            }
            break;
        }
        cut c{};
        if (const qvsl_error_code code = cut_step(text, at, c)) return code;
        uint32_t index = kNone;
        bool ends = false;
        if (const qvsl_error_code code =
                one_step(text.substr(c.begin, c.end - c.begin), c.compound, level, index, ends)) {
            return code;
        }
        append(index);
        // So "%ORD/X" compiles to the variable alone, while "7/X" is refused.
        if (ends) {
            // Whatever follows a variable is ignored; a literal must be last.
            if (p_.steps_[index].kind == step_kind::literal && c.rest != text.size()) return kInvalidPath;
            break;
        }
        at = c.rest;
    }
    return has_step ? QVSL_SUCCESS : kInvalidPath;
}

// Chooses the kind of step by its first character. It sets ends for variables and literals, after
// which path() reads no further step.
qvsl_error_code compiler::one_step(std::string_view s, bool compound_step, uint32_t level, uint32_t& index,
                                   bool& ends) {
    ends = false;
    // Parts of a compound step come back here with the flag cleared, so this does not recurse a
    // second time for the same text.
    if (compound_step) return compound(s, level, index);
    if (s.empty()) return kInvalidPath;
    switch (s[0]) {
        case '$': return simple(step_kind::value, s.substr(1), index);
        case '@': return simple(step_kind::attribute, s.substr(1), index);
        case '%':
            ends = true;
            return simple(step_kind::variable, s.substr(1), index);
        case '[': return predicate(s, level, index);
        case '!': return nested(step_kind::absence, s.substr(1), level, index);
        case '(': {
            // The group's own ')' closes the step; one cut short at the end
            // of the path is malformed.
            uint32_t depth = 0;
            size_t close = std::string_view::npos;
            for (size_t i = 0; i < s.size() && close == std::string_view::npos; ++i) {
                if (s[i] == '(') ++depth;
                if (s[i] == ')' && --depth == 0) close = i;
            }
            // Also catches a group that never closes, and in a compound step a part with text
            // behind its group, such as "(A)B".
            if (close != s.size() - 1) return kInvalidPath;
            return nested(step_kind::ordinal, s.substr(1, s.size() - 2), level, index);
        }
        case '"':
        case '\'': {
            // Only a part of a compound step gets here: its quote runs to the
            // next one within the part.
            const size_t close = s.find(s[0], 1);
            // The count excludes the opening quote: for "'ab'" the closing quote is at 3, which
            // leaves 2 characters. Without a closing quote the text runs to the end of the part.
            const uint32_t text = add_text(s.substr(1, (close == std::string_view::npos ? s.size() : close) - 1));
            if (text == kNone) return kNoMemory;
            index = add_step(step_kind::literal);
            if (index == kNone) return kNoMemory;
            p_.steps_[index].text = text;
            ends = true;
            return QVSL_SUCCESS;
        }
        default: break;
    }
    // A step that reads as a decimal number above 0 is a number literal,
    // written back in its canonical form.
    const uint32_t raw = add_text(s);
    if (raw == kNone) return kNoMemory;
    if (may_be_number(s) && qvsl_string_to_int(p_.chars_ + raw) > 0) {
        char digits[16];
        signed_decimal(static_cast<int32_t>(qvsl_string_to_uint(p_.chars_ + raw)), digits);
        // Giving the bytes back before the digits are added makes them land at the same offset, so
        // "007" leaves only "7" in the buffer.
        p_.used_ = raw;  // the canonical form replaces the raw text
        const uint32_t text = add_text(digits);
        if (text == kNone) return kNoMemory;
        index = add_step(step_kind::literal);
        if (index == kNone) return kNoMemory;
        p_.steps_[index].text = text;
        p_.steps_[index].is_number = 1;
        ends = true;
        return QVSL_SUCCESS;
    }
    index = add_step(step_kind::named);
    if (index == kNone) return kNoMemory;
    p_.steps_[index].text = raw;
    return QVSL_SUCCESS;
}

// Splits the inside of the brackets into L and R and compiles each as a path one level deeper. An
// empty L is malformed; an empty R leaves second at kNone, so "[A=]" compiles like "[A]".
qvsl_error_code compiler::predicate(std::string_view s, uint32_t level, uint32_t& index) {
    uint32_t depth = 0;
    size_t close = std::string_view::npos;
    for (size_t i = 0; i < s.size() && close == std::string_view::npos; ++i) {
        if (s[i] == '[') ++depth;
        if (s[i] == ']' && --depth == 0) close = i;
    }
    if (close == std::string_view::npos || !trim_spaces(s.substr(close + 1)).empty()) return kInvalidPath;
    const std::string_view inner = s.substr(1, close - 1);
    // L ends at the first '=' directly inside the brackets, unless a '|' or
    // '&' stands before it.
    size_t equals = std::string_view::npos;
    // The inner text already lies within the outer brackets, hence the start at 1. In "[A[B=C]=D]"
    // the first '=' is met at depth 2 and passed over, so L is "A[B=C]" and R is "D".
    depth = 1;
    for (size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c == '[') ++depth;
        if (c == ']') --depth;
        if (c == '&' || c == '|') break;
        if (c == '=' && depth == 1) {
            equals = i;
            break;
        }
    }
    const std::string_view left = inner.substr(0, equals);
    const std::string_view right = equals == std::string_view::npos ? std::string_view() : inner.substr(equals + 1);
    uint32_t l = kNone;
    uint32_t r = kNone;
    if (const qvsl_error_code code = path(left, level + 1, l)) return code;
    if (!right.empty()) {
        if (const qvsl_error_code code = path(right, level + 1, r)) return code;
    }
    index = add_step(step_kind::predicate);
    if (index == kNone) return kNoMemory;
    p_.steps_[index].first = l;
    p_.steps_[index].second = r;
    return QVSL_SUCCESS;
}

// Chains the parts through next, in the order written, below one compound step. They are compiled
// at the level of the compound itself, and a part that is a variable or literal does not end the
// surrounding path.
qvsl_error_code compiler::compound(std::string_view s, uint32_t level, uint32_t& index) {
    // Split at the separators outside brackets and parentheses only, so that
    // a part may itself hold alternatives in a predicate.
    uint32_t first = kNone;
    uint32_t last = kNone;
    size_t begin = 0;
    uint32_t brackets = 0;
    uint32_t parens = 0;
    // The extra round at i == s.size() stores the last part, which has no separator after it.
    // After a trailing separator that part is empty, so "A|" is refused.
    for (size_t i = 0; i <= s.size(); ++i) {
        const char c = i < s.size() ? s[i] : 0;
        if (c == '[') ++brackets;
        if (c == ']' && brackets != 0) --brackets;
        if (c == '(') ++parens;
        if (c == ')' && parens != 0) --parens;
        const bool separator = (c == '|' || c == '&') && brackets == 0 && parens == 0;
        if (!separator && i < s.size()) continue;
        const std::string_view text = trim_spaces(s.substr(begin, i - begin));
        uint32_t part = kNone;
        bool ends = false;
        if (const qvsl_error_code code = one_step(text, false, level, part, ends)) return code;
        if (last == kNone) {
            first = part;
        } else {
            p_.steps_[last].next = part;
        }
        last = part;
        // Each part records how it joins the one after it: in "A&B|C" only A has the flag. Of
        // several separators in a row the first decides, so "A|&B" is an alternative.
        p_.steps_[part].and_next = c == '&' ? 1 : 0;
        // Spaces and further separators after a separator are skipped.
        while (i + 1 < s.size() && (s[i + 1] == ' ' || s[i + 1] == '|' || s[i + 1] == '&')) ++i;
        begin = i + 1;
    }
    index = add_step(step_kind::compound);
    if (index == kNone) return kNoMemory;
    p_.steps_[index].first = first;
    return QVSL_SUCCESS;
}

// May be called again on the same program: the counts restart while grown buffers are kept. Names
// and literals are copied, so the steps do not refer to the caller's text afterwards. After a
// failure the root stays kNone.
qvsl_error_code program::compile(std::string_view path) {
    count_ = 0;
    used_ = 0;
    root_ = kNone;
    if (path.size() >= kNone / 2) return kInvalidPath;
    compiler c(*this);
    uint32_t first = kNone;
    if (const qvsl_error_code code = c.path(path, 0, first)) return code;
    root_ = first;
    return QVSL_SUCCESS;
}

namespace {

// Declared ahead because steps that hold paths and the paths themselves describe each other.
void describe_path(const program& p, uint32_t index, std::string& out);

void describe_step(const program& p, uint32_t index, std::string& out) {
    const step& s = p.at(index);
    switch (s.kind) {
        case step_kind::climb: break;
        case step_kind::named: out += p.text(s.text); break;
        case step_kind::value: out += std::string("$") + p.text(s.text); break;
        case step_kind::attribute: out += std::string("@") + p.text(s.text); break;
        case step_kind::variable: out += std::string("%") + p.text(s.text); break;
        case step_kind::literal: out += std::string("'") + p.text(s.text) + "'"; break;
        case step_kind::ordinal:
            out += "(";
            describe_path(p, s.first, out);
            out += ")";
            break;
        case step_kind::absence:
            out += "!{";
            describe_path(p, s.first, out);
            out += "}";
            break;
        case step_kind::predicate:
            out += "[";
            describe_path(p, s.first, out);
            if (s.second != kNone) {
                out += " = ";
                describe_path(p, s.second, out);
            }
            out += "]";
            break;
        case step_kind::compound:
            out += "{";
            for (uint32_t part = s.first; part != kNone; part = p.at(part).next) {
                // Calls describe_step and not describe_path, because next leads to the
                // neighbouring part here and not to a following step.
                describe_step(p, part, out);
                if (p.at(part).next != kNone) out += p.at(part).and_next ? " & " : " | ";
            }
            out += "}";
            break;
    }
}

void describe_path(const program& p, uint32_t index, std::string& out) {
    for (; index != kNone; index = p.at(index).next) {
        const step& s = p.at(index);
        // The climb writes its own slash and skips the separator below, which would otherwise
        // double it. "/XID(%ORD)/$IDSTR" comes out as "/XID/(%ORD)/$IDSTR".
        if (s.kind == step_kind::climb) {
            out += "/";
            continue;
        }
        describe_step(p, index, out);
        if (s.next != kNone) out += "/";
    }
}

}  // namespace

// Gives a text for reading, not a path to compile again: the braces around compound steps and
// absence tests are not part of the path language. A program without a root gives an empty text.
std::string describe(const program& compiled) {
    std::string out;
    if (compiled.root() != kNone) describe_path(compiled, compiled.root(), out);
    return out;
}

}  // namespace qvsl::qpath
