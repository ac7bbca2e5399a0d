/* The threads package (package 2): critical sections, events and threads.
 * Critical sections, events and sleep work whether or not the package is
 * initialized; create, set_priority, join and get_id need it. */
#ifndef QVSL_THREAD_H
#define QVSL_THREAD_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

#define QVSL_THREAD_INFINITE 0xFFFFFFFFu
#define QVSL_THREAD_PRIORITY_LOWEST (-5)
#define QVSL_THREAD_PRIORITY_NORMAL 0
#define QVSL_THREAD_PRIORITY_HIGHEST 5

typedef struct qvsl_thread_critsec qvsl_thread_critsec;
typedef struct qvsl_thread_event qvsl_thread_event;

typedef void (*qvsl_thread_function)(void* argument);

/* A thread object; given out by create when asked for, else owned by its
 * thread, which releases it when its function returns. */
struct qvsl_platform_thread;

typedef struct qvsl_thread {
    struct qvsl_platform_thread* handle; /* the platform's thread handle */
    uint32_t id;          /* the platform's thread id */
    uint8_t auto_release; /* 1: the thread frees this object itself */
    qvsl_thread_function function;
    void* argument;
} qvsl_thread;

QVSL_MUST_USE qvsl_error_code qvsl_thread_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_thread_shutdown(void);
uint32_t qvsl_thread_init_count(void);

QVSL_MUST_USE qvsl_error_code qvsl_thread_critsec_create(qvsl_thread_critsec** out_critsec);
qvsl_error_code qvsl_thread_critsec_delete(qvsl_thread_critsec* critsec);
/* Re-entrant: each enter needs its leave. */
QVSL_MUST_USE qvsl_error_code qvsl_thread_critsec_enter(qvsl_thread_critsec* critsec);
qvsl_error_code qvsl_thread_critsec_leave(qvsl_thread_critsec* critsec);

QVSL_MUST_USE qvsl_error_code qvsl_thread_event_create(qvsl_thread_event** out_event, uint8_t manual_reset);
qvsl_error_code qvsl_thread_event_delete(qvsl_thread_event* event);
/* 0 when signalled, the warning 0x10020084 when the time-out passed. */
QVSL_MUST_USE qvsl_error_code qvsl_thread_event_wait(qvsl_thread_event* event, uint32_t timeout_ms);
QVSL_MUST_USE qvsl_error_code qvsl_thread_event_set(qvsl_thread_event* event);
QVSL_MUST_USE qvsl_error_code qvsl_thread_event_reset(qvsl_thread_event* event);

QVSL_MUST_USE
qvsl_error_code qvsl_thread_create(qvsl_thread_function function, size_t stack_size, void* argument,
                                   qvsl_thread** out_thread);
/* Level -5 (idle) to +5 (time critical), 0 normal. */
QVSL_MUST_USE qvsl_error_code qvsl_thread_set_priority(qvsl_thread* thread, int32_t level);
/* Releases the thread object once its thread has ended; after the warning
 * 0x10020084 (time-out) the object stays valid and may be joined again. */
QVSL_MUST_USE qvsl_error_code qvsl_thread_join(qvsl_thread* thread, uint32_t timeout_ms);
qvsl_error_code qvsl_thread_sleep(uint32_t milliseconds);
/* A NULL thread gives the calling thread's own id. */
QVSL_MUST_USE qvsl_error_code qvsl_thread_get_id(qvsl_thread* thread, uint32_t* out_id);

QVSDK_EXTERN_C_END

#endif
