/*
 * Opens, reads, writes, renames and deletes files through the platform layer and turns platform
 * errors into package codes by one table. An open settles whether the name is reserved, allocates
 * one block for the handle and the name, and hands it out; later calls work on that object until a
 * close frees it. Reserved names lead to the process's standard streams, whose handles a close
 * leaves alone. The whole-file calls at the end are built from open, read or write, and close, so
 * the same name rules and ownership hold there.
 */
#include "qvsl_fs.h"

#include <array>

#include "platform/qvsl_platform.h"
#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_string_internal.h"

namespace pf = qvsl::platform;

struct qvsl_fs_file {
    pf::file_handle handle;
    bool standard;  // a standard stream of the process: never closed here
    char* name;     // stored right after this header, in the same block
};

namespace {

constexpr char kModule[] = "qvsl_fs";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kInvalidName = QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, 0x046);
constexpr qvsl_error_code kTooLarge = QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, 0x048);
constexpr qvsl_error_code kUnknown = QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, 0x03E);

constinit qvsl::package_state g_state{};

constexpr std::array<qvsl::package_dependency, 2> kDependencies{{
    {qvsl_memory_initialize, qvsl_memory_shutdown},
    {qvsl_string_initialize, qvsl_string_shutdown},
}};


// ---- Platform errors -------------------------------------------------------------

struct error_row {
    pf::file_error platform;
    qvsl_error_code code;
};

// Several platform errors share one code: a missing file, a missing path and a bad drive all give
// 0x041. The last row is the one warning: it shares 0x042 with file_exists but differs in
// severity, so callers must compare whole codes, not the low part. The array size must follow the
// number of rows.
constexpr std::array<error_row, 15> kErrorTable{{
    {pf::file_error::none, QVSL_SUCCESS},
    {pf::file_error::file_not_found, QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, 0x041)},
    {pf::file_error::path_not_found, QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, 0x041)},
    {pf::file_error::invalid_drive, QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, 0x041)},
    {pf::file_error::too_many_open_files, QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, 0x044)},
    {pf::file_error::access_denied, QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, 0x040)},
    {pf::file_error::write_protected, QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, 0x040)},
    {pf::file_error::invalid_handle, QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, 0x045)},
    {pf::file_error::no_space, QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, 0x043)},
    {pf::file_error::out_of_memory, QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, 0x002)},
    {pf::file_error::sharing_violation, QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, 0x006)},
    {pf::file_error::file_exists, QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, 0x042)},
    {pf::file_error::invalid_parameter, QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, 0x001)},
    {pf::file_error::invalid_name, QVSL_MAKE_ERROR(QVSL_PKG_FILESYSTEM, 0x046)},
    {pf::file_error::already_exists, QVSL_MAKE_WARNING(QVSL_PKG_FILESYSTEM, 0x042)},
}};

// The first row maps none to QVSL_SUCCESS, so callers can pass any platform result through here
// without testing it first. An error without a row becomes kUnknown, never success.
QVSL_MUST_USE qvsl_error_code map_error(pf::file_error error) {
    for (const error_row& row : kErrorTable)
        if (row.platform == error) return row.code;
    return kUnknown;
}

// ---- Names -------------------------------------------------------------------------

struct standard_name {
    const char* name;
    pf::std_stream stream;
};

constexpr std::array<standard_name, 3> kStandardNames{{
    {QVSL_FSNAME_STDIN, pf::std_stream::input},
    {QVSL_FSNAME_STDOUT, pf::std_stream::output},
    {QVSL_FSNAME_STDERR, pf::std_stream::error},
}};

// The result points into the constant table, so it needs no release and stays valid. Null means an
// ordinary name, which goes to the platform.
const standard_name* find_standard(const char* name) {
    for (const standard_name& standard : kStandardNames)
        if (qvsl_string_equal(name, standard.name, 0)) return &standard;
    return nullptr;
}

bool is_empty(const char* name) { return name == nullptr || name[0] == '\0'; }

// 0, or the string package's code for a name that is not valid UTF-8.
QVSL_MUST_USE qvsl_error_code check_utf8(const char* name) {
    uint32_t code_point = 0;
    // The decoder gets the address of the local pointer and moves it past each character; the code
    // point itself is not used. An empty name passes, so callers that refuse one test for it
    // separately.
    while (*name != '\0') {
        if (const qvsl_error_code code = qvsl_string_utf8_decode(&name, &code_point)) return code;
    }
    return QVSL_SUCCESS;
}

// The names that delete, rename and the file test accept.
bool is_usable_name(const char* name) {
    // The order matters: the empty test also catches NULL, which the UTF-8 check would
    // dereference. The reason for a refusal is lost here, so callers answer with one code for all
    // of them.
    return !is_empty(name) && check_utf8(name) == QVSL_SUCCESS && find_standard(name) == nullptr;
}

// ---- Opening ----------------------------------------------------------------------

constexpr std::array<pf::file_creation, 4> kCreation{
    pf::file_creation::open_existing,
    pf::file_creation::open_always,
    pf::file_creation::truncate_existing,
    pf::file_creation::create_always,
};

// Turns the flag word into the platform's open request. For example, 0x32 is write (0x02) with
// creation bits 0x30; those shifted right by 4 give index 3, create_always. With 0x14 the result
// is append with index 1, open_always.
pf::file_open_mode open_mode(uint32_t flags, uint8_t permissions) {
    pf::file_open_mode mode{};
    mode.read = (flags & QVSL_FS_READ) != 0;
    mode.append = (flags & QVSL_FS_APPEND) != 0;
    // Append wins over write, so the platform never sees both set.
    mode.write = !mode.append && (flags & QVSL_FS_WRITE) != 0;
    // The mask leaves two bits, so the index is 0 to 3 and cannot leave the table. The order of
    // kCreation is therefore tied to the values of the creation flags.
    mode.creation = kCreation[(flags & QVSL_FS_CREATION_MASK) >> 4];
    // This flag lies outside the creation mask, so it is tested apart and overrides whatever the
    // table gave.
    if ((flags & QVSL_FS_CREATE_NEW) != 0) mode.creation = pf::file_creation::create_new;
    mode.share_read = (flags & QVSL_FS_NO_SHARING) == 0;
    // A permission byte of 0 does not make the file read-only: the read bit must be set and the
    // write bit clear.
    mode.create_read_only =
        (permissions & QVSL_FS_PERMISSION_READ) != 0 && (permissions & QVSL_FS_PERMISSION_WRITE) == 0;
    return mode;
}

// ---- Whole files --------------------------------------------------------------------

constexpr size_t kReadChunk = 4096;
// The data and its terminator stay within 32 bits on every platform.
constexpr uint64_t kMaxFileData = 0xFFFFFFFEu;

// Grows `data` to hold at least `need` bytes: doubling, so that a file read
// in chunks costs amortised linear time, and never past the 32-bit limit.
bool grow(uint8_t*& data, size_t& capacity, size_t need) {
    constexpr size_t kLimit = static_cast<size_t>(kMaxFileData) + 1;
    // Comparing with half the limit first keeps the doubling from wrapping where size_t has 32
    // bits. The limit is 0xFFFFFFFF: the largest data size plus the spare byte.
    size_t target = capacity > kLimit / 2 ? kLimit : capacity * 2;
    // The caller has already checked the total, so `need` is at most the limit and this cannot
    // push the target past it. From an empty block with a need of 4097, the target goes from 0 to
    // 4097 and then to the minimum of 8192.
    if (target < need) target = need;
    if (target < 2 * kReadChunk) target = 2 * kReadChunk;
    auto* grown = static_cast<uint8_t*>(qvsl_memory_realloc(data, target));
    // `data` and `capacity` still describe the old block here, which read_all then frees.
    if (grown == nullptr) return false;
    data = grown;
    capacity = target;
    return true;
}

// Reads to the end of the file into a heap block with one spare byte.
QVSL_MUST_USE qvsl_error_code read_all(qvsl_fs_file* file, uint8_t** out_data, size_t* out_size) {
    uint8_t* data = nullptr;
    size_t capacity = 0;
    size_t total = 0;

    // A file that tells its size is read into one block of that size; streams
    // and files that grow are read in chunks.
    uint64_t expected = 0;
    // A size that cannot be told is no failure: 0 just selects reading in chunks. Standard streams
    // are not even asked.
    if (file->standard || pf::file_size(file->handle, &expected) != pf::file_error::none) expected = 0;
    // Refused before anything is allocated. The loop checks the limit again, because the file may
    // grow or may not have told its size.
    if (expected > kMaxFileData) return kTooLarge;
    if (expected > 0) {
        capacity = static_cast<size_t>(expected) + 1;
        data = static_cast<uint8_t*>(qvsl_memory_alloc(capacity));
        if (data == nullptr) return kNoMemory;
    }

    qvsl_error_code code = QVSL_SUCCESS;
    uint8_t chunk[kReadChunk];
    for (;;) {
        // The room excludes the spare byte for the terminator. A 100-byte file gets a capacity of
        // 101, so the first read may take 100 bytes; after that the room is 0.
        const size_t room = capacity > total + 1 ? capacity - total - 1 : 0;
        size_t got = 0;
        // With no room left the read goes to the stack chunk. A file that has ended is thus
        // noticed without growing the block, and an empty stream never touches the heap.
        const pf::file_error error = pf::file_read(file->handle, room > 0 ? data + total : chunk,
                                                   room > 0 ? room : sizeof chunk, &got);
        if (error != pf::file_error::none) {
            code = map_error(error);
            break;
        }
        if (got == 0) break;
        // Tested before the addition, so `total` stays within the limit and the subtraction cannot
        // wrap.
        if (got > kMaxFileData - total) {
            code = kTooLarge;
            break;
        }
        if (room == 0) {
            // Only bytes that landed in the chunk need a larger block and a copy. For a 5000-byte
            // stream whose first read gives 4096, the block becomes 8192 bytes, and the remaining
            // 904 are then read straight into it.
            if (!grow(data, capacity, total + got + 1)) {
                code = kNoMemory;
                break;
            }
            qvsl_memory_memcpy(data + total, chunk, got);
        }
        total += got;
    }
    // Partial data is not handed out after an error. A file that announced a size but gave no byte
    // also ends as NULL with size 0, so empty has one form.
    if (code != QVSL_SUCCESS || total == 0) {
        qvsl_memory_free(data);
        data = nullptr;
        total = 0;
    }
    *out_data = data;
    *out_size = total;
    return code;
}

}  // namespace

qvsl_error_code qvsl_fs_initialize(void) { return qvsl::package_initialize(g_state, qvsl::dependencies_init<kDependencies, kModule>); }
qvsl_error_code qvsl_fs_shutdown(void) { return qvsl::package_shutdown(g_state, qvsl::dependencies_shutdown<kDependencies>); }
uint32_t qvsl_fs_init_count(void) { return qvsl::package_count(g_state); }

qvsl_error_code qvsl_fs_open(const char* name, uint32_t flags, uint8_t permissions, qvsl_fs_file** out_file) {
    if (name == nullptr || out_file == nullptr) return QVSL_REPORT(kInvalidArg);
    // Reserved names are looked up first; they skip the UTF-8 check, and `flags` and `permissions`
    // have no effect on them.
    const standard_name* standard = find_standard(name);
    if (standard == nullptr) {
        if (const qvsl_error_code code = check_utf8(name)) return QVSL_REPORT(code);
    }

    // The object comes first, so that a lack of memory leaves no file created.
    const size_t name_size = qvsl_string_size(name);
    auto* file = static_cast<qvsl_fs_file*>(qvsl_memory_alloc(sizeof(qvsl_fs_file) + name_size));
    if (file == nullptr) return QVSL_REPORT(kNoMemory);
    // The name sits directly behind the header, so one free releases both, and the pointer must
    // not be used once the object is gone.
    file->name = reinterpret_cast<char*>(file + 1);
    qvsl_memory_memcpy(file->name, name, name_size);

    if (standard != nullptr) {
        file->handle = pf::std_stream_handle(standard->stream);
        file->standard = true;
    } else {
        file->standard = false;
        const pf::file_error error = pf::file_open(name, open_mode(flags, permissions), &file->handle);
        // *out_file is written only on success, so after a failed open the caller has nothing to
        // close.
        if (error != pf::file_error::none) {
            qvsl_memory_free(file);
            return QVSL_REPORT(map_error(error));
        }
    }
    *out_file = file;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_fs_close(qvsl_fs_file* file) {
    if (file == nullptr) return QVSL_SUCCESS;
    // The handle is closed before the object is freed, and the result is kept for the report.
    // Whatever it is, `file` is invalid after this call and closing again is not a retry.
    const pf::file_error error = file->standard ? pf::file_error::none : pf::file_close(file->handle);
    qvsl_memory_free(file);
    return QVSL_REPORT(map_error(error));
}

qvsl_error_code qvsl_fs_close_removing_empty(qvsl_fs_file* file) {
    // NULL and standard streams have no file to remove and take the ordinary close.
    if (file == nullptr || file->standard) return qvsl_fs_close(file);
    // Needs the name kept since the open, so the block is freed only afterwards.
    const pf::file_error error = pf::file_close_removing_empty(file->handle, file->name);
    qvsl_memory_free(file);
    return QVSL_REPORT(map_error(error));
}

qvsl_error_code qvsl_fs_read(qvsl_fs_file* file, void* buffer, size_t size, size_t* out_count) {
    if (file == nullptr || buffer == nullptr) return QVSL_REPORT(kInvalidArg);
    size_t count = 0;
    const pf::file_error error = pf::file_read(file->handle, buffer, size, &count);
    // The count is given out even when the read failed, as the platform call left it; it starts at
    // 0.
    if (out_count != nullptr) *out_count = count;
    return QVSL_REPORT(map_error(error));
}

qvsl_error_code qvsl_fs_write(qvsl_fs_file* file, const void* buffer, size_t size, size_t* out_count) {
    if (file == nullptr || buffer == nullptr) return QVSL_REPORT(kInvalidArg);
    size_t count = 0;
    const pf::file_error error = pf::file_write(file->handle, buffer, size, &count);
    // As in the read, the count is also set after an error.
    if (out_count != nullptr) *out_count = count;
    return QVSL_REPORT(map_error(error));
}

qvsl_error_code qvsl_fs_printf(qvsl_fs_file* file, const char* format, va_list args, size_t* out_count) {
    // Cleared before any check, so a bad argument or a failed format also reports nothing written.
    if (out_count != nullptr) *out_count = 0;
    if (file == nullptr || format == nullptr) return QVSL_REPORT(kInvalidArg);

    // A text that fits 1 KB with its terminator never needs the heap; a
    // longer one moves there as it grows.
    constexpr size_t kStackText = 1024;
    // The buffer header and its text share this array, hence the alignment of the header type and
    // the added header size.
    alignas(qvsl_string_buffer) char area[sizeof(qvsl_string_buffer) + kStackText];
    qvsl_string_buffer* text = qvsl::text::lay_buffer(area, sizeof area);
    qvsl_error_code code = qvsl_string_format(text, format, args);  // formats a copy of the arguments
    // A write has already reported its own code, which passes through unchanged. String package
    // codes are translated, so callers see this package's codes: lack of memory stays distinct and
    // the rest count as a bad argument.
    if (code == QVSL_SUCCESS)
        code = qvsl_fs_write(file, text->data, text->length, out_count);
    else  // nothing is written of a text that could not be formatted whole
        code = QVSL_REPORT(code == QVSL_MAKE_ERROR(QVSL_PKG_STRING, QVSL_CODE_NO_MEMORY) ? kNoMemory : kInvalidArg);
    // Needed on both paths, since the text may have moved to the heap, and only after the write
    // has used it.
    qvsl_string_buffer_delete(text);
    return code;
}

qvsl_error_code qvsl_fs_size(qvsl_fs_file* file, uint64_t* out_size) {
    if (file == nullptr || out_size == nullptr) return QVSL_REPORT(kInvalidArg);
    return QVSL_REPORT(map_error(pf::file_size(file->handle, out_size)));
}

qvsl_error_code qvsl_fs_flush(qvsl_fs_file* file) {
    if (file == nullptr) return QVSL_REPORT(kInvalidArg);
    return QVSL_REPORT(map_error(pf::file_flush(file->handle)));
}

qvsl_error_code qvsl_fs_delete(const char* name) {
    // NULL is refused here too, as an invalid name rather than an invalid argument.
    if (!is_usable_name(name)) return QVSL_REPORT(kInvalidName);
    return QVSL_REPORT(map_error(pf::file_delete(name)));
}

qvsl_error_code qvsl_fs_rename(const char* old_name, const char* new_name) {
    // Both names are checked before the platform is called, so a bad new name leaves the old file
    // untouched.
    if (!is_usable_name(old_name) || !is_usable_name(new_name)) return QVSL_REPORT(kInvalidName);
    return QVSL_REPORT(map_error(pf::file_rename(old_name, new_name)));
}

qvsl_error_code qvsl_fs_file_exists(const char* name, uint8_t* out_exists) {
    if (out_exists == nullptr) return QVSL_REPORT(kInvalidArg);
    *out_exists = 0;
    if (!is_usable_name(name)) return QVSL_REPORT(kInvalidName);
    pf::path_kind kind = pf::path_kind::none;
    if (const pf::file_error error = pf::path_query(name, &kind); error != pf::file_error::none)
        return QVSL_REPORT(map_error(error));
    *out_exists = kind == pf::path_kind::none ? 0 : 1;
    // For a folder the output is already 1 when the error is returned: the name is taken, but not
    // by a file. Callers that look only at the code cannot tell this from a bad name, which leaves
    // 0.
    return kind == pf::path_kind::folder ? QVSL_REPORT(kInvalidName) : QVSL_SUCCESS;
}

qvsl_error_code qvsl_fs_folder_exists(const char* name, uint8_t* out_exists) {
    if (out_exists == nullptr) return QVSL_REPORT(kInvalidArg);
    *out_exists = 0;
    // Unlike the file test, this one does not refuse reserved names, and a bad name is an invalid
    // argument here.
    if (is_empty(name) || check_utf8(name) != QVSL_SUCCESS) return QVSL_REPORT(kInvalidArg);
    pf::path_kind kind = pf::path_kind::none;
    if (const pf::file_error error = pf::path_query(name, &kind); error != pf::file_error::none)
        return QVSL_REPORT(map_error(error));
    *out_exists = kind == pf::path_kind::folder ? 1 : 0;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_fs_read_file(const char* name, void** out_data, size_t* out_size, uint8_t terminate) {
    if (is_empty(name) || out_data == nullptr || out_size == nullptr) return QVSL_REPORT(kInvalidArg);
    qvsl_fs_file* file = nullptr;
    // The open has reported its failure already, so the code is returned as it is.
    if (const qvsl_error_code code = qvsl_fs_open(name, QVSL_FS_READ, QVSL_FS_PERMISSION_READ, &file)) return code;
    uint8_t* data = nullptr;
    size_t size = 0;
    const qvsl_error_code code = read_all(file, &data, &size);
    (void)qvsl_fs_close(file);  // the data is whole once read; a failing close cannot change it
    if (code != QVSL_SUCCESS) return QVSL_REPORT(code);
    // read_all left a spare byte, so this write stays inside the block. Three bytes of data give a
    // size of 4; an empty file stays NULL with size 0, even when a terminator was asked for.
    if (terminate && size > 0) data[size++] = 0;
    *out_data = data;
    *out_size = size;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_fs_write_file(const char* name, const void* data, size_t size, uint8_t append) {
    if (is_empty(name) || data == nullptr) return QVSL_REPORT(kInvalidArg);
    // Appending gives 0x14 and replacing gives 0x32; both create a missing file, but only the
    // second empties an existing one.
    const uint32_t flags = append ? (QVSL_FS_APPEND | QVSL_FS_OPEN_ALWAYS) : (QVSL_FS_WRITE | QVSL_FS_CREATE_ALWAYS);
    qvsl_fs_file* file = nullptr;
    if (const qvsl_error_code code =
            qvsl_fs_open(name, flags, QVSL_FS_PERMISSION_READ | QVSL_FS_PERMISSION_WRITE, &file))
        return code;
    const qvsl_error_code written = qvsl_fs_write(file, data, size, nullptr);
    // A close that fails may have lost what was written: that is no success.
    const qvsl_error_code closed = qvsl_fs_close(file);
    // The write's error comes first, being the earlier cause; the file has been closed in either
    // case.
    return written != QVSL_SUCCESS ? written : closed;
}
