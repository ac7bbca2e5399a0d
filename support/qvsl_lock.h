// The one lock guard of the support runtime: holds a critical section of the
// threads package for one scope. A null section is no lock at all, as for a
// container made without one.
#ifndef QVSL_LOCK_H
#define QVSL_LOCK_H

#include "qvsl_thread.h"

namespace qvsl {

class lock_guard {
public:
    explicit lock_guard(qvsl_thread_critsec* critsec) : critsec_(critsec) {
        if (critsec_ != nullptr) (void)qvsl_thread_critsec_enter(critsec_);  // fails only for a null section
    }
    ~lock_guard() {
        if (critsec_ != nullptr) (void)qvsl_thread_critsec_leave(critsec_);  // as enter
    }
    lock_guard(const lock_guard&) = delete;
    lock_guard& operator=(const lock_guard&) = delete;

private:
    qvsl_thread_critsec* critsec_;
};

}  // namespace qvsl

#endif
