// The path language of the data tree's queries, compiled: the scanner cuts a
// path text into steps the way the language defines them, and the compiler
// turns the steps into a small program that the evaluator walks without
// scanning the text again. Internal to the data-tree package.
//
// A program is a set of steps linked into sequences. A sequence is a path:
// its steps are evaluated one after the other, each from the matches of the
// one before, so the steps after a step are that step's "remainder". Steps
// that hold paths of their own (predicates, absence tests, ordinal groups)
// refer to the first step of each; a compound step refers to its parts, each
// a single step that shares the compound's remainder.
#ifndef QVSL_HDO_QPATH_PARSE_H
#define QVSL_HDO_QPATH_PARSE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "qvsl_types.h"

namespace qvsl::qpath {

// Deepest nesting of steps (each step of a path counts as one level, and the
// paths inside a predicate, an absence test or an ordinal group one level
// more), so that neither the compiler nor the evaluator recurses without
// bound on a path that an application handed in.
constexpr uint32_t kMaxDepth = 256;

constexpr uint32_t kNone = 0xFFFFFFFFu;

constexpr qvsl_error_code kInvalidPath = QVSL_MAKE_ERROR(QVSL_PKG_HDO, 0x366);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_HDO, QVSL_CODE_NO_MEMORY);

enum class step_kind : uint8_t {
    climb,      // a leading '/': from the query's start node
    named,      // NAME: the children, then the values, of that name
    value,      // $NAME: the values of that name
    attribute,  // @NAME: an attribute of the current node or value
    predicate,  // [L] or [L=R]: keeps the current node or value
    absence,    // !STEP: holds when STEP has no match
    compound,   // parts joined by '|' and '&'
    variable,   // %NAME: the text of a variable; ends its path
    literal,    // "text", 'text' or a number above 0; ends its path
    ordinal,    // (x): after a named or value step, the x-th entry of that name
};

struct step {
    step_kind kind;
    uint8_t and_next;      // a compound's part: '&' (1) or '|' (0) stands after it
    uint8_t is_number;     // a literal written as a number
    uint8_t unused = 0;
    uint32_t text;         // offset of the NUL-terminated name or literal text
    uint32_t next;         // the step after this one in its sequence (or the next part)
    uint32_t first;        // predicate: L; absence, ordinal: its path; compound: its first part
    uint32_t second;       // predicate: R (kNone when there is no R)
};

// A compiled path. Small paths live in the object itself; larger ones grow
// on the heap, so no step, predicate half or part is ever cut short.
class program {
public:
    program() = default;
    ~program();
    program(const program&) = delete;
    program& operator=(const program&) = delete;

    // kInvalidPath for a malformed or too deeply nested path, kNoMemory;
    // nothing is reported (the queries report).
    QVSL_MUST_USE qvsl_error_code compile(std::string_view path);

    uint32_t root() const { return root_; }
    const step& at(uint32_t index) const { return steps_[index]; }
    const char* text(uint32_t offset) const { return chars_ + offset; }
    uint32_t step_count() const { return count_; }

private:
    friend class compiler;

    step* steps_ = inline_steps_;
    uint32_t count_ = 0;
    uint32_t capacity_ = kInlineSteps;
    char* chars_ = inline_chars_;
    uint32_t used_ = 0;
    uint32_t char_capacity_ = kInlineChars;
    uint32_t root_ = kNone;

    static constexpr uint32_t kInlineSteps = 24;
    static constexpr uint32_t kInlineChars = 256;
    step inline_steps_[kInlineSteps];
    char inline_chars_[kInlineChars];
};

// Where one step lies in a path text.
struct cut {
    size_t begin;   // the step text [begin, end)
    size_t end;
    size_t rest;    // where the remainder begins
    bool compound;  // holds a '|' or '&' outside brackets and parentheses
};

// Cuts the step that starts at `at` (after any '/'). kInvalidPath when a
// bracket group joined by '|' or '&' is not followed by another one.
QVSL_MUST_USE qvsl_error_code cut_step(std::string_view path, size_t at, cut& out);

// The compiled form written out, for tests: steps of a sequence joined by
// '/', NAME $NAME @NAME %NAME 'literal' (x) [L] [L = R] !{path} and
// {part | part & part}, a leading '/' for a climb.
std::string describe(const program& compiled);

}  // namespace qvsl::qpath

#endif
