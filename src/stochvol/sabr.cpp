#include "stochvol/sabr.hpp"

#include <cmath>

namespace cpp_core {
namespace {

constexpr double kMaxCorrelation = 0.9999;
constexpr double kAtTheMoney = 1e-07;
constexpr double kSmallZ = 1e-07;
constexpr double kVolFloor = 0.0001;

// z / x(z), with x(z) = log((sqrt(1 - 2rz + z^2) + z - r) / (1 - r)).
double z_over_x(double z, double r) {
    if (!(std::fabs(z) >= kSmallZ)) return 1.0;
    const double q = (1.0 - ((r + r) * z)) + (z * z);
    const double root = std::sqrt(q);
    // For z - r far below zero, sqrt(q) + z - r cancels to nothing; the
    // conjugate form (1 + r) / (sqrt(q) - z + r) is the same number without
    // the cancellation.
    const double x = (z - r < -1.0) ? std::log((1.0 + r) / ((root - z) + r))
                                    : std::log(((root + z) - r) / (1.0 - r));
    return z / x;
}

}  // namespace

double sabr_implied_vol_hagan(double F, double K, double T, double alpha, double beta,
                              double rho, double nu) noexcept {
    if (F <= 0.0 || K <= 0.0 || T <= 0.0 || alpha <= 0.0 || nu < 0.0) return 0.0;

    double r = rho;
    if (r > kMaxCorrelation) r = kMaxCorrelation;
    if (!(r > -kMaxCorrelation)) r = -kMaxCorrelation;  // NaN lands here too

    const double L = std::log(F / K);
    const double m = 1.0 - beta;
    const double P = std::pow(F * K, m * 0.5);

    const double t1 = std::pow(m * alpha, 2.0) / (std::pow(F * K, m) * 24.0);
    const double t2 = (((r * beta) * nu) * alpha) / (P * 4.0);
    const double t3 = ((2.0 - (r * 3.0) * r) * nu * nu) / 24.0;
    const double B = ((t1 + t2) + t3) * T + 1.0;

    if (std::fabs(F - K) < kAtTheMoney) return (alpha / std::pow(F, m)) * B;

    const double z = ((nu / alpha) * P) * L;
    const double zeta = z_over_x(z, r);
    const double D = ((std::pow(m, 2.0) / 24.0) * std::pow(L, 2.0) + 1.0) +
                     (std::pow(m, 4.0) / 1920.0) * std::pow(L, 4.0);
    const double v = ((alpha / (D * P)) * zeta) * B;
    return (kVolFloor > v) ? kVolFloor : v;
}

}  // namespace cpp_core
