// The built-in lookup provider's table, its first-use set-up and shutdown,
// and its client and user slots. Users register with the service through a
// protocol connection of their own; their data is a USER tree that
// serializes to the portable serialized-text format.
#include "sdkmgr_impl_qvsp_provider.h"

#include <cstring>

#include "qvsl_hdo_qpath.h"
#include "qvsl_log_line.h"
#include "qvsl_md5.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsp_map_common.h"
#include "qvsp_mime.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_impl_qvsp_map.h"
#include "sdkmgr_impl_qvsp_requests.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_tables.h"
#include "sdkmgr_runtime.h"
#include "sdkmgr_serial.h"

namespace {

constexpr char kModule[] = "sdkmgr_impl_qvsp_provider";

using namespace sdkmgr;
using qvsp::map::node_ref;

// The entries are positional and must follow the member order of sdkmgr_lookup_provider. Some
// slots share a signature, such as the client and user release functions, so swapping those two
// would still compile and then free one kind of context as the other.
constexpr sdkmgr_lookup_provider kTable = {
    nullptr,  // put in by hand_out
    _sdkmgr_lookup_qvsp_client_create,
    _sdkmgr_lookup_qvsp_client_option_set,
    _sdkmgr_lookup_qvsp_client_option_get,
    _sdkmgr_lookup_qvsp_client_release,
    _sdkmgr_lookup_qvsp_user_register,
    _sdkmgr_lookup_qvsp_user_serialize,
    _sdkmgr_lookup_qvsp_user_create,
    _sdkmgr_lookup_qvsp_user_get_field,
    _sdkmgr_lookup_qvsp_user_release,
    _sdkmgr_lookup_qvsp_create,
    _sdkmgr_lookup_qvsp_add_request,
    _sdkmgr_lookup_qvsp_set_data,
    _sdkmgr_lookup_qvsp_add_mdo,
    _sdkmgr_lookup_qvsp_set_option,
    _sdkmgr_lookup_qvsp_execute,
    _sdkmgr_lookup_qvsp_get_response,
    _sdkmgr_lookup_qvsp_release,
};

// The SDK's client option keys and the query-protocol names they are kept
// under (compared exactly).
struct option_row {
    // The spelling the application uses. It is an option key in kOptionRows but an option value in
    // kCryptRows, and upper and lower case differ in both.
    const char* sdk_key;
    const char* stored_under;
};
// Setting and getting both translate through these rows, so a value set under an SDK key is found
// again under the same key. The stored names matter because user registration hands the whole map
// to qvsl_qvsp_create. The first two options keep their SDK name; a key without a row is never
// stored.
constexpr option_row kOptionRows[] = {
    {QVSDK_OPTION_LOCATION_ID, QVSDK_OPTION_LOCATION_ID},
    {QVSDK_OPTION_CACHE_EXPIRATION, QVSDK_OPTION_CACHE_EXPIRATION},
    {QVSDK_OPTION_PROXY_HOST, QVSP_OPTION_PROXY_HOST},
    {QVSDK_OPTION_PROXY_USERNAME, QVSP_OPTION_PROXY_USER},
    {QVSDK_OPTION_PROXY_PASSWORD, QVSP_OPTION_PROXY_PASS},
    {QVSDK_OPTION_NETWORK_TIMEOUT, QVSP_OPTION_TIMEOUT},
    {QVSDK_OPTION_NETWORK_LOADBALANCE, QVSP_NETWORK_LOADBALANCE},
    {QVSDK_OPTION_MAX_REDIRECTS, QVSP_OPTION_MAX_REDIRECTS},
    {QVSDK_OPTION_MAX_RETRIES, QVSP_OPTION_MAX_RETRIES},
    {"qvsdk_crypt_type", QVSP_OPTION_CRYPT_TYPE},
    {QVSDK_OPTION_SERVICE_URL, QVSP_OPTION_OVERRIDE_URL},
    {QVSDK_OPTION_CHUNK_SIZE, QVSP_OPTION_CHUNK_SIZE},
    {"qvsdk_debug_lookup_dir", QVSP_OPTION_TRANSACTION_LOG_DIR},
};

// These rows translate the value of the crypt type option, not a key, and only on the way in.
// Reading the option back yields the stored name: after setting "qvsdk_crypt_4v2", the getter
// finds QVSP_OPTION_CRYPT_4V2.
constexpr option_row kCryptRows[] = {
    {"qvsdk_crypt_3v1", QVSP_OPTION_CRYPT_3V1}, {"qvsdk_crypt_4v1", QVSP_OPTION_CRYPT_4V1},
    {"qvsdk_crypt_4v2", QVSP_OPTION_CRYPT_4V2}, {"qvsdk_crypt_4v3", QVSP_OPTION_CRYPT_4V3},
    {"qvsdk_crypt_4v4", QVSP_OPTION_CRYPT_4V4},
};

// The array length is deduced from the argument, so a row added to either table is searched
// without further change. The result points into a table of static lifetime and needs no freeing;
// null means no row has the key.
template <size_t N>
const option_row* find_row(const option_row (&rows)[N], const char* key) {
    // strcmp must not see a null pointer, and one can come from a caller's option key or from a
    // null crypt type value.
    if (key == nullptr) return nullptr;
    for (const option_row& row : rows) {
        if (std::strcmp(row.sdk_key, key) == 0) return &row;
    }
    return nullptr;
}

struct transport_text_row {
    // Only the code part of an error, without its package. The same low code therefore selects the
    // same text whichever package raised it.
    uint32_t low;
    const char* text;
};
constexpr char kUnusualResponse[] =
    "The client received an unusual response from the Server - often this indicates there is something keeping the "
    "SDK from reaching Quorvane's servers - like proxy or firewall settings.";
constexpr transport_text_row kTransportTexts[] = {
    {0x81,
     "The Quorvane Service hostname could not be connected to or is invalid. If the application is providing the "
     "Quorvane Service hostname, ensure it is correct."},
    {0x84,
     "The client timed out waiting for a response from the Server - often this indicates there is something "
     "keeping the SDK from reaching Quorvane's servers - like proxy or firewall settings."},
    {0x89, kUnusualResponse},
    {0xC1, kUnusualResponse},
    {0x120, kUnusualResponse},
    {0x121, kUnusualResponse},
};

// The flag is set on failure and never cleared, so a caller can make several copies in a row and
// test once. A null text is not a failure: it gives a null copy and leaves the flag alone.
char* copy_text(const char* text, bool& failed) {
    if (text == nullptr) return nullptr;
    char* copy = qvsl_string_dup(text);
    if (copy == nullptr) failed = true;
    return copy;
}

// A null text is added as an empty one, so the value is present in the tree either way. A client
// created without a tag still sends an IDENT_TAG, with nothing in it.
qvsl_error_code add_text(hdo_node* node, const char* name, const char* text) {
    return qvsl_hdo_value_add_text(node, name, text != nullptr ? text : "", 0, nullptr);
}

// A new user context over the tree (which gains a reference).
qvsl_error_code user_new(hdo_node* tree, void** out_user) {
    auto* user = static_cast<sdkmgr_qvsp_user*>(qvsl_memory_alloc(sizeof(sdkmgr_qvsp_user)));
    if (user == nullptr) return QVSL_REPORT(kNoMemory);
    // The callers hold the tree in a node_ref that gives up its reference when they return.
    // Without a reference of its own the context would be left pointing at a released tree.
    if (const qvsl_error_code code = qvsl_hdo_addref(tree)) {
        qvsl_memory_free(user);
        return QVSL_REPORT(_sdkmgr_error_map(code));
    }
    user->tree = tree;
    *out_user = user;
    return QVSL_SUCCESS;
}

// The REGISTER request of a client: CMD and OUTPUT, and the client's
// identity under CLIENT.
qvsl_error_code register_request(const sdkmgr_qvsp_client* client, node_ref& out) {
    // The code is passed on unmapped here and below; user_register translates it once for the SDK
    // caller.
    if (const qvsl_error_code code = _sdkmgr_qvsp_request_create("REGISTER", "", "", "USER_ID", out.out()))
        return code;
    node_ref identity;
    qvsl_error_code code = qvsl_hdo_create(identity.out());
    // Each step runs only while the code is still success, so the first failure skips the rest and
    // is the one returned.
    if (code == QVSL_SUCCESS) code = add_text(identity.get(), "IDENT", client->client_id);
    if (code == QVSL_SUCCESS) code = add_text(identity.get(), "IDENT_TAG", client->client_id_tag);
    if (code == QVSL_SUCCESS) code = add_text(identity.get(), "APP_VER", client->app_version);
    if (code == QVSL_SUCCESS) code = qvsl_hdo_child_add(out.get(), "CLIENT", identity.get(), 0);
    return code;
}

// Reads the service's answer to a REGISTER into a user context; a refusal is
// logged and recorded on the client handle with the service's message.
qvsl_error_code register_answer(hdo_node* response, void** out_user, sdkmgr_client* client_handle,
                                bool& recorded) {
    int32_t number = 0;
    const qvsl_error_code status = qvsl_qvsp_response_status(response, &number);
    if (status == QVSL_SUCCESS) {
        node_ref user;
        // Even a mere warning is turned into the kNotFound error here, because an accepted
        // registration without a USER leaves nothing to build a context from. Real errors keep
        // their own mapped code.
        if (const qvsl_error_code code = qvsl_hdo_child_get(response, "USER", 0, user.out()); code != QVSL_SUCCESS)
            return QVSL_REPORT(QVSL_IS_ERROR(code) ? _sdkmgr_error_map(code) : kNotFound,
                               "User registration response holds no USER");
        // The user's own tree, apart from the response's.
        node_ref tree;
        if (const qvsl_error_code code = qvsl_hdo_clone(user.get(), tree.out(), 1))
            return QVSL_REPORT(_sdkmgr_error_map(code));
        return user_new(tree.get(), out_user);
    }
    QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_ERROR, "User registration response contains non-successful code: %d",
             number);
    const char* message = nullptr;
    if (qvsl_hdo_qpath_get_text(response, "ERROR/$MESSAGE", nullptr, 0, &message) == QVSL_SUCCESS &&
        message != nullptr) {
        QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_ERROR, "User registration response contains message: %s", message);
        if (client_handle != nullptr) {
            (void)_sdkmgr_error_set(client_handle, _sdkmgr_error_map(status), "%s", message);  // the setter reports its own failure
            // Tells user_register that the handle already carries the service's message, so that
            // it does not replace it with a general transport text.
            recorded = true;
        }
    }
    // The refusal itself is still the result, whether or not a message was found, and out_user
    // stays as the caller left it.
    return status;
}

}  // namespace

// Can be called repeatedly. Each call takes the global lock, makes sure the request maps exist and
// tries to open the cache if it is closed, then hands out the table once the lock is released. A
// cache that fails to open does not fail the call.
qvsl_error_code _sdkmgr_lookup_qvsp_provider_create(void** out_table) {
    if (out_table == nullptr) return QVSL_REPORT(kInvalidArg);
    {
        qvsl::lock_guard guard(_sdkmgr_global_lock());
        // The lock could not be entered, so nothing behind it may be touched; the caller sees this
        // as the library not being initialised.
        if (!guard.entered()) return QVSL_REPORT(kNotInitialized);
        qvsp_map_build_once();  // re-enters the lock; builds once per library life
        if (_sdkmgr_lookup_qvsp_cache_is_open() == 0) {
            // Without a storage provider the cache stays closed and lookups
            // go to the service; one registered later (or again, after a
            // sibling cleared it, which closes the cache) is taken up here.
            (void)_sdkmgr_lookup_qvsp_cache_init();  // a failure is reported inside; lookups then go uncached
        }
    }
    return hand_out(kTable, out_table, __LINE__, kModule);
}

qvsl_error_code _sdkmgr_lookup_qvsp_shutdown(void) {
    _sdkmgr_lookup_qvsp_map_shutdown();
    (void)_sdkmgr_lookup_qvsp_cache_shutdown();  // at teardown: nothing to act on
    return QVSL_SUCCESS;
}

// Returns an empty text, not null, for a code without a row, so the result can go straight to a
// "%s" format. A code whose low part is 0x84 gives the timeout text; 0x85 has no row and gives "".
const char* _sdkmgr_lookup_qvsp_transport_text(qvsl_error_code code) {
    for (const transport_text_row& row : kTransportTexts) {
        if (row.low == QVSL_CODE_PART(code)) return row.text;
    }
    return "";
}

qvsl_error_code _sdkmgr_lookup_qvsp_client_create(const char* client_id, const char* client_tag,
                                                  const char* app_version, void** out_client) {
    if (out_client == nullptr) return QVSL_REPORT(kInvalidArg);
    auto* client = static_cast<sdkmgr_qvsp_client*>(qvsl_memory_alloc(sizeof(sdkmgr_qvsp_client)));
    if (client == nullptr) return QVSL_REPORT(kNoMemory);
    // Zeroing comes before the copies because a failed copy leads to the release function, which
    // reads every field. A null options field also marks that no option map has been made yet.
    std::memset(client, 0, sizeof *client);
    bool failed = false;
    client->client_id = copy_text(client_id, failed);
    client->client_id_tag = copy_text(client_tag, failed);
    client->app_version = copy_text(app_version, failed);
    if (failed) {
        (void)_sdkmgr_lookup_qvsp_client_release(client);  // frees what was copied
        return QVSL_REPORT(kNoMemory);
    }
    *out_client = client;
    return QVSL_SUCCESS;
}

// The option map is created on the first call, even if the key then proves unknown. An unknown key
// is ignored and reported as success, so callers can offer every option without sorting them
// first.
qvsl_error_code _sdkmgr_lookup_qvsp_client_option_set(void* context, const char* key, const char* value) {
    auto* client = static_cast<sdkmgr_qvsp_client*>(context);
    if (client == nullptr) return QVSL_REPORT(kInvalidArg);
    if (client->options == nullptr) {
        if (const qvsl_error_code code = qvsl_stringmap_create(&client->options, 16, 0))
            return QVSL_REPORT(_sdkmgr_error_map(code));
    }
    const option_row* row = find_row(kOptionRows, key);
    if (row == nullptr) return QVSL_SUCCESS;  // not ours to keep
    if (std::strcmp(row->stored_under, QVSP_OPTION_CRYPT_TYPE) == 0) {
        // A crypt type without a row is stored exactly as given.
        if (const option_row* crypt = find_row(kCryptRows, value)) value = crypt->stored_under;
    }
    return QVSL_REPORT(_sdkmgr_error_map(qvsl_stringmap_set(client->options, row->stored_under, value)));
}

// The outcome depends on what was set before: with no map yet the answer is kNotFoundWarning,
// while an unknown key on an existing map gives success. In both cases out_value is not written,
// so the caller should initialise it.
qvsl_error_code _sdkmgr_lookup_qvsp_client_option_get(void* context, const char* key, const char** out_value) {
    auto* client = static_cast<sdkmgr_qvsp_client*>(context);
    if (client == nullptr || out_value == nullptr) return QVSL_REPORT(kInvalidArg);
    if (client->options == nullptr) return kNotFoundWarning;
    const option_row* row = find_row(kOptionRows, key);
    if (row == nullptr) return QVSL_SUCCESS;
    return QVSL_REPORT(_sdkmgr_error_map(qvsl_stringmap_get(client->options, row->stored_under, out_value)));
}

// Also the clean-up path of a half-built client, so the text fields and the option map may be null
// here. A null context counts as already released.
qvsl_error_code _sdkmgr_lookup_qvsp_client_release(void* context) {
    auto* client = static_cast<sdkmgr_qvsp_client*>(context);
    if (client == nullptr) return QVSL_SUCCESS;
    qvsl_string_free(client->client_id);
    qvsl_string_free(client->client_id_tag);
    qvsl_string_free(client->app_version);
    (void)qvsl_stringmap_delete(client->options);  // our own map: nothing to act on
    qvsl_memory_free(client);
    return QVSL_SUCCESS;
}

// Runs one complete exchange on a temporary connection: build the request, add it, execute, fetch
// the answer by the same request node and turn it into a user. The steps from the connection on
// fall through on failure, so that the connection is released at a single place. The unnamed
// parameter is not used.
qvsl_error_code _sdkmgr_lookup_qvsp_user_register(void* context, uint32_t, void** out_user,
                                                  sdkmgr_client* client_handle) {
    auto* client = static_cast<sdkmgr_qvsp_client*>(context);
    if (client == nullptr || out_user == nullptr) return QVSL_REPORT(kInvalidArg);
    node_ref request;
    qvsl_error_code code = register_request(client, request);
    if (code != QVSL_SUCCESS) return QVSL_REPORT(_sdkmgr_error_map(code));

    qvsl_qvsp_connection* connection = nullptr;
    // The options are null if the client never had one set.
    code = qvsl_qvsp_create(&connection, client->client_id, nullptr, nullptr, client->options);
    node_ref details, response;
    bool recorded = false;
    if (code == QVSL_SUCCESS) code = qvsl_qvsp_request_add(connection, request.get(), "mgr", 0);
    if (code == QVSL_SUCCESS) code = qvsl_hdo_create(details.out());
    if (code == QVSL_SUCCESS) code = qvsl_qvsp_execute(connection, details.get());
    if (code == QVSL_SUCCESS) code = qvsl_qvsp_response_get(connection, request.get(), response.out());
    if (code == QVSL_SUCCESS) code = register_answer(response.get(), out_user, client_handle, recorded);
    // Covers failures for which no service message was recorded. Codes without a transport text
    // still set the mapped error, with an empty message.
    if (code != QVSL_SUCCESS && !recorded && client_handle != nullptr) {
        const char* text = _sdkmgr_lookup_qvsp_transport_text(code);
        (void)_sdkmgr_error_set(client_handle, _sdkmgr_error_map(code), "%s", text);  // reports itself; result stands
    }
    // The new user survives this because register_answer cloned its tree out of the response.
    if (connection != nullptr) (void)qvsl_qvsp_release(connection);  // ours; the registration's result stands
    return QVSL_REPORT(_sdkmgr_error_map(code));
}

// The tree becomes XML with USER as its root name, and that XML is then encoded. user_create
// reverses both steps and checks for the same root name, so the two must change together.
qvsl_error_code _sdkmgr_lookup_qvsp_user_serialize(void* context, char** out_text) {
    auto* user = static_cast<sdkmgr_qvsp_user*>(context);
    if (user == nullptr || out_text == nullptr) return QVSL_REPORT(kInvalidArg);
    char* xml = nullptr;
    qvsl_error_code code = qvsl_hdo_to_xml(user->tree, "USER", 0, 0, &xml);
    if (code == QVSL_SUCCESS) code = _sdkmgr_serial_encode(xml, out_text);
    if (xml != nullptr) (void)qvsl_hdo_free_text(xml);  // our own text
    return QVSL_REPORT(_sdkmgr_error_map(code));
}

// The second argument decides how the first is read. With an id_tag, the text is the user's
// identity and a tree of just IDENT and IDENT_TAG is built; without one, the text is the
// serialized form made by user_serialize.
qvsl_error_code _sdkmgr_lookup_qvsp_user_create(const char* text, const char* id_tag, void** out_user) {
    if (out_user == nullptr || text == nullptr) return QVSL_REPORT(kInvalidArg);
    node_ref tree;
    if (id_tag != nullptr) {
        // The tag must be an MD5 in hex and the identity must not be empty; either fault is
        // refused before a tree is made.
        if (!qvsl_md5_is_hex(id_tag) || text[0] == '\0') return QVSL_REPORT(kInvalidArg);
        qvsl_error_code code = qvsl_hdo_create(tree.out());
        if (code == QVSL_SUCCESS) code = add_text(tree.get(), "IDENT", text);
        if (code == QVSL_SUCCESS) code = add_text(tree.get(), "IDENT_TAG", id_tag);
        if (code != QVSL_SUCCESS) return QVSL_REPORT(_sdkmgr_error_map(code));
        return user_new(tree.get(), out_user);
    }
    char* xml = nullptr;
    if (const qvsl_error_code code = _sdkmgr_serial_decode(text, &xml)) return QVSL_REPORT(_sdkmgr_error_map(code));
    char* root = nullptr;
    qvsl_error_code code = qvsl_hdo_from_xml(xml, tree.out(), &root);
    // Freed before the result is looked at, so the failing path needs no clean-up of its own.
    qvsl_string_free(xml);
    // Well-formed XML with another root is not a user. The name is compared without regard to
    // case.
    if (code == QVSL_SUCCESS && !qvsl_string_equal(root, "USER", 1)) code = kInvalidArg;
    if (root != nullptr) (void)qvsl_hdo_free_text(root);  // our own text
    if (code != QVSL_SUCCESS) return QVSL_REPORT(_sdkmgr_error_map(code));
    return user_new(tree.get(), out_user);
}

// Field 0 is the identity and field 1 its tag. An unknown field or a missing value still returns
// success and leaves out_text untouched, so a caller detects absence only by setting it to null
// beforehand.
qvsl_error_code _sdkmgr_lookup_qvsp_user_get_field(void* context, uint32_t field, const char** out_text) {
    auto* user = static_cast<sdkmgr_qvsp_user*>(context);
    if (user == nullptr || out_text == nullptr) return QVSL_REPORT(kInvalidArg);
    const char* path = field == 0 ? "$IDENT" : field == 1 ? "$IDENT_TAG" : nullptr;
    const char* text = nullptr;
    if (path != nullptr && qvsl_hdo_qpath_get_text(user->tree, path, nullptr, 0, &text) == QVSL_SUCCESS &&
        text != nullptr)
        *out_text = text;
    return QVSL_SUCCESS;
}

// Gives back the reference taken in user_new, which must happen before the block holding the tree
// pointer is freed. A null context is accepted and does nothing.
qvsl_error_code _sdkmgr_lookup_qvsp_user_release(void* context) {
    auto* user = static_cast<sdkmgr_qvsp_user*>(context);
    if (user == nullptr) return QVSL_SUCCESS;
    (void)qvsl_hdo_release(user->tree);  // our own reference
    qvsl_memory_free(user);
    return QVSL_SUCCESS;
}
