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

#include <cstddef>
#include <cstdint>

namespace qvsl {

struct block_pool;

// A new open pool that counts one reference of its maker's; null when memory
// runs out.
block_pool* block_pool_create();
// Whether the pool hands out blocks (null: no pool).
bool block_pool_open(const block_pool* pool);
// No more blocks; then drops the maker's reference.
void block_pool_close(block_pool* pool);
// A block aligned as a heap block, counted; null when memory runs out.
void* block_pool_alloc(block_pool* pool, size_t size);
// Drops the block's count; the last one frees the pool.
void block_pool_free(block_pool* pool, void* block);

// Whether a block may be given out as two parts that are freed apart (a
// table entry and the record inside it): not while every block is a heap
// block of its own.
bool block_pool_can_share();
// Counts one more free of a block given while the pool is open.
void block_pool_share(block_pool* pool);

// A block from the pool while it is open, else from the heap; *out_pool says
// which (the pool, or null for the heap) and is what release takes.
void* pooled_alloc(block_pool* pool, size_t size, block_pool** out_pool);
void pooled_free(block_pool* pool, void* block);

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
    block_pool* pool_;
    size_t blocks_ = 0;
    block_pool_batch* outer_;
};

}  // namespace qvsl

#endif
