// A fault-injecting storage provider for unit tests: it forwards every slot
// to another provider (the SQLite one) and, when armed, fails the next
// insert or read, answers every insert as full, or slows each flush down.
#ifndef QVSDK_TESTS_PEERS_STORAGE_FAULT_H
#define QVSDK_TESTS_PEERS_STORAGE_FAULT_H

#include <cstdint>

#include "qvsdk/qvsdk_sdkmanager.h"

namespace storage_fault {

constexpr qvsl_error_code kInjected = 0x90E60100u;  // the answer of an injected failure
constexpr qvsl_error_code kFull = 0x90E60000u | QVSDK_STORAGE_CODE_FULL;

// The table to register: inner's slots behind the faults. Calling it again
// points the faults at another inner provider and disarms them.
const sdkmgr_storage_provider* wrap(const sdkmgr_storage_provider* inner);

// Each arms one failure, consumed by the next call of its kind.
void fail_next_insert(qvsl_error_code code = kInjected);
// A read: a field getter or the next record of a cursor.
void fail_next_read(qvsl_error_code code = kInjected);
void set_full(bool full);
void set_flush_delay_ms(uint32_t ms);
void disarm();

// What reached the provider (counted whether or not a fault answered).
uint32_t inserts();
uint32_t flushes();

}  // namespace storage_fault

#endif
