/*
 * Wraps a byte buffer in a checked envelope and opens it again. Encoding optionally compresses,
 * then optionally encrypts, and finally fills in a header with one check over the stored payload
 * and one over the original data. Decoding goes the other way: it verifies the payload, deciphers,
 * decompresses, and verifies the recovered data before handing it out. Both refuse to run until
 * the package is initialized, which a shared count tells them. Intermediate blocks sit in owning
 * objects, so an early return frees them, and the caller's output pointers are set only on
 * success.
 */
#include "qvsl_dataencode.h"

#include <array>
#include <cstring>

#include "qvsl_compression.h"
#include "qvsl_crypt4.h"
#include "qvsl_md5.h"
#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_random.h"
#include "qvsl_report.h"
#include "qvsl_time.h"

namespace {

constexpr char kModule[] = "qvsl_dataencode";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_DATAENCODE, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_DATAENCODE, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_DATAENCODE, QVSL_CODE_NOT_INITIALIZED);
constexpr qvsl_error_code kInvalidFormat = QVSL_MAKE_ERROR(QVSL_PKG_DATAENCODE, QVSL_CODE_INVALID_FORMAT);
// Carries the encryption package's number, not this one's: decode uses it when an encrypted
// payload is too short to hold the nonce.
constexpr qvsl_error_code kStreamInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_ENCRYPTION, QVSL_CODE_INVALID_ARG);

// An array of three characters without a terminator, so sizeof gives 3, which is also the offset
// of the flags byte.
constexpr char kMagic[3] = {'X', 'Q', '1'};
constexpr size_t kFlagsOffset = 3;
constexpr size_t kPayloadCheckOffset = 4;
constexpr size_t kDataCheckOffset = 8;
// The smallest envelope that decode opens: the header and one payload byte.
constexpr uint32_t kMinimumEnvelope = QVSL_DATAENCODE_HEADER_SIZE + 1;

// A value of the format: every writer and reader of envelopes uses it.
constexpr uint8_t kCheckConstant[16] = {0x5a, 0x1c, 0xe3, 0x47, 0x90, 0x2b, 0xd6, 0x71,
                                        0x0f, 0x88, 0xc4, 0x3e, 0xa9, 0x65, 0x17, 0xb2};

constinit qvsl::package_state g_state{};

// Each initializer is paired with its shutdown. The random package is listed because the keyed
// stream draws its nonce from it and has no initialize of its own.
constexpr std::array<qvsl::package_dependency, 5> kDependencies{{
    {qvsl_memory_initialize, qvsl_memory_shutdown},
    {qvsl_md5_initialize, qvsl_md5_shutdown},
    {qvsl_random_initialize, qvsl_random_shutdown},
    {qvsl_compression_initialize, qvsl_compression_shutdown},
    {qvsl_time_initialize, qvsl_time_shutdown},
}};


// A block of the memory package, freed unless released.
class owned_block {
public:
    owned_block() = default;
    explicit owned_block(void* block) : block_(static_cast<uint8_t*>(block)) {}
    // Runs on every return path, often with a null pointer, after release or when no block was
    // ever taken.
    ~owned_block() { qvsl_memory_free(block_); }
    // A copy would leave two owners of one block and free it twice.
    owned_block(const owned_block&) = delete;
    owned_block& operator=(const owned_block&) = delete;

    uint8_t* get() const { return block_; }
    // Gives a callee the place to store a new block. It frees nothing, so use it only while the
    // object is empty; a block already held would be lost.
    void** out() { return reinterpret_cast<void**>(&block_); }
    // Hands ownership to the caller. The pointer is cleared so that the destructor does not free
    // the block as well.
    uint8_t* release() {
        uint8_t* block = block_;
        block_ = nullptr;
        return block;
    }
    // The old block is freed before the new one is taken, so never pass the block that is already
    // held.
    void reset(void* block = nullptr) {
        qvsl_memory_free(block_);
        block_ = static_cast<uint8_t*>(block);
    }

private:
    uint8_t* block_ = nullptr;
};

// Fixes the constant and the 4-byte length in one place, so that encode and decode compute their
// checks alike.
QVSL_MUST_USE qvsl_error_code write_check(const uint8_t* data, uint32_t size, uint8_t* out) {
    return _qvsl_dataencode_check(data, size, kCheckConstant, sizeof kCheckConstant, out, QVSL_DATAENCODE_CHECK_SIZE);
}

// True when the check over data equals the stored one.
QVSL_MUST_USE qvsl_error_code check_matches(const uint8_t* data, uint32_t size, const uint8_t* stored, bool* matches) {
    uint8_t check[QVSL_DATAENCODE_CHECK_SIZE];
    const qvsl_error_code result = write_check(data, size, check);
    // On failure *matches is left as it was, so callers must look at the result code first.
    if (result == QVSL_SUCCESS) *matches = std::memcmp(check, stored, sizeof check) == 0;
    return result;
}

}  // namespace

qvsl_error_code qvsl_dataencode_initialize(void) { return qvsl::package_initialize(g_state, qvsl::dependencies_init<kDependencies, kModule>); }
qvsl_error_code qvsl_dataencode_shutdown(void) { return qvsl::package_shutdown(g_state, qvsl::dependencies_shutdown<kDependencies>); }
uint32_t qvsl_dataencode_init_count(void) { return qvsl::package_count(g_state); }

qvsl_error_code qvsl_dataencode_encode(const void* data, uint32_t size, void** out, uint32_t* out_size, uint8_t flags,
                                       const void* key, uint32_t key_size) {
    if (qvsl::package_count(g_state) == 0) return kNotInitialized;
    const bool encrypt = (flags & QVSL_DATAENCODE_FLAG_ENCRYPTED) != 0;
    const bool compress = (flags & QVSL_DATAENCODE_FLAG_COMPRESSED) != 0;
    // The key is examined only when the encrypted flag is set; otherwise it is ignored and may be
    // null.
    if (encrypt && (key == nullptr || key_size == 0)) return QVSL_REPORT(kInvalidArg);
    if (data == nullptr || out == nullptr || out_size == nullptr) return QVSL_REPORT(kInvalidArg);

    // Declared outside the branch because work may point into this block until the payload has
    // been written.
    owned_block compressed;
    const uint8_t* work = static_cast<const uint8_t*>(data);
    uint32_t work_size = size;
    qvsl_error_code result = QVSL_SUCCESS;
    // Compression has to come before encryption, since enciphered bytes have no patterns left to
    // compress. From here on work and work_size describe the compressed form.
    if (compress) {
        result = qvsl_compression_compress(QVSL_COMPRESSION_TYPE_ZIP, data, size, compressed.out(), &work_size);
        if (result != QVSL_SUCCESS) return QVSL_REPORT(result);
        work = compressed.get();
    }

    uint32_t payload_size = work_size;
    // With encryption the payload grows by the nonce: 100 bytes become 104, and the envelope is
    // 116 with its header.
    if (encrypt && _qvsl_crypt4_encrypted_size(work_size, &payload_size) != QVSL_SUCCESS)
        return QVSL_REPORT(kInvalidArg);
    // Keeps the addition below from wrapping, which would allocate a block far smaller than the
    // payload.
    if (payload_size > UINT32_MAX - QVSL_DATAENCODE_HEADER_SIZE) return QVSL_REPORT(kInvalidArg);
    const uint32_t envelope_size = QVSL_DATAENCODE_HEADER_SIZE + payload_size;
    // Every byte of the block is written below, so it needs no clearing.
    owned_block envelope(qvsl_memory_alloc(envelope_size));
    if (envelope.get() == nullptr) return QVSL_REPORT(kNoMemory);
    uint8_t* payload = envelope.get() + QVSL_DATAENCODE_HEADER_SIZE;
    if (encrypt) {
        // Capacity on entry and bytes written on return; both equal payload_size, so the value is
        // not needed afterwards.
        uint32_t written = payload_size;
        result = qvsl_crypt4_encrypt(key, key_size, work, work_size, payload, &written);
    } else if (work_size != 0) {
        std::memcpy(payload, work, work_size);
    }
    // Released on success and failure alike. After this, work must not be read, as it may point
    // into the freed block.
    compressed.reset();
    if (result != QVSL_SUCCESS) return QVSL_REPORT(result);

    std::memcpy(envelope.get(), kMagic, sizeof kMagic);
    // The whole byte is stored, including bits that encode does not act on.
    envelope.get()[kFlagsOffset] = flags;
    // Taken over the payload in its final form, so it must follow compression and encryption. The
    // second check covers the caller's original data, not work.
    result = write_check(payload, payload_size, envelope.get() + kPayloadCheckOffset);
    if (result == QVSL_SUCCESS)
        result = write_check(static_cast<const uint8_t*>(data), size, envelope.get() + kDataCheckOffset);
    if (result != QVSL_SUCCESS) return QVSL_REPORT(result);

    *out = envelope.release();
    *out_size = envelope_size;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_dataencode_decode(const void* data, uint32_t size, void** out, uint32_t* out_size,
                                       const void* key, uint32_t key_size) {
    if (qvsl::package_count(g_state) == 0) return kNotInitialized;
    if (data == nullptr || out == nullptr || out_size == nullptr) return QVSL_REPORT(kInvalidArg);
    const auto* envelope = static_cast<const uint8_t*>(data);
    // The size is tested first, so the comparison and the header reads below stay in bounds. At
    // least 13 bytes are present, so subtracting the header leaves 1 or more.
    if (size < kMinimumEnvelope || std::memcmp(envelope, kMagic, sizeof kMagic) != 0)
        return QVSL_REPORT(kInvalidFormat);
    const uint8_t flags = envelope[kFlagsOffset];
    const bool encrypted = (flags & QVSL_DATAENCODE_FLAG_ENCRYPTED) != 0;
    const bool compressed = (flags & QVSL_DATAENCODE_FLAG_COMPRESSED) != 0;
    // Only a null key is refused here; a key size of 0 is refused later by qvsl_crypt4_decrypt,
    // with the encryption package's code.
    if (encrypted && key == nullptr) return QVSL_REPORT(kInvalidArg);

    const uint8_t* payload = envelope + QVSL_DATAENCODE_HEADER_SIZE;
    const uint32_t payload_size = size - QVSL_DATAENCODE_HEADER_SIZE;
    // The stored bytes are checked before anything is deciphered or inflated.
    bool matches = false;
    // This check does not involve the key, so a wrong key passes it and shows up only in
    // decompression or in the data check.
    qvsl_error_code result = check_matches(payload, payload_size, envelope + kPayloadCheckOffset, &matches);
    if (result != QVSL_SUCCESS) return QVSL_REPORT(result);
    if (!matches) return QVSL_REPORT(kInvalidFormat, "payload check");

    owned_block deciphered;
    const uint8_t* work = payload;
    uint32_t work_size = payload_size;
    if (encrypted) {
        // A 20-byte encrypted envelope has 8 payload bytes and so 4 bytes of data. A payload of 1
        // to 3 bytes cannot hold the nonce and fails here.
        if (_qvsl_crypt4_decrypted_size(payload_size, &work_size) != QVSL_SUCCESS)
            return QVSL_REPORT(kStreamInvalidArg);
        deciphered.reset(qvsl_memory_alloc(work_size));
        if (deciphered.get() == nullptr) return QVSL_REPORT(kNoMemory);
        result = qvsl_crypt4_decrypt(key, key_size, payload, payload_size, deciphered.get(), &work_size);
        if (result != QVSL_SUCCESS) return QVSL_REPORT(result);
        work = deciphered.get();
    }

    owned_block plain;
    uint32_t plain_size = work_size;
    if (compressed) {
        result = qvsl_compression_decompress(QVSL_COMPRESSION_TYPE_ZIP, work, work_size, plain.out(), &plain_size);
        // Freed before the result is examined, so both outcomes release it; without encryption it
        // is empty. Do not read work after this point.
        deciphered.reset();
        if (result != QVSL_SUCCESS) return QVSL_REPORT(result);
    } else if (encrypted) {
        // The deciphered block is already the result, so ownership moves without a copy, and
        // plain_size already has its size.
        plain.reset(deciphered.release());
    } else {
        // The payload lies inside the caller's buffer, so it is copied: the result must be a block
        // that qvsl_dataencode_free can free.
        plain.reset(qvsl_memory_alloc(payload_size));
        if (plain.get() == nullptr) return QVSL_REPORT(kNoMemory);
        std::memcpy(plain.get(), payload, payload_size);
    }

    // Compares the recovered bytes with the check made over the original data. On a mismatch plain
    // is freed on return and the caller receives nothing.
    result = check_matches(plain.get(), plain_size, envelope + kDataCheckOffset, &matches);
    if (result != QVSL_SUCCESS) return QVSL_REPORT(result);
    if (!matches) return QVSL_REPORT(kInvalidFormat, "data check");

    *out = plain.release();
    *out_size = plain_size;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_dataencode_is_encoded(const void* data, uint32_t size, bool* result) {
    if (data == nullptr || result == nullptr) return QVSL_REPORT(kInvalidArg);
    *result = size > sizeof kMagic && std::memcmp(data, kMagic, sizeof kMagic) == 0;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_dataencode_free(void* buffer) {
    // Encode and decode hand out blocks of the memory package, so they must come back through it.
    // The package count is not consulted.
    qvsl_memory_free(buffer);
    return QVSL_SUCCESS;
}

qvsl_error_code _qvsl_dataencode_check(const void* data, uint32_t size, const void* constant, uint32_t constant_size,
                                       uint8_t* out, uint32_t count) {
    if (data == nullptr || out == nullptr) return QVSL_REPORT(kInvalidArg);
    // Bytes past the digest stay zero: a count of 20 gives 16 digest bytes and 4 zeros. If hashing
    // fails, out is all zeros.
    std::memset(out, 0, count);
    qvsl_md5_context md5;
    qvsl_error_code result = qvsl_md5_init(&md5);
    // Data first, then the constant. This order is part of the format, and changing it would make
    // existing envelopes fail their checks.
    if (result == QVSL_SUCCESS) result = qvsl_md5_update(&md5, data, size);
    if (result == QVSL_SUCCESS) result = qvsl_md5_update(&md5, constant, constant_size);
    if (result == QVSL_SUCCESS) result = qvsl_md5_final(&md5);
    if (result != QVSL_SUCCESS) return QVSL_REPORT(result);
    std::memcpy(out, md5.digest, count < sizeof md5.digest ? count : sizeof md5.digest);
    return QVSL_SUCCESS;
}
