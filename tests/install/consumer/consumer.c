/* A program built against the installed package only. */
#include <stdio.h>
#include <string.h>

#include "qvsdk/qvsdk_sdkmanager.h"

/* Initializes the library, checks the handle's magic and the version text, and shuts down; the
   exit codes 1 to 3 tell which step failed. */
int main(void) {
    const sdkmgr_handle_block* handle = NULL;
    if (qvsdk_sdkmanager_initialize(&handle) != QVSDK_SUCCESS || handle == NULL) return 1;
    if (handle->magic != QVSDK_MAGIC_SDKMGR || strcmp(qvsdk_sdkmanager_get_version(), "1.9.3.494") != 0) return 2;
    if (qvsdk_sdkmanager_shutdown() != QVSDK_SUCCESS) return 3;
    puts("consumer: ok");
    return 0;
}
