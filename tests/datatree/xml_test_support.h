// Shared by the XML tests: an event recorder, and a plain tree model that can
// be built into an element tree.
#ifndef XML_TEST_SUPPORT_H
#define XML_TEST_SUPPORT_H

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "qvsl_xml.h"

namespace xmltest {

// Events as short texts: "S:name", "A:name=value" ("A:name" for an empty
// value), "T:text", "E:name>" or "E:name/>". With `decode` the attribute
// values and texts are entity-decoded first.
struct recorder {
    std::vector<std::string> events;
    bool decode = false;
    size_t stop_at = 0;  // answer stop_code at this event (1-based); 0 never
    qvsl_error_code stop_code = 0;
};

inline std::string decoded(const char* text, uint32_t length) {
    char* out = nullptr;
    uint32_t capacity = 0;
    if (qvsl::xml::unescape(text, length, &out, &capacity) != 0) return "<unescape failed>";
    if (out == nullptr) return std::string();
    std::string result(out, capacity);
    qvsl_xml_free(out);
    return result;
}

inline qvsl_error_code record_event(uint32_t event, void* data, const char* first, uint32_t first_length,
                                    const char* second, uint32_t second_length) {
    auto& r = *static_cast<recorder*>(data);
    const std::string a(first != nullptr ? first : "", first_length);
    const std::string b(second != nullptr ? second : "", second_length);
    switch (event) {
        case QVSL_XML_EVENT_START: r.events.push_back("S:" + b); break;
        case QVSL_XML_EVENT_ATTRIBUTE:
            if (second == nullptr) r.events.push_back("A:" + a);
            else r.events.push_back("A:" + a + "=" + (r.decode ? decoded(second, second_length) : b));
            break;
        case QVSL_XML_EVENT_TEXT: r.events.push_back("T:" + (r.decode ? decoded(first, first_length) : a)); break;
        case QVSL_XML_EVENT_END: r.events.push_back("E:" + a + b); break;
        default: r.events.push_back("?:" + std::to_string(event)); break;
    }
    if (r.stop_at != 0 && r.events.size() == r.stop_at) return r.stop_code;
    return 0;
}

// A tree as the tests mean it; `data` holds binary content when `is_data`.
struct node {
    node() = default;
    explicit node(std::string name_, std::string text_ = {}) : name(std::move(name_)), text(std::move(text_)) {}

    std::string name;
    std::string text;  // empty: none
    bool is_data = false;
    std::vector<std::pair<std::string, std::string>> attributes;  // in order, unique names
    std::vector<node> children;
};

struct element_deleter {
    void operator()(qvsl_xml_element* e) const { qvsl_xml_element_free(e); }
};
using element_ptr = std::unique_ptr<qvsl_xml_element, element_deleter>;

inline qvsl_xml_element* build_raw(const node& n) {
    qvsl_xml_element* e =
        n.is_data ? qvsl_xml_element_create_data(n.name.c_str(), n.text.data(), static_cast<uint32_t>(n.text.size()))
                  : qvsl_xml_element_create(n.name.c_str(), n.text.c_str());
    if (e == nullptr) return nullptr;
    for (const auto& [name, value] : n.attributes) {
        if (qvsl_xml_attribute_set(e, name.c_str(), value.c_str()) != 0) {
            qvsl_xml_element_free(e);
            return nullptr;
        }
    }
    for (const node& child : n.children) {
        qvsl_xml_element* c = build_raw(child);
        if (c == nullptr || qvsl_xml_child_append(e, c) != 0) {
            qvsl_xml_element_free(c);
            qvsl_xml_element_free(e);
            return nullptr;
        }
    }
    return e;
}

inline element_ptr build(const node& n) { return element_ptr(build_raw(n)); }

// The events our parser should report for a rendered text-only tree.
inline void expected_events(const node& n, std::vector<std::string>& out) {
    out.push_back("S:" + n.name);
    for (const auto& [name, value] : n.attributes)
        out.push_back(value.empty() ? "A:" + name : "A:" + name + "=" + value);
    if (!n.text.empty()) out.push_back("T:" + n.text);
    for (const node& child : n.children) expected_events(child, out);
    const bool empty = n.text.empty() && n.children.empty();
    out.push_back("E:" + n.name + (empty ? "/>" : ">"));
}

}  // namespace xmltest

#endif
