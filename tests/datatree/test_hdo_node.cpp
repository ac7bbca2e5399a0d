// Data-tree nodes: shared counters, children and their flags, detaching,
// attributes.
#include <string>
#include <vector>

#include "hdo_test_support.h"

namespace {

using namespace hdotest;

class HdoNodeTest : public HdoTest {};

// Walks the indexes from 0 and stops at the first call that doesn't return 0. Hidden children have
// no index, so they never show up here. Each name is copied into a string, so the list stays valid
// when the tree changes afterwards.
std::vector<std::string> visible_names(hdo_node* node) {
    std::vector<std::string> names;
    const char* name = nullptr;
    for (uint32_t i = 0; qvsl_hdo_child_get_by_index(node, i, &name, nullptr) == 0; ++i) names.push_back(name);
    return names;
}

// Counts the visible children when no name is given, and with a name also the hidden ones under
// it. The start value of 99 exposes a call that leaves the count unwritten: a node without
// children may answer kNotFound, but callers still expect 0 to have been stored.
uint32_t child_count(hdo_node* node, const char* name = nullptr) {
    uint32_t count = 99;
    const qvsl_error_code code = qvsl_hdo_child_count(node, name, &count);
    EXPECT_TRUE(code == 0 || code == kNotFound) << code;
    return count;
}

// A plain TEST, so the fixture's set-up doesn't run and the first three calls meet the package
// uninitialized. Initializing is counted: two calls give a count of 2, two shutdowns use it up,
// and the third is refused.
TEST(HdoPackage, NodesAndTextsNeedThePackage) {
    hdo_node* node = nullptr;
    EXPECT_EQ(qvsl_hdo_create(&node), kNotInitialized);
    EXPECT_EQ(qvsl_hdo_free_text(nullptr), kNotInitialized);
    EXPECT_EQ(qvsl_hdo_from_xml("<R/>", &node, nullptr), kNotInitialized);
    EXPECT_EQ(qvsl_hdo_initialize(), 0u);
    EXPECT_EQ(qvsl_hdo_initialize(), 0u);
    EXPECT_EQ(qvsl_hdo_init_count(), 2u);
    EXPECT_EQ(qvsl_hdo_shutdown(), 0u);
    EXPECT_EQ(qvsl_hdo_shutdown(), 0u);
    EXPECT_EQ(qvsl_hdo_shutdown(), QVSL_NOT_INITIALIZED);
}

TEST_F(HdoNodeTest, ArgumentsAndHandlesAreChecked) {
    qvsl_test::error_capture errors({QVSL_PKG_HDO});
    EXPECT_EQ(qvsl_hdo_create(nullptr), kInvalidArg);
    // A null handle is accepted as nothing to do by these three calls, whereas a null out pointer
    // or a null child is an invalid argument.
    EXPECT_EQ(qvsl_hdo_addref(nullptr), 0u);
    EXPECT_EQ(qvsl_hdo_release(nullptr), 0u);
    EXPECT_EQ(qvsl_hdo_clear(nullptr), 0u);
    node_ptr a = make_node();
    EXPECT_EQ(qvsl_hdo_child_add(a.get(), "x", a.get(), 0), kInvalidArg);
    EXPECT_EQ(qvsl_hdo_child_add(a.get(), "x", nullptr, 0), kInvalidArg);
    node_ptr b = make_node();
    EXPECT_EQ(qvsl_hdo_child_add(a.get(), "", b.get(), 0), kTableInvalidArg);
    // Readable memory with the wrong contents, so the calls have to refuse the handle by what they
    // read there.
    uint32_t not_a_node[16] = {0x12345678u};
    auto* fake = reinterpret_cast<hdo_node*>(not_a_node);
    EXPECT_EQ(qvsl_hdo_addref(fake), kWrongHandle);
    EXPECT_EQ(qvsl_hdo_child_add(a.get(), "x", fake, 0), kWrongHandle);
    EXPECT_EQ(qvsl_hdo_child_count(a.get(), nullptr, nullptr), kInvalidArg);
    hdo_node* parent = nullptr;
    EXPECT_EQ(qvsl_hdo_parent_get(a.get(), &parent), kNotFound);
    // Eight calls above return a failure code but six records are expected, so a refusal doesn't
    // always leave a record. A check added to this test may change the number.
    EXPECT_EQ(errors.all().size(), 6u);
    for (const auto& r : errors.all()) EXPECT_EQ(r.source, "qvsl_hdo_node");
}

TEST_F(HdoNodeTest, OneCounterKeepsTheWholeTreeAlive) {
    node_ptr a = make_node();
    hdo_node* b = nullptr;
    ASSERT_EQ(qvsl_hdo_create(&b), 0u);
    ASSERT_EQ(qvsl_hdo_child_add(a.get(), "x", b, 0), 0u);
    ASSERT_EQ(qvsl_hdo_release(b), 0u);  // the tree keeps it
    // Only the reference in a is counted. The link from parent to child isn't a reference, which
    // is why b needs none of its own to stay alive.
    EXPECT_EQ(check_counts(a.get()), 1u);
    node_ptr again = child(a.get(), "x");
    EXPECT_EQ(again.get(), b);

    // A leaf's reference alone keeps a three-level tree.
    node_ptr c = make_node();
    // The raw b is still usable here because the tree holds it and again has a reference to it.
    ASSERT_EQ(qvsl_hdo_child_add(b, "y", c.get(), 0), 0u);
    ASSERT_EQ(qvsl_hdo_value_add_text(c.get(), "T", "leaf", 0, nullptr), 0u);
    // The total is the same from whichever node it is asked: a, again and c make 3.
    EXPECT_EQ(check_counts(c.get()), 3u);
    a.reset();
    again.reset();
    EXPECT_EQ(check_counts(c.get()), 1u);
    hdo_node* parent = nullptr;
    ASSERT_EQ(qvsl_hdo_parent_get(c.get(), &parent), 0u);
    // The parent comes with a reference of its own, which up takes over. The next call can then
    // overwrite the variable it also reads from without losing that reference.
    node_ptr up(parent);
    ASSERT_EQ(qvsl_hdo_parent_get(parent, &parent), 0u);
    node_ptr root(parent);
    EXPECT_EQ(to_xml(root.get()), "<R><x><y><T>leaf</T></y></x></R>");
    EXPECT_EQ(check_counts(c.get()), 3u);
    // Releasing the leaf last frees all of it (the sanitizer build sees leaks).
}

TEST_F(HdoNodeTest, ReleasingMoreThanWasTakenIsRefused) {
    node_ptr a = make_node();
    node_ptr b = make_node();
    ASSERT_EQ(qvsl_hdo_child_add(a.get(), "x", b.get(), 0), 0u);
    b.reset();
    node_ptr x = child(a.get(), "x");
    // Drops the reference that x stands for while x still keeps the pointer. The node survives
    // because a holds the tree.
    ASSERT_EQ(qvsl_hdo_release(x.get()), 0u);
    // x.release() gives up the pointer without another drop, so the destructor can't release a
    // third time. The call is refused because this node has no reference left, although the tree
    // as a whole still has one, and the next line shows that a's was not used up.
    EXPECT_EQ(qvsl_hdo_release(x.release()), QVSL_HDO_ERROR_INCORRECT_USAGE);
    EXPECT_EQ(check_counts(a.get()), 1u);
}

TEST_F(HdoNodeTest, AddingANodeThatHasAParentAddsACopy) {
    node_ptr p1 = from_xml("<R><A N=\"1\"><T>one</T><B><U>deep</U></B></A></R>");
    node_ptr a = child(p1.get(), "A");
    node_ptr p2 = make_node();
    // The node already has a parent, so its attributes, values and descendants are copied under
    // the new name, and a stays where it was.
    ASSERT_EQ(qvsl_hdo_child_add(p2.get(), "copy", a.get(), 0), 0u);
    node_ptr copy = child(p2.get(), "copy");
    EXPECT_NE(copy.get(), a.get());
    hdo_value* t = nullptr;
    ASSERT_EQ(qvsl_hdo_value_get(copy.get(), "T", 0, &t), 0u);
    // Changes the copy through a value handle. The two XML checks below then show that original
    // and copy share no visible state.
    ASSERT_EQ(qvsl_hdo_value_set_text(t, "changed"), 0u);
    ASSERT_EQ(qvsl_hdo_value_release(t), 0u);
    EXPECT_EQ(to_xml(p1.get()), "<R><A N=\"1\"><T>one</T><B><U>deep</U></B></A></R>");
    EXPECT_EQ(to_xml(p2.get()), "<R><copy N=\"1\"><T>changed</T><B><U>deep</U></B></copy></R>");
    EXPECT_EQ(check_counts(p1.get()), 2u);
    EXPECT_EQ(check_counts(p2.get()), 2u);
}

TEST_F(HdoNodeTest, ANodeCannotGoUnderItselfOrItsDescendants) {
    node_ptr root = from_xml("<R><A><B><C/></B></A></R>");
    node_ptr a = child(root.get(), "A");
    node_ptr b = child(a.get(), "B");
    node_ptr c = child(b.get(), "C");
    const std::string before = dump(root.get());
    // The root has no parent, so it would be linked itself and not copied, closing a cycle. The
    // dump taken before shows that the refusal changes nothing.
    EXPECT_EQ(qvsl_hdo_child_add(c.get(), "loop", root.get(), 0), kInvalidArg);
    EXPECT_EQ(qvsl_hdo_child_add(root.get(), "loop", root.get(), 0), kInvalidArg);
    EXPECT_EQ(dump(root.get()), before);
    // A node that has a parent is copied, so adding it lower down is fine.
    ASSERT_EQ(qvsl_hdo_child_add(c.get(), "A", a.get(), 0), 0u);
    // The copy is taken of A as it was before the addition, so the inner C is empty and the
    // nesting ends after one round.
    EXPECT_EQ(to_xml(root.get()), "<R><A><B><C><A><B><C/></B></A></C></B></A></R>");
    // The handles root, a, b and c make 4. Nobody holds a node of the copy, so it adds nothing.
    EXPECT_EQ(check_counts(root.get()), 4u);
}

TEST_F(HdoNodeTest, ReplaceAppendsTheNewChildLast) {
    node_ptr p = make_node();
    node_ptr first = make_node();
    ASSERT_EQ(qvsl_hdo_attribute_set(first.get(), "n", "first"), 0u);
    ASSERT_EQ(qvsl_hdo_child_add(p.get(), "a", first.get(), 0), 0u);
    node_ptr b = make_node();
    ASSERT_EQ(qvsl_hdo_child_add(p.get(), "b", b.get(), 0), 0u);
    node_ptr second = make_node();
    // "A" matches the existing "a" without regard to case. The old child goes and the new one is
    // appended with its own spelling, so a, b becomes b, A.
    ASSERT_EQ(qvsl_hdo_child_add(p.get(), "A", second.get(), QVSL_HDO_FLAG_REPLACE), 0u);
    EXPECT_EQ(visible_names(p.get()), (std::vector<std::string>{"b", "A"}));
    EXPECT_EQ(child_count(p.get(), "a"), 1u);
    EXPECT_EQ(child(p.get(), "a").get(), second.get());
    // The replaced child was held: it lives on as a tree of its own.
    EXPECT_EQ(first->parent, nullptr);
    EXPECT_EQ(check_counts(first.get()), 1u);
    EXPECT_EQ(check_counts(p.get()), 3u);  // p, b and second
    // Replacing a name that has no child just appends.
    node_ptr third = make_node();
    ASSERT_EQ(qvsl_hdo_child_add(p.get(), "c", third.get(), QVSL_HDO_FLAG_REPLACE), 0u);
    EXPECT_EQ(visible_names(p.get()), (std::vector<std::string>{"b", "A", "c"}));
}

TEST_F(HdoNodeTest, HiddenChildrenAreFoundByNameOnly) {
    node_ptr p = make_node();
    // The hidden child is added first, so index 0 must skip it and give y.
    for (auto [name, flags] : {std::pair{"x", QVSL_HDO_FLAG_HIDDEN}, std::pair{"y", 0u}, std::pair{"z", 0u}}) {
        node_ptr n = make_node();
        ASSERT_EQ(qvsl_hdo_child_add(p.get(), name, n.get(), flags), 0u);
    }
    EXPECT_EQ(child_count(p.get()), 2u);
    EXPECT_EQ(child_count(p.get(), "x"), 1u);
    EXPECT_EQ(visible_names(p.get()), (std::vector<std::string>{"y", "z"}));
    // Three children are stored but two are visible, so index 2 is already past the end.
    EXPECT_EQ(qvsl_hdo_child_get_by_index(p.get(), 2, nullptr, nullptr), kNotFound);
    node_ptr x = child(p.get(), "x");
    EXPECT_EQ(x->flags, QVSL_HDO_FLAG_HIDDEN);
    // Unlinking finds children among the visible ones only.
    EXPECT_EQ(qvsl_hdo_unlink(x.get()), kNotFoundError);
    EXPECT_EQ(child_count(p.get(), "x"), 1u);
    // Removing it by name brings the count of all back without going below.
    ASSERT_EQ(qvsl_hdo_child_remove(p.get(), "x", 0, nullptr), 0u);
    EXPECT_EQ(p->hidden_children, 0u);
    EXPECT_EQ(child_count(p.get()), 2u);
    ASSERT_EQ(qvsl_hdo_clear(p.get()), 0u);
    EXPECT_EQ(child_count(p.get()), 0u);
    EXPECT_EQ(p->hidden_children, 0u);
}

TEST_F(HdoNodeTest, RemovingHandsOutAnIndependentTree) {
    node_ptr root = from_xml("<R><A><B><C/></B></A><A><D/></A></R>");
    // The handles for A and B are temporaries that end with this statement, which leaves c as the
    // only reference besides root.
    node_ptr c = child(child(child(root.get(), "A").get(), "B").get(), "C");
    hdo_node* removed = nullptr;
    ASSERT_EQ(qvsl_hdo_child_remove(root.get(), "a", 0, &removed), 0u);
    node_ptr first(removed);
    EXPECT_EQ(removed->parent, nullptr);
    EXPECT_EQ(check_counts(removed), 2u);  // ours and c's
    EXPECT_EQ(check_counts(root.get()), 1u);
    EXPECT_EQ(to_xml(root.get()), "<R><A><D/></A></R>");
    EXPECT_EQ(to_xml(removed, "A"), "<A><B><C/></B></A>");
    first.reset();
    EXPECT_EQ(check_counts(c.get()), 1u);  // c keeps its old subtree alive
    // One A remains, at index 0, so index 1 finds nothing even though the name exists.
    EXPECT_EQ(qvsl_hdo_child_remove(root.get(), "A", 1, nullptr), kTableNotFound);
    // Without an out pointer, an unheld subtree goes at once.
    ASSERT_EQ(qvsl_hdo_child_remove(root.get(), "A", 0, nullptr), 0u);
    EXPECT_EQ(child_count(root.get()), 0u);
}

TEST_F(HdoNodeTest, UnlinkMakesARoot) {
    node_ptr root = from_xml("<R><A/><B><C/></B><B/></R>");
    // Unlinking a node that is already a root succeeds and changes nothing.
    EXPECT_EQ(qvsl_hdo_unlink(root.get()), 0u);
    // Takes the second B, the empty one. Unlinking has to pick the child by identity: going by
    // name alone would remove the first B, and C with it.
    node_ptr b = child(root.get(), "B", 1);
    ASSERT_EQ(qvsl_hdo_unlink(b.get()), 0u);
    EXPECT_EQ(to_xml(root.get()), "<R><A/><B><C/></B></R>");
    EXPECT_EQ(b->parent, nullptr);
    EXPECT_EQ(check_counts(b.get()), 1u);
    EXPECT_EQ(check_counts(root.get()), 1u);
}

TEST_F(HdoNodeTest, ClearKeepsAttributesAndHeldChildren) {
    node_ptr root = from_xml("<R K=\"v\"><V>1</V><A><B/></A><C/></R>");
    node_ptr b = child(child(root.get(), "A").get(), "B");
    // Values and children go, attributes stay. A is detached as a whole and lives on because b,
    // one of its nodes, is held, so b still finds its parent while A itself has none.
    ASSERT_EQ(qvsl_hdo_clear(root.get()), 0u);
    EXPECT_EQ(to_xml(root.get()), "<R K=\"v\"/>");
    EXPECT_EQ(check_counts(root.get()), 1u);
    EXPECT_EQ(check_counts(b.get()), 1u);
    hdo_node* parent = nullptr;
    ASSERT_EQ(qvsl_hdo_parent_get(b.get(), &parent), 0u);
    node_ptr a(parent);
    EXPECT_EQ(a->parent, nullptr);
    // Starts at 1 so that the 0 below proves the count is written even when the call answers
    // kNotFound.
    uint32_t count = 1;
    EXPECT_EQ(qvsl_hdo_value_count(root.get(), nullptr, &count), kNotFound);
    EXPECT_EQ(count, 0u);
}

TEST_F(HdoNodeTest, NamesIgnoreAsciiCase) {
    node_ptr p = make_node();
    node_ptr t = make_node();
    ASSERT_EQ(qvsl_hdo_child_add(p.get(), "Title", t.get(), 0), 0u);
    EXPECT_EQ(child(p.get(), "TITLE").get(), t.get());
    EXPECT_EQ(child_count(p.get(), "title"), 1u);
    ASSERT_EQ(qvsl_hdo_attribute_set(p.get(), "Lang", "eng"), 0u);
    const char* text = nullptr;
    ASSERT_EQ(qvsl_hdo_attribute_get(p.get(), "LANG", &text), 0u);
    EXPECT_STREQ(text, "eng");
}

TEST_F(HdoNodeTest, Attributes) {
    node_ptr n = make_node();
    const char* name = nullptr;
    const char* text = nullptr;
    uint32_t count = 9;
    EXPECT_EQ(qvsl_hdo_attribute_get(n.get(), "a", &text), kNotFound);
    EXPECT_EQ(qvsl_hdo_attribute_get_by_index(n.get(), 0, &name, &text), kNotFound);
    // With no map yet, a miss is kNotFound. Once attributes have been set, a miss by name further
    // down is kTableNotFound, so callers have to expect both codes.
    EXPECT_EQ(qvsl_hdo_attribute_delete(n.get(), "a"), kNotFound);
    ASSERT_EQ(qvsl_hdo_attribute_count(n.get(), &count), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(qvsl_hdo_attribute_set(n.get(), "", "x"), kTableInvalidArg);
    EXPECT_EQ(n->attributes, nullptr);  // a refused first set leaves no map

    // The third name equals the first apart from case, so it replaces it: a=1, b=2, A=3 leaves
    // b=2, A=3.
    for (auto [k, v] : {std::pair{"a", "1"}, std::pair{"b", "2"}, std::pair{"A", "3"}}) {
        ASSERT_EQ(qvsl_hdo_attribute_set(n.get(), k, v), 0u);
    }
    ASSERT_EQ(qvsl_hdo_attribute_count(n.get(), &count), 0u);
    EXPECT_EQ(count, 2u);
    // Setting a name again moves it to the end.
    ASSERT_EQ(qvsl_hdo_attribute_get_by_index(n.get(), 0, &name, &text), 0u);
    EXPECT_STREQ(name, "b");
    ASSERT_EQ(qvsl_hdo_attribute_get_by_index(n.get(), 1, &name, &text), 0u);
    EXPECT_STREQ(text, "3");
    EXPECT_EQ(qvsl_hdo_attribute_get_by_index(n.get(), 2, &name, &text), kNotFound);
    ASSERT_EQ(qvsl_hdo_attribute_delete(n.get(), "B"), 0u);
    EXPECT_EQ(qvsl_hdo_attribute_get(n.get(), "b", &text), kTableNotFound);
    ASSERT_EQ(qvsl_hdo_attribute_delete_all(n.get()), 0u);
    ASSERT_EQ(qvsl_hdo_attribute_count(n.get(), &count), 0u);
    EXPECT_EQ(count, 0u);
}

}  // namespace
