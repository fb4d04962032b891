#pragma once

#include <cmath>

// sin and cos of one argument together, inline and cheaper than the C
// library's sincos, within about an ulp of them for the moderate arguments
// the Heston integrals produce (phases u x and Im ln phi): the argument is
// reduced by a three-part pi/2 (Cody and Waite), whose first two parts have
// 33 bits so that k times them is exact for k < 2^20, and the remainder,
// |r| <= pi/4, goes through the Taylor polynomials, whose first omitted
// terms are below 1e-17. Larger or non-finite arguments go to the library.
namespace cpp_core {

struct SinCos {
    double sin, cos;
};

inline SinCos sin_cos(double x) noexcept {
    constexpr double kTwoOverPi = 0x1.45f306dc9c883p-1;
    constexpr double kHalfPi1 = 0x1.921fb54400000p+0;  // pi/2 = kHalfPi1 + kHalfPi2 + kHalfPi3
    constexpr double kHalfPi2 = 0x1.0b4611a600000p-34;
    constexpr double kHalfPi3 = 0x1.3198a2e037073p-69;
    constexpr double kLargest = 0x1p19;  // in units of pi/2
    constexpr double kRounder = 0x1.8p52;  // adding it rounds to an integer
    if (x == 0.0) return {x, 1.0};  // keeps the zero's sign, which the sum below would lose
    const double scaled = x * kTwoOverPi;
    if (!(std::fabs(scaled) < kLargest)) return {std::sin(x), std::cos(x)};
    const double k = (scaled + kRounder) - kRounder;
    const double r = ((x - k * kHalfPi1) - k * kHalfPi2) - k * kHalfPi3;
    const double r2 = r * r;
    // sin r = r + r^3 S(r^2), cos r = 1 - r^2/2 + r^4 C(r^2), by Estrin's
    // scheme: short dependency chains.
    const double r4 = r2 * r2, r8 = r4 * r4;
    const double s_poly =
        ((-1.0 / 6 + r2 * (1.0 / 120)) + r4 * (-1.0 / 5040 + r2 * (1.0 / 362880))) +
        r8 * ((-1.0 / 39916800 + r2 * (1.0 / 6227020800)) +
              r4 * (-1.0 / 1307674368000 + r2 * (1.0 / 355687428096000)));
    const double c_poly =
        ((1.0 / 24 + r2 * (-1.0 / 720)) + r4 * (1.0 / 40320 + r2 * (-1.0 / 3628800))) +
        r8 * ((1.0 / 479001600 + r2 * (-1.0 / 87178291200)) + r4 * (1.0 / 20922789888000));
    const double sine = r + r * r2 * s_poly;
    const double cosine = (1.0 - 0.5 * r2) + r2 * r2 * c_poly;
    switch (static_cast<long>(k) & 3) {
        case 0: return {sine, cosine};
        case 1: return {cosine, -sine};
        case 2: return {-sine, -cosine};
        default: return {-cosine, sine};
    }
}

}  // namespace cpp_core
