#include "common/complex_arith.hpp"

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

}  // namespace cpp_core
