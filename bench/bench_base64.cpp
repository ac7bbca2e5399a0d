// Base64 encode and decode against OpenSSL's EVP_EncodeBlock and
// EVP_DecodeBlock on 1 KB and 1 MB. Ours allocates its output on every call,
// OpenSSL's writes into a buffer the caller made beforehand.
#include <string>
#include <vector>

#include <openssl/evp.h>

#include "bench_ratio.h"
#include "qvsl_base64.h"

namespace {

std::vector<unsigned char> input(size_t size) {
    std::vector<unsigned char> data(size);
    for (size_t k = 0; k < size; ++k) data[k] = static_cast<unsigned char>(k * 131 + 7);
    return data;
}

std::string encoded_input(size_t size) {
    const auto data = input(size);
    std::string text(4 * ((size + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data.data(), static_cast<int>(size));
    text.resize(static_cast<size_t>(length));
    return text;
}

void qvsl_base64_encode(benchmark::State& state) {
    const auto data = input(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        char* text = nullptr;
        uint32_t length = 0;
        qvsl_base64_encode_standard(data.data(), static_cast<uint32_t>(data.size()), &text, &length, 1);
        benchmark::DoNotOptimize(text);
        qvsl_base64_free(text);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void openssl_base64_encode(benchmark::State& state) {
    const auto data = input(static_cast<size_t>(state.range(0)));
    std::vector<unsigned char> text(4 * ((data.size() + 2) / 3) + 1);
    for (auto _ : state) {
        EVP_EncodeBlock(text.data(), data.data(), static_cast<int>(data.size()));
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void qvsl_base64_decode(benchmark::State& state) {
    const std::string text = encoded_input(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        uint8_t* data = nullptr;
        uint32_t size = 0;
        qvsl_base64_decode_standard(text.data(), static_cast<uint32_t>(text.size()), &data, &size, 0);
        benchmark::DoNotOptimize(data);
        qvsl_base64_free(data);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void openssl_base64_decode(benchmark::State& state) {
    const std::string text = encoded_input(static_cast<size_t>(state.range(0)));
    std::vector<unsigned char> data(text.size() / 4 * 3 + 3);
    for (auto _ : state) {
        EVP_DecodeBlock(data.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

BENCHMARK(qvsl_base64_encode)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(openssl_base64_encode)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(qvsl_base64_decode)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(openssl_base64_decode)->Arg(1 << 10)->Arg(1 << 20);

}  // namespace

int main(int argc, char** argv) {
    for (const char* op : {"encode", "decode"})
        for (const char* size : {"1024", "1048576"})
            qvsl_bench::compare(std::string("qvsl_base64_") + op + "/" + size,
                                std::string("openssl_base64_") + op + "/" + size);
    return qvsl_bench::run(argc, argv);
}
