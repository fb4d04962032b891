#include "stochvol/heston_characteristic.hpp"

#include <algorithm>
#include <cmath>

#include "common/sincos.hpp"

namespace cpp_core {
namespace {

// Below these moduli the derivatives of psi and of ln(1 + y)/y come from
// their Taylor series: the closed forms lose 1/|dT| or 1/|y| to cancellation
// there, the series' first omitted term is below 1e-15.
constexpr double kSeriesBound = 1e-3;

// d/dx [(1 - exp(-x))/x] at x = dT, times T^2: sum over n >= 1 of
// (-1)^n n x^(n-1) / (n+1)!.
Complex expm1_ratio_slope_series(Complex x) noexcept {
    constexpr double kCoefficients[] = {-1.0 / 2, 1.0 / 3, -1.0 / 8, 1.0 / 30, -1.0 / 144};
    Complex sum = kCoefficients[4];
    for (int n = 3; n >= 0; --n) sum = complex_multiply(sum, x) + kCoefficients[n];
    return sum;
}

// d/dy [ln(1 + y)/y]: sum over n >= 1 of (-1)^n n y^(n-1) / (n+1).
Complex log1p_ratio_slope_series(Complex y) noexcept {
    constexpr double kCoefficients[] = {-1.0 / 2, 2.0 / 3, -3.0 / 4, 4.0 / 5, -5.0 / 6};
    Complex sum = kCoefficients[4];
    for (int n = 3; n >= 0; --n) sum = complex_multiply(sum, y) + kCoefficients[n];
    return sum;
}

// |z|^2
double squared_modulus(Complex z) noexcept { return z.real() * z.real() + z.imag() * z.imag(); }

// (1 - exp(-dT))/d from exp(-dT) - 1.
Complex expm1_ratio_of(Complex d, double T, Complex decay_minus_1) noexcept {
    if (d == Complex(0.0, 0.0)) return T;
    return complex_divide(-decay_minus_1, d);
}

}  // namespace

Complex complex_expm1(Complex z) noexcept {
    const double x = z.real(), y = z.imag();
    const SinCos turn = sin_cos(y);
    const double sine = turn.sin, cosine = turn.cos;
    const double x_minus_1 = std::expm1(x);
    // 1 - cos y = sin^2 y / (1 + cos y), without cancellation where cos y > 0
    const double versine = cosine > 0.0 ? sine * sine / (1.0 + cosine) : 1.0 - cosine;
    return {x_minus_1 * cosine - versine, (1.0 + x_minus_1) * sine};
}

Complex expm1_ratio(Complex d, double T) noexcept {
    return expm1_ratio_of(d, T, complex_expm1(-d * T));
}

Complex log1p_ratio(Complex y) noexcept {
    if (y == Complex(0.0, 0.0)) return 1.0;
    // ln|1 + y| = log1p(2 Re y + |y|^2) / 2 needs no 1 + y, whose rounding
    // would cost the small y all its digits.
    const double re = y.real(), im = y.imag();
    const Complex log1p(0.5 * std::log1p(2.0 * re + (re * re + im * im)), std::atan2(im, 1.0 + re));
    return complex_divide(log1p, y);
}

Complex principal_sqrt(Complex z) noexcept {
    const double x = z.real(), y = z.imag();
    const double ax = std::fabs(x), ay = std::fabs(y);
    const double larger = std::max(ax, ay);
    if (!(larger > 0x1p-500 && larger < 0x1p500)) return complex_sqrt(z);  // zero, extreme or NaN
    // |z| + |x| without cancellation; the root of half of it is the part
    // of the root on the radicand's larger real side.
    const double half_sum = 0.5 * (std::sqrt(x * x + y * y) + ax);
    const double root = std::sqrt(half_sum);
    const double other = 0.5 * ay / root;
    if (x >= 0.0) return {root, std::copysign(other, y)};
    return {other, std::copysign(root, y)};
}

ParameterDual principal_sqrt(const ParameterDual& x) noexcept {
    const Complex root = principal_sqrt(x.value);
    return chain(root, complex_divide(1.0, 2.0 * root), x);
}

ParameterDual expm1_ratio(const ParameterDual& d, double T) noexcept {
    const Complex dT = d.value * T;
    const Complex decay_minus_1 = complex_expm1(-dT);
    const Complex psi = expm1_ratio_of(d.value, T, decay_minus_1);
    Complex slope;
    if (squared_modulus(dT) < kSeriesBound * kSeriesBound) {
        slope = (T * T) * expm1_ratio_slope_series(dT);
    } else {
        // psi' = (T exp(-dT) - psi)/d
        slope = complex_divide(T * (1.0 + decay_minus_1) - psi, d.value);
    }
    return chain(psi, slope, d);
}

ParameterDual log1p_ratio(const ParameterDual& y) noexcept {
    const Complex ratio = log1p_ratio(y.value);
    const Complex slope =
        squared_modulus(y.value) < kSeriesBound * kSeriesBound
            ? log1p_ratio_slope_series(y.value)
            : complex_divide(complex_divide(1.0, 1.0 + y.value) - ratio, y.value);
    return chain(ratio, slope, y);
}

}  // namespace cpp_core
