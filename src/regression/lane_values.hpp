#pragma once

#include <cmath>
#include <cstddef>

#include "common/lanes.hpp"

CPP_CORE_LANES_BEGIN

namespace cpp_core::regression {

// The kernel's arithmetic is written once for a value type V: double (one
// window) or lanes::Doubles (one window per lane). Every lane rounds as the
// scalar code does, so a window's results do not depend on which way it
// was fitted. Comparisons give bool or lanes::Mask, which !, ||, && and ?:
// combine alike.
template <class V>
using MaskOf = decltype(V{} < V{});

template <class V>
V splat(double value);

template <>
[[gnu::always_inline]] inline double splat<double>(double value) {
    return value;
}

template <>
[[gnu::always_inline]] inline lanes::Doubles splat<lanes::Doubles>(double value) {
    return lanes::broadcast(value);
}

[[gnu::always_inline]] inline double square_root(double v) { return std::sqrt(v); }

// Lane by lane, correctly rounded as std::sqrt is; in SSE2's two-lane
// instruction where there is one (std::sqrt's errno check keeps the
// compiler from vectorising a loop of it).
[[gnu::always_inline]] inline lanes::Doubles square_root(const lanes::Doubles& value) {
#if defined(__x86_64__) && defined(__GNUC__)
    // The halves stay in registers: a round trip through memory would stall
    // on the wide load of two narrow stores.
    static_assert(lanes::kWidth == 4, "two pairs make the lanes");
    const auto low = __builtin_ia32_sqrtpd(__builtin_shufflevector(value, value, 0, 1));
    const auto high = __builtin_ia32_sqrtpd(__builtin_shufflevector(value, value, 2, 3));
    return __builtin_shufflevector(low, high, 0, 1, 2, 3);
#else
    lanes::Doubles v = value;
    for (std::ptrdiff_t lane = 0; lane < lanes::kWidth; ++lane) v[lane] = std::sqrt(v[lane]);
    return v;
#endif
}

[[gnu::always_inline]] inline bool any(bool m) { return m; }

[[gnu::always_inline]] inline bool any(const lanes::Mask& m) {
    bool some = false;
    for (std::ptrdiff_t lane = 0; lane < lanes::kWidth; ++lane) some = some || m[lane] != 0;
    return some;
}

}  // namespace cpp_core::regression

CPP_CORE_LANES_END
