// Lookups on several threads through an HTTP transport that drops, resets,
// truncates and delays exchanges on a seeded schedule, with the query cache
// open over the SQLite storage provider: every failure reaches its caller as
// a failure code, no success comes without its answer, nothing corrupt is
// stored, and afterwards every key is answered right.
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "local_service.h"
#include "qvsl_hdo.h"
#include "qvsl_http_provider.h"
#include "sdkmgr_impl_qvsp.h"
#include "sdkmgr_impl_qvsp_cache.h"
#include "sdkmgr_intf_lookup.h"
#include "storage_fixture.h"

namespace {

using namespace storage_test;

// Checks that failing HTTP exchanges neither produce wrong answers nor leave bad records in the
// query cache. faulty_transport sits between the library and the local service's transport:
// connect draws a mishap, stores it in the connection, and the later calls on that connection act
// it out. CacheFaults sets up storage, service, transport, client and user, and look_up() turns
// one complete lookup into an outcome. One test runs many lookups on several threads with seeded
// faults, the other forces a single mishap at a time. Both then disarm the transport, inspect the
// cache and look up again.
constexpr char kClientId[] = "12345-ABCDEF";
constexpr char kClientTag[] = "0123456789abcdef";
constexpr char kAlbumToc[] = "qvsdk_lookup_type_album_toc";
// The wrapper returns this and the reset code below itself, without asking the real transport.
constexpr qvsl_error_code kConnectionRefused = QVSL_MAKE_ERROR(QVSL_PKG_SOCKET, 0x088);
constexpr qvsl_error_code kConnectionReset = QVSL_MAKE_ERROR(QVSL_PKG_SOCKET, 0x1A0);

// What the wrapping transport does to one exchange.
enum class mishap { none, drop, reset_on_send, reset_mid_body, truncate, truncate_announced, delay, count };

// Wraps a real transport table; each connection draws its mishap from one
// seeded generator.
class faulty_transport {
public:
    // Must run before the table is used, since inner_() starts out null. It also arms the faults,
    // so a caller that wants a clean start has to disarm afterwards. The injected count is not
    // reset.
    static void install(const qvsl_http_provider* inner, uint32_t seed) {
        std::lock_guard<std::mutex> guard(lock());
        inner_() = inner;
        generator().seed(seed);
        forced() = mishap::none;
        armed() = true;
    }
    // Every exchange from now on suffers the same mishap.
    static void force(mishap what) {
        // The mishap is set before the flag, so a thread that sees the transport armed also sees
        // what is forced. Passing none does not mean fault-free: draw() then falls back to the
        // seeded generator.
        forced() = what;
        armed() = true;
    }
    // Affects only connections made later; an open one keeps the mishap it drew.
    static void disarm() { armed() = false; }
    static const qvsl_http_provider* table() { return &kTable; }
    // Counts mishaps drawn from the generator, not forced ones.
    static size_t injected() { return injected_(); }

private:
    // This is what the library holds as its opaque handle. It is created in connect, deleted in
    // disconnect, and carries the real transport's handle inside.
    struct connection {
        void* inner;
        mishap what;
        std::string length;  // the Content-Length we announce instead
        uint32_t body = 0;   // bytes of the answer body passed on
        uint32_t limit = 0;  // where a truncated or reset body ends
    };

    // Guards the inner table pointer and the generator. The mutex is not recursive, so code
    // holding it must not call inner(), which locks it again.
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
    static const qvsl_http_provider*& inner_() {
        static const qvsl_http_provider* table = nullptr;
        return table;
    }
    static std::mt19937& generator() {
        static std::mt19937 g;
        return g;
    }
    static std::atomic<bool>& armed() {
        static std::atomic<bool> flag{false};
        return flag;
    }
    static std::atomic<mishap>& forced() {
        static std::atomic<mishap> what{mishap::none};
        return what;
    }
    static std::atomic<size_t>& injected_() {
        static std::atomic<size_t> n{0};
        return n;
    }
    static const qvsl_http_provider* inner() {
        std::lock_guard<std::mutex> guard(lock());
        return inner_();
    }

    static mishap draw() {
        if (!armed()) return mishap::none;
        // Returns before the generator is touched, so forced mishaps use up no rolls.
        if (forced() != mishap::none) return forced();
        std::lock_guard<std::mutex> guard(lock());
        // About half the exchanges go wrong.
        const uint32_t roll = generator()() % 12;
        // Rolls 0 to 5 mean no mishap. Rolls 6 to 11 become enum values 1 to 6, so 6 is drop and
        // 11 is delay; this depends on the order of the enumerators.
        const mishap what = roll < 6 ? mishap::none : static_cast<mishap>(roll - 5);
        if (what != mishap::none) ++injected_();
        return what;
    }

    static qvsl_error_code connect(void** out, const char* address, uint16_t port, uint8_t proxy, uint32_t timeout) {
        const mishap what = draw();
        // Nothing has been opened or allocated yet, so a dropped connection needs no disconnect.
        if (what == mishap::drop) return kConnectionRefused;
        void* real = nullptr;
        // The real transport's own failure is passed on, and no wrapper is created for it.
        if (const qvsl_error_code code = inner()->connect(&real, address, port, proxy, timeout)) return code;
        *out = new connection{real, what, {}, 0, 0};
        return QVSL_SUCCESS;
    }
    static qvsl_error_code disconnect(void* handle) {
        auto* c = static_cast<connection*>(handle);
        if (c == nullptr) return QVSL_SUCCESS;
        // The wrapper is deleted even when the real disconnect reports a failure, so the handle
        // must not be used again whatever the code.
        const qvsl_error_code code = inner()->disconnect(c->inner);
        delete c;
        return code;
    }
    static void pause(const connection* c) {
        // Called before sending the request and before reading the status, so a delayed exchange
        // that does each once loses at least 30 ms.
        if (c->what == mishap::delay) std::this_thread::sleep_for(std::chrono::milliseconds(15));
    }
    static qvsl_error_code send_request(void* handle, const char* method, const char* head, const char* target,
                                        uint32_t length) {
        auto* c = static_cast<connection*>(handle);
        pause(c);
        return inner()->send_request(c->inner, method, head, target, length);
    }
    static qvsl_error_code send_body(void* handle, const void* data, uint32_t length) {
        auto* c = static_cast<connection*>(handle);
        // The request line has already gone out by now. Only a call with actual bytes is reset; an
        // empty one passes through.
        if (c->what == mishap::reset_on_send && data != nullptr && length > 0) return kConnectionReset;
        return inner()->send_body(c->inner, data, length);
    }
    static qvsl_error_code get_status(void* handle, const char** version, int32_t* status, const char** reason) {
        auto* c = static_cast<connection*>(handle);
        pause(c);
        return inner()->get_status(c->inner, version, status, reason);
    }
    // The real length, halved for the cut bodies; a truncation that is
    // announced keeps the real length and ends early.
    static qvsl_error_code get_header(void* handle, const char* name, const char** out) {
        auto* c = static_cast<connection*>(handle);
        const qvsl_error_code code = inner()->get_header(c->inner, name, out);
        if (code != QVSL_SUCCESS || out == nullptr || *out == nullptr) return code;
        const bool length_header = iequal(name, "Content-Length");
        // Half the real length is where a cut body ends: 901 gives 450. It is worked out once per
        // connection, from the real header and not from the shortened one. A caller that never
        // asks for the header leaves the limit at 0, and a cut body then ends before its first
        // byte.
        if (length_header && c->limit == 0) c->limit = static_cast<uint32_t>(std::strtoul(*out, nullptr, 10)) / 2;
        if (length_header && c->what == mishap::truncate) {
            // The string lives in the connection because the caller receives a pointer into it.
            // With this mishap the announced length agrees with the shortened body, so only the
            // content can show that something is missing.
            c->length = std::to_string(c->limit);
            *out = c->length.c_str();
        }
        return code;
    }
    static qvsl_error_code read(void* handle, void* buffer, uint32_t capacity, uint32_t* out_count) {
        auto* c = static_cast<connection*>(handle);
        const bool cut = c->what == mishap::truncate || c->what == mishap::truncate_announced ||
                         c->what == mishap::reset_mid_body;
        // At the limit a truncated body reports a normal end, zero bytes with success, while a
        // reset one reports an error.
        if (cut && c->body >= c->limit) {
            if (c->what == mishap::reset_mid_body) return kConnectionReset;
            *out_count = 0;
            return QVSL_SUCCESS;
        }
        // Stops a large read from running past the limit: with limit 450 and 400 bytes delivered,
        // a request for 4096 becomes 50. The subtraction cannot wrap, because the check above has
        // returned once body reaches the limit.
        if (cut) capacity = std::min(capacity, c->limit - c->body);
        const qvsl_error_code code = inner()->read(c->inner, buffer, capacity, out_count);
        if (code == QVSL_SUCCESS) c->body += *out_count;
        return code;
    }
    // HTTP header names ignore case, so "content-length" has to match as well. The casts are
    // needed because tolower is undefined for negative char values.
    static bool iequal(const char* a, const char* b) {
        for (; *a != '\0' && *b != '\0'; ++a, ++b)
            if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
                return false;
        // True only if both strings ended together; a mere prefix such as "Content" fails here.
        return *a == *b;
    }

    // The entries are positional and must follow the member order of qvsl_http_provider. The
    // functions are static, so they reach their state through the handle and the shared statics.
    static constexpr qvsl_http_provider kTable{connect, disconnect, send_request, send_body,
                                               get_status, get_header, read, nullptr};
};

struct album {
    std::string toc, title;
};

// Twelve different TOCs, each with its own title, so an answer delivered for the wrong key shows
// up in the title. The middle number runs from 20000 to 32221 and stays below the final 40000.
std::vector<album> albums() {
    std::vector<album> list;
    for (int i = 0; i < 12; ++i)
        list.push_back({"150 " + std::to_string(20000 + i * 1111) + " 40000", "Album " + std::to_string(i)});
    return list;
}

// The id appears in the match and again in the album. The title goes into the XML unescaped, so it
// must hold no markup characters.
std::string answer_for(const album& a, int id) {
    return "<ALBUM_MATCH><ALBUM_LOCATOR RANK=\"1\"><TUI><ID>" + std::to_string(id) +
           "</ID></TUI></ALBUM_LOCATOR></ALBUM_MATCH><ALBUM><TUI><ID>" + std::to_string(id) +
           "</ID><TAG>0f1e</TAG></TUI><TITLE><DISPLAY>" + a.title + "</DISPLAY></TITLE></ALBUM>";
}

// How one lookup ended.
enum class outcome { answered, failed, wrong };

class CacheFaults : public Storage {
protected:
    void SetUp() override {
        // The service comes first because its transport and URL are needed below. If it fails to
        // start, the members after it stay null, and TearDown checks for that.
        try {
            service_ = std::make_unique<qvsl_peer::local_service>();
        } catch (const std::exception& e) {
            FAIL() << "the local service does not start: " << e.what();
        }
        Storage::SetUp();
        for (size_t i = 0; i < albums_.size(); ++i) {
            qvsl_peer::fixture f;
            f.cmd = "LOOKUP";
            f.type = "ALBUM";
            f.input = albums_[i].toc;
            f.code = "10001";
            f.inner_xml = answer_for(albums_[i], 5000 + static_cast<int>(i));
            service_->add_fixture(f);
        }
        faulty_transport::install(service_->transport(), 0);
        // Installing armed the faults. They are switched off so that registering the user below
        // goes through undisturbed.
        faulty_transport::disarm();
        // Set before the user is registered, so that exchange already runs through the wrapper.
        ASSERT_EQ(handle_->set_interface(QVSDK_INTERFACE_HTTP_PROVIDER, faulty_transport::table()), 0u);
        ASSERT_EQ(qvsdk_sdkmanager_client_create(kClientId, kClientTag, "2.5", &client_), 0u);
        ASSERT_EQ(qvsdk_sdkmanager_client_option_set(client_, QVSDK_OPTION_SERVICE_URL,
                                                     service_->protocol_url().c_str()),
                  0u);
        ASSERT_EQ(qvsdk_sdkmanager_user_register_new(client_, 0, &user_), 0u);
    }
    void TearDown() override {
        faulty_transport::disarm();
        if (user_ != nullptr) {
            EXPECT_EQ(qvsdk_sdkmanager_user_release(user_), 0u);
        }
        if (client_ != nullptr) {
            EXPECT_EQ(qvsdk_sdkmanager_client_release(client_), 0u);
        }
        // The wrapper is withdrawn while the library is still initialized. The service stops last,
        // after the library has shut down, because the wrapper forwards to its transport.
        if (handle_ != nullptr) {
            EXPECT_EQ(handle_->set_interface(QVSDK_INTERFACE_HTTP_PROVIDER, nullptr), 0u);
        }
        Storage::TearDown();
        if (service_ != nullptr) service_->stop();
    }

    // Each call makes and releases its own lookup, so threads share only the client, the user and
    // the album list, which is not modified. A nonzero code from any step counts as failed.
    // Success with no response or with another title counts as wrong, which is the result the
    // tests must never see.
    outcome look_up(const album& a) {
        sdkmgr_lookup* lookup = nullptr;
        if (_sdkmgr_lookup_create(client_, user_, nullptr, nullptr, &lookup) != 0) return outcome::failed;
        outcome result = outcome::failed;
        sdkmgr_mdo* response = nullptr;
        if (_sdkmgr_lookup_add_request(lookup, kAlbumToc, "1", "mgr", 0) == 0 &&
            _sdkmgr_lookup_set_data(lookup, "1", "qvsdk_lookup_data_toc", a.toc.c_str(), 1) == 0 &&
            _sdkmgr_lookup_execute(lookup) == 0) {
            const qvsl_error_code code = _sdkmgr_lookup_get_response(lookup, "1", &response);
            // A success must bring its answer; a failure is reported as one.
            if (code != 0)
                result = outcome::failed;
            else
                result = response != nullptr && title_of(response) == a.title ? outcome::answered : outcome::wrong;
        }
        if (response != nullptr) {
            EXPECT_EQ(qvsdk_sdkmanager_mdo_release(response), 0u);
        }
        EXPECT_EQ(_sdkmgr_lookup_release(lookup), 0u);
        return result;
    }

    static std::string title_of(sdkmgr_mdo* response) {
        sdkmgr_mdo* child = nullptr;
        const char* title = nullptr;
        std::string text;
        if (qvsdk_sdkmanager_mdo_child_get(response, "qvsdk_ctx_album!", 1, &child) == 0 &&
            qvsdk_sdkmanager_mdo_value_get(child, "qvsdk_val_title_display", 1, &title) == 0 && title != nullptr)
            text = title;
        // Released only after the title has been copied into text. The child can be set even when
        // reading its title failed, so this does not depend on the condition above.
        if (child != nullptr) {
            EXPECT_EQ(qvsdk_sdkmanager_mdo_release(child), 0u);
        }
        return text;
    }

    std::unique_ptr<qvsl_peer::local_service> service_;
    std::vector<album> albums_ = albums();
    sdkmgr_client* client_ = nullptr;
    sdkmgr_user* user_ = nullptr;
};

TEST_F(CacheFaults, ThreadsUnderTransportFaultsLeaveOnlySoundRecords) {
    constexpr int kThreads = 6;
    constexpr int kRounds = 16;
    // Replaces the seed from SetUp and arms the faults. The fixed seed repeats the sequence of
    // rolls, but which thread gets which roll still depends on scheduling.
    faulty_transport::install(service_->transport(), 20261228);
    std::atomic<int> answered{0}, failed{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value, as the loop changes t while earlier threads are
        // running.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // Neighbouring threads walk the same albums one step apart: thread 5 in round 10
                // takes album 15 % 12 = 3, which thread 4 reaches in round 11. The same key is
                // therefore requested by several threads at close intervals.
                switch (look_up(albums_[static_cast<size_t>(t + i) % albums_.size()])) {
                    case outcome::answered: ++answered; break;
                    case outcome::failed: ++failed; break;
                    case outcome::wrong: ++wrong; break;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    faulty_transport::disarm();

    EXPECT_EQ(wrong, 0);
    // All 96 lookups, 6 threads times 16 rounds, must have ended in one of the two permitted ways.
    EXPECT_EQ(answered + failed, kThreads * kRounds);
    // Without this and the next check the test could pass with no fault ever having happened.
    EXPECT_GT(faulty_transport::injected(), 0u);
    EXPECT_GT(failed, 0);  // the faults reached callers
    // After the join no lookup is running, so an entry left here would belong to a request that
    // was never finished.
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_inflight_count(), 0u);

    // Every stored record reads back as a successful RESPONSE.
    const sdkmgr_storage_interface* table = nullptr;
    sdkmgr_storage* cache = _sdkmgr_lookup_qvsp_cache_storage(&table);
    ASSERT_NE(cache, nullptr);
    sdkmgr_storage_cursor* cursor = nullptr;
    ASSERT_EQ(table->storage_query(cache, nullptr, &cursor), 0u);
    sdkmgr_storage_record* record = nullptr;
    size_t records = 0;
    while (table->cursor_next(cursor, &record) == 0) {
        ++records;
        hdo_node* answer = nullptr;
        EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_read(record, &answer, nullptr), 0u);
        const char* code = nullptr;
        // A failed read has already been recorded above; the check keeps it from becoming a null
        // dereference. The code is compared before the answer that supplied it is released.
        if (answer != nullptr) {
            EXPECT_EQ(qvsl_hdo_attribute_get(answer, "CODE", &code), 0u);
            EXPECT_STREQ(code, "10001");
            EXPECT_EQ(qvsl_hdo_release(answer), 0u);
        }
        EXPECT_EQ(table->record_release(record), 0u);
    }
    EXPECT_EQ(table->cursor_release(cursor), 0u);
    // At most one record per album, so no more than 12. Fewer is allowed, since all lookups of an
    // album may have failed.
    EXPECT_LE(records, albums_.size());

    // With the faults gone, every key is answered right.
    for (const album& a : albums_) EXPECT_EQ(look_up(a), outcome::answered) << a.toc;
}

// Each mishap on every exchange: the lookup fails with a code (a delay only
// slows it), nothing is stored, and the same lookup answers once it is gone.
std::string mishap_name(const ::testing::TestParamInfo<mishap>& info) {
    // Indexed by enum value, so the order must match mishap. "none" is not among the tested values
    // but keeps the others in place: drop is 1 and finds "drop". The names become part of the test
    // names, which allow only letters, digits and underscores.
    constexpr const char* kNames[] = {"none", "drop", "reset_on_send", "reset_mid_body", "truncate",
                                      "truncate_announced", "delay"};
    return kNames[static_cast<int>(info.param)];
}

class EachMishap : public CacheFaults, public ::testing::WithParamInterface<mishap> {};

TEST_P(EachMishap, FailsTheLookupAndStoresNothing) {
    const album& a = albums_[0];
    // Applies to every connection made until the disarm, so a second attempt within the same
    // lookup would meet the same mishap.
    faulty_transport::force(GetParam());
    const outcome first = look_up(a);
    faulty_transport::disarm();
    const sdkmgr_storage_interface* table = nullptr;
    sdkmgr_storage* cache = _sdkmgr_lookup_qvsp_cache_storage(&table);
    ASSERT_NE(cache, nullptr);
    // A delay loses no data, so it is the one case where the first lookup must succeed and be
    // stored.
    if (GetParam() == mishap::delay) {
        EXPECT_EQ(first, outcome::answered);
        EXPECT_EQ(count(cache), 1u);
    } else {
        EXPECT_EQ(first, outcome::failed);
        EXPECT_EQ(count(cache), 0u);
    }
    // A failed request must not leave an entry behind for the next lookup of the same key.
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_inflight_count(), 0u);
    EXPECT_EQ(look_up(a), outcome::answered);
    // One record in both cases: after a delay the key was already stored and must not be added
    // twice, after the other mishaps this second lookup stored it.
    EXPECT_EQ(count(cache), 1u);
}

// none is left out because forcing it would bring back the random draws.
INSTANTIATE_TEST_SUITE_P(Transport, EachMishap,
                         ::testing::Values(mishap::drop, mishap::reset_on_send, mishap::reset_mid_body,
                                           mishap::truncate, mishap::truncate_announced, mishap::delay),
                         mishap_name);

}  // namespace
