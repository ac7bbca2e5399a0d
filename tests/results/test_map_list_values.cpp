// Values that the descriptive lists resolve, against a fake of the lists
// access table: genre ids with the version-1 mapping, the list-value rows
// by their kind, and typed ratings. The fake counts the references it hands
// out, so every path is also checked to release what it took.
#include <map>
#include <string>
#include <vector>

#include "map_test_support.h"
#include "qvsp_map_list_values.h"

namespace {

using map_test::node_ptr;

// The fake answers kListUnavailable for a list it does not have. Genre id reads pass that code on,
// while resolving a list row turns it into kLocaleNotLoaded.
constexpr qvsl_error_code kListUnavailable = QVSP_MAP_WARNING_LIST_UNAVAILABLE;
constexpr qvsl_error_code kLocaleNotLoaded = QVSP_MAP_WARNING_LOCALE_NOT_LOADED;
constexpr qvsl_error_code kSoftNotFound = QVSP_MAP_WARNING_NOT_FOUND;
constexpr qvsl_error_code kNoRow = QVSP_MAP_ERROR_NOT_FOUND;

// One list element. An id may occur once per level, as 25 does with "Rock" on level 2 and
// "Popular" on level 1, so lookups need both. The range includes both ends and matters for lookups
// by number alone; items holds the named extras such as $DESC.
struct fake_element {
    uint32_t id;
    uint32_t level;
    std::string display;
    std::map<std::string, std::string> items;
    uint32_t range_first = 0, range_last = 0;
};

// Lists by "type or name|language|region|descriptor".
struct fake_lists {
    // Lists from cached_list have a key of two parts, name and language; those from retrieve_list
    // have four, so an empty region and descriptor leave two bars at the end, as in
    // "list_type_genres|eng||".
    std::map<std::string, std::vector<fake_element>> lists;
    // Counts failed requests as well, so an unchanged number means that no list was asked for at
    // all.
    int retrievals = 0;
    // References to lists and to elements together; it must be back at 0 when a test ends.
    int held = 0;

    // Replaces a list already stored under the key. Strings handed out earlier from the replaced
    // list are then gone.
    void add(const std::string& key, std::vector<fake_element> elements) { lists[key] = std::move(elements); }

    static fake_lists& of(void* context) { return *static_cast<fake_lists*>(context); }
    // A reference is counted on success alone; on failure the output is left as it was, and the
    // caller has nothing to release.
    qvsl_error_code hand_out(const std::string& key, void** out) {
        ++retrievals;
        auto it = lists.find(key);
        if (it == lists.end()) return kListUnavailable;
        ++held;
        *out = &it->second;
        return 0;
    }
    static qvsl_error_code element(void* context, void* list, uint32_t id, uint32_t level, bool by_range,
                                   void** out) {
        for (fake_element& e : *static_cast<std::vector<fake_element>*>(list)) {
            const bool hit = by_range ? (id >= e.range_first && id <= e.range_last) : e.id == id;
            // The level decides where ranges overlap: 170 lies in both 120 to 200 and 160 to 200,
            // and level 2 picks the second.
            if (hit && e.level == level) {
                ++of(context).held;
                *out = &e;
                return 0;
            }
        }
        return 0x10170003u;  // the engine's not-found
    }

    // The table takes plain function pointers, so the lambdas capture nothing and reach the fake
    // through context. That is its address: the fake must not move or be copied while the table is
    // in use.
    qvsp_map_lists_access access() {
        qvsp_map_lists_access a{};
        a.context = this;
        a.cached_list = [](void* c, const char* name, const char* language, void** out) {
            return of(c).hand_out(std::string(name) + "|" + language, out);
        };
        a.retrieve_list = [](void* c, const char* type, const char* language, const char* region,
                             const char* descriptor, void** out) {
            return of(c).hand_out(std::string(type) + "|" + language + "|" + region + "|" + descriptor, out);
        };
        a.element_by_id = [](void* c, void* list, uint32_t id, uint32_t level, void** out) {
            return element(c, list, id, level, false, out);
        };
        a.element_by_range = [](void* c, void* list, uint32_t number, uint32_t level, void** out) {
            return element(c, list, number, level, true, out);
        };
        // Hands out a pointer into the fake's own string with no reference counted; it is good
        // while the list stays in place.
        a.element_display = [](void*, void* e, const char** out) {
            *out = static_cast<fake_element*>(e)->display.c_str();
            // The type is spelled out because a bare 0 would make the lambda return int, and it
            // would no longer convert to the table's function type.
            return qvsl_error_code{0};
        };
        a.element_id = [](void*, void* e, uint32_t* out) {
            *out = static_cast<fake_element*>(e)->id;
            return qvsl_error_code{0};
        };
        a.element_item = [](void*, void* e, const char* name, const char** out) {
            auto& items = static_cast<fake_element*>(e)->items;
            auto it = items.find(name);
            if (it == items.end()) return qvsl_error_code{0x10170003u};
            *out = it->second.c_str();
            return qvsl_error_code{0};
        };
        // Releasing only lowers the count, so a reference released twice shows as a negative
        // number.
        a.element_release = [](void* c, void*) { --of(c).held; };
        a.list_release = [](void* c, void*) { --of(c).held; };
        return a;
    }
};

class ListValues : public map_test::map_fixture {
protected:
    void SetUp() override {
        map_fixture::SetUp();
        response_ = map_test::parse(map_test::read_fixture("album_search.xml"));
        album_ = map_test::find(response_.get(), "ALBUM");
        access_ = fake_.access();
    }
    // The balance is checked after every test of this fixture, which covers the failing lookups as
    // well as the ones that succeed.
    void TearDown() override {
        EXPECT_EQ(fake_.held, 0) << "references left with the lists";
        album_.reset();
        response_.reset();
        map_fixture::TearDown();
    }
    // For rows that must exist. Tests for an absent row call qvsp_map_list_row_find themselves, to
    // see its code.
    const qvsp_map_list_row* row(const char* key, const char* context) {
        const qvsp_map_list_row* found = nullptr;
        EXPECT_EQ(qvsp_map_list_row_find(key, context, &found), 0u) << key;
        return found;
    }
    // Every call resolves against the same album, so texts stored there by one call can serve the
    // next in the same test. A failure comes back as "code N", to be compared with code_text.
    std::string resolve(const char* key, const char* context, const char* raw_id,
                        qvsp_map_locale locale = {"eng", "", ""}) {
        const char* text = nullptr;
        const qvsl_error_code code =
            qvsp_map_list_value_resolve(album_.get(), &access_, row(key, context), &locale, raw_id, &text);
        return code != 0 ? "code " + std::to_string(code) : std::string(text);
    }
    static std::string code_text(qvsl_error_code code) { return "code " + std::to_string(code); }

    fake_lists fake_;
    qvsp_map_lists_access access_{};
    node_ptr response_, album_;
};

TEST_F(ListValues, GenreIdsWalkTheFourGroupsAndMapVersionOne) {
    uint32_t count = 0;
    ASSERT_EQ(qvsp_map_genre_id_count(album_.get(), &count), 0u);
    EXPECT_EQ(count, 4u);
    const char* id = nullptr;
    // Version-2 ids need no list.
    ASSERT_EQ(qvsp_map_genre_id_get(album_.get(), &access_, 1, &id), 0u);
    EXPECT_STREQ(id, "25");
    ASSERT_EQ(qvsp_map_genre_id_get(album_.get(), &access_, 2, &id), 0u);
    EXPECT_STREQ(id, "31");
    // Version-1 ids fail with the cache's answer while the mapping list is not cached.
    EXPECT_EQ(qvsp_map_genre_id_get(album_.get(), &access_, 3, &id), kListUnavailable);
    // The mapping list is keyed by its name and language "1", and the display string of an element
    // is the version-2 id: the third genre id of the album maps through element 7 to "207", the
    // fourth through element 8 to "208".
    fake_.add("GENRES-V1-TO-V2|1", {{7, 0, "207", {}}, {8, 0, "208", {}}});
    ASSERT_EQ(qvsp_map_genre_id_get(album_.get(), &access_, 3, &id), 0u);
    EXPECT_STREQ(id, "207");
    ASSERT_EQ(qvsp_map_genre_id_get(album_.get(), &access_, 4, &id), 0u);
    EXPECT_STREQ(id, "208");
    EXPECT_EQ(qvsp_map_genre_id_get(album_.get(), &access_, 5, &id), kSoftNotFound);
    // A second read is served from the album, the list untouched.
    const int retrievals = fake_.retrievals;
    // With the lists gone another request would fail, and the unchanged counter shows that none
    // was made. It also frees the fake's strings, so the text must be the album's own.
    fake_.lists.clear();
    ASSERT_EQ(qvsp_map_genre_id_get(album_.get(), &access_, 3, &id), 0u);
    EXPECT_STREQ(id, "207");
    EXPECT_EQ(fake_.retrievals, retrievals);
}

// "qvsdk_ctx_album" has no genre row of its own and gets the general one. The mood key has neither
// a row for this context nor a general one, so the lookup fails.
TEST_F(ListValues, TheRowOfAContextComesBeforeTheRowOfAnyContext) {
    EXPECT_STREQ(row("qvsdk_val_list_genre", "qvsdk_ctx_video_work")->list_type, "list_type_genres_video");
    EXPECT_STREQ(row("qvsdk_val_list_genre", "qvsdk_ctx_album")->list_type, "list_type_genres");
    // Contexts compare exactly.
    EXPECT_STREQ(row("qvsdk_val_list_genre", "QVSDK_CTX_VIDEO_WORK")->list_type, "list_type_genres");
    const qvsp_map_list_row* found = nullptr;
    EXPECT_EQ(qvsp_map_list_row_find("qvsdk_val_list_mood", "qvsdk_ctx_album", &found), kNoRow);
    EXPECT_EQ(qvsp_map_list_row_find("qvsdk_val_unknown", nullptr, &found), kNoRow);
}

TEST_F(ListValues, ADisplayStringIsReadOnceThenServedFromTheElement) {
    // The failure is not remembered: the same call succeeds as soon as the list is there.
    EXPECT_EQ(resolve("qvsdk_val_list_genre", "qvsdk_ctx_album", "25"), code_text(kLocaleNotLoaded));
    fake_.add("list_type_genres|eng||", {{25, 2, "Rock", {}}, {25, 1, "Popular", {}}});
    EXPECT_EQ(resolve("qvsdk_val_list_genre", "qvsdk_ctx_album", "25"), "Rock");
    EXPECT_EQ(resolve("qvsdk_val_list_genremeta", "qvsdk_ctx_album", "25"), "Popular");
    // From here "Rock" can come from the album alone, and so can its repeat after the German text
    // has been stored.
    fake_.lists.clear();
    EXPECT_EQ(resolve("qvsdk_val_list_genre", "qvsdk_ctx_album", "25"), "Rock");
    // Another locale has its own entry.
    EXPECT_EQ(resolve("qvsdk_val_list_genre", "qvsdk_ctx_album", "25", {"ger", "", ""}), code_text(kLocaleNotLoaded));
    fake_.add("list_type_genres|ger||", {{25, 2, "Rockmusik", {}}});
    EXPECT_EQ(resolve("qvsdk_val_list_genre", "qvsdk_ctx_album", "25", {"ger", "", ""}), "Rockmusik");
    EXPECT_EQ(resolve("qvsdk_val_list_genre", "qvsdk_ctx_album", "25"), "Rock");
    // The list is loaded but has no element 26, so the element lookup's own code comes through.
    // "x25" is not a number and gets the soft not-found instead.
    EXPECT_EQ(resolve("qvsdk_val_list_genre", "qvsdk_ctx_album", "26", {"ger", "", ""}), code_text(0x10170003u));
    EXPECT_EQ(resolve("qvsdk_val_list_genre", "qvsdk_ctx_album", "x25", {"ger", "", ""}), code_text(kSoftNotFound));
}

TEST_F(ListValues, CacheKeysAreKeptWholeHoweverLong) {
    // Two descriptors alike in their first 300 bytes keep apart.
    const std::string first = std::string(300, 'd') + "1";
    // The two differ in byte 301 alone. A cache key cut short before it would give "One" for the
    // second descriptor as well.
    const std::string second = std::string(300, 'd') + "2";
    fake_.add("list_type_genres|eng||" + first, {{25, 2, "One", {}}});
    fake_.add("list_type_genres|eng||" + second, {{25, 2, "Two", {}}});
    EXPECT_EQ(resolve("qvsdk_val_list_genre", "qvsdk_ctx_album", "25", {"eng", "", first.c_str()}), "One");
    EXPECT_EQ(resolve("qvsdk_val_list_genre", "qvsdk_ctx_album", "25", {"eng", "", second.c_str()}), "Two");
}

TEST_F(ListValues, EachKindOfRowTakesItsOwnAnswer) {
    // The last two numbers are the range: the raw value of a tempo is a number to place in a
    // range, not an element id. So 150 gives "Fast" on level 1, and 170 gives "Very fast" on level
    // 2.
    fake_.add("list_type_tempos|eng||", {{900, 1, "Fast", {}, 120, 200}, {901, 2, "Very fast", {}, 160, 200}});
    fake_.add("list_type_ratings|eng||",
              {{5, 0, "PG-13", {{"$DESC", "Parents strongly cautioned"}, {"$RATING_TYPE_ID", "1"}}}});
    fake_.add("list_type_ratingtypes|eng||", {{1, 0, "MPAA", {}}});
    fake_.add("list_type_videoregions|eng||", {{2, 0, "Region 2", {{"$DESC", "Europe, Japan"}}}});
    fake_.add("list_type_genres_video|eng||", {{40, 1, "Drama", {}}});
    EXPECT_EQ(resolve("qvsdk_val_tempometa", nullptr, "150"), "Fast");
    EXPECT_EQ(resolve("qvsdk_val_temposub", nullptr, "170"), "Very fast");
    EXPECT_EQ(resolve("qvsdk_val_list_rating", nullptr, "5"), "PG-13");
    EXPECT_EQ(resolve("qvsdk_val_list_rating_desc", nullptr, "5"), "Parents strongly cautioned");
    EXPECT_EQ(resolve("qvsdk_val_list_rating_type_id", nullptr, "5"), "1");
    // Takes two lists: rating 5 names type "1" in $RATING_TYPE_ID, and element 1 of the rating
    // types displays "MPAA". The row before it stops at the raw "1".
    EXPECT_EQ(resolve("qvsdk_val_list_rating_type", nullptr, "5"), "MPAA");
    EXPECT_EQ(resolve("qvsdk_val_list_vidregion_desc", nullptr, "2"), "Europe, Japan");
    // Answers with the id of the element found, as text, not with its display string.
    EXPECT_EQ(resolve("_sdkmgr_val_genremeta_id", "qvsdk_ctx_video_work", "40"), "40");
}

TEST_F(ListValues, RolesFallBackToTheContributorsList) {
    fake_.add("list_type_contributors|eng||", {{15942, 2, "Actor", {}}});
    // The roles list is not loaded: the contributors list answers.
    EXPECT_EQ(resolve("qvsdk_val_role", nullptr, "15942"), "Actor");
    fake_.add("list_type_roles|eng||", {{3, 2, "Composer", {}}});
    EXPECT_EQ(resolve("qvsdk_val_role", nullptr, "3"), "Composer");
    // Neither list exists for descriptor "x", so the fallback fails too, and the "Actor" stored
    // for the plain locale is not used for this one.
    EXPECT_EQ(resolve("qvsdk_val_role", nullptr, "15942", {"eng", "", "x"}), code_text(kLocaleNotLoaded));
}

// Ratings by ordinal, as the map's value read gives them.
struct rating_reader {
    std::vector<std::string> ids;
    // Ordinals count from 1, and the soft not-found past the last id is what ends a walk over the
    // ratings. Any other key is refused, so a read of the wrong key shows as a failure.
    static qvsl_error_code read(void* context, const char* key, uint32_t ordinal, const char** out) {
        auto& self = *static_cast<rating_reader*>(context);
        if (std::string(key) != "_sdkmgr_val_list_rating_id") return QVSP_MAP_ERROR_UNSUPPORTED;
        if (ordinal == 0 || ordinal > self.ids.size()) return kSoftNotFound;
        *out = self.ids[ordinal - 1].c_str();
        return 0;
    }
};

// Walks the ratings and compares the $RATING_TYPE_ID of each with the wanted system. For "6",
// rating 5 is of system 1, 77 is not in the list and is passed over, and 61 matches with "15".
TEST_F(ListValues, TypedRatingsFindTheRatingOfTheirSystem) {
    rating_reader reader{{"5", "77", "61"}};
    const qvsp_map_locale locale{"eng", "", ""};
    const char* text = nullptr;
    EXPECT_EQ(qvsp_map_typed_rating(album_.get(), &access_, &locale, rating_reader::read, &reader, "6", &text,
                                    nullptr),
              kLocaleNotLoaded);
    fake_.add("list_type_ratings|eng||",
              {{5, 0, "PG-13", {{"$RATING_TYPE_ID", "1"}}}, {61, 0, "15", {{"$RATING_TYPE_ID", "6"}}}});
    ASSERT_EQ(qvsp_map_typed_rating(album_.get(), &access_, &locale, rating_reader::read, &reader, "6", &text,
                                    nullptr),
              0u);
    EXPECT_STREQ(text, "15");
    // The same call counts when it gets count in place of text: of the three ids, rating 5 alone
    // belongs to system 1.
    uint32_t count = 0;
    ASSERT_EQ(qvsp_map_typed_rating(album_.get(), &access_, &locale, rating_reader::read, &reader, "1", nullptr,
                                    &count),
              0u);
    EXPECT_EQ(count, 1u);
    // No rating of the system: the last read's failure.
    EXPECT_EQ(qvsp_map_typed_rating(album_.get(), &access_, &locale, rating_reader::read, &reader, "18", &text,
                                    nullptr),
              kSoftNotFound);
    EXPECT_EQ(qvsp_map_typed_rating(album_.get(), &access_, &locale, rating_reader::read, &reader, "18", nullptr,
                                    &count),
              kSoftNotFound);
}

}  // namespace
