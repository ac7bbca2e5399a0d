/*
 * Passes heap and byte operations through to the C library behind null and zero-size guards, and
 * keeps the package's reference count apart from them. The two allocating calls first ask a shared
 * countdown whether to fail, so a test can make out-of-memory happen at a chosen allocation.
 * Freeing and the byte operations never consult it.
 */
#include "qvsl_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "qvsl_package.h"

namespace {

constinit qvsl::package_state g_state{};
// Negative: no injected failures. Zero: fail now and from here on. Positive: successes still to
// grant.
constinit std::atomic<int32_t> g_fail_countdown{-1};

bool injected_failure() {
    // With 2 stored, two calls take it to 1 and 0 and succeed; the third and later ones fail. The
    // exchange keeps two threads from spending the same success, and a failed exchange reloads
    // `left`.
    int32_t left = g_fail_countdown.load(std::memory_order_relaxed);
    while (left > 0 && !g_fail_countdown.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
    }
    return left == 0;
}

}  // namespace

qvsl_error_code qvsl_memory_initialize(void) { return qvsl::package_initialize(g_state, nullptr); }
qvsl_error_code qvsl_memory_shutdown(void) { return qvsl::package_shutdown(g_state, nullptr); }
uint32_t qvsl_memory_init_count(void) { return qvsl::package_count(g_state); }

void qvsl_memory_fail_after(int32_t successes) {
    g_fail_countdown.store(successes < 0 ? -1 : successes, std::memory_order_relaxed);
}

qvsl_error_code qvsl_memory_free(void* block) {
    std::free(block);
    return QVSL_SUCCESS;
}

void* qvsl_memory_alloc(size_t size) {
    if (injected_failure()) return nullptr;
    // A zero-byte request still yields a distinct block that free accepts.
    return std::malloc(size != 0 ? size : 1);
}

void* qvsl_memory_realloc(void* block, size_t size) {
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    // The old block is untouched here and still belongs to the caller.
    if (injected_failure()) return nullptr;
    return std::realloc(block, size);
}

void* qvsl_memory_memcpy(void* dest, const void* src, size_t count) {
    if (count != 0) std::memcpy(dest, src, count);
    return dest;
}

void* qvsl_memory_memmove(void* dest, const void* src, size_t count) {
    if (count != 0) std::memmove(dest, src, count);
    return dest;
}

void* qvsl_memory_memset(void* dest, int value, size_t count) {
    if (dest == nullptr) return nullptr;
    if (count != 0) std::memset(dest, value & 0xFF, count);
    return dest;
}

int16_t qvsl_memory_memcmp(const void* first, const void* second, size_t count) {
    if (count == 0) return 0;
    const int diff = std::memcmp(first, second, count);  // compares as unsigned char
    return static_cast<int16_t>(diff < 0 ? -1 : diff > 0 ? 1 : 0);
}
