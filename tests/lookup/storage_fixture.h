// What the storage tests share: the library initialized with the SQLite
// storage provider registered as a sibling module registers one, over a
// database in a temporary folder, and the storage interface fetched from the
// SDK manager handle.
#ifndef QVSDK_TESTS_LOOKUP_STORAGE_FIXTURE_H
#define QVSDK_TESTS_LOOKUP_STORAGE_FIXTURE_H

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "os_support.h"
#include "qvsdk/qvsdk_sdkmanager.h"
#include "sqlite_storage.h"
#include "storage_fault.h"

namespace storage_test {

// Runs a test against the storage interface over a fresh SQLite database. start() opens the
// database, initializes the library, registers the provider and fetches the interface into s_;
// stop() undoes this in reverse and leaves the members null. The helpers make_cache, insert, find
// and count then work through s_ on one schema of key, value and timestamp. A test may call stop()
// and start() itself, for example to reopen the same folder or to set a row cap, because the
// folder lives as long as the fixture object.
constexpr qvsl_error_code kInvalidArg = QVSDK_ERR_INVALID_ARG;
constexpr qvsl_error_code kNoMemory = QVSDK_ERR_NO_MEMORY;
constexpr qvsl_error_code kNotFoundWarning = QVSDK_WARN_NOT_FOUND;
constexpr qvsl_error_code kNotInitialized = QVSDK_ERR_NOT_INITIALIZED;
constexpr qvsl_error_code kUnsupported = QVSDK_ERR_UNSUPPORTED;
constexpr qvsl_error_code kInvalidHandle = QVSDK_ERR_INVALID_HANDLE;
constexpr qvsl_error_code kWrongHandle = QVSDK_ERR_WRONG_HANDLE_TYPE;

// Keeps the low 16 bits and drops the rest: 0x12340088 gives 0x0088.
constexpr uint32_t low16(qvsl_error_code code) { return code & 0xFFFFu; }

// The query cache's fields: the shape every storage test writes.
constexpr char kKey[] = "key";
constexpr char kValue[] = "value";
constexpr char kTimestamp[] = "timestamp";

class temp_folder {
public:
    temp_folder() {
        // The process id separates test programs running at once, and the counter separates
        // folders within one process: process 4711 gets qvsdk_storage_4711_1 first, then
        // qvsdk_storage_4711_2.
        path_ = std::filesystem::temp_directory_path() /
                ("qvsdk_storage_" + std::to_string(qvsl_test::process_id()) + "_" + std::to_string(++counter()));
        std::filesystem::create_directories(path_);
    }
    ~temp_folder() {
        // The overload with an error code does not throw on a failed removal, which matters in a
        // destructor; a folder that cannot be removed is left behind.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string path() const { return qvsl_test::utf8(path_); }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::filesystem::path path_;
};

class Storage : public ::testing::Test {
protected:
    void SetUp() override { start(0); }
    void TearDown() override { stop(); }

    // The database (row_cap > 0: inserts past it are refused as full), the
    // library, the provider's registration and the interface.
    void start(uint32_t row_cap, const sdkmgr_storage_provider* provider = nullptr) {
        ASSERT_EQ(sqlite_storage::open(folder_.path(), row_cap), 0u);
        ASSERT_EQ(qvsdk_sdkmanager_initialize(&handle_), 0u);
        // A test can pass its own provider table; null selects the SQLite one. Registration comes
        // before the storage interface is fetched below.
        ASSERT_EQ(handle_->set_interface(QVSDK_INTERFACE_STORAGE_PROVIDER,
                                         provider != nullptr ? provider : sqlite_storage::provider()),
                  0u);
        void* table = nullptr;
        ASSERT_EQ(handle_->get_interface(QVSDK_INTERFACE_STORAGE, &table), 0u);
        s_ = static_cast<sdkmgr_storage_interface*>(table);
    }

    void stop() {
        // The null checks let this run after a start() that failed halfway, and a second time from
        // TearDown when the test has already stopped.
        if (s_ != nullptr) {
            EXPECT_EQ(s_->free(s_), 0u);
        }
        s_ = nullptr;
        if (handle_ != nullptr) {
            EXPECT_EQ(handle_->set_interface(QVSDK_INTERFACE_STORAGE_PROVIDER, nullptr), 0u);
            EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
        }
        handle_ = nullptr;
        // Closed last, once the library has given up the provider that works on this database, and
        // before folder_ is deleted.
        sqlite_storage::close();
    }

    // A storage with the query cache's three fields, committed.
    sdkmgr_storage* make_cache(const char* name = "qvsdk_query.cache") {
        sdkmgr_storage* storage = nullptr;
        EXPECT_EQ(s_->storage_create(name, &storage), 0u);
        // The only field flagged as a key, and the one find() searches by. All fields are added
        // before the schema is committed.
        EXPECT_EQ(s_->storage_field_add(storage, kKey, QVSDK_STORAGE_FIELD_TEXT, QVSDK_STORAGE_FLAGS_KEY), 0u);
        EXPECT_EQ(s_->storage_field_add(storage, kValue, QVSDK_STORAGE_FIELD_BINARY, 0), 0u);
        EXPECT_EQ(s_->storage_field_add(storage, kTimestamp, QVSDK_STORAGE_FIELD_INTEGER, 0), 0u);
        EXPECT_EQ(s_->storage_schema_commit(storage), 0u);
        return storage;
    }

    qvsl_error_code insert(sdkmgr_storage* storage, const std::string& key, const std::string& value,
                           uint32_t timestamp) {
        sdkmgr_storage_record* record = nullptr;
        // The first nonzero code skips the remaining steps and is returned, not asserted, so a
        // test can expect a refusal such as a full database. The record is released either way.
        qvsl_error_code code = s_->record_create(storage, &record);
        if (code == 0) code = s_->record_set_string(record, kKey, key.c_str());
        if (code == 0) code = s_->record_set_binary(record, kValue, value.data(), static_cast<uint32_t>(value.size()));
        if (code == 0) code = s_->record_set_integer(record, kTimestamp, timestamp);
        if (code == 0) code = s_->record_insert(record);
        EXPECT_EQ(s_->record_release(record), 0u);
        return code;
    }

    // The record with that key, or NULL; the caller releases it.
    sdkmgr_storage_record* find(sdkmgr_storage* storage, const std::string& key) {
        sdkmgr_storage_record* pattern = nullptr;
        sdkmgr_storage_cursor* cursor = nullptr;
        sdkmgr_storage_record* found = nullptr;
        EXPECT_EQ(s_->record_create(storage, &pattern), 0u);
        // Only the key is set in the pattern, so value and timestamp do not narrow the query.
        EXPECT_EQ(s_->record_set_string(pattern, kKey, key.c_str()), 0u);
        EXPECT_EQ(s_->storage_query(storage, pattern, &cursor), 0u);
        // An error and an empty result both come back as null. Only the first match is fetched.
        if (s_->cursor_next(cursor, &found) != 0) found = nullptr;
        EXPECT_EQ(s_->cursor_release(cursor), 0u);
        EXPECT_EQ(s_->record_release(pattern), 0u);
        return found;
    }

    uint32_t count(sdkmgr_storage* storage) {
        sdkmgr_storage_cursor* cursor = nullptr;
        EXPECT_EQ(s_->storage_query(storage, nullptr, &cursor), 0u);
        uint32_t n = 0;
        sdkmgr_storage_record* record = nullptr;
        // A null pattern selected every record. The loop ends at the first nonzero code, so an
        // error partway would give a smaller count.
        while (cursor != nullptr && s_->cursor_next(cursor, &record) == 0) {
            ++n;
            EXPECT_EQ(s_->record_release(record), 0u);
        }
        EXPECT_EQ(s_->cursor_release(cursor), 0u);
        return n;
    }

    // Declared first and so destroyed last among these members, after TearDown has closed the
    // database inside it.
    temp_folder folder_;
    const sdkmgr_handle_block* handle_ = nullptr;
    sdkmgr_storage_interface* s_ = nullptr;
};

}  // namespace storage_test

#endif
