// The system calls of the Windows port, one row each (qvsl_platform.h,
// "System calls under test"). A call the port makes is added here as one more
// row: X(row name, the real function).
#ifndef QVSL_SYSCALLS_WIN_H
#define QVSL_SYSCALLS_WIN_H

#include <windows.h>

#include "platform/qvsl_syscall_table.h"

// CloseHandle is the files' close; the port closes its other handles directly.
#define QVSL_WIN_SYSCALLS(X)                    \
    X(CreateFileW, ::CreateFileW)               \
    X(CloseHandle, ::CloseHandle)               \
    X(ReadFile, ::ReadFile)                     \
    X(WriteFile, ::WriteFile)                   \
    X(GetFileSize, ::GetFileSize)               \
    X(GetFileType, ::GetFileType)               \
    X(FlushFileBuffers, ::FlushFileBuffers)     \
    X(DeleteFileW, ::DeleteFileW)               \
    X(MoveFileW, ::MoveFileW)                   \
    X(GetFileAttributesW, ::GetFileAttributesW) \
    X(SetThreadPriority, ::SetThreadPriority)

namespace qvsl::platform {
QVSL_SYSCALL_TABLE_DECLARE(QVSL_WIN_SYSCALLS)
}  // namespace qvsl::platform

#endif
