// The string buffer's fast paths, shared by the buffer operations and the
// printf engine. Internal: C++ only.
#ifndef QVSL_STRING_INTERNAL_H
#define QVSL_STRING_INTERNAL_H

#include <cstring>

#include "qvsl_string.h"

namespace qvsl::text {

// Lays an empty buffer in caller storage: the header at the first address
// aligned for it, the text area behind. Null when the storage cannot hold the
// header and one text byte. The storage is not cleared.
qvsl_string_buffer* lay_buffer(void* storage, size_t size);

// Makes room for `add` more bytes and the terminator, moving the text to the
// heap (doubling the need) when it outgrows its area. False when the memory
// cannot be had; the buffer then keeps its text and capacity.
bool reserve(qvsl_string_buffer& buffer, size_t add);

// Appends n bytes as they are (the caller knows them to be whole characters).
inline bool append(qvsl_string_buffer& buffer, const char* text, size_t n) {
    // capacity >= length always, and a non-empty area always holds the terminator.
    if (n >= buffer.capacity - buffer.length && !reserve(buffer, n)) return false;
    if (n != 0) std::memcpy(buffer.data + buffer.length, text, n);
    buffer.length += static_cast<uint32_t>(n);
    buffer.data[buffer.length] = '\0';
    return true;
}

inline bool append_fill(qvsl_string_buffer& buffer, char c, size_t n) {
    if (n >= buffer.capacity - buffer.length && !reserve(buffer, n)) return false;
    if (n != 0) std::memset(buffer.data + buffer.length, static_cast<unsigned char>(c), n);
    buffer.length += static_cast<uint32_t>(n);
    buffer.data[buffer.length] = '\0';
    return true;
}

}  // namespace qvsl::text

#endif
