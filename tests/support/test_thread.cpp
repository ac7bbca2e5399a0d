/*
 * Exercises thread creation, joining, ids, priorities, critical sections and events by comparing
 * returned codes and observed effects. All but the first test run on a fixture that initializes
 * the package before the body and shuts it down afterwards. Where a thread has to stay alive, the
 * test starts it on wait_for_event with an event of its own, then sets that event, joins the
 * thread and only then deletes the event. Timing checks rely on short sleeps and on a steady
 * clock, which a change of system time cannot disturb.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/qvsl_platform.h"
#ifndef _WIN32
#include <sys/resource.h>
#endif
#include "qvsl_thread.h"

namespace {

constexpr qvsl_error_code kInvalidArg = 0x90020001u;
constexpr qvsl_error_code kNotInitialized = 0x90020007u;
constexpr qvsl_error_code kTimedOut = 0x10020084u;

using Clock = std::chrono::steady_clock;

// Each test holds one package reference. A failed ASSERT in SetUp skips the test body, so no test
// runs against a package that did not start.
class Threads : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qvsl_thread_initialize(), 0u); }
    void TearDown() override { EXPECT_EQ(qvsl_thread_shutdown(), 0u); }
};

// A thread function that waits for its event, so tests decide when it ends.
void wait_for_event(void* arg) {
    EXPECT_EQ(qvsl_thread_event_wait(static_cast<qvsl_thread_event*>(arg), QVSL_THREAD_INFINITE), 0u);
}

}  // namespace

// Uses its own suite name instead of the fixture, since the fixture would initialize the package.
// The first check stops the test if a reference is still held, because the refusals below would
// then not occur.
TEST(ThreadsUninitialized, ThreadOperationsNeedThePackageButLocksAndEventsDoNot) {
    ASSERT_EQ(qvsl_thread_init_count(), 0u);
    qvsl_thread* thread = nullptr;
    uint32_t id = 0;
    // A zeroed object gives the calls a non-null pointer, so the expected code can only come from
    // the check of the package state and not from a refused null argument.
    qvsl_thread fake{};
    EXPECT_EQ(qvsl_thread_create(wait_for_event, 0, nullptr, &thread), kNotInitialized);
    EXPECT_EQ(qvsl_thread_set_priority(&fake, 0), kNotInitialized);
    EXPECT_EQ(qvsl_thread_join(&fake, 0), kNotInitialized);
    EXPECT_EQ(qvsl_thread_get_id(nullptr, &id), kNotInitialized);
    EXPECT_EQ(thread, nullptr);

    qvsl_thread_critsec* cs = nullptr;
    ASSERT_EQ(qvsl_thread_critsec_create(&cs), 0u);
    EXPECT_EQ(qvsl_thread_critsec_enter(cs), 0u);
    EXPECT_EQ(qvsl_thread_critsec_leave(cs), 0u);
    EXPECT_EQ(qvsl_thread_critsec_delete(cs), 0u);
    qvsl_thread_event* ev = nullptr;
    // The last argument selects the kind of event: 1 stays signalled until it is reset, 0 is
    // cleared by the wait that takes the signal.
    ASSERT_EQ(qvsl_thread_event_create(&ev, 1), 0u);
    EXPECT_EQ(qvsl_thread_event_set(ev), 0u);
    EXPECT_EQ(qvsl_thread_event_wait(ev, 0), 0u);
    EXPECT_EQ(qvsl_thread_event_delete(ev), 0u);
    EXPECT_EQ(qvsl_thread_sleep(1), 0u);
}

TEST_F(Threads, NullObjectsAreRefused) {
    uint32_t id;
    EXPECT_EQ(qvsl_thread_critsec_create(nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_thread_critsec_delete(nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_thread_critsec_enter(nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_thread_critsec_leave(nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_thread_event_create(nullptr, 0), kInvalidArg);
    EXPECT_EQ(qvsl_thread_event_delete(nullptr), 0u);  // the one that accepts null
    EXPECT_EQ(qvsl_thread_event_wait(nullptr, 0), kInvalidArg);
    EXPECT_EQ(qvsl_thread_event_set(nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_thread_event_reset(nullptr), kInvalidArg);
    // The missing function is what gets refused here. A null out pointer is legal by itself and
    // starts a thread that releases itself.
    EXPECT_EQ(qvsl_thread_create(nullptr, 0, nullptr, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_thread_set_priority(nullptr, 0), kInvalidArg);
    EXPECT_EQ(qvsl_thread_join(nullptr, 0), kInvalidArg);
    // A null thread stands for the caller, so this refusal is about the null place for the id.
    EXPECT_EQ(qvsl_thread_get_id(nullptr, nullptr), kInvalidArg);
    (void)id;
}

TEST_F(Threads, AutoResetEventReleasesOneWaiterAndClears) {
    qvsl_thread_event* ev = nullptr;
    ASSERT_EQ(qvsl_thread_event_create(&ev, 0), 0u);
    const auto start = Clock::now();
    EXPECT_EQ(qvsl_thread_event_wait(ev, 0), kTimedOut);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(1));  // at once, not after a delay
    // Nobody is waiting yet, so the event has to keep the signal: the next wait takes it and
    // returns 0, and the wait after that times out.
    EXPECT_EQ(qvsl_thread_event_set(ev), 0u);
    EXPECT_EQ(qvsl_thread_event_wait(ev, 0), 0u);
    EXPECT_EQ(qvsl_thread_event_wait(ev, 0), kTimedOut);  // cleared by the first wait

    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i)
        waiters.emplace_back([&] {
            // The time-out must be finite. One set releases one waiter, and the other has to give
            // up after 2000 ms or the joins below would never return.
            if (qvsl_thread_event_wait(ev, 2000) == 0) ++released;
        });
    // Gives both threads time to block. If one starts late the count is still 1, because the
    // signal goes to whichever wait takes it first.
    qvsl_thread_sleep(50);
    EXPECT_EQ(qvsl_thread_event_set(ev), 0u);
    for (auto& w : waiters) w.join();
    EXPECT_EQ(released.load(), 1);
    EXPECT_EQ(qvsl_thread_event_delete(ev), 0u);
}

TEST_F(Threads, ManualResetEventReleasesAllUntilReset) {
    qvsl_thread_event* ev = nullptr;
    ASSERT_EQ(qvsl_thread_event_create(&ev, 1), 0u);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (qvsl_thread_event_wait(ev, QVSL_THREAD_INFINITE) == 0) ++released;
        });
    // Lets the waiters block before the set. A thread that reaches its wait later is released as
    // well, since the event stays signalled, so the count of 4 does not depend on this delay.
    qvsl_thread_sleep(20);
    EXPECT_EQ(qvsl_thread_event_set(ev), 0u);
    for (auto& w : waiters) w.join();
    EXPECT_EQ(released.load(), 4);
    EXPECT_EQ(qvsl_thread_event_wait(ev, 0), 0u);  // still signalled
    EXPECT_EQ(qvsl_thread_event_reset(ev), 0u);
    EXPECT_EQ(qvsl_thread_event_wait(ev, 0), kTimedOut);
    EXPECT_EQ(qvsl_thread_event_delete(ev), 0u);
}

TEST_F(Threads, TimedWaitWaitsAtLeastItsTimeOut) {
    qvsl_thread_event* ev = nullptr;
    ASSERT_EQ(qvsl_thread_event_create(&ev, 0), 0u);
    const auto start = Clock::now();
    EXPECT_EQ(qvsl_thread_event_wait(ev, 60), kTimedOut);
    // Only the lower bound is checked, because a busy machine may wake the thread later than 60
    // ms. The start is read before the wait, so the measured span covers all of it.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(60));
    EXPECT_EQ(qvsl_thread_event_delete(ev), 0u);
}

TEST_F(Threads, JoinThatTimesOutLeavesTheThreadJoinable) {
    qvsl_thread_event* ev = nullptr;
    ASSERT_EQ(qvsl_thread_event_create(&ev, 1), 0u);
    qvsl_thread* thread = nullptr;
    ASSERT_EQ(qvsl_thread_create(wait_for_event, 0, ev, &thread), 0u);
    ASSERT_NE(thread, nullptr);
    // Passing an out pointer makes the caller responsible for the thread, so it must not release
    // itself when its function returns.
    EXPECT_EQ(thread->auto_release, 0);
    // A time-out of 0 polls. Neither this call nor the 30 ms one may use up the thread object, as
    // the last join still needs it.
    EXPECT_EQ(qvsl_thread_join(thread, 0), kTimedOut);
    EXPECT_EQ(qvsl_thread_join(thread, 30), kTimedOut);
    // The thread ends only after this set, so an infinite join placed before it would hang. The
    // event is deleted after the join because the thread may still be inside its wait until then.
    EXPECT_EQ(qvsl_thread_event_set(ev), 0u);
    EXPECT_EQ(qvsl_thread_join(thread, QVSL_THREAD_INFINITE), 0u);
    EXPECT_EQ(qvsl_thread_event_delete(ev), 0u);
}

TEST_F(Threads, IdsOfCallerAndOfStartedThread) {
    uint32_t own = 0;
    ASSERT_EQ(qvsl_thread_get_id(nullptr, &own), 0u);
    EXPECT_EQ(own, qvsl::platform::current_thread_id());

    // Lives on the test's stack and is written by the other thread, so the join has to come before
    // the end of the scope.
    struct Seen {
        std::atomic<uint32_t> id{0};
    } seen;
    qvsl_thread* thread = nullptr;
    // The lambda captures nothing, which lets it convert to a plain function pointer; its state
    // travels through the argument. The stack request is 64 * 1024 = 65536 bytes.
    ASSERT_EQ(qvsl_thread_create(
                  [](void* arg) {
                      uint32_t id = 0;
                      EXPECT_EQ(qvsl_thread_get_id(nullptr, &id), 0u);
                      static_cast<Seen*>(arg)->id = id;
                  },
                  64 * 1024, &seen, &thread),
              0u);
    uint32_t id = 0;
    ASSERT_EQ(qvsl_thread_get_id(thread, &id), 0u);
    ASSERT_EQ(qvsl_thread_join(thread, QVSL_THREAD_INFINITE), 0u);
    EXPECT_EQ(seen.id.load(), id);
    // The caller is alive throughout, so the system cannot have given its id to the new thread.
    EXPECT_NE(id, own);
}

TEST_F(Threads, ThreadWithoutOutPointerReleasesItself) {
    qvsl_thread_event* done = nullptr;
    ASSERT_EQ(qvsl_thread_event_create(&done, 1), 0u);
    const auto signal = [](void* arg) { EXPECT_EQ(qvsl_thread_event_set(static_cast<qvsl_thread_event*>(arg)), 0u); };
    // A tiny stack request is rounded up to what the platform accepts.
    ASSERT_EQ(qvsl_thread_create(signal, 1, done, nullptr), 0u);
    // There is no handle to join, so the event is the only sign that the function ran. The wait is
    // bounded to make a lost thread fail the test instead of hanging it.
    EXPECT_EQ(qvsl_thread_event_wait(done, 10000), 0u);
    qvsl_thread_sleep(20);  // let it free its object before the leak checker looks
    EXPECT_EQ(qvsl_thread_event_delete(done), 0u);
}

TEST_F(Threads, PriorityLevelsMapOntoThePlatformScale) {
    qvsl_thread_event* ev = nullptr;
    ASSERT_EQ(qvsl_thread_event_create(&ev, 1), 0u);
    qvsl_thread* thread = nullptr;
    ASSERT_EQ(qvsl_thread_create(wait_for_event, 0, ev, &thread), 0u);

    // Indexed by level + 5: level -5 reads entry 0 and gives -15, level 0 reads entry 5 and gives
    // 0, level 3 reads entry 8 and gives 2. Neighbouring levels share a value, such as -4 and -3,
    // which both give -2.
    const int expected[11] = {-15, -2, -2, -1, -1, 0, 1, 1, 2, 2, 15};
    for (int level = -5; level <= 5; ++level) {
        // Raising needs privilege on some platforms: the call still succeeds
        // and the logical level is kept.
        EXPECT_EQ(qvsl_thread_set_priority(thread, level), 0u) << level;
        EXPECT_EQ(qvsl::platform::thread_priority(thread->handle), expected[level + 5]) << level;
    }
    // Moves away from the 15 left by the loop, so that a refused level which was clamped to either
    // end would show up in the last check.
    EXPECT_EQ(qvsl_thread_set_priority(thread, -1), 0u);
    EXPECT_EQ(qvsl_thread_set_priority(thread, -6), kInvalidArg);
    EXPECT_EQ(qvsl_thread_set_priority(thread, 6), kInvalidArg);
    EXPECT_EQ(qvsl::platform::thread_priority(thread->handle), -1);  // unchanged

    EXPECT_EQ(qvsl_thread_event_set(ev), 0u);
    EXPECT_EQ(qvsl_thread_join(thread, QVSL_THREAD_INFINITE), 0u);
    qvsl_thread_event_delete(ev);
}

#ifndef _WIN32  // a Windows thread handle is bound to its thread; Linux sets priorities by thread id
namespace {
// The thread ids the priority calls named, in order.
std::vector<id_t> g_reniced;
int (*g_setpriority)(__priority_which_t, id_t, int) = nullptr;
// Forwards through g_setpriority, so the test has to store the pointer returned by syscall_replace
// before it changes any priority.
int recording_setpriority(__priority_which_t which, id_t who, int value) {
    g_reniced.push_back(who);
    return g_setpriority(which, who, value);
}
}  // namespace

TEST_F(Threads, APriorityChangeAfterTheThreadEndedNamesNoThreadId) {
    qvsl_thread_event* ev = nullptr;
    ASSERT_EQ(qvsl_thread_event_create(&ev, 1), 0u);
    qvsl_thread* thread = nullptr;
    ASSERT_EQ(qvsl_thread_create(wait_for_event, 0, ev, &thread), 0u);
    // The list is global and would otherwise keep entries from an earlier run of this test in the
    // same process.
    g_reniced.clear();
    g_setpriority = qvsl::platform::syscall_replace("setpriority", &recording_setpriority);

    EXPECT_EQ(qvsl_thread_set_priority(thread, -1), 0u);
    EXPECT_EQ(g_reniced, std::vector<id_t>{thread->id});  // a running thread is reniced by its id
    EXPECT_EQ(qvsl_thread_event_set(ev), 0u);
    // Ended, not joined: the handle stays valid, but the kernel may already
    // have given the id to an unrelated thread.
    ASSERT_EQ(qvsl::platform::thread_wait(thread->handle, QVSL_THREAD_INFINITE),
              qvsl::platform::wait_result::signalled);
    EXPECT_EQ(qvsl_thread_set_priority(thread, 1), 0u);
    // Still the single entry from the first change: setting level 1 on the ended thread made no
    // setpriority call.
    EXPECT_EQ(g_reniced, std::vector<id_t>{thread->id});
    EXPECT_EQ(qvsl::platform::thread_priority(thread->handle), 1);  // remembered all the same

    // The replacement applies to the whole process, so it is undone before other tests change
    // priorities.
    qvsl::platform::syscall_reset_all();
    EXPECT_EQ(qvsl_thread_join(thread, QVSL_THREAD_INFINITE), 0u);
    qvsl_thread_event_delete(ev);
}
#endif

TEST_F(Threads, CriticalSectionIsReentrantAndExcludesOtherThreads) {
    qvsl_thread_critsec* cs = nullptr;
    ASSERT_EQ(qvsl_thread_critsec_create(&cs), 0u);
    ASSERT_EQ(qvsl_thread_critsec_enter(cs), 0u);
    ASSERT_EQ(qvsl_thread_critsec_enter(cs), 0u);  // the owner enters again

    std::atomic<bool> other_inside{false};
    std::thread other([&] {
        EXPECT_EQ(qvsl_thread_critsec_enter(cs), 0u);
        other_inside = true;
        qvsl_thread_critsec_leave(cs);
    });
    qvsl_thread_sleep(30);
    // A slow start of the other thread cannot make this fail, since the flag stays false until the
    // lock has been entered.
    EXPECT_FALSE(other_inside.load());
    // Two enters need two leaves. This one takes the depth from 2 to 1, and the other thread must
    // remain blocked until the second.
    qvsl_thread_critsec_leave(cs);
    qvsl_thread_sleep(30);
    EXPECT_FALSE(other_inside.load());  // one leave per enter
    qvsl_thread_critsec_leave(cs);
    other.join();
    EXPECT_TRUE(other_inside.load());
    EXPECT_EQ(qvsl_thread_critsec_delete(cs), 0u);
}

TEST_F(Threads, CriticalSectionUnderContention) {
    qvsl_thread_critsec* cs = nullptr;
    ASSERT_EQ(qvsl_thread_critsec_create(&cs), 0u);
    // The counter is deliberately not atomic: only the critical section keeps increments from
    // being lost.
    struct Shared {
        qvsl_thread_critsec* cs;
        uint64_t counter;
    } shared{cs, 0};
    constexpr int kThreads = 8, kRounds = 20000;
    std::vector<qvsl_thread*> threads(kThreads);
    for (auto& t : threads)
        ASSERT_EQ(qvsl_thread_create(
                      [](void* arg) {
                          auto* s = static_cast<Shared*>(arg);
                          for (int i = 0; i < kRounds; ++i) {
                              EXPECT_EQ(qvsl_thread_critsec_enter(s->cs), 0u);
                              // Entering twice checks that the inner leave does not let another
                              // thread in while the outer enter is still held.
                              EXPECT_EQ(qvsl_thread_critsec_enter(s->cs), 0u);
                              ++s->counter;
                              qvsl_thread_critsec_leave(s->cs);
                              qvsl_thread_critsec_leave(s->cs);
                          }
                      },
                      0, &shared, &t),
                  0u);
    for (auto* t : threads) ASSERT_EQ(qvsl_thread_join(t, QVSL_THREAD_INFINITE), 0u);
    // 8 threads times 20000 rounds must give exactly 160000; a smaller number means that two
    // threads were inside together. The joins make the plain read valid.
    EXPECT_EQ(shared.counter, uint64_t{kThreads} * kRounds);
    EXPECT_EQ(qvsl_thread_critsec_delete(cs), 0u);
}
