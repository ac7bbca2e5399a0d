// The growing output of a rendering, shared by the XML renderer and the data
// tree's writer so that both write the very same bytes.
#ifndef QVSL_XML_WRITER_H
#define QVSL_XML_WRITER_H

#include <array>
#include <cstring>
#include <limits>

#include "qvsl_memory.h"
#include "qvsl_types.h"

namespace qvsl::xml {

// The bytes that are written as entities.
inline constexpr std::array<bool, 256> kMarkup = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {'<', '>', '&', '\'', '"'}) table[c] = true;
    return table;
}();

// The growing output of one render. Each piece first reserves its room, then
// copies without further checks. A failed allocation poisons the writer so
// that no shortened document is ever handed out.
class writer {
public:
    writer() = default;
    writer(const writer&) = delete;
    writer& operator=(const writer&) = delete;
    ~writer() { qvsl_memory_free(data_); }

    void append(const char* bytes, uint32_t count) {
        if (bytes == nullptr || count == 0 || !reserve(count)) return;
        put(bytes, count);
    }
    template <size_t N>
    void append(const char (&literal)[N]) {
        if (reserve(N - 1)) put(literal, N - 1);
    }

    // Escapes the five markup characters; runs of other bytes go out whole.
    void append_escaped(const char* text, uint32_t length) {
        if (!reserve(length)) return;
        const char* p = text;
        const char* const end = text + length;
        while (p < end) {
            const char* run = p;
            while (p < end && !kMarkup[static_cast<unsigned char>(*p)]) ++p;
            put(run, static_cast<uint32_t>(p - run));
            if (p == end) break;
            // The entity and, at worst, the unescaped rest.
            if (!reserve(static_cast<uint32_t>(end - p) - 1 + 6)) return;
            switch (*p++) {
                case '<': put("&lt;", 4); break;
                case '>': put("&gt;", 4); break;
                case '&': put("&amp;", 5); break;
                case '\'': put("&apos;", 6); break;
                default: put("&quot;", 6); break;
            }
        }
    }

    // A CDATA section. "]]>" inside the data would end it early, so the data
    // is split there across sections: "]]" closes one, ">" opens the next.
    void append_data(const uint8_t* data, uint32_t length) {
        const auto* p = reinterpret_cast<const char*>(data);
        const char* const end = p + length;
        append("<![CDATA[");
        for (const char* cut; (cut = find_cdata_end(p, end)) != nullptr; p = cut + 2) {
            append(p, static_cast<uint32_t>(cut + 2 - p));  // up to and including "]]"
            append("]]><![CDATA[");
        }
        append(p, static_cast<uint32_t>(end - p));
        append("]]>");
    }

    void indent(uint32_t depth) {
        static constexpr char kSpaces[] = "                                                                ";
        constexpr uint32_t kChunk = sizeof kSpaces - 1;
        for (uint64_t left = uint64_t{depth} * 2; left > 0;) {
            const uint32_t n = left < kChunk ? static_cast<uint32_t>(left) : kChunk;
            append(kSpaces, n);
            left -= n;
        }
    }

    // Finishes the document: one NUL, the block cut to size. Answers null
    // (and frees what was written) when any append failed.
    char* finish(uint32_t* out_length) {
        append("", 1);
        if (failed_) return nullptr;
        char* text = data_;
        if (length_ < capacity_) {
            // Shrinking cannot lose the text: on failure the larger block stays valid.
            if (auto* exact = static_cast<char*>(qvsl_memory_realloc(data_, length_))) text = exact;
        }
        data_ = nullptr;
        *out_length = length_ - 1;
        return text;
    }

private:
    // Room for `count` more bytes, growing when needed; false once failed.
    bool reserve(uint32_t count) {
        if (failed_) return false;
        return capacity_ - length_ >= count || grow(count);
    }

    void put(const char* bytes, uint32_t count) {
        std::memcpy(data_ + length_, bytes, count);
        length_ += count;
    }

    static const char* find_cdata_end(const char* p, const char* end) {
        while (end - p >= 3) {
            const auto* bracket = static_cast<const char*>(std::memchr(p, ']', static_cast<size_t>(end - p - 2)));
            if (bracket == nullptr) return nullptr;
            if (bracket[1] == ']' && bracket[2] == '>') return bracket;
            p = bracket + 1;
        }
        return nullptr;
    }

    // 1024 bytes first, then doubling until the bytes fit.
    bool grow(uint32_t count) {
        const uint64_t need = uint64_t{length_} + count;
        uint64_t capacity = capacity_ == 0 ? 1024 : capacity_;
        while (capacity < need) capacity *= 2;
        if (capacity > std::numeric_limits<uint32_t>::max()) {
            if (need > std::numeric_limits<uint32_t>::max()) return fail();
            capacity = std::numeric_limits<uint32_t>::max();
        }
        auto* data = static_cast<char*>(qvsl_memory_realloc(data_, static_cast<size_t>(capacity)));
        if (data == nullptr) return fail();
        data_ = data;
        capacity_ = static_cast<uint32_t>(capacity);
        return true;
    }

    bool fail() {
        failed_ = true;
        return false;
    }

    char* data_ = nullptr;
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    bool failed_ = false;
};

}  // namespace qvsl::xml

#endif
