// qv-zip against raw zlib on the same response-like XML: compress2 at level 1
// and uncompress into a fresh buffer each time, as qv-zip makes its own.
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_ratio.h"
#include "bench_response_xml.h"
#include "bench_zlib_peer.h"
#include "qvsl_compression.h"
#include "qvsl_memory.h"

int main(int argc, char** argv) {
    if (qvsl_compression_initialize() != 0) return 1;
    // Two pairs are registered per size, and nothing is timed until run is called below. The
    // closures therefore hold copies of their input.
    for (const size_t size : qvsdk_bench::response_sizes()) {
        const auto plain = qvsdk_bench::response_xml(size);
        void* zip = nullptr;
        uint32_t zip_size = 0;
        // Compressed once, outside the timing, to serve as the input of both decompress
        // benchmarks.
        if (qvsl_compression_compress("qv-zip", plain.data(), uint32_t(size), &zip, &zip_size) != 0) return 1;
        // The vector takes a copy, so the package's block can be freed at once and the closures do
        // not depend on it.
        const std::vector<uint8_t> buffer(static_cast<uint8_t*>(zip), static_cast<uint8_t*>(zip) + zip_size);
        qvsl_memory_free(zip);
        const std::string suffix = "/" + std::to_string(size);

        qvsdk_bench::register_pair(
            "compress" + suffix, "qv-zip",
            [plain, size](benchmark::State& state) {
                for (auto _ : state) {
                    void* out = nullptr;
                    uint32_t out_size = 0;
                    if (qvsl_compression_compress("qv-zip", plain.data(), uint32_t(size), &out, &out_size) != 0)
                        state.SkipWithError("compress failed");
                    benchmark::DoNotOptimize(out);
                    // Each call returns a new block, so it is freed within the iteration, and the
                    // timing includes that.
                    qvsl_memory_free(out);
                }
                qvsdk_bench::set_bytes(state, size);
            },
            "zlib compress2", qvsdk_bench::zlib_compress(plain));

        // Both sides inflate the same compressed data; zlib gets it from the ninth byte on, since
        // it cannot read the header.
        qvsdk_bench::register_pair(
            "decompress" + suffix, "qv-zip",
            [buffer, size](benchmark::State& state) {
                for (auto _ : state) {
                    void* out = nullptr;
                    uint32_t out_size = 0;
                    if (qvsl_compression_decompress("qv-zip", buffer.data(), uint32_t(buffer.size()), &out,
                                                    &out_size) != 0)
                        state.SkipWithError("decompress failed");
                    benchmark::DoNotOptimize(out);
                    qvsl_memory_free(out);
                }
                // Counts the plain size, not the compressed one, so the rates of both directions
                // share one base.
                qvsdk_bench::set_bytes(state, size);
            },
            "zlib uncompress",  // the zlib stream after the eight-digit header
            qvsdk_bench::zlib_uncompress(std::vector<uint8_t>(buffer.begin() + 8, buffer.end()), size));
    }
    const int result = qvsdk_bench::run(argc, argv);
    // A failed shutdown turns the exit code into 1, whatever the benchmarks returned.
    return qvsl_compression_shutdown() == 0 ? result : 1;
}
