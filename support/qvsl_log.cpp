/*
 * Starts and stops logging, and keeps the flags, hooks, package names and error texts that go with
 * it. Fixed names and error texts are tables built at compile time; names registered at run time
 * live in lists behind one lock and are read through atomic pointers. Initialize builds the lock
 * and the queue and only then opens a gate word. Calls that use that state enter the gate first,
 * and shutdown closes it and waits for them to leave before anything is freed.
 */
#include "qvsl_log.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "qvsl_fs.h"
#include "qvsl_lock.h"
#include "qvsl_logger.h"
#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_thread.h"
#include "qvsl_time.h"

// Zero until the logging package fills them: no code runs at load.
constinit uint32_t qvsl_log_package_flags[QVSL_LOG_PACKAGE_COUNT] = {};
// Both hooks are null until qvsl_log_flags_set stores one, and release_state sets them back to
// null.
constinit qvsl_log_hook_fn qvsl_log_hook = nullptr;
constinit qvsl_error_hook_fn qvsl_error_hook = nullptr;

namespace {

constexpr char kModule[] = "qvsl_log";

// The number is used directly as an index into kFixedNames, so it must stay below kFixedNameLimit;
// a larger one stops the build, because the table is computed at compile time.
struct name_row {
    uint32_t package;
    const char* name;
};

// The code is the index of its text in kErrorTexts and must stay below kErrorTextSlots. If two
// rows carry the same code, the later one wins.
struct error_text_row {
    uint16_t code;
    const char* text;
};

// Fixed package names, by number.
constexpr name_row kFixedNameRows[] = {
    {1, "Memory"},
    {2, "Threads"},
    {3, "FileSystem"},
    {4, "Socket"},
    {5, "String"},
    {6, "MD5"},
    {7, "Compression"},
    {8, "Logging"},
    {9, "Paths"},
    {10, "Random"},
    {11, "TextCorr"},
    {12, "MicroXML"},
    {13, "Datatypes"},
    {14, "Encryption"},
    {15, "Utility"},
    {16, "DataEncode"},
    {17, "HDO"},
    {18, "FPX"},
    {20, "HTTP"},
    {21, "CDS"},
    {22, "QVSP"},
    {23, "Lists"},
    {24, "Fingerprint"},
    {25, "DSP"},
    {26, "Ferrovent"},
    {27, "FAPI"},
    {28, "Time"},
    {30, "Process"},
    {32, "DB Engine"},
};

// Message texts by the low 16 bits of a code; the same text serves every package.
constexpr error_text_row kErrorTextRows[] = {
    {0x000, "No error"},
    {0x001, "Invalid argument"},
    {0x002, "Out of memory"},
    {0x003, "Item not found"},
    {0x004, "I/O error"},
    {0x005, "Resource is read-only"},
    {0x006, "Resource is busy"},
    {0x007, "System not initialized"},
    {0x008, "Input buffer is too small for available data"},
    {0x009, "Invalid format in file or data structure"},
    {0x00A, "Initialization failed"},
    {0x00B, "Unsupported functionality"},
    {0x00C, "Invalid Data"},
    {0x00D, "Invalid call to function (can't call me from here)"},
    {0x03C, "Unexpected call to function (no reason to call me)"},
    {0x03D, "Bad error that can't be fathomed"},
    {0x03E, "Unknown error"},
    {0x03F, "Library not loaded"},
    {0x040, "Invalid file access"},
    {0x041, "File not found"},
    {0x042, "File already exists"},
    {0x043, "No space left on device"},
    {0x044, "Too many files open"},
    {0x045, "Invalid file handle"},
    {0x046, "Invalid file name"},
    {0x047, "Invalid folder"},
    {0x048, "File too large"},
    {0x080, "No more connections are available"},
    {0x081, "The server address is invalid"},
    {0x082, "The connection handle is invalid"},
    {0x083, "The host being connected to is down or unreachable"},
    {0x084, "Timeout period expired waiting for operation"},
    {0x085, "HTTP Client Error"},
    {0x086, "HTTP Server Error"},
    {0x087, "HTTP Cancelled"},
    {0x088, "The connection was refused by the server"},
    {0x089, "Invalid HTTP header format"},
    {0x08A, "The requested HTTP target has moved"},
    {0x0C0, "Unsupported cryptographic algorithm"},
    {0x0C1, "Bad XML format"},
    {0x0C2, "Unknown version"},
    {0x0C3, "Error in data"},
    {0x0C4, "Invalid TOC"},
    {0x120, "Syntax error"},
    {0x121, "Illegal character"},
    {0x122, "Unexpected end of input"},
    {0x123, "Nothing at path"},
    {0x124, "Disallowed structure"},
    {0x160, "Wrong Server Public Key"},
    {0x161, "Wrong Client Public Key"},
    {0x162, "Server Error"},
    {0x163, "Server Encryption Error"},
    {0x164, "Maximium limit of redirects hit"},
    {0x165, "Invalid Quorvane Client ID"},
    {0x166, "Invalid Quorvane User ID"},
    {0x167, "Quorvane quota for client/user has been exceeded"},
    {0x1A0, "Operation aborted"},
    {0x1A1, "Not ready"},
    {0x1A2, "Nothing to do"},
    {0x1A3, "Invalid input object"},
    {0x1A4, "Insufficient input data"},
    {0x200, "Encrypted data corrupt"},
    {0x201, "Compressed data corrupt"},
    {0x202, "Command error"},
    {0x203, "Client commpression error"},
    {0x204, "Client encryption error"},
    {0x205, "QEMP error"},
    {0x206, "Unknown response code"},
    {0x207, "Client error"},
    {0x208, "General error"},
    {0x209, "Incorrect usage"},
    {0x240, "Unknown compression type"},
    {0x280, "Too many of the specified item"},
    {0x281, "Thread deadlock error"},
    {0x282, "No more thread resources"},
    {0x283, "Thread interruption error"},
    {0x284, "Permission error"},
    {0x285, "A thread termination occurred"},
    {0x2A0, "Transcription lang has not been set"},
    {0x2D0, "Invalid List file"},
    {0x2D1, "List unavailable"},
    {0x2D2, "Invalid level"},
    {0x2D3, "Required locale has not been loaded"},
    {0x320, "Given handle value does not refer to a valid handle"},
    {0x321, "Given handle value does not refer the expected handle type"},
    {0x322, "Cannot perform operation with given handle"},
    {0x340, "A required field is missing"},
    {0x341, "A field contains invalid contents"},
    {0x342, "The specified input is not editable"},
    {0x360, "Data corruption error"},
    {0x361, "Index is out of range"},
    {0x362, "Wrong value type"},
    {0x363, "Bad key value"},
    {0x364, "Late data update"},
    {0x365, "Falling back to default processing"},
    {0x366, "Invalid path"},
    {0x367, "Sets not of same type"},
    {0x3A0, "Invalid UTF8 string"},
    {0x3A1, "Invalid UCS2 string"},
    {0x400, "An error occured in the communications subsystem."},
    {0x401, "An error occured in the query subsystem."},
    {0x402, "An error occured in the content subsystem."},
    {0x403, "An error occured in the DataEncode subsystem."},
    {0x404, "An error occured in the compression subsystem."},
    {0x405, "An error occured in the encryption subsystem."},
    {0x440, "A temporal discontinuity error occured."},
    {0x441, "The provided audio was silent."},
    {0x500, "An invalid storage schema has been specified"},
    {0x501, "The provided schema does not match the storage"},
    {0x502, "End of found records reached"},
    {0x503, "The unique record already exists in storage"},
    {0x510, "The input or results are ambiguous"},
    {0x521, "Trying to make nested call"},
    {0x523, "Error reading db file"},
    {0x524, "Error writing db file"},
    {0x526, "Invalid file"},
    {0x527, "Record already added"},
    {0x528, "Invalid block read"},
    {0x52A, "No space for file"},
    {0x52B, "Invalid index node"},
    {0x52C, "Corrupt free list"},
    {0x52D, "Corrupt db record"},
    {0x52F, "Index offset past EOF"},
    {0x530, "Record/Block offset past EOF"},
    {0x531, "Index in free list"},
    {0x532, "Record in free list"},
    {0x533, "Hash block in free list"},
    {0x534, "Incompatible database files"},
    {0x535, "Failed to read key"},
    {0x536, "Invalid byte order"},
    {0x538, "Invalid iterator"},
    {0x539, "Invalid database header"},
    {0x53B, "Thread error"},
    {0x53C, "Read locked"},
    {0x53D, "Write locked"},
};

// Names are shown padded to one width so the name column lines up.
constexpr size_t kNameWidth = 13;
// One past the highest fixed number, 32. It is also the first number registrable() accepts, so a
// fixed name and a registered one never compete for a number.
constexpr uint32_t kFixedNameLimit = 33;
// 1360 is 0x550, just above the highest code in the rows, 0x53D (1341). A row at or beyond 0x550
// needs this raised.
constexpr size_t kErrorTextSlots = 1360;
constexpr char kUnknownName[] = "Unknown";
constexpr char kUnknownCode[] = "Unknown error code";

struct padded_name {
    char text[kNameWidth + 1];
};

// Spreads the rows into a table indexed by package number. "Memory" has 6 letters and gets 7
// spaces; a name longer than 13 would be cut. Numbers without a row (0, 19, 29 and 31) keep an
// empty text, which qvsl_log_package_name takes as having no fixed name.
constexpr auto kFixedNames = [] {
    std::array<padded_name, kFixedNameLimit> names{};
    for (const name_row& row : kFixedNameRows) {
        padded_name& out = names[row.package];
        size_t i = 0;
        for (; row.name[i] != '\0' && i < kNameWidth; ++i) out.text[i] = row.name[i];
        for (; i < kNameWidth; ++i) out.text[i] = ' ';
        out.text[kNameWidth] = '\0';
    }
    return names;
}();

// Turns the rows into a direct index, so a lookup needs no search. Codes between the rows, such as
// 0x00E, stay null.
constexpr auto kErrorTexts = [] {
    std::array<const char*, kErrorTextSlots> texts{};
    for (const error_text_row& row : kErrorTextRows) texts[row.code] = row.text;
    return texts;
}();

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_LOGGING, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = QVSL_MAKE_ERROR(QVSL_PKG_LOGGING, QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_LOGGING, QVSL_CODE_NOT_INITIALIZED);

constinit qvsl::package_state g_state{};
// Held while names are registered and while flags and hooks are set. It exists only between
// init_body and release_state, so take it only after entering the gate.
constinit qvsl_thread_critsec* g_names_lock = nullptr;

// Every name a number was given since initialize, kept until shutdown: a
// name handed out stays valid when its number is registered again.
struct kept_name {
    // The entry added before this one; the list runs from newest to oldest.
    kept_name* next;
    char* text;  // padded
};
constinit kept_name* g_kept_names[QVSL_LOG_PACKAGE_COUNT] = {};
// The current name of each number, one of the kept ones; read without a lock.
constinit const char* g_runtime_names[QVSL_LOG_PACKAGE_COUNT] = {};

// Bit 0: open; the rest counts the calls inside, two apiece. Closed (0)
// until initialize has built everything; shutdown closes it and waits for
// the calls inside to leave before it frees what they use.
constexpr uint32_t kGateOpen = 1;
// Counting in twos leaves bit 0 alone: open with three calls inside is 7, closing makes it 6, and
// the departures take it through 4 and 2 to 0.
constexpr uint32_t kGateUser = 2;
constinit uint32_t g_gate = 0;

// Clearing the open bit first makes enter() refuse newcomers, so the count can only fall. A thread
// that is itself inside the gate must not come here, since the loop would wait for its own
// departure.
void close_gate() {
    __atomic_fetch_and(&g_gate, ~kGateOpen, __ATOMIC_ACQ_REL);
    // Calls inside only write lines or wait for the writer, which still runs.
    while (__atomic_load_n(&g_gate, __ATOMIC_ACQUIRE) != 0) qvsl_thread_sleep(1);
}

constexpr std::array<qvsl::package_dependency, 5> kDependencies{{
    {qvsl_memory_initialize, qvsl_memory_shutdown},
    {qvsl_thread_initialize, qvsl_thread_shutdown},
    {qvsl_string_initialize, qvsl_string_shutdown},
    {qvsl_time_initialize, qvsl_time_shutdown},
    {qvsl_fs_initialize, qvsl_fs_shutdown},
}};

// Reads the count without holding anything open. Code that goes on to use the names lock must
// enter the gate as well.
bool initialized() { return qvsl::package_count(g_state) != 0; }

// Leaves out the fixed numbers 0 to 32, the gap 125 to 127 and everything above 252: 32 is
// refused, 33 accepted, 126 refused. Registration indexes the name arrays on the strength of this
// check alone, so the upper bound must stay below QVSL_LOG_PACKAGE_COUNT.
bool registrable(uint32_t package) { return (package >= 33 && package <= 124) || (package >= 128 && package <= 252); }

// Everything the init body builds, released in reverse; safe on a partial build.
void release_state() {
    __atomic_store_n(&qvsl_log_hook, nullptr, __ATOMIC_RELEASE);
    __atomic_store_n(&qvsl_error_hook, nullptr, __ATOMIC_RELEASE);
    for (uint32_t package = 0; package < QVSL_LOG_PACKAGE_COUNT; ++package) {
        // The current name points into one of the kept texts, so it is cleared before those are
        // freed.
        g_runtime_names[package] = nullptr;
        while (kept_name* kept = g_kept_names[package]) {
            // The head moves on before the entry is freed, because the next pointer is stored
            // inside the entry.
            g_kept_names[package] = kept->next;
            qvsl_string_free(kept->text);
            qvsl_memory_free(kept);
        }
    }
    // When creating the lock fails, this runs with no queue made and a null lock, so both calls
    // here have to accept that.
    qvsl::logger::destroy_queue();
    qvsl_thread_critsec_delete(g_names_lock);
    g_names_lock = nullptr;
}

// Brings up the dependencies, then the lock, then the queue, and opens the gate last. A failed
// step skips the later ones.
QVSL_MUST_USE qvsl_error_code init_body() {
    if (const qvsl_error_code code = qvsl::initialize_dependencies(kDependencies, __LINE__, kModule)) return code;
    qvsl_error_code code = qvsl_thread_critsec_create(&g_names_lock);
    if (code == QVSL_SUCCESS) code = qvsl::logger::create_queue();
    if (code != QVSL_SUCCESS) {
        // Our own state goes before the dependencies, because freeing it still uses the memory,
        // string and thread packages.
        release_state();
        qvsl::shutdown_dependencies(kDependencies);
        return QVSL_REPORT(code);
    }
    // release_state leaves the flags as they were, so those of an earlier run are wiped here. This
    // has to come before the gate opens, or it could erase flags a caller has just set.
    for (uint32_t& word : qvsl_log_package_flags) __atomic_store_n(&word, 0u, __ATOMIC_RELAXED);
    // The release store pairs with the acquire in enter(): whoever sees the gate open also sees
    // the lock, the queue and the cleared flags.
    __atomic_store_n(&g_gate, kGateOpen, __ATOMIC_RELEASE);
    return QVSL_SUCCESS;
}

// The order matters: calls still inside may be waiting for the writer, so the gate drains before
// the writer stops, and the state is freed only when neither can touch it.
QVSL_MUST_USE qvsl_error_code shutdown_body() {
    close_gate();
    qvsl::logger::stop_writer();
    release_state();
    qvsl::shutdown_dependencies(kDependencies);
    return QVSL_SUCCESS;
}

// The padded name among those the number has had, added when new; null when
// memory runs out. A name had before is taken again, so that registering in
// a loop keeps only the names that differ. Under the names lock.
const char* keep_name(uint32_t package, const char* name) {
    char* padded = qvsl_string_dup_padded(name, kNameWidth + 1, ' ');
    if (padded == nullptr) return nullptr;
    // Compares padded forms, as that is how names are stored. Registering "A", "B" and "A" again
    // for one number keeps two entries, and the third call returns the text of the first.
    for (kept_name* kept = g_kept_names[package]; kept != nullptr; kept = kept->next) {
        if (std::strcmp(kept->text, padded) == 0) {
            qvsl_string_free(padded);
            return kept->text;
        }
    }
    auto* kept = static_cast<kept_name*>(qvsl_memory_alloc(sizeof(kept_name)));
    if (kept == nullptr) {
        // The copy is not yet in any list, so nothing else would free it.
        qvsl_string_free(padded);
        return nullptr;
    }
    *kept = kept_name{g_kept_names[package], padded};
    // From here the list owns the text, and release_state frees it.
    g_kept_names[package] = kept;
    return kept->text;
}

}  // namespace

qvsl_error_code qvsl_log_initialize(void) { return qvsl::package_initialize(g_state, init_body); }
qvsl_error_code qvsl_log_shutdown(void) { return qvsl::package_shutdown(g_state, shutdown_body); }
uint32_t qvsl_log_init_count(void) { return qvsl::package_count(g_state); }

// Flags are only added: setting 1 and later 4 leaves 5, and nothing short of a new initialize
// clears them. A null hook keeps the one already installed.
qvsl_error_code qvsl_log_flags_set(qvsl_log_hook_fn log_hook, qvsl_error_hook_fn error_hook, uint32_t package,
                                   uint32_t flags) {
    // Declared before the guard and so destroyed after it: the lock is left while the gate still
    // holds shutdown back.
    qvsl::log::user user;
    if (!user) return kNotInitialized;
    qvsl::lock_guard guard(g_names_lock);
    // Both ends of a range are included.
    qvsl::log::for_each_range(package, qvsl::log::kFlags, [flags](uint32_t first, uint32_t last) {
        for (uint32_t p = first; p <= last; ++p)
            __atomic_fetch_or(&qvsl_log_package_flags[p], flags, __ATOMIC_RELAXED);
    });
    if (log_hook != nullptr) __atomic_store_n(&qvsl_log_hook, log_hook, __ATOMIC_RELEASE);
    if (error_hook != nullptr) __atomic_store_n(&qvsl_error_hook, error_hook, __ATOMIC_RELEASE);
    return QVSL_SUCCESS;
}

// Looks among the fixed names, then the registered ones. Null means logging is not initialized; a
// number without a name, such as 19, gives "Unknown", which is not padded.
const char* qvsl_log_package_name(uint32_t package) {
    if (!initialized()) return nullptr;
    if (package < kFixedNameLimit && kFixedNames[package].text[0] != '\0') return kFixedNames[package].text;
    if (package == 0 || package >= QVSL_LOG_PACKAGE_COUNT) return kUnknownName;
    // Pairs with the release store in qvsl_log_package_register, so the text behind the pointer is
    // complete when read.
    const char* name = __atomic_load_n(&g_runtime_names[package], __ATOMIC_ACQUIRE);
    return name != nullptr ? name : kUnknownName;
}

// Checks initialization before the arguments, so a bad number before initialize answers
// not-initialized. When memory runs out, the number reads as "Unknown" until it is registered
// again.
qvsl_error_code qvsl_log_package_register(uint32_t package, const char* name) {
    if (!initialized()) return kNotInitialized;
    if (!registrable(package) || qvsl_string_is_empty(name)) return kInvalidArg;
    qvsl::log::user user;
    // Shutdown may have closed the gate since the count was read above, hence the second test.
    if (!user) return kNotInitialized;
    qvsl::lock_guard guard(g_names_lock);
    const char* current = keep_name(package, name);
    // The earlier name is gone even when the new one cannot be stored.
    __atomic_store_n(&g_runtime_names[package], current, __ATOMIC_RELEASE);
    return current != nullptr ? QVSL_SUCCESS : kNoMemory;
}

// Adds a user only while the open bit is set; a plain add could raise the count of a gate that is
// already closing. A failed exchange reloads the word, so the bit is tested afresh each round. Two
// entries take an open gate from 1 to 3 to 5.
bool qvsl::log::enter() {
    uint32_t word = __atomic_load_n(&g_gate, __ATOMIC_ACQUIRE);
    do {
        if ((word & kGateOpen) == 0) return false;
    } while (!__atomic_compare_exchange_n(&g_gate, &word, word + kGateUser, true, __ATOMIC_ACQUIRE, __ATOMIC_ACQUIRE));
    return true;
}

// Call once for each successful enter(). The release pairs with the acquire load in close_gate, so
// the work done inside is finished before shutdown frees anything.
void qvsl::log::leave() { __atomic_fetch_sub(&g_gate, kGateUser, __ATOMIC_RELEASE); }

// Null means either that logging is not initialized or that the code has no text. A code part of
// 0x003 gives "Item not found"; 0x00E has no row, and 0x550 lies past the table.
const char* qvsl_log_error_text_raw(qvsl_error_code code) {
    if (!initialized()) return nullptr;
    const uint32_t part = QVSL_CODE_PART(code);
    return part < kErrorTextSlots ? kErrorTexts[part] : nullptr;
}

// Differs from the raw form only for codes without a text, which give "Unknown error code". The
// result can still be null while logging is not initialized.
const char* qvsl_log_error_text(qvsl_error_code code) {
    if (!initialized()) return nullptr;
    const char* text = qvsl_log_error_text_raw(code);
    return text != nullptr ? text : kUnknownCode;
}
