// Pairs each of our benchmarks with a named peer run on the same input, and
// prints the time ratio of every pair after the usual table.
#ifndef QVSDK_BENCH_RATIO_H
#define QVSDK_BENCH_RATIO_H

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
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

// Registers "<name>/<ours_label>" and "<name>/<peer_label>" as a pair.
template <typename Ours, typename Peer>
void register_pair(const std::string& name, const std::string& ours_label, Ours&& ours,
                   const std::string& peer_label, Peer&& peer) {
    pair_names names{name + "/" + ours_label, name + "/" + peer_label};
    benchmark::RegisterBenchmark(names.ours.c_str(), std::forward<Ours>(ours));
    benchmark::RegisterBenchmark(names.peer.c_str(), std::forward<Peer>(peer));
    pairs().push_back(std::move(names));
}

class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\nratio of times, ours / peer (below 1: ours is faster)\n";
        for (const pair_names& p : pairs()) {
            const auto ours = times_.find(p.ours);
            const auto peer = times_.find(p.peer);
            if (ours == times_.end() || peer == times_.end() || peer->second <= 0) continue;
            char line[256];
            std::snprintf(line, sizeof line, "%-48s vs %-28s %9.2f\n", p.ours.c_str(),
                          p.peer.substr(p.peer.rfind('/') + 1).c_str(), ours->second / peer->second);
            out << line;
        }
    }

private:
    std::map<std::string, double> times_;
};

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
