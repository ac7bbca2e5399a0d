// The protocol's request headers, the reading of answer headers, the key
// record and the error envelope.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "qvsl_crypt.h"
#include "qvsl_hdo.h"
#include "qvsl_memory.h"
#include "qvsl_qvsp.h"
#include "qvsp_mime.h"
#include "qvsp_qemp.h"

namespace {

using header_list = std::vector<std::pair<std::string, std::string>>;

// Holds the header info and option map that most tests work on. Tests such as the one on refused
// offers expect no service key although others adopt one, so each test needs its own initialize
// and shutdown.
class QvspMime : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(qvsl_qvsp_initialize(), QVSL_SUCCESS); }
    void TearDown() override {
        // The info and the options go back to the library before it is shut down. Freeing the info
        // is right even for a test that never prepared it, since it starts zeroed.
        qvsp_mime_info_free(&info_);
        if (options_ != nullptr) {
            EXPECT_EQ(qvsl_stringmap_delete(options_), QVSL_SUCCESS);
        }
        ASSERT_EQ(qvsl_qvsp_shutdown(), QVSL_SUCCESS);
    }

    // Creates the map on first use and returns the same one afterwards, so settings add up within
    // a test and a second set of the same key replaces the first.
    qvsl_stringmap* options() {
        if (options_ == nullptr) {
            EXPECT_EQ(qvsl_stringmap_create(&options_, 16, 0), QVSL_SUCCESS);
        }
        return options_;
    }

    // Lets the library write the request headers for info_ into a map and reads them back by
    // index, so a test can compare their order as well as their text. info_ has to be prepared
    // first.
    header_list headers(uint8_t no_compression = 0, uint8_t no_encryption = 0) {
        qvsl_stringmap* map = nullptr;
        EXPECT_EQ(qvsl_stringmap_create(&map, 64, 0), QVSL_SUCCESS);
        EXPECT_EQ(qvsp_mime_set_request_headers(&info_, no_compression, no_encryption, map), QVSL_SUCCESS);
        header_list out;
        const char* key = nullptr;
        const char* value = nullptr;
        // The loop ends at the first index that does not answer success, which is the one past the
        // last header.
        for (uint32_t i = 0; qvsl_stringmap_get_by_index(map, i, &key, &value) == QVSL_SUCCESS; ++i)
            out.emplace_back(key, value != nullptr ? value : "");
        EXPECT_EQ(qvsl_stringmap_delete(map), QVSL_SUCCESS);
        return out;
    }

    // Returns the current record with a reference that the caller must give back with
    // qvsp_mime_key_record_release.
    static qvsp_key_record* current() {
        qvsp_key_record* record = nullptr;
        EXPECT_EQ(qvsp_mime_key_record_acquire(&record), QVSL_SUCCESS);
        return record;
    }

    // A valid qv-crypt-4 public key of the given version, as a service would offer it.
    static std::string service_key(uint32_t version) {
        char* pub = nullptr;
        char* priv = nullptr;
        EXPECT_EQ(qvsl_crypt_generate_keys("qv-crypt-4", version, &pub, &priv), QVSL_SUCCESS);
        // Copied before the library's buffer is freed.
        std::string key = pub;
        qvsl_memory_free(pub);
        qvsl_memory_free(priv);
        return key;
    }

    qvsp_mime_info info_{};
    qvsl_stringmap* options_ = nullptr;
};

TEST_F(QvspMime, FreshStateSendsKeylessEncryptionAndTheClientsAcceptKeyInOrder) {
    // Null options leave the scheme at its default, which the list below shows to be qv-crypt-4
    // version 2.
    ASSERT_EQ(qvsp_mime_prepare(&info_, nullptr), QVSL_SUCCESS);
    qvsp_key_record* record = current();
    const header_list got = headers();
    const header_list want = {
        {"User-Agent", "QVSL QVSP 2.0"},
        {"Content-Type", "application/x-qv-message"},
        {"X-QV-Protocol", "qvsp; version=2"},
        {"X-QV-Compression", "qv-zip"},
        {"X-QV-Encryption", "qv-crypt-4; version=2"},
        {"X-QV-Encryption-Accept", std::string("qv-crypt-4; version=2; key=") + record->client_public_key},
    };
    EXPECT_EQ(got, want);
    // No service key has been adopted, so there is none to seal with, and the X-QV-Encryption
    // value above ends after its version.
    EXPECT_EQ(info_.encryption_key, nullptr);
    // The private key must belong to the same record as the public key sent in the accept header,
    // or an answer sealed to that key could not be opened.
    EXPECT_STREQ(info_.private_key, record->client_private_key);
    qvsp_mime_key_record_release(record);
}

TEST_F(QvspMime, FlagsDropCompressionAndEncryptionButNeverTheAcceptKey) {
    ASSERT_EQ(qvsp_mime_prepare(&info_, nullptr), QVSL_SUCCESS);
    std::vector<std::string> names;
    // The info is prepared as usual and the flags act only when the headers are written: of the
    // six names in the fresh list, X-QV-Compression and X-QV-Encryption drop out and the other
    // four keep their order.
    for (const auto& h : headers(1, 1)) names.push_back(h.first);
    EXPECT_EQ(names, (std::vector<std::string>{"User-Agent", "Content-Type", "X-QV-Protocol",
                                               "X-QV-Encryption-Accept"}));
}

TEST_F(QvspMime, AnAdoptedOfferSealsLaterRequestsAndLongValuesStayWhole) {
    // Key version 4 keys with checksums run past 255 characters: the header
    // must carry them whole.
    const std::string key = service_key(4);
    ASSERT_EQ(qvsp_mime_accept_key("qv-crypt-4", 4, key.c_str()), QVSL_SUCCESS);
    ASSERT_EQ(qvsl_stringmap_set(options(), QVSP_OPTION_ENCRYP_CKSUM_TYPE, "qv-md5"), QVSL_SUCCESS);
    ASSERT_EQ(qvsp_mime_prepare(&info_, options()), QVSL_SUCCESS);
    // The checksum is put in by hand, as no request is rendered here. It must come from the
    // library's allocator because qvsp_mime_info_free in TearDown frees it.
    info_.encryption_cksum = static_cast<char*>(qvsl_memory_alloc(16));
    std::strcpy(info_.encryption_cksum, "abc");
    std::string sent;
    for (const auto& h : headers())
        if (h.first == "X-QV-Encryption") sent = h.second;
    // The pieces come from three places: type, version and key from the adopted offer, the
    // checksum type from the option, the checksum from the field set above.
    EXPECT_EQ(sent, "qv-crypt-4; version=4; key=" + key + "; cksum-type=qv-md5; cksum=abc");
    // Makes sure the value really is past 255 characters, or the comparison above would say
    // nothing about long ones.
    EXPECT_GT(sent.size(), 255u);

    // The same offer again keeps the very record.
    qvsp_key_record* before = current();
    ASSERT_EQ(qvsp_mime_accept_key("qv-crypt-4", 4, key.c_str()), QVSL_SUCCESS);
    qvsp_key_record* after = current();
    // Both references are held while the pointers are compared, so equal pointers mean the same
    // record and not a new one at a reused address.
    EXPECT_EQ(before, after);
    qvsp_mime_key_record_release(before);
    qvsp_mime_key_record_release(after);
}

TEST_F(QvspMime, OffersTheSchemeWouldRefuseAreNotAdopted) {
    // A valid version 2 key is the base, so each row below is refused for the one thing it
    // changes.
    const std::string key = service_key(2);
    const struct {
        const char* type;
        uint32_t version;
        std::string key;
    } offers[] = {
        {"qv-crypt-9", 2, key},                       // no such scheme
        {"qv-crypt-4", 7, key},                       // no such key version
        {"qv-crypt-4", 2, key.substr(1)},             // a digit short
        {"qv-crypt-4", 2, "zz" + key.substr(2)},      // not hex
        {"qv-crypt-4", 3, key},                       // another version's length
    };
    qvsp_key_record* before = current();
    for (const auto& offer : offers) {
        EXPECT_EQ(qvsp_mime_accept_key(offer.type, offer.version, offer.key.c_str()), QVSP_ERROR_INVALID_ARG)
            << offer.type << " " << offer.version;
    }
    qvsp_key_record* after = current();
    EXPECT_EQ(before, after);
    // A refused offer must leave no part of itself behind: the record is the same one and still
    // has no service key.
    EXPECT_EQ(after->service_key, nullptr);
    qvsp_mime_key_record_release(before);
    qvsp_mime_key_record_release(after);
}

TEST_F(QvspMime, AKeyTextWithoutItsPaddingIsAdoptedAsTheSchemeTakesIt) {
    // Version 2 public keys: 24 bytes, written as 48 digits bare or 100 padded.
    const std::string bare = service_key(2).substr(0, 48);
    ASSERT_EQ(qvsp_mime_accept_key("qv-crypt-4", 2, bare.c_str()), QVSL_SUCCESS);
    ASSERT_EQ(qvsp_mime_prepare(&info_, nullptr), QVSL_SUCCESS);
    // The key is kept as it was offered, with 48 digits, and not padded out to 100.
    EXPECT_STREQ(info_.encryption_key, bare.c_str());
    void* sealed = nullptr;
    uint32_t sealed_size = 0;
    const char plain[] = "<REQUESTS/>";
    // Sealing with the 48 digits shows that the scheme accepts what was adopted, so the check on
    // offers and the scheme agree on the short form.
    ASSERT_EQ(qvsl_crypt_encrypt(info_.encryption_type, info_.encryption_version, info_.encryption_key,
                                 static_cast<uint32_t>(bare.size()), plain, sizeof plain - 1, &sealed, &sealed_size),
              QVSL_SUCCESS);
    qvsl_memory_free(sealed);
}

TEST_F(QvspMime, AnotherSchemeOptionMakesAFreshPairAndForgetsTheServiceKey) {
    ASSERT_EQ(qvsp_mime_accept_key("qv-crypt-4", 2, service_key(2).c_str()), QVSL_SUCCESS);
    // Taken before the scheme changes, so that the old record can still be looked at after it has
    // been replaced.
    qvsp_key_record* old_record = current();
    ASSERT_EQ(qvsl_stringmap_set(options(), QVSP_OPTION_CRYPT_TYPE, QVSP_OPTION_CRYPT_3V1), QVSL_SUCCESS);
    // The option asks for another scheme than the record has, so prepare replaces the whole
    // record. The service key was for qv-crypt-4 and cannot serve qv-crypt-3, so the new record
    // has none.
    ASSERT_EQ(qvsp_mime_prepare(&info_, options()), QVSL_SUCCESS);
    qvsp_key_record* record = current();
    EXPECT_STREQ(record->client_type, "qv-crypt-3");
    EXPECT_EQ(record->client_version, 1u);
    EXPECT_EQ(record->service_key, nullptr);
    EXPECT_STREQ(info_.encryption_type, "qv-crypt-3");
    // With the service key forgotten the next request is back to the keyless form.
    EXPECT_EQ(info_.encryption_key, nullptr);
    // The replaced record stays readable while this test holds it.
    EXPECT_STREQ(old_record->client_type, "qv-crypt-4");
    EXPECT_NE(old_record->service_key, nullptr);
    qvsp_mime_key_record_release(old_record);
    qvsp_mime_key_record_release(record);
}

TEST_F(QvspMime, SelectCryptReadsExactValuesOnly) {
    const char* type = "unchanged";
    uint32_t version = 99;
    // With no scheme option set the call succeeds and leaves the outputs alone, so a caller can
    // fill in its defaults beforehand.
    EXPECT_EQ(qvsp_mime_select_crypt(options(), &type, &version), QVSL_SUCCESS);
    EXPECT_STREQ(type, "unchanged");
    ASSERT_EQ(qvsl_stringmap_set(options(), QVSP_OPTION_CRYPT_TYPE, QVSP_OPTION_CRYPT_4V3), QVSL_SUCCESS);
    EXPECT_EQ(qvsp_mime_select_crypt(options(), &type, &version), QVSL_SUCCESS);
    EXPECT_STREQ(type, "qv-crypt-4");
    EXPECT_EQ(version, 3u);
    // This is the name of the constant as text, not its value, and it has to be refused.
    ASSERT_EQ(qvsl_stringmap_set(options(), QVSP_OPTION_CRYPT_TYPE, "QVSP_OPTION_CRYPT_4V3"), QVSL_SUCCESS);
    EXPECT_EQ(qvsp_mime_select_crypt(options(), &type, &version), QVSP_ERROR_INVALID_ARG);
    EXPECT_EQ(qvsp_mime_select_crypt(nullptr, &type, &version), QVSP_ERROR_INVALID_ARG);
    // Preparing with such a value keeps the current scheme and pair.
    qvsp_key_record* before = current();
    // Here the refusal from the option is not passed on: prepare succeeds with the scheme and key
    // pair already in use.
    ASSERT_EQ(qvsp_mime_prepare(&info_, options()), QVSL_SUCCESS);
    qvsp_key_record* after = current();
    EXPECT_EQ(before, after);
    EXPECT_STREQ(info_.encryption_type, "qv-crypt-4");
    qvsp_mime_key_record_release(before);
    qvsp_mime_key_record_release(after);
}

// One header and the fields expected from it; a null means that the field must stay null.
struct header_case {
    const char* header;
    const char* value;
    const char* type;
    const char* cksum_type;
    const char* cksum;
};

// Found by googletest through the parameter's type, so it must stay in the same namespace; a
// failing case then shows its header instead of raw bytes.
void PrintTo(const header_case& c, std::ostream* out) { *out << c.header << ": " << c.value; }

class QvspMimeParse : public QvspMime, public ::testing::WithParamInterface<header_case> {};

TEST_P(QvspMimeParse, CompressionHeaderPieces) {
    const header_case& c = GetParam();
    ASSERT_EQ(qvsp_mime_parse_header_value(&info_, c.header, c.value), QVSL_SUCCESS);
    // Tells an absent field from an empty one: a null expectation matches only a null field, and a
    // null field never reaches the string constructor.
    auto same = [](const char* got, const char* want) {
        return want == nullptr ? got == nullptr : got != nullptr && std::string(got) == want;
    };
    EXPECT_TRUE(same(info_.compression_type, c.type)) << c.value;
    EXPECT_TRUE(same(info_.compression_cksum_type, c.cksum_type)) << c.value;
    EXPECT_TRUE(same(info_.compression_cksum, c.cksum)) << c.value;
}

// The rows show that piece names match in any case, that a space before the equals sign makes the
// name unknown, that empty pieces are skipped, and that a value loses its leading space but keeps
// inner ones. An empty value or an unknown header succeeds and fills nothing.
INSTANTIATE_TEST_SUITE_P(
    Values, QvspMimeParse,
    ::testing::Values(header_case{"X-QV-Compression", "qv-zip; CKSUM-TYPE=qv-md5", "qv-zip", "qv-md5", nullptr},
                      header_case{"X-QV-Compression", "qv-zip; cksum-type =qv-md5", "qv-zip", nullptr, nullptr},
                      header_case{"x-qv-compression", ";;qv-zip;; cksum= checksum type qv-crc32", "qv-zip", nullptr,
                                  "checksum type qv-crc32"},
                      header_case{"X-QV-Compression", "", nullptr, nullptr, nullptr},
                      header_case{"X-QV-Other", "qv-zip", nullptr, nullptr, nullptr}));

TEST_F(QvspMime, EncryptionAndAcceptHeadersFillTheirFields) {
    ASSERT_EQ(qvsp_mime_parse_header_value(&info_, "X-QV-Encryption",
                                           "qv-crypt-4; version=3; key=ab12; cksum-type=qv-md5; cksum=x y"),
              QVSL_SUCCESS);
    // The two headers fill separate fields of one struct, so the accept key cd34 does not replace
    // the encryption key ab12. The rnd piece has no field checked here and must not upset the
    // others.
    ASSERT_EQ(qvsp_mime_parse_header_value(&info_, "X-QV-Encryption-Accept",
                                           "qv-crypt-4; version=12x; key=cd34; rnd=77"),
              QVSL_SUCCESS);
    EXPECT_STREQ(info_.encryption_type, "qv-crypt-4");
    EXPECT_EQ(info_.encryption_version, 3u);
    EXPECT_STREQ(info_.encryption_key, "ab12");
    EXPECT_STREQ(info_.encryption_cksum_type, "qv-md5");
    EXPECT_STREQ(info_.encryption_cksum, "x y");
    EXPECT_STREQ(info_.accept_type, "qv-crypt-4");
    EXPECT_EQ(info_.accept_version, 0u);  // not a number
    EXPECT_STREQ(info_.accept_key, "cd34");
    // Freeing also resets the fields, numbers included, which is why TearDown can free the same
    // struct again.
    qvsp_mime_info_free(&info_);
    EXPECT_EQ(info_.encryption_type, nullptr);
    EXPECT_EQ(info_.encryption_version, 0u);
}

// An error envelope with the code and the retry flag it must give.
struct qemp_case {
    const char* xml;
    qvsl_error_code code;
    uint8_t retry;
};

void PrintTo(const qemp_case& c, std::ostream* out) { *out << c.xml; }

class QvspQemp : public QvspMime, public ::testing::WithParamInterface<qemp_case> {};

TEST_P(QvspQemp, EnvelopeGivesItsCode) {
    hdo_node* envelope = nullptr;
    ASSERT_EQ(qvsl_hdo_from_xml(GetParam().xml, &envelope, nullptr), QVSL_SUCCESS);
    hdo_node* status = nullptr;
    ASSERT_EQ(qvsl_hdo_create(&status), QVSL_SUCCESS);
    // Neither 0 nor 1, so the check below fails if the parse does not write the flag, even for an
    // envelope without RETRY.
    uint8_t retry = 7;
    EXPECT_EQ(qvsp_qemp_parse(envelope, status, &retry), GetParam().code);
    EXPECT_EQ(retry, GetParam().retry);
    // The status node must have gained a child of this name, for a known code and an unknown one
    // alike.
    EXPECT_EQ(qvsl_hdo_child_get(status, "qvsl_qvsp_qemp_xml", 0, nullptr), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_hdo_release(status), QVSL_SUCCESS);
    EXPECT_EQ(qvsl_hdo_release(envelope), QVSL_SUCCESS);
}

// Code and header together pick the error: 50003 gives the wrong-key error with the encryption
// header but the compression error with the compression header, while 50005 gives the client id
// error with an empty or unknown header. An unlisted code and a missing one have errors of their
// own. RETRY counts as set for true, 1 and yes, and as 0 for no or when absent.
INSTANTIATE_TEST_SUITE_P(
    Envelopes, QvspQemp,
    ::testing::Values(
        qemp_case{"<QEMP><CODE>50003</CODE><HEADER>x-qv-encryption</HEADER><RETRY>true</RETRY></QEMP>",
                  QVSP_ERROR_WRONG_CLIENT_KEY, 1},
        qemp_case{"<QEMP><CODE>50004</CODE><HEADER>X-QV-Encryption</HEADER></QEMP>", QVSP_ERROR_CLIENT_ENCRYPTION, 0},
        qemp_case{"<QEMP><CODE>50003</CODE><HEADER>X-QV-COMPRESSION</HEADER><RETRY>1</RETRY></QEMP>",
                  QVSP_ERROR_CLIENT_COMPRESSION, 1},
        qemp_case{"<QEMP><CODE>50005</CODE><HEADER></HEADER></QEMP>", QVSP_ERROR_INVALID_CLIENT_ID, 0},
        qemp_case{"<QEMP><CODE>50005</CODE><HEADER>X-Other</HEADER></QEMP>", QVSP_ERROR_INVALID_CLIENT_ID, 0},
        qemp_case{"<QEMP><CODE>10000</CODE><RETRY>no</RETRY></QEMP>", QVSP_ERROR_QEMP, 0},
        qemp_case{"<QEMP><RETRY>yes</RETRY><MESSAGE>m</MESSAGE></QEMP>", QVSP_ERROR_QEMP_NO_CODE, 1}));

// A missing envelope is refused as a bad argument, even with the status and retry pointers null as
// well.
TEST_F(QvspMime, QempNeedsAnEnvelope) { EXPECT_EQ(qvsp_qemp_parse(nullptr, nullptr, nullptr), QVSP_ERROR_INVALID_ARG); }

}  // namespace
