// The library's front door: initialize and shutdown with their reference
// count under the init lock, the first-time start and its undo, the teardown,
// the environment settings, the SDK manager handle, the version texts and
// the string free of every text an export hands out.
#include "qvsl_atomic.h"
#include "qvsl_datatypes.h"
#include "qvsl_dataencode.h"
#include "qvsl_fs.h"
#include "qvsl_hdo.h"
#include "qvsl_md5.h"
#include "qvsl_process.h"
#include "qvsl_string.h"
#include "qvsl_time.h"
#include "qvsl_utils.h"
#include "sdkmgr_forward.h"
#include "qvsl_log_line.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_impl_mdo_map.h"
#include "sdkmgr_intf_mdo.h"

namespace {

constexpr char kModule[] = "qvsdk_sdkmanager";

using namespace sdkmgr;

constexpr char kVersion[] = "1.9.3.494";
constexpr char kBuildDate[] = "2011-06-28 22:09 UTC";
constexpr uint32_t kEnvSize = 1024;

constinit uint32_t g_init_lock = 0;
constinit uint32_t g_init_count = 0;
constinit qvsl_thread_critsec* g_global_lock = nullptr;

constinit const sdkmgr_handle_block g_handle_block = {
    QVSDK_MAGIC_SDKMGR, "1.9.3", _sdkmgr_provider_interface_get, _sdkmgr_interface_set, _sdkmgr_log_package_register,
};

class init_lock {
public:
    init_lock() { (void)qvsl_atomic_spinlock(&g_init_lock); }    // a valid word: the lock cannot refuse
    ~init_lock() { (void)qvsl_atomic_spinunlock(&g_init_lock); }  // held by this scope
    init_lock(const init_lock&) = delete;
    init_lock& operator=(const init_lock&) = delete;
};

struct support_package {
    qvsl_error_code (*initialize)();
    qvsl_error_code (*shutdown)();
};

// Started in this order; a failed start shuts them down in the same order.
constexpr support_package kSupport[] = {
    {qvsl_memory_initialize, qvsl_memory_shutdown},
    {qvsl_thread_initialize, qvsl_thread_shutdown},
    {qvsl_string_initialize, qvsl_string_shutdown},
    {qvsl_time_initialize, qvsl_time_shutdown},
    {qvsl_fs_initialize, qvsl_fs_shutdown},
    {qvsl_log_initialize, qvsl_log_shutdown},
    {qvsl_datatypes_initialize, qvsl_datatypes_shutdown},
    {qvsl_dataencode_initialize, qvsl_dataencode_shutdown},
    {qvsl_utils_initialize, qvsl_utils_shutdown},
    {qvsl_hdo_initialize, qvsl_hdo_shutdown},
    {sdkmgr_fwd_qvsp_initialize, sdkmgr_fwd_qvsp_shutdown},
    {sdkmgr_fwd_cds_initialize, sdkmgr_fwd_cds_shutdown},
    {sdkmgr_fwd_lists_initialize, sdkmgr_fwd_lists_shutdown},
    {qvsl_process_initialize, qvsl_process_shutdown},
};

// The teardown's order: Logging last, so that everything before it can log.
constexpr qvsl_error_code (*kSupportShutdown[])() = {
    qvsl_process_shutdown, qvsl_time_shutdown, sdkmgr_fwd_lists_shutdown, sdkmgr_fwd_cds_shutdown,
    sdkmgr_fwd_qvsp_shutdown, qvsl_hdo_shutdown, qvsl_datatypes_shutdown, qvsl_utils_shutdown, qvsl_dataencode_shutdown,
    qvsl_fs_shutdown, qvsl_string_shutdown, qvsl_thread_shutdown, qvsl_memory_shutdown, qvsl_log_shutdown,
};

constexpr const char* kProviderSlots[] = {
    "_qvsdk_lookup_provider_interface",  "_qvsdk_content_provider_interface", "_qvsdk_storage_provider_interface",
    "_qvsdk_dsp_provider_interface",     "_qvsdk_http_provider_interface",
};

// The SDK manager's own parts, after the support packages.
qvsl_error_code start_parts() {
    if (qvsl_thread_critsec_create(&g_global_lock) != QVSL_SUCCESS) {
        g_global_lock = nullptr;
        return kInitFailed;
    }
    if (_sdkmgr_logging_init() != QVSL_SUCCESS) return kInitFailed;
    if (_sdkmgr_handles_init() != QVSL_SUCCESS) return kInitFailed;
    if (_sdkmgr_errors_init() != QVSL_SUCCESS) return kInitFailed;
    if (sdkmgr_fwd_lists_api_init() != QVSL_SUCCESS) return kInitFailed;
    if (_sdkmgr_handle_add_kind(&g_handle_block, 0, SDKMGR_HANDLE_OBJECT) != QVSL_SUCCESS) return kInitFailed;
    return QVSL_SUCCESS;
}

bool read_env(const char* name, char (&value)[kEnvSize]) {
    return qvsl_process_getenv(name, value, kEnvSize) == QVSL_SUCCESS;
}

constexpr char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Compares the key's digest with the expected one without stopping at the
// first difference. An expected digest that is not 32 digits unlocks nothing.
bool key_matches(char* key) {
    const char* expected = _sdkmgr_env_expected_digest();
    if (qvsl_string_size(expected) != QVSL_MD5_HEX_SIZE) return false;
    qvsl_string_to_lower(key);
    qvsl_md5_context md5;
    if (qvsl_md5_init(&md5) != QVSL_SUCCESS || qvsl_md5_update(&md5, key, qvsl_string_size(key)) != QVSL_SUCCESS ||
        qvsl_md5_final(&md5) != QVSL_SUCCESS)
        return false;
    unsigned difference = 0;
    for (size_t i = 0; i + 1 < QVSL_MD5_HEX_SIZE; ++i)
        difference |= static_cast<unsigned char>(lower(md5.hex[i]) ^ lower(expected[i]));
    return difference == 0;
}

void log_both(uint32_t package, const char* text) {
    qvsl::log_line(__LINE__, kModule, QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_INTERNAL, "%s", text);
    qvsl::log_line(0, nullptr, package, QVSL_LOG_LEVEL_INFO, "%s", text);
}

}  // namespace

uint32_t _sdkmgr_is_initialized(void) { return __atomic_load_n(&g_init_count, __ATOMIC_ACQUIRE); }

qvsl_thread_critsec* _sdkmgr_global_lock(void) { return __atomic_load_n(&g_global_lock, __ATOMIC_ACQUIRE); }

const sdkmgr_handle_block* _sdkmgr_handle_block(void) { return &g_handle_block; }

qvsl_error_code _sdkmgr_first_init(void) {
    size_t started = 0;
    qvsl_error_code code = QVSL_SUCCESS;
    for (const support_package& package : kSupport) {
        if ((code = package.initialize()) != QVSL_SUCCESS) break;
        ++started;
    }
    if (code == QVSL_SUCCESS) code = start_parts();
    if (code == QVSL_SUCCESS) return QVSL_SUCCESS;

    // Whatever of our own parts had started; the failure is the answer.
    (void)_sdkmgr_teardown(0);
    for (size_t i = 0; i < started; ++i) {
        (void)kSupport[i].shutdown();  // each drops the reference this start took
    }
    return QVSL_REPORT(kInitFailed);
}

qvsl_error_code _sdkmgr_teardown(uint8_t full) {
    qvsl_thread_critsec* global = _sdkmgr_global_lock();
    // Held from here until it is deleted: no lazy set-up runs while we go down.
    const bool held = global != nullptr && qvsl_thread_critsec_enter(global) == QVSL_SUCCESS;

    // Each part reports its own failure; the teardown goes on regardless.
    (void)_sdkmgr_errors_shutdown();
    (void)sdkmgr_fwd_lists_api_shutdown();
    (void)_sdkmgr_mdo_shutdown();
    (void)_sdkmgr_mdo_map_shutdown();
    (void)sdkmgr_fwd_lookup_builtin_shutdown();
    (void)sdkmgr_fwd_content_cache_shutdown();
    for (const char* slot : kProviderSlots) (void)_sdkmgr_interface_set(slot, nullptr);
    (void)_sdkmgr_handles_shutdown();
    (void)_sdkmgr_logging_shutdown();

    qvsl_error_code code = _sdkmgr_global_options_destroy();
    if (global != nullptr) {
        if (held) (void)qvsl_thread_critsec_leave(global);  // entered above
        __atomic_store_n(&g_global_lock, static_cast<qvsl_thread_critsec*>(nullptr), __ATOMIC_RELEASE);
        // The first failure stays the answer.
        if (const qvsl_error_code deleted = qvsl_thread_critsec_delete(global); code == QVSL_SUCCESS) code = deleted;
    }
    if (full) {
        for (auto shutdown : kSupportShutdown) (void)shutdown();  // each drops our one reference
    }
    return QVSL_REPORT(code);
}

qvsl_error_code _sdkmgr_reference_release(uint8_t full) {
    init_lock guard;
    const uint32_t count = g_init_count;
    if (count == 0) return QVSL_NOT_INITIALIZED;
    if (count == 1) {
        const qvsl_error_code code = _sdkmgr_teardown(full);
        if (code != QVSL_SUCCESS) return code;
    }
    __atomic_store_n(&g_init_count, count - 1, __ATOMIC_RELEASE);
    return QVSL_SUCCESS;
}

uint8_t _sdkmgr_env_logging_init(void) {
    char value[kEnvSize];
    if (read_env("QVSDK_ASYNC_LOGGING", value)) _sdkmgr_logging_set_async(qvsl_string_to_bool(value) ? 1 : 0);

    if (read_env("QVSDK_SUBMITTEST_LOG", value)) {
        (void)qvsl_log_package_register(kPackageSubmitTest, "SubmitTest");  // a name only labels the lines
        if (_sdkmgr_logging_enable_file(value, kPackageSubmitTest, 0xF, 0x2B000000, 0, 0) == QVSL_SUCCESS) {
            log_both(kPackageSubmitTest, "** QVSDK Submit Testing Log Enabled");
            if (char* info = qvsl_time_cpu_info(); info != nullptr) {
                qvsl::log_line(0, nullptr, kPackageSubmitTest, QVSL_LOG_LEVEL_INFO, "** system info: %s", info);
                qvsl_memory_free(info);  // the time package's block
            }
        }
    }

    if (!read_env("QVSDK_ENVIRONMENT_KEY", value)) return 0;
    if (!key_matches(value)) {
        qvsl::log_line(__LINE__, kModule, QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_WARNING, "Invalid environment key provided: %s",
                 kMask);
        return 0;
    }

    if (read_env("QVSDK_VALIDATION_LOG", value)) {
        (void)qvsl_log_package_register(kPackageValidation, "Validation");  // a name only labels the lines
        const bool unlimited = value[0] == '+';
        const char* path = unlimited ? value + 1 : value;
        if (_sdkmgr_logging_enable_file(path, kPackageValidation, 0xF, 0x27000000, unlimited ? UINT64_MAX : 0, 0) ==
            QVSL_SUCCESS)
            log_both(kPackageValidation, "** QVSDK Validation Log Enabled");
    }
    if (read_env("QVSDK_DEBUG_LOG", value) &&
        _sdkmgr_logging_enable_file(value, QVSL_LOG_GROUP_ALL, 0xF, 0xFF000000, 0, 0) == QVSL_SUCCESS)
        qvsl::log_line(0, nullptr, QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_DEBUG, "%s", "** QVSDK Debug Log Enabled");
    return 1;
}

void _sdkmgr_env_options_apply(void) {
    struct override_row {
        const char* variable;
        const char* option;
    };
    static constexpr override_row kOverrides[] = {
        {"QVSDK_SERVICE_URL", "qvsdk_service_url"},
        {"QVSDK_CDS_HOST", "qvsdk_cds_host"},
        {"QVSDK_DO_NOT_COMPRESS_REQUESTS", "qvsdk_skip_compression"},
        {"QVSDK_DO_NOT_ENCRYPT_REQUESTS", "qvsdk_skip_encryption"},
    };
    char value[kEnvSize];
    for (const override_row& row : kOverrides) {
        // A failed store is reported by the store; the initialize goes on.
        if (read_env(row.variable, value)) (void)_sdkmgr_option_store(nullptr, row.option, value);
    }
    if (read_env("QVSDK_DEBUG_LOOKUP_DIRECTORY", value)) {
        uint8_t exists = 0;
        if (const qvsl_error_code code = qvsl_fs_folder_exists(value, &exists); code != QVSL_SUCCESS) {
            (void)QVSL_REPORT(_sdkmgr_error_map(code), "Error checking existence of debug lookup directory: %s",
                              value);  // reported; the initialize goes on
        } else if (!exists) {
            qvsl::log_line(__LINE__, kModule, QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_WARNING,
                     "Setting debug lookup dir failed because the directory does not exist: %s", value);
        } else {
            (void)_sdkmgr_option_store(nullptr, "qvsdk_debug_lookup_dir", value);  // reported by the store
        }
    }
}

qvsl_error_code qvsdk_sdkmanager_initialize(const sdkmgr_handle_block** out_handle) {
    {
        init_lock guard;
        if (g_init_count == 0 && _sdkmgr_first_init() != QVSL_SUCCESS) return kInitFailed;
        __atomic_store_n(&g_init_count, g_init_count + 1, __ATOMIC_RELEASE);
    }
    if (_sdkmgr_env_logging_init()) {
        qvsl::log_line(__LINE__, kModule, QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_DEBUG, "SDKMgr Initialize: Version %s  Built %s",
                 kVersion, kBuildDate);
        qvsl::log_line(0, nullptr, kPackageValidation, QVSL_LOG_LEVEL_INFO, "SDKMgr Initialize: Version %s  Built %s",
                 kVersion, kBuildDate);
        _sdkmgr_env_options_apply();
    }
    if (out_handle != nullptr) *out_handle = &g_handle_block;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsdk_sdkmanager_shutdown(void) {
    qvsl::log_line(__LINE__, kModule, QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_DEBUG, "%s", "SDKMgr Shutdown");
    qvsl::log_line(0, nullptr, kPackageValidation, QVSL_LOG_LEVEL_INFO, "%s", "SDKMgr Shutdown");
    return _sdkmgr_error_map(_sdkmgr_reference_release(1));
}

const char* qvsdk_sdkmanager_get_version(void) { return kVersion; }

const char* qvsdk_sdkmanager_get_build_date(void) { return kBuildDate; }

qvsl_error_code qvsdk_sdkmanager_string_free(const char* text) {
    if (text == nullptr) return QVSL_SUCCESS;
    const qvsl_error_code code = _sdkmgr_handle_release_string(text);
    if (code != QVSL_SUCCESS) return qvsl::report(0, "qvsdk_sdkmanager_string_free", code);
    qvsl_string_free(const_cast<char*>(text));
    return QVSL_SUCCESS;
}
