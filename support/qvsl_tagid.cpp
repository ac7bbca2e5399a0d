#include "qvsl_tagid.h"

#include <string_view>

#include "qvsl_lock.h"
#include "qvsl_memory.h"
#include "qvsl_random.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"
#include "qvsl_utils.h"

namespace {

constexpr char kModule[] = "qvsl_tagid";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_UTILITY, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_UTILITY, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_UTILITY, QVSL_CODE_NOT_INITIALIZED);
constexpr qvsl_error_code kInvalidFormat = QVSL_MAKE_ERROR(QVSL_PKG_UTILITY, QVSL_CODE_INVALID_FORMAT);

constexpr std::string_view kPrefix = "KX3";
constexpr std::string_view kOldPrefix = "1Z1";

// The marker letters of fields 1 to 5, and of the leading field of the old form.
constexpr char kMarkerFiller1 = 'P';
constexpr char kMarkerId = 'Z';
constexpr char kMarkerFiller3 = 'W';
constexpr char kMarkerTag = 'X';
constexpr char kMarkerFiller5 = 'Q';
constexpr char kMarkerOldLeading = 'Y';

constexpr size_t kBuildSize = 1024;      // the text is composed in a buffer of this size
constexpr size_t kMinimumLength = 11;
constexpr size_t kParseLimit = 255;      // longer texts are not tag ids

static_assert(QVSL_TAGID_MAX_ID_LENGTH < static_cast<unsigned char>(kMarkerId));
static_assert(QVSL_TAGID_MAX_TAG_LENGTH < static_cast<unsigned char>(kMarkerTag));
// Prefix, five markers, the longest id and tag and fillers of at most three
// digits: the composed text always fits, and always parses.
static_assert(1 + kPrefix.size() + 5 + QVSL_TAGID_MAX_ID_LENGTH + QVSL_TAGID_MAX_TAG_LENGTH + 3 * 3 < kParseLimit);

// Appends a field behind its marker: the letter's code minus the field's length.
class composer {
public:
    void put(char c) { text_[length_++] = c; }
    void put(std::string_view field) {
        for (char c : field) put(c);
    }
    void field(char letter, std::string_view content) {
        put(static_cast<char>(letter - static_cast<int>(content.size())));
        put(content);
    }
    void number_field(char letter, uint32_t value) {
        char digits[11];
        field(letter, qvsl_string_from_uint(value, digits, sizeof digits));
    }
    size_t length() const { return length_; }
    const char* finish() {
        text_[length_] = '\0';
        return text_;
    }

private:
    char text_[kBuildSize];
    size_t length_ = 0;
};

// A new string of exactly these bytes.
char* copy_bytes(std::string_view bytes) {
    auto* text = static_cast<char*>(qvsl_memory_alloc(bytes.size() + 1));
    if (text == nullptr) return nullptr;
    qvsl_memory_memcpy(text, bytes.data(), bytes.size());
    text[bytes.size()] = '\0';
    return text;
}

// Reads fields of a tag id from the front of `rest`. `budget` starts one
// above the bytes after the prefix; a field with its marker may be taken only
// while the budget exceeds them, so no field runs past the text.
class field_reader {
public:
    field_reader(std::string_view rest, size_t budget) : rest_(rest), budget_(budget) {}

    bool take(char letter, bool must_have_content, std::string_view* out) {
        if (rest_.empty()) return false;
        const int length = letter - static_cast<unsigned char>(rest_.front());
        if (length < 0 || (must_have_content && length == 0)) return false;
        const size_t need = static_cast<size_t>(length) + 1;
        if (budget_ <= need) return false;
        budget_ -= need;
        if (out != nullptr) *out = rest_.substr(1, static_cast<size_t>(length));
        rest_.remove_prefix(need);
        return true;
    }

private:
    std::string_view rest_;
    size_t budget_;
};

bool all_hex(std::string_view text) {
    for (char c : text)
        if (!qvsl_string_is_xdigit(c)) return false;
    return true;
}

// `text` is NUL-terminated behind its view.
bool prefix_is(std::string_view text, std::string_view prefix) {
    return qvsl_string_nicompare(text.data(), prefix.data(), prefix.size()) == 0;
}

}  // namespace

qvsl_error_code qvsl_tagid_create(const char* id, const char* tag, char** out_tagid) {
    if (qvsl_utils_init_count() == 0) return kNotInitialized;
    if (id == nullptr || tag == nullptr || out_tagid == nullptr || id[0] == '\0' || tag[0] == '\0')
        return QVSL_REPORT(kInvalidArg);
    const std::string_view id_text(id), tag_text(tag);
    if (id_text.size() > QVSL_TAGID_MAX_ID_LENGTH || tag_text.size() > QVSL_TAGID_MAX_TAG_LENGTH)
        return QVSL_REPORT(kInvalidArg, "id of %u and tag of %u bytes cannot be framed",
                           static_cast<uint32_t>(id_text.size()), static_cast<uint32_t>(tag_text.size()));

    // The fillers come from a generator seeded with the id's value: the same
    // id gives the same tag id every time.
    uint32_t draws[4];
    {
        qvsl::lock_guard guard(qvsl::utility_lock());
        uint32_t seed = qvsl_string_to_uint(id);
        for (uint32_t& draw : draws) draw = qvsl_random_rand(&seed);
    }

    composer text;
    text.put(static_cast<char>('0' + kPrefix.size()));
    text.put(kPrefix);
    const uint32_t filler1 = draws[0] % 111;
    text.number_field(kMarkerFiller1, filler1);
    text.field(kMarkerId, id_text);
    const uint32_t modulus3 = filler1 % 65 != 0 ? filler1 % 65 : 57;
    text.number_field(kMarkerFiller3, draws[1] % modulus3);
    text.field(kMarkerTag, tag_text);
    const uint32_t modulus5 = text.length() % 11 != 0 ? static_cast<uint32_t>(text.length() % 11) : 11;
    text.number_field(kMarkerFiller5, draws[3] % modulus5);  // the third draw is not used

    char* copy = qvsl_string_dup(text.finish());
    if (copy == nullptr) return QVSL_REPORT(kNoMemory);
    *out_tagid = copy;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_tagid_parse(const char* tagid, char** out_id, char** out_tag) {
    if (tagid == nullptr || tagid[0] == '\0') return QVSL_REPORT(kInvalidArg);
    const std::string_view text(tagid, qvsl_string_nsize(tagid, kParseLimit + 1) - 1);
    if (text.size() < kMinimumLength || tagid[text.size()] != '\0')
        return QVSL_REPORT(kInvalidFormat, "tag id of wrong length");

    const int prefix_length = text[0] - '0';
    const std::string_view after_digit = text.substr(1);
    if (prefix_length != static_cast<int>(kPrefix.size())) return QVSL_REPORT(kInvalidFormat, "bad prefix");
    const bool old_form = prefix_is(after_digit, kOldPrefix);
    if (!old_form && !prefix_is(after_digit, kPrefix)) return QVSL_REPORT(kInvalidFormat, "bad prefix");

    field_reader fields(after_digit.substr(kPrefix.size()), text.size() - kPrefix.size());
    std::string_view id, tag;
    const bool framed = (!old_form || fields.take(kMarkerOldLeading, false, nullptr)) &&
                        fields.take(kMarkerFiller1, false, nullptr) && fields.take(kMarkerId, true, &id) &&
                        fields.take(kMarkerFiller3, false, nullptr) && fields.take(kMarkerTag, true, &tag);
    if (!framed || !all_hex(tag)) return QVSL_REPORT(kInvalidFormat, "not a tag id");
    // Field 5 and anything after it are not read.

    char* id_copy = nullptr;
    char* tag_copy = nullptr;
    if ((out_id != nullptr && (id_copy = copy_bytes(id)) == nullptr) ||
        (out_tag != nullptr && (tag_copy = copy_bytes(tag)) == nullptr)) {
        qvsl_string_free(id_copy);
        return QVSL_REPORT(kNoMemory);
    }
    if (out_id != nullptr) *out_id = id_copy;
    if (out_tag != nullptr) *out_tag = tag_copy;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_tagid_split(const char* text, uint32_t* out_number, char** out_middle, char** out_last) {
    const auto fail = [&](qvsl_error_code code) {
        if (out_number != nullptr) *out_number = 0;
        if (out_middle != nullptr) *out_middle = nullptr;
        if (out_last != nullptr) *out_last = nullptr;
        return QVSL_REPORT(code);
    };
    if (text == nullptr || text[0] == '\0') return fail(kInvalidArg);
    const std::string_view whole(text);
    const size_t first = whole.find('+');
    const size_t second = first == std::string_view::npos ? first : whole.find('+', first + 1);
    if (second == std::string_view::npos) return fail(kInvalidFormat);

    char* middle = nullptr;
    char* last = nullptr;
    if ((out_middle != nullptr && (middle = copy_bytes(whole.substr(first + 1, second - first - 1))) == nullptr) ||
        (out_last != nullptr && (last = copy_bytes(whole.substr(second + 1))) == nullptr)) {
        qvsl_string_free(middle);
        return fail(kNoMemory);
    }
    if (out_number != nullptr) *out_number = qvsl_string_to_uint(text);
    if (out_middle != nullptr) *out_middle = middle;
    if (out_last != nullptr) *out_last = last;
    return QVSL_SUCCESS;
}
