// Windows only: the random bytes of the CryptoAPI's default key container
// while that container is being made. The test deletes the container, so it
// runs alone (no other test program may be using it) and only under wine,
// never on a real user's Windows.
#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/qvsl_platform.h"

// The first users of the container make it; others that start at the same
// moment must not fail because it appeared in between.
TEST(PlatformRandom, BytesWhileTheKeySetIsBeingMade) {
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") == nullptr)
        GTEST_SKIP() << "deletes the user's default key container: run under wine only";
    for (int round = 0; round < 20; ++round) {
        HCRYPTPROV unused = 0;
        CryptAcquireContextW(&unused, nullptr, nullptr, PROV_RSA_FULL, CRYPT_DELETEKEYSET);
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&failures] {
                unsigned char bytes[16];
                if (!qvsl::platform::random_bytes(bytes, sizeof bytes)) ++failures;
            });
        for (std::thread& t : threads) t.join();
        ASSERT_EQ(failures.load(), 0) << "round " << round;
    }
}
