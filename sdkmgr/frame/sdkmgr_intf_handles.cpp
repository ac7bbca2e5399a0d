// The handle registry: every address handed to a caller, owned (once) or
// shared (once per reference). Every export validates its handle here, so the
// registry is sharded by address: each shard is an open-addressing table under
// its own lock, which keeps add, release and validate O(1) and lets threads
// working on different handles pass each other.
#include <cstring>

#include "qvsl_memory.h"
#include "qvsl_log_line.h"
#include "sdkmgr_frame.h"

namespace {

constexpr char kModule[] = "sdkmgr_intf_handles";

using namespace sdkmgr;

struct entry {
    uintptr_t address;  // 0: empty slot
    uint32_t shared;    // shared registrations
    uint8_t owned;      // 1: registered as owned
    uint8_t kind;       // sdkmgr_handle_kind
};

struct shard_fields {
    qvsl_thread_critsec* lock;
    entry* slots;
    uint32_t capacity;  // a power of two, or 0
    uint32_t used;
};

// Padded to a cache line, so that neighbouring shards' locks and counts do
// not share one (the heap gives no stricter alignment to ask for).
struct shard : shard_fields {
    char padding[64 - sizeof(shard_fields)];
};

constexpr uint32_t kShardBits = 6;
constexpr uint32_t kShardCount = 1u << kShardBits;
constexpr uint32_t kFirstCapacity = 16;

// NULL while the registry is down; set and cleared under the init lock.
constinit shard* g_shards = nullptr;

shard* shards() { return __atomic_load_n(&g_shards, __ATOMIC_ACQUIRE); }

// A full 64-bit mix of the address: heap addresses differ mostly in a few
// middle bits, and both the shard and the slot index need good bits.
uint64_t mix(uintptr_t address) {
    uint64_t h = static_cast<uint64_t>(address);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return h;
}

shard& shard_of(shard* all, uint64_t h) { return all[h & (kShardCount - 1)]; }
uint32_t home(uint64_t h, uint32_t capacity) { return static_cast<uint32_t>(h >> kShardBits) & (capacity - 1); }

// The slot holding the address, or the empty slot where it would go.
entry* probe(shard& s, uintptr_t address, uint64_t h) {
    const uint32_t mask = s.capacity - 1;
    for (uint32_t i = home(h, s.capacity);; i = (i + 1) & mask) {
        entry& e = s.slots[i];
        if (e.address == address || e.address == 0) return &e;
    }
}

entry* find(shard& s, uintptr_t address, uint64_t h) {
    if (s.capacity == 0) return nullptr;
    entry* e = probe(s, address, h);
    return e->address == address ? e : nullptr;
}

// Keeps the load at most one half, so that probes stay short.
bool grow(shard& s) {
    const uint32_t capacity = s.capacity == 0 ? kFirstCapacity : s.capacity * 2;
    if (capacity < s.capacity) return false;
    auto* slots = static_cast<entry*>(qvsl_memory_alloc(sizeof(entry) * capacity));
    if (slots == nullptr) return false;
    std::memset(slots, 0, sizeof(entry) * capacity);
    entry* old = s.slots;
    const uint32_t old_capacity = s.capacity;
    s.slots = slots;
    s.capacity = capacity;
    for (uint32_t i = 0; i < old_capacity; ++i) {
        if (old[i].address != 0) *probe(s, old[i].address, mix(old[i].address)) = old[i];
    }
    (void)qvsl_memory_free(old);  // NULL or our own block: free cannot refuse it
    return true;
}

// Backward-shift deletion: later entries of the run move up, so that the
// table needs no tombstones.
void erase(shard& s, entry* gone) {
    const uint32_t mask = s.capacity - 1;
    uint32_t hole = static_cast<uint32_t>(gone - s.slots);
    for (uint32_t i = (hole + 1) & mask; s.slots[i].address != 0; i = (i + 1) & mask) {
        const uint32_t want = home(mix(s.slots[i].address), s.capacity);
        // Moves when its home lies at or before the hole, cyclically.
        if (((i - want) & mask) >= ((i - hole) & mask)) {
            s.slots[hole] = s.slots[i];
            hole = i;
        }
    }
    s.slots[hole] = entry{};
    --s.used;
}

uint32_t first_field(uintptr_t address) {
    uint32_t magic;
    std::memcpy(&magic, reinterpret_cast<const void*>(address), sizeof magic);
    return magic;
}

qvsl_error_code check_magic(const entry& e, uint32_t magic) {
    if (magic == 0) return QVSL_SUCCESS;
    // A string carries no magic, and may be shorter than one.
    if (e.kind == SDKMGR_HANDLE_STRING) return kWrongHandle;
    return first_field(e.address) == magic ? QVSL_SUCCESS : kWrongHandle;
}

void leak_report(shard* all) {
    uint32_t total = 0, sdkmgr = 0, clients = 0, users = 0, mdos = 0, lists = 0, others = 0;
    for (uint32_t n = 0; n < kShardCount; ++n) {
        const shard& s = all[n];
        for (uint32_t i = 0; i < s.capacity; ++i) {
            const entry& e = s.slots[i];
            if (e.address == 0 || !e.owned) continue;
            ++total;
            const uint32_t magic = e.kind == SDKMGR_HANDLE_STRING ? 0 : first_field(e.address);
            switch (magic) {
                case QVSDK_MAGIC_SDKMGR: ++sdkmgr; break;
                case QVSDK_MAGIC_CLIENT: ++clients; break;
                case QVSDK_MAGIC_USER: ++users; break;
                case QVSDK_MAGIC_MDO: ++mdos; break;
                case QVSDK_MAGIC_LIST: ++lists; break;
                default: ++others; break;
            }
        }
    }
    if (total == 0) return;
    const auto line = [](const char* format, uint32_t count) {
        if (count != 0) qvsl::log_line(0, nullptr, QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_ERROR, format, static_cast<int>(count));
    };
    line("LEAK REPORT: %d handles not properly released before shutdown", total);
    line("     LEAKED: %d SDKManager handle(s)", sdkmgr);
    line("     LEAKED: %d Client handle(s)", clients);
    line("     LEAKED: %d User handle(s)", users);
    line("     LEAKED: %d MDO handle(s)", mdos);
    line("     LEAKED: %d List handle(s)", lists);
    if (others < total)
        line("     LEAKED: %d other handle(s) - (possibly strings, see qvsdk_sdkmanager_string_free())", others);
}

void destroy(shard* all) {
    for (uint32_t n = 0; n < kShardCount; ++n) {
        (void)qvsl_memory_free(all[n].slots);  // our own block: free cannot refuse it
        if (all[n].lock != nullptr) {
            // Not entered by anyone at teardown; a delete that fails leaves nothing to undo.
            (void)qvsl_thread_critsec_delete(all[n].lock);
        }
    }
    (void)qvsl_memory_free(all);  // our own block
}

}  // namespace

qvsl_error_code _sdkmgr_handles_init(void) {
    if (shards() != nullptr) return QVSL_SUCCESS;
    auto* all = static_cast<shard*>(qvsl_memory_alloc(sizeof(shard) * kShardCount));
    if (all == nullptr) return QVSL_REPORT(kNoMemory);
    std::memset(static_cast<void*>(all), 0, sizeof(shard) * kShardCount);
    for (uint32_t n = 0; n < kShardCount; ++n) {
        if (qvsl_thread_critsec_create(&all[n].lock) != QVSL_SUCCESS) {
            all[n].lock = nullptr;
            destroy(all);
            return QVSL_REPORT(kNoMemory);
        }
    }
    __atomic_store_n(&g_shards, all, __ATOMIC_RELEASE);
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_handles_shutdown(void) {
    shard* all = shards();
    if (all == nullptr) return QVSL_SUCCESS;
    leak_report(all);
    __atomic_store_n(&g_shards, static_cast<shard*>(nullptr), __ATOMIC_RELEASE);
    destroy(all);
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_handle_add_kind(const void* handle, uint8_t owned, uint8_t kind) {
    if (handle == nullptr) return QVSL_REPORT(kInvalidArg);
    shard* all = shards();
    if (all == nullptr) return QVSL_REPORT(kNotInitialized);
    const auto address = reinterpret_cast<uintptr_t>(handle);
    const uint64_t h = mix(address);
    shard& s = shard_of(all, h);
    qvsl_error_code code = QVSL_SUCCESS;
    {
        qvsl::critsec_guard guard(s.lock);
        entry* e = find(s, address, h);
        if (e == nullptr) {
            if ((s.used + 1) * 2 > s.capacity && !grow(s)) {
                code = kNoMemory;
            } else {
                e = probe(s, address, h);
                *e = entry{address, 0, 0, kind};
                ++s.used;
            }
        }
        if (e != nullptr && code == QVSL_SUCCESS) {
            if (e->kind == SDKMGR_HANDLE_UNKNOWN) e->kind = kind;
            if (!owned) {
                ++e->shared;
            } else if (e->owned) {
                code = kIncorrectUsage;  // an owned handle is registered once
            } else {
                e->owned = 1;
            }
        }
    }
    return QVSL_REPORT(code);
}

qvsl_error_code _sdkmgr_handle_add(const void* handle, uint8_t owned) {
    return _sdkmgr_handle_add_kind(handle, owned, SDKMGR_HANDLE_UNKNOWN);
}

qvsl_error_code _sdkmgr_handle_add_string(const char* text) {
    return _sdkmgr_handle_add_kind(text, 1, SDKMGR_HANDLE_STRING);
}

qvsl_error_code _sdkmgr_handle_release(const void* handle) {
    if (handle == nullptr) return QVSL_REPORT(kInvalidArg);
    qvsl_error_code code = QVSL_MAKE_WARNING(QVSL_PKG_DATATYPES, QVSL_CODE_NOT_FOUND);
    if (shard* all = shards(); all != nullptr) {
        const auto address = reinterpret_cast<uintptr_t>(handle);
        const uint64_t h = mix(address);
        shard& s = shard_of(all, h);
        qvsl::critsec_guard guard(s.lock);
        if (entry* e = find(s, address, h); e != nullptr) {
            if (e->owned) {
                e->owned = 0;
            } else {
                --e->shared;
            }
            if (!e->owned && e->shared == 0) erase(s, e);
            code = QVSL_SUCCESS;
        }
    }
    // Its record goes with it, and only after the registry lock is left.
    _sdkmgr_error_clear(handle);
    return code;
}

qvsl_error_code _sdkmgr_handle_release_string(const void* text) {
    if (text == nullptr) return kInvalidArg;
    shard* all = shards();
    if (all == nullptr) return kInvalidHandle;  // nothing is registered once the library is down
    const auto address = reinterpret_cast<uintptr_t>(text);
    const uint64_t h = mix(address);
    shard& s = shard_of(all, h);
    qvsl_error_code code = kInvalidHandle;
    {
        qvsl::critsec_guard guard(s.lock);
        if (entry* e = find(s, address, h); e != nullptr) {
            if (e->owned && e->shared == 0 && e->kind != SDKMGR_HANDLE_OBJECT) {
                erase(s, e);
                code = QVSL_SUCCESS;
            } else {
                code = kWrongHandle;
            }
        }
    }
    if (code == QVSL_SUCCESS) _sdkmgr_error_clear(text);
    return code;
}

qvsl_error_code _sdkmgr_handle_validate(const void* handle, uint32_t magic) {
    if (handle == nullptr) return QVSL_REPORT(kInvalidArg);
    shard* all = shards();
    if (all == nullptr) return QVSL_REPORT(kInvalidHandle);
    const auto address = reinterpret_cast<uintptr_t>(handle);
    const uint64_t h = mix(address);
    shard& s = shard_of(all, h);
    qvsl_error_code code = kInvalidHandle;
    {
        qvsl::critsec_guard guard(s.lock);
        if (const entry* e = find(s, address, h); e != nullptr) code = check_magic(*e, magic);
    }
    return QVSL_REPORT(code);
}

namespace {

qvsl_error_code table_add(const void* handle) { return _sdkmgr_handle_add(handle, 1); }
qvsl_error_code validate_sdkmgr(const void* handle) { return _sdkmgr_handle_validate(handle, QVSDK_MAGIC_SDKMGR); }
qvsl_error_code validate_client(const void* handle) { return _sdkmgr_handle_validate(handle, QVSDK_MAGIC_CLIENT); }
qvsl_error_code validate_user(const void* handle) { return _sdkmgr_handle_validate(handle, QVSDK_MAGIC_USER); }
qvsl_error_code validate_mdo(const void* handle) { return _sdkmgr_handle_validate(handle, QVSDK_MAGIC_MDO); }
qvsl_error_code validate_list(const void* handle) { return _sdkmgr_handle_validate(handle, QVSDK_MAGIC_LIST); }

constexpr sdkmgr_handlemanager_interface kTable = {
    _sdkmgr_interface_free, table_add,       _sdkmgr_handle_release, _sdkmgr_handle_validate, validate_sdkmgr,
    validate_client,        validate_user,   validate_mdo,           validate_list,
};

}  // namespace

qvsl_error_code _sdkmgr_handlemanager_interface_get(void** out_table) {
    return hand_out(kTable, out_table, __LINE__, kModule);
}
