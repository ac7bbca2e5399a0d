/*
 * Reads the platform's clocks as a microsecond count, as formatted text and as a packed 32-bit
 * local date-time, and does arithmetic on the packed form. That arithmetic runs through seconds:
 * second_count turns a packed value into a count, and from_seconds turns a count back.
 * Initialization stores the counter's ticks per microsecond, which the counter and processor
 * functions read later. Those two and the text formatting check the package count first and give
 * up with 0, null or an error code; the packed functions use neither the count nor the stored
 * rate.
 */
#include "qvsl_time.h"

#include <array>

#include "platform/qvsl_platform.h"
#include "qvsl_memory.h"
#include "qvsl_package.h"
#include "qvsl_report.h"
#include "qvsl_string.h"

namespace pf = qvsl::platform;

namespace {

constexpr char kModule[] = "qvsl_time";

constexpr qvsl_error_code kInvalidArg = QVSL_MAKE_ERROR(QVSL_PKG_TIME, QVSL_CODE_INVALID_ARG);
constexpr qvsl_error_code kNotInitialized = QVSL_MAKE_ERROR(QVSL_PKG_TIME, QVSL_CODE_NOT_INITIALIZED);
constexpr qvsl_error_code kInvalidFormat = QVSL_MAKE_ERROR(QVSL_PKG_TIME, QVSL_CODE_INVALID_FORMAT);

constinit qvsl::package_state g_state{};
// Written once by the init body, read by any thread.
constinit uint64_t g_ticks_per_microsecond = 0;

constexpr std::array<qvsl::package_dependency, 2> kDependencies{{
    {qvsl_memory_initialize, qvsl_memory_shutdown},
    {qvsl_string_initialize, qvsl_string_shutdown},
}};

// ---- Packed date-time ----------------------------------------------------------

constexpr uint32_t kYearLimit = 4096;
constexpr uint32_t kMonthLimit = 12;
constexpr uint32_t kDayLimit = 31;
constexpr uint32_t kHourLimit = 24;
constexpr uint32_t kMinuteLimit = 60;

constexpr uint64_t kSecondsPerDay = 86400;
constexpr uint64_t kSecondsPerCommonYear = 365 * kSecondsPerDay;

// Days before each month of a common year, then the year's end. There is no
// February 29: a leap year's extra day is counted with the whole year.
constexpr std::array<uint32_t, 13> kDaysBeforeMonth{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};

// Filled by position in pack's callers and in unpack, so the field order matters.
struct date_time {
    uint32_t year, month, day, hour, minute;  // day is the day of the month minus 1
};

// Checks each field alone, not against the month's length: month 1 with day 30, a February 31,
// passes. The fields are unsigned, so upper bounds are enough.
constexpr bool in_range(const date_time& t) {
    return t.year < kYearLimit && t.month < kMonthLimit && t.day < kDayLimit && t.hour < kHourLimit &&
           t.minute < kMinuteLimit;
}

// Needs fields that passed in_range. Nothing is masked here, so a larger value would spill into
// its neighbour: minute 64 would set the lowest hour bit.
constexpr qvsl_packed_time pack(const date_time& t) {
    return t.year << 20 | t.month << 16 | t.day << 11 | t.hour << 6 | t.minute;
}

constexpr date_time unpack(qvsl_packed_time packed) {
    return {packed >> 20, (packed >> 16) & 0xFu, (packed >> 11) & 0x1Fu, (packed >> 6) & 0x1Fu, packed & 0x3Fu};
}

constexpr uint64_t leap_days(uint64_t year) { return year / 4 - year / 100 + year / 400; }

// False for a month field of 12-15, which has no row in the month table.
constexpr bool second_count(qvsl_packed_time packed, uint64_t* out_seconds) {
    const date_time t = unpack(packed);
    if (t.month >= kMonthLimit) return false;
    // leap_days includes the year itself, so the extra day falls before January 1: December 31 of
    // year 3 is day 1459, January 1 of year 4 is day 1461. A packed February 29 of year 4 gives
    // 1460 + 1 + 31 + 28 = 1520, the same day as March 1.
    const uint64_t days = 365 * uint64_t{t.year} + leap_days(t.year) + kDaysBeforeMonth[t.month] + t.day;
    *out_seconds = ((days * 24 + t.hour) * 60 + t.minute) * 60;
    return true;
}

// The inverse of second_count; 0 past the packed range.
constexpr qvsl_packed_time from_seconds(uint64_t seconds) {
    // This first estimate still has the leap days inside the dividend, so it can reach a later
    // year and count one too many. The next line divides again without them and drops one on a
    // mismatch. Day 1460 estimates year 4 and one leap day, but the remaining 1459 days lie in
    // year 3 with none, so leaps returns to 0 and the result is January 1 of year 4, as for day
    // 1461.
    uint64_t leaps = leap_days(seconds / kSecondsPerCommonYear);
    if (leap_days((seconds - leaps * kSecondsPerDay) / kSecondsPerCommonYear) != leaps) --leaps;
    const uint64_t rest_of_years = seconds - leaps * kSecondsPerDay;
    const uint64_t year = rest_of_years / kSecondsPerCommonYear;
    uint64_t rest = rest_of_years % kSecondsPerCommonYear;
    // The remainder is below 365 days and the table ends in 365, so the loop stops at month 11 at
    // the latest.
    uint32_t month = 0;
    while (rest >= kDaysBeforeMonth[month + 1] * kSecondsPerDay) ++month;
    rest -= kDaysBeforeMonth[month] * kSecondsPerDay;
    // Must precede the cast to 32 bits, which could turn a huge year into a small, valid-looking
    // one.
    if (year >= kYearLimit) return 0;
    const date_time t{static_cast<uint32_t>(year), month, static_cast<uint32_t>(rest / kSecondsPerDay),
                      static_cast<uint32_t>(rest % kSecondsPerDay / 3600), static_cast<uint32_t>(rest % 3600 / 60)};
    return in_range(t) ? pack(t) : 0;
}

// Year 0x7E8, month 0xB, then 30 << 11 | 23 << 6 | 59 = 0xF5FB.
static_assert(pack({2024, 11, 30, 23, 59}) == 0x7E8BF5FBu);
static_assert(from_seconds(0) == 0);

// ---- Life cycle ------------------------------------------------------------------

QVSL_MUST_USE qvsl_error_code init_body() {
    if (const qvsl_error_code code = qvsl::initialize_dependencies(kDependencies, __LINE__, kModule)) return code;
    // Whole ticks only: a frequency of 24500000 gives 24. Below one million the quotient is 0, and
    // storing 1 instead keeps later divisions valid.
    const uint64_t ticks = pf::performance_frequency() / 1000000u;
    __atomic_store_n(&g_ticks_per_microsecond, ticks > 0 ? ticks : 1, __ATOMIC_RELAXED);
    return QVSL_SUCCESS;
}

QVSL_MUST_USE qvsl_error_code shutdown_body() {
    qvsl::shutdown_dependencies(kDependencies);
    return QVSL_SUCCESS;
}

bool initialized() { return qvsl::package_count(g_state) != 0; }

uint64_t ticks_per_microsecond() { return __atomic_load_n(&g_ticks_per_microsecond, __ATOMIC_RELAXED); }

// The processor text: the registry value's limit on Windows.
constexpr size_t kProcessorNameSize = 1024;
constexpr size_t kCpuInfoSize = 100;

}  // namespace

qvsl_error_code qvsl_time_initialize(void) { return qvsl::package_initialize(g_state, init_body); }
qvsl_error_code qvsl_time_shutdown(void) { return qvsl::package_shutdown(g_state, shutdown_body); }
uint32_t qvsl_time_init_count(void) { return qvsl::package_count(g_state); }

// The check also guards the division, since the divisor is 0 until init_body has stored it.
uint64_t qvsl_time_microseconds(void) {
    if (!initialized()) return 0;
    return pf::performance_counter() / ticks_per_microsecond();
}

qvsl_error_code qvsl_time_format_now(const char* format, char* buffer, size_t size) {
    if (!initialized()) return kNotInitialized;
    if (format == nullptr || buffer == nullptr || size == 0) return QVSL_REPORT(kInvalidArg);
    size_t length = 0;
    const bool have_time = pf::format_local_time(format, buffer, size, &length);
    if (have_time && length > 0) return QVSL_SUCCESS;
    buffer[0] = '\0';  // strftime leaves a text that did not fit undefined
    return QVSL_REPORT(have_time ? kInvalidFormat : kInvalidArg);
}

char* qvsl_time_cpu_info(void) {
    if (!initialized()) return nullptr;
    char name[kProcessorNameSize];
    const char* processor = pf::processor_name(name, sizeof name) ? name : "(unknown)";
    auto* text = static_cast<char*>(qvsl_memory_alloc(kCpuInfoSize));
    if (text == nullptr) return nullptr;
    // The speed printed is the performance counter's rate, as ticks per microsecond equal MHz.
    qvsl_string_snprintf(text, kCpuInfoSize, "CPU Type: %s CPU Speed: %u Mhz", processor,
                         static_cast<uint32_t>(ticks_per_microsecond()));
    return text;
}

qvsl_error_code qvsl_time_pack(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                               qvsl_packed_time* out_packed) {
    const date_time t{year, month, day, hour, minute};
    if (out_packed == nullptr || !in_range(t)) return QVSL_REPORT(kInvalidArg);
    *out_packed = pack(t);
    return QVSL_SUCCESS;
}

qvsl_error_code qvsl_time_packed_now(qvsl_packed_time* out_packed) {
    if (out_packed == nullptr) return QVSL_REPORT(kInvalidArg);
    pf::calendar_time now{};
    if (!pf::local_time_now(&now) || now.year < 0) return QVSL_REPORT(kInvalidArg);
    // The platform's day starts at 1, the packed one at 0. A day of 0 would wrap to a huge value,
    // which the range check in qvsl_time_pack rejects.
    return qvsl_time_pack(static_cast<uint32_t>(now.year), static_cast<uint32_t>(now.month),
                          static_cast<uint32_t>(now.day - 1), static_cast<uint32_t>(now.hour),
                          static_cast<uint32_t>(now.minute), out_packed);
}

qvsl_error_code qvsl_time_packed_diff(qvsl_packed_time first, qvsl_packed_time second, int64_t* out_seconds) {
    uint64_t from = 0, to = 0;
    if (out_seconds == nullptr || !second_count(first, &from) || !second_count(second, &to))
        return QVSL_REPORT(kInvalidArg);
    // Second counts stay below 2^37, so the difference cannot overflow.
    *out_seconds = static_cast<int64_t>(to) - static_cast<int64_t>(from);
    return QVSL_SUCCESS;
}

// Packed values hold no seconds, so a remainder under a minute is lost: adding 30 twice changes
// nothing, adding 60 once moves one minute.
qvsl_error_code qvsl_time_packed_add(qvsl_packed_time packed, uint64_t seconds, qvsl_packed_time* out_packed) {
    uint64_t start = 0;
    if (out_packed == nullptr || !second_count(packed, &start)) return QVSL_REPORT(kInvalidArg);
    // A sum that wraps is past the packed range as well.
    *out_packed = seconds > UINT64_MAX - start ? 0 : from_seconds(start + seconds);
    return QVSL_SUCCESS;
}

// A result of 0 is ambiguous: counts 0 to 59 give it too, as the first minute of year 0.
qvsl_error_code qvsl_time_packed_from_seconds(uint64_t seconds, qvsl_packed_time* out_packed) {
    if (out_packed == nullptr) return QVSL_REPORT(kInvalidArg);
    *out_packed = from_seconds(seconds);
    return QVSL_SUCCESS;
}
