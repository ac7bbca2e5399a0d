// The client and user objects, for the frame modules that work on them.
#ifndef SDKMGR_CLIENT_H
#define SDKMGR_CLIENT_H

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_stringmap.h"
#include "qvsl_thread.h"

struct sdkmgr_client {
    uint32_t magic;  // QVSDK_MAGIC_CLIENT
    qvsl_thread_critsec* lock;
    uint32_t references;  // under the lock
    char* client_id;
    char* client_tag;
    char* app_version;
    qvsl_stringmap* options;  // NULL until the first option
    void* provider_context;   // the lookup provider's client
    sdkmgr_lookup_provider* provider;  // the client's own copy of the provider table
};

struct sdkmgr_user {
    uint32_t magic;  // QVSDK_MAGIC_USER
    qvsl_thread_critsec* lock;
    uint32_t references;  // under the lock
    void* provider_context;            // the lookup provider's user
    sdkmgr_lookup_provider* provider;  // the user's own copy of the provider table
};

#endif
