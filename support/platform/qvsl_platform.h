// What a platform must give the support packages. Nothing above this header
// calls the operating system; each platform implements it once (support/posix/
// for Linux, support/win/ for Windows).
//
// Every function here is safe to call from any thread and before any package is
// initialized. None of them allocates through the memory package: the objects a
// platform hands out (events, threads) are its own, like kernel handles.
#ifndef QVSL_PLATFORM_H
#define QVSL_PLATFORM_H

#include <cstddef>
#include <cstdint>

// The thread handle is named outside the namespace so that C headers can
// carry it in their structures.
struct qvsl_platform_thread;

namespace qvsl::platform {

// ---- Timing -------------------------------------------------------------

// Suspends the calling thread for at least `milliseconds`; 0 yields.
void sleep_ms(uint32_t milliseconds);

// ---- Interlocked operations on 32-bit words ---------------------------------
// Full barriers, like the Windows Interlocked family. Each returns the value
// the word held before the operation, except increment and decrement, which
// return the new value.

uint32_t interlocked_exchange(volatile uint32_t* word, uint32_t value);
uint32_t interlocked_exchange_add(volatile uint32_t* word, int32_t delta);
uint32_t interlocked_increment(volatile uint32_t* word);
uint32_t interlocked_decrement(volatile uint32_t* word);

// ---- Critical sections -----------------------------------------------------
// Re-entrant: the owning thread may enter again; each enter needs its leave.
// The storage is the caller's and must be zero-filled before init.

struct critsec {
    alignas(16) unsigned char opaque[64];
};

bool critsec_init(critsec* cs);
void critsec_destroy(critsec* cs);
bool critsec_try_enter(critsec* cs);
void critsec_enter(critsec* cs);
void critsec_leave(critsec* cs);

// ---- Events ----------------------------------------------------------------
// Unnamed, initially not signalled. A manual-reset event stays signalled until
// reset and releases every waiter; an auto-reset event releases one waiter and
// clears itself.

struct event;

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class wait_result { signalled, timed_out, failed, abandoned };

event* event_create(bool manual_reset);  // nullptr when refused
void event_close(event* ev);
bool event_set(event* ev);
bool event_reset(event* ev);
// Waits at most `timeout_ms` milliseconds; kInfinite waits without limit.
wait_result event_wait(event* ev, uint32_t timeout_ms);

// ---- Threads -----------------------------------------------------------------

using thread = ::qvsl_platform_thread;

enum class start_error { none, again, no_memory, invalid, other };

using thread_entry = void (*)(void* argument);

// Starts `entry(argument)` on a new thread with the given stack size (0: the
// platform's default). The handle and the 32-bit id are written to the out
// pointers before the new thread begins `entry`, so the entry may rely on them.
start_error thread_start(thread_entry entry, void* argument, size_t stack_size,
                         thread** out_handle, uint32_t* out_id);

// Waits for the thread to end. The handle stays valid after a time-out.
wait_result thread_wait(thread* handle, uint32_t timeout_ms);

// Releases the handle. The thread itself may close its own handle and keeps
// running; a thread that was never waited for is detached.
void thread_close(thread* handle);

// Priority on the Windows scale: -15 idle, -2 lowest, -1 below normal, 0
// normal, 1 above normal, 2 highest, 15 time critical. The handle remembers
// the value asked for; where the platform refuses to raise a thread's priority
// without privilege, the request still succeeds and only what is allowed is
// applied. False when the platform rejects the request outright.
bool thread_set_priority(thread* handle, int value);
int thread_priority(const thread* handle);  // the value last asked for

uint32_t current_thread_id();
uint32_t current_process_id();

// ---- Random bytes ------------------------------------------------------------

// Fills `buffer` with `size` bytes from the operating system's cryptographic
// source. False when the source fails; there is never a weaker fallback.
bool random_bytes(void* buffer, size_t size);

// ---- Environment variables ----------------------------------------------------

enum class env_result {
    ok,         // the value was copied
    not_set,    // no such variable
    too_small,  // the value and its terminator need more than `capacity` bytes
    bad_path,   // Windows: path not found or invalid drive
    no_memory,  // the platform ran out of memory reading it
    failed      // any other refusal
};

// Copies the value of the variable `name` (UTF-8, not empty) as UTF-8, with
// its terminator, into `buffer` when both fit in `capacity` bytes, and sets
// `*out_size` to the bytes written (terminator included). On too_small nothing
// is written and `*out_size` is the size needed. The Windows implementation
// reads the variable as 16-bit text (GetEnvironmentVariableW) and converts
// both ways; the error numbers 2, 126 and 203 mean not_set, 3 and 15
// bad_path, 14 no_memory. POSIX passes the environment's bytes through as
// they are. Safe from any thread as long as no thread changes the environment
// meanwhile (POSIX getenv is not safe against setenv).
env_result environment_variable(const char* name, char* buffer, size_t capacity, size_t* out_size);

// ---- Thread-local storage ----------------------------------------------------

bool tls_alloc(uint32_t* out_slot);
void tls_free(uint32_t slot);
bool tls_set(uint32_t slot, void* value);
void* tls_get(uint32_t slot);

}  // namespace qvsl::platform

#endif
