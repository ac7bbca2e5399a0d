// The data tree's structures and the work shared by its modules (nodes,
// values, XML, copying) and by the path queries built on them.
//
// Locking rules:
// - a node's lock guards its fields and tables; a record's lock guards its
//   value attributes (its reference count is atomic);
// - locks are taken from parent to child; a thread that holds a node and
//   needs its parent only tries the parent's lock, and backs off when it is
//   taken, so two threads never wait on each other;
// - a node's own count is atomic; the tree counter counts the nodes of the
//   tree whose own count is not 0. A reference taken or dropped on a node
//   that keeps another is one atomic step on its own count, without the
//   lock; only a count leaving or reaching 0 takes the node's lock and
//   changes the tree counter with it, so that moving a subtree to another
//   counter (which locks each node it re-points) never loses a count;
// - a thread that holds a node's lock (a path query over its whole
//   evaluation) keeps a reference into the tree until it has left the lock:
//   the tree is freed by whoever drops its last reference;
// - a path query reads its variables node (which may stand anywhere, an
//   ancestor of the start node included) before it locks the start node,
//   and holds the variables' records, not that node's lock;
// - a record is changed in place only while no node but the handle's own
//   holds it; otherwise an edit copies it first.
#ifndef QVSL_HDO_INTERNAL_H
#define QVSL_HDO_INTERNAL_H

#include <atomic>

#include "qvsl_block_pool.h"
#include "qvsl_hashtable.h"
#include "qvsl_hdo.h"
#include "qvsl_object_lock.h"
#include "qvsl_stringmap.h"

struct hdo_value_data;

// Shared by the nodes of a tree: how many of them hold references.
using hdo_tree_counter = std::atomic<uint32_t>;

struct hdo_node {
    uint32_t magic;
    qvsl::object_lock lock;
    std::atomic<uint32_t> own_count;  // references held on this node itself
    hdo_tree_counter* counter;        // shared by the whole tree; null while alone
    qvsl_stringmap* attributes;  // or null
    qvsl_hashtable* values;      // of hdo_value_data, or null
    qvsl_hashtable* children;    // of hdo_node, or null
    uint32_t flags;              // insert flags it was added with
    uint32_t hidden_values;
    uint32_t hidden_children;
    hdo_node* parent;  // not counted
    // The pool the node's block came from (null: the heap); its tables and
    // records are cut from it too while it is open.
    qvsl::block_pool* pool;
};

// Pointers first, then the words, so that no field pads: every value read
// from a document carries one of these.
struct hdo_value_data {
    qvsl::object_lock lock;  // guards the value attributes
    qvsl_stringmap* attributes;
    const char* name;  // at the end of this block, or the key of the table entry whose block holds it
    void* content;
    qvsl_hdo_value_destructor destructor;
    qvsl::block_pool* pool;  // the record's block came from it (null: the heap)
    uint32_t references;     // atomic
    union {
        int32_t integer;
        uint32_t size;  // of the content: text length + 1, or bytes
    };
    uint32_t flags;
    uint16_t type;           // a QVSL_HDO_VALUE_* kind
    uint8_t content_inline;  // the text given at creation, inside this block
    // The name text follows (unless the record sits in its entry's block),
    // then (for a text given at creation) the text.
};

struct hdo_value {
    uint32_t magic;
    hdo_node* node;
    hdo_value_data* data;
};

namespace qvsl::hdo {

constexpr uint32_t kNodeMagic = 0xA12BCDEFu;
constexpr uint32_t kValueMagic = 0xABCDE12Fu;

constexpr qvsl_error_code kInvalidArg = QVSL_HDO_ERROR_INVALID_ARG;
constexpr qvsl_error_code kNoMemory = QVSL_HDO_ERROR_NO_MEMORY;
constexpr qvsl_error_code kNotFound = QVSL_HDO_WARNING_NOT_FOUND;
constexpr qvsl_error_code kNotFoundError = QVSL_HDO_ERROR_NOT_FOUND;
constexpr qvsl_error_code kReadOnly = QVSL_HDO_ERROR_READ_ONLY;
constexpr qvsl_error_code kNotInitialized = QVSL_HDO_ERROR_NOT_INITIALIZED;
constexpr qvsl_error_code kIncorrectUsage = QVSL_HDO_ERROR_INCORRECT_USAGE;
constexpr qvsl_error_code kWrongHandle = QVSL_HDO_ERROR_WRONG_HANDLE;
constexpr qvsl_error_code kDataCorruption = QVSL_HDO_ERROR_DATA_CORRUPTION;
constexpr qvsl_error_code kWrongType = QVSL_HDO_ERROR_WRONG_TYPE;
constexpr qvsl_error_code kLateUpdate = QVSL_HDO_ERROR_LATE_UPDATE;
// What the hash table answers for an empty or missing name.
constexpr qvsl_error_code kTableInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_DATATYPES, QVSL_CODE_INVALID_ARG);

// The kind tag of a table entry is its size: every entry is a referenced
// pointer whose size says what it points at.
constexpr uint32_t kKindValue = 1;
constexpr uint32_t kKindNode = 2;

// Table shapes. Most nodes hold a handful of names, and a node's tables are
// made and freed with it: with 16 buckets rather than 64 a tree is read from
// XML a quarter to two fifths faster, and nothing changes in order (entries keep their insertion order
// whatever the bucket count; no node table is ever copied by bucket).
constexpr uint32_t kTableBuckets = 16;
constexpr uint32_t kAttributeBuckets = 16;
// A map made with all its names known (read from XML, copied) gets a bucket
// for each, so that making it costs one step per name; nothing a caller sees
// depends on the bucket count (maps are walked in their own order).
constexpr uint32_t kMostAttributeBuckets = 1u << 20;
constexpr uint32_t attribute_buckets(uint32_t names) {
    uint32_t buckets = kAttributeBuckets;
    while (buckets < names && buckets < kMostAttributeBuckets) buckets *= 2;
    return buckets;
}

bool package_ready();

inline bool valid_name(const char* name) { return name != nullptr && name[0] != '\0'; }

// Holds a node's lock for a scope.
using node_guard = ::qvsl::object_lock_guard;

// ---- Nodes (qvsl_hdo_node) -------------------------------------------------

// A new node with one reference, or null when memory runs out; cut from the
// pool while it is open.
hdo_node* new_node(block_pool* pool = nullptr);
// Appends the new node `child` (its creation reference given up: the tree
// keeps it) under `name` (name[0..length)) of `parent`, in a tree that only
// the calling thread reaches (one being read from XML): no checks, no locks.
// On failure the child is left as it was.
QVSL_MUST_USE qvsl_error_code attach_built(hdo_node* parent, const char* name, uint32_t length, hdo_node* child);
// Own count +1 (and the tree counter when it was 0); the node is locked by
// the caller or not.
void addref(hdo_node* node);
// Drops one reference; frees the tree when it was the last.
QVSL_MUST_USE qvsl_error_code release(hdo_node* node);

// The entry at `position` of the node's children that are not hidden (the
// node locked by the caller): the warning 0x10110003 past the end.
QVSL_MUST_USE
qvsl_error_code visible_child(hdo_node* node, uint32_t position, const char** out_name, hdo_node** out_child);
// The n-th entry of a table, in insertion order, with its kind checked.
QVSL_MUST_USE
qvsl_error_code table_entry(qvsl_hashtable* table, uint32_t index, uint32_t kind, const char** out_name,
                            void** out_pointer);

// ---- Values (qvsl_hdo_value) -----------------------------------------------

void value_data_addref(hdo_value_data* data);
void value_data_release(hdo_value_data* data);
// The table's entry free function.
void value_table_free(void* pointer, uint32_t size);
// Adds an existing record to the node (one reference taken), its own flags as
// insert flags, as qvsl_hdo_value_add.
QVSL_MUST_USE qvsl_error_code add_record(hdo_node* node, const char* name, hdo_value_data* data);
// Appends a text value named name[0..name_length) to a node that only the
// calling thread reaches (as while reading XML), raw[0..length)
// entity-decoded straight into the record; on success the record takes over
// `attributes` (may be null).
QVSL_MUST_USE
qvsl_error_code add_text_value(hdo_node* node, const char* name, uint32_t name_length, const char* raw,
                               uint32_t length, qvsl_stringmap* attributes);
// The entry at `position` of the node's values that are not hidden (the node
// locked by the caller): the warning 0x10110003 past the end.
QVSL_MUST_USE
qvsl_error_code visible_value(hdo_node* node, uint32_t position, const char** out_name, hdo_value_data** out_data);
// A copy of a string map in its own order (the hash table's copy lists
// entries in bucket order); null in *out when there is none to copy.
QVSL_MUST_USE qvsl_error_code copy_attributes(qvsl_stringmap* source, qvsl_stringmap** out);

// ---- Copying (qvsl_hdo_copy) -------------------------------------------------

QVSL_MUST_USE qvsl_error_code copy_contents(hdo_node* source, hdo_node* target, bool deep);
QVSL_MUST_USE qvsl_error_code clone(hdo_node* node, hdo_node** out_copy, bool deep);

}  // namespace qvsl::hdo

#endif
