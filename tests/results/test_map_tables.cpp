// The response map's constant tables against a copy extracted separately from
// the same table text (tests/data/qvsp_map_tables.tsv), and against the
// totals the tables are known by.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qvsp_map_tables.h"

namespace {

using fields = std::vector<std::string>;

// Returns the lines of one kind in file order with the kind column cut off, so index 0 is the
// first cell after it. A trailing empty cell would be dropped by getline, which makes the row
// shorter. If the file does not open, the check fails but the function still returns an empty
// list, so the tests assert or bound sizes before they index.
std::vector<fields> read_tsv(const char* kind) {
    std::ifstream in(QVSL_TEST_DATA_DIR "/qvsp_map_tables.tsv");
    EXPECT_TRUE(in.good()) << "cannot open the table copy";
    std::vector<fields> out;
    std::string line;
    while (std::getline(in, line)) {
        fields f;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) f.push_back(cell);
        if (!f.empty() && f[0] == kind) out.push_back(fields(f.begin() + 1, f.end()));
    }
    return out;
}

// The copy writes a missing text as "-", so a null pointer in a table is compared as that dash.
std::string or_dash(const char* text) { return text != nullptr ? text : "-"; }

// The default handler is written as "-" in the copy. Other ids index kHandlerNames directly, so a
// new id needs its name at the same position.
std::string handler_name(qvsp_map_handler_id id) {
    return id == QVSP_MAP_HANDLER_DEFAULT ? "-" : qvsp::map::kHandlerNames[id];
}

// rfind with start 0 can match only at the beginning, so this is a prefix test. A key with "ctx"
// further inside is still a value key.
bool is_child_key(const std::string& key) {
    return key.rfind("qvsdk_ctx_", 0) == 0 || key.rfind("_sdkmgr_ctx_", 0) == 0;
}

TEST(MapTables, ContextsMatchTheSeparateCopy) {
    const auto copy = read_tsv("context");
    const auto contexts = qvsp::map::contexts();
    ASSERT_EQ(contexts.size(), 45u);
    // The loop indexes both lists with the same i, so their lengths must agree before it starts.
    ASSERT_EQ(copy.size(), contexts.size());
    for (size_t i = 0; i < contexts.size(); ++i) {
        SCOPED_TRACE(contexts[i].name);
        EXPECT_EQ(copy[i][0], contexts[i].name);
        EXPECT_EQ(copy[i][1], std::to_string(contexts[i].buckets));
        EXPECT_EQ(copy[i][2], std::to_string(contexts[i].row_count));
        EXPECT_EQ(copy[i][3], or_dash(contexts[i].element));
        // The stated row count covers both parts of a context: the family, which other contexts
        // may share, and the rows listed for the context itself.
        EXPECT_EQ(contexts[i].family.size() + contexts[i].rows.size(), contexts[i].row_count);
    }
}

TEST(MapTables, RowsMatchTheSeparateCopyInOrder) {
    const auto copy = read_tsv("row");
    // Runs on across the contexts, so the copy must list its rows context by context, in the order
    // for_each_row visits them.
    size_t at = 0;
    for (const qvsp_map_context_def& context : qvsp::map::contexts()) {
        qvsp::map::for_each_row(context, [&](const qvsp_map_row_def& row) {
            // A failed assertion here leaves only the lambda, not the test. The remaining rows
            // then fail the same way, without reading past the end of the copy.
            ASSERT_LT(at, copy.size());
            const fields& want = copy[at++];
            SCOPED_TRACE(std::string(context.name) + " " + row.key);
            EXPECT_EQ(want[0], context.name);
            EXPECT_EQ(want[1], row.key);
            EXPECT_EQ(want[2], or_dash(row.path));
            EXPECT_EQ(want[3], or_dash(row.selector));
            EXPECT_EQ(want[4], handler_name(row.handler));
        });
    }
    // Catches rows that stand only in the copy, which the loop would not reach.
    EXPECT_EQ(at, copy.size());
}

TEST(MapTables, TotalsOfTheRows) {
    size_t rows = 0, defaults = 0, specials = 0;
    std::set<std::string> value_keys, child_keys;
    for (const qvsp_map_context_def& context : qvsp::map::contexts()) {
        // Made anew for each context: a key may occur in many contexts but only once within one.
        // The two sets outside the loop count distinct keys over the whole map instead.
        std::set<std::string> keys;
        qvsp::map::for_each_row(context, [&](const qvsp_map_row_def& row) {
            ++rows;
            (row.handler == QVSP_MAP_HANDLER_DEFAULT ? defaults : specials)++;
            EXPECT_TRUE(keys.insert(row.key).second) << context.name << " holds " << row.key << " twice";
            const std::string key = row.key;
            if (is_child_key(key)) {
                child_keys.insert(key);
                // A child key carries a '!' between its context and what selects the child, as in
                // "qvsdk_ctx_credit!actor".
                EXPECT_NE(key.find('!'), std::string::npos) << key;
            } else {
                value_keys.insert(key);
            }
        });
    }
    // The two handler counts below add up to this one: 996 + 347 = 1343. The key totals are
    // smaller because contexts repeat the same keys.
    EXPECT_EQ(rows, 1343u);
    EXPECT_EQ(defaults, 996u);
    EXPECT_EQ(specials, 347u);
    EXPECT_EQ(value_keys.size(), 256u);
    EXPECT_EQ(child_keys.size(), 232u);
}

TEST(MapTables, CreditFamiliesComeFromTheirIdLists) {
    std::map<std::string, const qvsp_map_context_def*> by_name;
    // Keeps addresses of the definitions, so contexts() has to refer to tables that stay in place
    // after the loop.
    for (const qvsp_map_context_def& context : qvsp::map::contexts()) by_name[context.name] = &context;
    const auto& album = *by_name.at("qvsdk_ctx_album");
    const auto& work = *by_name.at("qvsdk_ctx_video_work");
    EXPECT_EQ(album.family.size(), 141u);
    EXPECT_EQ(work.family.size(), 32u);
    // The families are shared, not copied.
    EXPECT_EQ(by_name.at("qvsdk_ctx_track")->family.data(), album.family.data());
    for (const char* name : {"qvsdk_ctx_video_series", "qvsdk_ctx_video_feature", "qvsdk_ctx_video_chapter"})
        EXPECT_EQ(by_name.at(name)->family.data(), work.family.data()) << name;
    // The spelling of the named ids is part of the vocabulary.
    auto path_of = [](const qvsp_map_context_def& context, const std::string& key) -> std::string {
        // Searches the family alone, not the context's own rows. An unknown key gives an empty
        // string.
        for (const qvsp_map_row_def& row : context.family)
            if (key == row.key) return row.path;
        return "";
    };
    // The same key leads to different paths: albums select the credit by PARTICIPATION, video
    // works by ROLE. A family can therefore not be exchanged for the other.
    EXPECT_EQ(path_of(album, "qvsdk_ctx_credit!executiveproduder"), "CREDIT[PARTICIPATION/@ID=\"73\"]");
    EXPECT_EQ(path_of(work, "qvsdk_ctx_credit!executiveproduder"), "CREDIT[ROLE/@ID=\"15960\"]");
    EXPECT_EQ(path_of(work, "qvsdk_ctx_credit!actor"), "CREDIT[ROLE/@ID=\"15942\"]");
    // Id 2 is not in the album list although 3 is, so the numbers have gaps and cannot be produced
    // by counting.
    EXPECT_EQ(path_of(album, "qvsdk_ctx_credit!2"), "");
    EXPECT_EQ(path_of(album, "qvsdk_ctx_credit!3"), "CREDIT[PARTICIPATION/@ID=\"3\"]");
}

// Compares addresses, not texts: a second row with identical contents would fail here. The rows
// member holds pointers, which is what lets contexts share one definition.
TEST(MapTables, RowsNamedAsInOtherContextsAreShared) {
    const qvsp_map_row_def* first = nullptr;
    size_t uses = 0;
    for (const qvsp_map_context_def& context : qvsp::map::contexts())
        for (const qvsp_map_row_def* row : context.rows)
            if (std::string(row->key) == "_sdkmgr_val_response_code") {
                if (first == nullptr) first = row;
                EXPECT_EQ(row, first) << context.name;
                ++uses;
            }
    // Without this total the test would also pass if no context used the key at all.
    EXPECT_EQ(uses, 18u);
}

TEST(MapTables, GenericKeysAndListValuesMatchTheSeparateCopy) {
    // Both tables are compared by position, so moving an entry in one of them alone fails even
    // when the set of entries is unchanged.
    const auto generic_copy = read_tsv("generic");
    const auto generic = qvsp::map::generic_keys();
    ASSERT_EQ(generic.size(), 18u);
    ASSERT_EQ(generic_copy.size(), generic.size());
    for (size_t i = 0; i < generic.size(); ++i) {
        EXPECT_EQ(generic_copy[i][0], generic[i].key);
        EXPECT_EQ(generic_copy[i][1], generic[i].path);
    }
    const auto list_copy = read_tsv("list");
    const auto lists = qvsp::map::list_values();
    ASSERT_EQ(lists.size(), 74u);
    ASSERT_EQ(list_copy.size(), lists.size());
    for (size_t i = 0; i < lists.size(); ++i) {
        // Counted from 1, to match the position among the "list" lines of the copy.
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(list_copy[i][0], lists[i].value_key);
        EXPECT_EQ(list_copy[i][1], or_dash(lists[i].context));
        EXPECT_EQ(list_copy[i][2], lists[i].raw_id_key);
        EXPECT_EQ(list_copy[i][3], lists[i].list_type);
        EXPECT_EQ(list_copy[i][4], std::to_string(lists[i].level));
    }
}

// Checks one direction: a row with the list handler needs an entry in the list values. An entry
// that no row uses would pass unnoticed.
TEST(MapTables, ListHandlerRowsAreThoseWithListValueRows) {
    std::set<std::string> list_keys;
    for (const qvsp_map_list_row& row : qvsp::map::list_values()) list_keys.insert(row.value_key);
    size_t list_rows = 0;
    for (const qvsp_map_context_def& context : qvsp::map::contexts())
        qvsp::map::for_each_row(context, [&](const qvsp_map_row_def& row) {
            // Skips this row only, since the return leaves the lambda and for_each_row goes on.
            if (row.handler != QVSP_MAP_HANDLER_LIST_VALUE) return;
            ++list_rows;
            EXPECT_TRUE(list_keys.count(row.key)) << context.name << " " << row.key;
        });
    EXPECT_EQ(list_rows, 138u);
}

}  // namespace
