// Status records of lookups and content requests: the numbering of their
// statuses, the events of the protocol and content clients they come from,
// the forms a sender builds, and the adapter between a provider's reports
// and the caller's status callback.
#ifndef SDKMGR_LOOKUP_STATUS_H
#define SDKMGR_LOOKUP_STATUS_H

#include <stddef.h>

#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

// The provider's status callback; its data is a lookup or content handle
// (both open with the same five fields). Without a callback in the handle
// the abort byte is 0; else the handle's callback gets the record unchanged
// and a local abort byte preset to 0, which is copied back.
void _sdkmgr_status_adapter(void* handle, const sdkmgr_status_record* record, uint8_t* abort);

// The status of an event of the query-protocol connection or of the content
// client; QVSDK_STATUS_UNKNOWN for event 0 and any event outside the table.
uint32_t _sdkmgr_status_of_protocol_event(uint32_t event);
uint32_t _sdkmgr_status_of_content_event(uint32_t event);

QVSDK_EXTERN_C_END

namespace sdkmgr {

enum class status_form : uint8_t { short_record, progress_record, error_record };

// One status: its form and the events it comes from.
constexpr uint32_t kNoEvent = 0xFFFFFFFFu;
struct status_row {
    uint32_t status;
    status_form form;
    uint32_t protocol_event;  // kNoEvent: none
    uint32_t content_event;   // kNoEvent: none
};
extern const status_row kStatusRows[];
extern const size_t kStatusRowCount;

status_form status_form_of(uint32_t status);

// The record of an event status: the short form, or the progress form with
// the two counts, as the status asks. `head` points at whichever it is.
struct status_event_record {
    union {
        sdkmgr_status_record brief;
        sdkmgr_status_progress progress;
    };
    const sdkmgr_status_record* head() const { return &brief; }
};
status_event_record status_record_of(uint32_t status, uint32_t current, uint32_t total);

// Sends a record; answers the callback's abort byte (0 without a callback).
uint8_t status_send(sdkmgr_status_callback callback, void* data, const sdkmgr_status_record* record);
// Sends the error form; its abort answer is ignored.
void status_send_error(sdkmgr_status_callback callback, void* data, qvsl_error_code code, const char* api_name,
                       const char* message);

// Readers: the progress or error form of a record, or NULL when its size
// word does not cover that form (or its status is another form's).
const sdkmgr_status_progress* status_progress_of(const sdkmgr_status_record* record);
const sdkmgr_status_error* status_error_of(const sdkmgr_status_record* record);

}  // namespace sdkmgr

#endif
