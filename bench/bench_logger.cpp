// Log lines against spdlog, from 1, 4 and 16 threads: a synchronous logger
// (ours writes each line with one write; spdlog flushes after every line, the
// same durability) and an asynchronous one (the time is what the caller
// pays; the writer's work is not in it). Both write the same bytes per line:
// a level name padded to 9, a TAB, a 10-character thread id, a TAB, the
// message and CR LF. After each run the lines in the file are counted: a run
// that lost one fails. A disabled log site is shown against a call of an
// empty function.
#include <unistd.h>

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "bench_ratio.h"
#include "qvsl_log_line.h"
#include "qvsl_logger.h"

namespace {

constexpr char kModule[] = "bench_logger";
constexpr uint32_t kPackage = 5;
constexpr uint32_t kFilter = QVSL_LOG_LEVEL_INFO | QVSL_LOG_OPTION_LEVEL | QVSL_LOG_OPTION_THREAD | QVSL_LOG_OPTION_CRLF;
// spdlog's thread id is decimal: padded to the width of our "0x%.8lX".
constexpr char kSpdlogPattern[] = "%-9l\t%10t\t%v";
constexpr char kOursLinePrefix[] = "INFO     \t";
constexpr char kSpdlogLinePrefix[] = "info     \t";
constexpr char kLabel[] = "album toc lookup";

std::string bench_path(const char* name) { return "/tmp/qvsdk_bench_" + std::to_string(getpid()) + "_" + name; }

// Counts the lines that start with `prefix`, and their bytes.
void count_lines(const std::string& path, const char* prefix, int64_t* out_lines, int64_t* out_bytes) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    const std::string start(prefix);
    *out_lines = 0;
    *out_bytes = 0;
    while (std::getline(in, line)) {
        if (line.compare(0, start.size(), start) != 0) continue;
        ++*out_lines;
        *out_bytes += static_cast<int64_t>(line.size()) + 1;
    }
}

// Thread 0 sets up before the timed loops of all threads start and checks
// after they all ended: the benchmark library holds the threads at both.
void check_lines(benchmark::State& state, const std::string& path, const char* prefix) {
    int64_t lines = 0;
    int64_t bytes = 0;
    count_lines(path, prefix, &lines, &bytes);
    const int64_t expected = static_cast<int64_t>(state.iterations()) * state.threads();
    state.counters["lost"] = static_cast<double>(expected - lines);
    state.counters["bytes/line"] = lines > 0 ? static_cast<double>(bytes) / static_cast<double>(lines) : 0;
    if (lines != expected) state.SkipWithError("lines were lost");
    std::remove(path.c_str());
}

void log_line(qvsl_logger* logger, const char* format, ...) {
    va_list args;
    va_start(args, format);
    (void)qvsl_log_write(logger, kPackage, QVSL_LOG_LEVEL_INFO, 0, nullptr, format, args);  // counted afterwards
    va_end(args);
}

qvsl_logger* g_ours = nullptr;
std::shared_ptr<spdlog::logger> g_spdlog;

void run_ours(benchmark::State& state, uint8_t asynchronous) {
    const std::string path = bench_path(asynchronous ? "ours_async.log" : "ours_sync.log");
    if (state.thread_index() == 0) {
        std::remove(path.c_str());
        if (qvsl_log_open(&g_ours, path.c_str(), 0, 0, asynchronous, nullptr) != 0 ||
            qvsl_log_filter_set(g_ours, kPackage, kFilter) != 0)
            state.SkipWithError("qvsl_log_open failed");
    }
    unsigned n = 0;
    for (auto _ : state) {
        ++n;
        log_line(g_ours, "request %8u took %8u us for %s", n, n * 7u, kLabel);
    }
    if (state.thread_index() == 0) {
        const auto start = std::chrono::steady_clock::now();
        (void)qvsl_log_drain();  // always succeeds
        const std::chrono::duration<double> drained = std::chrono::steady_clock::now() - start;
        state.counters["drain ms"] = drained.count() * 1000;
        (void)qvsl_log_close(g_ours);  // the logger is valid
        (void)qvsl_log_drain();
        check_lines(state, path, kOursLinePrefix);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// Bursts that fit spdlog's queue, from up to 16 threads: its callers never
// wait for its writer.
constexpr int64_t kBurstLinesPerThread = 8 * 1024;
constexpr size_t kBurstQueue = 16 * kBurstLinesPerThread;

void run_spdlog(benchmark::State& state, bool asynchronous, size_t queue_size = spdlog::details::default_async_q_size) {
    const std::string path = bench_path(asynchronous ? "spdlog_async.log" : "spdlog_sync.log");
    std::shared_ptr<spdlog::details::thread_pool> pool;
    if (state.thread_index() == 0) {
        std::remove(path.c_str());
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
        if (asynchronous) {
            // Blocking when full; by default the queue holds 8192 lines.
            pool = std::make_shared<spdlog::details::thread_pool>(queue_size, 1U);
            g_spdlog = std::make_shared<spdlog::async_logger>("bench", sink, pool, spdlog::async_overflow_policy::block);
        } else {
            g_spdlog = std::make_shared<spdlog::logger>("bench", sink);
            g_spdlog->flush_on(spdlog::level::trace);  // a flush after every line
        }
        g_spdlog->set_formatter(
            std::make_unique<spdlog::pattern_formatter>(kSpdlogPattern, spdlog::pattern_time_type::local, "\r\n"));
    }
    unsigned n = 0;
    for (auto _ : state) {
        ++n;
        g_spdlog->info("request {:8} took {:8} us for {}", n, n * 7u, kLabel);
    }
    if (state.thread_index() == 0) {
        const auto start = std::chrono::steady_clock::now();
        g_spdlog->flush();
        g_spdlog.reset();
        pool.reset();  // the pool's thread writes what is queued, then ends
        const std::chrono::duration<double> drained = std::chrono::steady_clock::now() - start;
        state.counters["drain ms"] = drained.count() * 1000;
        check_lines(state, path, kSpdlogLinePrefix);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

// A log site of the library's own code: one load of the package's flag word
// and a bit test while its DEBUG bit is off.
void run_disabled_site(benchmark::State& state) {
    unsigned n = 0;
    for (auto _ : state) {
        ++n;
        QVSL_LOG(kPackage, QVSL_LOG_LEVEL_DEBUG, "request %u", n);
        benchmark::DoNotOptimize(n);
    }
}

[[gnu::noinline]] void empty_function(unsigned n) { benchmark::DoNotOptimize(n); }

void run_empty_function(benchmark::State& state) {
    unsigned n = 0;
    for (auto _ : state) {
        ++n;
        empty_function(n);
        benchmark::DoNotOptimize(n);
    }
}

void threads(const qvsdk_bench::registered_pair& pair) {
    for (benchmark::internal::Benchmark* b : {pair.ours, pair.peer}) b->Threads(1)->Threads(4)->Threads(16)->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    if (qvsl_log_initialize() != 0) return 1;
    threads(qvsdk_bench::register_pair(
        "log line sync", "qvsl_logger", [](benchmark::State& state) { run_ours(state, 0); }, "spdlog flush per line",
        [](benchmark::State& state) { run_spdlog(state, false); }));
    threads(qvsdk_bench::register_pair(
        "log line async", "qvsl_logger", [](benchmark::State& state) { run_ours(state, 1); }, "spdlog async",
        [](benchmark::State& state) { run_spdlog(state, true); }));
    // The same, in bursts of lines that fit spdlog's queue: what the caller pays, with neither writer in the way.
    const qvsdk_bench::registered_pair burst = qvsdk_bench::register_pair(
        "log line async burst", "qvsl_logger", [](benchmark::State& state) { run_ours(state, 1); }, "spdlog async",
        [](benchmark::State& state) { run_spdlog(state, true, kBurstQueue); });
    for (benchmark::internal::Benchmark* b : {burst.ours, burst.peer})
        b->Threads(1)->Threads(4)->Threads(16)->Iterations(kBurstLinesPerThread)->Repetitions(15)->UseRealTime();
    qvsdk_bench::register_pair("disabled log", "flag test", run_disabled_site, "empty function", run_empty_function);
    const int result = qvsdk_bench::run(argc, argv);
    (void)qvsl_log_shutdown();  // the end of the program
    return result;
}
