/*
 * Checks the packed date-time, its arithmetic in seconds, and the clock, formatting, processor
 * text and error reporting calls. A packed value holds year, month, day, hour and minute from the
 * high bits to the low, with month and day counted from 0. Helpers build such values through
 * qvsl_time_pack and take them apart for failure messages. The TimePacked tests run without
 * initializing the package, while the Time fixture holds one reference around each body. Tests
 * that switch the locale, make allocations fail or install the error hook change process-wide
 * state and reset it before they end.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "os_support.h"
#include "platform/qvsl_platform.h"
#include "qvsl_log.h"
#include "qvsl_memory.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"
#include "qvsl_time.h"

namespace {

constexpr qvsl_error_code kInvalidArg = 0x901C0001u;
constexpr qvsl_error_code kNotInitialized = 0x901C0007u;
constexpr qvsl_error_code kDoesNotFit = 0x901C0009u;

// February has 28 days in every year, so a walk over this table visits 365 days a year, leap years
// included.
constexpr uint32_t kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

class Time : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qvsl_time_initialize(), 0u); }
    void TearDown() override { EXPECT_EQ(qvsl_time_shutdown(), 0u); }
};

// Month and day are zero-based: packed(2024, 11, 30, 23, 59) is 31 December 2024, 23:59. The odd
// starting value makes a call that reports success without writing its output stand out. The check
// is an EXPECT because an ASSERT cannot be used in a function that returns a value.
qvsl_packed_time packed(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute) {
    qvsl_packed_time value = 0xDEADBEEF;
    EXPECT_EQ(qvsl_time_pack(year, month, day, hour, minute, &value), 0u);
    return value;
}

// The date-time in packed form, as year-month-day hh:mm with a 1-based day.
std::string text(qvsl_packed_time value) {
    char out[32];
    // Takes 0x7E8BF5FB apart as follows: the top 12 bits are 2024, the next 4 are 11, the next 5
    // are 30, then 5 bits hold 23 and the last 6 hold 59. With 1 added to month and day it reads
    // 2024-12-31 23:59.
    std::snprintf(out, sizeof out, "%04u-%02u-%02u %02u:%02u", value >> 20, ((value >> 16) & 0xF) + 1,
                  ((value >> 11) & 0x1F) + 1, (value >> 6) & 0x1F, value & 0x3F);
    return out;
}

}  // namespace

// Runs outside the fixture to see the package before its first initialization. The first check
// guards against a reference left over from another test, which would make the refusals below
// fail.
TEST(TimeLifeCycle, ReferencesItsDependenciesAndGuardsWhatNeedsState) {
    ASSERT_EQ(qvsl_time_init_count(), 0u);
    char buffer[64];
    // This call returns a plain number with no room for an error code, so 0 stands for not
    // initialized.
    EXPECT_EQ(qvsl_time_microseconds(), 0u);
    EXPECT_EQ(qvsl_time_format_now("%Y", buffer, sizeof buffer), kNotInitialized);
    EXPECT_EQ(qvsl_time_format_now(nullptr, nullptr, 0), kNotInitialized);  // checked before the arguments
    EXPECT_EQ(qvsl_time_cpu_info(), nullptr);
    // The packed date-time needs no state.
    qvsl_packed_time now = 0;
    EXPECT_EQ(qvsl_time_packed_now(&now), 0u);
    EXPECT_NE(now, 0u);

    // The counts are taken as baselines, because other holders may already have references; only
    // the differences matter below.
    const uint32_t strings = qvsl_string_init_count();
    const uint32_t memory = qvsl_memory_init_count();
    ASSERT_EQ(qvsl_time_initialize(), 0u);
    EXPECT_EQ(qvsl_string_init_count(), strings + 1);
    EXPECT_EQ(qvsl_memory_init_count(), memory + 2);  // its own reference and the string package's
    // A second initialize raises only the time package's own count. The dependencies are taken
    // once, on the first, and given back by the last matching shutdown.
    ASSERT_EQ(qvsl_time_initialize(), 0u);
    EXPECT_EQ(qvsl_string_init_count(), strings + 1);
    EXPECT_EQ(qvsl_time_shutdown(), 0u);
    EXPECT_EQ(qvsl_time_shutdown(), 0u);
    EXPECT_EQ(qvsl_string_init_count(), strings);
    EXPECT_EQ(qvsl_memory_init_count(), memory);
    EXPECT_EQ(qvsl_time_shutdown(), QVSL_NOT_INITIALIZED);
}

TEST(TimePacked, PackKeepsEachFieldInItsBitsAndRefusesWhatDoesNotFit) {
    // The fields add up as 2024 << 20 = 0x7E800000, 11 << 16 = 0xB0000, 30 << 11 = 0xF000, 23 << 6
    // = 0x5C0 and 59 = 0x3B, together 0x7E8BF5FB.
    EXPECT_EQ(packed(2024, 11, 30, 23, 59), 0x7E8BF5FBu);
    EXPECT_EQ(packed(0, 0, 0, 0, 0), 0u);
    // 4095 is the largest year that 12 bits can hold; 4096 is refused below.
    EXPECT_EQ(packed(4095, 0, 0, 0, 0), 0xFFF00000u);
    EXPECT_EQ(packed(0, 0, 0, 0, 59), 59u);
    EXPECT_EQ(packed(0, 0, 0, 23, 0), 23u << 6);

    struct Case {
        uint32_t year, month, day, hour, minute;
    };
    // Each row breaks one field and leaves the others valid, so a missing check on that field
    // cannot hide behind another. The first five are one past their limit, the last two are the
    // largest 32-bit number.
    const Case refused[] = {{4096, 0, 0, 0, 0},      {2024, 12, 0, 0, 0}, {2024, 0, 31, 0, 0},
                            {2024, 0, 0, 24, 0},     {2024, 0, 0, 0, 60}, {0xFFFFFFFFu, 0, 0, 0, 0},
                            {2024, 0xFFFFFFFFu, 0, 0, 0}};
    for (const Case& c : refused) {
        // A refused call must leave the caller's value alone, which the check for 0x1234 confirms.
        qvsl_packed_time out = 0x1234;
        EXPECT_EQ(qvsl_time_pack(c.year, c.month, c.day, c.hour, c.minute, &out), kInvalidArg)
            << c.year << " " << c.month << " " << c.day << " " << c.hour << " " << c.minute;
        EXPECT_EQ(out, 0x1234u);
    }
    EXPECT_EQ(qvsl_time_pack(2024, 0, 0, 0, 0, nullptr), kInvalidArg);
}

TEST(TimePacked, PackedValuesCompareInTimeOrder) {
    // Year sits in the highest bits and minute in the lowest, so comparing the integers compares
    // the times. The first pair is the hard one: every lower field is at its maximum in 2023 and
    // at 0 in 2024, and the year must still decide.
    const qvsl_packed_time order[] = {packed(2023, 11, 30, 23, 59), packed(2024, 0, 0, 0, 0),
                                      packed(2024, 0, 0, 0, 1),     packed(2024, 0, 0, 1, 0),
                                      packed(2024, 0, 1, 0, 0),     packed(2024, 1, 0, 0, 0)};
    for (size_t i = 1; i < std::size(order); ++i) EXPECT_LT(order[i - 1], order[i]);
}

TEST(TimePacked, DifferencesAtMonthAndYearEdges) {
    // The expected number is second minus first, so it is negative when the second time is
    // earlier.
    struct Case {
        qvsl_packed_time first, second;
        int64_t seconds;
    };
    // Because the leap day is counted before January 1, the span from the start of 2023 to the
    // start of 2024 has 366 days and the one from 2024 to 2025 has 365, the reverse of the
    // calendar. In the last row, 4095 years bring 1023 - 40 + 10 = 993 leap days, 334 days precede
    // December, and 30 more lead to its last day.
    const Case cases[] = {
        // The month table has no February 29 ...
        {packed(2024, 1, 27, 0, 0), packed(2024, 2, 0, 0, 0), 86400},
        // ... and a leap year's extra day sits before its January 1.
        {packed(2023, 11, 30, 0, 0), packed(2024, 0, 0, 0, 0), 172800},
        {packed(1999, 11, 30, 0, 0), packed(2000, 0, 0, 0, 0), 172800},  // divisible by 400: leap
        {packed(2099, 11, 30, 0, 0), packed(2100, 0, 0, 0, 0), 86400},   // by 100 only: common
        {packed(2022, 11, 30, 0, 0), packed(2023, 0, 0, 0, 0), 86400},
        {packed(2024, 2, 0, 10, 30), packed(2024, 2, 0, 10, 29), -60},
        {packed(2024, 0, 30, 23, 0), packed(2024, 1, 0, 0, 0), 3600},
        {packed(2024, 5, 14, 12, 0), packed(2024, 5, 14, 12, 0), 0},
        {packed(2023, 0, 0, 0, 0), packed(2024, 0, 0, 0, 0), 366 * 86400},
        {packed(2024, 0, 0, 0, 0), packed(2025, 0, 0, 0, 0), 365 * 86400},
        // From the start of the range to its end.
        {0, packed(4095, 11, 30, 23, 59),
         ((365LL * 4095 + 4095 / 4 - 4095 / 100 + 4095 / 400 + 334 + 30) * 1440 + 23 * 60 + 59) * 60},
    };
    for (const Case& c : cases) {
        int64_t seconds = 0;
        ASSERT_EQ(qvsl_time_packed_diff(c.first, c.second, &seconds), 0u);
        EXPECT_EQ(seconds, c.seconds) << text(c.first) << " to " << text(c.second);
        // Swapping the arguments must give the same size with the opposite sign.
        ASSERT_EQ(qvsl_time_packed_diff(c.second, c.first, &seconds), 0u);
        EXPECT_EQ(seconds, -c.seconds);
    }
    int64_t seconds = 0;
    EXPECT_EQ(qvsl_time_packed_diff(0, 0, nullptr), kInvalidArg);
    // A month field of 12-15 is no date: refused, not read past the month table.
    EXPECT_EQ(qvsl_time_packed_diff(0x7E8C0000u, 0, &seconds), kInvalidArg);
    // The bad month is tried in both positions, so each argument needs its own check: 0x7E8C0000
    // carries month 12 and 0x7E8F0000 month 15.
    EXPECT_EQ(qvsl_time_packed_diff(0, 0x7E8F0000u, &seconds), kInvalidArg);
}

TEST(TimePacked, AddingCrossesMonthsYearsAndTheEndOfTheRange) {
    struct Case {
        qvsl_packed_time start;
        uint64_t seconds;
        qvsl_packed_time result;
    };
    // A sum beyond 4095-12-31 23:59 is reported as the value 0 with a success code, so a caller
    // has to look at the result and not only at the code. Adding UINT64_MAX is the same as
    // subtracting 1 in 64-bit arithmetic; without a check for the wrap, the sum would land just
    // before the start time and look valid.
    const Case cases[] = {
        {packed(2024, 0, 30, 23, 0), 3600, packed(2024, 1, 0, 0, 0)},
        {packed(2024, 1, 27, 0, 0), 86400, packed(2024, 2, 0, 0, 0)},
        {packed(2022, 11, 30, 23, 59), 60, packed(2023, 0, 0, 0, 0)},
        {packed(2023, 11, 30, 0, 0), 172800, packed(2024, 0, 0, 0, 0)},
        // The leap day before January 1 belongs to no packed value: it reads as January 1.
        {packed(2023, 11, 30, 0, 0), 86400, packed(2024, 0, 0, 0, 0)},
        {packed(2024, 5, 14, 12, 0), 59, packed(2024, 5, 14, 12, 0)},  // seconds are not kept
        {packed(2024, 5, 14, 12, 0), 30 * 86400, packed(2024, 6, 14, 12, 0)},
        {packed(4095, 11, 30, 23, 58), 60, packed(4095, 11, 30, 23, 59)},
        {packed(4095, 11, 30, 23, 59), 60, 0},
        {packed(2024, 0, 0, 0, 0), 3000ull * 365 * 86400, 0},
        {packed(2024, 0, 0, 0, 0), UINT64_MAX, 0},  // the sum wraps: still past the range
        {packed(4095, 11, 30, 23, 59), UINT64_MAX - 100, 0},
    };
    for (const Case& c : cases) {
        // Starts away from 0 so that the rows expecting 0 prove that it was written.
        qvsl_packed_time out = 0xDEADBEEF;
        ASSERT_EQ(qvsl_time_packed_add(c.start, c.seconds, &out), 0u);
        EXPECT_EQ(out, c.result) << text(c.start) << " + " << c.seconds << " gave " << text(out);
    }
    qvsl_packed_time out = 0;
    EXPECT_EQ(qvsl_time_packed_add(0, 0, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_time_packed_add(0x7E8D0000u, 0, &out), kInvalidArg);
    EXPECT_EQ(qvsl_time_packed_from_seconds(0, nullptr), kInvalidArg);
    ASSERT_EQ(qvsl_time_packed_from_seconds(UINT64_MAX, &out), 0u);
    EXPECT_EQ(out, 0u);
}

// Every day of every year in the range, at its first and last minute: the
// second count and its inverse agree, and adding 0 changes nothing.
TEST(TimePacked, SecondCountRoundTripsOverTheWholeRange) {
    size_t checked = 0;
    // The first value has second count 0, so the comparison has to start below it.
    int64_t previous = -1;
    for (uint32_t year = 0; year < 4096; ++year) {
        for (uint32_t month = 0; month < 12; ++month) {
            for (uint32_t day = 0; day < kDaysInMonth[month]; ++day) {
                // The second entry is 23 * 60 + 59 = 1439, which splits into hour 23 and minute
                // 59.
                for (const uint32_t minute_of_day : {0u, 23u * 60 + 59}) {
                    const qvsl_packed_time value = packed(year, month, day, minute_of_day / 60, minute_of_day % 60);
                    int64_t seconds = 0;
                    // Measuring from the packed value 0, the start of the range, turns the
                    // difference into an absolute second count.
                    ASSERT_EQ(qvsl_time_packed_diff(0, value, &seconds), 0u);
                    // Counts must rise strictly, so no two packed values may share one, even
                    // around a leap day. The checks in this loop are ASSERTs, which end the test
                    // at the first wrong value instead of reporting up to millions of them.
                    ASSERT_GT(seconds, previous) << text(value);
                    previous = seconds;
                    qvsl_packed_time back = 0;
                    ASSERT_EQ(qvsl_time_packed_from_seconds(static_cast<uint64_t>(seconds), &back), 0u);
                    ASSERT_EQ(back, value) << text(value) << " came back as " << text(back);
                    ASSERT_EQ(qvsl_time_packed_add(value, 0, &back), 0u);
                    ASSERT_EQ(back, value);
                    ++checked;
                }
            }
        }
    }
    // 4096 years of 365 days at two minutes each make 2990080 values; the total shows that the
    // loops really covered the range.
    EXPECT_EQ(checked, 4096u * 365 * 2);
}

TEST(TimePacked, NowIsTheLocalCalendarTime) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The clock is read on both sides of the call, so a result is compared only when both
        // readings fall in the same minute; otherwise the attempt is repeated.
        const std::time_t before = std::time(nullptr);
        qvsl_packed_time now = 0;
        ASSERT_EQ(qvsl_time_packed_now(&now), 0u);
        const std::time_t after = std::time(nullptr);
        if (before / 60 != after / 60) continue;  // a minute turned over in between
        const std::tm local = qvsl_test::local_time(before);
        // tm_year counts from 1900 and tm_mday from 1, so both are adjusted, while tm_mon is
        // zero-based like the packed month.
        EXPECT_EQ(now, packed(static_cast<uint32_t>(local.tm_year + 1900), static_cast<uint32_t>(local.tm_mon),
                              static_cast<uint32_t>(local.tm_mday - 1), static_cast<uint32_t>(local.tm_hour),
                              static_cast<uint32_t>(local.tm_min)));
        break;
    }
    EXPECT_EQ(qvsl_time_packed_now(nullptr), kInvalidArg);
}

TEST_F(Time, MicrosecondsAdvanceWithTime) {
    const uint64_t start = qvsl_time_microseconds();
    EXPECT_NE(start, 0u);
    qvsl_thread_sleep(20);
    // Subtracting the low 32 bits stays right when they wrap between the readings: from 0xFFFFFFF0
    // to 0x4E10 gives 0x4E20, which is 20000.
    const uint32_t elapsed = static_cast<uint32_t>(qvsl_time_microseconds()) - static_cast<uint32_t>(start);
    EXPECT_GE(elapsed, 20000u);
}

TEST_F(Time, FormatNowFillsTheBufferOrRefuses) {
    char buffer[64];
    ASSERT_EQ(qvsl_time_format_now("%Y", buffer, sizeof buffer), 0u);
    const std::tm local = qvsl_test::local_time(std::time(nullptr));
    EXPECT_EQ(std::string(buffer), std::to_string(local.tm_year + 1900));

    // The log line's timestamp is 24 characters: 25 bytes hold it, 24 do not.
    ASSERT_EQ(qvsl_time_format_now("%a %b %d %H:%M:%S %Y", buffer, 25), 0u);
    EXPECT_EQ(std::strlen(buffer), 24u);
    // The filler makes the next check meaningful: the first byte is 0 only if the refused call
    // itself wrote an empty string.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(qvsl_time_format_now("%a %b %d %H:%M:%S %Y", buffer, 24), kDoesNotFit);
    EXPECT_EQ(buffer[0], '\0');
    // An empty format produces no characters, and it gets the same code as a text that is too
    // long.
    EXPECT_EQ(qvsl_time_format_now("", buffer, sizeof buffer), kDoesNotFit);

    EXPECT_EQ(qvsl_time_format_now(nullptr, buffer, sizeof buffer), kInvalidArg);
    EXPECT_EQ(qvsl_time_format_now("%Y", nullptr, sizeof buffer), kInvalidArg);
    // A size of 0 counts as a bad argument, unlike a buffer that is merely too small.
    EXPECT_EQ(qvsl_time_format_now("%Y", buffer, 0), kInvalidArg);
}

namespace {

// Makes a German locale the process's own for one scope: on Linux one built
// with localedef into a scratch folder, on Windows the system's.
class GermanLocale {
public:
    GermanLocale() {
#ifdef _WIN32
        active_ = std::setlocale(LC_ALL, "German_Germany.1252") != nullptr;
#else
        // The process id in the name keeps test processes running at the same time out of each
        // other's folder.
        dir_ = std::filesystem::temp_directory_path() / ("qvsl_locale_" + std::to_string(qvsl_test::process_id()));
        std::filesystem::create_directories(dir_);
        const std::string command = "localedef -i de_DE -f UTF-8 '" + (dir_ / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
        const int built = std::system(command.c_str());
        // LOCPATH tells the C library where to look for locales, so it has to be set before
        // setlocale is called. It is set even after a failed build, and leave() clears it in both
        // cases.
        qvsl_test::set_env("LOCPATH", dir_.string());
        active_ = built == 0 && std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
#endif
    }
    ~GermanLocale() { leave(); }
    // A copy would remove the same folder and reset the locale a second time, possibly while the
    // other object is still in use.
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    bool active() const { return active_; }
    // May run early and again from the destructor. The first run empties dir_, so a later one only
    // selects the C locale again and deletes nothing.
    void leave() {
        std::setlocale(LC_ALL, "C");
#ifndef _WIN32
        if (!dir_.empty()) {
            qvsl_test::unset_env("LOCPATH");
            std::filesystem::remove_all(dir_);
            dir_.clear();
        }
#endif
    }

private:
    bool active_ = false;
#ifndef _WIN32
    std::filesystem::path dir_;
#endif
};

}  // namespace

// Day and month names stay English when the process runs in another locale.
TEST_F(Time, FormatNowNamesAreEnglishInAnyLocale) {
    GermanLocale german_locale;
    if (!german_locale.active()) GTEST_SKIP() << "no German locale could be made (Debian package locales)";

    // Christmas Day 2024 was a Wednesday; the C library now says so in German.
    std::tm christmas{};
    christmas.tm_year = 124;
    christmas.tm_mon = 11;
    christmas.tm_mday = 25;
    // strftime prints the weekday from this field and does not work it out from the date, so it
    // has to be given: 3 is Wednesday, counted from Sunday as 0.
    christmas.tm_wday = 3;
    char german[32];
    std::strftime(german, sizeof german, "%A %B", &christmas);
    // Proves that the German locale is in force for strftime. Without this, English names from the
    // package would say nothing about its independence from the locale.
    EXPECT_STREQ(german, "Mittwoch Dezember");

    char ours[64];
    const qvsl_error_code code = qvsl_time_format_now("%A|%a|%B|%b", ours, sizeof ours);
    // Has to come before the comparison text is made, since strftime would otherwise write German
    // names into it.
    german_locale.leave();
    ASSERT_EQ(code, 0u);

    const std::tm local = qvsl_test::local_time(std::time(nullptr));
    char english[64];
    std::strftime(english, sizeof english, "%A|%a|%B|%b", &local);
    EXPECT_STREQ(ours, english);
}

TEST_F(Time, CpuInfoNamesTheProcessorAndTheCounterRate) {
    char* info = qvsl_time_cpu_info();
    ASSERT_NE(info, nullptr);
    // The returned text belongs to the caller; it is copied so that it can be freed before any
    // check ends the test.
    const std::string text = info;
    qvsl_memory_free(info);
    EXPECT_EQ(text.rfind("CPU Type: ", 0), 0u) << text;
    // The speed is the counter's ticks per microsecond.
    const uint64_t ticks = qvsl::platform::performance_frequency() / 1000000u;
    const std::string tail = " CPU Speed: " + std::to_string(ticks > 0 ? ticks : 1) + " Mhz";
    // The text holds at most 99 characters. At that length its end may have been cut off, so the
    // speed is compared only for shorter texts.
    if (text.size() < 99) {
        ASSERT_GE(text.size(), tail.size());
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    }
    EXPECT_LE(text.size(), 99u);
    EXPECT_GT(text.size(), std::string("CPU Type: ").size() + tail.size()) << "an empty processor name";

    // The argument 0 makes the very next allocation fail, and -1 turns the failures off again for
    // the tests that follow.
    qvsl_memory_fail_after(0);
    EXPECT_EQ(qvsl_time_cpu_info(), nullptr);
    qvsl_memory_fail_after(-1);
}

namespace {

int g_hook_calls = 0;
qvsl_error_code g_hook_code = 0;

// Counts the reports and keeps the last code. The source name is checked here, so every report
// that arrives is covered, and the code is handed back unchanged.
qvsl_error_code counting_hook(uint32_t, const char* source, qvsl_error_code code, const char*, ...) {
    ++g_hook_calls;
    g_hook_code = code;
    EXPECT_STREQ(source, "qvsl_time");
    return code;
}

}  // namespace

TEST_F(Time, ErrorsReachTheErrorHookButNotInitializedDoesNot) {
    // The hook and the flag are globals shared by the whole process, so both are cleared at the
    // end of the test.
    qvsl_error_hook = counting_hook;
    qvsl_log_package_flags[QVSL_PKG_TIME] = QVSL_LOG_LEVEL_ERROR;
    g_hook_calls = 0;
    qvsl_packed_time out = 0;
    EXPECT_EQ(qvsl_time_pack(2024, 12, 0, 0, 0, &out), kInvalidArg);
    EXPECT_EQ(g_hook_calls, 1);
    EXPECT_EQ(g_hook_code, kInvalidArg);
    char buffer[2];
    // A four-digit year needs 5 bytes with its terminator, and the buffer has 2.
    EXPECT_EQ(qvsl_time_format_now("%Y", buffer, sizeof buffer), kDoesNotFit);
    EXPECT_EQ(g_hook_calls, 2);

    // Gives up the fixture's only reference to reach the uninitialized state. The initialize below
    // takes it back, or the shutdown in TearDown would fail.
    ASSERT_EQ(qvsl_time_shutdown(), 0u);
    EXPECT_EQ(qvsl_time_format_now("%Y", buffer, sizeof buffer), kNotInitialized);
    EXPECT_EQ(g_hook_calls, 2);
    ASSERT_EQ(qvsl_time_initialize(), 0u);

    qvsl_log_package_flags[QVSL_PKG_TIME] = 0;
    qvsl_error_hook = nullptr;
}
