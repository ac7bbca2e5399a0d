// The data-encode envelope, compressed and encrypted (flags 3), against the
// raw zlib call that does most of its work (compress2 at level 1, uncompress),
// on the same response-like XML. The ratio shows what the envelope, its two
// MD5 checks and the keyed stream add.
#include <cstdlib>
#include <string>

#include "bench_ratio.h"
#include "bench_response_xml.h"
#include "bench_zlib_peer.h"
#include "qvsl_dataencode.h"

namespace {

constexpr uint8_t kKey[16] = {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe,
                              0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01};
// The envelope that decode reads and the ones that encode makes use the same flags and key, so
// both directions measure the same format.
constexpr uint8_t kFlags = QVSL_DATAENCODE_FLAG_ENCRYPTED | QVSL_DATAENCODE_FLAG_COMPRESSED;


}  // namespace

int main(int argc, char** argv) {
    // Comes before the loop because the loop already encodes an envelope for each size while
    // registering.
    if (qvsl_dataencode_initialize() != 0) return 1;
    for (const size_t size : qvsdk_bench::response_sizes()) {
        const auto plain = qvsdk_bench::response_xml(size);
        void* envelope = nullptr;
        uint32_t envelope_size = 0;
        if (qvsl_dataencode_encode(plain.data(), uint32_t(size), &envelope, &envelope_size, kFlags, kKey, 16) != 0)
            return 1;
        // Copied into a vector so that the library's buffer can be freed at once and the decode
        // lambda can own its input by value.
        const std::vector<uint8_t> sealed(static_cast<uint8_t*>(envelope),
                                          static_cast<uint8_t*>(envelope) + envelope_size);
        qvsl_dataencode_free(envelope);
        // compressBound gives the largest size the output can have. compress2 takes zlib_size as
        // the room available and sets it to the length written, which is why the vector is shrunk
        // to it afterwards.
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
                // Counts plain bytes, not the size of the envelope, so the rate does not depend on
                // how well the data compressed.
                qvsdk_bench::set_bytes(state, size);
            },
            "zlib compress2", qvsdk_bench::zlib_compress(plain));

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
                // Again the plain size, here the decoder's output, so encode and decode rates
                // share one unit.
                qvsdk_bench::set_bytes(state, size);
            },
            "zlib uncompress", qvsdk_bench::zlib_uncompress(deflated, size));
    }
    const int result = qvsdk_bench::run(argc, argv);
    // Shutdown runs after the benchmarks. If it fails the exit code is 1 even when they succeeded;
    // otherwise their own result is returned.
    return qvsl_dataencode_shutdown() == 0 ? result : 1;
}
