// Documents in the service's own vocabulary, shared by the XML and path
// benchmarks: a ~50 KB album response and a list document of ~2 MB (or of a
// given number of items).
#ifndef QVSDK_BENCH_XML_DOCUMENTS_H
#define QVSDK_BENCH_XML_DOCUMENTS_H

#include <cstdint>
#include <random>
#include <string>

namespace qvsdk_bench {

// Source of random but repeatable content: the generator is the only state, so the same seed and
// the same calls give the same text within one build. Adding or reordering a call changes what
// follows it.
class document_writer {
public:
    explicit document_writer(uint32_t seed) : rng_(seed) {}

    // The length lies between min and max, both included: for word(3, 9), below(7) gives 0 to 6,
    // so 3 to 9 letters. min must be at least 1, because the first letter is then made a capital.
    std::string word(int min, int max) {
        static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz";
        std::string w;
        for (int n = below(max - min + 1) + min; n > 0; --n) w += kLetters[below(26)];
        w[0] = static_cast<char>(w[0] - 'a' + 'A');
        return w;
    }
    // The first word is written without a condition, so a count below 1 still gives one word.
    std::string words(int count) {
        std::string s = word(3, 9);
        for (int i = 1; i < count; ++i) s += " " + word(2, 9);
        return s;
    }
    // Gives 0 to max - 1 without padding. max passes through an int, so it has to fit one and be
    // at least 1.
    std::string number(uint32_t max) { return std::to_string(below(static_cast<int>(max))); }
    std::string id() { return number(90000000) + "-" + std::to_string(rng_() % 0xFFFFFFFFu); }
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }

private:
    std::mt19937 rng_;
};

// The text goes in as it is, so a caller has to escape markup characters beforehand.
inline std::string element(const std::string& name, const std::string& text) { return "<" + name + ">" + text + "</" + name + ">"; }

inline std::string album_response() {
    document_writer w(1);
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n<RESPONSES>\n<RESPONSE IDENT=\"1\" CODE=\"10000\">\n";
    // The size is tested only between albums, so the last one is always finished and the document
    // ends somewhat above 50,000 bytes.
    for (int album = 1; doc.size() < 50000; ++album) {
        doc += "<ALBUM ORD=\"" + std::to_string(album) + "\">\n";
        doc += element("QVSP_ID", w.id()) + "\n" + element("QVSP_TAG", w.id()) + "\n";
        doc += "<TITLE LANG=\"eng\">" + w.words(3) + "</TITLE>\n";
        doc += "<ARTIST><NAME>" + w.words(2) + " &amp; " + w.words(2) + "</NAME><ORIGIN ID=\"" + w.number(30000) +
               "\" LEVEL=\"2\">" + w.words(1) + "</ORIGIN></ARTIST>\n";
        doc += element("DATE", "19" + w.number(100)) + "\n";
        doc += "<GENRE ORD=\"1\" ID=\"" + w.number(40000) + "\">" + w.words(2) + "</GENRE>\n";
        doc += "<URL TYPE=\"COVERART\" SIZE=\"LARGE\">http://cds.example.net/content?id=" + w.id() +
               "&amp;class=cover</URL>\n";
        // Between 10 and 17 tracks, drawn once so that TRACK_COUNT agrees with the loop below.
        const int tracks = 10 + w.below(8);
        doc += element("TRACK_COUNT", std::to_string(tracks)) + "\n";
        for (int t = 1; t <= tracks; ++t) {
            doc += "<TRACK ORD=\"" + std::to_string(t) + "\">" + element("TRACK_NUM", std::to_string(t)) +
                   element("QVSP_ID", w.id()) + element("QVSP_TAG", w.id()) + element("TITLE", w.words(4)) +
                   element("DURATION", w.number(400000)) + "</TRACK>\n";
        }
        doc += "</ALBUM>\n";
    }
    doc += "</RESPONSE>\n</RESPONSES>\n";
    return doc;
}

// At least `min_bytes` long and at least `min_items` ITEMs.
inline std::string list_document(size_t min_bytes = 2000000, int min_items = 0) {
    document_writer w(2);
    std::string doc =
        "<RESPONSES><RESPONSE IDENT=\"1\" CODE=\"10000\"><LIST NAME=\"GENRES-US-DETAILED\" LANG=\"eng\">"
        "<REV><LEVEL>3</LEVEL><TAG>" + w.id() + "</TAG></REV>\n";
    // Goes on until both minimums are met. With min_bytes 0 and min_items 5 it writes items 1 to 5
    // and stops at 6.
    for (int item = 1; doc.size() < min_bytes || item <= min_items; ++item) {
        // The numeric fields follow from the item number: item 41 gets ORD 2, SYSTEM_LEVEL 3,
        // PARENT_ID 1 and the CHILD_IDs 123 and 124.
        doc += "  <ITEM ID=\"" + std::to_string(item) + "\">\n    " + element("MASTER_ID", std::to_string(item)) +
               "\n    " + element("ORD", std::to_string(item % 40 + 1)) + "\n    " +
               element("SYSTEM_LEVEL", std::to_string(item % 3 + 1)) + "\n    " + element("DISPLAY", w.words(2)) +
               "\n    " + element("PARENT_ID", std::to_string(item / 40)) + "\n    " +
               element("CHILD_ID", std::to_string(item * 3)) + element("CHILD_ID", std::to_string(item * 3 + 1)) +
               "\n    " + element("DESC", w.words(6)) + "\n  </ITEM>\n";
    }
    doc += "</LIST></RESPONSE></RESPONSES>";
    return doc;
}

}  // namespace qvsdk_bench

#endif
