// The request maker and the data writers of the query protocol's REQUEST
// elements. A writer is chosen from the request's own attributes, so a
// request whose attributes were changed after it was made (an OUTPUT option)
// still gets its data written by what it asks for.
#include "sdkmgr_impl_qvsp_requests.h"

#include <cstring>

#include "qvsl_report.h"
#include "qvsl_string.h"
#include "sdkmgr_frame.h"

namespace {

// Builds the REQUEST nodes of the query protocol and writes the caller's data into them. A request
// is made with up to four attributes, CMD, TYPE, INPUT and OUTPUT; _sdkmgr_qvsp_request_set_data
// then reads the first three back, strips the prefixes off the type and key into an item and hands
// that to one writer. The writer compares the key's suffix and finds or creates the child or value
// it belongs in, so several calls can fill in one element. All state between calls lives in the
// node, so the request has to exist before its data is written.
constexpr char kModule[] = "sdkmgr_impl_qvsp_requests";

using namespace sdkmgr;

// Arrays, not pointers, so that sizeof yields the length: each prefix has 18 characters and a
// sizeof of 19 with its terminator.
constexpr char kKeyPrefix[] = "qvsdk_lookup_data_";
constexpr char kTypePrefix[] = "qvsdk_lookup_type_";

// NULL equals nothing here, not even another NULL.
bool equal(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

// A node reference released on every path.
class node_ref {
public:
    node_ref() = default;
    // Copying is off because two holders of one pointer would each release the same reference.
    node_ref(const node_ref&) = delete;
    node_ref& operator=(const node_ref&) = delete;
    ~node_ref() { (void)qvsl_hdo_release(node_); }  // a reference we hold: nothing to report
    // Hands out the raw slot without releasing what it holds. Filling it a second time after a
    // successful call would lose the first reference, so each holder takes one node.
    hdo_node** out() { return &node_; }
    hdo_node* get() const { return node_; }

private:
    hdo_node* node_ = nullptr;
};

// The same holder for a value reference. It lets a writer return early between creating a value
// and setting its attributes.
class value_ref {
public:
    value_ref() = default;
    value_ref(const value_ref&) = delete;
    value_ref& operator=(const value_ref&) = delete;
    ~value_ref() { (void)qvsl_hdo_value_release(value_); }  // as above
    hdo_value** out() { return &value_; }
    hdo_value* get() const { return value_; }

private:
    hdo_value* value_ = nullptr;
};

// The soft not-found of a child or value lookup (its package varies with the
// layer that answered).
bool not_found(qvsl_error_code code) {
    // Only the soft code counts. A not-found with error severity fails this test, so callers pass
    // it on as a failure instead of creating the element.
    return code != QVSL_SUCCESS && !QVSL_IS_ERROR(code) && QVSL_CODE_PART(code) == QVSL_CODE_NOT_FOUND;
}

// "set value V = x": replaces the first V, else appends.
qvsl_error_code set_value(hdo_node* node, const char* name, const char* text) {
    // Because the first V is replaced, writing the same key twice leaves one value with the later
    // text. The final nullptr declines a reference to the value.
    return qvsl_hdo_value_add_text(node, name, text, QVSL_HDO_FLAG_REPLACE, nullptr);
}

// A fresh child added under the name with the flags; the caller holds it.
qvsl_error_code new_child(hdo_node* parent, const char* name, uint32_t flags, node_ref& out) {
    // If the add fails, the new node stays in the caller's holder and goes when that holder does.
    if (const qvsl_error_code code = qvsl_hdo_create(out.out())) return code;
    return qvsl_hdo_child_add(parent, name, out.get(), flags);
}

// "child C number n": the n-th child of the name (from 1), or a fresh one
// appended when there is none at that position.
qvsl_error_code child_number(hdo_node* parent, const char* name, uint32_t number, node_ref& out) {
    // Number 1 is index 0. Number 0 would wrap to the largest index, so callers taking an ordinal
    // from outside run need_ordinal first. Ordinals should arrive without gaps: with one child
    // present, number 3 looks up index 2, finds none and appends what becomes the second child.
    const qvsl_error_code code = qvsl_hdo_child_get(parent, name, number - 1, out.out());
    if (!not_found(code)) return code;
    return new_child(parent, name, 0, out);
}

// For elements a request holds once: the first key to arrive creates the child and later keys
// reuse it, so their order doesn't matter.
qvsl_error_code first_child(hdo_node* parent, const char* name, node_ref& out) {
    return child_number(parent, name, 1, out);
}

// The text of an attribute of the request, "" when it has none.
const char* attribute(hdo_node* node, const char* name) {
    // The text is not released here. A failed read counts as a missing attribute, which matches
    // none of the names the dispatch compares.
    const char* text = nullptr;
    if (qvsl_hdo_attribute_get(node, name, &text) != QVSL_SUCCESS || text == nullptr) return "";
    return text;
}

// A writer's view of one call: the key without its prefix.
struct item {
    // The item holds no reference of its own, and its strings point into the caller's arguments,
    // so it is good only for the duration of one set_data call.
    hdo_node* request;
    const char* type;  // without "qvsdk_lookup_type_", "" when it has another form
    const char* key;   // without "qvsdk_lookup_data_", "" when it has another form
    const char* value;
    uint32_t ordinal;

    // Whole suffixes are compared, so "rev" doesn't match "rev_tag" and a chain of tests may stand
    // in any order.
    bool is(const char* suffix) const { return std::strcmp(key, suffix) == 0; }
    bool of_type(const char* suffix) const { return std::strcmp(type, suffix) == 0; }
};

// The shared refusal of the writers: a key that the chosen request can't hold comes back to the
// caller as kInvalidArg.
qvsl_error_code unknown_key() { return QVSL_REPORT(kInvalidArg); }

// Keys that address the n-th element of a name need n >= 1.
qvsl_error_code need_ordinal(const item& it) { return it.ordinal == 0 ? QVSL_REPORT(kInvalidArg) : QVSL_SUCCESS; }

// fpx_algname and fpx_algver on child FINGERPRINT number ordinal.
qvsl_error_code write_fingerprint_algorithm(const item& it, const char* name) {
    // The ordinal ties the two keys together: fpx_algname and fpx_algver, both with ordinal 2,
    // land in the child at index 1 and describe one algorithm.
    if (const qvsl_error_code code = need_ordinal(it)) return code;
    node_ref fingerprint;
    if (const qvsl_error_code code = child_number(it.request, "FINGERPRINT", it.ordinal, fingerprint)) return code;
    return set_value(fingerprint.get(), name, it.value);
}

// Reached only with "rev" or "rev_tag", so whatever isn't "rev" is the tag. Both values share one
// REV child.
qvsl_error_code write_rev(const item& it) {
    node_ref rev;
    if (const qvsl_error_code code = first_child(it.request, "REV", rev)) return code;
    return set_value(rev.get(), it.is("rev") ? "LEVEL" : "TAG", it.value);
}

qvsl_error_code write_identifier(const item& it) {
    node_ref tui;
    // The identifier and its tag arrive in separate calls and have to meet in the same TUI, so the
    // first one is reused.
    if (const qvsl_error_code code = first_child(it.request, "TUI", tui)) return code;
    if (it.is("tui")) return set_value(tui.get(), "ID", it.value);
    if (it.is("tui_tag")) return set_value(tui.get(), "TAG", it.value);
    if (it.is("object_type")) return set_value(it.request, "OBJECT_TYPE", it.value);
    if (it.is("fpx_algname")) return write_fingerprint_algorithm(it, "ALGORITHM_NAME");
    if (it.is("fpx_algver")) return write_fingerprint_algorithm(it, "ALGORITHM_VERSION");
    if (it.is("rev") || it.is("rev_tag")) return write_rev(it);
    return unknown_key();
}

qvsl_error_code write_media_identifier(const item& it) {
    // Unlike a TUI, these identifiers are values directly on the request; only the revision gets a
    // child of its own.
    if (it.is("mui")) return set_value(it.request, "MUI_ID", it.value);
    if (it.is("media_id")) return set_value(it.request, "MEDIA_ID", it.value);
    if (it.is("rev") || it.is("rev_tag")) return write_rev(it);
    return unknown_key();
}

qvsl_error_code write_list_file_set(const item& it) {
    if (it.is("lfs")) return set_value(it.request, "ITEM_ID", it.value);
    return unknown_key();
}

qvsl_error_code write_list(const item& it) {
    // The list's name becomes the TYPE attribute of the request, which is also what set_data reads
    // to tell a LISTFILESET request from other lists. It returns before the REV lookup, so a name
    // alone adds no REV.
    if (it.is("list_name")) return qvsl_hdo_attribute_set(it.request, "TYPE", it.value);
    node_ref rev;
    if (const qvsl_error_code code = first_child(it.request, "REV", rev)) return code;
    if (it.is("list_rev")) return set_value(rev.get(), "LEVEL", it.value);
    return unknown_key();
}

qvsl_error_code write_genre(const item& it) {
    if (it.is("genre_id")) return set_value(it.request, "GENRE_ID", it.value);
    return unknown_key();
}

qvsl_error_code write_external_identifier(const item& it) {
    node_ref xid;
    // The ordinal is not used here: all three keys go to the first XID. A Blu-ray TOC request, in
    // contrast, numbers its XIDs.
    qvsl_error_code code = qvsl_hdo_child_get(it.request, "XID", 0, xid.out());
    if (not_found(code)) {
        // The first XID asks the service for every match.
        if ((code = new_child(it.request, "XID", 0, xid)) != QVSL_SUCCESS) return code;
        // The option is written only along with a new XID, so the second and third key find the
        // XID and skip this block.
        node_ref option;
        if ((code = new_child(it.request, "OPTION", QVSL_HDO_FLAG_REPLACE, option)) != QVSL_SUCCESS) return code;
        if ((code = set_value(option.get(), "PARAMETER", "ALLOW_MULTIPLE")) != QVSL_SUCCESS) return code;
        if ((code = set_value(option.get(), "VALUE", "Y")) != QVSL_SUCCESS) return code;
    } else if (code != QVSL_SUCCESS) {
        return code;
    }
    // The identifier itself is a value of the XID, while its source and type are attributes on it.
    if (it.is("vid_xid_id")) return set_value(xid.get(), "IDSTR", it.value);
    if (it.is("vid_xid_source")) return qvsl_hdo_attribute_set(xid.get(), "DATASOURCE", it.value);
    if (it.is("vid_xid_type")) return qvsl_hdo_attribute_set(xid.get(), "DATATYPE", it.value);
    return unknown_key();
}

qvsl_error_code write_opaque(const item& it) {
    value_ref data;
    // Text and attributes sit on one DATA value and come in separate calls. Whichever key is first
    // creates the value empty, and the rest find it.
    qvsl_error_code code = qvsl_hdo_value_get(it.request, "DATA", 0, data.out());
    if (not_found(code))
        code = qvsl_hdo_value_add_empty(it.request, "DATA", QVSL_HDO_FLAG_REPLACE, data.out());
    if (code != QVSL_SUCCESS) return code;
    // Sets the text on the value already there. Going through set_value would replace that value
    // and drop the attributes written by earlier keys.
    if (it.is("opaque_data")) return qvsl_hdo_value_set_text(data.get(), it.value);
    if (it.is("type")) return qvsl_hdo_value_attribute_set(data.get(), "TYPE", it.value);
    if (it.is("subtype")) return qvsl_hdo_value_attribute_set(data.get(), "SUBTYPE", it.value);
    if (it.is("ident")) return qvsl_hdo_value_attribute_set(data.get(), "IDENT", it.value);
    if (it.is("encoding")) return qvsl_hdo_value_attribute_set(data.get(), "ENCODING", it.value);
    return unknown_key();
}

qvsl_error_code write_chained_input(const item& it) {
    node_ref locator;
    qvsl_error_code code = first_child(it.request, "INPUT_LOCATOR", locator);
    if (code != QVSL_SUCCESS) return code;
    // One key writes two values: the ident as given, and a fixed INPUT_TYPE of TUI_ID.
    if (it.is("chained_input_ident")) {
        if ((code = set_value(locator.get(), "IDENT", it.value)) != QVSL_SUCCESS) return code;
        return set_value(locator.get(), "INPUT_TYPE", "TUI_ID");
    }
    if (it.is("object_type")) return set_value(it.request, "OBJECT_TYPE", it.value);
    // These go to a numbered FINGERPRINT on the request, not into the locator, and so need an
    // ordinal of 1 or more.
    if (it.is("fpx_algname")) return write_fingerprint_algorithm(it, "ALGORITHM_NAME");
    if (it.is("fpx_algver")) return write_fingerprint_algorithm(it, "ALGORITHM_VERSION");
    return unknown_key();
}

// Works on the first FINGERPRINT only and ignores the ordinal. The lookup type decides what
// accompanies the data: for the two fp_fvt types a fixed algorithm name and version, for the four
// fpx types a description of the payload, for others nothing.
qvsl_error_code write_fingerprint(const item& it) {
    node_ref fingerprint;
    qvsl_error_code code = first_child(it.request, "FINGERPRINT", fingerprint);
    if (code != QVSL_SUCCESS) return code;
    hdo_node* fp = fingerprint.get();
    if (it.is("fp") || it.is("fpx_querydata")) {
        value_ref data;
        // A new empty DATA replaces the old one, so attributes of an earlier payload don't carry
        // over. The text goes in last, which means a failed attribute leaves DATA without text.
        if ((code = qvsl_hdo_value_add_empty(fp, "DATA", QVSL_HDO_FLAG_REPLACE, data.out())) != QVSL_SUCCESS)
            return code;
        if (it.of_type("fp_fvt_album") || it.of_type("fp_fvt_track")) {
            // Overwrites a name or version set earlier through fpx_algname or fpx_algver; for
            // these types the data key settles both.
            if ((code = set_value(fp, "ALGORITHM_NAME", "Ferrovant")) != QVSL_SUCCESS) return code;
            if ((code = set_value(fp, "ALGORITHM_VERSION", "1.1")) != QVSL_SUCCESS) return code;
        } else if (it.of_type("fpx_audio_album") || it.of_type("fpx_audio_track") || it.of_type("fpx_audio_media") ||
                   it.of_type("fpx_video_media")) {
            // Of the four types let in here only fpx_video_media is video, so the other three
            // become AUDIO.
            const char* subtype = it.of_type("fpx_video_media") ? "VIDEO" : "AUDIO";
            if ((code = qvsl_hdo_value_attribute_set(data.get(), "MIME_TYPE", "text/xml")) != QVSL_SUCCESS ||
                (code = qvsl_hdo_value_attribute_set(data.get(), "ENCODING", "CDATA")) != QVSL_SUCCESS ||
                (code = qvsl_hdo_value_attribute_set(data.get(), "SUBTYPE", subtype)) != QVSL_SUCCESS)
                return code;
        }
        return qvsl_hdo_value_set_text(data.get(), it.value);
    }
    if (it.is("fpx_algname")) return set_value(fp, "ALGORITHM_NAME", it.value);
    if (it.is("fpx_algver")) return set_value(fp, "ALGORITHM_VERSION", it.value);
    if (it.is("fpx_matchstate")) return set_value(it.request, "MATCH_STATE", it.value);
    return unknown_key();
}

// The OFFSETS value number ordinal of the TOC, by position, or a fresh one
// appended that carries the ordinal as its ORD.
qvsl_error_code offsets_value(const item& it, hdo_node* toc, value_ref& out) {
    // Has to come before the subtraction below, where an ordinal of 0 would wrap round to the
    // largest index.
    if (const qvsl_error_code code = need_ordinal(it)) return code;
    // The search goes by position, not by ORD, so the two agree only while ordinals arrive as 1,
    // 2, 3. With one value present, ordinal 3 appends a second value whose ORD says 3.
    qvsl_error_code code = qvsl_hdo_value_get(toc, "OFFSETS", it.ordinal - 1, out.out());
    if (!not_found(code)) return code;
    if ((code = qvsl_hdo_value_add_empty(toc, "OFFSETS", 0, out.out())) != QVSL_SUCCESS) return code;
    char ord[12];
    (void)qvsl_string_snprintf(ord, sizeof ord, "%u", it.ordinal);  // ten digits at most: it fits
    return qvsl_hdo_value_attribute_set(out.get(), "ORD", ord);
}

// The offsets keys of a video TOC; the sample rate only for Blu-ray.
qvsl_error_code write_offsets(const item& it, hdo_node* toc, bool blu_ray) {
    value_ref offsets;
    // Every offsets key with the same ordinal reaches the same value, whose text and attributes
    // can therefore be set in any order.
    if (const qvsl_error_code code = offsets_value(it, toc, offsets)) return code;
    hdo_value* value = offsets.get();
    if (it.is("vid_toc_offsets_fps")) return qvsl_hdo_value_attribute_set(value, "FPS", it.value);
    // For a DVD the flag is false, so this key falls through the remaining tests and is refused.
    if (blu_ray && it.is("vid_toc_offsets_sample_rate"))
        return qvsl_hdo_value_attribute_set(value, "SAMPLE_RATE", it.value);
    if (it.is("vid_toc_offsets_orig_cnt")) return qvsl_hdo_value_attribute_set(value, "ORIGINALCOUNT", it.value);
    if (it.is("vid_toc_offsets_title_num")) return qvsl_hdo_value_attribute_set(value, "TITLENUM", it.value);
    if (it.is("vid_toc_offsets")) return qvsl_hdo_value_set_text(value, it.value);
    return unknown_key();
}

// A fresh child, replacing the first of its name, with the attribute ID.
qvsl_error_code write_id_child(const item& it, const char* name) {
    // Starts from an empty child instead of reusing the old one, so nothing of an earlier setting
    // remains beside the new ID.
    node_ref child;
    if (const qvsl_error_code code = new_child(it.request, name, QVSL_HDO_FLAG_REPLACE, child)) return code;
    return qvsl_hdo_attribute_set(child.get(), "ID", it.value);
}

qvsl_error_code write_album_toc(const item& it) {
    if (it.is("toc")) {
        node_ref toc;
        if (const qvsl_error_code code = first_child(it.request, "TOC", toc)) return code;
        // The album's offsets are one text, replaced as a whole. The video TOCs keep a numbered
        // OFFSETS value for each ordinal.
        return set_value(toc.get(), "OFFSETS", it.value);
    }
    // Adds a fingerprint beside the TOC in the same request. Each step runs only if the one before
    // succeeded, and the first failure is what the caller gets.
    if (it.is("fpx_querydata")) {
        node_ref fingerprint;
        qvsl_error_code code = first_child(it.request, "FINGERPRINT", fingerprint);
        if (code == QVSL_SUCCESS) code = set_value(fingerprint.get(), "ALGORITHM_NAME", "Ferrovant");
        if (code == QVSL_SUCCESS) code = set_value(fingerprint.get(), "ALGORITHM_VERSION", "1.1");
        if (code == QVSL_SUCCESS) code = set_value(fingerprint.get(), "DATA", it.value);
        return code;
    }
    return unknown_key();
}

qvsl_error_code write_dvd_toc(const item& it) {
    node_ref toc;
    if (const qvsl_error_code code = first_child(it.request, "TOC", toc)) return code;
    if (it.is("vid_toc_src")) return qvsl_hdo_attribute_set(toc.get(), "DATASOURCE", it.value);
    if (it.is("vid_toc_orig_cnt")) return qvsl_hdo_attribute_set(toc.get(), "ORIGINALCOUNT", it.value);
    if (it.is("vid_toc_alg")) return qvsl_hdo_attribute_set(toc.get(), "ALG", it.value);
    if (it.is("vid_toc_type")) return qvsl_hdo_attribute_set(toc.get(), "TYPE", it.value);
    if (it.is("vid_vol_label")) return set_value(it.request, "VOL_LABEL", it.value);
    if (it.is("vid_media_type")) return write_id_child(it, "MEDIA_TYPE");
    if (it.is("vid_qv_region")) return write_id_child(it, "REGION");
    // What is left must be an offsets key, which needs an ordinal. Anything else is refused there
    // with the same code as an unknown key.
    return write_offsets(it, toc.get(), false);
}

qvsl_error_code write_bd_toc(const item& it) {
    // The label, media type and XID keys are dealt with before the TOC is fetched, so none of them
    // adds a TOC to the request.
    if (it.is("vid_vol_label")) return set_value(it.request, "VOL_LABEL", it.value);
    if (it.is("vid_media_type")) return write_id_child(it, "MEDIA_TYPE");
    if (it.is("vid_xid_id") || it.is("vid_xid_source") || it.is("vid_xid_type")) {
        // Several XIDs may stand on a Blu-ray request. The id, source and type given with one
        // ordinal belong together: ordinal 2 means the XID at index 1 for all three.
        if (const qvsl_error_code code = need_ordinal(it)) return code;
        node_ref xid;
        if (const qvsl_error_code code = child_number(it.request, "XID", it.ordinal, xid)) return code;
        if (it.is("vid_xid_id")) return set_value(xid.get(), "IDSTR", it.value);
        return qvsl_hdo_attribute_set(xid.get(), it.is("vid_xid_source") ? "DATASOURCE" : "DATATYPE", it.value);
    }
    node_ref toc;
    if (const qvsl_error_code code = first_child(it.request, "TOC", toc)) return code;
    if (it.is("vid_toc_src")) return qvsl_hdo_attribute_set(toc.get(), "DATASOURCE", it.value);
    if (it.is("vid_toc_orig_cnt")) return qvsl_hdo_attribute_set(toc.get(), "ORIGINALCOUNT", it.value);
    if (it.is("vid_toc_alg")) return qvsl_hdo_attribute_set(toc.get(), "ALG", it.value);
    return write_offsets(it, toc.get(), true);
}

// The INPUT attribute says TOC for every kind of disc, so the lookup type has to tell them apart.
// A type without the expected prefix arrives as "" and is refused.
qvsl_error_code write_toc(const item& it) {
    if (it.of_type("album_toc")) return write_album_toc(it);
    if (it.of_type("video_dvd_toc")) return write_dvd_toc(it);
    if (it.of_type("video_bd_toc")) return write_bd_toc(it);
    return unknown_key();
}

// ---- Searches -------------------------------------------------------------

struct preset_target {
    // Pairs a key suffix with the name the request uses for it. A key missing from a table is
    // refused by the searches that use that table.
    const char* key_suffix;
    const char* target_name;
};

// The preset searches of albums, tracks and lyrics.
constexpr preset_target kPresetTargets[] = {
    {"album_artist", "ALBUM_ARTIST_NAME"}, {"track_artist", "TRACK_ARTIST_NAME"}, {"artist", "ARTIST_NAME"},
    {"lyric_artist", "ARTIST_NAME"},       {"album_title", "ALBUM_NAME"},         {"track_title", "TRACK_NAME"},
    {"file_name", "FILE_NAME"},            {"folder_name", "FOLDER_NAME"},        {"lyric_title", "LYRIC_NAME"},
    {"lyric_fragment", "LYRIC_FRAGMENT"},
};

// The lyric subset of the preset table, kept apart so that a lyric_text search refuses album and
// track keys.
constexpr preset_target kLyricTargets[] = {
    {"lyric_artist", "ARTIST_NAME"}, {"lyric_title", "LYRIC_NAME"}, {"lyric_fragment", "LYRIC_FRAGMENT"}};

// Both artist keys map to ARTIST, since this form names a field of an object and not a preset
// target.
constexpr preset_target kTextFields[] = {
    {"album_artist", "ARTIST"}, {"track_artist", "ARTIST"}, {"album_title", "ALBUM"}, {"track_title", "TRACK"}};

// The array size is deduced, so a table can grow without a count to keep in step. NULL means the
// table doesn't have the key.
template <size_t N>
const char* target_of(const preset_target (&table)[N], const item& it) {
    for (const preset_target& row : table) {
        if (it.is(row.key_suffix)) return row.target_name;
    }
    return nullptr;
}

// A video search: its PRESET, its column of the search-field table, and the
// last row it accepts (the suggest searches stop early).
struct video_search {
    // The group picks the column of kVideoSearchFieldRows. The two keys bound the accepted rows,
    // both included, so their meaning depends on the order of that table.
    const char* type_suffix;
    const char* preset;
    video_search_group group;
    const char* first_key;  // NULL: from the first row
    const char* last_key;   // NULL: to the last row
};

constexpr video_search kVideoSearches[] = {
    {"video_text_work", "AV_WORK-1", kVideoSearchWork, nullptr, nullptr},
    {"video_text_suggest_work", "AV_WORK-SUGGEST-1", kVideoSearchWork, nullptr, "vid_work_series"},
    {"video_text_contributor", "VIDEO_CONTRIBUTOR-1", kVideoSearchContributor, nullptr, nullptr},
    {"video_text_suggest_contributor", "VIDEO_CONTRIBUTOR-SUGGEST-1", kVideoSearchContributor,
     "vid_contributor_name", "vid_contributor_name"},
    {"video_text_product", "DVD-MORE-1", kVideoSearchProduct, nullptr, nullptr},
    {"video_text_series", "SERIES-1", kVideoSearchSeries, nullptr, nullptr},
    {"video_text_suggest_series", "SERIES-SUGGEST-1", kVideoSearchSeries, "vid_series_title", "vid_series_title"},
};

const char* video_target(const video_search& search, const item& it) {
    // Walks the table once and opens the range at first_key. If first_key is in no row, the range
    // never opens and every key is refused.
    bool in_range = search.first_key == nullptr;
    for (size_t i = 0; i < kVideoSearchFieldRowCount; ++i) {
        const video_search_field_row& row = kVideoSearchFieldRows[i];
        // Opening the range before the key test lets first_key itself match, and testing last_key
        // after it does the same for the last row. With both set to vid_series_title, just that
        // row is accepted.
        if (!in_range && equal(row.key_suffix, search.first_key)) in_range = true;
        if (in_range && it.is(row.key_suffix)) {
            const char* target = row.target_name[search.group];
            // An empty column marks a field this group of searches doesn't have, so the key is
            // refused although its row is in range.
            return target[0] != '\0' ? target : nullptr;
        }
        if (search.last_key != nullptr && equal(row.key_suffix, search.last_key)) break;
    }
    return nullptr;
}

// The order in which the FRAGMENT and TARGETNAME values are appended to a SEARCHTERM; after_target
// puts TARGETNAME first.
enum class fragment_place { after_target, before_target };

// Fills the term; NULL target: the key is refused.
struct search_term {
    // At most one of the two names is set, and it selects the shape of the term. With neither set,
    // write_search_term refuses the key.
    const char* target_name = nullptr;   // value TARGETNAME
    const char* field_name = nullptr;    // child SEARCHTARGET with OBJECTNAME ALBUM and this FIELDNAME
    fragment_place place = fragment_place::after_target;
};

// The PRESET a search sets first (NULL: none), and the term for the key.
qvsl_error_code search_term_of(const item& it, const char** out_preset, search_term& term) {
    *out_preset = nullptr;
    // Success here means only that the type is known. An unknown key leaves the name NULL, and the
    // caller does the refusing.
    if (it.of_type("album_text") || it.of_type("track_text")) {
        term.field_name = target_of(kTextFields, it);
        return QVSL_SUCCESS;
    }
    if (it.of_type("album_text_preset") || it.of_type("track_text_preset") || it.of_type("lyric_text_preset")) {
        term.target_name = target_of(kPresetTargets, it);
        return QVSL_SUCCESS;
    }
    if (it.of_type("lyric_text")) {
        *out_preset = "LYRICS-1";
        term.target_name = target_of(kLyricTargets, it);
        return QVSL_SUCCESS;
    }
    // Every type tested from here on is a video search, and those put the fragment ahead of the
    // target.
    term.place = fragment_place::before_target;
    if (it.of_type("video_text_product_anchored") || it.of_type("video_text_suggest_product")) {
        *out_preset = it.of_type("video_text_product_anchored") ? "DVD-TITLE-1" : "DVD-TITLE-SUGGEST-1";
        term.target_name = it.is("vid_title") ? "DVD_TITLE" : nullptr;
        return QVSL_SUCCESS;
    }
    // The anchored and suggest product searches were handled above because they accept only
    // vid_title and aren't in this table.
    for (const video_search& search : kVideoSearches) {
        if (it.of_type(search.type_suffix)) {
            *out_preset = search.preset;
            term.target_name = video_target(search, it);
            return QVSL_SUCCESS;
        }
    }
    return QVSL_REPORT(kInvalidArg);  // a search of no type we know
}

// Each accepted key appends one more SEARCHTERM, so an artist and a title given in two calls stand
// side by side. Setting the same key again adds a term and doesn't replace the earlier one.
qvsl_error_code write_search_term(const item& it) {
    const char* preset = nullptr;
    search_term term;
    qvsl_error_code code = search_term_of(it, &preset, term);
    if (code != QVSL_SUCCESS) return code;
    if (preset != nullptr && (code = set_value(it.request, "PRESET", preset)) != QVSL_SUCCESS) return code;
    if (term.target_name == nullptr && term.field_name == nullptr) return unknown_key();

    node_ref node;
    // The term is built apart and attached in the last step, so a failure halfway leaves no
    // partial SEARCHTERM on the request.
    if ((code = qvsl_hdo_create(node.out())) != QVSL_SUCCESS) return code;
    hdo_node* t = node.get();
    if (term.field_name != nullptr) {
        if ((code = qvsl_hdo_value_add_text(t, "FRAGMENT", it.value, 0, nullptr)) != QVSL_SUCCESS) return code;
        // The object is ALBUM for track_text searches too; only the field name tells an album
        // title from a track title.
        node_ref target;
        if ((code = new_child(t, "SEARCHTARGET", 0, target)) != QVSL_SUCCESS) return code;
        if ((code = set_value(target.get(), "OBJECTNAME", "ALBUM")) != QVSL_SUCCESS) return code;
        if ((code = set_value(target.get(), "FIELDNAME", term.field_name)) != QVSL_SUCCESS) return code;
    } else if (term.place == fragment_place::after_target) {
        if ((code = qvsl_hdo_value_add_text(t, "TARGETNAME", term.target_name, 0, nullptr)) != QVSL_SUCCESS ||
            (code = qvsl_hdo_value_add_text(t, "FRAGMENT", it.value, 0, nullptr)) != QVSL_SUCCESS)
            return code;
    } else {
        if ((code = qvsl_hdo_value_add_text(t, "FRAGMENT", it.value, 0, nullptr)) != QVSL_SUCCESS ||
            (code = qvsl_hdo_value_add_text(t, "TARGETNAME", term.target_name, 0, nullptr)) != QVSL_SUCCESS)
            return code;
    }
    return qvsl_hdo_child_add(it.request, "SEARCHTERM", t, 0);
}

// Range and filter keys are taken out first, and whatever remains is treated as a search term,
// whose writer refuses the keys it doesn't know.
qvsl_error_code write_search(const item& it) {
    qvsl_error_code code = QVSL_SUCCESS;
    if (it.is("result_range_start") || it.is("result_range_end")) {
        node_ref range;
        // Start and end arrive in separate calls and share the one RANGE child.
        if ((code = first_child(it.request, "RANGE", range)) != QVSL_SUCCESS) return code;
        return set_value(range.get(), it.is("result_range_start") ? "START" : "END", it.value);
    }
    if (it.is("vid_tv_system") || it.is("vid_qv_region")) {
        // Both keys use the child name FILTER with the replace flag, so setting one takes the
        // place of the first FILTER already there.
        node_ref filter;
        if ((code = new_child(it.request, "FILTER", QVSL_HDO_FLAG_REPLACE, filter)) != QVSL_SUCCESS ||
            (code = qvsl_hdo_attribute_set(filter.get(), "MODE", "PREFERRED")) != QVSL_SUCCESS ||
            (code = set_value(filter.get(), "FILTERNAME", it.is("vid_tv_system") ? "TVSYSTEM" : "REGION")) !=
                QVSL_SUCCESS)
            return code;
        return set_value(filter.get(), "VALUE", it.value);
    }
    for (size_t i = 0; i < kSearchFilterRowCount; ++i) {
        const search_filter_row& row = kSearchFilterRows[i];
        if (!it.is(row.key_suffix)) continue;
        node_ref filter;
        // Added without the replace flag, so filters accumulate: two filter keys give two
        // SEARCHFILTER children, each with its own mode.
        if ((code = new_child(it.request, "SEARCHFILTER", 0, filter)) != QVSL_SUCCESS ||
            (code = qvsl_hdo_attribute_set(filter.get(), "MODE", row.mode)) != QVSL_SUCCESS ||
            (code = set_value(filter.get(), "FILTERNAME", row.filter_name)) != QVSL_SUCCESS)
            return code;
        return set_value(filter.get(), "VALUE", it.value);
    }
    return write_search_term(it);
}

// The part after a prefix, or "" when the text lacks it (no key or type of
// that form is known to any writer).
const char* suffix_of(const char* text, const char* prefix, size_t prefix_size) {
    // Returning "" for NULL as well means the writers can compare without a null check. A text
    // that is nothing but the prefix also ends up as "".
    if (text == nullptr || std::strncmp(text, prefix, prefix_size) != 0) return "";
    return text + prefix_size;
}

}  // namespace

namespace sdkmgr {

// Compares the full type, prefix included, unlike the writers. The row returned belongs to the
// static table and is not the caller's to free.
const lookup_request_row* lookup_request_find(const char* lookup_type) {
    if (lookup_type == nullptr) return nullptr;
    for (size_t i = 0; i < kLookupRequestRowCount; ++i) {
        if (std::strcmp(kLookupRequestRows[i].lookup_type, lookup_type) == 0) return &kLookupRequestRows[i];
    }
    return nullptr;
}

}  // namespace sdkmgr

// Only cmd is required. On success the caller owns the node and has to release it; on failure
// out_node is left untouched.
qvsl_error_code _sdkmgr_qvsp_request_create(const char* cmd, const char* type, const char* input,
                                            const char* output, hdo_node** out_node) {
    if (qvsl_string_is_empty(cmd) || out_node == nullptr) return QVSL_REPORT(kInvalidArg);
    hdo_node* node = nullptr;
    qvsl_error_code code = qvsl_hdo_create(&node);
    if (code != QVSL_SUCCESS) return code;
    // The two arrays run in parallel, so an entry added to one needs its partner in the other and
    // a new loop bound.
    const char* names[] = {"CMD", "TYPE", "INPUT", "OUTPUT"};
    const char* texts[] = {cmd, type, input, output};
    for (size_t i = 0; i < 4 && code == QVSL_SUCCESS; ++i) {
        // An empty text leaves the attribute off altogether, so set_data later reads it as "" and
        // matches no writer by it.
        if (!qvsl_string_is_empty(texts[i])) code = qvsl_hdo_attribute_set(node, names[i], texts[i]);
    }
    if (code != QVSL_SUCCESS) {
        (void)qvsl_hdo_release(node);  // ours: frees it
        return code;
    }
    *out_node = node;
    return QVSL_SUCCESS;
}

qvsl_error_code _sdkmgr_qvsp_request_for_type(const char* lookup_type, hdo_node** out_node) {
    const lookup_request_row* row = lookup_request_find(lookup_type);
    // An unknown or NULL type is reported as kIncorrectUsage, which sets it apart from the
    // kInvalidArg of a missing argument.
    if (row == nullptr) return QVSL_REPORT(kIncorrectUsage);
    return _sdkmgr_qvsp_request_create(row->cmd, row->type, row->input, row->output, out_node);
}

qvsl_error_code _sdkmgr_qvsp_request_set_data(hdo_node* request, const char* lookup_type, const char* key,
                                              const char* value, uint32_t ordinal) {
    // An empty value is refused, so a key can't be used to clear something written earlier.
    if (request == nullptr || qvsl_string_is_empty(key) || qvsl_string_is_empty(value))
        return QVSL_REPORT(kInvalidArg);
    // The length without the terminator is 18, so "qvsdk_lookup_data_fpx_algver" becomes
    // "fpx_algver". With ordinal 2 on a TUI_ID request it then sets ALGORITHM_VERSION in the
    // FINGERPRINT at index 1.
    const item it{request, suffix_of(lookup_type, kTypePrefix, sizeof kTypePrefix - 1),
                  suffix_of(key, kKeyPrefix, sizeof kKeyPrefix - 1), value, ordinal};
    const char* cmd = attribute(request, "CMD");
    const char* input = attribute(request, "INPUT");
    const char* type = attribute(request, "TYPE");
    // The order of these tests matters. LISTFILESET must precede the general LIST test, which
    // would also take it, and LIST and SEARCH are settled by command before INPUT is looked at.
    if (equal(cmd, "LIST") && equal(type, "LISTFILESET")) return write_list_file_set(it);
    if (equal(cmd, "LIST")) return write_list(it);
    if (equal(cmd, "SEARCH")) return write_search(it);
    if (equal(input, "TUI_ID")) return write_identifier(it);
    if (equal(input, "MUI_ID")) return write_media_identifier(it);
    if (equal(input, "TOC")) return write_toc(it);
    if (equal(input, "FINGERPRINT")) return write_fingerprint(it);
    if (equal(input, "XID")) return write_external_identifier(it);
    if (equal(input, "GENRE_ID")) return write_genre(it);
    if (equal(input, "CHAINED")) return write_chained_input(it);
    if (equal(cmd, "SUBMIT") && equal(type, "OPAQUE")) return write_opaque(it);
    return QVSL_SUCCESS;  // an album submit carries its album, added apart
}
