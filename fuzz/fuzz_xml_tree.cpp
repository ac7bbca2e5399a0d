// XML text to a data tree, to XML, to a tree again: the second tree is the
// first (unless the first holds what XML written from a tree cannot carry:
// a value with an empty text, which comes back as an empty node; a text that
// starts with white space, which the reader drops; an attribute without a
// value, which is left out), and the rendering is a fixpoint from the second
// round on. A copy renders like its source.
#include <cstdint>
#include <cstring>
#include <string>

#include "qvsl_hdo.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool plain_name(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    for (const char* c = name; *c != '\0'; ++c) {
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_')) {
            return false;
        }
    }
    return true;
}

struct shape {
    std::string text;
    bool plain = true;    // every name is an XML name the writer can write
    bool lossless = true; // nothing that a round through XML changes
};

void attributes(shape& s, hdo_node* node, hdo_value* value) {
    const char* name = nullptr;
    const char* text = nullptr;
    for (uint32_t i = 0;; ++i) {
        const qvsl_error_code code = node != nullptr ? qvsl_hdo_attribute_get_by_index(node, i, &name, &text)
                                                     : qvsl_hdo_value_attribute_get_by_index(value, i, &name, &text);
        if (code != 0) break;
        s.plain &= plain_name(name);
        s.lossless &= text != nullptr && text[0] != '\0';
        s.text += std::string(" @") + name + "=" + (text != nullptr ? text : "");
    }
}

// The visible entries in position order, values before children.
void describe(shape& s, hdo_node* node) {
    s.text += "{";
    attributes(s, node, nullptr);
    const char* name = nullptr;
    hdo_value* value = nullptr;
    for (uint32_t i = 0; qvsl_hdo_value_get_by_index(node, i, &name, &value) == 0; ++i) {
        const char* text = nullptr;
        check(qvsl_hdo_value_get_text(value, &text) == 0);
        s.plain &= plain_name(name);
        s.lossless &= text != nullptr && text[0] != '\0' && std::strchr(" \t\n\v\f\r", text[0]) == nullptr;
        s.text += std::string(" v:") + name + "=" + (text != nullptr ? text : "");
        attributes(s, nullptr, value);
        check(qvsl_hdo_value_release(value) == 0);
    }
    hdo_node* child = nullptr;
    for (uint32_t i = 0; qvsl_hdo_child_get_by_index(node, i, &name, &child) == 0; ++i) {
        s.plain &= plain_name(name);
        s.text += std::string(" c:") + name;
        describe(s, child);
        check(qvsl_hdo_release(child) == 0);
    }
    s.text += " }";
}

shape describe(hdo_node* node) {
    shape s;
    describe(s, node);
    return s;
}

std::string write(hdo_node* node, const std::string& root, uint8_t flags) {
    char* text = nullptr;
    check(qvsl_hdo_to_xml(node, root.c_str(), flags & 1, flags & 2, &text) == 0);
    std::string s(text);
    check(qvsl_hdo_free_text(text) == 0);
    return s;
}

hdo_node* read(const std::string& xml) {
    hdo_node* node = nullptr;
    check(qvsl_hdo_from_xml(xml.c_str(), &node, nullptr) == 0);
    return node;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) { return qvsl_hdo_initialize() == 0 ? 0 : 1; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t flags = data[0];
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);  // read up to a NUL
    hdo_node* first = nullptr;
    char* root_name = nullptr;
    if (qvsl_hdo_from_xml(input.c_str(), &first, &root_name) != 0) return 0;
    const std::string root = root_name;
    check(qvsl_hdo_free_text(root_name) == 0);
    const shape first_shape = describe(first);
    if (!first_shape.plain || !plain_name(root.c_str())) {
        // A name given as a quoted value is nothing the writer can write.
        check(qvsl_hdo_release(first) == 0);
        return 0;
    }

    const std::string text1 = write(first, root, flags);
    hdo_node* second = read(text1);
    const shape second_shape = describe(second);
    if (first_shape.lossless) check(second_shape.text == first_shape.text);
    const std::string text2 = write(second, root, flags);
    hdo_node* third = read(text2);
    check(describe(third).text == second_shape.text);
    check(write(third, root, flags) == text2);

    hdo_node* copy = nullptr;
    check(qvsl_hdo_clone(first, &copy, 1) == 0);
    check(write(copy, root, flags) == text1);
    for (hdo_node* node : {first, second, third, copy}) check(qvsl_hdo_release(node) == 0);
    return 0;
}
