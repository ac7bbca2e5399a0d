// The system calls of the Linux port, one row each (qvsl_platform.h, "System
// calls under test"). A call the port makes is added here as one more row:
// X(row name, the real function).
#ifndef QVSL_SYSCALLS_POSIX_H
#define QVSL_SYSCALLS_POSIX_H

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/qvsl_syscall_table.h"

#define QVSL_POSIX_SYSCALLS(X)    \
    X(open, ::open)               \
    X(close, ::close)             \
    X(read, ::read)               \
    X(write, ::write)             \
    X(fstat, ::fstat)             \
    X(ftruncate, ::ftruncate)     \
    X(fsync, ::fsync)             \
    X(flock, ::flock)             \
    X(unlink, ::unlink)           \
    X(renameat2, ::renameat2)     \
    X(link, ::link)               \
    X(rename, ::rename)           \
    X(stat, ::stat)               \
    X(lstat, ::lstat)             \
    X(setpriority, ::setpriority) \
    X(getrandom, ::getrandom)     \
    QVSL_POSIX_SOCKET_SYSCALLS(X)

// The sockets' calls (qvsl_platform_posix_socket.cpp); a socket is closed
// through "close" like a file.
#define QVSL_POSIX_SOCKET_SYSCALLS(X) \
    X(socket, ::socket)               \
    X(connect, ::connect)             \
    X(poll, ::poll)                   \
    X(send, ::send)                   \
    X(recv, ::recv)                   \
    X(getsockopt, ::getsockopt)       \
    X(fcntl, ::fcntl)                 \
    X(getaddrinfo, ::getaddrinfo)

namespace qvsl::platform {
QVSL_SYSCALL_TABLE_DECLARE(QVSL_POSIX_SYSCALLS)
}  // namespace qvsl::platform

#endif
