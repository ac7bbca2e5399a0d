/*
 * Checks the streaming MD5 functions against known digests, however the message is cut up, along
 * with their error codes, the hex-text check and the package's reference counts. Digest tests take
 * a context through init, updates and final, in that order, and then read the result from its
 * `hex` or `digest` array. One helper sends the whole message in a single update and the other
 * sends it in pieces, so both paths can be held to the same digest. The error test also compares
 * what an error capture recorded with the codes returned.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "error_capture.h"
#include "qvsl_md5.h"
#include "qvsl_memory.h"
#include "qvsl_string.h"

namespace {

// Expected for a null context, and for null data with a non-zero size.
constexpr qvsl_error_code kInvalidArg = 0x90060001u;

// The checks are EXPECT, so a failing call marks the test as failed but a text still comes back.
// That text is built from the local context's zero-terminated `hex` before the context goes out of
// scope.
std::string md5_hex(const void* data, size_t size) {
    qvsl_md5_context context;
    EXPECT_EQ(qvsl_md5_init(&context), 0u);
    EXPECT_EQ(qvsl_md5_update(&context, data, size), 0u);
    EXPECT_EQ(qvsl_md5_final(&context), 0u);
    return context.hex;
}

// Takes the length from the string object. The suite's `const char*` messages arrive here by
// conversion, so their terminator is not hashed.
std::string md5_hex(const std::string& text) { return md5_hex(text.data(), text.size()); }

// The same message fed in pieces of `piece` bytes.
std::string md5_hex_in_pieces(const std::vector<uint8_t>& data, size_t piece) {
    qvsl_md5_context context;
    EXPECT_EQ(qvsl_md5_init(&context), 0u);
    // The last piece is cut to what is left: 768 bytes in pieces of 7 make 109 full pieces and one
    // of 5. Empty data makes no update call at all.
    for (size_t at = 0; at < data.size(); at += piece)
        EXPECT_EQ(qvsl_md5_update(&context, data.data() + at, std::min(piece, data.size() - at)), 0u);
    EXPECT_EQ(qvsl_md5_final(&context), 0u);
    return context.hex;
}

struct vector_case {
    const char* message;
    const char* hex;
};

}  // namespace

TEST(Md5, Rfc1321TestSuite) {
    static constexpr vector_case kSuite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : kSuite) EXPECT_EQ(md5_hex(c.message), c.hex) << '"' << c.message << '"';
}

TEST(Md5, DigestBytesMatchTheText) {
    qvsl_md5_context context;
    EXPECT_EQ(qvsl_md5_init(&context), 0u);
    EXPECT_EQ(qvsl_md5_update(&context, "abc", 3), 0u);
    EXPECT_EQ(qvsl_md5_final(&context), 0u);
    static constexpr uint8_t kDigest[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                            0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
    // Compared as vectors so that the bytes are compared; the bare arrays would decay to pointers
    // and compare addresses.
    EXPECT_EQ(std::vector<uint8_t>(context.digest, context.digest + 16), std::vector<uint8_t>(kDigest, kDigest + 16));
    // 16 bytes give 32 hex digits, so index 32 has to hold the terminator.
    EXPECT_EQ(context.hex[32], '\0');
}

// Lengths around the padding boundaries: the length field fits in the last
// block up to 55 bytes and needs one more block from 56.
TEST(Md5, LengthsAroundPaddingBoundaries) {
    // MD5 adds one marker byte and an 8-byte length: 55 + 1 + 8 = 64 fills a block exactly, while
    // 56 + 9 = 65 spills over. 119 and 120 are the same pair one block later.
    static constexpr std::pair<size_t, const char*> kCases[] = {
        {55, "ef1772b6dff9a122358552954ad0df65"},  {56, "3b0c8ac703f828b04c6c197006d17218"},
        {57, "652b906d60af96844ebd21b674f35e93"},  {63, "b06521f39153d618550606be297466d5"},
        {64, "014842d480b571495a4a0363793f7367"},  {65, "c743a45e0d2e6a95cb859adae0248435"},
        {119, "8a7bd0732ed6a28ce75f6dabc90e1613"}, {120, "5f61c0ccad4cac44c75ff505e1f1e537"},
        {127, "020406e1d05cdc2aa287641f7ae2cc39"}, {128, "e510683b3f5ffe4093d021808bc6ff70"},
    };
    for (const auto& [length, hex] : kCases) EXPECT_EQ(md5_hex(std::string(length, 'a')), hex) << length;
}

TEST(Md5, PiecesAcrossBlockBoundariesGiveTheSameDigest) {
    std::vector<uint8_t> data;
    // 768 bytes, which is 12 whole blocks. The bytes differ within a block, so one copied to the
    // wrong place would change the digest; a run of equal letters would hide that.
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) data.push_back(static_cast<uint8_t>(b));
    const char* kExpected = "e6899eaaf06fd702f3ed3f988eb19362";
    // Sizes just below, at and just above 64 and 128 leave the block buffer partly full, full or
    // bypassed by whole blocks; 768 is the message in one call.
    for (size_t piece : {1, 2, 3, 7, 55, 56, 63, 64, 65, 127, 128, 129, 768})
        EXPECT_EQ(md5_hex_in_pieces(data, piece), kExpected) << "pieces of " << piece;

    // Two updates, split at every point.
    const std::string whole = md5_hex(data.data(), 200);
    // Splits 0 and 200 make one of the two updates empty. `whole` comes from the same functions,
    // so this loop proves only that the split does not matter; the fixed digests prove the value.
    for (size_t split = 0; split <= 200; ++split) {
        qvsl_md5_context context;
        EXPECT_EQ(qvsl_md5_init(&context), 0u);
        EXPECT_EQ(qvsl_md5_update(&context, data.data(), split), 0u);
        EXPECT_EQ(qvsl_md5_update(&context, data.data() + split, 200 - split), 0u);
        EXPECT_EQ(qvsl_md5_final(&context), 0u);
        EXPECT_EQ(context.hex, whole) << "split at " << split;
    }
}

TEST(Md5, AbcAsThreeOneByteUpdates) {
    qvsl_md5_context context;
    EXPECT_EQ(qvsl_md5_init(&context), 0u);
    // Looping over a std::string leaves out the terminator, which a loop over the literal would
    // feed as a fourth byte. `c` is a new copy each time, so update has to take the byte during
    // the call.
    for (char c : std::string("abc")) EXPECT_EQ(qvsl_md5_update(&context, &c, 1), 0u);
    EXPECT_EQ(qvsl_md5_final(&context), 0u);
    EXPECT_STREQ(context.hex, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, OneMillionLetters) {
    const std::vector<uint8_t> data(1000000, 'a');
    // 1000 bytes are 15 blocks and 40 bytes, so seven of every eight updates start in the middle
    // of a block.
    EXPECT_EQ(md5_hex_in_pieces(data, 1000), "7707d6ae4e027c70eea2a935c2296f21");
    EXPECT_EQ(md5_hex(data.data(), data.size()), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(Md5, InitStartsAFreshMessageAfterFinal) {
    qvsl_md5_context context;
    EXPECT_EQ(qvsl_md5_init(&context), 0u);
    EXPECT_EQ(qvsl_md5_update(&context, "something else", 14), 0u);
    EXPECT_EQ(qvsl_md5_final(&context), 0u);
    // No other call is needed between final and init: the 14 bytes hashed before must leave no
    // trace in the next digest.
    EXPECT_EQ(qvsl_md5_init(&context), 0u);
    EXPECT_EQ(qvsl_md5_update(&context, "abc", 3), 0u);
    EXPECT_EQ(qvsl_md5_final(&context), 0u);
    EXPECT_STREQ(context.hex, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Md5, MissingArgumentsAreRefusedAndReported) {
    // Has to be in place before the first refused call, because the count below includes every
    // refusal.
    qvsl_test::error_capture capture({6});
    EXPECT_EQ(qvsl_md5_init(nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_md5_update(nullptr, "a", 1), kInvalidArg);
    EXPECT_EQ(qvsl_md5_final(nullptr), kInvalidArg);

    qvsl_md5_context context;
    EXPECT_EQ(qvsl_md5_init(&context), 0u);
    EXPECT_EQ(qvsl_md5_update(&context, nullptr, 1), kInvalidArg);
    // Three null contexts and one null data pointer make four reports, each with the returned
    // code.
    EXPECT_EQ(capture.codes(), (std::vector<qvsl_error_code>(4, kInvalidArg)));
    EXPECT_EQ(capture.all().front().source, "qvsl_md5");

    // Nothing to add: a NULL pointer is fine and the message stays empty.
    EXPECT_EQ(qvsl_md5_update(&context, nullptr, 0), 0u);
    // The refused update has left the context usable, with nothing added to the message.
    EXPECT_EQ(qvsl_md5_final(&context), 0u);
    EXPECT_STREQ(context.hex, "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(capture.codes().size(), 4u);
}

TEST(Md5, IsHex) {
    // Blanks are allowed before and after the digits but not between them, and 1 to 32 digits
    // pass, so a text need not be a full digest. The last two rows hold bytes that are neither
    // digits nor blanks; those from 0xc3 are negative where char is signed.
    static constexpr std::pair<const char*, bool> kCases[] = {
        {"ab12", true},
        {"ab12 ", true},
        {" \t0123456789abcdefABCDEF0123456789\n", true},  // 32 digits between blanks
        {"0", true},
        {"", false},
        {"   ", false},
        {"0123456789abcdef0123456789abcdef0", false},  // 33 digits
        {"g1", false},
        {"ab 12", false},
        {"ab12\x7f", false},
        {"ab12\xc3\xa9", false},
    };
    for (const auto& [text, expected] : kCases) EXPECT_EQ(qvsl_md5_is_hex(text), expected) << '"' << text << '"';
    EXPECT_FALSE(qvsl_md5_is_hex(nullptr));
}

TEST(Md5, LifeCycleHoldsMemoryAndString) {
    // Counts are compared with their starting values, so references held elsewhere do not upset
    // the test.
    const uint32_t memory = qvsl_memory_init_count();
    const uint32_t string = qvsl_string_init_count();
    EXPECT_EQ(qvsl_md5_initialize(), 0u);
    EXPECT_EQ(qvsl_memory_init_count(), memory + 2);  // its own and the string package's
    EXPECT_EQ(qvsl_string_init_count(), string + 1);
    EXPECT_EQ(qvsl_md5_shutdown(), 0u);
    EXPECT_EQ(qvsl_memory_init_count(), memory);
    EXPECT_EQ(qvsl_string_init_count(), string);
    // Its single reference is already gone, so another shutdown is refused instead of taking the
    // count below zero.
    EXPECT_EQ(qvsl_md5_shutdown(), QVSL_NOT_INITIALIZED);
}
