// The schemes' Diffie-Hellman: the five groups, key making, the key packet,
// the shared secret and the encrypted-key packet.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "crypt_test_support.h"
#include "qcrypt.h"
#include "qcrypt_dh.h"

namespace {

using qvsl_test::bytes;

// Registers the generator and MD5 (and clears test mode when it ends).
class Dh : public qvsl_test::CryptPackage {
protected:
    // Hands back the library's own answer instead of asserting, so a test can expect a refusal as
    // well as CRYPT_OK. It draws on the generator the fixture registers, so it only works inside a
    // TEST_F.
    static int make(int key_size, qcrypt_dh_key* key) {
        return qcrypt_dh_make_key(qv_prng_state(), qv_prng_index(), key_size, key);
    }
};

// Frees the key even when an ASSERT leaves the test early. The key starts zeroed and is freed
// after refused calls too, so qcrypt_dh_free has to cope with a key that was never filled. Pass it
// by address or reference: a copy would share the digits and both destructors would free them.
struct scoped_key {
    qcrypt_dh_key key{};
    ~scoped_key() { qcrypt_dh_free(&key); }
};

// A big number with scope lifetime. The constructor uses EXPECT because gtest's ASSERT macros
// return from the function, which a constructor does not allow.
struct number {
    mp_int n{};
    number() { EXPECT_EQ(mp_init(&n), MP_OKAY); }
    ~number() { mp_clear(&n); }
};

// The size argument goes in as the capacity and comes back as the bytes written, hence the final
// resize. 500 is ample: a public packet in the largest group is at most 10 + 130 bytes.
bytes exported(const qcrypt_dh_key& key, int type) {
    bytes out(500);
    unsigned long size = static_cast<unsigned long>(out.size());
    EXPECT_EQ(qcrypt_dh_export(out.data(), &size, type, &key), CRYPT_OK);
    out.resize(size);
    return out;
}

// The order matters: own supplies the private exponent and peer only its public value. A result
// below the largest prime, 1036 bits, takes at most 130 bytes, so 200 is enough.
bytes secret_of(const qcrypt_dh_key& own, const qcrypt_dh_key& peer) {
    bytes out(200);
    unsigned long size = static_cast<unsigned long>(out.size());
    EXPECT_EQ(qcrypt_dh_shared_secret(&own, &peer, out.data(), &size), CRYPT_OK);
    out.resize(size);
    return out;
}

// A private key in any group, DH-1024 included, from given exponent bytes.
void key_in_group(int group, const bytes& x, qcrypt_dh_key* key) {
    // Computes y = g^x mod p directly from the group table, without qcrypt_dh_make_key. An ASSERT
    // that fails here leaves only this helper, and the calling test carries on with a half-built
    // key.
    number g, p;
    ASSERT_EQ(mp_read_radix(&g.n, qcrypt_dh_groups[group].base, 64), MP_OKAY);
    ASSERT_EQ(mp_read_radix(&p.n, qcrypt_dh_groups[group].prime, 64), MP_OKAY);
    ASSERT_EQ(mp_init_multi(&key->x, &key->y, nullptr), MP_OKAY);
    ASSERT_EQ(mp_from_ubin(&key->x, x.data(), x.size()), MP_OKAY);
    ASSERT_EQ(mp_exptmod(&g.n, &key->x, &p.n, &key->y), MP_OKAY);
    key->group = group;
    key->type = QCRYPT_DH_PRIVATE;
}

}  // namespace

TEST(DhGroups, TheProtocolsPrimesAreSafePrimesOfTheirSizes) {
    struct group_value {
        const char* name;
        int size;
        // The bit length of p, which is not size * 8: size 48 goes with 512 bits, and size 128
        // with 1036.
        int bits;
        mp_digit base;
        uint32_t below_power;  // p = 2^bits - below_power
    };
    // Row i is checked against qcrypt_dh_groups[i], so the order here must follow that table.
    const group_value groups[] = {
        {"DH-56", 8, 56, 2, 0xffffafd},       {"DH-84", 16, 84, 2, 0xfffd4c9},
        {"DH-140", 48, 512, 4, 0x1701941},    {"DH-768", 96, 784, 4, 0xff051a1},
        {"DH-1024", 128, 1036, 4, 0xff33ef9},
    };
    for (int i = 0; i < QCRYPT_DH_GROUP_COUNT; ++i) {
        const group_value& want = groups[i];
        SCOPED_TRACE(want.name);
        EXPECT_STREQ(qcrypt_dh_groups[i].name, want.name);
        EXPECT_EQ(qcrypt_dh_groups[i].size, want.size);
        number p, g, expected, q;
        ASSERT_EQ(mp_read_radix(&p.n, qcrypt_dh_groups[i].prime, 64), MP_OKAY);
        ASSERT_EQ(mp_read_radix(&g.n, qcrypt_dh_groups[i].base, 64), MP_OKAY);
        EXPECT_EQ(mp_cmp_d(&g.n, want.base), MP_EQ);
        ASSERT_EQ(mp_2expt(&expected.n, want.bits), MP_OKAY);
        number delta;
        mp_set_u32(&delta.n, want.below_power);
        ASSERT_EQ(mp_sub(&expected.n, &delta.n, &expected.n), MP_OKAY);
        EXPECT_EQ(mp_cmp(&p.n, &expected.n), MP_EQ);
        EXPECT_EQ(mp_count_bits(&p.n), want.bits);

        // Safe: p and (p-1)/2 are both prime.
        mp_bool prime = MP_NO;
        // With p = 2q + 1 and q prime, the only elements of order 1 or 2 are 1 and p - 1, and all
        // others have order q or 2q. That is why refusing the values at the two ends is enough in
        // the peer range test below.
        ASSERT_EQ(mp_prime_is_prime(&p.n, 40, &prime), MP_OKAY);
        EXPECT_EQ(prime, MP_YES);
        ASSERT_EQ(mp_sub_d(&p.n, 1, &q.n), MP_OKAY);
        // p is odd, so p - 1 is even and the halving leaves no remainder.
        ASSERT_EQ(mp_div_2(&q.n, &q.n), MP_OKAY);
        ASSERT_EQ(mp_prime_is_prime(&q.n, 40, &prime), MP_OKAY);
        EXPECT_EQ(prime, MP_YES);
    }
    // One entry past the last group ends the table with size 0.
    EXPECT_EQ(qcrypt_dh_groups[QCRYPT_DH_GROUP_COUNT].size, 0);
}

TEST_F(Dh, AKeySizeChoosesTheSmallestGroupAndDh1024IsNeverMade) {
    struct choice {
        int key_size;
        int group;  // -1: refused
    };
    // Values sit on both sides of each limit tried: 8 still fits group 0, while 9 moves to group
    // 1, and 16 and 17 split groups 1 and 2 the same way. Sizes 97 and 128 belong to DH-1024 and
    // are refused just like 129, which fits no group.
    for (const choice& c : {choice{0, 0}, choice{1, 0}, choice{8, 0}, choice{9, 1}, choice{16, 1}, choice{17, 2},
                            choice{48, 2}, choice{96, 3}, choice{97, -1}, choice{128, -1}, choice{129, -1}}) {
        SCOPED_TRACE(c.key_size);
        scoped_key key;
        const int answer = make(c.key_size, &key.key);
        if (c.group < 0) {
            EXPECT_EQ(answer, CRYPT_INVALID_KEYSIZE);
        } else {
            ASSERT_EQ(answer, CRYPT_OK);
            EXPECT_EQ(key.key.group, c.group);
            EXPECT_EQ(key.key.type, QCRYPT_DH_PRIVATE);
            EXPECT_EQ(qcrypt_dh_group_size(&key.key), qcrypt_dh_groups[c.group].size);
        }
    }
    // The lookup itself does know DH-1024; it is key making that turns it down.
    EXPECT_EQ(qcrypt_dh_group_for_size(97), 4);
    EXPECT_EQ(qcrypt_dh_group_for_size(128), 4);
    EXPECT_EQ(qcrypt_dh_group_for_size(129), -1);
    qcrypt_dh_key outside{};
    // Index 5 is the end entry of the table, yet the answer is 0x7FFFFFFF and not that entry's
    // size of 0.
    outside.group = 5;
    EXPECT_EQ(qcrypt_dh_group_size(&outside), 0x7FFFFFFF);
    scoped_key key;
    EXPECT_EQ(qcrypt_dh_make_key(qv_prng_state(), -1, 8, &key.key), CRYPT_INVALID_PRNG);
}

TEST_F(Dh, KeyPacketsRoundTripAndTheirBoundsHold) {
    scoped_key key;
    ASSERT_EQ(make(16, &key.key), CRYPT_OK);
    const bytes pub = exported(key.key, QCRYPT_DH_PUBLIC);
    const bytes priv = exported(key.key, QCRYPT_DH_PRIVATE);
    // Bytes 0 and 1 are the version, low byte first. Byte 3 is 0 for a key packet, where an
    // encrypted-key packet has 3. Byte 4 is 1 for public and 0 for private, and byte 5 is 2 for
    // this group of size 16.
    EXPECT_EQ(bytes(pub.begin(), pub.begin() + 6), (bytes{0x94, 0x00, 0x01, 0x00, 0x01, 0x02}));
    EXPECT_EQ(priv[4], 0);
    // The length of y is four bytes, low byte first, after the six header bytes. It is read from
    // the packet because leading zero bytes of y are not stored: an 84-bit prime gives up to 11
    // bytes, so a packet of up to 21.
    const uint32_t y_size = pub[6] | (pub[7] << 8) | (pub[8] << 16) | (pub[9] << 24);
    EXPECT_EQ(pub.size(), 10 + y_size);

    for (const bytes& packet : {pub, priv}) {
        scoped_key back;
        ASSERT_EQ(qcrypt_dh_import(packet.data(), static_cast<unsigned long>(packet.size()), &back.key), CRYPT_OK);
        EXPECT_EQ(back.key.group, 1);
        EXPECT_EQ(mp_cmp(&back.key.y, &key.key.y), MP_EQ);
        // Exporting with the type the import found must give the same bytes again, which for the
        // private packet also covers x.
        EXPECT_EQ(exported(back.key, back.key.type), packet);
    }

    // Capacity: exactly the packet fits; one byte less does not.
    bytes out(pub.size());
    unsigned long size = static_cast<unsigned long>(pub.size());
    EXPECT_EQ(qcrypt_dh_export(out.data(), &size, QCRYPT_DH_PUBLIC, &key.key), CRYPT_OK);
    // The first three capacities cannot even hold the 10 bytes before y. Size is set anew each
    // time because the call may overwrite it.
    for (unsigned long capacity : {0ul, 5ul, 9ul, static_cast<unsigned long>(pub.size() - 1)}) {
        size = capacity;
        EXPECT_EQ(qcrypt_dh_export(out.data(), &size, QCRYPT_DH_PUBLIC, &key.key), CRYPT_BUFFER_OVERFLOW) << capacity;
    }
    scoped_key public_only;
    ASSERT_EQ(qcrypt_dh_import(pub.data(), static_cast<unsigned long>(pub.size()), &public_only.key), CRYPT_OK);
    // A capacity of 500 rules out an overflow answer, so the refusal can only come from the
    // missing private part.
    size = 500;
    bytes big(500);
    EXPECT_EQ(qcrypt_dh_export(big.data(), &size, QCRYPT_DH_PRIVATE, &public_only.key), CRYPT_PK_NOT_PRIVATE);
}

TEST_F(Dh, ImportRefusesBadHeadersAndLengthsOutsideThePacket) {
    scoped_key key;
    ASSERT_EQ(make(8, &key.key), CRYPT_OK);
    const bytes priv = exported(key.key, QCRYPT_DH_PRIVATE);
    struct damage {
        size_t at;
        uint8_t value;
        int answer;
    };
    // Each row spoils one byte of a fresh copy. Value 3 at byte 3 is the kind used by
    // encrypted-key packets. Bytes 6 and 9 are the lowest and highest of the y length, and either
    // change makes y run past the end of the packet.
    for (const damage& d : {damage{0, 0x95, CRYPT_INVALID_PACKET}, damage{1, 0x01, CRYPT_INVALID_PACKET},
                            damage{2, 2, CRYPT_INVALID_PACKET}, damage{3, 3, CRYPT_INVALID_PACKET},
                            damage{5, 17, CRYPT_INVALID_KEYSIZE}, damage{9, 0xFF, CRYPT_INVALID_PACKET},
                            damage{6, 0xFF, CRYPT_INVALID_PACKET}}) {
        bytes bad = priv;
        bad[d.at] = d.value;
        scoped_key back;
        EXPECT_EQ(qcrypt_dh_import(bad.data(), static_cast<unsigned long>(bad.size()), &back.key), d.answer) << d.at;
    }
    // A version of 0x0093 is accepted; a type byte other than 0 is public.
    bytes older = priv;
    older[0] = 0x93;
    // The x field is still in the packet after y, so this also shows that bytes left over behind a
    // public key do not cause a refusal.
    older[4] = 7;
    scoped_key back;
    ASSERT_EQ(qcrypt_dh_import(older.data(), static_cast<unsigned long>(older.size()), &back.key), CRYPT_OK);
    EXPECT_EQ(back.key.type, QCRYPT_DH_PUBLIC);
    // The x length near 2^32 must not wrap past the end.
    bytes wrapping = priv;
    // The low length byte is enough here, since y in the 56-bit group takes at most 7 bytes. With
    // 7, the x length sits at bytes 17 to 20; in 32 bits, 21 + 0xFFFFFFFF would wrap to 20 and
    // look as if it fitted.
    const size_t x_length_at = 10 + wrapping[6];
    for (size_t i = 0; i < 4; ++i) wrapping[x_length_at + i] = 0xFF;
    scoped_key none;
    EXPECT_EQ(qcrypt_dh_import(wrapping.data(), static_cast<unsigned long>(wrapping.size()), &none.key),
              CRYPT_INVALID_PACKET);
    // Each proper prefix, the empty one included, must fail; which error it gives is left open.
    for (size_t cut = 0; cut < priv.size(); ++cut) {
        scoped_key shorter;
        EXPECT_NE(qcrypt_dh_import(priv.data(), static_cast<unsigned long>(cut), &shorter.key), CRYPT_OK) << cut;
    }
}

TEST_F(Dh, TwoPartiesAgreeInEveryGroup) {
    for (int group = 0; group < QCRYPT_DH_GROUP_COUNT; ++group) {
        SCOPED_TRACE(qcrypt_dh_groups[group].name);
        scoped_key a, b;
        // qcrypt_dh_make_key refuses DH-1024, so the keys of group 4 are built by hand.
        if (group < 4) {
            ASSERT_EQ(make(qcrypt_dh_groups[group].size, &a.key), CRYPT_OK);
            ASSERT_EQ(make(qcrypt_dh_groups[group].size, &b.key), CRYPT_OK);
        } else {
            key_in_group(group, qvsl_test::random_bytes(128, 1), &a.key);
            key_in_group(group, qvsl_test::random_bytes(128, 2), &b.key);
        }
        // Each side holds only the other's public packet.
        const bytes a_public = exported(a.key, QCRYPT_DH_PUBLIC), b_public = exported(b.key, QCRYPT_DH_PUBLIC);
        scoped_key a_seen, b_seen;
        ASSERT_EQ(qcrypt_dh_import(a_public.data(), static_cast<unsigned long>(a_public.size()), &a_seen.key), 0);
        ASSERT_EQ(qcrypt_dh_import(b_public.data(), static_cast<unsigned long>(b_public.size()), &b_seen.key), 0);
        const bytes ab = secret_of(a.key, b_seen.key), ba = secret_of(b.key, a_seen.key);
        EXPECT_EQ(ab, ba);
        // Only a loose lower bound, because leading zero bytes can shorten the secret. For DH-140
        // it asks for more than 12 bytes.
        EXPECT_GT(ab.size(), size_t(qcrypt_dh_groups[group].size / 4));

        unsigned char out[200];
        // Full capacity first, so that only the missing private key can be the reason; then one
        // byte less than the secret needs.
        unsigned long size = sizeof out;
        EXPECT_EQ(qcrypt_dh_shared_secret(&a_seen.key, &b.key, out, &size), CRYPT_PK_NOT_PRIVATE);
        size = ab.size() - 1;
        EXPECT_EQ(qcrypt_dh_shared_secret(&a.key, &b_seen.key, out, &size), CRYPT_BUFFER_OVERFLOW);
    }
}

TEST_F(Dh, APeersValueOutsideTwoToPMinusTwoIsRefused) {
    scoped_key own;
    ASSERT_EQ(make(8, &own.key), CRYPT_OK);
    number p;
    ASSERT_EQ(mp_read_radix(&p.n, qcrypt_dh_groups[0].prime, 64), MP_OKAY);
    struct value {
        bool from_p;  // counted down from p, else up from 0
        mp_digit offset;
        int answer;
    };
    // Raised to any exponent, 0 stays 0, 1 stays 1 and p - 1 gives 1 or p - 1, so the secret would
    // be known without either private key; p itself is 0 modulo p. The last two rows, 2 and p - 2,
    // are the outermost values that must still work.
    for (const value& v : {value{false, 0, CRYPT_INVALID_PACKET}, value{false, 1, CRYPT_INVALID_PACKET},
                           value{true, 1, CRYPT_INVALID_PACKET}, value{true, 0, CRYPT_INVALID_PACKET},
                           value{false, 2, CRYPT_OK}, value{true, 2, CRYPT_OK}}) {
        scoped_key peer;
        // The peer is built by hand so that y can take values no honest key would have. Both
        // numbers are set up, though x stays 0 and the public type marks it as absent.
        ASSERT_EQ(mp_init_multi(&peer.key.x, &peer.key.y, nullptr), MP_OKAY);
        peer.key.type = QCRYPT_DH_PUBLIC;
        peer.key.group = 0;
        if (v.from_p) {
            ASSERT_EQ(mp_sub_d(&p.n, v.offset, &peer.key.y), MP_OKAY);
        } else {
            mp_set(&peer.key.y, v.offset);
        }
        unsigned char out[64];
        unsigned long size = sizeof out;
        EXPECT_EQ(qcrypt_dh_shared_secret(&own.key, &peer.key, out, &size), v.answer)
            << (v.from_p ? "p - " : "") << v.offset;
    }
}

TEST_F(Dh, EncryptedKeysOpenWithTheRightKeyAndTheirBoundsHold) {
    scoped_key receiver;
    ASSERT_EQ(make(16, &receiver.key), CRYPT_OK);
    const bytes session = qvsl_test::random_bytes(16, 3);
    const int md5 = qcrypt_md5_index();
    unsigned char packet[200];
    unsigned long size = sizeof packet;
    ASSERT_EQ(qcrypt_dh_encrypt_key(session.data(), 16, packet, &size, qv_prng_state(), qv_prng_index(), md5,
                                    &receiver.key),
              CRYPT_OK);
    EXPECT_EQ(bytes(packet, packet + 5), (bytes{0x94, 0x00, 0x01, 0x03, 3}));
    // The part whose length varies with the ephemeral key. Around it are 13 fixed bytes and the 16
    // of the session key, so p = 21 would give 50 in all.
    const unsigned long p = packet[5] | (packet[6] << 8);
    EXPECT_EQ(size, 13 + p + 16);

    unsigned char key[16];
    unsigned long key_size = sizeof key;
    ASSERT_EQ(qcrypt_dh_decrypt_key(packet, size, key, &key_size, &receiver.key), CRYPT_OK);
    EXPECT_EQ(bytes(key, key + key_size), session);
    key_size = 15;
    EXPECT_EQ(qcrypt_dh_decrypt_key(packet, size, key, &key_size, &receiver.key), CRYPT_BUFFER_OVERFLOW);
    // Cuts at nothing, one byte short of the fixed part, the fixed part alone, and one byte short
    // of the whole.
    for (unsigned long cut : {0ul, 12ul, 13ul, size - 1}) {
        key_size = sizeof key;
        EXPECT_EQ(qcrypt_dh_decrypt_key(packet, cut, key, &key_size, &receiver.key), CRYPT_INVALID_PACKET) << cut;
    }

    // The capacity must exceed the packet by a byte (test mode: the same
    // ephemeral key, so the same packet length, each time).
    const qvsl_test::test_mode fixed;
    unsigned long fixed_size = sizeof packet;
    ASSERT_EQ(qcrypt_dh_encrypt_key(session.data(), 16, packet, &fixed_size, qv_prng_state(), qv_prng_index(), md5,
                                    &receiver.key),
              CRYPT_OK);
    const unsigned long fixed_p = packet[5] | (packet[6] << 8);
    unsigned long exact = 13 + fixed_p + 16;
    EXPECT_EQ(qcrypt_dh_encrypt_key(session.data(), 16, packet, &exact, qv_prng_state(), qv_prng_index(), md5,
                                    &receiver.key),
              CRYPT_BUFFER_OVERFLOW);
    unsigned long one_more = 13 + fixed_p + 16 + 1;
    EXPECT_EQ(qcrypt_dh_encrypt_key(session.data(), 16, packet, &one_more, qv_prng_state(), qv_prng_index(), md5,
                                    &receiver.key),
              CRYPT_OK);
    size = sizeof packet;
    // The session key may not be longer than the hash's digest, and MD5 gives 16 bytes, so 17 is
    // refused.
    EXPECT_EQ(qcrypt_dh_encrypt_key(qvsl_test::random_bytes(17, 4).data(), 17, packet, &size, qv_prng_state(),
                                    qv_prng_index(), md5, &receiver.key),
              CRYPT_INVALID_HASH);

    // A packet made for a key of another group meets a type mismatch.
    scoped_key other;
    ASSERT_EQ(make(8, &other.key), CRYPT_OK);
    size = sizeof packet;
    ASSERT_EQ(qcrypt_dh_encrypt_key(session.data(), 16, packet, &size, qv_prng_state(), qv_prng_index(), md5,
                                    &other.key),
              CRYPT_OK);
    key_size = sizeof key;
    // The packet comes from group 0 and the receiver's key is in group 1.
    EXPECT_EQ(qcrypt_dh_decrypt_key(packet, size, key, &key_size, &receiver.key), CRYPT_PK_TYPE_MISMATCH);
}

TEST_F(Dh, TestModeMakesTheSameKeysAndOnlyThere) {
    scoped_key a, b;
    {
        // The inner block ends test mode before c and d are made, while a and b outlive it for the
        // comparison. That a equals b shows the second key starts from the same point and does not
        // continue where the first left off.
        const qvsl_test::test_mode fixed;
        ASSERT_EQ(make(48, &a.key), CRYPT_OK);
        ASSERT_EQ(make(48, &b.key), CRYPT_OK);
    }
    EXPECT_EQ(exported(a.key, QCRYPT_DH_PRIVATE), exported(b.key, QCRYPT_DH_PRIVATE));
    scoped_key c, d;
    ASSERT_EQ(make(48, &c.key), CRYPT_OK);
    ASSERT_EQ(make(48, &d.key), CRYPT_OK);
    EXPECT_NE(exported(c.key, QCRYPT_DH_PRIVATE), exported(d.key, QCRYPT_DH_PRIVATE));
}
