// Any bytes as a key text or a key packet: the first byte chooses what reads
// them, the rest is the input. Each reader must refuse or accept without a
// fault; a packet that imports must export to a packet that imports to the
// same key, and an encrypted-key packet is opened with a fixed private key.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "qcrypt.h"
#include "qcrypt_algorithms.h"
#include "qcrypt_dh.h"
#include "qv_crypt1.h"
#include "qv_crypt2.h"
#include "qv_crypt3.h"
#include "qv_crypt4.h"
#include "qvsl_crypt.h"

namespace {

qcrypt_dh_key g_own{};

void packet_round_trip(const uint8_t* data, uint32_t size) {
    qcrypt_dh_key key{};
    if (qcrypt_dh_import(data, size, &key) != CRYPT_OK) return;
    unsigned char out[600];
    unsigned long out_size = sizeof out;
    if (qcrypt_dh_export(out, &out_size, key.type, &key) == CRYPT_OK) {
        qcrypt_dh_key again{};
        if (qcrypt_dh_import(out, out_size, &again) != CRYPT_OK || mp_cmp(&again.y, &key.y) != MP_EQ ||
            again.type != key.type)
            std::abort();
        qcrypt_dh_free(&again);
    }
    qcrypt_dh_free(&key);
}

void open_encrypted_key(const uint8_t* data, uint32_t size) {
    unsigned char key[16];
    unsigned long key_size = sizeof key;
    if (qcrypt_dh_decrypt_key(data, size, key, &key_size, &g_own) == CRYPT_OK && key_size > sizeof key) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (qvsl_crypt_initialize() != 0) std::abort();
    if (qcrypt_dh_make_key(qv_prng_state(), qv_prng_index(), 16, &g_own) != CRYPT_OK) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 100000) return 0;
    const uint8_t choice = data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    const auto length = static_cast<uint32_t>(size - 1);
    const uint32_t type = (choice >> 4) & 1;
    const uint32_t version = (choice >> 5) & 7;
    qcrypt_key_buffer key{};
    qcrypt_context context{};
    int answer = 0;
    switch (choice & 0xF) {
        case 0: answer = qv_crypt4_import_key(type, text, length, &key, &context, version); break;
        case 1: answer = qv_crypt3_import_key(type, text, length, &key, &context, 0); break;
        case 2: answer = qv_crypt2_import_key(0, text, length, &key, &context, version); break;
        case 3: answer = qv_crypt1_import_key(type, text, length, &key, &context, 0); break;
        case 4: packet_round_trip(data + 1, length); return 0;
        default: open_encrypted_key(data + 1, length); return 0;
    }
    if (answer == 0 && key.size > sizeof key.bytes) std::abort();
    return 0;
}
