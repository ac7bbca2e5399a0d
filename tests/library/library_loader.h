// Loads the shared library by its path (ELF) or its name (Windows), as an
// application or a sibling module does, and finds exports by name or ordinal.
#ifndef QVSDK_TEST_LIBRARY_LOADER_H
#define QVSDK_TEST_LIBRARY_LOADER_H

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdint>
#include <string>

#ifdef _WIN32
// By name, from the folder of the program, as an application finds it.
struct Library {
    HMODULE handle = LoadLibraryW(L"qvsdk_sdkmanager.dll");
    ~Library() {
        if (handle != nullptr) FreeLibrary(handle);
    }
    std::string error() const { return "LoadLibraryW failed with " + std::to_string(GetLastError()); }
    void* named(const char* name) const { return reinterpret_cast<void*>(GetProcAddress(handle, name)); }
    void* ordinal(int n) const { return reinterpret_cast<void*>(GetProcAddress(handle, MAKEINTRESOURCEA(n))); }
};
#else
struct Library {
    void* handle = dlopen(QVSDK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ~Library() {
        if (handle != nullptr) dlclose(handle);
    }
    std::string error() const { return dlerror(); }
    void* named(const char* name) const { return dlsym(handle, name); }
    // Index n of the table is ordinal n; index 0 is empty.
    void* ordinal(int n) const {
        auto* table = static_cast<void* const*>(dlsym(handle, "qvsdk_sdkmanager_ordinals"));
        return table != nullptr ? table[n] : nullptr;
    }
};
#endif

template <typename Fn>
Fn ordinal(const Library& lib, int n) {
    return reinterpret_cast<Fn>(lib.ordinal(n));
}

#endif
