// Lookups of every family end to end, through the public lookup interface,
// against the local service: the REQUEST the service logged, compared as
// parsed XML with the shape the writers make, and the fixture's answer read
// back as a result object of the family's context. Then the service's faults
// as the caller sees them: execute's code and the error-form status record.
#include <string>
#include <vector>

#include "provider_fixture.h"
#include "request_shape.h"
#include "qvsp_qemp.h"
#include "sdkmgr_intf_errors.h"

namespace {

using namespace provider_test;
using namespace request_shape;

// ---- The public lookup interface --------------------------------------------------

class EndToEnd : public Provider {
protected:
    // Starts the base fixture, then reaches the lookup interface the way a program would, through
    // the manager's handle, and opens one lookup on it with the recording callback attached.
    void SetUp() override {
        Provider::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so this one has to look for
        // it and stop before using a client or user that may not be there.
        if (HasFatalFailure()) return;
        ASSERT_EQ(qvsdk_sdkmanager_initialize(&handle_), 0u);  // a second reference, dropped in TearDown
        void* table = nullptr;
        // The interface comes back as an untyped pointer and is cast to the table that belongs to
        // the id asked for. It is given back with free in TearDown.
        ASSERT_EQ(handle_->get_interface(QVSDK_INTERFACE_LOOKUP, &table), 0u);
        api_ = static_cast<sdkmgr_lookup_interface*>(table);
        // The fixture passes itself as the callback's data, so whatever this lookup reports lands
        // in records_ from the moment it is created.
        ASSERT_EQ(api_->create(client_, user_, note, this, &public_lookup_), 0u);
    }
    // Undoes SetUp in reverse: the lookup, then the interface it came from, then the extra library
    // reference, then the base. The null checks let it run after a SetUp that stopped halfway.
    void TearDown() override {
        if (api_ != nullptr) {
            EXPECT_EQ(api_->release(public_lookup_), 0u);
            EXPECT_EQ(api_->free(api_), 0u);
        }
        if (handle_ != nullptr) {
            EXPECT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
        }
        Provider::TearDown();
    }

    // What the status callback saw of one record; the error form's fields
    // only for that form.
    struct record {
        // The size and status are kept as they came, so that the form of the record can be checked
        // after the callback has returned.
        uint32_t size, status;
        qvsl_error_code code;
        std::string api, message;
    };
    // Copies what a test may want later, as the record is only looked at during the call. It
    // doesn't touch the abort flag, so no lookup is stopped from here.
    static void note(void* data, const sdkmgr_status_record* r, uint8_t*) {
        auto* self = static_cast<EndToEnd*>(data);
        record seen{r->size, r->status, 0, "", ""};
        // Both the status and the size are checked before the cast. A record marked as an error
        // but too short for the error form would otherwise be read past its end.
        if (r->status == QVSDK_STATUS_ERROR && r->size >= sizeof(sdkmgr_status_error)) {
            const auto* e = reinterpret_cast<const sdkmgr_status_error*>(r);
            seen.code = e->code;
            seen.api = e->api_name != nullptr ? e->api_name : "(null)";
            seen.message = e->message != nullptr ? e->message : "(null)";
        }
        // The list is shared with whichever thread reports a status, so adding to it and the two
        // helpers below take the same lock.
        std::lock_guard<std::mutex> guard(self->seen_lock_);
        self->records_.push_back(seen);
    }
    // Returns a copy made under the lock, so the caller can go through the errors without holding
    // it.
    std::vector<record> error_records() {
        std::lock_guard<std::mutex> guard(seen_lock_);
        std::vector<record> out;
        for (const record& r : records_)
            if (r.status == QVSDK_STATUS_ERROR) out.push_back(r);
        return out;
    }
    // Each record has the size of its form: progress while the bytes move,
    // the error form for errors, the short form otherwise.
    void expect_sizes_of_their_forms() {
        // Goes over everything recorded so far, for each lookup that was given this fixture as its
        // callback data, and not just the latest one.
        std::lock_guard<std::mutex> guard(seen_lock_);
        for (const record& r : records_) {
            size_t size = sizeof(sdkmgr_status_record);
            // The test for progress is a range and so relies on the numeric order of the status
            // constants: those from sending started up to receiving have the longer form.
            if (r.status >= QVSDK_STATUS_SENDING_STARTED && r.status <= QVSDK_STATUS_RECEIVING)
                size = sizeof(sdkmgr_status_progress);
            if (r.status == QVSDK_STATUS_ERROR) size = sizeof(sdkmgr_status_error);
            // The size has to match exactly. A record larger than its form is as wrong here as one
            // that is too small.
            EXPECT_EQ(r.size, size) << "status " << r.status;
        }
    }

    // Stays null until the second initialize succeeds, which is how TearDown knows whether there
    // is a reference to drop.
    const sdkmgr_handle_block* handle_ = nullptr;
    sdkmgr_lookup_interface* api_ = nullptr;
    // Every lookup created with note and this fixture adds here. In the fault tests that is both
    // the lookup from SetUp and the test's own.
    std::vector<record> records_;
    sdkmgr_lookup* public_lookup_ = nullptr;
};

// A value of a result object by a path of child keys ending in a value key
// ("qvsdk_ctx_album!/qvsdk_val_title_display"); a path ending in a child key
// (one with a '!') reads the count of such children instead.
std::string read_path(sdkmgr_mdo* response, const std::string& path) {
    // The walk holds a reference of its own at each level. Taking one on the starting object lets
    // the loop release every level alike, without using up the caller's reference.
    sdkmgr_mdo* mdo = response;
    EXPECT_EQ(qvsdk_sdkmanager_mdo_addref(mdo), 0u);
    std::string rest = path, out = "(none)";
    for (;;) {
        // With "qvsdk_ctx_album!/qvsdk_val_title_display" the first pass takes the key before the
        // slash and moves to that child. The second finds no slash, so the whole remainder is the
        // key and a value is read.
        const size_t slash = rest.find('/');
        const std::string key = rest.substr(0, slash);
        if (slash == std::string::npos) {
            // The mark is looked for anywhere in the key and not just at its end, because a
            // qualifier can follow it, as in "qvsdk_ctx_credit!series".
            if (key.find('!') != std::string::npos) {
                uint32_t count = 0;
                const qvsl_error_code counted_code = qvsdk_sdkmanager_mdo_child_count(mdo, key.c_str(), &count);
                // A count that fails gets its own text, so it can't be taken for a count of zero
                // in a comparison.
                out = counted_code == 0 ? std::to_string(count) : "(count failed)";
            } else {
                const char* value = nullptr;
                // If there is no such value the result stays "(none)". The row with one track on
                // two albums expects exactly that for the track's id.
                if (qvsdk_sdkmanager_mdo_value_get(mdo, key.c_str(), 1, &value) == 0 && value != nullptr) out = value;
            }
            break;
        }
        sdkmgr_mdo* child = nullptr;
        // Each step takes the first child of its kind. Where a row needs to know how many there
        // are, it ends the path in the child key and reads the count.
        const qvsl_error_code found = qvsdk_sdkmanager_mdo_child_get(mdo, key.c_str(), 1, &child);
        // The parent is released once the child has been asked for and before the result is
        // examined, so the early return below leaves no reference behind. The child is held by its
        // own.
        EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
        // The returned text names the key that was missing, so a failed comparison shows at which
        // level of the path the walk ended.
        if (found != 0 || child == nullptr) return "(no " + key + ")";
        mdo = child;
        rest = rest.substr(slash + 1);
    }
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
    return out;
}

// Copies the context into a string, so callers can compare it after the object is released. A null
// context becomes an empty string, which matches no row.
std::string context_of(sdkmgr_mdo* mdo) {
    const char* context = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_mdo_get_context(mdo, &context), 0u);
    return context != nullptr ? context : "";
}

// One piece of lookup data. The test puts the common prefix in front of the key, so "toc" is set
// as "qvsdk_lookup_data_toc".
struct data_item {
    const char* key;  // after "qvsdk_lookup_data_"
    const char* value;
    // Most data has one value and uses the default. The DVD row uses ordinals 1 and 3, which end
    // up as the ORD attributes of its OFFSETS elements.
    uint32_t ordinal = 1;
};

// One row holds a whole round trip: the data the caller sets, the request that must reach the
// service, the answer it gives and what can be read from the result. The service picks the answer
// by command, type and a text of the request, so a badly formed request can also fail by finding
// no answer.
struct family_case {
    const char* name;
    const char* lookup_type;  // after "qvsdk_lookup_type_"
    std::vector<data_item> data;
    // Line breaks and indentation in these texts are for the reader; they are compared in
    // canonical form.
    const char* request;  // the REQUEST the service must see, without IDENT
    const char* cmd;      // the service's fixture: CMD, TYPE, a text of the request
    const char* type;
    const char* input;
    // The code the service puts in its answer, kept as text because it goes to the fixture
    // unchanged.
    const char* code;
    const char* answer;
    const char* context;  // of the result object
    // May be empty. The row then checks the request, the success of both readings and the context
    // of the result, and nothing inside it.
    std::vector<std::pair<const char*, const char*>> reads;  // path -> text, at every reading
};

// GoogleTest prints the row through this, so a failure shows its name and not the contents of the
// structure.
void PrintTo(const family_case& c, std::ostream* out) { *out << c.name; }

class EndToEndFamilies : public EndToEnd, public ::testing::WithParamInterface<family_case> {};

// Runs one row from the caller's side: the request goes through the public interface, is checked
// as the service logged it, and the answer is read back twice as a result object.
TEST_P(EndToEndFamilies, RequestOnTheWireAndAnswerAsResultObject) {
    const family_case& c = GetParam();
    // The answer has to be in place before execute, as the service looks for it when the request
    // arrives.
    add_fixture(c.cmd, c.type, c.input, c.code, c.answer);
    const std::string type = std::string("qvsdk_lookup_type_") + c.lookup_type;
    // "q1" ties the steps together: the data is set on it, the logged request is picked out by it
    // and the response is asked for by it.
    ASSERT_EQ(api_->add_request(public_lookup_, type.c_str(), "q1", "mgr", 0), 0u);
    for (const data_item& d : c.data) {
        const std::string key = std::string("qvsdk_lookup_data_") + d.key;
        // The full key is added to a failure message, since a row can set several values and the
        // first refused one ends the test.
        ASSERT_EQ(api_->set_data(public_lookup_, "q1", key.c_str(), d.value, d.ordinal), 0u) << key;
    }
    // Empties the log just before execute, so that what is read next comes from this lookup and
    // not from the fixture's own start.
    service_->clear_log();
    ASSERT_EQ(api_->execute(public_lookup_), 0u);
    // Both sides are brought to one canonical form, so the order of attributes and the white space
    // between elements don't count, while a missing or extra element does.
    EXPECT_EQ(logged_request(last_requests(), "q1"), canonical_xml(c.request));

    // A second reading finds the answer as the first did: normalising leaves
    // the stored answer as it came.
    for (int reading = 1; reading <= 2; ++reading) {
        sdkmgr_mdo* response = nullptr;
        ASSERT_EQ(api_->get_response(public_lookup_, "q1", &response), 0u) << reading;
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(context_of(response), c.context);
        // The path and the number of the reading are printed on a failure. An error on the second
        // reading alone would mean that the first had changed the stored answer.
        for (const auto& [path, text] : c.reads) EXPECT_EQ(read_path(response, path), text) << path << " " << reading;
        // Each reading hands out a reference of its own, so it is released inside the loop.
        EXPECT_EQ(qvsdk_sdkmanager_mdo_release(response), 0u);
    }
    EXPECT_TRUE(error_records().empty());
    // Without this check the two around it would also pass if the callback had never been called.
    EXPECT_FALSE(records_.empty());
    expect_sizes_of_their_forms();
}

// Answers shared by several rows.
constexpr char kAlbumWithTrack[] =
    "<ALBUM_MATCH><ALBUM_LOCATOR RANK=\"1\"><TUI><ID>5000</ID></TUI><ORD>2</ORD></ALBUM_LOCATOR></ALBUM_MATCH>"
    "<ALBUM><TUI><ID>5000</ID></TUI><TITLE><DISPLAY>Blue Hours</DISPLAY></TITLE>"
    "<CREDIT><NAME><DISPLAY>Anna K</DISPLAY></NAME></CREDIT>"
    "<TRACK><ORD>1</ORD><TITLE><DISPLAY>Dawn</DISPLAY></TITLE></TRACK>"
    "<TRACK><ORD>2</ORD><TUI><ID>5002</ID></TUI><TITLE><DISPLAY>Noon</DISPLAY></TITLE></TRACK></ALBUM>";
// The match names 7007, the second of the two sets. Rows using this answer expect one product, or
// 7007 as the first product's id, so the set that wasn't matched has to be dropped.
constexpr char kDvdAnswer[] =
    "<MATCH><MATCH_LOCATOR RANK=\"1\"><TUI><ID>7007</ID></TUI></MATCH_LOCATOR></MATCH>"
    "<DVD_SET><TUI><ID>7006</ID></TUI></DVD_SET><DVD_SET><TUI><ID>7007</ID></TUI></DVD_SET>";
// A link answer stands for the album itself; an extra answer holds it.
constexpr char kLinkAnswer[] = "<TUI><ID>5000</ID></TUI><TITLE><DISPLAY>Blue Hours</DISPLAY></TITLE>";
constexpr char kExtraAnswer[] = "<ALBUM><TUI><ID>5000</ID></TUI><TITLE><DISPLAY>Blue Hours</DISPLAY></TITLE></ALBUM>";

// One row for each kind of lookup, with small variations where a family has a rule of its own. The
// SEARCH rows leave the type empty because those requests have no TYPE attribute. In the DVD row
// the rate is set for ordinal 1 alone, so FPS appears on that OFFSETS element and not on the one
// with ordinal 3. A new row needs a fixture text that really occurs in its request, or an empty
// one as in the album submit.
const family_case kFamilies[] = {
    // ---- Albums and tracks
    {"album_toc", "album_toc", {{"toc", kToc}},
     R"(<REQUEST CMD="LOOKUP" TYPE="ALBUM" INPUT="TOC" OUTPUT="ALBUM/LONG"><TOC><OFFSETS>150 20000 40000 60000</OFFSETS></TOC></REQUEST>)",
     "LOOKUP", "ALBUM", kToc, "10001", kAlbumAnswer, "qvsdk_ctx_response_album",
     {{"qvsdk_ctx_album!/qvsdk_val_title_display", "Blue Hours"}}},
    // The kept track ordinal stays out of the request and marks the album.
    {"album_tui", "album_tui", {{"tui", "5000"}, {"tui_tag", "0f1e"}, {"track_matched", "2"}},
     R"(<REQUEST CMD="LOOKUP" TYPE="ALBUM" INPUT="TUI_ID" OUTPUT="ALBUM/LONG"><TUI><ID>5000</ID><TAG>0f1e</TAG></TUI></REQUEST>)",
     "LOOKUP", "ALBUM", "<ID>5000</ID>", "10001", kAlbumWithTrack, "qvsdk_ctx_response_album",
     {{"qvsdk_ctx_album!/qvsdk_val_track_matched", "2"}, {"qvsdk_ctx_album!/qvsdk_val_full_result", "1"}}},
    {"album_mui", "album_mui", {{"mui", "4242"}, {"media_id", "77"}, {"rev", "3"}},
     R"(<REQUEST CMD="LOOKUP" TYPE="ALBUM" INPUT="MUI_ID" OUTPUT="ALBUM/LONG"><MUI_ID>4242</MUI_ID><MEDIA_ID>77</MEDIA_ID><REV><LEVEL>3</LEVEL></REV></REQUEST>)",
     "LOOKUP", "ALBUM", "4242", "10001", kAlbumAnswer, "qvsdk_ctx_response_album",
     {{"qvsdk_ctx_album!/qvsdk_val_title_display", "Blue Hours"}}},
    {"album_text", "album_text", {{"album_artist", "Anna K"}, {"album_title", "Blue Hours"}, {"result_range_start", "1"}},
     R"(<REQUEST CMD="SEARCH" OUTPUT="ALBUM/LONG">
          <SEARCHTERM><SEARCHTARGET><OBJECTNAME>ALBUM</OBJECTNAME><FIELDNAME>ARTIST</FIELDNAME></SEARCHTARGET><FRAGMENT>Anna K</FRAGMENT></SEARCHTERM>
          <SEARCHTERM><SEARCHTARGET><OBJECTNAME>ALBUM</OBJECTNAME><FIELDNAME>ALBUM</FIELDNAME></SEARCHTARGET><FRAGMENT>Blue Hours</FRAGMENT></SEARCHTERM>
          <RANGE><START>1</START></RANGE></REQUEST>)",
     "SEARCH", "", "Anna K", "10001", kAlbumAnswer, "qvsdk_ctx_response_album",
     {{"qvsdk_ctx_album!/qvsdk_val_title_display", "Blue Hours"}}},
    {"album_text_preset", "album_text_preset", {{"artist", "Anna K"}, {"folder_name", "Music"}},
     R"(<REQUEST CMD="SEARCH" OUTPUT="ALBUM/LONG">
          <SEARCHTERM><TARGETNAME>ARTIST_NAME</TARGETNAME><FRAGMENT>Anna K</FRAGMENT></SEARCHTERM>
          <SEARCHTERM><TARGETNAME>FOLDER_NAME</TARGETNAME><FRAGMENT>Music</FRAGMENT></SEARCHTERM></REQUEST>)",
     "SEARCH", "", "FOLDER_NAME", "10001", kAlbumAnswer, "qvsdk_ctx_response_album",
     {{"qvsdk_ctx_album!", "1"}}},
    // The track normaliser turns the matched album into a track holding it.
    {"track_tui", "track_tui", {{"tui", "5000"}},
     R"(<REQUEST CMD="LOOKUP" TYPE="ALBUM" INPUT="TUI_ID" OUTPUT="ALBUM/LONG"><TUI><ID>5000</ID></TUI></REQUEST>)",
     "LOOKUP", "ALBUM", "<ID>5000</ID>", "10001", kAlbumWithTrack, "qvsdk_ctx_response_track",
     {{"qvsdk_ctx_track!", "1"}, {"qvsdk_ctx_track!/qvsdk_val_title_display", "Noon"}}},
    {"track_text", "track_text", {{"track_title", "Noon"}},
     R"(<REQUEST CMD="SEARCH" OUTPUT="ALBUM/LONG"><SEARCHTERM><SEARCHTARGET><OBJECTNAME>ALBUM</OBJECTNAME><FIELDNAME>TRACK</FIELDNAME></SEARCHTARGET><FRAGMENT>Noon</FRAGMENT></SEARCHTERM></REQUEST>)",
     "SEARCH", "", "Noon", "10001", kAlbumWithTrack, "qvsdk_ctx_response_track",
     {{"qvsdk_ctx_track!/qvsdk_val_title_display", "Noon"}}},
    // The same track on two albums (names differing in case): one track
    // holding both albums.
    {"track_text_two_albums", "track_text", {{"track_title", "noon"}},
     R"(<REQUEST CMD="SEARCH" OUTPUT="ALBUM/LONG"><SEARCHTERM><SEARCHTARGET><OBJECTNAME>ALBUM</OBJECTNAME><FIELDNAME>TRACK</FIELDNAME></SEARCHTARGET><FRAGMENT>noon</FRAGMENT></SEARCHTERM></REQUEST>)",
     "SEARCH", "", "noon", "10003",
     "<SEARCH_MATCH><MATCH_LOCATOR RANK=\"1\"><TUI><ID>5002</ID></TUI></MATCH_LOCATOR>"
     "<MATCH_LOCATOR RANK=\"2\"><TUI><ID>6002</ID></TUI></MATCH_LOCATOR></SEARCH_MATCH>"
     "<ALBUM><TUI><ID>5000</ID></TUI><CREDIT><NAME><DISPLAY>Anna K</DISPLAY></NAME></CREDIT>"
     "<TRACK><ORD>2</ORD><TUI><ID>5002</ID></TUI><TITLE><DISPLAY>Noon</DISPLAY></TITLE></TRACK></ALBUM>"
     "<ALBUM><TUI><ID>6000</ID></TUI><CREDIT><NAME><DISPLAY>ANNA K</DISPLAY></NAME></CREDIT>"
     "<TRACK><ORD>5</ORD><TUI><ID>6002</ID></TUI><TITLE><DISPLAY>noon</DISPLAY></TITLE></TRACK></ALBUM>",
     "qvsdk_ctx_response_track",
     {{"qvsdk_ctx_track!", "1"}, {"qvsdk_ctx_track!/qvsdk_ctx_album!", "2"}, {"qvsdk_ctx_track!/qvsdk_val_tui", "(none)"}}},
    {"album_work_orders", "album_work_orders", {{"tui", "5000"}},
     R"(<REQUEST CMD="WORKORDER" TYPE="FINGERPRINT" INPUT="TUI_ID"><TUI><ID>5000</ID></TUI></REQUEST>)",
     "WORKORDER", "FINGERPRINT", "5000", "10000", "<WORKORDER><TUI><ID>5000</ID></TUI></WORKORDER>",
     "_sdkmgr_ctx_responseworkorder", {{"_sdkmgr_ctx_workorder!", "1"}}},
    {"lfs", "lfs", {{"lfs", "88"}},
     R"(<REQUEST CMD="LIST" TYPE="LISTFILESET"><ITEM_ID>88</ITEM_ID></REQUEST>)",
     "LIST", "LISTFILESET", "88", "10000", "<LISTFILESET><ITEM_ID>88</ITEM_ID></LISTFILESET>",
     "qvsdk_ctx_response_lfs", {}},
    {"list", "list", {{"list_name", "list_genre"}, {"list_rev", "4"}},
     R"(<REQUEST CMD="LIST" TYPE="list_genre"><REV><LEVEL>4</LEVEL></REV></REQUEST>)",
     "LIST", "list_genre", "<LEVEL>4</LEVEL>", "10000", "<LIST><NAME>list_genre</NAME></LIST>",
     "_sdkmgr_ctx_responselist", {{"qvsdk_ctx_list!", "1"}}},
    // ---- Fingerprints
    {"fp_fvt_album", "fp_fvt_album", {{"fp", "FVT1"}},
     R"(<REQUEST CMD="LOOKUP" TYPE="ALBUM" INPUT="FINGERPRINT" OUTPUT="ALBUM/LONG"><FINGERPRINT><DATA>FVT1</DATA><ALGORITHM_NAME>Ferrovant</ALGORITHM_NAME><ALGORITHM_VERSION>1.1</ALGORITHM_VERSION></FINGERPRINT></REQUEST>)",
     "LOOKUP", "ALBUM", "FVT1", "10001", kAlbumAnswer, "qvsdk_ctx_response_album",
     {{"qvsdk_ctx_album!/qvsdk_val_title_display", "Blue Hours"}}},
    {"fpx_video_media", "fpx_video_media", {{"fpx_querydata", "QD"}, {"fpx_algname", "alg"}, {"fpx_matchstate", "2"}},
     R"(<REQUEST CMD="LOOKUP" TYPE="MEDIA" INPUT="FINGERPRINT" OUTPUT="MEDIA_OBJECT"><FINGERPRINT><DATA MIME_TYPE="text/xml" ENCODING="CDATA" SUBTYPE="VIDEO">QD</DATA><ALGORITHM_NAME>alg</ALGORITHM_NAME></FINGERPRINT><MATCH_STATE>2</MATCH_STATE></REQUEST>)",
     "LOOKUP", "MEDIA", "<MATCH_STATE>", "10001",
     "<MATCH_STATE>2</MATCH_STATE><MEDIA_OBJECT><VIDEO_CLIP><TUI><ID>9100</ID></TUI></VIDEO_CLIP></MEDIA_OBJECT>",
     "qvsdk_ctx_response_videoclip", {{"qvsdk_ctx_videoclip!", "1"}}},
    // ---- Lyrics, links, extras
    {"lyric_text", "lyric_text", {{"lyric_title", "Rain"}},
     R"(<REQUEST CMD="SEARCH"><PRESET>LYRICS-1</PRESET><SEARCHTERM><TARGETNAME>LYRIC_NAME</TARGETNAME><FRAGMENT>Rain</FRAGMENT></SEARCHTERM></REQUEST>)",
     "SEARCH", "", "LYRICS-1", "10003",
     "<SEARCH_MATCH><MATCH_LOCATOR RANK=\"1\"><TUI><ID>6100</ID></TUI></MATCH_LOCATOR></SEARCH_MATCH>"
     "<LYRIC><TUI><ID>6100</ID></TUI><TITLE><DISPLAY>Rain</DISPLAY></TITLE></LYRIC>",
     "qvsdk_ctx_response_lyric", {{"qvsdk_ctx_lyric!", "1"}, {"qvsdk_ctx_lyric!/qvsdk_val_title_display", "Rain"}}},
    {"album_link", "album_link", {{"tui", "5000"}, {"tui_tag", "0f1e"}},
     R"(<REQUEST CMD="LINK" TYPE="ALBUMCONTENT" INPUT="TUI_ID"><TUI><ID>5000</ID><TAG>0f1e</TAG></TUI></REQUEST>)",
     "LINK", "ALBUMCONTENT", "5000", "10000", kLinkAnswer, "_sdkmgr_ctx_responselink",
     {{"qvsdk_ctx_album!/qvsdk_val_title_display", "Blue Hours"}}},
    // The track link normaliser takes the kept track out of the album.
    {"track_link", "track_link", {{"tui", "5000"}, {"track_matched", "2"}},
     R"(<REQUEST CMD="LINK" TYPE="ALBUMCONTENT" INPUT="TUI_ID"><TUI><ID>5000</ID></TUI></REQUEST>)",
     "LINK", "ALBUMCONTENT", "5000", "10000",
     "<TRACK><ORD>1</ORD><TITLE><DISPLAY>Dawn</DISPLAY></TITLE></TRACK>"
     "<TRACK><ORD>2</ORD><TITLE><DISPLAY>Noon</DISPLAY></TITLE></TRACK>",
     "qvsdk_ctx_response_track", {{"qvsdk_ctx_track!", "1"}, {"qvsdk_ctx_track!/qvsdk_val_title_display", "Noon"}}},
    {"lyric_link", "lyric_link", {{"tui", "6100"}},
     R"(<REQUEST CMD="LINK" TYPE="LYRICCONTENT" INPUT="TUI_ID"><TUI><ID>6100</ID></TUI></REQUEST>)",
     "LINK", "LYRICCONTENT", "6100", "10000", "", "_sdkmgr_ctx_responselink", {}},
    {"contributor_link", "contributor_link", {{"tui", "8100"}},
     R"(<REQUEST CMD="LINK" TYPE="CONTRIBUTORCONTENT" INPUT="TUI_ID"><TUI><ID>8100</ID></TUI></REQUEST>)",
     "LINK", "CONTRIBUTORCONTENT", "8100", "10000", "", "_sdkmgr_ctx_responselink", {}},
    {"video_link_chained", "video_link_chained", {{"chained_input_ident", "other"}},
     R"(<REQUEST CMD="LINK" TYPE="DVDCASECONTENT" INPUT="CHAINED"><INPUT_LOCATOR><IDENT>other</IDENT><INPUT_TYPE>TUI_ID</INPUT_TYPE></INPUT_LOCATOR></REQUEST>)",
     "LINK", "DVDCASECONTENT", "other", "10000", "", "_sdkmgr_ctx_responselink", {}},
    {"album_extra", "album_extra", {{"tui", "5000"}, {"object_type", "ALBUM"}},
     R"(<REQUEST CMD="EXTRA" TYPE="ALBUM" INPUT="TUI_ID" OUTPUT="ALBUM"><TUI><ID>5000</ID></TUI><OBJECT_TYPE>ALBUM</OBJECT_TYPE></REQUEST>)",
     "EXTRA", "ALBUM", "5000", "10000", kExtraAnswer, "_sdkmgr_ctx_responseextra",
     {{"qvsdk_ctx_album!/qvsdk_val_title_display", "Blue Hours"}}},
    {"genre_link", "genre_link", {{"genre_id", "25"}},
     R"(<REQUEST CMD="LINK" TYPE="GENRECONTENT" INPUT="GENRE_ID"><GENRE_ID>25</GENRE_ID></REQUEST>)",
     "LINK", "GENRECONTENT", "<GENRE_ID>25", "10000", "<XID><IDSTR>g25</IDSTR></XID>",
     "_sdkmgr_ctx_responselinkgenre", {{"qvsdk_ctx_xid!", "1"}}},
    // ---- Video
    {"video_dvd_toc", "video_dvd_toc",
     {{"vid_toc_src", "DVD"}, {"vid_toc_offsets_fps", "25", 1}, {"vid_toc_offsets", "0 100 200", 1},
      {"vid_toc_offsets", "0 50", 3}, {"vid_qv_region", "2"}},
     R"(<REQUEST CMD="LOOKUP" TYPE="DVD" INPUT="TOC" OUTPUT="DVD_SET"><TOC DATASOURCE="DVD">
          <OFFSETS ORD="1" FPS="25">0 100 200</OFFSETS><OFFSETS ORD="3">0 50</OFFSETS></TOC><REGION ID="2"/></REQUEST>)",
     "LOOKUP", "DVD", "0 100 200", "10001", kDvdAnswer, "qvsdk_ctx_response_video_product",
     {{"qvsdk_ctx_video_product!", "1"}, {"qvsdk_val_rangecount", "1"}}},
    {"video_tui", "video_tui", {{"tui", "7007"}},
     R"(<REQUEST CMD="LOOKUP" TYPE="DVD" INPUT="TUI_ID" OUTPUT="DVD_SET"><TUI><ID>7007</ID></TUI></REQUEST>)",
     "LOOKUP", "DVD", "7007", "10001", kDvdAnswer, "qvsdk_ctx_response_video_product",
     {{"qvsdk_ctx_video_product!/qvsdk_val_tui", "7007"}}},
    {"video_text_product", "video_text_product", {{"vid_all", "moon"}, {"vid_filter_genre_include", "12"}},
     R"(<REQUEST CMD="SEARCH"><PRESET>DVD-MORE-1</PRESET><SEARCHTERM><FRAGMENT>moon</FRAGMENT><TARGETNAME>ALL</TARGETNAME></SEARCHTERM>
          <SEARCHFILTER MODE="INCLUDE"><FILTERNAME>DESCRIPTOR:1</FILTERNAME><VALUE>12</VALUE></SEARCHFILTER></REQUEST>)",
     "SEARCH", "", "DVD-MORE-1", "10001",
     "<SEARCH_MATCH><MATCH_LOCATOR RANK=\"1\"><XPATH>DVD_SET</XPATH></MATCH_LOCATOR></SEARCH_MATCH>"
     "<DVD_SET><TUI><ID>7100</ID></TUI></DVD_SET>",
     "qvsdk_ctx_response_video_product", {{"qvsdk_ctx_video_product!/qvsdk_val_tui", "7100"}}},
    {"video_text_work", "video_text_work", {{"vid_title", "Moon"}, {"vid_contributor_name", "Ida"}},
     R"(<REQUEST CMD="SEARCH"><PRESET>AV_WORK-1</PRESET>
          <SEARCHTERM><FRAGMENT>Moon</FRAGMENT><TARGETNAME>TITLE</TARGETNAME></SEARCHTERM>
          <SEARCHTERM><FRAGMENT>Ida</FRAGMENT><TARGETNAME>CONTRIBUTOR_NAME</TARGETNAME></SEARCHTERM></REQUEST>)",
     "SEARCH", "", "AV_WORK-1", "10001",
     "<MATCH><MATCH_LOCATOR RANK=\"1\"><TUI><ID>42</ID></TUI></MATCH_LOCATOR></MATCH>"
     "<MEDIA_OBJECT><TUI><ID>42</ID></TUI><AV_WORK><TITLE>Moon</TITLE></AV_WORK></MEDIA_OBJECT>",
     "qvsdk_ctx_response_video_work", {{"qvsdk_ctx_video_work!", "1"}}},
    {"video_text_series", "video_text_series", {{"vid_series_title", "Tides"}},
     R"(<REQUEST CMD="SEARCH"><PRESET>SERIES-1</PRESET><SEARCHTERM><FRAGMENT>Tides</FRAGMENT><TARGETNAME>TITLE</TARGETNAME></SEARCHTERM></REQUEST>)",
     "SEARCH", "", "SERIES-1", "10001",
     "<MATCH><MATCH_LOCATOR RANK=\"1\"><TUI><ID>31</ID></TUI></MATCH_LOCATOR></MATCH><SERIES><TUI><ID>31</ID></TUI></SERIES>",
     "qvsdk_ctx_response_video_series", {{"qvsdk_ctx_video_series!", "1"}}},
    {"video_text_contributor", "video_text_contributor", {{"vid_contributor_name", "Ida"}},
     R"(<REQUEST CMD="SEARCH"><PRESET>VIDEO_CONTRIBUTOR-1</PRESET><SEARCHTERM><FRAGMENT>Ida</FRAGMENT><TARGETNAME>NAME</TARGETNAME></SEARCHTERM></REQUEST>)",
     "SEARCH", "", "VIDEO_CONTRIBUTOR-1", "10001",
     "<MATCH><MATCH_LOCATOR RANK=\"1\"><TUI><ID>81</ID></TUI></MATCH_LOCATOR></MATCH>"
     "<CONTRIBUTOR><TUI><ID>81</ID></TUI><NAME><DISPLAY>Ida</DISPLAY></NAME></CONTRIBUTOR>",
     "qvsdk_ctx_response_contributor", {{"qvsdk_ctx_contributor!/qvsdk_val_name", "Ida"}}},
    {"video_text_suggest_work", "video_text_suggest_work", {{"vid_title", "Mo"}},
     R"(<REQUEST CMD="SEARCH"><PRESET>AV_WORK-SUGGEST-1</PRESET><SEARCHTERM><FRAGMENT>Mo</FRAGMENT><TARGETNAME>TITLE</TARGETNAME></SEARCHTERM></REQUEST>)",
     "SEARCH", "", "AV_WORK-SUGGEST-1", "10000",
     "<SEARCH_MATCH><MATCH_LOCATOR RANK=\"1\"><MATCH_CONTEXT ELEMENT=\"TITLE\"><TEXT>Moon</TEXT></MATCH_CONTEXT>"
     "</MATCH_LOCATOR></SEARCH_MATCH>",
     "qvsdk_ctx_response_suggestions", {{"qvsdk_val_suggestion_title", "Moon"}}},
    {"video_xid", "video_xid", {{"vid_xid_id", "tt01"}, {"vid_xid_source", "imdb"}},
     R"(<REQUEST CMD="LINK" TYPE="IDRELATION" INPUT="XID"><XID DATASOURCE="imdb"><IDSTR>tt01</IDSTR></XID>
          <OPTION><PARAMETER>ALLOW_MULTIPLE</PARAMETER><VALUE>Y</VALUE></OPTION></REQUEST>)",
     "LINK", "IDRELATION", "tt01", "10000",
     "<IDRELATION><OBJECT_TYPE>DVDCASE</OBJECT_TYPE><TUI><ID>7007</ID></TUI></IDRELATION>",
     "_sdkmgr_ctx_responseidrelation", {{"_sdkmgr_ctx_idrelation!product/qvsdk_val_tui", "7007"}}},
    {"season_tui", "season_tui", {{"tui", "21"}},
     R"(<REQUEST CMD="LOOKUP" TYPE="SEASON" INPUT="TUI_ID" OUTPUT="SEASON"><TUI><ID>21</ID></TUI></REQUEST>)",
     "LOOKUP", "SEASON", "<ID>21</ID>", "10001",
     "<MATCH><MATCH_LOCATOR RANK=\"1\"><TUI><ID>21</ID></TUI></MATCH_LOCATOR></MATCH><SEASON><TUI><ID>21</ID></TUI></SEASON>",
     "qvsdk_ctx_response_video_season", {{"qvsdk_ctx_video_season!", "1"}}},
    {"series_extra", "series_extra", {{"tui", "31"}},
     R"(<REQUEST CMD="EXTRA" TYPE="SERIES" INPUT="TUI_ID" OUTPUT="SERIES"><TUI><ID>31</ID></TUI></REQUEST>)",
     "EXTRA", "SERIES", "<ID>31</ID>", "10000", "<SERIES><TUI><ID>31</ID></TUI></SERIES>",
     "qvsdk_ctx_response_video_series", {{"qvsdk_ctx_video_series!", "1"}}},
    {"video_work_tui", "video_work_tui", {{"tui", "42"}},
     R"(<REQUEST CMD="LOOKUP" TYPE="MEDIA" INPUT="TUI_ID" OUTPUT="MEDIA_OBJECT"><TUI><ID>42</ID></TUI></REQUEST>)",
     "LOOKUP", "MEDIA", "<ID>42</ID>", "10001",
     "<MATCH><MATCH_LOCATOR RANK=\"1\"><TUI><ID>42</ID></TUI></MATCH_LOCATOR></MATCH>"
     "<MEDIA_OBJECT><TUI><ID>42</ID></TUI><AV_WORK><TITLE>Moon</TITLE></AV_WORK></MEDIA_OBJECT>",
     "qvsdk_ctx_response_video_work", {{"qvsdk_ctx_video_work!", "1"}}},
    // ---- Contributors and audio works
    {"contributor_tui", "contributor_tui", {{"tui", "81"}},
     R"(<REQUEST CMD="LOOKUP" TYPE="CONTRIBUTOR" INPUT="TUI_ID" OUTPUT="CONTRIBUTOR"><TUI><ID>81</ID></TUI></REQUEST>)",
     "LOOKUP", "CONTRIBUTOR", "<ID>81</ID>", "10001",
     "<MATCH><MATCH_LOCATOR RANK=\"1\"><TUI><ID>81</ID></TUI></MATCH_LOCATOR></MATCH>"
     "<CONTRIBUTOR><TUI><ID>81</ID></TUI><NAME><DISPLAY>Ida</DISPLAY></NAME></CONTRIBUTOR>",
     "qvsdk_ctx_response_contributor", {{"qvsdk_ctx_contributor!/qvsdk_val_name", "Ida"}}},
    // The credits normaliser files both works of one series under one credit.
    {"contributor_extra", "contributor_extra", {{"tui", "81"}},
     R"(<REQUEST CMD="EXTRA" TYPE="CONTRIBUTOR" INPUT="TUI_ID" OUTPUT="CONTRIBUTOR"><TUI><ID>81</ID></TUI></REQUEST>)",
     "EXTRA", "CONTRIBUTOR", "<ID>81</ID>", "10000",
     "<CONTRIBUTOR><TUI><ID>81</ID></TUI><NAME><DISPLAY>Ida</DISPLAY></NAME>"
     "<CREDIT><AV_WORK><TUI><ID>1</ID></TUI><SERIES><TUI><ID>31</ID></TUI></SERIES></AV_WORK></CREDIT>"
     "<CREDIT><AV_WORK><TUI><ID>2</ID></TUI><SERIES><TUI><ID>31</ID></TUI></SERIES></AV_WORK></CREDIT></CONTRIBUTOR>",
     "qvsdk_ctx_response_contributor",
     {{"qvsdk_ctx_contributor!/qvsdk_val_name", "Ida"},
      {"qvsdk_ctx_contributor!/qvsdk_ctx_credit!series", "1"},
      {"qvsdk_ctx_contributor!/qvsdk_ctx_credit!series/qvsdk_ctx_video_series!/qvsdk_ctx_video_work!nonseason", "2"}}},
    {"audio_work_tui", "audio_work_tui", {{"tui", "9200"}},
     R"(<REQUEST CMD="LOOKUP" TYPE="MEDIA" INPUT="TUI_ID" OUTPUT="MEDIA_OBJECT"><TUI><ID>9200</ID></TUI></REQUEST>)",
     "LOOKUP", "MEDIA", "9200", "10001",
     "<MEDIA_OBJECT TYPE=\"AUDIO_WORK\"><TUI><ID>9200</ID></TUI>"
     "<AUDIO_WORK><TITLE><DISPLAY>Suite</DISPLAY></TITLE></AUDIO_WORK></MEDIA_OBJECT>",
     "qvsdk_ctx_response_audio_work", {{"qvsdk_ctx_audio_work!/qvsdk_val_title_display", "Suite"}}},
    // ---- Submits
    {"opaque_submit", "opaque_submit", {{"opaque_data", "blob"}, {"type", "T1"}, {"encoding", "base64"}},
     R"(<REQUEST CMD="SUBMIT" TYPE="OPAQUE" INPUT="DATA"><DATA TYPE="T1" ENCODING="base64">blob</DATA></REQUEST>)",
     "SUBMIT", "OPAQUE", "blob", "10000", "", "_sdkmgr_ctx_responsesubmit", {}},
    // Data on an album submit writes nothing.
    {"album_submit", "album_submit", {{"tui", "5000"}},
     R"(<REQUEST CMD="SUBMIT" TYPE="ALBUM" INPUT="ALBUM"/>)",
     "SUBMIT", "ALBUM", "", "10000", "", "_sdkmgr_ctx_responsesubmit", {}},
};

// The row names become part of the test names. GoogleTest wants these unique and made of letters,
// digits and underscores, so the name column has to keep to that.
INSTANTIATE_TEST_SUITE_P(Lookups, EndToEndFamilies, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<family_case>& info) { return std::string(info.param.name); });

// An album read from one lookup goes back to the service in a submit of a
// second execute.
TEST_F(EndToEnd, AnAlbumSubmitCarriesTheAlbumOfAnEarlierLookup) {
    // Both answers are set up at the start: the album for the first execute, and an empty success
    // for the submit in the second.
    add_fixture("LOOKUP", "ALBUM", kToc, "10001", kAlbumAnswer);
    add_fixture("SUBMIT", "ALBUM", "", "10000", "");
    ASSERT_EQ(api_->add_request(public_lookup_, "qvsdk_lookup_type_album_toc", "q1", "mgr", 0), 0u);
    ASSERT_EQ(api_->set_data(public_lookup_, "q1", "qvsdk_lookup_data_toc", kToc, 1), 0u);
    ASSERT_EQ(api_->execute(public_lookup_), 0u);
    // The response and the album taken from it are both held until the end, so they are still
    // valid while the second execute writes the album into its request.
    sdkmgr_mdo* response = nullptr;
    ASSERT_EQ(api_->get_response(public_lookup_, "q1", &response), 0u);
    sdkmgr_mdo* album = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_mdo_child_get(response, "qvsdk_ctx_album!", 1, &album), 0u);

    // The submit is added to the same lookup under a new id. The ids keep the two requests apart
    // when the log and the responses are read.
    ASSERT_EQ(api_->add_request(public_lookup_, "qvsdk_lookup_type_album_submit", "s1", "mgr", 0), 0u);
    // The album object is handed over as it was read. "ALBUM" is also the name of the element it
    // becomes in the request below.
    ASSERT_EQ(api_->add_mdo(public_lookup_, "s1", "ALBUM", album, 0), 0u);
    // The first execute has already been logged; clearing here means the submit is looked for in
    // the traffic of the second one alone.
    service_->clear_log();
    ASSERT_EQ(api_->execute(public_lookup_), 0u);
    const std::string sent = last_requests();
    const std::string submit = logged_request(sent, "s1");
    // This is the canonical form, with its attributes in alphabetical order and its children
    // indented. Only the beginning is fixed, as the album element goes on with content that isn't
    // listed here.
    EXPECT_EQ(submit.rfind("<REQUEST CMD=\"SUBMIT\" INPUT=\"ALBUM\" TYPE=\"ALBUM\">\n  <ALBUM", 0), 0u) << submit;
    // The id came from the service's first answer and was never set by the test, so finding it
    // shows that the album's content was sent and not just an empty element.
    EXPECT_NE(submit.find("ID = 5000"), std::string::npos) << submit;

    sdkmgr_mdo* answer = nullptr;
    ASSERT_EQ(api_->get_response(public_lookup_, "s1", &answer), 0u);
    EXPECT_EQ(context_of(answer), "_sdkmgr_ctx_responsesubmit");
    // Three references were handed to this test, for the answer, the album and the first response.
    // Each is given back once.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(answer), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(album), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(response), 0u);
    EXPECT_TRUE(error_records().empty());
}

// ---- The service's faults as the caller sees them --------------------------------

constexpr char kTimedOut[] =
    "The client timed out waiting for a response from the Server - often this indicates there is something keeping "
    "the SDK from reaching Quorvane's servers - like proxy or firewall settings.";

// A row gives the disturbance and both views of the outcome: the public code that execute returns,
// and the more detailed code in the status record.
struct fault_case {
    const char* name;
    std::vector<qvsl_peer::fault> faults;  // for the next HTTP requests, in order
    qvsl_error_code execute;               // what execute answers
    bool recorded;                         // one error record, else none
    // When the whole code is known it is compared whole. Zero means success and can't be the code
    // of an error, so it is free to mark the rows that check the low half.
    qvsl_error_code record_code;           // the transaction's own code (0: only its low half is checked)
    uint32_t record_low;
    const char* message;
    // Counts repeated attempts as well, so it shows whether the client gave up at once or tried
    // again.
    size_t posts;  // HTTP requests the execute made
};

// Prints the row by its name in failure messages, as for the families.
void PrintTo(const fault_case& c, std::ostream* out) { *out << c.name; }

class EndToEndFaults : public EndToEnd, public ::testing::WithParamInterface<fault_case> {};

// Every row sends the same album lookup to a service that could answer it, so the queued fault
// alone decides how it ends.
TEST_P(EndToEndFaults, ReachTheCallerAsCodeAndErrorRecord) {
    const fault_case& c = GetParam();
    // Both options are set before this test creates its own lookup; the one from SetUp existed
    // before them. With retries at 0 a time-out costs one request. The key rows still make two or
    // three, so renewing a key isn't limited by this option.
    ASSERT_EQ(qvsdk_sdkmanager_client_option_set(client_, QVSDK_OPTION_NETWORK_TIMEOUT, "300"), 0u);
    ASSERT_EQ(qvsdk_sdkmanager_client_option_set(client_, QVSDK_OPTION_MAX_RETRIES, "0"), 0u);
    sdkmgr_lookup* lookup = nullptr;
    // The new lookup reports to the same callback and the same list as the one from SetUp, which
    // has no request and isn't executed here.
    ASSERT_EQ(api_->create(client_, user_, note, this, &lookup), 0u);
    add_fixture("LOOKUP", "ALBUM", kToc, "10001", kAlbumAnswer);
    ASSERT_EQ(api_->add_request(lookup, "qvsdk_lookup_type_album_toc", "q1", "mgr", 0), 0u);
    ASSERT_EQ(api_->set_data(lookup, "q1", "qvsdk_lookup_data_toc", kToc, 1), 0u);
    // The faults are queued in the row's order, one for each HTTP request to come. The row with
    // the refused key needs three of them, as each new attempt meets the next.
    for (const qvsl_peer::fault& f : c.faults) service_->add_fault(f);

    // The service's counter may already stand above zero, so the requests of this execute are
    // taken as a difference.
    const size_t before = service_->requests();
    const qvsl_error_code executed = api_->execute(lookup);
    EXPECT_EQ(executed, c.execute) << std::hex << executed;
    EXPECT_EQ(service_->requests() - before, c.posts);
    sdkmgr_mdo* response = nullptr;
    // A row that expects success has recovered from its fault, so the album must be readable as if
    // nothing had happened.
    if (c.execute == 0) {
        ASSERT_EQ(api_->get_response(lookup, "q1", &response), 0u);
        EXPECT_EQ(read_path(response, "qvsdk_ctx_album!/qvsdk_val_title_display"), "Blue Hours");
        EXPECT_EQ(qvsdk_sdkmanager_mdo_release(response), 0u);
    } else {
        // After a failed execute there is no answer to hand out: the call must fail and leave the
        // pointer null, so nothing needs releasing.
        EXPECT_NE(api_->get_response(lookup, "q1", &response), 0u);
        EXPECT_EQ(response, nullptr);
    }
    // The lookup is released before the records are examined, so whatever it reported up to its
    // end is included in the checks.
    EXPECT_EQ(api_->release(lookup), 0u);

    expect_sizes_of_their_forms();
    const std::vector<record> errors = error_records();
    // This is an ASSERT because the first error is read right after it. It also catches a failure
    // that was reported twice.
    ASSERT_EQ(errors.size(), c.recorded ? 1u : 0u);
    if (!c.recorded) return;
    const record& r = errors[0];
    EXPECT_EQ(r.size, sizeof(sdkmgr_status_error));
    EXPECT_EQ(r.api, "Request");
    // The time-out row gives no whole code, so its low part alone is compared with 0x84. The other
    // recorded rows name the exact code.
    if (c.record_code != 0) {
        EXPECT_EQ(r.code, c.record_code) << std::hex << r.code;
    } else {
        EXPECT_EQ(QVSL_CODE_PART(r.code), c.record_low) << std::hex << r.code;
    }
    // Ties the two views together: mapping the detailed code from the record has to give the
    // public code that execute returned.
    EXPECT_EQ(_sdkmgr_error_map(r.code), c.execute);
    // Compared exactly, also when empty. The row with the unknown client id sends a sentence in
    // its envelope and expects an empty message here, so the service's own text isn't passed on.
    EXPECT_EQ(r.message, c.message);
}

// Shortens the rows below. The retry flag is text, "true" or "false", as it is written into the
// envelope, and an empty header means that none is named.
qvsl_peer::fault envelope(const char* code, const char* retry, const char* header, const char* message) {
    return qvsl_peer::qemp_fault(code, retry, header, message);
}

// The delay of 1500 in the first row is well above the time-out of 300 that the test sets. The
// refused key costs three requests and then ends as a query error, while the rotated key costs two
// and ends well without an error record. The difference is that the second attempt is accepted
// there, and refused again in the other row.
const fault_case kFaults[] = {
    // A service that answers after the client stopped waiting.
    {"time_out", {qvsl_peer::delay_fault(1500, 1)}, QVSDK_ERR_COMMUNICATIONS, true, 0, 0x84, kTimedOut, 1},
    // The service's error envelope: the client id it does not know.
    {"error_envelope", {envelope("50005", "false", "", "The client id is not known.")}, QVSDK_ERR_INVALID_CLIENT_ID,
     true, QVSP_ERROR_INVALID_CLIENT_ID, 0, "", 1},
    // An envelope that asks for a fresh key three times running.
    {"key_refused_thrice",
     {envelope("50003", "true", "X-QV-Encryption", "again"), envelope("50003", "true", "X-QV-Encryption", "again"),
      envelope("50003", "true", "X-QV-Encryption", "again")},
     QVSDK_ERR_QUERY, true, QVSP_ERROR_WRONG_CLIENT_KEY, 0, "", 3},
    // An answer sealed for a key the client did not offer.
    {"wrong_accept_key", {qvsl_peer::make_fault(qvsl_peer::fault::wrong_accept_key)}, QVSDK_ERR_QUERY, true,
     QVSP_ERROR_WRONG_ACCEPT_KEY, 0, "", 1},
    // A service whose key changed refuses the old one; the client takes the
    // new one and the lookup goes through on a second pass.
    {"rotated_key", {qvsl_peer::make_fault(qvsl_peer::fault::rotate_key)}, 0, false, 0, 0, "", 2},
};

// Names each test after its row, under the same naming rules as the family tests.
INSTANTIATE_TEST_SUITE_P(Service, EndToEndFaults, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

}  // namespace
