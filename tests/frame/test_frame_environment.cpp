// The environment settings read at initialize, with and without the key.
#include <cstdio>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "frame_fixture.h"

using namespace frame_test;

// This program's build setting: the digest of the test key below (MD5 of the
// lower-cased key with its terminator), in place of the library's own.
extern "C" const char* _sdkmgr_env_expected_digest(void) { return "52ff99d78d150bdce602b52d2401a079"; }

namespace {

constexpr char kTestKey[] = "QVSDK-Frame-Test-KEY";  // lower-cased before hashing

// Every variable that a test here sets must be in this list. SetUp and TearDown clear exactly
// these names, and one left out would carry over into the next test.
const char* const kVariables[] = {
    "QVSDK_ASYNC_LOGGING",   "QVSDK_SUBMITTEST_LOG", "QVSDK_ENVIRONMENT_KEY",          "QVSDK_VALIDATION_LOG",
    "QVSDK_DEBUG_LOG",       "QVSDK_SERVICE_URL",    "QVSDK_CDS_HOST",                 "QVSDK_DO_NOT_COMPRESS_REQUESTS",
    "QVSDK_DO_NOT_ENCRYPT_REQUESTS", "QVSDK_DEBUG_LOOKUP_DIRECTORY",
};

// Leaves the library uninitialized, unlike a fixture that starts it: the settings are read at
// initialize, so each test must set its variables first and then make that call itself.
class Environment : public ::testing::Test {
protected:
    // Clears what the shell may have set before the program started, since that would change what
    // the tests see.
    void SetUp() override {
        for (const char* name : kVariables) qvsl_test::unset_env(name);
    }
    void TearDown() override {
        for (const char* name : kVariables) qvsl_test::unset_env(name);
    }
    // The assertion returns from this helper only. A failed set marks the test as failed, but its
    // body carries on.
    void set(const char* name, const std::string& value) { ASSERT_TRUE(qvsl_test::set_env(name, value)); }

    // Folds value and error into one string so that a single comparison covers both: the value
    // itself on success, or the decimal error code in angle brackets.
    static std::string global(const char* key) {
        const char* value = nullptr;
        const qvsl_error_code code = qvsdk_sdkmanager_client_option_get(nullptr, key, &value);
        return code == 0 && value != nullptr ? value : "<" + std::to_string(code) + ">";
    }
    // kNotFound is the answer while no global option exists at all, so matching it shows that the
    // environment set no other option either.
    static std::string not_set() { return "<" + std::to_string(kNotFound) + ">"; }

    temp_folder folder_;
};

// A log callback that appends each message to the vector passed as its data. The text is formatted
// at once, because the arguments are valid only during the call. Messages are cut to 511
// characters to leave room for the terminator.
void collect(void* data, uint32_t, uint32_t, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    static_cast<std::vector<std::string>*>(data)->push_back(text);
}

bool owner_only(const std::string& path) {
#ifdef _WIN32
    (void)path;
    return true;
#else
    struct stat info {};
    // The mask drops the file type bits: a regular file's 0100600 becomes 0600 and passes, while
    // 0644 fails. A file that can't be queried counts as a failure.
    return stat(path.c_str(), &info) == 0 && (info.st_mode & 0777) == 0600;
#endif
}

}  // namespace

// Of the four settings below, the debug log and the service URL must have no effect without the
// key, while the submit log is still written.
TEST_F(Environment, WithoutTheKeyOnlyTheOpenSettingsAct) {
    const std::string debug = folder_.file("debug.log");
    const std::string submit = folder_.file("submit.log");
    set("QVSDK_DEBUG_LOG", debug);
    set("QVSDK_SERVICE_URL", "http://service.example");
    set("QVSDK_SUBMITTEST_LOG", submit);
    set("QVSDK_ASYNC_LOGGING", "no");
    ASSERT_EQ(qvsdk_sdkmanager_initialize(nullptr), 0u);
    EXPECT_EQ(global(QVSDK_OPTION_SERVICE_URL), not_set());
    sdkmgr_client* client = nullptr;
    // The provider is registered after initialize and before the client is created, since creation
    // picks the provider.
    fake_provider<1>::register_it();
    ASSERT_EQ(qvsdk_sdkmanager_client_create("submitted-id", "0a", "1.0", &client), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_client_release(client), 0u);
    // Both files are looked at only after shutdown, when nothing more is written to them.
    ASSERT_EQ(qvsdk_sdkmanager_shutdown(), 0u);

    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(debug)));
    const std::string text = read_file(submit);
    EXPECT_NE(text.find("** QVSDK Submit Testing Log Enabled"), std::string::npos) << text;
    EXPECT_NE(text.find("** system info: CPU Type: "), std::string::npos);
    EXPECT_NE(text.find("** client ID=submitted-id client_handle="), std::string::npos);
    // The submit log gets its own lines only, not the general messages that go to the debug log.
    EXPECT_EQ(text.find("SDKMgr Initialize"), std::string::npos);
    EXPECT_TRUE(owner_only(submit));
}

TEST_F(Environment, TheKeyInAnyCaseUnlocksTheRest) {
    const std::string debug = folder_.file("debug.log");
    const std::string validation = folder_.file("validation.log");
    set("QVSDK_ENVIRONMENT_KEY", kTestKey);
    set("QVSDK_DEBUG_LOG", debug);
    set("QVSDK_VALIDATION_LOG", "+" + validation);
    set("QVSDK_SERVICE_URL", "http://service.example/q");
    set("QVSDK_CDS_HOST", "cds.example");
    set("QVSDK_DO_NOT_COMPRESS_REQUESTS", "1");
    set("QVSDK_DO_NOT_ENCRYPT_REQUESTS", "yes");
    set("QVSDK_DEBUG_LOOKUP_DIRECTORY", qvsl_test::utf8(folder_.path()));
    ASSERT_EQ(qvsdk_sdkmanager_initialize(nullptr), 0u);
    // The settings arrive as global options, so they are read through a null client, and this has
    // to happen before shutdown.
    EXPECT_EQ(global(QVSDK_OPTION_SERVICE_URL), "http://service.example/q");
    EXPECT_EQ(global(QVSDK_OPTION_CDS_HOST), "cds.example");
    EXPECT_EQ(global("qvsdk_skip_compression"), "1");  // kept as given
    EXPECT_EQ(global("qvsdk_skip_encryption"), "yes");
    EXPECT_EQ(global("qvsdk_debug_lookup_dir"), qvsl_test::utf8(folder_.path()));
    ASSERT_EQ(qvsdk_sdkmanager_shutdown(), 0u);

    const std::string debug_text = read_file(debug);
    EXPECT_NE(debug_text.find("** QVSDK Debug Log Enabled"), std::string::npos) << debug_text;
    EXPECT_NE(debug_text.find("SDKMgr Initialize: Version 1.9.3.494  Built 2011-06-28 22:09 UTC"), std::string::npos);
    EXPECT_NE(debug_text.find("SDKMgr Shutdown"), std::string::npos);
    // The variable had a "+" in front of this path. The file is found without it, so the sign is
    // not part of the name.
    const std::string validation_text = read_file(validation);
    EXPECT_NE(validation_text.find("** QVSDK Validation Log Enabled"), std::string::npos) << validation_text;
    EXPECT_NE(validation_text.find("Global Option Set: qvsdk_service_url='http://service.example/q'"),
              std::string::npos);
    EXPECT_TRUE(owner_only(debug));
    EXPECT_TRUE(owner_only(validation));
}

TEST_F(Environment, AWrongKeyIsMaskedAndUnlocksNothing) {
    const std::string debug = folder_.file("debug.log");
    set("QVSDK_DEBUG_LOG", debug);
    // The first initialize runs without a key, only so that the callback can be attached. The
    // wrong key is set afterwards and read by the second initialize, whose warning the callback
    // then catches.
    ASSERT_EQ(qvsdk_sdkmanager_initialize(nullptr), 0u);
    std::vector<std::string> lines;
    ASSERT_EQ(qvsdk_sdkmanager_logging_enable_callback(collect, &lines, QVSDK_LOG_PACKAGE_SDKMGR, 0xF), 0u);
    set("QVSDK_ENVIRONMENT_KEY", "not-the-key-but-a-secret");
    ASSERT_EQ(qvsdk_sdkmanager_initialize(nullptr), 0u);  // read again on every initialize
    // Detached before the shutdowns, since the callback writes into a local vector.
    ASSERT_EQ(qvsdk_sdkmanager_logging_enable_callback(nullptr, nullptr, 0, 0), 0u);
    // Two shutdowns, one for each initialize above.
    EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
    bool warned = false;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("not-the-key"), std::string::npos) << line;
        // The mask is eight asterisks for a key of 24 characters, so it doesn't give away the
        // length. The check above it makes sure that no other line carries the key's text.
        warned = warned || line == "Invalid environment key provided: ********";
    }
    EXPECT_TRUE(warned);
    // The debug log variable was set during both calls, so a wrong key has to act like no key.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(debug)));
}

// A lookup folder that doesn't exist is no reason for initialize to fail: the option stays unset
// and the cause goes to the debug log. The key is given in lower case here, which unlocks just as
// the mixed-case spelling does.
TEST_F(Environment, AMissingDebugFolderSetsNothing) {
    const std::string debug = folder_.file("debug.log");
    const std::string missing = folder_.file("no-such-folder");
    set("QVSDK_ENVIRONMENT_KEY", "qvsdk-frame-test-key");
    set("QVSDK_DEBUG_LOG", debug);
    set("QVSDK_DEBUG_LOOKUP_DIRECTORY", missing);
    ASSERT_EQ(qvsdk_sdkmanager_initialize(nullptr), 0u);
    EXPECT_EQ(global("qvsdk_debug_lookup_dir"), not_set());
    ASSERT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
    EXPECT_NE(read_file(debug).find("Setting debug lookup dir failed because the directory does not exist: " + missing),
              std::string::npos);
}
