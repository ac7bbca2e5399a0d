// A recording HTTP peer on 127.0.0.1 for the transport tests: it listens on
// an ephemeral port, records the exact bytes each connection sends, and plays
// one scripted answer per accepted connection (exact bytes, writes split at
// chosen offsets, delays, silence, a close or a reset). Its own code only: it
// never parses with the library's.
#ifndef QVSL_TEST_LOOPBACK_SERVER_H
#define QVSL_TEST_LOOPBACK_SERVER_H

#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace qvsl_test {

#ifdef _WIN32
using native_socket = SOCKET;
constexpr native_socket kNoSocket = INVALID_SOCKET;
inline void close_native(native_socket s) { closesocket(s); }
#else
using native_socket = int;
constexpr native_socket kNoSocket = -1;
inline void close_native(native_socket s) { ::close(s); }
#endif

// One step of a connection's script.
struct step {
    enum kind_t {
        read_request,  // read one request: its head and a Content-Length or chunked body
        send,          // write `data` (split into writes at `splits`, `ms` apart)
        pause,         // wait `ms`
        hold,          // silence: read and record until the client closes (at most `ms`)
        close,         // close now (the script's end closes too)
        reset,         // abort the connection with a reset
    } kind;
    std::string data;
    std::vector<size_t> splits;
    int ms = 0;
};

inline step expect_request() { return {step::read_request, {}, {}, 0}; }
inline step reply(std::string data, std::vector<size_t> splits = {}, int ms = 20) {
    return {step::send, std::move(data), std::move(splits), ms};
}
inline step wait_ms(int ms) { return {step::pause, {}, {}, ms}; }
inline step silence(int ms = 10000) { return {step::hold, {}, {}, ms}; }
inline step close_now() { return {step::close, {}, {}, 0}; }
inline step reset_now() { return {step::reset, {}, {}, 0}; }

using script = std::vector<step>;

class loopback_server {
public:
    // One script per connection, in the order the connections are accepted;
    // a connection beyond the scripts is closed at once.
    explicit loopback_server(std::vector<script> scripts) : scripts_(std::move(scripts)) {
#ifdef _WIN32
        WSADATA data;
        if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("loopback server: WSAStartup failed");
#endif
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (listener_ == kNoSocket) fail("socket");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) fail("bind");
        if (::listen(listener_, 16) != 0) fail("listen");
        socklen_t size = sizeof address;
        if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) fail("getsockname");
        port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }

    ~loopback_server() { stop(); }

    loopback_server(const loopback_server&) = delete;
    loopback_server& operator=(const loopback_server&) = delete;

    uint16_t port() const { return port_; }
    std::string url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Stops accepting and waits for every connection's script to end.
    void stop() {
        if (stopped_.exchange(true)) return;
        if (acceptor_.joinable()) acceptor_.join();
        close_native(listener_);
        std::vector<std::thread> workers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            workers.swap(workers_);
        }
        for (auto& t : workers) t.join();
#ifdef _WIN32
        WSACleanup();
#endif
    }

    // The bytes connection n (0-based) has sent so far.
    std::string received(size_t n) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return n < received_.size() ? received_[n] : std::string();
    }
    size_t connections() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_.size();
    }
    // Waits until connection n has ended its script (or `ms` passed).
    bool wait_done(size_t n, int ms = 10000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return done_cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return n < done_.size() && done_[n]; });
    }

private:
    [[noreturn]] void fail(const char* what) {
        if (listener_ != kNoSocket) close_native(listener_);
        throw std::runtime_error(std::string("loopback server cannot start: ") + what + " failed");
    }

    void accept_loop() {
        // Closing a listener does not wake a blocked accept everywhere: look
        // for a connection, or for the stop, every 20 ms.
        while (!stopped_) {
#ifdef _WIN32
            fd_set set;
            FD_ZERO(&set);
            FD_SET(listener_, &set);
            timeval limit{0, 20000};
            if (::select(0, &set, nullptr, nullptr, &limit) <= 0) continue;
#else
            pollfd entry{listener_, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0) continue;
#endif
            native_socket client = ::accept(listener_, nullptr, nullptr);
            if (client == kNoSocket) continue;
            int on = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
            std::lock_guard<std::mutex> lock(mutex_);
            const size_t index = received_.size();
            received_.emplace_back();
            done_.push_back(false);
            script s = index < scripts_.size() ? scripts_[index] : script{};
            workers_.emplace_back([this, client, index, s = std::move(s)] { run(client, index, s); });
        }
    }

    void record(size_t index, const char* data, size_t n) {
        std::lock_guard<std::mutex> lock(mutex_);
        received_[index].append(data, n);
    }

    // Reads at most `n` bytes; 0 at the end or on failure.
    size_t read_some(native_socket s, size_t index, char* buffer, size_t n, int timeout_ms) {
#ifdef _WIN32
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
        if (::select(0, &set, nullptr, nullptr, &limit) <= 0) return 0;
        const int got = ::recv(s, buffer, static_cast<int>(n), 0);
#else
        pollfd entry{s, POLLIN, 0};
        if (::poll(&entry, 1, timeout_ms) <= 0) return 0;
        const ssize_t got = ::recv(s, buffer, n, 0);
#endif
        if (got <= 0) return 0;
        record(index, buffer, static_cast<size_t>(got));
        return static_cast<size_t>(got);
    }

    // Reads one request into `pending` and consumes it.
    bool read_one_request(native_socket s, size_t index, std::string& pending) {
        char buffer[65536];
        size_t head_end;
        while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
            const size_t got = read_some(s, index, buffer, sizeof buffer, 10000);
            if (got == 0) return false;
            pending.append(buffer, got);
        }
        const std::string head = pending.substr(0, head_end + 4);
        size_t body = 0;
        std::string lower = head;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t at = lower.find("\r\ncontent-length:");
        if (at != std::string::npos) body = std::stoul(head.substr(at + 17));
        while (pending.size() < head.size() + body) {
            const size_t got = read_some(s, index, buffer, sizeof buffer, 10000);
            if (got == 0) return false;
            pending.append(buffer, got);
        }
        pending.erase(0, head.size() + body);
        return true;
    }

    void write_all(native_socket s, const char* data, size_t n) {
        while (n > 0) {
#ifdef _WIN32
            const int sent = ::send(s, data, static_cast<int>(n), 0);
#else
            const ssize_t sent = ::send(s, data, n, MSG_NOSIGNAL);
#endif
            if (sent <= 0) return;
            data += sent;
            n -= static_cast<size_t>(sent);
        }
    }

    void run(native_socket s, size_t index, const script& steps) {
        std::string pending;
        bool open = true;
        for (const step& st : steps) {
            if (!open) break;
            switch (st.kind) {
                case step::read_request:
                    if (!read_one_request(s, index, pending)) open = false;
                    break;
                case step::send: {
                    size_t from = 0;
                    for (size_t cut : st.splits) {
                        if (cut <= from || cut > st.data.size()) continue;
                        write_all(s, st.data.data() + from, cut - from);
                        from = cut;
                        std::this_thread::sleep_for(std::chrono::milliseconds(st.ms));
                    }
                    write_all(s, st.data.data() + from, st.data.size() - from);
                    break;
                }
                case step::pause:
                    std::this_thread::sleep_for(std::chrono::milliseconds(st.ms));
                    break;
                case step::hold: {
                    char buffer[4096];
                    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(st.ms);
                    while (std::chrono::steady_clock::now() < until) {
                        if (read_some(s, index, buffer, sizeof buffer, 50) == 0 && peer_closed(s)) break;
                    }
                    open = false;
                    break;
                }
                case step::close:
                    open = false;
                    break;
                case step::reset: {
                    linger hard{1, 0};
                    ::setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
                    open = false;
                    break;
                }
            }
        }
        close_native(s);
        std::lock_guard<std::mutex> lock(mutex_);
        done_[index] = true;
        done_cv_.notify_all();
    }

    // True when the client has closed its end (a read finds the end at once).
    static bool peer_closed(native_socket s) {
        char byte;
#ifdef _WIN32
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval none{0, 0};
        if (::select(0, &set, nullptr, nullptr, &none) <= 0) return false;
        return ::recv(s, &byte, 1, MSG_PEEK) <= 0;
#else
        pollfd entry{s, POLLIN, 0};
        if (::poll(&entry, 1, 0) <= 0) return false;
        return ::recv(s, &byte, 1, MSG_PEEK) <= 0;
#endif
    }

    std::vector<script> scripts_;
    native_socket listener_ = kNoSocket;
    uint16_t port_ = 0;
    std::thread acceptor_;
    std::vector<std::thread> workers_;
    mutable std::mutex mutex_;
    std::condition_variable done_cv_;
    std::vector<std::string> received_;
    std::vector<bool> done_;
    std::atomic<bool> stopped_{false};
};

}  // namespace qvsl_test

#endif
