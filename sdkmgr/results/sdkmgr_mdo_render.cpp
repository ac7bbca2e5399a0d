// The render engine: one pass over a field table fills an element from a
// result object, each row by its kind and mode; rows whose values or
// children are missing produce nothing, and empty elements are left out.
#include "sdkmgr_mdo_render.h"

#include "qvsl_string.h"
#include "qvsl_report.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_runtime.h"
#include "sdkmgr_intf_mdo.h"

namespace {

constexpr char kModule[] = "sdkmgr_mdo_render";

using namespace sdkmgr;

// Used in one case: the tree was filled, but turning it into text gave nothing back.
constexpr qvsl_error_code kRenderFailed = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_UNFATHOMABLE);

// One shared bit is enough. A row marked 0x201 applies under 0x1 alone as well as under 0x200
// alone, and a row marked 0 applies under any flags.
bool applies(const sdkmgr_render_field& row, uint32_t flags) { return row.flags == 0 || (row.flags & flags) != 0; }

bool is_attribute_kind(uint32_t kind) {
    // The range test covers kinds 7 to 10 and relies on the enum keeping them adjacent. Kind 11
    // stays outside it because it makes an element, not an attribute.
    return kind == SDKMGR_RENDER_KIND_ATTRIBUTE || (kind >= SDKMGR_RENDER_KIND_LITERAL &&
                                                    kind <= SDKMGR_RENDER_KIND_INVERTED_BOOLEAN);
}

// Whether the row goes on after rendering the given ordinal.
bool goes_on(const sdkmgr_render_field& row, uint32_t ordinal) {
    switch (row.mode) {
        // A row that starts at ordinal 1 renders 1 and 2; one that starts at 2 renders only 2.
        case SDKMGR_RENDER_MODE_FIRST_TWO: return ordinal < 2;
        case SDKMGR_RENDER_MODE_ALL_ORD:
        // Stopping at the largest ordinal keeps the callers' counter from wrapping to 0, which is
        // no valid ordinal and which the attach call refuses.
        case SDKMGR_RENDER_MODE_ALL: return ordinal < UINT32_MAX;
        default: return false;
    }
}

// A missing value ends a row silently; running out of memory fails the
// render, so that no shortened document is handed out as complete.
bool lost_memory(qvsl_error_code code) { return QVSL_IS_ERROR(code) && QVSL_CODE_PART(code) == QVSL_CODE_NO_MEMORY; }

// The value at the ordinal, or NULL; *out_code is set only for a failure
// that must end the render.
const char* read_value(sdkmgr_mdo* mdo, const char* key, uint32_t ordinal, qvsl_error_code* out_code) {
    const char* value = nullptr;
    const qvsl_error_code code = _sdkmgr_mdo_value_get(mdo, key, ordinal, &value);
    // A value that is present but NULL becomes "", so that a NULL result means only that there is
    // no value.
    if (code == QVSL_SUCCESS) return value != nullptr ? value : "";
    // Only the code part was compared, so a memory failure from another package also reaches the
    // caller as this module's own code. Other failures leave *out_code untouched.
    if (lost_memory(code)) *out_code = kNoMemory;
    return nullptr;
}

// Takes ownership of the element whatever the outcome. The two ordinals differ in purpose: ordinal
// is the element's place in its row and ends up in ORD, while source_ordinal is where the nested
// rows read in source. For the third child of a kind 2 row they are 3 and 1.
qvsl_error_code fill_and_attach(qvsl_xml_element* element, qvsl_xml_element* parent, const sdkmgr_render_field& row,
                                uint32_t ordinal, sdkmgr_mdo* source, uint32_t source_ordinal, uint32_t flags) {
    qvsl_error_code code = QVSL_SUCCESS;
    if (row.nested != nullptr)
        code = _sdkmgr_mdo_render_fields(source, flags, source_ordinal, row.nested, row.nested_count, element);
    if (code != QVSL_SUCCESS) {
        (void)qvsl_xml_element_free(element);  // ours, never attached
        return code;
    }
    return _sdkmgr_mdo_render_attach(element, parent, &row, ordinal);
}

// Kinds 1 and 11: an element per value, the nested attribute rows on it.
qvsl_error_code render_values(sdkmgr_mdo* mdo, uint32_t flags, uint32_t ordinal, const sdkmgr_render_field& row,
                              qvsl_xml_element* parent) {
    // The count is never asked for; the row runs until a value is missing or the mode ends it.
    for (uint32_t at = ordinal;; ++at) {
        qvsl_error_code code = QVSL_SUCCESS;
        const char* value = read_value(mdo, row.key, at, &code);
        // The code is still success when the value is merely missing, so the row ends without
        // failing the render.
        if (value == nullptr) return code;
        // Neither letter is empty, so a false value still yields an element, with the text "N".
        if (row.kind == SDKMGR_RENDER_KIND_YES_NO) value = qvsl_string_to_bool(value) ? "Y" : "N";
        qvsl_xml_element* element = qvsl_xml_element_create(row.element, value);
        if (element == nullptr) return QVSL_REPORT(kNoMemory);
        // Attributes are read at the value's own ordinal: the third TRANSCRIPTION takes the third
        // LANG. Nested rows of element kinds are passed over here. This must come before the
        // attach, where an attribute can save an element without text from being dropped.
        for (uint32_t i = 0; row.nested != nullptr && i < row.nested_count && code == QVSL_SUCCESS; ++i) {
            const sdkmgr_render_field& attribute = row.nested[i];
            if (applies(attribute, flags) && is_attribute_kind(attribute.kind))
                code = _sdkmgr_mdo_render_value(attribute.kind, attribute.key, at, mdo, element, attribute.element);
        }
        if (code != QVSL_SUCCESS) {
            (void)qvsl_xml_element_free(element);  // ours, never attached
            return code;
        }
        // From here the element belongs to the attach call, so a failure must not free it again.
        if ((code = _sdkmgr_mdo_render_attach(element, parent, &row, at)) != QVSL_SUCCESS) return code;
        if (!goes_on(row, at)) return QVSL_SUCCESS;
    }
}

// Kinds 2 and 6: an element per child; kind 2 fills it from the child, kind 6
// from the object itself at the child's ordinal.
qvsl_error_code render_children(sdkmgr_mdo* mdo, uint32_t flags, uint32_t ordinal, const sdkmgr_render_field& row,
                                qvsl_xml_element* parent) {
    for (uint32_t at = ordinal;; ++at) {
        sdkmgr_mdo* child = nullptr;
        // Any failure other than lost memory counts as the end of the children.
        if (const qvsl_error_code code = _sdkmgr_mdo_child_get(mdo, row.key, at, 0, &child))
            return lost_memory(code) ? kNoMemory : QVSL_SUCCESS;
        // Preset so that a failed create falls through to the release below; returning early would
        // leak the child's reference.
        qvsl_error_code code = kNoMemory;
        if (qvsl_xml_element* element = qvsl_xml_element_create(row.element, nullptr); element != nullptr) {
            // For child 3, kind 2 reads the child from its ordinal 1, whereas kind 6 reads the
            // parent at ordinal 3 and uses the child only as proof that there is a third one.
            code = row.kind == SDKMGR_RENDER_KIND_CHILD ? fill_and_attach(element, parent, row, at, child, 1, flags)
                                                        : fill_and_attach(element, parent, row, at, mdo, at, flags);
        }
        (void)_sdkmgr_mdo_release(child);  // our reference; the lock cannot refuse a live object
        if (code != QVSL_SUCCESS) return QVSL_REPORT(code);
        if (!goes_on(row, at)) return QVSL_SUCCESS;
    }
}

// Kind 5: an element per value, filled from the object at the value's ordinal.
qvsl_error_code render_value_groups(sdkmgr_mdo* mdo, uint32_t flags, uint32_t ordinal,
                                    const sdkmgr_render_field& row, qvsl_xml_element* parent) {
    for (uint32_t at = ordinal;; ++at) {
        qvsl_error_code code = QVSL_SUCCESS;
        // Only the presence of the value matters here; its text is not used. A nested row that
        // wants it reads it again by key, as the ID row under TUI does.
        if (read_value(mdo, row.key, at, &code) == nullptr) return code;
        qvsl_xml_element* element = qvsl_xml_element_create(row.element, nullptr);
        if (element == nullptr) return QVSL_REPORT(kNoMemory);
        if ((code = fill_and_attach(element, parent, row, at, mdo, at, flags)) != QVSL_SUCCESS) return code;
        if (!goes_on(row, at)) return QVSL_SUCCESS;
    }
}

// The provider's extra pairs, each an element of its own (no ORD).
qvsl_error_code render_extra_pairs(sdkmgr_mdo* mdo, uint32_t ordinal, qvsl_xml_element* parent) {
    const qvsdk_mdo_provider* provider = mdo->provider;
    if (provider->extra_pair_get == nullptr) return QVSL_SUCCESS;
    // The provider is called directly rather than through an interface slot, so the lock has to be
    // taken here. A caller that already holds it enters it a second time on the same thread.
    if (const qvsl_error_code code = qvsl_thread_critsec_enter(mdo->lock)) return code;
    qvsl_error_code code = QVSL_SUCCESS;
    for (uint32_t index = 0; code == QVSL_SUCCESS && index < UINT32_MAX; ++index) {
        const char* name = nullptr;
        const char* value = nullptr;
        if (provider->extra_pair_get(mdo->provider_data, index, &name, &value) != QVSL_SUCCESS) break;
        // The index still advances, so a nameless pair does not end the list.
        if (qvsl_string_is_empty(name)) continue;
        qvsl_xml_element* element = qvsl_xml_element_create(name, value);
        // The NULL row means no ORD. A pair with an empty value makes an empty element, which the
        // attach call drops. A failure ends the loop but still passes the leave below.
        code = element == nullptr ? kNoMemory : _sdkmgr_mdo_render_attach(element, parent, nullptr, ordinal);
    }
    (void)qvsl_thread_critsec_leave(mdo->lock);  // entered above
    return code;
}

}  // namespace

uint8_t _sdkmgr_mdo_render_is_empty(const qvsl_xml_element* element) {
    if (element == nullptr) return 1;
    // One attribute is enough to keep an element, so one without text that carries just a literal
    // TYPE stays in the document.
    return qvsl_string_is_empty(qvsl_xml_element_get_value(element)) && qvsl_xml_child_count(element) == 0 &&
           qvsl_xml_attribute_count(element) == 0;
}

qvsl_error_code _sdkmgr_mdo_render_attach(qvsl_xml_element* element, qvsl_xml_element* parent,
                                          const sdkmgr_render_field* row, uint32_t ordinal) {
    if (element == nullptr || parent == nullptr || ordinal == 0) {
        (void)qvsl_xml_element_free(element);  // the call takes it in every case
        return QVSL_REPORT(kInvalidArg);
    }
    // Tested before ORD is set, since ORD is itself an attribute and would make every element
    // count as filled.
    if (_sdkmgr_mdo_render_is_empty(element)) {
        (void)qvsl_xml_element_free(element);  // never attached: ours
        return QVSL_SUCCESS;
    }
    if (row != nullptr && (row->mode == SDKMGR_RENDER_MODE_FIRST_TWO || row->mode == SDKMGR_RENDER_MODE_ALL_ORD)) {
        // The largest ordinal, 4294967295, needs ten digits and a terminator.
        char number[16];
        if (qvsl_xml_attribute_set(element, "ORD", qvsl_string_from_uint(ordinal, number, sizeof number)) !=
            QVSL_SUCCESS) {
            (void)qvsl_xml_element_free(element);  // never attached: ours
            return QVSL_REPORT(kNoMemory);
        }
    }
    // Once appended, the element belongs to the parent and goes when the tree is freed.
    if (qvsl_xml_child_append(parent, element) != QVSL_SUCCESS) {
        (void)qvsl_xml_element_free(element);  // the parent took nothing
        return QVSL_REPORT(kNoMemory);
    }
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_mdo_render_value(uint32_t kind, const char* key, uint32_t ordinal, sdkmgr_mdo* mdo,
                                         qvsl_xml_element* element, const char* name) {
    if (element == nullptr || name == nullptr) return QVSL_REPORT(kInvalidArg);
    const char* text = nullptr;
    qvsl_error_code code = QVSL_SUCCESS;
    switch (kind) {
        case SDKMGR_RENDER_KIND_ATTRIBUTE:
            // Without an object or an ordinal this kind quietly sets nothing, whereas the boolean
            // kinds below refuse the call.
            if (mdo != nullptr && ordinal != 0) text = read_value(mdo, key, ordinal, &code);
            break;
        case SDKMGR_RENDER_KIND_LITERAL: text = key; break;
        // Depends on the ordinal alone; the key is not read. With several ERA elements the first
        // gets "Y" and the later ones "N".
        case SDKMGR_RENDER_KIND_PRIMARY: text = ordinal == 1 ? "Y" : "N"; break;
        case SDKMGR_RENDER_KIND_BOOLEAN:
        case SDKMGR_RENDER_KIND_INVERTED_BOOLEAN: {
            if (mdo == nullptr || key == nullptr || ordinal == 0) return QVSL_REPORT(kInvalidArg);
            const char* value = read_value(mdo, key, ordinal, &code);
            if (value != nullptr) {
                // Comparing with the kind does the inversion: a false value gives "N" for kind 9,
                // but for kind 10 false equals false and gives "Y".
                const bool yes = qvsl_string_to_bool(value) == (kind == SDKMGR_RENDER_KIND_BOOLEAN);
                text = yes ? "Y" : "N";
            }
            break;
        }
        default: break;
    }
    if (code != QVSL_SUCCESS) return code;
    // An empty text sets no attribute, so it cannot keep an otherwise empty element alive.
    if (qvsl_string_is_empty(text)) return QVSL_SUCCESS;
    if (qvsl_xml_attribute_set(element, name, text) != QVSL_SUCCESS) return QVSL_REPORT(kNoMemory);
    return QVSL_SUCCESS;
}

// Recurses through the nested tables, passing the same ordinal to each row. On failure the element
// stays partly filled and remains the caller's to free.
qvsl_error_code _sdkmgr_mdo_render_fields(sdkmgr_mdo* mdo, uint32_t flags, uint32_t ordinal,
                                          const sdkmgr_render_field* table, uint32_t count,
                                          qvsl_xml_element* element) {
    if (mdo == nullptr || table == nullptr || element == nullptr) return QVSL_REPORT(kInvalidArg);
    for (uint32_t i = 0; i < count; ++i) {
        const sdkmgr_render_field& row = table[i];
        if (!applies(row, flags)) continue;
        qvsl_error_code code = QVSL_SUCCESS;
        switch (row.kind) {
            case SDKMGR_RENDER_KIND_VALUE:
            case SDKMGR_RENDER_KIND_YES_NO: code = render_values(mdo, flags, ordinal, row, element); break;
            case SDKMGR_RENDER_KIND_CHILD:
            case SDKMGR_RENDER_KIND_CHILD_GROUP: code = render_children(mdo, flags, ordinal, row, element); break;
            case SDKMGR_RENDER_KIND_VALUE_GROUP: code = render_value_groups(mdo, flags, ordinal, row, element); break;
            case SDKMGR_RENDER_KIND_GROUP: {
                qvsl_xml_element* group = qvsl_xml_element_create(row.element, nullptr);
                // The group reads the same object at the same ordinal, so it only adds a level to
                // the document.
                code = group == nullptr ? QVSL_REPORT(kNoMemory)
                                        : fill_and_attach(group, element, row, ordinal, mdo, ordinal, flags);
                break;
            }
            default:
                if (is_attribute_kind(row.kind))
                    code = _sdkmgr_mdo_render_value(row.kind, row.key, ordinal, mdo, element, row.element);
                break;
        }
        if (code != QVSL_SUCCESS) return code;
    }
    if (flags & SDKMGR_RENDER_NO_EXTRA_PAIRS) return QVSL_SUCCESS;
    // Runs at the end of each pass, so groups filled from the same object receive the pairs too
    // unless the flag is set.
    return render_extra_pairs(mdo, ordinal, element);
}

qvsl_error_code _sdkmgr_mdo_render_element(const sdkmgr_render_field* row, sdkmgr_mdo* mdo, uint32_t flags,
                                           uint32_t ordinal, char** out_xml) {
    if (row == nullptr || mdo == nullptr || out_xml == nullptr) return QVSL_REPORT(kInvalidArg);
    qvsl_xml_element* top = qvsl_xml_element_create(row->element, nullptr);
    if (top == nullptr) return QVSL_REPORT(kNoMemory);
    qvsl_error_code code = QVSL_SUCCESS;
    // Ordinals are 1-based, so 0 is taken as 1.
    if (row->nested != nullptr)
        code = _sdkmgr_mdo_render_fields(mdo, flags, ordinal == 0 ? 1 : ordinal, row->nested, row->nested_count, top);
    char* xml = nullptr;
    // Text is made only from a completely filled tree. The top element is not tested for
    // emptiness, so an object without matching values still yields its bare element.
    if (code == QVSL_SUCCESS && (xml = qvsl_xml_render(top, 0, 1, 1)) == nullptr) code = kRenderFailed;
    (void)qvsl_xml_element_free(top);  // the whole tree is ours
    if (code != QVSL_SUCCESS) return QVSL_REPORT(code);
    *out_xml = xml;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_mdo_render_context(const char* context, sdkmgr_mdo* mdo, uint32_t flags, uint32_t ordinal,
                                           char** out_xml) {
    if (mdo == nullptr || out_xml == nullptr || qvsl_string_is_empty(context)) return QVSL_REPORT(kInvalidArg);
    uint32_t count = 0;
    const sdkmgr_render_field* rows = _sdkmgr_render_table(&count);
    for (uint32_t i = 0; i < count; ++i) {
        // The name alone chooses the layout and is not compared with the object's own context, so
        // an album can also be rendered by the qvsdk_ctx_album_QVSP row.
        if (qvsl_string_icompare(rows[i].key, context) == 0)
            return _sdkmgr_mdo_render_element(&rows[i], mdo, flags, ordinal, out_xml);
    }
    return QVSL_REPORT(kUnsupported);
}
