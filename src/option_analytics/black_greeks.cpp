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
    return generic::black_sensitivities_of_deviation(F, K, x, sigma, root_T, s, put, price);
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
    generic::write_black_greeks(b, delta, gamma, vega, theta, vanna, volga);
}

}  // namespace cpp_core::option_analytics
