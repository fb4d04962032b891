#include "stochvol/sabr.hpp"

#include "stochvol/sabr_expansion.hpp"

namespace cpp_core {

double sabr_implied_vol_hagan(double F, double K, double T, double alpha, double beta,
                              double rho, double nu) noexcept {
    if (F <= 0.0 || K <= 0.0 || T <= 0.0 || alpha <= 0.0 || nu < 0.0) return 0.0;
    const double v = sabr_black_expansion(F, K, T, alpha, beta, rho, nu);
    if (std::fabs(F - K) < kSabrAtTheMoney) return v;
    return (kSabrVolFloor > v) ? kSabrVolFloor : v;
}

}  // namespace cpp_core
