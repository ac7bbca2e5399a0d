// The query-protocol client against the local service on loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <algorithm>

#include "error_capture.h"
#include "log_capture.h"
#include "qvsl_hdo.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_http.h"
#include "qvsl_memory.h"
#include "qvsp_helpers.h"
#include "qvsp_mime.h"
#include "qvsp_qemp.h"
#include "qvsp_service_fixture.h"

namespace {

using qvsl_peer::fault;
using qvsl_peer::make_fault;
using qvsl_peer::qemp_fault;
using qvsl_test::QvspService;

constexpr qvsl_error_code kHttpIo = 0x90140004u;  // the body ended before its length
constexpr qvsl_error_code kCryptDigest = 0x900E0004u;
constexpr qvsl_error_code kHttpBadHead = 0x90140089u;  // the answer's head was cut off

bool is_timeout(qvsl_error_code code) { return QVSL_CODE_PART(code) == QVSL_CODE_TIMEOUT && QVSL_IS_ERROR(code); }

TEST_F(QvspService, FirstTransactionLearnsTheKeyThenLaterOnesMakeOnePass) {
    service_->add_fixture({"LOOKUP", "ALBUM_TOC", "toc-1", "10003", "<ALBUM><TITLE>One</TITLE></ALBUM>"});
    connect();
    hdo_node* status = nullptr;
    ASSERT_EQ(qvsl_hdo_create(&status), QVSL_SUCCESS);
    ASSERT_EQ(execute(status), QVSL_SUCCESS);
    EXPECT_EQ(service_->keyless_passes(), 1u);
    EXPECT_EQ(service_->keyed_passes(), 1u);
    EXPECT_EQ(service_->transactions(), 1u);
    const auto log = service_->log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].body.empty());
    EXPECT_EQ(log[0].headers.at("x-qv-encryption"), "qv-crypt-4; version=2");
    EXPECT_EQ(log[1].headers.at("x-qv-encryption"), "qv-crypt-4; version=2; key=" + service_->public_key());
    EXPECT_NE(log[1].xml.find("<REQUEST CMD=\"LOOKUP\" TYPE=\"ALBUM_TOC\" IDENT=\"LOOKUP0\">"), std::string::npos)
        << log[1].xml;
    EXPECT_EQ(log[1].headers.at("content-type"), "application/x-qv-message");

    qvsl_error_code result = 0;
    EXPECT_EQ(response_code("LOOKUP0", &result), 10003);
    EXPECT_EQ(result, QVSL_SUCCESS);
    const char* code = nullptr;
    EXPECT_EQ(qvsl_hdo_qpath_get_text(status, "$qvsl_qvsp_status_code", nullptr, 0, &code), QVSL_SUCCESS);
    EXPECT_STREQ(code, "200");
    EXPECT_EQ(qvsl_hdo_release(status), QVSL_SUCCESS);

    service_->clear_log();
    connect();
    ASSERT_EQ(execute(), QVSL_SUCCESS);
    EXPECT_EQ(service_->keyless_passes(), 0u);
    EXPECT_EQ(service_->keyed_passes(), 1u);
}

TEST_F(QvspService, WithoutEncryptionOnePassCarriesTheCompressedBody) {
    set(QVSP_OPTION_NO_ENCRYPTION, "true");
    connect();
    ASSERT_EQ(execute(), QVSL_SUCCESS);
    const auto log = service_->log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].headers.count("x-qv-encryption"), 0u);
    EXPECT_EQ(log[0].headers.at("x-qv-compression"), "qv-zip");
    EXPECT_EQ(log[0].body, log[0].compressed);
    EXPECT_EQ(log[0].body.substr(0, 8), [&] {
        char size[9];
        std::snprintf(size, sizeof size, "%08x", static_cast<unsigned>(log[0].xml.size()));
        return std::string(size);
    }());
    EXPECT_EQ(response_code("LOOKUP0"), 10000);
}

struct retry_case {
    const char* max_retries;  // null: the default
    size_t attempts;
};

void PrintTo(const retry_case& c, std::ostream* out) { *out << "max_retries=" << (c.max_retries ? c.max_retries : "default"); }

class QvspRetries : public QvspService, public ::testing::WithParamInterface<retry_case> {};

TEST_P(QvspRetries, TimeOutsAreTriedRetriesPlusOneTimes) {
    set(QVSP_OPTION_NO_ENCRYPTION, "true");
    set(QVSP_OPTION_TIMEOUT, "300");
    if (GetParam().max_retries != nullptr) set(QVSP_OPTION_MAX_RETRIES, GetParam().max_retries);
    fault slow = make_fault(fault::delay, 5);  // more than any case tries
    slow.ms = 1500;
    service_->add_fault(slow);
    connect();
    const qvsl_error_code result = execute();
    EXPECT_TRUE(is_timeout(result)) << std::hex << result;
    EXPECT_EQ(service_->requests(), GetParam().attempts);
}

INSTANTIATE_TEST_SUITE_P(Options, QvspRetries,
                         ::testing::Values(retry_case{nullptr, 2}, retry_case{"0", 1}, retry_case{"2", 3},
                                           retry_case{"25", 2}));

TEST_F(QvspService, OneRetryCarriesThePostPastAClosedBody) {
    set(QVSP_OPTION_NO_ENCRYPTION, "true");
    service_->add_fault(make_fault(fault::close_mid_body));
    connect();
    EXPECT_EQ(execute(), QVSL_SUCCESS);
    EXPECT_EQ(service_->requests(), 2u);
}

// The keyed pass goes on the connection the keyless pass kept open; the
// service closes it after reading that POST. Before any byte of the answer
// that is a lost connection, which the retry carries on a fresh one; after
// part of the head it is a broken answer, as ever.
struct kept_close_case {
    const char* name;
    fault::kind_t kind;
    qvsl_error_code code;
    size_t requests;
};

void PrintTo(const kept_close_case& c, std::ostream* out) { *out << c.name; }

class QvspKeptClose : public QvspService, public ::testing::WithParamInterface<kept_close_case> {};

TEST_P(QvspKeptClose, AKeptConnectionClosedBeforeAnyAnswerByteIsRetriedOnAFreshOne) {
    const kept_close_case& c = GetParam();
    service_->add_fault(make_fault(c.kind));
    connect();
    EXPECT_EQ(execute(), c.code);
    const auto log = service_->log();
    ASSERT_EQ(log.size(), c.requests);
    EXPECT_TRUE(log[0].keyless);
    EXPECT_EQ(log[1].connection, log[0].connection) << "the keyed pass on the kept connection";
    if (c.requests == 3) {
        EXPECT_NE(log[2].connection, log[1].connection) << "the retry on a fresh connection";
        EXPECT_EQ(log[2].body, log[1].body) << "the same transaction sent again";
        EXPECT_EQ(response_code("LOOKUP0"), 10000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QvspKeptClose,
    ::testing::Values(kept_close_case{"Unanswered", fault::close_kept_unanswered, QVSL_SUCCESS, 3},
                      kept_close_case{"CutInTheHead", fault::close_kept_mid_head, kHttpBadHead, 2}),
    [](const ::testing::TestParamInfo<kept_close_case>& info) { return std::string(info.param.name); });

TEST_F(QvspService, AnOldKeyIsRefusedWithRetryAndTheRotatedKeyIsAdopted) {
    connect();
    ASSERT_EQ(execute(), QVSL_SUCCESS);
    const std::string old_key = service_->public_key();
    service_->rotate_key();
    service_->clear_log();
    connect();
    ASSERT_EQ(execute(), QVSL_SUCCESS);
    const auto log = service_->log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].headers.at("x-qv-encryption"), "qv-crypt-4; version=2; key=" + old_key);
    EXPECT_EQ(log[1].headers.at("x-qv-encryption"), "qv-crypt-4; version=2; key=" + service_->public_key());
    EXPECT_EQ(response_code("LOOKUP0"), 10000);
}

TEST_F(QvspService, AThirdPassThatAsksARetryFailsWithItsError) {
    connect();
    ASSERT_EQ(execute(), QVSL_SUCCESS);
    service_->clear_log();
    service_->add_fault(qemp_fault("50003", "true", "X-QV-Encryption", "again"));
    service_->add_fault(qemp_fault("50003", "true", "X-QV-Encryption", "again"));
    service_->add_fault(qemp_fault("50004", "yes", "X-QV-Encryption", "and again"));
    hdo_node* status = nullptr;
    ASSERT_EQ(qvsl_hdo_create(&status), QVSL_SUCCESS);
    connect();
    EXPECT_EQ(execute(status), QVSP_ERROR_CLIENT_ENCRYPTION);
    EXPECT_EQ(service_->requests(), 3u);
    // The envelope of the last pass stays for the caller.
    const char* message = nullptr;
    EXPECT_EQ(qvsl_hdo_qpath_get_text(status, "qvsl_qvsp_qemp_xml/$MESSAGE", nullptr, 0, &message), QVSL_SUCCESS);
    EXPECT_STREQ(message, "and again");
    EXPECT_EQ(qvsl_hdo_release(status), QVSL_SUCCESS);
}

struct fault_case {
    const char* name;
    fault f;
    qvsl_error_code code;
    const char* option = nullptr;  // an option set for the case
    const char* value = nullptr;
};


void PrintTo(const fault_case& c, std::ostream* out) { *out << c.name; }

class QvspFaults : public QvspService, public ::testing::WithParamInterface<fault_case> {};

TEST_P(QvspFaults, KeyedPassFaultGivesItsCode) {
    const fault_case& c = GetParam();
    if (c.option != nullptr) set(c.option, c.value);
    connect();
    ASSERT_EQ(execute(), QVSL_SUCCESS);  // learns the key
    service_->add_fault(c.f);
    connect();
    EXPECT_EQ(execute(), c.code) << c.name << std::hex << " 0x" << execute();
}

INSTANTIATE_TEST_SUITE_P(
    Faults, QvspFaults,
    ::testing::Values(
        fault_case{"CloseMidBodyTwice", make_fault(fault::close_mid_body, 2), kHttpIo},
        fault_case{"MovedWithoutLocation", qvsl_peer::status_fault(302), QVSP_ERROR_MOVED},
        fault_case{"ClientStatus", qvsl_peer::status_fault(404), QVSP_ERROR_CLIENT_STATUS},
        fault_case{"ServerStatus", qvsl_peer::status_fault(503), QVSP_ERROR_SERVER_STATUS},
        fault_case{"OkWithoutProtocol", qvsl_peer::status_fault(200), QVSP_ERROR_BAD_RESPONSE},
        fault_case{"NoContentLength", make_fault(fault::no_content_length), QVSP_ERROR_BAD_RESPONSE},
        fault_case{"WrongAcceptType", make_fault(fault::wrong_accept_type), QVSP_ERROR_WRONG_ACCEPT_TYPE},
        fault_case{"WrongAcceptKey", make_fault(fault::wrong_accept_key), QVSP_ERROR_WRONG_ACCEPT_KEY},
        fault_case{"FlippedCipherByte", make_fault(fault::flip_cipher_byte), kCryptDigest},
        fault_case{"WrongEncryptionChecksum", make_fault(fault::wrong_encryption_cksum), QVSP_ERROR_ENCRYPTION_CKSUM,
                   QVSP_OPTION_ENCRYP_CKSUM_TYPE, "qv-md5"},
        fault_case{"WrongCompressionChecksum", make_fault(fault::wrong_compression_cksum),
                   QVSP_ERROR_COMPRESSION_CKSUM, QVSP_OPTION_COMPRESS_CKSUM_TYPE, "qv-crc32"},
        fault_case{"InvalidClient", qemp_fault("50005", "false", ""), QVSP_ERROR_INVALID_CLIENT_ID},
        fault_case{"QempWithoutCode", qemp_fault("", "false", "", "no code"), QVSP_ERROR_QEMP_NO_CODE},
        fault_case{"FourRedirects", qvsl_peer::redirect_fault(4, false), QVSP_ERROR_TOO_MANY_REDIRECTS},
        fault_case{"ThreeRelativeRedirects", qvsl_peer::redirect_fault(3, true), QVSL_SUCCESS},
        fault_case{"RedirectCapFromOption", qvsl_peer::redirect_fault(2, true), QVSP_ERROR_TOO_MANY_REDIRECTS,
                   QVSP_OPTION_MAX_REDIRECTS, "1"},
        fault_case{"HttpsWithoutProxy", qvsl_peer::redirect_to_fault("https://127.0.0.1/qvsp/2.0"),
                   QVSL_MAKE_ERROR(QVSL_PKG_HTTP, QVSL_CODE_INVALID_ARG)}),
    [](const ::testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

TEST_F(QvspService, ChecksumsTravelBothWays) {
    set(QVSP_OPTION_ENCRYP_CKSUM_TYPE, "qv-md5");
    set(QVSP_OPTION_COMPRESS_CKSUM_TYPE, "qv-crc32");
    connect();
    ASSERT_EQ(execute(), QVSL_SUCCESS);
    const auto log = service_->log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[1].headers.at("x-qv-encryption").find("; cksum-type=qv-md5; cksum="), std::string::npos);
    EXPECT_EQ(log[1].headers.at("x-qv-compression"), "qv-zip; cksum-type=qv-crc32; cksum=checksum type qv-crc32");
}

TEST_F(QvspService, ServiceTextsReachTheLogEscapedAndTimingLinesNameThePost) {
    const qvsl_test::log_capture lines({QVSL_PKG_QVSP}, QVSL_LOG_LEVEL_WARNING | QVSL_LOG_LEVEL_TIMING);
    set(QVSP_OPTION_NO_ENCRYPTION, "true");
    service_->add_fault(qemp_fault("50004", "false", "", "first\r\nQEMP response.  Code: 10000."));
    connect();
    EXPECT_EQ(execute(), QVSP_ERROR_QEMP);
    std::vector<std::string> texts;
    for (const auto& line : qvsl_test::logged_lines()) texts.push_back(line.text);
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "QEMP response.  Message: first\\x0d\\x0aQEMP response.  Code: 10000.."),
              texts.end());
    for (const auto& text : texts) {
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    }
    bool timing = false;
    for (const auto& text : texts)
        timing = timing || (text.rfind("CNT|", 0) == 0 && text.find("|http post|") != std::string::npos);
    EXPECT_TRUE(timing);
}

TEST_F(QvspService, CredentialsInTheServiceAndProxyUrlsAreMaskedInLogLines) {
    constexpr uint32_t kValidationLog = 34;
    const qvsl_test::log_capture lines({QVSL_PKG_QVSP, kValidationLog},
                                       QVSL_LOG_LEVEL_DEBUG | QVSL_LOG_LEVEL_INFO | QVSL_LOG_LEVEL_TIMING);
    std::string url = service_->protocol_url();
    ASSERT_EQ(url.rfind("http://", 0), 0u);
    const std::string host_and_path = url.substr(7);
    url.insert(7, "alice:svc-secret@");
    set(QVSP_OPTION_OVERRIDE_URL, url.c_str());
    connect();
    (void)execute();  // refused or not: only the log lines count
    set(QVSP_OPTION_PROXY_HOST, "http://bob:proxy-secret@127.0.0.1:1");
    connect();
    (void)execute();  // likewise

    std::vector<std::string> texts;
    for (const auto& line : lines.lines()) texts.push_back(line.text);
    for (const auto& text : texts) EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    const auto count = [&texts](const std::string& text) { return std::count(texts.begin(), texts.end(), text); };
    EXPECT_EQ(count("QVSP Transaction: Service URL (http://********@" + host_and_path + ")"), 4);
    EXPECT_EQ(count("QVSP Transaction: Proxy Host (http://********@127.0.0.1:1)"), 2);
    bool timing = false;
    for (const auto& text : texts)
        timing = timing || (text.rfind("CNT|", 0) == 0 && text.find("|http://********@") != std::string::npos);
    EXPECT_TRUE(timing);
}

TEST_F(QvspService, AKeylessPassWithoutAnOfferFails) {
    service_->add_fault(make_fault(fault::no_offer));
    connect();
    EXPECT_EQ(execute(), QVSP_ERROR_BAD_RESPONSE);
    EXPECT_EQ(service_->requests(), 1u);
}

TEST_F(QvspService, AnErrorToTheKeylessPassEndsTheTransaction) {
    // An error envelope to the keyless pass: its code stands, no keyed pass follows.
    service_->add_fault(qemp_fault("10000", "false", ""));
    connect();
    EXPECT_EQ(execute(), QVSP_ERROR_QEMP);
}

struct code_case {
    const char* code;
    qvsl_error_code result;
    int32_t number;
};

void PrintTo(const code_case& c, std::ostream* out) { *out << "CODE=" << (c.code ? c.code : "missing"); }

class QvspResponseStatus : public QvspService, public ::testing::WithParamInterface<code_case> {};

TEST_P(QvspResponseStatus, CodeMapsToResult) {
    hdo_node* response = nullptr;
    ASSERT_EQ(qvsl_hdo_create(&response), QVSL_SUCCESS);
    if (GetParam().code != nullptr) {
        ASSERT_EQ(qvsl_hdo_attribute_set(response, "CODE", GetParam().code), QVSL_SUCCESS);
    }
    int32_t number = -7;
    EXPECT_EQ(qvsl_qvsp_response_status(response, &number), GetParam().result);
    EXPECT_EQ(number, GetParam().number);
    EXPECT_EQ(qvsl_hdo_release(response), QVSL_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, QvspResponseStatus,
    ::testing::Values(code_case{nullptr, QVSP_ERROR_NOT_FOUND, -7}, code_case{"", QVSP_ERROR_NOT_FOUND, -7},
                      code_case{"10003", QVSL_SUCCESS, 10003}, code_case{"0", QVSP_ERROR_UNKNOWN_CODE, 0},
                      code_case{"50005", QVSP_ERROR_INVALID_CLIENT_ID, 50005},
                      code_case{"50006", QVSP_ERROR_INVALID_USER_ID, 50006},
                      code_case{"50003", QVSP_ERROR_WRONG_CLIENT_KEY, 50003},
                      code_case{"30001", QVSP_ERROR_QUOTA, 30001}, code_case{"20001", QVSP_ERROR_COMMAND, 20001},
                      code_case{"30002", QVSP_ERROR_GENERAL, 30002}, code_case{"40000", QVSP_ERROR_SERVER, 40000},
                      code_case{"50000", QVSP_ERROR_CLIENT, 50000},
                      code_case{"60000", QVSP_ERROR_UNKNOWN_CODE, 60000}));

TEST_F(QvspService, IdentsAndHostWords) {
    ASSERT_EQ(qvsl_qvsp_create(&connection_, "1234567", nullptr, nullptr, nullptr), QVSL_SUCCESS);
    auto add = [&](const char* cmd, const char* word, uint8_t exclusive) {
        hdo_node* request = nullptr;
        EXPECT_EQ(qvsl_hdo_create(&request), QVSL_SUCCESS);
        if (cmd != nullptr) {
            EXPECT_EQ(qvsl_hdo_attribute_set(request, "CMD", cmd), QVSL_SUCCESS);
        }
        EXPECT_EQ(qvsl_qvsp_request_add(connection_, request, word, exclusive), QVSL_SUCCESS);
        const char* ident = nullptr;
        EXPECT_EQ(qvsl_hdo_attribute_get(request, "IDENT", &ident), QVSL_SUCCESS);
        std::string out = ident != nullptr ? ident : "";
        EXPECT_EQ(qvsl_hdo_release(request), QVSL_SUCCESS);
        const char* words = nullptr;
        EXPECT_EQ(qvsl_qvsp_host_words(connection_, &words), QVSL_SUCCESS);
        return out + " " + (words != nullptr ? words : "");
    };
    EXPECT_EQ(add("LOOKUP", "a", 0), "LOOKUP0 a");
    EXPECT_EQ(add(nullptr, "b", 0), "req1 a-b");
    EXPECT_EQ(add(nullptr, "a", 0), "req2 a-b");
    EXPECT_EQ(add(nullptr, "x", 1), "req3 x");
    EXPECT_EQ(add(nullptr, "y", 0), "req4 x");

    char* url = nullptr;
    ASSERT_EQ(qvsl_qvsp_service_url(connection_, &url), QVSL_SUCCESS);
    EXPECT_STREQ(url, "http://c1234567.x.qvsp.qvsdk.net:80/qvsp/2.0");
    qvsl_memory_free(url);

    // A word that is not host-name characters cannot steer the URL.
    add(nullptr, "evil.example/#", 1);
    EXPECT_EQ(qvsl_qvsp_service_url(connection_, &url), QVSP_ERROR_INVALID_ARG);

    hdo_node* found = nullptr;
    ASSERT_EQ(qvsl_qvsp_request_find(connection_, "req1", &found), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_hdo_release(found), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_qvsp_request_remove(connection_, "req1", nullptr), QVSL_SUCCESS);
    EXPECT_NE(qvsl_qvsp_request_find(connection_, "req1", &found), QVSL_SUCCESS);
}

TEST_F(QvspService, FormatIsSetOnceAndRead) {
    connect();
    EXPECT_EQ(qvsl_qvsp_set_format(connection_, "", nullptr), QVSP_ERROR_INVALID_ARG);
    ASSERT_EQ(qvsl_qvsp_set_format(connection_, "eng", nullptr), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_qvsp_set_format(connection_, "ger", "UTF-8"), QVSL_SUCCESS);
    const char* language = nullptr;
    const char* encoding = nullptr;
    ASSERT_EQ(qvsl_qvsp_get_format(connection_, &language, &encoding), QVSL_SUCCESS);
    EXPECT_STREQ(language, "ger");
    EXPECT_STREQ(encoding, "UTF-8");
    set(QVSP_OPTION_NO_ENCRYPTION, "1");
    ASSERT_EQ(qvsl_qvsp_release(connection_), QVSL_SUCCESS);
    connection_ = nullptr;
    connect();
    ASSERT_EQ(qvsl_qvsp_set_format(connection_, "eng", nullptr), QVSL_SUCCESS);
    ASSERT_EQ(execute(), QVSL_SUCCESS);
    const auto log = service_->log();
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().xml.find("<FORMAT><LANG>eng</LANG></FORMAT>"), std::string::npos) << log.back().xml;
}

// Aborts at one state, counting the calls.
struct abort_at {
    uint32_t state;
    std::vector<uint32_t> seen;
};
void abort_callback(void* data, uint32_t state, uint32_t, uint32_t, uint8_t* abort) {
    auto* a = static_cast<abort_at*>(data);
    a->seen.push_back(state);
    if (state == a->state) *abort = 1;
}

class QvspAbort : public QvspService, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(QvspAbort, AnAbortAnswerEndsTheOperation) {
    set(QVSP_OPTION_NO_ENCRYPTION, "true");
    abort_at a{GetParam(), {}};
    qvsl_qvsp_connection* c = nullptr;
    const qvsl_error_code created = qvsl_qvsp_create(&c, "1", abort_callback, &a, options_);
    if (GetParam() == QVSP_STATE_CREATED) {
        EXPECT_EQ(created, QVSP_ERROR_ABORTED);
        return;
    }
    ASSERT_EQ(created, QVSL_SUCCESS);
    hdo_node* request = nullptr;
    ASSERT_EQ(qvsl_hdo_create(&request), QVSL_SUCCESS);
    const qvsl_error_code added = qvsl_qvsp_request_add(c, request, "w", 0);
    EXPECT_EQ(qvsl_hdo_release(request), QVSL_SUCCESS);
    if (GetParam() == QVSP_STATE_REQUEST_ADD)
        EXPECT_EQ(added, QVSP_ERROR_ABORTED);
    else
        EXPECT_EQ(qvsl_qvsp_execute(c, nullptr), QVSP_ERROR_ABORTED);
    // Released here: the callback's data lives in this scope.
    EXPECT_EQ(qvsl_qvsp_release(c), QVSL_SUCCESS);
    EXPECT_EQ(a.seen.back(), static_cast<uint32_t>(QVSP_STATE_RELEASE));
}

INSTANTIATE_TEST_SUITE_P(States, QvspAbort,
                         ::testing::Values(QVSP_STATE_CREATED, QVSP_STATE_REQUEST_ADD, QVSP_STATE_PASS,
                                           QVSP_STATE_BODY_WRITTEN_PIECE, QVSP_STATE_BODY_READ_PIECE,
                                           QVSP_STATE_DONE));

TEST_F(QvspService, ConnectionChecks) {
    EXPECT_EQ(qvsl_qvsp_execute(nullptr, nullptr), QVSP_ERROR_INVALID_ARG);
    uint32_t not_a_connection[16] = {};
    EXPECT_EQ(qvsl_qvsp_execute(reinterpret_cast<qvsl_qvsp_connection*>(not_a_connection), nullptr),
              QVSP_ERROR_WRONG_HANDLE);
    EXPECT_EQ(qvsl_qvsp_create(&connection_, nullptr, nullptr, nullptr, nullptr), QVSP_ERROR_INVALID_ARG);
    ASSERT_EQ(qvsl_qvsp_create(&connection_, "1", nullptr, nullptr, nullptr), QVSL_SUCCESS);
    hdo_node* node = nullptr;
    EXPECT_EQ(qvsl_qvsp_response_find(connection_, "x", &node), QVSP_ERROR_NOT_FOUND);
}

TEST_F(QvspService, TheInProcessTransportCarriesTheSameExchangeWithoutASocket) {
    ASSERT_EQ(qvsl_http_set_provider(service_->transport()), QVSL_SUCCESS);
    set(QVSP_OPTION_TIMEOUT, "200");
    connect();
    EXPECT_EQ(execute(), QVSL_SUCCESS);
    EXPECT_EQ(service_->keyless_passes(), 1u);
    EXPECT_EQ(service_->keyed_passes(), 1u);
    EXPECT_EQ(response_code("LOOKUP0"), 10000);
    service_->add_fault(make_fault(fault::wrong_accept_key));
    connect();
    EXPECT_EQ(execute(), QVSP_ERROR_WRONG_ACCEPT_KEY);
    service_->add_fault(qvsl_peer::redirect_fault(4, true));
    connect();
    EXPECT_EQ(execute(), QVSP_ERROR_TOO_MANY_REDIRECTS);
    fault slow = make_fault(fault::delay, 2);
    slow.ms = 1000;
    service_->add_fault(slow);
    connect();
    EXPECT_TRUE(is_timeout(execute()));
    service_->add_fault(make_fault(fault::close_mid_body, 2));
    connect();
    EXPECT_EQ(execute(), QVSP_ERROR_IO);  // the transport ends the body early: the exchange's own check
    for (const auto& entry : service_->log()) {  // none came by socket
        EXPECT_GE(entry.connection, 1000000u);
    }
    EXPECT_EQ(qvsl_http_set_provider(nullptr), QVSL_SUCCESS);
}

TEST(QvspLocation, RelativeLocationsResolveAgainstTheCurrentUrl) {
    ASSERT_EQ(qvsl_qvsp_initialize(), QVSL_SUCCESS);
    const struct {
        const char* base;
        const char* location;
        const char* want;
    } cases[] = {
        {"http://h:8/a/b?x=1", "/c", "http://h:8/c"},
        {"http://h:8/a/b?x=1", "c?y", "http://h:8/a/c?y"},
        {"http://h:8", "c", "http://h:8/c"},
        {"http://h/a/", "//other/p", "http://other/p"},
        {"http://h/a", "HTTP://x/y", "HTTP://x/y"},
        {"http://h/a", "https://x/y", "https://x/y"},
        {"http://h/a/b?x=1", "?y", "http://h/a/b?y"},
        {"http://h/a/b?x=1#f", "#g", "http://h/a/b?x=1#g"},
        {"http://h/a/b?x=1", "", "http://h/a/b?x=1"},
    };
    for (const auto& c : cases) {
        char* got = qvsp::resolve_location(c.base, c.location);
        EXPECT_STREQ(got, c.want) << c.base << " + " << c.location;
        qvsl_memory_free(got);
    }
    ASSERT_EQ(qvsl_qvsp_shutdown(), QVSL_SUCCESS);
}

TEST(QvspPackage, OperationsNeedTheInitializedPackage) {
    qvsl_qvsp_connection* c = nullptr;
    EXPECT_EQ(qvsl_qvsp_create(&c, "1", nullptr, nullptr, nullptr), QVSP_ERROR_NOT_INITIALIZED);
    EXPECT_EQ(qvsl_qvsp_execute(nullptr, nullptr), QVSP_ERROR_NOT_INITIALIZED);
}

}  // namespace
