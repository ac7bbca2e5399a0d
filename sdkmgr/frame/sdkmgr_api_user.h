// Users: the user object's references and fields.
#ifndef SDKMGR_API_USER_H
#define SDKMGR_API_USER_H

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_types.h"

// Declares the reference counting, field reading and destruction of users; holders pair each
// addref with a release, and the last release destroys the user.
QVSDK_EXTERN_C_BEGIN

QVSL_MUST_USE qvsl_error_code _sdkmgr_user_addref(sdkmgr_user* user);
QVSL_MUST_USE qvsl_error_code _sdkmgr_user_release_ref(sdkmgr_user* user);
QVSL_MUST_USE qvsl_error_code _sdkmgr_user_field_get(sdkmgr_user* user, uint32_t field, const char** out_text);
void _sdkmgr_user_destroy(sdkmgr_user* user);

QVSDK_EXTERN_C_END

#endif
