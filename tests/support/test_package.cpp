/*
 * Checks how packages count references and how they start and stop the packages they depend on.
 * Fake packages add to g_events when their bodies run, so a test can check the order of starts and
 * stops as well as the counts. Each wrapper hands its state and a body to qvsl::package_initialize
 * or qvsl::package_shutdown, and the bodies of `top` start and release the two leaves through
 * kTopDeps. Flags make chosen bodies fail, and the fixture resets flags, events and states before
 * each of its tests. The last two tests use the real thread and memory packages, and one state
 * shared by eight threads.
 */
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <string>
#include <vector>

#include "qvsl_log.h"
#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_thread.h"

namespace {

// Three small packages: `leaf_a` and `leaf_b` with no dependencies, and `top`,
// whose init body starts both and then builds state that may fail.
std::vector<std::string> g_events;
bool g_leaf_b_fails = false;
bool g_top_state_fails = false;
// A non-zero value makes top's shutdown body return it before touching the leaves.
qvsl_error_code g_top_shutdown_result = 0;

qvsl::package_state g_leaf_a{}, g_leaf_b{}, g_top{};

qvsl_error_code leaf_a_init() { return qvsl::package_initialize(g_leaf_a, [] { g_events.push_back("a+"); return 0u; }); }
qvsl_error_code leaf_a_shutdown() { return qvsl::package_shutdown(g_leaf_a, [] { g_events.push_back("a-"); return 0u; }); }
qvsl_error_code leaf_b_init() {
    // "b+" is recorded before the failure is decided, so it shows that the body ran, not that it
    // succeeded.
    return qvsl::package_initialize(g_leaf_b, [] {
        g_events.push_back("b+");
        return g_leaf_b_fails ? QVSL_MAKE_ERROR(9, 1) : 0u;
    });
}
qvsl_error_code leaf_b_shutdown() { return qvsl::package_shutdown(g_leaf_b, [] { g_events.push_back("b-"); return 0u; }); }

// Order matters: the leaves start from left to right and are released in reverse, which gives
// "a+", "b+" and later "b-", "a-".
constexpr std::array<qvsl::package_dependency, 2> kTopDeps{{{leaf_a_init, leaf_a_shutdown}, {leaf_b_init, leaf_b_shutdown}}};

qvsl_error_code top_init() {
    return qvsl::package_initialize(g_top, [] {
        if (qvsl_error_code code = qvsl::initialize_dependencies(kTopDeps, 42, "test_top")) return code;
        if (g_top_state_fails) {
            // Both leaves are running by now. A failed body gets no matching shutdown, so it has
            // to release them itself or their counts would stay raised.
            qvsl::shutdown_dependencies(kTopDeps);
            return QVSL_MAKE_ERROR(9, 2);
        }
        g_events.push_back("top+");
        // A lambda's returns must all deduce one type, so this is 0u; a plain 0 would be int and
        // clash with qvsl_error_code.
        return 0u;
    });
}
qvsl_error_code top_shutdown() {
    return qvsl::package_shutdown(g_top, [] {
        // Fails before anything is released, so `top` stays whole and a later shutdown can do the
        // full work.
        if (g_top_shutdown_result != 0) return g_top_shutdown_result;
        g_events.push_back("top-");
        qvsl::shutdown_dependencies(kTopDeps);
        return 0u;
    });
}

class PackageLifeCycle : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        g_leaf_b_fails = g_top_state_fails = false;
        g_top_shutdown_result = 0;
        // Clears counts that a failed test may have left behind, which would otherwise keep the
        // next test's bodies from running.
        g_leaf_a = g_leaf_b = g_top = {};
    }
};

using Events = std::vector<std::string>;

}  // namespace

TEST_F(PackageLifeCycle, OnlyFirstAndLastReferenceRunBodies) {
    EXPECT_EQ(top_init(), 0u);
    EXPECT_EQ(top_init(), 0u);
    EXPECT_EQ(qvsl::package_count(g_top), 2u);
    // The second top_init raised only top's own count; its body, and so leaf_a_init, ran once.
    EXPECT_EQ(qvsl::package_count(g_leaf_a), 1u);
    EXPECT_EQ(top_shutdown(), 0u);
    EXPECT_EQ(qvsl::package_count(g_top), 1u);
    EXPECT_EQ(g_events, (Events{"a+", "b+", "top+"}));
    EXPECT_EQ(top_shutdown(), 0u);
    EXPECT_EQ(top_shutdown(), QVSL_NOT_INITIALIZED);
    EXPECT_EQ(g_events, (Events{"a+", "b+", "top+", "top-", "b-", "a-"}));
}

// leaf_a goes from 1 to 2 with top and back to 1, so its stop body must not run: there is no "a-"
// until the independent user lets go.
TEST_F(PackageLifeCycle, SharedDependencyIsCountedNotRestarted) {
    ASSERT_EQ(leaf_a_init(), 0u);  // an independent user of leaf_a
    ASSERT_EQ(top_init(), 0u);
    EXPECT_EQ(qvsl::package_count(g_leaf_a), 2u);
    ASSERT_EQ(top_shutdown(), 0u);
    EXPECT_EQ(qvsl::package_count(g_leaf_a), 1u);
    EXPECT_EQ(g_events, (Events{"a+", "b+", "top+", "top-", "b-"}));
    ASSERT_EQ(leaf_a_shutdown(), 0u);
}

TEST_F(PackageLifeCycle, FailingDependencyIsUnwound) {
    ASSERT_EQ(leaf_a_init(), 0u);
    g_leaf_b_fails = true;
    // leaf_b's own code, QVSL_MAKE_ERROR(9, 1), does not reach the caller; package_initialize
    // returns QVSL_INIT_FAILED in its place. leaf_a went from 1 to 2 and is taken back to 1.
    EXPECT_EQ(top_init(), QVSL_INIT_FAILED);
    EXPECT_EQ(qvsl::package_count(g_top), 0u);
    EXPECT_EQ(qvsl::package_count(g_leaf_a), 1u);  // back to its earlier count
    EXPECT_EQ(qvsl::package_count(g_leaf_b), 0u);
    EXPECT_EQ(g_events, (Events{"a+", "b+"}));
    g_leaf_b_fails = false;
    EXPECT_EQ(top_init(), 0u);  // and it can be retried
    EXPECT_EQ(top_shutdown(), 0u);
    EXPECT_EQ(leaf_a_shutdown(), 0u);
}

TEST_F(PackageLifeCycle, FailingBodyLeavesPackageUninitialized) {
    g_top_state_fails = true;
    EXPECT_EQ(top_init(), QVSL_INIT_FAILED);
    EXPECT_EQ(qvsl::package_count(g_top), 0u);
    EXPECT_EQ(qvsl::package_count(g_leaf_a), 0u);
    EXPECT_EQ(qvsl::package_count(g_leaf_b), 0u);
    EXPECT_EQ(top_shutdown(), QVSL_NOT_INITIALIZED);
    // "b-" and "a-" come from the clean-up in top's init body; "top+" is missing because the body
    // returned before it.
    EXPECT_EQ(g_events, (Events{"a+", "b+", "b-", "a-"}));
}

TEST_F(PackageLifeCycle, FailingShutdownBodyKeepsPackageInitialized) {
    ASSERT_EQ(top_init(), 0u);
    g_top_shutdown_result = QVSL_MAKE_ERROR(9, 0x3D);
    // Unlike a failed init, a failed shutdown passes the body's code through unchanged, and the
    // reference is not dropped.
    EXPECT_EQ(top_shutdown(), QVSL_MAKE_ERROR(9, 0x3D));
    EXPECT_EQ(qvsl::package_count(g_top), 1u);
    g_top_shutdown_result = 0;
    EXPECT_EQ(top_shutdown(), 0u);
    EXPECT_EQ(qvsl::package_count(g_top), 0u);
}

namespace {
struct Reported {
    uint32_t line;
    std::string source;
    qvsl_error_code code;
};
std::vector<Reported> g_reported;
// Has the hook's signature, ignores the message and its arguments, and returns the code it was
// given. The source is copied into a string, so the entry does not depend on the caller's pointer.
qvsl_error_code record_error(uint32_t line, const char* source, qvsl_error_code code, const char*, ...) {
    g_reported.push_back({line, source, code});
    return code;
}
qvsl_error_code failing_raw_init() { return QVSL_MAKE_ERROR(9, 0x2); }
qvsl_error_code bare_failing_init() { return QVSL_INIT_FAILED; }
qvsl_error_code noop() { return 0; }
}  // namespace

TEST_F(PackageLifeCycle, DependencyFailuresAreReportedButBareTenIsNot) {
    g_reported.clear();
    qvsl_error_hook = record_error;
    qvsl_log_package_flags[9] = QVSL_LOG_LEVEL_ERROR;
    const qvsl::package_dependency failing[] = {{leaf_a_init, leaf_a_shutdown}, {failing_raw_init, noop}};
    // Called directly, initialize_dependencies returns the dependency's own code; the change to
    // QVSL_INIT_FAILED happens in package_initialize. leaf_a had started first and is released
    // again.
    EXPECT_EQ(qvsl::initialize_dependencies(failing, 17, "test_mod"), QVSL_MAKE_ERROR(9, 2));
    EXPECT_EQ(qvsl::package_count(g_leaf_a), 0u);
    const qvsl::package_dependency bare[] = {{bare_failing_init, noop}};
    EXPECT_EQ(qvsl::initialize_dependencies(bare, 18, "test_mod"), QVSL_INIT_FAILED);
    // Reset before the ASSERT below, which leaves the test on failure and would let the hook and
    // the flag reach later tests.
    qvsl_error_hook = nullptr;
    qvsl_log_package_flags[9] = 0;
    ASSERT_EQ(g_reported.size(), 1u);
    EXPECT_EQ(g_reported[0].line, 17u);
    EXPECT_EQ(g_reported[0].source, "test_mod");
    EXPECT_EQ(g_reported[0].code, QVSL_MAKE_ERROR(9, 2));
}

TEST(PackageDependencies, ThreadsPackageHoldsMemory) {
    ASSERT_EQ(qvsl_memory_init_count(), 0u);
    ASSERT_EQ(qvsl_thread_initialize(), 0u);
    EXPECT_EQ(qvsl_memory_init_count(), 1u);
    ASSERT_EQ(qvsl_thread_initialize(), 0u);
    // The second initialize raises only the thread package's own count, so memory is still held
    // once and goes back to 0 with the last thread shutdown.
    EXPECT_EQ(qvsl_memory_init_count(), 1u);
    EXPECT_EQ(qvsl_thread_shutdown(), 0u);
    EXPECT_EQ(qvsl_thread_shutdown(), 0u);
    EXPECT_EQ(qvsl_memory_init_count(), 0u);
    EXPECT_EQ(qvsl_thread_shutdown(), QVSL_NOT_INITIALIZED);
}

TEST(PackageDependencies, ConcurrentInitializeRunsTheBodyOnce) {
    static qvsl::package_state state{};
    // A plain int is enough as long as one thread runs the body; the joins below make its value
    // visible to the check.
    static int bodies = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([] {
            EXPECT_EQ(qvsl::package_initialize(state, [] {
                          ++bodies;
                          // Keeps the body running for a while so that other threads arrive before
                          // it ends. They too must get 0, and the count has to reach 8 without a
                          // second run.
                          qvsl_thread_sleep(5);
                          return 0u;
                      }),
                      0u);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(bodies, 1);
    EXPECT_EQ(qvsl::package_count(state), 8u);
}
