// Lines through the logging export against the same lines written straight
// to the support runtime's loggers: one and three files, 1 to 16 threads.
// Both write synchronously, so the ratio is the export layer's own cost
// (its checks and the fan-out over its snapshot of the open files).
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "qvsl_logger.h"
#include "qvsdk/qvsdk_sdkmanager.h"
#include "sdkmgr_api_logging.h"

namespace {

constexpr uint32_t kPackage = 230;
// The peer's filter takes this whole word. The export gets the level as an argument of its own and
// just the top byte of this word as options.
constexpr uint32_t kWord = QVSL_LOG_LEVEL_INFO | QVSL_LOG_OPTION_LEVEL | QVSL_LOG_OPTION_THREAD | QVSL_LOG_OPTION_CRLF;
constexpr char kLabel[] = "album toc lookup";

// The process id keeps concurrent runs apart, and kind keeps the two sides apart. Process 4242
// with "export" and 2 gives /tmp/qvsdk_bench_frame_4242_export2.log.
std::string bench_path(const char* kind, int n) {
    return "/tmp/qvsdk_bench_frame_" + std::to_string(getpid()) + "_" + kind + std::to_string(n) + ".log";
}

std::vector<qvsl_logger*> g_loggers;  // the peer's, opened by thread 0

void check(qvsl_error_code code) {
    if (code != 0) {
        std::fprintf(stderr, "bench_frame_logging: 0x%08X\n", code);
        std::abort();
    }
}

void export_write(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    // All threads run this function, and thread 0 does the setup. Google Benchmark holds the
    // threads at the start of the timed loop until each has arrived, so the files are open before
    // the first line is written.
    if (state.thread_index() == 0) {
        _sdkmgr_logging_set_async(0);
        check(qvsdk_sdkmanager_initialize(nullptr));
        for (int f = 0; f < files; ++f)
            check(qvsdk_sdkmanager_logging_enable(bench_path("export", f).c_str(), kPackage, QVSL_LOG_LEVEL_INFO,
                                                  kWord & 0xFF000000u, 0, 0));
    }
    // Each thread counts its own lines, so no shared counter adds contention to the measurement.
    uint32_t n = 0;
    for (auto _ : state) {
        check(qvsdk_sdkmanager_logging_write(__LINE__, "bench", kPackage, QVSL_LOG_LEVEL_INFO, "%s %u bytes", kLabel,
                                             ++n));
    }
    state.SetItemsProcessed(state.iterations());
    // The threads also wait for each other at the end of the loop, so none is still writing when
    // thread 0 shuts down and deletes the files.
    if (state.thread_index() == 0) {
        check(qvsdk_sdkmanager_shutdown());
        for (int f = 0; f < files; ++f) std::remove(bench_path("export", f).c_str());
    }
}

// qvsl_log_write takes a va_list, so this wrapper turns a variable argument list into one for each
// call.
qvsl_error_code direct(qvsl_logger* logger, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const qvsl_error_code code = qvsl_log_write(logger, kPackage, QVSL_LOG_LEVEL_INFO, __LINE__, "bench", format, args);
    va_end(args);
    return code;
}

void logger_write(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    if (state.thread_index() == 0) {
        check(qvsdk_sdkmanager_initialize(nullptr));
        // The vector gets its final size before the addresses of its elements are passed to
        // qvsl_log_open. It also replaces the closed loggers left by a previous run.
        g_loggers.assign(static_cast<size_t>(files), nullptr);
        for (int f = 0; f < files; ++f) {
            check(qvsl_log_open(&g_loggers[f], bench_path("direct", f).c_str(), 0, 0, 0, "QVSDK 1.9.3"));
            check(qvsl_log_filter_set(g_loggers[f], kPackage, kWord));
        }
    }
    uint32_t n = 0;
    for (auto _ : state) {
        ++n;
        // Does the fan-out by hand. With 3 files an iteration writes 3 lines but counts as one
        // item, just as one export call does.
        for (qvsl_logger* logger : g_loggers) check(direct(logger, "%s %u bytes", kLabel, n));
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        for (qvsl_logger* logger : g_loggers) check(qvsl_log_close(logger));
        check(qvsdk_sdkmanager_shutdown());
        for (int f = 0; f < files; ++f) std::remove(bench_path("direct", f).c_str());
    }
}

}  // namespace

int main(int argc, char** argv) {
    auto pair = qvsdk_bench::register_pair("LogLine", "export", export_write, "logger", logger_write);
    // Two file counts and three thread counts make six runs per side. Wall time is used because
    // the threads' CPU time would hide time spent waiting.
    for (auto* b : {pair.ours, pair.peer})
        b->ArgName("files")->Arg(1)->Arg(3)->Threads(1)->Threads(4)->Threads(16)->UseRealTime()->MinTime(0.3);
    return qvsdk_bench::run(argc, argv);
}
