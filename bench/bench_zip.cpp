// qv-zip against raw zlib on the same response-like XML: compress2 at level 1
// and uncompress into a fresh buffer each time, as qv-zip makes its own.
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_ratio.h"
#include "bench_response_xml.h"
#include "qvsl_compression.h"
#include "qvsl_memory.h"

namespace {

void set_bytes(benchmark::State& state, size_t size) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

}  // namespace

int main(int argc, char** argv) {
    if (qvsl_compression_initialize() != 0) return 1;
    for (const size_t size : qvsdk_bench::response_sizes()) {
        const auto plain = qvsdk_bench::response_xml(size);
        void* zip = nullptr;
        uint32_t zip_size = 0;
        if (qvsl_compression_compress("qv-zip", plain.data(), uint32_t(size), &zip, &zip_size) != 0) return 1;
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
                    qvsl_memory_free(out);
                }
                set_bytes(state, size);
            },
            "zlib compress2",
            [plain, size](benchmark::State& state) {
                for (auto _ : state) {
                    uLongf out_size = compressBound(uLong(size));
                    auto* out = static_cast<Bytef*>(std::malloc(out_size));
                    if (compress2(out, &out_size, plain.data(), uLong(size), 1) != Z_OK)
                        state.SkipWithError("compress2 failed");
                    benchmark::DoNotOptimize(out);
                    std::free(out);
                }
                set_bytes(state, size);
            });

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
                set_bytes(state, size);
            },
            "zlib uncompress",
            [buffer, size](benchmark::State& state) {
                for (auto _ : state) {
                    uLongf out_size = uLong(size);
                    auto* out = static_cast<Bytef*>(std::malloc(size + 1));
                    if (uncompress(out, &out_size, buffer.data() + 8, uLong(buffer.size() - 8)) != Z_OK)
                        state.SkipWithError("uncompress failed");
                    benchmark::DoNotOptimize(out);
                    std::free(out);
                }
                set_bytes(state, size);
            });
    }
    const int result = qvsdk_bench::run(argc, argv);
    qvsl_compression_shutdown();
    return result;
}
