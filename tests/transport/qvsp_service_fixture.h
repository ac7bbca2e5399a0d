// The protocol package with a local service on loopback, for each test.
#ifndef QVSL_TEST_QVSP_SERVICE_FIXTURE_H
#define QVSL_TEST_QVSP_SERVICE_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "local_service.h"
#include "qvsl_hdo.h"
#include "qvsl_qvsp.h"

namespace qvsl_test {

// Gives each test an initialized protocol package, a running service and an options map whose
// override URL leads to that service. connect() creates the connection from the map, so a test
// that needs other options calls set() first. The connection then holds one LOOKUP, add_request()
// appends more, execute() runs them and response_code() reads an answer by its ident. These four
// share connection_, which lives until the next connect() or TearDown().
class QvspService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qvsl_qvsp_initialize(), QVSL_SUCCESS);
        try {
            service_ = std::make_unique<qvsl_peer::local_service>();
        } catch (const std::exception& e) {
            // FAIL() returns from SetUp only: googletest then skips the test body but still runs
            // TearDown, which is why service_ is checked for null there.
            FAIL() << e.what();
        }
        ASSERT_EQ(qvsl_stringmap_create(&options_, 16, 0), QVSL_SUCCESS);
        set(QVSP_OPTION_OVERRIDE_URL, service_->protocol_url().c_str());
    }
    void TearDown() override {
        if (connection_ != nullptr) {
            EXPECT_EQ(qvsl_qvsp_release(connection_), QVSL_SUCCESS);
        }
        if (service_ != nullptr) service_->stop();
        service_.reset();
        EXPECT_EQ(qvsl_stringmap_delete(options_), QVSL_SUCCESS);
        EXPECT_EQ(qvsl_qvsp_shutdown(), QVSL_SUCCESS);
    }

    void set(const char* key, const char* value) { ASSERT_EQ(qvsl_stringmap_set(options_, key, value), QVSL_SUCCESS); }

    // A connection over the current options with one LOOKUP request.
    qvsl_qvsp_connection* connect(const char* type = "ALBUM_TOC", const char* input = "toc-1") {
        if (connection_ != nullptr) {
            EXPECT_EQ(qvsl_qvsp_release(connection_), QVSL_SUCCESS);
        }
        // Cleared before the create, so that a create that fails without writing the pointer
        // cannot make TearDown release the old connection a second time.
        connection_ = nullptr;
        EXPECT_EQ(qvsl_qvsp_create(&connection_, "1234567", nullptr, nullptr, options_), QVSL_SUCCESS);
        add_request("LOOKUP", type, input);
        return connection_;
    }

    // The ASSERTs return from this helper alone: after a failure connect() still goes on and hands
    // back its pointer, with the test marked as failed.
    void add_request(const char* cmd, const char* type, const char* input) {
        hdo_node* request = nullptr;
        ASSERT_EQ(qvsl_hdo_create(&request), QVSL_SUCCESS);
        ASSERT_EQ(qvsl_hdo_attribute_set(request, "CMD", cmd), QVSL_SUCCESS);
        ASSERT_EQ(qvsl_hdo_attribute_set(request, "TYPE", type), QVSL_SUCCESS);
        ASSERT_EQ(qvsl_hdo_value_add_text(request, "INPUT", input, 0, nullptr), QVSL_SUCCESS);
        ASSERT_EQ(qvsl_qvsp_request_add(connection_, request, "lookup", 0), QVSL_SUCCESS);
        ASSERT_EQ(qvsl_hdo_release(request), QVSL_SUCCESS);
    }

    qvsl_error_code execute(hdo_node* status = nullptr) { return qvsl_qvsp_execute(connection_, status); }

    // The CODE of the RESPONSE for IDENT, or -1.
    int32_t response_code(const char* ident, qvsl_error_code* result = nullptr) {
        hdo_node* response = nullptr;
        // With no response found, *result keeps whatever the caller put in it.
        if (qvsl_qvsp_response_find(connection_, ident, &response) != QVSL_SUCCESS) return -1;
        int32_t code = -1;
        const qvsl_error_code r = qvsl_qvsp_response_status(response, &code);
        if (result != nullptr) *result = r;
        EXPECT_EQ(qvsl_hdo_release(response), QVSL_SUCCESS);
        return code;
    }

    std::unique_ptr<qvsl_peer::local_service> service_;
    qvsl_stringmap* options_ = nullptr;
    qvsl_qvsp_connection* connection_ = nullptr;
};

}  // namespace qvsl_test

#endif
