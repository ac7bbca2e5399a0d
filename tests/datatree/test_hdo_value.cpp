// Data-tree values: adding, finding, taking and counting, the flags, the
// getters, value attributes and copy on write of shared records.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "hdo_test_support.h"
#include "qvsl_log.h"

namespace {

using namespace hdotest;

class HdoValueTest : public HdoTest {};

// Accepts kNotFound as well as 0. The count starts at 99, so a call that failed to write its
// output shows up against the small numbers the tests expect, even where they expect 0.
uint32_t value_count(hdo_node* node, const char* name = nullptr) {
    uint32_t count = 99;
    const qvsl_error_code code = qvsl_hdo_value_count(node, name, &count);
    EXPECT_TRUE(code == 0 || code == kNotFound) << code;
    return count;
}

// "name=text" of each value by position.
std::vector<std::string> positions(hdo_node* node) {
    std::vector<std::string> out;
    const char* name = nullptr;
    hdo_value* value = nullptr;
    // The loop ends at the first code other than 0, whatever it is, so a failure midway gives a
    // shorter list and shows in the caller's comparison.
    for (uint32_t i = 0; qvsl_hdo_value_get_by_index(node, i, &name, &value) == 0; ++i) {
        const char* text = nullptr;
        EXPECT_EQ(qvsl_hdo_value_get_text(value, &text), 0u);
        // Name and text are copied before the handle is released, so the list does not depend on
        // the record staying alive. A null text reads the same as an empty one here.
        out.push_back(std::string(name) + "=" + (text != nullptr ? text : ""));
        EXPECT_EQ(qvsl_hdo_value_release(value), 0u);
    }
    return out;
}

// A failed ASSERT returns from this helper only; the calling test runs on, with the failure
// recorded.
void add(hdo_node* node, const char* name, const char* text, uint32_t flags = 0) {
    ASSERT_EQ(qvsl_hdo_value_add_text(node, name, text, flags, nullptr), 0u) << name;
}

// Filled by debug_hook, which is a plain function with no context argument. It keeps lines from
// earlier calls, so a test clears it before it installs the hook.
std::vector<std::string> g_debug_lines;

// Formats the message as the log would and stores it as "source|package|level|text". The first
// argument is dropped, and a text longer than 255 characters is cut.
void debug_hook(uint32_t, const char* source, uint32_t package, uint32_t level, const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_debug_lines.push_back(std::string(source) + "|" + std::to_string(package) + "|" + std::to_string(level) + "|" +
                            line);
}

TEST_F(HdoValueTest, NamesRepeatInInsertionOrder) {
    node_ptr n = make_node();
    EXPECT_EQ(value_count(n.get()), 0u);
    EXPECT_EQ(qvsl_hdo_value_get(n.get(), "a", 0, nullptr), kNotFound);
    add(n.get(), "a", "1");
    add(n.get(), "b", "2");
    add(n.get(), "A", "3");
    // Names match whatever their case: "a" with index 1 finds the value added as "A", which still
    // keeps its own spelling in the list below.
    EXPECT_EQ(value_text(n.get(), "a", 1), "3");
    EXPECT_EQ(value_count(n.get(), "a"), 2u);
    EXPECT_EQ(value_count(n.get()), 3u);
    // Index 2 is past the two values of this name. A node that has values answers kTableNotFound,
    // where the empty node above gave kNotFound; value_text returns a failing code in angle
    // brackets.
    EXPECT_EQ(value_text(n.get(), "a", 2), "<" + std::to_string(kTableNotFound) + ">");
    EXPECT_EQ(positions(n.get()), (std::vector<std::string>{"a=1", "b=2", "A=3"}));
    // Without a name, the index counts all values.
    hdo_value* value = nullptr;
    ASSERT_EQ(qvsl_hdo_value_get(n.get(), nullptr, 1, &value), 0u);
    const char* name = nullptr;
    ASSERT_EQ(qvsl_hdo_value_get_name(value, &name), 0u);
    EXPECT_STREQ(name, "b");
    ASSERT_EQ(qvsl_hdo_value_release(value), 0u);
    EXPECT_EQ(qvsl_hdo_value_add_text(n.get(), "", "x", 0, nullptr), kTableInvalidArg);
}

TEST_F(HdoValueTest, HiddenValuesAreFoundByNameOnly) {
    node_ptr n = make_node();
    add(n.get(), "h", "hidden", QVSL_HDO_FLAG_HIDDEN);
    add(n.get(), "v", "visible");
    EXPECT_EQ(value_count(n.get()), 1u);
    EXPECT_EQ(value_count(n.get(), "h"), 1u);
    EXPECT_EQ(positions(n.get()), (std::vector<std::string>{"v=visible"}));
    EXPECT_EQ(value_text(n.get(), "h"), "hidden");
    // A hidden value takes up no position: "h" was added first, yet "v" has index 0 and index 1 is
    // already past the end.
    EXPECT_EQ(qvsl_hdo_value_get_by_index(n.get(), 1, nullptr, nullptr), kNotFound);
    // Taking it keeps the count of all right.
    ASSERT_EQ(qvsl_hdo_value_take(n.get(), "h", 0, nullptr), 0u);
    EXPECT_EQ(n->hidden_values, 0u);
    EXPECT_EQ(value_count(n.get()), 1u);
}

TEST_F(HdoValueTest, ReplaceAndUnique) {
    node_ptr n = make_node();
    add(n.get(), "a", "1");
    add(n.get(), "b", "2");
    add(n.get(), "a", "new", QVSL_HDO_FLAG_REPLACE);
    // The replacement does not take the old place: a=1 goes and a=new is appended behind b=2.
    EXPECT_EQ(positions(n.get()), (std::vector<std::string>{"b=2", "a=new"}));
    add(n.get(), "c", "3", QVSL_HDO_FLAG_REPLACE);  // nothing to replace: appended
    EXPECT_EQ(value_count(n.get()), 3u);

    // A node added with the unique flag refuses a second value of a name
    // added with replace or unique, and takes one added plainly.
    node_ptr parent = make_node();
    node_ptr unique = make_node();
    // The flag is given when the node is added to its parent, but it governs later adds made
    // directly on the node.
    ASSERT_EQ(qvsl_hdo_child_add(parent.get(), "u", unique.get(), QVSL_HDO_FLAG_UNIQUE), 0u);
    add(unique.get(), "a", "1");
    EXPECT_EQ(qvsl_hdo_value_add_text(unique.get(), "a", "2", QVSL_HDO_FLAG_REPLACE, nullptr), kReadOnly);
    EXPECT_EQ(qvsl_hdo_value_add_text(unique.get(), "a", "2", QVSL_HDO_FLAG_UNIQUE, nullptr), kReadOnly);
    // The name "b" is new to this node, so there is no second value to refuse.
    add(unique.get(), "b", "1", QVSL_HDO_FLAG_UNIQUE);
    add(unique.get(), "a", "2");
    EXPECT_EQ(positions(unique.get()), (std::vector<std::string>{"a=1", "b=1", "a=2"}));
}

TEST_F(HdoValueTest, ReadOnlyNodesRefuseValues) {
    node_ptr parent = make_node();
    node_ptr ro = make_node();
    // Must come before the node is added as read-only, since every add after that is refused.
    add(ro.get(), "a", "old");
    ASSERT_EQ(qvsl_hdo_child_add(parent.get(), "ro", ro.get(), QVSL_HDO_FLAG_READONLY), 0u);
    EXPECT_EQ(qvsl_hdo_value_add_text(ro.get(), "b", "x", 0, nullptr), kReadOnly);
    EXPECT_EQ(qvsl_hdo_value_add_empty(ro.get(), "b", 0, nullptr), kReadOnly);
    hdo_value* value = nullptr;
    ASSERT_EQ(qvsl_hdo_value_get(ro.get(), "a", 0, &value), 0u);
    value_ptr held(value);
    // A handle is no way round the flag: the edit is refused just as an add is.
    EXPECT_EQ(qvsl_hdo_value_set_text(value, "new"), kReadOnly);
    EXPECT_EQ(value_text(ro.get(), "a"), "old");
    EXPECT_EQ(qvsl_hdo_value_add(ro.get(), "c", value), kReadOnly);
    EXPECT_EQ(value_count(ro.get()), 1u);
}

TEST_F(HdoValueTest, TypesAndGetters) {
    node_ptr n = make_node();
    hdo_value* value = nullptr;
    ASSERT_EQ(qvsl_hdo_value_add_text(n.get(), "t", nullptr, 0, &value), 0u);
    value_ptr t(value);
    uint32_t type = 9;
    ASSERT_EQ(qvsl_hdo_value_get_type(value, &type), 0u);
    EXPECT_EQ(type, QVSL_HDO_VALUE_TEXT);
    // Preset to something other than null, so the check shows that the getter wrote the null text.
    const char* text = "unchanged";
    ASSERT_EQ(qvsl_hdo_value_get_text(value, &text), 0u);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(value->data->size, 0u);
    int32_t integer = 7;
    EXPECT_EQ(qvsl_hdo_value_get_integer(value, &integer), kWrongType);
    // A getter of the wrong type leaves its output as it was.
    EXPECT_EQ(integer, 7);
    const void* data = nullptr;
    EXPECT_EQ(qvsl_hdo_value_get_binary(value, &data, nullptr), kWrongType);
    void* custom = nullptr;
    EXPECT_EQ(qvsl_hdo_value_get_custom(value, &custom, nullptr), kWrongType);
    ASSERT_EQ(qvsl_hdo_value_set_text(value, "now"), 0u);
    ASSERT_EQ(qvsl_hdo_value_get_text(value, &text), 0u);
    EXPECT_STREQ(text, "now");
    // The size counts the terminator: three characters and one zero byte. A null text has size 0.
    EXPECT_EQ(value->data->size, 4u);

    ASSERT_EQ(qvsl_hdo_value_add_empty(n.get(), "e", 0, &value), 0u);
    value_ptr e(value);
    ASSERT_EQ(qvsl_hdo_value_get_type(value, &type), 0u);
    EXPECT_EQ(type, QVSL_HDO_VALUE_NONE);
    EXPECT_EQ(qvsl_hdo_value_get_text(value, &text), kWrongType);
    // Memory that starts with a word no value handle starts with; the call has to tell it from a
    // handle and return an error.
    uint32_t not_a_value[8] = {0x1234u};
    EXPECT_EQ(qvsl_hdo_value_get_text(reinterpret_cast<hdo_value*>(not_a_value), &text), kWrongHandle);
    EXPECT_EQ(qvsl_hdo_value_release(nullptr), 0u);
}

TEST_F(HdoValueTest, TakeDetachesTheRecord) {
    node_ptr n = make_node();
    add(n.get(), "a", "1");
    add(n.get(), "a", "2");
    EXPECT_EQ(qvsl_hdo_value_take(n.get(), "b", 0, nullptr), kTableNotFound);
    node_ptr empty = make_node();
    // A node without values gives a different code from a node that merely lacks the name, and not
    // the one that getting a value returns.
    EXPECT_EQ(qvsl_hdo_value_take(empty.get(), "a", 0, nullptr), kNotFoundError);
    hdo_value* value = nullptr;
    ASSERT_EQ(qvsl_hdo_value_take(n.get(), "a", 1, &value), 0u);
    value_ptr taken(value);
    // The handle still refers to the node it came from, though that node's table no longer holds
    // the record.
    EXPECT_EQ(value->node, n.get());
    EXPECT_EQ(value->data->references, 1u);  // the handle's only
    ASSERT_EQ(qvsl_hdo_value_set_text(value, "changed in place"), 0u);
    EXPECT_EQ(positions(n.get()), (std::vector<std::string>{"a=1"}));
    ASSERT_EQ(qvsl_hdo_value_take(n.get(), "a", 0, nullptr), 0u);  // freed: nobody holds it
    EXPECT_EQ(value_count(n.get()), 0u);
}

TEST_F(HdoValueTest, SharedRecordsAreCopiedOnWrite) {
    node_ptr source = from_xml("<R><a>1</a><b>2</b><a>3</a></R>");
    hdo_node* copy = nullptr;
    ASSERT_EQ(qvsl_hdo_clone(source.get(), &copy, 1), 0u);
    node_ptr clone(copy);
    hdo_value* value = nullptr;
    ASSERT_EQ(qvsl_hdo_value_get(copy, "a", 0, &value), 0u);
    value_ptr held(value);
    // Still valid after the write below, because the source's table keeps its reference.
    hdo_value_data* shared = value->data;
    EXPECT_EQ(shared->references, 3u);  // two tables and the handle

    g_debug_lines.clear();
    qvsl_log_hook = debug_hook;
    qvsl_log_package_flags[QVSL_PKG_HDO] |= QVSL_LOG_LEVEL_DEBUG;
    // The code is kept and checked only after the flag and hook are reset: an ASSERT that failed
    // in between would leave the test with the hook still installed.
    const qvsl_error_code code = qvsl_hdo_value_set_text(value, "changed");
    qvsl_log_package_flags[QVSL_PKG_HDO] &= ~QVSL_LOG_LEVEL_DEBUG;
    qvsl_log_hook = nullptr;
    ASSERT_EQ(code, 0u);
    EXPECT_EQ(g_debug_lines,
              (std::vector<std::string>{"qvsl_hdo_value|17|8|HDO value refcount=3. Creating new ref value."}));
    EXPECT_NE(value->data, shared);
    // Of the three references, the clone's table and the handle have moved to the new record.
    EXPECT_EQ(shared->references, 1u);  // the source's table alone
    EXPECT_EQ(to_xml(source.get()), "<R><a>1</a><b>2</b><a>3</a></R>");
    // The changed value is now the last of its name in the clone.
    EXPECT_EQ(to_xml(copy), "<R><b>2</b><a>3</a><a>changed</a></R>");
    // Written again through the same handle: its record is its own now.
    ASSERT_EQ(qvsl_hdo_value_set_text(value, "again"), 0u);
    EXPECT_EQ(to_xml(copy), "<R><b>2</b><a>3</a><a>again</a></R>");
}

TEST_F(HdoValueTest, AddingARecordSharesIt) {
    node_ptr n1 = make_node();
    node_ptr n2 = make_node();
    hdo_value* value = nullptr;
    ASSERT_EQ(qvsl_hdo_value_add_text(n1.get(), "a", "shared", QVSL_HDO_FLAG_HIDDEN, &value), 0u);
    value_ptr held(value);
    ASSERT_EQ(qvsl_hdo_value_add(n2.get(), "other", value), 0u);
    EXPECT_EQ(value->data->references, 3u);
    // The record's own flags act as insert flags: it is hidden in n2 too.
    EXPECT_EQ(value_count(n2.get()), 0u);
    // The entry in n2 goes by the name given to the add, not by the "a" under which the record was
    // first added.
    EXPECT_EQ(value_text(n2.get(), "other"), "shared");
    EXPECT_EQ(qvsl_hdo_value_add(n2.get(), "", value), kTableInvalidArg);
    EXPECT_EQ(qvsl_hdo_value_add(nullptr, "x", value), kInvalidArg);
}

TEST_F(HdoValueTest, ALateUpdateIsRefused) {
    // A taken record that others still share cannot be copied into a node
    // that no longer holds it.
    node_ptr n = make_node();
    node_ptr others = make_node();
    add(n.get(), "a", "1");
    hdo_value* value = nullptr;
    ASSERT_EQ(qvsl_hdo_value_take(n.get(), "a", 0, &value), 0u);
    value_ptr taken(value);
    ASSERT_EQ(qvsl_hdo_value_add(others.get(), "a", value), 0u);
    ASSERT_EQ(qvsl_hdo_value_add(others.get(), "b", value), 0u);
    // The take leaves one reference and the two adds make three, so the edit needs a copy, and the
    // copy needs an entry in n to replace.
    EXPECT_EQ(qvsl_hdo_value_set_text(value, "late"), kLateUpdate);
    EXPECT_EQ(value_text(others.get(), "a"), "1");
}

TEST_F(HdoValueTest, ARecordTakenAndAddedElsewhereIsNotEditedInPlace) {
    // The handle's node no longer holds the record, the other node does:
    // its text is the other node's, and the edit finds nothing to copy into.
    node_ptr n = make_node();
    node_ptr other = make_node();
    add(n.get(), "x", "1");
    hdo_value* value = nullptr;
    ASSERT_EQ(qvsl_hdo_value_take(n.get(), "x", 0, &value), 0u);
    value_ptr taken(value);
    ASSERT_EQ(qvsl_hdo_value_add(other.get(), "x", value), 0u);
    // The count alone cannot decide: a value still in its own node and held by one handle also has
    // 2 references, and that one is changed in place. What differs is whether the handle's node
    // holds the record.
    EXPECT_EQ(value->data->references, 2u);  // the other table and the handle
    EXPECT_EQ(qvsl_hdo_value_set_text(value, "edited"), kLateUpdate);
    EXPECT_EQ(to_xml(other.get()), "<R><x>1</x></R>");
    EXPECT_EQ(to_xml(n.get()), "<R/>");
}

TEST_F(HdoValueTest, ValueAttributes) {
    node_ptr n = make_node();
    hdo_value* value = nullptr;
    ASSERT_EQ(qvsl_hdo_value_add_text(n.get(), "a", "x", 0, &value), 0u);
    value_ptr held(value);
    uint32_t count = 9;
    ASSERT_EQ(qvsl_hdo_value_attribute_count(value, &count), 0u);
    EXPECT_EQ(count, 0u);
    const char* text = nullptr;
    const char* name = nullptr;
    EXPECT_EQ(qvsl_hdo_value_attribute_get(value, "k", &text), kNotFound);
    ASSERT_EQ(qvsl_hdo_value_attribute_set(value, "k", "1"), 0u);
    ASSERT_EQ(qvsl_hdo_value_attribute_set(value, "j", "2"), 0u);
    // Matches "k" whatever the case. The first spelling stays, but the attribute moves to the end:
    // k, j becomes j, k.
    ASSERT_EQ(qvsl_hdo_value_attribute_set(value, "K", "3"), 0u);  // a two-way share may change it
    ASSERT_EQ(qvsl_hdo_value_attribute_get_by_index(value, 1, &name, &text), 0u);
    EXPECT_STREQ(name, "k");
    EXPECT_STREQ(text, "3");
    EXPECT_EQ(qvsl_hdo_value_attribute_get_by_index(value, 2, &name, &text), kNotFound);

    // Shared further, existing attributes stay as others see them.
    node_ptr other = make_node();
    ASSERT_EQ(qvsl_hdo_value_add(other.get(), "a", value), 0u);
    // Now three references: two tables and the handle.
    EXPECT_EQ(qvsl_hdo_value_attribute_set(value, "k", "4"), kReadOnly);
    // A new name is still accepted, and it goes into the shared record, so the other node sees it
    // too.
    ASSERT_EQ(qvsl_hdo_value_attribute_set(value, "new", "5"), 0u);
    ASSERT_EQ(qvsl_hdo_value_attribute_get(value, "k", &text), 0u);
    EXPECT_STREQ(text, "3");
    // Copy on write carries the attributes over.
    ASSERT_EQ(qvsl_hdo_value_set_text(value, "y"), 0u);
    EXPECT_EQ(to_xml(n.get()), "<R><a j=\"2\" k=\"3\" new=\"5\">y</a></R>");
    // The text stays "x" because the write gave n a record of its own, while new="5" is here
    // because it was set before the two parted.
    EXPECT_EQ(to_xml(other.get()), "<R><a j=\"2\" k=\"3\" new=\"5\">x</a></R>");
}

}  // namespace
