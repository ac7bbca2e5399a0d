// The sqlite3 command-line tool reads the database that the storage
// interface wrote: schema, column types, the unique key, row counts, bytes.
#include <cstdio>
#include <regex>
#include <string>

#include "cache_fixture.h"
#include "storage_fixture.h"

using namespace storage_test;

namespace {

// The tool's output for one statement over the provider's database, read
// only; the statement holds no single quote.
std::string sqlite3_cli(const std::string& sql) {
    // The single quotes let the shell pass the double quotes, parentheses and semicolons of the
    // SQL through untouched, and 2>&1 puts the tool's error text into the string a failed check
    // prints.
    const std::string command = "sqlite3 -readonly -batch -noheader '" + sqlite_storage::database_path() + "' '" +
                                sql + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "cannot run sqlite3";
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // pclose gives a wait status, not the bare exit code. The prefix makes a failed run differ
    // from the expected output even when some rows were printed before the error.
    const int status = ::pclose(pipe);
    if (status != 0) out = "sqlite3 failed (" + std::to_string(status) + "): " + out;
    return out;
}

TEST_F(Storage, TheSqliteToolReadsWhatWasWritten) {
    // rfind with position 0 is a starts-with test. A missing tool ends the test here instead of
    // failing each later comparison.
    ASSERT_EQ(sqlite3_cli("SELECT sqlite_version();").rfind("3.", 0), 0u) << "the sqlite3 tool must run";
    sdkmgr_storage* storage = make_cache();
    const std::string table = sqlite_storage::table_name("qvsdk_query.cache");

    // Keys of 32 hex digits, values that start with a magic, and one value
    // that reads as SQL: all of them stored as bound values.
    for (int i = 0; i < 40; ++i) {
        // Four groups of 8 digits and the terminating null. For i = 1 the key is
        // 00000001000000070000000d00c0ffee; the first group alone keeps the keys distinct.
        char key[33];
        std::snprintf(key, sizeof key, "%08x%08x%08x%08x", i, i * 7, i * 13, 0xC0FFEE);
        ASSERT_EQ(insert(storage, key, std::string("QVDE\x01", 5) + std::to_string(i), 1000 + i), 0u);
    }
    // At 40 characters this key falls outside the length(key) = 32 filters below, and its
    // timestamp of 1 is odd, so the delete loop keeps it.
    const std::string hostile = "x'); DROP TABLE qvsdk_storage_fields; --";
    ASSERT_EQ(insert(storage, hostile, "QVDE", 1), 0u);
    EXPECT_EQ(s_->storage_close(storage), 0u);

    const std::string schema = sqlite3_cli(".schema");
    EXPECT_NE(schema.find("\"key\" TEXT"), std::string::npos) << schema;
    EXPECT_NE(schema.find("\"value\" BLOB"), std::string::npos) << schema;
    EXPECT_NE(schema.find("\"timestamp\" INTEGER"), std::string::npos) << schema;
    EXPECT_NE(schema.find("CREATE UNIQUE INDEX \"qvsdk_query.cache.key\" ON " + table), std::string::npos) << schema;
    // WAL mode is recorded in the database file, so a separate process sees it too.
    EXPECT_EQ(sqlite3_cli("PRAGMA journal_mode;"), "wal\n");
    EXPECT_EQ(sqlite3_cli("SELECT count(*) FROM " + table + ";"), "41\n");
    // Had the hostile key run as SQL, this table would be gone and an error would come back
    // instead of a count.
    EXPECT_EQ(sqlite3_cli("SELECT count(*) FROM qvsdk_storage_fields;"), "3\n");
    // DISTINCT folds equal rows together, so a single line of output means that all 41 rows share
    // these three storage types.
    EXPECT_EQ(sqlite3_cli("SELECT DISTINCT typeof(key) || typeof(value) || typeof(timestamp) FROM " + table + ";"),
              "textblobinteger\n");
    // Text is spelled with char() because the statement may not hold a single quote. ltrim strips
    // the listed digits from the left, so an empty remainder, char() without arguments, proves the
    // key has no other character.
    EXPECT_EQ(sqlite3_cli("SELECT count(*) FROM " + table +
                          " WHERE length(key) = 32 AND "
                          "ltrim(key, char(48,49,50,51,52,53,54,55,56,57,97,98,99,100,101,102)) = char() AND "
                          "hex(substr(value, 1, 4)) = hex(char(81,86,68,69));"),
              "40\n");
    EXPECT_EQ(sqlite3_cli("SELECT max(timestamp) FROM " + table + " WHERE length(key) = 32;"), "1039\n");

    // Fewer rows once records are deleted through the interface.
    ASSERT_EQ(s_->storage_open("qvsdk_query.cache", &storage), 0u);
    sdkmgr_storage_cursor* cursor = nullptr;
    ASSERT_EQ(s_->storage_query(storage, nullptr, &cursor), 0u);
    sdkmgr_storage_record* record = nullptr;
    int seen = 0;
    // Any non-zero code ends the loop, a failure as well as the end of the rows; the check that
    // seen is 41 tells the two apart.
    while (s_->cursor_next(cursor, &record) == 0) {
        uint32_t timestamp = 0;
        ASSERT_EQ(s_->record_get_integer(record, kTimestamp, &timestamp), 0u);
        // The even timestamps 1000 to 1038 belong to 20 records, so 41 - 20 = 21 rows remain.
        if (timestamp % 2 == 0) {
            EXPECT_EQ(s_->record_delete(record), 0u);
        }
        EXPECT_EQ(s_->record_release(record), 0u);
        ++seen;
    }
    EXPECT_EQ(seen, 41);
    EXPECT_EQ(s_->cursor_release(cursor), 0u);
    EXPECT_EQ(s_->storage_flush(storage), 0u);
    EXPECT_EQ(s_->storage_close(storage), 0u);
    EXPECT_EQ(sqlite3_cli("SELECT count(*) FROM " + table + ";"), "21\n");
}

// What the query cache wrote: its schema, keys of 32 hex digits, values in
// the data-encode envelope ("XQ1"), and fewer rows after a clean-up.
TEST_F(Storage, TheSqliteToolReadsTheQueryCache) {
    using namespace cache_test;
    _sdkmgr_storage_clock_set(test_clock);
    qvsl_packed_time now = 0;
    ASSERT_EQ(qvsl_time_packed_now(&now), 0u);
    // From here the test moves time by hand through test_now(), starting from the packed time just
    // read.
    test_now() = now;
    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_init(), 0u);
    set_ptr set = make_set();
    for (int i = 0; i < 6; ++i) {
        const std::string ident = std::to_string(i + 1);
        // Each request has its own tui, 1000 to 1005, and ends up in its own row. The temporary
        // string behind c_str() lives only until the end of this statement.
        add_request(set.get(), ident.c_str(), kAlbumTui, {{"tui", std::to_string(1000 + i).c_str()}});
        hdo_node* request = nullptr;
        ASSERT_EQ(qvsl_qvsp_request_find(set->connection, ident.c_str(), &request), 0u);
        hdo_node* answer = tree("<RESPONSE CODE=\"10000\"><ALBUM/></RESPONSE>");
        // Half of them written 20 days ago.
        test_now() = i % 2 == 0 ? shifted(now, -20 * kDay) : now;
        EXPECT_EQ(_sdkmgr_lookup_qvsp_storage_update(set.get(), kAlbumTui, request, answer, "eng"), 0u);
        EXPECT_EQ(qvsl_hdo_release(answer), 0u);
        EXPECT_EQ(qvsl_hdo_release(request), 0u);
    }
    test_now() = now;
    const std::string table = sqlite_storage::table_name("qvsdk_query.cache");
    EXPECT_EQ(sqlite3_cli("SELECT count(*) FROM " + table +
                          " WHERE length(key) = 32 AND "
                          "ltrim(key, char(48,49,50,51,52,53,54,55,56,57,97,98,99,100,101,102)) = char() AND "
                          "hex(substr(value, 1, 3)) = hex(char(88,81,49));"),
              "6\n");
    const sdkmgr_storage_interface* table_if = nullptr;
    sdkmgr_storage* storage = _sdkmgr_lookup_qvsp_cache_storage(&table_if);
    // The last argument of 0 runs the clean-up in the foreground, so the count that follows
    // already sees its result: the three records written at i = 0, 2 and 4 are past the limit and
    // gone.
    EXPECT_EQ(_sdkmgr_storage_cleanup_start(table_if, storage, SDKMGR_QUERY_CACHE_WORKER, 0), 0u);
    EXPECT_EQ(sqlite3_cli("SELECT count(*) FROM " + table + ";"), "3\n");
    set.reset();
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_shutdown(), 0u);
    // The clock setting outlives this test body, so the test clock is taken out again.
    _sdkmgr_storage_clock_set(nullptr);
}

}  // namespace
