// The built-in lookup provider's request sets: one protocol connection per
// lookup, opened with a HELLO request, one REQUEST per added lookup, the
// query cache consulted before sending, and each answer prepared by its
// lookup type's normaliser and wrapped by the response map.
#include <cstring>

#include "qvsl_hdo_qpath.h"
#include "qvsl_lists_maps.h"
#include "qvsl_lock.h"
#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsp_map_common.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_impl_qvsp_cache.h"
#include "sdkmgr_impl_qvsp_map.h"
#include "sdkmgr_impl_qvsp_provider.h"
#include "sdkmgr_impl_qvsp_requests.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_intf_mdo.h"
#include "sdkmgr_mdo_render.h"
#include "sdkmgr_lookup_status.h"

namespace {

constexpr char kModule[] = "sdkmgr_impl_qvsp_lookup";

using namespace sdkmgr;
using qvsp::map::is_not_found;
using qvsp::map::node_ref;

// The connection holds this request under its own ident, but it is not entered in `ident_map`.
// Code that starts from `ident_map` therefore does not see it, and `_sdkmgr_lookup_qvsp_execute`
// finds its answer by this name.
constexpr char kHelloIdent[] = "HELLO";
constexpr char kLabel[] = "mgr";
constexpr char kChainedSuffix[] = "_chained";
constexpr char kMuiLookupError[] = "QVSP: MUI Lookup error";
constexpr char kAlbumSubmit[] = "qvsdk_lookup_type_album_submit";
constexpr char kRenderContext[] = "qvsdk_ctx_album_QVSP";
// Submit rows, without the provider's extra pairs.
constexpr uint32_t kAlbumRenderFlags = SDKMGR_RENDER_NO_EXTRA_PAIRS | QVSDK_RENDER_INTERNAL;
// Only counts as "no answer" for lookup types that end in `_chained`. The same code on another
// type goes through `refused` like other unsuccessful codes.
constexpr int32_t kCodeChainedInputNotFound = 50002;
constexpr int32_t kCodeSubmitAccepted = 10000;

constexpr qvsl_error_code kNoContext = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_UNFATHOMABLE);

// The lookup-data keys that normalisers read instead of the service.
constexpr const char* kKeptKeys[] = {
    "qvsdk_lookup_data_vid_match_locator",
    "qvsdk_lookup_data_vid_aspect_ratio",
    "qvsdk_lookup_data_track_matched",
};

sdkmgr_lookup_request_set* set_of(void* context) { return static_cast<sdkmgr_lookup_request_set*>(context); }

// The length test comes first because `text + n - m` would point before the text if the suffix
// were longer. For "album_chained", n is 13 and m is 8, so the comparison starts at offset 5, on
// "_chained".
bool ends_with(const char* text, const char* suffix) {
    const size_t n = std::strlen(text), m = std::strlen(suffix);
    return n >= m && std::strcmp(text + n - m, suffix) == 0;
}

// A NULL text is written as an empty value, so the named field is still present in the node when
// the client or user has nothing to put there.
qvsl_error_code add_text(hdo_node* node, const char* name, const char* text) {
    return qvsl_hdo_value_add_text(node, name, text != nullptr ? text : "", 0, nullptr);
}

// The ERROR/$MESSAGE of a RESPONSE, or NULL.
const char* error_message(hdo_node* response) {
    // The text is not freed by the callers, and they use it while they still hold the response. A
    // request refused without a message gives NULL, which callers must handle before formatting
    // it.
    const char* message = nullptr;
    if (qvsl_hdo_qpath_get_text(response, "ERROR/$MESSAGE", nullptr, 0, &message) != QVSL_SUCCESS) return nullptr;
    return message;
}

// The REQUEST of an ident and its lookup type; 0x90800209 when either is
// missing.
qvsl_error_code request_of(sdkmgr_lookup_request_set* set, const char* ident, node_ref& request,
                           const char** out_type) {
    // Both lookups must succeed. The HELLO request is found on the connection but has no entry in
    // `ident_map`, so its ident ends in `kIncorrectUsage` and callers of this helper cannot alter
    // it. Errors other than "not found" are passed on unchanged, and the callers map them.
    const qvsl_error_code found = qvsl_qvsp_request_find(set->connection, ident, request.out());
    if (found != QVSL_SUCCESS) return QVSL_CODE_PART(found) == QVSL_CODE_NOT_FOUND ? kIncorrectUsage : found;
    const qvsl_error_code typed = qvsl_stringmap_get(set->ident_map, ident, out_type);
    if (typed != QVSL_SUCCESS) return QVSL_CODE_PART(typed) == QVSL_CODE_NOT_FOUND ? kIncorrectUsage : typed;
    return QVSL_SUCCESS;
}

// HELLO: the client's and the user's identity, and where the user is.
qvsl_error_code hello_request(const sdkmgr_qvsp_client* client, const sdkmgr_qvsp_user* user, node_ref& out) {
    // From here on, each step runs only if `code` is still success, so the first failure is the
    // one returned. The `node_ref` locals drop their nodes on every exit, and a partly filled
    // `out` is left to the caller's own `node_ref`.
    if (const qvsl_error_code code = _sdkmgr_qvsp_request_create("HELLO", "", "", "", out.out())) return code;
    node_ref identity, person;
    qvsl_error_code code = qvsl_hdo_create(identity.out());
    if (code == QVSL_SUCCESS) code = add_text(identity.get(), "IDENT", client->client_id);
    if (code == QVSL_SUCCESS) code = add_text(identity.get(), "IDENT_TAG", client->client_id_tag);
    if (code == QVSL_SUCCESS) code = add_text(identity.get(), "APP_VER", client->app_version);
    if (code == QVSL_SUCCESS) code = qvsl_hdo_child_add(out.get(), "CLIENT", identity.get(), 0);
    if (code == QVSL_SUCCESS) code = qvsl_hdo_create(person.out());
    struct user_field {
        const char* name;
        const char* path;
    };
    for (const user_field& field : {user_field{"IDENT", "$IDENT"}, user_field{"IDENT_TAG", "$IDENT_TAG"}}) {
        const char* text = nullptr;
        // Stops before touching `person` when an earlier step failed, because the node may not
        // have been created.
        if (code != QVSL_SUCCESS) break;
        (void)qvsl_hdo_qpath_get_text(user->tree, field.path, nullptr, 0, &text);  // a user without one sends ""
        code = add_text(person.get(), field.name, text);
    }
    if (code == QVSL_SUCCESS) code = qvsl_hdo_child_add(out.get(), "USER", person.get(), 0);
    if (code != QVSL_SUCCESS) return code;

    const char* location = nullptr;
    // The location is optional. With no options, no such option or an empty value, HELLO is
    // complete without a FIELD child and this counts as success.
    if (client->options == nullptr ||
        qvsl_stringmap_get(client->options, QVSDK_OPTION_LOCATION_ID, &location) != QVSL_SUCCESS ||
        qvsl_string_is_empty(location))
        return QVSL_SUCCESS;
    const bool address = qvsl_string_to_uint(location) != 0 && std::strchr(location, '.') != nullptr;
    node_ref field;
    code = qvsl_hdo_create(field.out());
    if (code == QVSL_SUCCESS) code = add_text(field.get(), "KEY", address ? "USER_IP_ADDRESS" : "COUNTRY");
    if (code == QVSL_SUCCESS) code = add_text(field.get(), "VALUE", location);
    if (code == QVSL_SUCCESS) code = qvsl_hdo_child_add(out.get(), "FIELD", field.get(), 0);
    return code;
}

// Also takes a set that `_sdkmgr_lookup_qvsp_create` could not finish. The members not made yet
// are still zero there, so each one must be either tested here or passed to a call that accepts
// NULL.
void set_free(sdkmgr_lookup_request_set* set) {
    (void)qvsl_stringmap_delete(set->ident_map);  // our own maps: nothing to act on
    (void)qvsl_stringmap_delete(set->kept_data);  // likewise
    // The connection was created with this set as its callback context, so it has to be released
    // while the set's memory still exists. That is why freeing the set itself comes last.
    if (set->connection != nullptr) (void)qvsl_qvsp_release(set->connection);  // reported by the connection
    if (set->kept_album != nullptr) (void)_sdkmgr_mdo_release(set->kept_album);  // our reference; reported there
    if (qvsl_hashtable* cached = set->cached_responses; cached != nullptr) {
        // Each answer holds one reference, whatever free the table was made with.
        const char* key = nullptr;
        void* node = nullptr;
        // Index 0 is read each time because the take removes that entry and another one moves into
        // first place. Counting upwards while removing would skip entries and leave their
        // references held.
        while (qvsl_hashtable_get_by_index(cached, 0, &key, &node, nullptr) == QVSL_SUCCESS) {
            // The key read above comes from the entry that is about to be removed, so the take is
            // given a copy that does not depend on that entry.
            char* ident = qvsl_string_dup(key);
            // Either failure leaves the entry in the table, and going round again would read the
            // same index 0 forever. The loop therefore ends here instead of continuing with the
            // next entry.
            if (ident == nullptr || qvsl_hashtable_take(cached, ident, &node, nullptr) != QVSL_SUCCESS) {
                qvsl_string_free(ident);
                break;  // the delete below frees what is left
            }
            qvsl_string_free(ident);
            (void)qvsl_hdo_release(static_cast<hdo_node*>(node));  // the table's reference
        }
        (void)qvsl_hashtable_delete(cached);  // our own table
    }
    (void)qvsl_stringmap_delete(set->cache_keys);  // our own map
    qvsl_memory_free(set);
}

// An OPTION child of the REQUEST: PARAMETER and VALUE; a second setting adds
// a second OPTION.
qvsl_error_code add_option(hdo_node* request, const char* parameter, const char* value) {
    // The option is filled completely before it is attached, so a failure on the way leaves the
    // REQUEST without a half-written OPTION.
    node_ref option;
    qvsl_error_code code = qvsl_hdo_create(option.out());
    if (code == QVSL_SUCCESS) code = add_text(option.get(), "PARAMETER", parameter);
    if (code == QVSL_SUCCESS) code = add_text(option.get(), "VALUE", value);
    if (code == QVSL_SUCCESS) code = qvsl_hdo_child_add(request, "OPTION", option.get(), 0);
    return code;
}

// Says what an option does with its value. `language` and `nocache` act on the whole set, and the
// others change one REQUEST. `one` sends "1" whatever the value is, while `text` sends the
// caller's text and refuses NULL.
enum class option_effect : uint8_t {
    language, nocache, allow_multiple, text, one, perfect, bounded, preset, output,
};
// One supported option. `parameter` is NULL for the effects that add no OPTION child (language,
// nocache, preset and output), and `maximum` is read only for `bounded`. A new effect also needs
// its case in the switch of `_sdkmgr_lookup_qvsp_set_option`.
struct option_row {
    const char* key;
    option_effect effect;
    const char* parameter;  // the OPTION's PARAMETER
    uint32_t maximum;       // of a bounded number, from 1
};
constexpr option_row kOptionRows[] = {
    {"qvsdk_lookup_option_language", option_effect::language, nullptr, 0},
    {"qvsdk_lookup_option_nocache", option_effect::nocache, nullptr, 0},
    {"qvsdk_lookup_option_chain_partials", option_effect::allow_multiple, "ALLOW_MULTIPLE", 0},
    {"qvsdk_lookup_option_test_mode", option_effect::text, "SUBMIT_MODE", 0},
    {"qvsdk_lookup_option_aggressive", option_effect::one, "AGGRESSIVE_MATCHING", 0},
    {"qvsdk_lookup_option_perfect", option_effect::perfect, "PERFECT_MATCHING", 0},
    {"qvsdk_lookup_option_stream", option_effect::one, "STREAM", 0},
    {"qvsdk_lookup_option_nolowpop", option_effect::bounded, "IGNORE_LOW_POPULARITY", 99},
    {"qvsdk_lookup_option_aborttoomany", option_effect::bounded, "ABORT_TOO_MANY", 99},
    {"qvsdk_lookup_option_queryresultlimit", option_effect::bounded, "LIMIT", 100},
    {"qvsdk_lookup_option_sortalgorithm", option_effect::text, "SORT_ALGORITHM", 0},
    {"qvsdk_lookup_option_preset", option_effect::preset, nullptr, 0},
    {"qvsdk_lookup_option_output", option_effect::output, nullptr, 0},
};

// Keys are compared exactly, including case. The result points into the constant table, so it
// stays valid and is not freed; NULL means the option is unknown.
const option_row* option_find(const char* key) {
    for (const option_row& row : kOptionRows) {
        if (std::strcmp(row.key, key) == 0) return &row;
    }
    return nullptr;
}

// Accepts a language either as a numeric id or as a name. A value that converts to a nonzero
// number, such as "1", is passed on as it stands; anything else, "0" included, is looked up in the
// language list. The format is set on the connection, so it is not tied to one ident.
qvsl_error_code set_language(sdkmgr_lookup_request_set* set, const char* value) {
    if (qvsl_string_is_empty(value)) return QVSL_REPORT(kInvalidArg);
    const char* id = value;
    if (qvsl_string_to_uint(value) == 0) {
        if (const qvsl_error_code code = qvsl_lists_maps_language_id_get(value, &id))
            return QVSL_REPORT(_sdkmgr_error_map(code));
    }
    return qvsl_qvsp_set_format(set->connection, id, nullptr);
}

// A request that the cache sent back with its cached revision: its key is
// recorded and its REQUEST carries the REV. (A kept answer without a REV is
// the stored record of a cache write collision, which the caller gets.)
bool revision_checked(sdkmgr_lookup_request_set* set, const char* ident) {
    // No key table or no recorded key means that the cache did not send this request back with a
    // revision, so a kept answer must be used without asking the connection for another one.
    const char* key = nullptr;
    if (set->cache_keys == nullptr || qvsl_stringmap_get(set->cache_keys, ident, &key) != QVSL_SUCCESS) return false;
    node_ref request;
    return qvsl_qvsp_request_find(set->connection, ident, request.out()) == QVSL_SUCCESS &&
           qvsl_hdo_child_get(request.get(), "REV", 0, nullptr) == QVSL_SUCCESS;
}

// The connection's RESPONSE for the ident, taken over a revalidated cached
// answer when the service sent a new one.
qvsl_error_code response_of(sdkmgr_lookup_request_set* set, const char* ident, node_ref& out) {
    // Three outcomes are possible. With no kept answer, the connection's RESPONSE is returned.
    // With a kept answer and a revision check, a successful RESPONSE other than "no new revision"
    // wins. In the remaining cases the kept answer is returned, so a revision check that was
    // refused or got no RESPONSE still gives the caller the stored data.
    void* cached = nullptr;
    if (qvsl_hashtable_lookup(set->cached_responses, ident, &cached, nullptr) == QVSL_SUCCESS && cached != nullptr) {
        if (revision_checked(set, ident)) {
            node_ref fresh;
            int32_t number = 0;
            if (qvsl_qvsp_response_find(set->connection, ident, fresh.out()) == QVSL_SUCCESS &&
                qvsl_qvsp_response_status(fresh.get(), &number) == QVSL_SUCCESS && number != kCodeNoNewRevision) {
                // The reference moves from `fresh` to `out`, so neither an extra addref nor a
                // release is needed. The kept answer stays in the table until the set is freed.
                out.reset(fresh.release());
                return QVSL_SUCCESS;
            }
        }
        // The node belongs to the table, and `out` will release whatever it holds. Without this
        // extra reference, the caller's release would use up the table's own and leave a dangling
        // entry for later calls and for `set_free`.
        if (const qvsl_error_code code = qvsl_hdo_addref(static_cast<hdo_node*>(cached))) return code;
        out.reset(static_cast<hdo_node*>(cached));
        return QVSL_SUCCESS;
    }
    return qvsl_qvsp_response_find(set->connection, ident, out.out());
}

// A refused request: logged, reported to the status callback, and answered
// mapped (a warning for the media-identifier lookup's own refusal).
qvsl_error_code refused(sdkmgr_lookup_request_set* set, const char* ident, hdo_node* response,
                        qvsl_error_code result, int32_t number) {
    const char* message = error_message(response);
    // Two forms of the result are in play: `result` as the protocol gave it, and `mapped` as the
    // caller sees it. The status callback and the return value both get the mapped form, so they
    // agree.
    qvsl_error_code mapped = _sdkmgr_error_map(result);
    uint32_t level = QVSL_LOG_LEVEL_ERROR;
    // Compares only the 22 characters of the constant, so a message with further detail after that
    // prefix still matches. A missing message leaves the result an error.
    if (message != nullptr && qvsl_string_nicompare(message, kMuiLookupError, sizeof kMuiLookupError - 1) == 0) {
        // Lowers the severity but keeps the code part of the raw result, so a caller can still
        // tell which refusal it was.
        mapped = QVSL_MAKE_WARNING(QVSL_PKG_SDKMGR, QVSL_CODE_PART(result));
        level = QVSL_LOG_LEVEL_WARNING;
    }
    QVSL_LOG(QVSL_PKG_SDKMGR, level, "Request %s's response contains non-successful code: %d", ident, number);
    QVSL_LOG(QVSL_PKG_SDKMGR, level, "Request %s's response contains message: %s", ident,
             message != nullptr ? message : "");
    status_send_error(set->callback, set->callback_data, mapped, "Request", message);
    return QVSL_REPORT(mapped);
}

// The lookup type's normaliser over the response; the node may be replaced.
qvsl_error_code prepare(sdkmgr_lookup_request_set* set, const char* ident, const response_row& row,
                        int32_t number, node_ref& response) {
    // Normalisers that work on the response in place return straight from their case. Those that
    // build a new node put it in `tree` and break, so that the replacement is done once, after the
    // switch.
    node_ref tree;
    qvsl_error_code code = QVSL_SUCCESS;
    switch (row.prepare) {
        case normaliser::none:
            return QVSL_SUCCESS;
        case normaliser::album_track_matched:
            (void)_sdkmgr_qvsp_response_album_track_matched(set, response.get());  // never fails the lookup
            return QVSL_SUCCESS;
        case normaliser::credits:
            return _sdkmgr_qvsp_response_credits(response.get());
        case normaliser::submit:
            // The stored album is updated only when the service accepted the submit with code
            // 10000, an album was kept by `_sdkmgr_lookup_qvsp_add_mdo`, and the type is the album
            // submit. Another successful code leaves the stored album as it was.
            if (number == kCodeSubmitAccepted && set->kept_album != nullptr &&
                std::strcmp(row.lookup_type, kAlbumSubmit) == 0)
                (void)_sdkmgr_lookup_qvsp_submit_update_storage_album(set);  // the submit's answer stands
            return QVSL_SUCCESS;
        case normaliser::track:
            code = _sdkmgr_qvsp_response_track(response.get(), tree.out());
            break;
        case normaliser::track_link:
            code = _sdkmgr_qvsp_response_track_link(set, ident, response.get(), tree.out());
            break;
        case normaliser::track_extra:
            code = _sdkmgr_qvsp_response_track_extra(set, ident, response.get(), tree.out());
            break;
        case normaliser::video:
            code = _sdkmgr_qvsp_response_video(set, response.get(), row.context, tree.out());
            break;
    }
    // A normaliser may succeed without producing a node, and then the original response is kept.
    // On failure the response is not replaced either, and the caller gives up on the answer.
    if (code == QVSL_SUCCESS && tree.get() != nullptr) response.reset(tree.release());
    return code;
}

}  // namespace


// Registered with the connection by `_sdkmgr_lookup_qvsp_create`, with the set as its context. It
// translates the protocol event to a status and forwards it.
void _sdkmgr_lookup_qvsp_status_callback(void* context, uint32_t state, uint32_t current, uint32_t total,
                                         uint8_t* abort) {
    const sdkmgr_lookup_request_set* set = set_of(context);
    // Zero lets the transaction go on, so a set without a callback never asks for an abort. With a
    // callback, its return value becomes the abort flag.
    uint8_t answer = 0;
    if (set != nullptr && set->callback != nullptr) {
        const status_event_record record = status_record_of(_sdkmgr_status_of_protocol_event(state), current, total);
        answer = status_send(set->callback, set->callback_data, record.head());
    }
    if (abort != nullptr) *abort = answer;
}

qvsl_error_code _sdkmgr_lookup_qvsp_create(void* client_context, void* user_context, sdkmgr_status_callback callback,
                                           void* callback_data, void** out_set) {
    // The three pointers are checked before anything is allocated. `*out_set` is written only
    // after every step has succeeded, so a failed call leaves it untouched.
    const auto* client = static_cast<const sdkmgr_qvsp_client*>(client_context);
    const auto* user = static_cast<const sdkmgr_qvsp_user*>(user_context);
    if (client == nullptr || user == nullptr || out_set == nullptr) return QVSL_REPORT(kInvalidArg);
    auto* set = static_cast<sdkmgr_lookup_request_set*>(qvsl_memory_alloc(sizeof(sdkmgr_lookup_request_set)));
    if (set == nullptr) return QVSL_REPORT(kNoMemory);
    // `set_free` tells what was made by looking for nonzero pointers, and the tables that are
    // created on first use, such as `kept_data`, are recognised as absent in the same way. Both
    // depend on this clearing.
    std::memset(set, 0, sizeof *set);
    set->magic = SDKMGR_LOOKUP_REQUEST_SET_MAGIC;
    // Stored before the connection is created, because the connection is handed the set as its
    // callback context and may report events from then on.
    set->callback = callback;
    set->callback_data = callback_data;
    // The client id directly followed by its tag, cut to fit.
    const char* id = client->client_id != nullptr ? client->client_id : "";
    const char* tag = client->client_id_tag != nullptr ? client->client_id_tag : "";
    qvsl_string_copy(set->client_string, sizeof set->client_string, id);
    // The tag is written over the terminator of the id: "123" and "ABC" give "123ABC". A
    // terminated copy has a length below the buffer size, so at least one byte remains for the
    // second copy. The result is an input of the cache key, so changing how it is built also
    // changes that input.
    const size_t used = std::strlen(set->client_string);
    qvsl_string_copy(set->client_string + used, sizeof set->client_string - used, tag);
    // The value -1 means that no expiration was chosen and still allows cache writes; 0 turns them
    // off (see `writes_allowed`). The client's option is read only while the cache is open.
    set->cache_expiration = -1;
    const char* expiration = nullptr;
    if (_sdkmgr_lookup_qvsp_cache_is_open() != 0 && client->options != nullptr &&
        qvsl_stringmap_get(client->options, QVSDK_OPTION_CACHE_EXPIRATION, &expiration) == QVSL_SUCCESS &&
        expiration != nullptr)
        set->cache_expiration = _sdkmgr_lookup_qvsp_cache_expiration(expiration);  // -1 unless a number

    qvsl_error_code code = qvsl_qvsp_create(&set->connection, client->client_id, _sdkmgr_lookup_qvsp_status_callback,
                                            set, client->options);
    node_ref hello;
    if (code == QVSL_SUCCESS) code = hello_request(client, user, hello);
    // HELLO is added before the set is handed out, so it comes ahead of every request the caller
    // adds.
    if (code == QVSL_SUCCESS) code = qvsl_qvsp_request_add_with_ident(set->connection, hello.get(), kHelloIdent, kLabel, 0);
    if (code == QVSL_SUCCESS) code = qvsl_stringmap_create(&set->ident_map, 64, QVSL_HASHTABLE_CASE_SENSITIVE);
    // One exit serves all the steps above. Whatever was already made hangs on the set, so
    // `set_free` cleans up after a failure at any of them.
    if (code != QVSL_SUCCESS) {
        set_free(set);
        return QVSL_REPORT(_sdkmgr_error_map(code));
    }
    *out_set = set;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_lookup_qvsp_add_request(void* context, const char* lookup_type, const char* ident,
                                                const char* label, uint8_t label_flag) {
    sdkmgr_lookup_request_set* set = set_of(context);
    if (set == nullptr || qvsl_string_is_empty(lookup_type) || qvsl_string_is_empty(ident) ||
        qvsl_string_is_empty(label))
        return QVSL_REPORT(kInvalidArg);
    // The set's own HELLO holds its ident too: a second REQUEST under it
    // would take the HELLO's data and answer.
    const char* known = nullptr;
    // HELLO is compared by name because it has no entry in `ident_map`. Other idents are found
    // there, and they stay in use after an execute, since their answers are still read through the
    // map.
    if (std::strcmp(ident, kHelloIdent) == 0 || qvsl_stringmap_get(set->ident_map, ident, &known) == QVSL_SUCCESS)
        return QVSL_REPORT(kIncorrectUsage, "Request ident %s is already in use", ident);
    // The steps run in the order in which they are easiest to undo: build the request, enter the
    // ident, then give the request to the connection. If the last step fails, removing the map
    // entry is enough, and the counters have not been touched.
    node_ref request;
    if (const qvsl_error_code code = _sdkmgr_qvsp_request_for_type(lookup_type, request.out()))
        return QVSL_REPORT(code);
    if (const qvsl_error_code code = qvsl_stringmap_set(set->ident_map, ident, lookup_type))
        return QVSL_REPORT(_sdkmgr_error_map(code));
    if (const qvsl_error_code code =
            qvsl_qvsp_request_add_with_ident(set->connection, request.get(), ident, label, label_flag)) {
        (void)qvsl_stringmap_remove(set->ident_map, ident);  // nothing stays of the refused request
        return QVSL_REPORT(_sdkmgr_error_map(code));
    }
    // The counters have different jobs in `_sdkmgr_lookup_qvsp_execute`: `unsent` decides whether
    // there is anything to do at all, and `pending` is tested after the cache has been consulted
    // to decide whether a transaction is needed.
    ++set->pending;
    ++set->unsent;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_lookup_qvsp_set_data(void* context, const char* ident, const char* key, const char* value,
                                             uint32_t ordinal) {
    sdkmgr_lookup_request_set* set = set_of(context);
    if (set == nullptr) return QVSL_REPORT(kInvalidArg);
    node_ref request;
    const char* lookup_type = nullptr;
    // The ident is checked even for the keys that are kept locally, so data for an unknown request
    // is refused in every case.
    if (const qvsl_error_code code = request_of(set, ident, request, &lookup_type))
        return QVSL_REPORT(_sdkmgr_error_map(code));
    for (const char* kept : kKeptKeys) {
        if (key == nullptr || std::strcmp(key, kept) != 0) continue;
        if (value == nullptr) return QVSL_REPORT(kInvalidArg);
        // Created with the first kept key; until then the member is NULL. The map is keyed by the
        // data key alone, so a kept value belongs to the set as a whole and not to the ident it
        // was given with.
        if (set->kept_data == nullptr) {
            if (const qvsl_error_code code = qvsl_stringmap_create(&set->kept_data, 16, 0))
                return QVSL_REPORT(_sdkmgr_error_map(code));
        }
        // Returns before the REQUEST is touched, so a kept key is not sent to the service. The
        // ordinal has no effect for these keys.
        return QVSL_REPORT(_sdkmgr_error_map(qvsl_stringmap_set(set->kept_data, key, value)));
    }
    return QVSL_REPORT(_sdkmgr_error_map(_sdkmgr_qvsp_request_set_data(request.get(), lookup_type, key, value, ordinal)));
}

qvsl_error_code _sdkmgr_lookup_qvsp_add_mdo(void* context, const char* ident, const char* kind, sdkmgr_mdo* mdo,
                                            uint32_t render_options) {
    sdkmgr_lookup_request_set* set = set_of(context);
    if (set == nullptr || mdo == nullptr) return QVSL_REPORT(kInvalidArg);
    // The handle must be validated before its context is read and its lock is taken below.
    if (const qvsl_error_code code = _sdkmgr_handle_validate(mdo, QVSDK_MAGIC_MDO)) return code;
    node_ref request;
    const char* lookup_type = nullptr;
    if (const qvsl_error_code code = request_of(set, ident, request, &lookup_type))
        return QVSL_REPORT(_sdkmgr_error_map(code));
    const char* object_context = nullptr;
    // Only an album object added as "ALBUM" is supported. Each pointer is tested before it is
    // compared, and a failure to read the context gives the same `kUnsupported` answer.
    if (kind == nullptr || std::strcmp(kind, "ALBUM") != 0 ||
        _sdkmgr_mdo_get_context(mdo, &object_context) != QVSL_SUCCESS || object_context == nullptr ||
        std::strcmp(object_context, "qvsdk_ctx_album") != 0)
        return QVSL_REPORT(kUnsupported);

    char* xml = nullptr;
    {
        // The object's lock covers the rendering only. The block ends it before the parsing and
        // the change to the REQUEST, which work on the rendered text, and the early return inside
        // releases it too.
        qvsl::lock_guard guard(mdo->lock);
        // The caller's word may add detail; it never takes the submit rows away.
        if (const qvsl_error_code code =
                _sdkmgr_mdo_render_context(kRenderContext, mdo, kAlbumRenderFlags | render_options, 1, &xml))
            return QVSL_REPORT(_sdkmgr_error_map(code));
    }
    qvsl_error_code code = QVSL_SUCCESS;
    // A submit needs the object again once the service has answered, so the set holds its own
    // reference until another album takes its place or the set is freed.
    if (std::strcmp(lookup_type, kAlbumSubmit) == 0) {
        // The new reference is taken before the old one is dropped. If the same object is added
        // twice while only the set holds it, the count goes 1, 2, 1; the other order would reach 0
        // and free the object before it is stored again.
        code = _sdkmgr_mdo_addref(mdo);
        if (code == QVSL_SUCCESS) {
            if (set->kept_album != nullptr) (void)_sdkmgr_mdo_release(set->kept_album);  // our reference; reported there
            set->kept_album = mdo;
        }
    }
    node_ref album;
    if (code == QVSL_SUCCESS) code = qvsl_hdo_from_xml(xml, album.out(), nullptr);
    // Freed here whether or not the parsing ran or succeeded. The `code` tests on both sides keep
    // the first error.
    qvsl_string_free(xml);
    if (code == QVSL_SUCCESS) code = qvsl_hdo_child_add(request.get(), "ALBUM", album.get(), 0);
    return QVSL_REPORT(_sdkmgr_error_map(code));
}

qvsl_error_code _sdkmgr_lookup_qvsp_set_option(void* context, const char* ident, const char* key, const char* value) {
    sdkmgr_lookup_request_set* set = set_of(context);
    if (set == nullptr || qvsl_string_is_empty(key)) return QVSL_REPORT(kInvalidArg);
    const option_row* row = option_find(key);
    if (row == nullptr) return QVSL_REPORT(kUnsupported, "Unknown lookup option %s", key);
    // These two options are handled before the request is looked up because they concern the whole
    // set, so `ident` is not read for them.
    if (row->effect == option_effect::language) return set_language(set, value);
    if (row->effect == option_effect::nocache) {
        // Switches cache writes off for every request of the set, since `writes_allowed` tests
        // this one flag.
        set->nocache = qvsl_string_to_bool(value) ? 1 : 0;
        return QVSL_SUCCESS;
    }
    node_ref request;
    if (const qvsl_error_code code = qvsl_qvsp_request_find(set->connection, ident, request.out())) return code;
    switch (row->effect) {
        case option_effect::allow_multiple:
            return add_option(request.get(), row->parameter, qvsl_string_to_bool(value) ? "Y" : "N");
        case option_effect::one:
            return add_option(request.get(), row->parameter, "1");
        case option_effect::perfect:
            // Only "true" is accepted. Another value is refused as unsupported instead of being
            // sent as an opposite setting.
            if (!qvsl_string_equal(value, "true", 1)) return QVSL_REPORT(kUnsupported);
            return add_option(request.get(), row->parameter, "1");
        case option_effect::bounded: {
            // NULL counts as 0 and so falls below the lower bound. With a maximum of 99, "99"
            // passes and "100" is refused, while "100" is still accepted for the result limit,
            // whose maximum is 100.
            const uint32_t number = value != nullptr ? qvsl_string_to_uint(value) : 0;
            if (number < 1 || number > row->maximum) return QVSL_REPORT(kInvalidArg);
            return add_option(request.get(), row->parameter, value);
        }
        case option_effect::text:
            if (value == nullptr) return QVSL_REPORT(kInvalidArg);
            return add_option(request.get(), row->parameter, value);
        case option_effect::preset:
            if (value == nullptr) return QVSL_REPORT(kInvalidArg);
            // Replaces an earlier value, so the last preset set on a request wins. This differs
            // from the OPTION children, which add up.
            return qvsl_hdo_value_add_text(request.get(), "PRESET", value, QVSL_HDO_FLAG_REPLACE, nullptr);
        case option_effect::output:
            if (value == nullptr) return QVSL_REPORT(kInvalidArg);
            return qvsl_hdo_attribute_set(request.get(), "OUTPUT", value);
        // Both were handled before the switch. Listing them keeps every enumerator covered, so a
        // compiler that warns about missing cases can point out a new effect without one.
        case option_effect::language:
        case option_effect::nocache:
            break;
    }
    return QVSL_REPORT(kUnsupported);
}

qvsl_error_code _sdkmgr_lookup_qvsp_execute(void* context) {
    sdkmgr_lookup_request_set* set = set_of(context);
    if (set == nullptr) return QVSL_REPORT(kInvalidArg);
    // Only requests added since the last successful execute make it send;
    // the answers of earlier ones stay readable meanwhile.
    if (set->unsent == 0) return QVSL_SUCCESS;
    (void)_sdkmgr_lookup_qvsp_cache_prepass(set);  // a miss only means the request is sent
    // Reached when no request is left to send after the cache was consulted. The added requests
    // are marked as dealt with, and `_sdkmgr_lookup_qvsp_get_response` takes their answers from
    // `cached_responses`.
    if (set->pending == 0) {
        set->unsent = 0;
        return QVSL_SUCCESS;
    }

    node_ref details;
    qvsl_error_code code = qvsl_hdo_create(details.out());
    if (code == QVSL_SUCCESS) code = qvsl_qvsp_execute(set->connection, details.get());
    // Remembers whether the transaction itself worked, because `code` is reused for the HELLO
    // answer. A failure after this point is a refused HELLO, not a transport error, and is
    // reported with the service's own message.
    const bool sent = code == QVSL_SUCCESS;
    if (sent) {
        node_ref hello;
        // A refused HELLO fails the whole execute even though the transaction went through. The
        // answers of single requests are not looked at here; a refusal of one of them surfaces
        // when its response is fetched.
        code = qvsl_qvsp_response_find(set->connection, kHelloIdent, hello.out());
        int32_t number = 0;
        if (code == QVSL_SUCCESS) code = qvsl_qvsp_response_status(hello.get(), &number);
        // The status step can fail only with a node in hand, and only then is there a code or
        // message to log. A missing HELLO answer just returns its error.
        if (code != QVSL_SUCCESS && hello.get() != nullptr) {
            QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_ERROR, "Hello response contains non-successful code: %d", number);
            if (const char* message = error_message(hello.get()); message != nullptr) {
                QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_ERROR, "Hello response contains message: %s", message);
                status_send_error(set->callback, set->callback_data, code, "Hello", message);
            }
        }
    } else if (set->callback != nullptr) {
        status_send_error(set->callback, set->callback_data, code, "Request", _sdkmgr_lookup_qvsp_transport_text(code));
    }
    details.reset(nullptr);
    // The answers are stored before the in-flight keys are released, so a lookup that waited for a
    // key can find its record afterwards. After a failure nothing is stored and `unsent` keeps its
    // count, so the next execute tries again.
    if (code == QVSL_SUCCESS) {
        (void)_sdkmgr_lookup_qvsp_cache_write(set);  // a failed write costs only a later transaction
        set->unsent = 0;
    }
    (void)_sdkmgr_lookup_qvsp_cache_release_inflight(set);  // waiters find the key gone either way
    return QVSL_REPORT(_sdkmgr_error_map(code));
}

qvsl_error_code _sdkmgr_lookup_qvsp_get_response(void* context, const char* ident, void** out_provider_data,
                                                 const qvsdk_mdo_provider** out_mdo_provider) {
    sdkmgr_lookup_request_set* set = set_of(context);
    if (set == nullptr || ident == nullptr || out_provider_data == nullptr || out_mdo_provider == nullptr)
        return QVSL_REPORT(kInvalidArg);
    // The type is needed twice below, for the chained check and for the response row. The output
    // pointers are set only at the very end, so every early return leaves them unchanged.
    const char* lookup_type = nullptr;
    if (qvsl_stringmap_get(set->ident_map, ident, &lookup_type) != QVSL_SUCCESS)
        return QVSL_REPORT(kIncorrectUsage, "No request with ident %s", ident);

    node_ref response;
    if (const qvsl_error_code code = response_of(set, ident, response))
        return QVSL_REPORT(_sdkmgr_error_map(code));
    int32_t number = 0;
    // Tells a refused request from a successful one. `number` receives the service's code, which
    // the chained check, `refused` and the submit case of `prepare` go on to use.
    const qvsl_error_code result = qvsl_qvsp_response_status(response.get(), &number);
    if (result != QVSL_SUCCESS) {
        // A chained request whose input had no match: no answer, silently.
        if (number == kCodeChainedInputNotFound && ends_with(lookup_type, kChainedSuffix)) return kNotFoundWarning;
        return refused(set, ident, response.get(), result, number);
    }

    // The row ties the lookup type to both its normaliser and the context its answer is wrapped
    // with. A new lookup type needs a row, or its successful answers end here with `kNoContext`.
    const response_row* row = response_row_find(lookup_type);
    if (row == nullptr) return QVSL_REPORT(kNoContext, "No response context for %s", lookup_type);
    // Runs before the wrapping because the normaliser may replace the node, and the record must be
    // built on the final one.
    if (const qvsl_error_code code = prepare(set, ident, *row, number, response))
        return QVSL_REPORT(_sdkmgr_error_map(code));
    qvsp_map_result_record* record = nullptr;
    if (const qvsl_error_code code = qvsp_map_wrap_child(&record, row->context, response.get(), nullptr, nullptr))
        return QVSL_REPORT(_sdkmgr_error_map(code));
    *out_provider_data = record;
    *out_mdo_provider = &qvsp_map_provider_table;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_lookup_qvsp_release(void* context) {
    // A NULL context is accepted and does nothing. Failures while freeing are not passed on, so
    // the result is success in every case.
    if (sdkmgr_lookup_request_set* set = set_of(context); set != nullptr) set_free(set);
    return QVSL_SUCCESS;
}
