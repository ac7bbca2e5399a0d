// The data-encode envelope, compressed and encrypted (flags 3), against the
// raw zlib call that does most of its work (compress2 at level 1, uncompress),
// on the same response-like XML. The ratio shows what the envelope, its two
// MD5 checks and the keyed stream add.
#include <zlib.h>

#include <cstdlib>
#include <string>

#include "bench_ratio.h"
#include "bench_response_xml.h"
#include "qvsl_dataencode.h"

namespace {

constexpr uint8_t kKey[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                              0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01};
constexpr uint8_t kFlags = QVSL_DATAENCODE_FLAG_ENCRYPTED | QVSL_DATAENCODE_FLAG_COMPRESSED;

void set_bytes(benchmark::State& state, size_t size) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

}  // namespace

int main(int argc, char** argv) {
    if (qvsl_dataencode_initialize() != 0) return 1;
    for (const size_t size : qvsdk_bench::response_sizes()) {
        const auto plain = qvsdk_bench::response_xml(size);
        void* envelope = nullptr;
        uint32_t envelope_size = 0;
        if (qvsl_dataencode_encode(plain.data(), uint32_t(size), &envelope, &envelope_size, kFlags, kKey, 16) != 0)
            return 1;
        const std::vector<uint8_t> sealed(static_cast<uint8_t*>(envelope),
                                          static_cast<uint8_t*>(envelope) + envelope_size);
        qvsl_dataencode_free(envelope);
        uLongf zlib_size = compressBound(uLong(size));
        std::vector<uint8_t> deflated(zlib_size);
        if (compress2(deflated.data(), &zlib_size, plain.data(), uLong(size), 1) != Z_OK) return 1;
        deflated.resize(zlib_size);
        const std::string suffix = "/" + std::to_string(size);

        qvsdk_bench::register_pair(
            "encode" + suffix, "dataencode flags 3",
            [plain, size](benchmark::State& state) {
                for (auto _ : state) {
                    void* out = nullptr;
                    uint32_t out_size = 0;
                    if (qvsl_dataencode_encode(plain.data(), uint32_t(size), &out, &out_size, kFlags, kKey, 16) != 0)
                        state.SkipWithError("encode failed");
                    benchmark::DoNotOptimize(out);
                    qvsl_dataencode_free(out);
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
            "decode" + suffix, "dataencode flags 3",
            [sealed, size](benchmark::State& state) {
                for (auto _ : state) {
                    void* out = nullptr;
                    uint32_t out_size = 0;
                    if (qvsl_dataencode_decode(sealed.data(), uint32_t(sealed.size()), &out, &out_size, kKey, 16) != 0)
                        state.SkipWithError("decode failed");
                    benchmark::DoNotOptimize(out);
                    qvsl_dataencode_free(out);
                }
                set_bytes(state, size);
            },
            "zlib uncompress",
            [deflated, size](benchmark::State& state) {
                for (auto _ : state) {
                    uLongf out_size = uLong(size);
                    auto* out = static_cast<Bytef*>(std::malloc(size + 1));
                    if (uncompress(out, &out_size, deflated.data(), uLong(deflated.size())) != Z_OK)
                        state.SkipWithError("uncompress failed");
                    benchmark::DoNotOptimize(out);
                    std::free(out);
                }
                set_bytes(state, size);
            });
    }
    const int result = qvsdk_bench::run(argc, argv);
    qvsl_dataencode_shutdown();
    return result;
}
