/*
 * Tests Base64 encoding and decoding through two helpers that call the library, copy the result
 * into a string and free the buffer. Fixed cases cover padding, terminators, replacement
 * characters, malformed text, missing arguments and failed allocations. The size functions are
 * checked separately, up to the limit of 32 bits. A last test compares both directions with output
 * from a Python process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "error_capture.h"
#include "qvsl_base64.h"
#include "qvsl_memory.h"

namespace {

constexpr qvsl_error_code kInvalidArg = 0x900F0001u;
constexpr qvsl_error_code kNoMemory = 0x900F0002u;
constexpr qvsl_error_code kInvalidFormat = 0x900F0009u;

struct encoded {
    qvsl_error_code code;
    std::string text;  // without the terminator
    uint32_t length;   // as handed out
};

encoded encode(const std::string& data, uint8_t terminator = 0, uint8_t pad = 1, const char* replacement = nullptr) {
    char* text = nullptr;
    uint32_t length = 0;
    // Members in braces are initialized from left to right, so the call has already set length by
    // the time it is copied into the last member. Moving that member ahead of the code would
    // record 0.
    encoded result{qvsl_base64_encode(data.data(), static_cast<uint32_t>(data.size()), &text, &length, terminator,
                                      pad, replacement),
                   "", length};
    if (result.code == 0) {
        // The handed-out length counts the terminator, which is taken off here so that expected
        // texts can be written without it.
        result.text.assign(text, length - (terminator ? 1 : 0));
        if (terminator) {
            EXPECT_EQ(text[length - 1], '\0');
        }
        qvsl_base64_free(text);
    }
    return result;
}

struct decoded {
    qvsl_error_code code;
    std::string data;
    uint32_t size;
};

// Like encode, but it also checks that a failed call leaves the output pointer null. The data is
// copied by size, so decoded zero bytes survive.
decoded decode(const std::string& text, uint8_t terminator = 0, const char* replacement = nullptr) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    decoded result{
        qvsl_base64_decode(text.data(), static_cast<uint32_t>(text.size()), &data, &size, terminator, replacement),
        "", size};
    if (result.code == 0) {
        result.data.assign(reinterpret_cast<char*>(data), size - (terminator ? 1 : 0));
        if (terminator) {
            EXPECT_EQ(data[size - 1], 0);
        }
        qvsl_base64_free(data);
    } else {
        EXPECT_EQ(data, nullptr);
    }
    return result;
}

std::string from_hex(const std::string& hex) {
    std::string out;
    // Two digits make one byte, so "4a" gives 'J'. A single digit left at the end is ignored.
    for (size_t k = 0; k + 1 < hex.size(); k += 2) out.push_back(static_cast<char>(std::stoi(hex.substr(k, 2), nullptr, 16)));
    return out;
}

std::string strip_padding(std::string text) {
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

}  // namespace

TEST(Base64, Rfc4648Vectors) {
    // Lengths 1 to 6 meet each remainder of a division by 3 twice, and so every amount of padding.
    static constexpr std::pair<const char*, const char*> kVectors[] = {
        {"f", "Zg=="},        {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [data, text] : kVectors) {
        const encoded e = encode(data);
        EXPECT_EQ(e.code, 0u);
        EXPECT_EQ(e.text, text);
        const decoded d = decode(text);
        EXPECT_EQ(d.code, 0u);
        EXPECT_EQ(d.data, data);
    }
}

TEST(Base64, PaddingTerminatorAndStandardForms) {
    EXPECT_EQ(encode("abc").text, "YWJj");
    EXPECT_EQ(encode("ab", 0, 1).text, "YWI=");
    EXPECT_EQ(encode("ab", 0, 0).text, "YWI");
    EXPECT_EQ(encode("a", 0, 0).text, "YQ");

    // The terminator is written and counted in the length.
    const encoded with_zero = encode("ab", 1, 1);
    // Four characters, padding included, and the zero byte.
    EXPECT_EQ(with_zero.length, 5u);
    EXPECT_EQ(encode("ab", 0, 1).length, 4u);
    EXPECT_EQ(decode("YWI=", 1).size, 3u);
    EXPECT_EQ(decode("YWI=", 0).size, 2u);

    char* text = nullptr;
    uint32_t length = 0;
    // These bytes split into the six-bit values 63, 63, 59, 61, 63 and 0, which give "//79/A"
    // before the padding. The input has 4 bytes, the text 8 characters, and the terminator makes
    // the length 9.
    ASSERT_EQ(qvsl_base64_encode_standard("\xff\xfe\xfd\xfc", 4, &text, &length, 1), 0u);
    EXPECT_STREQ(text, "//79/A==");
    EXPECT_EQ(length, 9u);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    // The terminator is left out of the input length.
    ASSERT_EQ(qvsl_base64_decode_standard(text, length - 1, &data, &size, 0), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "\xff\xfe\xfd\xfc");
    EXPECT_EQ(qvsl_base64_free(data), 0u);
    EXPECT_EQ(qvsl_base64_free(text), 0u);
    EXPECT_EQ(qvsl_base64_free(nullptr), 0u);
}

TEST(Base64, EncodeWithReplacementPair) {
    // The three bytes split into 62, 63, 62, 63, the only two values that a replacement pair
    // changes. Its first character stands for 62 and its second for 63.
    EXPECT_EQ(encode("\xfb\xff\xbf").text, "+/+/");
    EXPECT_EQ(encode("\xfb\xff\xbf", 0, 1, "-_").text, "-_-_");
    EXPECT_EQ(encode("\xff", 0, 1, "-_").text, "_w==");
}

TEST(Base64, DecodingEdgeCases) {
    struct row {
        const char* text;
        qvsl_error_code code;
        // Null in the rows that must fail; the loop compares data only when the expected code is
        // 0.
        const char* data;
    };
    static const row kRows[] = {
        {"YWI=", 0, "ab"},
        {"YWI", 0, "ab"},                 // unpadded last group
        {"YQ", 0, "a"},
        {"YWI\n", 0, "ab"},               // unpadded, length a multiple of 4: still decoded
        {"YQ==\r\n", 0, "a"},
        {" Y W\tJ j\r\n", 0, "abc"},       // blanks, tabs and line breaks are skipped
        {"YWJj\r\nYWJj", 0, "abcabc"},
        {"-_-_", 0, "\xfb\xff\xbf"},       // URL-safe alphabet
        {"+/+/", 0, "\xfb\xff\xbf"},
        {"+_-/", 0, "\xfb\xff\xbf"},       // both alphabets mixed
        {"YWI=garbage*!", 0, "ab"},       // nothing after "=" is read
        {"YQ=", 0, "a"},
        {"YWJjY", 0, "abc"},              // a lone last character carries no byte
        {"Y=", kInvalidFormat, nullptr},  // "=" after one character
        {"=", kInvalidFormat, nullptr},
        {"YWJj=", kInvalidFormat, nullptr},  // "=" at the start of a group
        {"YW*j", kInvalidFormat, nullptr},
        {"YW.j", kInvalidFormat, nullptr},
        {"YWJ\x80", kInvalidFormat, nullptr},
        {"   ", 0, ""},
    };
    for (const auto& r : kRows) {
        const decoded d = decode(r.text);
        EXPECT_EQ(d.code, r.code) << '"' << r.text << '"';
        if (r.code == 0) {
            EXPECT_EQ(d.data, r.data) << '"' << r.text << '"';
        }
    }
    // Zero bytes inside the given length are skipped like blanks.
    EXPECT_EQ(decode(std::string("YW\0Jj", 5)).data, "abc");
}

TEST(Base64, DecodeWithReplacementPair) {
    // Invalid bytes become 62 and 63; the table's own characters still count.
    EXPECT_EQ(decode(".,.,", 0, ".,").data, "\xfb\xff\xbf");
    // The first group mixes the standard characters with the pair and the second mixes in the
    // URL-safe ones; both decode to 62, 63, 62, 63.
    EXPECT_EQ(decode("+/.,-_.,", 0, ".,").data, "\xfb\xff\xbf\xfb\xff\xbf");
    // A pair that repeats the values its characters already have is accepted.
    EXPECT_EQ(decode("+/+/", 0, "+/").data, "\xfb\xff\xbf");
    EXPECT_EQ(decode(".,.,").code, kInvalidFormat);

    // A pair that would give a letter of the alphabet another value is refused.
    EXPECT_EQ(decode("YWJj", 0, "/+").code, kInvalidArg);
    // 'A' already stands for 0, so it cannot also mean 62.
    EXPECT_EQ(decode("YWJj", 0, "A,").code, kInvalidArg);
    // A replacement must have two characters.
    EXPECT_EQ(decode("YWJj", 0, ".").code, kInvalidArg);
    // Blanks given as a pair are still skipped, and "=" still ends the data.
    EXPECT_EQ(decode("YW Jj", 0, " =").data, "abc");
}

TEST(Base64, MissingArgumentsAreRefusedAndReported) {
    // Turns on error reporting for package 15, so that each refusal can be checked as a report as
    // well as a return value.
    qvsl_test::error_capture capture({15});
    char* text = nullptr;
    uint32_t length = 0;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(qvsl_base64_encode(nullptr, 1, &text, &length, 0, 1, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_base64_encode("a", 0, &text, &length, 0, 1, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_base64_encode("a", 1, nullptr, &length, 0, 1, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_base64_encode("a", 1, &text, nullptr, 0, 1, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_base64_encode("a", 1, &text, &length, 0, 1, "-"), kInvalidArg);
    EXPECT_EQ(qvsl_base64_decode(nullptr, 4, &data, &size, 0, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_base64_decode("YWJj", 0, &data, &size, 0, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_base64_decode("YWJj", 4, nullptr, &size, 0, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_base64_decode("YWJj", 4, &data, nullptr, 0, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_base64_encoded_size(3, nullptr, 0), kInvalidArg);
    EXPECT_EQ(qvsl_base64_decoded_size(4, nullptr, 0), kInvalidArg);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(data, nullptr);
    // One report for each of the 11 calls above, with none missing and none doubled.
    EXPECT_EQ(capture.codes(), (std::vector<qvsl_error_code>(11, kInvalidArg)));
    EXPECT_EQ(capture.all().front().source, "qvsl_base64");

    capture.clear();
    EXPECT_EQ(decode("Y=").code, kInvalidFormat);
    EXPECT_EQ(capture.codes(), (std::vector<qvsl_error_code>{kInvalidFormat}));
}

TEST(Base64, OutOfMemory) {
    // Makes allocations fail from the first one on. The setting is global, so it has to be put
    // back to -1 before other tests run; the checks in between do not return early.
    qvsl_memory_fail_after(0);
    EXPECT_EQ(encode("abc").code, kNoMemory);
    EXPECT_EQ(decode("YWJj").code, kNoMemory);
    qvsl_memory_fail_after(-1);
}

TEST(Base64, SizeBounds) {
    uint32_t size = 0;
    // The encoded figure is an upper bound: 4/3 of the input, rounded up, plus 2. For 3 bytes it
    // is 6, although the text takes 4. The decoded figure is 3/4 of the input, rounded down but at
    // least 1. A terminator adds one to either.
    static constexpr struct {
        uint32_t input;
        uint8_t terminator;
        uint32_t encoded;
        uint32_t decoded;
    } kRows[] = {
        {0, 0, 2, 1}, {1, 0, 4, 1}, {2, 0, 5, 1}, {3, 0, 6, 2}, {4, 0, 8, 3}, {4, 1, 9, 4}, {100, 0, 136, 75},
    };
    for (const auto& r : kRows) {
        ASSERT_EQ(qvsl_base64_encoded_size(r.input, &size, r.terminator), 0u);
        EXPECT_EQ(size, r.encoded) << r.input;
        ASSERT_EQ(qvsl_base64_decoded_size(r.input, &size, r.terminator), 0u);
        EXPECT_EQ(size, r.decoded) << r.input;
    }
}

// Sizes whose bound would wrap in 32-bit arithmetic are refused rather than
// answered with a small bound that the encoder would then overrun.
TEST(Base64, SizeBoundsThatWouldWrap) {
    uint32_t size = 0;
    // The largest input that fits with a terminator: 3221225469 / 3 * 4 is 4294967292, and 2 + 1
    // more reach exactly 0xFFFFFFFF.
    ASSERT_EQ(qvsl_base64_encoded_size(3221225469u, &size, 1), 0u);
    EXPECT_EQ(size, 4294967295u);
    EXPECT_EQ(qvsl_base64_encoded_size(3221225469u, &size, 0), 0u);
    EXPECT_EQ(size, 4294967294u);
    size = 7;
    // One byte more brings the bound to 4294967296, which would wrap to 0.
    EXPECT_EQ(qvsl_base64_encoded_size(3221225470u, &size, 0), kInvalidArg);
    EXPECT_EQ(qvsl_base64_encoded_size(0xFFFFFFFFu, &size, 0), kInvalidArg);
    // A refused call leaves the caller's value as it was.
    EXPECT_EQ(size, 7u);

    // Decoding shrinks its input, so even the largest length has an answer, though multiplying by
    // 3 in 32 bits would wrap on the way.
    ASSERT_EQ(qvsl_base64_decoded_size(0xFFFFFFFFu, &size, 0), 0u);
    EXPECT_EQ(size, 3221225471u);
    ASSERT_EQ(qvsl_base64_decoded_size(0xFFFFFFFFu, &size, 1), 0u);
    EXPECT_EQ(size, 3221225472u);
}

// Random data against Python's base64 module.
TEST(Base64, AgreesWithPythonOnRandomData) {
#ifdef _WIN32
    GTEST_SKIP() << "the Python oracle runs through POSIX popen, which a Windows program under wine lacks";
#endif
    const std::string command = std::string(QVSL_PYTHON) + " " + QVSL_BASE64_ORACLE + " 300";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char chunk[4096];
    // Reads to the end of the output before pclose, which waits for the process and returns its
    // exit status.
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
    ASSERT_EQ(pclose(pipe), 0) << command;

    std::istringstream lines(output);
    std::string hex, standard, url, mime;
    int cases = 0;
    // Each case is four fields separated by white space: the data in hex, then its standard,
    // URL-safe and MIME texts. Line breaks inside the last field arrive as '~', since real ones
    // would split it.
    while (lines >> hex >> standard >> url >> mime) {
        ++cases;
        const std::string data = from_hex(hex);
        for (char& c : mime)
            if (c == '~') c = '\n';
        ASSERT_EQ(encode(data).text, standard) << hex;
        ASSERT_EQ(encode(data, 0, 1, "-_").text, url) << hex;
        ASSERT_EQ(encode(data, 1, 0).text, strip_padding(standard)) << hex;
        ASSERT_EQ(decode(standard).data, data) << standard;
        ASSERT_EQ(decode(url).data, data) << url;
        ASSERT_EQ(decode(strip_padding(url)).data, data) << url;
        ASSERT_EQ(decode(mime, 1).data, data) << mime;
    }
    // Without this count, an oracle that printed nothing would pass, because the loop would never
    // run.
    EXPECT_EQ(cases, 300);
}
