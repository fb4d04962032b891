#pragma once

// The package's SABR volatilities (Hagan et al. 2002): NaN wherever the
// expansion gives no possible volatility. Inputs must satisfy F + shift,
// K + shift, T, alpha positive and finite, beta in [0, 1], rho in [-1, 1],
// nu finite and non-negative; otherwise NaN. rho is clamped to +-0.9999.
namespace cpp_core {

// Black volatility of the shifted forward F + shift: the same double as
// sabr_implied_vol_hagan(F + shift, K + shift, ...) where that is above its
// 0.0001 floor (at the money, where it is not floored: positive); NaN where
// it is at the floor or not positive, which happens where the expansion breaks down (large nu^2 T with
// strong correlation).
double sabr_vol_or_nan(double F, double K, double T, double alpha, double beta, double rho,
                       double nu) noexcept;
double sabr_vol_shifted(double F, double K, double T, double alpha, double beta, double rho,
                        double nu, double shift) noexcept;

// Normal (Bachelier) volatility; NaN where the expansion is not positive.
double sabr_normal_vol(double F, double K, double T, double alpha, double beta, double rho,
                       double nu) noexcept;
double sabr_normal_vol_shifted(double F, double K, double T, double alpha, double beta,
                               double rho, double nu, double shift) noexcept;

}  // namespace cpp_core
