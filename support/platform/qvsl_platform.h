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

// ---- Clocks and the calendar ----------------------------------------------

// A monotonic counter, like the Windows performance counter: it never goes
// back and does not follow changes of the wall clock. Its frequency, in ticks
// per second, is fixed for the life of the process and never 0.
uint64_t performance_counter();
uint64_t performance_frequency();

// The wall clock in 100-nanosecond intervals since 1601-01-01 UTC (the
// Windows file-time scale).
uint64_t system_time_100ns();

// A local calendar date-time.
struct calendar_time {
    int year;    // the full year, 2024 for 2024
    int month;   // 0-11, January = 0
    int day;     // 1-31
    int hour;    // 0-23
    int minute;  // 0-59
    int second;  // 0-60
};

// The local date-time now; false when the platform cannot give it.
bool local_time_now(calendar_time* out);

// Formats the local date-time now with the standard strftime conversions, in
// the C locale: day and month names are English whatever the process locale.
// False when the local time cannot be had. Otherwise true, and *out_length is
// the length of the text written (NUL-terminated), or 0 when the text is empty
// or does not fit in `size` bytes.
bool format_local_time(const char* format, char* buffer, size_t size, size_t* out_length);

// ---- System information ------------------------------------------------------

// The processor's name as the system describes it (the first processor),
// NUL-terminated and cut to fit `size` bytes. False when it cannot be read.
bool processor_name(char* buffer, size_t size);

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
// A word that tells the calling thread apart from every other thread alive
// now; never 0. Read without a system call: re-entrant locks that cost no
// more than one atomic exchange are built on it.
uintptr_t current_thread_token();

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
// bad_path, 14 no_memory. POSIX reads it with secure_getenv (nothing is set
// for a set-user-id program) and passes the bytes through as
// they are. Safe from any thread as long as no thread changes the environment
// meanwhile (POSIX getenv is not safe against setenv).
env_result environment_variable(const char* name, char* buffer, size_t capacity, size_t* out_size);

// ---- Files -----------------------------------------------------------------
// Names are UTF-8 text; a port whose file calls take other text converts them.
// Every failure is told as a Windows last-error number, whatever the platform,
// so that one table above this layer maps them all: each port translates its
// own errors to the nearest of these (a Windows port passes its own through).

enum class file_error : uint32_t {
    none = 0,
    file_not_found = 2,
    path_not_found = 3,        // a folder on the way is missing or is a file
    too_many_open_files = 4,
    access_denied = 5,         // also: the name is a folder where a file is needed
    invalid_handle = 6,
    no_space = 8,              // no room left on the device
    out_of_memory = 14,
    invalid_drive = 15,
    write_protected = 19,
    general_failure = 31,      // any failure without a closer number
    sharing_violation = 32,    // another open of the file does not share it
    file_exists = 80,
    invalid_parameter = 87,
    invalid_name = 123,
    already_exists = 183,      // the target of a rename exists
};

// A platform file handle: a descriptor on POSIX, a HANDLE on Windows.
using file_handle = intptr_t;

enum class std_stream { input, output, error };

// The process's own handle of a standard stream. It belongs to the process:
// callers never close it.
file_handle std_stream_handle(std_stream stream);

enum class file_creation {
    open_existing,      // fails with file_not_found when missing
    open_always,        // creates the file when missing
    truncate_existing,  // fails when missing; empties the file
    create_always,      // creates the file, or empties it when it exists
    create_new,         // creates the file; fails when the name exists (a link included, never followed)
};

struct file_open_mode {
    bool read;
    bool write;
    bool append;  // writes always go to the end of the file; implies writing
    file_creation creation;
    // Sharing, as Windows share modes give it when no open shares writing:
    // opens that only read and share reading coexist; an open that may write,
    // or that does not share reading, coexists with no other open of the file.
    // A conflicting open fails with sharing_violation before it changes the
    // file. (POSIX has no share modes: its port gives this among the openers
    // that go through this layer.)
    bool share_read;
    // A file that this open creates is read-only for everyone afterwards
    // (this open may still write it). Files are created readable and writable
    // by their owner only.
    bool create_read_only;
};

// Opens a file (never a folder: a folder gives access_denied).
file_error file_open(const char* name, const file_open_mode& mode, file_handle* out_handle);
// Closes the handle; it is invalid afterwards even when this fails.
file_error file_close(file_handle handle);
// Closes the handle as file_close does, and then the file is gone from `name`
// too, but only when `name` still names that very file and it is a regular
// file (a disk file on Windows) that holds no byte: never a device, a pipe,
// or a file that someone wrote to or put in its place. Answers the close.
file_error file_close_removing_empty(file_handle handle, const char* name);
// One read of at most `size` bytes from the file position; 0 bytes at the end.
file_error file_read(file_handle handle, void* buffer, size_t size, size_t* out_count);
// Writes all `size` bytes unless it fails; *out_count is what was written.
file_error file_write(file_handle handle, const void* buffer, size_t size, size_t* out_count);
file_error file_size(file_handle handle, uint64_t* out_size);
// Makes what was written durable; a stream that keeps no buffers succeeds.
file_error file_flush(file_handle handle);
// Deletes a file (a folder gives access_denied).
file_error file_delete(const char* name);
// Moves a file or folder to a new name. It never replaces: when the new name
// exists, both stay as they were and the result is already_exists.
file_error file_rename(const char* old_name, const char* new_name);

enum class path_kind { none, file, folder };

// What the name denotes. A missing name, or one below a missing folder or
// below a file, is none, with success; a link that leads nowhere is a file.
file_error path_query(const char* name, path_kind* out_kind);

// ---- Thread-local storage ----------------------------------------------------

bool tls_alloc(uint32_t* out_slot);
void tls_free(uint32_t slot);
bool tls_set(uint32_t slot, void* value);
void* tls_get(uint32_t slot);

// ---- Sockets -------------------------------------------------------------------
// Blocking IPv4 TCP client sockets with select-style time-outs, and host-name
// resolution. Every failure is told as a Windows Sockets error number (the
// scale of WSAGetLastError), whatever the platform, so that one table above
// this layer maps them all: each port translates its own errors to the
// nearest of these (the Windows port passes its own through).

enum class socket_error : uint32_t {
    none = 0,
    interrupted = 10004,
    access_denied = 10013,
    fault = 10014,
    invalid = 10022,
    too_many_open = 10024,
    would_block = 10035,
    in_progress = 10036,
    already = 10037,
    not_socket = 10038,
    message_size = 10040,
    protocol_type = 10041,
    protocol_unsupported = 10043,
    socket_type_unsupported = 10044,
    operation_unsupported = 10045,
    family_unsupported = 10047,  // also: a host whose addresses are not IPv4
    address_in_use = 10048,
    address_not_available = 10049,
    network_down = 10050,
    network_unreachable = 10051,
    network_reset = 10052,
    connection_aborted = 10053,
    connection_reset = 10054,  // also: sending to a peer that has gone
    no_buffers = 10055,        // also: out of memory
    is_connected = 10056,
    not_connected = 10057,
    shut_down = 10058,
    timed_out = 10060,
    connection_refused = 10061,
    host_unreachable = 10065,  // also: the host is down
    not_initialised = 10093,
    host_not_found = 11001,
    try_again = 11002,
    no_recovery = 11003,
    no_data = 11004,  // the name is known but has no IPv4 address
    other = 0xFFFFFFFFu,  // a failure that has no Windows Sockets number
};

// A socket descriptor: a file descriptor on POSIX, a SOCKET on Windows.
using socket_handle = intptr_t;
inline constexpr socket_handle kInvalidSocket = -1;

// Starts and stops the platform's sockets (Windows Sockets 1.1); counted by
// the caller, so each start has its stop. POSIX has nothing to start.
socket_error sockets_startup();
socket_error sockets_cleanup();

// The address of dotted IPv4 text in network byte order, as inet_addr reads
// it (all ones when the text is not an address; "255.255.255.255" gives the
// same).
uint32_t ipv4_from_text(const char* text);

// The first IPv4 address of a host name (network byte order), as
// gethostbyname gives it.
socket_error host_first_address(const char* host, uint32_t* out_address);

// Every IPv4 address of a host name, in the resolver's order, handed to
// `each` (network byte order) until it answers false.
using address_visitor = bool (*)(void* context, uint32_t address);
socket_error host_addresses(const char* host, address_visitor each, void* context);

// A new IPv4 stream socket, blocking, with Nagle's algorithm off (callers send
// whole requests) and never raising a signal when the peer has gone.
socket_error socket_open(socket_handle* out_socket);
// Connects to the address (network byte order) and port (host byte order)
// within `timeout_ms`; kInfinite waits as long as the system does. A connect
// that does not stand in time gives timed_out. The socket stays blocking.
socket_error socket_connect(socket_handle socket, uint32_t address, uint16_t port, uint32_t timeout_ms);
// Waits at most `timeout_ms` until the socket can be read (or written, with
// `for_write`); *out_ready false when the time ran out.
socket_error socket_wait(socket_handle socket, bool for_write, uint32_t timeout_ms, bool* out_ready);
// One send or receive call; a receive of 0 bytes means the peer has closed.
// The send never blocks: it takes what the socket's buffer holds now (possibly
// fewer bytes than given) or answers would_block.
socket_error socket_send(socket_handle socket, const void* data, size_t length, size_t* out_sent);
socket_error socket_recv(socket_handle socket, void* buffer, size_t capacity, size_t* out_received);
// Closes the descriptor; it is invalid afterwards even when this fails.
socket_error socket_close(socket_handle socket);

// ---- System calls under test ----------------------------------------------------
// Every system call a platform makes for the primitives above goes through one
// row of its table, in the manner of SQLite's aSyscall[] (os_unix.c). A row is
// constant-initialised with the real function (no code runs at load) and a
// test may point it at another function of the same type, so that a write, a
// flush, a rename or an open fails where the test says. Rows are named after
// the call: on POSIX "open", "close", "read", "write", "fstat", "ftruncate",
// "fsync", "flock", "unlink", "renameat2", "link", "rename", "stat", "lstat",
// "setpriority", "getrandom"; on Windows "CreateFileW", "CloseHandle" (the
// files' close), "ReadFile", "WriteFile", "GetFileSize", "GetFileType",
// "FlushFileBuffers", "DeleteFileW", "MoveFileW", "GetFileAttributesW",
// "SetThreadPriority". A port lists its rows once (support/posix/
// qvsl_syscalls_posix.h, support/win/qvsl_syscalls_win.h); a new call is one
// more line there.
//
// Replacing rows is for tests: a replacement must have the real call's type,
// and it takes effect for calls that start after it is set. Compare what a
// row does, not its address: on Windows a real call may be reached through an
// import stub of another address.

using syscall_ptr = void (*)();

// Points the named row at `replacement` (nullptr: the real call again) and
// answers the function the row held before; nullptr, with nothing changed,
// for a name that has no row.
syscall_ptr syscall_set(const char* name, syscall_ptr replacement);
// The function the named row holds now; nullptr for a name that has no row.
syscall_ptr syscall_get(const char* name);
// Points every row at its real call again.
void syscall_reset_all();

// syscall_set for a replacement of the call's own type, answering the
// previous function in that type: keep it to call through to the real one.
template <typename F>
F syscall_replace(const char* name, F replacement) {
    return reinterpret_cast<F>(syscall_set(name, reinterpret_cast<syscall_ptr>(replacement)));
}

}  // namespace qvsl::platform

#endif
