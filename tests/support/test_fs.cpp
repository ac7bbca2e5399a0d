/*
 * Runs the file calls against real files and reads the results back through the standard library,
 * so that the library under test does not vouch for itself. The fixture gives a test its own
 * temporary folder and one reference to the package. Two sets of helpers with the same names, one
 * for Windows and one for POSIX, reach the standard streams below the library and let most test
 * bodies be shared. Lack of memory and failing system calls are provoked on purpose, and each such
 * fault has to end before the test looks at the outcome.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "os_support.h"
#include "qvsl_fs.h"
#include "qvsl_log.h"
#include "qvsl_memory.h"
#include "qvsl_string.h"
#include "syscall_fault.h"

namespace fs = std::filesystem;

namespace {

// Spelled as numbers, so that a value changed in the library fails here instead of following along
// unnoticed.
constexpr qvsl_error_code kInvalidArg = 0x90030001u;
constexpr qvsl_error_code kNoMemory = 0x90030002u;
constexpr qvsl_error_code kBusy = 0x90030006u;
constexpr qvsl_error_code kAccess = 0x90030040u;
constexpr qvsl_error_code kNotFound = 0x90030041u;
constexpr qvsl_error_code kExists = 0x10030042u;  // a warning
constexpr qvsl_error_code kInvalidName = 0x90030046u;
constexpr qvsl_error_code kTooLarge = 0x90030048u;
constexpr qvsl_error_code kInvalidUtf8 = 0x900503A0u;
constexpr qvsl_error_code kDiskFull = 0x90030043u;
constexpr qvsl_error_code kIoError = 0x9003003Eu;  // a failure the platform has no closer number for

// Each test works in a folder of its own.
class Files : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qvsl_fs_initialize(), 0u);
        // The process number keeps test programs running side by side apart, and the test name
        // does the same for tests within one program.
        dir_ = fs::temp_directory_path() /
               ("qvsl_fs_" + std::to_string(qvsl_test::process_id()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process numbers are reused, so a run that was cut short may have left a folder of this
        // name. Its files would spoil the tests that expect a name to be missing.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // This form of remove_all throws when something cannot be removed, which shows up as a
        // failure of the test that left it behind.
        fs::remove_all(dir_);
        EXPECT_EQ(qvsl_fs_shutdown(), 0u);
    }

    // The name joined as bytes: a path object would re-encode bytes that are not UTF-8.
    std::string path(const std::string& name) const {
        // On Windows the separator is a wchar_t, hence the cast. Both possible separators are
        // ASCII, so nothing is lost by narrowing.
        return dir() + static_cast<char>(fs::path::preferred_separator) + name;
    }
    std::string dir() const { return qvsl_test::utf8(dir_); }

    static void put(const std::string& file, const std::string& content) {
        // The stream is a temporary, so the file is flushed and closed when the statement ends. An
        // earlier content is replaced. A failure to open goes unreported and shows only in the
        // checks that follow.
        std::ofstream(file, std::ios::binary) << content;
    }
    static std::string get(const std::string& file) {
        // A file that cannot be opened gives an empty string as well. Where a test expects "",
        // that alone does not prove that the file exists.
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path dir_;
};

// qvsl_fs_printf takes a va_list, so this wrapper turns ordinary arguments into one. The code is
// kept in a variable because va_end has to run before the function returns.
qvsl_error_code print(qvsl_fs_file* file, size_t* count, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const qvsl_error_code code = qvsl_fs_printf(file, format, args, count);
    va_end(args);
    return code;
}

// The standard streams and files below the library, as each system has them.
#ifdef _WIN32
using os_handle = HANDLE;
const DWORD kStdIn = STD_INPUT_HANDLE, kStdOut = STD_OUTPUT_HANDLE, kStdErr = STD_ERROR_HANDLE;

os_handle create_file(const std::string& name) {
    // The share mode of 0 keeps others from opening the file while this handle lives, so a test
    // has to close the handle before it reads the file back.
    return CreateFileW(qvsl_test::wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}
bool valid(os_handle handle) { return handle != INVALID_HANDLE_VALUE; }
long write_to(os_handle handle, const char* data, size_t size) {
    DWORD put = 0;
    // The -1 on failure matches what write returns on POSIX, so callers can test for a result of 0
    // or less on both systems.
    return WriteFile(handle, data, static_cast<DWORD>(size), &put, nullptr) ? static_cast<long>(put) : -1;
}
void close_handle(os_handle handle) { CloseHandle(handle); }
bool make_pipe(os_handle ends[2]) { return CreatePipe(&ends[0], &ends[1], nullptr, 0) != FALSE; }
bool stream_open(DWORD stream) {
    DWORD flags = 0;
    // Asking for the flags of a closed handle fails, which makes this a test for openness that
    // moves no data.
    return GetHandleInformation(GetStdHandle(stream), &flags) != FALSE;
}
long write_stream(DWORD stream, const char* data, size_t size) { return write_to(GetStdHandle(stream), data, size); }

// Points a standard stream at another handle for one scope.
class Redirect {
public:
    // The old handle is fetched before the new one is set. SetStdHandle only changes which handle
    // the process looks up and closes neither, so the saved one stays valid and the target still
    // belongs to the caller.
    Redirect(DWORD stream, os_handle target) : stream_(stream), saved_(GetStdHandle(stream)) {
        SetStdHandle(stream, target);
    }
    ~Redirect() { SetStdHandle(stream_, saved_); }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    DWORD stream_;
    HANDLE saved_;
};
#else
using os_handle = int;
constexpr int kStdIn = STDIN_FILENO, kStdOut = STDOUT_FILENO, kStdErr = STDERR_FILENO;

os_handle create_file(const std::string& name) { return ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600); }
bool valid(os_handle handle) { return handle >= 0; }
long write_to(os_handle handle, const char* data, size_t size) { return static_cast<long>(::write(handle, data, size)); }
void close_handle(os_handle handle) { close(handle); }
// As with CreatePipe, ends[0] is the end to read from and ends[1] the end to write to.
bool make_pipe(os_handle ends[2]) { return pipe(ends) == 0; }
// F_GETFD fails on a descriptor that is not open and changes nothing on one that is.
bool stream_open(int stream) { return fcntl(stream, F_GETFD) != -1; }
long write_stream(int stream, const char* data, size_t size) { return write_to(stream, data, size); }

// Points a standard stream at another descriptor for one scope.
class Redirect {
public:
    // dup2 closes whatever the stream number stood for, so a duplicate of it must be taken first
    // or the original could not be brought back. The target keeps its own descriptor, which the
    // caller still has to close.
    Redirect(int stream, int target) : stream_(stream), saved_(dup(stream)) { dup2(target, stream); }
    ~Redirect() {
        // The order matters: the saved duplicate may be closed only once the stream refers to the
        // original again.
        dup2(saved_, stream_);
        close(saved_);
    }
    // A copy would restore the stream twice and close the saved descriptor twice, the second time
    // perhaps hitting a descriptor opened since.
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;

private:
    int stream_;
    int saved_;
};
#endif

}  // namespace

// Not a test of the fixture, whose set-up would already hold a reference and break the expected
// count of 0.
TEST(FilesLifeCycle, HoldsMemoryAndStringAndWorksWithoutIt) {
    ASSERT_EQ(qvsl_fs_init_count(), 0u);
    // Compared relative to this starting value, so references to the string package held elsewhere
    // do not disturb the test.
    const uint32_t strings = qvsl_string_init_count();
    ASSERT_EQ(qvsl_fs_initialize(), 0u);
    EXPECT_EQ(qvsl_string_init_count(), strings + 1);
    EXPECT_EQ(qvsl_fs_shutdown(), 0u);
    EXPECT_EQ(qvsl_string_init_count(), strings);
    EXPECT_EQ(qvsl_fs_shutdown(), QVSL_NOT_INITIALIZED);

    // No operation looks at the count.
    uint8_t exists = 9;
    // The 9 set above is neither yes nor no, so reading 1 afterwards proves that the call stored
    // an answer.
    EXPECT_EQ(qvsl_fs_folder_exists("/", &exists), 0u);
    EXPECT_EQ(exists, 1u);
}

TEST_F(Files, OpenCreatesEmptiesOrRefusesAsTheFlagsSay) {
    const std::string file = path("data");
    qvsl_fs_file* f = nullptr;
    // Neither of these two flag words may create a file: emptying an existing file needs one to be
    // there.
    EXPECT_EQ(qvsl_fs_open(file.c_str(), QVSL_FS_READ, 3, &f), kNotFound);
    EXPECT_EQ(qvsl_fs_open(file.c_str(), QVSL_FS_WRITE | QVSL_FS_TRUNCATE_EXISTING, 3, &f), kNotFound);
    EXPECT_FALSE(fs::exists(file));

    // 0x10 creates the file and keeps what an existing one holds.
    ASSERT_EQ(qvsl_fs_open(file.c_str(), QVSL_FS_WRITE | QVSL_FS_OPEN_ALWAYS, 3, &f), 0u);
    size_t count = 0;
    ASSERT_EQ(qvsl_fs_write(f, "hello", 5, &count), 0u);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(qvsl_fs_close(f), 0u);
    ASSERT_EQ(qvsl_fs_open(file.c_str(), QVSL_FS_WRITE | QVSL_FS_OPEN_ALWAYS, 3, &f), 0u);
    // The reopened file is written from its start and not shortened: one byte over "hello" leaves
    // "Jello", still five bytes long.
    ASSERT_EQ(qvsl_fs_write(f, "J", 1, nullptr), 0u);
    EXPECT_EQ(qvsl_fs_close(f), 0u);
    EXPECT_EQ(get(file), "Jello");

    // Append writes at the end whatever else the word says; the write bit is ignored.
    ASSERT_EQ(qvsl_fs_open(file.c_str(), QVSL_FS_READ | QVSL_FS_WRITE | QVSL_FS_APPEND, 3, &f), 0u);
    char first[2] = {};
    // The read leaves the position at 1. If the write below went there, it would replace the 'e';
    // instead the file grows from 5 to 6 bytes.
    ASSERT_EQ(qvsl_fs_read(f, first, 1, &count), 0u);
    EXPECT_EQ(first[0], 'J');
    ASSERT_EQ(qvsl_fs_write(f, "!", 1, nullptr), 0u);
    uint64_t size = 0;
    ASSERT_EQ(qvsl_fs_size(f, &size), 0u);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(qvsl_fs_close(f), 0u);
    EXPECT_EQ(get(file), "Jello!");

    // 0x20 and 0x30 empty an existing file, with or without write access.
    for (const uint32_t flags : {QVSL_FS_WRITE | QVSL_FS_TRUNCATE_EXISTING, QVSL_FS_WRITE | QVSL_FS_CREATE_ALWAYS,
                                 QVSL_FS_READ | QVSL_FS_TRUNCATE_EXISTING, QVSL_FS_CREATE_ALWAYS}) {
        // Filled anew in each round, so that the empty file found afterwards is the work of this
        // open and not of the one before.
        put(file, "old content");
        ASSERT_EQ(qvsl_fs_open(file.c_str(), flags, 3, &f), 0u) << flags;
        ASSERT_EQ(qvsl_fs_size(f, &size), 0u);
        EXPECT_EQ(size, 0u) << flags;
        EXPECT_EQ(qvsl_fs_close(f), 0u);
        EXPECT_EQ(get(file), "") << flags;
    }
    // Reading to the end gives a count of 0.
    put(file, "ab");
    ASSERT_EQ(qvsl_fs_open(file.c_str(), QVSL_FS_READ, 1, &f), 0u);
    char buffer[8];
    // Asking for 8 bytes where 2 are left is a success with a short count. The end of the file is
    // told by the next count, 0, and not by an error code.
    ASSERT_EQ(qvsl_fs_read(f, buffer, sizeof buffer, &count), 0u);
    EXPECT_EQ(count, 2u);
    ASSERT_EQ(qvsl_fs_read(f, buffer, sizeof buffer, &count), 0u);
    EXPECT_EQ(count, 0u);
    // A handle opened only for reading cannot write.
    EXPECT_EQ(qvsl_fs_write(f, "x", 1, &count), kAccess);
    EXPECT_EQ(qvsl_fs_close(f), 0u);
}

TEST_F(Files, OpenMapsPlatformErrorsAndRefusesBadArguments) {
    put(path("plain"), "x");
    // 300 bytes in one name exceed the 255 that common file systems allow for a single component.
    const std::string long_name = path(std::string(300, 'n'));
    struct Case {
        std::string name;
        uint32_t flags;
        qvsl_error_code code;
    };
    // The two encoding rows differ in kind. In the first, \xC3 announces a two-byte character but
    // '(' cannot continue it. In the second, the four bytes are well-formed UTF-8 for a character
    // beyond U+FFFF, and the name is refused all the same.
    const Case cases[] = {
        {path("missing"), QVSL_FS_READ, kNotFound},
        {path("no/such/folder"), QVSL_FS_WRITE | QVSL_FS_CREATE_ALWAYS, kNotFound},
        {path("plain/below"), QVSL_FS_READ, kNotFound},  // a file on the way
        {dir(), QVSL_FS_READ, kAccess},  // a folder is no file
        {dir(), QVSL_FS_WRITE | QVSL_FS_OPEN_ALWAYS, kAccess},
        {long_name, QVSL_FS_WRITE | QVSL_FS_CREATE_ALWAYS, kInvalidName},
        {path("bad\xC3(name"), QVSL_FS_WRITE | QVSL_FS_CREATE_ALWAYS, kInvalidUtf8},
        {path("four-byte\xF0\x9F\x98\x80"), QVSL_FS_WRITE | QVSL_FS_CREATE_ALWAYS, kInvalidUtf8},
    };
    for (const Case& c : cases) {
        // A fresh null pointer in each round, so that a handle given out by a failed open would
        // show.
        qvsl_fs_file* f = nullptr;
        EXPECT_EQ(qvsl_fs_open(c.name.c_str(), c.flags, 3, &f), c.code) << c.name;
        EXPECT_EQ(f, nullptr);
    }
    // Nothing was created.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);

    qvsl_fs_file* f = nullptr;
    EXPECT_EQ(qvsl_fs_open(nullptr, QVSL_FS_READ, 1, &f), kInvalidArg);
    EXPECT_EQ(qvsl_fs_open(path("plain").c_str(), QVSL_FS_READ, 1, nullptr), kInvalidArg);
    // Closing nothing is a success, while the other calls below refuse a null file.
    EXPECT_EQ(qvsl_fs_close(nullptr), 0u);
    char buffer[4];
    uint64_t size = 0;
    EXPECT_EQ(qvsl_fs_read(nullptr, buffer, 1, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_fs_write(nullptr, buffer, 1, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_fs_size(nullptr, &size), kInvalidArg);
    EXPECT_EQ(qvsl_fs_flush(nullptr), kInvalidArg);
    ASSERT_EQ(qvsl_fs_open(path("plain").c_str(), QVSL_FS_READ, 1, &f), 0u);
    EXPECT_EQ(qvsl_fs_read(f, nullptr, 1, nullptr), kInvalidArg);
    // The file was opened only for reading, yet the answer is not kAccess: the null buffer is
    // refused before the question of access comes up.
    EXPECT_EQ(qvsl_fs_write(f, nullptr, 1, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_fs_size(f, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_fs_close(f), 0u);

    // Without memory for the file object nothing is opened or created.
    qvsl_memory_fail_after(0);
    EXPECT_EQ(qvsl_fs_open(path("new").c_str(), QVSL_FS_WRITE | QVSL_FS_CREATE_ALWAYS, 3, &f), kNoMemory);
    // Ends the failures. Left in force, the setting would also hit allocations in the tests that
    // follow.
    qvsl_memory_fail_after(-1);
    EXPECT_FALSE(fs::exists(path("new")));
}

TEST_F(Files, CreatedFilesBelongToTheirOwnerOnly) {
    const std::string normal = path("normal"), read_only = path("read-only");
    ASSERT_EQ(qvsl_fs_write_file(normal.c_str(), "x", 1, 0), 0u);
#ifdef _WIN32
    // Windows files take their folder's access rules; read-only is an attribute.
    EXPECT_EQ(GetFileAttributesW(qvsl_test::wide(normal).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
#else
    struct stat info {};
    ASSERT_EQ(stat(normal.c_str(), &info), 0);
    // The mask keeps the nine permission bits and drops the file type. Exactly 0600 means that
    // group and others get nothing, even where the umask would have let them.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
#endif

    // Readable and not writable: read-only, though this open may still write.
    qvsl_fs_file* f = nullptr;
    // The last argument but one describes the file for later opens, while the flags give this
    // handle its access. That is how a file that ends up read-only can still be filled here.
    ASSERT_EQ(qvsl_fs_open(read_only.c_str(), QVSL_FS_WRITE | QVSL_FS_CREATE_ALWAYS, QVSL_FS_PERMISSION_READ, &f),
              0u);
    EXPECT_EQ(qvsl_fs_write(f, "data", 4, nullptr), 0u);
    EXPECT_EQ(qvsl_fs_close(f), 0u);
#ifdef _WIN32
    EXPECT_NE(GetFileAttributesW(qvsl_test::wide(read_only).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_EQ(get(read_only), "data");
    // Else the folder cannot be removed.
    SetFileAttributesW(qvsl_test::wide(read_only).c_str(), FILE_ATTRIBUTE_NORMAL);
#else
    ASSERT_EQ(stat(read_only.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0400u);
    EXPECT_EQ(get(read_only), "data");
#endif
}

// Windows share modes: readers that share reading coexist; any open that
// writes, or that shares nothing, stands alone, and a refused open leaves the
// file as it was.
TEST_F(Files, OpensThatDoNotShareAreRefused) {
    const std::string file = path("log");
    put(file, "content");
    // The upper digit says what happens to the file: 0x10 keeps an existing one or creates it,
    // 0x30 starts it empty, and 0 needs it to exist. The lower digit holds the access bits, so
    // kLog and kFresh both write and kRead does not.
    constexpr uint32_t kLog = 0x17, kFresh = 0x33, kRead = 0x01;

    qvsl_fs_file* log = nullptr;
    ASSERT_EQ(qvsl_fs_open(file.c_str(), kLog, 3, &log), 0u);
    qvsl_fs_file* other = nullptr;
    EXPECT_EQ(qvsl_fs_open(file.c_str(), kRead, 1, &other), kBusy);
    EXPECT_EQ(qvsl_fs_open(file.c_str(), kFresh, 3, &other), kBusy);
    // Emptying is writing, also for an open without write access.
    EXPECT_EQ(qvsl_fs_open(file.c_str(), kRead | QVSL_FS_TRUNCATE_EXISTING, 1, &other), kBusy);
    EXPECT_EQ(qvsl_fs_open(file.c_str(), QVSL_FS_CREATE_ALWAYS, 3, &other), kBusy);
    void* data = nullptr;
    size_t size = 0;
    EXPECT_EQ(qvsl_fs_read_file(file.c_str(), &data, &size, 0), kBusy);
    EXPECT_EQ(qvsl_fs_write_file(file.c_str(), "x", 1, 0), kBusy);
    // Some of the refused opens above ask for an empty file. Had the file been emptied as part of
    // opening it, before the conflict was noticed, the content would be gone by now.
    EXPECT_EQ(get(file), "content");
    EXPECT_EQ(qvsl_fs_close(log), 0u);

    qvsl_fs_file* reader = nullptr;
    ASSERT_EQ(qvsl_fs_open(file.c_str(), kRead, 1, &reader), 0u);
    ASSERT_EQ(qvsl_fs_open(file.c_str(), kRead, 1, &other), 0u);
    EXPECT_EQ(qvsl_fs_close(other), 0u);
    // The second reader is closed by now; a single remaining reader is enough to keep a writer
    // out.
    EXPECT_EQ(qvsl_fs_open(file.c_str(), kFresh, 3, &other), kBusy);
    EXPECT_EQ(qvsl_fs_open(file.c_str(), QVSL_FS_CREATE_ALWAYS, 3, &other), kBusy);
    EXPECT_EQ(get(file), "content");
    EXPECT_EQ(qvsl_fs_close(reader), 0u);

    // This time the first open refuses to share, so even a plain reader is turned away, although
    // two readers got along above.
    ASSERT_EQ(qvsl_fs_open(file.c_str(), kRead | QVSL_FS_NO_SHARING, 1, &reader), 0u);
    EXPECT_EQ(qvsl_fs_open(file.c_str(), kRead, 1, &other), kBusy);
    EXPECT_EQ(qvsl_fs_close(reader), 0u);

    // The very flags refused twice above succeed once all handles are closed. Closing therefore
    // gives up the claim on the file, and the refusals came from the other handles and not from
    // the flags.
    ASSERT_EQ(qvsl_fs_open(file.c_str(), kFresh, 3, &log), 0u);
    EXPECT_EQ(qvsl_fs_close(log), 0u);
    EXPECT_EQ(get(file), "");

    // A device is no file on a disk: it is shared by all and never emptied.
    ASSERT_EQ(qvsl_fs_open("/dev/null", kLog, 3, &log), 0u);
    // Opened while the log handle is still open, and both of them write: on an ordinary file this
    // was kBusy above.
    ASSERT_EQ(qvsl_fs_open("/dev/null", kFresh, 3, &other), 0u);
    EXPECT_EQ(qvsl_fs_write_file("/dev/null", "x", 1, 0), 0u);
    EXPECT_EQ(qvsl_fs_write_file("/dev/null", "x", 1, 1), 0u);
    EXPECT_EQ(qvsl_fs_close(other), 0u);
    EXPECT_EQ(qvsl_fs_close(log), 0u);
}

TEST_F(Files, StandardStreamsAreOpenedByNameAndNeverClosed) {
    const std::string captured = path("stdout");
    const os_handle target = create_file(captured);
    ASSERT_TRUE(valid(target));
    {
        // The inner scope puts the standard output back before its target is closed. While it
        // lasts, whatever else this process writes to the standard output lands in the captured
        // file too and would upset the comparison.
        Redirect redirect(kStdOut, target);
        qvsl_fs_file* out = nullptr;
        ASSERT_EQ(qvsl_fs_open(QVSL_FSNAME_STDOUT, QVSL_FS_WRITE | QVSL_FS_CREATE_ALWAYS, 3, &out), 0u);
        size_t count = 0;
        ASSERT_EQ(print(out, &count, "to %s %d", "stdout", 1), 0u);
        // "to stdout 1" has 2 + 1 + 6 + 1 + 1 = 11 characters; the terminator is not counted.
        EXPECT_EQ(count, 11u);
        EXPECT_EQ(qvsl_fs_flush(out), 0u);
        EXPECT_EQ(qvsl_fs_close(out), 0u);
        EXPECT_TRUE(stream_open(kStdOut)) << "the standard output was closed";
        // Goes past the library straight to the stream, after the library's close. Found behind
        // the printed text, it shows both that the stream is still usable and that the text had
        // been passed on by then.
        ASSERT_EQ(write_stream(kStdOut, "|still open", 11), 11);
    }
    close_handle(target);
    EXPECT_EQ(get(captured), "to stdout 1|still open");
    // The reserved name must lead to the stream and not to a file of that name in the working
    // folder.
    EXPECT_FALSE(fs::exists(QVSL_FSNAME_STDOUT));

    // Reserved names are compared exactly: another spelling is a plain file.
    EXPECT_TRUE(stream_open(kStdErr));
    for (const char* name : {QVSL_FSNAME_STDIN, QVSL_FSNAME_STDOUT, QVSL_FSNAME_STDERR}) {
        qvsl_fs_file* f = nullptr;
        ASSERT_EQ(qvsl_fs_open(name, QVSL_FS_READ, 1, &f), 0u) << name;
        EXPECT_EQ(qvsl_fs_close(f), 0u);
        uint8_t exists = 9;
        EXPECT_EQ(qvsl_fs_delete(name), kInvalidName) << name;
        EXPECT_EQ(qvsl_fs_rename(name, path("x").c_str()), kInvalidName) << name;
        EXPECT_EQ(qvsl_fs_rename(path("x").c_str(), name), kInvalidName) << name;
        EXPECT_EQ(qvsl_fs_file_exists(name, &exists), kInvalidName) << name;
        // The answer is set to 0 even though the call is refused, so a caller that ignores the
        // code does not read a stale value.
        EXPECT_EQ(exists, 0u);
    }
    EXPECT_TRUE(stream_open(kStdErr));
    EXPECT_TRUE(stream_open(kStdIn));
    qvsl_fs_file* f = nullptr;
    // A macro is not replaced inside quotes, so this names a file in the test's folder that is
    // called by the word itself.
    const std::string almost = path("QVSL_FSNAME_STDOUT");
    ASSERT_EQ(qvsl_fs_open(almost.c_str(), QVSL_FS_WRITE | QVSL_FS_CREATE_ALWAYS, 3, &f), 0u);
    EXPECT_EQ(qvsl_fs_close(f), 0u);
    EXPECT_TRUE(fs::exists(almost));
}

// The standard input is read to its end in chunks, however long it is.
TEST_F(Files, ReadFileTakesTheStandardInputToItsEnd) {
    // More than a pipe usually buffers, so the writing needs a thread of its own: a single thread
    // would block in the write with nobody reading. The bytes repeat the alphabet, 'a' at 0 and
    // again at 26.
    std::string sent(300000, '\0');
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>('a' + i % 26);
    os_handle pipe_ends[2];
    ASSERT_TRUE(make_pipe(pipe_ends));
    std::thread writer([&] {
        size_t done = 0;
        // A pipe may take less than it is offered, so the loop goes on from what was accepted. On
        // an error it stops, and the size check further down then fails.
        while (done < sent.size()) {
            const long put = write_to(pipe_ends[1], sent.data() + done, sent.size() - done);
            if (put <= 0) break;
            done += static_cast<size_t>(put);
        }
        // Closing this end is what the reader sees as the end of the input. Without it the read
        // below would wait forever.
        close_handle(pipe_ends[1]);
    });
    void* data = nullptr;
    size_t size = 0;
    qvsl_error_code code;
    {
        Redirect redirect(kStdIn, pipe_ends[0]);
        code = qvsl_fs_read_file(QVSL_FSNAME_STDIN, &data, &size, 1);
        EXPECT_TRUE(stream_open(kStdIn));
    }
    // Comes before the first ASSERT, which would leave the function on failure: destroying a
    // thread that has not been joined ends the whole program, and the thread still uses local
    // variables by reference.
    writer.join();
    close_handle(pipe_ends[0]);
    ASSERT_EQ(code, 0u);
    // The terminator asked for is part of the size: 300000 bytes read give 300001.
    ASSERT_EQ(size, sent.size() + 1);
    EXPECT_EQ(std::string(static_cast<char*>(data), sent.size()), sent);
    EXPECT_EQ(static_cast<char*>(data)[sent.size()], '\0');
    qvsl_memory_free(data);
}

TEST_F(Files, ReadFileGivesTheWholeFile) {
    struct Case {
        std::string content;
        uint8_t terminate;
        size_t size;
    };
    // The size counts the terminator, so "hello" gives 5 without it and 6 with it. An empty file
    // is the exception: even when a terminator is asked for, the result is size 0 and a null
    // pointer, which callers have to expect.
    const Case cases[] = {
        {"", 0, 0}, {"", 1, 0}, {"hello", 0, 5}, {"hello", 1, 6},
        {std::string(4096, 'c'), 1, 4097},  // exactly one chunk
        {std::string(3 << 20, 'm'), 0, 3u << 20},
    };
    const std::string file = path("whole");
    for (const Case& c : cases) {
        put(file, c.content);
        // Marker values, so that for an empty file the null pointer and the 0 must have been
        // stored by the call.
        void* data = reinterpret_cast<void*>(1);
        size_t size = 77;
        ASSERT_EQ(qvsl_fs_read_file(file.c_str(), &data, &size, c.terminate), 0u);
        EXPECT_EQ(size, c.size);
        if (c.size == 0) {
            EXPECT_EQ(data, nullptr);
            continue;
        }
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(std::memcmp(data, c.content.data(), c.content.size()), 0);
        if (c.terminate) {
            EXPECT_EQ(static_cast<char*>(data)[c.content.size()], '\0');
        }
        // The data belongs to the caller and goes back through the library's own allocator.
        qvsl_memory_free(data);
    }

    void* data = nullptr;
    size_t size = 0;
#ifndef _WIN32  // Windows has no such files: the standard input's test reads a pipe
    // A file that reports no size (the kernel's own files) is read in chunks.
    ASSERT_EQ(qvsl_fs_read_file("/proc/self/maps", &data, &size, 1), 0u);
    ASSERT_GT(size, 1u);
    EXPECT_EQ(static_cast<char*>(data)[size - 1], '\0');
    // strlen stops at the first zero byte. That it reaches size - 1 shows that the text holds no
    // stray zero between its chunks and that the terminator is counted once.
    EXPECT_EQ(std::strlen(static_cast<char*>(data)), size - 1);
    qvsl_memory_free(data);
#endif

    EXPECT_EQ(qvsl_fs_read_file("", &data, &size, 0), kInvalidArg);
    EXPECT_EQ(qvsl_fs_read_file(nullptr, &data, &size, 0), kInvalidArg);
    EXPECT_EQ(qvsl_fs_read_file(file.c_str(), nullptr, &size, 0), kInvalidArg);
    EXPECT_EQ(qvsl_fs_read_file(file.c_str(), &data, nullptr, 0), kInvalidArg);
    EXPECT_EQ(qvsl_fs_read_file(path("missing").c_str(), &data, &size, 0), kNotFound);
    EXPECT_EQ(qvsl_fs_read_file(dir().c_str(), &data, &size, 0), kAccess);

    // Out of memory for the file object, then for the data.
    put(file, "hello");
    for (const int32_t successes : {0, 1}) {
        qvsl_memory_fail_after(successes);
        EXPECT_EQ(qvsl_fs_read_file(file.c_str(), &data, &size, 1), kNoMemory) << successes;
        qvsl_memory_fail_after(-1);
    }
}

TEST_F(Files, ReadFileRefusesFilesPastTheThirtyTwoBitRange) {
    const std::string file = path("huge");
    put(file, "");
    std::error_code error;
    // The size is 5368709123, more than 32 bits can hold. Cut to 32 bits it would be 1073741827, a
    // believable size, and a read that trusted it would pass off the first part as the whole file.
    fs::resize_file(file, (5ull << 30) + 3, error);  // sparse: no disk is spent
    if (error) GTEST_SKIP() << "no sparse files here: " << error.message();

    qvsl_fs_file* f = nullptr;
    ASSERT_EQ(qvsl_fs_open(file.c_str(), QVSL_FS_READ, 1, &f), 0u);
    uint64_t size = 0;
    // Asking for the size is not bound by that limit: it comes back in 64 bits, and only reading
    // the file in one go is refused.
    ASSERT_EQ(qvsl_fs_size(f, &size), 0u);
    EXPECT_EQ(size, (5ull << 30) + 3);
    EXPECT_EQ(qvsl_fs_close(f), 0u);

    void* data = nullptr;
    size_t got = 0;
    EXPECT_EQ(qvsl_fs_read_file(file.c_str(), &data, &got, 0), kTooLarge);
    EXPECT_EQ(data, nullptr);
}

TEST_F(Files, WriteFileReplacesOrAppends) {
    const std::string file = path("out");
    ASSERT_EQ(qvsl_fs_write_file(file.c_str(), "first", 5, 1), 0u);  // append creates
    ASSERT_EQ(qvsl_fs_write_file(file.c_str(), " second", 7, 1), 0u);
    EXPECT_EQ(get(file), "first second");
    ASSERT_EQ(qvsl_fs_write_file(file.c_str(), "new", 3, 0), 0u);
    EXPECT_EQ(get(file), "new");
    // Replacing with zero bytes is a valid way to empty a file, as long as the pointer is not
    // null. With a null pointer, the same size of 0 is refused further down.
    ASSERT_EQ(qvsl_fs_write_file(file.c_str(), "", 0, 0), 0u);
    EXPECT_EQ(get(file), "");

    std::string big(3 << 20, '\0');
    // The product is shifted and its low byte kept: 0, 221 and 187 for the first three places.
    // Neighbouring bytes always differ, so a chunk written one place off is noticed.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7919 >> 3);
    ASSERT_EQ(qvsl_fs_write_file(file.c_str(), big.data(), big.size(), 0), 0u);
    void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(qvsl_fs_read_file(file.c_str(), &data, &size, 0), 0u);
    ASSERT_EQ(size, big.size());
    EXPECT_EQ(std::memcmp(data, big.data(), size), 0);
    qvsl_memory_free(data);

    EXPECT_EQ(qvsl_fs_write_file("", "x", 1, 0), kInvalidArg);
    EXPECT_EQ(qvsl_fs_write_file(nullptr, "x", 1, 0), kInvalidArg);
    EXPECT_EQ(qvsl_fs_write_file(file.c_str(), nullptr, 0, 0), kInvalidArg);
    EXPECT_EQ(qvsl_fs_write_file(dir().c_str(), "x", 1, 0), kAccess);
    // Appending creates a missing file but not a missing folder.
    EXPECT_EQ(qvsl_fs_write_file(path("none/x").c_str(), "x", 1, 1), kNotFound);
}

// The data of the whole-file tests: every byte tells its place.
std::string numbered_bytes(size_t size) {
    // Zeros are only the starting content. The varied bytes matter for transfers in pieces: a
    // piece that is lost, repeated or swapped changes what follows, which a constant fill would
    // hide.
    std::string data(size, '\0');
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>(i * 7919 >> 3);
    return data;
}

// No handle of the file is left open: an open that shares with nobody succeeds.
void expect_closed(const std::string& file) {
    qvsl_fs_file* f = nullptr;
    // Any handle still open on the file would turn this into kBusy. A failing ASSERT leaves only
    // this helper, so the calling test goes on with its next case.
    ASSERT_EQ(qvsl_fs_open(file.c_str(), QVSL_FS_READ | QVSL_FS_WRITE | QVSL_FS_NO_SHARING, 3, &f), 0u) << file;
    EXPECT_EQ(qvsl_fs_close(f), 0u);
}

TEST_F(Files, WriteFileThatFailsHalfWayTellsWhyAndKeepsWhatWasThere) {
    using qvsl_test::file_call;
    const std::string file = path("written");
    const std::string data = numbered_bytes(10000);
    // Writes pass 1000 bytes each, so three passes put 3000 bytes down.
    const struct {
        const char* what;
        file_call call;
        int successes;
        uint8_t append;
        qvsl_error_code code;
        // For a failing close this is the full 10000: the bytes are all in the file and the call
        // still reports an error, because a system may tell only at the close that written data
        // could not be kept.
        size_t written;  // bytes of `data` that reach the file
    } cases[] = {
        {"full disk at once", file_call::write, 0, 0, kDiskFull, 0},
        {"full disk half-way", file_call::write, 3, 0, kDiskFull, 3000},
        {"full disk half-way, appending", file_call::write, 3, 1, kDiskFull, 3000},
        {"close fails after the data", file_call::close, 0, 0, kIoError, 10000},
        {"close fails after appending", file_call::close, 0, 1, kIoError, 10000},
    };
    for (const auto& c : cases) {
        const std::string before = "kept before ";
        put(file, before);
        {
            // Limited to this scope, so that the reading back, the check for open handles and the
            // next round's preparation use calls that work.
            qvsl_test::call_fault fault(c.call, c.successes, 1000);
            EXPECT_EQ(qvsl_fs_write_file(file.c_str(), data.data(), data.size(), c.append), c.code) << c.what;
            // Exactly one failure means that the library gives up at the first one and does not
            // repeat the failed call.
            EXPECT_EQ(fault.failures(), 1) << c.what;
        }
        // A replace empties the file first; an append never touches what was there.
        EXPECT_EQ(get(file), (c.append ? before : "") + data.substr(0, c.written)) << c.what;
        expect_closed(file);
        // Once the disk takes data again, so does the file.
        ASSERT_EQ(qvsl_fs_write_file(file.c_str(), data.data(), data.size(), 0), 0u) << c.what;
        EXPECT_EQ(get(file), data) << c.what;
    }

    {
        qvsl_test::call_fault fault(file_call::open, 0);
        EXPECT_EQ(qvsl_fs_write_file(path("never").c_str(), "x", 1, 0), kIoError);
    }
    EXPECT_FALSE(fs::exists(path("never")));
}

TEST_F(Files, ReadFileThatFailsHalfWayTellsWhyAndHandsOutNothing) {
    using qvsl_test::file_call;
    const std::string file = path("read");
    const std::string data = numbered_bytes(10000);
    put(file, data);
    // Reads pass 1000 bytes each: the failure comes with 3000 bytes read.
    for (const int successes : {0, 3}) {
        for (const uint8_t terminate : {0, 1}) {
            // Neither marker can come from reading this file of 10000 bytes, so finding both
            // unchanged proves that the failed call stored nothing, whether it failed at once or
            // after three pieces.
            void* out = reinterpret_cast<void*>(1);
            size_t size = 77;
            {
                qvsl_test::call_fault fault(file_call::read, successes, 1000);
                EXPECT_EQ(qvsl_fs_read_file(file.c_str(), &out, &size, terminate), kIoError) << successes;
                EXPECT_EQ(fault.failures(), 1);
            }
            EXPECT_EQ(out, reinterpret_cast<void*>(1));  // no half a file passes for the whole
            EXPECT_EQ(size, 77u);
            expect_closed(file);
        }
    }
    // Read in pieces to the end, the file is whole; a close that fails after
    // it cannot change data that was read whole.
    for (const file_call call : {file_call::read, file_call::close}) {
        void* out = nullptr;
        size_t size = 0;
        {
            // For reads the limit of 1000 successes is never reached: pieces of 999 bytes need ten
            // full reads and one of 10 bytes. Only the splitting is tested there. For close the 0
            // makes the first one fail.
            qvsl_test::call_fault fault(call, call == file_call::read ? 1000 : 0, 999);
            ASSERT_EQ(qvsl_fs_read_file(file.c_str(), &out, &size, 0), 0u);
        }
        ASSERT_EQ(size, data.size());
        EXPECT_EQ(std::string(static_cast<char*>(out), size), data);
        qvsl_memory_free(out);
        // Has to hold after the failed close too: the error does not excuse a handle that stays
        // open.
        expect_closed(file);
    }
    EXPECT_EQ(get(file), data);
}

TEST_F(Files, PrintfWritesTheWholeTextWithoutTerminator) {
    const std::string file = path("printed");
    for (const size_t length : {size_t{0}, size_t{1}, size_t{1023}, size_t{1024}, size_t{1025}, size_t{5000}}) {
        const std::string text(length, 'p');
        qvsl_fs_file* f = nullptr;
        ASSERT_EQ(qvsl_fs_open(file.c_str(), QVSL_FS_WRITE | QVSL_FS_CREATE_ALWAYS, 3, &f), 0u);
        // The marker shows that the count is stored even when the text is empty and the right
        // answer is 0.
        size_t count = 99;
        ASSERT_EQ(print(f, &count, "%s", text.c_str()), 0u) << length;
        EXPECT_EQ(count, length);
        EXPECT_EQ(qvsl_fs_close(f), 0u);
        EXPECT_EQ(get(file), text) << length;
    }

    // A text past the stack area still sees every argument.
    std::string expected;
    const std::string piece(600, 'q');
    // The parts are 603, 606 and 606 characters long, 1815 together, so they pass the first
    // kilobyte within the second part. If formatting were repeated with arguments already used up,
    // the later pieces or numbers would come out wrong.
    for (int i = 0; i < 3; ++i) expected += piece + "-" + std::to_string(i * 1000) + ";";
    qvsl_fs_file* f = nullptr;
    ASSERT_EQ(qvsl_fs_open(file.c_str(), QVSL_FS_WRITE | QVSL_FS_CREATE_ALWAYS, 3, &f), 0u);
    size_t count = 0;
    ASSERT_EQ(print(f, &count, "%s-%d;%s-%d;%s-%d;", piece.c_str(), 0, piece.c_str(), 1000, piece.c_str(), 2000),
              0u);
    EXPECT_EQ(count, expected.size());

    // A format the engine refuses writes nothing and is no success.
    EXPECT_EQ(print(f, &count, "bad %q", 1), kInvalidArg);
    // The call before left 1815 here, so the 0 is stored by the refused call itself.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(print(nullptr, &count, "x"), kInvalidArg);
    EXPECT_EQ(print(f, &count, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_fs_close(f), 0u);
    EXPECT_EQ(get(file), expected);

    // Without memory for a long text, nothing of it is written and the lack is told.
    const std::string z(2000, 'z');
    bool told = false;
    // The loop does not assume how many allocations come before the one for the text. It allows
    // one more in each round until the lack is reported; other codes on the way are not judged,
    // and the check after the loop demands that it was reported at least once.
    for (int32_t successes = 0; successes < 8 && !told; ++successes) {
        ASSERT_EQ(qvsl_fs_open(file.c_str(), QVSL_FS_WRITE | QVSL_FS_CREATE_ALWAYS, 3, &f), 0u);
        // Set only after the open, which needs memory for the file object and would otherwise fail
        // first.
        qvsl_memory_fail_after(successes);
        const qvsl_error_code code = print(f, &count, "%s", z.c_str());
        qvsl_memory_fail_after(-1);
        EXPECT_EQ(qvsl_fs_close(f), 0u);
        if (code == kNoMemory) {
            told = true;
            EXPECT_EQ(count, 0u);
            EXPECT_EQ(get(file), "");
        }
    }
    EXPECT_TRUE(told);
}

TEST_F(Files, PrintfNeedsNoHeapForATextThatFitsOneKilobyteAndTellsLackOfMemory) {
    const std::string file = path("printed");
    const struct {
        size_t length;
        qvsl_error_code code;
    } cases[] = {
        {1, 0u}, {300, 0u}, {1023, 0u},  // 1023 bytes and the terminator fill 1 KB
        {1024, kNoMemory}, {5000, kNoMemory},
    };
    for (const auto& c : cases) {
        const std::string text(c.length, 'm');
        qvsl_fs_file* f = nullptr;
        ASSERT_EQ(qvsl_fs_open(file.c_str(), QVSL_FS_WRITE | QVSL_FS_CREATE_ALWAYS, 3, &f), 0u);
        size_t count = 99;
        // With the very first allocation made to fail, a success proves that the text was
        // formatted without asking the library's allocator. The file is already open at this
        // point.
        qvsl_memory_fail_after(0);
        EXPECT_EQ(print(f, &count, "%s", text.c_str()), c.code) << c.length;
        qvsl_memory_fail_after(-1);
        EXPECT_EQ(qvsl_fs_close(f), 0u);
        // On failure the count is 0 and not the 99 from before, so it tells truly that nothing was
        // written.
        EXPECT_EQ(count, c.code == 0u ? c.length : 0u) << c.length;
        EXPECT_EQ(get(file), c.code == 0u ? text : "") << c.length;
    }
}

TEST_F(Files, RenameNeverReplacesItsTarget) {
    const std::string a = path("a"), b = path("b"), c = path("c");
    put(a, "alpha");
    put(b, "beta");
    // On POSIX a plain rename replaces an existing file without a word, so the refusal has to come
    // from the library. The contents of both files are checked because a swap or a loss would not
    // show in the code.
    EXPECT_EQ(qvsl_fs_rename(a.c_str(), b.c_str()), kExists);
    EXPECT_EQ(get(a), "alpha");
    EXPECT_EQ(get(b), "beta");

    ASSERT_EQ(qvsl_fs_rename(a.c_str(), c.c_str()), 0u);
    EXPECT_FALSE(fs::exists(a));
    EXPECT_EQ(get(c), "alpha");

    // Folders move too, and do not replace one either.
    fs::create_directories(path("folder"));
    fs::create_directories(path("other"));
    // Both folders are empty, the very case in which a POSIX rename would let one folder replace
    // the other.
    EXPECT_EQ(qvsl_fs_rename(path("folder").c_str(), path("other").c_str()), kExists);
    EXPECT_EQ(qvsl_fs_rename(c.c_str(), path("other").c_str()), kExists);
    EXPECT_EQ(get(c), "alpha");
    ASSERT_EQ(qvsl_fs_rename(path("folder").c_str(), path("moved").c_str()), 0u);
    EXPECT_TRUE(fs::is_directory(path("moved")));

    EXPECT_EQ(qvsl_fs_rename(path("missing").c_str(), path("d").c_str()), kNotFound);
    // A missing folder on the target's side gives the same code as a missing source, so the code
    // alone does not tell which name was at fault.
    EXPECT_EQ(qvsl_fs_rename(c.c_str(), path("none/d").c_str()), kNotFound);
    // "\x80" is a continuation byte with nothing before it and so not UTF-8. The cast gives the
    // null pointer the same type as the literals, without which the list would not compile.
    for (const char* bad : {"", "\x80", static_cast<const char*>(nullptr)}) {
        EXPECT_EQ(qvsl_fs_rename(bad, b.c_str()), kInvalidName);
        EXPECT_EQ(qvsl_fs_rename(b.c_str(), bad), kInvalidName);
    }
    EXPECT_EQ(get(b), "beta");
}

TEST_F(Files, DeleteAndTheExistenceTests) {
    const std::string file = path("file"), folder = path("folder");
    put(file, "x");
    fs::create_directories(folder);

    struct Case {
        std::string name;
        qvsl_error_code file_code;
        uint8_t file_flag;
        uint8_t folder_flag;
    };
    // A folder is the odd row for the file test: the name is refused as a file's, yet the flag
    // says 1, because the name is taken. A missing name, or one below a plain file, is an ordinary
    // "no" with a code of 0.
    const Case cases[] = {
        {file, 0, 1, 0},
        {folder, kInvalidName, 1, 1},
        {path("missing"), 0, 0, 0},
        {path("missing/below"), 0, 0, 0},
        {path("file/below"), 0, 0, 0},
    };
    for (const Case& c : cases) {
        uint8_t flag = 9;
        EXPECT_EQ(qvsl_fs_file_exists(c.name.c_str(), &flag), c.file_code) << c.name;
        EXPECT_EQ(flag, c.file_flag) << c.name;
        flag = 9;
        EXPECT_EQ(qvsl_fs_folder_exists(c.name.c_str(), &flag), 0u) << c.name;
        EXPECT_EQ(flag, c.folder_flag) << c.name;
    }
    uint8_t flag = 9;
    for (const char* bad : {"", "\xC3", static_cast<const char*>(nullptr)}) {
        // The same bad name gives different codes: kInvalidName from the file test and delete,
        // kInvalidArg from the folder test.
        EXPECT_EQ(qvsl_fs_file_exists(bad, &flag), kInvalidName);
        EXPECT_EQ(qvsl_fs_folder_exists(bad, &flag), kInvalidArg);
        EXPECT_EQ(qvsl_fs_delete(bad), kInvalidName);
    }
    EXPECT_EQ(qvsl_fs_file_exists(file.c_str(), nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_fs_folder_exists(folder.c_str(), nullptr), kInvalidArg);
    // The reserved names are only names to the folder test.
    EXPECT_EQ(qvsl_fs_folder_exists(QVSL_FSNAME_STDIN, &flag), 0u);
    EXPECT_EQ(flag, 0u);

    // A link to nothing is still a name that is taken.
#ifdef _WIN32
    // Only some Windows users may make links.
    std::error_code link_error;
    fs::create_symlink(path("nowhere"), path("dangling"), link_error);
    if (!link_error) {
        EXPECT_EQ(qvsl_fs_file_exists(path("dangling").c_str(), &flag), 0u);
        EXPECT_EQ(flag, 1u);
    }
#else
    fs::create_symlink(path("nowhere"), path("dangling"));
    // The test has to look at the link itself. One that followed it would find nothing and call
    // the name free.
    EXPECT_EQ(qvsl_fs_file_exists(path("dangling").c_str(), &flag), 0u);
    EXPECT_EQ(flag, 1u);
#endif

    EXPECT_EQ(qvsl_fs_delete(folder.c_str()), kAccess);
    EXPECT_TRUE(fs::exists(folder));
    EXPECT_EQ(qvsl_fs_delete(file.c_str()), 0u);
    EXPECT_FALSE(fs::exists(file));
    // Deleting what is already gone is an error here, unlike asking whether it exists.
    EXPECT_EQ(qvsl_fs_delete(file.c_str()), kNotFound);
}

namespace {

// The hook is a plain function and has no place for data of its own, so the codes are gathered in
// a global that the test empties first.
std::vector<qvsl_error_code> g_reported;

qvsl_error_code recording_hook(uint32_t, const char* source, qvsl_error_code code, const char*, ...) {
    EXPECT_STREQ(source, "qvsl_fs");
    g_reported.push_back(code);
    // Handed back unchanged, so the calls still give their usual codes while the hook is
    // installed.
    return code;
}

}  // namespace

TEST_F(Files, ErrorsReachTheHookOnlyWithThePackagesErrorBit) {
    qvsl_error_hook = recording_hook;
    g_reported.clear();
    qvsl_fs_file* f = nullptr;
    EXPECT_EQ(qvsl_fs_open(path("missing").c_str(), QVSL_FS_READ, 1, &f), kNotFound);
    // The hook is set but the package's flag is not, so the error is returned and not reported.
    EXPECT_TRUE(g_reported.empty());

    qvsl_log_package_flags[QVSL_PKG_FILESYSTEM] = QVSL_LOG_LEVEL_ERROR;
    EXPECT_EQ(qvsl_fs_open(path("missing").c_str(), QVSL_FS_READ, 1, &f), kNotFound);
    put(path("a"), "a");
    put(path("b"), "b");
    EXPECT_EQ(qvsl_fs_rename(path("a").c_str(), path("b").c_str()), kExists);  // a warning: not reported
    // One entry for three failed calls: the first came before the flag was set, and the refused
    // rename is only a warning.
    EXPECT_EQ(g_reported, std::vector<qvsl_error_code>{kNotFound});

    // Flag and hook are global and would act on later tests. The checks above are all of the
    // EXPECT kind, which go on after a failure, so a failed check does not skip this reset.
    qvsl_log_package_flags[QVSL_PKG_FILESYSTEM] = 0;
    qvsl_error_hook = nullptr;
}
