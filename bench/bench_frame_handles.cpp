// The handle registry against a std::unordered_set under one std::mutex and
// against a set sharded 64 ways, each shard under its own mutex: validation
// of live handles with a type magic (kept in the entry for the library's own
// objects, read from the object under the shard's lock for a sibling
// module's) and without, and adding and releasing a handle,
// with 10 to 1,000,000 handles live and 1 to 16 threads. And the record step
// of an export that succeeds, each thread on a handle of its own while
// another handle holds a record, against one map of records under one
// std::mutex (as records were kept before they moved into the entries).
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <random>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench_ratio.h"
#include "sdkmgr_intf_errors.h"
#include "sdkmgr_intf_handles.h"

namespace {

struct object {
    uint32_t magic = QVSDK_MAGIC_MDO;
};

// The live handles, made by thread 0 before the timed loops start.
struct population {
    std::vector<object> live;
    std::vector<uint32_t> order;  // a random walk over them
};

population& shared_population() {
    static population p;
    return p;
}

void populate(size_t count) {
    population& p = shared_population();
    p.live.assign(count, object{});
    p.order.resize(4096);
    std::mt19937 random(42);
    for (auto& i : p.order) i = static_cast<uint32_t>(random() % count);
}

struct ours {
    static void start() {
        if (qvsdk_sdkmanager_initialize(nullptr) != 0) std::abort();
    }
    static void stop() {
        if (qvsdk_sdkmanager_shutdown() != 0) std::abort();
    }
    static void add(const void* h) {
        if (_sdkmgr_handle_add_kind(h, 1, SDKMGR_HANDLE_OBJECT) != 0) std::abort();
    }
    static void release(const void* h) {
        if (_sdkmgr_handle_release(h) != 0) std::abort();
    }
    static bool valid(const void* h, uint32_t magic) { return _sdkmgr_handle_validate(h, magic) == 0; }
};

// Handles a sibling module registers: their magic is read at each typed
// validation, under the shard's lock.
struct ours_sibling : ours {
    static void add(const void* h) {
        if (_sdkmgr_handle_add(h, 1) != 0) std::abort();
    }
};

struct mutex_set {
    static inline std::mutex lock;
    static inline std::unordered_set<const void*> set;
    static void start() {}
    static void stop() { set.clear(); }
    static void add(const void* h) {
        std::lock_guard<std::mutex> guard(lock);
        set.insert(h);
    }
    static void release(const void* h) {
        std::lock_guard<std::mutex> guard(lock);
        set.erase(h);
    }
    static bool valid(const void* h, uint32_t magic) {
        std::lock_guard<std::mutex> guard(lock);
        return set.count(h) != 0 && (magic == 0 || static_cast<const object*>(h)->magic == magic);
    }
};

struct sharded_set {
    struct alignas(64) shard {
        std::mutex lock;
        std::unordered_set<const void*> set;
    };
    static inline std::array<shard, 64> shards;
    static shard& of(const void* h) { return shards[(reinterpret_cast<uintptr_t>(h) >> 3) % shards.size()]; }
    static void start() {}
    static void stop() {
        for (auto& s : shards) s.set.clear();
    }
    static void add(const void* h) {
        shard& s = of(h);
        std::lock_guard<std::mutex> guard(s.lock);
        s.set.insert(h);
    }
    static void release(const void* h) {
        shard& s = of(h);
        std::lock_guard<std::mutex> guard(s.lock);
        s.set.erase(h);
    }
    static bool valid(const void* h, uint32_t magic) {
        shard& s = of(h);
        std::lock_guard<std::mutex> guard(s.lock);
        return s.set.count(h) != 0 && (magic == 0 || static_cast<const object*>(h)->magic == magic);
    }
};

template <typename Registry>
void setup(benchmark::State& state) {
    if (state.thread_index() != 0) return;
    Registry::start();
    populate(static_cast<size_t>(state.range(0)));
    for (const object& o : shared_population().live) Registry::add(&o);
}

template <typename Registry>
void teardown(benchmark::State& state) {
    if (state.thread_index() != 0) return;
    for (const object& o : shared_population().live) Registry::release(&o);
    Registry::stop();
}

template <typename Registry, uint32_t Magic>
void validate(benchmark::State& state) {
    setup<Registry>(state);
    size_t i = static_cast<size_t>(state.thread_index()) * 97;
    for (auto _ : state) {
        const population& p = shared_population();
        const object* h = &p.live[p.order[i++ % p.order.size()]];
        benchmark::DoNotOptimize(Registry::valid(h, Magic));
    }
    state.SetItemsProcessed(state.iterations());
    teardown<Registry>(state);
}

template <typename Registry>
void add_release(benchmark::State& state) {
    setup<Registry>(state);
    std::vector<object> mine(64);
    size_t i = 0;
    for (auto _ : state) {
        const object* h = &mine[i++ % mine.size()];
        Registry::add(h);
        Registry::release(h);
    }
    state.SetItemsProcessed(state.iterations());
    teardown<Registry>(state);
}

// A success clears the handle's record: ours finds none without a lock.
void clear_on_success_ours(benchmark::State& state) {
    static object holder;
    static std::vector<object> mine(64);
    if (state.thread_index() == 0) {
        ours::start();
        ours::add(&holder);
        if (_sdkmgr_error_set(&holder, QVSDK_ERR_INVALID_ARG, nullptr) != 0) std::abort();
        for (const object& o : mine) ours::add(&o);
    }
    const object* h = &mine[static_cast<size_t>(state.thread_index())];
    for (auto _ : state) {
        if (_sdkmgr_error_set(h, 0, "") != 0) std::abort();
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        for (const object& o : mine) ours::release(&o);
        ours::release(&holder);
        ours::stop();
    }
}

void clear_on_success_locked_map(benchmark::State& state) {
    static std::mutex lock;
    static std::unordered_map<const void*, qvsl_error_code> records;
    static std::vector<object> mine(64);
    static object holder;
    if (state.thread_index() == 0) records[&holder] = QVSDK_ERR_INVALID_ARG;
    const object* h = &mine[static_cast<size_t>(state.thread_index())];
    for (auto _ : state) {
        std::lock_guard<std::mutex> guard(lock);
        records.erase(h);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) records.clear();
}

template <typename Peer>
void register_against(const char* peer_name) {
    for (auto [name, ours_fn, peer_fn] :
         {std::tuple{"Validate", &validate<ours, QVSDK_MAGIC_MDO>, &validate<Peer, QVSDK_MAGIC_MDO>},
          std::tuple{"ValidateAny", &validate<ours, 0>, &validate<Peer, 0>},
          std::tuple{"ValidateSibling", &validate<ours_sibling, QVSDK_MAGIC_MDO>, &validate<Peer, QVSDK_MAGIC_MDO>},
          std::tuple{"AddRelease", &add_release<ours>, &add_release<Peer>}}) {
        auto pair = qvsdk_bench::register_pair(std::string(name) + "/" + peer_name, "registry", ours_fn, peer_name,
                                               peer_fn);
        for (auto* b : {pair.ours, pair.peer}) {
            b->ArgName("live")->Arg(10)->Arg(1000)->Arg(100000)->Arg(1000000);
            b->Threads(1)->Threads(4)->Threads(16)->UseRealTime()->MinTime(0.2);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    register_against<mutex_set>("mutex_set");
    register_against<sharded_set>("sharded_set");
    qvsdk_bench::scalings().push_back("AddRelease/sharded_set/");
    auto pair = qvsdk_bench::register_pair("ClearOnSuccess", "registry", clear_on_success_ours, "locked_map",
                                           clear_on_success_locked_map);
    for (auto* b : {pair.ours, pair.peer}) b->Threads(1)->Threads(4)->Threads(16)->UseRealTime()->MinTime(0.2);
    return qvsdk_bench::run(argc, argv);
}
