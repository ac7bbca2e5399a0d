// The frame under threads: the registry, the logging fan-out while files
// open and close, the provider slots while they change, and initialize.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "frame_fixture.h"
#include "syscall_fault.h"
#include "watchdog.h"

using namespace frame_test;

namespace {

constexpr int kThreads = 8;

using Threads = Frame;

void run(int count, const std::function<void(int)>& body) {
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t) threads.emplace_back(body, t);
    for (auto& thread : threads) thread.join();
}

}  // namespace

TEST_F(Threads, RegistryKeepsEveryThreadsHandles) {
    struct object {
        uint32_t magic;
    };
    constexpr int kPerThread = 2000;
    static object shared{QVSDK_MAGIC_LIST};
    std::atomic<int> failures{0};
    run(kThreads, [&](int) {
        std::vector<object> mine(kPerThread, object{QVSDK_MAGIC_MDO});
        for (int round = 0; round < 3; ++round) {
            for (auto& o : mine) failures += _sdkmgr_handle_add_kind(&o, 1, SDKMGR_HANDLE_OBJECT) != 0;
            failures += _sdkmgr_handle_add(&shared, 0) != 0;
            for (auto& o : mine) failures += _sdkmgr_handle_validate(&o, QVSDK_MAGIC_MDO) != 0;
            failures += _sdkmgr_handle_validate(&shared, QVSDK_MAGIC_LIST) != 0;
            for (auto& o : mine) failures += _sdkmgr_handle_release(&o) != 0;
            failures += _sdkmgr_handle_release(&shared) != 0;
        }
    });
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(_sdkmgr_handle_validate(&shared, 0), kInvalidHandle);  // every shared reference went
}

TEST_F(Threads, LinesWhileFilesOpenAndClose) {
    temp_folder folder;
    const std::string steady = folder.file("steady.log");
    ASSERT_EQ(qvsdk_sdkmanager_logging_enable(steady.c_str(), 230, QVSDK_LOG_LEVEL_INFO, 0, 0, 0), 0u);
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread churn([&] {
        const std::string path = folder.file("churn.log");
        while (!done) {
            failures += qvsdk_sdkmanager_logging_enable(path.c_str(), 230, QVSDK_LOG_LEVEL_INFO, 0, 0, 0) != 0;
            failures += qvsdk_sdkmanager_logging_disable(path.c_str(), 230) != 0;
        }
    });
    constexpr int kLines = 500;
    run(kThreads, [&](int t) {
        for (int i = 0; i < kLines; ++i)
            failures += qvsdk_sdkmanager_logging_write(1, "t", 230, QVSDK_LOG_LEVEL_INFO, "line %d %d", t, i) != 0;
    });
    done = true;
    churn.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_EQ(qvsdk_sdkmanager_logging_disable(steady.c_str(), 230), 0u);
    const std::string text = read_file(steady);
    for (int t = 0; t < kThreads; ++t) {
        const std::string last = "line " + std::to_string(t) + " " + std::to_string(kLines - 1);
        EXPECT_NE(text.find(last), std::string::npos) << last;
    }
}

// A log write that fails reports its error through the error hook from
// inside the write, while enable and disable change that file: a disable
// draining the asynchronous writer, a re-enable waiting for a synchronous
// logger's lock. None of them may wait for the other.
class FailingWrites : public Frame, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        _sdkmgr_logging_set_async(GetParam() ? 1 : 0);
        Frame::SetUp();
    }
    void TearDown() override {
        Frame::TearDown();
        _sdkmgr_logging_set_async(1);
    }
};

TEST_P(FailingWrites, NeitherDisableNorReEnableHangsWhileWritesFail) {
    temp_folder folder;
    const std::string path = folder.file("full.log");
    constexpr uint32_t kWord = QVSDK_LOG_LEVEL_ERROR | QVSDK_LOG_LEVEL_INFO;
    qvsl_test::watchdog guard(std::chrono::seconds(60), "enable or disable while log writes fail");
    qvsl_test::call_fault full(qvsl_test::file_call::write, 0);  // the disk is full from the start
    // Errors of every package, the file package's among them, go to the file.
    ASSERT_EQ(qvsdk_sdkmanager_logging_enable(path.c_str(), QVSDK_LOG_PACKAGE_ALL, kWord, 0, 0, 0), 0u);
    std::atomic<bool> done{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads / 2; ++t) {
        writers.emplace_back([&done, t] {
            for (int i = 0; !done; ++i) {
                // A synchronous line answers the full disk; nobody is left to tell about a queued one.
                (void)qvsdk_sdkmanager_logging_write(1, "t", 230, QVSDK_LOG_LEVEL_INFO, "line %d %d", t, i);
                // Paced, so the writer thread keeps up and a drain is short
                // (in whole milliseconds: Windows sleeps no shorter).
                if (i % 8 == 7) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    std::atomic<int> failures{0};
    // The hang showed within the first few; each asynchronous round closes
    // the file (a flush to the disk), the synchronous ones mostly do not.
    const int rounds = GetParam() ? 100 : 500;
    for (int round = 0; round < rounds; ++round) {
        failures += qvsdk_sdkmanager_logging_enable(path.c_str(), QVSDK_LOG_PACKAGE_ALL, kWord, 0, 0, 0) != 0;
        // Lines still to write while the disable drains them.
        for (int i = 0; i < 20; ++i) (void)qvsdk_sdkmanager_logging_write(1, "m", 230, QVSDK_LOG_LEVEL_INFO, "burst %d", i);
        failures += qvsdk_sdkmanager_logging_disable(path.c_str(), QVSDK_LOG_PACKAGE_ALL) != 0;
        // Enables of the open file, each of which meets the writers' lines.
        for (int i = 0; i < 5; ++i)
            failures += qvsdk_sdkmanager_logging_enable(path.c_str(), QVSDK_LOG_PACKAGE_ALL, kWord, 0, 0, 0) != 0;
    }
    done = true;
    for (auto& writer : writers) writer.join();
    EXPECT_GT(full.failures(), 0);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(qvsdk_sdkmanager_logging_disable(path.c_str(), QVSDK_LOG_PACKAGE_ALL), 0u);
}

INSTANTIATE_TEST_SUITE_P(Writers, FailingWrites, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Asynchronous" : "Synchronous";
                         });

namespace {
struct callback_round {
    std::atomic<int> in_flight{0};
    std::atomic<int> calls{0};
};

void count_call(void* data, uint32_t, uint32_t, const char*, va_list) {
    auto* round = static_cast<callback_round*>(data);
    ++round->in_flight;
    for (int i = 0; i < 20; ++i) std::this_thread::yield();  // a call long enough to be caught in flight
    ++round->calls;
    --round->in_flight;
}
}  // namespace

// Once the callback is unregistered, its data is the application's to free:
// no call with it may still run.
TEST_F(Threads, UnregisteringTheCallbackWaitsForItsCallsInFlight) {
    qvsl_test::watchdog guard(std::chrono::seconds(120), "unregistering the callback");
    std::atomic<bool> done{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads / 2; ++t) {
        writers.emplace_back([&done] {
            while (!done) (void)qvsdk_sdkmanager_logging_write(1, "t", 230, QVSDK_LOG_LEVEL_INFO, "line");  // no file: 0
        });
    }
    int late = 0;
    constexpr int kRounds = 300;  // the fault showed in most rounds
    for (int r = 0; r < kRounds; ++r) {
        auto* round = new callback_round;
        ASSERT_EQ(qvsdk_sdkmanager_logging_enable_callback(count_call, round, 230, QVSDK_LOG_LEVEL_INFO), 0u);
        while (round->calls == 0) std::this_thread::yield();
        ASSERT_EQ(qvsdk_sdkmanager_logging_enable_callback(nullptr, nullptr, 0, 0), 0u);
        late += round->in_flight != 0;
        delete round;  // a call still running would use it after this
    }
    done = true;
    for (auto& writer : writers) writer.join();
    EXPECT_EQ(late, 0);
}

TEST_F(Threads, ProviderSlotChangesWhileOthersCopy) {
    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    std::thread setter([&] {
        while (!done) {
            fake_provider<1>::register_it();
            fake_provider<2>::register_it();
        }
    });
    run(kThreads, [&](int) {
        for (int i = 0; i < 2000; ++i) {
            void* table = nullptr;
            if (handle_->get_interface(QVSDK_INTERFACE_LOOKUP_PROVIDER, &table) != 0) {
                ++failures;
                continue;
            }
            auto* p = static_cast<sdkmgr_lookup_provider*>(table);
            // Always one whole table or the other, never a mix.
            const bool one = p->client_create == &fake_provider<1>::client_create &&
                             p->user_release == &fake_provider<1>::user_release;
            const bool two = p->client_create == &fake_provider<2>::client_create &&
                             p->user_release == &fake_provider<2>::user_release;
            failures += !(one || two);
            failures += p->free(p) != 0;
        }
    });
    done = true;
    setter.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(ThreadsLifecycle, InitializeAndShutdownFromManyThreads) {
    std::atomic<int> failures{0};
    run(kThreads, [&](int) {
        for (int i = 0; i < 50; ++i) {
            failures += qvsdk_sdkmanager_initialize(nullptr) != 0;
            failures += qvsdk_sdkmanager_error_string(QVSDK_ERR_INVALID_ARG) == nullptr;
            failures += qvsdk_sdkmanager_shutdown() != 0;
        }
    });
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(_sdkmgr_is_initialized(), 0u);
}
