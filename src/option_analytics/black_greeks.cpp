#include "option_analytics/black_greeks.hpp"

#include <cmath>
#include <limits>

#include "common/error_function.hpp"
#include "implied_vol/black_price.hpp"
#include "implied_vol/special_functions.hpp"
#include "option_analytics/expiry_limits.hpp"

namespace cpp_core::option_analytics {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

BlackSensitivities no_variance(double F, double K, double T, double sigma, double price,
                               bool put) noexcept {
    const double delta = intrinsic_delta(F, K, put);
    // The intrinsic value is (F − K)·delta, so ∂/∂K is −delta.
    const double dual_delta = -delta;
    if (F != K) return {price, delta, dual_delta, 0, 0, 0, 0, 0, F * delta, K * dual_delta};
    const double root_T = std::sqrt(T);
    const double density = F * implied_vol::kInvSqrt2Pi;
    return {price, delta, dual_delta, kInf, density * root_T, sigma > 0 ? -kInf : 0.0,
            0.5 * root_T * implied_vol::kInvSqrt2Pi, 0, F * delta, K * dual_delta};
}

// c·Φ(z) for c > 0, given p = Φ(z): where p has underflowed, as
// exp(ln c − z²/2)·Φ(z)/φ(z)/√(2π), the Mills ratio Φ/φ = √(π/2)·erfcx(−z/√2).
double weighted_cdf(double c, double z, double p) noexcept {
    if (p >= implied_vol::kDblMin) return c * p;
    return std::exp(std::log(c) - 0.5 * z * z - implied_vol::kLogSqrt2Pi) *
           implied_vol::kSqrtPiOver2 *
           erfcx_rational(-z * kInvSqrt2);
}

}  // namespace

// Near the money F − K is exact (Sterbenz) and log1p keeps the small
// logarithm's relative precision, on which d₁ = x/s + s/2 depends when s is
// small too.
double log_moneyness(double F, double K) noexcept {
    if (F >= 0.5 * K && F <= 2 * K) return std::log1p((F - K) / K);
    return std::log(F / K);
}

BlackSensitivities black_sensitivities(double F, double K, double x, double T, double sigma,
                                       bool put, double price) noexcept {
    const double root_T = std::sqrt(T);
    const double s = sigma * root_T;
    if (s == 0) return no_variance(F, K, T, sigma, price, put);
    if (s == kInf) return {price, put ? 0.0 : 1.0, put ? 1.0 : 0.0, 0, 0, 0, 0, 0, put ? 0.0 : F,
                           put ? K : 0.0};

    const double h = x / s;
    const double t = 0.5 * s;
    const double d1 = h + t;
    const double d2 = h - t;
    // F·φ(d₁) = K·φ(d₂) = √(FK)·e^(−(h² + t²)/2)/√(2π): symmetric in F and K
    // and free of the e^(±x/2) factors that overflow in the far wings. The
    // exponential is taken in two equal halves, each applied last, so that a
    // Greek that is a normal double stays one where the whole exponential
    // would underflow.
    const double half = std::exp((h * h + t * t) * (-0.25));
    const double root_density = std::sqrt(F) * std::sqrt(K) * implied_vol::kInvSqrt2Pi * half;
    const double root_vega = root_density * root_T;
    BlackSensitivities out;
    out.price = price;
    // Φ of the side that is small, so that out-of-the-money deltas keep their
    // relative precision.
    const double z1 = put ? -d1 : d1;
    const double z2 = put ? -d2 : d2;
    const double p1 = normal_cdf(z1);
    const double p2 = normal_cdf(z2);
    const double sign = put ? -1.0 : 1.0;
    out.delta = sign * p1;
    out.dual_delta = -sign * p2;
    out.forward_weight = sign * weighted_cdf(F, z1, p1);
    out.strike_weight = -sign * weighted_cdf(K, z2, p2);
    out.gamma = root_density / (F * s) / F * half;
    out.vega = root_vega * half;
    out.theta = -root_density * sigma / (2 * root_T) * half;
    out.vanna = -(root_density / F) * (d2 / sigma) * half;
    out.volga = root_vega * (d1 * d2 / sigma) * half;
    return out;
}

void black_greeks(double F, double K, double T, double sigma, double flag, double& price,
                  double& delta, double& gamma, double& vega, double& theta, double& vanna,
                  double& volga) noexcept {
    price = black_price(F, K, T, sigma, flag);
    if (std::isnan(price)) {
        delta = gamma = vega = theta = vanna = volga = price;
        return;
    }
    const BlackSensitivities b =
        black_sensitivities(F, K, log_moneyness(F, K), T, sigma, flag < 0, price);
    delta = b.delta;
    gamma = b.gamma;
    vega = b.vega;
    theta = b.theta;
    vanna = b.vanna;
    volga = b.volga;
}

}  // namespace cpp_core::option_analytics
