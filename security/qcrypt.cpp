#include "qcrypt.h"

#include <array>
#include <atomic>
#include <cstring>

#include "platform/qvsl_platform.h"

namespace {

[[maybe_unused]] constexpr char kModule[] = "qcrypt";

// ---- TEA -----------------------------------------------------------------------

constexpr uint32_t kTeaDelta = 0x9E3779B9u;
constexpr int kTeaCycles = 32;
constexpr size_t kTeaBlock = 8;
constexpr size_t kOfbRegister = 16;

inline uint32_t load_le32(const unsigned char* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline void store_le32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

struct tea_key {
    uint32_t k0, k1, k2, k3;
};

inline tea_key load_key(const unsigned char* key) {
    return {load_le32(key), load_le32(key + 4), load_le32(key + 8), load_le32(key + 12)};
}

inline void tea_cycles(uint32_t& y, uint32_t& z, const tea_key& k) {
    uint32_t sum = 0;
    for (int i = 0; i < kTeaCycles; ++i) {
        sum += kTeaDelta;
        y += ((z << 4) + k.k0) ^ (z + sum) ^ ((z >> 5) + k.k1);
        z += ((y << 4) + k.k2) ^ (y + sum) ^ ((y >> 5) + k.k3);
    }
}

// ---- The generator -----------------------------------------------------------------

int platform_source(void* buffer, size_t size) { return qvsl::platform::random_bytes(buffer, size) ? 1 : 0; }

// The kernel's pool needs nothing from us, so ready, done and import have
// nothing to do and there is no state to export.
int prng_ready(prng_state*) { return CRYPT_OK; }
int prng_done(prng_state*) { return CRYPT_OK; }
int prng_export(unsigned char*, unsigned long* outlen, prng_state*) {
    if (outlen == nullptr) return CRYPT_INVALID_ARG;
    *outlen = 0;
    return CRYPT_OK;
}
int prng_import(const unsigned char*, unsigned long, prng_state*) { return CRYPT_OK; }
int prng_test() { return CRYPT_NOP; }

// One object for every registration: LibTomCrypt finds an existing row by
// comparing the whole descriptor, padding included.
constexpr ltc_prng_descriptor kDescriptor{
    "qv_prng", 0, qv_prng_start, qv_prng_add_entropy, prng_ready, qv_prng_read,
    prng_done, prng_export, prng_import, prng_test,
};

constinit std::atomic<int> g_index{-1};
constinit std::atomic<qv_prng_read_function> g_reader{nullptr};
constinit std::atomic<qv_prng_source_function> g_source{nullptr};
constinit prng_state g_prng_state{};

}  // namespace

void tea_encipher(const unsigned char* key, unsigned char* block) {
    uint32_t y = load_le32(block);
    uint32_t z = load_le32(block + 4);
    tea_cycles(y, z, load_key(key));
    store_le32(block, y);
    store_le32(block + 4, z);
}

void ofb_tea(const unsigned char* key, const unsigned char* iv, const unsigned char* input, uint32_t length,
             unsigned char* output) {
    const tea_key k = load_key(key);
    unsigned char reg[kOfbRegister];
    std::memcpy(reg, iv, sizeof reg);
    uint32_t y = load_le32(reg);
    uint32_t z = load_le32(reg + 4);
    // Whole blocks first: the register's words stay in registers between
    // blocks, which is the same as loading them back from its bytes.
    uint32_t i = 0;
    for (; length - i >= kTeaBlock; i += kTeaBlock) {
        tea_cycles(y, z, k);
        store_le32(reg, y);
        store_le32(reg + 4, z);
        for (size_t j = 0; j < kTeaBlock; ++j) output[i + j] = input[i + j] ^ reg[j];
    }
    if (i < length) {
        tea_cycles(y, z, k);
        store_le32(reg, y);
        store_le32(reg + 4, z);
        for (size_t j = 0; i + j < length; ++j) output[i + j] = input[i + j] ^ reg[j];
    }
    // The register holds keystream; leave none of it on the stack.
    zeromem(reg, sizeof reg);
}

int qv_prng_register(void) {
    const int index = register_prng(&kDescriptor);
    g_index.store(index, std::memory_order_release);
    if (prng_is_valid(index) != CRYPT_OK) return CRYPT_FAIL_TESTVECTOR;
    (void)qv_prng_start(&g_prng_state);
    g_reader.store(qv_prng_read, std::memory_order_release);
    return CRYPT_OK;
}

int qv_prng_start(prng_state*) { return CRYPT_OK; }

int qv_prng_add_entropy(const unsigned char*, unsigned long, prng_state*) { return CRYPT_OK; }

unsigned long qv_prng_read(unsigned char* output, unsigned long length, prng_state*) {
    if (length == 0) return 0;
    qv_prng_source_function source = g_source.load(std::memory_order_acquire);
    if (source == nullptr) source = platform_source;
    // A failed source is a short read: callers refuse it rather than take
    // predictable bytes.
    return source(output, length) != 0 ? length : 0;
}

int qv_prng_release(void) { return 0; }

int qv_prng_index(void) { return g_index.load(std::memory_order_acquire); }

qv_prng_read_function qv_prng_reader(void) { return g_reader.load(std::memory_order_acquire); }

prng_state* qv_prng_state(void) { return &g_prng_state; }

void qv_prng_set_source(qv_prng_source_function source) { g_source.store(source, std::memory_order_release); }
