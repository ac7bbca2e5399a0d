// Lookups of the built-in provider from many threads at once, each with its
// own lookup over one shared client and user, against the local service.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "provider_fixture.h"

namespace {

using namespace provider_test;

// The fixture is added before any thread starts, so the threads only look up. Six threads of eight
// rounds make 48 lookups, and the shared counter and the error list are read after the joins.
TEST_F(Provider, ThreadsLookUpOverOneClientAndUser) {
    add_fixture("LOOKUP", "ALBUM", kToc, "10001", kAlbumAnswer);
    constexpr int kThreads = 6;
    constexpr int kRounds = 8;  // enough overlapping transactions for the sanitizer
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The lambda captures by reference, so the threads must be joined before failures goes out
        // of scope. Checks inside only count, and the main thread does the one assertion.
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                sdkmgr_lookup* lookup = nullptr;
                if (_sdkmgr_lookup_create(client_, user_, remember, this, &lookup) != 0) {
                    ++failures;
                    continue;
                }
                sdkmgr_mdo* response = nullptr;
                // The chain stops at the first failing step and counts one failure for it;
                // response then stays null unless the last call set it.
                if (_sdkmgr_lookup_add_request(lookup, kAlbumToc, "1", "mgr", 0) != 0 ||
                    _sdkmgr_lookup_set_data(lookup, "1", "qvsdk_lookup_data_toc", kToc, 1) != 0 ||
                    _sdkmgr_lookup_execute(lookup) != 0 || _sdkmgr_lookup_get_response(lookup, "1", &response) != 0)
                    ++failures;
                if (response != nullptr) {
                    sdkmgr_mdo* album = nullptr;
                    const char* title = nullptr;
                    if (qvsdk_sdkmanager_mdo_child_get(response, "qvsdk_ctx_album!", 1, &album) != 0 ||
                        qvsdk_sdkmanager_mdo_value_get(album, "qvsdk_val_title_display", 1, &title) != 0 ||
                        std::string(title != nullptr ? title : "") != "Blue Hours")
                        ++failures;
                    // album is released on its own, before the response it was taken from, and
                    // also when the title was wrong.
                    if (album != nullptr && qvsdk_sdkmanager_mdo_release(album) != 0) ++failures;
                    if (qvsdk_sdkmanager_mdo_release(response) != 0) ++failures;
                }
                if (_sdkmgr_lookup_release(lookup) != 0) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    EXPECT_TRUE(errors().empty());
}

}  // namespace
