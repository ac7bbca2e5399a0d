// The handle registry: every address handed to a caller, owned (once) or
// shared (once per reference), with the error record of each. Every export
// validates its handle here, so the registry is sharded by address, 4096
// ways so that threads working on handles of their own seldom meet in a
// shard: each shard is one cache line (its short lock, its sequence count
// and its table pointer), and its table an open-addressing array of slots
// aligned to lines.
// Add and release take the shard's lock. A validation of any registered
// handle (magic 0) takes no lock at all: it reads the table under the shard's
// sequence count and reads again when a writer changed the shard meanwhile (a
// seqlock). Tables replaced by a larger one stay allocated until shutdown, so
// a reader never touches freed memory. A validation never reads an object
// that may be gone either (its owner frees it right after releasing it): the
// magic of an object the library registers is read once, when it registers
// it, and kept in the entry, so a typed validation of it takes no lock
// either; a handle a sibling module registered has its magic read under the
// shard's lock, where no release can overtake the read.
//
// A handle's error record hangs off its entry and goes with its release. A
// success on a handle without a record finds that out without a lock and
// writes nothing, so that reads from many threads share no written line.
#include "sdkmgr_intf_handles.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "qvsl_atomic.h"
#include "qvsl_checked.h"
#include "qvsl_log.h"
#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_tables.h"

namespace {

constexpr char kModule[] = "sdkmgr_intf_handles";

using namespace sdkmgr;

constexpr size_t kLine = 64;

// The fields validators read are read and written through atomic_ref; the
// others only under the shard's lock.
struct entry {
    uintptr_t address;            // 0: empty slot
    sdkmgr_error_record* record;  // NULL: no error recorded
    uint32_t shared;              // shared registrations
    uint32_t magic;               // kind object: its first field, read when it was registered
    uint8_t owned;                // 1: registered as owned
    uint8_t kind;                 // sdkmgr_handle_kind
};

// A table: this header (one line), then `capacity` entries.
struct alignas(kLine) table {
    uint32_t capacity;  // a power of two
    table* previous;    // the table this one replaced, freed at shutdown
    void* block;        // the allocation, from before the alignment
};

entry* slots_of(table* t) { return reinterpret_cast<entry*>(t + 1); }

constexpr uint32_t kShardBits = 12;
constexpr uint32_t kShardCount = 1u << kShardBits;
constexpr uint32_t kFirstCapacity = 8;

// One line per shard, so that neighbouring shards never share one.
struct alignas(kLine) shard {
    qvsl::short_lock lock;            // writers, and typed validations of a sibling's handle
    std::atomic<uint32_t> sequence;   // odd while a writer changes the shard
    std::atomic<table*> current;      // read by validators without the lock
    uint32_t used;
};
static_assert(sizeof(shard) == kLine);

// `size` bytes starting on a line of a block of ours, its start in *out_block.
void* alloc_lines(size_t size, void** out_block) {
    if (size > SIZE_MAX - kLine) return nullptr;
    void* block = qvsl_memory_alloc(size + kLine - 1);
    *out_block = block;
    if (block == nullptr) return nullptr;
    const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + kLine - 1) & ~uintptr_t{kLine - 1};
    return reinterpret_cast<void*>(at);
}

// The shards (NULL while the registry is down) and their allocation; set and
// cleared under the init lock.
constinit std::atomic<shard*> g_shards{nullptr};
constinit void* g_shards_block = nullptr;
// Entries holding a record, changed under their shard's lock.
constinit std::atomic<uint32_t> g_records{0};

shard* shards() { return g_shards.load(std::memory_order_acquire); }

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

// The seqlock without fences: a writer makes the sequence odd, then stores
// each field a validator reads with release order, which keeps the odd
// sequence before it; the even sequence at the end is a release store too.
// A validator reads the sequence and the fields with acquire order, so its
// second read of the sequence comes after them: a field it read from a
// writer's section makes it see that section's odd sequence. On x86 none of
// this costs more than plain loads and stores.
template <typename T>
T read_field(const T& field) {
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_acquire);
}
template <typename T>
void write_field(T& field, T value) {
    std::atomic_ref<T>(field).store(value, std::memory_order_release);
}

// Writers store every field validators read atomically.
void store(entry* to, const entry& value) {
    write_field(to->address, value.address);
    write_field(to->record, value.record);
    to->shared = value.shared;  // not read by validators
    to->owned = value.owned;    // nor this
    write_field(to->magic, value.magic);
    write_field(to->kind, value.kind);
}

// A writer's change of the shard, under its lock: the sequence is odd meanwhile.
class write_section {
public:
    explicit write_section(shard& s) : s_(s) {
        s_.sequence.store(s_.sequence.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    ~write_section() {
        s_.sequence.store(s_.sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }
    write_section(const write_section&) = delete;
    write_section& operator=(const write_section&) = delete;

private:
    shard& s_;
};

// The slot holding the address, or the empty slot where it would go.
entry* probe(table* t, uintptr_t address, uint64_t h) {
    entry* slots = slots_of(t);
    const uint32_t mask = t->capacity - 1;
    for (uint32_t i = home(h, t->capacity);; i = (i + 1) & mask) {
        entry& e = slots[i];
        if (e.address == address || e.address == 0) return &e;
    }
}

// The shard's table; the caller holds the lock.
table* table_of(shard& s) { return s.current.load(std::memory_order_relaxed); }

// Under the lock.
entry* find(shard& s, uintptr_t address, uint64_t h) {
    table* t = table_of(s);
    if (t == nullptr) return nullptr;
    entry* e = probe(t, address, h);
    return e->address == address ? e : nullptr;
}

// Under the lock and in a write section. Keeps the load at most one half,
// so that probes stay short and every probe meets an empty slot.
bool grow(shard& s) {
    table* old = table_of(s);
    const uint32_t old_capacity = old == nullptr ? 0 : old->capacity;
    if (old_capacity > UINT32_MAX / 2) return false;
    const uint32_t capacity = old_capacity == 0 ? kFirstCapacity : old_capacity * 2;
    size_t size = 0;
    if (!qvsl::multiply(size, sizeof(entry), size_t{capacity}) || !qvsl::add(size, size, sizeof(table))) return false;
    void* block = nullptr;
    void* at = alloc_lines(size, &block);
    if (at == nullptr) return false;
    std::memset(at, 0, size);
    auto* t = new (at) table{capacity, old, block};
    for (uint32_t i = 0; i < old_capacity; ++i) {
        const entry& e = slots_of(old)[i];
        if (e.address != 0) *probe(t, e.address, mix(e.address)) = e;
    }
    // Validators still reading the old table find it intact until shutdown.
    s.current.store(t, std::memory_order_release);
    return true;
}

// Under the lock and in a write section. Backward-shift deletion: later
// entries of the run move up, so that the table needs no tombstones.
void erase(shard& s, entry* gone) {
    table* t = table_of(s);
    entry* slots = slots_of(t);
    const uint32_t mask = t->capacity - 1;
    uint32_t hole = static_cast<uint32_t>(gone - slots);
    for (uint32_t i = (hole + 1) & mask; slots[i].address != 0; i = (i + 1) & mask) {
        const uint32_t want = home(mix(slots[i].address), t->capacity);
        // Moves when its home lies at or before the hole, cyclically.
        if (((i - want) & mask) >= ((i - hole) & mask)) {
            store(&slots[hole], slots[i]);
            hole = i;
        }
    }
    store(&slots[hole], entry{});
    --s.used;
}

// What a validation sees of an entry without the lock.
struct entry_view {
    bool has_record = false;  // the record itself is never read so
    uint8_t kind = SDKMGR_HANDLE_UNKNOWN;
    uint32_t magic = 0;
};

// Without the lock: whether the address is registered, and what its entry
// says. Reads again when a writer changed the shard meanwhile.
bool lookup(shard& s, uintptr_t address, uint64_t h, entry_view* out_view = nullptr) {
    for (uint32_t tries = 0;; ++tries) {
        const uint32_t before = s.sequence.load(std::memory_order_acquire);
        if ((before & 1) != 0) {
            if (tries > 64) (void)qvsl_thread_sleep(0);  // a long change: let the writer run; cannot fail
            continue;
        }
        bool found = false;
        entry_view view;
        if (table* t = s.current.load(std::memory_order_acquire); t != nullptr) {
            entry* slots = slots_of(t);
            const uint32_t mask = t->capacity - 1;
            uint32_t i = home(h, t->capacity);
            // A table changed under us may show anything: the walk is bounded.
            for (uint32_t step = 0; step < t->capacity; ++step, i = (i + 1) & mask) {
                const uintptr_t held = read_field(slots[i].address);
                if (held == 0) break;
                if (held == address) {
                    found = true;
                    view.has_record = read_field(slots[i].record) != nullptr;
                    view.kind = read_field(slots[i].kind);
                    view.magic = read_field(slots[i].magic);
                    break;
                }
            }
        }
        // Ordered after the acquire loads above.
        if (s.sequence.load(std::memory_order_relaxed) == before) {
            if (out_view != nullptr) *out_view = view;
            return found;
        }
    }
}

uint32_t first_field(uintptr_t address) {
    uint32_t magic;
    std::memcpy(&magic, reinterpret_cast<const void*>(address), sizeof magic);
    return magic;
}

// The magic of a handle of unknown kind is read from the object: only under
// the shard's lock, with the entry still there.
qvsl_error_code check_magic(const entry& e, uint32_t magic) {
    switch (e.kind) {
        case SDKMGR_HANDLE_STRING: return kWrongHandle;  // no magic, and maybe shorter than one
        case SDKMGR_HANDLE_OBJECT: return e.magic == magic ? QVSL_SUCCESS : kWrongHandle;
        default: return first_field(e.address) == magic ? QVSL_SUCCESS : kWrongHandle;
    }
}

void free_record(sdkmgr_error_record* record) {
    if (record == nullptr) return;
    qvsl_string_free(const_cast<char*>(record->extended_text));
    qvsl_memory_free(record);
}

// Under the lock: takes the entry's record, for the caller to free after it
// left the lock.
sdkmgr_error_record* take_record(entry* e) {
    sdkmgr_error_record* record = e->record;
    if (record == nullptr) return nullptr;
    write_field(e->record, static_cast<sdkmgr_error_record*>(nullptr));
    g_records.fetch_sub(1, std::memory_order_relaxed);
    return record;
}

void leak_report(shard* all) {
    uint32_t total = 0, sdkmgr = 0, clients = 0, users = 0, mdos = 0, lists = 0, others = 0;
    for (uint32_t n = 0; n < kShardCount; ++n) {
        table* t = table_of(all[n]);
        for (uint32_t i = 0; t != nullptr && i < t->capacity; ++i) {
            const entry& e = slots_of(t)[i];
            if (e.address == 0 || !e.owned) continue;
            ++total;
            const uint32_t magic = e.kind == SDKMGR_HANDLE_STRING   ? 0
                                   : e.kind == SDKMGR_HANDLE_OBJECT ? e.magic
                                                                    : first_field(e.address);  // leaked: still there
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

// Under the shard's lock, or with the registry gone: frees every record.
void clear_records(shard& s) {
    table* t = table_of(s);
    for (uint32_t i = 0; t != nullptr && i < t->capacity; ++i) {
        entry& e = slots_of(t)[i];
        if (e.address != 0) free_record(take_record(&e));
    }
}

void destroy(shard* all, void* block) {
    for (uint32_t n = 0; n < kShardCount; ++n) {
        clear_records(all[n]);
        // Our own blocks: free cannot refuse them.
        for (table* t = table_of(all[n]); t != nullptr;) {
            table* previous = t->previous;
            qvsl_memory_free(t->block);
            t = previous;
        }
    }
    qvsl_memory_free(block);
}

}  // namespace

qvsl_error_code _sdkmgr_handles_init(void) {
    if (shards() != nullptr) return QVSL_SUCCESS;
    void* block = nullptr;
    void* at = alloc_lines(sizeof(shard) * kShardCount, &block);
    if (at == nullptr) return QVSL_REPORT(kNoMemory);
    auto* all = static_cast<shard*>(at);
    for (uint32_t n = 0; n < kShardCount; ++n) new (&all[n]) shard{};
    g_shards_block = block;
    g_shards.store(all, std::memory_order_release);
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_handles_shutdown(void) {
    shard* all = shards();
    if (all == nullptr) return QVSL_SUCCESS;
    leak_report(all);
    g_shards.store(nullptr, std::memory_order_release);
    destroy(all, g_shards_block);
    g_shards_block = nullptr;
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
        qvsl::short_lock_guard guard(s.lock);
        write_section writing(s);
        entry* e = find(s, address, h);
        entry value = e != nullptr ? *e : entry{address, nullptr, 0, 0, 0, SDKMGR_HANDLE_UNKNOWN};
        if (e == nullptr) {
            const uint32_t capacity = table_of(s) == nullptr ? 0 : table_of(s)->capacity;
            if ((s.used + 1) * 2 > capacity && !grow(s)) {
                code = kNoMemory;
            } else {
                e = probe(table_of(s), address, h);
                ++s.used;
            }
        }
        if (e != nullptr && code == QVSL_SUCCESS) {
            if (value.kind == SDKMGR_HANDLE_UNKNOWN) {
                value.kind = kind;
                // Read while its registrar holds it: validations compare this.
                if (kind == SDKMGR_HANDLE_OBJECT) value.magic = first_field(address);
            }
            if (!owned) {
                ++value.shared;
            } else if (value.owned) {
                code = kIncorrectUsage;  // an owned handle is registered once
            } else {
                value.owned = 1;
            }
            store(e, value);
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
    qvsl_error_code code = kContainerNotFound;
    sdkmgr_error_record* record = nullptr;
    if (shard* all = shards(); all != nullptr) {
        const auto address = reinterpret_cast<uintptr_t>(handle);
        const uint64_t h = mix(address);
        shard& s = shard_of(all, h);
        qvsl::short_lock_guard guard(s.lock);
        write_section writing(s);
        if (entry* e = find(s, address, h); e != nullptr) {
            // Every release ends the record, also one that leaves shared
            // references behind.
            record = take_record(e);
            entry value = *e;
            if (value.owned) {
                value.owned = 0;
            } else {
                --value.shared;
            }
            if (!value.owned && value.shared == 0) {
                erase(s, e);
            } else {
                store(e, value);
            }
            code = QVSL_SUCCESS;
        }
    }
    free_record(record);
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
    sdkmgr_error_record* record = nullptr;
    {
        qvsl::short_lock_guard guard(s.lock);
        write_section writing(s);
        if (entry* e = find(s, address, h); e != nullptr) {
            if (e->owned && e->shared == 0 && e->kind != SDKMGR_HANDLE_OBJECT) {
                record = take_record(e);
                erase(s, e);
                code = QVSL_SUCCESS;
            } else {
                code = kWrongHandle;
            }
        }
    }
    free_record(record);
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
    entry_view view;
    if (!lookup(s, address, h, &view)) {
        code = kInvalidHandle;
    } else if (magic == 0) {
        code = QVSL_SUCCESS;
    } else if (view.kind == SDKMGR_HANDLE_STRING) {
        code = kWrongHandle;
    } else if (view.kind == SDKMGR_HANDLE_OBJECT) {
        code = view.magic == magic ? QVSL_SUCCESS : kWrongHandle;
    } else {
        qvsl::short_lock_guard guard(s.lock);
        if (const entry* e = find(s, address, h); e != nullptr) code = check_magic(*e, magic);
    }
    return QVSL_REPORT(code);
}

qvsl_error_code _sdkmgr_handle_error_store(const void* handle, qvsl_error_code code, char* text,
                                          uint8_t keep_detail) {
    shard* all = shards();
    if (handle == nullptr || all == nullptr) {
        qvsl_string_free(text);
        return kInvalidHandle;
    }
    const auto address = reinterpret_cast<uintptr_t>(handle);
    const uint64_t h = mix(address);
    shard& s = shard_of(all, h);
    if (code == 0) {
        // The common case: a success on a handle that holds no record.
        entry_view view;
        const bool found = lookup(s, address, h, &view);
        if (!found || !view.has_record) {
            qvsl_string_free(text);
            return found ? QVSL_SUCCESS : kInvalidHandle;
        }
    }
    qvsl_error_code result = QVSL_SUCCESS;
    char* unused = text;
    sdkmgr_error_record* gone = nullptr;
    {
        qvsl::short_lock_guard guard(s.lock);
        entry* e = find(s, address, h);
        if (e == nullptr) {
            result = kInvalidHandle;
        } else if (code == 0) {
            gone = take_record(e);
        } else {
            sdkmgr_error_record* record = e->record;
            if (record == nullptr) {
                record = static_cast<sdkmgr_error_record*>(qvsl_memory_alloc(sizeof(sdkmgr_error_record)));
                if (record == nullptr) {
                    result = kNoMemory;
                } else {
                    *record = sdkmgr_error_record{0, nullptr, nullptr};
                    write_field(e->record, record);
                    g_records.fetch_add(1, std::memory_order_relaxed);
                }
            }
            if (record != nullptr) {
                // The same code again with an empty detail keeps the detail it had.
                if (!(keep_detail && record->code == code)) {
                    unused = const_cast<char*>(record->extended_text);
                    record->extended_text = text;
                }
                if (record->code != code) {
                    record->code = code;
                    record->code_text = qvsl_log_error_text(code);
                }
            }
        }
    }
    qvsl_string_free(unused);
    free_record(gone);
    return result;
}

qvsl_error_code _sdkmgr_handle_error_find(const void* handle, const sdkmgr_error_record** out_record) {
    shard* all = shards();
    if (handle == nullptr || all == nullptr) return kInvalidHandle;
    const auto address = reinterpret_cast<uintptr_t>(handle);
    const uint64_t h = mix(address);
    shard& s = shard_of(all, h);
    qvsl::short_lock_guard guard(s.lock);
    const entry* e = find(s, address, h);
    if (e == nullptr) return kInvalidHandle;
    if (e->record == nullptr) return kContainerNotFound;
    *out_record = e->record;
    return QVSL_SUCCESS;
}

void _sdkmgr_handle_error_clear(const void* handle) {
    shard* all = shards();
    if (handle == nullptr || all == nullptr || _sdkmgr_handle_error_count() == 0) return;
    const auto address = reinterpret_cast<uintptr_t>(handle);
    const uint64_t h = mix(address);
    shard& s = shard_of(all, h);
    sdkmgr_error_record* gone = nullptr;
    {
        qvsl::short_lock_guard guard(s.lock);
        if (entry* e = find(s, address, h); e != nullptr) gone = take_record(e);
    }
    free_record(gone);
}

void _sdkmgr_handle_errors_clear_all(void) {
    shard* all = shards();
    if (all == nullptr) return;
    for (uint32_t n = 0; n < kShardCount; ++n) {
        qvsl::short_lock_guard guard(all[n].lock);
        clear_records(all[n]);
    }
}

uint32_t _sdkmgr_handle_error_count(void) { return g_records.load(std::memory_order_relaxed); }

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
