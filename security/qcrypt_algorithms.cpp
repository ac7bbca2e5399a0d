/*
 * Holds the table of the four envelope schemes and the helpers their code shares: header text,
 * hex, digests, key texts and output blocks. Initialization makes sure that the generator and MD5
 * are registered with LibTomCrypt and then starts each row in table order; a scheme started before
 * that has happened runs the table first. For an existing envelope, the header parser turns the
 * version field into a row, and the caller works through that row's function pointers. The MD5
 * index and the test mode are process-wide atomics, so one initialization serves every scheme.
 */
#include "qcrypt_algorithms.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "qcrypt.h"
#include "qcrypt_dh.h"
#include "qcrypt_scheme.h"
#include "qv_crypt1.h"
#include "qv_crypt2.h"
#include "qv_crypt3.h"
#include "qv_crypt4.h"
#include "qvsl_memory.h"
#include "qvsl_string.h"

namespace {

constexpr char kModule[] = "qcrypt";

constinit std::atomic<int> g_md5_index{-1};
constinit std::atomic<int> g_test_mode{0};

// Every row's shut-down: the table has released the generator already.
void shutdown_nothing() {}

constexpr size_t kDumpBytes = 1023;
// Two digits for each of 1023 bytes plus the terminator: 2047 characters, shared by all calls of
// qcrypt_hex_dump.
constinit char g_dump[kDumpBytes * 2 + 1];

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char kDigits[] = "0123456789abcdef";

}  // namespace

// Each scheme's debug word lives beside its code.
extern uint32_t qv_crypt1_debug;
extern uint32_t qv_crypt2_debug;
extern uint32_t qv_crypt3_debug;
extern uint32_t qv_crypt4_debug;

// Rows are found by number, the third field, which is also the top digit of a header's version
// field. Rows 1 to 3 use one encrypt and decrypt pair in both places; only row 4 has a separate
// second pair. The row with a null name ends every walk over the table and must stay last.
const qcrypt_algorithm qcrypt_algorithms[] = {
    {"qv-crypt-1", 1, 1, &qv_crypt1_debug, qv_crypt1_init, shutdown_nothing, qv_crypt1_encrypt, qv_crypt1_decrypt,
     qv_crypt1_encrypt, qv_crypt1_decrypt, qv_crypt1_import_key, qv_crypt1_export_key, qv_crypt1_genkey,
     qv_crypt1_key_length, qv_crypt1_envelope_size, qv_crypt1_data_size},
    {"qv-crypt-2", 1, 2, &qv_crypt2_debug, qv_crypt2_init, shutdown_nothing, qv_crypt2_encrypt, qv_crypt2_decrypt,
     qv_crypt2_encrypt, qv_crypt2_decrypt, qv_crypt2_import_key, qv_crypt2_export_key, qv_crypt2_genkey,
     qv_crypt2_key_length, qv_crypt2_envelope_size, qv_crypt2_data_size},
    {"qv-crypt-3", 1, 3, &qv_crypt3_debug, qv_crypt3_init, shutdown_nothing, qv_crypt3_encrypt, qv_crypt3_decrypt,
     qv_crypt3_encrypt, qv_crypt3_decrypt, qv_crypt3_import_key, qv_crypt3_export_key, qv_crypt3_genkey,
     qv_crypt3_key_length, qv_crypt3_envelope_size, qv_crypt3_data_size},
    {"qv-crypt-4", 1, 4, &qv_crypt4_debug, qv_crypt4_init, shutdown_nothing, qv_crypt4_encrypt, qv_crypt4_decrypt,
     qv_crypt4_encrypt2c, qv_crypt4_decryptfs, qv_crypt4_import_key, qv_crypt4_export_key, qv_crypt4_genkey,
     qv_crypt4_key_length, qv_crypt3_envelope_size, qv_crypt4_data_size},
    {nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr},
};

int qcrypt_md5_index(void) { return g_md5_index.load(std::memory_order_acquire); }
int qcrypt_test_mode(void) { return g_test_mode.load(std::memory_order_relaxed); }

// May be called again: the generator and MD5 are registered only while their index is -1, but the
// test mode is set anew and the rows are initialized on each call. A later call without the test
// flag therefore turns test mode off.
int qcrypt_algorithms_initialize(uint32_t flags, uint32_t argument) {
    if (qv_prng_index() == -1) {
        if (qv_prng_register() != CRYPT_OK || qv_prng_index() == -1) return QCRYPT_EIO;
    }
    if (qcrypt_md5_index() == -1) {
        const int index = register_hash(&md5_desc);
        if (hash_is_valid(index) != CRYPT_OK) return QCRYPT_EIO;
        // Stored before the rows start, because scheme_initialize takes an index of -1 as the sign
        // that the table has not run yet.
        g_md5_index.store(index, std::memory_order_release);
    }
    qcrypt::set_test_mode((flags & QCRYPT_FLAG_TEST_MODE) != 0);
    // The mask keeps bit 8 and bits 10 to 15 of the caller's flags: 0xFFFF becomes 0xFD00 before
    // the table flag is added. Bit 9, the low byte and the upper half do not reach the rows from
    // the caller.
    const uint32_t row_flags = (flags & 0xFD00u) | QCRYPT_FLAG_FROM_TABLE;
    for (const qcrypt_algorithm* row = qcrypt_algorithms; row->name != nullptr; ++row)
        if (row->initialize(row_flags, argument) != QCRYPT_OK) return QCRYPT_EIO;
    return QCRYPT_OK;
}

void qcrypt_algorithms_shutdown(void) {
    (void)qv_prng_release();  // nothing is held that a failed release could leak
    for (const qcrypt_algorithm* row = qcrypt_algorithms; row->name != nullptr; ++row) row->shutdown();
}

const qcrypt_algorithm* qcrypt_algorithm_find(uint32_t number) {
    for (const qcrypt_algorithm* row = qcrypt_algorithms; row->name != nullptr; ++row)
        if (row->number == number) return row;
    return nullptr;
}

// The answer is always 0, and a context with buffer size 0 gets no output at all. The fallback to
// stderr needs a null buffer together with a nonzero size.
int qcrypt_error_text(const char* file, int line, const char* function, qcrypt_context* context, const char* format,
                      ...) {
    if (context == nullptr || context->error_buffer_size == 0) return 0;
    va_list args;
    va_start(args, format);
    if (context->error_buffer != nullptr) {
        const size_t size = context->error_buffer_size;
        const int32_t prefix =
            qvsl_string_snprintf(context->error_buffer, size, "%s:%d %s() ", file, line, function);
        // Continues only when the prefix fitted. For "a.cpp:12 f() " the prefix is 13 characters,
        // so in a buffer of 64 the message starts at offset 13 and has 51 left, terminator
        // included.
        if (prefix >= 0 && static_cast<size_t>(prefix) < size)
            (void)qvsl_string_vsnprintf(context->error_buffer + prefix, size - static_cast<size_t>(prefix), format,
                                        args);  // a text cut short is still the start of the text
    } else {
        std::fprintf(stderr, "%s:%d %s() ", file, line, function);
        std::vfprintf(stderr, format, args);
        std::fputc('\n', stderr);
    }
    va_end(args);
    return 0;
}

// Reads exactly count digits, at most the 8 that fill 32 bits: "1f" with count 2 goes from 1 to
// 0x1F. A count of 0 gives 0, and *out stays untouched on failure.
int qcrypt_hex_to_u32(const char* text, int count, uint32_t* out) {
    if (count < 0 || count > 8) return QCRYPT_ERANGE;
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        const int digit = hex_digit(text[i]);
        if (digit < 0) return QCRYPT_EINVAL;
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    *out = value;
    return QCRYPT_OK;
}

// Fills the field from its last digit back, which pads with leading zeros and drops higher digits:
// 0x12345 with count 4 gives "2345". No terminator is written, so fields can sit side by side in a
// header.
int qcrypt_u32_to_hex(uint32_t value, int count, char* out) {
    if (count > 8) return QCRYPT_ERANGE;
    for (int i = count - 1; i >= 0; --i) {
        out[i] = kDigits[value & 0xFu];
        value >>= 4;
    }
    return QCRYPT_OK;
}

// The answer points into the shared static buffer and holds only until the next call. Longer input
// is cut: 5000 bytes show as the first 1023, or 2046 digits. Null bytes give an empty string.
const char* qcrypt_hex_dump(const unsigned char* bytes, uint32_t count) {
    const uint32_t shown = count < kDumpBytes ? count : static_cast<uint32_t>(kDumpBytes);
    if (bytes == nullptr) {
        g_dump[0] = '\0';
        return g_dump;
    }
    qcrypt::bytes_to_hex(bytes, shown, g_dump);
    g_dump[shown * 2] = '\0';
    return g_dump;
}

// The header must have its fixed part readable, since no length is passed in. The outputs are
// written only when every check has passed.
int qcrypt_header_parse(qcrypt_context* context, const unsigned char* header, const qcrypt_algorithm** row_out,
                        uint32_t* key_version_out) {
    if (std::memcmp(header, QV_ASYMHDR_MAGIC, 4) != 0) {
        QCRYPT_FAIL(context, "bad QV_ASYMHDR_MAGIC");
        return QCRYPT_EINVAL;
    }
    uint32_t size = 0;
    if (const int err = qcrypt::header_field(header, 4, 4, &size); err != QCRYPT_OK) {
        QCRYPT_FAIL(context, "bad hex header size");
        return err;
    }
    if (size != QV_ASYMHDR_HDRSZ) {
        QCRYPT_FAIL(context, "%u != QV_ASYMHDR_HDRSZ", size);
        return QCRYPT_EINVAL;
    }
    uint32_t version = 0;
    if (const int err = qcrypt::header_field(header, 8, 4, &version); err != QCRYPT_OK) {
        QCRYPT_FAIL(context, "bad hex version");
        return err;
    }
    if ((version & 0xFFu) != QV_ASYMHDR_HDRVER) {
        QCRYPT_FAIL(context, "%u != QV_ASYMHDR_HDRVER", version);
        return QCRYPT_EINVAL;
    }
    // The version word packs three values: the algorithm in bits 12 to 15, the key version in bits
    // 8 to 11 and the header version in the low byte. A word whose upper byte is 0x32 means
    // algorithm 3 with key version 2. Algorithm 0 finds no row, because the search stops before
    // the terminating one.
    const uint32_t number = (version >> 12) & 0xFu;
    const qcrypt_algorithm* row = qcrypt_algorithm_find(number);
    if (row == nullptr) {
        QCRYPT_FAIL(context, "unknown alogrithm qv-crypt-%u", number);
        return QCRYPT_EINVAL;
    }
    *row_out = row;
    *key_version_out = (version >> 8) & 0xFu;
    return QCRYPT_OK;
}

// ---- What the schemes share ------------------------------------------------------

namespace qcrypt {

void set_test_mode(bool on) { g_test_mode.store(on ? 1 : 0, std::memory_order_relaxed); }

// Fails before the generator is registered, when the reader is still null, and on any short read,
// which is how the generator reports a failed source. The buffer's content must not be used after
// false.
bool random_bytes(unsigned char* out, uint32_t count) {
    if (count == 0) return true;
    const qv_prng_read_function read = qv_prng_reader();
    return read != nullptr && read(out, count, qv_prng_state()) == count;
}

// In test mode the fixed value replaces the random one, so the same input gives repeatable output.
// Otherwise the result must be checked, since the generator can fail.
bool fresh_value(unsigned char* out, const unsigned char (&test_value)[16]) {
    if (qcrypt_test_mode()) {
        std::memcpy(out, test_value, sizeof test_value);
        return true;
    }
    return random_bytes(out, sizeof test_value);
}

bool same_digest(const unsigned char* a, const unsigned char* b, size_t count) {
    unsigned char difference = 0;
    // Collects the differences of all bytes instead of stopping at the first, so the running time
    // does not tell where two digests part.
    for (size_t i = 0; i < count; ++i) difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// count is in bytes, so twice as many characters are read. Answers -1 on success, otherwise the
// index of the first bad pair; the bytes before that pair have already been written.
long hex_to_bytes(const char* text, uint32_t count, unsigned char* bytes) {
    for (uint32_t i = 0; i < count; ++i) {
        const int high = hex_digit(text[2 * i]);
        const int low = hex_digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return static_cast<long>(i);
        bytes[i] = static_cast<unsigned char>((high << 4) | low);
    }
    return -1;
}

void bytes_to_hex(const unsigned char* bytes, uint32_t count, char* text) {
    for (uint32_t i = 0; i < count; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0xFu];
    }
}

// 0 stands for every malformed case as well as for a real size of 0, so callers cannot tell these
// apart. The length is tested before the magic so that a short block is not read past its end.
uint32_t header_data_size(const unsigned char* envelope, uint32_t length) {
    uint32_t n = 0;
    if (envelope == nullptr || length < QV_ASYMHDR_HDRSZ || std::memcmp(envelope, QV_ASYMHDR_MAGIC, 4) != 0 ||
        header_field(envelope, 24, 8, &n) != QCRYPT_OK || n > QCRYPT_MAX_DATA)
        return 0;
    return n;
}

void write_session_key_size(unsigned char* out, uint32_t session_key_size) {
    (void)qcrypt_u32_to_hex(session_key_size, 4, reinterpret_cast<char*>(out) + 16);  // 4 digits always fit
}

// Fills offsets 0 to 35 with text and no terminator; numbers are hex with leading zeros, so a data
// size of 300 stands at offset 24 as "0000012c". The offsets must agree with those read in
// qcrypt_header_parse and header_data_size.
void write_header(unsigned char* out, uint32_t version_word, uint32_t session_key_size, uint32_t data_size) {
    char* text = reinterpret_cast<char*>(out);
    std::memcpy(text, QV_ASYMHDR_MAGIC, 4);
    // Counts of 4 and 8 digits are in range: the writer cannot fail here.
    (void)qcrypt_u32_to_hex(QV_ASYMHDR_HDRSZ, 4, text + 4);
    (void)qcrypt_u32_to_hex(version_word, 4, text + 8);
    (void)qcrypt_u32_to_hex(0, 4, text + 12);
    write_session_key_size(out, session_key_size);
    (void)qcrypt_u32_to_hex(static_cast<uint32_t>(kIvSize), 4, text + 20);
    (void)qcrypt_u32_to_hex(data_size, 8, text + 24);
    (void)qcrypt_u32_to_hex(static_cast<uint32_t>(kHashSize), 4, text + 32);
}

int hash_wiped(int hash, const unsigned char* in, unsigned long size, unsigned char* out, unsigned long* out_size) {
    if (const int err = hash_is_valid(hash); err != CRYPT_OK) return err;
    const ltc_hash_descriptor& descriptor = hash_descriptor[hash];
    // A buffer that is too small gets the needed size back in *out_size, and nothing is hashed.
    if (*out_size < descriptor.hashsize) {
        *out_size = descriptor.hashsize;
        return CRYPT_BUFFER_OVERFLOW;
    }
    hash_state md;
    int err = descriptor.init(&md);
    if (err == CRYPT_OK) err = descriptor.process(&md, in, size);
    if (err == CRYPT_OK) err = descriptor.done(&md, out);
    // Runs after failed steps too, because the state may hold parts of the input.
    zeromem(&md, sizeof md);
    if (err == CRYPT_OK) *out_size = descriptor.hashsize;
    return err;
}

// MD5 over session key, plain text, cipher text and session key again. The order is part of the
// result: another order gives a digest that does not match one made here.
void envelope_digest(const unsigned char* session_key, const unsigned char* plain, const unsigned char* cipher,
                     uint32_t size, unsigned char* digest) {
    hash_state md;
    // MD5 over memory cannot fail: these calls check only their pointers.
    (void)md5_init(&md);
    (void)md5_process(&md, session_key, kSessionKeySize);
    (void)md5_process(&md, plain, size);
    (void)md5_process(&md, cipher, size);
    (void)md5_process(&md, session_key, kSessionKeySize);
    (void)md5_done(&md, digest);
    zeromem(&md, sizeof md);
}

entry_output::~entry_output() {
    // Only a block allocated by prepare and still owned is wiped and freed; a caller's block is
    // left alone. The wipe covers the whole capacity, since any part may have been written.
    if (owned_ && block_ != nullptr) {
        zeromem(block_, static_cast<size_t>(capacity_));
        (void)free_(block_);  // a free of our own block has nothing to report
    }
}

entry_output::fault entry_output::prepare(unsigned char** out, const uint32_t* out_size, qcrypt_alloc_fn alloc,
                                          qcrypt_free_fn free_fn, uint64_t needed, uint64_t allocation) {
    if (out == nullptr || out_size == nullptr) return caller_block_with_functions;
    const uint32_t given = *out_size;
    // A nonzero size is checked even when *out is null: with 100 needed, a given 80 is refused,
    // while 0 asks for an allocation. Neither *out nor *out_size is changed in this method.
    if (given != 0 && given < needed) return too_small;
    if (*out == nullptr || given == 0) {
        // The size is computed in 64 bits; where size_t is narrower, the cast below would
        // otherwise allocate too little.
        if (allocation > SIZE_MAX) return no_memory;
        block_ = static_cast<unsigned char*>((alloc != nullptr ? alloc : qvsl_memory_alloc)(
            static_cast<size_t>(allocation)));
        if (block_ == nullptr) return no_memory;
        owned_ = true;
        capacity_ = allocation;
        free_ = free_fn != nullptr ? free_fn : qvsl_memory_free;
        return none;
    }
    // A caller's own block must come without allocation functions, as there is nothing for them to
    // allocate or free.
    if (alloc != nullptr || free_fn != nullptr) return caller_block_with_functions;
    block_ = *out;
    capacity_ = given;
    return none;
}

// Type 0 is a private key and 1 a public one, and the text must have exactly two digits per byte:
// 32 for a 16-byte key. *expected is set as soon as the type is known, so a size error can be
// reported with the right number.
key_fault import_fixed_key(uint32_t type, const char* text, uint32_t length, uint32_t private_bytes,
                           uint32_t public_bytes, qcrypt_key_buffer* key, uint32_t* expected, long* bad_digit) {
    if (type != 0 && type != 1) return key_fault::type;
    const uint32_t bytes = type == 0 ? private_bytes : public_bytes;
    *expected = 2 * bytes;
    if (length != 2 * bytes || text == nullptr || key == nullptr || bytes > sizeof key->bytes) return key_fault::size;
    if (const long bad = hex_to_bytes(text, bytes, key->bytes); bad >= 0) {
        // Digits before the bad one have already become key bytes, so they are wiped. The position
        // given is the start of the bad pair: pair 3 gives character 6.
        zeromem(key->bytes, bytes);
        *bad_digit = 2 * bad;
        return key_fault::digits;
    }
    key->size = bytes;
    return key_fault::none;
}

int export_fixed_key(uint32_t type, const qcrypt_key_buffer* key, char* text, uint32_t* length,
                     uint32_t private_bytes, uint32_t public_bytes) {
    if ((type != 0 && type != 1) || key == nullptr || text == nullptr || length == nullptr) return QCRYPT_EINVAL;
    const uint32_t bytes = type == 0 ? private_bytes : public_bytes;
    // The length must match exactly, not merely suffice. The digits are written without a
    // terminator.
    if (*length != 2 * bytes || key->size != bytes) return QCRYPT_EINVAL;
    bytes_to_hex(key->bytes, bytes, text);
    return QCRYPT_OK;
}

// Makes one key pair and writes both halves as hex. Each output needs 2 * padded + 1 characters,
// and padded must not be less than bytes. After a failure the public text may already have been
// written, so neither output counts unless the answer is QCRYPT_OK.
int write_key_texts(int key_size, uint32_t public_bytes, uint32_t public_padded, uint32_t private_bytes,
                    uint32_t private_padded, bool random_padding, char* public_out, char* private_out) {
    qcrypt_dh_key pair{};
    if (qcrypt_dh_make_key(qv_prng_state(), qv_prng_index(), key_size, &pair) != CRYPT_OK) return QCRYPT_EINVAL;
    int answer = QCRYPT_OK;
    unsigned char buffer[QCRYPT_KEY_CAPACITY];
    const struct {
        int type;
        uint32_t bytes, padded;
        char* out;
    } texts[2] = {{QCRYPT_DH_PUBLIC, public_bytes, public_padded, public_out},
                  {QCRYPT_DH_PRIVATE, private_bytes, private_padded, private_out}};
    for (const auto& text : texts) {
        unsigned long size = text.bytes;
        if (text.padded > sizeof buffer || qcrypt_dh_export(buffer, &size, text.type, &pair) != CRYPT_OK) {
            answer = QCRYPT_EINVAL;
            break;
        }
        // The export may be shorter than the fixed width: 95 bytes of 96 get one zero at the end.
        // This also keeps bytes of the earlier public export from showing up in the private text.
        std::memset(buffer + size, 0, text.bytes - size);
        const uint32_t padding = text.padded - text.bytes;
        if (padding != 0) {
            if (!random_padding)
                std::memset(buffer + text.bytes, 0, padding);
            else if (!random_bytes(buffer + text.bytes, padding)) {
                answer = QCRYPT_EINVAL;
                break;
            }
        }
        bytes_to_hex(buffer, text.padded, text.out);
        text.out[2 * text.padded] = '\0';
    }
    // The loop leaves by break rather than return so that this wipe and the key's release run on
    // every path; the buffer may hold the private half.
    zeromem(buffer, sizeof buffer);
    qcrypt_dh_free(&pair);
    return answer;
}

// When MD5 is not registered yet, the whole table is initialized first, and that walk can come
// back here for the same scheme. The guard, set only around the walk, makes the inner call answer
// at once instead of recursing. The outer call then sets the debug word and runs the scheme's own
// step.
int scheme_initialize(bool* guard, uint32_t* debug_word, uint32_t flags, uint32_t argument, int (*own_step)()) {
    if (__atomic_load_n(guard, __ATOMIC_RELAXED)) return QCRYPT_OK;
    if (qcrypt_md5_index() == -1) {
        __atomic_store_n(guard, true, __ATOMIC_RELAXED);
        const int table = qcrypt_algorithms_initialize(table_flags(flags), argument);
        __atomic_store_n(guard, false, __ATOMIC_RELAXED);
        if (table != QCRYPT_OK) return QCRYPT_EIO;
    }
    set_word(debug_word, flags & QCRYPT_FLAG_DEBUG);
    if (own_step != nullptr && own_step() != QCRYPT_OK) return QCRYPT_EIO;
    if (qv_prng_index() == -1 && qv_prng_register() != CRYPT_OK) return QCRYPT_EIO;
    return QCRYPT_OK;
}

// Does nothing unless the scheme's debug word is on; the newline is added here, so formats need
// none.
void trace(const uint32_t* debug_word, const char* format, ...) {
    if (!debug_on(debug_word)) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

}  // namespace qcrypt
