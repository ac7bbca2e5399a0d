// The data tree to and from XML. Elements that hold only text become text
// values; other elements become child nodes. Values are written before
// children.
#include <charconv>
#include <cstring>
#include <limits>

#include "qvsl_hdo_internal.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_table_walk.h"
#include "qvsl_xml.h"
#include "qvsl_xml_writer.h"

namespace {

constexpr char kModule[] = "qvsl_hdo_xml";

using namespace qvsl::hdo;

// ---- Reading -------------------------------------------------------------------

// A growing text buffer, reused from event to event.
struct text_buffer {
    char* text = nullptr;
    uint32_t capacity = 0;

    text_buffer() = default;
    text_buffer(const text_buffer&) = delete;
    text_buffer& operator=(const text_buffer&) = delete;
    ~text_buffer() { qvsl_memory_free(text); }

    // Room for length bytes and a terminator.
    bool reserve(uint32_t length) {
        if (length < capacity) return true;
        if (length == UINT32_MAX) return false;
        uint32_t grown = capacity < 64 ? 64 : capacity;
        while (grown <= length) grown = grown > UINT32_MAX / 2 ? UINT32_MAX : grown * 2;
        auto* bigger = static_cast<char*>(qvsl_memory_realloc(text, grown));
        if (bigger == nullptr) return false;
        text = bigger;
        capacity = grown;
        return true;
    }
};

// The pending element's attributes as the document writes them, until the
// element's map is made: with all names known, the map is made with a
// bucket for each, so an element with many attributes reads in linear time.
// A map read from a document mostly keeps the few names it was read with:
// a bucket for each, rounded up, rather than the size a map set name by name
// starts with (a map that grows later still works, with longer chains).
constexpr uint32_t read_attribute_buckets(uint32_t names) {
    uint32_t buckets = 2;
    while (buckets < names && buckets < kMostAttributeBuckets) buckets *= 2;
    return buckets;
}

struct raw_attribute {
    const char* name;
    uint32_t name_length;
    const char* value;
    uint32_t value_length;
};

class attribute_list {
public:
    attribute_list() = default;
    attribute_list(const attribute_list&) = delete;
    attribute_list& operator=(const attribute_list&) = delete;
    ~attribute_list() { qvsl_memory_free(items_); }

    bool empty() const { return count_ == 0; }
    uint32_t size() const { return count_; }
    const raw_attribute& operator[](uint32_t i) const { return items_[i]; }
    void clear() { count_ = 0; }

    bool append(const raw_attribute& item) {
        if (count_ == capacity_) {
            const uint64_t grown = capacity_ == 0 ? 8 : uint64_t{capacity_} * 2;
            if (grown > UINT32_MAX || grown > std::numeric_limits<size_t>::max() / sizeof(raw_attribute)) return false;
            auto* bigger = static_cast<raw_attribute*>(
                qvsl_memory_realloc(items_, sizeof(raw_attribute) * static_cast<size_t>(grown)));
            if (bigger == nullptr) return false;
            items_ = bigger;
            capacity_ = static_cast<uint32_t>(grown);
        }
        items_[count_++] = item;
        return true;
    }

private:
    raw_attribute* items_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
};

// The tree being read is the builder's alone until it is handed out: nodes
// and values go in through the paths that skip the public checks and locks,
// and no node but the root carries a reference meanwhile.
struct builder {
    hdo_node* current = nullptr;
    attribute_list pending_attributes;  // they point into the document
    uint32_t last_event = 0;
    char* root_name = nullptr;
    bool pending_is_root = false;
    const char* pending_name = nullptr;  // into the document, not terminated
    uint32_t pending_length = 0;
    text_buffer text;

    builder() = default;
    builder(const builder&) = delete;
    builder& operator=(const builder&) = delete;
    ~builder() { qvsl_memory_free(root_name); }

    // The pending attributes as a map (null when there are none), decoded
    // and set in document order, so a name set again keeps its last text.
    qvsl_error_code take_attributes(qvsl_stringmap** out) {
        *out = nullptr;
        if (pending_attributes.empty()) return QVSL_SUCCESS;
        qvsl_stringmap* map = nullptr;
        if (const qvsl_error_code code = qvsl::stringmap_create_pooled(
                current->pool, &map, read_attribute_buckets(pending_attributes.size()), 0,
                qvsl::table_index::on_demand)) {
            return QVSL_REPORT(QVSL_CODE_PART(code) == QVSL_CODE_NO_MEMORY ? kNoMemory : code);
        }
        for (uint32_t i = 0; i < pending_attributes.size(); ++i) {
            const raw_attribute& a = pending_attributes[i];
            if (const qvsl_error_code code = set_attribute(map, a)) {
                (void)qvsl_stringmap_delete(map);  // ours
                return code;
            }
        }
        pending_attributes.clear();
        *out = map;
        return QVSL_SUCCESS;
    }

    qvsl_error_code set_attribute(qvsl_stringmap* map, const raw_attribute& a) {
        if (!text.reserve(a.value_length)) return QVSL_REPORT(kNoMemory);
        const uint32_t length = qvsl::xml::decode_into(a.value, a.value_length, text.text);
        if (const qvsl_error_code code = qvsl::stringmap_set_private(map, a.name, a.name_length, text.text, length)) {
            return QVSL_REPORT(QVSL_CODE_PART(code) == QVSL_CODE_NO_MEMORY ? kNoMemory : code);
        }
        return QVSL_SUCCESS;
    }

    // The pending attributes become the current node's.
    qvsl_error_code give_attributes() {
        if (pending_attributes.empty()) return QVSL_SUCCESS;
        qvsl_stringmap* map = nullptr;
        if (const qvsl_error_code code = take_attributes(&map)) return code;
        (void)qvsl_stringmap_delete(current->attributes);  // ours, or null
        current->attributes = map;
        return QVSL_SUCCESS;
    }

    // A node for the pending element, under the current one, becomes current.
    qvsl_error_code open_pending() {
        hdo_node* node = new_node(current->pool);
        if (node == nullptr) return QVSL_REPORT(kNoMemory);
        if (const qvsl_error_code code = attach_built(current, pending_name, pending_length, node)) {
            (void)release(node);  // its creation reference: it goes
            return code;
        }
        current = node;
        return QVSL_SUCCESS;
    }

    qvsl_error_code start(const char* name, uint32_t length) {
        if (root_name == nullptr) {
            root_name = static_cast<char*>(qvsl_memory_alloc(size_t{length} + 1));
            if (root_name == nullptr) return QVSL_REPORT(kNoMemory);
            std::memcpy(root_name, name, length);
            root_name[length] = '\0';
            pending_is_root = true;
        } else if (last_event == QVSL_XML_EVENT_START) {
            // The pending element turns out to have element children.
            if (!pending_is_root) {
                if (const qvsl_error_code code = open_pending()) return code;
            }
            if (const qvsl_error_code code = give_attributes()) return code;
            pending_is_root = false;
        }
        pending_name = name;
        pending_length = length;
        last_event = QVSL_XML_EVENT_START;
        return QVSL_SUCCESS;
    }

    qvsl_error_code attribute(const char* name, uint32_t name_length, const char* value, uint32_t value_length) {
        if (!pending_attributes.append({name, name_length, value, value_length})) return QVSL_REPORT(kNoMemory);
        return QVSL_SUCCESS;
    }

    qvsl_error_code text_event(const char* raw, uint32_t length) {
        qvsl_stringmap* attributes = nullptr;
        if (const qvsl_error_code code = take_attributes(&attributes)) return code;
        if (const qvsl_error_code code =
                add_text_value(current, pending_name, pending_length, raw, length, attributes)) {
            (void)qvsl_stringmap_delete(attributes);  // ours, or null
            return code;
        }
        last_event = QVSL_XML_EVENT_TEXT;
        return QVSL_SUCCESS;
    }

    qvsl_error_code end() {
        if (last_event != QVSL_XML_EVENT_TEXT) {
            if (last_event == QVSL_XML_EVENT_START) {
                // An element without content: an empty child node.
                if (!pending_is_root) {
                    if (const qvsl_error_code code = open_pending()) return code;
                }
                if (const qvsl_error_code code = give_attributes()) return code;
            }
            if (current->parent != nullptr) current = current->parent;
        }
        last_event = QVSL_XML_EVENT_END;
        return QVSL_SUCCESS;
    }
};

qvsl_error_code on_event(uint32_t event, void* data, const char* first, uint32_t first_length, const char* second,
                         uint32_t second_length) {
    auto& b = *static_cast<builder*>(data);
    qvsl_error_code code = QVSL_SUCCESS;
    switch (event) {
        case QVSL_XML_EVENT_START: code = b.start(second, second_length); break;
        case QVSL_XML_EVENT_ATTRIBUTE: code = b.attribute(first, first_length, second, second_length); break;
        case QVSL_XML_EVENT_TEXT: code = b.text_event(first, first_length); break;
        case QVSL_XML_EVENT_END: code = b.end(); break;
        default: break;
    }
    // A soft not-found inside the tree's operations is no reason to stop.
    if (QVSL_CODE_PART(code) == QVSL_CODE_NOT_FOUND && !QVSL_IS_ERROR(code)) return QVSL_SUCCESS;
    return code;
}

// ---- Writing -------------------------------------------------------------------

// Writes the tree straight to text, byte for byte as the XML package renders
// the element tree that the mapping describes (attributes, then the visible
// values as elements, then the visible children), without building that
// element tree first.
class tree_writer {
public:
    tree_writer(bool prolog, bool format) : format_(format) {
        if (prolog) {
            out_.append("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
            if (format_) out_.append("\n");
        }
    }

    // Holds the node's lock while its subtree is written: a reader that
    // visits a node always holds it, so its tables cannot change under the
    // walks below.
    void node(const char* name, size_t name_length, hdo_node* node, uint32_t depth) {
        node_guard guard(node->lock);
        start_tag(name, name_length, depth);
        attributes(node->attributes);
        bool open = false;
        auto open_content = [&] {
            if (open) return;
            out_.append(">");
            if (format_) out_.append("\n");
            open = true;
        };
        qvsl::table_item item{};
        for (const void* at = nullptr; code_ == QVSL_SUCCESS && qvsl::hashtable_walk(node->values, &at, &item);) {
            if (!kind_is(item, kKindValue)) break;
            auto* data = static_cast<hdo_value_data*>(item.value);
            if ((data->flags & QVSL_HDO_FLAG_HIDDEN) != 0 || !written(*data)) continue;
            open_content();
            value(item.key, item.key_length, data, depth + 1);
        }
        for (const void* at = nullptr; code_ == QVSL_SUCCESS && qvsl::hashtable_walk(node->children, &at, &item);) {
            if (!kind_is(item, kKindNode)) break;
            auto* child = static_cast<hdo_node*>(item.value);
            if ((child->flags & QVSL_HDO_FLAG_HIDDEN) != 0) continue;
            open_content();
            this->node(item.key, item.key_length, child, depth + 1);
        }
        if (!open) {
            out_.append("/>");
        } else {
            if (format_) out_.indent(depth);
            end_tag(name, name_length);
        }
        if (format_) out_.append("\n");
    }

    // The text, or null when memory ran out; *code is the first failure.
    char* finish(qvsl_error_code* code) {
        uint32_t length = 0;
        char* text = out_.finish(&length);
        *code = text == nullptr ? QVSL_REPORT(kNoMemory) : code_;
        return text;
    }

private:
    // Integers are written unsigned, texts and bytes only when they have
    // some; values without content (type none, custom) are not written.
    static bool written(const hdo_value_data& data) {
        return data.type == QVSL_HDO_VALUE_TEXT || data.type == QVSL_HDO_VALUE_INTEGER ||
               data.type == QVSL_HDO_VALUE_BINARY;
    }

    // Every entry of a table is a pointer whose size says what it points at.
    bool kind_is(const qvsl::table_item& item, uint32_t kind) {
        if (item.size == kind) return true;
        code_ = QVSL_REPORT(kDataCorruption);
        return false;
    }

    void start_tag(const char* name, size_t length, uint32_t depth) {
        if (format_ && depth > 0) out_.indent(depth);
        out_.append("<");
        out_.append(name, static_cast<uint32_t>(length));
    }

    void end_tag(const char* name, size_t length) {
        out_.append("</");
        out_.append(name, static_cast<uint32_t>(length));
        out_.append(">");
    }

    // An attribute without text is no attribute of an element.
    void attributes(qvsl_stringmap* map) {
        qvsl::table_item item{};
        for (const void* at = nullptr; qvsl::stringmap_walk(map, &at, &item);) {
            if (item.size <= 1) continue;  // no text, or an empty one
            out_.append(" ");
            out_.append(item.key, static_cast<uint32_t>(item.key_length));
            out_.append("=\"");
            out_.append_escaped(static_cast<const char*>(item.value), item.size - 1);
            out_.append("\"");
        }
    }

    void value(const char* name, size_t name_length, hdo_value_data* data, uint32_t depth) {
        start_tag(name, name_length, depth);
        // Most values have no attributes; a map, once made, stays until the
        // record goes, so only a record that has one needs its lock.
        if (__atomic_load_n(&data->attributes, __ATOMIC_ACQUIRE) != nullptr) {
            node_guard guard(data->lock);
            attributes(data->attributes);
        }
        char digits[16];
        const char* text = nullptr;
        uint32_t length = 0;
        switch (data->type) {
            case QVSL_HDO_VALUE_TEXT:
                text = static_cast<const char*>(data->content);
                length = text != nullptr && data->size != 0 ? data->size - 1 : 0;  // the size counts the NUL
                break;
            case QVSL_HDO_VALUE_INTEGER: {
                const auto done = std::to_chars(digits, digits + sizeof digits, static_cast<uint32_t>(data->integer));
                text = digits;
                length = static_cast<uint32_t>(done.ptr - digits);
                break;
            }
            default:  // binary
                length = data->content != nullptr ? data->size : 0;
                break;
        }
        if (length == 0) {
            out_.append("/>");
        } else {
            out_.append(">");
            if (data->type == QVSL_HDO_VALUE_BINARY) {
                out_.append_data(static_cast<const uint8_t*>(data->content), length);
            } else {
                out_.append_escaped(text, length);
            }
            end_tag(name, name_length);
        }
        if (format_) out_.append("\n");
    }

    qvsl::xml::writer out_;
    bool format_;
    qvsl_error_code code_ = QVSL_SUCCESS;
};

}  // namespace

qvsl_error_code qvsl_hdo_from_xml(const char* xml, hdo_node** out_node, char** out_root_name) {
    if (!package_ready()) return QVSL_REPORT(kNotInitialized);
    if (xml == nullptr || out_node == nullptr) return QVSL_REPORT(kInvalidArg);
    // The tree's blocks are cut from pages of its own while it is read, and
    // go with the last of them, wherever the tree's parts end up.
    qvsl::block_pool* pool = qvsl::block_pool_create();
    if (pool == nullptr) return QVSL_REPORT(kNoMemory);
    hdo_node* root = new_node(pool);
    if (root == nullptr) {
        qvsl::block_pool_close(pool);
        return QVSL_REPORT(kNoMemory);
    }
    qvsl_error_code code = QVSL_SUCCESS;
    {
        builder b;
        b.current = root;
        code = qvsl_xml_parse_str(xml, on_event, &b);
        if (code == QVSL_SUCCESS && out_root_name != nullptr) {
            *out_root_name = b.root_name;
            b.root_name = nullptr;
        }
    }
    qvsl::block_pool_close(pool);
    if (code != QVSL_SUCCESS) {
        (void)release(root);  // the only reference: the tree goes
        return code;
    }
    *out_node = root;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_hdo_to_xml(hdo_node* node, const char* root_name, uint8_t prolog, uint8_t format,
                                char** out_xml) {
    if (!package_ready()) return QVSL_REPORT(kNotInitialized);
    if (node == nullptr || !valid_name(root_name) || out_xml == nullptr) return QVSL_REPORT(kInvalidArg);
    if (node->magic != kNodeMagic) return QVSL_REPORT(kWrongHandle);
    tree_writer writer(prolog != 0, format != 0);
    writer.node(root_name, std::strlen(root_name), node, 0);
    qvsl_error_code code = QVSL_SUCCESS;
    char* text = writer.finish(&code);
    if (text != nullptr) *out_xml = text;
    return code;
}
