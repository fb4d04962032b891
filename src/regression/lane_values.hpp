#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>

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
    lanes::Doubles v = value;
#if defined(__x86_64__) && defined(__GNUC__)
    using Pair = double __attribute__((vector_size(2 * sizeof(double))));
    static_assert(lanes::kWidth == 4, "two pairs make the lanes");
    Pair pairs[2];
    std::memcpy(pairs, &v, sizeof v);
    pairs[0] = __builtin_ia32_sqrtpd(pairs[0]);
    pairs[1] = __builtin_ia32_sqrtpd(pairs[1]);
    std::memcpy(&v, pairs, sizeof v);
#else
    for (std::ptrdiff_t lane = 0; lane < lanes::kWidth; ++lane) v[lane] = std::sqrt(v[lane]);
#endif
    return v;
}

[[gnu::always_inline]] inline bool any(bool m) { return m; }

[[gnu::always_inline]] inline bool any(const lanes::Mask& m) {
    bool some = false;
    for (std::ptrdiff_t lane = 0; lane < lanes::kWidth; ++lane) some = some || m[lane] != 0;
    return some;
}

}  // namespace cpp_core::regression

CPP_CORE_LANES_END
