// Requests compared as parsed XML: attributes in any order (their order is
// free), values and children in the order they were made (that order binds).
#ifndef SDKMGR_TEST_REQUEST_SHAPE_H
#define SDKMGR_TEST_REQUEST_SHAPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "qvsl_hdo.h"

namespace request_shape {

struct hdo_ref {
    hdo_node* node = nullptr;
    ~hdo_ref() {
        if (node != nullptr) {
            EXPECT_EQ(qvsl_hdo_release(node), 0u);
        }
    }
};

// Counts of the data tree answer a not-found warning for none.
inline uint32_t counted(qvsl_error_code code, const uint32_t& count) {
    EXPECT_TRUE(!QVSL_IS_ERROR(code)) << std::hex << code;
    return code == 0 ? count : 0;
}

inline std::string sorted_attributes(std::vector<std::pair<std::string, std::string>> attributes) {
    std::sort(attributes.begin(), attributes.end());
    std::string out;
    for (const auto& [name, text] : attributes) out += " " + name + "=\"" + text + "\"";
    return out;
}

// One line per element: attributes sorted (their order is free), values and
// children in the order they were made (that order binds). `skip` names an
// attribute left out at the top (the connection's IDENT).
inline std::string canonical(hdo_node* node, const std::string& name, const char* skip, int depth = 0) {
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    std::vector<std::pair<std::string, std::string>> attributes;
    uint32_t count = 0;
    count = counted(qvsl_hdo_attribute_count(node, &count), count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* a = nullptr;
        const char* t = nullptr;
        EXPECT_EQ(qvsl_hdo_attribute_get_by_index(node, i, &a, &t), 0u);
        if (skip == nullptr || std::string(a) != skip) attributes.emplace_back(a, t != nullptr ? t : "");
    }
    std::string out = indent + "<" + name + sorted_attributes(attributes) + ">\n";
    count = counted(qvsl_hdo_value_count(node, nullptr, &count), count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* value_name = nullptr;
        hdo_value* value = nullptr;
        EXPECT_EQ(qvsl_hdo_value_get_by_index(node, i, &value_name, &value), 0u);
        std::vector<std::pair<std::string, std::string>> value_attributes;
        uint32_t n = 0;
        n = counted(qvsl_hdo_value_attribute_count(value, &n), n);
        for (uint32_t k = 0; k < n; ++k) {
            const char* a = nullptr;
            const char* t = nullptr;
            EXPECT_EQ(qvsl_hdo_value_attribute_get_by_index(value, k, &a, &t), 0u);
            value_attributes.emplace_back(a, t != nullptr ? t : "");
        }
        const char* text = nullptr;
        // A value without text (an empty element) reads as no text.
        if (qvsl_hdo_value_get_text(value, &text) != 0) text = nullptr;
        out += indent + "  " + value_name + sorted_attributes(value_attributes) + " = " +
               (text != nullptr ? text : "") + "\n";
        EXPECT_EQ(qvsl_hdo_value_release(value), 0u);
    }
    count = counted(qvsl_hdo_child_count(node, nullptr, &count), count);
    for (uint32_t i = 0; i < count; ++i) {
        const char* child_name = nullptr;
        hdo_ref child;
        EXPECT_EQ(qvsl_hdo_child_get_by_index(node, i, &child_name, &child.node), 0u);
        out += canonical(child.node, child_name, nullptr, depth + 1);
    }
    return out;
}

inline std::string canonical_xml(const std::string& xml) {
    hdo_ref root;
    char* name = nullptr;
    if (qvsl_hdo_from_xml(xml.c_str(), &root.node, &name) != 0) return "(unreadable) " + xml;
    std::string out = canonical(root.node, name, "IDENT");
    EXPECT_EQ(qvsl_hdo_free_text(name), 0u);
    return out;
}

// The REQUEST with IDENT `ident` of the decoded REQUESTS text, canonical.
inline std::string logged_request(const std::string& requests, const char* ident) {
    hdo_ref root;
    if (qvsl_hdo_from_xml(requests.c_str(), &root.node, nullptr) != 0) return "(unreadable) " + requests;
    uint32_t count = 0;
    count = counted(qvsl_hdo_child_count(root.node, "REQUEST", &count), count);
    for (uint32_t i = 0; i < count; ++i) {
        hdo_ref request;
        EXPECT_EQ(qvsl_hdo_child_get(root.node, "REQUEST", i, &request.node), 0u);
        const char* id = nullptr;
        if (qvsl_hdo_attribute_get(request.node, "IDENT", &id) == 0 && id != nullptr && std::string(id) == ident) {
            return canonical(request.node, "REQUEST", "IDENT");
        }
    }
    return "(no REQUEST " + std::string(ident) + ") " + requests;
}

}  // namespace request_shape

#endif
