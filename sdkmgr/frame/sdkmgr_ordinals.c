/* The exports by ordinal. ELF has no ordinals, so each is also exported under
 * its own name; this table keeps lookup by number possible: index n holds the
 * address of ordinal n. Written in C so that it is plain data: C has no
 * dynamic initialization. Rows are only appended, as in the table of exports. */
#include "qvsdk/qvsdk_sdkmanager.h"

QVSDK_API void* const qvsdk_sdkmanager_ordinals[] = {
    0,
    (void*)qvsl_memory_initialize, /* 1 */
    (void*)qvsl_memory_shutdown,   /* 2 */
    (void*)qvsl_memory_free,       /* 3 */
    (void*)qvsl_memory_alloc,      /* 4 */
    (void*)qvsl_memory_realloc,    /* 5 */
    (void*)qvsl_memory_memcpy,     /* 6 */
    (void*)qvsl_memory_memmove,    /* 7 */
    (void*)qvsl_memory_memset,     /* 8 */
    (void*)qvsl_memory_memcmp,     /* 9 */
    (void*)qvsl_log_package_flags, /* 10: the package flag table */
    (void*)&qvsl_log_hook,         /* 11: the log-write hook */
    (void*)&qvsl_error_hook,       /* 12: the error hook */
    (void*)_sdkmgr_export_provider_register,     /* 13: set a provider by name */
    (void*)_sdkmgr_export_storage_interface_get, /* 14: the storage interface by name */
};
