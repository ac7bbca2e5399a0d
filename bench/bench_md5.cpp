// MD5 against OpenSSL's MD5 on 1 KB and 1 MB.
#include <string>
#include <vector>

#define OPENSSL_SUPPRESS_DEPRECATED  // the low-level MD5 calls are the fair peer
#include <openssl/md5.h>

#include "bench_ratio.h"
#include "qvsl_md5.h"

namespace {

// Byte k holds the low eight bits of k * 131 + 7, so the data is the same in each run: bytes 0, 1
// and 2 are 7, 138 and 13 (269 - 256).
std::vector<unsigned char> input(size_t size) {
    std::vector<unsigned char> data(size);
    for (size_t k = 0; k < size; ++k) data[k] = static_cast<unsigned char>(k * 131 + 7);
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    for (const size_t size : {size_t{1} << 10, size_t{1} << 20}) {
        const auto data = input(size);
        const std::string name = "md5/" + std::to_string(size);
        // Both lambdas capture their own copy of data, because the benchmarks are run by run() at
        // the end of main, when this loop's local vector is gone.
        qvsdk_bench::register_pair(
            name, "qvsl_md5",
            [data](benchmark::State& state) {
                qvsl_md5_context context;
                for (auto _ : state) {
                    // One context serves all iterations, so this init is what starts a fresh
                    // digest each time. A step runs only if the one before it succeeded, which
                    // leaves the first error in code for the check below.
                    qvsl_error_code code = qvsl_md5_init(&context);
                    if (code == QVSL_SUCCESS) code = qvsl_md5_update(&context, data.data(), data.size());
                    if (code == QVSL_SUCCESS) code = qvsl_md5_final(&context);
                    if (qvsdk_bench::failed(state, code, "qvsl_md5")) break;
                    benchmark::DoNotOptimize(context.digest);
                }
                state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
            },
            "openssl MD5",
            [data](benchmark::State& state) {
                MD5_CTX context;
                unsigned char digest[MD5_DIGEST_LENGTH];
                for (auto _ : state) {
                    MD5_Init(&context);
                    MD5_Update(&context, data.data(), data.size());
                    MD5_Final(digest, &context);
                    benchmark::DoNotOptimize(digest);
                }
                state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
            });
    }
    return qvsdk_bench::run(argc, argv);
}
