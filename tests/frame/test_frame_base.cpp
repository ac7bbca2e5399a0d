// The frame's base alone: linked whole, without the front door or any
// subsystem above the frame (a reference up would not link), its registry,
// error records and provider slots work.
#include <gtest/gtest.h>

#include "qvsdk/qvsdk_sdkmanager.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_intf_providers.h"
#include "sdkmgr_intf_tables.h"
#include "sdkmgr_runtime.h"

namespace {

struct object {
    uint32_t magic;
};

qvsl_error_code no_table(void**) { return QVSDK_ERR_INVALID_ARG; }

}  // namespace

TEST(FrameBase, RegistryRecordsAndSlotsWithoutTheFrontDoor) {
    EXPECT_EQ(_sdkmgr_is_initialized(), 0u);
    ASSERT_EQ(_sdkmgr_handles_init(), 0u);
    object a{QVSDK_MAGIC_CLIENT};
    ASSERT_EQ(_sdkmgr_handle_add(&a, 1), 0u);
    EXPECT_EQ(_sdkmgr_handle_validate(&a, QVSDK_MAGIC_CLIENT), 0u);
    ASSERT_EQ(_sdkmgr_error_set(&a, QVSDK_ERR_INVALID_ARG, "detail %d", 7), 0u);
    qvsl_error_code code = 0;
    const char* text = nullptr;
    ASSERT_EQ(_sdkmgr_error_get(&a, &code, &text), 0u);
    EXPECT_EQ(code, QVSDK_ERR_INVALID_ARG);
    EXPECT_STREQ(text, "detail 7");

    // A slot without a registered table asks the built-in provider, when
    // one was handed down.
    void* table = nullptr;
    EXPECT_EQ(_sdkmgr_provider_get(SDKMGR_PROVIDER_LOOKUP, &table), QVSDK_ERR_UNSUPPORTED);
    _sdkmgr_provider_builtin_set(SDKMGR_PROVIDER_LOOKUP, no_table);
    EXPECT_EQ(_sdkmgr_provider_get(SDKMGR_PROVIDER_LOOKUP, &table), QVSDK_ERR_INVALID_ARG);
    _sdkmgr_provider_builtin_set(SDKMGR_PROVIDER_LOOKUP, nullptr);
    const sdkmgr_lookup_provider registered{};
    ASSERT_EQ(_sdkmgr_provider_store(SDKMGR_PROVIDER_LOOKUP, &registered, nullptr), 0u);
    ASSERT_EQ(_sdkmgr_provider_get(SDKMGR_PROVIDER_LOOKUP, &table), 0u);
    auto* copy = static_cast<sdkmgr_lookup_provider*>(table);
    EXPECT_EQ(copy->free, &_sdkmgr_interface_free);
    EXPECT_EQ(copy->free(copy), 0u);
    uint8_t had = 0;
    ASSERT_EQ(_sdkmgr_provider_store(SDKMGR_PROVIDER_LOOKUP, nullptr, &had), 0u);
    EXPECT_EQ(had, 1u);

    EXPECT_EQ(_sdkmgr_handle_release(&a), 0u);
    EXPECT_EQ(_sdkmgr_handle_error_count(), 0u);  // the record went with its handle
    EXPECT_EQ(_sdkmgr_handles_shutdown(), 0u);
}
