// Path queries: a path is compiled (qvsl_hdo_qpath_parse) and its program
// evaluated from the query's node. Every step sees a wanted match number and
// the count of matches so far: a step adds its matches until the count
// reaches the wanted number, so reading match n stops as soon as it is found
// and counting runs through everything.
#include "qvsl_hdo_qpath.h"

#include "qvsl_hdo_internal.h"
#include "qvsl_hdo_qpath_eval.h"
#include "qvsl_hdo_qpath_parse.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_string.h"

namespace {

constexpr char kModule[] = "qvsl_hdo_qpath";

using qvsl::qpath::kInvalidPath;
using qvsl::qpath::kNoMemory;
using qvsl::qpath::kNone;
using qvsl::qpath::program;
using qvsl::qpath::step;
using qvsl::qpath::step_kind;

constexpr uint32_t kCounting = 0xFFFFFFFFu;
constexpr qvsl_error_code kNotFound = QVSL_HDO_WARNING_NOT_FOUND;
constexpr qvsl_error_code kBadOrdinal = QVSL_HDO_ERROR_NOT_FOUND;
constexpr qvsl_error_code kInvalidArg = QVSL_HDO_ERROR_INVALID_ARG;
constexpr qvsl_error_code kWrongHandle = QVSL_HDO_ERROR_WRONG_HANDLE;
constexpr qvsl_error_code kDataCorruption = QVSL_HDO_ERROR_DATA_CORRUPTION;

using qvsl::hdo::kKindNode;
using qvsl::hdo::kKindValue;
using qvsl::hdo::node_guard;

bool is_not_found(qvsl_error_code code) { return QVSL_CODE_PART(code) == QVSL_CODE_NOT_FOUND; }

bool same_text(const char* a, const char* b) { return qvsl_string_equal(a, b, 1); }

bool is(const char* text, char c) { return text != nullptr && text[0] == c && text[1] == 0; }

// Exactly one of the two is set.
struct position {
    hdo_node* node;
    hdo_value_data* value;
};

enum class match_kind : uint8_t { none, node, value, text };

// What a side evaluated in a fresh context leaves for its caller.
struct side_result {
    qvsl_error_code code;
    uint32_t count;
    const char* text;
    bool found;
    bool text_owned;
    bool filled;
};

// Steps one query may take per entry of the start node's subtree and per
// step of its path: enough for a predicate that compares a few hundred
// matches with each other under every node, and a bound on the nested forms
// that would otherwise take exponential time.
constexpr uint64_t kStepsPerEntry = 64;
// Below this many steps per step of the path no query measures its tree.
constexpr uint64_t kFreeSteps = 1024;

// The state of one query shared by all its contexts: the variables read
// before the start node was locked, the results of sides that do not depend
// on the candidate, and the step budget.
class query {
public:
    query(const program& p, hdo_node* start, hdo_node* variables) : p_(p), start_(start), variables_(variables) {
        limit_ = kFreeSteps * (uint64_t{p.step_count()} + 1);
    }
    ~query() {
        if (variables_read_ != nullptr) {
            for (uint32_t i = 0; i < p_.step_count(); ++i) {
                if (variables_read_[i] != nullptr) qvsl::hdo::value_data_release(variables_read_[i]);
            }
        }
        qvsl_memory_free(variables_read_);
        if (memos_ != nullptr) {
            for (uint32_t i = 0; i < p_.step_count(); ++i) qvsl_memory_free(memos_[i].results);
        }
        qvsl_memory_free(memos_);
    }
    query(const query&) = delete;
    query& operator=(const query&) = delete;

    // Reads every variable of the path, before the start node is locked: the
    // variables node may be an ancestor of the start node (or anywhere), and
    // no thread holding a node waits for another node's lock but a child's.
    qvsl_error_code read_variables() {
        if (variables_ == nullptr) return QVSL_SUCCESS;
        const uint32_t steps = p_.step_count();
        bool any = false;
        for (uint32_t i = 0; i < steps && !any; ++i) any = p_.at(i).kind == step_kind::variable;
        if (!any) return QVSL_SUCCESS;
        variables_read_ = static_cast<hdo_value_data**>(qvsl_memory_alloc(sizeof(hdo_value_data*) * steps));
        if (variables_read_ == nullptr) return kNoMemory;
        for (uint32_t i = 0; i < steps; ++i) variables_read_[i] = nullptr;
        node_guard guard(variables_->lock);
        if (variables_->values == nullptr) return QVSL_SUCCESS;
        for (uint32_t i = 0; i < steps; ++i) {
            if (p_.at(i).kind != step_kind::variable) continue;
            void* pointer = nullptr;
            uint32_t kind = 0;
            if (qvsl_hashtable_lookup_nth(variables_->values, p_.text(p_.at(i).text), 0, &pointer, &kind) !=
                QVSL_SUCCESS) {
                continue;
            }
            if (kind != kKindValue) return kDataCorruption;
            // Held, the record cannot be changed in place while the query reads it.
            auto* value = static_cast<hdo_value_data*>(pointer);
            qvsl::hdo::value_data_addref(value);
            variables_read_[i] = value;
        }
        return QVSL_SUCCESS;
    }

    // The first value of the variable step's name, or null.
    hdo_value_data* variable(uint32_t index) const {
        return variables_read_ != nullptr ? variables_read_[index] : nullptr;
    }

    // One more step; false once the budget is spent.
    bool step() {
        if (++steps_ <= limit_) return true;
        if (measured_) {
            exhausted_ = true;
            return false;
        }
        measured_ = true;
        limit_ = kStepsPerEntry * (entries(start_) + 1) * (uint64_t{p_.step_count()} + 1);
        if (steps_ <= limit_) return true;
        exhausted_ = true;
        return false;
    }
    bool exhausted() const { return exhausted_; }

    // The stored result of the side at `first` for match number `wanted`, or
    // null; a slot to store it in with `slot`.
    side_result* memo(uint32_t first, uint32_t wanted) {
        if (memos_ == nullptr || memos_[first].size < wanted) return nullptr;
        side_result& r = memos_[first].results[wanted - 1];
        return r.filled ? &r : nullptr;
    }
    bool store(uint32_t first, uint32_t wanted, const side_result& result) {
        if (memos_ == nullptr) {
            const uint32_t steps = p_.step_count();
            memos_ = static_cast<memo_list*>(qvsl_memory_alloc(sizeof(memo_list) * steps));
            if (memos_ == nullptr) return false;
            for (uint32_t i = 0; i < steps; ++i) memos_[i] = memo_list{};
        }
        memo_list& list = memos_[first];
        if (list.size < wanted) {
            uint32_t size = list.size < 4 ? 4 : list.size;
            while (size < wanted) size = size > UINT32_MAX / 2 ? wanted : size * 2;
            auto* grown = static_cast<side_result*>(qvsl_memory_realloc(list.results, sizeof(side_result) * size));
            if (grown == nullptr) return false;
            for (uint32_t i = list.size; i < size; ++i) grown[i] = side_result{};
            list.results = grown;
            list.size = size;
        }
        list.results[wanted - 1] = result;
        list.results[wanted - 1].filled = true;
        return true;
    }

private:
    struct memo_list {
        side_result* results;  // by wanted - 1
        uint32_t size;
    };

    // Nodes, values and attributes of the subtree, each node read under its
    // lock (taken from parent to child).
    static uint64_t entries(hdo_node* node) {
        node_guard guard(node->lock);
        uint32_t count = 0;
        uint64_t total = 1;
        if (node->values != nullptr && qvsl_hashtable_count(node->values, &count) == QVSL_SUCCESS) total += count;
        if (node->attributes != nullptr && qvsl_stringmap_count(node->attributes, &count) == QVSL_SUCCESS) {
            total += count;
        }
        for (uint32_t i = 0; node->children != nullptr; ++i) {
            void* pointer = nullptr;
            uint32_t kind = 0;
            if (qvsl_hashtable_get_by_index(node->children, i, nullptr, &pointer, &kind) != QVSL_SUCCESS) break;
            if (kind == kKindNode) total += entries(static_cast<hdo_node*>(pointer));
        }
        return total;
    }

    const program& p_;
    hdo_node* start_;
    hdo_node* variables_;
    hdo_value_data** variables_read_ = nullptr;  // by step index
    memo_list* memos_ = nullptr;                 // by the index of a side's first step
    uint64_t steps_ = 0;
    uint64_t limit_;
    bool measured_ = false;
    bool exhausted_ = false;
};

struct context {
    const program& p;
    query& q;
    hdo_node* start;
    hdo_node* variables;
    uint32_t wanted;
    uint32_t count = 0;
    bool found = false;       // a match was recorded, or a search ended at the end of the path
    bool text_owned = false;  // the text is a literal of the path, not the tree's
    bool hold = false;        // keep a reference on the wanted match, to hand it out
    match_kind kind = match_kind::none;
    const char* text = nullptr;
    hdo_node* node = nullptr;
    hdo_value_data* value = nullptr;

    context(const program& p_, query& q_, hdo_node* start_, hdo_node* variables_, uint32_t wanted_)
        : p(p_), q(q_), start(start_), variables(variables_), wanted(wanted_) {}

    // A context of its own for a predicate half, an absence test or an
    // ordinal group.
    context fresh(uint32_t w) const { return context(p, q, start, variables, w); }

    void record(match_kind k, hdo_node* n, hdo_value_data* v, const char* t) {
        ++count;
        found = true;
        kind = k;
        text = t;
        text_owned = false;
        if (hold) {
            // Called with the lock of the node that holds the match, so the
            // match cannot go away before its reference is taken.
            drop_held();
            if (count == wanted) {
                if (n != nullptr) qvsl::hdo::addref(n);
                if (v != nullptr) qvsl::hdo::value_data_addref(v);
            } else {
                n = nullptr;
                v = nullptr;
            }
        }
        node = n;
        value = v;
    }
    void record_node(hdo_node* n) { record(match_kind::node, n, nullptr, nullptr); }
    // A value is recorded with the node whose table holds it: a handle on
    // it edits it under that node's lock, as that node's readers read it.
    void record_value(hdo_node* holder, hdo_value_data* v) {
        record(match_kind::value, holder, v,
               v->type == QVSL_HDO_VALUE_TEXT ? static_cast<const char*>(v->content) : nullptr);
    }
    void record_text(const char* t) { record(match_kind::text, nullptr, nullptr, t); }
    // An entry of `holder`'s tables.
    void record(const position& at, hdo_node* holder) {
        if (at.node != nullptr) {
            record_node(at.node);
        } else {
            record_value(holder, at.value);
        }
    }

    void drop_held() {
        if (!hold) return;
        if (node != nullptr) (void)qvsl::hdo::release(node);  // never the tree's last reference: the caller holds one
        if (value != nullptr) qvsl::hdo::value_data_release(value);
        node = nullptr;
        value = nullptr;
    }
};

qvsl_error_code eval(context& ctx, uint32_t first, position at);
qvsl_error_code dispatch(context& ctx, uint32_t index, uint32_t rest, position at);

// Evaluates the path at `first` from `at` in a fresh context for match
// number `wanted`. A path that begins with '/' starts from the query's start
// node whatever the candidate, so from a node it is evaluated once per query
// and match number: nested predicates of that form would otherwise repeat it
// for every candidate of every level.
qvsl_error_code eval_side(const context& ctx, uint32_t first, position at, uint32_t wanted, context& out) {
    const bool constant = first != kNone && at.node != nullptr && ctx.p.at(first).kind == step_kind::climb;
    if (constant) {
        if (const side_result* known = ctx.q.memo(first, wanted)) {
            // A stored side still counts: comparing two of them for every
            // candidate is work the budget must see.
            if (!ctx.q.step()) return kInvalidPath;
            out.count = known->count;
            out.text = known->text;
            out.found = known->found;
            out.text_owned = known->text_owned;
            return known->code;
        }
    }
    const qvsl_error_code code = eval(out, first, at);
    if (constant && !ctx.q.exhausted()) {
        const side_result result{code, out.count, out.text, out.found, out.text_owned, false};
        if (!ctx.q.store(first, wanted, result)) return kNoMemory;
    }
    return code;
}

// The entries of one name in a node, in the order a named step takes them:
// its children of that name, then its values of that name (a value step
// takes values only). The node is locked by the caller.
class entries {
public:
    entries(hdo_node* node, const char* name, bool children)
        : node_(node), name_(name), children_(children && node->children != nullptr) {}

    qvsl_error_code at(uint32_t index, position& out) {
        uint32_t value_index = index;
        if (children_) {
            if (child_count_ == kNone || index < child_count_) {
                void* pointer = nullptr;
                uint32_t kind = 0;
                const qvsl_error_code code = qvsl_hashtable_lookup_nth(node_->children, name_, index, &pointer, &kind);
                if (code == QVSL_SUCCESS) {
                    if (kind != kKindNode) return QVSL_REPORT(kDataCorruption);
                    out = {static_cast<hdo_node*>(pointer), nullptr};
                    return QVSL_SUCCESS;
                }
                if (!is_not_found(code)) return code;
                if (const qvsl_error_code counted = child_count(child_count_)) return counted;
            }
            value_index = index - child_count_;
        }
        if (node_->values == nullptr) return kNotFound;
        void* pointer = nullptr;
        uint32_t kind = 0;
        if (const qvsl_error_code code = qvsl_hashtable_lookup_nth(node_->values, name_, value_index, &pointer, &kind)) {
            return code;
        }
        if (kind != kKindValue) return QVSL_REPORT(kDataCorruption);
        out = {nullptr, static_cast<hdo_value_data*>(pointer)};
        return QVSL_SUCCESS;
    }

    // Children (for a named step) and values, hidden ones included.
    qvsl_error_code count(uint32_t& total) {
        uint32_t children = 0;
        uint32_t values = 0;
        if (children_) {
            if (const qvsl_error_code code = child_count(children)) return code;
        }
        if (node_->values != nullptr) {
            if (const qvsl_error_code code = qvsl_hashtable_key_count(node_->values, name_, &values)) return code;
        }
        total = children + values;
        return QVSL_SUCCESS;
    }

private:
    qvsl_error_code child_count(uint32_t& out) {
        if (!children_) {
            out = 0;
            return QVSL_SUCCESS;
        }
        return qvsl_hashtable_key_count(node_->children, name_, &out);
    }

    hdo_node* node_;
    const char* name_;
    bool children_;
    uint32_t child_count_ = kNone;
};

// NAME and $NAME.
qvsl_error_code named_step(context& ctx, const step& s, uint32_t rest, hdo_node* node, bool children) {
    node_guard guard(node->lock);
    entries list(node, ctx.p.text(s.text), children);
    if (rest == kNone) {
        // The last step: its matches are the entries themselves, so the
        // wanted one is reached directly.
        ctx.found = true;
        uint32_t total = 0;
        if (ctx.wanted == kCounting) {
            if (const qvsl_error_code code = list.count(total)) return code;
            ctx.count += total;
            // A name without entries does not succeed, when counting as when
            // reading, so that an alternative that found nothing yields to
            // the next one.
            return total != 0 ? QVSL_SUCCESS : kNotFound;
        }
        if (ctx.count >= ctx.wanted) return QVSL_SUCCESS;
        position entry{};
        const qvsl_error_code code = list.at(ctx.wanted - ctx.count - 1, entry);
        if (code == QVSL_SUCCESS) {
            ctx.count = ctx.wanted - 1;
            ctx.record(entry, node);
            return QVSL_SUCCESS;
        }
        if (!is_not_found(code)) return code;
        if (const qvsl_error_code counted = list.count(total)) return counted;
        ctx.count += total;
        return code;
    }
    const step& next = ctx.p.at(rest);
    if (next.kind == step_kind::ordinal) {
        if (ctx.wanted > 1) return kNotFound;
        context group = ctx.fresh(1);
        const qvsl_error_code evaluated = eval_side(ctx, next.first, {node, nullptr}, 1, group);
        if (QVSL_IS_ERROR(evaluated)) return evaluated;
        const uint32_t ordinal = group.text != nullptr ? qvsl_string_to_uint(group.text) : 0;
        if (ordinal == 0) return kBadOrdinal;
        position entry{};
        if (const qvsl_error_code code = list.at(ordinal - 1, entry)) return code;
        if (next.next != kNone) {
            ctx.found = false;
            if (const qvsl_error_code code = eval(ctx, next.next, entry)) return code;
            if (ctx.found) return QVSL_SUCCESS;
        }
        ctx.record(entry, node);
        return QVSL_SUCCESS;
    }
    // Each entry in turn is the start of the rest of the path; one for which
    // the rest holds without a match of its own is itself the match.
    qvsl_error_code last = kNotFound;
    for (uint32_t i = 0; ctx.count < ctx.wanted; ++i) {
        position entry{};
        if (const qvsl_error_code code = list.at(i, entry)) return code;
        ctx.found = false;
        last = eval(ctx, rest, entry);
        if (QVSL_IS_ERROR(last)) return last;
        if (last == QVSL_SUCCESS && !ctx.found) ctx.record(entry, node);
    }
    return last;
}

qvsl_error_code attribute_step(context& ctx, const step& s, uint32_t rest, position at) {
    if (rest != kNone) {
        // What follows an attribute is a condition on the same node or value.
        if (ctx.p.at(rest).kind == step_kind::ordinal) return kInvalidPath;
        if (const qvsl_error_code code = eval(ctx, rest, at)) return code;
    }
    const char* text = nullptr;
    qvsl_error_code code = QVSL_SUCCESS;
    if (at.value != nullptr) {
        node_guard guard(at.value->lock);
        if (at.value->attributes == nullptr) return kNotFound;
        code = qvsl_stringmap_get(at.value->attributes, ctx.p.text(s.text), &text);
    } else {
        node_guard guard(at.node->lock);
        if (at.node->attributes == nullptr) return kNotFound;
        code = qvsl_stringmap_get(at.node->attributes, ctx.p.text(s.text), &text);
    }
    if (code != QVSL_SUCCESS) return code;
    ctx.record_text(text);
    return QVSL_SUCCESS;
}

// The variable as the query read it before it began.
qvsl_error_code variable_step(context& ctx, uint32_t index) {
    const hdo_value_data* value = ctx.q.variable(index);
    if (value == nullptr || value->type != QVSL_HDO_VALUE_TEXT) return kInvalidPath;
    ctx.record_text(static_cast<const char*>(value->content));
    return QVSL_SUCCESS;
}

qvsl_error_code literal_step(context& ctx, const step& s, uint32_t rest) {
    if (rest != kNone) return kInvalidPath;
    if (ctx.wanted > 1) return kNotFound;
    // The text belongs to the path: it is compared, never recorded as a
    // match, so no query hands it out.
    ctx.text = ctx.p.text(s.text);
    ctx.text_owned = true;
    return QVSL_SUCCESS;
}

bool single_match(const program& p, uint32_t first) {
    const step& s = p.at(first);
    return s.next == kNone && (s.kind == step_kind::attribute || s.kind == step_kind::variable);
}

// [L] and [L=R]: whether the current node or value is kept.
qvsl_error_code predicate_holds(context& ctx, const step& s, position at, bool& holds) {
    holds = false;
    qvsl_error_code last = kNotFound;
    for (uint32_t i = 1;; ++i) {
        context left = ctx.fresh(i);
        const qvsl_error_code code = eval_side(ctx, s.first, at, i, left);
        if (QVSL_IS_ERROR(code)) return code;
        if (code != QVSL_SUCCESS) {
            last = code;
            if (i > 1 || s.second == kNone) return last;
            // L matches nothing: only a "*" or "!" on the right holds.
            context right = ctx.fresh(1);
            if (eval_side(ctx, s.second, at, 1, right) == QVSL_SUCCESS && (is(right.text, '*') || is(right.text, '!'))) {
                holds = true;
            }
            return last;
        }
        if (s.second == kNone) {
            holds = true;
            return QVSL_SUCCESS;
        }
        const char* l = left.text;
        if (l == nullptr || l[0] == 0) return kInvalidPath;
        if (is(l, '*')) {
            holds = true;
            return QVSL_SUCCESS;
        }
        for (uint32_t j = 1;; ++j) {
            context right = ctx.fresh(j);
            const qvsl_error_code r = eval_side(ctx, s.second, at, j, right);
            if (r != QVSL_SUCCESS) {
                // An error on the right counts as no match, without the "!" rule.
                if (!QVSL_IS_ERROR(r) && is(l, '!')) {
                    holds = true;
                    return QVSL_SUCCESS;
                }
                break;
            }
            const char* t = right.text;
            if (t != nullptr && (same_text(t, l) || is(t, '*'))) {
                holds = true;
                return QVSL_SUCCESS;
            }
            if (is(t, '!') && right.text_owned) return last;
            // A literal is compared once; so is a right side that holds
            // without a match of its own, which would hold the same way for
            // every j.
            if (is(t, '!') || right.text_owned || !right.found) break;
        }
        // A left side that holds without a match of its own would do so for
        // every i; an attribute or a variable has no second match.
        if (!left.found || single_match(ctx.p, s.first)) return last;
    }
}

qvsl_error_code predicate_step(context& ctx, const step& s, uint32_t rest, position at) {
    bool holds = false;
    const qvsl_error_code code = predicate_holds(ctx, s, at, holds);
    if (QVSL_IS_ERROR(code)) return code;
    if (!holds) return code != QVSL_SUCCESS ? code : kNotFound;
    return rest != kNone ? eval(ctx, rest, at) : QVSL_SUCCESS;
}

qvsl_error_code absence_step(context& ctx, const step& s, uint32_t rest, position at) {
    context test = ctx.fresh(1);
    const qvsl_error_code code = eval_side(ctx, s.first, at, 1, test);
    if (code == QVSL_SUCCESS) return kNotFound;
    if (!is_not_found(code)) return code;
    return rest != kNone ? eval(ctx, rest, at) : QVSL_SUCCESS;
}

// Alternatives and conjunctions: each part is a step with the compound's
// remainder; matches recorded by every part evaluated stay recorded.
qvsl_error_code compound_step(context& ctx, const step& s, uint32_t rest, position at) {
    for (uint32_t part = s.first; part != kNone; part = ctx.p.at(part).next) {
        const qvsl_error_code code = dispatch(ctx, part, rest, at);
        if (ctx.p.at(part).and_next) {
            if (code != QVSL_SUCCESS) return kNotFound;
        } else if (code == QVSL_SUCCESS) {
            return QVSL_SUCCESS;
        }
    }
    return kNotFound;
}

qvsl_error_code dispatch(context& ctx, uint32_t index, uint32_t rest, position at) {
    const step& s = ctx.p.at(index);
    switch (s.kind) {
        case step_kind::named:
            if (at.node == nullptr) return kInvalidPath;
            return named_step(ctx, s, rest, at.node, true);
        case step_kind::value:
            if (at.node == nullptr) return kInvalidArg;
            return named_step(ctx, s, rest, at.node, false);
        case step_kind::attribute: return attribute_step(ctx, s, rest, at);
        case step_kind::predicate: return predicate_step(ctx, s, rest, at);
        case step_kind::absence: return absence_step(ctx, s, rest, at);
        case step_kind::compound: return compound_step(ctx, s, rest, at);
        case step_kind::variable: return variable_step(ctx, index);
        case step_kind::literal: return literal_step(ctx, s, rest);
        case step_kind::climb:
        case step_kind::ordinal: break;  // a group that follows no named or value step
    }
    return kInvalidPath;
}

hdo_node* climb(const context& ctx, hdo_node* node) {
    while (node != ctx.start) {
        hdo_node* parent = nullptr;
        {
            node_guard guard(node->lock);
            parent = node->parent;
        }
        if (parent == nullptr) break;
        node = parent;
    }
    return node;
}

qvsl_error_code eval(context& ctx, uint32_t first, position at) {
    if (first == kNone || !ctx.q.step()) return kInvalidPath;
    uint32_t index = first;
    if (ctx.p.at(index).kind == step_kind::climb) {
        if (at.node == nullptr) return kInvalidPath;
        at.node = climb(ctx, at.node);
        index = ctx.p.at(index).next;
    }
    qvsl_error_code code = dispatch(ctx, index, ctx.p.at(index).next, at);
    // Fewer matches than wanted so far.
    if (code == QVSL_SUCCESS && ctx.found && ctx.wanted != kCounting && ctx.count != ctx.wanted) code = kNotFound;
    return code;
}

qvsl_error_code check_nodes(hdo_node* node, hdo_node* variables) {
    if (node == nullptr) return kInvalidArg;
    if (node->magic != qvsl::hdo::kNodeMagic) return kWrongHandle;
    if (variables != nullptr && variables->magic != qvsl::hdo::kNodeMagic) return kWrongHandle;
    return QVSL_SUCCESS;
}

// Runs the whole evaluation from the start node, under its lock: the
// variables are read first, and a spent budget answers an invalid path
// whatever the steps made of the failures it caused.
qvsl_error_code run_query(query& q, context& ctx, hdo_node* node) {
    if (const qvsl_error_code code = q.read_variables()) return code;
    qvsl_error_code code = QVSL_SUCCESS;
    {
        node_guard guard(node->lock);
        code = eval(ctx, ctx.p.root(), {node, nullptr});
    }
    return q.exhausted() ? kInvalidPath : code;
}

// Evaluates for match index+1; the context then holds it. A path that holds
// without selecting anything ("[X]", "!X") succeeds with no match at all,
// which each query answers in its own way.
qvsl_error_code find(hdo_node* node, query& q, uint32_t index, context& ctx) {
    // Index 0xFFFFFFFE would ask for the all-ones match number, which means
    // counting; no tree holds that many matches.
    if (index >= kCounting - 1) return kNotFound;
    qvsl_error_code code = run_query(q, ctx, node);
    if (code == QVSL_SUCCESS && ctx.kind != match_kind::none && ctx.count != ctx.wanted) code = kNotFound;
    return code;
}

}  // namespace

namespace qvsl::qpath {

qvsl_error_code count(hdo_node* node, const program& path, hdo_node* variables, uint32_t* out_count) {
    if (const qvsl_error_code code = check_nodes(node, variables)) return code;
    if (out_count == nullptr) return kInvalidArg;
    query q(path, node, variables);
    context ctx(path, q, node, variables, kCounting);
    const qvsl_error_code code = run_query(q, ctx, node);
    if (QVSL_IS_ERROR(code)) return code;
    *out_count = ctx.count;
    return QVSL_SUCCESS;
}

qvsl_error_code get_text(hdo_node* node, const program& path, hdo_node* variables, uint32_t index,
                         const char** out_text) {
    if (const qvsl_error_code code = check_nodes(node, variables)) return code;
    if (out_text == nullptr) return kInvalidArg;
    query q(path, node, variables);
    context ctx(path, q, node, variables, index + 1);
    if (const qvsl_error_code code = find(node, q, index, ctx)) return code;
    if (ctx.kind == match_kind::node || ctx.kind == match_kind::none) return kNotFound;
    *out_text = ctx.text;
    return QVSL_SUCCESS;
}

qvsl_error_code get_value(hdo_node* node, const program& path, hdo_node* variables, uint32_t index,
                          hdo_value** out_value) {
    if (const qvsl_error_code code = check_nodes(node, variables)) return code;
    if (out_value == nullptr) return kInvalidArg;
    query q(path, node, variables);
    context ctx(path, q, node, variables, index + 1);
    ctx.hold = true;
    qvsl_error_code code = find(node, q, index, ctx);
    if (code == QVSL_SUCCESS && ctx.kind != match_kind::value) code = kInvalidPath;
    if (code != QVSL_SUCCESS) {
        ctx.drop_held();
        return code;
    }
    auto* handle = static_cast<hdo_value*>(qvsl_memory_alloc(sizeof(hdo_value)));
    if (handle == nullptr) {
        ctx.drop_held();
        return kNoMemory;
    }
    handle->magic = qvsl::hdo::kValueMagic;
    handle->node = ctx.node;   // the node holding the value, and
    handle->data = ctx.value;  // the value, with the references taken when it was found
    *out_value = handle;
    return QVSL_SUCCESS;
}

qvsl_error_code get_node(hdo_node* node, const program& path, hdo_node* variables, uint32_t index,
                         hdo_node** out_node) {
    if (const qvsl_error_code code = check_nodes(node, variables)) return code;
    if (out_node == nullptr) return kInvalidArg;
    query q(path, node, variables);
    context ctx(path, q, node, variables, index + 1);
    ctx.hold = true;
    qvsl_error_code code = find(node, q, index, ctx);
    if (code == QVSL_SUCCESS && ctx.kind != match_kind::node) code = kInvalidPath;
    if (code != QVSL_SUCCESS) {
        ctx.drop_held();
        return code;
    }
    *out_node = ctx.node;  // with the reference taken when it was found
    return QVSL_SUCCESS;
}

}  // namespace qvsl::qpath

namespace {

// Checks the arguments, compiles the text and runs one of the queries on the
// program; errors are reported once, here.
template <typename Query>
qvsl_error_code run(hdo_node* node, const char* path, hdo_node* variables, const void* out, Query&& query) {
    qvsl_error_code code = check_nodes(node, variables);
    if (code == QVSL_SUCCESS && (path == nullptr || out == nullptr)) code = kInvalidArg;
    program compiled;
    if (code == QVSL_SUCCESS) code = compiled.compile(path);
    if (code == QVSL_SUCCESS) code = query(compiled);
    return QVSL_IS_ERROR(code) ? QVSL_REPORT(code) : code;
}

}  // namespace

qvsl_error_code qvsl_hdo_qpath_count(hdo_node* node, const char* path, hdo_node* variables, uint32_t* out_count) {
    return run(node, path, variables, out_count,
               [&](const program& p) { return qvsl::qpath::count(node, p, variables, out_count); });
}

qvsl_error_code qvsl_hdo_qpath_get_text(hdo_node* node, const char* path, hdo_node* variables, uint32_t index,
                                        const char** out_text) {
    return run(node, path, variables, out_text,
               [&](const program& p) { return qvsl::qpath::get_text(node, p, variables, index, out_text); });
}

qvsl_error_code qvsl_hdo_qpath_get_value(hdo_node* node, const char* path, hdo_node* variables, uint32_t index,
                                         hdo_value** out_value) {
    return run(node, path, variables, out_value,
               [&](const program& p) { return qvsl::qpath::get_value(node, p, variables, index, out_value); });
}

qvsl_error_code qvsl_hdo_qpath_get_node(hdo_node* node, const char* path, hdo_node* variables, uint32_t index,
                                        hdo_node** out_node) {
    return run(node, path, variables, out_node,
               [&](const program& p) { return qvsl::qpath::get_node(node, p, variables, index, out_node); });
}
