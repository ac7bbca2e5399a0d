/*
 * Works on zero-terminated UTF-8 text: it compares, copies, measures, searches, splits and edits
 * it, and converts it to and from numbers and 16-bit units. The ordered comparisons share
 * compare_texts and the bounded copies share copy_chars; both step by whole characters and stop at
 * an invalid sequence. New strings come from the memory package, which initialize brings up, so
 * that call belongs before the ones that allocate. A string buffer goes from create through
 * appends, which grow it in reserve, to detach and delete, and two ownership flags decide what is
 * freed. The package count is the one state kept here between calls.
 */
#include "qvsl_string.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_string_internal.h"
#include "qvsl_utf8.h"

namespace u8 = qvsl::utf8;

namespace {

constexpr char kModule[] = "qvsl_string";

// This package never reports through the error hook: the hook and the loggers
// format their lines with it.
constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_STRING, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_STRING, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kBufferTooSmall = QVSL_MAKE_ERROR(QVSL_PKG_STRING, 0x008);
constexpr qvsl_error_code kInvalidUtf8 = QVSL_MAKE_ERROR(QVSL_PKG_STRING, 0x3A0);
constexpr qvsl_error_code kInvalidUcs2 = QVSL_MAKE_ERROR(QVSL_PKG_STRING, 0x3A1);
// The 16-bit conversion answers with the file-system package's code: its
// callers are the file and environment operations.
constexpr qvsl_error_code kUcs2NoMemory = QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, QVSL_CODE_NO_MEMORY);

// compare_texts and copy_chars count this down by one per character; no text in memory is long
// enough to bring it to 0.
constexpr size_t kNoLimit = SIZE_MAX;

// Read and changed by the initialize, shutdown and count calls alone: the text functions do not
// check that the package is up.
constinit qvsl::package_state g_state{};

constexpr std::array<qvsl::package_dependency, 1> kDependencies{{
    {qvsl_memory_initialize, qvsl_memory_shutdown},
}};


// strnlen is POSIX, not C.
size_t bounded_length(const char* text, size_t maximum) {
    // The search ends at the first zero byte, so the maximum may exceed the memory behind a
    // terminated text. Without a zero in range the answer is the maximum itself.
    const void* end = std::memchr(text, 0, maximum);
    return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : maximum;
}

const unsigned char* bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

// Only A to Z are folded, here and in fold_lower. Bytes from 0x80 up pass unchanged, so this can
// run over UTF-8 byte by byte without damaging a longer sequence.
constexpr unsigned char ascii_lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }
constexpr uint32_t fold_lower(uint32_t cp) { return cp >= 'A' && cp <= 'Z' ? cp + ('a' - 'A') : cp; }

// The one comparison: code points one by one while both texts go on, no
// difference was found, the limit lasts and every sequence is valid.
int compare_texts(const char* a, const char* b, size_t limit, bool fold) {
    // The pointer tests come before the limit: NULL equals NULL and sorts before any text, even
    // with a limit of 0.
    if (a == b) return 0;
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    const unsigned char* p = bytes(a);
    const unsigned char* q = bytes(b);
    while (*p != 0 && *q != 0 && limit != 0) {
        uint32_t x, y;
        // Two ASCII bytes need no decoding. When only one side is ASCII both go through the
        // decoder, so x and y are code points either way.
        if (*p < 0x80 && *q < 0x80) {
            x = *p++;
            y = *q++;
        } else {
            const unsigned n = u8::char_length(p);
            const unsigned m = u8::char_length(q);
            if (n == 0 || m == 0) break;
            x = u8::decode(p, n);
            y = u8::decode(q, m);
            p += n;
            q += m;
        }
        // The limit counts characters, not bytes: a two-byte character uses up one, just as a
        // letter does.
        --limit;
        // Folding happens before the ordering, so it can change the order and not just equality:
        // "A" (0x41) sorts before "_" (0x5F), but folded to 0x61 it sorts after it.
        if (fold) {
            x = fold_lower(x);
            y = fold_lower(y);
        }
        if (x != y) return x < y ? -1 : 1;
    }
    // A used-up limit means that no difference was found within it: "abc" and "abd" with a limit
    // of 2 are equal. This must precede the end tests, which would otherwise compare what lies
    // behind the limit.
    if (limit == 0) return 0;
    // When the first text has ended, it is the smaller one unless the second ended too: "ab"
    // against "abc" gives -1.
    if (*p == 0) return *q != 0 ? -1 : 0;
    return 1;
}

// Whole characters while they fit with a terminator; an invalid sequence ends
// the copy. The source is never read beyond the room of the destination.
char* copy_chars(char* dest, size_t size, const char* src, size_t limit) {
    if (dest == nullptr) return nullptr;
    // A NULL source leaves the destination as it was, without writing a terminator; with size 0
    // there is no room for one.
    if (src == nullptr || size == 0) return dest;
    const unsigned char* s = bytes(src);
    size_t out = 0;
    // Two bytes must be left, one for a character and one for the terminator. out stays below size
    // throughout, so the subtraction cannot wrap.
    while (size - out >= 2 && limit != 0) {
        const unsigned char c = *s;
        if (c == 0) break;
        if (c < 0x80) {
            dest[out++] = static_cast<char>(c);
            ++s;
            --limit;
            continue;
        }
        const unsigned n = u8::lead_length(c);
        // A longer character is taken whole or not at all. With size 3 and an "a" followed by a
        // two-byte character, out is 1 and only 1 byte is free beside the terminator, so the
        // result is "a".
        if (n == 0 || n > size - out - 1) break;
        // The bytes are tested in order, and s[2] is read only when s[1] is a continuation byte. A
        // text that ends inside a sequence thus stops at its terminator and is not read past it.
        if (!u8::is_continuation(s[1]) || (n == 3 && !u8::is_continuation(s[2]))) break;
        std::memcpy(dest + out, s, n);
        out += n;
        s += n;
        --limit;
    }
    dest[out] = '\0';
    return dest;
}

// Blocks from here are released with qvsl_memory_free, directly or through qvsl_string_free, and
// not with the C library's free.
char* alloc_text(size_t size) { return static_cast<char*>(qvsl_memory_alloc(size)); }

// Emulates a 32-bit strtoul in base 10 (C locale): white space, a sign, digits;
// a magnitude beyond 32 bits gives the maximum whatever the sign.
uint32_t parse_uint32(const char* text) {
    const unsigned char* p = bytes(text);
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    uint64_t value = 0;
    // The digits stop being added once the value is beyond 32 bits. The largest value reached is
    // 4294967295 * 10 + 9, which fits 64 bits, so a digit run of any length cannot wrap around to
    // a small number.
    for (; *p >= '0' && *p <= '9'; ++p)
        if (value <= UINT32_MAX) value = value * 10 + (*p - '0');  // once beyond 32 bits it stays there
    if (value > UINT32_MAX) return UINT32_MAX;
    const auto magnitude = static_cast<uint32_t>(value);
    // A minus sign negates modulo 2^32, as strtoul does: "-1" gives 4294967295 and "-5" gives
    // 4294967291.
    return negative ? 0u - magnitude : magnitude;
}

// The shift works on a promoted int and the cast drops the surplus high byte: 0x1234 becomes
// 0x123412, then 0x3412.
uint16_t swap16(uint16_t unit) { return static_cast<uint16_t>((unit << 8) | (unit >> 8)); }

}  // namespace

qvsl_error_code qvsl_string_initialize(void) { return qvsl::package_initialize(g_state, qvsl::dependencies_init<kDependencies, kModule>); }
qvsl_error_code qvsl_string_shutdown(void) { return qvsl::package_shutdown(g_state, qvsl::dependencies_shutdown<kDependencies>); }
uint32_t qvsl_string_init_count(void) { return qvsl::package_count(g_state); }

// ---- Comparison ---------------------------------------------------------------

bool qvsl_string_equal(const char* a, const char* b, uint8_t ignore_case) {
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    // Equality compares bytes and does not decode, so an invalid sequence does not end it, unlike
    // the ordered comparisons.
    if (!ignore_case) return std::strcmp(a, b) == 0;
    const unsigned char* p = bytes(a);
    const unsigned char* q = bytes(b);
    // Folded bytes that match can only be zero together, so testing one side for the end is
    // enough; a shorter text differs at its terminator.
    for (; ascii_lower(*p) == ascii_lower(*q); ++p, ++q)
        if (*p == 0) return true;
    return false;
}

int qvsl_string_compare(const char* a, const char* b) { return compare_texts(a, b, kNoLimit, false); }
int qvsl_string_icompare(const char* a, const char* b) { return compare_texts(a, b, kNoLimit, true); }
int qvsl_string_ncompare(const char* a, const char* b, size_t n) { return compare_texts(a, b, n, false); }
int qvsl_string_nicompare(const char* a, const char* b, size_t n) { return compare_texts(a, b, n, true); }

// ---- Copies and new strings -------------------------------------------------------

char* qvsl_string_copy(char* dest, size_t dest_size, const char* src) {
    return copy_chars(dest, dest_size, src, kNoLimit);
}

char* qvsl_string_ncopy(char* dest, size_t dest_size, const char* src, size_t n) {
    return copy_chars(dest, dest_size, src, n);
}

char* qvsl_string_dup(const char* text) {
    if (text == nullptr) return nullptr;
    // Copies bytes without looking at characters, so an invalid sequence is carried over, whereas
    // qvsl_string_ndup stops at one.
    const size_t size = std::strlen(text) + 1;
    char* copy = alloc_text(size);
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

char* qvsl_string_ndup(const char* text, size_t n) {
    if (text == nullptr) return nullptr;
    // n characters take at most 3n bytes: measuring only 4n keeps a long (or
    // unterminated) text from being read to its end.
    const size_t bound = n > (SIZE_MAX - 1) / 4 ? SIZE_MAX - 1 : 4 * n;
    // For n = 2 and "abc" the bound is 8, the measured size 4 and the block 5 bytes, of which the
    // copy "ab" uses 3. For n = 0 the block is 1 byte and holds an empty string.
    const size_t block = qvsl_string_nsize(text, bound) + 1;
    char* copy = alloc_text(block);
    if (copy != nullptr) copy_chars(copy, block, text, n);
    return copy;
}

// The result has exactly size - 1 bytes before the terminator: a shorter text is followed by fill
// bytes and a longer one is cut. A NULL text gives fill bytes alone, and size 0 gives NULL.
char* qvsl_string_dup_padded(const char* text, size_t size, char fill) {
    if (size == 0) return nullptr;
    char* block = alloc_text(size);
    if (block == nullptr) return nullptr;
    size_t keep = text != nullptr ? bounded_length(text, size - 1) : 0;
    // Only a text that reaches the full width can have been cut; a shorter one ended by itself and
    // needs no look at its last character.
    if (keep != 0 && keep == size - 1) {
        // Cut before a character that the width would split.
        const unsigned char* s = bytes(text);
        // Steps back over at most two continuation bytes to the start of the last character.
        size_t lead = keep - 1;
        while (lead > 0 && keep - lead < 3 && u8::is_continuation(s[lead])) --lead;
        const unsigned n = u8::lead_length(s[lead]);
        // The lead byte asks for more bytes than were kept. With size 4 and "ab" plus a two-byte
        // character, keep is 3 and lead 2; the length 2 exceeds the 1 byte kept, so keep becomes 2
        // and one fill byte takes the place.
        if (n > keep - lead) keep = lead;
    }
    if (keep != 0) std::memcpy(block, text, keep);
    std::memset(block + keep, static_cast<unsigned char>(fill), size - 1 - keep);
    block[size - 1] = '\0';
    return block;
}

void qvsl_string_free(void* text) {
    if (text != nullptr) qvsl_memory_free(text);
}

// ---- Measuring -----------------------------------------------------------------

size_t qvsl_string_size(const char* text) { return text != nullptr ? std::strlen(text) + 1 : 0; }

// Counts the terminator only if it lies within the maximum: with 3, "a" gives 2, while "ab" and
// "abc" both give 3. A result equal to the maximum therefore does not prove that the text is
// terminated.
size_t qvsl_string_nsize(const char* text, size_t maximum) {
    if (text == nullptr || maximum == 0) return 0;
    const size_t length = bounded_length(text, maximum);
    return length < maximum ? length + 1 : maximum;
}

size_t qvsl_string_length(const char* text) { return text != nullptr ? std::strlen(text) : 0; }

size_t qvsl_string_utf8_length(const char* text) {
    if (text == nullptr) return 0;
    size_t count = 0;
    for (const unsigned char* p = bytes(text); *p != 0; ++count) {
        const unsigned n = u8::char_length(p);
        // An invalid sequence counts as one last character, and what follows it is not counted.
        if (n == 0) return count + 1;
        p += n;
    }
    return count;
}

// The bytes taken by the first n characters, without a terminator. It stops before an invalid
// sequence, so qvsl_string_buffer_nappend adds whole valid characters only.
size_t qvsl_string_utf8_nbytes(const char* text, size_t n) {
    if (text == nullptr) return 0;
    const unsigned char* p = bytes(text);
    for (; n != 0 && *p != 0; --n) {
        const unsigned len = u8::char_length(p);
        if (len == 0) break;
        p += len;
    }
    return static_cast<size_t>(p - bytes(text));
}

bool qvsl_string_is_empty(const char* text) {
    // A text whose first sequence is invalid counts as empty too. Blanks do not: " " is not empty.
    return text == nullptr || *text == '\0' || u8::char_length(bytes(text)) == 0;
}

// ---- Searching and splitting ---------------------------------------------------------

char* qvsl_string_find_char(const char* text, uint32_t code_point) {
    if (text == nullptr) return nullptr;
    // The loop ends at the terminator, so searching for code point 0 finds nothing.
    for (const unsigned char* p = bytes(text); *p != 0;) {
        const unsigned n = u8::char_length(p);
        if (n == 0) return nullptr;
        if (u8::decode(p, n) == code_point) return const_cast<char*>(reinterpret_cast<const char*>(p));
        p += n;
    }
    return nullptr;
}

char* qvsl_string_find_last_char(const char* text, uint32_t code_point) {
    if (text == nullptr) return nullptr;
    const unsigned char* found = nullptr;
    for (const unsigned char* p = bytes(text); *p != 0;) {
        const unsigned n = u8::char_length(p);
        // A match found before the invalid sequence still counts.
        if (n == 0) break;
        if (u8::decode(p, n) == code_point) found = p;
        p += n;
    }
    return const_cast<char*>(reinterpret_cast<const char*>(found));
}

char* qvsl_string_find(const char* text, const char* part) {
    if (text == nullptr || part == nullptr) return nullptr;
    // This compares bytes. An empty part matches at the start of the text, as strstr defines it.
    return const_cast<char*>(std::strstr(text, part));
}

// Pass the text on the first call and NULL afterwards; the place is kept in the caller's position,
// so several texts can be split side by side. The text is changed, and tokens point into it. For
// "a,,b" and "," the calls give "a", "b" and NULL.
char* qvsl_string_tokenize(char* text, const char* delimiters, char** position, char* out_delimiter) {
    if (position == nullptr) return nullptr;
    char* p = text != nullptr ? text : *position;
    if (p == nullptr) return nullptr;
    const char* set = delimiters != nullptr ? delimiters : "";
    // Skips a whole run of delimiters, so no empty token is ever returned. The set is matched byte
    // by byte and therefore suits ASCII delimiters.
    p += std::strspn(p, set);
    if (*p == '\0') {
        *position = p;
        return nullptr;
    }
    char* token = p;
    p += std::strcspn(p, set);
    // A token that runs to the end of the text leaves out_delimiter unwritten, and the position
    // then rests on the terminator, so the next call returns NULL.
    if (*p != '\0') {
        if (out_delimiter != nullptr) *out_delimiter = *p;
        *p++ = '\0';
    }
    *position = p;
    return token;
}

// ---- Characters -------------------------------------------------------------------

qvsl_error_code qvsl_string_utf8_decode(const char** text, uint32_t* out_code_point) {
    if (text == nullptr || *text == nullptr || out_code_point == nullptr) return kInvalidArg;
    const unsigned n = u8::char_length(bytes(*text));
    // On failure neither the text pointer nor the output has moved.
    if (n == 0) return kInvalidUtf8;
    *out_code_point = u8::decode(bytes(*text), n);
    *text += n;
    return QVSL_SUCCESS;
}

// Returns 0 and a byte count of 0 when nothing could be decoded, and the text pointer then stays
// put. A loop has to test the count, or it would repeat on the same byte.
uint32_t qvsl_string_utf8_next(const char** text, uint32_t* out_bytes) {
    unsigned n = 0;
    uint32_t code_point = 0;
    if (text != nullptr && *text != nullptr) {
        n = u8::char_length(bytes(*text));
        if (n != 0) {
            code_point = u8::decode(bytes(*text), n);
            *text += n;
        }
    }
    if (out_bytes != nullptr) *out_bytes = n;
    return code_point;
}

qvsl_error_code qvsl_string_utf8_encode(char* dest, size_t dest_size, uint32_t code_point, uint32_t* out_bytes) {
    if (dest == nullptr || code_point > 0xFFFF) return kInvalidArg;
    const uint32_t n = code_point < 0x80 ? 1 : code_point < 0x800 ? 2 : 3;
    // One byte beyond the character must be free, although no terminator is written here: a
    // one-byte character needs a dest_size of 2.
    if (dest_size <= n) return kBufferTooSmall;
    if (n == 1) {
        dest[0] = static_cast<char>(code_point);
    } else if (n == 2) {
        // The lead byte takes the high bits and the next byte the low six: 0xE9 becomes 0xC3 0xA9.
        dest[0] = static_cast<char>(0xC0 | (code_point >> 6));
        dest[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        // Here the sixteen bits are split 4, 6 and 6: 0x20AC becomes 0xE2 0x82 0xAC.
        dest[0] = static_cast<char>(0xE0 | (code_point >> 12));
        dest[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        dest[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    }
    if (out_bytes != nullptr) *out_bytes = n;
    return QVSL_SUCCESS;
}

// ---- In-place edits --------------------------------------------------------------

void qvsl_string_to_lower(char* text) {
    if (text == nullptr) return;
    for (; *text != '\0'; ++text) *text = static_cast<char>(ascii_lower(static_cast<unsigned char>(*text)));
}

void qvsl_string_trim(char* text) {
    if (text == nullptr) return;
    // The subtraction is unsigned, so a zero byte wraps to the largest value and is not blank;
    // this is what stops the first loop at the terminator.
    auto blank = [](char c) { return static_cast<unsigned char>(c) - 1u < 0x20u; };  // 0x01-0x20
    size_t start = 0;
    while (blank(text[start])) ++start;
    // The end is searched from start, so an all-blank text gives end == start and becomes empty.
    size_t end = start + std::strlen(text + start);
    while (end > start && blank(text[end - 1])) --end;
    // Source and target overlap, which memmove allows and memcpy does not. For "  ab " start is 2
    // and end 4, so two bytes move to the front.
    std::memmove(text, text + start, end - start);
    text[end - start] = '\0';
}

// ---- Numbers and truth values ------------------------------------------------------

char* qvsl_string_from_uint(uint32_t value, char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) return buffer;
    size_t n = 0;
    // Digits come out lowest first and are reversed below. The body runs before the test so that 0
    // gives "0". When the room runs out the low digits remain: 1234 in a buffer of 4 bytes gives
    // "234".
    do {
        if (size - n < 2) break;
        buffer[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    buffer[n] = '\0';
    for (size_t i = 0, j = n; i + 1 < j; ++i, --j) {
        const char t = buffer[i];
        buffer[i] = buffer[j - 1];
        buffer[j - 1] = t;
    }
    return buffer;
}

int32_t qvsl_string_to_int_base(const char* text, char** out_end, int base) {
    if (text == nullptr) {
        if (out_end != nullptr) *out_end = nullptr;
        return 0;
    }
    // strtoll already clamps at 64 bits; narrowing clamps again as a 32-bit
    // long would, so every platform gives the same answer.
    const long long value = std::strtoll(text, out_end, base);
    // "3000000000" gives 2147483647; out_end still points behind all the digits that strtoll read.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

int32_t qvsl_string_to_int(const char* text) { return qvsl_string_to_int_base(text, nullptr, 10); }

uint32_t qvsl_string_to_uint(const char* text) { return text != nullptr ? parse_uint32(text) : 0; }

bool qvsl_string_to_bool(const char* text) {
    if (qvsl_string_is_empty(text)) return false;
    // The word must match as a whole, in any case. Anything else is true only if it starts with a
    // non-zero number: "2x" is true, "0" and "no" are false.
    for (const char* word : {"true", "yes", "y"})
        if (qvsl_string_equal(text, word, 1)) return true;
    return parse_uint32(text) != 0;
}

// ---- Byte classes -------------------------------------------------------------------
// Written out rather than <cctype>: the application may switch the C locale.

bool qvsl_string_is_digit(char c) { return c >= '0' && c <= '9'; }
bool qvsl_string_is_alnum(char c) {
    return qvsl_string_is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
// Space, tab, line feed, vertical tab, form feed and carriage return; qvsl_string_trim has a wider
// range, all of 0x01 to 0x20.
bool qvsl_string_is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool qvsl_string_is_xdigit(char c) {
    return qvsl_string_is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
// Holds whether char is signed or not: a byte from 0x80 up is then either negative or above 0x7E.
bool qvsl_string_is_print(char c) { return c >= 0x20 && c <= 0x7E; }

// ---- String buffers --------------------------------------------------------------------

qvsl_string_buffer* qvsl::text::lay_buffer(void* storage, size_t size) {
    if (storage == nullptr) return nullptr;
    constexpr size_t kAlign = alignof(qvsl_string_buffer);
    // Bytes to skip until the header is aligned: with an alignment of 8 and an address 5 past a
    // multiple, (8 - 5) % 8 is 3. The outer remainder turns 8 into 0 for an address already
    // aligned.
    const size_t pad = (kAlign - reinterpret_cast<uintptr_t>(storage) % kAlign) % kAlign;
    // Header and at least one byte for the terminator must fit behind the padding. Testing size
    // against pad first keeps the subtraction from wrapping.
    if (size < pad || size - pad < sizeof(qvsl_string_buffer) + 1) return nullptr;
    auto* area = static_cast<char*>(storage) + pad;
    auto* buffer = new (area) qvsl_string_buffer{};
    const size_t capacity = size - pad - sizeof(qvsl_string_buffer);
    buffer->capacity = capacity > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(capacity);
    // The text follows the header in the same storage. Neither ownership flag is set, so delete
    // leaves the storage to the caller.
    buffer->data = area + sizeof(qvsl_string_buffer);
    buffer->data[0] = '\0';
    return buffer;
}

bool qvsl::text::reserve(qvsl_string_buffer& buffer, size_t add) {
    // Keeps length, addition and terminator together within the 32-bit capacity.
    if (add > UINT32_MAX - 1 - buffer.length) return false;
    const uint64_t need = uint64_t{buffer.length} + add + 1;
    if (need <= buffer.capacity) return true;
    // Doubling keeps repeated appends cheap: with length 10 and 5 more bytes need is 16, so a
    // capacity below 16 becomes 32. Near the limit the capacity is clamped instead.
    const auto capacity = static_cast<uint32_t>(need * 2 > UINT32_MAX ? UINT32_MAX : need * 2);
    char* data;
    if (buffer.data_owned) {
        data = static_cast<char*>(qvsl_memory_realloc(buffer.data, capacity));
        if (data == nullptr) return false;
    } else {
        // Data in the caller's storage cannot be resized, so the text moves to a heap block and
        // the flag makes delete free it. The old bytes stay where they are.
        data = alloc_text(capacity);
        if (data == nullptr) return false;
        if (buffer.data != nullptr) std::memcpy(data, buffer.data, buffer.length);
        data[buffer.length] = '\0';
        buffer.data_owned = 1;
    }
    // The buffer is changed only after the allocation has succeeded, so a failure leaves its text
    // intact. Pointers to the old data must not be used after growth.
    buffer.data = data;
    buffer.capacity = capacity;
    return true;
}

qvsl_error_code qvsl_string_buffer_create(qvsl_string_buffer** out_buffer, void* storage, size_t size) {
    if (out_buffer == nullptr) return kInvalidArg;
    // Storage that is missing or too small is not an error: the buffer then comes from the heap,
    // with size as the capacity of its text.
    if (qvsl_string_buffer* laid = qvsl::text::lay_buffer(storage, size)) {
        std::memset(laid->data, 0, laid->capacity);
        *out_buffer = laid;
        return QVSL_SUCCESS;
    }
    // The capacity field has 32 bits, so a larger size could not be recorded.
    if (size > UINT32_MAX) return kNoMemory;
    auto* buffer = static_cast<qvsl_string_buffer*>(qvsl_memory_alloc(sizeof(qvsl_string_buffer)));
    if (buffer == nullptr) return kNoMemory;
    new (buffer) qvsl_string_buffer{};
    if (size != 0) {
        buffer->data = alloc_text(size);
        if (buffer->data == nullptr) {
            qvsl_memory_free(buffer);
            return kNoMemory;
        }
        std::memset(buffer->data, 0, size);
        buffer->capacity = static_cast<uint32_t>(size);
    }
    buffer->header_owned = 1;
    buffer->data_owned = 1;
    *out_buffer = buffer;
    return QVSL_SUCCESS;
}

namespace {

QVSL_MUST_USE qvsl_error_code append_checked(qvsl_string_buffer* buffer, const char* text, size_t n, char** out_data) {
    if (buffer == nullptr) return kInvalidArg;
    const bool appended = qvsl::text::append(*buffer, text, n);
    // Read after the append, because growing may have moved the text. It is also set when the
    // append fails.
    if (out_data != nullptr) *out_data = buffer->data;
    return appended ? QVSL_SUCCESS : kNoMemory;
}

}  // namespace

qvsl_error_code qvsl_string_buffer_append(qvsl_string_buffer* buffer, const char* text, char** out_data) {
    return append_checked(buffer, text, qvsl_string_length(text), out_data);
}

qvsl_error_code qvsl_string_buffer_nappend(qvsl_string_buffer* buffer, const char* text, size_t n, char** out_data) {
    return append_checked(buffer, text, qvsl_string_utf8_nbytes(text, n), out_data);
}

qvsl_error_code qvsl_string_buffer_detach(qvsl_string_buffer* buffer, char** out_text) {
    if (buffer == nullptr || out_text == nullptr) return kInvalidArg;
    char* text = buffer->data;
    // Owned data is handed over without a copy. Data in the caller's storage has to be copied,
    // since the receiver must be able to free it.
    if (!buffer->data_owned && text != nullptr) {
        text = alloc_text(size_t{buffer->length} + 1);
        if (text == nullptr) {
            *out_text = nullptr;
            return kNoMemory;
        }
        std::memcpy(text, buffer->data, buffer->length);
        text[buffer->length] = '\0';
    }
    *out_text = text;
    // With no data and no ownership left, delete cannot free the text just given away. The buffer
    // stays usable: the next append allocates a new block, even where the header lies in the
    // caller's storage.
    buffer->length = 0;
    buffer->capacity = 0;
    buffer->data = nullptr;
    buffer->data_owned = 0;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_string_buffer_delete(qvsl_string_buffer* buffer) {
    if (buffer == nullptr) return QVSL_SUCCESS;
    // The two flags are independent: a buffer laid in the caller's storage may have grown onto the
    // heap and needs this call too. The data goes first, as its pointer is kept in the header.
    if (buffer->data_owned) qvsl_memory_free(buffer->data);
    if (buffer->header_owned) qvsl_memory_free(buffer);
    return QVSL_SUCCESS;
}

// ---- 16-bit text ---------------------------------------------------------------------

qvsl_error_code qvsl_string_ucs2_to_utf8(const uint16_t* source, size_t source_size, char* dest,
                                         size_t* in_out_size, uint8_t big_endian) {
    if (source == nullptr || dest == nullptr || in_out_size == nullptr) return kInvalidArg;
    // The slot brings the room of dest in bytes and takes back the bytes written, also when the
    // room runs out part way.
    const size_t capacity = *in_out_size;
    *in_out_size = 0;
    if (source_size % 2 != 0) return kInvalidUcs2;
    const auto* units = reinterpret_cast<const unsigned char*>(source);
    size_t written = 0;
    // source_size is in bytes and alone ends the loop: a zero unit is converted like any other,
    // and no terminator is added.
    for (size_t i = 0; i < source_size; i += 2) {
        uint16_t unit;
        std::memcpy(&unit, units + i, 2);
        // The swap brings big-endian units into the order of a little-endian host.
        if (big_endian) unit = swap16(unit);
        uint32_t n = 0;
        // encode refuses unless one byte is left over: the spare byte is the
        // caller's room for a terminator.
        if (qvsl_string_utf8_encode(dest + written, capacity - written, unit, &n) != QVSL_SUCCESS) {
            *in_out_size = written;
            return kBufferTooSmall;
        }
        written += n;
    }
    *in_out_size = written;
    return QVSL_SUCCESS;
}

// No room is passed for dest: the caller must provide two bytes for each source byte, the case of
// pure ASCII. The written count is in bytes and on an invalid sequence covers the units stored
// before it.
qvsl_error_code qvsl_string_utf8_to_ucs2(const char* source, size_t source_size, uint16_t* dest,
                                         size_t* out_written, uint8_t big_endian) {
    if (source == nullptr || dest == nullptr || out_written == nullptr) return kInvalidArg;
    const unsigned char* s = bytes(source);
    auto* out = reinterpret_cast<unsigned char*>(dest);
    size_t written = 0;
    for (size_t i = 0; i < source_size;) {
        // The length is judged within the bytes that remain, so a sequence cut off by source_size
        // is refused instead of read past the end.
        const unsigned n = u8::char_length_within(s + i, source_size - i);
        if (n == 0) {
            *out_written = written;
            return kInvalidUtf8;
        }
        auto unit = static_cast<uint16_t>(u8::decode(s + i, n));
        if (big_endian) unit = swap16(unit);
        std::memcpy(out + written, &unit, 2);
        written += 2;
        i += n;
    }
    *out_written = written;
    return QVSL_SUCCESS;
}

size_t qvsl_string_ucs2_size(const uint16_t* text) {
    if (text == nullptr) return 0;
    size_t units = 0;
    while (text[units] != 0) ++units;
    // In bytes, terminator included: two units of text give 6.
    return (units + 1) * 2;
}

qvsl_error_code qvsl_string_utf8_to_ucs2_alloc(const char* text, uint16_t** out_text, uint8_t big_endian) {
    if (text == nullptr || out_text == nullptr) return kInvalidArg;
    const size_t size = std::strlen(text) + 1;
    // A character gives one unit from one or more bytes, so two bytes per source byte are always
    // enough. A single two-byte character has size 3 with its terminator: 6 bytes are allocated
    // and 4 used.
    auto* units = static_cast<uint16_t*>(qvsl_memory_alloc(size * 2));
    if (units == nullptr) return kUcs2NoMemory;
    size_t written = 0;
    // The size includes the terminator, so the conversion itself writes the closing zero unit. On
    // failure the block is freed and out_text stays untouched.
    if (const qvsl_error_code code = qvsl_string_utf8_to_ucs2(text, size, units, &written, big_endian)) {
        qvsl_memory_free(units);
        return code;
    }
    *out_text = units;
    return QVSL_SUCCESS;
}
