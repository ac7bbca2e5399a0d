// Serialized text: the codec against a Python reference of the format, both
// ways; result objects serialized and restored; texts from another program,
// the older key, tampered and truncated texts; out of memory.
#include <fstream>
#include <sstream>

#include "python_reference.h"
#include "qvsl_base64.h"
#include "qvsl_string.h"
#include "results_fixture.h"
#include "sdkmgr_mdo_serial.h"
#include "sdkmgr_serial.h"
#include "sdkmgr_settings.h"

namespace {

using namespace results_test;

// The canned texts open only under the default keys. Comparing these with the keys this build was
// configured with decides whether the test below expects those texts to open or to be refused.
constexpr char kDefaultKey[] = "6a3f0c91d27e45b8a1c6e04f9b53d872";

// The data lines of a file under tests/data.
std::vector<std::string> data_lines(const std::string& name) {
    std::ifstream in(host_path(std::string(QVSL_TEST_DATA_DIR) + "/" + name));
    EXPECT_TRUE(in.is_open()) << name;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        // Blank lines and lines starting with # are dropped, so notes in a data file do not change
        // the number of lines a caller counts. Only the first character is looked at.
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

// Copies the library's text and frees the original, so a caller has nothing to release. A failed
// encode is recorded as a test failure and gives an empty string.
std::string encoded(const std::string& text) {
    char* out = nullptr;
    EXPECT_EQ(_sdkmgr_serial_encode(text.c_str(), &out), 0u);
    std::string copy = out != nullptr ? out : "";
    qvsl_string_free(out);
    return copy;
}

// Hands the code back for the caller to judge. The caller's string is assigned only on code 0, so
// after a failure it keeps what it held before.
qvsl_error_code decoded(const std::string& serialized, std::string* text) {
    char* out = nullptr;
    const qvsl_error_code code = _sdkmgr_serial_decode(serialized.c_str(), &out);
    if (code == 0) *text = out;
    qvsl_string_free(out);
    return code;
}

class Serial : public Results {};

TEST_F(Serial, TheCodecAgreesWithThePythonReferenceBothWays) {
#ifdef _WIN32
    GTEST_SKIP() << "the Python oracle runs through POSIX popen, which a Windows program under wine lacks";
#else
    qvsl_test::scratch_folder folder;
    ASSERT_TRUE(folder.ok());
    // The configured keys go to the script, the current one on the first line and the older on the
    // second, so both sides work with the same pair even in a build with keys of its own.
    folder.write_text("keys.txt", std::string(QVSDK_SERIALIZATION_KEY) + "\n" + QVSDK_SERIALIZATION_KEY_OLDER + "\n");
    // Three sizes: an ordinary short text, a single byte, and 5005 bytes made of 5000 equal
    // letters, a two-byte UTF-8 character and three markup characters, which must come back
    // unchanged.
    const std::vector<std::string> texts = {"<USER>1 2</USER>", "x", std::string(5000, 'a') + "\xc3\xa9<&>"};
    for (size_t i = 0; i < texts.size(); ++i) {
        folder.write_text("t" + std::to_string(i) + ".ours", encoded(texts[i]));
        folder.write_text("t" + std::to_string(i) + ".xml", texts[i]);
    }
    // The open run has to turn each .ours text into an .opened and a .key file; the make run has
    // to produce .current and .older files. Both exit codes are asserted first, with the script's
    // output, because the loop below only makes sense once those files exist.
    qvsl_test::reference_run opened = qvsl_test::run_script(QVSL_SERIAL_REFERENCE, "open", folder);
    ASSERT_EQ(opened.status, 0) << opened.output;
    qvsl_test::reference_run made = qvsl_test::run_script(QVSL_SERIAL_REFERENCE, "make", folder);
    ASSERT_EQ(made.status, 0) << made.output;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string name = "t" + std::to_string(i);
        const std::vector<uint8_t> text = folder.read(name + ".opened");
        EXPECT_EQ(std::string(text.begin(), text.end()), texts[i]);
        const std::vector<uint8_t> key = folder.read(name + ".key");
        EXPECT_EQ(std::string(key.begin(), key.end()), "current") << "nothing is written with the older key";
        for (const char* which : {".current", ".older"}) {
            const std::vector<uint8_t> theirs = folder.read(name + which);
            std::string back;
            EXPECT_EQ(decoded(std::string(theirs.begin(), theirs.end()), &back), 0u) << name << which;
            EXPECT_EQ(back, texts[i]) << name << which;
        }
    }
#endif
}

TEST_F(Serial, TextsOfAnotherProgramOpenWithEitherKey) {
    const auto lines = data_lines("mdo_serialized_album.txt");
    ASSERT_EQ(lines.size(), 2u);
    const bool default_keys = std::string(QVSDK_SERIALIZATION_KEY) == kDefaultKey &&
                              std::string(QVSDK_SERIALIZATION_KEY_OLDER) == "qvsdkusrtx";
    for (const std::string& line : lines) {
        sdkmgr_mdo* mdo = nullptr;
        char* stamp = nullptr;
        const qvsl_error_code code = _sdkmgr_mdo_from_serialized(line.c_str(), &mdo, &stamp);
        if (!default_keys) {
            EXPECT_NE(code, 0u) << "a build with keys of its own opens none of the default texts";
            continue;
        }
        ASSERT_EQ(code, 0u);
        EXPECT_STREQ(stamp, "1300000000");
        qvsl_string_free(stamp);
        const char* context = nullptr;
        EXPECT_EQ(qvsdk_sdkmanager_mdo_get_context(mdo, &context), 0u);
        EXPECT_STREQ(context, "qvsdk_ctx_extdata");
        EXPECT_EQ(value_of(mdo, "qvsdk_val_tui"), "12345678");
        EXPECT_EQ(value_of(mdo, "qvsdk_val_tui_tag"), "0123456789ABCDEF0123456789ABCDEF");
        EXPECT_EQ(value_of(mdo, "_sdkmgr_val_tui_type"), "ALBUM") << "the TUI type map rewrote it";
        EXPECT_EQ(value_of(mdo, "qvsdk_val_toc_album"), "150 20000 40000");
        // The stamp left the tree: the object's own serialized text holds none.
        std::string inner;
        ASSERT_EQ(decoded(value_of(mdo, "qvsdk_val_extdata"), &inner), 0u);
        EXPECT_EQ(inner.find("TS="), std::string::npos) << inner;
        EXPECT_NE(inner.find("<ID>12345678</ID>"), std::string::npos) << inner;
        EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
    }
}

TEST_F(Serial, AnAlbumRoundTripsThroughItsSerializationContext) {
    auto album = object("qvsdk_ctx_album");
    // The type is given as qvsdk_tui_type_album and read back from the restored object as ALBUM.
    // The title is there only to be missed: it must not turn up in the serialized XML.
    album->value("qvsdk_val_tui", {"7001"})
        .value("qvsdk_val_tui_tag", {"AB12"})
        .value("_sdkmgr_val_tui_type", {"qvsdk_tui_type_album"})
        .value("_sdkmgr_val_tui_rev", {"3"})
        .value("_sdkmgr_val_lookup_type", {"toc"})
        .value("_sdkmgr_val_match_type", {"single"})
        .value("qvsdk_val_title_display", {"only with flags"});
    sdkmgr_mdo* mdo = make_mdo(album);
    const char* text = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_mdo_serialize(mdo, &text), 0u);
    const char* again = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_mdo_serialize(mdo, &again), 0u);
    EXPECT_STRNE(text, again) << "each envelope has its own nonce";
    std::string xml;
    // The title is searched for in the decoded XML. The envelope is Base64 and would not show it
    // in plain letters, so a search there would prove nothing.
    ASSERT_EQ(decoded(text, &xml), 0u);
    EXPECT_EQ(xml.find("TITLE"), std::string::npos) << "rendered with flags 0";
    sdkmgr_mdo* restored = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_mdo_deserialize(text, &restored), 0u);
    const char* context = nullptr;
    EXPECT_EQ(qvsdk_sdkmanager_mdo_get_context(restored, &context), 0u);
    EXPECT_STREQ(context, "qvsdk_ctx_extdata");
    EXPECT_EQ(value_of(restored, "qvsdk_val_tui"), "7001");
    EXPECT_EQ(value_of(restored, "qvsdk_val_tui_tag"), "AB12");
    EXPECT_EQ(value_of(restored, "_sdkmgr_val_tui_type"), "ALBUM");
    EXPECT_EQ(value_of(restored, "_sdkmgr_val_tui_rev"), "3");
    EXPECT_EQ(value_of(restored, "_sdkmgr_val_match_type"), "single");
    // Restored objects serialize again, as the plain extdata context.
    const char* third = nullptr;
    ASSERT_EQ(qvsdk_sdkmanager_mdo_serialize(restored, &third), 0u);
    ASSERT_EQ(decoded(third, &xml), 0u);
    EXPECT_NE(xml.find("<ID>7001</ID>"), std::string::npos) << xml;
    for (const char* t : {text, again, third}) EXPECT_EQ(qvsdk_sdkmanager_string_free(t), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(restored), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
}

// One good envelope is unpacked from Base64, changed as bytes and packed again. The outer Base64
// thus stays well formed, and the refusal has to come from what is inside it.
TEST_F(Serial, TamperedAndTruncatedTextsAreRefused) {
    const std::string good = encoded("<qvsdk_ctx_extdata><TUI><ID>1</ID></TUI></qvsdk_ctx_extdata>");
    uint8_t* raw = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(qvsl_base64_decode_standard(good.c_str(), static_cast<uint32_t>(good.size()), &raw, &size, 0), 0u);
    const std::vector<uint8_t> envelope(raw, raw + size);
    ASSERT_EQ(qvsl_base64_free(raw), 0u);
    auto base64 = [](const std::vector<uint8_t>& bytes) {
        char* text = nullptr;
        uint32_t length = 0;
        EXPECT_EQ(qvsl_base64_encode_standard(bytes.data(), static_cast<uint32_t>(bytes.size()), &text, &length, 1),
                  0u);
        std::string copy = text;
        EXPECT_EQ(qvsl_base64_free(text), 0u);
        return copy;
    };
    sdkmgr_mdo* mdo = nullptr;
    // Every byte flipped, one at a time, and every shortened envelope.
    for (size_t i = 0; i < envelope.size(); ++i) {
        std::vector<uint8_t> flipped = envelope;
        // XOR with a non-zero value changes the byte whatever it was: 0x00 becomes 0x41 and 0x41
        // becomes 0x00.
        flipped[i] ^= 0x41;
        // A flipped method byte may hand ciphertext to the decompressor.
        const qvsl_error_code code = qvsdk_sdkmanager_mdo_deserialize(base64(flipped).c_str(), &mdo);
        EXPECT_TRUE(code == kDataEncode || code == QVSDK_ERR_COMPRESSION) << i << " " << std::hex << code;
        // The first i bytes, so lengths run from 0 to one short of the whole. Length 0 is left out
        // here because an empty text has a different answer, kInvalidArg, tested further down.
        const std::vector<uint8_t> cut(envelope.begin(), envelope.begin() + static_cast<std::ptrdiff_t>(i));
        if (!cut.empty()) {
            EXPECT_EQ(qvsdk_sdkmanager_mdo_deserialize(base64(cut).c_str(), &mdo), kDataEncode) << i;
        }
    }
    // Text that is not Base64 at all, and an empty one.
    EXPECT_NE(qvsdk_sdkmanager_mdo_deserialize("not base64 !", &mdo), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_deserialize("", &mdo), kInvalidArg);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_deserialize(good.c_str(), nullptr), kInvalidArg);
    // Opened text that is no document.
    EXPECT_NE(qvsdk_sdkmanager_mdo_deserialize(encoded("<a><b></a>").c_str(), &mdo), 0u);
    // One pointer went through the refused calls without being reset by the test, so null here
    // means that no object was left in it.
    EXPECT_EQ(mdo, nullptr);
}

TEST_F(Serial, OutOfMemoryLeavesNothingHalfMade) {
    auto album = object("qvsdk_ctx_album");
    album->value("qvsdk_val_tui", {"7001"}).value("qvsdk_val_tui_tag", {"AB12"});
    sdkmgr_mdo* mdo = make_mdo(album);
    const char* text = nullptr;
    for (int32_t successes = 0;; ++successes) {
        // The given number of allocations succeed and the next one fails; -1 turns the failing off
        // again. Counting up from 0 makes the first allocation fail, then the second, and so on
        // until the call has as many as it needs and returns 0.
        qvsl_memory_fail_after(successes);
        const qvsl_error_code code = qvsdk_sdkmanager_mdo_serialize(mdo, &text);
        qvsl_memory_fail_after(-1);
        if (code == 0) break;
        EXPECT_NE(code, 0u);
        ASSERT_LT(successes, 1000);
    }
    for (int32_t successes = 0;; ++successes) {
        // Declared anew each round, so the null check below speaks for this round alone. The text
        // being read is the one the first loop finally produced.
        sdkmgr_mdo* restored = nullptr;
        qvsl_memory_fail_after(successes);
        const qvsl_error_code code = qvsdk_sdkmanager_mdo_deserialize(text, &restored);
        qvsl_memory_fail_after(-1);
        if (code == 0) {
            EXPECT_EQ(value_of(restored, "qvsdk_val_tui_tag"), "AB12");
            EXPECT_EQ(qvsdk_sdkmanager_mdo_release(restored), 0u);
            break;
        }
        EXPECT_EQ(restored, nullptr);
        ASSERT_LT(successes, 1000);
    }
    EXPECT_EQ(qvsdk_sdkmanager_string_free(text), 0u);
    EXPECT_EQ(qvsdk_sdkmanager_mdo_release(mdo), 0u);
}

}  // namespace
