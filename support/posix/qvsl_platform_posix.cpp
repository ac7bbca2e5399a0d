// The platform layer on Linux: pthreads, clock_gettime, the kernel's ids and
// POSIX files.

// Sizes and offsets of files are 64 bits on 32-bit builds too.
#define _FILE_OFFSET_BITS 64

#include "platform/qvsl_platform.h"
#include "qvsl_syscalls_posix.h"

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include <fcntl.h>
#include <locale.h>
#include <pthread.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvsl::platform {

QVSL_SYSCALL_TABLE_DEFINE(QVSL_POSIX_SYSCALLS)
using calls = syscall_table;

namespace {

timespec monotonic_deadline(uint32_t timeout_ms) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long nsec = now.tv_nsec + static_cast<long long>(timeout_ms % 1000u) * 1000000LL;
    timespec deadline{};
    deadline.tv_sec = now.tv_sec + static_cast<time_t>(timeout_ms / 1000u) + static_cast<time_t>(nsec / 1000000000LL);
    deadline.tv_nsec = static_cast<long>(nsec % 1000000000LL);
    return deadline;
}

// A mutex and a condition variable whose timed waits run on the monotonic
// clock, so that a change of the wall clock does not stretch a time-out.
struct monitor {
    pthread_mutex_t mutex;
    pthread_cond_t cond;

    bool init() {
        if (pthread_mutex_init(&mutex, nullptr) != 0) return false;
        pthread_condattr_t attr;
        bool ok = pthread_condattr_init(&attr) == 0;
        ok = ok && pthread_condattr_setclock(&attr, CLOCK_MONOTONIC) == 0;
        ok = ok && pthread_cond_init(&cond, &attr) == 0;
        pthread_condattr_destroy(&attr);
        if (!ok) pthread_mutex_destroy(&mutex);
        return ok;
    }
    void destroy() {
        pthread_cond_destroy(&cond);
        pthread_mutex_destroy(&mutex);
    }
    void lock() { pthread_mutex_lock(&mutex); }
    void unlock() { pthread_mutex_unlock(&mutex); }

    // Waits, with the mutex held, until `ready()` holds or the time-out
    // passes. True when `ready()` holds on return.
    template <typename Ready>
    bool wait_until(Ready ready, uint32_t timeout_ms) {
        if (timeout_ms == kInfinite) {
            while (!ready()) pthread_cond_wait(&cond, &mutex);
            return true;
        }
        const timespec deadline = monotonic_deadline(timeout_ms);
        while (!ready()) {
            if (pthread_cond_timedwait(&cond, &mutex, &deadline) == ETIMEDOUT) return ready();
        }
        return true;
    }
};

}  // namespace

// ---- Timing -------------------------------------------------------------

void sleep_ms(uint32_t milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec left{static_cast<time_t>(milliseconds / 1000u), static_cast<long>(milliseconds % 1000u) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// ---- Clocks and the calendar ----------------------------------------------------

namespace {
constexpr uint64_t kNanosecondsPerSecond = 1000000000u;
// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr uint64_t kFileTimeOfUnixEpoch = 116444736000000000u;
}  // namespace

uint64_t performance_counter() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * kNanosecondsPerSecond + static_cast<uint64_t>(now.tv_nsec);
}

uint64_t performance_frequency() { return kNanosecondsPerSecond; }

uint64_t system_time_100ns() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const int64_t intervals = static_cast<int64_t>(now.tv_sec) * 10000000 + now.tv_nsec / 100;
    return kFileTimeOfUnixEpoch + static_cast<uint64_t>(intervals);
}

static bool local_tm_now(tm* out) {
    const time_t now = time(nullptr);
    return now != static_cast<time_t>(-1) && localtime_r(&now, out) != nullptr;
}

bool local_time_now(calendar_time* out) {
    tm local{};
    if (!local_tm_now(&local)) return false;
    *out = calendar_time{local.tm_year + 1900, local.tm_mon, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
    return true;
}

bool format_local_time(const char* format, char* buffer, size_t size, size_t* out_length) {
    tm local{};
    if (!local_tm_now(&local)) return false;
    *out_length = 0;
    // glibc hands out its built-in C locale here without allocating.
    const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (c_locale == static_cast<locale_t>(nullptr)) return true;
    *out_length = strftime_l(buffer, size, format, &local, c_locale);
    freelocale(c_locale);
    return true;
}

// ---- System information ----------------------------------------------------------

bool processor_name(char* buffer, size_t size) {
    if (size == 0) return false;
    FILE* info = fopen("/proc/cpuinfo", "re");
    if (info == nullptr) return false;
    bool found = false;
    char line[1100];
    while (!found && fgets(line, sizeof line, info) != nullptr) {
        if (strncmp(line, "model name", 10) != 0) continue;
        const char* value = strchr(line, ':');
        if (value == nullptr) continue;
        ++value;
        while (*value == ' ' || *value == '\t') ++value;
        size_t length = strcspn(value, "\n");
        if (length >= size) length = size - 1;
        memcpy(buffer, value, length);
        buffer[length] = '\0';
        found = true;
    }
    fclose(info);
    return found;
}

// ---- Interlocked operations ---------------------------------------------------

uint32_t interlocked_exchange(volatile uint32_t* word, uint32_t value) {
    return __atomic_exchange_n(word, value, __ATOMIC_SEQ_CST);
}
uint32_t interlocked_exchange_add(volatile uint32_t* word, int32_t delta) {
    return __atomic_fetch_add(word, static_cast<uint32_t>(delta), __ATOMIC_SEQ_CST);
}
uint32_t interlocked_increment(volatile uint32_t* word) { return __atomic_add_fetch(word, 1u, __ATOMIC_SEQ_CST); }
uint32_t interlocked_decrement(volatile uint32_t* word) { return __atomic_sub_fetch(word, 1u, __ATOMIC_SEQ_CST); }

// ---- Critical sections -----------------------------------------------------------

static_assert(sizeof(pthread_mutex_t) <= sizeof(critsec::opaque));
static_assert(alignof(pthread_mutex_t) <= alignof(critsec));

static pthread_mutex_t* native(critsec* cs) { return reinterpret_cast<pthread_mutex_t*>(cs->opaque); }

bool critsec_init(critsec* cs) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
              pthread_mutex_init(native(cs), &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}
void critsec_destroy(critsec* cs) { pthread_mutex_destroy(native(cs)); }
bool critsec_try_enter(critsec* cs) { return pthread_mutex_trylock(native(cs)) == 0; }
void critsec_enter(critsec* cs) { pthread_mutex_lock(native(cs)); }
void critsec_leave(critsec* cs) { pthread_mutex_unlock(native(cs)); }

// ---- Events ----------------------------------------------------------------------

struct event {
    monitor mon;
    bool manual_reset;
    bool signalled;
};

event* event_create(bool manual_reset) {
    auto* ev = new (std::nothrow) event{};
    if (ev == nullptr) return nullptr;
    if (!ev->mon.init()) {
        delete ev;
        return nullptr;
    }
    ev->manual_reset = manual_reset;
    return ev;
}

void event_close(event* ev) {
    if (ev == nullptr) return;
    ev->mon.destroy();
    delete ev;
}

bool event_set(event* ev) {
    ev->mon.lock();
    ev->signalled = true;
    if (ev->manual_reset)
        pthread_cond_broadcast(&ev->mon.cond);
    else
        pthread_cond_signal(&ev->mon.cond);
    ev->mon.unlock();
    return true;
}

bool event_reset(event* ev) {
    ev->mon.lock();
    ev->signalled = false;
    ev->mon.unlock();
    return true;
}

wait_result event_wait(event* ev, uint32_t timeout_ms) {
    ev->mon.lock();
    const bool got = ev->mon.wait_until([ev] { return ev->signalled; }, timeout_ms);
    if (got && !ev->manual_reset) ev->signalled = false;
    ev->mon.unlock();
    return got ? wait_result::signalled : wait_result::timed_out;
}

// ---- Threads ---------------------------------------------------------------------

}  // namespace qvsl::platform

// Shared by the creator's handle and the running thread, like a kernel object
// with two references; the last one to let go frees it.
struct qvsl_platform_thread {
    using monitor = qvsl::platform::monitor;
    using thread_entry = qvsl::platform::thread_entry;
    monitor mon;
    pthread_t native;
    thread_entry entry;
    void* argument;
    uint32_t id;
    uint32_t references;
    int priority;
    bool id_known;  // the new thread has published its id
    bool go;        // the creator has stored handle and id; entry may run
    bool done;      // entry has returned
    bool joined;
};

namespace qvsl::platform {

static void release_reference(thread* t) {
    if (__atomic_sub_fetch(&t->references, 1u, __ATOMIC_ACQ_REL) == 0) {
        t->mon.destroy();
        delete t;
    }
}

static void* thread_main(void* raw) {
    auto* t = static_cast<thread*>(raw);
    t->mon.lock();
    t->id = static_cast<uint32_t>(gettid());
    t->id_known = true;
    pthread_cond_broadcast(&t->mon.cond);
    t->mon.wait_until([t] { return t->go; }, kInfinite);
    thread_entry entry = t->entry;
    void* argument = t->argument;
    t->mon.unlock();

    entry(argument);

    t->mon.lock();
    t->done = true;
    pthread_cond_broadcast(&t->mon.cond);
    t->mon.unlock();
    release_reference(t);
    return nullptr;
}

static start_error map_start_error(int err) {
    switch (err) {
        case EAGAIN: return start_error::again;
        case ENOMEM: return start_error::no_memory;
        case EINVAL: return start_error::invalid;
        default: return start_error::other;
    }
}

start_error thread_start(thread_entry entry, void* argument, size_t stack_size, thread** out_handle,
                         uint32_t* out_id) {
    auto* t = new (std::nothrow) thread{};
    if (t == nullptr) return start_error::no_memory;
    if (!t->mon.init()) {
        delete t;
        return start_error::no_memory;
    }
    t->entry = entry;
    t->argument = argument;
    t->references = 2;

    pthread_attr_t attr;
    const int init_err = pthread_attr_init(&attr);
    int err = init_err;
    if (err == 0 && stack_size != 0) {
        // pthreads refuses sizes below its minimum that Windows would round up.
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t size = stack_size < static_cast<size_t>(PTHREAD_STACK_MIN) ? PTHREAD_STACK_MIN : stack_size;
        size = (size + page - 1) / page * page;
        err = pthread_attr_setstacksize(&attr, size);
    }
    if (err == 0) err = pthread_create(&t->native, &attr, thread_main, t);
    if (init_err == 0) pthread_attr_destroy(&attr);
    if (err != 0) {
        t->mon.destroy();
        delete t;
        return map_start_error(err);
    }

    t->mon.lock();
    t->mon.wait_until([t] { return t->id_known; }, kInfinite);
    *out_handle = t;
    *out_id = t->id;
    t->go = true;
    pthread_cond_broadcast(&t->mon.cond);
    t->mon.unlock();
    return start_error::none;
}

wait_result thread_wait(thread* t, uint32_t timeout_ms) {
    t->mon.lock();
    const bool ended = t->mon.wait_until([t] { return t->done; }, timeout_ms);
    const bool must_join = ended && !t->joined;
    t->joined = t->joined || ended;
    t->mon.unlock();
    if (!ended) return wait_result::timed_out;
    // The entry has returned; reaping the thread takes no longer than its exit.
    if (must_join) pthread_join(t->native, nullptr);
    return wait_result::signalled;
}

void thread_close(thread* t) {
    t->mon.lock();
    const bool detach = !t->joined;
    t->joined = true;
    t->mon.unlock();
    if (detach) pthread_detach(t->native);
    release_reference(t);
}

// Windows priority values onto nice values; Linux applies nice per thread.
static int nice_for_priority(int value) {
    if (value <= -15) return 19;
    if (value >= 15) return -20;
    switch (value) {
        case -2: return 10;
        case -1: return 5;
        case 0: return 0;
        case 1: return -5;
        case 2: return -10;
        default: return value < 0 ? 10 : -10;
    }
}

bool thread_set_priority(thread* t, int value) {
    __atomic_store_n(&t->priority, value, __ATOMIC_RELAXED);
    // The id names the thread only while it runs: once it has ended, the
    // kernel may give the id to another thread. Holding the monitor keeps the
    // thread from ending meanwhile; a thread that has ended keeps its handle
    // valid on Windows, so its priority is only remembered.
    t->mon.lock();
    int err = 0;
    if (!t->done && sys(&calls::setpriority)(PRIO_PROCESS, static_cast<id_t>(t->id), nice_for_priority(value)) != 0)
        err = errno;
    t->mon.unlock();
    // Raising needs privilege: that is not the caller's failure.
    return err == 0 || err == EPERM || err == EACCES;
}

int thread_priority(const thread* t) { return __atomic_load_n(&t->priority, __ATOMIC_RELAXED); }

uint32_t current_thread_id() { return static_cast<uint32_t>(gettid()); }
uint32_t current_process_id() { return static_cast<uint32_t>(getpid()); }
// The thread's own control block: no system call, unlike gettid().
uintptr_t current_thread_token() { return static_cast<uintptr_t>(pthread_self()); }

// ---- Random bytes ------------------------------------------------------------------

bool random_bytes(void* buffer, size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        // getrandom returns at most 32 MiB per call and may be interrupted.
        const ssize_t got = sys(&calls::getrandom)(out, size, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        out += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// ---- Environment variables ---------------------------------------------------------

env_result environment_variable(const char* name, char* buffer, size_t capacity, size_t* out_size) {
    // Not in a set-user-id program: its environment is the invoker's to choose.
    const char* value = secure_getenv(name);
    if (value == nullptr) return env_result::not_set;
    const size_t size = strlen(value) + 1;
    *out_size = size;
    if (size > capacity) return env_result::too_small;
    memcpy(buffer, value, size);
    return env_result::ok;
}

// ---- Files ---------------------------------------------------------------------------

namespace {

file_error file_error_from_errno(int err) {
    switch (err) {
        case 0: return file_error::none;
        case ENOENT: return file_error::file_not_found;
        case ENOTDIR: return file_error::path_not_found;
        case EMFILE:
        case ENFILE: return file_error::too_many_open_files;
        case EACCES:
        case EPERM:
        case EISDIR: return file_error::access_denied;
        case EBADF: return file_error::invalid_handle;
        case ENOSPC:
        case EDQUOT: return file_error::no_space;
        case ENOMEM: return file_error::out_of_memory;
        case EROFS: return file_error::write_protected;
        case EWOULDBLOCK:
        case ETXTBSY:
        case EBUSY: return file_error::sharing_violation;
        case EEXIST:
        case ENOTEMPTY: return file_error::already_exists;
        case EINVAL: return file_error::invalid_parameter;
        case ENAMETOOLONG:
        case EILSEQ: return file_error::invalid_name;
        default: return file_error::general_failure;
    }
}

file_error last_file_error() { return file_error_from_errno(errno); }

// A read or write on a descriptor opened without that access fails with
// EBADF, where Windows denies access; EBADF proper is a closed descriptor.
file_error last_io_error(int fd) {
    const int err = errno;
    if (err == EBADF && fcntl(fd, F_GETFD) != -1) return file_error::access_denied;
    return file_error_from_errno(err);
}

int open_flags(const file_open_mode& mode) {
    const bool writes = mode.write || mode.append;
    int flags = O_CLOEXEC | O_NOCTTY;
    if (mode.read && writes)
        flags |= O_RDWR;
    else if (writes)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;
    if (mode.append) flags |= O_APPEND;
    if (mode.creation == file_creation::open_always || mode.creation == file_creation::create_always)
        flags |= O_CREAT;
    if (mode.creation == file_creation::create_new) flags |= O_CREAT | O_EXCL;
    return flags;
}

bool empties(const file_open_mode& mode) {
    return mode.creation == file_creation::truncate_existing || mode.creation == file_creation::create_always;
}

// Empties the file open on `fd` (described by `info`). A descriptor without
// write access cannot truncate, so a second, writing descriptor of the same
// file does it; a file that is already empty (one this open created, perhaps
// read-only) needs none.
file_error empty_file(int fd, const char* name, bool writes, const struct stat& info) {
    if (writes) return sys(&calls::ftruncate)(fd, 0) == 0 ? file_error::none : last_file_error();
    if (info.st_size == 0) return file_error::none;
    int writer;
    do {
        writer = sys(&calls::open)(name, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    } while (writer < 0 && errno == EINTR);
    if (writer < 0) return last_file_error();
    file_error result = file_error::none;
    struct stat same {};
    if (sys(&calls::fstat)(writer, &same) != 0)
        result = last_file_error();
    else if (same.st_dev != info.st_dev || same.st_ino != info.st_ino)
        result = file_error::sharing_violation;  // the name went to another file meanwhile
    else if (sys(&calls::ftruncate)(writer, 0) != 0)
        result = last_file_error();
    sys(&calls::close)(writer);
    return result;
}

}  // namespace

file_handle std_stream_handle(std_stream stream) {
    switch (stream) {
        case std_stream::input: return STDIN_FILENO;
        case std_stream::output: return STDOUT_FILENO;
        case std_stream::error: return STDERR_FILENO;
    }
    return -1;
}

file_error file_open(const char* name, const file_open_mode& mode, file_handle* out_handle) {
    const bool writes = mode.write || mode.append;
    const int flags = open_flags(mode);
    const mode_t permissions = mode.create_read_only ? S_IRUSR : (S_IRUSR | S_IWUSR);

    int fd;
    do {
        fd = sys(&calls::open)(name, flags, permissions);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return last_file_error();

    file_error result = file_error::none;
    struct stat info {};
    if (sys(&calls::fstat)(fd, &info) != 0) {
        result = last_file_error();
    } else if (S_ISDIR(info.st_mode)) {
        result = file_error::access_denied;
    } else if (S_ISREG(info.st_mode)) {  // devices and pipes keep no share modes, nor content to empty
        // Windows share modes among the openers of this layer: reading opens
        // that share reading hold a shared lock, every other open an
        // exclusive one (an open that empties the file writes it, whatever
        // its access). The lock goes with the descriptor.
        const int lock = (writes || empties(mode) || !mode.share_read) ? LOCK_EX : LOCK_SH;
        int rc;
        do {
            rc = sys(&calls::flock)(fd, lock | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        // A file system without locks (or, on NFS, without exclusive locks
        // on a reading descriptor) cannot guard sharing: the open goes
        // unguarded rather than failing.
        if (rc != 0 && errno != ENOLCK && errno != EOPNOTSUPP && errno != EBADF) result = last_file_error();
        // Emptied only once the lock is held, so that a refused open leaves
        // the file as it was.
        if (result == file_error::none && empties(mode)) result = empty_file(fd, name, writes, info);
    }
    if (result != file_error::none) {
        sys(&calls::close)(fd);
        return result;
    }
    *out_handle = fd;
    return file_error::none;
}

file_error file_close(file_handle handle) {
    // Linux releases the descriptor even when close reports an error; a retry
    // could close a descriptor another thread has just been given.
    if (sys(&calls::close)(static_cast<int>(handle)) != 0 && errno != EINTR) return last_file_error();
    return file_error::none;
}

file_error file_close_removing_empty(file_handle handle, const char* name) {
    const int fd = static_cast<int>(handle);
    struct stat open_file {};
    struct stat named {};
    // The name is looked at without following a link: a link is not the file.
    if (sys(&calls::fstat)(fd, &open_file) == 0 && S_ISREG(open_file.st_mode) && open_file.st_size == 0 &&
        sys(&calls::lstat)(name, &named) == 0 && S_ISREG(named.st_mode) && named.st_dev == open_file.st_dev &&
        named.st_ino == open_file.st_ino)
        (void)sys(&calls::unlink)(name);  // an empty log left behind does no harm
    return file_close(handle);
}

file_error file_read(file_handle handle, void* buffer, size_t size, size_t* out_count) {
    *out_count = 0;
    ssize_t got;
    do {
        got = sys(&calls::read)(static_cast<int>(handle), buffer, size);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return last_io_error(static_cast<int>(handle));
    *out_count = static_cast<size_t>(got);
    return file_error::none;
}

file_error file_write(file_handle handle, const void* buffer, size_t size, size_t* out_count) {
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    file_error result = file_error::none;
    while (done < size) {
        const ssize_t put = sys(&calls::write)(static_cast<int>(handle), bytes + done, size - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            result = last_io_error(static_cast<int>(handle));
            break;
        }
        if (put == 0) {  // nothing moved and no error: the device takes no more
            result = file_error::no_space;
            break;
        }
        done += static_cast<size_t>(put);
    }
    *out_count = done;
    return result;
}

file_error file_size(file_handle handle, uint64_t* out_size) {
    struct stat info {};
    if (sys(&calls::fstat)(static_cast<int>(handle), &info) != 0) return last_file_error();
    *out_size = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0u;
    return file_error::none;
}

file_error file_flush(file_handle handle) {
    if (sys(&calls::fsync)(static_cast<int>(handle)) == 0) return file_error::none;
    // Pipes, terminals and the like keep no buffers to flush.
    if (errno == EINVAL || errno == EROFS) return file_error::none;
    return last_file_error();
}

file_error file_delete(const char* name) {
    return sys(&calls::unlink)(name) == 0 ? file_error::none : last_file_error();
}

file_error file_rename(const char* old_name, const char* new_name) {
    // rename() would replace the target; the kernel can refuse to.
    if (sys(&calls::renameat2)(AT_FDCWD, old_name, AT_FDCWD, new_name, RENAME_NOREPLACE) == 0)
        return file_error::none;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return last_file_error();

    // The file system cannot refuse to replace: a second name for the file
    // fails where the target exists, and then the old name goes.
    if (sys(&calls::link)(old_name, new_name) == 0) {
        if (sys(&calls::unlink)(old_name) == 0) return file_error::none;
        const file_error result = last_file_error();
        sys(&calls::unlink)(new_name);
        return result;
    }
    if (errno == EEXIST) return file_error::already_exists;
    if (errno != EPERM && errno != EOPNOTSUPP) return last_file_error();

    // No hard links either (folders, FAT): look first. Another process could
    // create the target between the look and the move; nothing closes that
    // window on such a file system.
    struct stat info {};
    if (sys(&calls::lstat)(new_name, &info) == 0) return file_error::already_exists;
    if (errno != ENOENT) return last_file_error();
    return sys(&calls::rename)(old_name, new_name) == 0 ? file_error::none : last_file_error();
}

file_error path_query(const char* name, path_kind* out_kind) {
    struct stat info {};
    if (sys(&calls::stat)(name, &info) != 0) {
        const int err = errno;
        // A link to nothing is still a name that exists, as a file.
        if (err == ENOENT && sys(&calls::lstat)(name, &info) == 0) {
            *out_kind = path_kind::file;
            return file_error::none;
        }
        if (err == ENOENT || err == ENOTDIR) {
            *out_kind = path_kind::none;
            return file_error::none;
        }
        return file_error_from_errno(err);
    }
    *out_kind = S_ISDIR(info.st_mode) ? path_kind::folder : path_kind::file;
    return file_error::none;
}

// ---- Thread-local storage ----------------------------------------------------------

static_assert(sizeof(pthread_key_t) <= sizeof(uint32_t));

bool tls_alloc(uint32_t* out_slot) {
    pthread_key_t key;
    if (pthread_key_create(&key, nullptr) != 0) return false;
    *out_slot = static_cast<uint32_t>(key);
    return true;
}
void tls_free(uint32_t slot) { pthread_key_delete(static_cast<pthread_key_t>(slot)); }
bool tls_set(uint32_t slot, void* value) { return pthread_setspecific(static_cast<pthread_key_t>(slot), value) == 0; }
void* tls_get(uint32_t slot) { return pthread_getspecific(static_cast<pthread_key_t>(slot)); }

}  // namespace qvsl::platform
