#pragma once

#include <cmath>

#include "implied_vol/special_functions.hpp"

// The normalised Black function b(x, s): the undiscounted call price divided
// by √(F·K), as a function of x = ln(F/K) ≤ 0 and s = σ·√T > 0. With
// h = x/s and t = s/2, b = Φ(h + t)·e^(x/2) − Φ(h − t)·e^(−x/2), and its vega
// is b′(s) = exp(−(h² + t²)/2)/√(2π).
namespace cpp_core::implied_vol {

// ε^(1/16), the fourth of the successive square roots of the machine epsilon.
inline constexpr double kEpsilonRoot16 = 0.10511205190671433;

// b(x, s) = exp(log_scale)·mantissa, with log_scale = ln b′(s) and so
// mantissa = b/b′: usable where b itself underflows.
struct SplitPrice {
    double log_scale;
    double mantissa;
};

// The derivative ratios of b with respect to s that the solver's steps use.
struct VegaRatios {
    double eta2;  // b″/b′ = h²/s − s/4
    double rho;   // 3h²/s²
    double eta3;  // b‴/b′ = η₂² − 3h²/s² − 1/4
};

// A(h, t) for h < −13, with b = exp(−(h² + t²)/2)/√(2π)·A: the Mills-ratio
// expansion of b, truncated at an order that shrinks as −h − t grows.
double asymptotic_series(double h, double t) noexcept;

// S(h, t) for h ≤ 0, with b = exp(−(h² + t²)/2)/√(2π)·S: the expansion of b
// in powers of t².
double short_time_series(double h, double t) noexcept;

// b(x, s) from erfc and erfcx, never negative.
double erfc_form_price(double x, double s) noexcept;

// The regime choice and the derivative factors below are inline so that the
// solver's steps, which evaluate b and its derivatives at the same s, share
// h = x/s and t = s/2 with them instead of dividing again.

enum class Regime { kAsymptotic, kShortTime, kDirect };

// The asymptotic regime holds where h < −13 and h + t < c_a.
inline constexpr double kAsymptoticBound = (2 * kEpsilonRoot16 + 0.5) - 13;
static_assert(kAsymptoticBound == -12.28977589618657);
inline constexpr double kShortTimeBound = 4 * kEpsilonRoot16;
static_assert(kShortTimeBound == 0.4204482076268573);

// Each test is a plain ordered comparison, so NaN arguments fall through to
// the direct form.
inline Regime regime(double x, double s, double t) noexcept {
    if (x < -13 * s && (t - kAsymptoticBound) * s + x < 0) return Regime::kAsymptotic;
    if ((s - kShortTimeBound) * s - x / (-13) < 0) return Regime::kShortTime;
    return Regime::kDirect;
}

// b′(s) = exp(−(h² + t²)/2)/√(2π), from h = x/s and t = s/2.
inline double vega(double h, double t) noexcept {
    return std::exp((h * h + t * t) * (-0.5)) * kInvSqrt2Pi;
}

// b(x, s); underflows to 0 where b is below the smallest double.
inline double normalised_price(double x, double s) noexcept {
    const double t = 0.5 * s;
    const double h = x / s;
    switch (regime(x, s, t)) {
        case Regime::kAsymptotic:
            return vega(h, t) * asymptotic_series(h, t);
        case Regime::kShortTime:
            return vega(h, t) * short_time_series(h, t);
        case Regime::kDirect:
            break;
    }
    return erfc_form_price(x, s);
}

// b(x, s) as a logarithmic scale and a mantissa.
inline SplitPrice normalised_price_split(double x, double s) noexcept {
    const double t = 0.5 * s;
    const double h = x / s;
    const double log_scale = -kLogSqrt2Pi - (h * h + t * t) * 0.5;
    switch (regime(x, s, t)) {
        case Regime::kAsymptotic:
            return {log_scale, asymptotic_series(h, t)};
        case Regime::kShortTime:
            return {log_scale, short_time_series(h, t)};
        case Regime::kDirect:
            break;
    }
    return {log_scale, erfc_form_price(x, s) * std::exp(-log_scale)};
}

// exp(((s/2)² + (x/s)²)/2) = 1/(√(2π)·b′(s)).
inline double inverse_gaussian(double x, double s) noexcept {
    const double h = x / s;
    return std::exp(((0.5 * s) * (0.5 * s) + h * h) * 0.5);
}

inline VegaRatios vega_ratios(double x, double s) noexcept {
    const double h = x / s;
    const double h2_over_s = h * h / s;
    const double eta2 = h2_over_s - 0.25 * s;
    const double rho = h2_over_s / s * 3;
    return {eta2, rho, eta2 * eta2 - rho - 0.25};
}

}  // namespace cpp_core::implied_vol
