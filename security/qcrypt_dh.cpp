/*
 * Wraps a short session key for a receiver by Diffie-Hellman and unwraps it again. Wrapping makes
 * a throwaway key pair in the receiver's group, packs its public half and XORs the key with the
 * hash of the shared secret; unwrapping reads that half back and rebuilds the same secret and
 * mask. A group travels as its size but is held as an index into one constant table, whose
 * ascending order the lookups rely on. A length passed in as a capacity is replaced only on
 * success.
 */
#include "qcrypt_dh.h"

#include <cstring>

#include "qcrypt_algorithms.h"
#include "qcrypt_scheme.h"

// The groups are parameters of the protocol: every party that exchanges keys
// with us uses these very primes. Each p and (p-1)/2 is prime; the tests check
// both.
const qcrypt_dh_group qcrypt_dh_groups[QCRYPT_DH_GROUP_COUNT + 1] = {
    {8, "DH-56", "2", "3////m00K3"},
    {16, "DH-84", "2", "/////////m02it"},
    {48, "DH-140", "4", "3////////////////////////////////////////////////////////////////////////////////+Z+Q/"},
    {96, "DH-768", "4",
     "F///////////////////////////////////////////////////////////"
     "////////////////////////////////////////////////////////////"
     "//////m3wvV"},
    {128, "DH-1024", "4",
     "F///////////////////////////////////////////////////////////"
     "////////////////////////////////////////////////////////////"
     "////////////////////////////////////////////////m3C47"},
    {0, nullptr, nullptr, nullptr},
};

namespace {

constexpr unsigned char kPacketVersionLow = 0x94;
constexpr unsigned long kPacketVersion = 0x94;
constexpr unsigned char kSectionDh = 1;
constexpr unsigned char kSubsectionKey = 0;
constexpr unsigned char kSubsectionEncryptedKey = 3;
constexpr size_t kKeyHeader = 6;       // version, section, subsection, type, size
constexpr size_t kLengthField = 4;
// Counts the fixed bytes around the inner packet, not one contiguous header: 4 + 1 + 4 before it
// and 4 after it. With an inner packet of 70 bytes the second length sits at 79 and the masked key
// starts at 83.
constexpr size_t kEncryptedKeyHeader = 13;  // header, hash id, two lengths
constexpr size_t kEphemeralScratch = 430;
constexpr size_t kSecretScratch = 430;
constexpr unsigned long kDigestCapacity = 128;
constexpr int kLargestNewKey = 128;  // DH-1024 and above are never made

// LibTomCrypt's mapping of a big-number failure, as its key import and export
// answer it.
int mp_to_crypt(mp_err err) {
    // Used by import and export only. Key making and the shared secret hand back LibTomMath's code
    // unchanged, so callers must compare with CRYPT_OK and not look for positive numbers.
    if (err == MP_OKAY) return CRYPT_OK;
    if (err == MP_MEM) return CRYPT_MEM;
    if (err == MP_VAL) return CRYPT_INVALID_ARG;
    return CRYPT_ERROR;
}

// Each byte is widened before its shift: as an int, a top byte of 0x80 or more shifted by 24 would
// reach the sign bit.
uint32_t load_le32(const unsigned char* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

void store_le32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

void write_packet_header(unsigned char* out, unsigned char subsection) {
    out[0] = kPacketVersionLow;
    out[1] = 0;
    out[2] = kSectionDh;
    out[3] = subsection;
}

bool group_valid(int32_t group) { return group >= 0 && group < QCRYPT_DH_GROUP_COUNT; }

// A group's base and prime as numbers, cleared together.
struct group_numbers {
    // Both numbers start zeroed, so the destructor may run after a load that failed halfway:
    // mp_clear skips a number without digits.
    mp_int g{}, p{};
    ~group_numbers() { mp_clear_multi(&g, &p, nullptr); }
    mp_err load(int32_t group) {
        mp_err err = mp_init_multi(&g, &p, nullptr);
        if (err == MP_OKAY) err = mp_read_radix(&g, qcrypt_dh_groups[group].base, 64);
        if (err == MP_OKAY) err = mp_read_radix(&p, qcrypt_dh_groups[group].prime, 64);
        return err;
    }
};

// Takes the first row that is large enough, so the rows must stay in ascending order with the zero
// row last. 17 passes over 8 and 16 and answers index 2, the 48-byte group; 129 reaches the end
// row and answers -1.
int first_group_of_size(int key_size) {
    for (int i = 0; qcrypt_dh_groups[i].size != 0; ++i)
        if (key_size <= qcrypt_dh_groups[i].size) return i;
    return -1;
}

}  // namespace

int qcrypt_dh_group_for_size(int key_size) { return first_group_of_size(key_size); }

int qcrypt_dh_group_size(const qcrypt_dh_key* key) {
    // This is larger than every group, so qcrypt_dh_make_key refuses it as a size and does not
    // fall back on a small group.
    if (key == nullptr || !group_valid(key->group)) return 0x7FFFFFFF;
    return qcrypt_dh_groups[key->group].size;
}

// Draws as many private bytes as the group's size, reads them as x and computes y = base^x mod
// prime. A requested size of 20 gives a 48-byte x in DH-140. The old content of key is overwritten
// without being freed, so it must not still own numbers.
int qcrypt_dh_make_key(prng_state* prng, int prng_index, int key_size, qcrypt_dh_key* key) {
    if (key == nullptr) return CRYPT_INVALID_ARG;
    if (const int err = prng_is_valid(prng_index); err != CRYPT_OK) return err;
    const int group = first_group_of_size(key_size);
    if (group < 0 || qcrypt_dh_groups[group].size >= kLargestNewKey) return CRYPT_INVALID_KEYSIZE;
    const auto size = static_cast<unsigned long>(qcrypt_dh_groups[group].size);

    unsigned char secret[kLargestNewKey] = {};
    // A fixed text shorter than the group's size leaves the initializer's zero bytes behind it; a
    // longer one is cut to that size.
    if (qcrypt_test_mode()) {
        const size_t text = sizeof qcrypt::kTestPrivateText - 1;
        std::memcpy(secret, qcrypt::kTestPrivateText, size < text ? size : text);
    } else if (prng_descriptor[prng_index].read(secret, size, prng) != size) {
        zeromem(secret, sizeof secret);
        return CRYPT_ERROR_READPRNG;
    }

    // Zeroed before the first step that can fail, so that qcrypt_dh_free below finds either
    // initialized numbers or empty ones.
    std::memset(key, 0, sizeof *key);
    group_numbers numbers;
    mp_err err = numbers.load(group);
    if (err == MP_OKAY) err = mp_init_multi(&key->x, &key->y, nullptr);
    if (err == MP_OKAY) err = mp_from_ubin(&key->x, secret, size);
    if (err == MP_OKAY) err = mp_exptmod(&numbers.g, &key->x, &numbers.p, &key->y);
    zeromem(secret, sizeof secret);
    if (err != MP_OKAY) {
        qcrypt_dh_free(key);
        return err;
    }
    key->type = QCRYPT_DH_PRIVATE;
    key->group = group;
    return CRYPT_OK;
}

// A key that is already empty may be freed again. An emptied key has type 0 and group 0, which
// read as a private key of the first group, so the type alone does not show that a key is filled.
void qcrypt_dh_free(qcrypt_dh_key* key) {
    if (key == nullptr) return;
    // mp_clear wipes the digits before it frees them.
    mp_clear_multi(&key->x, &key->y, nullptr);
    std::memset(key, 0, sizeof *key);
}

// A private key can be exported in either form. With a 60-byte y and a 48-byte x the public packet
// takes 6 + 4 + 60 = 70 bytes and the private one 70 + 4 + 48 = 122. A failed call can leave some
// bytes in out.
int qcrypt_dh_export(unsigned char* out, unsigned long* out_size, int type, const qcrypt_dh_key* key) {
    if (out == nullptr || out_size == nullptr || key == nullptr || !group_valid(key->group)) return CRYPT_INVALID_ARG;
    const uint64_t capacity = *out_size;
    if (capacity < kKeyHeader) return CRYPT_BUFFER_OVERFLOW;
    if (type == QCRYPT_DH_PRIVATE && key->type != QCRYPT_DH_PRIVATE) return CRYPT_PK_NOT_PRIVATE;
    out[4] = static_cast<unsigned char>(type);
    out[5] = static_cast<unsigned char>(qcrypt_dh_groups[key->group].size / 8);
    if (capacity < kKeyHeader + kLengthField) return CRYPT_BUFFER_OVERFLOW;

    // Leading zero bytes are not counted, so two keys of one group can give packets of different
    // lengths.
    const size_t y_size = mp_ubin_size(&key->y);
    uint64_t at = kKeyHeader + kLengthField;
    if (at + y_size > capacity) return CRYPT_BUFFER_OVERFLOW;
    store_le32(out + kKeyHeader, static_cast<uint32_t>(y_size));
    size_t written = 0;
    if (const int err = mp_to_crypt(mp_to_ubin(&key->y, out + at, y_size, &written)); err != CRYPT_OK) return err;
    at += y_size;

    if (type == QCRYPT_DH_PRIVATE) {
        if (at + kLengthField > capacity) return CRYPT_BUFFER_OVERFLOW;
        const size_t x_size = mp_ubin_size(&key->x);
        if (at + kLengthField + x_size > capacity) return CRYPT_BUFFER_OVERFLOW;
        store_le32(out + at, static_cast<uint32_t>(x_size));
        at += kLengthField;
        if (const int err = mp_to_crypt(mp_to_ubin(&key->x, out + at, x_size, &written)); err != CRYPT_OK)
            return err;
        at += x_size;
    }
    write_packet_header(out, kSubsectionKey);
    *out_size = static_cast<unsigned long>(at);
    return CRYPT_OK;
}

// The version is little-endian, so a nonzero second byte makes it at least 256 and is refused. No
// length is checked here: import and decrypt first make sure of 6 and 13 bytes.
int qcrypt_dh_check_packet(const unsigned char* packet, int section, int subsection, unsigned long* version_out) {
    const unsigned long version = packet[0] | (static_cast<unsigned long>(packet[1]) << 8);
    if (version > kPacketVersion || packet[2] != section || packet[3] != subsection) return CRYPT_INVALID_PACKET;
    if (version_out != nullptr) *version_out = version;
    return CRYPT_OK;
}

// Once the null check has passed, every failure leaves key empty, with nothing to free. Whether y
// lies in the group's range is not checked here but in qcrypt_dh_shared_secret.
int qcrypt_dh_import(const unsigned char* in, unsigned long in_size, qcrypt_dh_key* key) {
    if (in == nullptr || key == nullptr) return CRYPT_INVALID_ARG;
    std::memset(key, 0, sizeof *key);
    const uint64_t size = in_size;
    if (size < kKeyHeader) return CRYPT_INVALID_PACKET;
    if (qcrypt_dh_check_packet(in, kSectionDh, kSubsectionKey, nullptr) != CRYPT_OK) return CRYPT_INVALID_PACKET;
    const int32_t type = in[4] == 0 ? QCRYPT_DH_PRIVATE : QCRYPT_DH_PUBLIC;
    // A byte that matches no group is rounded up: 3 gives 24 and picks the 48-byte group, while 17
    // gives 136 and is refused.
    const int group = first_group_of_size(in[5] * 8);
    if (group < 0) return CRYPT_INVALID_KEYSIZE;

    // Every length is measured against the packet in 64 bits: a length near
    // 2^32 must not wrap past the end.
    if (size < kKeyHeader + kLengthField) return CRYPT_INVALID_PACKET;
    const uint64_t y_size = load_le32(in + kKeyHeader);
    const uint64_t y_at = kKeyHeader + kLengthField;
    // A declared length of 0xFFFFFFFF makes this sum 4,294,967,305, which is refused; in 32 bits
    // it would be 9.
    if (y_at + y_size > size) return CRYPT_INVALID_PACKET;
    mp_err err = mp_init_multi(&key->x, &key->y, nullptr);
    if (err == MP_OKAY) err = mp_from_ubin(&key->y, in + y_at, y_size);
    if (err == MP_OKAY && type == QCRYPT_DH_PRIVATE) {
        const uint64_t x_length_at = y_at + y_size;
        if (x_length_at + kLengthField > size) {
            qcrypt_dh_free(key);
            return CRYPT_INVALID_PACKET;
        }
        const uint64_t x_size = load_le32(in + x_length_at);
        if (x_length_at + kLengthField + x_size > size) {
            qcrypt_dh_free(key);
            return CRYPT_INVALID_PACKET;
        }
        err = mp_from_ubin(&key->x, in + x_length_at + kLengthField, x_size);
    }
    if (err != MP_OKAY) {
        qcrypt_dh_free(key);
        return mp_to_crypt(err);
    }
    key->type = type;
    key->group = group;
    return CRYPT_OK;
}

// Both parties reach the same number because (g^a)^b equals (g^b)^a, but only under one base and
// prime, hence the group comparison. Of public_key only y and the group are used, so its type does
// not matter.
int qcrypt_dh_shared_secret(const qcrypt_dh_key* private_key, const qcrypt_dh_key* public_key, unsigned char* out,
                            unsigned long* out_size) {
    if (private_key == nullptr || public_key == nullptr || out == nullptr || out_size == nullptr)
        return CRYPT_INVALID_ARG;
    if (private_key->type != QCRYPT_DH_PRIVATE) return CRYPT_PK_NOT_PRIVATE;
    if (private_key->group != public_key->group) return CRYPT_PK_TYPE_MISMATCH;
    if (!group_valid(private_key->group)) return CRYPT_INVALID_ARG;

    group_numbers numbers;
    mp_int limit{}, secret{};
    mp_err err = numbers.load(private_key->group);
    if (err == MP_OKAY) err = mp_init_multi(&limit, &secret, nullptr);
    // A peer's value of 0, 1 or p-1 (or anything outside the group) would
    // pin the secret to a value anyone can compute.
    if (err == MP_OKAY) err = mp_sub_d(&numbers.p, 1, &limit);
    // LibTomMath's failures go into err and this function's own refusals into answer, so that all
    // paths from here reach the clearing below before either is returned.
    int answer = CRYPT_OK;
    // With a prime of 23 the limit would be 22: 2 to 21 pass, while 0, 1, 22 and anything larger
    // are refused.
    if (err == MP_OKAY &&
        (mp_cmp_d(&public_key->y, 1) != MP_GT || mp_cmp(&public_key->y, &limit) != MP_LT))
        answer = CRYPT_INVALID_PACKET;
    if (err == MP_OKAY && answer == CRYPT_OK) err = mp_exptmod(&public_key->y, &private_key->x, &numbers.p, &secret);
    if (err == MP_OKAY && answer == CRYPT_OK) {
        // The secret can be shorter than the prime, since leading zero bytes are dropped. Both
        // sides drop the same ones and so hash equal input.
        const size_t size = mp_ubin_size(&secret);
        if (size > *out_size) {
            answer = CRYPT_BUFFER_OVERFLOW;
        } else {
            size_t written = 0;
            err = mp_to_ubin(&secret, out, size, &written);
            if (err == MP_OKAY) *out_size = static_cast<unsigned long>(written);
        }
    }
    mp_clear_multi(&limit, &secret, nullptr);
    if (err != MP_OKAY) return err;
    return answer;
}

// The ephemeral pair must share the receiver's group, so a DH-1024 receiver is refused with
// CRYPT_INVALID_KEYSIZE: no new pair is made there. Nothing is written to out until every step
// that can fail has succeeded.
int qcrypt_dh_encrypt_key(const unsigned char* key, unsigned long key_size, unsigned char* out,
                          unsigned long* out_size, prng_state* prng, int prng_index, int hash_index,
                          const qcrypt_dh_key* receiver) {
    if (key == nullptr || out == nullptr || out_size == nullptr || receiver == nullptr) return CRYPT_INVALID_ARG;
    if (const int err = prng_is_valid(prng_index); err != CRYPT_OK) return err;
    if (const int err = hash_is_valid(hash_index); err != CRYPT_OK) return err;
    // Each key byte is XORed with a digest byte of its own, which limits the key to 16 bytes with
    // MD5.
    if (key_size > hash_descriptor[hash_index].hashsize) return CRYPT_INVALID_HASH;

    qcrypt_dh_key ephemeral{};
    int err = qcrypt_dh_make_key(prng, prng_index, qcrypt_dh_group_size(receiver), &ephemeral);
    if (err != CRYPT_OK) return err;
    unsigned char packet[kEphemeralScratch];
    unsigned long packet_size = sizeof packet;
    err = qcrypt_dh_export(packet, &packet_size, QCRYPT_DH_PUBLIC, &ephemeral);
    // A 16-byte key and a 70-byte inner packet make 99 bytes: a capacity of 99 is refused, 100
    // passes.
    if (err == CRYPT_OK && uint64_t{kEncryptedKeyHeader} + packet_size + key_size >= *out_size)
        err = CRYPT_BUFFER_OVERFLOW;

    unsigned char secret[130];
    unsigned long secret_size = sizeof secret;
    if (err == CRYPT_OK) err = qcrypt_dh_shared_secret(&ephemeral, receiver, secret, &secret_size);
    qcrypt_dh_free(&ephemeral);
    unsigned char digest[kDigestCapacity];
    unsigned long digest_size = sizeof digest;
    if (err == CRYPT_OK) err = qcrypt::hash_wiped(hash_index, secret, secret_size, digest, &digest_size);
    zeromem(secret, sizeof secret);
    if (err == CRYPT_OK) {
        write_packet_header(out, kSubsectionEncryptedKey);
        out[4] = hash_descriptor[hash_index].ID;
        store_le32(out + 5, static_cast<uint32_t>(packet_size));
        std::memcpy(out + 9, packet, packet_size);
        store_le32(out + 9 + packet_size, static_cast<uint32_t>(key_size));
        for (unsigned long i = 0; i < key_size; ++i) out[kEncryptedKeyHeader + packet_size + i] = key[i] ^ digest[i];
        *out_size = static_cast<unsigned long>(kEncryptedKeyHeader + packet_size + key_size);
    }
    zeromem(digest, sizeof digest);
    return err;
}

// The packet carries no check value, so a wrong private key of the right group can still give
// CRYPT_OK with other key bytes. open_dh_envelope notices that through the envelope's digest.
int qcrypt_dh_decrypt_key(const unsigned char* in, unsigned long in_size, unsigned char* key_out,
                          unsigned long* key_out_size, const qcrypt_dh_key* private_key) {
    if (in == nullptr || key_out == nullptr || key_out_size == nullptr || private_key == nullptr)
        return CRYPT_INVALID_ARG;
    if (private_key->type != QCRYPT_DH_PRIVATE) return CRYPT_PK_NOT_PRIVATE;
    const uint64_t size = in_size;
    if (size < kEncryptedKeyHeader) return CRYPT_INVALID_PACKET;
    if (qcrypt_dh_check_packet(in, kSectionDh, kSubsectionEncryptedKey, nullptr) != CRYPT_OK)
        return CRYPT_INVALID_PACKET;
    // The packet names the hash by its identifier because the table index depends on the order of
    // registration in each process. A hash that is not registered here gives -1.
    const int hash = find_hash_id(in[4]);
    if (hash < 0) return CRYPT_INVALID_HASH;

    const uint64_t packet_size = load_le32(in + 5);
    // The subtraction cannot wrap after the minimum check above. Passing also proves that the
    // second length field, at 9 + packet_size, lies inside the input.
    if (size - kEncryptedKeyHeader < packet_size) return CRYPT_INVALID_PACKET;
    qcrypt_dh_key ephemeral{};
    int err = qcrypt_dh_import(in + 9, static_cast<unsigned long>(packet_size), &ephemeral);
    if (err != CRYPT_OK) return err;
    unsigned char secret[kSecretScratch];
    unsigned long secret_size = sizeof secret;
    err = qcrypt_dh_shared_secret(private_key, &ephemeral, secret, &secret_size);
    qcrypt_dh_free(&ephemeral);
    unsigned char digest[kDigestCapacity];
    unsigned long digest_size = sizeof digest;
    if (err == CRYPT_OK) err = qcrypt::hash_wiped(hash, secret, secret_size, digest, &digest_size);
    zeromem(secret, sizeof secret);
    if (err == CRYPT_OK) {
        const uint64_t protected_size = load_le32(in + 9 + packet_size);
        // The key is masked with the digest alone: a longer one has nothing
        // to be unmasked with.
        if (size - kEncryptedKeyHeader - packet_size < protected_size || protected_size > digest_size)
            err = CRYPT_INVALID_PACKET;
        else if (protected_size > *key_out_size)
            err = CRYPT_BUFFER_OVERFLOW;
        if (err == CRYPT_OK) {
            const unsigned char* masked = in + kEncryptedKeyHeader + packet_size;
            for (uint64_t i = 0; i < protected_size; ++i) key_out[i] = digest[i] ^ masked[i];
            *key_out_size = static_cast<unsigned long>(protected_size);
        }
    }
    zeromem(digest, sizeof digest);
    return err;
}
