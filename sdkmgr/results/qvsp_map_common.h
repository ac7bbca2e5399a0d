// What the response map's handlers share: their result codes, a scoped heap
// text and node reference, the variables node of a path query, the lock under
// which handlers cache what they compute on a shared response tree, and the
// test for a not-found answer.
#ifndef QVSP_MAP_COMMON_H
#define QVSP_MAP_COMMON_H

#include "qvsl_hdo.h"
#include "qvsl_hdo_qpath.h"

QVSDK_EXTERN_C_BEGIN

#define QVSP_MAP_ERROR_INVALID_ARG 0x90800001u
#define QVSP_MAP_ERROR_NO_MEMORY 0x90800002u
#define QVSP_MAP_ERROR_NOT_FOUND 0x90800003u
#define QVSP_MAP_ERROR_NOT_INITIALIZED 0x90800007u
#define QVSP_MAP_ERROR_UNSUPPORTED 0x9080000Bu
#define QVSP_MAP_WARNING_NOT_FOUND 0x10800003u
#define QVSP_MAP_WARNING_NO_TRANSCRIPTION_LANG 0x108002A0u
#define QVSP_MAP_WARNING_LIST_UNAVAILABLE 0x108002D1u
#define QVSP_MAP_WARNING_LOCALE_NOT_LOADED 0x108002D3u

/* The cache lock: made with the map's tables, deleted with them. Without it
 * (tables not built) caching runs unguarded. */
QVSL_MUST_USE qvsl_error_code qvsp_map_cache_lock_create(void);
void qvsp_map_cache_lock_delete(void);

QVSDK_EXTERN_C_END

#ifdef __cplusplus
#include "qvsl_lock.h"
#include "qvsl_memory.h"

namespace qvsp::map {

// Check-then-add of a cached value on a response tree holds this lock, so two
// objects over one tree never add the same value twice.
qvsl_thread_critsec* cache_lock();
class cache_guard : public qvsl::lock_guard {
public:
    cache_guard() : qvsl::lock_guard(cache_lock()) {}
};

// A not-found answer of any layer: a warning whose code part is 3.
inline bool is_not_found(qvsl_error_code code) { return !QVSL_IS_ERROR(code) && QVSL_CODE_PART(code) == 3; }

// A heap text freed at the end of the scope.
struct owned_text {
    char* text = nullptr;
    ~owned_text() { (void)qvsl_memory_free(text); }  // our own block: nothing to act on
};

// A node reference dropped at the end of the scope unless handed on.
class node_ref {
public:
    node_ref() = default;
    ~node_ref() { (void)qvsl_hdo_release(node_); }  // our own reference: nothing to act on
    node_ref(const node_ref&) = delete;
    node_ref& operator=(const node_ref&) = delete;
    hdo_node** out() { return &node_; }
    hdo_node* get() const { return node_; }
    hdo_node* release() {
        hdo_node* node = node_;
        node_ = nullptr;
        return node;
    }
    void reset(hdo_node* node) {
        (void)qvsl_hdo_release(node_);  // our own reference: nothing to act on
        node_ = node;
    }

private:
    hdo_node* node_ = nullptr;
};

// The variables node of one query, made on the first set and released at the
// end of the scope.
class variables {
public:
    variables() = default;
    ~variables() { (void)qvsl_hdo_release(node_); }  // our own reference: nothing to act on
    variables(const variables&) = delete;
    variables& operator=(const variables&) = delete;
    QVSL_MUST_USE qvsl_error_code set(const char* name, const char* text);
    hdo_node* node() const { return node_; }

private:
    hdo_node* node_ = nullptr;
};

}  // namespace qvsp::map
#endif

#endif
