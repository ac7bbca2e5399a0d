// qvsl_sort against std::sort, both ordering 32-bit keys through the same
// C comparison function.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "qvsl_utils.h"

namespace {

// Gives 1, 0 or -1 from two comparisons. Subtracting the keys instead could overflow, for example
// with the smallest int32_t and 1. The last parameter is unused.
int32_t compare_keys(const void* a, const void* b, void*) {
    const int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
    return (x > y) - (x < y);
}

// key makes the i-th of n keys; gen comes by reference, so each draw moves it on to the next one.
struct input_shape {
    const char* name;
    int32_t (*key)(size_t i, size_t n, std::mt19937& gen);
};

// For n = 1000, sorted runs from 0 to 999, reversed from 1000 down to 1, and few_distinct holds
// only 0 to 7.
constexpr input_shape kShapes[] = {
    {"random", [](size_t, size_t, std::mt19937& gen) { return static_cast<int32_t>(gen()); }},
    {"sorted", [](size_t i, size_t, std::mt19937&) { return static_cast<int32_t>(i); }},
    {"reversed", [](size_t i, size_t n, std::mt19937&) { return static_cast<int32_t>(n - i); }},
    {"all_equal", [](size_t, size_t, std::mt19937&) { return 7; }},
    {"few_distinct", [](size_t, size_t, std::mt19937& gen) { return static_cast<int32_t>(gen() % 8); }},
};

// The fixed seed gives the same keys in every run, so results from separate runs can be compared.
std::vector<int32_t> make_input(const input_shape& shape, size_t n) {
    std::mt19937 gen(42);
    std::vector<int32_t> keys(n);
    for (size_t i = 0; i < n; ++i) keys[i] = shape.key(i, n, gen);
    return keys;
}

}  // namespace

int main(int argc, char** argv) {
    for (size_t n : {1000u, 100000u}) {
        for (const input_shape& shape : kShapes) {
            const std::vector<int32_t> input = make_input(shape, n);
            const std::string name = std::string("sort/") + shape.name + "/" + std::to_string(n);
            qvsdk_bench::register_pair(
                name, "qvsl_sort",
                [input](benchmark::State& state) {
                    // The lambda owns a copy of input because it runs only after the registering
                    // loops have ended. work is allocated once, outside the timing.
                    std::vector<int32_t> work(input.size());
                    for (auto _ : state) {
                        // Sorting happens in place, so without this copy every pass after the
                        // first would get sorted keys. Both sides pay for it, which draws the
                        // ratio slightly towards 1.
                        std::copy(input.begin(), input.end(), work.begin());
                        if (qvsdk_bench::failed(state,
                                                qvsl_sort(work.data(), static_cast<uint32_t>(work.size()),
                                                          sizeof(int32_t), compare_keys, nullptr),
                                                "qvsl_sort"))
                            break;
                        benchmark::DoNotOptimize(work.data());
                    }
                },
                "std::sort",
                [input](benchmark::State& state) {
                    std::vector<int32_t> work(input.size());
                    for (auto _ : state) {
                        std::copy(input.begin(), input.end(), work.begin());
                        // std::sort needs a strict order, so the three-way result is tested with <
                        // 0 and equal keys give false.
                        std::sort(work.begin(), work.end(),
                                  [](const int32_t& a, const int32_t& b) { return compare_keys(&a, &b, nullptr) < 0; });
                        benchmark::DoNotOptimize(work.data());
                    }
                });
        }
    }
    return qvsdk_bench::run(argc, argv);
}
