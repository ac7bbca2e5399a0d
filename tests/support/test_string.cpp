/*
 * Pins down the string package's handling of UTF-8 text: comparing, copying, duplicating,
 * measuring, searching, splitting, editing, number parsing and conversion to and from 16-bit
 * units. Most tests walk a table of inputs with their expected results and run each row through
 * the related functions, so limits and invalid bytes are covered next to the ordinary cases.
 * Inputs are often placed in heap blocks of their exact size to expose reads beyond the end. Tests
 * that make allocation fail switch that off again before they go on, because the setting is shared
 * by the whole process.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvsl_memory.h"
#include "qvsl_string.h"

namespace {

constexpr qvsl_error_code kInvalidArg = 0x90050001u;
constexpr qvsl_error_code kTooSmall = 0x90050008u;
constexpr qvsl_error_code kInvalidUtf8 = 0x900503A0u;
constexpr qvsl_error_code kInvalidUcs2 = 0x900503A1u;
// Marks table rows without a limit. Those rows also run through the function that takes no limit.
constexpr size_t kAll = SIZE_MAX;

// Texts live in heap blocks of exactly their size, so the address sanitizer
// catches any read past the terminator (or past the end of unterminated bytes).
struct Exact {
    std::unique_ptr<char[]> block;
    explicit Exact(const char* text, bool terminated = true) {
        // strlen stops at the first zero byte, so a text with a zero inside cannot be stored here.
        const size_t n = std::strlen(text) + (terminated ? 1 : 0);
        block = std::make_unique<char[]>(n);
        std::memcpy(block.get(), text, n);
    }
    char* get() const { return block.get(); }
};

// Takes ownership of a string from the package: the text is copied first and the block freed
// afterwards. A null turns into "<null>", so a failed duplication shows as a mismatch instead of a
// crash.
std::string owned(char* text) {
    std::string copy = text != nullptr ? text : "<null>";
    qvsl_string_free(text);
    return copy;
}

}  // namespace

TEST(String, LifeCycleHoldsTheMemoryPackage) {
    const uint32_t memory = qvsl_memory_init_count();
    ASSERT_EQ(qvsl_string_initialize(), 0u);
    EXPECT_EQ(qvsl_string_init_count(), 1u);
    // The count is taken relative to its earlier value, so the test also holds if something else
    // already uses the memory package.
    EXPECT_EQ(qvsl_memory_init_count(), memory + 1);
    EXPECT_EQ(qvsl_string_shutdown(), 0u);
    EXPECT_EQ(qvsl_memory_init_count(), memory);
    EXPECT_EQ(qvsl_string_shutdown(), QVSL_NOT_INITIALIZED);
}

TEST(String, CompareTable) {
    struct Row {
        const char* a;
        const char* b;
        size_t limit;
        int exact;  // compare / ncompare
        int folded; // icompare / nicompare
    };
    // Results are exactly -1, 0 or 1, and limits count characters. In the last two rows the
    // operands trade places and the answer is 1 both times, so text that does not decode has no
    // consistent order.
    const Row rows[] = {
        {"abc", "abd", kAll, -1, -1},
        {"ABC", "abc", kAll, -1, 0},
        {"[", "a", kAll, -1, -1},
        {"[", "A", kAll, 1, -1},  // folding goes to lower case: 0x5B against 0x61
        {"ab", "abc", kAll, -1, -1},
        {"abc", "ab", kAll, 1, 1},
        {"", "", kAll, 0, 0},
        {"", "a", kAll, -1, -1},
        {"a", "", kAll, 1, 1},
        {"abX", "abY", 2, 0, 0},
        {"abX", "abY", 3, -1, -1},
        {"ab", "abc", 2, 0, 0},
        {"ab", "abc", 3, -1, -1},
        {"x", "y", 0, 0, 0},
        {"\xE2\x82\xAC", "\xC3\xA9", kAll, 1, 1},        // U+20AC after U+00E9
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", kAll, 0, 0},
        {"\xC3\x89", "\xC3\xA9", kAll, -1, -1},          // only A-Z fold
        {"a\xC3\xA9z", "a\xC3\xA9Z", kAll, 1, 0},
        {"a\xF0\x9F\x98\x80", "ab", kAll, 1, 1},         // an invalid sequence ends the comparison
        {"ab", "a\xF0\x9F\x98\x80", kAll, 1, 1},
    };
    for (const Row& r : rows) {
        const Exact a(r.a), b(r.b);
        SCOPED_TRACE(std::string(r.a) + " | " + r.b + " | " + std::to_string(r.limit));
        // A limit of SIZE_MAX must give the same answer as having none, so these rows are checked
        // with both forms.
        if (r.limit == kAll) {
            EXPECT_EQ(qvsl_string_compare(a.get(), b.get()), r.exact);
            EXPECT_EQ(qvsl_string_icompare(a.get(), b.get()), r.folded);
        }
        EXPECT_EQ(qvsl_string_ncompare(a.get(), b.get(), r.limit), r.exact);
        EXPECT_EQ(qvsl_string_nicompare(a.get(), b.get(), r.limit), r.folded);
    }
}

TEST(String, CompareAndEqualWithNull) {
    const char* text = "a";
    EXPECT_EQ(qvsl_string_compare(nullptr, nullptr), 0);
    EXPECT_EQ(qvsl_string_compare(nullptr, text), -1);
    EXPECT_EQ(qvsl_string_icompare(text, nullptr), 1);
    // Null sorts before every text, even the empty one, and is not treated as equal to it.
    EXPECT_EQ(qvsl_string_nicompare(nullptr, "", 1), -1);
    const Exact invalid("\xFF");
    EXPECT_EQ(qvsl_string_compare(invalid.get(), invalid.get()), 0);  // same pointer
    for (uint8_t ic : {0, 1}) {
        EXPECT_TRUE(qvsl_string_equal(nullptr, nullptr, ic));
        EXPECT_FALSE(qvsl_string_equal(text, nullptr, ic));
        EXPECT_FALSE(qvsl_string_equal(nullptr, text, ic));
    }
}

TEST(String, EqualTable) {
    struct Row {
        const char* a;
        const char* b;
        bool exact;
        bool folded;
    };
    // "[" and "{" differ by 0x20, just like upper and lower case letters, so folding by setting
    // that bit without a range check would make them equal.
    const Row rows[] = {
        {"abc", "abc", true, true},   {"Content-Length", "content-length", false, true},
        {"abc", "abd", false, false}, {"ab", "abc", false, false},
        {"", "", true, true},         {"[", "{", false, false},  // 0x5B and 0x7B are not letters
        {"\xC3\xA9", "\xC3\x89", false, false},
    };
    for (const Row& r : rows) {
        const Exact a(r.a), b(r.b);
        SCOPED_TRACE(std::string(r.a) + " | " + r.b);
        EXPECT_EQ(qvsl_string_equal(a.get(), b.get(), 0), r.exact);
        EXPECT_EQ(qvsl_string_equal(a.get(), b.get(), 1), r.folded);
    }
}

TEST(String, CopyTakesWholeCharactersThatFit) {
    struct Row {
        const char* src;
        // Bytes available in the destination, terminator included. The limit below counts source
        // characters instead.
        size_t size;
        size_t limit;
        const char* expected;
    };
    // With 3 bytes, "a" leaves 2, which the 2-byte character would fill without room for the
    // terminator, so the copy stops after "a". The literal "ab\xFF" "cd" is split because a hex
    // escape would otherwise swallow the letters c and d as digits.
    const Row rows[] = {
        {"hello", 16, kAll, "hello"},
        {"hello", 4, kAll, "hel"},
        {"hello", 1, kAll, ""},
        {"a\xC3\xA9", 3, kAll, "a"},             // the 2-byte character does not fit with the terminator
        {"a\xC3\xA9", 4, kAll, "a\xC3\xA9"},
        {"\xE2\x82\xAC\xE2\x82\xAC", 6, kAll, "\xE2\x82\xAC"},
        {"ab\xFF" "cd", 16, kAll, "ab"},         // an invalid byte ends the copy
        {"ab\xE2\x82", 16, kAll, "ab"},          // a character cut by the terminator
        {"ab\xC3(", 16, kAll, "ab"},             // a lead without its continuation
        {"", 8, kAll, ""},
        {"h\xC3\xA9llo", 16, 2, "h\xC3\xA9"},
        {"hello", 16, 0, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.src) + " size " + std::to_string(r.size));
        const Exact src(r.src);
        // The destination has exactly the stated size and no zero byte in it, so a missing
        // terminator or a write past the end can be noticed.
        std::vector<char> dest(r.size, '#');
        char* result = r.limit == kAll ? qvsl_string_copy(dest.data(), r.size, src.get())
                                       : qvsl_string_ncopy(dest.data(), r.size, src.get(), r.limit);
        EXPECT_EQ(result, dest.data());
        EXPECT_STREQ(dest.data(), r.expected);
    }
}

TEST(String, CopyEdgesTouchNothing) {
    char dest[4] = {'x', 'y', 'z', '\0'};
    // The functions return the destination pointer they were given, whether or not anything was
    // copied.
    EXPECT_EQ(qvsl_string_copy(dest, 0, "abc"), dest);  // size 0: not even a terminator
    EXPECT_STREQ(dest, "xyz");
    EXPECT_EQ(qvsl_string_copy(dest, sizeof dest, nullptr), dest);
    EXPECT_STREQ(dest, "xyz");
    EXPECT_EQ(qvsl_string_copy(nullptr, 4, "abc"), nullptr);
    EXPECT_EQ(qvsl_string_ncopy(nullptr, 4, "abc", 1), nullptr);
}

TEST(String, DupFamily) {
    EXPECT_EQ(owned(qvsl_string_dup("h\xC3\xA9")), "h\xC3\xA9");
    EXPECT_EQ(qvsl_string_dup(nullptr), nullptr);
    // The count is in characters: two of them take three bytes here.
    EXPECT_EQ(owned(qvsl_string_ndup("h\xC3\xA9llo", 2)), "h\xC3\xA9");
    // A count of zero gives an allocated empty string, not null, and it has to be freed like the
    // others.
    EXPECT_EQ(owned(qvsl_string_ndup("hello", 0)), "");
    EXPECT_EQ(owned(qvsl_string_ndup("hi", 100)), "hi");
    EXPECT_EQ(qvsl_string_ndup(nullptr, 3), nullptr);
    // Eight bytes without a terminator: ndup of 2 characters reads no further.
    const Exact raw("abcdefgh", false);
    EXPECT_EQ(owned(qvsl_string_ndup(raw.get(), 2)), "ab");

    // With 0 every allocation fails from now on, not just the next one, as three calls in a row
    // rely on it; -1 brings back normal behaviour.
    qvsl_memory_fail_after(0);
    char* failed = qvsl_string_dup("x");
    char* failed_n = qvsl_string_ndup("x", 1);
    char* failed_padded = qvsl_string_dup_padded("x", 4, ' ');
    qvsl_memory_fail_after(-1);
    EXPECT_EQ(failed, nullptr);
    EXPECT_EQ(failed_n, nullptr);
    EXPECT_EQ(failed_padded, nullptr);
}

TEST(String, DupPaddedHasExactlyTheSize) {
    struct Row {
        const char* text;
        size_t size;
        char fill;
        const char* expected;
    };
    // The size includes the terminator, so "String" in 14 bytes gets 13 - 6 = 7 fill characters. A
    // character that does not fit whole is replaced by fill: "a" and a 3-byte character in 4 bytes
    // leave room for 3, which gives "a..". A null text counts as empty here, whereas plain
    // duplication answers null for it.
    const Row rows[] = {
        {"String", 14, ' ', "String       "},
        {"ABCDEFGHIJKLMNOP", 14, ' ', "ABCDEFGHIJKLM"},
        {"abc", 4, '.', "abc"},
        {"", 3, '-', "--"},
        {nullptr, 3, '-', "--"},
        {"abc", 1, ' ', ""},
        {"ab\xC3\xA9", 4, '.', "ab."},                     // never half a character
        {"a\xE2\x82\xAC", 5, '.', "a\xE2\x82\xAC"},
        {"a\xE2\x82\xAC", 4, '.', "a.."},
        {"a\xE2\x82\xAC", 3, '.', "a."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.text != nullptr ? r.text : "<null>") + " size " + std::to_string(r.size));
        char* block = qvsl_string_dup_padded(r.text, r.size, r.fill);
        ASSERT_NE(block, nullptr);
        // The block is filled to the last byte before the terminator in each row, whatever the
        // length of the text.
        EXPECT_EQ(std::strlen(block), r.size - 1);
        EXPECT_STREQ(block, r.expected);
        qvsl_string_free(block);
    }
    // Size 0 has no room even for the terminator, so there is no block to hand out.
    EXPECT_EQ(qvsl_string_dup_padded("abc", 0, ' '), nullptr);
    qvsl_string_free(nullptr);
}

TEST(String, MeasureTable) {
    struct Row {
        const char* text;
        size_t size;
        size_t characters;
        bool empty;
    };
    // Sizes count bytes up to and including the terminator, without decoding. The character count
    // adds one for a sequence it cannot decode and stops there, so "ab" with a cut-off sequence
    // has 3. A text that begins with such a sequence is reported as empty although its size is 5.
    const Row rows[] = {
        {"", 1, 0, true},
        {"abc", 4, 3, false},
        {"h\xC3\xA9\xE2\x82\xAC", 7, 3, false},
        {"a\xF0\x9F\x98\x80", 6, 2, false},  // the 4-byte sequence counts once and ends the count
        {"\x80" "abc", 5, 1, true},
        {"ab\xE2\x82", 5, 3, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const Exact text(r.text);
        EXPECT_EQ(qvsl_string_size(text.get()), r.size);
        EXPECT_EQ(qvsl_string_length(text.get()), r.size - 1);
        EXPECT_EQ(qvsl_string_utf8_length(text.get()), r.characters);
        EXPECT_EQ(qvsl_string_is_empty(text.get()), r.empty);
    }
    // A size of 0 stands for null alone; the empty string has size 1. The length is 0 for both.
    EXPECT_EQ(qvsl_string_size(nullptr), 0u);
    EXPECT_EQ(qvsl_string_length(nullptr), 0u);
    EXPECT_EQ(qvsl_string_utf8_length(nullptr), 0u);
    EXPECT_TRUE(qvsl_string_is_empty(nullptr));
}

TEST(String, BoundedMeasures) {
    const Exact raw("abcd", false);
    // The result equals the maximum here and also for "abcd" with 5, where the terminator was
    // found. A result equal to the maximum therefore does not tell whether the text is terminated.
    EXPECT_EQ(qvsl_string_nsize(raw.get(), 4), 4u);  // no terminator within the maximum
    EXPECT_EQ(qvsl_string_nsize("abcd", 10), 5u);
    EXPECT_EQ(qvsl_string_nsize("abcd", 5), 5u);
    EXPECT_EQ(qvsl_string_nsize("abcd", 0), 0u);
    EXPECT_EQ(qvsl_string_nsize(nullptr, 8), 0u);

    struct Row {
        const char* text;
        size_t n;
        size_t bytes;
    };
    // Gives the bytes taken by the first n characters, without the terminator. Asking for more
    // than there are gives the whole text, and an undecodable byte ends the count.
    const Row rows[] = {
        {"h\xC3\xA9llo", 2, 3}, {"h\xC3\xA9llo", 0, 0}, {"h\xC3\xA9llo", 99, 6},
        {"ab\xFF" "cd", 5, 2},  {"\xE2\x82\xAC!", 1, 3}, {"", 3, 0},
    };
    for (const Row& r : rows) {
        const Exact text(r.text);
        EXPECT_EQ(qvsl_string_utf8_nbytes(text.get(), r.n), r.bytes) << r.text << " n " << r.n;
    }
    EXPECT_EQ(qvsl_string_utf8_nbytes(nullptr, 3), 0u);
}

TEST(String, FindCharacters) {
    const Exact text("a\xC3\xA9" "b\xC3\xA9" "c");
    // The search is for a code point, and the answer points to the first byte of its sequence:
    // 0xE9 takes two bytes and is found at offsets 1 and 4.
    EXPECT_EQ(qvsl_string_find_char(text.get(), 0xE9), text.get() + 1);
    EXPECT_EQ(qvsl_string_find_last_char(text.get(), 0xE9), text.get() + 4);
    EXPECT_EQ(qvsl_string_find_char(text.get(), 'c'), text.get() + 6);
    EXPECT_EQ(qvsl_string_find_char(text.get(), 'z'), nullptr);
    EXPECT_EQ(qvsl_string_find_last_char(text.get(), 'z'), nullptr);
    EXPECT_EQ(qvsl_string_find_char("", 'a'), nullptr);
    EXPECT_EQ(qvsl_string_find_char(nullptr, 'a'), nullptr);
    // An invalid sequence ends the search.
    const Exact broken("x\xFFy\xC3\xA9y");
    EXPECT_EQ(qvsl_string_find_char(broken.get(), 'y'), nullptr);
    // The last match before the undecodable byte is still returned; a match behind it, like the y
    // in the next check, is never reached.
    EXPECT_EQ(qvsl_string_find_last_char(broken.get(), 'x'), broken.get());
    EXPECT_EQ(qvsl_string_find_last_char(broken.get(), 'y'), nullptr);

    const char* hay = "key=value=more";
    EXPECT_EQ(qvsl_string_find(hay, "=v"), hay + 3);
    EXPECT_EQ(qvsl_string_find(hay, "none"), nullptr);
    EXPECT_EQ(qvsl_string_find(hay, nullptr), nullptr);
    EXPECT_EQ(qvsl_string_find(nullptr, "a"), nullptr);
}

TEST(String, TokenizeSplitsInPlace) {
    // Splitting writes terminators into the text, so it has to be a writable array and not a
    // literal.
    char text[] = ",a,,b";
    char* position = nullptr;
    char delimiter = '?';
    // The leading comma is skipped and the comma after "a" becomes a terminator. position
    // remembers where to go on.
    char* token = qvsl_string_tokenize(text, ",", &position, &delimiter);
    ASSERT_NE(token, nullptr);
    EXPECT_STREQ(token, "a");
    EXPECT_EQ(delimiter, ',');
    delimiter = '?';
    // A null text means to continue from position. The second of the two commas is skipped, so no
    // empty token comes out between them.
    token = qvsl_string_tokenize(nullptr, ",", &position, &delimiter);
    ASSERT_NE(token, nullptr);
    EXPECT_STREQ(token, "b");
    EXPECT_EQ(delimiter, '?');  // the text ended the token
    // Once the text is used up, further calls keep answering null.
    EXPECT_EQ(qvsl_string_tokenize(nullptr, ",", &position, &delimiter), nullptr);
    EXPECT_EQ(qvsl_string_tokenize(nullptr, ",", &position, nullptr), nullptr);

    char pairs[] = "k1=v1; k2=v2";
    position = nullptr;
    std::vector<std::string> parts;
    std::string delimiters;
    // The semicolon ends "v1" and is the delimiter handed back; the space after it is skipped at
    // the start of the next call.
    for (char* t = qvsl_string_tokenize(pairs, "=; ", &position, &delimiter); t != nullptr;
         t = qvsl_string_tokenize(nullptr, "=; ", &position, &delimiter)) {
        parts.emplace_back(t);
        delimiters += delimiter;
    }
    EXPECT_EQ(parts, (std::vector<std::string>{"k1", "v1", "k2", "v2"}));
    EXPECT_EQ(delimiters, "=;==");  // the last token keeps the previous delimiter

    char only[] = ",,,";
    EXPECT_EQ(qvsl_string_tokenize(only, ",", &position, nullptr), nullptr);
    EXPECT_EQ(qvsl_string_tokenize(text, ",", nullptr, nullptr), nullptr);
    // With neither a text nor a saved position there is nothing to continue, and the answer is
    // null.
    position = nullptr;
    EXPECT_EQ(qvsl_string_tokenize(nullptr, ",", &position, nullptr), nullptr);
}

TEST(String, EncodeDecodeTable) {
    struct Row {
        uint32_t code_point;
        const char* bytes;
    };
    // The values sit on both sides of each change in length: 0x7F and 0x80 between one and two
    // bytes, 0x7FF and 0x800 between two and three. 0xFFFF is the largest value accepted.
    const Row rows[] = {
        {0x41, "A"}, {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"}, {0x20AC, "\xE2\x82\xAC"}, {0xFFFF, "\xEF\xBF\xBF"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.code_point);
        const uint32_t n = static_cast<uint32_t>(std::strlen(r.bytes));
        char out[4] = {};
        uint32_t written = 0;
        // The encoder wants one byte more than the sequence takes: a 3-byte character is refused
        // with 3 and written with 4. written counts the sequence alone.
        EXPECT_EQ(qvsl_string_utf8_encode(out, n, r.code_point, &written), kTooSmall);
        ASSERT_EQ(qvsl_string_utf8_encode(out, n + 1, r.code_point, &written), 0u);
        EXPECT_EQ(written, n);
        EXPECT_EQ(std::string(out, n), r.bytes);

        const Exact text(r.bytes);
        const char* p = text.get();
        uint32_t cp = 0;
        ASSERT_EQ(qvsl_string_utf8_decode(&p, &cp), 0u);
        EXPECT_EQ(cp, r.code_point);
        // Success moves the caller's pointer past the character, so repeated calls walk through a
        // text.
        EXPECT_EQ(p, text.get() + n);
        p = text.get();
        uint32_t count = 0;
        EXPECT_EQ(qvsl_string_utf8_next(&p, &count), r.code_point);
        EXPECT_EQ(count, n);
        EXPECT_EQ(p, text.get() + n);
    }
    char out[4];
    // 0x10000 would be the first 4-byte form, which the package does not encode; the decoder
    // refuses such sequences as well.
    EXPECT_EQ(qvsl_string_utf8_encode(out, 4, 0x10000, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_string_utf8_encode(nullptr, 4, 0x41, nullptr), kInvalidArg);
}

TEST(String, DecodeRefusesInvalidSequences) {
    for (const char* bad : {"\x80", "\xC3", "\xC3(", "\xE2\x82", "\xE2(\xAC", "\xF0\x9F\x98\x80", "\xFF"}) {
        SCOPED_TRACE(testing::PrintToString(bad));
        const Exact text(bad);
        const char* p = text.get();
        uint32_t cp = 77;
        EXPECT_EQ(qvsl_string_utf8_decode(&p, &cp), kInvalidUtf8);
        // A refused sequence leaves the pointer where it was, so a loop that ignores the error
        // would never move on.
        EXPECT_EQ(p, text.get());
        uint32_t count = 9;
        EXPECT_EQ(qvsl_string_utf8_next(&p, &count), 0u);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(p, text.get());
    }
    const char* end = "";
    uint32_t count = 0;
    // The next-character function answers 0 both at the end of the text and for an invalid
    // sequence. The count tells them apart: 1 for the terminator, 0 for an error or a null
    // pointer.
    EXPECT_EQ(qvsl_string_utf8_next(&end, &count), 0u);
    EXPECT_EQ(count, 1u);  // the terminator is a character of one byte
    EXPECT_EQ(qvsl_string_utf8_next(nullptr, &count), 0u);
    EXPECT_EQ(count, 0u);
    uint32_t cp;
    EXPECT_EQ(qvsl_string_utf8_decode(nullptr, &cp), kInvalidArg);
}

TEST(String, InPlaceEdits) {
    struct Row {
        const char* text;
        const char* lower;
        const char* trimmed;
    };
    // Trimming removes blanks and control bytes such as 0x01 and 0x1F from both ends but keeps
    // inner spaces. Lower case changes A to Z and leaves accented letters alone.
    const Row rows[] = {
        {" \t x y \r\n", " \t x y \r\n", "x y"},
        {"MiXeD [Case]", "mixed [case]", "MiXeD [Case]"},
        {" \x01\x1F\x20 ", " \x01\x1F\x20 ", ""},
        {"", "", ""},
        {"\xC3\x89T\xC3\x89 ", "\xC3\x89t\xC3\x89 ", "\xC3\x89T\xC3\x89"},
    };
    for (const Row& r : rows) {
        std::string lower = r.text, trimmed = r.text;
        qvsl_string_to_lower(lower.data());
        qvsl_string_trim(trimmed.data());
        // Trimming shortens the text by its terminator while the std::string keeps its old size,
        // so the comparison goes through c_str().
        EXPECT_STREQ(lower.c_str(), r.lower);
        EXPECT_STREQ(trimmed.c_str(), r.trimmed);
    }
    qvsl_string_to_lower(nullptr);
    qvsl_string_trim(nullptr);
}

TEST(String, FromUintKeepsTheLowestDigitsThatFit) {
    struct Row {
        uint32_t value;
        size_t size;
        const char* expected;
    };
    // The size includes the terminator, and digits are kept from the right: 12345 in 3 bytes has
    // room for two digits and gives "45". A size of 1 leaves an empty string.
    const Row rows[] = {
        {12345, 3, "45"}, {12345, 6, "12345"}, {12345, 5, "2345"}, {0, 2, "0"},
        {0, 1, ""},       {7, 1, ""},          {4294967295u, 11, "4294967295"},
    };
    for (const Row& r : rows) {
        std::vector<char> buffer(r.size, '#');
        EXPECT_EQ(qvsl_string_from_uint(r.value, buffer.data(), r.size), buffer.data());
        EXPECT_STREQ(buffer.data(), r.expected) << r.value << " into " << r.size;
    }
    char untouched[2] = {'#', '\0'};
    // A size of 0 writes nothing, not even a terminator.
    EXPECT_EQ(qvsl_string_from_uint(5, untouched, 0), untouched);
    EXPECT_STREQ(untouched, "#");
    EXPECT_EQ(qvsl_string_from_uint(5, nullptr, 8), nullptr);
}

TEST(String, NumbersKeepTheir32BitResults) {
    struct Row {
        const char* text;
        int base;
        int32_t value;
        size_t end;  // bytes consumed
    };
    // Values outside the 32-bit range stop at its nearest end, also where long has 64 bits and
    // strtol would return them unchanged. The end still moves past all the digits. Base 0 takes
    // the base from the prefix: 0x1A is 26, and 017 is octal, 8 + 7 = 15. Without any digit the
    // end stays at the start.
    const Row rows[] = {
        {"42", 10, 42, 2},
        {"  -17xyz", 10, -17, 5},
        {"+8", 10, 8, 2},
        {"2147483647", 10, INT32_MAX, 10},
        {"2147483648", 10, INT32_MAX, 10},
        {"-2147483648", 10, INT32_MIN, 11},
        {"-2147483649", 10, INT32_MIN, 11},
        {"99999999999999999999999", 10, INT32_MAX, 23},
        {"ff", 16, 255, 2},
        {"0x1A", 0, 26, 4},
        {"017", 0, 15, 3},
        {"abc", 10, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        char* end = nullptr;
        EXPECT_EQ(qvsl_string_to_int_base(r.text, &end, r.base), r.value);
        EXPECT_EQ(static_cast<size_t>(end - r.text), r.end);
        // The short form has no base argument and must agree with base 10.
        if (r.base == 10) {
            EXPECT_EQ(qvsl_string_to_int(r.text), r.value);
        }
    }
    EXPECT_EQ(qvsl_string_to_int(nullptr), 0);

    struct URow {
        const char* text;
        uint32_t value;
    };
    // A minus sign negates modulo 2^32, so "-1" gives 4294967295 and "-4294967295" gives 1. A
    // magnitude above the range stops at the largest value, with or without the sign. Text without
    // a leading number gives 0.
    const URow urows[] = {
        {"4294967295", 4294967295u}, {"4294967296", 4294967295u}, {"123456789012345678901", 4294967295u},
        {"-1", 4294967295u},         {"-4294967295", 1u},         {"-4294967296", 4294967295u},
        {" \t+7x", 7u},              {"x7", 0u},                  {"", 0u},
    };
    for (const URow& r : urows) EXPECT_EQ(qvsl_string_to_uint(r.text), r.value) << r.text;
    EXPECT_EQ(qvsl_string_to_uint(nullptr), 0u);
}

TEST(String, TruthValues) {
    // Besides the words in any letter case, a text counts as true when it reads as a nonzero
    // number. That covers a negative one and one beyond 32 bits, which must not wrap around to 0.
    for (const char* yes : {"Yes", "Y", "y", "TRUE", "true", "tRuE", "1", "42", " 7", "-1", "4294967296"})
        EXPECT_TRUE(qvsl_string_to_bool(yes)) << yes;
    // A word has to match in full, so "yess" is false, and "00" is still the number zero.
    for (const char* no : {"", "no", "0", "false", "maybe", "yess", "\xFFyes", "00"})
        EXPECT_FALSE(qvsl_string_to_bool(no)) << no;
    EXPECT_FALSE(qvsl_string_to_bool(nullptr));
}

TEST(String, ByteClassesFollowTheCLocale) {
    for (int b = 0; b < 256; ++b) {
        // Bytes from 0x80 up become negative where char is signed. The standard functions take the
        // int instead, since they are undefined for negative values other than EOF.
        const char c = static_cast<char>(b);
        SCOPED_TRACE(b);
        // The standard function may return any nonzero value, so it is reduced to a truth value
        // first. The package's own answer has to be exactly 0 or 1 to match.
        EXPECT_EQ(qvsl_string_is_alnum(c), std::isalnum(b) != 0);
        EXPECT_EQ(qvsl_string_is_digit(c), std::isdigit(b) != 0);
        EXPECT_EQ(qvsl_string_is_space(c), std::isspace(b) != 0);
        EXPECT_EQ(qvsl_string_is_xdigit(c), std::isxdigit(b) != 0);
        EXPECT_EQ(qvsl_string_is_print(c), std::isprint(b) != 0);
    }
}

TEST(String, Ucs2ToUtf8) {
    const uint16_t units[] = {0x0041, 0x00E9, 0x20AC, 0x0000};
    char out[16];
    size_t size = sizeof out;
    // The source length is in bytes, 8 for four units. size goes in as the capacity of the output
    // and comes back as the number of bytes written, here 1 + 2 + 3 + 1.
    ASSERT_EQ(qvsl_string_ucs2_to_utf8(units, sizeof units, out, &size, 0), 0u);
    EXPECT_EQ(size, 7u);  // the zero unit became a zero byte
    EXPECT_EQ(std::string(out, size), std::string("A\xC3\xA9\xE2\x82\xAC", 7));

    // The call before replaced size with its result, so the capacity has to be set again before
    // each conversion.
    size = sizeof out;
    // Three bytes are one unit and a half, and an odd length is refused before anything is
    // counted.
    EXPECT_EQ(qvsl_string_ucs2_to_utf8(units, 3, out, &size, 0), kInvalidUcs2);
    EXPECT_EQ(size, 0u);

    const uint16_t e_acute[] = {0x00E9};
    size = 2;
    EXPECT_EQ(qvsl_string_ucs2_to_utf8(e_acute, 2, out, &size, 0), kTooSmall);
    EXPECT_EQ(size, 0u);
    // As with encoding a single character, one spare byte is required: a 2-byte result needs a
    // capacity of 3.
    size = 3;
    ASSERT_EQ(qvsl_string_ucs2_to_utf8(e_acute, 2, out, &size, 0), 0u);
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(std::string(out, 2), "\xC3\xA9");

    // What was converted before the overflow stays counted.
    size = 4;
    // "A" and the 2-byte character use 3 of the 4 bytes, and the 3-byte one no longer fits, so
    // size comes back as 3 along with the error.
    EXPECT_EQ(qvsl_string_ucs2_to_utf8(units, 6, out, &size, 0), kTooSmall);
    EXPECT_EQ(size, 3u);

    const uint16_t swapped[] = {0x4100, 0xE900};
    size = sizeof out;
    // The last argument swaps the bytes of each unit, so 0x4100 is read as 0x0041.
    ASSERT_EQ(qvsl_string_ucs2_to_utf8(swapped, sizeof swapped, out, &size, 1), 0u);
    EXPECT_EQ(std::string(out, size), "A\xC3\xA9");
    EXPECT_EQ(qvsl_string_ucs2_to_utf8(units, 2, out, nullptr, 0), kInvalidArg);
}

TEST(String, Utf8ToUcs2) {
    const Exact text("A\xC3\xA9\xE2\x82\xAC");
    uint16_t units[16] = {};
    size_t written = 0;
    // The 7 source bytes include the terminator, which is converted like any other character.
    // written counts bytes, so four units give 8.
    ASSERT_EQ(qvsl_string_utf8_to_ucs2(text.get(), 7, units, &written, 0), 0u);
    EXPECT_EQ(written, 8u);
    EXPECT_EQ(units[0], 0x0041);
    EXPECT_EQ(units[1], 0x00E9);
    EXPECT_EQ(units[2], 0x20AC);
    EXPECT_EQ(units[3], 0x0000);
    ASSERT_EQ(qvsl_string_utf8_to_ucs2(text.get(), 3, units, &written, 1), 0u);
    EXPECT_EQ(written, 4u);
    EXPECT_EQ(units[0], 0x4100);
    EXPECT_EQ(units[1], 0xE900);
    // A character cut by the end of the source is refused, not over-read.
    const Exact cut("a\xE2\x82", false);
    EXPECT_EQ(qvsl_string_utf8_to_ucs2(cut.get(), 3, units, &written, 0), kInvalidUtf8);
    // The "a" before the cut sequence was already converted, and its one unit remains counted.
    EXPECT_EQ(written, 2u);
    // A 4-byte sequence stands for a value above 0xFFFF, which a single 16-bit unit cannot hold.
    EXPECT_EQ(qvsl_string_utf8_to_ucs2("\xF0\x9F\x98\x80", 4, units, &written, 0), kInvalidUtf8);
    EXPECT_EQ(qvsl_string_utf8_to_ucs2("a", 1, units, nullptr, 0), kInvalidArg);
}

TEST(String, Ucs2AllocAndSize) {
    uint16_t* units = nullptr;
    ASSERT_EQ(qvsl_string_utf8_to_ucs2_alloc("d\xC3\xA9j\xC3\xA0", &units, 0), 0u);
    // The size is in bytes and includes the zero unit: five units of 2 bytes. It can therefore be
    // passed on directly as the source length below.
    EXPECT_EQ(qvsl_string_ucs2_size(units), 10u);
    const uint16_t expected[] = {'d', 0xE9, 'j', 0xE0, 0};
    EXPECT_EQ(std::memcmp(units, expected, sizeof expected), 0);

    // Round trip through the other direction, terminator included.
    char back[16];
    size_t size = sizeof back;
    ASSERT_EQ(qvsl_string_ucs2_to_utf8(units, qvsl_string_ucs2_size(units), back, &size, 0), 0u);
    // The comparison needs a terminator in back, which comes from converting the zero unit.
    EXPECT_STREQ(back, "d\xC3\xA9j\xC3\xA0");
    qvsl_string_free(units);

    EXPECT_EQ(qvsl_string_ucs2_size(nullptr), 0u);
    // A marker address that is never followed; it shows whether a failing call writes to the
    // caller's pointer.
    units = reinterpret_cast<uint16_t*>(1);
    EXPECT_EQ(qvsl_string_utf8_to_ucs2_alloc("ok\xFF", &units, 0), kInvalidUtf8);
    EXPECT_EQ(units, reinterpret_cast<uint16_t*>(1));  // the copy was freed, nothing given out
    qvsl_memory_fail_after(0);
    // The failure carries package number 3, not the string package's 5, so callers cannot expect
    // every error to be one of its own codes.
    EXPECT_EQ(qvsl_string_utf8_to_ucs2_alloc("ok", &units, 0), 0x90030002u);
    qvsl_memory_fail_after(-1);
    EXPECT_EQ(qvsl_string_utf8_to_ucs2_alloc(nullptr, &units, 0), kInvalidArg);
}
