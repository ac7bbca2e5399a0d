// Result objects against the layers below them, on the same trees:
// - value reads three ways: the export, the interface slot, and the bare
//   path query on the same node (the layer's own cost);
// - render of a 10-album x 15-track object against the data tree's own XML
//   writer on the same tree and against pugixml building and saving the
//   same document;
// - serialize and deserialize against the pipeline run by hand (render,
//   data-encode, Base64; and back);
// - value reads from 1, 4 and as many threads as the machine has cores, each
//   thread on its own object, the export against the bare path query.
#include <pugixml.hpp>

#include <string>
#include <thread>
#include <vector>

#include "bench_ratio.h"
#include "qvsl_base64.h"
#include "qvsl_dataencode.h"
#include "qvsl_hdo.h"
#include "qvsl_hdo_qpath.h"
#include "qvsl_string.h"
#include "qvsdk/qvsdk_sdkmanager.h"
#include "sdkmgr_impl_mdo_map.h"
#include "sdkmgr_intf_mdo.h"
#include "sdkmgr_mdo_render.h"
#include "sdkmgr_serial.h"
#include "sdkmgr_settings.h"

namespace {

using qvsdk_bench::failed;
using qvsdk_bench::require;

// ---- A path-mapped object over an extdata tree -------------------------------

struct mapped {
    // The caller keeps its own reference to the tree next to the object, so the bare path query
    // can read the very node that the object reads through. free_mapped gives both back.
    hdo_node* tree = nullptr;
    sdkmgr_mdo* mdo = nullptr;
};

// Builds the chain the read benchmarks go through: XML text to tree, tree to map record, record to
// object. The id ends up as the text of TUI/ID, so objects made with different ids hold different
// values. Any failure ends in require, so callers get a complete pair without checking.
mapped make_mapped(const std::string& id) {
    mapped m;
    require(_sdkmgr_mdo_map_use(), "_sdkmgr_mdo_map_use");
    const std::string xml = "<qvsdk_ctx_extdata><TUI TYPE=\"ALBUM\"><ID>" + id +
                            "</ID><TAG>0123456789ABCDEF</TAG></TUI><LOOKUP TYPE=\"toc\"><MATCH>single</MATCH>"
                            "<TOC>150 20000 40000</TOC></LOOKUP></qvsdk_ctx_extdata>";
    require(qvsl_hdo_from_xml(xml.c_str(), &m.tree, nullptr), "qvsl_hdo_from_xml");
    sdkmgr_mdo_map_record* record = nullptr;
    require(_sdkmgr_mdo_map_create(&record, "qvsdk_ctx_extdata", m.tree), "_sdkmgr_mdo_map_create");
    require(_sdkmgr_mdo_create(record, _sdkmgr_mdo_map_provider(), 0, &m.mdo), "_sdkmgr_mdo_create");
    return m;
}

// Releases the object before the tree it reads from, then drops the reference that make_mapped got
// from the XML parse.
void free_mapped(mapped& m) {
    require(qvsdk_sdkmanager_mdo_release(m.mdo), "qvsdk_sdkmanager_mdo_release");
    require(qvsl_hdo_release(m.tree), "qvsl_hdo_release");
}

void ReadExport(benchmark::State& state) {
    // Under several threads each one runs this function itself and so builds its own object:
    // thread 0 uses id 1000, thread 3 uses 1003. The setup stands before the state loop and is not
    // timed.
    mapped m = make_mapped(std::to_string(1000 + state.thread_index()));
    for (auto _ : state) {
        const char* text = nullptr;
        // The value is asked for by key and by an ordinal that counts from 1. A failure leaves the
        // loop with break, not return, so free_mapped still runs.
        if (failed(state, qvsdk_sdkmanager_mdo_value_get(m.mdo, "qvsdk_val_tui", 1, &text), "value_get")) break;
        benchmark::DoNotOptimize(text);
    }
    free_mapped(m);
}

void ReadSlot(benchmark::State& state) {
    mapped m = make_mapped("1000");
    void* table = nullptr;
    // The getter hands the function table back as a void pointer, hence the cast. The table is
    // fetched once before the loop, so the timed part holds only the indirect call through the
    // slot. It is given back through its own free slot once the last read is done.
    require(_sdkmgr_mdo_interface_get(&table), "_sdkmgr_mdo_interface_get");
    auto* mdo = static_cast<sdkmgr_mdo_interface*>(table);
    for (auto _ : state) {
        const char* text = nullptr;
        if (failed(state, mdo->value_get(m.mdo, "qvsdk_val_tui", 1, &text), "value_get slot")) break;
        benchmark::DoNotOptimize(text);
    }
    require(mdo->free(mdo), "free");
    free_mapped(m);
}

void ReadBarePath(benchmark::State& state) {
    // Sets up the same object as ReadExport although only its tree is read, so both sides of the
    // pair start from the same state.
    mapped m = make_mapped(std::to_string(1000 + state.thread_index()));
    for (auto _ : state) {
        const char* text = nullptr;
        // The path index counts from 0 where the object's ordinal counts from 1, so index 0 here
        // and ordinal 1 in ReadExport both ask for the first match.
        if (failed(state, qvsl_hdo_qpath_get_text(m.tree, "TUI/$ID", nullptr, 0, &text), "qpath_get_text")) break;
        benchmark::DoNotOptimize(text);
    }
    free_mapped(m);
}

// ---- A provider over a plain data tree: values and children by name --------

qvsl_error_code tree_context(void* data, const char** out) {
    const char* context = nullptr;
    const qvsl_error_code code = qvsl_hdo_attribute_get(static_cast<hdo_node*>(data), "CTX", &context);
    // The output is written only on success, so on failure the caller's pointer keeps its old
    // value.
    if (code == 0) *out = context;
    return code;
}
qvsl_error_code tree_value(void* data, const char* key, uint32_t ordinal, const char** out) {
    hdo_value* value = nullptr;
    // Ordinals count from 1 and tree indexes from 0, so ordinal 2 reads index 1. The ordinal must
    // be at least 1, since 0 would wrap around in unsigned arithmetic.
    qvsl_error_code code = qvsl_hdo_value_get(static_cast<hdo_node*>(data), key, ordinal - 1, &value);
    if (code == 0) code = qvsl_hdo_value_get_text(value, out);
    (void)qvsl_hdo_value_release(value);  // the node keeps it
    return code;
}
// Declared ahead of its body because the two need each other: the table holds this function's
// address, and the function hands out the table's address.
qvsl_error_code tree_child(void* data, const char* key, uint32_t ordinal, uint8_t, void** out,
                           const qvsdk_mdo_provider** table);
// Gives back one node reference when an object is done with its data. That reference comes from
// tree_object for the root and from qvsl_hdo_child_get for a child, so each object must be handed
// a reference of its own.
qvsl_error_code tree_release(void* data) { return qvsl_hdo_release(static_cast<hdo_node*>(data)); }
// The slots are filled by position, so their order must follow the struct's declaration. This
// provider fills only context, child, value and release; the others stay null.
constexpr qvsdk_mdo_provider kTreeProvider = {nullptr, tree_context, nullptr, tree_child, nullptr, tree_value,
                                              nullptr, nullptr,      nullptr, nullptr,    tree_release};
qvsl_error_code tree_child(void* data, const char* key, uint32_t ordinal, uint8_t, void** out,
                           const qvsdk_mdo_provider** table) {
    hdo_node* child = nullptr;
    // The reference obtained here is not released in this function: it goes out with the child,
    // and tree_release is its counterpart. The child gets the same table as its parent, so one
    // provider serves response, album and track alike.
    const qvsl_error_code code = qvsl_hdo_child_get(static_cast<hdo_node*>(data), key, ordinal - 1, &child);
    if (code != 0) return code;
    *out = child;
    *table = &kTreeProvider;
    return 0;
}

// Together these give 10 * 15 = 150 tracks. The pugixml benchmark loops over the same constants,
// so a change here resizes both sides.
constexpr int kAlbums = 10;
constexpr int kTracks = 15;

hdo_node* node(const char* context) {
    hdo_node* n = nullptr;
    require(qvsl_hdo_create(&n), "qvsl_hdo_create");
    // The context name is stored as the CTX attribute, which is where tree_context looks it up.
    // The new node's reference passes to the caller.
    require(qvsl_hdo_attribute_set(n, "CTX", context), "qvsl_hdo_attribute_set");
    return n;
}
void text(hdo_node* n, const char* name, const std::string& value) {
    require(qvsl_hdo_value_add_text(n, name, value.c_str(), 0, nullptr), "qvsl_hdo_value_add_text");
}

// Builds the tree that the object render and the tree writer share, from the inside out: tracks go
// into their album, albums into the response. The caller owns the returned reference.
hdo_node* response_tree() {
    hdo_node* response = node("qvsdk_ctx_response_album");
    for (int a = 0; a < kAlbums; ++a) {
        hdo_node* album = node("qvsdk_ctx_album");
        text(album, "qvsdk_val_artist", "Artist " + std::to_string(a));
        text(album, "qvsdk_val_title_display", "Album title number " + std::to_string(a));
        text(album, "qvsdk_val_date", "1959");
        // Both genres go in under one name, so they differ only by position: ordinal 1 is Jazz and
        // ordinal 2 is Modal.
        for (const char* genre : {"Jazz", "Modal"}) text(album, "qvsdk_val_list_genre", genre);
        for (int t = 0; t < kTracks; ++t) {
            hdo_node* track = node("qvsdk_ctx_track");
            text(track, "qvsdk_val_tracknumber", std::to_string(t + 1));
            text(track, "qvsdk_val_artist", "Artist " + std::to_string(a));
            // The ampersand and angle brackets cannot stand as they are in XML text, so each track
            // title makes the writers do some escaping.
            text(track, "qvsdk_val_title_display", "Track & title <" + std::to_string(t) + ">");
            // The child is stored under the full key, exclamation mark included, because
            // tree_child passes the key it is asked for to the lookup unchanged. Once the parent
            // holds the track, the local reference is dropped.
            require(qvsl_hdo_child_add(album, "qvsdk_ctx_track!", track, 0), "qvsl_hdo_child_add");
            require(qvsl_hdo_release(track), "qvsl_hdo_release");
        }
        require(qvsl_hdo_child_add(response, "qvsdk_ctx_album!", album, 0), "qvsl_hdo_child_add");
        require(qvsl_hdo_release(album), "qvsl_hdo_release");
    }
    return response;
}

sdkmgr_mdo* tree_object(hdo_node* tree) {
    // The object will release its data through tree_release, so it needs a reference besides the
    // caller's. Without this addref, the object's release and the caller's own would give back one
    // reference twice.
    require(qvsl_hdo_addref(tree), "qvsl_hdo_addref");
    sdkmgr_mdo* mdo = nullptr;
    require(_sdkmgr_mdo_create(tree, &kTreeProvider, 0, &mdo), "_sdkmgr_mdo_create");
    return mdo;
}

void RenderObject(benchmark::State& state) {
    hdo_node* tree = response_tree();
    // Tree and object are built once, outside the timed loop; only the render and the freeing of
    // its text are measured.
    sdkmgr_mdo* mdo = tree_object(tree);
    for (auto _ : state) {
        const char* xml = nullptr;
        if (failed(state, qvsdk_sdkmanager_mdo_render_to_xml(mdo, 0, &xml), "render_to_xml")) break;
        benchmark::DoNotOptimize(xml);
        (void)qvsdk_sdkmanager_string_free(xml);  // ours, just rendered
    }
    require(qvsdk_sdkmanager_mdo_release(mdo), "release");
    require(qvsl_hdo_release(tree), "qvsl_hdo_release");
}

void RenderTreeWriter(benchmark::State& state) {
    hdo_node* tree = response_tree();
    for (auto _ : state) {
        char* xml = nullptr;
        // Writes the same tree without going through an object or provider, so the gap to
        // RenderObject is what those layers cost.
        if (failed(state, qvsl_hdo_to_xml(tree, "ALBUM_RESPONSE", 0, 1, &xml), "qvsl_hdo_to_xml")) break;
        benchmark::DoNotOptimize(xml);
        (void)qvsl_hdo_free_text(xml);  // ours, just written
    }
    require(qvsl_hdo_release(tree), "qvsl_hdo_release");
}

// pugixml builds the document the render makes from the same data and saves it.
struct string_writer : pugi::xml_writer {
    std::string out;
    // Appends instead of assigning, because pugixml may deliver one document in several chunks.
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

void RenderPugixml(benchmark::State& state) {
    for (auto _ : state) {
        // The document is built anew in each iteration, so this figure covers construction, saving
        // and teardown, whereas the two benchmarks above build their tree before the clock starts.
        pugi::xml_document doc;
        pugi::xml_node response = doc.append_child("ALBUM_RESPONSE");
        for (int a = 0; a < kAlbums; ++a) {
            pugi::xml_node album = response.append_child("ALBUM");
            album.append_child("ARTIST_DISPLAY").text().set(("Artist " + std::to_string(a)).c_str());
            album.append_child("TITLE_DISPLAY").text().set(("Album title number " + std::to_string(a)).c_str());
            album.append_child("DATE").text().set("1959");
            for (int t = 0; t < kTracks; ++t) {
                pugi::xml_node track = album.append_child("TRACK");
                track.append_child("TRACK_NUM").text().set(std::to_string(t + 1).c_str());
                track.append_child("ARTIST_DISPLAY").text().set(("Artist " + std::to_string(a)).c_str());
                track.append_child("TITLE_DISPLAY")
                    .text()
                    .set(("Track & title <" + std::to_string(t) + ">").c_str());
                // ORD counts from 1: the track at t = 0 gets ORD 1 and the last one gets 15. An
                // attribute added after the child elements is still written in the opening tag.
                track.append_attribute("ORD").set_value(t + 1);
            }
            album.append_attribute("ORD").set_value(a + 1);
        }
        string_writer writer;
        doc.save(writer, "  ", pugi::format_indent | pugi::format_no_declaration);
        benchmark::DoNotOptimize(writer.out.data());
    }
}

// ---- Serialized text -----------------------------------------------------------

void Serialize(benchmark::State& state) {
    mapped m = make_mapped("1000");
    for (auto _ : state) {
        const char* out = nullptr;
        // One call does what SerializeByHand spells out as render, encode and Base64.
        if (failed(state, qvsdk_sdkmanager_mdo_serialize(m.mdo, &out), "serialize")) break;
        (void)qvsdk_sdkmanager_string_free(out);  // ours, just made
    }
    free_mapped(m);
}

// The build's serialization key, as 16 bytes.
struct build_key {
    uint8_t bytes[16];
    build_key() : bytes{} {
        const std::string hex = QVSDK_SERIALIZATION_KEY;
        // Byte i comes from the hex digits at 2 * i and 2 * i + 1, so byte 3 is read from
        // positions 6 and 7, and the digits 1f would give 31. The text must hold at least 32 hex
        // digits, as std::stoul throws when it finds no digit to convert; anything after the first
        // 32 is not read.
        for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
};
// Both flags go to the encoder in one argument. The decoder gets no such argument, only the bytes
// and the key.
constexpr uint8_t kMethod = QVSL_DATAENCODE_FLAG_ENCRYPTED | QVSL_DATAENCODE_FLAG_COMPRESSED;

void SerializeByHand(benchmark::State& state) {
    // The key is parsed from its hex text before the loop, so that work stays out of the timing.
    const build_key key;
    mapped m = make_mapped("1000");
    for (auto _ : state) {
        char* xml = nullptr;
        // Each stage feeds the next: the XML goes into the encoder, its envelope into Base64. The
        // three buffers come from three modules, and each goes back to the free function of its
        // own module at the end of the iteration.
        if (failed(state, _sdkmgr_mdo_render_context("qvsdk_ctx_extdata", m.mdo, 0, 1, &xml), "render")) break;
        void* envelope = nullptr;
        uint32_t size = 0;
        if (failed(state,
                   qvsl_dataencode_encode(xml, static_cast<uint32_t>(qvsl_string_size(xml)), &envelope, &size,
                                          kMethod, key.bytes, sizeof key.bytes),
                   "encode"))
            break;
        char* text = nullptr;
        uint32_t length = 0;
        if (failed(state, qvsl_base64_encode_standard(envelope, size, &text, &length, 1), "base64")) break;
        benchmark::DoNotOptimize(text);
        qvsl_string_free(xml);
        (void)qvsl_dataencode_free(envelope);  // ours
        (void)qvsl_base64_free(text);          // ours
    }
    free_mapped(m);
}

std::string serialized_text() {
    mapped m = make_mapped("1000");
    const char* out = nullptr;
    require(qvsdk_sdkmanager_mdo_serialize(m.mdo, &out), "serialize");
    // The text is copied before string_free, because out points into the buffer that call gives
    // up.
    std::string copy = out;
    require(qvsdk_sdkmanager_string_free(out), "string_free");
    free_mapped(m);
    return copy;
}

void Deserialize(benchmark::State& state) {
    // The input is made once before the loop, so the timing holds only the way back from text to
    // object.
    const std::string text = serialized_text();
    for (auto _ : state) {
        sdkmgr_mdo* mdo = nullptr;
        if (failed(state, qvsdk_sdkmanager_mdo_deserialize(text.c_str(), &mdo), "deserialize")) break;
        (void)qvsdk_sdkmanager_mdo_release(mdo);  // ours, just made
    }
}

void DeserializeByHand(benchmark::State& state) {
    // Undoes SerializeByHand in reverse order: Base64, then decode with the same key, then parse.
    // It stops at the tree, while Deserialize goes on to a finished object.
    const build_key key;
    const std::string text = serialized_text();
    for (auto _ : state) {
        uint8_t* bytes = nullptr;
        uint32_t size = 0;
        if (failed(state, qvsl_base64_decode_standard(text.c_str(), static_cast<uint32_t>(text.size()), &bytes, &size, 0),
                   "base64"))
            break;
        void* data = nullptr;
        uint32_t data_size = 0;
        if (failed(state, qvsl_dataencode_decode(bytes, size, &data, &data_size, key.bytes, sizeof key.bytes), "decode")) break;
        hdo_node* tree = nullptr;
        // The parser is given no length, so data_size goes unused and the decoded bytes must end
        // with a zero.
        if (failed(state, qvsl_hdo_from_xml(static_cast<const char*>(data), &tree, nullptr), "from_xml")) break;
        (void)qvsl_hdo_release(tree);          // ours
        (void)qvsl_dataencode_free(data);      // ours
        (void)qvsl_base64_free(bytes);         // ours
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The benchmark functions build their objects while run() is working, so the manager must be
    // up before it and may shut down only after it.
    require(qvsdk_sdkmanager_initialize(nullptr), "qvsdk_sdkmanager_initialize");
    // ReadBarePath is the peer of both read pairs, which puts the export and the slot on one
    // baseline.
    qvsdk_bench::register_pair("Read/value", "export", ReadExport, "bare_path", ReadBarePath);
    qvsdk_bench::register_pair("Read/value", "slot", ReadSlot, "bare_path", ReadBarePath);
    qvsdk_bench::register_pair("Render/10x15", "mdo", RenderObject, "pugixml", RenderPugixml);
    qvsdk_bench::register_pair("Render/10x15", "mdo", RenderObject, "hdo_to_xml", RenderTreeWriter);
    qvsdk_bench::register_pair("Serial/encode", "export", Serialize, "by_hand", SerializeByHand);
    qvsdk_bench::register_pair("Serial/decode", "export", Deserialize, "by_hand", DeserializeByHand);
    // Each thread reads its own object: time per read stays flat as threads
    // are added when nothing process-wide is taken on the way.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    auto scaling = qvsdk_bench::register_pair("ReadThreads/value", "export", ReadExport, "bare_path", ReadBarePath);
    // Both sides get the same thread counts, so every run has its counterpart. UseRealTime makes
    // wall-clock time the measure, which is what shows whether threads hold each other up.
    for (auto* b : {scaling.ours, scaling.peer}) b->Threads(1)->Threads(4)->Threads(cores)->UseRealTime();
    const int status = qvsdk_bench::run(argc, argv);
    require(qvsdk_sdkmanager_shutdown(), "qvsdk_sdkmanager_shutdown");
    return status;
}
