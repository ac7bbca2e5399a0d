// Checked arithmetic for sizes: every sum of lengths that may come from
// outside goes through here, so an overflow is a refusal, never a wrap.
// Internal: C++ only.
#ifndef QVSL_CHECKED_H
#define QVSL_CHECKED_H

#include <concepts>
#include <limits>

namespace qvsl {

// out = a + b; false (out untouched) when the sum does not fit in T.
template <std::unsigned_integral T>
[[nodiscard]] constexpr bool add(T& out, T a, T b) {
    if (a > std::numeric_limits<T>::max() - b) return false;
    out = a + b;
    return true;
}

// out = a * b; false (out untouched) when the product does not fit in T.
template <std::unsigned_integral T>
[[nodiscard]] constexpr bool multiply(T& out, T a, T b) {
    if (b != 0 && a > std::numeric_limits<T>::max() / b) return false;
    out = a * b;
    return true;
}

}  // namespace qvsl

#endif
