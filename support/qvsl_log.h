/* The logging package (package 8): the package flag table and the two global
 * hooks through which every package and every sibling module logs and reports
 * errors, the package names of log lines and the message text of every code.
 * The table and hooks are plain data so that sibling modules read the very
 * same words. */
#ifndef QVSL_LOG_H
#define QVSL_LOG_H

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

#define QVSL_LOG_PACKAGE_COUNT 255

/* Level bits of a flag word. */
#define QVSL_LOG_LEVEL_ERROR 0x1u
#define QVSL_LOG_LEVEL_WARNING 0x2u
#define QVSL_LOG_LEVEL_INFO 0x4u
#define QVSL_LOG_LEVEL_DEBUG 0x8u
#define QVSL_LOG_LEVEL_TIMING 0x1000u
#define QVSL_LOG_LEVEL_INTERNAL 0x8000u

/* Group numbers of the flag operations. */
#define QVSL_LOG_GROUP_SUPPORT 126u  /* packages 0-32 */
#define QVSL_LOG_GROUP_SDK 254u      /* packages 128-190 */
#define QVSL_LOG_GROUP_ALL 255u      /* both */

typedef void (*qvsl_log_hook_fn)(uint32_t line, const char* source, uint32_t package,
                                 uint32_t level, const char* format, ...);
typedef qvsl_error_code (*qvsl_error_hook_fn)(uint32_t line, const char* source,
                                              qvsl_error_code code, const char* detail_format, ...);

/* One word per package number 0-254: level bits low, line options high. */
/* Exported as data (ordinals 10, 11 and 12) so sibling modules share them. */
extern QVSDK_API uint32_t qvsl_log_package_flags[QVSL_LOG_PACKAGE_COUNT];
extern QVSDK_API qvsl_log_hook_fn qvsl_log_hook;
extern QVSDK_API qvsl_error_hook_fn qvsl_error_hook;

QVSL_MUST_USE qvsl_error_code qvsl_log_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_log_shutdown(void);
uint32_t qvsl_log_init_count(void);

/* ORs `flags` into the words of a package or group, then installs each hook
 * that is not NULL. */
QVSL_MUST_USE
qvsl_error_code qvsl_log_flags_set(qvsl_log_hook_fn log_hook, qvsl_error_hook_fn error_hook,
                                   uint32_t package, uint32_t flags);
/* The name shown in log lines (13 characters, blank-padded), "Unknown" for a
 * number without one; NULL while the package is not initialized. */
const char* qvsl_log_package_name(uint32_t package);
/* Names a package number of 33-124 or 128-252. */
QVSL_MUST_USE qvsl_error_code qvsl_log_package_register(uint32_t package, const char* name);
/* The message text of a code's low 16 bits ("Unknown error code" when it has
 * none); NULL while the package is not initialized. */
const char* qvsl_log_error_text(qvsl_error_code code);
/* The same table without the fallback: the text, or NULL. */
const char* qvsl_log_error_text_raw(qvsl_error_code code);

QVSDK_EXTERN_C_END

#ifdef __cplusplus
namespace qvsl {

// The words and hooks are written by other threads (and other modules) while
// we read them; atomic loads keep those reads well-defined.
inline uint32_t log_flags(uint32_t package) {
    if (package >= QVSL_LOG_PACKAGE_COUNT) return 0;
    return __atomic_load_n(&qvsl_log_package_flags[package], __ATOMIC_RELAXED);
}
inline qvsl_error_hook_fn error_hook() { return __atomic_load_n(&qvsl_error_hook, __ATOMIC_ACQUIRE); }
inline qvsl_log_hook_fn log_hook() { return __atomic_load_n(&qvsl_log_hook, __ATOMIC_ACQUIRE); }

namespace log {

// The ranges of the group numbers. The flag table and the filters of a
// logger take them alike, except that setting a filter with 254 or 255 also
// covers the application's packages 223-252 and clearing one does not.
enum range_use : uint8_t {
    kFlags = 0x1,        // qvsl_log_flags_set
    kFilterSet = 0x2,    // qvsl_log_filter_set
    kFilterClear = 0x4,  // qvsl_log_filter_clear
};
struct group_range {
    uint32_t group;
    uint32_t first, last;
    uint8_t uses;
};
inline constexpr uint8_t kEveryUse = kFlags | kFilterSet | kFilterClear;
inline constexpr group_range kGroupRanges[] = {
    {QVSL_LOG_GROUP_SUPPORT, 0, 32, kEveryUse},
    {QVSL_LOG_GROUP_SDK, 128, 190, kEveryUse},
    {QVSL_LOG_GROUP_SDK, 223, 252, kFilterSet},
    {QVSL_LOG_GROUP_ALL, 0, 32, kEveryUse},
    {QVSL_LOG_GROUP_ALL, 128, 190, kEveryUse},
    {QVSL_LOG_GROUP_ALL, 223, 252, kFilterSet},
};

// Calls apply(first, last) for each range a package number or group stands
// for in `use`: a group its rows, another number below 255 itself alone, a
// number above 255 nothing.
template <typename Apply>
void for_each_range(uint32_t package, range_use use, Apply&& apply) {
    bool group = false;
    for (const group_range& row : kGroupRanges) {
        if (row.group != package) continue;
        group = true;
        if (row.uses & use) apply(row.first, row.last);
    }
    if (!group && package < QVSL_LOG_PACKAGE_COUNT) apply(package, package);
}

// A call that uses the package's state (its locks, the queue, the writer)
// enters the package first and leaves it when done; entering fails while the
// package is not initialized or is shutting down. The shutdown waits for the
// calls inside to leave before it frees that state.
bool enter();
void leave();

class user {
public:
    user() : inside_(enter()) {}
    ~user() {
        if (inside_) leave();
    }
    user(const user&) = delete;
    user& operator=(const user&) = delete;
    explicit operator bool() const { return inside_; }

private:
    bool inside_;
};
}  // namespace log

}  // namespace qvsl
#endif

#endif
