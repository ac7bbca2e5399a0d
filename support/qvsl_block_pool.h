// Memory that belongs to one structure built in one go (a data tree read
// from XML): its small blocks are cut from a few large pages instead of one
// heap block each, and the pages go in one piece when the last block is
// freed. Blocks may be freed on any thread, in any order; a freed block's
// bytes are not reused, so a pool is for structures that are mostly freed
// together. Blocks are handed out only while the pool is open, by the one
// thread that builds; a closed pool still counts the blocks it gave. While
// it is open only that thread touches the pool, so its blocks are counted
// without atomics then, and the count joins the shared one at close.
//
// Under AddressSanitizer every block is a heap block of its own, so that the
// sanitizer still sees each one's bounds and lifetime.
#ifndef QVSL_BLOCK_POOL_H
#define QVSL_BLOCK_POOL_H

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qvsl_memory.h"

namespace qvsl {

namespace block_pool_detail {
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kBlocksOnHeap = true;
#elif defined(__has_feature)
inline constexpr bool kBlocksOnHeap = __has_feature(address_sanitizer);
#else
inline constexpr bool kBlocksOnHeap = false;
#endif
inline constexpr size_t kAlign = alignof(std::max_align_t);
struct page;
}  // namespace block_pool_detail

// The fields are the pool's own; they stand here only so that the common
// steps below are inlined where a tree is built and freed.
struct block_pool {
    std::atomic<size_t> blocks;  // the maker's reference counts as one
    size_t open_blocks;          // given (less freed) while open: the builder's alone
    bool open;
    block_pool_detail::page* pages;
    char* cursor;  // the current page's free room, both ends aligned
    char* end;
    size_t next_page;
};

// A new open pool that counts one reference of its maker's; null when memory
// runs out.
block_pool* block_pool_create();
// Whether the pool hands out blocks (null: no pool).
inline bool block_pool_open(const block_pool* pool) { return pool != nullptr && pool->open; }
// No more blocks; then drops the maker's reference.
void block_pool_close(block_pool* pool);
// A block aligned as a heap block, counted; null when memory runs out.
inline void* block_pool_alloc(block_pool* pool, size_t size);
// Drops the block's count; the last one frees the pool.
inline void block_pool_free(block_pool* pool, void* block);

// Whether a block may be given out as two parts that are freed apart (a
// table entry and the record inside it): not while every block is a heap
// block of its own.
constexpr bool block_pool_can_share() { return !block_pool_detail::kBlocksOnHeap; }
// Counts one more free of a block given while the pool is open.
inline void block_pool_share(block_pool* pool) { ++pool->open_blocks; }

// A block from the pool while it is open, else from the heap; *out_pool says
// which (the pool, or null for the heap) and is what release takes.
inline void* pooled_alloc(block_pool* pool, size_t size, block_pool** out_pool);
inline void pooled_free(block_pool* pool, void* block);

class block_pool_batch;
namespace block_pool_detail {
// The steps past the common ones: a new page, a heap block, the shared count.
void* alloc_slow(block_pool* pool, size_t size);
void free_slow(block_pool* pool, void* block);
// The innermost batch of this thread; constinit, so that a read from
// another source is no call to a thread's initializer first.
extern thread_local constinit block_pool_batch* t_batch;
}  // namespace block_pool_detail

// Frees by one thread of many blocks of one pool (a whole tree torn down):
// while a batch is in scope on a thread, that thread's frees of the batch's
// pool are counted in the batch and leave the pool's count at once when
// the scope ends, one atomic step instead of one per block. Scopes nest.
class block_pool_batch {
public:
    explicit block_pool_batch(block_pool* pool);
    ~block_pool_batch();
    block_pool_batch(const block_pool_batch&) = delete;
    block_pool_batch& operator=(const block_pool_batch&) = delete;

private:
    friend void block_pool_free(block_pool* pool, void* block);
    friend void block_pool_detail::free_slow(block_pool* pool, void* block);
    block_pool* pool_;
    size_t blocks_ = 0;
    block_pool_batch* outer_;
};

inline void* block_pool_alloc(block_pool* pool, size_t size) {
    if constexpr (!block_pool_detail::kBlocksOnHeap) {
        // The room is a multiple of the alignment, so a size that fits fits
        // rounded up too; a size of 0 takes the slow path.
        if (size - 1 < static_cast<size_t>(pool->end - pool->cursor)) {
            void* block = pool->cursor;
            pool->cursor += (size + block_pool_detail::kAlign - 1) & ~(block_pool_detail::kAlign - 1);
            ++pool->open_blocks;  // only the building thread allocates
            return block;
        }
    }
    return block_pool_detail::alloc_slow(pool, size);
}

inline void block_pool_free(block_pool* pool, void* block) {
    if constexpr (!block_pool_detail::kBlocksOnHeap) {
        // Pooled bytes are not reused: the pages go with the last block.
        if (block != nullptr) {
            if (pool->open) {
                --pool->open_blocks;  // freed by the building thread, which alone reaches the pool while open
                return;
            }
            for (block_pool_batch* batch = block_pool_detail::t_batch; batch != nullptr; batch = batch->outer_) {
                if (batch->pool_ == pool) {
                    ++batch->blocks_;
                    return;
                }
            }
        }
    }
    block_pool_detail::free_slow(pool, block);
}

inline void* pooled_alloc(block_pool* pool, size_t size, block_pool** out_pool) {
    if (block_pool_open(pool)) {
        *out_pool = pool;
        return block_pool_alloc(pool, size);
    }
    *out_pool = nullptr;
    return qvsl_memory_alloc(size);
}

inline void pooled_free(block_pool* pool, void* block) {
    if (pool != nullptr) {
        block_pool_free(pool, block);
    } else {
        qvsl_memory_free(block);
    }
}

}  // namespace qvsl

#endif
