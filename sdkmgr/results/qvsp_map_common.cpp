/*
 * Keeps one process-wide lock pointer and the text helpers that response handlers share. The lock
 * is published atomically once created and taken back by an exchange on deletion, so cache_lock()
 * answers null outside that span. Text tests fold ASCII letters only, and variables::set makes its
 * node on first use.
 */
#include "qvsp_map_common.h"

#include <atomic>
#include <cstdlib>

#include "qvsl_thread.h"

namespace {
constinit std::atomic<qvsl_thread_critsec*> g_cache_lock{nullptr};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

qvsl_error_code qvsp_map_cache_lock_create(void) {
    if (g_cache_lock.load() != nullptr) return QVSL_SUCCESS;
    qvsl_thread_critsec* lock = nullptr;
    if (qvsl_thread_critsec_create(&lock) != QVSL_SUCCESS) return QVSP_MAP_ERROR_NO_MEMORY;
    g_cache_lock.store(lock);
    return QVSL_SUCCESS;
}

void qvsp_map_cache_lock_delete(void) {
    qvsl_thread_critsec* lock = g_cache_lock.exchange(nullptr);
    if (lock != nullptr) (void)qvsl_thread_critsec_delete(lock);  // at teardown: nothing to act on
}

namespace qvsp::map {

qvsl_thread_critsec* cache_lock() { return g_cache_lock.load(); }

bool same_text_nocase(const char* a, const char* b) {
    if (a == nullptr || b == nullptr) return a == b;
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (lower(*a) != lower(*b)) return false;
    // At least one text has ended here, so they match only if both have: "y" against "yes"
    // compares '\0' with 'e' and fails.
    return *a == *b;
}

bool is_true_text(const char* text) {
    if (text == nullptr || *text == '\0') return false;
    if (same_text_nocase(text, "true") || same_text_nocase(text, "yes") || same_text_nocase(text, "y")) return true;
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    // The whole text must be a nonzero number: "2" and "-1" pass, while "0", "1x" and "on" don't.
    return end != text && *end == '\0' && number != 0;
}

qvsl_error_code variables::set(const char* name, const char* text) {
    if (node_ == nullptr) {
        if (const qvsl_error_code code = qvsl_hdo_create(&node_)) return code;
    }
    return qvsl_hdo_value_add_text(node_, name, text, QVSL_HDO_FLAG_REPLACE, nullptr);
}

}  // namespace qvsp::map
