#include "qvsl_log.h"

// Zero until the logging package fills them: no code runs at load.
constinit uint32_t qvsl_log_package_flags[QVSL_LOG_PACKAGE_COUNT] = {};
constinit qvsl_log_hook_fn qvsl_log_hook = nullptr;
constinit qvsl_error_hook_fn qvsl_error_hook = nullptr;
