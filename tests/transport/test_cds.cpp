// The content-service client against the local service on loopback.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "local_service.h"
#include "log_capture.h"
#include "qvsl_cds.h"
#include "qvsl_dataencode.h"
#include "qvsl_hdo.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_http.h"
#include "qvsl_memory.h"

namespace {

using qvsl_peer::fault;
using qvsl_peer::make_fault;

// Runs the content client's create, URL, fetch, decode and release calls against a service object
// that each test owns, and checks result codes, bytes, request counts, log lines and progress
// calls. The Cds fixture supplies an options map that leads to the service and a request with
// class, id and tag. A test sets further options and values before create(), which takes both,
// scripts content and faults on the service, and then fetches. A fault is used up by the requests
// it applies to, so a retry or a second fetch can find the service answering normally again.
constexpr qvsl_error_code kHttpInvalidArg = 0x90140001u;
// The HTTP client's codes are compared whole, which also shows that the content client passes them
// on unchanged instead of turning them into its own.
constexpr qvsl_error_code kHttpIo = 0x90140004u;

// handle_ belongs to the fixture: a test that releases it early must also set it to null, or
// TearDown would release it again.
class Cds : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qvsl_cds_initialize(), QVSL_SUCCESS);
        try {
            service_ = std::make_unique<qvsl_peer::local_service>();
        } catch (const std::exception& e) {
            FAIL() << e.what();
        }
        ASSERT_EQ(qvsl_stringmap_create(&options_, 16, 0), QVSL_SUCCESS);
        set(QVSL_CDS_OVERRIDE_HOST, service_->base().c_str());
        ASSERT_EQ(qvsl_hdo_create(&request_), QVSL_SUCCESS);
        value("class", "cover");
        value("id", "a1");
        value("tag", "t9");
    }
    void TearDown() override {
        if (handle_ != nullptr) {
            EXPECT_EQ(qvsl_cds_release(handle_), QVSL_SUCCESS);
        }
        EXPECT_EQ(qvsl_http_set_provider(nullptr), QVSL_SUCCESS);  // a test that failed half-way
        // Goes after the provider is reset, because the transport that one test installs comes
        // from this service.
        service_.reset();
        EXPECT_EQ(qvsl_hdo_release(request_), QVSL_SUCCESS);
        EXPECT_EQ(qvsl_stringmap_delete(options_), QVSL_SUCCESS);
        EXPECT_EQ(qvsl_cds_shutdown(), QVSL_SUCCESS);
    }

    void set(const char* key, const char* v) { ASSERT_EQ(qvsl_stringmap_set(options_, key, v), QVSL_SUCCESS); }
    // Replaces an earlier value of the same name, so a test can change the class that SetUp gave
    // without leaving two of them in the request.
    void value(const char* name, const char* text) {
        ASSERT_EQ(qvsl_hdo_value_add_text(request_, name, text, QVSL_HDO_FLAG_REPLACE, nullptr), QVSL_SUCCESS);
    }

    // The two nulls are the progress callback and its data; tests that need them call
    // qvsl_cds_create themselves.
    qvsl_error_code create() { return qvsl_cds_create(&handle_, request_, "1234567", nullptr, nullptr, options_); }

    // Fetches; the bytes in `out`.
    qvsl_error_code fetch(std::string& out, hdo_node* status = nullptr) {
        void* data = reinterpret_cast<void*>(&out);  // a marker: untouched on failure
        uint32_t size = 0;
        const qvsl_error_code result = qvsl_cds_fetch(handle_, status, &data, &size);
        if (result == QVSL_SUCCESS) {
            out.assign(static_cast<const char*>(data), size);
            // The client puts a NUL behind the data that the size does not count: for 11 bytes it
            // is at index 11.
            EXPECT_EQ(static_cast<const char*>(data)[size], '\0');
            EXPECT_EQ(qvsl_cds_free_data(data), QVSL_SUCCESS);
        } else {
            EXPECT_EQ(data, reinterpret_cast<void*>(&out));
        }
        return result;
    }

    std::unique_ptr<qvsl_peer::local_service> service_;
    qvsl_stringmap* options_ = nullptr;
    hdo_node* request_ = nullptr;
    qvsl_cds_handle* handle_ = nullptr;
};

TEST_F(Cds, UrlCarriesTheValuesEncodedAndTheServiceSeesThemDecoded) {
    value("size", "large");
    value("q", "a b&c=d/é");
    service_->add_content("cover", "a1", "t9", "image bytes", false);
    ASSERT_EQ(create(), QVSL_SUCCESS);
    const char* url = nullptr;
    ASSERT_EQ(qvsl_cds_url(handle_, &url), QVSL_SUCCESS);
    // id leads although SetUp adds class first, and the two extra values follow in the order they
    // were added. A space becomes %20 and not a plus sign, and é is escaped byte by byte as its
    // UTF-8 pair C3 A9.
    EXPECT_EQ(std::string(url),
              service_->base() + "/content?id=a1&class=cover&tag=t9&size=large&q=a%20b%26c%3Dd%2F%C3%A9");
    std::string got;
    ASSERT_EQ(fetch(got), QVSL_SUCCESS);
    EXPECT_EQ(got, "image bytes");
    const auto log = service_->log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].query.at("q"), "a b&c=d/é");
    // Had the & and = gone out unescaped, the service would have seen q as "a b" and a second
    // parameter c.
    EXPECT_EQ(log[0].query.count("c"), 0u);
    EXPECT_EQ(log[0].headers.at("user-agent"), "QVSL CDS 1.0");
}

TEST_F(Cds, BuiltBaseUsesHostNameCharactersOnly) {
    // Without the override the host is built from the "1234567" given to create() and the class
    // value. The test only reads the URL and never fetches, so no request goes to that host.
    ASSERT_EQ(qvsl_stringmap_remove(options_, QVSL_CDS_OVERRIDE_HOST), QVSL_SUCCESS);
    ASSERT_EQ(create(), QVSL_SUCCESS);
    const char* url = nullptr;
    ASSERT_EQ(qvsl_cds_url(handle_, &url), QVSL_SUCCESS);
    EXPECT_STREQ(url, "http://c1234567.cover.cds.qvsdk.net/content?id=a1&class=cover&tag=t9");
    ASSERT_EQ(qvsl_cds_release(handle_), QVSL_SUCCESS);
    // Set to null so that the refused create below can be seen to leave no handle.
    handle_ = nullptr;
    // The class becomes part of the host name, so a dot, slash or question mark in it could move
    // the request to another host or path; create() has to refuse it.
    value("class", "x.evil/path?");
    EXPECT_EQ(create(), QVSL_CDS_ERROR_INVALID_ARG);
    EXPECT_EQ(handle_, nullptr);
}

TEST_F(Cds, ARequestWithoutTagIsRefused) {
    // A request of its own, since the fixture's already has a tag.
    hdo_node* request = nullptr;
    ASSERT_EQ(qvsl_hdo_create(&request), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_hdo_value_add_text(request, "class", "c", 0, nullptr), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_hdo_value_add_text(request, "id", "i", 0, nullptr), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_cds_create(&handle_, request, "1", nullptr, nullptr, options_), QVSL_CDS_ERROR_INVALID_ARG);
    EXPECT_EQ(qvsl_hdo_release(request), QVSL_SUCCESS);
}

TEST_F(Cds, AMissingItemIsAWarningWithoutAResponseLine) {
    const qvsl_test::log_capture lines({QVSL_PKG_CDS}, QVSL_LOG_LEVEL_WARNING | QVSL_LOG_LEVEL_INFO);
    // No content was added to the service, so the fetch is answered with a 404.
    ASSERT_EQ(create(), QVSL_SUCCESS);
    hdo_node* status = nullptr;
    ASSERT_EQ(qvsl_hdo_create(&status), QVSL_SUCCESS);
    std::string got;
    EXPECT_EQ(fetch(got, status), QVSL_CDS_WARNING_NOT_FOUND);
    // The redirect test below shows that a 302 does log such a line; a missing item must not.
    for (const auto& line : qvsl_test::logged_lines()) {
        EXPECT_EQ(line.text.find("HTTP response"), std::string::npos);
    }
    const char* code = nullptr;
    // The status node gets the HTTP code as text even though the fetch returned no data.
    EXPECT_EQ(qvsl_hdo_qpath_get_text(status, "$qvsl_cds_status_code", nullptr, 0, &code), QVSL_SUCCESS);
    EXPECT_STREQ(code, "404");
    EXPECT_EQ(qvsl_hdo_release(status), QVSL_SUCCESS);
}

struct fault_case {
    const char* name;
    fault f;
    qvsl_error_code code;
    size_t requests;  // GETs that reached the service: redirects and retries
};
// googletest finds this by name and prints the case's name in messages instead of the raw bytes of
// the struct.
void PrintTo(const fault_case& c, std::ostream* out) { *out << c.name; }


// Cds already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in that base a second time.
class CdsFaults : public Cds, public ::testing::WithParamInterface<fault_case> {};

// The 300 set as transfer timeout is well below the 1500 of the delay faults, so a delayed answer
// always times out. One such answer leaves the second attempt to succeed, while two use up both
// attempts.
TEST_P(CdsFaults, FaultGivesItsCode) {
    set(QVSL_CDS_TRANSFER_TIMEOUT, "300");
    service_->add_content("cover", "a1", "t9", "image bytes", false);
    service_->add_fault(GetParam().f);
    ASSERT_EQ(create(), QVSL_SUCCESS);
    std::string got;
    const qvsl_error_code result = fetch(got);
    // A case with 0x84 gives only the code part of the expected error, so the other bits of the
    // result are left out of the comparison. All other cases compare the whole value.
    if (GetParam().code == 0x84u) {
        EXPECT_EQ(QVSL_CODE_PART(result), 0x84u) << std::hex << result;
        EXPECT_TRUE(QVSL_IS_ERROR(result));
    } else {
        EXPECT_EQ(result, GetParam().code) << std::hex << result;
    }
    if (result == QVSL_SUCCESS) {
        EXPECT_EQ(got, "image bytes");
    }
    EXPECT_EQ(service_->requests(), GetParam().requests);
}

// Three redirects are followed, so ThreeRelativeRedirects makes 3 + 1 = 4 requests; FourRedirects
// also makes 4, because the fourth redirect answer ends the fetch. A timeout or a cut body is
// tried once more, giving 2. An error status or a missing length is final after 1, and so is a
// 301, unlike the 302 of the redirect faults.
INSTANTIATE_TEST_SUITE_P(
    Faults, CdsFaults,
    ::testing::Values(fault_case{"Moved", qvsl_peer::status_fault(301), QVSL_CDS_ERROR_MOVED, 1},
                      fault_case{"Forbidden", qvsl_peer::status_fault(403), QVSL_CDS_WARNING_NOT_FOUND, 1},
                      fault_case{"ServerError", qvsl_peer::status_fault(500), QVSL_CDS_ERROR_SERVER, 1},
                      fault_case{"NoContentLength", make_fault(fault::no_content_length),
                                 QVSL_CDS_ERROR_BAD_RESPONSE, 1},
                      fault_case{"TwoTimeOuts", qvsl_peer::delay_fault(1500, 2), 0x84u, 2},
                      fault_case{"OneTimeOutIsRetried", qvsl_peer::delay_fault(1500, 1), QVSL_SUCCESS, 2},
                      fault_case{"CloseMidBodyIsRetried", make_fault(fault::close_mid_body), QVSL_SUCCESS, 2},
                      fault_case{"FourRedirects", qvsl_peer::redirect_fault(4, false),
                                 QVSL_CDS_ERROR_TOO_MANY_REDIRECTS, 4},
                      fault_case{"ThreeRelativeRedirects", qvsl_peer::redirect_fault(3, true), QVSL_SUCCESS, 4},
                      fault_case{"HttpsWithoutProxy",
                                 qvsl_peer::redirect_to_fault("https://127.0.0.1/content"),
                                 kHttpInvalidArg, 1}),
    [](const ::testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

TEST_F(Cds, AnnouncedLengthAboveTheCapIsRefused) {
    set(QVSL_CDS_MAX_CONTENT_LENGTH, "4");
    // The item has 11 bytes against a cap of 4.
    service_->add_content("cover", "a1", "t9", "image bytes", false);
    ASSERT_EQ(create(), QVSL_SUCCESS);
    std::string got;
    EXPECT_EQ(fetch(got), QVSL_CDS_ERROR_BAD_RESPONSE);
}

// Over the socket the HTTP client finds the short body; through a transport
// that just runs dry, the content client's own count does.
TEST_F(Cds, ABodyShorterThanItsLengthIsAnIoErrorNotAShortItem) {
    set(QVSL_CDS_MAX_RETRIES, "0");
    service_->add_content("cover", "a1", "t9", "image bytes", false);
    service_->add_fault(make_fault(fault::close_mid_body));
    ASSERT_EQ(create(), QVSL_SUCCESS);
    std::string got;
    EXPECT_EQ(fetch(got), kHttpIo);
    // The same handle now fetches through the service's transport instead of a socket. The fault
    // is added again because the first fetch used it up.
    ASSERT_EQ(qvsl_http_set_provider(service_->transport()), QVSL_SUCCESS);
    service_->add_fault(make_fault(fault::close_mid_body));
    EXPECT_EQ(fetch(got), QVSL_CDS_ERROR_IO);
    // One request per fetch: with retries left on, the second attempt would meet no fault and hide
    // the short body.
    EXPECT_EQ(service_->requests(), 2u);
}

TEST_F(Cds, RedirectsTheirStatusAndTheAttemptsTimingAreLogged) {
    // A second package that the client logs under: the redirect's target appears at debug level
    // under the client's own package and at info level under this one.
    constexpr uint32_t kValidationLog = 34;
    const qvsl_test::log_capture lines({QVSL_PKG_CDS, kValidationLog},
                                       QVSL_LOG_LEVEL_DEBUG | QVSL_LOG_LEVEL_INFO | QVSL_LOG_LEVEL_TIMING);
    service_->add_content("cover", "a1", "t9", "image bytes", false);
    service_->add_fault(qvsl_peer::redirect_fault(1, true));
    ASSERT_EQ(create(), QVSL_SUCCESS);
    std::string got;
    ASSERT_EQ(fetch(got), QVSL_SUCCESS);
    const std::string target = "/content?id=a1&class=cover&tag=t9";
    std::vector<std::string> seen;
    for (const auto& line : qvsl_test::logged_lines()) {
        if (line.source != "qvsl_cds") continue;  // the HTTP client's own lines
        seen.push_back(std::to_string(line.package) + " " + std::to_string(line.level) + " " + line.text);
    }
    // The 302 gives a response line and two redirect lines, and the fetch ends with one timing
    // line; the answer that carries the content adds no response line. This must be an ASSERT,
    // since the checks below index all four.
    ASSERT_EQ(seen.size(), 4u) << ::testing::PrintToString(seen);
    EXPECT_EQ(seen[0], "21 " + std::to_string(QVSL_LOG_LEVEL_INFO) + " HTTP response: 302 Found");
    EXPECT_EQ(seen[1], "21 " + std::to_string(QVSL_LOG_LEVEL_DEBUG) + " HTTP redirect: " + target);
    EXPECT_EQ(seen[2], "34 " + std::to_string(QVSL_LOG_LEVEL_INFO) + " HTTP redirect: " + target);
    // "CNT", the elapsed microseconds, the label, the bytes, the code, the URL.
    std::vector<std::string> fields;
    // The text after the last bar is pushed before the loop ends, so five bars give six fields,
    // and an empty field between two bars would be kept.
    for (size_t from = 0;;) {
        const size_t bar = seen[3].find('|', from);
        fields.push_back(seen[3].substr(from, bar == std::string::npos ? std::string::npos : bar - from));
        if (bar == std::string::npos) break;
        from = bar + 1;
    }
    ASSERT_EQ(fields.size(), 6u) << seen[3];
    EXPECT_EQ(fields[0], "21 " + std::to_string(QVSL_LOG_LEVEL_TIMING) + " CNT");
    // The elapsed time differs from run to run, so only its fixed width of 10 characters is
    // checked.
    EXPECT_EQ(fields[1].size(), 10u) << seen[3];
    EXPECT_EQ(fields[2], "http get");
    EXPECT_EQ(fields[3], "11");
    EXPECT_EQ(fields[4], "0x00000000");
    EXPECT_EQ(fields[5], service_->base() + target);
}

struct progress_log {
    std::vector<std::array<uint32_t, 3>> calls;  // state, current, total
};
// Leaves the last argument alone: it is the flag with which abort_callback below ends a fetch.
void record_progress(void* data, uint32_t state, uint32_t current, uint32_t total, uint8_t*) {
    static_cast<progress_log*>(data)->calls.push_back({state, current, total});
}

TEST_F(Cds, ProgressStatesFollowTheFetchAndCountTheBodyPieces) {
    set(QVSL_CDS_CHUNK_SIZE, "4");
    service_->add_content("cover", "a1", "t9", "image bytes", false);  // 11 bytes: pieces of 4, 4 and 3
    service_->add_fault(qvsl_peer::redirect_fault(1, true));
    progress_log seen;
    ASSERT_EQ(qvsl_cds_create(&handle_, request_, "1", record_progress, &seen, options_), QVSL_SUCCESS);
    std::string got;
    ASSERT_EQ(fetch(got), QVSL_SUCCESS);
    EXPECT_EQ(got, "image bytes");
    // Released before the comparison, so that a call made during the release would be in the list
    // too.
    ASSERT_EQ(qvsl_cds_release(handle_), QVSL_SUCCESS);
    handle_ = nullptr;
    // The pair 4, 5 occurs twice, once for each of the two requests, with 3 between them for the
    // redirect. In state 7 the current count is what came before the piece, so pieces of 4, 4 and
    // 3 bytes report 0, 4 and 8 of 11, and no call reports 11.
    const std::vector<std::array<uint32_t, 3>> want = {
        {1, 0, 0}, {2, 0, 0}, {4, 0, 0}, {5, 0, 0},  {3, 0, 0},  {4, 0, 0}, {5, 0, 0},
        {6, 0, 0}, {7, 0, 11}, {7, 4, 11}, {7, 8, 11}, {8, 0, 0}, {9, 0, 0},
    };
    EXPECT_EQ(seen.calls, want);
}

TEST_F(Cds, EncodedPayloadsDecodeAndPlainOnesStay) {
    service_->add_content("cover", "a1", "t9", "the lyrics", true);
    ASSERT_EQ(create(), QVSL_SUCCESS);
    void* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(qvsl_cds_fetch(handle_, nullptr, &data, &size), QVSL_SUCCESS);
    bool encoded = false;
    ASSERT_EQ(qvsl_dataencode_is_encoded(data, size, &encoded), QVSL_SUCCESS);
    EXPECT_TRUE(encoded);
    // Starting the output as the input itself asks for decoding in place; after the call only
    // in_out may be read and freed, no longer data.
    void* in_out = data;
    uint32_t in_out_size = size;
    ASSERT_EQ(qvsl_cds_decode_payload(data, size, &in_out, &in_out_size), QVSL_SUCCESS);
    EXPECT_EQ(std::string(static_cast<const char*>(in_out), in_out_size), "the lyrics");
    (void)qvsl_dataencode_free(in_out);  // the fetched block was freed by the decode in place

    const char plain[] = "not an envelope";
    // Here too the output starts as the input, and a payload that needs no decoding leaves pointer
    // and size as they are. The array is a local one, so the call must not free it. The size
    // includes the terminating NUL.
    void* same = const_cast<char*>(plain);
    uint32_t same_size = sizeof plain;
    ASSERT_EQ(qvsl_cds_decode_payload(plain, sizeof plain, &same, &same_size), QVSL_SUCCESS);
    EXPECT_EQ(same, static_cast<const void*>(plain));
    EXPECT_EQ(same_size, sizeof plain);
    // An output that does not start as the input stays null for a plain payload, which tells the
    // caller to go on using its own block. The size starts at 5 to show that the call really
    // writes the 0.
    void* other = nullptr;
    uint32_t other_size = 5;
    ASSERT_EQ(qvsl_cds_decode_payload(plain, sizeof plain, &other, &other_size), QVSL_SUCCESS);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(other_size, 0u);
}

struct abort_at {
    uint32_t state;
};
// Writes the flag only in the chosen state, so all states before it pass and the abort comes
// exactly there.
void abort_callback(void* data, uint32_t state, uint32_t, uint32_t, uint8_t* abort) {
    if (state == static_cast<abort_at*>(data)->state) *abort = 1;
}

class CdsAbort : public Cds, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(CdsAbort, AbortAnswersEndTheFetch) {
    service_->add_content("cover", "a1", "t9", "image bytes", false);
    // The redirect state is reached only if the service sends a redirect.
    if (GetParam() == QVSL_CDS_STATE_REDIRECT) service_->add_fault(qvsl_peer::redirect_fault(1, true));
    abort_at a{GetParam()};
    // A local handle, released before this body ends: the callback's data points at `a`, which
    // would be gone by the time TearDown released handle_.
    qvsl_cds_handle* h = nullptr;
    const qvsl_error_code created = qvsl_cds_create(&h, request_, "1", abort_callback, &a, options_);
    // This state is reported from within create, so the abort makes create itself fail and there
    // is neither a handle to release nor a fetch to try.
    if (GetParam() == QVSL_CDS_STATE_CREATED) {
        EXPECT_EQ(created, QVSL_CDS_ERROR_ABORTED);
        EXPECT_EQ(h, nullptr);
        return;
    }
    ASSERT_EQ(created, QVSL_SUCCESS);
    void* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(qvsl_cds_fetch(h, nullptr, &data, &size), QVSL_CDS_ERROR_ABORTED);
    EXPECT_EQ(data, nullptr);
    // An aborted fetch leaves the handle valid, and it still has to be released.
    EXPECT_EQ(qvsl_cds_release(h), QVSL_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(States, CdsAbort,
                         ::testing::Values(QVSL_CDS_STATE_CREATED, QVSL_CDS_STATE_REDIRECT, QVSL_CDS_STATE_HEAD,
                                           QVSL_CDS_STATE_BODY_PIECE, QVSL_CDS_STATE_FETCHED));

TEST_F(Cds, HandleChecks) {
    EXPECT_EQ(qvsl_cds_release(nullptr), QVSL_SUCCESS);
    // 64 readable bytes that no create call filled in. A pointer like this gives the wrong-handle
    // code, whereas null is an invalid argument to a fetch and is accepted by a release.
    uint32_t not_a_handle[16] = {};
    void* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(qvsl_cds_fetch(reinterpret_cast<qvsl_cds_handle*>(not_a_handle), nullptr, &data, &size),
              QVSL_CDS_ERROR_WRONG_HANDLE);
    EXPECT_EQ(qvsl_cds_fetch(nullptr, nullptr, &data, &size), QVSL_CDS_ERROR_INVALID_ARG);
}

}  // namespace
