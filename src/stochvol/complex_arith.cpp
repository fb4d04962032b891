#include "stochvol/complex_arith.hpp"

#include <limits>

namespace cpp_core {
namespace {

constexpr double kLn2 = 0.6931471805599453;

// sum + error == a + b exactly (Knuth's two-sum).
void two_sum(double a, double b, double& sum, double& error) noexcept {
    sum = a + b;
    const double b_part = sum - a;
    error = (a - (sum - b_part)) + (b - b_part);
}

// x^2 - fl(x^2), exact for 0 <= x <= 2^500. Dekker's product on Veltkamp's
// split of x into two 26-bit halves, whose products are exact unless they
// underflow; below 2^-480 the fused multiply-add, a library call here, gives
// the exact value instead.
double square_error(double x, double x_squared) noexcept {
    if (x < 0x1p-480) return std::fma(x, x, -x_squared);
    constexpr double kSplitter = 0x1p27 + 1.0;
    const double scaled = kSplitter * x;
    const double high = scaled - (scaled - x);
    const double low = x - high;
    return ((high * high - x_squared) + 2.0 * high * low) + low * low;
}

double log_modulus(Complex z) noexcept {
    const double x = std::fabs(z.real()), y = std::fabs(z.imag());
    const double xx = x * x, yy = y * y;
    if (xx + yy >= 0.5 && xx + yy <= 2.0) {
        // ln|z| = log1p(x^2 + y^2 - 1) / 2, with the squares split exactly into
        // value and rounding error and the sum with -1 free of cancellation.
        double head, head_error, sum, sum_error;
        two_sum(xx, -1.0, head, head_error);
        two_sum(head, yy, sum, sum_error);
        const double square_errors = square_error(x, xx) + square_error(y, yy);
        return 0.5 * std::log1p(sum + ((head_error + sum_error) + square_errors));
    }
    // Far from 1 plain hypot is accurate enough, unless |z| overflows or
    // underflows to subnormal; then rescale by a power of two.
    constexpr double kHuge = 0x1p+1000, kTiny = 0x1p-1000;
    if (x > kHuge || y > kHuge) return std::log(std::hypot(x * 0x1p-2, y * 0x1p-2)) + 2.0 * kLn2;
    if (x < kTiny && y < kTiny) {
        return std::log(std::hypot(x * 0x1p+100, y * 0x1p+100)) - 100.0 * kLn2;
    }
    return std::log(std::hypot(x, y));
}

}  // namespace

Complex complex_log(Complex z) noexcept {
    return {log_modulus(z), std::atan2(z.imag(), z.real())};
}

Complex complex_sqrt_general(Complex z) noexcept {
    double x = z.real(), y = z.imag();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    if (!std::isfinite(x) || !std::isfinite(y)) {
        if (std::isinf(y)) return {HUGE_VAL, y};
        if (std::isinf(x)) {
            if (x < 0.0) return {std::isnan(y) ? kNaN : 0.0, std::copysign(HUGE_VAL, y)};
            return {x, std::isnan(y) ? kNaN : std::copysign(0.0, y)};
        }
        return {kNaN, kNaN};
    }
    if (y == 0.0) {
        if (x < 0.0) return {0.0, std::copysign(std::sqrt(-x), y)};
        return {std::fabs(std::sqrt(x)), std::copysign(0.0, y)};
    }
    if (x == 0.0) {
        const double ay = std::fabs(y);
        const double root = ay >= 2 * DBL_MIN ? std::sqrt(0.5 * ay) : 0.5 * std::sqrt(2 * ay);
        return {root, std::copysign(root, y)};
    }
    // Scale by an even power of two, 4^-1 near overflow, 4^27 near underflow,
    // and undo it on the root.
    int scale = 0;
    if (std::fabs(x) > DBL_MAX / 4) {
        scale = 1;
        x = std::scalbn(x, -2);
        y = std::scalbn(y, -2);
    } else if (std::fabs(y) > DBL_MAX / 4) {
        scale = 1;
        x = std::fabs(x) >= 4 * DBL_MIN ? std::scalbn(x, -2) : 0.0;
        y = std::scalbn(y, -2);
    } else if (std::fabs(x) < 2 * DBL_MIN && std::fabs(y) < 2 * DBL_MIN) {
        scale = -(DBL_MANT_DIG + 1) / 2;
        x = std::scalbn(x, -2 * scale);
        y = std::scalbn(y, -2 * scale);
    }
    const double modulus = std::hypot(x, y);
    double re, im;
    if (x > 0.0) {
        re = std::sqrt(0.5 * (modulus + x));
        if (scale == 1 && std::fabs(y) < 1.0) {
            // Halving y / re could underflow once re is scaled back.
            im = y / re;
            re = std::scalbn(re, scale);
            scale = 0;
        } else {
            im = 0.5 * (y / re);
        }
    } else {
        im = std::sqrt(0.5 * (modulus - x));
        if (scale == 1 && std::fabs(y) < 1.0) {
            re = std::fabs(y / im);
            im = std::scalbn(im, scale);
            scale = 0;
        } else {
            re = std::fabs(0.5 * (y / im));
        }
    }
    return {std::scalbn(re, scale), std::copysign(std::scalbn(im, scale), y)};
}

Complex complex_exp_general(Complex z) noexcept {
    double x = z.real();
    const double y = z.imag();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    if (std::isnan(x)) return {kNaN, y == 0.0 ? y : kNaN};
    if (!std::isfinite(y)) {
        if (std::isfinite(x)) return {kNaN, kNaN};
        if (!std::signbit(x)) return {HUGE_VAL, y - y};
        return {0.0, std::copysign(0.0, y)};
    }
    double sin_y = y, cos_y = 1.0;
    if (std::fabs(y) > DBL_MIN) ::sincos(y, &sin_y, &cos_y);
    if (std::isinf(x)) {
        // e^x is 0 or inf, and only the direction of (cos y, sin y) remains.
        const double magnitude = std::signbit(x) ? 0.0 : HUGE_VAL;
        if (y == 0.0) return {magnitude, y};
        return {std::copysign(magnitude, cos_y), std::copysign(magnitude, sin_y)};
    }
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
