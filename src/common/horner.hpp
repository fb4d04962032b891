#pragma once

#include <cstddef>

namespace cpp_core {

// Evaluates c[0] + c[1]·z + … + c[n−1]·z^(n−1) by Horner's rule, from the
// highest power down. Coefficients are stored in ascending powers.
constexpr double horner(const double* c, std::size_t n, double z) noexcept {
    double p = c[n - 1];
    for (std::size_t i = n - 1; i-- > 0;) p = p * z + c[i];
    return p;
}

template <std::size_t N>
constexpr double horner(const double (&c)[N], double z) noexcept {
    static_assert(N > 0, "a polynomial needs at least one coefficient");
    return horner(c, N, z);
}

}  // namespace cpp_core
