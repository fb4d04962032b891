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
    if (c == 0.0 && d == 0.0) return {a / c, b / c};
    if (std::fabs(c) >= std::fabs(d)) {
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

// The square root and the exponential follow C99's csqrt and cexp step for
// step, with the same calls into the maths library, so they give the same
// doubles; written inline because the library calls cost more than the
// arithmetic. Non-finite parts, which no price meets, go out of line.

Complex complex_sqrt_of_non_finite(Complex z) noexcept;
// For finite z off the real axis whose real part is 0, or whose parts are
// beyond DBL_MAX / 4, or both below 2 DBL_MIN.
Complex complex_sqrt_rescaled(Complex z) noexcept;
Complex complex_exp_of_non_finite(Complex z) noexcept;

// Principal root, real part >= 0; on the negative real axis the imaginary
// part takes the sign of the radicand's (signed) zero. Rescaled internally,
// so extreme parts neither overflow nor underflow.
inline Complex complex_sqrt(Complex z) noexcept {
    const double x = z.real(), y = z.imag();
    if (!std::isfinite(x) || !std::isfinite(y)) return complex_sqrt_of_non_finite(z);
    if (y == 0.0) {
        if (x < 0.0) return {0.0, std::copysign(std::sqrt(-x), y)};
        return {std::fabs(std::sqrt(x)), std::copysign(0.0, y)};
    }
    constexpr double kLarge = DBL_MAX / 4, kSmall = 2 * DBL_MIN;
    const double ax = std::fabs(x), ay = std::fabs(y);
    if (x == 0.0 || ax > kLarge || ay > kLarge || (ax < kSmall && ay < kSmall)) {
        return complex_sqrt_rescaled(z);
    }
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
    double x = z.real();
    const double y = z.imag();
    if (!std::isfinite(x) || !std::isfinite(y)) return complex_exp_of_non_finite(z);
    double sin_y = y, cos_y = 1.0;
    if (std::fabs(y) > DBL_MIN) ::sincos(y, &sin_y, &cos_y);
    // Above ln(DBL_MAX) e^x overflows: take out up to two factors e^709 and
    // fold them into cos and sin first.
    constexpr double kExpLimit = 709.0;
    if (x > kExpLimit) {
        const double exp_limit = std::exp(kExpLimit);
        for (int folded = 0; folded < 2 && x > kExpLimit; ++folded) {
            x -= kExpLimit;
            sin_y *= exp_limit;
            cos_y *= exp_limit;
        }
        if (x > kExpLimit) return {DBL_MAX * cos_y, DBL_MAX * sin_y};
    }
    const double exp_x = std::exp(x);
    return {exp_x * cos_y, exp_x * sin_y};
}

}  // namespace cpp_core
