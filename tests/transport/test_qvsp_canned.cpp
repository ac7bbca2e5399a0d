// The protocol over a transport that serves one canned answer: the head as it
// goes out, and out of memory at every allocation of the header layer and of
// a whole keyed transaction (each failure answers a no-memory code, nothing
// passes for success, and the sanitizer build sees no leak).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "qvsl_compression.h"
#include "qvsl_crypt.h"
#include "qvsl_hdo.h"
#include "qvsl_http.h"
#include "qvsl_memory.h"
#include "qvsl_qvsp.h"
#include "qvsl_string.h"
#include "qvsp_mime.h"
#include "qvsp_qemp.h"

namespace {

// Only the code part is compared, so a no-memory error from any package of the library counts; the
// error test comes first because a warning could carry the same code part.
bool is_no_memory(qvsl_error_code code) {
    return QVSL_IS_ERROR(code) && QVSL_CODE_PART(code) == QVSL_CODE_NO_MEMORY;
}

// The envelope schemes answer some allocation failures with a code of their
// own; the transaction hands it on unchanged.
bool is_no_memory_or_from_the_schemes(qvsl_error_code code) {
    // The package number sits in bits 16 to 23 of a code: 0x00050007 shifted right by 16 and
    // masked with 0xFF gives 5. The cast to unsigned keeps the sign bit of an error code out of
    // the shift.
    const uint32_t package = (static_cast<uint32_t>(code) >> 16) & 0xFFu;
    return is_no_memory(code) || (QVSL_IS_ERROR(code) && package == QVSL_PKG_ENCRYPTION);
}

// Runs `step` with the n-th allocation failing, for n = 0, 1, ... until it
// succeeds; every failure must be for lack of memory. `undo` runs after each
// try with allocations working again.
template <typename Step, typename Undo>
void at_every_allocation(Step step, Undo undo, bool (*acceptable)(qvsl_error_code) = is_no_memory) {
    // The counter is the number of allocations let through before one fails. It grows by one per
    // try, so each allocation that step makes is hit in turn, until the count exceeds what step
    // needs and it succeeds.
    for (int32_t successes = 0;; ++successes) {
        qvsl_memory_fail_after(successes);
        const qvsl_error_code code = step();
        qvsl_memory_fail_after(-1);
        undo();
        // This check comes after undo, so the successful try is undone as well. A caller that
        // needs the result afterwards has to run the step once more.
        if (code == QVSL_SUCCESS) break;
        EXPECT_TRUE(acceptable(code)) << std::hex << "0x" << code << std::dec << " after " << successes;
        // Stops a step that never succeeds from looping forever. The assertion leaves only this
        // helper; the calling test goes on with its next statement.
        ASSERT_LT(successes, 5000);
    }
}

// One canned answer, served without the network and without allocating.
struct canned {
    // Each row is a name and its value. A row with an empty name is unused, and fake_header passes
    // over it.
    std::string headers[4][2];
    // Kept as text, set by the test from the body size, so that fake_header can hand out a pointer
    // without building a string.
    std::string length;
    std::string body;
    // Offset of the next body byte that fake_read will serve.
    size_t read = 0;
    std::string sent_head;  // the last request's head, as the transport got it
};
// Shared by the fakes and the tests. The fakes hand out pointers into its strings, so a test fills
// it before the transaction starts and leaves it alone until the transaction is over.
canned g_answer;

// The connection handle is the global answer itself, whatever host is asked for; nothing is
// opened, so there is nothing for fake_disconnect to free.
qvsl_error_code fake_connect(void** out, const char*, uint16_t, uint8_t, uint32_t) {
    *out = &g_answer;
    return QVSL_SUCCESS;
}
qvsl_error_code fake_disconnect(void*) { return QVSL_SUCCESS; }
// Each request rewinds the body, so a repeated transaction gets the same answer from its first
// byte. The head is copied because the caller's text need not outlive the call, and a later
// request overwrites it.
qvsl_error_code fake_send_request(void*, const char*, const char* head, const char*, uint32_t) {
    g_answer.read = 0;
    g_answer.sent_head = head != nullptr ? head : "";
    return QVSL_SUCCESS;
}
// The request body is accepted and dropped, so a test can look at the head that was sent but not
// at the sealed bytes.
qvsl_error_code fake_send_body(void*, const void*, uint32_t) { return QVSL_SUCCESS; }
// Each output may be null when the caller does not want it. The texts are literals, so the
// pointers stay valid after the call.
qvsl_error_code fake_status(void*, const char** version, int32_t* status, const char** reason) {
    if (version != nullptr) *version = "HTTP/1.1";
    if (status != nullptr) *status = 200;
    if (reason != nullptr) *reason = "OK";
    return QVSL_SUCCESS;
}
// Content-Length is answered from its own field before the table is searched, so a row of that
// name in headers would never be used.
qvsl_error_code fake_header(void*, const char* name, const char** out) {
    if (qvsl_string_equal(name, "Content-Length", 1)) {
        *out = g_answer.length.c_str();
        return QVSL_SUCCESS;
    }
    for (const auto& header : g_answer.headers) {
        if (!header[0].empty() && qvsl_string_equal(name, header[0].c_str(), 1)) {
            *out = header[1].c_str();
            return QVSL_SUCCESS;
        }
    }
    // A header the answer lacks gives a warning, not an error: the head test serves a single
    // protocol header and still expects the transaction to succeed.
    return QVSL_MAKE_WARNING(QVSL_PKG_DATATYPES, QVSL_CODE_NOT_FOUND);
}
// Serves at most capacity bytes per call and reports success with a count of 0 once the body is
// used up. The 12 bytes of "<RESPONSES/>" read with a capacity of 5 come as 5, 5, 2 and then 0.
qvsl_error_code fake_read(void*, void* buffer, uint32_t capacity, uint32_t* out_count) {
    const size_t n = std::min<size_t>(capacity, g_answer.body.size() - g_answer.read);
    std::memcpy(buffer, g_answer.body.data() + g_answer.read, n);
    g_answer.read += n;
    *out_count = static_cast<uint32_t>(n);
    return QVSL_SUCCESS;
}
// The entries are positional and must follow the field order of qvsl_http_provider; the last one
// has no fake and stays null.
constexpr qvsl_http_provider kFake{fake_connect, fake_disconnect, fake_send_request, fake_send_body,
                                   fake_status,  fake_header,     fake_read,          nullptr};

// Gives each test its own initialize and shutdown of the protocol layer, and takes the fake
// transport out again afterwards.
class QvspCanned : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qvsl_qvsp_initialize(), QVSL_SUCCESS); }
    void TearDown() override {
        // Comes first so that the calls below, and the tests that follow, run with allocations
        // working however the test ended.
        qvsl_memory_fail_after(-1);
        EXPECT_EQ(qvsl_http_set_provider(nullptr), QVSL_SUCCESS);
        EXPECT_EQ(qvsl_qvsp_shutdown(), QVSL_SUCCESS);
    }

    // Makes a version 2 key pair and returns the public half, with the private half on request.
    // The library's buffers are copied into strings and freed here, so the caller owns nothing of
    // the library's.
    static std::string fresh_public_key(std::string* private_key = nullptr) {
        char* pub = nullptr;
        char* priv = nullptr;
        EXPECT_EQ(qvsl_crypt_generate_keys("qv-crypt-4", 2, &pub, &priv), QVSL_SUCCESS);
        std::string key = pub != nullptr ? pub : "";
        if (private_key != nullptr) *private_key = priv != nullptr ? priv : "";
        qvsl_memory_free(pub);
        qvsl_memory_free(priv);
        return key;
    }
};

TEST_F(QvspCanned, TheHeadGoesOutInItsOrderInOneSend) {
    const std::string service_key = fresh_public_key();
    // With the service key on record beforehand the transaction is a single keyed pass, and
    // sent_head holds the head of that pass.
    ASSERT_EQ(qvsp_mime_accept_key("qv-crypt-4", 2, service_key.c_str()), QVSL_SUCCESS);
    g_answer = canned{};
    g_answer.headers[0][0] = "X-QV-Protocol";
    g_answer.headers[0][1] = "qvsp; version=2";
    // The answer names neither encryption nor compression, so this body has to be readable as it
    // stands.
    g_answer.body = "<RESPONSES/>";
    g_answer.length = std::to_string(g_answer.body.size());
    ASSERT_EQ(qvsl_http_set_provider(&kFake), QVSL_SUCCESS);
    qvsl_stringmap* options = nullptr;
    ASSERT_EQ(qvsl_stringmap_create(&options, 16, 0), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_stringmap_set(options, QVSP_OPTION_OVERRIDE_URL, "http://127.0.0.1:9/qvsp/2.0"), QVSL_SUCCESS);
    // The proxy with its user and password is what brings the Proxy-Authorization line into the
    // expected head.
    ASSERT_EQ(qvsl_stringmap_set(options, QVSP_OPTION_PROXY_HOST, "http://127.0.0.1:3128"), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_stringmap_set(options, QVSP_OPTION_PROXY_USER, "u"), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_stringmap_set(options, QVSP_OPTION_PROXY_PASS, "p"), QVSL_SUCCESS);
    qvsl_qvsp_connection* connection = nullptr;
    ASSERT_EQ(qvsl_qvsp_create(&connection, "1", nullptr, nullptr, options), QVSL_SUCCESS);
    hdo_node* request = nullptr;
    ASSERT_EQ(qvsl_hdo_create(&request), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_qvsp_request_add(connection, request, "w", 0), QVSL_SUCCESS);
    // The test gives up its own reference before executing, so the connection has to hold on to
    // what it needs of the request.
    EXPECT_EQ(qvsl_hdo_release(request), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_qvsp_execute(connection, nullptr), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_qvsp_release(connection), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_stringmap_delete(options), QVSL_SUCCESS);

    std::vector<std::string> names;
    const std::string& head = g_answer.sent_head;
    // Splits the head at line ends and keeps the text before each colon. For "A: 1\r\nB: 2" the
    // lines start at 0 and 6; the last has no line end, so its end becomes the size 10 and the
    // next start, 12, stops the loop.
    for (size_t from = 0; from < head.size();) {
        size_t to = head.find("\r\n", from);
        if (to == std::string::npos) to = head.size();
        const std::string line = head.substr(from, to - from);
        if (!line.empty()) names.push_back(line.substr(0, line.find(':')));
        from = to + 2;
    }
    // The whole list is compared, so a missing, doubled or moved header fails. A request line
    // would show up as a name too, so this also pins that the head starts with Host.
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "Proxy-Authorization", "User-Agent", "Content-Type",
                                               "X-QV-Protocol", "X-QV-Compression", "X-QV-Encryption",
                                               "X-QV-Encryption-Accept", "Content-Length"}))
        << head;
}

TEST_F(QvspCanned, HeaderLayerAndEnvelopeReader) {
    const std::string service_key = fresh_public_key();
    qvsl_stringmap* options = nullptr;
    ASSERT_EQ(qvsl_stringmap_create(&options, 16, 0), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_stringmap_set(options, QVSP_OPTION_ENCRYP_CKSUM_TYPE, "qv-md5"), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_stringmap_set(options, QVSP_OPTION_COMPRESS_CKSUM_TYPE, "qv-crc32"), QVSL_SUCCESS);

    // Adopting an offer: on failure the record before stays current.
    at_every_allocation([&] { return qvsp_mime_accept_key("qv-crypt-4", 2, service_key.c_str()); },
                        [] {
                            qvsp_key_record* record = nullptr;
                            ASSERT_EQ(qvsp_mime_key_record_acquire(&record), QVSL_SUCCESS);
                            qvsp_mime_key_record_release(record);
                        });

    // One struct serves all the tries, so qvsp_mime_info_free must cope with a half-filled struct
    // and leave it fit for the next prepare.
    qvsp_mime_info info{};
    at_every_allocation([&] { return qvsp_mime_prepare(&info, options); }, [&] { qvsp_mime_info_free(&info); });
    // The successful try above was freed by its undo, so the struct is filled again for the header
    // checks below.
    ASSERT_EQ(qvsp_mime_prepare(&info, options), QVSL_SUCCESS);
    EXPECT_STREQ(info.encryption_key, service_key.c_str());

    qvsl_stringmap* headers = nullptr;
    ASSERT_EQ(qvsl_stringmap_create(&headers, 64, 0), QVSL_SUCCESS);
    // A try that runs out of memory may leave some headers in the map; clearing it gives the next
    // try an empty one.
    at_every_allocation([&] { return qvsp_mime_set_request_headers(&info, 0, 0, headers); },
                        [&] { ASSERT_EQ(qvsl_stringmap_clear(headers), QVSL_SUCCESS); });
    EXPECT_EQ(qvsl_stringmap_delete(headers), QVSL_SUCCESS);
    qvsp_mime_info_free(&info);

    qvsp_mime_info answer{};
    const std::string accept = "qv-crypt-4; version=2; key=" + service_key + "; rnd=7";
    at_every_allocation(
        [&] {
            // Both headers go into one struct, so a failure in the second one happens with the
            // fields of the first already filled, and the undo has to free those too.
            qvsl_error_code result = qvsp_mime_parse_header_value(&answer, "X-QV-Encryption-Accept", accept.c_str());
            if (result == QVSL_SUCCESS)
                result = qvsp_mime_parse_header_value(&answer, "X-QV-Compression", "qv-zip; cksum-type=qv-crc32; cksum=1");
            return result;
        },
        [&] { qvsp_mime_info_free(&answer); });

    hdo_node* envelope = nullptr;
    ASSERT_EQ(qvsl_hdo_from_xml("<QEMP><CODE>50003</CODE><HEADER>X-QV-Encryption</HEADER><RETRY>1</RETRY></QEMP>",
                                &envelope, nullptr),
              QVSL_SUCCESS);
    // The envelope's own code whatever memory allows: losing the status
    // node's copy never turns the error into another one.
    for (int32_t successes = 0; successes < 50; ++successes) {
        // The helper at_every_allocation does not fit here: the parse answers the envelope's error
        // each time and never QVSL_SUCCESS. The status node is made before allocations start to
        // fail, so the failure falls inside the parse.
        hdo_node* status = nullptr;
        ASSERT_EQ(qvsl_hdo_create(&status), QVSL_SUCCESS);
        // Starts at 0 so that the 1 expected below can only come from the envelope's RETRY.
        uint8_t retry = 0;
        qvsl_memory_fail_after(successes);
        const qvsl_error_code code = qvsp_qemp_parse(envelope, status, &retry);
        qvsl_memory_fail_after(-1);
        EXPECT_EQ(code, QVSP_ERROR_WRONG_CLIENT_KEY) << successes;
        EXPECT_EQ(retry, 1) << successes;
        EXPECT_EQ(qvsl_hdo_release(status), QVSL_SUCCESS);
    }
    EXPECT_EQ(qvsl_hdo_release(envelope), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_stringmap_delete(options), QVSL_SUCCESS);
}

TEST_F(QvspCanned, AKeyedTransactionFromCreateToRelease) {
    // The service's key is known, so one keyed pass: render, checksums,
    // compress and seal the request; open, check and decompress the answer.
    std::string service_private;
    const std::string service_key = fresh_public_key(&service_private);
    ASSERT_EQ(qvsp_mime_accept_key("qv-crypt-4", 2, service_key.c_str()), QVSL_SUCCESS);
    qvsp_key_record* record = nullptr;
    ASSERT_EQ(qvsp_mime_key_record_acquire(&record), QVSL_SUCCESS);
    // Copied before the release, because the text belongs to the record.
    const std::string client_key = record->client_public_key;
    qvsp_mime_key_record_release(record);

    const char document[] = "<RESPONSES><RESPONSE IDENT=\"LOOKUP0\" CODE=\"10001\"/></RESPONSES>";
    void* packed = nullptr;
    uint32_t packed_size = 0;
    // The answer is built in the reverse of the order in which it is read: compressed first, then
    // sealed. The size leaves out the literal's closing zero byte.
    ASSERT_EQ(qvsl_compression_compress("qv-zip", document, sizeof document - 1, &packed, &packed_size), QVSL_SUCCESS);
    void* sealed = nullptr;
    uint32_t sealed_size = 0;
    // Sealed to the client's public key, whose private half is in the current key record, so the
    // library can open it.
    ASSERT_EQ(qvsl_crypt_encrypt("qv-crypt-4", 2, client_key.c_str(), static_cast<uint32_t>(client_key.size()), packed,
                                 packed_size, &sealed, &sealed_size),
              QVSL_SUCCESS);
    g_answer = canned{};
    g_answer.headers[0][0] = "X-QV-Protocol";
    g_answer.headers[0][1] = "qvsp; version=2";
    g_answer.headers[1][0] = "X-QV-Encryption";
    g_answer.headers[1][1] = "qv-crypt-4; version=2; key=" + client_key;
    g_answer.headers[2][0] = "X-QV-Compression";
    g_answer.headers[2][1] = "qv-zip";
    g_answer.headers[3][0] = "X-QV-Encryption-Accept";
    // The answer offers the service key that is already on record. Such an offer keeps the record,
    // so the client key the body was sealed to stays right for every try.
    g_answer.headers[3][1] = "qv-crypt-4; version=2; key=" + service_key;
    // Sealed bytes may contain zeros, so the body is copied by size and not as a C string.
    g_answer.body.assign(static_cast<const char*>(sealed), sealed_size);
    g_answer.length = std::to_string(sealed_size);
    qvsl_memory_free(packed);
    qvsl_memory_free(sealed);
    ASSERT_EQ(qvsl_http_set_provider(&kFake), QVSL_SUCCESS);

    qvsl_stringmap* options = nullptr;
    ASSERT_EQ(qvsl_stringmap_create(&options, 16, 0), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_stringmap_set(options, QVSP_OPTION_OVERRIDE_URL, "http://127.0.0.1:9/qvsp/2.0"), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_stringmap_set(options, QVSP_OPTION_ENCRYP_CKSUM_TYPE, "qv-md5"), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_stringmap_set(options, QVSP_OPTION_COMPRESS_CKSUM_TYPE, "qv-crc32"), QVSL_SUCCESS);
    // Without retries a failed try ends with its own code instead of being repeated.
    ASSERT_EQ(qvsl_stringmap_set(options, QVSP_OPTION_MAX_RETRIES, "0"), QVSL_SUCCESS);

    // These live outside the step so that the undo can release whatever a failed try had already
    // created.
    qvsl_qvsp_connection* connection = nullptr;
    hdo_node* status = nullptr;
    int32_t number = 0;
    at_every_allocation(
        [&] {
            // Each call runs only while the ones before it succeeded, so the first failure is the
            // code handed back. The request is local and is released here whether or not it
            // reached the connection.
            hdo_node* request = nullptr;
            qvsl_error_code result = qvsl_qvsp_create(&connection, "1234567", nullptr, nullptr, options);
            if (result == QVSL_SUCCESS) result = qvsl_hdo_create(&request);
            if (result == QVSL_SUCCESS) result = qvsl_hdo_attribute_set(request, "CMD", "LOOKUP");
            if (result == QVSL_SUCCESS) result = qvsl_hdo_value_add_text(request, "INPUT", "toc-1", 0, nullptr);
            if (result == QVSL_SUCCESS) result = qvsl_qvsp_request_add(connection, request, "lookup", 0);
            if (request != nullptr) {
                EXPECT_EQ(qvsl_hdo_release(request), QVSL_SUCCESS);
            }
            if (result == QVSL_SUCCESS) result = qvsl_hdo_create(&status);
            if (result == QVSL_SUCCESS) result = qvsl_qvsp_execute(connection, status);
            hdo_node* response = nullptr;
            // LOOKUP0 is the IDENT of the response in the canned document, so finding it ties the
            // answer to the request added above.
            if (result == QVSL_SUCCESS) result = qvsl_qvsp_response_find(connection, "LOOKUP0", &response);
            if (result == QVSL_SUCCESS) result = qvsl_qvsp_response_status(response, &number);
            if (response != nullptr) {
                EXPECT_EQ(qvsl_hdo_release(response), QVSL_SUCCESS);
            }
            return result;
        },
        [&] {
            if (connection != nullptr) {
                EXPECT_EQ(qvsl_qvsp_release(connection), QVSL_SUCCESS);
            }
            // Set to null so that the next try, if it fails before creating a connection, does not
            // release this one twice.
            connection = nullptr;
            if (status != nullptr) {
                EXPECT_EQ(qvsl_hdo_release(status), QVSL_SUCCESS);
            }
            status = nullptr;
        },
        is_no_memory_or_from_the_schemes);
    // The number outlives the undo of the last try. It is the CODE inside the sealed document, so
    // it can be right only if the body was opened, decompressed and parsed.
    EXPECT_EQ(number, 10001);
    EXPECT_EQ(qvsl_stringmap_delete(options), QVSL_SUCCESS);
}

}  // namespace
