/*
 * Computes MD5 digests piece by piece and tells whether a text could be one in hex. A context
 * carries the whole computation: four chaining words, the message length in bits split over two
 * words, and a 64-byte buffer for an unfinished block. Init comes first, then updates with pieces
 * of any size, then final, which pads the message and leaves the digest both as bytes and as
 * lowercase hex. Whole blocks are compressed straight from the caller's memory; only the leftovers
 * pass through the buffer.
 */
#include "qvsl_md5.h"

#include <array>
#include <bit>
#include <cstring>

#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_report.h"
#include "qvsl_string.h"

namespace {

constexpr char kModule[] = "qvsl_md5";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_MD5, QVSL_CODE_INVALID_ARG);

// Must stay a power of two: the fill level of the buffer is taken with the mask kBlockSize - 1.
constexpr size_t kBlockSize = 64;

// Constant-initialized, so an initialize call from another file's static constructor already finds
// it set up.
constinit qvsl::package_state g_state{};

constexpr std::array<qvsl::package_dependency, 2> kDependencies{{
    {qvsl_memory_initialize, qvsl_memory_shutdown},
    {qvsl_string_initialize, qvsl_string_shutdown},
}};


// MD5 reads its words little-endian whatever the host; on x86 this is one load.
inline uint32_t load_le32(const uint8_t* p) {
    uint32_t word;
    // Copied rather than read through a cast pointer, because whole blocks come from the caller's
    // data at any alignment.
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    return word;
}

inline void store_le32(uint8_t* p, uint32_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    std::memcpy(p, &word, sizeof word);
}

// The four auxiliary functions of RFC 1321, in forms that need fewer operations.
inline uint32_t f(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// G as a sum of two disjoint masks: only the `x & z` half waits for x, the
// word that the previous step has just computed.
inline uint32_t g(uint32_t x, uint32_t y, uint32_t z) { return (y & ~z) + (x & z); }
inline uint32_t h(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t i(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// One step changes only its first argument. The callers rotate the names (a b c d, d a b c, c d a
// b, b c d a) instead of moving values between variables, so after four steps each name is back in
// its place. It expands to two statements and cannot be the body of an unbraced if or loop.
#define QVSL_MD5_STEP(fn, a, b, c, d, word, constant, shift) \
    a += fn(b, c, d) + (word) + (constant);                   \
    a = std::rotl(a, shift) + b

// Runs the compression function over `blocks` consecutive 64-byte blocks.
void transform(uint32_t state[4], const uint8_t* data, size_t blocks) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (; blocks > 0; --blocks, data += kBlockSize) {
        uint32_t x[16];
        for (int k = 0; k < 16; ++k) x[k] = load_le32(data + 4 * k);
        // Kept because the steps overwrite all four words and the block's result is added to what
        // they were before it.
        const uint32_t aa = a, bb = b, cc = c, dd = d;

        // Round one takes the words in order, 0 to 15.
        QVSL_MD5_STEP(f, a, b, c, d, x[0], 0xd76aa478u, 7);
        QVSL_MD5_STEP(f, d, a, b, c, x[1], 0xe8c7b756u, 12);
        QVSL_MD5_STEP(f, c, d, a, b, x[2], 0x242070dbu, 17);
        QVSL_MD5_STEP(f, b, c, d, a, x[3], 0xc1bdceeeu, 22);
        QVSL_MD5_STEP(f, a, b, c, d, x[4], 0xf57c0fafu, 7);
        QVSL_MD5_STEP(f, d, a, b, c, x[5], 0x4787c62au, 12);
        QVSL_MD5_STEP(f, c, d, a, b, x[6], 0xa8304613u, 17);
        QVSL_MD5_STEP(f, b, c, d, a, x[7], 0xfd469501u, 22);
        QVSL_MD5_STEP(f, a, b, c, d, x[8], 0x698098d8u, 7);
        QVSL_MD5_STEP(f, d, a, b, c, x[9], 0x8b44f7afu, 12);
        QVSL_MD5_STEP(f, c, d, a, b, x[10], 0xffff5bb1u, 17);
        QVSL_MD5_STEP(f, b, c, d, a, x[11], 0x895cd7beu, 22);
        QVSL_MD5_STEP(f, a, b, c, d, x[12], 0x6b901122u, 7);
        QVSL_MD5_STEP(f, d, a, b, c, x[13], 0xfd987193u, 12);
        QVSL_MD5_STEP(f, c, d, a, b, x[14], 0xa679438eu, 17);
        QVSL_MD5_STEP(f, b, c, d, a, x[15], 0x49b40821u, 22);

        // Round two starts at word 1 and moves on by 5 modulo 16: 1, 6, 11, 0, 5 and so on. Each
        // round uses every word once.
        QVSL_MD5_STEP(g, a, b, c, d, x[1], 0xf61e2562u, 5);
        QVSL_MD5_STEP(g, d, a, b, c, x[6], 0xc040b340u, 9);
        QVSL_MD5_STEP(g, c, d, a, b, x[11], 0x265e5a51u, 14);
        QVSL_MD5_STEP(g, b, c, d, a, x[0], 0xe9b6c7aau, 20);
        QVSL_MD5_STEP(g, a, b, c, d, x[5], 0xd62f105du, 5);
        QVSL_MD5_STEP(g, d, a, b, c, x[10], 0x02441453u, 9);
        QVSL_MD5_STEP(g, c, d, a, b, x[15], 0xd8a1e681u, 14);
        QVSL_MD5_STEP(g, b, c, d, a, x[4], 0xe7d3fbc8u, 20);
        QVSL_MD5_STEP(g, a, b, c, d, x[9], 0x21e1cde6u, 5);
        QVSL_MD5_STEP(g, d, a, b, c, x[14], 0xc33707d6u, 9);
        QVSL_MD5_STEP(g, c, d, a, b, x[3], 0xf4d50d87u, 14);
        QVSL_MD5_STEP(g, b, c, d, a, x[8], 0x455a14edu, 20);
        QVSL_MD5_STEP(g, a, b, c, d, x[13], 0xa9e3e905u, 5);
        QVSL_MD5_STEP(g, d, a, b, c, x[2], 0xfcefa3f8u, 9);
        QVSL_MD5_STEP(g, c, d, a, b, x[7], 0x676f02d9u, 14);
        QVSL_MD5_STEP(g, b, c, d, a, x[12], 0x8d2a4c8au, 20);

        // Round three starts at word 5 and moves on by 3 modulo 16: 5, 8, 11, 14, 1 and so on.
        QVSL_MD5_STEP(h, a, b, c, d, x[5], 0xfffa3942u, 4);
        QVSL_MD5_STEP(h, d, a, b, c, x[8], 0x8771f681u, 11);
        QVSL_MD5_STEP(h, c, d, a, b, x[11], 0x6d9d6122u, 16);
        QVSL_MD5_STEP(h, b, c, d, a, x[14], 0xfde5380cu, 23);
        QVSL_MD5_STEP(h, a, b, c, d, x[1], 0xa4beea44u, 4);
        QVSL_MD5_STEP(h, d, a, b, c, x[4], 0x4bdecfa9u, 11);
        QVSL_MD5_STEP(h, c, d, a, b, x[7], 0xf6bb4b60u, 16);
        QVSL_MD5_STEP(h, b, c, d, a, x[10], 0xbebfbc70u, 23);
        QVSL_MD5_STEP(h, a, b, c, d, x[13], 0x289b7ec6u, 4);
        QVSL_MD5_STEP(h, d, a, b, c, x[0], 0xeaa127fau, 11);
        QVSL_MD5_STEP(h, c, d, a, b, x[3], 0xd4ef3085u, 16);
        QVSL_MD5_STEP(h, b, c, d, a, x[6], 0x04881d05u, 23);
        QVSL_MD5_STEP(h, a, b, c, d, x[9], 0xd9d4d039u, 4);
        QVSL_MD5_STEP(h, d, a, b, c, x[12], 0xe6db99e5u, 11);
        QVSL_MD5_STEP(h, c, d, a, b, x[15], 0x1fa27cf8u, 16);
        QVSL_MD5_STEP(h, b, c, d, a, x[2], 0xc4ac5665u, 23);

        // Round four starts at word 0 and moves on by 7 modulo 16: 0, 7, 14, 5, 12 and so on.
        QVSL_MD5_STEP(i, a, b, c, d, x[0], 0xf4292244u, 6);
        QVSL_MD5_STEP(i, d, a, b, c, x[7], 0x432aff97u, 10);
        QVSL_MD5_STEP(i, c, d, a, b, x[14], 0xab9423a7u, 15);
        QVSL_MD5_STEP(i, b, c, d, a, x[5], 0xfc93a039u, 21);
        QVSL_MD5_STEP(i, a, b, c, d, x[12], 0x655b59c3u, 6);
        QVSL_MD5_STEP(i, d, a, b, c, x[3], 0x8f0ccc92u, 10);
        QVSL_MD5_STEP(i, c, d, a, b, x[10], 0xffeff47du, 15);
        QVSL_MD5_STEP(i, b, c, d, a, x[1], 0x85845dd1u, 21);
        QVSL_MD5_STEP(i, a, b, c, d, x[8], 0x6fa87e4fu, 6);
        QVSL_MD5_STEP(i, d, a, b, c, x[15], 0xfe2ce6e0u, 10);
        QVSL_MD5_STEP(i, c, d, a, b, x[6], 0xa3014314u, 15);
        QVSL_MD5_STEP(i, b, c, d, a, x[13], 0x4e0811a1u, 21);
        QVSL_MD5_STEP(i, a, b, c, d, x[4], 0xf7537e82u, 6);
        QVSL_MD5_STEP(i, d, a, b, c, x[11], 0xbd3af235u, 10);
        QVSL_MD5_STEP(i, c, d, a, b, x[2], 0x2ad7d2bbu, 15);
        QVSL_MD5_STEP(i, b, c, d, a, x[9], 0xeb86d391u, 21);

        // Without this addition the steps could be run backwards from the result. The sums wrap
        // modulo 2^32, as MD5 requires.
        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    state[0] = a;
    state[1] = b;
    state[2] = c;
    state[3] = d;
}

#undef QVSL_MD5_STEP

uint64_t bit_count(const qvsl_md5_context* context) {
    // Widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return static_cast<uint64_t>(context->count[1]) << 32 | context->count[0];
}

void set_bit_count(qvsl_md5_context* context, uint64_t bits) {
    context->count[0] = static_cast<uint32_t>(bits);
    context->count[1] = static_cast<uint32_t>(bits >> 32);
}

// Adds bytes, without the argument checks; the bit count wraps modulo 2^64
// as RFC 1321 prescribes.
void absorb(qvsl_md5_context* context, const uint8_t* data, size_t size) {
    const uint64_t bits = bit_count(context);
    // The buffer's fill level is not stored but derived from the count before this call: after 70
    // bytes the count is 560 bits, 560 >> 3 is 70, and 70 & 63 gives 6 bytes waiting.
    size_t used = static_cast<size_t>((bits >> 3) & (kBlockSize - 1));
    set_bit_count(context, bits + (static_cast<uint64_t>(size) << 3));

    if (used != 0) {
        const size_t room = kBlockSize - used;
        // Strictly less: a piece that exactly fills the block is compressed at once, so between
        // calls the buffer holds at most 63 bytes. With 60 waiting and 10 arriving, 4 complete the
        // block and 6 go on below.
        if (size < room) {
            std::memcpy(context->buffer + used, data, size);
            return;
        }
        std::memcpy(context->buffer + used, data, room);
        transform(context->state, context->buffer, 1);
        data += room;
        size -= room;
    }
    // Whole blocks straight from the caller's data, without a copy.
    const size_t blocks = size / kBlockSize;
    if (blocks != 0) {
        transform(context->state, data, blocks);
        data += blocks * kBlockSize;
        size -= blocks * kBlockSize;
    }
    // Fewer than 64 bytes remain and the buffer is empty by now, so they go to its start, where
    // the next call's fill level expects them.
    if (size != 0) std::memcpy(context->buffer, data, size);
}

// Leaves out the terminator, which is what stops the skipping loops at the end of the text.
constexpr bool is_blank(unsigned char c) { return c >= 0x01 && c <= 0x20; }

constexpr bool is_hex_digit(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

qvsl_error_code qvsl_md5_initialize(void) { return qvsl::package_initialize(g_state, qvsl::dependencies_init<kDependencies, kModule>); }
qvsl_error_code qvsl_md5_shutdown(void) { return qvsl::package_shutdown(g_state, qvsl::dependencies_shutdown<kDependencies>); }

// The buffer needs no clearing, as a count of zero marks it empty. Calling this again readies a
// used context for another message.
qvsl_error_code qvsl_md5_init(qvsl_md5_context* context) {
    if (context == nullptr) return QVSL_REPORT(kInvalidArg);
    context->count[0] = 0;
    context->count[1] = 0;
    context->state[0] = 0x67452301u;
    context->state[1] = 0xefcdab89u;
    context->state[2] = 0x98badcfeu;
    context->state[3] = 0x10325476u;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_md5_update(qvsl_md5_context* context, const void* data, size_t size) {
    if (context == nullptr) return QVSL_REPORT(kInvalidArg);
    // Tested before the pointer, so an empty piece may come with a null pointer.
    if (size == 0) return QVSL_SUCCESS;
    if (data == nullptr) return QVSL_REPORT(kInvalidArg);
    absorb(context, static_cast<const uint8_t*>(data), size);
    return QVSL_SUCCESS;
}

// The padding goes through the chaining words and the buffer while the count stays as it was, so
// the context needs a fresh init before it takes another message.
qvsl_error_code qvsl_md5_final(qvsl_md5_context* context) {
    if (context == nullptr) return QVSL_REPORT(kInvalidArg);

    // 0x80, zeros up to 56 bytes into a block, then the message's bit count,
    // built in the block buffer itself.
    const uint64_t bits = bit_count(context);
    size_t used = static_cast<size_t>((bits >> 3) & (kBlockSize - 1));
    context->buffer[used++] = 0x80;
    // The last 8 bytes belong to the length. A 55-byte message makes `used` 56 and still fits in
    // one block; a 56-byte one makes it 57, so this block is zero-filled and compressed and the
    // length goes into a second one.
    if (used > kBlockSize - 8) {
        std::memset(context->buffer + used, 0, kBlockSize - used);
        transform(context->state, context->buffer, 1);
        used = 0;
    }
    std::memset(context->buffer + used, 0, kBlockSize - 8 - used);
    // The low half goes first, which makes the two words one little-endian 64-bit number.
    store_le32(context->buffer + kBlockSize - 8, static_cast<uint32_t>(bits));
    store_le32(context->buffer + kBlockSize - 4, static_cast<uint32_t>(bits >> 32));
    transform(context->state, context->buffer, 1);

    static constexpr char kDigits[] = "0123456789abcdef";
    // Each word goes out low byte first: 0x67452301 would become the bytes 01 23 45 67.
    for (int k = 0; k < 4; ++k) store_le32(context->digest + 4 * k, context->state[k]);
    for (size_t k = 0; k < QVSL_MD5_DIGEST_SIZE; ++k) {
        context->hex[2 * k] = kDigits[context->digest[k] >> 4];
        context->hex[2 * k + 1] = kDigits[context->digest[k] & 0x0F];
    }
    context->hex[2 * QVSL_MD5_DIGEST_SIZE] = '\0';
    return QVSL_SUCCESS;
}

// Accepts 1 to 2 * QVSL_MD5_DIGEST_SIZE digits of either case with blanks before and after, so
// true does not promise a full-length digest. " 0aF " passes; "12 34" fails at the 3, and an empty
// or blank text fails for want of digits.
bool qvsl_md5_is_hex(const char* text) {
    if (text == nullptr) return false;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (is_blank(*p)) ++p;
    size_t digits = 0;
    for (; is_hex_digit(*p); ++p) {
        // Gives up at the first digit too many instead of scanning the rest of a long text.
        if (++digits > 2 * QVSL_MD5_DIGEST_SIZE) return false;
    }
    if (digits == 0) return false;
    while (is_blank(*p)) ++p;
    return *p == '\0';
}
