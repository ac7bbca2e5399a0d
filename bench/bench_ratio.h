// Pairs each of our benchmarks with a named peer run on the same input, and
// prints the time ratio of every pair after the usual table.
#ifndef QVSDK_BENCH_RATIO_H
#define QVSDK_BENCH_RATIO_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qvsdk_bench {

struct pair_names {
    std::string ours;
    std::string peer;
};

inline std::vector<pair_names>& pairs() {
    static std::vector<pair_names> list;
    return list;
}

// Benchmarks (by name prefix) whose throughput with N threads is printed
// against their own with one thread.
inline std::vector<std::string>& scalings() {
    static std::vector<std::string> list;
    return list;
}

struct registered_pair {
    benchmark::internal::Benchmark* ours;
    benchmark::internal::Benchmark* peer;
};

// Registers "<name>/<ours_label>" and "<name>/<peer_label>" as a pair. Runs
// the two share a suffix for (thread counts, arguments) are paired too.
template <typename Ours, typename Peer>
registered_pair register_pair(const std::string& name, const std::string& ours_label, Ours&& ours,
                              const std::string& peer_label, Peer&& peer) {
    pair_names names{name + "/" + ours_label, name + "/" + peer_label};
    registered_pair registered{benchmark::RegisterBenchmark(names.ours.c_str(), std::forward<Ours>(ours)),
                               benchmark::RegisterBenchmark(names.peer.c_str(), std::forward<Peer>(peer))};
    pairs().push_back(std::move(names));
    return registered;
}

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // With repetitions, the median stands for the run.
            if (run.run_type == Run::RT_Iteration && medians_.count(run.run_name.str()) == 0)
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_.insert(run.run_name.str());
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\nratio of times, ours / peer (below 1: ours is faster)\n";
        for (const pair_names& p : pairs()) {
            for (const auto& [name, time] : times_) {
                if (name.compare(0, p.ours.size(), p.ours) != 0) continue;
                const std::string suffix = name.substr(p.ours.size());
                if (!suffix.empty() && suffix[0] != '/') continue;
                const auto peer = times_.find(p.peer + suffix);
                if (peer == times_.end() || peer->second <= 0) continue;
                char line[256];
                std::snprintf(line, sizeof line, "%-48s vs %-28s %9.2f\n", name.c_str(),
                              p.peer.substr(p.peer.rfind('/') + 1).c_str(), time / peer->second);
                out << line;
            }
        }
        print_scalings(out);
    }

private:
    void print_scalings(std::ostream& out) const {
        if (scalings().empty()) return;
        out << "\nthroughput with N threads / with 1 thread (real time)\n";
        const std::string one = "threads:1";
        for (const std::string& prefix : scalings()) {
            for (const auto& [name, time] : times_) {
                const size_t at = name.rfind("threads:");
                if (name.compare(0, prefix.size(), prefix) != 0 || at == std::string::npos) continue;
                if (name.compare(at, std::string::npos, one) == 0 || time <= 0) continue;
                const auto single = times_.find(name.substr(0, at) + one);
                if (single == times_.end()) continue;
                char line[256];
                std::snprintf(line, sizeof line, "%-76s %9.2f\n", name.c_str(), single->second / time);
                out << line;
            }
        }
    }

    std::map<std::string, double> times_;
    std::set<std::string> medians_;
};

// A result code of ours in a timed loop: a failing call leaves nothing to
// measure, so the benchmark stops and names the call (break out after true).
inline bool failed(benchmark::State& state, uint32_t code, const char* call) {
    if (code == 0) return false;
    state.SkipWithError(call);
    return true;
}

// A result code of ours while the inputs are prepared: nothing can run without them.
inline void require(uint32_t code, const char* call) {
    if (code == 0) return;
    std::fprintf(stderr, "%s failed: 0x%08X\n", call, static_cast<unsigned>(code));
    std::exit(1);
}

inline int run(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    ratio_reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace qvsdk_bench

#endif
