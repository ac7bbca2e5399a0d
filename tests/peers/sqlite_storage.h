// A storage provider over SQLite, as a storage module would register one
// under _qvsdk_storage_provider_interface: one database (a file in a folder
// the application names, or in memory), one table per storage name, TEXT,
// INTEGER and BLOB columns, a UNIQUE index for a key field. It sees only the
// library's public header.
//
// Names never go into SQL text unchecked: a storage name is 1 to 64 of
// [A-Za-z0-9_.-] and a field name 1 to 64 of [A-Za-z0-9_] not starting with
// a digit; both are written as quoted identifiers. Every value is bound.
#ifndef QVSDK_TESTS_PEERS_SQLITE_STORAGE_H
#define QVSDK_TESTS_PEERS_SQLITE_STORAGE_H

#include <cstdint>
#include <string>

#include "qvsdk/qvsdk_sdkmanager.h"

namespace sqlite_storage {

// The provider's own result codes (its package is its own, 0xE5).
constexpr qvsl_error_code kInvalidArg = 0x90E50001u;
constexpr qvsl_error_code kNoMemory = 0x90E50002u;
constexpr qvsl_error_code kNotFound = 0x90E50003u;
constexpr qvsl_error_code kNoMore = 0x10E50003u;  // a cursor's end
constexpr qvsl_error_code kNotOpen = 0x90E50007u;
constexpr qvsl_error_code kUnsupported = 0x90E5000Bu;
constexpr qvsl_error_code kFull = 0x90E50000u | QVSDK_STORAGE_CODE_FULL;
constexpr qvsl_error_code kExists = 0x90E50000u | QVSDK_STORAGE_CODE_EXISTS;
constexpr qvsl_error_code kDatabase = 0x90E50100u;  // SQLite itself failed

// The database file in a folder.
constexpr char kDatabaseFile[] = "qvsdk_storage.db";
// The table that keeps each storage's fields in order.
constexpr char kFieldsTable[] = "qvsdk_storage_fields";

// Opens the provider's database: in folder (made when missing), or in
// memory for an empty folder. row_cap > 0: a storage holding that many
// records refuses inserts as full. One database at a time.
qvsl_error_code open(const std::string& folder, uint32_t row_cap = 0);
// Closes the database; storages, cursors and records must be gone.
void close();
// The database file's path ("" in memory).
std::string database_path();
// The table of a storage name.
std::string table_name(const std::string& storage_name);

// The 26-slot table to register.
const sdkmgr_storage_provider* provider();

}  // namespace sqlite_storage

#endif
