/*
 * Tests an envelope that carries data optionally compressed and then encrypted, and the keyed
 * stream that does the encrypting. The helpers wrap the encode and decode calls so that a test
 * sees a code, a size and a block together, and the fixture holds the package open around each
 * test. The tests go from life cycle and layout through round trips, keys, bad arguments, damage
 * and failed allocations to a cross-check against a Python implementation. The last group calls
 * the stream directly, with just the random package started where a nonce is needed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "error_capture.h"
#include "log_capture.h"
#include "python_reference.h"
#include "security_test_support.h"
#include "qcrypt.h"
#include "qvsl_compression.h"
#include "qvsl_crypt4.h"
#include "qvsl_dataencode.h"
#include "qvsl_memory.h"
#include "qvsl_random.h"
#include "qvsl_time.h"

namespace {

// The upper half of a code names the package that raised it, so these constants also tell which
// layer refused: 0x9010 is the envelope, 0x900E the stream and 0x9007 the compression.
constexpr qvsl_error_code kInvalidArg = 0x90100001u;
constexpr qvsl_error_code kNoMemory = 0x90100002u;
constexpr qvsl_error_code kNotInitialized = 0x90100007u;
constexpr qvsl_error_code kInvalidFormat = 0x90100009u;
constexpr qvsl_error_code kStreamInvalidArg = 0x900E0001u;
constexpr qvsl_error_code kStreamTooSmall = 0x900E0008u;
constexpr qvsl_error_code kZipInvalidArg = 0x90070001u;

using qvsl_test::bytes;
using qvsl_test::random_bytes;
using qvsl_test::to_bytes;

// Appends whole tracks until the text is long enough, then cuts it to exactly size bytes, so the
// result may end in the middle of a tag. The repeated markup gives the compressor something to
// shrink, unlike random_bytes.
bytes response_xml(size_t size) {
    std::string text = "<RESPONSES><RESPONSE STATUS=\"OK\">";
    for (int i = 0; text.size() < size; ++i)
        text += "<TRACK><TITLE>Track " + std::to_string(i) + "</TITLE><LENGTH>" + std::to_string(180 + i % 97) +
                "</LENGTH></TRACK>";
    text.resize(size);
    return to_bytes(text);
}

const bytes kKey = to_bytes("0123456789abcdef");

using result = qvsl_test::result<qvsl_dataencode_free>;

// Stores the block even when the call fails, so that tests can check that a failed call handed
// nothing out. An empty key goes in as a null pointer with length zero.
void encode(const bytes& in, uint8_t flags, const bytes& key, result& out) {
    void* block = nullptr;
    out.code = qvsl_dataencode_encode(in.data(), static_cast<uint32_t>(in.size()), &block, &out.size, flags,
                                      key.empty() ? nullptr : key.data(), static_cast<uint32_t>(key.size()));
    out.block = static_cast<uint8_t*>(block);
}

void decode(const bytes& in, const bytes& key, result& out) {
    void* block = nullptr;
    out.code = qvsl_dataencode_decode(in.data(), static_cast<uint32_t>(in.size()), &block, &out.size,
                                      key.empty() ? nullptr : key.data(), static_cast<uint32_t>(key.size()));
    out.block = static_cast<uint8_t*>(block);
}

// For tests that need an envelope as a starting point. The code is checked with EXPECT because an
// ASSERT cannot be used in a function that returns a value.
bytes encoded(const bytes& in, uint8_t flags, const bytes& key = kKey) {
    result out;
    encode(in, flags, key, out);
    EXPECT_EQ(out.code, 0u);
    return out.data();
}

// Computes the four check bytes with the library's own function, so a comparison with it proves
// where a check sits and what it covers, not that the algorithm is right. The Python reference
// test covers that side.
bytes check_of(const bytes& data) {
    static constexpr uint8_t kCheckConstant[16] = {0x5a, 0x1c, 0xe3, 0x47, 0x90, 0x2b, 0xd6, 0x71,
                                                   0x0f, 0x88, 0xc4, 0x3e, 0xa9, 0x65, 0x17, 0xb2};
    bytes check(4);
    EXPECT_EQ(_qvsl_dataencode_check(data.data(), static_cast<uint32_t>(data.size()), kCheckConstant, 16,
                                     check.data(), 4),
              0u);
    return check;
}

bytes slice(const bytes& b, size_t from, size_t to) { return bytes(b.begin() + long(from), b.begin() + long(to)); }

class DataEncode : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qvsl_dataencode_initialize(), 0u); }
    void TearDown() override {
        // Disarms the allocation failure before shutdown, so a test that ended early cannot pass
        // it on to the next one.
        qvsl_memory_fail_after(-1);
        EXPECT_EQ(qvsl_dataencode_shutdown(), 0u);
    }
};

}  // namespace

TEST(DataEncodeLifeCycle, CallsOutsideInitializeFailUnreportedAndDependenciesAreHeld) {
    qvsl_test::error_capture errors({QVSL_PKG_DATAENCODE});
    const bytes data = to_bytes("data");
    result out;
    encode(data, 0, kKey, out);
    EXPECT_EQ(out.code, kNotInitialized);
    decode(to_bytes("XQ1 and some bytes"), kKey, out);
    EXPECT_EQ(out.code, kNotInitialized);
    EXPECT_TRUE(errors.all().empty());
    // Shutdown without a matching initialize answers the bare number 7, not the packaged code
    // 0x90100007.
    EXPECT_EQ(qvsl_dataencode_shutdown(), 7u);

    // The counts are compared with their values before the test, since other holders may exist.
    // The second initialize raises just the envelope's own count: random and compression go up by
    // one in total, and the two shutdowns must bring every count back to where it was.
    const uint32_t memory = qvsl_memory_init_count(), random = qvsl_random_init_count(),
                   zip = qvsl_compression_init_count(), time = qvsl_time_init_count();
    ASSERT_EQ(qvsl_dataencode_initialize(), 0u);
    ASSERT_EQ(qvsl_dataencode_initialize(), 0u);
    EXPECT_EQ(qvsl_dataencode_init_count(), 2u);
    EXPECT_EQ(qvsl_random_init_count(), random + 1);
    EXPECT_EQ(qvsl_compression_init_count(), zip + 1);
    EXPECT_EQ(qvsl_time_init_count(), time + 2);  // its own and compression's
    EXPECT_GT(qvsl_memory_init_count(), memory);
    EXPECT_EQ(qvsl_dataencode_shutdown(), 0u);
    EXPECT_EQ(qvsl_dataencode_shutdown(), 0u);
    EXPECT_EQ(qvsl_memory_init_count(), memory);
    EXPECT_EQ(qvsl_random_init_count(), random);
    EXPECT_EQ(qvsl_compression_init_count(), zip);
    EXPECT_EQ(qvsl_time_init_count(), time);

    // The magic test needs no initialize.
    bool is = false;
    EXPECT_EQ(qvsl_dataencode_is_encoded("XQ1!", 4, &is), 0u);
    EXPECT_TRUE(is);
}

// Pins the byte layout: three magic bytes and the flags, a check over the payload as stored, a
// check over the original data, then the payload from offset 12. The 24 bytes used here therefore
// make a plain envelope of 36.
TEST_F(DataEncode, LayoutOfThePlainAndTheSealedEnvelope) {
    const bytes data = to_bytes("a serialized handle, say");
    const bytes plain = encoded(data, 0);
    ASSERT_EQ(plain.size(), 12 + data.size());
    EXPECT_EQ(slice(plain, 0, 4), to_bytes(std::string("XQ1\0", 4)));
    EXPECT_EQ(slice(plain, 4, 8), check_of(data));  // the payload is the data
    EXPECT_EQ(slice(plain, 8, 12), check_of(data));
    EXPECT_EQ(slice(plain, 12, plain.size()), data);

    // Flags 3: a nonce, then the keyed stream of the qv-zip buffer.
    const bytes sealed = encoded(data, 3);
    EXPECT_EQ(sealed[3], 3);
    const bytes payload = slice(sealed, 12, sealed.size());
    // The two checks differ now: the first covers the encrypted payload and can be tested before
    // any key is used, the second covers the data as it was before compression.
    EXPECT_EQ(slice(sealed, 4, 8), check_of(payload));
    EXPECT_EQ(slice(sealed, 8, 12), check_of(data));
    // The payload starts with a four-byte nonce, so the deciphered buffer is four bytes shorter.
    // Data is compressed first and encrypted second, so it is taken apart here in the opposite
    // order.
    bytes zip(payload.size() - 4);
    uint32_t zip_size = static_cast<uint32_t>(zip.size());
    ASSERT_EQ(qvsl_crypt4_decrypt(kKey.data(), 16, payload.data(), static_cast<uint32_t>(payload.size()), zip.data(),
                                  &zip_size),
              0u);
    ASSERT_EQ(zip_size, zip.size());
    void* unzipped = nullptr;
    uint32_t unzipped_size = 0;
    ASSERT_EQ(qvsl_compression_decompress("qv-zip", zip.data(), zip_size, &unzipped, &unzipped_size), 0u);
    EXPECT_EQ(bytes(static_cast<uint8_t*>(unzipped), static_cast<uint8_t*>(unzipped) + unzipped_size), data);
    qvsl_memory_free(unzipped);
}

TEST_F(DataEncode, RoundTripsUnderEveryFlagCombination) {
    // One byte, short and longer data that hardly compresses, repetitive text, and a megabyte of a
    // single letter that shrinks to very little.
    const std::vector<bytes> inputs = {to_bytes("x"), random_bytes(7, 1), random_bytes(4096, 2),
                                       response_xml(100 * 1024), bytes(1 << 20, 'z')};
    // Bit 0 asks for encryption and bit 1 for compression. 0x83 sets both along with a high bit,
    // while 0xFC sets neither, so it must act like 0 although six other bits are on.
    for (uint8_t flags : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{0x83}, uint8_t{0xFC}}) {
        for (const bytes& in : inputs) {
            SCOPED_TRACE(testing::Message() << "flags " << int(flags) << " size " << in.size());
            result envelope;
            encode(in, flags, kKey, envelope);
            ASSERT_EQ(envelope.code, 0u);
            EXPECT_EQ(envelope.block[3], flags) << "written as given";
            result out;
            decode(envelope.data(), kKey, out);
            ASSERT_EQ(out.code, 0u);
            EXPECT_EQ(out.data(), in);
            // Only what came through qv-zip is followed by a zero byte.
            if (flags & QVSL_DATAENCODE_FLAG_COMPRESSED) {
                // Reads one byte past the reported size on purpose: the terminator is there but is
                // not counted in the size.
                EXPECT_EQ(out.block[out.size], 0);
            }
        }
    }
}

// The same data and key must still give different payloads, while the check over the data at bytes
// 8 to 11 stays equal because the data is equal. The size is 12 for the header, 4 for the nonce
// and 500 for the data, 516 in all.
TEST_F(DataEncode, EachEncryptionTakesANewNonce) {
    const bytes data = response_xml(500);
    const bytes a = encoded(data, 1), b = encoded(data, 1);
    EXPECT_NE(slice(a, 12, a.size()), slice(b, 12, b.size()));
    EXPECT_EQ(slice(a, 8, 12), slice(b, 8, 12));
    EXPECT_EQ(a.size(), 12 + 4 + data.size());
}

TEST_F(DataEncode, EmptyInputs) {
    const uint8_t none = 0;
    void* out = nullptr;
    uint32_t out_size = 0;
    // Data must be a pointer even when there are no bytes.
    ASSERT_EQ(qvsl_dataencode_encode(&none, 0, &out, &out_size, 0, nullptr, 0), 0u);
    // No data gives a bare header of 12 bytes, and decode wants at least 13, so this envelope can
    // be written but not opened again.
    ASSERT_EQ(out_size, 12u);
    const bytes twelve(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + out_size);
    qvsl_dataencode_free(out);
    result refused;
    decode(twelve, kKey, refused);
    EXPECT_EQ(refused.code, kInvalidFormat);

    // With compression asked for, the compressor itself refuses zero bytes and its code comes
    // through unchanged.
    EXPECT_EQ(qvsl_dataencode_encode(&none, 0, &out, &out_size, 2, nullptr, 0), kZipInvalidArg);

    ASSERT_EQ(qvsl_dataencode_encode(&none, 0, &out, &out_size, 1, kKey.data(), 16), 0u);
    // With encryption the nonce alone makes up the payload, so 12 + 4 = 16 bytes pass the minimum
    // of 13 and open to zero bytes of data.
    ASSERT_EQ(out_size, 16u);
    const bytes nonce_only(static_cast<uint8_t*>(out), static_cast<uint8_t*>(out) + out_size);
    qvsl_dataencode_free(out);
    result opened;
    decode(nonce_only, kKey, opened);
    EXPECT_EQ(opened.code, 0u);
    EXPECT_EQ(opened.size, 0u);
}

TEST_F(DataEncode, WrongKeysAndKeyLengths) {
    const bytes data = response_xml(3000);
    const bytes other = to_bytes("fedcba9876543210");

    // The payload check needs no key and still matches, so a wrong key is noticed after
    // deciphering, when the check over the data fails. With compression the garbage reaches the
    // decompressor first, which may refuse it with a code of its own; hence the two accepted
    // outcomes below.
    result wrong;
    decode(encoded(data, 1), other, wrong);
    EXPECT_EQ(wrong.code, kInvalidFormat);
    result wrong_zip;
    decode(encoded(data, 3), other, wrong_zip);
    EXPECT_TRUE(QVSL_IS_ERROR(wrong_zip.code));
    EXPECT_TRUE(QVSL_CODE_PACKAGE(wrong_zip.code) == QVSL_PKG_COMPRESSION || wrong_zip.code == kInvalidFormat)
        << std::hex << wrong_zip.code;

    // Bytes past the 16th take no part; a short key is padded with zeros.
    bytes twenty = kKey;
    twenty.insert(twenty.end(), {1, 2, 3, 4});
    result long_key;
    decode(encoded(data, 1, kKey), twenty, long_key);
    EXPECT_EQ(long_key.code, 0u);
    // Encoding with ten bytes and decoding with the same ten followed by six zeros must agree, as
    // both come to the same 16-byte key.
    const bytes ten = slice(kKey, 0, 10);
    bytes padded = ten;
    padded.resize(16, 0);
    result short_key;
    decode(encoded(data, 3, ten), padded, short_key);
    EXPECT_EQ(short_key.code, 0u);
    EXPECT_EQ(short_key.data(), data);

    // A missing key: the envelope's own code; a key of no bytes: the stream's.
    const bytes sealed = encoded(data, 1);
    void* out = nullptr;
    uint32_t out_size = 0;
    EXPECT_EQ(qvsl_dataencode_decode(sealed.data(), uint32_t(sealed.size()), &out, &out_size, nullptr, 16),
              kInvalidArg);
    EXPECT_EQ(qvsl_dataencode_decode(sealed.data(), uint32_t(sealed.size()), &out, &out_size, kKey.data(), 0),
              kStreamInvalidArg);
    // Encode answers both cases with the envelope's own code, so a zero-length key gives a
    // different code here than it does in decode. Callers that tell the codes apart depend on
    // this.
    EXPECT_EQ(qvsl_dataencode_encode(data.data(), 10, &out, &out_size, 1, nullptr, 16), kInvalidArg);
    EXPECT_EQ(qvsl_dataencode_encode(data.data(), 10, &out, &out_size, 1, kKey.data(), 0), kInvalidArg);
    EXPECT_EQ(out, nullptr);
}

TEST_F(DataEncode, ArgumentsAndShortOrForeignBuffers) {
    const bytes data = to_bytes("some bytes");
    const bytes envelope = encoded(data, 0);
    // Recognisable values that no successful call would leave behind. They are compared after the
    // refused calls to show that a refusal touches neither the pointer nor the size.
    void* out = reinterpret_cast<void*>(0x4321);
    uint32_t out_size = 99;
    const auto n = static_cast<uint32_t>(envelope.size());
    EXPECT_EQ(qvsl_dataencode_encode(nullptr, 4, &out, &out_size, 0, nullptr, 0), kInvalidArg);
    EXPECT_EQ(qvsl_dataencode_encode(data.data(), 4, nullptr, &out_size, 0, nullptr, 0), kInvalidArg);
    EXPECT_EQ(qvsl_dataencode_encode(data.data(), 4, &out, nullptr, 0, nullptr, 0), kInvalidArg);
    EXPECT_EQ(qvsl_dataencode_decode(nullptr, n, &out, &out_size, nullptr, 0), kInvalidArg);
    EXPECT_EQ(qvsl_dataencode_decode(envelope.data(), n, nullptr, &out_size, nullptr, 0), kInvalidArg);
    EXPECT_EQ(qvsl_dataencode_decode(envelope.data(), n, &out, nullptr, nullptr, 0), kInvalidArg);
    // The envelope itself is good and 22 bytes long; just the stated size is short. Twelve, a
    // complete header without a payload, is the last size refused.
    for (uint32_t size = 0; size < 13; ++size)
        EXPECT_EQ(qvsl_dataencode_decode(envelope.data(), size, &out, &out_size, nullptr, 0), kInvalidFormat) << size;
    bytes foreign = envelope;
    foreign[2] = '2';
    EXPECT_EQ(qvsl_dataencode_decode(foreign.data(), n, &out, &out_size, nullptr, 0), kInvalidFormat);
    EXPECT_EQ(out, reinterpret_cast<void*>(0x4321));
    EXPECT_EQ(out_size, 99u);

    // A sealed envelope whose payload, three bytes, is shorter than its nonce.
    bytes stub = to_bytes(std::string("XQ1\x01", 4));
    // The check over the three bytes is filled in correctly, so the envelope passes its own test
    // and the refusal has to come from the stream. The data check stays zero, since decoding does
    // not get as far as comparing it.
    stub.resize(12, 0);
    const bytes payload = {7, 7, 7};
    const bytes check = check_of(payload);
    std::copy(check.begin(), check.end(), stub.begin() + 4);
    stub.insert(stub.end(), payload.begin(), payload.end());
    EXPECT_EQ(qvsl_dataencode_decode(stub.data(), uint32_t(stub.size()), &out, &out_size, kKey.data(), 16),
              kStreamInvalidArg);

    struct row {
        std::string bytes;
        bool expected;
    };
    // The test needs four bytes, compares the first three with regard to case and accepts any
    // fourth, as that one holds the flags. Too short a buffer is a plain no and not an error.
    for (const row& r : {row{"XQ1", false}, row{"XQ1x", true}, row{std::string("XQ1\0", 4), true},
                         row{"XQ2x", false}, row{"xq1x", false}, row{"", false}}) {
        // Starts as the opposite of the expected answer, so a call that forgets to write the
        // result is caught.
        bool is = !r.expected;
        EXPECT_EQ(qvsl_dataencode_is_encoded(r.bytes.data(), uint32_t(r.bytes.size()), &is), 0u);
        EXPECT_EQ(is, r.expected) << r.bytes;
    }
    bool is = false;
    EXPECT_EQ(qvsl_dataencode_is_encoded(nullptr, 4, &is), kInvalidArg);
    EXPECT_EQ(qvsl_dataencode_is_encoded("XQ1x", 4, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_dataencode_free(nullptr), 0u);
}

// Damages each byte of an envelope in turn under the four flag combinations. The stream logs a
// timing line whenever it runs, so an empty log proves that a damaged payload was refused before
// deciphering.
TEST_F(DataEncode, ChangedBytesAreRefusedAndTamperedPayloadsNeverDeciphered) {
    const bytes data = response_xml(400);
    for (uint8_t flags : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{3}}) {
        const bytes envelope = encoded(data, flags);
        for (size_t at = 0; at < envelope.size(); ++at) {
            bytes damaged = envelope;
            // Flipping 0x20 in the flags byte would change a bit that is carried but not read, and
            // decode would succeed. Flipping 0x01 turns encryption on or off instead, for example
            // 2 into 3, so that an unencrypted payload gets deciphered.
            damaged[at] ^= (at == 3) ? 0x01 : 0x20;  // at the flags byte, a meaningful bit
            qvsl_test::log_capture log({QVSL_PKG_DATAENCODE}, QVSL_LOG_LEVEL_TIMING);
            result out;
            decode(damaged, kKey, out);
            ASSERT_TRUE(QVSL_IS_ERROR(out.code)) << "flags " << int(flags) << " byte " << at;
            ASSERT_EQ(out.block, nullptr);
            // The flags byte is covered by neither check. A changed flag shows up later, in the
            // stream, the compressor or the data check, so the exact code is left open and just an
            // error is demanded.
            if (at != 3) {
                ASSERT_EQ(out.code, kInvalidFormat) << "flags " << int(flags) << " byte " << at;
                if (at >= 12) {
                    ASSERT_TRUE(log.lines().empty()) << "deciphered a tampered payload";
                }
            }
        }
        // Bits other than the two flags are carried, not read.
        bytes other_bits = envelope;
        other_bits[3] ^= 0x40;
        result out;
        decode(other_bits, kKey, out);
        EXPECT_EQ(out.code, 0u);
        EXPECT_EQ(out.data(), data);
    }
}

// Repeats each operation with the failure set one allocation later each time, until it gets
// through without hitting it. This visits every allocation without the test knowing how many there
// are; 30 is a bound that keeps the loop from running on.
TEST_F(DataEncode, OutOfMemoryAtEveryAllocationLeavesNothingBehind) {
    const bytes data = response_xml(5000);
    for (uint8_t flags : {uint8_t{0}, uint8_t{1}, uint8_t{2}, uint8_t{3}}) {
        const bytes envelope = encoded(data, flags);
        for (int op = 0; op < 2; ++op) {
            bool succeeded = false;
            for (int32_t n = 0; n < 30 && !succeeded; ++n) {
                result out;
                qvsl_memory_fail_after(n);
                if (op == 0)
                    encode(data, flags, kKey, out);
                else
                    decode(envelope, kKey, out);
                // Disarmed straight after the call, before the checks and the clean-up of the
                // result.
                qvsl_memory_fail_after(-1);
                if (out.code == 0) {
                    succeeded = true;
                    continue;
                }
                // The envelope and the compressor each report a failed allocation with a code of
                // their own package, and both may surface here.
                EXPECT_TRUE(out.code == kNoMemory || out.code == 0x90070002u) << std::hex << out.code;
                EXPECT_EQ(out.block, nullptr);
            }
            // Fails when 30 steps were not enough, which means that later allocations went
            // untested and the bound has to grow.
            EXPECT_TRUE(succeeded) << int(flags) << " " << op;
        }
    }
}

TEST_F(DataEncode, TimingLinesOfTheKeyedStream) {
    const bytes data = random_bytes(100, 5);
    qvsl_test::log_capture log({QVSL_PKG_DATAENCODE}, QVSL_LOG_LEVEL_TIMING);
    const bytes sealed = encoded(data, 1);
    result out;
    decode(sealed, kKey, out);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].text.substr(0, 4), "CNT|");
    // The ten characters between the CNT| prefix and offset 14 vary from run to run and are
    // skipped. The number after the operation is its input size: 100 bytes to encrypt, but 104 to
    // decrypt, because the nonce counts as input.
    EXPECT_EQ(log.lines()[0].text.substr(14), "|dataencode encrypt|100|0x00000000|");
    EXPECT_EQ(log.lines()[1].text.substr(14), "|dataencode decrypt|104|0x00000000|");
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.package, QVSL_PKG_DATAENCODE);
        EXPECT_EQ(line.level, QVSL_LOG_LEVEL_TIMING);
        EXPECT_EQ(line.source, "qvsl_crypt4");
    }
}

// A reference written in Python from the format alone opens our envelopes,
// writes the very same bytes given the same nonce, and its envelopes open here.
TEST_F(DataEncode, AgreesWithThePythonReferenceBothWays) {
#ifdef _WIN32
    // The skip returns from the test at once; the code below it is still compiled on Windows.
    GTEST_SKIP() << "the Python oracle runs through POSIX popen, which a Windows program under wine lacks";
#endif
    qvsl_test::scratch_folder folder;
    ASSERT_TRUE(folder.ok());
    struct row {
        bytes data;
        uint8_t flags;
        bytes key;
    };
    // Rows with no key do not encrypt, and kKey stands in for them wherever a key must be passed
    // or written. The others include keys of 1, 10, 20 and 1024 bytes, so padding and cutting to
    // 16 are compared with the reference too.
    const std::vector<row> rows = {
        {to_bytes("x"), 0, {}},
        {random_bytes(333, 1), 0, {}},
        {response_xml(1024), 2, {}},
        {response_xml(100 * 1024), 2, {}},
        {to_bytes("x"), 1, kKey},
        {random_bytes(1, 2), 1, to_bytes("k")},
        {random_bytes(15, 3), 1, random_bytes(1024, 4)},
        {random_bytes(4096, 5), 1, kKey},
        {response_xml(1024), 3, kKey},
        {response_xml(100 * 1024), 3, slice(kKey, 0, 10)},
        {random_bytes(2000, 6), 0x83, to_bytes("twenty bytes of key!")},
        {bytes(50000, 0), 3, kKey},
    };
    std::string cases;
    for (size_t i = 0; i < rows.size(); ++i) {
        const std::string name = "case" + std::to_string(i);
        // Each case hands the script the data and our envelope, and the script leaves its own
        // envelope beside them under the extension .py, which the last loop decodes.
        folder.write(name + ".data", rows[i].data);
        folder.write(name + ".ours", encoded(rows[i].data, rows[i].flags, rows[i].key.empty() ? kKey : rows[i].key));
        // Keys are written as hex because they may hold any byte, which would break the
        // space-separated lines of cases.txt. The key "k", byte 0x6b, becomes 6b.
        std::string hex;
        const bytes& key = rows[i].key.empty() ? kKey : rows[i].key;
        for (uint8_t b : key) {
            static constexpr char digits[] = "0123456789abcdef";
            hex += digits[b >> 4];
            hex += digits[b & 15];
        }
        cases += name + " " + std::to_string(rows[i].flags) + " " + hex + "\n";
    }
    folder.write_text("cases.txt", cases);
    const qvsl_test::reference_run run = qvsl_test::run_reference("xq1", folder);
    ASSERT_EQ(run.status, 0) << run.output;
    // The count must match as well, so a script that stopped early or passed over cases does not
    // count as a success.
    EXPECT_EQ(run.output, "xq1: " + std::to_string(rows.size()) + " cases\n");
    for (size_t i = 0; i < rows.size(); ++i) {
        result out;
        decode(folder.read("case" + std::to_string(i) + ".py"), rows[i].key.empty() ? kKey : rows[i].key, out);
        ASSERT_EQ(out.code, 0u) << i;
        EXPECT_EQ(out.data(), rows[i].data) << i;
    }
}

// ---- The keyed stream on its own ------------------------------------------------

TEST(KeyedStream, SizesCapacitiesAndArguments) {
    ASSERT_EQ(qvsl_random_initialize(), 0u);
    const bytes data = random_bytes(20, 7);
    bytes out(40, 0xEE);
    // Twenty bytes need 24 with the nonce, so 23 is one short. The refused call must leave the
    // size as it was and does not report the size it wanted.
    uint32_t out_size = 23;
    EXPECT_EQ(qvsl_crypt4_encrypt(kKey.data(), 16, data.data(), 20, out.data(), &out_size), kStreamTooSmall);
    EXPECT_EQ(out_size, 23u);
    out_size = 40;
    ASSERT_EQ(qvsl_crypt4_encrypt(kKey.data(), 16, data.data(), 20, out.data(), &out_size), 0u);
    EXPECT_EQ(out_size, 24u);
    for (size_t i = 24; i < 40; ++i) EXPECT_EQ(out[i], 0) << "the rest of the capacity is cleared";

    bytes back(16, 0xEE);
    // Twenty bytes come back from 24, so 15 is too little. The second attempt gives 30, more than
    // needed, and the spare part must be cleared here as well.
    uint32_t back_size = 15;
    EXPECT_EQ(qvsl_crypt4_decrypt(kKey.data(), 16, out.data(), 24, back.data(), &back_size), kStreamTooSmall);
    back.resize(30, 0xEE);
    back_size = 30;
    ASSERT_EQ(qvsl_crypt4_decrypt(kKey.data(), 16, out.data(), 24, back.data(), &back_size), 0u);
    EXPECT_EQ(back_size, 20u);
    EXPECT_EQ(slice(back, 0, 20), data);
    EXPECT_EQ(back[25], 0);

    // Both directions have the same signature and must refuse the same arguments, so one loop
    // covers them.
    for (auto* op : {qvsl_crypt4_encrypt, qvsl_crypt4_decrypt}) {
        uint32_t size = static_cast<uint32_t>(back.size());
        EXPECT_EQ(op(nullptr, 16, out.data(), 8, back.data(), &size), kStreamInvalidArg);
        EXPECT_EQ(op(kKey.data(), 0, out.data(), 8, back.data(), &size), kStreamInvalidArg);
        EXPECT_EQ(op(kKey.data(), 16, nullptr, 8, back.data(), &size), kStreamInvalidArg);
        EXPECT_EQ(op(kKey.data(), 16, out.data(), 8, nullptr, &size), kStreamInvalidArg);
        EXPECT_EQ(op(kKey.data(), 16, out.data(), 8, back.data(), nullptr), kStreamInvalidArg);
    }
    uint32_t size = static_cast<uint32_t>(back.size());
    // Three bytes cannot hold the nonce and are refused; four are a nonce with nothing behind it
    // and decrypt to zero bytes.
    EXPECT_EQ(qvsl_crypt4_decrypt(kKey.data(), 16, out.data(), 3, back.data(), &size), kStreamInvalidArg);
    EXPECT_EQ(qvsl_crypt4_decrypt(kKey.data(), 16, out.data(), 4, back.data(), &size), 0u);
    EXPECT_EQ(size, 0u);

    // The nonce adds or takes away four: 10 becomes 14 one way and 6 the other. UINT32_MAX - 3
    // plus 4 is exactly 2^32, which would come out as size 0 in 32 bits.
    uint32_t n = 0;
    EXPECT_EQ(_qvsl_crypt4_encrypted_size(10, &n), 0u);
    EXPECT_EQ(n, 14u);
    EXPECT_EQ(_qvsl_crypt4_decrypted_size(10, &n), 0u);
    EXPECT_EQ(n, 6u);
    EXPECT_EQ(_qvsl_crypt4_decrypted_size(3, &n), kStreamInvalidArg);
    EXPECT_EQ(_qvsl_crypt4_encrypted_size(UINT32_MAX - 3, &n), kStreamInvalidArg);  // would wrap
    EXPECT_EQ(_qvsl_crypt4_encrypted_size(1, nullptr), kStreamInvalidArg);
    EXPECT_EQ(_qvsl_crypt4_decrypted_size(5, nullptr), kStreamInvalidArg);

    uint8_t iv[20];
    const uint8_t constant[16] = {1};
    EXPECT_EQ(_qvsl_crypt4_derive_iv(nullptr, 4, constant, 16, iv, 16), kStreamInvalidArg);
    EXPECT_EQ(_qvsl_crypt4_derive_iv(data.data(), 4, nullptr, 16, iv, 16), kStreamInvalidArg);
    EXPECT_EQ(_qvsl_crypt4_derive_iv(data.data(), 4, constant, 0, iv, 16), kStreamInvalidArg);
    EXPECT_EQ(_qvsl_crypt4_derive_iv(data.data(), 4, constant, 16, nullptr, 16), kStreamInvalidArg);
    // Filled with 0xAA first, so the zeros after the 16 digest bytes must have been written by the
    // call. A shorter request gets the front of the same digest.
    std::memset(iv, 0xAA, sizeof iv);
    ASSERT_EQ(_qvsl_crypt4_derive_iv(data.data(), 4, constant, 16, iv, 20), 0u);
    EXPECT_EQ(iv[16] | iv[17] | iv[18] | iv[19], 0) << "past the digest: zeros";
    uint8_t short_iv[6];
    ASSERT_EQ(_qvsl_crypt4_derive_iv(data.data(), 4, constant, 16, short_iv, 6), 0u);
    EXPECT_EQ(std::memcmp(short_iv, iv, 6), 0);

    EXPECT_EQ(qvsl_random_shutdown(), 0u);
}

TEST(KeyedStream, RandomSourceFailureIsReturned) {
    // Without the random package the nonce cannot be drawn.
    ASSERT_EQ(qvsl_random_init_count(), 0u);
    const bytes data = random_bytes(8, 1);
    bytes out(12);
    uint32_t size = 12;
    // The code belongs to the random source and passes through the stream unchanged, and the size
    // keeps its value of 12.
    EXPECT_EQ(qvsl_crypt4_encrypt(kKey.data(), 16, data.data(), 8, out.data(), &size), 0x900A0007u);
    EXPECT_EQ(size, 12u);
}

TEST(KeyedStream, FeedbackIsOfbTeaByteForByte) {
    const bytes data = random_bytes(1000, 3);
    const bytes iv = random_bytes(16, 4);
    // Zero bytes, a partial block, exactly one block of 8, one byte into the second, and many
    // blocks. Each buffer has one spare byte that takes part in the comparison.
    for (uint32_t n : {0u, 1u, 8u, 9u, 1000u}) {
        bytes ours(n + 1, 0x55), reference(n + 1, 0x55);
        _qvsl_crypt4_ofb_tea(kKey.data(), iv.data(), data.data(), n, ours.data());
        ofb_tea(kKey.data(), iv.data(), data.data(), n, reference.data());
        EXPECT_EQ(ours, reference) << n;
    }
}
