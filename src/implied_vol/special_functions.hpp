#pragma once

#include "common/error_function.hpp"

// The rest of the error-function family and the normal quantile for the
// implied-volatility kernels, accurate to close to full double precision far
// into the tails. Only exp, log and sqrt are taken from the platform's
// mathematics library.
namespace cpp_core::implied_vol {

// Constants shared by the implied-volatility kernels, as the doubles they
// name.
inline constexpr double kEpsilon = 2.220446049250313e-16;
inline constexpr double kDblMax = 1.7976931348623157e308;
inline constexpr double kDblMin = 2.2250738585072014e-308;
inline constexpr double kSqrtPiOver2 = 1.2533141373155003;    // √(π/2)
inline constexpr double kSqrt2Pi = 2.5066282746310007;        // √(2π)
inline constexpr double kInvSqrt2Pi = 0.39894228040143265;    // 1/√(2π)
inline constexpr double kLogSqrt2Pi = 0.9189385332046728;     // ln √(2π)

// 1 − exp(y²)·erfc(y), free of cancellation near y = 0.
double erfcx_complement(double y) noexcept;

// Y(h) = 1 + h·Φ(h)/φ(h), which behaves like 1/h² − 3/h⁴ as h → −∞.
double mills_companion(double h) noexcept;

// Φ⁻¹(p); NaN for p = 0, p = 1 and outside [0, 1].
double normal_quantile(double p) noexcept;

// Φ⁻¹(½ + q) for |q| < Φ(1) − ½.
double normal_quantile_central(double q) noexcept;

// Φ⁻¹(p) for p ≤ ½.
double normal_quantile_lower_tail(double p) noexcept;

}  // namespace cpp_core::implied_vol
