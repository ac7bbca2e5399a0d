// Rendering result objects to XML by the render table: for each context,
// which value keys and child contexts become which elements and attributes,
// under which render flags.
#ifndef SDKMGR_MDO_RENDER_H
#define SDKMGR_MDO_RENDER_H

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_types.h"
#include "qvsl_xml.h"

QVSDK_EXTERN_C_BEGIN

// One row of a field table (or of the context table, whose rows use only
// key, element and the nested table).
struct sdkmgr_render_field {
    const char* key;      // value or child-context key, the literal text (kind 7), or NULL (kind 4)
    const char* element;  // element or attribute name
    uint32_t kind;        // SDKMGR_RENDER_KIND_*
    uint32_t flags;       // 0: always; else only when the render flags share a bit
    uint32_t mode;        // SDKMGR_RENDER_MODE_*, for kinds 1, 2, 5, 6 and 11
    const sdkmgr_render_field* nested;
    uint32_t nested_count;
};

enum {
    SDKMGR_RENDER_KIND_CONTEXT = 0,           // a context row
    SDKMGR_RENDER_KIND_VALUE = 1,             // an element per value, nested attribute rows on it
    SDKMGR_RENDER_KIND_CHILD = 2,             // an element per child object, filled from the child
    SDKMGR_RENDER_KIND_ATTRIBUTE = 3,         // the key's value at the current ordinal
    SDKMGR_RENDER_KIND_GROUP = 4,             // one element filled from the same object
    SDKMGR_RENDER_KIND_VALUE_GROUP = 5,       // an element per value, filled at that value's ordinal
    SDKMGR_RENDER_KIND_CHILD_GROUP = 6,       // an element per child, filled from the parent at its ordinal
    SDKMGR_RENDER_KIND_LITERAL = 7,           // the key text itself as the attribute's value
    SDKMGR_RENDER_KIND_PRIMARY = 8,           // "Y" at ordinal 1, else "N"
    SDKMGR_RENDER_KIND_BOOLEAN = 9,           // "Y" or "N" by the value's truth, nothing without one
    SDKMGR_RENDER_KIND_INVERTED_BOOLEAN = 10, // as 9, "Y" and "N" exchanged
    SDKMGR_RENDER_KIND_YES_NO = 11            // an element per value, text "Y" or "N"
};

enum {
    SDKMGR_RENDER_MODE_ONE = 1,        // the one at the current ordinal
    SDKMGR_RENDER_MODE_FIRST_TWO = 2,  // and the next while the one rendered is below 2; with ORD
    SDKMGR_RENDER_MODE_ALL_ORD = 3,    // all from the current ordinal on, with ORD
    SDKMGR_RENDER_MODE_ALL = 4         // all from the current ordinal on
};

#define SDKMGR_RENDER_NO_EXTRA_PAIRS 0x10000000u

// Renders the object by the context row whose key matches the name without
// regard to ASCII case (0x9080000B when none does). The text is freed with
// qvsl_string_free. The caller holds the object's lock.
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_render_context(const char* context, sdkmgr_mdo* mdo, uint32_t flags,
                                                         uint32_t ordinal, char** out_xml);
// Renders one given row: an element named by it, filled from its nested table.
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_render_element(const sdkmgr_render_field* row, sdkmgr_mdo* mdo,
                                                         uint32_t flags, uint32_t ordinal, char** out_xml);
// One pass over a field table, filling the element.
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_render_fields(sdkmgr_mdo* mdo, uint32_t flags, uint32_t ordinal,
                                                        const sdkmgr_render_field* table, uint32_t count,
                                                        qvsl_xml_element* element);
// One attribute (kinds 3 and 7 to 10) on the element.
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_render_value(uint32_t kind, const char* key, uint32_t ordinal,
                                                       sdkmgr_mdo* mdo, qvsl_xml_element* element,
                                                       const char* name);
// Appends the element to the parent, or frees it when it is empty; rows of
// modes 2 and 3 give it the attribute ORD. The element is the call's in every
// case, also when it is refused.
QVSL_MUST_USE qvsl_error_code _sdkmgr_mdo_render_attach(qvsl_xml_element* element, qvsl_xml_element* parent,
                                                        const sdkmgr_render_field* row, uint32_t ordinal);
// No text, no children, no attributes; a NULL element is empty.
uint8_t _sdkmgr_mdo_render_is_empty(const qvsl_xml_element* element);

// The render table: its 31 context rows.
const sdkmgr_render_field* _sdkmgr_render_table(uint32_t* out_count);

QVSDK_EXTERN_C_END

#ifdef __cplusplus
#include <span>

namespace sdkmgr::render {

// A field table by its number in the format's list (T1 to T115).
struct table_entry {
    uint32_t number;
    const sdkmgr_render_field* rows;
    uint32_t count;
};
std::span<const table_entry> field_tables();

}  // namespace sdkmgr::render
#endif

#endif
