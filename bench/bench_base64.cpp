// Base64 encode and decode against OpenSSL's EVP_EncodeBlock and
// EVP_DecodeBlock on 1 KB and 1 MB. Ours allocates its output on every call;
// OpenSSL's writes into a buffer the caller made beforehand.
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "bench_ratio.h"
#include "qvsl_base64.h"

namespace {

// Byte k is (k * 131 + 7) mod 256: 7, 138, 13 and so on. As 131 is odd, the sequence takes 256
// distinct values before it repeats, and it is the same on each run.
std::vector<unsigned char> input(size_t size) {
    std::vector<unsigned char> data(size);
    for (size_t k = 0; k < size; ++k) data[k] = static_cast<unsigned char>(k * 131 + 7);
    return data;
}

std::string encoded(const std::vector<unsigned char>& data) {
    // Each started group of 3 bytes becomes 4 characters, and the 1 is for the NUL that
    // EVP_EncodeBlock appends. 1024 bytes make 342 groups, so 1368 characters and a buffer of
    // 1369.
    std::string text(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data.data(),
                                       static_cast<int>(data.size()));
    // The returned length leaves out the NUL, so this cuts it off. Otherwise it would be passed to
    // both decoders as part of the text.
    text.resize(static_cast<size_t>(length));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    for (const size_t size : {size_t{1} << 10, size_t{1} << 20}) {
        // The lambdas below take data and text by value, because these locals are gone by the time
        // run() is called after the loop.
        const auto data = input(size);
        const std::string text = encoded(data);
        const std::string suffix = "/" + std::to_string(size);

        qvsdk_bench::register_pair(
            "base64_encode" + suffix, "qvsl_base64_encode_standard",
            [data](benchmark::State& state) {
                for (auto _ : state) {
                    char* out = nullptr;
                    uint32_t length = 0;
                    if (qvsdk_bench::failed(state,
                                            qvsl_base64_encode_standard(data.data(), static_cast<uint32_t>(data.size()),
                                                                        &out, &length, 1),
                                            "qvsl_base64_encode_standard"))
                        break;
                    benchmark::DoNotOptimize(out);
                    // The free is inside the timed loop, so our figure includes releasing the
                    // output as well as making it.
                    qvsl_base64_free(out);
                }
                // Both encoders count raw input bytes, not characters written, so their rates can
                // be compared directly.
                state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
            },
            "EVP_EncodeBlock",
            [data](benchmark::State& state) {
                // Sized as in encoded() and reused by each iteration, so the peer's loop times the
                // encoding without an allocation.
                std::vector<unsigned char> out(4 * ((data.size() + 2) / 3) + 1);
                for (auto _ : state) {
                    EVP_EncodeBlock(out.data(), data.data(), static_cast<int>(data.size()));
                    benchmark::DoNotOptimize(out.data());
                }
                state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
            });

        qvsdk_bench::register_pair(
            "base64_decode" + suffix, "qvsl_base64_decode_standard",
            [text, size](benchmark::State& state) {
                for (auto _ : state) {
                    uint8_t* out = nullptr;
                    uint32_t out_size = 0;
                    if (qvsdk_bench::failed(state,
                                            qvsl_base64_decode_standard(text.data(), static_cast<uint32_t>(text.size()),
                                                                        &out, &out_size, 0),
                                            "qvsl_base64_decode_standard"))
                        break;
                    benchmark::DoNotOptimize(out);
                    qvsl_base64_free(out);
                }
                // Decoding counts the decoded bytes, as encoding does: 1024 for a text of 1368
                // characters.
                state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
            },
            "EVP_DecodeBlock",
            [text, size](benchmark::State& state) {
                // EVP_DecodeBlock writes 3 bytes for each 4 characters and turns padding into zero
                // bytes. 1368 characters give 1026 bytes, 2 more than the original 1024, and the
                // buffer holds 1029.
                std::vector<unsigned char> out(text.size() / 4 * 3 + 3);
                for (auto _ : state) {
                    EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                    static_cast<int>(text.size()));
                    benchmark::DoNotOptimize(out.data());
                }
                state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
            });
    }
    return qvsdk_bench::run(argc, argv);
}
