#include "stochvol/sabr_or_nan.hpp"

#include "stochvol/sabr_expansion.hpp"

namespace cpp_core {

double sabr_vol_or_nan(double F, double K, double T, double alpha, double beta, double rho,
                       double nu) noexcept {
    return sabr_black_or_nan(F, K, T, alpha, beta, rho, nu);
}

double sabr_vol_shifted(double F, double K, double T, double alpha, double beta, double rho,
                        double nu, double shift) noexcept {
    return sabr_black_or_nan(F + shift, K + shift, T, alpha, beta, rho, nu);
}

double sabr_normal_vol(double F, double K, double T, double alpha, double beta, double rho,
                       double nu) noexcept {
    return sabr_normal_or_nan(F, K, T, alpha, beta, rho, nu);
}

double sabr_normal_vol_shifted(double F, double K, double T, double alpha, double beta,
                               double rho, double nu, double shift) noexcept {
    return sabr_normal_or_nan(F + shift, K + shift, T, alpha, beta, rho, nu);
}

}  // namespace cpp_core
