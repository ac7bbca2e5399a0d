/*
 * Enciphers and deciphers a byte buffer with a keyed stream whose output starts with a random
 * nonce. Both directions pass through the same argument and capacity checks, then through one
 * routine that turns the nonce into an IV and runs the cipher. Encrypting draws the nonce into the
 * output and reads it back from there, while decrypting takes it from the front of the input.
 * Nothing is kept between calls, so the caller's key and those leading bytes are all that
 * decryption needs.
 */
#include "qvsl_crypt4.h"

#include <cstring>

#include "qcrypt.h"
#include "qvsl_md5.h"
#include "qvsl_random.h"
#include "qvsl_report.h"
#include "qvsl_timing.h"

namespace {

constexpr char kModule[] = "qvsl_crypt4";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_ENCRYPTION, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kBufferTooSmall = QVSL_MAKE_ERROR(QVSL_PKG_ENCRYPTION, 0x008);

// A value of the format: every writer and reader of envelopes uses it.
constexpr uint8_t kIvConstant[16] = {0xc7, 0x39, 0x4e, 0xa0, 0x12, 0xfd, 0x6b, 0x85,
                                     0xe4, 0x58, 0x2a, 0x93, 0x7d, 0x06, 0xb1, 0xcf};

// The stream key: the first 16 key bytes, zero-padded when the key is shorter.
void stream_key(const void* key, uint32_t key_size, uint8_t (&out)[QVSL_CRYPT4_KEY_SIZE]) {
    // A 5-byte key gives those 5 bytes and 11 zeros; of a 20-byte key the last 4 bytes have no
    // effect.
    std::memset(out, 0, sizeof out);
    std::memcpy(out, key, key_size < sizeof out ? key_size : sizeof out);
}

// The output-feedback stream from a nonce at `nonce` over size bytes.
QVSL_MUST_USE
qvsl_error_code run_stream(const void* key, uint32_t key_size, const uint8_t* nonce, const uint8_t* in, uint32_t size,
                           uint8_t* out) {
    uint8_t iv[QVSL_CRYPT4_IV_SIZE];
    qvsl_error_code result =
        _qvsl_crypt4_derive_iv(nonce, QVSL_CRYPT4_NONCE_SIZE, kIvConstant, sizeof kIvConstant, iv, sizeof iv);
    if (result != QVSL_SUCCESS) return result;
    uint8_t k[QVSL_CRYPT4_KEY_SIZE];
    // The cipher reads a full 16 bytes of key, so it gets this padded copy and not the caller's
    // pointer, which may cover fewer.
    stream_key(key, key_size, k);
    // Output feedback XORs the data with a key stream, so this same call enciphers and deciphers,
    // and the output is as long as the input.
    _qvsl_crypt4_ofb_tea(k, iv, in, size, out);
    // The key copy and the IV are on the stack and are cleared before the frame is given up.
    zeromem(k, sizeof k);
    zeromem(iv, sizeof iv);
    return QVSL_SUCCESS;
}

// The data size is not tested here: 0 bytes with a non-null pointer pass, and encrypting them
// yields the 4-byte nonce alone.
bool arguments_valid(const void* key, uint32_t key_size, const void* data, const void* out, const uint32_t* out_size) {
    return key != nullptr && key_size != 0 && data != nullptr && out != nullptr && out_size != nullptr;
}

// The checks both directions share: the arguments, the size the result needs
// (from `size_of`) against the caller's capacity, and zeros after the result.
QVSL_MUST_USE
qvsl_error_code prepare_output(qvsl_error_code (*size_of)(uint32_t, uint32_t*), const void* key, uint32_t key_size,
                               const void* data, uint32_t size, void* out, const uint32_t* out_size,
                               uint32_t* needed) {
    // This must come first, because out_size is dereferenced below.
    if (!arguments_valid(key, key_size, data, out, out_size)) return QVSL_REPORT(kInvalidArg);
    if (const qvsl_error_code result = size_of(size, needed)) return QVSL_REPORT(result);
    const uint32_t capacity = *out_size;
    if (capacity < *needed) return QVSL_REPORT(kBufferTooSmall, "%u bytes for %u", capacity, *needed);
    // Encrypting 10 bytes into a capacity of 20 needs 14, so bytes 14 to 19 become zero here. The
    // capacity test above keeps the subtraction from wrapping.
    std::memset(static_cast<uint8_t*>(out) + *needed, 0, capacity - *needed);  // the result is written by the caller
    return QVSL_SUCCESS;
}

}  // namespace

qvsl_error_code qvsl_crypt4_encrypt(const void* key, uint32_t key_size, const void* data, uint32_t size, void* out,
                                    uint32_t* out_size) {
    const qvsl::timing timing(QVSL_PKG_DATAENCODE);
    uint32_t needed = 0;
    qvsl_error_code result =
        prepare_output(_qvsl_crypt4_encrypted_size, key, key_size, data, size, out, out_size, &needed);
    // prepare_output has already reported the failure, so it is passed on as it is.
    if (result != QVSL_SUCCESS) return result;
    auto* bytes = static_cast<uint8_t*>(out);
    // The nonce goes straight into the first 4 output bytes, and run_stream reads it from there.
    // It must be drawn first, since the IV depends on it.
    result = qvsl_random_bytes(bytes, QVSL_CRYPT4_NONCE_SIZE);
    if (result == QVSL_SUCCESS)
        result = run_stream(key, key_size, bytes, static_cast<const uint8_t*>(data), size,
                            bytes + QVSL_CRYPT4_NONCE_SIZE);
    // On failure *out_size still holds the caller's capacity, though out may already have been
    // written to.
    if (result != QVSL_SUCCESS) return QVSL_REPORT(result);
    *out_size = needed;
    timing.line(__LINE__, kModule, "dataencode encrypt", size, QVSL_SUCCESS, "");
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_crypt4_decrypt(const void* key, uint32_t key_size, const void* data, uint32_t size, void* out,
                                    uint32_t* out_size) {
    const qvsl::timing timing(QVSL_PKG_DATAENCODE);
    uint32_t needed = 0;
    qvsl_error_code result =
        prepare_output(_qvsl_crypt4_decrypted_size, key, key_size, data, size, out, out_size, &needed);
    if (result != QVSL_SUCCESS) return result;
    auto* bytes = static_cast<uint8_t*>(out);
    const auto* in = static_cast<const uint8_t*>(data);
    // The size check guarantees 4 input bytes for the nonce. An input of exactly 4 leaves needed
    // at 0, so the result is empty.
    result = run_stream(key, key_size, in, in + QVSL_CRYPT4_NONCE_SIZE, needed, bytes);
    if (result != QVSL_SUCCESS) return QVSL_REPORT(result);
    *out_size = needed;
    timing.line(__LINE__, kModule, "dataencode decrypt", size, QVSL_SUCCESS, "");
    return QVSL_SUCCESS;
}

qvsl_error_code _qvsl_crypt4_encrypted_size(uint32_t size, uint32_t* result) {
    // The limit is tested by subtraction because the sum itself could wrap: 4294967291 is the
    // largest size accepted, giving 4294967295.
    if (result == nullptr || size > UINT32_MAX - QVSL_CRYPT4_NONCE_SIZE) return QVSL_REPORT(kInvalidArg);
    *result = size + QVSL_CRYPT4_NONCE_SIZE;
    return QVSL_SUCCESS;
}

qvsl_error_code _qvsl_crypt4_decrypted_size(uint32_t size, uint32_t* result) {
    if (result == nullptr || size < QVSL_CRYPT4_NONCE_SIZE) return QVSL_REPORT(kInvalidArg);
    *result = size - QVSL_CRYPT4_NONCE_SIZE;
    return QVSL_SUCCESS;
}

qvsl_error_code _qvsl_crypt4_derive_iv(const void* nonce, uint32_t nonce_size, const void* constant,
                                       uint32_t constant_size, uint8_t* out, uint32_t out_size) {
    if (nonce == nullptr || constant == nullptr || out == nullptr || constant_size == 0)
        return QVSL_REPORT(kInvalidArg);
    // Clearing first means that a failed digest leaves zeros, and that an out_size of 20 ends as
    // 16 digest bytes and 4 zeros.
    std::memset(out, 0, out_size);
    qvsl_md5_context md5;
    qvsl_error_code result = qvsl_md5_init(&md5);
    // Each step runs only if the one before succeeded. The order constant, nonce, constant is part
    // of the format: changing it gives another IV, and existing data would no longer decipher.
    if (result == QVSL_SUCCESS) result = qvsl_md5_update(&md5, constant, constant_size);
    if (result == QVSL_SUCCESS) result = qvsl_md5_update(&md5, nonce, nonce_size);
    if (result == QVSL_SUCCESS) result = qvsl_md5_update(&md5, constant, constant_size);
    if (result == QVSL_SUCCESS) result = qvsl_md5_final(&md5);
    if (result != QVSL_SUCCESS) return QVSL_REPORT(result);
    std::memcpy(out, md5.digest, out_size < sizeof md5.digest ? out_size : sizeof md5.digest);
    zeromem(&md5, sizeof md5);
    return QVSL_SUCCESS;
}

void _qvsl_crypt4_ofb_tea(const uint8_t* key, const uint8_t* iv, const uint8_t* data, uint32_t size, uint8_t* out) {
    ofb_tea(key, iv, data, size, out);
}
