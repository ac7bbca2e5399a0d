// The envelope schemes against the raw cost of their parts on the same bytes:
// LibTomMath's modular exponentiation in the scheme's group (two for sealing:
// the ephemeral key and the shared secret; one for opening), TEA-OFB or
// AES-EAX over the data, and MD5 over what the digest covers. Key generation
// is against one exponentiation in its group. The peer's counters say where
// its time goes (share of each part).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <tomcrypt.h>

#include "bench_ratio.h"
#include "qcrypt.h"
#include "qcrypt_dh.h"
#include "qv_crypt1.h"
#include "qvsl_crypt.h"
#include "qvsl_memory.h"

namespace {

// One row of the table below. The name and version select the scheme in the qvsl_crypt calls,
// group is an index into qcrypt_dh_groups, and eax chooses which parts are timed, how the row is
// labelled and whether key generation is registered for it.
struct scheme {
    const char* name;
    uint32_t version;
    int group;
    bool eax;
};
// The lambdas in main keep references to these entries until the benchmarks run, so the table
// needs static storage. The last row shares group 0 with the first.
constexpr scheme kSchemes[] = {
    {"qv-crypt-4", 1, 0, false}, {"qv-crypt-4", 2, 1, false}, {"qv-crypt-4", 3, 2, false},
    {"qv-crypt-4", 4, 3, false}, {"qv-crypt-1", 0, 0, true},
};

struct keys {
    std::string public_text, private_text;
};

keys generate(const scheme& s) {
    char* public_text = nullptr;
    char* private_text = nullptr;
    if (qvsl_crypt_generate_keys(s.name, s.version, &public_text, &private_text) != 0) std::abort();
    // The texts are copied into strings before the library's buffers are freed, so the result owns
    // its memory and callers have nothing to release.
    keys k{public_text, private_text};
    qvsl_memory_free(public_text);
    qvsl_memory_free(private_text);
    return k;
}

std::vector<unsigned char> body(size_t size) {
    std::vector<unsigned char> data(size);
    // The literal has 20 characters, so i % 20 repeats it without its terminating NUL.
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>("<TITLE>Track</TITLE>"[i % 20]);
    return data;
}

void seal(benchmark::State& state, const scheme& s, size_t size) {
    // Keys and body are made before the loop, so the time covers the sealing call and the release
    // of its output.
    const keys k = generate(s);
    const auto data = body(size);
    for (auto _ : state) {
        void* out = nullptr;
        uint32_t out_size = 0;
        if (qvsl_crypt_encrypt(s.name, s.version, k.public_text.data(), static_cast<uint32_t>(k.public_text.size()),
                               data.data(), static_cast<uint32_t>(size), &out, &out_size) != 0)
            state.SkipWithError("seal failed");
        qvsl_memory_free(out);
    }
}

void open(benchmark::State& state, const scheme& s, size_t size) {
    const keys k = generate(s);
    const auto data = body(size);
    void* envelope = nullptr;
    uint32_t envelope_size = 0;
    // One envelope is sealed up front and opened by each iteration. Without it there is nothing to
    // time, so a failure ends the process.
    if (qvsl_crypt_encrypt(s.name, s.version, k.public_text.data(), static_cast<uint32_t>(k.public_text.size()),
                           data.data(), static_cast<uint32_t>(size), &envelope, &envelope_size) != 0)
        std::abort();
    for (auto _ : state) {
        void* out = nullptr;
        uint32_t out_size = 0;
        if (qvsl_crypt_decrypt(s.name, s.version, k.private_text.data(), static_cast<uint32_t>(k.private_text.size()),
                               envelope, envelope_size, &out, &out_size) != 0)
            state.SkipWithError("open failed");
        qvsl_memory_free(out);
    }
    // The loop reads the envelope on each pass, so it can be released here at the earliest.
    qvsl_memory_free(envelope);
}

// The group's numbers and a private exponent of its size, made once.
struct group_numbers {
    mp_int g{}, p{}, x{}, y{}, result{};
    // The exponent is size bytes of 0x5A. The top byte is 01011010 in binary, so x has 8 * size -
    // 1 bits, close to the full length, and the work is the same on each run. y = g^x mod p then
    // serves as the base for the timed step.
    explicit group_numbers(int group) {
        const int size = qcrypt_dh_groups[group].size;
        std::vector<unsigned char> secret(static_cast<size_t>(size), 0x5A);
        // The order matters: the numbers must be initialised before they are read, and g, p and x
        // must be read before y is computed. The || chain stops at the first failure, and the
        // nullptr ends the variable argument list.
        if (mp_init_multi(&g, &p, &x, &y, &result, nullptr) != MP_OKAY ||
            mp_read_radix(&g, qcrypt_dh_groups[group].base, 64) != MP_OKAY ||
            mp_read_radix(&p, qcrypt_dh_groups[group].prime, 64) != MP_OKAY ||
            mp_from_ubin(&x, secret.data(), secret.size()) != MP_OKAY || mp_exptmod(&g, &x, &p, &y) != MP_OKAY)
            std::abort();
    }
    ~group_numbers() { mp_clear_multi(&g, &p, &x, &y, &result, nullptr); }
    // Raises y, a residue of the group like a peer's public value, to the fixed x. The result is
    // overwritten by each call, so repeated calls do the same work.
    void exponentiate() {
        if (mp_exptmod(&y, &x, &p, &result) != MP_OKAY) std::abort();
    }
};

using clock_type = std::chrono::steady_clock;
// Seconds since start, on the steady clock, so a change of the system time cannot distort a part's
// share.
double since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

// The parts of one seal (exponentiations 2) or open (1).
void parts(benchmark::State& state, const scheme& s, size_t size, int exponentiations) {
    group_numbers numbers(s.group);
    const auto data = body(size);
    // The 16 bytes after the ciphertext take the EAX tag or the MD5 digest. For 1024 bytes of data
    // the buffer has 1040, and the tag or digest starts at offset 1024.
    std::vector<unsigned char> out(size + 16);
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const int aes = qv_crypt1_cipher_index();
    // Seconds summed over all iterations. They are used as shares of their total, so the number of
    // iterations cancels out.
    double modexp = 0, cipher = 0, digest = 0;
    for (auto _ : state) {
        auto start = clock_type::now();
        for (int i = 0; i < exponentiations; ++i) numbers.exponentiate();
        modexp += since(start);
        start = clock_type::now();
        if (s.eax) {
            // LibTomCrypt reads this as the room for the tag and writes back the length used, so
            // it is set afresh for each call.
            unsigned long tag_size = 16;
            if (eax_encrypt_authenticate_memory(aes, key, 16, key, 16, nullptr, 0, data.data(), size, out.data(),
                                                out.data() + size, &tag_size) != CRYPT_OK)
                std::abort();
            // EAX encrypts and authenticates in one call, so its whole cost is booked as cipher
            // and digest stays 0.
            cipher += since(start);
        } else {
            ofb_tea(key, key, data.data(), static_cast<uint32_t>(size), out.data());
            cipher += since(start);
            // The clock restarts so that TEA and MD5 are booked apart. The digest must follow the
            // cipher because it also reads the ciphertext: key, data, ciphertext and key again
            // make 2080 bytes for a body of 1024.
            start = clock_type::now();
            hash_state md;
            (void)md5_init(&md);  // MD5 over memory cannot fail
            (void)md5_process(&md, key, 16);
            (void)md5_process(&md, data.data(), size);
            (void)md5_process(&md, out.data(), size);
            (void)md5_process(&md, key, 16);
            (void)md5_done(&md, out.data() + size);
            digest += since(start);
        }
        // The secret's own digest, as the encrypted-key packet takes it.
        benchmark::DoNotOptimize(out.data());
    }
    const double total = modexp + cipher + digest;
    // Guards the divisions when nothing was timed. Sums of 3, 1 and 1 ms, for example, are
    // reported as 60, 20 and 20 percent.
    if (total > 0) {
        state.counters["modexp%"] = 100 * modexp / total;
        state.counters[s.eax ? "eax%" : "tea%"] = 100 * cipher / total;
        if (!s.eax) state.counters["md5%"] = 100 * digest / total;
    }
}

void generate_keys(benchmark::State& state, const scheme& s) {
    for (auto _ : state) {
        char* public_text = nullptr;
        char* private_text = nullptr;
        if (qvsl_crypt_generate_keys(s.name, s.version, &public_text, &private_text) != 0)
            state.SkipWithError("generation failed");
        qvsl_memory_free(public_text);
        qvsl_memory_free(private_text);
    }
}

void one_exponentiation(benchmark::State& state, int group) {
    // Group setup, with its own exponentiation for y, stays outside the loop, so one iteration is
    // exactly one modular exponentiation.
    group_numbers numbers(group);
    for (auto _ : state) numbers.exponentiate();
}

std::string label(const scheme& s) {
    // Gives "qv-crypt-4-v1" to "qv-crypt-4-v4", and plain "qv-crypt-1" for the EAX row. The
    // version is needed to tell the first four apart, as they share a name.
    return std::string(s.name) + (s.eax ? "" : "-v" + std::to_string(s.version));
}

}  // namespace

int main(int argc, char** argv) {
    if (qvsl_crypt_initialize() != 0) return 1;
    // s refers to an entry of kSchemes, so the lambdas may hold it by reference. size is a loop
    // variable and has to be copied.
    for (const scheme& s : kSchemes) {
        for (size_t size : {size_t{1024}, size_t{100 * 1024}}) {
            const std::string suffix = label(s) + "/" + std::to_string(size);
            qvsdk_bench::register_pair(
                "seal/" + suffix, "ours", [&s, size](benchmark::State& st) { seal(st, s, size); }, "parts",
                [&s, size](benchmark::State& st) { parts(st, s, size, 2); });
            qvsdk_bench::register_pair(
                "open/" + suffix, "ours", [&s, size](benchmark::State& st) { open(st, s, size); }, "parts",
                [&s, size](benchmark::State& st) { parts(st, s, size, 1); });
        }
        // The benchmark name holds just the group's name. The EAX row uses group 0, which version
        // 1 has already registered, so it is left out to avoid a second entry of the same name.
        if (!s.eax)
            qvsdk_bench::register_pair(
                std::string("keys/") + qcrypt_dh_groups[s.group].name, "ours",
                [&s](benchmark::State& st) { generate_keys(st, s); }, "modexp",
                [&s](benchmark::State& st) { one_exponentiation(st, s.group); });
    }
    // The result is kept so that shutdown comes after the last benchmark and does not change the
    // exit code.
    const int result = qvsdk_bench::run(argc, argv);
    (void)qvsl_crypt_shutdown();  // the process ends here
    return result;
}
