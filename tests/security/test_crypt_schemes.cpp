// The schemes' own entries, called as the table's slots with a context that
// has an error buffer: each refusal, its answer and its text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypt_test_support.h"
#include "qv_crypt1.h"
#include "qv_crypt2.h"
#include "qv_crypt3.h"
#include "qv_crypt4.h"

namespace {

using namespace qvsl_test;

// One context per call, with its error text.
struct call {
    // Zero-filled, so an entry that writes no text leaves an empty string and says() finds nothing
    // in it.
    char text[256] = {};
    qcrypt_context context{};
    unsigned char* out = nullptr;
    uint32_t out_size = 0;
    // A value that is not 0, so a call never run cannot pass for a success.
    int answer = -1;
    call() {
        context.error_buffer = text;
        context.error_buffer_size = sizeof text;
    }
    // out starts null, so on the first run the library allocates the block, and this object must
    // give it back.
    ~call() { qvsl_memory_free(out); }
    // A copy would free the same block twice, and its context would still point at the other
    // object's text.
    call(const call&) = delete;
    call& operator=(const call&) = delete;

    // The output pointer and size are not reset between runs. A second run on the same object
    // therefore offers the first run's block as the caller's own output block, of the size the
    // first run reported.
    int run(qcrypt_crypt_op op, const std::string& key, const bytes& in, uint32_t version) {
        static const unsigned char nothing = 0;  // data is a pointer even when there are no bytes
        answer = op(key.data(), static_cast<uint32_t>(key.size()), in.empty() ? &nothing : in.data(),
                    static_cast<uint32_t>(in.size()), &out, &out_size, nullptr, nullptr, version, &context);
        return answer;
    }
    bytes data() const { return out != nullptr ? bytes(out, out + out_size) : bytes(); }
    bool says(const char* part) const { return std::strstr(text, part) != nullptr; }
};

// Overwrites characters in place and never changes the length. The array is taken by value, so one
// good envelope can be damaged many ways. EXPECT does not stop the function, so the loop checks
// the end again itself.
bytes with(bytes b, size_t at, const char* replacement) {
    const std::string text(replacement);
    EXPECT_LE(at + text.size(), b.size());
    for (size_t i = 0; i < text.size() && at + i < b.size(); ++i) b[at + i] = static_cast<uint8_t>(text[i]);
    return b;
}

class Schemes : public CryptPackage {};

}  // namespace

TEST_F(Schemes, QvCrypt4HeaderFailuresAnswerTheirTexts) {
    const key_pair pair = generate("qv-crypt-4", 2);
    const bytes data = random_bytes(100, 1);
    call sealed;
    ASSERT_EQ(sealed.run(qv_crypt4_encrypt, pair.public_text, data, 2), 0);
    // key_state tells which operation last used the context: in these tests 3 follows sealing, 4
    // opening, 1 import and 5 export.
    EXPECT_EQ(sealed.context.key_state, 3u);
    EXPECT_STREQ(sealed.context.name, "qv-crypt-4");
    EXPECT_EQ(sealed.context.session_key_size, 16u);
    const bytes good = sealed.data();

    struct damage {
        size_t at;
        const char* with;
        const char* text;
    };
    // The header is 36 characters of text, with its numbers in hex: magic at 0, header size at 4,
    // version at 8, session key size at 16, IV size at 20, data size at 24 and hash size at 32. So
    // "0025" reads as 37, "008d" as 141, one above the limit of 140, and "00000065" as 101 where
    // 100 bytes were sealed.
    const damage cases[] = {
        {0, "XQVD", "bad isize"},
        {4, "002g", "size format"},
        {4, "0025", "bad header size - 37, expecting 36"},
        {8, "42z1", "version size"},
        {8, "4202", "bad header '"},
        {8, "4501", "version 0x4501"},
        {16, "00zz", "bad session key size"},
        {16, "008d", "141 > QV_CRYPT4_ENCSESKEYSZ-140"},
        {20, "0011", "17 != QV_CRYPT4_IVSZ"},
        {24, "0000006x", "bad isize"},
        {24, "00000065", "envelope of"},
        {24, "ffffffff", "bad isize"},
        {32, "0011", "17 != QV_CRYPT4_HASHSZ"},
        {32, "001x", "bad hex hash size"},
    };
    for (const damage& d : cases) {
        SCOPED_TRACE(d.with);
        call opened;
        // Each case damages one field of an otherwise good envelope, so the text must come from
        // that field's own check.
        EXPECT_EQ(opened.run(qv_crypt4_decrypt, pair.private_text, with(good, d.at, d.with), 2), QCRYPT_EINVAL);
        EXPECT_TRUE(opened.says(d.text)) << opened.text;
        EXPECT_EQ(opened.out, nullptr);
    }
    call flipped;
    bytes bad = good;
    // A bit near the end leaves the header intact, so parsing succeeds and the digest check has to
    // catch it. That failure answers QCRYPT_EIO, where the header faults above answer
    // QCRYPT_EINVAL.
    bad[good.size() - 3] ^= 1;
    EXPECT_EQ(flipped.run(qv_crypt4_decrypt, pair.private_text, bad, 2), QCRYPT_EIO);
    EXPECT_TRUE(flipped.says("qv_crypt4_decrypt: md5 hash check failed")) << flipped.text;

    // Another scheme's number is noted and the envelope still opens.
    call noted;
    EXPECT_EQ(noted.run(qv_crypt4_decrypt, pair.private_text, with(good, 8, "3201"), 2), 0);
    // A text is written although the answer is 0, so a filled error buffer does not by itself mean
    // failure.
    EXPECT_TRUE(noted.says("version 0x3201"));
    EXPECT_EQ(noted.data(), data);
    EXPECT_EQ(noted.context.key_state, 4u);
    // Reading one past out_size is allowed only because the library allocated this block, with one
    // byte more than it reports. A caller's block gets no such byte.
    EXPECT_EQ(noted.out[noted.out_size], 0) << "a zero byte after the data";
}

TEST_F(Schemes, QvCrypt4KeyTextsAndVersions) {
    const key_pair pair = generate("qv-crypt-4", 2);
    const bytes data = to_bytes("key versions");
    call sealed;
    ASSERT_EQ(sealed.run(qv_crypt4_encrypt, pair.public_text, data, 2), 0);

    // The unpadded private text (124 digits) opens like the padded one.
    call unpadded;
    EXPECT_EQ(unpadded.run(qv_crypt4_decrypt, pair.private_text.substr(0, 124), sealed.data(), 2), 0);
    EXPECT_EQ(unpadded.data(), data);
    call short_text;
    // 183 digits match neither the padded text nor the 124 digits accepted above, and the message
    // names the shorter length.
    EXPECT_EQ(short_text.run(qv_crypt4_decrypt, pair.private_text.substr(0, 183), sealed.data(), 2), QCRYPT_EINVAL);
    EXPECT_TRUE(short_text.says("wrong keysize 183 != 124")) << short_text.text;
    std::string not_hex = pair.private_text;
    // Positions count from zero, so the changed character at index 10 is reported as digit 10.
    not_hex[10] = 'g';
    call bad_digit;
    EXPECT_EQ(bad_digit.run(qv_crypt4_decrypt, not_hex, sealed.data(), 2), QCRYPT_EINVAL);
    EXPECT_TRUE(bad_digit.says("bad string to import at digit 10")) << bad_digit.text;
    // The text may give the position of the bad digit but must not quote the key, so the first
    // eight digits are searched for.
    EXPECT_EQ(std::string(bad_digit.text).find(pair.private_text.substr(0, 8)), std::string::npos)
        << "no key digits in a text";
    call bad_version;
    EXPECT_EQ(bad_version.run(qv_crypt4_encrypt, pair.public_text, data, 5), QCRYPT_EINVAL);

    // A version-1 public key padded to a version-3 text: the recipient's
    // key decides the version written.
    const key_pair v1 = generate("qv-crypt-4", 1);
    // The 36 digits of the version-1 key are followed by 180 zeros to reach the 216 digits of a
    // version-3 text.
    std::string as_v3 = v1.public_text.substr(0, 36) + std::string(216 - 36, '0');
    call other_group;
    ASSERT_EQ(other_group.run(qv_crypt4_encrypt, as_v3, data, 3), 0);
    // The version stands at offset 8. It reads "4101" although the call asked for version 3, and
    // the envelope then opens under version 1.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(other_group.out) + 8, 4), "4101");
    call v1_opened;
    EXPECT_EQ(v1_opened.run(qv_crypt4_decrypt, v1.private_text, other_group.data(), 1), 0);
    EXPECT_EQ(v1_opened.data(), data);

    // Import and export through the slots.
    qcrypt_key_buffer key{};
    qcrypt_context context{};
    // 100 digits are passed, but the key keeps only the 24 bytes of a version-2 public key, which
    // is why the export below gives 48 digits.
    ASSERT_EQ(qv_crypt4_import_key(1, pair.public_text.data(), 100, &key, &context, 2), 0);
    EXPECT_EQ(key.size, 24u);
    EXPECT_EQ(context.key_state, 1u);
    char text[48];
    // The length is the room on entry. 48 is exactly enough and leaves no place for a closing
    // zero, so the string below is built with an explicit length. 47 is refused further down.
    uint32_t length = 48;
    ASSERT_EQ(qv_crypt4_export_key(1, &key, text, &length, &context, 2), 0);
    EXPECT_EQ(std::string(text, 48), pair.public_text.substr(0, 48));
    EXPECT_EQ(context.key_state, 5u);
    length = 47;
    EXPECT_EQ(qv_crypt4_export_key(1, &key, text, &length, &context, 2), QCRYPT_EINVAL);
    EXPECT_EQ(qv_crypt4_import_key(2, pair.public_text.data(), 100, &key, &context, 2), QCRYPT_EINVAL);
    EXPECT_EQ(qv_crypt4_import_key(1, pair.public_text.data(), 100, &key, &context, 5), QCRYPT_EINVAL);
    EXPECT_EQ(qv_crypt4_genkey(text, text, 5), QCRYPT_EINVAL);
}

TEST_F(Schemes, CallerBlocksAndAllocateFunctions) {
    const key_pair pair = generate("qv-crypt-4", 1);
    const bytes data = random_bytes(50, 2);
    call sealed;
    ASSERT_EQ(sealed.run(qv_crypt4_encrypt, pair.public_text, data, 1), 0);
    const bytes envelope = sealed.data();

    // A caller's block of exactly n bytes: opened without a zero byte after.
    bytes block(data.size() + 1, 0xEE);
    unsigned char* out = block.data();
    uint32_t out_size = static_cast<uint32_t>(data.size());
    qcrypt_context context{};
    ASSERT_EQ(qv_crypt4_decrypt(pair.private_text.data(), static_cast<uint32_t>(pair.private_text.size()),
                                envelope.data(), static_cast<uint32_t>(envelope.size()), &out, &out_size, nullptr,
                                nullptr, 1, &context),
              0);
    EXPECT_EQ(bytes(block.begin(), block.end() - 1), data);
    EXPECT_EQ(block.back(), 0xEE) << "nothing written past the caller's block";

    // Too small, or a caller's block with an allocate function: refused.
    out_size = static_cast<uint32_t>(data.size() - 1);
    EXPECT_EQ(qv_crypt4_decrypt(pair.private_text.data(), static_cast<uint32_t>(pair.private_text.size()),
                                envelope.data(), static_cast<uint32_t>(envelope.size()), &out, &out_size, nullptr,
                                nullptr, 1, &context),
              QCRYPT_EINVAL);
    // The block is now large enough, 51 bytes for 50, so the refusal can come only from passing a
    // block and an allocate function together.
    out_size = static_cast<uint32_t>(block.size());
    EXPECT_EQ(qv_crypt4_decrypt(pair.private_text.data(), static_cast<uint32_t>(pair.private_text.size()),
                                envelope.data(), static_cast<uint32_t>(envelope.size()), &out, &out_size,
                                qvsl_crypt_alloc, nullptr, 1, &context),
              QCRYPT_EINVAL);

    // A failed digest check wipes what was deciphered into the caller's block.
    bytes damaged = envelope;
    damaged.back() ^= 1;
    // Filling with 0xEE again matters: the block still holds the plaintext of the first call, and
    // only fresh marks show that the zeros were written by the failing call.
    block.assign(block.size(), 0xEE);
    out_size = static_cast<uint32_t>(block.size());
    EXPECT_EQ(qv_crypt4_decrypt(pair.private_text.data(), static_cast<uint32_t>(pair.private_text.size()),
                                damaged.data(), static_cast<uint32_t>(damaged.size()), &out, &out_size, nullptr,
                                nullptr, 1, &context),
              QCRYPT_EIO);
    // The 50 bytes that would have held data must be zero. The last byte is left out of the
    // comparison.
    EXPECT_EQ(bytes(block.begin(), block.end() - 1), bytes(data.size(), 0));
}

TEST_F(Schemes, QvCrypt3KeysAndHeader) {
    const key_pair pair = generate("qv-crypt-3", 0);
    for (size_t digits : {size_t{215}, size_t{217}}) {
        call refused;
        // Adding a digit and cutting gives 215 or 217 digits, one either side of the 216 that the
        // scheme takes.
        const std::string text = (pair.public_text + "0").substr(0, digits);
        EXPECT_EQ(refused.run(qv_crypt3_encrypt, text, to_bytes("x"), 0), QCRYPT_EINVAL);
        EXPECT_TRUE(refused.says(("wrong keysize " + std::to_string(digits) + " != 216").c_str())) << refused.text;
    }
    call sealed;
    const bytes data = random_bytes(77, 3);
    ASSERT_EQ(sealed.run(qv_crypt3_encrypt, pair.public_text, data, 0), 0);
    EXPECT_EQ(sealed.context.name, nullptr) << "qv-crypt-3 names no context";
    const qcrypt_algorithm* row = nullptr;
    uint32_t version = 0;
    call parsed;
    // The envelope's version field carries scheme number 0, for which the parser finds no row. The
    // message is compared letter by letter, spelling included.
    EXPECT_EQ(qcrypt_header_parse(&parsed.context, sealed.out, &row, &version), QCRYPT_EINVAL);
    EXPECT_TRUE(parsed.says("unknown alogrithm qv-crypt-0"));
    call opened;
    ASSERT_EQ(opened.run(qv_crypt3_decrypt, pair.private_text, sealed.data(), 0), 0);
    EXPECT_EQ(opened.data(), data);
    call versioned;
    // qv-crypt-3 insists on its own version field, where qv-crypt-4 only notes another scheme's
    // number and goes on.
    EXPECT_EQ(versioned.run(qv_crypt3_decrypt, pair.private_text, with(sealed.data(), 8, "4001"), 0), QCRYPT_EINVAL);
    EXPECT_TRUE(versioned.says("qv_crypt3_decrypt:  bad header")) << versioned.text;
    call flipped;
    bytes bad = sealed.data();
    bad[bad.size() - 20] ^= 4;
    EXPECT_EQ(flipped.run(qv_crypt3_decrypt, pair.private_text, bad, 0), QCRYPT_EIO);
    EXPECT_TRUE(flipped.says("qv_crypt3_decrypt: md5 hash check failed"));

    // The context's session key is qv-crypt-4's or qv-crypt-2's: sealing and
    // opening with qv-crypt-3 leave it as it was.
    call context_kept;
    // A recognisable pattern and a valid size are planted first, so overwriting, clearing or
    // resizing the session key would each be seen below.
    std::memset(context_kept.context.session_key, 0x5A, 16);
    context_kept.context.session_key_size = 16;
    ASSERT_EQ(context_kept.run(qv_crypt3_encrypt, pair.public_text, data, 0), 0);
    // The copy is needed: the next run gets the sealed block as its output block, and opening in
    // place would overwrite the envelope being read. The block has room, since an envelope is
    // longer than its data.
    const bytes again = context_kept.data();
    ASSERT_EQ(context_kept.run(qv_crypt3_decrypt, pair.private_text, again, 0), 0);
    EXPECT_EQ(bytes(context_kept.context.session_key, context_kept.context.session_key + 16), bytes(16, 0x5A));
    EXPECT_EQ(context_kept.context.session_key_size, 16u);
}

TEST_F(Schemes, QvCrypt2KeyTexts) {
    const key_pair pair = generate("qv-crypt-2", 1);
    // The 50 digits are 2 for the version, 32 for the user key from 2, 8 for the opaque field from
    // 34, and a last 8 from 42.
    ASSERT_EQ(pair.public_text.size(), 50u);
    EXPECT_EQ(pair.public_text.substr(0, 2), "01");
    EXPECT_EQ(pair.public_text.substr(34, 8), "51564b32") << "the scheme's opaque text";
    qcrypt_key_buffer key{};
    call imported;
    ASSERT_EQ(qv_crypt2_import_key(0, pair.public_text.data(), 50, &key, &imported.context, 1), 0);
    EXPECT_EQ(key.size, 16u);

    // One changed digit of the user key or of the opaque field fails the check.
    for (size_t at : {size_t{2}, size_t{33}, size_t{34}, size_t{41}, size_t{49}}) {
        std::string changed = pair.public_text;
        // The replacement must differ from what is there, so a '0' becomes '1' and anything else
        // becomes '0'.
        changed[at] = changed[at] == '0' ? '1' : '0';
        call refused;
        EXPECT_EQ(qv_crypt2_import_key(0, changed.data(), 50, &key, &refused.context, 1), QCRYPT_EINVAL) << at;
        if (at < 42) {
            EXPECT_TRUE(refused.says("hash mismatch")) << refused.text;
        }
        EXPECT_EQ(std::string(refused.text).find(pair.public_text.substr(2, 8)), std::string::npos);
    }
    call wrong_row;
    // The text itself is good, but it says version 1 while the call asks for version 2. The two
    // must agree.
    EXPECT_EQ(qv_crypt2_import_key(0, pair.public_text.data(), 50, &key, &wrong_row.context, 2), QCRYPT_EINVAL);
    call short_text;
    EXPECT_EQ(qv_crypt2_import_key(0, pair.public_text.data(), 49, &key, &short_text.context, 1), QCRYPT_EINVAL);
    EXPECT_TRUE(short_text.says("key size is 49 not 50"));
    call format;
    EXPECT_EQ(qv_crypt2_import_key(0, ("02" + pair.public_text.substr(2)).data(), 50, &key, &format.context, 1),
              QCRYPT_EINVAL);
    EXPECT_TRUE(format.says("bad version - 2 not 1"));

    // Exported with a zero opaque field, and imported again.
    char text[50];
    uint32_t length = 50;
    // Imported afresh, because the refused imports above were handed the same key buffer. These
    // calls also show that a null context is accepted.
    ASSERT_EQ(qv_crypt2_import_key(0, pair.public_text.data(), 50, &key, nullptr, 1), 0);
    ASSERT_EQ(qv_crypt2_export_key(0, &key, text, &length, nullptr, 1), 0);
    EXPECT_EQ(std::string(text + 34, 8), "00000000");
    EXPECT_EQ(std::string(text, 34), pair.public_text.substr(0, 34));
    qcrypt_key_buffer again{};
    // The last eight digits belong to the text with the zeroed field, so they are not compared
    // with the original's. That this import succeeds shows the export computed them to match.
    ASSERT_EQ(qv_crypt2_import_key(0, text, 50, &again, nullptr, 1), 0);
    EXPECT_EQ(0, std::memcmp(again.bytes, key.bytes, 16));

    // Key version 3 is refused in generation, import and sealing.
    char block[52];
    EXPECT_EQ(qv_crypt2_genkey(block, nullptr, 3), QCRYPT_EINVAL);
    EXPECT_EQ(qv_crypt2_import_key(0, pair.public_text.data(), 50, &key, nullptr, 3), QCRYPT_EINVAL);
    call sealed;
    EXPECT_EQ(sealed.run(qv_crypt2_encrypt, pair.public_text, to_bytes("x"), 3), QCRYPT_EINVAL);
}

TEST_F(Schemes, QvCrypt2Envelopes) {
    const key_pair pair = generate("qv-crypt-2", 2);
    const bytes data = random_bytes(40, 4);
    call sealed;
    ASSERT_EQ(sealed.run(qv_crypt2_encrypt, pair.public_text, data, 2), 0);
    EXPECT_STREQ(sealed.context.name, "qv-crypt-2");
    // An envelope of this scheme is 84 bytes longer than its data: 40 bytes give 124, as 10 give
    // 94 in the output block test below.
    EXPECT_EQ(sealed.out_size, 124u);

    // The digest covers only the ciphertext: another user key opens to other
    // bytes; a damaged ciphertext is refused.
    const key_pair other = generate("qv-crypt-2", 2);
    call wrong;
    // Answer 0 does not prove that the key was right, so a caller cannot use it to test a key.
    // Only the comparison of the data tells the two apart.
    EXPECT_EQ(wrong.run(qv_crypt2_decrypt, other.public_text, sealed.data(), 2), 0);
    EXPECT_NE(wrong.data(), data);
    bytes bad = sealed.data();
    bad[70] ^= 1;
    call damaged;
    EXPECT_EQ(damaged.run(qv_crypt2_decrypt, pair.public_text, bad, 2), QCRYPT_EIO);
    EXPECT_TRUE(damaged.says("bad QV_CRYPT2_HASHSZ"));
    call session_field;
    // This field must be exactly 16 for qv-crypt-2, while qv-crypt-4 accepts up to 140 in the same
    // place. "0011" is 17.
    EXPECT_EQ(session_field.run(qv_crypt2_decrypt, pair.public_text, with(sealed.data(), 16, "0011"), 2),
              QCRYPT_EINVAL);
    EXPECT_TRUE(session_field.says("17 != QV_CRYPT2_SESKEYSZ"));

    // Key version 0 takes the caller's 32-digit key as the session key; an
    // empty context has no session key to lend.
    const std::string raw = "00112233445566778899aabbccddeeff";
    call v0;
    ASSERT_EQ(v0.run(qv_crypt2_encrypt, raw, data, 0), 0);
    // Version 0 is not written as such: the envelope says "2001", the same mark that
    // qv_crypt4_encrypt2c writes for its answers.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(v0.out) + 8, 4), "2001");
    call v0_opened;
    ASSERT_EQ(v0_opened.run(qv_crypt2_decrypt, raw, v0.data(), 0), 0);
    EXPECT_EQ(v0_opened.data(), data);
    call zero_key;
    EXPECT_EQ(zero_key.run(qv_crypt2_decrypt, std::string(32, '0'), v0.data(), 0), 0);
    EXPECT_NE(zero_key.data(), data) << "not sealed under an all-zero key";
    call empty_context;
    // 16 characters are not a 32-digit key, so the entry turns to the context for a session key
    // and finds none there.
    EXPECT_EQ(empty_context.run(qv_crypt2_encrypt, std::string(16, 'k'), data, 0), QCRYPT_EINVAL);
    EXPECT_TRUE(empty_context.says("no session key in the context"));
}

// Sealing and opening each leave the session key in the context they were given. The later pair of
// calls passes no key at all and works only because each context is kept from the first exchange.
TEST_F(Schemes, QvCrypt4AnswersUnderTheSessionKeyItLeft) {
    const key_pair pair = generate("qv-crypt-4", 3);
    const bytes request = to_bytes("a request"), response = to_bytes("its response");
    call server;
    ASSERT_EQ(server.run(qv_crypt4_encrypt, pair.public_text, request, 3), 0);
    call client;
    ASSERT_EQ(client.run(qv_crypt4_decrypt, pair.private_text, server.data(), 3), 0);
    EXPECT_EQ(0, std::memcmp(client.context.session_key, server.context.session_key, 16));

    // The receiver answers under the session key; the sender opens it.
    unsigned char* answer = nullptr;
    uint32_t answer_size = 0;
    // The key is null with length 0, so the session key has to come from the client's context,
    // which the opening above filled.
    ASSERT_EQ(qv_crypt4_encrypt2c(nullptr, 0, response.data(), static_cast<uint32_t>(response.size()), &answer,
                                  &answer_size, nullptr, nullptr, 3, &client.context),
              0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(answer) + 8, 4), "2001");
    unsigned char* opened = nullptr;
    uint32_t opened_size = 0;
    // Opened with the context that sealed the request, whose session key was just shown to equal
    // the client's.
    ASSERT_EQ(qv_crypt4_decryptfs(nullptr, 0, answer, answer_size, &opened, &opened_size, nullptr, nullptr, 3,
                                  &server.context),
              0);
    EXPECT_EQ(bytes(opened, opened + opened_size), response);
    // These two blocks were allocated by direct calls and no call object owns them, so the test
    // frees them itself.
    qvsl_memory_free(answer);
    qvsl_memory_free(opened);
    EXPECT_EQ(qv_crypt4_encrypt2c(nullptr, 0, response.data(), 1, &answer, &answer_size, nullptr, nullptr, 5,
                                  &client.context),
              QCRYPT_EINVAL);
}

TEST_F(Schemes, QvCrypt1Envelopes) {
    const key_pair pair = generate("qv-crypt-1", 0);
    ASSERT_EQ(pair.private_text.size(), 416u);
    // Sealing 0 bytes through the entry gives 184 bytes that never open.
    call empty;
    // The empty array reaches the entry as a valid pointer with size 0. The 184 bytes are
    // therefore the scheme's fixed overhead.
    ASSERT_EQ(empty.run(qv_crypt1_encrypt, pair.public_text, bytes(), 0), 0);
    EXPECT_EQ(empty.out_size, 184u);
    call empty_opened;
    EXPECT_EQ(empty_opened.run(qv_crypt1_decrypt, pair.private_text, empty.data(), 0), QCRYPT_EINVAL);

    call short_key;
    EXPECT_EQ(short_key.run(qv_crypt1_encrypt, pair.public_text.substr(0, 215), to_bytes("x"), 0), QCRYPT_EINVAL);
    std::string not_hex = pair.public_text;
    not_hex[3] = 'x';
    call bad_pair;
    EXPECT_EQ(bad_pair.run(qv_crypt1_encrypt, not_hex, to_bytes("x"), 0), QCRYPT_EINVAL);
    // The context does have an error buffer, so the empty text shows that the entry left it alone.
    // Callers have only the answer to go by.
    EXPECT_STREQ(bad_pair.text, "") << "qv-crypt-1 writes no error texts";

    const bytes data = random_bytes(64, 5);
    call sealed;
    ASSERT_EQ(sealed.run(qv_crypt1_encrypt, pair.public_text, data, 0), 0);
    const bytes good = sealed.data();
    // The data length is eight hex digits at offset 4, after the four-character magic: 64 bytes
    // give "00000040".
    EXPECT_EQ(std::string(good.begin() + 4, good.begin() + 12), "00000040");
    // With 64 bytes sealed the envelope has 184 + 64 = 248 bytes. The loop damages two places
    // before the data, its first and last byte at 168 and 231, and the final byte at 247. Such
    // damage answers QCRYPT_EIO, while the bad lengths below answer QCRYPT_EINVAL.
    for (size_t at : {size_t{152}, size_t{167}, size_t{168}, size_t{168 + 63}, good.size() - 1}) {
        bytes bad = good;
        bad[at] ^= 0x80;
        call opened;
        EXPECT_EQ(opened.run(qv_crypt1_decrypt, pair.private_text, bad, 0), QCRYPT_EIO) << at;
    }
    call long_packet;
    EXPECT_EQ(long_packet.run(qv_crypt1_decrypt, pair.private_text, with(good, 150, "8b"), 0), QCRYPT_EINVAL);
    call length_past_end;
    // 0x41 claims 65 bytes, one more than was sealed, so the declared length no longer fits the
    // envelope.
    EXPECT_EQ(length_past_end.run(qv_crypt1_decrypt, pair.private_text, with(good, 4, "00000041"), 0),
              QCRYPT_EINVAL);
    call opened;
    ASSERT_EQ(opened.run(qv_crypt1_decrypt, pair.private_text, good, 0), 0);
    EXPECT_EQ(opened.data(), data);
}

TEST_F(Schemes, HugeDeclaredLengthsAreRefusedBeforeAnythingIsAllocated) {
    // A 60-byte envelope that claims 25 MiB of data: refused without the
    // allocation (the memory seam fails any allocation).
    const key_pair v4 = generate("qv-crypt-4", 1), v3 = generate("qv-crypt-3", 0), v1 = generate("qv-crypt-1", 0);
    // The header declares 01900000 in hex, which is 26,214,400 bytes or 25 MiB, but only 40 bytes
    // follow its 36. That makes the 76 bytes named in the texts below.
    const bytes xqvc = to_bytes("XQVC00244101000000200010019000000010" + std::string(40, 'z'));
    // 12 characters of header and 200 more make 212 bytes, above the scheme's overhead of 184, so
    // the envelope is not refused merely for being too short to hold any data.
    const bytes xqve = to_bytes("XQVE01900000" + std::string(200, '0'));
    // Keys and envelopes are made before this line, since allocations through the seam fail from
    // here on. Only EXPECT is used until the seam is reset, so a failed check cannot leave the
    // test with it still armed.
    qvsl_memory_fail_after(0);
    call a, b, c, d;
    EXPECT_EQ(a.run(qv_crypt4_decrypt, v4.private_text, xqvc, 1), QCRYPT_EINVAL);
    // The text matters more than the answer here: a failed allocation also answers QCRYPT_EINVAL,
    // and only the wording shows that the length check came first.
    EXPECT_TRUE(a.says("envelope of 76 bytes")) << a.text;
    // The one envelope is adapted to each scheme so that other header checks do not refuse it
    // first: version "0001" for qv-crypt-3, and a session key size of 16 for qv-crypt-2 in the
    // next call.
    EXPECT_EQ(b.run(qv_crypt3_decrypt, v3.private_text, with(xqvc, 8, "0001"), 0), QCRYPT_EINVAL);
    EXPECT_EQ(c.run(qv_crypt2_decrypt, std::string(32, 'a'), with(xqvc, 16, "0010"), 0), QCRYPT_EINVAL);
    EXPECT_TRUE(c.says("envelope of 76 bytes")) << c.text;
    EXPECT_EQ(d.run(qv_crypt1_decrypt, v1.private_text, xqve, 0), QCRYPT_EINVAL);
    qvsl_memory_fail_after(-1);
}

TEST_F(Schemes, OutputBlockFaultsAnswerEachEntrysOwnText) {
    const bytes data = random_bytes(10, 6);
    const key_pair k4 = generate("qv-crypt-4", 1), k3 = generate("qv-crypt-3", 0), k2 = generate("qv-crypt-2", 1);
    call s4, s3, s2;
    ASSERT_EQ(s4.run(qv_crypt4_encrypt, k4.public_text, data, 1), 0);
    ASSERT_EQ(s3.run(qv_crypt3_encrypt, k3.public_text, data, 0), 0);
    ASSERT_EQ(s2.run(qv_crypt2_encrypt, k2.public_text, data, 1), 0);
    const bytes e4 = s4.data(), e3 = s3.data(), e2 = s2.data();
    const std::string isize4 = std::to_string(e4.size()), isize3 = std::to_string(e3.size());

    // 10 bytes sealed need 218 (qv-crypt-2: 94) and allocate one more; opened
    // they need 10 and allocate 11. The caller's block below is 4096 bytes.
    struct entry {
        // key and in are references, so the key pairs and envelopes above must live as long as
        // this table. They are named locals of the test for that reason.
        qcrypt_crypt_op op;
        const std::string& key;
        const bytes& in;
        uint32_t version;
        // Expected endings for three faults: a block of 1 byte, an allocation that fails, and a
        // caller's block given together with an allocate function. The wording differs between
        // entries, down to "malloc" and "mallocs", and is matched exactly.
        std::string too_small, no_memory, caller_block;
    };
    const entry entries[] = {
        {qv_crypt4_encrypt, k4.public_text, data, 1, "qv_crypt4_encrypt: bad osize 1", "qv_crypt4_encrypt: allocate 219",
         "qv_crypt4_encrypt: no malloc osize 4096 < size 218"},
        {qv_crypt4_decrypt, k4.private_text, e4, 1, "qv_crypt4_decrypt: bad osize 1 < size 10",
         "qv_crypt4_decrypt: failed to allocate 11 for " + isize4 + " isize", "qv_crypt4_decrypt: osize 4096 < size 10"},
        {qv_crypt3_encrypt, k3.public_text, data, 0, "qv_crypt3_encrypt: bad osize 1", "qv_crypt3_encrypt: allocate 219",
         "qv_crypt3_encrypt: no malloc osize 4096 < size 218"},
        {qv_crypt3_decrypt, k3.private_text, e3, 0, "qv_crypt3_decrypt: bad osize 1 < size 10",
         "qv_crypt3_decrypt: failed to allocate 11 for " + isize3 + " isize", "qv_crypt3_decrypt: osize 4096 < size 10"},
        {qv_crypt2_encrypt, k2.public_text, data, 1, "bad osize 1 < 94", "alloc 95", "no malloc osize 4096 < size 94"},
        {qv_crypt2_decrypt, k2.public_text, e2, 1, "bad osize 1 < 10", "alloc 11", "no mallocs osize 4096 < size 10"},
    };
    for (const entry& e : entries) {
        // An out_size of 0 passes a null block, so the entry must allocate. Any other value passes
        // the 4096-byte block, announced with that size. The size is a copy, so what an entry
        // writes back does not reach the next attempt.
        const auto attempt = [&](uint32_t out_size, qcrypt_alloc_fn alloc) {
            char text[256] = {};
            qcrypt_context context{};
            context.error_buffer = text;
            context.error_buffer_size = sizeof text;
            bytes block(4096);
            unsigned char* out = out_size != 0 ? block.data() : nullptr;
            EXPECT_EQ(e.op(e.key.data(), static_cast<uint32_t>(e.key.size()), e.in.data(),
                           static_cast<uint32_t>(e.in.size()), &out, &out_size, alloc, nullptr, e.version, &context),
                      QCRYPT_EINVAL);
            // Returned as a string because the buffer dies with the call.
            return std::string(text);
        };
        SCOPED_TRACE(e.too_small);
        // The message begins with a part ending in ") " that is not checked. Matching the end, and
        // not just any place, keeps "bad osize 1" from accepting a longer text such as "bad osize
        // 1 < size 10".
        EXPECT_TRUE(attempt(1, nullptr).ends_with(") " + e.too_small)) << attempt(1, nullptr);
        // 4096 bytes would be enough for any entry here, so the size cannot be the reason for the
        // refusal.
        EXPECT_TRUE(attempt(4096, qvsl_crypt_alloc).ends_with(") " + e.caller_block)) << attempt(4096, qvsl_crypt_alloc);
        qvsl_memory_fail_after(0);
        // Kept in a variable, unlike the two above: the failure message is printed after the seam
        // is reset, and a repeated attempt would then allocate normally and show another text.
        const std::string no_memory = attempt(0, nullptr);
        qvsl_memory_fail_after(-1);
        EXPECT_TRUE(no_memory.ends_with(") " + e.no_memory)) << no_memory;
    }
}

// Test mode is switched by the table's initialize alone: a scheme's own
// initialize with the test-mode bit leaves the library's envelopes random,
// and one without it leaves a caller's test mode on.
TEST_F(Schemes, OwnInitializeLeavesTestModeAlone) {
    using init_fn = int (*)(uint32_t, uint32_t);
    const init_fn inits[] = {qv_crypt1_init, qv_crypt2_init, qv_crypt3_init, qv_crypt4_init};
    for (const init_fn init : inits) {
        // The flag is accepted with answer 0, yet the mode read next must still be off. Checking
        // the answer alone would not show whether the flag had taken effect.
        EXPECT_EQ(init(QCRYPT_FLAG_TEST_MODE, 0), 0);
        EXPECT_EQ(qcrypt_test_mode(), 0);
        {
            // The mode is on for this scope only, and the scheme's initialize without the flag
            // must not end it early. The check after the scope shows that the object itself turns
            // it off, so the next initialize in the loop starts from the same state.
            const test_mode fixed;
            EXPECT_EQ(init(0, 0), 0);
            EXPECT_EQ(qcrypt_test_mode(), 1);
        }
        EXPECT_EQ(qcrypt_test_mode(), 0);
    }
}
