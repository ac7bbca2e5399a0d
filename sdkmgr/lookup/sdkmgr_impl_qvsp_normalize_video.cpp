// The video normaliser: the objects a video match answer ranks, taken out in
// rank order under a new root with the answer's range, and the aspect test
// of the products. It works on a copy of the response, so the stored answer
// stays as the service sent it.
#include <cstring>

#include "qvsl_hdo_qpath.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsp_map_common.h"
#include "sdkmgr_frame.h"
#include "sdkmgr_impl_qvsp_normalize.h"

namespace {

constexpr char kModule[] = "sdkmgr_impl_qvsp_responses";

using namespace sdkmgr::normalize;
using qvsp::map::node_ref;
using qvsp::map::variables;

constexpr qvsl_error_code kQueryError = QVSDK_ERR_QUERY;

// What each response context takes out of the answer. The TUI is matched
// through a path variable: a TUI is the service's text, never path syntax.
struct video_object {
    const char* context;
    const char* name;
    const char* by_tui;
};
constexpr char kProductContext[] = "qvsdk_ctx_response_video_product";
constexpr char kWorkContext[] = "qvsdk_ctx_response_video_work";
constexpr video_object kVideoObjects[] = {
    {kProductContext, "DVD_SET", "DVD_SET[TUI/$ID=%MATCH_TUI]"},
    {kWorkContext, "MEDIA_OBJECT", "MEDIA_OBJECT[TUI/$ID=%MATCH_TUI]"},
    {"qvsdk_ctx_response_video_season", "SEASON", "SEASON[TUI/$ID=%MATCH_TUI]"},
    {"qvsdk_ctx_response_video_series", "SERIES", "SERIES[TUI/$ID=%MATCH_TUI]"},
    {"qvsdk_ctx_response_contributor", "CONTRIBUTOR", "CONTRIBUTOR[TUI/$ID=%MATCH_TUI]"},
};

const video_object* object_of(const char* context) {
    if (context == nullptr) return nullptr;
    for (const video_object& entry : kVideoObjects)
        if (std::strcmp(entry.context, context) == 0) return &entry;
    return nullptr;
}

// A text the path must find: the query's own answer when it finds none.
qvsl_error_code required_text(hdo_node* node, const char* path, hdo_node* vars, const char** out_text) {
    if (const qvsl_error_code code = qvsl_hdo_qpath_get_text(node, path, vars, 0, out_text)) return code;
    return *out_text != nullptr ? QVSL_SUCCESS : QVSL_HDO_WARNING_NOT_FOUND;
}

// Marks the node and its ancestors below the response MATCHED; the object
// is the ancestor that is a direct child of the response.
qvsl_error_code mark_matched(hdo_node* response, hdo_node* found, node_ref& out_object) {
    if (found == response) return QVSL_HDO_WARNING_NOT_FOUND;
    if (const qvsl_error_code code = qvsl_hdo_addref(found)) return code;
    node_ref current;
    current.reset(found);
    for (;;) {
        if (const qvsl_error_code code = qvsl_hdo_attribute_set(current.get(), "MATCHED", "1")) return code;
        node_ref parent;
        // A root met before the response: the path left the response.
        if (const qvsl_error_code code = qvsl_hdo_parent_get(current.get(), parent.out())) return code;
        if (parent.get() == response) {
            out_object.reset(current.release());
            return QVSL_SUCCESS;
        }
        current.reset(parent.release());
    }
}

struct video_pass {
    sdkmgr_lookup_request_set* set;
    hdo_node* response;  // the working copy
    hdo_node* result;
    const video_object* object;
    const char* full;
};

// The object a locator path leads to, with the product's match data.
qvsl_error_code by_locator(const video_pass& pass, const char* xpath, const char* commerce, node_ref& object) {
    const char* locator = kept(pass.set, kKeyMatchLocator);
    node_ref found;
    if (locator == nullptr || qvsl_hdo_qpath_get_node(pass.response, locator, nullptr, 0, found.out()) != QVSL_SUCCESS) {
        locator = xpath;
        if (const qvsl_error_code code = qvsl_hdo_qpath_get_node(pass.response, xpath, nullptr, 0, found.out()))
            return code;
    }
    if (const qvsl_error_code code = mark_matched(pass.response, found.get(), object)) return code;
    if (pass.object->context != kProductContext) return QVSL_SUCCESS;
    if (commerce != nullptr) {
        if (const qvsl_error_code code = qvsl_hdo_value_add_text(object.get(), "COMMERCE_TYPE", commerce, 0, nullptr))
            return code;
    }
    const char* aspect = kept(pass.set, kKeyAspectRatio);
    if (aspect != nullptr && _sdkmgr_qvsp_response_aspect_matches(object.get(), aspect)) {
        if (const qvsl_error_code code = qvsl_hdo_attribute_set(object.get(), "MATCHED_ASPECT", "1")) return code;
    }
    return set_value(object.get(), "locator_xpath", locator);
}

// One rank: its object marked and moved to the result.
qvsl_error_code file_rank(const video_pass& pass, uint32_t rank) {
    variables vars;
    char number[12];
    qvsl_string_from_uint(rank, number, sizeof number);
    if (const qvsl_error_code code = vars.set("ORD", number)) return code;
    const char* commerce = text_at(pass.response, "DVD_MATCH/DVD_LOCATOR[@RANK=%ORD]/COMMERCETYPE/@ID", vars.node());
    const char* xpath = text_at(pass.response, "SEARCH_MATCH/MATCH_LOCATOR[@RANK=%ORD]/$XPATH", vars.node());
    if (xpath == nullptr) xpath = text_at(pass.response, "DVD_MATCH/DVD_LOCATOR[@RANK=%ORD]/$XPATH", vars.node());
    if (xpath == nullptr) xpath = text_at(pass.response, "MATCH/MATCH_LOCATOR[@RANK=%ORD]/$XPATH", vars.node());

    node_ref object;
    if (xpath != nullptr) {
        if (const qvsl_error_code code = by_locator(pass, xpath, commerce, object)) return code;
    } else {
        const char* tui = nullptr;
        if (const qvsl_error_code code =
                required_text(pass.response, "MATCH/MATCH_LOCATOR[@RANK=%ORD]/TUI/$ID", vars.node(), &tui))
            return code;
        if (const qvsl_error_code code = vars.set("MATCH_TUI", tui)) return code;
        if (const qvsl_error_code code =
                qvsl_hdo_qpath_get_node(pass.response, pass.object->by_tui, vars.node(), 0, object.out()))
            return code;
    }

    // A work answer names the product it was matched through.
    node_ref work;
    if (pass.object->context == kWorkContext) {
        const char* tui = nullptr;
        if (const qvsl_error_code code = required_text(object.get(), "TUI/$ID", nullptr, &tui)) return code;
        if (const qvsl_error_code code = qvsl_hdo_child_get(object.get(), "AV_WORK", 0, work.out())) return code;
        if (const qvsl_error_code code = set_value(work.get(), "TUI_MATCH_PRODUCT", tui)) return code;
    }
    if (const qvsl_error_code code = set_value(work.get() != nullptr ? work.get() : object.get(), "FULL_RESULT",
                                               pass.full))
        return code;
    if (const qvsl_error_code code = qvsl_hdo_unlink(object.get())) return code;
    return qvsl_hdo_child_add(pass.result, pass.object->name, object.get(), 0);
}

// The range of the answer, or the whole of the matches.
qvsl_error_code add_range(hdo_node* response, hdo_node* result, uint32_t matches) {
    node_ref range;
    if (qvsl_hdo_child_get(response, "RANGE", 0, range.out()) == QVSL_SUCCESS) {
        constexpr const char* kRange[][2] = {{"$START", "RANGE_START"}, {"$END", "RANGE_END"}, {"$COUNT", "RANGE_TOTAL"}};
        for (const auto& entry : kRange) {
            const char* text = text_at(range.get(), entry[0]);
            if (text == nullptr) continue;
            if (const qvsl_error_code code = qvsl_hdo_value_add_text(result, entry[1], text, 0, nullptr)) return code;
        }
        return QVSL_SUCCESS;
    }
    if (matches == 0) return QVSL_SUCCESS;
    char count[12];
    qvsl_string_from_uint(matches, count, sizeof count);
    if (const qvsl_error_code code = qvsl_hdo_value_add_text(result, "RANGE_START", "1", 0, nullptr)) return code;
    if (const qvsl_error_code code = qvsl_hdo_value_add_text(result, "RANGE_END", count, 0, nullptr)) return code;
    return qvsl_hdo_value_add_text(result, "RANGE_TOTAL", count, 0, nullptr);
}

}  // namespace

extern "C" {

uint8_t _sdkmgr_qvsp_response_aspect_matches(hdo_node* object, const char* aspect) {
    const char* ratio = text_at(object, "$ASPECT_RATIO");
    if (ratio == nullptr || aspect == nullptr) return 0;
    if (qvsl_string_equal(ratio, "1.33:1", 1)) return qvsl_string_equal(aspect, "4:3", 1) ? 1 : 0;
    return qvsl_string_equal(aspect, "widescreen", 1) ? 1 : 0;
}

qvsl_error_code _sdkmgr_qvsp_response_video(sdkmgr_lookup_request_set* set, hdo_node* response, const char* context,
                                            hdo_node** out_tree) {
    if (set == nullptr || response == nullptr || out_tree == nullptr) return QVSL_REPORT(sdkmgr::kInvalidArg);
    const char* code_text = text_at(response, "@CODE");
    if (code_text == nullptr) return QVSL_REPORT(kQueryError);
    if (code_text[0] != '1') {
        // Not a success: the response map reads the service's error as it is.
        if (const qvsl_error_code code = qvsl_hdo_addref(response)) return code;
        *out_tree = response;
        return QVSL_SUCCESS;
    }
    const video_object* object = object_of(context);
    if (object == nullptr) return QVSL_REPORT(sdkmgr::kInvalidArg);

    node_ref copy, result;
    if (const qvsl_error_code code = qvsl_hdo_clone(response, copy.out(), 1)) return code;
    if (const qvsl_error_code code = qvsl_hdo_create(result.out())) return code;
    const uint32_t matches = std::strcmp(code_text, kCodeNoMatch) == 0
                                 ? 0
                                 : _sdkmgr_qvsp_response_match_count(copy.get(), SDKMGR_QVSP_MATCHES_VIDEO);
    if (const qvsl_error_code code = add_range(copy.get(), result.get(), matches)) return code;

    uint32_t filed = 0;
    qvsl_error_code last = QVSL_SUCCESS;
    const video_pass pass{set, copy.get(), result.get(), object, full_result(code_text)};
    for (uint32_t rank = 1; rank <= matches; ++rank) {
        last = file_rank(pass, rank);
        if (last == QVSL_SUCCESS) ++filed;
    }
    // A failed rank is skipped, but the last one decides.
    if (last != QVSL_SUCCESS) return last;
    if (const qvsl_error_code code =
            qvsl_hdo_attribute_set(result.get(), "CODE", filed == 0 ? kCodeNoMatch : code_text))
        return code;
    *out_tree = result.release();
    return QVSL_SUCCESS;
}

}  // extern "C"
