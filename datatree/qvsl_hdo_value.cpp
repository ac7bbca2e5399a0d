// Data-tree values: shared records with a name, a type, content and
// attributes; handles on them; copy on write of a shared record's text.
#include <cstring>

#include "qvsl_hdo_internal.h"
#include "qvsl_hdo_read.h"
#include "qvsl_log.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_table_walk.h"
#include "qvsl_xml.h"

namespace {

constexpr char kModule[] = "qvsl_hdo_value";

using namespace qvsl::hdo;

// A record with fewer references than this is held by its node's table and
// the handle at hand at most, and may be changed in place.
constexpr uint32_t kSharedReferences = 3;

qvsl_error_code check_node(const hdo_node* node, uint32_t line) {
    if (node == nullptr) return ::qvsl::report(line, kModule, kInvalidArg);
    if (node->magic != kNodeMagic) return ::qvsl::report(line, kModule, kWrongHandle);
    return QVSL_SUCCESS;
}

qvsl_error_code check_handle(const hdo_value* value, uint32_t line) {
    if (value == nullptr) return ::qvsl::report(line, kModule, kInvalidArg);
    if (value->magic != kValueMagic) return ::qvsl::report(line, kModule, kWrongHandle);
    return QVSL_SUCCESS;
}

#define CHECK(check, object)                                                           \
    do {                                                                               \
        if (const qvsl_error_code check_ = check((object), __LINE__)) return check_;   \
    } while (0)

qvsl_error_code table_code(qvsl_error_code code) {
    return QVSL_CODE_PART(code) == QVSL_CODE_NO_MEMORY ? kNoMemory : code;
}

uint32_t references_of(const hdo_value_data* data) { return __atomic_load_n(&data->references, __ATOMIC_ACQUIRE); }

bool hidden(const hdo_value_data* data) { return (data->flags & QVSL_HDO_FLAG_HIDDEN) != 0; }

// A new record with one reference, the name given and nothing else. Each
// field is set by hand: zeroing the whole record compiles to a string store
// whose start costs more than the dozen stores, on every value read.
void start_record(hdo_value_data* data, qvsl::block_pool* pool, const char* name) {
    static_assert(sizeof(hdo_value_data) == (sizeof(void*) == 8 ? 72 : 44), "every field is set below");
    data->lock = qvsl::object_lock{};
    data->attributes = nullptr;
    data->name = name;
    data->content = nullptr;
    data->destructor = nullptr;
    data->pool = pool;
    data->references = 1;
    data->size = 0;
    data->flags = 0;
    data->type = QVSL_HDO_VALUE_NONE;
    data->content_inline = 0;
}

// One block: the record, its name, then `text_room` bytes for a text of its
// own (*out_text, when there is room), so that a value read from XML costs
// one allocation.
hdo_value_data* allocate_record(const char* name, size_t name_length, size_t text_room, qvsl::block_pool* pool,
                                char** out_text) {
    const size_t name_size = name_length + 1;
    if (text_room > UINT32_MAX || name_size > SIZE_MAX - sizeof(hdo_value_data) - text_room) return nullptr;
    qvsl::block_pool* from = nullptr;
    auto* data = static_cast<hdo_value_data*>(
        qvsl::pooled_alloc(pool, sizeof(hdo_value_data) + name_size + text_room, &from));
    if (data == nullptr) return nullptr;
    char* name_copy = reinterpret_cast<char*>(data + 1);
    std::memcpy(name_copy, name, name_length);
    name_copy[name_length] = '\0';
    start_record(data, from, name_copy);
    *out_text = text_room != 0 ? name_copy + name_size : nullptr;
    return data;
}

// The text inside the record's block (length bytes and a terminator)
// becomes its content.
void own_inline_text(hdo_value_data* data, char* text, uint32_t length) {
    data->type = QVSL_HDO_VALUE_TEXT;
    data->content = text;
    data->size = length + 1;
    data->content_inline = 1;
}

// A record with the name, and the text given at creation when `with_text`.
hdo_value_data* make_record(const char* name, const char* text, bool with_text) {
    const size_t text_size = with_text && text != nullptr ? std::strlen(text) + 1 : 0;
    char* text_copy = nullptr;
    hdo_value_data* data = allocate_record(name, std::strlen(name), text_size, nullptr, &text_copy);
    if (data == nullptr) return nullptr;
    if (with_text) data->type = QVSL_HDO_VALUE_TEXT;
    if (text_copy != nullptr) {
        std::memcpy(text_copy, text, text_size);
        own_inline_text(data, text_copy, static_cast<uint32_t>(text_size - 1));
    }
    return data;
}

void clear_content(hdo_value_data* data) {
    switch (data->type) {
        case QVSL_HDO_VALUE_TEXT:
        case QVSL_HDO_VALUE_BINARY:
            if (!data->content_inline) qvsl_memory_free(data->content);
            break;
        case QVSL_HDO_VALUE_CUSTOM:
            if (data->destructor != nullptr) data->destructor(data->content, data->size);
            break;
        default: break;
    }
    data->type = QVSL_HDO_VALUE_NONE;
    data->size = 0;
    data->content = nullptr;
    data->content_inline = 0;
    data->destructor = nullptr;
}

// A heap copy of the text with its size (length + 1); none for a null text.
qvsl_error_code copy_text(const char* text, char** out_copy, uint32_t* out_size) {
    *out_copy = nullptr;
    *out_size = 0;
    if (text == nullptr) return QVSL_SUCCESS;
    const size_t size = std::strlen(text) + 1;
    if (size > UINT32_MAX) return QVSL_REPORT(kInvalidArg);
    auto* copy = static_cast<char*>(qvsl_memory_alloc(size));
    if (copy == nullptr) return QVSL_REPORT(kNoMemory);
    std::memcpy(copy, text, size);
    *out_copy = copy;
    *out_size = static_cast<uint32_t>(size);
    return QVSL_SUCCESS;
}

void store_text(hdo_value_data* data, char* copy, uint32_t size) {
    clear_content(data);
    data->type = QVSL_HDO_VALUE_TEXT;
    data->content = copy;
    data->size = size;
}

// A handle on (node, record), each gaining a reference; null when memory runs
// out. The node is locked by the caller.
hdo_value* make_handle() {
    auto* handle = static_cast<hdo_value*>(qvsl_memory_alloc(sizeof(hdo_value)));
    if (handle != nullptr) std::memset(handle, 0, sizeof *handle);
    return handle;
}

void fill_handle(hdo_value* handle, hdo_node* node, hdo_value_data* data) {
    addref(node);
    value_data_addref(data);
    handle->node = node;
    handle->data = data;
    handle->magic = kValueMagic;
}

qvsl_error_code make_values_table(qvsl::block_pool* pool, qvsl_hashtable** out) {
    return table_code(
        qvsl::hashtable_create_pooled(pool, out, kTableBuckets, QVSL_HASHTABLE_DUPLICATES, value_table_free,
                                      qvsl::table_index::on_demand));
}

// Removes the index-th value of the name from the node's table (the node
// locked, the entry known to be a record) and answers its record, whose table
// reference the caller now holds.
hdo_value_data* take_entry(hdo_node* node, const char* name, uint32_t index) {
    void* pointer = nullptr;
    if (qvsl_hashtable_take_nth(node->values, name, index, &pointer, nullptr) != QVSL_SUCCESS) return nullptr;
    auto* data = static_cast<hdo_value_data*>(pointer);
    if (hidden(data) && node->hidden_values != 0) --node->hidden_values;
    return data;
}

// Puts a record into the node (locked by the caller) as the adds do; the
// table's reference is the caller's on success and stays the caller's on
// failure. `flags` are the insert flags; a new record takes them when it is
// appended, an existing one keeps its own.
qvsl_error_code put_record(hdo_node* node, const char* name, hdo_value_data* data, uint32_t flags, bool is_new) {
    if ((node->flags & QVSL_HDO_FLAG_READONLY) != 0) return QVSL_REPORT(kReadOnly);
    qvsl_hashtable* made = nullptr;
    if (node->values == nullptr) {
        if (const qvsl_error_code code = make_values_table(node->pool, &made)) return QVSL_REPORT(code);
    }
    qvsl_hashtable* table = made != nullptr ? made : node->values;
    bool replacing = false;
    if (made == nullptr && (flags & (QVSL_HDO_FLAG_REPLACE | QVSL_HDO_FLAG_UNIQUE)) != 0) {
        void* first = nullptr;
        uint32_t kind = 0;
        const bool exists = qvsl_hashtable_lookup(table, name, &first, &kind) == QVSL_SUCCESS;
        if (exists && kind != kKindValue) return QVSL_REPORT(kDataCorruption);
        if (exists && (node->flags & QVSL_HDO_FLAG_UNIQUE) != 0) return QVSL_REPORT(kReadOnly);
        replacing = exists;
    }
    if (const qvsl_error_code code = qvsl_hashtable_insert(table, name, data, kKindValue, 0)) {
        (void)qvsl_hashtable_delete(made);  // empty, and ours
        return QVSL_REPORT(table_code(code));
    }
    node->values = table;
    if (replacing) {
        // The new entry went last: the first of the name is the old one.
        if (hdo_value_data* old = take_entry(node, name, 0)) value_data_release(old);
    } else if (is_new) {
        data->flags = flags;
    }
    // The hidden count follows the entries: a replacement that carries the
    // flag counts as an append does.
    if (hidden(data)) ++node->hidden_values;
    return QVSL_SUCCESS;
}


// add text and add empty.
qvsl_error_code add_new(hdo_node* node, const char* name, const char* text, bool with_text, uint32_t flags,
                        hdo_value** out_value) {
    CHECK(check_node, node);
    if (!valid_name(name)) return QVSL_REPORT(kTableInvalidArg);
    hdo_value_data* data = make_record(name, text, with_text);
    if (data == nullptr) return QVSL_REPORT(kNoMemory);
    // The handle is made first: once the record is in, nothing may fail.
    hdo_value* handle = nullptr;
    if (out_value != nullptr && (handle = make_handle()) == nullptr) {
        value_data_release(data);
        return QVSL_REPORT(kNoMemory);
    }
    node_guard guard(node->lock);
    if (const qvsl_error_code code = put_record(node, name, data, flags, true)) {
        qvsl_memory_free(handle);
        value_data_release(data);
        return code;
    }
    if (handle != nullptr) {
        fill_handle(handle, node, data);
        *out_value = handle;
    }
    return QVSL_SUCCESS;
}

// The handle's record, read under its node's lock, when it has the type.
template <typename Read>
qvsl_error_code read_typed(hdo_value* value, uint32_t type, Read&& read) {
    node_guard guard(value->node->lock);
    if (value->data->type != type) return QVSL_REPORT(kWrongType);
    read(*value->data);
    return QVSL_SUCCESS;
}

// Finds the record among the node's values of its own name.
bool find_index(hdo_node* node, const hdo_value_data* data, uint32_t* out_index) {
    for (uint32_t index = 0;; ++index) {
        void* pointer = nullptr;
        if (node->values == nullptr ||
            qvsl_hashtable_lookup_nth(node->values, data->name, index, &pointer, nullptr) != QVSL_SUCCESS) {
            return false;
        }
        if (pointer == data) {
            *out_index = index;
            return true;
        }
    }
}

qvsl_error_code index_of(hdo_node* node, const hdo_value_data* data, uint32_t* out_index) {
    return find_index(node, data, out_index) ? QVSL_SUCCESS : QVSL_REPORT(kLateUpdate);
}

void log_copy_on_write(uint32_t references) {
    const qvsl_log_hook_fn hook = qvsl::log_hook();
    if (hook != nullptr && (qvsl::log_flags(QVSL_PKG_HDO) & QVSL_LOG_LEVEL_DEBUG) != 0) {
        hook(__LINE__, kModule, QVSL_PKG_HDO, QVSL_LOG_LEVEL_DEBUG, "HDO value refcount=%d. Creating new ref value.",
             static_cast<int>(references));
    }
}

}  // namespace

namespace qvsl::hdo {

void value_data_addref(hdo_value_data* data) { __atomic_add_fetch(&data->references, 1u, __ATOMIC_RELAXED); }

void value_data_release(hdo_value_data* data) {
    // The last reference (the common case of a tree torn down) cannot be
    // joined by another: taking one needs a reference or a table that holds
    // one. So reading 1 means ours is the last, without a write.
    if (__atomic_load_n(&data->references, __ATOMIC_ACQUIRE) != 1 &&
        __atomic_sub_fetch(&data->references, 1u, __ATOMIC_ACQ_REL) != 0) {
        return;
    }
    // As with nodes: a lock is never destroyed while someone may be leaving it.
    data->lock.pass();
    clear_content(data);
    qvsl::stringmap_destroy(data->attributes);
    qvsl::pooled_free(data->pool, data);
}

void value_table_free(void* pointer, uint32_t size) {
    if (size == kKindValue) value_data_release(static_cast<hdo_value_data*>(pointer));
}

qvsl_error_code add_record(hdo_node* node, const char* name, hdo_value_data* data) {
    value_data_addref(data);
    node_guard guard(node->lock);
    const qvsl_error_code code = put_record(node, name, data, data->flags, false);
    if (code != QVSL_SUCCESS) value_data_release(data);
    return code;
}

qvsl_error_code add_text_value(hdo_node* node, const char* name, uint32_t name_length, const char* raw,
                               uint32_t length, qvsl_stringmap* attributes) {
    // Decoding never makes a text longer than the document's.
    if (length == UINT32_MAX) return QVSL_REPORT(kNoMemory);
    if (name_length == 0) return QVSL_REPORT(kTableInvalidArg);
    if (node->values == nullptr) {
        if (const qvsl_error_code code = make_values_table(node->pool, &node->values)) return QVSL_REPORT(code);
    }
    if (qvsl::block_pool_open(node->pool) && qvsl::block_pool_can_share()) {
        // The record lives in its table entry's block and takes the entry's
        // key as its name: one block and one copy of the name per value.
        const char* key = nullptr;
        qvsl::block_pool* pool = nullptr;
        void* room = qvsl::hashtable_append_with_room(node->values, name, name_length,
                                                      sizeof(hdo_value_data) + size_t{length} + 1, kKindValue,
                                                      &key, &pool);
        if (room == nullptr) return QVSL_REPORT(kNoMemory);
        auto* data = static_cast<hdo_value_data*>(room);
        start_record(data, pool, key);
        char* text = reinterpret_cast<char*>(data + 1);
        own_inline_text(data, text, qvsl::xml::decode_into(raw, length, text));
        data->attributes = attributes;
        return QVSL_SUCCESS;
    }
    char* text = nullptr;
    hdo_value_data* data = allocate_record(name, name_length, size_t{length} + 1, node->pool, &text);
    if (data == nullptr) return QVSL_REPORT(kNoMemory);
    own_inline_text(data, text, qvsl::xml::decode_into(raw, length, text));
    // A node being read carries no insert flags, and the record none.
    if (const qvsl_error_code code = qvsl::hashtable_insert_private(node->values, name, name_length, data, kKindValue, 0)) {
        value_data_release(data);
        return QVSL_REPORT(table_code(code));
    }
    data->attributes = attributes;
    return QVSL_SUCCESS;
}

qvsl_error_code visible_value(hdo_node* node, uint32_t position, const char** out_name, hdo_value_data** out_data) {
    void* pointer = nullptr;
    if (node->hidden_values == 0) {
        if (const qvsl_error_code code = table_entry(node->values, position, kKindValue, out_name, &pointer)) {
            return code;
        }
        *out_data = static_cast<hdo_value_data*>(pointer);
        return QVSL_SUCCESS;
    }
    uint32_t seen = 0;
    for (uint32_t i = 0;; ++i) {
        const char* name = nullptr;
        if (const qvsl_error_code code = table_entry(node->values, i, kKindValue, &name, &pointer)) return code;
        auto* data = static_cast<hdo_value_data*>(pointer);
        if (hidden(data)) continue;
        if (seen++ == position) {
            if (out_name != nullptr) *out_name = name;
            *out_data = data;
            return QVSL_SUCCESS;
        }
    }
}

qvsl_error_code copy_attributes(qvsl_stringmap* source, qvsl_stringmap** out) {
    *out = nullptr;
    if (source == nullptr) return QVSL_SUCCESS;
    uint32_t names = 0;
    if (const qvsl_error_code code = qvsl_stringmap_count(source, &names)) return table_code(code);
    qvsl_stringmap* copy = nullptr;
    if (const qvsl_error_code code = qvsl_stringmap_create(&copy, attribute_buckets(names), 0)) {
        return table_code(code);
    }
    for (uint32_t i = 0;; ++i) {
        const char* name = nullptr;
        const char* text = nullptr;
        if (qvsl_stringmap_get_by_index(source, i, &name, &text) != QVSL_SUCCESS) break;
        if (const qvsl_error_code code = qvsl_stringmap_set(copy, name, text)) {
            (void)qvsl_stringmap_delete(copy);  // ours
            return table_code(code);
        }
    }
    *out = copy;
    return QVSL_SUCCESS;
}

qvsl_error_code visit_values(hdo_node* node, value_visitor visit, void* data) {
    CHECK(check_node, node);
    node_guard guard(node->lock);
    qvsl::table_item item{};
    for (const void* at = nullptr; qvsl::hashtable_walk(node->values, &at, &item);) {
        if (item.size != kKindValue) return QVSL_REPORT(kDataCorruption);
        const auto* record = static_cast<const hdo_value_data*>(item.value);
        if (hidden(record)) continue;
        const char* text = record->type == QVSL_HDO_VALUE_TEXT ? static_cast<const char*>(record->content) : nullptr;
        if (const qvsl_error_code code = visit(data, item.key, text)) return code;
    }
    return QVSL_SUCCESS;
}

}  // namespace qvsl::hdo

qvsl_error_code qvsl_hdo_value_add_text(hdo_node* node, const char* name, const char* text, uint32_t flags,
                                        hdo_value** out_value) {
    return add_new(node, name, text, true, flags, out_value);
}

qvsl_error_code qvsl_hdo_value_add_empty(hdo_node* node, const char* name, uint32_t flags, hdo_value** out_value) {
    return add_new(node, name, nullptr, false, flags, out_value);
}

qvsl_error_code qvsl_hdo_value_add(hdo_node* node, const char* name, hdo_value* value) {
    CHECK(check_node, node);
    CHECK(check_handle, value);
    if (!valid_name(name)) return QVSL_REPORT(kTableInvalidArg);
    return add_record(node, name, value->data);
}

qvsl_error_code qvsl_hdo_value_get(hdo_node* node, const char* name, uint32_t index, hdo_value** out_value) {
    CHECK(check_node, node);
    node_guard guard(node->lock);
    if (node->values == nullptr) return kNotFound;
    void* pointer = nullptr;
    if (name == nullptr || name[0] == '\0') {
        if (const qvsl_error_code code = table_entry(node->values, index, kKindValue, nullptr, &pointer)) return code;
    } else {
        uint32_t kind = 0;
        if (const qvsl_error_code code = qvsl_hashtable_lookup_nth(node->values, name, index, &pointer, &kind)) {
            return code;
        }
        if (kind != kKindValue) return QVSL_REPORT(kDataCorruption);
    }
    if (out_value == nullptr) return QVSL_SUCCESS;
    hdo_value* handle = make_handle();
    if (handle == nullptr) return QVSL_REPORT(kNoMemory);
    fill_handle(handle, node, static_cast<hdo_value_data*>(pointer));
    *out_value = handle;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_hdo_value_take(hdo_node* node, const char* name, uint32_t index, hdo_value** out_value) {
    CHECK(check_node, node);
    hdo_value_data* data = nullptr;
    {
        node_guard guard(node->lock);
        if (node->values == nullptr) return QVSL_REPORT(kNotFoundError);
        void* pointer = nullptr;
        uint32_t kind = 0;
        if (const qvsl_error_code code = qvsl_hashtable_lookup_nth(node->values, name, index, &pointer, &kind)) {
            return code;
        }
        if (kind != kKindValue) return QVSL_REPORT(kDataCorruption);
        hdo_value* handle = nullptr;
        if (out_value != nullptr && (handle = make_handle()) == nullptr) return QVSL_REPORT(kNoMemory);
        data = take_entry(node, name, index);
        if (handle != nullptr) {
            fill_handle(handle, node, data);
            *out_value = handle;
        }
    }
    value_data_release(data);  // the table's reference
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_hdo_value_get_by_index(hdo_node* node, uint32_t index, const char** out_name,
                                            hdo_value** out_value) {
    CHECK(check_node, node);
    node_guard guard(node->lock);
    hdo_value_data* data = nullptr;
    if (const qvsl_error_code code = visible_value(node, index, out_name, &data)) return code;
    if (out_value == nullptr) return QVSL_SUCCESS;
    hdo_value* handle = make_handle();
    if (handle == nullptr) return QVSL_REPORT(kNoMemory);
    fill_handle(handle, node, data);
    *out_value = handle;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_hdo_value_count(hdo_node* node, const char* name, uint32_t* out_count) {
    CHECK(check_node, node);
    if (out_count == nullptr) return QVSL_REPORT(kInvalidArg);
    node_guard guard(node->lock);
    if (node->values == nullptr) {
        *out_count = 0;
        return kNotFound;
    }
    if (name != nullptr && name[0] != '\0') return qvsl_hashtable_key_count(node->values, name, out_count);
    uint32_t count = 0;
    if (const qvsl_error_code code = qvsl_hashtable_count(node->values, &count)) return code;
    *out_count = count >= node->hidden_values ? count - node->hidden_values : 0;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_hdo_value_release(hdo_value* value) {
    if (value == nullptr) return QVSL_SUCCESS;
    CHECK(check_handle, value);
    hdo_node* node = value->node;
    value_data_release(value->data);
    value->magic = 0;
    qvsl_memory_free(value);
    return release(node);
}

qvsl_error_code qvsl_hdo_value_get_text(hdo_value* value, const char** out_text) {
    CHECK(check_handle, value);
    return read_typed(value, QVSL_HDO_VALUE_TEXT, [&](const hdo_value_data& data) {
        if (out_text != nullptr) *out_text = static_cast<const char*>(data.content);
    });
}

qvsl_error_code qvsl_hdo_value_get_integer(hdo_value* value, int32_t* out_integer) {
    CHECK(check_handle, value);
    return read_typed(value, QVSL_HDO_VALUE_INTEGER, [&](const hdo_value_data& data) {
        if (out_integer != nullptr) *out_integer = data.integer;
    });
}

qvsl_error_code qvsl_hdo_value_get_binary(hdo_value* value, const void** out_data, uint32_t* out_size) {
    CHECK(check_handle, value);
    return read_typed(value, QVSL_HDO_VALUE_BINARY, [&](const hdo_value_data& data) {
        if (out_data != nullptr) *out_data = data.content;
        if (out_size != nullptr) *out_size = data.size;
    });
}

qvsl_error_code qvsl_hdo_value_get_custom(hdo_value* value, void** out_pointer, uint32_t* out_size) {
    CHECK(check_handle, value);
    return read_typed(value, QVSL_HDO_VALUE_CUSTOM, [&](const hdo_value_data& data) {
        if (out_pointer != nullptr) *out_pointer = data.content;
        if (out_size != nullptr) *out_size = data.size;
    });
}

qvsl_error_code qvsl_hdo_value_get_name(hdo_value* value, const char** out_name) {
    CHECK(check_handle, value);
    if (out_name == nullptr) return QVSL_REPORT(kInvalidArg);
    *out_name = value->data->name;  // fixed for the record's life
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_hdo_value_get_type(hdo_value* value, uint32_t* out_type) {
    CHECK(check_handle, value);
    if (out_type == nullptr) return QVSL_REPORT(kInvalidArg);
    node_guard guard(value->node->lock);
    *out_type = value->data->type;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_hdo_value_set_text(hdo_value* value, const char* text) {
    CHECK(check_handle, value);
    hdo_node* node = value->node;
    node_guard guard(node->lock);
    if ((node->flags & QVSL_HDO_FLAG_READONLY) != 0) return QVSL_REPORT(kReadOnly);
    char* copy = nullptr;
    uint32_t size = 0;
    if (const qvsl_error_code code = copy_text(text, &copy, &size)) return code;
    hdo_value_data* data = value->data;
    const uint32_t references = references_of(data);
    // In place only when nobody but this node (whose lock its readers take)
    // and this handle holds the record: a record taken out of the node and
    // added to another is read under that other node's lock.
    uint32_t index = 0;
    const bool in_node = references < kSharedReferences && find_index(node, data, &index);
    if (references == 1 || in_node) {
        node_guard record_guard(data->lock);
        store_text(data, copy, size);
        return QVSL_SUCCESS;
    }

    // Shared with another tree or handle: this node gets a record of its own.
    log_copy_on_write(references);
    hdo_value_data* fresh = nullptr;
    qvsl_stringmap* attributes = nullptr;
    qvsl_error_code code = index_of(node, data, &index);
    if (code == QVSL_SUCCESS) {
        node_guard record_guard(data->lock);
        code = copy_attributes(data->attributes, &attributes);
        if (code != QVSL_SUCCESS) code = QVSL_REPORT(code);
    }
    if (code == QVSL_SUCCESS && (fresh = make_record(data->name, nullptr, false)) == nullptr) {
        code = QVSL_REPORT(kNoMemory);
    }
    if (code == QVSL_SUCCESS) {
        fresh->attributes = attributes;
        // The table's reference of the old record goes with its entry.
        code = qvsl_hashtable_update_nth(node->values, data->name, index, fresh, kKindValue, 0);
        if (code != QVSL_SUCCESS) code = QVSL_REPORT(table_code(code));
    }
    if (code != QVSL_SUCCESS) {
        if (fresh != nullptr) {
            value_data_release(fresh);  // takes the attribute copy with it
        } else {
            (void)qvsl_stringmap_delete(attributes);  // ours, or null
        }
        qvsl_memory_free(copy);
        return code;
    }
    if (hidden(data) && node->hidden_values != 0) --node->hidden_values;  // the new record has no flags
    value_data_addref(fresh);  // the handle's
    value->data = fresh;
    value_data_release(data);  // the handle's old one
    store_text(fresh, copy, size);
    return QVSL_SUCCESS;
}

// ---- Value attributes ----------------------------------------------------------

qvsl_error_code qvsl_hdo_value_attribute_set(hdo_value* value, const char* name, const char* text) {
    CHECK(check_handle, value);
    if (!valid_name(name)) return QVSL_REPORT(kTableInvalidArg);
    hdo_value_data* data = value->data;
    node_guard guard(data->lock);
    // A shared record keeps the attributes others see; a new name is harmless.
    if (references_of(data) > kSharedReferences - 1 && data->attributes != nullptr &&
        qvsl_stringmap_get(data->attributes, name, nullptr) == QVSL_SUCCESS) {
        return QVSL_REPORT(kReadOnly);
    }
    qvsl_stringmap* made = nullptr;
    if (data->attributes == nullptr) {
        if (const qvsl_error_code code = qvsl_stringmap_create(&made, kAttributeBuckets, 0)) {
            return QVSL_REPORT(table_code(code));
        }
    }
    qvsl_stringmap* map = made != nullptr ? made : data->attributes;
    if (const qvsl_error_code code = qvsl_stringmap_set(map, name, text)) {
        (void)qvsl_stringmap_delete(made);  // empty, and ours
        return QVSL_REPORT(table_code(code));
    }
    __atomic_store_n(&data->attributes, map, __ATOMIC_RELEASE);  // read without the lock by the writer
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_hdo_value_attribute_get(hdo_value* value, const char* name, const char** out_text) {
    CHECK(check_handle, value);
    node_guard guard(value->data->lock);
    if (value->data->attributes == nullptr) return kNotFound;
    return qvsl_stringmap_get(value->data->attributes, name, out_text);
}

qvsl_error_code qvsl_hdo_value_attribute_count(hdo_value* value, uint32_t* out_count) {
    CHECK(check_handle, value);
    if (out_count == nullptr) return QVSL_REPORT(kInvalidArg);
    node_guard guard(value->data->lock);
    if (value->data->attributes == nullptr) {
        *out_count = 0;
        return QVSL_SUCCESS;
    }
    return qvsl_stringmap_count(value->data->attributes, out_count);
}

qvsl_error_code qvsl_hdo_value_attribute_get_by_index(hdo_value* value, uint32_t index, const char** out_name,
                                                      const char** out_text) {
    CHECK(check_handle, value);
    node_guard guard(value->data->lock);
    if (value->data->attributes == nullptr) return kNotFound;
    const qvsl_error_code code = qvsl_stringmap_get_by_index(value->data->attributes, index, out_name, out_text);
    if (code != QVSL_SUCCESS && !QVSL_IS_ERROR(code)) return kNotFound;
    return code;
}
