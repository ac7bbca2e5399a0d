// File calls of the platform layer made to fail, the same way on POSIX and on
// Windows, through the platform's system call table:
//
//   qvsl_test::call_fault full(qvsl_test::file_call::write, 2);  // 2 writes pass, then the disk is full
//   ... the code under test ...
//   EXPECT_EQ(full.failures(), 1);
//
// While a fault lives, its call goes through `successes` more times and then
// fails every time, until the fault ends and the real call is back. Reads and
// writes that pass may be cut to `most_per_call` bytes each, so that a file
// is read or written in pieces and the failure comes half-way. Writes fail as
// a full disk (0x90030043 from the file package), every other call as an I/O
// error the platform has no closer number for (0x9003003E). One fault per call
// at a time; faults of different calls may be combined.
#ifndef QVSL_TEST_SYSCALL_FAULT_H
#define QVSL_TEST_SYSCALL_FAULT_H

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/qvsl_platform.h"

namespace qvsl_test {

// `size` is the size query; on POSIX its call (fstat) is also made by open.
enum class file_call { open, read, write, flush, close, rename, remove, size };

namespace fault_detail {

namespace pf = qvsl::platform;

constexpr int kCalls = 8;

struct fault_state {
    std::atomic<int> left{-1};  // passes before the failures; -1: no fault
    std::atomic<int> failures{0};
    std::atomic<size_t> most{SIZE_MAX};
    pf::syscall_ptr real = nullptr;  // what the row held before the fault
};

inline fault_state g_states[kCalls];

inline fault_state& state_of(file_call call) { return g_states[static_cast<int>(call)]; }

// True when this call is to fail.
inline bool failing(file_call call) {
    fault_state& s = state_of(call);
    int left = s.left.load();
    while (left > 0 && !s.left.compare_exchange_weak(left, left - 1)) {
    }
    if (left != 0) return false;
    ++s.failures;
    return true;
}

template <typename F>
F real(file_call call) {
    return reinterpret_cast<F>(state_of(call).real);
}

inline size_t cut(file_call call, size_t size) { return std::min(size, state_of(call).most.load()); }

#ifdef _WIN32
// The numbers the layer maps to a full disk and to a failure without a closer number.
constexpr DWORD kDiskFull = static_cast<DWORD>(pf::file_error::no_space);
constexpr DWORD kIoError = static_cast<DWORD>(pf::file_error::general_failure);

inline HANDLE WINAPI open_call(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                               DWORD creation, DWORD attributes, HANDLE model) {
    if (failing(file_call::open)) {
        SetLastError(kIoError);
        return INVALID_HANDLE_VALUE;
    }
    return real<decltype(&open_call)>(file_call::open)(name, access, share, security, creation, attributes, model);
}
inline BOOL WINAPI read_call(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got, LPOVERLAPPED overlapped) {
    if (failing(file_call::read)) {
        if (got != nullptr) *got = 0;
        SetLastError(kIoError);
        return FALSE;
    }
    const auto most = static_cast<DWORD>(cut(file_call::read, size));
    return real<decltype(&read_call)>(file_call::read)(file, buffer, most, got, overlapped);
}
inline BOOL WINAPI write_call(HANDLE file, LPCVOID data, DWORD size, LPDWORD put, LPOVERLAPPED overlapped) {
    if (failing(file_call::write)) {
        if (put != nullptr) *put = 0;
        SetLastError(kDiskFull);
        return FALSE;
    }
    const auto most = static_cast<DWORD>(cut(file_call::write, size));
    return real<decltype(&write_call)>(file_call::write)(file, data, most, put, overlapped);
}
inline BOOL WINAPI flush_call(HANDLE file) {
    if (failing(file_call::flush)) {
        SetLastError(kIoError);
        return FALSE;
    }
    return real<decltype(&flush_call)>(file_call::flush)(file);
}
// The handle goes either way, as a failing close leaves it.
inline BOOL WINAPI close_call(HANDLE file) {
    const BOOL closed = real<decltype(&close_call)>(file_call::close)(file);
    if (!failing(file_call::close)) return closed;
    SetLastError(kIoError);
    return FALSE;
}
inline BOOL WINAPI rename_call(LPCWSTR from, LPCWSTR to) {
    if (failing(file_call::rename)) {
        SetLastError(kIoError);
        return FALSE;
    }
    return real<decltype(&rename_call)>(file_call::rename)(from, to);
}
inline BOOL WINAPI remove_call(LPCWSTR name) {
    if (failing(file_call::remove)) {
        SetLastError(kIoError);
        return FALSE;
    }
    return real<decltype(&remove_call)>(file_call::remove)(name);
}
inline DWORD WINAPI size_call(HANDLE file, LPDWORD high) {
    if (failing(file_call::size)) {
        SetLastError(kIoError);
        return INVALID_FILE_SIZE;
    }
    return real<decltype(&size_call)>(file_call::size)(file, high);
}

struct row {
    const char* name;
    pf::syscall_ptr fake;
};
inline const row kRows[kCalls] = {
    {"CreateFileW", reinterpret_cast<pf::syscall_ptr>(&open_call)},
    {"ReadFile", reinterpret_cast<pf::syscall_ptr>(&read_call)},
    {"WriteFile", reinterpret_cast<pf::syscall_ptr>(&write_call)},
    {"FlushFileBuffers", reinterpret_cast<pf::syscall_ptr>(&flush_call)},
    {"CloseHandle", reinterpret_cast<pf::syscall_ptr>(&close_call)},
    {"MoveFileW", reinterpret_cast<pf::syscall_ptr>(&rename_call)},
    {"DeleteFileW", reinterpret_cast<pf::syscall_ptr>(&remove_call)},
    {"GetFileSize", reinterpret_cast<pf::syscall_ptr>(&size_call)},
};
#else
inline int open_call(const char* name, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    if (failing(file_call::open)) {
        errno = EIO;
        return -1;
    }
    return real<decltype(&open_call)>(file_call::open)(name, flags, mode);
}
inline ssize_t read_call(int fd, void* buffer, size_t size) {
    if (failing(file_call::read)) {
        errno = EIO;
        return -1;
    }
    return real<decltype(&read_call)>(file_call::read)(fd, buffer, cut(file_call::read, size));
}
inline ssize_t write_call(int fd, const void* data, size_t size) {
    if (failing(file_call::write)) {
        errno = ENOSPC;
        return -1;
    }
    return real<decltype(&write_call)>(file_call::write)(fd, data, cut(file_call::write, size));
}
inline int flush_call(int fd) {
    if (failing(file_call::flush)) {
        errno = EIO;
        return -1;
    }
    return real<decltype(&flush_call)>(file_call::flush)(fd);
}
// Linux releases the descriptor even when close fails.
inline int close_call(int fd) {
    const int closed = real<decltype(&close_call)>(file_call::close)(fd);
    if (!failing(file_call::close)) return closed;
    errno = EIO;
    return -1;
}
inline int rename_call(int from_dir, const char* from, int to_dir, const char* to, unsigned int flags) {
    if (failing(file_call::rename)) {
        errno = EIO;
        return -1;
    }
    return real<decltype(&rename_call)>(file_call::rename)(from_dir, from, to_dir, to, flags);
}
inline int remove_call(const char* name) {
    if (failing(file_call::remove)) {
        errno = EIO;
        return -1;
    }
    return real<decltype(&remove_call)>(file_call::remove)(name);
}
inline int size_call(int fd, struct stat* info) {
    if (failing(file_call::size)) {
        errno = EIO;
        return -1;
    }
    return real<decltype(&size_call)>(file_call::size)(fd, info);
}

struct row {
    const char* name;
    pf::syscall_ptr fake;
};
inline const row kRows[kCalls] = {
    {"open", reinterpret_cast<pf::syscall_ptr>(&open_call)},
    {"read", reinterpret_cast<pf::syscall_ptr>(&read_call)},
    {"write", reinterpret_cast<pf::syscall_ptr>(&write_call)},
    {"fsync", reinterpret_cast<pf::syscall_ptr>(&flush_call)},
    {"close", reinterpret_cast<pf::syscall_ptr>(&close_call)},
    {"renameat2", reinterpret_cast<pf::syscall_ptr>(&rename_call)},
    {"unlink", reinterpret_cast<pf::syscall_ptr>(&remove_call)},
    {"fstat", reinterpret_cast<pf::syscall_ptr>(&size_call)},
};
#endif

}  // namespace fault_detail

class call_fault {
public:
    call_fault(file_call call, int successes, size_t most_per_call = SIZE_MAX) : call_(call) {
        fault_detail::fault_state& s = fault_detail::state_of(call_);
        s.failures = 0;
        s.most = most_per_call;
        s.left = successes;
        const fault_detail::row& row = fault_detail::kRows[static_cast<int>(call_)];
        s.real = qvsl::platform::syscall_set(row.name, row.fake);
    }
    ~call_fault() {
        fault_detail::fault_state& s = fault_detail::state_of(call_);
        (void)qvsl::platform::syscall_set(fault_detail::kRows[static_cast<int>(call_)].name, s.real);
        s.left = -1;
        s.most = SIZE_MAX;
    }
    call_fault(const call_fault&) = delete;
    call_fault& operator=(const call_fault&) = delete;

    // How many calls it has made fail.
    int failures() const { return fault_detail::state_of(call_).failures; }

private:
    file_call call_;
};

}  // namespace qvsl_test

#endif
