// The printf engine against the C library's snprintf on the same formats and
// values. Run: build/bench/bench_string_format (Google Benchmark flags apply).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "qvsl_string.h"

namespace {

// Inputs rotate through a table so nothing folds into a constant.
constexpr int kInts[8] = {0, 7, -42, 1234, 65535, -1000000, 123456789, 2147483647};
constexpr unsigned kHex[8] = {0x0, 0xF, 0xBEEF, 0x1234, 0xFFFFFFFF, 0xA5A5A5, 0x7F, 0x80000000};
constexpr double kDoubles[8] = {0.0, 3.14159, -2.71828, 1234.5678, 0.001, 1e10, -99.99, 6.02e-3};
const char* const kTexts[8] = {"", "a", "hello", "Content-Length", "qvsl_string_format", "/tmp/log.txt",
                               "a somewhat longer text of forty-two bytes.", "x"};

// The C library's snprintf through a pointer, so the compiler cannot replace
// a call by its own inline expansion.
int (*volatile libc_snprintf)(char*, size_t, const char*, ...) = std::snprintf;

struct Case {
    const char* name;
    void (*ours)(char* buffer, size_t size, unsigned i);
    void (*libc)(char* buffer, size_t size, unsigned i);
};

const Case kCases[] = {
    {"%d", [](char* b, size_t n, unsigned i) { qvsl_string_snprintf(b, n, "%d", kInts[i & 7]); },
     [](char* b, size_t n, unsigned i) { libc_snprintf(b, n, "%d", kInts[i & 7]); }},
    {"%s", [](char* b, size_t n, unsigned i) { qvsl_string_snprintf(b, n, "%s", kTexts[i & 7]); },
     [](char* b, size_t n, unsigned i) { libc_snprintf(b, n, "%s", kTexts[i & 7]); }},
    {"%x", [](char* b, size_t n, unsigned i) { qvsl_string_snprintf(b, n, "%x", kHex[i & 7]); },
     [](char* b, size_t n, unsigned i) { libc_snprintf(b, n, "%x", kHex[i & 7]); }},
    {"%08X", [](char* b, size_t n, unsigned i) { qvsl_string_snprintf(b, n, "%08X", kHex[i & 7]); },
     [](char* b, size_t n, unsigned i) { libc_snprintf(b, n, "%08X", kHex[i & 7]); }},
    {"mixed",
     [](char* b, size_t n, unsigned i) {
         qvsl_string_snprintf(b, n, "%s(%d): code 0x%08X in %-12s|%5u", kTexts[i & 7], kInts[i & 7], kHex[i & 7],
                              kTexts[(i + 3) & 7], kHex[(i + 1) & 7] & 0xFFFF);
     },
     [](char* b, size_t n, unsigned i) {
         libc_snprintf(b, n, "%s(%d): code 0x%08X in %-12s|%5u", kTexts[i & 7], kInts[i & 7], kHex[i & 7],
                       kTexts[(i + 3) & 7], kHex[(i + 1) & 7] & 0xFFFF);
     }},
    {"%f", [](char* b, size_t n, unsigned i) { qvsl_string_snprintf(b, n, "%f", kDoubles[i & 7]); },
     [](char* b, size_t n, unsigned i) { libc_snprintf(b, n, "%f", kDoubles[i & 7]); }},
};

void run(benchmark::State& state, void (*format)(char*, size_t, unsigned)) {
    char buffer[256];
    unsigned i = 0;
    for (auto _ : state) {
        format(buffer, sizeof buffer, i++);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
}

// Keeps each run's time so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // The median of the repetitions when there are some, else the one run.
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
                times_[r.run_name.function_name] = r.GetAdjustedRealTime();
            else if (r.run_type == Run::RT_Iteration && r.repetitions <= 1)
                times_[r.run_name.function_name] = r.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void PrintRatios() const {
        std::printf("\n%-8s %12s %12s %8s   (ratio: qvsl / snprintf, below 1 is faster)\n", "format", "qvsl ns",
                    "snprintf ns", "ratio");
        for (const Case& c : kCases) {
            const auto ours = times_.find(std::string("qvsl/") + c.name);
            const auto libc = times_.find(std::string("snprintf/") + c.name);
            if (ours == times_.end() || libc == times_.end()) continue;
            std::printf("%-8s %12.1f %12.1f %8.2f\n", c.name, ours->second, libc->second, ours->second / libc->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    for (const Case& c : kCases) {
        benchmark::RegisterBenchmark((std::string("qvsl/") + c.name).c_str(), run, c.ours);
        benchmark::RegisterBenchmark((std::string("snprintf/") + c.name).c_str(), run, c.libc);
    }
    // Defaults that keep the ratios steady on a busy machine: repetitions in a
    // shuffled order, medians reported. Flags on the command line come later
    // and win.
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=7";
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    char min_time[] = "--benchmark_min_time=0.1";
    args.insert(args.begin() + 1, {repetitions, interleave, aggregates, min_time});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
