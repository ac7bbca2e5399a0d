// What the tests need of the operating system, the same on POSIX and on
// Windows: the local calendar, the environment, the process id, and paths as
// the UTF-8 names the library takes.
#ifndef QVSL_TEST_OS_SUPPORT_H
#define QVSL_TEST_OS_SUPPORT_H

#include <ctime>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#include <unistd.h>
#endif

namespace qvsl_test {

inline std::tm local_time(std::time_t t) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    return local;
}

inline int process_id() {
#ifdef _WIN32
    return static_cast<int>(GetCurrentProcessId());
#else
    return static_cast<int>(getpid());
#endif
}

// A path as UTF-8 text (on Windows, path::string() gives the ANSI code page).
inline std::string utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

#ifdef _WIN32
inline std::wstring wide(const std::string& utf8_text) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8_text.c_str(), -1, nullptr, 0);
    std::wstring text(static_cast<size_t>(units > 0 ? units : 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8_text.c_str(), -1, text.data(), units);
    text.resize(text.size() - 1);
    return text;
}
#endif

// Sets a variable of the process environment (name and value UTF-8).
inline bool set_env(const std::string& name, const std::string& value) {
#ifdef _WIN32
    return SetEnvironmentVariableW(wide(name).c_str(), wide(value).c_str()) != FALSE;
#else
    return setenv(name.c_str(), value.c_str(), 1) == 0;
#endif
}

inline void unset_env(const std::string& name) {
#ifdef _WIN32
    SetEnvironmentVariableW(wide(name).c_str(), nullptr);
#else
    unsetenv(name.c_str());
#endif
}

}  // namespace qvsl_test

#endif
