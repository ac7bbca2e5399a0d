// The host-name cache and the bad-address set under threads: readers take
// addresses in turn while failing connects send entries to the bad set and
// fresh resolutions replace the entries under them.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qvsl_http.h"
#include "qvsl_http_internal.h"

namespace {

constexpr qvsl_error_code kRefused = 0x90040088u;

std::atomic<int> g_connects{0};
std::atomic<int> g_resolves{0};
int g_token;

// Addresses ending in 3 refuse, so that every third address goes bad.
qvsl_error_code racy_connect(void** out, const char* address, uint16_t, uint8_t, uint32_t) {
    g_connects.fetch_add(1);
    if (address[std::strlen(address) - 1] == '3') return kRefused;
    *out = &g_token;
    return QVSL_SUCCESS;
}
qvsl_error_code racy_disconnect(void*) { return QVSL_SUCCESS; }
qvsl_error_code racy_send_request(void*, const char*, const char*, const char*, uint32_t) { return QVSL_SUCCESS; }
qvsl_error_code racy_send_body(void*, const void*, uint32_t) { return QVSL_SUCCESS; }
qvsl_error_code racy_get_status(void*, const char**, int32_t* status, const char**) {
    *status = 200;
    return QVSL_SUCCESS;
}
qvsl_error_code racy_get_header(void*, const char*, const char**) { return QVSL_SUCCESS; }
qvsl_error_code racy_read(void*, void*, uint32_t, uint32_t* out_count) {
    *out_count = 0;
    return QVSL_SUCCESS;
}
// Every address of bad.test refuses: each call through it ends in a fresh
// resolution that replaces the entry under the other readers.
qvsl_error_code racy_resolve(const char* host, char* out, uint32_t capacity) {
    g_resolves.fetch_add(1);
    const bool bad = std::strcmp(host, "bad.test") == 0;
    std::strncpy(out, bad ? "10.0.1.3,10.0.1.13,10.0.1.23" : "10.0.0.1,10.0.0.2,10.0.0.3,10.0.0.4", capacity - 1);
    out[capacity - 1] = '\0';
    return QVSL_SUCCESS;
}

constexpr qvsl_http_provider kRacy = {racy_connect,    racy_disconnect, racy_send_request, racy_send_body,
                                      racy_get_status, racy_get_header, racy_read,         racy_resolve};

}  // namespace

TEST(HttpThreads, TheHostNameCacheServesManyThreadsAtOnce) {
    ASSERT_EQ(qvsl_http_initialize(), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_http_set_provider(&kRacy), QVSL_SUCCESS);
    // Enough rounds for the threads to meet in the cache; few enough for TSan.
    constexpr int kThreads = 8;
    constexpr int kRounds = 300;
    // good.test is cached before the threads start: while only its 10.0.0.3
    // goes bad it is never resolved again, so no call of it can meet its own
    // failed address twice (which would end that call, as it should).
    {
        qvsl_http_connection* c = nullptr;
        ASSERT_EQ(qvsl_http_connection_create(&c, nullptr, 0), QVSL_SUCCESS);
        char address[300];
        ASSERT_EQ(qvsl::http::resolve_host(c, "good.test", address, sizeof address), QVSL_SUCCESS);
        ASSERT_EQ(qvsl_http_connection_release(c), QVSL_SUCCESS);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &failures] {
            const bool bad = t % 2 == 1;
            const std::string host = bad ? "bad.test" : "good.test";
            for (int i = 0; i < kRounds; ++i) {
                qvsl_http_connection* c = nullptr;
                if (qvsl_http_connection_create(&c, nullptr, 0) != QVSL_SUCCESS) {
                    failures.fetch_add(1);
                    continue;
                }
                char address[300];
                if (qvsl::http::resolve_host(c, host.c_str(), address, sizeof address) != QVSL_SUCCESS ||
                    std::strncmp(address, bad ? "10.0.1." : "10.0.0.", 7) != 0) {
                    failures.fetch_add(1);
                }
                const qvsl_error_code got = qvsl_http_get(c, nullptr, ("http://" + host + "/").c_str());
                if (got != (bad ? kRefused : QVSL_SUCCESS)) failures.fetch_add(1);
                if (qvsl_http_connection_release(c) != QVSL_SUCCESS) failures.fetch_add(1);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    // Nearly every call through bad.test resolves afresh (others may do it for it).
    EXPECT_GT(g_resolves.load(), kRounds);
    EXPECT_EQ(qvsl_http_set_provider(nullptr), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_http_shutdown(), QVSL_SUCCESS);
}
