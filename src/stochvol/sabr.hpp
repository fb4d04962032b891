#pragma once

namespace cpp_core {

// Black implied volatility of the SABR model by Hagan et al. (2002).
// Invalid F, K, T, alpha or nu give 0.0; off the money the result is floored
// at 0.0001, at the money it is not.
double sabr_implied_vol_hagan(double F, double K, double T, double alpha, double beta,
                              double rho, double nu) noexcept;

}  // namespace cpp_core
