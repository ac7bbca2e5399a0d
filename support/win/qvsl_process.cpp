// The process environment and the system's description on Windows: the
// environment read as 16-bit text, the processor's name from the registry.

#include "platform/qvsl_platform.h"

#include <windows.h>

#include <cstring>
#include <new>

#include "qvsl_win_text.h"

namespace qvsl::platform {

namespace {

// The value's room on the stack; a longer value is read again into the heap.
constexpr DWORD kValueUnits = 300;

env_result env_error(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_MOD_NOT_FOUND:
        case ERROR_ENVVAR_NOT_FOUND: return env_result::not_set;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE: return env_result::bad_path;
        case ERROR_OUTOFMEMORY: return env_result::no_memory;
        default: return env_result::failed;
    }
}

// Converts the 16-bit value, terminator included, to UTF-8 in `buffer`.
env_result copy_value(const wchar_t* value, char* buffer, size_t capacity, size_t* out_size) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, value, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return env_error(GetLastError());
    *out_size = static_cast<size_t>(size);
    if (static_cast<size_t>(size) > capacity) return env_result::too_small;
    if (WideCharToMultiByte(CP_UTF8, 0, value, -1, buffer, size, nullptr, nullptr) != size)
        return env_error(GetLastError());
    return env_result::ok;
}

}  // namespace

env_result environment_variable(const char* name, char* buffer, size_t capacity, size_t* out_size) {
    const win::wide_text wide_name(name);
    if (wide_name.state() == win::wide_text::status::no_memory) return env_result::no_memory;
    if (wide_name.state() != win::wide_text::status::ok) return env_result::failed;

    wchar_t local[kValueUnits];
    wchar_t* value = local;
    DWORD room = kValueUnits;
    env_result result = env_result::failed;
    for (;;) {
        // An empty value answers 0 without an error: clear the last one first.
        SetLastError(ERROR_SUCCESS);
        const DWORD answer = GetEnvironmentVariableW(wide_name.get(), value, room);
        if (answer == 0) {
            const DWORD error = GetLastError();
            result = error == ERROR_SUCCESS ? copy_value(L"", buffer, capacity, out_size) : env_error(error);
            break;
        }
        if (answer < room) {
            result = copy_value(value, buffer, capacity, out_size);
            break;
        }
        // Too small: the answer is the room needed. Another thread may grow
        // the value meanwhile, hence the loop.
        if (value != local) delete[] value;
        value = new (std::nothrow) wchar_t[answer];
        if (value == nullptr) return env_result::no_memory;
        room = answer;
    }
    if (value != local) delete[] value;
    return result;
}

bool processor_name(char* buffer, size_t size) {
    if (size == 0) return false;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_QUERY_VALUE,
                      &key) != ERROR_SUCCESS)
        return false;
    // The registry's limit for this value; the text is cut to the caller's size.
    char text[1024];
    DWORD type = 0;
    DWORD bytes = sizeof text - 1;
    const LONG status =
        RegQueryValueExA(key, "ProcessorNameString", nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return false;
    // A stored string need not carry its terminator.
    text[bytes < sizeof text ? bytes : sizeof text - 1] = '\0';
    size_t length = std::strlen(text);
    if (length >= size) length = size - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
    return true;
}

uint32_t current_process_id() { return GetCurrentProcessId(); }

}  // namespace qvsl::platform
