// The query protocol's POST exchange (module qvsp_helpers), and what it
// shares with the content client: progress reports, Location resolution and
// the strict reading of a body of announced length.
#ifndef QVSP_HELPERS_H
#define QVSP_HELPERS_H

#include "qvsl_hdo.h"
#include "qvsl_http.h"
#include "qvsl_qvsp.h"

#ifdef __cplusplus
namespace qvsp {

struct progress {
    qvsl_qvsp_status_fn callback;
    void* data;
    // True when the owner answered abort.
    bool notify(uint32_t state, uint32_t current = 0, uint32_t total = 0) const {
        if (callback == nullptr) return false;
        uint8_t abort = 0;
        callback(data, state, current, total, &abort);
        return abort == 1;
    }
};

// An option's text, or null when the map or the key is missing.
const char* option(qvsl_stringmap* options, const char* key);
// A decimal option: `fallback` when missing, unreadable, above `ceiling`, or
// 0 where 0 means the default.
uint32_t option_number(qvsl_stringmap* options, const char* key, uint32_t fallback, bool zero_is_default,
                       uint64_t ceiling);
// Time-outs, I/O errors and connection shortages: worth another attempt.
bool retryable(qvsl_error_code code);
// The status line of the answer as the values PREFIX_http_version,
// PREFIX_status_reason and PREFIX_status_code of the status node (may be null).
void add_status_values(hdo_node* status, qvsl_http_connection* http, const char* prefix);

// The absolute URL a Location names, seen from `base`: absolute ones as they
// are, "//host..." with http, "/path" on the base's host, others beside the
// base's last path segment. A new text (qvsl_memory_free), or null without
// memory.
char* resolve_location(const char* base, const char* location);

// The announced length: present only when "Content-Length" is all digits;
// `package` composes the error (0xPPPP0089 beyond `cap`).
struct length_answer {
    bool present;
    bool too_large;
    uint32_t length;
};
length_answer content_length(qvsl_http_connection* connection, uint32_t cap);

// Reads exactly `length` bytes in pieces of `chunk` into a new zero-filled
// block of length + 1 (qvsl_memory_free). Before each piece, and once more
// when a read yields nothing, `state` is reported with the bytes so far; an
// abort gives `aborted`. A body that ends early gives `io_error`: a short
// item is never handed out as a whole one.
struct body_codes {
    qvsl_error_code no_memory;
    qvsl_error_code aborted;
    qvsl_error_code io_error;
};
qvsl_error_code read_body(qvsl_http_connection* connection, const progress& report, uint32_t state, uint32_t length,
                          uint32_t chunk, const body_codes& codes, uint8_t** out_data, uint32_t* out_size);

}  // namespace qvsp
#endif

QVSDK_EXTERN_C_BEGIN

/* Largest response body the protocol client takes: qv-crypt-4's data cap
 * and its envelope. */
uint32_t qvsp_helpers_body_cap(void);

/* Posts the body (may be null when its size is 0) with the headers to the URL,
 * following Location answers up to `max_redirects`, and reads the answer's
 * body: a new block of *out_size bytes and a zero (qvsl_memory_free), or null
 * and 0 for an empty one. */
QVSL_MUST_USE qvsl_error_code qvsp_helpers_post(qvsl_qvsp_status_fn callback, void* callback_data,
                                                qvsl_http_connection* connection, qvsl_stringmap* headers,
                                                const char* url, const void* body, uint32_t size,
                                                uint32_t chunk_size, uint32_t max_redirects, uint8_t** out_body,
                                                uint32_t* out_size);

QVSDK_EXTERN_C_END

#endif
