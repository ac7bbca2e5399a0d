// Slot 0 of every interface table the library hands out.
#include "sdkmgr_intf_tables.h"

qvsl_error_code _sdkmgr_interface_free(void* table) { return qvsl_memory_free(table); }
