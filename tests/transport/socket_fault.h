// Socket calls of the platform layer made to fail, through the platform's
// system call table:
//
//   qvsl_test::socket_fault reset(qvsl_test::socket_call::send, ECONNRESET);  // WSAECONNRESET on Windows
//
// While a fault lives, its call goes through `successes` more times and then
// fails every time with the given error (an errno value, or a Windows Sockets
// number on Windows; for getaddrinfo on POSIX an EAI_ value), until the fault
// ends and the real call is back. One fault per call at a time.
#ifndef QVSL_TEST_SOCKET_FAULT_H
#define QVSL_TEST_SOCKET_FAULT_H

#include <atomic>
#include <type_traits>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <cerrno>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "platform/qvsl_platform.h"

namespace qvsl_test {

// Swaps rows of the platform layer's call table for fakes that let a set number of calls pass and
// then report an error. Constructing a socket_fault arms the call's slot in g_states and installs
// the fake; each call then asks failing() and either gives the failure or is forwarded to the
// saved real call, and the destructor puts the row back. The state is global because the fakes are
// plain functions with the system call's own signature and cannot carry an object. The
// enumerators' values index g_states and kRowNames, so their order must match the row names on
// both platforms.
enum class socket_call { open, connect, wait, send, recv, close, resolve };

namespace socket_fault_detail {

namespace pf = qvsl::platform;

// Must equal the number of socket_call enumerators: it sizes g_states, and a row name left out of
// the lists below would silently become a null pointer.
constexpr int kCalls = 7;

// The counters are atomic so that calls from several threads can use up the passes together while
// the test reads the failures.
struct fault_state {
    std::atomic<int> left{-1};  // passes before the failures; -1: no fault
    std::atomic<int> error{0};
    std::atomic<int> failures{0};
    pf::syscall_ptr real = nullptr;
};

// Inline, so that all sources of one program that include this header share a single array.
inline fault_state g_states[kCalls];

inline fault_state& state_of(socket_call call) { return g_states[static_cast<int>(call)]; }

// True (and the error set) when this call is to fail.
inline bool failing(socket_call call) {
    fault_state& s = state_of(call);
    // Takes one pass per call even when threads race: a failed exchange reloads `left` and tries
    // again. With 2 passes the first call finds 2, the second finds 1 and the third finds 0 and
    // fails. Neither 0 nor -1 is ever decremented, so failures go on and an unarmed slot stays
    // unarmed.
    int left = s.left.load();
    while (left > 0 && !s.left.compare_exchange_weak(left, left - 1)) {
    }
    // After a successful exchange `left` still holds the value from before the decrement, so the
    // last permitted call sees 1 here and passes.
    if (left != 0) return false;
    ++s.failures;
#ifdef _WIN32
    WSASetLastError(s.error);
#else
    errno = s.error;
#endif
    return true;
}

// The table holds pointers of one generic type. Casting back to the fake's own type gives the
// right signature and calling convention only as long as each fake is declared exactly like the
// call it replaces.
template <typename F>
F real(socket_call call) {
    return reinterpret_cast<F>(state_of(call).real);
}

#ifdef _WIN32
inline SOCKET WSAAPI open_call(int family, int type, int protocol) {
    if (failing(socket_call::open)) return INVALID_SOCKET;
    return real<decltype(&open_call)>(socket_call::open)(family, type, protocol);
}
inline int WSAAPI connect_call(SOCKET s, const sockaddr* address, int size) {
    if (failing(socket_call::connect)) return SOCKET_ERROR;
    return real<decltype(&connect_call)>(socket_call::connect)(s, address, size);
}
inline int WSAAPI wait_call(int n, fd_set* r, fd_set* w, fd_set* e, const PTIMEVAL limit) {
    if (failing(socket_call::wait)) return SOCKET_ERROR;
    return real<decltype(&wait_call)>(socket_call::wait)(n, r, w, e, limit);
}
inline int WSAAPI send_call(SOCKET s, const char* data, int size, int flags) {
    if (failing(socket_call::send)) return SOCKET_ERROR;
    return real<decltype(&send_call)>(socket_call::send)(s, data, size, flags);
}
inline int WSAAPI recv_call(SOCKET s, char* buffer, int size, int flags) {
    if (failing(socket_call::recv)) return SOCKET_ERROR;
    return real<decltype(&recv_call)>(socket_call::recv)(s, buffer, size, flags);
}
// The socket goes either way, as a failing close leaves it.
inline int WSAAPI close_call(SOCKET s) {
    // The real close runs first, so the error it may leave cannot replace the one that failing()
    // sets afterwards.
    const int closed = real<decltype(&close_call)>(socket_call::close)(s);
    return failing(socket_call::close) ? SOCKET_ERROR : closed;
}
inline INT WSAAPI resolve_call(PCSTR host, PCSTR service, const ADDRINFOA* hints, PADDRINFOA* out) {
    if (failing(socket_call::resolve)) return state_of(socket_call::resolve).error;
    return real<decltype(&resolve_call)>(socket_call::resolve)(host, service, hints, out);
}
// A signature that differs would still compile through the casts and then be called wrongly, so
// these two are checked here.
static_assert(std::is_same_v<decltype(&send_call), decltype(&::send)>);
static_assert(std::is_same_v<decltype(&resolve_call), decltype(&::getaddrinfo)>);

// Keys of the platform's call table, in the order of socket_call. The wait row is select here and
// poll in the POSIX list, hence the two shapes of wait_call.
inline constexpr const char* kRowNames[kCalls] = {"socket", "connect", "select", "send",
                                                   "recv",   "closesocket", "getaddrinfo"};
#else
inline int open_call(int family, int type, int protocol) {
    if (failing(socket_call::open)) return -1;
    return real<decltype(&open_call)>(socket_call::open)(family, type, protocol);
}
inline int connect_call(int s, const sockaddr* address, socklen_t size) {
    if (failing(socket_call::connect)) return -1;
    return real<decltype(&connect_call)>(socket_call::connect)(s, address, size);
}
inline int wait_call(pollfd* entries, nfds_t n, int timeout_ms) {
    if (failing(socket_call::wait)) return -1;
    return real<decltype(&wait_call)>(socket_call::wait)(entries, n, timeout_ms);
}
inline ssize_t send_call(int s, const void* data, size_t size, int flags) {
    if (failing(socket_call::send)) return -1;
    return real<decltype(&send_call)>(socket_call::send)(s, data, size, flags);
}
inline ssize_t recv_call(int s, void* buffer, size_t size, int flags) {
    if (failing(socket_call::recv)) return -1;
    return real<decltype(&recv_call)>(socket_call::recv)(s, buffer, size, flags);
}
// Linux releases the descriptor even when close fails.
inline int close_call(int fd) {
    const int closed = real<decltype(&close_call)>(socket_call::close)(fd);
    return failing(socket_call::close) ? -1 : closed;
}
inline int resolve_call(const char* host, const char* service, const addrinfo* hints, addrinfo** out) {
    // getaddrinfo reports its error as the return value and not through errno, so the stored
    // number is returned directly.
    if (failing(socket_call::resolve)) return state_of(socket_call::resolve).error;
    return real<decltype(&resolve_call)>(socket_call::resolve)(host, service, hints, out);
}

inline constexpr const char* kRowNames[kCalls] = {"socket", "connect", "poll", "send", "recv", "close",
                                                   "getaddrinfo"};
#endif

// The switch has no default, so a compiler can warn about an enumerator that was added without a
// fake; the null after it is reached only by a value outside the enum.
inline pf::syscall_ptr fake_of(socket_call call) {
    switch (call) {
        case socket_call::open: return reinterpret_cast<pf::syscall_ptr>(&open_call);
        case socket_call::connect: return reinterpret_cast<pf::syscall_ptr>(&connect_call);
        case socket_call::wait: return reinterpret_cast<pf::syscall_ptr>(&wait_call);
        case socket_call::send: return reinterpret_cast<pf::syscall_ptr>(&send_call);
        case socket_call::recv: return reinterpret_cast<pf::syscall_ptr>(&recv_call);
        case socket_call::close: return reinterpret_cast<pf::syscall_ptr>(&close_call);
        case socket_call::resolve: return reinterpret_cast<pf::syscall_ptr>(&resolve_call);
    }
    return nullptr;
}

}  // namespace socket_fault_detail

class socket_fault {
public:
    // The count and the error are stored before the fake goes in, so the first call through it
    // already finds them. With `successes` at 1, one call goes through and the second fails.
    socket_fault(socket_call call, int error, int successes = 0) : call_(call) {
        auto& s = socket_fault_detail::state_of(call_);
        s.failures = 0;
        s.error = error;
        s.left = successes;
        // The call that was in the row is kept for forwarding and for the destructor. A second
        // fault on the same call would get the first one's fake here, and that fake would then
        // forward to itself without end.
        s.real = qvsl::platform::syscall_set(socket_fault_detail::kRowNames[static_cast<int>(call_)],
                                             socket_fault_detail::fake_of(call_));
    }
    ~socket_fault() {
        auto& s = socket_fault_detail::state_of(call_);
        (void)qvsl::platform::syscall_set(socket_fault_detail::kRowNames[static_cast<int>(call_)], s.real);
        // Disarmed after the row is restored. `real` stays set, so a call that is already inside
        // the fake can still be forwarded.
        s.left = -1;
    }
    // A copy's destructor would restore the row and disarm the slot while the first fault is still
    // in use.
    socket_fault(const socket_fault&) = delete;
    socket_fault& operator=(const socket_fault&) = delete;

    // Counts the failed calls since the constructor zeroed it, not the ones that passed.
    int failures() const { return socket_fault_detail::state_of(call_).failures; }

private:
    socket_call call_;
};

}  // namespace qvsl_test

#endif
