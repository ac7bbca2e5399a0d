// Status records: one numbering for the records of lookups and content
// requests, built from the events of the protocol and content clients.
#include "sdkmgr_lookup_status.h"

#include "sdkmgr_intf_lookup.h"

namespace sdkmgr {

// Written from the status table by a one-off script and checked against a
// copy made apart (tests/data/lookup_tables.tsv).
constinit const status_row kStatusRows[] = {
    // status, form, protocol event, content event
    {0, status_form::short_record, 0, 0},  // event 0 or an event number outside the table
    {1, status_form::short_record, 1, 1},  // connection created
    {2, status_form::short_record, 2, kNoEvent},  // request added
    {3, status_form::short_record, 3, kNoEvent},  // pass started
    {4, status_form::short_record, kNoEvent, kNoEvent},  // query cache: lookup of one request begins
    {5, status_form::short_record, kNoEvent, kNoEvent},  // query cache: request answered from the cache
    {6, status_form::short_record, kNoEvent, kNoEvent},  // query cache: request not in the cache, it will be sent
    {7, status_form::short_record, kNoEvent, kNoEvent},  // query cache: storage full
    {8, status_form::short_record, 4, 2},  // transaction started
    {9, status_form::short_record, 5, 3},  // redirected
    {10, status_form::progress_record, 6, 4},  // sending started
    {11, status_form::progress_record, 7, kNoEvent},  // sending in progress
    {12, status_form::progress_record, 8, 5},  // sent
    {13, status_form::progress_record, 10, 7},  // receiving in progress
    {14, status_form::short_record, 9, 6},  // receiving started
    {15, status_form::short_record, 11, kNoEvent},  // pass ended
    {16, status_form::short_record, 12, 8},  // executed
    {17, status_form::short_record, 13, kNoEvent},  // response fetched
    {18, status_form::short_record, 14, 9},  // connection destroyed
    {19, status_form::error_record, kNoEvent, kNoEvent},  // error
};
constinit const size_t kStatusRowCount = sizeof kStatusRows / sizeof kStatusRows[0];

status_form status_form_of(uint32_t status) {
    for (size_t i = 0; i < kStatusRowCount; ++i) {
        if (kStatusRows[i].status == status) return kStatusRows[i].form;
    }
    return status_form::short_record;
}

status_event_record status_record_of(uint32_t status, uint32_t current, uint32_t total) {
    status_event_record record{};
    if (status_form_of(status) == status_form::progress_record) {
        record.progress = {static_cast<uint32_t>(sizeof(sdkmgr_status_progress)), status, current, total};
    } else {
        record.brief = {static_cast<uint32_t>(sizeof(sdkmgr_status_record)), status};
    }
    return record;
}

uint8_t status_send(sdkmgr_status_callback callback, void* data, const sdkmgr_status_record* record) {
    if (callback == nullptr || record == nullptr) return 0;
    uint8_t abort = 0;
    callback(data, record, &abort);
    return abort;
}

void status_send_error(sdkmgr_status_callback callback, void* data, qvsl_error_code code, const char* api_name,
                       const char* message) {
    const sdkmgr_status_error record = {static_cast<uint32_t>(sizeof(sdkmgr_status_error)), QVSDK_STATUS_ERROR, code,
                                        api_name, message};
    (void)status_send(callback, data, reinterpret_cast<const sdkmgr_status_record*>(&record));  // no abort to heed
}

const sdkmgr_status_progress* status_progress_of(const sdkmgr_status_record* record) {
    if (record == nullptr || record->size < sizeof(sdkmgr_status_progress) ||
        status_form_of(record->status) != status_form::progress_record)
        return nullptr;
    return reinterpret_cast<const sdkmgr_status_progress*>(record);
}

const sdkmgr_status_error* status_error_of(const sdkmgr_status_record* record) {
    if (record == nullptr || record->size < sizeof(sdkmgr_status_error) || record->status != QVSDK_STATUS_ERROR)
        return nullptr;
    return reinterpret_cast<const sdkmgr_status_error*>(record);
}

}  // namespace sdkmgr

namespace {

uint32_t status_of(uint32_t event, uint32_t sdkmgr::status_row::*column) {
    if (event == sdkmgr::kNoEvent) return QVSDK_STATUS_UNKNOWN;
    for (size_t i = 0; i < sdkmgr::kStatusRowCount; ++i) {
        if (sdkmgr::kStatusRows[i].*column == event) return sdkmgr::kStatusRows[i].status;
    }
    return QVSDK_STATUS_UNKNOWN;
}

}  // namespace

uint32_t _sdkmgr_status_of_protocol_event(uint32_t event) {
    return status_of(event, &sdkmgr::status_row::protocol_event);
}

uint32_t _sdkmgr_status_of_content_event(uint32_t event) {
    return status_of(event, &sdkmgr::status_row::content_event);
}

void _sdkmgr_status_adapter(void* handle, const sdkmgr_status_record* record, uint8_t* abort) {
    uint8_t answer = 0;
    if (const auto* owner = static_cast<const sdkmgr_lookup*>(handle); owner != nullptr)
        answer = sdkmgr::status_send(owner->status_callback, owner->callback_data, record);
    if (abort != nullptr) *abort = answer;
}
