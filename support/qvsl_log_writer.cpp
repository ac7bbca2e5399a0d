// The asynchronous writer: one thread for every logger opened in asynchronous
// mode, fed through one queue, so lines reach their files in the order they
// were queued.
#include <cstring>

#include "qvsl_atomic.h"
#include "qvsl_logger_internal.h"
#include "qvsl_memory.h"
#include "qvsl_string_internal.h"

namespace qvsl::logger {

namespace {

// One queued line in one block: the record, then the message and the source
// name, each with its terminator.
struct log_record {
    log_record* next;
    qvsl_logger* logger;  // holds one reference
    uint32_t thread_id;
    uint32_t level;
    uint32_t line;
    uint16_t package;
    uint32_t source_at;  // the source name's offset after the message; 0: none

    char* message() { return reinterpret_cast<char*>(this + 1); }
    const char* source() { return source_at != 0 ? message() + source_at : nullptr; }
};

// Created with the package and kept across writer restarts.
struct queue_state {
    qvsl_thread_critsec* lock;
    // Under the lock:
    log_record* head;
    log_record* tail;
    bool writer_idle;     // the writer waits for work: the next line wakes it
    bool drained_signalled;
    // Lines queued, and lines written and let go, since the package started:
    // a drain waits for the lines queued before it, not for an empty queue,
    // which lines from other threads may never leave.
    uint64_t queued;
    uint64_t written;
    uint32_t draining;  // drains waiting: a new line leaves the event to them
};

struct writer_state {
    qvsl_thread* thread;
    uint32_t thread_id;
    qvsl_thread_event* work;     // auto-reset
    qvsl_thread_event* drained;  // manual-reset, signalled after each batch and while the queue is empty
    uint32_t stop;               // atomic
    uint32_t running;            // atomic
};

// The writer composes a run of lines in one area and writes it when it holds
// this much; a longer line moves the area to the heap.
constexpr size_t kRunArea = 64 * 1024;
constexpr uint32_t kRunWriteAt = kRunArea - 4 * 1024;
// How long a drain waits before it looks at the count of lines written again (ms).
constexpr uint32_t kDrainLook = 10;

constinit queue_state g_queue{};
constinit writer_state g_writer{};

void free_record(log_record* record) {
    (void)release_logger(record->logger);  // the writer has no caller to tell
    qvsl_memory_free(record);
}

// The whole queue, in order, and the count of lines queued up to its end.
log_record* take_queue(uint64_t* out_through) {
    lock_guard guard(g_queue.lock);
    log_record* records = g_queue.head;
    g_queue.head = g_queue.tail = nullptr;
    *out_through = g_queue.queued;
    return records;
}

// Under the queue lock: the lines up to `through` are written and let go;
// whoever drains for them may go on.
void batch_done(uint64_t through) {
    lock_guard guard(g_queue.lock);
    g_queue.written = through;
    (void)qvsl_thread_event_set(g_writer.drained);  // fails only for a null event; the writer's is live
    g_queue.drained_signalled = true;
}

// Under the queue lock: once the queue is empty, signals drained and marks
// the writer idle. True when it is.
bool settle() {
    lock_guard guard(g_queue.lock);
    if (g_queue.head != nullptr) return false;
    (void)qvsl_thread_event_set(g_writer.drained);  // fails only for a null event; the writer's is live
    g_queue.drained_signalled = true;
    g_queue.writer_idle = true;
    return true;
}

// Writes the records of one logger that follow one another from `run` on,
// under one hold of its lock, in as few writes as the line area allows;
// answers the first record of the next run.
log_record* write_run(log_record* run) {
    qvsl_logger* logger = run->logger;
    logger_lock guard(logger);
    alignas(16) char storage[kRunArea];
    logger->pending = qvsl::text::lay_buffer(storage, sizeof storage);
    log_record* record = run;
    for (; record != nullptr && record->logger == logger; record = record->next) {
        // The line's caller has gone on: nobody is left to tell.
        (void)compose_line(logger, record->package, record->level, record->thread_id, record->source(),
                           record->line, record->message(), nullptr, nullptr);
        // The lines' callers have gone on: what cannot go now is kept for later.
        if (logger->pending->length >= kRunWriteAt) (void)flush_pending(logger, true);
    }
    (void)flush_pending(logger, true);  // as above
    qvsl_string_buffer_delete(logger->pending);
    logger->pending = nullptr;
    return record;
}

void flush_and_free(log_record* record) {
    {
        logger_lock guard(record->logger);
        if (record->logger->file != nullptr) (void)qvsl_fs_flush(record->logger->file);  // as for the lines
    }
    free_record(record);  // outside the logger's lock: the last reference closes the logger
}

// Writes queued lines in queue order, flushing each logger once per batch: a
// batch is the whole queue, taken at once, so the queue is empty when it
// starts. Its lines count as written once their records have gone, so that a
// file closed by its owner is closed when a drain for its lines returns.
void writer_main(void*) {
    bool idle = true;
    for (;;) {
        // A failed wait only means one more pass over the queue.
        if (idle) (void)qvsl_thread_event_wait(g_writer.work, QVSL_THREAD_INFINITE);
        uint64_t through = 0;
        while (log_record* records = take_queue(&through)) {
            log_record* kept = nullptr;  // one record per logger written to, which holds it open
            while (records != nullptr) {
                log_record* run = records;
                records = write_run(run);
                bool seen = false;
                for (log_record* k = kept; k != nullptr && !seen; k = k->next) seen = k->logger == run->logger;
                if (!seen) {
                    log_record* rest = run->next;
                    run->next = kept;
                    kept = run;
                    run = rest;
                }
                // Freed outside the logger's lock: the last reference closes the logger.
                while (run != records) {
                    log_record* next = run->next;
                    free_record(run);
                    run = next;
                }
            }
            while (kept != nullptr) {
                log_record* next = kept->next;
                flush_and_free(kept);
                kept = next;
            }
            batch_done(through);
        }
        idle = settle();
        if (idle && __atomic_load_n(&g_writer.stop, __ATOMIC_ACQUIRE)) return;
    }
}

}  // namespace

qvsl_error_code writer_start() {
    if (__atomic_load_n(&g_writer.running, __ATOMIC_ACQUIRE)) return QVSL_SUCCESS;
    lock_guard guard(g_queue.lock);
    if (__atomic_load_n(&g_writer.running, __ATOMIC_ACQUIRE)) return QVSL_SUCCESS;
    qvsl_error_code code = qvsl_thread_event_create(&g_writer.drained, 1);
    if (code == QVSL_SUCCESS) code = qvsl_thread_event_create(&g_writer.work, 0);
    if (code == QVSL_SUCCESS) code = qvsl_thread_event_set(g_writer.drained);
    g_queue.drained_signalled = true;
    g_queue.writer_idle = true;
    g_writer.stop = 0;
    if (code == QVSL_SUCCESS) code = qvsl_thread_create(writer_main, 0, nullptr, &g_writer.thread);
    if (code != QVSL_SUCCESS) {
        qvsl_thread_event_delete(g_writer.work);
        qvsl_thread_event_delete(g_writer.drained);
        g_writer = writer_state{};
        return code == QVSL_MAKE_ERROR(QVSL_PKG_THREADS, QVSL_CODE_NO_MEMORY) ? kNoMemory : code;
    }
    // The id fails only with the threads package down, and this package holds it.
    (void)qvsl_thread_get_id(g_writer.thread, &g_writer.thread_id);
    (void)qvsl_thread_set_priority(g_writer.thread, -1);  // a writer at normal priority still writes every line
    __atomic_store_n(&g_writer.running, 1u, __ATOMIC_RELEASE);
    return QVSL_SUCCESS;
}

qvsl_error_code enqueue(qvsl_logger* logger, uint32_t package, uint32_t level, uint32_t line, const char* source,
                        uint32_t thread_id, const char* message, size_t length) {
    // A logger that outlived a shutdown of the package needs the writer again.
    if (const qvsl_error_code code = writer_start()) return code;
    const size_t source_size = source != nullptr ? std::strlen(source) + 1 : 0;
    const size_t text_size = length + 1;
    if (text_size > UINT32_MAX || source_size > SIZE_MAX - sizeof(log_record) - text_size) return kNoMemory;
    auto* record = static_cast<log_record*>(qvsl_memory_alloc(sizeof(log_record) + text_size + source_size));
    if (record == nullptr) return kNoMemory;
    *record = log_record{nullptr, logger, thread_id, level, line, static_cast<uint16_t>(package),
                         source != nullptr ? static_cast<uint32_t>(text_size) : 0};
    std::memcpy(record->message(), message, length);
    record->message()[length] = '\0';
    if (source != nullptr) std::memcpy(record->message() + text_size, source, source_size);
    (void)qvsl_atomic_increment(&logger->references, nullptr);  // fails only for a null word

    lock_guard guard(g_queue.lock);
    if (g_queue.tail != nullptr)
        g_queue.tail->next = record;
    else
        g_queue.head = record;
    g_queue.tail = record;
    ++g_queue.queued;
    // The writer empties the queue before it waits again, so only a line that
    // finds it idle wakes it. Both fail only for a null event, and the
    // writer's live while it runs.
    if (g_queue.drained_signalled && g_queue.draining == 0) {
        (void)qvsl_thread_event_reset(g_writer.drained);
        g_queue.drained_signalled = false;
    }
    if (g_queue.writer_idle) {
        (void)qvsl_thread_event_set(g_writer.work);
        g_queue.writer_idle = false;
    }
    return QVSL_SUCCESS;
}

void drain_queue() {
    if (!__atomic_load_n(&g_writer.running, __ATOMIC_ACQUIRE)) return;
    uint32_t self = 0;
    (void)qvsl_thread_get_id(nullptr, &self);  // fails only with the threads package down, and this package holds it
    if (self == g_writer.thread_id) return;   // the writer never waits for itself
    uint64_t target = 0;
    {
        lock_guard guard(g_queue.lock);
        target = g_queue.queued;
        if (g_queue.written >= target) return;
        ++g_queue.draining;
    }
    // A priority left as it was only makes the wait longer.
    (void)qvsl_thread_set_priority(g_writer.thread, 1);
    for (;;) {
        {
            lock_guard guard(g_queue.lock);
            if (g_queue.written >= target) {
                --g_queue.draining;
                break;
            }
            // Set again by the next batch. Another drain may reset it before
            // this one wakes: the wait is bounded so that no batch goes unseen.
            (void)qvsl_thread_event_reset(g_writer.drained);  // fails only for a null event
            g_queue.drained_signalled = false;
        }
        (void)qvsl_thread_event_wait(g_writer.drained, kDrainLook);  // a time-out is one more look
    }
    (void)qvsl_thread_set_priority(g_writer.thread, -1);
}

qvsl_error_code create_queue() {
    g_queue = queue_state{};
    return qvsl_thread_critsec_create(&g_queue.lock);
}

// Called once no call is inside the package: nothing is queued after the
// writer's last look, and nothing waits on the events deleted here.
void stop_writer() {
    if (!__atomic_load_n(&g_writer.running, __ATOMIC_ACQUIRE)) return;
    drain_queue();
    __atomic_store_n(&g_writer.stop, 1u, __ATOMIC_RELEASE);
    // Both fail only for a null event or thread, and the writer's live until here.
    (void)qvsl_thread_event_set(g_writer.work);
    (void)qvsl_thread_join(g_writer.thread, QVSL_THREAD_INFINITE);
    qvsl_thread_event_delete(g_writer.work);
    qvsl_thread_event_delete(g_writer.drained);
    g_writer = writer_state{};
}

void destroy_queue() {
    qvsl_thread_critsec_delete(g_queue.lock);
    g_queue.lock = nullptr;
}

}  // namespace qvsl::logger
