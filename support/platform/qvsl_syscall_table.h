// How a port builds its table of system calls (qvsl_platform.h, "System
// calls under test"). The port lists its calls once, a row a line, in a macro
// QVSL_PORT_SYSCALLS(X) whose lines read X(open, ::open) X(write, ::write).
//
// Then, in its namespace, QVSL_SYSCALL_TABLE_DECLARE(QVSL_PORT_SYSCALLS) gives
// the struct `syscall_table` of typed rows, the table the port calls through
// `g_syscalls` and `sys(&syscall_table::write)` to read a row; one source file
// of the port adds QVSL_SYSCALL_TABLE_DEFINE(QVSL_PORT_SYSCALLS), which
// defines the table, a second one that keeps the real calls, and the
// functions that replace rows by name.
#ifndef QVSL_SYSCALL_TABLE_H
#define QVSL_SYSCALL_TABLE_H

#include <cstring>
#include <span>

#include "qvsl_platform.h"

namespace qvsl::platform::syscall_rows {

struct named_row {
    const char* name;
    syscall_ptr (*exchange)(syscall_ptr replacement);  // nullptr: the real call
    syscall_ptr (*current)();
};

// The casts only run when a row is read or replaced by name: the rows
// themselves keep their own types.
// (A row's type carries the call's attributes, which a template argument
// would drop: it is only ever deduced with auto.)
template <typename Table, Table& Live, Table& Real, auto Row>
syscall_ptr exchange(syscall_ptr replacement) {
    auto next = Real.*Row;
    if (replacement != nullptr) next = reinterpret_cast<decltype(next)>(replacement);
    return reinterpret_cast<syscall_ptr>(__atomic_exchange_n(&(Live.*Row), next, __ATOMIC_RELAXED));
}

template <typename Table, Table& Live, auto Row>
syscall_ptr current() {
    return reinterpret_cast<syscall_ptr>(__atomic_load_n(&(Live.*Row), __ATOMIC_RELAXED));
}

inline const named_row* find(std::span<const named_row> rows, const char* name) {
    if (name == nullptr) return nullptr;
    for (const named_row& row : rows)
        if (std::strcmp(row.name, name) == 0) return &row;
    return nullptr;
}

}  // namespace qvsl::platform::syscall_rows

#define QVSL_SYSCALL_FIELD_(name, real) decltype(&real) name;
#define QVSL_SYSCALL_REAL_(name, real) real,
#define QVSL_SYSCALL_ROW_(name, real)                                                                 \
    {#name, ::qvsl::platform::syscall_rows::exchange<syscall_table, g_syscalls, g_real_syscalls,      \
                                                     &syscall_table::name>,                           \
     ::qvsl::platform::syscall_rows::current<syscall_table, g_syscalls, &syscall_table::name>},

#define QVSL_SYSCALL_TABLE_DECLARE(LIST)                                              \
    struct syscall_table {                                                            \
        LIST(QVSL_SYSCALL_FIELD_)                                                     \
    };                                                                                \
    extern constinit syscall_table g_syscalls;                                        \
    /* The function a row holds now: sys(&syscall_table::write)(fd, data, size). */   \
    template <typename F>                                                             \
    inline F sys(F syscall_table::*row) {                                             \
        return __atomic_load_n(&(g_syscalls.*row), __ATOMIC_RELAXED);                 \
    }

#define QVSL_SYSCALL_TABLE_DEFINE(LIST)                                                          \
    constinit syscall_table g_syscalls{LIST(QVSL_SYSCALL_REAL_)};                                \
    namespace {                                                                                  \
    /* The real calls that a reset puts back; never written. */                                  \
    constinit syscall_table g_real_syscalls{LIST(QVSL_SYSCALL_REAL_)};                           \
    constexpr ::qvsl::platform::syscall_rows::named_row kSyscallRows[] = {LIST(QVSL_SYSCALL_ROW_)}; \
    }                                                                                            \
    syscall_ptr syscall_set(const char* name, syscall_ptr replacement) {                         \
        const auto* row = ::qvsl::platform::syscall_rows::find(kSyscallRows, name);              \
        return row != nullptr ? row->exchange(replacement) : nullptr;                            \
    }                                                                                            \
    syscall_ptr syscall_get(const char* name) {                                                  \
        const auto* row = ::qvsl::platform::syscall_rows::find(kSyscallRows, name);              \
        return row != nullptr ? row->current() : nullptr;                                        \
    }                                                                                            \
    void syscall_reset_all() {                                                                   \
        for (const auto& row : kSyscallRows) row.exchange(nullptr);                              \
    }

#endif
