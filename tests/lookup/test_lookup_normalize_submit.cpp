// The album-submit cache rewrite, through a seam in front of the cache's
// single writer: the requests and the synthetic answer that reach it, the
// language of the key, the trace lines and the messages.
#include "normalize_fixture.h"

#include <cstdarg>
#include <cstdio>

#include "qvsp_map_matched_album.h"

namespace {

using namespace normalize_test;

// ---- The album-submit cache rewrite ------------------------------------------------------

// What reached the cache's single writer.
struct cache_write {
    std::string type;
    // A NULL language is stored as "(none)", the same text the path checks use for a missing
    // value.
    std::string language;
    // Holds a reference of its own, so the nodes can still be read after the rewrite has returned.
    node_ptr request;
    node_ptr response;
};
// The writer's signature has no slot for user data, so record_write reaches its record through
// this static. It outlives a single test, which is why SetUp and TearDown both clear it.
std::vector<cache_write>& writes() {
    static std::vector<cache_write> seen;
    return seen;
}
// The code record_write hands back. It stays set until changed, so SetUp puts it back to 0 after a
// test that made the writer fail.
qvsl_error_code& writer_answer() {
    static qvsl_error_code answer = 0;
    return answer;
}
// Stands in for the cache's writer. The call is recorded before the answer is returned, so
// writes() also counts writes that are told they failed.
qvsl_error_code record_write(sdkmgr_lookup_request_set*, const char* type, hdo_node* request, hdo_node* response,
                             const char* language) {
    // node_ptr releases what it holds, and the caller keeps its own references, so one more is
    // taken on each node before it is wrapped below.
    EXPECT_EQ(qvsl_hdo_addref(request), 0u);
    EXPECT_EQ(qvsl_hdo_addref(response), 0u);
    writes().push_back({type, language != nullptr ? language : "(none)", node_ptr(request), node_ptr(response)});
    return writer_answer();
}

struct log_line {
    uint32_t level;
    std::string text;
};
// The data pointer is the fixture's lines_, as passed when the callback was enabled. A message
// longer than 511 characters is cut to fit the buffer.
void collect(void* data, uint32_t, uint32_t level, const char* format, va_list args) {
    char line[512];
    std::vsnprintf(line, sizeof line, format, args);
    static_cast<std::vector<log_line>*>(data)->push_back({level, line});
}

// Has both keys, a TOC and a TUI with ID and TAG, so one rewrite leads to two writes. LOOKUP_LANG
// is the language expected in the key.
constexpr char kEditedAlbum[] = R"(<ALBUM><TUI><ID>300</ID><TAG>ABCD</TAG></TUI><TOC>150 20000 40000</TOC>
  <TITLE><DISPLAY>Edited</DISPLAY></TITLE><LOOKUP_LANG>eng</LOOKUP_LANG></ALBUM>)";
constexpr char kTraceLine[] = "_sdkmgr_lookup_qvsp_submit_update_storage_album";

class Submit : public Normalize {
protected:
    // The statics are reset before the seam and the log callback go in, so nothing from an earlier
    // test can be counted here.
    void SetUp() override {
        Normalize::SetUp();
        writes().clear();
        writer_answer() = 0;
        _sdkmgr_qvsp_response_storage_writer_set(record_write);
        ASSERT_EQ(qvsdk_sdkmanager_logging_enable_callback(
                      collect, &lines_, QVSDK_LOG_PACKAGE_SDKMGR,
                      QVSDK_LOG_LEVEL_ERROR | QVSDK_LOG_LEVEL_WARNING | QVSDK_LOG_LEVEL_DEBUG),
                  0u);
    }
    // Logging is switched off first because the callback holds the address of lines_, which dies
    // with the fixture. The recorded nodes are released before the base fixture is torn down.
    void TearDown() override {
        EXPECT_EQ(qvsdk_sdkmanager_logging_enable_callback(nullptr, nullptr, 0, 0), 0u);
        _sdkmgr_qvsp_response_storage_writer_set(nullptr);
        writes().clear();
        Normalize::TearDown();
    }
    // The kept album: an album object over the XML, as add_mdo keeps it.
    void keep_album(const char* xml) {
        node_ptr album = parse(xml);
        qvsp_map_result_record* record = nullptr;
        ASSERT_EQ(qvsp_map_wrap_child(&record, "qvsdk_ctx_album", album.get(), nullptr, nullptr), 0u);
        ASSERT_EQ(_sdkmgr_mdo_create(record, &qvsp_map_provider_table, 0, &set_.kept_album), 0u);
    }
    // rfind with position 0 tests only the start of the text, so it works as a prefix test. The
    // empty default matches each line of the level.
    std::vector<std::string> lines_at(uint32_t level, const char* starting = "") const {
        std::vector<std::string> out;
        for (const log_line& line : lines_)
            if (line.level == level && line.text.rfind(starting, 0) == 0) out.push_back(line.text);
        return out;
    }

    std::vector<log_line> lines_;
};

TEST_F(Submit, TheEditedAlbumAnswersItsTocAndTuiLookups) {
    keep_album(kEditedAlbum);
    ASSERT_EQ(_sdkmgr_lookup_qvsp_submit_update_storage_album(&set_), 0u);
    // Must stop the test on failure, since the two entries are indexed right after. The order is
    // fixed too: TOC first, then TUI.
    ASSERT_EQ(writes().size(), 2u);
    const cache_write& toc = writes()[0];
    const cache_write& tui = writes()[1];
    EXPECT_EQ(toc.type, "qvsdk_lookup_type_album_toc");
    EXPECT_EQ(tui.type, "qvsdk_lookup_type_album_tui");
    EXPECT_EQ(toc.language, "eng");
    EXPECT_EQ(tui.language, "eng");
    check_texts(toc.request.get(), {{"@CMD", "LOOKUP"},
                                    {"@TYPE", "ALBUM"},
                                    {"@INPUT", "TOC"},
                                    {"@OUTPUT", "ALBUM/LONG"},
                                    {"TOC/$OFFSETS", "150 20000 40000"}});
    check_texts(tui.request.get(), {{"@CMD", "LOOKUP"},
                                    {"@INPUT", "TUI_ID"},
                                    {"@OUTPUT", "ALBUM/LONG"},
                                    {"TUI/$ID", "300"},
                                    {"TUI/$TAG", "ABCD"}});
    // One synthetic full match for both, whose locator points at the album.
    EXPECT_EQ(toc.response.get(), tui.response.get());
    // Reading one response is enough here, since the line above expects both writes to carry the
    // same node, not just equal text.
    check_texts(toc.response.get(), {{"@CODE", "10001"},
                                     {"@SCOPE", "RESULT"},
                                     {"ALBUM_MATCH/@VERSION", "1"},
                                     {"ALBUM_MATCH/TOC/$OFFSETS", "150 20000 40000"},
                                     {"ALBUM_MATCH/ALBUM_LOCATOR/@RANK", "1"},
                                     {"ALBUM_MATCH/ALBUM_LOCATOR/$XPATH", "/ALBUM"},
                                     {"ALBUM_MATCH/ALBUM_LOCATOR/TUI/$ID", "300"},
                                     {"ALBUM_MATCH/ALBUM_LOCATOR/TUI/$TAG", "ABCD"},
                                     {"ALBUM/TITLE/$DISPLAY", "Edited"},
                                     {"ALBUM/TUI/$ID", "300"}});
    // Its match finds the album as a lookup of the answer would.
    hdo_node* album = nullptr;
    // Rank 1 is the locator checked above. The album comes back with a reference that node_ptr
    // releases.
    ASSERT_EQ(_sdkmgr_qvsp_response_matched_track(toc.response.get(), 1, &album), 0u);
    node_ptr found(album);
    EXPECT_EQ(text(album, "TITLE/$DISPLAY"), "Edited");
    // Every step is traced with its result.
    const std::vector<std::string> trace = lines_at(QVSDK_LOG_LEVEL_DEBUG, kTraceLine);
    // Adding or dropping a traced step in the rewrite changes this count and the number in the
    // last line. The assertion also guards front() and back(), which need a filled vector.
    ASSERT_EQ(trace.size(), 12u);
    EXPECT_EQ(trace.front(), std::string(kTraceLine) + " 1 0x00000000");
    EXPECT_EQ(trace.back(), std::string(kTraceLine) + " 12 0x00000000");
}

struct submit_case {
    const char* name;
    const char* album;
    qvsl_error_code code;
    // Compared as a whole list, so an extra write, a missing one or a changed order fails the
    // case. Empty means the writer is not reached.
    std::vector<std::string> types;  // written, in order
    std::vector<std::string> warnings;
};

class SubmitKeys : public Submit, public ::testing::WithParamInterface<submit_case> {};

// The code, the writes and the warnings are checked together: an album with one usable key
// succeeds without a warning, while one with no key returns kNoAlbumKey and warns once.
TEST_P(SubmitKeys, EachKeyOfTheAlbumIsWritten) {
    keep_album(GetParam().album);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_submit_update_storage_album(&set_), GetParam().code);
    std::vector<std::string> types;
    for (const cache_write& write : writes()) types.push_back(write.type);
    EXPECT_EQ(types, GetParam().types);
    EXPECT_EQ(lines_at(QVSDK_LOG_LEVEL_WARNING), GetParam().warnings);
}

INSTANTIATE_TEST_SUITE_P(
    Albums, SubmitKeys,
    ::testing::Values(
        // A TUI lookup needs the tag as well.
        submit_case{"tui_without_tag",
                    "<ALBUM><TUI><ID>300</ID></TUI><TOC>150 20000</TOC></ALBUM>",
                    0,
                    {"qvsdk_lookup_type_album_toc"},
                    {}},
        submit_case{"tui_only",
                    "<ALBUM><TUI><ID>300</ID><TAG>ABCD</TAG></TUI></ALBUM>",
                    0,
                    {"qvsdk_lookup_type_album_tui"},
                    {}},
        submit_case{"no_key",
                    "<ALBUM><TITLE><DISPLAY>Nameless</DISPLAY></TITLE></ALBUM>",
                    kNoAlbumKey,
                    {},
                    {"XML for updating album cache has no TOC and no TUI!"}}),
    [](const ::testing::TestParamInfo<submit_case>& info) { return std::string(info.param.name); });

TEST_F(Submit, AFailedWriteIsLoggedAndTheNextOneStillRuns) {
    keep_album(kEditedAlbum);
    // The writer fails for both keys. Two recorded writes and two error lines show that the TOC
    // failure does not end the run, and the writer's code still reaches the caller.
    writer_answer() = QVSDK_ERR_NO_MEMORY;
    EXPECT_EQ(_sdkmgr_lookup_qvsp_submit_update_storage_album(&set_), QVSDK_ERR_NO_MEMORY);
    EXPECT_EQ(writes().size(), 2u);
    EXPECT_EQ(lines_at(QVSDK_LOG_LEVEL_ERROR),
              (std::vector<std::string>{"Failed update the TOC lookup cache with the edited album",
                                        "Failed update the TUI lookup cache with the edited album"}));
    // Without a request set there is no album to read, and the call reports the bad argument.
    EXPECT_EQ(_sdkmgr_lookup_qvsp_submit_update_storage_album(nullptr), kInvalidArg);
}

}  // namespace
