// One tree shared by threads that read it (XML, lookups, counts), annotate
// it (values added and changed), take and drop references to its nodes, and
// move a subtree out and back in. Run under ThreadSanitizer, this shows that
// every visit of a node holds its lock.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "hdo_test_support.h"

namespace {

using namespace hdotest;

class HdoThreadsTest : public HdoTest {};

std::string response(int albums) {
    std::string xml = "<RESPONSE CODE=\"0\">";
    for (int a = 0; a < albums; ++a) {
        xml += "<ALBUM ORD=\"" + std::to_string(a) + "\"><TITLE>t" + std::to_string(a) + "</TITLE>";
        for (int t = 0; t < 4; ++t) xml += "<TRACK><NUM>" + std::to_string(t) + "</NUM><NAME>n</NAME></TRACK>";
        xml += "</ALBUM>";
    }
    return xml + "<SPARE><X>1</X><Y><Z/></Y></SPARE></RESPONSE>";
}

TEST_F(HdoThreadsTest, ReadersAnnotatorsAndReferencesShareOneTree) {
    constexpr int kAlbums = 8;
    // Enough rounds for the threads to overlap many times, few enough for
    // the sanitizer build to finish in seconds.
    constexpr int kRounds = 200;
    node_ptr root = from_xml(response(kAlbums));
    std::vector<node_ptr> albums;
    for (int a = 0; a < kAlbums; ++a) albums.push_back(child(root.get(), "ALBUM", static_cast<uint32_t>(a)));

    std::atomic<bool> failed{false};
    auto expect = [&](bool ok) {
        if (!ok) failed = true;
    };
    std::vector<std::thread> threads;
    for (int r = 0; r < 3; ++r) {
        threads.emplace_back([&, r] {
            for (int i = 0; i < kRounds; ++i) {
                char* text = nullptr;
                expect(qvsl_hdo_to_xml(root.get(), "RESPONSE", 0, (i + r) % 2, &text) == 0);
                expect(text != nullptr && std::string(text).find("<TITLE>t0</TITLE>") != std::string::npos);
                expect(qvsl_hdo_free_text(text) == 0);
                hdo_node* album = nullptr;
                expect(qvsl_hdo_child_get(root.get(), "ALBUM", static_cast<uint32_t>(i % kAlbums), &album) == 0);
                uint32_t count = 0;
                expect(qvsl_hdo_child_count(album, "TRACK", &count) == 0 && count == 4);
                expect(value_text(album, "TITLE") == "t" + std::to_string(i % kAlbums));
                hdo_node* parent = nullptr;
                expect(qvsl_hdo_parent_get(album, &parent) == 0 && parent == root.get());
                expect(qvsl_hdo_release(parent) == 0);
                expect(qvsl_hdo_release(album) == 0);
            }
        });
    }
    for (int a = 0; a < 2; ++a) {
        threads.emplace_back([&, a] {
            for (int i = 0; i < kRounds; ++i) {
                hdo_node* album = albums[static_cast<size_t>((i + a) % kAlbums)].get();
                hdo_value* value = nullptr;
                const std::string name = "NOTE" + std::to_string(a);
                expect(qvsl_hdo_value_add_text(album, name.c_str(), "first", 0, &value) == 0);
                expect(qvsl_hdo_value_set_text(value, "second") == 0);
                expect(qvsl_hdo_value_attribute_set(value, "by", name.c_str()) == 0);
                expect(qvsl_hdo_value_release(value) == 0);
                expect(qvsl_hdo_attribute_set(album, name.c_str(), "seen") == 0);
                if (i % 4 == 3) expect(qvsl_hdo_value_take(album, name.c_str(), 0, nullptr) == 0);
            }
        });
    }
    for (int h = 0; h < 2; ++h) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds * 4; ++i) {
                hdo_node* album = albums[static_cast<size_t>(i % kAlbums)].get();
                expect(qvsl_hdo_addref(album) == 0);
                hdo_node* track = nullptr;
                expect(qvsl_hdo_child_get(album, "TRACK", 1, &track) == 0);
                expect(qvsl_hdo_release(album) == 0);
                expect(qvsl_hdo_release(track) == 0);
            }
        });
    }
    // Moves a subtree out of the tree and back in, so that its nodes change
    // counters while the others work; a reader holds one of its nodes.
    node_ptr spare_leaf = child(child(root.get(), "SPARE").get(), "Y");
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds / 2; ++i) {
            hdo_node* moved = nullptr;
            expect(qvsl_hdo_child_remove(root.get(), "SPARE", 0, &moved) == 0);
            expect(qvsl_hdo_child_add(root.get(), "SPARE", moved, 0) == 0);
            expect(qvsl_hdo_release(moved) == 0);
        }
    });
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds * 2; ++i) {
            hdo_node* parent = nullptr;
            expect(qvsl_hdo_parent_get(spare_leaf.get(), &parent) == 0);
            expect(qvsl_hdo_addref(spare_leaf.get()) == 0);
            expect(qvsl_hdo_release(parent) == 0);
            expect(qvsl_hdo_release(spare_leaf.get()) == 0);
        }
    });
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(check_counts(root.get()), 2u + kAlbums);  // the root, the albums and the spare leaf
    EXPECT_EQ(spare_leaf->counter, root->counter);
}

TEST_F(HdoThreadsTest, TheLastReferencesOfATreeDroppedAtOnce) {
    // Two threads drop the last two references, held on different nodes:
    // whichever frees the tree must not free a node whose lock the other is
    // still leaving.
    constexpr int kTrees = 300;  // enough for the two releases to meet often
    for (int i = 0; i < kTrees; ++i) {
        node_ptr root = from_xml("<R><A><B/></A><C/></R>");
        hdo_node* b = child(child(root.get(), "A").get(), "B").release();
        hdo_node* c = child(root.get(), "C").release();
        root.reset();
        std::atomic<int> ready{0};
        auto drop = [&](hdo_node* node) {
            ++ready;
            while (ready.load() < 2) {
            }
            EXPECT_EQ(qvsl_hdo_release(node), 0u);
        };
        std::thread first(drop, b);
        std::thread second(drop, c);
        first.join();
        second.join();
    }
}

TEST_F(HdoThreadsTest, CountsLeavingAndReachingZeroWhileTheirSubtreeMoves) {
    // Nobody else holds the leaf, so its own count keeps leaving and
    // reaching 0 (the locked path) between references taken on top of one
    // (the lock-free path), while its subtree changes counters.
    constexpr int kRounds = 2000;
    node_ptr root = from_xml("<R><MOVING><LEAF/></MOVING><STAY/></R>");
    node_ptr moving = child(root.get(), "MOVING");
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                hdo_node* leaf = nullptr;
                if (qvsl_hdo_child_get(moving.get(), "LEAF", 0, &leaf) != 0 || qvsl_hdo_addref(leaf) != 0 ||
                    qvsl_hdo_release(leaf) != 0 || qvsl_hdo_release(leaf) != 0) {
                    failed = true;
                }
            }
        });
    }
    threads.emplace_back([&] {
        for (int i = 0; i < kRounds / 4; ++i) {
            if (qvsl_hdo_unlink(moving.get()) != 0 || qvsl_hdo_child_add(root.get(), "MOVING", moving.get(), 0) != 0) {
                failed = true;
            }
        }
    });
    for (std::thread& t : threads) t.join();
    EXPECT_FALSE(failed.load());
    EXPECT_EQ(check_counts(root.get()), 2u);  // the root and the moving node
    node_ptr leaf = child(moving.get(), "LEAF");
    moving.reset();
    root.reset();
    // The leaf alone keeps what is left of the moving subtree.
    EXPECT_EQ(check_counts(leaf.get()), 1u);
}

TEST_F(HdoThreadsTest, PartsOfATreeReadFromXmlLetGoOnDifferentThreads) {
    // A subtree taken out, a value handle and another tree sharing a record
    // all hold the memory the tree was read into; each is used and dropped
    // on a thread of its own at once, and whichever is last frees it.
    constexpr int kTrees = 200;  // enough for the last drops to meet often
    for (int i = 0; i < kTrees; ++i) {
        node_ptr source = from_xml("<R><a>one</a><N><b>two</b><M><c>three</c></M></N></R>");
        hdo_node* subtree = nullptr;
        ASSERT_EQ(qvsl_hdo_child_remove(source.get(), "N", 0, &subtree), 0u);
        hdo_value* handle = nullptr;
        ASSERT_EQ(qvsl_hdo_value_get(source.get(), "a", 0, &handle), 0u);
        node_ptr other = make_node();
        ASSERT_EQ(qvsl_hdo_value_add(other.get(), "a", handle), 0u);
        source.reset();

        std::atomic<int> ready{0};
        auto start = [&ready] {
            ++ready;
            while (ready.load() < 3) {
            }
        };
        std::thread on_subtree([&] {
            start();
            EXPECT_EQ(qvsl_hdo_value_add_text(subtree, "d", "four", 0, nullptr), 0u);
            EXPECT_EQ(qvsl_hdo_release(subtree), 0u);
        });
        std::thread on_handle([&] {
            start();
            const char* text = nullptr;
            EXPECT_EQ(qvsl_hdo_value_get_text(handle, &text), 0u);
            EXPECT_STREQ(text != nullptr ? text : "", "one");
            EXPECT_EQ(qvsl_hdo_value_release(handle), 0u);
        });
        std::thread on_other([&] {
            start();
            char* xml = nullptr;
            EXPECT_EQ(qvsl_hdo_to_xml(other.get(), "O", 0, 0, &xml), 0u);
            EXPECT_EQ(std::string(xml != nullptr ? xml : ""), "<O><a>one</a></O>");
            EXPECT_EQ(qvsl_hdo_free_text(xml), 0u);
            other.reset();
        });
        on_subtree.join();
        on_handle.join();
        on_other.join();
    }
}

TEST_F(HdoThreadsTest, AnEditThroughAHandleNeverChangesARecordAnotherNodeIsWriting) {
    // The record left node a through the handle and lives in node b, which
    // another thread writes as XML under b's lock: the handle's edits lock
    // a and must leave b's record alone.
    constexpr int kRounds = 2000;  // enough for the writer to be inside the text often
    node_ptr a = make_node();
    node_ptr b = make_node();
    ASSERT_EQ(qvsl_hdo_value_add_text(a.get(), "x", "a text long enough to be a heap block of its own", 0, nullptr),
              0u);
    hdo_value* value = nullptr;
    ASSERT_EQ(qvsl_hdo_value_take(a.get(), "x", 0, &value), 0u);
    value_ptr taken(value);
    ASSERT_EQ(qvsl_hdo_value_add(b.get(), "x", value), 0u);
    const std::string expected = to_xml(b.get());

    watchdog guard(std::chrono::seconds(120), "edits beside a writer");
    std::atomic<int> wrong{0};
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) {
            if (to_xml(b.get()) != expected) ++wrong;
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        const std::string text = "edit " + std::to_string(i) + " of a text long enough to need a block";
        if (qvsl_hdo_value_set_text(value, text.c_str()) != kLateUpdate) ++wrong;
    }
    writer.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
