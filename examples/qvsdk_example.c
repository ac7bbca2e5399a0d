/* An application of the SDK manager: initialize, a log file, a client with
 * options, errors read through the error exports, shutdown.
 *
 *   qvsdk_example [LOG_FILE]
 *
 * Lookups go through a lookup provider. This program also plays the part of
 * a sibling module and registers a small one of its own, which keeps the
 * client's options in memory. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qvsdk/qvsdk_sdkmanager.h"

/* ---- The sibling module's part: a lookup provider that keeps options ---- */

#define MAX_OPTIONS 16

/* Options of one client as parallel arrays: keys[i] belongs to values[i], and the slots below
   count are in use. A key has room for 63 characters and a value for 255, each plus its NUL. */
struct example_client {
    char keys[MAX_OPTIONS][64];
    char values[MAX_OPTIONS][256];
    int count;
};

static qvsl_error_code client_create(const char* id, const char* tag, const char* version, void** out_context) {
    /* calloc leaves count at 0, so the new store is empty without further setup; client_release
       frees it. */
    struct example_client* client = calloc(1, sizeof *client);
    (void)id;
    (void)tag;
    (void)version;
    if (client == NULL) return QVSDK_ERR_NO_MEMORY;
    *out_context = client;
    return QVSDK_SUCCESS;
}

static qvsl_error_code client_option_set(void* context, const char* key, const char* value) {
    struct example_client* client = context;
    int i;
    /* Stops at the slot that already holds the key, or at count when the key is new. With three
       options stored, a new key ends at i = 3 and a repeat of the second at i = 1. */
    for (i = 0; i < client->count && strcmp(client->keys[i], key) != 0; ++i) {
    }
    /* Only a new key can meet this limit: a stored key stops at an index below 16, so replacing a
       value still works when the table is full. */
    if (i == MAX_OPTIONS) return QVSDK_ERR_NO_MEMORY;
    snprintf(client->keys[i], sizeof client->keys[i], "%s", key);
    /* A null value is stored as an empty string, so the key still counts as set. */
    snprintf(client->values[i], sizeof client->values[i], "%s", value != NULL ? value : "");
    if (i == client->count) ++client->count;
    return QVSDK_SUCCESS;
}

/* Hands out a pointer into the client's own storage, not a copy: its text changes with the next
   set of the same key, and it dies with client_release. An absent key yields null together with
   QVSDK_SUCCESS, so the value itself has to be tested, not just the code. */
static qvsl_error_code client_option_get(void* context, const char* key, const char** out_value) {
    struct example_client* client = context;
    int i;
    *out_value = NULL;
    for (i = 0; i < client->count; ++i) {
        if (strcmp(client->keys[i], key) == 0) *out_value = client->values[i];
    }
    return QVSDK_SUCCESS;
}

static qvsl_error_code client_release(void* context) {
    free(context);
    return QVSDK_SUCCESS;
}

static void register_provider(const sdkmgr_handle_block* handle) {
    sdkmgr_lookup_provider provider;
    /* Zeroing first leaves the members not assigned below null rather than indeterminate. */
    memset(&provider, 0, sizeof provider);
    provider.client_create = client_create;
    provider.client_option_set = client_option_set;
    provider.client_option_get = client_option_get;
    provider.client_release = client_release;
    handle->set_interface(QVSDK_INTERFACE_LOOKUP_PROVIDER, &provider); /* the registry keeps a copy */
}

/* ---- The application's part ---------------------------------------------- */

static int failed(const char* what, qvsl_error_code code, const void* handle) {
    /* Without a handle there is no object to ask, so just the code and its text are printed. */
    const sdkmgr_error_record* record = handle != NULL ? qvsdk_sdkmanager_error_extended_info(handle) : NULL;
    fprintf(stderr, "%s failed: 0x%08X %s\n", what, (unsigned)code, qvsdk_sdkmanager_error_string(code));
    if (record != NULL && record->extended_text != NULL) fprintf(stderr, "  detail: %s\n", record->extended_text);
    return 1;
}

int main(int argc, char** argv) {
    const char* log_file = argc > 1 ? argv[1] : "qvsdk_example.log";
    const sdkmgr_handle_block* handle = NULL;
    sdkmgr_client* client = NULL;
    const sdkmgr_error_record* record;
    const char* value = NULL;
    qvsl_error_code code;
    int status = 0;

    printf("qvsdk_sdkmanager %s, built %s\n", qvsdk_sdkmanager_get_version(), qvsdk_sdkmanager_get_build_date());
    code = qvsdk_sdkmanager_initialize(&handle);
    if (code != QVSDK_SUCCESS) return failed("initialize", code, NULL);

    code = qvsdk_sdkmanager_logging_enable(log_file, QVSDK_LOG_PACKAGE_ALL,
                                           QVSDK_LOG_LEVEL_ERROR | QVSDK_LOG_LEVEL_WARNING | QVSDK_LOG_LEVEL_INFO |
                                               QVSDK_LOG_LEVEL_INTERNAL,
                                           QVSDK_LOG_OPTION_TIMESTAMP | QVSDK_LOG_OPTION_LEVEL | QVSDK_LOG_OPTION_PACKAGE |
                                               QVSDK_LOG_OPTION_CRLF,
                                           0, 0);
    /* Logging is optional here: a failure marks the exit status and the run goes on. */
    if (code != QVSDK_SUCCESS) status = failed("logging_enable", code, NULL);
    /* Done before client_create below, so that the provider is in place when the client needs its
       option store. */
    register_provider(handle);

    /* A global option reaches every client created afterwards. */
    code = qvsdk_sdkmanager_client_option_set(NULL, QVSDK_OPTION_NETWORK_TIMEOUT, "30000");
    if (code != QVSDK_SUCCESS) status = failed("global option_set", code, NULL);

    code = qvsdk_sdkmanager_client_create("1234567", "0123456789ABCDEF", "example 1.0", &client);
    if (code != QVSDK_SUCCESS) {
        status = failed("client_create", code, NULL);
    } else {
        code = qvsdk_sdkmanager_client_option_set(client, QVSDK_OPTION_PROXY_HOST, "proxy.example:3128");
        if (code != QVSDK_SUCCESS) status = failed("option_set", code, client);
        /* The timeout was set without naming a client, so reading it through this one shows
           whether the global option reached it. */
        code = qvsdk_sdkmanager_client_option_get(client, QVSDK_OPTION_NETWORK_TIMEOUT, &value);
        if (code != QVSDK_SUCCESS) status = failed("option_get", code, client);
        printf("%s = %s\n", QVSDK_OPTION_NETWORK_TIMEOUT, value != NULL ? value : "(none)");
        code = qvsdk_sdkmanager_client_option_get(client, QVSDK_OPTION_PROXY_HOST, &value);
        if (code != QVSDK_SUCCESS) status = failed("option_get", code, client);
        printf("%s = %s\n", QVSDK_OPTION_PROXY_HOST, value != NULL ? value : "(none)");

        /* An unknown key: the error is recorded on the client. */
        code = qvsdk_sdkmanager_client_option_set(client, "no_such_option", "1");
        record = qvsdk_sdkmanager_error_extended_info(client);
        printf("unknown option: 0x%08X (%s); recorded 0x%08X\n", (unsigned)code, qvsdk_sdkmanager_error_string(code),
               record != NULL ? (unsigned)record->code : 0u);
        /* This call is meant to be refused: any other code, success included, makes the example
           end with status 1. */
        if (code != QVSDK_ERR_INVALID_ARG) status = 1;

        qvsdk_sdkmanager_logging_write(__LINE__, "qvsdk_example", QVSDK_LOG_PACKAGE_SDKMGR, QVSDK_LOG_LEVEL_INFO,
                                       "example client ready");
        code = qvsdk_sdkmanager_client_release(client);
        if (code != QVSDK_SUCCESS) status = failed("client_release", code, NULL);
    }

    code = qvsdk_sdkmanager_shutdown();
    if (code != QVSDK_SUCCESS) status = failed("shutdown", code, NULL);
    printf("log written to %s\n", log_file);
    return status;
}
