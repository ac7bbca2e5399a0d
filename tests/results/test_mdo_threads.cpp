// Result objects under threads: the maps built at first use by whichever
// thread comes first, one object read from many threads, and the computed
// values of one object asked for at once.
#include <thread>
#include <vector>

#include "results_fixture.h"

namespace {

using namespace results_test;

// Enough threads to meet in the maps' first use and in each object's lock.
constexpr int kThreads = 8;
// Each round reads one value and one child. Rounds 0, 20, 40 and so on up to 180 also render the
// whole object, which makes 10 renders for each thread.
constexpr int kRounds = 200;

class MdoThreads : public Results {};

TEST_F(MdoThreads, TheMapsAreBuiltOnceWhoeverComesFirst) {
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        // Each thread makes an object of its own, with the ids 1 to 8, so what they share is the
        // maps. Failures go to an atomic counter that is judged after the joins.
        threads.emplace_back([&, t] {
            sdkmgr_mdo* mdo = nullptr;
            if (qvsdk_sdkmanager_mdo_create_from_id(std::to_string(t + 1).c_str(), "ab", QVSDK_ID_SOURCE_ALBUM,
                                                    &mdo) != 0) {
                ++failures;
                return;
            }
            if (value_of(mdo, "qvsdk_val_tui") != std::to_string(t + 1)) ++failures;
            if (qvsdk_sdkmanager_mdo_set_locale(mdo, "ENG", nullptr, nullptr) != 0) ++failures;
            if (qvsdk_sdkmanager_mdo_release(mdo) != 0) ++failures;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
}

TEST_F(MdoThreads, OneObjectReadFromManyThreads) {
    auto album = object("qvsdk_ctx_album");
    album->value("qvsdk_val_title_display", {"T"}).value("qvsdk_val_list_genre", {"a", "b", "c"});
    for (int i = 0; i < 3; ++i) album->child("qvsdk_ctx_track!", object("qvsdk_ctx_track"));
    sdkmgr_mdo* mdo = make_mdo(album);
    const char* expected = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_mdo_render_to_xml(mdo, 0xFFFF, &expected), 0u);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < kRounds; ++round) {
                // The three genres are one letter each, so a length of 1 holds for whichever is
                // read. The ordinals run 1, 2, 3, 1 and so on: round 4 gives 1 + 4 % 3 = 2.
                if (value_of(mdo, "qvsdk_val_list_genre", 1 + round % 3).size() != 1) ++failures;
                sdkmgr_mdo* child = nullptr;
                if (qvsdk_sdkmanager_mdo_child_get(mdo, "qvsdk_ctx_track!", 1 + round % 3, &child) != 0 ||
                    qvsdk_sdkmanager_mdo_release(child) != 0)
                    ++failures;
                if (round % 20 == 0) {
                    const char* xml = nullptr;
                    // Evaluated left to right: the text is compared only once the render has
                    // succeeded, against the rendering made before the threads started.
                    if (qvsdk_sdkmanager_mdo_render_to_xml(mdo, 0xFFFF, &xml) != 0 ||
                        std::string(xml) != expected || qvsdk_sdkmanager_string_free(xml) != 0)
                        ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(qvsdk_sdkmanager_string_free(expected), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
}

TEST_F(MdoThreads, ComputedValuesAskedAtOnceAreMadeOnce) {
    sdkmgr_mdo* mdo = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_mdo_create_from_id("42", "ff", QVSDK_ID_SOURCE_TRACK, &mdo), 0u);
    // One slot for each thread, sized before any of them starts, so the threads write to separate
    // elements and need no lock. The addresses are kept, not copies of the text.
    std::vector<const char*> products(kThreads, nullptr);
    std::vector<const char*> extdata(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            EXPECT_EQ(qvsdk_sdkmanager_mdo_value_get(mdo, "qvsdk_val_productid", 1, &products[t]), 0u);
            EXPECT_EQ(qvsdk_sdkmanager_mdo_value_get(mdo, "qvsdk_val_extdata", 1, &extdata[t]), 0u);
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 1; t < kThreads; ++t) {
        // Given two const char pointers, EXPECT_EQ compares addresses. Two equal texts made
        // separately would fail here.
        EXPECT_EQ(products[t], products[0]) << "one kept value, never replaced";
        EXPECT_EQ(extdata[t], extdata[0]);
    }
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
}

}  // namespace
