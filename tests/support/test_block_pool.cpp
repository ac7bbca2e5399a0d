// The pool behind a tree read in one go: blocks counted, pages gone with the
// last block, heap blocks once closed. The leak checker of the sanitizer
// build sees a pool that outlives its blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "qvsl_block_pool.h"
#include "qvsl_memory.h"

namespace {

TEST(BlockPool, BlocksAreDistinctAlignedAndOutliveTheMakersReference) {
    qvsl::block_pool* pool = qvsl::block_pool_create();
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(qvsl::block_pool_open(pool));
    std::vector<char*> blocks;
    // Sizes up to past a page, so that blocks span pages and big ones get their own.
    for (size_t size : {1u, 7u, 24u, 100u, 1000u, 5000u, 70000u, 3u}) {
        auto* block = static_cast<char*>(qvsl::block_pool_alloc(pool, size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignof(std::max_align_t), 0u);
        std::memset(block, static_cast<int>(blocks.size()), size);
        blocks.push_back(block);
    }
    EXPECT_EQ(static_cast<unsigned char>(blocks[5][4999]), 5u);  // nothing overlapped it
    EXPECT_EQ(static_cast<unsigned char>(blocks[4][999]), 4u);

    qvsl::block_pool_close(pool);
    EXPECT_FALSE(qvsl::block_pool_open(pool));
    // Closed, the pool lends the heap: the block is freed as any heap block.
    qvsl::block_pool* from = pool;
    void* heap = qvsl::pooled_alloc(pool, 16, &from);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(from, nullptr);
    qvsl::pooled_free(from, heap);
    // The blocks keep the pool after its maker let go; the last one frees it.
    for (char* block : blocks) qvsl::block_pool_free(pool, block);
}

TEST(BlockPool, ANewPageThatCannotBeHadIsNoBlock) {
    qvsl::block_pool* pool = qvsl::block_pool_create();
    ASSERT_NE(pool, nullptr);
    qvsl_memory_fail_after(0);
    void* block = qvsl::block_pool_alloc(pool, 64);
    qvsl_memory_fail_after(-1);
    EXPECT_EQ(block, nullptr);
    qvsl::block_pool_close(pool);  // nothing was counted but the maker's reference
}

}  // namespace
