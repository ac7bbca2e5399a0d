// The system calls of the Windows port, one row each (qvsl_platform.h,
// "System calls under test"). A call the port makes is added here as one more
// row: X(row name, the real function).
#ifndef QVSL_SYSCALLS_WIN_H
#define QVSL_SYSCALLS_WIN_H

// Windows Sockets 2 comes before windows.h, which would bring the old one.
#include <winsock2.h>
#include <ws2tcpip.h>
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
    X(SetThreadPriority, ::SetThreadPriority)   \
    QVSL_WIN_SOCKET_SYSCALLS(X)

// The sockets' calls (qvsl_platform_win_socket.cpp).
#define QVSL_WIN_SOCKET_SYSCALLS(X)   \
    X(WSAStartup, ::WSAStartup)       \
    X(socket, ::socket)               \
    X(connect, ::connect)             \
    X(select, ::select)               \
    X(send, ::send)                   \
    X(recv, ::recv)                   \
    X(closesocket, ::closesocket)     \
    X(ioctlsocket, ::ioctlsocket)     \
    X(getsockopt, ::getsockopt)       \
    X(gethostbyname, ::gethostbyname) \
    X(getaddrinfo, ::getaddrinfo)

namespace qvsl::platform {
QVSL_SYSCALL_TABLE_DECLARE(QVSL_WIN_SYSCALLS)
}  // namespace qvsl::platform

#endif
