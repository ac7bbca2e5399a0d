#include "qvsl_block_pool.h"

#include <atomic>
#include <new>

#include "qvsl_memory.h"

namespace qvsl {

namespace {

using block_pool_detail::kAlign;
using block_pool_detail::kBlocksOnHeap;
using block_pool_detail::page;
// Pages grow from the first size to the last, doubling, so a small tree
// costs little; the last stays below what the C library maps afresh from the
// system for each request, so a big tree's pages are not faulted in anew on
// every read.
constexpr size_t kFirstPage = 4096;
constexpr size_t kLastPage = size_t{1} << 16;

constexpr size_t round_up(size_t size) { return (size + kAlign - 1) & ~(kAlign - 1); }

}  // namespace

struct block_pool_detail::page {
    page* next;
};

namespace {

constexpr size_t kPageHeader = round_up(sizeof(page));

void destroy(block_pool* pool) {
    for (page* p = pool->pages; p != nullptr;) {
        page* next = p->next;
        qvsl_memory_free(p);
        p = next;
    }
    pool->~block_pool();
    qvsl_memory_free(pool);
}

// A page of its own for the block; the current page stays when the block
// is big, so a large text does not waste the rest of the page.
char* new_page(block_pool* pool, size_t size) {
    const bool big = size > pool->next_page / 4;
    const size_t room = big ? size : pool->next_page;
    if (room > SIZE_MAX - kPageHeader) return nullptr;
    auto* p = static_cast<page*>(qvsl_memory_alloc(kPageHeader + room));
    if (p == nullptr) return nullptr;
    p->next = pool->pages;
    pool->pages = p;
    char* start = reinterpret_cast<char*>(p) + kPageHeader;
    if (big) return start;
    pool->cursor = start + size;
    pool->end = start + room;
    if (pool->next_page < kLastPage) pool->next_page *= 2;
    return start;
}

}  // namespace

block_pool* block_pool_create() {
    void* memory = qvsl_memory_alloc(sizeof(block_pool));
    if (memory == nullptr) return nullptr;
    auto* pool = new (memory) block_pool{};
    pool->blocks.store(1, std::memory_order_relaxed);
    pool->open = true;
    pool->next_page = kFirstPage;
    return pool;
}

void block_pool_close(block_pool* pool) {
    if (pool == nullptr) return;
    // Blocks given while open join the shared count before any other
    // thread can see one of them.
    if (pool->open_blocks != 0) pool->blocks.fetch_add(pool->open_blocks, std::memory_order_relaxed);
    pool->open_blocks = 0;
    pool->open = false;
    block_pool_free(pool, nullptr);
}

void* block_pool_detail::alloc_slow(block_pool* pool, size_t size) {
    if (size > SIZE_MAX - kAlign) return nullptr;
    void* block = nullptr;
    if (kBlocksOnHeap) {
        block = qvsl_memory_alloc(size);
    } else {
        size = round_up(size != 0 ? size : 1);
        if (size <= static_cast<size_t>(pool->end - pool->cursor)) {
            block = pool->cursor;
            pool->cursor += size;
        } else {
            block = new_page(pool, size);
        }
    }
    if (block != nullptr) ++pool->open_blocks;  // only the building thread allocates
    return block;
}

constinit thread_local block_pool_batch* block_pool_detail::t_batch = nullptr;

namespace {
using block_pool_detail::t_batch;

void drop_blocks(block_pool* pool, size_t blocks) {
    if (pool->blocks.fetch_sub(blocks, std::memory_order_acq_rel) == blocks) destroy(pool);
}
}  // namespace

void block_pool_detail::free_slow(block_pool* pool, void* block) {
    // Pooled bytes are not reused: the pages go with the last block.
    if (kBlocksOnHeap) qvsl_memory_free(block);
    if (block != nullptr && pool->open) {
        --pool->open_blocks;  // freed by the building thread, which alone reaches the pool while open
        return;
    }
    if (block != nullptr) {
        for (block_pool_batch* batch = t_batch; batch != nullptr; batch = batch->outer_) {
            if (batch->pool_ == pool) {
                ++batch->blocks_;
                return;
            }
        }
    }
    drop_blocks(pool, 1);
}

block_pool_batch::block_pool_batch(block_pool* pool) : pool_(pool), outer_(t_batch) {
    if (pool_ != nullptr) t_batch = this;
}

block_pool_batch::~block_pool_batch() {
    if (pool_ == nullptr) return;
    t_batch = outer_;
    if (blocks_ != 0) drop_blocks(pool_, blocks_);
}

}  // namespace qvsl
