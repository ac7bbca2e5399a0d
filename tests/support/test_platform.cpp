/*
 * Checks the platform layer: replaceable system calls, random bytes, clocks, local time, processor
 * name and time formatting. The first test swaps the flush call for a function that counts and
 * passes on to the call it replaced, then restores the shared table so that later flushes reach
 * the system directly. The clock and calendar tests compare with the C library, and since time
 * moves on between two readings, they use bounds or try again when a second has passed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "os_support.h"
#include "platform/qvsl_platform.h"

namespace {

// Counts the calls made through it and passes them to the call it replaced.
#ifdef _WIN32
constexpr char kFlushRow[] = "FlushFileBuffers";
using flush_fn = BOOL(WINAPI*)(HANDLE);
// Filled from what syscall_replace returns. counting_flush calls through it, so it must be set
// before a file is flushed with the counting row in place.
flush_fn g_flush = nullptr;
int g_flushes = 0;
// WINAPI has to match the replaced call, because the platform code calls through a pointer of that
// convention.
BOOL WINAPI counting_flush(HANDLE file) {
    ++g_flushes;
    return g_flush(file);
}
#else
// The row's name differs by system; with the shared names g_flush and counting_flush, the test
// body below is the same on both.
constexpr char kFlushRow[] = "fsync";
using flush_fn = int (*)(int);
flush_fn g_flush = nullptr;
int g_flushes = 0;
int counting_flush(int fd) {
    ++g_flushes;
    return g_flush(fd);
}
#endif

}  // namespace

TEST(Platform, SystemCallRowsAreReplacedByNameAndRestored) {
    namespace pf = qvsl::platform;
    const pf::syscall_ptr real = pf::syscall_get(kFlushRow);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(pf::syscall_get("no such call"), nullptr);
    EXPECT_EQ(pf::syscall_get(nullptr), nullptr);
    // For an unknown row the result is null; for a known one it is the function that was
    // displaced, as checked further down.
    EXPECT_EQ(pf::syscall_set("no such call", real), nullptr);

    // The process id keeps test runs going on at the same time from using the same file.
    const std::string name = (std::filesystem::temp_directory_path() /
                              ("qvsl_syscalls_" + std::to_string(qvsl_test::process_id())))
                                 .string();
    pf::file_open_mode mode{};
    mode.write = true;
    mode.creation = pf::file_creation::create_always;
    pf::file_handle file{};
    ASSERT_EQ(pf::file_open(name.c_str(), mode, &file), pf::file_error::none);

    g_flush = pf::syscall_replace(kFlushRow, &counting_flush);
    // The displaced function is the one read at the start, so the counting call ends in the real
    // flush.
    EXPECT_EQ(reinterpret_cast<pf::syscall_ptr>(g_flush), real);
    EXPECT_EQ(pf::syscall_get(kFlushRow), reinterpret_cast<pf::syscall_ptr>(&counting_flush));
    EXPECT_EQ(pf::file_flush(file), pf::file_error::none);
    EXPECT_EQ(g_flushes, 1);

    // A null replacement is the real call again, as after resetting every row.
    const auto counting = reinterpret_cast<pf::syscall_ptr>(&counting_flush);
    EXPECT_EQ(pf::syscall_set(kFlushRow, nullptr), counting);
    EXPECT_NE(pf::syscall_get(kFlushRow), counting);
    EXPECT_EQ(pf::file_flush(file), pf::file_error::none);
    (void)pf::syscall_replace(kFlushRow, &counting_flush);
    // The replacement just before this drops its result, so g_flush keeps the pointer from the
    // first swap.
    pf::syscall_reset_all();
    EXPECT_NE(pf::syscall_get(kFlushRow), counting);
    EXPECT_EQ(pf::file_flush(file), pf::file_error::none);
    // Three flushes were made, but only the first went through the counting row.
    EXPECT_EQ(g_flushes, 1);

    EXPECT_EQ(pf::file_close(file), pf::file_error::none);
    EXPECT_EQ(pf::file_delete(name.c_str()), pf::file_error::none);
}

TEST(Platform, RandomBytesFillLargeAndSmallBuffers) {
    // Sizes around getrandom's per-call limit prove the loop completes them.
    for (size_t size : {size_t{1}, size_t{16}, size_t{33} << 20}) {
        std::vector<unsigned char> a(size, 0), b(size, 0);
        ASSERT_TRUE(qvsl::platform::random_bytes(a.data(), a.size()));
        ASSERT_TRUE(qvsl::platform::random_bytes(b.data(), b.size()));
        // Two single random bytes are equal once in 256 tries, so the comparison starts at 16
        // bytes.
        if (size >= 16) {
            EXPECT_NE(a, b);
        }
        if (size > 1000) {
            // 4096 random bytes hit nearly all of the 256 values, while an unwritten tail would
            // show just one.
            std::set<unsigned char> seen(a.end() - 4096, a.end());
            EXPECT_GT(seen.size(), 200u);  // the tail was written, not left zero
        }
    }
    EXPECT_TRUE(qvsl::platform::random_bytes(nullptr, 0));
}

TEST(Platform, ClocksRunForwardAndTheWallClockIsOnTheFileTimeScale) {
    namespace pf = qvsl::platform;
    EXPECT_GT(pf::performance_frequency(), 0u);
    uint64_t last = pf::performance_counter();
    for (int i = 0; i < 1000; ++i) {
        const uint64_t now = pf::performance_counter();
        // Equal readings are allowed, since the counter may not advance between two quick calls.
        ASSERT_GE(now, last);
        last = now;
    }
    // 100-ns intervals since 1601: the Unix epoch sits 116444736000000000 in.
    const uint64_t before = static_cast<uint64_t>(std::time(nullptr));
    const uint64_t file_time = pf::system_time_100ns();
    const uint64_t after = static_cast<uint64_t>(std::time(nullptr));
    // 10000000 intervals make a second, so 116444736010000000 gives 1. Dividing drops the
    // fraction, as std::time does, so the value must lie between the two readings.
    const uint64_t seconds = (file_time - 116444736000000000u) / 10000000u;
    EXPECT_GE(seconds, before);
    EXPECT_LE(seconds, after);
}

TEST(Platform, LocalTimeNowMatchesTheCLibrary) {
    qvsl::platform::calendar_time now{};
    ASSERT_TRUE(qvsl::platform::local_time_now(&now));
    const std::time_t t = std::time(nullptr);
    const std::tm local = qvsl_test::local_time(t);
    EXPECT_EQ(now.year, local.tm_year + 1900);
    // The month counts from 0 as in tm_mon, while the year is the full number. Day and time are
    // only checked for range.
    EXPECT_EQ(now.month, local.tm_mon);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_LT(now.hour, 24);
    EXPECT_LT(now.minute, 60);
}

TEST(Platform, ProcessorNameIsCutToTheBuffer) {
    char full[1024];
    if (!qvsl::platform::processor_name(full, sizeof full)) GTEST_SKIP() << "no processor name on this system";
    EXPECT_NE(full[0], '\0');
    EXPECT_EQ(std::strchr(full, '\n'), nullptr);
    char small[5];
    ASSERT_TRUE(qvsl::platform::processor_name(small, sizeof small));
    // Five bytes hold four characters and the terminator; a shorter name would come back whole,
    // and substr allows for that.
    EXPECT_EQ(std::string(small), std::string(full).substr(0, 4));
    // With size 0 there is no room even for the terminator, so the call must report failure.
    EXPECT_FALSE(qvsl::platform::processor_name(small, 0));
}

// The C99 conversions and the C locale's names and composite forms, on every
// platform, whatever its C library gives.
TEST(Platform, FormatLocalTimeGivesTheCLocalesConversions) {
    // Indexed by tm_wday and tm_mon, so Sunday and January have to come first.
    static constexpr const char* kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    static constexpr const char* kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                              "July",    "August",   "September", "October", "November", "December"};
    // The bars keep the fields apart, so a mismatch shows which conversion is wrong. %#d is
    // expected to give the same two digits as %d.
    const char* format = "%F|%T|%D|%R|%e|%C|%u|%h|%a|%A|%b|%B|%p|%r|%c|%x|%X|%%|%n|%t|%y%m%d%H%M%S|%#d";
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::time_t before = std::time(nullptr);
        char ours[256];
        size_t length = 0;
        ASSERT_TRUE(qvsl::platform::format_local_time(format, ours, sizeof ours, &length));
        // If the clock has moved past `before`, the text may belong to either second, so the
        // attempt is dropped and made again.
        if (std::time(nullptr) != before) continue;  // a second turned over in between
        const std::tm t = qvsl_test::local_time(before);
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
        const char* ampm = t.tm_hour < 12 ? "AM" : "PM";
        const std::string day = kDays[t.tm_wday], month = kMonths[t.tm_mon];
        char expected[256];
        // The arguments follow the order of the fields in `format`. %u counts Sunday as 7 where
        // tm_wday has 0, %C is the year divided by 100, and %e pads the day with a space where %d
        // uses a zero.
        std::snprintf(expected, sizeof expected,
                      "%04d-%02d-%02d|%02d:%02d:%02d|%02d/%02d/%02d|%02d:%02d|%2d|%02d|%d|%s|%s|%s|%s|%s|%s|"
                      "%02d:%02d:%02d %s|%s %s %2d %02d:%02d:%02d %d|%02d/%02d/%02d|%02d:%02d:%02d|%%|\n|\t|"
                      "%02d%02d%02d%02d%02d%02d|%02d",
                      t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_mon + 1,
                      t.tm_mday, t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_mday, (t.tm_year + 1900) / 100,
                      t.tm_wday == 0 ? 7 : t.tm_wday, month.substr(0, 3).c_str(), day.substr(0, 3).c_str(),
                      day.c_str(), month.substr(0, 3).c_str(), month.c_str(), ampm, hour12, t.tm_min, t.tm_sec, ampm,
                      day.substr(0, 3).c_str(), month.substr(0, 3).c_str(), t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                      t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_year % 100, t.tm_hour, t.tm_min, t.tm_sec,
                      t.tm_year % 100, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_mday);
        EXPECT_STREQ(ours, expected);
        EXPECT_EQ(length, std::strlen(expected));
        break;
    }

    // A text that does not fit, and an empty one, give a length of 0.
    char small[4];
    // 99 shows that the call really writes the length. "%Y-%m" needs seven characters and a
    // terminator, but `small` holds four bytes. The call still returns true, so a caller has to
    // look at the length, and 0 does not tell a text that is too long from an empty one.
    size_t length = 99;
    ASSERT_TRUE(qvsl::platform::format_local_time("%Y-%m", small, sizeof small, &length));
    EXPECT_EQ(length, 0u);
    length = 99;
    ASSERT_TRUE(qvsl::platform::format_local_time("", small, sizeof small, &length));
    EXPECT_EQ(length, 0u);
}
