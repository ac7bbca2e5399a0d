// One list read from several threads at once: lookups, element values and
// renderings share nothing but the list and its tree, which they only read.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lists_test_support.h"
#include "qvsl_hdo.h"
#include "qvsl_memory.h"

namespace {

using namespace lists_test;

// Builds a 300-item list in which item N covers the range N*10 to N*10+9, so the ranges never
// overlap. Items above 10 name N/10 as their parent: 11 to 19 go under 1, 300 under 30. A parent
// is therefore written before its children.
std::string document() {
    std::string xml = "<LIST NAME=\"GENRES-US-DETAILED\" LANG=\"eng\">";
    for (uint32_t id = 1; id <= 300; ++id) {
        xml += "<ITEM ID=\"" + std::to_string(id) + "\"><DISPLAY>e" + std::to_string(id) + "</DISPLAY><DESC>d" +
               std::to_string(id) + "</DESC><CHILD_ID>" + std::to_string(id) + "</CHILD_ID><RANGE><START>" +
               std::to_string(id * 10) + "</START><END>" + std::to_string(id * 10 + 9) + "</END></RANGE>";
        if (id > 10) xml += "<PARENT_ID>" + std::to_string(id / 10) + "</PARENT_ID>";
        xml += "</ITEM>";
    }
    return xml + "</LIST>";
}

class ListsThreads : public ListsTest {};

TEST_F(ListsThreads, ReadersShareOneList) {
    hdo_node* tree = nullptr;
    ASSERT_EQ(qvsl_hdo_from_xml(document().c_str(), &tree, nullptr), 0u);
    qvsl_list* list = nullptr;
    ASSERT_EQ(qvsl_lists_create(tree, &list), 0u);
    // Drops the test's own reference; all later reads rest on what the list itself holds.
    ASSERT_EQ(qvsl_hdo_release(tree), 0u);

    char* first = nullptr;
    ASSERT_EQ(qvsl_lists_render_xml(list, 0, QVSL_LISTS_RENDER_MC, &first), 0u);
    // Copied so the rendered buffer can be freed before the threads start; they compare against
    // this single-threaded result.
    const std::string expected = first;
    ASSERT_EQ(qvsl_memory_free(first), 0u);

    constexpr int kThreads = 8;
    constexpr int kRounds = 20;  // enough overlap for the race detector, short enough for its build
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while threads run. The references
        // stay valid because the join comes before the locals end.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                // Threads take interleaved ids, so thread 0 reads 1, 9, 17 and no id is read by
                // two threads in a round.
                for (uint32_t id = 1 + t; id <= 300; id += kThreads) {
                    qvsl_list_element* e = nullptr;
                    const char* text = nullptr;
                    if (qvsl_lists_get_element_by_id(list, id, 1, &e) != 0) ++failures;
                    if (qvsl_lists_get_element_by_id(list, id, 0, &e) != 0) ++failures;
                    if (qvsl_lists_element_get_value(e, "$DESC", &text) != 0) ++failures;
                    // The value lies inside the item's own range, such as 75 for item 7 (70 to
                    // 79). Not found is accepted as well as success.
                    const qvsl_error_code range = qvsl_lists_get_display_by_range(list, id * 10 + 5, 3, &text);
                    if (range != 0 && range != kNotFound) ++failures;
                }
                char* text = nullptr;
                // The code is tested first, so text is compared only after a successful render.
                if (qvsl_lists_render_xml(list, 0, QVSL_LISTS_RENDER_MC, &text) != 0 || expected != text) ++failures;
                if (qvsl_memory_free(text) != 0) ++failures;
            }
        });
    }
    // Every reader must finish before the count is read and the list released.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(qvsl_lists_release(list), 0u);
}

}  // namespace
