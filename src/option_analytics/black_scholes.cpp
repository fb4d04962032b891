#include "option_analytics/black_scholes.hpp"

#include <cmath>
#include <limits>

#include "implied_vol/volatility_or_nan.hpp"
#include "implied_vol/normalised_black.hpp"
#include "implied_vol/special_functions.hpp"
#include "option_analytics/black_greeks.hpp"

namespace cpp_core::option_analytics {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

using Forward = generic::Forward<double>;

// The forward, with F NaN for inputs outside the domain.
Forward forward(double S, double K, double T, double r, double q, double sigma) noexcept {
    if (!(S > 0 && S < kInf && K > 0 && K < kInf && sigma >= 0 && T >= 0 && T < kInf &&
          std::isfinite(r) && std::isfinite(q))) {
        return {kNaN, kNaN, kNaN, kNaN};
    }
    const Forward f = generic::forward(S, K, T, r, q);
    if (!(f.F > 0 && f.F < kInf)) return {kNaN, kNaN, kNaN, kNaN};
    return f;
}

// black_price's construction, √(FK)·b(−|x|, s) plus the intrinsic value, from
// x rather than from F/K: forming F first would round away the carry's
// share of a small log-moneyness, and the intrinsic value K·(e^x − 1) keeps
// its relative precision near the money.
double undiscounted_price(const Forward& f, double K, double s, bool put) noexcept {
    const double intrinsic = generic::intrinsic_of_log_moneyness(K, f.x, put);
    if (s == 0) return intrinsic;
    if (s == kInf) return put ? K : f.F;
    const double x = -std::fabs(f.x);
    const double b = implied_vol::normalised_price(x, s);
    if (b >= implied_vol::kDblMin) return std::sqrt(f.F) * std::sqrt(K) * b + intrinsic;
    // b has underflowed, while √(FK)·b may not have for strikes many orders
    // from the forward: the scale joins it inside the exponential.
    const implied_vol::SplitPrice split = implied_vol::normalised_price_split(x, s);
    return std::exp(split.log_scale + 0.5 * (std::log(f.F) + std::log(K))) * split.mantissa +
           intrinsic;
}

}  // namespace

double bs_price(double S, double K, double T, double r, double q, double sigma,
                double flag) noexcept {
    const Forward f = forward(S, K, T, r, q, sigma);
    if (std::isnan(f.F)) return kNaN;
    return f.discount * undiscounted_price(f, K, sigma * std::sqrt(T), flag < 0);
}

void bs_greeks(double S, double K, double T, double r, double q, double sigma, double flag,
               double& price, double& delta, double& gamma, double& vega, double& theta,
               double& rho, double& epsilon, double& vanna, double& volga) noexcept {
    const Forward f = forward(S, K, T, r, q, sigma);
    if (std::isnan(f.F)) {
        price = delta = gamma = vega = theta = rho = epsilon = vanna = volga = kNaN;
        return;
    }
    const bool put = flag < 0;
    const BlackSensitivities b = black_sensitivities(
        f.F, K, f.x, T, sigma, put, undiscounted_price(f, K, sigma * std::sqrt(T), put));
    generic::write_bs_greeks(b, f, T, r, q, price, delta, gamma, vega, theta, rho, epsilon, vanna,
                             volga);
}

double bs_implied_volatility(double price, double S, double K, double T, double r, double q,
                             double flag) noexcept {
    const Forward f = forward(S, K, T, r, q, 0.0);
    return implied_volatility_or_nan(price / f.discount, f.F, K, T, flag);
}

}  // namespace cpp_core::option_analytics
