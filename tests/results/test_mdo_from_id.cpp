// Result objects made from identifiers: the id sources, tag ids and compound
// ids, the key map's counts and values, the computed product id and extdata.
#include "qvsl_string.h"
#include "qvsl_tagid.h"
#include "results_fixture.h"
#include "sdkmgr_serial.h"
#include "xml_shape.h"

namespace {

using namespace results_test;

class FromId : public Results {
protected:
    // The caller owns the object returned and must release it. Calls that expect an error ignore
    // the result, since no object is made.
    sdkmgr_mdo* from_id(const char* id, const char* tag, const char* source, qvsl_error_code expected = 0) {
        sdkmgr_mdo* mdo = nullptr;
        EXPECT_EQ(qvsdk_sdkmanager_mdo_create_from_id(id, tag, source, &mdo), expected) << id << " " << source;
        return mdo;
    }
    // Copies the text so that the library's own can be freed here and the tests need not care
    // about it.
    std::string tag_id(const char* id, const char* tag) {
        char* text = nullptr;
        EXPECT_EQ(qvsl_tagid_create(id, tag, &text), 0u);
        std::string copy = text;
        qvsl_string_free(text);
        return copy;
    }
    // The count is returned even when an error is expected, so a test can check what a failing
    // call wrote. 77 would show that nothing was written.
    uint32_t count(sdkmgr_mdo* mdo, const char* key, qvsl_error_code expected = 0) {
        uint32_t n = 77;
        EXPECT_EQ(qvsdk_sdkmanager_mdo_value_count(mdo, key, &n), expected) << key;
        return n;
    }
};

TEST_F(FromId, AnIdWithItsTagGivesTheTuiOfItsSource) {
    sdkmgr_mdo* mdo = from_id("123456789", "0123ABCDEF", QVSDK_ID_SOURCE_ALBUM);
    EXPECT_EQ(value_of(mdo, "qvsdk_val_tui"), "123456789");
    EXPECT_EQ(value_of(mdo, "qvsdk_val_tui_tag"), "0123ABCDEF");
    EXPECT_EQ(value_of(mdo, "_sdkmgr_val_tui_type"), "ALBUM");
    EXPECT_EQ(value_of(mdo, "QVSDK_VAL_TUI"), "123456789") << "the key map ignores case";
    const char* context = nullptr;
    // An object made from an id has the extdata context whatever the source, while the source
    // decides the type of its TUI.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_get_context(mdo, &context), 0u);
    EXPECT_STREQ(context, "qvsdk_ctx_extdata");
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);

    // The type is not always the source's name: a video product becomes DVD_SET and a disc
    // DVD_DISC. The last source is spelled in capitals on purpose, because that one is matched
    // without regard to case.
    const std::pair<const char*, const char*> sources[] = {
        {QVSDK_ID_SOURCE_TRACK, "TRACK"},          {QVSDK_ID_SOURCE_CONTRIBUTOR, "CONTRIBUTOR"},
        {QVSDK_ID_SOURCE_VIDEOWORK, "VIDEO_WORK"}, {QVSDK_ID_SOURCE_VIDEOSEASON, "VIDEO_SEASON"},
        {QVSDK_ID_SOURCE_VIDEOSERIES, "VIDEO_SERIES"}, {QVSDK_ID_SOURCE_VIDEOPROD, "DVD_SET"},
        {QVSDK_ID_SOURCE_VIDEODISC, "DVD_DISC"},   {QVSDK_ID_SOURCE_LYRIC, "LYRIC"},
        {"QVSDK_ID_SOURCE_DSKBID", "MUI"},
    };
    for (const auto& [source, type] : sources) {
        mdo = from_id("42", "ff", source);
        EXPECT_EQ(value_of(mdo, "_sdkmgr_val_tui_type"), type);
        EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
    }
}

TEST_F(FromId, BadIdentifiersAreRefused) {
    from_id("42", "ff", "QVSDK_ID_SOURCE_ALBUM", kInvalidArg);  // only the dskb source ignores case
    from_id("42", "ff", "qvsdk_id_source_other", kInvalidArg);
    // A tag must be hexadecimal, and "g" is not a hexadecimal digit.
    from_id("42", "fg", QVSDK_ID_SOURCE_ALBUM, kInvalidArg);
    // All 33 characters are valid digits, so only the length can be the reason for the refusal.
    from_id("42", std::string(33, 'a').c_str(), QVSDK_ID_SOURCE_ALBUM, kInvalidArg);
    from_id("", "ff", QVSDK_ID_SOURCE_ALBUM, kInvalidArg);
    from_id("42", "ff", "", kInvalidArg);
    // Without a tag the id itself is taken as a tag id. Failing to take it apart gives its own
    // error, not the one for a wrong argument.
    from_id("not a tag id", nullptr, QVSDK_ID_SOURCE_TRACK, kTagIdError);
    from_id("no plus", "", QVSDK_ID_SOURCE_DSKBID, kTagIdError);
    from_id("3++", "", QVSDK_ID_SOURCE_DSKBID, kInvalidArg);  // splits into an empty id and tag
    EXPECT_EQ(qvsdk_sdkmanager_mdo_create_from_id("42", "ff", QVSDK_ID_SOURCE_ALBUM, nullptr), kInvalidArg);
}

TEST_F(FromId, TagIdsAndCompoundIdsAreTakenApart) {
    // An empty tag means the same as a null one: id and tag both come out of the first argument.
    sdkmgr_mdo* mdo = from_id(tag_id("987654", "c0ffee").c_str(), "", QVSDK_ID_SOURCE_TRACK);
    EXPECT_EQ(value_of(mdo, "qvsdk_val_tui"), "987654");
    EXPECT_EQ(value_of(mdo, "qvsdk_val_tui_tag"), "c0ffee");
    EXPECT_EQ(value_of(mdo, "_sdkmgr_val_tui_type"), "TRACK");
    // value_of writes a failed read as its code in angle brackets. A tag id carries no ordinal, so
    // there is none to read.
    EXPECT_EQ(value_of(mdo, "_sdkmgr_val_tui_ord"), "<" + std::to_string(kNotFoundWarning) + ">");
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);

    // Three parts joined by plus signs: ordinal 3, id 555, tag beef. The ordinal is also readable
    // as the track number.
    mdo = from_id("3+555+beef", nullptr, QVSDK_ID_SOURCE_DSKBID);
    EXPECT_EQ(value_of(mdo, "qvsdk_val_tui"), "555");
    EXPECT_EQ(value_of(mdo, "qvsdk_val_tui_tag"), "beef");
    EXPECT_EQ(value_of(mdo, "_sdkmgr_val_tui_ord"), "3");
    EXPECT_EQ(value_of(mdo, "qvsdk_val_tracknumber"), "3");
    EXPECT_EQ(value_of(mdo, "_sdkmgr_val_tui_type"), "MUI");
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
}

TEST_F(FromId, AnOutsideIdStaysText) {
    // Put into the document as markup, this id would close its element and add a second tag "00",
    // and "&amp;" would shrink to "&". It must come back character for character.
    sdkmgr_mdo* mdo = from_id("</ID><TAG>00</TAG><ID>&amp;", "ab", QVSDK_ID_SOURCE_ALBUM);
    EXPECT_EQ(value_of(mdo, "qvsdk_val_tui"), "</ID><TAG>00</TAG><ID>&amp;");
    EXPECT_EQ(value_of(mdo, "qvsdk_val_tui_tag"), "ab");
    const char* xml = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_mdo_render_to_xml(mdo, 0, &xml), 0u);
    // One ID and one TAG in the rendered text show that the id was escaped on the way out as well.
    EXPECT_EQ(xml_shape(xml),
              "qvsdk_ctx_extdata{TUI[TYPE=ALBUM]{ID=\"</ID><TAG>00</TAG><ID>&amp;\" TAG=\"ab\"}}");
    // Rendered text belongs to the caller and is freed by the manager's own function, unlike
    // values, which the object keeps.
    EXPECT_EQ(qvsdk_sdkmanager_string_free(xml), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
}

TEST_F(FromId, CountsAndKeysOfTheKeyMap) {
    sdkmgr_mdo* mdo = from_id("42", "ff", QVSDK_ID_SOURCE_ALBUM);
    sdkmgr_mdo* child = nullptr;
    EXPECT_EQ(count(mdo, "qvsdk_val_tui"), 1u);
    EXPECT_EQ(count(mdo, "qvsdk_val_extdata"), 0u) << "a computed value has nothing to count";
    EXPECT_EQ(count(mdo, "qvsdk_val_albumtrackcnt"), 0u) << "a known key without a path";
    EXPECT_EQ(count(mdo, "_sdkmgr_val_lookup_type"), 0u);
    // An unknown key is an error, but the count is still set to 0. A known key with nothing behind
    // it succeeds with 0.
    EXPECT_EQ(count(mdo, "qvsdk_val_unknown", kUnsupported), 0u);
    EXPECT_EQ(value_of(mdo, "qvsdk_val_full_result"), "<" + std::to_string(kNotFoundWarning) + ">");
    EXPECT_EQ(value_of(mdo, "qvsdk_val_unknown"), "<" + std::to_string(kUnsupported) + ">");
    EXPECT_EQ(value_of(mdo, "qvsdk_val_tui", 2), "<" + std::to_string(kNotFoundWarning) + ">");
    // The missing output pointer does not matter here, because the unknown key is what gets
    // reported.
    EXPECT_EQ(qvsdk_sdkmanager_mdo_child_get(mdo, "qvsdk_ctx_track!", 1, nullptr), kUnsupported);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_child_get(mdo, "qvsdk_val_albumtrackcnt", 1, nullptr), QVSDK_ERR_NOT_FOUND);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_child_get(mdo, "qvsdk_val_extdata", 1, &child), kIncorrectUsage)
        << "a computed value is no child";
    EXPECT_EQ(child, nullptr);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
}

TEST_F(FromId, ComputedValuesAreMadeOnceAndKept) {
    sdkmgr_mdo* mdo = from_id("42", "ff", QVSDK_ID_SOURCE_ALBUM);
    const char* first = nullptr;
    const char* second = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_mdo_value_get(mdo, "qvsdk_val_productid", 1, &first), 0u);
    ASSERT_EQ(qvsdk_sdkmanager_mdo_value_get(mdo, "qvsdk_val_productid", 1, &second), 0u);
    // Comparing addresses shows that the text was not built a second time.
    EXPECT_EQ(first, second) << "the second read is the kept TAGID";
    EXPECT_EQ(std::string(first), tag_id("42", "ff"));
    EXPECT_EQ(qvsdk_sdkmanager_mdo_value_get(mdo, "qvsdk_val_productid", 2, &first), kNotFoundWarning);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_value_get(mdo, "QVSDK_VAL_PRODUCTID", 1, &first), kNotFoundWarning)
        << "the key map ignores case, the computed values do not";

    // Read after the product id on purpose: the TAGID kept by then is part of the tree that gets
    // serialized, and the shape below expects it.
    ASSERT_EQ(qvsdk_sdkmanager_mdo_value_get(mdo, "qvsdk_val_extdata", 1, &first), 0u);
    ASSERT_EQ(qvsdk_sdkmanager_mdo_value_get(mdo, "qvsdk_val_extdata", 1, &second), 0u);
    EXPECT_EQ(first, second);
    char* xml = nullptr;
    ASSERT_EQ(_sdkmgr_serial_decode(first, &xml), 0u);
    EXPECT_EQ(xml_shape(xml), "qvsdk_ctx_extdata{TUI[TYPE=ALBUM]{ID=\"42\" TAG=\"ff\" TAGID=\"" + tag_id("42", "ff") +
                                  "\"}}");
    qvsl_string_free(xml);
    // Its serialized text opens as the same object.
    sdkmgr_mdo* restored = nullptr;
    // The serialized text is kept by the first object, so that one is released only after the text
    // has been opened.
    ASSERT_EQ(qvsdk_sdkmanager_mdo_deserialize(first, &restored), 0u);
    EXPECT_EQ(value_of(restored, "qvsdk_val_tui"), "42");
    EXPECT_EQ(value_of(restored, "qvsdk_val_productid"), tag_id("42", "ff"));
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(restored), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
}

TEST_F(FromId, OutOfMemoryForAComputedValueIsNoMemory) {
    sdkmgr_mdo* mdo = from_id("42", "ff", QVSDK_ID_SOURCE_ALBUM);
    for (const char* key : {"qvsdk_val_productid", "qvsdk_val_extdata"}) {
        // Each round lets one more allocation succeed before they fail, so every allocation on the
        // way fails once. The loop ends at the first read that needs no more. The same object
        // serves all rounds and must survive each failure.
        for (int32_t successes = 0;; ++successes) {
            const char* value = nullptr;
            qvsl_memory_fail_after(successes);
            const qvsl_error_code code = qvsdk_sdkmanager_mdo_value_get(mdo, key, 1, &value);
            // Switched off before anything is checked, so that the checks and the release run with
            // working memory.
            qvsl_memory_fail_after(-1);
            if (code == 0) break;
            // Not the warning of a value the object does not have.
            EXPECT_EQ(code, kNoMemory) << key << " " << successes;
            ASSERT_LT(successes, 1000) << key << ": the extdata writes, packs and enciphers the tree";
        }
    }
    // After all the failed rounds the object still gives the right value.
    EXPECT_EQ(value_of(mdo, "qvsdk_val_productid"), tag_id("42", "ff"));
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
}

TEST_F(FromId, OutOfMemoryLeavesNothingHalfMade) {
    // Makes a new object in each round, so the failures reach its creation first and then the
    // serializing.
    for (int32_t successes = 0;; ++successes) {
        sdkmgr_mdo* mdo = nullptr;
        qvsl_memory_fail_after(successes);
        const qvsl_error_code code = qvsdk_sdkmanager_mdo_create_from_id("3+555+beef", "", "qvsdk_id_source_dskbid", &mdo);
        const char* product = nullptr;
        // If the creation failed, its code stands for the read as well, so the loop goes on until
        // both succeed in one round.
        const qvsl_error_code read = code == 0 ? qvsdk_sdkmanager_mdo_value_get(mdo, "qvsdk_val_extdata", 1, &product)
                                               : code;
        qvsl_memory_fail_after(-1);
        if (code == 0) {
            EXPECT_EQ(value_of(mdo, "qvsdk_val_tui"), "555");
            EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
        }
        if (read == 0) break;
        // A failed creation must leave the pointer null. If only the later read failed, the object
        // exists and was released above.
        EXPECT_EQ(mdo == nullptr, code != 0);
        // Stops the test if the calls never succeed, since the loop has no other bound.
        ASSERT_LT(successes, 1000);
    }
}

}  // namespace
