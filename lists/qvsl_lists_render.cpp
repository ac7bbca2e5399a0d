// A list written back as XML: LIST, its LOCALE, and the elements nested
// under their parents in order of ord.
#include <array>
#include <memory>

#include "qvsl_hdo.h"
#include "qvsl_lists.h"
#include "qvsl_lists_engine.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_xml.h"

using namespace qvsl::lists;

namespace {

constexpr char kModule[] = "qvsl_lists";

// LIST is the document's first level and DESC may sit inside the deepest
// ELEMENT: past this nesting the XML reader would refuse the text.
constexpr uint32_t kMaxNesting = QVSL_XML_MAX_DEPTH - 2;

struct xml_deleter {
    void operator()(qvsl_xml_element* element) const {
        (void)qvsl_xml_element_free(element);  // frees our own tree: nothing to report
    }
};

// A value of the element's item, nullptr when absent; an error of the tree
// (no memory for a handle) fails the rendering rather than drop the value.
qvsl_error_code item_text(const qvsl_list_element& element, const char* name, const char** out_text) {
    *out_text = nullptr;
    if (element.item == nullptr) return QVSL_SUCCESS;
    hdo_value* value = nullptr;
    if (const qvsl_error_code code = qvsl_hdo_value_get(element.item, name, 0, &value))
        return QVSL_IS_ERROR(code) ? code : QVSL_SUCCESS;
    const char* text = nullptr;
    if (qvsl_hdo_value_get_text(value, &text) == QVSL_SUCCESS) *out_text = text;
    (void)qvsl_hdo_value_release(value);  // a handle of ours; the tree keeps the text
    return QVSL_SUCCESS;
}

qvsl_error_code set_number(qvsl_xml_element* xml, const char* name, uint32_t value) {
    char digits[16];
    return qvsl_xml_attribute_set(xml, name, qvsl_string_from_uint(value, digits, sizeof digits));
}

qvsl_error_code append_text(qvsl_xml_element* parent, const char* name, const char* text) {
    qvsl_xml_element* child = qvsl_xml_element_create(name, text);
    if (child == nullptr) return kNoMemory;
    if (qvsl_xml_child_append(parent, child) != QVSL_SUCCESS) {
        (void)qvsl_xml_element_free(child);  // never attached: ours to free
        return kNoMemory;
    }
    return QVSL_SUCCESS;
}

// One ELEMENT with its attributes and DESC, not yet its nested children.
qvsl_error_code element_xml(const qvsl_list_element& element, uint32_t flags, qvsl_xml_element** out_xml) {
    std::unique_ptr<qvsl_xml_element, xml_deleter> xml(qvsl_xml_element_create("ELEMENT", element.display));
    if (xml == nullptr) return kNoMemory;
    if (set_number(xml.get(), "ID", element.id) != QVSL_SUCCESS) return kNoMemory;
    if ((flags & QVSL_LISTS_RENDER_MC) && set_number(xml.get(), "MC", element.master_id) != QVSL_SUCCESS)
        return kNoMemory;
    if ((flags & QVSL_LISTS_RENDER_SUBMIT_ID) && set_number(xml.get(), "SUBMIT_ID", element.master_id) != QVSL_SUCCESS)
        return kNoMemory;
    const char* text = nullptr;
    if (const qvsl_error_code code = item_text(element, "RATING_TYPE_ID", &text)) return code;
    if (text != nullptr && qvsl_xml_attribute_set(xml.get(), "TYPE", text) != QVSL_SUCCESS) return kNoMemory;
    if (const qvsl_error_code code = item_text(element, "DESC", &text)) return code;
    if (text != nullptr) {
        if (const qvsl_error_code code = append_text(xml.get(), "DESC", text)) return code;
    }
    *out_xml = xml.release();
    return QVSL_SUCCESS;
}

// Appends the element's ELEMENT under `parent` and hands it out.
qvsl_error_code append_element(qvsl_xml_element* parent, const qvsl_list_element& element, uint32_t flags,
                               qvsl_xml_element** out_xml) {
    qvsl_xml_element* xml = nullptr;
    if (const qvsl_error_code code = element_xml(element, flags, &xml)) return code;
    if (qvsl_xml_child_append(parent, xml) != QVSL_SUCCESS) {
        (void)qvsl_xml_element_free(xml);  // never attached: ours to free
        return kNoMemory;
    }
    *out_xml = xml;
    return QVSL_SUCCESS;
}

// The elements depth first. Every entry of a children list is written, but
// an element's own children only where it is first written: children lists
// that share elements level after level cannot make the text grow beyond
// the entries of the lists. The walk keeps its own stack, no deeper than the
// nesting the reader accepts.
class element_writer {
public:
    element_writer(uint32_t max_level, uint32_t flags, uint8_t* written)
        : max_level_(max_level), flags_(flags), written_(written) {}

    qvsl_error_code write(qvsl_xml_element* root, qvsl_list_element* top) {
        qvsl_xml_element* xml = nullptr;
        if (const qvsl_error_code code = append_element(root, *top, flags_, &xml)) return code;
        if (!claim(top)) return QVSL_SUCCESS;
        uint32_t depth = 0;
        stack_[depth++] = {top, xml, 0};
        while (depth > 0) {
            frame& f = stack_[depth - 1];
            const qvsl_list_element& parent = *f.element;
            const bool nests = max_level_ == 0 || parent.level < max_level_;
            if (!nests || f.next == parent.children.count || depth == kMaxNesting) {
                --depth;
                continue;
            }
            qvsl_list_element* child = parent.children.items[f.next++];
            qvsl_xml_element* child_xml = nullptr;
            if (const qvsl_error_code code = append_element(f.xml, *child, flags_, &child_xml)) return code;
            if (!claim(child)) continue;
            stack_[depth++] = {child, child_xml, 0};
        }
        return QVSL_SUCCESS;
    }

private:
    struct frame {
        qvsl_list_element* element;
        qvsl_xml_element* xml;
        uint32_t next;  // the next child to write
    };

    bool claim(const qvsl_list_element* element) {
        if (written_[element->sequence]) return false;
        written_[element->sequence] = 1;
        return true;
    }

    uint32_t max_level_;
    uint32_t flags_;
    uint8_t* written_;  // by creation number
    std::array<frame, kMaxNesting> stack_;
};

qvsl_error_code render(const qvsl_list& list, uint32_t max_level, uint32_t flags, char** out_text) {
    std::unique_ptr<qvsl_xml_element, xml_deleter> root(qvsl_xml_element_create("LIST", nullptr));
    if (root == nullptr) return kNoMemory;
    if (list.descriptive_name != nullptr && *list.descriptive_name != '\0' &&
        qvsl_xml_attribute_set(root.get(), "NAME", list.descriptive_name) != QVSL_SUCCESS)
        return kNoMemory;
    std::unique_ptr<qvsl_xml_element, xml_deleter> locale(qvsl_xml_element_create("LOCALE", nullptr));
    if (locale == nullptr) return kNoMemory;
    if (const qvsl_error_code code = append_text(locale.get(), "LANGUAGE", list.language)) return code;
    if (list.region_key != nullptr) {
        if (const qvsl_error_code code = append_text(locale.get(), "REGION", list.region_key)) return code;
    }
    if (qvsl_xml_child_append(root.get(), locale.get()) != QVSL_SUCCESS) return kNoMemory;
    (void)locale.release();  // the root owns it now

    auto* written = static_cast<uint8_t*>(qvsl_memory_alloc(list.next_sequence));
    if (written == nullptr) return kNoMemory;
    qvsl_memory_memset(written, 0, list.next_sequence);
    qvsl_error_code code = QVSL_SUCCESS;
    element_writer walk(max_level, flags, written);
    for (qvsl_list_element* top : list.levels[0].view()) {
        if ((code = walk.write(root.get(), top)) != QVSL_SUCCESS) break;
    }
    qvsl_memory_free(written);
    if (code != QVSL_SUCCESS) return code;

    char* text = qvsl_xml_render(root.get(), 0, 1, 1);
    if (text == nullptr) return kNoMemory;
    *out_text = text;
    return QVSL_SUCCESS;
}

}  // namespace

qvsl_error_code qvsl_lists_render_xml(qvsl_list* list, uint32_t max_level, uint32_t flags, char** out_text) {
    if (const qvsl_error_code code = check_list(list)) return code;
    if (out_text == nullptr) return QVSL_REPORT(kInvalidArg);
    if (list->level_count == 0) return kCollectionOutOfRange;
    if (const qvsl_error_code code = render(*list, max_level, flags, out_text)) return QVSL_REPORT(code);
    return QVSL_SUCCESS;
}
