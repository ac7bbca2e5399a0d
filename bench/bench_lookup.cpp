// A lookup from request to result object, end to end on loopback: an album
// by TOC against the local service (warm: the service's key is known, so one
// pass), the answer read through the result-object exports; against
// libmusicbrainz5 looking up a disc id on a local nginx that serves the
// equivalent document, read through its typed classes. Three views: the
// time of one lookup, the client's own CPU time per lookup (the calling
// thread's, without the service's), and lookups from 1 thread up to the
// core count at once, each thread with its own lookup over one client and
// one user (the throughput's share of linear is printed at the end).
#include <benchmark/benchmark.h>

#include <musicbrainz5/Artist.h>
#include <musicbrainz5/ArtistCredit.h>
#include <musicbrainz5/Disc.h>
#include <musicbrainz5/Medium.h>
#include <musicbrainz5/MediumList.h>
#include <musicbrainz5/Metadata.h>
#include <musicbrainz5/NameCredit.h>
#include <musicbrainz5/NameCreditList.h>
#include <musicbrainz5/Query.h>
#include <musicbrainz5/Recording.h>
#include <musicbrainz5/Release.h>
#include <musicbrainz5/ReleaseList.h>
#include <musicbrainz5/Track.h>
#include <musicbrainz5/TrackList.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "bench_ratio.h"
#include "http_peers.h"
#include "local_service.h"
#include "qvsdk/qvsdk_sdkmanager.h"

namespace {

using qvsdk_bench::failed;
using qvsdk_bench::require;

// Both documents are built with this count and both lookups check what they read against it. kToc
// goes with it: 12 track offsets and a closing 170400, so a new count needs a new TOC.
constexpr int kTracks = 12;
constexpr const char* kToc = "150 14112 25007 41402 54705 69327 87335 98800 112004 127300 140210 155012 170400";
// The same string names the file on nginx, fills the document's disc id and is the id asked for;
// the three have to agree.
constexpr const char* kDiscId = "Ue8z3q1kSp0pQ7Xv9NmLcRwYtA4-";

// Builds the service's answer: a match part, then the full album, both with ID 5000. For i = 3 the
// loop adds ORD 3, ID 100003, TAG t3 and the title "Track 3".
std::string our_album() {
    std::string xml =
        "<ALBUM_MATCH><ALBUM_LOCATOR RANK=\"1\"><TUI><ID>5000</ID></TUI></ALBUM_LOCATOR></ALBUM_MATCH>"
        "<ALBUM><TUI><ID>5000</ID><TAG>0f1e</TAG></TUI><TITLE><DISPLAY>Blue Hours</DISPLAY></TITLE>"
        "<CREDIT><NAME><DISPLAY>June Avenue</DISPLAY></NAME></CREDIT>";
    for (int i = 1; i <= kTracks; ++i) {
        const std::string n = std::to_string(i);
        xml += "<TRACK><ORD>" + n + "</ORD><TUI><ID>" + std::to_string(100000 + i) + "</ID><TAG>t" + n +
               "</TAG></TUI><TITLE><DISPLAY>Track " + n + "</DISPLAY></TITLE></TRACK>";
    }
    return xml + "</ALBUM>";
}

// Carries the same album title, artist, track titles and numeric ids as our_album, so that both
// clients parse and read comparable content. Change the two together, or the pair no longer
// measures like against like.
std::string musicbrainz_disc() {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><metadata xmlns=\"http://musicbrainz.org/ns/mmd-2.0#\">"
        "<disc id=\"" + std::string(kDiscId) + "\"><sectors>170400</sectors><release-list count=\"1\">"
        "<release id=\"5000\"><title>Blue Hours</title><artist-credit><name-credit><artist id=\"a1\">"
        "<name>June Avenue</name></artist></name-credit></artist-credit><medium-list count=\"1\"><medium>"
        "<position>1</position><track-list count=\"" + std::to_string(kTracks) + "\">";
    for (int i = 1; i <= kTracks; ++i) {
        const std::string n = std::to_string(i);
        xml += "<track><position>" + n + "</position><recording id=\"" + std::to_string(100000 + i) +
               "\"><title>Track " + n + "</title></recording></track>";
    }
    return xml + "</track-list></medium></medium-list></release></release-list></disc></metadata>";
}

// Owns the two peers, which end with it; the client, the user and the interface table are plain
// pointers that main has to give back itself. It is filled before the runs start, and the
// benchmark threads then only read its members, without a lock.
struct world {
    std::unique_ptr<qvsl_peer::local_service> service;
    std::unique_ptr<qvsl_test::nginx_peer> nginx;
    sdkmgr_client* client = nullptr;
    sdkmgr_user* user = nullptr;
    const sdkmgr_lookup_interface* lookups = nullptr;
};
world* g_world = nullptr;

// A reading means something only as a difference between two calls on the same thread. 2 s and
// 500,000,000 ns give 2.5.
double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One lookup and every value an application reads from the answer; false
// after a failure (the state carries the error).
bool our_lookup(benchmark::State& state, size_t& read) {
    const sdkmgr_lookup_interface* l = g_world->lookups;
    sdkmgr_lookup* lookup = nullptr;
    if (failed(state, l->create(g_world->client, g_world->user, nullptr, nullptr, &lookup), "create")) return false;
    sdkmgr_mdo* response = nullptr;
    // The chain stops at the first failure, so later calls never work on a half-built request and
    // response stays null unless get_response was reached. "r" ties the three calls to one
    // request.
    bool ok = !failed(state, l->add_request(lookup, "qvsdk_lookup_type_album_toc", "r", "bench", 0), "add_request") &&
              !failed(state, l->set_data(lookup, "r", "qvsdk_lookup_data_toc", kToc, 1), "set_data") &&
              !failed(state, l->execute(lookup), "execute") &&
              !failed(state, l->get_response(lookup, "r", &response), "get_response");
    // Starts as null so that the cleanup below can tell whether there is an album to release.
    sdkmgr_mdo* album = nullptr;
    ok = ok && !failed(state, qvsdk_sdkmanager_mdo_child_get(response, "qvsdk_ctx_album!", 1, &album), "album");
    const char* text = nullptr;
    ok = ok && !failed(state, qvsdk_sdkmanager_mdo_value_get(album, "qvsdk_val_title_display", 1, &text), "title");
    // The lengths are summed only to make use of each string; the callers hand the sum to
    // DoNotOptimize so that the reads cannot be dropped.
    if (ok) read += std::char_traits<char>::length(text);
    ok = ok && !failed(state, qvsdk_sdkmanager_mdo_value_get(album, "qvsdk_val_artist", 1, &text), "artist");
    if (ok) read += std::char_traits<char>::length(text);
    uint32_t count = 0;
    ok = ok && !failed(state, qvsdk_sdkmanager_mdo_child_count(album, "qvsdk_ctx_track!", &count), "tracks");
    // Ordinals start at 1, so the last track is count itself. After an earlier failure count may
    // still be 0 and ok is false: the loop is skipped.
    for (uint32_t i = 1; ok && i <= count; ++i) {
        sdkmgr_mdo* track = nullptr;
        if (failed(state, qvsdk_sdkmanager_mdo_child_get(album, "qvsdk_ctx_track!", i, &track), "track")) {
            ok = false;
            break;
        }
        for (const char* key : {"qvsdk_val_tracknumber", "qvsdk_val_tui", "qvsdk_val_title_display"}) {
            // A value that cannot be read is passed over here and does not fail the lookup; it
            // just adds nothing to the sum.
            if (qvsdk_sdkmanager_mdo_value_get(track, key, 1, &text) == 0) read += std::char_traits<char>::length(text);
        }
        // Each track is released within its own pass, so one track object at most is held at a
        // time.
        ok = !failed(state, qvsdk_sdkmanager_mdo_release(track), "release track");
    }
    // From here on the releases run after a failure too, from the inside out: album, response,
    // lookup. A failed release also turns the result to false.
    if (album != nullptr && failed(state, qvsdk_sdkmanager_mdo_release(album), "release album")) ok = false;
    if (response != nullptr && failed(state, qvsdk_sdkmanager_mdo_release(response), "release response")) ok = false;
    if (failed(state, l->release(lookup), "release")) ok = false;
    return ok && count == kTracks;
}

bool musicbrainz_lookup(benchmark::State& state, MusicBrainz5::CQuery& query, size_t& read) {
    try {
        // The pointers taken below lead into this object's tree, so it has to live until the last
        // read.
        MusicBrainz5::CMetadata metadata = query.Query("discid", kDiscId);
        // Items count from 0 here, unlike the ordinals from 1 in our_lookup.
        const MusicBrainz5::CRelease* release = metadata.Disc()->ReleaseList()->Item(0);
        read += release->Title().size();
        read += release->ArtistCredit()->NameCreditList()->Item(0)->Artist()->Name().size();
        const MusicBrainz5::CTrackList* list = release->MediumList()->Item(0)->TrackList();
        for (int i = 0; i < list->NumItems(); ++i) {
            const MusicBrainz5::CTrack* track = list->Item(i);
            // The position is already a number, so its value is added and not a length: 1 to 12
            // add 78. The sums of the two clients therefore differ, which does no harm, as nothing
            // compares them.
            read += static_cast<size_t>(track->Position());
            read += track->Recording()->ID().size() + track->Recording()->Title().size();
        }
        return list->NumItems() == kTracks;
    } catch (const std::exception& e) {
        // Turns an exception from the library into a failed run; the false that follows makes the
        // caller leave its timed loop.
        state.SkipWithError(e.what());
        return false;
    }
}

void Warm(benchmark::State& state) {
    size_t read = 0;
    for (auto _ : state) {
        if (!our_lookup(state, read)) break;
    }
    benchmark::DoNotOptimize(read);
}

// Serves both the single lookup and the concurrent pair. With several threads each one runs this
// function with its own sum and its own lookups.
void Ours(benchmark::State& state) {
    size_t read = 0;
    for (auto _ : state) {
        if (!our_lookup(state, read)) break;
    }
    benchmark::DoNotOptimize(read);
    // Yields the items_per_second counter that scaling_reporter reads. The library adds up the
    // threads: 4 threads with 100 iterations each make 400 items.
    state.SetItemsProcessed(state.iterations());
}

void MusicBrainz(benchmark::State& state) {
    // Built once per thread and ahead of the loop, so its construction is not in the measured
    // time.
    MusicBrainz5::CQuery query("qvsdk-bench/1.0", "127.0.0.1", g_world->nginx->port());
    size_t read = 0;
    for (auto _ : state) {
        if (!musicbrainz_lookup(state, query, read)) break;
    }
    benchmark::DoNotOptimize(read);
    state.SetItemsProcessed(state.iterations());
}

// The calling thread's CPU time only: what the client itself spends.
void OursClientCpu(benchmark::State& state) {
    size_t read = 0;
    for (auto _ : state) {
        const double start = thread_seconds();
        if (!our_lookup(state, read)) break;
        // Becomes the iteration's time because main registers this pair with UseManualTime. Time
        // spent blocked on the answer uses no CPU and so does not count.
        state.SetIterationTime(thread_seconds() - start);
    }
    benchmark::DoNotOptimize(read);
}

void MusicBrainzClientCpu(benchmark::State& state) {
    MusicBrainz5::CQuery query("qvsdk-bench/1.0", "127.0.0.1", g_world->nginx->port());
    size_t read = 0;
    for (auto _ : state) {
        const double start = thread_seconds();
        if (!musicbrainz_lookup(state, query, read)) break;
        state.SetIterationTime(thread_seconds() - start);
    }
    benchmark::DoNotOptimize(read);
}

// Prints, after the ratios, each thread count's throughput as a share of
// one thread's times the count.
class scaling_reporter : public qvsdk_bench::ratio_reporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ratio_reporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Failed runs have no usable rate, and aggregates such as a mean over repetitions
            // would overwrite the rate of a real run.
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.str();
            // Compares the start only, since the library appends parts such as the thread count to
            // the name. The text has to follow the pair's name and label in main; without a match
            // no table is printed.
            if (name.rfind("Lookup/concurrent/ours", 0) != 0) continue;
            const auto rate = run.counters.find("items_per_second");
            // With repetitions the last run of a thread count wins.
            if (rate != run.counters.end()) rates_[static_cast<int>(run.threads)] = rate->second;
        }
    }
    void Finalize() override {
        ratio_reporter::Finalize();
        // The one-thread rate is the divisor for every row, so without it, for instance when that
        // run failed, the table is left out.
        const auto one = rates_.find(1);
        if (one == rates_.end() || one->second <= 0) return;
        GetOutputStream() << "\nconcurrent lookups, throughput as a share of linear (goal: 0.8 or more)\n";
        for (const auto& [threads, rate] : rates_) {
            char line[128];
            // With 5,000 lookups/s on one thread and 17,000 on four, the share is 17,000 / (5,000
            // * 4) = 0.85. The map is sorted, so the rows go up by thread count and the first
            // shows 1.00.
            std::snprintf(line, sizeof line, "%3d threads %12.0f lookups/s %6.2f of linear\n", threads, rate,
                          rate / (one->second * threads));
            GetOutputStream() << line;
        }
    }

private:
    // Thread count to lookups per second, collected over all ReportRuns calls and read once in
    // Finalize.
    std::map<int, double> rates_;
};

}  // namespace

int main(int argc, char** argv) {
    world w;
    g_world = &w;
    // The peers start first because the client needs the service's address. An exception from
    // either ends the program with a message before the SDK is touched.
    try {
        w.service = std::make_unique<qvsl_peer::local_service>();
        w.nginx = std::make_unique<qvsl_test::nginx_peer>();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "a peer could not start: %s\n", e.what());
        return 1;
    }
    qvsl_peer::fixture album;
    album.cmd = "LOOKUP";
    album.type = "ALBUM";
    album.code = "10001";
    album.inner_xml = our_album();
    w.service->add_fixture(album);
    qvsl_peer::fixture user;
    // Answers the registration further down, so it has to be in place before user_register_new.
    user.cmd = "REGISTER";
    user.inner_xml = "<USER><IDENT>5517208-4C1FA3E9D0B2</IDENT><IDENT_TAG>0EB64012922586C6</IDENT_TAG></USER>";
    w.service->add_fixture(user);
    // The path is the one CQuery builds from "discid" and the id.
    w.nginx->add_file(std::string("ws/2/discid/") + kDiscId, musicbrainz_disc());

    const sdkmgr_handle_block* handle = nullptr;
    require(qvsdk_sdkmanager_initialize(&handle), "qvsdk_sdkmanager_initialize");
    require(qvsdk_sdkmanager_client_create("5517208", "0EB64012922586C6", "bench 1.0", &w.client), "client_create");
    // Set before the user is registered, so that the registration already goes to the local
    // service.
    require(qvsdk_sdkmanager_client_option_set(w.client, QVSDK_OPTION_SERVICE_URL, w.service->protocol_url().c_str()),
            "client_option_set");
    require(qvsdk_sdkmanager_user_register_new(w.client, 0, &w.user), "user_register_new");
    void* table = nullptr;
    require(handle->get_interface(QVSDK_INTERFACE_LOOKUP, &table), "get_interface");
    // The table comes back untyped: the cast has to match the interface constant asked for.
    w.lookups = static_cast<const sdkmgr_lookup_interface*>(table);
    // Warm: the first transaction of the process learns the service's key,
    // so the runs below make one pass each.
    benchmark::RegisterBenchmark("Lookup/warm_up", Warm)->Iterations(1);

    auto one = qvsdk_bench::register_pair("Lookup/one", "ours", Ours, "libmusicbrainz5", MusicBrainz);
    for (auto* b : {one.ours, one.peer}) b->Unit(benchmark::kMicrosecond);
    auto cpu = qvsdk_bench::register_pair("Lookup/client_cpu", "ours", OursClientCpu, "libmusicbrainz5",
                                          MusicBrainzClientCpu);
    for (auto* b : {cpu.ours, cpu.peer}) b->UseManualTime()->Unit(benchmark::kMicrosecond);
    auto many = qvsdk_bench::register_pair("Lookup/concurrent", "ours", Ours, "libmusicbrainz5", MusicBrainz);
    // hardware_concurrency may return 0 when the count is unknown; one thread is used then.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    for (auto* b : {many.ours, many.peer}) {
        // Doubles while below the core count, which is then added itself: 12 cores give 1, 2, 4, 8
        // and 12, and 8 cores give 1, 2, 4 and 8, with no count twice.
        for (int t = 1; t < cores; t *= 2) b->Threads(t);
        b->Threads(cores)->UseRealTime()->Unit(benchmark::kMicrosecond);
    }

    // Takes the library's own flags out of argv, so whatever is left for the next check is
    // unknown.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    scaling_reporter reporter;
    // The reporter passed here takes the place of the default console one, so the ratios and the
    // scaling table both come from it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // Goes back in reverse order of creation: interface, user, client, then the SDK. The service
    // stops last, so the SDK does not outlive the peer it talks to.
    require(w.lookups->free(const_cast<sdkmgr_lookup_interface*>(w.lookups)), "lookup interface free");
    require(qvsdk_sdkmanager_user_release(w.user), "user_release");
    require(qvsdk_sdkmanager_client_release(w.client), "client_release");
    require(qvsdk_sdkmanager_shutdown(), "qvsdk_sdkmanager_shutdown");
    w.service->stop();
    return 0;
}
