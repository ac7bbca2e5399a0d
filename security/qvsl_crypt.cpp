/*
 * Seals and opens data and generates key texts by looking up a scheme by name in the
 * qcrypt_algorithms table and calling through the row it finds. Encrypt and decrypt share run,
 * which differs for them only in the row function it calls and the log label. Key generation sizes
 * and allocates its own two blocks before calling the row. Scheme answers pass through
 * _qvsl_crypt_map_error to become package codes. The operations refuse to run while the count in
 * g_state is zero, so initialization comes first.
 */
#include "qvsl_crypt.h"

#include <array>
#include <cstring>

#include <tomcrypt.h>

#include "qcrypt_algorithms.h"
#include "qvsl_log.h"
#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_time.h"
#include "qvsl_timing.h"
#include "qvsl_utils.h"

namespace {

constexpr char kModule[] = "qvsl_crypt";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_ENCRYPTION, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_ENCRYPTION, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_ENCRYPTION, QVSL_CODE_NOT_INITIALIZED);
constexpr qvsl_error_code kUnsupported = QVSL_MAKE_ERROR(QVSL_PKG_ENCRYPTION, 0x0C0);

constinit qvsl::package_state g_state{};

constexpr std::array<qvsl::package_dependency, 4> kDependencies{{
    {qvsl_memory_initialize, qvsl_memory_shutdown},
    {qvsl_string_initialize, qvsl_string_shutdown},
    {qvsl_time_initialize, qvsl_time_shutdown},
    {qvsl_utils_initialize, qvsl_utils_shutdown},
}};

// Brings the dependencies up before the scheme table; shutdown_body undoes the two in the opposite
// order.
QVSL_MUST_USE qvsl_error_code init_body() {
    if (const qvsl_error_code result = qvsl::initialize_dependencies(kDependencies, __LINE__, kModule)) return result;
    // By this point the dependencies are held, so a failure here has to release them before
    // returning, or they would stay held by a package that never started. The answer is mapped and
    // reported before that release.
    if (const int answer = qcrypt_algorithms_initialize(0, 0); answer != QCRYPT_OK) {
        const qvsl_error_code result = QVSL_REPORT(_qvsl_crypt_map_error(answer));
        qvsl::shutdown_dependencies(kDependencies);
        return result;
    }
    return QVSL_SUCCESS;
}

QVSL_MUST_USE qvsl_error_code shutdown_body() {
    qcrypt_algorithms_shutdown();
    qvsl::shutdown_dependencies(kDependencies);
    return QVSL_SUCCESS;
}

// Walks the table until the row whose name is null, comparing with case. The name itself must not
// be null, since strcmp would read through it: run handles a null name in its own branch, and
// qvsl_crypt_generate_keys refuses one.
const qcrypt_algorithm* scheme_named(const char* name) {
    for (const qcrypt_algorithm* row = qcrypt_algorithms; row->name != nullptr; ++row)
        if (std::strcmp(row->name, name) == 0) return row;
    return nullptr;
}

// A fresh context per call; what a scheme leaves in it is wiped afterwards.
struct call_context {
    // Lives for one scheme call and is wiped when the scope ends, whether the scheme succeeded or
    // failed. No session key is therefore carried from one call to the next.
    qcrypt_context context{};
    ~call_context() { zeromem(&context, sizeof context); }
};

QVSL_MUST_USE qvsl_error_code run(bool encrypt, const char* name, uint32_t version, const char* key, uint32_t key_size,
                    const void* data, uint32_t size, void** out, uint32_t* out_size) {
    if (qvsl::package_count(g_state) == 0) return QVSL_REPORT(kNotInitialized);
    // The key is required even when name is null and the data is merely copied. Its length is not
    // checked here; key_size goes to the scheme as given.
    if (key == nullptr || data == nullptr || size == 0 || out == nullptr || out_size == nullptr)
        return QVSL_REPORT(kInvalidArg);
    const qvsl::timing timing(QVSL_PKG_ENCRYPTION);
    const char* label = encrypt ? "encrypt" : "decrypt";
    qvsl_error_code result = QVSL_SUCCESS;
    if (name == nullptr) {
        // No scheme: the body travels as it is.
        void* copy = qvsl_memory_alloc(size);
        // Failure is recorded instead of returned, so that the timing line below is still written.
        if (copy == nullptr) {
            result = kNoMemory;
        } else {
            std::memcpy(copy, data, size);
            *out = copy;
            *out_size = size;
        }
    } else if (const qcrypt_algorithm* row = scheme_named(name); row == nullptr) {
        result = kUnsupported;
    } else {
        call_context call;
        unsigned char* block = nullptr;
        uint32_t block_size = 0;
        // Results go to locals first, so a failing scheme cannot disturb the caller's outputs. The
        // scheme gets the memory package's allocate and free, which is why the caller can release
        // the block with qvsl_memory_free.
        const int answer = (encrypt ? row->encrypt : row->decrypt)(
            key, key_size, static_cast<const unsigned char*>(data), size, &block, &block_size, qvsl_crypt_alloc,
            qvsl_memory_free, version, &call.context);
        result = _qvsl_crypt_map_error(answer);
        if (result == QVSL_SUCCESS) {
            *out = block;
            *out_size = block_size;
        }
    }
    // A null name is logged as an empty text, so the line's last argument is never a null pointer.
    timing.line(__LINE__, kModule, label, size, result, name != nullptr ? name : "");
    return QVSL_REPORT(result);
}

// Takes the caller's line number, so the log points at the allocation and not at this helper.
// Nothing is sent without a hook or when the package's debug flag is off. The version is passed
// even with a format that has no place for it; under printf rules a surplus argument is ignored.
void debug_line(uint32_t line, const char* format, const char* name, uint32_t version) {
    const qvsl_log_hook_fn hook = qvsl::log_hook();
    if (hook == nullptr || (qvsl::log_flags(QVSL_PKG_ENCRYPTION) & QVSL_LOG_LEVEL_DEBUG) == 0) return;
    hook(line, kModule, QVSL_PKG_ENCRYPTION, QVSL_LOG_LEVEL_DEBUG, format, name, version);
}

}  // namespace

qvsl_error_code qvsl_crypt_initialize(void) { return qvsl::package_initialize(g_state, init_body); }
qvsl_error_code qvsl_crypt_shutdown(void) { return qvsl::package_shutdown(g_state, shutdown_body); }
uint32_t qvsl_crypt_init_count(void) { return qvsl::package_count(g_state); }

void* qvsl_crypt_alloc(size_t size) { return qvsl_memory_alloc(size); }

// Translates the errno-style answers of the schemes and of the table's initialization. An answer
// not listed becomes the unfathomable code, so an unexpected value is never taken for success.
qvsl_error_code _qvsl_crypt_map_error(int answer) {
    switch (answer) {
        case QCRYPT_OK: return QVSL_SUCCESS;
        // What a scheme answers when the digest does not match on opening; callers see it as
        // 0x900E0004.
        case QCRYPT_EIO: return QVSL_MAKE_ERROR(QVSL_PKG_ENCRYPTION, 0x004);
        case QCRYPT_ENOMEM: return kNoMemory;
        case QCRYPT_EINVAL: return kInvalidArg;
        case QCRYPT_ERANGE: return QVSL_MAKE_ERROR(QVSL_PKG_ENCRYPTION, QVSL_CODE_INDEX_OUT_OF_RANGE);
        default: return QVSL_MAKE_ERROR(QVSL_PKG_ENCRYPTION, QVSL_CODE_UNFATHOMABLE);
    }
}

qvsl_error_code qvsl_crypt_encrypt(const char* name, uint32_t version, const char* key, uint32_t key_size,
                                   const void* data, uint32_t size, void** out, uint32_t* out_size) {
    return run(true, name, version, key, key_size, data, size, out, out_size);
}

qvsl_error_code qvsl_crypt_decrypt(const char* name, uint32_t version, const char* key, uint32_t key_size,
                                   const void* data, uint32_t size, void** out, uint32_t* out_size) {
    return run(false, name, version, key, key_size, data, size, out, out_size);
}

qvsl_error_code qvsl_crypt_generate_keys(const char* name, uint32_t version, char** public_out, char** private_out) {
    if (qvsl::package_count(g_state) == 0) return QVSL_REPORT(kNotInitialized);
    if (name == nullptr || public_out == nullptr || private_out == nullptr) return QVSL_REPORT(kInvalidArg);
    const qcrypt_algorithm* row = scheme_named(name);
    if (row == nullptr) return QVSL_REPORT(kUnsupported);
    // Only scheme 4 has its version checked here: 0 and 5 are both refused, so the version 0 that
    // the scheme itself reads as its default cannot be used to make keys. The other schemes
    // receive the version unchecked.
    if (row->number == 4 && (version < 1 || version > 4)) return QVSL_REPORT(kInvalidArg);

    // Each block holds its text and a terminator, sized from the digits the
    // scheme writes.
    const bool shared_key = row->number == 2;
    // Type 0 asks for the private length and type 1 for the public one. Scheme 2 uses the type 1
    // length for both blocks: a length of 32 digits would give two blocks of 34 bytes, with the
    // two extra bytes leaving room for the terminator.
    const size_t private_size = (shared_key ? row->key_length(1, version) : row->key_length(0, version)) + 2;
    const size_t public_size = row->key_length(1, version) + 2;
    const bool versioned = row->number == 4;
    const char* private_line = versioned ? "Allocate for private key for %s, version %u" : "Allocate for private key for %s";
    const char* public_line = versioned ? "Allocate for public key for %s, version %u" : "Allocate for public key for %s";
    // Scheme 1 writes neither allocation line, and only scheme 4 names the version in them.
    if (row->number != 1) debug_line(__LINE__, private_line, row->name, version);
    auto* private_text = static_cast<char*>(qvsl_memory_alloc(private_size));
    if (private_text == nullptr) return QVSL_REPORT(kNoMemory);
    if (row->number != 1) debug_line(__LINE__, public_line, row->name, version);
    auto* public_text = static_cast<char*>(qvsl_memory_alloc(public_size));
    if (public_text == nullptr) {
        qvsl_memory_free(private_text);
        return QVSL_REPORT(kNoMemory);
    }
    // Clearing both blocks first means digits written by the scheme are followed by a zero byte,
    // and a block the scheme leaves alone reads as an empty text.
    std::memset(private_text, 0, private_size);
    std::memset(public_text, 0, public_size);
    const int answer = row->generate_key(public_text, private_text, version);
    // The caller's pointers are set only past this check; on failure both blocks are released here
    // and the outputs keep their old values.
    if (answer != QCRYPT_OK) {
        const qvsl_error_code result = _qvsl_crypt_map_error(answer);
        zeromem(private_text, private_size);
        qvsl_memory_free(private_text);
        qvsl_memory_free(public_text);
        return QVSL_REPORT(result);
    }
    *public_out = public_text;
    *private_out = private_text;
    return QVSL_SUCCESS;
}
