// Transaction log files.

#include "qvsp_tlog.h"

#include <cstring>

#include "qvsl_fs.h"
#include "qvsl_memory.h"
#include "qvsl_thread.h"
#include "qvsl_string.h"
#include "qvsl_time.h"
#include "qvsp_text.h"

namespace {

#ifdef _WIN32
constexpr char kSeparator[] = "\\";
bool ends_in_separator(char c) { return c == '\\' || c == '/'; }
#else
// A backslash is a name character here: a folder "x\\" is not "x/".
constexpr char kSeparator[] = "/";
bool ends_in_separator(char c) { return c == '/'; }
#endif

bool file_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

constexpr char kTagOpen[] = "<IDENT_TAG>";

}  // namespace

char* qvsp_tlog_mask(const uint8_t* data, uint32_t size) {
    char* copy = qvsp::dup_n(reinterpret_cast<const char*>(data), size);
    if (copy == nullptr) return nullptr;
    const size_t open = sizeof kTagOpen - 1;
    for (char* p = copy; (p = std::strstr(p, kTagOpen)) != nullptr;) {
        p += open;
        for (; *p != '\0' && *p != '<'; ++p) *p = '*';
    }
    return copy;
}

void qvsp_tlog_write(const char* folder, const char* client_id, const char* host_words, bool response,
                     const uint8_t* data, uint32_t size) {
    if (folder == nullptr || *folder == '\0' || data == nullptr) return;
    uint8_t exists = 0;
    if (qvsl_fs_folder_exists(folder, &exists) != QVSL_SUCCESS || !exists) return;
    char stamp[32];
    if (qvsl_time_format_now("%Y%m%d%H%M%S", stamp, sizeof stamp) != QVSL_SUCCESS)
        qvsl_string_copy(stamp, sizeof stamp, "no_timestamp");
    const auto milliseconds = static_cast<uint32_t>(qvsl_time_microseconds() / 1000);
    uint32_t thread_id = 0;
    (void)qvsl_thread_get_id(nullptr, &thread_id);  // the calling thread: always known
    char* name = qvsl_string_asprintf("ts%s_ms%08u_c%s_%s_t%u_%s.xml", stamp, milliseconds,
                                      client_id != nullptr ? client_id : "", host_words != nullptr ? host_words : "",
                                      thread_id, response ? "responses" : "requests");
    if (name == nullptr) return;
    // Service and caller texts go into the name: nothing in it may climb out
    // of the folder or name a device.
    for (char* p = name; *p != '\0'; ++p)
        if (!file_name_char(*p)) *p = '_';
    const size_t folder_length = std::strlen(folder);
    const bool has_separator = ends_in_separator(folder[folder_length - 1]);
    char* path = qvsl_string_asprintf("%s%s%s", folder, has_separator ? "" : kSeparator, name);
    qvsl_string_free(name);
    if (path == nullptr) return;
    char* masked = qvsp_tlog_mask(data, size);
    // A name already there (a file or a link someone planted) is left alone.
    qvsl_fs_file* file = nullptr;
    if (masked != nullptr) {
        if (qvsl_fs_open(path, QVSL_FS_WRITE | QVSL_FS_CREATE_NEW | QVSL_FS_NO_SHARING,
                         QVSL_FS_PERMISSION_READ | QVSL_FS_PERMISSION_WRITE, &file) == QVSL_SUCCESS) {
            size_t written = 0;
            (void)qvsl_fs_write(file, masked, std::strlen(masked), &written);  // a log that cannot be written is skipped
            (void)qvsl_fs_close(file);                                          // as above
        }
    }
    qvsl_memory_free(masked);
    qvsl_string_free(path);
}
