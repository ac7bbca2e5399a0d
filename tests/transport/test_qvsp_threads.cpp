// Many protocol connections and content handles at once: they share only the
// key state and the host-name cache, and a key the service rotates while they
// run is learned by each without a lost transaction.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "qvsl_cds.h"
#include "qvsp_service_fixture.h"

namespace {

using qvsl_test::QvspService;

// Threads and rounds: enough for the rotation to land while transactions run.
constexpr int kThreads = 8;
// 8 threads of 6 rounds make 48 rounds, and the rotation is held back until 24 of them are done.
constexpr int kRounds = 6;

// Each round runs one protocol transaction and one content fetch on handles of its own. Failures
// are counted in an atomic instead of asserted, since a fatal assertion in a worker would only
// leave the lambda; the count is judged once all threads have joined.
TEST_F(QvspService, ParallelTransactionsLiveThroughAKeyRotation) {
    ASSERT_EQ(qvsl_cds_initialize(), QVSL_SUCCESS);
    service_->add_content("cover", "x", "t", "shared item", false);
    std::atomic<int> failures{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference and must outlive the threads, which the joins below ensure.
        threads.emplace_back([&, t] {
            const auto check = [&failures](qvsl_error_code code) {
                if (code != QVSL_SUCCESS) ++failures;
            };
            for (int round = 0; round < kRounds; ++round) {
                qvsl_qvsp_connection* c = nullptr;
                if (qvsl_qvsp_create(&c, "1234567", nullptr, nullptr, options_) != QVSL_SUCCESS) {
                    ++failures;
                    continue;
                }
                hdo_node* request = nullptr;
                if (qvsl_hdo_create(&request) == QVSL_SUCCESS) {
                    const std::string input = std::to_string(t) + "-" + std::to_string(round);
                    check(qvsl_hdo_value_add_text(request, "INPUT", input.c_str(), 0, nullptr));
                    check(qvsl_qvsp_request_add(c, request, "lookup", 0));
                    check(qvsl_hdo_release(request));
                }
                if (qvsl_qvsp_execute(c, nullptr) != QVSL_SUCCESS) ++failures;
                hdo_node* response = nullptr;
                if (qvsl_qvsp_response_find(c, "req0", &response) != QVSL_SUCCESS) ++failures;
                else check(qvsl_hdo_release(response));
                if (qvsl_qvsp_release(c) != QVSL_SUCCESS) ++failures;

                hdo_node* item = nullptr;
                qvsl_cds_handle* h = nullptr;
                if (qvsl_hdo_create(&item) == QVSL_SUCCESS) {
                    check(qvsl_hdo_value_add_text(item, "class", "cover", 0, nullptr));
                    check(qvsl_hdo_value_add_text(item, "id", "x", 0, nullptr));
                    check(qvsl_hdo_value_add_text(item, "tag", "t", 0, nullptr));
                    // A map for this round alone, so that no thread writes the shared options_
                    // while others read it.
                    qvsl_stringmap* cds_options = nullptr;
                    check(qvsl_stringmap_create(&cds_options, 4, 0));
                    check(qvsl_stringmap_set(cds_options, QVSL_CDS_OVERRIDE_HOST, service_->base().c_str()));
                    check(qvsl_cds_create(&h, item, "1234567", nullptr, nullptr, cds_options));
                    check(qvsl_stringmap_delete(cds_options));
                    check(qvsl_hdo_release(item));
                }
                void* data = nullptr;
                uint32_t size = 0;
                // The order matters: a missing handle stops the test before the fetch, and the
                // string is built only after a fetch that succeeded.
                if (h == nullptr || qvsl_cds_fetch(h, nullptr, &data, &size) != QVSL_SUCCESS ||
                    std::string(static_cast<const char*>(data), size) != "shared item")
                    ++failures;
                if (data != nullptr) check(qvsl_cds_free_data(data));
                if (h != nullptr) check(qvsl_cds_release(h));
                ++done;
            }
        });
    }
    while (done < kThreads * kRounds / 2) std::this_thread::yield();
    // Made from the main thread while workers may be in the middle of a transaction, so some have
    // to recover from a key that was replaced under them.
    service_->rotate_key();
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, 0);
    // A lower bound: each of the 48 executes must have reached the service, and further
    // transactions are no failure.
    EXPECT_GE(service_->transactions(), static_cast<size_t>(kThreads * kRounds));
    // Safe to end the package only here, after the joins, when no worker can still hold a content
    // handle.
    EXPECT_EQ(qvsl_cds_shutdown(), QVSL_SUCCESS);
}

}  // namespace
