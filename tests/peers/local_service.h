// The project's own local service: the query protocol and the content
// service from the server side, over HTTP/1.1 on a loopback socket
// (ephemeral port). It opens request bodies with its own qv-crypt-4 key,
// checks the checksum texts, decompresses, parses REQUESTS and answers each
// REQUEST from fixtures chosen by CMD, TYPE and input (a REGISTER without a
// fixture gets a canned USER), sealed for the client's accept key. Scripted
// faults apply to the next HTTP requests in order. Counters and a request log
// let tests see what reached the wire.
#ifndef QVSL_PEER_LOCAL_SERVICE_H
#define QVSL_PEER_LOCAL_SERVICE_H

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "qvsl_http_provider.h"

namespace qvsl_peer {

// One fault, used up by one HTTP request (or by `count` requests).
struct fault {
    enum kind_t {
        delay,                // wait `ms` before answering (past a client's time-out)
        close_mid_body,       // announce the whole body, send half, close
        redirect,             // answer with a Location to the same target (relative when `relative`)
        redirect_to,          // answer with the Location `text`
        status_only,          // answer `status` without the protocol header
        no_content_length,    // the answer without Content-Length, closed after the body
        wrong_accept_type,    // seal for the client but name another scheme
        wrong_accept_key,     // seal for the client but name another key
        flip_cipher_byte,     // flip one byte of the sealed body
        wrong_encryption_cksum,
        wrong_compression_cksum,
        qemp,                 // the error envelope: code, retry, header, message
        rotate_key,           // a fresh service key pair before this request is read
        no_offer,             // answer without X-QV-Encryption-Accept
        // On a kept socket connection (one that has carried an answer; other
        // requests pass these by): close after reading the request, with no
        // byte of an answer, or after half of the answer's head.
        close_kept_unanswered,
        close_kept_mid_head,
    } kind = delay;
    int count = 1;
    int ms = 0;
    int status = 0;
    bool relative = false;
    std::string code, retry, header, message, text;
};

inline fault make_fault(fault::kind_t kind, int count = 1) {
    fault f;
    f.kind = kind;
    f.count = count;
    return f;
}
inline fault qemp_fault(std::string code, std::string retry, std::string header, std::string message = {}) {
    fault f = make_fault(fault::qemp);
    f.code = std::move(code);
    f.retry = std::move(retry);
    f.header = std::move(header);
    f.message = std::move(message);
    return f;
}

// A bare status (without the protocol header) for `count` requests.
inline fault status_fault(int status, int count = 2) {
    fault f = make_fault(fault::status_only, count);
    f.status = status;
    return f;
}
// `count` Location answers to the same target, relative or absolute.
inline fault redirect_fault(int count, bool relative) {
    fault f = make_fault(fault::redirect, count);
    f.relative = relative;
    return f;
}
inline fault redirect_to_fault(std::string location) {
    fault f = make_fault(fault::redirect_to);
    f.text = std::move(location);
    return f;
}
inline fault delay_fault(int ms, int count) {
    fault f = make_fault(fault::delay, count);
    f.ms = ms;
    return f;
}

// A logged HTTP request: the head and, for the protocol, the decoded REQUESTS.
struct logged_request {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::map<std::string, std::string> query;    // decoded query parameters (content)
    std::string body;                            // as it came
    std::string xml;                             // opened and decompressed (protocol) or empty
    std::string compressed;                      // the qv-zip buffer after opening (protocol)
    bool keyless = false;
    size_t connection = 0;  // in-process connections count from 1000000
};

// One answer to a REQUEST: used when CMD and TYPE equal (empty matches any)
// and the request's XML contains `input` (empty matches any).
struct fixture {
    std::string cmd, type, input;
    std::string code = "10000";
    std::string inner_xml;  // placed inside the RESPONSE element
};

class local_service {
public:
    // Throws std::runtime_error with the reason when it cannot start.
    local_service();
    ~local_service();
    local_service(const local_service&) = delete;
    local_service& operator=(const local_service&) = delete;

    uint16_t port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string protocol_url() const { return base() + "/qvsp/2.0"; }

    void stop();

    // An HTTP transport table that carries requests to this service in
    // process, without a socket, for tests that need none (install it with
    // qvsl_http_set_provider). One service's table at a time; the service
    // must outlive the connections made through it.
    const qvsl_http_provider* transport();

    void add_fault(fault f);
    void add_fixture(fixture f);
    // A content item: raw bytes, or bytes to wrap in the data-encode envelope
    // with the payload key.
    void add_content(const std::string& cls, const std::string& id, const std::string& tag, const std::string& bytes,
                     bool encoded);

    // The service's current public key text (qv-crypt-4, key version 2).
    std::string public_key() const;
    std::string private_key() const;
    void rotate_key();

    size_t transactions() const;  // connections that carried a protocol POST
    size_t keyless_passes() const;
    size_t keyed_passes() const;
    size_t requests() const;  // HTTP requests of any kind
    std::vector<logged_request> log() const;
    void clear_log();

private:
    friend struct in_process;
    struct state;
    void accept_loop();
    void start_worker();
    void serve(intptr_t socket, size_t index);

    std::unique_ptr<state> state_;
    intptr_t listener_;
    uint16_t port_ = 0;
    std::atomic<bool> stopped_{false};
};

}  // namespace qvsl_peer

#endif
