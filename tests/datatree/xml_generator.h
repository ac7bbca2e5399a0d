// Random XML material for the oracle tests: names, white space and contents
// within the subset the XML package reads, each content with its decoded form.
#ifndef XML_GENERATOR_H
#define XML_GENERATOR_H

#include <cstdint>
#include <random>
#include <string>

namespace xmltest {

class generator {
public:
    explicit generator(uint32_t seed) : rng_(seed) {}

    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool chance(int percent) { return below(100) < percent; }

    // XML names within our name characters: a letter or '_' first, and never "xml...".
    std::string name() {
        static constexpr char kFirst[] = "abcdefghijklmnopqrstuvwyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
        static constexpr char kRest[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789";
        std::string n(1, kFirst[below(sizeof kFirst - 1)]);
        for (int i = below(8); i > 0; --i) n += kRest[below(sizeof kRest - 1)];
        return n;
    }

    std::string white_space(int max) {
        static constexpr char kSpace[] = " \t\n";
        std::string s;
        for (int i = below(max + 1); i > 0; --i) s += kSpace[below(3)];
        return s;
    }

    // One character of content as plain text (decoded form).
    std::string plain_char(bool in_attribute) {
        switch (below(10)) {
            case 0: return "\xC3\xA9";          // é
            case 1: return "\xE2\x82\xAC";      // €
            case 2: return "\xF0\x9F\x8E\xB5";  // a four-byte character
            case 3: return in_attribute ? " " : std::string(1, " \n\t"[below(3)]);
            default: {
                // Printable ASCII; '<', '&' (and '"' in values) only as references,
                // ']' never, so that "]]>" cannot appear in content.
                char c;
                do c = static_cast<char>(0x20 + below(0x5F));
                while (c == '<' || c == '&' || c == ']' || (in_attribute && c == '"'));
                return std::string(1, c);
            }
        }
    }

    // A written text or value and its decoded form. References never decode to
    // white space, so leading white space means the same to both parsers.
    void content(bool in_attribute, int max_chars, std::string& written, std::string& decoded) {
        struct reference {
            const char* written;
            const char* decoded;
        };
        static constexpr reference kReferences[] = {
            {"&lt;", "<"},     {"&gt;", ">"},          {"&amp;", "&"},         {"&apos;", "'"},
            {"&quot;", "\""},  {"&#65;", "A"},         {"&#x42;", "B"},        {"&#233;", "\xC3\xA9"},
            {"&#x20AC;", "\xE2\x82\xAC"},              {"&#x1F3B5;", "\xF0\x9F\x8E\xB5"},
            {"&#0000067;", "C"},
        };
        for (int i = below(max_chars + 1); i > 0; --i) {
            if (chance(15)) {
                const reference& r = kReferences[below(sizeof kReferences / sizeof kReferences[0])];
                written += r.written;
                decoded += r.decoded;
            } else {
                const std::string c = plain_char(in_attribute);
                written += c;
                decoded += c;
            }
        }
    }

private:
    std::mt19937 rng_;
};

}  // namespace xmltest

#endif
