#pragma once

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

// b(x, s); underflows to 0 where b is below the smallest double.
double normalised_price(double x, double s) noexcept;

// b(x, s) as a logarithmic scale and a mantissa.
SplitPrice normalised_price_split(double x, double s) noexcept;

// A(h, t) for h < −13, with b = exp(−(h² + t²)/2)/√(2π)·A: the Mills-ratio
// expansion of b, truncated at an order that shrinks as −h − t grows.
double asymptotic_series(double h, double t) noexcept;

// S(h, t) for h ≤ 0, with b = exp(−(h² + t²)/2)/√(2π)·S: the expansion of b
// in powers of t².
double short_time_series(double h, double t) noexcept;

// b(x, s) from erfc and erfcx, never negative.
double erfc_form_price(double x, double s) noexcept;

// b′(s) = exp(−(h² + t²)/2)/√(2π), from h = x/s and t = s/2.
double vega(double h, double t) noexcept;

// exp(((s/2)² + (x/s)²)/2) = 1/(√(2π)·b′(s)).
double inverse_gaussian(double x, double s) noexcept;

VegaRatios vega_ratios(double x, double s) noexcept;

}  // namespace cpp_core::implied_vol
