// The HTTP client against libcurl (an easy handle, the same request headers,
// numeric 127.0.0.1) on one nginx started for the run: GET of 0 B, 1 KiB,
// 64 KiB and 1 MiB and POST of 1 KiB, 64 KiB and 1 MiB, on a kept connection
// and on a fresh one each time; a bare TCP exchange of the same bytes as the
// floor; and host-name resolution through the cache from 1, 4 and 8 threads
// against getaddrinfo per request.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netdb.h>
#include <netinet/tcp.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "http_peers.h"
#include "qvsl_http.h"
#include "qvsl_http_internal.h"

namespace {

using qvsdk_bench::failed;

// Each size has to be listed here to be fetched: nginx() creates one file per entry, named f0,
// f1024 and so on, and get_url() builds the same name. The sizes given to the GET floor in
// register_all() must therefore appear here too.
constexpr int64_t kGetSizes[] = {0, 1024, 64 * 1024, 1024 * 1024};
// No entry may exceed the 1 MiB of post_data(), because both clients send the first `size` bytes
// of that one string.
constexpr int64_t kPostSizes[] = {1024, 64 * 1024, 1024 * 1024};

// The peer is created, with its files, on the first call and lives on the heap until main()
// deletes it through this reference. The static pointer is not reset then, so nothing may call
// nginx() after that delete.
qvsl_test::nginx_peer& nginx() {
    static qvsl_test::nginx_peer* peer = [] {
        auto* p = new qvsl_test::nginx_peer();
        for (int64_t size : kGetSizes) p->add_file("f" + std::to_string(size), std::string(size, 'g'));
        return p;
    }();
    return *peer;
}

std::string get_url(int64_t size) { return nginx().url("/f" + std::to_string(size)); }
std::string post_url() { return nginx().url("/post"); }

// One buffer shared by ours() and bare_tcp(), overwritten by each read. That works because those
// benchmarks are registered without Threads(); a threaded one would need a buffer of its own.
std::vector<char>& body_buffer() {
    static std::vector<char> buffer(1024 * 1024);
    return buffer;
}
const std::string& post_data() {
    static const std::string data(1024 * 1024, 'p');
    return data;
}

// ---- Ours ----------------------------------------------------------------

// Reads the response to its end; false when a call failed.
bool read_response(benchmark::State& state, qvsl_http_connection* c, size_t* out_bytes) {
    // The status is fetched first but compared only after the body has been read to its end, so a
    // kept connection has no leftover bytes before the next request.
    int32_t status = 0;
    if (failed(state, qvsl_http_get_status(c, nullptr, &status, nullptr), "qvsl_http_get_status")) return false;
    std::vector<char>& buffer = body_buffer();
    size_t total = 0;
    // A read may return less than the buffer holds, so the loop ends only on a read of zero bytes.
    // An empty body ends it at the first read with a total of 0.
    for (;;) {
        uint32_t got = 0;
        if (failed(state, qvsl_http_read(c, buffer.data(), static_cast<uint32_t>(buffer.size()), &got),
                   "qvsl_http_read")) {
            return false;
        }
        if (got == 0) break;
        total += got;
    }
    *out_bytes = total;
    return status == 200;
}

// A POST takes three steps in a fixed order: qvsl_http_post announces the body length,
// qvsl_http_write sends exactly that many bytes, and only then is the response read. The two sizes
// must agree, or the server would wait for more or take the excess for a new request.
bool ours_exchange(benchmark::State& state, qvsl_http_connection* c, bool post, int64_t size, const std::string& url,
                   size_t* out_bytes) {
    if (!post) return !failed(state, qvsl_http_get(c, nullptr, url.c_str()), "qvsl_http_get") &&
                      read_response(state, c, out_bytes);
    if (failed(state, qvsl_http_post(c, nullptr, static_cast<uint32_t>(size), url.c_str()), "qvsl_http_post")) {
        return false;
    }
    if (failed(state, qvsl_http_write(c, post_data().data(), static_cast<uint32_t>(size)), "qvsl_http_write")) {
        return false;
    }
    return read_response(state, c, out_bytes);
}

void ours(benchmark::State& state, bool post, bool fresh) {
    const int64_t size = state.range(0);
    const std::string url = post ? post_url() : get_url(size);
    qvsl_http_connection* c = nullptr;
    qvsdk_bench::require(qvsl_http_connection_create(&c, nullptr, 30000), "qvsl_http_connection_create");
    for (auto _ : state) {
        // The connection made before the loop is replaced even in the first iteration, so in fresh
        // mode the release and the creation are part of each timed round.
        if (fresh) {
            (void)qvsl_http_connection_release(c);  // cannot fail for a connection we made
            // Cleared so that, if the creation below fails, the release after the loop does not
            // get the pointer that was just released.
            c = nullptr;
            if (failed(state, qvsl_http_connection_create(&c, nullptr, 30000), "qvsl_http_connection_create")) break;
        }
        size_t bytes = 0;
        if (!ours_exchange(state, c, post, size, url, &bytes)) break;
        benchmark::DoNotOptimize(bytes);
    }
    (void)qvsl_http_connection_release(c);  // the benchmark is over
    // Counts the nominal body size: the body received for a GET, the one sent for a POST. Headers
    // are left out, and so is the response to a POST.
    state.SetBytesProcessed(state.iterations() * size);
}

// ---- libcurl -------------------------------------------------------------

size_t count_bytes(char*, size_t size, size_t n, void* total) {
    *static_cast<size_t*>(total) += size * n;
    // curl takes any other count than the one it passed in as a write error and ends the transfer.
    return size * n;
}

// Holds one easy handle for a whole benchmark run. The handle keeps the address of `total` and the
// header list, so the object must stay where it was built and must not be copied.
struct curl_request {
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    // Grows over all transfers of the handle and is not reset between them; it serves only to keep
    // the received bytes observable.
    size_t total = 0;

    curl_request(const std::string& url, bool post, int64_t size, bool fresh) {
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, count_bytes);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &total);
        curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
        // Only Host (and for a POST Content-Length), as ours sends.
        headers = curl_slist_append(headers, "Accept:");
        // A header name with nothing after the colon removes the one curl would add. Otherwise a
        // large POST could carry Expect: 100-continue and wait for an extra answer, and each POST
        // would carry a form Content-Type.
        headers = curl_slist_append(headers, "Expect:");
        headers = curl_slist_append(headers, "Content-Type:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        if (post) {
            // curl does not copy this data, so it must outlive the transfers; post_data() is
            // static. The explicit size below is what limits a 1 KiB POST to the first 1024 bytes
            // of the 1 MiB string.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, post_data().data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(size));
        }
        if (fresh) {
            // The first option prevents taking a connection from the handle's cache, the second
            // closes the connection after the transfer. Together they match the new connection
            // ours() makes per iteration.
            curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        }
    }
    ~curl_request() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
    }
};

// The request is set up once, outside the timing. In keepalive mode the handle's own connection
// cache carries the connection from one iteration to the next.
void peer_curl(benchmark::State& state, bool post, bool fresh) {
    const int64_t size = state.range(0);
    curl_request request(post ? post_url() : get_url(size), post, size, fresh);
    for (auto _ : state) {
        if (curl_easy_perform(request.easy) != CURLE_OK) {
            state.SkipWithError("curl_easy_perform");
            break;
        }
        benchmark::DoNotOptimize(request.total);
    }
    state.SetBytesProcessed(state.iterations() * size);
}

// ---- The bare TCP floor ----------------------------------------------------------

int connect_nginx() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    // Sends small requests at once instead of letting them wait for an acknowledgement; the curl
    // handle sets the same option.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(nginx().port());
    if (::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// The request ours writes, sent as it is; the response read to its known length.
void bare_tcp(benchmark::State& state, bool post) {
    const int64_t size = state.range(0);
    const std::string host = "Host: 127.0.0.1:" + std::to_string(nginx().port()) + "\r\n";
    // Built once before the loop. For a POST the head and body form one string, so a single send
    // hands over both.
    std::string request = post ? "POST /post HTTP/1.1\r\n" + host + "Content-Length: " + std::to_string(size) +
                                     "\r\n\r\n" + post_data().substr(0, static_cast<size_t>(size))
                               : "GET /f" + std::to_string(size) + " HTTP/1.1\r\n" + host + "\r\n";
    const int s = connect_nginx();
    if (s < 0) {
        state.SkipWithError("connect");
        return;
    }
    std::vector<char>& buffer = body_buffer();
    // The first exchange tells the response's length.
    auto exchange = [&](size_t expected) -> size_t {
        // An `expected` of 0 means the length is still to be learned from the head; any other
        // value means that bytes are merely counted.
        if (::send(s, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return 0;
        size_t total = 0;
        std::string head;
        for (;;) {
            const ssize_t got = ::recv(s, buffer.data(), buffer.size(), 0);
            if (got <= 0) return 0;
            total += static_cast<size_t>(got);
            if (expected != 0) {
                // Returns the bytes really received, so a response longer than expected shows up
                // as a mismatch in the loop below.
                if (total >= expected) return total;
                continue;
            }
            head.append(buffer.data(), static_cast<size_t>(got));
            const size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            const size_t at = head.find("Content-Length: ");
            // The 16 skipped characters are "Content-Length: ", and stoul stops at the line end.
            // With the blank line found at offset 200 and a length of 1024, the response takes 200
            // + 4 + 1024 = 1228 bytes.
            const size_t length = at == std::string::npos ? 0 : std::stoul(head.substr(at + 16));
            if (total >= end + 4 + length) return end + 4 + length;
            // The head is complete but the body is not, so the remaining reads only count towards
            // this length.
            expected = end + 4 + length;
        }
    };
    // Done before the timing, and on the same connection. The comparison in the loop needs each
    // later response to have exactly this length.
    const size_t expected = exchange(0);
    for (auto _ : state) {
        if (exchange(expected) != expected) {
            state.SkipWithError("bare exchange");
            break;
        }
    }
    ::close(s);
    state.SetBytesProcessed(state.iterations() * size);
}

// ---- Host-name resolution ------------------------------------------------------------

void ours_resolve(benchmark::State& state) {
    // With several threads each one runs this function and so has a connection of its own. The
    // lookup is called directly, without sending a request.
    qvsl_http_connection* c = nullptr;
    qvsdk_bench::require(qvsl_http_connection_create(&c, nullptr, 0), "qvsl_http_connection_create");
    char address[300];
    for (auto _ : state) {
        if (failed(state, qvsl::http::resolve_host(c, "localhost", address, sizeof address), "resolve_host")) break;
        benchmark::DoNotOptimize(address);
    }
    (void)qvsl_http_connection_release(c);  // the benchmark is over
}

void peer_getaddrinfo(benchmark::State& state) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Without a socket type getaddrinfo would list each address once per type, which is more work
    // than a TCP client needs.
    hints.ai_socktype = SOCK_STREAM;
    for (auto _ : state) {
        addrinfo* list = nullptr;
        if (getaddrinfo("localhost", nullptr, &hints, &list) != 0) {
            state.SkipWithError("getaddrinfo");
            break;
        }
        benchmark::DoNotOptimize(list);
        // The list is allocated by each call, so freeing it belongs to the cost of a lookup and
        // stays in the timed loop.
        freeaddrinfo(list);
    }
}

void register_all() {
    // Both sides of a pair must get the same arguments, as the loops below do. Real time is used
    // because an exchange is largely spent waiting for the server, which CPU time would not show.
    for (bool fresh : {false, true}) {
        const std::string mode = fresh ? "fresh" : "keepalive";
        auto get = qvsdk_bench::register_pair(
            "get_" + mode, "ours", [fresh](benchmark::State& s) { ours(s, false, fresh); }, "libcurl",
            [fresh](benchmark::State& s) { peer_curl(s, false, fresh); });
        auto post = qvsdk_bench::register_pair(
            "post_" + mode, "ours", [fresh](benchmark::State& s) { ours(s, true, fresh); }, "libcurl",
            [fresh](benchmark::State& s) { peer_curl(s, true, fresh); });
        for (int64_t size : kGetSizes) {
            get.ours->Arg(size)->UseRealTime();
            get.peer->Arg(size)->UseRealTime();
        }
        for (int64_t size : kPostSizes) {
            post.ours->Arg(size)->UseRealTime();
            post.peer->Arg(size)->UseRealTime();
        }
    }
    auto get_floor = qvsdk_bench::register_pair(
        "get_floor", "ours", [](benchmark::State& s) { ours(s, false, false); }, "bare_tcp",
        [](benchmark::State& s) { bare_tcp(s, false); });
    auto post_floor = qvsdk_bench::register_pair(
        "post_floor", "ours", [](benchmark::State& s) { ours(s, true, false); }, "bare_tcp",
        [](benchmark::State& s) { bare_tcp(s, true); });
    // These sizes are registered on a kept connection only, since bare_tcp() opens its socket
    // once, before the loop.
    for (int64_t size : {int64_t{0}, int64_t{1024}}) {
        get_floor.ours->Arg(size)->UseRealTime();
        get_floor.peer->Arg(size)->UseRealTime();
    }
    post_floor.ours->Arg(1024)->UseRealTime();
    post_floor.peer->Arg(1024)->UseRealTime();
    auto resolve = qvsdk_bench::register_pair("resolve", "ours", ours_resolve, "getaddrinfo", peer_getaddrinfo);
    for (int threads : {1, 4, 8}) {
        resolve.ours->Threads(threads)->UseRealTime();
        resolve.peer->Threads(threads)->UseRealTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
    qvsdk_bench::require(qvsl_http_initialize(), "qvsl_http_initialize");
    // Must come before the first easy handle and before benchmark threads start; the matching
    // cleanup follows the run, when each curl_request has been destroyed.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    nginx();  // started before anything is timed
    register_all();
    const int result = qvsdk_bench::run(argc, argv);
    curl_global_cleanup();
    delete &nginx();
    (void)qvsl_http_shutdown();  // the run is over
    return result;
}
