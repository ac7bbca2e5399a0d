/* The string package (package 5): UTF-8 texts, string buffers and the
 * package's own printf engine. No operation of this package checks its
 * reference count; initialize and shutdown only hold a reference on the memory
 * package. No operation logs or reports: the loggers and the error hook are
 * built on these very operations.
 *
 * UTF-8 as read here: characters of 1, 2 or 3 bytes (code points up to
 * 0xFFFF); a 4-byte lead, a stray continuation byte or a lead whose
 * continuation bytes are missing is an invalid sequence. Overlong forms and
 * surrogates are accepted. Text arguments may be NULL unless said otherwise;
 * sizes are in bytes; a count n counts characters. */
#ifndef QVSL_STRING_H
#define QVSL_STRING_H

#include <stdarg.h>
#include <stdbool.h>

#include "qvsl_types.h"

QVSDK_EXTERN_C_BEGIN

QVSL_MUST_USE qvsl_error_code qvsl_string_initialize(void);
QVSL_MUST_USE qvsl_error_code qvsl_string_shutdown(void);
uint32_t qvsl_string_init_count(void);

/* ---- Comparison ---------------------------------------------------------
 * Results -1, 0, 1 in code-point order. NULL sorts before any text; the same
 * pointer (two NULLs included) compares equal. The case-folding forms take A-Z
 * as a-z on both sides. */
bool qvsl_string_equal(const char* a, const char* b, uint8_t ignore_case);
int qvsl_string_compare(const char* a, const char* b);
int qvsl_string_icompare(const char* a, const char* b);
int qvsl_string_ncompare(const char* a, const char* b, size_t n);
int qvsl_string_nicompare(const char* a, const char* b, size_t n);

/* ---- Copies and new strings ---------------------------------------------
 * Copies take whole characters while they fit with the terminator and stop at
 * an invalid sequence; a size of 0 writes nothing. They return the
 * destination; a NULL source leaves it untouched. New strings are freed with
 * qvsl_string_free. */
char* qvsl_string_copy(char* dest, size_t dest_size, const char* src);
char* qvsl_string_ncopy(char* dest, size_t dest_size, const char* src, size_t n);
char* qvsl_string_dup(const char* text);
/* At most n characters; reads at most 4*n bytes of the text. */
char* qvsl_string_ndup(const char* text, size_t n);
/* A block of exactly `size` bytes: the text cut to size-1 bytes (never inside
 * a character) or padded with `fill` to size-1 bytes, then a terminator. NULL
 * for a size of 0 or when memory runs out. */
char* qvsl_string_dup_padded(const char* text, size_t size, char fill);
void qvsl_string_free(void* text);

/* ---- Measuring ----------------------------------------------------------- */
/* Bytes including the terminator; 0 for NULL. */
size_t qvsl_string_size(const char* text);
/* Bytes up to and including the first terminator within `maximum` bytes, or
 * `maximum` when there is none; 0 for NULL or a maximum of 0. */
size_t qvsl_string_nsize(const char* text, size_t maximum);
/* Bytes without the terminator; 0 for NULL. */
size_t qvsl_string_length(const char* text);
/* Characters; an invalid sequence counts as one and ends the count. */
size_t qvsl_string_utf8_length(const char* text);
/* Bytes of the first n characters, stopping at the terminator or an invalid
 * sequence. */
size_t qvsl_string_utf8_nbytes(const char* text, size_t n);
/* True for NULL, "" and a text whose first character is invalid. */
bool qvsl_string_is_empty(const char* text);

/* ---- Searching and splitting ---------------------------------------------- */
/* The first character equal to the code point, before any invalid sequence. */
char* qvsl_string_find_char(const char* text, uint32_t code_point);
/* The last such character before the end or the first invalid sequence. */
char* qvsl_string_find_last_char(const char* text, uint32_t code_point);
/* Plain byte search; NULL when either argument is NULL. */
char* qvsl_string_find(const char* text, const char* part);
/* Next token of `text` (or, when NULL, of the text at *position), skipping
 * leading bytes of `delimiters`. The delimiter that ends the token is stored in
 * *out_delimiter (when given) and overwritten by a terminator; *position then
 * points after it, or at the terminator when the text ended. NULL when there
 * is no token or `position` is NULL. */
char* qvsl_string_tokenize(char* text, const char* delimiters, char** position, char* out_delimiter);

/* ---- Characters ------------------------------------------------------------ */
/* Decodes one character and advances *text past it; 0x900503A0 for an invalid
 * sequence (pointer unchanged), 0x90050001 for NULL arguments. The terminator
 * decodes as code point 0 of one byte. */
QVSL_MUST_USE qvsl_error_code qvsl_string_utf8_decode(const char** text, uint32_t* out_code_point);
/* The next code point, advancing; 0 (and a byte count of 0, pointer
 * unchanged) for NULL or an invalid sequence. */
uint32_t qvsl_string_utf8_next(const char** text, uint32_t* out_bytes);
/* 1-3 bytes, no terminator; 0x90050008 unless dest_size exceeds the byte
 * count; 0x90050001 for a NULL destination or a code point above 0xFFFF. */
QVSL_MUST_USE
qvsl_error_code qvsl_string_utf8_encode(char* dest, size_t dest_size, uint32_t code_point, uint32_t* out_bytes);

/* ---- In-place edits (both ignore NULL) ------------------------------------- */
/* A-Z to a-z; other bytes stay. */
void qvsl_string_to_lower(char* text);
/* Removes the bytes 0x01-0x20 at both ends, moving the rest to the front. */
void qvsl_string_trim(char* text);

/* ---- Numbers and truth values ---------------------------------------------- */
/* The value in decimal; keeps the lowest-order digits that fit. Returns the
 * buffer; NULL or a size of 0 writes nothing. */
char* qvsl_string_from_uint(uint32_t value, char* buffer, size_t size);
/* strtol with 32-bit results on every platform: clamps to INT32_MIN/MAX. */
int32_t qvsl_string_to_int_base(const char* text, char** out_end, int base);
int32_t qvsl_string_to_int(const char* text);
/* strtoul, base 10, with 32-bit results: an overflow gives 0xFFFFFFFF. */
uint32_t qvsl_string_to_uint(const char* text);
/* "true", "yes", "y" in any case, or a non-zero unsigned decimal value. */
bool qvsl_string_to_bool(const char* text);

/* ---- Byte classes, as the C locale classifies them ---------------------------- */
bool qvsl_string_is_alnum(char c);
bool qvsl_string_is_digit(char c);
bool qvsl_string_is_space(char c);
bool qvsl_string_is_xdigit(char c);
bool qvsl_string_is_print(char c);

/* ---- String buffers -------------------------------------------------------
 * A growable text, NUL-terminated after every append. It may live entirely in
 * caller storage (header in front, text area behind); when the text outgrows
 * that area it moves to the heap. */
typedef struct qvsl_string_buffer {
    uint32_t length;      /* bytes of text, without the terminator */
    uint32_t capacity;    /* bytes of the text area */
    char* data;           /* the text area */
    uint8_t header_owned; /* 1: this header was allocated and is freed with the buffer */
    uint8_t data_owned;   /* 1: the text area is the package's to free or reallocate */
} qvsl_string_buffer;

/* With storage that holds the header and at least one text byte, the buffer
 * is laid in it (cleared; the header at its first address aligned for the
 * header, normally the storage itself); otherwise the header and a cleared
 * text area of `size` bytes are allocated. 0x90050001 for a NULL out pointer,
 * 0x90050002 when memory runs out. */
QVSL_MUST_USE qvsl_error_code qvsl_string_buffer_create(qvsl_string_buffer** out_buffer, void* storage, size_t size);
/* Appends the whole text (NULL appends nothing) and gives the data pointer.
 * Growing doubles the need; on failure the text stays and 0x90050002 is
 * returned. 0x90050001 for a NULL buffer. */
QVSL_MUST_USE qvsl_error_code qvsl_string_buffer_append(qvsl_string_buffer* buffer, const char* text, char** out_data);
/* Appends the first n characters (stopping at an invalid sequence). */
QVSL_MUST_USE
qvsl_error_code qvsl_string_buffer_nappend(qvsl_string_buffer* buffer, const char* text, size_t n, char** out_data);
/* Hands the text over as a string of this package (the heap area itself, or a
 * copy of text held in caller storage; NULL when there was no text area) and
 * empties the buffer. 0x90050002 when the copy fails (the buffer is kept). */
QVSL_MUST_USE qvsl_error_code qvsl_string_buffer_detach(qvsl_string_buffer* buffer, char** out_text);
/* Frees what the buffer owns; 0 always. */
qvsl_error_code qvsl_string_buffer_delete(qvsl_string_buffer* buffer);

/* ---- 16-bit text (UCS-2, no surrogate pairs) --------------------------------
 * Units in the machine's order, byte-swapped when `big_endian` is set. */
/* Converts the units of `source` (source_size bytes); *in_out_size is the
 * destination's capacity in and the bytes written out. Writes no terminator of
 * its own. 0x900503A1 for an odd size; 0x90050008 when a character does not fit
 * with one byte to spare (the bytes written so far stay counted). */
QVSL_MUST_USE
qvsl_error_code qvsl_string_ucs2_to_utf8(const uint16_t* source, size_t source_size, char* dest,
                                         size_t* in_out_size, uint8_t big_endian);
/* Converts source_size bytes; the destination holds two bytes per source
 * byte. 0x900503A0 for an invalid or cut-off character. */
QVSL_MUST_USE
qvsl_error_code qvsl_string_utf8_to_ucs2(const char* source, size_t source_size, uint16_t* dest,
                                         size_t* out_written, uint8_t big_endian);
/* Bytes including the zero unit; 0 for NULL. */
size_t qvsl_string_ucs2_size(const uint16_t* text);
/* A new 16-bit copy of the text including its terminator (free with
 * qvsl_string_free). 0x90030002 when memory runs out. */
QVSL_MUST_USE qvsl_error_code qvsl_string_utf8_to_ucs2_alloc(const char* text, uint16_t** out_text, uint8_t big_endian);

/* ---- Formatted output ------------------------------------------------------
 * The package's own printf. Conversions d i u o x X b p c s f e E g G % and h
 * (after hh: like d); flags - + blank # 0 !; width and precision as numbers or
 * "*"; modifiers l (the platform's long), ll (64 bits), h and hh (cut the
 * magnitude to 16 or 8 bits). Where it differs from C: %p prints the pointer
 * in upper-case hex without prefix (0x with #); the 0 flag raises an integer's
 * precision to the width (also with - and with a precision); precision 0 still
 * prints the digit 0; %b is binary; %c repeats its byte `precision` times;
 * "Inf", "+Inf", "-Inf" and "NaN"; rounding is half up; only 16 significant
 * digits; NULL prints "(null)" (cut by a precision); an unknown conversion is
 * an error. There is no z, j, t or L modifier and no %F, %a or %n: print a
 * size_t as %llu of an unsigned long long. Output is whole UTF-8 characters:
 * an invalid sequence ends a piece (and, in the format itself, the
 * formatting). */
/* Appends to the buffer; 0, or 0x90050009 for an unknown conversion or a
 * format that ends inside a specification (what came before stays), or
 * 0x90050002 when a piece could not be appended for lack of memory (the
 * bounded prints then answer -1, the asprintf forms NULL). The
 * engine (and so each v- form) works on its own copy of the argument list:
 * the caller's list may be formatted again. */
QVSL_MUST_USE qvsl_error_code qvsl_string_format(qvsl_string_buffer* buffer, const char* format, va_list args);
/* Writes at most size-1 bytes (whole characters) and a terminator; returns the
 * length of the whole text. 0 with nothing written for a NULL destination or a
 * size of 0; a NULL format writes "" and returns 0; a format error returns -1
 * and leaves the destination untouched. */
int32_t qvsl_string_snprintf(char* dest, size_t size, const char* format, ...);
int32_t qvsl_string_vsnprintf(char* dest, size_t size, const char* format, va_list args);
/* A new string (free with qvsl_string_free), or NULL for a NULL format, a
 * format error or lack of memory. */
char* qvsl_string_asprintf(const char* format, ...);
char* qvsl_string_vasprintf(const char* format, va_list args);

QVSDK_EXTERN_C_END

#endif
