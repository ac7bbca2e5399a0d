// The query cache over the SQLite storage provider of the tests:
//  - a hit (find by key, decode, parse) at 10^2, 10^4 and 10^6 records
//    against a bare SQLite SELECT by key with the same decode and parse;
//  - a clean-up walk against a bare SQLite scan of the same rows, with the
//    time per record at each size;
//  - a hit while a clean-up walks the store against one without;
//  - 1 to 32 threads looking up one new key at once on the local service,
//    against one thread alone: exactly one request may reach the service.
// Records past the first few are written by direct SQL inserts of a valid
// encoded answer, so that 10^6 of them are made in seconds.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench_ratio.h"
#include "local_service.h"
#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_dataencode.h"
#include "qvsl_hdo.h"
#include "sdkmgr_impl_qvsp.h"
#include "sdkmgr_impl_qvsp_cache.h"
#include "sdkmgr_intf_lookup.h"
#include "sdkmgr_storage_workers.h"
#include "sqlite_storage.h"

namespace {

// Each benchmark works on globals that start() fills once and stop() takes down in reverse
// dependency order. The cache side goes through the SDK's own cache and clean-up calls, while the
// SQLite side reads the same table through a second, read-only connection. The table only grows:
// grow_to tops it up before a timed loop, so the sizes have to run in ascending order for a result
// to belong to its size. The one-key rounds run whole lookups instead and compare the service's
// transaction count before and after. A wrong count is remembered in g_wrong_count and decides the
// exit code after the run.
constexpr char kAlbumToc[] = "qvsdk_lookup_type_album_toc";
// Two sibling elements, so this is no XML document by itself. The service fixture takes it as it
// is, and start() wraps it in a RESPONSE element before parsing it for g_value.
constexpr char kAnswer[] =
    "<ALBUM_MATCH><ALBUM_LOCATOR RANK=\"1\"><TUI><ID>5000</ID></TUI></ALBUM_LOCATOR></ALBUM_MATCH>"
    "<ALBUM><TUI><ID>5000</ID><TAG>0f1e</TAG></TUI><TITLE><DISPLAY>Blue Hours</DISPLAY></TITLE>"
    "<ARTIST><DISPLAY>Someone</DISPLAY></ARTIST></ALBUM>";
// Must stay ascending: rows are never taken out to get back to a smaller size, and main takes the
// last entry as the largest.
constexpr int64_t kSizes[] = {100, 10000, 1000000};

// The storage functions that belong to g_cache. Both are obtained together in start() and are not
// released here, since the SDK's shutdown closes the cache.
const sdkmgr_storage_interface* g_table = nullptr;
sdkmgr_storage* g_cache = nullptr;
sdkmgr_client* g_client = nullptr;
sdkmgr_user* g_user = nullptr;
qvsl_peer::local_service* g_service = nullptr;
sqlite3* g_reader = nullptr;  // the peer's own connection
// Prepared once on g_reader and reused by sqlite_hit, so the peer does not pay for parsing SQL at
// each hit. It has to be finalized before g_reader is closed.
sqlite3_stmt* g_select = nullptr;
// Counts only the rows written by grow_to, with the keys key_of(0) to key_of(g_records - 1).
// Answers stored by real lookups are in the same table but not in this count.
int64_t g_records = 0;
std::string g_value;  // one encoded answer
std::atomic<bool> g_wrong_count{false};

// Takes all three success codes because it wraps opens and binds (OK) as well as steps (DONE or
// ROW). Anything else ends the process, so callers need no error path.
void require_sql(int rc, const char* what) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return;
    std::fprintf(stderr, "%s failed: %s\n", what, sqlite3_errstr(rc));
    std::exit(1);
}

// The key of record i: 32 hex digits, as the cache's keys are.
std::string key_of(int64_t i) {
    char key[SDKMGR_CACHE_KEY_SIZE];
    // Zero-padded to a fixed width: record 255 gives thirty zeros followed by "ff". The buffer
    // needs 33 bytes, or snprintf would cut the key short and different records could share one.
    std::snprintf(key, sizeof key, "%032llx", static_cast<unsigned long long>(i));
    return key;
}

// Grows the store to n records, in one transaction.
void grow_to(int64_t n) {
    // The library calls a benchmark function several times while it settles on an iteration count.
    // Only the first call for a size inserts rows; the later ones return here.
    if (g_records >= n) return;
    sqlite3* db = nullptr;
    require_sql(sqlite3_open(sqlite_storage::database_path().c_str(), &db), "sqlite3_open");
    // The SDK has the same database open, so a write may meet a lock. This waits up to 10 seconds
    // for it instead of failing at once with SQLITE_BUSY.
    require_sql(sqlite3_busy_timeout(db, 10000), "sqlite3_busy_timeout");
    const std::string table = sqlite_storage::table_name(SDKMGR_QUERY_CACHE_STORAGE);
    sqlite3_stmt* insert = nullptr;
    require_sql(sqlite3_prepare_v2(
                    db, ("INSERT INTO " + table + " (\"key\", \"value\", \"timestamp\") VALUES (?1, ?2, ?3)").c_str(),
                    -1, &insert, nullptr),
                "prepare insert");
    // Read once, so all rows of one batch carry the same timestamp, taken from the storage layer's
    // own clock.
    qvsl_packed_time now = 0;
    qvsdk_bench::require(_sdkmgr_storage_now(&now), "_sdkmgr_storage_now");
    require_sql(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "BEGIN");
    // Continues after the last key written: growing from 100 to 10000 inserts records 100 to 9999,
    // and no key is inserted twice.
    for (int64_t i = g_records; i < n; ++i) {
        const std::string key = key_of(i);
        // A statement that has been stepped must be reset before it can be bound again. On the
        // first pass the reset does nothing.
        sqlite3_reset(insert);
        // SQLite copies the key, since the string is gone at the end of this pass. The value below
        // is bound without a copy because g_value stays unchanged through the loop.
        require_sql(sqlite3_bind_text(insert, 1, key.c_str(), -1, SQLITE_TRANSIENT), "bind key");
        require_sql(sqlite3_bind_blob(insert, 2, g_value.data(), static_cast<int>(g_value.size()), SQLITE_STATIC),
                    "bind value");
        require_sql(sqlite3_bind_int64(insert, 3, now), "bind timestamp");
        require_sql(sqlite3_step(insert), "insert");
    }
    require_sql(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "COMMIT");
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    sqlite3_finalize(insert);
    sqlite3_close(db);
    // Updated only after the commit, so the count never includes rows that other connections
    // cannot see yet.
    g_records = n;
}

// A spread of keys over the records present.
struct key_walk {
    // A fixed start makes each run visit the same keys in the same order. It must not be 0,
    // because the shifts and xors below would then give 0 for ever.
    uint64_t state = 88172645463325252ull;
    std::string next(int64_t n) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The remainder lies between 0 and n - 1, which are the records grow_to(n) guarantees. n
        // must be above 0.
        return key_of(static_cast<int64_t>(state % static_cast<uint64_t>(n)));
    }
};

bool cache_hit(const std::string& key) {
    sdkmgr_storage_record* record = nullptr;
    // Any nonzero code counts as no hit, so a miss and a storage error look the same to the
    // caller.
    if (_sdkmgr_lookup_qvsp_cache_find(key.c_str(), &record) != 0) return false;
    hdo_node* answer = nullptr;
    int64_t age = 0;
    // The result is kept instead of returned at once, so that the answer and the record are
    // released on failure too.
    const bool ok = _sdkmgr_lookup_qvsp_cache_read(record, &answer, &age) == 0;
    benchmark::DoNotOptimize(answer);
    (void)qvsl_hdo_release(answer);      // ours; NULL accepted
    (void)g_table->record_release(record);  // a release only frees
    return ok;
}

bool sqlite_hit(const std::string& key) {
    sqlite3_reset(g_select);
    // Bound without a copy: the key must live until the step below is done, and the next call
    // binds its own key before it steps again.
    sqlite3_bind_text(g_select, 1, key.c_str(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (sqlite3_step(g_select) != SQLITE_ROW) return false;
    hdo_node* answer = nullptr;
    // The blob belongs to the statement and is valid only until its next step or reset, so it is
    // decoded in place. The same decoder serves the cache, which leaves only the way to the bytes
    // to differ.
    const bool ok = _sdkmgr_lookup_qvsp_cache_decode(sqlite3_column_blob(g_select, 0),
                                                     static_cast<uint32_t>(sqlite3_column_bytes(g_select, 0)),
                                                     &answer) == 0;
    benchmark::DoNotOptimize(answer);
    (void)qvsl_hdo_release(answer);  // ours; NULL accepted
    return ok;
}

// Both sides run through this function with a fresh key_walk, so they look up the same sequence of
// keys. Making the key is timed on both sides, growing the store on neither.
void hits(benchmark::State& state, int64_t n, bool (*hit)(const std::string&)) {
    grow_to(n);
    key_walk keys;
    for (auto _ : state) {
        if (!hit(keys.next(n))) {
            // SkipWithError only marks the run as failed; the break is what ends the loop.
            state.SkipWithError("a stored key was not found or did not decode");
            break;
        }
    }
}

// One whole clean-up walk, in this thread; nothing is old enough to go.
void cleanup_walk() {
    sdkmgr_storage_audit* audit = nullptr;
    qvsdk_bench::require(_sdkmgr_storage_audit_get(SDKMGR_QUERY_CACHE_WORKER, &audit), "_sdkmgr_storage_audit_get");
    // A success code with no audit is also fatal; passing 1 makes require treat it as an error.
    if (audit == nullptr) qvsdk_bench::require(1, "the storage layer's audit");
    // The walk before set when the next may start; this one starts now.
    std::atomic_ref<qvsl_packed_time>(audit->next_due).store(0);
    qvsdk_bench::require(_sdkmgr_storage_cleanup_start(g_table, g_cache, SDKMGR_QUERY_CACHE_WORKER, 0),
                         "_sdkmgr_storage_cleanup_start");
}

void per_record(benchmark::State& state, int64_t n) {
    // Inverting the rate gives seconds per record: n times the iterations, divided into the
    // elapsed time. One walk of 1000000 records in 2 seconds shows as 2 microseconds.
    state.counters["per_record"] =
        benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
}

void cleanup_scan(benchmark::State& state, int64_t n) {
    grow_to(n);
    for (auto _ : state) cleanup_walk();
    per_record(state, n);
}

void sqlite_scan(benchmark::State& state, int64_t n) {
    grow_to(n);
    sqlite3_stmt* scan = nullptr;
    const std::string table = sqlite_storage::table_name(SDKMGR_QUERY_CACHE_STORAGE);
    require_sql(sqlite3_prepare_v2(g_reader, ("SELECT \"key\", \"value\", \"timestamp\" FROM " + table).c_str(), -1,
                                   &scan, nullptr),
                "prepare scan");
    for (auto _ : state) {
        sqlite3_reset(scan);
        int64_t rows = 0;
        while (sqlite3_step(scan) == SQLITE_ROW) {
            // SQLite fetches a column when it is asked for, so all three are read to make the scan
            // touch the whole row.
            benchmark::DoNotOptimize(sqlite3_column_text(scan, 0));
            benchmark::DoNotOptimize(sqlite3_column_blob(scan, 1));
            benchmark::DoNotOptimize(sqlite3_column_int64(scan, 2));
            ++rows;
        }
        // More rows than n are fine, since the answers of real lookups sit in the same table.
        // Fewer would mean that the scan did less work than per_record divides by.
        if (rows < n) {
            state.SkipWithError("the scan saw fewer rows than stored");
            break;
        }
    }
    sqlite3_finalize(scan);
    per_record(state, n);
}

void hits_during_cleanup(benchmark::State& state, int64_t n) {
    // Done before the cleaner starts, so no walk runs against the bulk insert. The call inside
    // hits then finds nothing to add.
    grow_to(n);
    std::atomic<bool> stop{false};
    std::atomic<int> walks{0};
    std::thread cleaner([&] {
        while (!stop.load()) {
            cleanup_walk();
            ++walks;
        }
    });
    hits(state, n, cache_hit);
    // The cleaner looks at the flag only between walks, so the join may wait for one whole walk.
    // It has to be joined before return, as it uses stop and walks by reference.
    stop = true;
    cleaner.join();
    state.counters["walks"] = walks.load();
}

// One lookup of a TOC through the built-in provider; true with an answer.
bool look_up(const std::string& toc) {
    sdkmgr_lookup* lookup = nullptr;
    if (_sdkmgr_lookup_create(g_client, g_user, nullptr, nullptr, &lookup) != 0) return false;
    sdkmgr_mdo* response = nullptr;
    // The calls depend on each other in this order, and the chain stops at the first failure. A
    // success code without a response also counts as a failure.
    const bool ok = _sdkmgr_lookup_add_request(lookup, kAlbumToc, "1", "mgr", 0) == 0 &&
                    _sdkmgr_lookup_set_data(lookup, "1", "qvsdk_lookup_data_toc", toc.c_str(), 1) == 0 &&
                    _sdkmgr_lookup_execute(lookup) == 0 && _sdkmgr_lookup_get_response(lookup, "1", &response) == 0 &&
                    response != nullptr;
    (void)qvsdk_sdkmanager_mdo_release(response);  // NULL accepted
    (void)_sdkmgr_lookup_release(lookup);          // the benchmark's own
    return ok;
}

// Rounds of `threads` lookups of one new key, started together; counts what
// reached the service in each round.
void one_key(benchmark::State& state, int threads) {
    // Shared by all calls and thread counts so that no TOC comes up twice: the first round asks
    // for 700000, the next for 700001. A repeated one could be answered from the cache and reach
    // the service 0 times.
    static std::atomic<int64_t> round_counter{0};
    // The first lookups after the big inserts pay for the database's warm-up.
    static const bool warm = look_up("150 2 40000");
    if (!warm) qvsdk_bench::require(1, "the warm-up lookup");
    int64_t rounds = 0;
    size_t requests = 0;
    for (auto _ : state) {
        const std::string toc = "150 " + std::to_string(700000 + round_counter.fetch_add(1)) + " 40000";
        // The difference of two totals is this round's traffic only because nothing else uses the
        // service during the round.
        const size_t before = g_service->transactions();
        std::atomic<int> ready{0}, failures{0};
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                // Each thread reports in and spins until all have, so that thread start-up does
                // not spread the lookups out. With one thread the wait ends at once.
                ready.fetch_add(1);
                while (ready.load() < threads) std::this_thread::yield();
                if (!look_up(toc)) ++failures;
            });
        }
        // The threads hold references to this round's locals, so all must end before the counts
        // are read and the locals go.
        for (std::thread& thread : pool) thread.join();
        const size_t reached = g_service->transactions() - before;
        requests += reached;
        ++rounds;
        // With 8 threads, reached == 2 means that two of them sent a request for the same key, and
        // 0 means that none did.
        if (failures != 0 || reached != 1) {
            std::fprintf(stderr, "FAILED: %d threads on one key: %zu requests reached the service, %d lookups failed\n",
                         threads, reached, failures.load());
            g_wrong_count = true;
            state.SkipWithError("not exactly one request for one key");
            break;
        }
    }
    // Outside the timed loop. It prints once per call of this function, so the trial runs of the
    // library show up as well.
    std::printf("one key, %2d threads: %lld rounds, %zu requests reached the service (%s per round)\n", threads,
                static_cast<long long>(rounds), requests, requests == static_cast<size_t>(rounds) ? "1" : "NOT 1");
    std::fflush(stdout);
}

void start(const std::string& folder, std::unique_ptr<qvsl_peer::local_service>& service) {
    qvsdk_bench::require(sqlite_storage::open(folder, 0), "sqlite_storage::open");
    const sdkmgr_handle_block* handle = nullptr;
    qvsdk_bench::require(qvsdk_sdkmanager_initialize(&handle), "qvsdk_sdkmanager_initialize");
    // Has to come before the first lookup, which opens the cache on the provider that is set by
    // then.
    qvsdk_bench::require(handle->set_interface(QVSDK_INTERFACE_STORAGE_PROVIDER, sqlite_storage::provider()),
                         "set_interface");
    service = std::make_unique<qvsl_peer::local_service>();
    g_service = service.get();
    service->add_fixture({"LOOKUP", "ALBUM", "", "10001", kAnswer});
    qvsdk_bench::require(qvsdk_sdkmanager_client_create("12345-ABCDEF", "0123456789abcdef", "2.5", &g_client),
                         "client_create");
    qvsdk_bench::require(
        qvsdk_sdkmanager_client_option_set(g_client, QVSDK_OPTION_SERVICE_URL, service->protocol_url().c_str()),
        "client_option_set");
    qvsdk_bench::require(qvsdk_sdkmanager_user_register_new(g_client, 0, &g_user), "user_register_new");
    // The first lookup opens the query cache and stores one real answer.
    if (!look_up("150 1 40000")) qvsdk_bench::require(1, "the first lookup");
    // Works only after a lookup has opened the cache. It gives the store and, through g_table, the
    // functions to use on it.
    g_cache = _sdkmgr_lookup_qvsp_cache_storage(&g_table);
    if (g_cache == nullptr) qvsdk_bench::require(1, "the query cache is not open");

    hdo_node* response = nullptr;
    // Parsing needs a single root, which the RESPONSE element supplies. Its code is the one given
    // to the fixture above.
    qvsdk_bench::require(qvsl_hdo_from_xml((std::string("<RESPONSE CODE=\"10001\">") + kAnswer + "</RESPONSE>").c_str(),
                                           &response, nullptr),
                         "qvsl_hdo_from_xml");
    void* value = nullptr;
    uint32_t size = 0;
    qvsdk_bench::require(_sdkmgr_lookup_qvsp_cache_encode(response, 0, &value, &size), "cache_encode");
    // Copied by length, because encoded bytes need not end at the first zero.
    g_value.assign(static_cast<const char*>(value), size);
    qvsdk_bench::require(qvsl_dataencode_free(value), "qvsl_dataencode_free");  // copied above
    qvsdk_bench::require(qvsl_hdo_release(response), "qvsl_hdo_release");

    // A read-only open does not create the file, so this waits until the lookup above has made the
    // database and its table.
    require_sql(sqlite3_open_v2(sqlite_storage::database_path().c_str(), &g_reader, SQLITE_OPEN_READONLY, nullptr),
                "sqlite3_open_v2");
    const std::string table = sqlite_storage::table_name(SDKMGR_QUERY_CACHE_STORAGE);
    require_sql(sqlite3_prepare_v2(g_reader, ("SELECT \"value\" FROM " + table + " WHERE \"key\" = ?1").c_str(), -1,
                                   &g_select, nullptr),
                "prepare select");
}

void stop(std::unique_ptr<qvsl_peer::local_service>& service) {
    // Statement before connection, user before client, and both before the shutdown. The storage
    // provider closes after the SDK that uses it.
    sqlite3_finalize(g_select);
    sqlite3_close(g_reader);
    qvsdk_bench::require(qvsdk_sdkmanager_user_release(g_user), "user_release");
    qvsdk_bench::require(qvsdk_sdkmanager_client_release(g_client), "client_release");
    qvsdk_bench::require(qvsdk_sdkmanager_shutdown(), "shutdown");  // closes the cache and the storage layer
    sqlite_storage::close();
    service->stop();
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("qvsdk_bench_query_cache_" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    std::unique_ptr<qvsl_peer::local_service> service;
    start(folder.string(), service);

    for (const int64_t n : kSizes) {
        const std::string size = std::to_string(n);
        // The size is captured by value, because the benchmarks run long after this loop has
        // ended.
        qvsdk_bench::register_pair(
            "hit_at_" + size, "query_cache", [n](benchmark::State& s) { hits(s, n, cache_hit); },
            "sqlite_select_decode", [n](benchmark::State& s) { hits(s, n, sqlite_hit); });
        auto scan = qvsdk_bench::register_pair(
            "cleanup_at_" + size, "cleanup_walk", [n](benchmark::State& s) { cleanup_scan(s, n); }, "sqlite_scan",
            [n](benchmark::State& s) { sqlite_scan(s, n); });
        for (auto* b : {scan.ours, scan.peer}) b->Unit(benchmark::kMillisecond);
    }
    const int64_t largest = kSizes[std::size(kSizes) - 1];
    auto during = qvsdk_bench::register_pair(
        "hit_at_" + std::to_string(largest) + "_with_cleanup", "cleanup_running",
        [largest](benchmark::State& s) { hits_during_cleanup(s, largest); }, "no_cleanup",
        [largest](benchmark::State& s) { hits(s, largest, cache_hit); });
    // Wall time, because waiting for a lock held by the cleaner takes no CPU time in the measured
    // thread.
    for (auto* b : {during.ours, during.peer}) b->UseRealTime();
    for (const int threads : {1, 2, 4, 8, 16, 32}) {
        auto together = qvsdk_bench::register_pair(
            "one_key_" + std::to_string(threads) + "_threads", "together",
            [threads](benchmark::State& s) { one_key(s, threads); }, "one_thread",
            [](benchmark::State& s) { one_key(s, 1); });
        // The measuring thread mostly sleeps in join, so its CPU time would say little about a
        // round.
        for (auto* b : {together.ours, together.peer}) b->UseRealTime()->Unit(benchmark::kMicrosecond);
    }

    const int rc = qvsdk_bench::run(argc, argv);
    stop(service);
    std::error_code ignored;
    // The error_code overload does not throw, so a folder that cannot be removed does not change
    // the result of the run.
    std::filesystem::remove_all(folder, ignored);
    if (g_wrong_count) {
        std::fprintf(stderr, "FAILED: more or fewer than one request reached the service for one key\n");
        return 1;
    }
    return rc;
}
