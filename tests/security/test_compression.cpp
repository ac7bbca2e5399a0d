/*
 * Checks the qv-zip format from both sides: what the package writes is compared with buffers built
 * here by zlib itself, and what it reads is fed with those buffers after their size prefix or
 * their stream has been altered. A buffer is eight hexadecimal digits giving the plain size,
 * followed by a zlib stream. zip_into and unzip_into carry the calls and keep code, block and size
 * together in a result that frees the block. Most tests run inside a fixture that starts and stops
 * the package; the life-cycle test does this itself, because it also calls the package while it is
 * stopped.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "error_capture.h"
#include "log_capture.h"
#include "python_reference.h"
#include "security_test_support.h"
#include "qvsl_compression.h"
#include "qvsl_compression_zipglue.h"
#include "qvsl_memory.h"
#include "qvsl_string.h"
#include "qvsl_time.h"

namespace {

constexpr qvsl_error_code kInvalidArg = 0x90070001u;
constexpr qvsl_error_code kNoMemory = 0x90070002u;
constexpr qvsl_error_code kNotInitialized = 0x90070007u;
constexpr qvsl_error_code kBufferTooSmall = 0x90070008u;
constexpr qvsl_error_code kDataError = 0x900700C3u;
constexpr qvsl_error_code kUnknownType = 0x90070240u;

using qvsl_test::bytes;
using qvsl_test::random_bytes;
using qvsl_test::to_bytes;

// Text like a service response: repetitive markup with varying values.
bytes response_xml(size_t size) {
    // Whole ALBUM entries are added until the text is long enough, then it is cut to exactly size
    // bytes, so it may end in the middle of a tag. The remainders by 37 and 19 make values recur
    // at different distances.
    std::string text = "<RESPONSES><RESPONSE STATUS=\"OK\">";
    for (int i = 0; text.size() < size; ++i) {
        text += "<ALBUM><TITLE>Album " + std::to_string(i) + "</TITLE><ARTIST>Artist " +
                std::to_string(i % 37) + "</ARTIST><TRACK_COUNT>" + std::to_string(i % 19) +
                "</TRACK_COUNT></ALBUM>";
    }
    text.resize(size);
    return to_bytes(text);
}

using result = qvsl_test::result<qvsl_memory_free>;

// out must not hold a block yet, because its pointer is overwritten without being freed. After a
// refused call the local block is still null unless the package wrote to it, which is what the
// checks for a null out.block rely on.
void zip_into(const bytes& in, result& out, const char* type = "qv-zip") {
    void* block = nullptr;
    out.code = qvsl_compression_compress(type, in.data(), static_cast<uint32_t>(in.size()), &block, &out.size);
    out.block = static_cast<uint8_t*>(block);
}

void unzip_into(const bytes& in, result& out, const char* type = "qv-zip") {
    void* block = nullptr;
    out.code = qvsl_compression_decompress(type, in.data(), static_cast<uint32_t>(in.size()), &block, &out.size);
    out.block = static_cast<uint8_t*>(block);
}

// "%08x" of the size, then zlib's own level-1 stream of the data.
bytes reference_zip(const bytes& plain, int level = 1) {
    // snprintf writes eight digits and a terminator, 19 bytes giving "00000013"; the memcpy below
    // takes the digits and leaves the terminator out.
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%08x", static_cast<unsigned>(plain.size()));
    // compressBound gives the worst case for the allocation. compress2 then replaces size with the
    // length it really wrote, and the resize cuts the unused tail, without which a comparison byte
    // for byte would fail.
    uLongf size = compressBound(static_cast<uLong>(plain.size()));
    bytes out(8 + size);
    std::memcpy(out.data(), prefix, 8);
    EXPECT_EQ(compress2(out.data() + 8, &size, plain.data(), static_cast<uLong>(plain.size()), level), Z_OK);
    out.resize(8 + size);
    return out;
}

// A buffer that declares `declared` bytes in front of the stream.
bytes with_prefix(const char* declared, const bytes& zip) {
    // declared must have at least eight characters, as that many are copied whatever its length.
    // The stream behind them stays as it was, so prefix and content can be made to disagree.
    bytes out(zip);
    std::memcpy(out.data(), declared, 8);
    return out;
}

class Compression : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qvsl_compression_initialize(), 0u); }
    void TearDown() override {
        // A test that leaves early through an ASSERT may still have failing allocations switched
        // on; they are switched off before the shutdown and the next test.
        qvsl_memory_fail_after(-1);
        EXPECT_EQ(qvsl_compression_shutdown(), 0u);
    }
};

}  // namespace

TEST(CompressionLifeCycle, CallsOutsideInitializeFailAndDependenciesAreHeld) {
    const bytes data = to_bytes("text");
    result out;
    zip_into(data, out);
    EXPECT_EQ(out.code, kNotInitialized);
    unzip_into(data, out);
    EXPECT_EQ(out.code, kNotInitialized);
    // Shutdown without a matching initialize answers a bare 7, not the 0x90070007 that the other
    // two calls give.
    EXPECT_EQ(qvsl_compression_shutdown(), 7u);

    const uint32_t memory = qvsl_memory_init_count(), strings = qvsl_string_init_count(),
                   time = qvsl_time_init_count();
    ASSERT_EQ(qvsl_compression_initialize(), 0u);
    ASSERT_EQ(qvsl_compression_initialize(), 0u);
    EXPECT_EQ(qvsl_compression_init_count(), 2u);
    EXPECT_GT(qvsl_memory_init_count(), memory);
    EXPECT_GT(qvsl_string_init_count(), strings);
    // Time rises by exactly one although initialize ran twice, so it is taken at the first call
    // and not at the nested one. For memory and strings the test asks just for a rise, and after
    // the last shutdown for the old counts.
    EXPECT_EQ(qvsl_time_init_count(), time + 1);
    EXPECT_EQ(qvsl_compression_shutdown(), 0u);
    EXPECT_EQ(qvsl_compression_shutdown(), 0u);
    EXPECT_EQ(qvsl_memory_init_count(), memory);
    EXPECT_EQ(qvsl_string_init_count(), strings);
    EXPECT_EQ(qvsl_time_init_count(), time);

    zip_into(data, out);
    EXPECT_EQ(out.code, kNotInitialized);
}

TEST_F(Compression, RoundTripsMatchZlibByteForByte) {
    // The sizes run from one byte to 5 MiB and mix random data, which deflate cannot shrink, with
    // runs and markup, which it shrinks well. A block sized for the good case alone would fail on
    // the random inputs.
    const std::vector<bytes> inputs = {
        to_bytes("a"), to_bytes("ab"), bytes(1000, 0), random_bytes(1, 1), random_bytes(999, 2),
        random_bytes(65536, 3), response_xml(1024), response_xml(100 * 1024), response_xml(1 << 20),
        bytes(5 << 20, 'x'),
    };
    for (const bytes& in : inputs) {
        SCOPED_TRACE(in.size());
        result zip;
        zip_into(in, zip);
        ASSERT_EQ(zip.code, 0u);
        // zlib is deterministic for one version and level: ours is its stream.
        EXPECT_EQ(zip.data(), reference_zip(in));
        // This reads one byte past the stated size, so the package has to allocate at least size +
        // 1 bytes and leave the terminator out of the size.
        EXPECT_EQ(zip.block[zip.size], 0) << "a zero byte follows the buffer";

        result plain;
        unzip_into(zip.data(), plain);
        ASSERT_EQ(plain.code, 0u);
        EXPECT_EQ(plain.data(), in);
        EXPECT_EQ(plain.block[plain.size], 0) << "a zero byte follows the data";
    }
}

TEST_F(Compression, OneByteHasItsSizeInEightLowerCaseDigits) {
    result zip;
    zip_into(bytes{0x5a}, zip);
    ASSERT_EQ(zip.code, 0u);
    ASSERT_GT(zip.size, 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(zip.block), 8), "00000001");

    result big;
    // 0xABCDE is 703,710 bytes: five digits, so the prefix needs three leading zeros, and its
    // letters show the lower case.
    zip_into(bytes(0xABCDE, 'q'), big);
    ASSERT_EQ(big.code, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(big.block), 8), "000abcde");

    result plain;
    unzip_into(zip.data(), plain);
    ASSERT_EQ(plain.code, 0u);
    ASSERT_EQ(plain.size, 1u);
    EXPECT_EQ(plain.block[0], 0x5a);
    EXPECT_EQ(plain.block[1], 0);
}

TEST_F(Compression, ArgumentsAndTypeNames) {
    const bytes data = to_bytes("some data to squeeze");
    result zip;
    zip_into(data, zip);
    ASSERT_EQ(zip.code, 0u);
    const bytes buffer = zip.data();

    for (const char* type : {"QV-ZIP", "Qv-Zip", "qv-zip"}) {
        result a, b;
        zip_into(data, a, type);
        EXPECT_EQ(a.code, 0u) << type;
        unzip_into(buffer, b, type);
        EXPECT_EQ(b.code, 0u) << type;
        EXPECT_EQ(b.data(), data) << type;
    }

    struct row {
        const char* type;
        qvsl_error_code code;
    };
    // A well-formed name that is not known gives kUnknownType, even when it differs by one
    // trailing blank or one missing letter. An empty or null name, or one that starts with the
    // byte 0xFF, is answered as an invalid argument instead.
    for (const row& r : {row{"zip", kUnknownType}, row{"qv-zip ", kUnknownType}, row{"qv-zi", kUnknownType},
                         row{"", kInvalidArg}, row{nullptr, kInvalidArg}, row{"\xff" "qv-zip", kInvalidArg}}) {
        result a, b;
        zip_into(data, a, r.type);
        EXPECT_EQ(a.code, r.code) << (r.type ? r.type : "(null)");
        unzip_into(buffer, b, r.type);
        EXPECT_EQ(b.code, r.code) << (r.type ? r.type : "(null)");
        EXPECT_EQ(a.block, nullptr);
        EXPECT_EQ(b.block, nullptr);
    }

    // Null pointers and a size of 0; out and out_size stay as they were.
    void* out = reinterpret_cast<void*>(0x1234);
    // 77 and the odd pointer value are marks that a call would not produce by chance, so a write
    // on a refused call shows up in the two checks after the loop.
    uint32_t out_size = 77;
    for (auto* op : {qvsl_compression_compress, qvsl_compression_decompress}) {
        EXPECT_EQ(op("qv-zip", nullptr, 5, &out, &out_size), kInvalidArg);
        EXPECT_EQ(op("qv-zip", buffer.data(), 0, &out, &out_size), kInvalidArg);
        EXPECT_EQ(op("qv-zip", buffer.data(), static_cast<uint32_t>(buffer.size()), nullptr, &out_size), kInvalidArg);
        EXPECT_EQ(op("qv-zip", buffer.data(), static_cast<uint32_t>(buffer.size()), &out, nullptr), kInvalidArg);
    }
    EXPECT_EQ(out, reinterpret_cast<void*>(0x1234));
    EXPECT_EQ(out_size, 77u);

    result seven;
    // Seven bytes are one short of the size prefix, so this is refused as an argument and not as
    // damaged data.
    unzip_into(bytes(buffer.begin(), buffer.begin() + 7), seven);
    EXPECT_EQ(seven.code, kInvalidArg);
}

TEST_F(Compression, DeclaredSizeIsCheckedBeforeAnythingIsAllocated) {
    // The text has 19 bytes, 0x13, which is why the rows that declare the true size read 13.
    const bytes zip = reference_zip(to_bytes("hello, hello, hello"));
    // With every allocation failing, a buffer that passes the checks ends in
    // 0x90070002; one refused by them never reaches the allocation.
    struct row {
        const char* declared;
        uint32_t length;  // of the buffer, when not the stream's own
        qvsl_error_code code;
    };
    // The ratio is taken over the whole buffer, prefix included: with 10 bytes, 10320 / 10 is 1032
    // and goes on to the allocation, while 10330 / 10 is 1033 and stops before it.
    const row rows[] = {
        {"00000000", 0, kDataError},
        {"-0000001", 0, kDataError},   // a sign would wrap size + 1
        {" -000001", 0, kDataError},
        {"+0000013", 0, kDataError},
        {"ffffffff", 0, kDataError},   // reads as 0x7FFFFFFF: far past the ratio
        {"00002850", 10, kNoMemory},   // 10320 = 1032 x 10: passes the ratio guard
        {"0000285a", 10, kDataError},  // 10330: quotient 1033
        {"000007da", 10, kNoMemory},   // 2010 (201:1) is within deflate's reach
        {"00000013", 0, kNoMemory},
        {"0x000013", 0, kNoMemory},    // strtol takes the 0x prefix
        {" \t000013", 0, kNoMemory},   // and leading blanks
        {"13zzzzzz", 0, kNoMemory},    // and stops at the first non-digit
    };
    for (const row& r : rows) {
        bytes buffer = with_prefix(r.declared, zip);
        if (r.length != 0) buffer.resize(r.length);
        result out;
        // Zero lets no allocation through, so the code tells how far the call came. It is set
        // after the buffer is ready and taken back before the checks.
        qvsl_memory_fail_after(0);
        unzip_into(buffer, out);
        qvsl_memory_fail_after(-1);
        EXPECT_EQ(out.code, r.code) << r.declared;
        EXPECT_EQ(out.block, nullptr);
    }
}

TEST_F(Compression, DeclaredSizeAgainstTheStream) {
    const bytes plain = response_xml(5000);
    const bytes zip = reference_zip(plain);

    result smaller;
    // A stream that yields 5000 bytes does not fit the 4999 declared, so the call fails and does
    // not hand out a shortened text.
    unzip_into(with_prefix("00001387", zip), smaller);  // 4999
    EXPECT_EQ(smaller.code, kBufferTooSmall);

    result larger;
    // 0x2000 is 8192, more than the stream holds. The declared size serves as an upper limit here:
    // the size handed back is the 5000 bytes really produced, with the zero byte right behind
    // them.
    unzip_into(with_prefix("00002000", zip), larger);
    ASSERT_EQ(larger.code, 0u);
    EXPECT_EQ(larger.data(), plain);
    EXPECT_EQ(larger.block[larger.size], 0);

    // 8 leaves the prefix with no stream at all, 9 and 10 end within or right after the two-byte
    // zlib header, and size - 4 takes away just the Adler-32 trailer. Even then, with all the data
    // present, the buffer is refused.
    for (size_t cut : {size_t{8}, size_t{9}, size_t{10}, zip.size() / 2, zip.size() - 4, zip.size() - 1}) {
        result truncated;
        unzip_into(bytes(zip.begin(), zip.begin() + static_cast<long>(cut)), truncated);
        EXPECT_EQ(truncated.code, kDataError) << cut;
    }
}

TEST_F(Compression, OurOwnMostRepetitiveOutputIsReadBack) {
    // Level 1 squeezes runs past 200:1; the reader must still take them.
    const bytes zeros(5 << 20, 0);
    result zip;
    zip_into(zeros, zip);
    ASSERT_EQ(zip.code, 0u);
    // The division drops its remainder, so a result above 200 means at least 201 to 1.
    EXPECT_GT(zeros.size() / zip.size, 200u);
    result plain;
    unzip_into(zip.data(), plain);
    ASSERT_EQ(plain.code, 0u);
    EXPECT_EQ(plain.data(), zeros);

    // The densest deflate stream there is, at the guard's own limit.
    const bytes best = reference_zip(bytes(10 << 20, 0), 9);
    // best includes the eight prefix bytes, so the ratio is measured over the same length that the
    // reader is given.
    EXPECT_LE((10u << 20) / best.size(), QVSL_ZIP_MAX_RATIO);
    result best_plain;
    unzip_into(best, best_plain);
    ASSERT_EQ(best_plain.code, 0u);
    EXPECT_EQ(best_plain.size, 10u << 20);
}

TEST_F(Compression, DamagedStreamsAreRefused) {
    // Every change in the zlib header, the deflate data or the Adler-32
    // trailer is caught, except in the few bits that pad the last deflate
    // byte, which no reader looks at.
    const bytes plain = response_xml(3000);
    const bytes zip = reference_zip(plain);
    int unread = 0;
    for (size_t at = 8; at < zip.size(); ++at) {
        for (uint8_t mask : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xff}}) {
            bytes damaged = zip;
            damaged[at] ^= mask;
            result out;
            unzip_into(damaged, out);
            if (out.code == 0) {
                // An accepted buffer must still give the exact plain text; a changed byte that
                // opened to other data would fail here.
                ASSERT_EQ(out.data(), plain) << "byte " << at << " mask " << int(mask);
                ++unread;
                continue;
            }
            ASSERT_TRUE(QVSL_IS_ERROR(out.code)) << "byte " << at << " mask " << int(mask);
            ASSERT_EQ(out.block, nullptr);
        }
    }
    // Deflate fills a byte from its low bit up, so padding can sit just in the high bits of the
    // last byte. Of the three masks 0x80 alone can touch padding and nothing else, hence one case
    // at most.
    EXPECT_LE(unread, 1);

    // A stream that asks for a preset dictionary.
    const bytes words = to_bytes("dictionary words, dictionary words");
    z_stream stream{};
    ASSERT_EQ(deflateInit(&stream, 1), Z_OK);
    // A preset dictionary sets a flag in the zlib header, and inflate then stops to ask for it.
    // The first ten bytes, "dictionary", serve as one here.
    ASSERT_EQ(deflateSetDictionary(&stream, words.data(), 10), Z_OK);
    bytes dict(8 + 128);
    // 0x22 is 34, the true length of words, so the refusal cannot come from a wrong size.
    std::memcpy(dict.data(), "00000022", 8);
    stream.next_in = const_cast<Bytef*>(words.data());
    stream.avail_in = static_cast<uInt>(words.size());
    stream.next_out = dict.data() + 8;
    stream.avail_out = 128;
    ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    dict.resize(8 + stream.total_out);
    deflateEnd(&stream);
    result out;
    unzip_into(dict, out);
    EXPECT_EQ(out.code, kDataError);
}

TEST_F(Compression, OutOfMemoryAtEveryAllocation) {
    const bytes plain = response_xml(20000);
    const bytes zip = reference_zip(plain);
    for (auto* op : {&zip_into, &unzip_into}) {
        const bytes& in = op == &zip_into ? plain : zip;
        bool succeeded = false;
        // n is the number of allocations allowed to succeed. Raising it by one moves the failure
        // to the next allocation until the call gets through; the limit of 20 ends the loop if it
        // never does, and the check on succeeded then fails.
        for (int32_t n = 0; n < 20 && !succeeded; ++n) {
            result out;
            qvsl_memory_fail_after(n);
            (*op)(in, out, "qv-zip");
            qvsl_memory_fail_after(-1);
            if (out.code == 0) {
                succeeded = true;
            } else {
                EXPECT_EQ(out.code, kNoMemory) << n;
                EXPECT_EQ(out.block, nullptr);
            }
        }
        EXPECT_TRUE(succeeded);
    }
}

TEST_F(Compression, BothModulesReportAndTimingLinesAreWritten) {
    const bytes plain = to_bytes("timed text, timed text");
    {
        qvsl_test::error_capture errors({QVSL_PKG_COMPRESSION});
        result out;
        unzip_into(with_prefix("00000000", reference_zip(plain)), out);
        // One refusal is reported twice, first by the inner module that found it and then by the
        // dispatcher that passes it on, both with the same code.
        ASSERT_EQ(errors.all().size(), 2u);
        EXPECT_EQ(errors.all()[0].source, "qvsl_compression_zipglue");
        EXPECT_EQ(errors.all()[1].source, "qvsl_compression");
        EXPECT_EQ(errors.codes(), (std::vector<qvsl_error_code>{kDataError, kDataError}));
    }

    qvsl_test::log_capture log({QVSL_PKG_COMPRESSION}, QVSL_LOG_LEVEL_TIMING);
    result zip, bad;
    zip_into(plain, zip, "QV-ZIP");
    zip_into(plain, bad, "zip");
    zip_into(bytes(), bad);  // invalid arguments write no line
    // Three calls, two lines: an unknown type is timed with its error code, while the empty input
    // is turned away before timing.
    ASSERT_EQ(log.lines().size(), 2u);
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.package, QVSL_PKG_COMPRESSION);
        EXPECT_EQ(line.level, QVSL_LOG_LEVEL_TIMING);
        EXPECT_EQ(line.source, "qvsl_compression");
    }
    // "CNT|<10 columns of microseconds>|compress|22|0x00000000|QV-ZIP"
    const std::string& first = log.lines()[0].text;
    ASSERT_GT(first.size(), 15u);
    EXPECT_EQ(first.substr(0, 4), "CNT|");
    // "CNT|" fills positions 0 to 3 and the time 4 to 13, so the next bar is at 14 and the fixed
    // part starts at 15. 22 is the length of plain.
    EXPECT_EQ(first[14], '|');
    EXPECT_EQ(first.substr(15), "compress|22|0x00000000|QV-ZIP");
    EXPECT_EQ(log.lines()[1].text.substr(15), "compress|22|0x90070240|zip");

    log.clear();
    result plain_out;
    unzip_into(zip.data(), plain_out, "qv-zip");
    ASSERT_EQ(log.lines().size(), 1u);
    // The size in the line is that of the input, here the compressed buffer, and the type is
    // written as the caller spelled it: QV-ZIP above, qv-zip here.
    EXPECT_EQ(log.lines()[0].text.substr(15), "decompress|" + std::to_string(zip.size) + "|0x00000000|qv-zip");
}

// Python's zlib is the same zlib: its qv-zip buffers must equal ours, and it
// must open ours.
TEST_F(Compression, AgreesWithThePythonReferenceBothWays) {
#ifdef _WIN32
    GTEST_SKIP() << "the Python oracle runs through POSIX popen, which a Windows program under wine lacks";
#endif
    qvsl_test::scratch_folder folder;
    ASSERT_TRUE(folder.ok());
    const std::vector<bytes> inputs = {to_bytes("x"), random_bytes(777, 9), response_xml(1024),
                                       response_xml(100 * 1024), bytes(300000, 0), random_bytes(70000, 10)};
    // Each case gives the script two files, the plain data and our buffer; the script answers with
    // a .py file under the same number, which is read back below.
    for (size_t i = 0; i < inputs.size(); ++i) {
        result zip;
        zip_into(inputs[i], zip);
        ASSERT_EQ(zip.code, 0u);
        folder.write("case" + std::to_string(i) + ".plain", inputs[i]);
        folder.write("case" + std::to_string(i) + ".ours", zip.data());
    }
    const qvsl_test::reference_run run = qvsl_test::run_reference("zip", folder);
    // The status is checked before the .py files are read, since a missing file would read as
    // empty and hide the script's own message.
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "zip: " + std::to_string(inputs.size()) + " cases\n");
    for (size_t i = 0; i < inputs.size(); ++i) {
        const bytes theirs = folder.read("case" + std::to_string(i) + ".py");
        result ours, plain;
        zip_into(inputs[i], ours);
        EXPECT_EQ(theirs, ours.data()) << i;
        unzip_into(theirs, plain);
        ASSERT_EQ(plain.code, 0u) << i;
        EXPECT_EQ(plain.data(), inputs[i]) << i;
    }
}
