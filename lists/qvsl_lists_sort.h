// The engine's sort of element pointers: in place, without allocating, in
// O(n log n) comparisons on every input (sorted, reversed and adversarial
// ones included) and with a stack of at most log2(n) frames. Every cursor is
// bounds-checked, so even an order that is not consistent (the range order,
// for nested ranges) can only give a different permutation, never a read
// outside the array.
#ifndef QVSL_LISTS_SORT_H
#define QVSL_LISTS_SORT_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qvsl::lists {

namespace sort_detail {

// Below this many elements insertion sort beats partitioning.
inline constexpr size_t kSmall = 16;

template <typename T, typename Less>
void insertion_sort(T* a, size_t n, Less& less) {
    for (size_t i = 1; i < n; ++i) {
        T x = a[i];
        size_t j = i;
        for (; j > 0 && less(x, a[j - 1]); --j) a[j] = a[j - 1];
        a[j] = x;
    }
}

template <typename T, typename Less>
void sift_down(T* a, size_t root, size_t n, Less& less) {
    for (size_t child; (child = 2 * root + 1) < n; root = child) {
        if (child + 1 < n && less(a[child], a[child + 1])) ++child;
        if (!less(a[root], a[child])) return;
        std::swap(a[root], a[child]);
    }
}

template <typename T, typename Less>
void heap_sort(T* a, size_t n, Less& less) {
    for (size_t i = n / 2; i-- > 0;) sift_down(a, i, n, less);
    for (size_t end = n; end-- > 1;) {
        std::swap(a[0], a[end]);
        sift_down(a, 0, end, less);
    }
}

// The median of the first, middle and last elements becomes a[0], the pivot.
template <typename T, typename Less>
void pivot_to_front(T* a, size_t n, Less& less) {
    size_t lo = 0, mid = n / 2, hi = n - 1;
    if (less(a[mid], a[lo])) std::swap(mid, lo);
    if (less(a[hi], a[mid])) std::swap(hi, mid);
    if (less(a[mid], a[lo])) std::swap(mid, lo);
    std::swap(a[0], a[mid]);
}

// Hoare partition around a[0]; answers where the pivot ends: everything
// before it orders at most with it, everything after at least.
template <typename T, typename Less>
size_t partition(T* a, size_t n, Less& less) {
    const T pivot = a[0];
    size_t i = 0, j = n;
    for (;;) {
        do ++i;
        while (i < n && less(a[i], pivot));
        do --j;
        while (j > 0 && less(pivot, a[j]));
        if (i >= j) break;
        std::swap(a[i], a[j]);
    }
    std::swap(a[0], a[j]);
    return j;
}

// Recurses into the smaller part and loops on the larger; a range that has
// used up its budget of partitions (bad pivots) is heap-sorted instead.
template <typename T, typename Less>
void sort_part(T* a, size_t n, unsigned budget, Less& less) {
    while (n > kSmall) {
        if (budget == 0) {
            heap_sort(a, n, less);
            return;
        }
        --budget;
        pivot_to_front(a, n, less);
        const size_t p = partition(a, n, less);
        if (p < n - p - 1) {
            sort_part(a, p, budget, less);
            a += p + 1;
            n -= p + 1;
        } else {
            sort_part(a + p + 1, n - p - 1, budget, less);
            n = p;
        }
    }
    insertion_sort(a, n, less);
}

}  // namespace sort_detail

// Sorts a[0, n) by compare(x, y), which answers below, at or above 0 as x
// orders before, with or after y. Input already in order (or in exactly the
// reverse order) costs one pass.
template <typename T, typename Compare>
void sort_by(T* a, size_t n, Compare compare) {
    if (n < 2) return;
    auto less = [&compare](const T& x, const T& y) { return compare(x, y) < 0; };
    size_t ascending = 1;
    while (ascending < n && compare(a[ascending - 1], a[ascending]) <= 0) ++ascending;
    if (ascending == n) return;
    if (ascending == 1) {
        size_t descending = 1;
        while (descending < n && compare(a[descending - 1], a[descending]) > 0) ++descending;
        if (descending == n) {
            for (size_t lo = 0, hi = n - 1; lo < hi; ++lo, --hi) std::swap(a[lo], a[hi]);
            return;
        }
    }
    unsigned budget = 0;
    for (size_t m = n; m > 1; m >>= 1) budget += 2;
    sort_detail::sort_part(a, n, budget, less);
}

// Sorts keys[0, count) by their 64-bit `key` members, byte by byte from the
// lowest (each pass keeps the order of the one before among equal bytes),
// through scratch room for as many; a byte that every key shares costs no
// pass and no count.
template <typename T>
void radix_sort_by_key(T* keys, T* scratch, uint32_t count) {
    if (count < 2) return;
    constexpr uint32_t kBytes = sizeof(uint64_t);
    // Only the bytes in which some keys differ are counted and passed over.
    uint64_t differ = 0;
    for (uint32_t i = 1; i < count; ++i) differ |= keys[i].key ^ keys[0].key;
    uint32_t bytes[kBytes] = {};
    uint32_t used = 0;
    for (uint32_t b = 0; b < kBytes; ++b) {
        if (((differ >> (8 * b)) & 0xFF) != 0) bytes[used++] = b;
    }
    uint32_t counts[kBytes][256] = {};
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t u = 0; u < used; ++u) ++counts[u][(keys[i].key >> (8 * bytes[u])) & 0xFF];
    }
    T* from = keys;
    T* to = scratch;
    for (uint32_t u = 0; u < used; ++u) {
        const uint32_t b = bytes[u];
        uint32_t* at = counts[u];
        for (uint32_t digit = 0, sum = 0; digit < 256; ++digit) {
            const uint32_t n = at[digit];
            at[digit] = sum;
            sum += n;
        }
        for (uint32_t i = 0; i < count; ++i) to[at[(from[i].key >> (8 * b)) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != keys) std::copy(from, from + count, keys);
}

}  // namespace qvsl::lists

#endif
