#pragma once

// Complementary error function by Cody's rational approximations, accurate
// to close to full double precision far into the tails, and the normal
// distribution function built on it. Only exp is taken from the platform's
// mathematics library.
namespace cpp_core {

// Up to this |x|, erfc and erfcx take their central approximation in x².
inline constexpr double kCodySmall = 0.46875;

inline constexpr double kInvSqrt2 = 0.7071067811865475;  // 1/√2

// Integer part of x toward zero; a NaN or |x| ≥ 2⁶³ comes back unchanged.
double truncate_toward_zero(double x) noexcept;

// erfc(x): exactly 0 from 26.543 up and exactly 2 from −26.543 down.
double erfc_rational(double x) noexcept;

// exp(x²)·erfc(x); DBL_MAX below −26.6287357137514, where 2·exp(x²) overflows.
double erfcx_rational(double x) noexcept;

// Φ(z) = ½·erfc(−z/√2); NaN for a NaN z.
double normal_cdf(double z) noexcept;

}  // namespace cpp_core
