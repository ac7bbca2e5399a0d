/* What an application does with the SDK manager: initialize, create a client,
 * register a user with the service, look an album up by its TOC and search
 * albums by text, then read the answers as result objects and print them as
 * XML, and retrieve the genre list and print its tree. Progress reported by
 * the status callback goes to standard error.
 *
 *   qvsdk_lookup_example [SERVICE_URL]
 *
 * Without SERVICE_URL the program starts the local service that comes with
 * it on a loopback port and stops it at the end; with it, it talks to that
 * service (the client option qvsdk_service_url). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "example_service.h"
#include "qvsdk/qvsdk_sdkmanager.h"

#define CLIENT_ID "5517208"
#define CLIENT_TAG "0E6F2B7C91D4A358"
#define ALBUM_TOC "150 14112 25007 41402 54705 69327 87335 98800"

/* Prints the code with its text and, when a handle is given, the detail recorded on that object.
   The result is 1, so callers can return it or assign it to their status. */
static int failed(const char* what, qvsl_error_code code, const void* handle) {
    const sdkmgr_error_record* record = handle != NULL ? qvsdk_sdkmanager_error_extended_info(handle) : NULL;
    fprintf(stderr, "%s failed: 0x%08X %s\n", what, (unsigned)code, qvsdk_sdkmanager_error_string(code));
    if (record != NULL && record->extended_text != NULL) fprintf(stderr, "  detail: %s\n", record->extended_text);
    return 1;
}

/* Uses the status number as an index into the table: 5 gives "cache hit", while 20 or more lies
   past the last entry and gives "unknown" instead of reading beyond the array. */
static const char* status_name(uint32_t status) {
    static const char* const names[] = {"unknown", "connection created", "request added", "pass started",
                                        "cache lookup", "cache hit", "cache miss", "cache full",
                                        "transaction started", "redirected", "sending started", "sending", "sent",
                                        "receiving", "receiving started", "pass ended", "executed",
                                        "response fetched", "connection destroyed", "error"};
    return status < sizeof names / sizeof names[0] ? names[status] : "unknown";
}

/* Status records: read the size word first, then only the form it covers. */
static void on_status(void* data, const sdkmgr_status_record* record, uint8_t* abort) {
    /* look_up passes its name argument as the callback data, so each printed line tells which
       lookup it belongs to. */
    const char* lookup_name = data;
    (void)abort; /* never stops a lookup */
    /* Both the status and the size must match before the cast: an error record too short for
       sdkmgr_status_error drops to the branches below, which read no more than its size covers. */
    if (record->status == QVSDK_STATUS_ERROR && record->size >= sizeof(sdkmgr_status_error)) {
        const sdkmgr_status_error* error = (const sdkmgr_status_error*)record;
        fprintf(stderr, "[%s] error 0x%08X in %s: %s\n", lookup_name, (unsigned)error->code,
                error->api_name != NULL ? error->api_name : "?", error->message != NULL ? error->message : "");
    } else if (record->size >= sizeof(sdkmgr_status_progress)) {
        const sdkmgr_status_progress* progress = (const sdkmgr_status_progress*)record;
        fprintf(stderr, "[%s] %s: %u of %u bytes\n", lookup_name, status_name(progress->status),
                (unsigned)progress->current, (unsigned)progress->total);
    } else {
        fprintf(stderr, "[%s] %s\n", lookup_name, status_name(record->status));
    }
}

/* Fetches the answer to request ident, renders it as XML and prints it. The rendered string and
   the answer object are both owned here, and each is given back through its own SDK call. Returns
   0 only when fetching, rendering and both releases succeeded. */
static int print_answer(const sdkmgr_lookup_interface* lookups, sdkmgr_lookup* lookup, const char* ident) {
    sdkmgr_mdo* answer = NULL;
    const char* xml = NULL;
    int status;
    qvsl_error_code code = lookups->get_response(lookup, ident, &answer);
    if (code != QVSDK_SUCCESS) return failed("get_response", code, lookup);
    code = qvsdk_sdkmanager_mdo_render_to_xml(answer, QVSDK_RENDER_DETAILED | QVSDK_RENDER_CREDITS | QVSDK_RENDER_TUI,
                                              &xml);
    if (code == QVSDK_SUCCESS) {
        printf("%s\n", xml);
        code = qvsdk_sdkmanager_string_free(xml);
        status = code == QVSDK_SUCCESS ? 0 : failed("string_free", code, NULL);
    } else {
        /* read while the object still holds its error record */
        status = failed("render_to_xml", code, answer);
    }
    /* Reached whether or not rendering worked, since the answer was obtained either way. A failure
       here overrides a status of 0. */
    code = qvsdk_sdkmanager_mdo_release(answer);
    if (code != QVSDK_SUCCESS) status = failed("mdo_release", code, NULL);
    return status;
}

/* One lookup: a request of the given type with one or two data items. */
static int look_up(const sdkmgr_lookup_interface* lookups, sdkmgr_client* client, sdkmgr_user* user,
                   const char* name, const char* type, const char* key1, const char* value1, const char* key2,
                   const char* value2) {
    sdkmgr_lookup* lookup = NULL;
    qvsl_error_code code;
    int status;
    printf("== %s\n", name);
    /* The cast drops const because the callback data is a plain void pointer; on_status only reads
       the text. The name must stay valid as long as the lookup can report, which the string
       literals passed by main do. */
    code = lookups->create(client, user, on_status, (void*)name, &lookup);
    if (code != QVSDK_SUCCESS) return failed("lookup create", code, client);
    code = lookups->add_request(lookup, type, "req1", "example", 0);
    /* From here each step runs only if the one before succeeded, so code keeps the first failure,
       and the release below is reached on every path once the lookup exists. */
    if (code == QVSDK_SUCCESS) code = lookups->set_data(lookup, "req1", key1, value1, 1);
    /* A null key2 means a single data item: the TOC lookup passes none, the text search sends
       artist and title. */
    if (code == QVSDK_SUCCESS && key2 != NULL) code = lookups->set_data(lookup, "req1", key2, value2, 1);
    if (code == QVSDK_SUCCESS) code = lookups->execute(lookup);
    /* Both the answer and the error details are read through the lookup, so this comes before its
       release. */
    status = code == QVSDK_SUCCESS ? print_answer(lookups, lookup, "req1") : failed(name, code, lookup);
    if (lookups->release(lookup) != QVSDK_SUCCESS) status = 1;
    return status;
}

/* A descriptive list: its elements on the first level, each with its children. */
static int print_genres(sdkmgr_client* client, sdkmgr_user* user) {
    sdkmgr_list* genres = NULL;
    uint32_t count = 0, i, j;
    qvsl_error_code code = qvsdk_sdkmanager_list_retrieve("list_type_genres", "eng", "list_region_us",
                                                          "list_desc_detailed", client, user, NULL, NULL, &genres);
    printf("== genres\n");
    if (code != QVSDK_SUCCESS) return failed("list_retrieve", code, client);
    /* count starts at 0 and the loop also tests code, so a failed count call skips the loop and is
       reported after it. */
    code = qvsdk_sdkmanager_list_get_element_count(genres, 1, &count);
    for (i = 0; code == QVSDK_SUCCESS && i < count; ++i) {
        sdkmgr_list_element* genre = NULL;
        const char* name = NULL;
        uint32_t id = 0, children = 0;
        code = qvsdk_sdkmanager_list_get_element(genres, 1, i, &genre);
        if (code == QVSDK_SUCCESS) code = qvsdk_sdkmanager_list_element_get_id(genre, &id);
        if (code == QVSDK_SUCCESS) code = qvsdk_sdkmanager_list_element_get_display_string(genre, &name);
        if (code == QVSDK_SUCCESS) code = qvsdk_sdkmanager_list_element_get_child_count(genre, &children);
        if (code == QVSDK_SUCCESS) printf("%u %s\n", (unsigned)id, name);
        /* Goes one level down only; children of children are not visited. id and name can be
           reused because the genre's own line is already printed. */
        for (j = 0; code == QVSDK_SUCCESS && j < children; ++j) {
            sdkmgr_list_element* child = NULL;
            code = qvsdk_sdkmanager_list_element_get_child(genre, j, &child);
            if (code == QVSDK_SUCCESS) code = qvsdk_sdkmanager_list_element_get_id(child, &id);
            if (code == QVSDK_SUCCESS) code = qvsdk_sdkmanager_list_element_get_display_string(child, &name);
            if (code == QVSDK_SUCCESS) printf("  %u %s\n", (unsigned)id, name);
        }
    }
    /* The error details are read through the list, so this has to precede its release. */
    if (code != QVSDK_SUCCESS) failed("list read", code, genres);
    if (qvsdk_sdkmanager_list_release(genres) != QVSDK_SUCCESS) return 1;
    return code == QVSDK_SUCCESS ? 0 : 1;
}

int main(int argc, char** argv) {
    const sdkmgr_handle_block* handle = NULL;
    const sdkmgr_lookup_interface* lookups = NULL;
    sdkmgr_client* client = NULL;
    sdkmgr_user* user = NULL;
    char local_url[128];
    const char* url = argc > 1 ? argv[1] : NULL;
    qvsl_error_code code;
    int status = 0;

    if (url == NULL) {
        if (example_service_start(local_url, sizeof local_url) != 0) {
            fprintf(stderr, "the local service could not start\n");
            return 1;
        }
        /* url now points at the local buffer, and the end of main compares that very address to
           know that the service was started here and has to be stopped. */
        url = local_url;
        fprintf(stderr, "local service at %s\n", url);
    }

    code = qvsdk_sdkmanager_initialize(&handle);
    if (code != QVSDK_SUCCESS) return failed("initialize", code, NULL);
    code = qvsdk_sdkmanager_client_create(CLIENT_ID, CLIENT_TAG, "lookup example 1.0", &client);
    if (code != QVSDK_SUCCESS) {
        status = failed("client_create", code, NULL);
        /* From here on failures go to done, which releases just what exists: the pointers start as
           null and are tested there. */
        goto done;
    }
    /* Set before the user is registered, because registration already talks to the service and
       needs the right address. */
    code = qvsdk_sdkmanager_client_option_set(client, QVSDK_OPTION_SERVICE_URL, url);
    if (code != QVSDK_SUCCESS) {
        status = failed("option_set", code, client);
        goto done;
    }

    /* A user is registered once and kept by the application as serialized
     * text (qvsdk_sdkmanager_user_serialize / _deserialize). */
    code = qvsdk_sdkmanager_user_register_new(client, 0, &user);
    if (code != QVSDK_SUCCESS) {
        status = failed("user_register_new", code, client);
        goto done;
    }
    printf("user registered\n");

    /* Fills in a table of lookup functions, which done gives back through the table's own free
       member. */
    code = handle->get_interface(QVSDK_INTERFACE_LOOKUP, (void**)&lookups);
    if (code != QVSDK_SUCCESS) {
        status = failed("get_interface", code, NULL);
        goto done;
    }
    /* Each part returns 0 or 1 and is or-ed in, so a failed lookup neither stops the following
       parts nor gets lost: results 1, 0, 0 end as 1. */
    status |= look_up(lookups, client, user, "album by TOC", "qvsdk_lookup_type_album_toc", "qvsdk_lookup_data_toc",
                      ALBUM_TOC, NULL, NULL);
    status |= look_up(lookups, client, user, "album search", "qvsdk_lookup_type_album_text",
                      "qvsdk_lookup_data_album_artist", "June Avenue", "qvsdk_lookup_data_album_title",
                      "Harbor Lights");
    status |= print_genres(client, user);

done:
    /* Teardown runs in reverse order of acquisition: interface, user, client, then the SDK, and
       last the local service, which earlier steps might still contact. A failed step sets status
       but does not stop the rest. */
    if (lookups != NULL && lookups->free((void*)lookups) != QVSDK_SUCCESS) status = 1;
    if (user != NULL && qvsdk_sdkmanager_user_release(user) != QVSDK_SUCCESS) status = 1;
    if (client != NULL && qvsdk_sdkmanager_client_release(client) != QVSDK_SUCCESS) status = 1;
    code = qvsdk_sdkmanager_shutdown();
    if (code != QVSDK_SUCCESS) status = failed("shutdown", code, NULL);
    if (url == local_url) example_service_stop();
    return status;
}
