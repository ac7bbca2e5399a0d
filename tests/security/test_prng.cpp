/*
 * Tests a random generator that plugs into LibTomCrypt's table of generators and draws its bytes
 * from a replaceable source. The first tests use the table row and the direct reader, the fixture
 * swaps in a source that records its calls, and the last test fills the table to make registration
 * fail. The table is shared by the whole process, so that test has to put the row back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "qcrypt.h"

namespace {

// Registering twice finds the same row, so each test can call this without depending on which test
// ran before.
int registered_index() {
    EXPECT_EQ(qv_prng_register(), CRYPT_OK);
    return qv_prng_index();
}

TEST(QvPrng, RegistersOneRowUnderItsNameWithItsOperations) {
    const int index = registered_index();
    ASSERT_GE(index, 0);
    EXPECT_EQ(prng_is_valid(index), CRYPT_OK);
    EXPECT_EQ(find_prng("qv_prng"), index);
    const ltc_prng_descriptor& row = prng_descriptor[index];
    EXPECT_STREQ(row.name, "qv_prng");
    EXPECT_EQ(row.start, &qv_prng_start);
    EXPECT_EQ(row.add_entropy, &qv_prng_add_entropy);
    EXPECT_EQ(row.read, &qv_prng_read);
    EXPECT_EQ(row.ready(qv_prng_state()), CRYPT_OK);
    EXPECT_EQ(qv_prng_reader(), &qv_prng_read);

    // Registering again finds the same row.
    EXPECT_EQ(qv_prng_register(), CRYPT_OK);
    EXPECT_EQ(qv_prng_index(), index);
    EXPECT_EQ(find_prng("qv_prng"), index);
}

TEST(QvPrng, ReadsFillExactlyTheRequestedCount) {
    const int index = registered_index();
    ASSERT_GE(index, 0);
    for (unsigned long n : {1ul, 4ul, 16ul, 20ul, 21ul, 4096ul, 1ul << 20}) {
        // Sixteen spare zero bytes behind each buffer reveal a write past the requested count.
        std::vector<unsigned char> a(n + 16, 0), b(n + 16, 0);
        ASSERT_EQ(prng_descriptor[index].read(a.data(), n, qv_prng_state()), n);
        ASSERT_EQ(qv_prng_reader()(b.data(), n, qv_prng_state()), n);
        for (size_t i = n; i < a.size(); ++i) ASSERT_EQ(a[i] | b[i], 0) << "wrote past " << n;
        // Short reads can be equal or zero by chance, one byte in 256 cases, so randomness is
        // judged from 16 bytes upwards.
        if (n >= 16) {
            EXPECT_NE(a, b) << n;
            EXPECT_TRUE(std::any_of(a.begin(), a.begin() + n, [](unsigned char c) { return c != 0; }));
        }
    }
}

// The source is a plain function pointer without a context argument, so its record lives in static
// members that SetUp must clear. Returning 1 means the buffer was filled, 0 that it was not.
struct recorded_source {
    static inline std::vector<size_t> calls;
    static inline bool fail = false;
    static int fill(void* buffer, size_t size) {
        calls.push_back(size);
        if (fail) return 0;
        std::memset(buffer, 0xC3, size);
        return 1;
    }
};

class QvPrngSource : public ::testing::Test {
protected:
    void SetUp() override {
        recorded_source::calls.clear();
        recorded_source::fail = false;
        qv_prng_set_source(recorded_source::fill);
    }
    // Unhooks the recorder, so its constant bytes do not reach tests that run later.
    void TearDown() override { qv_prng_set_source(nullptr); }
};

TEST_F(QvPrngSource, BytesComeFromTheSourceAndZeroBytesAskNothing) {
    unsigned char out[24];
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(qv_prng_read(out, 0, qv_prng_state()), 0ul);
    EXPECT_TRUE(recorded_source::calls.empty());
    EXPECT_EQ(out[0], 0);

    EXPECT_EQ(qv_prng_read(out, 20, qv_prng_state()), 20ul);
    // The whole request goes to the source in one call, not in pieces.
    EXPECT_EQ(recorded_source::calls, std::vector<size_t>{20});
    for (int i = 0; i < 20; ++i) EXPECT_EQ(out[i], 0xC3);
    EXPECT_EQ(out[20], 0);
}

// A failing source is a short read that callers refuse; there is no
// time-seeded fallback, and the next read asks the source again.
TEST_F(QvPrngSource, AFailingSourceIsAShortReadNeverAFallback) {
    unsigned char out[32];
    std::memset(out, 0, sizeof out);
    recorded_source::fail = true;
    EXPECT_EQ(qv_prng_read(out, 32, qv_prng_state()), 0ul);
    EXPECT_EQ(qv_prng_read(out, 16, qv_prng_state()), 0ul);
    // One call per read shows that a failure is not retried. The extra parentheses keep the macro
    // from splitting the list at its comma.
    EXPECT_EQ(recorded_source::calls, (std::vector<size_t>{32, 16}));

    recorded_source::fail = false;
    EXPECT_EQ(qv_prng_read(out, 16, qv_prng_state()), 16ul);
    EXPECT_EQ(out[15], 0xC3);
    EXPECT_EQ(qv_prng_release(), 0);
}

// LibTomCrypt refuses the generator when its table is full.
TEST(QvPrng, RegistrationAnswers5WhenLibTomCryptRefusesTheGenerator) {
    const int index = registered_index();
    ASSERT_GE(index, 0);
    // Free our row: unregistering compares the whole record, so copy it as bytes.
    ltc_prng_descriptor ours;
    std::memcpy(&ours, &prng_descriptor[index], sizeof ours);
    ASSERT_EQ(unregister_prng(&ours), CRYPT_OK);

    std::vector<std::string> names;
    std::vector<ltc_prng_descriptor> fillers(TAB_SIZE);
    // The records point into these strings, and a growing vector would move them and leave the
    // pointers dangling, so the space is reserved first.
    names.reserve(TAB_SIZE);
    size_t registered = 0;
    for (size_t i = 0; i < fillers.size(); ++i) {
        names.push_back("filler" + std::to_string(i));
        std::memcpy(&fillers[i], &ours, sizeof ours);
        // A name pointer of its own makes each filler a different record; an identical one would
        // be found as already registered and take no new slot.
        fillers[i].name = names.back().c_str();
        // Other generators may hold slots already, so the table can fill up before TAB_SIZE
        // fillers are in. The refused one is not counted and so not unregistered later.
        if (register_prng(&fillers[i]) == -1) break;
        ++registered;
    }

    EXPECT_EQ(qv_prng_register(), CRYPT_FAIL_TESTVECTOR);
    EXPECT_EQ(qv_prng_index(), -1);

    for (size_t i = 0; i < registered; ++i) EXPECT_EQ(unregister_prng(&fillers[i]), CRYPT_OK);
    EXPECT_EQ(qv_prng_register(), CRYPT_OK);
    EXPECT_GE(qv_prng_index(), 0);
}

}  // namespace
