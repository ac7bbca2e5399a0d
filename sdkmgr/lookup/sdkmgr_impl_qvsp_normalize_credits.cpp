// The credits normaliser: a contributor's credits regrouped so that every
// series and every season stands in one credit per distinct TUI, with its
// works (and a series with its seasons) filed below it. The response is
// changed in place.
#include "qvsl_hdo_qpath.h"
#include "qvsl_report.h"
#include "qvsp_map_common.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_impl_qvsp_normalize.h"

namespace {

constexpr char kModule[] = "sdkmgr_impl_qvsp_responses";

using qvsp::map::node_ref;

constexpr uint32_t kIndexBuckets = 16;
// A hidden mark on a contributor whose credits are filed: the answer is kept
// and read again, and a second filing would list every work twice.
constexpr char kFiledMark[] = "_sdkmgr_credits_filed";

// An index from TUI to the nodes that stand for it, each held by one
// reference that the table's deletion drops.
class credit_index {
public:
    credit_index() = default;
    ~credit_index() { (void)qvsl_hashtable_delete(table_); }  // ours; its nodes are released with it
    credit_index(const credit_index&) = delete;
    credit_index& operator=(const credit_index&) = delete;
    QVSL_MUST_USE qvsl_error_code create() {
        return qvsl_hashtable_create(&table_, kIndexBuckets, QVSL_HASHTABLE_DUPLICATES,
                                     _sdkmgr_qvsp_response_node_free);
    }
    qvsl_hashtable* get() const { return table_; }

private:
    qvsl_hashtable* table_ = nullptr;
};

qvsl_error_code index_add(qvsl_hashtable* index, const char* tui, hdo_node* node) {
    if (const qvsl_error_code code = qvsl_hdo_addref(node)) return code;
    const qvsl_error_code code = qvsl_hashtable_insert(index, tui, node, sizeof node, 0);
    if (code != QVSL_SUCCESS) (void)qvsl_hdo_release(node);  // the reference the table refused
    return code;
}

// A node (a credit's SERIES or SEASON) entered under its own TUI; one
// without a TUI has nothing to be grouped by.
qvsl_error_code index_by_own_tui(qvsl_hashtable* index, hdo_node* node) {
    const char* tui = sdkmgr::normalize::text_at(node, "TUI/$ID");
    if (tui == nullptr) return QVSL_SUCCESS;
    return index_add(index, tui, node);
}

// Files the node under its series or season child when it has one; a
// source without a TUI files nothing.
qvsl_error_code file_under_child(hdo_node* node, const char* child, hdo_node* contributor, const char* name,
                                 qvsl_hashtable* index) {
    node_ref source;
    if (qvsl_hdo_child_get(node, child, 0, source.out()) != QVSL_SUCCESS) return QVSL_SUCCESS;
    const qvsl_error_code code = _sdkmgr_qvsp_response_credit_file(source.get(), contributor, name, node, child, index);
    return qvsp::map::is_not_found(code) ? QVSL_SUCCESS : code;
}

}  // namespace

extern "C" {

void _sdkmgr_qvsp_response_node_free(void* value, uint32_t) {
    (void)qvsl_hdo_release(static_cast<hdo_node*>(value));  // the index's own reference: nothing to act on
}

qvsl_error_code _sdkmgr_qvsp_response_credit_file(hdo_node* source, hdo_node* contributor, const char* name,
                                                  hdo_node* node, const char* wrapper, qvsl_hashtable* index) {
    if (source == nullptr || contributor == nullptr || name == nullptr || node == nullptr || wrapper == nullptr ||
        index == nullptr)
        return QVSL_REPORT(sdkmgr::kInvalidArg);
    const char* tui = sdkmgr::normalize::text_at(source, "TUI/$ID");
    if (tui == nullptr) return QVSL_HDO_WARNING_NOT_FOUND;
    uint32_t entries = 0;
    if (const qvsl_error_code code = qvsl_hashtable_key_count(index, tui, &entries)) return code;
    for (uint32_t n = 0; n < entries; ++n) {
        void* filed = nullptr;
        if (const qvsl_error_code code = qvsl_hashtable_lookup_nth(index, tui, n, &filed, nullptr)) return code;
        if (const qvsl_error_code code = qvsl_hdo_child_add(static_cast<hdo_node*>(filed), name, node, 0))
            return code;
    }
    if (entries > 0) return QVSL_SUCCESS;

    // The first of its TUI: a credit of its own, which later ones join.
    node_ref copy, credit;
    if (const qvsl_error_code code = qvsl_hdo_clone(source, copy.out(), 1)) return code;
    if (const qvsl_error_code code = qvsl_hdo_create(credit.out())) return code;
    if (const qvsl_error_code code = qvsl_hdo_child_add(credit.get(), wrapper, copy.get(), 0)) return code;
    if (const qvsl_error_code code = qvsl_hdo_child_add(contributor, "CREDIT", credit.get(), 0)) return code;
    if (const qvsl_error_code code = index_add(index, tui, copy.get())) return code;
    return qvsl_hdo_child_add(copy.get(), name, node, 0);
}

qvsl_error_code _sdkmgr_qvsp_response_credits(hdo_node* response) {
    if (response == nullptr) return QVSL_REPORT(sdkmgr::kInvalidArg);
    node_ref contributor;
    if (const qvsl_error_code code = qvsl_hdo_child_get(response, "CONTRIBUTOR", 0, contributor.out())) return code;
    // Check-then-file on the kept answer: one pass files, later ones find it done.
    qvsp::map::cache_guard guard;
    if (qvsl_hdo_value_get(contributor.get(), kFiledMark, 0, nullptr) == QVSL_SUCCESS) return QVSL_SUCCESS;
    credit_index series, seasons;
    if (const qvsl_error_code code = series.create()) return code;
    if (const qvsl_error_code code = seasons.create()) return code;

    // The credits as the service sent them; those filing adds come after.
    uint32_t credits = 0;
    if (const qvsl_error_code code = sdkmgr::normalize::child_count(contributor.get(), "CREDIT", &credits)) return code;
    for (uint32_t i = 0; i < credits; ++i) {
        node_ref credit, group;
        if (const qvsl_error_code code = qvsl_hdo_child_get(contributor.get(), "CREDIT", i, credit.out())) return code;
        qvsl_error_code code = QVSL_SUCCESS;
        if (qvsl_hdo_child_get(credit.get(), "SERIES", 0, group.out()) == QVSL_SUCCESS)
            code = index_by_own_tui(series.get(), group.get());
        else if (qvsl_hdo_child_get(credit.get(), "SEASON", 0, group.out()) == QVSL_SUCCESS)
            code = index_by_own_tui(seasons.get(), group.get());
        if (code != QVSL_SUCCESS) return code;
    }
    // Works go under their series and their season.
    for (uint32_t i = 0; i < credits; ++i) {
        node_ref credit, work;
        if (const qvsl_error_code code = qvsl_hdo_child_get(contributor.get(), "CREDIT", i, credit.out())) return code;
        if (qvsl_hdo_child_get(credit.get(), "AV_WORK", 0, work.out()) != QVSL_SUCCESS) continue;
        if (const qvsl_error_code code =
                file_under_child(work.get(), "SERIES", contributor.get(), "AV_WORK", series.get()))
            return code;
        if (const qvsl_error_code code =
                file_under_child(work.get(), "SEASON", contributor.get(), "AV_WORK", seasons.get()))
            return code;
    }
    // Seasons go under their series, named by the season or by one of its works.
    uint32_t indexed = 0;
    if (const qvsl_error_code code = qvsl_hashtable_count(seasons.get(), &indexed)) return code;
    for (uint32_t i = 0; i < indexed; ++i) {
        void* value = nullptr;
        if (const qvsl_error_code code = qvsl_hashtable_get_by_index(seasons.get(), i, nullptr, &value, nullptr))
            return code;
        auto* season = static_cast<hdo_node*>(value);
        node_ref source;
        if (qvsl_hdo_child_get(season, "SERIES", 0, source.out()) != QVSL_SUCCESS &&
            qvsl_hdo_qpath_get_node(season, "AV_WORK/SERIES", nullptr, 0, source.out()) != QVSL_SUCCESS)
            continue;
        const qvsl_error_code code =
            _sdkmgr_qvsp_response_credit_file(source.get(), contributor.get(), "SEASON", season, "SERIES", series.get());
        if (!qvsp::map::is_not_found(code) && code != QVSL_SUCCESS) return code;
    }
    return qvsl_hdo_value_add_text(contributor.get(), kFiledMark, "1", QVSL_HDO_FLAG_HIDDEN, nullptr);
}

}  // extern "C"
