// Path queries on several threads at once while another thread changes the
// nodes they visit: each query reads a node's tables under that node's lock.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "hdo_test_support.h"
#include "qvsl_hdo_qpath.h"

namespace {

TEST(QpathThreads, QueriesReadVisitedNodesUnderTheirLocks) {
    ASSERT_EQ(qvsl_hdo_initialize(), 0u);
    std::string xml = "<ALBUM>";
    constexpr int kCredits = 40;
    for (int i = 0; i < kCredits; ++i) {
        xml += "<CREDIT ID=\"" + std::to_string(i) + "\"><NAME TYPE=\"official\"><DISPLAY>n" + std::to_string(i) +
               "</DISPLAY></NAME></CREDIT>";
    }
    xml += "</ALBUM>";
    hdo_node* album = nullptr;
    ASSERT_EQ(qvsl_hdo_from_xml(xml.c_str(), &album, nullptr), 0u);
    std::vector<hdo_node*> names;
    for (int i = 0; i < kCredits; ++i) {
        hdo_node* name = nullptr;
        ASSERT_EQ(qvsl_hdo_qpath_get_node(album, "CREDIT/NAME", nullptr, static_cast<uint32_t>(i), &name), 0u);
        names.push_back(name);
    }

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    // The writer adds values, attributes and children of other names to the
    // very nodes the readers walk through.
    std::thread writer([&] {
        for (int round = 0; round < 200; ++round) {
            for (hdo_node* name : names) {
                const std::string text = "x" + std::to_string(round);
                if (qvsl_hdo_value_add_text(name, "EXTRA", text.c_str(), 0, nullptr) != 0) ++wrong;
                if (qvsl_hdo_attribute_set(name, "SEEN", text.c_str()) != 0) ++wrong;
                hdo_node* child = nullptr;
                if (qvsl_hdo_create(&child) != 0 || qvsl_hdo_child_add(name, "MORE", child, 0) != 0) ++wrong;
                (void)qvsl_hdo_release(child);  // the tree keeps it
            }
        }
        stop = true;
    });
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r) {
        readers.emplace_back([&] {
            while (!stop) {
                uint32_t count = 0;
                if (qvsl_hdo_qpath_count(album, "CREDIT/NAME[@TYPE=\"official\"]/$DISPLAY", nullptr, &count) != 0 ||
                    count != kCredits) {
                    ++wrong;
                }
                const char* text = nullptr;
                if (qvsl_hdo_qpath_get_text(album, "CREDIT[@ID=\"7\"]/NAME[!@NOPE]/$DISPLAY", nullptr, 0, &text) != 0 ||
                    std::string(text) != "n7") {
                    ++wrong;
                }
                if (qvsl_hdo_qpath_count(album, "CREDIT/NAME/@SEEN", nullptr, &count) != 0) ++wrong;
            }
        });
    }
    writer.join();
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(wrong.load(), 0);
    for (hdo_node* name : names) EXPECT_EQ(qvsl_hdo_release(name), 0u);
    EXPECT_EQ(qvsl_hdo_release(album), 0u);
    EXPECT_EQ(qvsl_hdo_shutdown(), 0u);
}

TEST(QpathThreads, AVariablesNodeAboveTheStartNodeTakesNoLockOutOfOrder) {
    // The query starts at a child of the node that holds its variables and
    // reads a variable for every item, while another thread writes that node
    // (and so locks it, then the child).
    ASSERT_EQ(qvsl_hdo_initialize(), 0u);
    constexpr int kItems = 200;   // a query holds the list through many variable reads
    constexpr int kRounds = 300;  // and the writer reaches the list while it does
    std::string xml = "<R><KIND>b</KIND>";
    for (int i = 0; i < kItems; ++i) xml += "<N>" + std::to_string(i) + "</N>";
    xml += "<LIST>";
    for (int i = 0; i < kItems; ++i) xml += i % 2 == 0 ? "<ITEM K=\"a\"/>" : "<ITEM K=\"b\"/>";
    xml += "</LIST></R>";
    hdo_node* root = nullptr;
    ASSERT_EQ(qvsl_hdo_from_xml(xml.c_str(), &root, nullptr), 0u);
    hdo_node* list = nullptr;
    ASSERT_EQ(qvsl_hdo_child_get(root, "LIST", 0, &list), 0u);
    std::atomic<int> wrong{0};
    std::atomic<int> ready{0};
    {
        hdotest::watchdog guard(std::chrono::seconds(120), "queries with an ancestor's variables");
        std::thread writer([&] {
            ++ready;
            while (ready.load() < 2) {
            }
            for (int i = 0; i < kRounds; ++i) {
                char* text = nullptr;
                if (qvsl_hdo_to_xml(root, "R", 0, 0, &text) != 0) ++wrong;
                if (qvsl_hdo_free_text(text) != 0) ++wrong;
            }
        });
        ++ready;
        while (ready.load() < 2) {
        }
        for (int i = 0; i < kRounds; ++i) {
            uint32_t count = 0;
            if (qvsl_hdo_qpath_count(list, "ITEM[@K=%KIND]", root, &count) != 0 || count != kItems / 2) ++wrong;
        }
        writer.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(qvsl_hdo_release(list), 0u);
    EXPECT_EQ(qvsl_hdo_release(root), 0u);
    EXPECT_EQ(qvsl_hdo_shutdown(), 0u);
}

TEST(QpathThreads, AValueHandleFromAQueryEditsUnderItsOwnNodesLock) {
    // The handle comes from a query on the root; its value lives in A, which
    // another thread writes as XML under A's lock.
    ASSERT_EQ(qvsl_hdo_initialize(), 0u);
    constexpr int kRounds = 2000;  // enough for the writer to be inside the text often
    hdo_node* root = nullptr;
    ASSERT_EQ(qvsl_hdo_from_xml("<R><A><X>a text long enough to be a heap block of its own</X></A></R>", &root,
                                nullptr),
              0u);
    hdo_node* a = nullptr;
    ASSERT_EQ(qvsl_hdo_child_get(root, "A", 0, &a), 0u);
    hdo_value* value = nullptr;
    ASSERT_EQ(qvsl_hdo_qpath_get_value(root, "A/$X", nullptr, 0, &value), 0u);
    std::atomic<int> wrong{0};
    {
        hdotest::watchdog guard(std::chrono::seconds(120), "edits beside a writer of the value's node");
        std::thread writer([&] {
            for (int i = 0; i < kRounds; ++i) {
                char* text = nullptr;
                if (qvsl_hdo_to_xml(a, "A", 0, 0, &text) != 0 || std::string(text).find("<X>") == std::string::npos) {
                    ++wrong;
                }
                if (qvsl_hdo_free_text(text) != 0) ++wrong;
            }
        });
        for (int i = 0; i < kRounds; ++i) {
            const std::string text = "edit " + std::to_string(i) + " of a text long enough to need a block";
            if (qvsl_hdo_value_set_text(value, text.c_str()) != 0) ++wrong;
        }
        writer.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(qvsl_hdo_value_release(value), 0u);
    EXPECT_EQ(qvsl_hdo_release(a), 0u);
    EXPECT_EQ(qvsl_hdo_release(root), 0u);
    EXPECT_EQ(qvsl_hdo_shutdown(), 0u);
}

}  // namespace
