/*
 * Checks the filter between QVSL_REPORT and the error hook: a code goes to the hook if it is an
 * error and its package has the error bit set in the flag table, and otherwise comes straight back
 * to the caller. The hook counts its calls and keeps the source and the formatted detail in
 * globals, which the tests read after each report.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "qvsl_report.h"

namespace {

// The tests hand QVSL_REPORT no source name, yet the hook is expected to receive this text.
constexpr char kModule[] = "test_report";

int g_calls = 0;
std::string g_detail;
std::string g_source;

qvsl_error_code hook(uint32_t, const char* source, qvsl_error_code code, const char* detail, ...) {
    ++g_calls;
    g_source = source;
    g_detail.clear();
    // A report without a message arrives with a null detail, which must not reach vsnprintf.
    // Details longer than 127 characters are cut.
    if (detail != nullptr) {
        char text[128];
        va_list args;
        va_start(args, detail);
        std::vsnprintf(text, sizeof text, detail, args);
        va_end(args);
        g_detail = text;
    }
    return code;
}

// Answers a code other than the one reported, so a test can see whose answer QVSL_REPORT returns.
qvsl_error_code other_code_hook(uint32_t, const char*, qvsl_error_code, const char*, ...) { return 0x90080002u; }

class Report : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls = 0;
        qvsl_error_hook = hook;
    }
    void TearDown() override {
        qvsl_error_hook = nullptr;
        // Tests set the bits of different packages, so the whole table is cleared and no setting
        // carries over.
        for (uint32_t& word : qvsl_log_package_flags) word = 0;
    }
};

}  // namespace

TEST_F(Report, OnlyErrorsOfPackagesWithTheErrorBitReachTheHook) {
    constexpr qvsl_error_code kFileError = QVSL_MAKE_ERROR(3, 0x41);
    EXPECT_EQ(QVSL_REPORT(kFileError), kFileError);
    EXPECT_EQ(g_calls, 0);

    qvsl_log_package_flags[3] = QVSL_LOG_LEVEL_WARNING;  // another level is not enough
    EXPECT_EQ(QVSL_REPORT(kFileError), kFileError);
    EXPECT_EQ(g_calls, 0);

    qvsl_log_package_flags[3] = QVSL_LOG_LEVEL_ERROR;
    EXPECT_EQ(QVSL_REPORT(kFileError), kFileError);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_source, "test_report");

    EXPECT_EQ(QVSL_REPORT(QVSL_MAKE_WARNING(3, 3)), QVSL_MAKE_WARNING(3, 3));  // warnings never
    EXPECT_EQ(QVSL_REPORT(QVSL_MAKE_ERROR(4, 1)), QVSL_MAKE_ERROR(4, 1));      // other package
    // Still the one call from before: neither the warning nor the error of package 4 was passed
    // on.
    EXPECT_EQ(g_calls, 1);
}

TEST_F(Report, AnswersWhatTheHookAnswersAndPassesTheDetail) {
    qvsl_log_package_flags[8] = QVSL_LOG_LEVEL_ERROR;
    qvsl_error_hook = other_code_hook;
    EXPECT_EQ(QVSL_REPORT(QVSL_MAKE_ERROR(8, 1)), 0x90080002u);
    qvsl_error_hook = hook;
    EXPECT_EQ(QVSL_REPORT(QVSL_MAKE_ERROR(8, 1), "item %s at %d", "x", 7), QVSL_MAKE_ERROR(8, 1));
    EXPECT_EQ(g_detail, "item x at 7");
}

TEST_F(Report, PackageNumbersPastTheTableAreNeverRead) {
    // Package 255 has no word: the table ends at 254.
    qvsl_log_package_flags[254] = QVSL_LOG_LEVEL_ERROR;
    // The code comes back unchanged and the hook is not called, although the neighbouring last
    // entry has its error bit set.
    EXPECT_EQ(QVSL_REPORT(QVSL_MAKE_ERROR(255, 1)), QVSL_MAKE_ERROR(255, 1));
    EXPECT_EQ(g_calls, 0);
    EXPECT_EQ(QVSL_REPORT(QVSL_MAKE_ERROR(254, 1)), QVSL_MAKE_ERROR(254, 1));
    EXPECT_EQ(g_calls, 1);
}
