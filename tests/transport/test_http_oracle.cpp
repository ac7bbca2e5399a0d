// curl as the oracle: the same scripted responses from the recording server,
// fetched by curl and by the client, give the same status and body bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "http_peers.h"
#include "loopback_server.h"
#include "qvsl_http.h"

namespace {

using namespace qvsl_test;

// A status of -1 means that none was obtained, which no real response can give.
struct fetched {
    int status = -1;
    std::string body;
};

// The body goes to a file and the status to standard output, so the pipe carries nothing but the
// digits. The time limit of 10 seconds keeps a stuck transfer from hanging the test.
fetched with_curl(const std::string& url, const std::filesystem::path& out) {
    const std::string command = std::string(QVSL_CURL) + " -s --max-time 10 -o '" + out.string() +
                                "' -w '%{http_code}' '" + url + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot run curl");
    // One byte less than the array is read, and the count from fread sets the length of the
    // string. No output at all, as when the shell cannot start curl, becomes -1 instead of an
    // exception from stoi.
    char code[16] = {};
    const size_t n = std::fread(code, 1, sizeof code - 1, pipe);
    ::pclose(pipe);
    fetched result;
    result.status = n > 0 ? std::stoi(std::string(code, n)) : -1;
    result.body = read_file(out);
    return result;
}

// Uses the EXPECT forms throughout because GoogleTest's ASSERT macros return without a value and
// do not compile in a function that returns one.
fetched with_client(const std::string& url) {
    fetched result;
    qvsl_http_connection* c = nullptr;
    EXPECT_EQ(qvsl_http_connection_create(&c, nullptr, 10000), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_http_get(c, nullptr, url.c_str()), QVSL_SUCCESS);
    int32_t status = 0;
    EXPECT_EQ(qvsl_http_get_status(c, nullptr, &status, nullptr), QVSL_SUCCESS);
    result.status = status;
    // Smaller than the largest body on purpose or not, it makes the loop do real work: 70000 bytes
    // need at least 234 reads of 300.
    char buffer[300];
    for (;;) {
        uint32_t got = 0;
        const qvsl_error_code code = qvsl_http_read(c, buffer, sizeof buffer, &got);
        EXPECT_EQ(code, QVSL_SUCCESS);
        // A failed read has to leave the loop as well, since EXPECT_EQ only records the failure
        // and goes on.
        if (code != QVSL_SUCCESS || got == 0) break;
        result.body.append(buffer, got);
    }
    EXPECT_EQ(qvsl_http_connection_release(c), QVSL_SUCCESS);
    return result;
}

}  // namespace

TEST(HttpOracle, CurlAndTheClientReadTheSameResponses) {
    ASSERT_EQ(qvsl_http_initialize(), QVSL_SUCCESS);
    temp_folder folder("oracle");
    // The chunk size in the "large chunk" case is this length in hex, 11170, so the two must
    // change together.
    const std::string big(70000, 'z');
    const struct {
        const char* name;
        std::string response;
        // Offsets at which the response is cut into separate writes; an empty list sends it whole.
        std::vector<size_t> splits;
    } cases[] = {
        {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", {}},
        {"split head", "HTTP/1.1 201 Created\r\nContent-Length: 3\r\nX-Long: abcdef\r\n\r\nxyz", {3, 17, 18, 30, 45}},
        {"bare LF head", "HTTP/1.1 203 Other\nContent-Length: 2\n\nab", {}},
        {"leftover bytes", "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nbodyEXTRA BYTES", {}},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1a\r\nabcdefghijklmnopqrstuvwxyz\r\n"
                    "5;ext=1\r\n12345\r\n0\r\nTrailer: t\r\n\r\n", {50, 51, 90}},
        {"chunked over a length", "HTTP/1.1 200 OK\r\nContent-Length: 99\r\nTransfer-Encoding: chunked\r\n\r\n"
                                  "3\r\nabc\r\n0\r\n\r\n", {}},
        {"large chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n11170\r\n" + big + "\r\n0\r\n\r\n",
         {60, 1000, 40000}},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", {}},
        {"not found", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot there", {}},
    };
    for (const auto& c : cases) {
        // Two equal scripts, one connection for each reader, so both are given the same bytes with
        // the same cuts.
        std::vector<script> scripts(2, script{expect_request(), reply(c.response, c.splits, 5), wait_ms(50)});
        loopback_server server(scripts);
        const fetched ours = with_client(server.url("/o"));
        const fetched theirs = with_curl(server.url("/o"), folder.path() / "body");
        EXPECT_EQ(ours.status, theirs.status) << c.name;
        // Compared as a bool so that a mismatch reports the two sizes and not the bodies
        // themselves.
        EXPECT_TRUE(ours.body == theirs.body) << c.name << ": ours " << ours.body.size() << " bytes, curl's "
                                               << theirs.body.size();
    }
    EXPECT_EQ(qvsl_http_shutdown(), QVSL_SUCCESS);
}
