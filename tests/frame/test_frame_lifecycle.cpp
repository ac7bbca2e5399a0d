// Initialize and shutdown: the reference count, the first-time start and its
// undo, the handle block, the version texts and string free.
#include "frame_fixture.h"
#include "qvsl_datatypes.h"
#include "qvsl_dataencode.h"
#include "qvsl_fs.h"
#include "qvsl_hdo.h"
#include "qvsl_lists.h"
#include "qvsl_log.h"
#include "qvsl_memory.h"
#include "qvsl_process.h"
#include "qvsl_thread.h"
#include "qvsl_time.h"
#include "qvsl_utils.h"

using namespace frame_test;

namespace {

// Every package the first initialize starts, by its count.
void expect_all_down(int step) {
    struct counted {
        const char* name;
        uint32_t (*count)();
    };
    const counted packages[] = {
        {"memory", qvsl_memory_init_count}, {"threads", qvsl_thread_init_count},
        {"string", qvsl_string_init_count}, {"time", qvsl_time_init_count},
        {"files", qvsl_fs_init_count},      {"logging", qvsl_log_init_count},
        {"datatypes", qvsl_datatypes_init_count}, {"dataencode", qvsl_dataencode_init_count},
        {"utility", qvsl_utils_init_count}, {"process", qvsl_process_init_count},
        {"lists", qvsl_lists_init_count},   {"data tree", qvsl_hdo_init_count},
    };
    for (const counted& p : packages) EXPECT_EQ(p.count(), 0u) << p.name << " after step " << step;
    EXPECT_EQ(_sdkmgr_is_initialized(), 0u) << step;
    EXPECT_EQ(_sdkmgr_global_lock(), nullptr) << step;
}

}  // namespace

TEST(Lifecycle, NestedInitializeAndShutdown) {
    EXPECT_STREQ(qvsdk_sdkmanager_get_version(), "1.9.3.494");  // in any state
    EXPECT_STREQ(qvsdk_sdkmanager_get_build_date(), "2011-06-28 22:09 UTC");
    EXPECT_EQ(qvsdk_sdkmanager_shutdown(), kNotInitialized);

    const sdkmgr_handle_block* first = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_initialize(&first), 0u);
    ASSERT_EQ(qvsdk_sdkmanager_initialize(nullptr), 0u);  // a NULL out parameter still counts
    EXPECT_EQ(_sdkmgr_is_initialized(), 2u);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->magic, QVSDK_MAGIC_SDKMGR);
    EXPECT_STREQ(first->version, "1.9.3");
    EXPECT_EQ(first->get_interface, &_sdkmgr_provider_interface_get);
    EXPECT_EQ(first->set_interface, &_sdkmgr_interface_set);
    EXPECT_EQ(first->register_log_package, &_sdkmgr_log_package_register);
    EXPECT_EQ(_sdkmgr_handle_validate(first, QVSDK_MAGIC_SDKMGR), 0u);  // registered as shared

    EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
    EXPECT_NE(qvsdk_sdkmanager_error_string(kInvalidArg), nullptr);  // still up
    EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
    expect_all_down(-1);
    EXPECT_EQ(qvsdk_sdkmanager_shutdown(), kNotInitialized);
    EXPECT_EQ(qvsdk_sdkmanager_error_string(kInvalidArg), nullptr);

    // Up again from scratch; the handle keeps its address.
    const sdkmgr_handle_block* again = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_initialize(&again), 0u);
    EXPECT_EQ(again, first);
    EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
}

TEST(Lifecycle, EveryFailedStepIsUndone) {
    // Each allocation of the first initialize fails in turn, until one runs
    // through; what started must be stopped again every time.
    int32_t successes = 0;
    for (;; ++successes) {
        qvsl_memory_fail_after(successes);
        const qvsl_error_code code = qvsdk_sdkmanager_initialize(nullptr);
        qvsl_memory_fail_after(-1);
        if (code == 0) break;
        ASSERT_EQ(code, kInitFailed) << successes;
        expect_all_down(successes);
        ASSERT_LT(successes, 10000);
    }
    EXPECT_GT(successes, 10);  // the seam reached many steps
    EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
    expect_all_down(successes);
}

TEST(Lifecycle, StringFreeAfterShutdown) {
    ASSERT_EQ(qvsdk_sdkmanager_initialize(nullptr), 0u);
    char* text = qvsl_string_dup("left over");
    ASSERT_EQ(_sdkmgr_handle_add_string(text), 0u);
    ASSERT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_string_free(text), kInvalidHandle);  // nothing registered any more
    qvsl_string_free(text);
}

TEST(Lifecycle, ExportsBeforeInitialize) {
    sdkmgr_client* client = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_client_create("id", "0a", "1", &client), kNotInitialized);
    EXPECT_EQ(qvsdk_sdkmanager_client_option_set(nullptr, QVSDK_OPTION_CHUNK_SIZE, "1"), kNotInitialized);
    EXPECT_EQ(qvsdk_sdkmanager_user_release(nullptr), kNotInitialized);
    EXPECT_EQ(qvsdk_sdkmanager_logging_write(1, "x", 0x80, QVSDK_LOG_LEVEL_ERROR, "x"), kNotInitialized);
    EXPECT_EQ(qvsdk_sdkmanager_logging_enable("x.log", 0x80, 1, 0, 0, 0), kNotInitialized);
}
