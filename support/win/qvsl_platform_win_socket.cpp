// The platform's sockets on Windows: Windows Sockets 1.1, select for the
// time-outs, gethostbyname and getaddrinfo. Errors are WSAGetLastError's own.

#include "platform/qvsl_platform.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include "qvsl_syscalls_win.h"

#include <cstring>

namespace qvsl::platform {

namespace {

using calls = syscall_table;

// Winsock keeps the last error per thread and a later call may replace it, so this is read
// straight after the call that failed.
socket_error last_error() { return static_cast<socket_error>(WSAGetLastError()); }

SOCKET as_socket(socket_handle socket) { return static_cast<SOCKET>(socket); }

// select wants whole seconds plus the rest in microseconds: 2500 ms becomes 2 s and 500000 us, and
// tv_usec stays below one million.
timeval split(uint32_t timeout_ms) {
    timeval value{};
    value.tv_sec = static_cast<long>(timeout_ms / 1000u);
    value.tv_usec = static_cast<long>((timeout_ms % 1000u) * 1000u);
    return value;
}

// FIONBIO takes nonzero for non-blocking, hence the inverted flag. Every function here that
// switches a socket to non-blocking switches it back before a normal return, because socket_recv
// and the untimed connect rely on blocking mode.
bool set_blocking(SOCKET socket, bool blocking) {
    u_long non_blocking = blocking ? 0 : 1;
    return sys(&calls::ioctlsocket)(socket, FIONBIO, &non_blocking) == 0;
}

}  // namespace

socket_error sockets_startup() {
    WSADATA data;
    // WSAStartup answers its error directly; WSAGetLastError can't be asked until a startup has
    // succeeded. Each successful startup needs its own sockets_cleanup.
    const int result = sys(&calls::WSAStartup)(MAKEWORD(1, 1), &data);
    return static_cast<socket_error>(result);
}

socket_error sockets_cleanup() { return WSACleanup() == 0 ? socket_error::none : last_error(); }

uint32_t ipv4_from_text(const char* text) { return inet_addr(text); }

socket_error host_first_address(const char* host, uint32_t* out_address) {
    const hostent* entry = sys(&calls::gethostbyname)(host);
    if (entry == nullptr) return last_error();
    // The copy below reads exactly four bytes, so the length and the presence of a first address
    // are settled here.
    if (entry->h_length != 4 || entry->h_addr_list[0] == nullptr) return socket_error::family_unsupported;
    uint32_t address;
    // The entry lies in storage that belongs to Winsock and is reused by later lookups on this
    // thread, so the address is copied out, still in network order.
    memcpy(&address, entry->h_addr_list[0], sizeof address);
    *out_address = address;
    return socket_error::none;
}

// Hands each IPv4 address to the visitor in the resolver's order until the visitor answers false.
// Stopping early is no error, and the list is freed either way.
socket_error host_addresses(const char* host, address_visitor each, void* context) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    // Its answer is a Windows Sockets number (EAI_NONAME is WSAHOST_NOT_FOUND).
    const int result = sys(&calls::getaddrinfo)(host, nullptr, &hints, &list);
    if (result != 0) return static_cast<socket_error>(result);
    for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
        // The cast to sockaddr_in is valid only for this family and at least this length; other
        // entries are skipped.
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
        if (!each(context, reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr)) break;
    }
    freeaddrinfo(list);
    return socket_error::none;
}

socket_error socket_open(socket_handle* out_socket) {
    const SOCKET socket = sys(&calls::socket)(AF_INET, SOCK_STREAM, 0);
    if (socket == INVALID_SOCKET) return last_error();
    // Nagle's algorithm with delayed ACKs stalls a request sent in pieces;
    // a refusal only costs speed.
    const BOOL on = TRUE;
    (void)setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
    *out_socket = static_cast<socket_handle>(socket);
    return socket_error::none;
}

// The address comes in network order, the port in host order. Without a limit a plain blocking
// connect does the work; otherwise the connect is started non-blocking and select waits for its
// outcome. A failure leaves the socket open, still the caller's to close.
socket_error socket_connect(socket_handle handle, uint32_t address, uint16_t port, uint32_t timeout_ms) {
    const SOCKET socket = as_socket(handle);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = address;
    if (timeout_ms == kInfinite) {
        if (sys(&calls::connect)(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            return last_error();
        }
        return socket_error::none;
    }
    if (!set_blocking(socket, false)) return last_error();
    socket_error error = socket_error::none;
    if (sys(&calls::connect)(socket, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        error = last_error();
        // would_block only means that the connection is under way. Any other error is final, and
        // an immediate success skips the wait.
        if (error == socket_error::would_block) {
            fd_set writable;
            fd_set failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(socket, &writable);
            // Winsock reports a completed connection in the write set but a failed one in the
            // except set, so both are watched; with the write set alone a refusal would look like
            // a time-out.
            FD_SET(socket, &failed);
            timeval limit = split(timeout_ms);
            const int result = sys(&calls::select)(0, nullptr, &writable, &failed, &limit);
            if (result == SOCKET_ERROR) {
                error = last_error();
            } else if (result == 0) {
                // Only the wait ends here; the connection attempt itself is not cancelled.
                error = socket_error::timed_out;
            } else if (FD_ISSET(socket, &failed)) {
                int pending = 0;
                int size = sizeof pending;
                error = sys(&calls::getsockopt)(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &size) == 0
                            ? static_cast<socket_error>(pending)
                            : last_error();
                // The except set has already told of a failure, so a pending error of 0 must not
                // turn into success.
                if (error == socket_error::none) error = socket_error::other;
            } else {
                error = socket_error::none;
            }
        }
    }
    // The mode is restored on success and failure alike. An earlier connect error is kept in
    // preference to one from this switch.
    if (!set_blocking(socket, true) && error == socket_error::none) error = last_error();
    return error;
}

// A time-out is a success with *out_ready false; on an error *out_ready is left alone. A limit of
// 0 only polls, and kInfinite passes no limit at all.
socket_error socket_wait(socket_handle handle, bool for_write, uint32_t timeout_ms, bool* out_ready) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(as_socket(handle), &set);
    timeval limit = split(timeout_ms);
    const int result = sys(&calls::select)(0, for_write ? nullptr : &set, for_write ? &set : nullptr, nullptr,
                              timeout_ms == kInfinite ? nullptr : &limit);
    if (result == SOCKET_ERROR) return last_error();
    *out_ready = result != 0;
    return socket_error::none;
}

socket_error socket_send(socket_handle handle, const void* data, size_t length, size_t* out_sent) {
    // send counts in an int.
    const int part = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length);
    // Non-blocking for this one call: a blocking send would wait, unbounded,
    // until the whole length is taken.
    if (!set_blocking(as_socket(handle), false)) return last_error();
    // Winsock may take only part of the data, so the caller goes on from *out_sent. When it has no
    // room at all, the call fails with would_block.
    const int sent = sys(&calls::send)(as_socket(handle), static_cast<const char*>(data), part, 0);
    // Saved before the mode is switched back, since that call could replace the thread's last
    // error.
    const socket_error error = sent == SOCKET_ERROR ? last_error() : socket_error::none;
    if (!set_blocking(as_socket(handle), true) && error == socket_error::none) return last_error();
    if (error != socket_error::none) return error;
    *out_sent = static_cast<size_t>(sent);
    return socket_error::none;
}

socket_error socket_recv(socket_handle handle, void* buffer, size_t capacity, size_t* out_received) {
    const int part = capacity > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(capacity);
    // Waits until some data arrives. An answer of 0 for a nonzero capacity means the peer has
    // closed its side, and is reported as success with 0 bytes.
    const int received = sys(&calls::recv)(as_socket(handle), static_cast<char*>(buffer), part, 0);
    if (received == SOCKET_ERROR) return last_error();
    *out_received = static_cast<size_t>(received);
    return socket_error::none;
}

socket_error socket_close(socket_handle handle) {
    return sys(&calls::closesocket)(as_socket(handle)) == 0 ? socket_error::none : last_error();
}

}  // namespace qvsl::platform
