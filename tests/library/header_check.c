/* The public header compiles on its own as C99, pedantic, without warnings. */
#include "qvsdk/qvsdk_sdkmanager.h"

const char* qvsdk_header_check_c(void) { return QVSDK_INTERFACE_CLIENTUSER; }
