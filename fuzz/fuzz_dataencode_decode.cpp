// Any bytes as a data-encode envelope under a fixed key: decode must refuse
// or open them without a fault, and what it opens must encode and open again
// under the same flags.
//
// Random payloads rarely match their check, which keeps the fuzzer out of the
// stream and qv-zip code behind it; anyone can compute the check, though. So
// when flag bit 0x40 (which the reader ignores) is set, the target writes the
// right payload check before decoding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qvsl_dataencode.h"

namespace {
// The key the seeds under corpus/dataencode_decode/ were sealed with.
constexpr uint8_t kKey[16] = {'f', 'u', 'z', 'z', ' ', 'k', 'e', 'y', ' ', '1', '6', ' ', 'b', 'y', 't', 'e'};
// The envelope format's check constant.
constexpr uint8_t kCheckConstant[16] = {0x5a, 0x1c, 0xe3, 0x47, 0x90, 0x2b, 0xd6, 0x71,
                                        0x0f, 0x88, 0xc4, 0x3e, 0xa9, 0x65, 0x17, 0xb2};
constexpr uint8_t kFixCheck = 0x40;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (qvsl_dataencode_initialize() != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    std::vector<uint8_t> fixed;
    if (size >= QVSL_DATAENCODE_HEADER_SIZE + 1 && (data[3] & kFixCheck) != 0) {
        fixed.assign(data, data + size);
        if (_qvsl_dataencode_check(fixed.data() + QVSL_DATAENCODE_HEADER_SIZE,
                                   static_cast<uint32_t>(size - QVSL_DATAENCODE_HEADER_SIZE), kCheckConstant,
                                   sizeof kCheckConstant, fixed.data() + 4, QVSL_DATAENCODE_CHECK_SIZE) != 0)
            std::abort();
        data = fixed.data();
    }
    void* plain = nullptr;
    uint32_t plain_size = 0;
    const qvsl_error_code result =
        qvsl_dataencode_decode(data, static_cast<uint32_t>(size), &plain, &plain_size, kKey, sizeof kKey);
    if (result != 0) {
        if (plain != nullptr || !QVSL_IS_ERROR(result)) std::abort();
        return 0;
    }
    const uint8_t flags = data[3];
    void* envelope = nullptr;
    uint32_t envelope_size = 0;
    void* again = nullptr;
    uint32_t again_size = 0;
    // An empty result cannot go through qv-zip again; everything else can.
    const bool compressible = plain_size != 0 || (flags & QVSL_DATAENCODE_FLAG_COMPRESSED) == 0;
    if (compressible) {
        if (qvsl_dataencode_encode(plain, plain_size, &envelope, &envelope_size, flags, kKey, sizeof kKey) != 0)
            std::abort();
        if (qvsl_dataencode_decode(envelope, envelope_size, &again, &again_size, kKey, sizeof kKey) != 0)
            std::abort();
        if (again_size != plain_size || std::memcmp(again, plain, plain_size) != 0) std::abort();
    }
    qvsl_dataencode_free(envelope);
    qvsl_dataencode_free(again);
    qvsl_dataencode_free(plain);
    return 0;
}
