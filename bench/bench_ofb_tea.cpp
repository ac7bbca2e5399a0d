// TEA in output-feedback mode against memcpy over the same buffer: how far the
// stream cipher is from the cost of just moving the bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "qcrypt.h"

namespace {

// Key and start vector are constant, so each iteration enciphers the same input in the same way.
constexpr unsigned char kKey[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                                    0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01};
constexpr unsigned char kIv[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

std::vector<unsigned char> input_of(size_t size) {
    std::vector<unsigned char> input(size);
    // Keeps the low eight bits of i * 131: the first bytes are 0, 131, 6 (262 - 256) and 137.
    for (size_t i = 0; i < size; ++i) input[i] = static_cast<unsigned char>(i * 131);
    return input;
}

void BM_ofb_tea(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    const auto input = input_of(size);
    // Input and output are separate buffers allocated before the loop, so neither allocation nor
    // filling is timed.
    std::vector<unsigned char> output(size);
    for (auto _ : state) {
        ofb_tea(kKey, kIv, input.data(), static_cast<uint32_t>(size), output.data());
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    // This is what makes the library report bytes_per_second, the counter ReportRuns looks for;
    // without it no ratio could be printed.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_memcpy(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    const auto input = input_of(size);
    std::vector<unsigned char> output(size);
    for (auto _ : state) {
        std::memcpy(output.data(), input.data(), size);
        benchmark::DoNotOptimize(output.data());
        // Makes the compiler treat the written bytes as observed, so it cannot drop the copy whose
        // result nobody reads.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// Both families need the same sizes, as a size measured for only one of them gets no ratio line.
BENCHMARK(BM_ofb_tea)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_memcpy)->Arg(64)->Arg(4096)->Arg(1 << 20);

// Prints what the console reporter prints and keeps each run's bytes per
// second by family and argument.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Skips failed runs and the aggregate rows, such as mean and median, that repetitions
            // add.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const auto found = run.counters.find("bytes_per_second");
            if (found == run.counters.end()) continue;
            const std::string name = run.benchmark_name();
            const auto slash = name.find('/');
            if (slash == std::string::npos) continue;
            // Splits "BM_ofb_tea/4096" at the slash into size 4096 and family BM_ofb_tea. If a
            // benchmark is repeated, the last run's rate replaces the earlier one.
            rates_[std::stoll(name.substr(slash + 1))][name.substr(0, slash)] = found->second.value;
        }
    }

    void PrintRatios() const {
        for (const auto& [size, families] : rates_) {
            const auto ours = families.find("BM_ofb_tea");
            const auto peer = families.find("BM_memcpy");
            // A command-line filter can leave out one family, and the rate of ours is the divisor,
            // so it must be above zero.
            if (ours == families.end() || peer == families.end() || ours->second <= 0) continue;
            // With 200e6 and 10e9 bytes per second this prints 200.0 MB/s vs 10000.0 MB/s and a
            // factor of 50.0.
            std::printf("ofb_tea / memcpy at %lld bytes: %.1f MB/s vs %.1f MB/s, memcpy is %.1fx faster\n",
                        size, ours->second / 1e6, peer->second / 1e6, peer->second / ours->second);
        }
    }

private:
    // Keyed by size as a number, so the ratios come out in ascending order of size.
    std::map<long long, std::map<std::string, double>> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    // Initialize removes the flags it knows from argv, so whatever is left over is reported as an
    // error and ends the program.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The rates are collected while the benchmarks run, so this must come after them.
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
