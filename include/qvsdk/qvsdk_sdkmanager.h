/* qvsdk_sdkmanager: the SDK manager's exports for applications and sibling
 * modules.
 *
 * Every function answers a 32-bit result code: 0 success; 0x9080CCCC an error
 * of the SDK manager (bit 31 set); 0x1080CCCC a warning, which is not a
 * failure. Codes of the library's own packages are mapped into package 0x80
 * before an export answers them. Texts an export hands out are freed with
 * qvsdk_sdkmanager_string_free, except where a line below says otherwise.
 *
 * Caller contracts: a handle must not be released while another thread still
 * uses it; initialize and shutdown pair up, and no other call may run while
 * the last shutdown runs; a record from qvsdk_sdkmanager_error_extended_info
 * is read before the next call on the same handle. */
#ifndef QVSDK_SDKMANAGER_H
#define QVSDK_SDKMANAGER_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#include "qvsdk/qvsdk_api.h"

QVSDK_EXTERN_C_BEGIN

typedef uint32_t qvsl_error_code;

/* ---- Version -------------------------------------------------------------- */
/* The version this header belongs to; qvsdk_sdkmanager_get_version answers
 * the same text at run time. */
#define QVSDK_VERSION "1.9.3.494"
#define QVSDK_VER_MAJOR 1
#define QVSDK_VER_MINOR 9
#define QVSDK_VER_REVISION 3
#define QVSDK_VER_BUILD 494

/* ---- Result codes --------------------------------------------------------- */
#define QVSDK_SUCCESS 0u
#define QVSDK_ERR_INVALID_ARG 0x90800001u       /* a required argument is missing or malformed */
#define QVSDK_ERR_NO_MEMORY 0x90800002u         /* out of memory */
#define QVSDK_ERR_NOT_FOUND 0x90800003u         /* the item does not exist */
#define QVSDK_WARN_NOT_FOUND 0x10800003u        /* soft not-found: nothing there, no failure */
#define QVSDK_ERR_NOT_INITIALIZED 0x90800007u   /* the library holds no initialize reference */
#define QVSDK_ERR_INIT_FAILED 0x9080000Au       /* the first initialize failed; nothing stays started */
#define QVSDK_ERR_UNSUPPORTED 0x9080000Bu       /* the operation is not available */
#define QVSDK_ERR_INCORRECT_USAGE 0x90800209u   /* e.g. an owned handle registered twice */
#define QVSDK_ERR_INVALID_HANDLE 0x90800320u    /* the handle is not registered */
#define QVSDK_ERR_WRONG_HANDLE_TYPE 0x90800321u /* a registered handle of another type */
#define QVSDK_ERR_COMMUNICATIONS 0x90800400u    /* network failure */
#define QVSDK_ERR_QUERY 0x90800401u             /* query-protocol failure */
#define QVSDK_ERR_CONTENT 0x90800402u           /* content-service failure */
#define QVSDK_ERR_DATAENCODE 0x90800403u        /* serialized text that cannot be decoded */
#define QVSDK_ERR_COMPRESSION 0x90800404u
#define QVSDK_ERR_ENCRYPTION 0x90800405u
#define QVSDK_ERR_SERVER 0x90800162u            /* the service answered with a server error */
#define QVSDK_ERR_INVALID_CLIENT_ID 0x90800165u /* the service does not know the client id */
#define QVSDK_ERR_INVALID_USER_ID 0x90800166u   /* the service does not know the user */
#define QVSDK_ERR_QUOTA_EXCEEDED 0x90800167u    /* the client's quota at the service is used up */
#define QVSDK_ERR_LOCALE_NOT_LOADED 0x908002D3u /* a required locale is not loaded */
#define QVSDK_WARN_LIST_UNAVAILABLE 0x108002D1u /* a list not cached, and no client or user to download it */
/* The containers' own not-found warning, answered unmapped where a line
 * below says so. */
#define QVSDK_WARN_ITEM_NOT_FOUND 0x100D0003u

/* ---- Handle magics: the first 32-bit field of each handle ------------------ */
#define QVSDK_MAGIC_SDKMGR 0x1EEEEEE1u
#define QVSDK_MAGIC_CLIENT 0x1CCCCCC0u
#define QVSDK_MAGIC_USER 0x1AAAAAA0u
#define QVSDK_MAGIC_MDO 0x1DDDDDD0u
#define QVSDK_MAGIC_LIST 0x12EF5EEEu

/* ---- Logging: levels, package groups, line options -------------------------- */
#define QVSDK_LOG_LEVEL_ERROR 0x1u
#define QVSDK_LOG_LEVEL_WARNING 0x2u
#define QVSDK_LOG_LEVEL_INFO 0x4u
#define QVSDK_LOG_LEVEL_DEBUG 0x8u
#define QVSDK_LOG_LEVEL_TIMING 0x1000u
#define QVSDK_LOG_LEVEL_INTERNAL 0x8000u
#define QVSDK_LOG_PACKAGE_SDKMGR 0x80u
#define QVSDK_LOG_PACKAGE_SUPPORT 126u /* every support-library package */
#define QVSDK_LOG_PACKAGE_SDK 254u     /* every package of the SDK and its sibling modules */
#define QVSDK_LOG_PACKAGE_ALL 255u     /* both */
#define QVSDK_LOG_OPTION_TIMESTAMP 0x01000000u
#define QVSDK_LOG_OPTION_LEVEL 0x02000000u
#define QVSDK_LOG_OPTION_PACKAGE 0x04000000u
#define QVSDK_LOG_OPTION_THREAD 0x08000000u
#define QVSDK_LOG_OPTION_SOURCE 0x10000000u
#define QVSDK_LOG_OPTION_CRLF 0x20000000u
#define QVSDK_LOG_OPTION_ALL 0xFF000000u /* every option bit, those not yet used too */

/* ---- Client option keys (values are texts) ------------------------------------ */
#define QVSDK_OPTION_PROXY_HOST "qvsdk_proxy_host"
#define QVSDK_OPTION_PROXY_USERNAME "qvsdk_proxy_username"
#define QVSDK_OPTION_PROXY_PASSWORD "qvsdk_proxy_password"
#define QVSDK_OPTION_NETWORK_TIMEOUT "qvsdk_network_timeout"
#define QVSDK_OPTION_NETWORK_LOADBALANCE "qvsdk_network_loadbalance"
#define QVSDK_OPTION_LOCATION_ID "qvsdk_location_id"
#define QVSDK_OPTION_CACHE_EXPIRATION "qvsdk_cache_expiration"
#define QVSDK_OPTION_SERVICE_URL "qvsdk_service_url"
#define QVSDK_OPTION_CDS_HOST "qvsdk_cds_host"
#define QVSDK_OPTION_CHUNK_SIZE "qvsdk_chunk_size"
#define QVSDK_OPTION_MAX_REDIRECTS "qvsdk_max_redirects"
#define QVSDK_OPTION_MAX_RETRIES "qvsdk_max_retries"

/* ---- Interface names for sibling modules (get_interface / set_interface) -------- */
#define QVSDK_INTERFACE_LOOKUP_PROVIDER "_qvsdk_lookup_provider_interface"
#define QVSDK_INTERFACE_CONTENT_PROVIDER "_qvsdk_content_provider_interface"
#define QVSDK_INTERFACE_STORAGE_PROVIDER "_qvsdk_storage_provider_interface"
#define QVSDK_INTERFACE_DSP_PROVIDER "_qvsdk_dsp_provider_interface"
#define QVSDK_INTERFACE_HTTP_PROVIDER "_qvsdk_http_provider_interface"
#define QVSDK_INTERFACE_DSP "_qvsdk_dsp_interface"
#define QVSDK_INTERFACE_LOOKUP "_qvsdk_lookup_interface"
#define QVSDK_INTERFACE_CONTENT "_qvsdk_content_interface"
#define QVSDK_INTERFACE_STORAGE "_qvsdk_storage_interface"
#define QVSDK_INTERFACE_HANDLEMANAGER "_qvsdk_handlemanager_interface"
#define QVSDK_INTERFACE_ERRORINFO "_qvsdk_errorinfo_interface"
#define QVSDK_INTERFACE_MDO "_qvsdk_mdo_interface"
#define QVSDK_INTERFACE_LISTMANAGER "_qvsdk_listmanager_interface"
#define QVSDK_INTERFACE_SERIALIZATION "_qvsdk_serialization_interface"
#define QVSDK_INTERFACE_CLIENTUSER "_qvsdk_clientuser_interface"

/* ---- Types ------------------------------------------------------------------------ */
typedef struct sdkmgr_client sdkmgr_client; /* a client: id, id tag, application version, options */
typedef struct sdkmgr_user sdkmgr_user;     /* a user registered with the service */

/* The SDK manager handle that initialize hands out; it lives as long as the
 * process. The three functions need no initialize reference of their own.
 * get_interface answers a fresh table for a QVSDK_INTERFACE_* name (free it
 * through its slot 0), QVSDK_WARN_NOT_FOUND for an unknown name (names differ
 * by case) and for the storage provider or the DSP interface while no such
 * provider is registered, QVSDK_ERR_UNSUPPORTED for a name it cannot read and
 * QVSDK_ERR_INVALID_ARG for a NULL out_table. set_interface stores a copy of
 * a provider table, or clears it with NULL: QVSDK_ERR_NOT_FOUND for an
 * unknown name, QVSDK_ERR_UNSUPPORTED for a name that takes no provider,
 * QVSDK_ERR_NO_MEMORY; an HTTP transport goes to the HTTP client, whose own
 * code (package 20, unmapped) is answered.
 * Setting a slot while another thread uses the same slot is not supported. */
typedef qvsl_error_code (*sdkmgr_get_interface_fn)(const char* name, void** out_table);
typedef qvsl_error_code (*sdkmgr_set_interface_fn)(const char* name, const void* table);
typedef qvsl_error_code (*sdkmgr_register_log_package_fn)(uint32_t package, const char* name);
typedef struct sdkmgr_handle_block {
    uint32_t magic;                                      /* QVSDK_MAGIC_SDKMGR */
    const char* version;                                 /* "1.9.3" */
    sdkmgr_get_interface_fn get_interface;               /* a fresh table by name; free it through its slot 0 */
    sdkmgr_set_interface_fn set_interface;               /* registers (a copy of) a provider, or clears it with NULL */
    sdkmgr_register_log_package_fn register_log_package; /* names a log package of a sibling module */
} sdkmgr_handle_block;

/* The last result recorded on a handle. */
typedef struct sdkmgr_error_record {
    qvsl_error_code code;      /* 0 when no error is set */
    const char* code_text;     /* the code's message text, or NULL */
    const char* extended_text; /* detail, or NULL; "No error set for this handle" without a record */
} sdkmgr_error_record;

/* Every line written through the library, when set: the argument list is the
 * callback's to read once. */
typedef void (*qvsdk_log_callback)(void* data, uint32_t package, uint32_t level, const char* format, va_list args);

/* Slot 0 of every interface table: frees that copy of the table. */
typedef qvsl_error_code (*sdkmgr_table_free_fn)(void* table);

/* _qvsdk_handlemanager_interface */
typedef struct sdkmgr_handlemanager_interface {
    sdkmgr_table_free_fn free;
    qvsl_error_code (*handle_add)(const void* handle); /* registers an owned handle */
    qvsl_error_code (*handle_release)(const void* handle);
    qvsl_error_code (*handle_validate)(const void* handle, uint32_t magic); /* magic 0: any registered handle */
    qvsl_error_code (*validate_sdkmgr)(const void* handle);
    qvsl_error_code (*validate_client)(const void* handle);
    qvsl_error_code (*validate_user)(const void* handle);
    qvsl_error_code (*validate_mdo)(const void* handle);
    qvsl_error_code (*validate_list)(const void* handle);
} sdkmgr_handlemanager_interface;

/* _qvsdk_errorinfo_interface */
typedef struct sdkmgr_errorinfo_interface {
    sdkmgr_table_free_fn free;
    /* Records code (0 clears) with a printf-style detail, or NULL. */
    qvsl_error_code (*error_set)(const void* handle, qvsl_error_code code, const char* format, ...);
    /* The record's own text, valid until the handle's next record. */
    qvsl_error_code (*error_get)(const void* handle, qvsl_error_code* out_code, const char** out_text);
} sdkmgr_errorinfo_interface;

/* _qvsdk_clientuser_interface */
typedef struct sdkmgr_clientuser_interface {
    sdkmgr_table_free_fn free;
    qvsl_error_code (*client_addref)(sdkmgr_client* client);
    qvsl_error_code (*client_release)(sdkmgr_client* client);
    /* The client's own texts: not to be freed, valid while the client lives. */
    qvsl_error_code (*client_get_info)(sdkmgr_client* client, const char** out_id, const char** out_tag,
                                       const char** out_app_version);
    qvsl_error_code (*user_addref)(sdkmgr_user* user);
    qvsl_error_code (*user_release)(sdkmgr_user* user);
    qvsl_error_code (*user_get_field)(sdkmgr_user* user, uint32_t field, const char** out_text); /* 0 id, 1 tag */
} sdkmgr_clientuser_interface;

/* _qvsdk_serialization_interface */
typedef struct sdkmgr_serialization_interface {
    sdkmgr_table_free_fn free;
    /* Serialized text of the bytes; free it with the memory export (ordinal 3). */
    qvsl_error_code (*encode)(const void* data, uint32_t size, char** out_text);
    /* The bytes back; free them with free_data. */
    qvsl_error_code (*decode)(const char* text, void** out_data, uint32_t* out_size);
    qvsl_error_code (*free_data)(void* data);
} sdkmgr_serialization_interface;

/* A slot that the library never calls. */
typedef void (*sdkmgr_provider_slot_fn)(void);

/* ---- Lookups --------------------------------------------------------------------- *
 * A lookup (sdkmgr_lookup, made through _qvsdk_lookup_interface) runs one or
 * more requests of lookup types ("qvsdk_lookup_type_*") with lookup data
 * ("qvsdk_lookup_data_*") and options ("qvsdk_lookup_option_*") through the
 * lookup provider of its client, and hands out each request's answer as a
 * result object. A lookup is used by one thread at a time. */
#define QVSDK_MAGIC_LOOKUP 0x1BBBBBB0u

typedef struct sdkmgr_lookup sdkmgr_lookup;
typedef struct sdkmgr_mdo sdkmgr_mdo;
typedef struct qvsdk_mdo_provider qvsdk_mdo_provider;

/* Status values of the status records of lookups and content requests. */
#define QVSDK_STATUS_UNKNOWN 0u              /* an event of no other meaning */
#define QVSDK_STATUS_CONNECTION_CREATED 1u
#define QVSDK_STATUS_REQUEST_ADDED 2u
#define QVSDK_STATUS_PASS_STARTED 3u
#define QVSDK_STATUS_CACHE_LOOKUP 4u         /* the query cache looks one request up */
#define QVSDK_STATUS_CACHE_HIT 5u            /* ... and answers it */
#define QVSDK_STATUS_CACHE_MISS 6u           /* ... it will be sent */
#define QVSDK_STATUS_CACHE_FULL 7u           /* the cache's storage is full */
#define QVSDK_STATUS_TRANSACTION_STARTED 8u
#define QVSDK_STATUS_REDIRECTED 9u
#define QVSDK_STATUS_SENDING_STARTED 10u     /* progress form */
#define QVSDK_STATUS_SENDING 11u             /* progress form */
#define QVSDK_STATUS_SENT 12u                /* progress form */
#define QVSDK_STATUS_RECEIVING 13u           /* progress form */
#define QVSDK_STATUS_RECEIVING_STARTED 14u
#define QVSDK_STATUS_PASS_ENDED 15u
#define QVSDK_STATUS_EXECUTED 16u
#define QVSDK_STATUS_RESPONSE_FETCHED 17u
#define QVSDK_STATUS_CONNECTION_DESTROYED 18u
#define QVSDK_STATUS_ERROR 19u               /* error form */

/* A status record opens with its own size in bytes; read that first and no
 * field beyond it. Three forms: short (this head alone), progress and error.
 * The error form holds two pointers, so its size is that of the platform's
 * struct (20 bytes on 32-bit Windows, 32 on x86_64): compare the size word
 * with sizeof (sdkmgr_status_error), never with a number. */
typedef struct sdkmgr_status_record {
    uint32_t size;   /* sizeof (sdkmgr_status_record) for the short form */
    uint32_t status; /* QVSDK_STATUS_* */
} sdkmgr_status_record;
typedef struct sdkmgr_status_progress {
    uint32_t size; /* sizeof (sdkmgr_status_progress) */
    uint32_t status;
    uint32_t current; /* bytes done */
    uint32_t total;   /* bytes expected */
} sdkmgr_status_progress;
typedef struct sdkmgr_status_error {
    uint32_t size;          /* sizeof (sdkmgr_status_error) */
    uint32_t status;        /* QVSDK_STATUS_ERROR */
    qvsl_error_code code;   /* what failed */
    const char* api_name;   /* "Hello" or "Request" */
    const char* message;    /* the service's or the transport's text, or NULL */
} sdkmgr_status_error;
/* Called on the thread of the call that caused the status, with the record
 * (valid during the call only) and an abort byte preset to 0: writing 1 asks
 * the running transaction to stop. The answer to an error record and to the
 * query-cache statuses 4 to 7 is ignored. */
typedef void (*sdkmgr_status_callback)(void* data, const sdkmgr_status_record* record, uint8_t* abort);

/* _qvsdk_lookup_provider_interface: what a sibling registers to replace the
 * built-in lookup provider. The registry keeps a copy; slot 0 of that copy
 * is replaced by the registry's own free. */
typedef struct sdkmgr_lookup_provider {
    sdkmgr_table_free_fn free;
    qvsl_error_code (*client_create)(const char* client_id, const char* client_tag, const char* app_version,
                                     void** out_client_context);
    qvsl_error_code (*client_option_set)(void* client_context, const char* key, const char* value);
    qvsl_error_code (*client_option_get)(void* client_context, const char* key, const char** out_value);
    qvsl_error_code (*client_release)(void* client_context);
    qvsl_error_code (*user_register)(void* client_context, uint32_t reserved, void** out_user_context,
                                     sdkmgr_client* client);
    qvsl_error_code (*user_serialize)(void* user_context, char** out_text); /* text freed with ordinal 3 */
    qvsl_error_code (*user_create)(const char* text, const char* id_tag, void** out_user_context);
    qvsl_error_code (*user_get_field)(void* user_context, uint32_t field, const char** out_text);
    qvsl_error_code (*user_release)(void* user_context);
    /* Slots 10-17: one lookup's requests, over the provider's client and
     * user contexts. The provider reports status through the callback, with
     * the data it was given. get_response answers the provider data and the
     * table of a result object; any nonzero answer (warnings too) gives none. */
    qvsl_error_code (*lookup_create)(void* client_context, void* user_context, sdkmgr_status_callback callback,
                                     void* callback_data, void** out_lookup_context);
    qvsl_error_code (*lookup_add_request)(void* lookup_context, const char* lookup_type, const char* ident,
                                          const char* label, uint8_t label_flag);
    qvsl_error_code (*lookup_set_data)(void* lookup_context, const char* ident, const char* key, const char* value,
                                       uint32_t ordinal);
    qvsl_error_code (*lookup_add_mdo)(void* lookup_context, const char* ident, const char* kind, sdkmgr_mdo* mdo,
                                      uint32_t render_options);
    qvsl_error_code (*lookup_set_option)(void* lookup_context, const char* ident, const char* key,
                                         const char* value);
    qvsl_error_code (*lookup_execute)(void* lookup_context);
    qvsl_error_code (*lookup_get_response)(void* lookup_context, const char* ident, void** out_provider_data,
                                           const qvsdk_mdo_provider** out_mdo_provider);
    qvsl_error_code (*lookup_release)(void* lookup_context);
} sdkmgr_lookup_provider;

/* _qvsdk_lookup_interface: lookups for sibling modules. Slots 2 to 6 check
 * the lookup and answer what its provider answers, unmapped. */
typedef struct sdkmgr_lookup_interface {
    sdkmgr_table_free_fn free;
    /* A lookup for the client and user through the client's own lookup
     * provider; the callback (or NULL) receives its status records. A user
     * made by another provider than the client's is QVSDK_ERR_INCORRECT_USAGE.
     * The lookup holds a reference on both until its release. */
    qvsl_error_code (*create)(sdkmgr_client* client, sdkmgr_user* user, sdkmgr_status_callback callback,
                              void* callback_data, sdkmgr_lookup** out_lookup);
    qvsl_error_code (*add_request)(sdkmgr_lookup* lookup, const char* lookup_type, const char* ident,
                                   const char* label, uint8_t label_flag);
    qvsl_error_code (*set_data)(sdkmgr_lookup* lookup, const char* ident, const char* key, const char* value,
                                uint32_t ordinal); /* ordinal from 1 */
    qvsl_error_code (*add_mdo)(sdkmgr_lookup* lookup, const char* ident, const char* kind, sdkmgr_mdo* mdo,
                               uint32_t render_options);
    qvsl_error_code (*set_option)(sdkmgr_lookup* lookup, const char* ident, const char* key, const char* value);
    qvsl_error_code (*execute)(sdkmgr_lookup* lookup);
    /* A new result object (one reference, the caller's) for the request's
     * answer; the provider's warnings (QVSDK_WARN_NOT_FOUND: no answer for
     * the ident) come back with no object and *out_mdo untouched. */
    qvsl_error_code (*get_response)(sdkmgr_lookup* lookup, const char* ident, sdkmgr_mdo** out_mdo);
    /* NULL is accepted and does nothing. */
    qvsl_error_code (*release)(sdkmgr_lookup* lookup);
} sdkmgr_lookup_interface;

/* ---- Content items ------------------------------------------------------------- *
 * A content request (sdkmgr_content, made through _qvsdk_content_interface)
 * fetches one content item (cover art, a biography, lyrics) named by the
 * text values "class", "id" and "tag" of a data-tree node (other text values
 * go to the service as extra parameters), through the content provider in
 * the slot QVSDK_INTERFACE_CONTENT_PROVIDER: a sibling's or the built-in one,
 * which keeps fetched items in the content cache. A content request is used
 * by one thread at a time. */
#define QVSDK_MAGIC_CONTENT 0xC111111Cu

struct hdo_node;       /* the data-tree node of the request */
struct qvsl_stringmap; /* the client's option map */
typedef struct sdkmgr_content sdkmgr_content;

/* _qvsdk_content_provider_interface: what a sibling registers to replace the
 * built-in content provider. The option map (may be NULL) is read during
 * request_create only; the callback and its data receive status records. */
typedef struct sdkmgr_content_provider {
    sdkmgr_table_free_fn free;
    qvsl_error_code (*request_create)(const char* client_id, struct hdo_node* request, struct qvsl_stringmap* options,
                                      sdkmgr_status_callback callback, void* callback_data, void** out_request);
    /* The item's bytes (with the decode flag: out of their data-encode
     * envelope), freed through free_data. */
    qvsl_error_code (*fetch)(void* request, uint8_t decode, void** out_data, uint32_t* out_size);
    qvsl_error_code (*free_data)(void* request, void* data);
    qvsl_error_code (*request_release)(void* request);
} sdkmgr_content_provider;

/* _qvsdk_content_interface: content requests for sibling modules. fetch and
 * free_data check the handle and answer what its provider answers, unmapped
 * (a missing item is the content service's warning 0x10150003). */
typedef struct sdkmgr_content_interface {
    sdkmgr_table_free_fn free;
    qvsl_error_code (*create)(sdkmgr_client* client, struct hdo_node* request, sdkmgr_status_callback callback,
                              void* callback_data, sdkmgr_content** out_content);
    qvsl_error_code (*fetch)(sdkmgr_content* content, uint8_t decode, void** out_data, uint32_t* out_size);
    qvsl_error_code (*free_data)(sdkmgr_content* content, void* data);
    /* NULL is accepted and does nothing. */
    qvsl_error_code (*release)(sdkmgr_content* content);
} sdkmgr_content_interface;

/* ---- Storage -------------------------------------------------------------------- *
 * Persistent named storages of records come from a storage provider that a
 * sibling module registers under QVSDK_INTERFACE_STORAGE_PROVIDER; the
 * library wraps it as QVSDK_INTERFACE_STORAGE, whose storages, cursors and
 * records are registered handles. Cursors and records use their storage's
 * provider table: release them before the storage is closed. */
#define QVSDK_MAGIC_STORAGE 0x20BBBBBBu
#define QVSDK_MAGIC_STORAGE_CURSOR 0x21BBBBBBu
#define QVSDK_MAGIC_STORAGE_RECORD 0x22BBBBBBu
/* Field types. */
#define QVSDK_STORAGE_FIELD_TEXT 1u
#define QVSDK_STORAGE_FIELD_INTEGER 2u /* a u32 */
#define QVSDK_STORAGE_FIELD_BINARY 3u
/* Field flags: 0, INDEXED, or KEY (indexed and unique); UNIQUE alone is refused. */
#define QVSDK_STORAGE_FLAG_INDEXED 0x1u
#define QVSDK_STORAGE_FLAG_UNIQUE 0x2u
#define QVSDK_STORAGE_FLAGS_KEY 0x3u
/* The low 16 bits of a provider's record_insert answer when a record with the
 * same key exists (the record is not stored), and when the storage is full. */
#define QVSDK_STORAGE_CODE_EXISTS 0x503u
#define QVSDK_STORAGE_CODE_FULL 0x48u
/* The names of the two cache storages for qvsdk_sdkmanager_storage_cleanup
 * and qvsdk_sdkmanager_storage_flush (compared exactly). */
#define QVSDK_STORAGE_QUERYCACHE "qvsdk_storage_querycache"
#define QVSDK_STORAGE_CONTENTCACHE "qvsdk_storage_contentcache"

typedef struct sdkmgr_storage sdkmgr_storage;
typedef struct sdkmgr_storage_cursor sdkmgr_storage_cursor;
typedef struct sdkmgr_storage_record sdkmgr_storage_record;

/* _qvsdk_storage_provider_interface: what a storage module registers. Its
 * contexts are its own; every slot answers 0 or a code of its own package.
 * It must accept calls from several threads at once. */
typedef struct sdkmgr_storage_provider {
    sdkmgr_table_free_fn free; /* 0; the registry's copy gets the registry's own free */
    /* 1: fails when the storage does not exist. */
    qvsl_error_code (*open)(const char* name, void** out_storage);
    /* 2: an empty storage with no fields; fields added become its schema at schema_commit. */
    qvsl_error_code (*create)(const char* name, void** out_storage);
    /* 3: the records whose fields equal those set in the template, or all. */
    qvsl_error_code (*query)(void* storage, void* template_record, void** out_cursor);
    qvsl_error_code (*schema_commit)(void* storage); /* 4 */
    qvsl_error_code (*flush)(void* storage);         /* 5 */
    qvsl_error_code (*drop)(void* storage);          /* 6: removes the storage and its records */
    qvsl_error_code (*field_count)(void* storage, uint32_t* out_count); /* 7 */
    /* 8: index from 0; the name is the provider's, valid while the storage is open. */
    qvsl_error_code (*field_info)(void* storage, uint32_t index, const char** out_name, uint32_t* out_type,
                                  uint32_t* out_flags);
    qvsl_error_code (*field_add)(void* storage, const char* name, uint32_t type, uint32_t flags); /* 9 */
    sdkmgr_provider_slot_fn unused[2]; /* 10, 11: never called */
    qvsl_error_code (*close)(void* storage);                        /* 12 */
    qvsl_error_code (*cursor_next)(void* cursor, void** out_record); /* 13: nonzero when no more */
    qvsl_error_code (*cursor_release)(void* cursor);                /* 14 */
    qvsl_error_code (*record_create)(void* storage, void** out_record); /* 15 */
    /* 16: QVSDK_STORAGE_CODE_EXISTS or QVSDK_STORAGE_CODE_FULL in the low 16 bits
     * when refused so. */
    qvsl_error_code (*record_insert)(void* record);
    qvsl_error_code (*record_update)(void* record); /* 17: a record from a cursor */
    qvsl_error_code (*record_delete)(void* record); /* 18 */
    qvsl_error_code (*set_binary)(void* record, const char* field, const void* data, uint32_t size); /* 19 */
    qvsl_error_code (*set_string)(void* record, const char* field, const char* text);              /* 20 */
    qvsl_error_code (*set_integer)(void* record, const char* field, uint32_t value);               /* 21 */
    /* 22-24: the provider's own data, valid until the record is released. */
    qvsl_error_code (*get_binary)(void* record, const char* field, const void** out_data, uint32_t* out_size);
    qvsl_error_code (*get_string)(void* record, const char* field, const char** out_text);
    qvsl_error_code (*get_integer)(void* record, const char* field, uint32_t* out_value);
    qvsl_error_code (*record_release)(void* record); /* 25 */
} sdkmgr_storage_provider;

/* _qvsdk_storage_interface: the provider behind registered handles. Each
 * slot answers 0x90800001 for a NULL handle or output, 0x90800320 or
 * 0x90800321 for a handle that is not registered or of another type,
 * 0x9080000B when the provider lacks the operation, else the provider's own
 * answer. Close and the releases answer 0 for NULL. */
typedef struct sdkmgr_storage_interface {
    sdkmgr_table_free_fn free;
    qvsl_error_code (*storage_open)(const char* name, sdkmgr_storage** out_storage);
    qvsl_error_code (*storage_create)(const char* name, sdkmgr_storage** out_storage); /* name non-empty */
    qvsl_error_code (*storage_query)(sdkmgr_storage* storage, sdkmgr_storage_record* template_record,
                                     sdkmgr_storage_cursor** out_cursor);
    qvsl_error_code (*storage_schema_commit)(sdkmgr_storage* storage);
    qvsl_error_code (*storage_flush)(sdkmgr_storage* storage);
    qvsl_error_code (*storage_drop)(sdkmgr_storage* storage);
    qvsl_error_code (*storage_field_count)(sdkmgr_storage* storage, uint32_t* out_count);
    /* At least one output; those given are written only on success. */
    qvsl_error_code (*storage_field_info)(sdkmgr_storage* storage, uint32_t index, const char** out_name,
                                          uint32_t* out_type, uint32_t* out_flags);
    qvsl_error_code (*storage_field_add)(sdkmgr_storage* storage, const char* name, uint32_t type, uint32_t flags);
    /* Attributes of this handle only (keys without case); the value stays the handle's. */
    qvsl_error_code (*storage_attribute_get)(sdkmgr_storage* storage, const char* key, const char** out_value);
    qvsl_error_code (*storage_attribute_set)(sdkmgr_storage* storage, const char* key, const char* value);
    qvsl_error_code (*storage_close)(sdkmgr_storage* storage);
    qvsl_error_code (*record_create)(sdkmgr_storage* storage, sdkmgr_storage_record** out_record);
    qvsl_error_code (*record_insert)(sdkmgr_storage_record* record);
    qvsl_error_code (*record_update)(sdkmgr_storage_record* record);
    qvsl_error_code (*record_delete)(sdkmgr_storage_record* record);
    qvsl_error_code (*record_set_binary)(sdkmgr_storage_record* record, const char* field, const void* data,
                                         uint32_t size);
    qvsl_error_code (*record_set_string)(sdkmgr_storage_record* record, const char* field, const char* text);
    qvsl_error_code (*record_set_integer)(sdkmgr_storage_record* record, const char* field, uint32_t value);
    qvsl_error_code (*record_get_binary)(sdkmgr_storage_record* record, const char* field, const void** out_data,
                                         uint32_t* out_size);
    qvsl_error_code (*record_get_string)(sdkmgr_storage_record* record, const char* field, const char** out_text);
    qvsl_error_code (*record_get_integer)(sdkmgr_storage_record* record, const char* field, uint32_t* out_value);
    qvsl_error_code (*record_release)(sdkmgr_storage_record* record);
    qvsl_error_code (*cursor_next)(sdkmgr_storage_cursor* cursor, sdkmgr_storage_record** out_record);
    qvsl_error_code (*cursor_release)(sdkmgr_storage_cursor* cursor);
} sdkmgr_storage_interface;

/* ---- Library ------------------------------------------------------------------ */

/**
 * Initializes the library and counts one reference.
 *
 * The first reference starts every part of the library in a fixed order;
 * every successful call then reads the environment settings again.
 *
 * @param out_handle receives the SDK manager handle (the same address for the
 *        life of the process), through which sibling modules reach the
 *        interfaces; may be NULL.
 * @return QVSDK_SUCCESS, or QVSDK_ERR_INIT_FAILED when the first start failed
 *         (nothing stays started and no reference is counted).
 *
 * Thread-safety: any thread; a call that comes while another starts the
 * library waits until it is up (or down again).
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_initialize(const sdkmgr_handle_block** out_handle);

/**
 * Drops one reference; the last one tears the whole library down, which
 * writes a leak report of the handles not released.
 *
 * @return QVSDK_SUCCESS; QVSDK_ERR_NOT_INITIALIZED without a reference; the
 *         mapped code of a failing teardown (the reference then stays).
 *
 * Thread-safety: any thread, but no other call may run while the last
 * shutdown runs.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_shutdown(void);

/**
 * The library's version, QVSDK_VERSION of the header it was built with.
 *
 * @return a static text, never freed; in any state.
 *
 * Thread-safety: any thread.
 */
QVSDK_API const char* qvsdk_sdkmanager_get_version(void);

/**
 * The library's build date.
 *
 * @return a static text, never freed; in any state.
 *
 * Thread-safety: any thread.
 */
QVSDK_API const char* qvsdk_sdkmanager_get_build_date(void);

/**
 * Frees a text that an export handed out (serialized text and the like).
 *
 * @param text the text; NULL does nothing.
 * @return QVSDK_SUCCESS; QVSDK_ERR_INVALID_HANDLE when the text is not (or no
 *         longer) registered; QVSDK_ERR_WRONG_HANDLE_TYPE for a handle that is
 *         not a text (a client, the SDK manager handle), which is not freed.
 *         Works in any state: after the last shutdown nothing is registered.
 *
 * Thread-safety: any thread; of two threads freeing one text, one succeeds.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_string_free(const char* text);

/* ---- Clients ------------------------------------------------------------------ */

/**
 * Creates a client: the application's identity towards the service, with a
 * copy of the global options set so far.
 *
 * @param client_id the client id, not empty.
 * @param client_tag the client id tag: 1 to 32 hex digits, blanks allowed
 *        around them.
 * @param app_version the application's version text, not empty.
 * @param out_client receives the client; release it with
 *        qvsdk_sdkmanager_client_release.
 * @return QVSDK_SUCCESS; QVSDK_ERR_NOT_INITIALIZED; QVSDK_ERR_INVALID_ARG for
 *         a missing or malformed argument; QVSDK_ERR_NO_MEMORY;
 *         QVSDK_ERR_UNSUPPORTED when no lookup provider is available; a code
 *         of the lookup provider, mapped.
 *
 * Thread-safety: any thread.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_client_create(const char* client_id, const char* client_tag,
                                                         const char* app_version, sdkmgr_client** out_client);

/**
 * Sets an option of a client, or a global option that clients created
 * afterwards copy. The result is recorded on the client.
 *
 * @param client the client, or NULL for the global options.
 * @param key one of the QVSDK_OPTION_* keys.
 * @param value the value text.
 * @return QVSDK_SUCCESS; QVSDK_ERR_NOT_INITIALIZED; QVSDK_ERR_INVALID_ARG for
 *         another key; QVSDK_ERR_INVALID_HANDLE or QVSDK_ERR_WRONG_HANDLE_TYPE
 *         for a client that is not one; QVSDK_ERR_NO_MEMORY;
 *         QVSDK_ERR_UNSUPPORTED when the client's lookup provider takes no
 *         options; a code of that provider, mapped.
 *
 * Thread-safety: any thread; calls on one client are serialized.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_client_option_set(sdkmgr_client* client, const char* key,
                                                             const char* value);

/**
 * Reads an option of a client or a global option. The result is recorded on
 * the client.
 *
 * @param client the client, or NULL for the global options.
 * @param key the option key.
 * @param out_value receives the option's text, owned by the client (or the
 *        global options): not freed, valid until the option is set again or
 *        the client goes.
 * @return QVSDK_SUCCESS; QVSDK_ERR_NOT_INITIALIZED; QVSDK_ERR_INVALID_ARG for a
 *         NULL out_value; QVSDK_ERR_INVALID_HANDLE or
 *         QVSDK_ERR_WRONG_HANDLE_TYPE; QVSDK_ERR_NOT_FOUND when no global
 *         option was ever set; QVSDK_WARN_ITEM_NOT_FOUND (unmapped) for a
 *         global key not set; with a client, QVSDK_ERR_UNSUPPORTED when its
 *         lookup provider reads no options, else that provider's own answer
 *         (unmapped).
 *
 * Thread-safety: any thread.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_client_option_get(sdkmgr_client* client, const char* key,
                                                             const char** out_value);

/**
 * Drops one reference on a client; the last one destroys it.
 *
 * @param client the client; NULL does nothing.
 * @return QVSDK_SUCCESS; QVSDK_ERR_NOT_INITIALIZED; QVSDK_ERR_INVALID_HANDLE or
 *         QVSDK_ERR_WRONG_HANDLE_TYPE.
 *
 * Thread-safety: any thread, once no other thread uses the client.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_client_release(sdkmgr_client* client);

/* ---- Users -------------------------------------------------------------------- */

/**
 * Registers a new user with the service for a client. The result is
 * recorded on the client, with the service's message as its detail.
 *
 * @param client the client.
 * @param reserved passed to the lookup provider.
 * @param out_user receives the user; release it with
 *        qvsdk_sdkmanager_user_release.
 * @return QVSDK_SUCCESS; QVSDK_ERR_NOT_INITIALIZED; QVSDK_ERR_INVALID_ARG for a
 *         NULL client or out_user; QVSDK_ERR_INVALID_HANDLE or
 *         QVSDK_ERR_WRONG_HANDLE_TYPE; QVSDK_ERR_NO_MEMORY;
 *         QVSDK_ERR_UNSUPPORTED; the service's answers (QVSDK_ERR_SERVER,
 *         QVSDK_ERR_INVALID_CLIENT_ID, QVSDK_ERR_QUOTA_EXCEEDED,
 *         QVSDK_ERR_COMMUNICATIONS, QVSDK_ERR_QUERY, ...).
 *
 * Thread-safety: any thread.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_user_register_new(sdkmgr_client* client, uint32_t reserved,
                                                             sdkmgr_user** out_user);

/**
 * The user as serialized text. The result is recorded on the user.
 *
 * The text is obscured, not protected: anyone with the library can read the
 * user's credentials from it; keep it as safe as the credentials.
 *
 * @param user the user.
 * @param out_text receives the text; free it with qvsdk_sdkmanager_string_free.
 * @return QVSDK_SUCCESS; QVSDK_ERR_NOT_INITIALIZED; QVSDK_ERR_INVALID_ARG for a
 *         NULL user or out_text; QVSDK_ERR_INVALID_HANDLE or
 *         QVSDK_ERR_WRONG_HANDLE_TYPE; QVSDK_ERR_NO_MEMORY;
 *         QVSDK_ERR_UNSUPPORTED.
 *
 * Thread-safety: any thread; calls on one user are serialized.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_user_serialize(sdkmgr_user* user, const char** out_text);

/**
 * A user from serialized text, or from a user id and its id tag.
 *
 * @param text serialized text, or (with id_tag) the user id; not empty.
 * @param id_tag the user's id tag in hex, or NULL for serialized text.
 * @param out_user receives the user; release it with
 *        qvsdk_sdkmanager_user_release.
 * @return QVSDK_SUCCESS; QVSDK_ERR_NOT_INITIALIZED; QVSDK_ERR_INVALID_ARG for
 *         an empty text, a NULL out_user or a malformed id tag;
 *         QVSDK_ERR_DATAENCODE for text that cannot be decoded (changed or
 *         cut); QVSDK_ERR_NO_MEMORY; QVSDK_ERR_UNSUPPORTED.
 *
 * Thread-safety: any thread.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_user_deserialize(const char* text, const char* id_tag,
                                                            sdkmgr_user** out_user);

/**
 * Drops one reference on a user; the last one destroys it.
 *
 * @param user the user; NULL does nothing.
 * @return QVSDK_SUCCESS; QVSDK_ERR_NOT_INITIALIZED; QVSDK_ERR_INVALID_HANDLE or
 *         QVSDK_ERR_WRONG_HANDLE_TYPE.
 *
 * Thread-safety: any thread, once no other thread uses the user.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_user_release(sdkmgr_user* user);

/* ---- Errors ------------------------------------------------------------------- */

/**
 * The last result recorded on a handle: every export on an existing handle
 * records its result there, and a success clears it.
 *
 * @param handle any registered handle.
 * @return the record (the no-error record, code 0 and the text "No error set
 *         for this handle", when none is set); NULL before initialize, for a
 *         NULL handle or one that is not registered. Not freed; valid until
 *         the next result is recorded on the handle or it is released.
 *
 * Thread-safety: any thread; read the record before another thread makes a
 * call with the same handle.
 */
QVSDK_API const sdkmgr_error_record* qvsdk_sdkmanager_error_extended_info(const void* handle);

/**
 * The message text of any result code (by its low 16 bits).
 *
 * @return a static text, never freed; NULL before initialize.
 *
 * Thread-safety: any thread.
 */
QVSDK_API const char* qvsdk_sdkmanager_error_string(qvsl_error_code code);

/* ---- Logging ------------------------------------------------------------------ */

/**
 * Opens a log file for a package or package group, or changes what an open
 * one takes for it. The same path (exactly as given) is one file.
 *
 * @param path the log file.
 * @param package a package id, or QVSDK_LOG_PACKAGE_SUPPORT,
 *        QVSDK_LOG_PACKAGE_SDK or QVSDK_LOG_PACKAGE_ALL.
 * @param level_mask QVSDK_LOG_LEVEL_* bits; with QVSDK_LOG_LEVEL_TIMING the
 *        file starts with the timing header lines.
 * @param options QVSDK_LOG_OPTION_* bits: the fields of each line.
 * @param max_size the size at which the file rolls over; 0 for no limit.
 * @param archive non-zero to keep rolled files.
 * @return QVSDK_SUCCESS; QVSDK_ERR_NOT_INITIALIZED; the logging package's code,
 *         mapped, when the file cannot be opened.
 *
 * Thread-safety: any thread; lines keep reaching the other open files.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_logging_enable(const char* path, uint32_t package, uint32_t level_mask,
                                                          uint32_t options, uint64_t max_size, uint8_t archive);

/**
 * Stops a package (or group) on a log file; the file is closed when no
 * package is left on it.
 *
 * @return QVSDK_SUCCESS; QVSDK_ERR_NOT_INITIALIZED; QVSDK_ERR_NOT_FOUND when
 *         the path is not open.
 *
 * Thread-safety: any thread.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_logging_disable(const char* path, uint32_t package);

/**
 * Hands every line written through the library to the callback as well.
 *
 * @param callback the callback, or NULL to stop the forwarding.
 * @param data passed to the callback.
 * @param package the package (or group) whose lines are wanted.
 * @param level_mask QVSDK_LOG_LEVEL_* bits.
 * @return QVSDK_SUCCESS; QVSDK_ERR_NOT_INITIALIZED; the logging package's own
 *         code, unmapped, when the package cannot be set.
 *
 * Thread-safety: any thread; the callback is called from whichever thread
 * writes a line.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_logging_enable_callback(qvsdk_log_callback callback, void* data,
                                                                   uint32_t package, uint32_t level_mask);

/**
 * Names an application package for log lines.
 *
 * @param package 224 to 252.
 * @param name the name shown in the lines.
 * @return QVSDK_SUCCESS; QVSDK_ERR_NOT_INITIALIZED; QVSDK_ERR_INVALID_ARG for
 *         another id.
 *
 * Thread-safety: any thread.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_logging_register_package(uint32_t package, const char* name);

/**
 * Writes one line to every open log file that takes it, then to the callback.
 *
 * @param line the source line, or 0.
 * @param source the source name, or NULL.
 * @param package the package id.
 * @param level exactly one QVSDK_LOG_LEVEL_* bit.
 * @param format printf-style format of the line, then its arguments.
 * @return QVSDK_SUCCESS; QVSDK_ERR_NOT_INITIALIZED; the first refusing log
 *         file's code, unmapped (for example for more than one level bit); the
 *         callback still gets the line.
 *
 * Thread-safety: any thread.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_logging_write(uint32_t line, const char* source, uint32_t package,
                                                         uint32_t level, const char* format, ...);
/** qvsdk_sdkmanager_logging_write with an argument list, which it reads once. */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_logging_vwrite(uint32_t line, const char* source, uint32_t package,
                                                          uint32_t level, const char* format, va_list args);

/* ---- Storage exports ------------------------------------------------------------ */
/* Starts a clean-up of a cache storage: its records older than 14 days are
 * removed, no more often than the earliest record can expire.
 *   storage_name  QVSDK_STORAGE_QUERYCACHE or QVSDK_STORAGE_CONTENTCACHE
 *   background    nonzero: on a worker thread of its own at idle priority;
 *                 0: on the calling thread, before the call returns
 * Answers 0; QVSDK_ERR_NOT_INITIALIZED; QVSDK_ERR_INVALID_ARG for any other
 * name (NULL too); QVSDK_WARN_NOT_FOUND when no storage provider is
 * registered (nothing starts); a failure to open the cache storage, mapped.
 * Thread-safe: one worker runs at a time; a start while one runs does nothing. */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_storage_cleanup(const char* storage_name, uint8_t background);
/* Flushes a cache storage through its storage provider; a clean-up that runs
 * is stopped first. Arguments and answers as qvsdk_sdkmanager_storage_cleanup;
 * the provider's flush result is not answered. Thread-safe. */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_storage_flush(const char* storage_name, uint8_t background);

/* ---- Exports by ordinal for sibling modules ----------------------------------- *
 * On Windows by number (GetProcAddress with MAKEINTRESOURCE); on ELF by name,
 * or through qvsdk_sdkmanager_ordinals, whose index n is the address of
 * ordinal n. None of them needs an initialize reference. */
QVSDK_API qvsl_error_code qvsl_memory_initialize(void);                                  /* 1 */
QVSDK_API qvsl_error_code qvsl_memory_shutdown(void);                                    /* 2 */
QVSDK_API qvsl_error_code qvsl_memory_free(void* block);                                 /* 3 */
QVSDK_API void* qvsl_memory_alloc(size_t size);                                          /* 4 */
QVSDK_API void* qvsl_memory_realloc(void* block, size_t size);                           /* 5 */
QVSDK_API void* qvsl_memory_memcpy(void* dest, const void* src, size_t count);           /* 6 */
QVSDK_API void* qvsl_memory_memmove(void* dest, const void* src, size_t count);          /* 7 */
QVSDK_API void* qvsl_memory_memset(void* dest, int value, size_t count);                 /* 8 */
QVSDK_API int16_t qvsl_memory_memcmp(const void* first, const void* second, size_t count); /* 9 */
typedef void (*qvsl_log_hook_fn)(uint32_t line, const char* source, uint32_t package, uint32_t level,
                                 const char* format, ...);
typedef qvsl_error_code (*qvsl_error_hook_fn)(uint32_t line, const char* source, qvsl_error_code code,
                                              const char* detail_format, ...);
extern QVSDK_API uint32_t qvsl_log_package_flags[255]; /* 10: level bits and line options per package */
extern QVSDK_API qvsl_log_hook_fn qvsl_log_hook;       /* 11: writes a log line, or NULL */
extern QVSDK_API qvsl_error_hook_fn qvsl_error_hook;   /* 12: reports an error, answers its code, or NULL */
/* 13: registers a provider by name (a copy of the table), as set_interface
 * does: QVSDK_ERR_INVALID_ARG for a NULL table, QVSDK_ERR_NOT_FOUND for an
 * unknown name, QVSDK_ERR_UNSUPPORTED for a name that takes no provider. */
QVSDK_API qvsl_error_code _sdkmgr_export_provider_register(const char* name, const void* table);
/* 14: the storage interface by name: QVSDK_ERR_INVALID_ARG for a NULL or
 * empty name or a NULL out_table, QVSDK_ERR_UNSUPPORTED for any name but
 * QVSDK_INTERFACE_STORAGE; otherwise as get_interface. */
QVSDK_API qvsl_error_code _sdkmgr_export_storage_interface_get(const char* name, void** out_table);
#ifndef _WIN32
extern QVSDK_API void* const qvsdk_sdkmanager_ordinals[];
#endif

/* ---- Result objects -------------------------------------------------------------
 * A result object (sdkmgr_mdo) is a read-only view of a service response, of
 * an identifier or of anything a provider describes: typed values addressed
 * by value keys ("qvsdk_val_*") and child objects addressed by context keys
 * ("qvsdk_ctx_*"), each with a 1-based ordinal. Value texts and context names
 * are owned by the object and live as long as it; child handles are new
 * references the caller releases.
 *
 * Every export on an existing object records its result on the object (a
 * success clears the record; read it with qvsdk_sdkmanager_error_extended_info).
 * Each object's calls are serialized by the object's own lock: any thread may
 * call, on any object, at any time, as long as the object is not released
 * meanwhile. Before initialize every export answers QVSDK_ERR_NOT_INITIALIZED. */

/* sdkmgr_mdo and the provider contract qvsdk_mdo_provider (below) are
 * declared with the lookup interface, which hands result objects out. A row of
 * the render table: */
typedef struct sdkmgr_render_field sdkmgr_render_field;

#define QVSDK_ERR_RESULT_NOT_A_HANDLE QVSDK_ERR_INCORRECT_USAGE /* a provider child that is no result object */
#define QVSDK_ERR_TAG_ID 0x90800009u /* an id without tag that cannot be split or parsed */
#define QVSDK_ERR_RENDER 0x9080003Du /* the XML renderer produced no text */
#define QVSDK_ERR_SERVER 0x90800162u /* a document that cannot be read */

/* Render flags of qvsdk_sdkmanager_mdo_render_to_xml: which rows of the render
 * table appear besides those always written. */
#define QVSDK_RENDER_DETAILED 0x1u       /* sortable and name-part forms, origins, eras, dates, counts ... */
#define QVSDK_RENDER_CREDITS 0x2u        /* the album-level CREDIT children */
#define QVSDK_RENDER_EXTDATA 0x10u       /* MDO: the object's own serialized text */
#define QVSDK_RENDER_PRODUCT_ID 0x20u    /* PRODUCT_ID */
#define QVSDK_RENDER_DISCOVER_SEED 0x40u /* DISCOVER_SEED */
#define QVSDK_RENDER_TUI 0x80u           /* TUI and TUI_MATCH_PRODUCT */
#define QVSDK_RENDER_INTERNAL 0x200u     /* REV, TOC, MATCH_TYPE, LOOKUP_TYPE, genre ids ... */
#define QVSDK_RENDER_GENRE 0x1000u
#define QVSDK_RENDER_GENRE_META 0x2000u
#define QVSDK_RENDER_GENRE_MICRO 0x4000u
/* Bits above 0xFFFF act only through an object's flags word or the interface's render slot. */
#define QVSDK_RENDER_CONTENT 0x40000u          /* CONTENT (external ids) */
#define QVSDK_RENDER_PHONETICS 0x80000u        /* ARTIST_LEXOVO, TITLE_LEXOVO */
#define QVSDK_RENDER_TEMPO_MOOD 0x1000000u     /* TEMPO_* and MOOD_* */
#define QVSDK_RENDER_CLASSICAL 0x4000000u      /* TITLE_TLS, CLASSICAL_DATA, AUDIO_WORK, composition rows */
#define QVSDK_RENDER_YOMI 0x8000000u           /* ARTIST_YOMI, ARTIST_BETSUMEI, TITLE_YOMI */
#define QVSDK_RENDER_NO_EXTRA_PAIRS 0x10000000u /* leaves out a provider's extra pairs */

/* Id sources of qvsdk_sdkmanager_mdo_create_from_id. */
#define QVSDK_ID_SOURCE_DSKBID "qvsdk_id_source_dskbid" /* any letter case */
#define QVSDK_ID_SOURCE_ALBUM "qvsdk_id_source_album"
#define QVSDK_ID_SOURCE_TRACK "qvsdk_id_source_track"
#define QVSDK_ID_SOURCE_CONTRIBUTOR "qvsdk_id_source_contributor"
#define QVSDK_ID_SOURCE_VIDEOWORK "qvsdk_id_source_videowork"
#define QVSDK_ID_SOURCE_VIDEOSEASON "qvsdk_id_source_videoseason"
#define QVSDK_ID_SOURCE_VIDEOSERIES "qvsdk_id_source_videoseries"
#define QVSDK_ID_SOURCE_VIDEOPROD "qvsdk_id_source_videoprod"
#define QVSDK_ID_SOURCE_VIDEODISC "qvsdk_id_source_videodisc"
#define QVSDK_ID_SOURCE_LYRIC "qvsdk_id_source_lyric"

/* _qvsdk_mdo_interface: the result-object operations for sibling modules.
 * The slots do not check the registration of a handle (the exports do);
 * 0 ordinals are QVSDK_ERR_INVALID_ARG. */
typedef struct sdkmgr_mdo_interface {
    sdkmgr_table_free_fn free;
    /* A new object (one reference, registered) over the provider's data and
     * table, which must stay valid until the table's release slot runs. */
    qvsl_error_code (*create)(void* provider_data, const qvsdk_mdo_provider* provider, uint32_t flags,
                              sdkmgr_mdo** out_mdo);
    qvsl_error_code (*addref)(sdkmgr_mdo* mdo);
    qvsl_error_code (*release)(sdkmgr_mdo* mdo);
    qvsl_error_code (*get_context)(sdkmgr_mdo* mdo, const char** out_context);
    qvsl_error_code (*value_count)(sdkmgr_mdo* mdo, const char* key, uint32_t* out_count);
    qvsl_error_code (*value_get)(sdkmgr_mdo* mdo, const char* key, uint32_t ordinal, const char** out_value);
    qvsl_error_code (*child_count)(sdkmgr_mdo* mdo, const char* key, uint32_t* out_count);
    qvsl_error_code (*child_get)(sdkmgr_mdo* mdo, const char* key, uint32_t ordinal, uint8_t detach,
                                 sdkmgr_mdo** out_child);
    qvsl_error_code (*get_provider_data)(sdkmgr_mdo* mdo, void** out_data);
    qvsl_error_code (*get_flags)(sdkmgr_mdo* mdo, uint32_t* out_flags);
    qvsl_error_code (*set_locale)(sdkmgr_mdo* mdo, const char* language, const char* region,
                                  const char* descriptor);
    qvsl_error_code (*get_locale)(sdkmgr_mdo* mdo, const char** out_language, const char** out_region,
                                  const char** out_descriptor);
    qvsl_error_code (*set_transcription_lang)(sdkmgr_mdo* mdo, const char* language);
    /* All 32 render flags; a NULL row renders the object's own context. Free the text with render_free. */
    qvsl_error_code (*render_to_xml)(sdkmgr_mdo* mdo, uint32_t flags, const sdkmgr_render_field* row,
                                     const char** out_xml);
    qvsl_error_code (*render_free)(const char* xml);
} sdkmgr_mdo_interface;

/* qvsdk_mdo_provider: the contract between a result object and the provider
 * that gives it its content. A result-object handle knows nothing of keys,
 * paths or responses:
 * it counts references, runs every provider call under its own lock and
 * passes keys, 1-based ordinals and locale texts through. The built-in
 * providers (path-mapped objects, the response map) and sibling modules fill
 * this table; a sibling hands it to the create slot of _qvsdk_mdo_interface.
 *
 * Every slot answers a result code, 0 for success. A NULL slot means the
 * operation is unsupported; the result-object layer then answers for it
 * (see each slot). "data" is the provider data the handle was created with.
 * Texts a slot hands out stay owned by the provider data and must live as
 * long as the object. */
struct qvsdk_mdo_provider {
    /* 0: frees the table itself; never called by the result-object layer
     * (static tables leave it NULL). */
    qvsl_error_code (*free)(qvsdk_mdo_provider* table);
    /* 1: the object's context name, such as "qvsdk_ctx_album". NULL: the
     * layer answers QVSDK_WARN_NOT_FOUND. */
    qvsl_error_code (*get_context)(void* data, const char** out_context);
    /* 2: the number of children under a child key. */
    qvsl_error_code (*child_count)(void* data, const char* key, uint32_t* out_count);
    /* 3: the ordinal-th child: either child data with a non-NULL child table
     * (the layer wraps them into a new handle with the parent's flags), or a
     * NULL table and, in place of the data, a result-object handle that
     * already counts the caller's reference. The detach flag is the caller's. */
    qvsl_error_code (*child_get)(void* data, const char* key, uint32_t ordinal, uint8_t detach,
                                 void** out_child_data, const qvsdk_mdo_provider** out_child_table);
    /* 4: the number of values under a value key. */
    qvsl_error_code (*value_count)(void* data, const char* key, uint32_t* out_count);
    /* 5: the ordinal-th value. */
    qvsl_error_code (*value_get)(void* data, const char* key, uint32_t ordinal, const char** out_value);
    /* 6: extra name/value pairs for rendering, asked for index 0, 1, 2 ...
     * until a nonzero answer; pairs with an empty name are skipped. */
    qvsl_error_code (*extra_pair_get)(void* data, uint32_t index, const char** out_name, const char** out_value);
    /* 7: stores the locale. Each text is "" or a canonical text of the
     * layer's locale map, valid until library shutdown. NULL: a locale set
     * succeeds and changes nothing. */
    qvsl_error_code (*set_locale)(void* data, const char* language, const char* region, const char* descriptor);
    /* 8: what set_locale stored. NULL: the layer answers three "". */
    qvsl_error_code (*get_locale)(void* data, const char** out_language, const char** out_region,
                                  const char** out_descriptor);
    /* 9: stores the transcription language, a canonical text of the layer's
     * transcription-language map. NULL: QVSDK_ERR_UNSUPPORTED. */
    qvsl_error_code (*set_transcription_lang)(void* data, const char* language);
    /* 10: frees the provider data; called exactly once, when the object's
     * last reference goes. Must not be NULL: create refuses such a table. */
    qvsl_error_code (*release)(void* data);
};

/**
 * The object's context name, such as "qvsdk_ctx_album".
 *
 * @param mdo the result object
 * @param out_context receives the name, owned by the object
 * @return 0; QVSDK_WARN_NOT_FOUND when the provider names no context;
 *         QVSDK_ERR_INVALID_ARG for a NULL out pointer or object;
 *         QVSDK_ERR_INVALID_HANDLE, QVSDK_ERR_WRONG_HANDLE_TYPE for a pointer
 *         that is not a registered result object.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_mdo_get_context(sdkmgr_mdo* mdo, const char** out_context);

/**
 * The number of values of a value key.
 *
 * @param mdo the result object
 * @param key a value key ("qvsdk_val_*")
 * @param out_count receives the count; 0 when the key has nothing to count
 * @return 0; QVSDK_ERR_INVALID_ARG for an empty key or a NULL pointer;
 *         QVSDK_ERR_UNSUPPORTED for a key this kind of object does not know;
 *         QVSDK_WARN_NOT_FOUND when the provider cannot count;
 *         the handle codes of qvsdk_sdkmanager_mdo_get_context.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_mdo_value_count(sdkmgr_mdo* mdo, const char* key, uint32_t* out_count);

/**
 * The ordinal-th value of a value key.
 *
 * @param mdo the result object
 * @param key a value key
 * @param ordinal 1 for the first value
 * @param out_value receives the text, owned by the object; may be NULL to
 *        test that the value exists
 * @return 0; QVSDK_WARN_NOT_FOUND when there is no such value;
 *         QVSDK_ERR_INVALID_ARG for an empty key, ordinal 0 or a NULL object;
 *         QVSDK_ERR_UNSUPPORTED for an unknown key; QVSDK_ERR_NO_MEMORY
 *         while a computed value ("qvsdk_val_productid",
 *         "qvsdk_val_extdata") is made; the handle codes.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_mdo_value_get(sdkmgr_mdo* mdo, const char* key, uint32_t ordinal,
                                                         const char** out_value);

/**
 * The number of children of a context key.
 *
 * @param mdo the result object
 * @param key a child-context key ("qvsdk_ctx_*")
 * @param out_count receives the count; 0 when there is nothing to count
 * @return as qvsdk_sdkmanager_mdo_value_count.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_mdo_child_count(sdkmgr_mdo* mdo, const char* key, uint32_t* out_count);

/**
 * The ordinal-th child object of a context key, as a new reference.
 *
 * @param mdo the result object
 * @param key a child-context key
 * @param ordinal 1 for the first child
 * @param out_child receives the child, released with qvsdk_sdkmanager_mdo_release;
 *        may be NULL: the child is then released at once
 * @return 0; QVSDK_WARN_NOT_FOUND when there is no such child;
 *         QVSDK_ERR_INVALID_ARG for an empty key, ordinal 0 or a NULL object;
 *         QVSDK_ERR_UNSUPPORTED for a key this kind of object does not know;
 *         QVSDK_ERR_NOT_FOUND for a known key that names no child;
 *         QVSDK_ERR_INCORRECT_USAGE when the provider answered no object
 *         (as for the key of a computed value); QVSDK_ERR_NO_MEMORY; the
 *         handle codes.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_mdo_child_get(sdkmgr_mdo* mdo, const char* key, uint32_t ordinal,
                                                         sdkmgr_mdo** out_child);

/**
 * Counts one more reference to the object.
 *
 * @return 0; QVSDK_ERR_INVALID_ARG for NULL; the handle codes.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_mdo_addref(sdkmgr_mdo* mdo);

/**
 * Drops one reference; the last frees the object and its provider data.
 * The result is not recorded (the object may be gone).
 *
 * @param mdo the result object, or NULL (success, nothing done)
 * @return 0; the handle codes.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_mdo_release(sdkmgr_mdo* mdo);

/**
 * Sets the locale in which list-backed values are read. Each text may be
 * NULL or "" (not set); any of the 16 languages ("eng", "ger", "jpn" ...),
 * three regions ("list_region_global", "list_region_us",
 * "list_region_japan") and two descriptors ("list_desc_simplified",
 * "list_desc_detailed") is accepted in any position and any letter case.
 *
 * @return 0 (also for a provider without locales); QVSDK_WARN_NOT_FOUND for
 *         a text outside those, when nothing changes; QVSDK_ERR_INVALID_ARG
 *         for a NULL object; the handle codes.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_mdo_set_locale(sdkmgr_mdo* mdo, const char* language, const char* region,
                                                          const char* descriptor);

/**
 * Sets the language of phonetic transcriptions: a country and a language
 * code joined by an underscore, letter case as written ("USA_eng",
 * "JPN_jpn", "DEU_ger" ...).
 *
 * @return 0; QVSDK_WARN_NOT_FOUND for an unknown language;
 *         QVSDK_ERR_UNSUPPORTED when the object has no transcriptions;
 *         QVSDK_ERR_INVALID_ARG for an empty language or a NULL object;
 *         the handle codes.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_mdo_set_transcription_lang(sdkmgr_mdo* mdo, const char* language);

/**
 * Renders the object as an XML document (no declaration, two blanks of
 * indent per level), by the render table of its context.
 *
 * @param mdo the result object
 * @param flags QVSDK_RENDER_* bits, or-ed with the object's own flags word
 * @param out_xml receives the text; free it with qvsdk_sdkmanager_string_free
 * @return 0; QVSDK_ERR_UNSUPPORTED for a context the render table does not
 *         know; QVSDK_ERR_RENDER; QVSDK_ERR_NO_MEMORY;
 *         QVSDK_ERR_INVALID_ARG for a NULL pointer; the handle codes.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_mdo_render_to_xml(sdkmgr_mdo* mdo, uint16_t flags, const char** out_xml);

/**
 * The object as serialized text, to be restored with
 * qvsdk_sdkmanager_mdo_deserialize, in this or another run. Serialized text
 * is obscured, not protected: it is compressed and enciphered with a key
 * every copy of the library shares, so anyone can read what it holds. Keep
 * it no safer than its contents need.
 *
 * @param out_text receives the text; free it with qvsdk_sdkmanager_string_free
 * @return 0; QVSDK_ERR_INVALID_ARG; QVSDK_ERR_NO_MEMORY; the handle codes.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_mdo_serialize(sdkmgr_mdo* mdo, const char** out_text);

/**
 * A result object restored from serialized text. Thread-safe.
 *
 * @param text serialized text
 * @param out_mdo receives the object, released with qvsdk_sdkmanager_mdo_release
 * @return 0; QVSDK_ERR_DATAENCODE for a text that does not open (tampered or
 *         truncated); QVSDK_ERR_INVALID_ARG for an empty text, a NULL out
 *         pointer or a text that is not Base64; QVSDK_ERR_SERVER for
 *         opened text that is not a document; QVSDK_ERR_NO_MEMORY.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_mdo_deserialize(const char* text, sdkmgr_mdo** out_mdo);

/**
 * A result object made from an identifier kept earlier: its values
 * "qvsdk_val_tui", "qvsdk_val_tui_tag", "qvsdk_val_productid" and
 * "qvsdk_val_extdata" can be read and it can be serialized. Thread-safe.
 *
 * @param id the identifier; with an empty tag, a tag id (or, for
 *        QVSDK_ID_SOURCE_DSKBID, a compound id "N+id+tag")
 * @param tag 1 to 32 hex digits, or NULL or ""
 * @param id_source one of the QVSDK_ID_SOURCE_* texts
 * @param out_mdo receives the object, released with qvsdk_sdkmanager_mdo_release
 * @return 0; QVSDK_ERR_INVALID_ARG for an empty id or source, a tag that is
 *         not hex, an unknown source or a NULL out pointer; QVSDK_ERR_TAG_ID
 *         for an id without tag that cannot be split or parsed;
 *         QVSDK_ERR_NO_MEMORY.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_mdo_create_from_id(const char* id, const char* tag, const char* id_source,
                                                              sdkmgr_mdo** out_mdo);

/* ---- Lists -------------------------------------------------------------------------
 * Descriptive lists (genres, moods, eras, ...) by list type ("list_type_*"),
 * language, region ("list_region_*") and descriptor ("list_desc_*"),
 * downloaded through the lookup provider and kept in the list cache, one
 * list per language and list name. A list handle (QVSDK_MAGIC_LIST) holds a
 * reference, dropped by qvsdk_sdkmanager_list_release. Elements and the texts
 * the getters answer belong to their list: valid while it lives (also across
 * an update, which replaces the list's content for every holder), never
 * freed by the caller. Every list function may be called from any thread. */
typedef struct sdkmgr_list sdkmgr_list;
typedef struct sdkmgr_list_element sdkmgr_list_element;

/* States of the list status callback. */
#define QVSDK_LIST_STATE_CONNECTED 1u    /* the connection was created */
#define QVSDK_LIST_STATE_SENDING 2u      /* transaction started, redirected, sending (current, total) */
#define QVSDK_LIST_STATE_RECEIVING 3u    /* request sent, response coming (current, total) */
#define QVSDK_LIST_STATE_DISCONNECTED 4u /* the connection was destroyed */

/* Called on the downloading thread; writing 1 to *abort stops the download. */
typedef void (*qvsdk_list_status_callback)(void* data, uint32_t state, uint32_t current, uint32_t total,
                                           uint8_t* abort);

/* Keys of qvsdk_sdkmanager_list_element_get_value; any other key is read as
 * a path under the element's item. */
#define QVSDK_LIST_KEY_DESC "qvsdk_list_key_desc"
#define QVSDK_LIST_KEY_RATINGTYPE_ID "qvsdk_list_key_ratingtype_id"

/* _qvsdk_listmanager_interface: the lists for sibling modules. No handle is
 * validated or registered; codes come from the lists engine as they are,
 * QVSDK_ERR_INVALID_ARG for a missing required argument. */
typedef struct sdkmgr_listmanager_interface {
    sdkmgr_table_free_fn free;
    /* The retrieval of qvsdk_sdkmanager_list_retrieve; client and user may
     * be NULL (then only cached lists are found, else
     * QVSDK_WARN_LIST_UNAVAILABLE), and so may out_list (the list is only
     * loaded into the cache). */
    qvsl_error_code (*list_retrieve)(const char* list_type, const char* language, const char* region,
                                     const char* descriptor, sdkmgr_client* client, sdkmgr_user* user,
                                     qvsdk_list_status_callback callback, void* callback_data,
                                     sdkmgr_list** out_list);
    qvsl_error_code (*list_release)(sdkmgr_list* list); /* NULL is success */
    /* 0 even when the list has no type (then *out_type is left alone). */
    qvsl_error_code (*list_get_type)(sdkmgr_list* list, const char** out_type);
    qvsl_error_code (*list_get_display_string_by_id)(sdkmgr_list* list, uint32_t id, uint32_t level,
                                                     const char** out_display);
    qvsl_error_code (*list_get_element_by_id)(sdkmgr_list* list, uint32_t id, uint32_t level,
                                              sdkmgr_list_element** out_element);
    qvsl_error_code (*element_get_id)(sdkmgr_list_element* element, uint32_t* out_id);
    qvsl_error_code (*element_get_id_for_submit)(sdkmgr_list_element* element, uint32_t* out_id);
    qvsl_error_code (*element_get_child_count)(sdkmgr_list_element* element, uint32_t* out_count);
    /* index from 1 (0 is QVSDK_ERR_INVALID_ARG) */
    qvsl_error_code (*element_get_child)(sdkmgr_list_element* element, uint32_t index,
                                         sdkmgr_list_element** out_child);
    qvsl_error_code (*language_id_to_code)(const char* id, const char** out_code);
    qvsl_error_code (*language_code_to_id)(const char* code, const char** out_id);
} sdkmgr_listmanager_interface;

/* Codes every list export may answer besides its own: QVSDK_ERR_NOT_INITIALIZED
 * (not reported), QVSDK_ERR_INVALID_ARG for a missing argument,
 * QVSDK_ERR_INVALID_HANDLE or QVSDK_ERR_WRONG_HANDLE_TYPE for a handle that
 * is not (or is not a) registered list, element, client, user or result
 * object, and the engine's not-found answers mapped (QVSDK_WARN_NOT_FOUND or
 * QVSDK_ERR_NOT_FOUND). The result is recorded on the handle called with. */

/**
 * The list of a type, language, region and descriptor: from the list cache,
 * else downloaded through the client's lookup provider and cached.
 *
 * @param list_type a "list_type_*" key (non-empty)
 * @param language a language code ("eng") or id ("1" to "99"), or NULL
 * @param region a "list_region_*" key or NULL
 * @param descriptor a "list_desc_*" key or NULL
 * @param client, user required
 * @param callback status of a download, or NULL; callback_data its data
 * @param out_list receives the list, released with qvsdk_sdkmanager_list_release
 * @return 0; QVSDK_ERR_INVALID_ARG also for an unknown type, region,
 *         descriptor or language; QVSDK_ERR_NOT_FOUND when the service has no
 *         such list; the download's failure (an abort by the callback is
 *         QVSDK_ERR_QUERY). Genre lists also bring the
 *         genre mapping into the cache.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_retrieve(const char* list_type, const char* language,
                                                         const char* region, const char* descriptor,
                                                         sdkmgr_client* client, sdkmgr_user* user,
                                                         qvsdk_list_status_callback callback, void* callback_data,
                                                         sdkmgr_list** out_list);

/**
 * Downloads a newer revision of the list when its revision level is 0, when
 * it was not deserialized, or when its serialized timestamp is more than ten
 * days old; the service answering that there is no newer one keeps the list.
 * Readers of the list wait while it updates.
 *
 * @param out_updated 1 when the content was replaced, else 0
 * @return 0; QVSDK_ERR_NOT_FOUND when the service has no such list; the
 *         download's failure.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_update(sdkmgr_list* list, sdkmgr_client* client, sdkmgr_user* user,
                                                       qvsdk_list_status_callback callback, void* callback_data,
                                                       uint8_t* out_updated);

/** Drops one reference; NULL is success; QVSDK_ERR_INCORRECT_USAGE when the caller holds none (a list released
 * more often than it was retrieved or deserialized). */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_release(sdkmgr_list* list);

/**
 * The list as serialized text with the time it was written (genre lists with
 * the genre mapping when cached); freed with qvsdk_sdkmanager_string_free.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_serialize(sdkmgr_list* list, const char** out_text);

/**
 * A list from serialized text; the cached list of the same name and language
 * when there is one.
 *
 * @return 0; QVSDK_ERR_INVALID_ARG for text that is not a serialized list;
 *         QVSDK_ERR_NOT_FOUND for a list without a name.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_deserialize(const char* text, sdkmgr_list** out_list);

/**
 * The list as XML, nested down to `levels` (non-zero); `full` bit 0 adds each
 * element's SUBMIT_ID. Freed with qvsdk_sdkmanager_string_free.
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_render_to_xml(sdkmgr_list* list, uint32_t levels, uint8_t full,
                                                              const char** out_xml);

/** The list's type key ("list_type_*"). */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_get_type(sdkmgr_list* list, const char** out_text);
/** The list's language: the counterpart of the document's LANG (id "1" for code "eng", "eng" for "1"). */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_get_language(sdkmgr_list* list, const char** out_text);
/** The region key, or NULL with 0 when the list has none. */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_get_region(sdkmgr_list* list, const char** out_text);
/** The descriptor key, or NULL with 0 when the list has none. */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_get_descriptor(sdkmgr_list* list, const char** out_text);
/** The number of levels. */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_get_level_count(sdkmgr_list* list, uint32_t* out_count);
/** The number of elements on a level (from 1); past the last level an out-of-range error (0x90800361). */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_get_element_count(sdkmgr_list* list, uint32_t level,
                                                                  uint32_t* out_count);
/** The element at a level (from 1) and index (from 0); past the last an out-of-range error (0x90800361). */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_get_element(sdkmgr_list* list, uint32_t level, uint32_t index,
                                                            sdkmgr_list_element** out_element);
/** The element of an id (non-zero) as it is; QVSDK_WARN_NOT_FOUND for an unknown id. */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_get_element_by_id(sdkmgr_list* list, uint32_t id,
                                                                  sdkmgr_list_element** out_element);
/**
 * The element whose id the result object holds for the list's type (its
 * ordinal-th value, from 1), at a level (0: as it is).
 */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_get_element_by_mdo(sdkmgr_list* list, sdkmgr_mdo* mdo,
                                                                   uint32_t ordinal, uint32_t level,
                                                                   sdkmgr_list_element** out_element);
/** The display string of an id (non-zero) at a level (0: as it is). */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_get_display_string_by_id(sdkmgr_list* list, uint32_t id,
                                                                         uint32_t level, const char** out_text);
/** The display string of the element whose id the result object holds. */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_get_display_string_by_mdo(sdkmgr_list* list, sdkmgr_mdo* mdo,
                                                                          uint32_t ordinal, uint32_t level,
                                                                          const char** out_text);
/** The element's display string (NULL with 0 when it has none). */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_element_get_display_string(sdkmgr_list_element* element,
                                                                           const char** out_text);
/** The element's id. */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_element_get_id(sdkmgr_list_element* element, uint32_t* out_id);
/** The element's id for submissions (its master id). */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_element_get_id_for_submit(sdkmgr_list_element* element,
                                                                          uint32_t* out_id);
/** A value of the element: QVSDK_LIST_KEY_* or a path under its item (non-empty key). */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_element_get_value(sdkmgr_list_element* element, const char* key,
                                                                  const char** out_text);
/** The parent; QVSDK_WARN_NOT_FOUND for an element at the top. */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_element_get_parent(sdkmgr_list_element* element,
                                                                   sdkmgr_list_element** out_parent);
/** The element's level (from 1). */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_element_get_level(sdkmgr_list_element* element, uint32_t* out_level);
/** The number of children (0 without). */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_element_get_child_count(sdkmgr_list_element* element,
                                                                        uint32_t* out_count);
/** The child at an index (from 0). */
QVSDK_API qvsl_error_code qvsdk_sdkmanager_list_element_get_child(sdkmgr_list_element* element, uint32_t index,
                                                                  sdkmgr_list_element** out_child);

QVSDK_EXTERN_C_END


#endif
