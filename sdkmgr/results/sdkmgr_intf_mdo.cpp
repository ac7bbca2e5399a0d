// The result-object handle: its count, its lock around every provider call,
// the argument checks of the interface slots, and the two maps that turn the
// locale and transcription-language texts a caller gives into the canonical
// texts providers keep.
#include "sdkmgr_intf_mdo.h"

#include <atomic>

#include "qvsl_hashtable.h"
#include "qvsl_lock.h"
#include "qvsl_string.h"
#include "qvsl_report.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_intf_tables.h"
#include "sdkmgr_runtime.h"
#include "sdkmgr_mdo_render.h"

namespace {

constexpr char kModule[] = "sdkmgr_intf_mdo";

using namespace sdkmgr;

// Stands for a locale part that is not set. Being static, it can be handed to providers and
// callers without any question of who frees it.
constexpr char kEmpty[] = "";
constexpr uint32_t kMapBuckets = 64;

// Languages, regions and descriptors share one table because the locale calls look up all three
// parts in the same map. A text that is not listed makes _sdkmgr_mdo_set_locale fail.
constexpr const char* kLocaleTexts[] = {
    "eng", "qtb", "qtd", "dut", "fre", "ger", "ita", "jpn", "kor", "por", "rus", "spa", "swe", "tha", "pol", "tur",
    "list_region_global", "list_region_us", "list_region_japan", "list_desc_simplified", "list_desc_detailed",
};
constexpr const char* kTranscriptionTexts[] = {
    "GBR_eng", "USA_eng", "FRA_fre", "CAN_fre", "ESP_spa", "MEX_spa", "DEU_ger", "ITA_ita", "JPN_jpn",
    "CHN_qad", "RUS_rus", "PRT_por", "BRA_por", "NLD_dut", "TUR_tur", "AUS_eng", "KOR_kor",
};

// Built once under the global lock, then only read.
constinit std::atomic<qvsl_hashtable*> g_locales{nullptr};
// Kept apart from the locale map because it is built with the case-sensitive flag.
constinit std::atomic<qvsl_hashtable*> g_transcriptions{nullptr};

// A map whose every entry holds its own copy of its key as its value.
template <size_t N>
qvsl_error_code build_map(const char* const (&texts)[N], uint32_t flags, std::atomic<qvsl_hashtable*>& slot) {
    // Tested again under the lock, since another thread may have built the map after the quick
    // test in maps_ready. It also lets a retry resume: if the first map was built and the second
    // failed, the next call builds only the second.
    if (slot.load(std::memory_order_acquire) != nullptr) return QVSL_SUCCESS;
    qvsl_hashtable* map = nullptr;
    qvsl_error_code code = qvsl_hashtable_create(&map, kMapBuckets, flags, nullptr);
    // The code is part of the loop condition, so a failed create skips the loop and the first
    // failed insert ends it.
    for (size_t i = 0; code == QVSL_SUCCESS && i < N; ++i)
        code = qvsl_hashtable_insert(map, texts[i], texts[i], static_cast<uint32_t>(qvsl_string_size(texts[i])), 1);
    if (code != QVSL_SUCCESS) {
        (void)qvsl_hashtable_delete(map);  // ours, half filled
        // Also the answer of an interface request, which nothing maps later.
        return QVSL_REPORT(_sdkmgr_error_map(code));
    }
    // Published only once it is full. The release store pairs with the acquire loads, so a thread
    // that sees the pointer without the lock also sees all the entries.
    slot.store(map, std::memory_order_release);
    return QVSL_SUCCESS;
}

qvsl_error_code maps_ready() {
    // The usual way out once both maps exist, without taking the global lock.
    if (g_locales.load(std::memory_order_acquire) != nullptr &&
        g_transcriptions.load(std::memory_order_acquire) != nullptr)
        return QVSL_SUCCESS;
    qvsl::lock_guard guard(_sdkmgr_global_lock());
    // A global lock that cannot be entered is reported as the library not being initialized.
    if (!guard.entered()) return QVSL_REPORT(kNotInitialized);
    if (const qvsl_error_code code = build_map(kLocaleTexts, 0, g_locales)) return code;
    return build_map(kTranscriptionTexts, QVSL_HASHTABLE_CASE_SENSITIVE, g_transcriptions);
}

// The map's own copy of the text, or its not-found warning.
qvsl_error_code canonical(qvsl_hashtable* map, const char* text, const char** out_text) {
    // The result points into the map and stays good until _sdkmgr_mdo_shutdown deletes it. The out
    // pointer is written only after the lookup, so a caller may pass the same variable as input
    // and output, as _sdkmgr_mdo_set_locale does.
    void* value = nullptr;
    const qvsl_error_code code = qvsl_hashtable_lookup(map, text, &value, nullptr);
    if (code == QVSL_SUCCESS) *out_text = static_cast<const char*>(value);
    return code;
}

// Runs a provider call under the object's lock; a lock that cannot be taken
// or left is the answer.
template <typename Call>
qvsl_error_code locked(sdkmgr_mdo* mdo, Call call) {
    // The lock belongs to the object, so the call must not destroy it. This is why the release
    // only counts down inside and tears down outside.
    return critsec_call(mdo->lock, call);
}

void destroy(sdkmgr_mdo* mdo) {
    // Leaves the provider data alone: the last release has already given them back, and a failed
    // create leaves them with its caller.
    mdo->magic = 0;
    (void)qvsl_thread_critsec_delete(mdo->lock);  // no one else holds it now
    qvsl_memory_free(mdo);
}

// The slots are positional: their order must match the struct, or callers would reach the wrong
// function.
constexpr sdkmgr_mdo_interface kInterface = {
    _sdkmgr_interface_free,
    _sdkmgr_mdo_create,
    _sdkmgr_mdo_addref,
    _sdkmgr_mdo_release,
    _sdkmgr_mdo_get_context,
    _sdkmgr_mdo_value_count,
    _sdkmgr_mdo_value_get,
    _sdkmgr_mdo_child_count,
    _sdkmgr_mdo_child_get,
    _sdkmgr_mdo_get_provider_data,
    _sdkmgr_mdo_get_flags,
    _sdkmgr_mdo_set_locale,
    _sdkmgr_mdo_get_locale,
    _sdkmgr_mdo_set_transcription_lang,
    _sdkmgr_mdo_render_to_xml,
    _sdkmgr_mdo_render_free,
};

}  // namespace

// The new object starts with one reference, which belongs to the caller. It takes over
// provider_data only on success; after any failure the data are still the caller's to release, and
// _sdkmgr_mdo_child_get relies on this.
qvsl_error_code _sdkmgr_mdo_create(void* provider_data, const qvsdk_mdo_provider* provider, uint32_t flags,
                                   sdkmgr_mdo** out_mdo) {
    // Without a release slot the last release could not give the data back.
    if (provider_data == nullptr || provider == nullptr || provider->release == nullptr || out_mdo == nullptr)
        return QVSL_REPORT(kInvalidArg);
    auto* mdo = static_cast<sdkmgr_mdo*>(qvsl_memory_alloc(sizeof(sdkmgr_mdo)));
    if (mdo == nullptr) return QVSL_REPORT(kNoMemory);
    *mdo = sdkmgr_mdo{};
    if (const qvsl_error_code code = qvsl_thread_critsec_create(&mdo->lock)) {
        qvsl_memory_free(mdo);
        return QVSL_REPORT(_sdkmgr_error_map(code));
    }
    mdo->magic = QVSDK_MAGIC_MDO;
    mdo->references = 1;
    mdo->provider_data = provider_data;
    mdo->provider = provider;
    mdo->flags = flags;
    // Registered last, when every field is set, so the registry never holds a half-made object. If
    // it refuses, destroy undoes the lock and the memory.
    if (const qvsl_error_code code = _sdkmgr_handle_add_kind(mdo, 1, SDKMGR_HANDLE_OBJECT)) {
        destroy(mdo);
        return _sdkmgr_error_map(code);  // reported by the registry
    }
    *out_mdo = mdo;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_mdo_addref(sdkmgr_mdo* mdo) {
    if (mdo == nullptr) return QVSL_REPORT(kInvalidArg);
    return locked(mdo, [&] {
        ++mdo->references;
        return QVSL_SUCCESS;
    });
}

qvsl_error_code _sdkmgr_mdo_release(sdkmgr_mdo* mdo) {
    if (mdo == nullptr) return QVSL_REPORT(kInvalidArg);
    int32_t left = 0;
    if (const qvsl_error_code code = locked(mdo, [&] {
            // The new count is copied out while the lock is held, so only one thread can see 0.
            // With two references and two threads releasing at once, one reads 1 and returns, and
            // the other reads 0 and tears the object down.
            left = --mdo->references;
            return QVSL_SUCCESS;
        }))
        return code;
    // From here on this thread is the last user. The order matters: the handle leaves the registry
    // first, then the provider gets its data back, and the memory goes last because both provider
    // pointers are read from it.
    if (left != 0) return QVSL_SUCCESS;
    (void)_sdkmgr_handle_release(mdo);  // not registered any more is all it could say
    (void)mdo->provider->release(mdo->provider_data);  // the provider's own to report
    destroy(mdo);
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_mdo_get_context(sdkmgr_mdo* mdo, const char** out_context) {
    if (mdo == nullptr || out_context == nullptr) return QVSL_REPORT(kInvalidArg);
    // Every slot but release may be missing. A missing reader slot answers with the plain
    // not-found warning and is not reported as an error.
    if (mdo->provider->get_context == nullptr) return kNotFoundWarning;
    return locked(mdo, [&] {
        // Read into a local first, so the caller's variable stays unchanged when the provider
        // fails.
        const char* context = nullptr;
        const qvsl_error_code code = mdo->provider->get_context(mdo->provider_data, &context);
        if (code == QVSL_SUCCESS) *out_context = context;
        return code;
    });
}

qvsl_error_code _sdkmgr_mdo_value_count(sdkmgr_mdo* mdo, const char* key, uint32_t* out_count) {
    if (mdo == nullptr || qvsl_string_is_empty(key) || out_count == nullptr) return QVSL_REPORT(kInvalidArg);
    if (mdo->provider->value_count == nullptr) return kNotFoundWarning;
    return locked(mdo, [&] { return mdo->provider->value_count(mdo->provider_data, key, out_count); });
}

qvsl_error_code _sdkmgr_mdo_value_get(sdkmgr_mdo* mdo, const char* key, uint32_t ordinal, const char** out_value) {
    // out_value may be null, which turns the call into a test of whether the value exists. The key
    // is not checked here and reaches the provider as given.
    if (mdo == nullptr || ordinal == 0) return QVSL_REPORT(kInvalidArg);
    if (mdo->provider->value_get == nullptr) return kNotFoundWarning;
    return locked(mdo, [&] {
        const char* value = nullptr;
        const qvsl_error_code code = mdo->provider->value_get(mdo->provider_data, key, ordinal, &value);
        if (code == QVSL_SUCCESS && out_value != nullptr) *out_value = value;
        return code;
    });
}

qvsl_error_code _sdkmgr_mdo_child_count(sdkmgr_mdo* mdo, const char* key, uint32_t* out_count) {
    // Only a null key is refused. An empty one goes on to the provider, unlike in
    // _sdkmgr_mdo_value_count.
    if (mdo == nullptr || key == nullptr || out_count == nullptr) return QVSL_REPORT(kInvalidArg);
    if (mdo->provider->child_count == nullptr) return kNotFoundWarning;
    return locked(mdo, [&] { return mdo->provider->child_count(mdo->provider_data, key, out_count); });
}

qvsl_error_code _sdkmgr_mdo_child_get(sdkmgr_mdo* mdo, const char* key, uint32_t ordinal, uint8_t detach,
                                      sdkmgr_mdo** out_child) {
    if (mdo == nullptr || key == nullptr || ordinal == 0 || out_child == nullptr) return QVSL_REPORT(kInvalidArg);
    if (mdo->provider->child_get == nullptr) return kNotFoundWarning;
    void* data = nullptr;
    const qvsdk_mdo_provider* table = nullptr;
    // The parent's lock covers only the provider call. Creating and registering the child below
    // runs without it.
    if (const qvsl_error_code code = locked(mdo, [&] {
            return mdo->provider->child_get(mdo->provider_data, key, ordinal, detach, &data, &table);
        }))
        return code;
    // The provider answers in one of two ways. With a table, data is raw provider data that needs
    // a new handle, which inherits the parent's flags. Without one, data must already be an
    // object; this is checked by reading its first four bytes as the magic, so the magic has to
    // stay the first member of sdkmgr_mdo.
    if (table != nullptr) {
        const qvsl_error_code code = _sdkmgr_mdo_create(data, table, mdo->flags, out_child);
        // The child data are ours to give back when no handle took them.
        if (code != QVSL_SUCCESS && table->release != nullptr) (void)table->release(data);  // the create's code counts
        return code;
    }
    // A provider that hands out an existing object has counted its reference.
    if (data == nullptr || *static_cast<const uint32_t*>(data) != QVSDK_MAGIC_MDO)
        return QVSL_REPORT(kIncorrectUsage);
    *out_child = static_cast<sdkmgr_mdo*>(data);
    return QVSL_SUCCESS;
}

// The pointer is lent: the object still owns the data and gives them back on its last release, so
// callers must not free them or use them beyond their own reference.
qvsl_error_code _sdkmgr_mdo_get_provider_data(sdkmgr_mdo* mdo, void** out_data) {
    if (mdo == nullptr || out_data == nullptr) return QVSL_REPORT(kInvalidArg);
    return locked(mdo, [&] {
        *out_data = mdo->provider_data;
        return QVSL_SUCCESS;
    });
}

qvsl_error_code _sdkmgr_mdo_get_flags(sdkmgr_mdo* mdo, uint32_t* out_flags) {
    if (mdo == nullptr || out_flags == nullptr) return QVSL_REPORT(kInvalidArg);
    *out_flags = mdo->flags;  // set at creation, never changed
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_mdo_set_locale(sdkmgr_mdo* mdo, const char* language, const char* region,
                                       const char* descriptor) {
    if (const qvsl_error_code code = maps_ready()) return code;
    qvsl_hashtable* map = g_locales.load(std::memory_order_acquire);
    const char* texts[] = {language, region, descriptor};
    // All three parts are translated before the provider is called, so one unknown text leaves the
    // old locale whole. An empty or null part becomes the empty text: "eng", null,
    // "list_desc_detailed" arrives as "eng", "", "list_desc_detailed".
    for (const char*& text : texts) {
        if (qvsl_string_is_empty(text)) {
            text = kEmpty;
        } else if (const qvsl_error_code code = canonical(map, text, &text)) {
            return code;  // nothing changes
        }
    }
    // With no object, or a provider without the slot, the call still succeeds and has only checked
    // that the texts are known.
    if (mdo == nullptr || mdo->provider->set_locale == nullptr) return QVSL_SUCCESS;
    return locked(mdo, [&] { return mdo->provider->set_locale(mdo->provider_data, texts[0], texts[1], texts[2]); });
}

qvsl_error_code _sdkmgr_mdo_get_locale(sdkmgr_mdo* mdo, const char** out_language, const char** out_region,
                                       const char** out_descriptor) {
    if (mdo == nullptr) return QVSL_REPORT(kInvalidArg);
    if (const qvsl_error_code code = maps_ready()) return code;
    // A provider that keeps no locale reads as three empty texts and not as an error.
    const char* texts[] = {kEmpty, kEmpty, kEmpty};
    if (mdo->provider->get_locale != nullptr) {
        const char* stored[3] = {};
        if (const qvsl_error_code code = locked(mdo, [&] {
                return mdo->provider->get_locale(mdo->provider_data, &stored[0], &stored[1], &stored[2]);
            }))
            return code;
        qvsl_hashtable* map = g_locales.load(std::memory_order_acquire);
        // Stored texts are swapped for the map's copies, so callers never hold pointers into the
        // provider's data. A text the map does not know reads as empty and does not fail the call.
        for (int i = 0; i < 3; ++i) {
            if (!qvsl_string_is_empty(stored[i]) && canonical(map, stored[i], &texts[i]) != QVSL_SUCCESS)
                texts[i] = kEmpty;
        }
    }
    // Each out is optional. They are written only here, after everything that can fail, so an
    // error leaves the caller's variables unchanged.
    const char** outs[] = {out_language, out_region, out_descriptor};
    for (int i = 0; i < 3; ++i) {
        if (outs[i] != nullptr) *outs[i] = texts[i];
    }
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_mdo_set_transcription_lang(sdkmgr_mdo* mdo, const char* language) {
    if (mdo == nullptr || qvsl_string_is_empty(language)) return QVSL_REPORT(kInvalidArg);
    // Stricter than _sdkmgr_mdo_set_locale: a provider without this slot is a reported error, as
    // are a null object and an empty text.
    if (mdo->provider->set_transcription_lang == nullptr) return QVSL_REPORT(kUnsupported);
    if (const qvsl_error_code code = maps_ready()) return code;
    const char* text = nullptr;
    // Looked up before the object's lock is taken. The provider gets the map's copy, so the
    // caller's buffer may go away afterwards.
    if (const qvsl_error_code code = canonical(g_transcriptions.load(std::memory_order_acquire), language, &text))
        return code;
    return locked(mdo, [&] { return mdo->provider->set_transcription_lang(mdo->provider_data, text); });
}

qvsl_error_code _sdkmgr_mdo_render_to_xml(sdkmgr_mdo* mdo, uint32_t flags, const sdkmgr_render_field* row,
                                          const char** out_xml) {
    if (mdo == nullptr || out_xml == nullptr) return QVSL_REPORT(kInvalidArg);
    if (const qvsl_error_code code = _sdkmgr_handle_validate(mdo, QVSDK_MAGIC_MDO)) return code;
    char* xml = nullptr;
    // The lock is held for the whole rendering, so other threads cannot change the object halfway
    // through. _sdkmgr_mdo_get_context takes the same lock again inside, so the lock must allow
    // re-entry by its own thread.
    if (const qvsl_error_code code = locked(mdo, [&] {
            // A given row renders that one element. Without a row, the object's context decides
            // what is rendered.
            if (row != nullptr) return _sdkmgr_mdo_render_element(row, mdo, flags, 1, &xml);
            const char* context = nullptr;
            if (const qvsl_error_code got = _sdkmgr_mdo_get_context(mdo, &context)) return got;
            return _sdkmgr_mdo_render_context(context, mdo, flags, 1, &xml);
        }))
        return code;
    // The registry entry is what lets _sdkmgr_mdo_render_free recognize the text later. If it
    // cannot be made, the text is freed here and the caller's pointer is not touched.
    if (const qvsl_error_code code = _sdkmgr_handle_add_string(xml)) {
        qvsl_string_free(xml);
        return code;
    }
    *out_xml = xml;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_mdo_render_free(const char* xml) {
    if (xml == nullptr) return QVSL_SUCCESS;
    // The registry must give the text up before it is freed. A pointer it does not accept is
    // reported and left alone.
    if (const qvsl_error_code code = _sdkmgr_handle_release_string(xml)) return QVSL_REPORT(code);
    qvsl_string_free(const_cast<char*>(xml));
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_mdo_interface_get(void** out_table) {
    // The maps are built before the table is handed out, so a failure to build them shows up at
    // the interface request.
    if (const qvsl_error_code code = maps_ready()) return code;
    return hand_out(kInterface, out_table, __LINE__, kModule);
}

qvsl_error_code _sdkmgr_mdo_shutdown(void) {
    // Each pointer is swapped for null before its map is deleted, so a second shutdown does not
    // delete the same map twice and a later maps_ready builds new ones. Canonical texts handed out
    // earlier end with the old maps, so no object may still be using them.
    qvsl::lock_guard guard(_sdkmgr_global_lock());  // re-entrant: the teardown holds it already
    (void)qvsl_hashtable_delete(g_locales.exchange(nullptr));  // a table we made: nothing to report
    (void)qvsl_hashtable_delete(g_transcriptions.exchange(nullptr));  // likewise
    return QVSL_SUCCESS;
}
