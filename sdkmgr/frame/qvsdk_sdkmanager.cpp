// The library's front door, above every subsystem: initialize and shutdown
// over the one table of the library's parts (started in its order, stopped
// in the order each row gives), the environment settings, the SDK manager
// handle, the version texts and the string free of every text an export
// hands out. The init count and the global lock are the runtime's, at the
// bottom of the frame: nothing below calls up into this file.
#include <array>

#include "qvsl_cds.h"
#include "qvsl_datatypes.h"
#include "qvsl_dataencode.h"
#include "qvsl_fs.h"
#include "qvsl_lists.h"
#include "qvsl_log.h"
#include "qvsl_log_line.h"
#include "qvsl_md5.h"
#include "qvsl_process.h"
#include "qvsl_qvsp.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_time.h"
#include "qvsl_utils.h"
#include "sdkmgr_api_client.h"
#include "sdkmgr_api_lists.h"
#include "sdkmgr_api_logging.h"
#include "sdkmgr_content.h"
#include "sdkmgr_content_cache.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_front.h"
#include "sdkmgr_impl_mdo_map.h"
#include "sdkmgr_impl_qvsp_provider.h"
#include "sdkmgr_interfaces.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"
#include "sdkmgr_intf_lookup.h"
#include "sdkmgr_intf_mdo.h"
#include "sdkmgr_intf_providers.h"
#include "sdkmgr_runtime.h"

namespace {

constexpr char kModule[] = "qvsdk_sdkmanager";

using namespace sdkmgr;

constexpr char kVersion[] = QVSDK_VERSION;
constexpr char kBuildDate[] = "2011-06-28 22:09 UTC";
constexpr uint32_t kEnvSize = 1024;

// The levels every environment log file takes.
constexpr uint32_t kLevelsToDebug =
    QVSDK_LOG_LEVEL_ERROR | QVSDK_LOG_LEVEL_WARNING | QVSDK_LOG_LEVEL_INFO | QVSDK_LOG_LEVEL_DEBUG;

constinit const sdkmgr_handle_block g_handle_block = {
    QVSDK_MAGIC_SDKMGR, "1.9.3", _sdkmgr_provider_interface_get, _sdkmgr_interface_set, _sdkmgr_log_package_register,
};

// Starts and stops of the SDK manager's own parts that are not a module's
// own call.
qvsl_error_code register_handle_block() { return _sdkmgr_handle_add_kind(&g_handle_block, 0, SDKMGR_HANDLE_OBJECT); }

// Lookups hand their answers to the result-object layer, which stands
// beside them; the front door connects the two.
qvsl_error_code lookup_results_connect() {
    _sdkmgr_lookup_mdo_create_set(_sdkmgr_mdo_create);
    return QVSL_SUCCESS;
}

qvsl_error_code lookup_results_disconnect() {
    _sdkmgr_lookup_mdo_create_set(nullptr);
    return QVSL_SUCCESS;
}

qvsl_error_code builtin_providers_install() {
    _sdkmgr_provider_builtin_set(SDKMGR_PROVIDER_LOOKUP, _sdkmgr_lookup_qvsp_provider_create);
    _sdkmgr_provider_builtin_set(SDKMGR_PROVIDER_CONTENT, _sdkmgr_cds_provider_get);
    return QVSL_SUCCESS;
}

qvsl_error_code builtin_providers_remove() {
    _sdkmgr_provider_builtin_set(SDKMGR_PROVIDER_LOOKUP, nullptr);
    _sdkmgr_provider_builtin_set(SDKMGR_PROVIDER_CONTENT, nullptr);
    return QVSL_SUCCESS;
}

enum class part_kind : uint8_t {
    support,  // a package counting its own references: stopped by a full teardown only
    own,      // a part of the SDK manager: every teardown stops it, started or not
};

// One part of the library. `stop_at` is the part's place in the teardown
// (each row has its own, also a row with nothing to stop). The teardown is
// not the start reversed: the error records go first, the global options and
// the global lock last of the SDK manager's own parts, and the Logging
// package last of all, so that every other part can still log.
struct part {
    const char* name;
    qvsl_error_code (*start)();  // NULL: nothing to start
    qvsl_error_code (*stop)();   // NULL: nothing to stop
    uint8_t stop_at;
    part_kind kind;
    bool answers;  // a failed stop is the teardown's answer (else the part reports it)
};

constexpr part_kind kSupport = part_kind::support;
constexpr part_kind kOwn = part_kind::own;

// The library's parts in start order: the support packages, then the SDK
// manager's own parts. Rows with no start take part in the teardown only.
constexpr part kParts[] = {
    // name                   start                        stop                           stop_at kind answers
    {"Memory",                qvsl_memory_initialize,      qvsl_memory_shutdown,          61, kSupport, false},
    {"Threads",               qvsl_thread_initialize,      qvsl_thread_shutdown,          60, kSupport, false},
    {"String",                qvsl_string_initialize,      qvsl_string_shutdown,          59, kSupport, false},
    {"Time",                  qvsl_time_initialize,        qvsl_time_shutdown,            51, kSupport, false},
    {"FileSystem",            qvsl_fs_initialize,          qvsl_fs_shutdown,              58, kSupport, false},
    {"Logging",               qvsl_log_initialize,         qvsl_log_shutdown,             62, kSupport, false},
    {"Datatypes",             qvsl_datatypes_initialize,   qvsl_datatypes_shutdown,       55, kSupport, false},
    {"DataEncode",            qvsl_dataencode_initialize,  qvsl_dataencode_shutdown,      57, kSupport, false},
    {"Utility",               qvsl_utils_initialize,       qvsl_utils_shutdown,           56, kSupport, false},
    {"QVSP",                  qvsl_qvsp_initialize,        qvsl_qvsp_shutdown,            54, kSupport, false},
    {"CDS",                   qvsl_cds_initialize,         qvsl_cds_shutdown,             53, kSupport, false},
    {"Lists",                 qvsl_lists_initialize,       qvsl_lists_shutdown,           52, kSupport, false},
    {"Process",               qvsl_process_initialize,     qvsl_process_shutdown,         50, kSupport, false},
    {"global lock",           _sdkmgr_global_lock_create,  _sdkmgr_global_lock_destroy,   41, kOwn, true},
    {"logging API",           _sdkmgr_logging_init,        _sdkmgr_logging_shutdown,      31, kOwn, false},
    {"handle registry",       _sdkmgr_handles_init,        _sdkmgr_handles_shutdown,      30, kOwn, false},
    {"error records",         nullptr,                     _sdkmgr_errors_shutdown,       10, kOwn, false},
    {"lists API",             _sdkmgr_lists_init,          _sdkmgr_lists_shutdown,        11, kOwn, false},
    {"result-object maps",    nullptr,                     _sdkmgr_mdo_shutdown,          12, kOwn, false},
    {"objects from ids",      nullptr,                     _sdkmgr_mdo_map_shutdown,      13, kOwn, false},
    {"lookup caches",         nullptr,                     _sdkmgr_lookup_qvsp_shutdown,  14, kOwn, false},
    {"content cache",         nullptr,                     _sdkmgr_cds_shutdown,          17, kOwn, false},
    {"lookup results",        lookup_results_connect,      lookup_results_disconnect,     18, kOwn, false},
    {"built-in providers",    builtin_providers_install,   builtin_providers_remove,      19, kOwn, false},
    {"provider slots",        nullptr,                     _sdkmgr_provider_slots_clear,  20, kOwn, false},
    {"SDK manager handle",    register_handle_block,       nullptr,                       29, kOwn, false},
    {"global options",        nullptr,                     _sdkmgr_global_options_destroy, 40, kOwn, true},
};
constexpr size_t kPartCount = sizeof kParts / sizeof kParts[0];

// The rows in teardown order, derived from their places.
constexpr std::array<size_t, kPartCount> kStopOrder = [] {
    std::array<size_t, kPartCount> order{};
    for (size_t i = 0; i < kPartCount; ++i) order[i] = i;
    for (size_t i = 1; i < kPartCount; ++i) {
        for (size_t j = i; j > 0 && kParts[order[j]].stop_at < kParts[order[j - 1]].stop_at; --j) {
            const size_t t = order[j];
            order[j] = order[j - 1];
            order[j - 1] = t;
        }
    }
    return order;
}();

constexpr bool places_are_distinct() {
    for (size_t i = 1; i < kPartCount; ++i) {
        if (kParts[kStopOrder[i - 1]].stop_at == kParts[kStopOrder[i]].stop_at) return false;
    }
    return true;
}
static_assert(places_are_distinct(), "two parts stop at one place");

constexpr bool support_first() {
    bool own_seen = false;
    for (const part& p : kParts) {
        if (p.kind == kOwn) own_seen = true;
        if (p.kind == kSupport && own_seen) return false;
    }
    return true;
}
static_assert(support_first(), "the support packages start before the SDK manager's own parts");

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

const sdkmgr_handle_block* _sdkmgr_handle_block(void) { return &g_handle_block; }

qvsl_error_code _sdkmgr_first_init(void) {
    size_t started = 0;  // rows whose start ran and succeeded, or had none
    for (const part& p : kParts) {
        if (p.start != nullptr && p.start() != QVSL_SUCCESS) break;
        ++started;
    }
    if (started == kPartCount) return QVSL_SUCCESS;

    // The SDK manager's own parts, whatever of them had started; then the
    // support packages that had, in the order they were started.
    (void)_sdkmgr_teardown(0);  // the failure is the answer
    for (size_t i = 0; i < started; ++i) {
        if (kParts[i].kind == kSupport) (void)kParts[i].stop();  // each drops the reference its start took
    }
    return QVSL_REPORT(kInitFailed);
}

qvsl_error_code _sdkmgr_teardown(uint8_t full) {
    // Held from here until it is deleted: no lazy set-up runs while we go down.
    _sdkmgr_global_lock_hold();
    qvsl_error_code code = QVSL_SUCCESS;
    for (size_t i : kStopOrder) {
        const part& p = kParts[i];
        if (p.stop == nullptr || (p.kind == kSupport && !full)) continue;
        const qvsl_error_code stopped = p.stop();
        // The first failure that counts stays the answer.
        if (p.answers && code == QVSL_SUCCESS) code = stopped;
    }
    return QVSL_REPORT(code);
}

qvsl_error_code _sdkmgr_reference_release(uint8_t full) { return _sdkmgr_runtime_reference_drop(_sdkmgr_teardown, full); }

uint8_t _sdkmgr_env_logging_init(void) {
    char value[kEnvSize];
    if (read_env("QVSDK_ASYNC_LOGGING", value)) _sdkmgr_logging_set_async(qvsl_string_to_bool(value) ? 1 : 0);

    if (read_env("QVSDK_SUBMITTEST_LOG", value)) {
        (void)qvsl_log_package_register(kPackageSubmitTest, "SubmitTest");  // a name only labels the lines
        constexpr uint32_t kOptions = QVSDK_LOG_OPTION_TIMESTAMP | QVSDK_LOG_OPTION_LEVEL | QVSDK_LOG_OPTION_THREAD |
                                      QVSDK_LOG_OPTION_CRLF;
        if (_sdkmgr_logging_enable_file(value, kPackageSubmitTest, kLevelsToDebug, kOptions, 0, 0) == QVSL_SUCCESS) {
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
        constexpr uint32_t kOptions = QVSDK_LOG_OPTION_TIMESTAMP | QVSDK_LOG_OPTION_LEVEL | QVSDK_LOG_OPTION_PACKAGE |
                                      QVSDK_LOG_OPTION_CRLF;
        if (_sdkmgr_logging_enable_file(path, kPackageValidation, kLevelsToDebug, kOptions,
                                        unlimited ? UINT64_MAX : 0, 0) == QVSL_SUCCESS)
            log_both(kPackageValidation, "** QVSDK Validation Log Enabled");
    }
    if (read_env("QVSDK_DEBUG_LOG", value) &&
        _sdkmgr_logging_enable_file(value, QVSDK_LOG_PACKAGE_ALL, kLevelsToDebug, QVSDK_LOG_OPTION_ALL, 0, 0) ==
            QVSL_SUCCESS)
        qvsl::log_line(0, nullptr, QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_DEBUG, "%s", "** QVSDK Debug Log Enabled");
    return 1;
}

void _sdkmgr_env_options_apply(void) {
    struct override_row {
        const char* variable;
        const char* option;
    };
    static constexpr override_row kOverrides[] = {
        {"QVSDK_SERVICE_URL", QVSDK_OPTION_SERVICE_URL},
        {"QVSDK_CDS_HOST", QVSDK_OPTION_CDS_HOST},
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
    if (_sdkmgr_runtime_reference_add(_sdkmgr_first_init) != QVSL_SUCCESS) return kInitFailed;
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
