// Lists built straight from item records, without a document: the engine's
// own steps (merge, attach, finalize) driven as the loader drives them.
#ifndef TESTS_LISTS_LISTS_TEST_SUPPORT_H
#define TESTS_LISTS_LISTS_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qvsl_lists.h"
#include "qvsl_lists_engine.h"

namespace lists_test {

// Builds lists in memory from plain item records and reads them back as texts, so that a test can
// compare a whole level or a row of children at once. build makes a list, adds the items in the
// given order and finalizes it, with a list_ptr owning the list throughout. The readers go through
// the engine's lookup calls and turn missing things into marker texts or null. ListsTest
// initializes the engine around each test, and a list_ptr local to a test body is freed before the
// shutdown.
constexpr qvsl_error_code kInvalidArg = 0x90170001u;
constexpr qvsl_error_code kNoMemory = 0x90170002u;
constexpr qvsl_error_code kNotInitialized = 0x90170007u;
constexpr qvsl_error_code kWrongHandle = 0x90170321u;
constexpr qvsl_error_code kFieldNotFound = 0x10170003u;
constexpr qvsl_error_code kNotFound = 0x100D0003u;
constexpr qvsl_error_code kOutOfRange = 0x100D0361u;
constexpr qvsl_error_code kNoRanges = 0x900D0001u;

// One ITEM as a document would give it; unset fields are absent.
struct item {
    item() = default;
    // Arguments can be left off from the end: item(2, "Hard Rock", 1) has the id 2 and the parent
    // 1, with no children, order, master id or range.
    item(uint32_t id_, const char* display_, std::optional<uint32_t> parent_ = {}, std::vector<uint32_t> children_ = {},
         std::optional<uint32_t> ord_ = {}, std::optional<uint32_t> master_ = {},
         std::optional<uint32_t> range_start_ = {}, std::optional<uint32_t> range_end_ = {})
        : id(id_), display(display_), parent(parent_), children(std::move(children_)), ord(ord_), master(master_),
          range_start(range_start_), range_end(range_end_) {}

    uint32_t id = 0;
    // Borrowed, so the text has to stay alive until build is done with it. Null makes an item
    // without a display.
    const char* display = nullptr;
    std::optional<uint32_t> parent;
    std::vector<uint32_t> children;
    std::optional<uint32_t> ord;
    std::optional<uint32_t> master;
    std::optional<uint32_t> range_start;
    std::optional<uint32_t> range_end;
};

struct list_deleter {
    // unique_ptr does not call its deleter for null, so an empty list_ptr frees nothing.
    void operator()(qvsl_list* list) const { qvsl::lists::list_free(list); }
};
using list_ptr = std::unique_ptr<qvsl_list, list_deleter>;

// Loads the items in order and finalizes, with the defaults the loader gives.
inline qvsl_error_code build(const std::vector<item>& items, list_ptr* out) {
    qvsl_list* list = nullptr;
    if (const qvsl_error_code code = qvsl::lists::list_new(nullptr, &list)) return code;
    // Takes ownership at once, so that an early return from a failed add or finalize frees the
    // list.
    list_ptr owner(list);
    for (size_t i = 0; i < items.size(); ++i) {
        const item& it = items[i];
        qvsl::lists::item_fields fields{};
        fields.display = it.display;
        fields.id = it.id;
        // Without a value of its own an item gets its id as master id and its position counted
        // from 1 as order, so the third item gets order 3.
        fields.master_id = it.master.value_or(it.id);
        fields.ord = it.ord.value_or(static_cast<uint32_t>(i + 1));
        // The flag tells an absent value from a real 0; the 0 filled in beside a false flag
        // carries no meaning. The same holds for the range end and the parent.
        fields.has_range_start = it.range_start.has_value();
        fields.range_start = it.range_start.value_or(0);
        fields.has_range_end = it.range_end.has_value();
        fields.range_end = it.range_end.value_or(0);
        fields.has_parent = it.parent.has_value();
        fields.parent_id = it.parent.value_or(0);
        fields.child_ids = it.children;
        if (const qvsl_error_code code = qvsl::lists::list_add_item(list, fields)) return code;
    }
    // The caller's pointer is written only after this step has succeeded, so on a failure it keeps
    // what it held before.
    if (const qvsl_error_code code = qvsl::lists::list_finalize(list)) return code;
    *out = std::move(owner);
    return QVSL_SUCCESS;
}

// For lists that are expected to build: a failure fails the test and gives an empty pointer. A
// test that wants the error code calls the overload above.
inline list_ptr build(const std::vector<item>& items) {
    list_ptr list;
    EXPECT_EQ(build(items, &list), 0u);
    return list;
}

inline std::string display_of(const qvsl_list_element* e) {
    // A missing element and an element without a display give different texts, so a failed
    // comparison shows which it was.
    return e == nullptr ? "<none>" : e->display == nullptr ? "<no display>" : e->display;
}

// A level's elements as "display" texts, in order.
inline std::vector<std::string> level_of(qvsl_list* list, uint32_t level) {
    std::vector<std::string> out;
    uint32_t count = 0;
    // The single text "<no level>" keeps a level the list does not have apart from an existing
    // level without elements, which gives an empty vector.
    if (qvsl_lists_get_element_count(list, level, &count) != 0) return {"<no level>"};
    for (uint32_t i = 0; i < count; ++i) {
        qvsl_list_element* e = nullptr;
        EXPECT_EQ(qvsl_lists_get_element(list, level, i, &e), 0u);
        out.push_back(display_of(e));
    }
    return out;
}

inline std::vector<std::string> children_of(qvsl_list_element* element) {
    std::vector<std::string> out;
    uint32_t count = 0;
    EXPECT_EQ(qvsl_lists_element_get_child_count(element, &count), 0u);
    // Children are counted from 0 in this call.
    for (uint32_t i = 0; i < count; ++i) {
        qvsl_list_element* child = nullptr;
        EXPECT_EQ(qvsl_lists_element_get_child(element, i, &child), 0u);
        out.push_back(display_of(child));
    }
    return out;
}

inline qvsl_list_element* by_id(qvsl_list* list, uint32_t id, uint32_t level = 0) {
    qvsl_list_element* e = nullptr;
    // Each error code becomes null, so a test that needs the reason has to make the call itself.
    return qvsl_lists_get_element_by_id(list, id, level, &e) == 0 ? e : nullptr;
}

class ListsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qvsl_lists_initialize(), 0u); }
    void TearDown() override { EXPECT_EQ(qvsl_lists_shutdown(), 0u); }
};

}  // namespace lists_test

#endif
