/*
 * Wraps the platform's critical sections, events and threads in heap objects and turns their
 * outcomes into result codes of the Threads package. A new thread enters through thread_main,
 * which puts its object in a thread-local slot, runs the caller's function and clears the slot.
 * The object then has one releaser: the thread itself when the creator asked for no handle,
 * otherwise a successful join. Creating, joining, prioritizing and identifying threads require the
 * package to be initialized, since that allocates the slot; critical sections, events and sleep do
 * not check for it.
 */
#include "qvsl_thread.h"

#include <array>

#include "platform/qvsl_platform.h"
#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_report.h"

namespace pf = qvsl::platform;

struct qvsl_thread_critsec {
    pf::critsec platform;
};

struct qvsl_thread_event {
    pf::event* platform;
};

namespace {

constexpr char kModule[] = "qvsl_thread";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_THREADS, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_THREADS, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_THREADS, QVSL_CODE_NOT_INITIALIZED);
constexpr qvsl_error_code kUnfathomable = QVSL_MAKE_ERROR(QVSL_PKG_THREADS, QVSL_CODE_UNFATHOMABLE);
constexpr qvsl_error_code kTimedOut = QVSL_MAKE_WARNING(QVSL_PKG_THREADS, QVSL_CODE_TIMEOUT);
constexpr qvsl_error_code kTooMany = QVSL_MAKE_ERROR(QVSL_PKG_THREADS, QVSL_CODE_TOO_MANY);
constexpr qvsl_error_code kNoSlot = QVSL_MAKE_ERROR(QVSL_PKG_THREADS, QVSL_CODE_NO_THREAD_RESOURCES);

constinit qvsl::package_state g_state{};
// Allocated by init_body and freed by shutdown_body. thread_main writes to it at the start and the
// end of a thread, so it must stay allocated while threads run.
constinit uint32_t g_tls_slot = 0;

constexpr std::array<qvsl::package_dependency, 1> kDependencies{{
    {qvsl_memory_initialize, qvsl_memory_shutdown},
}};

// Level -5..+5 onto the platform's priority values.
constexpr std::array<int, 11> kPriorityValues{-15, -2, -2, -1, -1, 0, 1, 1, 2, 2, 15};

QVSL_MUST_USE qvsl_error_code init_body() {
    if (const qvsl_error_code code = qvsl::initialize_dependencies(kDependencies, __LINE__, kModule)) return code;
    // A failed initialization must leave nothing held, so the memory package taken just above is
    // given back when no slot can be had.
    if (!pf::tls_alloc(&g_tls_slot)) {
        qvsl::shutdown_dependencies(kDependencies);
        return QVSL_REPORT(kNoSlot);
    }
    return QVSL_SUCCESS;
}

QVSL_MUST_USE qvsl_error_code shutdown_body() {
    // Undoes init_body in reverse order: the slot first, then the memory package.
    pf::tls_free(g_tls_slot);
    qvsl::shutdown_dependencies(kDependencies);
    return QVSL_SUCCESS;
}

bool initialized() { return qvsl::package_count(g_state) != 0; }

// A timeout becomes a warning code, which still differs from QVSL_SUCCESS, so callers can tell it
// from a signalled wait. An abandoned wait, like a value outside the enumeration, falls through to
// kUnfathomable.
QVSL_MUST_USE qvsl_error_code map_wait(pf::wait_result result) {
    switch (result) {
        case pf::wait_result::signalled: return QVSL_SUCCESS;
        case pf::wait_result::timed_out: return kTimedOut;
        case pf::wait_result::failed: return kInvalidArg;
        case pf::wait_result::abandoned: break;
    }
    return kUnfathomable;
}

// The handle is null when the platform failed to start the thread, because qvsl_thread_create
// zeroes the object first; then only the memory is freed.
void release_thread_object(qvsl_thread* thread) {
    if (thread->handle != nullptr) pf::thread_close(thread->handle);
    qvsl_memory_free(thread);
}

void thread_main(void* raw) {
    auto* thread = static_cast<qvsl_thread*>(raw);
    pf::tls_set(__atomic_load_n(&g_tls_slot, __ATOMIC_RELAXED), thread);
    thread->function(thread->argument);
    // Cleared before the object can be freed, so the slot does not keep a pointer to released
    // memory.
    pf::tls_set(g_tls_slot, nullptr);
    // Reading the object after the function has returned is valid in both cases: an auto-release
    // object belongs to this thread, and a joinable one is freed by join only after its wait for
    // this thread has succeeded.
    if (thread->auto_release) release_thread_object(thread);
}

}  // namespace

qvsl_error_code qvsl_thread_initialize(void) { return qvsl::package_initialize(g_state, init_body); }
qvsl_error_code qvsl_thread_shutdown(void) { return qvsl::package_shutdown(g_state, shutdown_body); }
uint32_t qvsl_thread_init_count(void) { return qvsl::package_count(g_state); }

// ---- Critical sections -------------------------------------------------------

qvsl_error_code qvsl_thread_critsec_create(qvsl_thread_critsec** out_critsec) {
    if (out_critsec == nullptr) return kInvalidArg;
    auto* critsec = static_cast<qvsl_thread_critsec*>(qvsl_memory_alloc(sizeof(qvsl_thread_critsec)));
    if (critsec == nullptr) return kNoMemory;
    qvsl_memory_memset(critsec, 0, sizeof(*critsec));
    // A failed platform setup is reported as lack of memory, and the caller's out pointer stays
    // unwritten.
    if (!pf::critsec_init(&critsec->platform)) {
        qvsl_memory_free(critsec);
        return kNoMemory;
    }
    *out_critsec = critsec;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_thread_critsec_delete(qvsl_thread_critsec* critsec) {
    // Null is an error here, whereas qvsl_thread_event_delete accepts it as success.
    if (critsec == nullptr) return kInvalidArg;
    pf::critsec_destroy(&critsec->platform);
    qvsl_memory_free(critsec);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_thread_critsec_enter(qvsl_thread_critsec* critsec) {
    if (critsec == nullptr) return kInvalidArg;
    // The blocking call is made only when the first attempt does not get the section, so either
    // path returns with the caller inside it.
    if (!pf::critsec_try_enter(&critsec->platform)) pf::critsec_enter(&critsec->platform);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_thread_critsec_leave(qvsl_thread_critsec* critsec) {
    if (critsec == nullptr) return kInvalidArg;
    pf::critsec_leave(&critsec->platform);
    return QVSL_SUCCESS;
}

// ---- Events ------------------------------------------------------------------

qvsl_error_code qvsl_thread_event_create(qvsl_thread_event** out_event, uint8_t manual_reset) {
    if (out_event == nullptr) return kInvalidArg;
    auto* event = static_cast<qvsl_thread_event*>(qvsl_memory_alloc(sizeof(qvsl_thread_event)));
    if (event == nullptr) return kNoMemory;
    // Any non-zero `manual_reset` counts as true.
    event->platform = pf::event_create(manual_reset != 0);
    if (event->platform == nullptr) {
        qvsl_memory_free(event);
        return kUnfathomable;
    }
    *out_event = event;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_thread_event_delete(qvsl_thread_event* event) {
    if (event == nullptr) return QVSL_SUCCESS;
    pf::event_close(event->platform);
    qvsl_memory_free(event);
    return QVSL_SUCCESS;
}

// Gives QVSL_SUCCESS when signalled and the warning kTimedOut when `timeout_ms` runs out, so a
// test for success alone treats a timeout as a failure.
qvsl_error_code qvsl_thread_event_wait(qvsl_thread_event* event, uint32_t timeout_ms) {
    if (event == nullptr) return kInvalidArg;
    return map_wait(pf::event_wait(event->platform, timeout_ms));
}

qvsl_error_code qvsl_thread_event_set(qvsl_thread_event* event) {
    if (event == nullptr) return kInvalidArg;
    return pf::event_set(event->platform) ? QVSL_SUCCESS : kUnfathomable;
}

qvsl_error_code qvsl_thread_event_reset(qvsl_thread_event* event) {
    if (event == nullptr) return kInvalidArg;
    return pf::event_reset(event->platform) ? QVSL_SUCCESS : kUnfathomable;
}

// ---- Threads -----------------------------------------------------------------

qvsl_error_code qvsl_thread_create(qvsl_thread_function function, size_t stack_size, void* argument,
                                   qvsl_thread** out_thread) {
    if (!initialized()) return kNotInitialized;
    if (function == nullptr) return kInvalidArg;
    auto* thread = static_cast<qvsl_thread*>(qvsl_memory_alloc(sizeof(qvsl_thread)));
    if (thread == nullptr) return kNoMemory;
    qvsl_memory_memset(thread, 0, sizeof(*thread));
    thread->function = function;
    thread->argument = argument;
    // Must be settled before the start: without an out pointer nobody could join the thread, so it
    // has to release its own object, and it may do so before thread_start even returns.
    thread->auto_release = out_thread == nullptr ? 1 : 0;

    // The platform stores handle and id in the object before the thread runs,
    // so an auto-release thread never sees a half-filled object.
    const pf::start_error err = pf::thread_start(thread_main, thread, stack_size, &thread->handle, &thread->id);
    switch (err) {
        case pf::start_error::none:
            // In the auto-release case `thread` may already be freed here, so it is touched only
            // when the caller takes the handle.
            if (out_thread != nullptr) *out_thread = thread;
            return QVSL_SUCCESS;
        // After a failed start thread_main never runs to release the object, so each error path
        // frees it here.
        case pf::start_error::again: release_thread_object(thread); return kTooMany;
        case pf::start_error::no_memory: release_thread_object(thread); return kNoMemory;
        case pf::start_error::invalid: release_thread_object(thread); return kInvalidArg;
        case pf::start_error::other: break;
    }
    release_thread_object(thread);
    return kUnfathomable;
}

qvsl_error_code qvsl_thread_set_priority(qvsl_thread* thread, int32_t level) {
    if (!initialized()) return kNotInitialized;
    if (thread == nullptr || level < QVSL_THREAD_PRIORITY_LOWEST || level > QVSL_THREAD_PRIORITY_HIGHEST)
        return kInvalidArg;
    // Shifts the level to an index from 0: with the lowest level at -5, level 0 reads entry 5
    // (value 0) and level 3 reads entry 8 (value 2). Neighbouring levels can share a value, as 3
    // and 4 do. The range check above keeps the index inside the table.
    const int value = kPriorityValues[static_cast<size_t>(level - QVSL_THREAD_PRIORITY_LOWEST)];
    return pf::thread_set_priority(thread->handle, value) ? QVSL_SUCCESS : kUnfathomable;
}

qvsl_error_code qvsl_thread_join(qvsl_thread* thread, uint32_t timeout_ms) {
    if (!initialized()) return kNotInitialized;
    if (thread == nullptr) return kInvalidArg;
    const qvsl_error_code code = map_wait(pf::thread_wait(thread->handle, timeout_ms));
    // Success ends the life of the object, and the caller must not use the pointer again. After a
    // timeout or a failed wait it is kept, so the join can be repeated.
    if (code == QVSL_SUCCESS) release_thread_object(thread);
    return code;
}

qvsl_error_code qvsl_thread_sleep(uint32_t milliseconds) {
    pf::sleep_ms(milliseconds);
    return QVSL_SUCCESS;
}

// A null `thread` asks for the calling thread's own id, unlike join and set_priority, which refuse
// null.
qvsl_error_code qvsl_thread_get_id(qvsl_thread* thread, uint32_t* out_id) {
    if (!initialized()) return kNotInitialized;
    if (out_id == nullptr) return kInvalidArg;
    *out_id = thread != nullptr ? thread->id : pf::current_thread_id();
    return QVSL_SUCCESS;
}
