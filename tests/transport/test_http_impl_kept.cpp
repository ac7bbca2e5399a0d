// The default transport on a kept socket: a peer that closed it is met by a
// fresh socket, and a close or reset before any byte of an answer is a lost
// connection that the caller may send its request again over.
#include "http_impl_fixture.h"

using namespace qvsl_test;

TEST_F(HttpImpl, APeerThatClosedAKeptConnectionIsReconnectedOnTheNextRequest) {
    // The first peer closes after its answer without saying so; the second
    // takes the request and closes without an answer.
    loopback_server server({{expect_request(), reply("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\na"), close_now()},
                            {expect_request(), reply("HTTP/1.1 202 OK\r\nContent-Length: 0\r\n\r\n"), expect_request(),
                             close_now()},
                            {expect_request(), reply("HTTP/1.1 203 OK\r\n\r\n")}});
    connect(server);
    ASSERT_EQ(get("/1"), QVSL_SUCCESS);
    std::string text;
    EXPECT_EQ(body(&text), QVSL_SUCCESS);
    ASSERT_TRUE(server.wait_done(0));
    ASSERT_EQ(get("/2"), QVSL_SUCCESS);
    EXPECT_EQ(status(), 202);
    ASSERT_EQ(get("/3"), QVSL_SUCCESS) << "a request without a body goes once more";
    EXPECT_EQ(status(), 203);
    server.stop();
    EXPECT_EQ(server.received(1), "GET /2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /3 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    EXPECT_EQ(server.received(2), "GET /3 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST_F(HttpImpl, AFreshConnectionThatGetsNoAnswerIsNotRetried) {
    loopback_server server({{expect_request(), close_now()}, {expect_request(), reply("HTTP/1.1 200 OK\r\n\r\n")}});
    connect(server);
    EXPECT_EQ(get(), kBadHead);
    server.stop();
    EXPECT_EQ(server.connections(), 1u);
}

TEST_F(HttpImpl, AFailedSendClosesTheSocketAndTheNextRequestReconnects) {
    loopback_server server({{silence(2000)}, {expect_request(), reply("HTTP/1.1 200 OK\r\n\r\n")}});
    connect(server);
    {
#ifdef _WIN32
        socket_fault fault(socket_call::send, WSAECONNRESET);
#else
        socket_fault fault(socket_call::send, ECONNRESET);
#endif
        EXPECT_EQ(get(), kSocketReset);
    }
    ASSERT_EQ(get(), QVSL_SUCCESS);
    EXPECT_EQ(status(), 200);
    server.stop();
    EXPECT_EQ(server.connections(), 2u);
}

TEST_F(HttpImpl, OnlyAGetIsSentAgainWhenAKeptConnectionClosesWithoutAnAnswer) {
    const std::string empty_post = "Host: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
    loopback_server server({{expect_request(), reply("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\na"), expect_request(),
                             close_now()},
                            {expect_request(), reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")}});
    connect(server);
    ASSERT_EQ(get("/1"), QVSL_SUCCESS);
    std::string text;
    EXPECT_EQ(body(&text), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_http_impl_send_request(connection_, "POST", empty_post.c_str(), "/2", 0), kIoError);
    server.stop();
    EXPECT_EQ(server.received(0), "GET /1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nPOST /2 HTTP/1.1\r\n" + empty_post);
    EXPECT_EQ(server.connections(), 1u) << "the POST went once";
}

namespace {

#ifdef _WIN32
// wine's sockets read a reset that comes while a receive waits as the end of
// the stream.
constexpr qvsl_error_code kFreshReset = kBadHead;
#else
constexpr qvsl_error_code kFreshReset = kSocketReset;
#endif

constexpr char kPostHead[] = "Host: 127.0.0.1\r\nContent-Length: 4\r\n\r\n";
const std::string kPost = std::string("POST /p HTTP/1.1\r\n") + kPostHead + "body";

// What the peer does once it has read the POST, on a socket that did or did
// not carry an answer before.
struct lost_case {
    const char* name;
    bool kept;
    script after_post;
    qvsl_error_code expected;
};

void PrintTo(const lost_case& c, std::ostream* out) { *out << c.name; }

class HttpImplLost : public HttpImpl, public ::testing::WithParamInterface<lost_case> {
protected:
    // The POST's head and body; the code of reading its answer's head.
    qvsl_error_code post() {
        if (const qvsl_error_code code = qvsl_http_impl_send_request(connection_, "POST", kPostHead, "/p", 4)) {
            return code;
        }
        if (const qvsl_error_code code = qvsl_http_impl_send_body(connection_, "body", 4)) return code;
        return qvsl_http_impl_send_body(connection_, nullptr, 0);
    }
};

}  // namespace

TEST_P(HttpImplLost, APostMetByACloseBeforeAnyAnswerByteOnAKeptSocketIsALostConnection) {
    const lost_case& c = GetParam();
    script first;
    if (c.kept) first = {expect_request(), reply("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\na")};
    first.push_back(expect_request());
    first.insert(first.end(), c.after_post.begin(), c.after_post.end());
    loopback_server server({first, {expect_request(), reply("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n")}});
    connect(server);
    if (c.kept) {
        ASSERT_EQ(get("/1"), QVSL_SUCCESS);
        std::string text;
        ASSERT_EQ(body(&text), QVSL_SUCCESS);
    }
    EXPECT_EQ(post(), c.expected);
    // The caller sends it again: a fresh socket carries it to its answer.
    EXPECT_EQ(post(), QVSL_SUCCESS);
    EXPECT_EQ(status(), 201);
    server.stop();
    EXPECT_EQ(server.connections(), 2u);
    const std::string before = c.kept ? "GET /1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" : "";
    EXPECT_EQ(server.received(0), before + kPost) << "the transport never sends the POST twice itself";
    EXPECT_EQ(server.received(1), kPost);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpImplLost,
    ::testing::Values(lost_case{"KeptAndClosed", true, {close_now()}, kIoError},
                      lost_case{"KeptAndReset", true, {reset_now()}, kIoError},
                      lost_case{"KeptAndCutInTheHead", true, {reply("HTTP/1.1 200 OK\r\nContent-Le"), close_now()},
                                kBadHead},
                      lost_case{"FreshAndClosed", false, {close_now()}, kBadHead},
                      lost_case{"FreshAndReset", false, {reset_now()}, kFreshReset},
                      lost_case{"FreshAndCutInTheHead", false, {reply("HTTP/1.1 200 OK\r\nContent-Le"), close_now()},
                                kBadHead}),
    [](const ::testing::TestParamInfo<lost_case>& info) { return std::string(info.param.name); });

TEST_F(HttpImpl, AKeptSocketResetAsTheRequestGoesOutIsALostConnection) {
    loopback_server server({{expect_request(), reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), silence(2000)},
                            {expect_request(), reply("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n")}});
    connect(server);
    ASSERT_EQ(get("/1"), QVSL_SUCCESS);
    {
#ifdef _WIN32
        socket_fault fault(socket_call::send, WSAECONNRESET);
#else
        socket_fault fault(socket_call::send, ECONNRESET);
#endif
        EXPECT_EQ(get("/2"), kIoError);
    }
    ASSERT_EQ(get("/2"), QVSL_SUCCESS);
    EXPECT_EQ(status(), 201);
    server.stop();
    EXPECT_EQ(server.connections(), 2u);
}
