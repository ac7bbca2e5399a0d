// Update of list objects by revision and age, and serialized lists.
#include <cstring>

#include "qvsl_hdo.h"
#include "qvsl_lock.h"
#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_time.h"
#include "sdkmgr_api_lists.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_mdo.h"
#include "sdkmgr_serial.h"

namespace {

constexpr char kModule[] = "sdkmgr_api_lists";

using namespace sdkmgr;
using namespace sdkmgr::lists;

constexpr char kTimestampFormat[] = "TS1.%Y%m%d%H%M";
constexpr size_t kTimestampSize = 24;
constexpr size_t kTimestampPrefix = 4;  // "TS1."
constexpr size_t kTimestampDateEnd = 12;  // "TS1." and YYYYMMDD
constexpr uint32_t kStaleAfterDays = 10;
constexpr char kRootName[] = "qvsdk_ctx_list";
constexpr char kGenreChild[] = "qvsdk_child_list_v1_to_v2";
constexpr char kTimestampAttribute[] = "TS";

struct node_ref {
    hdo_node* node = nullptr;
    ~node_ref() { (void)qvsl_hdo_release(node); }  // ours; NULL is accepted
};
struct text_ref {
    char* text = nullptr;
    ~text_ref() { qvsl_string_free(text); }
};
struct list_ref {
    sdkmgr_list* list = nullptr;
    ~list_ref() { (void)_sdkmgr_list_release_ref(list); }  // reports its own failure
};

// The date digits YYYYMMDD of a timestamp, 0 when they do not read.
uint32_t date_of(const char* timestamp) {
    uint32_t value = 0;
    for (size_t i = kTimestampPrefix; i < kTimestampDateEnd && timestamp[i] != '\0'; ++i) {
        if (timestamp[i] < '0' || timestamp[i] > '9') return 0;
        value = value * 10 + static_cast<uint32_t>(timestamp[i] - '0');
    }
    return value;
}

// An engine list from a data tree; NAME must be there (see the object's creation).
qvsl_error_code object_from_tree(hdo_node* tree, const char* timestamp, sdkmgr_list** out_list) {
    qvsl_list* engine = nullptr;
    qvsl_error_code code = qvsl_lists_create(tree, &engine);
    if (code != QVSL_SUCCESS) return code;
    if ((code = _sdkmgr_list_object_create(engine, timestamp, out_list)) != QVSL_SUCCESS) engine_release(engine);
    return code;
}

}  // namespace

qvsl_error_code _sdkmgr_list_is_stale(const char* timestamp, uint8_t* out_stale) {
    if (timestamp == nullptr || out_stale == nullptr) return QVSL_REPORT(kInvalidArg);
    char now[kTimestampSize];
    if (qvsl_time_format_now(kTimestampFormat, now, sizeof now) != QVSL_SUCCESS) {
        *out_stale = 1;
        return QVSL_SUCCESS;
    }
    if (std::strncmp(timestamp, now, kTimestampPrefix) != 0) {
        QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_WARNING, "List's serialized timestamp in an unknown format: %s",
                 timestamp);
        return QVSL_SUCCESS;
    }
    const uint32_t then = date_of(timestamp);
    const uint32_t today = date_of(now);
    // Dates as numbers: a month's end is stale on the next month's first,
    // and a date later than today wraps to a large difference.
    if (then != 0 && today != 0) *out_stale = today - then > kStaleAfterDays ? 1 : 0;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_list_update(sdkmgr_list* list, sdkmgr_client* client, sdkmgr_user* user,
                                    qvsdk_list_status_callback callback, void* callback_data, uint8_t* out_updated) {
    if (list == nullptr || out_updated == nullptr) return QVSL_REPORT(kInvalidArg);
    *out_updated = 0;
    // Held for the whole download: readers of this list wait for the new content.
    qvsl::lock_guard guard(list->lock);
    qvsl_list* engine = engine_of(list);
    const char* level = nullptr;
    if (qvsl_lists_get_revision(engine, &level, nullptr) != QVSL_SUCCESS || level == nullptr) level = "0";
    if (qvsl_string_to_uint(level) != 0 && list->timestamp != nullptr) {
        uint8_t stale = 1;
        if (const qvsl_error_code code = _sdkmgr_list_is_stale(list->timestamp, &stale)) return code;
        if (!stale) return QVSL_SUCCESS;
    }
    const char* name = nullptr;
    if (qvsl_lists_get_name(engine, &name) != QVSL_SUCCESS || name == nullptr) return QVSL_REPORT(kNotFound);

    uint8_t no_new_revision = 0;
    mdo_ref answer;
    qvsl_error_code code = _sdkmgr_list_fetch_revision(name, level, language_id_of(engine), client, user, callback,
                                                       callback_data, &no_new_revision, &answer.mdo);
    if (code == kNotFoundWarning && no_new_revision) return QVSL_SUCCESS;
    if (code != QVSL_SUCCESS) return code;
    qvsl_list* fresh = nullptr;
    if ((code = _sdkmgr_list_from_mdo(answer.mdo, &fresh)) != QVSL_SUCCESS) return code;
    auto* retired = static_cast<sdkmgr_list_retired*>(qvsl_memory_alloc(sizeof(sdkmgr_list_retired)));
    if (retired == nullptr || (code = engine_adopt(fresh)) != QVSL_SUCCESS) {
        qvsl_memory_free(retired);
        (void)qvsl_lists_release(fresh);  // never handed out
        return retired == nullptr ? QVSL_REPORT(kNoMemory) : code;
    }
    // The replaced list stays until the object goes: what readers hold of
    // it (elements, texts) stays valid.
    retired->list = list->engine.exchange(fresh, std::memory_order_acq_rel);
    retired->next = list->retired;
    list->retired = retired;
    *out_updated = 1;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_list_serialize(sdkmgr_list* list, char** out_text) {
    if (list == nullptr || out_text == nullptr) return QVSL_REPORT(kInvalidArg);
    // The genre mapping is copied before this list is locked: the cache and
    // the mapping's own lock come first in the lock order.
    node_ref mapping;
    const char* type = nullptr;
    if (qvsl_lists_get_type(engine_of(list), &type) == QVSL_SUCCESS && qvsl_string_equal(type, kGenresType, 0)) {
        list_ref cached;
        if (_sdkmgr_list_cache_find(kGenreMapName, kGenreMapLanguage, &cached.list) == QVSL_SUCCESS) {
            qvsl::lock_guard guard(cached.list->lock);
            node_ref tree;
            if (qvsl_lists_get_hdo(engine_of(cached.list), &tree.node) == QVSL_SUCCESS)
                (void)qvsl_hdo_clone(tree.node, &mapping.node, 1);  // without a copy, the text goes without it
        }
    }
    text_ref xml;
    qvsl_error_code code;
    {
        qvsl::lock_guard guard(list->lock);
        node_ref tree;
        code = qvsl_lists_get_hdo(engine_of(list), &tree.node);
        if (code == QVSL_SUCCESS && mapping.node != nullptr)
            code = qvsl_hdo_child_add(tree.node, kGenreChild, mapping.node, QVSL_HDO_FLAG_REPLACE);
        char now[kTimestampSize];
        if (code == QVSL_SUCCESS && qvsl_time_format_now(kTimestampFormat, now, sizeof now) == QVSL_SUCCESS)
            code = qvsl_hdo_attribute_set(tree.node, kTimestampAttribute, now);
        char* rendered = nullptr;
        if (code == QVSL_SUCCESS) code = qvsl_hdo_to_xml(tree.node, kRootName, 0, 0, &rendered);
        if (rendered != nullptr) {
            xml.text = qvsl_string_dup(rendered);
            (void)qvsl_hdo_free_text(rendered);  // the renderer's block, copied
            if (xml.text == nullptr && code == QVSL_SUCCESS) code = kNoMemory;
        }
    }
    if (code != QVSL_SUCCESS) return QVSL_REPORT(_sdkmgr_error_map(code));
    return _sdkmgr_serial_encode(xml.text, out_text);
}

qvsl_error_code _sdkmgr_list_deserialize(const char* text, sdkmgr_list** out_list) {
    if (qvsl_string_is_empty(text) || out_list == nullptr) return QVSL_REPORT(kInvalidArg);
    text_ref xml;
    node_ref tree;
    char* root = nullptr;
    if (_sdkmgr_serial_decode(text, &xml.text) != QVSL_SUCCESS ||
        qvsl_hdo_from_xml(xml.text, &tree.node, &root) != QVSL_SUCCESS) {
        (void)qvsl_hdo_free_text(root);  // NULL when the reader made none
        return QVSL_REPORT(kInvalidArg, "Not a serialized list");
    }
    const bool is_list = qvsl_string_equal(root, kRootName, 1);
    (void)qvsl_hdo_free_text(root);  // compared
    if (!is_list) return QVSL_REPORT(kInvalidArg, "Not a serialized list");
    // A text written when the clock could not be read has no timestamp:
    // the list then counts as never serialized.
    text_ref timestamp;
    const char* ts = nullptr;
    if (qvsl_hdo_attribute_get(tree.node, kTimestampAttribute, &ts) == QVSL_SUCCESS && ts != nullptr) {
        if ((timestamp.text = qvsl_string_dup(ts)) == nullptr) return QVSL_REPORT(kNoMemory);
        if (qvsl_hdo_attribute_delete(tree.node, kTimestampAttribute) != QVSL_SUCCESS)
            return QVSL_REPORT(kInvalidArg, "Not a serialized list");
    }

    node_ref mapping;
    if (qvsl_hdo_child_get(tree.node, kGenreChild, 0, &mapping.node) == QVSL_SUCCESS) {
        qvsl_error_code code = qvsl_hdo_unlink(mapping.node);
        if (code == QVSL_SUCCESS && _sdkmgr_list_cache_find(kGenreMapName, kGenreMapLanguage, nullptr) != QVSL_SUCCESS)
            code = object_from_tree(mapping.node, timestamp.text, nullptr);
        // The mapping helps genre ids; the list itself is restored without it.
        if (code != QVSL_SUCCESS) QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_WARNING, "%s", "Genre mapping not restored");
    }

    const char* name = nullptr;
    if (qvsl_hdo_attribute_get(tree.node, "NAME", &name) != QVSL_SUCCESS || qvsl_string_is_empty(name))
        return QVSL_REPORT(kNotFound, "Serialized list without a name");
    const char* lang = nullptr;
    if (qvsl_hdo_attribute_get(tree.node, "LANG", &lang) != QVSL_SUCCESS || qvsl_string_is_empty(lang)) lang = nullptr;
    const char* id = nullptr;
    if (lang != nullptr && qvsl_lists_language_id_from_code(lang, &id) == QVSL_SUCCESS && id != nullptr) lang = id;
    if (_sdkmgr_list_cache_find(name, lang, out_list) == QVSL_SUCCESS) return QVSL_SUCCESS;
    return _sdkmgr_error_map(object_from_tree(tree.node, timestamp.text, out_list));
}
