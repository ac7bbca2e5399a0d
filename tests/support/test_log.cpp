/*
 * Checks the process-wide side of logging: the filter words, the two hooks, the package names and
 * the error texts. The fixture takes one reference on the package before a test and gives it back
 * after it, and both calls must succeed. One test runs without the fixture and needs the reference
 * count at zero, so a test that kept a reference would break it.
 */
#include <gtest/gtest.h>

#include <string>

#include "qvsl_log.h"
#include "qvsl_memory.h"

namespace {

class Log : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qvsl_log_initialize(), 0u); }
    void TearDown() override { EXPECT_EQ(qvsl_log_shutdown(), 0u); }
};

qvsl_error_code dummy_error_hook(uint32_t, const char*, qvsl_error_code code, const char*, ...) { return code; }
void dummy_log_hook(uint32_t, const char*, uint32_t, uint32_t, const char*, ...) {}

}  // namespace

TEST(LogUninitialized, OperationsAnswerNotInitializedOrNull) {
    EXPECT_EQ(qvsl_log_flags_set(nullptr, nullptr, 1, 1), 0x90080007u);
    EXPECT_EQ(qvsl_log_package_register(200, "Mine"), 0x90080007u);
    EXPECT_EQ(qvsl_log_package_name(1), nullptr);
    EXPECT_EQ(qvsl_log_error_text(1), nullptr);
    EXPECT_EQ(qvsl_log_shutdown(), QVSL_NOT_INITIALIZED);
}

TEST_F(Log, FlagGroupsOrIntoTheirRanges) {
    struct Case {
        uint32_t group;
        uint32_t first, last;  // the range set; first > last: nothing
        uint32_t second_first, second_last;
    };
    // Group 126 must reach packages 0 to 32 and group 255 both 0 to 32 and 128 to 190, while 40 is
    // a single package. A pair such as 1, 0 holds no number, so group 300 must leave every word at
    // 0.
    const Case cases[] = {
        {126, 0, 32, 1, 0}, {254, 128, 190, 1, 0}, {255, 0, 32, 128, 190}, {300, 1, 0, 1, 0}, {40, 40, 40, 1, 0},
    };
    for (const Case& c : cases) {
        // Without this the bits set for group 126 would still stand when group 254 is checked.
        for (uint32_t& w : qvsl_log_package_flags) w = 0;
        EXPECT_EQ(qvsl_log_flags_set(nullptr, nullptr, c.group, QVSL_LOG_LEVEL_ERROR), 0u);
        for (uint32_t p = 0; p < QVSL_LOG_PACKAGE_COUNT; ++p) {
            const bool in = (p >= c.first && p <= c.last) || (p >= c.second_first && p <= c.second_last);
            EXPECT_EQ(qvsl_log_package_flags[p], in ? QVSL_LOG_LEVEL_ERROR : 0u) << "group " << c.group << " package " << p;
        }
    }
    // Words only gain bits.
    EXPECT_EQ(qvsl_log_flags_set(nullptr, nullptr, 40, QVSL_LOG_LEVEL_INFO), 0u);
    EXPECT_EQ(qvsl_log_package_flags[40], QVSL_LOG_LEVEL_ERROR | QVSL_LOG_LEVEL_INFO);
}

TEST_F(Log, HooksAreInstalledWhenGivenAndClearedAtShutdown) {
    // Group 300 with no flag bits leaves the filter words alone, so only the hooks can change.
    EXPECT_EQ(qvsl_log_flags_set(dummy_log_hook, nullptr, 300, 0), 0u);
    EXPECT_EQ(qvsl_log_hook, &dummy_log_hook);
    EXPECT_EQ(qvsl_error_hook, nullptr);
    EXPECT_EQ(qvsl_log_flags_set(nullptr, dummy_error_hook, 300, 0), 0u);
    EXPECT_EQ(qvsl_log_hook, &dummy_log_hook);  // a null hook leaves the installed one
    EXPECT_EQ(qvsl_error_hook, &dummy_error_hook);
    // A second reference: the shutdown below gives it back while the fixture still holds the
    // first.
    ASSERT_EQ(qvsl_log_initialize(), 0u);
    EXPECT_EQ(qvsl_log_shutdown(), 0u);
    EXPECT_NE(qvsl_log_hook, nullptr);  // not the last reference yet
}

TEST_F(Log, PackageNames) {
    // Names come padded with blanks to 13 characters: Threads has 7 and gets 6 more.
    EXPECT_EQ(std::string(qvsl_log_package_name(2)), "Threads      ");
    EXPECT_EQ(std::string(qvsl_log_package_name(32)), "DB Engine    ");
    EXPECT_EQ(std::string(qvsl_log_package_name(11)), "TextCorr     ");
    for (uint32_t unnamed : {0u, 19u, 29u, 31u, 33u, 200u, 254u, 255u, 1000u})
        EXPECT_STREQ(qvsl_log_package_name(unnamed), "Unknown") << unnamed;

    // The refused numbers lie around the ranges open to registration; 33, 124, 128 and 252,
    // accepted below, are the edges.
    for (uint32_t refused : {0u, 5u, 32u, 125u, 126u, 127u, 253u, 254u, 255u})
        EXPECT_EQ(qvsl_log_package_register(refused, "Name"), 0x90080001u) << refused;
    EXPECT_EQ(qvsl_log_package_register(100, ""), 0x90080001u);
    EXPECT_EQ(qvsl_log_package_register(100, nullptr), 0x90080001u);
    // The literal is split because b, a and d are hex digits that the escape would otherwise take
    // in.
    EXPECT_EQ(qvsl_log_package_register(100, "\xFF" "bad"), 0x90080001u);

    EXPECT_EQ(qvsl_log_package_register(200, "TwentyCharacterName!"), 0u);
    EXPECT_EQ(std::string(qvsl_log_package_name(200)), "TwentyCharact");
    EXPECT_EQ(qvsl_log_package_register(200, "Mine"), 0u);  // replaces the earlier name
    EXPECT_EQ(std::string(qvsl_log_package_name(200)), "Mine         ");
    EXPECT_EQ(qvsl_log_package_register(33, "Edge"), 0u);
    EXPECT_EQ(qvsl_log_package_register(124, "Edge"), 0u);
    EXPECT_EQ(qvsl_log_package_register(128, "SDKMgr"), 0u);
    EXPECT_EQ(qvsl_log_package_register(252, "Edge"), 0u);
    EXPECT_EQ(std::string(qvsl_log_package_name(128)), "SDKMgr       ");
}

TEST_F(Log, RegisterOutOfMemoryLosesTheEarlierName) {
    ASSERT_EQ(qvsl_log_package_register(150, "Before"), 0u);
    // With 0 the next allocation fails, and -1 switches that off again. The failed call has
    // already given up the name Before.
    qvsl_memory_fail_after(0);
    EXPECT_EQ(qvsl_log_package_register(150, "After"), 0x90080002u);
    qvsl_memory_fail_after(-1);
    EXPECT_STREQ(qvsl_log_package_name(150), "Unknown");
}

TEST_F(Log, ANameStaysValidAfterItsNumberIsRegisteredAgain) {
    ASSERT_EQ(qvsl_log_package_register(150, "First"), 0u);
    // The pointer is held across three more registrations, so replacing a name must neither free
    // nor overwrite text handed out earlier.
    const char* first = qvsl_log_package_name(150);
    ASSERT_EQ(qvsl_log_package_register(150, "Second"), 0u);
    ASSERT_EQ(qvsl_log_package_register(150, "First"), 0u);
    const char* again = qvsl_log_package_name(150);
    ASSERT_EQ(qvsl_log_package_register(150, "Third"), 0u);
    EXPECT_STREQ(first, "First        ");
    EXPECT_STREQ(again, "First        ");
    EXPECT_STREQ(qvsl_log_package_name(150), "Third        ");
}

TEST_F(Log, ErrorTextsByCodePart) {
    struct Case {
        qvsl_error_code code;
        const char* text;
    };
    // The low 16 bits choose the text: 0x90050009 and 0x90800009 differ in package but share part
    // 9.
    const Case cases[] = {
        {0, "No error"},
        {0x90050009u, "Invalid format in file or data structure"},
        {0x90800009u, "Invalid format in file or data structure"},
        {0x10800003u, "Item not found"},
        {0x90160164u, "Maximium limit of redirects hit"},  // texts are kept exactly as they are
        {0x90160203u, "Client commpression error"},
        {0x90800400u, "An error occured in the communications subsystem."},
        {0x90000321u, "Given handle value does not refer the expected handle type"},
        {0x9020053Du, "Write locked"},
        {0x90000010u, "Unknown error code"},
        {0x90001234u, "Unknown error code"},
        {0x9000053Eu, "Unknown error code"},
        {0x90000550u, "Unknown error code"},  // 1360 and beyond have no slot
        {0x9000FFFFu, "Unknown error code"},
    };
    for (const Case& c : cases) EXPECT_STREQ(qvsl_log_error_text(c.code), c.text) << std::hex << c.code;
    // The raw lookup answers null where the other one falls back to a text.
    EXPECT_EQ(qvsl_log_error_text_raw(0x10), nullptr);
    EXPECT_STREQ(qvsl_log_error_text_raw(0x1A0), "Operation aborted");

    int filled = 0;
    // Goes over all 65536 parts, so a text lost or added shows even if no case above names it.
    for (uint32_t part = 0; part < 0x10000; ++part)
        if (qvsl_log_error_text_raw(part) != nullptr) ++filled;
    EXPECT_EQ(filled, 135);
}
