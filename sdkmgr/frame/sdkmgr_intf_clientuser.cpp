// _qvsdk_clientuser_interface: references on clients and users, and their
// fields, for sibling modules.
#include "sdkmgr_intf_clientuser.h"

#include "qvsl_report.h"
#include "sdkmgr_api_client.h"
#include "sdkmgr_api_user.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_intf_tables.h"

namespace {

// Wraps the reference counting and field getters of clients and users in a constant table, which
// sibling modules fetch through _sdkmgr_clientuser_interface_get. Each wrapper settles a null
// handle first, then has the registry check that the address is registered with the right magic,
// and only then calls the function that works on the object. The wrappers keep no state of their
// own.
constexpr char kModule[] = "sdkmgr_intf_clientuser";

using namespace sdkmgr;

qvsl_error_code client_addref(sdkmgr_client* client) {
    if (client == nullptr) return QVSL_REPORT(kInvalidArg);
    // Validation has already reported its failure, so the code goes back as it is. A registered
    // user passed here fails on the magic, with kWrongHandle.
    if (const qvsl_error_code code = _sdkmgr_handle_validate(client, QVSDK_MAGIC_CLIENT)) return code;
    return _sdkmgr_client_addref(client);
}

qvsl_error_code client_release(sdkmgr_client* client) {
    if (client == nullptr) return QVSL_SUCCESS;
    if (const qvsl_error_code code = _sdkmgr_handle_validate(client, QVSDK_MAGIC_CLIENT)) return code;
    return _sdkmgr_client_release_ref(client);
}

qvsl_error_code client_get_info(sdkmgr_client* client, const char** out_id, const char** out_tag,
                                const char** out_app_version) {
    // Success for a null client leaves the three outputs unwritten, so callers need to set them
    // beforehand.
    if (client == nullptr) return QVSL_SUCCESS;
    if (const qvsl_error_code code = _sdkmgr_handle_validate(client, QVSDK_MAGIC_CLIENT)) return code;
    return _sdkmgr_client_fields_get(client, out_id, out_tag, out_app_version);
}

qvsl_error_code user_addref(sdkmgr_user* user) {
    if (user == nullptr) return QVSL_REPORT(kInvalidArg);
    if (const qvsl_error_code code = _sdkmgr_handle_validate(user, QVSDK_MAGIC_USER)) return code;
    return _sdkmgr_user_addref(user);
}

qvsl_error_code user_release(sdkmgr_user* user) {
    if (user == nullptr) return QVSL_SUCCESS;
    if (const qvsl_error_code code = _sdkmgr_handle_validate(user, QVSDK_MAGIC_USER)) return code;
    return _sdkmgr_user_release_ref(user);
}

qvsl_error_code user_get_field(sdkmgr_user* user, uint32_t field, const char** out_text) {
    if (user == nullptr) return QVSL_SUCCESS;
    if (const qvsl_error_code code = _sdkmgr_handle_validate(user, QVSDK_MAGIC_USER)) return code;
    return QVSL_REPORT(_sdkmgr_user_field_get(user, field, out_text));
}

// Filled by position: client_addref and client_release have the same type, so swapping them would
// still compile.
constexpr sdkmgr_clientuser_interface kTable = {
    _sdkmgr_interface_free, client_addref, client_release, client_get_info, user_addref, user_release, user_get_field,
};

}  // namespace

qvsl_error_code _sdkmgr_clientuser_interface_get(void** out_table) {
    return hand_out(kTable, out_table, __LINE__, kModule);
}
