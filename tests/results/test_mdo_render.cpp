// Rendering result objects to XML: the render table against the copy
// extracted apart, every kind and mode, the flag filter, the empty rule,
// extra pairs; every rendering re-read by libxml2.
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "results_fixture.h"
#include "sdkmgr_mdo_render.h"
#include "xml_shape.h"

namespace {

using namespace results_test;

// Splits each line at tabs and skips empty lines and those starting with '#'. A trailing empty
// field would be lost, because getline finds nothing after the last tab; the table writes "-" for
// a missing value, and the test checks for eight fields.
std::vector<std::vector<std::string>> read_tsv(const std::string& name) {
    std::ifstream in(host_path(std::string(QVSL_TEST_DATA_DIR) + "/" + name));
    // A non-fatal check, since ASSERT macros need a function returning void. A missing file gives
    // an empty list, which then fails the row total in the test.
    EXPECT_TRUE(in.is_open()) << name;
    std::vector<std::vector<std::string>> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) fields.push_back(field);
        lines.push_back(fields);
    }
    return lines;
}

// The copy's words for kinds and modes; "-" is the plain default.
const std::map<std::string, uint32_t> kKinds = {
    {"-", 1},  {"child", 2}, {"attribute", 3}, {"group", 4}, {"value group", 5}, {"child group", 6},
    {"literal attribute", 7}, {"primary attribute", 8}, {"boolean attribute", 9},
    {"inverted boolean attribute", 10}, {"Y/N", 11},
};
// The numbers are the mode values stored in the rows, so "first two" must be 2 there. A word
// outside these maps makes at() throw and fails the test.
const std::map<std::string, uint32_t> kModes = {{"-", 1}, {"first two", 2}, {"all with ORD", 3}, {"all", 4}};

TEST(RenderTable, MatchesTheCopyExtractedApartRowByRow) {
    const auto lines = read_tsv("mdo_render_table.tsv");
    // Two views of the same list: from a table's address to its number and back. The file names
    // tables by number, while the rows point at them by address.
    std::map<const sdkmgr_render_field*, uint32_t> number_of;
    std::map<uint32_t, const sdkmgr_render_field*> table_of;
    for (const auto& entry : sdkmgr::render::field_tables()) {
        number_of[entry.rows] = entry.number;
        table_of[entry.number] = entry.rows;
    }
    ASSERT_EQ(table_of.size(), 115u);
    uint32_t contexts = 0;
    const sdkmgr_render_field* context_rows = _sdkmgr_render_table(&contexts);
    ASSERT_EQ(contexts, 31u);
    std::map<uint32_t, uint32_t> rows_seen;
    size_t field_rows = 0;
    for (const auto& f : lines) {
        // The fields are the table number or "C" for a context row, the row's index from 1, key,
        // element, kind, flags in hex, mode, and the nested table's number.
        ASSERT_EQ(f.size(), 8u);
        const uint32_t index = static_cast<uint32_t>(std::stoul(f[1]));
        const sdkmgr_render_field* row = nullptr;
        if (f[0] == "C") {
            ASSERT_LE(index, contexts);
            row = &context_rows[index - 1];
            // Context rows have one fixed kind, so the file's kind, flags and mode are not
            // compared for them.
            EXPECT_EQ(row->kind, static_cast<uint32_t>(SDKMGR_RENDER_KIND_CONTEXT));
        } else {
            const uint32_t table = static_cast<uint32_t>(std::stoul(f[0]));
            ASSERT_TRUE(table_of.count(table)) << table;
            row = &table_of[table][index - 1];
            EXPECT_EQ(row->kind, kKinds.at(f[4])) << f[0] << "/" << f[1];
            EXPECT_EQ(row->flags, f[5] == "-" ? 0u : static_cast<uint32_t>(std::stoul(f[5], nullptr, 16)));
            EXPECT_EQ(row->mode, kModes.at(f[6])) << f[0] << "/" << f[1];
            // Keeps the highest index listed for the table, which is compared with the table's own
            // count at the end.
            rows_seen[table] = std::max(rows_seen[table], index);
            ++field_rows;
        }
        // A row without a key is written as "-" in the file.
        EXPECT_EQ(row->key == nullptr ? "-" : std::string(row->key), f[2]) << f[0] << "/" << f[1];
        EXPECT_STREQ(row->element, f[3].c_str()) << f[0] << "/" << f[1];
        if (f[7] == "-") {
            EXPECT_EQ(row->nested, nullptr);
            EXPECT_EQ(row->nested_count, 0u);
        } else {
            const uint32_t nested = static_cast<uint32_t>(std::stoul(f[7]));
            // An address that belongs to no table is inserted by the lookup as 0, so it doesn't
            // match the number of a real table.
            EXPECT_EQ(number_of[row->nested], nested) << f[0] << "/" << f[1];
        }
    }
    // Context rows are not part of this total.
    EXPECT_EQ(field_rows, 683u);
    // Each table holds as many rows as the copy lists, and each row that
    // names a table gives that table's count.
    std::map<const sdkmgr_render_field*, uint32_t> count_of;
    // Filled completely before the next loop, because a row may name a table that comes later in
    // the list.
    for (const auto& entry : sdkmgr::render::field_tables()) count_of[entry.rows] = entry.count;
    for (const auto& entry : sdkmgr::render::field_tables()) {
        // A table that the file doesn't mention reads as 0 here and fails against its count.
        EXPECT_EQ(rows_seen[entry.number], entry.count) << "T" << entry.number;
        for (uint32_t i = 0; i < entry.count; ++i) {
            const auto& row = entry.rows[i];
            if (row.nested != nullptr) {
                EXPECT_EQ(row.nested_count, count_of[row.nested]) << "T" << entry.number << "/" << i + 1;
            }
        }
    }
}

// Tests describe a fake object and compare a compact shape of its XML. The render flags belong to
// the call, while the object flags are kept by the handle, and both can affect the outcome.
class Render : public Results {
protected:
    std::string render(sdkmgr_mdo* mdo, uint32_t flags) {
        const char* xml = nullptr;
        // With no row given, the object's context picks the table row to start from.
        const qvsl_error_code code = _sdkmgr_mdo_render_to_xml(mdo, flags, nullptr, &xml);
        // A failure comes back as the code in angle brackets, so one string comparison covers both
        // results.
        if (code != 0) return "<" + std::to_string(code) + ">";
        // Copied first, because the text belongs to the library and is gone after string_free.
        std::string text = xml;
        EXPECT_EQ(qvsdk_sdkmanager_string_free(xml), 0u);
        return text;
    }
    // Renders a fresh object over the fake, releases it, answers the shape.
    std::string shape(std::shared_ptr<fake_object> object, uint32_t flags, uint32_t object_flags = 0) {
        sdkmgr_mdo* mdo = make_mdo(std::move(object), object_flags);
        const std::string xml = render(mdo, flags);
        EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
        // An element name can't start with a digit in XML, so "<" followed by a digit marks an
        // error code from render, which is passed on unparsed. In a shape, attributes stand in
        // square brackets, text after "=", and children in braces.
        return xml[0] == '<' && xml[1] >= '0' && xml[1] <= '9' ? xml : xml_shape(xml);
    }
};

// The genre and id lists run in parallel: ordinal 1 is "Jazz" with id 11, ordinal 2 "Modal" with
// 12. Each call makes a new object, so a test may add to it freely.
std::shared_ptr<fake_object> album(const std::string& title) {
    auto a = object("qvsdk_ctx_album");
    a->value("qvsdk_val_title_display", {title})
        .value("qvsdk_val_tui", {"7001"})
        .value("qvsdk_val_tui_tag", {"ab12"})
        .value("qvsdk_val_list_genre", {"Jazz", "Modal", "Cool"})
        .value("_sdkmgr_val_list_genre_id", {"11", "12", "13"});
    return a;
}

TEST_F(Render, AResponseHoldsEachAlbumWithItsOrdinal) {
    auto response = object("qvsdk_ctx_response_album");
    response->value("qvsdk_val_rangestart", {"1"})
        .child("qvsdk_ctx_album!", album("One"))
        .child("qvsdk_ctx_album!", album("Two"));
    // With no flags the range start, the TUI and the genres stay out, though the objects hold
    // them. ORD is the child's ordinal in the response.
    EXPECT_EQ(shape(response, 0),
              "ALBUM_RESPONSE{ALBUM[ORD=1]{TITLE_DISPLAY=\"One\"} ALBUM[ORD=2]{TITLE_DISPLAY=\"Two\"}}");
    EXPECT_EQ(shape(response, QVSDK_RENDER_TUI),
              "ALBUM_RESPONSE{ALBUM[ORD=1]{TUI[TAG=ab12]=\"7001\" TITLE_DISPLAY=\"One\"} "
              "ALBUM[ORD=2]{TUI[TAG=ab12]=\"7001\" TITLE_DISPLAY=\"Two\"}}");
    // The first 40 characters reach just into the first album, so the check covers the range start
    // and its place without fixing what else the detailed flag adds.
    EXPECT_EQ(shape(response, QVSDK_RENDER_DETAILED).substr(0, 40), "ALBUM_RESPONSE{RANGE_START=\"1\" ALBUM[ORD");
}

TEST_F(Render, FirstTwoRendersTwoOfThreeWithTheirOrdinals) {
    // "Cool" at ordinal 3 is dropped without an error. In the second call each ID is read at its
    // genre's ordinal, which pairs 11 with "Jazz" and 12 with "Modal".
    EXPECT_EQ(shape(album("A"), QVSDK_RENDER_GENRE),
              "ALBUM{TITLE_DISPLAY=\"A\" GENRE[ORD=1]=\"Jazz\" GENRE[ORD=2]=\"Modal\"}");
    // The nested ID rows come before ORD; TUI is an internal row too.
    EXPECT_EQ(shape(album("A"), QVSDK_RENDER_GENRE | QVSDK_RENDER_INTERNAL),
              "ALBUM{TUI[TAG=ab12]=\"7001\" TITLE_DISPLAY=\"A\" GENRE[ID=11,ORD=1]=\"Jazz\" GENRE[ID=12,ORD=2]=\"Modal\"}");
}

TEST_F(Render, EmptyObjectsRenderTheirTopElementAloneAndContextsMatchWithoutCase) {
    // Even with every flag bit set, missing values leave no empty elements or attributes behind.
    EXPECT_EQ(shape(object("qvsdk_ctx_album"), 0xFFFFFFFFu), "ALBUM");
    EXPECT_EQ(shape(object("QVSDK_CTX_Track"), 0), "TRACK");
    // A context outside the table is an error, not an empty document.
    EXPECT_EQ(shape(object("qvsdk_ctx_unknown"), 0), "<" + std::to_string(kUnsupported) + ">");
}

TEST_F(Render, LiteralPrimaryAndYesNoRows) {
    auto a = object("qvsdk_ctx_album_QVSP");
    a->value("_sdkmgr_val_list_genre_id", {"5", "6"})
        .value("qvsdk_val_albumcompflag", {"true"})
        .value("_sdkmgr_val_alb_workorders", {"0"})
        .value("qvsdk_val_tui", {"99"});
    // The primary attribute is Y at the first ordinal and N after it, so id 5 gets Y and id 6 gets
    // N. The flag values are translated too: "true" is written as Y and "0" as N. VERSION and NAME
    // are fixed texts from the table and need no value in the object.
    EXPECT_EQ(shape(a, 0x201),
              "ALBUM[VERSION=2]{TUI{ID=\"99\"} FLAG[NAME=COMPILATION]=\"Y\" FLAG[NAME=REQUISITION_EXISTS]=\"N\" "
              "GENRE[ID=5,PRIMARY=Y,VERSION=2] GENRE[ID=6,PRIMARY=N,VERSION=2]}");
    // Without the detail bit only the rows marked with 0x200 remain.
    EXPECT_EQ(shape(a, QVSDK_RENDER_INTERNAL),
              "ALBUM{TUI{ID=\"99\"} FLAG[NAME=COMPILATION]=\"Y\" GENRE[ID=5,PRIMARY=Y,VERSION=2] "
              "GENRE[ID=6,PRIMARY=N,VERSION=2]}");
    auto t = object("qvsdk_ctx_album");
    t->value("qvsdk_val_track_matched_pos", {"1200", "5400"});
    // Both positions are rendered, without an ORD to tell them apart, and each carries the literal
    // unit.
    EXPECT_EQ(shape(t, 0), "ALBUM{TRACK_MATCHED_POSTION[UNITS=ms]=\"1200\" TRACK_MATCHED_POSTION[UNITS=ms]=\"5400\"}");
}

TEST_F(Render, GroupsFillFromTheSameObjectAndEmptyOnesAreLeftOut) {
    // The flat values of one object are spread over nested elements: no child object stands behind
    // TUI, LOOKUP or GX.
    auto a = object("qvsdk_ctx_extdata_ALBUM");
    a->value("qvsdk_val_tui", {"42"})
        .value("qvsdk_val_tui_tag", {"ff"})
        .value("_sdkmgr_val_tui_type", {"ALBUM"})
        .value("qvsdk_val_toc_album", {"150 2000"})
        .value("_sdkmgr_val_list_genre_id", {"7"});
    // The genre id's element is named "1": the format's own reader takes it,
    // libxml2 does not, so the text is compared as written.
    sdkmgr_mdo* mdo = make_mdo(a);
    EXPECT_EQ(render(mdo, 0),
              "<qvsdk_ctx_extdata>\n  <TUI TYPE=\"ALBUM\">\n    <ID>42</ID>\n    <TAG>ff</TAG>\n  </TUI>\n"
              "  <LOOKUP>\n    <TOC>150 2000</TOC>\n  </LOOKUP>\n  <GX>\n    <GE>\n      <1>7</1>\n    </GE>\n"
              "  </GX>\n</qvsdk_ctx_extdata>\n");
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
    // With the genre id gone, GE has nothing in it and so GX has nothing either; the same goes for
    // LOOKUP without its TOC. Both vanish from the output, and the new handle that shape makes
    // sees the changed object.
    a->values.erase("_sdkmgr_val_list_genre_id");
    a->values.erase("qvsdk_val_toc_album");
    EXPECT_EQ(shape(a, 0), "qvsdk_ctx_extdata{TUI[TYPE=ALBUM]{ID=\"42\" TAG=\"ff\"}}");
}

TEST_F(Render, ChildrenRenderThroughTheirOwnHandles) {
    auto track = object("qvsdk_ctx_track");
    track->value("qvsdk_val_title_display", {"So What"}).value("qvsdk_val_tracknumber", {"1"});
    auto credit = object("qvsdk_ctx_credit");
    credit->value("qvsdk_val_name", {"Miles"}).value("qvsdk_val_role", {"trumpet"}).value("qvsdk_val_list_role_id",
                                                                                           {"31"});
    auto a = album("K");
    // The track is added first but the credit is rendered first: the order comes from the table's
    // rows, not from the object. The credit row gives no ORD, while the track row does.
    a->child("qvsdk_ctx_track!", track).child("qvsdk_ctx_credit!", credit);
    EXPECT_EQ(shape(a, QVSDK_RENDER_CREDITS),
              "ALBUM{TITLE_DISPLAY=\"K\" CREDIT{NAME=\"Miles\" ROLE[ID=31]=\"trumpet\"} "
              "TRACK[ORD=1]{TRACK_NUM=\"1\" TITLE_DISPLAY=\"So What\"}}");
}

TEST_F(Render, MarkupInValuesIsEscaped) {
    auto a = object("qvsdk_ctx_track");
    a->value("qvsdk_val_title_display", {"<A & \"B\" 'C'>"}).value("qvsdk_val_artist", {"x"}).value(
        "qvsdk_val_artist_lang", {"a\"b<c"});
    // The shape is taken after libxml2 has read the XML and undone the escapes, so getting the
    // original characters back shows that both the text and the attribute were escaped correctly.
    EXPECT_EQ(shape(a, 0), "TRACK{ARTIST_DISPLAY[LANG=a\"b<c]=\"x\" TITLE_DISPLAY=\"<A & \"B\" 'C'>\"}");
}

TEST_F(Render, ExtraPairsComeInEveryPassUnlessSuppressed) {
    auto a = object("qvsdk_ctx_album");
    a->value("qvsdk_val_title_display", {"T"});
    // The pair with an empty name is skipped and the one after it still comes. Extra pairs follow
    // the elements made from the table's rows.
    a->extra_pairs = {{"EXTRA", "1"}, {"", "skipped"}, {"MORE", "2"}};
    EXPECT_EQ(shape(a, 0), "ALBUM{TITLE_DISPLAY=\"T\" EXTRA=\"1\" MORE=\"2\"}");
    EXPECT_EQ(shape(a, SDKMGR_RENDER_NO_EXTRA_PAIRS), "ALBUM{TITLE_DISPLAY=\"T\"}");
    // The export's 16 bits cannot ask for it; the object's own word can.
    sdkmgr_mdo* mdo = make_mdo(a, SDKMGR_RENDER_NO_EXTRA_PAIRS);
    const char* xml = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_mdo_render_to_xml(mdo, 0, &xml), 0u);
    EXPECT_EQ(xml_shape(xml), "ALBUM{TITLE_DISPLAY=\"T\"}");
    EXPECT_EQ(qvsdk_sdkmanager_string_free(xml), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
}

TEST_F(Render, AGivenRowRendersThroughTheInterfaceSlot) {
    // A literal row's key is the text itself, not a name to look up. "yes" counts as true, which
    // gives ON=Y and, inverted, OFF=N. The last row's value is missing, and that leaves the
    // attribute out instead of writing N.
    static constexpr sdkmgr_render_field kFields[] = {
        {"qvsdk_val_title_display", "NAME", SDKMGR_RENDER_KIND_VALUE, 0, SDKMGR_RENDER_MODE_ALL_ORD, nullptr, 0},
        {"x", "LIT", SDKMGR_RENDER_KIND_LITERAL, 0, SDKMGR_RENDER_MODE_ONE, nullptr, 0},
        {"qvsdk_val_flag", "ON", SDKMGR_RENDER_KIND_BOOLEAN, 0, SDKMGR_RENDER_MODE_ONE, nullptr, 0},
        {"qvsdk_val_flag", "OFF", SDKMGR_RENDER_KIND_INVERTED_BOOLEAN, 0, SDKMGR_RENDER_MODE_ONE, nullptr, 0},
        {"qvsdk_val_none", "NONE", SDKMGR_RENDER_KIND_BOOLEAN, 0, SDKMGR_RENDER_MODE_ONE, nullptr, 0},
    };
    // The last number is the count of the nested rows and must be kept in step with kFields.
    static constexpr sdkmgr_render_field kRow = {"mine", "MINE", SDKMGR_RENDER_KIND_GROUP, 0, 1, kFields, 5};
    // This context is in no table; the render works because the given row takes the place of the
    // context lookup.
    auto a = object("anything");
    a->value("qvsdk_val_title_display", {"a", "b", "c"}).value("qvsdk_val_flag", {"yes"});
    sdkmgr_mdo* mdo = make_mdo(a);
    const char* xml = nullptr;
    ASSERT_EQ(_sdkmgr_mdo_render_to_xml(mdo, 0, &kRow, &xml), 0u);
    EXPECT_EQ(xml_shape(xml), "MINE[LIT=x,ON=Y,OFF=N]{NAME[ORD=1]=\"a\" NAME[ORD=2]=\"b\" NAME[ORD=3]=\"c\"}");
    // The first 26 characters run up to the opening quote of OFF and show that the text starts
    // with the element itself.
    EXPECT_EQ(std::string(xml).substr(0, 26), "<MINE LIT=\"x\" ON=\"Y\" OFF=\"") << "no declaration";
    EXPECT_EQ(qvsdk_sdkmanager_string_free(xml), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
}

// Kind 6 fills each child's element from the parent at the child's ordinal;
// a first-two row started past ordinal 1 renders one; the extra pairs come in
// every pass over the same object, the nested ones too.
TEST_F(Render, ChildAndValueGroupsPassOverTheParentAtTheirOrdinal) {
    // Used inside the child group, so the pass starts at the child's ordinal: the first KID gets
    // "a" and "b", the second only "b", and the third only "c".
    static constexpr sdkmgr_render_field kFirstTwo[] = {
        {"v", "V", SDKMGR_RENDER_KIND_VALUE, 0, SDKMGR_RENDER_MODE_FIRST_TWO, nullptr, 0},
    };
    // Read at the ordinal of the value group, so the second VG gets AT=b.
    static constexpr sdkmgr_render_field kAttribute[] = {
        {"v", "AT", SDKMGR_RENDER_KIND_ATTRIBUTE, 0, SDKMGR_RENDER_MODE_ONE, nullptr, 0},
    };
    static constexpr sdkmgr_render_field kFields[] = {
        {"kid!", "KID", SDKMGR_RENDER_KIND_CHILD_GROUP, 0, SDKMGR_RENDER_MODE_ALL, kFirstTwo, 1},
        {"v", "VG", SDKMGR_RENDER_KIND_VALUE_GROUP, 0, SDKMGR_RENDER_MODE_ALL_ORD, kAttribute, 1},
    };
    static constexpr sdkmgr_render_field kRow = {"top", "TOP", SDKMGR_RENDER_KIND_GROUP, 0, 1, kFields, 2};
    auto a = object("anything");
    a->value("v", {"a", "b", "c"});
    for (const char* name : {"k1", "k2", "k3"}) {
        auto kid = object("kid");
        // The children have values of their own under the same key. None of k1, k2 and k3 may
        // appear in the output, which shows that a child only sets the number of passes and their
        // ordinals.
        kid->value("v", {name});
        a->child("kid!", kid);
    }
    // One pair on the parent appears seven times: in three KID elements, three VG elements and
    // TOP.
    a->extra_pairs = {{"X", "x"}};
    sdkmgr_mdo* mdo = make_mdo(a);
    const char* xml = nullptr;
    ASSERT_EQ(_sdkmgr_mdo_render_to_xml(mdo, 0, &kRow, &xml), 0u);
    EXPECT_EQ(xml_shape(xml),
              "TOP{KID{V[ORD=1]=\"a\" V[ORD=2]=\"b\" X=\"x\"} KID{V[ORD=2]=\"b\" X=\"x\"} KID{V[ORD=3]=\"c\" X=\"x\"} "
              "VG[AT=a,ORD=1]{X=\"x\"} VG[AT=b,ORD=2]{X=\"x\"} VG[AT=c,ORD=3]{X=\"x\"} X=\"x\"}");
    EXPECT_EQ(qvsdk_sdkmanager_string_free(xml), 0u);
    // Without the extra pairs the VG elements have no children, yet they stay because their
    // attributes count as content.
    ASSERT_EQ(_sdkmgr_mdo_render_to_xml(mdo, SDKMGR_RENDER_NO_EXTRA_PAIRS, &kRow, &xml), 0u);
    EXPECT_EQ(xml_shape(xml),
              "TOP{KID{V[ORD=1]=\"a\" V[ORD=2]=\"b\"} KID{V[ORD=2]=\"b\"} KID{V[ORD=3]=\"c\"} "
              "VG[AT=a,ORD=1] VG[AT=b,ORD=2] VG[AT=c,ORD=3]}");
    EXPECT_EQ(qvsdk_sdkmanager_string_free(xml), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
}

// A pass at ordinal 0 has nowhere to attach; what it made is freed, not lost
// (the sanitizer build sees a leak).
TEST_F(Render, ARefusedAttachFreesTheElement) {
    // The group has no key and no nested rows, so the refusal below doesn't depend on the object's
    // values.
    static constexpr sdkmgr_render_field kGroup[] = {
        {nullptr, "G", SDKMGR_RENDER_KIND_GROUP, 0, SDKMGR_RENDER_MODE_ONE, nullptr, 0},
    };
    qvsl_xml_element* parent = qvsl_xml_element_create("P", nullptr);
    ASSERT_NE(parent, nullptr);
    // The new element is passed straight in and no other pointer to it is kept, so attach has to
    // free it when it refuses. The first call lacks a parent, the second has one but uses ordinal
    // 0.
    EXPECT_EQ(_sdkmgr_mdo_render_attach(qvsl_xml_element_create("E", "text"), nullptr, nullptr, 1), kInvalidArg);
    EXPECT_EQ(_sdkmgr_mdo_render_attach(qvsl_xml_element_create("E", "text"), parent, nullptr, 0), kInvalidArg);
    sdkmgr_mdo* mdo = make_mdo(object("anything"));
    EXPECT_EQ(_sdkmgr_mdo_render_fields(mdo, 0, 0, kGroup, 1, parent), kInvalidArg);
    // The failed pass leaves the parent empty, and it still belongs to the test, which frees it at
    // the end.
    EXPECT_EQ(qvsl_xml_child_count(parent), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
    EXPECT_EQ(qvsl_xml_element_free(parent), 0u);
}

TEST_F(Render, OutOfMemoryFailsTheRenderAndLeavesNothing) {
    auto response = object("qvsdk_ctx_response_album");
    response->child("qvsdk_ctx_album!", album("One")).child("qvsdk_ctx_album!", album("Two"));
    sdkmgr_mdo* mdo = make_mdo(response);
    // Rendered once with memory to spare, as the text that the first successful round must match.
    // 0xFFFF sets all 16 flag bits the export can pass, so more rows and more allocations take
    // part.
    const std::string whole = render(mdo, 0xFFFF);
    for (int32_t successes = 0;; ++successes) {
        const char* xml = nullptr;
        // The same handle is used in every round, so a failed render must also leave the object
        // fit for the next one.
        qvsl_memory_fail_after(successes);
        const qvsl_error_code code = _sdkmgr_mdo_render_to_xml(mdo, 0xFFFF, nullptr, &xml);
        qvsl_memory_fail_after(-1);
        if (code == 0) {
            // One side is a std::string, so this compares the contents and not the addresses.
            EXPECT_EQ(xml, whole);
            EXPECT_EQ(qvsdk_sdkmanager_string_free(xml), 0u);
            break;
        }
        // The XML renderer answers no text when it runs out.
        EXPECT_TRUE(code == kNoMemory || code == QVSDK_ERR_RENDER) << successes << " " << std::hex << code;
        // Ends the test if the render never succeeds.
        ASSERT_LT(successes, 1000);
    }
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
}

}  // namespace
