// Building a list from its document, and what a list reads from its tree
// afterwards: the root's attributes and the revision.
#include <cstring>
#include <iterator>
#include <string_view>

#include "qvsl_hdo.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_hdo_read.h"
#include "qvsl_lists.h"
#include "qvsl_lists_engine.h"
#include "qvsl_lists_maps.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"

using namespace qvsl::lists;

namespace {

constexpr char kModule[] = "qvsl_lists";

constexpr char kLegacyDescriptor[] = "list_desc_legacy";

bool initialized() { return qvsl_lists_init_count() != 0; }

// A lookup that found nothing (the tree's warnings) leaves a field absent;
// an error fails the load instead of leaving the field silently empty.
qvsl_error_code absent_or_error(qvsl_error_code code) { return QVSL_IS_ERROR(code) ? code : QVSL_SUCCESS; }

// The child ids of an item, in order, in a buffer that grows as needed.
class id_buffer {
public:
    ~id_buffer() { qvsl_memory_free(ids_); }
    void clear() { count_ = 0; }
    qvsl_error_code add(uint32_t id) {
        if (count_ == capacity_) {
            if (capacity_ > UINT32_MAX / 2) return kNoMemory;
            const uint32_t capacity = capacity_ == 0 ? 16 : capacity_ * 2;
            if constexpr (sizeof(size_t) <= sizeof(uint32_t)) {
                if (capacity > SIZE_MAX / sizeof(uint32_t)) return kNoMemory;
            }
            void* grown = qvsl_memory_realloc(ids_, static_cast<size_t>(capacity) * sizeof(uint32_t));
            if (grown == nullptr) return kNoMemory;
            ids_ = static_cast<uint32_t*>(grown);
            capacity_ = capacity;
        }
        ids_[count_++] = id;
        return QVSL_SUCCESS;
    }
    std::span<const uint32_t> ids() const { return {ids_, count_}; }

private:
    uint32_t* ids_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t count_ = 0;
};

// The values an item is read by; each but the child ids counts in its first
// occurrence only, as a path to it would select.
enum item_value : uint8_t { kMasterId, kOrd, kSystemLevel, kDisplay, kGenreId, kParentId, kChildId, kOther };

// Names of the tree compare without regard to ASCII case.
// `wanted` is in upper case; a name in the same case (the usual one)
// compares one step per byte.
bool same_name(const char* name, std::string_view wanted) {
    for (char w : wanted) {
        const char c = *name++;
        if (c != w && !(w >= 'A' && w <= 'Z' && c == static_cast<char>(w - 'A' + 'a'))) return false;
    }
    return *name == '\0';
}

// The names differ in their first letter: it picks the one to compare the
// rest with. Every value of every item is classified: no loop over names.
item_value value_kind(const char* name) {
    const auto pick = [name](item_value kind, std::string_view rest) {
        return same_name(name + 1, rest) ? kind : kOther;
    };
    switch (name[0]) {
        case 'M': case 'm': return pick(kMasterId, "ASTER_ID");
        case 'O': case 'o': return pick(kOrd, "RD");
        case 'S': case 's': return pick(kSystemLevel, "YSTEM_LEVEL");
        case 'D': case 'd': return pick(kDisplay, "ISPLAY");
        case 'G': case 'g': return pick(kGenreId, "ENRE_ID");
        case 'P': case 'p': return pick(kParentId, "ARENT_ID");
        case 'C': case 'c': return pick(kChildId, "HILD_ID");
        default: return kOther;
    }
}

// A decimal text as the string package reads it (qvsl_string_to_uint); the
// common one, plain digits that cannot overflow, without the call.
uint32_t decimal(const char* text) {
    constexpr int kSafeDigits = 9;
    uint32_t value = 0;
    const char* p = text;
    for (int n = 0; n < kSafeDigits; ++n, ++p) {
        const uint32_t digit = static_cast<uint32_t>(static_cast<unsigned char>(*p)) - '0';
        if (digit > 9) break;
        value = value * 10 + digit;
    }
    if (p != text && *p == '\0') return value;
    return qvsl_string_to_uint(text);
}

// The texts of an item's values as one walk over them finds them: the first
// of each name, and every child id.
struct item_texts {
    bool seen[kOther] = {};
    const char* texts[kOther] = {};
    id_buffer* children;

    static qvsl_error_code visit(void* data, const char* name, const char* text) {
        auto& self = *static_cast<item_texts*>(data);
        const item_value kind = value_kind(name);
        if (kind == kChildId) return text != nullptr ? self.children->add(decimal(text)) : QVSL_SUCCESS;
        if (kind != kOther && !self.seen[kind]) {
            self.seen[kind] = true;
            self.texts[kind] = text;
        }
        return QVSL_SUCCESS;
    }
};

// The first START and the first END across an item's RANGE children, each
// taken from the first RANGE that has it.
struct range_texts {
    bool any_visible = false;
    const char* start = nullptr;
    const char* end = nullptr;

    static qvsl_error_code visit(void* data, const char* name, hdo_node* child, bool hidden) {
        auto& self = *static_cast<range_texts*>(data);
        if (!hidden) self.any_visible = true;
        if (!same_name(name, "RANGE") || (self.start != nullptr && self.end != nullptr)) return QVSL_SUCCESS;
        // Only the texts still missing are looked for: one found in an
        // earlier RANGE is not read again.
        const char* names[2] = {};
        const char** outs[2] = {};
        uint32_t count = 0;
        const auto want = [&](const char* wanted, const char** out) {
            names[count] = wanted;
            outs[count] = out;
            ++count;
        };
        if (self.start == nullptr) want("START", &self.start);
        if (self.end == nullptr) want("END", &self.end);
        const char* texts[2] = {};
        if (const qvsl_error_code code = absent_or_error(qvsl::hdo::first_texts(child, names, texts, count)))
            return code;
        for (uint32_t i = 0; i < count; ++i) *outs[i] = texts[i];
        return QVSL_SUCCESS;
    }
};

// One ITEM: its fields as the document gives them, the absent ones as the
// service means them. Its values are walked once, in order, rather than
// looked up name by name.
qvsl_error_code read_item(const qvsl_list* list, hdo_node* item, uint32_t position, id_buffer& children,
                          item_fields* out) {
    item_fields& f = *out;
    const char* text = nullptr;
    if (const qvsl_error_code code = qvsl::hdo::first_attribute(item, "ID", &text)) {
        if (QVSL_IS_ERROR(code)) return code;
    } else if (text != nullptr) {
        f.id = decimal(text);
    }
    // The index is read for the id and the parent id once the item is read.
    list_expect_id(list, f.id);

    children.clear();
    item_texts found{};
    found.children = &children;
    if (const qvsl_error_code code = qvsl::hdo::visit_values(item, item_texts::visit, &found)) return code;
    const char* const* texts = found.texts;
    const auto number = [&texts](item_value kind, uint32_t* out_number) {
        if (texts[kind] == nullptr) return false;
        *out_number = decimal(texts[kind]);
        return true;
    };
    if (!number(kMasterId, &f.master_id)) f.master_id = f.id;
    if (!number(kOrd, &f.ord)) f.ord = position + 1;
    (void)number(kSystemLevel, &f.system_level);  // absent: 0, as it stands
    f.display = texts[kDisplay] != nullptr ? texts[kDisplay] : texts[kGenreId];
    f.has_parent = number(kParentId, &f.parent_id);
    if (f.has_parent) list_expect_id(list, f.parent_id);
    f.child_ids = children.ids();

    // "RANGE/$START" and "RANGE/$END" are two paths: each is the first such
    // value across the RANGE children, which need not be the same RANGE.
    range_texts range{};
    if (const qvsl_error_code code = qvsl::hdo::visit_children(item, range_texts::visit, &range)) return code;
    // Ranges are read only from an item with a child that is not hidden.
    if (!range.any_visible || range.start == nullptr) return QVSL_SUCCESS;
    f.has_range_start = true;
    f.range_start = decimal(range.start);
    f.has_range_end = range.end != nullptr;
    if (range.end != nullptr) f.range_end = decimal(range.end);
    return QVSL_SUCCESS;
}

qvsl_error_code load_item(qvsl_list* list, hdo_node* item, uint32_t position, id_buffer& children) {
    item_fields fields{};
    if (const qvsl_error_code code = read_item(list, item, position, children, &fields)) {
        release_item(item);
        return code;
    }
    fields.item = item;
    return list_add_item(list, fields);
}

// The root's ITEM children in one walk, each read while the walk stands on it.
struct item_loader {
    qvsl_list* list;
    uint32_t position;  // among the ITEMs
    id_buffer children;

    static qvsl_error_code visit(void* data, const char* name, hdo_node* child, bool /*hidden*/) {
        auto& self = *static_cast<item_loader*>(data);
        if (!same_name(name, "ITEM")) return QVSL_SUCCESS;
        // The element holds the item; the reference goes with it.
        if (const qvsl_error_code code = qvsl_hdo_addref(child)) return code;
        return load_item(self.list, child, self.position++, self.children);
    }
};

qvsl_error_code load_items(qvsl_list* list) {
    // The root's children are counted at once (not so its ITEMs alone); the
    // other children of a list document are few.
    uint32_t children = 0;
    if (qvsl_hdo_child_count(list->tree, nullptr, &children) == QVSL_SUCCESS) list_expect_items(list, children);
    item_loader loader{list, 0, {}};
    return qvsl::hdo::visit_children(list->tree, item_loader::visit, &loader);
}

void describe(qvsl_list* list, const char* name) {
    const char *type = nullptr, *region = nullptr, *descriptor = nullptr, *descriptive = nullptr;
    // An unknown name leaves the fields empty (the table reports it).
    if (qvsl_lists_maps_info_get(name, &type, &region, &descriptor, &descriptive) != QVSL_SUCCESS) return;
    list->type_key = type;
    list->region_key = region;
    list->descriptor_key = descriptor;
    list->descriptive_name = descriptive;
}

// The list's own fields from the root: what its NAME says, with the legacy
// descriptor's rename, and the counterpart of its LANG.
qvsl_error_code read_root(qvsl_list* list) {
    const char* name = nullptr;
    if (qvsl_hdo_attribute_get(list->tree, "NAME", &name) == QVSL_SUCCESS && name != nullptr) {
        describe(list, name);
        const char* current = nullptr;
        if (list->descriptor_key != nullptr && std::strcmp(list->descriptor_key, kLegacyDescriptor) == 0 &&
            qvsl_lists_maps_name_get(list->type_key, list->region_key, nullptr, &current) == QVSL_SUCCESS) {
            if (const qvsl_error_code code = qvsl_hdo_attribute_set(list->tree, "NAME", current)) return code;
            // The old revision does not belong to the new name; a tree without one is as good.
            (void)qvsl_hdo_child_remove(list->tree, "REV", 0, nullptr);
            describe(list, current);
        }
    }
    const char* lang = nullptr;
    if (qvsl_hdo_attribute_get(list->tree, "LANG", &lang) == QVSL_SUCCESS && lang != nullptr) {
        const char* counterpart = nullptr;
        // A language the map lacks leaves the field empty (the map reports it).
        if (qvsl_lists_maps_language_id_get(lang, &counterpart) == QVSL_SUCCESS) list->language = counterpart;
    }
    return QVSL_SUCCESS;
}

void free_list(qvsl_list* list) {
    // The list's own reference: nothing can be done if it fails.
    (void)qvsl_hdo_release(list_free(list));
}

qvsl_error_code root_attribute(qvsl_list* list, const char* name, const char** out_text) {
    if (const qvsl_error_code code = check_list(list)) return code;
    if (out_text == nullptr) return QVSL_REPORT(kInvalidArg);
    const char* text = nullptr;
    if (qvsl_hdo_attribute_get(list->tree, name, &text) != QVSL_SUCCESS || text == nullptr) return kFieldNotFound;
    *out_text = text;
    return QVSL_SUCCESS;
}

}  // namespace

namespace qvsl::lists {

void release_item(hdo_node* item) {
    (void)qvsl_hdo_release(item);  // a reference the list held: nothing can be done if it fails
}

}  // namespace qvsl::lists

qvsl_error_code qvsl_lists_create(hdo_node* tree, qvsl_list** out_list) {
    if (!initialized()) return QVSL_REPORT(kNotInitialized);
    if (tree == nullptr || out_list == nullptr) return QVSL_REPORT(kInvalidArg);
    if (const qvsl_error_code code = qvsl_hdo_addref(tree)) return QVSL_REPORT(code);
    qvsl_list* list = nullptr;
    if (const qvsl_error_code code = list_new(tree, &list)) {
        (void)qvsl_hdo_release(tree);  // the reference just taken: nothing can be done if it fails
        return QVSL_REPORT(code);
    }
    qvsl_error_code code = read_root(list);
    if (code == QVSL_SUCCESS) code = load_items(list);
    if (code == QVSL_SUCCESS) code = list_finalize(list);
    if (code != QVSL_SUCCESS) {
        free_list(list);
        return QVSL_REPORT(code);
    }
    *out_list = list;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_lists_release(qvsl_list* list) {
    if (!initialized()) return QVSL_REPORT(kNotInitialized);
    if (list == nullptr) return QVSL_SUCCESS;
    if (list->magic != kListMagic) return QVSL_REPORT(kWrongHandle);
    free_list(list);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_lists_get_hdo(qvsl_list* list, hdo_node** out_tree) {
    if (const qvsl_error_code code = check_list(list)) return code;
    if (out_tree == nullptr) return QVSL_REPORT(kInvalidArg);
    if (const qvsl_error_code code = qvsl_hdo_addref(list->tree)) return QVSL_REPORT(code);
    *out_tree = list->tree;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_lists_get_name(qvsl_list* list, const char** out_text) {
    return root_attribute(list, "NAME", out_text);
}

qvsl_error_code qvsl_lists_get_lang(qvsl_list* list, const char** out_text) {
    return root_attribute(list, "LANG", out_text);
}

qvsl_error_code qvsl_lists_get_revision(qvsl_list* list, const char** out_level, const char** out_tag) {
    if (const qvsl_error_code code = check_list(list)) return code;
    if (out_level != nullptr) {
        const char* level = nullptr;
        const qvsl_error_code code = qvsl_hdo_qpath_get_text(list->tree, "REV/$LEVEL", nullptr, 0, &level);
        if (QVSL_IS_ERROR(code)) return QVSL_REPORT(code);
        *out_level = code == QVSL_SUCCESS && level != nullptr ? level : "0";
    }
    if (out_tag != nullptr) {
        const char* tag = nullptr;
        const qvsl_error_code code = qvsl_hdo_qpath_get_text(list->tree, "REV/$TAG", nullptr, 0, &tag);
        if (code != QVSL_SUCCESS) return QVSL_IS_ERROR(code) ? QVSL_REPORT(code) : code;
        *out_tag = tag;
    }
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_lists_element_get_value(qvsl_list_element* element, const char* path, const char** out_text) {
    if (const qvsl_error_code code = check_element(element)) return code;
    if (path == nullptr || *path == '\0' || out_text == nullptr) return QVSL_REPORT(kInvalidArg);
    // A placeholder that no item completed has nothing at any path.
    if (element->item == nullptr) return kFieldNotFound;
    const qvsl_error_code code = qvsl_hdo_qpath_get_text(element->item, path, nullptr, 0, out_text);
    return QVSL_IS_ERROR(code) ? QVSL_REPORT(code) : code;
}
