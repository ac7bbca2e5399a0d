// Lookups from many threads at once, each with its own lookup, over one
// shared client and user: the lookup interface adds no shared state of its
// own, and the references it takes on the client and user are counted under
// their locks.
#include <thread>
#include <vector>

#include "lookup_fixture.h"

namespace {

using namespace lookup_test;

TEST_F(Lookups, ThreadsRunTheirOwnLookupsOverOneClientAndUser) {
    lookup_slots<1>::recording = false;  // the fake's call list is not for threads
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;  // enough interleavings of create and release for the sanitizer
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                sdkmgr_lookup* lookup = nullptr;
                if (_sdkmgr_lookup_create(client_, user_, nullptr, nullptr, &lookup) != 0) {
                    ++failures;
                    continue;
                }
                sdkmgr_mdo* mdo = nullptr;
                if (_sdkmgr_lookup_add_request(lookup, "qvsdk_lookup_type_album_toc", "1", "mgr", 0) != 0 ||
                    _sdkmgr_lookup_execute(lookup) != 0 || _sdkmgr_lookup_get_response(lookup, "1", &mdo) != 0)
                    ++failures;
                if (mdo != nullptr) fake_mdo_release(mdo);
                if (_sdkmgr_lookup_release(lookup) != 0) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(lookup_slots<1>::live, 0);
}

}  // namespace
