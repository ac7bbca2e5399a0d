#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "qvsl_memory.h"
#include "qvsl_string.h"

namespace {

constexpr qvsl_error_code kBadFormat = 0x90050009u;

struct NoHeap {
    NoHeap() { qvsl_memory_fail_after(0); }
    ~NoHeap() { qvsl_memory_fail_after(-1); }
};

template <typename T>
std::string show(T value) {
    std::ostringstream out;
    out.precision(17);
    out << value;
    return out.str();
}
std::string show(const char* value) { return value != nullptr ? '"' + std::string(value) + '"' : "NULL"; }

// Our engine against the C library on the same format and value: for these the
// engine behaves as C's printf does.
template <typename T>
void expect_like_libc(std::initializer_list<const char*> formats, std::initializer_list<T> values) {
    for (const char* format : formats) {
        for (const T value : values) {
            char ours[1024];
            char theirs[1024];
            const int32_t n = qvsl_string_snprintf(ours, sizeof ours, format, value);
            const int m = std::snprintf(theirs, sizeof theirs, format, value);
            EXPECT_EQ(std::string(ours), std::string(theirs)) << format << " of " << show(value);
            EXPECT_EQ(n, m) << format << " of " << show(value);
        }
    }
}

// One row of formatting with any arguments: what we print, against an
// expected text given literally or by the C library.
struct Row {
    const char* label;
    std::function<int32_t(char*, size_t)> ours;
    std::function<int(char*, size_t)> theirs;  // empty in the table of differences
    const char* expected;
};

#define LIKE_LIBC(format, ...)                                                                \
    Row {                                                                                     \
        format " | " #__VA_ARGS__,                                                            \
            [](char* b, size_t n) { return qvsl_string_snprintf(b, n, format, __VA_ARGS__); }, \
            [](char* b, size_t n) { return std::snprintf(b, n, format, __VA_ARGS__); }, nullptr \
    }
#define DIFFERS(expected, format, ...)                                                          \
    Row {                                                                                       \
        format " | " #__VA_ARGS__,                                                              \
            [](char* b, size_t n) { return qvsl_string_snprintf(b, n, format __VA_OPT__(, ) __VA_ARGS__); }, \
            nullptr, expected                                                                   \
    }

void run_rows(std::initializer_list<Row> rows) {
    for (const Row& r : rows) {
        char ours[1024];
        const int32_t n = r.ours(ours, sizeof ours);
        if (r.theirs) {
            char theirs[1024];
            const int m = r.theirs(theirs, sizeof theirs);
            EXPECT_EQ(std::string(ours), std::string(theirs)) << r.label;
            EXPECT_EQ(n, m) << r.label;
        } else {
            EXPECT_EQ(std::string(ours), std::string(r.expected)) << r.label;
            EXPECT_EQ(n, static_cast<int32_t>(std::strlen(r.expected))) << r.label;
        }
    }
}

std::string formatted(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = qvsl_string_vasprintf(format, args);
    va_end(args);
    std::string copy = text != nullptr ? text : "<null>";
    qvsl_string_free(text);
    return copy;
}

// ---- Values of the differential tables ----------------------------------------

const auto kInts = {0, 1, -1, 7, 42, -42, 255, 1000, 65535, 65536, -65536, 123456789, INT_MAX, INT_MIN};
const auto kSmallInts = {0, 1, -1, 42, -42, 127, -128};  // where C's short and char casts are no-ops

}  // namespace

TEST(StringFormat, IntegersLikeLibc) {
    expect_like_libc({"%d", "%i", "%5d", "%-5d|", "%+d", "% d", "%+ d", "%05d", "%+05d", "% 05d", "%012d", "%.3d",
                      "%8.3d", "%-8.3d|", "%+.3d", "%.12d", "[%3d]", "%u", "%10u", "%-10u|", "%x", "%X", "%#x", "%#X",
                      "%.5x", "%#.5x", "%#10x", "%#-10X|", "%08X", "%o", "%#o", "%#5o", "%08o", "%+u", "% x"},
                     kInts);
    // Unsigned cuts agree with C for every value; signed ones where the value fits.
    expect_like_libc({"%hu", "%hx", "%hhu", "%hhx", "%#hho", "%5hu"}, kInts);
    expect_like_libc({"%hd", "%hhd", "%+hd", "%05hhi"}, kSmallInts);
}

TEST(StringFormat, WideIntegersLikeLibc) {
    // long is 64 bits on LP64 and 32 bits on Windows: values from its own range.
    expect_like_libc({"%ld", "%li", "%+ld", "%25ld", "%-25ld|", "%.20ld"},
                     {0L, -1L, LONG_MAX / 1000, -(LONG_MAX / 1000), LONG_MAX, LONG_MIN});
    expect_like_libc({"%lu", "%lx", "%lX", "%lo", "%#lx", "%022lu"}, {0UL, ULONG_MAX / 1000 + 1, ULONG_MAX});
    expect_like_libc({"%lld", "%lli", "%+lld", "%25lld", "%-25lld|", "%.20lld", "%025lld"},
                     {0LL, -1LL, 1000000000000000LL, LLONG_MAX, LLONG_MIN});
    expect_like_libc({"%llu", "%llx", "%llX", "%llo", "%#llx", "%#llo", "%20llu"},
                     {0ULL, 1ULL, 1ULL << 63, ULLONG_MAX, 0x0123456789ABCDEFULL});
}

TEST(StringFormat, TextAndCharactersLikeLibc) {
    expect_like_libc({"%s", "%10s", "%-10s|", "%.3s", "%10.3s", "%-10.3s|", "%.0s", "%.40s", "[%s]", "%1s"},
                     {"", "a", "hello", "hello world, this is a longer text"});
    // Multi-byte characters pass whole; widths count bytes, as in C.
    expect_like_libc({"%s", "%12s", "%-12s|", "%.3s"}, {"h\xC3\xA9llo", "\xE2\x82\xAC" "5"});
    expect_like_libc({"%c", "%5c", "%-5c|", "[%c]"}, {'a', 'Z', ' ', '~', '%'});
}

TEST(StringFormat, FloatsLikeLibc) {
    expect_like_libc({"%f", "%.0f", "%.1f", "%.2f", "%.3f", "%10.4f", "%-10.2f|", "%+f", "% f", "%+.1f", "%010.3f",
                      "%-010.3f|", "%#.0f", "%5.1f", "%08.3f", "%.9f"},
                     {0.0, 1.0, -1.0, 3.14159, -3.14159, 0.1, 0.07, 123.456, 1e-5, 1.5e-7, 12345.678, 987654.321,
                      1e10, 99.99, 100000.0, -0.0001234});
    expect_like_libc({"%e", "%.0e", "%.2e", "%.10e", "%E", "%+e", "% e", "%12.3e", "%-12.3e|", "%012.3e", "%#.0e", "%.14e"},
                     {0.0, 1.0, -1.0, 3.14159, 0.1, 12345.678, 1e-5, 6.02214076e23, 1.602176634e-19, 1e100, 1e-100,
                      1e-300, 1.7976931348623157e308, 2.2250738585072014e-308, 4.9406564584124654e-324, 9.5, -7.25e-9});
    const auto g_values = {0.0, 1.0, -1.0, 3.14159, 0.1, 100.0, 100000.0, 1e6, 0.0001, 0.00001, 123456789.0,
                           12345.678, 6.02214076e23, 1.602176634e-19, 1e-300, 1.7976931348623157e308, 0.000123456,
                           -2.5e-5};
    expect_like_libc({"%g", "%.0g", "%.1g", "%.3g", "%.10g", "%G", "%#g", "%#.3g", "%+g", "% g", "%.15g"}, g_values);
#ifdef _WIN32
    // mingw-w64's printf drops the width of %g for 100000 ("100000"): that
    // value is held to the text C prescribes instead.
    expect_like_libc({"%10g", "%-10g|", "%010g"},
                     {0.0, 1.0, -1.0, 3.14159, 0.1, 100.0, 1e6, 0.0001, 0.00001, 123456789.0, 12345.678,
                      6.02214076e23, 1.602176634e-19, 1e-300, 1.7976931348623157e308, 0.000123456, -2.5e-5});
    char widths[64];
    EXPECT_EQ(qvsl_string_snprintf(widths, sizeof widths, "%10g|%-10g|%010g", 100000.0, 100000.0, 100000.0), 32);
    EXPECT_STREQ(widths, "    100000|100000    |0000100000");
#else
    expect_like_libc({"%10g", "%-10g|", "%010g"}, g_values);
#endif
}

namespace {

// True when the exact decimal expansion of x continues, after the printed
// digits, with a 5 and nothing else: a tie that C rounds to even.
bool is_tie(const char* conversion, int precision, double x) {
    std::string exact(1200, '\0');
    std::snprintf(exact.data(), exact.size(), conversion[0] == 'f' ? "%.*f" : "%.*e", precision + 1100, x);
    exact.resize(std::strlen(exact.c_str()));
    const size_t point = exact.find('.');
    const size_t end = conversion[0] == 'f' ? exact.size() : exact.find('e');
    const size_t cut = point + 1 + static_cast<size_t>(precision);
    if (point == std::string::npos || cut >= end || exact[cut] != '5') return false;
    return exact.find_first_not_of('0', cut + 1) >= end;
}

}  // namespace

// Random doubles over the whole range (fixed seed): the C library's digits,
// except that exact ties go up where C goes to even.
TEST(StringFormat, RandomFloatsLikeLibc) {
    std::mt19937_64 random(20240613);
    int checked = 0;
    for (int i = 0; i < 30000; ++i) {
        const char* conversion = i % 3 == 0 ? "e" : i % 3 == 1 ? "g" : "f";
        double x;
        const int precision = static_cast<int>(random() % 15);
        if (conversion[0] == 'f') {
            // A value that fits the 16 digits that are drawn.
            x = std::ldexp(static_cast<double>(random() >> 11), -static_cast<int>(random() % 64));
            if (random() % 2) x = -x;
            const int before = x == 0 ? 1 : std::max(1, static_cast<int>(std::floor(std::log10(std::fabs(x)))) + 1);
            if (before + precision > 15) continue;
        } else {
            const uint64_t bits = random();
            std::memcpy(&x, &bits, sizeof x);
            if (!std::isfinite(x)) continue;
        }
        char format[16];
        std::snprintf(format, sizeof format, "%%.%d%s", precision, conversion);
        // g rounds to significant digits whichever form it takes, as e does.
        const bool tie = conversion[0] == 'g' ? is_tie("e", std::max(precision, 1) - 1, x) : is_tie(conversion, precision, x);
        double expected_of = x;
        if (tie) expected_of = std::nextafter(x, std::copysign(HUGE_VAL, x));
        char ours[1200], theirs[1200];
        qvsl_string_snprintf(ours, sizeof ours, format, x);
        std::snprintf(theirs, sizeof theirs, format, expected_of);
        EXPECT_STREQ(ours, theirs) << format << " of " << show(x);
        ++checked;
    }
    EXPECT_GT(checked, 20000);
}

// Exact ties in fixed form round away from zero at every precision.
TEST(StringFormat, TiesRoundHalfUp) {
    for (int precision = 0; precision <= 9; ++precision) {
        const unsigned shift = static_cast<unsigned>(precision) + 1;
        for (uint64_t whole : {0ull, 1ull, 12ull, 4095ull, 999999ull}) {
            for (uint64_t odd = 1; odd < (1ull << shift) && odd < 400; odd += 2) {
                const double x = static_cast<double>(whole) + std::ldexp(static_cast<double>(odd), -static_cast<int>(shift));
                // x * 10^p = (whole * 2^shift + odd) * 5^p / 2: an integer and a half.
                uint64_t scaled = (whole << shift) + odd;
                for (int i = 0; i < precision; ++i) scaled *= 5;
                std::string expected = std::to_string((scaled + 1) / 2);
                if (expected.size() <= static_cast<size_t>(precision)) expected.insert(0, precision + 1 - expected.size(), '0');
                if (precision > 0) expected.insert(expected.size() - precision, ".");
                EXPECT_EQ(formatted("%.*f", precision, x), expected) << show(x) << " at " << precision;
                EXPECT_EQ(formatted("%.*f", precision, -x), "-" + expected) << show(-x) << " at " << precision;
            }
        }
    }
}

TEST(StringFormat, ArgumentWidthsAndMixedFormatsLikeLibc) {
    run_rows({
        LIKE_LIBC("%*d|", 8, 42),
        LIKE_LIBC("%-*d|", 8, 42),
        LIKE_LIBC("%*d|", -5, 42),  // a negative width left-justifies
        LIKE_LIBC("%.*d", 5, 42),
        LIKE_LIBC("%*.*f|", 10, 3, 3.14159),
        LIKE_LIBC("%.*s|", 3, "hello"),
        LIKE_LIBC("%*s|", -6, "ab"),
        LIKE_LIBC("%s=%d (%#x) %5.2f%%", "key", -17, 255u, 2.71828),
        LIKE_LIBC("[%-8s|%8s] %03u/%lld %c%c", "left", "right", 7u, -1234567890123LL, 'o', 'k'),
        LIKE_LIBC("%%d %% %5s%%", "x"),
        LIKE_LIBC("caf\xC3\xA9 %s \xE2\x82\xAC%d", "cr\xC3\xA8me", 3),
        LIKE_LIBC("%e|%g|%f", 12345.678, 0.0001, -3.14159),
        LIKE_LIBC("%s", ""),
    });
}

// Where the engine deliberately differs from C's printf.
TEST(StringFormat, DeliberateDifferencesFromLibc) {
    run_rows({
        // Pointers: upper-case hex, no prefix unless #, NULL is 0.
        DIFFERS("AB", "%p", reinterpret_cast<void*>(0xAB)),
        DIFFERS("0xAB", "%#p", reinterpret_cast<void*>(0xAB)),
        DIFFERS("0", "%p", static_cast<void*>(nullptr)),
        DIFFERS("    0xBEEF|", "%#10p|", reinterpret_cast<void*>(0xBEEF)),
        // The 0 flag raises an integer's precision to the width (also with - and a precision).
        DIFFERS("00042", "%-05d", 42),
        DIFFERS("-0042  |", "%-05d  |", -42),
        DIFFERS("00000007", "%08.3d", 7),
        DIFFERS("0x00000000ff", "%#010x", 255),
        // Precision 0 still prints the digit 0; # octal prefixes the padded digits.
        DIFFERS("0", "%.0d", 0),
        DIFFERS("0", "%.0x", 0),
        DIFFERS("000010", "%#.5o", 8),
        // The h and hh cuts work on the magnitude, after the sign was taken off.
        DIFFERS("1", "%hd", 65537),
        DIFFERS("-1", "%hhd", -1),
        DIFFERS("40000", "%hd", 40000),
        DIFFERS("200", "%hhd", 200),
        DIFFERS("-0", "%hd", -65536),
        DIFFERS("44", "%hhh", 300),  // hh, then the letter h: like d
        DIFFERS("5", "%lh", 5),
        // Binary.
        DIFFERS("101", "%b", 5),
        DIFFERS("101", "%#b", 5),
        DIFFERS("00000101", "%08b", 5),
        DIFFERS("10000000000000000000000000000000000000000", "%llb", 1ULL << 40),
        DIFFERS("11111111", "%hhb", -1),
        // The ! flag: always a point; the general form keeps one zero after it.
        DIFFERS("100.0", "%!g", 100.0),
        DIFFERS("1.5", "%!g", 1.5),
        DIFFERS("2.", "%!.0f", 2.0),
        DIFFERS("3.e+00", "%!.0e", 3.0),
        DIFFERS("1.0e+06", "%!g", 1e6),
        // Infinities and NaN.
        DIFFERS("Inf", "%f", HUGE_VAL),
        DIFFERS("+Inf", "%+f", HUGE_VAL),
        DIFFERS("Inf", "% f", HUGE_VAL),
        DIFFERS("-Inf", "%f", -HUGE_VAL),
        DIFFERS("-Inf", "% e", -HUGE_VAL),
        DIFFERS("Inf", "%G", HUGE_VAL),
        DIFFERS("NaN", "%f", std::numeric_limits<double>::quiet_NaN()),
        DIFFERS("NaN", "%+E", -std::numeric_limits<double>::quiet_NaN()),
        DIFFERS("     NaN", "%08f", std::numeric_limits<double>::quiet_NaN()),
        DIFFERS("    -Inf", "%08.2f", -HUGE_VAL),
        DIFFERS("NaN   |", "%-6g|", std::numeric_limits<double>::quiet_NaN()),
        // Negative zero is not below zero.
        DIFFERS("0.000000", "%f", -0.0),
        // Rounding adds half a unit: ties go up.
        DIFFERS("0.3", "%.1f", 0.25),
        DIFFERS("0.13", "%.2f", 0.125),
        DIFFERS("0.063", "%.3f", 0.0625),
        DIFFERS("1", "%.0f", 0.5),
        DIFFERS("3", "%.0f", 2.5),
        DIFFERS("-3", "%.0f", -2.5),
        DIFFERS("3e+00", "%.0e", 2.5),
        // Only 16 significant digits are drawn; later ones are 0.
        DIFFERS("123456789012345600", "%.0f", 123456789012345678.0),
        DIFFERS("0.10000000000000000000", "%.20f", 0.1),
        DIFFERS("1.2345678901234560e+30", "%.16e", 1.234567890123456789e30),
        // Texts and characters.
        DIFFERS("(null)", "%s", static_cast<const char*>(nullptr)),
        DIFFERS("(nu", "%.3s", static_cast<const char*>(nullptr)),
        DIFFERS("    (null)", "%10s", static_cast<const char*>(nullptr)),
        DIFFERS("aaa", "%.3c", 'a'),
        DIFFERS("[]", "[%.0c]", 'a'),
        DIFFERS("   xx|", "%5.2c|", 'x'),
        DIFFERS("[]", "[%c]", 0),           // no half character, no NUL
        DIFFERS("[]", "[%c]", 0xE9),
        DIFFERS("h", "%.2s", "h\xC3\xA9llo"),  // whole characters within the precision
        DIFFERS("ab", "%s", "ab\xFF" "cd"),     // an invalid sequence ends the piece
        DIFFERS("   ab|", "%6s|", "ab\xFF"),
        // Argument precisions and limits.
        DIFFERS("007", "%.*d", -3, 7),  // a negative precision counts as its magnitude
        DIFFERS("    %", "%5%"),
        DIFFERS("%  |", "%-3%|"),
        // The end of the format.
        DIFFERS("abc%", "abc%"),
        DIFFERS("ab", "ab\xFF%d", 1),  // an invalid sequence in the format ends it, without error
    });
}

TEST(StringFormat, PointersPrintWhole) {
    const auto value = static_cast<uintptr_t>(0x12345678u) << (sizeof(void*) > 4 ? 28 : 0);
    char expected[32];
    std::snprintf(expected, sizeof expected, sizeof(void*) > 4 ? "%llX" : "%llx", static_cast<unsigned long long>(value));
    for (char* c = expected; *c != '\0'; ++c) *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    EXPECT_EQ(formatted("%p", reinterpret_cast<void*>(value)), expected);
    // The text keys records: distinct pointers give distinct texts.
    int a = 0, b = 0;
    EXPECT_NE(formatted("%p", static_cast<void*>(&a)), formatted("%p", static_cast<void*>(&b)));
    EXPECT_EQ(formatted("%p", static_cast<void*>(&a)), formatted("%llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&a))));
}

TEST(StringFormat, LimitsOfWidthAndPrecision) {
    EXPECT_EQ(formatted("%500d", 1), std::string(339, ' ') + "1");
    EXPECT_EQ(formatted("%-*d|", 1000, 1), "1" + std::string(339, ' ') + "|");
    EXPECT_EQ(formatted("%.400d", 1), std::string(309, '0') + "1");
    EXPECT_EQ(formatted("%0500d", -1), "-" + std::string(338, '0') + "1");
    EXPECT_EQ(formatted("%.400f", 1.0), "1." + std::string(165, '0'));
    EXPECT_EQ(formatted("%.400e", 1.0), "1." + std::string(165, '0') + "e+00");
    const std::string max = formatted("%.400f", -1.7976931348623157e308);  // the longest conversion
    EXPECT_EQ(max.size(), 1 + 309 + 1 + 165u);
    EXPECT_EQ(max.substr(0, 17), "-1797693134862315");
    EXPECT_EQ(formatted("%.400c", 'z'), std::string(310, 'z'));
    const std::string long_text(350, 't');
    EXPECT_EQ(formatted("%.400s", long_text.c_str()), long_text);  // no limit for texts
    EXPECT_EQ(formatted("%.*s", 345, long_text.c_str()), long_text.substr(0, 345));
}

TEST(StringFormat, PrecisionBoundsTheReadOfAText) {
    // Five bytes without a terminator, in a block of exactly that size.
    auto raw = std::make_unique<char[]>(5);
    std::memcpy(raw.get(), "ab\xC3\xA9z", 5);
    EXPECT_EQ(formatted("%.5s", raw.get()), "ab\xC3\xA9z");
    EXPECT_EQ(formatted("%.3s|", raw.get()), "ab|");  // the character across the limit is left out
    EXPECT_EQ(formatted("%.4s", raw.get()), "ab\xC3\xA9");
    EXPECT_EQ(formatted("%6.3s|", raw.get()), "   ab|");
    // A cut 3-byte character at the very end of a terminated text.
    EXPECT_EQ(formatted("%s|", "x\xE2\x82"), "x|");
}

TEST(StringFormat, BadFormatsFail) {
    for (const char* bad : {"%q", "ab%-", "%5", "%.", "%.3", "%l", "%ll", "%hh", "%zu", "%Lf", "%j", "%\xC3\xA9",
                            "%+ #0!", "x%-5-d"}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        char dest[16] = "untouched";
        EXPECT_EQ(qvsl_string_snprintf(dest, sizeof dest, bad, 1), -1);
        EXPECT_STREQ(dest, "untouched");
        EXPECT_EQ(qvsl_string_asprintf(bad, 1), nullptr);
    }
}

namespace {

qvsl_error_code format_into(qvsl_string_buffer* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const qvsl_error_code code = qvsl_string_format(buffer, format, args);
    va_end(args);
    return code;
}

// Formats one argument list twice, as the file writer does after a short
// first try.
std::string twice(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char small[4];
    const int32_t n = qvsl_string_vsnprintf(small, sizeof small, format, args);
    char* again = qvsl_string_vasprintf(format, args);
    va_end(args);
    std::string result = std::to_string(n) + ":" + small + ":" + (again != nullptr ? again : "<null>");
    qvsl_string_free(again);
    return result;
}

}  // namespace

TEST(StringFormat, EngineAppendsAndKeepsTextBeforeAnError) {
    qvsl_string_buffer* b = nullptr;
    ASSERT_EQ(qvsl_string_buffer_create(&b, nullptr, 0), 0u);
    ASSERT_EQ(qvsl_string_buffer_append(b, "log: ", nullptr), 0u);
    EXPECT_EQ(format_into(b, "%s=%d", "n", 5), 0u);
    EXPECT_STREQ(b->data, "log: n=5");
    EXPECT_EQ(format_into(b, " and %d%q more", 6), kBadFormat);
    EXPECT_STREQ(b->data, "log: n=5 and 6");
    EXPECT_EQ(format_into(b, " %-", 6), kBadFormat);
    EXPECT_STREQ(b->data, "log: n=5 and 6 ");
    EXPECT_EQ(format_into(b, nullptr), 0u);
    EXPECT_EQ(format_into(nullptr, "x"), 0x90050001u);
    qvsl_string_buffer_delete(b);

    EXPECT_EQ(twice("%s-%d", "abcdef", 42), "9:abc:abcdef-42");
}

TEST(StringFormat, SnprintfBoundsTheDestination) {
    char dest[8];
    EXPECT_EQ(qvsl_string_snprintf(dest, 4, "%s", "hello"), 5);
    EXPECT_STREQ(dest, "hel");
    EXPECT_EQ(qvsl_string_snprintf(dest, 5, "%s", "hello"), 5);
    EXPECT_STREQ(dest, "hell");
    EXPECT_EQ(qvsl_string_snprintf(dest, 1, "%s", "hello"), 5);
    EXPECT_STREQ(dest, "");
    // A character is never cut in two.
    EXPECT_EQ(qvsl_string_snprintf(dest, 3, "a\xC3\xA9"), 3);
    EXPECT_STREQ(dest, "a");
    EXPECT_EQ(qvsl_string_snprintf(dest, 4, "a\xE2\x82\xAC"), 4);
    EXPECT_STREQ(dest, "a");
    EXPECT_EQ(qvsl_string_snprintf(dest, 5, "a\xE2\x82\xAC"), 4);
    EXPECT_STREQ(dest, "a\xE2\x82\xAC");

    std::strcpy(dest, "keep");
    EXPECT_EQ(qvsl_string_snprintf(dest, 0, "%d", 1), 0);
    EXPECT_STREQ(dest, "keep");
    EXPECT_EQ(qvsl_string_snprintf(nullptr, 8, "%d", 1), 0);
    EXPECT_EQ(qvsl_string_snprintf(dest, sizeof dest, nullptr), 0);
    EXPECT_STREQ(dest, "");
}

namespace {
qvsl_error_code call_format(qvsl_string_buffer* buffer, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const qvsl_error_code code = qvsl_string_format(buffer, format, args);
    va_end(args);
    return code;
}
}  // namespace

TEST(StringFormat, ShortTextsStayOnTheStack) {
    // The wrappers' 300-byte area holds the header and the rest as text.
    const size_t fits = 300 - sizeof(qvsl_string_buffer) - 1;
    const std::string text(fits, 'a');
    char dest[400];
    NoHeap guard;
    EXPECT_EQ(qvsl_string_snprintf(dest, sizeof dest, "%s", text.c_str()), static_cast<int32_t>(fits));
    EXPECT_EQ(std::string(dest), text);
    // One byte more needs the heap, which is refused here: a text that lacks
    // a piece is a failure, never a shorter success.
    std::strcpy(dest, "untouched");
    EXPECT_EQ(qvsl_string_snprintf(dest, sizeof dest, "%s%s", "kept", text.c_str()), -1);
    EXPECT_STREQ(dest, "untouched");
    EXPECT_EQ(qvsl_string_asprintf("%s%s", "kept", text.c_str()), nullptr);
    alignas(qvsl_string_buffer) char storage[64];
    qvsl_string_buffer* buffer = nullptr;
    ASSERT_EQ(qvsl_string_buffer_create(&buffer, storage, sizeof storage), 0u);
    EXPECT_EQ(call_format(buffer, "%s", text.c_str()), 0x90050002u);
    qvsl_string_buffer_delete(buffer);
}

TEST(StringFormat, AsprintfMakesNewStrings) {
    char* empty = qvsl_string_asprintf("");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty, "");
    qvsl_string_free(empty);

    const std::string thousand(1000, 'k');
    char* big = qvsl_string_asprintf("<%s>%d", thousand.c_str(), 7);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(std::string(big), "<" + thousand + ">7");
    qvsl_string_free(big);

    EXPECT_EQ(qvsl_string_asprintf(nullptr), nullptr);
    {
        NoHeap guard;
        EXPECT_EQ(qvsl_string_asprintf("%s", "short"), nullptr);  // the final copy cannot be made
    }
}

TEST(StringFormat, EdgeCasesOfTheEngine) {
    struct Case {
        std::string got;
        const char* expected;
    };
    const Case cases[] = {
        {formatted("%5.1f", 3.14159), "  3.1"},
        {formatted("%e", 12345.678), "1.234568e+04"},
        {formatted("%08.3f", -3.14159), "-003.142"},
        {formatted("%g", 0.0001), "0.0001"},
        {formatted("%g", 0.00001), "1e-05"},
        {formatted("%g", 100.0), "100"},
        {formatted("%g", 0.0), "0"},
        {formatted("%e", 0.0), "0.000000e+00"},
        {formatted("%e", 1e-300), "1.000000e-300"},
        {formatted("%g", 9.9999996), "10"},
        {formatted("%.3f", 0.0005), "0.001"},
        {formatted("%#x", 0), "0"},
        {formatted("%#o", 8), "010"},
        {formatted("%05d", -42), "-0042"},
        {formatted("%.3d", 7), "007"},
        {formatted("%-5d|", 42), "42   |"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}
