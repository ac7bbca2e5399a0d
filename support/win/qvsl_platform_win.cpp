// The platform layer on Windows: the kernel's files, critical sections,
// events, threads, thread-local storage, clocks and interlocked operations.
// (Random bytes: qvsl_random.cpp; the environment and the processor's name:
// qvsl_process.cpp.)

#include "platform/qvsl_platform.h"

// Before windows.h: the system call table lists the Windows Sockets 2 calls.
#include <winsock2.h>
#include <windows.h>

#include <process.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "qvsl_syscalls_win.h"
#include "qvsl_win_text.h"

namespace qvsl::platform {

QVSL_SYSCALL_TABLE_DEFINE(QVSL_WIN_SYSCALLS)
using calls = syscall_table;

// ---- Timing -------------------------------------------------------------

void sleep_ms(uint32_t milliseconds) { Sleep(milliseconds); }

// ---- Clocks and the calendar ----------------------------------------------------

uint64_t performance_counter() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

uint64_t performance_frequency() {
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return static_cast<uint64_t>(frequency.QuadPart);
}

uint64_t system_time_100ns() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    return uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime;
}

namespace {

bool local_tm_now(tm* out) {
    const time_t now = time(nullptr);
    return now != static_cast<time_t>(-1) && localtime_s(out, &now) == 0;
}

// The C locale's names, whatever locale the process has set: the C
// library's strftime would follow setlocale.
constexpr const char* kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

// Appends text to the format handed to strftime, escaping '%'.
bool append(char* out, size_t size, size_t& used, const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        const size_t need = text[i] == '%' ? 2 : 1;
        if (used + need >= size) return false;
        if (text[i] == '%') out[used++] = '%';
        out[used++] = text[i];
    }
    out[used] = '\0';
    return true;
}

bool append(char* out, size_t size, size_t& used, const char* text) {
    return append(out, size, used, text, std::strlen(text));
}

// Rewrites `format` for the C library's strftime: names in English,
// the C99 conversions it lacks spelt out in ones it has. False for a
// conversion it cannot give (its strftime would end the process on one).
bool rewrite_format(const char* format, const tm& t, char* out, size_t size) {
    size_t used = 0;
    out[0] = '\0';
    char number[16];
    for (const char* p = format; *p != '\0'; ++p) {
        if (*p != '%') {
            if (!append(out, size, used, p, 1)) return false;
            continue;
        }
        ++p;
        // Microsoft's '#' flag drops leading zeros where C keeps them: ignored.
        if (*p == '#') ++p;
        const char* name = nullptr;
        size_t name_length = 0;  // 0: the whole name
        switch (*p) {
            case 'a': name = kDayNames[t.tm_wday % 7], name_length = 3; break;
            case 'A': name = kDayNames[t.tm_wday % 7]; break;
            case 'b':
            case 'h': name = kMonthNames[t.tm_mon % 12], name_length = 3; break;
            case 'B': name = kMonthNames[t.tm_mon % 12]; break;
            case 'p': name = t.tm_hour < 12 ? "AM" : "PM"; break;
            default: break;
        }
        if (name != nullptr) {
            if (!append(out, size, used, name, name_length != 0 ? name_length : std::strlen(name))) return false;
            continue;
        }
        const char* expansion = nullptr;
        switch (*p) {
            case 'c': expansion = "%a %b %e %H:%M:%S %Y"; break;
            case 'D':
            case 'x': expansion = "%m/%d/%y"; break;
            case 'F': expansion = "%Y-%m-%d"; break;
            case 'T':
            case 'X': expansion = "%H:%M:%S"; break;
            case 'R': expansion = "%H:%M"; break;
            case 'r': expansion = "%I:%M:%S %p"; break;
            default: break;
        }
        if (expansion != nullptr) {
            // Spelt out through this same rewrite, which names %a, %b and %p.
            char inner[64];
            if (!rewrite_format(expansion, t, inner, sizeof inner)) return false;
            const size_t length = std::strlen(inner);
            if (used + length >= size) return false;
            std::memcpy(out + used, inner, length + 1);
            used += length;
            continue;
        }
        switch (*p) {
            case 'e':
                std::snprintf(number, sizeof number, "%2d", t.tm_mday);
                if (!append(out, size, used, number)) return false;
                continue;
            case 'C':
                std::snprintf(number, sizeof number, "%02d", (t.tm_year + 1900) / 100);
                if (!append(out, size, used, number)) return false;
                continue;
            case 'u':
                std::snprintf(number, sizeof number, "%d", t.tm_wday == 0 ? 7 : t.tm_wday);
                if (!append(out, size, used, number)) return false;
                continue;
            case 'n':
                if (!append(out, size, used, "\n")) return false;
                continue;
            case 't':
                if (!append(out, size, used, "\t")) return false;
                continue;
            // What the C library's strftime gives as C says. (Its %z is
            // the zone's name, not the offset: refused with the rest.)
            case 'd': case 'H': case 'I': case 'j': case 'm': case 'M': case 'S':
            case 'U': case 'w': case 'W': case 'y': case 'Y': case 'Z': case '%':
                if (used + 2 >= size) return false;
                out[used++] = '%';
                out[used++] = *p;
                out[used] = '\0';
                continue;
            default: return false;
        }
    }
    return true;
}

}  // namespace

bool local_time_now(calendar_time* out) {
    tm local{};
    if (!local_tm_now(&local)) return false;
    *out = calendar_time{local.tm_year + 1900, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    return true;
}

bool format_local_time(const char* format, char* buffer, size_t size, size_t* out_length) {
    tm local{};
    if (!local_tm_now(&local)) return false;
    *out_length = 0;
    // Room for the rewritten format: names and expansions grow it.
    char rewritten[1024];
    if (!rewrite_format(format, local, rewritten, sizeof rewritten)) return true;
    if (rewritten[0] == '\0') return true;
    *out_length = strftime(buffer, size, rewritten, &local);
    return true;
}

// ---- Interlocked operations ---------------------------------------------------

namespace {
// The Interlocked family works on LONG, a 32-bit word on Windows.
static_assert(sizeof(LONG) == sizeof(uint32_t));
volatile LONG* as_long(volatile uint32_t* word) { return reinterpret_cast<volatile LONG*>(word); }
}  // namespace

uint32_t interlocked_exchange(volatile uint32_t* word, uint32_t value) {
    return static_cast<uint32_t>(InterlockedExchange(as_long(word), static_cast<LONG>(value)));
}
uint32_t interlocked_exchange_add(volatile uint32_t* word, int32_t delta) {
    return static_cast<uint32_t>(InterlockedExchangeAdd(as_long(word), delta));
}
uint32_t interlocked_increment(volatile uint32_t* word) {
    return static_cast<uint32_t>(InterlockedIncrement(as_long(word)));
}
uint32_t interlocked_decrement(volatile uint32_t* word) {
    return static_cast<uint32_t>(InterlockedDecrement(as_long(word)));
}

// ---- Critical sections -----------------------------------------------------------

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(critsec::opaque));
static_assert(alignof(CRITICAL_SECTION) <= alignof(critsec));

static CRITICAL_SECTION* native(critsec* cs) { return reinterpret_cast<CRITICAL_SECTION*>(cs->opaque); }

bool critsec_init(critsec* cs) {
    InitializeCriticalSection(native(cs));
    return true;
}
void critsec_destroy(critsec* cs) { DeleteCriticalSection(native(cs)); }
bool critsec_try_enter(critsec* cs) { return TryEnterCriticalSection(native(cs)) != FALSE; }
void critsec_enter(critsec* cs) { EnterCriticalSection(native(cs)); }
void critsec_leave(critsec* cs) { LeaveCriticalSection(native(cs)); }

// ---- Events ----------------------------------------------------------------------
// An event is the kernel's event handle itself.

static HANDLE native(event* ev) { return reinterpret_cast<HANDLE>(ev); }

static wait_result map_wait(DWORD result) {
    switch (result) {
        case WAIT_OBJECT_0: return wait_result::signalled;
        case WAIT_TIMEOUT: return wait_result::timed_out;
        case WAIT_ABANDONED: return wait_result::abandoned;
        default: return wait_result::failed;
    }
}

event* event_create(bool manual_reset) {
    return reinterpret_cast<event*>(CreateEventW(nullptr, manual_reset ? TRUE : FALSE, FALSE, nullptr));
}

void event_close(event* ev) {
    if (ev != nullptr) CloseHandle(native(ev));
}

bool event_set(event* ev) { return SetEvent(native(ev)) != FALSE; }
bool event_reset(event* ev) { return ResetEvent(native(ev)) != FALSE; }
wait_result event_wait(event* ev, uint32_t timeout_ms) { return map_wait(WaitForSingleObject(native(ev), timeout_ms)); }

}  // namespace qvsl::platform

// ---- Threads ---------------------------------------------------------------------

// The kernel keeps the thread object alive while a handle is open, and the
// thread runs on after its handle is closed, so the handle needs no count.
struct qvsl_platform_thread {
    HANDLE handle;
    volatile LONG priority;  // the value last asked for
};

namespace qvsl::platform {

namespace {

// What the new thread runs; its own, so that the creator may close the
// handle before the thread has even begun.
struct start_record {
    thread_entry entry;
    void* argument;
};

unsigned __stdcall thread_main(void* raw) {
    const start_record start = *static_cast<start_record*>(raw);
    delete static_cast<start_record*>(raw);
    start.entry(start.argument);
    return 0;
}

start_error map_start_error(int err) {
    switch (err) {
        case EAGAIN: return start_error::again;
        case ENOMEM: return start_error::no_memory;
        case EINVAL: return start_error::invalid;
        default: return start_error::other;
    }
}

}  // namespace

start_error thread_start(thread_entry entry, void* argument, size_t stack_size, thread** out_handle,
                         uint32_t* out_id) {
    if (stack_size > 0xFFFFFFFFu) return start_error::invalid;
    auto* t = new (std::nothrow) thread{};
    auto* start = new (std::nothrow) start_record{entry, argument};
    if (t == nullptr || start == nullptr) {
        delete t;
        delete start;
        return start_error::no_memory;
    }
    // The C library's start sets up its per-thread state. Suspended, so that
    // handle and id are stored before the entry runs.
    unsigned id = 0;
    errno = 0;
    const uintptr_t handle = _beginthreadex(nullptr, static_cast<unsigned>(stack_size), thread_main, start,
                                            CREATE_SUSPENDED, &id);
    if (handle == 0) {
        const int err = errno;
        delete t;
        delete start;
        return map_start_error(err);
    }
    t->handle = reinterpret_cast<HANDLE>(handle);
    *out_handle = t;
    *out_id = id;
    if (ResumeThread(t->handle) == static_cast<DWORD>(-1)) {
        // The thread never ran: nothing of it is left but the handle.
        TerminateThread(t->handle, 0);
        CloseHandle(t->handle);
        delete start;
        delete t;
        *out_handle = nullptr;
        *out_id = 0;
        return start_error::other;
    }
    return start_error::none;
}

wait_result thread_wait(thread* t, uint32_t timeout_ms) { return map_wait(WaitForSingleObject(t->handle, timeout_ms)); }

void thread_close(thread* t) {
    CloseHandle(t->handle);
    delete t;
}

bool thread_set_priority(thread* t, int value) {
    InterlockedExchange(&t->priority, value);
    return sys(&calls::SetThreadPriority)(t->handle, value) != FALSE;
}

int thread_priority(const thread* t) {
    return static_cast<int>(InterlockedCompareExchange(const_cast<volatile LONG*>(&t->priority), 0, 0));
}

uint32_t current_thread_id() { return GetCurrentThreadId(); }
// Thread ids are never 0 and are read from the thread's own block.
uintptr_t current_thread_token() { return GetCurrentThreadId(); }

// ---- Files ---------------------------------------------------------------------------
// Windows gives the last-error numbers of the seam itself.

namespace {

HANDLE native_file(file_handle handle) { return reinterpret_cast<HANDLE>(handle); }

file_error last_file_error() {
    const DWORD error = GetLastError();
    if (error == ERROR_SUCCESS) return file_error::general_failure;
    // A name too long for the file system is a name it cannot take.
    if (error == ERROR_FILENAME_EXCED_RANGE) return file_error::invalid_name;
    return static_cast<file_error>(error);
}

// The longest name of one file or folder that Windows file systems take.
constexpr size_t kMaxComponent = 255;

bool has_long_component(const wchar_t* name) {
    size_t run = 0;
    for (const wchar_t* p = name; *p != L'\0'; ++p) {
        run = (*p == L'\\' || *p == L'/') ? 0 : run + 1;
        if (run > kMaxComponent) return true;
    }
    return false;
}

// file_error::none when the name converted and every part of it fits.
file_error name_error(const win::wide_text& name) {
    switch (name.state()) {
        case win::wide_text::status::ok: break;
        case win::wide_text::status::no_memory: return file_error::out_of_memory;
        case win::wide_text::status::invalid: return file_error::invalid_name;
    }
    return has_long_component(name.get()) ? file_error::invalid_name : file_error::none;
}

DWORD creation_disposition(file_creation creation) {
    switch (creation) {
        case file_creation::open_existing: return OPEN_EXISTING;
        case file_creation::open_always: return OPEN_ALWAYS;
        case file_creation::truncate_existing: return TRUNCATE_EXISTING;
        case file_creation::create_always: return CREATE_ALWAYS;
        case file_creation::create_new: return CREATE_NEW;
    }
    return OPEN_EXISTING;
}

}  // namespace

file_handle std_stream_handle(std_stream stream) {
    DWORD which = STD_INPUT_HANDLE;
    switch (stream) {
        case std_stream::input: which = STD_INPUT_HANDLE; break;
        case std_stream::output: which = STD_OUTPUT_HANDLE; break;
        case std_stream::error: which = STD_ERROR_HANDLE; break;
    }
    return reinterpret_cast<file_handle>(GetStdHandle(which));
}

file_error file_open(const char* name, const file_open_mode& mode, file_handle* out_handle) {
    const win::wide_text wide(name);
    if (const file_error error = name_error(wide); error != file_error::none) return error;

    DWORD access = 0;
    if (mode.read) access |= GENERIC_READ;
    // Append-data access without write-data access: every write goes to the
    // end, atomically.
    if (mode.append)
        access |= FILE_APPEND_DATA | SYNCHRONIZE;
    else if (mode.write)
        access |= GENERIC_WRITE;
    // Emptying a file is writing it: TRUNCATE_EXISTING needs write access, and
    // with it the share check refuses an open that would empty a file that
    // another handle holds without sharing writes.
    if ((mode.creation == file_creation::truncate_existing || mode.creation == file_creation::create_always) &&
        !(access & (GENERIC_WRITE | FILE_APPEND_DATA)))
        access |= GENERIC_WRITE;
    const DWORD share = mode.share_read ? FILE_SHARE_READ : 0;
    const DWORD attributes = mode.create_read_only ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;

    const HANDLE handle =
        sys(&calls::CreateFileW)(wide.get(), access, share, nullptr, creation_disposition(mode.creation), attributes,
                                 nullptr);
    if (handle == INVALID_HANDLE_VALUE) return last_file_error();
    *out_handle = reinterpret_cast<file_handle>(handle);
    return file_error::none;
}

file_error file_close(file_handle handle) {
    return sys(&calls::CloseHandle)(native_file(handle)) ? file_error::none : last_file_error();
}

file_error file_close_removing_empty(file_handle handle, const char* name) {
    // The file's handle shares no deleting, so until it is closed no other
    // file can take its name.
    uint64_t size = 1;
    const bool empty_disk_file = sys(&calls::GetFileType)(native_file(handle)) == FILE_TYPE_DISK &&
                                 file_size(handle, &size) == file_error::none && size == 0;
    const file_error closed = file_close(handle);
    if (empty_disk_file) (void)file_delete(name);  // an empty log left behind does no harm
    return closed;
}

file_error file_read(file_handle handle, void* buffer, size_t size, size_t* out_count) {
    *out_count = 0;
    // One read; ReadFile counts in 32 bits.
    const DWORD want = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!sys(&calls::ReadFile)(native_file(handle), buffer, want, &got, nullptr)) {
        // The writer of a pipe has closed it: the end of the stream.
        if (GetLastError() == ERROR_BROKEN_PIPE) return file_error::none;
        return last_file_error();
    }
    *out_count = got;
    return file_error::none;
}

file_error file_write(file_handle handle, const void* buffer, size_t size, size_t* out_count) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    file_error result = file_error::none;
    while (done < size) {
        const size_t left = size - done;
        const DWORD want = left > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(left);
        DWORD put = 0;
        if (!sys(&calls::WriteFile)(native_file(handle), bytes + done, want, &put, nullptr)) {
            result = last_file_error();
            break;
        }
        if (put == 0) {  // nothing moved and no error: the device takes no more
            result = file_error::no_space;
            break;
        }
        done += put;
    }
    *out_count = done;
    return result;
}

file_error file_size(file_handle handle, uint64_t* out_size) {
    DWORD high = 0;
    const DWORD low = sys(&calls::GetFileSize)(native_file(handle), &high);
    // INVALID_FILE_SIZE is also a valid low word; only the last error tells.
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) return last_file_error();
    *out_size = uint64_t{high} << 32 | low;
    return file_error::none;
}

file_error file_flush(file_handle handle) {
    // Consoles and pipes keep no buffers of the file system's; flushing a
    // pipe would wait for its reader.
    const DWORD type = sys(&calls::GetFileType)(native_file(handle));
    if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) return file_error::none;
    return sys(&calls::FlushFileBuffers)(native_file(handle)) ? file_error::none : last_file_error();
}

file_error file_delete(const char* name) {
    const win::wide_text wide(name);
    if (const file_error error = name_error(wide); error != file_error::none) return error;
    return sys(&calls::DeleteFileW)(wide.get()) ? file_error::none : last_file_error();
}

file_error file_rename(const char* old_name, const char* new_name) {
    const win::wide_text from(old_name);
    if (const file_error error = name_error(from); error != file_error::none) return error;
    const win::wide_text to(new_name);
    if (const file_error error = name_error(to); error != file_error::none) return error;
    // MoveFileW never replaces: an existing target gives ERROR_ALREADY_EXISTS.
    return sys(&calls::MoveFileW)(from.get(), to.get()) ? file_error::none : last_file_error();
}

file_error path_query(const char* name, path_kind* out_kind) {
    const win::wide_text wide(name);
    if (const file_error error = name_error(wide); error != file_error::none) return error;
    const DWORD attributes = sys(&calls::GetFileAttributesW)(wide.get());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // Missing, below a missing folder, or below a file.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY) {
            *out_kind = path_kind::none;
            return file_error::none;
        }
        return static_cast<file_error>(error);
    }
    // A link is described by its own attributes: one that leads nowhere is
    // still there.
    *out_kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? path_kind::folder : path_kind::file;
    return file_error::none;
}

// ---- Thread-local storage ----------------------------------------------------------

bool tls_alloc(uint32_t* out_slot) {
    const DWORD slot = TlsAlloc();
    if (slot == TLS_OUT_OF_INDEXES) return false;
    *out_slot = slot;
    return true;
}
void tls_free(uint32_t slot) { TlsFree(slot); }
bool tls_set(uint32_t slot, void* value) { return TlsSetValue(slot, value) != FALSE; }
void* tls_get(uint32_t slot) { return TlsGetValue(slot); }

}  // namespace qvsl::platform
