// The expected digest of the environment key, a build setting. Alone in its
// module so that a test program can link its own in its place.
#include "sdkmgr_front.h"
#include "sdkmgr_settings.h"

const char* _sdkmgr_env_expected_digest(void) { return QVSDK_ENVIRONMENT_KEY_DIGEST; }
