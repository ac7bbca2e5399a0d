// _qvsdk_serialization_interface: the serialized-text format over any bytes,
// for sibling modules' own data.
#include "sdkmgr_intf_serialization.h"

#include "qvsl_dataencode.h"
#include "qvsl_report.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_tables.h"
#include "sdkmgr_serial.h"

namespace {

// Exposes the serialization codec as a four-slot table, each caller receiving its own copy through
// hand_out. The table's encode and decode pass through the library-wide functions below, so table
// users and direct callers reach the same codec.
constexpr char kModule[] = "sdkmgr_intf_serialization";

using namespace sdkmgr;

qvsl_error_code encode(const void* data, uint32_t size, char** out_text) {
    return _sdkmgr_serialization_encode(data, size, out_text);
}

qvsl_error_code decode(const char* text, void** out_data, uint32_t* out_size) {
    return _sdkmgr_serialization_decode(text, out_data, out_size);
}

// Slots 0 and 3 free different things: the first the table itself, the last a block that decode
// returned.
constexpr sdkmgr_serialization_interface kTable = {
    _sdkmgr_interface_free, encode, decode, _sdkmgr_serialization_free_data,
};

}  // namespace

qvsl_error_code _sdkmgr_serialization_encode(const void* data, uint32_t size, char** out_text) {
    return _sdkmgr_serial_encode_data(data, size, out_text);
}

qvsl_error_code _sdkmgr_serialization_decode(const char* text, void** out_data, uint32_t* out_size) {
    return _sdkmgr_serial_decode_data(text, out_data, out_size);
}

// Answers success whatever the free returned, so a caller can't learn of a failed free from the
// code.
qvsl_error_code _sdkmgr_serialization_free_data(void* data) {
    (void)qvsl_dataencode_free(data);  // NULL or a block of decode: nothing to report
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_serialization_interface_get(void** out_table) {
    return hand_out(kTable, out_table, __LINE__, kModule);
}
