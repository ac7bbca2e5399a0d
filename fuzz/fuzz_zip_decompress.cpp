// Any bytes as a qv-zip buffer: the reader must refuse or inflate them without
// a fault, and whatever it inflates must survive a round trip.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qvsl_compression.h"
#include "qvsl_memory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (qvsl_compression_initialize() != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > UINT32_MAX) return 0;
    void* plain = nullptr;
    uint32_t plain_size = 0;
    const qvsl_error_code result =
        qvsl_compression_decompress("qv-zip", data, static_cast<uint32_t>(size), &plain, &plain_size);
    if (result != 0) {
        if (plain != nullptr || !QVSL_IS_ERROR(result)) std::abort();
        return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(plain);
    if (bytes[plain_size] != 0) std::abort();  // the data is always followed by a zero byte

    if (plain_size != 0) {
        void* zip = nullptr;
        uint32_t zip_size = 0;
        void* again = nullptr;
        uint32_t again_size = 0;
        if (qvsl_compression_compress("qv-zip", plain, plain_size, &zip, &zip_size) != 0) std::abort();
        if (qvsl_compression_decompress("qv-zip", zip, zip_size, &again, &again_size) != 0) std::abort();
        if (again_size != plain_size || std::memcmp(again, plain, plain_size) != 0) std::abort();
        qvsl_memory_free(zip);
        qvsl_memory_free(again);
    }
    qvsl_memory_free(plain);
    return 0;
}
