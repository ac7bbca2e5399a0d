// The system calls of the Linux port, one row each (qvsl_platform.h, "System
// calls under test"). A call the port makes is added here as one more row:
// X(row name, the real function).
#ifndef QVSL_SYSCALLS_POSIX_H
#define QVSL_SYSCALLS_POSIX_H

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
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
    X(getrandom, ::getrandom)

namespace qvsl::platform {
QVSL_SYSCALL_TABLE_DECLARE(QVSL_POSIX_SYSCALLS)
}  // namespace qvsl::platform

#endif
