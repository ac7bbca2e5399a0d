// The envelope schemes against their Python reference, both ways, and
// AES-EAX against the EAX paper's published vectors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypt_test_support.h"
#include "python_reference.h"
#include "qcrypt.h"
#include "qcrypt_dh.h"
#include "qv_crypt1.h"

namespace {

using namespace qvsl_test;

// Two digits make one byte, first digit high, so "F7FB" gives F7 and FB. An odd last digit is
// dropped by the halved size, and an empty string gives no bytes.
bytes from_hex(const std::string& hex) {
    bytes out(hex.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return out;
}

// Lower case, high half first and two digits for each byte, so 0x05 gives "05". Leading zeros
// within the array therefore survive.
std::string to_hex(const bytes& b) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t c : b) {
        out += digits[c >> 4];
        out += digits[c & 0xF];
    }
    return out;
}

// The buffer has the number's minimal big-endian length, so high zero bytes do not appear in the
// text. Where _WIN32 is defined the only caller is compiled out, hence the attribute.
[[maybe_unused]] std::string hex_of(const mp_int& n) {  // the oracle test only
    bytes out(mp_ubin_size(&n));
    size_t written = 0;
    EXPECT_EQ(mp_to_ubin(&n, out.data(), out.size(), &written), MP_OKAY);
    return to_hex(out);
}

// A private key of the group with the exponent's bytes: y = g^x mod p.
[[maybe_unused]] void key_in_group(int group, const bytes& x, qcrypt_dh_key* key) {  // the oracle test only
    mp_int g{}, p{};
    // A failed ASSERT returns from this helper only, and the caller goes on with the key. x and y
    // are set up inside the key because they outlive this function, while g and p are scratch
    // numbers.
    ASSERT_EQ(mp_init_multi(&g, &p, &key->x, &key->y, nullptr), MP_OKAY);
    EXPECT_EQ(mp_read_radix(&g, qcrypt_dh_groups[group].base, 64), MP_OKAY);
    EXPECT_EQ(mp_read_radix(&p, qcrypt_dh_groups[group].prime, 64), MP_OKAY);
    EXPECT_EQ(mp_from_ubin(&key->x, x.data(), x.size()), MP_OKAY);
    EXPECT_EQ(mp_exptmod(&g, &key->x, &p, &key->y), MP_OKAY);
    // Only the scratch numbers are cleared. x and y stay with the key until the caller hands it to
    // qcrypt_dh_free.
    mp_clear_multi(&g, &p, nullptr);
    key->group = group;
    key->type = QCRYPT_DH_PRIVATE;
}

class CryptReference : public CryptPackage {};

}  // namespace

// The expected field is the ciphertext followed by a 16-byte tag: the two-byte message F7FB has 18
// bytes there, the empty one just its tag.
TEST_F(CryptReference, AesEaxMatchesThePapersVectors) {
    struct vector {
        const char *key, *nonce, *header, *message, *cipher_and_tag;
    };
    // The first vectors of the EAX paper (Bellare, Rogaway, Wagner).
    const vector vectors[] = {
        {"233952DEE4D5ED5F9B9C6D6FF80FF478", "62EC67F9C3A4A407FCB2A8C49031A8B3", "6BFB914FD07EAE6B", "",
         "E037830E8389F27B025A2D6527E79D01"},
        {"91945D3F4DCBEE0BF45EF52255F095A4", "BECAF043B0A23D843194BA972C66DEBD", "FA3BFD4806EB53FA", "F7FB",
         "19DD5C4C9331049D0BDAB0277408F67967E5"},
        {"01F74AD64077F2E704C0F60ADA3DD523", "70C3DB4F0D26368400A10ED05D2BFF5E", "234A3463C1264AC6", "1A47CB4933",
         "D851D5BAE03A59F238A23E39199DC9266626C40F80"},
        {"D07CF6CBB7F313BDDE66B727AFD3C5E8", "8408DFFF3C1A2B1292DC199E46B7D617", "33CCE2EABFF5A79D", "481C9E39B1",
         "632A9D131AD4C168A4225D8E1FF755939974A7BEDE"},
    };
    const int cipher = qv_crypt1_cipher_index();
    ASSERT_GE(cipher, 0);
    for (const vector& v : vectors) {
        SCOPED_TRACE(v.key);
        const bytes key = from_hex(v.key), nonce = from_hex(v.nonce), header = from_hex(v.header),
                    message = from_hex(v.message), expected = from_hex(v.cipher_and_tag);
        // LibTomCrypt wants a pointer even for an empty message.
        bytes message_block = message, expected_block = expected;
        // The extra byte only keeps the pointers non-null. The calls below still pass
        // message.size(), so it is neither enciphered nor deciphered.
        message_block.push_back(0);
        expected_block.push_back(0);
        bytes out(message.size() + 1), tag(16);
        unsigned long tag_size = 16;
        ASSERT_EQ(eax_encrypt_authenticate_memory(cipher, key.data(), 16, nonce.data(), 16, header.data(),
                                                  header.size(), message_block.data(), message.size(), out.data(),
                                                  tag.data(), &tag_size),
                  CRYPT_OK);
        // The spare byte must go before the tag is appended, or it would sit between ciphertext
        // and tag and the comparison would fail.
        out.resize(message.size());
        out.insert(out.end(), tag.begin(), tag.end());
        EXPECT_EQ(out, expected);
        bytes plain(message.size() + 1);
        // LibTomCrypt answers CRYPT_OK for a tag mismatch too and reports it only through this
        // flag, so both the answer and the flag are checked.
        int verified = 0;
        ASSERT_EQ(eax_decrypt_verify_memory(cipher, key.data(), 16, nonce.data(), 16, header.data(), header.size(),
                                            expected_block.data(), message.size(), plain.data(),
                                            tag.data(), 16, &verified),
                  CRYPT_OK);
        EXPECT_EQ(verified, 1);
        plain.resize(message.size());
        EXPECT_EQ(plain, message);
    }
}

TEST_F(CryptReference, EnvelopesEqualPythonsByteForByteAndEachSideOpensTheOthers) {
#ifdef _WIN32
    GTEST_SKIP() << "the Python oracle runs through POSIX popen, which a Windows program under wine lacks";
#else
    scratch_folder folder;
    ASSERT_TRUE(folder.ok());
    struct sealed_case {
        std::string name;
        scheme_version scheme;
        key_pair pair;
        bytes data;
    };
    std::vector<sealed_case> cases;
    std::string listing;
    {
        // Test mode lasts for this block only, covering key generation and sealing. It makes the
        // envelopes repeatable, without which the script could not arrive at the same bytes.
        const test_mode fixed;
        int i = 0;
        std::vector<std::pair<scheme_version, key_pair>> keys;
        for (const scheme_version& s : kAllSchemes) keys.emplace_back(s, generate(s.scheme, s.version));
        // qv-crypt-2's key version 0 seals under the caller's own key, 32 digits.
        keys.emplace_back(scheme_version{"qv-crypt-2", 0}, key_pair{"0f1e2d3c4b5a69788796a5b4c3d2e1f0", ""});
        for (const auto& [s, pair] : keys) {
            // A byte, a body under one TEA block boundary, and a larger one.
            for (size_t size : {size_t{1}, size_t{1023}, size_t{5000}}) {
                // The braces evaluate left to right, so i has already grown when it is used for
                // the data: case0 takes its bytes from random_bytes(1, 1), case1 from
                // random_bytes(1023, 2).
                sealed_case c{"case" + std::to_string(i++), s, pair, random_bytes(size, static_cast<uint32_t>(i)), };
                crypt_result sealed;
                seal_with(s.scheme, s.version, c.pair.public_text, c.data, sealed);
                ASSERT_EQ(sealed.code, 0u) << c.name;
                folder.write(c.name + ".data", c.data);
                folder.write(c.name + ".ours", sealed.data());
                folder.write_text(c.name + ".public", c.pair.public_text);
                folder.write_text(c.name + ".private", c.pair.private_text);
                // One line per case tells the script which files to read and how to treat them:
                // name, scheme, version.
                listing += c.name + " " + s.scheme + " " + std::to_string(s.version) + "\n";
                cases.push_back(std::move(c));
            }
        }
    }
    folder.write_text("cases.txt", listing);

    // Shared secrets of two parties in each group; DH-1024 keys are never
    // made, so its pair is made here from random exponents.
    std::string secrets;
    for (int group = 0; group < QCRYPT_DH_GROUP_COUNT; ++group) {
        qcrypt_dh_key a{}, b{};
        // The first four groups get their keys from the library, which is asked by size and not by
        // index. The last is built by key_in_group.
        if (group < 4) {
            const int size = qcrypt_dh_groups[group].size;
            ASSERT_EQ(qcrypt_dh_make_key(qv_prng_state(), qv_prng_index(), size, &a), CRYPT_OK);
            ASSERT_EQ(qcrypt_dh_make_key(qv_prng_state(), qv_prng_index(), size, &b), CRYPT_OK);
        } else {
            key_in_group(group, random_bytes(128, 11), &a);
            key_in_group(group, random_bytes(128, 12), &b);
        }
        // secret_size goes in as the room available and comes back as the length written, to which
        // the vector is then cut.
        bytes secret(200);
        unsigned long secret_size = static_cast<unsigned long>(secret.size());
        ASSERT_EQ(qcrypt_dh_shared_secret(&a, &b, secret.data(), &secret_size), CRYPT_OK);
        secret.resize(secret_size);
        // One party's private x and the other's public y are enough to compute the secret again,
        // so the script needs neither a's y nor b's x.
        secrets += std::to_string(a.group) + " " + hex_of(a.x) + " " + hex_of(b.y) + " " + to_hex(secret) + "\n";
        qcrypt_dh_free(&a);
        qcrypt_dh_free(&b);
    }
    folder.write_text("dh.txt", secrets);

    const reference_run run = run_script(QVSL_QCRYPT_REFERENCE, "check", folder);
    ASSERT_EQ(run.status, 0) << run.output;
    // Exit status 0 alone would also fit a script that found nothing to check, so the counts are
    // fixed: 9 keys by 3 sizes make 27 cases, and 5 groups make 5 secrets. A new scheme version or
    // group changes this text.
    EXPECT_NE(run.output.find("qcrypt: 27 cases, 5 secrets"), std::string::npos) << run.output;

    for (const sealed_case& c : cases) {
        SCOPED_TRACE(c.name + " " + c.scheme.scheme);
        // The script leaves its own envelope beside ours, and this loop opens it. The other
        // direction rests on the script's status above.
        const bytes theirs = folder.read(c.name + ".py");
        crypt_result opened;
        open_with(c.scheme.scheme, c.scheme.version, opening_key(c.scheme.scheme, c.pair), theirs, opened);
        ASSERT_EQ(opened.code, 0u);
        EXPECT_EQ(opened.data(), c.data);
    }
#endif
}
