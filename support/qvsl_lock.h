// The one lock guard of the support runtime: holds a critical section of the
// threads package for one scope. A null section is no lock at all, as for a
// container made without one.
#ifndef QVSL_LOCK_H
#define QVSL_LOCK_H

#include "qvsl_atomic.h"
#include "qvsl_thread.h"

namespace qvsl {

class lock_guard {
public:
    explicit lock_guard(qvsl_thread_critsec* critsec)
        : critsec_(critsec != nullptr && qvsl_thread_critsec_enter(critsec) == QVSL_SUCCESS ? critsec : nullptr) {}
    ~lock_guard() {
        if (critsec_ != nullptr) (void)qvsl_thread_critsec_leave(critsec_);  // entered by this guard: cannot refuse
    }
    lock_guard(const lock_guard&) = delete;
    lock_guard& operator=(const lock_guard&) = delete;
    // False for a null section: callers whose lock must exist (a package's
    // lock made by its initialize) answer not-initialized then.
    bool entered() const { return critsec_ != nullptr; }

private:
    qvsl_thread_critsec* critsec_;
};

// Holds a spin-lock word of the atomic operations for one scope.
class spin_guard {
public:
    explicit spin_guard(uint32_t& word) : word_(word) { (void)qvsl_atomic_spinlock(&word_); }  // a valid word: cannot refuse
    ~spin_guard() { (void)qvsl_atomic_spinunlock(&word_); }  // held by this guard
    spin_guard(const spin_guard&) = delete;
    spin_guard& operator=(const spin_guard&) = delete;

private:
    uint32_t& word_;
};

}  // namespace qvsl

#endif
