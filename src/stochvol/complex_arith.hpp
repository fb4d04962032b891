#pragma once

#include <cfloat>
#include <cmath>
#include <complex>

// Complex arithmetic for the Heston characteristic function. Its values
// depend on how products and quotients round and on signed zeros, so the
// product and quotient, where std::complex departs from the conventions used
// here, are written out; so are the logarithm, square root and exponential,
// for speed. Addition, subtraction and scaling by a real stay those of
// std::complex, which act part by part.
namespace cpp_core {

using Complex = std::complex<double>;

// (a + ib)(c + id) = (ac - bd) + i(ad + bc). Unlike std::complex's operator*,
// it does not try to recover infinities from NaN parts.
inline Complex complex_multiply(Complex x, Complex y) noexcept {
    return {x.real() * y.real() - x.imag() * y.imag(),
            x.real() * y.imag() + x.imag() * y.real()};
}

// Smith's division: scales by the larger-magnitude part of the divisor, so
// that no square of a part is formed (libstdc++ scales by a power of two
// instead, which rounds differently). A divisor with a NaN part, or with two
// infinite parts, gives NaN in both parts; an exact zero divisor divides each
// part of the dividend by its real zero.
inline Complex complex_divide(Complex x, Complex y) noexcept {
    const double a = x.real(), b = x.imag(), c = y.real(), d = y.imag();
    if (std::fabs(c) >= std::fabs(d)) {
        if (c == 0.0) return {a / c, b / c};  // then d is a zero too
        const double ratio = d / c;
        const double scale = c + d * ratio;
        return {(a + b * ratio) / scale, (b - a * ratio) / scale};
    }
    const double ratio = c / d;
    const double scale = c * ratio + d;
    return {(a * ratio + b) / scale, (b * ratio - a) / scale};
}

// ln|z| + i atan2(Im z, Re z). ln|z| never overflows or underflows for
// extreme parts, and near |z| = 1 it is accurate to a few units in the last
// place plus 1e-31 absolute. (glibc's clog is as accurate but sorts partial
// sums there and costs six times as much.)
Complex complex_log(Complex z) noexcept;

// The square root and the exponential follow the C library's (glibc's) csqrt
// and cexp step for step, with the same calls into the maths library, so
// they give the same doubles. The common case, finite parts of moderate size,
// is written inline because the library calls cost more than its
// arithmetic; the general functions take every other case.
Complex complex_sqrt_general(Complex z) noexcept;
Complex complex_exp_general(Complex z) noexcept;

// Principal root, real part >= 0; on the negative real axis the imaginary
// part takes the sign of the radicand's (signed) zero. Rescaled internally,
// so extreme parts neither overflow nor underflow.
inline Complex complex_sqrt(Complex z) noexcept {
    const double x = z.real(), y = z.imag();
    const double ax = std::fabs(x), ay = std::fabs(y);
    // Not NaN or infinite, no zero part, no rescaling needed.
    constexpr double kLarge = DBL_MAX / 4, kSmall = 2 * DBL_MIN;
    const bool common = ax <= kLarge && ay <= kLarge && x != 0.0 && y != 0.0 &&
                        (ax >= kSmall || ay >= kSmall);
    if (!common) return complex_sqrt_general(z);
    // 2 Re(root) Im(root) = y gives the smaller part without the cancellation
    // of |z| - |x|.
    const double modulus = std::hypot(x, y);
    if (x > 0.0) {
        const double re = std::sqrt(0.5 * (modulus + x));
        return {re, std::copysign(0.5 * (y / re), y)};
    }
    const double im = std::sqrt(0.5 * (modulus - x));
    return {std::fabs(0.5 * (y / im)), std::copysign(im, y)};
}

// e^x cos y + i e^x sin y, each part one scaled product, so that it stays
// finite whenever the product is representable even if e^x alone is not;
// x = -inf gives 0.
inline Complex complex_exp(Complex z) noexcept {
    const double x = z.real(), y = z.imag();
    // e^x finite and no rescaling; y finite and above DBL_MIN, below which
    // sin y is taken as y.
    constexpr double kExpLimit = 709.0;
    const bool common =
        std::fabs(x) <= kExpLimit && std::fabs(y) > DBL_MIN && std::fabs(y) <= DBL_MAX;
    if (!common) return complex_exp_general(z);
    double sin_y, cos_y;
    ::sincos(y, &sin_y, &cos_y);
    const double exp_x = std::exp(x);
    return {exp_x * cos_y, exp_x * sin_y};
}

}  // namespace cpp_core
