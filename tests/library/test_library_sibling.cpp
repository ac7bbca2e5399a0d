// A sibling module's view of the library: loaded at run time, it takes the
// SDK manager handle from initialize, fetches interfaces by name, registers a
// provider through ordinal 13 and ends each table through its slot 0.
#include <gtest/gtest.h>

#include "library_loader.h"
#include "qvsdk/qvsdk_sdkmanager.h"

namespace {

int g_made = 0;
qvsl_error_code dsp_make(void** out_table) {
    ++g_made;
    *out_table = &g_made;
    return 0;
}

template <typename Fn>
Fn named(const Library& lib, const char* name) {
    return reinterpret_cast<Fn>(lib.named(name));
}

}  // namespace

TEST(LibrarySibling, HandleInterfacesAndProviders) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << lib.error();
    auto initialize = named<qvsl_error_code (*)(const sdkmgr_handle_block**)>(lib, "qvsdk_sdkmanager_initialize");
    auto shutdown = named<qvsl_error_code (*)()>(lib, "qvsdk_sdkmanager_shutdown");
    auto register_provider = ordinal<qvsl_error_code (*)(const char*, const void*)>(lib, 13);
    auto storage_get = ordinal<qvsl_error_code (*)(const char*, void**)>(lib, 14);
    ASSERT_NE(initialize, nullptr);
    ASSERT_NE(shutdown, nullptr);
    ASSERT_NE(register_provider, nullptr);
    ASSERT_NE(storage_get, nullptr);

    const sdkmgr_handle_block* handle = nullptr;
    ASSERT_EQ(initialize(&handle), 0u);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->magic, QVSDK_MAGIC_SDKMGR);
    EXPECT_STREQ(handle->version, "1.9.3");
    auto get_version = named<const char* (*)()>(lib, "qvsdk_sdkmanager_get_version");
    ASSERT_NE(get_version, nullptr);
    EXPECT_STREQ(get_version(), QVSDK_VERSION);  // the header and the library it came with agree

    void* table = nullptr;
    ASSERT_EQ(handle->get_interface(QVSDK_INTERFACE_HANDLEMANAGER, &table), 0u);
    auto* handles = static_cast<sdkmgr_handlemanager_interface*>(table);
    EXPECT_EQ(handles->validate_sdkmgr(handle), 0u);
    EXPECT_EQ(handles->validate_client(handle), QVSDK_ERR_WRONG_HANDLE_TYPE);
    EXPECT_EQ(handles->free(handles), 0u);

    ASSERT_EQ(handle->get_interface(QVSDK_INTERFACE_SERIALIZATION, &table), 0u);
    auto* serialization = static_cast<sdkmgr_serialization_interface*>(table);
    char* text = nullptr;
    ASSERT_EQ(serialization->encode("sibling", 8, &text), 0u);
    void* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(serialization->decode(text, &data, &size), 0u);
    EXPECT_STREQ(static_cast<const char*>(data), "sibling");
    EXPECT_EQ(serialization->free_data(data), 0u);
    auto release = ordinal<qvsl_error_code (*)(void*)>(lib, 3);  // the library's heap
    EXPECT_EQ(release(text), 0u);
    EXPECT_EQ(serialization->free(serialization), 0u);

    // A provider through ordinal 13, then the interface it makes.
    using make_fn = qvsl_error_code (*)(void**);
    const make_fn provider[1] = {dsp_make};
    ASSERT_EQ(register_provider(QVSDK_INTERFACE_DSP_PROVIDER, provider), 0u);
    ASSERT_EQ(handle->get_interface(QVSDK_INTERFACE_DSP, &table), 0u);
    EXPECT_EQ(table, &g_made);
    EXPECT_EQ(register_provider(QVSDK_INTERFACE_DSP_PROVIDER, nullptr), QVSDK_ERR_INVALID_ARG);
    EXPECT_EQ(storage_get(QVSDK_INTERFACE_LOOKUP, &table), QVSDK_ERR_UNSUPPORTED);
    // No storage provider: the storage interface and the storage exports say so.
    EXPECT_EQ(storage_get(QVSDK_INTERFACE_STORAGE, &table), QVSDK_WARN_NOT_FOUND);
    auto cleanup = named<qvsl_error_code (*)(const char*, uint8_t)>(lib, "qvsdk_sdkmanager_storage_cleanup");
    ASSERT_NE(cleanup, nullptr);
    EXPECT_EQ(cleanup(QVSDK_STORAGE_QUERYCACHE, 0), QVSDK_WARN_NOT_FOUND);
    EXPECT_EQ(cleanup("qvsdk_query.cache", 0), QVSDK_ERR_INVALID_ARG);
    EXPECT_EQ(handle->register_log_package(60, "Sibling"), 0u);

    EXPECT_EQ(shutdown(), 0u);
    EXPECT_EQ(shutdown(), QVSDK_ERR_NOT_INITIALIZED);
}
