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

// The forward F = S·e^((r−q)T), its log-moneyness x = ln(S/K) + (r − q)·T,
// and the discount and growth factors e^(−rT) and e^((r−q)T); F is NaN for
// inputs outside the domain.
struct Forward {
    double F;
    double x;
    double discount;
    double growth;
};

Forward forward(double S, double K, double T, double r, double q, double sigma) noexcept {
    if (!(S > 0 && S < kInf && K > 0 && K < kInf && sigma >= 0 && T >= 0 && T < kInf &&
          std::isfinite(r) && std::isfinite(q))) {
        return {kNaN, kNaN, kNaN, kNaN};
    }
    const double growth = std::exp((r - q) * T);
    const double F = S * growth;
    if (!(F > 0 && F < kInf)) return {kNaN, kNaN, kNaN, kNaN};
    return {F, log_moneyness(S, K) + (r - q) * T, std::exp(-r * T), growth};
}

// black_price's construction, √(FK)·b(−|x|, s) plus the intrinsic value, from
// x rather than from F/K: forming F first would round away the carry's
// share of a small log-moneyness, and the intrinsic value K·(e^x − 1) keeps
// its relative precision near the money.
double undiscounted_price(const Forward& f, double K, double s, bool put) noexcept {
    const double intrinsic = K * std::fmax(put ? -std::expm1(f.x) : std::expm1(f.x), 0.0);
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
    const double d = f.discount;
    // ∂F/∂S = e^((r−q)T), ∂F/∂r = T·F, ∂F/∂q = −T·F, ∂F/∂T = (r − q)·F; the
    // forward-and-strike Euler relation turns the carry terms of theta and
    // rho into the two deltas, which keep their signs.
    price = d * b.price;
    delta = d * f.growth * b.delta;
    gamma = d * f.growth * f.growth * b.gamma;
    vega = d * b.vega;
    theta = d * (b.theta + q * b.forward_weight + r * b.strike_weight);
    rho = -T * d * b.strike_weight;
    epsilon = -T * d * b.forward_weight;
    vanna = d * f.growth * b.vanna;
    volga = d * b.volga;
}

double bs_implied_volatility(double price, double S, double K, double T, double r, double q,
                             double flag) noexcept {
    const Forward f = forward(S, K, T, r, q, 0.0);
    return implied_volatility_or_nan(price / f.discount, f.F, K, T, flag);
}

}  // namespace cpp_core::option_analytics
