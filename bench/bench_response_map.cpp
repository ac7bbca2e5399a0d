// Reading an album lookup's answer from the response text to its last value:
// ours parses the response, wraps it as the album response and reads every
// value through the result-object exports; libmusicbrainz5 parses an
// equivalent web-service document into its typed classes and reads the same
// fields. 50 and 5,000 tracks, so the cost per track shows whether it stays
// flat.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <musicbrainz5/Medium.h>
#include <musicbrainz5/MediumList.h>
#include <musicbrainz5/Metadata.h>
#include <musicbrainz5/Artist.h>
#include <musicbrainz5/ArtistCredit.h>
#include <musicbrainz5/NameCredit.h>
#include <musicbrainz5/NameCreditList.h>
#include <musicbrainz5/Recording.h>
#include <musicbrainz5/Release.h>
#include <musicbrainz5/Track.h>
#include <musicbrainz5/TrackList.h>
#include <musicbrainz5/xmlParser.h>

#include "bench_ratio.h"
#include "qvsdk/qvsdk_sdkmanager.h"
#include "qvsl_lists.h"
#include "sdkmgr_impl_qvsp_map.h"
#include "sdkmgr_intf_mdo.h"

namespace {

using qvsdk_bench::failed;
using qvsdk_bench::require;

// Track i gets ORD i, ID 100000 + i, tag "t" + i and title "Track " + i, so track 3 reads 3,
// 100003, t3 and "Track 3". The locator and the album carry the same ID, 5000. Titles, artist and
// track IDs must stay equal to those in musicbrainz_response, or the two sides no longer read the
// same fields.
std::string our_response(int tracks) {
    std::string xml =
        "<RESPONSE CODE=\"10001\"><ALBUM_MATCH><ALBUM_LOCATOR RANK=\"1\"><TUI><ID>5000</ID></TUI></ALBUM_LOCATOR>"
        "</ALBUM_MATCH><ALBUM><TUI><ID>5000</ID><TAG>0f1e</TAG></TUI><TITLE><DISPLAY>Blue Hours</DISPLAY></TITLE>"
        "<CREDIT><NAME><DISPLAY>June Avenue</DISPLAY></NAME></CREDIT>";
    for (int i = 1; i <= tracks; ++i) {
        const std::string n = std::to_string(i);
        xml += "<TRACK><ORD>" + n + "</ORD><TUI><ID>" + std::to_string(100000 + i) + "</ID><TAG>t" + n +
               "</TAG></TUI><TITLE><DISPLAY>Track " + n + "</DISPLAY></TITLE></TRACK>";
    }
    return xml + "</ALBUM></RESPONSE>";
}

// Carries the same album title, artist, track numbers, track IDs and track titles as our_response;
// the tags there have no counterpart here. One release, one name credit and one medium are always
// written, and MusicBrainz relies on that when it follows the getters without checking them.
std::string musicbrainz_response(int tracks) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><metadata xmlns=\"http://musicbrainz.org/ns/mmd-2.0#\">"
        "<release id=\"5000\"><title>Blue Hours</title><artist-credit><name-credit><artist id=\"a1\">"
        "<name>June Avenue</name></artist></name-credit></artist-credit><medium-list count=\"1\"><medium>"
        "<position>1</position><track-list count=\"" +
        std::to_string(tracks) + "\">";
    for (int i = 1; i <= tracks; ++i) {
        const std::string n = std::to_string(i);
        xml += "<track><position>" + n + "</position><recording id=\"" + std::to_string(100000 + i) +
               "\"><title>Track " + n + "</title></recording></track>";
    }
    return xml + "</track-list></medium></medium-list></release></metadata>";
}

// The text is built before the loop, so the time covers parsing, wrapping, reading and releasing,
// but not making the input.
void Ours(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0));
    const std::string xml = our_response(tracks);
    size_t read = 0;
    for (auto _ : state) {
        hdo_node* root = nullptr;
        if (failed(state, qvsl_hdo_from_xml(xml.c_str(), &root, nullptr), "qvsl_hdo_from_xml")) break;
        qvsp_map_result_record* record = nullptr;
        sdkmgr_mdo* response = nullptr;
        // The order inside the condition matters: the second call takes the record that the first
        // one fills in, and the short circuit keeps it from running when wrapping failed.
        if (failed(state, qvsp_map_wrap_child(&record, "qvsdk_ctx_response_album", root, nullptr, nullptr), "wrap") ||
            failed(state, _sdkmgr_mdo_create(record, &qvsp_map_provider_table, 0, &response), "create"))
            break;
        if (failed(state, qvsl_hdo_release(root), "release root")) break;  // the record holds it
        sdkmgr_mdo* album = nullptr;
        // Ordinals count from 1 here, so 1 asks for the first album, and the track loop below runs
        // from 1 up to and including count.
        if (failed(state, qvsdk_sdkmanager_mdo_child_get(response, "qvsdk_ctx_album!", 1, &album), "album")) break;
        const char* text = nullptr;
        if (failed(state, qvsdk_sdkmanager_mdo_value_get(album, "qvsdk_val_title_display", 1, &text), "title") ||
            failed(state, qvsdk_sdkmanager_mdo_value_get(album, "qvsdk_val_artist", 1, &text), "artist"))
            break;
        // Both calls above write to the same pointer, so the length added is the artist's; the
        // title is still fetched and its cost still measured. It is read while the album is still
        // held.
        read += std::char_traits<char>::length(text);
        uint32_t count = 0;
        if (failed(state, qvsdk_sdkmanager_mdo_child_count(album, "qvsdk_ctx_track!", &count), "tracks")) break;
        for (uint32_t i = 1; i <= count; ++i) {
            sdkmgr_mdo* track = nullptr;
            if (failed(state, qvsdk_sdkmanager_mdo_child_get(album, "qvsdk_ctx_track!", i, &track), "track")) break;
            // A value that cannot be read adds nothing to the sum and does not stop the run,
            // unlike the calls checked through failed.
            for (const char* key : {"qvsdk_val_tracknumber", "qvsdk_val_tui", "qvsdk_val_title_display"}) {
                if (qvsdk_sdkmanager_mdo_value_get(track, key, 1, &text) == 0) read += std::char_traits<char>::length(text);
            }
            // Releasing inside the loop keeps one track object held at a time, whatever the
            // album's size, and makes the release part of the cost per track.
            if (failed(state, qvsdk_sdkmanager_mdo_release(track), "release track")) break;
        }
        if (failed(state, qvsdk_sdkmanager_mdo_release(album), "release album") ||
            failed(state, qvsdk_sdkmanager_mdo_release(response), "release response"))
            break;
    }
    // The sum has no meaning of its own; handing it over here keeps the compiler from dropping the
    // reads that feed it.
    benchmark::DoNotOptimize(read);
    // Items are tracks, not albums: 10 iterations over 5000 tracks count as 50000. The rates for
    // 50 and 5000 tracks can therefore be compared directly, and a cost that grows with the album
    // shows as a lower rate.
    state.SetItemsProcessed(state.iterations() * tracks);
}

// Follows the same plan as Ours: text made outside the loop, then parsing, building the objects,
// reading and freeing inside it.
void MusicBrainz(benchmark::State& state) {
    const int tracks = static_cast<int>(state.range(0));
    const std::string xml = musicbrainz_response(tracks);
    size_t read = 0;
    for (auto _ : state) {
        XMLResults results;
        // The pointer frees the tree at the end of each pass, so that is timed too. metadata is
        // declared after root and is thus destroyed first, while the tree still exists.
        std::unique_ptr<XMLNode> root(XMLRootNode::parseString(xml, &results));
        if (!root) {
            state.SkipWithError("parseString");
            break;
        }
        MusicBrainz5::CMetadata metadata(*root);
        const MusicBrainz5::CRelease* release = metadata.Release();
        read += release->Title().size();
        // Items count from 0 in this library, where the exports used in Ours count from 1.
        read += release->ArtistCredit()->NameCreditList()->Item(0)->Artist()->Name().size();
        const MusicBrainz5::CTrackList* list = release->MediumList()->Item(0)->TrackList();
        for (int i = 0; i < list->NumItems(); ++i) {
            const MusicBrainz5::CTrack* track = list->Item(i);
            // The position arrives as a number, so its value is added rather than a text length.
            // The sums of the two sides differ for that reason, and nothing compares them.
            read += static_cast<size_t>(track->Position());
            read += track->Recording()->ID().size() + track->Recording()->Title().size();
        }
    }
    benchmark::DoNotOptimize(read);
    state.SetItemsProcessed(state.iterations() * tracks);
}

}  // namespace

// Everything the benchmarks use is set up before they are registered and run, and taken down in
// the reverse order afterwards. A failing require ends the process with code 1 at once.
int main(int argc, char** argv) {
    require(qvsdk_sdkmanager_initialize(nullptr), "qvsdk_sdkmanager_initialize");
    require(qvsl_lists_initialize(), "qvsl_lists_initialize");
    qvsp_map_build_once();
    auto pair = qvsdk_bench::register_pair("Album/read_all", "response_map", Ours, "libmusicbrainz5", MusicBrainz);
    // Both sides need the same arguments: the reporter matches "Album/read_all/response_map/50"
    // with "Album/read_all/libmusicbrainz5/50" by their common suffix, and a run without its
    // counterpart gets no ratio.
    for (auto* b : {pair.ours, pair.peer}) b->Arg(50)->Arg(5000)->Unit(benchmark::kMicrosecond);
    // The status is kept rather than returned directly, so the shutdown calls below also run when
    // the command line was rejected.
    const int status = qvsdk_bench::run(argc, argv);
    _sdkmgr_lookup_qvsp_map_shutdown();
    require(qvsl_lists_shutdown(), "qvsl_lists_shutdown");
    require(qvsdk_sdkmanager_shutdown(), "qvsdk_sdkmanager_shutdown");
    return status;
}
