// The response map's engine: records, the provider table, key resolution,
// the default handler, variables, child keys, and the tables' life.
#include "sdkmgr_impl_qvsp_map.h"

#include <atomic>
#include <cstring>

#include "qvsl_lists_maps.h"
#include "qvsl_lock.h"
#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_stringmap.h"
#include "qvsp_map_lexovo.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_runtime.h"

namespace {

constexpr char kModule[] = "sdkmgr_impl_qvsp_map";
// Stands in for locale text that is not set, so the record's string fields can be read without a
// null test, as the `language[0]` check in `qvsp_map_bind_variables` does.
constexpr char kEmpty[] = "";
constexpr uint32_t kContextBuckets = 64;

// Built once under the global lock and read-only afterwards; atomics only so
// a reader on another thread sees the finished tables.
constinit std::atomic<qvsl_hashtable*> g_contexts{nullptr};
// Indexes the list rows by their `value_key`. It is created with the duplicates flag because
// several rows may share one key.
constinit std::atomic<qvsl_hashtable*> g_list_index{nullptr};
// Keys that mean the same path in every context. Only `qvsp_map_count` consults them, and it does
// so before the context's own rows.
constinit std::atomic<qvsl_stringmap*> g_generic_keys{nullptr};
constinit std::atomic<qvsl_stringmap*> g_element_names{nullptr};
// Says that a build was attempted, not that it succeeded. Shutdown clears it so that a later call
// can build again.
constinit std::atomic<bool> g_built{false};
// Borrowed from whoever installs it: the pointer is stored as given, and shutdown neither frees
// nor resets it.
constinit std::atomic<const qvsp_map_lists_access*> g_lists{nullptr};

qvsp_map_result_record* as_record(void* data) { return static_cast<qvsp_map_result_record*>(data); }

const char* text_or_empty(const char* text) { return text != nullptr ? text : kEmpty; }

// The contexts table's value destructor: it has no code to report to.
void delete_row_table(void* value, uint32_t) { (void)qvsl_hashtable_delete(static_cast<qvsl_hashtable*>(value)); }

// The row of a key in the record's context, or the lookups' failure.
qvsl_error_code find_row(const qvsp_map_result_record* record, const char* key, const qvsp_map_row** out_row) {
    // Two lookups in a row: the context name finds a table of rows, then the key finds the row in
    // it. `out_row` is written only when both succeed, so callers must test the code before they
    // use it.
    void* table = nullptr;
    qvsl_error_code code = qvsl_hashtable_lookup(g_contexts.load(std::memory_order_acquire), record->context, &table,
                                                 nullptr);
    if (code != QVSL_SUCCESS) return code;
    void* row = nullptr;
    if ((code = qvsl_hashtable_lookup(static_cast<qvsl_hashtable*>(table), key, &row, nullptr))) return code;
    *out_row = static_cast<const qvsp_map_row*>(row);
    return QVSL_SUCCESS;
}

// Fills the outer table with one row table per context. The first failure ends the build, and the
// contexts entered before it stay usable.
qvsl_error_code build_contexts(qvsl_hashtable* contexts) {
    for (const qvsp_map_context_def& context : qvsp::map::contexts()) {
        qvsl_hashtable* rows = nullptr;
        qvsl_error_code code =
            qvsl_hashtable_create(&rows, context.buckets, QVSL_HASHTABLE_CASE_SENSITIVE, nullptr);
        if (code != QVSL_SUCCESS) return code;
        // The callback cannot stop the iteration, so after a failure it skips the remaining rows
        // and keeps the first error code.
        qvsp::map::for_each_row(context, [&](const qvsp_map_row_def& row) {
            if (code == QVSL_SUCCESS)
                code = qvsp_map_add_row(rows, qvsp_map_handler_of(row.handler), row.key, row.path, row.selector);
        });
        // The table pointer itself becomes the stored value, which is why `find_row` can cast the
        // looked-up value straight back. From here on the outer table owns it and frees it through
        // `delete_row_table`.
        if (code == QVSL_SUCCESS) code = qvsl_hashtable_insert(contexts, context.name, rows, sizeof(void*), 0);
        if (code != QVSL_SUCCESS) {
            (void)qvsl_hashtable_delete(rows);  // never entered: ours to free
            return code;
        }
    }
    return QVSL_SUCCESS;
}

// Each map is stored in its global before it is filled. If a later insert fails, shutdown can
// still reach the half-filled map and delete it, so the early returns here free nothing.
qvsl_error_code build_key_maps() {
    qvsl_stringmap* generic = nullptr;
    qvsl_error_code code = qvsl_stringmap_create(&generic, 64, QVSL_HASHTABLE_CASE_SENSITIVE);
    if (code != QVSL_SUCCESS) return code;
    g_generic_keys.store(generic, std::memory_order_release);
    for (const qvsp_map_generic_key& key : qvsp::map::generic_keys())
        if ((code = qvsl_stringmap_set(generic, key.key, key.path))) return code;
    qvsl_stringmap* names = nullptr;
    if ((code = qvsl_stringmap_create(&names, 16, QVSL_HASHTABLE_CASE_SENSITIVE))) return code;
    g_element_names.store(names, std::memory_order_release);
    // Contexts without an element are left out, which is how `qvsp_map_element_name` comes to
    // answer NULL for them.
    for (const qvsp_map_context_def& context : qvsp::map::contexts())
        if (context.element != nullptr && (code = qvsl_stringmap_set(names, context.name, context.element)))
            return code;
    return QVSL_SUCCESS;
}

qvsl_error_code build_list_index(qvsl_hashtable* index) {
    for (const qvsp_map_list_row& row : qvsp::map::list_values())
        if (const qvsl_error_code code = qvsl_hashtable_insert(index, row.value_key, &row, sizeof row, 1))
            return code;
    return QVSL_SUCCESS;
}

// The n-th match of a path on the own node, then on the fallback node.
qvsl_error_code query_text(const qvsp_map_result_record* record, const char* path, hdo_node* variables,
                           uint32_t ordinal, const char** out_text) {
    // Ordinals count from 1 and the path query counts from 0, so ordinal 1 asks for index 0. An
    // ordinal of 0 would wrap around to the largest index, so callers must reject it first, as the
    // default handler does.
    qvsl_error_code code = qvsl_hdo_qpath_get_text(record->node, path, variables, ordinal - 1, out_text);
    // The fallback is asked for the same ordinal, not for the remainder. With two matches on the
    // own node, ordinal 3 reads the fallback's third match, not its first.
    if (code != QVSL_SUCCESS && record->fallback != nullptr)
        code = qvsl_hdo_qpath_get_text(record->fallback, path, variables, ordinal - 1, out_text);
    return code;
}

// Follows the same ordinal and fallback rules as `query_text`, but yields the node instead of its
// text.
qvsl_error_code query_node(const qvsp_map_result_record* record, const char* path, hdo_node* variables,
                           uint32_t ordinal, hdo_node** out_node) {
    qvsl_error_code code = qvsl_hdo_qpath_get_node(record->node, path, variables, ordinal - 1, out_node);
    if (code != QVSL_SUCCESS && record->fallback != nullptr)
        code = qvsl_hdo_qpath_get_node(record->fallback, path, variables, ordinal - 1, out_node);
    return code;
}

using qvsp::map::node_ref;

}  // namespace

extern "C" {

// The initializers are positional, so their order must follow the fields of `qvsdk_mdo_provider`.
// `qvsp_map_count` fills two slots, and `qvsp_map_get_child` hands out this same table with each
// child.
const qvsdk_mdo_provider qvsp_map_provider_table = {
    nullptr,  // static: nothing to free
    qvsp_map_get_context,
    qvsp_map_count,
    qvsp_map_get_child,
    qvsp_map_count,
    qvsp_map_get_value,
    nullptr,
    qvsp_map_set_locale,
    qvsp_map_get_locale,
    qvsp_map_set_transcription_language,
    qvsp_map_release,
};

void qvsp_map_lists_access_set(const qvsp_map_lists_access* access) {
    g_lists.store(access, std::memory_order_release);
}

const qvsp_map_lists_access* qvsp_map_lists_access_get(void) { return g_lists.load(std::memory_order_acquire); }

// Makes a record with the context name stored in the same allocation, so one free releases both.
// The new record takes its own references on the node and the fallback, and the caller keeps the
// ones it had.
qvsl_error_code qvsp_map_wrap_child(qvsp_map_result_record** out_record, const char* context, hdo_node* node,
                                    hdo_node* fallback, const qvsp_map_result_record* parent) {
    if (out_record == nullptr || context == nullptr || node == nullptr)
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    const size_t length = std::strlen(context);
    // Adds only the length, without the terminator: this relies on the `context` member at the end
    // of the record already having room for one character.
    auto* record = static_cast<qvsp_map_result_record*>(qvsl_memory_alloc(sizeof(qvsp_map_result_record) + length));
    if (record == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_NO_MEMORY);
    std::memcpy(record->context, context, length + 1);
    // Locale fields are copied as pointers, not as text. The strings must therefore outlive each
    // record that inherits them.
    record->language = parent != nullptr ? parent->language : kEmpty;
    record->region = parent != nullptr ? parent->region : kEmpty;
    record->descriptor = parent != nullptr ? parent->descriptor : kEmpty;
    record->transcription_language = parent != nullptr ? parent->transcription_language : kEmpty;
    record->spoken_id = parent != nullptr ? parent->spoken_id : kEmpty;
    (void)qvsl_hdo_addref(node);  // a live node: counting cannot fail
    (void)qvsl_hdo_addref(fallback);  // none or a live node: cannot fail
    record->node = node;
    record->fallback = fallback;
    *out_record = record;
    return QVSL_SUCCESS;
}

// Enters one row, with the default handler where none is named. The row is a local variable, so
// the insert has to copy it; `path` and `selector` are copied only as pointers, and their text
// must live as long as the table.
qvsl_error_code qvsp_map_add_row(qvsp_map_context_table* table, qvsp_map_handler handler, const char* key,
                                 const char* path, const char* selector) {
    if (table == nullptr || key == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    const qvsp_map_row row{path, selector, handler != nullptr ? handler : qvsp_map_default_handler};
    return qvsl_hashtable_insert(table, key, &row, sizeof row, 1);
}

// Builds everything in dependency order, and `qvsp_map_build_once` calls it under the global lock.
// Each table goes into its global as soon as it exists, so after a failure shutdown can release
// whatever was made.
qvsl_error_code qvsp_map_build(void) {
    qvsl_error_code code = _sdkmgr_lexovo_init();
    if (code == QVSL_SUCCESS) code = qvsp_map_cache_lock_create();
    if (code != QVSL_SUCCESS) return QVSL_REPORT(code);
    qvsl_hashtable* contexts = nullptr;
    qvsl_hashtable* index = nullptr;
    if ((code = qvsl_hashtable_create(&contexts, kContextBuckets, 0, delete_row_table))) return QVSL_REPORT(code);
    g_contexts.store(contexts, std::memory_order_release);
    if ((code = qvsl_hashtable_create(&index, kContextBuckets,
                                      QVSL_HASHTABLE_CASE_SENSITIVE | QVSL_HASHTABLE_DUPLICATES, nullptr)))
        return QVSL_REPORT(code);
    g_list_index.store(index, std::memory_order_release);
    // Out of memory among the contexts skips the key maps, not the list index.
    code = build_contexts(contexts);
    if (code == QVSL_SUCCESS) code = build_key_maps();
    // Kept in a separate code so that an earlier failure is not overwritten: the first error is
    // the one reported.
    const qvsl_error_code list_code = build_list_index(index);
    if (code == QVSL_SUCCESS) code = list_code;
    return code != QVSL_SUCCESS ? QVSL_REPORT(code) : QVSL_SUCCESS;
}

void qvsp_map_build_once(void) {
    qvsl::lock_guard guard(_sdkmgr_global_lock());
    // Tested only after the lock is taken, so a thread that waited for another's build sees the
    // flag and does not build a second set of tables.
    if (g_built.load(std::memory_order_acquire)) return;
    // The map stays as far as it was built; reads of what is missing answer
    // unsupported, so the caller has nothing to act on.
    (void)qvsp_map_build();
    // Set even when the build failed, so a failed build is not tried again until shutdown clears
    // the flag.
    g_built.store(true, std::memory_order_release);
}

// Takes no lock, and the lookups hold none while they read a table, so no other thread may be
// using the map when this runs. Deleting the contexts table also deletes the row tables it owns.
void _sdkmgr_lookup_qvsp_map_shutdown(void) {
    (void)qvsl_hashtable_delete(g_contexts.exchange(nullptr));  // at teardown: nothing to act on
    (void)qvsl_hashtable_delete(g_list_index.exchange(nullptr));  // at teardown: nothing to act on
    (void)qvsl_stringmap_delete(g_generic_keys.exchange(nullptr));  // at teardown: nothing to act on
    (void)qvsl_stringmap_delete(g_element_names.exchange(nullptr));  // at teardown: nothing to act on
    _sdkmgr_lexovo_shutdown();
    qvsp_map_cache_lock_delete();
    g_built.store(false, std::memory_order_release);
}

// Answers NULL alike for a NULL context, an unknown one and one that has no element, so callers
// cannot tell these cases apart.
const char* qvsp_map_element_name(const char* context) {
    const char* name = nullptr;
    if (context == nullptr ||
        qvsl_stringmap_get(g_element_names.load(std::memory_order_acquire), context, &name) != QVSL_SUCCESS)
        return nullptr;
    return name;
}

// The text lies inside the record's own allocation and is valid only until the record is released.
qvsl_error_code qvsp_map_get_context(void* data, const char** out_context) {
    if (data == nullptr || out_context == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    *out_context = as_record(data)->context;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsp_map_count(void* data, const char* key, uint32_t* out_count) {
    if (data == nullptr || key == nullptr || out_count == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    qvsp_map_result_record* record = as_record(data);
    uint32_t count = 0;
    qvsl_error_code code = QVSL_SUCCESS;
    const char* generic_path = nullptr;
    // A generic key wins over a row of the same name in the context, and its path goes to the
    // default handler whatever handler that row has.
    if (qvsl_stringmap_get(g_generic_keys.load(std::memory_order_acquire), key, &generic_path) == QVSL_SUCCESS) {
        // Counting passes ordinal 0. A path that contains `%ORD` therefore cannot be counted by
        // the default handler: binding its variables answers unsupported.
        const qvsp_map_call call{record, key, 0, generic_path, nullptr, 0};
        code = qvsp_map_default_handler(&call, nullptr, nullptr, &count);
    } else {
        const qvsp_map_row* row = nullptr;
        if (find_row(record, key, &row) != QVSL_SUCCESS) return QVSL_REPORT(QVSP_MAP_ERROR_UNSUPPORTED, "%s", key);
        const qvsp_map_call call{record, key, 0, row->path, row->selector, 0};
        code = row->handler(&call, nullptr, nullptr, &count);
    }
    if (code == QVSL_SUCCESS) *out_count = count;
    return code;
}

// Reads a value through the context's row for the key. Without a row the key itself is tried as a
// path, so callers can read places in the tree that the tables do not list.
qvsl_error_code qvsp_map_get_value(void* data, const char* key, uint32_t ordinal, const char** out_text) {
    if (data == nullptr || key == nullptr || out_text == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    qvsp_map_result_record* record = as_record(data);
    const char* text = nullptr;
    qvsl_error_code code = QVSL_SUCCESS;
    const qvsp_map_row* row = nullptr;
    if (find_row(record, key, &row) == QVSL_SUCCESS) {
        const qvsp_map_call call{record, key, ordinal, row->path, row->selector, 0};
        code = row->handler(&call, &text, nullptr, nullptr);
    } else {
        // Passing the key as the path as well is the mark by which the default handler recognises
        // a raw path and reports a miss as unsupported.
        const qvsp_map_call call{record, key, ordinal, key, nullptr, 0};
        code = qvsp_map_default_handler(&call, &text, nullptr, nullptr);
    }
    // Handler codes are translated here before they are returned, whereas `qvsp_map_count` and
    // `qvsp_map_get_child` pass theirs on as they are.
    code = _sdkmgr_error_map(code);
    if (code == QVSL_SUCCESS) *out_text = text;
    return code;
}

// Unlike a value read, a child needs a row: an unknown key is unsupported and is not tried as a
// path. `detach` is only handed on in the call, and the default handler does not look at it.
qvsl_error_code qvsp_map_get_child(void* data, const char* key, uint32_t ordinal, uint8_t detach, void** out_child,
                                   const qvsdk_mdo_provider** out_table) {
    if (data == nullptr || key == nullptr || out_child == nullptr || out_table == nullptr)
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    qvsp_map_result_record* record = as_record(data);
    const qvsp_map_row* row = nullptr;
    if (find_row(record, key, &row) != QVSL_SUCCESS) return QVSL_REPORT(QVSP_MAP_ERROR_UNSUPPORTED, "%s", key);
    const qvsp_map_call call{record, key, ordinal, row->path, row->selector, detach};
    qvsp_map_result_record* child = nullptr;
    const qvsl_error_code code = row->handler(&call, nullptr, &child, nullptr);
    if (code != QVSL_SUCCESS) return code;
    // A handler may succeed without producing a child; that becomes not found, so success here
    // means that `out_child` is set.
    if (child == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_NOT_FOUND, "%s", key);
    // Repeats what `qvsp_map_wrap_child` does when it is given a parent. It matters for a handler
    // that wraps its child without one, which would otherwise leave the locale empty.
    child->language = record->language;
    child->region = record->region;
    child->descriptor = record->descriptor;
    child->transcription_language = record->transcription_language;
    child->spoken_id = record->spoken_id;
    *out_child = child;
    *out_table = &qvsp_map_provider_table;
    return QVSL_SUCCESS;
}

// Keeps the pointers, so the strings must outlive the record and the children made from it later;
// children that already exist keep the old locale. The language is not checked here: an unknown
// one fails only when a path with `%LANG` is read.
qvsl_error_code qvsp_map_set_locale(void* data, const char* language, const char* region, const char* descriptor) {
    if (data == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    qvsp_map_result_record* record = as_record(data);
    record->language = text_or_empty(language);
    record->region = text_or_empty(region);
    record->descriptor = text_or_empty(descriptor);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsp_map_get_locale(void* data, const char** out_language, const char** out_region,
                                    const char** out_descriptor) {
    if (data == nullptr || out_language == nullptr || out_region == nullptr || out_descriptor == nullptr)
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    const qvsp_map_result_record* record = as_record(data);
    *out_language = record->language;
    *out_region = record->region;
    *out_descriptor = record->descriptor;
    return QVSL_SUCCESS;
}

// An unknown language is logged and leaves both fields as they were. The call still returns
// success, so the log is the only sign that nothing changed.
qvsl_error_code qvsp_map_set_transcription_language(void* data, const char* language) {
    if (data == nullptr || language == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    qvsp_map_result_record* record = as_record(data);
    const char* spoken_id = nullptr;
    if (_sdkmgr_lexovo_lang_id_get(language, &spoken_id) != QVSL_SUCCESS || spoken_id == nullptr) {
        QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_ERROR,
                 "Invalid transcription language specified: %s. Please see the list of supported Spoken Languages.",
                 language);
        return QVSL_SUCCESS;
    }
    // Name and id are replaced together and only after the lookup succeeded, so they always
    // describe the same language.
    record->transcription_language = language;
    record->spoken_id = spoken_id;
    return QVSL_SUCCESS;
}

// Records are not reference counted, so this must be called exactly once per record. The context
// text goes with the allocation, and the borrowed locale strings are not freed.
qvsl_error_code qvsp_map_release(void* data) {
    if (data == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    qvsp_map_result_record* record = as_record(data);
    (void)qvsl_hdo_release(record->node);  // our own references: nothing to act on
    (void)qvsl_hdo_release(record->fallback);  // our own reference: nothing to act on
    return qvsl_memory_free(record);
}

// Collects the values for the placeholders in a path into a small tree that the query reads. The
// caller owns the tree and must release it; it is NULL when the path is NULL or has no
// placeholder.
qvsl_error_code qvsp_map_bind_variables(const char* path, uint32_t* ordinal, const qvsp_map_result_record* record,
                                        hdo_node** out_variables) {
    if (ordinal == nullptr || record == nullptr || out_variables == nullptr)
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    *out_variables = nullptr;
    if (path == nullptr) return QVSL_SUCCESS;
    hdo_node* variables = nullptr;
    auto set = [&](const char* name, const char* text) -> qvsl_error_code {
        // The tree is created by the first placeholder that needs it, so plain paths cost no
        // allocation.
        if (variables == nullptr) {
            if (const qvsl_error_code code = qvsl_hdo_create(&variables)) return code;
        }
        return qvsl_hdo_value_add_text(variables, name, text, QVSL_HDO_FLAG_REPLACE, nullptr);
    };
    qvsl_error_code code = QVSL_SUCCESS;
    if (std::strstr(path, "%ORD") != nullptr) {
        // Ordinal 0 has no position to put in the path. This is also the branch that a count of
        // such a path ends in.
        if (*ordinal == 0) return QVSL_REPORT(QVSP_MAP_ERROR_UNSUPPORTED, "%s", path);
        // The largest 32-bit value has 10 digits, so 12 characters hold it with its terminator.
        char number[12];
        qvsl_string_from_uint(*ordinal, number, sizeof number);
        // The ordinal moves into the path and is then reset to 1. For ordinal 3, `ORD` becomes "3"
        // and the query asks for index 0 of what the path selects; without the reset it would look
        // for a third match among results already narrowed to the third.
        code = set("ORD", number);
        *ordinal = 1;
    }
    // The percent sign is part of the search text, so `%SPOKEN_LANG` does not match here and is
    // handled on its own below.
    if (code == QVSL_SUCCESS && std::strstr(path, "%LANG") != nullptr) {
        // An unset language binds "*". A language that is set but has no id fails the whole read
        // instead of falling back to that.
        const char* id = "*";
        if (record->language[0] != '\0') code = qvsl_lists_maps_language_id_get(record->language, &id);
        if (code == QVSL_SUCCESS) code = set("LANG", id);
    }
    if (code == QVSL_SUCCESS && std::strstr(path, "%SPOKEN_LANG") != nullptr)
        code = set("SPOKEN_LANG", record->spoken_id[0] != '\0' ? record->spoken_id : "*");
    if (code != QVSL_SUCCESS) {
        (void)qvsl_hdo_release(variables);  // discarded with the failure
        return code;
    }
    *out_variables = variables;
    return QVSL_SUCCESS;
}

// Takes the text before the first "!" as the child's context: "track!x" gives "track", in 6 bytes.
// The caller must free the result with `qvsl_memory_free`.
qvsl_error_code qvsp_map_cut_child_key(const char* key, char** out_context) {
    if (key == nullptr || out_context == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    const char* bang = std::strchr(key, '!');
    if (bang == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG, "%s", key);
    // Whole, whatever its length: no buffer cuts a child key.
    const size_t length = static_cast<size_t>(bang - key);
    char* context = static_cast<char*>(qvsl_memory_alloc(length + 1));
    if (context == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_NO_MEMORY);
    std::memcpy(context, key, length);
    context[length] = '\0';
    *out_context = context;
    return QVSL_SUCCESS;
}

// Serves value, child and count reads, chosen by which output pointer is set. Callers pass one; if
// several were set, a value would win over a child, and a child over a count.
qvsl_error_code qvsp_map_default_handler(const qvsp_map_call* call, const char** out_value,
                                         qvsp_map_result_record** out_child, uint32_t* out_count) {
    if (call == nullptr || call->record == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    if (out_value == nullptr && out_child == nullptr && out_count == nullptr)
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    const qvsp_map_result_record* record = call->record;
    // Works on a copy because binding `%ORD` resets the ordinal, and the call itself is const.
    uint32_t ordinal = call->ordinal;
    node_ref variables;
    qvsl_error_code code = qvsp_map_bind_variables(call->path, &ordinal, record, variables.out());
    if (code != QVSL_SUCCESS) return code;
    if (out_value != nullptr) {
        // A row without a path is legal, and each kind of read answers it differently: a value is
        // not found, a child is an invalid argument, and a count is 0.
        if (call->path == nullptr) return QVSP_MAP_WARNING_NOT_FOUND;
        if (ordinal == 0) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
        const char* text = nullptr;
        code = query_text(record, call->path, variables.get(), ordinal, &text);
        if (code != QVSL_SUCCESS) {
            // Only a raw path turns its failure into unsupported. A mapped key returns the query's
            // own code, so a listed but absent value stays distinguishable from an unknown key.
            const bool raw_path = call->key != nullptr && std::strcmp(call->path, call->key) == 0;
            return raw_path ? QVSL_REPORT(QVSP_MAP_ERROR_UNSUPPORTED, "%s", call->key) : code;
        }
        // A value without text reads as not found: no caller can hold a NULL value.
        if (text == nullptr) return QVSP_MAP_WARNING_NOT_FOUND;
        *out_value = text;
        return QVSL_SUCCESS;
    }
    if (out_child != nullptr) {
        if (call->path == nullptr || ordinal == 0) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
        char* context = nullptr;
        if ((code = qvsp_map_cut_child_key(call->key, &context))) return code;
        node_ref found;
        code = query_node(record, call->path, variables.get(), ordinal, found.out());
        // The child takes its own reference, so `found` may go out of scope afterwards. It gets no
        // fallback, even if the node came from the fallback tree, so reads on the child stay
        // within that one node.
        if (code == QVSL_SUCCESS) code = qvsp_map_wrap_child(out_child, context, found.get(), nullptr, record);
        (void)qvsl_memory_free(context);  // ours
        return code;
    }
    if (call->path == nullptr) {
        *out_count = 0;
        return QVSL_SUCCESS;
    }
    uint32_t count = 0;
    code = qvsl_hdo_qpath_count(record->node, call->path, variables.get(), &count);
    // The two counts are alternatives and are not added: 0 on the own node and 4 on the fallback
    // gives 4, while 2 and 4 gives 2. Once the fallback is asked, its code replaces the first one,
    // even where that was a success with no matches.
    if ((code != QVSL_SUCCESS || count == 0) && record->fallback != nullptr)
        code = qvsl_hdo_qpath_count(record->fallback, call->path, variables.get(), &count);
    if (code != QVSL_SUCCESS) return code;
    *out_count = count;
    return QVSL_SUCCESS;
}

}  // extern "C"
