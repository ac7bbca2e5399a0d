/*
 * Drives the socket package against scripted peers on the loopback address and checks the exact
 * code, byte count and slot content that each call leaves behind. Most tests run in a fixture that
 * initializes the package and demands a use count of 0 afterwards, so each must close what it
 * opens and balance its own calls. Real refusals, resets and full buffers cover what a peer can
 * cause; injected faults cover platform errors that can't be produced on demand. A recurring
 * distinction is whether the wait before a transfer failed or the transfer itself, since only the
 * latter sets the count to 0.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "error_capture.h"
#include "log_capture.h"
#include "loopback_server.h"
#include "qvsl_memory.h"
#include "qvsl_socket.h"
#include "qvsl_socket_internal.h"
#include "socket_fault.h"

namespace {

using qvsl::platform::socket_error;
using namespace qvsl_test;

// The codes are written out as numbers, so a changed value in the library fails here instead of
// changing both sides of the comparison.
constexpr qvsl_error_code kInvalidArg = 0x90040001u;
constexpr qvsl_error_code kNoMemory = 0x90040002u;
constexpr qvsl_error_code kIoError = 0x90040004u;
constexpr qvsl_error_code kBusy = 0x90040006u;
constexpr qvsl_error_code kNotInitialized = 0x90040007u;
constexpr qvsl_error_code kUnsupported = 0x9004000Bu;
constexpr qvsl_error_code kUnknown = 0x9004003Eu;
constexpr qvsl_error_code kNoConnections = 0x90040080u;
constexpr qvsl_error_code kBadAddress = 0x90040081u;
constexpr qvsl_error_code kInvalidHandle = 0x90040082u;
constexpr qvsl_error_code kUnreachable = 0x90040083u;
constexpr qvsl_error_code kTimeout = 0x90040084u;
constexpr qvsl_error_code kRefused = 0x90040088u;
constexpr qvsl_error_code kAborted = 0x900401A0u;

// Gives each test exactly one initialization. The count is checked after the shutdown because a
// leftover one would also break the life cycle test, which must start from 0.
class Socket : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qvsl_socket_initialize(), QVSL_SUCCESS); }
    void TearDown() override {
        EXPECT_EQ(qvsl_socket_shutdown(), QVSL_SUCCESS);
        EXPECT_EQ(qvsl_socket_init_count(), 0u);
    }
};

// A port on which nothing listens: bound once, then let go.
uint16_t closed_port() {
    loopback_server server({});
    const uint16_t port = server.port();
    server.stop();
    return port;
}

}  // namespace

// Not a fixture test, as it has to start with the package down. The null sockets show the order of
// the checks: here they give kNotInitialized, while the same calls on an initialized package give
// kInvalidArg.
TEST(SocketLifeCycle, EveryOperationNeedsTheInitializedPackage) {
    ASSERT_EQ(qvsl_socket_init_count(), 0u);
    qvsl_socket* socket = nullptr;
    char* text = nullptr;
    char buffer[4];
    EXPECT_EQ(qvsl_socket_connect(&socket, "127.0.0.1", 80), kNotInitialized);
    EXPECT_EQ(qvsl_socket_connect_timeout(&socket, "127.0.0.1", 80, 10), kNotInitialized);
    EXPECT_EQ(qvsl_socket_send(nullptr, buffer, 1, nullptr, 0), kNotInitialized);
    EXPECT_EQ(qvsl_socket_recv(nullptr, buffer, 1, nullptr, 0), kNotInitialized);
    EXPECT_EQ(qvsl_socket_close(nullptr), kNotInitialized);
    EXPECT_EQ(qvsl_socket_resolve_list("127.0.0.1", &text), kNotInitialized);
    // Shutdown is held to the library's QVSL_NOT_INITIALIZED, not to the package code that the
    // calls above return.
    EXPECT_EQ(qvsl_socket_shutdown(), QVSL_NOT_INITIALIZED);

    ASSERT_EQ(qvsl_socket_initialize(), QVSL_SUCCESS);
    // Initialization is counted, so the second call needs a second shutdown.
    ASSERT_EQ(qvsl_socket_initialize(), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_socket_init_count(), 2u);
    EXPECT_EQ(qvsl_socket_shutdown(), QVSL_SUCCESS);
    // After one of two shutdowns the package must still be up; at a count of 0 this call would
    // give kNotInitialized, as it did above.
    EXPECT_EQ(qvsl_socket_close(nullptr), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_socket_shutdown(), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_socket_init_count(), 0u);
}

// Needs neither a socket nor an initialized package, since code_of is called directly. The last
// row casts a number that isn't in the table, to pin the code for an error the mapping doesn't
// know.
TEST(SocketErrors, EveryPlatformErrorMapsOntoItsPackageCode) {
    const struct {
        socket_error error;
        qvsl_error_code code;
    } cases[] = {
        {socket_error::interrupted, kIoError},          {socket_error::would_block, kIoError},
        {socket_error::message_size, kIoError},         {socket_error::network_down, kIoError},
        {socket_error::network_unreachable, kIoError},  {socket_error::network_reset, kIoError},
        {socket_error::is_connected, kIoError},         {socket_error::not_connected, kIoError},
        {socket_error::shut_down, kIoError},            {socket_error::access_denied, kUnsupported},
        {socket_error::protocol_type, kUnsupported},    {socket_error::protocol_unsupported, kUnsupported},
        {socket_error::socket_type_unsupported, kUnsupported},
        {socket_error::operation_unsupported, kUnsupported},
        {socket_error::family_unsupported, kUnsupported},
        {socket_error::fault, kInvalidArg},             {socket_error::invalid, kInvalidArg},
        {socket_error::not_socket, kInvalidArg},        {socket_error::too_many_open, kNoConnections},
        {socket_error::in_progress, kBusy},             {socket_error::already, kBusy},
        {socket_error::address_in_use, kInvalidHandle}, {socket_error::address_not_available, kBadAddress},
        {socket_error::no_data, kBadAddress},           {socket_error::connection_aborted, kAborted},
        {socket_error::connection_reset, kAborted},     {socket_error::no_buffers, kNoMemory},
        {socket_error::timed_out, kTimeout},            {socket_error::connection_refused, kRefused},
        {socket_error::host_unreachable, kUnreachable}, {socket_error::not_initialised, kNotInitialized},
        // Not found and try-again are unknown errors, as is anything unlisted.
        {socket_error::host_not_found, kUnknown},       {socket_error::try_again, kUnknown},
        {socket_error::no_recovery, kUnknown},          {socket_error::other, kUnknown},
        {static_cast<socket_error>(10064), kUnknown},
    };
    for (const auto& c : cases) {
        // All rows fail on the same line, so the message carries the number of the platform error
        // to tell them apart.
        EXPECT_EQ(qvsl::socket::code_of(c.error), c.code) << "platform error " << static_cast<uint32_t>(c.error);
    }
}

TEST_F(Socket, BadArgumentsAreRefusedBeforeAnyPlatformCall) {
    error_capture capture({QVSL_PKG_SOCKET});
    qvsl_socket* socket = nullptr;
    // It points at a local variable and is never a real socket; that is harmless only as long as
    // connect refuses the slot without following it.
    auto* taken = reinterpret_cast<qvsl_socket*>(&socket);  // any non-null slot content
    qvsl_socket* occupied = taken;
    EXPECT_EQ(qvsl_socket_connect(nullptr, "127.0.0.1", 80), kInvalidArg);
    EXPECT_EQ(qvsl_socket_connect(&occupied, "127.0.0.1", 80), kInvalidArg);
    EXPECT_EQ(occupied, taken) << "a slot that already holds a socket is left alone";
    EXPECT_EQ(qvsl_socket_connect(&socket, "", 80), kInvalidArg);
    EXPECT_EQ(qvsl_socket_connect(&socket, nullptr, 80), kInvalidArg);
    EXPECT_EQ(qvsl_socket_connect(&socket, "127.0.0.1", 0), kInvalidArg);
    EXPECT_EQ(socket, nullptr);
    char byte = 0;
    EXPECT_EQ(qvsl_socket_send(nullptr, &byte, 1, nullptr, 0), kInvalidArg);
    EXPECT_EQ(qvsl_socket_recv(nullptr, &byte, 1, nullptr, 0), kInvalidArg);
    char* text = nullptr;
    EXPECT_EQ(qvsl_socket_resolve_list("", &text), kInvalidArg);
    EXPECT_EQ(qvsl_socket_resolve_list("127.0.0.1", nullptr), kInvalidArg);
    // One captured error for each refused call: five connects, one send, one receive and two
    // resolves make nine.
    ASSERT_EQ(capture.all().size(), 9u);
    // The source name is the same on every platform, the win prefix included.
    for (const auto& r : capture.all()) EXPECT_EQ(r.source, "win/qvsl_socket");
}

// A full exchange: the peer waits for a request, answers and closes, and the client reads until it
// sees that close.
TEST_F(Socket, ConnectsSendsReceivesAndSeesThePeerClose) {
    loopback_server server({{expect_request(), reply("pong"), close_now()}});
    qvsl_socket* socket = nullptr;
    ASSERT_EQ(qvsl_socket_connect(&socket, "127.0.0.1", server.port()), QVSL_SUCCESS);
    ASSERT_NE(socket, nullptr);
    const char request[] = "GET / HTTP/1.1\r\n\r\n";
    uint32_t sent = 0;
    // The size leaves out the terminating zero, so 18 bytes go out and the peer's record can be
    // compared with the literal.
    ASSERT_EQ(qvsl_socket_send(socket, request, sizeof request - 1, &sent, 0), QVSL_SUCCESS);
    EXPECT_EQ(sent, sizeof request - 1) << "a short request goes in one send";

    std::string answer;
    char buffer[16];
    // Starts at 1 only to enter the loop. A successful receive of 0 bytes is the peer's orderly
    // close and ends it; the fatal assertion stops the loop on an error, when got might never
    // become 0.
    uint32_t got = 1;
    while (got != 0) {
        ASSERT_EQ(qvsl_socket_recv(socket, buffer, sizeof buffer, &got, 2000), QVSL_SUCCESS);
        answer.append(buffer, got);
    }
    EXPECT_EQ(answer, "pong");
    EXPECT_EQ(qvsl_socket_close(socket), QVSL_SUCCESS);
    // The peer is stopped before its record of the request is read.
    server.stop();
    EXPECT_EQ(server.received(0), request);
}

TEST_F(Socket, ConnectWithATimeOutConnectsAsWell) {
    loopback_server server({{close_now()}});
    qvsl_socket* socket = nullptr;
    // A time-out of 0 must not count as one that has already run out.
    ASSERT_EQ(qvsl_socket_connect_timeout(&socket, "127.0.0.1", server.port(), 0), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_socket_close(socket), QVSL_SUCCESS);
}

TEST_F(Socket, ARefusedConnectLeavesTheSlotEmptyAndLogsTheHost) {
    log_capture log({QVSL_PKG_SOCKET}, QVSL_LOG_LEVEL_DEBUG);
    const uint16_t port = closed_port();
    qvsl_socket* socket = nullptr;
    EXPECT_EQ(qvsl_socket_connect(&socket, "127.0.0.1", port), kRefused);
    // The second connect also proves that the first left the slot empty, since a slot in use would
    // give kInvalidArg. Each attempt logs one line, hence two below.
    EXPECT_EQ(qvsl_socket_connect_timeout(&socket, "127.0.0.1", port, 2000), kRefused);
    EXPECT_EQ(socket, nullptr);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[0].text, "127.0.0.1");
    EXPECT_EQ(log.lines()[0].level, QVSL_LOG_LEVEL_DEBUG);
}

// The peer stays silent for 400 ms, so a 50 ms wait must run out while the next, of up to 5000 ms,
// gets the answer. The second receive works only if the time-out left the connection intact.
TEST_F(Socket, AReceiveFromASilentPeerTimesOutAndLeavesTheSocketOpen) {
    loopback_server server({{wait_ms(400), reply("late")}});
    qvsl_socket* socket = nullptr;
    ASSERT_EQ(qvsl_socket_connect(&socket, "127.0.0.1", server.port()), QVSL_SUCCESS);
    char buffer[8];
    // An unlikely starting value, so an untouched count can be told from one set to 0.
    uint32_t got = 77;
    EXPECT_EQ(qvsl_socket_recv(socket, buffer, sizeof buffer, &got, 50), kTimeout);
    EXPECT_EQ(got, 77u) << "a failed wait leaves the count alone";
    ASSERT_EQ(qvsl_socket_recv(socket, buffer, sizeof buffer, &got, 5000), QVSL_SUCCESS);
    EXPECT_EQ(std::string(buffer, got), "late");
    EXPECT_EQ(qvsl_socket_close(socket), QVSL_SUCCESS);
}

TEST_F(Socket, AResetByThePeerIsAnAbortedOperation) {
    loopback_server server({{expect_request(), reset_now()}});
    qvsl_socket* socket = nullptr;
    ASSERT_EQ(qvsl_socket_connect(&socket, "127.0.0.1", server.port()), QVSL_SUCCESS);
    const char request[] = "X\r\n\r\n";
    ASSERT_EQ(qvsl_socket_send(socket, request, sizeof request - 1, nullptr, 0), QVSL_SUCCESS);
    // Waits for the peer's script to end, so that the reset has been sent before the receive
    // starts.
    ASSERT_TRUE(server.wait_done(0));
    char buffer[8];
    uint32_t got = 77;
    const qvsl_error_code code = qvsl_socket_recv(socket, buffer, sizeof buffer, &got, 2000);
#ifdef _WIN32
    // Wine lets a close with a zero linger through as an orderly close.
    if (code != QVSL_SUCCESS) {
        EXPECT_EQ(code, kAborted);
    }
#else
    EXPECT_EQ(code, kAborted);
#endif
    // The opposite of a time-out: here the wait succeeded and the receive itself failed, so the
    // starting 77 is replaced by 0.
    EXPECT_EQ(got, 0u) << "a failed receive counts nothing";
    EXPECT_EQ(qvsl_socket_close(socket), QVSL_SUCCESS);
}

// Offers up to 2000 blocks of 64 KiB, 125 MiB in all, and stops at the first failure. Once the
// buffers are full, a send waits its 100 ms in vain, well within the 1500 ms for which the peer
// does nothing.
TEST_F(Socket, ASendToAPeerThatNeverReadsTimesOut) {
    loopback_server server({{wait_ms(1500)}});
    qvsl_socket* socket = nullptr;
    ASSERT_EQ(qvsl_socket_connect(&socket, "127.0.0.1", server.port()), QVSL_SUCCESS);
    std::vector<char> block(64 * 1024, 'x');
    qvsl_error_code code = QVSL_SUCCESS;
    // The kernel's buffers on both ends take a few MiB at most.
    for (int i = 0; i < 2000 && code == QVSL_SUCCESS; ++i) {
        code = qvsl_socket_send(socket, block.data(), static_cast<uint32_t>(block.size()), nullptr, 100);
    }
    EXPECT_EQ(code, kTimeout);
    EXPECT_EQ(qvsl_socket_close(socket), QVSL_SUCCESS);
}

TEST_F(Socket, OneLargeSendToAPeerThatStopsReadingTimesOutWithinItsTimeOut) {
    // The peer reads nothing and closes only long after the time-out: a send
    // that waits past its time-out ends with that close instead.
    loopback_server server({{wait_ms(3000)}});
    qvsl_socket* socket = nullptr;
    ASSERT_EQ(qvsl_socket_connect(&socket, "127.0.0.1", server.port()), QVSL_SUCCESS);
    // Far more than the kernel's buffers on both ends hold.
    std::vector<char> block(64 * 1024 * 1024, 'x');
    // A send may take only part of the block, so each turn goes on from what has been taken so
    // far. sent starts at 0 each time, so a failed wait adds nothing to the total.
    size_t total = 0;
    qvsl_error_code code = QVSL_SUCCESS;
    while (code == QVSL_SUCCESS && total < block.size()) {
        uint32_t sent = 0;
        code = qvsl_socket_send(socket, block.data() + total, static_cast<uint32_t>(block.size() - total), &sent, 300);
        total += sent;
    }
    // With 300 ms for each send against the peer's 3000 ms, a time-out shows that the call kept
    // its own limit. The total below the block size shows that data was still left to send.
    EXPECT_EQ(code, kTimeout);
    EXPECT_LT(total, block.size());
    EXPECT_EQ(qvsl_socket_close(socket), QVSL_SUCCESS);
}

#ifndef _WIN32
// A listener that never accepts, with its backlog full, drops the next SYN:
// only the time-out ends that connect.
TEST_F(Socket, AConnectThatDoesNotStandInTimeTimesOut) {
    // Made from plain system calls because this listener must never accept. Port 0 in the zeroed
    // address lets the kernel choose a free one, which getsockname then reports.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 0), 0);
    socklen_t size = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    const uint16_t port = ntohs(address.sin_port);
    std::vector<qvsl_socket*> fillers;
    qvsl_error_code code = QVSL_SUCCESS;
    // A backlog of 0 holds one or two connections; a few more are enough.
    for (int i = 0; i < 8 && code == QVSL_SUCCESS; ++i) {
        qvsl_socket* socket = nullptr;
        code = qvsl_socket_connect_timeout(&socket, "127.0.0.1", port, 300);
        // Connections that succeed are kept open so that they go on filling the backlog; the first
        // that finds no room ends the loop with its time-out.
        if (code == QVSL_SUCCESS) fillers.push_back(socket);
    }
    EXPECT_EQ(code, kTimeout);
    for (qvsl_socket* s : fillers) EXPECT_EQ(qvsl_socket_close(s), QVSL_SUCCESS);
    ::close(listener);
}
#endif

TEST_F(Socket, CloseOfNullSucceeds) { EXPECT_EQ(qvsl_socket_close(nullptr), QVSL_SUCCESS); }

// The returned text belongs to the caller and is released with qvsl_memory_free. A failed lookup
// must leave the pointer null, so there is nothing to release then.
TEST_F(Socket, ResolveListCopiesADottedAddressAndResolvesNames) {
    char* text = nullptr;
    ASSERT_EQ(qvsl_socket_resolve_list("127.0.0.1", &text), QVSL_SUCCESS);
    EXPECT_STREQ(text, "127.0.0.1");
    EXPECT_EQ(qvsl_memory_free(text), QVSL_SUCCESS);

    text = nullptr;
    ASSERT_EQ(qvsl_socket_resolve_list("localhost", &text), QVSL_SUCCESS);
    ASSERT_NE(text, nullptr);
    // Searched for and not compared whole, as a machine may give localhost more than one address.
    EXPECT_NE(std::string(text).find("127.0.0.1"), std::string::npos) << text;
    EXPECT_EQ(std::string(text).find(' '), std::string::npos);
    EXPECT_EQ(qvsl_memory_free(text), QVSL_SUCCESS);

    // A reserved name that no resolver knows.
    text = nullptr;
    EXPECT_EQ(qvsl_socket_resolve_list("no-such-host.invalid", &text), kUnknown);
    EXPECT_EQ(text, nullptr);
    qvsl_socket* socket = nullptr;
    // Connect resolves the name first, so a lookup failure comes back with the same code as from
    // the resolver call.
    EXPECT_EQ(qvsl_socket_connect(&socket, "no-such-host.invalid", 80), kUnknown);
    EXPECT_EQ(socket, nullptr);
}

TEST_F(Socket, ConnectByNameTakesTheFirstAddress) {
    loopback_server server({{close_now()}});
    qvsl_socket* socket = nullptr;
    ASSERT_EQ(qvsl_socket_connect(&socket, "localhost", server.port()), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_socket_close(socket), QVSL_SUCCESS);
}

#ifdef _WIN32
// The preprocessor drops the argument that isn't used, so error names of the other platform need
// not exist in this build.
#define QVSL_TEST_ERROR(posix, windows) windows
#else
#define QVSL_TEST_ERROR(posix, windows) posix
#endif

// Each fault lasts as long as its object's scope and makes one kind of platform call fail with a
// chosen error. The open and connect faults strike before the peer is reached, so its single
// scripted connection is still there for the transfers further down.
TEST_F(Socket, FailingPlatformCallsGiveTheirPackageCodes) {
    loopback_server server({{expect_request(), reply("pong"), wait_ms(200)}});
    struct {
        socket_call call;
        int error;
        qvsl_error_code code;
    } const cases[] = {
        {socket_call::open, QVSL_TEST_ERROR(EMFILE, WSAEMFILE), kNoConnections},
        {socket_call::open, QVSL_TEST_ERROR(EAFNOSUPPORT, WSAEAFNOSUPPORT), kUnsupported},
        {socket_call::connect, QVSL_TEST_ERROR(ENETUNREACH, WSAENETUNREACH), kIoError},
        {socket_call::connect, QVSL_TEST_ERROR(EHOSTUNREACH, WSAEHOSTUNREACH), kUnreachable},
        {socket_call::connect, QVSL_TEST_ERROR(EADDRNOTAVAIL, WSAEADDRNOTAVAIL), kBadAddress},
        {socket_call::connect, QVSL_TEST_ERROR(ETIMEDOUT, WSAETIMEDOUT), kTimeout},
    };
    for (const auto& c : cases) {
        socket_fault fault(c.call, c.error);
        qvsl_socket* socket = nullptr;
        EXPECT_EQ(qvsl_socket_connect_timeout(&socket, "127.0.0.1", server.port(), 1000), c.code) << c.error;
        EXPECT_EQ(socket, nullptr);
        // Exactly one failure shows that the fault was met and that the call wasn't tried again.
        EXPECT_EQ(fault.failures(), 1);
    }

    qvsl_socket* socket = nullptr;
    ASSERT_EQ(qvsl_socket_connect(&socket, "127.0.0.1", server.port()), QVSL_SUCCESS);
    char buffer[8];
    uint32_t count = 77;
    {
        socket_fault fault(socket_call::send, QVSL_TEST_ERROR(ECONNRESET, WSAECONNRESET));
        EXPECT_EQ(qvsl_socket_send(socket, "x\r\n\r\n", 5, &count, 0), kAborted);
        // The send itself failed, so the count is set to 0, unlike the failed wait further down.
        // Nothing reached the peer, whose script goes on waiting for its request.
        EXPECT_EQ(count, 0u);
    }
#ifndef _WIN32
    {
        // Must give the same code as a reset connection, since either way the peer is gone.
        socket_fault fault(socket_call::send, EPIPE);  // a send to a peer that has gone
        EXPECT_EQ(qvsl_socket_send(socket, "x", 1, &count, 0), kAborted);
    }
#endif
    {
        socket_fault fault(socket_call::wait, QVSL_TEST_ERROR(ENOMEM, WSAENOBUFS));
        count = 77;
        EXPECT_EQ(qvsl_socket_recv(socket, buffer, sizeof buffer, &count, 0), kNoMemory);
        EXPECT_EQ(count, 77u) << "a failed wait leaves the count alone";
    }
    // The socket stays usable after each failure.
    ASSERT_EQ(qvsl_socket_send(socket, "x\r\n\r\n", 5, &count, 0), QVSL_SUCCESS);
    {
        socket_fault fault(socket_call::recv, QVSL_TEST_ERROR(ENOTCONN, WSAENOTCONN));
        // The injected failure takes nothing from the connection, so the peer's pong is still
        // there for the receive that follows.
        EXPECT_EQ(qvsl_socket_recv(socket, buffer, sizeof buffer, &count, 2000), kIoError);
    }
    ASSERT_EQ(qvsl_socket_recv(socket, buffer, sizeof buffer, &count, 2000), QVSL_SUCCESS);
    EXPECT_EQ(std::string(buffer, count), "pong");
    {
        // The socket is gone even so: the package frees it (the leak check sees it).
        socket_fault fault(socket_call::close, QVSL_TEST_ERROR(EIO, WSAENETDOWN));
        // The expected code differs by platform because the injected errors do: network down is
        // listed as an I/O error, while EIO has no entry of its own and ends as unknown.
        EXPECT_EQ(qvsl_socket_close(socket), QVSL_TEST_ERROR(kUnknown, kIoError));
    }
}

// localhost would normally resolve, so each failure comes from the fault. The count of one shows
// that even a try-again answer is passed on without a second attempt.
TEST_F(Socket, AFailingResolverGivesItsPackageCode) {
    const struct {
        int error;
        qvsl_error_code code;
    } cases[] = {
        {QVSL_TEST_ERROR(EAI_AGAIN, WSATRY_AGAIN), kUnknown},
        {QVSL_TEST_ERROR(EAI_NONAME, WSAHOST_NOT_FOUND), kUnknown},
        {QVSL_TEST_ERROR(EAI_NODATA, WSANO_DATA), kBadAddress},
    };
    for (const auto& c : cases) {
        socket_fault fault(socket_call::resolve, c.error);
        char* text = nullptr;
        EXPECT_EQ(qvsl_socket_resolve_list("localhost", &text), c.code) << c.error;
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(fault.failures(), 1);
    }
}
