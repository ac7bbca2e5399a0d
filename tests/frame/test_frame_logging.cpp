// The logging exports: files by path, the callback, the hooks and what they
// keep out of log lines.
#include <chrono>
#include <cstdio>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "frame_fixture.h"
#include "qvsl_logger.h"
#include "watchdog.h"

using namespace frame_test;

namespace {

constexpr uint32_t kLevels = QVSDK_LOG_LEVEL_ERROR | QVSDK_LOG_LEVEL_WARNING | QVSDK_LOG_LEVEL_INFO |
                             QVSDK_LOG_LEVEL_DEBUG | QVSDK_LOG_LEVEL_INTERNAL;
constexpr uint32_t kAppPackage = 230;
constexpr qvsl_error_code kLoggerInvalidArg = 0x90080001u;  // the logging package's own code

struct callback_lines {
    std::vector<std::string> lines;
    std::vector<uint32_t> levels;
};

void collect(void* data, uint32_t, uint32_t level, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto* seen = static_cast<callback_lines*>(data);
    seen->lines.push_back(text);
    seen->levels.push_back(level);
}

class Logging : public Frame {
protected:
    void SetUp() override {
        _sdkmgr_logging_set_async(0);  // lines are in the file when the call returns
        Frame::SetUp();
        ASSERT_EQ(qvsdk_sdkmanager_logging_register_package(kAppPackage, "TestApp"), 0u);
    }
    void TearDown() override {
        ASSERT_EQ(qvsdk_sdkmanager_logging_enable_callback(nullptr, nullptr, 0, 0), 0u);
        Frame::TearDown();
        _sdkmgr_logging_set_async(1);
    }
    temp_folder folder_;
};

}  // namespace

TEST_F(Logging, OneFileForTwoPackagesUntilBothAreDisabled) {
    const std::string path = folder_.file("two.log");
    ASSERT_EQ(qvsdk_sdkmanager_logging_enable(path.c_str(), kAppPackage, kLevels, 0, 0, 0), 0u);
    ASSERT_EQ(qvsdk_sdkmanager_logging_enable(path.c_str(), kAppPackage + 1, kLevels, 0, 0, 0), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_logging_write(7, "app", kAppPackage, QVSDK_LOG_LEVEL_INFO, "first %d", 1), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_logging_disable(path.c_str(), kAppPackage), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_logging_write(7, "app", kAppPackage, QVSDK_LOG_LEVEL_INFO, "%s", "dropped"), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_logging_write(7, "app", kAppPackage + 1, QVSDK_LOG_LEVEL_INFO, "%s", "second"), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_logging_disable(path.c_str(), kAppPackage + 1), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_logging_disable(path.c_str(), kAppPackage + 1), kNotFound);  // closed
    EXPECT_EQ(qvsdk_sdkmanager_logging_write(7, "app", kAppPackage + 1, QVSDK_LOG_LEVEL_INFO, "%s", "after"), 0u);

    const std::string text = read_file(path);
    EXPECT_NE(text.find("* QVSDK 1.9.3"), std::string::npos) << text;
    EXPECT_NE(text.find("first 1"), std::string::npos);
    EXPECT_NE(text.find("second"), std::string::npos);
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    EXPECT_EQ(text.find("after"), std::string::npos);
    EXPECT_EQ(text.find("* QVSDK 1.9.3", text.find("* QVSDK 1.9.3") + 1), std::string::npos);  // opened once
#ifndef _WIN32
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif
}

TEST_F(Logging, PathsAreComparedExactly) {
    const std::string lower = folder_.file("case.log");
    const std::string upper = folder_.file("CASE.log");
    ASSERT_EQ(qvsdk_sdkmanager_logging_enable(lower.c_str(), kAppPackage, kLevels, 0, 0, 0), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_logging_disable(upper.c_str(), kAppPackage), kNotFound);
    EXPECT_EQ(qvsdk_sdkmanager_logging_disable(lower.c_str(), kAppPackage), 0u);
}

TEST_F(Logging, TimingHeaderLines) {
    const std::string path = folder_.file("timing.log");
    ASSERT_EQ(qvsdk_sdkmanager_logging_enable(path.c_str(), QVSDK_LOG_PACKAGE_SDK, QVSDK_LOG_LEVEL_TIMING, 0, 0, 0), 0u);
    ASSERT_EQ(qvsdk_sdkmanager_logging_disable(path.c_str(), QVSDK_LOG_PACKAGE_SDK), 0u);
    const std::string text = read_file(path);
    EXPECT_NE(text.find("SYS|CPU Type: "), std::string::npos) << text;
    EXPECT_NE(text.find("COL|microseconds|desc|count(typically bytes)|return code|notes"), std::string::npos);
}

TEST_F(Logging, PackageRegistrationRange) {
    EXPECT_EQ(qvsdk_sdkmanager_logging_register_package(223, "Low"), kInvalidArg);
    EXPECT_EQ(qvsdk_sdkmanager_logging_register_package(254, "High"), kInvalidArg);
    EXPECT_EQ(qvsdk_sdkmanager_logging_register_package(253, "Edge"), kInvalidArg);  // refused by the names table
    for (uint32_t id : {224u, 240u, 252u}) EXPECT_EQ(qvsdk_sdkmanager_logging_register_package(id, "Mine"), 0u) << id;
    // The handle's own registration takes the id as 8 bits.
    EXPECT_EQ(handle_->register_log_package(0x100 + 60, "Sibling"), 0u);
    EXPECT_STREQ(qvsl_log_package_name(60), "Sibling      ");
}

TEST_F(Logging, ARefusedLineStillReachesTheCallback) {
    const std::string path = folder_.file("refused.log");
    callback_lines seen;
    ASSERT_EQ(qvsdk_sdkmanager_logging_enable(path.c_str(), kAppPackage, kLevels, 0, 0, 0), 0u);
    ASSERT_EQ(qvsdk_sdkmanager_logging_enable_callback(collect, &seen, kAppPackage, kLevels), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_logging_write(1, "app", kAppPackage, QVSDK_LOG_LEVEL_INFO | QVSDK_LOG_LEVEL_DEBUG,
                                             "two levels %d", 2),
              kLoggerInvalidArg);
    EXPECT_EQ(qvsdk_sdkmanager_logging_write(1, "app", kAppPackage, QVSDK_LOG_LEVEL_WARNING, "one %s", "level"), 0u);
    ASSERT_EQ(seen.lines.size(), 2u);
    EXPECT_EQ(seen.lines[0], "two levels 2");
    EXPECT_EQ(seen.lines[1], "one level");
    EXPECT_EQ(seen.levels[1], QVSDK_LOG_LEVEL_WARNING);
    EXPECT_EQ(read_file(path).find("two levels"), std::string::npos);
}

namespace {
struct self_replacing {
    callback_lines* next;
    int calls = 0;
};

void replace_me(void* data, uint32_t, uint32_t, const char*, va_list) {
    auto* me = static_cast<self_replacing*>(data);
    ++me->calls;
    // Replacing waits for the calls in flight, but not for this one.
    EXPECT_EQ(qvsdk_sdkmanager_logging_enable_callback(collect, me->next, kAppPackage, kLevels), 0u);
}
}  // namespace

TEST_F(Logging, ACallbackMayReplaceItselfFromItsOwnCall) {
    qvsl_test::watchdog guard(std::chrono::seconds(60), "a callback replacing itself");
    callback_lines seen;
    self_replacing me{&seen};
    ASSERT_EQ(qvsdk_sdkmanager_logging_enable_callback(replace_me, &me, kAppPackage, kLevels), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_logging_write(1, "app", kAppPackage, QVSDK_LOG_LEVEL_INFO, "first"), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_logging_write(1, "app", kAppPackage, QVSDK_LOG_LEVEL_INFO, "second"), 0u);
    EXPECT_EQ(me.calls, 1);
    EXPECT_EQ(seen.lines, std::vector<std::string>{"second"});
}

TEST_F(Logging, ErrorHookAnswersItsCode) {
    const std::string path = folder_.file("errors.log");
    ASSERT_EQ(qvsdk_sdkmanager_logging_enable(path.c_str(), QVSDK_LOG_PACKAGE_SDKMGR, QVSDK_LOG_LEVEL_ERROR,
                                              QVSDK_LOG_OPTION_SOURCE, 0, 0),
              0u);
    ASSERT_EQ(qvsl_error_hook, &_sdkmgr_log_error_hook);
    EXPECT_EQ(qvsl_error_hook(12, "somewhere", 0x90800321u, "detail %d", 5), 0x90800321u);
    EXPECT_EQ(qvsl_error_hook(12, "somewhere", 0, nullptr), 0u);
    // An export's error names the export.
    EXPECT_EQ(qvsdk_sdkmanager_client_option_set(nullptr, "qvsdk_crypt_type", "x"), kInvalidArg);
    const std::string text = read_file(path);
    EXPECT_NE(text.find("detail 5"), std::string::npos) << text;
    EXPECT_NE(text.find("qvsdk_sdkmanager_client_option_set"), std::string::npos) << text;
}

TEST_F(Logging, SecretsNeverReachALine) {
    const std::string path = folder_.file("secrets.log");
    ASSERT_EQ(qvsdk_sdkmanager_logging_enable(path.c_str(), QVSDK_LOG_PACKAGE_ALL, 0xF | QVSDK_LOG_LEVEL_INTERNAL, 0,
                                              0, 0),
              0u);
    sdkmgr_client* client = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_client_create("the-id", "c0ffee99", "1.0", &client), 0u);
    struct option {
        const char* key;
        const char* value;
        const char* shown;  // NULL: the line must not show the value
    };
    const option options[] = {
        {QVSDK_OPTION_PROXY_PASSWORD, "hunter2-proxy", "'********'"},
        {QVSDK_OPTION_PROXY_HOST, "http://bob:pw-in-url@proxy.example:3128", "'http://********@proxy.example:3128'"},
        {QVSDK_OPTION_SERVICE_URL, "alice:svc-pass@service.example/q?x=a@b", "'********@service.example/q?x=a@b'"},
        {QVSDK_OPTION_CDS_HOST, "cds.example", "'cds.example'"},
        {QVSDK_OPTION_PROXY_USERNAME, "bob", "'bob'"},
    };
    for (const option& o : options) {
        ASSERT_EQ(qvsdk_sdkmanager_client_option_set(client, o.key, o.value), 0u) << o.key;
        ASSERT_EQ(qvsdk_sdkmanager_client_option_set(nullptr, o.key, o.value), 0u) << o.key;
    }
    sdkmgr_user* user = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_user_register_new(client, 0, &user), 0u);
    const char* serialized = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_user_serialize(user, &serialized), 0u);
    const std::string text = read_file(path);
    for (const char* secret : {"hunter2-proxy", "pw-in-url", "svc-pass", "c0ffee99", "0123abcd", serialized})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << "\n" << text;
    for (const option& o : options) EXPECT_NE(text.find(o.shown), std::string::npos) << o.shown;
    EXPECT_NE(text.find("Client Create: successful (ID=the-id)"), std::string::npos);
    EXPECT_NE(text.find("User Serialize: successful (********)"), std::string::npos);
    EXPECT_EQ(qvsdk_sdkmanager_string_free(serialized), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_user_release(user), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_client_release(client), 0u);
}
