#include "qvsl_utils.h"

#include <array>
#include <cstring>

#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"

namespace {

constexpr char kModule[] = "qvsl_utils";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_UTILITY, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_UTILITY, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_UTILITY, QVSL_CODE_NOT_INITIALIZED);

// ---- qvsl_sort -----------------------------------------------------------------
//
// A quicksort whose pivot is the first element of each range: elements that
// compare at most equal to it end on its left, greater ones on its right. The
// permutation this gives (equal elements included) is the sort's contract, so
// every shortcut below produces exactly what the partitioning would.

// Element sizes known at compile time swap through registers; any other
// size swaps in word-sized pieces.
template <size_t N>
struct fixed_size {
    static constexpr size_t value = N;
    constexpr explicit fixed_size(size_t) {}
    static void swap(char* a, char* b) {
        unsigned char t[N];
        std::memcpy(t, a, N);
        std::memcpy(a, b, N);
        std::memcpy(b, t, N);
    }
};

struct any_size {
    size_t value;
    explicit any_size(size_t size) : value(size) {}
    void swap(char* a, char* b) const {
        size_t n = value;
        for (; n >= sizeof(uint64_t); n -= sizeof(uint64_t), a += sizeof(uint64_t), b += sizeof(uint64_t)) {
            uint64_t x, y;
            std::memcpy(&x, a, sizeof x);
            std::memcpy(&y, b, sizeof y);
            std::memcpy(a, &y, sizeof y);
            std::memcpy(b, &x, sizeof x);
        }
        for (; n > 0; --n, ++a, ++b) {
            const char t = *a;
            *a = *b;
            *b = t;
        }
    }
};

// Below this many elements partitioning costs little even at its worst, and
// looking for a run first would cost more than it saves.
constexpr size_t kRunCheckMinimum = 16;

template <typename Size>
class sorter {
public:
    sorter(size_t size, qvsl_sort_compare_fn compare, void* context)
        : size_(size), compare_(compare), context_(context) {}

    // Sorts [first, end). Recurses into the smaller part and loops on the
    // larger, so the stack stays within log2(count) frames on any input.
    void sort(char* first, char* end) const {
        const size_t step = size_.value;
        while (end - first >= static_cast<ptrdiff_t>(2 * step)) {
            if (end - first >= static_cast<ptrdiff_t>(kRunCheckMinimum * step) && settle_run(first, end)) return;
            char* const pivot = first;
            char* left = first + step;
            char* right = end;
            while (left < right) {
                if (compare(left, pivot) >= 1) {
                    right -= step;
                    if (right != left) size_.swap(left, right);
                } else {
                    left += step;
                }
            }
            char* const middle = left - step;
            if (middle != pivot) size_.swap(middle, pivot);
            // Left part [first, middle), right part [right, end).
            if (middle - first < end - right) {
                sort(first, middle);
                first = right;
            } else {
                sort(right, end);
                end = middle;
            }
        }
    }

private:
    int32_t compare(const char* a, const char* b) const { return compare_(a, b, context_); }

    // Ranges that are one monotone run are settled in linear time, with the
    // very permutation partitioning would reach: a strictly ascending run stays
    // as it is, a strictly descending one is reversed, and a run of equal
    // elements (each step puts the last element first and then sorts all but
    // the last place) ends rotated left by one. Anything else answers false
    // after at most one comparison past its first change of direction.
    bool settle_run(char* first, char* end) const {
        const size_t step = size_.value;
        const int32_t direction = sign(compare(first, first + step));
        for (char* a = first + step; a + step < end; a += step) {
            if (sign(compare(a, a + step)) != direction) return false;
        }
        if (direction > 0) {
            for (char *lo = first, *hi = end - step; lo < hi; lo += step, hi -= step) size_.swap(lo, hi);
        } else if (direction == 0) {
            for (char* a = first; a + step < end; a += step) size_.swap(a, a + step);
        }
        return true;
    }

    static int32_t sign(int32_t c) { return (c > 0) - (c < 0); }

    Size size_;
    qvsl_sort_compare_fn compare_;
    void* context_;
};

template <typename Size>
void sort_with(char* base, uint32_t count, size_t size, qvsl_sort_compare_fn compare, void* context) {
    sorter<Size>(size, compare, context).sort(base, base + static_cast<size_t>(count) * size);
}

}  // namespace

qvsl_error_code qvsl_sort(void* base, uint32_t count, uint32_t element_size, qvsl_sort_compare_fn compare,
                          void* context) {
    if (base == nullptr || compare == nullptr) return kInvalidArg;
    if (count < 2 || element_size == 0) return QVSL_SUCCESS;
    char* const bytes = static_cast<char*>(base);
    switch (element_size) {
        case 4: sort_with<fixed_size<4>>(bytes, count, 4, compare, context); break;
        case 8: sort_with<fixed_size<8>>(bytes, count, 8, compare, context); break;
        case 16: sort_with<fixed_size<16>>(bytes, count, 16, compare, context); break;
        default: sort_with<any_size>(bytes, count, element_size, compare, context); break;
    }
    return QVSL_SUCCESS;
}

// ---- The package -------------------------------------------------------------------

namespace {

constinit qvsl::package_state g_state{};
// Written by the init and shutdown bodies under the package's lock; readers
// see it through the count, which is published with release order.
constinit qvsl_thread_critsec* g_lock = nullptr;

constexpr std::array<qvsl::package_dependency, 2> kDependencies{{
    {qvsl_memory_initialize, qvsl_memory_shutdown},
    {qvsl_string_initialize, qvsl_string_shutdown},
}};

QVSL_MUST_USE qvsl_error_code init_body() {
    if (const qvsl_error_code code = qvsl::initialize_dependencies(kDependencies, __LINE__, kModule)) return code;
    if (const qvsl_error_code code = qvsl_thread_critsec_create(&g_lock)) {
        qvsl::shutdown_dependencies(kDependencies);
        return QVSL_REPORT(code, "utility lock");
    }
    return QVSL_SUCCESS;
}

QVSL_MUST_USE qvsl_error_code shutdown_body() {
    qvsl_thread_critsec_delete(g_lock);
    g_lock = nullptr;
    qvsl::shutdown_dependencies(kDependencies);
    return QVSL_SUCCESS;
}

}  // namespace

qvsl_error_code qvsl_utils_initialize(void) { return qvsl::package_initialize(g_state, init_body); }
qvsl_error_code qvsl_utils_shutdown(void) { return qvsl::package_shutdown(g_state, shutdown_body); }
uint32_t qvsl_utils_init_count(void) { return qvsl::package_count(g_state); }

qvsl_thread_critsec* qvsl::utility_lock() { return g_lock; }

// ---- Checksum-type text ----------------------------------------------------------------

qvsl_error_code qvsl_utils_checksum_type(const char* type_name, const void* data, uint32_t size, char** out_text) {
    if (qvsl::package_count(g_state) == 0) return kNotInitialized;
    if (data == nullptr || size == 0 || out_text == nullptr) return QVSL_REPORT(kInvalidArg);

    const char* name = nullptr;
    if (type_name == nullptr || type_name[0] == '\0' || qvsl_string_equal(type_name, "qv-crc32", 1))
        name = "qv-crc32";
    else if (qvsl_string_equal(type_name, "qv-md5", 1))
        name = "qv-md5";

    char text[512];
    if (name != nullptr)
        qvsl_string_snprintf(text, sizeof text, "checksum type %s", name);
    else
        qvsl_string_copy(text, sizeof text, "unknown checksum type");

    const size_t bytes = qvsl_string_size(text);
    auto* copy = static_cast<char*>(qvsl_memory_alloc(bytes));
    if (copy == nullptr) return QVSL_REPORT(kNoMemory);
    qvsl_memory_memcpy(copy, text, bytes);
    *out_text = copy;
    return QVSL_SUCCESS;
}
