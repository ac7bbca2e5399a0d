// The event parser and the entity decoder, through the package's work
// functions (no life cycle needed) and a few checks of the document pointers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "qvsl_memory.h"
#include "qvsl_xml.h"
#include "xml_test_support.h"

namespace {

using Events = std::vector<std::string>;
using xmltest::recorder;

// The codes are spelled as numbers, so the tests pin the values callers see and not just the
// names.
constexpr qvsl_error_code kInvalidArg = 0x900C0001;
constexpr qvsl_error_code kNoMemory = 0x900C0002;
constexpr qvsl_error_code kTooSmall = 0x900C0008;
constexpr qvsl_error_code kSyntax = 0x900C0120;
constexpr qvsl_error_code kIllegal = 0x900C0121;
constexpr qvsl_error_code kEnd = 0x900C0122;
constexpr qvsl_error_code kTooDeep = 0x900C0124;

// The size is passed separately, so a document may contain NUL bytes. The recorder appends to its
// list, which is why each parse in these tests gets a fresh one; with decode left off it keeps
// texts as written.
qvsl_error_code parse(const std::string& document, recorder& r) {
    return qvsl::xml::parse(document.data(), static_cast<uint32_t>(document.size()), xmltest::record_event, &r);
}

// A failing document has two expectations, the code and the events that came out before the error.
// The parser reports as it goes, so a callback can already have seen the start of a document that
// is refused later.
struct parse_case {
    const char* what;
    std::string document;
    qvsl_error_code code;
    Events events;  // reported before success or failure
};

// clang-format off
const std::vector<parse_case> kParseCases = {
    {"attributes, empty value, text, empty child",
     R"(<A x="1" y="">hi<B/></A>)", 0,
     {"S:A", "A:x=1", "A:y", "T:hi", "S:B", "E:B/>", "E:A>"}},
    {"white space and a prolog before the root",
     " \n\t<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r/>", 0, {"S:r", "E:r/>"}},
    {"the prolog's content is not examined", "<?xml-what ever?><r/>", 0, {"S:r", "E:r/>"}},
    {"a processing instruction other than xml", "<?xsl x?><r/>", kSyntax, {}},
    {"a prolog without its closing ?>", "<?xml version", kSyntax, {}},
    {"a prolog whose ? is not followed by >", "<?xml ?x<r/>", kSyntax, {}},
    {"a prolog cut short", "<?xm", kSyntax, {}},
    {"a second processing instruction", "<?xml?><?pi?><r/>", kIllegal, {}},
    {"end tag differing in case", "<a></A>", kSyntax, {"S:a"}},
    {"mismatched nesting", "<a><b></a></b>", kSyntax, {"S:a", "S:b"}},
    {"end tag without >", "<a></a x>", kSyntax, {"S:a"}},
    {"byte-order mark", "\xEF\xBB\xBF<a/>", kSyntax, {}},
    {"white space only", " \n ", kSyntax, {}},
    {"text before the root", "abc<a/>", kSyntax, {}},
    {"ends after the root's start tag", "<a>", kEnd, {"S:a"}},
    {"ends inside a start tag", "<a", kEnd, {}},
    {"ends after <", "<", kEnd, {}},
    {"ends inside text", "<a>text", kEnd, {"S:a"}},
    {"ends inside a value", "<a x=\"1", kEnd, {"S:a"}},
    {"ends inside an end tag's name", "<a>t</a", kEnd, {"S:a", "T:t"}},
    {"single-quoted value", "<a x='1'/>", kIllegal, {"S:a"}},
    {"text keeps trailing white space, loses leading",
     "<a>\n   a b \n</a>", 0, {"S:a", "T:a b \n", "E:a>"}},
    {"white-space-only content is no text", "<a> \n </a>", 0, {"S:a", "E:a>"}},
    {"no content", "<a></a>", 0, {"S:a", "E:a>"}},
    {"texts stay raw", "<a>&lt;&amp;x&#65;</a>", 0, {"S:a", "T:&lt;&amp;x&#65;", "E:a>"}},
    {"> and quotes in text", "<a>1 > 0 \"q\" 'a'</a>", 0, {"S:a", "T:1 > 0 \"q\" 'a'", "E:a>"}},
    {"markup inside a value", "<a v=\"<b>/&\"/>", 0, {"S:a", "A:v=<b>/&", "E:a/>"}},
    {"white space between < and /", "< a  x = \"1\"\n>< /a>", kSyntax, {"S:a", "A:x=1"}},
    {"white space inside tags, accepted", "< a  x = \"1\"\n></ a >", 0, {"S:a", "A:x=1", "E:a>"}},
    {"mixed content", "<a>x<b>y</b>z<c/></a>", 0,
     {"S:a", "T:x", "S:b", "T:y", "E:b>", "T:z", "S:c", "E:c/>", "E:a>"}},
    // After "/>" the tokenizer is back in the tag state: text there is read as names.
    {"text after an empty-element tag", "<a><b/>x y_1</a>", 0,
     {"S:a", "S:b", "E:b/>", "T:x", "T:y_1", "E:a>"}},
    {"other text after an empty-element tag", "<a><b/>x.y</a>", kIllegal, {"S:a", "S:b", "E:b/>", "T:x"}},
    {"a quoted word after an empty-element tag", "<a><b/>\"p q\"</a>", 0,
     {"S:a", "S:b", "E:b/>", "T:p q", "E:a>"}},
    {"an empty quoted word after an empty-element tag", "<a><b/>\"\"</a>", kSyntax, {"S:a", "S:b", "E:b/>"}},
    {"an unquoted value made of name characters", "<a x=1/>", 0, {"S:a", "A:x=1", "E:a/>"}},
    {"attribute without value", "<a x/>", kSyntax, {"S:a"}},
    {"= without a name", "<a =\"1\"/>", kSyntax, {"S:a"}},
    {"a lone /", "<a / >", kSyntax, {"S:a"}},
    {"empty element name", "<\"\"/>", kSyntax, {}},
    {"comment", "<a><!-- c --></a>", kIllegal, {"S:a"}},
    {"CDATA section", "<a><![CDATA[x]]></a>", kIllegal, {"S:a"}},
    {"DOCTYPE", "<!DOCTYPE a><a/>", kIllegal, {}},
    {"name with -", "<a-b/>", kIllegal, {"S:a"}},
    {"name with :", "<p:a/>", kIllegal, {"S:p"}},
    {"name with .", "<a.b/>", kIllegal, {"S:a"}},
    {"non-ASCII name", "<\xC3\xA9/>", kIllegal, {}},
    {"only the root is read", "<a/><b/>junk<", 0, {"S:a", "E:a/>"}},
    {"a NUL byte is an ordinary text byte", std::string("<a>x\0y</a>", 10), 0,
     {"S:a", std::string("T:x\0y", 5), "E:a>"}},
    // Quoted words stand wherever a name may: the end tag needs the same
    // bytes read as the same kind of word.
    {"quoted element and attribute names", R"(<"a b" "c d"="1">x</"a b">)", 0, {"S:a b", "A:c d=1", "T:x", "E:a b>"}},
    {"a quoted name closed by its bytes unquoted", R"(<"a b">x</a b>)", kSyntax, {"S:a b", "T:x"}},
    {"a quoted name of name characters closed unquoted", R"(<"ab">x</ab>)", 0, {"S:ab", "T:x", "E:ab>"}},
    {"a quoted name with - closed unquoted", R"(<"a-b">x</a-b>)", kSyntax, {"S:a-b", "T:x"}},
    {"a plain name closed quoted", R"(<a>t</"a">)", 0, {"S:a", "T:t", "E:a>"}},
    {"an empty quoted attribute name", R"(<a ""="1"/>)", 0, {"S:a", "A:=1", "E:a/>"}},
    {"an end tag's name a prefix of the start tag's", "<abc></ab>", kSyntax, {"S:abc"}},
    {"a start tag's name a prefix of the end tag's", "<ab></abc>", kSyntax, {"S:ab"}},
    {"an end tag closed by />", "<a>t</a/>", kSyntax, {"S:a", "T:t"}},
    {"ends inside an attribute's name", "<a x", kEnd, {"S:a"}},
    {"ends after an attribute's /", "<a x=\"1\"/", kEnd, {"S:a", "A:x=1"}},
    {"ends inside a quoted end tag name", "<a>t</\"a\"", kEnd, {"S:a", "T:t"}},
    {"> after an empty-element tag", "<a><b/>></a>", kSyntax, {"S:a", "S:b", "E:b/>"}},
    {"= after an empty-element tag", "<a><b/>=</a>", kSyntax, {"S:a", "S:b", "E:b/>"}},
    {"ends at a / after an empty-element tag", "<a><b/>/", kEnd, {"S:a", "S:b", "E:b/>"}},
    {"a name after the prolog", "<?xml?>abc<a/>", kSyntax, {}},
    {"ends inside a name after the prolog", "<?xml?>abc", kEnd, {}},
    {"an end tag after the prolog", "<?xml?></a>", kSyntax, {}},
};
// clang-format on

}  // namespace

TEST(XmlParse, DocumentsGiveTheirEventsOrCodes) {
    for (const parse_case& c : kParseCases) {
        recorder r;
        EXPECT_EQ(parse(c.document, r), c.code) << c.what;
        EXPECT_EQ(r.events, c.events) << c.what;
    }
}

TEST(XmlParse, MissingArgumentsAreInvalid) {
    recorder r;
    // Each call leaves out one argument and keeps the others usable, so the code can be traced to
    // that argument. A length of zero counts as a missing document even though the pointer is
    // good.
    EXPECT_EQ(qvsl::xml::parse(nullptr, 4, xmltest::record_event, &r), kInvalidArg);
    EXPECT_EQ(qvsl::xml::parse("<a/>", 0, xmltest::record_event, &r), kInvalidArg);
    EXPECT_EQ(qvsl::xml::parse("<a/>", 4, nullptr, &r), kInvalidArg);
    EXPECT_TRUE(r.events.empty());
}

// The parser passes pointer and length pairs without copying or terminating them. A consumer must
// therefore use the lengths and keep the document alive as long as it keeps the pointers.
TEST(XmlParse, PairsPointIntoTheDocument) {
    const std::string doc = R"(<A x="1" y="">hi<B/></A>)";
    // Holds the raw pointers as received; turning them into strings here would lose the addresses
    // this test is about.
    struct seen {
        uint32_t event;
        const char* first;
        uint32_t first_length;
        const char* second;
        uint32_t second_length;
    };
    std::vector<seen> events;
    // The lambda captures nothing, so it converts to the plain function pointer the parser takes;
    // the vector reaches it through the data argument.
    auto callback = [](uint32_t event, void* data, const char* a, uint32_t al, const char* b, uint32_t bl) {
        static_cast<std::vector<seen>*>(data)->push_back({event, a, al, b, bl});
        return qvsl_error_code{0};
    };
    ASSERT_EQ(qvsl::xml::parse(doc.data(), static_cast<uint32_t>(doc.size()), callback, &events), 0u);
    const char* d = doc.data();
    // The count has to be right before the loop below indexes both lists.
    ASSERT_EQ(events.size(), 7u);
    const std::vector<seen> expected = {
        {1, d + 0, 1, d + 1, 1},          // "<", "A"
        {2, d + 3, 1, d + 6, 1},          // x, 1
        {2, d + 9, 1, nullptr, 0},        // y, none
        {3, d + 14, 2, nullptr, 0},       // hi
        {1, d + 16, 1, d + 17, 1},        // "<", "B"
        {4, d + 17, 1, d + 18, 2},        // B, "/>"
        {4, d + 22, 1, d + 23, 1},        // A (of the end tag), ">"
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(events[i].event, expected[i].event) << i;
        // Comparing two const char pointers checks the address, not the characters, so equal bytes
        // in a copied buffer would fail. The B at offset 17, for example, has to serve both its
        // start event and its end event.
        EXPECT_EQ(events[i].first, expected[i].first) << i;
        EXPECT_EQ(events[i].first_length, expected[i].first_length) << i;
        EXPECT_EQ(events[i].second, expected[i].second) << i;
        EXPECT_EQ(events[i].second_length, expected[i].second_length) << i;
    }
}

TEST(XmlParse, ACallbackAnswerStopsTheParse) {
    // The four positions stop the parse at different kinds of event: 1 is the start of A, 2 its
    // attribute x, 4 the text, and 7 the final end tag. At 7 the document is already complete, and
    // the callback's answer is still the result.
    for (size_t stop_at : {1u, 2u, 4u, 7u}) {
        recorder r;
        r.stop_at = stop_at;
        r.stop_code = 0x90110002;
        EXPECT_EQ(parse(R"(<A x="1" y="">hi<B/></A>)", r), 0x90110002u) << stop_at;
        // The event that was refused is the last one delivered; the callback is not called again
        // after its answer.
        EXPECT_EQ(r.events.size(), stop_at);
    }
    recorder warning;  // any non-zero answer stops it, warnings included
    warning.stop_at = 2;
    warning.stop_code = 0x10110003;
    EXPECT_EQ(parse(R"(<A x="1" y="">hi<B/></A>)", warning), 0x10110003u);
    EXPECT_EQ(warning.events.size(), 2u);
}

TEST(XmlParse, NestingIsBoundedInsteadOfUnbounded) {
    // Builds depth start tags followed by as many end tags, so the innermost element sits at
    // exactly that depth.
    auto nested = [](uint32_t depth) {
        std::string doc;
        for (uint32_t i = 0; i < depth; ++i) doc += "<e>";
        for (uint32_t i = 0; i < depth; ++i) doc += "</e>";
        return doc;
    };
    recorder deepest;
    EXPECT_EQ(parse(nested(QVSL_XML_MAX_DEPTH), deepest), 0u);
    // Every element reports one start and one end, hence twice the depth.
    EXPECT_EQ(deepest.events.size(), 2u * QVSL_XML_MAX_DEPTH);

    recorder too_deep;
    EXPECT_EQ(parse(nested(QVSL_XML_MAX_DEPTH + 1), too_deep), kTooDeep);
    // The elements up to the limit are reported as usual. The one beyond it is refused before its
    // start event, so the count equals the limit and not one more.
    EXPECT_EQ(too_deep.events.size(), QVSL_XML_MAX_DEPTH);

    // Empty elements close at once, so siblings never add up to depth.
    std::string wide = "<r>";
    for (int i = 0; i < 1000; ++i) wide += "<e/><f></f>";
    wide += "</r>";
    recorder siblings;
    EXPECT_EQ(parse(wide, siblings), 0u);

    // A hostile document far deeper than the limit costs nothing but the refusal.
    recorder hostile_deep;
    std::string opens;
    for (int i = 0; i < 100000; ++i) opens += "<a>";
    // These tags are never closed, so a parser that read to the end would answer kEnd. Getting
    // kTooDeep shows that it stopped at the limit.
    EXPECT_EQ(parse(opens, hostile_deep), kTooDeep);
}

// Names, texts and end tags are scanned several bytes at a time; these walk
// every byte and every length across the width of such a scan.

namespace {

// The ranges are spelled out instead of asking the C library, so the result does not depend on a
// locale and bytes from 0x80 up are not name characters. The argument is an int from 0 to 255,
// which avoids negative values from a signed char.
bool is_name_byte(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Two words of eight bytes and one more: 2 * 8 + 1 = 17. A name of this length puts its last byte
// into a third word.
constexpr size_t kPastTwoWords = 17;  // lengths up to here cross two eight-byte words

}  // namespace

TEST(XmlParse, EveryByteEndsANameExactlyWhenItIsNoNameCharacter) {
    for (int c = 0; c < 256; ++c) {
        for (size_t run = 1; run <= kPastTwoWords; ++run) {
            // The run of n moves the tested byte through each position of a word, so a scan that
            // handles some offset wrongly is caught for that byte value.
            const std::string name(run, 'n');
            const char byte = static_cast<char>(c);
            recorder r;
            const qvsl_error_code code = parse("<" + name + byte + "m/>", r);
            // Whatever the byte is, a start event must have come out: the name either ends at it
            // or runs on through the m. The checks below read events[0] and need it to exist.
            ASSERT_FALSE(r.events.empty()) << c << " after " << run;
            if (is_name_byte(c)) {
                // A name byte joins both sides into one name: one n, an underscore and the m give
                // "n_m", an empty element that parses without error.
                EXPECT_EQ(code, 0u) << c << " after " << run;
                EXPECT_EQ(r.events[0], "S:" + name + byte + "m") << c << " after " << run;
            } else {
                // The code is not compared because it depends on the byte. A space makes m an
                // attribute without a value, a syntax error; ">" opens a text that does not end,
                // giving kEnd; and "-" is an illegal character.
                EXPECT_EQ(r.events[0], "S:" + name) << c << " after " << run;
            }
        }
    }
    for (size_t run = 1; run <= kPastTwoWords; ++run) {
        recorder r;  // a name must be followed by something
        EXPECT_EQ(parse("<" + std::string(run, 'n'), r), kEnd) << run;
        // The parser cannot know that the name is complete when the input ends right after it, so
        // no start event is reported.
        EXPECT_TRUE(r.events.empty()) << run;
    }
}

TEST(XmlParse, TextsOfEveryLengthEndAtTheNextTag) {
    // The pattern holds bytes that mean something elsewhere in a document, such as ">", a quote,
    // an ampersand and a non-ASCII pair, but no "<", which would end the text early.
    const std::string bytes = "ab>\"&\xC3\xA9;=/ _9";
    std::string text;
    for (size_t length = 1; length <= 70; ++length) {  // 70: past the words searched before the library's memchr
        // The first byte added is index 1, a b, so the text does not begin with white space, which
        // the parser would drop. The pattern has 13 bytes with the space at index 10, so at length
        // 10 the text ends in a space that has to be kept.
        text += bytes[length % bytes.size()];
        recorder whole;
        EXPECT_EQ(parse("<a>" + text + "</a>", whole), 0u) << length;
        EXPECT_EQ(whole.events, (Events{"S:a", "T:" + text, "E:a>"})) << length;
        recorder cut;
        // With no "<" after it the text is incomplete, and it is not reported, however long it is.
        EXPECT_EQ(parse("<a>" + text, cut), kEnd) << length;
        EXPECT_EQ(cut.events, Events{"S:a"}) << length;
    }
}

TEST(XmlParse, EndTagsMatchTheirStartTagsInEveryByte) {
    std::string name;
    // The longest name has 34 bytes, so the comparison of the two tags crosses several eight-byte
    // words and ends at every offset within one.
    for (size_t length = 1; length <= 2 * kPastTwoWords; ++length) {
        name += static_cast<char>('A' + length % 26);
        // The events that must be out before an end tag is refused: the start and the text,
        // without an end event.
        const Events opened = {"S:" + name, "T:t"};
        recorder same;
        EXPECT_EQ(parse("<" + name + ">t</" + name + ">", same), 0u) << name;
        EXPECT_EQ(same.events, (Events{"S:" + name, "T:t", "E:" + name + ">"})) << name;
        recorder spaced;
        // White space between the name and the closing bracket is allowed, so the comparison must
        // stop at the end of the name and not expect the bracket at once.
        EXPECT_EQ(parse("<" + name + ">t</" + name + " >", spaced), 0u) << name;
        for (size_t at = 0; at < length; ++at) {
            std::string other = name;
            // The names are made of capitals only, so a lower-case z is a real difference at every
            // position, including the last byte of a partly filled word.
            other[at] = 'z';
            recorder changed;
            EXPECT_EQ(parse("<" + name + ">t</" + other + ">", changed), kSyntax) << other;
            EXPECT_EQ(changed.events, opened) << other;
        }
        // A name that continues past the one opened must not match on its common part.
        recorder longer;
        EXPECT_EQ(parse("<" + name + ">t</" + name + "z>", longer), kSyntax) << name;
        // At length 1 the shortened name is empty, and an end tag without a name is a syntax error
        // too, so the expectation holds from the first round.
        recorder shorter;
        EXPECT_EQ(parse("<" + name + ">t</" + name.substr(0, length - 1) + ">", shorter), kSyntax) << name;
        // Every byte so far matches, but the tag has not ended, so this is an early end of input
        // and not a mismatch.
        recorder cut;
        EXPECT_EQ(parse("<" + name + ">t</" + name, cut), kEnd) << name;
        EXPECT_EQ(cut.events, opened) << name;
    }
}

// The parser gets a length, not a terminator: no byte at or past it may be
// read or change the result. Every cut of each document is parsed from a heap
// block of exactly its size (the sanitizer builds flag any read past it) and
// as a slice followed by the rest of the document, the bytes that would
// continue it.
TEST(XmlParse, NoByteAfterTheLengthIsRead) {
    // All documents of the table are reused, the broken ones included, so the cuts fall inside
    // prologs, quoted words, values and end tags of many forms.
    std::vector<std::string> documents;
    for (const parse_case& c : kParseCases) documents.push_back(c.document);
    const std::string name(2 * kPastTwoWords, 'n');
    const std::string text(5 * kPastTwoWords, 't');
    // One document with long names and texts in each place a scan can run: element, attribute,
    // value, text, and the bare and quoted words after an empty-element tag. Names have 34 bytes
    // and texts 85, so cuts land at many distances from the end of a word.
    documents.push_back("<" + name + " " + name + "=\"" + text + "\">" + text + "<" + name + "/>" + name + " \"" +
                        text + "\"</" + name + ">");
    documents.push_back("<" + name + ">" + text + "</" + name + " >");
    for (const std::string& document : documents) {
        // The cuts start at one byte, as a length of zero is refused as a missing argument and
        // would test nothing here.
        for (size_t n = 1; n <= document.size(); ++n) {
            const std::string cut = document.substr(0, n);
            recorder expected;
            const qvsl_error_code code = parse(cut, expected);

            // The block has no room for a terminator, so even a read of one byte past the end
            // leaves it.
            const std::unique_ptr<char[]> exact(new char[n]);
            std::memcpy(exact.get(), cut.data(), n);
            recorder from_block;
            EXPECT_EQ(qvsl::xml::parse(exact.get(), static_cast<uint32_t>(n), xmltest::record_event, &from_block),
                      code)
                << cut;
            EXPECT_EQ(from_block.events, expected.events) << cut;

            // Here the bytes after the cut are readable and plausible. With a start tag cut before
            // its ">", a parser that peeked one byte further would report the element; the right
            // answer is kEnd without events.
            recorder from_slice;
            EXPECT_EQ(qvsl::xml::parse(document.data(), static_cast<uint32_t>(n), xmltest::record_event, &from_slice),
                      code)
                << cut;
            EXPECT_EQ(from_slice.events, expected.events) << cut;
        }
    }
}

// ---- Entity decoding ---------------------------------------------------------

namespace {

// Both sides are strings with a length, as a reference to character 0 decodes to a NUL byte that a
// C string would take for the end.
struct unescape_case {
    std::string text;
    std::string decoded;
};

// clang-format off
const std::vector<unescape_case> kUnescapeCases = {
    {"&lt;&#65;&#x42;&foo;", "<AB&foo;"},
    {"&gt;&amp;&apos;&quot;", ">&'\""},
    {"a &amp;lt; b", "a &lt; b"},              // one pass only
    {"&LT;&Amp;", "&LT;&Amp;"},                // names are exact, lower case
    {"&lt", "&lt"},                            // no ';'
    {"&#0065;&#x0041;&#x4a;&#x4A;", "AAJJ"},
    {"&#;&#x;&#X41;&#65&#6x;", "&#;&#x;&#X41;&#65&#6x;"},
    {"&#1;", "\x01"},                          // four bytes is enough
    {"&#1", "&#1"},                            // three bytes is not
    {"&", "&"},
    {"x&", "x&"},
    {"&#233;&#x20AC;&#x1F600;", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    {"&#x7FFFFFFF;", "\xFD\xBF\xBF\xBF\xBF\xBF"},
    {"&#x3FFFFFF;", "\xFB\xBF\xBF\xBF\xBF"},
    {"&#x1FFFFF;", "\xF7\xBF\xBF\xBF"},
    {"&#x80000000;", "&#x80000000;"},          // past the six-byte form
    {"&#2147483648;", "&#2147483648;"},
    {"&#4294967361;", "&#4294967361;"},        // 2^32 + 65 must not wrap to 'A'
    {"&#99999999999999999999;x", "&#99999999999999999999;x"},
    {"&#0;", std::string(1, '\0')},
    {"plain text, no entity", "plain text, no entity"},
};
// clang-format on

}  // namespace

TEST(XmlUnescape, DecodesNamedAndNumericReferences) {
    // Every case runs twice, first with a buffer the package allocates and then with one from the
    // caller, since the two differ in what happens to the capacity.
    for (const unescape_case& c : kUnescapeCases) {
        char* out = nullptr;
        uint32_t capacity = 0;
        ASSERT_EQ(qvsl::xml::unescape(c.text.data(), static_cast<uint32_t>(c.text.size()), &out, &capacity), 0u)
            << c.text;
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(out, capacity), c.decoded) << c.text;  // capacity now holds the decoded length
        // The terminator stands after the decoded length and is not counted in it, so decoded NUL
        // bytes and the end of the text can be told apart.
        EXPECT_EQ(out[capacity], '\0');
        qvsl_xml_free(out);

        // The caller's buffer of exactly length + 1 bytes.
        std::vector<char> buffer(c.text.size() + 1, '#');
        char* given = buffer.data();
        // One byte more than the input is enough because decoding does not make a text longer:
        // four bytes of a short numeric reference become one, and the twelve of the largest
        // accepted hexadecimal one become six.
        uint32_t size = static_cast<uint32_t>(buffer.size());
        ASSERT_EQ(qvsl::xml::unescape(c.text.data(), static_cast<uint32_t>(c.text.size()), &given, &size), 0u);
        EXPECT_EQ(given, buffer.data());
        EXPECT_EQ(size, buffer.size());  // the caller's capacity is left alone
        // The size still holds the buffer's capacity and says nothing about the result, so the
        // number of bytes to compare is taken from the expected text.
        EXPECT_EQ(std::string(given, c.decoded.size()), c.decoded);
        EXPECT_EQ(given[c.decoded.size()], '\0');
    }
}

TEST(XmlUnescape, ChecksArgumentsAndTheCallersCapacity) {
    char* out = nullptr;
    uint32_t capacity = 0;
    EXPECT_EQ(qvsl::xml::unescape(nullptr, 3, &out, &capacity), 0u);  // nothing to do
    EXPECT_EQ(qvsl::xml::unescape("abc", 0, &out, &capacity), 0u);
    // Success with an empty input leaves the pointer null: there is no empty string to read and
    // nothing to free.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(capacity, 0u);
    EXPECT_EQ(qvsl::xml::unescape("abc", 3, nullptr, &capacity), kInvalidArg);
    EXPECT_EQ(qvsl::xml::unescape("abc", 3, &out, nullptr), kInvalidArg);
    // The pointer is still null here, so the nonzero capacity claims a buffer that does not exist.
    capacity = 8;
    EXPECT_EQ(qvsl::xml::unescape("abc", 3, &out, &capacity), kInvalidArg);  // a capacity but no buffer

    // A buffer that cannot hold length + 1 bytes is refused, untouched, even
    // when the decoded text would have fit.
    char small[4] = {'#', '#', '#', '#'};
    char* given = small;
    capacity = 4;
    // The input has four characters, so five bytes are required, although the decoded character
    // and its terminator would need two. The demand depends on the input length alone.
    EXPECT_EQ(qvsl::xml::unescape("&lt;", 4, &given, &capacity), kTooSmall);
    // All four filler bytes are still there, so the size is checked before anything is written.
    EXPECT_EQ(std::string(small, 4), "####");
    // Five is the smallest capacity accepted for four characters, the other side of the limit
    // tested above.
    capacity = 5;
    char fits[5];
    given = fits;
    EXPECT_EQ(qvsl::xml::unescape("&lt;", 4, &given, &capacity), 0u);
    EXPECT_STREQ(fits, "<");

    qvsl_memory_fail_after(0);
    capacity = 0;
    out = nullptr;
    // A failed allocation must leave both outputs as they were, so the caller has nothing to
    // release and can try again with the same variables.
    EXPECT_EQ(qvsl::xml::unescape("abc", 3, &out, &capacity), kNoMemory);
    // Allocation failures are turned off again at once, as the setting would otherwise reach later
    // tests.
    qvsl_memory_fail_after(-1);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(capacity, 0u);
}
