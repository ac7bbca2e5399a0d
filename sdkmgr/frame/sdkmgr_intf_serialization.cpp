// _qvsdk_serialization_interface: serialized text for any bytes, the
// data-encode envelope (compressed, then encrypted) in Base64. Restoring also
// opens envelopes made with the older key; nothing is written with it.
#include "sdkmgr_intf_serialization.h"

#include "qvsl_base64.h"
#include "qvsl_dataencode.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_tables.h"
#include "sdkmgr_settings.h"

namespace {

constexpr char kModule[] = "sdkmgr_intf_serialization";

using namespace sdkmgr;

constexpr uint8_t kMethod = QVSL_DATAENCODE_FLAG_ENCRYPTED | QVSL_DATAENCODE_FLAG_COMPRESSED;

constexpr uint8_t hex_value(char c) {
    return static_cast<uint8_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
}

// The current key: 32 hex digits of the build settings, as 16 bytes.
struct current_key {
    uint8_t bytes[16];
    constexpr current_key() : bytes{} {
        constexpr char kHex[] = QVSDK_SERIALIZATION_KEY;
        static_assert(sizeof kHex == 33, "the serialization key is 32 hex digits");
        for (int i = 0; i < 16; ++i)
            bytes[i] = static_cast<uint8_t>(hex_value(kHex[2 * i]) << 4 | hex_value(kHex[2 * i + 1]));
    }
};

constexpr current_key kKey;
constexpr char kOlderKey[] = QVSDK_SERIALIZATION_KEY_OLDER;
static_assert(sizeof kOlderKey == 11, "the older serialization key is 10 letters");

qvsl_error_code encode(const void* data, uint32_t size, char** out_text) {
    return _sdkmgr_serialization_encode(data, size, out_text);
}

qvsl_error_code decode(const char* text, void** out_data, uint32_t* out_size) {
    return _sdkmgr_serialization_decode(text, out_data, out_size);
}

constexpr sdkmgr_serialization_interface kTable = {
    _sdkmgr_interface_free, encode, decode, _sdkmgr_serialization_free_data,
};

}  // namespace

qvsl_error_code _sdkmgr_serialization_encode(const void* data, uint32_t size, char** out_text) {
    if (data == nullptr || size == 0 || out_text == nullptr) return QVSL_REPORT(kInvalidArg);
    void* envelope = nullptr;
    uint32_t envelope_size = 0;
    qvsl_error_code code =
        qvsl_dataencode_encode(data, size, &envelope, &envelope_size, kMethod, kKey.bytes, sizeof kKey.bytes);
    if (code != QVSL_SUCCESS) return QVSL_REPORT(code);
    char* base64 = nullptr;
    uint32_t length = 0;
    code = qvsl_base64_encode_standard(envelope, envelope_size, &base64, &length, 1);
    (void)qvsl_dataencode_free(envelope);  // its own block
    if (code != QVSL_SUCCESS) return QVSL_REPORT(code);
    char* text = qvsl_string_dup(base64);
    (void)qvsl_base64_free(base64);  // its own block
    if (text == nullptr) return QVSL_REPORT(kNoMemory);
    *out_text = text;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_serialization_decode(const char* text, void** out_data, uint32_t* out_size) {
    if (qvsl_string_is_empty(text) || out_data == nullptr || out_size == nullptr) return QVSL_REPORT(kInvalidArg);
    const size_t length = qvsl_string_length(text);
    if (length > UINT32_MAX) return QVSL_REPORT(kInvalidArg);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    qvsl_error_code code = qvsl_base64_decode_standard(text, static_cast<uint32_t>(length), &bytes, &size, 0);
    if (code != QVSL_SUCCESS) return QVSL_REPORT(code);
    void* data = nullptr;
    uint32_t data_size = 0;
    code = qvsl_dataencode_decode(bytes, size, &data, &data_size, kKey.bytes, sizeof kKey.bytes);
    if (code != QVSL_SUCCESS)
        code = qvsl_dataencode_decode(bytes, size, &data, &data_size, kOlderKey, sizeof kOlderKey - 1);
    (void)qvsl_base64_free(bytes);  // its own block
    if (code != QVSL_SUCCESS) return QVSL_REPORT(code);
    *out_data = data;
    *out_size = data_size;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_serialization_free_data(void* data) {
    (void)qvsl_dataencode_free(data);  // NULL or a block of decode: nothing to report
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_serialization_interface_get(void** out_table) {
    return hand_out(kTable, out_table, __LINE__, kModule);
}
