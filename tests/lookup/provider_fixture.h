// What the built-in lookup provider's tests share: the library initialized,
// the local service started on a loopback port, a client pointed at it and a
// user registered through it; status records kept as a callback saw them.
#ifndef SDKMGR_TEST_PROVIDER_FIXTURE_H
#define SDKMGR_TEST_PROVIDER_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "local_service.h"
#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_hdo.h"
#include "qvsl_qvsp.h"
#include "sdkmgr_impl_qvsp_provider.h"
#include "sdkmgr_intf_lookup.h"
#include "sdkmgr_lookup_status.h"

namespace provider_test {

// Gives a test a running library, a local service and a client with a registered user, so lookups
// go through the library's own path to a server on the same machine. SetUp builds these in order
// and TearDown takes them down in reverse. A test adds fixtures that decide the service's answers,
// drives the lookup that lookup() creates on demand, then inspects the request XML, the service's
// log or the reported statuses. The callback remember() fills seen_ and errors() reads it, both
// under seen_lock_, so the callback may run on another thread.
constexpr qvsl_error_code kInvalidArg = QVSDK_ERR_INVALID_ARG;
constexpr qvsl_error_code kUnsupported = QVSDK_ERR_UNSUPPORTED;
constexpr qvsl_error_code kIncorrectUsage = QVSDK_ERR_INCORRECT_USAGE;
constexpr qvsl_error_code kNotFoundWarning = QVSDK_WARN_NOT_FOUND;

constexpr char kClientId[] = "12345-ABCDEF";
constexpr char kClientTag[] = "0123456789abcdef";
constexpr char kAppVersion[] = "2.5";
// What the local service registers when no fixture answers a REGISTER.
constexpr char kServiceUser[] = "local-user-1";

constexpr char kAlbumToc[] = "qvsdk_lookup_type_album_toc";
constexpr char kToc[] = "150 20000 40000 60000";
// A single-match album answer.
constexpr char kAlbumAnswer[] =
    "<ALBUM_MATCH><ALBUM_LOCATOR RANK=\"1\"><TUI><ID>5000</ID></TUI></ALBUM_LOCATOR></ALBUM_MATCH>"
    "<ALBUM><TUI><ID>5000</ID><TAG>0f1e</TAG></TUI><TITLE><DISPLAY>Blue Hours</DISPLAY></TITLE></ALBUM>";

// The code stays 0 and both strings stay empty unless the record carried an error. The strings are
// copies, so an entry outlives the record it was made from.
struct seen_status {
    uint32_t status;
    qvsl_error_code code;
    std::string api, message;
};

class Provider : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qvsdk_sdkmanager_initialize(nullptr), 0u);
        try {
            service_ = std::make_unique<qvsl_peer::local_service>();
        } catch (const std::exception& e) {
            // FAIL returns from SetUp, yet TearDown still runs, which is why it tests service_ for
            // null before stopping it.
            FAIL() << "the local service does not start: " << e.what();
        }
        client_ = make_client(service_->protocol_url());
        ASSERT_NE(client_, nullptr);
        ASSERT_EQ(qvsdk_sdkmanager_user_register_new(client_, 0, &user_), 0u);
    }
    void TearDown() override {
        // lookup_ is still null when a test never called lookup(), and the release is expected to
        // return 0 for that too. It goes before the user and the client it was created with.
        EXPECT_EQ(_sdkmgr_lookup_release(lookup_), 0u);
        EXPECT_EQ(qvsdk_sdkmanager_user_release(user_), 0u);
        EXPECT_EQ(qvsdk_sdkmanager_client_release(client_), 0u);
        if (service_ != nullptr) service_->stop();
        service_.reset();
        EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
    }

    static sdkmgr_client* make_client(const std::string& url) {
        sdkmgr_client* client = nullptr;
        // EXPECT instead of ASSERT, because a fatal assertion only compiles in a function
        // returning void. After a failed creation the caller gets null, which SetUp checks.
        EXPECT_EQ(qvsdk_sdkmanager_client_create(kClientId, kClientTag, kAppVersion, &client), 0u);
        if (client != nullptr) {
            EXPECT_EQ(qvsdk_sdkmanager_client_option_set(client, QVSDK_OPTION_SERVICE_URL, url.c_str()), 0u);
        }
        return client;
    }

    static void remember(void* data, const sdkmgr_status_record* record, uint8_t*) {
        auto* self = static_cast<Provider*>(data);
        seen_status seen{record->status, 0, "", ""};
        if (const sdkmgr_status_error* e = sdkmgr::status_error_of(record)) {
            seen.code = e->code;
            seen.api = e->api_name;
            // Assigning a null pointer to a std::string is undefined, so a missing message is kept
            // as the text "(null)".
            seen.message = e->message != nullptr ? e->message : "(null)";
        }
        std::lock_guard<std::mutex> guard(self->seen_lock_);
        self->seen_.push_back(seen);
    }

    // The lookup of this test, made on first use.
    sdkmgr_lookup* lookup() {
        if (lookup_ == nullptr) {
            EXPECT_EQ(_sdkmgr_lookup_create(client_, user_, remember, this, &lookup_), 0u);
        }
        return lookup_;
    }
    // Calls lookup(), so it creates the lookup if there is none yet. The cast is unchecked and
    // holds only for a lookup made by the built-in provider.
    sdkmgr_lookup_request_set* set() { return static_cast<sdkmgr_lookup_request_set*>(lookup()->provider_context); }

    // A TOC lookup of one album under ident "1", answered by the service and
    // executed.
    void execute_album_toc() {
        // The fixture has to be in place before the execute, and its input is the same kToc that
        // is set as the lookup's data.
        add_fixture("LOOKUP", "ALBUM", kToc, "10001", kAlbumAnswer);
        ASSERT_EQ(_sdkmgr_lookup_add_request(lookup(), kAlbumToc, "1", "mgr", 0), 0u);
        ASSERT_EQ(_sdkmgr_lookup_set_data(lookup(), "1", "qvsdk_lookup_data_toc", kToc, 1), 0u);
        ASSERT_EQ(_sdkmgr_lookup_execute(lookup()), 0u);
    }

    // The REQUEST of an ident as XML, or "" when there is none.
    std::string request_xml(const char* ident) {
        hdo_node* request = nullptr;
        // Any nonzero code ends here, a not-found warning as much as an error.
        if (qvsl_qvsp_request_find(set()->connection, ident, &request) != 0) return "";
        char* xml = nullptr;
        EXPECT_EQ(qvsl_hdo_to_xml(request, "REQUEST", 0, 0, &xml), 0u);
        // Copied before the library's text is freed below; the request reference is released as
        // well.
        std::string text = xml != nullptr ? xml : "";
        EXPECT_EQ(qvsl_hdo_free_text(xml), 0u);
        EXPECT_EQ(qvsl_hdo_release(request), 0u);
        return text;
    }

    // The decoded REQUESTS of the last protocol POST that carried a body.
    std::string last_requests() const {
        const std::vector<qvsl_peer::logged_request> log = service_->log();
        // Walks from the newest entry back and passes over those with empty XML, so a later
        // request without a body does not hide the one wanted.
        for (auto it = log.rbegin(); it != log.rend(); ++it) {
            if (!it->xml.empty()) return it->xml;
        }
        return "";
    }

    void add_fixture(const char* cmd, const char* type, const char* input, const char* code, const char* inner) {
        qvsl_peer::fixture f;
        f.cmd = cmd;
        f.type = type;
        f.input = input;
        f.code = code;
        f.inner_xml = inner;
        service_->add_fixture(f);
    }

    std::vector<seen_status> errors() {
        // Held while copying, as remember() may be appending; the caller gets its own list.
        std::lock_guard<std::mutex> guard(seen_lock_);
        std::vector<seen_status> out;
        for (const seen_status& s : seen_)
            if (s.status == QVSDK_STATUS_ERROR) out.push_back(s);
        return out;
    }

    std::unique_ptr<qvsl_peer::local_service> service_;
    sdkmgr_client* client_ = nullptr;
    sdkmgr_user* user_ = nullptr;
    sdkmgr_lookup* lookup_ = nullptr;
    std::mutex seen_lock_;
    std::vector<seen_status> seen_;
};

}  // namespace provider_test

#endif
