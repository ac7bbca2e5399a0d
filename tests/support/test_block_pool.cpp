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

// Frees counted while the pool is open, a block freed twice as two parts,
// and frees deferred to the end of a batch (nested, of another pool too):
// the pool still goes with the last count, which the leak checker of the
// sanitizer build sees.
TEST(BlockPool, OpenFreesSharedBlocksAndBatchesKeepTheCount) {
    qvsl::block_pool* pool = qvsl::block_pool_create();
    qvsl::block_pool* other = qvsl::block_pool_create();
    ASSERT_NE(pool, nullptr);
    ASSERT_NE(other, nullptr);
    void* early = qvsl::block_pool_alloc(pool, 8);
    ASSERT_NE(early, nullptr);
    qvsl::block_pool_free(pool, early);  // while open: the builder's own count
    std::vector<void*> blocks;
    for (int i = 0; i < 4; ++i) blocks.push_back(qvsl::block_pool_alloc(pool, 40));
    const bool shared = qvsl::block_pool_can_share();
    if (shared) qvsl::block_pool_share(pool);  // blocks[0] is freed twice below
    void* foreign = qvsl::block_pool_alloc(other, 16);
    ASSERT_NE(foreign, nullptr);
    qvsl::block_pool_close(pool);
    qvsl::block_pool_close(other);
    {
        qvsl::block_pool_batch outer(pool);
        {
            qvsl::block_pool_batch inner(other);
            qvsl::block_pool_free(pool, blocks[0]);  // counted by the outer batch
            if (shared) qvsl::block_pool_free(pool, blocks[0]);
            qvsl::block_pool_free(other, foreign);  // the inner batch's: the pool goes at its end
        }
        for (size_t i = 1; i < blocks.size(); ++i) qvsl::block_pool_free(pool, blocks[i]);
    }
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
