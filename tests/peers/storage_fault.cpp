/*
 * Copies another provider's table and swaps the insert, flush and read slots for functions that
 * count, delay or fail before passing the call on. Handles go through untouched, so storages,
 * cursors and records remain the inner provider's own. State is global, and wrap must run before
 * any slot is called. The settings are atomic, so one thread may arm a fault while another calls
 * the slots.
 */
#include "storage_fault.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace storage_fault {
namespace {

constinit std::atomic<const sdkmgr_storage_provider*> g_inner{nullptr};
constinit std::atomic<qvsl_error_code> g_insert_fault{0};
constinit std::atomic<qvsl_error_code> g_read_fault{0};
constinit std::atomic<bool> g_full{false};
constinit std::atomic<uint32_t> g_flush_delay_ms{0};
constinit std::atomic<uint32_t> g_inserts{0};
constinit std::atomic<uint32_t> g_flushes{0};

// Not atomic, unlike the settings: wrap must not run while another thread reads this table.
sdkmgr_storage_provider g_table{};

const sdkmgr_storage_provider& inner() { return *g_inner.load(); }

// The armed fault of one kind, taken by exactly one caller.
qvsl_error_code take(std::atomic<qvsl_error_code>& fault) { return fault.exchange(0); }

qvsl_error_code record_insert(void* record) {
    g_inserts.fetch_add(1);
    // The one-shot fault goes before the full setting: with both armed, the first insert returns
    // the injected code and the next one kFull.
    if (const qvsl_error_code code = take(g_insert_fault)) return code;
    if (g_full.load()) return kFull;
    return inner().record_insert(record);
}

qvsl_error_code flush(void* storage) {
    g_flushes.fetch_add(1);
    if (const uint32_t ms = g_flush_delay_ms.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return inner().flush(storage);
}

qvsl_error_code cursor_next(void* cursor, void** out_record) {
    // Shares its fault with the three getters: whichever read comes first uses it up. The cursor
    // does not advance on the injected failure.
    if (const qvsl_error_code code = take(g_read_fault)) return code;
    return inner().cursor_next(cursor, out_record);
}

qvsl_error_code get_binary(void* record, const char* field, const void** out_data, uint32_t* out_size) {
    if (const qvsl_error_code code = take(g_read_fault)) return code;
    return inner().get_binary(record, field, out_data, out_size);
}

qvsl_error_code get_string(void* record, const char* field, const char** out_text) {
    if (const qvsl_error_code code = take(g_read_fault)) return code;
    return inner().get_string(record, field, out_text);
}

qvsl_error_code get_integer(void* record, const char* field, uint32_t* out_value) {
    if (const qvsl_error_code code = take(g_read_fault)) return code;
    return inner().get_integer(record, field, out_value);
}

}  // namespace

const sdkmgr_storage_provider* wrap(const sdkmgr_storage_provider* provider) {
    disarm();
    g_inner.store(provider);
    // Slots not replaced below call the inner provider directly. The inner table is still read
    // through g_inner on each forward, so it must outlive this one.
    g_table = *provider;
    g_table.record_insert = record_insert;
    g_table.flush = flush;
    g_table.cursor_next = cursor_next;
    g_table.get_binary = get_binary;
    g_table.get_string = get_string;
    g_table.get_integer = get_integer;
    return &g_table;
}

void fail_next_insert(qvsl_error_code code) { g_insert_fault.store(code); }
void fail_next_read(qvsl_error_code code) { g_read_fault.store(code); }
void set_full(bool full) { g_full.store(full); }
void set_flush_delay_ms(uint32_t ms) { g_flush_delay_ms.store(ms); }

void disarm() {
    g_insert_fault.store(0);
    g_read_fault.store(0);
    g_full.store(false);
    g_flush_delay_ms.store(0);
    g_inserts.store(0);
    g_flushes.store(0);
}

uint32_t inserts() { return g_inserts.load(); }
uint32_t flushes() { return g_flushes.load(); }

}  // namespace storage_fault
