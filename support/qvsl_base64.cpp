/*
 * Turns bytes into base64 text and back, using tables built at compile time. Encoding reserves a
 * bound, writes whole groups of three bytes, then the one or two left over. Decoding looks up each
 * character in a table that also marks blanks, padding and invalid bytes, with a fast path for
 * unbroken runs of four. Results are new blocks from qvsl_memory_alloc that the caller gives back
 * through qvsl_base64_free, and the out parameters are written only on success.
 */
#include "qvsl_base64.h"

#include <array>
#include <bit>
#include <cstring>

#include "qvsl_memory.h"
#include "qvsl_report.h"

namespace {

constexpr char kModule[] = "qvsl_base64";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_UTILITY, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_UTILITY, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kInvalidFormat = QVSL_MAKE_ERROR(QVSL_PKG_UTILITY, QVSL_CODE_INVALID_FORMAT);

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Entries of the accepting table that are not 6-bit values. All have bit 7
// set, so one test tells a run of plain characters from anything else.
constexpr uint8_t kInvalid = 0xFF;
constexpr uint8_t kSkip = 0xFE;  // bytes 0x00-0x20
constexpr uint8_t kPad = 0xFD;   // "="

using accept_table = std::array<uint8_t, 256>;

// Starts with everything invalid and then opens what is accepted. "+" and "-" both become 62, "/"
// and "_" both 63, so one text may mix the two alphabets.
constexpr accept_table make_accept_table() {
    accept_table table{};
    for (auto& entry : table) entry = kInvalid;
    for (int c = 0x00; c <= 0x20; ++c) table[static_cast<size_t>(c)] = kSkip;
    for (uint8_t v = 0; v < 64; ++v) table[static_cast<unsigned char>(kAlphabet[v])] = v;
    table['-'] = 62;  // the URL-safe alphabet
    table['_'] = 63;
    table['='] = kPad;
    return table;
}

constexpr accept_table kAccept = make_accept_table();

// Every pair of 6-bit values as its two characters: one load per 12 bits.
using pair_table = std::array<uint16_t, 4096>;

// "A" and "B" give 0x4241 on a little-endian machine, which lies in memory as 0x41, 0x42.
constexpr uint16_t pack_pair(char first, char second) {
    // The bytes are stored as they appear in memory, first character first.
    if constexpr (std::endian::native == std::endian::little)
        return static_cast<uint16_t>(static_cast<uint8_t>(first) | static_cast<uint8_t>(second) << 8);
    else
        return static_cast<uint16_t>(static_cast<uint8_t>(first) << 8 | static_cast<uint8_t>(second));
}

// The upper six bits choose the first character: entry 0x4D6 is 19 and 22, so "TW".
constexpr pair_table make_pair_table() {
    pair_table table{};
    for (size_t v = 0; v < table.size(); ++v) table[v] = pack_pair(kAlphabet[v >> 6], kAlphabet[v & 63]);
    return table;
}

constexpr pair_table kPairs = make_pair_table();

// A terminator in first place ends the test before the second character is read. Anything after
// the second is ignored.
bool valid_pair(const char* replacement) { return replacement[0] != '\0' && replacement[1] != '\0'; }

// Characters for the complete groups of 3 bytes; answers the end of the text.
char* encode_groups_standard(const uint8_t* in, size_t groups, char* out) {
    for (; groups > 0; --groups, in += 3, out += 4) {
        // "Man" is 0x4D616E: the upper 12 bits, 0x4D6, give "TW" and the lower, 0x16E, give "Fu".
        const uint32_t v = static_cast<uint32_t>(in[0]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[2];
        const uint16_t hi = kPairs[v >> 12];
        const uint16_t lo = kPairs[v & 0xFFF];
        // memcpy, because the text position need not be aligned for a 16-bit store.
        std::memcpy(out, &hi, 2);
        std::memcpy(out + 2, &lo, 2);
    }
    return out;
}

// kPairs is fixed to the standard alphabet, so a replaced one goes character by character.
char* encode_groups(const char* alphabet, const uint8_t* in, size_t groups, char* out) {
    for (; groups > 0; --groups, in += 3, out += 4) {
        const uint32_t v = static_cast<uint32_t>(in[0]) << 16 | static_cast<uint32_t>(in[1]) << 8 | in[2];
        out[0] = alphabet[v >> 18];
        out[1] = alphabet[(v >> 12) & 63];
        out[2] = alphabet[(v >> 6) & 63];
        out[3] = alphabet[v & 63];
    }
    return out;
}

// Decodes into `out`, which holds at least (length * 3) / 4 bytes; answers
// the number of bytes written, or false for invalid input.
bool decode_into(const accept_table& table, const uint8_t* in, size_t length, uint8_t* out, size_t* out_count) {
    uint8_t* o = out;
    size_t pos = 0;
    uint32_t bits = 0;   // the 6-bit values of the current group
    unsigned group = 0;  // characters in the current group
    while (pos < length) {
        if (group == 0) {
            // Plain runs of four characters, the usual case, in one step each.
            while (length - pos >= 4) {
                const uint32_t a = table[in[pos]], b = table[in[pos + 1]];
                const uint32_t c = table[in[pos + 2]], d = table[in[pos + 3]];
                // Leaves pos where it was, so these four characters are taken one at a time below,
                // where blanks, "=" and invalid bytes are told apart.
                if (((a | b | c | d) & 0x80) != 0) break;
                const uint32_t v = a << 18 | b << 12 | c << 6 | d;
                o[0] = static_cast<uint8_t>(v >> 16);
                o[1] = static_cast<uint8_t>(v >> 8);
                o[2] = static_cast<uint8_t>(v);
                o += 3;
                pos += 4;
            }
            // Without this the next lookup would read past the end.
            if (pos == length) break;
        }
        const uint8_t value = table[in[pos++]];
        if (value < 64) {
            // A short group leaves its spare low bits to be shifted away at the end: "TWE="
            // collects 0x13584, and its shifts by 10 and 2 give 0x4D and 0x61.
            bits = bits << 6 | value;
            if (++group == 4) {
                o[0] = static_cast<uint8_t>(bits >> 16);
                o[1] = static_cast<uint8_t>(bits >> 8);
                o[2] = static_cast<uint8_t>(bits);
                o += 3;
                // Back at a group's start, the fast run is tried again, so a line break costs only
                // the characters around it.
                group = 0;
                bits = 0;
            }
        } else if (value == kSkip) {
            // The group is kept, so blanks may stand inside it.
            continue;
        } else if (value == kPad) {
            // One character holds only six bits, less than a byte, so "=" cannot close such a
            // group.
            if (group < 2) return false;
            break;  // the data end here; nothing after "=" is read
        } else {
            return false;
        }
    }
    // A short last group, closed by "=" or by the end of the text: 2 or 3
    // characters carry 1 or 2 bytes. A single character carries none.
    if (group == 2) {
        *o++ = static_cast<uint8_t>(bits >> 4);
    } else if (group == 3) {
        *o++ = static_cast<uint8_t>(bits >> 10);
        *o++ = static_cast<uint8_t>(bits >> 2);
    }
    *out_count = static_cast<size_t>(o - out);
    return true;
}

}  // namespace

// Gives an upper bound, not the exact length: 3 bytes answer 6, though their text has 4
// characters. Adding 8 before dividing covers the padding, as 1 byte gives 12 / 3 = 4.
qvsl_error_code qvsl_base64_encoded_size(uint32_t size, uint32_t* out_size, uint8_t terminator) {
    if (out_size == nullptr) return QVSL_REPORT(kInvalidArg);
    // Computed wide: for sizes above about 3 GB the bound leaves 32 bits.
    const uint64_t bound = (static_cast<uint64_t>(size) * 4 + 8) / 3 + (terminator ? 1 : 0);
    if (bound > UINT32_MAX) return QVSL_REPORT(kInvalidArg, "base64 of %u bytes is too long", size);
    *out_size = static_cast<uint32_t>(bound);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_base64_decoded_size(uint32_t length, uint32_t* out_size, uint8_t terminator) {
    if (out_size == nullptr) return QVSL_REPORT(kInvalidArg);
    uint64_t bound = static_cast<uint64_t>(length) * 3 / 4;
    // Keeps the size above 0 for a single character, so the decoder does not ask for an empty
    // block.
    if (bound == 0) bound = 1;
    *out_size = static_cast<uint32_t>(bound + (terminator ? 1 : 0));  // below 2^32 for any length
    return QVSL_SUCCESS;
}

// *out_length counts the terminator when one is asked for. A pad of 0 leaves out the "=" signs,
// and replacement gives the characters for 62 and 63.
qvsl_error_code qvsl_base64_encode(const void* data, uint32_t size, char** out_text, uint32_t* out_length,
                                   uint8_t terminator, uint8_t pad, const char* replacement) {
    if (data == nullptr || size == 0 || out_text == nullptr || out_length == nullptr) return QVSL_REPORT(kInvalidArg);
    if (replacement != nullptr && !valid_pair(replacement)) return QVSL_REPORT(kInvalidArg);

    uint32_t capacity = 0;
    if (const qvsl_error_code code = qvsl_base64_encoded_size(size, &capacity, terminator)) return code;
    auto* text = static_cast<char*>(qvsl_memory_alloc(capacity));
    if (text == nullptr) return QVSL_REPORT(kNoMemory);

    char alphabet[64];
    if (replacement != nullptr) {
        std::memcpy(alphabet, kAlphabet, sizeof alphabet);
        alphabet[62] = replacement[0];
        alphabet[63] = replacement[1];
    }
    const char* letters = replacement != nullptr ? alphabet : kAlphabet;

    const auto* in = static_cast<const uint8_t*>(data);
    const size_t groups = size / 3;
    char* out = replacement != nullptr ? encode_groups(alphabet, in, groups, text)
                                       : encode_groups_standard(in, groups, text);
    in += groups * 3;
    // The missing low bits are filled with zeros: 0x4D becomes 19 and 16, "TQ==", and 0x4D 0x61
    // becomes 19, 22 and 4, "TWE=".
    switch (size % 3) {
        case 1:
            *out++ = letters[in[0] >> 2];
            *out++ = letters[(in[0] & 0x03) << 4];
            if (pad) {
                *out++ = '=';
                *out++ = '=';
            }
            break;
        case 2:
            *out++ = letters[in[0] >> 2];
            *out++ = letters[(in[0] & 0x03) << 4 | in[1] >> 4];
            *out++ = letters[(in[1] & 0x0F) << 2];
            if (pad) *out++ = '=';
            break;
        default: break;
    }
    if (terminator) *out++ = '\0';
    *out_text = text;
    *out_length = static_cast<uint32_t>(out - text);
    return QVSL_SUCCESS;
}

// *out_size counts the terminator when one is asked for. Text of blanks alone succeeds with no
// data bytes.
qvsl_error_code qvsl_base64_decode(const char* text, uint32_t length, uint8_t** out_data, uint32_t* out_size,
                                   uint8_t terminator, const char* replacement) {
    if (text == nullptr || length == 0 || out_data == nullptr || out_size == nullptr) return QVSL_REPORT(kInvalidArg);

    accept_table local;
    const accept_table* table = &kAccept;
    if (replacement != nullptr) {
        if (!valid_pair(replacement)) return QVSL_REPORT(kInvalidArg);
        const uint8_t first = kAccept[static_cast<unsigned char>(replacement[0])];
        const uint8_t second = kAccept[static_cast<unsigned char>(replacement[1])];
        // A replacement may already have its value, or be no 6-bit character at all. "A" is
        // refused, since it would then mean two values, and so is "_" in first place, because it
        // already means 63.
        const auto usable = [](uint8_t entry, uint8_t value) { return entry == value || entry >= 64; };
        if (!usable(first, 62) || !usable(second, 63)) return QVSL_REPORT(kInvalidArg);
        local = kAccept;
        // Only bytes that are otherwise invalid take the new values: blanks
        // are still skipped and "=" still ends the data.
        if (first == kInvalid) local[static_cast<unsigned char>(replacement[0])] = 62;
        if (second == kInvalid) local[static_cast<unsigned char>(replacement[1])] = 63;
        table = &local;
    }

    uint32_t capacity = 0;
    if (const qvsl_error_code code = qvsl_base64_decoded_size(length, &capacity, terminator)) return code;
    auto* data = static_cast<uint8_t*>(qvsl_memory_alloc(capacity));
    if (data == nullptr) return QVSL_REPORT(kNoMemory);

    size_t count = 0;
    if (!decode_into(*table, reinterpret_cast<const uint8_t*>(text), length, data, &count)) {
        // The out parameters are not yet set, so nobody else could free the block.
        qvsl_memory_free(data);
        return QVSL_REPORT(kInvalidFormat);
    }
    // The capacity was asked for with the terminator, so this byte has its place even after a full
    // decode.
    if (terminator) data[count++] = 0;
    *out_data = data;
    *out_size = static_cast<uint32_t>(count);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_base64_encode_standard(const void* data, uint32_t size, char** out_text,
                                            uint32_t* out_length, uint8_t terminator) {
    return qvsl_base64_encode(data, size, out_text, out_length, terminator, 1, nullptr);
}

qvsl_error_code qvsl_base64_decode_standard(const char* text, uint32_t length, uint8_t** out_data,
                                            uint32_t* out_size, uint8_t terminator) {
    return qvsl_base64_decode(text, length, out_data, out_size, terminator, nullptr);
}

// Takes the blocks of both encode and decode, as they come from the same allocator.
qvsl_error_code qvsl_base64_free(void* block) { return qvsl_memory_free(block); }
