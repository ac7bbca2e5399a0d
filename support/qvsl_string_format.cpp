// The string package's printf engine and its wrappers. It is the system's own
// code (not the C library's) so that every platform prints the same texts, and
// it appends to a string buffer, so that output has no fixed limit.
#include <array>
#include <cmath>
#include <cstring>

#include "qvsl_string.h"
#include "qvsl_string_internal.h"
#include "qvsl_utf8.h"

namespace u8 = qvsl::utf8;

namespace {

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_STRING, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kBadFormat = QVSL_MAKE_ERROR(QVSL_PKG_STRING, QVSL_CODE_INVALID_FORMAT);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_STRING, QVSL_CODE_NO_MEMORY);

constexpr uint32_t kMaxWidth = 340;
constexpr uint32_t kMaxPrecision = 310;
constexpr int kMaxFloatPrecision = 165;
constexpr int kDefaultFloatPrecision = 6;
constexpr int kSignificantDigits = 16;  // later digits print as 0
constexpr int kInfiniteExponent = 350;
constexpr long double kTieNudge = 1 + 0x1p-60L;

// The wrappers format into this much stack first; longer text moves to the heap.
constexpr size_t kStackArea = 300;

// Holds the longest conversion: a fixed-form float of the largest double at
// the float precision limit (sign, 309 digits, point, 165 digits), or an
// integer zero-padded to the maximum width with sign and prefix.
constexpr size_t kConversionArea = 512;

enum class kind : uint8_t { integer, pointer, string, character, percent, fixed, exponent, general };
enum class letters : uint8_t { none, lower, upper };  // hex digits, or the exponent letter

struct conversion_row {
    char letter;
    kind what;
    uint8_t base;
    bool is_signed;
    letters digits;
    const char* alt_prefix;  // written by the # flag
};

// Searched in this order.
constexpr std::array<conversion_row, 17> kConversions{{
    {'d', kind::integer, 10, true, letters::none, ""},
    {'s', kind::string, 0, false, letters::none, ""},
    {'g', kind::general, 0, false, letters::lower, ""},
    {'c', kind::character, 0, false, letters::none, ""},
    {'o', kind::integer, 8, false, letters::none, "0"},
    {'u', kind::integer, 10, false, letters::none, ""},
    {'x', kind::integer, 16, false, letters::lower, "0x"},
    {'X', kind::integer, 16, false, letters::upper, "0X"},
    {'h', kind::integer, 10, true, letters::none, ""},  // reached after "hh": prints like d
    {'b', kind::integer, 2, false, letters::none, ""},
    {'f', kind::fixed, 0, false, letters::none, ""},
    {'e', kind::exponent, 0, false, letters::lower, ""},
    {'E', kind::exponent, 0, false, letters::upper, ""},
    {'G', kind::general, 0, false, letters::upper, ""},
    {'i', kind::integer, 10, true, letters::none, ""},
    {'%', kind::percent, 0, false, letters::none, ""},
    {'p', kind::pointer, 16, false, letters::upper, "0x"},
}};

// Letter -> row, so the search is one load: the first row of a letter wins, as
// the ordered search would have it.
constexpr std::array<int8_t, 128> kConversionIndex = [] {
    std::array<int8_t, 128> index{};
    index.fill(-1);
    for (size_t i = kConversions.size(); i-- > 0;) index[static_cast<unsigned char>(kConversions[i].letter)] = static_cast<int8_t>(i);
    return index;
}();

enum class length_modifier : uint8_t { none, l, ll, h, hh };

struct spec {
    bool left = false;   // -
    bool plus = false;   // +
    bool blank = false;  // ' '
    bool alt = false;    // #
    bool zero = false;   // 0
    bool bang = false;   // !
    bool has_precision = false;
    uint32_t width = 0;
    uint32_t precision = 0;       // clamped for every conversion but s
    uint64_t text_precision = 0;  // as given, for s
    length_modifier length = length_modifier::none;
};

constexpr char kDecimalPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the digits of `value` so that they end just before `end`; returns
// where they start. At least one digit.
char* write_digits(char* end, uint64_t value, unsigned base, bool upper) {
    char* p = end;
    switch (base) {
        case 10:
            while (value >= 100) {
                const auto pair = static_cast<unsigned>(value % 100) * 2;
                value /= 100;
                *--p = kDecimalPairs[pair + 1];
                *--p = kDecimalPairs[pair];
            }
            if (value >= 10) {
                const auto pair = static_cast<unsigned>(value) * 2;
                *--p = kDecimalPairs[pair + 1];
                *--p = kDecimalPairs[pair];
            } else {
                *--p = static_cast<char>('0' + value);
            }
            return p;
        case 16: {
            const char* hex = upper ? "0123456789ABCDEF" : "0123456789abcdef";
            do *--p = hex[value & 0xF];
            while ((value >>= 4) != 0);
            return p;
        }
        case 8:
            do *--p = static_cast<char>('0' + (value & 7));
            while ((value >>= 3) != 0);
            return p;
        default:
            do *--p = static_cast<char>('0' + (value & 1));
            while ((value >>= 1) != 0);
            return p;
    }
}

// Sign, zeros up to the precision (raised to the width by the 0 flag, which
// also applies with -), digits, and the # prefix outside all of them.
// The text ends at the end of the area; returns where it starts.
const char* format_integer(char* area, uint64_t magnitude, char sign, const spec& s, const conversion_row& row) {
    char* const end = area + kConversionArea;
    if (s.length == length_modifier::h) magnitude &= 0xFFFF;
    if (s.length == length_modifier::hh) magnitude &= 0xFF;
    char* p = write_digits(end, magnitude, row.base, row.digits == letters::upper);
    uint32_t min_digits = s.has_precision ? s.precision : 0;
    const uint32_t sign_width = sign != 0 ? 1 : 0;
    if (s.zero && s.width > sign_width && s.width - sign_width > min_digits) min_digits = s.width - sign_width;
    while (static_cast<size_t>(end - p) < min_digits) *--p = '0';
    if (sign != 0) *--p = sign;
    if (s.alt && magnitude != 0) {
        const size_t n = std::strlen(row.alt_prefix);
        p -= n;
        std::memcpy(p, row.alt_prefix, n);
    }
    return p;
}

long double power_of_ten(int exponent) {
    long double value = 1;
    for (int i = 0; i < exponent; ++i) value *= 10;  // exact up to 10^27
    return value;
}

struct float_text {
    size_t length;
    bool zero_pad;  // infinities and NaN are padded with blanks only
};

// The float conversions, in extended precision: round half up by adding half
// a unit of the last digit, normalise to one digit before the point, then
// draw digits one by one (16 of them; later digits are 0).
float_text format_float(char* area, double argument, const spec& s, kind what, bool upper) {
    char* p = area;
    long double v = argument;
    if (std::isnan(v)) {
        std::memcpy(p, "NaN", 3);
        return {3, false};
    }
    int precision = s.has_precision ? static_cast<int>(s.precision) : kDefaultFloatPrecision;
    if (precision > kMaxFloatPrecision) precision = kMaxFloatPrecision;
    char sign = 0;
    if (v < 0) {
        sign = '-';
        v = -v;
    } else if (s.plus) {
        sign = '+';
    } else if (s.blank) {
        sign = ' ';
    }
    if (what == kind::general && precision > 0) --precision;  // digits after the first
    const long double rounding = 0.5L / power_of_ten(precision);
    if (what == kind::fixed) v += rounding;

    int exponent = 0;
    if (v > 0) {
        for (; v >= 1e32L && exponent <= kInfiniteExponent; exponent += 32) v /= 1e32L;
        for (; v >= 1e8L && exponent <= kInfiniteExponent; exponent += 8) v /= 1e8L;
        for (; v >= 10 && exponent <= kInfiniteExponent; exponent += 1) v /= 10;
        for (; v < 1e-8L; exponent -= 8) v *= 1e8L;
        for (; v < 1; exponent -= 1) v *= 10;
    }
    if (exponent > kInfiniteExponent) {
        if (sign == '-' || sign == '+') *p++ = sign;  // a blank flag gives no blank
        std::memcpy(p, "Inf", 3);
        return {static_cast<size_t>(p + 3 - area), false};
    }
    if (what != kind::fixed) v += rounding;
    // A value on a tie plus half a unit may come out a hair below the next
    // digit once rounded to binary and scaled (0.375 would print as 0.37); a
    // nudge of sixteen units of the last binary place makes ties round up as
    // intended, far below any digit that is drawn.
    v *= kTieNudge;
    if (v >= 10) {
        v /= 10;
        exponent += 1;
    }

    bool exponent_form = what == kind::exponent;
    int after_point = precision;
    if (what == kind::general) {
        if (exponent < -4 || exponent > precision) exponent_form = true;
        else after_point = precision - exponent;
    }

    if (sign != 0) *p++ = sign;
    int drawn = 0;
    auto digit = [&]() -> char {
        if (drawn >= kSignificantDigits) return '0';
        ++drawn;
        int d = static_cast<int>(v);
        if (d > 9) d = 9;
        v = (v - d) * 10;
        return static_cast<char>('0' + d);
    };
    if (exponent_form) {
        *p++ = digit();
    } else if (exponent < 0) {
        *p++ = '0';
    } else {
        for (int i = 0; i <= exponent; ++i) *p++ = digit();
    }
    const bool point = after_point > 0 || s.alt || s.bang;
    if (point) *p++ = '.';
    int remaining = after_point;
    if (!exponent_form && exponent < 0) {
        const int zeros = -exponent - 1 < remaining ? -exponent - 1 : remaining;
        std::memset(p, '0', static_cast<size_t>(zeros));
        p += zeros;
        remaining -= zeros;
    }
    for (; remaining > 0; --remaining) *p++ = digit();

    if (what == kind::general && !s.alt && point) {
        while (p[-1] == '0') --p;
        if (p[-1] == '.') {
            if (s.bang) *p++ = '0';
            else --p;
        }
    }
    if (exponent_form) {
        *p++ = upper ? 'E' : 'e';
        *p++ = exponent < 0 ? '-' : '+';
        int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude >= 100) *p++ = static_cast<char>('0' + magnitude / 100);
        magnitude %= 100;
        *p++ = static_cast<char>('0' + magnitude / 10);
        *p++ = static_cast<char>('0' + magnitude % 10);
    }
    return {static_cast<size_t>(p - area), true};
}

// Blanks before (or, left-justified, after) the text up to the width. Only the
// first `valid` bytes of the text are whole characters and get appended.
bool emit(qvsl_string_buffer& out, const char* text, size_t length, size_t valid, const spec& s) {
    const size_t pad = s.width > length ? s.width - length : 0;
    bool ok = pad == 0 || s.left || qvsl::text::append_fill(out, ' ', pad);
    ok = qvsl::text::append(out, text, valid) && ok;
    return (pad == 0 || !s.left || qvsl::text::append_fill(out, ' ', pad)) && ok;
}

size_t bounded_length(const char* text, uint64_t maximum) {
    const size_t limit = maximum > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(maximum);
    const void* end = std::memchr(text, 0, limit);
    return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : limit;
}

uint32_t read_number(const unsigned char*& p) {
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value < 100000000) value = value * 10 + (*p - '0');  // saturates far above any limit
    return value;
}

struct arguments {
    va_list ap;
    ~arguments() { va_end(ap); }
};

}  // namespace

qvsl_error_code qvsl_string_format(qvsl_string_buffer* buffer, const char* format, va_list args) {
    if (buffer == nullptr) return kInvalidArg;
    if (format == nullptr) return QVSL_SUCCESS;
    qvsl_string_buffer& out = *buffer;
    arguments a;
    va_copy(a.ap, args);
    char area[kConversionArea];
    const auto* p = reinterpret_cast<const unsigned char*>(format);
    // A piece that could not be appended fails the whole text: a shortened
    // text must not pass for the formatted one.
    bool ok = true;
    const auto done = [&ok] { return ok ? QVSL_SUCCESS : kNoMemory; };

    for (;;) {
        // Plain text up to the next "%", in whole characters; the end of the
        // format or an invalid sequence ends the formatting.
        const unsigned char* run = p;
        bool stop = false;
        for (;;) {
            const unsigned char c = *p;
            if (c == '%') break;
            if (c == 0) {
                stop = true;
                break;
            }
            if (c < 0x80) {
                ++p;
                continue;
            }
            const unsigned n = u8::char_length(p);
            if (n == 0) {
                stop = true;
                break;
            }
            p += n;
        }
        if (p != run) ok = qvsl::text::append(out, reinterpret_cast<const char*>(run), static_cast<size_t>(p - run)) && ok;
        if (stop) return done();

        ++p;  // the "%"
        if (*p == 0) {
            ok = qvsl::text::append(out, "%", 1) && ok;
            return done();
        }
        spec s;
        for (;; ++p) {
            switch (*p) {
                case '-': s.left = true; continue;
                case '+': s.plus = true; continue;
                case ' ': s.blank = true; continue;
                case '#': s.alt = true; continue;
                case '0': s.zero = true; continue;
                case '!': s.bang = true; continue;
                default: break;
            }
            break;
        }
        if (*p == '*') {
            ++p;
            const int w = va_arg(a.ap, int);
            if (w < 0) s.left = true;
            const uint64_t magnitude = w < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(w)) : static_cast<uint64_t>(w);
            s.width = magnitude > kMaxWidth ? kMaxWidth : static_cast<uint32_t>(magnitude);
        } else {
            const uint32_t w = read_number(p);
            s.width = w > kMaxWidth ? kMaxWidth : w;
        }
        if (*p == '.') {
            ++p;
            s.has_precision = true;
            if (*p == '*') {
                ++p;
                const int given = va_arg(a.ap, int);
                s.text_precision = given < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(given)) : static_cast<uint64_t>(given);
            } else {
                s.text_precision = read_number(p);
            }
            s.precision = s.text_precision > kMaxPrecision ? kMaxPrecision : static_cast<uint32_t>(s.text_precision);
        }
        if (*p == 'l') {
            ++p;
            s.length = length_modifier::l;
            if (*p == 'l') {
                ++p;
                s.length = length_modifier::ll;
            }
        } else if (*p == 'h') {
            ++p;
            s.length = length_modifier::h;
            if (*p == 'h') {
                ++p;
                s.length = length_modifier::hh;
            }
        }
        const unsigned char letter = *p;
        if (letter >= 0x80 || kConversionIndex[letter] < 0) return kBadFormat;  // the terminator included
        ++p;
        const conversion_row& row = kConversions[static_cast<size_t>(kConversionIndex[letter])];

        switch (row.what) {
            case kind::integer: {
                uint64_t magnitude;
                char sign = 0;
                if (row.is_signed) {
                    int64_t value;
                    if (s.length == length_modifier::ll) value = va_arg(a.ap, long long);
                    else if (s.length == length_modifier::l) value = va_arg(a.ap, long);
                    else value = va_arg(a.ap, int);
                    if (value < 0) {
                        sign = '-';
                        magnitude = 0 - static_cast<uint64_t>(value);
                    } else {
                        magnitude = static_cast<uint64_t>(value);
                        sign = s.plus ? '+' : s.blank ? ' ' : 0;
                    }
                } else {
                    if (s.length == length_modifier::ll) magnitude = va_arg(a.ap, unsigned long long);
                    else if (s.length == length_modifier::l) magnitude = va_arg(a.ap, unsigned long);
                    else magnitude = va_arg(a.ap, unsigned int);
                }
                const char* text = format_integer(area, magnitude, sign, s, row);
                const auto n = static_cast<size_t>(area + kConversionArea - text);
                ok = emit(out, text, n, n, s) && ok;
                break;
            }
            case kind::pointer: {
                // The whole pointer, on every platform: records are keyed by this text.
                const auto magnitude = reinterpret_cast<uintptr_t>(va_arg(a.ap, void*));
                const char* text = format_integer(area, magnitude, 0, s, row);
                const auto n = static_cast<size_t>(area + kConversionArea - text);
                ok = emit(out, text, n, n, s) && ok;
                break;
            }
            case kind::string: {
                const char* text = va_arg(a.ap, const char*);
                if (text == nullptr) text = "(null)";
                // With a precision the text need not be terminated: no byte
                // beyond it is read, and no character is cut.
                const size_t n = s.has_precision ? bounded_length(text, s.text_precision) : std::strlen(text);
                ok = emit(out, text, n, u8::valid_prefix(reinterpret_cast<const unsigned char*>(text), n), s) && ok;
                break;
            }
            case kind::character: {
                const auto byte = static_cast<unsigned char>(va_arg(a.ap, int));
                const size_t count = s.has_precision ? s.precision : 1;
                const size_t pad = s.width > count ? s.width - count : 0;
                if (pad != 0 && !s.left) ok = qvsl::text::append_fill(out, ' ', pad) && ok;
                // A zero byte or a byte above 0x7F is no whole character.
                if (byte != 0 && byte < 0x80) ok = qvsl::text::append_fill(out, static_cast<char>(byte), count) && ok;
                if (pad != 0 && s.left) ok = qvsl::text::append_fill(out, ' ', pad) && ok;
                break;
            }
            case kind::percent:
                ok = emit(out, "%", 1, 1, s) && ok;
                break;
            case kind::fixed:
            case kind::exponent:
            case kind::general: {
                const double value = va_arg(a.ap, double);
                float_text t = format_float(area, value, s, row.what, row.digits == letters::upper);
                if (s.zero && !s.left && t.zero_pad && t.length < s.width) {
                    const size_t sign = area[0] == '-' || area[0] == '+' || area[0] == ' ' ? 1 : 0;
                    const size_t gap = s.width - t.length;
                    std::memmove(area + sign + gap, area + sign, t.length - sign);
                    std::memset(area + sign, '0', gap);
                    t.length = s.width;
                }
                ok = emit(out, area, t.length, t.length, s) && ok;
                break;
            }
        }
    }
}

namespace {

// The wrappers' common start: a buffer in a stack area, formatted into.
struct stack_text {
    alignas(qvsl_string_buffer) char area[kStackArea];
    qvsl_string_buffer* buffer;
    qvsl_error_code code;

    // The area is not cleared: the buffer keeps its text terminated, and
    // clearing 300 bytes costs as much as formatting a number.
    stack_text(const char* format, va_list args) {
        buffer = qvsl::text::lay_buffer(area, sizeof area);
        code = qvsl_string_format(buffer, format, args);
    }
    ~stack_text() { qvsl_string_buffer_delete(buffer); }
};

}  // namespace

int32_t qvsl_string_vsnprintf(char* dest, size_t size, const char* format, va_list args) {
    if (dest == nullptr || size == 0) return 0;
    if (format == nullptr) {
        dest[0] = '\0';
        return 0;
    }
    stack_text text(format, args);
    if (text.code != QVSL_SUCCESS) return -1;
    const qvsl_string_buffer& b = *text.buffer;
    size_t n = b.length < size - 1 ? b.length : size - 1;
    // The text is whole characters; the cut must not split one either.
    if (n < b.length)
        while (n > 0 && u8::is_continuation(static_cast<unsigned char>(b.data[n]))) --n;
    std::memcpy(dest, b.data, n);
    dest[n] = '\0';
    return static_cast<int32_t>(b.length);
}

int32_t qvsl_string_snprintf(char* dest, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int32_t length = qvsl_string_vsnprintf(dest, size, format, args);
    va_end(args);
    return length;
}

char* qvsl_string_vasprintf(const char* format, va_list args) {
    if (format == nullptr) return nullptr;
    stack_text text(format, args);
    if (text.code != QVSL_SUCCESS) return nullptr;
    char* result = nullptr;
    if (qvsl_string_buffer_detach(text.buffer, &result) != QVSL_SUCCESS) return nullptr;
    return result;
}

char* qvsl_string_asprintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* result = qvsl_string_vasprintf(format, args);
    va_end(args);
    return result;
}
