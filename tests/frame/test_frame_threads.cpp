// The frame under threads: the registry, the logging fan-out while files
// open and close, the provider slots while they change, and initialize.
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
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

// Objects released and freed while other threads validate them: a validation
// answers success (it came before the release) or not registered, and never
// reads the object once it may be gone. The destroy clears the magic before
// the free, as the frame's own objects do: a magic read that a release
// overtook is a race for ThreadSanitizer, a freed read for AddressSanitizer,
// and, where no sanitizer looks, the wrong-type code.
TEST_F(Threads, ValidationNeverReadsAReleasedObject) {
    qvsl_test::watchdog guard(std::chrono::seconds(240), "validation racing release and free");
    struct object {
        uint32_t magic;
    };
    constexpr int kChurners = 2;
    // The window between a release and its free is a few instructions
    // wide: this many rounds meet it a few times even without a sanitizer.
    constexpr int kRounds = 1000000;
    std::atomic<object*> current[kChurners] = {};
    std::atomic<int> churning{kChurners};
    std::atomic<int> failures{0}, unexpected{0};
    std::vector<std::thread> threads;
    for (int c = 0; c < kChurners; ++c) {
        threads.emplace_back([&, c] {
            for (int round = 0; round < kRounds; ++round) {
                auto* o = static_cast<object*>(qvsl_memory_alloc(sizeof(object)));
                if (o == nullptr) {
                    ++failures;
                    break;
                }
                o->magic = QVSDK_MAGIC_MDO;
                // One churner's objects are the library's own, the other's
                // a sibling module's, whose magic is read at validation.
                failures += _sdkmgr_handle_add_kind(o, 1, c == 0 ? SDKMGR_HANDLE_OBJECT : SDKMGR_HANDLE_UNKNOWN) != 0;
                current[c].store(o);
                failures += _sdkmgr_handle_release(o) != 0;
                o->magic = 0;
                qvsl_memory_free(o);
            }
            --churning;
        });
    }
    for (int v = 0; v < kThreads - kChurners; ++v) {
        threads.emplace_back([&, v] {
            for (uint32_t i = 0; churning.load() != 0; ++i) {
                const object* o = current[(i + v) % kChurners].load();
                if (o == nullptr) continue;
                const uint32_t magic = i % 4 == 0 ? 0 : QVSDK_MAGIC_MDO;
                const qvsl_error_code code = _sdkmgr_handle_validate(o, magic);
                unexpected += code != 0 && code != kInvalidHandle;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(unexpected.load(), 0);
}

// Each thread fails and succeeds on a handle of its own while the others do
// the same: every record says what its own thread recorded last, and the
// records go with their handles.
TEST_F(Threads, ErrorRecordsOfEachThreadsHandle) {
    struct object {
        uint32_t magic;
    };
    constexpr int kRounds = 2000;
    std::atomic<int> failures{0};
    run(kThreads, [&](int t) {
        object mine{QVSDK_MAGIC_CLIENT};
        failures += _sdkmgr_handle_add(&mine, 1) != 0;
        for (int i = 0; i < kRounds; ++i) {
            failures += _sdkmgr_error_set(&mine, kInvalidArg, "thread %d round %d", t, i) != 0;
            const sdkmgr_error_record* record = qvsdk_sdkmanager_error_extended_info(&mine);
            const std::string expected = "thread " + std::to_string(t) + " round " + std::to_string(i);
            failures += record == nullptr || record->code != kInvalidArg || record->extended_text != expected;
            failures += _sdkmgr_error_set(&mine, 0, "") != 0;
            record = qvsdk_sdkmanager_error_extended_info(&mine);
            failures += record == nullptr || record->code != 0;
        }
        failures += _sdkmgr_error_set(&mine, kNoMemory, nullptr) != 0;
        failures += _sdkmgr_handle_release(&mine) != 0;  // with its record
    });
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(_sdkmgr_handle_error_count(), 0u);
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
        for (int i = 0; i < 20; ++i)  // the disk is full: a synchronous line fails, as meant
            (void)qvsdk_sdkmanager_logging_write(1, "m", 230, QVSDK_LOG_LEVEL_INFO, "burst %d", i);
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
