// The bottom of the frame: the library's init count under its init lock, and
// the global lock. Every module of the frame and of the subsystems above may
// ask whether the library is up and take the global lock; only the front
// door (qvsdk_sdkmanager) counts references, through the two calls that run
// its first start and its last teardown under the init lock.
#ifndef SDKMGR_RUNTIME_H
#define SDKMGR_RUNTIME_H

#include "qvsl_thread.h"
#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

// The init count: 0 while the library is not initialized.
uint32_t _sdkmgr_is_initialized(void);

// Under the init lock: the first reference runs `first_start`, and when it
// fails the count stays 0 and its answer is the answer; every success counts
// one reference.
QVSL_MUST_USE qvsl_error_code _sdkmgr_runtime_reference_add(qvsl_error_code (*first_start)(void));
// Under the init lock: no reference answers the bare 7; the last one runs
// `teardown(full)` and is dropped only when that answered 0; any other is
// dropped at once.
QVSL_MUST_USE qvsl_error_code _sdkmgr_runtime_reference_drop(qvsl_error_code (*teardown)(uint8_t full),
                                                             uint8_t full);

// The global lock (NULL while the library is down): the global options and
// the lazy first-use set-up of providers and caches.
qvsl_thread_critsec* _sdkmgr_global_lock(void);
QVSL_MUST_USE qvsl_error_code _sdkmgr_global_lock_create(void);
// The teardown enters the lock at its start and holds it until the destroy,
// so that no lazy set-up runs while the library goes down.
void _sdkmgr_global_lock_hold(void);
// Leaves the lock when held, forgets it and deletes it; answers the delete.
QVSL_MUST_USE qvsl_error_code _sdkmgr_global_lock_destroy(void);

QVSDK_EXTERN_C_END

#endif
