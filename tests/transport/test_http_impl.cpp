/*
 * Runs the qvsl_http_impl calls over loopback sockets against a server that plays a script, and
 * checks both the returned codes and the bytes the peer recorded. Each inner list of a script is
 * one connection with its steps in order, so a second list is reached only when the client
 * reconnects. A request goes out on a handle, its response head is read, and the body is then read
 * until a read gives zero bytes. The fixture's helpers work on connection_, so tests that open a
 * handle per case swap it in and out around them. The server is stopped before its recorded bytes
 * or connection count are checked.
 */
#include "http_impl_fixture.h"

using namespace qvsl_test;

TEST_F(HttpImpl, SendsTheRequestLineAndHeadAsWrittenAndParsesTheStatusLine) {
    loopback_server server({{expect_request(), reply("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")}});
    connect(server);
    ASSERT_EQ(get("/a/b?c=d"), QVSL_SUCCESS);
    const char* version = nullptr;
    const char* reason = nullptr;
    int32_t code = 0;
    ASSERT_EQ(qvsl_http_impl_get_status(connection_, &version, &code, &reason), QVSL_SUCCESS);
    EXPECT_STREQ(version, "HTTP/1.1");
    EXPECT_EQ(code, 404);
    EXPECT_STREQ(reason, "Not Found");
    std::string text;
    EXPECT_EQ(body(&text), QVSL_SUCCESS);
    EXPECT_EQ(text, "");
    server.stop();
    // The path with its query, the version and the caller's head are joined unchanged: no header
    // is added and none is reordered.
    EXPECT_EQ(server.received(0), "GET /a/b?c=d HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST_F(HttpImpl, APostSendsItsBodyAndReadsTheHeadWhenEnded) {
    loopback_server server({{expect_request(), reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")}});
    connect(server);
    // The caller writes Content-Length itself. The 5 passed to send_request is the same total as a
    // number, and the two sends below make it up as 2 + 3.
    const char head[] = "Host: h\r\nContent-Length: 5\r\n\r\n";
    ASSERT_EQ(qvsl_http_impl_send_request(connection_, "POST", head, "/p", 5), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_http_impl_send_body(connection_, "ab", 2), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_http_impl_send_body(connection_, "cde", 3), QVSL_SUCCESS);
    // A send of zero bytes ends the body, and this call is the one that reads the response head.
    // The status is there to ask for only after it.
    ASSERT_EQ(qvsl_http_impl_send_body(connection_, nullptr, 0), QVSL_SUCCESS);
    EXPECT_EQ(status(), 200);
    std::string text;
    EXPECT_EQ(body(&text), QVSL_SUCCESS);
    EXPECT_EQ(text, "ok");
    server.stop();
    EXPECT_EQ(server.received(0), "POST /p HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\n\r\nabcde");
}

TEST_F(HttpImpl, EveryHeadEndingAndEverySplitIsPutTogether) {
    const std::vector<std::string> heads = {
        "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\n",
        "HTTP/1.1 200 OK\nContent-Length: 3\n\n",
        "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\n",
        "HTTP/1.1 200 OK\nContent-Length: 3\n\r\n",
    };
    for (const std::string& head : heads) {
        // Whole, then cut before and inside the line ends and inside a name.
        for (const std::vector<size_t>& splits :
             std::vector<std::vector<size_t>>{{}, {1, 15, 16, 20, head.size() - 1}, {head.size()}}) {
            // In the heads with CR LF, offset 15 falls before the first CR, 16 between CR and LF,
            // and 20 after "Con" in the header name. The cut at size - 1 leaves the last LF to
            // travel with the body, and the cut at size parts head from body.
            loopback_server server({{expect_request(), reply(head + "abc", splits, 5)}});
            void* c = nullptr;
            ASSERT_EQ(qvsl_http_impl_connect(&c, "127.0.0.1", server.port(), 0, 5000), QVSL_SUCCESS);
            ASSERT_EQ(qvsl_http_impl_send_request(c, "GET", kHead, "/", 0), QVSL_SUCCESS) << head;
            const char* length = nullptr;
            EXPECT_EQ(qvsl_http_impl_get_header(c, "content-LENGTH", &length), QVSL_SUCCESS);
            EXPECT_STREQ(length, "3");
            char buffer[8];
            uint32_t got = 0;
            // One read is enough to expect all of "abc": no split lies beyond the end of the head,
            // so the three bytes reach the client in one piece.
            EXPECT_EQ(qvsl_http_impl_read(c, buffer, sizeof buffer, &got), QVSL_SUCCESS);
            EXPECT_EQ(std::string(buffer, got), "abc");
            EXPECT_EQ(qvsl_http_impl_disconnect(c), QVSL_SUCCESS);
        }
    }
}

TEST_F(HttpImpl, AContentLengthBodyReadsInPiecesAndWhatFollowsIsNoNextResponse) {
    // 10 body bytes, then a whole response head, sent at once: it came before
    // the next request went out, so it cannot be that request's answer.
    loopback_server server({{expect_request(),
                             reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789HTTP/1.1 204 Done\r\n\r\n"),
                             expect_request()},
                            {expect_request(), reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")}});
    // The server's second list serves the request that must not go out on the first socket. Status
    // 200 and two connections show that the early 204 was dropped together with the socket it came
    // on.
    connect(server);
    ASSERT_EQ(get(), QVSL_SUCCESS);
    char buffer[4];
    std::vector<uint32_t> counts;
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // Starts at a value no read here can give, so the final 0 has to be written by the call
        // itself.
        uint32_t got = 99;
        ASSERT_EQ(qvsl_http_impl_read(connection_, buffer, sizeof buffer, &got), QVSL_SUCCESS);
        counts.push_back(got);
        text.append(buffer, got);
    }
    // The buffer limits the first two reads to 4, the length limits the third to 10 - 8 = 2, and
    // the fourth reports the end as a success with 0 bytes.
    EXPECT_EQ(counts, (std::vector<uint32_t>{4, 4, 2, 0}));
    EXPECT_EQ(text, "0123456789");
    ASSERT_EQ(get(), QVSL_SUCCESS);
    EXPECT_EQ(status(), 200);
    server.stop();
    EXPECT_EQ(server.connections(), 2u);
}

TEST_F(HttpImpl, ChunkedBodiesFollowTheFramingAndNeverReadAnExtensionAsData) {
    // The letter e is also a hex digit, so a size parser that ran on past the ";" would show up as
    // a wrong chunk size.
    const std::string extension(60, 'e');
    const std::string response = "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\nContent-Length: 3\r\n\r\n"
                                 "1A;name=" + extension + "\r\nabcdefghijklmnopqrstuvwxyz\r\n"
                                 "005\r\n12345\r\n0\r\nTrailer: t\r\n\r\n";
    // The response head is 66 bytes long, so the cut at 70 falls inside "1A;name=" and those at
    // 120 and 121 inside the extension. The size line has to survive arriving in pieces. 1A is 26
    // letters and 005 is 5 digits, which gives 31 bytes of body.
    loopback_server server({{expect_request(), reply(response, {70, 120, 121}, 5)}});
    connect(server);
    ASSERT_EQ(get(), QVSL_SUCCESS);
    std::string text;
    EXPECT_EQ(body(&text, 7), QVSL_SUCCESS) << "chunked wins over Content-Length";
    EXPECT_EQ(text, "abcdefghijklmnopqrstuvwxyz12345");
    char buffer[4];
    // Reading on after the last chunk and its trailer is still a success with 0 bytes, so a caller
    // may ask again without an error.
    uint32_t got = 99;
    EXPECT_EQ(qvsl_http_impl_read(connection_, buffer, sizeof buffer, &got), QVSL_SUCCESS);
    EXPECT_EQ(got, 0u);
}

// The peer closes at four places: 5 bytes into a length of 10, between two chunks, inside a
// chunk's data, and after the "0" line but before the blank line that ends the trailer. The last
// one has delivered all the data, yet it is an error too, because the framing is incomplete.
TEST_F(HttpImpl, ABodyThatEndsEarlyIsAnIoErrorNeverAShortSuccess) {
    const char* responses[] = {
        "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n01234\r\n",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n012",
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n01234\r\n0\r\n",
    };
    for (const char* response : responses) {
        loopback_server server({{expect_request(), reply(response), close_now()}});
        void* c = nullptr;
        ASSERT_EQ(qvsl_http_impl_connect(&c, "127.0.0.1", server.port(), 0, 5000), QVSL_SUCCESS);
        ASSERT_EQ(qvsl_http_impl_send_request(c, "GET", kHead, "/", 0), QVSL_SUCCESS);
        // body() reads from connection_, so the handle of this pass takes its place for the call.
        // The swap back restores the fixture's own value before the handle is disconnected.
        std::swap(c, connection_);
        std::string text;
        EXPECT_EQ(body(&text), kIoError) << response;
        std::swap(c, connection_);
        EXPECT_EQ(qvsl_http_impl_disconnect(c), QVSL_SUCCESS);
    }
}

TEST_F(HttpImpl, BrokenHeadsAndFramingAreRefused) {
    // The filler alone is as long as the limit, so the status line and the header name around it
    // put the head above the cap.
    const std::string big(QVSL_HTTP_IMPL_HEAD_LIMIT, 'x');
    // Kept as an array because the NUL is part of the test: the case below passes sizeof - 1 as
    // the length, whereas a conversion from a plain pointer would stop after "X: a".
    static constexpr char kNulHead[] = "HTTP/1.1 200 OK\r\nX: a\0b\r\n\r\n";
    const struct {
        std::string response;
        bool at_head;  // refused while reading the head, else at the first read
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Le", true},                     // the peer closes inside the head
        {"HTTP/1.1\r\n\r\n", true},                                  // a status line without a blank
        {"HTTP/1.1 OK\r\n\r\n", true},                               // no status code
        {"HTTP/1.1 200 OK\r\nNo colon here\r\n\r\n", true},          // a header line without ":"
        {"HTTP/1.1 200 OK\r\nContent-Length: 12a\r\n\r\n", true},    // not only digits
        {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nContent-Length:\r\n\r\n", true},
        {"HTTP/1.1 200 OK\r\nContent-Length: 4294967296\r\n\r\n", true},  // 33 bits
        {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\n", true},
        {std::string(kNulHead, sizeof kNulHead - 1), true},
        {"HTTP/1.1 200 OK\r\nX: " + big + "\r\n\r\n", true},         // above the head's cap
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n;ext\r\n", false},   // no hex digit
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1g\r\n", false},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n100000000\r\n", false},  // 9 digits
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabX\r\n", false},   // no CR LF after the data
    };
    for (const auto& c : cases) {
        loopback_server server({{expect_request(), reply(c.response), close_now()}});
        void* handle = nullptr;
        ASSERT_EQ(qvsl_http_impl_connect(&handle, "127.0.0.1", server.port(), 0, 5000), QVSL_SUCCESS);
        // With no body to send, this call also reads the response head, so a bad head is its own
        // return code. Broken chunk framing lies behind a good head and shows up only in the
        // reads.
        const qvsl_error_code sent = qvsl_http_impl_send_request(handle, "GET", kHead, "/", 0);
        if (c.at_head) {
            EXPECT_EQ(sent, kBadHead) << c.response.substr(0, 80);
        } else {
            ASSERT_EQ(sent, QVSL_SUCCESS) << c.response;
            char buffer[8];
            // Starts above zero so that the loop runs. Several reads may be needed: in the
            // "2\r\nabX" case the two data bytes are valid, and the fault comes after them. A read
            // of 0 bytes would end the loop with success and fail the check.
            uint32_t got = 1;
            qvsl_error_code code = QVSL_SUCCESS;
            while (code == QVSL_SUCCESS && got != 0) code = qvsl_http_impl_read(handle, buffer, sizeof buffer, &got);
            EXPECT_EQ(code, kBadHead) << c.response;
        }
        EXPECT_EQ(qvsl_http_impl_disconnect(handle), QVSL_SUCCESS);
    }
}

// Two Content-Length headers are accepted when their values agree once the blank after the second
// 3 is dropped. "000000003" has nine digits but the value 3, so digits are not simply counted.
// Both answers come on one connection, and body() appends, which is why the text ends as "abcxyz".
TEST_F(HttpImpl, EqualDuplicateLengthsAndNineDigitsWithLeadingZerosAreAccepted) {
    loopback_server server({{expect_request(),
                             reply("HTTP/1.1 200 OK\r\nContent-Length: 3\r\ncontent-length: 3 \r\n\r\nabc"),
                             expect_request(),
                             reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                   "000000003\r\nxyz\r\n0\r\n\r\n")}});
    connect(server);
    ASSERT_EQ(get(), QVSL_SUCCESS);
    std::string text;
    EXPECT_EQ(body(&text), QVSL_SUCCESS);
    ASSERT_EQ(get(), QVSL_SUCCESS);
    EXPECT_EQ(body(&text), QVSL_SUCCESS);
    EXPECT_EQ(text, "abcxyz");
}

// The value is matched without regard to case, so "CLOSE" ends the first connection and /2 opens
// the second. The record of that second connection holds both /2 and /3, which proves that /3 used
// the same socket.
TEST_F(HttpImpl, ConnectionCloseMakesTheNextSendReconnect) {
    loopback_server server({{expect_request(), reply("HTTP/1.1 200 OK\r\nConnection: CLOSE\r\nContent-Length: 1\r\n\r\na")},
                            {expect_request(),
                             reply("HTTP/1.1 200 OK\r\nConnection: keep-alive, close\r\nContent-Length: 0\r\n\r\n"),
                             expect_request(), reply("HTTP/1.1 201 OK\r\n\r\n")}});
    connect(server);
    std::string text;
    ASSERT_EQ(get("/1"), QVSL_SUCCESS);
    EXPECT_EQ(body(&text), QVSL_SUCCESS);
    ASSERT_EQ(get("/2"), QVSL_SUCCESS);
    EXPECT_EQ(body(&text), QVSL_SUCCESS);
    // "close" is compared whole: a list holding it keeps the connection.
    ASSERT_EQ(get("/3"), QVSL_SUCCESS);
    EXPECT_EQ(status(), 201);
    EXPECT_EQ(text, "a");
    server.stop();
    EXPECT_EQ(server.connections(), 2u);
    EXPECT_EQ(server.received(1), "GET /2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\nGET /3 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST_F(HttpImpl, ASilentPeerTimesOut) {
    loopback_server server({{expect_request(), silence(1000)}});
    // The timeout of 100 is far shorter than the peer's silence of 1000, so the wait for the head
    // ends by the clock and not by a close.
    connect(server, 100);
    EXPECT_EQ(get(), kSocketTimeout);
}

TEST_F(HttpImpl, LargeBodiesArriveWhole) {
    std::string payload(1 << 20, '\0');
    // i * 7 alone repeats every 256 bytes, and i / 251 shifts the pattern so that a block lost or
    // repeated at that distance is seen: byte 0 is 0, while byte 256 is 1792 + 1, which is 1
    // modulo 256.
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 7 + i / 251);
    loopback_server server(
        {{expect_request(), reply("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(payload.size()) +
                                  "\r\n\r\n" + payload)}});
    connect(server);
    ASSERT_EQ(get(), QVSL_SUCCESS);
    std::string text;
    EXPECT_EQ(body(&text, 256 * 1024), QVSL_SUCCESS);
    // Compared as a bool so that a failure prints two sizes instead of two strings of a megabyte.
    EXPECT_TRUE(text == payload) << "sizes " << text.size() << " and " << payload.size();
}

TEST_F(HttpImpl, ConnectChecksItsArgumentsAndPassesSocketCodes) {
    error_capture capture({QVSL_PKG_HTTP});
    void* c = nullptr;
    EXPECT_EQ(qvsl_http_impl_connect(nullptr, "127.0.0.1", 80, 0, 0), kInvalidArg);
    EXPECT_EQ(qvsl_http_impl_connect(&c, "", 80, 0, 0), kInvalidArg);
    EXPECT_EQ(qvsl_http_impl_connect(&c, "127.0.0.1", 0, 0, 0), kInvalidArg);
    EXPECT_EQ(qvsl_http_impl_send_request(nullptr, "GET", kHead, "/", 0), kInvalidArg);
    EXPECT_EQ(qvsl_http_impl_read(nullptr, nullptr, 0, nullptr), kInvalidArg);
    for (const auto& r : capture.all()) EXPECT_EQ(r.source, "qvsl_http_impl");
    uint16_t port;
    {
        // The port is taken from a live server that is gone at the end of this block, which leaves
        // a port number where nobody listens.
        loopback_server gone({});
        port = gone.port();
    }
    EXPECT_EQ(qvsl_http_impl_connect(&c, "127.0.0.1", port, 0, 2000), kSocketRefused);
    // A failed connect leaves the handle null, so there is nothing to disconnect.
    EXPECT_EQ(c, nullptr);
}

TEST_F(HttpImpl, HeadersAreLookedUpWithoutCaseAndTheLastOneWins) {
    loopback_server server({{expect_request(), reply("HTTP/1.1 200 OK\r\nX-A:   one\r\nx-a: two\r\n\r\n")}});
    connect(server);
    // Before the first response a lookup succeeds and leaves the out pointer alone, so callers
    // must set it beforehand. Once a head has been read, a missing name gives kNotFound instead.
    const char* value = "untouched";
    EXPECT_EQ(qvsl_http_impl_get_header(connection_, "X-A", &value), QVSL_SUCCESS) << "no head yet";
    EXPECT_STREQ(value, "untouched");
    ASSERT_EQ(get(), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_http_impl_get_header(connection_, "X-A", &value), QVSL_SUCCESS);
    // The names differ only in case and count as one header. The later value replaces the earlier
    // one, and blanks after the colon are not part of a value.
    EXPECT_STREQ(value, "two");
    EXPECT_EQ(qvsl_http_impl_get_header(connection_, "Missing", &value), kNotFound);
}

TEST_F(HttpImpl, ResolveCopiesTheListAndCutsOnlyAtAWholeAddress) {
    char buffer[64];
    ASSERT_EQ(qvsl_http_impl_resolve("127.0.0.1", buffer, sizeof buffer), QVSL_SUCCESS);
    EXPECT_STREQ(buffer, "127.0.0.1");
    // Six bytes would hold "127.0" and its terminator, but no whole address. The call still
    // reports success, so an empty string is the only sign that nothing fitted.
    ASSERT_EQ(qvsl_http_impl_resolve("127.0.0.1", buffer, 6), QVSL_SUCCESS);
    EXPECT_STREQ(buffer, "") << "a cut address would be another one";
}

// The third case shows the treatment of blanks: those before the version and between the fields
// are skipped, while the one at the end of the reason is kept. A status line without a reason
// gives an empty string, not null.
TEST_F(HttpImpl, TheReasonIsReadWithinItsLineAndAnInterimResponseIsTheResponse) {
    const struct {
        const char* response;
        int32_t status;
        const char* reason;
    } cases[] = {
        {"HTTP/1.1 20\r\nX-Next: line\r\n\r\n", 20, ""},  // three characters on would cross the line
        {"HTTP/1.1 200\r\n\r\n", 200, ""},
        {"  HTTP/1.0   503   Busy now \r\n\r\n", 503, "Busy now "},
        {"HTTP/1.1 100 Continue\r\n\r\n", 100, "Continue"},  // 1xx is not skipped
    };
    for (const auto& c : cases) {
        loopback_server server({{expect_request(), reply(c.response)}});
        void* handle = nullptr;
        ASSERT_EQ(qvsl_http_impl_connect(&handle, "127.0.0.1", server.port(), 0, 5000), QVSL_SUCCESS);
        ASSERT_EQ(qvsl_http_impl_send_request(handle, "GET", kHead, "/", 0), QVSL_SUCCESS) << c.response;
        const char* reason = nullptr;
        int32_t status = 0;
        // The version pointer may be null when the caller does not want that value.
        ASSERT_EQ(qvsl_http_impl_get_status(handle, nullptr, &status, &reason), QVSL_SUCCESS);
        EXPECT_EQ(status, c.status) << c.response;
        EXPECT_STREQ(reason, c.reason) << c.response;
        EXPECT_EQ(qvsl_http_impl_disconnect(handle), QVSL_SUCCESS);
    }
}

namespace {

// A first response followed, in the same write, by bytes that are no answer
// to the next request: the next request must go on a fresh connection and
// read only what came after it went out.
struct stale_case {
    // Used both in failure messages and as the test name's suffix, so it must be unique and hold
    // only letters, digits or underscores, as GoogleTest demands.
    const char* name;
    std::string first;  // the first answer and what follows it at once
    int32_t first_status;
    std::string first_body;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of stale_case.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const stale_case& c, std::ostream* out) { *out << c.name; }

class HttpImplStale : public HttpImpl, public ::testing::WithParamInterface<stale_case> {};

// A complete and valid response, so a client that took it for its answer would see no error; only
// the body text, or the connection count, gives it away.
const std::string kForged = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nforged";

}  // namespace

TEST_P(HttpImplStale, NothingThatArrivedBeforeARequestIsItsAnswer) {
    const stale_case& c = GetParam();
    // The first peer stays silent with its socket open, so a reconnect is the client's own
    // decision and not a reaction to a close.
    loopback_server server({{expect_request(), reply(c.first), silence(3000)},
                            {expect_request(), reply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nreal")}});
    connect(server);
    ASSERT_EQ(get("/1"), QVSL_SUCCESS);
    EXPECT_EQ(status(), c.first_status);
    std::string text;
    EXPECT_EQ(body(&text), QVSL_SUCCESS);
    EXPECT_EQ(text, c.first_body);
    ASSERT_EQ(get("/2"), QVSL_SUCCESS);
    EXPECT_EQ(status(), 200);
    // body() appends to the string, so the first answer has to be cleared before the second is
    // compared.
    text.clear();
    EXPECT_EQ(body(&text), QVSL_SUCCESS);
    EXPECT_EQ(text, "real");
    server.stop();
    EXPECT_EQ(server.connections(), 2u);
    EXPECT_EQ(server.received(0), "GET /1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
}

// The last two cases depend on how framing is chosen. With neither a length nor chunked coding,
// the body is empty and is not read up to the close. "gzip, chunked" is not taken as chunked, so
// the Content-Length of 4 decides and the body is "body".
INSTANTIATE_TEST_SUITE_P(
    Cases, HttpImplStale,
    ::testing::Values(
        stale_case{"AfterABody", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody" + kForged, 200, "body"},
        stale_case{"AfterAChunkedBody", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbody\r\n0\r\n\r\n" + kForged,
                   200, "body"},
        stale_case{"AfterContinue", "HTTP/1.1 100 Continue\r\n\r\n" + kForged, 100, ""},
        stale_case{"AfterEarlyHints", "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n" + kForged, 103, ""},
        stale_case{"AfterABodyWithoutFraming", "HTTP/1.1 200 OK\r\n\r\n" + kForged, 200, ""},
        stale_case{"AfterAnotherTransferCoding",
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\nContent-Length: 4\r\n\r\nbody" + kForged, 200,
                   "body"}),
    [](const ::testing::TestParamInfo<stale_case>& info) { return std::string(info.param.name); });

// The 304 and 204 heads announce bytes that the peer does not send. The client has to treat the
// body as empty at once and keep the socket: the count of one connection shows that /2 followed /1
// on it.
TEST_F(HttpImpl, ResponsesThatCannotHaveABodyHaveNoneWhateverTheirHeadersSay) {
    for (const char* response : {"HTTP/1.1 304 Not Modified\r\nContent-Length: 10\r\n\r\n",
                                 "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n",
                                 "HTTP/1.1 304 Not Modified\r\nTransfer-Encoding: chunked\r\n\r\n"}) {
        // The next answer comes only when asked for: a body read into it
        // would wait for bytes that never come.
        loopback_server server({{expect_request(), reply(response), expect_request(), reply(
                                     "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nnext")}});
        void* handle = nullptr;
        ASSERT_EQ(qvsl_http_impl_connect(&handle, "127.0.0.1", server.port(), 0, 2000), QVSL_SUCCESS);
        std::swap(handle, connection_);
        ASSERT_EQ(get("/1"), QVSL_SUCCESS) << response;
        std::string text;
        EXPECT_EQ(body(&text), QVSL_SUCCESS) << response;
        EXPECT_EQ(text, "") << response;
        ASSERT_EQ(get("/2"), QVSL_SUCCESS) << response;
        EXPECT_EQ(body(&text), QVSL_SUCCESS) << response;
        EXPECT_EQ(text, "next") << response;
        std::swap(handle, connection_);
        EXPECT_EQ(qvsl_http_impl_disconnect(handle), QVSL_SUCCESS);
        server.stop();
        EXPECT_EQ(server.connections(), 1u) << response;
    }
}

// Unlike a 204 or 304, a 1xx answer has an empty body and also costs the socket, because a final
// answer to the same request may still follow on it. The 101 case shows that a Content-Length does
// not give such an answer a body.
TEST_F(HttpImpl, AnInterimAnswerLeavesItsSocketToTheFinalAnswer) {
    for (const char* interim : {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n",
                                "HTTP/1.1 101 Switching\r\nContent-Length: 3\r\n\r\n"}) {
        // The final answer to /1 comes only once another request is on this
        // socket: were the socket kept, it would answer /2.
        loopback_server server({{expect_request(), reply(interim), expect_request(), reply(kForged)},
                                {expect_request(), reply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nreal")}});
        void* handle = nullptr;
        ASSERT_EQ(qvsl_http_impl_connect(&handle, "127.0.0.1", server.port(), 0, 2000), QVSL_SUCCESS);
        std::swap(handle, connection_);
        ASSERT_EQ(get("/1"), QVSL_SUCCESS) << interim;
        // Integer division keeps the class of the status: 100, 101 and 103 all give 1.
        EXPECT_EQ(status() / 100, 1) << interim;
        std::string text;
        EXPECT_EQ(body(&text), QVSL_SUCCESS) << interim;
        EXPECT_EQ(text, "") << interim;
        ASSERT_EQ(get("/2"), QVSL_SUCCESS) << interim;
        EXPECT_EQ(status(), 200) << interim;
        EXPECT_EQ(body(&text), QVSL_SUCCESS) << interim;
        EXPECT_EQ(text, "real") << interim;
        std::swap(handle, connection_);
        EXPECT_EQ(qvsl_http_impl_disconnect(handle), QVSL_SUCCESS);
        server.stop();
        EXPECT_EQ(server.connections(), 2u) << interim;
    }
}

// Leading zeros do not count towards the size limit but do count towards the length of the line.
// 31 zeros and a 5 mean 5 bytes, and 28 zeros and "12" mean 18, as sizes are hex. "100000000" is 2
// to the power of 32, one more than 32 bits hold, and 5000 zeros before a 1 are refused although
// the value is small.
TEST_F(HttpImpl, AChunkSizeIsReadWholeWhateverItsLeadingZeros) {
    const std::string zeros31(31, '0');
    const std::string zeros28(28, '0');
    const struct {
        std::string chunks;
        qvsl_error_code code;
        // The number of body bytes handed over before the result; the refused cases deliver none.
        size_t size;
    } cases[] = {
        {zeros31 + "5\r\nhello\r\n0\r\n\r\n", QVSL_SUCCESS, 5},
        {zeros28 + "12\r\n" + std::string(0x12, 'x') + "\r\n" + zeros31 + "0\r\n\r\n", QVSL_SUCCESS, 0x12},
        {"00000000000000000000000000000000000000000000000000000000000000001;ext=" + zeros31 + "\r\nx\r\n0\r\n\r\n",
         QVSL_SUCCESS, 1},
        {zeros28 + "100000000\r\n", kBadHead, 0},  // nine significant digits
        {std::string(5000, '0') + "1\r\nx\r\n0\r\n\r\n", kBadHead, 0},  // above the line's cap
    };
    for (const auto& c : cases) {
        loopback_server server(
            {{expect_request(), reply("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + c.chunks)}});
        void* handle = nullptr;
        ASSERT_EQ(qvsl_http_impl_connect(&handle, "127.0.0.1", server.port(), 0, 2000), QVSL_SUCCESS);
        std::swap(handle, connection_);
        ASSERT_EQ(get(), QVSL_SUCCESS);
        std::string text;
        EXPECT_EQ(body(&text), c.code) << c.chunks.substr(0, 80);
        EXPECT_EQ(text.size(), c.size) << c.chunks.substr(0, 80);
        std::swap(handle, connection_);
        EXPECT_EQ(qvsl_http_impl_disconnect(handle), QVSL_SUCCESS);
    }
}

TEST_F(HttpImpl, ABodyReadThatTimedOutLosesTheStreamAtOnce) {
    loopback_server server({{expect_request(), reply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"), silence(3000)},
                            {expect_request(), reply("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok")}});
    connect(server, 300);
    ASSERT_EQ(get("/1"), QVSL_SUCCESS);
    char buffer[16];
    uint32_t got = 0;
    ASSERT_EQ(qvsl_http_impl_read(connection_, buffer, sizeof buffer, &got), QVSL_SUCCESS);
    // A read returns what has arrived, here 3 of 10 bytes, and does not wait to fill the buffer.
    // The next read finds nothing and runs into the timeout of 300.
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(qvsl_http_impl_read(connection_, buffer, sizeof buffer, &got), kSocketTimeout);
    // Where the body ends is unknown now: no second wait for it.
    EXPECT_EQ(qvsl_http_impl_read(connection_, buffer, sizeof buffer, &got), kBadHead);
    EXPECT_EQ(got, 0u);
    // The lost stream does not spoil the handle: the next request goes out on a fresh socket,
    // served by the second list.
    ASSERT_EQ(get("/2"), QVSL_SUCCESS);
    std::string text;
    EXPECT_EQ(body(&text), QVSL_SUCCESS);
    EXPECT_EQ(text, "ok");
}

namespace {
// Global because the release hook receives just the data and its size, with no place for a test's
// own state. The bytes are copied during the call, since the buffer is about to be released.
std::vector<std::string> g_released;
void record_release(const char* data, size_t size) { g_released.emplace_back(data, size); }
}  // namespace

TEST_F(HttpImpl, TheCopyOfTheRequestIsWipedBeforeItIsReleased) {
    const std::string credential = "Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n";
    const std::string small = "Host: 127.0.0.1\r\n" + credential + "\r\n";
    // The padding makes this request larger than 2048 bytes, so its copy takes the heap path,
    // while the small one covers the other path.
    const std::string large = "Host: 127.0.0.1\r\n" + credential + "X-Pad: " + std::string(4000, 'p') + "\r\n\r\n";
    loopback_server server({{expect_request(), reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), expect_request(),
                             reply("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n")}});
    connect(server);
    g_released.clear();
    qvsl::http_impl::observe_request_release(record_release);
    EXPECT_EQ(qvsl_http_impl_send_request(connection_, "GET", small.c_str(), "http://h/", 0), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_http_impl_send_request(connection_, "GET", large.c_str(), "http://h/", 0), QVSL_SUCCESS);
    // The hook is removed once both sends are done, so that requests of later tests are not
    // recorded.
    qvsl::http_impl::observe_request_release(nullptr);
    ASSERT_EQ(g_released.size(), 2u);
    EXPECT_GT(g_released[1].size(), 2048u) << "the copy on the heap";
    for (const std::string& copy : g_released) {
        // Compared with zeros of the same length, so a single byte left over from the request
        // fails the test.
        EXPECT_EQ(copy, std::string(copy.size(), '\0'));
    }
    server.stop();
    EXPECT_NE(server.received(0).find(credential), std::string::npos) << "what was sent is the request itself";
}
