// The local service. Its HTTP side is its own code; the envelopes it opens
// and seals go through the library's schemes, which is why the tests also
// check its bodies against independent references (Python's zlib and the
// Python envelope reference).
#include "local_service.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <set>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include "qvsl_cds.h"
#include "qvsl_compression.h"
#include "qvsl_crypt.h"
#include "qvsl_dataencode.h"
#include "qvsl_hdo.h"
#include "qvsl_memory.h"
#include "qvsl_utils.h"

namespace qvsl_peer {

namespace {

#ifdef _WIN32
using native_socket = SOCKET;
const native_socket kNoSocket = INVALID_SOCKET;
void close_native(native_socket s) { closesocket(s); }
// Ends every accept waiting on the listener; its close then follows.
void end_accepts(native_socket listener) { closesocket(listener); }
#else
using native_socket = int;
// This is the value POSIX socket and accept return on failure, so a result can be compared with
// kNoSocket directly on both platforms.
constexpr native_socket kNoSocket = -1;
void close_native(native_socket s) { ::close(s); }
// On Linux, shutdown on a listener makes blocked accepts return but keeps the descriptor
// allocated. Its number therefore cannot be reused while a worker still calls accept on it; stop()
// closes it once the workers are joined.
void end_accepts(native_socket listener) { ::shutdown(listener, SHUT_RDWR); }
#endif

// The class stores and passes sockets as intptr_t; this turns one back into the platform's own
// type before a system call.
native_socket as_socket(intptr_t s) { return static_cast<native_socket>(s); }

std::string lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold for bytes above 127.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Strips spaces and tabs only, so line ends must already be gone. Text made of blanks alone comes
// back empty.
std::string trim(const std::string& text) {
    size_t from = 0, to = text.size();
    while (from < to && (text[from] == ' ' || text[from] == '\t')) ++from;
    while (to > from && (text[to - 1] == ' ' || text[to - 1] == '\t')) --to;
    return text.substr(from, to - from);
}

// A protocol header value: the type and its named pieces.
struct header_value {
    bool present = false;
    std::string type;
    std::map<std::string, std::string> pieces;  // names in lower case
    // A missing piece and an empty one ("cksum=") both come back as "", so callers that must tell
    // them apart ask has() first.
    std::string get(const char* name) const {
        const auto it = pieces.find(name);
        return it == pieces.end() ? std::string() : it->second;
    }
    bool has(const char* name) const { return pieces.count(name) != 0; }
};

// Splits a value at its semicolons. "qv-crypt-4; version=2; key=ab==" gives the type "qv-crypt-4"
// and the pieces version "2" and key "ab==", since a piece is cut at its first '=' alone. The name
// must be in lower case, as both request readers store header names that way. A missing header and
// an empty one both leave `present` false.
header_value parse_value(const std::map<std::string, std::string>& headers, const char* name) {
    header_value v;
    const auto it = headers.find(name);
    if (it == headers.end() || it->second.empty()) return v;
    v.present = true;
    size_t from = 0;
    bool first = true;
    const std::string& text = it->second;
    // The loop ends because `from` moves to one past the end after the last piece. With <=, a
    // value ending in ';' gives one more, empty, piece, which is skipped below.
    while (from <= text.size()) {
        size_t end = text.find(';', from);
        if (end == std::string::npos) end = text.size();
        const std::string piece = text.substr(from, end - from);
        if (!piece.empty()) {
            if (first) {
                v.type = trim(piece);
                first = false;
            } else {
                const size_t equals = piece.find('=');
                // A later piece without '=' is dropped silently, and a repeated name keeps its
                // last value.
                if (equals != std::string::npos)
                    v.pieces[lower(trim(piece.substr(0, equals)))] = trim(piece.substr(equals + 1));
            }
        }
        from = end + 1;
    }
    return v;
}

// Returns the library's checksum text, copied so that the library's buffer can be freed here. A
// failure, such as a type the library refuses, gives "", which compares unequal to any checksum
// text a client really sent.
std::string checksum(const std::string& type, const std::string& data) {
    char* text = nullptr;
    if (qvsl_utils_checksum_type(type.c_str(), data.empty() ? "" : data.data(),
                                 static_cast<uint32_t>(std::max<size_t>(data.size(), 1)), &text) != QVSL_SUCCESS)
        return "";
    std::string out = text;
    qvsl_memory_free(text);
    return out;
}

// Seals or opens `in` with one key, depending on `seal`. The key is passed as text, its length not
// counting the terminator. On failure `out` is left as it was and the caller picks the error
// reply; on success the library's buffer is copied and freed.
bool crypt(bool seal, const std::string& type, uint32_t version, const std::string& key, const std::string& in,
           std::string& out) {
    void* result = nullptr;
    uint32_t size = 0;
    const qvsl_error_code code =
        seal ? qvsl_crypt_encrypt(type.c_str(), version, key.c_str(), static_cast<uint32_t>(key.size()), in.data(),
                                  static_cast<uint32_t>(in.size()), &result, &size)
             : qvsl_crypt_decrypt(type.c_str(), version, key.c_str(), static_cast<uint32_t>(key.size()), in.data(),
                                  static_cast<uint32_t>(in.size()), &result, &size);
    if (code != QVSL_SUCCESS) return false;
    out.assign(static_cast<const char*>(result), size);
    qvsl_memory_free(result);
    return true;
}

bool zip(bool compress, const std::string& in, std::string& out) {
    // Empty input is refused before the library is called, so a request that announces compression
    // but has an empty body gets the "does not decompress" reply.
    if (in.empty()) return false;
    void* result = nullptr;
    uint32_t size = 0;
    const qvsl_error_code code =
        compress ? qvsl_compression_compress("qv-zip", in.data(), static_cast<uint32_t>(in.size()), &result, &size)
                 : qvsl_compression_decompress("qv-zip", in.data(), static_cast<uint32_t>(in.size()), &result, &size);
    if (code != QVSL_SUCCESS) return false;
    out.assign(static_cast<const char*>(result), size);
    qvsl_memory_free(result);
    return true;
}

// Decodes one name or value of a query: "a%20b+c" becomes "a b c". A '%' without two hex digits
// after it is kept as it stands, so malformed input does not throw.
std::string percent_decode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound makes sure that both digits exist: for "%41" at i = 0, 2 < 3 holds and the
        // result is 'A', while for "%4" 2 < 2 fails and the '%' is copied. Checking the digits
        // first also means std::stoi cannot throw.
        if (text[i] == '%' && i + 2 < text.size() + 0 && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else if (text[i] == '+') {
            out.push_back(' ');
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// Escapes text for an attribute written in double quotes, which is why the single quote needs no
// case. Each input character is looked at once, so the '&' of an entity just written is not
// escaped again.
std::string xml_attribute(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

// Gives the reason phrase for both the socket and the in-process side. A status outside the list,
// which a status_only fault can set, still gets a non-empty phrase.
const char* reason_of(int status) {
    switch (status) {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// One request as either side hands it over: `target` is the path with its query, header names are
// in lower case, and `body` holds the bytes exactly as received, still sealed or compressed.
struct http_request {
    std::string method, target;
    std::map<std::string, std::string> headers;
    std::string body;
};

// The user that a REGISTER request receives unless a fixture answers it.
constexpr char kRegisteredUser[] =
    "<USER><IDENT>local-user-1</IDENT><IDENT_TAG>0123456789ABCDEF0123456789ABCDEF</IDENT_TAG></USER>";

// What to send back, and how.
struct answer {
    // The defaults describe a plain, complete 200 answer; handle_request sets the flags below from
    // the fault it took, and the sending side carries them out.
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool length = true;       // send Content-Length
    bool half = false;        // send half of the body, then close
    bool unanswered = false;  // close without sending anything
    bool half_head = false;   // send half of the head, then close
    bool close = false;       // close after this answer
    // Waited before anything is sent. The socket side waits the whole time, while the in-process
    // side gives up at the connection's timeout.
    int delay_ms = 0;
};

}  // namespace

// What the workers, the in-process connections and the test's own calls share. The methods here
// take no lock themselves: the caller holds the mutex or works on a state that no other thread can
// reach, as handle_request does with its copy.
struct local_service::state {
    mutable std::mutex mutex;
    // A queue: take_fault looks at the front entry alone, so faults apply in the order in which
    // they were added.
    std::vector<fault> faults;
    std::vector<fixture> fixtures;
    std::map<std::string, std::string> content;  // "class\nid\ntag" -> body as served
    std::string public_key, private_key;
    std::vector<logged_request> log;
    // Numbers of the connections that carried a POST. Being a set, it counts three POSTs on one
    // kept connection as one transaction.
    std::set<size_t> transactions;
    size_t keyless = 0, keyed = 0, requests = 0;
    size_t in_process_connections = 1000000;  // apart from the socket connections' numbers
    std::vector<std::thread> workers;
    size_t idle = 0;         // workers waiting in accept
    size_t connections = 0;  // socket connections accepted so far
    // Set once the library's packages have started; the destructor shuts them down only then.
    bool packages = false;

    // The next fault, used up by this request (or null); `kept` when the
    // request came on a connection that has carried an answer.
    bool take_fault(fault& out, bool kept) {
        if (faults.empty()) return false;
        const fault::kind_t kind = faults.front().kind;
        // These two kinds need a connection that has already carried an answer. On a fresh one the
        // fault stays at the front unused, and the faults queued behind it wait too.
        if (!kept && (kind == fault::close_kept_unanswered || kind == fault::close_kept_mid_head)) return false;
        out = faults.front();
        // A fault with count 2 drops to 1 and stays for the next request, then drops to 0 and is
        // removed. A count of 0 or less still serves one request, because the copy is made before
        // the test.
        if (--faults.front().count <= 0) faults.erase(faults.begin());
        return true;
    }

    void new_keys() {
        char* pub = nullptr;
        char* priv = nullptr;
        // A failure throws before either member is assigned, so the old pair stays whole.
        if (qvsl_crypt_generate_keys("qv-crypt-4", 2, &pub, &priv) != QVSL_SUCCESS)
            throw std::runtime_error("local service: no key pair");
        public_key = pub;
        private_key = priv;
        qvsl_memory_free(pub);
        qvsl_memory_free(priv);
    }

    std::string offer() const { return "qv-crypt-4; version=2; key=" + public_key; }

    // Builds an error envelope from the fault's texts, leaving out elements whose text is empty.
    // The texts go in unescaped, so they must already be valid XML content. The status stays 200,
    // since the error travels in the body, and the current key is offered so that a client can
    // pick it up from an error too.
    answer qemp(const fault& f) const {
        answer a;
        a.headers = {{"X-QV-Protocol", "qemp; version=1"}, {"X-QV-Encryption-Accept", offer()}};
        a.body = "<QEMP>";
        if (!f.code.empty()) a.body += "<CODE>" + f.code + "</CODE>";
        if (!f.retry.empty()) a.body += "<RETRY>" + f.retry + "</RETRY>";
        if (!f.header.empty()) a.body += "<HEADER>" + f.header + "</HEADER>";
        if (!f.message.empty()) a.body += "<MESSAGE>" + f.message + "</MESSAGE>";
        a.body += "</QEMP>";
        return a;
    }

    answer qemp(const char* code, const char* retry, const char* header, const char* message) const {
        return qemp(qemp_fault(code, retry, header, message));
    }

    // Answers a request document with one RESPONSE for each REQUEST child, in the document's
    // order. A body that does not parse gives an empty RESPONSES element rather than an error, so
    // the client still receives a well-formed envelope.
    std::string answer_requests(const std::string& xml) const {
        hdo_node* tree = nullptr;
        std::string out = "<RESPONSES>";
        if (qvsl_hdo_from_xml(xml.c_str(), &tree, nullptr) != QVSL_SUCCESS) return out + "</RESPONSES>";
        for (uint32_t i = 0;; ++i) {
            const char* name = nullptr;
            hdo_node* request = nullptr;
            // The first index past the last child makes the call fail, and that ends the loop. A
            // child that was returned has to be released on every path through the body, including
            // the skip below.
            if (qvsl_hdo_child_get_by_index(tree, i, &name, &request) != QVSL_SUCCESS) break;
            if (lower(name) != "request") {
                (void)qvsl_hdo_release(request);  // a live node: the release cannot refuse
                continue;
            }
            // Copies the attribute's text into a string of its own, so nothing depends on the node
            // once it has been released. A missing attribute reads as "".
            auto attribute = [request](const char* n) {
                const char* text = nullptr;
                return qvsl_hdo_attribute_get(request, n, &text) == QVSL_SUCCESS && text != nullptr ? std::string(text)
                                                                                                  : std::string();
            };
            char* rendered = nullptr;
            (void)qvsl_hdo_to_xml(request, "REQUEST", 0, 0, &rendered);  // unrendered: no fixture's input matches
            const std::string text = rendered != nullptr ? rendered : "";
            if (rendered != nullptr) (void)qvsl_hdo_free_text(rendered);  // our own text: cannot refuse
            const std::string ident = attribute("IDENT"), cmd = attribute("CMD"), type = attribute("TYPE");
            // These values stand when no fixture matches: an unknown command is answered with code
            // 10000 and no content.
            std::string code = "10000", inner;
            // The first matching fixture wins, so a specific one must be added before a general
            // one. An empty field matches anything; `input` matches when it occurs anywhere in the
            // request's rendered XML, so its text must be spelled as the library renders it.
            for (const fixture& f : fixtures) {
                if ((f.cmd.empty() || f.cmd == cmd) && (f.type.empty() || f.type == type) &&
                    (f.input.empty() || text.find(f.input) != std::string::npos)) {
                    code = f.code;
                    inner = f.inner_xml;
                    break;
                }
            }
            // A registration without a fixture of its own gets the canned user.
            if (inner.empty() && code == "10000" && cmd == "REGISTER") inner = kRegisteredUser;
            // The client's IDENT is echoed so that it can pair responses with requests, and it is
            // escaped because it comes from outside. The fixture's inner XML is markup and goes in
            // as it is.
            out += "<RESPONSE IDENT=\"" + xml_attribute(ident) + "\" CODE=\"" + code + "\">" + inner + "</RESPONSE>";
            (void)qvsl_hdo_release(request);  // a live node: the release cannot refuse
        }
        (void)qvsl_hdo_release(tree);  // a live node: the release cannot refuse
        return out + "</RESPONSES>";
    }

    // Answers one POST. The request is opened first and then decompressed; the reply is built in
    // the reverse order, compressed and then sealed. `f` is null when no fault applies. `entry` is
    // filled as each layer comes off, so the log also shows how far a refused request got.
    answer protocol(const http_request& request, const fault* f, logged_request& entry) {
        const header_value encryption = parse_value(request.headers, "x-qv-encryption");
        const header_value accept = parse_value(request.headers, "x-qv-encryption-accept");
        const header_value compression = parse_value(request.headers, "x-qv-compression");
        // This comes before the counters, so a request answered by such a fault counts neither as
        // keyless nor as keyed.
        if (f != nullptr && f->kind == fault::qemp) return qemp(*f);
        answer a;
        // An encryption header without a key is the client's first pass: it does not know the
        // service's key yet. Its body is not looked at; the reply is empty and offers the key for
        // the second pass. The no_offer fault leaves that offer out.
        if (encryption.present && !encryption.has("key")) {
            entry.keyless = true;
            ++keyless;
            a.headers = {{"X-QV-Protocol", "qvsp; version=2"}};
            if (f == nullptr || f->kind != fault::no_offer) a.headers.push_back({"X-QV-Encryption-Accept", offer()});
            return a;
        }
        // Counts requests that carry no encryption header as well, and it runs before the body is
        // opened, so refused bodies count too.
        ++keyed;
        std::string body = request.body;
        if (encryption.present) {
            // The client names the public key it sealed for. After a rotation that is the old one,
            // which the present private key cannot open, so the reply asks for a retry and carries
            // the new offer.
            if (encryption.get("key") != public_key)
                return qemp("50003", "true", "X-QV-Encryption", "The client holds an old service key.");
            const uint32_t version = static_cast<uint32_t>(std::strtoul(encryption.get("version").c_str(), nullptr, 10));
            std::string opened;
            if (body.empty() || !crypt(false, encryption.type, version, private_key, body, opened))
                return qemp("50004", "false", "X-QV-Encryption", "The body does not open.");
            // Checked only when the client sent both pieces. The checksum covers the opened body,
            // which is still compressed if compression is used, and letter case is ignored on both
            // sides.
            if (encryption.has("cksum-type") && encryption.has("cksum") &&
                lower(checksum(encryption.get("cksum-type"), opened)) != lower(encryption.get("cksum")))
                return qemp("50004", "false", "X-QV-Encryption", "Encryption checksum mismatch.");
            body = opened;
        }
        // Recorded after opening and before decompression. Without a compression header this is
        // already the plain XML, equal to entry.xml below.
        entry.compressed = body;
        if (compression.present) {
            std::string plain;
            if (!zip(false, body, plain))
                return qemp("50002", "false", "X-QV-Compression", "The body does not decompress.");
            // Unlike the encryption checksum, this one covers the XML after decompression.
            if (compression.has("cksum-type") && compression.has("cksum") &&
                lower(checksum(compression.get("cksum-type"), plain)) != lower(compression.get("cksum")))
                return qemp("50002", "false", "X-QV-Compression", "Compression checksum mismatch.");
            body = plain;
        }
        entry.xml = body;

        std::string out = answer_requests(body);
        a.headers.push_back({"X-QV-Protocol", "qvsp; version=2"});
        // The reply mirrors the request: it is compressed only if the request was, with the same
        // checksum type, and the checksum is taken before packing.
        if (compression.present) {
            std::string value = "qv-zip";
            if (compression.has("cksum-type")) {
                std::string text = checksum(compression.get("cksum-type"), out);
                // The prefix spoils the header's text alone. The body still decompresses, so a
                // client can notice the fault only by comparing checksums.
                if (f != nullptr && f->kind == fault::wrong_compression_cksum) text = "not " + text;
                value += "; cksum-type=" + compression.get("cksum-type") + "; cksum=" + text;
            }
            std::string packed;
            if (!zip(true, out, packed)) return qemp("40000", "false", "", "Cannot compress.");
            out = packed;
            a.headers.push_back({"X-QV-Compression", value});
        }
        // Sealing needs a key from the client. A request without an accept key, or one that was
        // not encrypted, gets its reply unsealed and without an encryption header.
        if (encryption.present && accept.present && accept.has("key")) {
            const uint32_t version = static_cast<uint32_t>(std::strtoul(accept.get("version").c_str(), nullptr, 10));
            std::string value = accept.type;
            // This fault and the next one change only what the header says. The body below is
            // still sealed with the type and key the client asked for, so the client has to notice
            // the header itself.
            if (f != nullptr && f->kind == fault::wrong_accept_type) value = "qv-crypt-3";
            std::string key = accept.get("key");
            if (f != nullptr && f->kind == fault::wrong_accept_key) key = public_key;
            value += "; version=" + accept.get("version") + "; key=" + key;
            if (encryption.has("cksum-type")) {
                // Taken over the body after compression and before sealing, the same stage at
                // which the request's checksum was checked.
                std::string text = checksum(encryption.get("cksum-type"), out);
                if (f != nullptr && f->kind == fault::wrong_encryption_cksum) text = "not " + text;
                value += "; cksum-type=" + encryption.get("cksum-type") + "; cksum=" + text;
            }
            std::string sealed;
            if (!crypt(true, accept.type, version, accept.get("key"), out, sealed))
                return qemp("50004", "false", "X-QV-Encryption-Accept", "Cannot seal for the accept key.");
            // Flips one bit in the middle of the sealed bytes. The checksum was taken earlier, so
            // the header describes the undamaged body.
            if (f != nullptr && f->kind == fault::flip_cipher_byte) sealed[sealed.size() / 2] ^= 0x01;
            out = sealed;
            a.headers.push_back({"X-QV-Encryption", value});
        }
        a.headers.push_back({"X-QV-Encryption-Accept", offer()});
        a.body = out;
        return a;
    }

    // Serves a stored item by its class, id and tag, and records the decoded query in the log
    // entry. No key is needed and no envelope is used; an unknown item is a 404.
    answer content_item(const http_request& request, logged_request& entry) {
        const size_t question = request.target.find('?');
        if (question != std::string::npos) {
            const std::string query = request.target.substr(question + 1);
            size_t from = 0;
            // The same scan as in parse_value, split at '&'. Splitting comes before decoding, so a
            // "%26" inside a value does not end its pair.
            while (from <= query.size()) {
                size_t end = query.find('&', from);
                if (end == std::string::npos) end = query.size();
                const std::string pair = query.substr(from, end - from);
                const size_t equals = pair.find('=');
                if (equals != std::string::npos)
                    entry.query[percent_decode(pair.substr(0, equals))] = percent_decode(pair.substr(equals + 1));
                from = end + 1;
            }
        }
        answer a;
        // The key must be joined exactly as add_content joins it: "?class=a&id=1" looks up
        // "a\n1\n". Indexing the map adds names that were missing with empty values, so the logged
        // query holds these three names in any case.
        const auto it = content.find(entry.query["class"] + "\n" + entry.query["id"] + "\n" + entry.query["tag"]);
        if (it == content.end()) {
            a.status = 404;
            a.body = "no such item";
            return a;
        }
        a.headers.push_back({"Content-Type", "application/octet-stream"});
        a.body = it->second;
        return a;
    }
};

// Drops the in-process table's service when it is this one.
void forget_transport(const local_service* service);

// Starts the library's packages, makes a key pair and listens on a loopback port before the first
// worker runs, so a constructed service can be connected to at once. A step that fails throws.
local_service::local_service() : state_(std::make_unique<state>()), listener_(static_cast<intptr_t>(kNoSocket)) {
#ifdef _WIN32
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("local service: WSAStartup failed");
#endif
    if (qvsl_crypt_initialize() != QVSL_SUCCESS || qvsl_compression_initialize() != QVSL_SUCCESS ||
        qvsl_hdo_initialize() != QVSL_SUCCESS || qvsl_utils_initialize() != QVSL_SUCCESS ||
        qvsl_dataencode_initialize() != QVSL_SUCCESS)
        throw std::runtime_error("local service: the library's packages do not start");
    state_->packages = true;
    state_->new_keys();
    native_socket listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener == kNoSocket) throw std::runtime_error("local service: socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, so several services can run side by side.
    // getsockname below reads back the one chosen.
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, SOMAXCONN) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        close_native(listener);
        throw std::runtime_error("local service: cannot listen on a loopback port");
    }
    // The listener has to be stored before the first worker starts, because accept_loop reads it
    // once at its beginning.
    listener_ = static_cast<intptr_t>(listener);
    port_ = ntohs(address.sin_port);
    std::lock_guard<std::mutex> lock(state_->mutex);
    start_worker();
}

// The order matters: stop() joins the workers first, so no request is still using the library when
// its packages shut down, in the reverse of their starting order. An in-process connection must
// not be used after this, as it keeps a plain pointer to the service.
local_service::~local_service() {
    stop();
    forget_transport(this);
    if (state_->packages) {
        // Teardown in a destructor: nothing left to report to.
        (void)qvsl_dataencode_shutdown();
        (void)qvsl_utils_shutdown();
        (void)qvsl_hdo_shutdown();
        (void)qvsl_compression_shutdown();
        (void)qvsl_crypt_shutdown();
    }
#ifdef _WIN32
    WSACleanup();
#endif
}

void local_service::stop() {
    // The first caller does the work; a later call, such as the destructor's after an explicit
    // stop, returns at once.
    if (stopped_.exchange(true)) return;
    std::vector<std::thread> workers;
    {
        // The threads are taken out under the lock and joined without it. A worker that finishes a
        // connection takes this lock, so joining while holding it would deadlock. The flag is
        // already set, so start_worker adds no thread after the swap.
        std::lock_guard<std::mutex> lock(state_->mutex);
        workers.swap(state_->workers);
    }
    // A worker blocked in accept wakes only for a connection: one each, and
    // a worker that sees the flag leaves without taking another.
    std::vector<native_socket> wakers;
    for (size_t i = 0; i < workers.size(); ++i) {
        const native_socket s = ::socket(AF_INET, SOCK_STREAM, 0);
        if (s == kNoSocket) continue;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port_);
        (void)::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);  // refused: woken below
        // Kept open until the joins are done, so that a pending wake-up is still there when its
        // worker gets to accept.
        wakers.push_back(s);
    }
    // A worker whose wake could not be made or connected leaves its accept
    // here, before the joins wait for it.
    end_accepts(as_socket(listener_));
    // A worker in the middle of a request sees the flag too: its reads poll it every 50 ms and a
    // delay fault every 10 ms.
    for (auto& t : workers) t.join();
    for (const native_socket s : wakers) close_native(s);
#ifndef _WIN32
    close_native(as_socket(listener_));  // on Windows, ending the accepts closed it
#endif
}

void local_service::add_fault(fault f) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->faults.push_back(std::move(f));
}

// Order counts here: answer_requests takes the first fixture that matches.
void local_service::add_fixture(fixture f) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->fixtures.push_back(std::move(f));
}

// Stores an item for content_item, replacing one with the same class, id and tag. With `encoded`
// the bytes are stored as an encrypted payload under the library's payload key; otherwise they are
// served as given.
void local_service::add_content(const std::string& cls, const std::string& id, const std::string& tag,
                                const std::string& bytes, bool encoded) {
    std::string body = bytes;
    if (encoded) {
        void* out = nullptr;
        uint32_t size = 0;
        if (qvsl_dataencode_encode(bytes.data(), static_cast<uint32_t>(bytes.size()), &out, &size,
                                   QVSL_DATAENCODE_FLAG_ENCRYPTED, _qvsl_cds_payload_key(),
                                   QVSL_CDS_PAYLOAD_KEY_SIZE) != QVSL_SUCCESS)
            throw std::runtime_error("local service: cannot encode a payload");
        body.assign(static_cast<const char*>(out), size);
        (void)qvsl_dataencode_free(out);  // our own buffer: cannot refuse
    }
    // Taken only now, so the encoding above does not hold up requests.
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->content[cls + "\n" + id + "\n" + tag] = body;
}

// Returns a copy made under the lock, since a rotation can replace the string at any moment.
std::string local_service::public_key() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->public_key;
}

std::string local_service::private_key() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->private_key;
}

// Later requests sealed for the old key get the 50003 reply. A request whose envelope is already
// being handled finishes with the pair it copied.
void local_service::rotate_key() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->new_keys();
}

size_t local_service::transactions() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->transactions.size();
}
size_t local_service::keyless_passes() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->keyless;
}
size_t local_service::keyed_passes() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->keyed;
}
size_t local_service::requests() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->requests;
}
std::vector<logged_request> local_service::log() const {
    std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->log;
}
// Clears the records and counters but leaves faults, fixtures, content and connection numbers
// alone. A connection still open counts as a transaction again with its next POST.
void local_service::clear_log() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->log.clear();
    state_->transactions.clear();
    state_->keyless = state_->keyed = state_->requests = 0;
}

// Every worker waits in accept itself, so a new connection wakes one thread
// that reads it at once: no hand-over from an acceptor and no thread started
// per connection. The last idle worker to take a connection starts another,
// so each open connection still has a thread of its own.
void local_service::accept_loop() {
    const native_socket listener = as_socket(listener_);
    for (;;) {
        native_socket client = ::accept(listener, nullptr, nullptr);
        // Tested before the result of accept, because a wake-up connection from stop() and an
        // accept that fails when the listener ends must both lead out of the loop.
        if (stopped_) {
            if (client != kNoSocket) close_native(client);
            return;
        }
        if (client == kNoSocket) {
            // A failing accept (out of descriptors) is tried again without spinning a core.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Turns off Nagle's algorithm. serve() writes the head and the body separately, and the
        // body could otherwise wait for the client's delayed acknowledgement of the head.
        int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        size_t n = 0;
        {
            std::lock_guard<std::mutex> lock(state_->mutex);
            n = state_->connections++;
            // With one idle worker, a connection takes the count to 0 and start_worker brings it
            // back to 1. When the first connection ends the count is 2, so the next one starts no
            // thread. Workers are not ended before stop(), so their number follows the peak of
            // open connections.
            if (--state_->idle == 0) start_worker();
        }
        // Runs without the lock for the whole life of the connection and closes the socket itself.
        serve(static_cast<intptr_t>(client), n);
        std::lock_guard<std::mutex> lock(state_->mutex);
        ++state_->idle;
    }
}

// Called with the state's lock held.
void local_service::start_worker() {
    // Read under the lock that stop() takes after setting the flag. A thread is thus either in the
    // list before stop() swaps it out, and joined, or not started at all.
    if (stopped_) return;
    // Counted here and not in the new thread, so that connections taken before that thread runs
    // already see it as idle.
    ++state_->idle;
    state_->workers.emplace_back([this] { accept_loop(); });
}

namespace {

// Reads at most n bytes, waiting up to `ms`; 0 at the end, on failure or when `stopped`.
size_t read_some(native_socket s, char* buffer, size_t n, const std::atomic<bool>& stopped) {
    for (int waited = 0; waited < 30000 && !stopped; waited += 50) {
#ifdef _WIN32
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval limit{0, 50000};
        const int ready = ::select(0, &set, nullptr, nullptr, &limit);
        if (ready < 0) return 0;
        if (ready == 0) continue;
        const int got = ::recv(s, buffer, static_cast<int>(n), 0);
#else
        pollfd entry{s, POLLIN, 0};
        const int ready = ::poll(&entry, 1, 50);
        if (ready < 0) return 0;
        if (ready == 0) continue;
        const ssize_t got = ::recv(s, buffer, n, 0);
#endif
        return got <= 0 ? 0 : static_cast<size_t>(got);
    }
    return 0;
}

// Loops because send may accept only part of the data. False means that the connection is broken
// and an unknown part may have gone out, so the caller must close it.
bool write_all(native_socket s, const char* data, size_t n) {
    while (n > 0) {
#ifdef _WIN32
        const int sent = ::send(s, data, static_cast<int>(n), 0);
#else
        // Without MSG_NOSIGNAL, writing to a client that has already closed would raise SIGPIPE
        // and end the whole process.
        const ssize_t sent = ::send(s, data, n, MSG_NOSIGNAL);
#endif
        if (sent <= 0) return false;
        data += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

// Reads one request from the connection. `pending` belongs to the connection and outlives the
// call: a read may bring in bytes of the next request, and these must be kept for the next call.
// False means that the client closed, the wait ran out, the service is stopping or the request
// line is malformed; the caller then closes.
bool read_request(native_socket s, std::string& pending, http_request& out, const std::atomic<bool>& stopped) {
    char buffer[65536];
    size_t head_end;
    while ((head_end = pending.find("\r\n\r\n")) == std::string::npos) {
        const size_t got = read_some(s, buffer, sizeof buffer, stopped);
        if (got == 0) return false;
        pending.append(buffer, got);
    }
    const std::string head = pending.substr(0, head_end);
    size_t line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    const size_t first = line.find(' ');
    const size_t second = line.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return false;
    out.method = line.substr(0, first);
    out.target = line.substr(first + 1, second - first - 1);
    // An absolute target (through a proxy) keeps only its path.
    if (out.target.rfind("http://", 0) == 0) {
        const size_t path = out.target.find('/', 7);
        out.target = path == std::string::npos ? "/" : out.target.substr(path);
    }
    // `line_end` stands on the line break before the next header. A head with a request line alone
    // has no break, so the loop does not run.
    while (line_end != std::string::npos && line_end < head.size()) {
        const size_t from = line_end + 2;
        size_t to = head.find("\r\n", from);
        if (to == std::string::npos) to = head.size();
        const std::string header = head.substr(from, to - from);
        const size_t colon = header.find(':');
        // Names are lowered so that lookups ignore case, a repeated header keeps its last value,
        // and a line without a colon is skipped.
        if (colon != std::string::npos) out.headers[lower(header.substr(0, colon))] = trim(header.substr(colon + 1));
        line_end = to == head.size() ? std::string::npos : to;
    }
    // Without Content-Length the request has no body; other ways to mark its end are not read.
    size_t length = 0;
    if (const auto it = out.headers.find("content-length"); it != out.headers.end())
        length = std::strtoul(it->second.c_str(), nullptr, 10);
    pending.erase(0, head_end + 4);
    while (pending.size() < length) {
        const size_t got = read_some(s, buffer, sizeof buffer, stopped);
        if (got == 0) return false;
        pending.append(buffer, got);
    }
    out.body = pending.substr(0, length);
    // What remains is the start of the next request, already received.
    pending.erase(0, length);
    return true;
}

}  // namespace

// ---- In process ------------------------------------------------------------------

struct in_process {
    // One HTTP request's answer, its faults applied; logged and counted.
    static answer handle_request(local_service::state& st, const http_request& request, size_t index,
                                 const std::string& base, bool kept = false) {
        // A unique_lock, because the protocol branch releases it during the envelope work and
        // takes it again.
        std::unique_lock<std::mutex> lock(st.mutex);
        answer a;
        ++st.requests;
        fault f;
        bool faulted = st.take_fault(f, kept);
        // Rotating is not an answer in itself. The keys change first, then the next fault in the
        // queue, if there is one, applies to this same request, which now meets the new pair.
        if (faulted && f.kind == fault::rotate_key) {
            st.new_keys();
            faulted = st.take_fault(f, kept);
        }
        logged_request entry;
        entry.method = request.method;
        entry.target = request.target;
        entry.headers = request.headers;
        entry.body = request.body;
        entry.connection = index;
        const bool is_protocol = request.method == "POST";
        // Recorded before the answer is chosen, so a POST that is redirected or gets a bare status
        // counts as well.
        if (is_protocol) st.transactions.insert(index);
        if (faulted && (f.kind == fault::redirect || f.kind == fault::redirect_to)) {
            a.status = 302;
            // For the target "/x", redirect_to sends the fault's own text, a relative redirect
            // sends "/x", and a plain one sends the service's base address followed by "/x".
            std::string location = f.kind == fault::redirect_to ? f.text : request.target;
            if (f.kind == fault::redirect && !f.relative) location = base + request.target;
            a.headers.push_back({"Location", location});
        } else if (faulted && f.kind == fault::status_only) {
            a.status = f.status;
            a.body = "status only";
        } else if (is_protocol) {
            // The envelope's crypto runs on a copy of the keys and fixtures,
            // outside the lock, so requests on other connections go on.
            local_service::state copy;
            copy.public_key = st.public_key;
            copy.private_key = st.private_key;
            copy.fixtures = st.fixtures;
            lock.unlock();
            a = copy.protocol(request, faulted ? &f : nullptr, entry);
            lock.lock();
            // The copy's counters began at zero, so they hold this request's share alone. Adding
            // them, rather than assigning, keeps what other connections counted in the meantime.
            st.keyless += copy.keyless;
            st.keyed += copy.keyed;
        } else {
            a = st.content_item(request, entry);
        }
        // These faults leave the answer's content as it is and only change how it is sent. Without
        // Content-Length the body's end can be told only by the close, hence both settings
        // together.
        if (faulted) {
            if (f.kind == fault::delay) a.delay_ms = f.ms;
            if (f.kind == fault::close_mid_body) a.half = true;
            if (f.kind == fault::close_kept_unanswered) a.unanswered = true;
            if (f.kind == fault::close_kept_mid_head) a.half_head = true;
            if (f.kind == fault::no_content_length) {
                a.length = false;
                a.close = true;
            }
        }
        // Logged last, when the branches above have filled in the decoded parts. Entries of
        // parallel requests therefore stand in the order they were finished.
        st.log.push_back(std::move(entry));
        return a;
    }

    // The provider's functions get no service argument when connecting, so the service comes from
    // this process-wide pointer. The latest transport() call decides which one it is.
    static local_service*& current() {
        static local_service* service = nullptr;
        return service;
    }

    // The handle the library holds for one in-process connection: the request being collected,
    // then its reply and how far that has been read. `reason` and `value` back the pointers given
    // out by get_status and get_header, so such a pointer lasts until the next call that fills the
    // same string.
    struct connection {
        local_service* service;
        size_t index;
        uint32_t timeout;
        http_request request;
        uint32_t body_left = 0;
        bool answered = false;
        answer reply;
        std::string status_text, reason, value;
        size_t read = 0;
    };

    // Host and port are ignored, since there is nothing to dial: the connection is bound to the
    // current service here and stays with it. A timeout of 0 stands for 30000 ms. The handle is
    // owned by the caller and freed by disconnect.
    static qvsl_error_code connect(void** out, const char*, uint16_t, uint8_t, uint32_t timeout_ms) {
        local_service* service = current();
        if (service == nullptr || out == nullptr) return QVSL_MAKE_ERROR(QVSL_PKG_SOCKET, 0x88);
        size_t index = 0;
        {
            std::lock_guard<std::mutex> lock(service->state_->mutex);
            index = service->state_->in_process_connections++;
        }
        *out = new connection{service, index, timeout_ms == 0 ? 30000 : timeout_ms, {}, 0, false, {}, {}, {}, {}, 0};
        return QVSL_SUCCESS;
    }
    static qvsl_error_code disconnect(void* c) {
        delete static_cast<connection*>(c);
        return QVSL_SUCCESS;
    }
    // Has the service handle the collected request, once. The functions that send or read call it
    // whenever they need an answer, and `answered` turns the later calls into no-ops until
    // send_request starts a new request.
    static qvsl_error_code finish(connection* c) {
        if (c->answered) return QVSL_SUCCESS;
        // `kept` stays at its default of false, so the faults for kept connections are not used up
        // here but wait for a socket connection.
        c->reply = in_process::handle_request(*c->service->state_, c->request, c->index, c->service->base());
        c->answered = true;
        c->read = 0;
        // Plays a client's timeout: with a timeout of 1000 ms and a delay of 1500 ms it waits 1000
        // ms and reports the timeout. The request has been handled and logged by then, as it would
        // be with a slow server.
        if (c->reply.delay_ms >= static_cast<int>(c->timeout)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c->timeout));
            return QVSL_MAKE_ERROR(QVSL_PKG_SOCKET, QVSL_CODE_TIMEOUT);
        }
        if (c->reply.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(c->reply.delay_ms));
        return QVSL_SUCCESS;
    }
    // Starts a new request on the handle and drops the previous one with its answered mark. The
    // target and the head text are taken apart as read_request does it, so both sides give the
    // service the same kind of request.
    static qvsl_error_code send_request(void* handle, const char* method, const char* head, const char* target,
                                        uint32_t body_length) {
        auto* c = static_cast<connection*>(handle);
        c->request = http_request{};
        c->answered = false;
        c->request.method = method;
        c->request.target = target;
        if (c->request.target.rfind("http://", 0) == 0) {
            const size_t path = c->request.target.find('/', 7);
            c->request.target = path == std::string::npos ? "/" : c->request.target.substr(path);
        }
        const std::string text = head != nullptr ? head : "";
        for (size_t from = 0; from < text.size();) {
            size_t to = text.find("\r\n", from);
            if (to == std::string::npos) to = text.size();
            const std::string line = text.substr(from, to - from);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) c->request.headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
            from = to + 2;
        }
        c->body_left = body_length;
        // With no body announced the request is complete and is handled right away. Otherwise
        // send_body does that when the last byte arrives.
        return body_length == 0 ? finish(c) : QVSL_SUCCESS;
    }
    static qvsl_error_code send_body(void* handle, const void* data, uint32_t length) {
        auto* c = static_cast<connection*>(handle);
        // An empty call ends the body early: the request is handled with whatever has arrived.
        if (data == nullptr || length == 0) return finish(c);
        c->request.body.append(static_cast<const char*>(data), length);
        // Stops at 0 when more comes than was announced, as the unsigned subtraction would wrap
        // around.
        c->body_left = length >= c->body_left ? 0 : c->body_left - length;
        return c->body_left == 0 ? finish(c) : QVSL_SUCCESS;
    }
    static qvsl_error_code get_status(void* handle, const char** version, int32_t* status, const char** reason) {
        auto* c = static_cast<connection*>(handle);
        if (const qvsl_error_code result = finish(c); result != QVSL_SUCCESS) return result;
        c->reason = reason_of(c->reply.status);
        if (version != nullptr) *version = "HTTP/1.1";
        if (status != nullptr) *status = c->reply.status;
        if (reason != nullptr) *reason = c->reason.c_str();
        return QVSL_SUCCESS;
    }
    static qvsl_error_code get_header(void* handle, const char* name, const char** out) {
        auto* c = static_cast<connection*>(handle);
        if (const qvsl_error_code result = finish(c); result != QVSL_SUCCESS) return result;
        const std::string wanted = lower(name);
        // The length is not among the reply's headers but worked out here. For a body that breaks
        // off halfway it is still the full size, so the reader can see that bytes are missing.
        // With the no_content_length fault the lookup goes on and ends as not found.
        if (wanted == "content-length" && c->reply.length) {
            c->value = std::to_string(c->reply.body.size());
            *out = c->value.c_str();
            return QVSL_SUCCESS;
        }
        for (const auto& [header, value] : c->reply.headers) {
            if (lower(header) == wanted) {
                c->value = value;
                *out = c->value.c_str();
                return QVSL_SUCCESS;
            }
        }
        return QVSL_MAKE_WARNING(QVSL_PKG_DATATYPES, QVSL_CODE_NOT_FOUND);
    }
    static qvsl_error_code read(void* handle, void* buffer, uint32_t capacity, uint32_t* out_count) {
        auto* c = static_cast<connection*>(handle);
        if (const qvsl_error_code result = finish(c); result != QVSL_SUCCESS) return result;
        // A halved reply ends early: of 10 bytes the reads deliver 5, then 0. `read` does not pass
        // `end`, so the subtraction below cannot wrap. A count of 0 with success means the end of
        // the body.
        const size_t end = c->reply.half ? c->reply.body.size() / 2 : c->reply.body.size();
        const size_t n = std::min<size_t>(capacity, end - c->read);
        std::memcpy(buffer, c->reply.body.data() + c->read, n);
        c->read += n;
        *out_count = static_cast<uint32_t>(n);
        return QVSL_SUCCESS;
    }

    static constexpr qvsl_http_provider kTable{connect, disconnect, send_request, send_body,
                                               get_status, get_header, read, nullptr};
};

// Serves one socket connection until the client leaves, an answer calls for a close or the service
// stops. `kept` turns true after the first answer, which is what the faults for kept connections
// wait for. Every exit from the loop leads to the close at the end.
void local_service::serve(intptr_t socket, size_t index) {
    const native_socket s = as_socket(socket);
    std::string pending;
    for (bool kept = false;; kept = true) {
        http_request request;
        if (!read_request(s, pending, request, stopped_)) break;
        answer a = in_process::handle_request(*state_, request, index, base(), kept);
        if (a.unanswered) break;
        // A client (or a proxy such as tinyproxy, which then only relays
        // bytes) that asked for "Connection: close" gets the connection closed
        // after the answer, as HTTP/1.1 requires.
        const auto asked = request.headers.find("connection");
        if (asked != request.headers.end() && lower(asked->second) == "close") a.close = true;
        if (a.delay_ms > 0) {
            // Slept in steps of 10 ms, so that stop() does not have to wait for a long delay.
            for (int waited = 0; waited < a.delay_ms && !stopped_; waited += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::string head = "HTTP/1.1 " + std::to_string(a.status) + " " + reason_of(a.status) + "\r\n";
        for (const auto& [name, value] : a.headers) head += name + ": " + value + "\r\n";
        // States the full size even when half of the body is sent, so the client can tell that the
        // body was cut short.
        if (a.length) head += "Content-Length: " + std::to_string(a.body.size()) + "\r\n";
        if (a.close) head += "Connection: close\r\n";
        head += "\r\n";
        if (a.half_head) {
            (void)write_all(s, head.data(), head.size() / 2);  // the close follows either way
            break;
        }
        const size_t sent_body = a.half ? a.body.size() / 2 : a.body.size();
        if (!write_all(s, head.data(), head.size()) || !write_all(s, a.body.data(), sent_body)) break;
        if (a.half || a.close) break;
    }
    close_native(s);
}

void forget_transport(const local_service* service) {
    // Another service may have been installed since; its registration must survive the end of this
    // one.
    if (in_process::current() == service) in_process::current() = nullptr;
}

// Makes this service the one that new in-process connections reach and returns the table of
// functions to give to the library. The service must outlive the connections opened through it.
const qvsl_http_provider* local_service::transport() {
    in_process::current() = this;
    return &in_process::kTable;
}

}  // namespace qvsl_peer
