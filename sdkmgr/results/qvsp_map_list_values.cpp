/*
 * Turns the numeric ids of a response into display texts, using lists reached through a table of
 * functions that the caller supplies. Most reads build a key from the request, look for a hidden
 * value of that name on the node, and on a miss fetch a list, look up the element and store its
 * text under the key. List calls are made outside the cache lock, and a list is held until its
 * text has been copied to the node. Genre ids are numbered across four groups, and those of
 * version one are converted through a list of their own.
 */
#include "qvsp_map_list_values.h"

#include <cstring>
#include <string_view>

#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"

namespace {

constexpr char kModule[] = "sdkmgr_impl_qvsp_map";

constexpr char kGenreMapList[] = "GENRES-V1-TO-V2";
constexpr char kGenreMapLanguage[] = "1";
// Followed by the version-one id as it was given: id 25 is kept under "GENRES-V1-TO-V2-25".
constexpr char kGenreMapCachePrefix[] = "GENRES-V1-TO-V2-";

// The four groups of genres, in the order their members are counted.
constexpr const char* kGenreGroups[] = {
    "GENRE[@VERSION=\"2\"][@PRIMARY=\"Y\"]",
    "GENRE[@VERSION=\"2\"][@PRIMARY=\"N\"]",
    "GENRE[[!@VERSION]|[@VERSION=\"1\"]][@PRIMARY=\"Y\"]",
    "GENRE[[!@VERSION]|[@VERSION=\"1\"]][@PRIMARY=\"N\"]",
};
// Groups from this index on hold version-one ids, which are converted before they are returned;
// the order of the paths above depends on it.
constexpr size_t kFirstVersionOneGroup = 2;

// Checks the functions this code calls, so that later steps can use them without a test. The
// context is passed through as it is and may be null.
bool valid(const qvsp_map_lists_access* lists) {
    return lists != nullptr && lists->cached_list != nullptr && lists->retrieve_list != nullptr &&
           lists->element_by_id != nullptr && lists->element_by_range != nullptr &&
           lists->element_display != nullptr && lists->element_id != nullptr && lists->element_item != nullptr &&
           lists->element_release != nullptr && lists->list_release != nullptr;
}

// A list or element reference, dropped at the end of the scope by the
// table's matching release.
template <void (*qvsp_map_lists_access::*Release)(void*, void*)>
class lists_ref {
public:
    // Keeps a pointer to the table, which therefore has to outlive the reference.
    explicit lists_ref(const qvsp_map_lists_access* lists) : lists_(lists) {}
    ~lists_ref() {
        // A lookup that failed or was not made leaves nothing held, and then nothing is released.
        if (held_ != nullptr) (lists_->*Release)(lists_->context, held_);
    }
    // A copy would release the same reference a second time.
    lists_ref(const lists_ref&) = delete;
    lists_ref& operator=(const lists_ref&) = delete;
    // Meant to be filled once per object: a second fill would overwrite the first reference
    // without releasing it.
    void** out() { return &held_; }
    void* get() const { return held_; }

private:
    const qvsp_map_lists_access* lists_;
    void* held_ = nullptr;
};
using list_ref = lists_ref<&qvsp_map_lists_access::list_release>;
using element_ref = lists_ref<&qvsp_map_lists_access::element_release>;

using qvsp::map::owned_text;

// A decimal id of the response: digits only, within 32 bits.
bool read_number(const char* text, uint32_t* out) {
    // Refuses empty text, signs and spaces; leading zeros pass, so "007" reads as 7. The output is
    // written on success alone.
    if (text == nullptr || *text == '\0') return false;
    uint64_t value = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9') return false;
        value = value * 10 + static_cast<uint64_t>(*at - '0');
        // Testing after each digit keeps the 64-bit value far from overflow: 4294967295 passes,
        // 4294967296 is refused.
        if (value > UINT32_MAX) return false;
    }
    *out = static_cast<uint32_t>(value);
    return true;
}

// Parts of a locale may be null, and a string_view cannot be built from a null pointer.
const char* or_empty(const char* text) { return text != nullptr ? text : ""; }

// A new text "a" "b" "c" ... joined, of any length.
template <typename... Parts>
qvsl_error_code join(owned_text* out, Parts... parts) {
    // Measures all parts before allocating, so nothing is cut. `out` must be empty on entry,
    // because its pointer is overwritten without being freed.
    const std::string_view views[] = {std::string_view(or_empty(parts))...};
    size_t length = 0;
    for (std::string_view view : views) length += view.size();
    char* text = static_cast<char*>(qvsl_memory_alloc(length + 1));
    if (text == nullptr) return QVSP_MAP_ERROR_NO_MEMORY;
    size_t at = 0;
    for (std::string_view view : views) {
        std::memcpy(text + at, view.data(), view.size());
        at += view.size();
    }
    text[at] = '\0';
    out->text = text;
    return QVSL_SUCCESS;
}

// The text is borrowed from the node. Null stands for a missing value and for a failed read alike,
// so callers treat both as not stored yet.
const char* stored_text(hdo_node* node, const char* name) {
    hdo_value* value = nullptr;
    if (qvsl_hdo_value_get(node, name, 0, &value) != QVSL_SUCCESS) return nullptr;
    const char* text = nullptr;
    if (qvsl_hdo_value_get_text(value, &text) != QVSL_SUCCESS) text = nullptr;
    (void)qvsl_hdo_value_release(value);  // the record stays with the node
    return text;
}

// Keeps a copy of the text on the node as a hidden value of that name (the
// one there wins) and answers the stored text. The lists are never called
// under the cache lock: the lists API reads result objects under its own.
qvsl_error_code store(hdo_node* node, const char* name, const char* text, const char** out_text) {
    qvsp::map::cache_guard guard;
    // Looked up again under the lock, since callers looked before taking it and another thread may
    // have stored the text meanwhile.
    const char* stored = stored_text(node, name);
    if (stored == nullptr) {
        const qvsl_error_code code =
            qvsl_hdo_value_add_text(node, name, text, QVSL_HDO_FLAG_HIDDEN | QVSL_HDO_FLAG_UNIQUE, nullptr);
        if (code != QVSL_SUCCESS) return code;
        // Read back so that the caller gets the node's copy; the text passed in may belong to a
        // list about to be released or to a local buffer.
        stored = stored_text(node, name);
        if (stored == nullptr) return QVSP_MAP_WARNING_NOT_FOUND;
    }
    *out_text = stored;
    return QVSL_SUCCESS;
}

// The element is released on return while its text is still in use, so the caller has to hold the
// list until the text is stored.
qvsl_error_code display_of(const qvsp_map_lists_access* lists, void* list, uint32_t id, uint32_t level,
                           const char** out_text) {
    element_ref element(lists);
    if (const qvsl_error_code code = lists->element_by_id(lists->context, list, id, level, element.out()))
        return code;
    return lists->element_display(lists->context, element.get(), out_text);
}

// Like display_of, but reads a named item of the element; the list has to be held in the same way.
qvsl_error_code item_of(const qvsp_map_lists_access* lists, void* list, uint32_t id, uint32_t level,
                        const char* item, const char** out_text) {
    element_ref element(lists);
    if (const qvsl_error_code code = lists->element_by_id(lists->context, list, id, level, element.out()))
        return code;
    return lists->element_item(lists->context, element.get(), item, out_text);
}

qvsl_error_code retrieve(const qvsp_map_lists_access* lists, const char* list_type, const qvsp_map_locale* locale,
                         list_ref* list) {
    const qvsl_error_code code = lists->retrieve_list(lists->context, list_type, or_empty(locale->language),
                                                      or_empty(locale->region), or_empty(locale->descriptor),
                                                      list->out());
    // Only cached lists are found: the locale's lists are not loaded yet.
    return code == QVSP_MAP_WARNING_LIST_UNAVAILABLE ? QVSP_MAP_WARNING_LOCALE_NOT_LOADED : code;
}

// The answer of a list-value row from its list (null when unavailable),
// stored on the node under the key while the list that holds it is alive.
qvsl_error_code answer(const qvsp_map_lists_access* lists, const qvsp_map_list_row* row,
                       const qvsp_map_locale* locale, void* list, uint32_t id, hdo_node* node, const char* key,
                       const char** out_text) {
    const std::string_view value_key = row->value_key;
    const char* text = nullptr;
    qvsl_error_code code;
    // Role rows are tried in their own list first. Any failure there, an unloaded list included,
    // leads to the contributors list, whose result is final.
    if (std::string_view(row->raw_id_key) == "qvsdk_val_list_role_id") {
        // `list` can be null for role rows alone; the resolver returns before this call when
        // another row's list is unavailable.
        code = list != nullptr ? display_of(lists, list, id, row->level, &text) : QVSP_MAP_WARNING_LOCALE_NOT_LOADED;
        if (code == QVSL_SUCCESS) return store(node, key, text, out_text);
        // Roles of contributors live in a list of their own.
        list_ref contributors(lists);
        if ((code = retrieve(lists, "list_type_contributors", locale, &contributors))) return code;
        if ((code = display_of(lists, contributors.get(), id, row->level, &text))) return code;
        return store(node, key, text, out_text);
    }
    if (value_key == "qvsdk_val_list_rating_type") {
        // The rating's type id from the ratings list, shown from the row's list.
        list_ref ratings(lists);
        if ((code = retrieve(lists, "list_type_ratings", locale, &ratings))) return code;
        const char* type_id = nullptr;
        // Two steps: if rating 12 has the $RATING_TYPE_ID "5", the answer is the display text of
        // element 5 in the row's list. The ratings list stays held until that id has been read as
        // a number.
        if ((code = item_of(lists, ratings.get(), id, 0, "$RATING_TYPE_ID", &type_id))) return code;
        uint32_t type = 0;
        if (!read_number(type_id, &type)) return QVSP_MAP_WARNING_NOT_FOUND;
        code = display_of(lists, list, type, row->level, &text);
    } else if (std::string_view(row->list_type) == "list_type_tempos") {
        element_ref element(lists);
        // The number goes to the lookup by range, since for tempos it is not taken as the id of an
        // element.
        if ((code = lists->element_by_range(lists->context, list, id, row->level, element.out()))) return code;
        code = lists->element_display(lists->context, element.get(), &text);
    } else if (value_key == "qvsdk_val_list_rating_desc" || value_key == "qvsdk_val_list_vidregion_desc") {
        code = item_of(lists, list, id, row->level, "$DESC", &text);
    } else if (value_key == "qvsdk_val_list_rating_type_id") {
        // Returns the type id itself as text and asks at level 0 whatever the row's level is; the
        // rating_type row above goes on to that type's display text.
        code = item_of(lists, list, id, 0, "$RATING_TYPE_ID", &text);
    } else if (value_key == "_sdkmgr_val_genremeta_id") {
        element_ref element(lists);
        if ((code = lists->element_by_id(lists->context, list, id, row->level, element.out()))) return code;
        uint32_t found = 0;
        if ((code = lists->element_id(lists->context, element.get(), &found))) return code;
        // Enough for the largest 32-bit number, which has 10 digits, and its terminator.
        char number[12];
        qvsl_string_from_uint(found, number, sizeof number);
        // Stored inside this branch, because the digits are in a buffer that ends with it.
        return store(node, key, number, out_text);
    } else {
        code = display_of(lists, list, id, row->level, &text);
    }
    if (code != QVSL_SUCCESS) return code;
    // A lookup may succeed without giving a text; that is answered as not found, so that no null
    // is stored.
    if (text == nullptr) return QVSP_MAP_WARNING_NOT_FOUND;
    return store(node, key, text, out_text);
}

}  // namespace

extern "C" {

// Counts GENRE children whatever their version or PRIMARY attribute; this total is the upper bound
// for the ordinals of qvsp_map_genre_id_get.
qvsl_error_code qvsp_map_genre_id_count(hdo_node* node, uint32_t* out_count) {
    if (node == nullptr || out_count == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    return qvsl_hdo_child_count(node, "GENRE", out_count);
}

qvsl_error_code qvsp_map_genre_v1_to_v2(hdo_node* node, const qvsp_map_lists_access* lists, const char* v1_id,
                                        const char** out_id) {
    if (node == nullptr || !valid(lists) || v1_id == nullptr || out_id == nullptr)
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    uint32_t id = 0;
    // An id that is not a number cannot be in the list, so it ends as not found before the node or
    // the lists are asked.
    if (!read_number(v1_id, &id)) return QVSP_MAP_WARNING_NOT_FOUND;
    owned_text name;
    if (const qvsl_error_code code = join(&name, kGenreMapCachePrefix, v1_id)) return QVSL_REPORT(code);
    if (const char* stored = stored_text(node, name.text)) {
        *out_id = stored;
        return QVSL_SUCCESS;
    }
    list_ref list(lists);
    // Asked with a fixed list name and language and no locale, so the stored result holds for
    // readers of any locale.
    if (const qvsl_error_code code = lists->cached_list(lists->context, kGenreMapList, kGenreMapLanguage, list.out()))
        return code;
    const char* v2 = nullptr;
    // The display text of the element found by the version-one id is the version-two id.
    if (const qvsl_error_code code = display_of(lists, list.get(), id, 0, &v2)) return code;
    return store(node, name.text, v2, out_id);
}

// Numbers genres from 1 through the four groups: version two before version one, and primary
// before the others within each. With 1, 2, 1 and 0 members, ordinal 4 leaves 3 after the first
// group and 1 after the second, so it is the first member of the third and gets converted.
qvsl_error_code qvsp_map_genre_id_get(hdo_node* node, const qvsp_map_lists_access* lists, uint32_t ordinal,
                                      const char** out_id) {
    if (node == nullptr || ordinal == 0 || out_id == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    uint32_t genres = 0;
    if (const qvsl_error_code code = qvsl_hdo_child_count(node, "GENRE", &genres)) return code;
    if (ordinal > genres) return QVSP_MAP_WARNING_NOT_FOUND;
    uint32_t left = ordinal;
    for (size_t group = 0; group < std::size(kGenreGroups); ++group) {
        uint32_t members = 0;
        const qvsl_error_code code = qvsl_hdo_qpath_count(node, kGenreGroups[group], nullptr, &members);
        if (code != QVSL_SUCCESS && !qvsp::map::is_not_found(code)) return code;
        if (code != QVSL_SUCCESS || left > members) {
            // A group that is not found counts as having no members, so `left` stays the same for
            // the next one.
            left -= code == QVSL_SUCCESS ? members : 0;
            continue;
        }
        hdo_node* genre = nullptr;
        if (const qvsl_error_code found = qvsl_hdo_qpath_get_node(node, kGenreGroups[group], nullptr, left - 1, &genre))
            return found;
        const char* id = nullptr;
        const qvsl_error_code read = qvsl_hdo_attribute_get(genre, "ID", &id);
        (void)qvsl_hdo_release(genre);  // the tree keeps the genre and its attribute
        if (read != QVSL_SUCCESS) return read;
        if (group < kFirstVersionOneGroup) {
            *out_id = id;
            return QVSL_SUCCESS;
        }
        return qvsp_map_genre_v1_to_v2(node, lists, id, out_id);
    }
    // Reached when a GENRE matches none of the four paths, for instance without a PRIMARY
    // attribute: it is in the total but in no group.
    return QVSP_MAP_WARNING_NOT_FOUND;
}

// The first fitting row wins, and a row without a context fits any. A row for one context
// therefore has to stand before the general row of the same key.
qvsl_error_code qvsp_map_list_row_find(const char* value_key, const char* context, const qvsp_map_list_row** out_row) {
    if (value_key == nullptr || out_row == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    for (const qvsp_map_list_row& row : qvsp::map::list_values()) {
        if (std::strcmp(row.value_key, value_key) != 0) continue;
        if (row.context == nullptr || (context != nullptr && std::strcmp(row.context, context) == 0)) {
            *out_row = &row;
            return QVSL_SUCCESS;
        }
    }
    return QVSP_MAP_ERROR_NOT_FOUND;
}

qvsl_error_code qvsp_map_list_value_resolve(hdo_node* node, const qvsp_map_lists_access* lists,
                                            const qvsp_map_list_row* row, const qvsp_map_locale* locale,
                                            const char* raw_id, const char** out_text) {
    if (node == nullptr || !valid(lists) || row == nullptr || locale == nullptr || raw_id == nullptr ||
        out_text == nullptr)
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    char level[12];
    qvsl_string_from_uint(row->level, level, sizeof level);
    // The cache key, whole whatever its length.
    owned_text key;
    // Holds all that the answer depends on. Missing locale parts keep their commas: raw id 12 at
    // level 1 with language "eng" alone ends in "-12-1,eng,,".
    if (const qvsl_error_code code = join(&key, row->value_key, "-", row->list_type, "-", raw_id, "-", level, ",",
                                          locale->language, ",", locale->region, ",", locale->descriptor))
        return QVSL_REPORT(code);
    // Comes before the list is fetched, so a text stored once is still answered when the list is
    // not available.
    if (const char* stored = stored_text(node, key.text)) {
        *out_text = stored;
        return QVSL_SUCCESS;
    }
    const bool roles = std::string_view(row->raw_id_key) == "qvsdk_val_list_role_id";
    list_ref list(lists);
    qvsl_error_code code = retrieve(lists, row->list_type, locale, &list);
    // Role rows go on without their list, because their answer may come from the contributors
    // list; other rows end here.
    if (code != QVSL_SUCCESS && !(roles && code == QVSP_MAP_WARNING_LOCALE_NOT_LOADED)) return code;
    uint32_t id = 0;
    if (!read_number(raw_id, &id)) return QVSP_MAP_WARNING_NOT_FOUND;
    return answer(lists, row, locale, list.get(), id, node, key.text, out_text);
}

// Finds the first rating whose type id equals the selector, compared as text, so "05" does not
// match "5".
qvsl_error_code qvsp_map_typed_rating(hdo_node* node, const qvsp_map_lists_access* lists,
                                      const qvsp_map_locale* locale, qvsp_map_value_reader read, void* read_context,
                                      const char* selector, const char** out_text, uint32_t* out_count) {
    // Exactly one output must be given: the text or the count. Both or neither is refused.
    if (node == nullptr || !valid(lists) || locale == nullptr || read == nullptr || selector == nullptr ||
        (out_text == nullptr) == (out_count == nullptr))
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    list_ref ratings(lists);
    qvsl_error_code code = retrieve(lists, "list_type_ratings", locale, &ratings);
    if (code != QVSL_SUCCESS) return code;
    // Has no upper bound of its own: the reader's failure code, expected once the ordinals run
    // out, ends the loop and is returned. A reader that kept succeeding without a match would keep
    // it running.
    for (uint32_t ordinal = 1;; ++ordinal) {
        const char* raw_id = nullptr;
        if ((code = read(read_context, "_sdkmgr_val_list_rating_id", ordinal, &raw_id))) return code;
        uint32_t id = 0;
        const char* type_id = nullptr;
        // A rating with an unreadable id, or without a type in the list, is passed over and does
        // not end the search.
        if (!read_number(raw_id, &id) || item_of(lists, ratings.get(), id, 0, "$RATING_TYPE_ID", &type_id) ||
            type_id == nullptr || std::strcmp(type_id, selector) != 0)
            continue;
        // The count says that there is a match, not how many: the search stops at the first.
        if (out_count != nullptr) {
            *out_count = 1;
            return QVSL_SUCCESS;
        }
        const char* text = nullptr;
        if ((code = display_of(lists, ratings.get(), id, 0, &text))) return code;
        owned_text key;
        // The raw id is part of the key, so different ratings of one type keep separate texts on
        // the node.
        if ((code = join(&key, "qvsdk_val_list_rating_typed-", selector, "-", raw_id, ",", locale->language, ",",
                         locale->region, ",", locale->descriptor)))
            return QVSL_REPORT(code);
        return store(node, key.text, text, out_text);
    }
}

}  // extern "C"
