// Raw zlib as the peer of the packages built on it: compress2 at level 1 and
// uncompress into a fresh buffer each time, as our operations make their own.
#ifndef QVSDK_BENCH_ZLIB_PEER_H
#define QVSDK_BENCH_ZLIB_PEER_H

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

namespace qvsdk_bench {

inline void set_bytes(benchmark::State& state, size_t size) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// Deflates `plain` at level 1 on every iteration.
inline auto zlib_compress(std::vector<uint8_t> plain) {
    return [plain = std::move(plain)](benchmark::State& state) {
        for (auto _ : state) {
            uLongf out_size = compressBound(uLong(plain.size()));
            auto* out = static_cast<Bytef*>(std::malloc(out_size));
            if (compress2(out, &out_size, plain.data(), uLong(plain.size()), 1) != Z_OK)
                state.SkipWithError("compress2 failed");
            benchmark::DoNotOptimize(out);
            std::free(out);
        }
        set_bytes(state, plain.size());
    };
}

// Inflates the zlib stream `deflated` back to its `size` bytes on every iteration.
inline auto zlib_uncompress(std::vector<uint8_t> deflated, size_t size) {
    return [deflated = std::move(deflated), size](benchmark::State& state) {
        for (auto _ : state) {
            uLongf out_size = uLong(size);
            auto* out = static_cast<Bytef*>(std::malloc(size + 1));
            if (uncompress(out, &out_size, deflated.data(), uLong(deflated.size())) != Z_OK)
                state.SkipWithError("uncompress failed");
            benchmark::DoNotOptimize(out);
            std::free(out);
        }
        set_bytes(state, size);
    };
}

}  // namespace qvsdk_bench

#endif
