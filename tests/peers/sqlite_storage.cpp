// The SQLite storage provider. One connection, opened serialized, serves
// every thread; one lock around each slot keeps a slot's statements
// together. Cursors are stepping statements; records are snapshots of a
// row, written back by rowid.
#include "sqlite_storage.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace sqlite_storage {
namespace {

// One column of a storage. The name keeps the caller's spelling, though lookups ignore case; the
// type also picks the SQL type in slot_schema_commit.
struct field {
    std::string name;
    uint32_t type;
    uint32_t flags;
};

// The handle behind a storage. It starts with both flags false, becomes committed once its table
// exists, and ends dropped with committed false again. Records and cursors keep a plain pointer to
// it, so it must stay open as long as they are used.
struct storage_context {
    std::string name;
    std::string table;  // quoted
    std::vector<field> fields;
    bool committed = false;
    bool dropped = false;
};

// Only the member that fits the field's type carries the value. With set false the field stands
// for SQL NULL, which differs from a stored 0, empty text or empty blob.
struct value {
    bool set = false;
    uint32_t integer = 0;
    std::string text;
    std::vector<unsigned char> bytes;
};

// values[i] belongs to storage->fields[i]; the loops over fields index both vectors with the same
// number.
struct record_context {
    storage_context* storage;
    sqlite3_int64 rowid = 0;  // 0: not stored yet
    std::vector<value> values;  // one per field
};

// Owns its statement, which slot_cursor_release finalizes.
struct cursor_context {
    storage_context* storage;
    sqlite3_stmt* statement;
};

// A row_cap of 0 means no limit, and an empty path means the database lives in memory.
struct database {
    std::recursive_mutex lock;
    sqlite3* db = nullptr;
    uint32_t row_cap = 0;
    std::string path;
};

// Null while no database is open. enter() reads this pointer before it can take the lock inside,
// so open() and close() must not run at the same time as a slot.
database* g_database = nullptr;

// Accepts 1 to 64 bytes of ASCII letters, digits, underscore, dot and hyphen.
bool storage_name_ok(const char* name) {
    if (name == nullptr) return false;
    const std::string_view text(name);
    if (text.empty() || text.size() > 64) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '-';
    });
}

// Stricter than a storage name: no dot, no hyphen, no leading digit. Without dots here, the last
// dot of an index name such as "a.b.c" always parts storage "a.b" from field "c", so two storages
// cannot arrive at the same index name.
bool field_name_ok(const char* name) {
    if (name == nullptr) return false;
    const std::string_view text(name);
    if (text.empty() || text.size() > 64 || (text[0] >= '0' && text[0] <= '9')) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

// A quoted SQL identifier; names are checked before, the quoting is the
// second guard.
std::string identifier(std::string_view name) {
    // An inner quote is doubled, so a"b becomes "a""b" and cannot end the identifier early.
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Ignores ASCII case as SQLite does for column names. The casts matter because tolower is
// undefined for a negative char.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The position found here also indexes a record's values. A null name gives the same empty result
// as an unknown one.
std::optional<size_t> field_index(const storage_context* storage, const char* name) {
    if (name == nullptr) return std::nullopt;
    for (size_t i = 0; i < storage->fields.size(); ++i)
        if (same_name(storage->fields[i].name, name)) return i;
    return std::nullopt;
}

// Finalizes its statement when it leaves scope, so the early returns in the slots need no cleanup
// of their own.
class statement {
public:
    statement(sqlite3* db, const std::string& sql) {
        // The reason for a failed prepare is not kept; callers see a null get() and answer
        // kDatabase.
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~statement() { sqlite3_finalize(stmt_); }
    statement(const statement&) = delete;
    statement& operator=(const statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }
    // Hands the statement to the caller; the destructor then finalizes null, which SQLite accepts
    // as a no-op.
    sqlite3_stmt* release() { return std::exchange(stmt_, nullptr); }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs several statements parted by semicolons and stops at the first that fails. The failures all
// become kDatabase, whatever SQLite's own code was.
qvsl_error_code exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : kDatabase;
}

// Expects extended result codes, which open() turns on: a duplicate arrives as
// SQLITE_CONSTRAINT_UNIQUE (2067), while the plain code would be 19 for every kind of constraint.
// Out of memory and disk full are compared by the low byte, so their extended forms count too.
qvsl_error_code code_of(int rc) {
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW) return 0;
    if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) return kExists;
    if ((rc & 0xFF) == SQLITE_NOMEM) return kNoMemory;
    if ((rc & 0xFF) == SQLITE_FULL) return kFull;
    return kDatabase;
}

// Binds a record's value as its field's type.
int bind(sqlite3_stmt* stmt, int index, const field& f, const value& v) {
    switch (f.type) {
        case QVSDK_STORAGE_FIELD_INTEGER:
            // Bound as 64 bits so that a number above 2147483647 stays positive in the column.
            return sqlite3_bind_int64(stmt, index, v.integer);
        case QVSDK_STORAGE_FIELD_TEXT:
            // SQLITE_TRANSIENT makes SQLite copy the text: a query's template may be changed or
            // released while its cursor is still stepping.
            return sqlite3_bind_text64(stmt, index, v.text.data(), v.text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        default:
            // No bytes is a value, not NULL (which a NULL pointer would bind);
            // a u32 size does not fit the int of sqlite3_bind_blob.
            if (v.bytes.empty()) return sqlite3_bind_zeroblob(stmt, index, 0);
            return sqlite3_bind_blob64(stmt, index, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT);
    }
}

// The rowid comes first, so field i is column i + 1 of the result; slot_cursor_next reads the row
// by that rule.
std::string column_list(const storage_context* storage) {
    std::string out = "rowid";
    for (const field& f : storage->fields) out += ", " + identifier(f.name);
    return out;
}

// Holds the database lock for as long as it lives; a slot keeps it in a local variable until it
// returns.
struct guard {
    std::unique_lock<std::recursive_mutex> lock;
    sqlite3* db;
};

// Empty when no database is open, which the slots report as kNotOpen.
std::optional<guard> enter() {
    if (g_database == nullptr) return std::nullopt;
    guard g{std::unique_lock<std::recursive_mutex>(g_database->lock), g_database->db};
    return g;
}

// Appends the fields in the order they were committed. An unknown storage is no error here: it
// returns 0 and leaves the list empty, and slot_open and slot_create each read that in their own
// way. The name matches without case, through the column's NOCASE collation.
qvsl_error_code load_fields(sqlite3* db, storage_context* storage) {
    statement select(db, std::string("SELECT name, type, flags FROM ") + kFieldsTable +
                             " WHERE storage = ?1 ORDER BY position");
    if (select.get() == nullptr) return kDatabase;
    sqlite3_bind_text(select.get(), 1, storage->name.c_str(), -1, SQLITE_TRANSIENT);
    int rc;
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), 0));
        storage->fields.push_back({name != nullptr ? name : "", static_cast<uint32_t>(sqlite3_column_int64(select.get(), 1)),
                                   static_cast<uint32_t>(sqlite3_column_int64(select.get(), 2))});
    }
    // The loop also ends on an error, and a partly read schema must not pass for a whole one.
    return rc == SQLITE_DONE ? 0 : code_of(rc);
}

// ---- Slots ---------------------------------------------------------------

qvsl_error_code slot_free(void*) { return 0; }

// Field rows exist only for a committed schema, so the handle starts out committed. On failure
// out_storage is left untouched.
qvsl_error_code slot_open(const char* name, void** out_storage) {
    if (!storage_name_ok(name) || out_storage == nullptr) return kInvalidArg;
    auto g = enter();
    if (!g) return kNotOpen;
    auto* storage = new (std::nothrow) storage_context{name, table_name(name), {}, true, false};
    if (storage == nullptr) return kNoMemory;
    qvsl_error_code code = load_fields(g->db, storage);
    if (code == 0 && storage->fields.empty()) code = kNotFound;  // no such storage
    if (code != 0) {
        delete storage;
        return code;
    }
    *out_storage = storage;
    return 0;
}

// Writes nothing to the database. The handle gathers fields through slot_field_add, and the table
// comes into being in slot_schema_commit.
qvsl_error_code slot_create(const char* name, void** out_storage) {
    if (!storage_name_ok(name) || out_storage == nullptr) return kInvalidArg;
    auto g = enter();
    if (!g) return kNotOpen;
    // A probe on the stack lets the checks return early with nothing to free; it is moved to the
    // heap once the name proves to be unused.
    storage_context probe{name, table_name(name), {}, false, false};
    if (const qvsl_error_code code = load_fields(g->db, &probe)) return code;
    if (!probe.fields.empty()) return kExists;  // a storage of that name is there: open it, or drop it first
    auto* storage = new (std::nothrow) storage_context(std::move(probe));
    if (storage == nullptr) return kNoMemory;
    *out_storage = storage;
    return 0;
}

qvsl_error_code slot_field_add(void* context, const char* name, uint32_t type, uint32_t flags) {
    auto* storage = static_cast<storage_context*>(context);
    // The type check also keeps the later index into kTypes within bounds. Of the flags, only
    // none, indexed alone, or the key set are taken.
    if (storage == nullptr || !field_name_ok(name) || type < QVSDK_STORAGE_FIELD_TEXT ||
        type > QVSDK_STORAGE_FIELD_BINARY ||
        (flags != 0 && flags != QVSDK_STORAGE_FLAG_INDEXED && flags != QVSDK_STORAGE_FLAGS_KEY))
        return kInvalidArg;
    auto g = enter();
    if (!g) return kNotOpen;
    if (storage->committed || storage->dropped) return kUnsupported;  // the schema is fixed once committed
    // Case is ignored because SQL would refuse "Id" and "ID" as two columns of one table.
    if (field_index(storage, name)) return kExists;
    storage->fields.push_back({name, type, flags});
    return 0;
}

// Turns the gathered fields into a table, its indexes and one row per field in kFieldsTable, all
// in one transaction, so that the table and its description appear together or not at all. A
// schema without fields is refused, since load_fields could not tell it from a missing storage.
qvsl_error_code slot_schema_commit(void* context) {
    auto* storage = static_cast<storage_context*>(context);
    if (storage == nullptr) return kInvalidArg;
    auto g = enter();
    if (!g) return kNotOpen;
    if (storage->committed || storage->dropped || storage->fields.empty()) return kUnsupported;
    // Indexed by the field type, so the order must follow the QVSDK_STORAGE_FIELD_ numbers; the
    // empty entry fills index 0.
    static constexpr const char* kTypes[] = {"", "TEXT", "INTEGER", "BLOB"};
    std::string create = "CREATE TABLE " + storage->table + " (";
    std::string indexes;
    for (size_t i = 0; i < storage->fields.size(); ++i) {
        const field& f = storage->fields[i];
        // For storage s with an integer field id and a text field name this builds CREATE TABLE
        // "qvsdk_storage.s" ("id" INTEGER, "name" TEXT).
        create += (i ? ", " : "") + identifier(f.name) + " " + kTypes[f.type];
        // Index statements are gathered apart because they can run only after the table exists. A
        // unique indexed field id of storage s gets the index "s.id".
        if (f.flags & QVSDK_STORAGE_FLAG_INDEXED) {
            indexes += std::string("CREATE ") + ((f.flags & QVSDK_STORAGE_FLAG_UNIQUE) ? "UNIQUE " : "") + "INDEX " +
                       identifier(storage->name + "." + f.name) + " ON " + storage->table + " (" + identifier(f.name) +
                       ");";
        }
    }
    create += ");";
    // Takes the write lock at once, so waiting for another writer happens here and not halfway
    // through the changes.
    if (exec(g->db, "BEGIN IMMEDIATE") != 0) return kDatabase;
    // A table left without its field rows (a crash between the two) goes.
    qvsl_error_code code = exec(g->db, ("DROP TABLE IF EXISTS " + storage->table + ";" + create + indexes).c_str());
    statement insert(g->db, std::string("INSERT INTO ") + kFieldsTable +
                                " (storage, position, name, type, flags) VALUES (?1, ?2, ?3, ?4, ?5)");
    if (code == 0 && insert.get() == nullptr) code = kDatabase;
    for (size_t i = 0; code == 0 && i < storage->fields.size(); ++i) {
        const field& f = storage->fields[i];
        // A statement that has been stepped must be reset before SQLite lets new values be bound.
        sqlite3_reset(insert.get());
        sqlite3_bind_text(insert.get(), 1, storage->name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert.get(), 2, static_cast<sqlite3_int64>(i));
        sqlite3_bind_text(insert.get(), 3, f.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert.get(), 4, f.type);
        sqlite3_bind_int64(insert.get(), 5, f.flags);
        // If another handle has committed the same name since slot_create looked, the primary key
        // on storage and position fails here with kExists, and the rollback brings back that
        // handle's table, dropped a moment ago.
        code = code_of(sqlite3_step(insert.get()));
    }
    if (code == 0) code = exec(g->db, "COMMIT");
    if (code != 0) {
        (void)exec(g->db, "ROLLBACK");  // nothing of the schema stays
        return code;
    }
    // Set only after COMMIT succeeded, so after a failure the handle is still uncommitted and the
    // commit can be tried again.
    storage->committed = true;
    return 0;
}

// The context is only checked for null; the checkpoint covers the whole database, not one storage.
qvsl_error_code slot_flush(void* context) {
    if (context == nullptr) return kInvalidArg;
    auto g = enter();
    if (!g) return kNotOpen;
    // Commits are already in the write-ahead log; a passive checkpoint moves
    // what it can into the database file without waiting for readers.
    const int rc = sqlite3_wal_checkpoint_v2(g->db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    // Busy counts as success because the data is already committed and a later checkpoint can move
    // it.
    return rc == SQLITE_OK || rc == SQLITE_BUSY ? 0 : code_of(rc);
}

// Removes the table and its field rows in one transaction. The handle itself stays allocated until
// slot_close.
qvsl_error_code slot_drop(void* context) {
    auto* storage = static_cast<storage_context*>(context);
    if (storage == nullptr) return kInvalidArg;
    auto g = enter();
    if (!g) return kNotOpen;
    // A schema never committed left nothing in the database; a table there
    // of the same name belongs to another handle's storage.
    if (!storage->committed) {
        storage->dropped = true;
        return 0;
    }
    if (exec(g->db, "BEGIN IMMEDIATE") != 0) return kDatabase;
    qvsl_error_code code = exec(g->db, ("DROP TABLE IF EXISTS " + storage->table).c_str());
    statement remove(g->db, std::string("DELETE FROM ") + kFieldsTable + " WHERE storage = ?1");
    if (code == 0 && remove.get() == nullptr) code = kDatabase;
    if (code == 0) {
        sqlite3_bind_text(remove.get(), 1, storage->name.c_str(), -1, SQLITE_TRANSIENT);
        code = code_of(sqlite3_step(remove.get()));
    }
    if (code == 0) code = exec(g->db, "COMMIT");
    if (code != 0) {
        (void)exec(g->db, "ROLLBACK");  // the first failure is the one reported
        return code;
    }
    // With committed false, queries and record writes through this handle answer kUnsupported;
    // with dropped true, so do adding fields and committing again.
    storage->dropped = true;
    storage->committed = false;
    return 0;
}

qvsl_error_code slot_field_count(void* context, uint32_t* out_count) {
    auto* storage = static_cast<storage_context*>(context);
    if (storage == nullptr || out_count == nullptr) return kInvalidArg;
    auto g = enter();
    if (!g) return kNotOpen;
    *out_count = static_cast<uint32_t>(storage->fields.size());
    return 0;
}

// Each output may be null when it is not wanted. The name points into the storage and holds until
// another field is added or the storage is closed.
qvsl_error_code slot_field_info(void* context, uint32_t index, const char** out_name, uint32_t* out_type,
                                uint32_t* out_flags) {
    auto* storage = static_cast<storage_context*>(context);
    if (storage == nullptr) return kInvalidArg;
    auto g = enter();
    if (!g) return kNotOpen;
    if (index >= storage->fields.size()) return kNotFound;
    const field& f = storage->fields[index];
    if (out_name != nullptr) *out_name = f.name.c_str();
    if (out_type != nullptr) *out_type = f.type;
    if (out_flags != nullptr) *out_flags = f.flags;
    return 0;
}

// Frees the handle only: a committed table stays in the database, while fields never committed are
// lost. Null is accepted.
qvsl_error_code slot_close(void* context) {
    delete static_cast<storage_context*>(context);
    return 0;
}

// Without a template the cursor runs over all rows; with one, a row must equal every field set in
// it. The template must come from this same handle, because its values are matched to fields by
// position.
qvsl_error_code slot_query(void* context, void* template_context, void** out_cursor) {
    auto* storage = static_cast<storage_context*>(context);
    auto* pattern = static_cast<record_context*>(template_context);
    if (storage == nullptr || out_cursor == nullptr || (pattern != nullptr && pattern->storage != storage))
        return kInvalidArg;
    auto g = enter();
    if (!g) return kNotOpen;
    if (!storage->committed) return kUnsupported;
    std::string sql = "SELECT " + column_list(storage) + " FROM " + storage->table;
    std::vector<size_t> bound;
    if (pattern != nullptr) {
        for (size_t i = 0; i < storage->fields.size(); ++i) {
            // An unset field puts no condition on the row, so a template cannot ask for NULL.
            if (!pattern->values[i].set) continue;
            sql += bound.empty() ? " WHERE " : " AND ";
            // Placeholders count the conditions, not the fields. With fields 0 and 2 set, bound is
            // {0, 2} and the SQL uses ?1 and ?2; the loop below maps them back.
            sql += identifier(storage->fields[i].name) + " = ?" + std::to_string(bound.size() + 1);
            bound.push_back(i);
        }
    }
    sql += " ORDER BY rowid";
    statement select(g->db, sql);
    if (select.get() == nullptr) return kDatabase;
    for (size_t n = 0; n < bound.size(); ++n) {
        const size_t i = bound[n];
        if (const int rc = bind(select.get(), static_cast<int>(n + 1), storage->fields[i], pattern->values[i]))
            return code_of(rc);
    }
    auto* cursor = new (std::nothrow) cursor_context{storage, select.get()};
    if (cursor == nullptr) return kNoMemory;
    // Given up only once the cursor exists; had the allocation failed, the destructor would have
    // finalized the statement.
    select.release();
    *out_cursor = cursor;
    return 0;
}

// Steps once and copies the row into a new record, which the caller releases. The copy stays
// readable after the cursor moves on. The end of the rows is kNoMore, apart from the error codes.
qvsl_error_code slot_cursor_next(void* context, void** out_record) {
    auto* cursor = static_cast<cursor_context*>(context);
    if (cursor == nullptr || out_record == nullptr) return kInvalidArg;
    auto g = enter();
    if (!g) return kNotOpen;
    const int rc = sqlite3_step(cursor->statement);
    if (rc == SQLITE_DONE) return kNoMore;
    if (rc != SQLITE_ROW) return code_of(rc);
    storage_context* storage = cursor->storage;
    auto* record = new (std::nothrow) record_context{storage, sqlite3_column_int64(cursor->statement, 0), {}};
    if (record == nullptr) return kNoMemory;
    record->values.resize(storage->fields.size());
    for (size_t i = 0; i < storage->fields.size(); ++i) {
        const int column = static_cast<int>(i + 1);
        value& v = record->values[i];
        // NULL leaves set false, so the getters answer kNotFound for this field.
        if (sqlite3_column_type(cursor->statement, column) == SQLITE_NULL) continue;
        v.set = true;
        switch (storage->fields[i].type) {
            case QVSDK_STORAGE_FIELD_INTEGER:
                v.integer = static_cast<uint32_t>(sqlite3_column_int64(cursor->statement, column));
                break;
            case QVSDK_STORAGE_FIELD_TEXT: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(cursor->statement, column));
                // The text is fetched before its size, since sqlite3_column_bytes then counts the
                // bytes of that same UTF-8 form.
                v.text.assign(text != nullptr ? text : "",
                              static_cast<size_t>(sqlite3_column_bytes(cursor->statement, column)));
                break;
            }
            default: {
                const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(cursor->statement, column));
                // For an empty blob SQLite returns a null pointer and size 0, which makes an empty
                // range; set is already true, so empty stays distinct from NULL.
                v.bytes.assign(bytes, bytes + sqlite3_column_bytes(cursor->statement, column));
                break;
            }
        }
    }
    *out_record = record;
    return 0;
}

// Finalizing also ends the read of a cursor left before its last row; while such a read is open,
// SQLite refuses to drop a table on this connection.
qvsl_error_code slot_cursor_release(void* context) {
    auto* cursor = static_cast<cursor_context*>(context);
    if (cursor == nullptr) return 0;
    auto g = enter();
    sqlite3_finalize(cursor->statement);
    delete cursor;
    return 0;
}

// Nothing is stored until slot_record_insert. One value is made for each field known now, so the
// schema must be complete before records are created.
qvsl_error_code slot_record_create(void* context, void** out_record) {
    auto* storage = static_cast<storage_context*>(context);
    if (storage == nullptr || out_record == nullptr) return kInvalidArg;
    auto g = enter();
    if (!g) return kNotOpen;
    auto* record = new (std::nothrow) record_context{storage, 0, {}};
    if (record == nullptr) return kNoMemory;
    record->values.resize(storage->fields.size());
    *out_record = record;
    return 0;
}

qvsl_error_code row_count(sqlite3* db, const storage_context* storage, uint32_t* out_count) {
    statement count(db, "SELECT count(*) FROM " + storage->table);
    if (count.get() == nullptr || sqlite3_step(count.get()) != SQLITE_ROW) return kDatabase;
    *out_count = static_cast<uint32_t>(sqlite3_column_int64(count.get(), 0));
    return 0;
}

// Adds a row from the fields that are set and leaves the others NULL. A record that already has a
// rowid is stored again as a new row and from then on refers to that one.
qvsl_error_code slot_record_insert(void* context) {
    auto* record = static_cast<record_context*>(context);
    if (record == nullptr) return kInvalidArg;
    auto g = enter();
    if (!g) return kNotOpen;
    storage_context* storage = record->storage;
    if (!storage->committed) return kUnsupported;
    // The cap holds for each storage by itself. With a cap of 3 and 3 rows present, the next
    // insert gets kFull. Count and insert share one hold of the lock, so no other thread adds a
    // row between them.
    if (g_database->row_cap != 0) {
        uint32_t rows = 0;
        if (const qvsl_error_code code = row_count(g->db, storage, &rows)) return code;
        if (rows >= g_database->row_cap) return kFull;
    }
    std::string columns, places;
    std::vector<size_t> bound;
    for (size_t i = 0; i < storage->fields.size(); ++i) {
        if (!record->values[i].set) continue;
        // With fields a and c set out of a, b and c, the columns are "a", "c" and the places ?1,
        // ?2.
        columns += (bound.empty() ? "" : ", ") + identifier(storage->fields[i].name);
        places += (bound.empty() ? "?" : ", ?") + std::to_string(bound.size() + 1);
        bound.push_back(i);
    }
    // SQL has no INSERT with an empty column list, so a record with nothing set takes the DEFAULT
    // VALUES form.
    const std::string sql = bound.empty() ? "INSERT INTO " + storage->table + " DEFAULT VALUES"
                                          : "INSERT INTO " + storage->table + " (" + columns + ") VALUES (" + places + ")";
    statement insert(g->db, sql);
    if (insert.get() == nullptr) return kDatabase;
    for (size_t n = 0; n < bound.size(); ++n) {
        const size_t i = bound[n];
        if (const int rc = bind(insert.get(), static_cast<int>(n + 1), storage->fields[i], record->values[i]))
            return code_of(rc);
    }
    // A duplicate in a unique field comes back as kExists, and the record keeps its former rowid.
    if (const qvsl_error_code code = code_of(sqlite3_step(insert.get()))) return code;
    // SQLite keeps this number per connection, so it must be read before the lock lets another
    // thread insert.
    record->rowid = sqlite3_last_insert_rowid(g->db);
    return 0;
}

// Writes the whole record over its row: a field not set becomes NULL, and changes made to the row
// since the record was read are overwritten.
qvsl_error_code slot_record_update(void* context) {
    auto* record = static_cast<record_context*>(context);
    if (record == nullptr) return kInvalidArg;
    auto g = enter();
    if (!g) return kNotOpen;
    storage_context* storage = record->storage;
    if (!storage->committed) return kUnsupported;
    if (record->rowid == 0) return kNotFound;  // never stored: insert it
    std::string sets;
    for (size_t i = 0; i < storage->fields.size(); ++i)
        sets += (i ? ", " : "") + identifier(storage->fields[i].name) + " = ?" + std::to_string(i + 1);
    // Every field takes part, so field i is always ?(i + 1) and the rowid comes last: ?3 for a
    // storage of two fields.
    statement update(g->db, "UPDATE " + storage->table + " SET " + sets + " WHERE rowid = ?" +
                                std::to_string(storage->fields.size() + 1));
    if (update.get() == nullptr) return kDatabase;
    for (size_t i = 0; i < storage->fields.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        const int rc = record->values[i].set ? bind(update.get(), index, storage->fields[i], record->values[i])
                                             : sqlite3_bind_null(update.get(), index);
        if (rc != SQLITE_OK) return code_of(rc);
    }
    sqlite3_bind_int64(update.get(), static_cast<int>(storage->fields.size() + 1), record->rowid);
    if (const qvsl_error_code code = code_of(sqlite3_step(update.get()))) return code;
    // No changed row means that the row was deleted after this record was read. The count belongs
    // to the connection and is read under the lock.
    return sqlite3_changes(g->db) == 1 ? 0 : kNotFound;
}

qvsl_error_code slot_record_delete(void* context) {
    auto* record = static_cast<record_context*>(context);
    if (record == nullptr) return kInvalidArg;
    auto g = enter();
    if (!g) return kNotOpen;
    storage_context* storage = record->storage;
    if (!storage->committed) return kUnsupported;
    if (record->rowid == 0) return kNotFound;
    statement remove(g->db, "DELETE FROM " + storage->table + " WHERE rowid = ?1");
    if (remove.get() == nullptr) return kDatabase;
    sqlite3_bind_int64(remove.get(), 1, record->rowid);
    if (const qvsl_error_code code = code_of(sqlite3_step(remove.get()))) return code;
    if (sqlite3_changes(g->db) != 1) return kNotFound;
    // The record keeps its values but counts as never stored: a second delete or an update gets
    // kNotFound, and an insert stores it anew.
    record->rowid = 0;
    return 0;
}

// The value of a record's field for a setter or getter of that type.
qvsl_error_code field_value(record_context* record, const char* name, uint32_t type, value** out_value) {
    // No lock is taken here or in the setters and getters, which touch only the record's own
    // memory; one record must therefore not be used by two threads at once. An unknown name gives
    // kNotFound, a field of another type kInvalidArg.
    if (record == nullptr) return kInvalidArg;
    const auto index = field_index(record->storage, name);
    if (!index) return kNotFound;
    if (record->storage->fields[*index].type != type) return kInvalidArg;
    *out_value = &record->values[*index];
    return 0;
}

// A null pointer with size 0 is allowed and stores an empty blob, not NULL.
qvsl_error_code slot_set_binary(void* context, const char* name, const void* data, uint32_t size) {
    if (data == nullptr && size != 0) return kInvalidArg;
    value* v = nullptr;
    if (const qvsl_error_code code =
            field_value(static_cast<record_context*>(context), name, QVSDK_STORAGE_FIELD_BINARY, &v))
        return code;
    const auto* bytes = static_cast<const unsigned char*>(data);
    v->bytes.assign(bytes, bytes + size);
    v->set = true;
    return 0;
}

// Copies up to the first NUL byte. Null is refused, so it cannot serve to clear a field.
qvsl_error_code slot_set_string(void* context, const char* name, const char* text) {
    if (text == nullptr) return kInvalidArg;
    value* v = nullptr;
    if (const qvsl_error_code code =
            field_value(static_cast<record_context*>(context), name, QVSDK_STORAGE_FIELD_TEXT, &v))
        return code;
    v->text = text;
    v->set = true;
    return 0;
}

qvsl_error_code slot_set_integer(void* context, const char* name, uint32_t number) {
    value* v = nullptr;
    if (const qvsl_error_code code =
            field_value(static_cast<record_context*>(context), name, QVSDK_STORAGE_FIELD_INTEGER, &v))
        return code;
    v->integer = number;
    v->set = true;
    return 0;
}

// The pointer leads into the record and holds until the field is set again or the record is
// released. Size 0 with success means an empty blob; a field never set gives kNotFound.
qvsl_error_code slot_get_binary(void* context, const char* name, const void** out_data, uint32_t* out_size) {
    if (out_data == nullptr || out_size == nullptr) return kInvalidArg;
    value* v = nullptr;
    if (const qvsl_error_code code =
            field_value(static_cast<record_context*>(context), name, QVSDK_STORAGE_FIELD_BINARY, &v))
        return code;
    if (!v->set) return kNotFound;
    *out_data = v->bytes.data();
    *out_size = static_cast<uint32_t>(v->bytes.size());
    return 0;
}

// The text belongs to the record, under the same terms as the bytes of slot_get_binary.
qvsl_error_code slot_get_string(void* context, const char* name, const char** out_text) {
    if (out_text == nullptr) return kInvalidArg;
    value* v = nullptr;
    if (const qvsl_error_code code =
            field_value(static_cast<record_context*>(context), name, QVSDK_STORAGE_FIELD_TEXT, &v))
        return code;
    if (!v->set) return kNotFound;
    *out_text = v->text.c_str();
    return 0;
}

// kNotFound tells an unset field from a stored 0.
qvsl_error_code slot_get_integer(void* context, const char* name, uint32_t* out_value) {
    if (out_value == nullptr) return kInvalidArg;
    value* v = nullptr;
    if (const qvsl_error_code code =
            field_value(static_cast<record_context*>(context), name, QVSDK_STORAGE_FIELD_INTEGER, &v))
        return code;
    if (!v->set) return kNotFound;
    *out_value = v->integer;
    return 0;
}

// Frees the snapshot only; its row stays in the table.
qvsl_error_code slot_record_release(void* context) {
    delete static_cast<record_context*>(context);
    return 0;
}

// Filled by position, so the order must follow the members of sdkmgr_storage_provider. Insert,
// update and delete share one signature, and the compiler would not notice if they changed places.
constexpr sdkmgr_storage_provider kProvider = {
    slot_free,          slot_open,          slot_create,        slot_query,        slot_schema_commit,
    slot_flush,         slot_drop,          slot_field_count,   slot_field_info,   slot_field_add,
    {nullptr, nullptr}, slot_close,         slot_cursor_next,   slot_cursor_release, slot_record_create,
    slot_record_insert, slot_record_update, slot_record_delete, slot_set_binary,   slot_set_string,
    slot_set_integer,   slot_get_binary,    slot_get_string,    slot_get_integer,  slot_record_release,
};

}  // namespace

// Opens the one database of the process; a second call before close() gets kUnsupported. An empty
// folder name gives a database in memory that vanishes on close.
qvsl_error_code open(const std::string& folder, uint32_t row_cap) {
    if (g_database != nullptr) return kUnsupported;
    std::string path;
    if (!folder.empty()) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(folder), error);
        // The error is tested and not the return value, which is false as well when the folder
        // already exists.
        if (error) return kInvalidArg;
        path = (std::filesystem::path(folder) / kDatabaseFile).string();
    }
    sqlite3* db = nullptr;
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2(path.empty() ? ":memory:" : path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it has to be closed; null
        // is harmless here.
        sqlite3_close(db);
        return kDatabase;
    }
    // code_of depends on this to tell a duplicate key from other constraint failures.
    sqlite3_extended_result_codes(db, 1);
    // Waits up to 5 seconds for a lock held by another connection before giving up as busy.
    sqlite3_busy_timeout(db, 5000);
    // Table names are without case in SQL, so the storage names that own
    // them are too: "A" must not commit over the table of "a".
    const std::string schema = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") +
                               "CREATE TABLE IF NOT EXISTS " + kFieldsTable +
                               " (storage TEXT NOT NULL COLLATE NOCASE, position INTEGER NOT NULL, name TEXT NOT NULL,"
                               " type INTEGER NOT NULL, flags INTEGER NOT NULL, PRIMARY KEY (storage, position));";
    if (exec(db, schema.c_str()) != 0) {
        sqlite3_close(db);
        return kDatabase;
    }
    // The global is set last, so a failed open leaves the slots answering kNotOpen and open() can
    // be called again.
    g_database = new database;
    g_database->db = db;
    g_database->row_cap = row_cap;
    g_database->path = path;
    return 0;
}

// Cursors must be released first, because sqlite3_close refuses a connection that still has
// statements. Calling it with nothing open does nothing.
void close() {
    if (g_database == nullptr) return;
    sqlite3_close(g_database->db);
    delete g_database;
    g_database = nullptr;
}

// Empty both when no database is open and when it lives in memory.
std::string database_path() { return g_database != nullptr ? g_database->path : std::string(); }

// Storage a gives "qvsdk_storage.a" with the quotes included: one identifier with a dot in it, not
// a table in a schema. The result goes into SQL as it is and must not be quoted again.
std::string table_name(const std::string& storage_name) { return identifier("qvsdk_storage." + storage_name); }

const sdkmgr_storage_provider* provider() { return &kProvider; }

}  // namespace sqlite_storage
