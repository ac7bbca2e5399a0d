// The event parser on arbitrary bytes, and the entity decoder on every text
// and value it reports. Checks what its consumers rely on: every pair lies
// inside the document, elements nest and close by name within the depth
// limit, and decoding never grows a text.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "qvsl_xml.h"

namespace {

struct state {
    const char* begin;
    const char* end;
    // Names of the elements started and not yet ended, innermost last. The views point into the
    // fuzz input, which outlives the parse.
    std::vector<std::string_view> open;
};

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void check_inside(const state& s, const char* text, uint32_t length) {
    if (text == nullptr) {
        check(length == 0);
        return;
    }
    // The two pointer tests come first so that the subtraction cannot go negative and turn huge in
    // the cast. An empty text exactly at the end passes.
    check(text >= s.begin && text <= s.end && length <= static_cast<size_t>(s.end - text));
}

// Decodes twice, into a buffer the decoder allocates and into one given to it, and wants the same
// bytes. For "a&lt;b" (6 bytes) capacity comes back as 3, out[3] is the NUL, and the second run
// gets 7 bytes.
void check_decoding(const char* text, uint32_t length) {
    char* out = nullptr;
    uint32_t capacity = 0;
    check(qvsl::xml::unescape(text, length, &out, &capacity) == 0);
    if (text == nullptr || length == 0) return;
    check(out != nullptr && capacity <= length && out[capacity] == '\0');

    std::vector<char> given(size_t{length} + 1, 'x');
    char* buffer = given.data();
    uint32_t size = length + 1;
    check(qvsl::xml::unescape(text, length, &buffer, &size) == 0);
    // The extra byte compares the terminator too; the 'x' filling would show one that was not
    // written.
    check(std::memcmp(given.data(), out, capacity + 1) == 0);
    qvsl_xml_free(out);
}

qvsl_error_code on_event(uint32_t event, void* data, const char* first, uint32_t first_length, const char* second,
                         uint32_t second_length) {
    auto& s = *static_cast<state*>(data);
    check_inside(s, first, first_length);
    check_inside(s, second, second_length);
    switch (event) {
        case QVSL_XML_EVENT_START:
            check(first_length == 1 && *first == '<' && second_length != 0);
            s.open.emplace_back(second, second_length);
            // Checked after the push, so the root counts as depth 1 and a depth equal to the limit
            // is still accepted.
            check(s.open.size() <= QVSL_XML_MAX_DEPTH);
            break;
        case QVSL_XML_EVENT_ATTRIBUTE: check_decoding(second, second_length); break;
        case QVSL_XML_EVENT_TEXT:
            check(first_length != 0 && second == nullptr);
            check_decoding(first, first_length);
            break;
        case QVSL_XML_EVENT_END:
            // The empty test must come first, because back() on an empty vector is undefined.
            check(!s.open.empty() && s.open.back() == std::string_view(first, first_length));
            check(std::string_view(second, second_length) == "/>" || std::string_view(second, second_length) == ">");
            s.open.pop_back();
            break;
        default: check(false);
    }
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The parser takes a 32-bit length, so a larger input would be cut by the cast below.
    if (size > UINT32_MAX) return 0;
    const auto* text = reinterpret_cast<const char*>(data);
    state s{text, text + size, {}};
    const qvsl_error_code code = qvsl::xml::parse(text, static_cast<uint32_t>(size), on_event, &s);
    // A refused document may stop with elements still open, so the stack is checked on success
    // only.
    if (code == 0) check(s.open.empty());  // success means the root was closed
    else check(code == 0x900C0001 || code == 0x900C0120 || code == 0x900C0121 || code == 0x900C0122 ||
               code == 0x900C0124);
    return 0;
}
