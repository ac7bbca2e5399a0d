// The result-object handle: the exports' checks and records, references,
// child wrapping, the locale and transcription-language maps, and the
// interface table for sibling modules.
#include <cctype>
#include <functional>

#include "results_fixture.h"

namespace {

using namespace results_test;

// Each test starts with an album of one title, three genres and two tracks behind a fresh handle.
// A test that gives mdo_ back itself must leave a live handle or null there, because TearDown
// releases whatever it finds and expects 0.
class MdoHandle : public Results {
protected:
    void SetUp() override {
        Results::SetUp();
        album_ = object("qvsdk_ctx_album");
        album_->value("qvsdk_val_title_display", {"Kind of Blue"})
            .value("qvsdk_val_list_genre", {"Jazz", "Modal", "Cool"})
            .child("qvsdk_ctx_track!", object("qvsdk_ctx_track"))
            .child("qvsdk_ctx_track!", object("qvsdk_ctx_track"));
        // The non-zero flag word lets the child test tell an inherited word from an unset one.
        mdo_ = make_mdo(album_, 0x80000);
        // A fatal failure here skips the test body but not TearDown, which then releases null and
        // still gets 0.
        ASSERT_NE(mdo_, nullptr);
    }
    void TearDown() override {
        // The handle goes back before the base's teardown, since a release after a shutdown
        // answers kNotInitialized.
        EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo_), 0u);
        Results::TearDown();
    }
    // Reads the code of the object's last record. A missing record reads as 0xFFFFFFFF, so it
    // can't pass for the 0 that a successful call records.
    qvsl_error_code recorded() {
        const sdkmgr_error_record* record = qvsdk_sdkmanager_error_extended_info(mdo_);
        return record == nullptr ? 0xFFFFFFFFu : record->code;
    }
    // The provider behind mdo_ works on this same object, so tests check a setter by looking at
    // the fields here.
    std::shared_ptr<fake_object> album_;
    sdkmgr_mdo* mdo_ = nullptr;
};

// One faulty call and the name of its test. The handle is a parameter so that the same call can
// run on a good handle and on null. GoogleTest needs the names unique and made of letters, digits
// and underscores.
struct bad_call {
    const char* name;
    std::function<qvsl_error_code(sdkmgr_mdo*)> call;
};

class MdoBadArguments : public MdoHandle, public ::testing::WithParamInterface<bad_call> {};

TEST_P(MdoBadArguments, AnswerInvalidArgumentAndRecordNothing) {
    EXPECT_EQ(GetParam().call(mdo_), kInvalidArg);
    // This relies on the fixture's fresh handle: a record left by an earlier failing call would
    // show up here as well.
    EXPECT_EQ(recorded(), 0u) << "an argument check records nothing";
    // The call is now wrong in two ways, and the answer stays the same whichever check comes
    // first.
    EXPECT_EQ(GetParam().call(nullptr), kInvalidArg);
}

// The lambdas below capture nothing, so their out pointers need variables with static storage.
// Later tests use the same three as scratch space, so a value may be left over from an earlier
// test and should be read only after a call that sets it.
const char* text = nullptr;
uint32_t count = 0;
sdkmgr_mdo* child = nullptr;

// Each entry spoils one argument and keeps the others plausible, so the answer points at that
// argument's check. The bad UTF-8 key is written as two literals because a, b and c are hex digits
// and would otherwise be read as part of the \xff escape; the byte 0xff can't occur in valid
// UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Exports, MdoBadArguments,
    ::testing::Values(
        bad_call{"context_null_out", [](sdkmgr_mdo* m) { return qvsdk_sdkmanager_mdo_get_context(m, nullptr); }},
        bad_call{"value_count_empty_key",
                 [](sdkmgr_mdo* m) { return qvsdk_sdkmanager_mdo_value_count(m, "", &count); }},
        bad_call{"value_count_null_out",
                 [](sdkmgr_mdo* m) { return qvsdk_sdkmanager_mdo_value_count(m, "qvsdk_val_date", nullptr); }},
        bad_call{"value_get_null_key", [](sdkmgr_mdo* m) { return qvsdk_sdkmanager_mdo_value_get(m, nullptr, 1, &text); }},
        bad_call{"value_get_bad_utf8",
                 [](sdkmgr_mdo* m) { return qvsdk_sdkmanager_mdo_value_get(m, "\xff" "abc", 1, &text); }},
        bad_call{"value_get_ordinal_0",
                 [](sdkmgr_mdo* m) { return qvsdk_sdkmanager_mdo_value_get(m, "qvsdk_val_date", 0, &text); }},
        bad_call{"child_count_null_out",
                 [](sdkmgr_mdo* m) { return qvsdk_sdkmanager_mdo_child_count(m, "qvsdk_ctx_track!", nullptr); }},
        bad_call{"child_get_ordinal_0",
                 [](sdkmgr_mdo* m) { return qvsdk_sdkmanager_mdo_child_get(m, "qvsdk_ctx_track!", 0, &child); }},
        bad_call{"render_null_out", [](sdkmgr_mdo* m) { return qvsdk_sdkmanager_mdo_render_to_xml(m, 0, nullptr); }},
        bad_call{"serialize_null_out", [](sdkmgr_mdo* m) { return qvsdk_sdkmanager_mdo_serialize(m, nullptr); }}),
    [](const ::testing::TestParamInfo<bad_call>& info) { return std::string(info.param.name); });

TEST_F(MdoHandle, ReadsRecordTheirResultOnTheObject) {
    // Ordinals count from 1, so 2 is the middle genre.
    EXPECT_EQ(value_of(mdo_, "qvsdk_val_list_genre", 2), "Modal");
    // One past the three genres gives a warning code, and unlike an argument error it is recorded.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_value_get(mdo_, "qvsdk_val_list_genre", 4, &text), kNotFoundWarning);
    EXPECT_EQ(recorded(), kNotFoundWarning);
    // A null out pointer only asks whether the value is there.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_value_get(mdo_, "qvsdk_val_list_genre", 3, nullptr), 0u);
    // A successful read overwrites the earlier warning with 0; the record tells of the last read,
    // not the last failure.
    EXPECT_EQ(recorded(), 0u);
    // The start value differs from both counts expected below, so a count that was not written
    // would show.
    uint32_t n = 99;
    EXPECT_EQ(qvsdk_sdkmanager_mdo_value_count(mdo_, "qvsdk_val_list_genre", &n), 0u);
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_child_count(mdo_, "qvsdk_ctx_track!", &n), 0u);
    EXPECT_EQ(n, 2u);
    const char* context = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_mdo_get_context(mdo_, &context), 0u);
    EXPECT_STREQ(context, "qvsdk_ctx_album");
}

// Three cases are told apart: an address the registry doesn't know, a registered handle of another
// kind, and null, which release accepts as nothing to do.
TEST_F(MdoHandle, HandlesThatAreNotResultObjectsAreRefused) {
    EXPECT_EQ(qvsdk_sdkmanager_mdo_value_get(reinterpret_cast<sdkmgr_mdo*>(&count), "k", 1, &text), kInvalidHandle);
    char* string = static_cast<char*>(qvsl_memory_alloc(8));
    // Once registered, the buffer is a known handle, so addref gets past the lookup and fails on
    // the kind instead. string_free then takes it out of the registry.
    ASSERT_EQ(_sdkmgr_handle_add_string(string), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_addref(reinterpret_cast<sdkmgr_mdo*>(string)), kWrongHandle);
    EXPECT_EQ(qvsdk_sdkmanager_string_free(string), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(nullptr), 0u);
}

TEST_F(MdoHandle, ExportsBeforeInitializeAnswerNotInitialized) {
    // Keeps the address after the handle is gone. From here on it is only a value to pass and must
    // not be dereferenced.
    sdkmgr_mdo* gone = mdo_;
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo_), 0u);
    ASSERT_EQ(qvsdk_sdkmanager_shutdown(), 0u);
    // The init count is read first: the pointer is never looked at.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_value_get(gone, "qvsdk_val_date", 1, &text), kNotInitialized);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(gone), kNotInitialized);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_create_from_id("1", "ab", QVSDK_ID_SOURCE_ALBUM, &child), kNotInitialized);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_deserialize("abc", &child), kNotInitialized);
    // The library has to be up again before a new handle can be made for TearDown to release.
    ASSERT_EQ(qvsdk_sdkmanager_initialize(nullptr), 0u);
    mdo_ = make_mdo(album_);
}

TEST_F(MdoHandle, ChildrenAreNewHandlesWithTheParentsFlags) {
    ASSERT_EQ(qvsdk_sdkmanager_mdo_child_get(mdo_, "qvsdk_ctx_track!", 2, &child), 0u);
    uint32_t flags = 0;
    EXPECT_EQ(_sdkmgr_mdo_get_flags(child, &flags), 0u);
    // The word is the one given to the parent in SetUp; nothing in child_get's arguments names it.
    EXPECT_EQ(flags, 0x80000u);
    // Taken while the child exists, so its release must bring the count down by exactly one.
    const int live = fake_provider::live;
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(child), 0u);
    EXPECT_EQ(fake_provider::live, live - 1);
    // Without an out pointer the child goes at once.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_child_get(mdo_, "qvsdk_ctx_track!", 1, nullptr), 0u);
    // The count is back where it was before the call: the child made for ordinal 1 was released
    // inside it, and the caller has nothing to free.
    EXPECT_EQ(fake_provider::live, live - 1);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_child_get(mdo_, "qvsdk_ctx_track!", 3, &child), kNotFoundWarning);
}

TEST_F(MdoHandle, TheLastReleaseCallsTheProviderOnce) {
    // The counter belongs to the provider and not to this handle, so the test compares differences
    // from here.
    const int before = fake_provider::releases;
    // The count goes from 1 to 2, the first release takes it back to 1 without touching the
    // provider, and the second reaches 0 and releases the data. A third finds no such handle.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_addref(mdo_), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo_), 0u);
    EXPECT_EQ(fake_provider::releases, before);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo_), 0u);
    EXPECT_EQ(fake_provider::releases, before + 1);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo_), kInvalidHandle) << "released for good";
    // Keeps TearDown from releasing the dead handle again; a null release answers 0.
    mdo_ = nullptr;
}

// A provider whose children are existing handles, or words that are none.
struct handing_provider {
    // What the next child_get hands out. The test sets it before each call that reaches the
    // provider.
    static inline void* next = nullptr;
    // The null table says that the data is meant to be a handle itself, not provider data to wrap.
    // The provider reports success either way, so refusing a wrong word is left to the caller.
    static qvsl_error_code child_get(void*, const char*, uint32_t, uint8_t, void** data,
                                     const qvsdk_mdo_provider** table) {
        *data = next;
        *table = nullptr;
        return 0;
    }
    static qvsl_error_code release(void* data) { return fake_provider::release(data); }
};

TEST_F(MdoHandle, AProviderChildMustBeAResultObject) {
    // Only the child and release slots are filled. Release is required for a create to succeed,
    // and the empty slots serve the checks for a missing context and value below.
    static constexpr qvsdk_mdo_provider kTable = {nullptr, nullptr, nullptr, handing_provider::child_get, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  handing_provider::release};
    sdkmgr_mdo* parent = make_mdo(object("x"), 0, &kTable);
    // A readable word that is not the mark of a result object, so the check can look at it and
    // refuse.
    uint32_t not_a_magic = 0x12345678;
    handing_provider::next = &not_a_magic;
    EXPECT_EQ(qvsdk_sdkmanager_mdo_child_get(parent, "k", 1, &child), kIncorrectUsage);
    // An existing handle is handed on as it is; the provider counted it.
    ASSERT_EQ(qvsdk_sdkmanager_mdo_addref(mdo_), 0u);
    handing_provider::next = mdo_;
    EXPECT_EQ(qvsdk_sdkmanager_mdo_child_get(parent, "k", 1, &child), 0u);
    EXPECT_EQ(child, mdo_);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(child), 0u);
    // Without a context slot there is no context.
    const char* context = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_mdo_get_context(parent, &context), kNotFoundWarning);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_value_get(parent, "k", 1, &text), kNotFoundWarning);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(parent), 0u);
}

TEST_F(MdoHandle, LocaleTextsBecomeTheMapsCanonicalTexts) {
    // Matching ignores case, but the map's own spelling is stored: "ENG" becomes "eng". The null
    // descriptor is stored as an empty text.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_set_locale(mdo_, "ENG", "List_Region_US", nullptr), 0u);
    EXPECT_EQ(album_->language, "eng");
    EXPECT_EQ(album_->region, "list_region_us");
    EXPECT_EQ(album_->descriptor, "");
    // A text outside the map changes nothing.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_set_locale(mdo_, "xyz", nullptr, nullptr), kNotFoundWarning);
    EXPECT_EQ(recorded(), kNotFoundWarning);
    EXPECT_EQ(album_->language, "eng");
    // Any of the texts in any position.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_set_locale(mdo_, "list_region_us", "", "list_desc_detailed"), 0u);
    EXPECT_EQ(album_->language, "list_region_us");
    const char *language = nullptr, *region = nullptr, *descriptor = nullptr;
    EXPECT_EQ(_sdkmgr_mdo_get_locale(mdo_, &language, &region, &descriptor), 0u);
    EXPECT_STREQ(language, "list_region_us");
    EXPECT_STREQ(region, "");
    EXPECT_STREQ(descriptor, "list_desc_detailed");
    // Written straight into the object, past the setter's check. The getter answers an empty text
    // with success instead of passing on a text outside the map.
    album_->language = "not in the map";
    EXPECT_EQ(_sdkmgr_mdo_get_locale(mdo_, &language, nullptr, nullptr), 0u);
    EXPECT_STREQ(language, "");

    // A provider without the locale slots accepts a locale and reads back empty texts, but a
    // transcription language it can't store is an error.
    sdkmgr_mdo* bare = make_mdo(object("x"), 0, fake_provider::bare_table());
    EXPECT_EQ(qvsdk_sdkmanager_mdo_set_locale(bare, "eng", nullptr, nullptr), 0u) << "nothing to store: success";
    EXPECT_EQ(_sdkmgr_mdo_get_locale(bare, &language, &region, &descriptor), 0u);
    EXPECT_STREQ(language, "");
    EXPECT_EQ(qvsdk_sdkmanager_mdo_set_transcription_lang(bare, "USA_eng"), kUnsupported);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(bare), 0u);
}

TEST_F(MdoHandle, TranscriptionLanguagesMatchWithCase) {
    // Here the case counts, unlike in the locale map: "usa_eng" is not "USA_eng", and the refused
    // text leaves the object as it was.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_set_transcription_lang(mdo_, "usa_eng"), kNotFoundWarning);
    EXPECT_EQ(album_->transcription, "");
    EXPECT_EQ(qvsdk_sdkmanager_mdo_set_transcription_lang(mdo_, "JPN_jpn"), 0u);
    EXPECT_EQ(album_->transcription, "JPN_jpn");
    // An empty text is an argument error here, while the locale setter takes it as no value.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_set_transcription_lang(mdo_, ""), kInvalidArg);
}

TEST_F(MdoHandle, EveryTextOfTheMapsIsAccepted) {
    // The map entries as the format lists them.
    const char* const locales[] = {
        "eng", "qtb", "qtd", "dut", "fre", "ger", "ita", "jpn", "kor", "por", "rus", "spa", "swe", "tha", "pol", "tur",
        "list_region_global", "list_region_us", "list_region_japan", "list_desc_simplified", "list_desc_detailed",
    };
    for (const char* text : locales) {
        std::string upper = text;
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The upper-case text goes in at the descriptor position, whatever its kind, and must come
        // back in the map's lower case.
        EXPECT_EQ(qvsdk_sdkmanager_mdo_set_locale(mdo_, nullptr, nullptr, upper.c_str()), 0u) << text;
        EXPECT_EQ(album_->descriptor, text);
    }
    const char* const transcriptions[] = {
        "GBR_eng", "USA_eng", "FRA_fre", "CAN_fre", "ESP_spa", "MEX_spa", "DEU_ger", "ITA_ita", "JPN_jpn",
        "CHN_qad", "RUS_rus", "PRT_por", "BRA_por", "NLD_dut", "TUR_tur", "AUS_eng", "KOR_kor",
    };
    // These are passed as written, since this map compares with case.
    for (const char* text : transcriptions) {
        EXPECT_EQ(qvsdk_sdkmanager_mdo_set_transcription_lang(mdo_, text), 0u) << text;
        EXPECT_EQ(album_->transcription, text);
    }
}

TEST_F(MdoHandle, OutOfMemoryForTheInterfaceIsNoMemory) {
    // The first request builds the locale maps as well as the table.
    for (int32_t successes = 0;; ++successes) {
        void* table = nullptr;
        // Lets the given number of allocations succeed and fails after that. Each round gets one
        // allocation further, so every failing point before the first success is tried.
        qvsl_memory_fail_after(successes);
        const qvsl_error_code code = handle_->get_interface(QVSDK_INTERFACE_MDO, &table);
        qvsl_memory_fail_after(-1);
        if (code == 0) {
            EXPECT_EQ(static_cast<sdkmgr_mdo_interface*>(table)->free(table), 0u);
            break;
        }
        EXPECT_EQ(code, kNoMemory) << successes;
        // Stops the loop if a request never succeeds.
        ASSERT_LT(successes, 200) << "two maps of 21 and 17 entries and one table";
    }
}

TEST_F(MdoHandle, TheInterfaceTableIsAFreshCopyPerRequest) {
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(handle_->get_interface(QVSDK_INTERFACE_MDO, &first), 0u);
    ASSERT_EQ(handle_->get_interface(QVSDK_INTERFACE_MDO, &second), 0u);
    ASSERT_NE(first, second);
    static_assert(sizeof(sdkmgr_mdo_interface) == 16 * sizeof(void*), "16 slots");
    auto* a = static_cast<sdkmgr_mdo_interface*>(first);
    // The first table is freed before the second is used, so the second can't depend on it.
    EXPECT_EQ(a->free(a), 0u);
    auto* mdo = static_cast<sdkmgr_mdo_interface*>(second);

    sdkmgr_mdo* made = nullptr;
    EXPECT_EQ(mdo->create(nullptr, fake_provider::table(), 0, &made), kInvalidArg);
    static constexpr qvsdk_mdo_provider kNoRelease = {};
    // The address of made only serves as non-null data, which leaves the missing release as the
    // fault.
    EXPECT_EQ(mdo->create(&made, &kNoRelease, 0, &made), kInvalidArg) << "a table without release";
    // Once create succeeds the handle owns this data, and the release of made further down gives
    // it back to the provider.
    void* data = fake_provider::make(object("qvsdk_ctx_track"));
    ASSERT_EQ(mdo->create(data, fake_provider::table(), 7, &made), 0u);
    uint32_t flags = 0;
    EXPECT_EQ(mdo->get_flags(made, &flags), 0u);
    EXPECT_EQ(flags, 7u);
    void* got = nullptr;
    EXPECT_EQ(mdo->get_provider_data(made, &got), 0u);
    EXPECT_EQ(got, data);
    EXPECT_EQ(mdo->value_get(made, "k", 0, &text), kInvalidArg) << "ordinal 0 at the slots too";
    // The slot answers this null out pointer with an error, while the export accepts one and drops
    // the child.
    EXPECT_EQ(mdo->child_get(made, "k", 1, 0, nullptr), kInvalidArg);
    const char* xml = nullptr;
    ASSERT_EQ(mdo->render_to_xml(made, 0, nullptr, &xml), 0u);
    EXPECT_STREQ(xml, "<TRACK/>\n");
    EXPECT_EQ(mdo->render_free(xml), 0u);
    // The first free took the text out of the registry, so the same address is now unknown; null
    // is accepted.
    EXPECT_EQ(mdo->render_free(xml), kInvalidHandle);
    EXPECT_EQ(mdo->render_free(nullptr), 0u);
    EXPECT_EQ(mdo->release(made), 0u);
    // The table is freed through its own slot, so this has to be the last call made through it.
    EXPECT_EQ(mdo->free(mdo), 0u);
}

TEST_F(MdoHandle, OutOfMemoryAtCreateLeavesNothing) {
    sdkmgr_mdo* made = nullptr;
    for (int32_t successes = 0;; ++successes) {
        // New data each round, made before the failure is switched on so that only the create runs
        // short.
        void* data = fake_provider::make(object("x"));
        qvsl_memory_fail_after(successes);
        const qvsl_error_code code = _sdkmgr_mdo_create(data, fake_provider::table(), 0, &made);
        qvsl_memory_fail_after(-1);
        if (code == 0) break;
        EXPECT_EQ(code, kNoMemory) << successes;
        // A failed create leaves the data with the caller. If the handle had already released it,
        // this would be a second release.
        ASSERT_EQ(fake_provider::release(data), 0u);  // not taken by a handle
        ASSERT_LT(successes, 20) << "a create makes a handle, a lock and a registry entry";
    }
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(made), 0u);
}

}  // namespace
