// Out of memory at every allocation of every changing operation: the
// operation fails with a no-memory code and leaves every tree as it was (the
// sanitizer build checks that nothing leaks), until it has room and succeeds.
#include <functional>
#include <string>
#include <vector>

#include "hdo_test_support.h"

namespace {

using namespace hdotest;

class HdoMemoryTest : public HdoTest {};

// The operations below depend on this shape: A occurs twice, the first A has two T values, E and B
// are reached as child nodes, and CODE is a value of the root. A change here must keep those names
// and positions.
const char kDocument[] =
    "<R id=\"1\" lang=\"eng\"><CODE>0</CODE><A ord=\"1\"><T l=\"x\">one &amp; two</T><T>three</T><E/>"
    "<B><C>deep</C></B></A><A ord=\"2\"/></R>";

// Two trees to work on; `held` is a node of the first that someone holds.
struct world {
    // Members are destroyed in reverse order, so the prepared node, the handle and the held node
    // are released before the trees they may belong to.
    node_ptr first;
    node_ptr second;
    node_ptr held;
    value_ptr handle;  // on the first value of the first tree's A
    node_ptr extra;    // whatever an operation prepares

    // Building the world allocates and expects success, so it must run while no failure is armed.
    world() {
        first = from_xml(kDocument);
        second = from_xml("<S k=\"v\"><X>x</X><Y><Z>z</Z></Y></S>");
        held = child(first.get(), "A");
        hdo_value* value = nullptr;
        EXPECT_EQ(qvsl_hdo_value_get(held.get(), "T", 0, &value), 0u);
        handle.reset(value);
    }
    // The held node and the handle need no entry of their own: as long as nothing has changed,
    // both show up inside the first tree.
    std::string state() {
        return dump(first.get()) + "|" + dump(second.get()) + "|" + (extra ? dump(extra.get()) : "");
    }
};

struct operation {
    const char* name;
    std::function<qvsl_error_code(world&)> run;
    // Such an operation skips the comparison of the trees, but its error code and the reference
    // counts are still checked.
    bool changes_partly = false;  // a failure may leave part of the work done
    // Runs before the state is recorded, so what it builds belongs to the expected state and its
    // allocations are not made to fail.
    std::function<void(world&)> prepare = nullptr;  // before the failures start
};

// Creating and adding are both exposed to the failure. The release is needed either way: after a
// success the parent keeps the node, after a failed add this was its last holder.
qvsl_error_code add_fresh(hdo_node* parent, const char* name, uint32_t flags) {
    hdo_node* node = nullptr;
    if (const qvsl_error_code code = qvsl_hdo_create(&node)) return code;
    const qvsl_error_code code = qvsl_hdo_child_add(parent, name, node, flags);
    EXPECT_EQ(qvsl_hdo_release(node), 0u);
    return code;
}

const std::vector<operation>& operations() {
    // Built once at first use. Every entry is run many times, each time on a new world, so an
    // operation must keep nothing between runs.
    static const std::vector<operation> list = {
        {"child_add", [](world& w) { return add_fresh(w.second.get(), "NEW", 0); }},
        {"child_add under a lone node", [](world& w) { return add_fresh(w.extra.get(), "NEW", 0); }, false,
         [](world& w) { w.extra = make_node(); }},
        {"child_add replacing", [](world& w) { return add_fresh(w.first.get(), "A", QVSL_HDO_FLAG_REPLACE); }},
        {"child_add of a node with a parent",
         [](world& w) { return qvsl_hdo_child_add(w.second.get(), "COPY", w.held.get(), 0); }},
        {"child_remove", [](world& w) { return qvsl_hdo_child_remove(w.first.get(), "A", 0, nullptr); }},
        {"unlink", [](world& w) { return qvsl_hdo_unlink(w.held.get()); }},
        {"clear", [](world& w) { return qvsl_hdo_clear(w.first.get()); }},
        {"attribute_set new", [](world& w) { return qvsl_hdo_attribute_set(w.held.get(), "new", "1"); }},
        {"attribute_set first", [](world& w) {
             // B starts without attributes, so this sets its first. The lookup runs with the
             // failure armed and expects success, so reaching a child must not need an allocation.
             node_ptr b = child(w.held.get(), "B");
             return qvsl_hdo_attribute_set(b.get(), "first", "1");
         }},
        {"value_add_text", [](world& w) { return qvsl_hdo_value_add_text(w.second.get(), "X", "y", 0, nullptr); }},
        {"value_add_text with a handle", [](world& w) {
             hdo_value* value = nullptr;
             const qvsl_error_code code = qvsl_hdo_value_add_text(w.second.get(), "X", "y", 0, &value);
             // Also runs after a failed call, when no value was handed out; releasing that must
             // answer 0.
             EXPECT_EQ(qvsl_hdo_value_release(value), 0u);
             return code;
         }},
        {"value_add_text first", [](world& w) {
             // E is empty in the document, so this adds the first value the node has.
             node_ptr b = child(w.held.get(), "E");
             return qvsl_hdo_value_add_text(b.get(), "V", "v", 0, nullptr);
         }},
        {"value_add_text replacing",
         [](world& w) { return qvsl_hdo_value_add_text(w.held.get(), "T", "new", QVSL_HDO_FLAG_REPLACE, nullptr); }},
        {"value_add", [](world& w) { return qvsl_hdo_value_add(w.second.get(), "SHARED", w.handle.get()); }},
        {"value_get", [](world& w) {
             hdo_value* value = nullptr;
             const qvsl_error_code code = qvsl_hdo_value_get(w.first.get(), "CODE", 0, &value);
             EXPECT_EQ(qvsl_hdo_value_release(value), 0u);
             return code;
         }},
        {"value_take with a handle", [](world& w) {
             hdo_value* value = nullptr;
             // Index 1 is the T holding "three"; the world's own handle stays on index 0.
             const qvsl_error_code code = qvsl_hdo_value_take(w.held.get(), "T", 1, &value);
             EXPECT_EQ(qvsl_hdo_value_release(value), 0u);
             return code;
         }},
        {"value_set_text in place", [](world& w) { return qvsl_hdo_value_set_text(w.handle.get(), "in place"); }},
        {"value_set_text copying on write",
         [](world& w) { return qvsl_hdo_value_set_text(w.handle.get(), "copied"); }, false,
         [](world& w) {
             // The clone is kept in `extra`, which makes it part of the compared state: a failed
             // write through the handle that altered the copy would show up.
             hdo_node* copy = nullptr;
             EXPECT_EQ(qvsl_hdo_clone(w.held.get(), &copy, 1), 0u);
             w.extra.reset(copy);
         }},
        {"value_attribute_set", [](world& w) { return qvsl_hdo_value_attribute_set(w.handle.get(), "m", "n"); }},
        {"clone", [](world& w) {
             hdo_node* copy = nullptr;
             const qvsl_error_code code = qvsl_hdo_clone(w.first.get(), &copy, 1);
             if (code == 0) {
                // A clone that succeeds must also match its source, entry by entry.
                EXPECT_EQ(dump(copy), dump(w.first.get()));
            }
             EXPECT_EQ(qvsl_hdo_release(copy), 0u);
             return code;
         }},
        {"copy_contents", [](world& w) { return qvsl_hdo_copy_contents(w.first.get(), w.second.get(), 1); }, true},
        {"from_xml", [](world&) {
             hdo_node* node = nullptr;
             char* name = nullptr;
             const qvsl_error_code code = qvsl_hdo_from_xml(kDocument, &node, &name);
             if (code != 0) {
                 // A failed parse must hand out neither a node nor a name; the world's trees take
                 // no part in this operation.
                 EXPECT_EQ(node, nullptr);
                 EXPECT_EQ(name, nullptr);
             }
             EXPECT_EQ(qvsl_hdo_release(node), 0u);
             EXPECT_EQ(qvsl_hdo_free_text(name), 0u);
             return code;
         }},
        {"to_xml", [](world& w) {
             char* text = nullptr;
             const qvsl_error_code code = qvsl_hdo_to_xml(w.first.get(), "R", 1, 1, &text);
             if (code == 0) {
                // The prolog was asked for, so the text has to begin with the XML declaration.
                EXPECT_EQ(std::string(text).substr(0, 10), "<?xml vers");
            }
             EXPECT_EQ(qvsl_hdo_free_text(text), 0u);  // also after a failure part way
             return code;
         }},
    };
    return list;
}

// Repeats each operation with the failure one allocation later each time, until it succeeds. For
// an operation that makes three allocations, n = 0, 1 and 2 each hit one of them and n = 3 lets it
// through.
TEST_F(HdoMemoryTest, EveryAllocationFailureLeavesTheTreesAsTheyWere) {
    for (const operation& op : operations()) {
        bool succeeded = false;
        // Each of these operations makes far fewer allocations than this.
        for (int32_t n = 0; n < 500 && !succeeded; ++n) {
            // Each attempt gets a new world, so nothing left by an earlier failure can affect the
            // next one.
            world w;
            if (op.prepare) op.prepare(w);
            const std::string before = w.state();
            // Armed only around the operation itself. The dumps, the checks and the destruction of
            // the world need their allocations to work.
            qvsl_memory_fail_after(n);
            const qvsl_error_code code = op.run(w);
            qvsl_memory_fail_after(-1);
            if (code == 0) {
                succeeded = true;
                break;
            }
            // Only the code part is compared, so the remaining bits may differ between operations.
            EXPECT_EQ(QVSL_CODE_PART(code), static_cast<uint32_t>(QVSL_CODE_NO_MEMORY)) << op.name << " at " << n;
            if (!op.changes_partly) {
                EXPECT_EQ(w.state(), before) << op.name << " at " << n;
            }
            check_counts(w.first.get());
            check_counts(w.second.get());
            // The check climbs from the held node to whatever root it has, so it also covers the
            // case where the node has been cut off from the first tree.
            check_counts(w.held.get());
        }
        // Without this, an operation that failed at all 500 attempts would pass unnoticed.
        EXPECT_TRUE(succeeded) << op.name;
    }
}

}  // namespace
