/* Tag ids (Utility package, 15): one ASCII token that carries a decimal
 * identifier and its hexadecimal tag between random-looking filler fields,
 * "3KX3" followed by five fields, each preceded by a marker letter that gives
 * its length. And the split of disc-database identifiers "N+X+Y". Errors are
 * reported. */
#ifndef QVSL_TAGID_H
#define QVSL_TAGID_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

/* The longest id and tag whose length a marker can carry: a marker is the
 * code of its letter ("Z" for the id, "X" for the tag) minus the field's
 * length, and must stay above zero. */
#define QVSL_TAGID_MAX_ID_LENGTH 89
#define QVSL_TAGID_MAX_TAG_LENGTH 87

/* Builds the tag id of `id` (its decimal value seeds the fillers, so the same
 * id always gives the same fillers) and `tag` as a new string (free with
 * qvsl_string_free). 0x900F0007 when the Utility package is not initialized;
 * 0x900F0001 for a missing or empty id or tag, for one longer than the
 * maximum above, or a NULL out pointer; 0x900F0002 without memory. */
QVSL_MUST_USE qvsl_error_code qvsl_tagid_create(const char* id, const char* tag, char** out_tagid);

/* Recovers the id and the tag, each as a new string when its out pointer is
 * not NULL. The prefix "KX3" or the older "1Z1" (any case) is accepted; the
 * filler fields are not checked. 0x900F0001 for a missing or empty text;
 * 0x900F0009 for a text not of the form (shorter than 11 or longer than 255
 * bytes, a field that overruns the text, an empty id or tag, a tag that is
 * not all hex digits); 0x900F0002 without memory. Nothing is given out on
 * failure. */
QVSL_MUST_USE qvsl_error_code qvsl_tagid_parse(const char* tagid, char** out_id, char** out_tag);

/* Splits "N+X+Y": the decimal value of the leading digits, the text between
 * the first and the second "+", and everything after the second "+" (further
 * "+" included); each out pointer may be NULL. 0x900F0001 for a missing or
 * empty text, 0x900F0009 with fewer than two "+", 0x900F0002 without memory;
 * on failure every out value is reset (NULL texts, number 0). */
QVSL_MUST_USE
qvsl_error_code qvsl_tagid_split(const char* text, uint32_t* out_number, char** out_middle, char** out_last);

QVSDK_EXTERN_C_END

#endif
