// The platform's random bytes on Windows: the CryptoAPI full RSA provider.

#include "platform/qvsl_platform.h"

#include <windows.h>
#include <wincrypt.h>

namespace qvsl::platform {

namespace {

// The default key container of the full RSA provider; a user who has none
// yet gets a new one.
bool acquire(HCRYPTPROV* out_provider) {
    if (CryptAcquireContextW(out_provider, nullptr, nullptr, PROV_RSA_FULL, 0)) return true;
    if (GetLastError() != static_cast<DWORD>(NTE_BAD_KEYSET)) return false;
    if (CryptAcquireContextW(out_provider, nullptr, nullptr, PROV_RSA_FULL, CRYPT_NEWKEYSET)) return true;
    // Another thread or process made it in between: open that one.
    return GetLastError() == static_cast<DWORD>(NTE_EXISTS) &&
           CryptAcquireContextW(out_provider, nullptr, nullptr, PROV_RSA_FULL, 0) != FALSE;
}

}  // namespace

bool random_bytes(void* buffer, size_t size) {
    if (size == 0) return true;
    HCRYPTPROV provider = 0;
    if (!acquire(&provider)) return false;
    auto* out = static_cast<BYTE*>(buffer);
    bool ok = true;
    while (ok && size > 0) {
        // CryptGenRandom counts in 32 bits.
        const DWORD part = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(size);
        ok = CryptGenRandom(provider, part, out) != FALSE;
        out += part;
        size -= part;
    }
    CryptReleaseContext(provider, 0);
    return ok;
}

}  // namespace qvsl::platform
