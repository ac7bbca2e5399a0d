// Content requests on several threads at once: one item wanted by all is
// fetched from the service once, while the others wait for it.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "content_fixture.h"

namespace {

using content_test::Content;
using content_test::make_request;

TEST_F(Content, ThreadsWantingOneNewItemAskTheServiceOnce) {
    // The service's answer is slow, so the other threads find the item
    // pending and wait for it.
    service_->add_content("cover", "shared", "t", "shared bytes", false);
    service_->add_fault(qvsl_peer::delay_fault(300, 1));
    constexpr int kThreads = 4;  // enough to have waiters while one fetches
    std::vector<hdo_node*> nodes;
    for (int i = 0; i < kThreads; ++i) nodes.push_back(make_request("cover", "shared", "t"));
    std::vector<std::string> got(kThreads);
    std::vector<qvsl_error_code> codes(kThreads, ~0u);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) std::this_thread::yield();
            codes[i] = fetch(nodes[i], got[i]);
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(codes[i], 0u) << i;
        EXPECT_EQ(got[i], "shared bytes") << i;
        EXPECT_EQ(qvsl_hdo_release(nodes[i]), 0u);
    }
    EXPECT_EQ(service_->requests(), 1u);
}

}  // namespace
