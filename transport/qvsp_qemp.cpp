// The error envelope's reader.

#include "qvsp_qemp.h"

#include "qvsl_hdo_qpath.h"
#include "qvsl_log_line.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsp_text.h"

namespace {

// Turns an error envelope into one error code: the envelope is hung under the status node, its
// four texts are read and logged, and then HEADER and CODE together pick the code. RETRY only
// feeds the caller's flag and has no part in that choice.
constexpr char kModule[] = "qvsp_qemp";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_QVSP, QVSL_CODE_INVALID_ARG);

// Null means the value could not be read, while a value without text comes back as "". The
// difference counts for CODE: only null leads to the "no code" error.
const char* text_of(hdo_node* envelope, const char* path) {
    const char* text = nullptr;
    if (qvsl_hdo_qpath_get_text(envelope, path, nullptr, 0, &text) != QVSL_SUCCESS) return nullptr;
    return text != nullptr ? text : "";
}

}  // namespace

qvsl_error_code qvsp_qemp_parse(hdo_node* envelope, hdo_node* status, uint8_t* out_retry) {
    if (envelope == nullptr) return QVSL_REPORT(kInvalidArg);
    if (status != nullptr) {
        // A copy for the caller to read: losing it is no reason to lose the error itself.
        (void)qvsl_hdo_child_add(status, "qvsl_qvsp_qemp_xml", envelope, QVSL_HDO_FLAG_REPLACE);
    }
    const char* code = text_of(envelope, "$CODE");
    const char* retry = text_of(envelope, "$RETRY");
    const char* header = text_of(envelope, "$HEADER");
    const char* message = text_of(envelope, "$MESSAGE");
    // Written before any of the later returns, so the flag is valid whichever code comes back; a
    // missing RETRY gives 0.
    if (out_retry != nullptr) *out_retry = retry != nullptr && qvsl_string_to_bool(retry) ? 1 : 0;

    // The formats are fixed here and service text is only ever an argument, so percent signs in it
    // are not interpreted.
    struct {
        const char* format;
        const char* value;
    } const lines[] = {{"QEMP response.  Code: %s.", code},
                       {"QEMP response.  Retry: %s.", retry},
                       {"QEMP response.  Header: %s.", header},
                       {"QEMP response.  Message: %s.", message}};
    for (const auto& line : lines) {
        if (line.value == nullptr) continue;
        const qvsp::log_text_t shown(line.value);
        QVSL_LOG(QVSL_PKG_QVSP, QVSL_LOG_LEVEL_WARNING, line.format, shown.c_str());
    }

    if (code == nullptr) return QVSL_REPORT(QVSP_ERROR_QEMP_NO_CODE);
    // HEADER is looked at before the plain codes. "X-QV-Encryption" with 50003 means a wrong
    // client key, but 50003 without that header ends as the general error; 50005 together with
    // "X-QV-Compression" is reported as a compression error. Other header names fall through to
    // the code test.
    if (header != nullptr && *header != '\0') {
        if (qvsl_string_equal(header, "X-QV-Compression", 1)) return QVSL_REPORT(QVSP_ERROR_CLIENT_COMPRESSION);
        if (qvsl_string_equal(header, "X-QV-Encryption", 1))
            return QVSL_REPORT(qvsl_string_equal(code, "50003", 0) ? QVSP_ERROR_WRONG_CLIENT_KEY
                                                                   : QVSP_ERROR_CLIENT_ENCRYPTION);
    }
    if (qvsl_string_equal(code, "50005", 0)) return QVSL_REPORT(QVSP_ERROR_INVALID_CLIENT_ID);
    return QVSL_REPORT(QVSP_ERROR_QEMP);
}
