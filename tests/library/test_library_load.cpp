// Loads the shared library as a sibling module would and uses its heap
// through the exports by ordinal: on Windows the DLL's own ordinals, on ELF
// the ordinal table that stands in for them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "library_loader.h"

// Checks that the exports reached by number are the same functions as those reached by name, then
// uses the heap through numbers alone. Each test loads the library with its own Library object,
// whose destructor unloads it, so the function pointers hold only while lib is in scope. The heap
// test releases its block before the shutdown that matches its init.
TEST(LibraryLoad, OrdinalTableMatchesTheNamedExports) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << lib.error();
#ifndef _WIN32
    auto* table = static_cast<void* const*>(lib.named("qvsdk_sdkmanager_ordinals"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table[0], nullptr);
#endif
    // Every export of the table: the ordinal rows also by number.
    struct row {
        int ordinal;
        const char* name;
    };
    constexpr row rows[] = {
#include "qvsdk_exports_list.h"
    };
    int last_ordinal = 0;
    for (const row& r : rows) {
        void* named = lib.named(r.name);
        ASSERT_NE(named, nullptr) << r.name;
        // A row with ordinal 0 is exported by name only, in keeping with the empty slot 0 of the
        // ELF table.
        if (r.ordinal == 0) continue;
        EXPECT_EQ(lib.ordinal(r.ordinal), named) << "ordinal " << r.ordinal;
        last_ordinal = std::max(last_ordinal, r.ordinal);
    }
    // The highest number is pinned, so adding an ordinal to the list needs a change here too.
    EXPECT_EQ(last_ordinal, 14);
}

TEST(LibraryLoad, HeapThroughOrdinals) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << lib.error();
    auto init = ordinal<uint32_t (*)()>(lib, 1);
    auto shutdown = ordinal<uint32_t (*)()>(lib, 2);
    auto release = ordinal<uint32_t (*)(void*)>(lib, 3);
    auto alloc = ordinal<void* (*)(size_t)>(lib, 4);
    auto realloc_ = ordinal<void* (*)(void*, size_t)>(lib, 5);
    auto copy = ordinal<void* (*)(void*, const void*, size_t)>(lib, 6);
    auto move = ordinal<void* (*)(void*, const void*, size_t)>(lib, 7);
    auto fill = ordinal<void* (*)(void*, int, size_t)>(lib, 8);
    auto compare = ordinal<int16_t (*)(const void*, const void*, size_t)>(lib, 9);
    for (void* fn : {reinterpret_cast<void*>(init), reinterpret_cast<void*>(shutdown), reinterpret_cast<void*>(release),
                     reinterpret_cast<void*>(alloc), reinterpret_cast<void*>(realloc_), reinterpret_cast<void*>(copy),
                     reinterpret_cast<void*>(move), reinterpret_cast<void*>(fill), reinterpret_cast<void*>(compare)})
        ASSERT_NE(fn, nullptr);

    ASSERT_EQ(init(), 0u);
    auto* block = static_cast<unsigned char*>(alloc(32));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(fill(block, 0xAB, 32), block);
    // Growing can move the block, so the returned pointer replaces the old one. The first 32 bytes
    // have to survive, which the compare below checks.
    block = static_cast<unsigned char*>(realloc_(block, 64));
    ASSERT_NE(block, nullptr);
    unsigned char expected[32];
    std::memset(expected, 0xAB, sizeof expected);
    EXPECT_EQ(compare(block, expected, 32), 0);
    const unsigned char text[8] = {'o', 'r', 'd', 'i', 'n', 'a', 'l', 's'};
    EXPECT_EQ(copy(block + 32, text, sizeof text), block + 32);
    // The source covers bytes 32 to 39 and the target 33 to 40, so seven bytes are shared. A plain
    // forward copy would spread the first letter over the target.
    EXPECT_EQ(move(block + 33, block + 32, sizeof text), block + 33);  // overlapping
    EXPECT_EQ(std::memcmp(block + 33, text, sizeof text), 0);
    EXPECT_EQ(release(block), 0u);
    EXPECT_EQ(shutdown(), 0u);
    // The single init is already matched, so one more shutdown is refused.
    EXPECT_EQ(shutdown(), 7u);
}
