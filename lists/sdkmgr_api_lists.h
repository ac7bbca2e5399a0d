// The lists API (module sdkmgr_api_lists): list objects around engine lists,
// the process-wide list cache (one object per language and list name), the
// download of a list through the lookup interface, update by revision and
// age, and serialized lists. The exports, the lists interface and the
// response map's list-backed values all stand on these operations.
//
// Lock order: a result object's lock, then the list-cache lock, then a list
// object's lock, then the handle registry's. The cache lock is never held
// while waiting for a list object's lock. Nothing that holds a list
// object's lock reads a result object that another reader may hold while it
// waits for that list: reads by result object take the id first.
#ifndef SDKMGR_API_LISTS_H
#define SDKMGR_API_LISTS_H

#include <atomic>

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_lists.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"
#include "qvsl_types.h"

// An engine list replaced by an update, kept until its object is freed so
// that elements and texts handed out stay valid.
struct sdkmgr_list_retired {
    qvsl_list* list;
    sdkmgr_list_retired* next;
};

struct sdkmgr_list {
    uint32_t magic;  // QVSDK_MAGIC_LIST
    qvsl_thread_critsec* lock;
    // Counted without the lock: an update holds the lock for its whole
    // download, and a cache find must not wait for it.
    std::atomic<uint32_t> references;
    // Swapped by an update under the lock; read without it by element reads
    // and the list-backed values.
    std::atomic<qvsl_list*> engine;
    char* cache_key;             // "LANG-NAME", LANG "1" when the document has none
    char* timestamp;             // "TS1.YYYYMMDDhhmm" of a deserialized list, else NULL
    sdkmgr_list_retired* retired;  // under the lock
    // The references the exports handed to the application: a release
    // beyond them would take the cache's own and free a cached object.
    std::atomic<uint32_t> handed_out{0};
};

QVSDK_EXTERN_C_BEGIN

QVSL_MUST_USE qvsl_error_code _sdkmgr_lists_init(void);
QVSL_MUST_USE qvsl_error_code _sdkmgr_lists_shutdown(void);

// The cached object of (list name, language id or NULL for "1"); with an out
// pointer one more reference for the caller. QVSDK_WARN_ITEM_NOT_FOUND when
// not cached.
QVSL_MUST_USE qvsl_error_code _sdkmgr_list_cache_find(const char* list_name, const char* language_id,
                                                      sdkmgr_list** out_list);
// A list object around the engine list, entered in the cache. On success the
// object owns the engine list; on failure the caller still does.
QVSL_MUST_USE qvsl_error_code _sdkmgr_list_object_create(qvsl_list* engine, const char* timestamp,
                                                         sdkmgr_list** out_list);
// Drops one reference; the last frees the object. NULL is success.
QVSL_MUST_USE qvsl_error_code _sdkmgr_list_release_ref(sdkmgr_list* list);
// One more reference.
QVSL_MUST_USE qvsl_error_code _sdkmgr_list_addref(sdkmgr_list* list);

// The retrieval: cache, else download when a client or a user is given.
QVSL_MUST_USE qvsl_error_code _sdkmgr_list_retrieve(const char* list_type, const char* language,
                                                    const char* region, const char* descriptor,
                                                    sdkmgr_client* client, sdkmgr_user* user,
                                                    qvsdk_list_status_callback callback, void* callback_data,
                                                    sdkmgr_list** out_list);
QVSL_MUST_USE qvsl_error_code _sdkmgr_list_download(sdkmgr_client* client, sdkmgr_user* user, const char* list_name,
                                                    const char* language_id, const char* revision,
                                                    qvsdk_list_status_callback callback, void* callback_data,
                                                    sdkmgr_mdo** out_response, const char** out_code);
// The list result object of a download; the no-new-revision flag and the
// warning QVSDK_WARN_NOT_FOUND when the service has none newer.
QVSL_MUST_USE qvsl_error_code _sdkmgr_list_fetch_revision(const char* list_name, const char* revision,
                                                          const char* language_id, sdkmgr_client* client,
                                                          sdkmgr_user* user, qvsdk_list_status_callback callback,
                                                          void* callback_data, uint8_t* out_no_new_revision,
                                                          sdkmgr_mdo** out_list_mdo);
QVSL_MUST_USE qvsl_error_code _sdkmgr_list_from_mdo(sdkmgr_mdo* mdo, qvsl_list** out_engine);
QVSL_MUST_USE qvsl_error_code _sdkmgr_list_fetch_genre_map(sdkmgr_client* client, sdkmgr_user* user);
// The status adapter of list downloads: its data is a sdkmgr_list_status_data.
void _sdkmgr_list_status_adapter(void* data, const sdkmgr_status_record* record, uint8_t* abort);

// Update under the object's lock; see qvsdk_sdkmanager_list_update.
QVSL_MUST_USE qvsl_error_code _sdkmgr_list_update(sdkmgr_list* list, sdkmgr_client* client, sdkmgr_user* user,
                                                  qvsdk_list_status_callback callback, void* callback_data,
                                                  uint8_t* out_updated);
// Leaves *out_stale as preset for a timestamp of another form.
QVSL_MUST_USE qvsl_error_code _sdkmgr_list_is_stale(const char* timestamp, uint8_t* out_stale);
// The serialized text (freed with qvsl_string_free) and the list back.
QVSL_MUST_USE qvsl_error_code _sdkmgr_list_serialize(sdkmgr_list* list, char** out_text);
QVSL_MUST_USE qvsl_error_code _sdkmgr_list_deserialize(const char* text, sdkmgr_list** out_list);

// The value key of a list type's element ids in result objects.
QVSL_MUST_USE qvsl_error_code _sdkmgr_list_type_get(const char* list_type, const char** out_value_key);
// The element id the result object holds for the list's type.
QVSL_MUST_USE qvsl_error_code _sdkmgr_list_id_from_mdo(sdkmgr_list* list, sdkmgr_mdo* mdo, uint32_t ordinal,
                                                       uint32_t* out_id);

QVSDK_EXTERN_C_END

// What the status adapter is given: the application's callback and data,
// and the client an error status is recorded on.
struct sdkmgr_list_status_data {
    qvsdk_list_status_callback callback;
    void* callback_data;
    sdkmgr_client* client;
};

namespace sdkmgr::lists {

constexpr char kGenreMapName[] = "GENRES-V1-TO-V2";
constexpr char kGenreMapLanguage[] = "1";
constexpr char kGenresType[] = "list_type_genres";

// An engine list made apart from an object creation (an update's): its
// elements registered, or unregistered and the list released.
QVSL_MUST_USE qvsl_error_code engine_adopt(qvsl_list* engine);
void engine_release(qvsl_list* engine);
// The language id of the engine list's LANG attribute (a code is turned into
// its id, an unknown text kept), or NULL without one.
const char* language_id_of(qvsl_list* engine);

// Releases a result object at the end of a scope.
struct mdo_ref {
    sdkmgr_mdo* mdo = nullptr;
    mdo_ref() = default;
    mdo_ref(const mdo_ref&) = delete;
    mdo_ref& operator=(const mdo_ref&) = delete;
    ~mdo_ref();
};

inline qvsl_list* engine_of(const sdkmgr_list* list) { return list->engine.load(std::memory_order_acquire); }

// A list element handed out is the engine's element itself.
inline qvsl_list_element* engine_element(sdkmgr_list_element* element) {
    return reinterpret_cast<qvsl_list_element*>(element);
}

// An empty text, as callers give for "none", is taken as NULL.
inline const char* or_null(const char* text) { return qvsl_string_is_empty(text) ? nullptr : text; }

}  // namespace sdkmgr::lists

#endif
