// Lines per second into a synchronous and an asynchronous logger, against
// buffered C stdio writing the same formatted lines (level name, thread id,
// message, CR LF) to a file of its own.
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "bench_ratio.h"
#include "qvsl_logger.h"
#include "qvsl_thread.h"

namespace {

constexpr uint32_t kPackage = 5;
constexpr uint32_t kFilter = QVSL_LOG_LEVEL_INFO | QVSL_LOG_OPTION_LEVEL | QVSL_LOG_OPTION_THREAD | QVSL_LOG_OPTION_CRLF;

std::string bench_path(const char* name) { return "/tmp/qvsdk_bench_" + std::to_string(getpid()) + "_" + name; }

void write_line(qvsl_logger* logger, const char* format, ...) {
    va_list args;
    va_start(args, format);
    qvsl_log_write(logger, kPackage, QVSL_LOG_LEVEL_INFO, 0, nullptr, format, args);
    va_end(args);
}

void run_logger(benchmark::State& state, uint8_t asynchronous) {
    const std::string path = bench_path(asynchronous ? "async.log" : "sync.log");
    qvsl_logger* logger = nullptr;
    if (qvsl_log_open(&logger, path.c_str(), 0, 0, asynchronous, nullptr) != 0) {
        state.SkipWithError("qvsl_log_open failed");
        return;
    }
    qvsl_log_filter_set(logger, kPackage, kFilter);
    unsigned n = 0;
    for (auto _ : state) {
        ++n;
        write_line(logger, "request %u took %u us for %s", n, n * 7u, "album toc lookup");
    }
    qvsl_log_drain();  // every line reaches the file inside the measurement
    qvsl_log_close(logger);
    qvsl_log_drain();
    std::remove(path.c_str());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void run_stdio(benchmark::State& state) {
    const std::string path = bench_path("stdio.log");
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        state.SkipWithError("fopen failed");
        return;
    }
    uint32_t thread_id = 0;
    qvsl_thread_get_id(nullptr, &thread_id);
    unsigned n = 0;
    for (auto _ : state) {
        ++n;
        std::fprintf(file, "INFO     \t0x%.8lX\trequest %u took %u us for %s\r\n", static_cast<unsigned long>(thread_id),
                     n, n * 7u, "album toc lookup");
    }
    std::fflush(file);
    std::fclose(file);
    std::remove(path.c_str());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

}  // namespace

int main(int argc, char** argv) {
    if (qvsl_log_initialize() != 0) return 1;
    qvsdk_bench::register_pair(
        "log line", "qvsl_logger sync", [](benchmark::State& state) { run_logger(state, 0); }, "stdio fprintf",
        run_stdio);
    qvsdk_bench::register_pair(
        "log line", "qvsl_logger async", [](benchmark::State& state) { run_logger(state, 1); }, "stdio fprintf",
        run_stdio);
    const int result = qvsdk_bench::run(argc, argv);
    qvsl_log_shutdown();
    return result;
}
