// The handle registry: every address handed to a caller, owned (once) or
// shared (once per reference), with the error record of each. Every export
// validates its handle here, so the registry is sharded by address: each
// shard is an open-addressing table.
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

#include <cstddef>
#include <cstring>

#include "qvsl_lock.h"
#include "qvsl_log.h"
#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_string.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_intf_tables.h"

namespace {

constexpr char kModule[] = "sdkmgr_intf_handles";

using namespace sdkmgr;

struct entry {
    uintptr_t address;             // 0: empty slot
    sdkmgr_error_record* record;   // NULL: no error recorded
    uint32_t shared;               // shared registrations
    uint32_t magic;                // kind object: its first field, read when it was registered
    uint8_t owned;                 // 1: registered as owned
    uint8_t kind;                  // sdkmgr_handle_kind
};

// A table: this header, then `capacity` entries.
struct table {
    uint32_t capacity;  // a power of two
    uint32_t reserved;
    uint64_t align;
};

entry* slots_of(table* t) { return reinterpret_cast<entry*>(t + 1); }

constexpr uint32_t kShardBits = 6;
constexpr uint32_t kShardCount = 1u << kShardBits;
constexpr uint32_t kFirstCapacity = 16;
constexpr uint32_t kMaxTables = 28;  // 16 doubled 27 times passes any 32-bit count

struct shard_fields {
    qvsl_thread_critsec* lock;  // writers only
    table* current;             // read by validators without the lock
    uint32_t sequence;          // odd while a writer changes the shard
    uint32_t used;
    uint32_t retired_count;
    table* retired[kMaxTables];  // replaced tables, freed at shutdown
};

// Padded to whole cache lines, so that neighbouring shards do not share one
// (the heap gives no stricter alignment to ask for).
struct shard : shard_fields {
    char padding[64 - sizeof(shard_fields) % 64];
};

// NULL while the registry is down; set and cleared under the init lock.
constinit shard* g_shards = nullptr;
// Entries holding a record, changed under their shard's lock.
constinit uint32_t g_records = 0;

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

// The sequence and the fields validators read are accessed sequentially
// consistently: without fences the seqlock is then sound in the language's
// memory model, and on x86 a load stays a plain load (only stores pay).
constexpr int kOrder = __ATOMIC_SEQ_CST;

// Writers store every field atomically: validators read them meanwhile.
void store(entry* to, const entry& value) {
    __atomic_store_n(&to->address, value.address, kOrder);
    __atomic_store_n(&to->record, value.record, kOrder);
    __atomic_store_n(&to->shared, value.shared, __ATOMIC_RELAXED);  // not read by validators
    __atomic_store_n(&to->owned, value.owned, __ATOMIC_RELAXED);    // nor this
    __atomic_store_n(&to->magic, value.magic, kOrder);
    __atomic_store_n(&to->kind, value.kind, kOrder);
}

// A writer's change of the shard, under its lock: the sequence is odd meanwhile.
class write_section {
public:
    explicit write_section(shard& s) : s_(s) { __atomic_store_n(&s_.sequence, s_.sequence + 1, kOrder); }
    ~write_section() { __atomic_store_n(&s_.sequence, s_.sequence + 1, kOrder); }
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

// Under the lock.
entry* find(shard& s, uintptr_t address, uint64_t h) {
    if (s.current == nullptr) return nullptr;
    entry* e = probe(s.current, address, h);
    return e->address == address ? e : nullptr;
}

// Under the lock and in a write section. Keeps the load at most one half,
// so that probes stay short and every probe meets an empty slot.
bool grow(shard& s) {
    if (s.retired_count == kMaxTables) return false;
    const uint32_t old_capacity = s.current == nullptr ? 0 : s.current->capacity;
    const uint32_t capacity = old_capacity == 0 ? kFirstCapacity : old_capacity * 2;
    auto* t = static_cast<table*>(qvsl_memory_alloc(sizeof(table) + sizeof(entry) * capacity));
    if (t == nullptr) return false;
    std::memset(static_cast<void*>(t), 0, sizeof(table) + sizeof(entry) * capacity);
    t->capacity = capacity;
    for (uint32_t i = 0; i < old_capacity; ++i) {
        const entry& e = slots_of(s.current)[i];
        if (e.address != 0) *probe(t, e.address, mix(e.address)) = e;
    }
    if (s.current != nullptr) s.retired[s.retired_count++] = s.current;
    __atomic_store_n(&s.current, t, kOrder);
    return true;
}

// Under the lock and in a write section. Backward-shift deletion: later
// entries of the run move up, so that the table needs no tombstones.
void erase(shard& s, entry* gone) {
    entry* slots = slots_of(s.current);
    const uint32_t mask = s.current->capacity - 1;
    uint32_t hole = static_cast<uint32_t>(gone - slots);
    for (uint32_t i = (hole + 1) & mask; slots[i].address != 0; i = (i + 1) & mask) {
        const uint32_t want = home(mix(slots[i].address), s.current->capacity);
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
        const uint32_t before = __atomic_load_n(&s.sequence, kOrder);
        if ((before & 1) != 0) {
            if (tries > 64) (void)qvsl_thread_sleep(0);  // a long change: let the writer run; cannot fail
            continue;
        }
        bool found = false;
        entry_view view;
        if (table* t = __atomic_load_n(&s.current, kOrder); t != nullptr) {
            entry* slots = slots_of(t);
            const uint32_t mask = t->capacity - 1;
            uint32_t i = home(h, t->capacity);
            // A table changed under us may show anything: the walk is bounded.
            for (uint32_t step = 0; step < t->capacity; ++step, i = (i + 1) & mask) {
                const uintptr_t held = __atomic_load_n(&slots[i].address, kOrder);
                if (held == 0) break;
                if (held == address) {
                    found = true;
                    view.has_record = __atomic_load_n(&slots[i].record, kOrder) != nullptr;
                    view.kind = __atomic_load_n(&slots[i].kind, kOrder);
                    view.magic = __atomic_load_n(&slots[i].magic, kOrder);
                    break;
                }
            }
        }
        if (__atomic_load_n(&s.sequence, kOrder) == before) {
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
    __atomic_store_n(&e->record, static_cast<sdkmgr_error_record*>(nullptr), kOrder);
    __atomic_sub_fetch(&g_records, 1u, __ATOMIC_RELAXED);
    return record;
}

void leak_report(shard* all) {
    uint32_t total = 0, sdkmgr = 0, clients = 0, users = 0, mdos = 0, lists = 0, others = 0;
    for (uint32_t n = 0; n < kShardCount; ++n) {
        table* t = all[n].current;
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
    for (uint32_t i = 0; s.current != nullptr && i < s.current->capacity; ++i) {
        entry& e = slots_of(s.current)[i];
        if (e.address != 0) free_record(take_record(&e));
    }
}

void destroy(shard* all) {
    for (uint32_t n = 0; n < kShardCount; ++n) {
        clear_records(all[n]);
        // Our own blocks: free cannot refuse them.
        qvsl_memory_free(all[n].current);
        for (uint32_t i = 0; i < all[n].retired_count; ++i) qvsl_memory_free(all[n].retired[i]);
        if (all[n].lock != nullptr) {
            // Not entered by anyone at teardown; a delete that fails leaves nothing to undo.
            (void)qvsl_thread_critsec_delete(all[n].lock);
        }
    }
    qvsl_memory_free(all);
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
        qvsl::lock_guard guard(s.lock);
        write_section writing(s);
        entry* e = find(s, address, h);
        entry value = e != nullptr ? *e : entry{address, nullptr, 0, 0, 0, SDKMGR_HANDLE_UNKNOWN};
        if (e == nullptr) {
            const uint32_t capacity = s.current == nullptr ? 0 : s.current->capacity;
            if ((s.used + 1) * 2 > capacity && !grow(s)) {
                code = kNoMemory;
            } else {
                e = probe(s.current, address, h);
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
        qvsl::lock_guard guard(s.lock);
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
        qvsl::lock_guard guard(s.lock);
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
        qvsl::lock_guard guard(s.lock);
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
        qvsl::lock_guard guard(s.lock);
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
                    __atomic_store_n(&e->record, record, kOrder);
                    __atomic_add_fetch(&g_records, 1u, __ATOMIC_RELAXED);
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
    qvsl::lock_guard guard(s.lock);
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
        qvsl::lock_guard guard(s.lock);
        if (entry* e = find(s, address, h); e != nullptr) gone = take_record(e);
    }
    free_record(gone);
}

void _sdkmgr_handle_errors_clear_all(void) {
    shard* all = shards();
    if (all == nullptr) return;
    for (uint32_t n = 0; n < kShardCount; ++n) {
        qvsl::lock_guard guard(all[n].lock);
        clear_records(all[n]);
    }
}

uint32_t _sdkmgr_handle_error_count(void) { return __atomic_load_n(&g_records, __ATOMIC_RELAXED); }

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
