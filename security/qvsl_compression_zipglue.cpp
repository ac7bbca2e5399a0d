#include "qvsl_compression_zipglue.h"

#include <zlib.h>

#include <climits>
#include <cstdint>
#include <cstring>

#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"

namespace {

constexpr char kModule[] = "qvsl_compression_zipglue";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_COMPRESSION, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_COMPRESSION, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kBufferTooSmall = QVSL_MAKE_ERROR(QVSL_PKG_COMPRESSION, 0x008);
constexpr qvsl_error_code kUnknownVersion = QVSL_MAKE_ERROR(QVSL_PKG_COMPRESSION, 0x0C2);
constexpr qvsl_error_code kDataError = QVSL_MAKE_ERROR(QVSL_PKG_COMPRESSION, 0x0C3);

constexpr int kLevel = 1;
// The writer's block: s + s/1000 + 22 bytes. The stream gets all but the
// prefix and nine bytes, which leaves at least one zero byte behind it.
constexpr uint64_t kBlockSlack = 22;
constexpr uint64_t kStreamSlack = 13;

voidpf zlib_alloc(voidpf, uInt items, uInt size) {
    if (size != 0 && items > SIZE_MAX / size) return Z_NULL;
    return qvsl_memory_alloc(static_cast<size_t>(items) * size);
}

void zlib_free(voidpf, voidpf block) { qvsl_memory_free(block); }

z_stream new_stream() {
    z_stream stream{};
    stream.zalloc = zlib_alloc;
    stream.zfree = zlib_free;
    stream.opaque = Z_NULL;
    return stream;
}

QVSL_MUST_USE qvsl_error_code code_of(int zlib_result) {
    switch (zlib_result) {
        case Z_STREAM_ERROR: return kInvalidArg;
        case Z_MEM_ERROR: return kNoMemory;
        case Z_BUF_ERROR: return kBufferTooSmall;
        case Z_VERSION_ERROR: return kUnknownVersion;
        default: return zlib_result >= 0 ? QVSL_SUCCESS : kDataError;
    }
}

// The declared size as strtol reads the eight digits in base 16, except that
// a sign is refused: "-0000001" would declare 4 GB and overflow size + 1.
bool read_declared_size(const uint8_t* data, uint32_t* out_size) {
    char text[QVSL_ZIP_PREFIX_SIZE + 1];
    std::memcpy(text, data, QVSL_ZIP_PREFIX_SIZE);
    text[QVSL_ZIP_PREFIX_SIZE] = '\0';
    const char* p = text;
    while (qvsl_string_is_space(*p)) ++p;
    if (*p == '+' || *p == '-') return false;
    // Eight digits stay within 32 bits; the package clamps them to INT32_MAX.
    const int32_t value = qvsl_string_to_int_base(text, nullptr, 16);
    *out_size = static_cast<uint32_t>(value);
    return value >= 0;
}

}  // namespace

qvsl_error_code qvsl_compression_zip_compress(const uint8_t* data, uint32_t size, uint8_t** out,
                                              uint32_t* out_size) {
    if (data == nullptr || size == 0 || out == nullptr || out_size == nullptr) return QVSL_REPORT(kInvalidArg);

    const uint64_t block_size = uint64_t{size} + size / 1000 + kBlockSlack;
    const uint64_t capacity = uint64_t{size} + size / 1000 + kStreamSlack;
    // Past these the block cannot be addressed, zlib cannot be told its room,
    // or the buffer's length would not fit its 32 bits.
    if (block_size > SIZE_MAX || capacity > UINT_MAX || block_size > UINT32_MAX)
        return QVSL_REPORT(kNoMemory, "no block for %u bytes", size);

    char digits[16];
    if (qvsl_string_snprintf(digits, sizeof digits, "%08x", size) != static_cast<int32_t>(QVSL_ZIP_PREFIX_SIZE))
        return QVSL_REPORT(kInvalidArg);

    auto* block = static_cast<uint8_t*>(qvsl_memory_alloc(static_cast<size_t>(block_size)));
    if (block == nullptr) return QVSL_REPORT(kNoMemory);
    std::memcpy(block, digits, QVSL_ZIP_PREFIX_SIZE);

    z_stream stream = new_stream();
    uLong written = 0;
    int result = deflateInit(&stream, kLevel);
    if (result == Z_OK) {
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = size;
        stream.next_out = block + QVSL_ZIP_PREFIX_SIZE;
        stream.avail_out = static_cast<uInt>(capacity);
        result = deflate(&stream, Z_FINISH);
        if (result == Z_STREAM_END) {
            written = stream.total_out;
            result = deflateEnd(&stream);
        } else {
            (void)deflateEnd(&stream);
            // An unfinished stream is never handed out as if it were whole.
            if (result >= 0) result = Z_BUF_ERROR;
        }
    }
    const qvsl_error_code code = code_of(result);
    if (QVSL_IS_ERROR(code)) {
        qvsl_memory_free(block);
        return QVSL_REPORT(code, "deflate answered %d", result);
    }

    // Everything behind the stream is zero, as if the block had been cleared
    // first; deflate itself wrote only the stream.
    const size_t used = QVSL_ZIP_PREFIX_SIZE + static_cast<size_t>(written);
    std::memset(block + used, 0, static_cast<size_t>(block_size) - used);
    *out = block;
    *out_size = static_cast<uint32_t>(used);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_compression_zip_decompress(const uint8_t* data, uint32_t size, uint8_t** out,
                                                uint32_t* out_size) {
    if (data == nullptr || out == nullptr || out_size == nullptr || size < QVSL_ZIP_PREFIX_SIZE)
        return QVSL_REPORT(kInvalidArg);

    uint32_t declared = 0;
    if (!read_declared_size(data, &declared)) return QVSL_REPORT(kDataError, "a signed declared size");
    if (declared == 0) return QVSL_REPORT(kDataError, "a declared size of 0");
    // A bomb guard: no more than deflate can reach from this many bytes.
    if (declared / size > QVSL_ZIP_MAX_RATIO)
        return QVSL_REPORT(kDataError, "%u bytes declared by %u", declared, size);
    if (declared > UINT_MAX || uint64_t{declared} + 1 > SIZE_MAX)
        return QVSL_REPORT(kDataError, "%u bytes declared", declared);

    const size_t block_size = static_cast<size_t>(declared) + 1;
    auto* block = static_cast<uint8_t*>(qvsl_memory_alloc(block_size));
    if (block == nullptr) return QVSL_REPORT(kNoMemory);

    z_stream stream = new_stream();
    uLong inflated = 0;
    int result = inflateInit(&stream);
    if (result == Z_OK) {
        stream.next_in = const_cast<Bytef*>(data + QVSL_ZIP_PREFIX_SIZE);
        stream.avail_in = size - QVSL_ZIP_PREFIX_SIZE;
        stream.next_out = block;
        stream.avail_out = declared;
        result = inflate(&stream, Z_FINISH);
        if (result == Z_STREAM_END) {
            inflated = stream.total_out;
            result = inflateEnd(&stream);
        } else {
            const bool input_left = stream.avail_in != 0;
            (void)inflateEnd(&stream);
            // A stream that ran out of input was cut short; one that still had
            // input ran out of room. Neither is ever a success.
            if (result == Z_NEED_DICT || ((result == Z_BUF_ERROR || result >= 0) && !input_left))
                result = Z_DATA_ERROR;
            else if (result >= 0)
                result = Z_BUF_ERROR;
        }
    }
    const qvsl_error_code code = code_of(result);
    if (QVSL_IS_ERROR(code)) {
        qvsl_memory_free(block);
        return QVSL_REPORT(code, "inflate answered %d", result);
    }

    // The rest of the block is zero, so the data may be read as text.
    std::memset(block + inflated, 0, block_size - static_cast<size_t>(inflated));
    *out = block;
    *out_size = static_cast<uint32_t>(inflated);
    return QVSL_SUCCESS;
}
