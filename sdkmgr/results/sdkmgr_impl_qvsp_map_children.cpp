// The response map's child handlers: the extdata tree, the matched album,
// lyric and media object of a search response, the link-aware children, list
// children and the phonetic-data children.
#include <cstring>
#include <string_view>

#include "qvsl_lists_maps.h"
#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsp_map_lexovo.h"
#include "qvsp_map_matched_album.h"
#include "qvsp_map_values.h"
#include "sdkmgr_impl_qvsp_map_handlers.h"

namespace {

constexpr char kModule[] = "sdkmgr_impl_qvsp_map";

constexpr char kLinkContext[] = "_sdkmgr_ctx_responselink";
constexpr char kLyricContext[] = "qvsdk_ctx_lyric";
constexpr char kNoMatches[] = "qvsdk_result_no_matches";
constexpr char kSingleMatch[] = "qvsdk_result_single_match";

// A child handler answers just the child and count modes, so out_value must be NULL and exactly
// one of the other two set. With both NULL the last test is true != true, which is false, and the
// call is refused; with both set it is false != false, refused as well.
bool child_call(const qvsp_map_call* call, const char** out_value, qvsp_map_result_record** out_child,
                uint32_t* out_count) {
    return call != nullptr && call->record != nullptr && out_value == nullptr &&
           (out_child == nullptr) != (out_count == nullptr);
}

// Returns from the enclosing function, and reads the names call, out_value, out_child and
// out_count there, so it works only in functions with the handler's parameter list. Past this line
// a non-NULL out_count means count mode and a NULL one means that out_child is set.
#define QVSP_CHILD_CALL_OR_FAIL()                           \
    if (!child_call(call, out_value, out_child, out_count)) \
        return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG)

using qvsp::map::node_ref;

// Borrowed from the record: no reference is taken here, so callers must not release it.
hdo_node* own(const qvsp_map_call* call) { return call->record->node; }

bool in_context(const qvsp_map_call* call, const char* context) {
    return std::strcmp(call->record->context, context) == 0;
}

// The first text a path finds, or NULL.
const char* text_at(hdo_node* node, const char* path, hdo_node* variables = nullptr) {
    // A failed evaluation and an empty result both read as NULL, so callers cannot tell them apart
    // and treat either as absent.
    const char* text = nullptr;
    return qvsl_hdo_qpath_get_text(node, path, variables, 0, &text) == QVSL_SUCCESS ? text : nullptr;
}

// A failure reads as 0. Handlers that must report a bad path call qvsl_hdo_qpath_count themselves
// instead.
uint32_t count_at(hdo_node* node, const char* path, hdo_node* variables = nullptr) {
    uint32_t count = 0;
    return qvsl_hdo_qpath_count(node, path, variables, &count) == QVSL_SUCCESS ? count : 0;
}

// The response code's result text, or NULL without a code.
const char* response_code(hdo_node* node) {
    const char* text = nullptr;
    return qvsp_map_response_code_get(node, &text) == QVSL_SUCCESS ? text : nullptr;
}

// The result points into the caller's buffer, which has to outlive its use. The largest ordinal,
// 4294967295, takes 10 digits and a terminator, so 12 bytes are enough.
const char* decimal(uint32_t number, char (&buffer)[12]) {
    qvsl_string_from_uint(number, buffer, sizeof buffer);
    return buffer;
}

// The child under the key's context, or the key's own failure.
qvsl_error_code wrap_by_key(const qvsp_map_call* call, hdo_node* node, hdo_node* fallback,
                            qvsp_map_result_record** out_child) {
    // The key "qvsdk_ctx_lexovo_container!artist" gives the context "qvsdk_ctx_lexovo_container".
    // A key without "!" fails here, before a record is made. The record keeps its context name
    // inline, so the cut text can be freed straight after the wrap.
    char* context = nullptr;
    qvsl_error_code code = qvsp_map_cut_child_key(call->key, &context);
    if (code != QVSL_SUCCESS) return code;
    code = qvsp_map_wrap_child(out_child, context, node, fallback, call->record);
    (void)qvsl_memory_free(context);  // ours
    return code;
}

// The n-th match of a path as a child under the key's context.
qvsl_error_code path_child(const qvsp_map_call* call, const char* path, hdo_node* variables, uint32_t ordinal,
                           qvsp_map_result_record** out_child) {
    // The ordinal is 1-based and the path index 0-based; an ordinal of 0 must stop here, since 0 -
    // 1 would wrap to 4294967295.
    if (path == nullptr || ordinal == 0) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    node_ref found;
    const qvsl_error_code code = qvsl_hdo_qpath_get_node(own(call), path, variables, ordinal - 1, found.out());
    if (code != QVSL_SUCCESS) return code;
    // The new record takes its own reference to the node, so the one held by found can go at the
    // end of the scope.
    return wrap_by_key(call, found.get(), nullptr, out_child);
}

bool holds_values(hdo_node* node, bool or_children) {
    uint32_t values = 0, children = 0;
    (void)qvsl_hdo_value_count(node, nullptr, &values);  // a failed count reads as none
    // Children count only on request: with or_children false, a node that has children but no
    // values is reported as holding nothing.
    if (or_children) (void)qvsl_hdo_child_count(node, nullptr, &children);  // likewise
    return values > 0 || children > 0;
}

// Sets an attribute unless it already holds the text: setting it again would
// free the old text, which a reader of the same response may still hold.
qvsl_error_code mark(hdo_node* node, const char* name, const char* text) {
    const char* current = nullptr;
    // A failed read or a NULL text counts as not set and goes on to the set below. Building the
    // tree twice for the same object finds equal texts the second time and writes nothing.
    if (qvsl_hdo_attribute_get(node, name, &current) == QVSL_SUCCESS && current != nullptr &&
        std::strcmp(current, text) == 0)
        return QVSL_SUCCESS;
    return qvsl_hdo_attribute_set(node, name, text);
}

// A missing text is a success, so callers can pass the result of text_at straight in and stop only
// on real failures.
qvsl_error_code add_if_found(hdo_node* target, const char* name, const char* text) {
    return text != nullptr ? qvsl_hdo_value_add_text(target, name, text, 0, nullptr) : QVSL_SUCCESS;
}

// Adds the node under the name when it holds something.
qvsl_error_code add_part(hdo_node* root, const char* name, hdo_node* part, bool or_children) {
    // A part that holds nothing is left out without an error, so a reader of the finished tree
    // must expect its parts to be absent.
    return holds_values(part, or_children) ? qvsl_hdo_child_add(root, name, part, 0) : QVSL_SUCCESS;
}

// Copies up to three facts from the object into a new node. The assignments inside the conditions
// rely on QVSL_SUCCESS being 0.
qvsl_error_code build_lookup(hdo_node* object, hdo_node* root) {
    node_ref lookup;
    qvsl_error_code code = qvsl_hdo_create(lookup.out());
    if (code != QVSL_SUCCESS) return code;
    if (const char* type = text_at(object, "$LOOKUP_TYPE"))
        if ((code = qvsl_hdo_attribute_set(lookup.get(), "TYPE", type))) return code;
    if ((code = add_if_found(lookup.get(), "MATCH", text_at(object, "$MATCH_TYPE")))) return code;
    if ((code = add_if_found(lookup.get(), "WO_EXISTS", text_at(object, "$FLAG[@NAME=\"REQUISITION_EXISTS\"]"))))
        return code;
    // Whether LOOKUP is added rests on the value and child counts, not on whether TYPE was set
    // above.
    return add_part(root, "LOOKUP", lookup.get(), true);
}

qvsl_error_code build_gx(hdo_node* object, hdo_node* root) {
    node_ref gx, ge;
    qvsl_error_code code = qvsl_hdo_create(gx.out());
    if (code == QVSL_SUCCESS) code = qvsl_hdo_create(ge.out());
    if (code != QVSL_SUCCESS) return code;
    if ((code = add_if_found(gx.get(), "OR", text_at(object, "CREDIT/ORIGIN/@ID")))) return code;
    if ((code = add_if_found(gx.get(), "ER", text_at(object, "CREDIT/ERA[@PRIMARY=\"Y\"]/@ID")))) return code;
    if ((code = add_if_found(gx.get(), "AT", text_at(object, "CREDIT/ARTIST_TYPE/@ID")))) return code;
    // The version 2 primary genre is preferred; one with no version or version 1 is looked up only
    // when that is missing. An object with both gives the version 2 id.
    const char* primary = text_at(object, "GENRE[@PRIMARY=\"Y\"][@VERSION=\"2\"]/@ID");
    if (primary == nullptr) primary = text_at(object, "GENRE[@PRIMARY=\"Y\"][[!@VERSION]|[@VERSION=\"1\"]]/@ID");
    // The non-primary genre is taken whatever its version, and only the first match is used.
    const char* other = text_at(object, "GENRE[@PRIMARY=\"N\"]/@ID");
    if ((code = add_if_found(ge.get(), "1", primary))) return code;
    if ((code = add_if_found(ge.get(), "2", other))) return code;
    // GE goes in only when at least one genre was found. It has to be attached before the last
    // step, because an object with genres but no origin, era or artist type gives a GX that counts
    // as filled through this child alone.
    if ((primary != nullptr || other != nullptr) && (code = qvsl_hdo_child_add(gx.get(), "GE", ge.get(), 0)))
        return code;
    return add_part(root, "GX", gx.get(), true);
}

// Three forms of the same pattern: a link response stands for its object;
// elsewhere the row's path selects the children.
qvsl_error_code link_aware(QVSP_MAP_HANDLER_ARGS) {
    QVSP_CHILD_CALL_OR_FAIL();
    // The record's own node is wrapped again under the key's context, so the row's path is not
    // read here and may be NULL. Outside a link response it is required.
    if (in_context(call, kLinkContext)) {
        if (out_count != nullptr) {
            *out_count = 1;
            return QVSL_SUCCESS;
        }
        return wrap_by_key(call, own(call), nullptr, out_child);
    }
    if (out_count != nullptr) {
        if (call->path == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
        return qvsl_hdo_qpath_count(own(call), call->path, nullptr, out_count);
    }
    return path_child(call, call->path, nullptr, call->ordinal, out_child);
}

// The count of a search response from its code: no matches 0, a single match
// 1, otherwise the fallback count.
bool count_from_code(hdo_node* node, uint32_t* out_count) {
    // False means the code decides nothing, either because there is none or because it is another
    // one. The count is then untouched and the caller has to work it out from the match elements.
    const char* code = response_code(node);
    if (code == nullptr) return false;
    if (std::strcmp(code, kNoMatches) == 0) *out_count = 0;
    else if (std::strcmp(code, kSingleMatch) == 0) *out_count = 1;
    else return false;
    return true;
}

// The values index kLexovoPaths, so the order here and the order of the rows there must change
// together.
enum class lexovo_kind { official, alternate, regional };

// The paths of one kind, first on NAME, then on TITLE.
struct lexovo_paths {
    const char* name;
    const char* title;
};

// Official also accepts elements with no TYPE at all. Only the regional paths use %LANG, so only
// that kind needs the variable bound before its paths are evaluated.
constexpr lexovo_paths kLexovoPaths[] = {
    {"NAME[[!@TYPE]|[@TYPE=\"official\"]]", "TITLE[[!@TYPE]|[@TYPE=\"official\"]]"},
    {"NAME[@TYPE=\"alternate\"]", "TITLE[@TYPE=\"alternate\"]"},
    {"NAME[@LANG=%LANG][@TYPE=\"orv\"]", "TITLE[@LANG=%LANG][@TYPE=\"orv\"]"},
};

// Shared body of the three phonetic-data handlers: bind the language if the kind needs it, then
// count, or find the element, wrap it and prepare its transcriptions.
qvsl_error_code lexovo_data(lexovo_kind kind, QVSP_MAP_HANDLER_ARGS) {
    QVSP_CHILD_CALL_OR_FAIL();
    const lexovo_paths& paths = kLexovoPaths[static_cast<int>(kind)];
    qvsp::map::variables variables;
    if (kind == lexovo_kind::regional) {
        // This is the object's display language, not its transcription language. An empty one
        // skips the map and is handled like an unknown one.
        const char* language = call->record->language;
        const char* id = nullptr;
        // A language the map does not know has no names, as none; any other
        // failure of the map is the answer.
        const qvsl_error_code mapped =
            language[0] != '\0' ? qvsl_lists_maps_language_id_get(language, &id) : QVSP_MAP_WARNING_NOT_FOUND;
        if (mapped != QVSL_SUCCESS && QVSL_CODE_PART(mapped) != 3) return mapped;
        if (mapped != QVSL_SUCCESS) {
            // The same absence has two answers by mode: a child request gets the not-found
            // warning, while a count succeeds with 0.
            if (out_count == nullptr) return QVSP_MAP_WARNING_NOT_FOUND;
            *out_count = 0;
            return QVSL_SUCCESS;
        }
        // The paths compare @LANG with the id from the map, not with the language text held in the
        // record.
        if (const qvsl_error_code code = variables.set("LANG", id)) return code;
    }
    hdo_node* node = own(call);
    if (out_count != nullptr) {
        // The official count is 1 without a look at the node; whether a NAME or TITLE exists shows
        // only when the child is requested.
        if (kind == lexovo_kind::official) {
            *out_count = 1;
            return QVSL_SUCCESS;
        }
        // The two forms are never added up. One NAME and two TITLEs count as 1; no NAME and two
        // TITLEs count as 2.
        uint32_t count = count_at(node, paths.name, variables.node());
        if (count == 0) count = count_at(node, paths.title, variables.node());
        *out_count = count;
        return QVSL_SUCCESS;
    }
    if (call->ordinal == 0) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    node_ref found;
    qvsl_error_code code = qvsl_hdo_qpath_get_node(node, paths.name, variables.node(), call->ordinal - 1, found.out());
    if (code != QVSL_SUCCESS) {
        // The NAME form when there is any, the TITLE form otherwise.
        const bool names = kind != lexovo_kind::official && count_at(node, paths.name, variables.node()) > 0;
        if (names) return code;
        code = qvsl_hdo_qpath_get_node(node, paths.title, variables.node(), call->ordinal - 1, found.out());
        if (code != QVSL_SUCCESS) return code;
    }
    // Held locally until the end, so the caller's out is written only on success; a failure from
    // here on has to release the record.
    qvsp_map_result_record* child = nullptr;
    if ((code = wrap_by_key(call, found.get(), nullptr, &child))) return code;
    // The transcriptions are prepared for the object's language, here with
    // the parent's texts the new record already carries.
    if (kind == lexovo_kind::official && call->record->spoken_id[0] == '\0') {
        QVSL_LOG(QVSL_PKG_SDKMGR, QVSL_LOG_LEVEL_WARNING,
                 "Lexovo data requested with no transcription language set. Set the transcription language before "
                 "requesting this data.");
    } else {
        // The target borrows the child's node and texts, so the child must stay alive through the
        // call. The flag in has is not read; the call is made for the preparation it does.
        const qvsp_lexovo_target target{child->node, child->transcription_language, child->spoken_id};
        uint8_t has = 0;
        code = _sdkmgr_lexovo_count(&target, call->key, &has);
        // Having no transcription language is not a failure of the request: the child is still
        // handed out.
        if (code == QVSP_MAP_WARNING_NO_TRANSCRIPTION_LANG) code = QVSL_SUCCESS;
        if (code != QVSL_SUCCESS) {
            (void)qvsp_map_release(child);  // never handed out
            return code;
        }
    }
    *out_child = child;
    return QVSL_SUCCESS;
}

}  // namespace

extern "C" {

// Builds a new root with up to three parts, TUI, LOOKUP and GX, each added only when it holds
// something. Only the TUI depends on the ordinal; the other two are read from the object itself
// and are the same for each ordinal.
qvsl_error_code qvsp_map_extdata_tree(const qvsp_map_result_record* record, uint32_t ordinal, hdo_node** out_root) {
    if (record == nullptr || ordinal == 0 || out_root == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    hdo_node* object = record->node;
    node_ref tui;
    qvsl_error_code code = qvsl_hdo_child_get(object, "TUI", ordinal - 1, tui.out());
    // Whatever the failure was, the caller sees the not-found warning.
    if (code != QVSL_SUCCESS) return QVSP_MAP_WARNING_NOT_FOUND;
    // The root stays in this holder until the final release(), so a step that fails returns with
    // out_root unwritten.
    node_ref root;
    if ((code = qvsl_hdo_create(root.out()))) return code;
    {
        // The marks go on the response's own TUI element, shared by every
        // object over the tree.
        qvsp::map::cache_guard guard;
        // A context without an element name leaves TYPE as it is; ORD and REV are likewise marked
        // only when the object has them.
        if (const char* type = qvsp_map_element_name(record->context))
            if ((code = mark(tui.get(), "TYPE", type))) return code;
        if (const char* ord = text_at(object, "$ORD"))
            if ((code = mark(tui.get(), "ORD", ord))) return code;
        if (const char* rev = text_at(object, "REV/$LEVEL"))
            if ((code = mark(tui.get(), "REV", rev))) return code;
        // Runs after the marks and still under the guard. Here children do not count, so a TUI
        // without values is left out.
        if ((code = add_part(root.get(), "TUI", tui.get(), false))) return code;
    }
    if ((code = build_lookup(object, root.get()))) return code;
    if ((code = build_gx(object, root.get()))) return code;
    *out_root = root.release();
    return QVSL_SUCCESS;
}

qvsl_error_code qvsp_map_extdata_child(QVSP_MAP_HANDLER_ARGS) {
    QVSP_CHILD_CALL_OR_FAIL();
    // The count comes from the TUI elements alone, without building a tree; an ordinal of 0 in
    // child mode is refused by qvsp_map_extdata_tree.
    if (out_count != nullptr) return qvsl_hdo_child_count(own(call), "TUI", out_count);
    node_ref root;
    if (const qvsl_error_code code = qvsp_map_extdata_tree(call->record, call->ordinal, root.out())) return code;
    return qvsp_map_wrap_child(out_child, "qvsdk_ctx_extdata", root.get(), nullptr, call->record);
}

qvsl_error_code qvsp_map_album_child(QVSP_MAP_HANDLER_ARGS) {
    QVSP_CHILD_CALL_OR_FAIL();
    hdo_node* node = own(call);
    // Must come before the search handling: in a link response the node is itself wrapped as the
    // album, and there are no match elements to go through.
    if (in_context(call, kLinkContext)) {
        if (out_count != nullptr) {
            *out_count = 1;
            return QVSL_SUCCESS;
        }
        return qvsp_map_wrap_child(out_child, "qvsdk_ctx_album", node, nullptr, call->record);
    }
    if (out_count != nullptr) {
        if (count_from_code(node, out_count)) return QVSL_SUCCESS;
        uint32_t matches = 0;
        // Called without an out just to test for existence. The presence of SEARCH_MATCH decides
        // the form, so if it is there without locators the count is 0 and ALBUM_MATCH is not
        // tried.
        if (qvsl_hdo_child_get(node, "SEARCH_MATCH", 0, nullptr) == QVSL_SUCCESS)
            matches = count_at(node, "SEARCH_MATCH/MATCH_LOCATOR");
        else
            matches = count_at(node, "ALBUM_MATCH/ALBUM_LOCATOR");
        *out_count = matches;
        return QVSL_SUCCESS;
    }
    node_ref album, locator;
    // The ordinal is passed on 1-based, unlike the path lookups elsewhere, which subtract 1.
    const qvsl_error_code code = qvsp_map_matched_album_find(node, call->ordinal, album.out(), locator.out());
    if (code != QVSL_SUCCESS) return code;
    // The locator becomes the album's fallback, so a path that finds nothing on the album is tried
    // on the match it came from.
    return qvsp_map_wrap_child(out_child, "qvsdk_ctx_album", album.get(), locator.get(), call->record);
}

qvsl_error_code qvsp_map_lyric_child(QVSP_MAP_HANDLER_ARGS) {
    QVSP_CHILD_CALL_OR_FAIL();
    hdo_node* node = own(call);
    if (out_count != nullptr) {
        if (!count_from_code(node, out_count)) *out_count = count_at(node, "SEARCH_MATCH/MATCH_LOCATOR");
        return QVSL_SUCCESS;
    }
    if (call->ordinal == 0) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    char index[12];
    qvsp::map::variables variables;
    qvsl_error_code code = variables.set("RESULT_IDX", decimal(call->ordinal, index));
    if (code != QVSL_SUCCESS) return code;
    node_ref locator, lyric;
    // The match is chosen by its RANK, not by its position. For ordinal 2 the locator with RANK 2
    // is taken wherever it stands, its TUI id is read, and the LYRIC with that id is the result.
    code = qvsl_hdo_qpath_get_node(node, "SEARCH_MATCH/MATCH_LOCATOR[@RANK=%RESULT_IDX]", variables.node(), 0,
                                   locator.out());
    if (code != QVSL_SUCCESS) return code;
    const char* tui = text_at(locator.get(), "TUI/$ID");
    if (tui == nullptr) return QVSP_MAP_WARNING_NOT_FOUND;
    if ((code = variables.set("MATCH_TUI", tui))) return code;
    code = qvsl_hdo_qpath_get_node(node, "LYRIC[TUI/$ID=%MATCH_TUI]", variables.node(), 0, lyric.out());
    if (code != QVSL_SUCCESS) return code;
    // The locator has to travel along as the fallback: qvsp_map_lyricsample_child later makes its
    // child from it.
    return qvsp_map_wrap_child(out_child, kLyricContext, lyric.get(), locator.get(), call->record);
}

qvsl_error_code qvsp_map_lyricsample_child(QVSP_MAP_HANDLER_ARGS) {
    QVSP_CHILD_CALL_OR_FAIL();
    const bool lyric = in_context(call, kLyricContext);
    if (out_count != nullptr) {
        *out_count = lyric ? 1 : 0;
        return QVSL_SUCCESS;
    }
    // Only a lyric made from a lyric response carries its match locator.
    if (!lyric || call->ordinal != 1 || call->record->fallback == nullptr) return QVSP_MAP_ERROR_NOT_FOUND;
    // The match locator becomes the sample's own node, and the sample has no fallback itself.
    return qvsp_map_wrap_child(out_child, "qvsdk_ctx_lyricsample", call->record->fallback, nullptr, call->record);
}

qvsl_error_code qvsp_map_media_object_child(QVSP_MAP_HANDLER_ARGS) {
    QVSP_CHILD_CALL_OR_FAIL();
    hdo_node* node = own(call);
    if (out_count != nullptr) {
        // The count uses the row's path, while child mode below uses fixed paths chosen by the key
        // and does not read the row's path.
        if (call->path == nullptr) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
        return qvsl_hdo_qpath_count(node, call->path, nullptr, out_count);
    }
    if (call->ordinal == 0) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    const char* result = response_code(node);
    if (result != nullptr && std::strcmp(result, kNoMatches) == 0) return QVSP_MAP_WARNING_NOT_FOUND;
    // A NULL key becomes an empty view, matches neither name and ends in the not-found error. The
    // comparison covers the whole key, including its "!".
    const std::string_view key = call->key != nullptr ? call->key : "";
    const char* type = nullptr;
    const char* context = nullptr;
    if (key == "qvsdk_ctx_audio_work!") {
        type = "AUDIO_WORK";
        context = "qvsdk_ctx_audio_work";
    } else if (key == "qvsdk_ctx_videoclip!") {
        type = "VIDEO_CLIP";
        context = "qvsdk_ctx_videoclip";
    } else {
        return QVSP_MAP_ERROR_NOT_FOUND;
    }
    qvsp::map::variables variables;
    qvsl_error_code code = variables.set("MEDIA_TYPE", type);
    if (code != QVSL_SUCCESS) return code;
    node_ref locator, object;
    const bool clip = std::strcmp(type, "VIDEO_CLIP") == 0;
    // Only a video clip response with a MATCH goes through a ranked locator. Audio works, and
    // clips without a MATCH, are picked by position among the media objects of their type.
    if (clip && qvsl_hdo_child_get(node, "MATCH", 0, nullptr) == QVSL_SUCCESS) {
        char index[12];
        if ((code = variables.set("RESULT_IDX", decimal(call->ordinal, index)))) return code;
        code = qvsl_hdo_qpath_get_node(node, "MATCH/MATCH_LOCATOR[@RANK=%RESULT_IDX]", variables.node(), 0,
                                       locator.out());
        if (code != QVSL_SUCCESS) return code;
        // A path in the locator wins over its TUI id; the id is used only when there is no path.
        if (const char* xpath = text_at(locator.get(), "$XPATH")) {
            // The service's own path: capped, and read by the bounded evaluator.
            if (std::strlen(xpath) > QVSP_MAP_XPATH_MAX) return QVSP_MAP_WARNING_NOT_FOUND;
            code = qvsl_hdo_qpath_get_node(node, xpath, nullptr, 0, object.out());
        } else {
            // MEDIA_TYPE is still bound from above, so the lookup needs both the type and the id
            // to match.
            const char* tui = text_at(locator.get(), "TUI/$ID");
            if (tui == nullptr) return QVSP_MAP_WARNING_NOT_FOUND;
            if ((code = variables.set("MATCH_TUI", tui))) return code;
            code = qvsl_hdo_qpath_get_node(node, "MEDIA_OBJECT[@TYPE=%MEDIA_TYPE][TUI/$ID=%MATCH_TUI]",
                                           variables.node(), 0, object.out());
        }
    } else {
        code = qvsl_hdo_qpath_get_node(node, "MEDIA_OBJECT[@TYPE=%MEDIA_TYPE]", variables.node(), call->ordinal - 1,
                                       object.out());
    }
    if (code != QVSL_SUCCESS) return code;
    // A clip is represented by its MEDIA_OBJECT, an audio work by the AUDIO_WORK element inside
    // it.
    if (!clip) {
        node_ref inner;
        if ((code = qvsl_hdo_child_get(object.get(), type, 0, inner.out()))) return QVSP_MAP_WARNING_NOT_FOUND;
        // Moves the inner element's reference into object, so the steps below treat both types
        // alike.
        object.reset(inner.release());
    }
    // Comes after the swap above, so for an audio work the inner element is unlinked and not its
    // MEDIA_OBJECT. The reference in object keeps the node usable until the record takes its own.
    if (call->detach != 0 && (code = qvsl_hdo_unlink(object.get()))) return code;
    // The locator is set only on the MATCH route; on the others the child has no fallback.
    return qvsp_map_wrap_child(out_child, context, object.get(), locator.get(), call->record);
}

// Outside a link response this and the next three handlers need a row with a path, which both
// counts and selects the children.
qvsl_error_code qvsp_map_video_product_child(QVSP_MAP_HANDLER_ARGS) {
    return link_aware(call, out_value, out_child, out_count);
}
qvsl_error_code qvsp_map_contributor_child(QVSP_MAP_HANDLER_ARGS) {
    return link_aware(call, out_value, out_child, out_count);
}
qvsl_error_code qvsp_map_video_series_child(QVSP_MAP_HANDLER_ARGS) {
    return link_aware(call, out_value, out_child, out_count);
}
qvsl_error_code qvsp_map_video_season_child(QVSP_MAP_HANDLER_ARGS) {
    return link_aware(call, out_value, out_child, out_count);
}

qvsl_error_code qvsp_map_list_child(QVSP_MAP_HANDLER_ARGS) {
    QVSP_CHILD_CALL_OR_FAIL();
    if (out_count != nullptr) return qvsl_hdo_child_count(own(call), "LIST", out_count);
    if (call->ordinal == 0) return QVSL_REPORT(QVSP_MAP_ERROR_INVALID_ARG);
    node_ref list;
    // The lookup's own failure code is replaced by the not-found warning, so an ordinal past the
    // last LIST is an ordinary miss.
    if (qvsl_hdo_child_get(own(call), "LIST", call->ordinal - 1, list.out()) != QVSL_SUCCESS)
        return QVSP_MAP_WARNING_NOT_FOUND;
    return qvsp_map_wrap_child(out_child, "qvsdk_ctx_list", list.get(), nullptr, call->record);
}

qvsl_error_code qvsp_map_lexovo_container_child(QVSP_MAP_HANDLER_ARGS) {
    QVSP_CHILD_CALL_OR_FAIL();
    // Selects the credits that have neither a PARTICIPATION nor a ROLE.
    constexpr char kArtists[] = "CREDIT[![PARTICIPATION|ROLE]]";
    const bool artist = call->key != nullptr && std::string_view(call->key) == "qvsdk_ctx_lexovo_container!artist";
    // Both forms of the key cut to the same context, so the children differ only in their node: a
    // CREDIT for the artist key, the object's own node for others.
    if (artist) {
        if (out_count != nullptr) return qvsl_hdo_qpath_count(own(call), kArtists, nullptr, out_count);
        return path_child(call, kArtists, nullptr, call->ordinal, out_child);
    }
    if (out_count != nullptr) {
        *out_count = 1;
        return QVSL_SUCCESS;
    }
    // There is just one such child, so ordinal 2 is a miss; ordinal 0 also gets this warning,
    // where the artist branch reports an invalid argument.
    if (call->ordinal != 1) return QVSP_MAP_WARNING_NOT_FOUND;
    return wrap_by_key(call, own(call), nullptr, out_child);
}

qvsl_error_code qvsp_map_lexovo_official(QVSP_MAP_HANDLER_ARGS) {
    return lexovo_data(lexovo_kind::official, call, out_value, out_child, out_count);
}
qvsl_error_code qvsp_map_lexovo_alternate(QVSP_MAP_HANDLER_ARGS) {
    return lexovo_data(lexovo_kind::alternate, call, out_value, out_child, out_count);
}
qvsl_error_code qvsp_map_lexovo_regional(QVSP_MAP_HANDLER_ARGS) {
    return lexovo_data(lexovo_kind::regional, call, out_value, out_child, out_count);
}

}  // extern "C"
