/*
 * Rewrites phonetic transcriptions in a response tree from one spoken language into another and
 * answers reads of them. Two string maps, filled at init and held in atomics, give the spoken id
 * of a language code and the rule text of a language pair. The counting entry takes the cache lock
 * and looks for a marker on the element; without one it runs the selection for correct
 * pronunciations, then for mispronunciations. The selection finds source transcriptions, applies
 * the rules through two swapped buffers and adds the results to the tree. Reads map nothing
 * themselves, so the counting entry has to run before them.
 */
#include "qvsp_map_lexovo.h"

#include <atomic>
#include <cstring>
#include <string_view>
#include <utility>

#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_stringmap.h"

namespace {

constexpr char kModule[] = "sdkmgr_impl_qvsp_lexovo";

// Finds transcriptions already in the wanted language. Values added by mapping match it too, since
// they carry the wanted id. Stage three uses the same path with the fallback's id in SPOKEN_ID.
constexpr char kStageOnePath[] = "$TRANSCRIPTION[@SPOKEN_ID=%SPOKEN_ID][@MISPRONUNCIATION=%MISPRONUNCIATION]";
// Native transcriptions whatever their spoken id. Mapped values are written with FOREIGN_LANG "Y",
// so they are not taken as sources here.
constexpr char kStageTwoPath[] = "$TRANSCRIPTION[@FOREIGN_LANG=\"N\"][@MISPRONUNCIATION=%MISPRONUNCIATION]";
// The variable SPOKEN_LANG is bound to a spoken id, not to a language code. As the path does not
// test MISPRONUNCIATION, both pronunciations share one run of ordinals.
constexpr char kReadPath[] = "$TRANSCRIPTION[@SPOKEN_ID=%SPOKEN_LANG]";
constexpr char kFallbackSource[] = "10048";  // US English
// Two five-digit ids joined by "_".
constexpr size_t kRuleKeyMax = 11;

// Both pointers stay null until init has built everything; a null map makes the lookups answer
// QVSP_MAP_ERROR_NOT_INITIALIZED.
constinit std::atomic<qvsl_stringmap*> g_spoken{nullptr};
constinit std::atomic<qvsl_stringmap*> g_rules{nullptr};

bool empty(const char* text) { return text == nullptr || *text == '\0'; }

using qvsp::map::owned_text;

// The two buffers of a mapping, freed at the end of the scope.
struct two_buffers {
    qvsp_lexovo_buffer first{}, second{};
    // Growing a buffer updates its data pointer in place, so this frees the block in use at the
    // end, whichever of the two holds the final text.
    ~two_buffers() {
        (void)qvsl_memory_free(first.data);  // our own block: nothing to act on
        (void)qvsl_memory_free(second.data);  // our own block: nothing to act on
    }
};

// Builds "<from>_<to>" in the caller's array. Two five-digit ids such as 10048 give 5 + 1 + 5 = 11
// characters, which just fits; the twelfth byte is for the terminator.
qvsl_error_code rule_key(const char* from, const char* to, char (&key)[kRuleKeyMax + 1]) {
    const size_t from_length = std::strlen(from), to_length = std::strlen(to);
    // A longer pair cannot be a key: refuse it rather than cut it into another one.
    if (from_length + 1 + to_length > kRuleKeyMax) return QVSP_MAP_WARNING_NOT_FOUND;
    std::memcpy(key, from, from_length);
    key[from_length] = '_';
    std::memcpy(key + from_length + 1, to, to_length + 1);
    return QVSL_SUCCESS;
}

// Grows the destination so that `needed` more bytes and a terminator fit.
qvsl_error_code reserve(qvsp_lexovo_buffer* buffer, size_t needed) {
    // The test leaves one byte more than `needed` and the terminator ask for. With an empty
    // replacement `needed` is 0, yet the caller may still copy one plain byte, and that spare byte
    // is where it goes.
    if (buffer->capacity > buffer->position + needed + 1) return QVSL_SUCCESS;
    // Doubling keeps reallocations rare; the next line covers a replacement longer than that. With
    // capacity 11, position 8 and 2 bytes needed, 11 > 11 fails and the buffer grows to 22.
    size_t capacity = buffer->capacity * 2;
    if (capacity < buffer->position + needed + 2) capacity = buffer->position + needed + 2;
    // On failure the buffer keeps its old pointer and capacity, so its owner still has the right
    // block to free.
    char* grown = static_cast<char*>(qvsl_memory_realloc(buffer->data, capacity));
    if (grown == nullptr) return QVSP_MAP_ERROR_NO_MEMORY;
    std::memset(grown + buffer->capacity, 0, capacity - buffer->capacity);
    buffer->data = grown;
    buffer->capacity = capacity;
    return QVSL_SUCCESS;
}

bool has_spoken_id(const qvsp_lexovo_target* target) { return !empty(target->spoken_id); }

// Turns a not-found code into a count of 0, so that the selection can go on to its next stage;
// other errors are returned and leave the output untouched.
qvsl_error_code count_path(hdo_node* node, const char* path, hdo_node* variables, uint32_t* out_count) {
    uint32_t count = 0;
    const qvsl_error_code code = qvsl_hdo_qpath_count(node, path, variables, &count);
    if (code != QVSL_SUCCESS && !qvsp::map::is_not_found(code)) return code;
    *out_count = code == QVSL_SUCCESS ? count : 0;
    return QVSL_SUCCESS;
}

// Maps every one of `count` source transcriptions matched by the path; stops
// at the first failure.
qvsl_error_code map_all(const qvsp_lexovo_target* target, const char* path, uint32_t count, uint8_t correct,
                        const char* source, const char* rules) {
    // The indexes hold while values are being added, because the new ones do not match the path
    // walked: on stage two they have FOREIGN_LANG "Y", on stage three they carry the wanted id and
    // not the source's.
    for (uint32_t i = 0; i < count; ++i) {
        if (const qvsl_error_code code =
                _sdkmgr_lexovo_map_nth(target, path, i, correct, source, target->spoken_id, rules))
            return code;
    }
    return QVSL_SUCCESS;
}

// The node that carries the marker: the element, or its value named by the key.
qvsl_error_code marker_value(const qvsp_lexovo_target* target, const char* key, bool create, hdo_value** out_value) {
    // With `create` false a missing value is reported as it is, so reading a marker adds nothing
    // to the tree. On success the caller has to release the value.
    qvsl_error_code code = qvsl_hdo_value_get(target->node, key, 0, out_value);
    if (code == QVSL_SUCCESS || !create || !qvsp::map::is_not_found(code)) return code;
    return qvsl_hdo_value_add_empty(target->node, key, QVSL_HDO_FLAG_REPLACE, out_value);
}

}  // namespace

extern "C" {

// Carries one `code` through all the steps: after a failure the loops break at once and the later
// steps are skipped, down to the shared clean-up. A call after a successful one returns early and
// keeps the maps.
qvsl_error_code _sdkmgr_lexovo_init(void) {
    if (g_spoken.load() != nullptr) return QVSL_SUCCESS;
    qvsl_stringmap* spoken = nullptr;
    qvsl_stringmap* rules = nullptr;
    qvsl_error_code code = qvsl_stringmap_create(&spoken, 16, QVSL_HASHTABLE_CASE_SENSITIVE);
    for (const auto& row : qvsp::lexovo::spoken_languages()) {
        if (code != QVSL_SUCCESS) break;
        code = qvsl_stringmap_set(spoken, row.code, row.id);
    }
    if (code == QVSL_SUCCESS) code = qvsl_stringmap_create(&rules, 64, QVSL_HASHTABLE_CASE_SENSITIVE);
    for (const auto& row : qvsp::lexovo::rule_tables()) {
        if (code != QVSL_SUCCESS) break;
        if (row.rules == nullptr) continue;  // absent text: the pair is skipped
        char key[kRuleKeyMax + 1];
        // A listed pair too long for a key fails the whole init, unlike a pair without a text,
        // which is passed over.
        code = rule_key(row.from, row.to, key);
        if (code == QVSL_SUCCESS) code = qvsl_stringmap_set(rules, key, row.rules);
    }
    if (code == QVSL_SUCCESS) code = qvsp_map_cache_lock_create();
    if (code != QVSL_SUCCESS) {
        (void)qvsl_stringmap_delete(spoken);  // nothing kept of a failed build
        (void)qvsl_stringmap_delete(rules);  // nothing kept of a failed build
        return QVSL_REPORT(code);
    }
    // Published last, when both maps and the cache lock exist, so a failed build leaves the
    // globals null and init can be tried again.
    g_spoken.store(spoken);
    g_rules.store(rules);
    return QVSL_SUCCESS;
}

// Call it once no lookup or mapping is running: lookups work on a bare pointer to the map and do
// not keep it alive. Afterwards they answer "not initialized" until init runs again.
void _sdkmgr_lexovo_shutdown(void) {
    (void)qvsl_stringmap_delete(g_spoken.exchange(nullptr));  // at teardown: nothing to act on
    (void)qvsl_stringmap_delete(g_rules.exchange(nullptr));  // at teardown: nothing to act on
    qvsp_map_cache_lock_delete();
}

qvsl_error_code _sdkmgr_lexovo_lang_id_get(const char* code, const char** out_id) {
    if (out_id == nullptr || code == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    qvsl_stringmap* map = g_spoken.load();
    if (map == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_NOT_INITIALIZED);
    return qvsl_stringmap_get(map, code, out_id);
}

qvsl_error_code _sdkmgr_lexovo_map_table_get(const char* from_id, const char* to_id, const char** out_rules) {
    if (from_id == nullptr || to_id == nullptr || out_rules == nullptr)
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    qvsl_stringmap* map = g_rules.load();
    if (map == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_NOT_INITIALIZED);
    char key[kRuleKeyMax + 1];
    // A pair too long to be a key gets the not-found warning without a report, because for the
    // selection a missing rule text is an ordinary outcome.
    if (const qvsl_error_code code = rule_key(from_id, to_id, key)) return code;
    return qvsl_stringmap_get(map, key, out_rules);
}

qvsl_error_code qvsp_lexovo_test_rules_set(const char* from_id, const char* to_id, const char* rules) {
    if (from_id == nullptr || to_id == nullptr || empty(rules)) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    qvsl_stringmap* map = g_rules.load();
    if (map == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_NOT_INITIALIZED);
    // Looks through the static table and not the map, so pairs that init passed over for want of a
    // text can be set too.
    bool listed = false;
    for (const auto& row : qvsp::lexovo::rule_tables())
        listed = listed || (std::strcmp(row.from, from_id) == 0 && std::strcmp(row.to, to_id) == 0);
    if (!listed) return QVSL_REPORT(QVSP_MAP_ERROR_NOT_FOUND);
    char key[kRuleKeyMax + 1];
    if (const qvsl_error_code code = rule_key(from_id, to_id, key)) return code;
    return qvsl_stringmap_set(map, key, rules);
}

// The id is borrowed from the tree and must not be freed. The selection uses this to learn which
// language its stage-two sources are in.
qvsl_error_code _sdkmgr_lexovo_spoken_id_get(hdo_node* node, const char* path, hdo_node* variables, uint32_t index,
                                             const char** out_id) {
    if (node == nullptr || path == nullptr || out_id == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    hdo_value* value = nullptr;
    qvsl_error_code code = qvsl_hdo_qpath_get_value(node, path, variables, index, &value);
    if (code != QVSL_SUCCESS) return code;
    // The text stays with the value's record, which the tree keeps.
    code = qvsl_hdo_value_attribute_get(value, "SPOKEN_ID", out_id);
    (void)qvsl_hdo_value_release(value);  // our own handle: nothing to act on
    return code;
}

// Makes a single pass and does not look again at text it has just written. Replacing "aa" by "b"
// in "aaa" gives "ba": the first two bytes match, the last one is copied. Both positions are reset
// first, so the buffers can change roles between calls. An empty search is refused, since it would
// match without moving forward.
qvsl_error_code _sdkmgr_lexovo_replace_all(qvsp_lexovo_buffer* source, qvsp_lexovo_buffer* destination,
                                           const char* search, const char* replacement) {
    if (source == nullptr || destination == nullptr || source->data == nullptr || destination->data == nullptr ||
        search == nullptr || replacement == nullptr || *search == '\0')
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    source->position = 0;
    destination->position = 0;
    std::memset(destination->data, 0, destination->capacity);
    const size_t search_length = std::strlen(search), replacement_length = std::strlen(replacement);
    const size_t end = std::strlen(source->data);
    while (source->position < end) {
        // Done on each turn before either branch writes, as the destination may outgrow the
        // source. It may move the destination's block, so no pointer into it is kept across the
        // call.
        if (const qvsl_error_code code = reserve(destination, replacement_length)) return QVSL_REPORT(code);
        const char* at = source->data + source->position;
        // The length test comes first and keeps memcmp from reading beyond the source text when
        // fewer bytes than the search are left.
        if (end - source->position >= search_length && std::memcmp(at, search, search_length) == 0) {
            std::memcpy(destination->data + destination->position, replacement, replacement_length);
            destination->position += replacement_length;
            source->position += search_length;
        } else {
            destination->data[destination->position++] = *at;
            ++source->position;
        }
    }
    destination->data[destination->position] = '\0';
    return QVSL_SUCCESS;
}

// Each rule is "<search> TAB <replacement>" and works on the result of the one before, so their
// order matters: "a" to "b" followed by "b" to "c" turns "ab" into "bb" and then "cc". Empty rules
// give an unchanged copy. The output is set on success alone.
qvsl_error_code _sdkmgr_lexovo_map_transcription(const char* rules, const char* transcription, char** out_mapped) {
    if (rules == nullptr || transcription == nullptr || out_mapped == nullptr)
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    const size_t length = std::strlen(transcription);
    const size_t rules_length = std::strlen(rules);
    owned_text lines;
    two_buffers buffers;
    // A private copy of the rules, because the loop cuts it into strings by writing zeros over
    // TABs and newlines, while the original belongs to the shared map.
    lines.text = static_cast<char*>(qvsl_memory_alloc(rules_length + 1));
    for (qvsp_lexovo_buffer* buffer : {&buffers.first, &buffers.second}) {
        // Room for the text to double before the first reallocation: 5 characters get 11 bytes. An
        // empty transcription still gets one byte for its terminator.
        buffer->capacity = 2 * length + 1;
        buffer->data = static_cast<char*>(qvsl_memory_alloc(buffer->capacity));
        if (buffer->data != nullptr) std::memset(buffer->data, 0, buffer->capacity);
    }
    if (lines.text == nullptr || buffers.first.data == nullptr || buffers.second.data == nullptr)
        return QVSL_REPORT(QVSP_MAP_ERROR_NO_MEMORY);
    std::memcpy(lines.text, rules, rules_length + 1);
    // Copies no terminator; the zero fill above supplies it, as the capacity is at least one byte
    // more than the length.
    std::memcpy(buffers.first.data, transcription, length);
    qvsp_lexovo_buffer* current = &buffers.first;
    qvsp_lexovo_buffer* other = &buffers.second;
    char* line = lines.text;
    while (*line != '\0') {
        char* tab = std::strchr(line, '\t');
        if (tab == nullptr) break;  // a line without a TAB ends the rules
        *tab = '\0';
        char* replacement = tab + 1;
        char* next = std::strchr(replacement, '\n');
        if (next != nullptr) *next = '\0';
        // A rule with an empty search is passed over, because the replacement step would refuse it
        // and end the whole mapping.
        if (*line != '\0') {
            if (const qvsl_error_code code = _sdkmgr_lexovo_replace_all(current, other, line, replacement))
                return code;
            // The output becomes the input of the next rule. Just the pointers change places, so
            // `current` is the latest text whenever the loop ends.
            std::swap(current, other);
        }
        if (next == nullptr) break;
        line = next + 1;
    }
    // Copied to a block of its own size, since both working buffers are freed on return.
    const size_t mapped_length = std::strlen(current->data);
    char* mapped = static_cast<char*>(qvsl_memory_alloc(mapped_length + 1));
    if (mapped == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_NO_MEMORY);
    std::memcpy(mapped, current->data, mapped_length + 1);
    *out_mapped = mapped;
    return QVSL_SUCCESS;
}

// `node` gains one new value; the source transcription stays as it was. The mapped text is freed
// at the end of the scope, after the tree has been given it.
qvsl_error_code _sdkmgr_lexovo_add_mapped(hdo_node* node, const char* transcription, uint8_t correct,
                                          const char* wanted_id, const char* source_id, const char* rules) {
    if (node == nullptr || empty(transcription) || empty(wanted_id) || empty(source_id) || empty(rules))
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    owned_text mapped;
    qvsl_error_code code = _sdkmgr_lexovo_map_transcription(rules, transcription, &mapped.text);
    if (code != QVSL_SUCCESS) return code;
    hdo_value* value = nullptr;
    code = qvsl_hdo_value_add_text(node, "TRANSCRIPTION", mapped.text, 0, &value);
    if (code != QVSL_SUCCESS) return code;
    // These attributes steer later calls: SPOKEN_ID lets stage one and the reads find the value,
    // FOREIGN_LANG "Y" keeps it from serving as a stage-two source, and MAPPED_FROM tells it from
    // a native one. `correct` is the opposite of MISPRONUNCIATION, so 1 is written as "N".
    const char* const attributes[][2] = {
        {"MAPPED_FROM", source_id}, {"ALPHABET", "X-SAMPA"}, {"FOREIGN_LANG", "Y"},
        {"MISPRONUNCIATION", correct ? "N" : "Y"}, {"SPOKEN_ID", wanted_id},
    };
    for (const auto& attribute : attributes) {
        if (code != QVSL_SUCCESS) break;
        code = qvsl_hdo_value_attribute_set(value, attribute[0], attribute[1]);
    }
    (void)qvsl_hdo_value_release(value);  // our own handle: nothing to act on
    return code;
}

// Binds the path's variables afresh with the source's id, since the caller's own set may hold the
// wanted id. The stage-two path has no SPOKEN_ID variable and is not affected by that one.
qvsl_error_code _sdkmgr_lexovo_map_nth(const qvsp_lexovo_target* target, const char* path, uint32_t index,
                                       uint8_t correct, const char* source_id, const char* wanted_id,
                                       const char* rules) {
    if (target == nullptr || target->node == nullptr || path == nullptr)
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    qvsp::map::variables variables;
    qvsl_error_code code = variables.set("MISPRONUNCIATION", correct ? "N" : "Y");
    if (code == QVSL_SUCCESS) code = variables.set("SPOKEN_ID", source_id);
    if (code != QVSL_SUCCESS) return code;
    const char* text = nullptr;
    code = qvsl_hdo_qpath_get_text(target->node, path, variables.node(), index, &text);
    if (code != QVSL_SUCCESS) return code;
    // Nothing to map, and no error: add_mapped would refuse an empty text and so stop the values
    // after it.
    if (empty(text)) return QVSL_SUCCESS;
    QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_DEBUG,
             correct ? "Mapping correct pronunciation transcription from %s to %s [%s]"
                     : "Mapping mispronunciation transcription from %s to %s [%s]",
             source_id, wanted_id, text);
    return _sdkmgr_lexovo_add_mapped(target->node, text, correct, wanted_id, source_id, rules);
}

// Tries three sources in turn: transcriptions already in the wanted language, native ones with
// rules for the pair, and those of the fallback language. The first that answers ends the search.
// On stages two and three the count is that of the sources matched, including any with an empty
// text, for which no value is added.
qvsl_error_code _sdkmgr_lexovo_select(const qvsp_lexovo_target* target, uint8_t correct, uint32_t* stage,
                                      uint32_t* out_count) {
    if (target == nullptr || target->node == nullptr || out_count == nullptr || stage == nullptr)
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    if (!has_spoken_id(target)) {
        QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_WARNING,
                 "Need to specify transcription language before asking for a transcription count.");
        return QVSP_MAP_WARNING_NO_TRANSCRIPTION_LANG;
    }
    // Zero and values above 3 both mean all stages. A caller passing back the stage of an earlier
    // pass keeps this one from reaching further: 2 rules out the fallback language.
    const uint32_t limit = (*stage == 0 || *stage > 3) ? 3 : *stage;
    qvsp::map::variables variables;
    qvsl_error_code code = variables.set("MISPRONUNCIATION", correct ? "N" : "Y");
    if (code == QVSL_SUCCESS) code = variables.set("SPOKEN_ID", target->spoken_id);
    if (code != QVSL_SUCCESS) return code;

    uint32_t count = 0, reached = 0;
    if ((code = count_path(target->node, kStageOnePath, variables.node(), &count))) return code;
    if (count > 0) reached = 1;

    if (reached == 0 && limit >= 2) {
        if ((code = count_path(target->node, kStageTwoPath, variables.node(), &count))) return code;
        const char* source = nullptr;
        const char* rules = nullptr;
        // The first match's SPOKEN_ID picks the rules for the whole group. If the id or the rules
        // are missing, the stage does not answer; that failure is not kept in `code`, so stage
        // three still gets its turn.
        if (count > 0 &&
            _sdkmgr_lexovo_spoken_id_get(target->node, kStageTwoPath, variables.node(), 0, &source) ==
                QVSL_SUCCESS &&
            !empty(source) && _sdkmgr_lexovo_map_table_get(source, target->spoken_id, &rules) == QVSL_SUCCESS &&
            !empty(rules)) {
            // Set before mapping, so that a failure there does not lead on to stage three and a
            // second set of mapped values.
            reached = 2;
            code = map_all(target, kStageTwoPath, count, correct, source, rules);
        }
    }
    if (reached == 0 && limit >= 3) {
        // With the fallback's id bound, the stage-one path now counts sources and no longer
        // results. If the fallback is itself the wanted language, stage one has already found this
        // empty.
        if (code == QVSL_SUCCESS) code = variables.set("SPOKEN_ID", kFallbackSource);
        if (code == QVSL_SUCCESS) code = count_path(target->node, kStageOnePath, variables.node(), &count);
        if (code != QVSL_SUCCESS) return code;
        const char* rules = nullptr;
        if (count > 0 && _sdkmgr_lexovo_map_table_get(kFallbackSource, target->spoken_id, &rules) == QVSL_SUCCESS &&
            !empty(rules)) {
            reached = 3;
            // map_nth binds SPOKEN_ID to the source itself.
            code = map_all(target, kStageOnePath, count, correct, kFallbackSource, rules);
        }
    }
    // A not-found code from the mapping does not undo the stage's answer; other errors return
    // before the outputs are written.
    if (code != QVSL_SUCCESS && !qvsp::map::is_not_found(code)) return code;
    *out_count = reached == 0 ? 0 : count;
    *stage = reached;
    return QVSL_SUCCESS;
}

// The marker is an attribute named by the spoken id itself, such as 10048="Y", so one element can
// hold markers for several languages. "Y" means transcriptions were found, "N" that the search
// found none; no marker means the search is still to be done.
qvsl_error_code _sdkmgr_lexovo_mark_set(const qvsp_lexovo_target* target, const char* key, uint8_t flag) {
    if (target == nullptr || target->node == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    if (!has_spoken_id(target)) return QVSP_MAP_WARNING_NO_TRANSCRIPTION_LANG;
    const char* text = flag ? "Y" : "N";
    if (key == nullptr) return qvsl_hdo_attribute_set(target->node, target->spoken_id, text);
    hdo_value* value = nullptr;
    qvsl_error_code code = marker_value(target, key, true, &value);
    if (code != QVSL_SUCCESS) return code;
    code = qvsl_hdo_value_attribute_set(value, target->spoken_id, text);
    (void)qvsl_hdo_value_release(value);  // our own handle: nothing to act on
    return code;
}

qvsl_error_code _sdkmgr_lexovo_mark_get(const qvsp_lexovo_target* target, const char* key, uint8_t* out_flag) {
    if (target == nullptr || target->node == nullptr || out_flag == nullptr)
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    if (!has_spoken_id(target)) return QVSP_MAP_WARNING_NO_TRANSCRIPTION_LANG;
    const char* text = nullptr;
    qvsl_error_code code;
    if (key == nullptr) {
        code = qvsl_hdo_attribute_get(target->node, target->spoken_id, &text);
    } else {
        hdo_value* value = nullptr;
        // Looks without creating: a value missing under the key means that the element is not
        // marked yet.
        code = marker_value(target, key, false, &value);
        if (code != QVSL_SUCCESS) return code;
        code = qvsl_hdo_value_attribute_get(value, target->spoken_id, &text);
        (void)qvsl_hdo_value_release(value);  // our own handle: nothing to act on
    }
    if (code != QVSL_SUCCESS) return code;
    *out_flag = qvsl_string_to_bool(text) ? 1 : 0;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_lexovo_count(const qvsp_lexovo_target* target, const char* key,
                                     uint8_t* out_has_transcriptions) {
    if (target == nullptr || target->node == nullptr || out_has_transcriptions == nullptr)
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    // Marker test, mapping and marking are one step, so that an element is
    // mapped once however many objects read it at a time.
    qvsp::map::cache_guard guard;
    uint8_t flag = 0;
    // Any failure here, a missing marker above all, leads on to the preparation below. A marker of
    // 0 is an answer as well and saves a new search.
    if (_sdkmgr_lexovo_mark_get(target, key, &flag) == QVSL_SUCCESS) {
        *out_has_transcriptions = flag;
        return QVSL_SUCCESS;
    }
    uint32_t all = 0;
    qvsl_error_code code = qvsl_hdo_value_count(target->node, "TRANSCRIPTION", &all);
    if ((code != QVSL_SUCCESS && qvsp::map::is_not_found(code)) || (code == QVSL_SUCCESS && all == 0)) {
        *out_has_transcriptions = 0;
        // Without a spoken id there is no name for a marker, so the answer is given unmarked and
        // not turned into a warning.
        return has_spoken_id(target) ? _sdkmgr_lexovo_mark_set(target, key, 0) : QVSL_SUCCESS;
    }
    if (code != QVSL_SUCCESS) return code;
    uint32_t stage = 0, count = 0;
    code = _sdkmgr_lexovo_select(target, 1, &stage, &count);
    if (code == QVSL_SUCCESS && count > 0) {
        *out_has_transcriptions = 1;
        uint32_t mispronunciations = 0;
        // `stage` still holds the stage that answered for correct pronunciations and now limits
        // this pass. After stage 1, mispronunciations are looked for in the wanted language alone
        // and none are mapped. Their number does not alter the answer.
        code = _sdkmgr_lexovo_select(target, 0, &stage, &mispronunciations);
        if (code != QVSL_SUCCESS) return code;
        // Marked after both passes, because a marker makes later calls skip the mapping
        // altogether.
        return _sdkmgr_lexovo_mark_set(target, key, 1);
    }
    if (code == QVSL_SUCCESS || qvsp::map::is_not_found(code)) {
        *out_has_transcriptions = 0;
        return _sdkmgr_lexovo_mark_set(target, key, 0);
    }
    return code;
}

// Counts what is in the tree and maps nothing, so mapped values are included once
// _sdkmgr_lexovo_count has run for this target.
qvsl_error_code _sdkmgr_lexovo_count_matching(const qvsp_lexovo_target* target, uint32_t* out_count) {
    if (target == nullptr || target->node == nullptr || out_count == nullptr)
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    // The code's own text says it; only the selection writes a line.
    if (!has_spoken_id(target)) return QVSP_MAP_WARNING_NO_TRANSCRIPTION_LANG;
    qvsp::map::variables variables;
    qvsl_error_code code = variables.set("SPOKEN_ID", target->spoken_id);
    // The selection binds "Y" or "N" here; the star lets both pronunciations through the same
    // path.
    if (code == QVSL_SUCCESS) code = variables.set("MISPRONUNCIATION", "*");
    if (code != QVSL_SUCCESS) return code;
    return count_path(target->node, kStageOnePath, variables.node(), out_count);
}

// `ordinal` starts at 1 and the path's index at 0; an ordinal of 0 is refused because subtracting
// 1 would wrap around.
qvsl_error_code _sdkmgr_lexovo_get_value(const qvsp_lexovo_target* target, const char* key, uint32_t ordinal,
                                         const char** out_text) {
    if (target == nullptr || target->node == nullptr || key == nullptr || out_text == nullptr || ordinal == 0)
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    // The code's own text says it; only the selection writes a line.
    if (!has_spoken_id(target)) return QVSP_MAP_WARNING_NO_TRANSCRIPTION_LANG;
    qvsp::map::variables variables;
    if (const qvsl_error_code code = variables.set("SPOKEN_LANG", target->spoken_id)) return code;
    hdo_value* value = nullptr;
    qvsl_error_code code = qvsl_hdo_qpath_get_value(target->node, kReadPath, variables.node(), ordinal - 1, &value);
    // The several not-found codes become one, so callers can end a walk over the ordinals on a
    // single code.
    if (code != QVSL_SUCCESS) return qvsp::map::is_not_found(code) ? QVSP_MAP_WARNING_NOT_FOUND : code;
    auto attribute = [&](const char* name) -> const char* {
        const char* text = nullptr;
        return qvsl_hdo_value_attribute_get(value, name, &text) == QVSL_SUCCESS ? text : nullptr;
    };
    const auto truth = [](bool yes) { return yes ? "TRUE" : "FALSE"; };
    const std::string_view which = key;
    const char* text = nullptr;
    if (which == "qvsdk_val_transcription") {
        code = qvsl_hdo_value_get_text(value, &text);
    } else if (which == "qvsdk_val_is_origin_lang") {
        // The attribute says foreign and the key asks for origin, hence the negation: a mapped
        // value, written with "Y", gives "FALSE".
        text = truth(!qvsl_string_to_bool(attribute("FOREIGN_LANG")));
    } else if (which == "qvsdk_val_is_mispronunciation") {
        text = truth(qvsl_string_to_bool(attribute("MISPRONUNCIATION")));
    } else if (which == "qvsdk_val_is_mapped") {
        text = truth(!empty(attribute("MAPPED_FROM")));
    } else if (which == "qvsdk_val_mapped_from") {
        text = attribute("MAPPED_FROM");
    } else if (which == "qvsdk_val_alphabet") {
        text = attribute("ALPHABET");
    } else if (which == "qvsdk_val_transcription_lang") {
        // Taken from the target and not from the value, so this text lasts as long as the target's
        // own string.
        text = empty(target->transcription_language) ? nullptr : target->transcription_language;
    } else if (which == "qvsdk_val_transcription_lang!qvsp") {
        text = attribute("SPOKEN_ID");
    } else {
        code = QVSP_MAP_ERROR_UNSUPPORTED;
    }
    (void)qvsl_hdo_value_release(value);  // our own handle; the texts stay with the tree
    if (code != QVSL_SUCCESS) return code;
    // Tells a known key without a value from an unknown key, which has set
    // QVSP_MAP_ERROR_UNSUPPORTED above.
    if (text == nullptr) return QVSP_MAP_WARNING_NOT_FOUND;
    *out_text = text;
    return QVSL_SUCCESS;
}

}  // extern "C"
