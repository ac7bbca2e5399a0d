// Shared by the data-tree tests: the package held for each test, owners that
// release nodes and handles, a canonical text of a tree, and a check of the
// shared counter against the own counts of a tree's nodes.
#ifndef HDO_TEST_SUPPORT_H
#define HDO_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "error_capture.h"
#include "qvsl_hdo.h"
#include "qvsl_hdo_internal.h"
#include "qvsl_memory.h"
#include "qvsl_xml.h"
#include "watchdog.h"

namespace hdotest {

constexpr qvsl_error_code kInvalidArg = QVSL_HDO_ERROR_INVALID_ARG;
constexpr qvsl_error_code kNoMemory = QVSL_HDO_ERROR_NO_MEMORY;
// Not found has both a warning and an error code, so a test has to name the one it expects.
constexpr qvsl_error_code kNotFound = QVSL_HDO_WARNING_NOT_FOUND;
constexpr qvsl_error_code kNotFoundError = QVSL_HDO_ERROR_NOT_FOUND;
constexpr qvsl_error_code kReadOnly = QVSL_HDO_ERROR_READ_ONLY;
constexpr qvsl_error_code kNotInitialized = QVSL_HDO_ERROR_NOT_INITIALIZED;
constexpr qvsl_error_code kWrongHandle = QVSL_HDO_ERROR_WRONG_HANDLE;
constexpr qvsl_error_code kWrongType = QVSL_HDO_ERROR_WRONG_TYPE;
constexpr qvsl_error_code kLateUpdate = QVSL_HDO_ERROR_LATE_UPDATE;
// These three are written out as numbers, so they do not follow a change of the packages' own
// macros.
constexpr qvsl_error_code kTableInvalidArg = 0x900D0001u;
constexpr qvsl_error_code kTableNotFound = 0x100D0003u;
constexpr qvsl_error_code kXmlSyntax = 0x900C0120u;

using qvsl_test::watchdog;

// Gives back the one reference the owner holds. unique_ptr skips the call for a null pointer, and
// EXPECT reports a failed release without leaving the destructor early.
struct node_release {
    void operator()(hdo_node* node) const { EXPECT_EQ(qvsl_hdo_release(node), 0u); }
};
struct value_release {
    void operator()(hdo_value* value) const { EXPECT_EQ(qvsl_hdo_value_release(value), 0u); }
};
using node_ptr = std::unique_ptr<hdo_node, node_release>;
using value_ptr = std::unique_ptr<hdo_value, value_release>;

// EXPECT is used in these helpers because gtest's ASSERT macros need a function that returns void.
// After a failure the test goes on, possibly with an empty owner.
inline node_ptr make_node() {
    hdo_node* node = nullptr;
    EXPECT_EQ(qvsl_hdo_create(&node), 0u);
    return node_ptr(node);
}

// The owner holds a reference to the child until it goes out of scope, so keeping it changes the
// counts that check_counts adds up.
inline node_ptr child(hdo_node* node, const char* name, uint32_t index = 0) {
    hdo_node* out = nullptr;
    EXPECT_EQ(qvsl_hdo_child_get(node, name, index, &out), 0u) << name << " " << index;
    return node_ptr(out);
}

inline node_ptr from_xml(const std::string& xml, std::string* root_name = nullptr) {
    hdo_node* node = nullptr;
    char* name = nullptr;
    EXPECT_EQ(qvsl_hdo_from_xml(xml.c_str(), &node, &name), 0u) << xml;
    if (root_name != nullptr && name != nullptr) *root_name = name;
    // The name is freed here, after its copy, whether or not the caller wanted it. After a failed
    // parse it may be null, and freeing that must answer 0 too.
    EXPECT_EQ(qvsl_hdo_free_text(name), 0u);
    return node_ptr(node);
}

// A failure becomes part of the answer, "<code N>" followed by whatever text came out, so a
// comparison with the expected XML fails and shows the code.
inline std::string to_xml(hdo_node* node, const char* root = "R", bool prolog = false, bool format = false) {
    char* text = nullptr;
    const qvsl_error_code code = qvsl_hdo_to_xml(node, root, prolog ? 1 : 0, format ? 1 : 0, &text);
    std::string out = text != nullptr ? text : "";
    EXPECT_EQ(qvsl_hdo_free_text(text), 0u);
    if (code != 0) return "<code " + std::to_string(code) + ">" + out;
    return out;
}

// The text of the name's index-th value, "<none>" for none, "<code>" when it
// is missing or not text.
inline std::string value_text(hdo_node* node, const char* name, uint32_t index = 0) {
    hdo_value* value = nullptr;
    const qvsl_error_code code = qvsl_hdo_value_get(node, name, index, &value);
    // No handle was given out, so there is nothing to release on this path.
    if (code != 0) return "<" + std::to_string(code) + ">";
    const char* text = nullptr;
    const qvsl_error_code got = qvsl_hdo_value_get_text(value, &text);
    // The text is copied before the handle is released, because the pointer may not outlive it.
    std::string out = got != 0 ? "<" + std::to_string(got) + ">" : text != nullptr ? text : "<none>";
    EXPECT_EQ(qvsl_hdo_value_release(value), 0u);
    return out;
}

// Each attribute is written as " @name=text"; a null map gives an empty string. Null and empty
// text look the same here, and skip_empty drops both.
inline std::string attributes_of(qvsl_stringmap* map, bool skip_empty = false) {
    std::string out;
    const char* name = nullptr;
    const char* text = nullptr;
    for (uint32_t i = 0; map != nullptr && qvsl_stringmap_get_by_index(map, i, &name, &text) == 0; ++i) {
        if (skip_empty && (text == nullptr || text[0] == '\0')) continue;
        out += std::string(" @") + name + "=" + (text != nullptr ? text : "");
    }
    return out;
}

// Every entry in insertion order, hidden ones marked: "{ @a=1 v:N=text c:N{...} }";
// `skip_empty` leaves out attributes without text.
inline std::string dump(hdo_node* node, bool skip_empty = false) {
    // Reads the node's tables directly and takes no references or handles. A node with the value
    // CODE "0" and a child A with ord "1" gives "{ v:CODE=0 c:A{ @ord=1 } }".
    std::string out = "{" + attributes_of(node->attributes, skip_empty);
    const char* name = nullptr;
    void* pointer = nullptr;
    uint32_t size = 0;
    for (uint32_t i = 0; node->values != nullptr &&
                         qvsl_hashtable_get_by_index(node->values, i, &name, &pointer, &size) == 0;
         ++i) {
        auto* data = static_cast<hdo_value_data*>(pointer);
        out += std::string(" v:") + name + ((data->flags & QVSL_HDO_FLAG_HIDDEN) ? "(h)" : "") + "=";
        if (data->type == QVSL_HDO_VALUE_TEXT) out += data->content != nullptr ? static_cast<const char*>(data->content) : "<none>";
        else out += "<type " + std::to_string(data->type) + ">";
        out += attributes_of(data->attributes, skip_empty);
    }
    for (uint32_t i = 0; node->children != nullptr &&
                         qvsl_hashtable_get_by_index(node->children, i, &name, &pointer, &size) == 0;
         ++i) {
        auto* c = static_cast<hdo_node*>(pointer);
        out += std::string(" c:") + name + ((c->flags & QVSL_HDO_FLAG_HIDDEN) ? "(h)" : "") + dump(c, skip_empty);
    }
    return out + " }";
}

// The sum of the own counts of the node's subtree; `held` counts its nodes
// whose own count is not 0.
inline uint64_t own_counts(hdo_node* node, uint64_t& held) {
    // `held` is added to across the whole recursion, so the outermost caller must start it at 0.
    const uint64_t own = node->own_count.load();
    uint64_t sum = own;
    if (own != 0) ++held;
    void* pointer = nullptr;
    uint32_t size = 0;
    for (uint32_t i = 0; node->children != nullptr &&
                         qvsl_hashtable_get_by_index(node->children, i, nullptr, &pointer, &size) == 0;
         ++i) {
        auto* c = static_cast<hdo_node*>(pointer);
        // The walk also checks the links: every child must point back to this node and share its
        // counter.
        EXPECT_EQ(c->parent, node);
        EXPECT_EQ(c->counter, node->counter);
        sum += own_counts(c, held);
    }
    return sum;
}

// The tree's counter is the number of its nodes that hold references;
// answers the sum of their own counts.
inline uint64_t check_counts(hdo_node* any) {
    // Any node of the tree will do, since the walk starts from the root. With own counts of 1 on
    // the root, 2 on one child and 0 elsewhere, the counter must be 2 and the answer is 3.
    hdo_node* root = any;
    while (root->parent != nullptr) root = root->parent;
    uint64_t held = 0;
    const uint64_t sum = own_counts(root, held);
    // A tree may have no counter; then only the links are checked.
    if (root->counter != nullptr) {
        EXPECT_EQ(root->counter->load(), held);
    }
    return sum;
}

// The node as the element tree the mapping describes, built through the
// public operations and rendered by the XML package: what qvsl_hdo_to_xml
// must write, byte for byte.
inline qvsl_xml_element* as_elements(hdo_node* node, const char* name) {
    // Attributes come first, then all values, then all children, whatever order values and
    // children were added in relative to each other. The caller frees only the outermost element;
    // the appended ones go with their parent.
    qvsl_xml_element* element = qvsl_xml_element_create(name, nullptr);
    const char* key = nullptr;
    const char* text = nullptr;
    for (uint32_t i = 0; qvsl_hdo_attribute_get_by_index(node, i, &key, &text) == 0; ++i) {
        EXPECT_EQ(qvsl_xml_attribute_set(element, key, text), 0u);
    }
    hdo_value* value = nullptr;
    for (uint32_t i = 0; qvsl_hdo_value_get_by_index(node, i, &key, &value) == 0; ++i) {
        uint32_t type = 0;
        EXPECT_EQ(qvsl_hdo_value_get_type(value, &type), 0u);
        qvsl_xml_element* e = nullptr;
        if (type == QVSL_HDO_VALUE_TEXT) {
            EXPECT_EQ(qvsl_hdo_value_get_text(value, &text), 0u);
            e = qvsl_xml_element_create(key, text);
        } else if (type == QVSL_HDO_VALUE_INTEGER) {
            int32_t integer = 0;
            EXPECT_EQ(qvsl_hdo_value_get_integer(value, &integer), 0u);
            // Integers are written as unsigned, so -1 becomes "4294967295".
            e = qvsl_xml_element_create(key, std::to_string(static_cast<uint32_t>(integer)).c_str());
        } else if (type == QVSL_HDO_VALUE_BINARY) {
            const void* data = nullptr;
            uint32_t size = 0;
            EXPECT_EQ(qvsl_hdo_value_get_binary(value, &data, &size), 0u);
            e = qvsl_xml_element_create_data(key, data, size);
        }
        const char* attribute = nullptr;
        for (uint32_t a = 0; e != nullptr && qvsl_hdo_value_attribute_get_by_index(value, a, &attribute, &text) == 0; ++a) {
            EXPECT_EQ(qvsl_xml_attribute_set(e, attribute, text), 0u);
        }
        // A value of any other type leaves no element and is skipped, but its handle is still
        // released below.
        if (e != nullptr) {
            EXPECT_EQ(qvsl_xml_child_append(element, e), 0u);
        }
        EXPECT_EQ(qvsl_hdo_value_release(value), 0u);
    }
    hdo_node* child = nullptr;
    for (uint32_t i = 0; qvsl_hdo_child_get_by_index(node, i, &key, &child) == 0; ++i) {
        EXPECT_EQ(qvsl_xml_child_append(element, as_elements(child, key)), 0u);
        // Each turn receives its own reference to the child; without this release the child's own
        // count would stay raised after the comparison.
        EXPECT_EQ(qvsl_hdo_release(child), 0u);
    }
    return element;
}

// Both ways of writing, for every combination of the two flags: they agree.
inline void expect_written_as_elements(hdo_node* node, const char* root) {
    qvsl_xml_element* element = as_elements(node, root);
    for (int flags = 0; flags < 4; ++flags) {
        // Bit 0 is the prolog and bit 1 the formatting, which the renderer takes as two arguments
        // that are set together here. The values 0 to 3 cover the four combinations, with one
        // element tree rendered each time.
        char* text = qvsl_xml_render(element, flags & 1, flags & 2, flags & 2);
        EXPECT_EQ(to_xml(node, root, (flags & 1) != 0, (flags & 2) != 0), text != nullptr ? text : "<none>");
        EXPECT_EQ(qvsl_xml_free(text), 0u);
    }
    EXPECT_EQ(qvsl_xml_element_free(element), 0u);
}

class HdoTest : public ::testing::Test {
protected:
    // A failed initialization is fatal, so the test body does not run without the package.
    void SetUp() override { ASSERT_EQ(qvsl_hdo_initialize(), 0u); }
    void TearDown() override {
        // Turns off any allocation failure a test left armed, which could otherwise disturb the
        // shutdown. By now the test body's local owners have released their nodes and handles.
        qvsl_memory_fail_after(-1);
        EXPECT_EQ(qvsl_hdo_shutdown(), 0u);
    }
};

}  // namespace hdotest

#endif
