// The query cache over the SQLite storage provider: its tables against a copy
// extracted apart, keys, life limits, hits, stale records with and without a
// revision, bad records, chained requests, and in-flight keys between sets.
#include <fstream>
#include <sstream>
#include <vector>

#include "cache_fixture.h"
#include "qvsl_dataencode.h"
#include "qvsl_md5.h"

using namespace cache_test;

namespace {

// Drives the query cache's functions directly, through request sets that the fixture builds and
// fills. Most scenarios first store an answer under a request's key with a chosen timestamp, then
// run the pre-pass or a single lookup for a request with the same key. They then check what is
// left in the batch, the pending count, the answer and key kept for the ident, the stored record
// and the audit counters. A lookup that misses leaves its key in flight, so tests that miss end by
// releasing the set's keys. Separate parameterized tests cover the plain calculations and damaged
// records.
constexpr char kTuiAnswer[] =
    "<RESPONSE CODE=\"10000\"><ALBUM><TITLE>Cached</TITLE><REV><LEVEL>3</LEVEL><TAG>abc</TAG></REV></ALBUM>"
    "</RESPONSE>";

// A missing file fails the test without stopping it and gives no rows, so the caller's count
// checks fail too. An empty last cell is lost: "a", tab, "b", tab gives two cells, not three. An
// empty line gives a row without cells, on which at(0) throws.
std::vector<std::vector<std::string>> read_tsv(const std::string& name) {
    std::ifstream in(std::string(QVSL_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    std::vector<std::vector<std::string>> lines;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::string cell;
        std::istringstream split(line);
        while (std::getline(split, cell, '\t')) cells.push_back(cell);
        lines.push_back(cells);
    }
    return lines;
}

// The table marks an absent path with a null pointer and the copy marks it with "-". Mapping null
// first also keeps a null pointer out of the std::string constructor, where it is undefined
// behaviour.
std::string or_dash(const char* text) { return text != nullptr ? text : "-"; }

TEST_F(QueryCache, TablesMatchTheCopyExtractedApart) {
    size_t policy = 0, chained = 0;
    // Rows are paired by position, not by name. Each kind has its own index, so the two kinds may
    // be mixed in the file, but within a kind the order must be the table's.
    for (const auto& cells : read_tsv("qvsp_cache_tables.tsv")) {
        if (cells.at(0) == "policy") {
            ASSERT_EQ(cells.size(), 6u);
            // Checked before the index is used, so a copy with too many rows ends the test instead
            // of reading past the array.
            ASSERT_LT(policy, sdkmgr::kCachePolicyRowCount);
            const sdkmgr::cache_policy_row& row = sdkmgr::kCachePolicyRows[policy++];
            EXPECT_EQ(row.lookup_type, cells[1]);
            EXPECT_EQ(row.never_cached ? "yes" : "no", cells[2]) << cells[1];
            EXPECT_EQ(std::to_string(row.expiry), cells[3]) << cells[1];
            EXPECT_EQ(or_dash(row.id_path), cells[4]) << cells[1];
            EXPECT_EQ(or_dash(row.revision_path), cells[5]) << cells[1];
            EXPECT_EQ(row.client_specific, 1u);
            // And as the built table answers it.
            const sdkmgr_cache_policy* found = nullptr;
            ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_policy_get(cells[1].c_str(), &found), 0u);
            EXPECT_EQ(found->expiry, row.expiry);
        } else {
            // Whatever is not a policy row must be a chained pair, so a misspelt or new row kind
            // fails here rather than being skipped.
            ASSERT_EQ(cells.at(0), "chained");
            ASSERT_LT(chained, sdkmgr::kCacheChainedPairCount);
            const sdkmgr::cache_chained_pair& pair = sdkmgr::kCacheChainedPairs[chained++];
            EXPECT_EQ(pair.chained, cells.at(1));
            EXPECT_EQ(pair.plain, cells.at(2));
            EXPECT_STREQ(_sdkmgr_lookup_qvsp_cache_chained_plain(cells[1].c_str()), cells[2].c_str());
        }
    }
    // The loop alone would not notice a copy shorter than the table, since it would just stop
    // early. The literal counts below also catch a row dropped from both sides at once.
    EXPECT_EQ(policy, sdkmgr::kCachePolicyRowCount);
    EXPECT_EQ(policy, 58u);
    EXPECT_EQ(chained, sdkmgr::kCacheChainedPairCount);
    EXPECT_EQ(chained, 22u);
    // Neither a policy nor a chained entry.
    const sdkmgr_cache_policy* none = nullptr;
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_policy_get("qvsdk_lookup_type_track_link_chained", &none),
              QVSL_MAKE_WARNING(QVSL_PKG_DATATYPES, QVSL_CODE_NOT_FOUND));
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_chained_plain("qvsdk_lookup_type_track_link_chained"), nullptr);
}

TEST_F(QueryCache, KeyIsTheDigestOfIdTypeLanguageAndClient) {
    set_ptr set = make_set();
    add_request(set.get(), "1", kAlbumTui, {{"tui", "12345"}});
    // MD5 of "12345\0qvsdk_lookup_type_album_tui\0eng\0client-1tag-1".
    EXPECT_EQ(key_of(set.get(), "1", kAlbumTui), "07fefc69328af22e8e81a8a05fcabc84");

    // Without an id path the REQUEST's XML is the key text, its IDENT left
    // out (and put back).
    add_request(set.get(), "2", kAlbumToc, {{"toc", "150 20000 40000"}});
    // Requests 2 and 3 differ only in IDENT, and 4 differs from them only in its last offset. If
    // IDENT went into the digest, the same query under another ident could not hit.
    add_request(set.get(), "3", kAlbumToc, {{"toc", "150 20000 40000"}});
    add_request(set.get(), "4", kAlbumToc, {{"toc", "150 20000 40001"}});
    const std::string two = key_of(set.get(), "2", kAlbumToc);
    EXPECT_TRUE(qvsl_md5_is_hex(two.c_str()));
    EXPECT_EQ(two.size(), 32u);
    EXPECT_EQ(two, key_of(set.get(), "3", kAlbumToc));
    EXPECT_NE(two, key_of(set.get(), "4", kAlbumToc));
    EXPECT_NE(request_xml(set.get(), "2").find("IDENT=\"2\""), std::string::npos);

    // A type without a row gives no key.
    hdo_node* request = nullptr;
    // A request that already gave a key is used again, so the failure below comes from the type
    // alone. The find hands out a reference, released at the end; the check in between is an
    // EXPECT so that the release still runs.
    ASSERT_EQ(qvsl_qvsp_request_find(set->connection, "1", &request), 0u);
    char key[SDKMGR_CACHE_KEY_SIZE];
    EXPECT_NE(_sdkmgr_lookup_qvsp_cache_key("qvsdk_lookup_type_track_link_chained", request, "eng", "c", key), 0u);
    EXPECT_EQ(qvsl_hdo_release(request), 0u);
}

// One calculation in seconds: the set's own expiration, the policy row's expiry, and the age limit
// expected from the two. An expiration of -1 means the set gives none.
struct life_case {
    int32_t expiration;
    uint32_t policy_expiry;
    int64_t limit;
};

class LifeLimit : public ::testing::TestWithParam<life_case> {};

// With -1 the policy's expiry is the limit. Otherwise the set's value is raised to at least 3600
// and cut to the policy's: 100 gives 3600, 86400 stays, and 604801 against 604800 gives 604800.
// The policies used here are all longer than an hour, so no case tells which bound wins when they
// conflict.
TEST_P(LifeLimit, SetExpirationWithinTheHourAndThePolicy) {
    const life_case c = GetParam();
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_life_limit(c.expiration, c.policy_expiry), c.limit);
}

INSTANTIATE_TEST_SUITE_P(Cases, LifeLimit,
                         ::testing::Values(life_case{-1, 604800, 604800}, life_case{0, 604800, 3600},
                                           life_case{100, 604800, 3600}, life_case{3599, 172800, 3600},
                                           life_case{3600, 172800, 3600}, life_case{86400, 604800, 86400},
                                           life_case{604800, 604800, 604800}, life_case{604801, 604800, 604800},
                                           life_case{2000000000, 345600, 345600}));

struct expiration_case {
    const char* text;
    int32_t value;
};

class Expiration : public ::testing::TestWithParam<expiration_case> {};

// The whole text must be a number that fits an int32: 2147483647 is kept, one more gives -1, and
// so do a leading space or trailing letters. Since -1 is also "no expiration" for the life limit,
// unreadable text falls back to the policy's expiry instead of acting as 0.
TEST_P(Expiration, OnlyADecimalNumberIsAValue) {
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_expiration(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, Expiration,
                         ::testing::Values(expiration_case{"100", 100}, expiration_case{"0", 0},
                                           expiration_case{"-5", -5}, expiration_case{"2147483647", 2147483647},
                                           expiration_case{"2147483648", -1}, expiration_case{"", -1},
                                           expiration_case{nullptr, -1}, expiration_case{"abc", -1},
                                           expiration_case{"12x", -1}, expiration_case{" 12", -1},
                                           expiration_case{"-", -1}));

TEST_F(QueryCache, FreshAnswerLeavesTheBatch) {
    set_ptr writer = make_set();
    add_request(writer.get(), "1", kAlbumTui, {{"tui", "12345"}});
    store(writer.get(), "1", kAlbumTui, kTuiAnswer, test_now());

    set_ptr set = make_set();
    // The ident differs from the writer's "1", so the hit can only come from the key.
    add_request(set.get(), "7", kAlbumTui, {{"tui", "12345"}});
    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_prepass(set.get()), 0u);
    EXPECT_EQ(request_xml(set.get(), "7"), "");  // out of the batch
    EXPECT_EQ(set->pending, 0u);
    EXPECT_NE(cached_xml(set.get(), "7").find("<TITLE>Cached</TITLE>"), std::string::npos);
    EXPECT_EQ(kept_key(set.get(), "7"), "");  // nothing in flight
    // The counters are kept per lookup type, not per set: the hit is this set's, the write below
    // is the writer's.
    EXPECT_EQ(audit(kAlbumTui, SDKMGR_AUDIT_HITS), 1u);
    EXPECT_EQ(audit(kAlbumTui, SDKMGR_AUDIT_WRITE), 1u);

    // nocache: nothing is looked up.
    set_ptr bypass = make_set();
    // The fresh record is still stored, so the request would leave the batch if the flag were
    // ignored.
    bypass->nocache = 1;
    add_request(bypass.get(), "8", kAlbumTui, {{"tui", "12345"}});
    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_prepass(bypass.get()), 0u);
    EXPECT_NE(request_xml(bypass.get(), "8"), "");
}

TEST_F(QueryCache, StaleAnswerWithRevisionIsSentForARevisionCheck) {
    set_ptr set = make_set();
    add_request(set.get(), "1", kAlbumTui, {{"tui", "12345"}});
    // Ten days is past the life limit, but this answer carries a REV, which is what makes a
    // revision check possible.
    store(set.get(), "1", kAlbumTui, kTuiAnswer, shifted(test_now(), -10 * kDay));

    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_prepass(set.get()), 0u);
    const std::string xml = request_xml(set.get(), "1");
    // The REV is copied from the stored answer into the request, which stays in the batch to be
    // sent.
    EXPECT_NE(xml.find("<REV><LEVEL>3</LEVEL><TAG>abc</TAG></REV>"), std::string::npos) << xml;
    EXPECT_EQ(set->pending, 1u);
    EXPECT_NE(cached_xml(set.get(), "1"), "");  // the older answer stays at hand
    // A kept key alone does not mean that the set owns it in flight: here the key is kept, yet it
    // has no owner.
    EXPECT_EQ(kept_key(set.get(), "1"), key_of(set.get(), "1", kAlbumTui));
    EXPECT_EQ(audit(kAlbumTui, SDKMGR_AUDIT_EXPIRE), 1u);
    EXPECT_EQ(audit(kAlbumTui, SDKMGR_AUDIT_REVCHK), 1u);
    // A revision check enters no in-flight key.
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_inflight_owner(kept_key(set.get(), "1").c_str()), nullptr);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_release_inflight(set.get()), 0u);
}

TEST_F(QueryCache, StaleAnswerWithoutRevisionIsDeletedAndMissed) {
    set_ptr set = make_set();
    add_request(set.get(), "1", kAlbumToc, {{"toc", "150 20000"}});
    // This answer has no REV, so once it is too old there is nothing to ask a revision check
    // about.
    store(set.get(), "1", kAlbumToc, "<RESPONSE CODE=\"10000\"><ALBUM/></RESPONSE>", shifted(test_now(), -8 * kDay));
    const std::string key = key_of(set.get(), "1", kAlbumToc);

    // The not-found warning is the normal result of a miss, not a failure. The lookup is called
    // directly because the pre-pass returns 0 whether its requests hit or miss.
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_lookup(set.get(), "1"), storage_test::kNotFoundWarning);
    EXPECT_EQ(find(storage(), key), nullptr);
    EXPECT_NE(request_xml(set.get(), "1"), "");
    EXPECT_EQ(kept_key(set.get(), "1"), key);
    // From the miss until the release this set is the key's owner, and another set asking for the
    // same key may wait for it.
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_inflight_owner(key.c_str()), set.get());
    EXPECT_EQ(audit(kAlbumToc, SDKMGR_AUDIT_DELETE), 1u);
    EXPECT_EQ(audit(kAlbumToc, SDKMGR_AUDIT_MISS), 1u);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_release_inflight(set.get()), 0u);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_inflight_owner(key.c_str()), nullptr);
}

TEST_F(QueryCache, ExpirationZeroReadsWithinAnHourAndWritesNothing) {
    set_ptr set = make_set(0);
    add_request(set.get(), "1", kAlbumTui, {{"tui", "12345"}});
    add_request(set.get(), "2", kAlbumTui, {{"tui", "777"}});
    store(set.get(), "2", kAlbumTui, kTuiAnswer, test_now());  // refused: E is 0
    EXPECT_EQ(count(storage()), 0u);

    // A set with the default expiration has to do the writing, since the set with 0 stores
    // nothing.
    set_ptr writer = make_set();
    add_request(writer.get(), "1", kAlbumTui, {{"tui", "12345"}});
    // Expiration 0 is raised to the one-hour minimum: 59 minutes are 3540 seconds, below 3600,
    // while the 61 minutes stored further down are 3660.
    store(writer.get(), "1", kAlbumTui, kTuiAnswer, shifted(test_now(), -59 * 60));
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_lookup(set.get(), "1"), 0u);  // 59 minutes: fresh

    // This must replace the record under the same key; if the 59-minute one stayed, the next
    // lookup would hit.
    store(writer.get(), "1", kAlbumTui, kTuiAnswer, shifted(test_now(), -61 * 60));
    set_ptr later = make_set(0);
    add_request(later.get(), "1", kAlbumTui, {{"tui", "12345"}});
    // Past the hour, and no revision check with E 0: deleted and sent.
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_lookup(later.get(), "1"), storage_test::kNotFoundWarning);
    EXPECT_EQ(count(storage()), 0u);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_release_inflight(later.get()), 0u);
}

// Stored values that must not answer a lookup.
struct bad_value {
    const char* name;
    // A function rather than a ready value, so the bytes are made when the test runs and not
    // during static initialization.
    std::string (*make)();
};

// Builds a stored value with the cache's own encoder. The bytes are copied by size, as they may
// contain zeros, before the encoder's buffer and the tree are given back.
std::string encoded(const char* xml) {
    hdo_node* node = tree(xml);
    void* out = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_encode(node, 0, &out, &size), 0u);
    std::string bytes(static_cast<const char*>(out), size);
    EXPECT_EQ(qvsl_dataencode_free(out), 0u);
    EXPECT_EQ(qvsl_hdo_release(node), 0u);
    return bytes;
}

// The first three damage the encoded bytes themselves. The last two are encoded properly and must
// be turned down for their content: an error code, or no code at all.
const bad_value kBadValues[] = {
    {"Garbage", [] { return std::string("not an envelope at all"); }},
    {"Truncated", [] { return encoded(kTuiAnswer).substr(0, 20); }},
    {"OneByteFlipped",
     [] {
         std::string bytes = encoded(kTuiAnswer);
         // Flips a single bit and keeps the length, so a size check alone cannot notice it.
         bytes[bytes.size() / 2] ^= 0x40;
         return bytes;
     }},
    {"ErrorCode", [] { return encoded("<RESPONSE CODE=\"30001\"><ERROR/></RESPONSE>"); }},
    {"NoCode", [] { return encoded("<RESPONSE><ALBUM/></RESPONSE>"); }},
};

// QueryCache is already a test fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class BadRecord : public QueryCache, public ::testing::WithParamInterface<bad_value> {};

TEST_P(BadRecord, IsDeletedAndTheRequestSent) {
    set_ptr set = make_set();
    add_request(set.get(), "1", kAlbumTui, {{"tui", "12345"}});
    const std::string key = key_of(set.get(), "1", kAlbumTui);
    // Written straight to the storage, past the cache's encoder, and stamped now, so the deletion
    // can only be due to the value and not to its age.
    ASSERT_EQ(insert(storage(), key, GetParam().make(), test_now()), 0u);

    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_lookup(set.get(), "1"), storage_test::kNotFoundWarning);
    EXPECT_EQ(find(storage(), key), nullptr);
    EXPECT_NE(request_xml(set.get(), "1"), "");
    EXPECT_EQ(cached_xml(set.get(), "1"), "");
    EXPECT_EQ(audit(kAlbumTui, SDKMGR_AUDIT_DELETE), 1u);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_release_inflight(set.get()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Values, BadRecord, ::testing::ValuesIn(kBadValues),
                         [](const auto& info) { return std::string(info.param.name); });

// A chained request after the album TOC lookup it takes its TUI from.
void add_chained(sdkmgr_lookup_request_set* set, const char* ident, const char* input_ident) {
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    hdo_node* request = nullptr;
    ASSERT_EQ(_sdkmgr_qvsp_request_for_type("qvsdk_lookup_type_album_tui_chained", &request), 0u);
    hdo_node* locator = nullptr;
    ASSERT_EQ(qvsl_hdo_create(&locator), 0u);
    // The locator's IDENT names the earlier request whose answer supplies the TUI.
    ASSERT_EQ(qvsl_hdo_value_add_text(locator, "IDENT", input_ident, 0, nullptr), 0u);
    ASSERT_EQ(qvsl_hdo_child_add(request, "INPUT_LOCATOR", locator, 0), 0u);
    ASSERT_EQ(qvsl_hdo_release(locator), 0u);
    ASSERT_EQ(qvsl_qvsp_request_add_with_ident(set->connection, request, ident, "", 0), 0u);
    ASSERT_EQ(qvsl_hdo_release(request), 0u);
    // The type and the pending count are entered by hand, because the request is added to the
    // connection directly. The pre-pass finds the type under the ident and later replaces it
    // there.
    ASSERT_EQ(qvsl_stringmap_set(set->ident_map, ident, "qvsdk_lookup_type_album_tui_chained"), 0u);
    ++set->pending;
}

TEST_F(QueryCache, ChainedRequestBecomesATuiRequestFromACachedInput) {
    set_ptr writer = make_set();
    add_request(writer.get(), "1", kAlbumToc, {{"toc", "150 20000"}});
    store(writer.get(), "1", kAlbumToc,
          "<RESPONSE CODE=\"10000\"><ALBUM_MATCH><ALBUM_LOCATOR><TUI><ID>555</ID><TAG>t</TAG></TUI></ALBUM_LOCATOR>"
          "</ALBUM_MATCH></RESPONSE>",
          test_now());

    set_ptr set = make_set();
    // The input request comes before the chained one, so its answer is already at hand when the
    // chained one is resolved.
    add_request(set.get(), "1", kAlbumToc, {{"toc", "150 20000"}});
    add_chained(set.get(), "2", "1");
    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_prepass(set.get()), 0u);

    const char* type = nullptr;
    // The map now holds the plain type instead of the chained one, so later steps treat the
    // request as an ordinary TUI lookup.
    ASSERT_EQ(qvsl_stringmap_get(set->ident_map, "2", &type), 0u);
    EXPECT_STREQ(type, kAlbumTui);
    const std::string xml = request_xml(set.get(), "2");
    EXPECT_NE(xml.find("INPUT=\"TUI_ID\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<TUI><ID>555</ID><TAG>t</TAG></TUI>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("INPUT_LOCATOR"), std::string::npos) << xml;
    // Looked up as a plain TUI request: a miss, in flight under the TUI key.
    EXPECT_EQ(kept_key(set.get(), "2"), key_of(set.get(), "2", kAlbumTui));
    // Two were pending: the TOC request was answered from the cache, and the rewritten one still
    // has to be sent.
    EXPECT_EQ(set->pending, 1u);
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_release_inflight(set.get()), 0u);
}

TEST_F(QueryCache, ChainedRequestWithALongIdentIsResolvedToo) {
    // Idents of 100 and 200 characters, to show that resolving an input does not depend on idents
    // being short.
    const std::string input(100, 'i');
    const std::string chained(200, 'c');
    set_ptr writer = make_set();
    add_request(writer.get(), input.c_str(), kAlbumToc, {{"toc", "150 20000"}});
    store(writer.get(), input.c_str(), kAlbumToc,
          "<RESPONSE CODE=\"10000\"><ALBUM_MATCH><ALBUM_LOCATOR><TUI><ID>555</ID></TUI></ALBUM_LOCATOR>"
          "</ALBUM_MATCH></RESPONSE>",
          test_now());

    set_ptr set = make_set();
    add_request(set.get(), input.c_str(), kAlbumToc, {{"toc", "150 20000"}});
    add_chained(set.get(), chained.c_str(), input.c_str());
    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_prepass(set.get()), 0u);
    const char* type = nullptr;
    ASSERT_EQ(qvsl_stringmap_get(set->ident_map, chained.c_str(), &type), 0u);
    EXPECT_STREQ(type, kAlbumTui);
    EXPECT_EQ(kept_key(set.get(), chained.c_str()), key_of(set.get(), chained.c_str(), kAlbumTui));
    EXPECT_EQ(_sdkmgr_lookup_qvsp_cache_release_inflight(set.get()), 0u);
}

TEST_F(QueryCache, ChainedRequestWithoutAnInputTuiIsAnsweredLocally) {
    set_ptr writer = make_set();
    add_request(writer.get(), "1", kAlbumToc, {{"toc", "150 20000"}});
    // The input is a hit, but its answer holds no TUI for the chained request to take.
    store(writer.get(), "1", kAlbumToc, "<RESPONSE CODE=\"10000\"><ALBUM/></RESPONSE>", test_now());

    set_ptr set = make_set();
    add_request(set.get(), "1", kAlbumToc, {{"toc", "150 20000"}});
    add_chained(set.get(), "2", "1");
    // The type with neither a policy nor a chained entry ends the pre-pass.
    add_request(set.get(), "3", "qvsdk_lookup_type_track_link_chained", {});
    // The same TOC as request 1, so it would be a hit if the pre-pass reached it. That it stays in
    // the batch shows the pre-pass stopped at request 3.
    add_request(set.get(), "4", kAlbumToc, {{"toc", "150 20000"}});
    ASSERT_EQ(_sdkmgr_lookup_qvsp_cache_prepass(set.get()), 0u);

    EXPECT_EQ(request_xml(set.get(), "2"), "");
    // The error answer is made without sending anything and carries the chained request's own
    // ident, so the caller reads it like any other answer.
    EXPECT_EQ(cached_xml(set.get(), "2"),
              "<RESPONSE CODE=\"50002\" SCOPE=\"REQUEST\" IDENT=\"2\"><ERROR><RETRY>N</RETRY>"
              "<MESSAGE>QVSP: Chained input not found</MESSAGE><CODE>50002</CODE></ERROR></RESPONSE>");
    EXPECT_NE(request_xml(set.get(), "4"), "");  // not looked up
    // Of four requests, 1 was a hit and 2 was answered locally; 3 and 4 are left to send.
    EXPECT_EQ(set->pending, 2u);
}

}  // namespace
