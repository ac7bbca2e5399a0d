// Error records: the last result of each handle, kept in its registry entry,
// and the mapping of other packages' codes into the SDK manager's package.
#include "sdkmgr_intf_errors.h"

#include "qvsl_log.h"
#include "qvsl_string.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_intf_tables.h"
#include "sdkmgr_runtime.h"

namespace {

// Records the last failure of each handle, hands it back, and translates codes of other packages
// into SDKMGR codes. The setters end in _sdkmgr_handle_error_store and the getters read through
// _sdkmgr_handle_error_find, so the records live in the handle registry and this code holds only
// constants. A success clears the handle's record. Mapping stands apart: _sdkmgr_error_map neither
// reads nor writes records.
constexpr char kModule[] = "sdkmgr_intf_errors";

using namespace sdkmgr;

// Answers for a registered handle without a record, so that callers can tell it from the NULL
// given for an unknown handle. It is constant and must not be freed.
constinit const sdkmgr_error_record kNoError = {0, nullptr, "No error set for this handle"};

struct map_row {
    uint32_t package;  // 0: any package
    uint32_t code;
    qvsl_error_code result;
};

constexpr uint32_t kQvsp = QVSL_PKG_QVSP;
constexpr qvsl_error_code kServerError = QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, 0x162);

// The rules for one code of one package, in the order they are tried.
constexpr map_row kCodeRows[] = {
    {0, 0x2D3, QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, 0x2D3)},
    {kQvsp, 0x89, kServerError},
    {kQvsp, 0xC1, kServerError},
    {kQvsp, 0x120, kServerError},
    {kQvsp, 0x121, kServerError},
    {kQvsp, 0x162, kServerError},
    {kQvsp, 0x165, QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, 0x165)},
    {kQvsp, 0x166, QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, 0x166)},
    {kQvsp, 0x167, QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, 0x167)},
};

struct package_row {
    uint32_t package;
    qvsl_error_code result;
};

// Then any other code of these packages.
constexpr package_row kPackageRows[] = {
    {QVSL_PKG_QVSP, QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, 0x401)},
    {QVSL_PKG_SOCKET, QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, 0x400)},
    {QVSL_PKG_HTTP, QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, 0x400)},
    {QVSL_PKG_COMPRESSION, QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, 0x404)},
    {QVSL_PKG_MICROXML, kServerError},
    {QVSL_PKG_ENCRYPTION, QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, 0x405)},
    {QVSL_PKG_DATAENCODE, QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, 0x403)},
    {QVSL_PKG_CDS, QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, 0x402)},
};

}  // namespace

// The first match wins: exact codes, then whole packages, then the bare number under the SDKMGR
// package. QVSP 0x89 becomes 0x162 by its row, a QVSP code without a row becomes 0x401, and HTTP
// 0x2D3 keeps its number because the any-package row is tried before the HTTP row.
qvsl_error_code _sdkmgr_error_map(qvsl_error_code code) {
    const uint32_t package = QVSL_CODE_PACKAGE(code);
    const uint32_t part = QVSL_CODE_PART(code);
    if (code == 0) return 0;
    if (package == QVSL_PKG_SDKMGR) return code;
    if (part == QVSL_CODE_NO_MEMORY) return kNoMemory;
    // The incoming error flag is carried over, so a not-found raised as an error does not turn
    // into a mere warning.
    if (part == QVSL_CODE_NOT_FOUND) return kNotFoundWarning | (code & QVSL_ERROR_FLAG);
    for (const map_row& row : kCodeRows) {
        if ((row.package == 0 || row.package == package) && row.code == part) return row.result;
    }
    for (const package_row& row : kPackageRows) {
        if (row.package == package) return row.result;
    }
    return QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, part);
}

qvsl_error_code _sdkmgr_errors_shutdown(void) {
    _sdkmgr_handle_errors_clear_all();
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_error_vset(const void* handle, qvsl_error_code code, const char* format, va_list args) {
    const bool no_text = format == nullptr || format[0] == '\0';
    if (code == 0 && no_text) {
        // Every export that succeeds comes here: one lookup without a lock,
        // and nothing written unless the handle holds a record.
        if (_sdkmgr_handle_error_count() == 0) return QVSL_SUCCESS;  // nothing to clear
        // Reached only while some handle holds a record; otherwise even a null handle has got
        // success above.
        if (handle == nullptr) return QVSL_REPORT(kInvalidArg);
        return QVSL_REPORT(_sdkmgr_handle_error_store(handle, 0, nullptr, 0));
    }
    if (const qvsl_error_code invalid = _sdkmgr_handle_validate(handle, 0)) return invalid;
    char* text = nullptr;
    if (code != 0 && !no_text) {
        va_list copy;
        // Formatting uses up a va_list, so it works on a copy and leaves the caller's own intact.
        va_copy(copy, args);
        text = qvsl_string_vasprintf(format, copy);  // without memory the record keeps no detail
        va_end(copy);
    }
    // Set for an empty format but not for NULL. After 0x401 with the detail "timeout", 0x401 with
    // an empty format keeps "timeout", 0x401 with NULL drops it, and a different code drops it
    // either way.
    const uint8_t keep_detail = format != nullptr && format[0] == '\0';
    // The store takes over the text on every path, failures included, so it must not be freed
    // here.
    return QVSL_REPORT(_sdkmgr_handle_error_store(handle, code, text, keep_detail));
}

qvsl_error_code _sdkmgr_error_set(const void* handle, qvsl_error_code code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const qvsl_error_code result = _sdkmgr_error_vset(handle, code, format, args);
    va_end(args);
    return result;
}

// Writes the outputs only on success. The text may be NULL and still belongs to the record: a new
// detail, a recorded success or a release of the handle frees it.
qvsl_error_code _sdkmgr_error_get(const void* handle, qvsl_error_code* out_code, const char** out_text) {
    if (const qvsl_error_code invalid = _sdkmgr_handle_validate(handle, 0)) return invalid;
    if (out_code == nullptr || out_text == nullptr) return QVSL_REPORT(kInvalidArg);
    if (_sdkmgr_handle_error_count() == 0) return QVSL_REPORT(kNotFound);  // no handle holds a record
    const sdkmgr_error_record* record = nullptr;
    const qvsl_error_code code = _sdkmgr_handle_error_find(handle, &record);
    if (code == kInvalidHandle) return QVSL_REPORT(code);  // released meanwhile
    if (code != QVSL_SUCCESS) return code;  // the containers' not-found warning
    *out_code = record->code;
    *out_text = record->extended_text;
    return QVSL_SUCCESS;
}

void _sdkmgr_error_clear(const void* handle) { _sdkmgr_handle_error_clear(handle); }

// Returns the live record, not a copy, so the next success recorded on the handle frees it.
const sdkmgr_error_record* qvsdk_sdkmanager_error_extended_info(const void* handle) {
    if (_sdkmgr_is_initialized() == 0 || handle == nullptr) return nullptr;
    if (_sdkmgr_handle_validate(handle, 0) != QVSL_SUCCESS) return nullptr;
    const sdkmgr_error_record* record = nullptr;
    switch (_sdkmgr_handle_error_find(handle, &record)) {
        case QVSL_SUCCESS: return record;
        case kContainerNotFound: return &kNoError;
        default: return nullptr;  // released meanwhile
    }
}

// Uses the same lookup that fills a record's code_text, so it needs a code but no handle.
const char* qvsdk_sdkmanager_error_string(qvsl_error_code code) {
    if (_sdkmgr_is_initialized() == 0) return nullptr;
    return qvsl_log_error_text(code);
}

namespace {

constexpr sdkmgr_errorinfo_interface kTable = {_sdkmgr_interface_free, _sdkmgr_error_set, _sdkmgr_error_get};

}  // namespace

qvsl_error_code _sdkmgr_errorinfo_interface_get(void** out_table) {
    return hand_out(kTable, out_table, __LINE__, kModule);
}
