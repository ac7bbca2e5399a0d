/*
 * Translates a list type, region and descriptor into a list name and back, and language codes into
 * ids and back, by linear search over constant tables. The rows and codes are written by hand; the
 * compiler derives from them the runs, entries and pairs that the lookups walk, and static_asserts
 * stop the build when their shape breaks. Row order is part of the data, since the first match
 * wins in both directions. Answers are pointers to static strings, so callers free nothing. The
 * language lookups need a nonzero qvsl_lists_init_count(); the name lookups do not consult it.
 */
#include "qvsl_lists_maps.h"

#include <array>
#include <string_view>

#include "qvsl_lists.h"
#include "qvsl_report.h"
#include "qvsl_string.h"

namespace qvsl::lists {
namespace {

constexpr char kModule[] = "qvsl_lists_maps";

// The package number sits in the bits above the low 16 and the code in the low ones: package 23 is
// 0x17, so this is 0x90170001, and the next two end in 0003 and 0007.
constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_LISTS, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNotFound = QVSL_MAKE_ERROR(QVSL_PKG_LISTS, QVSL_CODE_NOT_FOUND);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_LISTS, QVSL_CODE_NOT_INITIALIZED);

// On a row, none is a wildcard and not a missing value: row_key_matches lets it accept whatever
// the caller gives. The reverse lookup hands it out as a NULL key.
constexpr const char* kNone = nullptr;
constexpr char kUs[] = "list_region_us";
constexpr char kGlobal[] = "list_region_global";
constexpr char kJapan[] = "list_region_japan";
constexpr char kChina[] = "list_region_china";
constexpr char kTaiwan[] = "list_region_taiwan";
constexpr char kKorea[] = "list_region_korea";
constexpr char kEurope[] = "list_region_europe";

// The type key is repeated on each row so that the grouping can be computed: neighbouring rows
// with equal keys form one type. A new row therefore belongs next to the other rows of its type,
// placed by priority.
struct table_row {
    const char* type_key;
    name_row row;
};

// The list-name table: every row of every list type, the rows of one type
// together and in priority order, the types in the service's numbering (the
// number ahead of each type's first row).
constexpr table_row kRows[] = {
    /* 0 */ {"list_type_languages", {"LANGUAGES", kNone, kNone, "Languages"}},
    /* 1 */ {"list_type_genres", {"GENRES-US-DETAILED", kUs, "list_desc_detailed", "Genres_Music_Detailed"}},
    {"list_type_genres", {"GENRES-US-SIMPLIFIED", kUs, "list_desc_simplified", "Genres_Music_Simplified"}},
    {"list_type_genres", {"GENRES-GLOBAL-DETAILED", kGlobal, "list_desc_detailed", "Genres_Music_Detailed"}},
    {"list_type_genres", {"GENRES-GLOBAL-SIMPLIFIED", kGlobal, "list_desc_simplified", "Genres_Music_Simplified"}},
    {"list_type_genres", {"GENRES-JAPAN-DETAILED", kJapan, "list_desc_detailed", "Genres_Music_Detailed"}},
    {"list_type_genres", {"GENRES-JAPAN-SIMPLIFIED", kJapan, "list_desc_simplified", "Genres_Music_Simplified"}},
    {"list_type_genres", {"GENRES-CHINA-DETAILED", kChina, "list_desc_detailed", "Genres_Music_Detailed"}},
    {"list_type_genres", {"GENRES-CHINA-SIMPLIFIED", kChina, "list_desc_simplified", "Genres_Music_Simplified"}},
    {"list_type_genres", {"GENRES-TAIWAN-DETAILED", kTaiwan, "list_desc_detailed", "Genres_Music_Detailed"}},
    {"list_type_genres", {"GENRES-TAIWAN-SIMPLIFIED", kTaiwan, "list_desc_simplified", "Genres_Music_Simplified"}},
    {"list_type_genres", {"GENRES-KOREA-DETAILED", kKorea, "list_desc_detailed", "Genres_Music_Detailed"}},
    {"list_type_genres", {"GENRES-KOREA-SIMPLIFIED", kKorea, "list_desc_simplified", "Genres_Music_Simplified"}},
    {"list_type_genres", {"GENRES-EUROPE-DETAILED", kEurope, "list_desc_detailed", "Genres_Music_Detailed"}},
    {"list_type_genres", {"GENRES-EUROPE-SIMPLIFIED", kEurope, "list_desc_simplified", "Genres_Music_Simplified"}},
    {"list_type_genres", {"GENRES-JP-DEMO", kJapan, "list_desc_demo", "Genres_Music_Demo"}},
    {"list_type_genres", {"GENRES-DEFAULT-JP-DEVICE", kJapan, "list_desc_device", "Genres_Music_Device"}},
    {"list_type_genres", {"GENRES-GLOBAL-DETAILED", kNone, "list_desc_detailed", "Genres_Music_Detailed"}},
    {"list_type_genres", {"GENRES-GLOBAL-SIMPLIFIED", kNone, "list_desc_simplified", "Genres_Music_Simplified"}},
    {"list_type_genres", {"GENRES-V2-TO-V1", kNone, "list_desc_v2_v1", "Genres_Music_V2_V1_Map"}},
    {"list_type_genres", {"GENRES-V1-TO-V2", kNone, "list_desc_v1_v2", "Genres_Music_V1_V2_Map"}},
    {"list_type_genres", {"GENREMAPS", kNone, "list_desc_maps", "Genres_Music_Maps"}},
    {"list_type_genres", {"GENRES-DEFAULT-DEMO", kNone, "list_desc_demo", "Genres_Music_Demo"}},
    {"list_type_genres", {"GENRES-DEFAULT-MACRO", kNone, "list_desc_macro", "Genres_Music_Macro"}},
    {"list_type_genres", {"GENRES-DSKB1", kNone, "list_desc_dskb1", "Genres_Music_DSKB1"}},
    {"list_type_genres", {"GENRES-DEFAULT-DEVICE", kNone, "list_desc_device", "Genres_Music_Device"}},
    {"list_type_genres", {"GENRES-VORN-001-PC", kNone, "list_desc_vorn", "Genres_Music_Vorn"}},
    {"list_type_genres", {"GENRES-US-DETAILED", kUs, kNone, "Genres_Music_Detailed"}},
    {"list_type_genres", {"GENRES-GLOBAL-DETAILED", kGlobal, kNone, "Genres_Music_Detailed"}},
    {"list_type_genres", {"GENRES-JAPAN-DETAILED", kJapan, kNone, "Genres_Music_Detailed"}},
    {"list_type_genres", {"GENRES-CHINA-DETAILED", kChina, kNone, "Genres_Music_Detailed"}},
    {"list_type_genres", {"GENRES-TAIWAN-DETAILED", kTaiwan, kNone, "Genres_Music_Detailed"}},
    {"list_type_genres", {"GENRES-GLOBAL-DETAILED", kNone, kNone, "Genres_Music_Detailed"}},
    /* 2 */ {"list_type_regions", {"REGIONS", kNone, kNone, "Regions"}},
    /* 3 */ {"list_type_mediatypes", {"MEDIATYPES", kNone, kNone, "Media_Types"}},
    /* 4 */ {"list_type_roles", {"ROLES", kNone, kNone, "Roles"}},
    /* 5 */ {"list_type_objects", {"OBJECTS", kNone, kNone, "Objects"}},
    /* 6 */ {"list_type_client_messages", {"CLIENT_MESSAGES", kNone, kNone, "Client_Messages"}},
    /* 7 */ {"list_type_artist_types", {"ARTISTTYPES", kNone, "list_desc_legacy", "Artist_Types"}},
    {"list_type_artist_types", {"ARTISTTYPES-DEFAULT", kNone, kNone, "Artist_Types"}},
    /* 8 */ {"list_type_origins", {"ORIGINS-DEFAULT-MACRO", kNone, "list_desc_macro", "Origins"}},
    {"list_type_origins", {"ORIGINS", kNone, "list_desc_legacy", "Origins"}},
    {"list_type_origins", {"ORIGINS-DEFAULT", kNone, kNone, "Origins"}},
    /* 9 */ {"list_type_eras", {"ERAS-DEFAULT-MACRO", kNone, "list_desc_macro", "Eras"}},
    {"list_type_eras", {"ERAS", kNone, "list_desc_legacy", "Eras"}},
    {"list_type_eras", {"ERAS-DEFAULT", kNone, kNone, "Eras"}},
    /* 10 */ {"list_type_aspectratios", {"ASPECTRATIOS", kNone, kNone, "Aspect_Ratios"}},
    /* 11 */ {"list_type_ratings", {"RATINGS", kNone, kNone, "Ratings"}},
    /* 12 */ {"list_type_contributors", {"CONTRIBUTORS", kNone, kNone, "Contributors"}},
    /* 13 */ {"list_type_popularity", {"POPULARITY-PERCENTAGE-RANGES", kNone, kNone, "Popularity_Ranges"}},
    /* 14 */ {"list_type_descriptortypes", {"DESCRIPTORTYPES", kNone, kNone, "Descriptor_Types"}},
    /* 15 */ {"list_type_descriptors", {"DESCRIPTORS", kNone, kNone, "Descriptors"}},
    /* 16 */ {"list_type_audiences", {"AUDIENCES", kNone, kNone, "Audiences"}},
    /* 17 */ {"list_type_dvdaspectratios", {"DVDASPECTRATIOS", kNone, kNone, "DVD_Aspect_Ratios"}},
    /* 18 */ {"list_type_videotypes", {"VIDEOTYPES", kNone, kNone, "Production_Types"}},
    /* 19 */ {"list_type_media", {"MEDIUMS", kNone, kNone, "Mediums"}},
    /* 20 */ {"list_type_genres_video", {"GENRES-VIDEO-US-DETAILED", kUs, "list_desc_detailed", "Genres_Video_Detailed"}},
    {"list_type_genres_video", {"GENRES-VIDEO-US-DETAILED", kNone, "list_desc_detailed", "Genres_Video_Detailed"}},
    {"list_type_genres_video", {"GENRES-VIDEO-US-DETAILED", kUs, kNone, "Genres_Video_Detailed"}},
    {"list_type_genres_video", {"GENRES-VIDEO-US-DETAILED", kNone, kNone, "Genres_Video_Detailed"}},
    /* 21 */ {"list_type_videoregions", {"DVDREGIONS", kNone, kNone, "DVD_Regions"}},
    /* 22 */ {"list_type_ratingtypes", {"RATINGTYPES", kNone, kNone, "Rating_Types"}},
    /* 23 */ {"list_type_featuretypes", {"FEATURETYPES", kNone, kNone, "Feature_Types"}},
    /* 24 */ {"list_type_phonemeconversion", {"PHONEME-CONVERSION", kNone, kNone, "Phoneme_Conversions"}},
    /* 25 */ {"list_type_videoserialtypes", {"VIDEOSERIALTYPES", kNone, kNone, "Video_Serial_Types"}},
    /* 26 */ {"list_type_videocolortypes", {"VIDEOCOLORATIONTYPES", kNone, kNone, "Video_Colloration_Types"}},
    /* 27 */ {"list_type_videokindtypes", {"VIDEOKINDTYPES", kNone, kNone, "Video_Kind_Types"}},
    /* 28 */ {"list_type_videosoundtypes", {"VIDEOSOUNDTYPES", kNone, kNone, "Video_Sound_Types"}},
    /* 29 */ {"list_type_worktypes", {"WORKTYPES", kNone, kNone, "Work_Types"}},
    /* 30 */ {"list_type_contributorentitytypes", {"CONTRIBUTORENTITYTYPES", kNone, kNone, "Contributor_Entity_Types"}},
    /* 31 */ {"list_type_mediaspaces", {"MEDIASPACES", kNone, kNone, "Media_Spaces"}},
    /* 32 */ {"list_type_moods", {"MOODS-QV-DEFAULT", kNone, kNone, "Moods"}},
    /* 33 */ {"list_type_tempos", {"TEMPO-DEFAULT", kNone, kNone, "Tempos"}},
    /* 34 */ {"list_type_compform", {"COMPOSITION-FORM-DEFAULT-V2", kNone, kNone, "Composition_Forms"}},
    /* 35 */ {"list_type_compstyle", {"COMPOSITION-STYLE-DEFAULT-V2", kNone, kNone, "Composition_Styles"}},
    /* 36 */ {"list_type_instrumentation", {"INSTRUMENT-QV-DEFAULT", kNone, kNone, "Instrumentations"}},
    /* 37 */ {"list_type_videoaudience", {"VIDEOAUDIENCES", kNone, kNone, "Video Audience Types"}},
    /* 38 */ {"list_type_videomood", {"VIDEOMOODS", kNone, kNone, "Video Moods"}},
    /* 39 */ {"list_type_videostorytype", {"VIDEOSTORYTYPES", kNone, kNone, "Video Story Types"}},
    /* 40 */ {"list_type_videoreputation", {"VIDEOREPUTATIONS", kNone, kNone, "Video Reputation Types"}},
    /* 41 */ {"list_type_videoscenario", {"VIDEOSCENARIOS", kNone, kNone, "Video Scenarios"}},
    /* 42 */ {"list_type_videosettingenv", {"VIDEOSETTINGENVS", kNone, kNone, "Video Setting Environments"}},
    /* 43 */ {"list_type_videosettingperiod", {"VIDEOSETTINGPERIODS", kNone, kNone, "Video Setting Period"}},
    /* 44 */ {"list_type_videosource", {"VIDEOSOURCES", kNone, kNone, "Video Sources"}},
    /* 45 */ {"list_type_videostyle", {"VIDEOSTYLES", kNone, kNone, "Video Styles"}},
    /* 46 */ {"list_type_videotopic", {"VIDEOTOPICS", kNone, kNone, "Video Topics"}},
};

// The service's language codes; a code's id is its place in this list,
// counted from 1 ("eng" is "1", "qte" is "86").
constexpr const char* kLanguageCodes[] = {
    "eng", "afr", "alb", "ara", "arm", "ast", "aze", "baq", "ben", "bos",  //  1-10
    "bre", "bul", "qtb", "cat", "cpf", "scr", "cze", "dan", "dut", "qta",  // 11-20
    "epo", "est", "qtf", "per", "fin", "fre", "fry", "gla", "glg", "ger",  // 21-30
    "gre", "guj", "haw", "heb", "hin", "qtc", "hun", "ice", "ido", "ind",  // 31-40
    "ina", "gle", "ita", "jpn", "jav", "khm", "tlh", "kor", "kur", "lao",  // 41-50
    "lat", "lav", "lit", "may", "qtd", "mah", "nep", "nor", "oci", "pol",  // 51-60
    "por", "pan", "rum", "rus", "san", "scc", "sot", "slo", "slv", "sin",  // 61-70
    "spa", "swa", "swe", "tgl", "tam", "tha", "tur", "ukr", "urd", "uzb",  // 71-80
    "vie", "wel", "xho", "yid", "zul", "qte",                              // 81-86
};

// ---- Derived at compile time ------------------------------------------------

constexpr bool same_key(std::string_view a, std::string_view b) {
    // Besides being a quick rejection, the length test keeps b[i] in range below, as the loop is
    // bounded by a.size() alone.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Folds A to Z and leaves digits, '-' and '_' as they are. This is the compile-time
        // counterpart of the qvsl_string_icompare used by the run-time lookups, so the uniqueness
        // check below covers keys that differ just in case.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Counts the places where the type key changes from one row to the next, not the distinct keys. A
// type split into two separate groups would be counted twice; type_keys_unique rejects that case.
constexpr size_t count_types() {
    size_t types = 0;
    for (size_t i = 0; i < std::size(kRows); ++i) {
        if (i == 0 || !same_key(kRows[i].type_key, kRows[i - 1].type_key)) ++types;
    }
    return types;
}

constexpr size_t kTypeCount = count_types();
// Adding or removing a type means updating this number and the sum below, which makes an
// accidental edit to the table fail the build.
static_assert(kTypeCount == 47, "the table has 47 list types");
// The sum is 86: genres has 32 rows, artist types 2, origins 3, eras 3 and video genres 4. That it
// equals the number of language codes is a coincidence, and the two sizes must not be used for one
// another.
static_assert(std::size(kRows) == 42 + 32 + 2 + 3 + 3 + 4, "42 one-row types, 32 genre rows and 12 others");
// kLanguagePairs reads index 0 to 85 of the code list, so the list has to hold exactly as many
// codes as there are ids.
static_assert(std::size(kLanguageCodes) == 86, "the language map has 86 codes");

// Positions are row indexes that hold for kRows and kNameRows alike. Genres, for example, is first
// 1 and count 32, so the next type starts at row 33.
struct row_run {
    size_t first;
    size_t count;
};

// Where each type's rows start and how many there are; a type key that came
// back after another type would make its first rows shadow the later ones.
constexpr std::array<row_run, kTypeCount> kRuns = [] {
    std::array<row_run, kTypeCount> runs{};
    size_t type = 0;
    for (size_t i = 0; i < std::size(kRows); ++i) {
        // Uses the same test as count_types, so type ends at kTypeCount - 1 and never indexes past
        // the array.
        if (i > 0 && !same_key(kRows[i].type_key, kRows[i - 1].type_key)) ++type;
        // A count still at zero marks the first row of a run, the one moment when its start may be
        // recorded.
        if (runs[type].count == 0) runs[type].first = i;
        ++runs[type].count;
    }
    return runs;
}();

// Compares the first key of each run with that of each later run. find_type stops at the first
// entry with a matching key, so a second run of the same type would be unreachable for the forward
// lookup.
constexpr bool type_keys_unique() {
    for (size_t a = 0; a < kTypeCount; ++a) {
        for (size_t b = a + 1; b < kTypeCount; ++b) {
            if (same_key(kRows[kRuns[a].first].type_key, kRows[kRuns[b].first].type_key)) return false;
        }
    }
    return true;
}
static_assert(type_keys_unique(), "each list type has one run of rows");

// The rows again as name_row, in the same order, for the entries' spans.
constexpr std::array<name_row, std::size(kRows)> kNameRows = [] {
    std::array<name_row, std::size(kRows)> rows{};
    // Row i has to stay row i, because the indexes in kRuns were computed on kRows and are applied
    // to this array. The copy exists because a span of name_row needs those structs side by side,
    // without the type keys between them.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = kRows[i].row;
    return rows;
}();

// One entry per type, in table order, each with a span into kNameRows. The spans own nothing; they
// stay valid because kNameRows has static storage. The genres entry, for example, starts at
// kNameRows.data() + 1 and covers 32 rows.
constexpr std::array<name_entry, kTypeCount> kEntries = [] {
    std::array<name_entry, kTypeCount> entries{};
    for (size_t t = 0; t < kTypeCount; ++t) {
        entries[t] = {kRows[kRuns[t].first].type_key,
                      std::span<const name_row>(kNameRows.data() + kRuns[t].first, kRuns[t].count)};
    }
    return entries;
}();

// Ids are kept as literals so that a lookup can return a static pointer without formatting a
// number into a buffer that someone would have to own.
constexpr std::array<const char*, 86> kLanguageIds = {
    "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13", "14", "15", "16", "17",
    "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31", "32", "33", "34",
    "35", "36", "37", "38", "39", "40", "41", "42", "43", "44", "45", "46", "47", "48", "49", "50", "51",
    "52", "53", "54", "55", "56", "57", "58", "59", "60", "61", "62", "63", "64", "65", "66", "67", "68",
    "69", "70", "71", "72", "73", "74", "75", "76", "77", "78", "79", "80", "81", "82", "83", "84", "85",
    "86",
};

// Reads each literal back as a decimal number and compares it with its place plus one. At index
// 85, "86" gives 8, then 8 * 10 + 6 = 86, which equals 85 + 1. A skipped or swapped id would shift
// the codes against their numbers, so it fails the build instead.
constexpr bool ids_count_from_one() {
    for (size_t i = 0; i < kLanguageIds.size(); ++i) {
        size_t value = 0;
        for (const char* c = kLanguageIds[i]; *c != '\0'; ++c) value = value * 10 + static_cast<size_t>(*c - '0');
        if (value != i + 1) return false;
    }
    return true;
}
static_assert(ids_count_from_one());

// Pairs code and id purely by position. Inserting a code in the middle of the list would renumber
// all the codes after it, so a new one belongs at the end, together with its id and the new size.
constexpr std::array<language_pair, 86> kLanguagePairs = [] {
    std::array<language_pair, 86> pairs{};
    for (size_t i = 0; i < pairs.size(); ++i) pairs[i] = {kLanguageCodes[i], kLanguageIds[i]};
    return pairs;
}();

// ---- Lookups ----------------------------------------------------------------

bool equal_keys(const char* a, const char* b) { return qvsl_string_icompare(a, b) == 0; }

// A row's none matches anything; a given none matches only a row's none.
bool row_key_matches(const char* row_key, const char* given) {
    // The null tests come first so that equal_keys never sees a null pointer. With no region
    // given, a row for list_region_us is refused while a row without a region is accepted.
    return row_key == nullptr || (given != nullptr && equal_keys(row_key, given));
}

// Returns a pointer into the static table, or nullptr for an unknown type. The caller must already
// have ruled out a null key.
const name_entry* find_type(const char* type_key) {
    for (const name_entry& entry : kEntries) {
        if (equal_keys(entry.type_key, type_key)) return &entry;
    }
    return nullptr;
}

// Serves both directions in one pass: "eng" yields "1" and "1" yields "eng". Codes are letters and
// ids are digits, so no text can match both columns. The counterpart is written on success alone;
// on an error the caller's variable keeps its old value.
QVSL_MUST_USE qvsl_error_code language_lookup(const char* text, const char** out_counterpart) {
    // Tested before the arguments, so a call with a bad argument also reports "not initialized"
    // while the init count is zero.
    if (qvsl_lists_init_count() == 0) return QVSL_REPORT(kNotInitialized);
    if (text == nullptr || *text == '\0' || out_counterpart == nullptr) return QVSL_REPORT(kInvalidArg);
    for (const language_pair& pair : kLanguagePairs) {
        if (equal_keys(pair.code, text)) {
            *out_counterpart = pair.id;
            return QVSL_SUCCESS;
        }
        // Ids are digits, so their case never matters.
        if (qvsl_string_compare(pair.id, text) == 0) {
            *out_counterpart = pair.code;
            return QVSL_SUCCESS;
        }
    }
    return QVSL_REPORT(kNotFound);
}

}  // namespace

// Both views refer to constant arrays with static storage, so callers may keep them for the life
// of the program.
std::span<const name_entry> name_table() { return kEntries; }
std::span<const language_pair> language_pairs() { return kLanguagePairs; }

}  // namespace qvsl::lists

using namespace qvsl::lists;

// Finds the type, then takes its first row whose region and descriptor both accept the given keys.
// For genres, list_region_korea with list_desc_demo passes over the Japan demo row and gets
// GENRES-DEFAULT-DEMO, while list_region_europe without a descriptor falls through to the last
// row, GENRES-GLOBAL-DETAILED.
qvsl_error_code qvsl_lists_maps_name_get(const char* type_key, const char* region_key, const char* descriptor_key,
                                         const char** out_list_name) {
    if (type_key == nullptr || *type_key == '\0' || out_list_name == nullptr) return QVSL_REPORT(kInvalidArg);
    const name_entry* entry = find_type(type_key);
    if (entry == nullptr) return QVSL_REPORT(kNotFound);
    // Specific rows must come before general ones, as a row with neither region nor descriptor
    // accepts any request and hides what follows it. In genres, a descriptor match also outranks a
    // region match: list_region_us with list_desc_maps gives GENREMAPS, because that row stands
    // ahead of the US row without a descriptor.
    for (const name_row& row : entry->rows) {
        if (row_key_matches(row.region_key, region_key) && row_key_matches(row.descriptor_key, descriptor_key)) {
            *out_list_name = row.list_name;
            return QVSL_SUCCESS;
        }
    }
    // Each type in the table ends with a row that has neither region nor descriptor, so a known
    // type finds its answer above. This return covers a type added without such a row.
    return QVSL_REPORT(kNotFound);
}

// Not an exact inverse of the forward lookup, since one list name can stand on several rows and
// the first decides. Asking for genres with no region or descriptor gives GENRES-GLOBAL-DETAILED,
// but looking that name up here gives list_region_global and list_desc_detailed.
qvsl_error_code qvsl_lists_maps_info_get(const char* list_name, const char** out_type_key, const char** out_region_key,
                                         const char** out_descriptor_key, const char** out_descriptive_name) {
    if (list_name == nullptr || *list_name == '\0') return QVSL_REPORT(kInvalidArg);
    for (const name_entry& entry : kEntries) {
        for (const name_row& row : entry.rows) {
            if (!equal_keys(row.list_name, list_name)) continue;
            // Each output is optional, so a caller can ask for just one field, or pass none to
            // test whether a name exists. Nothing is written unless a row matches.
            if (out_type_key != nullptr) *out_type_key = entry.type_key;
            if (out_region_key != nullptr) *out_region_key = row.region_key;
            if (out_descriptor_key != nullptr) *out_descriptor_key = row.descriptor_key;
            if (out_descriptive_name != nullptr) *out_descriptive_name = row.descriptive_name;
            return QVSL_SUCCESS;
        }
    }
    return QVSL_REPORT(kNotFound);
}

// The text alone decides the direction, not the function called: given "1", this one also answers
// "eng". The same holds for qvsl_lists_maps_language_code_get, which shares the lookup.
qvsl_error_code qvsl_lists_maps_language_id_get(const char* code, const char** out_id) {
    return language_lookup(code, out_id);
}

qvsl_error_code qvsl_lists_maps_language_code_get(const char* id, const char** out_code) {
    return language_lookup(id, out_code);
}
