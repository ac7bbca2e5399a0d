/*
 * Drives the file logger against real files and compares what lands in them, byte for byte where
 * it can. A test opens a logger on the fixture's path, opens a package's filter, sends lines
 * through the variadic helpers and reads the file back. Asynchronous loggers only queue their
 * lines, so those tests call qvsl_log_drain before reading, unless the waiting itself is under
 * test. Later tests make allocations, writes, flushes, closes and renames fail for the length of a
 * scope, then check both the answered code and which lines survive.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os_support.h"
#include "qvsl_logger.h"
#include "qvsl_memory.h"
#include "syscall_fault.h"
#include "watchdog.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kTimestamp = QVSL_LOG_OPTION_TIMESTAMP;
constexpr uint32_t kLevel = QVSL_LOG_OPTION_LEVEL;
constexpr uint32_t kPackage = QVSL_LOG_OPTION_PACKAGE;
constexpr uint32_t kThread = QVSL_LOG_OPTION_THREAD;
constexpr uint32_t kSource = QVSL_LOG_OPTION_SOURCE;
constexpr uint32_t kCrLf = QVSL_LOG_OPTION_CRLF;
const std::string kStars(51, '*');
// Matches weekday, month, two-digit day, time and year, with single blanks between them.
const char kStamp[] = R"([A-Z][a-z]{2} [A-Z][a-z]{2} \d{2} \d{2}:\d{2}:\d{2} \d{4})";

std::string read_all(const fs::path& path) {
    // Binary mode keeps CR LF as it is in the file; text mode on Windows would turn it into a bare
    // line feed and the comparisons would fail.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces what the file held, and creates it if needed.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Formats through qvsl_log_write's argument list.
qvsl_error_code write(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t line, const char* source,
                      const char* format, ...) {
    va_list args;
    va_start(args, format);
    const qvsl_error_code code = qvsl_log_write(logger, package, level, line, source, format, args);
    va_end(args);
    return code;
}

// Reports from a fixed source and line. The package is not an argument, because qvsl_log_error
// takes it from the code. The result is handed back so that tests can check that the code comes
// through unchanged.
qvsl_error_code error(qvsl_logger* logger, qvsl_error_code code, const char* detail, ...) {
    va_list args;
    va_start(args, detail);
    const qvsl_error_code result = qvsl_log_error(logger, 7, "src\\mod.c", code, detail, args);
    va_end(args);
    return result;
}

using qvsl_test::watchdog;

// Gives each test an initialized package and an empty folder of its own. A test that shuts the
// package down must initialize it again, or the shutdown in TearDown fails.
class Logger : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qvsl_log_initialize(), 0u);
        // The process id and the test's name keep test processes that run at the same time out of
        // each other's folders.
        dir_ = fs::temp_directory_path() / ("qvsl_logger_" + std::to_string(qvsl_test::process_id()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run with the same process id may have left files here, and an old log or
        // archive would change how the logger rolls.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        path_ = qvsl_test::utf8(dir_ / "test.log");
    }
    void TearDown() override {
        // Shutdown stops the writer thread first, so that nothing is still being written when the
        // folder goes.
        EXPECT_EQ(qvsl_log_shutdown(), 0u);
        fs::remove_all(dir_);
    }

    // The text after the start banner.
    std::string body() {
        // The start banner ends with an empty line, so the text begins 4 characters after the CR
        // LF CR LF that follows the start time. On a closed log the result also holds the stop
        // banner, which is why tests that compare the whole text call this before closing. A file
        // begun by a roll has no such banner and does not suit this helper.
        const std::string text = read_all(path_);
        const size_t start = text.find("* Logging started:\t");
        EXPECT_NE(start, std::string::npos);
        const size_t end = text.find("\r\n\r\n", start);
        return text.substr(end + 4);
    }

    fs::path dir_;
    std::string path_;
};

}  // namespace

TEST_F(Logger, OpenWritesTheStartBannerAndCreatesAPrivateFile) {
    qvsl_logger* logger = nullptr;
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, 0, "My banner"), 0u);
#ifndef _WIN32  // Windows files take their folder's access rules
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // The mask drops the file type bits; 0600 lets only the owner read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
#endif
    ASSERT_EQ(qvsl_log_close(logger), 0u);
    const std::string text = read_all(path_);
    const std::string stars = "\\*{51}";
    // The expression has to match the whole file. With no line written, the empty line closing the
    // start banner is followed directly by the one that opens the stop banner.
    const std::regex expected("\r\n" + stars + "\r\n\\* My banner\r\n\\* Logging started:\t" + kStamp +
                              "\r\n\r\n\r\n\\* Logging stopped:\t" + kStamp + "\r\n" + stars + "\r\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(Logger, ArgumentChecks) {
    qvsl_logger* logger = nullptr;
    EXPECT_EQ(qvsl_log_open(nullptr, path_.c_str(), 0, 0, 0, nullptr), 0x90080001u);
    EXPECT_EQ(qvsl_log_open(&logger, "", 0, 0, 0, nullptr), 0x90080001u);
    EXPECT_EQ(qvsl_log_open(&logger, nullptr, 0, 0, 0, nullptr), 0x90080001u);
    // The log's folder does not exist and must not be created. The exact code depends on the file
    // system, so only failure is checked.
    EXPECT_NE(qvsl_log_open(&logger, qvsl_test::utf8(dir_ / "missing" / "x.log").c_str(), 0, 0, 0, nullptr), 0u);
    EXPECT_EQ(qvsl_log_close(nullptr), 0u);
    // A block whose first word is not a logger's mark must be told apart from a null pointer: the
    // answers differ in their last part, 0x321 against 1.
    uint32_t fake[4] = {0x12345678u, 0, 0, 0};
    EXPECT_EQ(qvsl_log_filter_set(reinterpret_cast<qvsl_logger*>(fake), 1, 1), 0x90080321u);
    EXPECT_EQ(qvsl_log_filter_set(nullptr, 1, 1), 0x90080001u);

    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, 0, nullptr), 0u);
    // This opens package 5 to all 16 low bits, so the two refusals that follow come from the level
    // word itself and not from the filter.
    ASSERT_EQ(qvsl_log_filter_set(logger, 5, 0xFFFF), 0u);
    EXPECT_EQ(write(logger, 5, 0x3, 0, nullptr, "two levels"), 0x90080001u);
    EXPECT_EQ(write(logger, 5, 0x0, 0, nullptr, "no level"), 0x90080001u);
    // A line the filter holds back is no error: the answer is 0 and the text must be absent from
    // the file at the end.
    EXPECT_EQ(write(logger, 6, QVSL_LOG_LEVEL_INFO, 0, nullptr, "filtered out"), 0u);
    EXPECT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "bad %y"), 0x90050009u);
    // Starts at a value that is neither answer, so that the check for 1 proves the call stored
    // something.
    uint8_t any = 9;
    EXPECT_EQ(qvsl_log_any_enabled(logger, nullptr), 0x90080001u);
    EXPECT_EQ(qvsl_log_any_enabled(logger, &any), 0u);
    EXPECT_EQ(any, 1);
    ASSERT_EQ(qvsl_log_close(logger), 0u);
    EXPECT_EQ(read_all(path_).find("filtered out"), std::string::npos);
}

TEST_F(Logger, LinePrefixesFollowTheOptions) {
    struct Case {
        uint32_t filter;  // for package 5, with INFO
        uint32_t level;   // INFO with extra options
        uint32_t package;
        const char* source;
        uint32_t line;
        std::string expected;  // a regex of the whole line
    };
    const std::string tid = R"(0x[0-9A-F]{8}\t)";
    const Case cases[] = {
        {kTimestamp | kCrLf, 0, 5, nullptr, 0, std::string(kStamp) + "\tmsg 42\r\n"},
        {kLevel, 0, 5, nullptr, 0, "INFO     \tmsg 42"},
        {0, kLevel | kCrLf, 5, nullptr, 0, "INFO     \tmsg 42\r\n"},  // options of the level word count too
        {kPackage | kCrLf, 0, 5, nullptr, 0, "String       \tmsg 42\r\n"},
        {kThread, 0, 5, nullptr, 0, tid + "msg 42"},
        {kSource, 0, 5, "dir\\sub\\file", 42, "file\\[42\\]\tmsg 42"},
        {kSource, 0, 5, "dir\\file", 0, "file\tmsg 42"},
        {kSource, 0, 5, "plain.c", 3, "plain.c\\[3\\]\tmsg 42"},
        {kSource, 0, 5, nullptr, 3, "msg 42"},
        {kTimestamp | kLevel | kPackage | kThread | kSource | kCrLf, 0, 5, "a\\b.c", 9,
         std::string(kStamp) + "\tINFO     \tString       \t" + tid + "b.c\\[9\\]\tmsg 42\r\n"},
        {kLevel, 0, 300, nullptr, 0, "msg 42\r\n"},  // past the table: every filter passes, CR LF always
    };
    for (uint8_t asynchronous : {0, 1}) {  // the writer's copy of a line keeps its source
        for (const Case& c : cases) {
            // Each case starts from no file, so that text of the case before cannot be taken for
            // its own.
            fs::remove(path_);
            qvsl_logger* logger = nullptr;
            ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, asynchronous, nullptr), 0u);
            // Package 300 has no filter word of its own, so the options go to package 5 instead.
            // The level option set there must not show in the line of package 300.
            ASSERT_EQ(qvsl_log_filter_set(logger, c.package < 255 ? c.package : 5, QVSL_LOG_LEVEL_INFO | c.filter), 0u);
            ASSERT_EQ(write(logger, c.package, QVSL_LOG_LEVEL_INFO | c.level, c.line, c.source, "msg %d", 42), 0u);
            // An asynchronous line may still be queued here; for a synchronous logger the call
            // simply answers 0.
            ASSERT_EQ(qvsl_log_drain(), 0u);
            // Stop before the closing banner reaches the file.
            const std::string text = body();
            ASSERT_EQ(qvsl_log_close(logger), 0u);
            // The whole text must match, so a stray prefix or a second line end fails as well.
            EXPECT_TRUE(std::regex_match(text, std::regex(c.expected)))
                << "filter " << std::hex << c.filter << " mode " << int{asynchronous} << ": " << text;
        }
    }
}

TEST_F(Logger, ErrorLines) {
    qvsl_logger* logger = nullptr;
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, 0, nullptr), 0u);
    // The package comes from the code: 0x90080001 belongs to package 8, which is open to errors
    // here, and 0x90050001 to package 5, which is not.
    ASSERT_EQ(qvsl_log_filter_set(logger, 8, QVSL_LOG_LEVEL_ERROR | kCrLf), 0u);
    EXPECT_EQ(error(logger, 0x90080001u, nullptr), 0x90080001u);
    // Part 0x10 has no text of its own, so the line shows (null) in its place. The detail is
    // formatted, which turns the doubled percent sign into one.
    EXPECT_EQ(error(logger, 0x90080010u, "detail %s with %%d", "text"), 0x90080010u);
    EXPECT_EQ(error(logger, 0x90050001u, nullptr), 0x90050001u);  // package 5 has no ERROR bit
    // Success is passed through and writes no line.
    EXPECT_EQ(error(logger, 0, nullptr), 0u);
    // Without a logger nothing can be written, yet the caller still gets its code back.
    EXPECT_EQ(error(nullptr, 0x90080001u, nullptr), 0x90080001u);
    const std::string text = body();
    ASSERT_EQ(qvsl_log_close(logger), 0u);
    // The code is shown with ten digits, so 0x90080001 reads 0X0090080001. Only two of the five
    // calls left a line.
    EXPECT_EQ(text, "Error 0X0090080001 (Invalid argument)\r\n"
                    "Error 0X0090080010 ((null)): detail text with %d\r\n");
}

TEST_F(Logger, FilterGroups) {
    qvsl_logger* logger = nullptr;
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, 0, nullptr), 0u);
    uint8_t any = 1;
    ASSERT_EQ(qvsl_log_any_enabled(logger, &any), 0u);
    EXPECT_EQ(any, 0);
    // For a logger, setting group 254 reaches further than clearing it does, so a set followed by
    // a clear does not bring back the empty state.
    ASSERT_EQ(qvsl_log_filter_set(logger, 254, QVSL_LOG_LEVEL_INFO), 0u);
    ASSERT_EQ(qvsl_log_filter_clear(logger, 254), 0u);
    ASSERT_EQ(qvsl_log_any_enabled(logger, &any), 0u);
    EXPECT_EQ(any, 1);  // 223-252 stay set
    // Setting replaces the words, unlike qvsl_log_flags_set, which only adds bits. A set of 0 over
    // group 255 is therefore what empties them here.
    ASSERT_EQ(qvsl_log_filter_set(logger, 255, 0), 0u);
    ASSERT_EQ(qvsl_log_any_enabled(logger, &any), 0u);
    EXPECT_EQ(any, 0);
    // Group 126 ends at package 32, so of the next two lines only the first may arrive.
    ASSERT_EQ(qvsl_log_filter_set(logger, 126, QVSL_LOG_LEVEL_INFO | kCrLf), 0u);
    EXPECT_EQ(write(logger, 32, QVSL_LOG_LEVEL_INFO, 0, nullptr, "in 32"), 0u);
    EXPECT_EQ(write(logger, 33, QVSL_LOG_LEVEL_INFO, 0, nullptr, "in 33"), 0u);
    ASSERT_EQ(qvsl_log_filter_set(logger, 400, QVSL_LOG_LEVEL_INFO), 0u);  // changes nothing
    const std::string text = body();
    ASSERT_EQ(qvsl_log_close(logger), 0u);
    EXPECT_EQ(text, "in 32\r\n");
}

TEST_F(Logger, RollingWithArchives) {
    // 5000 bytes are over the limit of 1000 before the logger writes anything, so the roll happens
    // inside the open.
    write_file(path_, std::string(5000, 'x'));
    qvsl_logger* logger = nullptr;
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 1000, 1, 0, nullptr), 0u);
    // The full file was rolled away at once, with the rolling banner.
    const std::string first = read_all(path_ + ".01");
    EXPECT_EQ(first.substr(0, 5000), std::string(5000, 'x'));
    // The rolling banner goes to the end of the old file before it is moved, so it is found in the
    // archive.
    EXPECT_NE(first.find("\r\n* Log rolling (max size=1000):\t"), std::string::npos);
    std::string fresh = read_all(path_);
    EXPECT_EQ(fresh.find("Logging continued"), std::string::npos);
    // Searching backwards from position 0 can only match at the very start of the file. The new
    // file opens with a start banner, because for this logger it is the first file.
    EXPECT_EQ(fresh.rfind("\r\n" + kStars + "\r\n* Logging started:\t", 0), 0u);

    ASSERT_EQ(qvsl_log_filter_set(logger, 5, QVSL_LOG_LEVEL_INFO | kCrLf), 0u);
    // Each line is 20 bytes with its CR LF, so 80 of them make 1600 and pass the limit of 1000.
    // The log must roll again and take the next free number, .02.
    for (int i = 0; i < 80; ++i) ASSERT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "line %02d of the log", i), 0u);
    ASSERT_EQ(qvsl_log_close(logger), 0u);
    ASSERT_TRUE(fs::exists(path_ + ".02"));
    const std::string second = read_all(path_ + ".02");
    EXPECT_NE(second.find("* Log rolling (max size=1000):\t"), std::string::npos);
    fresh = read_all(path_);
    EXPECT_NE(fresh.find("* Logging continued:\t"), std::string::npos);
    // The file begun by a roll names the archive its predecessor became.
    EXPECT_NE(fresh.find("\r\n*      Previous log:\t" + path_ + ".02\r\n"), std::string::npos) << fresh;
    // Every line landed in one of the files.
    std::string all;
    // The archive .01 is left out, since it was complete before the first of these lines. The
    // empty suffix stands for the live log.
    for (const char* suffix : {".02", ".03", ".04", ""})
        if (fs::exists(path_ + suffix)) all += read_all(path_ + suffix);
    for (int i = 0; i < 80; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %02d of the log\r\n", i);
        EXPECT_NE(all.find(line), std::string::npos) << line;
    }
}

TEST_F(Logger, RollingWithoutLimitOrArchive) {
    // Without archives the old content is dropped at open, and it must not turn up under an
    // archive name either.
    write_file(path_, "old content");
    qvsl_logger* logger = nullptr;
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, 0, nullptr), 0u);
    ASSERT_EQ(qvsl_log_close(logger), 0u);
    EXPECT_EQ(read_all(path_).find("old content"), std::string::npos);
    EXPECT_FALSE(fs::exists(path_ + ".01"));

    write_file(path_, "");
    // Archives are on this time, so only the file's being empty keeps it from being moved.
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 1, 0, nullptr), 0u);
    ASSERT_EQ(qvsl_log_close(logger), 0u);
    EXPECT_FALSE(fs::exists(path_ + ".01"));  // an empty file is not rolled
}

TEST_F(Logger, FullArchiveEmptiesTheLog) {
    // Takes every archive name the logger can use. The format gives at least two digits, so the
    // names run from .01 through .99 to .100.
    for (int n = 1; n <= 100; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, ".%02d", n);
        write_file(path_ + name, "archive");
    }
    write_file(path_, std::string(2000, 'y'));
    qvsl_logger* logger = nullptr;
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 1000, 1, 0, nullptr), 0u);
    ASSERT_EQ(qvsl_log_filter_set(logger, 5, QVSL_LOG_LEVEL_INFO | kCrLf), 0u);
    // 30 lines of 62 bytes make 1860, so the limit is reached again while lines go in and not only
    // at open.
    for (int i = 0; i < 30; ++i) ASSERT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "%060d", i), 0u);
    ASSERT_EQ(qvsl_log_close(logger), 0u);
    const std::string text = read_all(path_);
    EXPECT_EQ(text.find(std::string(2000, 'y')), std::string::npos);
    // The banner still names the last archive, although this log was emptied and not moved there.
    EXPECT_NE(text.find("Previous log:\t" + path_ + ".100\r\n"), std::string::npos);
    EXPECT_EQ(read_all(path_ + ".100"), "archive");  // archives are never touched
    EXPECT_FALSE(fs::exists(path_ + ".101"));
}

TEST_F(Logger, AsynchronousWritersLoseNothingAndCloseLast) {
    qvsl_logger* logger = nullptr;
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, 1, nullptr), 0u);
    ASSERT_EQ(qvsl_log_filter_set(logger, 5, QVSL_LOG_LEVEL_INFO | kThread | kCrLf), 0u);
    constexpr int kThreads = 8, kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([logger, t] {
            // The doubled percent sign must arrive as %s: a text already formatted here and then
            // used as a format by the writer would lose it. Answers are not checked in the
            // threads, since a lost line shows in the file.
            for (int i = 0; i < kLines; ++i) write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "t%d line %d %%s", t, i);
        });
    for (auto& th : threads) th.join();
    ASSERT_EQ(qvsl_log_close(logger), 0u);  // lines may still be queued
    // The close returns before the queued lines are written, so the file is complete only after
    // this.
    ASSERT_EQ(qvsl_log_drain(), 0u);
    const std::string text = read_all(path_);
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i) {
            const std::string line = "t" + std::to_string(t) + " line " + std::to_string(i) + " %s\r\n";
            ASSERT_NE(text.find(line), std::string::npos) << line;
        }
    const std::string tail = "\r\n* Logging stopped:\t";
    // Looks for the last stop banner; no line text may follow it, even though the close was called
    // with lines still queued.
    const size_t stopped = text.rfind(tail);
    ASSERT_NE(stopped, std::string::npos);
    EXPECT_EQ(text.find("line", stopped), std::string::npos);  // the stop banner comes last
}

TEST_F(Logger, AsynchronousErrorLineWaitsForTheQueue) {
    qvsl_logger* logger = nullptr;
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, 1, nullptr), 0u);
    ASSERT_EQ(qvsl_log_filter_set(logger, 8, QVSL_LOG_LEVEL_ERROR | QVSL_LOG_LEVEL_INFO | kCrLf), 0u);
    for (int i = 0; i < 100; ++i) write(logger, 8, QVSL_LOG_LEVEL_INFO, 0, nullptr, "before %d", i);
    // There is no drain between this and the reading below. The error call itself has to wait, or
    // the lines before it could still be missing from the file.
    error(logger, 0x90080002u, nullptr);
    // The first error after other lines returns once everything is written.
    const std::string text = body();
    EXPECT_NE(text.find("before 99\r\nError 0X0090080002 (Out of memory)\r\n"), std::string::npos) << text;
    ASSERT_EQ(qvsl_log_close(logger), 0u);
}

namespace {
// A hook gets no pointer of the test's own, so the logger it forwards to has to be global.
qvsl_logger* g_second = nullptr;
qvsl_error_code forward_to_second(uint32_t line, const char* source, qvsl_error_code code, const char*, ...) {
    // The detail passed on is null, so there is no format that would draw on this empty list.
    va_list none{};
    return qvsl_log_error(g_second, line, source, code, nullptr, none);
}
}  // namespace

TEST_F(Logger, ErrorsReportedWhileALoggerWritesNeverReachALogger) {
    // A folder where the first archive would go makes the roll at open
    // report a file error through the hook, with the first logger locked.
    const std::string second_path = (dir_ / "second.log").string();
    // Opened before the hook is installed, so that the hook has a logger to forward to from its
    // first call.
    ASSERT_EQ(qvsl_log_open(&g_second, second_path.c_str(), 0, 0, 0, nullptr), 0u);
    ASSERT_EQ(qvsl_log_filter_set(g_second, 3, QVSL_LOG_LEVEL_ERROR | kCrLf), 0u);
    ASSERT_EQ(qvsl_log_flags_set(nullptr, forward_to_second, 3, QVSL_LOG_LEVEL_ERROR), 0u);
    // 100 bytes against the limit of 10 used below force a roll while the first logger is opening.
    write_file(path_, std::string(100, 'z'));
    fs::create_directory(path_ + ".01");

    qvsl_logger* logger = nullptr;
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 10, 1, 0, nullptr), 0u);
    // The roll went on to the next number instead of failing the open.
    EXPECT_TRUE(fs::exists(path_ + ".02"));  // the folder counted as taken
    ASSERT_EQ(qvsl_log_close(logger), 0u);
    ASSERT_EQ(qvsl_log_close(g_second), 0u);
    // Set directly, because qvsl_log_flags_set leaves an installed hook in place when it is given
    // null. The logger behind the hook is already closed.
    qvsl_error_hook = nullptr;
    // The hook passed the error on, but a report made while a logger is writing must not become a
    // line in another one.
    EXPECT_EQ(read_all(second_path).find("Error"), std::string::npos);
}

TEST_F(Logger, ABadFormatAnswersTheFormatsCodeInBothModes) {
    for (uint8_t asynchronous : {0, 1}) {
        fs::remove(path_);
        qvsl_logger* logger = nullptr;
        ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, asynchronous, nullptr), 0u);
        ASSERT_EQ(qvsl_log_filter_set(logger, 5, QVSL_LOG_LEVEL_INFO | kCrLf), 0u);
        // The caller gets the code in asynchronous mode too, so the format has to be judged before
        // the line is handed to the writer.
        EXPECT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "bad %y"), 0x90050009u) << int{asynchronous};
        ASSERT_EQ(qvsl_log_close(logger), 0u);
    }
    // The asynchronous log was closed without waiting; this lets its end be written before the
    // folder is removed.
    ASSERT_EQ(qvsl_log_drain(), 0u);
}

TEST_F(Logger, PackageNumbersUseTheirLow16BitsInBothModes) {
    for (uint8_t asynchronous : {0, 1}) {
        fs::remove(path_);
        qvsl_logger* logger = nullptr;
        ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, asynchronous, nullptr), 0u);
        ASSERT_EQ(qvsl_log_filter_set(logger, 5, QVSL_LOG_LEVEL_INFO | kPackage | kCrLf), 0u);
        // 0x10005 keeps 5 in its low 16 bits, so the filter and the name of package 5 apply. Taken
        // whole, the number would lie past the table and the line would show no package name.
        ASSERT_EQ(write(logger, 0x10005, QVSL_LOG_LEVEL_INFO, 0, nullptr, "msg"), 0u);
        ASSERT_EQ(qvsl_log_drain(), 0u);
        const std::string text = body();
        ASSERT_EQ(qvsl_log_close(logger), 0u);
        EXPECT_EQ(text.substr(0, text.find("\r\n") + 2), "String       \tmsg\r\n") << int{asynchronous};
    }
}

TEST_F(Logger, RegisteringNamesWhileLinesShowThemIsSafe) {
    qvsl_logger* logger = nullptr;
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, 0, nullptr), 0u);
    ASSERT_EQ(qvsl_log_filter_set(logger, 200, QVSL_LOG_LEVEL_INFO | kPackage | kCrLf), 0u);
    // Named before any line is written, so Unknown in the file could only come from a moment when
    // one name was gone and the next not yet there.
    ASSERT_EQ(qvsl_log_package_register(200, "First"), 0u);
    std::atomic<bool> done{false};
    std::thread renamer([&] {
        // Switches between two names for as long as the lines are being written.
        for (int i = 0; !done; ++i) EXPECT_EQ(qvsl_log_package_register(200, i % 2 ? "First" : "Second"), 0u);
    });
    for (int i = 0; i < 2000; ++i) write(logger, 200, QVSL_LOG_LEVEL_INFO, 0, nullptr, "line");
    // Has to come before the join, as the thread runs until it sees this.
    done = true;
    renamer.join();
    ASSERT_EQ(qvsl_log_close(logger), 0u);
    // The log is closed, so the stop banner is part of this text; the search below is not
    // disturbed by it.
    const std::string text = body();
    EXPECT_EQ(text.find("Unknown"), std::string::npos);
}

TEST_F(Logger, AsynchronousLoggerKeepsWorkingAcrossAPackageRestart) {
    qvsl_logger* logger = nullptr;
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, 1, nullptr), 0u);
    ASSERT_EQ(qvsl_log_filter_set(logger, 5, QVSL_LOG_LEVEL_INFO | kCrLf), 0u);
    ASSERT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "before"), 0u);
    // The logger is still open and its handle stays usable: only the writer ends, after the line
    // queued above.
    ASSERT_EQ(qvsl_log_shutdown(), 0u);  // stops the writer
    ASSERT_EQ(qvsl_log_initialize(), 0u);
    // The first line after the restart has to get a writer going again.
    ASSERT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "after"), 0u);
    ASSERT_EQ(qvsl_log_close(logger), 0u);
    ASSERT_EQ(qvsl_log_drain(), 0u);
    const std::string text = read_all(path_);
    // Both lines must be there in this order, with nothing between them.
    EXPECT_NE(text.find("before\r\nafter\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("* Logging stopped:\t"), std::string::npos);
}

TEST_F(Logger, LinesLongerThanTheLineAreaArriveWhole) {
    qvsl_logger* logger = nullptr;
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, 0, nullptr), 0u);
    ASSERT_EQ(qvsl_log_filter_set(logger, 5, QVSL_LOG_LEVEL_INFO | kLevel | kCrLf), 0u);
    const std::string long_text(5000, 'q');
    // The number behind the 5000 characters shows that the end of the line was not cut off.
    ASSERT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "%s|%d", long_text.c_str(), 7), 0u);
    // A line of usual length afterwards shows that the long one left nothing behind for it.
    ASSERT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "short"), 0u);
    const std::string text = body();
    ASSERT_EQ(qvsl_log_close(logger), 0u);
    EXPECT_EQ(text, "INFO     \t" + long_text + "|7\r\nINFO     \tshort\r\n");
}

TEST_F(Logger, OutOfMemoryWhileFormattingDropsTheLineInBothModes) {
    // Both arguments need the heap: a line without them must not pass for the formatted one.
    const std::string argument(2000, 'a');
    for (uint8_t asynchronous : {0, 1}) {
        fs::remove(path_);
        qvsl_logger* logger = nullptr;
        ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, asynchronous, nullptr), 0u);
        ASSERT_EQ(qvsl_log_filter_set(logger, 5, QVSL_LOG_LEVEL_INFO | kLevel | kCrLf), 0u);
        // Failure is switched on for this single call and off again before the checks, which may
        // allocate themselves.
        qvsl_memory_fail_after(0);
        const qvsl_error_code code = write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "begin %s middle %s end",
                                           argument.c_str(), argument.c_str());
        qvsl_memory_fail_after(-1);
        EXPECT_EQ(code, 0x90080002u) << int{asynchronous};
        // The logger must still work once memory is there again. This has to be the first line in
        // the file, so no part of the failed one may have been written.
        ASSERT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "after"), 0u);
        ASSERT_EQ(qvsl_log_drain(), 0u);
        const std::string text = body();
        ASSERT_EQ(qvsl_log_close(logger), 0u);
        EXPECT_EQ(text.substr(0, text.find("\r\n") + 2), "INFO     \tafter\r\n") << int{asynchronous};
    }
}

TEST_F(Logger, ShutdownWhileAnotherThreadLogsAndDrainsEndsCleanly) {
    qvsl_logger* logger = nullptr;
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, 1, nullptr), 0u);
    ASSERT_EQ(qvsl_log_filter_set(logger, 5, QVSL_LOG_LEVEL_INFO | kCrLf), 0u);
    // The window is a few instructions wide; before it was closed, 200 rounds
    // hung within the first few dozen.
    constexpr int kRounds = 200;
    // Only the logging thread of the current round adds to this, and it is joined before the next
    // round and before the reading below, so no lock is needed.
    std::set<std::string> refused;
    {
        // The failure looked for here is a hang, not a wrong value, so the rounds get a time
        // limit.
        watchdog guard(std::chrono::seconds(120), "shutdown while logging and draining");
        for (int round = 0; round < kRounds; ++round) {
            std::atomic<bool> started{false}, stop{false};
            std::thread logging([&] {
                // This line is queued before the shutdown begins: it must arrive.
                EXPECT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "round %d first", round), 0u);
                EXPECT_EQ(qvsl_log_drain(), 0u);
                // Set only when the first line has been queued and drained, so the shutdown cannot
                // come before it.
                started = true;
                for (int i = 0; !stop; ++i) {
                    const qvsl_error_code code =
                        write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "round %d line %d", round, i);
                    if (code != 0) {
                        // While the package is down a write may be refused, but only as not
                        // initialized. A drain has to answer 0 even then.
                        EXPECT_EQ(code, 0x90080007u);
                        refused.insert("round " + std::to_string(round) + " line " + std::to_string(i) + "\r\n");
                    }
                    EXPECT_EQ(qvsl_log_drain(), 0u);
                }
            });
            while (!started) std::this_thread::yield();
            // Gives the other thread time to be in the middle of its writing and draining when the
            // shutdown starts.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ASSERT_EQ(qvsl_log_shutdown(), 0u);
            // Comes after the shutdown, so that the thread keeps logging all the way through it.
            stop = true;
            // The thread must be gone before the package is initialized again, or a late write of
            // this round would be accepted in the next one.
            logging.join();
            ASSERT_EQ(qvsl_log_initialize(), 0u);
        }
    }
    ASSERT_EQ(qvsl_log_close(logger), 0u);
    ASSERT_EQ(qvsl_log_drain(), 0u);
    const std::string text = body();
    const std::regex line(R"(round \d+ (first|line \d+)\r\n)");
    std::set<std::string> seen;
    size_t at = 0;
    // Reads line by line until an empty line, which is where the stop banner begins.
    while (at < text.size() && text.compare(at, 2, "\r\n") != 0) {
        const size_t end = text.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string one = text.substr(at, end + 2 - at);
        EXPECT_TRUE(std::regex_match(one, line)) << one;
        // Every line has its own text, so a failed insertion means that it was written twice.
        EXPECT_TRUE(seen.insert(one).second) << "twice: " << one;
        // An answer other than 0 is a promise that the line will not appear later.
        EXPECT_EQ(refused.count(one), 0u) << "refused, yet written: " << one;
        at = end + 2;
    }
    for (int round = 0; round < kRounds; ++round)
        EXPECT_EQ(seen.count("round " + std::to_string(round) + " first\r\n"), 1u) << round;
}

TEST_F(Logger, AsynchronousLoggersSharingTheWriterRollAndKeepEveryLineInOrder) {
    // One rolls with archives while lines of both are queued between each other.
    const std::string other_path = qvsl_test::utf8(dir_ / "other.log");
    qvsl_logger* rolling = nullptr;
    qvsl_logger* other = nullptr;
    // A small limit with archives makes this logger switch files several times while the shared
    // writer also serves the other one.
    ASSERT_EQ(qvsl_log_open(&rolling, path_.c_str(), 4000, 1, 1, nullptr), 0u);
    ASSERT_EQ(qvsl_log_open(&other, other_path.c_str(), 0, 0, 1, nullptr), 0u);
    for (qvsl_logger* logger : {rolling, other}) ASSERT_EQ(qvsl_log_filter_set(logger, 5, QVSL_LOG_LEVEL_INFO | kCrLf), 0u);
    constexpr int kThreads = 4, kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Every third line goes to the other logger, so each thread keeps changing between the
            // two.
            for (int i = 0; i < kLines; ++i)
                EXPECT_EQ(write(i % 3 == 0 ? other : rolling, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "t%d line %03d", t, i), 0u);
        });
    for (auto& th : threads) th.join();
    ASSERT_EQ(qvsl_log_close(rolling), 0u);
    ASSERT_EQ(qvsl_log_close(other), 0u);
    ASSERT_EQ(qvsl_log_drain(), 0u);

    // The archives in their order, then the log.
    std::string rolled;
    int archives = 0;
    // Archive numbers are handed out without gaps, so the first missing one ends the search.
    for (int n = 1; n <= 100; ++n) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".%02d", n);
        if (!fs::exists(path_ + suffix)) break;
        rolled += read_all(path_ + suffix);
        ++archives;
    }
    rolled += read_all(path_);
    // Each thread sends 266 of its 400 lines here. Four threads with lines of 13 bytes make 13832,
    // which takes at least three full files of 4000.
    EXPECT_GT(archives, 2);
    const std::string others = read_all(other_path);
    for (int t = 0; t < kThreads; ++t) {
        // Each file has its own search position, because order is kept between one thread's lines
        // in the same file, not across the two files.
        size_t in_rolled = 0, in_other = 0;
        for (int i = 0; i < kLines; ++i) {
            char line[32];
            std::snprintf(line, sizeof line, "t%d line %03d\r\n", t, i);
            const std::string& text = i % 3 == 0 ? others : rolled;
            size_t& from = i % 3 == 0 ? in_other : in_rolled;
            // Each line comes after the one its thread wrote before it.
            const size_t at = text.find(line, from);
            ASSERT_NE(at, std::string::npos) << line;
            // Moves past the start of this match, so the next search can only find something
            // later.
            from = at + 1;
        }
    }
}

#ifndef _WIN32
namespace {
// Holds the process's file-size limit at `size` bytes, so that a write past
// it fails (after writing what fits) as on a full disk; the kernel's signal
// for it is ignored meanwhile.
class file_size_limit {
public:
    explicit file_size_limit(uint64_t size) {
        // Ignored before the limit is lowered, since the signal's default action would end the
        // process instead of letting the write fail.
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old_), 0);
        rlimit limit = old_;
        // Only the soft limit is lowered. The hard limit stays, which lets an ordinary process
        // raise the soft one again afterwards.
        limit.rlim_cur = static_cast<rlim_t>(size);
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~file_size_limit() {
        // The limit goes back first, so the signal is never live while the low limit still holds.
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &old_), 0);
        std::signal(SIGXFSZ, old_handler_);
    }
    // A copy would restore the limit and the signal handling a second time.
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};
}  // namespace

TEST_F(Logger, AFailingWriteIsAnsweredAndTheLineItToreIsFinishedOnceWritesGoAgain) {
    qvsl_logger* logger = nullptr;
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, 0, nullptr), 0u);
    ASSERT_EQ(qvsl_log_filter_set(logger, 5, QVSL_LOG_LEVEL_INFO | kCrLf), 0u);
    ASSERT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "first"), 0u);
    const uint64_t size = fs::file_size(path_);
    {
        // Ten more bytes fit, so the file ends in "second, to" until the limit is lifted.
        file_size_limit full(size + 10);  // the next line goes out half
        const qvsl_error_code torn = write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "second, torn by the full file");
        EXPECT_TRUE(QVSL_IS_ERROR(torn) && QVSL_CODE_PACKAGE(torn) == QVSL_PKG_FILESYSTEM) << std::hex << torn;
        // Nothing may follow the torn line before its end.
        EXPECT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "refused meanwhile"), torn);
        EXPECT_EQ(fs::file_size(path_), size + 10);
    }
    // Writing this line first sends the rest of the torn one, which is why that line comes out
    // whole even though its call answered an error.
    ASSERT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "third"), 0u);
    EXPECT_EQ(body(), "first\r\nsecond, torn by the full file\r\nthird\r\n");

    // A tail that never goes is the closing's answer.
    const uint64_t before_close = fs::file_size(path_);
    {
        // Four more bytes fit, which is just "four".
        file_size_limit full(before_close + 4);
        const qvsl_error_code torn = write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "fourth, never finished");
        EXPECT_TRUE(QVSL_IS_ERROR(torn)) << std::hex << torn;
        // The close cannot finish the torn line either and answers with that line's code. The stop
        // banner must not follow half a line, so the file ends with the four bytes.
        EXPECT_EQ(qvsl_log_close(logger), torn);
    }
    EXPECT_EQ(read_all(path_).substr(before_close), "four");
}
#endif

namespace {
using qvsl_test::call_fault;
using qvsl_test::file_call;
constexpr qvsl_error_code kDiskFull = 0x90030043u;  // what a failing write answers
constexpr qvsl_error_code kIoError = 0x9003003Eu;   // what any other failing file call answers

// Goes on one character after each match, so matches that overlap are counted too.
size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
}  // namespace

TEST_F(Logger, AFullDiskRefusesASynchronousLineWithItsCodeAndTheLogGoesOnOnceThereIsRoom) {
    qvsl_logger* logger = nullptr;
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, 0, nullptr), 0u);
    ASSERT_EQ(qvsl_log_filter_set(logger, 5, QVSL_LOG_LEVEL_INFO | kCrLf), 0u);
    ASSERT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "before"), 0u);
    {
        // With 0 no write succeeds. Not a byte of the line goes out, so nothing has to be finished
        // later and the line is simply dropped.
        call_fault full(file_call::write, 0);
        EXPECT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "while full"), kDiskFull);
    }
    {
        // The write goes out in pieces of 4 bytes, and the disk is full after the first.
        call_fault full(file_call::write, 1, 4);
        // The first piece, "torn", is already in the file, so the logger keeps the rest and sends
        // it before the next line that succeeds.
        EXPECT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "torn line"), kDiskFull);
        EXPECT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "refused after it"), kDiskFull);
    }
    ASSERT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "after"), 0u);
    // The torn line is complete, while the two lines refused outright left no trace.
    EXPECT_EQ(body(), "before\r\ntorn line\r\nafter\r\n");
    ASSERT_EQ(qvsl_log_close(logger), 0u);
}

TEST_F(Logger, AFullDiskLosesNoLineOfTheWriterOnceThereIsRoom) {
    qvsl_logger* logger = nullptr;
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, 1, nullptr), 0u);
    ASSERT_EQ(qvsl_log_filter_set(logger, 5, QVSL_LOG_LEVEL_INFO | kCrLf), 0u);
    std::string expected;
    {
        call_fault full(file_call::write, 0);
        for (int i = 0; i < 50; ++i) {
            // The answer is 0 although the disk is full: the line is only queued here, and the
            // writer meets the failure later.
            ASSERT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "queued %d", i), 0u);
            expected += "queued " + std::to_string(i) + "\r\n";
            if (i % 10 == 0) {
                ASSERT_EQ(qvsl_log_drain(), 0u);  // several batches meet the full disk
            }
        }
        // The drain answers 0 with lines still unwritten, so its answer does not tell that they
        // are on disk.
        ASSERT_EQ(qvsl_log_drain(), 0u);
        // Shows that the writer did run into the full disk, without which the test would prove
        // nothing.
        EXPECT_GT(full.failures(), 0);
    }
    // There is room again: the 50 lines held back must go out before this one.
    ASSERT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "after"), 0u);
    ASSERT_EQ(qvsl_log_drain(), 0u);
    EXPECT_EQ(body(), expected + "after\r\n");
    ASSERT_EQ(qvsl_log_close(logger), 0u);
}

TEST_F(Logger, AFailingFlushOrCloseIsTheClosingsAnswerAndKeepsTheLines) {
    // Both calls come at the end of a log, after the last bytes were handed over, so their failure
    // must not cost any text.
    for (const file_call call : {file_call::flush, file_call::close}) {
        fs::remove(path_);
        qvsl_logger* logger = nullptr;
        ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, 0, nullptr), 0u);
        ASSERT_EQ(qvsl_log_filter_set(logger, 5, QVSL_LOG_LEVEL_INFO | kCrLf), 0u);
        ASSERT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "kept"), 0u);
        {
            call_fault failing(call, 0);
            EXPECT_EQ(qvsl_log_close(logger), kIoError) << static_cast<int>(call);
            // One failure only: the call is not tried again.
            EXPECT_EQ(failing.failures(), 1);
        }
        const std::string text = read_all(path_);
        // The stop banner is there as well, so it was written before the failing call.
        EXPECT_NE(text.find("\r\n\r\nkept\r\n\r\n* Logging stopped:\t"), std::string::npos) << text;
    }
}

TEST_F(Logger, AnArchiveThatCannotBeMadeKeepsTheLogAndNamesNoArchive) {
    // At open: the open fails with the move's code and the old log is whole.
    write_file(path_, std::string(3000, 'o'));
    qvsl_logger* logger = nullptr;
    {
        call_fault refused(file_call::rename, 0);
        EXPECT_EQ(qvsl_log_open(&logger, path_.c_str(), 1000, 1, 0, nullptr), kIoError);
    }
    // Only the first 3000 bytes are compared, because the try to roll may have added its banner
    // behind them.
    EXPECT_EQ(read_all(path_).substr(0, 3000), std::string(3000, 'o'));
    EXPECT_FALSE(fs::exists(path_ + ".01"));

    // While lines go in: the line that reaches the limit answers the move's
    // code and is kept with every other; the next try waits a limit's worth.
    fs::remove(path_);
    ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 1000, 1, 0, nullptr), 0u);
    ASSERT_EQ(qvsl_log_filter_set(logger, 5, QVSL_LOG_LEVEL_INFO | kCrLf), 0u);
    int refused_lines = 0;
    int line = 0;
    {
        call_fault refused(file_call::rename, 0);
        // About 1.5 limits' worth: one try, then the wait.
        for (; line < 25; ++line) {
            // A line is 56 bytes with its CR LF, so 25 of them make 1400: past the limit of 1000
            // once, but short of a second limit's worth.
            const qvsl_error_code code = write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "%054d", line);
            if (code != 0) {
                // This code does not mean that the line was dropped: the count at the end expects
                // it in a file like the others.
                EXPECT_EQ(code, kIoError);
                ++refused_lines;
            }
        }
        EXPECT_EQ(refused.failures(), 1);
    }
    EXPECT_EQ(refused_lines, 1);
    EXPECT_FALSE(fs::exists(path_ + ".01"));
    // Kept to be compared with the archive made later.
    const std::string kept = read_all(path_);
    EXPECT_EQ(kept.find("Previous log"), std::string::npos);
    // The rolling banner was written before the move failed, and the log then went on in the same
    // file with a continued banner that names no previous log.
    EXPECT_EQ(count_of(kept, "* Log rolling (max size=1000):\t"), 1u);
    EXPECT_EQ(count_of(kept, "* Logging continued:\t"), 1u);

    // Once moves go again, the next roll archives all of it.
    for (; line < 60; ++line) ASSERT_EQ(write(logger, 5, QVSL_LOG_LEVEL_INFO, 0, nullptr, "%054d", line), 0u);
    ASSERT_EQ(qvsl_log_close(logger), 0u);
    ASSERT_TRUE(fs::exists(path_ + ".01"));
    // The archive begins with exactly what was in the log when the moves failed, so that text was
    // neither cut nor rewritten.
    EXPECT_EQ(read_all(path_ + ".01").substr(0, kept.size()), kept);
    std::string all;
    for (const char* suffix : {".01", ".02", ".03", ".04", ""})
        if (fs::exists(path_ + suffix)) all += read_all(path_ + suffix);
    EXPECT_NE(read_all(path_).find("Previous log:\t" + path_ + ".0"), std::string::npos);
    for (int i = 0; i < 60; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "%054d\r\n", i);
        // Exactly once: a missing line and one written again after the failed roll are both
        // caught.
        EXPECT_EQ(count_of(all, text), 1u) << i;
    }
}

// A logger that wrote nothing (every write fails) removes its path on
// closing only when that is the empty regular file it made itself.
TEST_F(Logger, ALogThatTookNoByteIsRemovedOnlyWhenItIsTheEmptyFileTheLoggerMade) {
    enum class kind { regular, fifo };
    struct emptiness_case {
        const char* what;
        // These are plain function pointers, which only lambdas without captures convert to; the
        // path is therefore passed in.
        void (*before_open)(const std::string& path);
        void (*while_open)(const std::string& path);
        bool removed;
        kind left;
        const char* content;
    };
    const auto nothing = [](const std::string&) {};
#ifndef _WIN32
    const auto make_fifo = [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path; };
#endif
    // Only the first file may go: the logger made it, and at closing it is still that file, empty
    // and regular. Each other case breaks one of these conditions, by who made it, by its content
    // or by what now has the name.
    const emptiness_case cases[] = {
        {"a path the logger made", nothing, nothing, true, kind::regular, ""},
        {"an empty file the test made", [](const std::string& path) { write_file(path, ""); }, nothing, false,
         kind::regular, ""},
#ifndef _WIN32  // on Windows the log's handle shares no writing
        {"a file the logger made that another wrote to",
         nothing, [](const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::app) << "theirs"; },
         false, kind::regular, "theirs"},
        {"a FIFO the test made", make_fifo, nothing, false, kind::fifo, nullptr},
        {"a FIFO put in the place of the file the logger made", nothing,
         [](const std::string& path) {
             // Made under another name and then moved over the log, so that the path changes hands
             // while the logger still holds its own file open.
             ASSERT_EQ(mkfifo((path + ".fifo").c_str(), 0600), 0);
             ASSERT_EQ(std::rename((path + ".fifo").c_str(), path.c_str()), 0);
         },
         false, kind::fifo, nullptr},
#endif
    };
    for (const emptiness_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the last case left, FIFOs included.
        fs::remove(path_);
        c.before_open(path_);
        {
            // With every write failing, neither banner reaches the file. Open and close still
            // answer 0.
            call_fault full(file_call::write, 0);
            qvsl_logger* logger = nullptr;
            ASSERT_EQ(qvsl_log_open(&logger, path_.c_str(), 0, 0, 0, nullptr), 0u);
            c.while_open(path_);
            EXPECT_EQ(qvsl_log_close(logger), 0u);
            // Makes sure that writes were really tried and failed, so the log is empty for the
            // intended reason.
            EXPECT_GT(full.failures(), 0);
        }
        // Looks at the name itself without following a link or opening it.
        const fs::file_status status = fs::symlink_status(path_);
        if (c.removed) {
            EXPECT_FALSE(fs::exists(status));
            continue;
        }
        // The checks below need something at the path. Failing and going on keeps the other cases
        // running.
        if (!fs::exists(status)) {
            ADD_FAILURE() << "removed";
            continue;
        }
        // A FIFO is only checked for its type, as reading it would wait for a writer that never
        // comes.
        if (c.left == kind::fifo) {
            EXPECT_TRUE(fs::is_fifo(status));
        } else {
            EXPECT_TRUE(fs::is_regular_file(status));
            EXPECT_EQ(read_all(path_), c.content);
        }
    }
}
