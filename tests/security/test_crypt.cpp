// The encryption package's dispatcher, key generation, the scheme table and
// the "XQVC" header reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypt_test_support.h"
#include "error_capture.h"
#include "log_capture.h"
#include "qcrypt.h"
#include "qv_crypt1.h"
#include "qv_crypt2.h"
#include "qv_crypt3.h"
#include "qv_crypt4.h"

namespace {

using namespace qvsl_test;

// The range is half open: from is included and to is not. Both must lie within b, because nothing
// here checks them.
bytes slice(const bytes& b, size_t from, size_t to) { return bytes(b.begin() + long(from), b.begin() + long(to)); }
std::string text_of(const bytes& b, size_t from, size_t to) { return std::string(b.begin() + long(from), b.begin() + long(to)); }

// Adds nothing to CryptPackage but the suite's name. Its TearDown also demands that test mode is
// off, so a test that switches it on must switch it off again.
class Crypt : public CryptPackage {};

}  // namespace

TEST(CryptLifeCycle, CallsOutsideInitializeFailAndTheTableIsRegistered) {
    const bytes data = to_bytes("data");
    crypt_result out;
    seal_with("qv-crypt-4", 1, "00", data, out);
    EXPECT_EQ(out.code, kCryptNotInitialized);
    char* a = nullptr;
    char* b = nullptr;
    EXPECT_EQ(qvsl_crypt_generate_keys("qv-crypt-4", 1, &a, &b), kCryptNotInitialized);
    // Without a matching initialize the answer is a bare 7, not the package's 0x900E0007.
    EXPECT_EQ(qvsl_crypt_shutdown(), 7u);

    ASSERT_EQ(qvsl_crypt_initialize(), 0u);
    // The package counts its starts: two calls need two shutdowns before the count is back at 0.
    ASSERT_EQ(qvsl_crypt_initialize(), 0u);
    EXPECT_EQ(qvsl_crypt_init_count(), 2u);
    EXPECT_GE(qv_prng_index(), 0);
    EXPECT_GE(qcrypt_md5_index(), 0);
    EXPECT_GE(qv_crypt1_cipher_index(), 0);
    EXPECT_EQ(qcrypt_test_mode(), 0);
    EXPECT_EQ(qv_crypt4_default_version(), 1u);
    EXPECT_EQ(qvsl_crypt_shutdown(), 0u);
    EXPECT_EQ(qvsl_crypt_shutdown(), 0u);
    EXPECT_EQ(qvsl_crypt_init_count(), 0u);
}

TEST(CryptTable, RowsInOrderWithTheirNumbersAndSizes) {
    const char* names[] = {"qv-crypt-1", "qv-crypt-2", "qv-crypt-3", "qv-crypt-4"};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(qcrypt_algorithms[i].name, names[i]);
        EXPECT_EQ(qcrypt_algorithms[i].one, 1u);
        // Scheme numbers start at 1 and rows at 0, so row i holds number i + 1, and 0 finds
        // nothing.
        EXPECT_EQ(qcrypt_algorithms[i].number, i + 1);
        EXPECT_EQ(qcrypt_algorithm_find(i + 1), &qcrypt_algorithms[i]);
    }
    // The row after the last scheme has a null name, which marks the end of the table.
    EXPECT_EQ(qcrypt_algorithms[4].name, nullptr);
    EXPECT_EQ(qcrypt_algorithm_find(0), nullptr);
    EXPECT_EQ(qcrypt_algorithm_find(5), nullptr);

    struct sizes {
        uint32_t number, overhead, private_digits, public_digits;
    };
    // The overhead does not depend on the data size. One byte over QCRYPT_MAX_DATA gives 0, so a
    // caller must take 0 as a refusal and not as a size.
    for (const sizes& row : {sizes{1, 184, 416, 216}, sizes{2, 84, 50, 50}, sizes{3, 208, 420, 216}}) {
        const qcrypt_algorithm* scheme = qcrypt_algorithm_find(row.number);
        EXPECT_EQ(scheme->envelope_size(100), 100 + row.overhead);
        EXPECT_EQ(scheme->envelope_size(QCRYPT_MAX_DATA), QCRYPT_MAX_DATA + row.overhead);
        EXPECT_EQ(scheme->envelope_size(QCRYPT_MAX_DATA + 1), 0u);
        // The first argument picks the key: 0 is the private text and 1 the public one. Lengths
        // count hexadecimal digits, two to a byte.
        EXPECT_EQ(scheme->key_length(0, 0), row.private_digits);
        EXPECT_EQ(scheme->key_length(1, 0), row.public_digits);
    }
    // qv-crypt-4 answers its envelope size with qv-crypt-3's operation.
    EXPECT_EQ(qcrypt_algorithm_find(4)->envelope_size(1000), 1208u);
    // Indexed by key version, so the pair for version 0 is a filler that the loop, starting at 1,
    // does not read. An unknown version or a kind other than 0 and 1 gives length 0.
    const uint32_t digits[5][2] = {{0, 0}, {164, 80}, {184, 100}, {304, 216}, {420, 216}};
    for (uint32_t v = 1; v <= 4; ++v) {
        EXPECT_EQ(qv_crypt4_key_length(0, v), digits[v][0]);
        EXPECT_EQ(qv_crypt4_key_length(1, v), digits[v][1]);
    }
    EXPECT_EQ(qv_crypt4_key_length(1, 5), 0u);
    EXPECT_EQ(qv_crypt4_key_length(2, 1), 0u);
}

TEST(CryptTable, TheDefaultKeyVersionIsSetOnlyByTheFirstInitialization) {
    ASSERT_EQ(qvsl_crypt_initialize(), 0u);
    // The package is already running, so asking for version 3 is answered with success and yet the
    // default stays 1. A version outside the range, 5, is refused even so, unless the call carries
    // the table's flag.
    EXPECT_EQ(qv_crypt4_init(0, 3), 0) << "answered without a change";
    EXPECT_EQ(qv_crypt4_default_version(), 1u);
    EXPECT_EQ(qv_crypt4_init(0, 5), QCRYPT_EINVAL);
    EXPECT_EQ(qv_crypt4_init(QCRYPT_FLAG_FROM_TABLE, 5), 0) << "the table's call keeps the default";
    EXPECT_EQ(qv_crypt4_default_version(), 1u);
    EXPECT_EQ(qv_crypt4_version_for_group(2), 3);
    EXPECT_EQ(qv_crypt4_version_for_group(4), -1);
    // 108 bytes are the 216 hexadecimal digits of a version 4 public text, halved.
    EXPECT_EQ(QV_CRYPT4_PUBKEYSZ(4), 108u);
    EXPECT_EQ(qvsl_crypt_shutdown(), 0u);
}

TEST(CryptHelpers, HexConversions) {
    uint32_t value = 7;
    EXPECT_EQ(qcrypt_hex_to_u32("00fF", 4, &value), 0);
    EXPECT_EQ(value, 255u);
    value = 7;
    // The marker 7 shows that a bad digit leaves the output alone, although two good digits came
    // before it.
    EXPECT_EQ(qcrypt_hex_to_u32("00g0", 4, &value), QCRYPT_EINVAL);
    EXPECT_EQ(value, 7u) << "unchanged";
    // Nine digits would need 36 bits, so the count itself is refused. No digits at all is accepted
    // and does write a 0, as the next checks show.
    EXPECT_EQ(qcrypt_hex_to_u32("123456789", 9, &value), QCRYPT_ERANGE);
    EXPECT_EQ(qcrypt_hex_to_u32("1", -1, &value), QCRYPT_ERANGE);
    EXPECT_EQ(qcrypt_hex_to_u32("", 0, &value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(qcrypt_hex_to_u32("DeadBeef", 8, &value), 0);
    EXPECT_EQ(value, 0xDEADBEEFu);

    char text[9] = "xxxxxxxx";
    EXPECT_EQ(qcrypt_u32_to_hex(36, 4, text), 0);
    EXPECT_EQ(std::string(text, 4), "0024");
    // 0x12345 has five digits; with room for four the leading 1 is dropped without an error. More
    // than eight digits are refused, since a 32-bit value has no more.
    EXPECT_EQ(qcrypt_u32_to_hex(0x12345, 4, text), 0);
    EXPECT_EQ(std::string(text, 4), "2345") << "the low 4 x count bits";
    EXPECT_EQ(qcrypt_u32_to_hex(1, 9, text), QCRYPT_ERANGE);
    EXPECT_EQ(qcrypt_u32_to_hex(1, 0, text), 0);

    const unsigned char bytes[3] = {0x00, 0xab, 0x7f};
    EXPECT_STREQ(qcrypt_hex_dump(bytes, 3), "00ab7f");
    const std::vector<unsigned char> many(2000, 0x11);
    // 2000 bytes would need 4000 digits. The dump stops at 1023 bytes, or 2046 digits, so a long
    // input is cut and not refused.
    EXPECT_EQ(std::strlen(qcrypt_hex_dump(many.data(), 2000)), 2046u) << "at most 1,023 bytes";
}

TEST(CryptHelpers, ErrorTextsGoToTheContextsBuffer) {
    char buffer[64];
    qcrypt_context context{};
    context.error_buffer = buffer;
    context.error_buffer_size = sizeof buffer;
    EXPECT_EQ(qcrypt_error_text("qv_crypt4", 12, "no_func_here", &context, "bad %s %d", "size", 5), 0);
    EXPECT_STREQ(buffer, "qv_crypt4:12 no_func_here() bad size 5");
    // With 20 bytes, 19 characters and the terminator fit, and the answer is still 0: a cut
    // message does not count as a failure.
    context.error_buffer_size = 20;
    EXPECT_EQ(qcrypt_error_text("qv_crypt4", 12, "no_func_here", &context, "%s", "a long message"), 0);
    EXPECT_EQ(std::strlen(buffer), 19u) << "bounded by the size";
    std::strcpy(buffer, "kept");
    // A size of 0 leaves no room even for a terminator, so the buffer must not be touched.
    context.error_buffer_size = 0;
    EXPECT_EQ(qcrypt_error_text("x", 1, "f", &context, "not written"), 0);
    EXPECT_STREQ(buffer, "kept");
    EXPECT_EQ(qcrypt_error_text("x", 1, "f", nullptr, "no context"), 0);
}

TEST(CryptHeader, ParseTakesSchemeAndKeyVersionAndRefusesEachBadField) {
    struct header_case {
        const char* header;
        int answer;
        const char* text;
    };
    // Each refused row changes the accepted first row in one field. In "XQVC" "0024" "4201", 0x24
    // is the header's 36 bytes, 4 the scheme, 2 the key version and 01 the header version. 0x4202
    // is 16898 and 0x25 is 37, which is how these numbers reach the messages in decimal.
    const header_case cases[] = {
        {"XQVC00244201000000620010000000640010", 0, ""},
        {"XQVC00244202000000620010000000640010", QCRYPT_EINVAL, "16898 != QV_ASYMHDR_HDRVER"},
        {"XQVC00240001000000620010000000640010", QCRYPT_EINVAL, "unknown alogrithm qv-crypt-0"},
        {"XQVC00254201000000620010000000640010", QCRYPT_EINVAL, "37 != QV_ASYMHDR_HDRSZ"},
        {"XQVD00244201000000620010000000640010", QCRYPT_EINVAL, "bad QV_ASYMHDR_MAGIC"},
        {"XQVC002x4201000000620010000000640010", QCRYPT_EINVAL, "bad hex header size"},
        {"XQVC0024420z000000620010000000640010", QCRYPT_EINVAL, "bad hex version"},
        {"XQVC00245101000000620010000000640010", QCRYPT_EINVAL, "unknown alogrithm qv-crypt-5"},
    };
    for (const header_case& c : cases) {
        SCOPED_TRACE(c.header);
        char buffer[128] = {};
        qcrypt_context context{};
        context.error_buffer = buffer;
        context.error_buffer_size = sizeof buffer;
        const qcrypt_algorithm* row = nullptr;
        uint32_t version = 99;
        EXPECT_EQ(qcrypt_header_parse(&context, reinterpret_cast<const unsigned char*>(c.header), &row, &version),
                  c.answer);
        if (c.answer == 0) {
            EXPECT_EQ(row, qcrypt_algorithm_find(4));
            EXPECT_EQ(version, 2u);
        } else {
            // The text is searched for and not compared whole, because qcrypt_error_text puts the
            // module, line and function in front of it.
            EXPECT_NE(std::string(buffer).find(c.text), std::string::npos) << buffer;
        }
    }
}

TEST_F(Crypt, ANullSchemeHandsBackACopyAndNamesAreComparedWithCase) {
    const bytes data = to_bytes("the body as it is");
    crypt_result copy;
    // Null stands for no encryption, so key and version do not matter and the result is an
    // allocated copy of the input. An empty name is different: the loop below expects it to be
    // refused as unsupported.
    seal_with(nullptr, 0, "", data, copy);
    ASSERT_EQ(copy.code, 0u);
    EXPECT_EQ(copy.data(), data);
    crypt_result opened;
    open_with(nullptr, 0, "", data, opened);
    ASSERT_EQ(opened.code, 0u);
    EXPECT_EQ(opened.data(), data);

    error_capture errors({QVSL_PKG_ENCRYPTION});
    const key_pair pair = generate("qv-crypt-4", 1);
    // The compression package takes its type name in either case; here a change of case alone
    // makes the scheme unknown.
    for (const char* name : {"QV-CRYPT-4", "qv-crypt-5", "qv-crypt", ""}) {
        crypt_result refused;
        seal_with(name, 1, pair.public_text, data, refused);
        EXPECT_EQ(refused.code, kCryptUnsupported) << name;
        EXPECT_EQ(refused.block, nullptr);
    }
    ASSERT_FALSE(errors.all().empty());
    EXPECT_EQ(errors.all().back().code, kCryptUnsupported);
    EXPECT_EQ(errors.all().back().source, "qvsl_crypt");
}

TEST_F(Crypt, MissingArgumentsAreRefusedAndOutputsStayUnchanged) {
    const bytes data = to_bytes("data");
    // Marker values: a refused call must write neither the pointer nor the size, and both are
    // checked after the whole series.
    void* out = reinterpret_cast<void*>(0x1);
    uint32_t out_size = 77;
    EXPECT_EQ(qvsl_crypt_encrypt("qv-crypt-4", 1, nullptr, 0, data.data(), 4, &out, &out_size), kCryptInvalidArg);
    EXPECT_EQ(qvsl_crypt_encrypt("qv-crypt-4", 1, "k", 1, nullptr, 4, &out, &out_size), kCryptInvalidArg);
    EXPECT_EQ(qvsl_crypt_encrypt("qv-crypt-4", 1, "k", 1, data.data(), 0, &out, &out_size), kCryptInvalidArg);
    EXPECT_EQ(qvsl_crypt_decrypt("qv-crypt-4", 1, "k", 1, data.data(), 4, nullptr, &out_size), kCryptInvalidArg);
    EXPECT_EQ(qvsl_crypt_decrypt("qv-crypt-4", 1, "k", 1, data.data(), 4, &out, nullptr), kCryptInvalidArg);
    // A key text of the wrong length reaches the scheme, which refuses it.
    EXPECT_EQ(qvsl_crypt_decrypt("qv-crypt-4", 1, "k", 1, data.data(), 4, &out, &out_size), kCryptInvalidArg);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
    EXPECT_EQ(out_size, 77u);

    char* a = nullptr;
    char* b = nullptr;
    EXPECT_EQ(qvsl_crypt_generate_keys(nullptr, 1, &a, &b), kCryptInvalidArg);
    EXPECT_EQ(qvsl_crypt_generate_keys("qv-crypt-4", 1, nullptr, &b), kCryptInvalidArg);
    EXPECT_EQ(qvsl_crypt_generate_keys("qv-crypt-4", 1, &a, nullptr), kCryptInvalidArg);
    // qv-crypt-4 has key versions 1 to 4, so 0 and 5 lie just outside on either side. A known
    // scheme with a bad version gives kCryptInvalidArg, while an unknown scheme gives
    // kCryptUnsupported.
    for (uint32_t version : {0u, 5u, 16u}) EXPECT_EQ(qvsl_crypt_generate_keys("qv-crypt-4", version, &a, &b), kCryptInvalidArg);
    EXPECT_EQ(qvsl_crypt_generate_keys("qv-crypt-2", 3, &a, &b), kCryptInvalidArg);
    EXPECT_EQ(qvsl_crypt_generate_keys("Qv-crypt-1", 0, &a, &b), kCryptUnsupported);
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
}

TEST_F(Crypt, GeneratedKeyTextsHaveTheSchemesLengthsAndAreLowerCaseHex) {
    struct expected {
        const char* scheme;
        uint32_t version;
        size_t public_digits, private_digits;
    };
    // qv-crypt-2 has one shared text, so its private text comes back empty and the expected length
    // is 0, although the table states 50 for both kinds.
    for (const expected& e : {expected{"qv-crypt-4", 1, 80, 164}, expected{"qv-crypt-4", 2, 100, 184},
                              expected{"qv-crypt-4", 3, 216, 304}, expected{"qv-crypt-4", 4, 216, 420},
                              expected{"qv-crypt-3", 0, 216, 420}, expected{"qv-crypt-2", 1, 50, 0},
                              expected{"qv-crypt-1", 0, 216, 416}}) {
        SCOPED_TRACE(testing::Message() << e.scheme << " v" << e.version);
        const key_pair pair = generate(e.scheme, e.version);
        EXPECT_EQ(pair.public_text.size(), e.public_digits);
        EXPECT_EQ(pair.private_text.size(), e.private_digits);
        for (char c : pair.public_text + pair.private_text) EXPECT_TRUE(std::strchr("0123456789abcdef", c)) << c;
        const key_pair other = generate(e.scheme, e.version);
        EXPECT_NE(pair.public_text, other.public_text) << "each pair is new";
    }
    // The key packet leads the text: version 94 00, section 1, subsection 0.
    const key_pair pair = generate("qv-crypt-4", 2);
    // The two texts part at the fifth byte, 01 for public and 00 for private. The sixth, 02,
    // agrees with the key version asked for.
    EXPECT_EQ(pair.public_text.substr(0, 12), "940001000102");
    EXPECT_EQ(pair.private_text.substr(0, 12), "940001000002");
}

TEST_F(Crypt, KeyGenerationWritesItsDebugLinesAndFailsCleanWithoutMemory) {
    {
        // The inner scope ends the capture before the failing calls below, so their lines are not
        // recorded.
        log_capture lines({QVSL_PKG_ENCRYPTION}, QVSL_LOG_LEVEL_DEBUG);
        (void)generate("qv-crypt-4", 2);
        ASSERT_EQ(logged_lines().size(), 2u);
        EXPECT_EQ(logged_lines()[0].text, "Allocate for private key for qv-crypt-4, version 2");
        EXPECT_EQ(logged_lines()[1].text, "Allocate for public key for qv-crypt-4, version 2");
    }
    char* a = nullptr;
    char* b = nullptr;
    // 0 fails the first allocation; 1 lets that one through and fails the second. In the second
    // case one key text has already been allocated, and still neither pointer may be handed out.
    for (int32_t successes : {0, 1}) {
        qvsl_memory_fail_after(successes);
        EXPECT_EQ(qvsl_crypt_generate_keys("qv-crypt-3", 0, &a, &b), kCryptNoMemory);
        qvsl_memory_fail_after(-1);
        EXPECT_EQ(a, nullptr);
        EXPECT_EQ(b, nullptr);
    }
}

TEST_F(Crypt, EverySchemeAndVersionRoundTrips) {
    const std::vector<bytes> inputs = {to_bytes("x"), random_bytes(7, 1), random_bytes(1000, 2),
                                       random_bytes(100 * 1024, 3)};
    for (const scheme_version& s : kAllSchemes) {
        const key_pair pair = generate(s.scheme, s.version);
        for (const bytes& in : inputs) {
            SCOPED_TRACE(testing::Message() << s.scheme << " v" << s.version << " size " << in.size());
            crypt_result sealed;
            seal_with(s.scheme, s.version, pair.public_text, in, sealed);
            ASSERT_EQ(sealed.code, 0u);
            crypt_result opened;
            // opening_key picks the text: the private one, except for qv-crypt-2, which opens with
            // the same text that sealed.
            open_with(s.scheme, s.version, opening_key(s.scheme, pair), sealed.data(), opened);
            ASSERT_EQ(opened.code, 0u);
            EXPECT_EQ(opened.data(), in);
            crypt_result again;
            seal_with(s.scheme, s.version, pair.public_text, in, again);
            // The same key and input sealed twice must differ, since equal envelopes would mean
            // that a session key and IV had been used again.
            EXPECT_NE(again.data(), sealed.data()) << "a new session key and IV each time";
        }
    }
}

TEST_F(Crypt, EnvelopeLayoutsAndSizes) {
    const bytes data = random_bytes(100, 4);
    const key_pair v2 = generate("qv-crypt-4", 2);
    crypt_result sealed;
    seal_with("qv-crypt-4", 2, v2.public_text, data, sealed);
    ASSERT_EQ(sealed.code, 0u);
    const bytes e4 = sealed.data();
    EXPECT_EQ(text_of(e4, 0, 12), "XQVC00244201");
    uint32_t e = 0;
    ASSERT_EQ(qcrypt_hex_to_u32(reinterpret_cast<const char*>(e4.data()) + 16, 4, &e), 0);
    // e is the key packet's length, read from digits 16 to 19. The rest is fixed for 100 bytes of
    // data: 36 of header, 16 of IV, 100 of ciphertext and 16 of digest make 168.
    EXPECT_EQ(e4.size(), 168 + e);
    // The remaining fields, with the packet length left out because it varies: a field of zeros,
    // 0x10 for a 16-byte IV, 0x64 for the 100 data bytes and 0x10 for the 16-byte digest.
    EXPECT_EQ(text_of(e4, 12, 16) + text_of(e4, 20, 36), "0000" "0010" "00000064" "0010");
    EXPECT_EQ(slice(e4, 36, 40), (bytes{0x94, 0x00, 0x01, 0x03}));
    EXPECT_EQ(e4[40], 3) << "MD5";

    const key_pair v3 = generate("qv-crypt-3", 0);
    seal_with("qv-crypt-3", 0, v3.public_text, data, sealed);
    ASSERT_EQ(sealed.code, 0u);
    EXPECT_EQ(text_of(sealed.data(), 0, 12), "XQVC00240001");
    // The table's 208 is an upper limit, as the key packet may come out shorter, so the size is
    // not compared for equality.
    EXPECT_LE(sealed.size, 100u + 208);

    const key_pair v1 = generate("qv-crypt-2", 1);
    seal_with("qv-crypt-2", 1, v1.public_text, data, sealed);
    ASSERT_EQ(sealed.code, 0u);
    EXPECT_EQ(text_of(sealed.data(), 0, 36), "XQVC002421010000001000100000006" "40010");
    // Here the key packet has a fixed 16 bytes, and the size is exact: 36 + 16 + 16 + 100 + 16 =
    // 184, the 84 bytes of overhead that the table states.
    EXPECT_EQ(sealed.size, 184u);

    const key_pair k1 = generate("qv-crypt-1", 0);
    for (size_t n : {size_t{1}, size_t{100}, size_t{4096}}) {
        seal_with("qv-crypt-1", 0, k1.public_text, random_bytes(n, 5), sealed);
        ASSERT_EQ(sealed.code, 0u);
        EXPECT_EQ(sealed.size, n + 184) << "whatever the packet's length";
        EXPECT_EQ(text_of(sealed.data(), 0, 4), "XQVE");
    }
}

TEST_F(Crypt, TamperingIsRefusedWithTheDigestCode) {
    const bytes data = random_bytes(300, 6);
    for (const scheme_version& s : kAllSchemes) {
        SCOPED_TRACE(testing::Message() << s.scheme << " v" << s.version);
        const key_pair pair = generate(s.scheme, s.version);
        crypt_result sealed;
        seal_with(s.scheme, s.version, pair.public_text, data, sealed);
        ASSERT_EQ(sealed.code, 0u);
        const bytes good = sealed.data();
        // The last bytes (digest or tag), the middle of the ciphertext, the
        // first ciphertext byte, and the IV's or nonce's first 8 bytes.
        const size_t digest_at = good.size() - 16;
        // Counted from the end, because the parts in front vary in length: the last 16 bytes are
        // digest or tag, the 300 before them ciphertext, and the 16 before those end in the IV or
        // nonce.
        const size_t cipher_at = digest_at - data.size();
        const bool tea = std::string(s.scheme) != "qv-crypt-1";
        for (size_t at : {good.size() - 1, digest_at, cipher_at + 150, cipher_at, cipher_at - 9, cipher_at - 16,
                          cipher_at - 1}) {
            SCOPED_TRACE(at);
            bytes bad = good;
            bad[at] ^= 0x20;
            crypt_result opened;
            open_with(s.scheme, s.version, opening_key(s.scheme, pair), bad, opened);
            // This case has to come first. For qv-crypt-2 the position also lies before the
            // ciphertext, and the next branch would then expect changed data where none arises.
            if (tea && at == cipher_at - 1) {
                // TEA-OFB feeds back only the IV's first 8 bytes.
                EXPECT_EQ(opened.code, 0u);
                EXPECT_EQ(opened.data(), data);
            } else if (std::string(s.scheme) == "qv-crypt-2" && at < cipher_at) {
                // qv-crypt-2's digest covers only the ciphertext: another IV
                // opens to other bytes.
                EXPECT_EQ(opened.code, 0u);
                EXPECT_NE(opened.data(), data);
            } else {
                // Damage inside a buffer of the right length is found by the digest or tag and
                // gives kCryptIoError.
                EXPECT_EQ(opened.code, kCryptIoError);
                EXPECT_EQ(opened.block, nullptr);
            }
        }
        // Cut short anywhere: refused without reading past the end.
        for (size_t size : {size_t{0}, size_t{1}, size_t{36}, size_t{168}, good.size() - 1}) {
            if (size == 0) continue;
            crypt_result opened;
            open_with(s.scheme, s.version, opening_key(s.scheme, pair), slice(good, 0, size), opened);
            // A length that does not fit is a different failure from a wrong digest and gives
            // kCryptInvalidArg, even when a single byte is missing.
            EXPECT_EQ(opened.code, kCryptInvalidArg) << size;
        }
    }
}

TEST_F(Crypt, EveryByteOfAnEnvelopeIsCoveredExceptWhatTheReaderIgnores) {
    const bytes data = random_bytes(20, 9);
    const key_pair pair = generate("qv-crypt-4", 2);
    crypt_result sealed;
    seal_with("qv-crypt-4", 2, pair.public_text, data, sealed);
    ASSERT_EQ(sealed.code, 0u);
    const bytes good = sealed.data();
    // From the end: 16 bytes of digest, 20 of ciphertext and 16 of IV, so the IV starts 52 bytes
    // before the end, whatever the key packet's length.
    const size_t iv_at = good.size() - 16 - data.size() - 16;
    for (size_t at = 0; at < good.size(); ++at) {
        bytes bad = good;
        // Flipping the lowest bit turns a decimal digit into another one, 4 into 5 or 0 into 1, so
        // header fields change in value and stay readable as hexadecimal.
        bad[at] ^= 0x01;
        crypt_result opened;
        open_with("qv-crypt-4", 2, pair.private_text, bad, opened);
        // The version word's scheme and key-version digits are only noted
        // (every key version has the same sizes), the "0000" field is not
        // read, and TEA-OFB feeds back only the IV's first 8 bytes.
        const bool ignored = at == 8 || at == 9 || (at >= 12 && at < 16) || (at >= iv_at + 8 && at < iv_at + 16);
        if (ignored) {
            EXPECT_EQ(opened.code, 0u) << at;
        } else {
            // The code is left open, since a bad header, a bad key packet and a bad digest need
            // not fail alike.
            EXPECT_NE(opened.code, 0u) << at;
            EXPECT_EQ(opened.block, nullptr) << at;
        }
    }
}

TEST_F(Crypt, AWrongPrivateKeyIsRefused) {
    const bytes data = to_bytes("for the right holder only");
    for (const scheme_version& s : kAllSchemes) {
        if (std::string(s.scheme) == "qv-crypt-2") continue;  // symmetric: see the scheme tests
        SCOPED_TRACE(testing::Message() << s.scheme << " v" << s.version);
        const key_pair pair = generate(s.scheme, s.version), other = generate(s.scheme, s.version);
        crypt_result sealed, opened;
        seal_with(s.scheme, s.version, pair.public_text, data, sealed);
        ASSERT_EQ(sealed.code, 0u);
        // Another pair's key has the right form and length, so the attempt goes through to the
        // point where the contents do not agree, and gives kCryptIoError.
        open_with(s.scheme, s.version, other.private_text, sealed.data(), opened);
        EXPECT_EQ(opened.code, kCryptIoError);
        open_with(s.scheme, s.version, pair.public_text, sealed.data(), opened);
        EXPECT_EQ(opened.code, kCryptInvalidArg) << "a public text has the wrong length";
    }
}

TEST_F(Crypt, OutOfMemoryAtEveryAllocationFailsClean) {
    const bytes data = random_bytes(64, 7);
    const key_pair pair = generate("qv-crypt-4", 1);
    crypt_result sealed;
    seal_with("qv-crypt-4", 1, pair.public_text, data, sealed);
    ASSERT_EQ(sealed.code, 0u);
    // The dispatcher maps a scheme's failed allocation (22) like any refusal.
    qvsl_memory_fail_after(0);
    // One result serves all three calls: seal_with and open_with free the block it holds and clear
    // the pointer before they start.
    crypt_result refused;
    seal_with("qv-crypt-4", 1, pair.public_text, data, refused);
    EXPECT_EQ(refused.code, kCryptInvalidArg);
    open_with("qv-crypt-4", 1, pair.private_text, sealed.data(), refused);
    EXPECT_EQ(refused.code, kCryptInvalidArg);
    // The null scheme's copy is allocated by the dispatcher itself, so here the shortage is
    // reported as kCryptNoMemory.
    seal_with(nullptr, 0, "", data, refused);
    EXPECT_EQ(refused.code, kCryptNoMemory);
    qvsl_memory_fail_after(-1);
}

TEST_F(Crypt, AFailingRandomSourceFailsEverySealAndKeyGeneration) {
    const bytes data = to_bytes("needs fresh values");
    std::vector<key_pair> pairs;
    // The keys are made while the random source still works; later the generation itself would
    // fail, and the seals could not be tested.
    for (const scheme_version& s : kAllSchemes) pairs.push_back(generate(s.scheme, s.version));
    // A source that answers 0 has delivered nothing. Sealing and key generation must then stop,
    // and not go on with a buffer that was not filled.
    qv_prng_set_source([](void*, size_t) { return 0; });
    for (size_t i = 0; i < pairs.size(); ++i) {
        // pairs was filled in the order of kAllSchemes, so the same index gives a scheme and its
        // key.
        const scheme_version& s = kAllSchemes[i];
        crypt_result refused;
        seal_with(s.scheme, s.version, pairs[i].public_text, data, refused);
        EXPECT_EQ(refused.code, kCryptInvalidArg) << s.scheme << " v" << s.version;
        char* a = nullptr;
        char* b = nullptr;
        EXPECT_EQ(qvsl_crypt_generate_keys(s.scheme, s.version, &a, &b), kCryptInvalidArg) << s.scheme;
        EXPECT_EQ(a, nullptr);
    }
    // Null puts the usual source back. The seal after it proves this, and without it later tests
    // in the same process would go on failing.
    qv_prng_set_source(nullptr);
    crypt_result sealed;
    seal_with("qv-crypt-4", 1, pairs[0].public_text, data, sealed);
    EXPECT_EQ(sealed.code, 0u);
}

TEST_F(Crypt, TimingLinesNameTheOperationAndTheScheme) {
    // The pair is made before the capture starts, so the one line expected below can come from the
    // seal alone.
    const key_pair pair = generate("qv-crypt-4", 1);
    log_capture lines({QVSL_PKG_ENCRYPTION}, QVSL_LOG_LEVEL_TIMING);
    crypt_result sealed;
    seal_with("qv-crypt-4", 1, pair.public_text, random_bytes(10, 8), sealed);
    ASSERT_EQ(sealed.code, 0u);
    ASSERT_EQ(logged_lines().size(), 1u);
    const std::string& line = logged_lines()[0].text;
    EXPECT_EQ(line.substr(0, 4), "CNT|");
    // The middle of the line is searched for because the time in front changes from run to run. 10
    // is the size of the plain data, not of the envelope.
    EXPECT_NE(line.find("|encrypt|10|0x00000000|qv-crypt-4"), std::string::npos) << line;
}
