#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "error_capture.h"
#include "log_capture.h"
#include "loopback_server.h"
#include "qvsl_http.h"
#include "qvsl_http_impl.h"

namespace {

using namespace qvsl_test;

constexpr qvsl_error_code kInvalidArg = 0x90140001u;
constexpr qvsl_error_code kNotInitialized = 0x90140007u;
constexpr qvsl_error_code kSocketTimeout = 0x90040084u;
constexpr qvsl_error_code kSocketRefused = 0x90040088u;
constexpr qvsl_error_code kBadHead = 0x90140089u;
constexpr uint32_t kValidationLog = 34;

// A transport table that records what the client asks of it; connects to
// the addresses in `refused` fail, the others succeed without any network.
struct recorder {
    std::vector<std::string> connects;  // "address:port/flag"
    std::vector<std::string> requests;  // "METHOD target\nhead"
    int resolves = 0;
    std::string resolve_list;
    std::set<std::string> refused;
};

recorder g_rec;
int g_token;

qvsl_error_code fake_connect(void** out, const char* address, uint16_t port, uint8_t flag, uint32_t) {
    g_rec.connects.push_back(std::string(address) + ":" + std::to_string(port) + "/" + std::to_string(flag));
    if (g_rec.refused.count(address) != 0) return kSocketRefused;
    *out = &g_token;
    return QVSL_SUCCESS;
}
qvsl_error_code fake_disconnect(void*) { return QVSL_SUCCESS; }
qvsl_error_code fake_send_request(void*, const char* method, const char* head, const char* target, uint32_t) {
    g_rec.requests.push_back(std::string(method) + " " + target + "\n" + head);
    return QVSL_SUCCESS;
}
qvsl_error_code fake_send_body(void*, const void*, uint32_t) { return QVSL_SUCCESS; }
qvsl_error_code fake_get_status(void*, const char**, int32_t* status, const char**) {
    *status = 200;
    return QVSL_SUCCESS;
}
qvsl_error_code fake_get_header(void*, const char*, const char**) { return QVSL_SUCCESS; }
qvsl_error_code fake_read(void*, void*, uint32_t, uint32_t* out_count) {
    *out_count = 0;
    return QVSL_SUCCESS;
}
qvsl_error_code fake_resolve(const char*, char* out, uint32_t capacity) {
    ++g_rec.resolves;
    if (g_rec.resolve_list.empty()) return 0x9004003Eu;
    std::strncpy(out, g_rec.resolve_list.c_str(), capacity - 1);
    out[capacity - 1] = '\0';
    return QVSL_SUCCESS;
}

constexpr qvsl_http_provider kFake = {fake_connect,    fake_disconnect, fake_send_request, fake_send_body,
                                      fake_get_status, fake_get_header, fake_read,         nullptr};
constexpr qvsl_http_provider kFakeResolving = {fake_connect,    fake_disconnect, fake_send_request, fake_send_body,
                                               fake_get_status, fake_get_header, fake_read,         fake_resolve};

class Http : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qvsl_http_initialize(), QVSL_SUCCESS);
        g_rec = recorder{};
    }
    void TearDown() override {
        for (qvsl_http_connection* c : connections_) EXPECT_EQ(qvsl_http_connection_release(c), QVSL_SUCCESS);
        EXPECT_EQ(qvsl_http_shutdown(), QVSL_SUCCESS);
        EXPECT_EQ(qvsl_http_init_count(), 0u);
    }
    qvsl_http_connection* make(const char* proxy = nullptr, uint32_t timeout_ms = 5000) {
        qvsl_http_connection* c = nullptr;
        EXPECT_EQ(qvsl_http_connection_create(&c, proxy, timeout_ms), QVSL_SUCCESS);
        connections_.push_back(c);
        return c;
    }
    static std::string body(qvsl_http_connection* c) {
        std::string text;
        char buffer[1000];
        for (;;) {
            uint32_t got = 0;
            EXPECT_EQ(qvsl_http_read(c, buffer, sizeof buffer, &got), QVSL_SUCCESS);
            if (got == 0) return text;
            text.append(buffer, got);
        }
    }

    std::vector<qvsl_http_connection*> connections_;
};

std::string ok(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

TEST(HttpLifeCycle, EveryOperationNeedsTheInitializedPackage) {
    ASSERT_EQ(qvsl_http_init_count(), 0u);
    qvsl_http_connection* c = nullptr;
    char buffer[4];
    uint32_t got = 0;
    EXPECT_EQ(qvsl_http_set_provider(nullptr), kNotInitialized);
    EXPECT_EQ(qvsl_http_connection_create(&c, nullptr, 0), kNotInitialized);
    EXPECT_EQ(qvsl_http_set_proxy_credentials(c, "u", "p"), kNotInitialized);
    EXPECT_EQ(qvsl_http_get(c, nullptr, "http://h/"), kNotInitialized);
    EXPECT_EQ(qvsl_http_post(c, nullptr, 0, "http://h/"), kNotInitialized);
    EXPECT_EQ(qvsl_http_write(c, buffer, 1), kNotInitialized);
    EXPECT_EQ(qvsl_http_get_status(c, nullptr, nullptr, nullptr), kNotInitialized);
    EXPECT_EQ(qvsl_http_get_header(c, "X", nullptr), kNotInitialized);
    EXPECT_EQ(qvsl_http_read(c, buffer, sizeof buffer, &got), kNotInitialized);
    EXPECT_EQ(qvsl_http_connection_release(c), kNotInitialized);
    EXPECT_EQ(qvsl_http_shutdown(), QVSL_NOT_INITIALIZED);
}

TEST_F(Http, AGetAndAPostWriteExactlyTheseBytes) {
    loopback_server server({{expect_request(), reply(ok("first")), expect_request(), reply(ok("")),
                             expect_request(), reply(ok("third"))}});
    qvsl_http_connection* c = make();
    qvsl_stringmap* headers = nullptr;
    ASSERT_EQ(qvsl_stringmap_create(&headers, 16, 0), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_stringmap_set(headers, "User-Agent", "QVSL CDS 1.0"), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_stringmap_set(headers, "X-Second", "2"), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_http_get(c, headers, server.url("/content?id=1&class=a").c_str()), QVSL_SUCCESS);
    EXPECT_EQ(body(c), "first");
    ASSERT_EQ(qvsl_http_post(c, nullptr, 0, server.url("/empty").c_str()), QVSL_SUCCESS);
    EXPECT_EQ(body(c), "");
    ASSERT_EQ(qvsl_http_post(c, headers, 7, server.url("/q").c_str()), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_http_write(c, "abc", 3), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_http_write(c, "defg", 4), QVSL_SUCCESS);
    int32_t status = 0;
    ASSERT_EQ(qvsl_http_get_status(c, nullptr, &status, nullptr), QVSL_SUCCESS);
    EXPECT_EQ(status, 200);
    EXPECT_EQ(body(c), "third");
    EXPECT_EQ(qvsl_stringmap_delete(headers), QVSL_SUCCESS);
    server.stop();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
    EXPECT_EQ(server.connections(), 1u) << "keep-alive: one connection for all three";
    EXPECT_EQ(server.received(0),
              "GET /content?id=1&class=a HTTP/1.1\r\n" + host +
                  "User-Agent: QVSL CDS 1.0\r\nX-Second: 2\r\n\r\n"
                  "POST /empty HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n"
                  "POST /q HTTP/1.1\r\n" + host +
                  "User-Agent: QVSL CDS 1.0\r\nX-Second: 2\r\nContent-Length: 7\r\n\r\nabcdefg");
}

TEST_F(Http, ASecondRequestDrainsTheUnreadBodyAndAnotherPortReconnects) {
    const std::string big(5000, 'b');
    loopback_server first({{expect_request(), reply(ok(big)), expect_request(), reply(ok("second"))}});
    loopback_server other({{expect_request(), reply(ok("other"))}});
    qvsl_http_connection* c = make();
    ASSERT_EQ(qvsl_http_get(c, nullptr, first.url("/1").c_str()), QVSL_SUCCESS);
    char buffer[10];
    uint32_t got = 0;
    ASSERT_EQ(qvsl_http_read(c, buffer, sizeof buffer, &got), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_http_get(c, nullptr, first.url("/2").c_str()), QVSL_SUCCESS);
    EXPECT_EQ(body(c), "second");
    ASSERT_EQ(qvsl_http_get(c, nullptr, other.url("/3").c_str()), QVSL_SUCCESS);
    EXPECT_EQ(body(c), "other");
    first.stop();
    EXPECT_EQ(first.connections(), 1u);
}

TEST_F(Http, ASilentServerTimesOut) {
    loopback_server server({{expect_request(), silence(1500)}});
    qvsl_http_connection* c = make(nullptr, 200);
    EXPECT_EQ(qvsl_http_get(c, nullptr, server.url().c_str()), kSocketTimeout);
}

TEST_F(Http, AKeptConnectionThatTimesOutIsNotAskedAgain) {
    // The server has the second request and is slow: that is a time-out,
    // not a peer that closed, so nothing goes out twice.
    loopback_server server({{expect_request(), reply(ok("a")), expect_request(), silence(1500)},
                            {expect_request(), reply(ok("again"))}});
    qvsl_http_connection* c = make(nullptr, 300);
    ASSERT_EQ(qvsl_http_get(c, nullptr, server.url("/1").c_str()), QVSL_SUCCESS);
    EXPECT_EQ(body(c), "a");
    EXPECT_EQ(qvsl_http_get(c, nullptr, server.url("/2").c_str()), kSocketTimeout);
    server.stop();
    EXPECT_EQ(server.connections(), 1u);
}

TEST_F(Http, AfterABrokenHeadOrChunkTheNextRequestGoesOnAFreshConnection) {
    // What follows a broken head or chunk line is no longer framed: the
    // next answer must not be read out of it.
    const std::string stale = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstale";
    const std::vector<std::string> broken = {
        "HTTP/1.1 200 OK\r\nno colon here\r\n\r\n" + stale,
        "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n" + stale,
    };
    for (const std::string& answer : broken) {
        loopback_server server({{expect_request(), reply(answer), expect_request(), reply(ok("wrong"))},
                                {expect_request(), reply(ok("fresh"))}});
        qvsl_http_connection* c = make();
        const qvsl_error_code first = qvsl_http_get(c, nullptr, server.url("/1").c_str());
        if (first == QVSL_SUCCESS) {
            char buffer[16];
            uint32_t got = 0;
            EXPECT_EQ(qvsl_http_read(c, buffer, sizeof buffer, &got), kBadHead) << answer;
        } else {
            EXPECT_EQ(first, kBadHead) << answer;
            int32_t status = 0;
            EXPECT_EQ(qvsl_http_get_status(c, nullptr, &status, nullptr), kBadHead) << "no stale head";
        }
        ASSERT_EQ(qvsl_http_get(c, nullptr, server.url("/2").c_str()), QVSL_SUCCESS) << answer;
        EXPECT_EQ(body(c), "fresh") << answer;
        server.stop();
        EXPECT_EQ(server.connections(), 2u) << answer;
    }
}

TEST_F(Http, UrlsGiveHostPortAndPath) {
    ASSERT_EQ(qvsl_http_set_provider(&kFake), QVSL_SUCCESS);
    const struct {
        const char* url;
        const char* connect;
        const char* request;
    } cases[] = {
        {"host", "host:80/0", "GET /\nHost: host\r\n\r\n"},
        {"host:8080/x", "host:8080/0", "GET /x\nHost: host:8080\r\n\r\n"},
        {"host/a:b", "host:80/0", "GET /a:b\nHost: host\r\n\r\n"},
        {"HTTP://Other:81/p?q=1", "Other:81/0", "GET /p?q=1\nHost: Other:81\r\n\r\n"},
        {"http://h:80/", "h:80/0", "GET /\nHost: h\r\n\r\n"},
    };
    for (const auto& c : cases) {
        g_rec = recorder{};
        qvsl_http_connection* connection = make();
        ASSERT_EQ(qvsl_http_get(connection, nullptr, c.url), QVSL_SUCCESS) << c.url;
        ASSERT_EQ(g_rec.connects.size(), 1u);
        EXPECT_EQ(g_rec.connects[0], c.connect) << c.url;
        ASSERT_EQ(g_rec.requests.size(), 1u);
        EXPECT_EQ(g_rec.requests[0], c.request) << c.url;
    }
    EXPECT_EQ(qvsl_http_set_provider(nullptr), QVSL_SUCCESS);
}

TEST_F(Http, UnsafeOrBrokenUrlsAndHeadersAreRefusedBeforeAnyConnect) {
    ASSERT_EQ(qvsl_http_set_provider(&kFake), QVSL_SUCCESS);
    log_capture log({QVSL_PKG_HTTP}, QVSL_LOG_LEVEL_ERROR);
    const std::string long_host = "http://" + std::string(256, 'h') + "/";
    const char* urls[] = {
        "://",                         // only a scheme
        "http://ho st/",               // a blank inside the host
        "http://host\r\nX: y/",        // request splitting through the host
        "http://host/a b",             // a blank in the target
        "http://host/a\r\nX: y",       // request splitting through the target
        "http://host/\x01",            // another control byte
        "http://host:65536/",          // a port above 65535, never cut
        "http://host:8o/",             // a port that is not a number
        "http://host:/",               // an empty port
        "https://host/",               // not http, and no proxy
        "ftp://host/",
        long_host.c_str(),             // a host above 255 characters, never cut
    };
    qvsl_http_connection* c = make();
    for (const char* url : urls) EXPECT_EQ(qvsl_http_get(c, nullptr, url), kInvalidArg) << url;
    EXPECT_EQ(qvsl_http_get(c, nullptr, nullptr), kInvalidArg);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines()[0].text, "Failed to parse hostname: ");

    qvsl_stringmap* headers = nullptr;
    ASSERT_EQ(qvsl_stringmap_create(&headers, 16, 0), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_stringmap_set(headers, "X-Evil", "a\r\nHost: other"), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_http_get(c, headers, "http://host/"), kInvalidArg);
    ASSERT_EQ(qvsl_stringmap_clear(headers), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_stringmap_set(headers, "X-Evil\n", "a"), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_http_post(c, headers, 1, "http://host/"), kInvalidArg);
    EXPECT_EQ(qvsl_stringmap_delete(headers), QVSL_SUCCESS);
    EXPECT_TRUE(g_rec.requests.empty());
    EXPECT_TRUE(g_rec.connects.empty());
    qvsl_http_connection* bad = nullptr;
    EXPECT_EQ(qvsl_http_connection_create(&bad, "http://:3128", 0), kInvalidArg);
    EXPECT_EQ(bad, nullptr);
    EXPECT_EQ(qvsl_http_set_provider(nullptr), QVSL_SUCCESS);
}

TEST_F(Http, ThroughAProxyTheTargetIsTheWholeUrlAndOnlyTheProxyGetsTheCredential) {
    ASSERT_EQ(qvsl_http_set_provider(&kFake), QVSL_SUCCESS);
    log_capture log({QVSL_PKG_HTTP, kValidationLog},
                    QVSL_LOG_LEVEL_ERROR | QVSL_LOG_LEVEL_WARNING | QVSL_LOG_LEVEL_INFO | QVSL_LOG_LEVEL_DEBUG);
    qvsl_http_connection* proxied = make("http://proxy.example:3128/ignored");
    ASSERT_EQ(qvsl_http_set_proxy_credentials(proxied, "user", "secret"), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_http_get(proxied, nullptr, "example.com/x"), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_http_get(proxied, nullptr, "https://other.example/y"), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_http_set_proxy_credentials(proxied, "user", ""), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_http_post(proxied, nullptr, 0, "http://example.com:81/z"), QVSL_SUCCESS);

    qvsl_http_connection* direct = make();
    ASSERT_EQ(qvsl_http_set_proxy_credentials(direct, "user", "secret"), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_http_get(direct, nullptr, "http://example.com/x"), QVSL_SUCCESS);

    EXPECT_EQ(g_rec.connects, (std::vector<std::string>{"proxy.example:3128/1", "example.com:80/0"}))
        << "one proxy connection serves every host";
    ASSERT_EQ(g_rec.requests.size(), 4u);
    // "user:secret" and "user:" in Base64.
    EXPECT_EQ(g_rec.requests[0],
              "GET http://example.com/x\nHost: example.com\r\nProxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n");
    EXPECT_EQ(g_rec.requests[1], "GET https://other.example/y\nHost: other.example\r\n"
                                 "Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n");
    EXPECT_EQ(g_rec.requests[2], "POST http://example.com:81/z\nHost: example.com:81\r\n"
                                 "Proxy-Authorization: Basic dXNlcjo=\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(g_rec.requests[3], "GET /x\nHost: example.com\r\n\r\n") << "no credential without a proxy";
    bool saw_request_line = false;
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.text.find("secret"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("dXNlc"), std::string::npos) << line.text;
        saw_request_line |= line.text == "HTTP GET: example.com/x  (proxy=proxy.example:3128)";
    }
    EXPECT_TRUE(saw_request_line);
    EXPECT_EQ(qvsl_http_set_provider(nullptr), QVSL_SUCCESS);
}

TEST_F(Http, TheHostNameCacheHandsOutTheAddressesInTurn) {
    ASSERT_EQ(qvsl_http_set_provider(&kFakeResolving), QVSL_SUCCESS);
    g_rec.resolve_list = "10.0.0.1,10.0.0.2,10.0.0.3";
    for (int i = 0; i < 4; ++i) ASSERT_EQ(qvsl_http_get(make(), nullptr, "http://rr.test/"), QVSL_SUCCESS);
    EXPECT_EQ(g_rec.connects,
              (std::vector<std::string>{"10.0.0.1:80/0", "10.0.0.2:80/0", "10.0.0.3:80/0", "10.0.0.1:80/0"}));
    EXPECT_EQ(g_rec.resolves, 1);
    EXPECT_EQ(qvsl_http_set_provider(nullptr), QVSL_SUCCESS);
}

TEST_F(Http, AFailedAddressIsSkippedAndEachAddressIsTriedOncePerCall) {
    ASSERT_EQ(qvsl_http_set_provider(&kFakeResolving), QVSL_SUCCESS);
    g_rec.resolve_list = "10.0.0.1,10.0.0.2,10.0.0.3";
    g_rec.refused = {"10.0.0.1"};
    ASSERT_EQ(qvsl_http_get(make(), nullptr, "http://fo.test/"), QVSL_SUCCESS);
    EXPECT_EQ(g_rec.connects, (std::vector<std::string>{"10.0.0.1:80/0", "10.0.0.2:80/0"}));
    // The bad address is skipped by later calls too.
    g_rec.connects.clear();
    ASSERT_EQ(qvsl_http_get(make(), nullptr, "http://fo.test/"), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_http_get(make(), nullptr, "http://fo.test/"), QVSL_SUCCESS);
    EXPECT_EQ(g_rec.connects, (std::vector<std::string>{"10.0.0.3:80/0", "10.0.0.2:80/0"}));

    // All three fail: a fresh resolution clears the set, but its first answer
    // has already failed in this call, so the call ends with the last error.
    g_rec.connects.clear();
    g_rec.resolves = 0;
    g_rec.refused = {"10.0.0.1", "10.0.0.2", "10.0.0.3"};
    qvsl_http_connection* c = make();
    EXPECT_EQ(qvsl_http_get(c, nullptr, "http://fo.test/"), kSocketRefused);
    EXPECT_EQ(g_rec.connects, (std::vector<std::string>{"10.0.0.3:80/0", "10.0.0.2:80/0", "10.0.0.1:80/0"}));
    EXPECT_EQ(g_rec.resolves, 1);
    // The set was cleared by that resolution: the next call tries again.
    g_rec.refused.clear();
    g_rec.connects.clear();
    EXPECT_EQ(qvsl_http_get(c, nullptr, "http://fo.test/"), QVSL_SUCCESS);
    EXPECT_EQ(g_rec.connects.size(), 1u);
    EXPECT_EQ(qvsl_http_set_provider(nullptr), QVSL_SUCCESS);
}

TEST_F(Http, OneCallTriesABoundedNumberOfAddresses) {
    ASSERT_EQ(qvsl_http_set_provider(&kFakeResolving), QVSL_SUCCESS);
    for (int i = 1; i <= 20; ++i) {
        const std::string address = "10.1.0." + std::to_string(i);
        g_rec.resolve_list += (i > 1 ? "," : "") + address;
        g_rec.refused.insert(address);
    }
    EXPECT_EQ(qvsl_http_get(make(), nullptr, "http://many.test/"), kSocketRefused);
    EXPECT_EQ(g_rec.connects.size(), QVSL_HTTP_CONNECT_ATTEMPTS);
    EXPECT_EQ(qvsl_http_set_provider(nullptr), QVSL_SUCCESS);
}

TEST_F(Http, AFailedResolutionConnectsToTheNameItself) {
    ASSERT_EQ(qvsl_http_set_provider(&kFakeResolving), QVSL_SUCCESS);
    log_capture log({QVSL_PKG_HTTP}, QVSL_LOG_LEVEL_WARNING);
    g_rec.refused = {"unknown.test"};
    EXPECT_EQ(qvsl_http_get(make(), nullptr, "http://unknown.test/"), kSocketRefused);
    EXPECT_EQ(g_rec.connects, (std::vector<std::string>{"unknown.test:80/0"})) << "one try";
    ASSERT_FALSE(log.lines().empty());
    EXPECT_EQ(log.lines()[0].text, "Hostname Resolve: unknown.test -> Failed");
    EXPECT_EQ(qvsl_http_set_provider(nullptr), QVSL_SUCCESS);
}

TEST_F(Http, AnIncompleteTableIsRefusedAndConnectionsKeepTheirCopy) {
    qvsl_http_provider broken = kFake;
    broken.read = nullptr;
    EXPECT_EQ(qvsl_http_set_provider(&broken), kInvalidArg);
    loopback_server server({{expect_request(), reply(ok("real"))}});
    qvsl_http_connection* real = make();  // made with the default table
    ASSERT_EQ(qvsl_http_set_provider(&kFake), QVSL_SUCCESS);
    qvsl_http_connection* fake = make();
    ASSERT_EQ(qvsl_http_set_provider(nullptr), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_http_get(real, nullptr, server.url().c_str()), QVSL_SUCCESS);
    EXPECT_EQ(body(real), "real");
    ASSERT_EQ(qvsl_http_get(fake, nullptr, "http://nowhere.test/"), QVSL_SUCCESS);
    EXPECT_EQ(g_rec.connects.size(), 1u);
}

TEST_F(Http, AReaderBeforeAnyRequestAndBadArgumentsFail) {
    qvsl_http_connection* c = make();
    char buffer[4];
    uint32_t got = 0;
    EXPECT_EQ(qvsl_http_read(c, buffer, sizeof buffer, &got), kInvalidArg) << "no transport connection yet";
    EXPECT_EQ(qvsl_http_read(c, nullptr, 4, &got), kInvalidArg);
    EXPECT_EQ(qvsl_http_get_header(c, "", nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_http_write(c, buffer, 0), kInvalidArg);
    EXPECT_EQ(qvsl_http_set_proxy_credentials(c, "", "p"), kInvalidArg);
    EXPECT_EQ(qvsl_http_connection_create(nullptr, nullptr, 0), kInvalidArg);
    EXPECT_EQ(qvsl_http_connection_release(nullptr), QVSL_SUCCESS);
}

TEST_F(Http, AnAnswerNotReadToItsEndIsNeverServedToTheNextRequest) {
    // A POST whose answer was never read: its head and body are drained.
    {
        loopback_server server({{expect_request(), reply(ok("post answer")), expect_request(), reply(ok("get"))}});
        qvsl_http_connection* c = make();
        ASSERT_EQ(qvsl_http_post(c, nullptr, 3, server.url("/post").c_str()), QVSL_SUCCESS);
        ASSERT_EQ(qvsl_http_write(c, "abc", 3), QVSL_SUCCESS);
        ASSERT_EQ(qvsl_http_get(c, nullptr, server.url("/get").c_str()), QVSL_SUCCESS);
        EXPECT_EQ(body(c), "get");
        server.stop();
        EXPECT_EQ(server.connections(), 1u);
    }
    // A POST whose body was not sent whole: its server waits for the rest,
    // so the connection goes.
    {
        loopback_server server({{silence(3000)}, {expect_request(), reply(ok("get"))}});
        qvsl_http_connection* c = make(nullptr, 2000);
        ASSERT_EQ(qvsl_http_post(c, nullptr, 7, server.url("/post").c_str()), QVSL_SUCCESS);
        ASSERT_EQ(qvsl_http_write(c, "abc", 3), QVSL_SUCCESS);
        ASSERT_EQ(qvsl_http_get(c, nullptr, server.url("/get").c_str()), QVSL_SUCCESS);
        EXPECT_EQ(body(c), "get");
    }
    // A rest longer than a drain is worth: the connection goes.
    {
        loopback_server server({{expect_request(), reply(ok(std::string(1 << 20, 'r'))), silence(3000)},
                                {expect_request(), reply(ok("get"))}});
        qvsl_http_connection* c = make(nullptr, 2000);
        ASSERT_EQ(qvsl_http_get(c, nullptr, server.url("/big").c_str()), QVSL_SUCCESS);
        char buffer[10];
        uint32_t got = 0;
        ASSERT_EQ(qvsl_http_read(c, buffer, sizeof buffer, &got), QVSL_SUCCESS);
        ASSERT_EQ(qvsl_http_get(c, nullptr, server.url("/get").c_str()), QVSL_SUCCESS);
        EXPECT_EQ(body(c), "get");
    }
}

TEST_F(Http, TheCredentialsOfAUrlNeverReachALogLine) {
    ASSERT_EQ(qvsl_http_set_provider(&kFake), QVSL_SUCCESS);
    log_capture log({QVSL_PKG_HTTP, kValidationLog},
                    QVSL_LOG_LEVEL_ERROR | QVSL_LOG_LEVEL_WARNING | QVSL_LOG_LEVEL_INFO | QVSL_LOG_LEVEL_DEBUG);
    qvsl_http_connection* c = make();
    qvsl_http_connection* proxied = make("http://proxy.example:3128");
    (void)qvsl_http_get(c, nullptr, "http://user:secret@example.com/a");      // refused or not: only the logs count
    (void)qvsl_http_post(c, nullptr, 0, "http://user:secret@example.com/b");
    (void)qvsl_http_get(proxied, nullptr, "http://user:secret@example.com/c");
    (void)qvsl_http_get(c, nullptr, "http://user:secret@");
    std::vector<std::string> texts;
    for (const logged_line& line : log.lines()) texts.push_back(line.text);
    ASSERT_FALSE(texts.empty());
    for (const std::string& text : texts) EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_NE(std::find(texts.begin(), texts.end(), "HTTP GET: http://********@example.com/a"), texts.end());
    EXPECT_EQ(qvsl_http_set_provider(nullptr), QVSL_SUCCESS);
}

TEST_F(Http, AResolvedAddressThatDoesNotFitIsRefusedNeverCut) {
    ASSERT_EQ(qvsl_http_set_provider(&kFakeResolving), QVSL_SUCCESS);
    g_rec.resolve_list = std::string(400, '1');
    qvsl_http_connection* c = make();
    EXPECT_EQ(qvsl_http_get(c, nullptr, "http://long.example/"), kInvalidArg);
    EXPECT_TRUE(g_rec.connects.empty());
    // The cache hands the same address out again: refused again.
    EXPECT_EQ(qvsl_http_get(make(), nullptr, "http://long.example/"), kInvalidArg);
    EXPECT_TRUE(g_rec.connects.empty());
    EXPECT_EQ(qvsl_http_set_provider(nullptr), QVSL_SUCCESS);
}
