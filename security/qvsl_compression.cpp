/*
 * Takes a compression or decompression request through one shared path to the zip functions. The
 * two public entry points differ only in the zip function and the log label they give to dispatch.
 * That function checks the package's count in g_state, the arguments and the type name, then runs
 * the zip function and writes a timing line. The package must therefore be initialized before
 * either entry point is called.
 */
#include "qvsl_compression.h"

#include <array>

#include "qvsl_compression_zipglue.h"
#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_time.h"
#include "qvsl_timing.h"

namespace {

constexpr char kModule[] = "qvsl_compression";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_COMPRESSION, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_COMPRESSION, QVSL_CODE_NOT_INITIALIZED);
constexpr qvsl_error_code kUnknownType = QVSL_MAKE_ERROR(QVSL_PKG_COMPRESSION, 0x240);

constinit qvsl::package_state g_state{};

constexpr std::array<qvsl::package_dependency, 3> kDependencies{{
    {qvsl_memory_initialize, qvsl_memory_shutdown},
    {qvsl_string_initialize, qvsl_string_shutdown},
    {qvsl_time_initialize, qvsl_time_shutdown},
}};


using zip_operation = qvsl_error_code (*)(const uint8_t*, uint32_t, uint8_t**, uint32_t*);

QVSL_MUST_USE
qvsl_error_code dispatch(const char* label, zip_operation zip, const char* type, const void* data, uint32_t size,
                         void** out, uint32_t* out_size) {
    if (qvsl::package_count(g_state) == 0) return QVSL_REPORT(kNotInitialized);
    const qvsl::timing timing(QVSL_PKG_COMPRESSION);
    // A size below the zip prefix still passes here: decompressing 5 bytes is refused later by the
    // zip reader, with the same invalid-argument code.
    if (data == nullptr || size == 0 || out == nullptr || out_size == nullptr || qvsl_string_is_empty(type))
        return QVSL_REPORT(kInvalidArg);

    // Starts as the failure, so a type that matches no branch below falls through to the timing
    // line and the report with this code.
    qvsl_error_code result = kUnknownType;
    if (qvsl_string_equal(type, QVSL_COMPRESSION_TYPE_ZIP, 1)) {
        // The zip function writes to locals, and the caller's pointers are assigned only after
        // success. That keeps *out and *out_size untouched on every failure.
        uint8_t* block = nullptr;
        uint32_t length = 0;
        result = zip(static_cast<const uint8_t*>(data), size, &block, &length);
        if (result == QVSL_SUCCESS) {
            *out = block;
            *out_size = length;
        }
    }
    // Reached on success and on failure alike once the arguments have passed; the early returns
    // above write no timing line.
    timing.line(__LINE__, kModule, label, size, result, type);
    return QVSL_REPORT(result);
}

}  // namespace

qvsl_error_code qvsl_compression_initialize(void) { return qvsl::package_initialize(g_state, qvsl::dependencies_init<kDependencies, kModule>); }
qvsl_error_code qvsl_compression_shutdown(void) { return qvsl::package_shutdown(g_state, qvsl::dependencies_shutdown<kDependencies>); }
uint32_t qvsl_compression_init_count(void) { return qvsl::package_count(g_state); }

qvsl_error_code qvsl_compression_compress(const char* type, const void* data, uint32_t size, void** out,
                                          uint32_t* out_size) {
    return dispatch("compress", qvsl_compression_zip_compress, type, data, size, out, out_size);
}

qvsl_error_code qvsl_compression_decompress(const char* type, const void* data, uint32_t size, void** out,
                                            uint32_t* out_size) {
    return dispatch("decompress", qvsl_compression_zip_decompress, type, data, size, out, out_size);
}
