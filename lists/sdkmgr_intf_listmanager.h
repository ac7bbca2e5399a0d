// _qvsdk_listmanager_interface (module sdkmgr_intf_lists): the lists for
// sibling modules, and the lists-access table through which the response
// map's list-backed values read cached lists.
#ifndef SDKMGR_INTF_LISTMANAGER_H
#define SDKMGR_INTF_LISTMANAGER_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

// A fresh copy of the 12-slot table, freed through slot 0.
QVSL_MUST_USE qvsl_error_code _sdkmgr_listmanager_interface_get(void** out_table);

// Installs (and removes) the lists-access table of the response map.
void _sdkmgr_list_values_connect(void);
void _sdkmgr_list_values_disconnect(void);

QVSDK_EXTERN_C_END

#endif
