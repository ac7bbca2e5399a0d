/*
 * Checks the TEA block cipher and the output feedback mode built on it against a reference written
 * here and against fixed byte values. The reference works on 32-bit words, small helpers convert
 * them to and from bytes with the low byte first, and a keystream is made by enciphering a
 * register over and over. Fixed seeds make the random cases repeat exactly.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "qcrypt.h"

namespace {

using Key = std::array<unsigned char, 16>;
using Block = std::array<unsigned char, 8>;
using Iv = std::array<unsigned char, 16>;

// TEA as Wheeler and Needham published it, words in, words out.
void reference_tea(uint32_t v[2], const uint32_t k[4]) {
    uint32_t y = v[0], z = v[1], sum = 0, delta = 0x9e3779b9, a = k[0], b = k[1], c = k[2], d = k[3], n = 32;
    while (n-- > 0) {
        sum += delta;
        y += ((z << 4) + a) ^ (z + sum) ^ ((z >> 5) + b);
        z += ((y << 4) + c) ^ (y + sum) ^ ((y >> 5) + d);
    }
    v[0] = y;
    v[1] = z;
}

uint32_t le32(const unsigned char* p) {
    // Each byte is widened before the shift, as a high byte shifted by 24 would not fit a signed
    // int. The result does not depend on the byte order of the machine.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_le32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The reference over bytes, with the block and key words read low byte first.
Block reference_block(const Key& key, const Block& block) {
    const uint32_t k[4] = {le32(&key[0]), le32(&key[4]), le32(&key[8]), le32(&key[12])};
    uint32_t v[2] = {le32(&block[0]), le32(&block[4])};
    reference_tea(v, k);
    Block out;
    put_le32(&out[0], v[0]);
    put_le32(&out[4], v[1]);
    return out;
}

// Keystream of the feedback mode: TEA(iv[0..7]), then TEA of each block.
std::vector<unsigned char> reference_keystream(const Key& key, const Iv& iv, size_t length) {
    std::vector<unsigned char> stream;
    Block reg;
    std::copy_n(iv.begin(), 8, reg.begin());
    while (stream.size() < length) {
        reg = reference_block(key, reg);
        stream.insert(stream.end(), reg.begin(), reg.end());
    }
    stream.resize(length);
    return stream;
}

template <size_t N>
std::array<unsigned char, N> sequence(unsigned char first) {
    std::array<unsigned char, N> a;
    for (size_t i = 0; i < N; ++i) a[i] = static_cast<unsigned char>(first + i);
    return a;
}

// Takes the generator by reference so that successive calls go on in its sequence and do not
// repeat the same bytes.
std::vector<unsigned char> random_bytes(std::mt19937& rng, size_t n) {
    std::vector<unsigned char> v(n);
    for (auto& b : v) b = static_cast<unsigned char>(rng());
    return v;
}

TEST(Tea, ZeroKeyAndBlockGiveThePublishedResultLowByteFirst) {
    Key key{};
    Block block{};
    tea_encipher(key.data(), block.data());
    // 41ea3a0a 94baa940, each word stored low byte first.
    const Block expected{0x0a, 0x3a, 0xea, 0x41, 0x40, 0xa9, 0xba, 0x94};
    EXPECT_EQ(block, expected);
}

TEST(Tea, KnownBlockPinsTheByteOrderOfKeyAndBlock) {
    // With all bytes zero, a wrong order of the input bytes would go unnoticed. Here all bytes
    // differ: the first key word must read as 0x03020100 and the first block word as 0x13121110.
    const Key key = sequence<16>(0x00);
    Block block = sequence<8>(0x10);
    tea_encipher(key.data(), block.data());
    const Block expected{0xf0, 0x66, 0x41, 0xac, 0x63, 0x3f, 0xae, 0xf5};
    EXPECT_EQ(block, expected);
}

TEST(Tea, MatchesTheReferenceOnRandomKeysAndBlocks) {
    std::mt19937 rng(20240601);
    for (int round = 0; round < 256; ++round) {
        Key key;
        Block block;
        for (auto& b : key) b = static_cast<unsigned char>(rng());
        for (auto& b : block) b = static_cast<unsigned char>(rng());
        // Computed first, because tea_encipher overwrites the block it is given.
        const Block expected = reference_block(key, block);
        tea_encipher(key.data(), block.data());
        ASSERT_EQ(block, expected) << "round " << round;
    }
}

TEST(OfbTea, KnownKeystream) {
    const Key key = sequence<16>(0x00);
    const Iv iv = sequence<16>(0x20);
    // Zeros combined with the keystream by XOR give the keystream itself, so the output can be
    // compared directly. Twenty bytes are two full blocks and half of a third.
    std::array<unsigned char, 20> zeros{}, out{};
    ofb_tea(key.data(), iv.data(), zeros.data(), zeros.size(), out.data());
    const std::array<unsigned char, 20> expected{0x3e, 0xb0, 0xea, 0x23, 0x68, 0xf3, 0x72, 0x61, 0x62, 0xf5,
                                                 0x7e, 0xe3, 0xb5, 0x6a, 0x0c, 0x3d, 0xc4, 0x9a, 0xff, 0x24};
    EXPECT_EQ(out, expected);
}

// Lengths around the block edges: the partial last block and the block
// boundary (8 takes one encipherment, 9 takes two).
TEST(OfbTea, MatchesTheReferenceKeystreamAtEveryLengthAroundBlockEdges) {
    std::mt19937 rng(7);
    const std::vector<uint32_t> lengths{1, 2, 7, 8, 9, 15, 16, 17, 23, 24, 25, 63, 64, 65, 1000, 4099};
    for (uint32_t length : lengths) {
        Key key;
        Iv iv;
        for (auto& b : key) b = static_cast<unsigned char>(rng());
        for (auto& b : iv) b = static_cast<unsigned char>(rng());
        const auto input = random_bytes(rng, length);
        const auto stream = reference_keystream(key, iv, length);
        // Eight extra bytes, one whole block, catch an implementation that writes a full last
        // block where just a part is wanted.
        std::vector<unsigned char> out(length + 8, 0xA5);
        ofb_tea(key.data(), iv.data(), input.data(), length, out.data());
        for (uint32_t i = 0; i < length; ++i) {
            ASSERT_EQ(out[i], input[i] ^ stream[i]) << "length " << length << " byte " << i;
        }
        for (uint32_t i = length; i < out.size(); ++i) {
            ASSERT_EQ(out[i], 0xA5) << "wrote past the end at length " << length;
        }
    }
}

TEST(OfbTea, LengthZeroWritesNothing) {
    const Key key = sequence<16>(1);
    const Iv iv = sequence<16>(2);
    const std::array<unsigned char, 8> input{1, 2, 3, 4, 5, 6, 7, 8};
    std::array<unsigned char, 8> out;
    out.fill(0x5A);
    ofb_tea(key.data(), iv.data(), input.data(), 0, out.data());
    for (unsigned char b : out) EXPECT_EQ(b, 0x5A);
}

TEST(OfbTea, TwiceGivesBackTheInputAndInPlaceEqualsOutOfPlace) {
    std::mt19937 rng(99);
    Key key;
    Iv iv;
    for (auto& b : key) b = static_cast<unsigned char>(rng());
    for (auto& b : iv) b = static_cast<unsigned char>(rng());
    // 301 bytes are 37 blocks and 5 bytes, so the partial last block is also tested in both
    // directions.
    const auto plain = random_bytes(rng, 301);
    const auto n = static_cast<uint32_t>(plain.size());

    std::vector<unsigned char> sealed(n), opened(n);
    ofb_tea(key.data(), iv.data(), plain.data(), n, sealed.data());
    EXPECT_NE(sealed, plain);
    ofb_tea(key.data(), iv.data(), sealed.data(), n, opened.data());
    EXPECT_EQ(opened, plain);

    std::vector<unsigned char> in_place = plain;
    // Input and output are the same buffer here. This must keep working for callers that encrypt
    // in place, so the input may not be read again after its output is written.
    ofb_tea(key.data(), iv.data(), in_place.data(), n, in_place.data());
    EXPECT_EQ(in_place, sealed);
}

TEST(OfbTea, OnlyTheFirstEightIvBytesTakePart) {
    const Key key = sequence<16>(0x40);
    Iv iv = sequence<16>(0x60);
    const std::vector<unsigned char> input(40, 0x33);
    std::vector<unsigned char> first(40), second(40), third(40);
    ofb_tea(key.data(), iv.data(), input.data(), 40, first.data());
    // Inverting all of the last eight bytes must change nothing, while one flipped bit in byte 7,
    // the last that counts, must change the output.
    for (size_t i = 8; i < 16; ++i) iv[i] ^= 0xFF;
    ofb_tea(key.data(), iv.data(), input.data(), 40, second.data());
    EXPECT_EQ(first, second);
    iv[7] ^= 0x01;
    ofb_tea(key.data(), iv.data(), input.data(), 40, third.data());
    EXPECT_NE(first, third);
}

}  // namespace
