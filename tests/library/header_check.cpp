// The public header compiles on its own as C++, pedantic, without warnings.
#include "qvsdk/qvsdk_sdkmanager.h"

const char* qvsdk_header_check_cpp() { return QVSDK_INTERFACE_CLIENTUSER; }
