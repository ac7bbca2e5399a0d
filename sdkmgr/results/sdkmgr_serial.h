// Serialized text, the one portable form of result objects, lists and users:
// the data-encode envelope (compressed, then enciphered with the format's
// fixed key) in standard Base64. Restoring also opens envelopes made with
// the older key; nothing is ever written with it. The keys are the format's,
// the same in every copy of the library: the text is obscured, not protected.
#ifndef SDKMGR_SERIAL_H
#define SDKMGR_SERIAL_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

// Serialized text of a text, its terminating zero byte included. The text
// answered is freed with qvsl_string_free.
QVSL_MUST_USE qvsl_error_code _sdkmgr_serial_encode(const char* text, char** out_text);
// The text back, up to its first zero byte; freed with qvsl_string_free.
QVSL_MUST_USE qvsl_error_code _sdkmgr_serial_decode(const char* text, char** out_text);

// The same format over any bytes (the serialization interface). Decoded
// bytes are freed with qvsl_dataencode_free.
QVSL_MUST_USE qvsl_error_code _sdkmgr_serial_encode_data(const void* data, uint32_t size, char** out_text);
QVSL_MUST_USE qvsl_error_code _sdkmgr_serial_decode_data(const char* text, void** out_data, uint32_t* out_size);

QVSDK_EXTERN_C_END

#endif
