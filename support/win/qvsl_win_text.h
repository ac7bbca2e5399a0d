// UTF-8 names and values as the 16-bit text of the Windows wide-character
// calls. Private to support/win/.
#ifndef QVSL_WIN_TEXT_H
#define QVSL_WIN_TEXT_H

#include <windows.h>

#include <new>

namespace qvsl::platform::win {

// A UTF-8 text converted to 16-bit text. Names up to MAX_PATH stay on the
// stack; a longer text goes to the platform's heap, never the memory package.
class wide_text {
public:
    enum class status { ok, invalid, no_memory };

    explicit wide_text(const char* utf8) {
        // The count includes the terminator; 0 means the bytes are not UTF-8.
        const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, nullptr, 0);
        if (units <= 0) {
            state_ = status::invalid;
            return;
        }
        wchar_t* room = local_;
        if (static_cast<size_t>(units) > sizeof local_ / sizeof local_[0]) {
            heap_ = new (std::nothrow) wchar_t[static_cast<size_t>(units)];
            if (heap_ == nullptr) {
                state_ = status::no_memory;
                return;
            }
            room = heap_;
        }
        if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8, -1, room, units) != units) {
            state_ = status::invalid;
            return;
        }
        text_ = room;
        state_ = status::ok;
    }
    ~wide_text() { delete[] heap_; }
    wide_text(const wide_text&) = delete;
    wide_text& operator=(const wide_text&) = delete;

    status state() const { return state_; }
    const wchar_t* get() const { return text_; }

private:
    wchar_t local_[MAX_PATH + 1];
    wchar_t* heap_ = nullptr;
    const wchar_t* text_ = nullptr;
    status state_ = status::invalid;
};

}  // namespace qvsl::platform::win

#endif
