// List objects, the list cache and the retrieval of lists through the lookup
// interface.
#include "sdkmgr_api_lists.h"

#include <new>

#include "qvsl_hashtable.h"
#include "qvsl_hdo.h"
#include "qvsl_lock.h"
#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_stringmap.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_intf_listmanager.h"
#include "sdkmgr_intf_lookup.h"
#include "sdkmgr_intf_mdo.h"
#include "sdkmgr_lookup_status.h"

namespace {

// Finds lists by type, region, descriptor and language, and downloads and caches those it does not
// hold yet. A retrieval turns its arguments into a list name and a language id, asks the cache
// under that pair, and on a miss sends a lookup, parses the XML in the answer into an engine list
// and wraps that in a reference-counted object. The cache holds one reference to each object and
// every caller given one holds another; the last release frees the engine list with it. The shared
// cache, its lock and the type map are set up by _sdkmgr_lists_init, which has to run before the
// cache or the type map is used: until then they answer kNotInitialized.
constexpr char kModule[] = "sdkmgr_api_lists";

using namespace sdkmgr;
using namespace sdkmgr::lists;

constexpr uint32_t kCacheBuckets = 64;
constexpr uint32_t kTypeMapBuckets = 64;
// Answered when a list is not in the cache and neither a client nor a user was given to fetch it
// with.
constexpr qvsl_error_code kListUnavailable = QVSDK_WARN_LIST_UNAVAILABLE;

// Set by _sdkmgr_lists_init, cleared by the shutdown; read by every thread.
constinit std::atomic<qvsl_thread_critsec*> g_cache_lock{nullptr};
// Null before init and after the shutdown, which readers take as kNotInitialized. Its keys come
// from cache_key_of, and its values are sdkmgr_list objects on which it holds one reference each.
constinit std::atomic<qvsl_hashtable*> g_cache{nullptr};
// Filled from kTypeRows before it is published, so a reader that sees the pointer sees all the
// rows as well.
constinit std::atomic<qvsl_stringmap*> g_type_map{nullptr};

// Ties a list type to the key under which an mdo keeps the id of an element of such a list.
// _sdkmgr_list_id_from_mdo goes from the type to the key to the value. Two types may share a key,
// as roles and contributors do, but a type should have one row, since the map is keyed by it.
struct type_row {
    const char* list_type;
    const char* value_key;
};
constexpr type_row kTypeRows[] = {
    {"list_type_languages", "_sdkmgr_val_list_language_id"},
    {"list_type_genres", "_sdkmgr_val_list_genre_id"},
    {"list_type_origins", "_sdkmgr_val_list_origin_id"},
    {"list_type_eras", "_sdkmgr_val_list_era_id"},
    {"list_type_artist_types", "_sdkmgr_val_list_artist_type_id"},
    {"list_type_roles", "qvsdk_val_list_role_id"},
    {"list_type_tempos", "_sdkmgr_val_list_tempo_value"},
    {"list_type_moods", "_sdkmgr_val_list_mood_id"},
    {"list_type_genres_video", "_sdkmgr_val_list_video_genre_id"},
    {"list_type_mediatypes", "_sdkmgr_val_list_media_type_id"},
    {"list_type_contributors", "qvsdk_val_list_role_id"},
    {"list_type_videoregions", "_sdkmgr_val_list_video_region_id"},
    {"list_type_ratings", "_sdkmgr_val_list_rating_id"},
    {"list_type_featuretypes", "_sdkmgr_val_list_feature_type"},
    {"list_type_videotypes", "qvsdk_val_list_video_prodtype_id"},
    {"list_type_videoserialtypes", "_sdkmgr_val_list_serial_type_id"},
    {"list_type_videocolortypes", "_sdkmgr_val_list_coloration_type_id"},
    {"list_type_worktypes", "_sdkmgr_val_list_work_type_id"},
    {"list_type_mediaspaces", "_sdkmgr_val_list_media_space_id"},
};

// Calls fn on every element of every level of the engine list, at most
// `limit` of them; answers how many it visited.
template <typename Fn>
uint32_t each_element(qvsl_list* engine, uint32_t limit, Fn fn) {
    // Counts only the elements that fn accepted: one that cannot be read is skipped, and the one
    // on which fn answers false ends the walk uncounted. elements_register relies on this for its
    // rollback.
    uint32_t visited = 0;
    uint32_t levels = 0;
    if (qvsl_lists_get_level_count(engine, &levels) != QVSL_SUCCESS) return 0;
    // Levels are numbered from 1 here, the indexes within a level from 0.
    for (uint32_t level = 1; level <= levels; ++level) {
        uint32_t count = 0;
        if (qvsl_lists_get_element_count(engine, level, &count) != QVSL_SUCCESS) continue;
        for (uint32_t index = 0; index < count; ++index) {
            // Checked before the element is fetched, so a limit of 0 calls fn on nothing.
            if (visited == limit) return visited;
            qvsl_list_element* element = nullptr;
            if (qvsl_lists_get_element(engine, level, index, &element) != QVSL_SUCCESS) continue;
            if (!fn(element)) return visited;
            ++visited;
        }
    }
    return visited;
}

// Unregisters the first `count` elements of the engine list.
void elements_unregister(qvsl_list* engine, uint32_t count) {
    // The walk takes the elements in the same order as the one that registered them, so the first
    // `count` here are the ones that elements_register got through.
    each_element(engine, count, [](qvsl_list_element* element) {
        (void)_sdkmgr_handle_release(element);  // registered with its list; nothing else to undo
        return true;
    });
}

// Every element of an engine list is registered once while the list lives,
// so the element exports can validate what they are given without the
// registry growing with each read.
qvsl_error_code elements_register(qvsl_list* engine) {
    // All or nothing: the lambda stops the walk at the first failure and leaves its code here. If
    // the fifth element fails, done is 4, and exactly those four are unregistered again, not the
    // fifth.
    qvsl_error_code code = QVSL_SUCCESS;
    const uint32_t done = each_element(engine, UINT32_MAX, [&](qvsl_list_element* element) {
        code = _sdkmgr_handle_add_kind(element, 0, SDKMGR_HANDLE_OBJECT);
        return code == QVSL_SUCCESS;
    });
    if (code != QVSL_SUCCESS) elements_unregister(engine, done);
    return code;
}

// Takes null, so an object whose engine list was never set, or was handed back, can be freed the
// same way. The elements are unregistered first, because finding them means walking the list while
// it still exists.
void engine_free(qvsl_list* engine) {
    if (engine == nullptr) return;
    elements_unregister(engine, UINT32_MAX);
    (void)qvsl_lists_release(engine);  // a list the engine made: its release cannot refuse
}

// Frees the object and everything it holds (the caller holds no lock).
void object_free(sdkmgr_list* list) {
    // Taking the pointer out leaves null behind, so the object no longer refers to an engine list
    // that is being freed.
    engine_free(list->engine.exchange(nullptr));
    // Engine lists that were replaced during the object's life are kept on this chain, since
    // readers may still use text from them without the lock; they go only now, with the object.
    for (sdkmgr_list_retired* r = list->retired; r != nullptr;) {
        // Read before the node is freed, as the loop goes on from it.
        sdkmgr_list_retired* next = r->next;
        engine_free(r->list);
        qvsl_memory_free(r);
        r = next;
    }
    qvsl_string_free(list->cache_key);
    qvsl_string_free(list->timestamp);
    (void)qvsl_thread_critsec_delete(list->lock);  // no one else holds it any more
    list->magic = 0;
    // The object was built by placement new in a block of qvsl_memory, so its destructor is called
    // by hand and the block goes back to the same allocator; delete would not match it.
    list->~sdkmgr_list();
    qvsl_memory_free(list);
}

// The cache's value free function: the cache's reference.
void cache_value_free(void* value, uint32_t) {
    (void)_sdkmgr_list_release_ref(static_cast<sdkmgr_list*>(value));  // reports its own failure
}

// The key is language, dash, name: "1" and "x" give "1-x". A null language stands for
// kGenreMapLanguage, so a list without a language shares the entry of the same name in that
// language. The caller frees the string; null means no memory.
char* cache_key_of(const char* language_id, const char* list_name) {
    return qvsl_string_asprintf("%s-%s", language_id != nullptr ? language_id : kGenreMapLanguage, list_name);
}

// "1" to "99" are taken as language ids; any other text is a code.
bool is_language_id(const char* text) {
    // At most two digits are read, so the value cannot overflow: "7" and "07" both pass as 7,
    // "100" is refused at its third character, "0" and "00" by the range, and an empty text for
    // having no digits.
    uint32_t value = 0;
    size_t digits = 0;
    for (const char* at = text; *at != '\0'; ++at, ++digits) {
        if (*at < '0' || *at > '9' || digits == 2) return false;
        value = value * 10 + static_cast<uint32_t>(*at - '0');
    }
    return digits > 0 && value >= 1 && value <= 99;
}

}  // namespace

// Builds all three objects in locals and publishes them only when each step has succeeded, so a
// failed init leaves the globals as they were. Each step runs only if the one before it went well,
// and the first failure's code is the one mapped and returned.
qvsl_error_code _sdkmgr_lists_init(void) {
    qvsl_thread_critsec* lock = nullptr;
    qvsl_hashtable* cache = nullptr;
    qvsl_stringmap* types = nullptr;
    qvsl_error_code code = qvsl_thread_critsec_create(&lock);
    if (code == QVSL_SUCCESS)
        code = qvsl_hashtable_create(&cache, kCacheBuckets, QVSL_HASHTABLE_THREADSAFE, cache_value_free);
    if (code == QVSL_SUCCESS) code = qvsl_stringmap_create(&types, kTypeMapBuckets, QVSL_HASHTABLE_THREADSAFE);
    for (const type_row& row : kTypeRows) {
        if (code != QVSL_SUCCESS) break;
        code = qvsl_stringmap_set(types, row.list_type, row.value_key);
    }
    if (code != QVSL_SUCCESS) {
        (void)qvsl_stringmap_delete(types);    // empty or partly filled: nothing to report
        (void)qvsl_hashtable_delete(cache);    // empty
        (void)qvsl_thread_critsec_delete(lock);  // never entered
        return QVSL_REPORT(_sdkmgr_error_map(code));
    }
    // The lock is stored before the cache. _sdkmgr_list_cache_find loads the cache first and the
    // lock after it, so a thread that sees the cache is certain to see the lock too.
    g_cache_lock.store(lock, std::memory_order_release);
    g_cache.store(cache, std::memory_order_release);
    g_type_map.store(types, std::memory_order_release);
    _sdkmgr_list_values_connect();
    return QVSL_SUCCESS;
}

// Every step runs even if an earlier one failed, and the first failure is the one answered. The
// lock goes last, after the cache it guards. Deleting the cache gives up only its own references:
// a list that a caller still holds lives until that caller releases it.
qvsl_error_code _sdkmgr_lists_shutdown(void) {
    _sdkmgr_list_values_disconnect();
    qvsl_error_code first = qvsl_stringmap_delete(g_type_map.exchange(nullptr));
    const qvsl_error_code cache = qvsl_hashtable_delete(g_cache.exchange(nullptr));
    if (first == QVSL_SUCCESS) first = cache;
    const qvsl_error_code lock = qvsl_thread_critsec_delete(g_cache_lock.exchange(nullptr));
    if (first == QVSL_SUCCESS) first = lock;
    return QVSL_REPORT(first);
}

// With out_list the caller gets a reference of its own and must release it. With null the call
// only tests whether the list is cached and leaves the count alone, as
// _sdkmgr_list_fetch_genre_map uses it. On a miss the table's own code comes back and out_list is
// not written.
qvsl_error_code _sdkmgr_list_cache_find(const char* list_name, const char* language_id, sdkmgr_list** out_list) {
    if (list_name == nullptr) return QVSL_REPORT(kInvalidArg);
    qvsl_hashtable* cache = g_cache.load(std::memory_order_acquire);
    if (cache == nullptr) return kNotInitialized;
    char* key = cache_key_of(language_id, list_name);
    if (key == nullptr) return QVSL_REPORT(kNoMemory);
    qvsl_error_code code;
    {
        qvsl::lock_guard guard(g_cache_lock.load(std::memory_order_acquire));
        void* value = nullptr;
        code = qvsl_hashtable_lookup(cache, key, &value, nullptr);
        // The cache's reference keeps the object alive while we add ours.
        if (code == QVSL_SUCCESS && out_list != nullptr) {
            auto* list = static_cast<sdkmgr_list*>(value);
            code = _sdkmgr_list_addref(list);
            if (code == QVSL_SUCCESS) *out_list = list;
        }
    }
    qvsl_string_free(key);
    return code;
}

// The caller must already hold a reference, or the cache lock while the cache holds one: a count
// that has reached 0 means the object is being freed, and adding to it would not bring it back.
// Relaxed order is enough, since taking a reference publishes nothing.
qvsl_error_code _sdkmgr_list_addref(sdkmgr_list* list) {
    if (list == nullptr) return QVSL_REPORT(kInvalidArg);
    list->references.fetch_add(1, std::memory_order_relaxed);
    return QVSL_SUCCESS;
}

// On success the object owns the engine list and the cache holds the object. On failure the engine
// list still belongs to the caller, who frees it, as _sdkmgr_list_retrieve does; so each error
// path below must detach it before the object is freed. A null out_list leaves the cache as the
// only holder.
qvsl_error_code _sdkmgr_list_object_create(qvsl_list* engine, const char* timestamp, sdkmgr_list** out_list) {
    if (engine == nullptr) return QVSL_REPORT(kInvalidArg);
    qvsl_hashtable* cache = g_cache.load(std::memory_order_acquire);
    if (cache == nullptr) return kNotInitialized;
    // A document without NAME cannot be cached or found again: it is
    // refused as an error rather than a warning that callers might take
    // for a list.
    const char* name = nullptr;
    if (qvsl_lists_get_name(engine, &name) != QVSL_SUCCESS || qvsl_string_is_empty(name))
        return QVSL_REPORT(kNotFound, "List document without a name");
    // Keyed by language id as retrievals look it up, whichever form the
    // document's LANG takes.
    const char* lang = language_id_of(engine);

    void* block = qvsl_memory_alloc(sizeof(sdkmgr_list));
    if (block == nullptr) return QVSL_REPORT(kNoMemory);
    auto* list = new (block) sdkmgr_list{QVSDK_MAGIC_LIST, nullptr, 1, {nullptr}, nullptr, nullptr, nullptr};
    qvsl_error_code code = qvsl_thread_critsec_create(&list->lock);
    if (code == QVSL_SUCCESS) {
        list->cache_key = cache_key_of(lang, name);
        if (list->cache_key == nullptr) code = kNoMemory;
    }
    // The timestamp is optional: null leaves the field null and is no error.
    if (code == QVSL_SUCCESS && timestamp != nullptr && (list->timestamp = qvsl_string_dup(timestamp)) == nullptr)
        code = kNoMemory;
    if (code != QVSL_SUCCESS) {
        object_free(list);  // holds no engine list yet
        return QVSL_REPORT(_sdkmgr_error_map(code));
    }
    // A failure here has already undone its own registrations, and the object does not refer to
    // the engine list yet, so freeing it leaves the caller's list alone.
    if ((code = elements_register(engine)) != QVSL_SUCCESS) {
        object_free(list);
        return QVSL_REPORT(code);
    }
    // Set before the object is registered and cached, so whoever reaches it by either way finds
    // its engine list in place.
    list->engine.store(engine, std::memory_order_release);
    // Registered before the cache can hand it out: a failed registration
    // never leaves the cache pointing at a freed object.
    if ((code = _sdkmgr_handle_add_kind(list, 1, SDKMGR_HANDLE_OBJECT)) == QVSL_SUCCESS) {
        qvsl::lock_guard guard(g_cache_lock.load(std::memory_order_acquire));
        // The count must be 2 before the insertion: from then on the cache may give up its
        // reference, and with a count of 1 that would free the object under the caller.
        list->references.store(2, std::memory_order_relaxed);  // the cache's and the caller's, before anyone finds it
        code = qvsl_hashtable_insert(cache, list->cache_key, list, 1, 0);
        if (code != QVSL_SUCCESS) {
            list->references.store(1, std::memory_order_relaxed);
            (void)_sdkmgr_handle_release(list);  // registered just above
        }
    }
    if (code != QVSL_SUCCESS) {
        // The engine list goes back to the caller, its elements unregistered.
        list->engine.store(nullptr, std::memory_order_relaxed);
        // object_free no longer sees the engine list, so the elements registered above have to be
        // unregistered here; otherwise the registry would keep pointers into a list that the
        // caller is about to free.
        elements_unregister(engine, UINT32_MAX);
        object_free(list);
        return QVSL_REPORT(_sdkmgr_error_map(code));
    }
    if (out_list != nullptr) {
        *out_list = list;
        return QVSL_SUCCESS;
    }
    // No one asked for the object, so the caller's reference is dropped: the count goes from 2 to
    // 1 and the cache keeps the list.
    return _sdkmgr_list_release_ref(list);
}

// Releasing null is accepted and does nothing.
qvsl_error_code _sdkmgr_list_release_ref(sdkmgr_list* list) {
    if (list == nullptr) return QVSL_SUCCESS;
    // A compare-and-swap loop rather than a plain subtraction, which at 0 would wrap to the
    // largest count. A release too many is refused with kIncorrectUsage and the count stays 0.
    uint32_t count = list->references.load(std::memory_order_relaxed);
    do {
        if (count == 0) return QVSL_REPORT(kIncorrectUsage);
    } while (!list->references.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel));
    // After the exchange `count` still holds the value from before it: 2 means that one reference
    // is left, 1 that this was the last.
    if (count != 1) return QVSL_SUCCESS;
    // The last reference: no one else can reach the object any more.
    const qvsl_error_code code = _sdkmgr_handle_release(list);
    object_free(list);
    // A handle that is no longer in the registry is as good as released. Any other failure is
    // reported, but the object has been freed by then in either case.
    return code == QVSL_SUCCESS || code == kContainerNotFound ? QVSL_SUCCESS : QVSL_REPORT(code);
}

// Turns the records of a lookup into the few states a list callback knows; `data` is the block
// that _sdkmgr_list_download passes along. Several statuses fall into one state, so a callback may
// see the same state repeatedly. Statuses without a case are dropped, and an error is recorded on
// the client instead of reaching the callback.
void _sdkmgr_list_status_adapter(void* data, const sdkmgr_status_record* record, uint8_t* abort) {
    const auto* status = static_cast<const sdkmgr_list_status_data*>(data);
    if (status == nullptr || record == nullptr) return;
    uint32_t state = 0;
    uint32_t current = 0;
    uint32_t total = 0;
    switch (record->status) {
    case QVSDK_STATUS_CONNECTION_CREATED: state = QVSDK_LIST_STATE_CONNECTED; break;
    case QVSDK_STATUS_TRANSACTION_STARTED:
    case QVSDK_STATUS_REDIRECTED: state = QVSDK_LIST_STATE_SENDING; break;
    case QVSDK_STATUS_SENDING_STARTED:
    case QVSDK_STATUS_SENDING: state = QVSDK_LIST_STATE_SENDING; break;
    case QVSDK_STATUS_SENT:
    case QVSDK_STATUS_RECEIVING: state = QVSDK_LIST_STATE_RECEIVING; break;
    case QVSDK_STATUS_CONNECTION_DESTROYED: state = QVSDK_LIST_STATE_DISCONNECTED; break;
    case QVSDK_STATUS_ERROR:
        if (const sdkmgr_status_error* error = status_error_of(record); error != nullptr && status->client != nullptr) {
            // The record is the client's last word on the failure.
            const char* format = error->message != nullptr ? "%s" : nullptr;
            (void)_sdkmgr_error_set(status->client, error->code, format, error->message);  // the download answers
        }
        return;
    default: return;
    }
    // A record without progress reaches the callback with 0 of 0.
    if (const sdkmgr_status_progress* progress = status_progress_of(record)) {
        current = progress->current;
        total = progress->total;
    }
    if (status->callback != nullptr) status->callback(status->callback_data, state, current, total, abort);
    if (abort != nullptr && *abort == 1)
        QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_DEBUG, "%s", "Provided callback aborted the List QVSP request.");
}

// Runs one lookup with a single request and hands out its response and result code. The steps are
// chained on `code`: after the first failure the others are skipped, but the lookup is still
// released. The outputs are written only on success, and then the caller has to release the
// response.
qvsl_error_code _sdkmgr_list_download(sdkmgr_client* client, sdkmgr_user* user, const char* list_name,
                                      const char* language_id, const char* revision,
                                      qvsdk_list_status_callback callback, void* callback_data,
                                      sdkmgr_mdo** out_response, const char** out_code) {
    if (list_name == nullptr || out_response == nullptr || out_code == nullptr) return QVSL_REPORT(kInvalidArg);
    // Lives on this stack while the lookup keeps a pointer to it, so the lookup must be released
    // before this function returns, whatever failed in between.
    sdkmgr_list_status_data status{callback, callback_data, client};
    sdkmgr_lookup* lookup = nullptr;
    qvsl_error_code code = _sdkmgr_lookup_create(client, user, _sdkmgr_list_status_adapter, &status, &lookup);
    if (code != QVSL_SUCCESS) return code;
    constexpr char kIdent[] = "LIST_1";
    // Without a language the option is left unset rather than set to an empty value.
    if (language_id != nullptr)
        code = _sdkmgr_lookup_set_option(lookup, nullptr, "qvsdk_lookup_option_language", language_id);
    if (code == QVSL_SUCCESS) code = _sdkmgr_lookup_add_request(lookup, "qvsdk_lookup_type_list", kIdent, "mgr", 0);
    if (code == QVSL_SUCCESS)
        code = _sdkmgr_lookup_set_data(lookup, kIdent, "qvsdk_lookup_data_list_name", list_name, 1);
    if (code == QVSL_SUCCESS)
        code = _sdkmgr_lookup_set_data(lookup, kIdent, "qvsdk_lookup_data_list_rev", revision, 1);
    if (code == QVSL_SUCCESS) code = _sdkmgr_lookup_execute(lookup);
    mdo_ref response;
    if (code == QVSL_SUCCESS) code = _sdkmgr_lookup_get_response(lookup, kIdent, &response.mdo);
    // A provider's warning (no answer for the ident) leaves no object.
    if (code == QVSL_SUCCESS && response.mdo == nullptr) code = kNotFound;
    const char* response_code = nullptr;
    if (code == QVSL_SUCCESS)
        code = _sdkmgr_mdo_value_get(response.mdo, "_sdkmgr_val_response_code", 1, &response_code);
    if (code == QVSL_SUCCESS && response_code == nullptr) code = kNotFound;
    const qvsl_error_code released = _sdkmgr_lookup_release(lookup);
    // A failed release fails the download too, but does not hide an earlier error. The response is
    // then dropped by mdo_ref.
    if (code == QVSL_SUCCESS) code = released;
    if (code != QVSL_SUCCESS) return code;
    *out_response = response.mdo;
    response.mdo = nullptr;  // handed out
    *out_code = response_code;
    return QVSL_SUCCESS;
}

// Downloads a list and sorts the outcomes by the response code: success hands out the list's mdo,
// "no new revision" is a warning, and anything else is kNotFound with a message that tells no
// match from other codes. out_no_new_revision is only ever set to 1, so a caller that reads it
// must clear it first.
qvsl_error_code _sdkmgr_list_fetch_revision(const char* list_name, const char* revision, const char* language_id,
                                            sdkmgr_client* client, sdkmgr_user* user,
                                            qvsdk_list_status_callback callback, void* callback_data,
                                            uint8_t* out_no_new_revision, sdkmgr_mdo** out_list_mdo) {
    if (list_name == nullptr || out_list_mdo == nullptr) return QVSL_REPORT(kInvalidArg);
    const char* shown_revision = revision != nullptr ? revision : "0";
    const char* shown_language = language_id != nullptr ? language_id : "";
    // Holds the response until this function returns, so that response_code can still be compared
    // and printed below.
    mdo_ref response;
    const char* response_code = nullptr;
    // The service answers the list whole: the revision only goes into the message.
    qvsl_error_code code = _sdkmgr_list_download(client, user, list_name, language_id, "0", callback, callback_data,
                                                 &response.mdo, &response_code);
    if (code != QVSL_SUCCESS) return code;
    if (qvsl_string_equal(response_code, "qvsdk_result_success", 0)) {
        sdkmgr_mdo* child = nullptr;
        code = _sdkmgr_mdo_child_get(response.mdo, "qvsdk_ctx_list!", 1, 1, &child);
        if (code == QVSL_SUCCESS && child == nullptr) code = kNotFound;
        if (code == QVSL_SUCCESS) *out_list_mdo = child;
        return code;
    }
    if (qvsl_string_equal(response_code, "qvsdk_result_no_new_rev", 0)) {
        if (out_no_new_revision != nullptr) *out_no_new_revision = 1;
        // A caller that named a revision may well hold the newest one, which is worth an info
        // line. One that named none, or "0", holds nothing, so the same answer leaves it without a
        // list and is logged as an error.
        const bool asked_newer = !qvsl_string_equal(shown_revision, "0", 0);
        QVSL_LOG(QVSL_PKG_SDKMGR, asked_newer ? QVSL_LOG_LEVEL_INFO : QVSL_LOG_LEVEL_ERROR,
                 "No new revision of list: %s (%s) rev %s", list_name, shown_language, shown_revision);
        return kNotFoundWarning;
    }
    if (qvsl_string_equal(response_code, "qvsdk_result_no_matches", 0))
        return QVSL_REPORT(kNotFound, "No QVSP match for list: %s (%s)", list_name, shown_language);
    return QVSL_REPORT(kNotFound, "QVSP response for list: %s - %s (%s)", response_code, list_name, shown_language);
}

// Goes from the mdo's XML text to a tree and from the tree to an engine list. On success the
// caller owns that list until _sdkmgr_list_object_create takes it over.
qvsl_error_code _sdkmgr_list_from_mdo(sdkmgr_mdo* mdo, qvsl_list** out_engine) {
    if (out_engine == nullptr) return QVSL_REPORT(kInvalidArg);
    if (mdo == nullptr) return QVSL_REPORT(kNotFound);
    const char* xml = nullptr;
    qvsl_error_code code = _sdkmgr_mdo_value_get(mdo, "_sdkmgr_val_list_xml", 1, &xml);
    if (code != QVSL_SUCCESS) return code;
    if (xml == nullptr) return QVSL_REPORT(kNotFound);
    hdo_node* tree = nullptr;
    if ((code = qvsl_hdo_from_xml(xml, &tree, nullptr)) != QVSL_SUCCESS) return QVSL_REPORT(code);
    code = qvsl_lists_create(tree, out_engine);
    (void)qvsl_hdo_release(tree);  // the engine list holds its own reference
    return code;
}

// Puts the genre map into the cache and hands nothing out. A map already cached costs no download
// and needs neither client nor user, so that test comes first.
qvsl_error_code _sdkmgr_list_fetch_genre_map(sdkmgr_client* client, sdkmgr_user* user) {
    if (_sdkmgr_list_cache_find(kGenreMapName, kGenreMapLanguage, nullptr) == QVSL_SUCCESS) return QVSL_SUCCESS;
    if (client == nullptr && user == nullptr) return kListUnavailable;
    mdo_ref answer;
    qvsl_error_code code = _sdkmgr_list_fetch_revision(kGenreMapName, "0", kGenreMapLanguage, client, user, nullptr,
                                                       nullptr, nullptr, &answer.mdo);
    if (code != QVSL_SUCCESS) return code;
    qvsl_list* engine = nullptr;
    if ((code = _sdkmgr_list_from_mdo(answer.mdo, &engine)) != QVSL_SUCCESS) return code;
    if ((code = _sdkmgr_list_object_create(engine, nullptr, nullptr)) != QVSL_SUCCESS) engine_free(engine);
    return code;
}

// The region and the descriptor take part only in choosing the list name; the cache knows just the
// name and the language. On success the caller owns a reference if it passed out_list; with null
// the list is merely brought into the cache.
qvsl_error_code _sdkmgr_list_retrieve(const char* list_type, const char* language, const char* region,
                                      const char* descriptor, sdkmgr_client* client, sdkmgr_user* user,
                                      qvsdk_list_status_callback callback, void* callback_data,
                                      sdkmgr_list** out_list) {
    if (qvsl_string_is_empty(list_type)) return QVSL_REPORT(kInvalidArg);
    const char* list_name = nullptr;
    if (qvsl_lists_name_lookup(list_type, or_null(region), or_null(descriptor), &list_name) != QVSL_SUCCESS ||
        list_name == nullptr)
        return QVSL_REPORT(kInvalidArg, "Unknown list: %s", list_type);
    const char* language_id = or_null(language);
    // The cache is keyed by id, so a language code is translated first; otherwise one list would
    // be cached and downloaded once for each spelling. An unknown code is refused before anything
    // is sent.
    if (language_id != nullptr && !is_language_id(language_id)) {
        const char* id = nullptr;
        if (qvsl_lists_language_id_from_code(language_id, &id) != QVSL_SUCCESS || id == nullptr)
            return QVSL_REPORT(kInvalidArg, "Unknown language: %s", language_id);
        language_id = id;
    }

    sdkmgr_list* list = nullptr;
    qvsl_error_code code = _sdkmgr_list_cache_find(list_name, language_id, &list);
    if (code == QVSL_SUCCESS) {
        if (out_list != nullptr) return (*out_list = list, QVSL_SUCCESS);
        return _sdkmgr_list_release_ref(list);
    }
    // Only an error ends the retrieval here. A code of lesser weight counts as a miss and leads on
    // to the download.
    if (QVSL_IS_ERROR(code)) return _sdkmgr_error_map(code);
    if (client == nullptr && user == nullptr) return kListUnavailable;

    mdo_ref answer;
    code = _sdkmgr_list_fetch_revision(list_name, "0", language_id, client, user, callback, callback_data, nullptr,
                                       &answer.mdo);
    qvsl_list* engine = nullptr;
    if (code == QVSL_SUCCESS) code = _sdkmgr_list_from_mdo(answer.mdo, &engine);
    // Reached only when parsing gave an engine list, so the free below has one to free: a failed
    // creation leaves it with us.
    if (code == QVSL_SUCCESS && (code = _sdkmgr_list_object_create(engine, nullptr, &list)) != QVSL_SUCCESS)
        engine_free(engine);
    if (code == QVSL_SUCCESS && qvsl_string_equal(list_type, kGenresType, 0)) {
        (void)_sdkmgr_list_fetch_genre_map(client, user);  // a help for genre ids: the list stands without it
    }
    if (code != QVSL_SUCCESS) return _sdkmgr_error_map(code);
    if (out_list != nullptr) return (*out_list = list, QVSL_SUCCESS);
    return _sdkmgr_list_release_ref(list);
}

qvsl_error_code _sdkmgr_list_type_get(const char* list_type, const char** out_value_key) {
    if (list_type == nullptr || out_value_key == nullptr) return QVSL_REPORT(kInvalidArg);
    qvsl_stringmap* types = g_type_map.load(std::memory_order_acquire);
    if (types == nullptr) return kNotInitialized;
    return qvsl_stringmap_get(types, list_type, out_value_key);
}

// The list's type decides which value of the mdo holds the id, and `ordinal` picks one where the
// mdo has several. out_id is written only when each lookup on the way has succeeded.
qvsl_error_code _sdkmgr_list_id_from_mdo(sdkmgr_list* list, sdkmgr_mdo* mdo, uint32_t ordinal, uint32_t* out_id) {
    if (list == nullptr || mdo == nullptr || out_id == nullptr) return QVSL_REPORT(kInvalidArg);
    // An update keeps replaced engine lists until the object goes, so the
    // type read without the list's lock stays valid.
    const char* list_type = nullptr;
    qvsl_error_code code = qvsl_lists_get_type(engine_of(list), &list_type);
    if (code != QVSL_SUCCESS) return code;
    const char* value_key = nullptr;
    if ((code = _sdkmgr_list_type_get(list_type, &value_key)) != QVSL_SUCCESS) return code;
    const char* text = nullptr;
    if ((code = _sdkmgr_mdo_value_get(mdo, value_key, ordinal, &text)) != QVSL_SUCCESS) return code;
    *out_id = qvsl_string_to_uint(text);
    return QVSL_SUCCESS;
}

namespace sdkmgr::lists {

// The counterpart of engine_adopt for code outside this unit: unregisters the elements, then
// releases the list. Null is accepted.
void engine_release(qvsl_list* engine) { engine_free(engine); }

mdo_ref::~mdo_ref() {
    if (mdo != nullptr) (void)_sdkmgr_mdo_release(mdo);  // our reference; the object reports itself
}

// Null means that the list names no language. A code that has no id comes back as it is, so the
// list can still be cached under it, though _sdkmgr_list_retrieve refuses such a code and will not
// look there.
const char* language_id_of(qvsl_list* engine) {
    const char* lang = nullptr;
    if (qvsl_lists_get_lang(engine, &lang) != QVSL_SUCCESS || qvsl_string_is_empty(lang)) return nullptr;
    if (is_language_id(lang)) return lang;
    const char* id = nullptr;
    return qvsl_lists_language_id_from_code(lang, &id) == QVSL_SUCCESS && id != nullptr ? id : lang;
}
// Registers the elements as _sdkmgr_list_object_create does for a new object. On failure none
// stays registered and the engine list is still the caller's.
qvsl_error_code engine_adopt(qvsl_list* engine) { return elements_register(engine); }

}  // namespace sdkmgr::lists
