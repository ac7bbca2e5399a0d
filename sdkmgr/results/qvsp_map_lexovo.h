/* Phonetic transcriptions of names and titles (module sdkmgr_impl_qvsp_lexovo):
 * the spoken-language table, the substitution tables that map X-SAMPA
 * transcriptions of one spoken language into another, the three-stage
 * selection that prepares an element's transcriptions for the wanted
 * language, the mapping markers, and the reads of the transcription keys.
 *
 * The functions work on a target: the element (NAME or TITLE node) and the
 * transcription language and spoken id of the result object reading it.
 * Mapped transcriptions and markers are written into the response tree under
 * the map's cache lock, so an element is prepared once per spoken language
 * however many objects read it. */
#ifndef QVSP_MAP_LEXOVO_H
#define QVSP_MAP_LEXOVO_H

#include "qvsp_map_common.h"

QVSDK_EXTERN_C_BEGIN

typedef struct qvsp_lexovo_target {
    hdo_node* node;                     /* the element */
    const char* transcription_language; /* such as "USA_eng"; "" or NULL when unset */
    const char* spoken_id;              /* such as "10048"; "" or NULL when unset */
} qvsp_lexovo_target;

/* A growable byte buffer of the substitution: text, capacity, position. */
typedef struct qvsp_lexovo_buffer {
    char* data;
    size_t capacity;
    size_t position;
} qvsp_lexovo_buffer;

/* Builds both maps (stops at the first failure and returns it); shutdown
 * deletes them. */
QVSL_MUST_USE qvsl_error_code _sdkmgr_lexovo_init(void);
void _sdkmgr_lexovo_shutdown(void);

/* The spoken id of a transcription-language code (static text). */
QVSL_MUST_USE qvsl_error_code _sdkmgr_lexovo_lang_id_get(const char* code, const char** out_id);
/* The rule text of "<from>_<to>"; not found for a pair without a text. */
QVSL_MUST_USE qvsl_error_code _sdkmgr_lexovo_map_table_get(const char* from_id, const char* to_id,
                                                           const char** out_rules);
/* The SPOKEN_ID attribute of the index-th (0-based) value the path matches. */
QVSL_MUST_USE qvsl_error_code _sdkmgr_lexovo_spoken_id_get(hdo_node* node, const char* path, hdo_node* variables,
                                                           uint32_t index, const char** out_id);

/* Replaces every occurrence of `search` in the source text by `replacement`,
 * left to right without overlap, into the destination (grown as needed). */
QVSL_MUST_USE qvsl_error_code _sdkmgr_lexovo_replace_all(qvsp_lexovo_buffer* source, qvsp_lexovo_buffer* destination,
                                                         const char* search, const char* replacement);
/* Applies the rule lines in order; the mapped text is freed with qvsl_memory_free. */
QVSL_MUST_USE qvsl_error_code _sdkmgr_lexovo_map_transcription(const char* rules, const char* transcription,
                                                               char** out_mapped);
/* Adds the mapped transcription as a TRANSCRIPTION value with its attributes. */
QVSL_MUST_USE qvsl_error_code _sdkmgr_lexovo_add_mapped(hdo_node* node, const char* transcription, uint8_t correct,
                                                        const char* wanted_id, const char* source_id,
                                                        const char* rules);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lexovo_map_nth(const qvsp_lexovo_target* target, const char* path,
                                                     uint32_t index, uint8_t correct, const char* source_id,
                                                     const char* wanted_id, const char* rules);
/* One pass of the selection. `stage`: in, the highest stage the pass may use
 * (0: all three); out, the stage that answered (0 for none). */
QVSL_MUST_USE qvsl_error_code _sdkmgr_lexovo_select(const qvsp_lexovo_target* target, uint8_t correct,
                                                    uint32_t* stage, uint32_t* out_count);

/* The marker of the target's spoken id, on the element or, with a key, on the
 * element's value of that name. */
QVSL_MUST_USE qvsl_error_code _sdkmgr_lexovo_mark_set(const qvsp_lexovo_target* target, const char* key,
                                                      uint8_t flag);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lexovo_mark_get(const qvsp_lexovo_target* target, const char* key,
                                                      uint8_t* out_flag);

/* Prepares the element's transcriptions for the target's spoken id once. */
QVSL_MUST_USE qvsl_error_code _sdkmgr_lexovo_count(const qvsp_lexovo_target* target, const char* key,
                                                   uint8_t* out_has_transcriptions);
/* The transcriptions of the wanted language (native and mapped, both
 * pronunciations), and the values of the transcription keys. Texts are
 * borrowed from the tree or static. */
QVSL_MUST_USE qvsl_error_code _sdkmgr_lexovo_count_matching(const qvsp_lexovo_target* target, uint32_t* out_count);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lexovo_get_value(const qvsp_lexovo_target* target, const char* key,
                                                       uint32_t ordinal, const char** out_text);

/* Test seam: sets the rule text of one of the listed pairs (0x90800003 for
 * a pair that is not listed), so that tests reach the mapping stages that the
 * carried texts leave dark. Nothing in the system calls it; it writes the
 * map unguarded, so only a test's set-up may, before any reads. */
QVSL_MUST_USE qvsl_error_code qvsp_lexovo_test_rules_set(const char* from_id, const char* to_id, const char* rules);

QVSDK_EXTERN_C_END

#ifdef __cplusplus
#include <span>

namespace qvsp::lexovo {

struct spoken_language {
    const char* code;
    const char* id;
};

// A substitution table key; `rules` is nullptr where the text is absent.
struct rule_table {
    const char* from;
    const char* to;
    const char* rules;
};

std::span<const spoken_language> spoken_languages();
std::span<const rule_table> rule_tables();

}  // namespace qvsp::lexovo
#endif

#endif
