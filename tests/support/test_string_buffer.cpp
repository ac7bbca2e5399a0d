/*
 * Exercises a growable string buffer through its C functions: it is created on the heap or inside
 * storage the caller supplies, filled by appends, and then either detached from its text or
 * deleted. The tests read the struct's fields directly, since header_owned and data_owned tell
 * separately whether the header and the text area came from the heap. Capacity counts the
 * terminator, so a text fits while length + 1 is at most capacity. Memory shortage is simulated
 * with qvsl_memory_fail_after, whose setting lasts beyond the call and has to be put back to -1
 * before later allocations can succeed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qvsl_memory.h"
#include "qvsl_string.h"

namespace {

// The codes are spelled out as numbers, so a change in the values the functions return fails these
// tests.
constexpr qvsl_error_code kInvalidArg = 0x90050001u;
constexpr qvsl_error_code kNoMemory = 0x90050002u;
// In caller storage the header comes first and the text follows it, so aligned storage has its
// text at storage + kHeader.
constexpr size_t kHeader = sizeof(qvsl_string_buffer);

// Any allocation in the guarded scope fails, so the scope proves it needs none.
struct NoHeap {
    NoHeap() { qvsl_memory_fail_after(0); }
    // A failed ASSERT returns from the test at once; resetting in the destructor keeps the failure
    // setting from leaking into the tests that run next.
    ~NoHeap() { qvsl_memory_fail_after(-1); }
};

// Takes length bytes instead of stopping at the terminator, so a length that disagrees with the
// text shows up in the comparison.
std::string text_of(const qvsl_string_buffer* b) { return std::string(b->data, b->length); }

}  // namespace

TEST(StringBuffer, HeapBufferOwnsHeaderAndArea) {
    qvsl_string_buffer* b = nullptr;
    ASSERT_EQ(qvsl_string_buffer_create(&b, nullptr, 16), 0u);
    EXPECT_EQ(b->length, 0u);
    EXPECT_EQ(b->capacity, 16u);
    ASSERT_NE(b->data, nullptr);
    EXPECT_EQ(b->data[0], '\0');
    EXPECT_EQ(b->header_owned, 1);
    EXPECT_EQ(b->data_owned, 1);
    char* data = nullptr;
    ASSERT_EQ(qvsl_string_buffer_append(b, "hello", &data), 0u);
    EXPECT_EQ(data, b->data);
    EXPECT_STREQ(data, "hello");
    EXPECT_EQ(qvsl_string_buffer_delete(b), 0u);

    // No area at all: the first append (even of nothing) makes one.
    ASSERT_EQ(qvsl_string_buffer_create(&b, nullptr, 0), 0u);
    EXPECT_EQ(b->data, nullptr);
    EXPECT_EQ(b->capacity, 0u);
    ASSERT_EQ(qvsl_string_buffer_append(b, nullptr, &data), 0u);
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data, "");
    // Need is 0 old bytes + 0 new bytes + 1 terminator, and growth takes twice that: 2.
    EXPECT_EQ(b->capacity, 2u);
    EXPECT_EQ(qvsl_string_buffer_delete(b), 0u);
    EXPECT_EQ(qvsl_string_buffer_delete(nullptr), 0u);
}

TEST(StringBuffer, StorageTooSmallFallsBackToTheHeap) {
    // Exactly one header's worth of bytes, which leaves no room for text.
    alignas(qvsl_string_buffer) char storage[kHeader] = {};
    qvsl_string_buffer* b = nullptr;
    ASSERT_EQ(qvsl_string_buffer_create(&b, storage, sizeof storage), 0u);
    EXPECT_NE(static_cast<void*>(b), static_cast<void*>(storage));
    EXPECT_EQ(b->capacity, sizeof storage);  // a text area of the given size
    EXPECT_EQ(b->header_owned, 1);
    EXPECT_EQ(b->data_owned, 1);
    qvsl_string_buffer_delete(b);
}

TEST(StringBuffer, StorageHoldsTextUntilItOutgrowsIt) {
    alignas(qvsl_string_buffer) char storage[kHeader + 8];
    // Filled with a non-zero byte so that the zero check below can only pass if create cleared the
    // area itself.
    std::memset(storage, 'x', sizeof storage);
    qvsl_string_buffer* b = nullptr;
    {
        NoHeap guard;
        ASSERT_EQ(qvsl_string_buffer_create(&b, storage, sizeof storage), 0u);
        EXPECT_EQ(static_cast<void*>(b), static_cast<void*>(storage));
        // With caller storage the size covers header and text together: kHeader + 8 bytes leave 8
        // for text. Without storage the size is the text area alone.
        EXPECT_EQ(b->capacity, 8u);
        EXPECT_EQ(b->data, storage + kHeader);
        EXPECT_EQ(b->header_owned, 0);
        EXPECT_EQ(b->data_owned, 0);
        for (size_t i = 0; i < 8; ++i) EXPECT_EQ(b->data[i], '\0');  // zeroed
        ASSERT_EQ(qvsl_string_buffer_append(b, "abcd", nullptr), 0u);
        ASSERT_EQ(qvsl_string_buffer_append(b, "efg", nullptr), 0u);  // 7 bytes and the terminator: full
        EXPECT_EQ(text_of(b), "abcdefg");
        EXPECT_EQ(b->data, storage + kHeader);
        // Growing is refused here: the text and capacity stay.
        EXPECT_EQ(qvsl_string_buffer_append(b, "h", nullptr), kNoMemory);
        EXPECT_EQ(text_of(b), "abcdefg");
        EXPECT_EQ(b->capacity, 8u);
    }
    char* data = nullptr;
    ASSERT_EQ(qvsl_string_buffer_append(b, "hi", &data), 0u);
    // That is 20. Doubling applies to the bytes needed, not to the old capacity of 8.
    EXPECT_EQ(b->capacity, 2u * (7 + 2 + 1));  // twice the need
    EXPECT_EQ(b->data_owned, 1);
    // The header stays in caller storage while the text moves to the heap, so delete meets a
    // buffer with mixed ownership here.
    EXPECT_EQ(b->header_owned, 0);
    EXPECT_NE(data, storage + kHeader);
    EXPECT_STREQ(data, "abcdefghi");
    EXPECT_STREQ(storage + kHeader, "abcdefg");  // the caller's area is left as it was
    qvsl_string_buffer_delete(b);
}

TEST(StringBuffer, UnalignedStorageIsAlignedInside) {
    alignas(qvsl_string_buffer) char storage[kHeader + 64];
    qvsl_string_buffer* b = nullptr;
    // Starting one byte late forces padding before the header. With an alignment of 8, for
    // example, the header can start no earlier than storage + 8.
    ASSERT_EQ(qvsl_string_buffer_create(&b, storage + 1, sizeof storage - 1), 0u);
    const auto at = reinterpret_cast<uintptr_t>(b);
    EXPECT_EQ(at % alignof(qvsl_string_buffer), 0u);
    EXPECT_GE(at, reinterpret_cast<uintptr_t>(storage + 1));
    // The padding has to come off the capacity, or the text area would run past the end of
    // storage.
    EXPECT_LE(reinterpret_cast<uintptr_t>(b->data) + b->capacity, reinterpret_cast<uintptr_t>(storage + sizeof storage));
    EXPECT_EQ(b->header_owned, 0);
    ASSERT_EQ(qvsl_string_buffer_append(b, "ok", nullptr), 0u);
    qvsl_string_buffer_delete(b);
}

TEST(StringBuffer, GrowsByDoublingAndKeepsTextWhenGrowingFails) {
    qvsl_string_buffer* b = nullptr;
    // The first growth comes at "1,": 4 characters and the terminator need 5 bytes, so capacity
    // goes from 4 to 10. The next comes at "4,", where 11 bytes are needed and capacity becomes
    // 22.
    ASSERT_EQ(qvsl_string_buffer_create(&b, nullptr, 4), 0u);
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        const uint32_t before = b->capacity;
        const std::string piece = std::to_string(i) + ",";
        ASSERT_EQ(qvsl_string_buffer_append(b, piece.c_str(), nullptr), 0u);
        expected += piece;
        if (b->capacity != before) {
            EXPECT_EQ(b->capacity, 2 * (expected.size() + 1));
        }
        ASSERT_EQ(text_of(b), expected);
        ASSERT_EQ(b->data[b->length], '\0');
    }
    const uint32_t capacity = b->capacity;
    // As long as the whole capacity, so with its terminator it cannot fit, whatever the buffer
    // already holds.
    const std::string big(capacity, 'z');
    {
        NoHeap guard;
        EXPECT_EQ(qvsl_string_buffer_append(b, big.c_str(), nullptr), kNoMemory);
    }
    EXPECT_EQ(b->capacity, capacity);
    EXPECT_EQ(text_of(b), expected);
    qvsl_string_buffer_delete(b);
}

TEST(StringBuffer, NappendCountsCharacters) {
    qvsl_string_buffer* b = nullptr;
    ASSERT_EQ(qvsl_string_buffer_create(&b, nullptr, 0), 0u);
    // The count is in characters, not bytes: h takes one byte and the next character two, so 3
    // bytes are appended.
    ASSERT_EQ(qvsl_string_buffer_nappend(b, "h\xC3\xA9llo", 2, nullptr), 0u);
    EXPECT_EQ(text_of(b), "h\xC3\xA9");
    // The literal is split because c and d are hex digits and would otherwise be read as part of
    // the \xFF escape.
    ASSERT_EQ(qvsl_string_buffer_nappend(b, "ab\xFF" "cd", 10, nullptr), 0u);  // stops at the invalid byte
    EXPECT_EQ(text_of(b), "h\xC3\xA9" "ab");
    // A null text and a count of zero both succeed and leave the text unchanged.
    ASSERT_EQ(qvsl_string_buffer_nappend(b, nullptr, 3, nullptr), 0u);
    ASSERT_EQ(qvsl_string_buffer_nappend(b, "xyz", 0, nullptr), 0u);
    EXPECT_EQ(text_of(b), "h\xC3\xA9" "ab");
    qvsl_string_buffer_delete(b);
}

TEST(StringBuffer, DetachHandsTheTextOver) {
    // A heap area is handed over as it is.
    qvsl_string_buffer* b = nullptr;
    ASSERT_EQ(qvsl_string_buffer_create(&b, nullptr, 8), 0u);
    ASSERT_EQ(qvsl_string_buffer_append(b, "heap", nullptr), 0u);
    // Saved first because detach clears b->data; the equal pointer afterwards shows that nothing
    // was copied.
    char* area = b->data;
    char* text = nullptr;
    ASSERT_EQ(qvsl_string_buffer_detach(b, &text), 0u);
    EXPECT_EQ(text, area);
    EXPECT_STREQ(text, "heap");
    EXPECT_EQ(b->length, 0u);
    EXPECT_EQ(b->capacity, 0u);
    EXPECT_EQ(b->data, nullptr);
    EXPECT_EQ(b->data_owned, 0);
    // Emptied, the buffer can be used again.
    ASSERT_EQ(qvsl_string_buffer_append(b, "again", nullptr), 0u);
    EXPECT_STREQ(b->data, "again");
    // The detached text now belongs to the caller and is freed separately from the buffer, which
    // has since made a new area.
    qvsl_string_free(text);
    qvsl_string_buffer_delete(b);

    // Text in caller storage is copied.
    alignas(qvsl_string_buffer) char storage[kHeader + 32];
    ASSERT_EQ(qvsl_string_buffer_create(&b, storage, sizeof storage), 0u);
    ASSERT_EQ(qvsl_string_buffer_append(b, "stack", nullptr), 0u);
    {
        NoHeap guard;
        // A non-null marker, so the null seen after the failure must have been written by detach.
        text = reinterpret_cast<char*>(1);
        EXPECT_EQ(qvsl_string_buffer_detach(b, &text), kNoMemory);
        EXPECT_EQ(text, nullptr);
        EXPECT_EQ(text_of(b), "stack");  // kept for another try
    }
    ASSERT_EQ(qvsl_string_buffer_detach(b, &text), 0u);
    EXPECT_NE(text, storage + kHeader);
    EXPECT_STREQ(text, "stack");
    qvsl_string_free(text);
    // No area: nothing to hand over.
    ASSERT_EQ(qvsl_string_buffer_detach(b, &text), 0u);
    EXPECT_EQ(text, nullptr);
    qvsl_string_buffer_delete(b);
}

TEST(StringBuffer, RefusesNullArgumentsAndFailedAllocations) {
    qvsl_string_buffer* b = nullptr;
    char* text = nullptr;
    EXPECT_EQ(qvsl_string_buffer_create(nullptr, nullptr, 8), kInvalidArg);
    EXPECT_EQ(qvsl_string_buffer_append(nullptr, "a", nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_string_buffer_nappend(nullptr, "a", 1, nullptr), kInvalidArg);
    EXPECT_EQ(qvsl_string_buffer_detach(nullptr, &text), kInvalidArg);

    qvsl_memory_fail_after(0);  // the header
    EXPECT_EQ(qvsl_string_buffer_create(&b, nullptr, 8), kNoMemory);
    qvsl_memory_fail_after(1);  // the text area: the header is given back
    EXPECT_EQ(qvsl_string_buffer_create(&b, nullptr, 8), kNoMemory);
    // The checks above are EXPECTs, which carry on after a failure, so this reset is reached
    // either way.
    qvsl_memory_fail_after(-1);
    EXPECT_EQ(b, nullptr);

    ASSERT_EQ(qvsl_string_buffer_create(&b, nullptr, 8), 0u);
    EXPECT_EQ(qvsl_string_buffer_detach(b, nullptr), kInvalidArg);
    qvsl_string_buffer_delete(b);
}
