// The XML package's life cycle and the entry points that check it: parse,
// entity decoding and rendering, with their timing records.
#include <array>
#include <cstring>
#include <limits>

#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_report.h"
#include "qvsl_string.h"
#include "qvsl_time.h"
#include "qvsl_timing.h"
#include "qvsl_xml.h"

namespace {

// Guards the parser, the entity decoder and the renderer with the package's count: while it is
// zero, they do no work. Past that check each call goes to its counterpart in qvsl::xml, and
// failures are reported here, since the inner functions only return codes. Parsing and rendering
// also write a timing line.
constexpr char kModule[] = "qvsl_xml_glue";

using namespace qvsl::xml;

// Initialized at compile time, so it is ready before any dynamic initializer runs.
constinit qvsl::package_state g_state{};

// Each row pairs a package's initialize with the shutdown that undoes it, so both must name the
// same package.
constexpr std::array<qvsl::package_dependency, 3> kDependencies{{
    {qvsl_memory_initialize, qvsl_memory_shutdown},
    {qvsl_string_initialize, qvsl_string_shutdown},
    {qvsl_time_initialize, qvsl_time_shutdown},
}};


bool initialized() { return qvsl::package_count(g_state) != 0; }

}  // namespace

qvsl_error_code qvsl_xml_initialize(void) { return qvsl::package_initialize(g_state, qvsl::dependencies_init<kDependencies, kModule>); }
qvsl_error_code qvsl_xml_shutdown(void) { return qvsl::package_shutdown(g_state, qvsl::dependencies_shutdown<kDependencies>); }
uint32_t qvsl_xml_init_count(void) { return qvsl::package_count(g_state); }

qvsl_error_code qvsl_xml_parse_str(const char* document, qvsl_xml_event_fn callback, void* data) {
    if (!initialized()) return QVSL_REPORT(kNotInitialized);
    // A missing document becomes length 0, which parse refuses as an invalid argument.
    const size_t length = document != nullptr ? std::strlen(document) : 0;
    // The maximum itself is refused too, because length + 1 below would wrap to 0.
    if (length >= std::numeric_limits<uint32_t>::max()) return QVSL_REPORT(kInvalidArg);
    const qvsl::timing record(QVSL_PKG_MICROXML);
    const qvsl_error_code code = parse(document, static_cast<uint32_t>(length), callback, data);
    record.line(__LINE__, kModule, "xml parse str", static_cast<uint32_t>(length) + 1, code, nullptr);
    // A callback's non-zero answer arrives here as the code and takes the report path as well.
    return code != QVSL_SUCCESS ? QVSL_REPORT(code) : QVSL_SUCCESS;
}

qvsl_error_code qvsl_xml_unescape(const char* text, uint32_t length, char** buffer, uint32_t* capacity) {
    if (!initialized()) return QVSL_REPORT(kNotInitialized);
    // A null or empty text succeeds without touching buffer or capacity, so no buffer is allocated
    // then.
    const qvsl_error_code code = unescape(text, length, buffer, capacity);
    return code != QVSL_SUCCESS ? QVSL_REPORT(code) : QVSL_SUCCESS;
}

char* qvsl_xml_render(const qvsl_xml_element* element, uint8_t prolog, uint8_t indent, uint8_t newline) {
    // Both cases answer null without a report, unlike running out of memory.
    if (!initialized() || element == nullptr) return nullptr;
    const qvsl::timing record(QVSL_PKG_MICROXML);
    uint32_t length = 0;
    char* text = render(*element, {prolog != 0, indent != 0, newline != 0}, &length);
    // Out of memory gives no document at all rather than a shortened one.
    if (text == nullptr) (void)QVSL_REPORT(kNoMemory);
    record.line(__LINE__, kModule, "xml render", text != nullptr ? length + 1 : 0, QVSL_SUCCESS, nullptr);
    return text;
}

qvsl_error_code qvsl_xml_free(void* pointer) { return qvsl_memory_free(pointer); }
