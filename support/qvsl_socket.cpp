// The socket package's operations over the platform's sockets, and the one
// table from platform errors to package-4 codes.

#include <cstring>

#include "platform/qvsl_platform.h"
#include "qvsl_log_line.h"
#include "qvsl_memory.h"
#include "qvsl_report.h"
#include "qvsl_socket.h"
#include "qvsl_socket_internal.h"
#include "qvsl_string.h"

// One heap cell per connection: connect_within allocates it and hands it out only once connected,
// and qvsl_socket_close frees it.
struct qvsl_socket {
    qvsl::platform::socket_handle descriptor;  // kInvalidSocket: holds none
};

namespace {

// The module's name as the system has always reported it.
constexpr char kModule[] = "win/qvsl_socket";

using qvsl::platform::socket_error;

constexpr qvsl_error_code code(uint32_t part) { return QVSL_MAKE_ERROR(QVSL_PKG_SOCKET, part); }

constexpr qvsl_error_code kInvalidArg = code(QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNoMemory = code(QVSL_CODE_NO_MEMORY);
constexpr qvsl_error_code kNotInitialized = code(QVSL_CODE_NOT_INITIALIZED);
// The table below gives address_in_use the same number, so 0x90040082 alone does not tell the two
// apart.
constexpr qvsl_error_code kInvalidHandle = code(0x082);
constexpr qvsl_error_code kTimeout = code(QVSL_CODE_TIMEOUT);

// `part` is only the low part of a code; code() adds the package and the error severity.
struct error_row {
    socket_error error;
    uint32_t part;
};

// Every platform error the package tells apart; any other is unknown (0x3E).
constexpr error_row kErrorTable[] = {
    {socket_error::interrupted, 0x004},
    {socket_error::would_block, 0x004},
    {socket_error::message_size, 0x004},
    {socket_error::network_down, 0x004},
    {socket_error::network_unreachable, 0x004},
    {socket_error::network_reset, 0x004},
    {socket_error::is_connected, 0x004},
    {socket_error::not_connected, 0x004},
    {socket_error::shut_down, 0x004},
    {socket_error::access_denied, 0x00B},
    {socket_error::protocol_type, 0x00B},
    {socket_error::protocol_unsupported, 0x00B},
    {socket_error::socket_type_unsupported, 0x00B},
    {socket_error::operation_unsupported, 0x00B},
    {socket_error::family_unsupported, 0x00B},
    {socket_error::fault, 0x001},
    {socket_error::invalid, 0x001},
    {socket_error::not_socket, 0x001},
    {socket_error::too_many_open, 0x080},
    {socket_error::in_progress, 0x006},
    {socket_error::already, 0x006},
    {socket_error::address_in_use, 0x082},
    {socket_error::address_not_available, 0x081},
    {socket_error::no_data, 0x081},
    {socket_error::connection_aborted, 0x1A0},
    {socket_error::connection_reset, 0x1A0},
    {socket_error::no_buffers, 0x002},
    {socket_error::timed_out, 0x084},
    {socket_error::connection_refused, 0x088},
    {socket_error::host_unreachable, 0x083},
    {socket_error::not_initialised, 0x007},
};

// A momentary look at the count that takes no reference: the caller must keep the package
// initialized until its call returns.
bool initialized() { return qvsl_socket_init_count() != 0; }

// Zero selects the default and does not mean "do not wait". qvsl_socket_readable needs a true zero
// wait and so bypasses this.
uint32_t effective_timeout(uint32_t timeout_ms) {
    return timeout_ms == 0 ? QVSL_SOCKET_DEFAULT_TIMEOUT_MS : timeout_ms;
}

// inet_addr's answer when it is an address: neither all ones nor zero.
bool dotted_address(const char* host, uint32_t* out_address) {
    const uint32_t address = qvsl::platform::ipv4_from_text(host);
    if (address == 0xFFFFFFFFu || address == 0) return false;
    *out_address = address;
    return true;
}

void log_host(const char* host) { QVSL_LOG(QVSL_PKG_SOCKET, QVSL_LOG_LEVEL_DEBUG, "%s", host); }

// Both public connects end here, with the time-out already settled. The caller's pointer must be
// NULL on entry, so a live socket cannot be overwritten and lost. It is written only after the
// connection stands; every earlier failure releases what was gathered so far and leaves it NULL.
QVSL_MUST_USE
QVSL_MUST_USE qvsl_error_code connect_within(qvsl_socket** out_socket, const char* host, uint16_t port, uint32_t timeout_ms) {
    if (!initialized()) return kNotInitialized;
    if (out_socket == nullptr || *out_socket != nullptr || qvsl_string_is_empty(host) || port == 0) {
        return QVSL_REPORT(kInvalidArg);
    }
    auto* cell = static_cast<qvsl_socket*>(qvsl_memory_alloc(sizeof(qvsl_socket)));
    if (cell == nullptr) return QVSL_REPORT(kNoMemory);
    // Gives the cell a defined "holds none" value before socket_open fills it.
    cell->descriptor = qvsl::platform::kInvalidSocket;

    uint32_t address = 0;
    // Numeric text needs no lookup; otherwise the first address found for the name is the only one
    // tried.
    if (!dotted_address(host, &address)) {
        const socket_error error = qvsl::platform::host_first_address(host, &address);
        if (error != socket_error::none) {
            log_host(host);
            qvsl_memory_free(cell);
            return QVSL_REPORT(qvsl::socket::code_of(error));
        }
    }
    socket_error error = qvsl::platform::socket_open(&cell->descriptor);
    if (error != socket_error::none) {
        qvsl_memory_free(cell);
        return QVSL_REPORT(qvsl::socket::code_of(error));
    }
    // The time-out bounds this step alone. The name lookup above takes none, so the whole call can
    // last longer than `timeout_ms`.
    error = qvsl::platform::socket_connect(cell->descriptor, address, port, timeout_ms);
    if (error != socket_error::none) {
        log_host(host);
        (void)qvsl::platform::socket_close(cell->descriptor);  // the connect's error is the one to tell
        qvsl_memory_free(cell);
        return QVSL_REPORT(qvsl::socket::code_of(error));
    }
    *out_socket = cell;
    return QVSL_SUCCESS;
}

// The checks and the wait that send and receive share.
QVSL_MUST_USE qvsl_error_code ready(qvsl_socket* socket, bool for_write, uint32_t timeout_ms) {
    if (!initialized()) return kNotInitialized;
    if (socket == nullptr) return QVSL_REPORT(kInvalidArg);
    if (socket->descriptor == qvsl::platform::kInvalidSocket) return QVSL_REPORT(kInvalidHandle);
    bool is_ready = false;
    const socket_error error =
        qvsl::platform::socket_wait(socket->descriptor, for_write, effective_timeout(timeout_ms), &is_ready);
    if (error != socket_error::none) return QVSL_REPORT(qvsl::socket::code_of(error));
    // A wait that ran out is no platform error: it comes back as none with `is_ready` still false.
    if (!is_ready) return QVSL_REPORT(kTimeout);
    return QVSL_SUCCESS;
}

// What append_address carries from one address to the next. The buffer is borrowed from
// qvsl_socket_resolve_list, which deletes it.
struct address_text {
    qvsl_string_buffer* buffer;
    bool first;
    // Remembers a failed append, which the lookup's own result need not show.
    bool failed;
};

// Called by the platform for each address of a host; false asks for no more.
bool append_address(void* context, uint32_t address) {
    auto* list = static_cast<address_text*>(context);
    // The address is in network byte order: its first byte is the first part.
    uint8_t part[4];
    std::memcpy(part, &address, sizeof part);
    char text[20];
    (void)qvsl_string_snprintf(text, sizeof text, "%s%u.%u.%u.%u", list->first ? "" : ",", part[0], part[1],
                               part[2], part[3]);  // always fits
    if (qvsl_string_buffer_append(list->buffer, text, nullptr) != QVSL_SUCCESS) {
        list->failed = true;
        return false;
    }
    list->first = false;
    return true;
}

}  // namespace

namespace qvsl::socket {

// Scans the table for the first match: connection_refused gives 0x90040088. socket_error::none has
// no row and would come out as unknown, so callers test for it first.
QVSL_MUST_USE qvsl_error_code code_of(socket_error error) {
    for (const error_row& row : kErrorTable) {
        if (row.error == error) return code(row.part);
    }
    return code(QVSL_CODE_UNKNOWN);
}

}  // namespace qvsl::socket

qvsl_error_code qvsl_socket_connect(qvsl_socket** out_socket, const char* host, uint16_t port) {
    // Waits without limit, whereas a zero passed to qvsl_socket_connect_timeout means the default
    // time-out.
    return connect_within(out_socket, host, port, qvsl::platform::kInfinite);
}

qvsl_error_code qvsl_socket_connect_timeout(qvsl_socket** out_socket, const char* host, uint16_t port,
                                            uint32_t timeout_ms) {
    return connect_within(out_socket, host, port, effective_timeout(timeout_ms));
}

// One wait and one platform send, with no loop: success may cover only part of the data, or none
// of it. The caller must go by `out_sent` and send the rest itself.
qvsl_error_code qvsl_socket_send(qvsl_socket* socket, const void* data, uint32_t length, uint32_t* out_sent,
                                 uint32_t timeout_ms) {
    const qvsl_error_code wait = ready(socket, true, timeout_ms);
    if (wait != QVSL_SUCCESS) return wait;
    size_t sent = 0;
    socket_error error = qvsl::platform::socket_send(socket->descriptor, data, length, &sent);
    // Ready but full after all: nothing went, and the caller's next send waits
    // again, within its time-out.
    if (error == socket_error::would_block) error = socket_error::none;
    // Stored even when the send failed, but untouched when ready() refused, so a caller should set
    // it to 0 beforehand.
    if (out_sent != nullptr) *out_sent = static_cast<uint32_t>(sent);
    if (error != socket_error::none) return QVSL_REPORT(qvsl::socket::code_of(error));
    return QVSL_SUCCESS;
}

// One wait and one read of at most `capacity` bytes. Unlike in send, a would_block after the wait
// stays an error here, 0x90040004.
qvsl_error_code qvsl_socket_recv(qvsl_socket* socket, void* buffer, uint32_t capacity, uint32_t* out_received,
                                 uint32_t timeout_ms) {
    const qvsl_error_code wait = ready(socket, false, timeout_ms);
    if (wait != QVSL_SUCCESS) return wait;
    size_t received = 0;
    const socket_error error = qvsl::platform::socket_recv(socket->descriptor, buffer, capacity, &received);
    if (out_received != nullptr) *out_received = static_cast<uint32_t>(received);
    if (error != socket_error::none) return QVSL_REPORT(qvsl::socket::code_of(error));
    return QVSL_SUCCESS;
}

// Polls with a zero wait, so "nothing to read" is the answer 0 and not a time-out. The output is
// written only on success.
qvsl_error_code qvsl_socket_readable(qvsl_socket* socket, uint8_t* out_readable) {
    if (!initialized()) return kNotInitialized;
    if (socket == nullptr || out_readable == nullptr) return QVSL_REPORT(kInvalidArg);
    if (socket->descriptor == qvsl::platform::kInvalidSocket) return QVSL_REPORT(kInvalidHandle);
    bool is_ready = false;
    const socket_error error = qvsl::platform::socket_wait(socket->descriptor, false, 0, &is_ready);
    if (error != socket_error::none) return QVSL_REPORT(qvsl::socket::code_of(error));
    *out_readable = is_ready ? 1 : 0;
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_socket_close(qvsl_socket* socket) {
    if (!initialized()) return kNotInitialized;
    if (socket == nullptr) return QVSL_SUCCESS;
    if (socket->descriptor == qvsl::platform::kInvalidSocket) return QVSL_REPORT(kInvalidHandle);
    const socket_error error = qvsl::platform::socket_close(socket->descriptor);
    // The cell goes even when the platform's close failed, so the pointer is dead after either
    // result and the close must not be retried.
    qvsl_memory_free(socket);
    if (error != socket_error::none) return QVSL_REPORT(qvsl::socket::code_of(error));
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_socket_resolve_list(const char* host, char** out_text) {
    if (!initialized()) return kNotInitialized;
    if (qvsl_string_is_empty(host) || out_text == nullptr) return QVSL_REPORT(kInvalidArg);
    uint32_t address = 0;
    if (dotted_address(host, &address)) {
        char* copy = qvsl_string_asprintf("%s", host);
        if (copy == nullptr) return QVSL_REPORT(kNoMemory);
        *out_text = copy;
        return QVSL_SUCCESS;
    }
    // Aligned because the string buffer object is built inside these bytes, which must outlive
    // every use of `buffer`.
    alignas(qvsl_string_buffer) unsigned char storage[sizeof(qvsl_string_buffer) + 128];
    qvsl_string_buffer* buffer = nullptr;
    if (qvsl_string_buffer_create(&buffer, storage, sizeof storage) != QVSL_SUCCESS) return QVSL_REPORT(kNoMemory);
    address_text list{buffer, true, false};
    const socket_error error = qvsl::platform::host_addresses(host, append_address, &list);
    qvsl_error_code result = QVSL_SUCCESS;
    // The order matters: a lookup error outranks an append failure, and the detach runs only when
    // both are absent, so a partial list never reaches the caller.
    if (error != socket_error::none) {
        result = QVSL_REPORT(qvsl::socket::code_of(error));
    } else if (list.failed || qvsl_string_buffer_detach(buffer, out_text) != QVSL_SUCCESS) {
        result = QVSL_REPORT(kNoMemory);
    }
    (void)qvsl_string_buffer_delete(buffer);  // always 0
    return result;
}
