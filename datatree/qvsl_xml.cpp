// Element trees: elements with their attributes and children.
#include <cstring>
#include <limits>

#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_xml_element.h"

namespace {

// Builds and frees trees in which a node owns everything below it; a node and its strings share
// one allocation, as do an attribute and its two strings. Attributes hang on a doubly linked list
// that fixes their order, and once a node is about to hold eight, a hash index over the same
// objects finds a name without a walk. Setting an attribute has to keep list, index and count in
// step; the index only borrows its pointers. Children sit in a growing array, which freeing a node
// descends through. Steps that can fail come before the first visible change.
constexpr char kModule[] = "qvsl_xml";

using namespace qvsl::xml;

// FNV-1a over the name's bytes (names compare byte for byte).
uint32_t name_hash(const char* name, size_t length) {
    uint32_t h = 2166136261u;
    // The cast keeps bytes of 0x80 and up from being sign-extended before the xor, so the hash
    // does not depend on the signedness of char.
    for (size_t i = 0; i < length; ++i) h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
    return h;
}

// ---- Element tree ------------------------------------------------------------

// One zeroed block: header, name, NUL, content, NUL.
// Every text of the package fits a 32-bit length, as the renderer's output must.
constexpr size_t kMaxText = std::numeric_limits<uint32_t>::max() / 2;

// A null content leaves both value and data null, which the renderer writes as an empty tag if
// there are no children either. Otherwise is_data picks which one is set, so an element never has
// both.
qvsl_xml_element* make_element(const char* name, const void* content, size_t content_length, bool is_data) {
    if (name == nullptr || name[0] == '\0') return nullptr;
    const size_t name_length = std::strlen(name);
    constexpr size_t kHeader = sizeof(qvsl_xml_element);
    if (name_length > kMaxText || content_length > kMaxText) return nullptr;
    // Summed in 64 bits, where two lengths of at most kMaxText cannot overflow. The name "id" with
    // the content "abc" takes the header plus 3 plus 4 bytes.
    const uint64_t total = uint64_t{kHeader} + name_length + 1 + content_length + 1;
    if (total > std::numeric_limits<size_t>::max()) return nullptr;  // 32-bit
    const auto size = static_cast<size_t>(total);
    auto* block = static_cast<char*>(qvsl_memory_alloc(size));
    if (block == nullptr) return nullptr;
    // The zeroes supply both NULs, which the copies below leave out, and start the attribute list,
    // the index and the child array as empty.
    qvsl_memory_memset(block, 0, size);
    auto* element = reinterpret_cast<qvsl_xml_element*>(block);
    char* name_copy = block + kHeader;
    char* content_copy = name_copy + name_length + 1;
    qvsl_memory_memcpy(name_copy, name, name_length);
    element->name = name_copy;
    element->name_length = static_cast<uint32_t>(name_length);
    if (content != nullptr) {
        qvsl_memory_memcpy(content_copy, content, content_length);
        if (is_data) {
            element->data = reinterpret_cast<const uint8_t*>(content_copy);
            element->data_length = static_cast<uint32_t>(content_length);
        } else {
            element->value = content_copy;
            element->value_length = static_cast<uint32_t>(content_length);
        }
    }
    return element;
}

// Neither string may be null. The block is not cleared, unlike an element's, so each field is
// assigned here and both copies bring their NUL along. The result is linked nowhere yet and stays
// the caller's to free.
qvsl_xml_attribute* make_attribute(const char* name, const char* value) {
    const size_t name_length = std::strlen(name);
    const size_t value_length = std::strlen(value);
    constexpr size_t kHeader = sizeof(qvsl_xml_attribute);
    if (name_length > kMaxText || value_length > kMaxText) return nullptr;
    const uint64_t total = uint64_t{kHeader} + name_length + 1 + value_length + 1;
    if (total > std::numeric_limits<size_t>::max()) return nullptr;  // 32-bit
    const auto size = static_cast<size_t>(total);
    auto* block = static_cast<char*>(qvsl_memory_alloc(size));
    if (block == nullptr) return nullptr;
    auto* attribute = reinterpret_cast<qvsl_xml_attribute*>(block);
    char* name_copy = block + kHeader;
    char* value_copy = name_copy + name_length + 1;
    qvsl_memory_memcpy(name_copy, name, name_length + 1);
    qvsl_memory_memcpy(value_copy, value, value_length + 1);
    attribute->name = name_copy;
    attribute->value = value_copy;
    attribute->name_length = static_cast<uint32_t>(name_length);
    attribute->value_length = static_cast<uint32_t>(value_length);
    attribute->hash = name_hash(name, name_length);
    attribute->next = nullptr;
    attribute->prev = nullptr;
    return attribute;
}

// ---- The attribute index -------------------------------------------------------

// Below this many attributes a walk of the list is as quick as the index.
constexpr uint32_t kIndexedAttributes = 8;

bool same_name(const qvsl_xml_attribute& a, const char* name, size_t length, uint32_t hash) {
    // The length is compared before the bytes, so memcmp cannot run past either name; an equal
    // hash alone would not prove equal names.
    return a.hash == hash && a.name_length == length && std::memcmp(a.name, name, length) == 0;
}

// The slot of the attribute with that name, or of the empty slot where it
// would go.
uint32_t index_slot(const qvsl_xml_element& e, const char* name, size_t length, uint32_t hash) {
    // The mask stands in for a modulo and needs a power of two, so a capacity of 0 must not get
    // here. With 16 slots a hash of 0x1F starts at slot 15, and the next probe wraps to 0.
    const uint32_t mask = e.index_capacity - 1;
    uint32_t slot = hash & mask;
    // A missing name ends the search only at an empty slot. Setting an attribute keeps at least
    // half the slots empty; a full index would loop forever.
    while (e.attribute_index[slot] != nullptr && !same_name(*e.attribute_index[slot], name, length, hash)) {
        slot = (slot + 1) & mask;
    }
    return slot;
}

// Makes the index at twice the room the attributes need, from the list.
bool rebuild_index(qvsl_xml_element& e, uint32_t attributes) {
    // 8 attributes get 16 slots; 9 need 18, so the loop goes on to 32.
    uint64_t capacity = 16;
    while (capacity < uint64_t{attributes} * 2) capacity *= 2;
    if (capacity > std::numeric_limits<uint32_t>::max() ||
        capacity > std::numeric_limits<size_t>::max() / sizeof(qvsl_xml_attribute*))
        return false;
    const size_t bytes = static_cast<size_t>(capacity) * sizeof(qvsl_xml_attribute*);
    auto* index = static_cast<qvsl_xml_attribute**>(qvsl_memory_alloc(bytes));
    if (index == nullptr) return false;
    qvsl_memory_memset(index, 0, bytes);
    // The old index goes only once the new one exists, so a failure leaves it usable.
    qvsl_memory_free(e.attribute_index);
    e.attribute_index = index;
    // Set before the loop, because index_slot takes its mask from it. The names in the list
    // differ, so each lookup ends at an empty slot.
    e.index_capacity = static_cast<uint32_t>(capacity);
    for (qvsl_xml_attribute* a = e.attributes; a != nullptr; a = a->next) {
        e.attribute_index[index_slot(e, a->name, a->name_length, a->hash)] = a;
    }
    return true;
}

// Empties a slot; the entries after it that belong at or before it move up,
// so that no search stops early (linear probing without tombstones).
void index_erase(qvsl_xml_element& e, uint32_t slot) {
    const uint32_t mask = e.index_capacity - 1;
    uint32_t hole = slot;
    // With 16 slots and two entries of home 3 in slots 3 and 4, erasing slot 3 moves the second
    // one up and empties 4. Across the end, with the hole at 15 and next at 0, an entry of home 0
    // stays and one of home 15 moves.
    for (uint32_t next = (hole + 1) & mask; e.attribute_index[next] != nullptr; next = (next + 1) & mask) {
        const uint32_t home = e.attribute_index[next]->hash & mask;
        // Whether `home` lies cyclically in (hole, next]: then it stays.
        const bool stays = hole <= next ? (home > hole && home <= next) : (home > hole || home <= next);
        if (stays) continue;
        e.attribute_index[hole] = e.attribute_index[next];
        hole = next;
    }
    e.attribute_index[hole] = nullptr;
}

// Where a neighbour is missing, the list's head or tail is changed instead. The index and the
// attribute's memory are left to the caller.
void unlink_attribute(qvsl_xml_element& e, qvsl_xml_attribute* a) {
    (a->prev != nullptr ? a->prev->next : e.attributes) = a->next;
    (a->next != nullptr ? a->next->prev : e.last_attribute) = a->prev;
    --e.attribute_count;
}

void append_attribute(qvsl_xml_element& e, qvsl_xml_attribute* a) {
    a->prev = e.last_attribute;
    a->next = nullptr;
    (e.last_attribute != nullptr ? e.last_attribute->next : e.attributes) = a;
    e.last_attribute = a;
    ++e.attribute_count;
}

// 4 slots first, then 5/4 of the old count (at least 2 more): geometric, so
// appending n children costs O(n) copies in all.
bool grow_children(qvsl_xml_element& parent) {
    // The division rounds down: 4 grows to 5, then 6, 7, 8, 10, 12, 15.
    uint64_t capacity = parent.child_capacity == 0 ? 4 : uint64_t{parent.child_capacity} * 5 / 4;
    if (capacity <= parent.child_capacity) capacity = uint64_t{parent.child_capacity} + 2;
    if (capacity > std::numeric_limits<uint32_t>::max() ||
        capacity > std::numeric_limits<size_t>::max() / sizeof(qvsl_xml_element*))
        return false;
    // Kept in a local first, so that a null result overwrites neither the parent's array pointer
    // nor its capacity.
    auto* children = static_cast<qvsl_xml_element**>(
        qvsl_memory_realloc(parent.children, static_cast<size_t>(capacity) * sizeof(qvsl_xml_element*)));
    if (children == nullptr) return false;
    for (uint64_t i = parent.child_capacity; i < capacity; ++i) children[i] = nullptr;
    parent.children = children;
    parent.child_capacity = static_cast<uint32_t>(capacity);
    return true;
}

}  // namespace

// ---- Element tree entry points -----------------------------------------------

qvsl_xml_element* qvsl_xml_element_create(const char* name, const char* text) {
    // An empty text counts as none, so creating "a" with "" renders as <a/>.
    const bool has_text = text != nullptr && text[0] != '\0';
    return make_element(name, has_text ? text : nullptr, has_text ? std::strlen(text) : 0, false);
}

qvsl_xml_element* qvsl_xml_element_create_data(const char* name, const void* data, uint32_t length) {
    if (length != 0 && data == nullptr) return nullptr;
    return make_element(name, length != 0 ? data : nullptr, length, true);
}

qvsl_error_code qvsl_xml_element_free(qvsl_xml_element* element) {
    if (element == nullptr) return QVSL_SUCCESS;
    // The list reaches every attribute, so the index needs only its own array freed. The next
    // pointer is read before its holder goes.
    for (qvsl_xml_attribute* a = element->attributes; a != nullptr;) {
        qvsl_xml_attribute* next = a->next;
        qvsl_memory_free(a);
        a = next;
    }
    qvsl_memory_free(element->attribute_index);
    // Recurses once per level of the tree. An element must therefore hang under one parent only,
    // and an appended child must not be freed on its own.
    for (uint32_t i = 0; i < element->child_count; ++i) qvsl_xml_element_free(element->children[i]);
    qvsl_memory_free(element->children);
    qvsl_memory_free(element);
    return QVSL_SUCCESS;
}

// Points into the element's block, so it is valid until the element is freed; null for an element
// made with data.
const char* qvsl_xml_element_get_value(const qvsl_xml_element* element) {
    return element != nullptr ? element->value : nullptr;
}

uint32_t qvsl_xml_attribute_count(const qvsl_xml_element* element) {
    return element != nullptr ? element->attribute_count : 0;
}

qvsl_error_code qvsl_xml_attribute_set(qvsl_xml_element* element, const char* name, const char* value) {
    if (element == nullptr || name == nullptr) return QVSL_REPORT(kInvalidArg);
    const size_t length = std::strlen(name);
    const uint32_t hash = name_hash(name, length);
    qvsl_xml_attribute* added = nullptr;
    // Without a value, added stays null and the call only removes; a name that is not there still
    // gives success.
    if (value != nullptr && value[0] != '\0') {
        // Made before the old one goes, so a failure changes nothing.
        added = make_attribute(name, value);
        if (added == nullptr) return QVSL_REPORT(kNoMemory);
        // Counts one more even when the name will replace an old one. The index first appears at 8
        // and is rebuilt at 9 (18 > 16), then at 17 (34 > 32).
        const uint32_t needed = element->attribute_count + 1;
        if (needed >= kIndexedAttributes && uint64_t{needed} * 2 > element->index_capacity &&
            !rebuild_index(*element, needed)) {
            qvsl_memory_free(added);
            return QVSL_REPORT(kNoMemory);
        }
    }
    qvsl_xml_attribute* old = nullptr;
    uint32_t slot = 0;
    if (element->index_capacity != 0) {
        // Looked up after any rebuild, since a rebuild moves entries and an earlier slot number
        // would be stale.
        slot = index_slot(*element, name, length, hash);
        old = element->attribute_index[slot];
    } else {
        for (qvsl_xml_attribute* a = element->attributes; a != nullptr && old == nullptr; a = a->next) {
            if (same_name(*a, name, length, hash)) old = a;
        }
    }
    if (old != nullptr) {
        // Names are unique in the list: the one found is the only one.
        if (element->index_capacity != 0) index_erase(*element, slot);
        // Follows the index erasure and precedes the free, so neither structure keeps a pointer to
        // freed memory.
        unlink_attribute(*element, old);
        qvsl_memory_free(old);
    }
    if (added != nullptr) {
        append_attribute(*element, added);
        if (element->index_capacity != 0) {
            // Searched anew, because the erasure may have shifted entries and the slot found above
            // may no longer be the right one.
            element->attribute_index[index_slot(*element, added->name, added->name_length, added->hash)] = added;
        }
    }
    return QVSL_SUCCESS;
}

uint32_t qvsl_xml_child_count(const qvsl_xml_element* element) {
    return element != nullptr ? element->child_count : 0;
}

qvsl_error_code qvsl_xml_child_append(qvsl_xml_element* parent, qvsl_xml_element* child) {
    if (parent == nullptr || child == nullptr) return QVSL_REPORT(kInvalidArg);
    // Room is made before the child is stored, so on failure the caller still owns the child.
    if (parent->child_count == parent->child_capacity && !grow_children(*parent)) return QVSL_REPORT(kNoMemory);
    parent->children[parent->child_count++] = child;
    return QVSL_SUCCESS;
}
namespace qvsl::xml {

// The data is lent, not copied, and lives as long as the element. Both outputs are written only on
// success, and neither pointer may be null.
qvsl_error_code element_data(const qvsl_xml_element& element, const uint8_t** data, uint32_t* length) {
    if (element.data == nullptr) return kNoData;
    *data = element.data;
    *length = element.data_length;
    return QVSL_SUCCESS;
}
}  // namespace qvsl::xml
