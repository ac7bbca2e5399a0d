/*
 * Checks the qvsl_hashtable functions from the outside, through return codes, output values and
 * the order in which entries are listed. Tests build a table with make_table, fill it through put
 * or the raw insert call and read it back with text_of and keys_of. State that outlives a single
 * call sits in the map behind freed(), which has to be cleared before it is compared, and in the
 * countdown set by qvsl_memory_fail_after, which has to be ended with -1 before normal calls go
 * on. One long randomised test replays its operations on a plain vector and compares both after
 * each step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "container_fixture.h"
#include "qvsl_table_walk.h"

using namespace container_test;

namespace {

class Hashtable : public ContainerTest {};

// Counts the free function's calls per value pointer.
std::map<void*, int>& freed() {
    // A local static outlives the test that filled it, so each comparison needs a cleared map
    // first. A pointer that was never freed has no entry, so comparing the whole map also catches
    // a call for an unexpected pointer.
    static std::map<void*, int> calls;
    return calls;
}
// Only counts and releases nothing, so a double free shows up as a count of 2 instead of a crash.
// The tests pass addresses of fixture members, which must not be given to a real deallocator.
void count_free(void* value, uint32_t) { ++freed()[value]; }

// For tests that watch the free function. The base SetUp runs first, then the call map is emptied
// so that counts from an earlier test cannot leak in.
class HashtableFree : public ContainerTest {
protected:
    void SetUp() override {
        ContainerTest::SetUp();
        freed().clear();
    }
    // Only the addresses matter: they are three distinguishable values to reference. As fixture
    // members they outlive the tables declared in a test body, whose deletion may still call
    // count_free on them.
    int a_ = 0, b_ = 0, c_ = 0;
};

}  // namespace

// Buckets are picked by masking the hash with the count minus one, as the copy tests below compute
// it. With 48 the mask would be 47 (101111 in binary), and buckets 16 to 31 could never be chosen.
// One bucket is valid: the mask is 0 and each key lands in bucket 0.
TEST_F(Hashtable, BucketCountMustBeANonzeroPowerOfTwo) {
    const struct {
        uint32_t buckets;
        qvsl_error_code code;
    } cases[] = {{0, kInvalidArg}, {48, kInvalidArg}, {3, kInvalidArg}, {0x80000001u, kInvalidArg},
                 {1, 0},           {2, 0},            {64, 0},          {4096, 0}};
    for (const auto& c : cases) {
        qvsl_hashtable* table = nullptr;
        EXPECT_EQ(qvsl_hashtable_create(&table, c.buckets, 0, nullptr), c.code) << c.buckets;
        // Starting from null, this shows two things: success always stores a table, and a refused
        // count leaves the pointer null.
        EXPECT_EQ(table == nullptr, c.code != 0);
        // Also runs for the refused rows, where the table is null; deleting null counts as
        // success.
        EXPECT_EQ(qvsl_hashtable_delete(table), 0u);
    }
    EXPECT_EQ(qvsl_hashtable_create(nullptr, 16, 0, nullptr), kInvalidArg);
}

TEST_F(Hashtable, OneBucketHoldsEveryKeyInOneChain) {
    // A single bucket forces all 200 keys to collide, so lookups and removals depend on key
    // comparison and on correct relinking of the chain.
    auto table = make_table(1, 0);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(put(table.get(), ("key" + std::to_string(i)).c_str(), std::to_string(i)), 0u);
    // Remove the head, the tail and every third in between.
    for (int i = 0; i < 200; i += 3) ASSERT_EQ(qvsl_hashtable_remove(table.get(), ("key" + std::to_string(i)).c_str()), 0u);
    ASSERT_EQ(qvsl_hashtable_remove(table.get(), "key199"), 0u);
    for (int i = 0; i < 200; ++i) {
        const std::string key = "key" + std::to_string(i);
        // Repeats the removals above: 0, 3, ... 198 are 67 keys, and 199 goes separately because
        // 199 % 3 is 1. That leaves 200 - 67 - 1 = 132 entries.
        const bool gone = i % 3 == 0 || i == 199;
        // text_of turns a failed lookup into its code in angle brackets, so one string comparison
        // covers both the value and the failure.
        EXPECT_EQ(text_of(table.get(), key.c_str()), gone ? "<" + std::to_string(kNotFound) + ">" : std::to_string(i));
    }
    uint32_t count = 0;
    EXPECT_EQ(qvsl_hashtable_count(table.get(), &count), 0u);
    EXPECT_EQ(count, 200u - 67u - 1u);
}

// The pairs that must stay apart without case sensitivity differ by 0x20 in one byte, just as
// upper and lower case letters do. Folding by flipping or clearing that bit without a letter range
// check would merge them.
TEST_F(Hashtable, KeysFoldOnlyAsciiLettersUnlessCaseSensitive) {
    const struct {
        uint32_t flags;
        const char* first;
        const char* second;
        bool same;
    } cases[] = {
        {0, "Genre", "GENRE", true},
        {0, "genre", "gEnRe", true},
        {0, "\xC3\xA9", "\xC3\x89", false},  // bytes from 0x80 are never folded
        {0, "a[", "a{", false},              // 0x5B and 0x7B: not letters
        {0, "x@", "x`", false},
        {QVSL_HASHTABLE_CASE_SENSITIVE, "Genre", "GENRE", false},
        {QVSL_HASHTABLE_CASE_SENSITIVE, "Genre", "Genre", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        auto table = make_table(16, c.flags);
        ASSERT_EQ(put(table.get(), c.first, "one"), 0u);
        ASSERT_EQ(put(table.get(), c.second, "two"), 0u);
        uint32_t count = 0;
        EXPECT_EQ(qvsl_hashtable_count(table.get(), &count), 0u);
        // A folded match makes the second put replace the first, leaving one entry with "two";
        // otherwise both entries exist with their own values.
        EXPECT_EQ(count, c.same ? 1u : 2u);
        EXPECT_EQ(text_of(table.get(), c.first), c.same ? "two" : "one");
        EXPECT_EQ(text_of(table.get(), c.second), "two");
        // A replaced entry keeps the key text it was first given.
        EXPECT_EQ(keys_of(table.get()).front(), c.first);
    }
}

TEST_F(Hashtable, VeryLongKeysFollowTheSameRules) {
    // 70000 does not fit in 16 bits; a length cut to that width would become 70000 - 65536 = 4464.
    const std::string lower(70000, 'k');
    const std::string upper(70000, 'K');
    // Begins with the whole of the shorter key, so a comparison that ignored the length or stopped
    // at the shorter one would take the two for equal.
    const std::string longer = lower + "k";
    for (const uint32_t flags : {0u, QVSL_HASHTABLE_CASE_SENSITIVE}) {
        auto table = make_table(8, flags);
        ASSERT_EQ(put(table.get(), lower.c_str(), "lower"), 0u);
        ASSERT_EQ(put(table.get(), upper.c_str(), "upper"), 0u);
        ASSERT_EQ(put(table.get(), longer.c_str(), "longer"), 0u);
        EXPECT_EQ(text_of(table.get(), lower.c_str()), flags == 0 ? "upper" : "lower");
        EXPECT_EQ(text_of(table.get(), longer.c_str()), "longer");
        // Without case the upper key replaces the lower one, leaving it and the longer key; with
        // case all three stay.
        EXPECT_EQ(keys_of(table.get()).size(), flags == 0 ? 2u : 3u);
    }
}

TEST_F(Hashtable, KeysWithTheSameHashAreTwoEntries) {
    // 'A'*33 + 'Z' == 'B'*33 + '9': the same hash with and without case.
    ASSERT_EQ(reference_hash("AZ", true), reference_hash("B9", true));
    // The sums are 65 * 33 + 90 = 2235 and 66 * 33 + 57 = 2235. Equal hashes share a bucket
    // whatever the bucket count, so only comparing the key text can tell these entries apart, in
    // each of the six combinations.
    for (const uint32_t flags : {0u, QVSL_HASHTABLE_CASE_SENSITIVE}) {
        for (const uint32_t buckets : {1u, 4u, 64u}) {
            auto table = make_table(buckets, flags);
            ASSERT_EQ(put(table.get(), "AZ", "first"), 0u);
            ASSERT_EQ(put(table.get(), "B9", "second"), 0u);
            EXPECT_EQ(text_of(table.get(), "AZ"), "first");
            EXPECT_EQ(text_of(table.get(), "B9"), "second");
            // Starts at a value that cannot be right, so a call that reports success without
            // writing the count is noticed.
            uint32_t count = 9;
            EXPECT_EQ(qvsl_hashtable_key_count(table.get(), "AZ", &count), 0u);
            EXPECT_EQ(count, 1u);
            // Removal must match on text as well: dropping the first entry with this hash could
            // delete the wrong key.
            EXPECT_EQ(qvsl_hashtable_remove(table.get(), "AZ"), 0u);
            EXPECT_EQ(text_of(table.get(), "AZ"), "<" + std::to_string(kNotFound) + ">");
            EXPECT_EQ(text_of(table.get(), "B9"), "second");
        }
    }
}

TEST_F(Hashtable, DuplicateKeysAreCountedAndReachedByOrdinal) {
    auto table = make_table(64, QVSL_HASHTABLE_DUPLICATES);
    for (const char* text : {"v0", "v1", "v2"}) ASSERT_EQ(put(table.get(), "key", text), 0u);
    uint32_t count = 0;
    // Duplicates are matched under the same folding as lookups, so "KEY" counts the three entries
    // stored as "key".
    EXPECT_EQ(qvsl_hashtable_key_count(table.get(), "KEY", &count), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(text_of(table.get(), "key", 2), "v2");
    EXPECT_EQ(text_of(table.get(), "key", 3), "<" + std::to_string(kNotFound) + ">");

    // Replacing the first duplicate makes it the last one.
    ASSERT_EQ(qvsl_hashtable_update_nth(table.get(), "key", 0, "new", 4, 1), 0u);
    EXPECT_EQ(text_of(table.get(), "key", 0), "v1");
    EXPECT_EQ(text_of(table.get(), "key", 2), "new");
    // Ordinals start at 0 and the key has three entries, so 3 is one past the last. An update
    // never adds an entry.
    EXPECT_EQ(qvsl_hashtable_update_nth(table.get(), "key", 3, "x", 2, 1), kNotFound);

    // The order here is v1, v2, new. Ordinal 1 takes v2 from the middle, then a plain remove takes
    // the first one left, v1. Null outputs are accepted when the caller does not want the value.
    EXPECT_EQ(qvsl_hashtable_take_nth(table.get(), "key", 1, nullptr, nullptr), 0u);  // v2
    EXPECT_EQ(qvsl_hashtable_remove(table.get(), "key"), 0u);                        // v1
    EXPECT_EQ(text_of(table.get(), "key"), "new");
    // Counting an absent key succeeds with 0, unlike looking it up, which fails with kNotFound.
    EXPECT_EQ(qvsl_hashtable_key_count(table.get(), "other", &count), 0u);
    EXPECT_EQ(count, 0u);
}

// Reading the entries of one key by rising index continues from the entry
// found last; going back, another key, or a change in between start over.
TEST_F(Hashtable, WalkingAKeyByIndexSeesEveryChange) {
    auto table = make_table(1, QVSL_HASHTABLE_DUPLICATES);  // one chain: both keys interleave
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(put(table.get(), "key", "k" + std::to_string(i)), 0u);
        ASSERT_EQ(put(table.get(), "other", "o" + std::to_string(i)), 0u);
    }
    // Reads 1 and 3 of the same key go forward, so the second may continue from the first. The
    // reads after them break that run by switching keys, changing the case of the key and going
    // back.
    EXPECT_EQ(text_of(table.get(), "key", 1), "k1");
    EXPECT_EQ(text_of(table.get(), "key", 3), "k3");
    EXPECT_EQ(text_of(table.get(), "other", 4), "o4");
    EXPECT_EQ(text_of(table.get(), "KEY", 4), "k4");
    EXPECT_EQ(text_of(table.get(), "key", 2), "k2");
    // Removes k1, which leaves k0, k2, k3, k4, k5, so ordinal 2 is now k3. A remembered position
    // that ignored the removal would still count k1 and give k2.
    ASSERT_EQ(qvsl_hashtable_take_nth(table.get(), "key", 1, nullptr, nullptr), 0u);
    EXPECT_EQ(text_of(table.get(), "key", 2), "k3");
    // The new entry is appended as the sixth, so it must be found at ordinal 5 and nothing at 6.
    ASSERT_EQ(put(table.get(), "key", "k6"), 0u);
    EXPECT_EQ(text_of(table.get(), "key", 5), "k6");
    EXPECT_EQ(text_of(table.get(), "key", 6), "<" + std::to_string(kNotFound) + ">");
    // Clearing releases the entry a remembered position refers to, so the next read must start
    // over and find nothing.
    ASSERT_EQ(qvsl_hashtable_clear(table.get()), 0u);
    EXPECT_EQ(text_of(table.get(), "key", 1), "<" + std::to_string(kNotFound) + ">");
}

TEST_F(Hashtable, SettingAKeyAgainMovesItLast) {
    auto table = make_table(8, 0);
    for (const char* key : {"a", "b", "c", "d"}) ASSERT_EQ(put(table.get(), key, key), 0u);
    // The entry moves behind d and takes the new value, but keeps its first spelling: the list
    // below ends in "a", not "A".
    ASSERT_EQ(put(table.get(), "A", "again"), 0u);
    EXPECT_EQ(keys_of(table.get()), (std::vector<std::string>{"b", "c", "d", "a"}));
    // An update moves its entry last just as an insert over an existing key does, giving c, d, a,
    // b.
    ASSERT_EQ(qvsl_hashtable_update(table.get(), "b", "upd", 4, 1), 0u);
    EXPECT_EQ(keys_of(table.get()), (std::vector<std::string>{"c", "d", "a", "b"}));
    EXPECT_EQ(qvsl_hashtable_update(table.get(), "zz", "x", 2, 1), kNotFound);
    // Takes d from the middle first and c from the front next, so both ways of relinking the entry
    // order are covered.
    ASSERT_EQ(qvsl_hashtable_remove(table.get(), "d"), 0u);
    ASSERT_EQ(qvsl_hashtable_remove(table.get(), "c"), 0u);  // the first entry
    EXPECT_EQ(keys_of(table.get()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(text_of(table.get(), "a"), "again");
    EXPECT_EQ(text_of(table.get(), "b"), "upd");
}

TEST_F(Hashtable, IndexAccessPastTheLastEntryIsOutOfRange) {
    auto table = make_table(8, 0);
    const char* key = "untouched";
    EXPECT_EQ(qvsl_hashtable_get_by_index(table.get(), 0, &key, nullptr, nullptr), kOutOfRange);
    // A failed read leaves the caller's output as it was, here the pointer set before the call.
    EXPECT_STREQ(key, "untouched");
    EXPECT_EQ(qvsl_hashtable_lookup(table.get(), "a", nullptr, nullptr), kNotFound);
    ASSERT_EQ(put(table.get(), "a", "1"), 0u);
    ASSERT_EQ(put(table.get(), "b", "2"), 0u);
    void* value = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(qvsl_hashtable_get_by_index(table.get(), 1, &key, &value, &size), 0u);
    EXPECT_STREQ(key, "b");
    EXPECT_STREQ(static_cast<const char*>(value), "2");
    // The stored size counts the terminating zero: "2" is one character plus one byte.
    EXPECT_EQ(size, 2u);
    EXPECT_EQ(qvsl_hashtable_get_by_index(table.get(), 2, &key, nullptr, nullptr), kOutOfRange);
    // The largest index must not wrap round to a valid one, as it would if the range check added 1
    // to it.
    EXPECT_EQ(qvsl_hashtable_get_by_index(table.get(), UINT32_MAX, &key, nullptr, nullptr), kOutOfRange);
    EXPECT_TRUE(reports().empty());  // warnings never reach the hook
}

// Random operations against a plain model of the rules: entries in insertion
// order; the n-th entry of a key is its n-th in that order; replacing moves an
// entry last; index accesses jump back and forth across the cursor.
TEST_F(Hashtable, RandomOperationsMatchAModelOfTheRules) {
    // A small pool makes hits and replacements frequent. It mixes spellings that fold together,
    // the colliding pair AZ and B9, and two-byte keys that must never fold.
    const std::vector<std::string> pool = {"alpha", "ALPHA", "Alpha", "beta", "gamma", "AZ", "B9", "az", "b9",
                                           "delta", "\xC3\xA9", "\xC3\x89", "e", "E"};
    // The model reads two of these bits, 0x10 for exact case and 0x40 for duplicates. Runs that
    // add 0x01 must therefore give the same visible results as the rules without it.
    for (const uint32_t flags : {0u, 0x10u, 0x40u, 0x50u, 0x01u, 0x41u}) {
        for (const uint32_t buckets : {1u, 8u}) {
            SCOPED_TRACE("flags " + std::to_string(flags) + " buckets " + std::to_string(buckets));
            const bool exact = (flags & 0x10) != 0;
            const bool dups = (flags & 0x40) != 0;
            // Restates key equality independently of the table: same length, then bytes compared
            // after mapping only a to z to upper case.
            auto same = [&](const std::string& a, const std::string& b) {
                if (a.size() != b.size()) return false;
                for (size_t i = 0; i < a.size(); ++i) {
                    unsigned char x = a[i], y = b[i];
                    if (!exact && x >= 'a' && x <= 'z') x -= 32;
                    if (!exact && y >= 'a' && y <= 'z') y -= 32;
                    if (x != y) return false;
                }
                return true;
            };
            std::vector<std::pair<std::string, std::string>> model;
            // Gives the position of the n-th entry with this key, or -1. The counter goes down
            // only on a match, because && stops early: for n = 1 the first match sees 1 and lowers
            // it to 0, and the second match is returned.
            auto nth = [&](const std::string& key, uint32_t n) -> long {
                for (size_t i = 0; i < model.size(); ++i) {
                    if (same(model[i].first, key) && n-- == 0) return static_cast<long>(i);
                }
                return -1;
            };
            auto table = make_table(buckets, flags);
            // The seed is fixed per combination, so a failure repeats exactly; 0x10 with 8 buckets
            // gives 16 * 31 + 8 = 504.
            std::mt19937 rng(flags * 31 + buckets);
            for (int step = 0; step < 3000; ++step) {
                const std::string& key = pool[rng() % pool.size()];
                const std::string value = "v" + std::to_string(step);
                // Picks ordinal 0, 1 or 2, which often does not exist, so the kNotFound path is
                // tested as much as the hits. Without duplicates only 0 can ever match.
                const uint32_t n = rng() % 3;
                switch (rng() % 6) {
                    case 0:
                    case 1: {
                        ASSERT_EQ(put(table.get(), key.c_str(), value), 0u);
                        // With duplicates an insert always appends, so the model must not look for
                        // an entry to replace.
                        const long at = dups ? -1 : nth(key, 0);
                        std::string stored = key;
                        if (at >= 0) {
                            // The first spelling has to be copied out before the erase destroys
                            // the element that holds it.
                            stored = model[at].first;
                            model.erase(model.begin() + at);
                        }
                        model.emplace_back(stored, value);
                        break;
                    }
                    case 2: {
                        const long at = nth(key, n);
                        ASSERT_EQ(qvsl_hashtable_update_nth(table.get(), key.c_str(), n, value.c_str(),
                                                            static_cast<uint32_t>(value.size() + 1), 1),
                                  at < 0 ? kNotFound : 0u);
                        if (at >= 0) {
                            // As with an insert, the entry goes last under its old spelling; here
                            // the ordinal also picks which duplicate moves.
                            const std::string stored = model[at].first;
                            model.erase(model.begin() + at);
                            model.emplace_back(stored, value);
                        }
                        break;
                    }
                    case 3: {
                        const long at = nth(key, n);
                        ASSERT_EQ(qvsl_hashtable_take_nth(table.get(), key.c_str(), n, nullptr, nullptr),
                                  at < 0 ? kNotFound : 0u);
                        if (at >= 0) model.erase(model.begin() + at);
                        break;
                    }
                    case 4: {
                        const long at = nth(key, 0);
                        // A plain remove takes the earliest entry of the key, hence ordinal 0 in
                        // the model even when duplicates exist.
                        ASSERT_EQ(qvsl_hashtable_remove(table.get(), key.c_str()), at < 0 ? kNotFound : 0u);
                        if (at >= 0) model.erase(model.begin() + at);
                        break;
                    }
                    case 5: {
                        const long at = nth(key, n);
                        ASSERT_EQ(text_of(table.get(), key.c_str(), n),
                                  at < 0 ? "<" + std::to_string(kNotFound) + ">" : model[at].second);
                        uint32_t count = 99;
                        ASSERT_EQ(qvsl_hashtable_key_count(table.get(), key.c_str(), &count), 0u);
                        ASSERT_EQ(count, static_cast<uint32_t>(std::count_if(
                                             model.begin(), model.end(), [&](const auto& e) { return same(e.first, key); })));
                        break;
                    }
                }
                uint32_t count = 0;
                ASSERT_EQ(qvsl_hashtable_count(table.get(), &count), 0u);
                ASSERT_EQ(count, model.size());
                // The walk without the cursor lists the same entries in the same
                // order, and leaves the index access below its cursor.
                size_t walked = 0;
                qvsl::table_item item{};
                // A null position starts the walk, and the call advances it until it returns
                // false. The counter goes up only after the body, so inside the loop it is the
                // index of the current entry.
                for (const void* position = nullptr; qvsl::hashtable_walk(table.get(), &position, &item); ++walked) {
                    // Must come before the model is indexed: a walk that returns too many entries
                    // would otherwise read past the end of the vector.
                    ASSERT_LT(walked, model.size());
                    ASSERT_EQ(std::string(item.key, item.key_length), model[walked].first);
                    ASSERT_STREQ(static_cast<const char*>(item.value), model[walked].second.c_str());
                }
                ASSERT_EQ(walked, model.size());
                for (int probe = 0; probe < 3; ++probe) {
                    // The range includes one index past the end, so kOutOfRange gets tested too.
                    // The added 1 also keeps the modulus from being zero when the table is empty.
                    const uint32_t index = static_cast<uint32_t>(rng() % (model.size() + 1));
                    const char* got_key = nullptr;
                    void* got_value = nullptr;
                    const qvsl_error_code code = qvsl_hashtable_get_by_index(table.get(), index, &got_key, &got_value, nullptr);
                    if (index == model.size()) {
                        ASSERT_EQ(code, kOutOfRange);
                    } else {
                        ASSERT_EQ(code, 0u);
                        ASSERT_EQ(got_key, model[index].first);
                        ASSERT_STREQ(static_cast<const char*>(got_value), model[index].second.c_str());
                    }
                }
            }
            ASSERT_EQ(qvsl_hashtable_clear(table.get()), 0u);
            EXPECT_EQ(keys_of(table.get()), std::vector<std::string>{});
            ASSERT_EQ(put(table.get(), "after", "clear"), 0u);  // still usable
            EXPECT_EQ(text_of(table.get(), exact ? "after" : "AFTER"), "clear");
        }
    }
}

TEST_F(Hashtable, CopiedValuesAreOwnedAlignedAndAbsentValuesAllowed) {
    auto table = make_table(16, 0);
    char buffer[8] = "before";
    ASSERT_EQ(qvsl_hashtable_insert(table.get(), "copied", buffer, sizeof buffer, 1), 0u);
    ASSERT_EQ(qvsl_hashtable_insert(table.get(), "referenced", buffer, sizeof buffer, 0), 0u);
    // A null value is allowed only together with size 0. Such an entry exists, so looking it up
    // succeeds and gives null and 0.
    ASSERT_EQ(qvsl_hashtable_insert(table.get(), "absent", nullptr, 0, 1), 0u);
    // Changing the source after the inserts separates the two modes: the copied entry keeps
    // "before", while the referenced one still returns this buffer's address.
    std::strcpy(buffer, "after");
    EXPECT_EQ(text_of(table.get(), "copied"), "before");
    void* value = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(qvsl_hashtable_lookup(table.get(), "referenced", &value, &size), 0u);
    EXPECT_EQ(value, buffer);
    EXPECT_EQ(size, sizeof buffer);
    ASSERT_EQ(qvsl_hashtable_lookup(table.get(), "copied", &value, &size), 0u);
    EXPECT_NE(value, buffer);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(value) % alignof(std::max_align_t), 0u);
    // Both outputs get other values first, so the null and the 0 checked below must have been
    // written by the lookup.
    value = buffer;
    size = 7;
    ASSERT_EQ(qvsl_hashtable_lookup(table.get(), "absent", &value, &size), 0u);
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(size, 0u);

    // Structures survive the copy: a value copied from any key length is
    // aligned as a heap block would be.
    struct record {
        // Holds a double, a pointer and a 64-bit integer, types whose access through a misaligned
        // pointer is undefined.
        double weight;
        void* next;
        uint64_t id;
    };
    // Varies the key length so that a value stored directly behind its key text, without padding,
    // would end up misaligned for some of them.
    for (const char* key : {"k", "kk", "kkkkkkkkkkkkkkk", "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"}) {
        const record r{2.5, nullptr, 77};
        ASSERT_EQ(qvsl_hashtable_insert(table.get(), key, &r, sizeof r, 1), 0u);
        ASSERT_EQ(qvsl_hashtable_lookup(table.get(), key, &value, nullptr), 0u);
        const auto* stored = static_cast<const record*>(value);
        EXPECT_EQ(stored->weight, 2.5);
        EXPECT_EQ(stored->id, 77u);
    }
}

TEST_F(HashtableFree, TheFreeFunctionRunsForReferencedValuesOnRemoveClearAndDelete) {
    auto table = make_table(16, 0, count_free);
    ASSERT_EQ(qvsl_hashtable_insert(table.get(), "a", &a_, sizeof a_, 0), 0u);
    ASSERT_EQ(qvsl_hashtable_insert(table.get(), "b", &b_, sizeof b_, 0), 0u);
    ASSERT_EQ(qvsl_hashtable_insert(table.get(), "copied", &c_, sizeof c_, 1), 0u);
    ASSERT_EQ(qvsl_hashtable_remove(table.get(), "a"), 0u);
    // Compares the whole map, so an unexpected call for b_ or for the table's own copy of c_ would
    // fail here too.
    EXPECT_EQ(freed(), (std::map<void*, int>{{&a_, 1}}));

    // Take hands a referenced value back without freeing it ...
    void* value = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(qvsl_hashtable_take(table.get(), "b", &value, &size), 0u);
    EXPECT_EQ(value, &b_);
    EXPECT_EQ(size, sizeof b_);
    // ... and a copied one goes with its entry.
    ASSERT_EQ(qvsl_hashtable_take(table.get(), "copied", &value, &size), 0u);
    // The copy dies with its entry, so there is no pointer the caller could own; the outputs are
    // set to null and 0 although the call succeeds.
    EXPECT_EQ(value, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(qvsl_hashtable_take(table.get(), "copied", &value, &size), kNotFound);
    EXPECT_EQ(freed(), (std::map<void*, int>{{&a_, 1}}));

    // After the take the caller holds b_ again, and this insert puts it back under the table's
    // care. The clear that follows must then free it exactly once.
    ASSERT_EQ(qvsl_hashtable_insert(table.get(), "b", &b_, sizeof b_, 0), 0u);
    ASSERT_EQ(qvsl_hashtable_clear(table.get()), 0u);
    EXPECT_EQ(freed(), (std::map<void*, int>{{&a_, 1}, {&b_, 1}}));
    ASSERT_EQ(qvsl_hashtable_insert(table.get(), "c", &c_, sizeof c_, 0), 0u);
    // Deletes the table here instead of at the end of the scope, so that the last free call can be
    // checked.
    table.reset();
    EXPECT_EQ(freed(), (std::map<void*, int>{{&a_, 1}, {&b_, 1}, {&c_, 1}}));
}

TEST_F(HashtableFree, ReplacedEntriesAreFreedAtOnceUnlessAThreadSafeTableHandedThemOut) {
    // A replaced entry is kept only when the table is thread-safe, the entry was read, and
    // free-replaced is not set. The other rows each break one of these conditions.
    const struct {
        uint32_t flags;
        bool read;
        bool kept;
    } cases[] = {
        {0, true, false},
        {QVSL_HASHTABLE_THREADSAFE, false, false},
        {QVSL_HASHTABLE_THREADSAFE, true, true},
        {QVSL_HASHTABLE_THREADSAFE | QVSL_HASHTABLE_FREE_REPLACED, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        // Needed for each row, because the counts below are absolute and the same addresses are
        // used again.
        freed().clear();
        auto table = make_table(16, c.flags, count_free);
        ASSERT_EQ(qvsl_hashtable_insert(table.get(), "k", &a_, sizeof a_, 0), 0u);
        if (c.read) {
            // Reading marks the entry as handed out even though no output pointer is passed.
            ASSERT_EQ(qvsl_hashtable_lookup(table.get(), "k", nullptr, nullptr), 0u);
        }
        ASSERT_EQ(qvsl_hashtable_insert(table.get(), "k", &b_, sizeof b_, 0), 0u);
        EXPECT_EQ(freed()[&a_], c.kept ? 0 : 1);
        uint32_t count = 0;
        EXPECT_EQ(qvsl_hashtable_count(table.get(), &count), 0u);
        EXPECT_EQ(count, 1u);  // a kept entry is not counted
        ASSERT_EQ(qvsl_hashtable_clear(table.get()), 0u);
        // Clear also releases a kept entry: a_ goes from 0 to 1 in the third row and must stay at
        // 1 in the others.
        EXPECT_EQ(freed()[&a_], 1);
        EXPECT_EQ(freed()[&b_], 1);
    }
}

TEST_F(Hashtable, AValueReadFromAThreadSafeTableOutlivesSettingItsKeyAgain) {
    auto table = make_table(16, QVSL_HASHTABLE_THREADSAFE);
    ASSERT_EQ(put(table.get(), "k", "old text"), 0u);
    void* by_lookup = nullptr;
    ASSERT_EQ(qvsl_hashtable_lookup(table.get(), "k", &by_lookup, nullptr), 0u);
    ASSERT_EQ(put(table.get(), "k", "new text"), 0u);
    void* by_index = nullptr;
    const char* key = nullptr;
    // Reading by index protects an entry just as a lookup does, so "new text" must survive the
    // next put. The key pointer returned here has to stay readable as well.
    ASSERT_EQ(qvsl_hashtable_get_by_index(table.get(), 0, &key, &by_index, nullptr), 0u);
    ASSERT_EQ(put(table.get(), "K", "newer text"), 0u);
    EXPECT_STREQ(static_cast<const char*>(by_lookup), "old text");
    EXPECT_STREQ(static_cast<const char*>(by_index), "new text");
    EXPECT_STREQ(key, "k");
    EXPECT_EQ(text_of(table.get(), "k"), "newer text");
}

// Replacing a value normally frees the old one, but here the old and new pointers are the same,
// and freeing would leave the table holding a released value.
TEST_F(HashtableFree, SettingTheSamePointerAgainNeverFreesIt) {
    for (const uint32_t flags : {0u, QVSL_HASHTABLE_THREADSAFE}) {
        freed().clear();
        auto table = make_table(16, flags, count_free);
        ASSERT_EQ(qvsl_hashtable_insert(table.get(), "k", &a_, sizeof a_, 0), 0u);
        // In the thread-safe round this read allows the replaced entry to be kept, so several
        // entries may hold the same pointer. Deletion must still free it only once.
        ASSERT_EQ(qvsl_hashtable_lookup(table.get(), "k", nullptr, nullptr), 0u);
        ASSERT_EQ(qvsl_hashtable_insert(table.get(), "k", &a_, sizeof a_, 0), 0u);
        ASSERT_EQ(qvsl_hashtable_update(table.get(), "k", &a_, sizeof a_, 0), 0u);
        EXPECT_TRUE(freed().empty());
        void* value = nullptr;
        ASSERT_EQ(qvsl_hashtable_lookup(table.get(), "k", &value, nullptr), 0u);
        EXPECT_EQ(value, &a_);
        table.reset();
        EXPECT_EQ(freed(), (std::map<void*, int>{{&a_, 1}}));
    }
}

TEST_F(HashtableFree, CopyListsEntriesInBucketOrderAndSharesReferencedValues) {
    auto table = make_table(4, QVSL_HASHTABLE_THREADSAFE, count_free);
    const std::vector<std::string> keys = {"one", "two", "three", "four", "five", "six", "seven", "eight"};
    for (const auto& key : keys) ASSERT_EQ(put(table.get(), key.c_str(), key + "!"), 0u);
    ASSERT_EQ(qvsl_hashtable_insert(table.get(), "ref", &a_, sizeof a_, 0), 0u);
    // A kept replaced entry is not copied.
    ASSERT_EQ(qvsl_hashtable_lookup(table.get(), "one", nullptr, nullptr), 0u);
    ASSERT_EQ(put(table.get(), "one", "one again"), 0u);

    std::vector<std::string> expected = keys_of(table.get());
    // Predicts the order of the copy: buckets 0 to 3 by the low two bits of the hash, and
    // insertion order inside a bucket, which is why the sort has to be stable.
    std::stable_sort(expected.begin(), expected.end(), [](const std::string& x, const std::string& y) {
        return (reference_hash(x, false) & 3) < (reference_hash(y, false) & 3);
    });
    // Guards the test itself: if both orders were the same, a copy in plain insertion order would
    // pass unnoticed.
    ASSERT_NE(expected, keys_of(table.get()));  // the orders differ for these keys

    qvsl_hashtable* raw = nullptr;
    ASSERT_EQ(qvsl_hashtable_copy(table.get(), &raw), 0u);
    // Hands the raw table to its owner at once, so an assertion that ends the test early cannot
    // leak it.
    table_ptr copy(raw);
    EXPECT_EQ(keys_of(copy.get()), expected);
    EXPECT_EQ(text_of(copy.get(), "ONE"), "one again");  // same flags: keys still fold
    void* value = nullptr;
    ASSERT_EQ(qvsl_hashtable_lookup(copy.get(), "ref", &value, nullptr), 0u);
    EXPECT_EQ(value, &a_);
    // Copied values belong to each table.
    ASSERT_EQ(put(table.get(), "two", "changed"), 0u);
    EXPECT_EQ(text_of(copy.get(), "two"), "two!");
    // Referenced values are shared: take it out of one table before both go.
    ASSERT_EQ(qvsl_hashtable_take(copy.get(), "ref", nullptr, nullptr), 0u);
    copy.reset();
    EXPECT_TRUE(freed().empty());
}

TEST_F(HashtableFree, ATableAndItsCopyFreeEachReferencedValueOnce) {
    for (const uint32_t flags : {0u, QVSL_HASHTABLE_THREADSAFE}) {
        freed().clear();
        auto table = make_table(8, flags, count_free);
        ASSERT_EQ(qvsl_hashtable_insert(table.get(), "a", &a_, sizeof a_, 0), 0u);
        ASSERT_EQ(qvsl_hashtable_insert(table.get(), "b", &b_, sizeof b_, 0), 0u);
        qvsl_hashtable* raw = nullptr;
        ASSERT_EQ(qvsl_hashtable_copy(table.get(), &raw), 0u);
        table_ptr copy(raw);
        // The copy frees no referenced value: not on replace, not at the end.
        ASSERT_EQ(qvsl_hashtable_insert(copy.get(), "a", &c_, sizeof c_, 0), 0u);
        copy.reset();
        EXPECT_TRUE(freed().empty());
        table.reset();
        EXPECT_EQ(freed(), (std::map<void*, int>{{&a_, 1}, {&b_, 1}}));
    }
}

// The copy lists entries by bucket, which exposes the hash of every key: keys
// of every length up to several words, in both case modes.
TEST_F(Hashtable, KeysHashAsTheMultiplyBy33HashOfTheirFoldedBytes) {
    // One key for each length from 1 to 40. The lengths all differ, so no key can replace another
    // in either case mode and all 40 appear in the copy.
    std::vector<std::string> keys;
    std::mt19937 rng(7);
    // Puts letters next to the characters just outside their ranges and bytes from 0x80 up, where
    // wrong folding or sign extension would change the hash.
    const std::string alphabet = "abcxyzABCXYZ@[`{09_\x80\xC3\xA9\xFF";
    for (size_t length = 1; length <= 40; ++length) {
        std::string key;
        for (size_t i = 0; i < length; ++i) key += alphabet[rng() % alphabet.size()];
        keys.push_back(key);
    }
    for (const bool exact : {false, true}) {
        auto table = make_table(1024, exact ? QVSL_HASHTABLE_CASE_SENSITIVE : 0);
        for (const auto& key : keys) ASSERT_EQ(put(table.get(), key.c_str(), "v"), 0u);
        std::vector<std::string> expected = keys;
        // With 1024 buckets the low ten bits of the hash decide the order; keys that share a
        // bucket stay as inserted.
        std::stable_sort(expected.begin(), expected.end(), [&](const std::string& x, const std::string& y) {
            return (reference_hash(x, exact) & 1023) < (reference_hash(y, exact) & 1023);
        });
        qvsl_hashtable* raw = nullptr;
        ASSERT_EQ(qvsl_hashtable_copy(table.get(), &raw), 0u);
        table_ptr copy(raw);
        EXPECT_EQ(keys_of(copy.get()), expected) << (exact ? "case-sensitive" : "without case");
    }
}

TEST_F(HashtableFree, ACopyThatRunsOutOfMemoryLeavesTheSourceValuesAlone) {
    auto table = make_table(8, 0, count_free);
    ASSERT_EQ(qvsl_hashtable_insert(table.get(), "a", &a_, sizeof a_, 0), 0u);
    ASSERT_EQ(qvsl_hashtable_insert(table.get(), "b", &b_, sizeof b_, 0), 0u);
    ASSERT_EQ(qvsl_hashtable_insert(table.get(), "c", &c_, sizeof c_, 0), 0u);
    // Three entries need four allocations, so 0 to 3 successes fail at each of them in turn. With
    // 2, the table and entry a are built before b fails, and tearing down that partial copy must
    // not free a_.
    for (int successes = 0; successes < 4; ++successes) {  // table block, then one per entry
        qvsl_memory_fail_after(successes);
        // A recognisable pointer that is never followed; finding it unchanged proves that a failed
        // copy does not touch the output.
        qvsl_hashtable* copy = reinterpret_cast<qvsl_hashtable*>(&a_);
        EXPECT_EQ(qvsl_hashtable_copy(table.get(), &copy), kNoMemory);
        qvsl_memory_fail_after(-1);
        EXPECT_EQ(copy, reinterpret_cast<qvsl_hashtable*>(&a_));
        EXPECT_TRUE(freed().empty());
    }
    EXPECT_EQ(keys_of(table.get()), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(Hashtable, RunningOutOfMemoryChangesNothing) {
    auto table = make_table(8, 0);
    ASSERT_EQ(put(table.get(), "a", "1"), 0u);
    ASSERT_EQ(put(table.get(), "b", "2"), 0u);
    qvsl_memory_fail_after(0);
    EXPECT_EQ(put(table.get(), "c", "3"), kNoMemory);
    // The old entry has to survive a failed replacement, so it can be dropped only after the new
    // one has its memory. The checks below also show that it did not move last.
    EXPECT_EQ(put(table.get(), "a", "new"), kNoMemory);
    EXPECT_EQ(qvsl_hashtable_update(table.get(), "b", "x", 2, 1), kNoMemory);
    qvsl_memory_fail_after(-1);
    EXPECT_EQ(keys_of(table.get()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(text_of(table.get(), "a"), "1");
    EXPECT_EQ(text_of(table.get(), "b"), "2");

    qvsl_hashtable* other = nullptr;
    qvsl_memory_fail_after(0);
    EXPECT_EQ(qvsl_hashtable_create(&other, 8, 0, nullptr), kNoMemory);
    // Lets the first allocation through and fails the second, so a half-built table has to be
    // undone and never reaches the caller.
    qvsl_memory_fail_after(1);  // the table block, then its critical section
    EXPECT_EQ(qvsl_hashtable_create(&other, 8, QVSL_HASHTABLE_THREADSAFE, nullptr), 0x90020002u);
    qvsl_memory_fail_after(-1);
    EXPECT_EQ(other, nullptr);
    // Three failed writes and two failed creates make five reports.
    EXPECT_EQ(reports().size(), 5u);
}

TEST_F(Hashtable, EveryFailureHasItsCodeAndOnlyErrorsAreReported) {
    // Duplicates are on purposely: an insert that wrongly succeeded for "k" would add a second
    // entry, which the final key list shows, where a replacement would leave the list the same.
    auto table = make_table(8, QVSL_HASHTABLE_DUPLICATES);
    ASSERT_EQ(put(table.get(), "k", "v"), 0u);
    qvsl_stringmap* map = nullptr;
    ASSERT_EQ(qvsl_stringmap_create(&map, 8, 0), 0u);
    map_ptr map_owner(map);
    // Used only to be refused. The failed delete in the list below must leave the map alive, since
    // map_owner still has to release it.
    auto* wrong = reinterpret_cast<qvsl_hashtable*>(map);  // a handle of another type
    qvsl_hashtable* t = table.get();
    void* value = nullptr;
    uint32_t size = 0, count = 0;
    const char* key = nullptr;
    qvsl_hashtable* copy = nullptr;
    int x = 0;

    // The calls run while this array is being filled, in the order written, and the loop
    // afterwards only compares stored results. A null table gives kNotFound for lookups but
    // kInvalidArg for the other operations, except delete, which accepts it.
    const struct {
        const char* what;
        qvsl_error_code got;
        qvsl_error_code expected;
    } cases[] = {
        {"insert null table", qvsl_hashtable_insert(nullptr, "k", "v", 2, 1), kInvalidArg},
        {"insert wrong type", qvsl_hashtable_insert(wrong, "k", "v", 2, 1), kWrongHandle},
        {"insert null key", qvsl_hashtable_insert(t, nullptr, "v", 2, 1), kInvalidArg},
        {"insert empty key", qvsl_hashtable_insert(t, "", "v", 2, 1), kInvalidArg},
        {"insert value without size", qvsl_hashtable_insert(t, "k", &x, 0, 0), kInvalidArg},
        {"insert size without value", qvsl_hashtable_insert(t, "k", nullptr, 4, 1), kInvalidArg},
        {"lookup null table", qvsl_hashtable_lookup(nullptr, "k", &value, &size), kNotFound},
        {"lookup_nth null table", qvsl_hashtable_lookup_nth(nullptr, "k", 1, &value, &size), kNotFound},
        {"lookup wrong type", qvsl_hashtable_lookup(wrong, "k", &value, &size), kWrongHandle},
        {"lookup empty key", qvsl_hashtable_lookup(t, "", &value, &size), kInvalidArg},
        {"lookup missing", qvsl_hashtable_lookup(t, "missing", &value, &size), kNotFound},
        {"update null table", qvsl_hashtable_update(nullptr, "k", "v", 2, 1), kInvalidArg},
        {"update_nth null key", qvsl_hashtable_update_nth(t, nullptr, 0, "v", 2, 1), kInvalidArg},
        {"update bad value", qvsl_hashtable_update(t, "k", nullptr, 2, 1), kInvalidArg},
        {"update missing", qvsl_hashtable_update(t, "missing", "v", 2, 1), kNotFound},
        {"take null table", qvsl_hashtable_take(nullptr, "k", &value, &size), kInvalidArg},
        {"take_nth wrong type", qvsl_hashtable_take_nth(wrong, "k", 0, &value, &size), kWrongHandle},
        {"take missing", qvsl_hashtable_take(t, "missing", &value, &size), kNotFound},
        {"remove null table", qvsl_hashtable_remove(nullptr, "k"), kInvalidArg},
        {"remove empty key", qvsl_hashtable_remove(t, ""), kInvalidArg},
        {"remove missing", qvsl_hashtable_remove(t, "missing"), kNotFound},
        {"count null table", qvsl_hashtable_count(nullptr, &count), kInvalidArg},
        {"count null out", qvsl_hashtable_count(t, nullptr), kInvalidArg},
        {"key_count null out", qvsl_hashtable_key_count(t, "k", nullptr), kInvalidArg},
        {"key_count null key", qvsl_hashtable_key_count(t, nullptr, &count), kInvalidArg},
        {"get_by_index null table", qvsl_hashtable_get_by_index(nullptr, 0, &key, &value, &size), kInvalidArg},
        {"get_by_index wrong type", qvsl_hashtable_get_by_index(wrong, 0, &key, &value, &size), kWrongHandle},
        {"get_by_index past end", qvsl_hashtable_get_by_index(t, 1, &key, &value, &size), kOutOfRange},
        {"clear null table", qvsl_hashtable_clear(nullptr), kInvalidArg},
        {"clear wrong type", qvsl_hashtable_clear(wrong), kWrongHandle},
        {"copy null out", qvsl_hashtable_copy(t, nullptr), kInvalidArg},
        {"copy wrong type", qvsl_hashtable_copy(wrong, &copy), kWrongHandle},
        {"delete wrong type", qvsl_hashtable_delete(wrong), kWrongHandle},
        {"delete null table", qvsl_hashtable_delete(nullptr), 0u},
    };
    size_t errors = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.what;
        // Counts the rows that must have been reported. Results that are not errors, such as the
        // successful delete of null, must add no report.
        if (QVSL_IS_ERROR(c.expected)) ++errors;
    }
    ASSERT_EQ(reports().size(), errors);
    for (const auto& r : reports()) {
        EXPECT_EQ(r.source, "qvsl_hashtable");
        EXPECT_TRUE(QVSL_IS_ERROR(r.code));
    }
    EXPECT_EQ(keys_of(t), std::vector<std::string>{"k"});  // no failing call changed the table
}

TEST_F(Hashtable, CreateNeedsTheDatatypesPackageTheOtherOperationsDoNot) {
    auto table = make_table(8, QVSL_HASHTABLE_THREADSAFE);
    ASSERT_EQ(qvsl_datatypes_shutdown(), 0u);
    qvsl_hashtable* other = nullptr;
    EXPECT_EQ(qvsl_hashtable_create(&other, 8, 0, nullptr), kNotInitialized);
    // Both arguments are invalid as well, so the code returned shows which check comes first.
    EXPECT_EQ(qvsl_hashtable_create(nullptr, 3, 0, nullptr), kNotInitialized);  // before any argument check
    qvsl_stringmap* map = nullptr;
    EXPECT_EQ(qvsl_stringmap_create(&map, 8, 0), kNotInitialized);
    EXPECT_TRUE(reports().empty());
    EXPECT_EQ(put(table.get(), "still", "works"), 0u);
    EXPECT_EQ(text_of(table.get(), "still"), "works");
    // Deleting the table while the package is still shut down shows that this works without it
    // too.
    table.reset();
    // Restores the state the test began with, in which tables can be created.
    ASSERT_EQ(qvsl_datatypes_initialize(), 0u);
}
