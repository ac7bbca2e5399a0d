// The serialized-text codec and the only place that holds its keys.
#include "sdkmgr_serial.h"

#include <cstring>

#include "qvsl_base64.h"
#include "qvsl_dataencode.h"
#include "qvsl_hex_bytes.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "sdkmgr_settings.h"

namespace {

constexpr char kModule[] = "sdkmgr_serial";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, QVSL_CODE_NO_MEMORY);

constexpr uint8_t kMethod = QVSL_DATAENCODE_FLAG_ENCRYPTED | QVSL_DATAENCODE_FLAG_COMPRESSED;

// The current key: 32 hex digits of the build settings, as 16 bytes.
constexpr char kKeyHex[] = QVSDK_SERIALIZATION_KEY;
// 33 is the 32 digits plus the literal's terminating zero; two digits make one byte, which fills
// the 16 bytes of kKey.
static_assert(sizeof kKeyHex == 33, "the serialization key is 32 hex digits");
constexpr qvsl::hex_bytes<16> kKey(kKeyHex);
constexpr char kOlderKey[] = QVSDK_SERIALIZATION_KEY_OLDER;
static_assert(sizeof kOlderKey == 11, "the older serialization key is 10 letters");

}  // namespace

// Two steps, envelope and then Base64, each with an intermediate block that is freed before its
// successor's result is tested. *out_text is written only on success.
qvsl_error_code _sdkmgr_serial_encode_data(const void* data, uint32_t size, char** out_text) {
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
    // The Base64 block has its own free function. Copying it into a library string lets callers
    // release the text with qvsl_string_free, as the header promises.
    char* text = qvsl_string_dup(base64);
    (void)qvsl_base64_free(base64);  // its own block
    if (text == nullptr) return QVSL_REPORT(kNoMemory);
    *out_text = text;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_serial_decode_data(const char* text, void** out_data, uint32_t* out_size) {
    if (qvsl_string_is_empty(text) || out_data == nullptr || out_size == nullptr) return QVSL_REPORT(kInvalidArg);
    const size_t length = qvsl_string_length(text);
    // The Base64 decoder takes a 32-bit length; without this check the cast below would cut a
    // longer text short silently.
    if (length > UINT32_MAX) return QVSL_REPORT(kInvalidArg);
    uint8_t* bytes = nullptr;
    uint32_t size = 0;
    qvsl_error_code code = qvsl_base64_decode_standard(text, static_cast<uint32_t>(length), &bytes, &size, 0);
    if (code != QVSL_SUCCESS) return QVSL_REPORT(code);
    void* data = nullptr;
    uint32_t data_size = 0;
    code = qvsl_dataencode_decode(bytes, size, &data, &data_size, kKey.bytes, sizeof kKey.bytes);
    // Any failure under the current key leads to a second try with the older one, so damaged text
    // is tried twice and the error reported is that of the second try. The size minus one leaves
    // out the terminating zero: 10 key bytes, not 11.
    if (code != QVSL_SUCCESS)
        code = qvsl_dataencode_decode(bytes, size, &data, &data_size, kOlderKey, sizeof kOlderKey - 1);
    (void)qvsl_base64_free(bytes);  // its own block
    if (code != QVSL_SUCCESS) return QVSL_REPORT(code);
    *out_data = data;
    *out_size = data_size;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_serial_encode(const char* text, char** out_text) {
    if (qvsl_string_is_empty(text) || out_text == nullptr) return QVSL_REPORT(kInvalidArg);
    // The size counts the terminating zero, so "abc" goes into the envelope as 4 bytes.
    const size_t size = qvsl_string_size(text);
    if (size > UINT32_MAX) return QVSL_REPORT(kInvalidArg);
    return _sdkmgr_serial_encode_data(text, static_cast<uint32_t>(size), out_text);
}

qvsl_error_code _sdkmgr_serial_decode(const char* text, char** out_text) {
    if (qvsl_string_is_empty(text) || out_text == nullptr) return QVSL_REPORT(kInvalidArg);
    void* data = nullptr;
    uint32_t size = 0;
    if (const qvsl_error_code code = _sdkmgr_serial_decode_data(text, &data, &size)) return code;
    // Up to the first zero byte, which the envelope need not hold at all.
    const auto* bytes = static_cast<const char*>(data);
    const void* zero = std::memchr(bytes, 0, size);
    // The bytes "abc" plus a zero have size 4 and give length 3; "abc" without a zero has size 3
    // and also gives 3. Either way the copy below adds its own terminator, so the data is never
    // read past its size.
    const size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : size;
    auto* copy = static_cast<char*>(qvsl_memory_alloc(length + 1));
    if (copy != nullptr) {
        std::memcpy(copy, bytes, length);
        copy[length] = '\0';
    }
    (void)qvsl_dataencode_free(data);  // its own block
    if (copy == nullptr) return QVSL_REPORT(kNoMemory);
    *out_text = copy;
    return QVSL_SUCCESS;
}
