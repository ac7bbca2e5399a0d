// Path-mapped result objects, their key maps, the computed values (extdata
// and product id) and qvsdk_sdkmanager_mdo_create_from_id.
#include "sdkmgr_impl_mdo_map.h"

#include <atomic>
#include <cstring>
#include <new>

#include "qvsl_hdo_qpath.h"
#include "qvsl_lock.h"
#include "qvsl_md5.h"
#include "qvsl_stringmap.h"
#include "qvsl_string.h"
#include "qvsl_tagid.h"
#include "qvsl_report.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_runtime.h"
#include "sdkmgr_intf_mdo.h"
#include "sdkmgr_serial.h"

namespace {

constexpr char kModule[] = "sdkmgr_impl_mdo_map";

using namespace sdkmgr;

constexpr qvsl_error_code kBadId = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_INVALID_FORMAT);

constexpr char kExtdataContext[] = "qvsdk_ctx_extdata";
constexpr char kXidContext[] = "qvsdk_ctx_xid";
constexpr char kCustom[] = "custom";
constexpr char kExtdataKey[] = "qvsdk_val_extdata";
constexpr char kProductIdKey[] = "qvsdk_val_productid";

struct key_row {
    const char* key;
    const char* path;  // NULL: a known key without a value
};

constexpr key_row kExtdataKeys[] = {
    {"qvsdk_val_tui", "TUI/$ID"},
    {"qvsdk_val_tui_tag", "TUI/$TAG"},
    {"_sdkmgr_val_tui_type", "TUI/@TYPE"},
    {"_sdkmgr_val_tui_rev", "TUI/@REV"},
    {"_sdkmgr_val_tui_ord", "TUI/@ORD"},
    {"_sdkmgr_val_lookup_type", "LOOKUP/@TYPE"},
    {"_sdkmgr_val_match_type", "LOOKUP/$MATCH"},
    {"_sdkmgr_val_alb_workorders", "LOOKUP/$WO_EXISTS"},
    {"qvsdk_val_toc_album", "LOOKUP/$TOC"},
    {"qvsdk_val_tracknumber", "TUI/@ORD"},
    {"qvsdk_val_track_matched", "TUI/@ORD"},
    {kExtdataKey, kCustom},
    {kProductIdKey, kCustom},
    {"qvsdk_val_albumtrackcnt", nullptr},
    {"_sdkmgr_val_genremeta_id", nullptr},
    {"_sdkmgr_val_lookup_lang", nullptr},
    {"qvsdk_val_full_result", nullptr},
    {"qvsdk_val_txtmatchscore", nullptr},
};

constexpr key_row kXidKeys[] = {
    {"qvsdk_val_xid_val", "$IDSTR"},
    {"_sdkmgr_val_xid_token", "$TOKEN"},
    {"qvsdk_val_xid_source", "@DATASOURCE"},
    {"qvsdk_val_xid_type", "@DATATYPE"},
    {"qvsdk_val_xid_vendor", "@VENDOR"},
};

constexpr key_row kTuiTypes[] = {
    {"qvsdk_tui_type_album", "ALBUM"},       {"_sdkmgr_tui_type_album", "ALBUM"},
    {"qvsdk_tui_type_track", "TRACK"},       {"_sdkmgr_tui_type_track", "TRACK"},
    {"qvsdk_tui_type_lyric", "LYRIC"},       {"_sdkmgr_tui_type_lyric", "LYRIC"},
    {"qvsdk_tui_type_dvd_set", "DVD_SET"},   {"_sdkmgr_tui_type_dvd_set", "DVD_SET"},
    {"qvsdk_tui_type_dvd_disc", "DVD_DISC"}, {"_sdkmgr_tui_type_dvd_disc", "DVD_DISC"},
    {"qvsdk_tui_type_videoclip", "VIDEO_CLIP"}, {"AV_WORK", "VIDEO_WORK"},
};

struct id_source_row {
    const char* source;
    const char* type;
};

// The first is compared without regard to case, the others exactly.
constexpr id_source_row kIdSources[] = {
    {"qvsdk_id_source_dskbid", "MUI"},
    {"qvsdk_id_source_album", "ALBUM"},
    {"qvsdk_id_source_track", "TRACK"},
    {"qvsdk_id_source_contributor", "CONTRIBUTOR"},
    {"qvsdk_id_source_videowork", "VIDEO_WORK"},
    {"qvsdk_id_source_videoseason", "VIDEO_SEASON"},
    {"qvsdk_id_source_videoseries", "VIDEO_SERIES"},
    {"qvsdk_id_source_videoprod", "DVD_SET"},
    {"qvsdk_id_source_videodisc", "DVD_DISC"},
    {"qvsdk_id_source_lyric", "LYRIC"},
};

// Built at the first use under the global lock, then only read.
constinit uint32_t g_uses = 0;
constinit std::atomic<qvsl_hashtable*> g_contexts{nullptr};
constinit std::atomic<qvsl_stringmap*> g_tui_types{nullptr};

// One recursive lock per tree, shared by the records of its nodes: the
// computed values change the tree, and a child object may read it at once.
struct tree_lock {
    qvsl_thread_critsec* section;
    std::atomic<uint32_t> references;
};

}  // namespace

struct sdkmgr_mdo_map_record {
    char* context;
    hdo_node* tree;
    tree_lock* lock;
    // The context's key map, found at the first read (the maps live until
    // shutdown, after which no object may be read).
    std::atomic<qvsl_stringmap*> keys;
    // The last key found and its path: a caller reads the same key again and
    // again. Only keys that fit are kept; the record's handle lock guards it.
    char last_key[48];
    const char* last_path;
};

namespace {

tree_lock* tree_lock_new() {
    void* block = qvsl_memory_alloc(sizeof(tree_lock));
    if (block == nullptr) return nullptr;
    auto* lock = new (block) tree_lock{nullptr, 1};
    if (qvsl_thread_critsec_create(&lock->section) != QVSL_SUCCESS) {
        qvsl_memory_free(lock);
        return nullptr;
    }
    return lock;
}

void tree_lock_release(tree_lock* lock) {
    if (lock == nullptr || lock->references.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    (void)qvsl_thread_critsec_delete(lock->section);  // the last holder
    qvsl_memory_free(lock);
}

// A record over the node; the lock is the tree's (shared) or a new one.
qvsl_error_code record_new(const char* context, hdo_node* tree, tree_lock* shared, sdkmgr_mdo_map_record** out) {
    void* block = qvsl_memory_alloc(sizeof(sdkmgr_mdo_map_record));
    if (block == nullptr) return QVSL_REPORT(kNoMemory);
    auto* record = new (block) sdkmgr_mdo_map_record{};
    record->context = qvsl_string_dup(context);
    record->lock = shared;
    if (shared != nullptr) {
        shared->references.fetch_add(1, std::memory_order_relaxed);
    } else {
        record->lock = tree_lock_new();
    }
    if (record->context == nullptr || record->lock == nullptr) {
        qvsl_string_free(record->context);
        tree_lock_release(record->lock);
        qvsl_memory_free(record);
        return QVSL_REPORT(kNoMemory);
    }
    (void)qvsl_hdo_addref(tree);  // a live node: it cannot refuse
    record->tree = tree;
    *out = record;
    return QVSL_SUCCESS;
}

// A table cleaner: it has nothing to report to.
void free_key_map(void* value, uint32_t) { (void)qvsl_stringmap_delete(static_cast<qvsl_stringmap*>(value)); }

template <size_t N>
qvsl_error_code fill(qvsl_stringmap* map, const key_row (&rows)[N]) {
    for (const key_row& row : rows) {
        if (const qvsl_error_code code = qvsl_stringmap_set(map, row.key, row.path)) return code;
    }
    return QVSL_SUCCESS;
}

template <size_t N>
qvsl_error_code add_context(qvsl_hashtable* contexts, const char* name, uint32_t buckets, uint32_t flags,
                            const key_row (&rows)[N]) {
    qvsl_stringmap* map = nullptr;
    qvsl_error_code code = qvsl_stringmap_create(&map, buckets, flags);
    if (code == QVSL_SUCCESS) code = fill(map, rows);
    if (code == QVSL_SUCCESS) code = qvsl_hashtable_insert(contexts, name, map, sizeof map, 0);
    if (code != QVSL_SUCCESS) (void)qvsl_stringmap_delete(map);  // not taken by the table
    return code;
}

// The key's path in the record's context: NULL for a key without one.
qvsl_error_code find_path(sdkmgr_mdo_map_record* record, const char* key, const char** out_path) {
    qvsl_stringmap* keys = record->keys.load(std::memory_order_acquire);
    if (keys == nullptr) {
        void* map = nullptr;
        if (const qvsl_error_code code =
                qvsl_hashtable_lookup(g_contexts.load(std::memory_order_acquire), record->context, &map, nullptr))
            return code;
        keys = static_cast<qvsl_stringmap*>(map);
        record->keys.store(keys, std::memory_order_release);
    }
    if (record->last_key[0] != '\0' && std::strcmp(record->last_key, key) == 0) {
        *out_path = record->last_path;
        return QVSL_SUCCESS;
    }
    const qvsl_error_code code = qvsl_stringmap_get(keys, key, out_path);
    if (code != QVSL_SUCCESS) return QVSL_REPORT(kUnsupported, "%s", key);
    if (const size_t size = qvsl_string_size(key); size <= sizeof record->last_key) {
        std::memcpy(record->last_key, key, size);
        record->last_path = *out_path;
    }
    return QVSL_SUCCESS;
}

bool lost_memory(qvsl_error_code code) { return QVSL_IS_ERROR(code) && QVSL_CODE_PART(code) == QVSL_CODE_NO_MEMORY; }

bool is_custom(const char* path) { return path != nullptr && std::strcmp(path, kCustom) == 0; }
bool has_ord(const char* path) { return std::strstr(path, "%ORD") != nullptr; }

// The match the ordinal names; a path with %ORD names it through the
// variables node and is asked for its first match.
template <typename Query>
qvsl_error_code query_at(hdo_node* tree, const char* path, uint32_t ordinal, Query query) {
    if (!has_ord(path)) return query(tree, path, nullptr, ordinal - 1);
    hdo_node* variables = nullptr;
    char number[16];
    qvsl_error_code code = qvsl_hdo_create(&variables);
    if (code == QVSL_SUCCESS)
        code = qvsl_hdo_value_add_text(variables, "ORD", qvsl_string_from_uint(ordinal, number, sizeof number), 0,
                                       nullptr);
    if (code == QVSL_SUCCESS) code = query(tree, path, variables, 0);
    (void)qvsl_hdo_release(variables);  // ours
    return code;
}

// The text of the node's first value of the name, NULL when there is none.
// Only running out of memory fails: a value that cannot be looked at is not
// one the caller may take for missing.
qvsl_error_code node_text(hdo_node* node, const char* name, const char** out_text) {
    *out_text = nullptr;
    hdo_value* value = nullptr;
    if (const qvsl_error_code code = qvsl_hdo_value_get(node, name, 0, &value))
        return lost_memory(code) ? code : QVSL_SUCCESS;
    if (qvsl_hdo_value_get_text(value, out_text) != QVSL_SUCCESS) *out_text = nullptr;
    (void)qvsl_hdo_value_release(value);  // the node keeps the record and its text
    return QVSL_SUCCESS;
}

// Adds a computed value only when no one has added it yet, and answers the
// one the node holds: a value another thread already reads is never replaced.
qvsl_error_code keep_value(hdo_node* node, const char* name, const char* text, const char** out_text) {
    const char* kept = nullptr;
    qvsl_error_code code = node_text(node, name, &kept);
    if (code == QVSL_SUCCESS && kept == nullptr) {
        code = qvsl_hdo_value_add_text(node, name, text, 0, nullptr);
        if (code == QVSL_SUCCESS) code = node_text(node, name, &kept);
    }
    if (code != QVSL_SUCCESS) return code;
    *out_text = kept;
    return kept != nullptr ? QVSL_SUCCESS : kNotFoundWarning;
}

// What a computed value answers: one that cannot be made is a value the
// object does not have, unless memory ran out.
qvsl_error_code computed_answer(qvsl_error_code code) {
    return lost_memory(code) ? kNoMemory : code == QVSL_SUCCESS ? QVSL_SUCCESS : kNotFoundWarning;
}

qvsl_error_code extdata_value(sdkmgr_mdo_map_record* record, const char** out_text) {
    if (!qvsl_string_equal(record->context, kExtdataContext, 1)) {
        const qvsl_error_code code = qvsl_hdo_qpath_get_text(record->tree, "MDO", nullptr, 0, out_text);
        return code == QVSL_SUCCESS && *out_text != nullptr ? QVSL_SUCCESS : kNotFoundWarning;
    }
    const char* kept = nullptr;
    if (const qvsl_error_code code = node_text(record->tree, kExtdataKey, &kept)) return computed_answer(code);
    if (kept != nullptr) {
        *out_text = kept;
        return QVSL_SUCCESS;
    }
    char* xml = nullptr;
    qvsl_error_code code = qvsl_hdo_to_xml(record->tree, kExtdataContext, 0, 1, &xml);
    char* text = nullptr;
    if (code == QVSL_SUCCESS) code = _sdkmgr_serial_encode(xml, &text);
    (void)qvsl_hdo_free_text(xml);  // NULL or the writer's text
    if (code == QVSL_SUCCESS) code = keep_value(record->tree, kExtdataKey, text, out_text);
    qvsl_string_free(text);
    return computed_answer(code);
}

qvsl_error_code product_id_value(sdkmgr_mdo_map_record* record, const char** out_text) {
    hdo_node* tui = nullptr;
    if (qvsl_hdo_child_get(record->tree, "TUI", 0, &tui) != QVSL_SUCCESS) return kNotFoundWarning;
    const char* kept = nullptr;
    const char* id = nullptr;
    const char* tag = nullptr;
    qvsl_error_code code = node_text(tui, "TAGID", &kept);
    if (code == QVSL_SUCCESS && kept != nullptr) {
        *out_text = kept;
    } else if (code == QVSL_SUCCESS && (code = node_text(tui, "ID", &id)) == QVSL_SUCCESS &&
               (code = node_text(tui, "TAG", &tag)) == QVSL_SUCCESS) {
        code = kNotFoundWarning;  // without both there is nothing to make it from
        if (id != nullptr && tag != nullptr) {
            char* tag_id = nullptr;
            code = qvsl_tagid_create(id, tag, &tag_id);
            if (code == QVSL_SUCCESS) code = keep_value(tui, "TAGID", tag_id, out_text);
            qvsl_string_free(tag_id);
        }
    }
    (void)qvsl_hdo_release(tui);  // the tree keeps the node
    return computed_answer(code);
}


// Runs a read of the record under its tree's lock; a lock that cannot be
// taken is the answer, the read does not go on without it.
template <typename Call>
qvsl_error_code under_tree_lock(sdkmgr_mdo_map_record* record, Call call) {
    return critsec_call(record->lock->section, call);
}

constexpr qvsdk_mdo_provider kProvider = {
    nullptr,
    _sdkmgr_mdo_map_get_context,
    _sdkmgr_mdo_map_count,
    _sdkmgr_mdo_map_get_child,
    _sdkmgr_mdo_map_count,
    _sdkmgr_mdo_map_get_value,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    _sdkmgr_mdo_map_release,
};

qvsl_error_code build_maps() {
    qvsl_hashtable* contexts = nullptr;
    qvsl_stringmap* types = nullptr;
    qvsl_error_code code = qvsl_hashtable_create(&contexts, 16, 0, free_key_map);
    if (code == QVSL_SUCCESS) code = add_context(contexts, kExtdataContext, 64, 0, kExtdataKeys);
    if (code == QVSL_SUCCESS)
        code = add_context(contexts, kXidContext, 16, QVSL_HASHTABLE_CASE_SENSITIVE, kXidKeys);
    if (code == QVSL_SUCCESS) code = qvsl_stringmap_create(&types, 64, QVSL_HASHTABLE_CASE_SENSITIVE);
    if (code == QVSL_SUCCESS) code = fill(types, kTuiTypes);
    if (code != QVSL_SUCCESS) {
        (void)qvsl_hashtable_delete(contexts);  // ours, half filled
        (void)qvsl_stringmap_delete(types);  // ours too
        return QVSL_REPORT(code);
    }
    g_contexts.store(contexts, std::memory_order_release);
    g_tui_types.store(types, std::memory_order_release);
    return QVSL_SUCCESS;
}

const char* type_of_source(const char* source) {
    if (qvsl_string_equal(source, kIdSources[0].source, 1)) return kIdSources[0].type;
    for (const id_source_row& row : kIdSources) {
        if (std::strcmp(row.source, source) == 0) return row.type;
    }
    return nullptr;
}

// The id, tag and ordinal an identifier stands for; each text a new string.
qvsl_error_code split_id(const char* id, const char* tag, bool dskb, char** out_id, char** out_tag,
                         uint32_t* out_ordinal) {
    *out_ordinal = 0;
    if (!qvsl_string_is_empty(tag)) {
        *out_id = qvsl_string_dup(id);
        *out_tag = qvsl_string_dup(tag);
        return *out_id != nullptr && *out_tag != nullptr ? QVSL_SUCCESS : kNoMemory;
    }
    const qvsl_error_code code =
        dskb ? qvsl_tagid_split(id, out_ordinal, out_id, out_tag) : qvsl_tagid_parse(id, out_id, out_tag);
    if (code == QVSL_SUCCESS) return QVSL_SUCCESS;
    return lost_memory(code) ? kNoMemory : kBadId;
}

// The extdata document of the identifier, built node by node: the id and
// tag stay texts, never markup.
qvsl_error_code build_tree(const char* type, const char* id, const char* tag, uint32_t ordinal, hdo_node** out) {
    hdo_node* root = nullptr;
    hdo_node* tui = nullptr;
    qvsl_error_code code = qvsl_hdo_create(&root);
    if (code == QVSL_SUCCESS) code = qvsl_hdo_create(&tui);
    if (code == QVSL_SUCCESS) code = qvsl_hdo_attribute_set(tui, "TYPE", type);
    if (code == QVSL_SUCCESS && ordinal != 0) {
        char number[16];
        code = qvsl_hdo_attribute_set(tui, "ORD", qvsl_string_from_uint(ordinal, number, sizeof number));
    }
    if (code == QVSL_SUCCESS) code = qvsl_hdo_value_add_text(tui, "ID", id, 0, nullptr);
    if (code == QVSL_SUCCESS) code = qvsl_hdo_value_add_text(tui, "TAG", tag, 0, nullptr);
    if (code == QVSL_SUCCESS) code = qvsl_hdo_child_add(root, "TUI", tui, 0);
    (void)qvsl_hdo_release(tui);  // NULL or ours; the root keeps what it took
    if (code != QVSL_SUCCESS) {
        (void)qvsl_hdo_release(root);  // NULL or ours
        return code;
    }
    *out = root;
    return QVSL_SUCCESS;
}

qvsl_error_code create_from_id(const char* id, const char* tag, const char* id_source, sdkmgr_mdo** out_mdo) {
    if (const qvsl_error_code code = _sdkmgr_mdo_map_use()) return code;
    const char* type = type_of_source(id_source);
    const bool dskb = type != nullptr && type == kIdSources[0].type;
    char* the_id = nullptr;
    char* the_tag = nullptr;
    uint32_t ordinal = 0;
    qvsl_error_code code = split_id(id, tag, dskb, &the_id, &the_tag, &ordinal);
    if (code == QVSL_SUCCESS && (qvsl_string_is_empty(the_id) || qvsl_string_is_empty(the_tag) || type == nullptr))
        code = kInvalidArg;
    hdo_node* tree = nullptr;
    if (code == QVSL_SUCCESS) code = build_tree(type, the_id, the_tag, ordinal, &tree);
    qvsl_string_free(the_id);
    qvsl_string_free(the_tag);
    sdkmgr_mdo_map_record* record = nullptr;
    if (code == QVSL_SUCCESS) code = _sdkmgr_mdo_map_create(&record, kExtdataContext, tree);
    (void)qvsl_hdo_release(tree);  // NULL or ours; the record keeps its own reference
    if (code == QVSL_SUCCESS && (code = _sdkmgr_mdo_create(record, &kProvider, 0, out_mdo)) != QVSL_SUCCESS)
        (void)_sdkmgr_mdo_map_release(record);  // no handle took it
    return code;
}

}  // namespace

qvsl_error_code _sdkmgr_mdo_map_create(sdkmgr_mdo_map_record** out_record, const char* context, hdo_node* tree) {
    if (out_record == nullptr || context == nullptr || tree == nullptr) return QVSL_REPORT(kInvalidArg);
    return record_new(context, tree, nullptr, out_record);
}

qvsl_error_code _sdkmgr_mdo_map_get_context(void* data, const char** out_context) {
    if (data == nullptr || out_context == nullptr) return QVSL_REPORT(kInvalidArg);
    *out_context = static_cast<sdkmgr_mdo_map_record*>(data)->context;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_mdo_map_count(void* data, const char* key, uint32_t* out_count) {
    if (data == nullptr || key == nullptr || out_count == nullptr) return QVSL_REPORT(kInvalidArg);
    auto* record = static_cast<sdkmgr_mdo_map_record*>(data);
    const char* path = nullptr;
    if (const qvsl_error_code code = find_path(record, key, &path)) return code;
    // A computed value and a known key without a path have nothing to count.
    if (path == nullptr || is_custom(path)) {
        *out_count = 0;
        return QVSL_SUCCESS;
    }
    if (has_ord(path)) return QVSL_REPORT(kUnsupported);
    return under_tree_lock(record, [&] { return qvsl_hdo_qpath_count(record->tree, path, nullptr, out_count); });
}

qvsl_error_code _sdkmgr_mdo_map_get_value(void* data, const char* key, uint32_t ordinal, const char** out_text) {
    if (data == nullptr || key == nullptr || ordinal == 0 || out_text == nullptr) return QVSL_REPORT(kInvalidArg);
    auto* record = static_cast<sdkmgr_mdo_map_record*>(data);
    const char* path = nullptr;
    if (const qvsl_error_code code = find_path(record, key, &path)) return code;
    if (path == nullptr) return kNotFoundWarning;
    return under_tree_lock(record, [&]() -> qvsl_error_code {
        if (is_custom(path)) {
            if (ordinal != 1) return kNotFoundWarning;
            if (std::strcmp(key, kExtdataKey) == 0) return extdata_value(record, out_text);
            if (std::strcmp(key, kProductIdKey) == 0) return product_id_value(record, out_text);
            return kNotFoundWarning;
        }
        return query_at(record->tree, path, ordinal, [&](hdo_node* tree, const char* p, hdo_node* vars, uint32_t at) {
            const char* text = nullptr;
            const qvsl_error_code code = qvsl_hdo_qpath_get_text(tree, p, vars, at, &text);
            if (code == QVSL_SUCCESS) *out_text = text != nullptr ? text : "";
            return code;
        });
    });
}

qvsl_error_code _sdkmgr_mdo_map_get_child(void* data, const char* key, uint32_t ordinal, uint8_t,
                                          void** out_child, const qvsdk_mdo_provider** out_table) {
    if (data == nullptr || key == nullptr || ordinal == 0 || out_child == nullptr || out_table == nullptr)
        return QVSL_REPORT(kInvalidArg);
    auto* record = static_cast<sdkmgr_mdo_map_record*>(data);
    const char* path = nullptr;
    if (const qvsl_error_code code = find_path(record, key, &path)) return code;
    if (path == nullptr) return kNotFound;
    if (is_custom(path)) {
        *out_child = nullptr;
        *out_table = nullptr;
        return QVSL_SUCCESS;
    }
    const char* bang = std::strchr(path, '!');
    if (bang == nullptr) return QVSL_REPORT(kInvalidArg);
    // The context is the path's text up to the '!'; the rest finds the node.
    const size_t length = static_cast<size_t>(bang - path);
    auto* context = static_cast<char*>(qvsl_memory_alloc(length + 1));
    if (context == nullptr) return QVSL_REPORT(kNoMemory);
    std::memcpy(context, path, length);
    context[length] = '\0';
    hdo_node* node = nullptr;
    qvsl_error_code code = under_tree_lock(record, [&] {
        return query_at(record->tree, bang + 1, ordinal, [&](hdo_node* tree, const char* p, hdo_node* vars,
                                                             uint32_t at) {
            return qvsl_hdo_qpath_get_node(tree, p, vars, at, &node);
        });
    });
    sdkmgr_mdo_map_record* child = nullptr;
    if (code == QVSL_SUCCESS) code = record_new(context, node, record->lock, &child);
    (void)qvsl_hdo_release(node);  // NULL or ours; the child record keeps its own
    qvsl_memory_free(context);
    if (code != QVSL_SUCCESS) return code;
    *out_child = child;
    *out_table = &kProvider;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_mdo_map_release(void* data) {
    if (data == nullptr) return QVSL_SUCCESS;
    auto* record = static_cast<sdkmgr_mdo_map_record*>(data);
    (void)qvsl_hdo_release(record->tree);  // our reference
    qvsl_string_free(record->context);
    tree_lock_release(record->lock);
    qvsl_memory_free(record);
    return QVSL_SUCCESS;
}

const qvsdk_mdo_provider* _sdkmgr_mdo_map_provider(void) { return &kProvider; }

qvsl_error_code _sdkmgr_mdo_map_use(void) {
    qvsl::lock_guard guard(_sdkmgr_global_lock());
    if (!guard.entered()) return QVSL_REPORT(kNotInitialized);
    if (g_uses == 0) {
        if (const qvsl_error_code code = _sdkmgr_mdo_map_init()) return code;
    }
    ++g_uses;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_mdo_map_init(void) {
    if (g_contexts.load(std::memory_order_acquire) != nullptr) return QVSL_SUCCESS;
    return build_maps();
}

qvsl_error_code _sdkmgr_mdo_map_shutdown(void) {
    qvsl::lock_guard guard(_sdkmgr_global_lock());  // re-entrant: the teardown holds it already
    (void)qvsl_hashtable_delete(g_contexts.exchange(nullptr));  // tables we made: nothing to report
    (void)qvsl_stringmap_delete(g_tui_types.exchange(nullptr));  // likewise
    g_uses = 0;
    return QVSL_SUCCESS;
}

const char* _sdkmgr_mdo_map_tui_type(const char* type) {
    const char* mapped = nullptr;
    if (qvsl_stringmap_get(g_tui_types.load(std::memory_order_acquire), type, &mapped) != QVSL_SUCCESS) return nullptr;
    return mapped;
}

qvsl_error_code qvsdk_sdkmanager_mdo_create_from_id(const char* id, const char* tag, const char* id_source,
                                                    sdkmgr_mdo** out_mdo) {
    constexpr char kExport[] = "qvsdk_sdkmanager_mdo_create_from_id";
    if (_sdkmgr_is_initialized() == 0) return kNotInitialized;
    if (qvsl_string_is_empty(id) || qvsl_string_is_empty(id_source) || out_mdo == nullptr ||
        (!qvsl_string_is_empty(tag) && !qvsl_md5_is_hex(tag)))
        return qvsl::report(0, kExport, kInvalidArg);
    return qvsl::report(0, kExport, _sdkmgr_error_map(create_from_id(id, tag, id_source, out_mdo)));
}
