// The query-protocol transaction against the local service on loopback,
// warm (the service's key known: one pass) and cold (a keyless pass first),
// against the same exchange done by hand: libcurl posting the same sealed
// body with the same headers, the answer opened with the same scheme,
// inflated with zlib and parsed with pugixml. Each step is also timed alone
// (render, compress, seal, POST, open, decompress, parse) beside its peer.
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <pugixml.hpp>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "local_service.h"
#include "qvsl_compression.h"
#include "qvsl_crypt.h"
#include "qvsl_hdo.h"
#include "qvsl_http.h"
#include "qvsl_memory.h"
#include "qvsl_qvsp.h"
#include "qvsp_helpers.h"
#include "qvsp_mime.h"

namespace {

// A batch as a lookup sends it: twenty requests with a few values each.
constexpr int kRequests = 20;

// Borrowed from the unique_ptr in main, which outlives the benchmark run.
qvsl_peer::local_service* g_service = nullptr;
// Holds the URL override that sends each connection to the local service. main fills it before the
// first make_connection and deletes it after the run.
qvsl_stringmap* g_options = nullptr;

// Filled once by capture() and only read after that, so a step and its peer work on identical
// bytes. The strings are copies and do not depend on the connection or key record they came from.
struct captured {
    std::string body;                  // the sealed keyed request
    std::vector<std::string> headers;  // "Name: value"
    std::string xml;                   // the request document
    std::string compressed;            // its qv-zip buffer
    std::string answer_sealed;         // one answer as it came
    std::string client_private;
    std::string service_key;
};
captured g_capture;

// Returns a connection loaded with its requests but not yet executed. The caller owns it and gives
// it back with qvsl_qvsp_release.
qvsl_qvsp_connection* make_connection() {
    qvsl_qvsp_connection* c = nullptr;
    qvsdk_bench::require(qvsl_qvsp_create(&c, "1234567", nullptr, nullptr, g_options), "qvsl_qvsp_create");
    for (int i = 0; i < kRequests; ++i) {
        hdo_node* request = nullptr;
        qvsdk_bench::require(qvsl_hdo_create(&request), "qvsl_hdo_create");
        qvsdk_bench::require(qvsl_hdo_attribute_set(request, "CMD", "LOOKUP"), "attribute_set");
        qvsdk_bench::require(qvsl_hdo_attribute_set(request, "TYPE", "ALBUM_TOC"), "attribute_set");
        // The second and last numbers change with i, so no two requests are the same: i = 3 gives
        // "150 3193 22000 40500 61000 3".
        const std::string toc = "150 " + std::to_string(1000 + i * 731) + " 22000 40500 61000 " + std::to_string(i);
        qvsdk_bench::require(qvsl_hdo_value_add_text(request, "TOC", toc.c_str(), 0, nullptr), "value_add_text");
        qvsdk_bench::require(qvsl_qvsp_request_add(c, request, "lookup", 0), "qvsl_qvsp_request_add");
        (void)qvsl_hdo_release(request);  // the envelope holds it
    }
    return c;
}

// The warm run executes one connection again and again, with the key learnt earlier by capture().
// The cold run replaces both the connection and the library's key state before each execute,
// outside the timing.
void run_transaction(benchmark::State& state, bool cold) {
    qvsl_qvsp_connection* c = make_connection();
    for (auto _ : state) {
        if (cold) {
            // A process that has not met the service yet: a fresh key state.
            state.PauseTiming();
            // The connection goes before the library is shut down, and the new one is made only
            // after the library is up again.
            qvsdk_bench::require(qvsl_qvsp_release(c), "qvsl_qvsp_release");
            (void)qvsl_qvsp_shutdown();  // the last reference: the key state goes
            // Takes back the reference just given up, so the count is balanced again for the
            // shutdown at the end of main. The captured keys are separate strings and survive
            // this.
            qvsdk_bench::require(qvsl_qvsp_initialize(), "qvsl_qvsp_initialize");
            c = make_connection();
            state.ResumeTiming();
        }
        // A failed execute only leaves the loop; c is still a valid connection here and is
        // released below.
        if (qvsdk_bench::failed(state, qvsl_qvsp_execute(c, nullptr), "qvsl_qvsp_execute")) break;
    }
    (void)qvsl_qvsp_release(c);  // the run is over
}

// ---- By hand: libcurl, the scheme, zlib and pugixml --------------------------------

size_t collect(char* data, size_t size, size_t count, void* out) {
    // An answer can arrive in several pieces, so each is appended. Returning less than was offered
    // would make libcurl abort the transfer.
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// One prepared POST that can be performed many times. libcurl holds the address of answer, and the
// destructor frees the handle and the list, so an object must be neither copied nor moved.
struct curl_post {
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    std::string answer;
    curl_post(const std::vector<std::string>& lines, const std::string& body) {
        curl_easy_setopt(easy, CURLOPT_URL, g_service->protocol_url().c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
        // One connection per transaction, as the client makes it.
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        // A name with nothing after the colon removes a header that libcurl would add by itself.
        // Without this line a large body could be held back for a "100 Continue", and with the
        // next line the default Accept header goes too.
        headers = curl_slist_append(headers, "Expect:");
        headers = curl_slist_append(headers, "Accept:");
        for (const std::string& line : lines) headers = curl_slist_append(headers, line.c_str());
        // libcurl does not copy the list, so it is kept in the object and freed only in the
        // destructor.
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        // Only the pointer is stored, so the bytes of a body must outlive each perform.
        // g_capture.body does, as it is a global.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        // The size is given because a sealed body is binary: without it libcurl would stop at the
        // first zero byte.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    ~curl_post() {
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
    }
    bool perform() {
        // collect only appends, so without this each answer would follow the one before it.
        answer.clear();
        // True means that the exchange completed. An HTTP error status also ends in CURLE_OK,
        // since CURLOPT_FAILONERROR is not set.
        return curl_easy_perform(easy) == CURLE_OK;
    }
};

// Opens, inflates and parses an answer; false when any step fails.
bool decode_by_hand(const std::string& sealed, pugi::xml_document& document) {
    // Allocated by the decrypt call and owned here from then on. It is freed as soon as the data
    // is inflated, before the result is looked at.
    void* opened = nullptr;
    uint32_t opened_size = 0;
    if (qvsl_crypt_decrypt("qv-crypt-4", 2, g_capture.client_private.c_str(),
                           static_cast<uint32_t>(g_capture.client_private.size()), sealed.data(),
                           static_cast<uint32_t>(sealed.size()), &opened, &opened_size) != QVSL_SUCCESS)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(opened);
    // The first 8 bytes are the plain size in hex digits, so "000001f4" means 500. They are copied
    // into a string because strtoul needs a terminator and compressed data follows directly.
    const unsigned long plain_size = std::strtoul(std::string(reinterpret_cast<const char*>(bytes), 8).c_str(), nullptr, 16);
    // The extra byte keeps the buffer from being empty when the size is 0.
    std::vector<unsigned char> plain(plain_size + 1);
    // Goes in as the room available and comes back as the number of bytes written, which is the
    // length the parser gets.
    uLongf out_size = plain_size;
    const bool inflated = uncompress(plain.data(), &out_size, bytes + 8, opened_size - 8) == Z_OK;
    qvsl_memory_free(opened);
    // load_buffer makes its own copy of the text, so the document stays valid after plain is gone.
    return inflated && document.load_buffer(plain.data(), out_size);
}

void by_hand(benchmark::State& state, bool cold) {
    std::vector<std::string> keyless = g_capture.headers;
    // The test includes the colon so that only this header matches; X-QV-Encryption-Accept starts
    // with the same letters and must stay as captured. The replacement names the scheme but
    // carries no key.
    for (std::string& line : keyless)
        if (line.rfind("X-QV-Encryption:", 0) == 0) line = "X-QV-Encryption: qv-crypt-4; version=2";
    curl_post first(keyless, std::string());
    // Sends the captured request byte for byte, so no rendering, compression or sealing is timed
    // on this side.
    curl_post keyed(g_capture.headers, g_capture.body);
    for (auto _ : state) {
        // Only the cost of the extra round trip counts here. Its answer is not decoded, because
        // the keyed request below was already sealed during capture.
        if (cold && !first.perform()) {
            state.SkipWithError("keyless curl_easy_perform");
            break;
        }
        // A new document for each pass, so building and freeing the tree is part of the time.
        pugi::xml_document document;
        if (!keyed.perform() || !decode_by_hand(keyed.answer, document)) {
            state.SkipWithError("curl_easy_perform or decode");
            break;
        }
        benchmark::DoNotOptimize(document.first_child());
    }
}

// ---- The steps alone ---------------------------------------------------------------

void ours_render(benchmark::State& state) {
    hdo_node* tree = nullptr;
    char* root = nullptr;
    // Parsed once outside the loop, so that only rendering is timed. The call hands over two
    // things, the tree and the root's name, and each has its own release below.
    qvsdk_bench::require(qvsl_hdo_from_xml(g_capture.xml.c_str(), &tree, &root), "qvsl_hdo_from_xml");
    for (auto _ : state) {
        char* xml = nullptr;
        if (qvsdk_bench::failed(state, qvsl_hdo_to_xml(tree, "REQUESTS", 0, 0, &xml), "qvsl_hdo_to_xml")) break;
        (void)qvsl_hdo_free_text(xml);  // measured
    }
    qvsdk_bench::require(qvsl_hdo_free_text(root), "qvsl_hdo_free_text");
    qvsdk_bench::require(qvsl_hdo_release(tree), "qvsl_hdo_release");
}
void pugi_render(benchmark::State& state) {
    pugi::xml_document document;
    document.load_string(g_capture.xml.c_str());
    // Collects the output in memory. pugixml may call write several times for one document, hence
    // the append.
    struct sink : pugi::xml_writer {
        std::string text;
        void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
    };
    for (auto _ : state) {
        sink out;
        // Raw format leaves out indentation and line breaks, and the second flag drops the XML
        // declaration, so that no extra text is produced and timed.
        document.save(out, "", pugi::format_raw | pugi::format_no_declaration);
        benchmark::DoNotOptimize(out.text.data());
    }
}

void ours_compress(benchmark::State& state) {
    for (auto _ : state) {
        void* out = nullptr;
        uint32_t size = 0;
        if (qvsdk_bench::failed(state,
                                qvsl_compression_compress("qv-zip", g_capture.xml.data(),
                                                          static_cast<uint32_t>(g_capture.xml.size()), &out, &size),
                                "qvsl_compression_compress"))
            break;
        // The buffer is new on each pass, so allocating and freeing it is part of this time.
        qvsl_memory_free(out);
    }
}
void zlib_compress(benchmark::State& state) {
    // compressBound gives the largest size the output can reach, so compress2 cannot run out of
    // room. The 8 extra bytes take the size prefix.
    std::vector<unsigned char> out(compressBound(g_capture.xml.size()) + 8);
    for (auto _ : state) {
        // Set again on each pass, because compress2 replaces it with the length it produced.
        uLongf size = out.size() - 8;
        // Writes the same kind of prefix that decode_by_hand reads: 500 becomes "000001f4". The
        // ninth byte is the terminator, which compress2 then overwrites, so the prefix has to be
        // written first.
        std::snprintf(reinterpret_cast<char*>(out.data()), 9, "%08x", static_cast<unsigned>(g_capture.xml.size()));
        // The last argument is zlib's level 1, its fastest compression.
        compress2(out.data() + 8, &size, reinterpret_cast<const Bytef*>(g_capture.xml.data()), g_capture.xml.size(), 1);
        benchmark::DoNotOptimize(out.data());
    }
}

void ours_decompress(benchmark::State& state) {
    for (auto _ : state) {
        void* out = nullptr;
        uint32_t size = 0;
        if (qvsdk_bench::failed(state,
                                qvsl_compression_decompress("qv-zip", g_capture.compressed.data(),
                                                            static_cast<uint32_t>(g_capture.compressed.size()), &out,
                                                            &size),
                                "qvsl_compression_decompress"))
            break;
        qvsl_memory_free(out);
    }
}
void zlib_decompress(benchmark::State& state) {
    std::vector<unsigned char> out(g_capture.xml.size() + 1);
    for (auto _ : state) {
        // The plain size is known from the captured document, so the prefix is not parsed here.
        // uncompress changes the variable, which is why it is set on each pass.
        uLongf size = g_capture.xml.size();
        // Skips the 8-digit size prefix; the zlib stream starts right after it.
        uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(g_capture.compressed.data() + 8),
                   g_capture.compressed.size() - 8);
        benchmark::DoNotOptimize(out.data());
    }
}

void ours_parse(benchmark::State& state) {
    for (auto _ : state) {
        hdo_node* tree = nullptr;
        if (qvsdk_bench::failed(state, qvsl_hdo_from_xml(g_capture.xml.c_str(), &tree, nullptr), "qvsl_hdo_from_xml"))
            break;
        (void)qvsl_hdo_release(tree);  // measured
    }
}
void pugi_parse(benchmark::State& state) {
    for (auto _ : state) {
        pugi::xml_document document;
        // load_buffer copies the text before parsing, so g_capture.xml stays intact for the next
        // pass.
        benchmark::DoNotOptimize(document.load_buffer(g_capture.xml.data(), g_capture.xml.size()));
    }
}

// Seals the compressed request, as a transaction does after compressing. It has no peer, so it is
// reported as a plain time.
void ours_seal(benchmark::State& state) {
    for (auto _ : state) {
        void* out = nullptr;
        uint32_t size = 0;
        if (qvsdk_bench::failed(state,
                                qvsl_crypt_encrypt("qv-crypt-4", 2, g_capture.service_key.c_str(),
                                                   static_cast<uint32_t>(g_capture.service_key.size()),
                                                   g_capture.compressed.data(),
                                                   static_cast<uint32_t>(g_capture.compressed.size()), &out, &size),
                                "qvsl_crypt_encrypt"))
            break;
        qvsl_memory_free(out);
    }
}

// Works only with a matching pair: the answer and the private key both come from capture(), and
// the answer was sealed for that key.
void ours_open(benchmark::State& state) {
    for (auto _ : state) {
        void* out = nullptr;
        uint32_t size = 0;
        if (qvsdk_bench::failed(state,
                                qvsl_crypt_decrypt("qv-crypt-4", 2, g_capture.client_private.c_str(),
                                                   static_cast<uint32_t>(g_capture.client_private.size()),
                                                   g_capture.answer_sealed.data(),
                                                   static_cast<uint32_t>(g_capture.answer_sealed.size()), &out, &size),
                                "qvsl_crypt_decrypt"))
            break;
        qvsl_memory_free(out);
    }
}

void ours_post(benchmark::State& state) {
    qvsl_stringmap* headers = nullptr;
    qvsdk_bench::require(qvsl_stringmap_create(&headers, 64, 0), "qvsl_stringmap_create");
    for (const std::string& line : g_capture.headers) {
        const size_t colon = line.find(':');
        // Splits "Name: value" back into its parts. The + 2 skips the colon and one space, so it
        // relies on the exact form capture() builds: in "Content-Type: x" the colon is at 12 and
        // the value starts at 14.
        qvsdk_bench::require(qvsl_stringmap_set(headers, line.substr(0, colon).c_str(), line.substr(colon + 2).c_str()),
                             "qvsl_stringmap_set");
    }
    const std::string url = g_service->protocol_url();
    for (auto _ : state) {
        qvsl_http_connection* http = nullptr;
        // Made inside the loop, so opening the connection is timed, as it is for libcurl with its
        // fresh connection on each perform.
        if (qvsdk_bench::failed(state, qvsl_http_connection_create(&http, nullptr, 30000), "connection_create")) break;
        uint8_t* answer = nullptr;
        uint32_t size = 0;
        const qvsl_error_code result =
            qvsp_helpers_post(nullptr, nullptr, http, headers, url.c_str(), g_capture.body.data(),
                              static_cast<uint32_t>(g_capture.body.size()), 512, 3, &answer, &size);
        // The answer and the connection are released before the result is checked, so a failed
        // post leaves nothing behind when the loop ends.
        qvsl_memory_free(answer);
        (void)qvsl_http_connection_release(http);  // one connection per transaction
        if (qvsdk_bench::failed(state, result, "qvsp_helpers_post")) break;
    }
    qvsdk_bench::require(qvsl_stringmap_delete(headers), "qvsl_stringmap_delete");
}
void curl_post_only(benchmark::State& state) {
    // The handle and header list are set up once, outside the timing; the network connection is
    // still new on each pass.
    curl_post post(g_capture.headers, g_capture.body);
    for (auto _ : state) {
        if (!post.perform()) {
            state.SkipWithError("curl_easy_perform");
            break;
        }
    }
}

// Runs one real transaction and takes each intermediate form from the service's log. It has to run
// before the benchmarks, which read g_capture, and it leaves the service's key known for the warm
// runs.
void capture() {
    qvsl_qvsp_connection* c = make_connection();
    qvsdk_bench::require(qvsl_qvsp_execute(c, nullptr), "qvsl_qvsp_execute");
    (void)qvsl_qvsp_release(c);  // only its wire is wanted
    // A local copy of the log, which keeps the reference to its last entry valid. The last entry
    // is the one wanted, since a keyless pass may come before the keyed one.
    const auto log = g_service->log();
    const auto& keyed = log.back();
    g_capture.body = keyed.body;
    g_capture.xml = keyed.xml;
    g_capture.compressed = keyed.compressed;
    static const char* kNames[] = {"User-Agent", "Content-Type", "X-QV-Protocol", "X-QV-Compression",
                                   "X-QV-Encryption", "X-QV-Encryption-Accept"};
    for (const char* name : kNames) {
        // The log stores header names in lower case, so "X-QV-Protocol" is looked up as
        // "x-qv-protocol" but kept in its usual spelling for sending. A header that is not there
        // makes at() throw.
        std::string lower = name;
        // tolower is undefined for negative values, which a plain char can hold; hence the cast.
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        g_capture.headers.push_back(std::string(name) + ": " + keyed.headers.at(lower));
    }
    qvsp_key_record* record = nullptr;
    // The record is only borrowed: both keys are copied into strings before it is released.
    qvsdk_bench::require(qvsp_mime_key_record_acquire(&record), "qvsp_mime_key_record_acquire");
    g_capture.client_private = record->client_private_key;
    g_capture.service_key = record->service_key;
    qvsp_mime_key_record_release(record);
    // Sends the captured request once more to get an answer in its sealed form, which the
    // library's own transaction does not hand out. Without it the open step would have no input,
    // so a failure ends the program.
    curl_post post(g_capture.headers, g_capture.body);
    if (!post.perform()) std::exit(1);
    g_capture.answer_sealed = post.answer;
}

}  // namespace

int main(int argc, char** argv) {
    qvsdk_bench::require(qvsl_qvsp_initialize(), "qvsl_qvsp_initialize");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    auto service = std::make_unique<qvsl_peer::local_service>();
    g_service = service.get();
    std::string album = "<ALBUM><TITLE>A Title Long Enough</TITLE><ARTIST>Someone</ARTIST>";
    // Twelve tracks give the answer some length, so that decompressing and parsing it take
    // measurable work.
    for (int track = 1; track <= 12; ++track)
        album += "<TRACK><TRACK_NUM>" + std::to_string(track) + "</TRACK_NUM><TITLE>Track " + std::to_string(track) +
                 "</TITLE></TRACK>";
    album += "</ALBUM>";
    service->add_fixture({"LOOKUP", "ALBUM_TOC", "", "10000", album});
    qvsdk_bench::require(qvsl_stringmap_create(&g_options, 16, 0), "qvsl_stringmap_create");
    // Must be set before capture(), whose connection would otherwise not be directed to the local
    // service.
    qvsdk_bench::require(qvsl_stringmap_set(g_options, QVSP_OPTION_OVERRIDE_URL, service->protocol_url().c_str()),
                         "qvsl_stringmap_set");
    capture();

    // Warm is registered ahead of cold, so it runs on the key state left by capture() and not on
    // one that a cold run has just reset.
    auto warm = qvsdk_bench::register_pair(
        "transaction_warm", "ours", [](benchmark::State& s) { run_transaction(s, false); }, "curl_zlib_pugixml",
        [](benchmark::State& s) { by_hand(s, false); });
    auto cold = qvsdk_bench::register_pair(
        "transaction_cold", "ours", [](benchmark::State& s) { run_transaction(s, true); }, "curl_zlib_pugixml",
        [](benchmark::State& s) { by_hand(s, true); });
    // Much of a transaction is spent waiting for the service, and CPU time would leave that out.
    for (auto* b : {warm.ours, warm.peer, cold.ours, cold.peer}) b->UseRealTime();
    qvsdk_bench::register_pair("step_render", "ours", ours_render, "pugixml", pugi_render);
    qvsdk_bench::register_pair("step_compress", "ours", ours_compress, "zlib", zlib_compress);
    // Registered directly instead of through register_pair, because there is no second
    // implementation to compare with.
    benchmark::RegisterBenchmark("step_seal/ours", ours_seal);
    auto post = qvsdk_bench::register_pair("step_post", "ours", ours_post, "libcurl", curl_post_only);
    post.ours->UseRealTime();
    post.peer->UseRealTime();
    benchmark::RegisterBenchmark("step_open/ours", ours_open);
    qvsdk_bench::register_pair("step_decompress", "ours", ours_decompress, "zlib", zlib_decompress);
    qvsdk_bench::register_pair("step_parse", "ours", ours_parse, "pugixml", pugi_parse);

    const int result = qvsdk_bench::run(argc, argv);
    // The service stops only after the last benchmark. g_service points to nothing valid after the
    // reset below, so no request may be made from there on.
    service->stop();
    service.reset();
    qvsdk_bench::require(qvsl_stringmap_delete(g_options), "qvsl_stringmap_delete");
    curl_global_cleanup();
    (void)qvsl_qvsp_shutdown();  // the run is over
    return result;
}
