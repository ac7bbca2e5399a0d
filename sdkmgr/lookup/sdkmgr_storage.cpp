// The storage interface: the registered storage provider behind handles.
// A storage handle keeps its own copy of the provider table, so a provider
// replaced later never receives this provider's contexts; its cursors and
// records share that copy.
#include "sdkmgr_storage.h"

#include <atomic>
#include <cstring>
#include <new>

#include "qvsl_stringmap.h"
#include "qvsl_report.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_intf_providers.h"
#include "sdkmgr_intf_tables.h"
#include "sdkmgr_runtime.h"

// Wraps the contexts of a storage provider in registered handles, so that callers work with
// storages, cursors and records instead of raw provider pointers. Opening or creating a storage
// takes a copy of the provider table; queries and record creation then make handles that borrow
// that copy, and stepping a cursor yields further records. Calls check their arguments and handle
// first, then go through the matching provider slot, where a missing slot answers kUnsupported.
// Attributes are the exception: they live in a string map on the storage handle and never reach
// the provider. Cursors and records must be released before their storage is closed, because
// closing frees the table they point at.
struct sdkmgr_storage {
    uint32_t magic;
    // Made by the first attribute set; whoever installs it first wins.
    std::atomic<qvsl_stringmap*> attributes;
    sdkmgr_storage_provider* provider;  // our heap copy
    void* context;
};

// Cursor and record handles open with the same three members in the same order, since handle_new
// fills either kind by position. Neither owns the provider table, so freeing one leaves the table
// alone.
struct sdkmgr_storage_cursor {
    uint32_t magic;
    const sdkmgr_storage_provider* provider;  // the storage's copy
    void* context;
};

struct sdkmgr_storage_record {
    uint32_t magic;
    const sdkmgr_storage_provider* provider;  // the storage's copy
    void* context;
};

namespace {

constexpr char kModule[] = "sdkmgr_storage";

using namespace sdkmgr;

constexpr uint32_t kAttributeBuckets = 16;

// Both tables are 26 pointer-sized slots. The checks stop the build when a slot is added or
// removed, which is the moment to bring kInterface into line; they do not notice two slots
// changing places.
static_assert(sizeof(sdkmgr_storage_provider) == 26 * sizeof(void (*)(void)));
static_assert(sizeof(sdkmgr_storage_interface) == 26 * sizeof(void (*)(void)));

// Failures are already reported when this returns, so callers pass the code on without wrapping it
// in QVSL_REPORT again.
template <typename Handle>
qvsl_error_code check(const Handle* handle, uint32_t magic) {
    if (handle == nullptr) return QVSL_REPORT(kInvalidArg);
    return _sdkmgr_handle_validate(handle, magic);  // reports its own failure
}

bool empty(const char* text) { return text == nullptr || text[0] == '\0'; }

// The context starts as NULL and the caller fills it in, either by giving its address to the
// provider or by assigning it afterwards. NULL comes back when there is no memory, and the caller
// reports that.
template <typename Handle>
Handle* handle_new(uint32_t magic, const sdkmgr_storage_provider* provider) {
    void* block = qvsl_memory_alloc(sizeof(Handle));
    if (block == nullptr) return nullptr;
    return new (block) Handle{magic, provider, nullptr};
}

// Frees our side only: the provider's close must already have run, because its slot is read from
// the table freed here. The map is deleted explicitly since destroying an atomic pointer does not
// free what it points at.
void storage_free(sdkmgr_storage* storage) {
    (void)qvsl_stringmap_delete(storage->attributes.load());  // NULL is success
    qvsl_memory_free(storage->provider);
    storage->~sdkmgr_storage();
    qvsl_memory_free(storage);
}

// The block came from qvsl_memory_alloc with placement new, so the destructor is called by hand
// and the memory goes back to the same allocator; delete would not match. The provider context is
// not released here.
template <typename Handle>
void handle_free(Handle* handle) {
    handle->~Handle();
    qvsl_memory_free(handle);
}

// Open and create: a copy of the registered provider for the new handle.
qvsl_error_code storage_make(const char* name, sdkmgr_storage** out_storage, bool create) {
    // An empty name is refused for create but passed on for open, where the provider decides what
    // it means.
    if (name == nullptr || out_storage == nullptr || (create && name[0] == '\0')) return QVSL_REPORT(kInvalidArg);
    void* table = nullptr;
    // The table returned is a heap copy that belongs to this function until a storage handle takes
    // it over, so each failure path below has to free it.
    qvsl_error_code code = _sdkmgr_provider_get(SDKMGR_PROVIDER_STORAGE, &table);
    if (code != QVSL_SUCCESS) return code;
    auto* provider = static_cast<sdkmgr_storage_provider*>(table);
    // The two slots share one signature, which lets open and create use the same path from here
    // on.
    auto maker = create ? provider->create : provider->open;
    if (maker == nullptr) {
        qvsl_memory_free(provider);
        return QVSL_REPORT(kUnsupported);
    }
    void* context = nullptr;
    // When the provider fails there is no context to close; only the table copy is freed and the
    // provider's code is returned unchanged.
    if ((code = maker(name, &context)) != QVSL_SUCCESS) {
        qvsl_memory_free(provider);
        return code;
    }
    void* block = qvsl_memory_alloc(sizeof(sdkmgr_storage));
    auto* storage = block == nullptr ? nullptr : new (block) sdkmgr_storage{QVSDK_MAGIC_STORAGE, {nullptr}, provider, context};
    // Either failure, no memory or no registration, lands in the one cleanup block below. By then
    // the provider has made its context, so both need the same rollback.
    code = storage == nullptr ? QVSL_REPORT(kNoMemory) : _sdkmgr_handle_add_kind(storage, 1, SDKMGR_HANDLE_OBJECT);
    if (code != QVSL_SUCCESS) {
        // The provider's storage is given back.
        if (provider->close != nullptr) (void)provider->close(context);  // the failure above is the one to report
        if (storage != nullptr) {
            // Detached so that storage_free does not free the table. The free after this block
            // then covers both cases, with and without a handle, exactly once.
            storage->provider = nullptr;
            storage_free(storage);
        }
        qvsl_memory_free(provider);
        return code;
    }
    *out_storage = storage;
    return QVSL_SUCCESS;
}

// The slots that hand a storage context straight to one provider slot.
template <auto Slot, typename... Args>
qvsl_error_code storage_call(sdkmgr_storage* storage, Args... args) {
    if (const qvsl_error_code code = check(storage, QVSDK_MAGIC_STORAGE)) return code;
    // Slot is a pointer to a table member given at compile time:
    // storage_call<&sdkmgr_storage_provider::flush> reads provider->flush here, and its signature
    // fixes what the extra arguments must convert to.
    auto fn = storage->provider->*Slot;
    if (fn == nullptr) return QVSL_REPORT(kUnsupported);
    // The provider's answer goes back as it is, neither mapped nor reported.
    return fn(storage->context, args...);
}

// The same forwarding for records: the context passed is the record's own, and the table is the
// one borrowed from its storage.
template <auto Slot, typename... Args>
qvsl_error_code record_call(sdkmgr_storage_record* record, Args... args) {
    if (const qvsl_error_code code = check(record, QVSDK_MAGIC_STORAGE_RECORD)) return code;
    auto fn = record->provider->*Slot;
    if (fn == nullptr) return QVSL_REPORT(kUnsupported);
    return fn(record->context, args...);
}

// Registers a record or cursor handle whose provider context was made; when
// it cannot be registered, the provider's context is released with it.
template <typename Handle>
qvsl_error_code enter_handle(Handle* handle, qvsl_error_code (*release)(void*), Handle** out_handle) {
    // The handle must already hold its provider context, because the failure path releases
    // handle->context. The out pointer is written only after registration succeeds.
    const qvsl_error_code code = _sdkmgr_handle_add_kind(handle, 1, SDKMGR_HANDLE_OBJECT);
    if (code != QVSL_SUCCESS) {
        // This has to come before handle_free, which destroys the handle the context is read from.
        if (release != nullptr) (void)release(handle->context);  // nothing more can be done with it
        handle_free(handle);
        return code;
    }
    *out_handle = handle;
    return QVSL_SUCCESS;
}

// Close and the releases: only the caller whose unregistration succeeds
// goes on, so two threads closing one handle cannot both free it.
template <typename Handle>
qvsl_error_code unregister(Handle* handle, uint32_t magic) {
    // A NULL handle is an error here; release_handle and close answer NULL with success before
    // they get this far.
    if (const qvsl_error_code code = check(handle, magic)) return code;
    return _sdkmgr_handle_release(handle);
}

// Record and cursor release: the provider's release slot when present, then
// the handle, whatever the provider answers (its failure is only reported).
template <auto Release, typename Handle>
qvsl_error_code release_handle(Handle* handle, uint32_t magic) {
    // Releasing NULL succeeds, so cleanup code can call this without testing first.
    if (handle == nullptr) return QVSL_SUCCESS;
    // Unregistering comes before the provider call, so a second release of the same handle stops
    // here and the context is released once.
    if (const qvsl_error_code code = unregister(handle, magic)) return code;
    // The release slot is optional; without it the provider is told nothing and just the handle is
    // freed.
    if (const auto release = handle->provider->*Release) {
        if (const qvsl_error_code code = release(handle->context)) (void)QVSL_REPORT(code);  // the handle goes anyway
    }
    handle_free(handle);
    return QVSL_SUCCESS;
}

// Filled by position, so the order must follow the slots of sdkmgr_storage_interface. The compiler
// rejects a swap only where signatures differ: record insert, update and delete share one, and
// exchanging them would build and call the wrong operation. Slot 0 frees the copy handed to the
// caller.
constexpr sdkmgr_storage_interface kInterface = {
    _sdkmgr_interface_free,
    _sdkmgr_storage_open,
    _sdkmgr_storage_create,
    _sdkmgr_storage_query,
    _sdkmgr_storage_schema_commit,
    _sdkmgr_storage_flush_storage,
    _sdkmgr_storage_drop,
    _sdkmgr_storage_field_count,
    _sdkmgr_storage_field_info,
    _sdkmgr_storage_field_add,
    _sdkmgr_storage_attribute_get,
    _sdkmgr_storage_attribute_set,
    _sdkmgr_storage_close,
    _sdkmgr_storage_record_create,
    _sdkmgr_storage_record_insert,
    _sdkmgr_storage_record_update,
    _sdkmgr_storage_record_delete,
    _sdkmgr_storage_record_set_binary,
    _sdkmgr_storage_record_set_string,
    _sdkmgr_storage_record_set_integer,
    _sdkmgr_storage_record_get_binary,
    _sdkmgr_storage_record_get_string,
    _sdkmgr_storage_record_get_integer,
    _sdkmgr_storage_record_release,
    _sdkmgr_storage_cursor_next,
    _sdkmgr_storage_cursor_release,
};

// Each row gives the export name, the storage name and the worker name in that order. The export
// names have to differ, as the search stops at the first match.
constexpr sdkmgr_storage_cache kCaches[] = {
    {QVSDK_STORAGE_QUERYCACHE, "qvsdk_query.cache", "qvsdk_query_cache_cleanup"},
    {QVSDK_STORAGE_CONTENTCACHE, "qvsdk_content.cache", "qvsdk_content_cache_cleanup"},
};

}  // namespace

qvsl_error_code _sdkmgr_storage_interface_get(void** out_table) {
    if (out_table == nullptr) return QVSL_REPORT(kInvalidArg);
    // Without a provider there is nothing to wrap.
    void* provider = nullptr;
    // The table is fetched merely to learn whether a provider is registered. It is still a heap
    // copy, so it is freed below.
    if (const qvsl_error_code code = _sdkmgr_provider_get(SDKMGR_PROVIDER_STORAGE, &provider))
        return code;
    // The result is kept instead of returned at once, so that the provider copy is freed whether
    // or not the hand-out succeeds.
    const qvsl_error_code code = hand_out(kInterface, out_table, __LINE__, kModule);
    qvsl_memory_free(provider);
    return code;
}

qvsl_error_code _sdkmgr_storage_open(const char* name, sdkmgr_storage** out_storage) {
    return storage_make(name, out_storage, false);
}

qvsl_error_code _sdkmgr_storage_create(const char* name, sdkmgr_storage** out_storage) {
    return storage_make(name, out_storage, true);
}

// A NULL template is allowed and reaches the provider as a NULL context; a template that is given
// must be a valid record handle.
qvsl_error_code _sdkmgr_storage_query(sdkmgr_storage* storage, sdkmgr_storage_record* template_record,
                                      sdkmgr_storage_cursor** out_cursor) {
    if (out_cursor == nullptr) return QVSL_REPORT(kInvalidArg);
    if (const qvsl_error_code code = check(storage, QVSDK_MAGIC_STORAGE)) return code;
    if (template_record != nullptr) {
        if (const qvsl_error_code code = check(template_record, QVSDK_MAGIC_STORAGE_RECORD)) return code;
    }
    const sdkmgr_storage_provider* provider = storage->provider;
    if (provider->query == nullptr) return QVSL_REPORT(kUnsupported);
    // The handle is allocated before the provider is asked, so running out of memory leaves no
    // provider cursor to undo.
    auto* cursor = handle_new<sdkmgr_storage_cursor>(QVSDK_MAGIC_STORAGE_CURSOR, provider);
    if (cursor == nullptr) return QVSL_REPORT(kNoMemory);
    // A failed query made no cursor: whatever it left in the context is not ours to release.
    if (const qvsl_error_code code = provider->query(
            storage->context, template_record != nullptr ? template_record->context : nullptr, &cursor->context)) {
        handle_free(cursor);
        return code;
    }
    // If registration fails, the provider's new cursor is released through this slot along with
    // the handle.
    return enter_handle(cursor, provider->cursor_release, out_cursor);
}

// Schema commit, flush and drop add nothing to storage_call: a bad handle, a missing slot and the
// provider's own answer are all handled there.
qvsl_error_code _sdkmgr_storage_schema_commit(sdkmgr_storage* storage) {
    return storage_call<&sdkmgr_storage_provider::schema_commit>(storage);
}

qvsl_error_code _sdkmgr_storage_flush_storage(sdkmgr_storage* storage) {
    return storage_call<&sdkmgr_storage_provider::flush>(storage);
}

qvsl_error_code _sdkmgr_storage_drop(sdkmgr_storage* storage) {
    return storage_call<&sdkmgr_storage_provider::drop>(storage);
}

qvsl_error_code _sdkmgr_storage_field_count(sdkmgr_storage* storage, uint32_t* out_count) {
    if (out_count == nullptr) return QVSL_REPORT(kInvalidArg);
    return storage_call<&sdkmgr_storage_provider::field_count>(storage, out_count);
}

// At least one output is required, and the others may be NULL. The provider fills locals, so it
// gets three valid addresses even when the caller wants just the type, and a failed call leaves
// the caller's variables untouched.
qvsl_error_code _sdkmgr_storage_field_info(sdkmgr_storage* storage, uint32_t index, const char** out_name,
                                           uint32_t* out_type, uint32_t* out_flags) {
    if (out_name == nullptr && out_type == nullptr && out_flags == nullptr) return QVSL_REPORT(kInvalidArg);
    const char* name = nullptr;
    uint32_t type = 0, flags = 0;
    const qvsl_error_code code =
        storage_call<&sdkmgr_storage_provider::field_info>(storage, index, &name, &type, &flags);
    if (code != QVSL_SUCCESS) return code;
    if (out_name != nullptr) *out_name = name;
    if (out_type != nullptr) *out_type = type;
    if (out_flags != nullptr) *out_flags = flags;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_storage_field_add(sdkmgr_storage* storage, const char* name, uint32_t type,
                                          uint32_t flags) {
    // The flags are compared as whole values, not tested bit by bit: 0, the indexed value and the
    // key value pass, and any other combination is refused before the provider sees it.
    const bool flags_ok = flags == 0 || flags == QVSDK_STORAGE_FLAG_INDEXED || flags == QVSDK_STORAGE_FLAGS_KEY;
    if (empty(name) || type == 0 || !flags_ok) return QVSL_REPORT(kInvalidArg);
    return storage_call<&sdkmgr_storage_provider::field_add>(storage, name, type, flags);
}

// A storage on which nothing was ever set has no map, and that gives the same warning as a missing
// key. Neither case is reported, since absence is an ordinary answer here.
qvsl_error_code _sdkmgr_storage_attribute_get(sdkmgr_storage* storage, const char* key, const char** out_value) {
    if (empty(key) || out_value == nullptr) return QVSL_REPORT(kInvalidArg);
    if (const qvsl_error_code code = check(storage, QVSDK_MAGIC_STORAGE)) return code;
    // The acquire pairs with the release half of the exchange in attribute_set, so a thread that
    // sees the map pointer also sees the map fully built.
    qvsl_stringmap* map = storage->attributes.load(std::memory_order_acquire);
    if (map == nullptr) return kNotFoundWarning;
    const char* value = nullptr;
    const qvsl_error_code code = qvsl_stringmap_get(map, key, &value);
    if (code == kContainerNotFound) return kNotFoundWarning;
    // Codes of the string map are translated into this library's codes before they leave the
    // interface.
    if (code != QVSL_SUCCESS) return QVSL_REPORT(_sdkmgr_error_map(code));
    *out_value = value;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_storage_attribute_set(sdkmgr_storage* storage, const char* key, const char* value) {
    // A NULL value would read back as success with no text.
    if (empty(key) || value == nullptr) return QVSL_REPORT(kInvalidArg);
    if (const qvsl_error_code code = check(storage, QVSDK_MAGIC_STORAGE)) return code;
    qvsl_stringmap* map = storage->attributes.load(std::memory_order_acquire);
    if (map == nullptr) {
        qvsl_stringmap* made = nullptr;
        // The map is created thread-safe because several threads may use one storage's attributes
        // at once and no lock is taken around the map calls here.
        if (const qvsl_error_code code = qvsl_stringmap_create(&made, kAttributeBuckets, QVSL_HASHTABLE_THREADSAFE))
            return QVSL_REPORT(_sdkmgr_error_map(code));
        // On failure the exchange loads the installed pointer into map. Say threads A and B both
        // read NULL and A installs first: B's exchange fails, map becomes A's map, B deletes its
        // own, and both values end up in A's map.
        if (storage->attributes.compare_exchange_strong(map, made, std::memory_order_acq_rel)) {
            map = made;
        } else {
            (void)qvsl_stringmap_delete(made);  // another thread's map is in place; ours was never used
        }
    }
    if (const qvsl_error_code code = qvsl_stringmap_set(map, key, value)) return QVSL_REPORT(_sdkmgr_error_map(code));
    return QVSL_SUCCESS;
}

// The order is unregister, provider close, then free: unregistering picks the one caller that may
// go on, and the provider's slot and context are read from the storage that storage_free destroys.
qvsl_error_code _sdkmgr_storage_close(sdkmgr_storage* storage) {
    if (storage == nullptr) return QVSL_SUCCESS;
    if (const qvsl_error_code code = unregister(storage, QVSDK_MAGIC_STORAGE)) return code;
    if (storage->provider->close != nullptr) {
        // The handle goes whatever the provider answers; its failure is only reported.
        if (const qvsl_error_code code = storage->provider->close(storage->context)) (void)QVSL_REPORT(code);
    }
    storage_free(storage);
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_storage_record_create(sdkmgr_storage* storage, sdkmgr_storage_record** out_record) {
    if (out_record == nullptr) return QVSL_REPORT(kInvalidArg);
    if (const qvsl_error_code code = check(storage, QVSDK_MAGIC_STORAGE)) return code;
    const sdkmgr_storage_provider* provider = storage->provider;
    if (provider->record_create == nullptr) return QVSL_REPORT(kUnsupported);
    // As with a query, the handle comes first, so a lack of memory is found before the provider
    // has made anything.
    auto* record = handle_new<sdkmgr_storage_record>(QVSDK_MAGIC_STORAGE_RECORD, provider);
    if (record == nullptr) return QVSL_REPORT(kNoMemory);
    if (const qvsl_error_code code = provider->record_create(storage->context, &record->context)) {
        handle_free(record);  // the provider made no record
        return code;
    }
    return enter_handle(record, provider->record_release, out_record);
}

// Insert, update and delete take no storage argument: the record's context alone tells the
// provider what to act on. The handle stays registered after each of them, delete included, and
// still has to be released.
qvsl_error_code _sdkmgr_storage_record_insert(sdkmgr_storage_record* record) {
    return record_call<&sdkmgr_storage_provider::record_insert>(record);
}

qvsl_error_code _sdkmgr_storage_record_update(sdkmgr_storage_record* record) {
    return record_call<&sdkmgr_storage_provider::record_update>(record);
}

qvsl_error_code _sdkmgr_storage_record_delete(sdkmgr_storage_record* record) {
    return record_call<&sdkmgr_storage_provider::record_delete>(record);
}

qvsl_error_code _sdkmgr_storage_record_set_binary(sdkmgr_storage_record* record, const char* field,
                                                  const void* data, uint32_t size) {
    // NULL data passes only with size 0, which stands for an empty value: (NULL, 0) reaches the
    // provider, while (NULL, 4) is refused.
    if (empty(field) || (data == nullptr && size != 0)) return QVSL_REPORT(kInvalidArg);
    return record_call<&sdkmgr_storage_provider::set_binary>(record, field, data, size);
}

qvsl_error_code _sdkmgr_storage_record_set_string(sdkmgr_storage_record* record, const char* field,
                                                  const char* text) {
    // An empty text is a legal value and is passed on; only NULL is refused. The field name must
    // be non-empty.
    if (empty(field) || text == nullptr) return QVSL_REPORT(kInvalidArg);
    return record_call<&sdkmgr_storage_provider::set_string>(record, field, text);
}

qvsl_error_code _sdkmgr_storage_record_set_integer(sdkmgr_storage_record* record, const char* field,
                                                   uint32_t value) {
    if (empty(field)) return QVSL_REPORT(kInvalidArg);
    return record_call<&sdkmgr_storage_provider::set_integer>(record, field, value);
}

qvsl_error_code _sdkmgr_storage_record_get_binary(sdkmgr_storage_record* record, const char* field,
                                                  const void** out_data, uint32_t* out_size) {
    // Unlike field_info, the getters need all their outputs and give the caller's own pointers to
    // the provider, so after a failure the outputs hold whatever the provider left in them.
    if (empty(field) || out_data == nullptr || out_size == nullptr) return QVSL_REPORT(kInvalidArg);
    return record_call<&sdkmgr_storage_provider::get_binary>(record, field, out_data, out_size);
}

qvsl_error_code _sdkmgr_storage_record_get_string(sdkmgr_storage_record* record, const char* field,
                                                  const char** out_text) {
    if (empty(field) || out_text == nullptr) return QVSL_REPORT(kInvalidArg);
    return record_call<&sdkmgr_storage_provider::get_string>(record, field, out_text);
}

qvsl_error_code _sdkmgr_storage_record_get_integer(sdkmgr_storage_record* record, const char* field,
                                                   uint32_t* out_value) {
    if (empty(field) || out_value == nullptr) return QVSL_REPORT(kInvalidArg);
    return record_call<&sdkmgr_storage_provider::get_integer>(record, field, out_value);
}

// The template fixes which provider slot releases the context, and the magic makes a handle of
// another kind fail its check before that slot runs.
qvsl_error_code _sdkmgr_storage_record_release(sdkmgr_storage_record* record) {
    return release_handle<&sdkmgr_storage_provider::record_release>(record, QVSDK_MAGIC_STORAGE_RECORD);
}

// Each successful step gives the caller a new record handle to release; the cursor keeps no link
// to it.
qvsl_error_code _sdkmgr_storage_cursor_next(sdkmgr_storage_cursor* cursor, sdkmgr_storage_record** out_record) {
    if (out_record == nullptr) return QVSL_REPORT(kInvalidArg);
    if (const qvsl_error_code code = check(cursor, QVSDK_MAGIC_STORAGE_CURSOR)) return code;
    const sdkmgr_storage_provider* provider = cursor->provider;
    if (provider->cursor_next == nullptr) return QVSL_REPORT(kUnsupported);
    void* context = nullptr;
    // Any nonzero answer means no more records: not reported.
    if (const qvsl_error_code code = provider->cursor_next(cursor->context, &context)) return code;
    // Here the handle is made after the provider answers, so reaching the end allocates nothing.
    // The price is that a failed allocation must give the provider's record back.
    auto* record = handle_new<sdkmgr_storage_record>(QVSDK_MAGIC_STORAGE_RECORD, provider);
    if (record == nullptr) {
        if (provider->record_release != nullptr) (void)provider->record_release(context);  // nothing more to do
        return QVSL_REPORT(kNoMemory);
    }
    // Set before registration, because enter_handle releases this context if it fails.
    record->context = context;
    return enter_handle(record, provider->record_release, out_record);
}

qvsl_error_code _sdkmgr_storage_cursor_release(sdkmgr_storage_cursor* cursor) {
    return release_handle<&sdkmgr_storage_provider::cursor_release>(cursor, QVSDK_MAGIC_STORAGE_CURSOR);
}

// The result points into a constant table, so it stays valid for as long as the library is loaded
// and must not be freed. NULL and unknown names both give NULL, with nothing reported.
const sdkmgr_storage_cache* _sdkmgr_storage_cache_find(const char* export_name) {
    if (export_name == nullptr) return nullptr;
    for (const sdkmgr_storage_cache& cache : kCaches) {
        if (std::strcmp(cache.export_name, export_name) == 0) return &cache;
    }
    return nullptr;
}
