// Building a sorted qvsl_vector item by item, against a std::vector kept
// sorted with std::upper_bound and insert; both order items by the same C
// compare function, ties by address.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "qvsl_datatypes.h"
#include "qvsl_vector.h"

namespace {

// Items are pointers to int, and a and b are those pointers themselves, not the addresses of slots
// that hold them.
int32_t compare_ints(const void* a, const void* b) {
    const int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return (x > y) - (x < y);
}

// Two items that both point to a 7 compare as 0 and are then ordered by address, so different
// items never count as equal. std::less is used because a plain < on pointers into different
// arrays has no guaranteed order.
bool before(const void* a, const void* b) {
    const int32_t c = compare_ints(a, b);
    return c != 0 ? c < 0 : std::less<const void*>()(a, b);
}

struct input_shape {
    const char* name;
    int (*key)(size_t i, size_t n, std::mt19937& gen);
};

// For the std::vector side, ascending puts each item at the end, while descending puts each one at
// the front and shifts all the others. With equal_keys the addresses decide, and as they rise with
// i, items go to the end again.
constexpr input_shape kShapes[] = {
    {"random", [](size_t, size_t, std::mt19937& gen) { return static_cast<int>(gen() % 1000000); }},
    {"ascending", [](size_t i, size_t, std::mt19937&) { return static_cast<int>(i); }},
    {"descending", [](size_t i, size_t n, std::mt19937&) { return static_cast<int>(n - i); }},
    {"equal_keys", [](size_t, size_t, std::mt19937&) { return 7; }},
};

}  // namespace

int main(int argc, char** argv) {
    if (qvsl_datatypes_initialize() != 0) return 1;
    // Kept alive for the whole run: the items point into these.
    std::vector<std::vector<int>> keys;
    for (size_t n : {1000u, 20000u}) {
        for (const input_shape& shape : kShapes) {
            std::mt19937 gen(42);
            // Growing keys moves the inner vectors, but their buffers stay where they are, so item
            // pointers taken in earlier rounds remain valid. The reference itself is used only
            // within this round.
            std::vector<int>& values = keys.emplace_back(n);
            for (size_t i = 0; i < n; ++i) values[i] = shape.key(i, n, gen);
            std::vector<void*> items(n);
            for (size_t i = 0; i < n; ++i) items[i] = &values[i];

            const std::string name = std::string("sorted_insert/") + shape.name + "/" + std::to_string(n);
            qvsdk_bench::register_pair(
                name, "qvsl_vector",
                [items](benchmark::State& state) {
                    for (auto _ : state) {
                        qvsl_vector* v = nullptr;
                        const qvsl_error_code created =
                            qvsl_vector_create(&v, QVSL_VECTOR_FLAG_SORTED, compare_ints, nullptr);
                        if (qvsdk_bench::failed(state, created, "qvsl_vector_create")) break;
                        qvsl_error_code added = QVSL_SUCCESS;
                        // After a failed add the remaining items are passed over and the first
                        // error is kept, so the vector can be deleted before the failure is
                        // reported.
                        for (void* item : items)
                            if (added == QVSL_SUCCESS) added = qvsl_vector_add(v, item);
                        benchmark::DoNotOptimize(v);
                        qvsl_vector_delete(v);
                        if (qvsdk_bench::failed(state, added, "qvsl_vector_add")) break;
                    }
                },
                "std::vector+upper_bound",
                [items](benchmark::State& state) {
                    for (auto _ : state) {
                        std::vector<void*> v;
                        // The search takes few comparisons, but insert shifts every later pointer,
                        // so the cost depends on where the items land.
                        for (void* item : items) v.insert(std::upper_bound(v.begin(), v.end(), item, before), item);
                        benchmark::DoNotOptimize(v.data());
                    }
                });
        }
    }
    // The result is held until the data types are shut down; a failed shutdown turns even a good
    // run into exit code 1.
    const int code = qvsdk_bench::run(argc, argv);
    return qvsl_datatypes_shutdown() == 0 ? code : 1;
}
