// The front door (qvsdk_sdkmanager.cpp), above every subsystem: the first
// start and the teardown over the one table of the library's parts, the
// environment settings and the SDK manager handle.
#ifndef SDKMGR_FRONT_H
#define SDKMGR_FRONT_H

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

QVSL_MUST_USE qvsl_error_code _sdkmgr_first_init(void);
QVSL_MUST_USE qvsl_error_code _sdkmgr_teardown(uint8_t full);
QVSL_MUST_USE qvsl_error_code _sdkmgr_reference_release(uint8_t full);
uint8_t _sdkmgr_env_logging_init(void);
void _sdkmgr_env_options_apply(void);
// The expected digest of QVSDK_ENVIRONMENT_KEY: 32 hex digits, or "" when
// no key unlocks the diagnostic settings (sdkmgr_env_key.cpp, which a test
// program may replace by its own).
const char* _sdkmgr_env_expected_digest(void);
// The handle block that initialize hands out.
const sdkmgr_handle_block* _sdkmgr_handle_block(void);

QVSDK_EXTERN_C_END

#endif
