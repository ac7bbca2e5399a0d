// The platform's sockets on Linux: BSD sockets, poll for the time-outs (select
// cannot hold a descriptor above FD_SETSIZE) and getaddrinfo, with errno
// values told as the Windows Sockets numbers they stand for.

#include "platform/qvsl_platform.h"
#include "qvsl_syscalls_posix.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace qvsl::platform {

namespace {

using calls = syscall_table;

// Several errno values can share one answer, and a value without a row becomes "other", so the
// original number is lost here. EINTR has a row, though the send, receive and poll loops below
// retry it themselves.
socket_error from_errno(int error) {
    switch (error) {
        case 0: return socket_error::none;
        case EINTR: return socket_error::interrupted;
        case EACCES:
        case EPERM: return socket_error::access_denied;
        case EFAULT: return socket_error::fault;
        case EINVAL: return socket_error::invalid;
        case EMFILE:
        case ENFILE: return socket_error::too_many_open;
#if EWOULDBLOCK != EAGAIN
        // Where both names stand for one number, a second label for it would be a duplicate case
        // and fail to compile.
        case EWOULDBLOCK:
#endif
        case EAGAIN: return socket_error::would_block;
        case EINPROGRESS: return socket_error::in_progress;
        case EALREADY: return socket_error::already;
        case EBADF:
        case ENOTSOCK: return socket_error::not_socket;
        case EMSGSIZE: return socket_error::message_size;
        case EPROTOTYPE: return socket_error::protocol_type;
        case EPROTONOSUPPORT: return socket_error::protocol_unsupported;
        case ESOCKTNOSUPPORT: return socket_error::socket_type_unsupported;
        case EOPNOTSUPP: return socket_error::operation_unsupported;
        case EAFNOSUPPORT: return socket_error::family_unsupported;
        case EADDRINUSE: return socket_error::address_in_use;
        case EADDRNOTAVAIL: return socket_error::address_not_available;
        case ENETDOWN: return socket_error::network_down;
        case ENETUNREACH: return socket_error::network_unreachable;
        case ENETRESET: return socket_error::network_reset;
        case ECONNABORTED: return socket_error::connection_aborted;
        // Windows reports a send to a peer that has gone as a reset.
        case EPIPE:
        case ECONNRESET: return socket_error::connection_reset;
        case ENOBUFS:
        case ENOMEM: return socket_error::no_buffers;
        case EISCONN: return socket_error::is_connected;
        case ENOTCONN: return socket_error::not_connected;
        case ESHUTDOWN: return socket_error::shut_down;
        case ETIMEDOUT: return socket_error::timed_out;
        case ECONNREFUSED: return socket_error::connection_refused;
        case EHOSTDOWN:
        case EHOSTUNREACH: return socket_error::host_unreachable;
        default: return socket_error::other;
    }
}

// Call it directly after the failed call: another library call in between may overwrite errno.
socket_error last_error() { return from_errno(errno); }

// getaddrinfo answers with its own EAI_ numbers and leaves errno alone, except for EAI_SYSTEM,
// where errno holds the cause. So this too must run before anything else touches errno.
socket_error from_gai(int result) {
    switch (result) {
        case 0: return socket_error::none;
        case EAI_NONAME: return socket_error::host_not_found;
        case EAI_AGAIN: return socket_error::try_again;
        case EAI_FAIL: return socket_error::no_recovery;
#ifdef EAI_NODATA
        case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
        case EAI_ADDRFAMILY:
#endif
            return socket_error::no_data;
        case EAI_MEMORY: return socket_error::no_buffers;
        case EAI_FAMILY: return socket_error::family_unsupported;
        case EAI_SOCKTYPE: return socket_error::socket_type_unsupported;
        case EAI_SYSTEM: return last_error();
        default: return socket_error::no_recovery;
    }
}

// The monotonic clock does not jump when the time of day is set, so a deadline built on it stays
// right. 5 s and 250000000 ns give 5250.
int64_t now_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// poll with a time-out that a signal does not restart from its beginning.
// *out_events is what happened (0 when the time ran out).
socket_error poll_one(int fd, short events, uint32_t timeout_ms, short* out_events) {
    // The end is fixed once, before the first wait. For kInfinite the 0 is only a filler that is
    // not read.
    const int64_t deadline = timeout_ms == kInfinite ? 0 : now_ms() + timeout_ms;
    for (;;) {
        // A negative time-out makes poll wait without limit.
        int wait = -1;
        if (timeout_ms != kInfinite) {
            // Worked out anew in each round: a 500 ms wait that a signal breaks after 200 ms goes
            // on for about 300 ms, not another 500.
            const int64_t left = deadline - now_ms();
            // A deadline already passed must become 0, and a long wait is cut to the largest int,
            // because a negative number would make poll wait for ever.
            wait = left <= 0 ? 0 : (left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left));
        }
        pollfd entry{fd, events, 0};
        const int result = sys(&calls::poll)(&entry, 1, wait);
        // revents can also hold POLLERR, POLLHUP or POLLNVAL, which poll reports without being
        // asked.
        if (result > 0) {
            *out_events = entry.revents;
            return socket_error::none;
        }
        if (result == 0) {
            *out_events = 0;
            return socket_error::none;
        }
        if (errno != EINTR) return last_error();
    }
}

// Changes O_NONBLOCK alone: the current flags are read first so that the others survive, and the
// second call is skipped when nothing would change. After false, errno tells the reason.
bool set_blocking(int fd, bool blocking) {
    const int flags = sys(&calls::fcntl)(fd, F_GETFL);
    if (flags < 0) return false;
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return wanted == flags || sys(&calls::fcntl)(fd, F_SETFL, wanted) == 0;
}

// Owns the result of getaddrinfo, so each return path of the callers frees it. Hand it on by
// pointer, as lookup takes it: a copy would free the same list twice.
struct addrinfo_list {
    addrinfo* head = nullptr;
    ~addrinfo_list() {
        if (head != nullptr) freeaddrinfo(head);
    }
};

socket_error lookup(const char* host, addrinfo_list* out) {
    addrinfo hints{};
    // IPv4 only, since the callers answer addresses as 32 bits.
    hints.ai_family = AF_INET;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    return from_gai(sys(&calls::getaddrinfo)(host, nullptr, &hints, &out->head));
}

// The caller must have checked family and length before this cast. The answer is in network byte
// order.
uint32_t address_of(const addrinfo* entry) {
    return reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
}

}  // namespace

socket_error sockets_startup() { return socket_error::none; }
socket_error sockets_cleanup() { return socket_error::none; }

uint32_t ipv4_from_text(const char* text) { return inet_addr(text); }

socket_error host_first_address(const char* host, uint32_t* out_address) {
    addrinfo_list list;
    const socket_error error = lookup(host, &list);
    if (error != socket_error::none) return error;
    for (const addrinfo* entry = list.head; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
        *out_address = address_of(entry);
        return socket_error::none;
    }
    // The name was resolved, but no entry held a usable IPv4 address; *out_address is left
    // unwritten.
    return socket_error::family_unsupported;
}

// Calls the visitor in the order of the list until it answers false. Stopping early is a success,
// and so is a list in which no entry fits.
socket_error host_addresses(const char* host, address_visitor each, void* context) {
    addrinfo_list list;
    const socket_error error = lookup(host, &list);
    if (error != socket_error::none) return error;
    for (const addrinfo* entry = list.head; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
        if (!each(context, address_of(entry))) break;
    }
    return socket_error::none;
}

socket_error socket_open(socket_handle* out_socket) {
    // Setting close-on-exec in the same call leaves no moment in which another thread's fork and
    // exec could inherit the descriptor.
    const int fd = sys(&calls::socket)(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return last_error();
    // Nagle's algorithm with delayed ACKs stalls a request sent in pieces;
    // a refusal only costs speed.
    const int on = 1;
    (void)setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    *out_socket = fd;
    return socket_error::none;
}

// Connects in non-blocking mode so that poll can bound the wait, then makes the socket blocking
// again. The address is in network byte order, the port in host order. After a failure or time-out
// the descriptor stays open for the caller to close.
socket_error socket_connect(socket_handle socket, uint32_t address, uint16_t port, uint32_t timeout_ms) {
    const int fd = static_cast<int>(socket);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    if (!set_blocking(fd, false)) return last_error();
    socket_error error = socket_error::none;
    if (sys(&calls::connect)(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        // An interrupted connect carries on in the background, so it is waited for like one in
        // progress instead of being called again.
        if (errno == EINPROGRESS || errno == EINTR) {
            short events = 0;
            error = poll_one(fd, POLLOUT, timeout_ms, &events);
            // poll_one tells an expired time as success with no events.
            if (error == socket_error::none && events == 0) error = socket_error::timed_out;
            if (error == socket_error::none) {
                // Becoming writable says only that the attempt has ended. SO_ERROR holds how: 0
                // for connected, or an errno value such as ECONNREFUSED.
                int pending = 0;
                socklen_t size = sizeof pending;
                if (sys(&calls::getsockopt)(fd, SOL_SOCKET, SO_ERROR, &pending, &size) != 0) pending = errno;
                error = from_errno(pending);
            }
        } else {
            error = last_error();
        }
    }
    // Runs on the failed paths too. An earlier error is kept, because it tells the caller more
    // than a failed mode change.
    if (!set_blocking(fd, true) && error == socket_error::none) error = last_error();
    return error;
}

// When the time runs out this succeeds with *out_ready false; on an error *out_ready is not
// written.
socket_error socket_wait(socket_handle socket, bool for_write, uint32_t timeout_ms, bool* out_ready) {
    short events = 0;
    const socket_error error = poll_one(static_cast<int>(socket), for_write ? POLLOUT : POLLIN, timeout_ms, &events);
    if (error != socket_error::none) return error;
    // poll itself succeeds on a descriptor that is not open and says so only in the events.
    if (events & POLLNVAL) return socket_error::not_socket;
    // An error or hang-up is "ready" as select sees it: the next call tells.
    *out_ready = events != 0;
    return socket_error::none;
}

// May take fewer bytes than given, so the caller must send the rest from *out_sent on. A full send
// buffer answers would_block, after which socket_wait can be used. MSG_NOSIGNAL turns the SIGPIPE
// of a vanished peer into EPIPE.
socket_error socket_send(socket_handle socket, const void* data, size_t length, size_t* out_sent) {
    for (;;) {
        // Never blocks: a blocking send would wait, unbounded, until the
        // whole length is taken.
        const ssize_t sent = sys(&calls::send)(static_cast<int>(socket), data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            *out_sent = static_cast<size_t>(sent);
            return socket_error::none;
        }
        if (errno != EINTR) return last_error();
    }
}

// On a blocking socket this waits without limit for data; call socket_wait first to bound it.
// Success with 0 bytes, for a capacity above 0, means that the peer has ended its sending side.
socket_error socket_recv(socket_handle socket, void* buffer, size_t capacity, size_t* out_received) {
    for (;;) {
        const ssize_t received = sys(&calls::recv)(static_cast<int>(socket), buffer, capacity, 0);
        if (received >= 0) {
            *out_received = static_cast<size_t>(received);
            return socket_error::none;
        }
        if (errno != EINTR) return last_error();
    }
}

socket_error socket_close(socket_handle socket) {
    // Linux frees the descriptor even when close is interrupted: never retry.
    if (sys(&calls::close)(static_cast<int>(socket)) != 0 && errno != EINTR) return last_error();
    return socket_error::none;
}

}  // namespace qvsl::platform
