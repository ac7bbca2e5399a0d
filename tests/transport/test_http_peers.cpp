// The HTTP client against real servers: nginx for bodies, keep-alive and the
// reconnect after "Connection: close", tinyproxy with Basic credentials in
// front of it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "http_peers.h"
#include "loopback_server.h"
#include "qvsl_http.h"

namespace {

using namespace qvsl_test;

constexpr qvsl_error_code kSocketRefused = 0x90040088u;

std::string pattern(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131) ^ (i >> 9));
    return text;
}

// One nginx and one tinyproxy for the whole suite: starting them is slow.
class HttpPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        try {
            nginx_ = new nginx_peer();
            proxy_ = new tinyproxy_peer("user", "secret");
            for (size_t size : {size_t{0}, size_t{1}, size_t{64 * 1024}, size_t{8 * 1024 * 1024}}) {
                nginx_->add_file("f" + std::to_string(size), pattern(size));
            }
        } catch (const std::exception& e) {
            start_error_ = e.what();
        }
    }
    static void TearDownTestSuite() {
        delete proxy_;
        delete nginx_;
        proxy_ = nullptr;
        nginx_ = nullptr;
    }
    void SetUp() override {
        // A peer that cannot start fails every test with the reason.
        ASSERT_TRUE(start_error_.empty()) << start_error_;
        ASSERT_EQ(qvsl_http_initialize(), QVSL_SUCCESS);
    }
    void TearDown() override {
        for (qvsl_http_connection* c : connections_) EXPECT_EQ(qvsl_http_connection_release(c), QVSL_SUCCESS);
        EXPECT_EQ(qvsl_http_shutdown(), QVSL_SUCCESS);
    }

    qvsl_http_connection* make(const std::string& proxy = "") {
        qvsl_http_connection* c = nullptr;
        EXPECT_EQ(qvsl_http_connection_create(&c, proxy.c_str(), 10000), QVSL_SUCCESS);
        connections_.push_back(c);
        return c;
    }
    // The status and whole body of a GET.
    static int32_t fetch(qvsl_http_connection* c, const std::string& url, std::string* body) {
        EXPECT_EQ(qvsl_http_get(c, nullptr, url.c_str()), QVSL_SUCCESS) << url;
        int32_t status = 0;
        EXPECT_EQ(qvsl_http_get_status(c, nullptr, &status, nullptr), QVSL_SUCCESS);
        std::vector<char> buffer(100000);
        for (;;) {
            uint32_t got = 0;
            const qvsl_error_code code =
                qvsl_http_read(c, buffer.data(), static_cast<uint32_t>(buffer.size()), &got);
            EXPECT_EQ(code, QVSL_SUCCESS);
            if (code != QVSL_SUCCESS || got == 0) break;
            body->append(buffer.data(), got);
        }
        return status;
    }
    // The connection numbers nginx logged for the request lines, in order.
    static std::vector<std::string> connection_numbers(const std::string& request_suffix) {
        std::vector<std::string> numbers;
        for (const std::string& line : nginx_->access_log()) {
            if (line.size() > request_suffix.size() &&
                line.compare(line.size() - request_suffix.size(), request_suffix.size(), request_suffix) == 0) {
                numbers.push_back(line.substr(0, line.find(' ')));
            }
        }
        return numbers;
    }

    static nginx_peer* nginx_;
    static tinyproxy_peer* proxy_;
    static std::string start_error_;
    std::vector<qvsl_http_connection*> connections_;
};

nginx_peer* HttpPeers::nginx_ = nullptr;
tinyproxy_peer* HttpPeers::proxy_ = nullptr;
std::string HttpPeers::start_error_;

}  // namespace

TEST_F(HttpPeers, StaticBodiesOfEverySizeArriveWhole) {
    qvsl_http_connection* c = make();
    for (size_t size : {size_t{0}, size_t{1}, size_t{64 * 1024}, size_t{8 * 1024 * 1024}}) {
        std::string body;
        EXPECT_EQ(fetch(c, nginx_->url("/f" + std::to_string(size)), &body), 200);
        EXPECT_EQ(body.size(), size);
        EXPECT_TRUE(body == pattern(size)) << "the body of " << size << " bytes differs";
        const char* length = nullptr;
        ASSERT_EQ(qvsl_http_get_header(c, "content-length", &length), QVSL_SUCCESS);
        EXPECT_EQ(std::string(length), std::to_string(size));
    }
    std::string body;
    EXPECT_EQ(fetch(c, nginx_->url("/missing"), &body), 404);
}

TEST_F(HttpPeers, APostIsAnswered) {
    qvsl_http_connection* c = make();
    const std::string data = pattern(1024);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(qvsl_http_post(c, nullptr, static_cast<uint32_t>(data.size()), nginx_->url("/post").c_str()),
                  QVSL_SUCCESS);
        ASSERT_EQ(qvsl_http_write(c, data.data(), 100), QVSL_SUCCESS);
        ASSERT_EQ(qvsl_http_write(c, data.data() + 100, static_cast<uint32_t>(data.size() - 100)), QVSL_SUCCESS);
        int32_t status = 0;
        ASSERT_EQ(qvsl_http_get_status(c, nullptr, &status, nullptr), QVSL_SUCCESS);
        EXPECT_EQ(status, 200);
        char buffer[64];
        uint32_t got = 0;
        ASSERT_EQ(qvsl_http_read(c, buffer, sizeof buffer, &got), QVSL_SUCCESS);
        EXPECT_EQ(std::string(buffer, got), "posted");
    }
    ASSERT_EQ(qvsl_http_post(c, nullptr, 0, nginx_->url("/post").c_str()), QVSL_SUCCESS);
    int32_t status = 0;
    ASSERT_EQ(qvsl_http_get_status(c, nullptr, &status, nullptr), QVSL_SUCCESS);
    EXPECT_EQ(status, 200);
}

TEST_F(HttpPeers, TwoRequestsShareOneConnectionAndKeepAliveZeroReconnects) {
    qvsl_http_connection* c = make();
    std::string body;
    EXPECT_EQ(fetch(c, nginx_->url("/f1?keep=1"), &body), 200);
    EXPECT_EQ(fetch(c, nginx_->url("/f1?keep=2"), &body), 200);
    EXPECT_EQ(fetch(c, nginx_->url("/f1?close=1", true), &body), 200);
    EXPECT_EQ(fetch(c, nginx_->url("/f1?close=2", true), &body), 200);
    EXPECT_EQ(body, std::string(4, pattern(1)[0]));
    // nginx logs a request after its response: wait for the last line.
    for (int i = 0; i < 250 && connection_numbers("/f1?close=2 HTTP/1.1").empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_EQ(connection_numbers("/f1?keep=2 HTTP/1.1").size(), 1u);
    ASSERT_EQ(connection_numbers("/f1?close=2 HTTP/1.1").size(), 1u);
    const std::vector<std::string> kept = {connection_numbers("/f1?keep=1 HTTP/1.1")[0],
                                           connection_numbers("/f1?keep=2 HTTP/1.1")[0]};
    EXPECT_EQ(kept[0], kept[1]) << "one TCP connection for both";
    const std::vector<std::string> closed = {connection_numbers("/f1?close=1 HTTP/1.1")[0],
                                             connection_numbers("/f1?close=2 HTTP/1.1")[0]};
    EXPECT_NE(closed[0], closed[1]) << "keepalive_timeout 0 closes after each response";
}

TEST_F(HttpPeers, TheProxyAsksForCredentialsAndPassesRequestsWithThem) {
    qvsl_http_connection* anonymous = make(proxy_->url());
    std::string body;
    EXPECT_EQ(fetch(anonymous, nginx_->url("/f1"), &body), 407);

    qvsl_http_connection* c = make(proxy_->url());
    ASSERT_EQ(qvsl_http_set_proxy_credentials(c, "user", "secret"), QVSL_SUCCESS);
    body.clear();
    EXPECT_EQ(fetch(c, nginx_->url("/f65536?via=proxy"), &body), 200);
    EXPECT_TRUE(body == pattern(64 * 1024));
    body.clear();
    // A URL without a scheme goes to the proxy with "http://" in front.
    const std::string bare = "127.0.0.1:" + std::to_string(nginx_->port()) + "/f1?via=bare";
    EXPECT_EQ(fetch(c, bare, &body), 200);
    EXPECT_EQ(body, pattern(1));

    qvsl_http_connection* wrong = make(proxy_->url());
    ASSERT_EQ(qvsl_http_set_proxy_credentials(wrong, "user", "wrong"), QVSL_SUCCESS);
    body.clear();
    EXPECT_EQ(fetch(wrong, nginx_->url("/f1"), &body), 401) << "tinyproxy's answer to a wrong password";
}

TEST_F(HttpPeers, AProxyThatIsNotThereIsAConnectError) {
    qvsl_http_connection* c = make("http://127.0.0.1:" + std::to_string(free_port()));
    EXPECT_EQ(qvsl_http_get(c, nullptr, nginx_->url("/f1").c_str()), kSocketRefused);
}

TEST_F(HttpPeers, ThroughTheProxyOneHostCannotAnswerForAnother) {
    // The first host sends a second, forged response right behind its own;
    // the proxy passes it on, and the kept connection serves any host.
    loopback_server forger({{expect_request(),
                             reply("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbody"
                                   "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nforged")}});
    loopback_server honest({{expect_request(), reply("HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nhonest")}});
    qvsl_http_connection* c = make(proxy_->url());
    ASSERT_EQ(qvsl_http_set_proxy_credentials(c, "user", "secret"), QVSL_SUCCESS);
    std::string body;
    EXPECT_EQ(fetch(c, forger.url("/a"), &body), 200);
    EXPECT_EQ(body, "body");
    body.clear();
    EXPECT_EQ(fetch(c, honest.url("/b"), &body), 200);
    EXPECT_EQ(body, "honest");
    honest.stop();
    EXPECT_EQ(honest.connections(), 1u) << "the second host was asked";
}
