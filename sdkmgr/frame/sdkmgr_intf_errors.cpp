// Error records: the last result of each handle, keyed by its address, and
// the mapping of other packages' codes into the SDK manager's package.
#include "qvsl_lock.h"
#include "qvsl_hashtable.h"
#include "qvsl_memory.h"
#include "qvsl_string.h"
#include "sdkmgr_frame.h"

namespace {

constexpr char kModule[] = "sdkmgr_intf_errors";

using namespace sdkmgr;

constexpr uint32_t kBuckets = 64;
constexpr size_t kKeySize = 32;

// The lock lives from the first initialization to the teardown; the table
// comes with the first record and goes with the last.
constinit qvsl_thread_critsec* g_lock = nullptr;
constinit qvsl_hashtable* g_table = nullptr;

constinit const sdkmgr_error_record kNoError = {0, nullptr, "No error set for this handle"};

qvsl_thread_critsec* lock() { return __atomic_load_n(&g_lock, __ATOMIC_ACQUIRE); }
bool table_exists() { return __atomic_load_n(&g_table, __ATOMIC_ACQUIRE) != nullptr; }

void free_record(void* value, uint32_t) {
    auto* record = static_cast<sdkmgr_error_record*>(value);
    qvsl_string_free(const_cast<char*>(record->extended_text));
    qvsl_memory_free(record);
}

void format_key(const void* handle, char (&key)[kKeySize]) {
    (void)qvsl_string_snprintf(key, sizeof key, "%p", handle);  // a pointer always fits
}

// Under the lock: removes the key and the table with its last record.
void remove_locked(const char* key) {
    if (g_table == nullptr) return;
    if (qvsl_hashtable_remove(g_table, key) != QVSL_SUCCESS) return;
    uint32_t count = 1;
    if (qvsl_hashtable_count(g_table, &count) == QVSL_SUCCESS && count == 0) {
        (void)qvsl_hashtable_delete(g_table);  // an empty table of ours: nothing to lose
        __atomic_store_n(&g_table, static_cast<qvsl_hashtable*>(nullptr), __ATOMIC_RELEASE);
    }
}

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

qvsl_error_code _sdkmgr_error_map(qvsl_error_code code) {
    const uint32_t package = QVSL_CODE_PACKAGE(code);
    const uint32_t part = QVSL_CODE_PART(code);
    if (code == 0) return 0;
    if (package == QVSL_PKG_SDKMGR) return code;
    if (part == QVSL_CODE_NO_MEMORY) return kNoMemory;
    if (part == QVSL_CODE_NOT_FOUND) return kNotFoundWarning | (code & QVSL_ERROR_FLAG);
    for (const map_row& row : kCodeRows) {
        if ((row.package == 0 || row.package == package) && row.code == part) return row.result;
    }
    for (const package_row& row : kPackageRows) {
        if (row.package == package) return row.result;
    }
    return QVSL_MAKE_ERROR(QVSL_PKG_SDKMGR, part);
}

qvsl_error_code _sdkmgr_errors_init(void) {
    if (lock() != nullptr) return QVSL_SUCCESS;
    qvsl_thread_critsec* cs = nullptr;
    if (const qvsl_error_code code = qvsl_thread_critsec_create(&cs)) return QVSL_REPORT(code);
    __atomic_store_n(&g_lock, cs, __ATOMIC_RELEASE);
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_errors_shutdown(void) {
    qvsl_thread_critsec* cs = lock();
    if (cs == nullptr) return QVSL_SUCCESS;
    qvsl_error_code code = QVSL_SUCCESS;
    {
        qvsl::lock_guard guard(cs);
        code = qvsl_hashtable_delete(g_table);
        __atomic_store_n(&g_table, static_cast<qvsl_hashtable*>(nullptr), __ATOMIC_RELEASE);
    }
    __atomic_store_n(&g_lock, static_cast<qvsl_thread_critsec*>(nullptr), __ATOMIC_RELEASE);
    if (const qvsl_error_code deleted = qvsl_thread_critsec_delete(cs); code == QVSL_SUCCESS) code = deleted;
    return QVSL_REPORT(code);
}

qvsl_error_code _sdkmgr_error_vset(const void* handle, qvsl_error_code code, const char* format, va_list args) {
    const bool no_text = format == nullptr || format[0] == '\0';
    if (!table_exists() && code == 0 && no_text) return QVSL_SUCCESS;  // nothing to clear
    if (const qvsl_error_code invalid = _sdkmgr_handle_validate(handle, 0)) return invalid;
    qvsl_thread_critsec* cs = lock();
    if (cs == nullptr) return QVSL_REPORT(kNotInitialized);

    char key[kKeySize];
    format_key(handle, key);
    qvsl_error_code result = QVSL_SUCCESS;
    {
        qvsl::lock_guard guard(cs);
        if (code == 0) {
            remove_locked(key);
            return QVSL_SUCCESS;
        }
        if (g_table == nullptr) {
            qvsl_hashtable* table = nullptr;
            result = qvsl_hashtable_create(&table, kBuckets, 0, free_record);
            if (result != QVSL_SUCCESS) return QVSL_REPORT(_sdkmgr_error_map(result));
            __atomic_store_n(&g_table, table, __ATOMIC_RELEASE);
        }
        void* value = nullptr;
        auto* record = qvsl_hashtable_lookup(g_table, key, &value, nullptr) == QVSL_SUCCESS
                           ? static_cast<sdkmgr_error_record*>(value)
                           : nullptr;
        const bool fresh = record == nullptr;
        if (fresh) {
            record = static_cast<sdkmgr_error_record*>(qvsl_memory_alloc(sizeof(sdkmgr_error_record)));
            if (record == nullptr) {
                remove_locked(key);  // the handle keeps no record, not a stale one
                return QVSL_REPORT(kNoMemory);
            }
            *record = sdkmgr_error_record{0, nullptr, nullptr};
        }
        // The same code again with an empty detail keeps the detail it had.
        if (!(record->code == code && format != nullptr && format[0] == '\0')) {
            char* text = nullptr;
            if (!no_text) {
                va_list copy;
                va_copy(copy, args);
                text = qvsl_string_vasprintf(format, copy);
                va_end(copy);
            }
            qvsl_string_free(const_cast<char*>(record->extended_text));
            record->extended_text = text;
        }
        if (record->code != code) {
            record->code = code;
            record->code_text = qvsl_log_error_text(code);
        }
        if (fresh) {
            result = qvsl_hashtable_insert(g_table, key, record, sizeof(*record), 0);
            if (result != QVSL_SUCCESS) {
                free_record(record, 0);
                remove_locked(key);
                result = _sdkmgr_error_map(result);
            }
        }
    }
    return QVSL_REPORT(result);
}

qvsl_error_code _sdkmgr_error_set(const void* handle, qvsl_error_code code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const qvsl_error_code result = _sdkmgr_error_vset(handle, code, format, args);
    va_end(args);
    return result;
}

qvsl_error_code _sdkmgr_error_get(const void* handle, qvsl_error_code* out_code, const char** out_text) {
    if (const qvsl_error_code invalid = _sdkmgr_handle_validate(handle, 0)) return invalid;
    if (out_code == nullptr || out_text == nullptr) return QVSL_REPORT(kInvalidArg);
    qvsl::lock_guard guard(lock());
    if (!guard.entered() || g_table == nullptr) return QVSL_REPORT(kNotFound);
    char key[kKeySize];
    format_key(handle, key);
    void* value = nullptr;
    const qvsl_error_code code = qvsl_hashtable_lookup(g_table, key, &value, nullptr);
    if (code != QVSL_SUCCESS) return code;  // the table's not-found warning
    const auto* record = static_cast<const sdkmgr_error_record*>(value);
    *out_code = record->code;
    *out_text = record->extended_text;
    return QVSL_SUCCESS;
}

void _sdkmgr_error_clear(const void* handle) {
    if (!table_exists()) return;
    char key[kKeySize];
    format_key(handle, key);
    qvsl::lock_guard guard(lock());
    if (guard.entered()) remove_locked(key);
}

const sdkmgr_error_record* qvsdk_sdkmanager_error_extended_info(const void* handle) {
    if (_sdkmgr_is_initialized() == 0 || handle == nullptr) return nullptr;
    if (_sdkmgr_handle_validate(handle, 0) != QVSL_SUCCESS) return nullptr;
    qvsl::lock_guard guard(lock());
    if (!guard.entered()) return nullptr;
    if (g_table == nullptr) return &kNoError;
    char key[kKeySize];
    format_key(handle, key);
    void* value = nullptr;
    if (qvsl_hashtable_lookup(g_table, key, &value, nullptr) != QVSL_SUCCESS) return &kNoError;
    return static_cast<const sdkmgr_error_record*>(value);
}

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
