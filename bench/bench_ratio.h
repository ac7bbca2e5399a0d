// The main of every benchmark program: runs the benchmarks with the console
// reporter, then prints, for each pair registered with `compare`, how many
// times longer our operation took than its peer on the same input.
#ifndef QVSL_BENCH_RATIO_H
#define QVSL_BENCH_RATIO_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qvsl_bench {

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    double time(const std::string& name) const {
        auto it = times_.find(name);
        return it == times_.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> times_;
};

// Pairs of benchmark names (ours, peer) whose ratio is printed at the end.
inline std::vector<std::pair<std::string, std::string>>& comparisons() {
    static std::vector<std::pair<std::string, std::string>> list;
    return list;
}

inline void compare(std::string ours, std::string peer) { comparisons().emplace_back(std::move(ours), std::move(peer)); }

inline int run(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratio (ours / peer, CPU time; below 1 is faster):\n");
    for (const auto& [ours, peer] : comparisons()) {
        const double a = reporter.time(ours), b = reporter.time(peer);
        if (a > 0 && b > 0) std::printf("  %-40s %-40s %.3f\n", ours.c_str(), peer.c_str(), a / b);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace qvsl_bench

#endif
