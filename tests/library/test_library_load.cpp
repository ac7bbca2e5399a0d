// Loads the shared library as a sibling module would and uses its heap
// through the exports by ordinal.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>

namespace {

struct Library {
    void* handle = dlopen(QVSDK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ~Library() {
        if (handle != nullptr) dlclose(handle);
    }
};

template <typename Fn>
Fn ordinal(void* const* table, int n) {
    return reinterpret_cast<Fn>(table[n]);
}

}  // namespace

TEST(LibraryLoad, OrdinalTableMatchesTheNamedExports) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto* table = static_cast<void* const*>(dlsym(lib.handle, "qvsdk_sdkmanager_ordinals"));
    ASSERT_NE(table, nullptr);
    const char* names[] = {nullptr,
                           "qvsl_memory_initialize",
                           "qvsl_memory_shutdown",
                           "qvsl_memory_free",
                           "qvsl_memory_alloc",
                           "qvsl_memory_realloc",
                           "qvsl_memory_memcpy",
                           "qvsl_memory_memmove",
                           "qvsl_memory_memset",
                           "qvsl_memory_memcmp"};
    EXPECT_EQ(table[0], nullptr);
    for (int n = 1; n <= 9; ++n) {
        void* named = dlsym(lib.handle, names[n]);
        ASSERT_NE(named, nullptr) << names[n];
        EXPECT_EQ(table[n], named) << "ordinal " << n;
    }
}

TEST(LibraryLoad, HeapThroughOrdinals) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto* table = static_cast<void* const*>(dlsym(lib.handle, "qvsdk_sdkmanager_ordinals"));
    ASSERT_NE(table, nullptr);
    auto init = ordinal<uint32_t (*)()>(table, 1);
    auto shutdown = ordinal<uint32_t (*)()>(table, 2);
    auto release = ordinal<uint32_t (*)(void*)>(table, 3);
    auto alloc = ordinal<void* (*)(size_t)>(table, 4);
    auto realloc_ = ordinal<void* (*)(void*, size_t)>(table, 5);
    auto fill = ordinal<void* (*)(void*, int, size_t)>(table, 8);
    auto compare = ordinal<int16_t (*)(const void*, const void*, size_t)>(table, 9);

    ASSERT_EQ(init(), 0u);
    auto* block = static_cast<unsigned char*>(alloc(32));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(fill(block, 0xAB, 32), block);
    block = static_cast<unsigned char*>(realloc_(block, 64));
    ASSERT_NE(block, nullptr);
    unsigned char expected[32];
    std::memset(expected, 0xAB, sizeof expected);
    EXPECT_EQ(compare(block, expected, 32), 0);
    EXPECT_EQ(release(block), 0u);
    EXPECT_EQ(shutdown(), 0u);
    EXPECT_EQ(shutdown(), 7u);
}
