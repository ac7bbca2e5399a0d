// Independent checks of what the client and the local service put on the
// wire, since both share the library's envelopes: Python's zlib on the
// captured qv-zip bodies, the Python envelope reference on test-mode bodies,
// and curl posting a captured request to the service.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "python_reference.h"
#include "qcrypt_algorithms.h"
#include "qvsl_cds.h"
#include "qvsl_compression.h"
#include "qvsl_crypt.h"
#include "qvsl_memory.h"
#include "qvsp_mime.h"
#include "qvsp_service_fixture.h"
#include "qvsp_tlog.h"

// POSIX leaves this declaration to the program. posix_spawn takes the environment as an argument,
// so the service program is handed the test's own.
extern char** environ;

namespace {

using qvsl_test::QvspService;
using qvsl_test::reference_run;
using qvsl_test::run_script;
using qvsl_test::scratch_folder;

// Copies through iterators, so zero bytes inside a compressed or sealed body survive.
std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// Test mode for the life of the object: reproducible envelopes.
struct test_mode {
    // Fatal assertions can't stand in a constructor or destructor, since they return from a void
    // function; a failed switch is recorded and the test runs on.
    test_mode() { EXPECT_EQ(qcrypt_algorithms_initialize(QCRYPT_FLAG_TEST_MODE, 0), 0); }
    ~test_mode() { EXPECT_EQ(qcrypt_algorithms_initialize(0, 0), 0); }
};

// Runs the command through the shell and collects what it prints until its output ends. When popen
// fails, the status is left untouched, so callers preset it to -1 to have that read as a failure.
// Only standard output comes through the pipe, which is why the callers append 2>&1.
std::string run_command(const std::string& command, int* status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    char chunk[4096];
    // fread gives 0 at the end of the output, and the explicit count keeps zero bytes. Draining
    // the pipe before pclose lets the command finish writing before its status is collected.
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
    *status = pclose(pipe);
    return output;
}

// A file that can't be opened gives an empty string, the same as an empty file, so callers must
// compare the content or check that it isn't empty.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Undoes the service's layers from the outside in: first the envelope, with the recipient's
// private key, then the qv-zip compression inside it. Each step allocates a buffer that is
// released here after the text has been copied out.
std::string open_answer(const std::string& body, const std::string& private_key) {
    void* opened = nullptr;
    uint32_t opened_size = 0;
    EXPECT_EQ(qvsl_crypt_decrypt("qv-crypt-4", 2, private_key.c_str(), static_cast<uint32_t>(private_key.size()),
                                 body.data(), static_cast<uint32_t>(body.size()), &opened, &opened_size),
              QVSL_SUCCESS);
    void* plain = nullptr;
    uint32_t plain_size = 0;
    EXPECT_EQ(qvsl_compression_decompress("qv-zip", opened, opened_size, &plain, &plain_size), QVSL_SUCCESS);
    std::string out(static_cast<const char*>(plain), plain_size);
    qvsl_memory_free(opened);
    qvsl_memory_free(plain);
    return out;
}

// The local service program, its standard input held open until stop().
class service_program {
public:
    // Starts the program with pipes on its standard input and output, then blocks until it prints
    // a line such as "port 40123" or its output ends. Any failure on the way leaves port_ at 0,
    // which a test must check before it uses base().
    explicit service_program(const std::vector<std::string>& arguments) {
        int to_child[2] = {-1, -1};
        int from_child[2] = {-1, -1};
        // Close-on-exec keeps the pipe ends out of the started program, apart from the copies that
        // adddup2 puts on descriptors 0 and 1. If the program inherited the write end of its own
        // input, closing input_ would never show it an end and stop() would wait forever.
        if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        std::vector<char*> argv{const_cast<char*>(QVSL_LOCAL_SERVICE)};
        // The loop must bind by reference: the pointers go into the caller's strings, which
        // outlive the spawn call, whereas those of a copy would dangle. The null entry after the
        // loop ends the list, as posix_spawn requires.
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // posix_spawn returns the error itself, and the pid is unspecified after a failure.
        // Resetting it to -1 keeps stop() from waiting for a process that was never started.
        if (posix_spawn(&pid_, QVSL_LOCAL_SERVICE, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent must give up the child's ends. With the write end still open here, a program
        // that died before printing its port would leave fscanf waiting for an end that never
        // comes.
        close(to_child[0]);
        close(from_child[1]);
        input_ = to_child[1];
        output_ = fdopen(from_child[0], "r");
        unsigned port = 0;
        if (pid_ > 0 && output_ != nullptr && std::fscanf(output_, "port %u", &port) == 1) port_ = port;
    }
    ~service_program() { (void)stop(); }  // a test that wants the exit status calls stop itself
    service_program(const service_program&) = delete;
    service_program& operator=(const service_program&) = delete;

    unsigned port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Ends its input; its exit status.
    int stop() {
        // Input is closed before the wait because its end is what tells the program to exit; the
        // other way round both would wait. The result is the raw wait status, or -1 when nothing
        // was started or the wait failed. Each member is reset after use, so the destructor may
        // call this again after a test has done so.
        if (input_ >= 0) close(input_);
        input_ = -1;
        int status = -1;
        if (pid_ > 0 && waitpid(pid_, &status, 0) != pid_) status = -1;
        pid_ = -1;
        if (output_ != nullptr) std::fclose(output_);
        output_ = nullptr;
        return status;
    }

private:
    // Positive only while there is a child that has not been waited for.
    pid_t pid_ = -1;
    int input_ = -1;
    FILE* output_ = nullptr;
    // 0 means that the program never reported a port.
    unsigned port_ = 0;
};

// The arguments give a separate process one content item and one fixture. The protocol client must
// get the fixture's code, 10002, the content client must get the item, and curl must fetch the
// same bytes from the URL the content client used. Closing the program's input must then end it
// with exit code 0.
TEST_F(QvspService, TheServiceProgramAnswersBothClientsAndCurlUntilItsInputEnds) {
    service_program program({"--content", "cover", "a1", "t9", "program bytes", "--fixture", "LOOKUP", "ALBUM_TOC",
                             "10002", "<ALBUM><TITLE>Program</TITLE></ALBUM>"});
    ASSERT_NE(program.port(), 0u) << QVSL_LOCAL_SERVICE << " did not print its port";

    set(QVSP_OPTION_OVERRIDE_URL, (program.base() + "/qvsp/2.0").c_str());
    connect();
    ASSERT_EQ(execute(), QVSL_SUCCESS);
    EXPECT_EQ(response_code("LOOKUP0"), 10002);

    ASSERT_EQ(qvsl_cds_initialize(), QVSL_SUCCESS);
    hdo_node* request = nullptr;
    ASSERT_EQ(qvsl_hdo_create(&request), QVSL_SUCCESS);
    // These three values name the item that the program was given after --content.
    const char* const values[][2] = {{"class", "cover"}, {"id", "a1"}, {"tag", "t9"}};
    for (const auto& v : values) ASSERT_EQ(qvsl_hdo_value_add_text(request, v[0], v[1], 0, nullptr), QVSL_SUCCESS);
    set(QVSL_CDS_OVERRIDE_HOST, program.base().c_str());
    qvsl_cds_handle* handle = nullptr;
    ASSERT_EQ(qvsl_cds_create(&handle, request, "1", nullptr, nullptr, options_), QVSL_SUCCESS);
    void* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(qvsl_cds_fetch(handle, nullptr, &data, &size), QVSL_SUCCESS);
    const std::string ours(static_cast<const char*>(data), size);
    EXPECT_EQ(ours, "program bytes");
    const char* url = nullptr;
    ASSERT_EQ(qvsl_cds_url(handle, &url), QVSL_SUCCESS);
    scratch_folder folder;
    ASSERT_TRUE(folder.ok());
    int status = -1;
    // With -f an HTTP error gives curl a failing status instead of a saved error page. The single
    // quotes keep the shell from acting on characters in the URL such as an ampersand.
    const std::string output = run_command(std::string(QVSL_CURL) + " -s -S -f -o '" + folder.file("item") + "' '" +
                                               url + "' 2>&1",
                                           &status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_EQ(read_file(folder.file("item")), ours);
    EXPECT_EQ(qvsl_cds_free_data(data), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_cds_release(handle), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_hdo_release(request), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_cds_shutdown(), QVSL_SUCCESS);

    // WEXITSTATUS means something only after WIFEXITED holds. The -1 that stop() gives for a
    // failed wait does not pass as a normal exit, so it fails here too.
    const int exit_status = program.stop();
    EXPECT_TRUE(WIFEXITED(exit_status) && WEXITSTATUS(exit_status) == 0) << exit_status;
}

TEST_F(QvspService, PythonZlibInflatesTheCapturedRequestBodies) {
    service_->add_fixture({"LOOKUP", "", "", "10000", "<ALBUM><TITLE>Zipped</TITLE></ALBUM>"});
    connect();
    // Forty nearly equal inputs give the compressor repeated text to refer back to, so the
    // inflater has more to do than copy literals.
    for (int i = 0; i < 40; ++i) add_request("LOOKUP", "TRACK", ("input number " + std::to_string(i)).c_str());
    ASSERT_EQ(execute(), QVSL_SUCCESS);
    scratch_folder folder;
    ASSERT_TRUE(folder.ok());
    int cases = 0;
    for (const auto& entry : service_->log()) {
        // Log entries without XML have no request body to compare.
        if (entry.xml.empty()) continue;
        // Both files of a case share a stem: body0.plain holds the expected text and body0.ours
        // the compressed bytes.
        const std::string name = "body" + std::to_string(cases++);
        folder.write(name + ".plain", bytes_of(entry.xml));
        folder.write(name + ".ours", bytes_of(entry.compressed));
    }
    // Exactly one body is expected; with none, the script would have nothing to compare.
    ASSERT_EQ(cases, 1);
    const reference_run run = run_script(QVSL_ENVELOPE_REFERENCE, "zip", folder);
    EXPECT_EQ(run.status, 0) << run.output;
}

// One captured exchange is checked from three sides: curl repeats the request and must get the
// answer our client logged, Python's zlib inflates both payloads, and the Python reference opens
// and reseals both envelopes. Resealing to equal bytes is possible only because test mode makes
// the envelopes reproducible.
TEST_F(QvspService, TestModeBodiesMatchThePythonEnvelopeReferenceAndCurlGetsTheSameAnswer) {
    service_->add_fixture({"LOOKUP", "ALBUM_TOC", "", "10001", "<ALBUM><TITLE>Oracle</TITLE></ALBUM>"});
    scratch_folder logs;
    ASSERT_TRUE(logs.ok());
    set(QVSP_OPTION_TRANSACTION_LOG_DIR, logs.path().string().c_str());
    // It needs a name: an unnamed temporary would end at the semicolon and switch test mode off
    // before the connection is made.
    const test_mode fixed;
    connect();
    ASSERT_EQ(execute(), QVSL_SUCCESS);
    // A copy, taken before curl posts, so keyed stays valid and the count of two covers our
    // client's traffic alone. The second entry is the sealed request.
    const auto log = service_->log();
    ASSERT_EQ(log.size(), 2u);
    const auto& keyed = log[1];

    // The answer our client parsed, as its transaction log kept it.
    std::string ours;
    for (const auto& file : std::filesystem::directory_iterator(logs.path()))
        if (file.path().string().find("_responses.xml") != std::string::npos) ours = read_file(file.path().string());
    ASSERT_FALSE(ours.empty());

    // curl posts the captured request as it is.
    scratch_folder folder;
    ASSERT_TRUE(folder.ok());
    folder.write("request.body", bytes_of(keyed.body));
    // --data-binary sends the file byte for byte, where plain -d would drop line breaks and spoil
    // a sealed body. Without -f an HTTP error still exits with 0, so the header and the opened
    // answer below must decide.
    std::string command = std::string(QVSL_CURL) + " -s -S -X POST --data-binary @'" + folder.file("request.body") +
                          "' -D '" + folder.file("answer.head") + "' -o '" + folder.file("answer.body") + "'";
    for (const auto& [name, value] : keyed.headers) {
        // curl derives these two from the URL and the file, and passing the captured ones would
        // override them. The comparison relies on the log holding header names in lower case.
        if (name == "host" || name == "content-length") continue;
        command += " -H '" + name + ": " + value + "'";
    }
    command += " '" + service_->protocol_url() + "' 2>&1";
    int status = -1;
    const std::string output = run_command(command, &status);
    ASSERT_EQ(status, 0) << output;
    const std::string head = read_file(folder.file("answer.head"));
    EXPECT_NE(head.find("X-QV-Protocol: qvsp; version=2"), std::string::npos) << head;
    qvsp_key_record* record = nullptr;
    ASSERT_EQ(qvsp_mime_key_record_acquire(&record), QVSL_SUCCESS);
    // The keys are copied out before the record is released, as they are needed to the end of the
    // test. The request came from this client, so the answer to curl's repeat of it opens with the
    // same private key.
    const std::string client_private = record->client_private_key;
    const std::string client_public = record->client_public_key;
    qvsp_mime_key_record_release(record);
    const std::string answer_body = read_file(folder.file("answer.body"));
    const std::string curl_answer = open_answer(answer_body, client_private);
    EXPECT_EQ(curl_answer, ours);
    EXPECT_NE(ours.find("CODE=\"10001\""), std::string::npos) << ours;

    // Both sealed bodies, made in test mode, against the Python reference:
    // it opens each and seals the data again to the same bytes.
    void* opened = nullptr;
    uint32_t opened_size = 0;
    // Opened again, this time without inflating: the still compressed data is what the envelope
    // holds, and so what the reference must seal again.
    ASSERT_EQ(qvsl_crypt_decrypt("qv-crypt-4", 2, client_private.c_str(), static_cast<uint32_t>(client_private.size()),
                                 answer_body.data(), static_cast<uint32_t>(answer_body.size()), &opened, &opened_size),
              QVSL_SUCCESS);
    const std::string answer_data(static_cast<const char*>(opened), opened_size);
    qvsl_memory_free(opened);

    // The service's qv-zip answer, and the client's request, inflated by Python's zlib.
    scratch_folder zipped;
    ASSERT_TRUE(zipped.ok());
    zipped.write("answer.plain", bytes_of(ours));
    zipped.write("answer.ours", bytes_of(answer_data));
    zipped.write("request.plain", bytes_of(keyed.xml));
    zipped.write("request.ours", bytes_of(keyed.compressed));
    const reference_run inflated = run_script(QVSL_ENVELOPE_REFERENCE, "zip", zipped);
    ASSERT_EQ(inflated.status, 0) << inflated.output;
    // The count shows that the script really compared both pairs and did not succeed by skipping
    // one.
    EXPECT_NE(inflated.output.find("zip: 2 cases"), std::string::npos) << inflated.output;

    scratch_folder reference;
    ASSERT_TRUE(reference.ok());
    // For each envelope, data is the compressed content and ours the sealed bytes. The key pair is
    // the recipient's: the service's for the request, the client's for the answer.
    reference.write("request.data", bytes_of(keyed.compressed));
    reference.write("request.ours", bytes_of(keyed.body));
    reference.write_text("request.public", service_->public_key());
    reference.write_text("request.private", service_->private_key());
    reference.write("answer.data", bytes_of(answer_data));
    reference.write("answer.ours", bytes_of(answer_body));
    reference.write_text("answer.public", client_public);
    reference.write_text("answer.private", client_private);
    // Each line gives a file stem, the algorithm and its version, the same pair of values passed
    // to qvsl_crypt_decrypt above.
    reference.write_text("cases.txt", "request qv-crypt-4 2\nanswer qv-crypt-4 2\n");
    reference.write_text("dh.txt", "");
    const reference_run run = run_script(QVSL_QCRYPT_REFERENCE, "check", reference);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("qcrypt: 2 cases"), std::string::npos) << run.output;
}

TEST_F(QvspService, TransactionLogFilesAreNewOwnerOnlyWithSafeNamesAndMaskedTags) {
    scratch_folder logs;
    ASSERT_TRUE(logs.ok());
    set(QVSP_OPTION_TRANSACTION_LOG_DIR, logs.path().string().c_str());
    set(QVSP_OPTION_NO_ENCRYPTION, "true");
    // An identifier with slashes and dots would step out of the log folder if it went into a file
    // name unchanged.
    ASSERT_EQ(qvsl_qvsp_create(&connection_, "12/../34", nullptr, nullptr, options_), QVSL_SUCCESS);
    hdo_node* hello = nullptr;
    ASSERT_EQ(qvsl_hdo_create(&hello), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_hdo_attribute_set(hello, "CMD", "HELLO"), QVSL_SUCCESS);
    hdo_node* client = nullptr;
    ASSERT_EQ(qvsl_hdo_create(&client), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_hdo_value_add_text(client, "IDENT", "12/../34", 0, nullptr), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_hdo_value_add_text(client, "IDENT_TAG", "SECRETTAG", 0, nullptr), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_hdo_child_add(hello, "CLIENT", client, 0), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_qvsp_request_add_with_ident(connection_, hello, "HELLO", "mgr", 0), QVSL_SUCCESS);
    // Both nodes are released before execute, so the request must keep what it needs by itself;
    // the checks on the logged and the received tag would show a loss.
    EXPECT_EQ(qvsl_hdo_release(client), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_hdo_release(hello), QVSL_SUCCESS);
    ASSERT_EQ(execute(), QVSL_SUCCESS);
    int requests = 0, responses = 0;
    for (const auto& file : std::filesystem::directory_iterator(logs.path())) {
        const std::string name = file.path().filename().string();
        // Dots are allowed, so two in a row may remain in a name; with no slash among the allowed
        // characters they can't lead to another folder.
        for (char c : name) {
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-') << name;
        }
        // Equality and not a subset: a single group, other or execute bit fails, and so does a
        // missing owner bit.
        EXPECT_EQ(file.status().permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << name;
        const std::string text = read_file(file.path().string());
        EXPECT_EQ(text.find("SECRETTAG"), std::string::npos) << text;
        if (name.find("_requests.xml") != std::string::npos) {
            ++requests;
            EXPECT_NE(text.find("<IDENT_TAG>*********</IDENT_TAG>"), std::string::npos) << text;
        }
        if (name.find("_responses.xml") != std::string::npos) ++responses;
    }
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(responses, 1);
    // The service itself still got the tag.
    EXPECT_NE(service_->log().back().xml.find("SECRETTAG"), std::string::npos);
}

// Calls the log writer directly, with no traffic to the service. The literal below is the
// two-character name x\, and a writer that took its backslash for a separator would leave a file
// beside the folder, its name starting with x\.
TEST_F(QvspService, AFolderNameEndingInABackslashGetsItsOwnSeparator) {
    // Here a backslash is part of a name: the files go inside that folder,
    // never beside it.
    scratch_folder logs;
    ASSERT_TRUE(logs.ok());
    const std::filesystem::path folder = logs.path() / "x\\";
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    const std::string body = "<REQUESTS/>";
    qvsp_tlog_write(folder.string().c_str(), "1", "w", false, reinterpret_cast<const uint8_t*>(body.data()),
                    static_cast<uint32_t>(body.size()));
    int inside = 0;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        ++inside;
        EXPECT_EQ(read_file(file.path().string()), body);
    }
    EXPECT_EQ(inside, 1);
    int beside = 0;
    // Adds 1 for each entry that isn't the folder itself, so 0 means that nothing landed beside
    // it.
    for (const auto& file : std::filesystem::directory_iterator(logs.path())) beside += file.path() != folder;
    EXPECT_EQ(beside, 0);
}

}  // namespace
