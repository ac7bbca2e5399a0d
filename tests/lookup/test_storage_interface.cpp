// The storage interface over the SQLite storage provider: handles and their
// checks, the provider's answers passed on unchanged, missing slots, the
// local attributes, and the storage exports' name rule.
#include <cstring>
#include <string>
#include <vector>

#include "qvsl_memory.h"
#include "sdkmgr_storage.h"
#include "storage_fixture.h"

using namespace storage_test;

namespace {

TEST_F(Storage, RecordsGoInFoundByKeyRewrittenAndDeleted) {
    sdkmgr_storage* storage = make_cache();
    ASSERT_NE(storage, nullptr);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(storage), QVSDK_MAGIC_STORAGE);
    const std::string binary("\0\x01\xFFvalue", 8);
    ASSERT_EQ(insert(storage, "k1", binary, 100), 0u);
    ASSERT_EQ(insert(storage, "k2", "two", 200), 0u);
    ASSERT_EQ(insert(storage, "k3", "three", 300), 0u);
    // A second record with an existing key is refused and not stored.
    EXPECT_EQ(low16(insert(storage, "k2", "again", 201)), QVSDK_STORAGE_CODE_EXISTS);
    EXPECT_EQ(count(storage), 3u);

    sdkmgr_storage_record* record = find(storage, "k1");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(record), QVSDK_MAGIC_STORAGE_RECORD);
    const void* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(s_->record_get_binary(record, kValue, &data, &size), 0u);
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), binary);
    uint32_t timestamp = 0;
    ASSERT_EQ(s_->record_get_integer(record, kTimestamp, &timestamp), 0u);
    EXPECT_EQ(timestamp, 100u);
    const char* key = nullptr;
    ASSERT_EQ(s_->record_get_string(record, "KEY", &key), 0u);  // field names without case
    EXPECT_STREQ(key, "k1");

    // Written back, then read again through a new cursor.
    ASSERT_EQ(s_->record_set_integer(record, kTimestamp, 0xFFFFFFFFu), 0u);
    ASSERT_EQ(s_->record_update(record), 0u);
    ASSERT_EQ(s_->record_release(record), 0u);
    record = find(storage, "k1");
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(s_->record_get_integer(record, kTimestamp, &timestamp), 0u);
    EXPECT_EQ(timestamp, 0xFFFFFFFFu);  // the whole u32
    ASSERT_EQ(s_->record_delete(record), 0u);
    ASSERT_EQ(s_->record_release(record), 0u);
    EXPECT_EQ(find(storage, "k1"), nullptr);
    EXPECT_EQ(count(storage), 2u);
    EXPECT_EQ(s_->storage_flush(storage), 0u);
    EXPECT_EQ(s_->storage_close(storage), 0u);
    EXPECT_EQ(s_->storage_close(storage), kInvalidHandle);  // gone from the registry
}

TEST_F(Storage, SchemaSurvivesCloseAndOpenUntilDropped) {
    sdkmgr_storage* storage = make_cache();
    ASSERT_EQ(insert(storage, "k", "v", 1), 0u);
    ASSERT_EQ(s_->storage_close(storage), 0u);

    storage = nullptr;
    ASSERT_EQ(s_->storage_open("qvsdk_query.cache", &storage), 0u);
    uint32_t fields = 0;
    ASSERT_EQ(s_->storage_field_count(storage, &fields), 0u);
    ASSERT_EQ(fields, 3u);
    struct expected_field {
        const char* name;
        uint32_t type, flags;
    };
    constexpr expected_field kFields[] = {{kKey, QVSDK_STORAGE_FIELD_TEXT, QVSDK_STORAGE_FLAGS_KEY},
                                          {kValue, QVSDK_STORAGE_FIELD_BINARY, 0},
                                          {kTimestamp, QVSDK_STORAGE_FIELD_INTEGER, 0}};
    for (uint32_t i = 0; i < fields; ++i) {
        const char* name = nullptr;
        uint32_t type = 0, flags = 99;
        ASSERT_EQ(s_->storage_field_info(storage, i, &name, &type, &flags), 0u);
        EXPECT_STREQ(name, kFields[i].name);
        EXPECT_EQ(type, kFields[i].type);
        EXPECT_EQ(flags, kFields[i].flags);
    }
    // Outputs given are written only on success; one alone is enough.
    const char* name = "untouched";
    uint32_t type = 77;
    EXPECT_NE(s_->storage_field_info(storage, 3, &name, &type, nullptr), 0u);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(type, 77u);
    EXPECT_EQ(s_->storage_field_info(storage, 0, nullptr, &type, nullptr), 0u);
    EXPECT_EQ(s_->storage_field_info(storage, 0, nullptr, nullptr, nullptr), kInvalidArg);
    EXPECT_EQ(count(storage), 1u);

    // A second create of the same name is refused; after a drop it is made anew.
    sdkmgr_storage* again = nullptr;
    EXPECT_NE(s_->storage_create("qvsdk_query.cache", &again), 0u);
    ASSERT_EQ(s_->storage_drop(storage), 0u);
    ASSERT_EQ(s_->storage_close(storage), 0u);
    EXPECT_NE(s_->storage_open("qvsdk_query.cache", &again), 0u);  // open of a missing storage fails
    storage = make_cache();
    EXPECT_EQ(count(storage), 0u);

    // A created storage dropped before its schema is committed takes
    // nothing with it, not even the storage another handle made meanwhile.
    ASSERT_EQ(s_->storage_create("pending", &again), 0u);
    sdkmgr_storage* made = make_cache("pending");
    ASSERT_EQ(insert(made, "k", "v", 1), 0u);
    EXPECT_EQ(s_->storage_drop(again), 0u);
    EXPECT_EQ(s_->storage_close(again), 0u);
    EXPECT_EQ(count(made), 1u);
    EXPECT_EQ(s_->storage_close(made), 0u);
    EXPECT_EQ(s_->storage_close(storage), 0u);
}

TEST_F(Storage, EmptyValuesAndNamesInAnotherCase) {
    sdkmgr_storage* storage = make_cache("cache");
    // An empty text and no bytes are values, read back as such.
    ASSERT_EQ(insert(storage, "", "", 0), 0u);
    sdkmgr_storage_record* record = find(storage, "");
    ASSERT_NE(record, nullptr);
    const void* data = nullptr;
    uint32_t size = 1;
    EXPECT_EQ(s_->record_get_binary(record, kValue, &data, &size), 0u);
    EXPECT_EQ(size, 0u);
    const char* key = nullptr;
    EXPECT_EQ(s_->record_get_string(record, kKey, &key), 0u);
    EXPECT_STREQ(key, "");
    EXPECT_EQ(s_->record_release(record), 0u);

    // The same storage named in another case: not made again over it.
    sdkmgr_storage* other = nullptr;
    EXPECT_EQ(low16(s_->storage_create("CACHE", &other)), QVSDK_STORAGE_CODE_EXISTS);
    ASSERT_EQ(s_->storage_open("CACHE", &other), 0u);
    EXPECT_EQ(count(other), 1u);
    EXPECT_EQ(s_->storage_close(other), 0u);
    EXPECT_EQ(s_->storage_close(storage), 0u);
}

TEST_F(Storage, ArgumentsAreCheckedBeforeTheHandle) {
    // Not a registered handle: only looked at after the arguments.
    sdkmgr_storage* stranger = reinterpret_cast<sdkmgr_storage*>(&folder_);
    struct field_case {
        const char* name;
        uint32_t type, flags;
    };
    const field_case refused[] = {
        {"f", QVSDK_STORAGE_FIELD_TEXT, QVSDK_STORAGE_FLAG_UNIQUE},  // unique without indexed
        {"f", QVSDK_STORAGE_FIELD_TEXT, 4},
        {"f", QVSDK_STORAGE_FIELD_TEXT, 7},
        {"f", 0, 0},
        {"", QVSDK_STORAGE_FIELD_TEXT, 0},
        {nullptr, QVSDK_STORAGE_FIELD_TEXT, 0},
    };
    for (const field_case& c : refused)
        EXPECT_EQ(s_->storage_field_add(stranger, c.name, c.type, c.flags), kInvalidArg) << c.flags;
    for (uint32_t flags : {0u, QVSDK_STORAGE_FLAG_INDEXED, QVSDK_STORAGE_FLAGS_KEY})
        EXPECT_EQ(s_->storage_field_add(stranger, "f", QVSDK_STORAGE_FIELD_TEXT, flags), kInvalidHandle) << flags;

    sdkmgr_storage* storage = nullptr;
    EXPECT_EQ(s_->storage_create("", &storage), kInvalidArg);
    EXPECT_EQ(s_->storage_create("x", nullptr), kInvalidArg);
    // Open passes an empty name on: the provider's own answer comes back.
    EXPECT_EQ(s_->storage_open("", &storage), sqlite_storage::kInvalidArg);
    // A name that the provider would have to put into SQL is refused there.
    EXPECT_EQ(s_->storage_create("x\"; DROP TABLE qvsdk_storage_fields; --", &storage), sqlite_storage::kInvalidArg);

    storage = make_cache();
    sdkmgr_storage_record* record = nullptr;
    ASSERT_EQ(s_->record_create(storage, &record), 0u);
    EXPECT_EQ(s_->record_set_string(record, "", "v"), kInvalidArg);
    EXPECT_EQ(s_->record_set_string(record, kKey, nullptr), kInvalidArg);
    EXPECT_EQ(s_->record_set_binary(record, kValue, nullptr, 1), kInvalidArg);
    EXPECT_EQ(s_->record_set_binary(record, kValue, nullptr, 0), 0u);  // no bytes is a value
    const char* text = nullptr;
    EXPECT_EQ(s_->record_get_string(record, kKey, nullptr), kInvalidArg);
    EXPECT_NE(s_->record_get_string(record, kKey, &text), 0u);  // the provider: never set
    // Field names the provider would put into SQL: refused, never written.
    EXPECT_EQ(s_->storage_field_add(storage, "a\"b", QVSDK_STORAGE_FIELD_TEXT, 0), sqlite_storage::kInvalidArg);

    // Each handle type where another is expected, and outputs missing.
    sdkmgr_storage_cursor* cursor = nullptr;
    EXPECT_EQ(s_->storage_flush(reinterpret_cast<sdkmgr_storage*>(record)), kWrongHandle);
    EXPECT_EQ(s_->record_insert(reinterpret_cast<sdkmgr_storage_record*>(storage)), kWrongHandle);
    EXPECT_EQ(s_->storage_query(storage, reinterpret_cast<sdkmgr_storage_record*>(storage), &cursor), kWrongHandle);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(s_->storage_query(storage, nullptr, nullptr), kInvalidArg);
    EXPECT_EQ(s_->storage_field_count(storage, nullptr), kInvalidArg);
    EXPECT_EQ(s_->cursor_next(reinterpret_cast<sdkmgr_storage_cursor*>(stranger), &record), kInvalidHandle);
    EXPECT_EQ(s_->storage_flush(nullptr), kInvalidArg);

    // NULL closes and releases are success; wrong types are not freed.
    EXPECT_EQ(s_->storage_close(nullptr), 0u);
    EXPECT_EQ(s_->record_release(nullptr), 0u);
    EXPECT_EQ(s_->cursor_release(nullptr), 0u);
    EXPECT_EQ(s_->storage_close(reinterpret_cast<sdkmgr_storage*>(record)), kWrongHandle);
    EXPECT_EQ(s_->record_release(record), 0u);
    EXPECT_EQ(s_->storage_close(storage), 0u);
}

TEST_F(Storage, AttributesStayOnTheHandle) {
    sdkmgr_storage* storage = make_cache();
    const char* value = nullptr;
    EXPECT_EQ(s_->storage_attribute_get(storage, "never", &value), kNotFoundWarning);  // no map yet
    ASSERT_EQ(s_->storage_attribute_set(storage, "Mode", "first"), 0u);
    EXPECT_EQ(s_->storage_attribute_get(storage, "never", &value), kNotFoundWarning);
    ASSERT_EQ(s_->storage_attribute_set(storage, "mode", "second"), 0u);
    ASSERT_EQ(s_->storage_attribute_get(storage, "MODE", &value), 0u);  // keys without case
    EXPECT_STREQ(value, "second");
    EXPECT_EQ(s_->storage_attribute_get(storage, "", &value), kInvalidArg);
    EXPECT_EQ(s_->storage_attribute_get(storage, "mode", nullptr), kInvalidArg);
    EXPECT_EQ(s_->storage_attribute_set(storage, "", "v"), kInvalidArg);

    // Another handle on the same storage has none of them.
    sdkmgr_storage* other = nullptr;
    ASSERT_EQ(s_->storage_open("qvsdk_query.cache", &other), 0u);
    EXPECT_EQ(s_->storage_attribute_get(other, "mode", &value), kNotFoundWarning);
    EXPECT_EQ(s_->storage_close(other), 0u);
    EXPECT_EQ(s_->storage_close(storage), 0u);
}

TEST_F(Storage, ProviderAnswersComeBackUnchanged) {
    // The fault-injecting provider over the same database.
    stop();
    start(0, storage_fault::wrap(sqlite_storage::provider()));
    sdkmgr_storage* storage = make_cache();
    ASSERT_EQ(insert(storage, "k1", "v", 1), 0u);

    storage_fault::fail_next_insert();
    EXPECT_EQ(insert(storage, "k2", "v", 2), storage_fault::kInjected);
    EXPECT_EQ(insert(storage, "k2", "v", 2), 0u);  // one failure only
    storage_fault::set_full(true);
    EXPECT_EQ(low16(insert(storage, "k3", "v", 3)), QVSDK_STORAGE_CODE_FULL);
    storage_fault::set_full(false);

    sdkmgr_storage_cursor* cursor = nullptr;
    sdkmgr_storage_record* record = nullptr;
    ASSERT_EQ(s_->storage_query(storage, nullptr, &cursor), 0u);
    storage_fault::fail_next_read();
    EXPECT_EQ(s_->cursor_next(cursor, &record), storage_fault::kInjected);
    EXPECT_EQ(record, nullptr);
    ASSERT_EQ(s_->cursor_next(cursor, &record), 0u);
    uint32_t timestamp = 0;
    storage_fault::fail_next_read(0x90E60222u);
    EXPECT_EQ(s_->record_get_integer(record, kTimestamp, &timestamp), 0x90E60222u);
    EXPECT_EQ(s_->record_release(record), 0u);
    EXPECT_EQ(s_->cursor_release(cursor), 0u);
    EXPECT_EQ(count(storage), 2u);
    EXPECT_EQ(storage_fault::inserts(), 4u);  // the refused ones too
    storage_fault::set_flush_delay_ms(20);  // a slow flush still answers the provider's result
    EXPECT_EQ(s_->storage_flush(storage), 0u);
    EXPECT_EQ(storage_fault::flushes(), 1u);
    EXPECT_EQ(s_->storage_close(storage), 0u);
}

TEST_F(Storage, RowCapAnswersFull) {
    stop();
    start(2);
    sdkmgr_storage* storage = make_cache();
    ASSERT_EQ(insert(storage, "a", "v", 1), 0u);
    ASSERT_EQ(insert(storage, "b", "v", 1), 0u);
    EXPECT_EQ(low16(insert(storage, "c", "v", 1)), QVSDK_STORAGE_CODE_FULL);
    EXPECT_EQ(count(storage), 2u);
    EXPECT_EQ(s_->storage_close(storage), 0u);
}

TEST_F(Storage, HandlesKeepTheProviderTheyWereOpenedWith) {
    sdkmgr_storage* before = make_cache();
    // Replaced by the fault provider answering every insert as full.
    ASSERT_EQ(handle_->set_interface(QVSDK_INTERFACE_STORAGE_PROVIDER, storage_fault::wrap(sqlite_storage::provider())),
              0u);
    storage_fault::set_full(true);
    sdkmgr_storage* after = nullptr;
    ASSERT_EQ(s_->storage_open("qvsdk_query.cache", &after), 0u);
    EXPECT_EQ(low16(insert(after, "k", "v", 1)), QVSDK_STORAGE_CODE_FULL);
    EXPECT_EQ(insert(before, "k", "v", 1), 0u);
    storage_fault::disarm();
    EXPECT_EQ(s_->storage_close(after), 0u);
    EXPECT_EQ(s_->storage_close(before), 0u);
}

// A provider with only open and create: every other slot is missing.
int g_context = 0;
qvsl_error_code bare_open(const char*, void** out) {
    *out = &g_context;
    return 0;
}

TEST_F(Storage, MissingProviderSlotsAnswerUnsupported) {
    sdkmgr_storage_provider bare{};
    bare.open = bare_open;
    bare.create = bare_open;
    ASSERT_EQ(handle_->set_interface(QVSDK_INTERFACE_STORAGE_PROVIDER, &bare), 0u);
    sdkmgr_storage* storage = nullptr;
    ASSERT_EQ(s_->storage_open("any", &storage), 0u);
    sdkmgr_storage_cursor* cursor = nullptr;
    sdkmgr_storage_record* record = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(s_->storage_query(storage, nullptr, &cursor), kUnsupported);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(s_->storage_schema_commit(storage), kUnsupported);
    EXPECT_EQ(s_->storage_flush(storage), kUnsupported);
    EXPECT_EQ(s_->storage_drop(storage), kUnsupported);
    EXPECT_EQ(s_->storage_field_count(storage, &n), kUnsupported);
    EXPECT_EQ(s_->storage_field_add(storage, "f", QVSDK_STORAGE_FIELD_TEXT, 0), kUnsupported);
    EXPECT_EQ(s_->record_create(storage, &record), kUnsupported);
    EXPECT_EQ(record, nullptr);
    // The attributes need no provider slot.
    EXPECT_EQ(s_->storage_attribute_set(storage, "k", "v"), 0u);
    // Without a close slot the handle is only freed.
    EXPECT_EQ(s_->storage_close(storage), 0u);
    EXPECT_EQ(s_->storage_flush(storage), kInvalidHandle);

    // Neither open nor create: nothing is made.
    bare.open = nullptr;
    bare.create = nullptr;
    ASSERT_EQ(handle_->set_interface(QVSDK_INTERFACE_STORAGE_PROVIDER, &bare), 0u);
    EXPECT_EQ(s_->storage_open("any", &storage), kUnsupported);
    EXPECT_EQ(s_->storage_create("any", &storage), kUnsupported);
}

// A provider whose record_create and query fail, leaving a context behind.
constexpr qvsl_error_code kMakeFailed = 0x90E70001u;
int g_releases = 0;
qvsl_error_code failing_record_create(void*, void** out) {
    *out = &g_context;
    return kMakeFailed;
}
qvsl_error_code failing_query(void*, void*, void** out) {
    *out = &g_context;
    return kMakeFailed;
}
qvsl_error_code counted_release(void*) {
    ++g_releases;
    return 0;
}

TEST_F(Storage, AFailedProviderCallLeavesNothingToRelease) {
    sdkmgr_storage_provider failing{};
    failing.open = bare_open;
    failing.record_create = failing_record_create;
    failing.query = failing_query;
    failing.record_release = counted_release;
    failing.cursor_release = counted_release;
    ASSERT_EQ(handle_->set_interface(QVSDK_INTERFACE_STORAGE_PROVIDER, &failing), 0u);
    sdkmgr_storage* storage = nullptr;
    ASSERT_EQ(s_->storage_open("any", &storage), 0u);
    g_releases = 0;
    sdkmgr_storage_record* record = nullptr;
    sdkmgr_storage_cursor* cursor = nullptr;
    EXPECT_EQ(s_->record_create(storage, &record), kMakeFailed);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(s_->storage_query(storage, nullptr, &cursor), kMakeFailed);
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(g_releases, 0);
    EXPECT_EQ(s_->storage_close(storage), 0u);
}

TEST_F(Storage, OutOfMemoryGivesBackWhatTheProviderMade) {
    sdkmgr_storage* storage = make_cache();
    ASSERT_EQ(insert(storage, "k", "v", 1), 0u);
    sdkmgr_storage_cursor* cursor = nullptr;
    ASSERT_EQ(s_->storage_query(storage, nullptr, &cursor), 0u);
    sdkmgr_storage_record* record = nullptr;
    // The record handle cannot be made: the provider's record is released
    // (the leak check of the sanitizer build sees it).
    qvsl_memory_fail_after(0);
    const qvsl_error_code next = s_->cursor_next(cursor, &record);
    qvsl_memory_fail_after(-1);
    EXPECT_EQ(next, kNoMemory);
    EXPECT_EQ(record, nullptr);
    EXPECT_EQ(s_->cursor_release(cursor), 0u);

    sdkmgr_storage* other = nullptr;
    qvsl_memory_fail_after(1);  // the provider copy is made, the handle is not
    const qvsl_error_code open = s_->storage_open("qvsdk_query.cache", &other);
    qvsl_memory_fail_after(-1);
    EXPECT_EQ(open, kNoMemory);
    EXPECT_EQ(other, nullptr);

    void* table = nullptr;
    qvsl_memory_fail_after(1);  // the provider copy is made, the interface is not
    EXPECT_EQ(handle_->get_interface(QVSDK_INTERFACE_STORAGE, &table), kNoMemory);
    qvsl_memory_fail_after(-1);
    EXPECT_EQ(s_->storage_close(storage), 0u);
}

TEST_F(Storage, RecordsSurviveShutdownAndAnotherInitialize) {
    sdkmgr_storage* storage = make_cache();
    for (int i = 0; i < 20; ++i) ASSERT_EQ(insert(storage, "key" + std::to_string(i), "value", i), 0u);
    ASSERT_EQ(s_->storage_close(storage), 0u);
    stop();

    start(0);
    ASSERT_EQ(s_->storage_open("qvsdk_query.cache", &storage), 0u);
    EXPECT_EQ(count(storage), 20u);
    sdkmgr_storage_record* record = find(storage, "key7");
    ASSERT_NE(record, nullptr);
    uint32_t timestamp = 0;
    ASSERT_EQ(s_->record_get_integer(record, kTimestamp, &timestamp), 0u);
    EXPECT_EQ(timestamp, 7u);
    EXPECT_EQ(s_->record_release(record), 0u);
    EXPECT_EQ(s_->storage_close(storage), 0u);
}

// ---- The storage exports and the interface without a provider ---------------

TEST(StorageWithoutProvider, InterfaceAndExportsAnswerNotFound) {
    EXPECT_EQ(qvsdk_sdkmanager_storage_cleanup(QVSDK_STORAGE_QUERYCACHE, 0), kNotInitialized);
    EXPECT_EQ(qvsdk_sdkmanager_storage_flush(QVSDK_STORAGE_CONTENTCACHE, 1), kNotInitialized);
    const sdkmgr_handle_block* handle = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_initialize(&handle), 0u);
    void* table = nullptr;
    EXPECT_EQ(handle->get_interface(QVSDK_INTERFACE_STORAGE, &table), kNotFoundWarning);
    EXPECT_EQ(_sdkmgr_export_storage_interface_get(QVSDK_INTERFACE_STORAGE, &table), kNotFoundWarning);
    EXPECT_EQ(_sdkmgr_storage_interface_get(nullptr), kInvalidArg);
    sdkmgr_storage* storage = nullptr;
    EXPECT_EQ(_sdkmgr_storage_open("qvsdk_query.cache", &storage), kNotFoundWarning);
    for (const char* name : {QVSDK_STORAGE_QUERYCACHE, QVSDK_STORAGE_CONTENTCACHE}) {
        EXPECT_EQ(qvsdk_sdkmanager_storage_cleanup(name, 0), kNotFoundWarning) << name;
        EXPECT_EQ(qvsdk_sdkmanager_storage_flush(name, 1), kNotFoundWarning) << name;
    }
    EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
}

class StorageExportNames : public Storage, public ::testing::WithParamInterface<const char*> {};

TEST_P(StorageExportNames, OnlyTheTwoCacheNamesAreKnown) {
    EXPECT_EQ(qvsdk_sdkmanager_storage_cleanup(GetParam(), 0), kInvalidArg);
    EXPECT_EQ(qvsdk_sdkmanager_storage_flush(GetParam(), 1), kInvalidArg);
    EXPECT_EQ(qvsdk_sdkmanager_storage_cleanup(QVSDK_STORAGE_QUERYCACHE, 1), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_storage_flush(QVSDK_STORAGE_CONTENTCACHE, 0), 0u);
}

// Names are compared exactly; the storages' own names and worker names are
// not the exports' names.
INSTANTIATE_TEST_SUITE_P(Names, StorageExportNames,
                         ::testing::Values(nullptr, "", "qvsdk_storage_QueryCache", " qvsdk_storage_querycache",
                                           "qvsdk_storage_querycache ", "qvsdk_query.cache",
                                           "qvsdk_content_cache_cleanup"));

TEST(StorageCaches, NamesOfTheCacheStorages) {
    const sdkmgr_storage_cache* query = _sdkmgr_storage_cache_find(QVSDK_STORAGE_QUERYCACHE);
    const sdkmgr_storage_cache* content = _sdkmgr_storage_cache_find(QVSDK_STORAGE_CONTENTCACHE);
    ASSERT_NE(query, nullptr);
    ASSERT_NE(content, nullptr);
    EXPECT_STREQ(query->storage_name, "qvsdk_query.cache");
    EXPECT_STREQ(query->worker_name, "qvsdk_query_cache_cleanup");
    EXPECT_STREQ(content->storage_name, "qvsdk_content.cache");
    EXPECT_STREQ(content->worker_name, "qvsdk_content_cache_cleanup");
}

}  // namespace
