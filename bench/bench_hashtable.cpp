// The hash table and the string map against std::unordered_map<std::string, ...>
// on the same keys: building a table, looking every key up, and walking all
// entries. Our tables get a bucket count of the next power of two at or above
// the entry count; the peer reserves as many entries.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qvsl_datatypes.h"
#include "qvsl_hashtable.h"
#include "qvsl_stringmap.h"

namespace {

// Keys shaped like the system's own: value keys, option names, paths.
const std::vector<std::string>& keys_for(size_t count) {
    // Keys are made once per count and then shared by the benchmarks. References to them stay
    // valid when other counts are added, because a std::map does not move its elements. There is
    // no lock, as the benchmarks here run on one thread.
    static std::map<size_t, std::vector<std::string>> cache;
    auto& keys = cache[count];
    if (keys.empty()) {
        static const char* const kPrefixes[] = {"qvsdk_val_title_display_", "id_", "qvsdk_ctx_album!", "ORD",
                                                "_sdkmgr_val_list_genre_",  "qvsp_option_", "RESPONSE/ALBUM/", "x"};
        // 1000003 is prime and does not divide 7919, so the numbers differ for each i below
        // 1000003 and no key occurs twice. i = 1 gives "id_7919"; i = 200 gives 1583800 mod
        // 1000003, so "qvsdk_val_title_display_583797".
        for (size_t i = 0; i < count; ++i) keys.push_back(kPrefixes[i % 8] + std::to_string(i * 7919 % 1000003));
    }
    return keys;
}

// The same keys in another order, so lookups do not walk memory in insertion order.
std::vector<const std::string*> shuffled(const std::vector<std::string>& keys) {
    // Holds pointers into keys, which must outlive the result and stay unchanged. The cache in
    // keys_for ensures that. The fixed seed gives our table and the peer the same lookup order.
    std::vector<const std::string*> order;
    for (const auto& key : keys) order.push_back(&key);
    std::shuffle(order.begin(), order.end(), std::mt19937(42));
    return order;
}

uint32_t buckets_for(size_t count) {
    // 100 entries give 128 buckets, 1000 give 1024 and 100000 give 131072. A count of 0 or 1 gives
    // 1.
    uint32_t buckets = 1;
    while (buckets < count) buckets <<= 1;
    return buckets;
}

// Also called inside timed loops, where it costs one comparison per call. A failure ends the
// process, so no rate is reported for work that was not done.
void check(qvsl_error_code code) {
    if (code != 0) {
        std::fprintf(stderr, "unexpected result 0x%08X\n", code);
        std::abort();
    }
}

// Stores each key's index as its value, which the lookup and iteration loops read back as a
// uint64_t. The caller must release the table with qvsl_hashtable_delete.
qvsl_hashtable* build_table(const std::vector<std::string>& keys, uint32_t flags) {
    qvsl_hashtable* table = nullptr;
    check(qvsl_hashtable_create(&table, buckets_for(keys.size()), flags, nullptr));
    for (uint64_t i = 0; i < keys.size(); ++i) check(qvsl_hashtable_insert(table, keys[i].c_str(), &i, sizeof i, 1));
    return table;
}

std::unordered_map<std::string, uint64_t> build_peer(const std::vector<std::string>& keys) {
    std::unordered_map<std::string, uint64_t> map;
    // Reserving up front avoids rehashing while the map fills, to match our table, which is
    // created with its bucket count.
    map.reserve(keys.size());
    for (uint64_t i = 0; i < keys.size(); ++i) map.emplace(keys[i], i);
    return map;
}

// ---- hash table ----------------------------------------------------------

void hashtable_insert(benchmark::State& state, uint32_t flags) {
    const auto& keys = keys_for(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The time covers creating the table, filling it and deleting it.
        qvsl_hashtable* table = build_table(keys, flags);
        benchmark::DoNotOptimize(table);
        check(qvsl_hashtable_delete(table));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}
void BM_hashtable_insert(benchmark::State& state) { hashtable_insert(state, QVSL_HASHTABLE_CASE_SENSITIVE); }
// Flags of 0 leave out the case-sensitive bit. The run is still compared with the same
// case-sensitive peer, so its ratio includes the cost of ignoring case.
void BM_hashtable_insert_nocase(benchmark::State& state) { hashtable_insert(state, 0); }

void BM_unordered_map_insert(benchmark::State& state) {
    const auto& keys = keys_for(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // The map is destroyed at the end of each iteration, so the peer's time includes its
        // teardown just as ours includes the delete.
        auto map = build_peer(keys);
        benchmark::DoNotOptimize(map);
    }
    // Items are keys, not tables: 50 iterations over 1000 keys count as 50000, which makes the
    // rates of different sizes comparable.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

void hashtable_lookup(benchmark::State& state, uint32_t flags) {
    const auto& keys = keys_for(static_cast<size_t>(state.range(0)));
    const auto order = shuffled(keys);
    // Built once outside the loop, so the time is that of the lookups alone. One iteration looks
    // up each key once, in shuffled order.
    qvsl_hashtable* table = build_table(keys, flags);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const std::string* key : order) {
            void* value = nullptr;
            check(qvsl_hashtable_lookup(table, key->c_str(), &value, nullptr));
            // Reading the value makes the lookup's result matter, and the sum is handed to
            // DoNotOptimize so that the loop cannot be dropped.
            sum += *static_cast<const uint64_t*>(value);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
    check(qvsl_hashtable_delete(table));
}
void BM_hashtable_lookup(benchmark::State& state) { hashtable_lookup(state, QVSL_HASHTABLE_CASE_SENSITIVE); }
void BM_hashtable_lookup_nocase(benchmark::State& state) { hashtable_lookup(state, 0); }

void BM_unordered_map_lookup(benchmark::State& state) {
    const auto& keys = keys_for(static_cast<size_t>(state.range(0)));
    const auto order = shuffled(keys);
    const auto map = build_peer(keys);
    for (auto _ : state) {
        uint64_t sum = 0;
        // The result of find is used without comparing it with end(), because the map was built
        // from these same keys.
        for (const std::string* key : order) sum += map.find(*key)->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

// The peer as a C caller would use it: the key arrives as a C string, found
// through a transparent hash over std::string_view (no std::string is built).
struct view_hash {
    using is_transparent = void;
    // Stored std::string keys convert to std::string_view here, so a key hashes alike in both
    // forms. The map accepts a string_view in find because this type and std::equal_to<> both
    // declare is_transparent.
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

void BM_unordered_map_lookup_cstr(benchmark::State& state) {
    const auto& keys = keys_for(static_cast<size_t>(state.range(0)));
    const auto order = shuffled(keys);
    std::unordered_map<std::string, uint64_t, view_hash, std::equal_to<>> map;
    map.reserve(keys.size());
    for (uint64_t i = 0; i < keys.size(); ++i) map.emplace(keys[i], i);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const std::string* key : order) {
            const char* text = key->c_str();
            // Hides where the pointer came from, so the compiler has to measure the string's
            // length again, as it would for a key handed over by a C caller.
            benchmark::DoNotOptimize(text);
            sum += map.find(std::string_view(text))->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

void BM_hashtable_iterate(benchmark::State& state) {
    const auto& keys = keys_for(static_cast<size_t>(state.range(0)));
    qvsl_hashtable* table = build_table(keys, QVSL_HASHTABLE_CASE_SENSITIVE);
    for (auto _ : state) {
        uint64_t sum = 0;
        void* value = nullptr;
        const char* key = nullptr;
        // The walk has no count to go by: the first index past the last entry returns a nonzero
        // code, which is the normal end and so is not passed to check.
        for (uint32_t i = 0; qvsl_hashtable_get_by_index(table, i, &key, &value, nullptr) == 0; ++i) {
            // Touches both the value and the first byte of the key, as the peer's loop does, so
            // both sides load the same data for each entry.
            sum += *static_cast<const uint64_t*>(value) + static_cast<unsigned char>(key[0]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
    check(qvsl_hashtable_delete(table));
}

void BM_unordered_map_iterate(benchmark::State& state) {
    const auto& keys = keys_for(static_cast<size_t>(state.range(0)));
    const auto map = build_peer(keys);
    for (auto _ : state) {
        uint64_t sum = 0;
        for (const auto& [key, value] : map) sum += value + static_cast<unsigned char>(key[0]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * keys.size()));
}

// ---- string map ----------------------------------------------------------

const std::vector<std::string>& texts_for(size_t count) {
    // Works like the cache in keys_for. Text i belongs to key i, so callers ask for both lists
    // with the same count.
    static std::map<size_t, std::vector<std::string>> cache;
    auto& texts = cache[count];
    if (texts.empty()) {
        for (size_t i = 0; i < count; ++i) texts.push_back("value text " + std::to_string(i));
    }
    return texts;
}

qvsl_stringmap* build_stringmap(const std::vector<std::string>& keys, const std::vector<std::string>& texts) {
    qvsl_stringmap* map = nullptr;
    check(qvsl_stringmap_create(&map, buckets_for(keys.size()), QVSL_HASHTABLE_CASE_SENSITIVE));
    // Indexes both lists together, so texts must be at least as long as keys.
    for (size_t i = 0; i < keys.size(); ++i) check(qvsl_stringmap_set(map, keys[i].c_str(), texts[i].c_str()));
    return map;
}

std::unordered_map<std::string, std::string> build_text_peer(const std::vector<std::string>& keys,
                                                             const std::vector<std::string>& texts) {
    std::unordered_map<std::string, std::string> map;
    map.reserve(keys.size());
    // insert_or_assign would replace the text of a repeated key, where emplace in build_peer keeps
    // the first value. The keys are distinct, so neither case arises here.
    for (size_t i = 0; i < keys.size(); ++i) map.insert_or_assign(keys[i], texts[i]);
    return map;
}

void BM_stringmap_set(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    const auto& keys = keys_for(count);
    const auto& texts = texts_for(count);
    for (auto _ : state) {
        qvsl_stringmap* map = build_stringmap(keys, texts);
        benchmark::DoNotOptimize(map);
        // Deleting the map is timed too, matching the peer map that is destroyed at the end of its
        // iteration.
        check(qvsl_stringmap_delete(map));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

void BM_unordered_map_text_set(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    const auto& keys = keys_for(count);
    const auto& texts = texts_for(count);
    for (auto _ : state) {
        auto map = build_text_peer(keys, texts);
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

void BM_stringmap_get(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    const auto& keys = keys_for(count);
    const auto order = shuffled(keys);
    qvsl_stringmap* map = build_stringmap(keys, texts_for(count));
    for (auto _ : state) {
        size_t sum = 0;
        for (const std::string* key : order) {
            const char* text = nullptr;
            check(qvsl_stringmap_get(map, key->c_str(), &text));
            // Reads one byte of each text, so the string itself is fetched and not just its
            // address. The texts all start with 'v', 118 in ASCII, so 100 keys sum to 11800.
            sum += static_cast<unsigned char>(text[0]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    check(qvsl_stringmap_delete(map));
}

void BM_unordered_map_text_get(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    const auto& keys = keys_for(count);
    const auto order = shuffled(keys);
    const auto map = build_text_peer(keys, texts_for(count));
    for (auto _ : state) {
        size_t sum = 0;
        // Finds the key and reads the first byte of its text, the same work as in
        // BM_stringmap_get, though the key arrives as a std::string with its length known.
        for (const std::string* key : order) sum += static_cast<unsigned char>(map.find(*key)->second[0]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

void BM_stringmap_iterate(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    const auto& keys = keys_for(count);
    qvsl_stringmap* map = build_stringmap(keys, texts_for(count));
    for (auto _ : state) {
        size_t sum = 0;
        const char* key = nullptr;
        const char* text = nullptr;
        // Ends on the first nonzero code, as in BM_hashtable_iterate.
        for (uint32_t i = 0; qvsl_stringmap_get_by_index(map, i, &key, &text) == 0; ++i) {
            sum += static_cast<unsigned char>(key[0]) + static_cast<unsigned char>(text[0]);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    check(qvsl_stringmap_delete(map));
}

void BM_unordered_map_text_iterate(benchmark::State& state) {
    const auto count = static_cast<size_t>(state.range(0));
    const auto& keys = keys_for(count);
    const auto map = build_text_peer(keys, texts_for(count));
    for (auto _ : state) {
        size_t sum = 0;
        for (const auto& [key, text] : map) sum += static_cast<unsigned char>(key[0]) + static_cast<unsigned char>(text[0]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

// Expands to the sizes 100, 1000, 10000 and 100000. The multiplier has to be set before Range,
// which uses it to fill in the steps between the two ends.
#define SIZES RangeMultiplier(10)->Range(100, 100000)
BENCHMARK(BM_hashtable_insert)->SIZES;
BENCHMARK(BM_hashtable_insert_nocase)->SIZES;
BENCHMARK(BM_unordered_map_insert)->SIZES;
BENCHMARK(BM_hashtable_lookup)->SIZES;
BENCHMARK(BM_hashtable_lookup_nocase)->SIZES;
BENCHMARK(BM_unordered_map_lookup)->SIZES;
BENCHMARK(BM_unordered_map_lookup_cstr)->SIZES;
BENCHMARK(BM_hashtable_iterate)->SIZES;
BENCHMARK(BM_unordered_map_iterate)->SIZES;
BENCHMARK(BM_stringmap_set)->SIZES;
BENCHMARK(BM_unordered_map_text_set)->SIZES;
BENCHMARK(BM_stringmap_get)->SIZES;
BENCHMARK(BM_unordered_map_text_get)->SIZES;
BENCHMARK(BM_stringmap_iterate)->SIZES;
BENCHMARK(BM_unordered_map_text_iterate)->SIZES;

// Which of our runs is measured against which peer.
constexpr struct {
    // Both names must match the registered functions exactly, since PrintRatios looks them up as
    // text and skips a pair it cannot find. A family may appear in several pairs.
    const char* ours;
    const char* peer;
} kPairs[] = {
    {"BM_hashtable_insert", "BM_unordered_map_insert"},
    {"BM_hashtable_insert_nocase", "BM_unordered_map_insert"},
    {"BM_hashtable_lookup", "BM_unordered_map_lookup"},
    {"BM_hashtable_lookup_nocase", "BM_unordered_map_lookup"},
    {"BM_hashtable_lookup", "BM_unordered_map_lookup_cstr"},
    {"BM_hashtable_iterate", "BM_unordered_map_iterate"},
    {"BM_stringmap_set", "BM_unordered_map_text_set"},
    {"BM_stringmap_get", "BM_unordered_map_text_get"},
    {"BM_stringmap_iterate", "BM_unordered_map_text_iterate"},
};

// Prints what the console reporter prints, keeps each run's items per second
// by family and size, and prints our time over the peer's at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // The library calls this as results come in. The base class prints them first, then the rates
    // are stored for PrintRatios.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With --benchmark_repetitions the median stands for the runs.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Keeps single runs and medians. Failed runs and other aggregates, such as the mean or
            // the standard deviation, are left out.
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
            const auto found = run.counters.find("items_per_second");
            if (found == run.counters.end()) continue;
            const std::string name = run.benchmark_name();
            const auto slash = name.find('/');
            if (slash == std::string::npos) continue;
            const std::string family = name.substr(0, slash);
            // "BM_hashtable_lookup/1000" splits into the family and 1000. stoll stops at the first
            // character that is not a digit, so a suffix such as "_median" after the size does no
            // harm.
            const long long size = std::stoll(name.substr(slash + 1));
            // Once a median is stored for a family and size, a single run no longer replaces it.
            // Without medians the latest run counts.
            if (!median && medians_[family].count(size) != 0) continue;
            if (median) medians_[family].insert(size);
            rates_[family][size] = found->second.value;
        }
    }

    void PrintRatios() const {
        std::printf("\nour time per item over std::unordered_map's (below 1.00: ours is faster)\n");
        for (const auto& pair : kPairs) {
            const auto ours = rates_.find(pair.ours);
            const auto peer = rates_.find(pair.peer);
            // A run with --benchmark_filter may leave out one side of a pair, and such a pair is
            // not printed.
            if (ours == rates_.end() || peer == rates_.end()) continue;
            // Adding 3 skips the "BM_" at the start of both names.
            std::printf("%-28s %-30s", pair.ours + 3, pair.peer + 3);
            for (const auto& [size, rate] : ours->second) {
                const auto other = peer->second.find(size);
                if (other == peer->second.end() || rate <= 0) continue;
                // Time per item is the inverse of the rate, so our time over the peer's is the
                // peer's rate over ours. With 50 million items per second for us and 40 million
                // for the peer this prints 0.80.
                std::printf("  %6lld: %5.2f", size, other->second / rate);
            }
            std::printf("\n");
        }
    }

private:
    // Items per second by family name, then by size. The inner map is sorted, so the ratios are
    // printed from the smallest size to the largest.
    std::map<std::string, std::map<long long, double>> rates_;
    // The sizes of each family whose stored rate is a median.
    std::map<std::string, std::set<long long>> medians_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv, so anything still there is unknown and ends
    // the program before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (qvsl_datatypes_initialize() != 0) return 1;
    RatioReporter reporter;
    // The BENCHMARK macros registered the functions before main began. The library calls them
    // here, so the datatypes must be initialised by now.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    // Runs after the last table has been deleted. A failed shutdown is reported through the exit
    // code.
    return qvsl_datatypes_shutdown() == 0 ? 0 : 1;
}
