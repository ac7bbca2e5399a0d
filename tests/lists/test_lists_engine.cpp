// The lists engine over items given directly: levels, parents and children,
// merged placeholders, the own-master rules, find by id and by range, the
// getters, and the hostile shapes a document can take.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "error_capture.h"
#include "lists_test_support.h"
#include "qvsl_lists_sort.h"
#include "qvsl_memory.h"

namespace {

using namespace lists_test;

class ListsEngine : public ListsTest {};

TEST_F(ListsEngine, ParentsGiveLevelsAndOrdOrdersThem) {
    auto list = build({{1, "Rock"}, {2, "Hard Rock", 1}, {3, "Soft Rock", 1, {}, 1}});
    uint32_t levels = 0;
    ASSERT_EQ(qvsl_lists_get_level_count(list.get(), &levels), 0u);
    EXPECT_EQ(levels, 2u);
    EXPECT_EQ(level_of(list.get(), 1), (std::vector<std::string>{"Rock"}));
    EXPECT_EQ(level_of(list.get(), 2), (std::vector<std::string>{"Soft Rock", "Hard Rock"}));
    qvsl_list_element* hard = by_id(list.get(), 2);
    qvsl_list_element* parent = nullptr;
    ASSERT_EQ(qvsl_lists_element_get_parent(hard, &parent), 0u);
    EXPECT_EQ(display_of(parent), "Rock");
    EXPECT_EQ(children_of(parent), (std::vector<std::string>{"Soft Rock", "Hard Rock"}));
    uint32_t value = 0;
    ASSERT_EQ(qvsl_lists_element_get_level(hard, &value), 0u);
    EXPECT_EQ(value, 2u);
    // Without an ord of its own an item is ordered by its place; without a
    // master id it is submitted under its own id.
    EXPECT_EQ(hard->ord, 2u);
    ASSERT_EQ(qvsl_lists_element_get_id_for_submit(hard, &value), 0u);
    EXPECT_EQ(value, 2u);
}

// A child listed before its parent is attached to a placeholder that the
// parent's item completes; the element standing after each merge (never the
// freed record) is what the parent lists.
TEST_F(ListsEngine, ChildBeforeParentAttachesTheMergedElement) {
    auto list = build({{1, "A", 10}, {10, "X", 20}, {20, "Y"}});
    qvsl_list_element* y = by_id(list.get(), 20);
    qvsl_list_element* x = by_id(list.get(), 10);
    qvsl_list_element* a = by_id(list.get(), 1);
    ASSERT_NE(y, nullptr);
    EXPECT_EQ(children_of(y), (std::vector<std::string>{"X"}));
    EXPECT_EQ(children_of(x), (std::vector<std::string>{"A"}));
    EXPECT_EQ(a->parent, x);
    EXPECT_EQ(x->parent, y);
    EXPECT_EQ(x->ord, 2u);  // the completing item's fields fill the placeholder
    EXPECT_EQ(x->master_id, 10u);
    EXPECT_EQ(level_of(list.get(), 1), (std::vector<std::string>{"Y"}));
    // Levels come from the parent at the moment of attaching.
    EXPECT_EQ(level_of(list.get(), 2), (std::vector<std::string>{"A", "X"}));
}

TEST_F(ListsEngine, AnElementIsNeverItsOwnChild) {
    auto list = build({{8, "Eight", std::nullopt, {7}}, {7, "Seven", std::nullopt, {7, 9}}, {6, "Six", 6, {6}}});
    qvsl_list_element* seven = by_id(list.get(), 7);
    ASSERT_NE(seven, nullptr);
    EXPECT_EQ(display_of(seven->parent), "Eight");
    for (uint32_t id : {6u, 7u, 8u}) {
        qvsl_list_element* e = by_id(list.get(), id);
        ASSERT_NE(e, nullptr);
        EXPECT_NE(e->parent, e) << id;
        for (qvsl_list_element* child : e->children.view()) EXPECT_NE(child, e) << id;
    }
    // Seven names its own id among its children, which marks it: its one
    // child without children leaves its children, and 9, which has no item,
    // stands for Seven under its own id for submit.
    EXPECT_EQ(seven->own_master, 1u);
    EXPECT_EQ(children_of(seven), std::vector<std::string>{});
    qvsl_list_element* nine = by_id(list.get(), 9);
    ASSERT_NE(nine, nullptr);
    EXPECT_EQ(nine->id, 7u);
    EXPECT_EQ(nine->master_id, 9u);
    // A parent id equal to its own id is no parent.
    qvsl_list_element* six = by_id(list.get(), 6);
    EXPECT_EQ(six->parent, nullptr);
    EXPECT_EQ(six->own_master, 1u);
    qvsl_list_element* none = nullptr;
    EXPECT_EQ(qvsl_lists_element_get_child(six, 0, &none), kFieldNotFound);
}

// Attachments that would close a loop are refused, whichever way the
// document names the links; every climb ends.
TEST_F(ListsEngine, LoopsOfParentsAndChildrenAreRefused) {
    const std::vector<std::vector<item>> documents = {
        {{1, "One", 2}, {2, "Two", 1}},
        {{1, "One", std::nullopt, {2}}, {2, "Two", std::nullopt, {1}}},
        {{1, "One", 3}, {2, "Two", 1}, {3, "Three", 2}},
        {{1, "One", 2, {2}}, {2, "Two", std::nullopt, {1}}},
        {{2, "Two", std::nullopt, {1}}, {1, "One", std::nullopt, {2}}},
    };
    for (size_t d = 0; d < documents.size(); ++d) {
        SCOPED_TRACE("document " + std::to_string(d));
        auto list = build(documents[d]);
        for (qvsl_list_element* e : list->by_id.view()) {
            size_t steps = 0;
            for (const qvsl_list_element* up = e->parent; up != nullptr; up = up->parent)
                ASSERT_LE(++steps, documents[d].size()) << "a parent loop";
        }
        uint32_t top = 0;
        ASSERT_EQ(qvsl_lists_get_element_count(list.get(), 1, &top), 0u);
        EXPECT_GE(top, 1u);
        for (uint32_t id = 1; id <= documents[d].size(); ++id) EXPECT_NE(by_id(list.get(), id, 1), nullptr) << id;
    }
}

TEST_F(ListsEngine, GrandchildFirstKeepsTheLevelsOfAttachment) {
    auto list = build({{3, "C", 2}, {2, "B", 1}, {1, "A"}});
    qvsl_list_element* c = by_id(list.get(), 3);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(display_of(c->parent), "B");
    EXPECT_EQ(display_of(c->parent->parent), "A");
    EXPECT_EQ(level_of(list.get(), 1), (std::vector<std::string>{"A"}));
    EXPECT_EQ(level_of(list.get(), 2), (std::vector<std::string>{"C", "B"}));
    EXPECT_EQ(display_of(by_id(list.get(), 3, 1)), "A");
}

TEST_F(ListsEngine, IdsFarApartStillOrder) {
    auto list = build({{0x80000001u, "high"},
                       {1, "low"},
                       {0x80000002u, "higher"},
                       {0xFFFFFFFFu, "max"},
                       {5, "five"},
                       {0x7FFFFFFFu, "mid"}});
    const std::pair<uint32_t, const char*> expected[] = {{0x80000001u, "high"}, {1, "low"},
                                                          {0x80000002u, "higher"}, {0xFFFFFFFFu, "max"},
                                                          {5, "five"}, {0x7FFFFFFFu, "mid"}};
    for (const auto& [id, display] : expected) EXPECT_EQ(display_of(by_id(list.get(), id)), display) << id;
    for (uint32_t i = 1; i < list->by_id.count; ++i) EXPECT_LT(list->by_id.items[i - 1]->id, list->by_id.items[i]->id);
}

TEST_F(ListsEngine, ManyIdsAreEachFoundAndTheirNeighboursAreNot) {
    // Ids that differ only in their high bits, and the largest: every one is
    // found under itself, and an id between them is none, however the
    // table's slots crowd.
    constexpr uint32_t kCount = 1500;
    std::vector<std::string> names;
    for (uint32_t i = 1; i <= kCount; ++i) names.push_back("e" + std::to_string(i));
    std::vector<item> items;
    for (uint32_t i = 1; i <= kCount; ++i) items.emplace_back(i << 20, names[i - 1].c_str());
    items.emplace_back(0xFFFFFFFFu, "max");
    auto list = build(items);
    ASSERT_NE(list, nullptr);
    for (uint32_t i = 1; i <= kCount; ++i) {
        EXPECT_EQ(display_of(by_id(list.get(), i << 20)), names[i - 1]) << i;
        qvsl_list_element* e = nullptr;
        EXPECT_EQ(qvsl_lists_get_element_by_id(list.get(), (i << 20) + 1, 0, &e), kNotFound) << i;
    }
    EXPECT_EQ(display_of(by_id(list.get(), 0xFFFFFFFFu)), "max");
    qvsl_list_element* e = nullptr;
    EXPECT_EQ(qvsl_lists_get_element_by_id(list.get(), 0xFFFFFFFEu, 0, &e), kNotFound);
}

TEST_F(ListsEngine, ChildIdsWithoutItemsStandForTheirParent) {
    auto list = build({{10, "Jazz", std::nullopt, {100, 101}}, {20, "Blues"}});
    EXPECT_EQ(level_of(list.get(), 1), (std::vector<std::string>{"Jazz", "Blues"}));
    uint32_t levels = 0;
    ASSERT_EQ(qvsl_lists_get_level_count(list.get(), &levels), 0u);
    EXPECT_EQ(levels, 1u);
    for (uint32_t child : {100u, 101u}) {
        qvsl_list_element* e = by_id(list.get(), child);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(display_of(e), "Jazz");
        EXPECT_EQ(e->id, 10u);
        EXPECT_EQ(e->master_id, child);
        EXPECT_EQ(e->level, 1u);
        EXPECT_EQ(e->parent, nullptr);
    }
    qvsl_list_element* jazz = by_id(list.get(), 10);
    EXPECT_EQ(jazz->master_id, 10u);
    EXPECT_EQ(children_of(jazz), (std::vector<std::string>{"Jazz", "Jazz"}));
    const char* display = nullptr;
    ASSERT_EQ(qvsl_lists_get_display_by_id(list.get(), 101, 0, &display), 0u);
    EXPECT_STREQ(display, "Jazz");
}

TEST_F(ListsEngine, FindByIdAtALevel) {
    auto list = build({{1, "Rock"}, {2, "Hard Rock", 1}, {3, "Metal", 2}, {50, "Top", std::nullopt, {}, {}, 60},
                       {51, "Sub", 50, {}, {}, 60}});
    struct probe {
        uint32_t id, level;
        const char* expected;
    };
    const probe probes[] = {
        {3, 0, "Metal"},  {3, 3, "Metal"}, {3, 2, "Hard Rock"}, {3, 1, "Rock"}, {1, 3, "Rock"},
        {2, 9, "Hard Rock"},
        // Master id 60 is shared by Top (level 1) and Sub (level 2).
        {60, 0, "Top"},   {60, 1, "Top"},  {60, 2, "Sub"},      {60, 5, "Sub"}, {51, 1, "Top"},
    };
    for (const probe& p : probes) EXPECT_EQ(display_of(by_id(list.get(), p.id, p.level)), p.expected) << p.id << "@" << p.level;
    qvsl_list_element* e = nullptr;
    EXPECT_EQ(qvsl_lists_get_element_by_id(list.get(), 999, 0, &e), kNotFound);
    const char* display = nullptr;
    EXPECT_EQ(qvsl_lists_get_display_by_id(list.get(), 999, 1, &display), kNotFound);
    qvsl_test::error_capture errors({QVSL_PKG_LISTS});
    EXPECT_EQ(qvsl_lists_get_display_by_id(list.get(), 0, 1, &display), kInvalidArg);
    EXPECT_EQ(qvsl_lists_get_element_by_id(list.get(), 1, 0, nullptr), kInvalidArg);
    EXPECT_EQ(errors.codes(), (std::vector<qvsl_error_code>{kInvalidArg, kInvalidArg}));
}

// An own-master element keeps only the children that have children of their
// own, and each element is entered in its level once.
TEST_F(ListsEngine, OwnMasterChildrenAndLevelsOnce) {
    auto list = build({{1, "One", std::nullopt, {1, 2}}, {2, "Two", 1, {3}}, {3, "Three", 2}});
    EXPECT_EQ(level_of(list.get(), 1), (std::vector<std::string>{"One"}));
    EXPECT_EQ(level_of(list.get(), 2), (std::vector<std::string>{"Two"}));
    EXPECT_EQ(level_of(list.get(), 3), (std::vector<std::string>{"Three"}));
    qvsl_list_element* one = by_id(list.get(), 1);
    qvsl_list_element* two = by_id(list.get(), 2);
    EXPECT_EQ(one->own_master, 0u);  // cleared by a child with children
    EXPECT_EQ(children_of(one), (std::vector<std::string>{"Two"}));
    uint32_t count = 9;
    ASSERT_EQ(qvsl_lists_element_get_child_count(two, &count), 0u);
    EXPECT_EQ(count, 0u);  // its only child had none and left
    EXPECT_EQ(display_of(by_id(list.get(), 3)->parent), "Two");
}

TEST_F(ListsEngine, EqualOrdsKeepCreationOrder) {
    auto list = build({{1, "Root"}, {3, "Three", 1, {}, 5}, {2, "Two", 1, {}, 5}, {4, "Four", 1, {}, 4},
                       {5, "Five", std::nullopt, {}, 1}});
    EXPECT_EQ(children_of(by_id(list.get(), 1)), (std::vector<std::string>{"Four", "Three", "Two"}));
    EXPECT_EQ(level_of(list.get(), 2), (std::vector<std::string>{"Four", "Three", "Two"}));
    EXPECT_EQ(level_of(list.get(), 1), (std::vector<std::string>{"Root", "Five"}));
}

// Ords with many ties and the extremes of their range, ids and master ids
// scattered over the whole range: every order is the stable one by its field
// over creation, whether the list is small, mid-sized or large (the sizes
// take the sorts' different paths).
class ListsEngineOrders : public ListsEngine, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(ListsEngineOrders, EveryOrderIsStableByItsField) {
    const uint32_t count = GetParam();
    std::mt19937 random(count);
    constexpr uint32_t kOrds[] = {1, 2, 3, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    std::vector<std::string> names(count);
    std::vector<item> items = {{1, "Root"}};
    std::vector<uint32_t> ids;
    for (uint32_t i = 1; i < count; ++i) {
        names[i] = std::to_string(i);
        const uint32_t ord = random() % 3 == 0 ? kOrds[random() % std::size(kOrds)] : random() % 8;
        const uint32_t id = (random() | 2u) & ~1u;  // even, never the root's 1
        if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
        ids.push_back(id);
        items.push_back({id, names[i].c_str(), 1, {}, ord, random() % 16 + 1});
    }
    auto list = build(items);
    ASSERT_NE(list, nullptr);

    std::vector<const item*> by_ord;
    for (size_t i = 1; i < items.size(); ++i) by_ord.push_back(&items[i]);
    std::stable_sort(by_ord.begin(), by_ord.end(), [](const item* a, const item* b) { return *a->ord < *b->ord; });
    std::vector<std::string> expected;
    for (const item* it : by_ord) expected.push_back(it->display);
    EXPECT_EQ(level_of(list.get(), 2), expected);
    EXPECT_EQ(children_of(by_id(list.get(), 1)), expected);

    for (uint32_t i = 1; i < list->by_id.count; ++i) EXPECT_LT(list->by_id.items[i - 1]->id, list->by_id.items[i]->id);
    for (uint32_t i = 1; i < list->by_master.count; ++i) {
        const qvsl_list_element* a = list->by_master.items[i - 1];
        const qvsl_list_element* b = list->by_master.items[i];
        EXPECT_TRUE(a->master_id < b->master_id || (a->master_id == b->master_id && a->sequence < b->sequence)) << i;
    }
}

// Below the size where a list sorts by keys, between it and the size where
// keys go byte by byte, and above.
INSTANTIATE_TEST_SUITE_P(Sizes, ListsEngineOrders, ::testing::Values(12u, 200u, 3000u));

TEST_F(ListsEngine, ChildIdsListedTwiceGiveOneChild) {
    auto list = build({{1, "Root", std::nullopt, {2, 2, 3}}, {2, "Two", 1}, {3, "Three", 1}});
    EXPECT_EQ(children_of(by_id(list.get(), 1)), (std::vector<std::string>{"Two", "Three"}));
}

// A child id repeated more often than the list has elements: the children
// before they are made unique outnumber the list (the sorts' room is sized
// from it), whichever sort takes them.
TEST_F(ListsEngine, ChildIdsRepeatedBeyondTheListSizeGiveOneChild) {
    constexpr uint32_t kElements = 70;
    for (const uint32_t repeats : {100u, 300u}) {
        std::vector<uint32_t> children(repeats, 3);
        children.push_back(2);
        std::vector<item> items = {{1, "Root", std::nullopt, children}, {2, "Two", 1}, {3, "Three", 1}};
        for (uint32_t id = 4; id <= kElements; ++id) items.push_back({id, "Other"});
        auto list = build(items);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(children_of(by_id(list.get(), 1)), (std::vector<std::string>{"Two", "Three"})) << repeats;
    }
}

TEST_F(ListsEngine, MergeFillsOnlyEmptyFields) {
    auto list = build({{2, "Child", 1}, {1, "Parent", std::nullopt, {}, 9, 77}, {5, "First", std::nullopt, {}, 3},
                       {5, "Second", std::nullopt, {}, 4, 6}});
    qvsl_list_element* parent = by_id(list.get(), 1);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(display_of(parent), "Parent");
    EXPECT_EQ(parent->ord, 9u);
    EXPECT_EQ(parent->master_id, 77u);
    qvsl_list_element* five = by_id(list.get(), 5);
    EXPECT_EQ(display_of(five), "First");
    EXPECT_EQ(five->ord, 3u);
    EXPECT_EQ(five->master_id, 5u);
    EXPECT_EQ(list->by_id.count, 3u);
}

TEST_F(ListsEngine, FindByRange) {
    auto list = build({{1, "Low", std::nullopt, {1}, {}, {}, 0, 10},
                       {2, "Mid", std::nullopt, {2}, {}, {}, 11, 50},
                       {3, "High", std::nullopt, {3}, {}, {}, 51, 100},
                       {4, "Unmarked", std::nullopt, {}, {}, {}, 101, 200},
                       {5, "Inner", 3, {5}, {}, {}, 60, 70}});
    struct probe {
        uint32_t value, level;
        const char* expected;  // nullptr: not found
    };
    const probe probes[] = {{0, 1, "Low"},   {5, 1, "Low"},  {10, 1, "Low"},   {11, 1, "Mid"},
                            {50, 1, "Mid"},  {51, 1, "High"}, {100, 1, "High"}, {150, 1, nullptr},
                            {1000, 1, nullptr}, {65, 2, "Inner"}, {65, 1, "High"}};
    for (const probe& p : probes) {
        const char* display = nullptr;
        const qvsl_error_code code = qvsl_lists_get_display_by_range(list.get(), p.value, p.level, &display);
        if (p.expected == nullptr) {
            EXPECT_EQ(code, kNotFound) << p.value;
        } else {
            ASSERT_EQ(code, 0u) << p.value;
            EXPECT_STREQ(display, p.expected) << p.value;
        }
    }
    const char* display = nullptr;
    EXPECT_EQ(qvsl_lists_get_display_by_range(list.get(), 5, 0, &display), kInvalidArg);
    auto plain = build({{1, "One"}});
    EXPECT_EQ(qvsl_lists_get_display_by_range(plain.get(), 5, 1, &display), kNoRanges);
}

TEST_F(ListsEngine, GettersAnswerTheirCodes) {
    auto list = build({{1, "One"}, {2, "Two", 1}});
    qvsl_test::error_capture errors({QVSL_PKG_LISTS});
    uint32_t count = 0;
    qvsl_list_element* e = nullptr;
    EXPECT_EQ(qvsl_lists_get_level_count(nullptr, &count), kInvalidArg);
    EXPECT_EQ(qvsl_lists_get_level_count(list.get(), nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_lists_get_element_count(list.get(), 0, &count), kInvalidArg);
    EXPECT_EQ(qvsl_lists_get_element_count(list.get(), 3, &count), kOutOfRange);
    EXPECT_EQ(qvsl_lists_get_element(list.get(), 2, 1, &e), kOutOfRange);
    EXPECT_EQ(qvsl_lists_get_element(list.get(), 3, 0, &e), kOutOfRange);
    EXPECT_EQ(qvsl_lists_get_element(list.get(), 0, 0, &e), kInvalidArg);
    ASSERT_EQ(qvsl_lists_get_element(list.get(), 2, 0, &e), 0u);
    qvsl_list_element* one = e->parent;
    EXPECT_EQ(qvsl_lists_element_get_parent(one, &e), kFieldNotFound);
    EXPECT_EQ(qvsl_lists_element_get_child(one, 1, &e), kOutOfRange);
    const char* text = nullptr;
    EXPECT_EQ(qvsl_lists_get_type(list.get(), &text), kFieldNotFound);
    EXPECT_EQ(qvsl_lists_get_language(list.get(), &text), kFieldNotFound);
    EXPECT_EQ(qvsl_lists_get_region(list.get(), &text), kFieldNotFound);
    EXPECT_EQ(qvsl_lists_get_descriptor(list.get(), &text), kFieldNotFound);

    // Wrong magic, for lists and elements alike.
    qvsl_list_element fake_element{};
    qvsl_list fake_list{};
    EXPECT_EQ(qvsl_lists_element_get_display(&fake_element, &text), kWrongHandle);
    EXPECT_EQ(qvsl_lists_element_get_id(nullptr, &count), kInvalidArg);
    EXPECT_EQ(qvsl_lists_get_level_count(&fake_list, &count), kWrongHandle);
    EXPECT_EQ(qvsl_lists_element_get_child_count(one, nullptr), kInvalidArg);
    // Warnings are answered, never reported.
    for (qvsl_error_code code : errors.codes()) EXPECT_TRUE(QVSL_IS_ERROR(code));
    EXPECT_EQ(errors.codes().size(), 8u);
}

TEST(ListsEnginePackage, EveryOperationNeedsThePackage) {
    ASSERT_EQ(qvsl_lists_init_count(), 0u);
    qvsl_list fake_list{};
    fake_list.magic = qvsl::lists::kListMagic;
    uint32_t count = 0;
    const char* text = nullptr;
    EXPECT_EQ(qvsl_lists_get_level_count(&fake_list, &count), kNotInitialized);
    EXPECT_EQ(qvsl_lists_get_display_by_id(&fake_list, 1, 0, &text), kNotInitialized);
    EXPECT_EQ(qvsl_lists_element_get_id(nullptr, &count), kNotInitialized);
}

// Documents in id order, in reverse order and with descending ranges: the
// forced sorts of finalize and the load index take them in their stride.
TEST_F(ListsEngine, LargeSortedAndReversedDocuments) {
    constexpr uint32_t kItems = 50000;  // large enough that a quadratic step would show as a hang
    for (bool descending : {false, true}) {
        std::vector<item> items(kItems);
        for (uint32_t i = 0; i < kItems; ++i) {
            const uint32_t id = descending ? kItems - i : i + 1;
            items[i] = {id, "x", id > 1 ? std::optional<uint32_t>(id / 2) : std::nullopt, {id}, {}, {}, id * 10,
                        id * 10 + 9};
        }
        auto list = build(items);
        for (uint32_t id : {1u, 2u, kItems / 2, kItems}) EXPECT_NE(by_id(list.get(), id), nullptr) << id;
        // Only marked elements without children are ranges (the inner ones
        // lose their mark to their children).
        for (uint32_t id : {kItems / 2 + 1, kItems - 1, kItems}) {
            const char* display = nullptr;
            EXPECT_EQ(qvsl_lists_get_display_by_range(list.get(), id * 10 + 5, 99, &display), 0u) << id;
        }
    }
}

TEST_F(ListsEngine, ADeepChainBuildsAndClimbs) {
    constexpr uint32_t kDepth = 20000;
    std::vector<item> items;
    for (uint32_t id = 1; id <= kDepth; ++id) items.push_back({id, "x", id > 1 ? std::optional<uint32_t>(id - 1) : std::nullopt});
    auto list = build(items);
    uint32_t levels = 0;
    ASSERT_EQ(qvsl_lists_get_level_count(list.get(), &levels), 0u);
    EXPECT_EQ(levels, kDepth);
    EXPECT_EQ(by_id(list.get(), kDepth, 1), by_id(list.get(), 1));
}

// Every allocation failing in turn: the build fails with the no-memory code
// and leaves nothing behind (the leak check of the sanitizer build), or it
// succeeds once there is memory enough.
TEST_F(ListsEngine, OutOfMemoryAtEveryAllocation) {
    const std::vector<item> items = {{3, "C", 2, {30, 31}}, {2, "B", 1, {2}, {}, {}, 5, 9}, {1, "A", std::nullopt, {1, 2}},
                                     {4, "D", 1}};
    bool built = false;
    for (int32_t budget = 0; budget < 200 && !built; ++budget) {
        qvsl_memory_fail_after(budget);
        list_ptr list;
        const qvsl_error_code code = build(items, &list);
        qvsl_memory_fail_after(-1);
        if (code == 0) {
            built = true;
            EXPECT_EQ(level_of(list.get(), 1), (std::vector<std::string>{"A"}));
        } else {
            EXPECT_EQ(code, kNoMemory) << budget;
        }
    }
    EXPECT_TRUE(built);
}

// ---- The sort -------------------------------------------------------------------

int32_t three_way(int a, int b) { return (a > b) - (a < b); }

TEST(ListsSort, AgreesWithTheStandardSortOnHardShapes) {
    std::mt19937 random(12345);
    constexpr size_t kCount = 5000;
    std::vector<std::vector<int>> shapes;
    std::vector<int> v(kCount);
    std::iota(v.begin(), v.end(), 0);
    shapes.push_back(v);                                       // sorted
    shapes.emplace_back(v.rbegin(), v.rend());                 // reversed
    for (size_t i = 0; i < kCount; ++i) v[i] = static_cast<int>(i < kCount / 2 ? i : kCount - i);
    shapes.push_back(v);                                       // organ pipe
    for (size_t i = 0; i < kCount; ++i) v[i] = static_cast<int>(i % 7);
    shapes.push_back(v);                                       // few values
    shapes.push_back(std::vector<int>(kCount, 42));            // all equal
    for (size_t i = 0; i < kCount; ++i) v[i] = static_cast<int>(random() % 1000);
    shapes.push_back(v);                                       // random
    std::iota(v.begin(), v.end(), 0);
    std::swap(v[10], v[4000]);
    shapes.push_back(v);                                       // sorted but for one pair
    for (auto& shape : shapes) {
        std::vector<int> expected = shape;
        std::sort(expected.begin(), expected.end());
        size_t comparisons = 0;
        qvsl::lists::sort_by(shape.data(), shape.size(), [&](int a, int b) {
            ++comparisons;
            return three_way(a, b);
        });
        EXPECT_EQ(shape, expected);
        EXPECT_LT(comparisons, 40 * kCount) << "n log n comparisons at most";  // log2(5000) is about 12.3
    }
}

// An order that contradicts itself (as the range order does for nested
// ranges) may give any permutation, but never a read past the array.
TEST(ListsSort, AnInconsistentOrderStaysInBounds) {
    std::mt19937 random(99);
    for (size_t n : {2u, 3u, 17u, 100u, 4000u}) {
        std::vector<int> v(n);
        std::iota(v.begin(), v.end(), 0);
        qvsl::lists::sort_by(v.data(), v.size(), [&](int, int) { return static_cast<int32_t>(random() % 3) - 1; });
        std::vector<int> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int> all(n);
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(sorted, all) << "a permutation of the input";
    }
}

}  // namespace
