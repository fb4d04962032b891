#pragma once

#include <cstddef>

#include "common/lanes.hpp"

CPP_CORE_LANES_BEGIN

namespace cpp_core {

// Evaluates c[0] + c[1]·z + … + c[n−1]·z^(n−1) by Horner's rule, from the
// highest power down. Coefficients are stored in ascending powers.
// V is double or lanes::Doubles.
template <class V>
constexpr V horner(const double* c, std::size_t n, const V& z) noexcept {
    V p = lanes::splat<V>(c[n - 1]);
    for (std::size_t i = n - 1; i-- > 0;) p = p * z + c[i];
    return p;
}

template <std::size_t N, class V>
constexpr V horner(const double (&c)[N], const V& z) noexcept {
    static_assert(N > 0, "a polynomial needs at least one coefficient");
    return horner(c, N, z);
}

}  // namespace cpp_core

CPP_CORE_LANES_END
