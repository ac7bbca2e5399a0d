// The platform layer on Linux: pthreads, clock_gettime and the kernel's ids.
#include "platform/qvsl_platform.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

#include <pthread.h>
#include <sched.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qvsl::platform {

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
    int err = pthread_attr_init(&attr);
    if (err == 0 && stack_size != 0) {
        // pthreads refuses sizes below its minimum that Windows would round up.
        const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        size_t size = stack_size < static_cast<size_t>(PTHREAD_STACK_MIN) ? PTHREAD_STACK_MIN : stack_size;
        size = (size + page - 1) / page * page;
        err = pthread_attr_setstacksize(&attr, size);
    }
    if (err == 0) err = pthread_create(&t->native, &attr, thread_main, t);
    pthread_attr_destroy(&attr);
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
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(t->id), nice_for_priority(value)) == 0) return true;
    // Raising needs privilege, and a thread that has ended keeps its handle
    // valid on Windows: neither is the caller's failure.
    return errno == EPERM || errno == EACCES || errno == ESRCH;
}

int thread_priority(const thread* t) { return __atomic_load_n(&t->priority, __ATOMIC_RELAXED); }

uint32_t current_thread_id() { return static_cast<uint32_t>(gettid()); }
uint32_t current_process_id() { return static_cast<uint32_t>(getpid()); }

// ---- Random bytes ------------------------------------------------------------------

bool random_bytes(void* buffer, size_t size) {
    auto* out = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        // getrandom returns at most 32 MiB per call and may be interrupted.
        const ssize_t got = getrandom(out, size, 0);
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
    const char* value = getenv(name);
    if (value == nullptr) return env_result::not_set;
    const size_t size = strlen(value) + 1;
    *out_size = size;
    if (size > capacity) return env_result::too_small;
    memcpy(buffer, value, size);
    return env_result::ok;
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
