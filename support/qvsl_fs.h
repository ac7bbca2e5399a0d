/* The file-system package (package 3): the system's only access to files.
 * Names are UTF-8. Three reserved names stand for the standard streams. No
 * operation checks the package's reference count; initialize and shutdown only
 * hold references on the memory and string packages. */
#ifndef QVSL_FS_H
#define QVSL_FS_H

#include <stdarg.h>

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

/* Reserved names, compared exactly. Opening one gives a file on that stream
 * (never a file on disk); closing it leaves the stream open. Delete, rename
 * and the file test refuse them. */
#define QVSL_FSNAME_STDIN "qvsl_fsname_stdin"
#define QVSL_FSNAME_STDOUT "qvsl_fsname_stdout"
#define QVSL_FSNAME_STDERR "qvsl_fsname_stderr"

/* The open flag word. */
#define QVSL_FS_READ 0x01u
#define QVSL_FS_WRITE 0x02u  /* ignored with QVSL_FS_APPEND */
#define QVSL_FS_APPEND 0x04u /* every write goes to the end */
#define QVSL_FS_OPEN_EXISTING 0x00u
#define QVSL_FS_OPEN_ALWAYS 0x10u       /* creates the file when missing */
#define QVSL_FS_TRUNCATE_EXISTING 0x20u /* an existing file, emptied */
#define QVSL_FS_CREATE_ALWAYS 0x30u     /* a new empty file, replacing any */
#define QVSL_FS_CREATION_MASK 0x30u
#define QVSL_FS_CREATE_NEW 0x40u /* a new file; fails when the name exists, a link included */
#define QVSL_FS_NO_SHARING 0x100u /* without it, other opens may read */

/* The permission byte: a file the open creates is read-only when it is
 * readable and not writable. */
#define QVSL_FS_PERMISSION_READ 0x01u
#define QVSL_FS_PERMISSION_WRITE 0x02u

/* An open file: the platform handle and a copy of the name. Used by one
 * thread at a time. */
typedef struct qvsl_fs_file qvsl_fs_file;

QVSL_MUST_USE qvsl_error_code qvsl_fs_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_fs_shutdown(void);
uint32_t qvsl_fs_init_count(void);

/* A name that is not valid UTF-8 gives the string package's 0x900503A0. */
QVSL_MUST_USE
qvsl_error_code qvsl_fs_open(const char* name, uint32_t flags, uint8_t permissions, qvsl_fs_file** out_file);
/* NULL gives 0. The object is freed even when closing fails. */
QVSL_MUST_USE qvsl_error_code qvsl_fs_close(qvsl_fs_file* file);
/* Closes as qvsl_fs_close does; then the file's name is deleted too when it
 * still names this file and that is a regular file holding no byte (never a
 * device or a pipe, nor a file someone wrote to or put in its place). */
QVSL_MUST_USE qvsl_error_code qvsl_fs_close_removing_empty(qvsl_fs_file* file);
/* Reads up to `size` bytes; a count of 0 at the end of the file. */
QVSL_MUST_USE qvsl_error_code qvsl_fs_read(qvsl_fs_file* file, void* buffer, size_t size, size_t* out_count);
QVSL_MUST_USE qvsl_error_code qvsl_fs_write(qvsl_fs_file* file, const void* buffer, size_t size, size_t* out_count);
/* Formats with the string package's engine and writes the text without its
 * terminator; a text that cannot be formatted whole writes nothing and answers
 * 0x90030001 (a bad format) or 0x90030002 (lack of memory). */
QVSL_MUST_USE qvsl_error_code qvsl_fs_printf(qvsl_fs_file* file, const char* format, va_list args, size_t* out_count);
QVSL_MUST_USE qvsl_error_code qvsl_fs_size(qvsl_fs_file* file, uint64_t* out_size);
QVSL_MUST_USE qvsl_error_code qvsl_fs_flush(qvsl_fs_file* file);

/* Empty, undecodable and reserved names give 0x90030046. */
QVSL_MUST_USE qvsl_error_code qvsl_fs_delete(const char* name);
/* Never replaces: when the new name exists, both files stay as they were and
 * the result is the warning 0x10030042. */
QVSL_MUST_USE qvsl_error_code qvsl_fs_rename(const char* old_name, const char* new_name);
/* 0 with *out_exists 0 when nothing of that name exists, 1 for a file; a
 * folder sets 1 and answers 0x90030046. */
QVSL_MUST_USE qvsl_error_code qvsl_fs_file_exists(const char* name, uint8_t* out_exists);
/* *out_exists 1 for a folder, 0 for nothing or a file. */
QVSL_MUST_USE qvsl_error_code qvsl_fs_folder_exists(const char* name, uint8_t* out_exists);

/* The whole file in a new block freed through the memory package (NULL for an
 * empty file). With `terminate`, a non-empty file gets a zero byte after its
 * data, counted in the size. Files of 4 GiB or more give 0x90030048. */
QVSL_MUST_USE qvsl_error_code qvsl_fs_read_file(const char* name, void** out_data, size_t* out_size, uint8_t terminate);
/* Replaces the file with `data`, or appends to it (creating it when missing). */
QVSL_MUST_USE qvsl_error_code qvsl_fs_write_file(const char* name, const void* data, size_t size, uint8_t append);

QVSDK_EXTERN_C_END

#endif
