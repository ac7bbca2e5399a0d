// The pool behind a tree read in one go: blocks counted, pages gone with the
// last block, heap blocks once closed. The leak checker of the sanitizer
// build sees a pool that outlives its blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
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

// The edges of a page's room: a size of 0 is still a block of its own,
// blocks that fill a page to its last byte do not run into the next one,
// and a size whose rounding would wrap is no block and no count (the leak
// checker sees a count too many).
TEST(BlockPool, EdgeSizesAreBlocksOrNothingButNeverOverlap) {
    constexpr size_t kAlign = alignof(std::max_align_t);
    qvsl::block_pool* pool = qvsl::block_pool_create();
    ASSERT_NE(pool, nullptr);
    for (size_t size : {SIZE_MAX, SIZE_MAX - kAlign + 1}) {
        EXPECT_EQ(qvsl::block_pool_alloc(pool, size), nullptr) << size;
    }
    struct given {
        char* at;
        size_t size;
    };
    std::vector<given> blocks;
    // Enough to fill a few pages, each to the byte with blocks of the alignment.
    const size_t sizes[] = {0, 1, kAlign, kAlign + 1, kAlign, 0};
    for (size_t i = 0; i < 2000; ++i) {
        const size_t size = sizes[i % std::size(sizes)];
        auto* block = static_cast<char*>(qvsl::block_pool_alloc(pool, size));
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kAlign, 0u);
        std::memset(block, 0x5a, size);
        blocks.push_back({block, size != 0 ? size : 1});
    }
    std::vector<given> sorted = blocks;
    std::sort(sorted.begin(), sorted.end(), [](const given& a, const given& b) {
        return reinterpret_cast<uintptr_t>(a.at) < reinterpret_cast<uintptr_t>(b.at);
    });
    for (size_t i = 1; i < sorted.size(); ++i) {
        EXPECT_LE(reinterpret_cast<uintptr_t>(sorted[i - 1].at) + sorted[i - 1].size,
                  reinterpret_cast<uintptr_t>(sorted[i].at))
            << i;
    }
    qvsl::block_pool_close(pool);
    for (const given& block : blocks) qvsl::block_pool_free(pool, block.at);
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
