// What the scheme modules (qv_crypt1 to qv_crypt4) share inside: the
// test-mode values, random bytes, hex key texts, header fields, the output
// block of an entry, digests and traces. Not part of any interface.
#ifndef QCRYPT_SCHEME_H
#define QCRYPT_SCHEME_H

#include <cstdint>
#include <cstring>

#include <tomcrypt.h>

#include "qcrypt_algorithms.h"

namespace qcrypt {

// Values used only in test mode, so that envelopes can be reproduced; every
// real session key, IV and private key comes from the generator.
inline constexpr unsigned char kTestSessionKey[16] = {0x51, 0x56, 0x2d, 0x74, 0x65, 0x73, 0x74, 0x2d,
                                                      0x73, 0x65, 0x73, 0x73, 0x69, 0x6f, 0x6e, 0x4b};
inline constexpr unsigned char kTestIv[16] = {0x49, 0x56, 0x2d, 0x74, 0x65, 0x73, 0x74, 0x2d,
                                              0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37};
inline constexpr char kTestPrivateText[35] = "qv-crypt test-mode private key 34!";
static_assert(sizeof kTestPrivateText == 35, "34 characters and a terminator");

inline constexpr size_t kIvSize = 16;
inline constexpr size_t kHashSize = 16;
inline constexpr size_t kSessionKeySize = 16;

// The function-name field of every error text of the schemes.
inline constexpr char kNoFunction[] = "no_func_here";

// Reads count bytes from the registered generator: false on a short read.
QVSL_MUST_USE bool random_bytes(unsigned char* out, uint32_t count);

// The session key or IV of a new envelope: the generator's, or the fixed
// test-mode value.
QVSL_MUST_USE bool fresh_value(unsigned char* out, const unsigned char (&test_value)[16]);

// True when a and b hold the same count bytes; the time does not depend on
// where they differ.
bool same_digest(const unsigned char* a, const unsigned char* b, size_t count);

// Reads count digit pairs of text into bytes: -1 when all were hex, else the
// index of the first pair that is not.
long hex_to_bytes(const char* text, uint32_t count, unsigned char* bytes);
// Writes count bytes as 2 x count lower-case digits, without terminator.
void bytes_to_hex(const unsigned char* bytes, uint32_t count, char* text);

// Reads a header field of `digits` hex digits at `offset`: the reader's answer.
QVSL_MUST_USE inline int header_field(const unsigned char* header, size_t offset, int digits, uint32_t* value) {
    return qcrypt_hex_to_u32(reinterpret_cast<const char*>(header) + offset, digits, value);
}
// The plain-data length of an "XQVC" envelope: 0 when it is shorter than the
// header, lacks the magic, has an unreadable length or one above the cap.
uint32_t header_data_size(const unsigned char* envelope, uint32_t length);
// Writes the 36-byte header; session_key_size is written at offset 16.
void write_header(unsigned char* out, uint32_t version_word, uint32_t session_key_size, uint32_t data_size);
void write_session_key_size(unsigned char* out, uint32_t session_key_size);

// hash_memory on a state of our own, wiped afterwards: LibTomCrypt's leaves
// its state, the input's last block with it, in a freed heap block, and can
// fail for want of memory. CRYPT_OK or the hash's error.
QVSL_MUST_USE int hash_wiped(int hash, const unsigned char* in, unsigned long size, unsigned char* out,
                             unsigned long* out_size);

// MD5(session key, plain, cipher, session key): the digest of qv-crypt-3 and -4.
void envelope_digest(const unsigned char* session_key, const unsigned char* plain, const unsigned char* cipher,
                     uint32_t size, unsigned char* digest);

// The output block of an entry: the caller's block, or one the entry
// allocates; an allocated block is wiped and freed unless handed out.
class entry_output {
public:
    enum fault { none, too_small, no_memory, caller_block_with_functions };

    entry_output() = default;
    entry_output(const entry_output&) = delete;
    entry_output& operator=(const entry_output&) = delete;
    ~entry_output();

    // needed: the bytes the result takes; allocation: the size of a block
    // made here.
    QVSL_MUST_USE fault prepare(unsigned char** out, const uint32_t* out_size, qcrypt_alloc_fn alloc, qcrypt_free_fn free_fn,
                  uint64_t needed, uint64_t allocation);
    unsigned char* block() const { return block_; }
    uint64_t capacity() const { return capacity_; }
    // After a failed check: plaintext written into the block must not stay.
    void wipe(size_t count) {
        if (block_ != nullptr && count != 0) zeromem(block_, count);
    }
    void hand_out(unsigned char** out, uint32_t* out_size, uint32_t length) {
        *out = block_;
        *out_size = length;
        owned_ = false;
    }

private:
    unsigned char* block_ = nullptr;
    uint64_t capacity_ = 0;
    bool owned_ = false;
    qcrypt_free_fn free_ = nullptr;
};

// Wipes bytes when it goes out of scope: keys and secrets on every path.
struct wipe_on_exit {
    void* bytes;
    size_t size;
    ~wipe_on_exit() { zeromem(bytes, size); }
};
struct key_wipe {
    qcrypt_key_buffer& key;
    ~key_wipe() { zeromem(key.bytes, sizeof key.bytes); }
};

// Reads a key text of exactly 2 x the key bytes of its type (0 private, 1
// public) into key. On failure the key holds nothing and *expected (digits)
// or *bad_digit tell why.
enum class key_fault { none, type, size, digits };
QVSL_MUST_USE key_fault import_fixed_key(uint32_t type, const char* text, uint32_t length, uint32_t private_bytes,
                           uint32_t public_bytes, qcrypt_key_buffer* key, uint32_t* expected, long* bad_digit);
// Writes the key's digits: *length on entry must be 2 x the key bytes of its
// type and the key must hold exactly them. 0 or 22.
QVSL_MUST_USE int export_fixed_key(uint32_t type, const qcrypt_key_buffer* key, char* text, uint32_t* length,
                     uint32_t private_bytes, uint32_t public_bytes);

// Makes a key pair in the smallest group of at least key_size bytes and
// writes both key texts: the exported packet in hex, "00" pairs up to the key
// bytes, then random pairs (zeros when random_padding is false) up to the
// padded key bytes, then a terminator. 0 or 22.
QVSL_MUST_USE int write_key_texts(int key_size, uint32_t public_bytes, uint32_t public_padded, uint32_t private_bytes,
                    uint32_t private_padded, bool random_padding, char* public_out, char* private_out);

// The initialize of qv-crypt-1, -2 and -3: runs the table's initialize once
// under the scheme's guard when MD5 is not registered yet, sets the debug
// word, runs the scheme's own step (may be null), and registers the generator
// when it is not: 0 or 5. Test mode stays as it is.
QVSL_MUST_USE int scheme_initialize(bool* guard, uint32_t* debug_word, uint32_t flags, uint32_t argument, int (*own_step)());

// The flags with which a scheme's initialize runs the table's: test mode is
// switched only by a direct call of qcrypt_algorithms_initialize.
constexpr uint32_t table_flags(uint32_t flags) { return flags & ~QCRYPT_FLAG_TEST_MODE; }

// Writes a trace line to the standard error stream when the debug word is set.
void trace(const uint32_t* debug_word, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// The test-mode word, set only by the table's initialize.
void set_test_mode(bool on);

inline bool debug_on(const uint32_t* word) { return __atomic_load_n(word, __ATOMIC_RELAXED) != 0; }
inline void set_word(uint32_t* word, uint32_t value) { __atomic_store_n(word, value, __ATOMIC_RELAXED); }

}  // namespace qcrypt

// Each scheme module defines `constexpr char kModule[]`.
#define QCRYPT_FAIL(context, ...) qcrypt_error_text(kModule, __LINE__, ::qcrypt::kNoFunction, (context), __VA_ARGS__)

#endif
