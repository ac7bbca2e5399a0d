// The fixture of the default transport's tests: a transport connection to a
// loopback peer, and the small steps every test takes with it.
#ifndef QVSL_TEST_HTTP_IMPL_FIXTURE_H
#define QVSL_TEST_HTTP_IMPL_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "error_capture.h"
#include "loopback_server.h"
#include "qvsl_datatypes.h"
#include "qvsl_http_impl.h"
#include "qvsl_http_impl_internal.h"
#include "qvsl_socket.h"
#include "socket_fault.h"

namespace qvsl_test {

// Expected results as literal numbers, so a changed code in the library fails the tests.
inline constexpr qvsl_error_code kInvalidArg = 0x90140001u;
inline constexpr qvsl_error_code kIoError = 0x90140004u;
inline constexpr qvsl_error_code kBadHead = 0x90140089u;
inline constexpr qvsl_error_code kNotFound = 0x100D0003u;
inline constexpr qvsl_error_code kSocketTimeout = 0x90040084u;
inline constexpr qvsl_error_code kSocketRefused = 0x90040088u;
inline constexpr qvsl_error_code kSocketReset = 0x900401A0u;

// Header lines only, since the method and target are passed separately. The empty line at the end
// closes the header block.
inline constexpr char kHead[] = "Host: 127.0.0.1\r\n\r\n";

class HttpImpl : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qvsl_socket_initialize(), QVSL_SUCCESS);
        ASSERT_EQ(qvsl_datatypes_initialize(), QVSL_SUCCESS);
    }
    void TearDown() override {
        // Runs even when a test never connected, so a null connection must be accepted. It comes
        // before the shutdowns, which undo SetUp in reverse order.
        EXPECT_EQ(qvsl_http_impl_disconnect(connection_), QVSL_SUCCESS);
        EXPECT_EQ(qvsl_datatypes_shutdown(), QVSL_SUCCESS);
        EXPECT_EQ(qvsl_socket_shutdown(), QVSL_SUCCESS);
    }

    // A second call would overwrite connection_ and lose the first connection, unless the test
    // disconnects in between. A failed assertion ends only this helper, not the test that called
    // it.
    void connect(const loopback_server& server, uint32_t timeout_ms = 5000) {
        ASSERT_EQ(qvsl_http_impl_connect(&connection_, "127.0.0.1", server.port(), 0, timeout_ms), QVSL_SUCCESS);
    }
    // Returns the code unchecked, so a test can also expect a failure.
    qvsl_error_code get(const char* target = "/") {
        return qvsl_http_impl_send_request(connection_, "GET", kHead, target, 0);
    }
    // Reads the body to its end in pieces of `piece` bytes; the code of the
    // first failing read, or 0.
    qvsl_error_code body(std::string* out, uint32_t piece = 4096) {
        std::vector<char> buffer(piece);
        for (;;) {
            uint32_t got = 0;
            const qvsl_error_code code = qvsl_http_impl_read(connection_, buffer.data(), piece, &got);
            if (code != QVSL_SUCCESS) return code;
            // A successful read of 0 bytes marks the end of the body.
            if (got == 0) return QVSL_SUCCESS;
            // Appends, so bytes read before a later failure stay in out.
            out->append(buffer.data(), got);
        }
    }
    int32_t status() {
        int32_t value = -1;
        EXPECT_EQ(qvsl_http_impl_get_status(connection_, nullptr, &value, nullptr), QVSL_SUCCESS);
        return value;
    }

    // Set by connect and released in TearDown.
    void* connection_ = nullptr;
};

}  // namespace qvsl_test

#endif
