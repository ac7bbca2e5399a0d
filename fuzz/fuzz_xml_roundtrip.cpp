// Parse, build an element tree, render, parse again: whatever the parser
// accepts and the renderer writes back must read again as the same tree (up
// to what an element cannot hold: leading white space of a text, anything
// after a NUL), and rendering must be a fixpoint from the second round on.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qvsl_xml.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

struct node {
    std::string name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> attributes;  // as qvsl_xml_attribute_set leaves them
    std::vector<node> children;
    bool operator==(const node&) const = default;
};

// Texts and values as an element stores them: C strings.
std::string decode(const char* text, uint32_t length) {
    char* out = nullptr;
    uint32_t capacity = 0;
    check(qvsl_xml_unescape(text, length, &out, &capacity) == 0);
    if (out == nullptr) return {};
    std::string s(out);  // up to the first NUL
    qvsl_xml_free(out);
    return s;
}

bool plain_name(const char* text, uint32_t length) {
    if (text == nullptr || length == 0) return false;
    for (uint32_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

struct reader {
    node root;
    std::vector<node*> open;
    bool quoted_name = false;  // a name written as a quoted value cannot be rendered back
};

qvsl_error_code on_event(uint32_t event, void* data, const char* first, uint32_t first_length, const char* second,
                         uint32_t second_length) {
    auto& r = *static_cast<reader*>(data);
    switch (event) {
        case QVSL_XML_EVENT_START:
            r.quoted_name |= !plain_name(second, second_length);
            if (r.open.empty()) {
                r.open.push_back(&r.root);
            } else {
                r.open.back()->children.emplace_back();
                r.open.push_back(&r.open.back()->children.back());
            }
            r.open.back()->name.assign(second, second_length);
            break;
        case QVSL_XML_EVENT_ATTRIBUTE: {
            r.quoted_name |= !plain_name(first, first_length);
            const std::string name(first, first_length);
            const std::string value = second != nullptr ? decode(second, second_length) : std::string();
            auto& attributes = r.open.back()->attributes;
            std::erase_if(attributes, [&](const auto& a) { return a.first == name; });
            if (!value.empty()) attributes.emplace_back(name, value);
            break;
        }
        case QVSL_XML_EVENT_TEXT: r.open.back()->text += decode(first, first_length); break;
        case QVSL_XML_EVENT_END: r.open.pop_back(); break;
    }
    return 0;
}

struct element_deleter {
    void operator()(qvsl_xml_element* e) const { qvsl_xml_element_free(e); }
};
using element_ptr = std::unique_ptr<qvsl_xml_element, element_deleter>;

qvsl_xml_element* build(const node& n) {
    qvsl_xml_element* e = qvsl_xml_element_create(n.name.c_str(), n.text.c_str());
    check(e != nullptr);
    for (const auto& [name, value] : n.attributes) check(qvsl_xml_attribute_set(e, name.c_str(), value.c_str()) == 0);
    for (const node& child : n.children) check(qvsl_xml_child_append(e, build(child)) == 0);
    return e;
}

// What survives a render and a parse: a text loses its leading white space.
node normalized(node n) {
    const size_t start = n.text.find_first_not_of(" \t\n\v\f\r");
    n.text = start == std::string::npos ? std::string() : n.text.substr(start);
    for (node& child : n.children) child = normalized(std::move(child));
    return n;
}

std::string render(const node& n, uint8_t flags) {
    const element_ptr e(build(n));
    char* text = qvsl_xml_render(e.get(), flags & 1, flags & 2, flags & 4);
    check(text != nullptr);
    std::string s(text);
    qvsl_xml_free(text);
    return s;
}

node read(const std::string& text) {
    reader r;
    check(qvsl_xml_parse_str(text.c_str(), on_event, &r) == 0);
    check(!r.quoted_name);
    return r.root;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return qvsl_xml_initialize() == 0 ? 0 : 1; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > UINT32_MAX) return 0;
    const uint8_t flags = data[0];
    reader first;
    if (qvsl::xml::parse(reinterpret_cast<const char*>(data) + 1, static_cast<uint32_t>(size - 1), on_event, &first) != 0)
        return 0;
    if (first.quoted_name) return 0;

    const std::string text1 = render(first.root, flags);
    const node second = read(text1);
    check(second == normalized(first.root));
    const std::string text2 = render(second, flags);
    check(render(read(text2), flags) == text2);
    check(render(second, flags) == text2);  // deterministic
    return 0;
}
