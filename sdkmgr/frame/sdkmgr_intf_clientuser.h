// _qvsdk_clientuser_interface: references on clients and users, and their
// fields, for sibling modules.
#ifndef SDKMGR_INTF_CLIENTUSER_H
#define SDKMGR_INTF_CLIENTUSER_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

QVSL_MUST_USE qvsl_error_code _sdkmgr_clientuser_interface_get(void** out_table);

QVSDK_EXTERN_C_END

#endif
